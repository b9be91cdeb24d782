/*
 * Translates window messages into client events: keys, characters, mouse buttons, focus and power.
 * WindowProc is the static entry and forwards to HandleMessage on TheWinClient. There each message
 * is either consumed with a return value the system understands or passed to the default
 * procedure. Focus and size messages also steer the frame sleep, the sound and the render device's
 * pause.
 */
#include "KWinClient.h"

#include "ImeContext.h"
#include "KAudioDevice.h"
#include "KController.h"
#include "KEngine.h"
#include "KRenderDevice.h"

#include "KPlatform.h"

using namespace plat;

namespace {

constexpr int32_t kPrintScreenKey = 44;

// Key codes the client's table has no room for arrive as 0.
int32_t KeyCode(uintptr_t wParam)
{
    // Compared at full width before the cast, so a large value cannot wrap into a valid key: 254
    // passes, 255 becomes 0.
    return wParam < 255 ? int32_t(wParam) : 0;
}

} // namespace

intptr_t KWinClient::WindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // Messages can arrive before Init and after Exit, when there is no client to take them.
    if (!TheWinClient)
        return Windows().DefaultProcedure(window, message, wParam, lParam);
    return TheWinClient->HandleMessage(message, wParam, lParam);
}

intptr_t KWinClient::HandleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    WindowSystem& windows = Windows();
    auto passOn = [&] { return windows.DefaultProcedure(mainWindow, message, wParam, lParam); };
    switch (message) {
    case MSG_Destroy:
        RequestQuit(false);
        return 0;
    case MSG_Size:
        // In full screen a size message changes neither the sleep nor the pause. Otherwise
        // minimizing sets both, and the next size message of another kind undoes them.
        if (!isFullScr) {
            bool minimised = wParam == kSizeMinimized;
            frameSleep = minimised ? kBackgroundFrameSleep : 0;
            if (renderDevice)
                renderDevice->SetPaused(minimised);
        }
        return passOn();
    case MSG_SetFocus:
        OnFocusGained();
        frameSleep = 0;
        if (audioDevice)
            audioDevice->SetSoundOn(true);
        return 0;
    case MSG_KillFocus:
        // The key-up of a key still held goes to whichever window has the focus next, so the keys
        // are released here or they would stay down.
        ReleaseAllKeys();
        windows.ReleaseCapture();
        frameSleep = kBackgroundFrameSleep;
        if (audioDevice)
            audioDevice->SetSoundOn(false);
        return 0;
    case MSG_SetCursor: {
        KController* controller = CurrentController();
        // With a controller that wants a cursor, the system image is turned off and the device
        // draws its own. Returning 1 tells the system that the cursor is settled.
        if (controller && controller->cursor) {
            windows.SetCursorImage(false);
            if (renderDevice)
                renderDevice->ShowCursor(true);
            return 1;
        }
        windows.SetCursorImage(true);
        return 0;
    }
    case MSG_EraseBackground:
    case MSG_MouseActivate:
        // For the background, 1 means it is already erased, so the system does not paint over the
        // picture. For the mouse it means activate the window and keep the click.
        return 1;
    case MSG_Power:
        if (wParam == 0)
            return 0;
        // A suspend request is refused.
        if (wParam == kPowerSuspendRequest)
            return -1;
        return passOn();
    case MSG_KeyDown:
    case MSG_SysKeyDown:
        // System keys go no further, so Alt and F10 open no menu.
        OnKey(KeyCode(wParam), kKeyPress);
        return 0;
    case MSG_KeyUp:
    case MSG_SysKeyUp:
        // Print Screen comes without a key-down.
        if (wParam == kPrintScreenKey)
            OnKey(kPrintScreenKey, kKeyPress);
        OnKey(KeyCode(wParam), kKeyRelease);
        return 0;
    case MSG_Char:
    case MSG_SysChar:
        // The text holds the low byte alone, while OnChar also gets the whole code. The buffer is
        // a member and is overwritten by the next character.
        m_charText[0] = char(wParam & 0xFF);
        m_charText[1] = 0;
        OnChar(int32_t(wParam), m_charText);
        return message == MSG_Char ? 0 : passOn();
    case MSG_SysCommand: {
        // The system uses the low four bits for itself, so 0xF032 has to be read as 0xF030 before
        // comparing.
        uintptr_t command = wParam & 0xFFF0;
        if (command == kSysCommandScreenSave || command == kSysCommandMonitorPower || command == kSysCommandMaximize)
            return 0;
        return passOn();
    }
    case MSG_LeftButtonDown:
    case MSG_RightButtonDown:
    case MSG_MiddleButtonDown:
        OnKey(message == MSG_LeftButtonDown ? IK_LeftMouse : message == MSG_RightButtonDown ? IK_RightMouse
                                                                                          : IK_MiddleMouse,
              kKeyPress);
        // With the capture, the button-up arrives even when the pointer has left the window.
        windows.SetCapture(mainWindow);
        return 0;
    case MSG_LeftButtonUp:
    case MSG_RightButtonUp:
    case MSG_MiddleButtonUp:
        OnKey(message == MSG_LeftButtonUp ? IK_LeftMouse : message == MSG_RightButtonUp ? IK_RightMouse
                                                                                      : IK_MiddleMouse,
              kKeyRelease);
        windows.ReleaseCapture();
        return 0;
    case MSG_LeftButtonDoubleClick:
    // The default procedure would turn this into MSG_Char messages, so it is not passed on.
    case MSG_ImeChar:
        return 0;
    case MSG_MouseWheel: {
        // The turn is the signed high word. For 0xFF880000 that is 0xFF88, or -120, which counts
        // as down.
        int16_t delta = int16_t(uint16_t(wParam >> 16));
        // One step per message, however far the wheel turned.
        if (delta != 0) {
            int32_t key = delta > 0 ? IK_MouseWheelUp : IK_MouseWheelDown;
            OnKey(key, kKeyPress);
            OnKey(key, kKeyRelease);
        }
        return 0;
    }
    case MSG_Activate:
    case MSG_Paint:
    case MSG_CancelMode:
    case MSG_DisplayChange:
    case MSG_EnterMenuLoop:
    case MSG_ExitMenuLoop:
        return passOn();
    default:
        // Outside full screen the system's input-method windows see these too.
        if (TheImeContext.HandleMessage(message, wParam, lParam) && isFullScr)
            return 0;
        return passOn();
    }
}
