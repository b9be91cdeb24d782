// The launcher's windows on a real X server (a private Xvfb): what they show
// and the input that reaches the dialogs.
#include "LoginTestRig.h"
#include "DlgUpdate.h"
#include "LoopbackHttpServer.h"
#include "PlatWebKit.h"
#include "LauncherContext.h"
#include "MainDialog.h"
#include "MessageDlg.h"
#include "Md5Hex.h"
#include "PngBytes.h"
#include "X11Dialogs.h"
#include "X11TextProperty.h"
#include "XvfbServer.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>

namespace {

// One server for the whole program, started on first use.
const std::string& LauncherDisplay()
{
    static testing_x11::XvfbServer server { 600 };
    return server.Name();
}

// Waits up to five seconds for what returns true.
bool WaitUntil(const std::function<bool()>& done)
{
    // The limit counts rounds, not time: 500 sleeps of 10 ms make the five seconds, and whatever
    // done() itself takes comes on top.
    for (int i = 0; i < 500; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A thread acting as the player while the test's thread runs the window;
// joined even when the program unwinds by its exit.
struct Player {
    std::thread thread;
    // The destructor sets this before it joins. RunMainWindow's closing loop polls it, so the
    // thread leaves that loop as soon as the window has returned instead of waiting out its five
    // seconds.
    std::atomic<bool> done { false };
    ~Player()
    {
        done = true;
        // Destroying a std::thread that is still joinable ends the whole program, so the join
        // belongs here. Tests that join by themselves to read a result leave nothing to join.
        if (thread.joinable())
            thread.join();
    }
};

ServerEntry X11Server(const std::string& name)
{
    ServerEntry server;
    server.name = name;
    server.id = 40;
    server.fetchURL = "http://127.0.0.1:9/" + name;
    server.zoneName = "Z";
    return server;
}

// Which pixels of the window its bounding shape keeps.
std::vector<bool> ShapeCover(Display* display, unsigned long window, int32_t width, int32_t height)
{
    // Pixels lie row by row, and a pixel that no rectangle covers stays false, which means it is
    // cut away.
    std::vector<bool> cover(size_t(width) * size_t(height), false);
    int count = 0, ordering = 0;
    // The rectangles are relative to the window's own corner. They may reach past the asked size,
    // so the loops clip them: one at x = -5 with width 20 marks columns 0 to 14.
    XRectangle* rectangles = XShapeGetRectangles(display, window, ShapeBounding, &count, &ordering);
    for (int i = 0; i < count; ++i)
        for (int32_t y = std::max<int32_t>(rectangles[i].y, 0);
             y < std::min<int32_t>(rectangles[i].y + rectangles[i].height, height); ++y)
            for (int32_t x = std::max<int32_t>(rectangles[i].x, 0);
                 x < std::min<int32_t>(rectangles[i].x + rectangles[i].width, width); ++x)
                cover[size_t(y) * size_t(width) + size_t(x)] = true;
    // Xlib allocated the list, so XFree releases it, and there may be no list at all.
    if (rectangles)
        XFree(rectangles);
    return cover;
}

} // namespace

// Connects the dialog model to real X windows for the length of one test. Two connections are in
// play: m_windows draws the dialogs and receives their input, while m_player sends the pointer and
// keys and reads back what the server shows. Between SetUp and TearDown, m_player is used from the
// player's thread alone.
class X11Launcher : public LoginTestRig {
protected:
    void SetUp() override
    {
        // The base comes first because the pictures below are written into its folder.
        LoginTestRig::SetUp();
        // A fatal failure in SetUp skips the test's body but not TearDown, which therefore has to
        // cope with members that were never filled.
        ASSERT_FALSE(LauncherDisplay().empty()) << "Xvfb could not be started";
        // Pictures of their own colours, so a misplaced one shows.
        uint32_t colour = 0xFF102030;
        // Writes one plain picture and moves the shared colour on for the next: the first is
        // 0xFF102030, the second 0xFF232B37.
        auto picture = [&](int32_t id, int32_t width, int32_t height) {
            m_folder.Write("res/PNG/" + std::to_string(id) + ".png", MakePng(width, height, colour));
            // Opaque all of them: the step must not carry into the alpha.
            colour = 0xFF000000 | ((colour + 0x00130B07) & 0xFFFFFF);
        };
        // 129 is the background of the server view and 130 that of the login view. Both have the
        // size the window opens with, 950 x 680, so the window keeps it unless a test writes other
        // pictures over them.
        picture(129, 950, 680);
        picture(130, 950, 680);
        for (int32_t id : { 173, 174, 178, 179, 196, 197 })
            picture(id, 40, 20);
        picture(138, 774, 26);
        picture(163, 28, 11);
        picture(182, 98, 25);
        for (int32_t id : { 132, 133, 134, 135, 136, 186, 187, 188, 193, 194, 195, 198, 199 })
            picture(id, 60, 20);
        // The windows must be connected before the model is given them as its backing, and the
        // backing must be set before a test creates a dialog.
        m_windows = X11Dialogs::Open(LauncherDisplay().c_str());
        ASSERT_TRUE(m_windows);
        plat::TheDialogModel().SetBacking(m_windows.get());
        m_player = XOpenDisplay(LauncherDisplay().c_str());
        ASSERT_TRUE(m_player);
    }
    void TearDown() override
    {
        // The model was handed a plain pointer, so it has to let go of it before the windows are
        // destroyed on the next line.
        plat::TheDialogModel().SetBacking(nullptr);
        m_windows.reset();
        if (m_player)
            XCloseDisplay(m_player);
        LoginTestRig::TearDown();
    }

    // Runs the main window modally over one server; act plays on another thread.
    int32_t RunMainWindow(const std::function<void(MainDialog&)>& act,
                          const std::function<void(LauncherContext&)>& prepare = {})
    {
        return Run([&](LauncherContext& context) {
            // No server is chosen beforehand; the list holds a single one, named A. The prepare
            // function runs after these settings, so a test can override any of them before the
            // window is constructed.
            context.serverName.clear();
            context.serverFetchURL.clear();
            context.serverId = 0;
            context.netcomServers = { X11Server("A") };
            // The default is an empty function, and calling one would throw.
            if (prepare)
                prepare(context);
            MainDialog window;
            // Declared after the window, so it is destroyed first: the thread works on the window
            // by reference and must be joined while that still exists.
            Player player;
            player.thread = std::thread([&] {
                // A failed ASSERT inside act returns from act alone, so the closing loop below
                // runs in that case too.
                act(window);
                // Whatever is still open closes, so a failed step cannot leave a window waiting.
                WaitUntil([&] {
                    if (player.done)
                        return true;
                    std::vector<plat::ModalRecord> modals = plat::TheDialogModel().Modals();
                    if (std::all_of(modals.begin(), modals.end(), [](const auto& m) { return m.closed; }))
                        return true;
                    // The message is posted again in every round, so a dialog that appears after
                    // another has closed gets one as well.
                    for (plat::Dialog* dialog : plat::TheDialogModel().ShownDialogs())
                        dialog->PostMessage(plat::WM_CLOSE);
                    return false;
                });
            });
            // Blocks the test's thread until the window ends. After that the Player's destructor
            // tells the closing loop to stop and joins the thread.
            window.DoModal();
        });
    }

    // What the player does with the pointer and keys, through XTEST.
    void Click(int32_t x, int32_t y)
    {
        // XTEST takes positions on the screen, not in a window, and the events go to whatever
        // window lies there.
        XTestFakeMotionEvent(m_player, DefaultScreen(m_player), x, y, 0);
        XTestFakeButtonEvent(m_player, 1, True, 0);
        XTestFakeButtonEvent(m_player, 1, False, 0);
        // None of the requests above waits for a reply, so without the flush they could stay in
        // Xlib's buffer.
        XFlush(m_player);
    }
    // Clicks a little inside the control's top left corner. The point is the window's place plus
    // the control's place in it plus (8, 6): a control at (100, 50) in a window at (30, 20) is
    // clicked at (138, 76). A failed ASSERT here leaves this method only, and the calling test
    // goes on.
    void ClickControl(int32_t templateId, int32_t controlId)
    {
        plat::Dialog* dialog = plat::TheDialogModel().FindDialog(templateId);
        ASSERT_TRUE(dialog);
        plat::Window* control = dialog->FindChild(controlId);
        ASSERT_TRUE(control);
        plat::Rect place = dialog->WindowRect();
        plat::Rect r = control->RectInTop();
        Click(place.left + r.left + 8, place.top + r.top + 6);
    }
    void WaitForFocus(int32_t templateId)
    {
        // The window takes the focus as it handles the click; keys typed before go elsewhere.
        unsigned long window = m_windows->WindowOf(templateId);
        // Asks the server and not the dialog model, because the server decides where XTEST keys
        // arrive.
        EXPECT_TRUE(WaitUntil([&] {
            Window focus = 0;
            int revert = 0;
            XGetInputFocus(m_player, &focus, &revert);
            return focus == window;
        }));
    }
    void Type(const std::string& text)
    {
        for (char c : text) {
            // The character itself serves as the name of its keysym, which works for letters and
            // digits but not for punctuation, whose keysyms have longer names. Shift is never
            // pressed, so texts must be in lower case.
            char name[2] = { c, 0 };
            KeyCode code = XKeysymToKeycode(m_player, XStringToKeysym(name));
            XTestFakeKeyEvent(m_player, code, True, 0);
            XTestFakeKeyEvent(m_player, code, False, 0);
        }
        XFlush(m_player);
    }
    bool Mapped(int32_t templateId)
    {
        // Viewable as the player's connection sees it, so a click lands on it.
        return WaitUntil([&] {
            // WindowOf may still give 0 here. The test for it must come before the attributes are
            // asked for, since 0 is no valid window and the request would raise an X error.
            unsigned long window = m_windows->WindowOf(templateId);
            XWindowAttributes attributes;
            return window && XGetWindowAttributes(m_player, window, &attributes)
                && attributes.map_state == IsViewable;
        });
    }

    // Owned here; the dialog model only borrows it through SetBacking.
    std::unique_ptr<X11Dialogs> m_windows;
    Display* m_player { nullptr };
};

// Rasterises the window's display list without the server and compares the result, pixel by pixel,
// with what the server holds for the window. The top byte is masked off on both sides, so colour
// alone counts.
TEST_F(X11Launcher, MainWindowShowsThePixelsOfItsHeadlessDrawing)
{
    RunMainWindow([&](MainDialog&) {
        ASSERT_TRUE(Mapped(kMainTemplate));
        unsigned long window = m_windows->WindowOf(kMainTemplate);
        RasterPixels expected
            = m_windows->Shown(RasterDisplayList(plat::TheDialogModel().DisplayList(kMainTemplate), 950, 680));
        // Guards the comparison itself: a blank expected picture would also match a window that
        // was never painted.
        std::set<uint32_t> colours;
        for (uint32_t p : expected.pixels)
            colours.insert(p & 0xFFFFFF);
        // The pictures, the names' text and their antialiased edges.
        EXPECT_GT(colours.size(), 10u);
        std::string difference;
        EXPECT_TRUE(WaitUntil([&] {
            // The window may be mapped before it is painted, so both a missing image and a
            // differing one just lead to another round.
            XImage* image = XGetImage(m_player, window, 0, 0, 950, 680, AllPlanes, ZPixmap);
            if (!image)
                return false;
            // Cleared in each round, so the message at the end names the first difference of the
            // last round. A text that is not empty also ends both loops.
            difference.clear();
            for (int32_t y = 0; y < 680 && difference.empty(); ++y)
                for (int32_t x = 0; x < 950 && difference.empty(); ++x)
                    if ((XGetPixel(image, x, y) & 0xFFFFFF) != (expected.At(x, y) & 0xFFFFFF))
                        difference = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
            XDestroyImage(image);
            return difference.empty();
        })) << "first differing pixel " << difference;
    });
}

// Plays a whole login: server view, account panel, typed account and password, login button. It
// then checks the request that reached the loopback server and the command line of the started
// game.
TEST_F(X11Launcher, TypedAccountAndPasswordAndAClickOnLoginReachTheServer)
{
    m_server->AnswerXml(kLoginPath, kSuccessReply);
    int32_t code = RunMainWindow([&](MainDialog& window) {
        ASSERT_TRUE(Mapped(kMainTemplate));
        // Enter the game without a token: the login view and its account panel.
        ClickControl(kMainTemplate, 2002);
        ASSERT_TRUE(Mapped(kAccountPanelTemplate));
        ClickControl(kAccountPanelTemplate, kAccountCombo);
        WaitForFocus(kAccountPanelTemplate);
        Type("player7");
        // Keys and clicks travel through the server and are handled later on the test's thread, so
        // each field is waited for before the next step.
        EXPECT_TRUE(WaitUntil([&] { return window.AccountPanel().Account() == "player7"; }));
        ClickControl(kAccountPanelTemplate, kPasswordEdit);
        // The panel's window has the focus already from the account field. The click and the keys
        // go over one connection and arrive in order, so no second wait for the focus is needed.
        Type("secret12");
        EXPECT_TRUE(WaitUntil([&] { return window.AccountPanel().Password().Text().size() == 8; }));
        // The panel shows what it holds, the password as eight stars.
        plat::Dialog* panel = plat::TheDialogModel().FindDialog(kAccountPanelTemplate);
        // Two pictures are kept: drawn still has its alpha, which tells the controls from the
        // empty ground, and expected has the colours as the window should show them.
        RasterPixels drawn = m_windows->Compose(*panel);
        RasterPixels expected = m_windows->Shown(drawn);
        unsigned long shown = m_windows->WindowOf(kAccountPanelTemplate);
        EXPECT_TRUE(WaitUntil([&] {
            XImage* image = XGetImage(m_player, shown, 0, 0, 168, 70, AllPlanes, ZPixmap);
            if (!image)
                return false;
            bool same = true;
            for (int32_t y = 0; y < 70; ++y)
                for (int32_t x = 0; x < 168; ++x)
                    // Only the controls: the rest is cut away by the shape.
                    if (drawn.At(x, y) >> 24)
                        same = same && (XGetPixel(image, x, y) & 0xFFFFFF) == (expected.At(x, y) & 0xFFFFFF);
            XDestroyImage(image);
            return same;
        }));
        // Counts the pixels of row 57 that are not white, from column 8 to 159. The row cuts
        // through the password field, and eight stars must leave more than eight such pixels.
        int32_t stars = 0;
        for (int32_t x = 8; x < 160; ++x)
            stars += (expected.At(x, 57) & 0xFFFFFF) != 0xFFFFFF;
        EXPECT_GT(stars, 8);
        ClickControl(kMainTemplate, 2004);
        // The request must have arrived before act returns, because the closing loop then posts
        // WM_CLOSE to every shown window.
        WaitUntil([&] { return m_server->Count(kLoginPath) > 0; });
    });
    EXPECT_EQ(code, 1);
    ASSERT_EQ(m_server->Requests().size(), 1u);
    EXPECT_EQ(m_server->Requests()[0].values.at("u"), "player7");
    // Eight characters were typed and 32 arrive, so the password does not travel as it was typed.
    EXPECT_EQ(m_server->Requests()[0].values.at("p").size(), 32u);
    EXPECT_NE(StartedCommandLine().find(" dev:A "), std::string::npos);
}

// Runs the update window on a context whose download numbers the player's thread changes, and
// reads the progress bar back from the screen.
TEST_F(X11Launcher, UpdateWindowShowsItsProgressOnRealTime)
{
    m_folder.Write("res/PNG/184.png", MakePng(300, 12, 0xFF000000));
    // This picture is the bar's fill. Its colour, 0x20E040, is the one filledTo looks for.
    m_folder.Write("res/PNG/156.png", MakePng(298, 10, 0xFF20E040));
    for (int32_t id : { 152, 153 })
        m_folder.Write("res/PNG/" + std::to_string(id) + ".png", MakePng(60, 20, 0xFF5050A0));
    LauncherContext context;
    // Each message names its own number, so a text on the window shows which messages it was put
    // together from.
    for (int n = 0; n < 45; ++n)
        context.messages[size_t(n)] = "m" + std::to_string(n);
    context.localBuild = 1041;
    context.serverBuild = 1043;
    context.mode = ModeDownload;
    // 2560 of 10240 bytes is a quarter, and a quarter of the bar's 298 columns is 74.5, of which
    // 74 are filled.
    context.downloadTotal = 10240;
    context.downloadDone = 2560;
    SetLauncherContext(&context);
    CDlgUpdate window;
    Player player;
    player.thread = std::thread([&] {
        ASSERT_TRUE(Mapped(kUpdateTemplate));
        unsigned long shown = m_windows->WindowOf(kUpdateTemplate);
        // The bar's fill as the window shows it: a quarter, then all of it.
        auto filledTo = [&](int32_t columns) {
            // A single row of the bar is enough: 298 columns starting at (573, 579) in the window.
            XImage* image = XGetImage(m_player, shown, 573, 579, 298, 1, AllPlanes, ZPixmap);
            if (!image)
                return false;
            bool matches = true;
            // Each column must have the fill's colour exactly when it lies before the limit, so a
            // bar that is too long fails just like one that is too short.
            for (int32_t x = 0; x < 298; ++x)
                matches = matches && ((XGetPixel(image, x, 0) & 0xFFFFFF) == 0x20E040) == (x < columns);
            XDestroyImage(image);
            return matches;
        };
        EXPECT_TRUE(WaitUntil([&] { return filledTo(74); }));
        context.downloadDone = 10240;
        // The half-second timer redraws the window on real time.
        EXPECT_TRUE(WaitUntil([&] { return filledTo(298); }));
        // The text is message 28, "10K", a comma, message 29 and "10K" again: both the done and
        // the total count are now 10240 bytes, which is 10 K.
        EXPECT_EQ(plat::TheDialogModel().TextAt(kUpdateTemplate, 572, 623), "m2810K,m2910K");
        ClickControl(kUpdateTemplate, kUpdateCancel);
        // If the click on cancel does not end the window, the posted close does, so that DoModal
        // below can return.
        if (!WaitUntil([&] { return window.Ended(); }))
            window.PostMessage(plat::WM_CLOSE);
    });
    EXPECT_EQ(window.DoModal(), plat::IDCANCEL);
    // The context is a local variable, so the launcher must not keep a pointer to it after the
    // test.
    SetLauncherContext(nullptr);
}

// Drags the main window, checks that the account panel keeps its place relative to it, then
// minimises and restores both.
TEST_F(X11Launcher, DraggingMovesTheWindowWithItsCompanionsAndMinimisingHidesIt)
{
    RunMainWindow([&](MainDialog& window) {
        ASSERT_TRUE(Mapped(kMainTemplate));
        ClickControl(kMainTemplate, 2002);
        ASSERT_TRUE(Mapped(kAccountPanelTemplate));
        unsigned long main = m_windows->WindowOf(kMainTemplate);
        unsigned long panel = m_windows->WindowOf(kAccountPanelTemplate);
        // Pressed where no control is, the window follows the pointer.
        XTestFakeMotionEvent(m_player, DefaultScreen(m_player), 20, 300, 0);
        // The button goes down at (20, 300) and is released at (50, 320), a way of 30 to the right
        // and 20 down. The window started at (0, 0), so it must end at (30, 20).
        XTestFakeButtonEvent(m_player, 1, True, 0);
        XTestFakeMotionEvent(m_player, DefaultScreen(m_player), 50, 320, 0);
        XTestFakeButtonEvent(m_player, 1, False, 0);
        XFlush(m_player);
        // The attributes give a position relative to the parent window, which is the place on the
        // screen as long as nothing reparents the window.
        auto at = [&](unsigned long shown, int32_t x, int32_t y) {
            XWindowAttributes attributes;
            return XGetWindowAttributes(m_player, shown, &attributes) && attributes.x == x && attributes.y == y;
        };
        EXPECT_TRUE(WaitUntil([&] { return at(main, 30, 20); }));
        // The panel sits 624 to the right of the main window's corner and 531 below it, so it must
        // end at (654, 551).
        EXPECT_TRUE(WaitUntil([&] { return at(panel, 30 + 624, 20 + 531); }));
        // The model has to agree with the server: the right and bottom edges are 30 + 950 and 20 +
        // 680.
        EXPECT_EQ(window.WindowRect(), (plat::Rect { 30, 20, 980, 700 }));

        // Command 2001 minimises the window, and the companion panel has to vanish with it.
        window.PostMessage(plat::WM_COMMAND, 2001);
        // Looks once and does not wait, unlike Mapped, so that it can also be used to wait for a
        // window to disappear.
        auto viewable = [&](unsigned long shown) {
            XWindowAttributes attributes;
            return XGetWindowAttributes(m_player, shown, &attributes) && attributes.map_state == IsViewable;
        };
        EXPECT_TRUE(WaitUntil([&] { return !viewable(main) && !viewable(panel); }));
        window.PostMessage(kWmSysCommand, kScRestore);
        EXPECT_TRUE(WaitUntil([&] { return viewable(main) && viewable(panel); }));
    });
}

TEST_F(X11Launcher, AMessageOpensWithTheKeysAndEnterOrEscapeClosesIt)
{
    // Each key gets a message and a player of its own. The player is destroyed at the end of the
    // round, which joins its thread before the next message opens.
    for (const char* key : { "Return", "Escape" }) {
        Player player;
        player.thread = std::thread([&] {
            ASSERT_TRUE(Mapped(kMessageTemplate));
            // Nothing is clicked here: the message has to take the focus by itself when it opens,
            // or the key would go elsewhere.
            WaitForFocus(kMessageTemplate);
            KeyCode code = XKeysymToKeycode(m_player, XStringToKeysym(key));
            XTestFakeKeyEvent(m_player, code, True, 0);
            XTestFakeKeyEvent(m_player, code, False, 0);
            XFlush(m_player);
            if (!WaitUntil([&] { return plat::TheDialogModel().FindDialog(kMessageTemplate) == nullptr; }))
                plat::TheDialogModel().FindDialog(kMessageTemplate)->PostMessage(plat::WM_CLOSE);
        });
        ShowMessageText("message text", plat::CodePage::Gbk);
    }
    // The model still lists windows that have closed, in the order they were opened, so the first
    // record belongs to the Return key and the second to Escape.
    std::vector<plat::ModalRecord> modals = plat::TheDialogModel().Modals();
    ASSERT_EQ(modals.size(), 2u);
    EXPECT_EQ(modals[0].closedBy, "Enter");
    EXPECT_EQ(modals[1].closedBy, "Escape");
}

// The window opens at 950 x 680; its first picture gives it the picture's
// size, and what is transparent in a view's picture is not part of it.
TEST_F(X11Launcher, MainWindowTakesTheSizeAndShapeOfItsPictureInBothViews)
{
    // Larger than the first size of 950 x 680 in both directions, so the window has to grow to
    // match.
    constexpr int32_t kWidth = 1053, kHeight = 830;
    // The server view's picture is clear along its left and top edges, the
    // login view's along its right and bottom edges.
    auto background = [&](bool clearLeftTop) {
        std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                // The server view is clear where x < 30 or y < 25, the login view where x >= 1023
                // or y >= 800. The points (10, 400) and (1043, 820) therefore change roles between
                // the views.
                bool clear = clearLeftTop ? x < 30 || y < 25 : x >= kWidth - 30 || y >= kHeight - 30;
                pixels[size_t(y) * kWidth + size_t(x)] = clear ? 0 : 0xFF304050;
            }
        return MakePng(kWidth, kHeight, pixels);
    };
    m_folder.Write("res/PNG/129.png", background(true));
    m_folder.Write("res/PNG/130.png", background(false));
    RunMainWindow([&](MainDialog& window) {
        ASSERT_TRUE(Mapped(kMainTemplate));
        unsigned long shown = m_windows->WindowOf(kMainTemplate);
        auto geometry = [&] {
            XWindowAttributes attributes;
            return XGetWindowAttributes(m_player, shown, &attributes) && attributes.x == 0 && attributes.y == 0
                && attributes.width == kWidth && attributes.height == kHeight;
        };
        // The shape keeps what the view draws: its picture and the buttons over it.
        auto shapedAsDrawn = [&] {
            // Composed anew in each call, so the comparison follows the view that is current. A
            // pixel belongs to the shape exactly when its alpha is not zero.
            RasterPixels drawn = m_windows->Compose(window);
            // Until the window has taken the picture's size the indexes below would not fit, so
            // another size counts as not ready.
            if (drawn.width != kWidth || drawn.height != kHeight)
                return false;
            std::vector<bool> cover = ShapeCover(m_player, shown, kWidth, kHeight);
            for (int32_t y = 0; y < kHeight; ++y)
                for (int32_t x = 0; x < kWidth; ++x)
                    if (cover[size_t(y) * kWidth + size_t(x)] != ((drawn.At(x, y) >> 24) != 0))
                        return false;
            return true;
        };
        auto kept = [&](int32_t x, int32_t y) -> bool {
            return ShapeCover(m_player, shown, kWidth, kHeight)[size_t(y) * kWidth + size_t(x)];
        };
        // The size is waited for first, because the shape is read for the new width and height.
        EXPECT_TRUE(WaitUntil(geometry));
        EXPECT_TRUE(WaitUntil(shapedAsDrawn));
        EXPECT_FALSE(kept(10, 400));
        EXPECT_TRUE(kept(kWidth - 10, kHeight - 10));
        // The close button beyond the first size lies on the window, and so
        // does button 2013 over the clear top edge.
        EXPECT_TRUE(kept(1006 + 5, 40 + 5));
        // The point (410, 11) lies in the clear strip above y = 25, so it is the button's own
        // pixels that keep it.
        EXPECT_TRUE(kept(405 + 5, 6 + 5));

        ClickControl(kMainTemplate, 2002);
        // After the switch to the login view the two points must have swapped. The size is checked
        // afterwards without waiting, as both pictures are equally large.
        EXPECT_TRUE(WaitUntil([&] { return kept(10, 400) && !kept(kWidth - 10, kHeight - 10); }));
        EXPECT_TRUE(WaitUntil(shapedAsDrawn));
        EXPECT_TRUE(geometry());
    });
}

// The message window is a layered picture too: its clear corner is not part of it.
TEST_F(X11Launcher, AMessageWindowTakesTheShapeOfItsPicture)
{
    constexpr int32_t kWidth = 320, kHeight = 240;
    std::vector<uint32_t> pixels(size_t(kWidth) * kHeight, 0xFF605040);
    // Clears a triangle in the top left corner where x + y < 40. So (38, 0) and (0, 38) are cut
    // away, while (40, 0) and (30, 30) stay.
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 40 - y; ++x)
            pixels[size_t(y) * kWidth + size_t(x)] = 0;
    m_folder.Write("res/PNG/150.png", MakePng(kWidth, kHeight, pixels));
    Player player;
    // Filled by the player's thread and read by the test after the join.
    std::vector<bool> cover;
    player.thread = std::thread([&] {
        if (Mapped(kMessageTemplate)) {
            unsigned long shown = m_windows->WindowOf(kMessageTemplate);
            // The shape may follow the mapping a little later, so it is read until the corner
            // pixel is gone. The last reading is kept either way.
            WaitUntil([&] {
                cover = ShapeCover(m_player, shown, kWidth, kHeight);
                return !cover[0];
            });
        }
        // Runs even when the window was never seen as mapped, since ShowMessageText returns only
        // after the message is closed.
        WaitUntil([] {
            plat::Dialog* shown = plat::TheDialogModel().FindDialog(kMessageTemplate);
            if (shown)
                shown->PostMessage(plat::WM_CLOSE);
            return shown != nullptr;
        });
    });
    ShowMessageText("message text", plat::CodePage::Gbk);
    // Joined by hand: the Player's destructor would come too late for the checks on cover below.
    player.thread.join();
    // Cover stays empty if the window was never mapped, so its size is checked before anything
    // indexes it.
    ASSERT_EQ(cover.size(), size_t(kWidth) * kHeight);
    auto kept = [&](int32_t x, int32_t y) -> bool { return cover[size_t(y) * kWidth + size_t(x)]; };
    EXPECT_FALSE(kept(0, 0));
    EXPECT_FALSE(kept(38, 0));
    EXPECT_FALSE(kept(0, 38));
    EXPECT_TRUE(kept(40, 0));
    EXPECT_TRUE(kept(30, 30));
    EXPECT_TRUE(kept(kWidth - 1, kHeight - 1));
}

