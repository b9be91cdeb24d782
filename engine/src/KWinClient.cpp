/*
 * Owns the main window: creates it, switches it between full screen, borderless and windowed, and
 * feeds cursor movement and window messages to the client. Init publishes TheWinClient, through
 * which the static window procedure finds the object, and Exit withdraws it. CreateMainWindow
 * picks the first window from the mode flags, while SetMode later restyles and moves that same
 * window. A mode change first fills the target sizes and saved styles in PrepareModeChange, and
 * the chosen Switch function then applies them and resets the render device. PumpMessages is the
 * per-frame entry for input.
 */
#include "KWinClient.h"

#include "ImeContext.h"
#include "KRenderDevice.h"

#include "KFatal.h"

#include "PlatProcess.h"

using namespace plat;

namespace {

void DeclareWinClient(KStruct& type)
{
    KMemberList<KWinClient>(type).Add(&KWinClient::winABCIme, "winABCIme");
}

// There is no sizing border and no maximize box, so the user cannot drag the window to another
// size.
constexpr uint32_t kWindowedStyle = WST_Visible | WST_Caption | WST_SysMenu | WST_MinimizeBox;
constexpr uint32_t kPopupStyle = WST_Popup | WST_Visible;

} // namespace

K_IMPLEMENT_CLASS(KWinClient, "WinClient", DeclareWinClient)

KWinClient* TheWinClient = nullptr;

namespace {

// The quit request's message for the pump.
void PostQuitToWindows()
{
    Windows().PostQuitMessage();
}

} // namespace

void KWinClient::TakeDesktopSize()
{
    ScreenSize screen = Windows().GetScreenSize();
    desktopWidth = screen.width;
    desktopHeight = screen.height;
}

bool KWinClient::Init()
{
    // Set before the base Init, because WindowProc hands messages to the default procedure for as
    // long as this is null.
    TheWinClient = this;
    plat::SetQuitPoster(PostQuitToWindows);
    TakeDesktopSize();
    bool result = KClient::Init();
    // The input-method context is created whatever the base Init returned; the caller still gets
    // that result.
    TheImeContext.Create(mainWindow);
    return result;
}

bool KWinClient::Exit()
{
    TheImeContext.Destroy();
    // Cleared before the base Exit. Messages that arrive from here on get default handling, so a
    // late MSG_Destroy no longer requests a quit.
    TheWinClient = nullptr;
    return KClient::Exit();
}

void* KWinClient::GetWindowHandle()
{
    return reinterpret_cast<void*>(uintptr_t(mainWindow.id));
}

void KWinClient::RegisterWindowClass()
{
    if (!Windows().RegisterWindowClass(kMainWindowName, &KWinClient::WindowProc))
        FatalError("Failed to register windows class!");
}

WindowHandle KWinClient::MakeWindow(uint32_t style, uint32_t exStyle, int32_t x, int32_t y, int32_t width,
                                    int32_t height)
{
    WindowHandle window = Windows().CreateWindow(kMainWindowName, kMainWindowName, style, exStyle, x, y, width, height);
    if (!window)
        FatalError("Failed to create main window!");
    return window;
}

void KWinClient::CreateMainWindow()
{
    // Full screen wins when both flags are set.
    if (isFullScr)
        CreateFullScreenWindow();
    else if (isFullWindows)
        CreateBorderlessWindow();
    else
        CreateWindowedWindow();
}

void KWinClient::CreateFullScreenWindow()
{
    RegisterWindowClass();
    ScreenSize screen = Windows().GetScreenSize();
    fsWidth = screen.width;
    fsHeight = screen.height;
    mainWindow = MakeWindow(kPopupStyle, kExStyleTopmost, 0, 0, fsWidth, fsHeight);
    ShowAndRefresh();
    isFullScr = true;
}

void KWinClient::CreateWindowedWindow()
{
    RegisterWindowClass();
    ScreenSize screen = Windows().GetScreenSize();
    if (newWinWidth > screen.width)
        newWinWidth = screen.width;
    if (newWinHeight > screen.height)
        newWinHeight = screen.height;
    // Centres the window: a 1280 by 720 window on a 1920 by 1080 screen starts at 320, 180.
    int32_t x = (screen.width - newWinWidth) / 2;
    int32_t y = (screen.height - newWinHeight) / 2;
    mainWindow = MakeWindow(kWindowedStyle, 0, x, y, newWinWidth, newWinHeight);
    // The window was created with the wanted client size as its outer size, so what the client
    // area lacks is the frame. If 1280 by 720 outside leaves 1264 by 681 inside, the frame is 16
    // by 39, and the move below makes the window 1296 by 759 at 312, 141. SwitchToWindowed reuses
    // these frame sizes.
    WinRect client = Windows().GetClientRect(mainWindow);
    frameWidth = newWinWidth - client.Width();
    frameHeight = newWinHeight - client.Height();
    // The whole frame goes on top, so the client area keeps its bottom edge.
    Windows().MoveWindow(mainWindow, x - frameWidth / 2, y - frameHeight, newWinWidth + frameWidth,
                         newWinHeight + frameHeight);
    winWidth = newWinWidth;
    winHeight = newWinHeight;
    ShowAndRefresh();
    isFullScr = false;
}

