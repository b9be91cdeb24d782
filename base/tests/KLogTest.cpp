/*
 * Checks the log file: what is written, when it is cut or dropped, and how it behaves under two
 * threads, on a full disk and with repeated complaints. The fixture moves the process into a fresh
 * folder for each test, since the log's path is relative. A test opens the log, writes lines, and
 * reads the file back as raw bytes, often split at each CR LF. Lines are kept only between
 * OpenLogFile and CloseLogFile.
 */
#include "KLog.h"
#include "FaultyFolder.h"
#include "KPlatform.h"
#include "PlatClock.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Runs each test in a folder of its own: the log is written to the current folder.
class KLogTest : public ::testing::Test {
protected:
    // The test's name and the process id keep test programs that run side by side apart. Leftovers
    // of an earlier run with the same id are removed first.
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        previous = fs::current_path();
        folder = fs::temp_directory_path() / (std::string("KLogTest_") + info->name() + "_" + std::to_string(getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        fs::current_path(folder);
    }
    // Closes the log again even if the test has done so, which means that CloseLogFile must accept
    // a log that is not open. The current folder is left before it is deleted.
    void TearDown() override
    {
        CloseLogFile();
        fs::current_path(previous);
        fs::remove_all(folder);
    }

    // Relative to the current folder, so the same call names another file once a test has changed
    // folders.
    static std::string LogPath() { return std::string(GetModuleBaseName()) + ".ef"; }
    static std::string LogText()
    {
        // Binary mode keeps each CR LF as it was written. A file that cannot be opened reads as
        // empty text.
        std::ifstream in(LogPath(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    fs::path previous;
    fs::path folder;
};

// An empty line gives an empty string: "a\r\n\r\n" becomes "a" and "". Text without a final CR LF
// fails the check at the end instead of being lost silently.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "text after the last CR LF";
    return lines;
}

} // namespace

TEST_F(KLogTest, WritesExactlyTheFormattedTextsEachWithCrLf)
{
    OpenLogFile();
    // The argument holds "%d" itself, which must come out unchanged: a formatted text is not
    // formatted a second time.
    LogLine("Loading %s (%d)", "a%d.ter", 7);
    LogLine("%s", "100% done");
    LogLine("%s", "");
    // Each line reaches the file before LogLine returns.
    EXPECT_EQ(LogText(), "Loading a%d.ter (7)\r\n100% done\r\n\r\n");
}

TEST_F(KLogTest, ASecondStartEmptiesTheLog)
{
    OpenLogFile();
    LogLine("first run");
    CloseLogFile();
    OpenLogFile();
    LogLine("second run");
    CloseLogFile();
    EXPECT_EQ(LogText(), "second run\r\n");
}

TEST_F(KLogTest, LongLinesAreCutSoThatLineAndCrLfFitOneKilobyte)
{
    OpenLogFile();
    std::string longText(5000, 'x');
    // Marks the last character that fits, so a cut one place too early or too late is noticed.
    longText[kMaxLogLineLength - 1] = 'y';
    LogLine("%s", longText.c_str());
    LogLine("after");
    std::vector<std::string> lines = SplitLines(LogText());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].size(), size_t(kMaxLogLineLength));
    EXPECT_EQ(lines[0].back(), 'y');
    EXPECT_EQ(lines[1], "after");
}

TEST_F(KLogTest, LinesOfTwoThreadsNeverInterleave)
{
    OpenLogFile();
    constexpr int kLinesPerThread = 10000;
    // Numbers its lines from 0, so that the reader below can check each thread's order on its own.
    auto logMany = [](char thread) {
        for (int i = 0; i < kLinesPerThread; ++i)
            LogLine("thread %c line %05d %s", thread, i, "some text that makes the line a little longer");
    };
    // The worker writes as B while the test's own thread writes as A, so both use the log at the
    // same time.
    std::thread worker(logMany, 'B');
    logMany('A');
    worker.join();
    CloseLogFile();

    std::vector<std::string> lines = SplitLines(LogText());
    ASSERT_EQ(lines.size(), size_t(2 * kLinesPerThread));
    int next[2] = { 0, 0 };
    for (const std::string& line : lines) {
        char thread = 0;
        int number = -1;
        char rest[64] = {};
        // The three fields must all be read; two lines mixed together would break the pattern or
        // the fixed text behind it.
        ASSERT_EQ(sscanf(line.c_str(), "thread %c line %05d %63[^\n]", &thread, &number, rest), 3) << line;
        ASSERT_TRUE(thread == 'A' || thread == 'B') << line;
        EXPECT_STREQ(rest, "some text that makes the line a little longer");
        EXPECT_EQ(number, next[thread - 'A']++) << "lines of one thread keep their order";
    }
}

TEST_F(KLogTest, ALogThatCannotBeCreatedDropsItsLines)
{
    fs::create_directory(LogPath());      // a folder in the file's place
    OpenLogFile();
    LogLine("dropped");
    CloseLogFile();
    EXPECT_TRUE(fs::is_directory(LogPath()));
}

// A full disk drops the lines that do not fit; the program goes on.
TEST_F(KLogTest, AFullDiskDropsLinesAndEndsNothing)
{
    // The 200 lines of 102 bytes come to 20400, about five times what the folder can hold.
    SmallFullFolder full((folder / "full").string(), 4096);
    fs::current_path(folder / "full");
    OpenLogFile();
    LogLine("first");
    for (int i = 0; i < 200; ++i)
        LogLine("%s", std::string(100, 'x').c_str());
    LogLine("after");
    CloseLogFile();
    // Has to be read before the folder changes back, as LogPath is relative.
    std::string text = LogText();
    fs::current_path(folder);
    EXPECT_EQ(text.rfind("first\r\n", 0), 0u);
    EXPECT_LE(text.size(), 4096u);
}

// A repeated complaint: the first few lines, then one a second with the
// count of those held back.
TEST_F(KLogTest, ARepeatedComplaintIsLoggedAFewTimesThenOnceASecond)
{
    auto clock = std::make_unique<plat::FakeClock>();
    // The installed clock is owned elsewhere after the move; this reference may be used until the
    // previous clock is put back.
    plat::FakeClock& time = *clock;
    auto previousClock = plat::InstallClock(std::move(clock));
    OpenLogFile();
    KRepeatedLog complaint;
    for (int i = 0; i < 1000; ++i) {
        complaint.Line("bad frame %d", i);
        // Each 100 lines take 250 ms, so a second has passed after 400 lines.
        if (i % 100 == 99)
            time.Advance(250);
    }
    CloseLogFile();
    plat::InstallClock(std::move(previousClock));
    std::vector<std::string> lines = SplitLines(LogText());
    // Five, then one each time a second has gone: at 1000, 2000 ms.
    ASSERT_EQ(lines.size(), 7u) << LogText();
    EXPECT_EQ(lines[4], "bad frame 4");
    // The count includes the line itself: numbers 5 to 400 make 396.
    EXPECT_EQ(lines[5], "bad frame 400 (396 times since the last line)");
    EXPECT_EQ(lines[6], "bad frame 800 (400 times since the last line)");
    EXPECT_EQ(complaint.Held(), 199);
}

// A line logged too early is not saved up for the opening, and one logged too late does not reopen
// the file.
TEST_F(KLogTest, LinesOutsideOpenAndCloseAreDropped)
{
    LogLine("before");
    OpenLogFile();
    LogLine("inside");
    CloseLogFile();
    LogLine("after");
    EXPECT_EQ(LogText(), "inside\r\n");
}
