// The game connection's own work against the loopback game server over real
// TCP on 127.0.0.1: keep-alive, play-time report, system messages in every
// state, what a lost connection tells the interface, and the bytes of script
// requests as the server receives them.

#include "CollectionScriptApi.h"
#include "DeathTestChild.h"
#include "FrontEndLists.h"
#include "GameConnection.h"
#include "GameCoreTestSupport.h"
#include "GrowthScriptApi.h"
#include "GuildScriptApi.h"
#include "InGameState.h"
#include "ItemScriptApi.h"
#include "ItemTemplateScriptApi.h"
#include "KUnit.h"
#include "MarketMailScriptApi.h"
#include "ProgressScriptApi.h"
#include "QuestScriptApi.h"
#include "KEngine.h"
#include "LoopbackGameServer.h"
#include "MallScriptApi.h"
#include "PlatClock.h"
#include "PartyScriptApi.h"
#include "PetScriptApi.h"
#include "PlatSockets.h"
#include "PlayServices.h"
#include "ScriptCall.h"
#include "ScriptHost.h"
#include "ServerFeatureScriptApi.h"
#include "SocialScriptApi.h"
#include "SpiritTalismanScriptApi.h"
#include "TempFolder.h"
#include "UnitGuideScriptApi.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <thread>

using loopback::BodyReader;
using loopback::BodyWriter;
using loopback::LoopbackGameServer;

namespace {

// Ids of the messages that reached a client state's handlers, in arrival order. System messages
// must never show up here, and 614 serves as the marker that ends a delivery.
std::vector<uint16_t> gDispatched;
int gQuits = 0;

// Stands in for every handler a test registers. It notes the id and leaves the body unread, so a
// test can send an id with no fields behind it.
void RecordDispatch(ClientState*, NetMessageReader& reader)
{
    gDispatched.push_back(reader.Id());
}

void RecordQuit()
{
    ++gQuits;
}

// Wires a real client connection to the loopback server, with real sockets but a fake clock and an
// engine whose time moves only when a test moves it. SetUp replaces process-wide layers and flags,
// so whatever it installs must be put back in TearDown.
class SystemMessageTest : public GameCoreTest {
protected:
    void SetUp() override
    {
        GameCoreTest::SetUp();
        // InstallSockets hands back the layer that was in place. It is kept so that TearDown can
        // reinstall it for the tests that follow.
        previousSockets = plat::InstallSockets(std::make_unique<plat::PosixSockets>());
        auto clock = std::make_unique<plat::FakeClock>();
        // The raw pointer has to be taken before the move gives the clock away. It stays usable
        // until TearDown installs the previous clock.
        fakeClock = clock.get();
        previousClock = plat::InstallClock(std::move(clock));
        previousEngine = TheEngine;
        TheEngine = &engine;
        // Any pattern would do as long as both ends hold the same keys. The cast keeps the low
        // eight bits: sendKey[3] is 67 * 4 = 268, stored as 12.
        for (int i = 0; i < 8; ++i) {
            keys.frameKey[i] = uint8_t(0x29 * (i + 2));
            keys.sendKey[i] = uint8_t(0x43 * (i + 1));
        }
        for (size_t i = 0; i < keys.cipherTable.size(); ++i)
            keys.cipherTable[i] = uint32_t(i * 2246822519u + 7);
        // Server and connection are built from the same key set; with different keys neither end
        // could read the other's frames.
        server = std::make_unique<LoopbackGameServer>(keys);
        server->listen();
        owner = std::make_unique<KGameEngine>();
        // A million seconds between keep-alives keeps them out of tests that let time pass but do
        // not study them. Those that do set pingDelta to 1 themselves.
        owner->pingDelta = 1.0e6f;
        connection = std::make_unique<GameConnection>(owner.get(), keys);
        // Filled in before SetUpClientStates runs. The play state is left out here because its
        // handler entries are overwritten directly once the set-up is done.
        for (int32_t i = 0; i < kClientStateCount; ++i)
            if (i != CS_InGame)
                State(i).toRegister = { { 614, RecordDispatch }, { 1457, RecordDispatch }, { 1424, RecordDispatch } };
        SetUpClientStates();
        // 1424 is a system message, the server's integer constant. It gets a recorder as well so
        // that a leak into the state's handlers would appear in gDispatched.
        for (uint16_t id : { 614, 1457, 1424 })
            GetInGameState().messageHandlers.entries[id] = RecordDispatch;
        SetClientState(CS_InGame, true);
        // Cleared after the state change above, so each test starts from an empty record whatever
        // entering play has caused.
        gDispatched.clear();
        gQuits = 0;
        SetGameQuitHook(RecordQuit);
        LineChangePending = false;
        DisconnectAnnounced = false;
        // Comes last, because connecting needs the listening server, the installed layers and the
        // keys from the steps above.
        Connect();
    }
    void TearDown() override
    {
        SetGameQuitHook(nullptr);
        LineChangePending = false;
        DisconnectAnnounced = false;
        // The connection holds a raw pointer to owner, so it is destroyed before it. The engine,
        // clock and sockets are put back only afterwards, which lets these objects end under the
        // same layers they were created with.
        connection.reset();
        owner.reset();
        server.reset();
        TheEngine = previousEngine;
        plat::InstallClock(std::move(previousClock));
        plat::InstallSockets(std::move(previousSockets));
        GameCoreTest::TearDown();
    }

