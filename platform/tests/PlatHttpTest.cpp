/*
 * Checks plat::HttpRequest against a small web server on the loopback address, so no outside
 * network is needed. A test gives the server a reply for a path, opens the request, looks at the
 * status and headers and then reads the body with ReadBody. Open succeeds once an answer has
 * begun, even a 404 or 500; a transfer that breaks later shows only as -1 from reading. The idle
 * limit, redirects and an abort from another thread are checked in the same way, and the address
 * helpers on plain strings.
 */
#include "LoopbackHttpServer.h"
#include "PlatHttp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// Reads the whole body; -1 when the transfer broke.
int64_t ReadBody(plat::HttpRequest& request, std::string& body)
{
    // An odd size, so the reads do not line up with round block sizes: a body of 700000 bytes
    // takes at least 171 of them.
    char buffer[4095];
    while (true) {
        int32_t got = request.Read(buffer, sizeof buffer);
        if (got < 0)
            return -1;
        if (got == 0)
            return int64_t(body.size());
        body.append(buffer, size_t(got));
    }
}

std::string Pattern(size_t size)
{
    std::string bytes(size, '\0');
    // The second term keeps the bytes from repeating every 256: byte 0 is 0, while byte 256 is
    // 1792 + 1, which is 1 in a char. A block lost or put in the wrong place therefore changes the
    // comparison.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = char(i * 7 + i / 251);
    return bytes;
}

}  // namespace

TEST(PlatHttp, OpenReturnsStatusLengthHeadersThenTheBody)
{
    loopback::LoopbackHttpServer server;
    std::string bytes = Pattern(700000);
    loopback::HttpReply reply;
    reply.body = bytes;
    reply.headers.emplace_back("X-Thing", "one");
    server.Route("/file", reply);

    plat::HttpRequest request;
    // The second header has two spaces after its colon. One belongs to the separator and the other
    // must reach the server as part of the value, as checked at the end.
    ASSERT_TRUE(request.Open(server.Url("/file?a=1"), "Accept: */*\r\nUser-Agent:  Test/1\r\n"));
    EXPECT_EQ(request.Status(), 200);
    EXPECT_EQ(request.StatusText(), "OK");
    EXPECT_TRUE(request.HasLength());
    EXPECT_EQ(request.ContentLength(), 700000);
    // Header names are looked up without regard to case.
    EXPECT_EQ(request.Header("x-thing"), "one");
    EXPECT_EQ(request.RawHeaders().rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    std::string body;
    EXPECT_EQ(ReadBody(request, body), 700000);
    EXPECT_EQ(body, bytes);

    // The server files requests under the path without the query; the target keeps both.
    auto requests = server.RequestsTo("/file");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/file?a=1");
    EXPECT_EQ(requests[0].values.at("a"), "1");
    EXPECT_EQ(requests[0].Header("Accept"), "*/*");
    EXPECT_EQ(requests[0].Header("User-Agent"), " Test/1");
}

TEST(PlatHttp, MisbehavingAnswersAreToldApart)
{
    struct Case {
        const char* name;
        loopback::HttpReply reply;
        int32_t status;
        int64_t length;        // ContentLength()
        int64_t bodyResult;    // ReadBody: size, or -1 for a broken transfer
    };
    std::string bytes = Pattern(50000);
    // Starts each reply from the same 50000 bytes, so a row states only what is different about
    // it.
    auto make = [&](auto change) {
        loopback::HttpReply reply;
        reply.body = bytes;
        change(reply);
        return reply;
    };
    // Without a length header the length reads as 0 and the end of the connection ends the body.
    // With one, a connection closed after 1000 of 50000 bytes is a broken transfer, so a cut
    // download cannot pass for a whole one.
    Case cases[] = {
        { "not found", loopback::NotFound(), 404, 39, 39 },
        { "no length", make([](auto& r) { r.sendLength = false; }), 200, 0, 50000 },
        { "close after K", make([](auto& r) { r.closeAfter = 1000; }), 200, 50000, -1 },
        { "stall", make([](auto& r) { r.stallAfter = 1000; r.stallMs = 5000; }), 200, 50000, -1 },
        { "held, then the rest", make([](auto& r) {
              // A pause of 100 ms stays under the idle limit of 300 ms, so the transfer goes on.
              r.stallAfter = 1000;
              r.pauseAfterStall = [] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); };
          }), 200, 50000, 50000 },
        // Held past the idle limit: a byte now and then keeps it moving.
        { "held long, a byte at a time", make([](auto& r) {
              // Held for 1000 ms in all, but with a byte every 100 ms, so no silence reaches 300
              // ms. The limit is on silence, not on total time.
              r.stallAfter = 1000;
              r.pauseAfterStall = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1000)); };
              r.trickleMs = 100;
          }), 200, 50000, 50000 },
        { "server error", make([](auto& r) { r.status = 500; r.reason = "Oops"; r.body = "<html/>"; }), 500, 7, 7 },
    };
    loopback::LoopbackHttpServer server;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.Route("/x", c.reply);
        plat::HttpRequest request;
        plat::HttpOptions options;
        // Lies between the pause of 100 ms that must pass and the stall of 5000 ms that must be
        // cut off.
        options.idleTimeoutMs = 300;
        ASSERT_TRUE(request.Open(server.Url("/x"), {}, options));
        EXPECT_EQ(request.Status(), c.status);
        EXPECT_EQ(request.ContentLength(), c.length);
        std::string body;
        EXPECT_EQ(ReadBody(request, body), c.bodyResult);
    }
}

