// The selection's requests and the change of server line against the
// loopback game server on 127.0.0.1, the new line being a second listener.

#include "ChangeLine.h"

#include "CharacterList.h"
#include "ClientStates.h"
#include "GameCoreTestSupport.h"
#include "KConfig.h"
#include "LoopbackGameServer.h"
#include "NetTestKeys.h"
#include "PlatSockets.h"
#include "TempFolder.h"

#include <memory>

using loopback::BodyWriter;
using loopback::LoopbackGameServer;

namespace {

// Starts each test with the client already connected to a first listener, the old line, and with
// the line-change globals at known values. A second listener plays the new line. Tests set a step
// number and call ChangeLineStep directly, or run whole frames in which messages from the server
// drive the steps. The step, wait, ticket, world list and character list are globals that outlive
// the engine, so both SetUp and TearDown reset them.
class ChangeLineTest : public GameCoreTest {
protected:
    void SetUp() override
    {
        GameCoreTest::SetUp();
        // The real selection, so that the play state holds its shared handlers.
        ReplaceClientState(CS_SelectChar, nullptr);
        previousSockets = plat::InstallSockets(std::make_unique<plat::PosixSockets>());
        keys = RandomNetKeys(0x1195);
        LoadMainConfig(WriteNetConfig(folder, keys).c_str());
        server = std::make_unique<LoopbackGameServer>(keys);
        server->listen();
        engine = std::make_unique<KGameEngine>();
        ASSERT_TRUE(engine->Init());
        engine->userName = "player7";
        // The wait before the reconnect in seconds: with frames of 0.5 s the sixth one reaches
        // 3.0.
        engine->chgLineDelta = 3;
        ASSERT_TRUE(engine->connection.Connect("127.0.0.1", server->port(), true));
        ASSERT_TRUE(server->waitForClient());
        ResetLineChange();
        // This string goes out as the second field of the login on the new line, until a character
        // list from that line replaces it.
        LineChangeLogin = "relog";
        ChosenCharacterName = "hero";
        SeamCalls().clear();
        FiredGameEvents().clear();
    }
    void TearDown() override
    {
        ResetLineChange();
        LineChangeLogin = "";
        ChosenCharacterName = "";
        CharacterList.Empty();
        engine->connection.Close();
        EXPECT_TRUE(engine->Shutdown());
        engine.reset();
        server.reset();
        FreeConfigCache();
        plat::InstallSockets(std::move(previousSockets));
        GameCoreTest::TearDown();
    }
    static void ResetLineChange()
    {
        SetChangeLineStep(0);
        LineChangePending = false;
        LineChangeWait = 0;
        LineChangeTicket = 0;
        WorldChosen = true;
        ChosenWorldIndex = 0;
        WorldList.Empty();
    }

    // The new line on a second listener, chosen.
    int ChooseSecondLine()
    {
        const int second = server->listen();
        // The list was emptied in SetUp, so this entry is at index 0, the index chosen below.
        WorldList.Push(WorldEntry { "two", "127.0.0.1", server->port(second), 1 });
        ChosenWorldIndex = 0;
        LineChangePending = true;
        return second;
    }

    // One frame as the selection and play states run it: the connection,
    // then the step machine.
    void Frame(float dt)
    {
        // The connection runs first, so a step set by a message handler is acted on in the same
        // frame. What the step then queues leaves only with the next frame's Tick.
        engine->connection.Tick(dt);
        ChangeLineStep(dt);
        server->step();
    }

    // The change of line's own events; scenes and layouts raise others.
    static std::vector<int32_t> EventIds()
    {
        std::vector<int32_t> ids;
        // Keeps the order in which the events were fired and drops their arguments, so tests can
        // compare plain id lists.
        for (const auto& [id, args] : FiredIntEvents([](int32_t id) {
                 return id == CLGE_LoginBeginLogout || id == CLGE_QuerySwitchServer || id == CLGE_ReConnectToServer
                        || id == CLGE_LoginSelLineOk || id == CLGE_ServerConnFailed;
             }))
            ids.push_back(id);
        return ids;
    }

    TempFolder folder;
    NetKeys keys;
    std::unique_ptr<LoopbackGameServer> server;
    std::unique_ptr<KGameEngine> engine;
    std::unique_ptr<plat::SocketLayer> previousSockets;
};

} // namespace

