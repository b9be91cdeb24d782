/*
 * Drives a real game engine through start, frames, input, script calls and shutdown, and checks
 * mainly the order of its calls. The recorders from the shared fixture, the recording frames and
 * the seams write to one call record, so a comparison of that record shows both what was called
 * and in which sequence. Tests therefore clear the record after their preparations and before the
 * step they examine. Much of the state is global, such as the script state, the clock, the
 * interface pointers and the play state, and a test that changes it has to put back what the
 * fixture does not.
 */
#include "ChangeLine.h"
#include "CharacterCreationTables.h"
#include "CharacterList.h"
#include "ClientState.h"
#include "DeathTestChild.h"
#include "EngineScriptApi.h"
#include "FrontEndLists.h"
#include "GameCoreTestSupport.h"
#include "GameTables.h"
#include "KClient.h"
#include "KEngine.h"
#include "KExecHandler.h"
#include "KFatal.h"
#include "KLog.h"
#include "KPlatform.h"
#include "PlatClock.h"
#include "PlatProcess.h"
#include "ScriptSweep.h"
#include "TempFolder.h"
#include "UnitDispTable.h"

#include <algorithm>
#include <filesystem>

using Calls = std::vector<std::string>;

namespace {

std::vector<std::string> gFatalTexts;

// Installed as the fatal handler, so a fatal condition is noted and the tick returns to the test
// instead of ending the program.
void RecordFatal(const char* text)
{
    gFatalTexts.push_back(text);
}

class GameEngineTest : public GameCoreTest {
protected:
    void SetUp() override
    {
        GameCoreTest::SetUp();
        engine = std::make_unique<KGameEngine>();
        gFatalTexts.clear();
        SetGameFatalHandler(RecordFatal);
    }
    void TearDown() override
    {
        // The engine is destroyed while the recording states and level are still installed; the
        // base class takes those away afterwards.
        engine.reset();
        GameCoreTest::TearDown();
    }

    std::unique_ptr<KGameEngine> engine;
};

// Runs every command it is offered that begins with "bound".
class BoundCommands : public KExecHandler {
public:
    // The prefix test lets the handler decline every other line, so commands meant for someone
    // else are not recorded here.
    bool Exec(const char* command) override
    {
        if (strncmp(command, "bound", 5) != 0)
            return false;
        RecordSeamCall("Exec %s", command);
        return true;
    }
};

} // namespace

