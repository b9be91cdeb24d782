// The login state end to end against the loopback game server on 127.0.0.1:
// the first entry with its table load, later entries, transfers, resends
// after refusals, and the switch to play inside the 478 handler. Waits go
// through a fake clock, so the 3 s and 5 s stalls take no time.

#include "AuthState.h"

#include "GameCoreTestSupport.h"
#include "KClient.h"
#include "KConfig.h"
#include "KFatal.h"
#include "KGeom.h"
#include "KLog.h"
#include "KPlatform.h"
#include "KRenderDevice.h"
#include "LoopbackGameServer.h"
#include "MapMarks.h"
#include "NetTestKeys.h"
#include "PlatClock.h"
#include "PlatCrash.h"
#include "PlatCrashUpload.h"
#include "PlatProcess.h"
#include "PlatSockets.h"
#include "SystemScriptApi.h"
#include "TempFolder.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

using loopback::BodyWriter;
using loopback::LoopbackGameServer;
using Calls = std::vector<std::string>;

namespace {

// SetUp puts these two on the command line as its last two words, and the tests expect them back
// as the account strings of the login frames.
const std::string kUser = "player7";
const std::string kToken = "T0ken-5ecret";
const std::string kUnitName = "\xC0\xEE\xB0\xD7";   // GBK
// The frames carry this address as lowercase hex without separators and with leading zeros kept:
// 0x0A becomes "0a", so six bytes give the twelve characters of kMac.
const std::vector<uint8_t> kAdapter = { 0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F };
const std::string kMac = "0a1b2c3d4e5f";

// Binary mode keeps the bytes exact. A file that can't be opened reads as an empty string, so a
// caller that depends on the content has to check for that.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Draws and presents into the seam record, so the order of events and
// frames shows.
class FrameRecordingClient : public KClient {
public:
    void DrawFrame() override { RecordSeamCall("DrawFrame"); }
};

// Writes to the same record as the client above, so a test can check that each drawn frame is
// presented before anything else happens.
class PresentRecordingDevice : public KRenderDevice {
public:
    void Present() override { RecordSeamCall("Present"); }
};

// The selection state notes how many bytes were waiting to be sent when it
// was entered: 0 means it became current before the login left.
class SelectionProbe : public RecordingState {
public:
    SelectionProbe() : RecordingState(CS_SelectChar) { }
    void Enter() override
    {
        // Without an engine the count is recorded as -1, which can't be mistaken for an empty send
        // buffer.
        KGameEngine* engine = GetGameEngine();
        RecordSeamCall("Enter 2 with %d bytes queued", engine ? engine->connection.SendCount() : -1);
    }
};

// The play state records each message it receives and whether it was
// current then.
class PlayProbe : public RecordingState {
public:
    PlayProbe() : RecordingState(CS_InGame)
    {
        // IsClientState is asked when the message is handled, not when the handler is registered,
        // so the record shows whether the switch to play had already happened by then.
        toRegister.push_back({ 569, [](ClientState*, NetMessageReader& reader) {
                                  RecordSeamCall("play got %d, play current %d", reader.Id(),
                                                 int(IsClientState(CS_InGame)));
                              } });
    }
};

// Runs the real login state between two recording states, over real sockets to a loopback server
// that holds the same keys. Clock and crash upload are fakes. Tests set the globals and engine
// fields that steer the entry, enter CS_Auth, flush, and then read what the server received. SetUp
// swaps process-wide layers, the current folder and the command line, and TearDown has to put each
// of them back, or later tests would inherit them.
class AuthStateTest : public GameCoreTest {
protected:
    void SetUp() override
    {
        GameCoreTest::SetUp();
        // Passing nullptr puts the built-in state in the slot, so the login state under test is
        // the real one while its two neighbours are probes.
        ReplaceClientState(CS_Auth, nullptr);
        ReplaceClientState(CS_SelectChar, &selection);
        ReplaceClientState(CS_InGame, &play);
        ResetLoginState();
        previousSockets = plat::InstallSockets(std::make_unique<plat::PosixSockets>());
        // The raw pointer is taken before the move, because the installed layer then owns the
        // clock and the test still has to read its sleeps. The crash upload below is handled the
        // same way.
        auto fakeClock = std::make_unique<plat::FakeClock>();
        fakeClock->sleepAdvances = true;
        clock = fakeClock.get();
        previousClock = plat::InstallClock(std::move(fakeClock));
        auto fakeUpload = std::make_unique<plat::FakeCrashUpload>();
        fakeUpload->adapterAddress = kAdapter;
        upload = fakeUpload.get();
        previousUpload = plat::InstallCrashUpload(std::move(fakeUpload));
        previousFolder = std::filesystem::current_path();
        // Files opened by relative name, such as the log, land in the temporary folder and not in
        // the source or build tree.
        std::filesystem::current_path(folder.Path());

        // One key set goes to the client through the config file and to the server directly. Both
        // sides need the same one to read each other's frames.
        keys = RandomNetKeys(0xA17);
        LoadMainConfig(WriteNetConfig(folder, keys).c_str());
        server = std::make_unique<LoopbackGameServer>(keys);
        server->listen();
        engine = std::make_unique<KGameEngine>();
        plat::SetRawCommandLine(("Talvor.exe \"C:\\Game\\Talvor.exe\" dev:Azure http://127.0.0.1/ " + kUser + " "
                                 + kToken).c_str());
        engine->Init();
        engine->myUnitName = kUnitName.c_str();
        // Drops what the set-up itself recorded, so a test can compare the record from its very
        // first entry.
        SeamCalls().clear();
        FiredGameEvents().clear();
    }
    void TearDown() override
    {
        // The credentials test shuts the engine down itself. The check keeps Shutdown from running
        // a second time on an engine that is no longer the current one.
        if (GetGameEngine() == engine.get())
            engine->Shutdown();
        // The engine goes while the socket layer it connected through is still installed; the
        // previous layers come back only further down.
        engine.reset();
        server.reset();
        ResetLoginState();
        plat::SetRawCommandLine(nullptr);
        FreeConfigCache();
        std::filesystem::current_path(previousFolder);
        plat::InstallCrashUpload(std::move(previousUpload));
        plat::InstallClock(std::move(previousClock));
        plat::InstallSockets(std::move(previousSockets));
        GameCoreTest::TearDown();
    }

