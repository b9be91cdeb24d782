// The engine object: start-up of its systems, the frame timing of the main
// loop, the frame rate, the server clock, levels and the "init", "shut" and
// "tick" commands of every engine system.
#include "EngineTesting.h"

#include "KConfig.h"
#include "KExecHandler.h"
#include "KLevelOps.h"
#include "KObjectManager.h"
#include "KPackage.h"
#include "KPlatform.h"
#include "KStats.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using Events = std::vector<std::string>;

TEST_F(EngineTest, InitStartsTheClientThenTheGameControllerWithTheClient)
{
    KEngine* engine = StartEngine();
    ASSERT_NE(engine, nullptr);
    EXPECT_STREQ(engine->name.Text(), "none.KENGINE");
    ASSERT_NE(engine->client, nullptr);
    EXPECT_STREQ(engine->client->GetClass()->name.Text(), "TestClient");
    EXPECT_STREQ(engine->client->name.Text(), "none.KCLIENT");
    ASSERT_NE(engine->controller, nullptr);
    EXPECT_STREQ(engine->controller->name.Text(), "none.KCONTROLLER");
    EXPECT_EQ(engine->controller->client, engine->client);
    EXPECT_EQ(engine->controllerClass, FindClassByName("KGameEngine"));
    // The second event says the controller's Init already saw the client, so the client has to be
    // created and handed over before that call.
    EXPECT_EQ(EngineEvents(), (Events { "client init", "controller init with client" }));
}

TEST_F(EngineTest, InitAnswersTheControllersInit)
{
    // The engine comes up, yet loading reports false because the controller's own result is passed
    // on.
    KGameEngine::initResult = false;
    EXPECT_FALSE(LoadEngineClass(false));
}

TEST_F(EngineTest, TheControllerIsTheGamesWhateverTheConfigurationNames)
{
    folder.Write("other.ini", "[Zenthor]\r\nEngine=KEngine\r\nClient=TestClient\r\nController=KController\r\n");
    // The cache is emptied first so that the new file, and no earlier one, answers the lookups.
    FreeConfigCache();
    LoadMainConfig(folder.Path("other.ini").c_str());
    KEngine* engine = StartEngine();
    ASSERT_NE(engine->controller, nullptr);
    // The configuration names KController and still gets KGameEngine. The entry is not without
    // effect, though: the fatal cases below show that it must exist and name a known class.
    EXPECT_STREQ(engine->controller->GetClass()->name.Text(), "KGameEngine");
}

TEST_F(EngineTest, WithoutClientInitMakesNeitherClientNorController)
{
    KEngine* engine = StartEngine(true);
    EXPECT_TRUE(engine->noClient);
    EXPECT_EQ(engine->client, nullptr);
    EXPECT_EQ(engine->controller, nullptr);
    EXPECT_TRUE(EngineEvents().empty());
}

TEST_F(EngineTest, ASecondInitKeepsItsSystemsAndResetsTheClock)
{
    KEngine* engine = StartEngine();
    KClient* client = engine->client;
    KController* controller = engine->controller;
    // One pass of half a second makes the counters differ from zero, so the zeros checked below
    // come from the second Init.
    Advance(500);
    engine->RunFramePass();
    EXPECT_TRUE(RunCommand("init KEngine"));
    EXPECT_EQ(engine->client, client);
    EXPECT_EQ(engine->controller, controller);
    EXPECT_EQ(engine->frameCount, 0);
    EXPECT_EQ(engine->time, 0.0f);
    EXPECT_TRUE(engine->frameTimes.IsEmpty());
}

TEST_F(EngineTest, ExitEndsControllerLevelAndClientInThatOrder)
{
    KEngine* engine = StartEngine();
    KPackage* package = CreatePackage("town", "");
    ASSERT_NE(CreateObject(&TestLevel::StaticClass(), "KLEVEL", nullptr, package), nullptr);
    engine->LoadLevel("town");
    EngineEvents().clear();
    ExitEngine();
    EXPECT_EQ(EngineEvents(), (Events { "controller exit", "level exit town.KLEVEL", "client exit" }));
    // Exiting ends the client but does not delete it: the object is still in the map.
    ASSERT_NE(ObjectMap.FindValue("none.KCLIENT"), nullptr);
}

// Each case ends the process through the fatal path.
struct FatalStartCase {
    const char* config;
    const char* message;
};

class EngineFatalStartTest : public EngineTest, public ::testing::WithParamInterface<FatalStartCase> {};

