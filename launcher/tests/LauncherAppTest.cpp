/*
 * Walks the launcher through its start-up with replaceable steps and checks which of them run,
 * which message appears and which exit code comes back. The order is settings check, install path,
 * relaunch, zone list, update check and then the window for the mode, and a failure at one stage
 * keeps the later ones from running. Further tests cover the lifetime of the context, above all
 * when a worker thread is still using it at exit. The last test checks how a command line is split
 * into words.
 */
#include "LauncherApp.h"
#include "LauncherTestFolder.h"
#include "MessageDlg.h"

#include <chrono>
#include <thread>

namespace {

// Start-up steps that count their calls and answer as told.
struct FakeSteps {
    int registered = 0, relaunched = 0, zoneLists = 0, updateWindows = 0, mainWindows = 0;
    // Tells a step that was not called from one called with an empty argument.
    std::string relaunchArgument = "<none>";
    int32_t relaunchResult = 0;
    bool zoneListResult = true;
    LauncherMode mode = ModeMain;

    // The steps hold a pointer to this object and read its results when called, so it must outlive
    // them, and a result set after this call still counts.
    LauncherSteps Steps()
    {
        LauncherSteps steps;
        steps.registerInstallPath = [this] { ++registered; };
        steps.relaunchFromCopy = [this](const std::string& argument) {
            ++relaunched;
            relaunchArgument = argument;
            return relaunchResult;
        };
        steps.loadZoneList = [this] {
            ++zoneLists;
            return zoneListResult;
        };
        // Stands in for the update check, whose outcome is the mode that it leaves in the context.
        steps.checkForUpdate = [this] { GetLauncherContext()->mode = mode; };
        steps.showUpdateWindow = [this] { ++updateWindows; };
        steps.showMainWindow = [this] { ++mainWindows; };
        return steps;
    }
};

class LauncherStartup : public LauncherTestFolder {
protected:
    std::vector<plat::ModalRecord> Modals() const { return plat::TheDialogModel().Modals(); }
    FakeSteps fake;
};

TEST_F(LauncherStartup, MissingSettingsFileShowsOnlyTheBig5Text)
{
    for (const char* missing : { "tllocalstr.ini", "tlversion.vsn" }) {
        plat::TheDialogModel().Reset();
        WriteSettings();
        m_folder.Write("WendrelConfig.ini", "[testConfig]\r\n");
        // One file is taken away at a time, after both were written again, so either loss alone
        // must stop the start.
        std::filesystem::remove(m_folder.Path(missing));
        FakeSteps steps;
        EXPECT_EQ(WendrelMain("Wendrel.exe", steps.Steps()), 0);

        auto modals = Modals();
        ASSERT_EQ(modals.size(), 1u) << missing;
        EXPECT_EQ(modals[0].templateId, kMessageTemplate);
        // The text stays in Big5 bytes in the record and is converted just for drawing.
        EXPECT_EQ(modals[0].text, kMissingFilesBig5);
        EXPECT_EQ(plat::ConvertText(modals[0].text, plat::CodePage::Big5, plat::CodePage::Utf8),
                  "\xE7\xBC\xBA\xE5\xB0\x91\xE6\x96\x87\xE4\xBB\xB6\xEF\xBC\x8C\xE8\xAB\x8B\xE9\x87\x8D"
                  "\xE6\x96\xB0\xE5\xAE\x89\xE8\xA3\x9D");
        // Drawn as the characters it stands for: the first is "缺".
        EXPECT_EQ(plat::ConvertText(plat::TheDialogModel().TextAt(kMessageTemplate, 60, 100), plat::CodePage::Gbk,
                                    plat::CodePage::Utf8),
                  "\xE7\xBC\xBA");
        // The counters only go up, so a sum of 0 means that none of the three steps ran.
        EXPECT_EQ(steps.registered + steps.relaunched + steps.zoneLists, 0) << missing;
        EXPECT_EQ(m_folder.Read("log1.txt"), "<missing>");
    }
}

TEST_F(LauncherStartup, TestSettingsWithoutTestFileShowMessage26AndStop)
{
    // "1" asks for the test settings, which need a further file that this test does not write.
    WriteSettings("1");
    EXPECT_EQ(WendrelMain("Wendrel.exe", fake.Steps()), 0);
    auto modals = Modals();
    ASSERT_EQ(modals.size(), 1u);
    EXPECT_EQ(modals[0].tag, 26);
    EXPECT_EQ(modals[0].text, "message 26");
    EXPECT_EQ(fake.registered + fake.relaunched + fake.zoneLists, 0);
}

TEST_F(LauncherStartup, RelaunchResultDecidesWhetherTheStartGoesOn)
{
    // 2 is a failed copy and shows message 27, 1 means that the copy is running and this process
    // ends quietly, and 0 goes on to the zone list.
    struct Case {
        int32_t result;
        int32_t message;   // -1: none
        int zoneLists;
    } cases[] = { { 2, 27, 0 }, { 1, -1, 0 }, { 0, -1, 1 } };
    for (const Case& c : cases) {
        plat::TheDialogModel().Reset();
        // The log must match exactly below, so lines from an earlier case may not remain.
        std::filesystem::remove(m_folder.Path("log1.txt"));
        WriteSettings("0");
        FakeSteps steps;
        steps.relaunchResult = c.result;
        EXPECT_EQ(WendrelMain("Wendrel.exe", steps.Steps()), 0);
        auto modals = Modals();
        ASSERT_EQ(modals.size(), c.message < 0 ? 0u : 1u) << c.result;
        if (c.message >= 0) {
            EXPECT_EQ(modals[0].tag, c.message);
        }
        // The install path is registered whatever the relaunch answers.
        EXPECT_EQ(steps.registered, 1);
        EXPECT_EQ(steps.zoneLists, c.zoneLists);
        EXPECT_EQ(m_folder.Read("log1.txt"), c.result == 0 ? "-----LCS_OK-----\n" : "<missing>");
    }
}

TEST_F(LauncherStartup, ZoneListFailureShowsMessage31)
{
    WriteSettings("0");
    fake.zoneListResult = false;
    WendrelMain("Wendrel.exe", fake.Steps());
    auto modals = Modals();
    ASSERT_EQ(modals.size(), 1u);
    EXPECT_EQ(modals[0].tag, 31);
    EXPECT_EQ(fake.mainWindows + fake.updateWindows, 0);
}

TEST_F(LauncherStartup, ModeChoosesTheWindow)
{
    // Apply and login have no window of their own here, and the start still ends with 0 and no
    // message.
    struct Case {
        LauncherMode mode;
        int updateWindows, mainWindows;
    } cases[] = { { ModeDownload, 1, 0 }, { ModeMain, 0, 1 }, { ModeApply, 0, 0 }, { ModeLogin, 0, 0 } };
    for (const Case& c : cases) {
        WriteSettings("0");
        FakeSteps steps;
        steps.mode = c.mode;
        EXPECT_EQ(WendrelMain("Wendrel.exe", steps.Steps()), 0);
        EXPECT_EQ(steps.updateWindows, c.updateWindows);
        EXPECT_EQ(steps.mainWindows, c.mainWindows);
        EXPECT_TRUE(Modals().empty());
    }
}

TEST_F(LauncherStartup, RelaunchGetsTheFirstArgumentThatIsNoFlag)
{
    // Words that begin with "/" or "-" are passed over, so "/flag -x token" yields "token". Quotes
    // group and are dropped even in the middle of a word, which keeps an address and a token with
    // blanks together as one argument.
    struct Case {
        const char* commandLine;
        const char* argument;
    } cases[] = {
        { "Wendrel.exe", "" },
        { "\"C:\\Game Folder\\_Wendrel.bin\" http://127.0.0.1:9/zonelist.xml", "http://127.0.0.1:9/zonelist.xml" },
        { "_Wendrel.bin http://a/zonelist.xml,\"WEB token with spaces\"", "http://a/zonelist.xml,WEB token with spaces" },
        { "Wendrel.exe /flag -x token", "token" },
        { "Wendrel.exe \"a \\\"quoted\\\" word\"", "a \"quoted\" word" },
    };
    for (const Case& c : cases) {
        WriteSettings("0");
        FakeSteps steps;
        // Ends the run right after the relaunch step, which has the argument by then.
        steps.relaunchResult = 1;
        WendrelMain(c.commandLine, steps.Steps());
        EXPECT_EQ(steps.relaunchArgument, c.argument) << c.commandLine;
    }
}

TEST_F(LauncherStartup, ContextLivesOnlyDuringTheRun)
{
    WriteSettings("0");
    LauncherContext* seen = nullptr;
    LauncherSteps steps = fake.Steps();
    steps.showMainWindow = [&] { seen = GetLauncherContext(); };
    WendrelMain("Wendrel.exe", steps);
    // Only the pointer's value is compared; what it pointed to has gone by now.
    EXPECT_NE(seen, nullptr);
    EXPECT_EQ(GetLauncherContext(), nullptr);
    EXPECT_EQ(GetLauncherApp(), nullptr);
}

TEST_F(LauncherStartup, ExitLauncherEndsTheProgramWithItsCode)
{
    WriteSettings("0");
    LauncherSteps steps = fake.Steps();
    bool after = false;
    steps.showMainWindow = [&] {
        // Does not return to the step, so the line after it is not reached and the code becomes
        // WendrelMain's result.
        ExitLauncher(1);
        after = true;
    };
    EXPECT_EQ(WendrelMain("Wendrel.exe", steps), 1);
    EXPECT_FALSE(after);
    EXPECT_EQ(GetLauncherContext(), nullptr);
}

TEST_F(LauncherStartup, ExitStopsTheWorkerAndAbortsItsTransferBeforeTheContextGoes)
{
    WriteSettings("0");
    std::atomic<bool> aborted { false }, sawStop { false }, finished { false };
    LauncherSteps steps = fake.Steps();
    steps.showUpdateWindow = [&] {
        LauncherApp* app = GetLauncherApp();
        // Called at exit to break off a running transfer. The worker below waits for nothing else,
        // so without the call it would not end.
        app->SetTransferAbort([&] { aborted = true; });
        app->StartUpdateThread([&](LauncherContext& context, const std::atomic<bool>& stop) {
            // A transfer that only ends when it is aborted.
            while (!aborted)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // Read after the abort was seen, so the stop flag must have been set before the abort
            // was called.
            sawStop = stop.load();
            // Writes to the context during the shutdown, so it must still exist at this point.
            context.downloadDone = 1.0f;
            finished = true;
        });
    };
    fake.mode = ModeDownload;
    steps.checkForUpdate = [] { GetLauncherContext()->mode = ModeDownload; };
    WendrelMain("Wendrel.exe", steps);
    EXPECT_TRUE(aborted);
    EXPECT_TRUE(sawStop);
    // Nothing here waits for the worker, so WendrelMain itself must have done so before returning.
    EXPECT_TRUE(finished);
}

TEST_F(LauncherStartup, WorkerStuckPastTheBoundKeepsItsContext)
{
    WriteSettings("0");
    std::atomic<bool> release { false }, done { false };
    LauncherSteps steps = fake.Steps();
    steps.showMainWindow = [&] {
        LauncherApp* app = GetLauncherApp();
        // The worker is released only after WendrelMain has returned, so this bound has to run
        // out.
        app->SetWorkerJoinBound(20);
        app->StartUpdateThread([&](LauncherContext& context, const std::atomic<bool>&) {
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // Still usable after the application has gone.
            context.packageName = "late.zip";
            context.mode = ModeApply;
            done = true;
        });
    };
    WendrelMain("Wendrel.exe", steps);
    // The global pointer is gone at once, while the worker's own hold keeps the object alive for
    // its late writes.
    EXPECT_EQ(GetLauncherContext(), nullptr);
    release = true;
    // release and done are locals that the worker uses by reference, so the test may not return
    // before it has finished with them.
    while (!done)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Let the detached worker drop its hold before the test ends.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

TEST(LauncherCommandLine, SplitsByTheWindowsRules)
{
    // Before a quote, two backslashes stand for one and the quote still groups, so a\\"b c" gives
    // a\b c. One backslash makes the quote an ordinary character. Backslashes elsewhere stay as
    // they are, and "" is an empty word, not nothing.
    struct Case {
        const char* text;
        std::vector<std::string> words;
    } cases[] = {
        { "a b  c", { "a", "b", "c" } },
        { "\"C:\\Program Files\\x.exe\" arg", { "C:\\Program Files\\x.exe", "arg" } },
        { "x a\\\\\"b c\"", { "x", "a\\b c" } },
        { "x a\\\"b", { "x", "a\"b" } },
        { "x C:\\dir\\", { "x", "C:\\dir\\" } },
        { "x \"\"", { "x", "" } },
        { "", {} },
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitCommandLine(c.text), c.words) << c.text;
}

} // namespace
