/*
 * Implements the window system and input method layers on Xlib. PeekMessage reads X events only
 * when its own queue is empty; Translate turns each into zero or more queued messages, and
 * DispatchMessage hands a message to the procedure of the window's class. Typed text travels
 * beside the key messages: Key stores it with each key-down, and TranslateMessage turns it into
 * character messages or, for committed non-ASCII text, into a composition that the input method
 * object answers for. The two layers share that text through TheCommitted. The functions at the
 * end open and install the layers and give other code the native display and window.
 */
#include "PlatX11Window.h"

#include "PlatCodePage.h"

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <string>

#include <poll.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace plat::gfx::gl {
// The destructor calls this while the display is still open, because the pointer means nothing
// after XCloseDisplay.
void ForgetNativeDisplay(void* display);
}

namespace plat {

namespace {

// Mouse message key-state flags.
constexpr uintptr_t kMouseLeft = 0x0001, kMouseRight = 0x0002, kMouseShift = 0x0004, kMouseControl = 0x0008,
                    kMouseMiddle = 0x0010;
// The wheel delta of one notch, positive for button 4 and negative for button 5.
constexpr int32_t kWheelStep = 120;
// How long a release waits for the press of the same repeat: the server can
// send the two in separate writes when it is busy.
constexpr int kRepeatPressWaitMs = 5;
// The set-cursor message's hit test: the client area.
constexpr uint32_t kHitClient = 1;
// The key code posted for a key that KeyCodeOf has no code for but that did type text.
constexpr uint32_t kProcessedKey = 0xE5;
// Key message lParam: the key was down before the message.
constexpr uint32_t kKeyWasDown = 1u << 30;

// Packs x into the low 16 bits and y into the next 16, each cut to a signed 16-bit value first so
// a negative x cannot spill into y: -1, 2 gives 0x0002FFFF. Width and height are packed the same
// way for size messages.
intptr_t PackPoint(int32_t x, int32_t y)
{
    return intptr_t(uint32_t(uint16_t(int16_t(y))) << 16 | uint32_t(uint16_t(int16_t(x))));
}

// The system's key code of an X key; 0 for keys it has none for.
uint32_t KeyCodeOf(KeySym sym)
{
    // Key codes name keys, not characters, so both letter cases give the code of the capital.
    if (sym >= XK_a && sym <= XK_z)
        return uint32_t('A' + (sym - XK_a));
    if (sym >= XK_A && sym <= XK_Z)
        return uint32_t('A' + (sym - XK_A));
    if (sym >= XK_0 && sym <= XK_9)
        return uint32_t('0' + (sym - XK_0));
    // The function keys are consecutive on both sides: F10 gives 0x70 + 9 = 0x79, the value Key
    // tests for.
    if (sym >= XK_F1 && sym <= XK_F24)
        return uint32_t(0x70 + (sym - XK_F1));
    if (sym >= XK_KP_0 && sym <= XK_KP_9)
        return uint32_t(0x60 + (sym - XK_KP_0));
    // Left and right modifiers share one code, as do the main and keypad Enter keys. The table is
    // static, so it is built only on the first call that gets this far.
    static const std::map<KeySym, uint32_t> keys {
        { XK_BackSpace, 0x08 }, { XK_Tab, 0x09 }, { XK_ISO_Left_Tab, 0x09 }, { XK_Return, 0x0D },
        { XK_KP_Enter, 0x0D }, { XK_Shift_L, 0x10 }, { XK_Shift_R, 0x10 }, { XK_Control_L, 0x11 },
        { XK_Control_R, 0x11 }, { XK_Alt_L, 0x12 }, { XK_Alt_R, 0x12 }, { XK_Meta_L, 0x12 }, { XK_Pause, 0x13 },
        { XK_Caps_Lock, 0x14 }, { XK_Escape, 0x1B }, { XK_space, 0x20 }, { XK_Prior, 0x21 }, { XK_Next, 0x22 },
        { XK_End, 0x23 }, { XK_Home, 0x24 }, { XK_Left, 0x25 }, { XK_Up, 0x26 }, { XK_Right, 0x27 },
        { XK_Down, 0x28 }, { XK_Print, 0x2C }, { XK_Insert, 0x2D }, { XK_Delete, 0x2E },
        { XK_KP_Multiply, 0x6A }, { XK_KP_Add, 0x6B }, { XK_KP_Subtract, 0x6D }, { XK_KP_Decimal, 0x6E },
        { XK_KP_Divide, 0x6F }, { XK_Num_Lock, 0x90 }, { XK_Scroll_Lock, 0x91 }, { XK_semicolon, 0xBA },
        { XK_equal, 0xBB }, { XK_comma, 0xBC }, { XK_minus, 0xBD }, { XK_period, 0xBE }, { XK_slash, 0xBF },
        { XK_grave, 0xC0 }, { XK_bracketleft, 0xDB }, { XK_backslash, 0xDC }, { XK_bracketright, 0xDD },
        { XK_apostrophe, 0xDE },
    };
    auto found = keys.find(sym);
    return found == keys.end() ? 0 : found->second;
}

// What the input method committed last, in GBK, and whether a context of
// it is associated with a window: the window layer hands committed text to
// the input method only then.
struct Committed {
    // Replaced by each new commit and not cleared after it is read.
    std::string text;
    bool associated { false };
    std::string name;
};

// One instance for the whole process, because the window system writes the text and the name while
// the input method, a separate object, reads them.
Committed& TheCommitted()
{
    static Committed committed;
    return committed;
}

// Tells whether all bytes are ASCII; empty text counts as plain. TranslateMessage uses it to
// choose between character messages and a composition.
bool IsPlainText(const std::string& text)
{
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// The input method as the program sees it. The real work is done by the X input contexts in
// X11WindowSystem; this object hands out context ids and answers questions from TheCommitted.
// Calls about conversion status, candidates and window placement report nothing or do nothing.
class X11InputMethod final : public InputMethod {
public:
    ImeContextHandle CreateContext() override { return ImeContextHandle { m_nextId++ }; }
    void DestroyContext(ImeContextHandle context) override { }
    void Associate(WindowHandle window, ImeContextHandle context) override
    {
        // The window is not looked at: a valid context for whichever window switches compositions
        // on, and an empty one switches them off.
        TheCommitted().associated = bool(context);
    }
    int32_t GetCompositionString(ImeContextHandle context, uint32_t part, char* buffer, int32_t size) override
    {
        // Only the finished result can be asked for; other parts of a composition give 0 bytes.
        if (!context || part != ICP_ResultString)
            return 0;
        return Copy(TheCommitted().text, buffer, size);
    }
    int32_t GetDescription(char* buffer, int32_t size) override { return Copy(TheCommitted().name, buffer, size); }
    int32_t GetFileName(char* buffer, int32_t size) override { return 0; }
    uint32_t GetProperties() override { return 0; }
    std::optional<uint32_t> GetConversionStatus(ImeContextHandle context) override { return std::nullopt; }
    std::optional<ImeCandidateList> GetCandidateList(ImeContextHandle context) override { return std::nullopt; }
    // The X input method places its own windows.
    void SetCompositionWindow(ImeContextHandle context, uint32_t style, WinPoint point) override { }
    void SetCandidateWindow(ImeContextHandle context, uint32_t index, uint32_t style, WinPoint point) override { }
    void SetStatusWindowPos(ImeContextHandle context, WinPoint point) override { }

private:
    // Copies at most size bytes and returns the count. No terminating zero is added, so the caller
    // must go by the count: 5 bytes of text into a size of 3 copies 3 and returns 3.
    static int32_t Copy(const std::string& text, char* buffer, int32_t size)
    {
        int32_t count = int32_t(text.size()) < size ? int32_t(text.size()) : size;
        if (count > 0)
            std::memcpy(buffer, text.data(), size_t(count));
        return count;
    }
    uint32_t m_nextId { 1 };
};

// Owns the display connection, the X windows and their input contexts. Callers know windows by
// small ids, which m_windows maps to records. Posted messages go to the back of m_queue, while
// TranslateMessage puts its results at the front.
class X11WindowSystem final : public WindowSystem {
public:
    X11WindowSystem(Display* display, X11KeyRepeat repeat);
    ~X11WindowSystem() override;

    ScreenSize GetScreenSize() override;
    bool RegisterWindowClass(const char* className, WindowProcedure procedure) override;
    WindowHandle CreateWindow(const char* className, const char* title, uint32_t style, uint32_t exStyle, int32_t x,
                              int32_t y, int32_t width, int32_t height) override;
    uint32_t GetStyle(WindowHandle window) override;
    uint32_t GetExStyle(WindowHandle window) override;
    void SetStyle(WindowHandle window, uint32_t style) override;
    WinRect GetClientRect(WindowHandle window) override;
    // Window sizes given to X do not include the window manager's frame, so the client and outer
    // rectangles are the same here.
    WinRect AdjustRect(const WinRect& client, uint32_t style, uint32_t exStyle) override { return client; }
    void MoveWindow(WindowHandle window, int32_t x, int32_t y, int32_t width, int32_t height) override;
    void PlaceNotTopmost(WindowHandle window, int32_t x, int32_t y) override;
    void ShowWindow(WindowHandle window) override;
    void UpdateWindow(WindowHandle window) override { XFlush(m_display); }
    void SetTitle(WindowHandle window, const char* title) override;
    WinPoint ClientToScreen(WindowHandle window, WinPoint point) override;
    WinPoint ScreenToClient(WindowHandle window, WinPoint point) override;

    WinPoint GetCursorPos() override;
    void SetCursorPos(WinPoint point) override;
    int32_t ShowCursor(bool show) override;
    void SetCursorImage(bool arrow) override;
    void SetCapture(WindowHandle window) override { m_capture = window; }
    void ReleaseCapture() override { m_capture = WindowHandle {}; }

    intptr_t DefaultProcedure(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) override;
    bool PeekMessage(WindowMessage& message) override;
    void TranslateMessage(const WindowMessage& message) override;
    intptr_t DispatchMessage(const WindowMessage& message) override;
    // Goes to the back of the queue, so messages already waiting are still delivered before it.
    void PostQuitMessage() override { m_queue.push_back(WindowMessage { WindowHandle {}, MSG_Quit }); }

    Display* NativeDisplay() const { return m_display; }
    ::Window NativeOf(WindowHandle window) const;

private:
    // What is kept for each window. The width and height are the size the program asked for, not
    // what a window manager may have set, and Translate uses them to ask for that size back.
    struct Record {
        ::Window x { 0 };
        std::string className;
        uint32_t style { 0 };
        uint32_t exStyle { 0 };
        int32_t width { 0 };
        int32_t height { 0 };
        // Follows the server's map and unmap events, not the ShowWindow call.
        bool mapped { false };
        // Set when a mapped window is unmapped, so that the next map event is reported as a
        // restore; the first map of a new window is not.
        bool minimised { false };
        // Null when there is no input method or the context could not be made; Key then falls back
        // to XLookupString.
        XIC context { nullptr };
    };

    Record* Find(WindowHandle window);
    WindowHandle HandleOf(::Window x) const;
    void Post(WindowHandle window, uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0)
    {
        m_queue.push_back(WindowMessage { window, message, wParam, lParam });
    }
    // The cursor question of a mouse move in the client area.
    void PostSetCursor(WindowHandle window)
    {
        Post(window, MSG_SetCursor, window.id, intptr_t(kHitClient | uint32_t(MSG_MouseMove) << 16));
    }
    void Translate(const XEvent& event);
    void Key(WindowHandle window, Record& record, XKeyEvent& event, bool down);
    // The release of a repeat pair: the press of the same key at the same
    // time waits right behind it.
    bool IsRepeatRelease(const XKeyEvent& release);
    void Button(WindowHandle window, const XButtonEvent& event, bool down);
    void ApplyCursor();
    void Decorate(const Record& record, int32_t x, int32_t y);
    static uintptr_t MouseFlags(unsigned int state);

    Display* m_display;
    // May stay null, in which case typing is limited to ASCII text.
    XIM m_inputMethod { nullptr };
    Atom m_deleteWindow { 0 };
    Atom m_protocols { 0 };
    Atom m_motifHints { 0 };
    ::Cursor m_blank { 0 };
    std::map<std::string, WindowProcedure> m_classes;
    std::map<uint32_t, Record> m_windows;
    // Counts up and is not reused, so a handle to a closed window does not come to mean a newer
    // one.
    uint32_t m_nextId { 1 };
    std::deque<WindowMessage> m_queue;
    // The text each queued key-down typed, given out when it is translated.
    std::deque<std::string> m_typed;
    // Keys without a code of their own whose press went out as processed.
    std::set<unsigned int> m_processed;
    // The X keys down, so a press of one of them is a repeat.
    std::set<unsigned int> m_keysDown;
    // True when the server itself leaves out the releases of a repeating key, which makes
    // IsRepeatRelease unnecessary.
    bool m_detectableRepeat { false };
    // Raised and lowered by ShowCursor; the pointer is visible from 0 upwards.
    int32_t m_displayCount { 0 };
    bool m_arrow { true };
    WindowHandle m_capture;
};

// A window closed while a frame is on its way is no reason to end the
// program, which is what Xlib's own handler does.
int IgnoreError(Display*, XErrorEvent*)
{
    return 0;
}

X11WindowSystem::X11WindowSystem(Display* display, X11KeyRepeat repeat) : m_display(display)
{
    // Xlib keeps one error handler for the whole process, so this also covers other connections
    // the program opens.
    XSetErrorHandler(IgnoreError);
    Bool supported = False;
    // Both answers have to be true: the call must succeed and the server must report support.
    // Otherwise repeats are recognised by looking at the events.
    if (repeat == X11KeyRepeat::Detectable)
        m_detectableRepeat = XkbSetDetectableAutoRepeat(display, True, &supported) && supported;
    m_deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    m_protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    m_motifHints = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    // Typed text comes as UTF-8 from the input method, whatever the locale.
    if (!std::setlocale(LC_CTYPE, "C.UTF-8"))
        std::setlocale(LC_CTYPE, "");
    // The locale has to be set before this point, since XSupportsLocale, the modifiers and XOpenIM
    // all work from the current one.
    if (XSupportsLocale()) {
        XSetLocaleModifiers("");
        m_inputMethod = XOpenIM(display, nullptr, nullptr, nullptr);
    }
    TheCommitted().name = m_inputMethod ? std::string("X Input Method ") + XLocaleOfIM(m_inputMethod) : "";
    // A single zero bit serves as both shape and mask, and a zero mask draws nothing, which makes
    // the cursor invisible. The pixmap can be freed once the cursor exists.
    char empty[1] = { 0 };
    Pixmap pixmap = XCreateBitmapFromData(display, DefaultRootWindow(display), empty, 1, 1);
    XColor black {};
    m_blank = XCreatePixmapCursor(display, pixmap, pixmap, &black, &black, 0, 0);
    XFreePixmap(display, pixmap);
}

X11WindowSystem::~X11WindowSystem()
{
    // Order matters: each input context goes before its window, all contexts go before the input
    // method is closed, and the display is closed last because everything else needs the
    // connection.
    for (auto& [id, record] : m_windows) {
        if (record.context)
            XDestroyIC(record.context);
        XDestroyWindow(m_display, record.x);
    }
    if (m_inputMethod)
        XCloseIM(m_inputMethod);
    XFreeCursor(m_display, m_blank);
    gfx::gl::ForgetNativeDisplay(m_display);
    XCloseDisplay(m_display);
}

ScreenSize X11WindowSystem::GetScreenSize()
{
    int screen = DefaultScreen(m_display);
    return ScreenSize { DisplayWidth(m_display, screen), DisplayHeight(m_display, screen) };
}

bool X11WindowSystem::RegisterWindowClass(const char* className, WindowProcedure procedure)
{
    m_classes[className] = procedure;
    return true;
}

WindowHandle X11WindowSystem::CreateWindow(const char* className, const char* title, uint32_t style,
                                           uint32_t exStyle, int32_t x, int32_t y, int32_t width, int32_t height)
{
    // X rejects windows with a zero size, and its error would be ignored by IgnoreError, so such
    // sizes are refused here.
    if (!m_classes.count(className) || width <= 0 || height <= 0)
        return WindowHandle {};
    XSetWindowAttributes attributes {};
    attributes.background_pixel = BlackPixel(m_display, DefaultScreen(m_display));
    // Only the events selected here arrive: key, pointer and focus input, exposure, and the
    // structure changes behind map, unmap and configure. Close requests come as client messages,
    // which need no mask bit.
    attributes.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask
        | EnterWindowMask | StructureNotifyMask | FocusChangeMask | ExposureMask;
    ::Window window = XCreateWindow(m_display, DefaultRootWindow(m_display), x, y, unsigned(width),
                                    unsigned(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                    CWBackPixel | CWEventMask, &attributes);
    if (!window)
        return WindowHandle {};
    // Tells the window manager to send a close request as a client message instead of cutting the
    // connection.
    XSetWMProtocols(m_display, window, &m_deleteWindow, 1);
    // The instance is the program's own name, the class the window class's,
    // so a window manager or a task bar can tell the program's windows apart.
    std::string instance = program_invocation_short_name;
    std::string windowClass = className;
    XClassHint classHint { instance.data(), windowClass.data() };
    XSetClassHint(m_display, window, &classHint);
    Record record;
    record.x = window;
    record.className = className;
    record.style = style;
    record.exStyle = exStyle;
    record.width = width;
    record.height = height;
    if (m_inputMethod)
        record.context = XCreateIC(m_inputMethod, XNInputStyle, XIMPreeditNothing | XIMStatusNothing,
                                   XNClientWindow, window, XNFocusWindow, window, nullptr);
    uint32_t id = m_nextId++;
    // The record has to be stored before SetTitle and ShowWindow run, as both look the window up
    // by its handle.
    m_windows[id] = record;
    WindowHandle handle { id };
    Decorate(m_windows[id], x, y);
    SetTitle(handle, title);
    if (style & WST_Visible)
        ShowWindow(handle);
    return handle;
}

X11WindowSystem::Record* X11WindowSystem::Find(WindowHandle window)
{
    auto found = m_windows.find(window.id);
    return found == m_windows.end() ? nullptr : &found->second;
}

// A linear search from X window to handle. An X window without a record gives an empty handle, and
// Translate then drops the event.
WindowHandle X11WindowSystem::HandleOf(::Window x) const
{
    for (const auto& [id, record] : m_windows)
        if (record.x == x)
            return WindowHandle { id };
    return WindowHandle {};
}

::Window X11WindowSystem::NativeOf(WindowHandle window) const
{
    auto found = m_windows.find(window.id);
    return found == m_windows.end() ? 0 : found->second.x;
}

uint32_t X11WindowSystem::GetStyle(WindowHandle window)
{
    Record* record = Find(window);
    return record ? record->style : 0;
}

uint32_t X11WindowSystem::GetExStyle(WindowHandle window)
{
    Record* record = Find(window);
    return record ? record->exStyle : 0;
}

void X11WindowSystem::SetStyle(WindowHandle window, uint32_t style)
{
    Record* record = Find(window);
    if (!record)
        return;
    record->style = style;
    XWindowAttributes attributes {};
    XGetWindowAttributes(m_display, record->x, &attributes);
    Decorate(*record, attributes.x, attributes.y);
}

// What the window manager is asked for: the place and a fixed size (no
// sizing border, nothing to maximise: the functions offered are move,
// minimise and close), and for a popup no frame at all.
void X11WindowSystem::Decorate(const Record& record, int32_t x, int32_t y)
{
    constexpr long kMotifFunctions = 1, kMotifDecorations = 2;
    constexpr long kMotifMove = 4, kMotifMinimize = 8, kMotifClose = 32;
    XSizeHints hints {};
    hints.flags = PPosition | PSize | PMinSize | PMaxSize;
    hints.x = x;
    hints.y = y;
    // Equal minimum and maximum sizes are how a window manager is told that the window cannot be
    // resized. They must be sent again after each size change, so MoveWindow calls this too.
    hints.width = hints.min_width = hints.max_width = record.width;
    hints.height = hints.min_height = hints.max_height = record.height;
    XSetWMNormalHints(m_display, record.x, &hints);
    // The flags, functions, decorations, input mode and status of the Motif hints.
    long motif[5] = { kMotifFunctions | kMotifDecorations, kMotifMove | kMotifMinimize | kMotifClose,
                      (record.style & WST_Popup) ? 0 : 1, 0, 0 };
    // Xlib expects format 32 data as an array of long, even where long has 64 bits, hence the type
    // of the array.
    XChangeProperty(m_display, record.x, m_motifHints, m_motifHints, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(motif), 5);
}

// Answers from the record without asking the server, so a new size is visible as soon as
// MoveWindow has stored it.
WinRect X11WindowSystem::GetClientRect(WindowHandle window)
{
    Record* record = Find(window);
    return record ? WinRect { 0, 0, record->width, record->height } : WinRect {};
}

void X11WindowSystem::MoveWindow(WindowHandle window, int32_t x, int32_t y, int32_t width, int32_t height)
{
    Record* record = Find(window);
    if (!record || width <= 0 || height <= 0)
        return;
    XMoveResizeWindow(m_display, record->x, x, y, unsigned(width), unsigned(height));
    bool resized = record->width != width || record->height != height;
    // Stored before the size message goes out, so that a handler asking for the client rectangle
    // gets the new size. The old size has to be compared first.
    record->width = width;
    record->height = height;
    Decorate(*record, x, y);
    XFlush(m_display);
    // As the system does, a resize is told at once.
    if (resized)
        DispatchMessage(WindowMessage { window, MSG_Size, kSizeRestored, PackPoint(width, height) });
}

void X11WindowSystem::PlaceNotTopmost(WindowHandle window, int32_t x, int32_t y)
{
    Record* record = Find(window);
    if (!record)
        return;
    record->exStyle &= ~kExStyleTopmost;
    XMoveWindow(m_display, record->x, x, y);
}

void X11WindowSystem::ShowWindow(WindowHandle window)
{
    Record* record = Find(window);
    if (!record)
        return;
    // Only asks for the window to be shown; mapped turns true later, when the map event is read.
    XMapRaised(m_display, record->x);
    XFlush(m_display);
}

void X11WindowSystem::SetTitle(WindowHandle window, const char* title)
{
    Record* record = Find(window);
    if (!record)
        return;
    // The program's titles are in GBK; SetNativeTitle converts them.
    SetNativeTitle(m_display, record->x, title ? title : "", CodePage::Gbk);
    XFlush(m_display);
}

WinPoint X11WindowSystem::ClientToScreen(WindowHandle window, WinPoint point)
{
    Record* record = Find(window);
    if (!record)
        return point;
    int x = 0, y = 0;
    ::Window child = 0;
    // The server works out the position, which costs a round trip but takes into account any frame
    // a window manager has put around the window.
    XTranslateCoordinates(m_display, record->x, DefaultRootWindow(m_display), point.x, point.y, &x, &y, &child);
    return WinPoint { x, y };
}

WinPoint X11WindowSystem::ScreenToClient(WindowHandle window, WinPoint point)
{
    Record* record = Find(window);
    if (!record)
        return point;
    int x = 0, y = 0;
    ::Window child = 0;
    XTranslateCoordinates(m_display, DefaultRootWindow(m_display), record->x, point.x, point.y, &x, &y, &child);
    return WinPoint { x, y };
}

WinPoint X11WindowSystem::GetCursorPos()
{
    ::Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int mask = 0;
    XQueryPointer(m_display, DefaultRootWindow(m_display), &root, &child, &rootX, &rootY, &x, &y, &mask);
    return WinPoint { rootX, rootY };
}

void X11WindowSystem::SetCursorPos(WinPoint point)
{
    // Without a source window the move is unconditional, and the point is relative to the root
    // window.
    XWarpPointer(m_display, 0, DefaultRootWindow(m_display), 0, 0, 0, 0, point.x, point.y);
    XFlush(m_display);
}

// Calls add up: two hides need two shows. Starting from 0, one hide gives -1 and the blank cursor,
// and the next show gives 0 and the pointer again.
int32_t X11WindowSystem::ShowCursor(bool show)
{
    m_displayCount += show ? 1 : -1;
    ApplyCursor();
    return m_displayCount;
}

void X11WindowSystem::SetCursorImage(bool arrow)
{
    if (m_arrow == arrow)
        return;
    m_arrow = arrow;
    ApplyCursor();
}

// The pointer shows over our windows while the count is not negative and
// an image is chosen; otherwise it is the blank cursor.
void X11WindowSystem::ApplyCursor()
{
    bool shown = m_displayCount >= 0 && m_arrow;
    for (auto& [id, record] : m_windows) {
        // Without a cursor of its own, a window shows that of its parent, which gives the usual
        // pointer.
        if (shown)
            XUndefineCursor(m_display, record.x);
        else
            XDefineCursor(m_display, record.x, m_blank);
    }
    XFlush(m_display);
}

// Only a close request has a default action: the window is told it is being destroyed, then its X
// resources and record go. A window procedure that does not pass the close message on to here
// keeps its window.
intptr_t X11WindowSystem::DefaultProcedure(WindowHandle window, uint32_t message, uintptr_t wParam,
                                           intptr_t lParam)
{
    if (message != MSG_Close)
        return 0;
    Record* record = Find(window);
    if (!record)
        return 0;
    DispatchMessage(WindowMessage { window, MSG_Destroy, 0, 0 });
    // Looked up again because the destroy handler may itself have closed the window, which would
    // leave the earlier pointer dangling.
    record = Find(window);
    if (!record)
        return 0;
    if (record->context)
        XDestroyIC(record->context);
    XDestroyWindow(m_display, record->x);
    // Gone for every client once the close is handled.
    XSync(m_display, False);
    m_windows.erase(window.id);
    return 0;
}

uintptr_t X11WindowSystem::MouseFlags(unsigned int state)
{
    uintptr_t flags = 0;
    if (state & Button1Mask)
        flags |= kMouseLeft;
    if (state & Button2Mask)
        flags |= kMouseMiddle;
    if (state & Button3Mask)
        flags |= kMouseRight;
    if (state & ShiftMask)
        flags |= kMouseShift;
    if (state & ControlMask)
        flags |= kMouseControl;
    return flags;
}

// Turns one X key event into a key message and, for a press, the text it typed. A key without a
// code or text posts nothing.
void X11WindowSystem::Key(WindowHandle window, Record& record, XKeyEvent& event, bool down)
{
    // Index 0 gives the symbol of the key without Shift, so the code does not depend on the
    // modifiers held.
    KeySym sym = XLookupKeysym(&event, 0);
    uint32_t code = KeyCodeOf(sym);
    // F10 (0x79) and Alt itself (0x12) count as system keys even without Alt in the event state.
    bool alt = (event.state & Mod1Mask) != 0 || code == 0x12 || code == 0x79;
    uint32_t message = down ? (alt ? MSG_SysKeyDown : MSG_KeyDown) : (alt ? MSG_SysKeyUp : MSG_KeyUp);
    // The insert fails when the key is already in the set, which marks this press as a repeat. A
    // release always counts as down before.
    bool wasDown = down ? !m_keysDown.insert(event.keycode).second : true;
    if (!down)
        m_keysDown.erase(event.keycode);
    // Bit 29: Alt held, bit 30: down before, bit 31: released; a repeat count of one.
    intptr_t lParam = intptr_t(1 | (event.keycode & 0xFF) << 16 | (alt ? 1u << 29 : 0u) | (wasDown ? kKeyWasDown : 0u)
                               | (down ? 0u : 1u << 31));
    std::string text;
    if (down) {
        char buffer[64];
        if (record.context) {
            Status status = 0;
            int count = Xutf8LookupString(record.context, &event, buffer, sizeof buffer, nullptr, &status);
            // Other states carry no finished text: the buffer was too small, or the key only gave
            // a symbol or nothing.
            if (count > 0 && (status == XLookupChars || status == XLookupBoth))
                text.assign(buffer, size_t(count));
        } else {
            int count = XLookupString(&event, buffer, sizeof buffer, nullptr, nullptr);
            // Latin-1 bytes: only the ASCII ones mean the same in GBK.
            for (int i = 0; i < count; ++i)
                if (static_cast<unsigned char>(buffer[i]) < 0x80)
                    text += buffer[i];
        }
        if (!text.empty())
            text = FromUtf16(ToUtf16(text, CodePage::Utf8), CodePage::Gbk);
    }
    // Text from a key without a code of its own still reaches the window,
    // as a key the input method processed.
    if (code == 0) {
        // A press that typed text is remembered by keycode, so that its release, which has no
        // text, is posted as well. Releases of keys that were not remembered are dropped, as are
        // presses without text.
        if (down && !text.empty())
            m_processed.insert(event.keycode);
        else if (down || !m_processed.erase(event.keycode))
            return;
        code = kProcessedKey;
    }
    // Each key-down posted here adds exactly one entry to m_typed, even an empty one.
    // TranslateMessage relies on this to match text to messages by order alone.
    Post(window, message, code, lParam);
    if (down)
        m_typed.push_back(std::move(text));
}

// Without detectable repeat, a held key sends release and press pairs with equal times. Dropping
// that release leaves the key in m_keysDown, so the press that follows is reported as a repeat.
bool X11WindowSystem::IsRepeatRelease(const XKeyEvent& release)
{
    if (m_detectableRepeat)
        return false;
    // XPeekEvent blocks on an empty queue, so an event must be known to be there first. If none
    // is, the connection is watched for a few milliseconds; a timeout means a real release.
    if (XEventsQueued(m_display, QueuedAfterReading) == 0) {
        pollfd connection { ConnectionNumber(m_display), POLLIN, 0 };
        if (poll(&connection, 1, kRepeatPressWaitMs) <= 0 || XEventsQueued(m_display, QueuedAfterReading) == 0)
            return false;
    }
    XEvent next;
    XPeekEvent(m_display, &next);
    return next.type == KeyPress && next.xkey.window == release.window && next.xkey.keycode == release.keycode
        && next.xkey.time == release.time;
}

void X11WindowSystem::Button(WindowHandle window, const XButtonEvent& event, bool down)
{
    intptr_t point = PackPoint(event.x, event.y);
    uintptr_t flags = MouseFlags(event.state);
    switch (event.button) {
    case Button1:
        Post(window, down ? MSG_LeftButtonDown : MSG_LeftButtonUp, flags, point);
        break;
    case Button2:
        Post(window, down ? MSG_MiddleButtonDown : MSG_MiddleButtonUp, flags, point);
        break;
    case Button3:
        Post(window, down ? MSG_RightButtonDown : MSG_RightButtonUp, flags, point);
        break;
    case Button4:
    // Each wheel notch is a press and a release of button 4 or 5, so only the press counts. The
    // delta sits in the upper 16 bits, -120 as 0xFF88, and unlike the other buttons the position
    // is relative to the screen.
    case Button5:
        if (down) {
            int32_t delta = event.button == Button4 ? kWheelStep : -kWheelStep;
            Post(window, MSG_MouseWheel, uintptr_t(uint32_t(uint16_t(int16_t(delta))) << 16) | flags,
                 PackPoint(event.x_root, event.y_root));
        }
        break;
    default:
        break;
    }
}

// Turns one X event into queued messages and keeps the window's record up to date. Works on a
// copy, because the lookup and mapping calls take pointers to events that are not const.
void X11WindowSystem::Translate(const XEvent& original)
{
    XEvent event = original;
    // Handled before the window lookup, since a change of keyboard layout belongs to no window of
    // ours.
    if (event.type == MappingNotify) {
        XRefreshKeyboardMapping(&event.xmapping);
        return;
    }
    WindowHandle window = HandleOf(event.xany.window);
    Record* record = Find(window);
    if (!record)
        return;
    switch (event.type) {
    case KeyPress:
        Key(window, *record, event.xkey, true);
        break;
    case KeyRelease:
        if (!IsRepeatRelease(event.xkey))
            Key(window, *record, event.xkey, false);
        break;
    case ButtonPress:
    case ButtonRelease:
        Button(window, event.xbutton, event.type == ButtonPress);
        break;
    case MotionNotify:
        // The window under the pointer is asked for its cursor first, as the system does.
        PostSetCursor(window);
        Post(window, MSG_MouseMove, MouseFlags(event.xmotion.state), PackPoint(event.xmotion.x, event.xmotion.y));
        break;
    case EnterNotify:
        PostSetCursor(window);
        break;
    case ConfigureNotify:
        // The window's size is fixed (the hints say so): a window manager
        // that sizes it all the same is asked back to the size the program
        // draws, rather than leaving the picture in a corner of a larger window.
        if (event.xconfigure.width != record->width || event.xconfigure.height != record->height) {
            XResizeWindow(m_display, record->x, unsigned(record->width), unsigned(record->height));
            XFlush(m_display);
        }
        break;
    case MapNotify:
        record->mapped = true;
        if (record->minimised) {
            record->minimised = false;
            Post(window, MSG_Size, kSizeRestored, PackPoint(record->width, record->height));
        }
        break;
    case UnmapNotify:
        // The window manager unmaps a window it iconifies.
        if (record->mapped) {
            record->mapped = false;
            record->minimised = true;
            Post(window, MSG_Size, kSizeMinimized, 0);
        }
        break;
    case FocusIn:
        if (record->context)
            XSetICFocus(record->context);
        Post(window, MSG_Activate, 1);
        Post(window, MSG_SetFocus);
        break;
    case FocusOut:
        if (record->context)
            XUnsetICFocus(record->context);
        // Keys released elsewhere send nothing here; the client lets go of them all.
        m_keysDown.clear();
        Post(window, MSG_Activate, 0);
        Post(window, MSG_KillFocus);
        break;
    case Expose:
        // The count tells how many expose events are still to follow, so a run of them ends in a
        // single paint message.
        if (event.xexpose.count == 0)
            Post(window, MSG_Paint);
        break;
    case ClientMessage:
        // Only a request: the message is queued, and the window stays until DefaultProcedure
        // handles it.
        if (event.xclient.message_type == m_protocols && Atom(event.xclient.data.l[0]) == m_deleteWindow)
            Post(window, MSG_Close);
        break;
    default:
        break;
    }
}

bool X11WindowSystem::PeekMessage(WindowMessage& message)
{
    // Keeps reading until an event yields a message, since many yield none. Queued messages go
    // first, and the call does not wait when nothing is pending.
    while (m_queue.empty() && XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        // The input method may take a key for a composition of its own.
        if (XFilterEvent(&event, 0))
            continue;
        Translate(event);
    }
    if (m_queue.empty())
        return false;
    message = m_queue.front();
    m_queue.pop_front();
    return true;
}

// Has to be called once for each key-down taken from the queue, in order, because it consumes one
// entry of m_typed each time. A skipped call would give the next key the wrong text.
void X11WindowSystem::TranslateMessage(const WindowMessage& message)
{
    if (message.message != MSG_KeyDown && message.message != MSG_SysKeyDown)
        return;
    // Key-downs are translated in the order they were posted.
    if (m_typed.empty())
        return;
    std::string text = std::move(m_typed.front());
    m_typed.pop_front();
    if (!IsPlainText(text) && TheCommitted().associated) {
        // A finished composition: its result string is read from the input method.
        TheCommitted().text = text;
        // Pushed to the front in reverse, so they are read as start, composition, end, ahead of
        // everything waiting.
        m_queue.push_front(WindowMessage { message.window, MSG_ImeEndComposition });
        m_queue.push_front(WindowMessage { message.window, MSG_ImeComposition, 0, intptr_t(ICP_ResultString) });
        m_queue.push_front(WindowMessage { message.window, MSG_ImeStartComposition });
        return;
    }
    // The text goes out byte by byte, last byte first at the front of the queue, so it is read in
    // order: "ab" pushes b, then a. A two-byte GBK character arrives as two messages, lead byte
    // first.
    uint32_t charMessage = message.message == MSG_SysKeyDown ? MSG_SysChar : MSG_Char;
    // Text goes before the messages still waiting, as the system does.
    for (auto byte = text.rbegin(); byte != text.rend(); ++byte)
        m_queue.push_front(WindowMessage { message.window, charMessage, uintptr_t(static_cast<unsigned char>(*byte)),
                                           1 });
}

// Calls the window's procedure at once, bypassing the queue. Messages without a known window, such
// as the quit message, give 0.
intptr_t X11WindowSystem::DispatchMessage(const WindowMessage& message)
{
    Record* record = Find(message.window);
    if (!record)
        return 0;
    auto procedure = m_classes.find(record->className);
    if (procedure == m_classes.end() || !procedure->second)
        return 0;
    return procedure->second(message.window, message.message, message.wParam, message.lParam);
}

} // namespace

// Returns null when the display cannot be opened. On success the returned object owns the
// connection and closes it when destroyed.
std::unique_ptr<WindowSystem> OpenX11WindowSystem(const char* displayName, X11KeyRepeat repeat)
{
    Display* display = XOpenDisplay(displayName);
    if (!display)
        return nullptr;
    return std::make_unique<X11WindowSystem>(display, repeat);
}

std::unique_ptr<InputMethod> MakeX11InputMethod()
{
    return std::make_unique<X11InputMethod>();
}

// Switches to X11 only when DISPLAY is set, not empty and can be opened. Otherwise it returns
// false before installing anything, so the layers in place stay. The window system is installed
// first, then the input method that works with it.
bool UseX11WhenDisplayed()
{
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name)
        return false;
    std::unique_ptr<WindowSystem> layer = OpenX11WindowSystem(name);
    if (!layer)
        return false;
    InstallWindowSystem(std::move(layer));
    InstallInputMethod(MakeX11InputMethod());
    return true;
}

// Gives an empty result when another window system is installed. With X11 but an unknown handle,
// the display is filled in and the window is 0.
NativeWindow NativeWindowOf(WindowHandle window)
{
    auto* layer = dynamic_cast<X11WindowSystem*>(&Windows());
    if (!layer)
        return NativeWindow {};
    return NativeWindow { layer->NativeDisplay(), layer->NativeOf(window) };
}

// Opens a second, independent connection to the same server, using the name of the first. The
// caller has to close it; null means there is no X11 layer or the connection failed.
void* OpenNativeDisplayAgain()
{
    auto* display = static_cast<Display*>(NativeDisplay());
    return display ? XOpenDisplay(DisplayString(display)) : nullptr;
}

// Waits until the server has processed all requests sent on this connection, and keeps the events
// that came in.
void SyncNativeDisplay(void* display)
{
    if (display)
        XSync(static_cast<Display*>(display), False);
}

unsigned long NativeDefaultVisual()
{
    auto* display = static_cast<Display*>(NativeDisplay());
    return display ? XVisualIDFromVisual(DefaultVisual(display, DefaultScreen(display))) : 0;
}

// Sets the title twice: as the older text properties and as UTF-8 properties for window managers
// that read those. The display and window are passed in, so this also works for windows that have
// no record here.
void SetNativeTitle(void* native, unsigned long window, const std::string& text, CodePage page)
{
    auto* display = static_cast<Display*>(native);
    std::string utf8 = ConvertText(text, page, CodePage::Utf8);
    char* list[] = { utf8.data() };
    XTextProperty property {};
    // A negative answer is a failure; a positive one counts characters
    // that had to be left out.
    if (Xutf8TextListToTextProperty(display, list, 1, XStdICCTextStyle, &property) >= Success) {
        XSetWMName(display, window, &property);
        XSetWMIconName(display, window, &property);
        XFree(property.value);
    } else {
        // One mark for each character beyond ASCII.
        std::string ascii;
        // Continuation bytes, 0x80 to 0xBF, match neither test and drop out, so "A" followed by a
        // three-byte character becomes "A?".
        for (char c : utf8)
            if (static_cast<unsigned char>(c) < 0x80)
                ascii += c;
            else if (static_cast<unsigned char>(c) >= 0xC0)
                ascii += '?';
        XStoreName(display, window, ascii.c_str());
        XSetIconName(display, window, ascii.c_str());
    }
    // Written whichever branch ran above, so the full text is there even when the older properties
    // hold only question marks.
    Atom utf8String = XInternAtom(display, "UTF8_STRING", False);
    for (const char* name : { "_NET_WM_NAME", "_NET_WM_ICON_NAME" })
        XChangeProperty(display, window, XInternAtom(display, name, False), utf8String, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(utf8.data()), int(utf8.size()));
}

// Null unless the X11 layer is installed. The connection still belongs to that layer, so callers
// must not close it.
void* NativeDisplay()
{
    auto* layer = dynamic_cast<X11WindowSystem*>(&Windows());
    return layer ? layer->NativeDisplay() : nullptr;
}

} // namespace plat