    // The world choice's connection, which the first login uses.
    void ConnectAsTheWorldChoiceDid()
    {
        // A failed ASSERT returns from this helper only, and the calling test goes on with the
        // failure already noted.
        ASSERT_TRUE(engine->connection.Connect("127.0.0.1", server->port(), true));
        ASSERT_TRUE(server->waitForClient());
    }
    // Where later entries connect.
    void PointTheWorldServerAt(uint16_t port)
    {
        engine->worldServerAddr = "127.0.0.1";
        engine->worldServerPort = port;
    }
    // The state a later entry finds: tables loaded, selection seen once.
    void AfterTheFirstLogin()
    {
        // These are the two values a first entry leaves behind. Without them CS_Auth would load
        // the tables and move on to the selection, and the test would never see the later-entry
        // path.
        engine->tablesLoaded = true;
        SelectOnFirstLogin = false;
    }
    // Pumps the client until the condition holds, within wall-time bounds.
    template <typename Condition>
    bool PumpUntil(Condition condition)
    {
        return PumpConnectionUntil(*engine, condition);
    }
    // Sends what is queued and lets the server read it.
    void Flush() { engine->connection.Tick(0.0f); }
    // Looks the state up on each call, so it follows whatever ReplaceClientState last put in the
    // slot.
    ClientState& Auth() { return *GetClientStateAt(CS_Auth); }

