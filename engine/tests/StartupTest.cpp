#include "KConfig.h"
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

std::vector<std::string> gEvents;

// Records the splash statuses and the lifecycle calls in one sequence.
class RecordingSplash : public SplashScreen {
public:
    void SetStatus(const char* text, float progress) override
    {
        gEvents.push_back(std::string("status ") + text + " " + std::to_string(progress).substr(0, 3));
        SplashScreen::SetStatus(text, progress);
    }
};

class CountingController : public KController {
public:
    bool Init() override
    {
        gEvents.push_back("controller init");
        return initResult;
    }
    bool Exit() override
    {
        gEvents.push_back("controller exit");
        return true;
    }
    void Tick(float) override
    {
        if (++ticks >= quitAfter)
            RequestQuit(false);
    }
    bool initResult { true };
    int ticks { 0 };
    int quitAfter { 3 };
};

CountingController gController;

// The main configuration the base start-up insists on; returns its path.
std::string WriteMainConfig(const std::filesystem::path& folder, const std::string& name)
{
    std::filesystem::path path = folder / name;
    std::ofstream(path, std::ios::binary) << "[Zenthor]\r\nEngine=Zenthor.KEngine\r\n";
    return path.string();
}

} // namespace

TEST(Startup, ReportsThreeStepsInOrderBeforeTheEngine)
{
    // The log opens in the current folder: keep it out of the build tree.
    TempFolder folder;
    std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.Path());
    gEvents.clear();
    RecordingSplash splash;
    splash.Show(nullptr, "no-such-logo.bmp");
    std::string config = WriteMainConfig(folder.Path(), "startup.ini");
    InitBaseFramework(nullptr, config.c_str());
    SetControllerFactory([]() -> KController* { return &gController; });
    (void)LoadEngineClass(false);
    ShutdownBaseFramework();
    std::filesystem::current_path(previous);
    std::vector<std::string> expected = {
        "status Initializing base framework. 0.0", "status Initializing system. 0.1",
        "status Initializing object manager. 0.2", "status ok 1.0", "controller init",
    };
    EXPECT_EQ(gEvents, expected);
    TheSplash = nullptr;
}

TEST(Startup, QuitBeforeRunEngineEndsLoopBeforeFirstPass)
{
    TempFolder folder;
    std::string config = WriteMainConfig(folder.Path(), "startup.ini");
    EXPECT_EXIT(
        {
            LoadMainConfig(config.c_str());
            SetControllerFactory([]() -> KController* { return &gController; });
            (void)LoadEngineClass(false);
            RequestQuit(false);
            RunEngine();
            FreeConfigCache();
            std::exit(gController.ticks == 0 && TheEngine->frameCount == 0 ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Startup, FailedControllerInitStillRunsTheLoop)
{
    TempFolder folder;
    std::string config = WriteMainConfig(folder.Path(), "startup.ini");
    EXPECT_EXIT(
        {
            LoadMainConfig(config.c_str());
            gController.initResult = false;
            SetControllerFactory([]() -> KController* { return &gController; });
            bool result = LoadEngineClass(false);
            RunEngine();
            FreeConfigCache();
            std::exit(!result && gController.ticks == 3 ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Startup, NormalRunExitsControllerAndReturnsZero)
{
    TempFolder folder;
    WriteMainConfig(folder.Path(), std::string(GetModuleBaseName()) + ".ini");
    EXPECT_EXIT(
        {
            std::filesystem::current_path(folder.Path());   // no logo.bmp here
            SetControllerFactory([]() -> KController* { return &gController; });
            int result = WinMain(nullptr, nullptr, "", 0);
            bool exited = !gEvents.empty() && gEvents.back() == "controller exit";
            std::exit(result == 0 && exited && gController.ticks == 3 ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Startup, ConfigurationWithoutEngineClassIsFatal)
{
    TempFolder folder;
    for (const char* text : { "[Zenthor]\r\nClient=WinClient.KWinClient\r\n", "[Zenthor]\r\nEngine=\r\n" }) {
        folder.Write("startup.ini", text);
        EXPECT_EXIT(
            {
                // The crash dump lands in the current folder.
                std::filesystem::current_path(folder.Path());
                LoadMainConfig(folder.Path("startup.ini").c_str());
                SetControllerFactory([]() -> KController* { return &gController; });
                (void)LoadEngineClass(false);
                std::exit(0);
            },
            ::testing::ExitedWithCode(1), "Failed to load engine class!")
            << text;
    }
}