TEST_F(ChangeLineTest, SelectionRequestsNameTheChosenCharacterUnlessADeletionWaits)
{
    SelectCharState selection;
    ChosenCharacterName = "";
    selection.pendingDeleteName = "old";
    // With no chosen name neither call queues a byte, and the deletion name already waiting is not
    // overwritten.
    selection.SendEnterGame();
    selection.SendDeleteChar();
    EXPECT_EQ(engine->connection.SendCount(), 0);
    EXPECT_STREQ(selection.pendingDeleteName.Text(), "old");

    ChosenCharacterName = "hero";
    LineChangeTicket = 0x1234;
    selection.SendEnterGame();
    EXPECT_STREQ(engine->myUnitName.Text(), "hero");
    selection.SendDeleteChar();
    EXPECT_STREQ(selection.pendingDeleteName.Text(), "hero");
    selection.SendUndeleteChar();
    EXPECT_STREQ(selection.pendingUndeleteName.Text(), "hero");
    engine->connection.Tick(0);
    // Only the request to enter the game carries the ticket; the deletion and its undoing send
    // just the name.
    server->expect(144).str("hero").u32(0x1234);
    server->expect(713).str("hero");
    server->expect(490).str("hero");
}

TEST_F(ChangeLineTest, StepOneAsksOnceAndStepTwoSaysGoodbye)
{
    SetChangeLineStep(1);
    ChangeLineStep(0.1f);
    // The second call finds the step back at 0 and must do nothing. A repeated request would raise
    // the count of three frames checked at the end.
    ChangeLineStep(0.1f);
    EXPECT_EQ(GetChangeLineStep(), 0);
    SetChangeLineStep(2);
    ChangeLineStep(0.1f);
    EXPECT_EQ(GetChangeLineStep(), 0);
    EXPECT_TRUE(LineChangePending);
    EXPECT_EQ(EventIds(), (std::vector<int32_t> { CLGE_LoginBeginLogout }));
    engine->connection.Tick(0);
    server->expect(187);
    server->expect(375);
    server->expect(1195);
    server->step();
    EXPECT_EQ(server->received().size(), 3u) << server->log();
}

TEST_F(ChangeLineTest, TheReconnectComesInTheSixthHalfSecondAndLogsInAtOnce)
{
    const int second = ChooseSecondLine();
    // Set so that the test can see the reconnect clear it; the old line's reporting must not carry
    // over to the new connection.
    engine->connection.playReportActive = true;
    SetClientState(CS_SelectChar, true);
    SetChangeLineStep(4);
    // Five calls add up to 2.5 s, short of the 3 s wait. The old connection is closed by then, but
    // no event has been fired and the step is still 4.
    for (int32_t call = 1; call <= 5; ++call)
        ChangeLineStep(0.5f);
    EXPECT_FALSE(engine->connection.HasSocket()) << "closed while waiting";
    EXPECT_EQ(GetChangeLineStep(), 4);
    EXPECT_TRUE(EventIds().empty());

    ChangeLineStep(0.5f);
    EXPECT_EQ(EventIds(), (std::vector<int32_t> { CLGE_QuerySwitchServer, CLGE_ReConnectToServer }));
    EXPECT_EQ(GetChangeLineStep(), 0);
    // The wait starts from zero again, or the next change of line would reconnect without waiting.
    EXPECT_EQ(LineChangeWait, 0.0f);
    EXPECT_FALSE(engine->connection.playReportActive);
    EXPECT_STREQ(engine->worldServerName.Text(), "two");
    EXPECT_EQ(engine->worldServerPort, server->port(second));
    EXPECT_TRUE(std::find(Recorded().begin(), Recorded().end(), "UnloadInterface") != Recorded().end());
    ASSERT_TRUE(server->waitForClient(second));
    engine->connection.Tick(0);
    // The login is sent without passing through the login state. Its byte is 1, and
    // LineChangeLogin takes the place of the token.
    server->expect(135, second).str("player7").str("relog").u8(1).u32(0).anyStr();
}

TEST_F(ChangeLineTest, AFailedReconnectIsReportedAndTriedAgainEveryFrame)
{
    const int second = ChooseSecondLine();
    server->refuse(second);
    SetClientState(CS_SelectChar, true);
    SetChangeLineStep(4);
    // The wait is already at its limit, so the very next call tries to connect. A failure keeps
    // both the step and the elapsed wait, so each later call tries again.
    LineChangeWait = 3;
    ChangeLineStep(0.5f);
    ChangeLineStep(0.5f);
    EXPECT_EQ(GetChangeLineStep(), 4);
    EXPECT_EQ(EventIds(), (std::vector<int32_t> { CLGE_QuerySwitchServer, CLGE_ServerConnFailed,
                                                  CLGE_QuerySwitchServer, CLGE_ServerConnFailed }));

    // A chosen index the list no longer has reads nothing and fails alike.
    FiredGameEvents().clear();
    // The list holds one entry, so index 1 is out of range. The attempt reports failure like a
    // refused one, and the server name from the last valid entry stays.
    ChosenWorldIndex = 1;
    ChangeLineStep(0.5f);
    EXPECT_EQ(EventIds(), (std::vector<int32_t> { CLGE_QuerySwitchServer, CLGE_ServerConnFailed }));
    EXPECT_STREQ(engine->worldServerName.Text(), "two");
}

