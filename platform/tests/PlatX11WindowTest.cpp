// The X11 window layer on a virtual X server of each test's own: a second
// connection plays the user (XTEST keys, pointer and buttons, the window
// manager's close request) and reads the window's pixels back.

#include "PlatX11Window.h"
#include "gfx/GfxGlGraphics.h"

#include "X11TextProperty.h"
#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace plat;

namespace {

// Whole messages, not just their numbers, since the tests also check parameters. Tests clear it
// just before the action they look at, so that older messages cannot satisfy a wait.
std::vector<WindowMessage> gX11Seen;

intptr_t RememberX11(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // Recorded before the default procedure runs, so a message sent from inside it is listed after
    // the one that caused it.
    gX11Seen.push_back(WindowMessage { window, message, wParam, lParam });
    return Windows().DefaultProcedure(window, message, wParam, lParam);
}

// Gives each test a server, an installed X11 layer, a user connection and one shown window.
// Requests made through user reach the window layer only as events, so a test has to pump before
// it can expect their messages.
class X11WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gX11Seen.clear();
        ASSERT_FALSE(server.Name().empty()) << "Xvfb did not start";
        // Repeat is virtual and is asked here rather than in a constructor, so a derived fixture's
        // choice takes effect.
        std::unique_ptr<WindowSystem> layer = OpenX11WindowSystem(server.Name().c_str(), Repeat());
        ASSERT_NE(layer, nullptr);
        previous = InstallWindowSystem(std::move(layer));
        user = XOpenDisplay(server.Name().c_str());
        ASSERT_NE(user, nullptr);
        ASSERT_TRUE(Windows().RegisterWindowClass("Talvor", RememberX11));
        // The place and size the tests count on: client area 64 x 48 at (20, 30).
        window = Windows().CreateWindow("Talvor", "Talvor", WST_Visible | WST_Caption, 0, 20, 30, 64, 48);
        ASSERT_TRUE(window);
        // The server's own window id, which is valid on any connection to it; the handle in window
        // means something only to the layer.
        native = NativeWindowOf(window).window;
        ASSERT_NE(native, 0u);
        // Shown once its first paint request arrives.
        ASSERT_TRUE(PumpUntil([] { return Seen(MSG_Paint); }));
    }
    // Runs after a SetUp that stopped halfway too, hence the two checks. Reinstalling the earlier
    // layer drops the X11 one while the server is still up.
    void TearDown() override
    {
        if (user)
            XCloseDisplay(user);
        if (previous)
            InstallWindowSystem(std::move(previous));
    }

    virtual X11KeyRepeat Repeat() const { return X11KeyRepeat::Detectable; }

    // A wParam of all ones, the default, matches any value.
    static bool Seen(uint32_t message, uintptr_t wParam = ~uintptr_t(0))
    {
        for (const WindowMessage& seen : gX11Seen)
            if (seen.message == message && (wParam == ~uintptr_t(0) || seen.wParam == wParam))
                return true;
        return false;
    }

    // Runs the client's loop until the condition holds; two seconds at most.
    bool PumpUntil(const std::function<bool()>& done)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < end) {
            // Sends the user's requests and waits until the server has handled them, so the events
            // they cause are on their way before the layer looks for messages.
            if (user)
                XSync(user, False);
            WindowMessage message;
            // Empties the queue before the condition is tried, so the condition sees the full
            // effect of what has arrived.
            while (Windows().PeekMessage(message)) {
                Windows().TranslateMessage(message);
                Windows().DispatchMessage(message);
            }
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Running out of time is only reported; the caller decides whether that is a failure.
        return false;
    }

    // Takes client coordinates, while the fake pointer motion needs screen ones: (10, 10) becomes
    // (30, 40) for the window at (20, 30). The sync makes the move take effect before the caller's
    // next step.
    void PointAt(int x, int y)
    {
        WinPoint screen = Windows().ClientToScreen(window, WinPoint { x, y });
        XTestFakeMotionEvent(user, 0, screen.x, screen.y, 0);
        XSync(user, False);
    }

    // Declared first, therefore destroyed last: the members below never outlive the server.
    testing_x11::XvfbServer server;
    std::unique_ptr<WindowSystem> previous;
    Display* user { nullptr };
    WindowHandle window;
    unsigned long native { 0 };
};