TEST_F(GameEngineTest, InitReadsTheLineTitlesTheWindowAndStartsInOrder)
{
    // Init reads the raw command line, so it has to be set first. It is taken back right after
    // Init to keep it from later tests.
    plat::SetRawCommandLine("Talvor.exe \"C:\\Game\\Talvor.exe\" dev:Azure http://list/zone.xml 42 F1|F2");
    KClient client;
    // Set to the opposite of what Init must leave, so the check below cannot pass by default. The
    // missing file pushed further down serves the same end.
    client.rendSetting.imgSetting.blackAndWhite = true;
    engine->client = &client;
    engine->pathInfoXml = "path.xml";
    MissingFileList.Push("lost-before-start.ztx");

    EXPECT_TRUE(engine->Init());
    plat::SetRawCommandLine(nullptr);
    EXPECT_EQ(GetGameEngine(), engine.get());
    // The title ends in the server name taken from "dev:Azure".
    EXPECT_STREQ(client.windowTitle.Text(), "\xA1\xB6Vorlund\xA1\xB7 Azure");
    EXPECT_FALSE(client.rendSetting.imgSetting.blackAndWhite);
    EXPECT_TRUE(InterfaceFromArchive);
    EXPECT_TRUE(MissingFileList.IsEmpty());
    // Index 4 is absent because the play state is the real one and records nothing. The handlers
    // are registered before the first state is entered.
    EXPECT_EQ(Recorded(), (Calls { "RegisterHandlers 0", "RegisterHandlers 1",
                                "RegisterHandlers 2", "RegisterHandlers 3", "RegisterHandlers 5", "Enter 0" }));
    // Last, the unit property schema.
    EXPECT_EQ(engine->syncedUnitProperties.Count(), 261);
    EXPECT_NE(ScriptState, nullptr) << "the script state is open";
    // The whole script interface is registered, the functions that do
    // nothing by design as themselves.
    for (const char* name : ScriptManifestNames()) {
        const ScriptName split = SplitScriptName(name);
        // Pushes the module's table and then its function, so two values are popped per name.
        // Without that the stack would grow with each name in the manifest.
        lua_getfield(ScriptState, LUA_GLOBALSINDEX, std::string(split.table).c_str());
        lua_getfield(ScriptState, -1, std::string(split.name).c_str());
        ASSERT_TRUE(lua_iscfunction(ScriptState, -1)) << name;
        lua_pop(ScriptState, 2);
    }
    EXPECT_EQ(CheckScriptApi(ScriptApiModules()), std::vector<std::string> {});
    ScriptPushGlobal("SPIRIT_LEVEL_MAX");
    EXPECT_EQ(lua_tonumber(ScriptState, -1), 100);
    lua_pop(ScriptState, 1);
    // The event ids came after the script state was opened.
    ScriptPushGlobal("CLGE_VIPInfo");
    EXPECT_EQ(lua_tointeger(ScriptState, -1), CLGE_VIPInfo);
    lua_pop(ScriptState, 1);

    // The login token is no part of what a crash report sends.
    KString reportName = BuildCrashRemoteName("x", 0);
    // Find gives the position, so 0 means that the name starts with the account, and a negative
    // result below means that the first part of the token does not occur.
    EXPECT_EQ(reportName.Find("42"), 0);
    EXPECT_LT(reportName.Find("F1"), 0);

    EXPECT_TRUE(engine->Shutdown());
    EXPECT_EQ(GetGameEngine(), nullptr);
}

