// The sample installation's interface on a started game engine with the
// whole script interface, in a copy of the sample's interface files: every
// screen loads without a script error, and login, selection and the world
// answer the server's messages and the player's keys as a player meets
// them. Requests are checked where the loopback game server receives them.

#include "CharacterList.h"
#include "FrameClasses.h"
#include "GameCoreTestSupport.h"
#include "KClass.h"
#include "KClient.h"
#include "KConfig.h"
#include "KEngine.h"
#include "KName.h"
#include "LoopbackGameServer.h"
#include "LoopbackHttpServer.h"
#include "NetTestKeys.h"
#include "PlatProcess.h"
#include "PlatSockets.h"
#include "ScriptHost.h"
#include "ServerListState.h"
#include "TempFolder.h"

#include <filesystem>
#include <lua.hpp>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using loopback::BodyWriter;
using loopback::CharacterRecord;
using loopback::LoopbackGameServer;
using loopback::LoopbackHttpServer;

namespace {

namespace fs = std::filesystem;

// The texts of the script errors raised so far.
std::vector<std::string> ScriptErrors()
{
    std::vector<std::string> errors;
    for (const FiredGameEvent& event : FiredGameEvents())
        if (event.id == CLGE_ScriptErr)
            errors.push_back(event.texts.empty() ? "" : event.texts[0]);
    return errors;
}

std::string TextOf(const char* frameName)
{
    const KGUIFrame* frame = FindFrame(frameName);
    return frame ? frame->text.Text() : "<no frame " + std::string(frameName) + ">";
}

// The markup of a line of the chat window, counted from the newest (0), as
// the script keeps it for the window's rows.
std::string ChatRow(int32_t fromEnd)
{
    if (!ScriptState)
        return "<no interface>";
    lua_State* state = ScriptState;
    const int top = lua_gettop(state);
    lua_getglobal(state, "Play_ChatLines");
    std::string line;
    if (lua_istable(state, -1)) {
        lua_rawgeti(state, -1, int(lua_objlen(state, -1)) - fromEnd);
        if (const char* text = lua_tostring(state, -1))
            line = text;
    }
    lua_settop(state, top);
    return line;
}

bool Shown(const char* frameName)
{
    const KGUIFrame* frame = FindFrame(frameName);
    return frame && !frame->hidden;
}

class SampleInterfaceTest : public GameCoreTest {
protected:
    void SetUp() override
    {
        GameCoreTest::SetUp();
        InitNames();
        RegisterGameClasses();
        FinishClassRegistry();
        // The real login screen and selection, with the real play state.
        ReplaceClientState(CS_ServerList, nullptr);
        ReplaceClientState(CS_SelectChar, nullptr);
        for (const char* list : kLists)
            fs::copy_file(fs::path(SAMPLE_DIR) / list, folder.Path(list));
        fs::copy(fs::path(SAMPLE_DIR) / "Interface", folder.Path("Interface"), fs::copy_options::recursive);
        previousFolder = fs::current_path();
        fs::current_path(folder.Path());
        previousSockets = plat::InstallSockets(std::make_unique<plat::PosixSockets>());
        keys = RandomNetKeys(0x5A3);
        LoadMainConfig(WriteNetConfig(folder, keys).c_str());
        server = std::make_unique<LoopbackGameServer>(keys);
        server->listen();
        previousEngine = TheEngine;
        // The chat's flood guard measures from the engine's running time.
        host.time = 10;
        TheEngine = &host;
        WorldList.Empty();
        CharacterList.Empty();
        CharacterListReceived = false;
        ChosenCharacterName = "";
    }
    void TearDown() override
    {
        if (engine) {
            engine->connection.Close();
            EXPECT_TRUE(engine->Shutdown());
        }
        UnloadInterface();
        FreeFrameMap();
        engine.reset();
        server.reset();
        RemoveCharacterPreviews();
        CharacterList.Empty();
        CharacterListReceived = false;
        ChosenCharacterName = "";
        WorldList.Empty();
        plat::SetRawCommandLine(nullptr);
        FreeConfigCache();
        TheEngine = previousEngine;
        plat::InstallSockets(std::move(previousSockets));
        fs::current_path(previousFolder);
        ShutdownNames();
        GameCoreTest::TearDown();
    }