TEST_P(EngineFatalStartTest, EndsWithTheFatalText)
{
    folder.Write("fatal.ini", GetParam().config);
    FreeConfigCache();
    LoadMainConfig(folder.Path("fatal.ini").c_str());
    // The fatal path ends the process, so it runs in a child. The expected text is matched against
    // what the child writes to the error output.
    EXPECT_EXIT((void)LoadEngineClass(false), ::testing::ExitedWithCode(1), GetParam().message);
}

// The cases go through the three stages in order: engine, client, controller. Each has an entry
// that is missing or names something unusable. Some cases also lack the controller entry, yet
// report the earlier stage, because loading stops at the first failure.
INSTANTIATE_TEST_SUITE_P(
    Configurations, EngineFatalStartTest,
    ::testing::Values(
        FatalStartCase { "[Zenthor]\r\nClient=TestClient\r\nController=KGameEngine\r\n", "Failed to load engine class!" },
        FatalStartCase { "[Zenthor]\r\nEngine=KClient\r\nClient=TestClient\r\n", "Failed to load engine class!" },
        FatalStartCase { "[Zenthor]\r\nEngine=KEngine\r\nController=KGameEngine\r\n", "Failed to load client class!" },
        FatalStartCase { "[Zenthor]\r\nEngine=KEngine\r\nClient=NoSuchClient\r\n", "Failed to load client class!" },
        // Made, but no client: the fatal path rather than Init on nothing.
        FatalStartCase { "[Zenthor]\r\nEngine=KEngine\r\nClient=TestNotAClient\r\nController=KGameEngine\r\n",
                         "Failed to load client class!" },
        FatalStartCase { "[Zenthor]\r\nEngine=KEngine\r\nClient=TestClient\r\n", "Failed to load controller class!" },
        FatalStartCase { "[Zenthor]\r\nEngine=KEngine\r\nClient=TestClient\r\nController=Nothing\r\n",
                         "Failed to load controller class!" }));

TEST_F(EngineTest, AControllerNameTakenByAnotherObjectIsFatal)
{
    // Without a package the object is called "none.KCONTROLLER", the very name the engine gives
    // its controller, so the controller cannot be made.
    ASSERT_NE(CreateObject(&TestNotAClient::StaticClass(), "KCONTROLLER", nullptr, nullptr), nullptr);
    EXPECT_EXIT((void)LoadEngineClass(false), ::testing::ExitedWithCode(1), "Failed to load controller class!");
}

// Frame timing: what the clock did since the last pass and the frame time
// the pass takes from it.
struct FrameTimeCase {
    const char* name;
    double lastFrameShift;    // seconds added to lastFrameTime before the pass
    uint32_t advance;         // milliseconds the clock moves on
    float frameTime;
};

class EngineFrameTimeTest : public EngineTest, public ::testing::WithParamInterface<FrameTimeCase> {};

TEST_P(EngineFrameTimeTest, PassTakesTheClocksStep)
{
    KEngine* engine = StartEngine();
    // Moving the last frame time into the future makes the clock appear to have run backwards.
    engine->lastFrameTime += GetParam().lastFrameShift;
    Advance(GetParam().advance);
    engine->RunFramePass();
    EXPECT_FLOAT_EQ(engine->frameTime, GetParam().frameTime);
    EXPECT_FLOAT_EQ(engine->time, GetParam().frameTime);
    EXPECT_EQ(engine->frameCount, 1);
    // The pass takes over the present clock time even after a backward step, so the next pass
    // measures normally again.
    EXPECT_DOUBLE_EQ(engine->lastFrameTime, GetHighResTime());
}

