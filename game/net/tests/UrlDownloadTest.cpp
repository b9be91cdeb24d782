// The world-list download against a real HTTP server on 127.0.0.1.

#include "UrlDownload.h"

#include "KLog.h"
#include "KPlatform.h"
#include "LoopbackHttpServer.h"
#include "PlatFiles.h"
#include "PlatHttp.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Binary mode keeps CR and LF as stored, which the line-end checks depend on. A file that cannot
// be opened also reads as empty text.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Text with LF line ends, `size` bytes long.
std::string LinesOfSize(size_t size)
{
    std::string text;
    // Each 50th byte is the LF, so 2500 bytes make 50 lines of 49 letters.
    for (size_t i = 0; i < size; ++i)
        text += i % 50 == 49 ? '\n' : char('a' + i % 26);
    return text;
}

// Puts a CR before each LF without looking at what precedes it, so text that already has CR LF
// comes out with two CRs.
std::string WithCrLf(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

loopback::HttpReply Reply(const std::string& body)
{
    loopback::HttpReply reply;
    reply.body = body;
    return reply;
}

class UrlDownload : public ::testing::Test {
protected:
    std::string Target(const char* name = "list.xml") const { return folder.Path(name); }
    bool Download(const std::string& url, const std::string& file, std::vector<int32_t>* pieces = nullptr)
    {
        // The list is optional: without one the progress callback still runs but keeps nothing.
        return DownloadUrlToFile(url.c_str(), file.c_str(), [pieces](int32_t bytes) {
            if (pieces)
                pieces->push_back(bytes);
        });
    }

    // What the work logged, with the log in the test's folder.
    template <typename Work>
    std::string Logged(Work work)
    {
        // The log is opened in the current folder, so the folder has to change before OpenLogFile.
        // The current folder belongs to the whole process and is put back before the text is
        // returned.
        std::filesystem::path previous = std::filesystem::current_path();
        std::filesystem::current_path(folder.Path());
        OpenLogFile();
        work();
        // Closed before it is read, so that the file is complete.
        CloseLogFile();
        std::filesystem::current_path(previous);
        return ReadFile(folder.Path(std::string(GetModuleBaseName()) + ".ef"));
    }

    loopback::LoopbackHttpServer http;
    TempFolder folder;
};

TEST_F(UrlDownload, AnswerIsStoredWholeInPiecesWithCrLf)
{
    std::string answer = LinesOfSize(2500);
    http.Route("/list.xml", Reply(answer));
    std::vector<int32_t> pieces;
    EXPECT_TRUE(Download(http.Url("/list.xml"), Target(), &pieces));
    // The pieces add up to the 2500 bytes of the answer as received. The file is longer, 2550
    // bytes, because the 50 CRs are added on storing and are not reported.
    EXPECT_EQ(pieces, (std::vector<int32_t> { 1023, 1023, 454 }));
    EXPECT_EQ(ReadFile(Target()), WithCrLf(answer));
    ASSERT_EQ(http.Requests().size(), 1u);
    EXPECT_EQ(http.Requests()[0].method, "GET");
    EXPECT_EQ(http.Requests()[0].Header("User-Agent"), " ZeruZA/1.0 ");
}

TEST_F(UrlDownload, AnswerWithoutLengthAndExistingFileReplaced)
{
    // The old text is longer than the new one, so a file that was overwritten without being cut
    // would keep a visible tail.
    folder.Write("list.xml", "an older and much longer list that must go away entirely");
    loopback::HttpReply reply = Reply("a\nb\r\nc");
    // An answer without a stated length must not be taken for a transfer that broke off.
    reply.sendLength = false;
    http.Route("/l", reply);
    EXPECT_TRUE(Download(http.Url("/l"), Target()));
    // A CR already before the LF still gains one: the stream stores LF as CR LF.
    EXPECT_EQ(ReadFile(Target()), "a\r\nb\r\r\nc");
}

// An empty answer is a success: the old list is replaced by an empty file, and the callback is not
// called at all.
TEST_F(UrlDownload, EmptyAnswerGivesAnEmptyFile)
{
    folder.Write("list.xml", "old");
    http.Route("/empty", Reply(""));
    std::vector<int32_t> pieces;
    EXPECT_TRUE(Download(http.Url("/empty"), Target(), &pieces));
    EXPECT_TRUE(pieces.empty());
    EXPECT_EQ(ReadFile(Target()), "");
}

TEST_F(UrlDownload, UnreachableOrRefusingAddressLeavesTheFileUntouched)
{
    folder.Write("list.xml", "old list");
    int closedPort = 0;
    {
        // The server lives only for this block. Its port was just in use and is free again
        // afterwards, which gives an address where the connect is refused.
        loopback::LoopbackHttpServer gone;
        closedPort = gone.Port();
    }
    http.Route("/missing", loopback::NotFound());
    // The three rows fail at different points: no connection, an HTTP error as the answer, and a
    // text that is no address at all. An error page must not be stored as if it were the list.
    const std::string urls[] = {
        "http://127.0.0.1:" + std::to_string(closedPort) + "/list.xml",
        http.Url("/missing"),
        "not an address",
    };
    for (const std::string& url : urls) {
        EXPECT_FALSE(Download(url, Target())) << url;
        EXPECT_EQ(ReadFile(Target()), "old list") << url;
    }
}

TEST_F(UrlDownload, ATransferThatBreaksOffFails)
{
    std::string answer = LinesOfSize(3000);
    loopback::HttpReply reply = Reply(answer);
    // The break comes after 1500 of 3000 bytes, beyond the first piece of 1023, so the download
    // has data in hand when it fails.
    reply.closeAfter = 1500;
    http.Route("/cut", reply);
    // The file from before stays whole, and nothing is left aside.
    folder.Write("list.xml", "<old/>");
    EXPECT_FALSE(Download(http.Url("/cut"), Target()));
    EXPECT_EQ(folder.Read("list.xml"), "<old/>");
    // This read tells a missing file from an empty one, which ReadFile above does not.
    EXPECT_EQ(folder.Read("list.xml.tmp"), "<missing>");
}

TEST_F(UrlDownload, AFileThatCannotBeWrittenFails)
{
    http.Route("/list.xml", Reply(LinesOfSize(2500)));
    // No folder of that name: the file cannot be created.
    EXPECT_FALSE(Download(http.Url("/list.xml"), folder.Path("no-such-folder/list.xml")));

    auto faulty = std::make_unique<plat::FaultyFiles>();
    faulty->faults.writeBudget = 100;
    auto previous = plat::InstallFiles(std::move(faulty));
    // The result is kept and checked only after the previous file layer is back, so the faulty one
    // covers nothing but the download.
    bool stored = Download(http.Url("/list.xml"), Target());
    plat::InstallFiles(std::move(previous));
    EXPECT_FALSE(stored);
}

// Every failure is logged with the address, without its query, and with
// what went wrong.
TEST_F(UrlDownload, FailuresSayWhatFailedAndWhere)
{
    int closedPort = 0;
    {
        loopback::LoopbackHttpServer gone;
        closedPort = gone.Port();
    }
    http.Route("/missing", loopback::NotFound());
    loopback::HttpReply cut = Reply(LinesOfSize(3000));
    cut.closeAfter = 1500;
    http.Route("/cut", cut);
    http.Route("/list.xml", Reply("x\n"));
    const std::string closed = "http://127.0.0.1:" + std::to_string(closedPort) + "/list.xml";
    // One row for each stage that can fail: connecting, the HTTP status, the transfer, and
    // creating the file. The first two carry a query whose value must not reach the log.
    struct Case {
        std::string url;
        std::string file;
        std::string line;   // the start of the log line
    } cases[] = {
        { closed + "?token=secret", Target(), "Download of " + closed + " failed: " },
        { http.Url("/missing?token=secret"), Target(), "Download of " + http.Url("/missing") + " answered HTTP 404" },
        { http.Url("/cut"), Target(), "Download of " + http.Url("/cut") + " broke off: " },
        { http.Url("/list.xml"), folder.Path("no-such-folder/list.xml"),
          "Download of " + http.Url("/list.xml") + ": cannot create " + folder.Path("no-such-folder/list.xml") },
    };
    for (const Case& c : cases) {
        std::string log = Logged([&] { EXPECT_FALSE(Download(c.url, c.file)) << c.url; });
        // Searching backwards from position 0 can match only at the very start, so the expected
        // line has to open the log. The rows share one folder, so this also relies on each Logged
        // call starting a fresh log.
        EXPECT_EQ(log.rfind(c.line, 0), 0u) << log;
        EXPECT_EQ(log.find("secret"), std::string::npos) << log;
    }
}

// A server that takes the connection and never answers: the download gives
// up after its bounded wait and says so, instead of holding the caller.
TEST_F(UrlDownload, AServerThatNeverAnswersFailsAfterTheWait)
{
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The socket listens but accept is not called. The system completes the connect from the
    // backlog by itself, so the wait for an answer is what runs out, not the wait for the connect.
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t length = sizeof address;
    // The port was left at 0, so bind chose a free one; this call writes it into the address for
    // the URL.
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/list.xml";

    // The process's own waits, shorter than the download's, are taken.
    plat::HttpOptions defaults = plat::HttpDefaults();
    // HttpDefaults gives a reference to settings that the whole process shares, which is why the
    // copy taken above is written back after the download.
    plat::HttpDefaults().connectTimeoutMs = 200;
    plat::HttpDefaults().idleTimeoutMs = 300;
    auto start = std::chrono::steady_clock::now();
    std::string log = Logged([&] { EXPECT_FALSE(Download(url, Target())); });
    auto waited = std::chrono::steady_clock::now() - start;
    plat::HttpDefaults() = defaults;
    close(listener);
    // Far above the 300 ms set here, so a slow machine does not fail the test, yet low enough to
    // show that the shorter wait was used.
    EXPECT_LT(waited, std::chrono::seconds(5));
    // Compares the whole log, so a second line would fail the test as well.
    EXPECT_EQ(log, "Download of " + url + " failed: idle timeout\r\n");
}

TEST_F(UrlDownload, LeadingBackslashNamesAFileInTheFolder)
{
    http.Route("/w", Reply("x\n"));
    // The backslash has to act as a folder separator here and not become part of the file's name.
    EXPECT_TRUE(Download(http.Url("/w"), folder.Path() + "\\list.xml"));
    EXPECT_EQ(ReadFile(folder.Path("list.xml")), "x\r\n");
}

} // namespace