void KWinClient::CreateBorderlessWindow()
{
    RegisterWindowClass();
    ScreenSize screen = Windows().GetScreenSize();
    winWidth = newWinWidth = screen.width;
    winHeight = newWinHeight = screen.height;
    mainWindow = MakeWindow(kPopupStyle, 0, 0, 0, screen.width, screen.height);
    ShowAndRefresh();
    isFullScr = false;
}

// Taking the cursor position again matters after a move or resize: client coordinates have
// shifted, and PumpMessages would otherwise report the shift as mouse movement.
void KWinClient::ShowAndRefresh()
{
    Windows().ShowWindow(mainWindow);
    Windows().UpdateWindow(mainWindow);
    WinPoint cursor = Windows().ScreenToClient(mainWindow, Windows().GetCursorPos());
    cursorPos = KPoint { cursor.x, cursor.y };
}

void KWinClient::ResetRenderDevice()
{
    if (renderDevice)
        renderDevice->SetRes(this);
}

// False means the device refused the full-screen size. Without a render device the Switch
// functions return true and leave the window alone.
bool KWinClient::SetMode(int32_t width, int32_t height, bool fullScreen)
{
    PrepareModeChange(width, height, fullScreen);
    if (fullScreen)
        return SwitchToFullScreen();
    return isFullWindows ? SwitchToBorderless() : SwitchToWindowed();
}

bool KWinClient::PrepareModeChange(int32_t width, int32_t height, bool fullScreen)
{
    // In full screen the desktop size stored earlier is kept, not read again.
    if (!isFullScr)
        TakeDesktopSize();
    // Read before any Switch function changes the style, as SwitchToBorderless measures with the
    // old frame.
    savedStyle = Windows().GetStyle(mainWindow);
    savedExStyle = Windows().GetExStyle(mainWindow);
    if (fullScreen) {
        targetWidth = desktopWidth;
        targetHeight = desktopHeight;
    } else {
        // A width or height of 0 asks for the fallback, each on its own. Borderless mode later
        // replaces both with the desktop size.
        targetWidth = width ? width : kFallbackWidth;
        targetHeight = height ? height : kFallbackHeight;
    }
    return true;
}

bool KWinClient::SwitchToFullScreen()
{
    if (!renderDevice)
        return true;
    // Asked before the window is touched, so a refusal leaves its style and place as they were.
    if (!renderDevice->SupportsMode(targetWidth, targetHeight, true))
        return false;
    fsWidth = newWinWidth = desktopWidth;
    fsHeight = newWinHeight = desktopHeight;
    Windows().SetStyle(mainWindow, kPopupStyle);
    Windows().PlaceNotTopmost(mainWindow, 0, 0);
    ResetRenderDevice();
    ShowAndRefresh();
    isFullScr = true;
    return true;
}

bool KWinClient::SwitchToWindowed()
{
    if (!renderDevice)
        return true;
    Windows().SetStyle(mainWindow, kWindowedStyle);
    savedStyle = Windows().GetStyle(mainWindow);
    savedExStyle = Windows().GetExStyle(mainWindow);
    newWinWidth = targetWidth;
    newWinHeight = targetHeight;
    int32_t outerWidth = targetWidth + frameWidth;
    int32_t outerHeight = targetHeight + frameHeight;
    // The limit applies to the window with its frame. With a 16 by 39 frame, a 1920 by 1080
    // request on a desktop of that size is cut from 1936 by 1119 to 1920 by 1080.
    if (outerWidth > desktopWidth)
        outerWidth = desktopWidth;
    if (outerHeight > desktopHeight)
        outerHeight = desktopHeight;
    ScreenSize screen = Windows().GetScreenSize();
    int32_t x = (screen.width - outerWidth) / 2;
    int32_t y = (screen.height - outerHeight) / 2;
    Windows().PlaceNotTopmost(mainWindow, 0, 0);
    Windows().MoveWindow(mainWindow, x, y, outerWidth, outerHeight);
    // The client size is measured after the move, since the limit above may have made it smaller
    // than requested. newWinWidth and newWinHeight keep the request.
    WinRect client = Windows().GetClientRect(mainWindow);
    winWidth = client.Width();
    winHeight = client.Height();
    ResetRenderDevice();
    ShowAndRefresh();
    isFullScr = false;
    return true;
}