    // A game engine started as the launcher starts the game; its start
    // enters the login screen, which fetches the world list from url.
    void StartEngine(const std::string& url = "")
    {
        plat::SetRawCommandLine(("Talvor.exe \"C:\\Game\\Talvor.exe\" dev:Vale " + url + " walker token").c_str());
        engine = std::make_unique<KGameEngine>();
        engine->dbFileName = "\\worlds.xml";
        // No keep-alive in between the frames a test expects.
        engine->pingDelta = 1.0e6f;
        ASSERT_TRUE(engine->Init());
    }

    // A started engine on an open connection, in the selection.
    void StartInSelection()
    {
        StartEngine();
        ASSERT_TRUE(engine->connection.Connect("127.0.0.1", server->port(), true));
        ASSERT_TRUE(server->waitForClient());
        SetClientState(CS_SelectChar, true);
        ASSERT_TRUE(IsClientState(CS_SelectChar));
    }

    // The account's one character, as the server lists it.
    void SendCharacterList()
    {
        CharacterRecord aldric;
        aldric.name = "Aldric";
        aldric.displayId = aldric.hairId = aldric.headId = 1;
        aldric.level = 12;
        aldric.professionId = 1;
        aldric.selectStamp = 1;
        server->send(loopback::characterList("", 0, { aldric }));
        ASSERT_TRUE(PumpConnectionUntil(*engine, [] { return CharacterListReceived; }));
    }

    // A started engine on an open connection in the world as Aldric, the
    // world's interface loaded as entering a level loads it.
    void StartInPlay()
    {
        StartEngine();
        ASSERT_TRUE(engine->connection.Connect("127.0.0.1", server->port(), true));
        ASSERT_TRUE(server->waitForClient());
        SetClientState(CS_InGame, true);
        ASSERT_TRUE(IsClientState(CS_InGame));
        engine->myUnitName = "Aldric";
        engine->LoadUi("GamePlay.xml");
        KeyInputBlocked = false;
        // Entering play clears the server's copy of the flag words, word by word.
        engine->connection.Tick(0);
        for (uint32_t word = 0; word < 8; ++word)
            server->expect(20).u8(uint8_t(word)).u32(0);
    }

    // A request of the test's own behind the client's: the server sees
    // nothing else in between.
    void SendMarker()
    {
        NetMessage marker(kMarkerId);
        engine->connection.SendLocked(marker);
        engine->connection.Tick(0);
    }

    void Press(int32_t key) { engine->OnKey(key, kKeyPress); }
    void Release(int32_t key) { engine->OnKey(key, kKeyRelease); }
    void Tap(int32_t key)
    {
        Press(key);
        Release(key);
    }
    // Character messages, one a byte, as the window sends them.
    void Type(const std::string& text)
    {
        for (char c : text) {
            const char one[2] = { c, 0 };
            engine->OnChar(uint8_t(c), one);
        }
    }


    // Sends the bodies and pumps until the chat window's last row holds expected.
    void DeliverUntilSaid(const std::vector<loopback::Bytes>& bodies, const std::string& expected)
    {
        server->sendFrames(bodies);
        EXPECT_TRUE(PumpConnectionUntil(*engine, [&] { return ChatRow(0) == expected; }))
            << "the chat's last row is \"" << ChatRow(0) << "\"";
    }

    // Sends the bodies and pumps until the frame's text holds expected.
    void DeliverUntilShown(const std::vector<loopback::Bytes>& bodies, const char* frameName,
                           const std::string& expected)
    {
        server->sendFrames(bodies);
        EXPECT_TRUE(PumpConnectionUntil(*engine, [&] { return TextOf(frameName) == expected; }))
            << frameName << " shows \"" << TextOf(frameName) << "\"";
    }