TEST(PlatHttp, UnreachableOrNonWebAddressesFailToOpen)
{
    int port;
    {
        // Started only to learn a port that was free a moment ago. Once the block ends, nothing
        // listens there and the connection is refused.
        loopback::LoopbackHttpServer gone;
        port = gone.Port();
    }
    plat::HttpRequest request;
    EXPECT_FALSE(request.Open("http://127.0.0.1:" + std::to_string(port) + "/x"));
    EXPECT_FALSE(request.Open("ftp://127.0.0.1/x"));
    EXPECT_FALSE(request.Open("file:///etc/passwd"));
    EXPECT_FALSE(request.Open("zonelist.xml"));
}

TEST(PlatHttp, RedirectsAreFollowedOnlyToWebAddresses)
{
    loopback::LoopbackHttpServer server;
    loopback::HttpReply toWeb;
    toWeb.status = 302;
    toWeb.reason = "Found";
    toWeb.headers.emplace_back("Location", server.Url("/there"));
    server.Route("/here", toWeb);
    loopback::HttpReply there;
    there.body = "arrived";
    server.Route("/there", there);
    // Copied from the good redirect, so it is still a 302 and differs only in where it leads.
    loopback::HttpReply toFile = toWeb;
    toFile.headers = { { "Location", "file:///etc/passwd" } };
    server.Route("/bad", toFile);

    plat::HttpRequest request;
    ASSERT_TRUE(request.Open(server.Url("/here")));
    // The status is that of the final answer, not the 302 on the way.
    EXPECT_EQ(request.Status(), 200);
    std::string body;
    EXPECT_EQ(ReadBody(request, body), 7);
    EXPECT_EQ(body, "arrived");

    plat::HttpRequest refused;
    bool opened = refused.Open(server.Url("/bad"));
    // The refusal may come from Open or from the first read. Either will do, as long as the body
    // never arrives.
    if (opened) {
        std::string ignored;
        EXPECT_EQ(ReadBody(refused, ignored), -1);
    }
}

TEST(PlatHttp, AbortFromAnotherThreadEndsAStalledRead)
{
    loopback::LoopbackHttpServer server;
    loopback::HttpReply reply;
    reply.body = Pattern(10000);
    reply.stallAfter = 100;
    // The stall lasts 10 seconds and the test allows 5, so waiting for the server to go on would
    // fail it.
    reply.stallMs = 10000;
    server.Route("/slow", reply);
    plat::HttpRequest request;
    ASSERT_TRUE(request.Open(server.Url("/slow")));
    auto started = std::chrono::steady_clock::now();
    std::thread aborter([&] {
        // Gives the main thread time to get into the blocked read before the abort arrives.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        request.Abort();
    });
    std::string body;
    EXPECT_EQ(ReadBody(request, body), -1);
    // The thread uses the request by reference, so it must end before the request is destroyed.
    aborter.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

TEST(PlatHttp, AddressHelpers)
{
    EXPECT_TRUE(plat::IsWebAddress("http://a.example/x"));
    EXPECT_TRUE(plat::IsWebAddress("HTTPS://a.example"));
    // The scheme alone is not enough: a host must follow, and a space rules the address out.
    EXPECT_FALSE(plat::IsWebAddress("http://"));
    EXPECT_FALSE(plat::IsWebAddress("http:///x"));
    EXPECT_FALSE(plat::IsWebAddress("http://a b/"));
    // The query and the fragment are cut off, which keeps a password in the query out of the log.
    EXPECT_EQ(plat::AddressForLog("http://h/p/login.php?pwd=secret#x"), "http://h/p/login.php");
    // A space becomes %20 and not a plus, the slash is encoded too, and a byte above 0x7F is
    // encoded as it stands, without a change of character set.
    EXPECT_EQ(plat::PercentEncode("a&b=c d/\xB5"), "a%26b%3Dc%20d%2F%B5");
}
