// The game engine's console words: the current state first, then the
// engine's own words, then the controller.

#include "GameCoreTestSupport.h"
#include "InGameState.h"
#include "ScriptHost.h"
#include "TempFolder.h"
#include "UnitDispTable.h"

#include <string>
#include <vector>

using Calls = std::vector<std::string>;

namespace {

// Stands in for a real handler: the id in the record proves that the message was dispatched to the
// state.
void RecordConsoleMessage(ClientState* state, NetMessageReader& reader)
{
    RecordSeamCall("Message %u", reader.Id());
}

class GameEngineConsoleTest : public GameCoreTest {
protected:
    void SetUp() override
    {
        GameCoreTest::SetUp();
        // Remembers whether this fixture is the one that opens the script state, so that TearDown
        // closes it only then and leaves one opened earlier as it was.
        openedScript = !ScriptState;
        OpenScriptState();
        engine = std::make_unique<KGameEngine>();
        display.id = 42;
        // The map gets the address of a fixture member, so TearDown clears it before the fixture
        // is destroyed.
        UnitDispMap.FindOrAdd(42) = &display;
    }
    void TearDown() override
    {
        UnitDispMap.Clear();
        engine.reset();
        if (openedScript)
            CloseScriptState();
        GameCoreTest::TearDown();
    }

    // The global's text, "" when it is not a string.
    static std::string Global(const char* name)
    {
        lua_getfield(ScriptState, LUA_GLOBALSINDEX, name);
        const char* text = lua_isstring(ScriptState, -1) ? lua_tostring(ScriptState, -1) : "";
        // Copied before the pop, because Lua may collect the string once it is off the stack. A
        // number also passes lua_isstring and comes back as its text.
        std::string value = text;
        lua_pop(ScriptState, 1);
        return value;
    }
    static void ClearGlobal(const char* name)
    {
        lua_pushnil(ScriptState);
        lua_setfield(ScriptState, LUA_GLOBALSINDEX, name);
    }

    bool openedScript { false };
    std::unique_ptr<KGameEngine> engine;
    UnitDispInfo display;
    TempFolder folder;
};

} // namespace

TEST_F(GameEngineConsoleTest, ScriptWordsRunTheFileOrTheRestOfTheLine)
{
    ClearGlobal("ConsoleMark");
    folder.Write("mark.lua", "ConsoleMark = 'from file'\r\n");
    EXPECT_TRUE(engine->Exec(("scriptFile " + folder.Path("mark.lua")).c_str()));
    EXPECT_EQ(Global("ConsoleMark"), "from file");

    // The two spaces inside the quotes must survive, which shows that the rest of the line is
    // handed on as it stands and not rebuilt from tokens.
    EXPECT_TRUE(engine->Exec("script ConsoleMark = 'a  b'"));
    EXPECT_EQ(Global("ConsoleMark"), "a  b");
    // A word without its argument, a script that raises an error and a file that does not exist
    // are all still handled lines. None of them changes the mark.
    EXPECT_TRUE(engine->Exec("script"));
    EXPECT_TRUE(engine->Exec("script error('dropped')"));
    EXPECT_TRUE(engine->Exec("scriptFile"));
    EXPECT_TRUE(engine->Exec(("scriptFile " + folder.Path("missing.lua")).c_str()));
    EXPECT_EQ(Global("ConsoleMark"), "a  b");

    // Other spellings are not the engine's words.
    EXPECT_FALSE(engine->Exec("SCRIPT ConsoleMark = 'caps'"));
    // The word has to end before its argument starts: this line begins with "script" but is
    // refused.
    EXPECT_FALSE(engine->Exec("scriptConsoleMark='glued'"));
    EXPECT_EQ(Global("ConsoleMark"), "a  b");
    ClearGlobal("ConsoleMark");
}

TEST_F(GameEngineConsoleTest, ClientStateSwitchesWithinTheCallAndRefusesOtherIndices)
{
    SetClientState(CS_Auth, true);
    SeamCalls().clear();
    EXPECT_TRUE(engine->Exec("clientState 3"));
    EXPECT_TRUE(IsClientState(CS_CreateChar)) << "not at the next tick";
    // The recorder sees the line first and declines it, as it does not begin with "state". Then
    // the engine switches, so Leave and Enter fall inside the same Exec call.
    EXPECT_EQ(Recorded(), (Calls { "Exec 1 clientState 3", "Leave 1", "Enter 3" }));
    SeamCalls().clear();
    // An index out of range or left out is consumed without a switch: the record holds the Exec
    // lines but no Leave or Enter.
    for (const char* line : { "clientState 6", "clientState -1", "clientState" })
        EXPECT_TRUE(engine->Exec(line)) << line;
    EXPECT_TRUE(IsClientState(CS_CreateChar));
    EXPECT_EQ(Recorded(), (Calls { "Exec 3 clientState 6", "Exec 3 clientState -1", "Exec 3 clientState" }));

    // The play state itself, from the login.
    SetClientState(CS_Auth, true);
    // The play state is not replaced by a recorder, so the switch is checked through IsClientState
    // and not through the record.
    EXPECT_TRUE(engine->Exec("clientState 4"));
    EXPECT_TRUE(IsClientState(CS_InGame));
}

