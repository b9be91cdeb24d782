#pragma once
// KWindowFramedWindow: a window with a border, a title bar, an optional
// close box and status bar, around a client area of clientClass. Dragging
// the title bar moves it; dragging a border or corner of a sizable frame
// resizes it, never below minWinWidth by minWinHeight. While a modal child
// is visible the frame takes no input but is still painted.

#include "KString.h"
#include "KWindow.h"

class KWindowFrameCloseBox;

class KWindowFramedWindow : public KWindow {
    K_CLASS(KWindowFramedWindow, KWindow)
public:
    // Whether the frame is its parent's active window.
    bool IsActive() override;
    bool WindowEvent(int32_t message, KPoint point, int32_t key, KCanvas* canvas) override;
    void BeforePaint(KCanvas* canvas, KPoint point) override;
    void Paint(KCanvas* canvas, KPoint point) override;
    bool LMouseDown(KPoint point) override;
    void MouseMove(KPoint point) override;
    void Created() override;
    void Destroyed() override;
    // Lays the client area out inside the border.
    void Resized() override;

    /// \name Properties, in order
    // A KWindowClientWindow class.
    KClass* clientClass { nullptr };
    KWindow* clientArea { nullptr };
    KString title;
    KString statusBarText;
    int32_t minWinWidth { 0 };
    int32_t minWinHeight { 0 };
    bool isSizable { false };
    bool hasStatusBar { false };
    KWindowFrameCloseBox* closeBox { nullptr };

    /// \name Data
    // Where in the frame the title-bar drag started.
    float dragX { 0 };
    float dragY { 0 };
    // Which border or corner is being dragged, by frame area 0 to 7.
    bool sizeFlags[8] {};
    bool isDragging { false };
};
