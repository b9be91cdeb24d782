#include "PlatCrash.h"

#include "PlatThreads.h"
#include "TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

// This program's report stage: it tells how it was started, and with the
// crash value "StageFails" it fails the way the fatal path would.
void RunCrashReportStage(int32_t dumpResult)
{
    sigset_t blocked;
    sigprocmask(SIG_SETMASK, nullptr, &blocked);
    int count = 0;
    for (int signal = 1; signal < NSIG; ++signal)
        count += sigismember(&blocked, signal) == 1;
    fprintf(stderr, "stage: result %d, %d signals blocked, text \"%s\"\n", dumpResult, count,
            plat::CrashValue("ErrorText").c_str());
    if (plat::CrashValue("StageFails") == "yes") {
        plat::SetCrashValue("ErrorText", "the stage failed");
        plat::InstallCrashHandler();
        plat::RaiseBreakpoint();
        plat::RunReportStageNow(0);
        _exit(1);
    }
}

namespace {

// Each death test crashes in its own folder, where the dump appears.
class PlatCrash : public ::testing::Test {
protected:
    void EnterFolder() const { fs::current_path(m_folder.Path()); }

    TempFolder m_folder;
};

// Notes the top of its own stack, then fails.
uint32_t NoteStackTopAndCrash(void*)
{
    pthread_attr_t attributes;
    void* low = nullptr;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        pthread_attr_getstack(&attributes, &low, &size);
        pthread_attr_destroy(&attributes);
    }
    std::ofstream("top.txt") << uintptr_t(low) + size;
    raise(SIGSEGV);
    return 0;
}

} // namespace

TEST_F(PlatCrash, ReportStageStartsWithNoSignalBlocked)
{
    EXPECT_EXIT(
        {
            EnterFolder();
            plat::InstallCrashHandler();
            plat::SetCrashValue("ErrorText", "bad access");
            raise(SIGSEGV);
        },
        ::testing::ExitedWithCode(1), HasSubstr("stage: result 0, 0 signals blocked, text \"bad access\""));
    EXPECT_EQ(m_folder.Read(plat::kCrashDumpFileName).rfind("TalvorCrash 1\nsignal 11 ", 0), 0u);
}

TEST_F(PlatCrash, StageThatFailsItselfEndsWithoutAnotherStage)
{
    EXPECT_EXIT(
        {
            EnterFolder();
            plat::InstallCrashHandler();
            plat::SetCrashValue("StageFails", "yes");
            plat::SetCrashValue("ErrorText", "first");
            plat::RaiseBreakpoint();
        },
        ::testing::ExitedWithCode(1),
        AllOf(HasSubstr("text \"first\""), HasSubstr("Bug report: the stage failed"),
              Not(HasSubstr("text \"the stage failed\""))));
    // The dump is the crashed program's, not one of the stage.
    EXPECT_EQ(m_folder.Read(plat::kCrashDumpFileName).rfind("TalvorCrash 1\nsignal 5 ", 0), 0u);
}

TEST_F(PlatCrash, TheDumpIsReadableByTheUserAlone)
{
    // An older dump that others could read is no excuse to go on so.
    std::ofstream(m_folder.Path(plat::kCrashDumpFileName)) << "old";
    fs::permissions(m_folder.Path(plat::kCrashDumpFileName), fs::perms(0644));
    EXPECT_EXIT(
        {
            EnterFolder();
            umask(0);
            plat::InstallCrashHandler();
            raise(SIGSEGV);
        },
        ::testing::ExitedWithCode(1), HasSubstr("stage: result 0"));
    EXPECT_EQ(fs::status(m_folder.Path(plat::kCrashDumpFileName)).permissions(), fs::perms(0600));
    EXPECT_EQ(m_folder.Read(plat::kCrashDumpFileName).rfind("TalvorCrash 1\nsignal 11 ", 0), 0u);
    // Written aside and renamed: nothing is left beside it.
    EXPECT_FALSE(fs::exists(m_folder.Path(std::string(plat::kCrashDumpFileName) + ".tmp")));
    fs::remove(m_folder.Path(plat::kCrashDumpFileName));
    EXPECT_EXIT(
        {
            EnterFolder();
            umask(0);
            plat::InstallCrashHandler();
            raise(SIGSEGV);
        },
        ::testing::ExitedWithCode(1), HasSubstr("stage: result 0"));
    EXPECT_EQ(fs::status(m_folder.Path(plat::kCrashDumpFileName)).permissions(), fs::perms(0600));
}

// The stack copy holds the failing thread's own stack only: memory beyond
// it may belong to anything, the heap included.
TEST_F(PlatCrash, StackCopyEndsAtTheThreadsOwnStack)
{
    EXPECT_EXIT(
        {
            EnterFolder();
            plat::InstallCrashHandler();
            plat::StartThread(NoteStackTopAndCrash, nullptr);
            for (;;)
                pause();
        },
        ::testing::ExitedWithCode(1), "");
    std::string dump = m_folder.Read(plat::kCrashDumpFileName);
    size_t marker = dump.find("\nstack 0x");
    ASSERT_NE(marker, std::string::npos);
    size_t bytesStart = dump.find('\n', marker + 1) + 1;
    uint64_t stackPointer = strtoull(dump.c_str() + marker + 7, nullptr, 16);
    uint64_t top = strtoull(m_folder.Read("top.txt").c_str(), nullptr, 10);
    ASSERT_NE(top, 0u);
    EXPECT_GT(dump.size(), bytesStart);
    EXPECT_LE(stackPointer + (dump.size() - bytesStart), top);
}