// Titles reach the window manager in UTF-8 from the code page of their
// text: GBK for the launcher's own, Big5 for the fixed missing-files text.
TEST_F(X11Launcher, WindowTitlesAreConvertedFromTheirCodePages)
{
    // The text in the bytes of its code page, and the same text as the window's title must read in
    // UTF-8.
    struct Case {
        const char* text;
        plat::CodePage page;
        const char* utf8;
    };
    const Case cases[] = {
        { kMissingFilesBig5, plat::CodePage::Big5,
          "\u7F3A\u5C11\u6587\u4EF6\uFF0C\u8ACB\u91CD\u65B0\u5B89\u88DD" },
        { "\xC8\xB1\xC9\xD9\xCE\xC4\xBC\xFE", plat::CodePage::Gbk, "\u7F3A\u5C11\u6587\u4EF6" },
    };
    for (const Case& message : cases) {
        SCOPED_TRACE(message.utf8);
        Player player;
        // Both are written by the player's thread, so they are compared only after the join.
        testing_x11::TextProperty netName, wmName;
        player.thread = std::thread([&] {
            if (Mapped(kMessageTemplate)) {
                unsigned long shown = m_windows->WindowOf(kMessageTemplate);
                netName = testing_x11::ReadTextProperty(m_player, shown, "_NET_WM_NAME");
                wmName = testing_x11::ReadTextProperty(m_player, shown, "WM_NAME");
            }
            WaitUntil([] {
                plat::Dialog* shown = plat::TheDialogModel().FindDialog(kMessageTemplate);
                if (shown)
                    shown->PostMessage(plat::WM_CLOSE);
                return shown != nullptr;
            });
        });
        ShowMessageText(message.text, message.page);
        player.thread.join();
        EXPECT_EQ(netName.utf8, message.utf8);
        EXPECT_EQ(netName.type, "UTF8_STRING");
        EXPECT_EQ(wmName.utf8, message.utf8);
        // Titles with characters beyond Latin-1 are stored in WM_NAME as COMPOUND_TEXT; the plain
        // ASCII title of the main window below stays a STRING.
        EXPECT_EQ(wmName.type, "COMPOUND_TEXT");
    }
    RunMainWindow([&](MainDialog&) {
        ASSERT_TRUE(Mapped(kMainTemplate));
        unsigned long shown = m_windows->WindowOf(kMainTemplate);
        EXPECT_EQ(testing_x11::ReadTextProperty(m_player, shown, "_NET_WM_NAME").utf8, "Talvor Online");
        EXPECT_EQ(testing_x11::ReadTextProperty(m_player, shown, "WM_NAME").type, "STRING");
    });
}

