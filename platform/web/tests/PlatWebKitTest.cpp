// The WebKit page host under a virtual X server: a page served on 127.0.0.1
// shows inside a plain X window at the view's place, and a new address
// replaces it. Pixels are read back from the X server.

#include "PlatWebKit.h"

#include "LoopbackHttpServer.h"
#include "XvfbServer.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace {

constexpr unsigned long kYellow = 0xFFFF00;

std::string BlockPage(const char* colour)
{
    return std::string("<html><body style=\"margin:0;background:#ffffff\"><div style=\"width:160px;height:90px;"
                       "background:")
        + colour + "\"></div><p>News of the vale</p></body></html>";
}

loopback::HttpReply HtmlReply(std::string body)
{
    loopback::HttpReply reply;
    reply.headers.emplace_back("Content-Type", "text/html");
    reply.body = std::move(body);
    return reply;
}

class WebKitHostTest : public ::testing::Test {
protected:
    // One X server for the whole program: GTK stays on the display it
    // started on until the process ends, and the server ends with it.
    static void SetUpTestSuite()
    {
        static testing_x11::XvfbServer server(600);
        s_server = &server;
    }

    void SetUp() override
    {
        ASSERT_FALSE(s_server->Name().empty()) << "Xvfb did not start";
        display = XOpenDisplay(s_server->Name().c_str());
        ASSERT_NE(display, nullptr);
        // The dialog's window: its background is the key colour.
        parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 40, 30, 400, 300, 0, 0, kYellow);
        XMapWindow(display, parent);
        XSync(display, False);
        std::string why;
        host = plat::OpenWebKitHost(why, s_server->Name().c_str());
        ASSERT_NE(host, nullptr) << why;
        previous = plat::InstallWebPageHost(host.get());
        http.Route("/nav", HtmlReply(BlockPage("#00ff00")));
        http.Route("/news", HtmlReply(BlockPage("#0000ff")));
    }
    void TearDown() override
    {
        view.reset();
        plat::InstallWebPageHost(previous);
        host.reset();
        if (display)
            XCloseDisplay(display);
    }

    unsigned long PixelAt(int x, int y)
    {
        XImage* image = XGetImage(display, parent, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image)
            return 0;
        unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
        XDestroyImage(image);
        return pixel;
    }

    // Pumps the engine until the condition holds; twenty seconds at most,
    // as the engine starts its own processes on the first page.
    bool PumpUntil(const std::function<bool()>& done)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            host->Pump();
            XSync(display, False);
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    static testing_x11::XvfbServer* s_server;
    Display* display { nullptr };
    ::Window parent { 0 };
    std::unique_ptr<plat::WebPageHost> host;
    plat::WebPageHost* previous { nullptr };
    loopback::LoopbackHttpServer http;
    std::unique_ptr<plat::WebView> view = std::make_unique<plat::WebView>();
};

testing_x11::XvfbServer* WebKitHostTest::s_server = nullptr;

TEST_F(WebKitHostTest, ThePageShowsAtTheViewsPlaceAndANewAddressReplacesIt)
{
    view->Navigate(http.Url("/nav"));
    // Larger than its window, as the launcher's controls are: the page
    // starts 2 pixels above and left of the window's corner.
    host->Place(*view, parent, { -2, -2, 300, 250 });
    ASSERT_TRUE(PumpUntil([&] { return PixelAt(60, 40) == 0x00FF00; })) << std::hex << PixelAt(60, 40);
    // The block is 160 x 90 from the page's corner; white page beyond it;
    // the window's key colour outside the view.
    EXPECT_EQ(PixelAt(0, 0), 0x00FF00u);
    EXPECT_EQ(PixelAt(156, 86), 0x00FF00u);
    EXPECT_EQ(PixelAt(200, 40), 0xFFFFFFu);
    EXPECT_EQ(PixelAt(350, 280), kYellow);
    EXPECT_EQ(http.RequestsTo("/nav").size(), 1u);

    view->Navigate(http.Url("/news"));
    ASSERT_TRUE(PumpUntil([&] { return PixelAt(60, 40) == 0x0000FF; })) << std::hex << PixelAt(60, 40);
    EXPECT_EQ(http.RequestsTo("/news").size(), 1u);
}

TEST_F(WebKitHostTest, AViewThatGoesTakesItsPageWithIt)
{
    view->Navigate(http.Url("/nav"));
    host->Place(*view, parent, { 10, 10, 210, 110 });
    ASSERT_TRUE(PumpUntil([&] { return PixelAt(50, 50) == 0x00FF00; }));
    view.reset();
    EXPECT_TRUE(PumpUntil([&] { return PixelAt(50, 50) == kYellow; })) << std::hex << PixelAt(50, 50);
}

TEST(WebKitHostOpen, WithoutADisplayThereIsNoHostAndAReason)
{
    std::string why;
    EXPECT_EQ(plat::OpenWebKitHost(why, ""), nullptr);
    EXPECT_EQ(why, "no display");
}

} // namespace