    SelectionProbe selection;
    PlayProbe play;
    TempFolder folder;
    NetKeys keys;
    // Both pointers are borrowed from the installed layers. They dangle once TearDown reinstalls
    // the previous ones, since the fakes handed back there are destroyed at once.
    plat::FakeClock* clock { nullptr };
    plat::FakeCrashUpload* upload { nullptr };
    std::unique_ptr<LoopbackGameServer> server;
    std::unique_ptr<KGameEngine> engine;
    std::unique_ptr<plat::SocketLayer> previousSockets;
    std::unique_ptr<plat::ClockLayer> previousClock;
    std::unique_ptr<plat::CrashUploadLayer> previousUpload;
    std::filesystem::path previousFolder;
};

TEST_F(AuthStateTest, FirstEntryLoadsTheTablesSwitchesToSelectionThenLogsInOnTheOpenConnection)
{
    FrameRecordingClient client;
    PresentRecordingDevice device;
    client.renderDevice = &device;
    engine->client = &client;
    ConnectAsTheWorldChoiceDid();
    // The world server address points at a second listener that should stay unused. If the first
    // entry opened a connection of its own, it would show up there.
    int second = server->listen();
    PointTheWorldServerAt(server->port(second));

    // One call covers the whole path: the entry loads, switches to the selection from within and
    // queues the login, so the checks below need no pump.
    SetClientState(CS_Auth, true);
    EXPECT_TRUE(IsClientState(CS_SelectChar));
    EXPECT_TRUE(engine->tablesLoaded);
    EXPECT_FALSE(SelectOnFirstLogin);

    Calls calls = Recorded();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ((Calls { calls.begin(), calls.begin() + 4 }),
              (Calls { "Leave 0", "FireGameEvent 662", "UnloadInterface", "LoadInterfaceFile Auth.xml 0" }));
    // Eight progress reports in increasing order, each shown at once.
    std::vector<float> progress;
    // The account-saving event is fired in the same entry and is skipped here; its place before
    // the loading reports is checked at the end of the test.
    for (const FiredGameEvent& event : FiredGameEvents()) {
        if (event.id == CLGE_SaveAccount)
            continue;
        ASSERT_EQ(event.id, CLGE_Loading);
        ASSERT_EQ(event.args.size(), 1u);
        EXPECT_EQ(event.args[0].type, EventArg::Float);
        progress.push_back(event.args[0].value.f);
    }
    // Exact float comparison works because the reports are expected to be these same literals.
    // Seven go up in steps of 0.05 from 0.0 to 0.3, and the last jumps to 1.0.
    EXPECT_EQ(progress, (std::vector<float> { 0.0f, 0.05f, 0.1f, 0.15f, 0.2f, 0.25f, 0.3f, 1.0f }));
    for (size_t i = 0; i < calls.size(); ++i) {
        // The load runs inside a single call, so a report is visible only if the entry draws and
        // presents by itself. Both must follow the report directly.
        if (calls[i] == "FireGameEvent 11") {
            ASSERT_LT(i + 2, calls.size());
            EXPECT_EQ(calls[i + 1], "DrawFrame");
            EXPECT_EQ(calls[i + 2], "Present");
        }
    }
    // The combat digits are set up between the second and the third report.
    std::vector<size_t> reports;
    for (size_t i = 0; i < calls.size(); ++i) {
        if (calls[i] == "FireGameEvent 11")
            reports.push_back(i);
    }
    ASSERT_EQ(reports.size(), 8u);
    // If the call is missing, find gives the end and digits equals calls.size(). The first
    // comparison below would still hold, but the second fails, so an absent call can't pass.
    size_t digits = size_t(std::find(calls.begin(), calls.end(), "InitCombatTextDigits") - calls.begin());
    EXPECT_LT(reports[1], digits);
    EXPECT_LT(digits, reports[2]);
    // The login is queued only after the selection has become current, so the probe sees an empty
    // send buffer. Sending first would leave a count above 0 here.
    EXPECT_EQ(calls.back(), "Enter 2 with 0 bytes queued");

    Flush();
    server->expect(MSG_Login).str(kUser).str(kToken).u8(0).u32(0).str(kMac);
    // Nothing was connected: the second listener never saw a client.
    server->step();
    EXPECT_FALSE(server->connected(second));
    std::vector<int32_t> fired { CLGE_SaveAccount };
    fired.insert(fired.end(), 8, CLGE_Loading);
    EXPECT_EQ(FiredGameEventIds(), fired);
    // The client and its device are locals of this test, so the engine must let go of them before
    // TearDown shuts it down.
    engine->client = nullptr;
}

TEST_F(AuthStateTest, ASecondEntryLoadsNothingAgain)
{
    ConnectAsTheWorldChoiceDid();
    SetClientState(CS_Auth, true);
    ASSERT_TRUE(IsClientState(CS_SelectChar));
    Flush();
    // Takes the first login off the server's list, so the expectation at the end can only be met
    // by the second one.
    server->expect(MSG_Login).anyStr().anyStr().u8(0).u32(0).str(kMac);
    SeamCalls().clear();
    FiredGameEvents().clear();

    // This time the entry opens its own connection, so the world server address must be set; the
    // same listener accepts the second client.
    PointTheWorldServerAt(server->port());
    SetClientState(CS_Auth, true);
    EXPECT_TRUE(IsClientState(CS_Auth));
    for (const std::string& call : Recorded()) {
        // rfind with position 0 tests for a prefix: it gives 0 only when the call starts with the
        // text, and npos otherwise.
        EXPECT_NE(call.rfind("LoadTable", 0), 0u) << call;
        EXPECT_NE(call.rfind("LoadInterfaceFile", 0), 0u) << call;
    }
    std::vector<int32_t> fired = FiredGameEventIds();
    EXPECT_EQ(std::count(fired.begin(), fired.end(), CLGE_Loading), 0);
    ASSERT_TRUE(server->waitForClient());
    Flush();
    server->expect(MSG_Login).str(kUser).str(kToken).u8(0).u32(0).str(kMac);
}

TEST_F(AuthStateTest, TheLoginBodyMatchesItsGoldenBytesAndAnEmptyAddressIsTwoZeroBytes)
{
    std::string golden = ReadFile(std::string(TEST_FIXTURES_DIR) + "/login135.bin");
    // ReadFile gives an empty string for a missing fixture, and the substr arithmetic below needs
    // at least 14 bytes.
    ASSERT_FALSE(golden.empty());
    struct Case {
        const char* what;
        std::vector<uint8_t> adapter;
        std::string tail;
    };
    const Case cases[] = {
        { "an adapter answers", kAdapter, "" },
        { "no adapter answers", {}, std::string("\x00\x00", 2) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        upload->adapterAddress = c.adapter;
        AfterTheFirstLogin();
        PointTheWorldServerAt(server->port());
        // Stepping out to another state first makes each round a fresh entry into the login, which
        // then reads the adapter address set for that case.
        SetClientState(CS_ServerList, true);
        SetClientState(CS_Auth, true);
        ASSERT_TRUE(server->waitForClient());
        Flush();
        std::string body;
        {
            auto login = server->expect(MSG_Login);
            login.str(kUser).str(kToken).u8(0).u32(0).str(c.adapter.empty() ? "" : kMac);
            body.assign(login.frame().body.begin(), login.frame().body.end());
        }
        // The address field is the last 14 bytes of the golden body: twelve hex digits and two
        // further bytes. Without an adapter those 14 are cut off and two zero bytes take their
        // place, so that body is 12 bytes shorter.
        std::string expected = c.adapter.empty() ? golden.substr(0, golden.size() - 14) + c.tail : golden;
        // Only the start of the body is compared, since it may run on past the golden bytes. The
        // size check also keeps the iterator below in range.
        ASSERT_GE(body.size(), expected.size());
        EXPECT_EQ(loopback::ToHex({ body.begin(), body.begin() + long(expected.size()) }),
                  loopback::ToHex({ expected.begin(), expected.end() }));
    }
}

TEST_F(AuthStateTest, ALaterEntryConnectsTheWorldServerAndSendsTheRelogin)
{
    AfterTheFirstLogin();
    ReloginRequested = true;
    // A retry flag left over from an earlier visit must not survive the entry, or the next Tick
    // would resend a login nobody refused.
    ReloginRetryPending = true;
    MapMarkList.Push({ 40, 3 });
    PointTheWorldServerAt(server->port());
    SetClientState(CS_Auth, true);
    EXPECT_TRUE(IsClientState(CS_Auth));
    EXPECT_FALSE(ReloginRequested);
    EXPECT_FALSE(ReloginRetryPending);
    EXPECT_TRUE(MapMarkList.IsEmpty()) << "the pairs of message 374 go with a relogin";
    Calls calls = Recorded();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "ClearPlayStatePairs"), calls.end());
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "LoadInterfaceFile Auth.xml 0"), calls.end());
    ASSERT_TRUE(server->waitForClient());
    Flush();
    // The first relogin of an entry ends with the adapter address; the resends after a refusal
    // leave it out.
    server->expect(MSG_Relogin).str(kUser).str(kToken).u8(0).u32(0).str(kMac);
    EXPECT_TRUE(clock->sleeps.empty());
}

