#pragma once
// KWindowRoot: the top of a window tree and its link to the client. It is an
// interaction in the client's list: it turns the client's mouse, keys,
// characters and input-method events into window messages, keeps the window
// under the mouse, the focused window and the key-focus window, sizes itself
// to the view, paints the tree once per frame and ticks it.
//
// SetClient makes it the current root, loads the property-name translations
// and creates its three input-method windows (hidden); Exit undoes that.
// Input and painting need a client: the root is used only after SetClient.
//
// What it keeps from later interactions and the controller: a left click
// over a window, the release of IK_Delete, characters and input-method
// events. Key presses always go on.

#include "KWindow.h"

class KWindowIMECandidateWindow;
class KWindowIMECompositionWindow;
class KWindowLabelControl;
class KWindowPullDownMenu;

class KWindowRoot : public KWindow {
    K_CLASS(KWindowRoot, KWindow)
public:
    /// \name Interaction
    void SetClient(KClient* owner) override;
    void Exit() override;
    // Follows the client's cursor; the arguments are not used.
    bool OnMouseMove(float dx, float dy) override;
    bool OnKey(int32_t key, int32_t action) override;
    bool OnKeyHeld(int32_t key, float dt) override;
    // The text's first byte, taken as signed, as message 6.
    bool OnChar(int32_t code, const char* text) override;
    bool OnImeText(int32_t event, KString text) override;
    void Draw(KCanvas* canvas) override;
    void Tick(float dt) override;

    /// \name Window
    bool IsActive() override { return true; }
    void Created() override;
    void Destroyed() override;
    // Passes the client's view size on as ResolutionChanged.
    void Resized() override;
    // A pull-down menu item calls it on the current root when clicked.
    virtual void MenuCommand(KWindowPullDownMenu* menu, int32_t item) { }

    // Until the next left press or release reaches a window, the mouse
    // window stays put and takes that press or release wherever the mouse
    // is; a non-null window becomes the mouse window.
    void CaptureMouse(KWindow* window);
    // When a capture is pending: the mouse window gets the left press or
    // release, the capture ends and the answer is true.
    bool DeliverCaptured(int32_t message);
    // Points every reference of the root into the subtree of the window
    // elsewhere: the mouse and key-focus windows to the root, the focused
    // window to none; a capture held there ends.
    void ForgetWindows(KWindow* window);

    /// \name Data, in order
    // The deepest visible window under the mouse, or the root.
    KWindow* mouseWindow { nullptr };
    bool isMouseCaptured { false };
    // Root coordinates; clamped to the root when painting.
    int32_t mouseX { 0 };
    int32_t mouseY { 0 };
    // Where MouseMove was last delivered.
    int32_t lastMoveX { 0 };
    int32_t lastMoveY { 0 };
    KWindow* focusedWindow { nullptr };
    // The end of the key-focus chain, recomputed every frame.
    KWindow* keyFocusWindow { nullptr };
    KWindowIMECompositionWindow* imeCompositionWindow { nullptr };
    KWindowIMECandidateWindow* imeCandidateWindow { nullptr };
    KWindowLabelControl* imeLabel { nullptr };

private:
    void TickTree(KWindow* window, float dt);
    KPoint MousePoint() const { return { mouseX, mouseY }; }
};