TEST_F(GameEngineTest, TheLoginTokenNeverReachesTheLog)
{
    TempFolder folder;
    std::filesystem::path previous = std::filesystem::current_path();
    // The log file is opened in the current directory, so the directory is changed before
    // OpenLogFile and put back once the log is closed.
    std::filesystem::current_path(folder.Path());
    OpenLogFile();
    plat::SetRawCommandLine("Talvor.exe \"C:\\Game\\Talvor.exe\" dev:Azure W 42 Login7|Key9|Auth3");
    EXPECT_TRUE(engine->Init());
    plat::SetRawCommandLine(nullptr);
    EXPECT_TRUE(engine->Shutdown());
    // Closed before it is read, so that text still in a buffer reaches the file.
    CloseLogFile();
    std::filesystem::current_path(previous);

    std::ifstream file(folder.Path(std::string(GetModuleBaseName()) + ".ef"), std::ios::binary);
    std::string log((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Shows that the log really was written and read. With an empty text the two checks for
    // absence below would pass without proving anything.
    EXPECT_NE(log.find("Azure"), std::string::npos);
    EXPECT_EQ(log.find("Login7"), std::string::npos);
    EXPECT_EQ(log.find("Key9"), std::string::npos);
}

TEST_F(GameEngineTest, TheInterfaceReadsTheColourSchemeAndTheStateCursorFromTheEngine)
{
    plat::SetRawCommandLine("Talvor.exe \"C:\\Game\\Talvor.exe\" dev:Azure W 42 L|K|A");
    EXPECT_TRUE(engine->Init());
    plat::SetRawCommandLine(nullptr);
    InterfaceHost& host = CurrentInterfaceHost();
    KColor front {}, back {};
    EXPECT_FALSE(host.CurrentFrameColors(front, back)) << "no schemes";
    engine->frameColors.Push(KChgFrameColor { { 1.0f, 0.5f, 0.0f, 1.0f }, { 0.0f, 0.0f, 1.0f, 0.25f } });
    ASSERT_TRUE(host.CurrentFrameColors(front, back));
    EXPECT_FLOAT_EQ(front.g, 0.5f);
    EXPECT_FLOAT_EQ(back.a, 0.25f);
    // With one scheme in the list only index 0 exists; one past the end and a negative index must
    // both be refused.
    for (int32_t index : { 1, -1 }) {
        engine->frameColorId = index;
        EXPECT_FALSE(host.CurrentFrameColors(front, back)) << index;
    }
    // The recording states set a cursor of their own.
    EXPECT_TRUE(host.UpdateStateCursor());

    EXPECT_TRUE(engine->Shutdown());
    // After Shutdown the interface has a different host, which no longer asks the engine's states
    // for a cursor.
    EXPECT_FALSE(CurrentInterfaceHost().UpdateStateCursor());
}

TEST_F(GameEngineTest, ShutdownLeavesTheStateThenFreesTheGameDataInOrder)
{
    SetClientState(CS_Auth, true);
    // Set by hand, so the test can see Shutdown clear the flag without a full table load.
    engine->tablesLoaded = true;
    // The unit with id 5 is what later shows up as "DestroyActor 5" between the two events.
    engine->SpawnUnit(5, 0, 0, 0, 0, 0);
    TempFolder tables;
    tables.Write("month.csv", "id,day\r\n2,28\r\n");
    LoadMonthTable(tables.Path("month").c_str());
    ASSERT_NE(GetMonthInfo(2), nullptr);
    OpenScriptState();
    ASSERT_NE(ScriptState, nullptr);
    // Entering the state and spawning the unit were recorded too, so the record is emptied to
    // start with Shutdown's own calls.
    SeamCalls().clear();

    EXPECT_TRUE(engine->Shutdown());
    EXPECT_EQ(ScriptState, nullptr) << "the script state is closed after the interface";
    Calls calls = Recorded();
    // Guards the range of six entries taken from the front of the record below.
    ASSERT_GE(calls.size(), 6u);
    EXPECT_EQ((Calls { calls.begin(), calls.begin() + 6 }),
              (Calls { "Leave 1", "FireGameEvent 41", "DestroyActor 5", "FireGameEvent 662", "UnloadInterface",
                       "FreeTable questDescIndex" }));
    // A built table is freed through the tables' list; the frees that have
    // no table yet are only recorded, in the order of the frees.
    EXPECT_EQ(GetMonthInfo(2), nullptr);
    Calls recordedFrees;
    for (const std::string& call : calls) {
        // Searching backwards from position 0 can match only at the start, so this asks whether
        // the call begins with the prefix.
        if (call.rfind("FreeTable ", 0) == 0) {
            recordedFrees.push_back(call);
            const GameTableEntry* table = FindGameTable(call.c_str() + 10);
            EXPECT_TRUE(!table || !table->free) << call;
        }
    }
    // The quest-to-description index is no key of the tables' list.
    EXPECT_EQ(recordedFrees, (Calls { "FreeTable questDescIndex" }));
    EXPECT_FALSE(engine->tablesLoaded);
    EXPECT_EQ(engine->unitMap.Count(), 0);
    // Leave was called, yet the state machine still names the login as the current state.
    EXPECT_TRUE(IsClientState(CS_Auth));
}

TEST_F(GameEngineTest, TickRunsItsStepsInOrderAndAppliesTheRequestBeforeTheStateTick)
{
    SetClientState(CS_ServerList, true);
    // The second argument false only files a request, so the login is not entered until the tick
    // below, which shows "Leave 0" and "Enter 1" before "Tick 1".
    SetClientState(CS_Auth, false);
    SeamCalls().clear();
    // This clock is global and keeps its value between tests; from 0 one tick of 0.1 must bring it
    // to 0.1.
    UnitDispSweepClock = 0;
    engine->Tick(0.1f);
    EXPECT_FLOAT_EQ(UnitDispSweepClock, 0.1f) << "the display sweep ran first";
    EXPECT_EQ(Recorded(), (Calls { "Leave 0", "Enter 1", "SampleProcessStats", "Tick 1" }));
}

// The process's memory and processor share, sampled no more often than
// every 139 ms of the platform clock.
TEST_F(GameEngineTest, TheProcessStatisticsAreSampledAfterMoreThan139Milliseconds)
{
    auto installed = std::make_unique<plat::FakeClock>();
    // InstallClock takes over ownership, so a plain pointer is kept to move the time. It must not
    // be used once the previous clock is back.
    plat::FakeClock* clock = installed.get();
    auto previous = plat::InstallClock(std::move(installed));
    clock->milliseconds = 1000000;
    // Takes a first sample at the fake time, so the steps below count from a known moment.
    engine->Tick(0.0f);
    struct Step {
        uint32_t advance;
        bool sampled;
    };
    // The waits add up until a sample is taken: 100 and then 39 make 139, which is not enough, and
    // 1 more makes 140, which is. The next 139 alone is again too short, and with 500 more it is
    // 639.
    for (Step step : { Step { 1000, true }, Step { 100, false }, Step { 39, false }, Step { 1, true }, Step { 139, false },
                       Step { 500, true } }) {
        // A value that no real sample gives, so it tells whether the tick wrote a new one.
        ProcessMemoryMegabytes = -1;
        clock->milliseconds += step.advance;
        engine->Tick(0.0f);
        if (step.sampled) {
            EXPECT_GT(ProcessMemoryMegabytes, 0.0f) << step.advance;
            EXPECT_GE(ProcessProcessorPercent, 0.0f);
        } else {
            EXPECT_EQ(ProcessMemoryMegabytes, -1.0f) << step.advance;
        }
    }
    plat::InstallClock(std::move(previous));
}

TEST_F(GameEngineTest, ALongRunOfTicksKeepsOnlyTheLatestCallsOnRecord)
{
    SeamCalls().clear();
    // Three times the limit in ticks gives the record ample chance to outgrow its bound if old
    // calls were not dropped.
    for (size_t frame = 0; frame < 3 * kSeamCallLimit; ++frame)
        engine->Tick(0.01f);
    EXPECT_LE(SeamCalls().size(), kSeamCallLimit);
    engine->Tick(0.01f);
    const Calls calls = Recorded();
    // Needed before stepping back four entries from the end below.
    ASSERT_GE(calls.size(), 4u);
    EXPECT_NE(std::find(calls.end() - 4, calls.end(), "SampleProcessStats"), calls.end()) << "the latest are kept";
}

TEST_F(GameEngineTest, TheRequestWindowResetsOncePerSecondOfFrameTime)
{
    // Both counters are set anew for each row, so the rows are independent. In the third row 0.4
    // three times is 1.2, which is above one second: the count goes to 0 and 0.2 stays in the
    // window.
    struct Case {
        std::vector<float> frames;
        int32_t requestsAfter;   // requests start at 50
        float windowAfter;
    };
    const Case cases[] = {
        { { 1.5f }, 0, 0.5f },               // one long frame resets once
        { { 0.4f, 0.4f }, 50, 0.8f },
        { { 0.4f, 0.4f, 0.4f }, 0, 0.2f },
        { { 1.0f }, 50, 1.0f },              // not above one second yet
        { { 3.5f }, 0, 2.5f },               // the rest stays in the window
    };
    for (const Case& c : cases) {
        engine->requestWindowTime = 0;
        engine->requestsThisSecond = 50;
        for (float dt : c.frames)
            engine->Tick(dt);
        // The difference of the addresses is the index of the row, printed when a check fails.
        EXPECT_EQ(engine->requestsThisSecond, c.requestsAfter) << &c - cases;
        EXPECT_NEAR(engine->requestWindowTime, c.windowAfter, 1e-5) << &c - cases;
    }
}

TEST_F(GameEngineTest, ScriptFunctionsCheckTheEnginesStateAndBudgetAndSendOnItsConnection)
{
    ASSERT_TRUE(engine->Init());
    EXPECT_EQ(&CurrentScriptServices(), &GetEngineScriptServices());
    SetClientState(CS_Auth, true);
    EXPECT_TRUE(Check(Need::Login));
    EXPECT_FALSE(Check(Need::Play));

    engine->requestWindowTime = 0;
    engine->requestsThisSecond = 0;
    int32_t passed = 0;
    // Each check that passes spends one request, and a refused one spends nothing. Of 150 tries
    // 100 pass and the counter stops at 100.
    for (int32_t i = 0; i < 150; ++i)
        passed += Check(Need::Budget);
    EXPECT_EQ(passed, 100);
    EXPECT_EQ(engine->requestsThisSecond, 100);
    // A frame of 1.5 seconds is above the window of one second, so the count returns to 0 and the
    // next check brings it to 1.
    engine->Tick(1.5f);
    EXPECT_TRUE(Check(Need::Budget));
    EXPECT_EQ(engine->requestsThisSecond, 1);

    EXPECT_TRUE(engine->Shutdown());
    EXPECT_NE(&CurrentScriptServices(), &GetEngineScriptServices());
}

// The System functions reach the engine's values and the selection state.
TEST_F(GameEngineTest, SystemScriptFunctionsSeeTheEngine)
{
    ASSERT_TRUE(engine->Init());
    EXPECT_EQ(&CurrentSystemScriptServices(), &GetEngineSystemScriptServices());
    engine->userName = "alice";
    engine->serverInts[322] = 9;
    engine->frameColors.Push(KChgFrameColor {});
    engine->frameColors.Push(KChgFrameColor {});
    engine->requestsThisSecond = 0;
    // Runs one chunk on an empty stack and gives its result as text, or "nil" when it returned
    // nothing that has a text. The text is copied before the stack is emptied, since Lua may then
    // collect it.
    auto answer = [](const char* chunk) {
        lua_settop(ScriptState, 0);
        EXPECT_EQ(luaL_dostring(ScriptState, chunk), 0) << chunk;
        const char* text = lua_tostring(ScriptState, -1);
        std::string result = text ? text : "nil";
        lua_settop(ScriptState, 0);
        return result;
    };
    EXPECT_EQ(answer("return System.account()"), "alice");
    EXPECT_EQ(answer("return System.getSPI(322)"), "9");
    answer("System.setFrameColorId(1)");
    EXPECT_EQ(engine->frameColorId, 1);

    // The selection's own "login" line sends the enter request.
    ASSERT_TRUE(SetClientState(CS_SelectChar, true));
    // Entering the selection was recorded as well, so it is dropped before the call under test.
    SeamCalls().clear();
    answer("System.login()");
    EXPECT_EQ(Recorded(), std::vector<std::string> { "Exec 2 login" });

    // The skip flag the selection's character lists leave.
    ASSERT_TRUE(SetClientState(CS_InGame, true));
    for (bool notSixty : { true, false }) {
        AnyCharacterNot60 = notSixty;
        // The budget is refilled for each round, so a spent one cannot decide the answer.
        engine->requestsThisSecond = 0;
        EXPECT_EQ(answer("return tostring(System.isTiaoGuoTianGong())"), notSixty ? "true" : "false");
    }

    EXPECT_TRUE(engine->Shutdown());
    EXPECT_NE(&CurrentSystemScriptServices(), &GetEngineSystemScriptServices());
}

TEST_F(GameEngineTest, EveryScriptFunctionAnswersOddArgumentsInEveryClientState)
{
    ASSERT_TRUE(engine->Init());
    for (int32_t state = CS_ServerList; state <= CS_ActorEditor; ++state) {
        ASSERT_TRUE(SetClientState(state, true)) << state;
        // With 0 spent the budget check lets calls through; with 100 it is used up, so the same
        // functions also run down the path where they are refused.
        for (const int32_t spent : { 0, 100 }) {
            engine->requestsThisSecond = spent;
            EXPECT_EQ(SweepScriptApi(), std::vector<std::string> {}) << "state " << state << ", spent " << spent;
        }
    }
    EXPECT_TRUE(engine->Shutdown());
    // The sweep calls functions with real effects on the shared play state and the line change
    // flags. Without this the tests that follow would start from them.
    ForgetWhatTheSweepLeft();
}

TEST_F(GameEngineTest, TheDayClockWrapsByOnePeriodPerTick)
{
    struct Case {
        float start, dt, after;
    };
    // A tick takes off at most one period: 9.5 + 1 is 10.5 and becomes 0.5, while 9.5 + 25 is 34.5
    // and becomes only 24.5.
    const Case cases[] = {
        { 9.5f, 1.0f, 0.5f },
        { 2.0f, 3.0f, 5.0f },
        { 9.0f, 1.0f, 10.0f },    // exactly the period: not above it
        { 9.5f, 25.0f, 24.5f },   // longer than a period: above it until later ticks
    };
    for (const Case& c : cases) {
        engine->serverFloats[GSF_DayTimePeriod] = 10.0f;
        engine->serverFloats[GSF_CurDayTime] = c.start;
        engine->Tick(c.dt);
        EXPECT_NEAR(engine->serverFloats[GSF_CurDayTime], c.after, 1e-4) << &c - cases;
    }
    // Carries on from the last row, which therefore has to stay last: a tick of no length takes
    // off the next period, 24.5 to 14.5.
    engine->Tick(0.0f);
    EXPECT_NEAR(engine->serverFloats[GSF_CurDayTime], 14.5f, 1e-4);
}

TEST_F(GameEngineTest, MoreMissingFilesThanToleratedIsFatalWithTheFirstMessage)
{
    struct Case {
        int32_t tolerated;
        int32_t missing;
        std::vector<std::string> messages;
        std::vector<std::string> fatal;
    };
    // Fatal only when more files are missing than tolerated, so 2 of 2 passes and 3 of 2 does not.
    // The text is the first message, or empty when there is none.
    const Case cases[] = {
        { 0, 0, { "lost" }, {} },
        { 0, 1, { "lost", "second" }, { "lost" } },
        { 2, 2, { "lost" }, {} },
        { 2, 3, {}, { "" } },
    };
    for (const Case& c : cases) {
        gFatalTexts.clear();
        engine->lostFileErrNum = c.tolerated;
        engine->errMessages.Empty();
        for (const std::string& text : c.messages)
            engine->errMessages.Push(text.c_str());
        MissingFileList.Empty();
        for (int32_t i = 0; i < c.missing; ++i)
            MissingFileList.Push(("file" + std::to_string(i)).c_str());
        // The recording handler returns, so the loop can go on to the next row after a fatal one.
        engine->Tick(0.01f);
        EXPECT_EQ(gFatalTexts, c.fatal) << &c - cases;
    }
}

TEST_F(GameEngineTest, RenderDrawsTheStateThenUpdatesAndDrawsTheInterface)
{
    // Without a current state nothing is drawn that would be recorded.
    engine->Render(nullptr);
    EXPECT_EQ(Recorded(), Calls {});
    SetClientState(CS_CreateChar, true);
    SeamCalls().clear();

    // The interface update finds the frame under the cursor.
    KEngine owner;
    KClient client;
    client.winWidth = 800;
    client.winHeight = 600;
    client.cursorPos = { 15, 15 };
    owner.client = &client;
    KEngine* savedEngine = TheEngine;
    // The interface takes the window size and cursor from the global engine, which is pointed at a
    // local one here and restored right after the frame.
    TheEngine = &owner;
    RecordingInputFrame root, panel;
    root.frameName = kRootFrameName;
    panel.frameName = "Panel";
    panel.parent = &root;
    root.children.Push(&panel);
    SetRootFrame(&root);
    // The panel covers 10 to 20 on both axes, so the cursor at 15, 15 lies inside it.
    panel.x = panel.y = 10;
    panel.pixelWidth = panel.pixelHeight = 10;

    engine->Render(nullptr);
    TheEngine = savedEngine;
    // The scale is global, so it is set back to 1 for the tests that follow.
    UiScale = 1.0f;
    EXPECT_EQ(HoveredFrame, &panel);
    EXPECT_EQ(Recorded(), (Calls { "Render 3", "Panel FE_OnCursorEnter 0" }));
}

TEST_F(GameEngineTest, NothingIsForwardedWithoutACurrentState)
{
    engine->OnMouseMove(1, 2);
    engine->OnKeyHeld(65, 0.1f);
    engine->DrawCanvas(nullptr);
    // There is no state to ask for a cursor, so the answer is false; with a recorder in place
    // below it is true.
    EXPECT_FALSE(engine->UpdateStateCursor());
    EXPECT_EQ(Recorded(), Calls {});
    SetClientState(CS_Auth, true);
    SeamCalls().clear();
    engine->OnMouseMove(1, 2);
    engine->OnKeyHeld(65, 0.1f);
    EXPECT_TRUE(engine->UpdateStateCursor());
    EXPECT_EQ(Recorded(), (Calls { "OnMouseMove 1", "OnKeyHeld 1 65" }));
}

TEST_F(GameEngineTest, KeysGoToTheBindingThenTheInterfaceThenTheState)
{
    // It is not handed to the engine anywhere: constructing a KExecHandler is enough for it to be
    // offered the bound command.
    BoundCommands commands;
    engine->keyCommands[65] = "bound jump";
    SetClientState(CS_Auth, true);
    SeamCalls().clear();

    // Without a focus frame the interface leaves the key to the state.
    engine->OnKey(65, 1);
    // The game engine is a command handler itself: the state sees the line first.
    EXPECT_EQ(Recorded(), (Calls { "Exec 1 bound jump", "Exec bound jump", "OnKey 1 65 1" }));

    SeamCalls().clear();
    RecordingInputFrame edit;
    edit.frameName = "Edit";
    SetFocusFrame(&edit);
    // Action 3 is a release. The binding for key 65 runs on the press only, so no Exec line
    // appears, and as the focus frame takes the key the login state does not see it.
    engine->OnKey(65, 3);
    EXPECT_EQ(Recorded(), (Calls { "Edit FE_OnKeyUp 65" }));

    // The actor viewer also sees releases the interface took.
    SetClientState(CS_ActorEditor, true);
    SeamCalls().clear();
    engine->OnKey(66, 1);
    engine->OnKey(66, 3);
    // The press taken by the interface stops there, while the release is recorded by the frame and
    // then by state 5.
    EXPECT_EQ(Recorded(), (Calls { "Edit FE_OnKeyDown 66", "Edit FE_OnKeyUp 66", "OnKey 5 66 3" }));

    SeamCalls().clear();
    // This stops a key before its binding too: key 65 is still bound, yet nothing at all is
    // recorded.
    KeyInputBlocked = true;
    engine->OnKey(65, 1);
    EXPECT_EQ(Recorded(), Calls {});
}

TEST_F(GameEngineTest, WhileTheServerPlaysTheCharacterOnlyTheCameraKeysPass)
{
    KClient client;
    engine->client = &client;
    KUnit player;
    // The flag is one bit of the player's state flags, and the engine finds the player through the
    // play state set below.
    player.SetInt(IPStateFlags, 1 << UPSF_Trusteeship);
    SetClientState(CS_InGame, true);
    GetInGameState().playerUnit = &player;
    // The cursor over a pad that takes clicks and the wheel.
    RecordingInputFrame root, pad;
    root.frameName = kRootFrameName;
    pad.frameName = "Pad";
    pad.parent = &root;
    pad.click = pad.wheel = true;
    RootFrame = &root;
    HoveredFrame = &pad;
    SeamCalls().clear();

    // Keys 1, 65 and 32 must be held back, even though the pad takes clicks. Key 2 arrives as
    // FE_OnRMDown, and 236 and 237 arrive as the wheel events.
    for (int32_t key : { 1, 65, 32, 2, 236, 237 }) {
        // Marked as down first, so the checks below can show that the engine releases a key it
        // holds back and leaves key 2 down.
        client.keyDown[key] = true;
        engine->OnKey(key, 1);
    }
    EXPECT_EQ(Recorded(), (Calls { "Pad FE_OnRMDown 0", "Pad FE_OnWheelUp 0", "Pad FE_OnWheelDown 0" }));
    EXPECT_FALSE(client.keyDown[65]);
    EXPECT_FALSE(client.keyDown[1]);
    EXPECT_TRUE(client.keyDown[2]);

    // Not while disconnected, nor without the flag.
    SetFocusFrame(&pad);
    SeamCalls().clear();
    // The first press passes because of the disconnection although the flag is still set, the
    // second because the flag is gone although the connection is back.
    GetInGameState().serverDisconnected = 1;
    engine->OnKey(65, 1);
    GetInGameState().serverDisconnected = 0;
    player.SetInt(IPStateFlags, 0);
    engine->OnKey(66, 1);
    EXPECT_EQ(Recorded(), (Calls { "Pad FE_OnKeyDown 65", "Pad FE_OnKeyDown 66" }));
}

TEST_F(GameEngineTest, ConsoleLinesGoToTheCurrentStateFirst)
{
    // Nobody takes the word while there is no current state; it is the recorder that accepts lines
    // beginning with "state".
    EXPECT_FALSE(engine->Exec("stateWord"));
    SetClientState(CS_Auth, true);
    SeamCalls().clear();
    EXPECT_TRUE(engine->Exec("stateWord 1"));
    EXPECT_FALSE(engine->Exec("unknownWord"));
    EXPECT_EQ(Recorded(), (Calls { "Exec 1 stateWord 1", "Exec 1 unknownWord" }));
}

TEST_F(GameEngineTest, CharactersAndInputMethodTextGoToTheInterface)
{
    RecordingInputFrame edit;
    edit.frameName = "Edit";
    SetFocusFrame(&edit);
    engine->OnChar(97, "a");
    engine->OnImeText(2, KString("\xC4\xE3"));
    EXPECT_EQ(Recorded(), (Calls { "Edit FE_OnChar 97", "FireImeEvent 2 \xC4\xE3" }));
}

TEST_F(GameEngineTest, ScriptErrorsAndModalFramesReachTheInterfaceAndThePlayCamera)
{
    RegisterGameClasses();
    OpenScriptState();
    SeamCalls().clear();
    KString error;
    // A function that does not exist makes the call fail, and the same error text given to the
    // caller goes out with event 778.
    EXPECT_FALSE(CallScriptFunctionBool("NoSuchFunction", true, error));
    EXPECT_EQ(Recorded(), (Calls { "FireGameEvent 778" }));
    ASSERT_EQ(FiredGameEvents().back().texts.size(), 1u);
    EXPECT_EQ(FiredGameEvents().back().texts[0], error.Text());

    // Showing a modal frame lets the play camera go of the mouse, in play only.
    KGUIMonoFrame dialog;
    dialog.hidden = true;
    KCameraController& camera = GetInGameState().camera;
    // The login state is not current yet either, so showing and hiding the frame must leave the
    // drag as it is. Only the second round, in the play state, ends it.
    camera.dragging = 1;
    dialog.SetShow(true);
    dialog.SetShow(false);
    EXPECT_EQ(camera.dragging, 1);
    SetClientState(CS_InGame, true);
    dialog.SetShow(true);
    EXPECT_EQ(camera.dragging, 0);
    EXPECT_EQ(ModalFrame, &dialog);
    dialog.SetShow(false);
    EXPECT_EQ(ModalFrame, nullptr);
    // This fixture does not close the script state itself, so the test that opened it does.
    CloseScriptState();
}

TEST_F(GameEngineTest, LoadUiUnloadsThenLoadsTheFileBehindTheFolderPrefix)
{
    engine->uiDir = "UI\\";
    engine->LoadUi("Login.xml");
    EXPECT_STREQ(engine->uiFileName.Text(), "Login.xml");
    // The old interface is told and unloaded before the new file is read, and the folder prefix
    // goes in front of the name without a separator being added.
    EXPECT_EQ(Recorded(), (Calls { "FireGameEvent 662", "UnloadInterface", "LoadInterfaceFile UI\\Login.xml 0" }));
}

TEST(GameEngineDeathTest, TooManyMissingFilesEndTheProgramWithExitCodeOne)
{
    TempFolder folder;
    // The block runs in a child process, so neither the changed directory nor the end of the
    // program affects the other tests. No recording handler is installed here, so the default one
    // acts. If Tick returned, the child would end with code 0 and the test would fail; the message
    // must also appear on the child's error output.
    EXPECT_EXIT(
        {
            std::filesystem::current_path(folder.Path());
            auto engine = std::make_unique<KGameEngine>();
            engine->errMessages.Push("Game files are missing");
            MissingFileList.Push("a.ztx");
            engine->Tick(0.01f);
            EndDeathTestChild(0);
        },
        ::testing::ExitedWithCode(1), "Game files are missing");
}