TEST_F(AuthStateTest, ThreeRefusedReloginsGiveThreeResendsEachAfterOneStall)
{
    AfterTheFirstLogin();
    ReloginRequested = true;
    PointTheWorldServerAt(server->port());
    SetClientState(CS_Auth, true);
    ASSERT_TRUE(server->waitForClient());
    Flush();
    server->expect(MSG_Relogin).str(kUser).str(kToken).u8(0).u32(0).str(kMac);

    // Each round runs the full loop: the refusal's handler raises the retry flag, then Tick clears
    // it, stalls, counts and queues the resend. After round 2 the counter is 2 and the clock holds
    // two sleeps.
    for (int32_t round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        server->send(loopback::reloginRefused());
        ASSERT_TRUE(PumpUntil([] { return ReloginRetryPending; })) << server->log();
        Auth().Tick(0.0f);
        EXPECT_FALSE(ReloginRetryPending);
        EXPECT_EQ(LoginRetryCount, round);
        // Compares the whole history of sleeps, not just the last one, so an extra stall in any
        // round fails the test.
        EXPECT_EQ(clock->sleeps, std::vector<uint32_t>(size_t(round), kLoginResendDelayMs));
        Flush();
        // The resend carries no address.
        server->expect(MSG_Relogin).str(kUser).str(kToken).u8(0).u32(0);
        // A tick without a refusal sends nothing and does not wait.
        Auth().Tick(0.0f);
        EXPECT_EQ(clock->sleeps.size(), size_t(round));
    }
    std::vector<int32_t> fired = FiredGameEventIds();
    EXPECT_EQ(std::count(fired.begin(), fired.end(), CLGE_ServerDisconnected), 0);
}