TEST_F(GameEngineConsoleTest, DisplayWordsChangeAnExistingRecordOnlyWithAllArguments)
{
    // The rows build on each other. Each lists every field as it must be after its line, so a
    // refused line repeats the values of the row before: "unitCamLoc 42 9 9" lacks a coordinate
    // and leaves 1.5, -2, 3. A new row must carry on the values above it.
    const struct {
        const char* line;
        KVector loc;
        int32_t pitch, yaw;
        float portrait;
    } cases[] = {
        { "unitCamLoc 42 1.5 -2 3", { 1.5f, -2, 3 }, 0, 0, 0 },
        { "unitCamLoc 42 9 9", { 1.5f, -2, 3 }, 0, 0, 0 },
        { "unitCamLoc 7 9 9 9", { 1.5f, -2, 3 }, 0, 0, 0 },
        { "unitCamRot 42 100 -200", { 1.5f, -2, 3 }, 100, -200, 0 },
        { "unitCamRot 42 5", { 1.5f, -2, 3 }, 100, -200, 0 },
        { "unitPortraitScale 42 0.75", { 1.5f, -2, 3 }, 100, -200, 0.75f },
        { "unitPortraitScale 42", { 1.5f, -2, 3 }, 100, -200, 0.75f },
        { "unitPortraitScale", { 1.5f, -2, 3 }, 100, -200, 0.75f },
    };
    for (const auto& step : cases) {
        // Handled even when the record is unknown or an argument is lacking; only the fields tell
        // whether the line took effect.
        EXPECT_TRUE(engine->Exec(step.line)) << step.line;
        EXPECT_EQ(display.cameraLoc.x, step.loc.x) << step.line;
        EXPECT_EQ(display.cameraLoc.y, step.loc.y) << step.line;
        EXPECT_EQ(display.cameraLoc.z, step.loc.z) << step.line;
        EXPECT_EQ(display.cameraRot.pitch, step.pitch) << step.line;
        EXPECT_EQ(display.cameraRot.yaw, step.yaw) << step.line;
        EXPECT_EQ(display.portraitScale, step.portrait) << step.line;
    }
}

TEST_F(GameEngineConsoleTest, SmallWordsAreHandledAndOthersReachTheController)
{
    engine->showFrameName = false;
    // The rows run in order on one engine, so frameNames is the flag after that line. "1x" turns
    // it on again after "2" turned it off, as the leading number counts. From "showCFrameName 0"
    // on the flag must stay off, which shows that the other words do not touch it.
    const struct {
        const char* line;
        bool handled;
        bool frameNames;
    } cases[] = {
        { "showCFrameName 1", true, true },    { "showCFrameName", true, true }, { "showCFrameName 2", true, false },
        { "showCFrameName 1x", true, true },   { "showCFrameName 0", true, false }, { "PlayCE", true, false },
        { "PlayCT 3", true, false },           { "add_node 5", true, false },  { "test_action", true, false },
        { "test_action 12", true, false },     { "msg", true, false },         { "playce", false, false },
        { "ShowCFrameName 1", false, false },
    };
    for (const auto& step : cases) {
        EXPECT_EQ(engine->Exec(step.line), step.handled) << step.line;
        EXPECT_EQ(engine->showFrameName, step.frameNames) << step.line;
    }
    // No client state is current in this test, so not even an Exec line is recorded.
    EXPECT_TRUE(Recorded().empty());
    InGameState& play = GetInGameState();
    EXPECT_EQ(play.actionPathStartPending, 1);
    EXPECT_EQ(play.addNodeValue, 5);
    // The play state is shared between tests, so the values these words left in it are put back.
    play.actionPathStartPending = 0;
    play.addNodeValue = 0;

    EXPECT_TRUE(engine->Exec("setCamLoc 1 2 3")) << "the controller's own word";
    EXPECT_EQ(engine->camLocation.z, 3.0f);
}

TEST_F(GameEngineConsoleTest, MsgHandsTheFilesMessageToTheCurrentState)
{
    SetClientState(CS_Auth, true);
    // Entered in the table directly, because this test does not run the registration that would
    // copy toRegister.
    State(CS_Auth).messageHandlers.entries[1289] = RecordConsoleMessage;
    folder.Write("m.xml", "<MsgType value=\"1289\"/><Uint value=\"7\"/>");
    SeamCalls().clear();
    EXPECT_TRUE(engine->Exec(("msg " + folder.Path("m.xml") + " ignored").c_str()));
    // A file that does not exist is still a handled line, but no message comes of it.
    EXPECT_TRUE(engine->Exec(("msg " + folder.Path("none.xml")).c_str()));
    const std::string first = "Exec 1 msg " + folder.Path("m.xml") + " ignored";
    // Stops the test before the two index accesses below if the record is too short.
    ASSERT_GE(Recorded().size(), 2u);
    EXPECT_EQ(Recorded()[0], first);
    EXPECT_EQ(Recorded()[1], "Message 1289");
    // Two Exec lines and one message: the second msg line added only its own Exec entry.
    EXPECT_EQ(Recorded().size(), 3u);
}

TEST_F(GameEngineConsoleTest, ReloadingTheDisplayTableFreesLoadsAndVisits)
{
    // The map holds a fixture member and not a record made by the loader, so it is taken out
    // before the reload commands work on the map.
    UnitDispMap.Clear();
    EXPECT_TRUE(engine->Exec("loadUDI"));
    EXPECT_EQ(UnitDispMap.Count(), 0);
    EXPECT_EQ(Recorded().back(), "VisitUnitDispInfos");
    EXPECT_TRUE(engine->Exec("reloadDisp"));
}

TEST_F(GameEngineConsoleTest, LoadUiReloadsTheCurrentInterface)
{
    engine->uiDir = "ui/";
    engine->uiFileName = "Game.xml";
    SeamCalls().clear();
    // The file is found by joining the two fields: "ui/" and "Game.xml" give "ui/Game.xml".
    EXPECT_TRUE(engine->Exec("loadUI"));
    EXPECT_EQ(engine->uiFileName, "Game.xml");
    EXPECT_EQ(Recorded().back(), "LoadInterfaceFile ui/Game.xml 0");
}
