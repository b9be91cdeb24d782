/*
 * Drives programs on an X display: lists the viewable top-level windows, sends pointer and key
 * events through XTest and copies pixels off the screen. The constructor settles the display and
 * leaves m_display null when it cannot be opened or lacks XTest; the Xlib calls of the other
 * methods run only when it is set. WaitFor and Mapped are built on Windows, TakeSettled and
 * WaitChange on Take. A Shown is a snapshot: its place is where the window lay when it was listed,
 * and Take reads the screen there even if the window has moved since.
 */
#include "SessionScreen.h"

#include "PlatCodePage.h"
#include "XvfbServer.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <thread>

namespace {

// The header keeps the display as a void pointer, so its users need no Xlib.h; this turns it back.
Display* Native(void* display)
{
    return static_cast<Display*>(display);
}

bool ValidUtf8(const std::string& text)
{
    for (size_t i = 0; i < text.size();) {
        unsigned char c = text[i];
        // The lead byte gives the sequence's length: 0xE4 >> 4 is 14, so three bytes. The GBK pair
        // C4 E3 looks like a two-byte sequence at first, but E3 >> 6 is 3 and not 2, so the text
        // is refused.
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > text.size())
            return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2)
                return false;
        i += n;
    }
    return true;
}

// The window's title: its UTF-8 name, else its plain name (GBK when it is no UTF-8).
std::string Title(Display* display, Window window)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    Atom utf8Name = XInternAtom(display, "_NET_WM_NAME", False);
    // The length of 1024 counts units of 32 bits, so up to 4096 bytes of the title are read.
    if (XGetWindowProperty(display, window, utf8Name, 0, 1024, False, AnyPropertyType, &type, &format, &count,
                           &after, &data) == Success && data && count) {
        title.assign(reinterpret_cast<char*>(data), count);
    } else {
        if (data)
            XFree(data);
        // Cleared so that the XFree at the end does not free the same block twice.
        data = nullptr;
        char* name = nullptr;
        if (XFetchName(display, window, &name) && name) {
            title = name;
            XFree(name);
        }
    }
    if (data)
        XFree(data);
    return ValidUtf8(title) ? title : plat::ConvertText(title, plat::CodePage::Gbk, plat::CodePage::Utf8);
}

// Windows come and go between the looks at them: a window gone before it
// was asked about is no fault of the session.
int IgnoreXError(Display*, XErrorEvent*)
{
    // Xlib's default handler ends the program. With this one the failed call returns its own
    // failure value, which the callers here test.
    return 0;
}

} // namespace

void Pause(std::chrono::milliseconds time)
{
    std::this_thread::sleep_for(time);
}

SessionScreen::SessionScreen(const std::string& display)
{
    m_name = display;
    if (m_name.empty()) {
        // Large enough for the launcher's window of 1053 x 830.
        m_server = std::make_unique<testing_x11::XvfbServer>(600, "1280x1024x24");
        m_name = m_server->Name();
    }
    if (m_name.empty())
        return;
    m_display = XOpenDisplay(m_name.c_str());
    // The handler holds for the whole process, not just for this display.
    XSetErrorHandler(IgnoreXError);
    int event = 0, error = 0, major = 0, minor = 0;
    if (m_display && !XTestQueryExtension(Native(m_display), &event, &error, &major, &minor)) {
        XCloseDisplay(Native(m_display));
        m_display = nullptr;
    }
}

SessionScreen::~SessionScreen()
{
    // This runs before the members are destroyed, so the connection is closed while an Xvfb of our
    // own is still held by m_server.
    if (m_display)
        XCloseDisplay(Native(m_display));
}

std::vector<SessionScreen::Shown> SessionScreen::Windows()
{
    std::vector<Shown> shown;
    if (!m_display)
        return shown;
    Display* display = Native(m_display);
    Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count))
        return shown;
    // XQueryTree lists the children from the bottom of the stack to the top, so WaitFor returns
    // the lowest window that passes its test. Their places are relative to the root, which makes
    // them screen coordinates.
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes {};
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable)
            continue;
        shown.push_back({ children[i], Title(display, children[i]), attributes.x, attributes.y, attributes.width,
                          attributes.height });
    }
    if (children)
        XFree(children);
    return shown;
}

std::optional<SessionScreen::Shown> SessionScreen::WaitFor(const std::function<bool(const Shown&)>& test,
                                                           std::chrono::seconds bound,
                                                           const std::function<void()>& meanwhile)
{
    // The deadline is tested before each look, so a bound of 0 gives no look at all. Time spent in
    // meanwhile counts towards the bound but is not cut short.
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < deadline) {
        for (const Shown& window : Windows())
            if (test(window))
                return window;
        if (meanwhile)
            meanwhile();
        Pause(std::chrono::milliseconds(50));
    }
    return std::nullopt;
}

bool SessionScreen::Mapped(unsigned long window)
{
    for (const Shown& shown : Windows())
        if (shown.window == window)
            return true;
    return false;
}