bool KWinClient::SwitchToBorderless()
{
    if (!renderDevice)
        return true;
    TakeDesktopSize();
    targetWidth = desktopWidth;
    targetHeight = desktopHeight;
    // Gives the screen rectangle of a client area of the target size, grown by the frame of the
    // style saved before the switch. It captures by reference, so the second call sees the reduced
    // target.
    auto outerOnScreen = [&] {
        WinRect r = Windows().AdjustRect(WinRect { 0, 0, targetWidth, targetHeight }, savedStyle, savedExStyle);
        WinPoint topLeft = Windows().ClientToScreen(mainWindow, WinPoint { r.left, r.top });
        WinPoint bottomRight = Windows().ClientToScreen(mainWindow, WinPoint { r.right, r.bottom });
        return WinRect { topLeft.x, topLeft.y, bottomRight.x, bottomRight.y };
    };
    Windows().SetStyle(mainWindow, kPopupStyle);
    WinRect r = outerOnScreen();
    // The same as asking whether the outer width exceeds the desktop, and then taking the excess
    // off the target. On a 1920 by 1080 desktop with a saved frame of 16 by 39, the outer size is
    // 1936 by 1119. The target becomes 1904 by 1041, and the second measurement comes out at
    // exactly 1920 by 1080.
    if (targetWidth > targetWidth + desktopWidth - r.Width())
        targetWidth = targetWidth + desktopWidth - r.Width();
    if (targetHeight > targetHeight + desktopHeight - r.Height())
        targetHeight = targetHeight + desktopHeight - r.Height();
    winWidth = targetWidth;
    winHeight = targetHeight;
    r = outerOnScreen();
    Windows().PlaceNotTopmost(mainWindow, 0, 0);
    if (r.left < 0) {
        r.right -= r.left;
        r.left = 0;
    }
    if (r.top < 0) {
        r.bottom -= r.top;
        r.top = 0;
    }
    int32_t width = r.Width();
    int32_t height = r.Height();
    ScreenSize screen = Windows().GetScreenSize();
    int32_t x = (screen.width - width) / 2;
    int32_t y = (screen.height - height) / 2;
    winWidth = newWinWidth = width;
    winHeight = newWinHeight = height;
    ResetRenderDevice();
    Windows().MoveWindow(mainWindow, x, y, width, height);
    ShowAndRefresh();
    isFullScr = false;
    return true;
}

void KWinClient::SetWindowTitle(const char* title)
{
    KClient::SetWindowTitle(title);
    // Without a window only the base class receives the title.
    if (mainWindow)
        Windows().SetTitle(mainWindow, title ? title : "");
}

void KWinClient::SetCursorPos(int32_t x, int32_t y)
{
    // Stored at once so that the next PumpMessages measures from the new place and does not report
    // the jump as movement by the user.
    cursorPos = KPoint { x, y };
    Windows().SetCursorPos(Windows().ClientToScreen(mainWindow, WinPoint { x, y }));
}

// The system keeps a display count and shows the cursor while it is 0 or more, so one call may not
// be enough. From -3, showing takes three calls, returning -2, -1 and 0; from 0, hiding takes one.
void KWinClient::ShowCursor(bool show)
{
    cursorHidden = !show;
    if (show) {
        while (Windows().ShowCursor(true) < 0) { }
    } else {
        while (Windows().ShowCursor(false) >= 0) { }
    }
}

void KWinClient::PumpMessages(float dt)
{
    KClient::TickHeldKeys(dt);
    // Kept from before the new reading, so the difference at the end covers all movement since the
    // last stored position.
    KPoint previous = cursorPos;
    WinPoint cursor = Windows().ScreenToClient(mainWindow, Windows().GetCursorPos());
    cursorPos = KPoint { cursor.x, cursor.y };
    WindowMessage message;
    while (Windows().PeekMessage(message)) {
        // The quit message ends this pump without being dispatched; messages still queued wait for
        // the next call.
        if (message.message == MSG_Quit)
            break;
        Windows().TranslateMessage(message);
        Windows().DispatchMessage(message);
    }
    if (cursorPos.x != previous.x || cursorPos.y != previous.y)
        OnMouseMove(float(cursorPos.x - previous.x), float(cursorPos.y - previous.y));
}

void KWinClient::EnableIme()
{
    InputMethods().Associate(mainWindow, TheImeContext.context);
}

void KWinClient::DisableIme()
{
    // An empty handle detaches the input method from the window. The two empty texts then tell the
    // client that composition has ended and the candidate list is closed.
    InputMethods().Associate(mainWindow, ImeContextHandle {});
    OnImeText(IME_EndComposition, KString());
    OnImeText(IME_CloseCandidate, KString());
}

void KWinClient::SetImeWindowPos(int32_t x, int32_t y)
{
    TheImeContext.SetWindowPos(x, y);
}