    // The assertions return from this function only, not from the caller. A fatal failure during
    // SetUp still makes GoogleTest skip the test body.
    void Connect()
    {
        ASSERT_TRUE(connection->Connect("127.0.0.1", server->port(), true));
        ASSERT_TRUE(server->waitForClient());
        // Drops the count of bytes sent while connecting. Otherwise the first Frame would answer
        // true for traffic that was not its own.
        connection->TakeSentByteCount();
    }

    // One frame of dt seconds of running time; true when bytes went out.
    bool Frame(float dt)
    {
        // The engine's time is moved before the tick, so a message sent in this frame carries the
        // time including dt: five frames of 0.25 report 1.25.
        engine.frameTime = dt;
        engine.time += dt;
        connection->Tick(dt);
        return connection->TakeSentByteCount() > 0;
    }

    // Ticks without moving the running time until done answers true.
    void PumpUntil(const std::function<bool()>& done)
    {
        // Measured with the steady clock, since the fake clock stands still here. The five-second
        // limit turns a message that never comes into a failure instead of a hang.
        auto start = std::chrono::steady_clock::now();
        while (!done() && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
            // A step of zero seconds lets the connection receive without adding to the keep-alive
            // or play-time intervals.
            connection->Tick(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Asks done once more after the loop, so the condition must give the same answer when
        // repeated. The server's log is printed if the wait ran out.
        ASSERT_TRUE(done()) << server->log();
    }

    // Sends a message and a marker behind it, and pumps until the marker
    // reached the current state.
    void Deliver(const std::vector<loopback::Bytes>& bodies)
    {
        std::vector<loopback::Bytes> frames = bodies;
        frames.push_back(BodyWriter(614));
        // The earlier length matters because the last entry may still be the marker of a previous
        // delivery. Without it the wait could end before anything new arrived.
        size_t before = gDispatched.size();
        server->sendFrames(frames);
        // TCP keeps the order of the frames, so once the marker has been dispatched, the bodies
        // sent ahead of it have been through the connection too. The current state must have a
        // recorder for 614, which SetUp sees to.
        PumpUntil([&] { return gDispatched.size() > before && gDispatched.back() == 614; });
    }

    std::unique_ptr<plat::SocketLayer> previousSockets;
    std::unique_ptr<plat::ClockLayer> previousClock;
    // Not owned: the installed clock layer owns the object, and the pointer dangles once TearDown
    // has replaced that layer.
    plat::FakeClock* fakeClock { nullptr };
    KEngine* previousEngine { nullptr };
    KEngine engine;
    NetKeys keys;
    std::unique_ptr<LoopbackGameServer> server;
    std::unique_ptr<KGameEngine> owner;
    std::unique_ptr<GameConnection> connection;
};

} // namespace

TEST_F(SystemMessageTest, AKeepAliveGoesOutOnlyWhenMoreThanPingDeltaHasPassed)
{
    // Character selection is used because the login state would hold the keep-alive back.
    SetClientState(CS_SelectChar, true);
    owner->pingDelta = 1;
    std::vector<int> sentIn;
    // Steps of 0.25 are exact in binary floating point, so the boundary can be hit precisely.
    // Frame 4 stands at exactly 1 s and must stay silent; frame 5 is the first one past it.
    for (int frame = 1; frame <= 10; ++frame)
        if (Frame(0.25f))
            sentIn.push_back(frame);
    // 1.25 s is past 0; 2.25 s is exactly 1 s after 1.25 s, so 2.5 s sends.
    EXPECT_EQ(sentIn, (std::vector<int> { 5, 10 }));
    server->expect(MSG_KeepAlive).f32(1.25f);
    server->expect(MSG_KeepAlive).f32(2.5f);
    EXPECT_FLOAT_EQ(connection->lastPingTime, 2.5f);
}

TEST_F(SystemMessageTest, TheLoginStateHoldsTheKeepAliveAndTheFirstTickAfterItSendsAtOnce)
{
    owner->pingDelta = 1;
    SetClientState(CS_Auth, true);
    // Twenty frames make 5 s, five times pingDelta, and still nothing may go out.
    for (int frame = 0; frame < 20; ++frame)
        EXPECT_FALSE(Frame(0.25f)) << frame;
    // The held time is not written off: lastPingTime stays at 0, so the next frame, at 5.25 s, is
    // already overdue and sends without a fresh wait.
    EXPECT_FLOAT_EQ(connection->lastPingTime, 0);
    SetClientState(CS_SelectChar, true);
    EXPECT_TRUE(Frame(0.25f));
    server->expect(MSG_KeepAlive).f32(5.25f);
}

TEST_F(SystemMessageTest, APingReplyMeasuresTheRoundTripAndNeverGoesNegative)
{
    struct Case {
        float sent;
        float expected;
    };
    // The expected value is the running time less the sent time and one frame, with 0 as the
    // floor. Sent at 9.5 gives 10 - 9.5 - 0.02 = 0.48; sent at 10 would give -0.02, and sent at 12
    // lies in the future, so both become 0.
    const Case cases[] = { { 10.0f, 0.0f }, { 9.5f, 0.48f }, { 12.0f, 0.0f } };
    engine.time = 10.0f;
    engine.frameTime = 0.02f;
    for (const Case& c : cases) {
        // No case expects -1, so a reply that was not handled cannot pass by leaving the previous
        // result in place.
        connection->pingTime = -1;
        Deliver({ loopback::pingReply(c.sent) });
        EXPECT_NEAR(connection->pingTime, c.expected, 1e-5) << c.sent;
    }
}

TEST_F(SystemMessageTest, PlayTimeIsReportedOnceMoreThanFifteenSecondsOfPlayFramesPassed)
{
    // A start value other than 0 shows that playReportStart is read from the clock, in
    // milliseconds, and is not just a default.
    fakeClock->milliseconds = 5000;
    Deliver({ loopback::startPlayReports() });
    EXPECT_TRUE(connection->playReportActive);
    EXPECT_FLOAT_EQ(connection->playReportStart, 5000);
    int reportedIn = 0;
    // The limit is strict: 60 ticks of 0.25 make exactly 15 s and send nothing, and tick 61
    // reaches 15.25. The loop ends at the first send, and reportedIn stays 0 if there is none.
    for (int tick = 1; tick <= 61 && !reportedIn; ++tick) {
        // The clock and the frame time advance by the same 250 ms, so the two measures of play
        // time agree.
        fakeClock->Advance(250);
        if (Frame(0.25f))
            reportedIn = tick;
    }
    EXPECT_EQ(reportedIn, 61);
    server->expect(MSG_PlayTimeReport).f32(15.25f);
    // The timer starts over from zero after a report, and the 0.25 s beyond the limit is not
    // carried forward.
    EXPECT_FLOAT_EQ(connection->playReportTimer, 0);
}

TEST_F(SystemMessageTest, LeavingPlayStopsTheReportsUntilTheNextStart)
{
    Deliver({ loopback::startPlayReports() });
    SetClientState(CS_SelectChar, true);
    // A single tick outside play is enough to switch the reports off; the state change alone is
    // not what the test relies on.
    Frame(0.25f);
    EXPECT_FALSE(connection->playReportActive);
    SetClientState(CS_InGame, true);
    // Eighty ticks are 20 s, well past the 15 s limit, so reports that had resumed on returning to
    // play would be seen here.
    for (int tick = 0; tick < 80; ++tick)
        EXPECT_FALSE(Frame(0.25f)) << tick;
}

TEST_F(SystemMessageTest, ServerConstantsAreStoredAndIndicesOutsideTheTablesIgnored)
{
    // Known values are planted in the last slot of each table and in slot 8. A bad index that was
    // clamped, or a missing value that was stored as 0, would overwrite one of them.
    owner->serverInts[kServerIntCount - 1] = 11;
    owner->serverInts[8] = 5;
    owner->serverFloats[kServerFloatCount - 1] = 1.5f;
    owner->serverStrings[kServerStringCount - 1] = "kept";
    // Each count is the first index past its table, and 0xFFFFFFFF would be -1 if read as signed
    // and so slip under a check of the upper end alone. The marker behind them must still arrive,
    // so the rejected messages may not stall the stream.
    Deliver({ loopback::serverInt(7, -42), loopback::serverFloat(28, 0.75f), loopback::serverString(3, "fee"),
              loopback::instanceServer("127.0.0.1", 40123),
              loopback::serverInt(kServerIntCount, 1), loopback::serverInt(0xFFFFFFFF, 1),
              loopback::serverFloat(kServerFloatCount, 9), loopback::serverString(kServerStringCount, "no"),
              // Cut short: the index arrives, the value does not.
              BodyWriter(1424).u32(8) });
    EXPECT_EQ(owner->serverInts[7], -42);
    EXPECT_FLOAT_EQ(owner->serverFloats[28], 0.75f);
    EXPECT_STREQ(owner->serverStrings[3].Text(), "fee");
    EXPECT_STREQ(owner->instServerAddr.Text(), "127.0.0.1");
    EXPECT_EQ(owner->instServerPort, 40123);
    EXPECT_EQ(owner->serverInts[kServerIntCount - 1], 11);
    EXPECT_FLOAT_EQ(owner->serverFloats[kServerFloatCount - 1], 1.5f);
    EXPECT_STREQ(owner->serverStrings[kServerStringCount - 1].Text(), "kept");
    // The message that names slot 8 ends before its value, so the slot must keep its 5.
    EXPECT_EQ(owner->serverInts[8], 5);
}

TEST_F(SystemMessageTest, SystemMessagesAreHandledInEveryStateAndNeverReachItsHandlers)
{
    for (int32_t state : { CS_ServerList, CS_Auth, CS_SelectChar, CS_CreateChar, CS_InGame, CS_ActorEditor }) {
        SetClientState(state, true);
        gDispatched.clear();
        // Adding the state to 100 gives each round its own value, so one stored in an earlier
        // round cannot pass. The ordinary 1457 shows that the state's handlers are working while
        // 1424 stays away from them.
        Deliver({ loopback::serverInt(1, state + 100), BodyWriter(1457) });
        EXPECT_EQ(owner->serverInts[1], state + 100);
        EXPECT_EQ(gDispatched, (std::vector<uint16_t> { 1457, 614 })) << state;
    }
}

TEST_F(SystemMessageTest, ALineChangeOrderStillDispatchesTheFramesBehindIt)
{
    SetClientState(CS_SelectChar, true);
    // The order and both ordinary messages go out in one call, so there are frames waiting behind
    // the order when it is handled.
    server->sendFrames({ loopback::orderLineChange(), BodyWriter(1457), BodyWriter(614) });
    // Pumping stops with the tick that delivers the second message, so the state checked below is
    // the one that tick left behind.
    PumpUntil([&] { return gDispatched.size() == 2; });
    EXPECT_EQ(gDispatched, (std::vector<uint16_t> { 1457, 614 }));
    EXPECT_EQ(connection->GetState(), TCP_LineChangeOrdered);
    // From then on the pump drives the change of line.
    connection->Tick(0);
    EXPECT_EQ(GetChangeLineStep(), 4);
}

TEST_F(SystemMessageTest, TheServersQuitGoesThroughTheQuitHook)
{
    // RecordQuit only counts, which keeps the test process alive. With no hook installed the same
    // message ends the process, as the death test further down shows.
    Deliver({ loopback::forceQuit() });
    EXPECT_EQ(gQuits, 1);
}

TEST_F(SystemMessageTest, ALostConnectionIsReportedOnlyInSelectionAndPlay)
{
    struct Case {
        int32_t state;
        bool lineChange;
        bool announced;
        bool event;
        bool released;
    };
    // Only selection and play raise the event, and only play releases the camera drag. A pending
    // line change suppresses both, while an earlier announcement suppresses the event but still
    // lets the drag go.
    const Case cases[] = {
        { CS_ServerList, false, false, false, false },
        { CS_Auth, false, false, false, false },
        { CS_SelectChar, false, false, true, false },
        { CS_CreateChar, false, false, false, false },
        { CS_InGame, false, false, true, true },
        { CS_ActorEditor, false, false, false, false },
        { CS_SelectChar, true, false, false, false },
        { CS_InGame, true, false, false, false },
        { CS_InGame, false, true, false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " line " << c.lineChange << " announced " << c.announced);
        SetClientState(c.state, true);
        // Set after the state change and before the close, so the connection sees exactly this
        // row's flags when it notices the loss.
        LineChangePending = c.lineChange;
        DisconnectAnnounced = c.announced;
        FiredGameEvents().clear();
        // Starts every row with a drag in progress, so a release can be told from a drag that
        // never was.
        GetInGameState().camera.dragging = 1;
        server->close();
        PumpUntil([&] { return connection->GetState() == TCP_Closed; });
        // Has to be a fatal check, because the lines below index the first event.
        ASSERT_EQ(FiredGameEvents().size(), c.event ? 1u : 0u);
        if (c.event) {
            EXPECT_EQ(FiredGameEvents()[0].id, CLGE_ServerDisconnected);
            EXPECT_TRUE(FiredGameEvents()[0].args.empty());
        }
        EXPECT_EQ(GetInGameState().serverDisconnected, c.event && c.state == CS_InGame);
        EXPECT_EQ(GetInGameState().camera.dragging, c.released ? 0 : 1);
        // Cleared by hand so that one row's loss does not show in the next, which also needs a
        // live connection again.
        GetInGameState().serverDisconnected = 0;
        Connect();
    }
}

namespace {

// OnMessage without a socket, for the test that must end the process.
class OpenConnection : public GameConnection {
public:
    using GameConnection::GameConnection;
    using GameConnection::OnMessage;
};

// Hands the connection the server's 716 with the real quit in place.
void ReceiveQuit()
{
    // Without a hook the quit is real, so this may only be called in a process that is meant to
    // end.
    SetGameQuitHook(nullptr);
    // Neither an owner nor real keys are needed, as the message is handed straight to OnMessage
    // and never passes through a socket.
    OpenConnection connection(nullptr, NetKeys {});
    // A body starts with its id, low byte first: 716 is 0x02CC and becomes CC 02. Nothing follows,
    // so the length is 2.
    const uint8_t body[2] = { uint8_t(MSG_ForceQuit & 0xFF), uint8_t(MSG_ForceQuit >> 8) };
    NetMessageReader reader(body, 2);
    connection.OnMessage(reader);
}

} // namespace

TEST(GameConnectionDeathTest, TheServersQuitEndsTheProcessWithExitCodeOne)
{
    TempFolder folder;
    // The statement runs in a child process, so neither the changed working directory nor the exit
    // touches the test run. If ReceiveQuit came back, the child would end with 0, so code 1 can
    // only come from the quit itself.
    EXPECT_EXIT(
        {
            std::filesystem::current_path(folder.Path());
            ReceiveQuit();
            EndDeathTestChild(0);
        },
        ::testing::ExitedWithCode(1), "");
}

namespace {

// Where a chunk of script runs: in no client state (the unguarded rows), in
// play, or in play with the player's unit (no name yet), which the play
// state's own request operations need.
enum class RunsIn { NoState, Play, PlayWithPlayer };

// Runs the chunk over the modules' rows; what they send, and with the
// player's unit what the play state's request operations send, goes out on
// the connection. The chunk's luaL_dostring result.
int RunScriptsOverConnection(GameConnection& connection, RunsIn where, std::initializer_list<ScriptModule> modules,
                             const char* chunk)
{
    class ConnectionScripts final : public ScriptServices {
    public:
        ConnectionScripts(GameConnection& connection, bool inPlay) : m_connection(connection), m_inPlay(inPlay) { }
        // Index 4 is the only state ever reported as current, and only if the caller asked for
        // play. Guarded rows therefore send nothing under RunsIn::NoState.
        bool InClientState(int32_t index) const override { return m_inPlay && index == 4; }
        void SendLocked(NetMessage& message) override { m_connection.SendLocked(message); }

    private:
        GameConnection& m_connection;
        bool m_inPlay;
    } scriptServices(connection, where != RunsIn::NoState);
    // The play state's own request operations send through a different interface than the rows.
    // Both forward to the same connection, so the server sees their messages in one common order.
    class ConnectionPlay final : public PlayServices {
    public:
        explicit ConnectionPlay(GameConnection& connection) : m_connection(connection) { }
        void SendLocked(NetMessage& message) override { m_connection.SendLocked(message); }

    private:
        GameConnection& m_connection;
    } playServices(connection);
    const bool withPlayer = where == RunsIn::PlayWithPlayer;
    // Lives on this function's stack, so the play state's pointer to it must be cleared again
    // before the return.
    KUnit player;
    player.SetFloat(FHP, 1);
    InstallScriptServices(&scriptServices);
    if (withPlayer) {
        InstallPlayServices(&playServices);
        GetInGameState().playerUnit = &player;
    }
    // The script state is opened after the services are installed and closed before they are
    // removed, so no script can run without them.
    OpenScriptState();
    for (ScriptModule module : modules)
        for (const ScriptRow& row : module) {
            const ScriptName split = SplitScriptName(row.name);
            // A call like Arena33.create needs create registered in the table Arena33, hence the
            // split. The temporary strings last only until this call returns.
            RegisterScriptFunction(row.function, std::string(split.name).c_str(), std::string(split.table).c_str());
        }
    // Gives 0 on success. The first script error ends the chunk, so requests after it are never
    // sent; the clean-up below runs either way, because the failure comes back as a value.
    const int result = luaL_dostring(ScriptState, chunk);
    CloseScriptState();
    if (withPlayer) {
        GetInGameState().playerUnit = nullptr;
        InstallPlayServices(nullptr);
    }
    InstallScriptServices(nullptr);
    return result;
}

} // namespace

TEST_F(SystemMessageTest, ScriptRequestsReachTheServerWithTheirExactFields)
{
    // The numbers are chosen to show the conversions: the text '12' arrives as the number 12, and
    // 300 sent as one byte arrives as 300 - 256 = 44.
    ASSERT_EQ(RunScriptsOverConnection(*connection, RunsIn::NoState, { ArenaScriptRows(), FriendScriptRows() },
                                       "Arena33.create('ab') Arena55.apply('12') Arena33.accept('x', 'yz') "
                                       "Friend.decline() Arena33.queryAll(300)"),
              0);
    // A tick of zero seconds gives the connection its turn to send without bringing a timed
    // message closer. The expectations below follow the order of the script's calls, as in the
    // other request tests.
    connection->Tick(0);
    server->expect(191).str("ab");
    server->expect(284).u32(12);
    server->expect(1285).str("x").str("yz");
    server->expect(175).u8(0);
    server->expect(436).u8(44);
}

TEST_F(SystemMessageTest, RelationScriptRequestsReachTheServerWithTheirExactFields)
{
    ASSERT_EQ(RunScriptsOverConnection(*connection, RunsIn::NoState, { MarriageScriptRows(), RelationScriptRows() },
                                       "Lover.accept('ab') Lover.decline() Prentice.accept(300, 'xy') "
                                       "Master.accept(1, 'z') Prentice.del('q')"),
              0);
    connection->Tick(0);
    // Accept and decline share message 9 and differ in the leading byte. Only the accept, with 1,
    // is followed by a name.
    server->expect(9).u8(1).str("ab");
    server->expect(9).u8(0);
    server->expect(439).u8(44).str("xy");
    server->expect(1286).u8(1).str("z");
    server->expect(178).str("q");
}

TEST_F(SystemMessageTest, ItemScriptRequestsReachTheServerWithTheirExactFields)
{
    // Run as in play, since these rows are guarded by the client state.
    ASSERT_EQ(RunScriptsOverConnection(*connection, RunsIn::Play, { ItemInstScriptRows() },
                                       "ItemInst.Enchant(40, 300) ItemInst.Decompose('41')"),
              0);
    connection->Tick(0);
    server->expect(630).u8(40).u8(44);
    server->expect(1082).u8(41);
}


TEST_F(SystemMessageTest, PartyScriptRequestsReachTheServerWithTheirExactFields)
{
    // The group, team and duel invitations are built by the play state, the
    // others by the rows.
    ASSERT_EQ(RunScriptsOverConnection(*connection, RunsIn::PlayWithPlayer, { PartyScriptRows(), DuelScriptRows() },
                                       "Group.invite('ab') Team.accept('c', 258) Team.chgMemberIndex(300, -1) "
                                       "Duel.chgPKMode(2) Duel.invite('xy', 1)"),
              0);
    connection->Tick(0);
    server->expect(412).str("").str("ab");
    server->expect(1068).str("c").u32(258);
    // One-byte fields wrap: 300 becomes 44 and -1 becomes 255.
    server->expect(1403).u8(44).u8(255);
    server->expect(482).u8(2);
    server->expect(519).str("xy").u8(1);
}

TEST_F(SystemMessageTest, SpiritTalismanAndWestScriptRequestsReachTheServerWithTheirExactFields)
{
    ASSERT_EQ(RunScriptsOverConnection(*connection, RunsIn::PlayWithPlayer,
                                       { SpiritScriptRows(), TalismanScriptRows(), WestElementScriptRows() },
                                       "DemonSoulInst.set(2) Compose.playOK(1, 300, -1) West.answer(70000, 2) "
                                       "West.discover(5) Circle.playerStop(-2)"),
              0);
    connection->Tick(0);
    server->expect(988).u8(2);
    server->expect(200).u8(1).u8(44).u8(255);
    // 70000 would not fit in 16 bits, so this shows that the field is a full 32 bits wide.
    server->expect(932).u32(70000).u32(2);
    // Carries no fields, although the script passes 5.
    server->expect(310);
    // -2 keeps its bit pattern in the unsigned 32-bit field.
    server->expect(356).u32(0xFFFFFFFE);
}

TEST_F(SystemMessageTest, SoulAndTradeScriptRequestsReachTheServerWithTheirExactFields)
{
    // The soul requests are the rows', the trade answers the play state's.
    ASSERT_EQ(RunScriptsOverConnection(*connection, RunsIn::PlayWithPlayer,
                                       { SoulDisassemblyScriptRows(), BagTradeScriptRows() },
                                       "Soul.query(0) Soul.extract(0) Trade.accept('ab') Trade.decline('c')"),
              0);
    connection->Tick(0);
    server->expect(1240).u8(0);
    server->expect(402).u8(0);
    server->expect(514).str("ab").str("");
    server->expect(202).str("c").str("");
}

TEST_F(SystemMessageTest, PetScriptRequestsReachTheServerWithTheirExactFields)
{
    // The skill cast is the play state's request, the others the rows'.
    ASSERT_EQ(RunScriptsOverConnection(*connection, RunsIn::PlayWithPlayer, { PetScriptRows(), PetServiceScriptRows() },
                                       "Pet.setSkillAuto(3, 2, 1) Pet.setSpecialSkillAuto(300, 2) "
                                       "Pet.ischeckcastSkill() Pet.castSkill(3, 2, 0) Pet.setName(0, 'abcd')"),
              0);
    // The cast leaves this mark in the play state, which outlives the script run, so it is cleared
    // by hand.
    GetInGameState().petCastArmed = 0;
    connection->Tick(0);
    // Message 1078 has two forms: setSkillAuto ends in a 32-bit value, while the special skill's
    // form ends in a single byte of 1 that the script did not pass.
    server->expect(1078).u8(3).u8(2).u32(1);
    server->expect(1078).u8(44).u8(2).u8(1);
    // The cast sends its first two arguments in reverse, so castSkill(3, 2, 0) arrives as 2, 3, 0.
    // Nothing is expected for ischeckcastSkill.
    server->expect(122).u8(2).u8(3).u8(0);
    // Position 0 arrives as 255, which is what one less than zero becomes in an unsigned byte.
    server->expect(1249).u8(255).str("abcd");
}

TEST_F(SystemMessageTest, ClockCardAndEventScriptRequestsReachTheServerWithTheirExactFields)
{
    // These rows have no guard: no client state is current here.
    ASSERT_EQ(RunScriptsOverConnection(*connection, RunsIn::NoState, { ClockCardScriptRows() },
                                       "FoolDay.choice(300, 'ab', 258) InstLevel.openBox() StayOnline.close()"),
              0);
    connection->Tick(0);
    // The first number keeps all 32 bits, but the last is cut to one byte: 258 - 256 = 2.
    server->expect(1299).u32(300).str("ab").u8(2);
    server->expect(1266);
    server->expect(1206);
}

TEST_F(SystemMessageTest, UnitAndGuideScriptRequestsReachTheServerWithTheirExactFields)
{
    ASSERT_EQ(RunScriptsOverConnection(*connection, RunsIn::Play, { UnitInfoScriptRows(), GuideScriptRows() },
                                       "Unit.propPointAdd(1, 2, 3, 4, -1) Unit.TowMountKick(300) "
                                       "FreshMan.setHelpTimes(300) Congratulate.response('ab', 2)"),
              0);
    connection->Tick(0);
    server->expect(26).u32(1).u32(2).u32(3).u32(4).u32(0xFFFFFFFFu);
    server->expect(699).u8(44);
    server->expect(1258).u32(300);
    // The script's two arguments come last, behind a zero byte and a string that the script did
    // not supply.
    server->expect(912).u8(0).str("").str("ab").u8(2);
}

TEST_F(SystemMessageTest, PasswordAndCodeRequestsReachTheServerAndItsLogShowsNeither)
{
    ASSERT_EQ(RunScriptsOverConnection(*connection, RunsIn::Play, { PassWordScriptRows() },
                                       "PassWord.setPwd('Kq7', 'Kq7') PassWord.changeImage(7, 2) "
                                       "ValidateCode.send('Wv3x')"),
              0);
    connection->Tick(0);
    server->expect(1220).str("Kq7").str("Kq7");
    // The arguments change places: changeImage(7, 2) sends the 2 first, in 16 bits, and then the 7
    // in 32.
    server->expect(22).u16(2).u32(7);
    server->expect(1400).str("Wv3x");
    // "Kq7" is 4B 71 37, "Wv3x" 57 76 33 78.
    EXPECT_EQ(server->log().find("4B 71 37"), std::string::npos) << server->log();
    EXPECT_EQ(server->log().find("57 76 33 78"), std::string::npos) << server->log();
    // Guards the two checks above against an empty log. Message 22 is 0x16, so its id, the 2 and
    // the 7 must be readable as these eight bytes, low byte first.
    EXPECT_NE(server->log().find("16 00 02 00 07 00 00 00"), std::string::npos) << server->log();
}

TEST_F(SystemMessageTest, RankingAndTroopsScriptRequestsReachTheServerWithTheirExactFields)
{
    ASSERT_EQ(RunScriptsOverConnection(*connection, RunsIn::NoState, { RankingScriptRows(), CampScriptRows() },
                                       "Troops.Query(2, 9) MiscTop.loveQuery() InterBattle.enter() "
                                       "Troops.Query(3, 0)"),
              0);
    connection->Tick(0);
    // No message is expected for the second query, Troops.Query(3, 0), at the end of the script.
    server->expect(702).u8(2).u8(9);
    server->expect(875);
    server->expect(1311);
}

TEST_F(SystemMessageTest, GuildScriptRequestsReachTheServerWithTheirExactFields)
{
    // The declines are built by the play state, the others by the rows.
    ASSERT_EQ(RunScriptsOverConnection(*connection, RunsIn::PlayWithPlayer,
                                       { GuildManageScriptRows(), GuildBuildScriptRows(), GuildBattleScriptRows() },
                                       "Guild.accept('a', 'bc') Guild.queryGuildList(1, 2, -1) "
                                       "Guild.noticeAlliance(300) Guild.AcceptBattle('ab', 257) "
                                       "GroupBattle.decline('x', 'y') Guild.StorageClose()"),
              0);
    connection->Tick(0);
    // The two names travel in the opposite order to the script's arguments.
    server->expect(1084).str("bc").str("a");
    server->expect(1415).u32(1).u32(2).u32(0xFFFFFFFF);
    server->expect(840).u8(44);
    server->expect(256).str("ab").u8(1);
    // A single GroupBattle.decline produces both this message and 1450, each with the names
    // reversed.
    server->expect(1441).str("y").str("x");
    server->expect(1450).str("y").str("x");
    server->expect(1045);
}

TEST_F(SystemMessageTest, MarketBoothAndMailScriptRequestsReachTheServerWithTheirExactFields)
{
    // The query by guid and the mail's receiver check are the play state's
    // requests, the others the rows'.
    ASSERT_EQ(RunScriptsOverConnection(*connection, RunsIn::PlayWithPlayer,
                                       { MarketScriptRows(), StallageScriptRows(), MailScriptRows() },
                                       "Market.bid(5, 70000) SysAuc.buy(70000, 2, 3) Market.queryByGuid(300) "
                                       "Stallage.buyPet(1, 2, 3, 4, 300) Stallage.sendMessage(9, 'hi') "
                                       "Mail.send('amy', 't', 'c', 0, 0, 0, 0, 0, 0, 0)"),
              0);
    // The mail request leaves a pending flag and the composed mail in the play state. Both are
    // dropped here so that they do not outlast the test.
    GetInGameState().mailSendPending = 0;
    GetInGameState().outgoingMail.reset();
    connection->Tick(0);
    server->expect(697).u32(5).u32(70000);
    // 70000 is 0x11170, and a 16-bit field keeps 0x1170. The bid above sends the same number whole
    // in 32 bits.
    server->expect(905).u16(0x1170).u16(2).u32(3);
    server->expect(858).u32(300);
    server->expect(8).u32(1).u8(2).u8(3).u8(4).u32(300);
    server->expect(588).u32(9).str("hi");
    // Only the receiver's name goes out at this stage; the subject, text and remaining arguments
    // of Mail.send are not in the message.
    server->expect(636).str("").str("amy");
}

TEST_F(SystemMessageTest, ProgressScriptRequestsReachTheServerWithTheirExactFields)
{
    // The star requests are guarded: play is current here.
    ASSERT_EQ(RunScriptsOverConnection(*connection, RunsIn::Play, { WingsScriptRows(), VipStarScriptRows() },
                                       "NewWings.addSheliExp(300, 70000, -2) StarMap.SelectStar(3, 1) "
                                       "StarMap.SelectStar(9, 1) StarMap.EatStar(7) StarMap.MapExp(1, 70000)"),
              0);
    // The selected stars are gathered in the play state, so the list is emptied for whatever runs
    // next.
    GetInGameState().selectedStars.Empty();
    connection->Tick(0);
    server->expect(1379).u8(44).u16(0x1170).u32(0xFFFFFFFE);
    // Selecting a star sends nothing by itself. EatStar then sends its own 7, the count 2 and the
    // gathered stars 3 and 9.
    server->expect(712).u8(7).u8(2).u8(3).u8(9);
    server->expect(72).u16(1).u16(0x1170);
}

TEST_F(SystemMessageTest, MallCreditAndLotteryScriptRequestsReachTheServerWithTheirExactFields)
{
    // The mall's information query sends twice; the buy carries the mall
    // stamp (none received here) and narrows guid and count to 16 bits.
    ASSERT_EQ(RunScriptsOverConnection(*connection, RunsIn::PlayWithPlayer,
                                       { MallScriptRows(), CreditTradeScriptRows(), LotteryScriptRows(),
                                         PrizeBoxScriptRows() },
                                       "Mall.queryInfo() Mall.querySupply(7, 70000) Lottery.buy(-2) "
                                       "CreditTrade.CreditTradeQuery(300, 4) DesireBox.continueRand() "
                                       "Mall.buy(1001, 70000, 300)"),
              0);
    // Resets the cooldown slot in the play state, so that a request made here cannot hold back one
    // in a later test.
    GetInGameState().requestCooldowns[0] = 0;
    connection->Tick(0);
    server->expect(159);
    server->expect(499);
    server->expect(444).u32(7).u32(70000);
    server->expect(957).u32(0xFFFFFFFE);
    // Only the 300 is sent; the second argument of CreditTradeQuery is not part of the message.
    server->expect(446).u32(300);
    server->expect(367);
    // 70000 loses its upper bits and arrives as 0x1170, while 300 fits in 16 bits and arrives
    // unchanged.
    server->expect(1207).u32(0).u8(1).u32(1001).u16(0x1170).u16(300);
}

TEST_F(SystemMessageTest, CollectionScriptRequestsReachTheServerWithTheirExactFields)
{
    ASSERT_EQ(RunScriptsOverConnection(*connection, RunsIn::PlayWithPlayer,
                                       { CardScriptRows(), ViewedPlayerScriptRows(), MountScriptRows(),
                                         MagicCardScriptRows() },
                                       "CardInst.setCardSlot(5, 2) CardInst.setCardSlot(9, 1) CardInst.AddValue(7) "
                                       "Unit.queryPlayer(258) MountInst.add(-2) MagicCard.sellUselessSInfo(300, 2)"),
              0);
    // The slot choices are collected in the play state and would otherwise still be there after
    // the test.
    GetInGameState().cardSlots.Empty();
    connection->Tick(0);
    // The two setCardSlot calls send nothing on their own. AddValue sends its 7, the count 2 and
    // then the pairs 5, 2 and 9, 1 in the order they were set.
    server->expect(312).u16(7).u8(2).u8(5).u8(2).u8(9).u8(1);
    server->expect(1022).u32(258);
    server->expect(758).u32(0xFFFFFFFE);
    server->expect(52).u16(300).u8(2);
}