    static constexpr uint16_t kMarkerId = 1;
    // The sender's link that opens a chat line, up to its name.
    inline static const std::string kSender = "<t r='1' g='0.8' b='0.35' t='";
    static constexpr const char* kLists[] = { "Login.xml", "Auth.xml", "SelectChar.xml",
                                              "CreateChar.xml", "Loading.xml", "GamePlay.xml" };

    TempFolder folder;
    fs::path previousFolder;
    std::unique_ptr<plat::SocketLayer> previousSockets;
    NetKeys keys;
    std::unique_ptr<LoopbackGameServer> server;
    KEngine host;
    KEngine* previousEngine { nullptr };
    std::unique_ptr<KGameEngine> engine;
};

TEST_F(SampleInterfaceTest, EveryScreenLoadsWithoutAScriptErrorInTheStateThatLoadsIt)
{
    StartEngine();
    const struct {
        const char* list;
        int32_t state;
        const char* frame;
    } screens[] = {
        { "Login.xml", CS_ServerList, "LoginStatus" },   { "Auth.xml", CS_Auth, "AuthBar" },
        { "SelectChar.xml", CS_SelectChar, "SelectChosen" }, { "CreateChar.xml", CS_CreateChar, "CreateBackButton" },
        { "Loading.xml", CS_InGame, "LoadingBar" },      { "GamePlay.xml", CS_InGame, "ChatInput" },
    };
    // The scripts ask which state they run in; the front-end states' own
    // entries (downloads, tables, scenes) are left to the recorders.
    for (int32_t i = 0; i < kClientStateCount; ++i)
        if (i != CS_InGame)
            ReplaceClientState(i, &State(i));
    for (const auto& screen : screens) {
        SCOPED_TRACE(screen.list);
        SetClientState(screen.state, true);
        FiredGameEvents().clear();
        UnloadInterface();
        EXPECT_TRUE(LoadInterfaceFile(screen.list, false));
        EXPECT_NE(FindFrame(screen.frame), nullptr);
        EXPECT_EQ(ScriptErrors(), std::vector<std::string> {});
    }
    EXPECT_TRUE(dynamic_cast<KGUIEditBoxFrame*>(FindFrame("ChatInput")));
    UnloadInterface();
    SetClientState(CS_CreateChar, true);
    ASSERT_TRUE(LoadInterfaceFile("CreateChar.xml", false));
    EXPECT_TRUE(dynamic_cast<KGUIUnitFrame*>(FindFrame("CreateFigure"))) << "the figure is shown in a unit frame";
}

TEST_F(SampleInterfaceTest, TheLoginScreenJoinsTheLaunchersWorldOnEnterOrItsButton)
{
    LoopbackHttpServer http;
    for (const bool byKey : { true, false }) {
        SCOPED_TRACE(byKey ? "Enter" : "button");
        // The list's first world is not the launcher's.
        LoopbackGameServer world(keys);
        world.listen();
        loopback::HttpReply reply;
        reply.body = "<Worlds>\n  <World name=\"Amber\" worldIP=\"127.0.0.1\" wPort=\"1\" state=\"1\"/>\n"
                     "  <World name=\"Vale\" worldIP=\"127.0.0.1\" wPort=\""
            + std::to_string(world.port()) + "\" state=\"1\"/>\n</Worlds>\n";
        http.Route("/worlds.xml", reply);
        StartEngine(http.Url("/worlds.xml"));
        ASSERT_TRUE(IsClientState(CS_ServerList));
        EXPECT_NE(FindFrame("LoginLogo"), nullptr);
        EXPECT_EQ(TextOf("LoginWorld"), "Vale");
        EXPECT_EQ(TextOf("LoginStatus"), "Enter or Connect joins Vale");
        // The screen waits for the player, however long it is shown.
        for (int32_t i = 0; i < 100; ++i)
            TickFrames();
        EXPECT_FALSE(engine->connection.HasSocket());
        if (byKey)
            Tap(IK_Enter);
        else
            FindFrame("LoginButton")->FireEvent(FE_OnLMClick, 0, nullptr, 0);
        ASSERT_TRUE(world.waitForClient());
        EXPECT_EQ(TextOf("LoginStatus"), "Connecting to Vale...");
        EXPECT_STREQ(engine->worldServerName.Text(), "Vale");
        // Enter again does not join a second time.
        Tap(IK_Enter);
        SendMarker();
        world.expect(391);
        world.expect(kMarkerId);
        EXPECT_EQ(ScriptErrors(), std::vector<std::string> {});
        engine->connection.Close();
        EXPECT_TRUE(engine->Shutdown());
        engine.reset();
        UnloadInterface();
        ResetClientStateMachine();
    }
}

TEST_F(SampleInterfaceTest, WithoutAWorldListTheLoginScreenSaysSoAndStaysPut)
{
    StartEngine();
    EXPECT_EQ(TextOf("LoginStatus"), "The world list cannot be fetched");
    Tap(IK_Enter);
    EXPECT_FALSE(engine->connection.HasSocket());
    EXPECT_EQ(ScriptErrors(), std::vector<std::string> {});
}

TEST_F(SampleInterfaceTest, TheLoadingScreensFollowTheLoadingEvents)
{
    StartEngine();
    const struct {
        const char* list;
        const char* headline;
        const char* headlineText;
        const char* bar;
        const char* percent;
    } screens[] = {
        { "Auth.xml", "AuthHeadline", "Logging in to Vale...", "AuthBar", "AuthPercent" },
        { "Loading.xml", "LoadingHeadline", "Entering the world...", "LoadingBar", "LoadingPercent" },
    };
    for (const auto& screen : screens) {
        SCOPED_TRACE(screen.list);
        engine->LoadUi(screen.list);
        EXPECT_EQ(TextOf(screen.headline), screen.headlineText);
        // The fill is cut from the left to the progress, its figure over it.
        KGUIFrame* fill = FindFrame(screen.bar);
        ASSERT_NE(fill, nullptr);
        EXPECT_EQ(fill->width, 0);
        EXPECT_EQ(TextOf(screen.percent), "");
        for (const auto& [fraction, width, text] : { std::tuple { 0.5f, 352, "50%" }, std::tuple { 1.0f, 704, "100%" },
                                                     std::tuple { 1.5f, 704, "100%" } }) {
            const EventArg arg = EventArg::FromFloat(fraction);
            FireGameEvent(CLGE_Loading, &arg, 1);
            EXPECT_EQ(fill->width, width) << fraction;
            EXPECT_EQ(fill->textureRegion.right - fill->textureRegion.left, width) << "cut, not squeezed";
            EXPECT_EQ(TextOf(screen.percent), text);
        }
    }
    EXPECT_EQ(ScriptErrors(), std::vector<std::string> {});
}

TEST_F(SampleInterfaceTest, TheSelectionListsTheCharacterAndEnterEntersTheWorldWithIt)
{
    StartInSelection();
    EXPECT_EQ(TextOf("SelectStatus"), "Waiting for the character list...");
    SendCharacterList();
    EXPECT_EQ(TextOf("SelectRow1"), "Aldric");
    EXPECT_EQ(TextOf("SelectRow1Info").rfind("Level 12", 0), 0u) << TextOf("SelectRow1Info");
    EXPECT_EQ(FindFrame("SelectRow1")->textureRegion.top, FindFrame("SelectRow1")->textureList[2].top)
        << "the chosen row is lit";
    // One free row below the characters makes a new one; the rest stay away.
    EXPECT_TRUE(Shown("SelectRow2"));
    EXPECT_EQ(TextOf("SelectRow2"), "New character...");
    EXPECT_FALSE(Shown("SelectRow3"));
    EXPECT_EQ(TextOf("SelectChosen"), "Aldric");
    EXPECT_EQ(TextOf("SelectStatus"), "Enter: play    Up/Down: choose    C: create");

    Tap(IK_Enter);
    EXPECT_EQ(TextOf("SelectStatus"), "Entering the world as Aldric...");
    EXPECT_STREQ(engine->myUnitName.Text(), "Aldric");
    // Neither a second Enter nor the button sends it again.
    Tap(IK_Enter);
    FindFrame("SelectEnterButton")->FireEvent(FE_OnLMClick, 0, nullptr, 0);
    SendMarker();
    server->expect(144).str("Aldric").u32(0);
    server->expect(kMarkerId);
    EXPECT_EQ(ScriptErrors(), std::vector<std::string> {});
}

// An account without a character is told so, and C takes it to the
// creation screen.
TEST_F(SampleInterfaceTest, CTakesTheSelectionToTheCreationScreen)
{
    StartInSelection();
    ReplaceClientState(CS_CreateChar, &State(CS_CreateChar));
    server->send(loopback::characterList("", 0, {}));
    ASSERT_TRUE(PumpConnectionUntil(*engine, [] { return CharacterListReceived; }));
    EXPECT_EQ(TextOf("SelectStatus"), "This account has no character    C: create one");
    Tap(IK_C);
    ApplyClientState();
    EXPECT_TRUE(IsClientState(CS_CreateChar));
    EXPECT_EQ(ScriptErrors(), std::vector<std::string> {});
}

// The free row of the list is a way to the creation screen too.
TEST_F(SampleInterfaceTest, AClickOnTheFreeRowTakesTheSelectionToTheCreationScreen)
{
    StartInSelection();
    ReplaceClientState(CS_CreateChar, &State(CS_CreateChar));
    SendCharacterList();
    FindFrame("SelectRow2")->FireEvent(FE_OnLMClick, 0, nullptr, 0);
    ApplyClientState();
    EXPECT_TRUE(IsClientState(CS_CreateChar));
    EXPECT_EQ(ScriptErrors(), std::vector<std::string> {});
}

TEST_F(SampleInterfaceTest, TheEnterButtonEntersTheWorldAsWell)
{
    StartInSelection();
    SendCharacterList();
    FindFrame("SelectEnterButton")->FireEvent(FE_OnLMClick, 0, nullptr, 0);
    engine->connection.Tick(0);
    server->expect(144).str("Aldric").u32(0);
    EXPECT_EQ(ScriptErrors(), std::vector<std::string> {});
}

TEST_F(SampleInterfaceTest, TheWorldShowsThePlayerTheChatLinesAndTheQuests)
{
    StartInPlay();
    EXPECT_EQ(TextOf("PlayerName"), "Aldric");
    EXPECT_EQ(TextOf("QuestTitle"), "Quests (0)");
    EXPECT_EQ(TextOf("ChatHint"), "Enter: chat    M: map");

    // A world line: kind, a first name, the sender, a dropped value, the text;
    // each line a row of the chat window, the sender's name its link.
    DeliverUntilSaid({ BodyWriter(117).u8(0).str("").str("Brana").u32(0).str("Well met") },
                     kSender + "Brana:'/><s/>Well met");
    DeliverUntilSaid({ BodyWriter(117).u8(0).str("").str("Corin").u32(0).str("Fair winds") },
                     "<n/>" + kSender + "Corin:'/><s/>Fair winds");
    EXPECT_EQ(ChatRow(1), kSender + "Brana:'/><s/>Well met");

    // A quest gained (id, state, time), then its state.
    DeliverUntilShown({ BodyWriter(1204).u16(7).u8(0).f32(0) }, "QuestLine1", "Quest 7 - in progress");
    EXPECT_EQ(TextOf("QuestTitle"), "Quests (1)");
    DeliverUntilShown({ BodyWriter(1279).u16(7).u8(1) }, "QuestLine1", "Quest 7 - done");
    DeliverUntilShown({ BodyWriter(590).u16(7).u8(1) }, "QuestLine1", "");
    EXPECT_EQ(TextOf("QuestTitle"), "Quests (0)");
    EXPECT_EQ(ScriptErrors(), std::vector<std::string> {});
}

// A chat line keeps its emote tags as emotes; any other markup in it shows
// as typed.
TEST_F(SampleInterfaceTest, AChatLinesEmoteTagIsAnEmoteAndOtherMarkupShowsAsTyped)
{
    StartInPlay();
    DeliverUntilSaid({ BodyWriter(117).u8(0).str("").str("Co'rin").u32(0).str("hi <e i='1'/> & <b>x</b>") },
                     kSender + "Co&apos;rin:'/><s/>hi <e i='1'/> &amp; &lt;b&gt;x&lt;/b&gt;");
    DeliverUntilSaid({ BodyWriter(117).u8(0).str("").str("Brana").u32(0).str("<e i=\"2\"/>") },
                     "<n/>" + kSender + "Brana:'/><s/><e i='2'/>");
    EXPECT_EQ(ScriptErrors(), std::vector<std::string> {});
}

// The player's frame: the bars are cut to the share of health and mana the
// unit's fields give, with the numbers over them.
TEST_F(SampleInterfaceTest, TheHealthAndManaBarsFollowTheOwnUnitsFields)
{
    StartInPlay();
    // Wire indices: 33 health, 34 its most, 36 mana, 37 its most.
    DeliverUntilShown({ BodyWriter(935).u32(77).f32(10).f32(20).f32(3).u16(0).u16(0).u8(0).u8(0).u8(0).u16(4)
                            .u16(33).f32(50).u16(34).f32(100).u16(36).f32(15).u16(37).f32(60) },
                      "PlayerHealthText", "50 / 100");
    EXPECT_EQ(FindFrame("PlayerHealth")->width, 100);
    EXPECT_EQ(TextOf("PlayerManaText"), "15 / 60");
    EXPECT_EQ(FindFrame("PlayerMana")->width, 50);
    DeliverUntilShown({ BodyWriter(920).u32(77).u16(1).u16(33).f32(25) }, "PlayerHealthText", "25 / 100");
    EXPECT_EQ(FindFrame("PlayerHealth")->width, 50);
    EXPECT_EQ(FindFrame("PlayerHealth")->textureRegion.right, 50) << "the picture is cut, not squeezed";
    EXPECT_EQ(ScriptErrors(), std::vector<std::string> {});
}

// The target's frame shows while a unit is chosen: its level and its health.
TEST_F(SampleInterfaceTest, TheTargetFrameShowsTheChosenUnitAndGoesWithoutOne)
{
    StartInPlay();
    DeliverUntilShown({ BodyWriter(935).u32(77).f32(10).f32(20).f32(3).u16(0).u16(0).u8(0).u8(0).u8(0).u16(0) },
                      "PlayerLevel", "Lv 0");
    EXPECT_FALSE(Shown("TargetFrame"));
    server->sendFrames({ BodyWriter(935).u32(88).f32(12).f32(20).f32(3).u16(0).u16(0).u8(0).u8(0).u8(0).u16(3)
                             .u16(2).u8(8).u16(33).f32(20).u16(34).f32(80) });
    ASSERT_TRUE(PumpConnectionUntil(*engine, [&] { return engine->FindUnit(88) != nullptr; }));
    const EventArg chosen = EventArg::FromInt(88);
    FireGameEvent(CLGE_SelChange, &chosen, 1);
    EXPECT_TRUE(Shown("TargetFrame"));
    EXPECT_EQ(TextOf("TargetLevel"), "Level 8");
    EXPECT_EQ(FindFrame("TargetHealth")->width, 50);
    const EventArg none = EventArg::FromInt(0);
    FireGameEvent(CLGE_SelChange, &none, 1);
    EXPECT_FALSE(Shown("TargetFrame"));
    EXPECT_EQ(ScriptErrors(), std::vector<std::string> {});
}

// M, the Map button and the map's cross open and close the map window; a
// button shows the picture of its state.
TEST_F(SampleInterfaceTest, TheMapWindowOpensAndClosesOnMItsButtonAndItsCross)
{
    StartInPlay();
    EXPECT_FALSE(Shown("MapWindow"));
    Tap(IK_M);
    EXPECT_TRUE(Shown("MapWindow"));
    Tap(IK_M);
    EXPECT_FALSE(Shown("MapWindow"));
    KGUIFrame* button = FindFrame("MapButton");
    ASSERT_NE(button, nullptr);
    ASSERT_EQ(button->textureList.Count(), 4);
    const std::pair<int32_t, int32_t> states[] = { { FE_OnCursorEnter, 1 }, { FE_OnLMDown, 2 }, { FE_OnLMUp, 1 },
                                                   { FE_OnCursorLeave, 0 } };
    for (const auto& [event, state] : states) {
        button->FireEvent(event, 0, nullptr, 0);
        EXPECT_EQ(button->textureRegion.top, button->textureList[state].top) << "event " << event;
    }
    button->FireEvent(FE_OnLMClick, 0, nullptr, 0);
    EXPECT_TRUE(Shown("MapWindow"));
    FindFrame("MapClose")->FireEvent(FE_OnLMClick, 0, nullptr, 0);
    EXPECT_FALSE(Shown("MapWindow"));
    EXPECT_EQ(ScriptErrors(), std::vector<std::string> {});
}

TEST_F(SampleInterfaceTest, EnterTypeEnterSaysTheTextOnTheOrdinaryChannel)
{
    StartInPlay();
    EXPECT_FALSE(Shown("ChatInput"));
    Tap(IK_Enter);
    ASSERT_TRUE(Shown("ChatInput"));
    EXPECT_TRUE(Shown("ChatPrompt"));
    EXPECT_FALSE(Shown("ChatHint"));
    EXPECT_EQ(GetFocusFrame(), FindFrame("ChatInput"));
    Type("hello there");
    EXPECT_EQ(TextOf("ChatInput"), "hello there");
    Tap(IK_Enter);
    engine->connection.Tick(0);
    server->expect(1257).str("hello there");
    EXPECT_EQ(TextOf("ChatInput"), "");
    EXPECT_FALSE(Shown("ChatInput"));
    EXPECT_FALSE(Shown("ChatPrompt"));
    EXPECT_TRUE(Shown("ChatHint"));
    EXPECT_EQ(GetFocusFrame(), nullptr);
    EXPECT_EQ(ChatRow(0), kSender + "Aldric:'/><s/>hello there");

    // The line opens again for the next one; an empty line says nothing.
    host.time = 20;
    Tap(IK_Enter);
    ASSERT_TRUE(Shown("ChatInput"));
    Type("again");
    Tap(IK_Enter);
    Tap(IK_Enter);
    Tap(IK_Enter);
    SendMarker();
    server->expect(1257).str("again");
    server->expect(kMarkerId);
    EXPECT_EQ(ScriptErrors(), std::vector<std::string> {});
}

// A wheel notch zooms the play camera a step, out no farther than the
// game's largest distance.
TEST_F(SampleInterfaceTest, TheWheelZoomsThePlayCameraWithinItsLimit)
{
    StartInPlay();
    engine->camZoomStep = 0.5f;
    engine->camCurDist = 5;
    KCameraController& camera = GetInGameState().camera;
    camera.targetDistance = 4;
    Tap(IK_MouseWheelDown);
    EXPECT_FLOAT_EQ(camera.targetDistance, 4.5f);
    Tap(IK_MouseWheelDown);
    Tap(IK_MouseWheelDown);
    EXPECT_EQ(camera.targetDistance, 5.0f);
    Tap(IK_MouseWheelUp);
    EXPECT_FLOAT_EQ(camera.targetDistance, 4.5f);
    EXPECT_EQ(ScriptErrors(), std::vector<std::string> {});
}

// A drag with the left button over the world turns the view, not the
// character: two angle units a pixel across, one down.
TEST_F(SampleInterfaceTest, ALeftDragOverTheWorldTurnsTheView)
{
    StartInPlay();
    DeliverUntilShown({ BodyWriter(935).u32(77).f32(10).f32(20).f32(3).u16(0).u16(0x4000).u8(0).u8(0).u8(0).u16(0) },
                      "PlayerLevel", "Lv 0");
    engine->camRotScale = 1;
    KCameraController& camera = GetInGameState().camera;
    const int32_t yaw = camera.yaw;
    const int32_t pitch = camera.pitch;
    Press(IK_LeftMouse);
    engine->OnMouseMove(10, 5);
    Release(IK_LeftMouse);
    EXPECT_EQ(camera.yaw, yaw + 20);
    EXPECT_EQ(camera.pitch, pitch + 5);
    EXPECT_EQ(GetInGameState().moveSync.mouseTurning, 0);
    EXPECT_EQ(ScriptErrors(), std::vector<std::string> {});
}

TEST_F(SampleInterfaceTest, MovementKeysDriveTheMovementSenderAndNotWhileChatting)
{
    StartInPlay();
    KMoveSync& move = GetInGameState().moveSync;
    for (const int32_t key : { int32_t(IK_W), int32_t(IK_Up) }) {
        Press(key);
        EXPECT_EQ(move.forwardKey, 1) << key;
        Release(key);
        EXPECT_EQ(move.forwardKey, 0) << key;
    }
    // Typed into the chat line, W is a letter.
    Tap(IK_Enter);
    Press(IK_W);
    EXPECT_EQ(move.forwardKey, 0);
    Release(IK_W);
    EXPECT_EQ(ScriptErrors(), std::vector<std::string> {});
}

// The first unit in view after entering is the player's own: the panel reads
// its level, and W held walks it forward, the server told at the press and
// at the release.
TEST_F(SampleInterfaceTest, TheOwnUnitsLevelShowsAndWWalksItWithTheMoveRequest)
{
    StartInPlay();
    // id, x y z, pitch, yaw, a form without a destination, no move, no values
    DeliverUntilShown({ BodyWriter(935).u32(77).f32(10.25f).f32(20.5f).f32(3).u16(0).u16(0x4000).u8(0).u8(0).u8(0).u16(0) },
                      "PlayerLevel", "Lv 0");
    KUnit* own = GetInGameState().playerUnit;
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->unitId, 77u);
    own->SetInt(ILevel, 12);
    const EventArg guid = EventArg::FromInt(77);
    FireUnitUpdate(ILevel, &guid, 1);
    EXPECT_EQ(TextOf("PlayerLevel"), "Lv 12");
    EXPECT_EQ(TextOf("PlayerName"), "Aldric");