// A step of 250 ms gives 0.25 s. In the last case the clock gains 1 s on a shift of 2 s, so it is
// still 1 s behind and the pass falls back to 0.033 s instead of using a negative time.
INSTANTIATE_TEST_SUITE_P(Clocks, EngineFrameTimeTest,
                         ::testing::Values(FrameTimeCase { "Forward", 0, 250, 0.25f },
                                           FrameTimeCase { "Unchanged", 0, 0, 0.0f },
                                           FrameTimeCase { "Backwards", 2.0, 0, 0.033f },
                                           FrameTimeCase { "BackwardsDespiteAStep", 2.0, 1000, 0.033f }),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EngineTest, PassTicksTheLevelThenTheClientAndSleepsAsTheClientAsks)
{
    KEngine* engine = StartEngine();
    KPackage* package = CreatePackage("vale", "");
    ASSERT_NE(CreateObject(&TestLevel::StaticClass(), "KLEVEL", nullptr, package), nullptr);
    engine->LoadLevel("vale");
    // The client asks in seconds and the clock sleeps in milliseconds: 0.05 becomes 50.
    engine->client->frameSleep = 0.05f;
    TheStats->levelCycles = 0;
    EngineEvents().clear();
    Advance(500);
    // The level's tick alone is timed: 20 ms of it, none of the client's.
    TestLevel::onTick = [this] { Advance(20); };
    engine->RunFramePass();
    TestLevel::onTick = nullptr;
    // The 20 ms spent inside the level's tick do not change the frame time, which was fixed at the
    // start of the pass: level and client both get 0.5.
    EXPECT_EQ(EngineEvents(), (Events { "level tick 0.5", "client tick 0.5" }));
    EXPECT_EQ(clock->sleeps, std::vector<uint32_t> { 50 });
    EXPECT_EQ(static_cast<KGameEngine*>(engine->controller)->ticks, 1);
    EXPECT_FLOAT_EQ(TheStats->frame, 0.5f);
    EXPECT_EQ(TheStats->fps, 8);   // one frame of 0.5 s: 1 / 0.5 + 1 = 3, below 20 so + 5
    EXPECT_NEAR(TheStats->levelCycles, 0.02, 1e-9);

    engine->client->frameSleep = 0;
    clock->sleeps.clear();
    // A wish of 0 must skip the sleep call altogether, not make one of 0 ms.
    engine->RunFramePass();
    EXPECT_TRUE(clock->sleeps.empty());
}

// The frame rate over the window of the last 21 frame times.
struct FrameRateCase {
    const char* name;
    float frameTime;
    int32_t frames;
    int32_t frameRate;
};

class EngineFrameRateTest : public EngineTest, public ::testing::WithParamInterface<FrameRateCase> {};

TEST_P(EngineFrameRateTest, RateOfTheWindow)
{
    KEngine* engine = StartEngine();
    for (int32_t i = 0; i < GetParam().frames; ++i) {
        // UpdateFrameRate reads the frame time from the engine, so it is set again before each
        // call. The window must stay within its limit after every frame, not just at the end.
        engine->frameTime = GetParam().frameTime;
        engine->UpdateFrameRate();
        EXPECT_LE(engine->frameTimes.Count(), kFrameTimeWindow);
    }
    EXPECT_EQ(engine->frameRate, GetParam().frameRate);
}

// The rate is frames over time, plus 1, plus 5 when that is below 20. At 1/60 s it is 60 + 1 = 61;
// at 0.1 s it is 10 + 1 = 11, raised to 16; at 0.02 s it is 50 + 1 = 51, and frames beyond the
// window change nothing.
INSTANTIATE_TEST_SUITE_P(Windows, EngineFrameRateTest,
                         ::testing::Values(FrameRateCase { "SixtyAFrame", 1.0f / 60, 21, 61 },
                                           FrameRateCase { "TenthOfASecondRaisedByFive", 0.1f, 21, 16 },
                                           FrameRateCase { "LongRunKeepsTheWindow", 0.02f, 100, 51 },
                                           // No measurable time gives a defined rate, not infinity.
                                           FrameRateCase { "NoTimeAtAll", 0.0f, 25, 0 }),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EngineTest, FrameRateWindowDropsTheOldestFrame)
{
    KEngine* engine = StartEngine();
    // The long frame goes in first, and a full window of frames without time then pushes it out. A
    // sum that kept it would still be 1.
    engine->frameTime = 1.0f;
    engine->UpdateFrameRate();
    for (int32_t i = 0; i < kFrameTimeWindow; ++i) {
        engine->frameTime = 0.0f;
        engine->UpdateFrameRate();
    }
    // The one long frame has left the window; the rest took no time.
    EXPECT_EQ(engine->frameTimes.Count(), kFrameTimeWindow);
    EXPECT_FLOAT_EQ(engine->frameTimeSum, 0.0f);
    EXPECT_EQ(engine->frameRate, 0);
    Advance(0);
    engine->RunFramePass();
    // With no time measured the engine's own rate was 0, but the statistics get 1.
    EXPECT_EQ(TheStats->fps, 1);
}