TEST_F(X11WindowTest, TheWindowHasItsTitleSizeAndPlace)
{
    // Xlib allocates the name, so it goes back through XFree.
    char* name = nullptr;
    ASSERT_TRUE(XFetchName(user, native, &name));
    EXPECT_STREQ(name, "Talvor");
    XFree(name);
    XWindowAttributes attributes {};
    ASSERT_TRUE(XGetWindowAttributes(user, native, &attributes));
    EXPECT_EQ(attributes.width, 64);
    EXPECT_EQ(attributes.height, 48);
    EXPECT_EQ(Windows().GetClientRect(window), (WinRect { 0, 0, 64, 48 }));
    // No frame is added to the place here: 20 + 1 and 30 + 2.
    EXPECT_EQ(Windows().ClientToScreen(window, WinPoint { 1, 2 }), (WinPoint { 21, 32 }));
    EXPECT_EQ(Windows().GetScreenSize().width, 1024);

    // The title goes out on the layer's own connection, which the server may
    // read after this one's question: asked again until it has come.
    Windows().SetTitle(window, "Other");
    std::string title;
    // The result is not checked here, because the comparison below shows the title that was last
    // read if the wait ran out.
    PumpUntil([&] {
        char* fetched = nullptr;
        if (XFetchName(user, native, &fetched)) {
            title = fetched;
            XFree(fetched);
        }
        return title == "Other";
    });
    EXPECT_EQ(title, "Other");

    // No sizing border: the window manager is asked for a fixed size.
    XSizeHints hints {};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(user, native, &hints, &supplied));
    // Both bits must be set; comparing the masked value with zero would accept either one alone.
    EXPECT_EQ(hints.flags & (PMinSize | PMaxSize), PMinSize | PMaxSize);
    EXPECT_EQ(hints.min_width, 64);
    EXPECT_EQ(hints.max_height, 48);

    // A resize is told at once, with the client size in the low and high words.
    gX11Seen.clear();
    Windows().MoveWindow(window, 10, 10, 100, 80);
    ASSERT_TRUE(Seen(MSG_Size, kSizeRestored));
    // Height in the high word, width in the low: 80 * 65536 + 100 = 5242980. Nothing is pumped
    // between the move and this check, so the message must have come from within MoveWindow.
    EXPECT_EQ(gX11Seen.back().lParam, intptr_t(80 << 16 | 100));
    EXPECT_EQ(Windows().GetClientRect(window), (WinRect { 0, 0, 100, 80 }));
}

