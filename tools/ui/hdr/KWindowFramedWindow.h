#pragma once
// KWindowFramedWindow: a window with a border, a title bar, an optional
// close box and status bar, around a client area of clientClass.

#include "KString.h"
#include "KWindow.h"

class KWindowFrameCloseBox;

class KWindowFramedWindow : public KWindow {
    K_CLASS(KWindowFramedWindow, KWindow)
public:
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
};