// With the page host, the navigation and news pages show in their windows
// over the main window: each page's corner lies 2 pixels beyond its
// window's, as the browser control is larger than the window.
TEST_F(X11Launcher, TheWebPagesShowInTheirWindowsOverTheMainWindow)
{
    loopback::LoopbackHttpServer pages;
    // Builds a white page with one coloured block of 120 x 40 in its corner, so that both the page
    // and its offset can be told from single pixels.
    auto page = [](const char* colour) {
        loopback::HttpReply reply;
        reply.headers.emplace_back("Content-Type", "text/html");
        reply.body = std::string("<html><body style=\"margin:0;background:#fff\"><div style=\"width:120px;"
                                 "height:40px;background:")
            + colour + "\"></div></body></html>";
        return reply;
    };
    pages.Route("/nav", page("#00ff00"));
    pages.Route("/news", page("#0000ff"));
    std::string why;
    // The host opens on the same private display as the launcher's windows. If it cannot be
    // opened, why holds the reason for the failure message.
    std::unique_ptr<plat::WebPageHost> host = plat::OpenWebKitHost(why, LauncherDisplay().c_str());
    ASSERT_TRUE(host) << why;
    m_windows->ShowWebPages(std::move(host));
    // Gives 0, which is black, when there is no window or no image yet. No colour expected here is
    // black, so this never counts as a match.
    auto pixel = [&](unsigned long window, int32_t x, int32_t y) -> unsigned long {
        XImage* image = window ? XGetImage(m_player, window, x, y, 1, 1, AllPlanes, ZPixmap) : nullptr;
        if (!image)
            return 0;
        unsigned long value = XGetPixel(image, 0, 0) & 0xFFFFFF;
        XDestroyImage(image);
        return value;
    };
    auto shows = [&](int32_t templateId, unsigned long colour) {
        // The engine starts its own processes on the first page: up to 20 seconds.
        for (int i = 0; i < 4; ++i)
            if (WaitUntil([&] { return pixel(m_windows->WindowOf(templateId), 10, 10) == colour; }))
                return true;
        return false;
    };
    RunMainWindow(
        [&](MainDialog& window) {
            ASSERT_TRUE(Mapped(kMainTemplate));
            EXPECT_TRUE(shows(kWebPictureTemplate, 0x00FF00)) << std::hex << pixel(m_windows->WindowOf(kWebPictureTemplate), 10, 10);
            unsigned long nav = m_windows->WindowOf(kWebPictureTemplate);
            // Beyond the block the page is white; the block ends 118 pixels in.
            EXPECT_EQ(pixel(nav, 117, 10), 0x00FF00u);
            // With the offset of 2, column 125 of the window is column 127 of the page, past the
            // block's 120.
            EXPECT_EQ(pixel(nav, 125, 10), 0xFFFFFFu);
            // The news window belongs to the login view, so it is looked for after this click.
            ClickControl(kMainTemplate, 2002);
            EXPECT_TRUE(shows(kAnnounceTemplate, 0x0000FF)) << std::hex << pixel(m_windows->WindowOf(kAnnounceTemplate), 10, 10);
        },
        [&](LauncherContext& context) {
            // Set before the window is constructed, so it finds both addresses from the start.
            context.launcherNavURL = pages.Url("/nav");
            context.launcherURL = pages.Url("/news");
        });
    // Exactly one request for each page: switching the view must not load the navigation page
    // again.
    EXPECT_EQ(pages.RequestsTo("/nav").size(), 1u);
    EXPECT_EQ(pages.RequestsTo("/news").size(), 1u);
}