// The window names its program and class for the window manager, offers no
// maximise, and a size forced on it all the same is given back, untold.
TEST_F(X11WindowTest, TheWindowKeepsItsSizeAndNamesItsClass)
{
    // Xlib allocates both strings of the hint separately, and each is freed below.
    XClassHint classHint {};
    ASSERT_TRUE(XGetClassHint(user, native, &classHint));
    EXPECT_STREQ(classHint.res_name, program_invocation_short_name);
    EXPECT_STREQ(classHint.res_class, "Talvor");
    XFree(classHint.res_name);
    XFree(classHint.res_class);

    Atom motifAtom = XInternAtom(user, "_MOTIF_WM_HINTS", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Offset and length count 32-bit units, so this asks for the five fields of the hint from its
    // start.
    ASSERT_EQ(XGetWindowProperty(user, native, motifAtom, 0, 5, False, motifAtom, &type, &format, &count, &after,
                                 &data),
              Success);
    ASSERT_EQ(count, 5u);
    // Xlib returns items of format 32 as an array of long, even where long has 64 bits; reading
    // them as 32-bit integers would misplace the fields.
    const long* motif = reinterpret_cast<const long*>(data);
    EXPECT_EQ(motif[0] & 1, 1);          // functions given
    EXPECT_EQ(motif[1] & (2 | 16), 0);   // neither resize nor maximise
    EXPECT_NE(motif[1] & 32, 0);         // close
    XFree(data);

    gX11Seen.clear();
    // Sent on the user's connection, so to the layer this is a change from outside and not its own
    // MoveWindow.
    XResizeWindow(user, native, 300, 200);
    XSync(user, False);
    // Pumping lets the layer notice the change and answer it, while the condition asks the server
    // itself for the real size.
    EXPECT_TRUE(PumpUntil([&] {
        XWindowAttributes attributes {};
        XGetWindowAttributes(user, native, &attributes);
        return attributes.width == 64 && attributes.height == 48;
    }));
    EXPECT_FALSE(Seen(MSG_Size));
    EXPECT_EQ(Windows().GetClientRect(window), (WinRect { 0, 0, 64, 48 }));
}

// Titles in the programs' code pages reach the window manager in UTF-8, and
// WM_NAME holds Latin-1 only as STRING, anything else as compound text.
TEST_F(X11WindowTest, TitlesReachTheWindowManagerInUtf8)
{
    // The text in its code page, the same text as it must be read back, and the property type
    // expected for WM_NAME.
    struct Case {
        const char* text;
        CodePage page;
        const char* utf8;
        const char* wmNameType;
    };
    const Case cases[] = {
        { "\xC8\xB1\xC9\xD9\xCE\xC4\xBC\xFE Talvor", CodePage::Gbk, "\u7F3A\u5C11\u6587\u4EF6 Talvor",
          "COMPOUND_TEXT" },
        { "\xAF\xCA\xA4\xD6\xA4\xE5\xA5\xF3\xA1\x41\xBD\xD0\xAD\xAB\xB7\x73\xA6\x77\xB8\xCB",
          CodePage::Big5, "\u7F3A\u5C11\u6587\u4EF6\uFF0C\u8ACB\u91CD\u65B0\u5B89\u88DD", "COMPOUND_TEXT" },
        { "Talvor Online", CodePage::Gbk, "Talvor Online", "STRING" },
    };
    for (const Case& title : cases) {
        // Names the title in any failure message from this turn of the loop.
        SCOPED_TRACE(title.utf8);
        // The window layer's own titles are GBK.
        if (title.page == CodePage::Gbk)
            Windows().SetTitle(window, title.text);
        else
            SetNativeTitle(NativeWindowOf(window).display, native, title.text, title.page);
        // The titles travel on the layer's connection. Syncing that one makes sure the server
        // holds them before the other connection reads, so no polling is needed.
        XSync(static_cast<Display*>(NativeWindowOf(window).display), False);
        using testing_x11::ReadTextProperty;
        EXPECT_EQ(ReadTextProperty(user, native, "_NET_WM_NAME").utf8, title.utf8);
        EXPECT_EQ(ReadTextProperty(user, native, "_NET_WM_NAME").type, "UTF8_STRING");
        EXPECT_EQ(ReadTextProperty(user, native, "_NET_WM_ICON_NAME").utf8, title.utf8);
        EXPECT_EQ(ReadTextProperty(user, native, "WM_NAME").utf8, title.utf8);
        EXPECT_EQ(ReadTextProperty(user, native, "WM_NAME").type, title.wmNameType);
        EXPECT_EQ(ReadTextProperty(user, native, "WM_ICON_NAME").utf8, title.utf8);
    }
}

TEST_F(X11WindowTest, KeysComeWithTheSystemsCodesAndTheirText)
{
    PointAt(10, 10);
    // Key events go to the window with the focus, so it is set outright instead of waiting for
    // someone to give it.
    XSetInputFocus(user, native, RevertToParent, CurrentTime);
    // The key to press, the code expected in wParam, and the character it types, with 0 for a key
    // that types nothing.
    struct Case {
        KeySym sym;
        uintptr_t code;
        int typed;
    };
    // The code names the key, not the text: the a key gives 'A' as its code and 'a' as its
    // character.
    const Case cases[] = { { XK_a, 'A', 'a' }, { XK_5, '5', '5' }, { XK_Escape, 0x1B, 0x1B },
                           { XK_F1, 0x70, 0 }, { XK_Left, 0x25, 0 }, { XK_space, 0x20, ' ' } };
    for (const Case& key : cases) {
        SCOPED_TRACE(XKeysymToString(key.sym));
        gX11Seen.clear();
        KeyCode code = XKeysymToKeycode(user, key.sym);
        ASSERT_NE(code, 0);
        XTestFakeKeyEvent(user, code, True, 0);
        XTestFakeKeyEvent(user, code, False, 0);
        // The release is the last event sent, so once it is seen the key-down and any character
        // are in the list as well.
        ASSERT_TRUE(PumpUntil([] { return Seen(MSG_KeyUp); }));
        // The pointer and focus have messages of their own.
        std::erase_if(gX11Seen, [](const WindowMessage& seen) {
            return seen.message != MSG_KeyDown && seen.message != MSG_KeyUp && seen.message != MSG_Char;
        });
        // Checked first because front and back need a list that is not empty.
        ASSERT_GE(gX11Seen.size(), 2u);
        EXPECT_EQ(gX11Seen.front().message, MSG_KeyDown);
        EXPECT_EQ(gX11Seen.front().wParam, key.code);
        EXPECT_EQ(gX11Seen.back().wParam, key.code);
        if (key.typed) {
            // Key-down, character, key-up; a key without text leaves out the middle one.
            ASSERT_EQ(gX11Seen.size(), 3u);
            EXPECT_EQ(gX11Seen[1].message, MSG_Char);
            EXPECT_EQ(gX11Seen[1].wParam, uintptr_t(key.typed));
        } else {
            EXPECT_EQ(gX11Seen.size(), 2u);
        }
    }
}

// A held key is one key-down, repeats marked as such (the key was down
// before) and one key-up, whether the server repeats keys or not, and
// whether it tells repeats itself or the layer drops the release of each
// repeat's release and press.
class X11HeldKeyTest : public X11WindowTest,
                       public ::testing::WithParamInterface<std::tuple<bool, X11KeyRepeat>> {
protected:
    // The second half of the parameter picks how the layer treats repeats; the first, read in the
    // test body, switches repeating on the server.
    X11KeyRepeat Repeat() const override { return std::get<1>(GetParam()); }
};

TEST_P(X11HeldKeyTest, AHeldKeyIsOnePressAndOneRelease)
{
    const bool repeating = std::get<0>(GetParam());
    if (repeating) {
        // Repeat is a setting of the whole server, and can be changed freely because each test has
        // its own.
        XAutoRepeatOn(user);
        // A repeat after 100 ms, then every 20 ms.
        ASSERT_TRUE(XkbSetAutoRepeatRate(user, XkbUseCoreKbd, 100, 20));
    } else {
        XAutoRepeatOff(user);
    }
    PointAt(10, 10);
    XSetInputFocus(user, native, RevertToParent, CurrentTime);
    // Waiting for the focus keeps its messages out of the count: they arrive before the list is
    // cleared.
    ASSERT_TRUE(PumpUntil([] { return Seen(MSG_SetFocus); }));
    gX11Seen.clear();
    KeyCode w = XKeysymToKeycode(user, XK_w);
    XTestFakeKeyEvent(user, w, True, 0);
    XSync(user, False);
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    // The condition is only the clock, so the loop keeps handling messages for the half second the
    // key is held.
    PumpUntil([&] { return std::chrono::steady_clock::now() >= until; });
    XTestFakeKeyEvent(user, w, False, 0);
    ASSERT_TRUE(PumpUntil([] { return Seen(MSG_KeyUp); }));

    // Bit 30 of lParam, set when the key was already down, sorts key-downs into repeats and
    // presses. A key-down after any release is counted apart, which would reveal a repeat's
    // release that slipped through.
    int presses = 0, repeats = 0, releases = 0, typed = 0, downsAfterUp = 0;
    for (const WindowMessage& seen : gX11Seen) {
        if (seen.message == MSG_KeyDown) {
            EXPECT_EQ(seen.wParam, uintptr_t('W'));
            // The comparison adds 1 or 0.
            downsAfterUp += releases > 0;
            (seen.lParam & (1 << 30) ? repeats : presses) += 1;
        } else if (seen.message == MSG_KeyUp) {
            ++releases;
        } else if (seen.message == MSG_Char) {
            EXPECT_EQ(seen.wParam, uintptr_t('w'));
            ++typed;
        }
    }
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(releases, 1);
    EXPECT_EQ(downsAfterUp, 0);
    // Every repeat types the key's text again, as the system's repeats do.
    EXPECT_EQ(typed, presses + repeats);
    // Held for 500 ms with repeats from 100 ms on every 20 ms, about 20 are due; asking for 10
    // leaves room for a slow machine.
    if (repeating)
        EXPECT_GE(repeats, 10);
    else
        EXPECT_EQ(repeats, 0);
    // Puts the number into the test report, where it can be read even when the test passes.
    RecordProperty("repeats", repeats);
}

// Two settings times two ways of handling repeats gives four tests.
INSTANTIATE_TEST_SUITE_P(RepeatOnAndOff, X11HeldKeyTest,
                         ::testing::Combine(::testing::Values(true, false),
                                            ::testing::Values(X11KeyRepeat::Detectable, X11KeyRepeat::DropPairs)),
                         [](const auto& info) {
                             // Builds names such as RepeatOnDropPairs; test names may hold only
                             // letters, digits and underscores.
                             return std::string(std::get<0>(info.param) ? "RepeatOn" : "RepeatOff")
                                 + (std::get<1>(info.param) == X11KeyRepeat::Detectable ? "Detectable" : "DropPairs");
                         });

// Text beyond plain keys is what an input method commits: with a context
// associated it comes as a finished composition whose result is the GBK
// text, without one as the text's bytes.
TEST_F(X11WindowTest, CommittedTextReachesTheInputMethod)
{
    // Kept so that the method in use before can be put back at the end.
    std::unique_ptr<InputMethod> previousMethod = InstallInputMethod(MakeX11InputMethod());
    PointAt(10, 10);
    XSetInputFocus(user, native, RevertToParent, CurrentTime);
    // A key that types the character U+4E2D, GBK D6 D0.
    KeyCode key = XKeysymToKeycode(user, XK_F12);
    // Keysyms for Unicode characters are 0x1000000 plus the code point, so 0x1004E2D is U+4E2D.
    KeySym typed[] = { 0x1004E2D, 0x1004E2D };
    int perKey = 0;
    int low = 0, high = 0;
    XDisplayKeycodes(user, &low, &high);
    // Only the number of keysyms per key is wanted, so the mapping itself is freed at once.
    KeySym* current = XGetKeyboardMapping(user, key, 1, &perKey);
    XFree(current);
    // Every column of the key gets the same symbol, so the character does not depend on modifiers
    // or group.
    std::vector<KeySym> row(size_t(perKey), typed[0]);
    XChangeKeyboardMapping(user, key, perKey, row.data(), 1);
    XSync(user, False);
    // Clears the list and sends the key but waits for nothing; the caller pumps for the message it
    // expects.
    auto press = [&] {
        gX11Seen.clear();
        XTestFakeKeyEvent(user, key, True, 0);
        XTestFakeKeyEvent(user, key, False, 0);
    };
    // Copies the messages whose numbers lie in the range, both ends included, in the order they
    // came.
    auto kept = [](uint32_t first, uint32_t last) {
        std::vector<WindowMessage> list;
        for (const WindowMessage& seen : gX11Seen)
            if (seen.message >= first && seen.message <= last)
                list.push_back(seen);
        return list;
    };

    ImeContextHandle context = InputMethods().CreateContext();
    ASSERT_TRUE(context);
    InputMethods().Associate(window, context);
    press();
    ASSERT_TRUE(PumpUntil([] { return Seen(MSG_ImeEndComposition); }));
    // The end message's number lies between the other two, so this range takes in all three kinds.
    std::vector<WindowMessage> ime = kept(MSG_ImeStartComposition, MSG_ImeComposition);
    ASSERT_EQ(ime.size(), 3u);
    EXPECT_EQ(ime[0].message, MSG_ImeStartComposition);
    EXPECT_EQ(ime[1].message, MSG_ImeComposition);
    // The flag says that the finished text can be fetched, not text still being edited.
    EXPECT_EQ(ime[1].lParam, intptr_t(ICP_ResultString));
    EXPECT_EQ(ime[2].message, MSG_ImeEndComposition);
    // The same text must not arrive a second time as characters.
    EXPECT_TRUE(kept(MSG_Char, MSG_Char).empty());
    char result[8] = {};
    // The return value is the length in bytes: one GBK character is 2, with no terminator counted.
    ASSERT_EQ(InputMethods().GetCompositionString(context, ICP_ResultString, result, sizeof result), 2);
    EXPECT_EQ(std::string(result, 2), "\xD6\xD0");

    // An empty handle takes the context away from the window, so the same key must now arrive as
    // plain characters.
    InputMethods().Associate(window, ImeContextHandle {});
    press();
    ASSERT_TRUE(PumpUntil([] { return Seen(MSG_KeyUp); }));
    std::vector<WindowMessage> chars = kept(MSG_Char, MSG_Char);
    // One message for each byte, lead byte first, so the program has to join the pair itself.
    ASSERT_EQ(chars.size(), 2u);
    EXPECT_EQ(chars[0].wParam, 0xD6u);
    EXPECT_EQ(chars[1].wParam, 0xD0u);
    EXPECT_FALSE(Seen(MSG_ImeStartComposition));
    // Destroyed while the method that created it is still installed.
    InputMethods().DestroyContext(context);
    InstallInputMethod(std::move(previousMethod));
}

TEST_F(X11WindowTest, TheMouseMovesClicksAndTurnsTheWheel)
{
    PointAt(12, 7);
    ASSERT_TRUE(PumpUntil([] { return Seen(MSG_MouseMove); }));
    // y in the high word and x in the low: 7 * 65536 + 12 = 458764.
    EXPECT_EQ(gX11Seen.back().lParam, intptr_t(7 << 16 | 12));
    // GetCursorPos answers in screen coordinates, so the point is turned back into the window's
    // before comparing.
    EXPECT_EQ(Windows().ScreenToClient(window, Windows().GetCursorPos()), (WinPoint { 12, 7 }));
    // The window is asked for its cursor before each move, as the system asks it.
    std::vector<uint32_t> moves;
    for (const WindowMessage& seen : gX11Seen)
        if (seen.message == MSG_SetCursor || seen.message == MSG_MouseMove)
            moves.push_back(seen.message);
    // Guards the look at the last two entries.
    ASSERT_GE(moves.size(), 2u);
    EXPECT_EQ(moves[moves.size() - 2], uint32_t(MSG_SetCursor));
    EXPECT_EQ(moves.back(), uint32_t(MSG_MouseMove));

    // X numbers the buttons 1 left, 3 right, 4 wheel up and 5 wheel down. A wheel step is a press
    // and a release but must give one message, so eight events become six messages.
    gX11Seen.clear();
    XTestFakeButtonEvent(user, 1, True, 0);
    XTestFakeButtonEvent(user, 1, False, 0);
    XTestFakeButtonEvent(user, 3, True, 0);
    XTestFakeButtonEvent(user, 3, False, 0);
    XTestFakeButtonEvent(user, 4, True, 0);
    XTestFakeButtonEvent(user, 4, False, 0);
    XTestFakeButtonEvent(user, 5, True, 0);
    XTestFakeButtonEvent(user, 5, False, 0);
    ASSERT_TRUE(PumpUntil([] { return gX11Seen.size() >= 6; }));
    std::vector<uint32_t> order;
    for (const WindowMessage& seen : gX11Seen)
        order.push_back(seen.message);
    EXPECT_EQ(order, (std::vector<uint32_t> { MSG_LeftButtonDown, MSG_LeftButtonUp, MSG_RightButtonDown,
                                              MSG_RightButtonUp, MSG_MouseWheel, MSG_MouseWheel }));
    EXPECT_EQ(gX11Seen[0].lParam, intptr_t(7 << 16 | 12));
    // The turn is a signed value in the high word. Without the cast to 16 bits the downward step
    // would read as 65416 instead of -120.
    EXPECT_EQ(int16_t(gX11Seen[4].wParam >> 16), 120);
    EXPECT_EQ(int16_t(gX11Seen[5].wParam >> 16), -120);

    // The program moves the pointer itself.
    Windows().SetCursorPos(Windows().ClientToScreen(window, WinPoint { 30, 20 }));
    // Asked with no pumping in between, so the new place must be known as soon as SetCursorPos
    // returns.
    EXPECT_EQ(Windows().ScreenToClient(window, Windows().GetCursorPos()), (WinPoint { 30, 20 }));
    // Hidden below a display count of zero, shown again at zero.
    EXPECT_EQ(Windows().ShowCursor(false), -1);
    EXPECT_EQ(Windows().ShowCursor(true), 0);
}

TEST_F(X11WindowTest, FocusMinimiseAndRestoreBecomeMessages)
{
    XSetInputFocus(user, native, RevertToParent, CurrentTime);
    ASSERT_TRUE(PumpUntil([] { return Seen(MSG_SetFocus); }));
    // Moving the focus to PointerRoot takes it from the window without needing a second one.
    XSetInputFocus(user, PointerRoot, RevertToParent, CurrentTime);
    ASSERT_TRUE(PumpUntil([] { return Seen(MSG_KillFocus); }));
    // Unmapping from outside is what the layer has to report as minimising, and mapping again as
    // restoring.
    XUnmapWindow(user, native);
    ASSERT_TRUE(PumpUntil([] { return Seen(MSG_Size, kSizeMinimized); }));
    // Cleared so that only a message caused by the mapping can end the next wait.
    gX11Seen.clear();
    XMapWindow(user, native);
    ASSERT_TRUE(PumpUntil([] { return Seen(MSG_Size, kSizeRestored); }));
}

TEST_F(X11WindowTest, TheCloseRequestDestroysTheWindow)
{
    // Builds the message a window manager sends when the user closes a window: type WM_PROTOCOLS,
    // with the WM_DELETE_WINDOW atom as its first value. Format 32 means the data is read as
    // longs.
    XEvent close {};
    close.xclient.type = ClientMessage;
    close.xclient.window = native;
    close.xclient.message_type = XInternAtom(user, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = long(XInternAtom(user, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window, which is the layer.
    XSendEvent(user, native, False, NoEventMask, &close);
    ASSERT_TRUE(PumpUntil([] { return Seen(MSG_Destroy); }));
    EXPECT_TRUE(Seen(MSG_Close));
    // The handle no longer leads to a native window once the destroy has gone through.
    EXPECT_FALSE(NativeWindowOf(window));
    XWindowAttributes attributes {};
    XSync(user, False);
    EXPECT_FALSE(XGetWindowAttributes(user, native, &attributes));
}

// A device on the OpenGL backing presenting into the window, 64 x 48.
class X11PresentTest : public X11WindowTest {
protected:
    void SetUp() override
    {
        using namespace plat::gfx;
        // The window must exist first, because the device is created for it.
        X11WindowTest::SetUp();
        system = graphics.OpenSystem();
        ASSERT_NE(system, nullptr) << graphics.lastError;
        PresentParams params;
        params.backBufferWidth = 64;
        params.backBufferHeight = 48;
        params.backBufferFormat = FMT_X8R8G8B8;
        params.backBufferCount = 1;
        params.windowed = true;
        // The device window is the layer's handle carried in a pointer, not the X window id in
        // native.
        params.deviceWindow = reinterpret_cast<void*>(uintptr_t(window.id));
        ASSERT_EQ(system->CreateDevice(0, DEVTYPE_HAL, nullptr, CREATE_HARDWARE_VERTEXPROCESSING, params, &device),
                  kOk);
    }
    void TearDown() override
    {
        // The device goes before the system that made it, and both before the base class takes the
        // window and connection away.
        plat::gfx::SafeRelease(device);
        plat::gfx::SafeRelease(system);
        X11WindowTest::TearDown();
    }

    // The window's pixels, read by the user's connection.
    XImage* WindowPicture()
    {
        // Waits for the server to work through this connection's requests before the picture is
        // taken. The image belongs to the caller, who frees it with XDestroyImage.
        XSync(user, False);
        return XGetImage(user, native, 0, 0, 64, 48, AllPlanes, ZPixmap);
    }
    // The largest difference of a channel between the window and the pixels.
    static int WorstDifference(XImage* picture, const std::vector<uint8_t>& pixels)
    {
        int worst = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                unsigned long pixel = XGetPixel(picture, x, y);
                // Four bytes a pixel, rows from the top without gaps: (63, 47) starts at (47 * 64
                // + 63) * 4 = 12284.
                const uint8_t* expected = &pixels[size_t(y * 64 + x) * 4];
                // Channel 0 is the pixel's lowest byte, so the bytes are compared in the order
                // blue, green, red. The fourth byte is left out, as the window has no use for it.
                for (int channel = 0; channel < 3; ++channel)
                    worst = std::max(worst, std::abs(int(pixel >> (8 * channel) & 0xFF) - int(expected[channel])));
            }
        return worst;
    }

    // Opens the system in SetUp, and keeps the text shown when that fails.
    plat::gfx::GlGraphics graphics;
    plat::gfx::System* system { nullptr };
    plat::gfx::Device* device { nullptr };
};

// The device's frame shown in the window: the window's pixels are the
// back buffer's, top row at the top.
TEST_F(X11PresentTest, APresentedFrameIsTheWindowsPicture)
{
    using namespace plat::gfx;
    // Clear fills only the viewport, so three clears paint the whole frame, a band over the top 16
    // rows and a block at the lower right. No two of the corners checked below share a colour, so
    // a flipped or mirrored picture cannot pass.
    EXPECT_EQ(device->Clear(CLEAR_TARGET, 0xFF204080u, 1, 0), kOk);
    device->SetViewport(Viewport { 0, 0, 64, 16, 0, 1 });
    EXPECT_EQ(device->Clear(CLEAR_TARGET, 0xFFE0C010u, 1, 0), kOk);
    device->SetViewport(Viewport { 32, 16, 32, 32, 0, 1 });
    EXPECT_EQ(device->Clear(CLEAR_TARGET, 0xFF10F0A0u, 1, 0), kOk);
    EXPECT_EQ(device->Present(), kOk);
    std::vector<uint8_t> shot;
    ASSERT_TRUE(device->ReadPixels(*device->BackBuffer(), shot));

    XImage* image = WindowPicture();
    ASSERT_NE(image, nullptr);
    // Allows each channel to be off by 2 over the whole picture; the three corners after it must
    // match exactly.
    EXPECT_LE(WorstDifference(image, shot), 2);
    // The mask drops the bits above the 24 of colour, which the comparison must not depend on.
    EXPECT_EQ(XGetPixel(image, 0, 0) & 0xFFFFFF, 0xE0C010u);
    EXPECT_EQ(XGetPixel(image, 63, 47) & 0xFFFFFF, 0x10F0A0u);
    EXPECT_EQ(XGetPixel(image, 0, 47) & 0xFFFFFF, 0x204080u);
    XDestroyImage(image);
}

// The window shows the device's cursor over the frame, where the device
// places it, as ReadScreen gives it.
TEST_F(X11PresentTest, APresentedFrameShowsTheDevicesCursor)
{
    using namespace plat::gfx;
    Texture* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(32, 32, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &texture), kOk);
    LockedRect locked;
    ASSERT_EQ(texture->LockRect(0, locked, nullptr, 0), kOk);
    // An opaque yellow square of 8 in the top left corner; the rest clear.
    for (uint32_t row = 0; row < 32; ++row)
        for (uint32_t column = 0; column < 32; ++column) {
            const uint32_t texel = row < 8 && column < 8 ? 0xFFFFFF00u : 0;
            // Rows are found by the pitch the lock returned, which may be more than 32 * 4 bytes.
            // Row 1, column 2 starts at pitch + 8.
            std::memcpy(static_cast<uint8_t*>(locked.bits) + size_t(row) * size_t(locked.pitch) + column * 4, &texel,
                        4);
        }
    ASSERT_EQ(texture->UnlockRect(0), kOk);
    Surface* image = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &image), kOk);
    // The first two numbers are the hot spot, the point of the image that sits on the cursor's
    // position.
    ASSERT_EQ(device->SetCursorProperties(2, 2, image), kOk);
    // The test lets go of both before presenting, so the device has to keep whatever it needs of
    // the image.
    SafeRelease(image);
    SafeRelease(texture);
    device->ShowCursor(true);
    // With the hot spot at (2, 2) the image starts at (38, 18), and its square of 8 covers 38 to
    // 45 across and 18 to 25 down.
    device->SetCursorPosition(40, 20);
    EXPECT_EQ(device->Clear(CLEAR_TARGET, 0xFF204080u, 1, 0), kOk);
    EXPECT_EQ(device->Present(), kOk);
    std::vector<uint8_t> screen;
    // Compared with the screen and not the back buffer, because the cursor must be in the expected
    // pixels.
    ASSERT_TRUE(device->ReadScreen(screen));

    XImage* picture = WindowPicture();
    ASSERT_NE(picture, nullptr);
    EXPECT_LE(WorstDifference(picture, screen), 2);
    EXPECT_EQ(XGetPixel(picture, 38, 18) & 0xFFFFFF, 0xFFFF00u) << "the square's corner two up and left";
    EXPECT_EQ(XGetPixel(picture, 45, 25) & 0xFFFFFF, 0xFFFF00u);
    // The first pixel past the square's lower right corner; here the image is clear and the frame
    // shows through.
    EXPECT_EQ(XGetPixel(picture, 46, 26) & 0xFFFFFF, 0x204080u);
    // Just outside the image's upper left corner, so a cursor placed one pixel too far up and left
    // would be noticed.
    EXPECT_EQ(XGetPixel(picture, 37, 17) & 0xFFFFFF, 0x204080u);
    XDestroyImage(picture);
}

} // namespace