void SessionScreen::MoveTo(int x, int y)
{
    if (!m_display)
        return;
    // Screen -1 means the one the pointer is on. XSync then waits until the server has handled the
    // motion, so the pause starts after it.
    XTestFakeMotionEvent(Native(m_display), -1, x, y, CurrentTime);
    XSync(Native(m_display), False);
    Pause(std::chrono::milliseconds(60));
}

void SessionScreen::Click(int x, int y)
{
    if (!m_display)
        return;
    // Onto the spot first, so the control sees the pointer come, as with a hand.
    MoveTo(x - 2, y - 1);
    MoveTo(x, y);
    XTestFakeButtonEvent(Native(m_display), 1, True, CurrentTime);
    XSync(Native(m_display), False);
    Pause(std::chrono::milliseconds(80));
    XTestFakeButtonEvent(Native(m_display), 1, False, CurrentTime);
    XSync(Native(m_display), False);
    Pause(std::chrono::milliseconds(150));
}

void SessionScreen::Type(const std::string& text)
{
    if (!m_display)
        return;
    Display* display = Native(m_display);
    const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    for (char c : text) {
        // For printable ASCII the keysym equals the character's code ('a' is 0x61), but Enter's is
        // 0xFF0D and not 0x0A.
        const KeySym symbol = c == '\n' ? XK_Return : c == ' ' ? XK_space : c == '-' ? XK_minus : c == '_' ? XK_underscore
                            : c == '.' ? XK_period : c == '@' ? XK_at : KeySym(static_cast<unsigned char>(c));
        // 'a' and 'A' share one keycode. Its first level is 'a', so 'A' differs from it and is
        // typed with shift. A character without a key on this layout is left out.
        const KeyCode code = XKeysymToKeycode(display, symbol);
        if (!code)
            continue;
        // The key's second level needs the shift key held.
        const bool shifted = XkbKeycodeToKeysym(display, code, 0, 0) != symbol;
        if (shifted)
            XTestFakeKeyEvent(display, shift, True, CurrentTime);
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        if (shifted)
            XTestFakeKeyEvent(display, shift, False, CurrentTime);
        XSync(display, False);
        Pause(std::chrono::milliseconds(40));
    }
    Pause(std::chrono::milliseconds(150));
}

void SessionScreen::Close(unsigned long window)
{
    if (!m_display)
        return;
    Display* display = Native(m_display);
    XEvent close {};
    close.xclient.type = ClientMessage;
    close.xclient.window = Window(window);
    close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the message goes to the client that created the window. It is a
    // request: the program itself decides whether to close.
    XSendEvent(display, Window(window), False, NoEventMask, &close);
    XSync(display, False);
}

Picture SessionScreen::Take(const Shown& window)
{
    Picture picture;
    if (!m_display)
        return picture;
    Display* display = Native(m_display);
    // The root is read, not the window, so whatever covers the window is in the picture. A
    // rectangle reaching off the screen makes the server refuse, and the picture comes back empty.
    XImage* image = XGetImage(display, DefaultRootWindow(display), window.x, window.y, unsigned(window.width),
                              unsigned(window.height), AllPlanes, ZPixmap);
    if (!image)
        return picture;
    picture.width = window.width;
    picture.height = window.height;
    picture.bgr.resize(size_t(window.width) * size_t(window.height) * 3);
    for (int y = 0; y < window.height; ++y)
        for (int x = 0; x < window.width; ++x) {
            unsigned long pixel = XGetPixel(image, x, y);
            // Rows follow each other without padding: at width 10, pixel (2, 1) starts at byte (10
            // + 2) * 3 = 36. A pixel 0x112233 is stored as 33 22 11.
            uint8_t* out = &picture.bgr[(size_t(y) * size_t(window.width) + size_t(x)) * 3];
            out[0] = uint8_t(pixel & 0xFF);
            out[1] = uint8_t((pixel >> 8) & 0xFF);
            out[2] = uint8_t((pixel >> 16) & 0xFF);
        }
    XDestroyImage(image);
    return picture;
}

Picture SessionScreen::TakeSettled(const Shown& window, std::chrono::milliseconds first,
                                   std::chrono::milliseconds apart)
{
    Pause(first);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    Picture before = Take(window);
    while (std::chrono::steady_clock::now() < deadline) {
        Pause(apart);
        Picture now = Take(window);
        if (now.bgr == before.bgr)
            return now;
        // Each look is compared with the one just before it, so a steady animation keeps the loop
        // going until the deadline, and the latest picture is returned.
        before = std::move(now);
    }
    return before;
}

bool SessionScreen::WaitChange(const Shown& window, const Picture& before, std::chrono::seconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < deadline) {
        if (Take(window).bgr != before.bgr)
            return true;
        Pause(std::chrono::milliseconds(50));
    }
    return false;
}

bool SessionScreen::WaitFocus(unsigned long window, std::chrono::seconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (m_display && std::chrono::steady_clock::now() < deadline) {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(Native(m_display), &focus, &revert);
        // The focus must be on this very window; one on a child window inside it does not count.
        if (focus == window)
            return true;
        Pause(std::chrono::milliseconds(20));
    }
    return false;
}