// After more than 20 resends a refusal also says the server is gone; the
// resend still follows.
TEST_F(AuthStateTest, RefusalsAfterTwentyResendsAlsoFireDisconnected)
{
    // The limit is tested on both sides for both kinds of refusal. With 20 resends behind it a
    // refusal stays quiet, with 21 it fires the event. The count is read before the resend raises
    // it.
    struct Case {
        uint16_t refusal;
        int32_t resendsBefore;
        bool fires;
        uint16_t resend;
    };
    const Case cases[] = {
        { MSG_ReloginRefused, 20, false, MSG_Relogin },
        { MSG_ReloginRefused, 21, true, MSG_Relogin },
        { MSG_TransferRefused, 20, false, MSG_TransferLogin },
        { MSG_TransferRefused, 21, true, MSG_TransferLogin },
    };
    AfterTheFirstLogin();
    PointTheWorldServerAt(server->port());
    SetClientState(CS_Auth, true);
    ASSERT_TRUE(server->waitForClient());
    Flush();
    server->expect(MSG_Login).anyStr().anyStr().u8(0).u32(0).str(kMac);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.refusal << " after " << c.resendsBefore);
        FiredGameEvents().clear();
        // Sets the shared counter directly instead of playing twenty rounds. Relogin and transfer
        // resends both use it.
        LoginRetryCount = c.resendsBefore;
        server->send(BodyWriter(c.refusal));
        ASSERT_TRUE(PumpUntil([] { return ReloginRetryPending || TransferRetryPending; })) << server->log();
        EXPECT_EQ(FiredGameEventIds(), c.fires ? std::vector<int32_t> { CLGE_ServerDisconnected } : std::vector<int32_t> {});
        Auth().Tick(0.0f);
        // The resend follows in the quiet and in the firing cases alike, and raises the counter by
        // one: 20 becomes 21, and 21 becomes 22.
        EXPECT_EQ(LoginRetryCount, c.resendsBefore + 1);
        Flush();
        // The kind of resend follows from the refusal received, not from how the state was
        // entered: this entry sent a plain login.
        if (c.resend == MSG_Relogin)
            server->expect(MSG_Relogin).str(kUser).str(kToken).u8(0).u32(0);
        else
            server->expect(MSG_TransferLogin).str(kUnitName).str(kUser).str(kToken).u32(0);
    }
}

