#include "KPlatform.h"

#include "DeathTestChild.h"
#include "PlatClipboard.h"
#include "PlatClock.h"
#include "PlatFiles.h"
#include "PlatProcess.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Installs a fake clock for one test and starts the high-resolution clock on it.
class FakeClockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto fake = std::make_unique<plat::FakeClock>();
        // The raw pointer is taken before the move below gives up ownership, so the tests can
        // steer the clock while it is installed.
        m_clock = fake.get();
        // One million counts per second makes 1000 counts one millisecond, which is the unit
        // behind the counter arithmetic in these tests.
        m_clock->frequency = 1000000;
        m_clock->counter = 5000000;
        m_clock->tickCount = 70000;
        m_clock->milliseconds = 123;
        plat::InstallClock(std::move(fake));
        // Has to follow InstallClock: the counter and tick count set above become the zero point,
        // so a counter of 5000000 reads as 0.0 seconds.
        GatherSystemInfo(nullptr);
    }
    void TearDown() override { plat::InstallClock(nullptr); }

    // Not owned: the installed clock holds the object, so the pointer is of use only between SetUp
    // and TearDown.
    plat::FakeClock* m_clock { nullptr };
};

} // namespace

TEST_F(FakeClockTest, HighResTimeHasWholeMilliseconds)
{
    EXPECT_EQ(GetHighResTime(), 0.0);
    m_clock->counter += 1500;   // 1.5 ms
    m_clock->tickCount += 1;
    // 1500 counts are 1.5 ms and are cut to 1 ms. The next 400 make 1.9 ms, which is still cut to
    // 1 rather than rounded to 2.
    EXPECT_DOUBLE_EQ(GetHighResTime(), 0.001);
    m_clock->counter += 400;    // still the same millisecond
    EXPECT_DOUBLE_EQ(GetHighResTime(), 0.001);
}

TEST_F(FakeClockTest, DriftBeyondAHundredMillisecondsIsPulledBackToTheTickCount)
{
    m_clock->Advance(1000);
    EXPECT_DOUBLE_EQ(GetHighResTime(), 1.0);
    // Counter time is now 1160 ms against 1010 ms by tick count. The gap of 150 exceeds 100, so
    // the tick count's 1.010 is returned.
    m_clock->counter += 150 * 1000 + 10 * 1000;   // the counter runs 150 ms ahead
    m_clock->tickCount += 10;
    EXPECT_DOUBLE_EQ(GetHighResTime(), 1.010);
    m_clock->Advance(5);
    EXPECT_DOUBLE_EQ(GetHighResTime(), 1.015);    // the correction is kept
    // The corrected counter time goes from 1015 to 1105 ms while the tick count stays at 1015, a
    // gap of 90 that is left alone.
    m_clock->counter += 90 * 1000;                // within 100 ms: followed as it is
    EXPECT_DOUBLE_EQ(GetHighResTime(), 1.105);
    // The counter reaches 1115 ms and the tick count 1235 ms, so the result jumps forward to the
    // tick count.
    m_clock->counter += 10 * 1000;                // behind by 120: pulled forward
    m_clock->tickCount += 220;
    EXPECT_DOUBLE_EQ(GetHighResTime(), 1.235);
    m_clock->counter -= 500 * 1000;               // a counter running backwards is held
    EXPECT_DOUBLE_EQ(GetHighResTime(), 1.235);
}

TEST_F(FakeClockTest, ForwardLeapNeverRunsTimeBackwards)
{
    m_clock->Advance(2000);
    double before = GetHighResTime();
    m_clock->counter += 5000 * 1000;   // a leap of 5 s while the tick count stands still
    double after = GetHighResTime();
    EXPECT_GE(after, before);
    // The leap may show up to the tolerated drift of 100 ms, but not the 5 s that the counter
    // claims. The exact value is left open.
    EXPECT_LE(after, before + 0.1);
}

