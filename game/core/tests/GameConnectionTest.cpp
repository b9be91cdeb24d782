// The game connection against the loopback game server over real TCP on
// 127.0.0.1: received messages reach the current client state, and a state
// switched at once inside a handler takes the rest of the same pump.

#include "GameConnection.h"
#include "GameCoreTestSupport.h"
#include "LoopbackGameServer.h"
#include "PlatSockets.h"

#include <chrono>
#include <thread>

using loopback::BodyWriter;
using loopback::LoopbackGameServer;

namespace {

std::vector<std::string> gReceived;
// LoginAnswer passes this on as the second argument of SetClientState. SetUp leaves it alone, so a
// test has to set it before it pumps.
bool gSwitchAtOnce = false;

void LoginAnswer(ClientState*, NetMessageReader& reader)
{
    uint32_t value = 0;
    // Reads the four bytes behind the id: the body built with u32(7) is recorded as "auth 478 7".
    reader.Serialize(&value, 4);
    gReceived.push_back("auth " + std::to_string(reader.Id()) + " " + std::to_string(value));
    SetClientState(CS_SelectChar, gSwitchAtOnce);
}

void Selection(ClientState*, NetMessageReader& reader)
{
    gReceived.push_back("selection " + std::to_string(reader.Id()));
}

void LateInAuth(ClientState*, NetMessageReader& reader)
{
    gReceived.push_back("auth " + std::to_string(reader.Id()));
}

class GameConnectionTest : public GameCoreTest {
protected:
    void SetUp() override
    {
        GameCoreTest::SetUp();
        previous = plat::InstallSockets(std::make_unique<plat::PosixSockets>());
        for (int i = 0; i < 8; ++i) {
            // The products wrap to a byte, for example 0x31 * 6 = 0x126 is stored as 0x26. Client
            // and server are built from the same keys.
            keys.frameKey[i] = uint8_t(0x31 * (i + 1));
            keys.sendKey[i] = uint8_t(0x17 * (i + 3));
        }
        for (size_t i = 0; i < keys.cipherTable.size(); ++i)
            keys.cipherTable[i] = uint32_t(i * 2654435761u);
        server = std::make_unique<LoopbackGameServer>(keys);
        server->listen();
        connection = std::make_unique<GameConnection>(nullptr, keys);
        // Message 614 has a handler in both states, and each records a different word, so the
        // record shows which state was current when it arrived.
        State(CS_Auth).toRegister = { { 478, LoginAnswer }, { 614, LateInAuth } };
        State(CS_SelectChar).toRegister = { { 614, Selection } };
        // The lists above must be filled by now, because a recorder copies toRegister into its
        // handler table only when RegisterHandlers runs.
        SetUpClientStates();
        SetClientState(CS_Auth, true);
        gReceived.clear();
    }
    void TearDown() override
    {
        // The reverse of SetUp: the connection and the server go while the socket layer they were
        // made under is still installed.
        connection.reset();
        server.reset();
        plat::InstallSockets(std::move(previous));
        GameCoreTest::TearDown();
    }

    // Sends the frames in one write and ticks until count messages arrived.
    void ReceiveInOnePump(size_t count)
    {
        ASSERT_TRUE(connection->Connect("127.0.0.1", server->port(), true));
        ASSERT_TRUE(server->waitForClient());
        // Neither state registers 1457, so it adds nothing to the record and the tests wait for
        // two entries, not three.
        server->sendFrames({ BodyWriter(478).u32(7), BodyWriter(614), BodyWriter(1457) });
        auto start = std::chrono::steady_clock::now();
        // Running out of time is no failure here; the caller's comparison of gReceived then
        // reports what is absent.
        while (gReceived.size() < count && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
            connection->Tick(0.01f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    std::unique_ptr<plat::SocketLayer> previous;
    NetKeys keys;
    std::unique_ptr<LoopbackGameServer> server;
    std::unique_ptr<GameConnection> connection;
};

} // namespace

TEST_F(GameConnectionTest, AStateSwitchedAtOnceInAHandlerTakesTheFollowingMessages)
{
    gSwitchAtOnce = true;
    ReceiveInOnePump(2);
    EXPECT_EQ(gReceived, (std::vector<std::string> { "auth 478 7", "selection 614" }));
    EXPECT_TRUE(IsClientState(CS_SelectChar));
}

TEST_F(GameConnectionTest, ADeferredSwitchLeavesTheRestOfThePumpToTheOldState)
{
    gSwitchAtOnce = false;
    ReceiveInOnePump(2);
    EXPECT_EQ(gReceived, (std::vector<std::string> { "auth 478 7", "auth 614" }));
    EXPECT_TRUE(IsClientState(CS_Auth));
    // The switch LoginAnswer asked for is still waiting, and this call carries it out.
    ApplyClientState();
    EXPECT_TRUE(IsClientState(CS_SelectChar));
}
