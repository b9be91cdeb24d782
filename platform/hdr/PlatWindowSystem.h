#pragma once
// The window system of the engine's main window, in place of the system's
// windows, message queue and cursor: one class of windows, the window
// styles the window client uses, client and outer rectangles, the cursor
// and its display count, mouse capture and a message queue whose messages
// are dispatched to the window procedure of their window's class.
//
// Message numbers, styles and key codes keep the system's values, so the
// engine's window procedure reads the same numbers on every backing.
//
// The headless system (the default) keeps every window as a record with a
// fixed frame model: a captioned window is 6 pixels wider and 26 taller
// than its client area (3 on the sides and the bottom, 23 on top), a popup
// has no frame. Tests post messages, move the cursor, set the screen size
// and read the call log. Main thread only.

#include "PlatDialogs.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace plat {

// Message numbers of the main window.
enum WindowMessageId : uint32_t {
    MSG_Destroy = 0x0002,
    MSG_Size = 0x0005,
    MSG_Activate = 0x0006,
    MSG_SetFocus = 0x0007,
    MSG_KillFocus = 0x0008,
    MSG_Paint = 0x000F,
    MSG_Close = 0x0010,
    MSG_Quit = 0x0012,
    MSG_EraseBackground = 0x0014,
    MSG_CancelMode = 0x001F,
    MSG_SetCursor = 0x0020,
    MSG_MouseActivate = 0x0021,
    MSG_Power = 0x0048,
    MSG_InputLanguageChange = 0x0051,
    MSG_DisplayChange = 0x007E,
    MSG_KeyDown = 0x0100,
    MSG_KeyUp = 0x0101,
    MSG_Char = 0x0102,
    MSG_SysKeyDown = 0x0104,
    MSG_SysKeyUp = 0x0105,
    MSG_SysChar = 0x0106,
    MSG_ImeStartComposition = 0x010D,
    MSG_ImeEndComposition = 0x010E,
    MSG_ImeComposition = 0x010F,
    MSG_SysCommand = 0x0112,
    MSG_MouseMove = 0x0200,
    MSG_LeftButtonDown = 0x0201,
    MSG_LeftButtonUp = 0x0202,
    MSG_LeftButtonDoubleClick = 0x0203,
    MSG_RightButtonDown = 0x0204,
    MSG_RightButtonUp = 0x0205,
    MSG_MiddleButtonDown = 0x0207,
    MSG_MiddleButtonUp = 0x0208,
    MSG_MouseWheel = 0x020A,
    MSG_EnterMenuLoop = 0x0211,
    MSG_ExitMenuLoop = 0x0212,
    MSG_ImeNotify = 0x0282,
    MSG_ImeChar = 0x0286,
};

// The size message's kinds, the system commands the client refuses and the
// power message's suspend request.
constexpr uintptr_t kSizeRestored = 0;
constexpr uintptr_t kSizeMinimized = 1;
constexpr uintptr_t kSysCommandMaximize = 0xF030;
constexpr uintptr_t kSysCommandScreenSave = 0xF140;
constexpr uintptr_t kSysCommandMonitorPower = 0xF170;
constexpr uintptr_t kPowerSuspendRequest = 1;

// Window styles.
enum WindowStyle : uint32_t {
    WST_Popup = 0x80000000u,
    WST_Visible = 0x10000000u,
    WST_Caption = 0x00C00000u,
    WST_SysMenu = 0x00080000u,
    WST_MinimizeBox = 0x00020000u,
};
constexpr uint32_t kExStyleTopmost = 0x00000008u;

struct WinPoint {
    int32_t x { 0 };
    int32_t y { 0 };
    bool operator==(const WinPoint&) const = default;
};

struct WinRect {
    int32_t left { 0 };
    int32_t top { 0 };
    int32_t right { 0 };
    int32_t bottom { 0 };
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    bool operator==(const WinRect&) const = default;
};

struct WindowMessage {
    WindowHandle window;
    uint32_t message { 0 };
    uintptr_t wParam { 0 };
    intptr_t lParam { 0 };
};