    own->SetFloat(FHP, 100);
    Press(IK_W);
    Release(IK_W);
    SendMarker();
    // The type, x y z as a 16-bit whole and signed hundredths, the high
    // bytes of pitch and yaw.
    const loopback::Bytes place = { 0x0A, 0x00, 25, 0x14, 0x00, 50, 0x03, 0x00, 0x00, 0x00 };
    // The unknown unit's name is asked for first.
    server->expect(639).u32(77);
    server->expect(694).u8(MT_Forward).raw(place).u8(0x40);
    server->expect(694).u8(MT_FBStop).raw(place).u8(0x40);
    server->expect(kMarkerId);
    EXPECT_EQ(ScriptErrors(), std::vector<std::string> {});
}

} // namespace

// The server hangs up on the player in the world: the play interface's
// message box shows and holds the keys (Enter opens no chat), and Enter
// takes the player back to the first screen.
TEST_F(SampleInterfaceTest, AHangUpInTheWorldShowsTheMessageBoxAndEnterGoesBackToTheLogin)
{
    StartInPlay();
    EXPECT_FALSE(Shown("LostConnection"));
    server->close();
    EXPECT_TRUE(PumpConnectionUntil(*engine, [] { return Shown("LostConnection"); }));
    EXPECT_EQ(TextOf("LostText"), "The server closed the connection");
    Tap(IK_Enter);
    EXPECT_FALSE(Shown("ChatInput"));
    EXPECT_FALSE(Shown("LostConnection"));
    ApplyClientState();
    EXPECT_TRUE(IsClientState(CS_ServerList));
    EXPECT_EQ(ScriptErrors(), std::vector<std::string> {});
}