TEST_F(EngineTest, ServerClockRunsFromTheLastServerTime)
{
    KEngine* engine = StartEngine();
    clock->milliseconds = 5000;
    engine->RunFramePass();
    // As long as no server time was set, the clock stays at 0 whatever the local counter says.
    EXPECT_EQ(engine->serverTime, 0);

    engine->SetServerTime(1700000000);
    // The local counter is kept as the starting point, and the server time is worked out from the
    // distance to it in whole seconds: 999 ms add 0, 1000 ms add 1, and 3500 ms add 3.
    EXPECT_EQ(engine->serverClockStart, 5000u);
    clock->milliseconds += 999;
    engine->RunFramePass();
    EXPECT_EQ(engine->serverTime, 1700000000);
    clock->milliseconds += 1;
    engine->RunFramePass();
    EXPECT_EQ(engine->serverTime, 1700000001);
    clock->milliseconds += 2500;
    engine->RunFramePass();
    EXPECT_EQ(engine->serverTime, 1700000003);
}

TEST_F(EngineTest, ServerClockCrossesTheCounterWrap)
{
    KEngine* engine = StartEngine();
    // The counter is 32 bits wide. Adding 2500 takes it past the wrap to 2000, but the unsigned
    // difference from the start is still 2500 ms, so two seconds are added to 100.
    clock->milliseconds = 0xFFFFFFFFu - 499;   // 500 ms before the wrap
    engine->SetServerTime(100);
    clock->milliseconds += 2500;               // past the wrap
    EXPECT_LT(clock->milliseconds, 5000u);
    engine->RunFramePass();
    EXPECT_EQ(engine->serverTime, 102);
}

TEST_F(EngineTest, LoadLevelTakesThePackagesLevelAndTellsTheController)
{
    KEngine* engine = StartEngine();
    KPackage* package = CreatePackage("town", "");
    KObject* town = CreateObject(&TestLevel::StaticClass(), "KLEVEL", nullptr, package);
    engine->LoadLevel("town");
    EXPECT_EQ(LevelSystem(engine->level), town);
    EXPECT_EQ(engine->controller->level, engine->level);
    EXPECT_EQ(EngineEvents().back(), "level init town.KLEVEL");

    // The same package in other letter case: kept, neither exited nor started again.
    EngineEvents().clear();
    // Package names are compared without regard to case here, so this counts as the level already
    // loaded.
    engine->LoadLevel("TOWN");
    EXPECT_EQ(LevelSystem(engine->level), town);
    EXPECT_TRUE(EngineEvents().empty());
}

TEST_F(EngineTest, LoadLevelOfAPackageWithoutLevelClosesTheOldOneAndKeepsTheNewPackage)
{
    KEngine* engine = StartEngine();
    KPackage* town = CreatePackage("town", "");
    ASSERT_NE(CreateObject(&TestLevel::StaticClass(), "KLEVEL", nullptr, town), nullptr);
    KPackage* empty = CreatePackage("empty", "");
    // The object has the name of a level but another class, so the package counts as having no
    // level.
    ASSERT_NE(CreateObject(&TestNotAClient::StaticClass(), "KLEVEL", nullptr, empty), nullptr);
    engine->LoadLevel("town");
    EngineEvents().clear();

    engine->LoadLevel("empty");
    EXPECT_EQ(engine->level, nullptr);
    EXPECT_EQ(engine->controller->level, nullptr);
    EXPECT_EQ(EngineEvents(), (Events { "level exit town.KLEVEL" }));
    // The old level's package is closed with it, while the new package stays loaded even though it
    // gave no level.
    EXPECT_EQ(FindPackageByName("town"), nullptr);
    EXPECT_NE(FindPackageByName("empty"), nullptr);

    engine->LoadLevel("no-such-package");
    EXPECT_EQ(engine->level, nullptr);
}

TEST_F(EngineTest, ALevelThatFailsToStartIsDroppedWithItsPackage)
{
    KEngine* engine = StartEngine();
    KPackage* package = CreatePackage("broken", "");
    ASSERT_NE(CreateObject(&TestLevel::StaticClass(), "KLEVEL", nullptr, package), nullptr);
    // The level is found but refuses to start. Unlike a package without a level, this one is
    // closed again, so no half-started level stays behind.
    TestLevel::initResult = false;
    engine->LoadLevel("broken");
    EXPECT_EQ(engine->level, nullptr);
    EXPECT_EQ(FindPackageByName("broken"), nullptr);
}

TEST_F(EngineTest, LevelsNeedTheLevelClassInstalled)
{
    KEngine* engine = StartEngine();
    KPackage* package = CreatePackage("town", "");
    ASSERT_NE(CreateObject(&TestLevel::StaticClass(), "KLEVEL", nullptr, package), nullptr);
    // An empty set of level operations takes the place of the installed one. The level object
    // exists, but loading cannot use it, and the frame pass must still reach the client.
    InstallLevelOps(KLevelOps {});
    engine->LoadLevel("town");
    EXPECT_EQ(engine->level, nullptr);
    engine->RunFramePass();
    EXPECT_EQ(EngineEvents().back(), "client tick 0");
}

