/*
 * Checks how the program ends when it fails and what it leaves behind: the dump on disk, the
 * report text on stderr, the exit code and the upload to an FTP server. Most tests let a child
 * process fail inside EXPECT_EXIT while the parent judges its exit status and stderr, then reads
 * the dump from a folder both know. The upload name is tested without a crash, against fakes for
 * adapter address, version, clock and uploader. Tag, upload settings and the user's answer are
 * process-wide, so the crash tests set them in the child, where they die with it, and the name
 * tests reset them by hand.
 */
#include "KFatal.h"

#include "KPlatform.h"

#include "PlatClock.h"
#include "PlatCrash.h"
#include "PlatCrashUpload.h"
#include "../../platform/tests/FakeFtpServer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>
#include <sys/mman.h>
#include <unistd.h>

namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;
using testftp::FakeFtpServer;

namespace {

// Each death test crashes in its own folder, where the dump appears.
class CrashTest : public ::testing::Test {
protected:
    // The parent looks for the dump in the folder the child crashed in, which works because a
    // forked child inherits m_folder. In the "threadsafe" style the child would run SetUp again
    // with its own pid and dump into a different folder.
    void SetUp() override
    {
        m_folder = fs::temp_directory_path() /
                   ("kfatal-" + std::to_string(getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
    }
    void TearDown() override { fs::remove_all(m_folder); }

    // Called inside the EXPECT_EXIT statement, so that only the child changes its current folder,
    // which is where the dump goes.
    void EnterFolder() const { fs::current_path(m_folder); }
    // Runs in the parent after the child has ended. A missing file gives an empty string, which
    // then fails the header checks instead of throwing.
    std::string Dump() const
    {
        std::ifstream in(m_folder / plat::kCrashDumpFileName, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path m_folder;
};

} // namespace

TEST_F(CrashTest, FatalErrorWritesTheDumpShowsTheTextAndExitsWithOne)
{
    EXPECT_EXIT(
        {
            EnterFolder();
            FatalError("Failed to load main config file \"x.ini\"!");
        },
        ::testing::ExitedWithCode(1),
        AllOf(HasSubstr("Bug report: Failed to load main config file \"x.ini\"!"), Not(HasSubstr("Crash dump"))));
    std::string dump = Dump();
    // rfind with start position 0 can match only at the very beginning, so this is a "starts with"
    // test. Signal 5 is SIGTRAP: a fatal error reaches the dump through a trap.
    EXPECT_EQ(dump.rfind("TalvorCrash 1\nsignal 5 ", 0), 0u) << dump.substr(0, 80);
    EXPECT_THAT(dump, HasSubstr("\nregisters\n"));
    EXPECT_THAT(dump, HasSubstr("\nmaps\n"));
    EXPECT_THAT(dump, HasSubstr("\nstack 0x"));
}

TEST_F(CrashTest, RaiseErrorfFormatsItsText)
{
    EXPECT_EXIT(
        {
            EnterFolder();
            RaiseErrorf("Failed to create file: %s (%d)", "a\\b.pkg", 7);
        },
        ::testing::ExitedWithCode(1), HasSubstr("Bug report: Failed to create file: a\\b.pkg (7)"));
}

TEST_F(CrashTest, TrapLetPassStillShowsTheReportAndExitsWithOne)
{
    EXPECT_EXIT(
        {
            EnterFolder();
            // As under a debugger that lets the trap pass: it never arrives.
            sigset_t trap;
            sigemptyset(&trap);
            sigaddset(&trap, SIGTRAP);
            pthread_sigmask(SIG_BLOCK, &trap, nullptr);
            FatalError("continued past the trap");
        },
        ::testing::ExitedWithCode(1), HasSubstr("Bug report: continued past the trap"));
    // With SIGTRAP blocked the handler does not run, so there is no dump; the report and the exit
    // code must come from the code after the trap.
    EXPECT_FALSE(fs::exists(m_folder / plat::kCrashDumpFileName));
}

TEST_F(CrashTest, BadAccessOnAnotherThreadShowsTheDefaultText)
{
    // The store into the PROT_NONE page raises SIGSEGV, signal 11, on the worker. No FatalError
    // text exists in this case, so the report falls back to its default wording. The join does not
    // return, because the handler ends the whole process.
    EXPECT_EXIT(
        {
            EnterFolder();
            std::thread worker([] {
                // A page nobody may touch, so that the sanitizers see a plain store.
                void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
                *static_cast<volatile int*>(page) = 1;
            });
            worker.join();
        },
        ::testing::ExitedWithCode(1),
        HasSubstr("Bug report: Talvor application's Exception process gather a exception dump here! "
                  "Click bugReport to send dump!"));
    EXPECT_EQ(Dump().rfind("TalvorCrash 1\nsignal 11 ", 0), 0u);
}

TEST_F(CrashTest, UncaughtExceptionKeepsItsText)
{
    // An exception leaving a std::thread calls std::terminate, which aborts with signal 6; the
    // report must still carry the what() text rather than the default one.
    EXPECT_EXIT(
        {
            EnterFolder();
            std::thread worker([] { throw std::runtime_error("table index out of range"); });
            worker.join();
        },
        ::testing::ExitedWithCode(1), HasSubstr("Bug report: table index out of range"));
    EXPECT_EQ(Dump().rfind("TalvorCrash 1\nsignal 6 ", 0), 0u);
}

TEST_F(CrashTest, DumpThatCannotBeCreatedEndsWithoutReport)
{
    // A folder with the dump's name makes creating the file fail, even for a user whom file
    // permissions would not stop.
    fs::create_directories(m_folder / plat::kCrashDumpFileName);   // a folder in the way
    EXPECT_EXIT(
        {
            EnterFolder();
            FatalError("unseen");
        },
        ::testing::ExitedWithCode(1), Not(HasSubstr("Bug report")));
}

TEST_F(CrashTest, ReportWithoutServerAddressSendsNothing)
{
    // The answer is "send", so only the empty address holds the upload back. The password must not
    // show up in the output either.
    EXPECT_EXIT(
        {
            EnterFolder();
            SetCrashUploadSettings("", 21, "user", "secret");
            SetBugReportResponse(true, "it froze");
            FatalError("boom");
        },
        ::testing::ExitedWithCode(1),
        AllOf(HasSubstr("Crash dump not sent: no crash server is set."), Not(HasSubstr("secret"))));
}

TEST_F(CrashTest, CancelSendsNothingEvenWithAServer)
{
    int port = 0;
    // Opened before the child starts, so that the parent still holds the listening socket when the
    // child is gone.
    int listener = testftp::Listen(port);
    EXPECT_EXIT(
        {
            EnterFolder();
            SetCrashUploadSettings("127.0.0.1", port, "user", "secret");
            SetBugReportResponse(false, "ignored");
            FatalError("boom");
        },
        ::testing::ExitedWithCode(1), AllOf(HasSubstr("Bug report: boom"), Not(HasSubstr("Crash dump"))));
    // A connection waits in the listener's queue without being accepted, and the child has already
    // ended, so a zero timeout is enough to see whether it ever connected.
    pollfd connection { listener, POLLIN, 0 };
    EXPECT_EQ(poll(&connection, 1, 0), 0);   // nobody knocked
    close(listener);
}

namespace {

// Fakes for the identity, the clock and the uploader.
class RemoteNameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto upload = std::make_unique<plat::FakeCrashUpload>();
        // The installed layer takes ownership below; this plain pointer stays usable only until
        // TearDown installs nullptr.
        m_upload = upload.get();
        m_upload->adapterAddress = { 0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0xef };
        m_upload->version = { true, 0, 1, 2, 30, 4 };
        plat::InstallCrashUpload(std::move(upload));
        auto clock = std::make_unique<plat::FakeClock>();
        // Gives 20260308070509 in the names: year, month, day, hour, minute, second. The third
        // value, 1, does not appear there.
        clock->now = { 2026, 3, 1, 8, 7, 5, 9 };
        plat::InstallClock(std::move(clock));
        SetCrashReportTag("player42");
    }
    // Fakes, tag and settings outlive the fixture object, so without this they would reach later
    // tests in the same process.
    void TearDown() override
    {
        plat::InstallCrashUpload(nullptr);
        plat::InstallClock(nullptr);
        SetCrashReportTag(nullptr);
        SetCrashUploadSettings(nullptr, 0, nullptr, nullptr);
    }

    plat::FakeCrashUpload* m_upload { nullptr };
};

} // namespace

TEST_F(RemoteNameTest, PartsFollowEachOther)
{
    // The order is tag, "TT", adapter address in lower-case hex, space, time, description and
    // number in brackets, then the version. An empty description still leaves "(=0)".
    EXPECT_STREQ(BuildCrashRemoteName("", 0).Text(), "player42TT001a2b3c4def 20260308070509(=0)Ver1.2.30.4.dmp");
    EXPECT_STREQ(BuildCrashRemoteName("lag spike", 112).Text(),
                 "player42TT001a2b3c4def 20260308070509(lag spike=112)Ver1.2.30.4.dmp");
}

TEST_F(RemoteNameTest, MissingPartsAndVersionCodes)
{
    m_upload->adapterAddress.clear();
    SetCrashReportTag("");
    const int32_t codes[] = { 0, -1, -2, -3 };
    for (int32_t code : codes) {
        // When the version lookup fails, its code stands in place of the four numbers: -2 gives
        // "Ver-2.dmp".
        m_upload->version = { false, code };
        EXPECT_EQ(std::string(BuildCrashRemoteName("d", 0).Text()),
                  "TT 20260308070509(d=0)Ver" + std::to_string(code) + ".dmp");
    }
}

TEST_F(RemoteNameTest, SeparatorsNeverPass)
{
    const char* descriptions[] = { "a/b\\c", "..\\..\\x", "C:\\up|<>\"?*", "\xB1\x5C\xC4\xE3" };
    for (const char* description : descriptions) {
        // The same text goes in as tag and as description, since both end up in the file name and
        // both have to be filtered.
        SetCrashReportTag(description);
        std::string name = BuildCrashRemoteName(description, 0).Text();
        EXPECT_EQ(name.find_first_of("\\/:|<>\"?*"), std::string::npos) << name;
    }
    SetCrashReportTag("\xB1\x5C\xC4\xE3");   // a GBK character ending in 0x5C goes whole
    // Dropping only the 0x5C would leave the lead byte 0xB1 to swallow the next byte as its second
    // half.
    EXPECT_EQ(std::string(BuildCrashRemoteName("", 0).Text()).substr(0, 4), "\xC4\xE3TT");
}

TEST_F(RemoteNameTest, LongTagIsShortenedToFitTheLimit)
{
    std::string tag(3000, 'x');
    SetCrashReportTag(tag.c_str());
    std::string name = BuildCrashRemoteName(std::string(400, 'd').c_str(), -5).Text();
    // The description is cut to 255 characters and everything after the tag takes 304 (2 + 12 + 1
    // + 14 + 1 + 255 + 3 + 1 + 3 + 8 + 4), so 719 of the 3000 tag characters remain. The tag gives
    // way because the end of the name must survive.
    EXPECT_EQ(name.size(), 1023u);
    EXPECT_THAT(name, HasSubstr("(" + std::string(255, 'd') + "=-5)Ver1.2.30.4.dmp"));
}

TEST_F(RemoteNameTest, UploadGoesToTheConfiguredServer)
{
    fs::path folder = fs::temp_directory_path() / ("kfatal-upload-" + std::to_string(getpid()));
    fs::create_directories(folder);
    fs::path previous = fs::current_path();
    // UploadCrashDump picks the dump up from the current folder. No child is involved here, so the
    // test process itself moves and has to move back before the folder is deleted.
    fs::current_path(folder);
    std::ofstream(plat::kCrashDumpFileName, std::ios::binary) << "DUMP";

    UploadCrashDump("x", 0);   // no address: nothing
    EXPECT_TRUE(m_upload->stores.empty());
    SetCrashUploadSettings("127.0.0.1", 2121, "u", "p");
    UploadCrashDump("x", 0);
    ASSERT_EQ(m_upload->stores.size(), 1u);
    EXPECT_EQ(m_upload->stores[0].settings.port, 2121);
    EXPECT_EQ(m_upload->stores[0].settings.user, "u");
    EXPECT_EQ(m_upload->stores[0].remoteName, "player42TT001a2b3c4def 20260308070509(x=0)Ver1.2.30.4.dmp");
    EXPECT_EQ(m_upload->stores[0].bytes, (std::vector<uint8_t> { 'D', 'U', 'M', 'P' }));

    fs::current_path(previous);
    fs::remove_all(folder);
}

TEST_F(CrashTest, ReportBugsSendsTheDumpToTheCrashServer)
{
    // A proxy named in the environment could draw the transfer away from the local server; the
    // child inherits the environment, so it is cleared beforehand.
    unsetenv("ftp_proxy");
    unsetenv("all_proxy");
    // Lives in the parent, because whatever it recorded inside the child would be lost when the
    // child exits.
    FakeFtpServer server;
    server.Start();
    int port = server.Port();
    EXPECT_EXIT(
        {
            EnterFolder();
            SetCrashReportTag("p/7");
            SetCrashUploadSettings("127.0.0.1", port, "crash", "s3cret");
            SetBugReportResponse(true, "it froze");
            FatalError("boom");
        },
        ::testing::ExitedWithCode(1), AllOf(HasSubstr("Sending crash dump as \"p7TT"), Not(HasSubstr("s3cret"))));
    EXPECT_EQ(server.user, "crash");
    EXPECT_EQ(server.password, "s3cret");
    // The slash of the tag "p/7" is gone from the stored name.
    EXPECT_EQ(server.storedName.rfind("p7TT", 0), 0u) << server.storedName;
    EXPECT_THAT(server.storedName, HasSubstr("(it froze=0)Ver"));
    EXPECT_EQ(server.storedBytes, Dump());
}

namespace {

// Deep enough to overflow any thread stack; the array keeps each frame large
// and the addition after the call keeps it from becoming a loop.
int Recurse(int depth)
{
    volatile char frame[4096];
    frame[0] = char(depth);
    return depth > 1000000000 ? 0 : Recurse(depth + 1) + frame[0];
}

// Has the signature StartThread expects.
uint32_t OverflowTheStack(void*)
{
    return uint32_t(Recurse(0));
}

} // namespace

TEST_F(CrashTest, StackOverflowOnAStartedThreadIsReported)
{
    // A signal handler cannot run on an exhausted stack; it needs an alternate one, which Linux
    // keeps per thread. That makes this a check of threads begun with StartThread, not of a bare
    // std::thread. The main thread just waits until the process is ended under it.
    EXPECT_EXIT(
        {
            EnterFolder();
            StartThread(OverflowTheStack, nullptr);
            for (;;)
                SleepSeconds(1.0f);
        },
        ::testing::ExitedWithCode(1), HasSubstr("Bug report: Talvor application's Exception"));
    EXPECT_EQ(Dump().rfind("TalvorCrash 1\nsignal 11 ", 0), 0u);
}

// Sanitizer and fuzzer runs keep the signals to themselves when the
// environment switch is set: the handler is not installed at start-up and a
// fatal error aborts with its text, so that the tool reports it with its
// input instead of the handler ending the process with exit code 1.
TEST(CrashHandlerSwitchTest, TheEnvironmentLeavesTheHandlerOut)
{
    // Unset, empty and "0" keep the handler; the other values tried leave it out. The variable
    // must be read anew on each call for the loop to see its changes.
    struct Case {
        const char* value;
        bool leftOut;
    };
    for (const Case& c : { Case { nullptr, false }, Case { "", false }, Case { "0", false }, Case { "1", true },
                           Case { "yes", true } }) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        if (c.value)
            setenv("TALVOR_NO_CRASH_HANDLER", c.value, 1);
        else
            unsetenv("TALVOR_NO_CRASH_HANDLER");
        EXPECT_EQ(CrashHandlerLeftOut(), c.leftOut);
    }
    unsetenv("TALVOR_NO_CRASH_HANDLER");
}

TEST(CrashHandlerSwitchTest, WithTheHandlerLeftOutAFatalErrorAborts)
{
    // The child must start afresh to see the switch during its start-up.
    std::string style = GTEST_FLAG_GET(death_test_style);
    // A plain fork would inherit the handler the parent installed at start-up. "threadsafe" runs
    // the program again, so the variable set below is there when start-up decides.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setenv("TALVOR_NO_CRASH_HANDLER", "1", 1);
    // Exit code 3 marks a handler that was installed after all; it fails the expected SIGABRT and
    // so keeps the two failures apart.
    EXPECT_EXIT(
        {
            if (plat::IsCrashHandlerInstalled())
                _exit(3);
            FatalError("left to the sanitizer");
        },
        ::testing::KilledBySignal(SIGABRT), HasSubstr("Fatal error: left to the sanitizer"));
    unsetenv("TALVOR_NO_CRASH_HANDLER");
    // The style is a global flag, and the CrashTest fixture depends on a forked child.
    GTEST_FLAG_SET(death_test_style, style);
}
