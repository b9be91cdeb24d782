/*
 * Runs whole launcher sessions in a temporary game folder, with a shell script standing as the
 * client, and checks what they leave behind. A test builds a setup, constructs the session, fills
 * in the world list address, calls Run and then compares the result, the recorded requests and the
 * files of the folder. The cases are a good update with login and client start, a corrupt package,
 * and a download held past the idle limit. A last test looks at the package bytes alone, without a
 * session run.
 */
#include "LauncherSession.h"

#include "Md5Hex.h"
#include "LauncherSettings.h"
#include "PlatHttp.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sys/wait.h>
#include <thread>

namespace {

// Kept distinctive because the first test searches the folder's files for this very text.
constexpr const char* kPassword = "Juniper-Gate7";

// Writes what it was handed: the text, its argv, its folder and two values of its environment.
constexpr const char* kStubClient =
    "#!/bin/sh\n"
    "printf '%s' \"$LAUNCH_COMMAND_LINE\" > received.tmp\n"
    "printf '%s|%s' \"$0\" \"$#\" > argv.txt\n"
    "pwd > folder.txt\n"
    "printf '%s|%s|%s' \"$TALVOR_PLAY_FEED\" \"$LIBGL_ALWAYS_SOFTWARE\" \"${DISPLAY-unset}\" > environment.txt\n"
    "mv received.tmp received.txt\n";

class LauncherSessionRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder.Write("Talvor.exe", kStubClient);
        // The stub is started as a program, so it needs the execute permission.
        std::filesystem::permissions(m_folder.Path("Talvor.exe"), std::filesystem::perms::owner_all);
        m_folder.Write("Data/Old.txt", "old text");
        m_folder.Write("Data/Kept.txt", "kept text");
    }

    LauncherSessionSetup MakeSetup(bool corrupt) const
    {
        LauncherSessionSetup setup;
        setup.gameFolder = m_folder.Path();
        setup.password = kPassword;
        setup.updateFiles = { { "Data/Old.txt", "updated text" },
                              { "Data/New/Added.bin", std::string(70000, 'x') + "end" },
                              { "Talvor.ini", "[Net]\r\n" } };
        setup.corruptUpdate = corrupt;
        setup.environment = { "TALVOR_PLAY_FEED=feed.txt", "LIBGL_ALWAYS_SOFTWARE=1" };
        setup.reply.userid = 4711;
        setup.reply.login = "walker";
        setup.reply.addiction = "0";
        setup.reply.loginDate = "2026-12-19";
        setup.reply.vt = "3600";
        setup.reply.vl = "1";
        // Left empty on purpose of the format: the expected client text must still keep its place,
        // as the two bars in "1||Kq7Vd2Lx".
        setup.reply.vd = "";
        setup.reply.key = "Kq7Vd2Lx";
        setup.reply.auth = "Au93Fz";
        return setup;
    }
    std::string Folder() const { return m_folder.Path() + "/"; }

    // Every file below the folder, by its relative name.
    std::map<std::string, std::string> Files() const
    {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_folder.Path()))
            if (entry.is_regular_file()) {
                std::string name = std::filesystem::relative(entry.path(), m_folder.Path()).string();
                files[name] = m_folder.Read(name);
            }
        return files;
    }
    // Polls up to 500 times, 10 ms apart, so about five seconds. When the file never comes it
    // returns "<missing>", which then fails the caller's comparison.
    std::string WaitForFile(const std::string& name) const
    {
        for (int i = 0; i < 500 && m_folder.Read(name) == "<missing>"; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return m_folder.Read(name);
    }

    TempFolder m_folder;
};

