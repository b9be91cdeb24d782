/*
 * Follows the program from its first start-up step to its exit, by comparing the order of recorded
 * events. The splash and the engine's test classes write to one shared list, so steps from
 * different objects can be compared as a single sequence. Cases that run the main loop or end the
 * process do so in a child, which reports through its exit code. That also keeps the quit request
 * and the static switches they set away from the other tests.
 */
#include "EngineTesting.h"

#include "DeathTestChild.h"
#include "KConfig.h"
#include "KController.h"
#include "KEngine.h"
#include "KPlatform.h"
#include "KStartup.h"
#include "SplashScreen.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Records the splash statuses in the sequence of the lifecycle calls.
class RecordingSplash : public SplashScreen {
public:
    void SetStatus(const char* text, float progress) override
    {
        // The progress is cut to three characters, so 0.1 appears as 0.1 and not as 0.100000.
        EngineEvents().push_back(std::string("status ") + text + " " + std::to_string(progress).substr(0, 3));
        SplashScreen::SetStatus(text, progress);
    }
};

// The main configuration naming the engine, the client and the controller.
constexpr const char* kMainConfig = "[Zenthor]\r\nEngine=KEngine\r\nClient=TestClient\r\nController=KGameEngine\r\n";

// The start-up runs the worker thread, which sleeps on the clock: the fake
// clock is not made for two threads, so these tests keep the system's.
class StartupTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        plat::InstallClock(nullptr);
        // The fixture's pointer to the fake clock is cleared too, since that clock is no longer
        // the installed one.
        clock = nullptr;
        GatherSystemInfo(nullptr);
    }
};

} // namespace

TEST_F(StartupTest, ReportsThreeStepsInOrderBeforeTheEngine)
{
    RecordingSplash splash;
    splash.Show(nullptr, "no-such-logo.bmp");
    folder.Write("startup.ini", kMainConfig);
    InitBaseFramework(nullptr, folder.Path("startup.ini").c_str());
    // The test classes have to be registered before the engine is loaded, because the
    // configuration refers to them by name.
    RegisterEngineTestClasses();
    (void)LoadEngineClass(false);
    std::vector<std::string> expected = {
        "status Initializing base framework. 0.0", "status Initializing system. 0.1",
        "status Initializing object manager. 0.2", "client init", "controller init with client",
    };
    EXPECT_EQ(EngineEvents(), expected);
    // The engine's objects go before the framework they were built on. TheSplash is cleared last,
    // as the splash is local to this test.
    DeleteEngineObjects();
    ShutdownBaseFramework();
    TheSplash = nullptr;
}

TEST_F(StartupTest, QuitBeforeRunEngineEndsLoopBeforeFirstPass)
{
    // The quit is requested after loading and before the loop, so the loop has to test for it
    // before its first pass. Both the frame count and the event list must show that no tick took
    // place.
    EXPECT_EXIT(
        {
            (void)LoadEngineClass(false);
            RequestQuit(false);
            RunEngine();
            ExitChild(TheEngine->frameCount == 0 && EngineEvents().back() != "client tick 0");
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(StartupTest, FailedControllerInitStillRunsTheLoop)
{
    // A controller that fails to start makes LoadEngineClass return false, but the engine exists
    // all the same and its loop ticks the controller 3 times.
    EXPECT_EXIT(
        {
            KGameEngine::initResult = false;
            TestClient::quitAfterTicks = 3;
            bool result = LoadEngineClass(false);
            RunEngine();
            auto* controller = static_cast<KGameEngine*>(TheEngine->controller);
            ExitChild(!result && controller->ticks == 3);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(StartupTest, NormalRunExitsControllerThenClientAndReturnsZero)
{
    // WinMain is given no configuration path, so the file is named after the running module.
    folder.Write(std::string(GetModuleBaseName()) + ".ini", kMainConfig);
    EXPECT_EXIT(
        {
            // No logo.bmp in the current folder.
            TestClient::quitAfterTicks = 3;
            int result = WinMain(nullptr, nullptr, "", 0);
            const std::vector<std::string>& events = EngineEvents();
            bool exited = events.size() >= 2 && events[events.size() - 2] == "controller exit"
                && events.back() == "client exit";
            ExitChild(result == 0 && exited);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(StartupTest, ConfigurationWithoutEngineClassIsFatal)
{
    // A missing key and an empty value must end the same way.
    for (const char* text : { "[Zenthor]\r\nClient=WinClient.KWinClient\r\n", "[Zenthor]\r\nEngine=\r\n" }) {
        // Both rounds use one file name, which is why the child frees the configuration cache
        // before it loads the file. If loading went through, the child would end with 0 and the
        // test would fail.
        folder.Write("startup.ini", text);
        EXPECT_EXIT(
            {
                FreeConfigCache();
                LoadMainConfig(folder.Path("startup.ini").c_str());
                (void)LoadEngineClass(false);
                EndDeathTestChild(0);
            },
            ::testing::ExitedWithCode(1), "Failed to load engine class!")
            << text;
    }
}