using WindowProcedure = intptr_t (*)(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// The standard cursors: the arrow and the four sizing arrows (north-west to
// south-east, north to south, north-east to south-west, west to east).
enum class CursorShape : int32_t { Arrow, SizeNWSE, SizeNS, SizeNESW, SizeWE };

class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    /// \name Screen and windows
    virtual ScreenSize GetScreenSize() = 0;
    // False when the class cannot be registered.
    virtual bool RegisterWindowClass(const char* className, WindowProcedure procedure) = 0;
    // The outer rectangle is (x, y, x + width, y + height); null on failure.
    virtual WindowHandle CreateWindow(const char* className, const char* title, uint32_t style, uint32_t exStyle,
                                      int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    virtual uint32_t GetStyle(WindowHandle window) = 0;
    virtual uint32_t GetExStyle(WindowHandle window) = 0;
    virtual void SetStyle(WindowHandle window, uint32_t style) = 0;
    // (0, 0, client width, client height).
    virtual WinRect GetClientRect(WindowHandle window) = 0;
    // The outer rectangle around a client rectangle for the styles.
    virtual WinRect AdjustRect(const WinRect& client, uint32_t style, uint32_t exStyle) = 0;
    // Outer position and size.
    virtual void MoveWindow(WindowHandle window, int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    // Out of the topmost band, moved to (x, y) with its size kept.
    virtual void PlaceNotTopmost(WindowHandle window, int32_t x, int32_t y) = 0;
    virtual void ShowWindow(WindowHandle window) = 0;
    virtual void UpdateWindow(WindowHandle window) = 0;
    virtual void SetTitle(WindowHandle window, const char* title) = 0;
    virtual WinPoint ClientToScreen(WindowHandle window, WinPoint point) = 0;
    virtual WinPoint ScreenToClient(WindowHandle window, WinPoint point) = 0;

    /// \name Cursor and capture
    virtual WinPoint GetCursorPos() = 0;
    virtual void SetCursorPos(WinPoint point) = 0;
    // Moves the display count one step; answers the new count.
    virtual int32_t ShowCursor(bool show) = 0;
    // The arrow, or no image.
    virtual void SetCursorImage(bool arrow) = 0;
    // One of the standard cursors; a layer without them keeps its own.
    virtual void SetCursorShape(CursorShape shape) { }
    virtual void SetCapture(WindowHandle window) = 0;
    virtual void ReleaseCapture() = 0;

    /// \name Messages
    // Closing destroys the window; everything else answers 0.
    virtual intptr_t DefaultProcedure(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
    // Takes the next message of any window off the queue; false when empty.
    virtual bool PeekMessage(WindowMessage& message) = 0;
    virtual void TranslateMessage(const WindowMessage& message) = 0;
    virtual intptr_t DispatchMessage(const WindowMessage& message) = 0;
    virtual void PostQuitMessage() = 0;
};

// The layer in use: the headless one until another is installed.
WindowSystem& Windows();
// Installs a layer (null restores a fresh headless one); returns the old one.
std::unique_ptr<WindowSystem> InstallWindowSystem(std::unique_ptr<WindowSystem> layer);

class FakeWindowSystem final : public WindowSystem {
public:
    struct WindowRecord {
        std::string className;
        std::string title;
        uint32_t style { 0 };
        uint32_t exStyle { 0 };
        WinRect outer;
        bool shown { false };
    };

    ScreenSize GetScreenSize() override { return screen; }
    bool RegisterWindowClass(const char* className, WindowProcedure procedure) override;
    WindowHandle CreateWindow(const char* className, const char* title, uint32_t style, uint32_t exStyle, int32_t x,
                              int32_t y, int32_t width, int32_t height) override;
    uint32_t GetStyle(WindowHandle window) override;
    uint32_t GetExStyle(WindowHandle window) override;
    void SetStyle(WindowHandle window, uint32_t style) override;
    WinRect GetClientRect(WindowHandle window) override;
    WinRect AdjustRect(const WinRect& client, uint32_t style, uint32_t exStyle) override;
    void MoveWindow(WindowHandle window, int32_t x, int32_t y, int32_t width, int32_t height) override;
    void PlaceNotTopmost(WindowHandle window, int32_t x, int32_t y) override;
    void ShowWindow(WindowHandle window) override;
    void UpdateWindow(WindowHandle window) override { Log("UpdateWindow"); }
    void SetTitle(WindowHandle window, const char* title) override;
    WinPoint ClientToScreen(WindowHandle window, WinPoint point) override;
    WinPoint ScreenToClient(WindowHandle window, WinPoint point) override;

    WinPoint GetCursorPos() override { return cursor; }
    void SetCursorPos(WinPoint point) override { cursor = point; }
    int32_t ShowCursor(bool show) override { return displayCount += show ? 1 : -1; }
    void SetCursorImage(bool arrow) override { cursorArrow = arrow; }
    void SetCursorShape(CursorShape shape) override { cursorShape = shape; }
    void SetCapture(WindowHandle window) override { capture = window; }
    void ReleaseCapture() override { capture = WindowHandle {}; }

    intptr_t DefaultProcedure(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) override;
    bool PeekMessage(WindowMessage& message) override;
    void TranslateMessage(const WindowMessage& message) override { }
    intptr_t DispatchMessage(const WindowMessage& message) override;
    void PostQuitMessage() override { Post(WindowHandle {}, MSG_Quit); }

    /// \name What tests use
    void Post(WindowHandle window, uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0);
    const WindowRecord* Find(WindowHandle window) const;
    // The window made last; null before any.
    WindowHandle LastWindow() const { return WindowHandle { nextId - 1 }; }

    ScreenSize screen { 1920, 1080 };
    WinPoint cursor;
    CursorShape cursorShape { CursorShape::Arrow };
    int32_t displayCount { 0 };
    bool cursorArrow { true };
    WindowHandle capture;
    std::deque<WindowMessage> queue;
    // "RegisterWindowClass", "CreateWindow", "MoveWindow x y w h", ...
    std::vector<std::string> calls;
    // Messages dispatched, by number.
    std::vector<uint32_t> dispatched;
    bool failRegister { false };
    bool failCreate { false };
    // A move or resize sends the size message at once, as the system does.
    bool sizeOnMove { false };

private:
    void Log(const std::string& text) { calls.push_back(text); }
    WindowRecord* Record(WindowHandle window);
    // Left, top, right and bottom frame widths of a style.
    static WinRect Frame(uint32_t style);

    std::map<std::string, WindowProcedure> m_classes;
    std::map<uint32_t, WindowRecord> m_windows;
    uint32_t nextId { 1 };
};

} // namespace plat