TEST_F(ChangeLineTest, OutsideTheSelectionAndPlayTheWaitDoesNotRun)
{
    ChooseSecondLine();
    SetChangeLineStep(4);
    ChangeLineStep(0.5f);
    // Neither the selection nor play is current here, so the step holds at 4: no time is added and
    // the old connection stays open.
    EXPECT_EQ(LineChangeWait, 0.0f);
    EXPECT_TRUE(engine->connection.HasSocket());
    EXPECT_EQ(GetChangeLineStep(), 4);
}

TEST_F(ChangeLineTest, WithoutAChosenWorldTheEnginesServerIsUsedAndTheSelectionFollows)
{
    const int second = server->listen();
    engine->worldServerAddr = "127.0.0.1";
    engine->worldServerPort = server->port(second);
    WorldChosen = false;
    LineChangePending = true;
    SetClientState(CS_InGame, true);
    SetChangeLineStep(4);
    LineChangeWait = 3;
    // A frame of length 0 with the wait at exactly 3 is enough, so the limit counts as reached
    // when it is equalled.
    ChangeLineStep(0);
    EXPECT_EQ(GetChangeLineStep(), 0);
    ASSERT_TRUE(server->waitForClient(second));
    // The step only requests the switch to the selection; ApplyClientState carries it out.
    ApplyClientState();
    EXPECT_TRUE(IsClientState(CS_SelectChar));
}

TEST_F(ChangeLineTest, FromPlayTheServersOrderLeadsToTheNewLineAndBackIntoTheGame)
{
    const int second = ChooseSecondLine();
    CharacterList.Push(CharacterEntry {})->name = "hero";
    LineChangeTicket = 31;
    SetClientState(CS_InGame, true);
    server->send(loopback::orderLineChange());
    // The bound of 20 frames is 10 s of game time, well over the 3 s wait, so a change that never
    // happens ends in the assertion below and not in an endless loop.
    for (int32_t frame = 0; frame < 20 && !server->connected(second); ++frame)
        Frame(0.5f);
    ASSERT_TRUE(server->connected(second)) << server->log();
    Frame(0);
    server->expect(135, second).str("player7").str("relog").u8(1).u32(0).anyStr();

    // The list brings the new login string and the ready message follows it; once they are handled
    // the step is 6.
    server->sendFrames({ loopback::characterList("relog2", 50, {}), loopback::lineReady() }, second);
    ASSERT_TRUE(PumpConnectionUntil(*engine, [] { return GetChangeLineStep() == 6; })) << server->log();
    Frame(0);
    // The second frame is needed because the first queues the enter request after its Tick has
    // already sent.
    Frame(0);
    server->expect(144, second).str("hero").u32(31);
    EXPECT_FALSE(LineChangePending);
    EXPECT_EQ(GetChangeLineStep(), 0);
    EXPECT_STREQ(LineChangeLogin.Text(), "relog2");
    EXPECT_EQ(CharacterList.Count(), 1) << "the list stays during a change from play";
    EXPECT_STREQ(engine->myUnitName.Text(), "hero");
    EXPECT_TRUE(IsClientState(CS_InGame));
    const std::vector<int32_t> ids = EventIds();
    EXPECT_NE(std::find(ids.begin(), ids.end(), CLGE_LoginSelLineOk), ids.end());
}

TEST_F(ChangeLineTest, AListDuringAChangeFromPlayReadsTwoFieldsAndReportsTheCreditHeld)
{
    auto* selection = dynamic_cast<SelectCharState*>(GetClientStateAt(CS_SelectChar));
    ASSERT_NE(selection, nullptr);
    selection->accountCredit = 100;
    engine->serverFloats[GSF_Fee_Sec] = 6;
    CharacterList.Push(CharacterEntry {})->name = "hero";
    // The pending change together with the play state makes the list handler keep the present
    // characters and take only the new login string.
    LineChangePending = true;
    SetClientState(CS_InGame, true);
    FiredGameEvents().clear();
    loopback::CharacterRecord other;
    other.name = "other";
    server->send(loopback::characterList("new", 999, { other }));
    ASSERT_TRUE(PumpConnectionUntil(*engine, [] { return GetChangeLineStep() == 6; })) << server->log();
    EXPECT_STREQ(LineChangeLogin.Text(), "new");
    ASSERT_EQ(CharacterList.Count(), 1);
    EXPECT_STREQ(CharacterList[0].name.Text(), "hero");
    EXPECT_EQ(selection->accountCredit, 100u);
    // The 100 is the credit the selection already held. The 999 from the message appears nowhere,
    // since that field is read but not stored during a change from play.
    EXPECT_EQ(FiredIntEvents([](int32_t id) { return id == CLGE_AuthWorldOk || id == CLGE_UpdateAccountTime; }),
              (IntEventList { { CLGE_AuthWorldOk, {} }, { CLGE_UpdateAccountTime, { 10, 100, 2 } } }));
    SetChangeLineStep(0);
}