TEST_F(FakeClockTest, HighResTimeWrapsAfterTwoToThe32Milliseconds)
{
    // 4294967303 ms have passed, which is 7 modulo 2^32. The tick count moves by the same 7, so
    // the two clocks agree and no drift correction hides the wrap.
    m_clock->counter += int64_t(4294967296LL + 7) * 1000;
    m_clock->tickCount += uint32_t(7);   // the tick count wrapped as well
    EXPECT_DOUBLE_EQ(GetHighResTime(), 0.007);
}

TEST_F(FakeClockTest, AppTimeSumsUnsignedDifferencesAcrossTheWrap)
{
    // App time runs on from whatever earlier tests in the process left behind, so the test
    // compares differences instead of absolute values.
    double start = GetAppTime();
    m_clock->milliseconds = 0xFFFFFF00u;
    double beforeWrap = GetAppTime();
    // From 0xFFFFFF00 to 0x100 is 0x200 in unsigned 32-bit arithmetic, that is 512 ms. A signed or
    // widened subtraction would give a large negative step instead.
    m_clock->milliseconds = 0x100u;
    EXPECT_NEAR(GetAppTime() - beforeWrap, 0.512, 1e-9);
    EXPECT_GE(beforeWrap, start);
}

TEST_F(FakeClockTest, FirstAppTimeIsZero)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");   // a fresh process, the clock unread
    // The child runs the fixture's SetUp itself, so the installed clock is a FakeClock there and
    // the cast holds. The first reading at 99999 ms becomes zero, and 250 ms later the result is
    // 0.25.
    EXPECT_EXIT(
        {
            plat::FakeClock* clock = static_cast<plat::FakeClock*>(&plat::Clock());
            clock->milliseconds = 99999;
            bool firstIsZero = GetAppTime() == 0.0;
            clock->milliseconds += 250;
            EndDeathTestChild(firstIsZero && GetAppTime() == 0.25 ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(FakeClockTest, SleepTruncatesToMilliseconds)
{
    // 0.9 ms becomes 0 and 1.6 ms becomes 1, so fractions are dropped rather than rounded. The
    // negative time is raised to 0, where a plain conversion to unsigned could ask for a huge
    // sleep. Zero sleeps still reach the clock, hence five entries.
    const float seconds[] = { 0.0009f, 0.0f, 0.5f, 0.0016f, -3.0f };
    for (float s : seconds)
        SleepSeconds(s);
    EXPECT_EQ(m_clock->sleeps, (std::vector<uint32_t> { 0, 0, 500, 1, 0 }));
}

TEST_F(FakeClockTest, LocalTimeFieldsAndShortDateTime)
{
    // The order is year, month, day of week, day, hour, minute, second, with Sunday as 0. The
    // short form prints month/day hour:minute without padding, so 8 March, 07:05 gives "3/8 7:5".
    m_clock->now = { 2026, 3, 0, 8, 7, 5, 9 };
    int32_t year, month, dayOfWeek, day, hour, minute, second;
    GetLocalTimeFields(year, month, dayOfWeek, day, hour, minute, second);
    EXPECT_EQ(std::vector<int32_t>({ year, month, dayOfWeek, day, hour, minute, second }),
              std::vector<int32_t>({ 2026, 3, 0, 8, 7, 5, 9 }));
    EXPECT_STREQ(FormatShortDateTime().Text(), "3/8 7:5");
}

TEST_F(FakeClockTest, SplitTime)
{
    struct Case {
        int64_t time;
        std::vector<int32_t> fields;
    };
    // Times that cannot be split yield the fixed fields 1900, 1, 0, 0, 0, 0, 0 instead of leaving
    // the outputs alone.
    const Case cases[] = {
        { -1, { 1900, 1, 0, 0, 0, 0, 0 } },
        { 0, { 1970, 1, 4, 1, 0, 0, 0 } },             // a Thursday
        { 1700000000, { 2023, 11, 2, 14, 22, 13, 20 } }, // a Tuesday (UTC in the fake)
        { int64_t(1) << 60, { 1900, 1, 0, 0, 0, 0, 0 } }, // beyond any calendar
    };
    for (const Case& c : cases) {
        // 77 is no expected value in any row, so a field that SplitTime fails to write shows up in
        // the comparison.
        std::vector<int32_t> got(7, 77);
        SplitTime(c.time, got[0], got[1], got[2], got[3], got[4], got[5], got[6]);
        EXPECT_EQ(got, c.fields) << c.time;
    }
}

TEST(KPlatform, FormatIntoCutsAtTheBuffer)
{
    char buffer[8];
    EXPECT_EQ(FormatInto(buffer, sizeof buffer, "%d-%s", 12, "ab"), 5);
    EXPECT_STREQ(buffer, "12-ab");
    // Eight bytes hold seven characters and the terminator. The result is the length kept, 7, not
    // the 10 characters that the full text would have needed.
    EXPECT_EQ(FormatInto(buffer, sizeof buffer, "%s", "0123456789"), 7);
    EXPECT_STREQ(buffer, "0123456");
}

TEST(KPlatform, ModuleNamesAreCutFromTheProgramPath)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");   // the names are computed once per process
    struct Case {
        const char* path;
        const char* folder;
        const char* baseName;
    };
    // The folder ends after the last separator of either kind and keeps it; the base name ends at
    // the first dot after it, so "client.old.exe" gives "client". A bare file name has an empty
    // folder.
    const Case cases[] = {
        { "/opt/game/client.old", "/opt/game/", "client" },
        { "C:\\Game\\client.old.exe", "C:\\Game\\", "client" },
        { "client.exe", "", "client" },
    };
    for (const Case& c : cases)
        EXPECT_EXIT(
            {
                plat::SetModuleFileName(c.path);
                bool same = strcmp(GetModuleDir(), c.folder) == 0 && strcmp(GetModuleBaseName(), c.baseName) == 0;
                plat::SetModuleFileName("/elsewhere/other.exe");   // kept from the first use
                same = same && strcmp(GetModuleBaseName(), c.baseName) == 0;
                EndDeathTestChild(same ? 0 : 2);
            },
            ::testing::ExitedWithCode(0), "")
            << c.path;
}

TEST(KPlatform, FileHelpers)
{
    // The process id keeps test runs that overlap from sharing a folder, and remove_all clears
    // what an aborted run with the same id may have left.
    fs::path root = fs::temp_directory_path() / ("kplatform-files-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "Sub");
    // The helpers are given backslashes and names in the wrong case on purpose: they have to map
    // both onto the real, case-sensitive paths.
    std::string base = root.string() + "\\";
    std::ofstream(root / "Sub" / "Data.BIN", std::ios::binary) << "12345";
    std::ofstream(root / "Sub" / "new.tmp", std::ios::binary) << "ab";

    EXPECT_EQ(GetFileSizeByName((base + "sub\\data.bin").c_str()), 5);
    EXPECT_EQ(GetFileSizeByName((base + "sub\\missing").c_str()), -1);
    // The first name is the file to replace and the second the file that takes its place: the size
    // goes from 5 bytes to 2 and new.tmp is gone.
    EXPECT_TRUE(ReplaceFileByName((base + "SUB\\DATA.bin").c_str(), (base + "sub\\NEW.TMP").c_str()));
    EXPECT_EQ(GetFileSizeByName((base + "sub\\data.bin").c_str()), 2);
    EXPECT_FALSE(fs::exists(root / "Sub" / "new.tmp"));
    EXPECT_TRUE(fs::exists(root / "Sub" / "Data.BIN"));   // the existing name in another case
    EXPECT_FALSE(ReplaceFileByName((base + "sub\\data.bin").c_str(), (base + "sub\\gone.tmp").c_str()));
    EXPECT_EQ(GetFileSizeByName((base + "sub\\data.bin").c_str()), 2);   // not lost

    fs::permissions(root / "Sub" / "Data.BIN", fs::perms::owner_read);
    DeleteFileByName((base + "sub\\data.bin").c_str(), true);
    EXPECT_FALSE(fs::exists(root / "Sub" / "Data.BIN"));
    DeleteFileByName((base + "sub\\data.bin").c_str(), false);   // silent

    EXPECT_TRUE(MakeDirectory((base + "Shot").c_str()));
    // A directory that exists under another case counts as success, whereas a missing parent, as
    // in "x\y" below, is a failure because parents are not created.
    EXPECT_TRUE(MakeDirectory((base + "shot").c_str()));
    EXPECT_FALSE(MakeDirectory((base + "x\\y").c_str()));
    fs::remove_all(root);
}

TEST(KPlatform, ListDirectoryLeavesOutDotsAndFollowsFlags)
{
    fs::path root = fs::temp_directory_path() / ("kplatform-list-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "Level");
    std::ofstream(root / "a.pkg") << "";
    std::string pattern = root.string() + "\\*";
    KArray<KString> both = ListDirectory(pattern.c_str(), true, true);
    // The pattern also covers "." and "..", so a count of 2 shows that both were left out.
    ASSERT_EQ(both.Count(), 2);
    EXPECT_STREQ(both[0].Text(), "Level");
    EXPECT_STREQ(both[1].Text(), "a.pkg");
    EXPECT_EQ(ListDirectory(pattern.c_str(), false, false).Count(), 0);
    EXPECT_EQ(ListDirectory(pattern.c_str(), false, true).Count(), 1);
    fs::remove_all(root);
}

namespace {

// Shared by both threads: value is a plain int that the lock must protect, while done is atomic so
// that the main thread can poll it without the lock.
struct LockedCounter {
    KLock* lock { CreateLock() };
    std::atomic<int> done { 0 };
    int value { 0 };
};

uint32_t AddUnderLock(void* parameter)
{
    auto* counter = static_cast<LockedCounter*>(parameter);
    for (int i = 0; i < 5000; ++i) {
        Lock(counter->lock);
        // The second Lock by the same thread would block forever if the lock were not recursive.
        // Each one needs its own Unlock before the other thread can enter.
        Lock(counter->lock);
        ++counter->value;
        Unlock(counter->lock);
        Unlock(counter->lock);
    }
    // Raised after the last Unlock, so a count of 2 means neither thread will touch the lock again
    // and it can be deleted.
    counter->done.fetch_add(1, std::memory_order_release);
    ExitCurrentThread(0);
}

} // namespace

TEST(KPlatform, ThreadsAndRecursiveLocks)
{
    LockedCounter counter;
    StartThread(AddUnderLock, &counter);
    StartThread(AddUnderLock, &counter);
    // The bound ends the wait after 5000 sleeps of at least 1 ms, so a thread that hangs fails the
    // test instead of blocking it.
    for (int i = 0; i < 5000 && counter.done.load(std::memory_order_acquire) < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(counter.done.load(), 2);
    Lock(counter.lock);
    EXPECT_EQ(counter.value, 10000);
    Unlock(counter.lock);
    DeleteLock(counter.lock);
    EXPECT_GE(GetProcessorCount(), 1);
}

TEST(KPlatform, QuitRequestPostsOnceAndStaysSet)
{
    // Runs in a child because the request cannot be taken back and would otherwise leak into later
    // tests. Asking IsQuitRequested twice shows that reading the flag does not clear it.
    EXPECT_EXIT(
        {
            int32_t posted = plat::PostedQuitCount();
            bool before = IsQuitRequested();
            RequestQuit(false);
            bool ok = !before && IsQuitRequested() && plat::PostedQuitCount() == posted + 1;
            EndDeathTestChild(ok && IsQuitRequested() ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
    // With true the process ends inside RequestQuit with code 1. If the call returned, the child
    // would end with 0 and the expectation would fail.
    EXPECT_EXIT(
        {
            RequestQuit(true);
            EndDeathTestChild(0);
        },
        ::testing::ExitedWithCode(1), "");
}

TEST(KPlatform, ShellOpenGoesToTheShellLayer)
{
    auto shell = std::make_unique<plat::HeadlessShell>();
    plat::HeadlessShell* recorded = shell.get();
    plat::InstallShell(std::move(shell));
    // Results above 32 mean success, as with ShellExecute on Windows. The null parameters arrive
    // in the record as an empty string.
    EXPECT_GT(ShellOpen("http://127.0.0.1/help", nullptr), 32);
    ASSERT_EQ(recorded->calls.size(), 1u);
    EXPECT_EQ(recorded->calls[0].file, "http://127.0.0.1/help");
    EXPECT_EQ(recorded->calls[0].parameters, "");
    plat::InstallShell(nullptr);
}

namespace {

// Puts a clipboard held in memory behind the clipboard functions, so the tests neither read nor
// overwrite the user's own. The raw pointer is valid while that clipboard is installed.
class ClipboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto clipboard = std::make_unique<plat::MemoryClipboard>();
        m_clipboard = clipboard.get();
        plat::InstallClipboard(std::move(clipboard));
    }
    void TearDown() override { plat::InstallClipboard(nullptr); }
    plat::MemoryClipboard* m_clipboard { nullptr };
};

} // namespace

TEST_F(ClipboardTest, TrailingHalfCharacterEmptiesTheText)
{
    struct Case {
        const char* content;
        const char* expected;
    };
    // The decision rests on the last two bytes: a high byte at the end with no high byte before it
    // is taken for half a character, and then the whole text is dropped, not just that byte.
    const Case cases[] = {
        { "abc", "abc" },
        { "ab\xB0", "" },             // a lead byte after an ASCII byte
        { "\xB0", "" },               // one byte: preceded by nothing
        { "a\xC4\xE3", "a\xC4\xE3" }, // two high bytes: returned whole
        { "", "" },
    };
    for (const Case& c : cases) {
        m_clipboard->content = c.content;
        // The old content shows that GetClipboardText overwrites its output even when there is
        // nothing to return.
        KString text("stale");
        GetClipboardText(text);
        EXPECT_STREQ(text.Text(), c.expected) << c.content;
    }
    m_clipboard->content.reset();
    KString text("stale");
    GetClipboardText(text);
    EXPECT_TRUE(text.IsEmpty());
    m_clipboard->content = "x";
    m_clipboard->cannotOpen = true;
    GetClipboardText(text);
    EXPECT_TRUE(text.IsEmpty());
}

TEST_F(ClipboardTest, SetTextRoundTripsAndFailsToOpen)
{
    EXPECT_TRUE(SetClipboardText("\xC4\xE3\xBA\xC3 copy"));
    KString text;
    GetClipboardText(text);
    EXPECT_STREQ(text.Text(), "\xC4\xE3\xBA\xC3 copy");
    // Both calls have to close the clipboard again, since one left open would keep others from
    // using it.
    EXPECT_FALSE(m_clipboard->isOpen);
    m_clipboard->cannotOpen = true;
    EXPECT_FALSE(SetClipboardText("other"));
    // A failed open returns before anything is emptied, so the earlier text survives.
    EXPECT_EQ(*m_clipboard->content, "\xC4\xE3\xBA\xC3 copy");
}

TEST_F(ClipboardTest, RefusedDataRaisesTheErrorText)
{
    m_clipboard->refuseWithError = 1418;
    TempFolder folder;   // where the crash dump lands
    // The directory change happens in the child, so the parent keeps its working directory.
    // Refused data is fatal, unlike a failed open, which just returns false.
    EXPECT_EXIT(
        {
            fs::current_path(folder.Path());
            SetClipboardText("x");
        },
        ::testing::ExitedWithCode(1), "SetClipboardData failed with error code 1418");
}

TEST(KPlatform, AnsiToUtf16CharTakesTheFirstGbkCharacter)
{
    EXPECT_EQ(AnsiToUtf16Char("A"), 0x41);
    // The bytes C4 E3 form one GBK character and give a single UTF-16 unit; the second pair is
    // ignored. Empty text and a byte that starts no character both give -1.
    EXPECT_EQ(AnsiToUtf16Char("\xC4\xE3\xBA\xC3"), 0x4F60);   // 你好
    EXPECT_EQ(AnsiToUtf16Char(""), -1);
    EXPECT_EQ(AnsiToUtf16Char("\xFF"), -1);
}