TEST_F(LauncherSessionRun, UpdatesLogsInAndStartsTheClientWithItsExactText)
{
    LauncherSession session(MakeSetup(false));
    // The address comes from the session itself, so it can be filled in only after construction
    // and must be set before Run.
    session.Setup().worldListUrl = session.Url("/worldlist.xml");
    std::filesystem::path here = std::filesystem::current_path();
    // A known value lets the test tell both sides apart: the stub must report "unset", while this
    // process must have the value back after Run.
    setenv("DISPLAY", ":97", 1);
    LauncherSessionResult result = session.Run();
    // The process is as it was; only the run went without a display.
    EXPECT_EQ(std::filesystem::current_path(), here);
    EXPECT_STREQ(getenv("DISPLAY"), ":97");
    unsetenv("DISPLAY");

    EXPECT_EQ(result.updateExitCode, 0);
    EXPECT_EQ(result.loginExitCode, 1);
    // The streamed front() is evaluated only when the check fails, that is when the list has an
    // entry.
    EXPECT_TRUE(result.messages.empty()) << result.messages.front();
    EXPECT_TRUE(result.failures.empty()) << result.failures.front();

    // The update is in place, the version with it.
    EXPECT_EQ(m_folder.Read("Data/Old.txt"), "updated text");
    EXPECT_EQ(m_folder.Read("Data/New/Added.bin"), std::string(70000, 'x') + "end");
    EXPECT_EQ(m_folder.Read("Data/Kept.txt"), "kept text");
    EXPECT_EQ(m_folder.Read("tlversion.vsn"), "[VERSION]\r\nbuild=1043\r\nver=1.0.1043\r\n");
    EXPECT_FALSE(std::filesystem::exists(m_folder.Path(".wendrel-staging")));

    std::string text = "Talvor.exe \"" + Folder() + "Talvor.exe\" dev:Vale " + session.Url("/worldlist.xml")
        + " 4711 walker|0|2026-12-19|3600|1||Kq7Vd2Lx|Au93Fz";
    EXPECT_EQ(ExpectedClientCommandLine(session.Setup()), text);
    // Must stop the test on another count, because both entries are indexed below: first the
    // launcher's own program, then the client.
    ASSERT_EQ(result.starts.size(), 2u);
    EXPECT_EQ(result.starts[0].program, Folder() + "Wendrel.exe");
    EXPECT_EQ(result.starts[0].commandLine, Folder() + "Wendrel.exe");
    ASSERT_TRUE(result.clientStart);
    EXPECT_EQ(*result.clientStart, result.starts[1]);
    EXPECT_EQ(result.clientStart->commandLine, text);
    EXPECT_EQ(result.clientStart->program, Folder() + "Talvor.exe");

    // The stub really ran, in the game folder, with the text and the extra environment.
    ASSERT_GT(result.clientPid, 0);
    // The check above has to end the test first, since waitpid with -1 would wait for any child.
    // Waiting also reaps the stub and makes sure its files are complete before they are read.
    int status = -1;
    ASSERT_EQ(waitpid(result.clientPid, &status, 0), result.clientPid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(WaitForFile("received.txt"), text);
    // The argument count is 0: the text reaches the client through LAUNCH_COMMAND_LINE, not
    // through its argv.
    EXPECT_EQ(m_folder.Read("argv.txt"), Folder() + "Talvor.exe|0");
    // pwd ends its output with a newline, which is cut off before the comparison.
    EXPECT_EQ(std::filesystem::path(m_folder.Read("folder.txt").substr(0, m_folder.Read("folder.txt").size() - 1)),
              std::filesystem::path(m_folder.Path()));
    EXPECT_EQ(m_folder.Read("environment.txt"), "feed.txt|1|unset");

    std::string digest = PasswordDigest(kPassword, kBuiltInLoginSalt);
    // Compared as a whole list, so order and number count too: the zone list is asked for again
    // after the package, before the login.
    const std::vector<std::string> targets = { "/zonelist.xml", "/upd/TLVR1042.tlupd", "/zonelist.xml",
                                               "/interface/login.php?u=walker&p=" + digest + "&g=vr&t=xml&s=1" };
    EXPECT_EQ(result.requestTargets, targets);

    // Neither the password nor its digest lands in a file or the log.
    for (const auto& [name, bytes] : Files()) {
        EXPECT_EQ(bytes.find(kPassword), std::string::npos) << name;
        EXPECT_EQ(bytes.find(digest), std::string::npos) << name;
    }
    EXPECT_EQ(m_folder.Read("tlAccount.txt").find("walker"), 0u);
}

TEST_F(LauncherSessionRun, ACorruptPackageShowsItsMessageAndLeavesTheGameAsItWas)
{
    LauncherSession session(MakeSetup(true));
    session.Setup().worldListUrl = session.Url("/worldlist.xml");
    // Taken before Run, as the state the failed update has to return to.
    std::map<std::string, std::string> before = Files();
    LauncherSessionResult result = session.Run();

    EXPECT_EQ(result.updateExitCode, 0);
    EXPECT_EQ(result.messages, std::vector<std::string> { "message 25" });
    EXPECT_TRUE(result.failures.empty()) << result.failures.front();
    // Still -1 where the good run has 1: the session ends at the update, so no login request and
    // no program start follow.
    EXPECT_EQ(result.loginExitCode, -1);
    EXPECT_TRUE(result.starts.empty());
    EXPECT_FALSE(result.clientStart);
    EXPECT_EQ(result.clientPid, -1);
    const std::vector<std::string> targets = { "/zonelist.xml", "/upd/TLVR1042.tlupd" };
    EXPECT_EQ(result.requestTargets, targets);

    // Every game file as it was, nothing of the package added, the version restored.
    std::map<std::string, std::string> after = Files();
    // Goes by the earlier names, so files the run itself adds do not fail here; those of the
    // package are ruled out next.
    for (const auto& [name, bytes] : before)
        EXPECT_EQ(after[name], bytes) << name;
    for (const char* added : { "Data/New/Added.bin", "Talvor.ini", "TLVR1042.tlupd" })
        EXPECT_EQ(after.count(added), 0u) << added;
    EXPECT_FALSE(std::filesystem::exists(m_folder.Path("Data/New")));
    EXPECT_FALSE(std::filesystem::exists(m_folder.Path(".wendrel-staging")));
    EXPECT_EQ(m_folder.Read("tlversion.vsn"), "[VERSION]\r\nbuild=1041\r\nver=1.0.1041\r\n");
}

// The session holds the download while it looks at the update window; on a
// loaded machine that takes longer than the launcher's idle limit, which
// must not break the download off.
TEST_F(LauncherSessionRun, ADownloadHeldLongerThanTheIdleLimitCompletes)
{
    // Lowers the process-wide idle limit to 300 ms. The member initialiser saves the old value
    // before the constructor body changes it, and the destructor puts it back however the test
    // ends. Declared ahead of the session, it outlives it.
    struct IdleLimit {
        uint32_t was { plat::HttpDefaults().idleTimeoutMs };
        IdleLimit() { plat::HttpDefaults().idleTimeoutMs = 300; }
        ~IdleLimit() { plat::HttpDefaults().idleTimeoutMs = was; }
    } limit;
    LauncherSessionSetup setup = MakeSetup(false);
    // The hook keeps a reference to this counter, so it is declared before the session that holds
    // the hook.
    std::atomic<int> holds { 0 };
    setup.holdDownload = [&holds] {
        ++holds;
        // Five times the lowered limit of 300 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    };
    LauncherSession session(std::move(setup));
    session.Setup().worldListUrl = session.Url("/worldlist.xml");
    LauncherSessionResult result = session.Run();
    if (result.clientPid > 0)
        waitpid(result.clientPid, nullptr, 0);

    // Shows that the hold took place; without it the remaining checks would pass on an ordinary
    // download.
    EXPECT_EQ(holds, 1);
    EXPECT_EQ(result.updateExitCode, 0);
    EXPECT_TRUE(result.messages.empty()) << result.messages.front();
    // Compared inside EXPECT_TRUE so that a failure does not print 70003 bytes.
    EXPECT_TRUE(m_folder.Read("Data/New/Added.bin") == std::string(70000, 'x') + "end");
    EXPECT_EQ(m_folder.Read("tlversion.vsn"), "[VERSION]\r\nbuild=1043\r\nver=1.0.1043\r\n");
    EXPECT_TRUE(result.clientStart);
}

// Builds one package twice, differing only in corruptUpdate. A stored item's bytes directly follow
// its name, so name and content can be searched as one string.
TEST(LauncherSessionPackage, TheCorruptPackageHoldsItsLastItemStoredWithOneBitFlipped)
{
    LauncherSessionSetup setup;
    setup.updateFiles = { { "a.txt", "first" }, { "b.txt", "second item" } };
    std::string sound = MakeUpdatePackage(setup);
    setup.corruptUpdate = true;
    std::string corrupt = MakeUpdatePackage(setup);
    // An empty package would pass the search below, which expects to find nothing.
    ASSERT_FALSE(sound.empty());
    EXPECT_EQ(sound.find("b.txt" "second item"), std::string::npos);   // deflated
    // "s" is 0x73 and "S" is 0x53, so the capital letter is the one flipped bit, 0x20.
    EXPECT_NE(corrupt.find("b.txt" "Second item"), std::string::npos);
    EXPECT_EQ(corrupt.find("b.txt" "second item"), std::string::npos);
}

} // namespace
