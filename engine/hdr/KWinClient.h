#pragma once
// KWinClient: the engine's client with a main window. It creates the window
// "Talvor" full screen, windowed (client area exactly newWinWidth by
// newWinHeight, clamped to the screen, centred) or borderless (covering the
// desktop), switches between those modes at run time together with the
// render device, pumps the message queue once per frame, turns the cursor's
// movement into one mouse move per frame, and owns the input-method context.
//
// The window procedure reaches the client only through the current window
// client, set by Init and cleared by Exit; messages without one go to the
// system's default procedure. Callers set isFullScr and isFullWindows to
// the wanted mode before SetMode: the device reset reads them. Main thread
// only.

#include "KClient.h"
#include "KString.h"

#include "PlatWindowSystem.h"

#include <cstdint>

constexpr const char* kMainWindowName = "Talvor";
// Seconds slept per frame while minimised or without the focus.
constexpr float kBackgroundFrameSleep = 0.05f;

class KWinClient : public KClient {
    K_CLASS(KWinClient, KClient)
public:
    /// \name Lifecycle
    // Becomes the current window client, takes the desktop size, runs the
    // client's Init (which creates the window), then the input context.
    bool Init() override;
    bool Exit() override;

    /// \name Window
    // Full screen, borderless or windowed by the mode properties. Failing to
    // register the class or to create the window is fatal.
    void CreateMainWindow() override;
    void* GetWindowHandle() override;
    // Resets the render device for the new mode; false only when full
    // screen is refused by the device (nothing then changes). Without a
    // render device nothing changes and the answer is true.
    bool SetMode(int32_t width, int32_t height, bool fullScreen) override;
    void SetWindowTitle(const char* title) override;
    void SetCursorPos(int32_t x, int32_t y) override;
    // Steps the system's display count until the cursor is shown (count 0 or
    // more) or hidden (below 0).
    void ShowCursor(bool show) override;

    /// \name Input
    // The held keys, then the queue until empty or a quit message, then one
    // mouse move when the cursor moved.
    void TickHeldKeys(float dt) override { PumpMessages(dt); }
    void PumpMessages(float dt);
    // The procedure of the window class; see KWinClientMessages.cpp.
    static intptr_t WindowProc(plat::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

    /// \name Input method
    void EnableIme() override;
    // Dissociates the context and ends any composition and candidate page.
    void DisableIme() override;
    void SetImeOpen(bool open) override { imeOpen = open; }
    void SetImeWindowPos(int32_t x, int32_t y) override;

    /// \name Mode switches (SetMode's steps)
    bool PrepareModeChange(int32_t width, int32_t height, bool fullScreen);
    bool SwitchToFullScreen();
    bool SwitchToWindowed();
    bool SwitchToBorderless();

    // Property: the file name of the input method whose candidate pages
    // start at the selected entry.
    KString winABCIme;

    plat::WindowHandle mainWindow;
    int32_t desktopWidth { 0 };
    int32_t desktopHeight { 0 };

    // The mode-change scratch values and the frame measured at creation.
    int32_t targetWidth { 0 };
    int32_t targetHeight { 0 };
    uint32_t savedStyle { 0 };
    uint32_t savedExStyle { 0 };
    int32_t frameWidth { 0 };
    int32_t frameHeight { 0 };

private:
    intptr_t HandleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);
    void RegisterWindowClass();
    plat::WindowHandle MakeWindow(uint32_t style, uint32_t exStyle, int32_t x, int32_t y, int32_t width,
                                  int32_t height);
    void CreateFullScreenWindow();
    void CreateWindowedWindow();
    void CreateBorderlessWindow();
    void ShowAndRefresh();
    void ResetRenderDevice();
    void TakeDesktopSize();
    // The character message's one-byte text.
    char m_charText[2] {};
};

// The window client that messages go to; null outside Init..Exit.
extern KWinClient* TheWinClient;