TEST_F(AuthStateTest, AcceptanceSwitchesToPlayInsideTheHandler)
{
    AfterTheFirstLogin();
    PointTheWorldServerAt(server->port());
    SetClientState(CS_Auth, true);
    ASSERT_TRUE(server->waitForClient());
    Flush();
    server->expect(MSG_Login).anyStr().anyStr().u8(0).u32(0).anyStr();
    SeamCalls().clear();

    // Both frames arrive in one read: the second is the play state's.
    server->sendFrames({ loopback::loginAccepted(1234, 5), BodyWriter(569).str("map") });
    ASSERT_TRUE(PumpUntil([] { return IsClientState(CS_InGame); })) << server->log();
    Calls calls = Recorded();
    // The login state has no handler for 569, so this entry appears only if the switch takes
    // effect before the second frame is dispatched. A switch put off to the next tick would lose
    // the message.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "play got 569, play current 1"), calls.end());
}

TEST_F(AuthStateTest, ActorViewerSharesTheLoginHandlers)
{
    ClientState& viewer = *GetClientStateAt(CS_ActorEditor);
    ReplaceClientState(CS_ActorEditor, nullptr);
    ClientState& builtIn = *GetClientStateAt(CS_ActorEditor);
    // Both tables are emptied and filled again, so the comparison sees exactly what
    // RegisterHandlers puts in and nothing left from earlier.
    builtIn.messageHandlers = MessageHandlerTable {};
    builtIn.RegisterHandlers();
    Auth().messageHandlers = MessageHandlerTable {};
    Auth().RegisterHandlers();
    int32_t registered = 0;
    // Walks every message id, so a handler that only one of the two states has fails as well as a
    // differing one.
    for (int32_t id = 0; id < kMessageIdCount; ++id) {
        EXPECT_EQ(builtIn.messageHandlers.entries[id], Auth().messageHandlers.entries[id]) << id;
        registered += Auth().messageHandlers.entries[id] != nullptr;
    }
    EXPECT_EQ(registered, 3);
    EXPECT_EQ(Auth().messageHandlers.entries[MSG_LoginAccepted], OnLoginAccepted);
    EXPECT_EQ(Auth().messageHandlers.entries[MSG_ReloginRefused], OnReloginRefused);
    EXPECT_EQ(Auth().messageHandlers.entries[MSG_TransferRefused], OnTransferRefused);
    // Puts the state found at the start back into the slot, so the code that follows doesn't meet
    // the built-in one.
    ReplaceClientState(CS_ActorEditor, &viewer);
}

TEST_F(AuthStateTest, TransferWaitsFiveSecondsConnectsTheInstanceServerAndSendsTheTransferLogin)
{
    AfterTheFirstLogin();
    // The relogin request is set together with connInstSv to show which one wins: the transfer
    // login goes out and the request stays set.
    ReloginRequested = true;
    TransferRetryPending = true;
    engine->connInstSv = true;
    engine->instServerAddr = "127.0.0.1";
    engine->instServerPort = server->port();
    GetInstanceMatchWait() = InstanceMatchWait { true, "Arena", 3 };
    SetClientState(CS_Auth, true);
    EXPECT_FALSE(GetInstanceMatchWait().waiting);
    EXPECT_TRUE(GetInstanceMatchWait().name.IsEmpty());
    EXPECT_EQ(GetInstanceMatchWait().number, 0);
    EXPECT_EQ(clock->sleeps, std::vector<uint32_t> { kTransferConnectDelayMs });
    EXPECT_FALSE(TransferRetryPending);
    // A transfer leaves the relogin request for the return.
    EXPECT_TRUE(ReloginRequested);
    Calls calls = Recorded();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "ClearWaitInstMatch"), calls.end());
    ASSERT_TRUE(server->waitForClient());
    Flush();
    // This body differs from the other logins: the unit name comes first, and there is neither the
    // single byte nor an adapter address.
    server->expect(MSG_TransferLogin).str(kUnitName).str(kUser).str(kToken).u32(0);

    server->send(loopback::transferRefused());
    ASSERT_TRUE(PumpUntil([] { return TransferRetryPending; })) << server->log();
    Auth().Tick(0.0f);
    // The connect delay belongs to the entry and occurs once; the resend on the open connection
    // adds only the shorter resend delay.
    EXPECT_EQ(clock->sleeps, (std::vector<uint32_t> { kTransferConnectDelayMs, kLoginResendDelayMs }));
    Flush();
    server->expect(MSG_TransferLogin).str(kUnitName).str(kUser).str(kToken).u32(0);
}