// The lifecycle commands of every engine system, through the dispatcher.
struct SystemCommandCase {
    const char* command;
    bool handled;
    const char* event;   // the last event afterwards; null: no new event
};

class EngineSystemCommandTest : public EngineTest, public ::testing::WithParamInterface<SystemCommandCase> {};

TEST_P(EngineSystemCommandTest, ReachesOnlyTheNamedClass)
{
    KEngine* engine = StartEngine();
    KPackage* package = CreatePackage("town", "");
    ASSERT_NE(CreateObject(&TestLevel::StaticClass(), "KLEVEL", nullptr, package), nullptr);
    engine->LoadLevel("town");
    EngineEvents().clear();
    // The whole event list is compared, so a command that reached a second system as well would
    // fail.
    EXPECT_EQ(RunCommand(GetParam().command), GetParam().handled);
    if (GetParam().event)
        EXPECT_EQ(EngineEvents(), Events { GetParam().event });
    else
        EXPECT_TRUE(EngineEvents().empty());
}

// The verb and the class name must match exactly, in case too, and "init KClient" does not reach
// the TestClient object. Words after the class do not hinder "init"; for "tick" a number there is
// the frame time, and without one it is 0.
INSTANTIATE_TEST_SUITE_P(
    Commands, EngineSystemCommandTest,
    ::testing::Values(SystemCommandCase { "init TestLevel 7", true, "level init town.KLEVEL" },
                      SystemCommandCase { "shut TestLevel", true, "level exit town.KLEVEL" },
                      SystemCommandCase { "tick TestLevel", true, "level tick 0" },
                      SystemCommandCase { "tick TestLevel 0.25", true, "level tick 0.25" },
                      SystemCommandCase { "init TestClient", true, "client init" },
                      SystemCommandCase { "init testclient", false, nullptr },
                      SystemCommandCase { "init KClient", false, nullptr },
                      SystemCommandCase { "Init TestClient", false, nullptr },
                      SystemCommandCase { "init", false, nullptr },
                      SystemCommandCase { "shut KGameEngine", true, "controller exit" },
                      SystemCommandCase { "start TestClient", false, nullptr }));

TEST_F(EngineTest, TickOfTheEngineRunsTheMainLoopOnceMoreUntilAQuit)
{
    KEngine* engine = StartEngine();
    // The command returns only once a quit is requested, so the client is told to ask for one
    // after three ticks. Both the setting and the quit stay in the child process.
    EXPECT_EXIT(
        {
            TestClient::quitAfterTicks = 3;
            bool handled = RunCommand("tick KEngine");
            ExitChild(handled && engine->frameCount == 3 && IsQuitRequested());
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(EngineTest, MainLoopEndsAtTheQuitAndRegistersTheCounters)
{
    KEngine* engine = StartEngine();
    // The counter group is looked up after the loop has returned, and the frame count shows that
    // no pass follows the one in which the quit came.
    EXPECT_EXIT(
        {
            TestClient::quitAfterTicks = 2;
            RunEngine();
            bool registered = TheStats->FindGroup("Global") != nullptr;
            ExitChild(engine->frameCount == 2 && registered);
        },
        ::testing::ExitedWithCode(0), "");
}

// An automated run's frame count: a value that is no count gives none, so
// the program refuses it instead of running without end.
TEST(FrameLimit, OnlyDecimalCountsFromOneUpAreTaken)
{
    // The whole text must be digits: a leading blank, a minus or a trailing letter refuses it.
    // 2147483647 is the largest 32-bit count, and one more is refused rather than wrapped or cut
    // down to fit.
    const std::pair<const char*, std::optional<int32_t>> cases[] = {
        { "30", 30 },           { "1", 1 },        { "2147483647", 2147483647 }, { "abc", std::nullopt },
        { "", std::nullopt },   { "0", std::nullopt }, { "-5", std::nullopt },   { "30x", std::nullopt },
        { " 30", std::nullopt }, { "2147483648", std::nullopt }, { "99999999999999999999", std::nullopt },
    };
    for (const auto& [text, frames] : cases)
        EXPECT_EQ(ParseFrameLimit(text), frames) << text;
    EXPECT_EQ(ParseFrameLimit(nullptr), std::nullopt);
}
