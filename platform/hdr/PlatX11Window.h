#pragma once
// The window system on an X server: real windows for the engine's main
// window, the server's events turned into the layer's messages (with the
// system's key codes, so the window procedure reads what the headless
// layer gives it), the pointer as the cursor, and typed text through the
// X input method when the server has one (plain key text otherwise).
//
// There is no window manager frame to account for: a window's client area
// is its whole X window. Main thread only.

#include "PlatCodePage.h"
#include "PlatInputMethod.h"
#include "PlatWindowSystem.h"

#include <memory>
#include <string>

namespace plat {

// How a held key's repeats are told from presses. X sends a repeat as a
// release and a press; the window sees a held key as the system shows it:
// one key-down, repeats as further key-downs marked as repeats (bit 30 of
// lParam), one key-up. The default asks the server for detectable repeat
// (XKB), where repeats come as presses alone, and drops the pairs itself
// when the server does not offer it; DropPairs always drops them.
enum class X11KeyRepeat { Detectable, DropPairs };

// Opens the window system on the named display ($DISPLAY when null); null
// when no server answers.
std::unique_ptr<WindowSystem> OpenX11WindowSystem(const char* displayName = nullptr,
                                                  X11KeyRepeat repeat = X11KeyRepeat::Detectable);

// The input method beside it: text the X input method commits that is more
// than plain keys (anything outside ASCII) comes to an associated window as
// a finished composition whose result string is that text in GBK; the
// composition itself stays in the input method's own window.
std::unique_ptr<InputMethod> MakeX11InputMethod();

// With DISPLAY set and a server answering, installs the X11 window layer
// and its input method; true when it did. Otherwise the headless layers stay.
bool UseX11WhenDisplayed();

// The X display and window behind a window of the layer in use; both null
// when that layer has no X windows.
struct NativeWindow {
    void* display { nullptr };
    unsigned long window { 0 };
    explicit operator bool() const { return display != nullptr && window != 0; }
};
NativeWindow NativeWindowOf(WindowHandle window);
// The X display of the layer in use; null for a layer without one.
void* NativeDisplay();
// A further connection to the layer's X server, for the GL side: its EGL
// display lives as long as the process, so the connection is never closed.
void* OpenNativeDisplayAgain();
// Waits until the server has done what the connection asked, so a frame
// just shown is on the screen.
void SyncNativeDisplay(void* display);
// The visual id of that display's default visual, which its windows use.
unsigned long NativeDefaultVisual();

// Gives an X window its title, text in the code page given: _NET_WM_NAME
// (and the icon's) in UTF-8, WM_NAME and WM_ICON_NAME as the X standard
// asks (Latin-1 when the text is, else compound text). A byte the page
// does not know ends the title there.
void SetNativeTitle(void* display, unsigned long window, const std::string& text, CodePage page);

} // namespace plat