// Each case: where the entry connects, which is refused at once.
TEST_F(AuthStateTest, AFailedConnectTellsTheInterfaceAndSendsNothing)
{
    struct Case {
        const char* what;
        bool transfer;
        std::vector<uint32_t> sleeps;
    };
    const Case cases[] = {
        { "instance server", true, { kTransferConnectDelayMs } },
        { "world server", false, {} },
    };
    // The port number stays valid but connections to it are turned down, so both cases fail
    // immediately and not through a timeout.
    server->refuse();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AfterTheFirstLogin();
        clock->sleeps.clear();
        FiredGameEvents().clear();
        engine->connInstSv = c.transfer;
        engine->instServerAddr = "127.0.0.1";
        engine->instServerPort = server->port();
        PointTheWorldServerAt(server->port());
        SetClientState(CS_ServerList, true);
        SetClientState(CS_Auth, true);
        // The transfer stalls before it tries to connect, so its delay is recorded even though the
        // connect fails. The world server path has no stall.
        EXPECT_EQ(clock->sleeps, c.sleeps);
        EXPECT_EQ(FiredGameEventIds(), std::vector<int32_t> { CLGE_ServerConnFailed });
        EXPECT_TRUE(IsClientState(CS_Auth));
        // The state stays current after the failure, but no login may be left waiting in the send
        // buffer.
        EXPECT_EQ(engine->connection.SendCount(), 0);
    }
    EXPECT_TRUE(server->received().empty());
}

// The login token and the account travel only enciphered: the send buffer
// never holds them in clear, and neither the log nor the crash report
// values carry them.
TEST_F(AuthStateTest, CredentialsStayOutOfTheLogTheCrashReportAndTheClearBytes)
{
    OpenLogFile();
    // std::search gives the end of the range when the text is absent, so anything else means the
    // bytes contain it.
    auto holds = [](const uint8_t* bytes, int32_t count, const std::string& text) {
        return std::search(bytes, bytes + count, text.begin(), text.end()) != bytes + count;
    };
    ConnectAsTheWorldChoiceDid();
    SetClientState(CS_Auth, true);
    // An empty buffer would pass the next check without proving anything, so there must be queued
    // bytes first.
    EXPECT_GT(engine->connection.SendCount(), 0);
    EXPECT_FALSE(holds(engine->connection.SendBuffer(), engine->connection.SendCount(), kToken));
    Flush();
    server->expect(MSG_Login).str(kUser).str(kToken).u8(0).u32(0).str(kMac);

    // Reads the buffer afresh on each call, so the same check serves the relogin, its resend and
    // the transfer login.
    auto clearOfCredentials = [&] {
        return !holds(engine->connection.SendBuffer(), engine->connection.SendCount(), kToken)
            && !holds(engine->connection.SendBuffer(), engine->connection.SendCount(), kUser);
    };
    ReloginRequested = true;
    PointTheWorldServerAt(server->port());
    SetClientState(CS_Auth, true);
    EXPECT_GT(engine->connection.SendCount(), 0);
    EXPECT_TRUE(clearOfCredentials());
    // Raises the flag by hand, which takes Tick through the resend without a refusal from the
    // server.
    ReloginRetryPending = true;
    Auth().Tick(0.0f);
    EXPECT_TRUE(clearOfCredentials());
    engine->connInstSv = true;
    engine->instServerAddr = "127.0.0.1";
    engine->instServerPort = server->port();
    SetClientState(CS_ServerList, true);
    SetClientState(CS_Auth, true);
    EXPECT_GT(engine->connection.SendCount(), 0);
    EXPECT_TRUE(clearOfCredentials());
    ASSERT_TRUE(server->waitForClient());
    Flush();
    server->expect(MSG_TransferLogin).str(kUnitName).str(kUser).str(kToken).u32(0);
    // Shutting down before the log closes brings whatever Shutdown writes into the file that is
    // searched below.
    engine->Shutdown();
    CloseLogFile();

    std::string log = ReadFile(folder.Path(std::string(GetModuleBaseName()) + ".ef"));
    EXPECT_EQ(log.find(kToken), std::string::npos);
    EXPECT_EQ(log.find(kUser), std::string::npos);
    for (const char* name : { "ErrorText", "CrashReportTag", "CrashServerUser", "CrashServerPassword" })
        EXPECT_EQ(plat::CrashValue(name).find(kToken), std::string::npos) << name;
}

} // namespace
