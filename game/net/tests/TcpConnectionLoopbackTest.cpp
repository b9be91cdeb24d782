// The connection against the loopback game server over real TCP on 127.0.0.1.

#include "TcpConnection.h"

#include "LoopbackGameServer.h"
#include "NetTestKeys.h"
#include "RecordingConnection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

using loopback::BodyWriter;
using loopback::Bytes;
using loopback::LoopbackGameServer;

namespace {

class TcpConnectionLoopbackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Installed first, because both the server and the client work over the real sockets. They
        // also share one set of keys, without which neither could read the other's frames.
        previous = plat::InstallSockets(std::make_unique<plat::PosixSockets>());
        seed = std::random_device {}();
        keys = RandomNetKeys(seed);
        server = std::make_unique<LoopbackGameServer>(keys);
        server->listen();
        client = std::make_unique<RecordingConnection>(keys);
    }

    void TearDown() override
    {
        // Both ends go before the socket layer they were using is replaced.
        client.reset();
        server.reset();
        plat::InstallSockets(std::move(previous));
    }

    // The last argument true makes Connect wait for the outcome. Waiting for the server's side as
    // well lets a test send from either end straight away.
    void Connect()
    {
        ASSERT_TRUE(client->Connect("127.0.0.1", server->port(), true));
        ASSERT_TRUE(server->waitForClient());
    }

    // Pumps the client until it holds count messages or the wait runs out.
    bool PumpUntil(const std::function<bool()>& done)
    {
        auto start = std::chrono::steady_clock::now();
        while (!done()) {
            // Reports the timeout itself, together with the server's log, so callers may ignore
            // the returned value.
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(5)) {
                ADD_FAILURE() << "the client waited in vain\n" << server->log();
                return false;
            }
            client->Pump(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    std::unique_ptr<plat::SocketLayer> previous;
    uint32_t seed { 0 };
    NetKeys keys;
    std::unique_ptr<LoopbackGameServer> server;
    std::unique_ptr<RecordingConnection> client;
};

TEST_F(TcpConnectionLoopbackTest, TheServerDeciphersClientFrames)
{
    SCOPED_TRACE("seed " + std::to_string(seed));
    Connect();
    EXPECT_EQ(client->GetState(), TCP_Connected);

    NetMessage hello(391);
    client->Send(hello);
    NetMessage login(135);
    KString user("player");
    // Bytes above 0x7F must reach the server unchanged, just as plain letters do.
    KString password("\xC3\xDC\xC2\xEB");
    uint8_t flag = 0;
    uint32_t zero = 0;
    KString address("0a1b2c3d4e5f");
    ArchiveString(login, user);
    ArchiveString(login, password);
    ArchiveU8(login, flag);
    ArchiveU32(login, zero);
    ArchiveString(login, address);
    client->Send(login);
    client->Pump(0);

    // Expected in the order of sending; both messages went out before the single pump.
    server->expect(391);
    server->expect(135).str("player").str("\xC3\xDC\xC2\xEB").u8(0).u32(0).str("0a1b2c3d4e5f");
}

TEST_F(TcpConnectionLoopbackTest, SeveralServerFramesInOneWrite)
{
    SCOPED_TRACE("seed " + std::to_string(seed));
    Connect();
    std::vector<Bytes> bodies = { BodyWriter(1111).u8s({ 3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3 }),
                                  BodyWriter(1153).u8(0).u8(1).u8(2).u8(3).u8(4).u8(5).u8(6).u8(7),
                                  BodyWriter(1210).f32(12.5f), BodyWriter(680).str("line").u32(0).u32(99).u8(0) };
    server->sendFrames(bodies);
    // Waits for at least as many messages as were sent, so the check below can also catch a
    // surplus one.
    PumpUntil([&] { return client->messages.size() >= bodies.size(); });
    ASSERT_EQ(client->messages.size(), bodies.size());
    for (size_t i = 0; i < bodies.size(); ++i)
        EXPECT_EQ(client->messages[i].body, bodies[i]) << i;
}

TEST_F(TcpConnectionLoopbackTest, AFrameSplitAcrossWritesArrivesOnce)
{
    SCOPED_TRACE("seed " + std::to_string(seed));
    Connect();
    // The body is 2 + 7 + 12 = 21 bytes long, so all three cuts fall before the end of the frame.
    Bytes body = BodyWriter(569).str("map01").f32(1).f32(2).f32(3);
    // After byte 1, after the length, and inside the body.
    server->sendSplit(body, { 1, 2, 7 }, [&] {
        // Pumps several times while the frame is incomplete: the client has to keep the part it
        // holds and must not deliver it early.
        for (int i = 0; i < 5; ++i) {
            client->Pump(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(client->messages.empty());
    });
    PumpUntil([&] { return !client->messages.empty(); });
    ASSERT_EQ(client->messages.size(), 1u);
    EXPECT_EQ(client->messages[0].body, body);
}

TEST_F(TcpConnectionLoopbackTest, TheServerClosingDisconnectsOnce)
{
    Connect();
    server->close();
    PumpUntil([&] { return client->GetState() == TCP_Closed; });
    EXPECT_EQ(client->disconnects, 1);
    // A pump on a closed connection must not report the same disconnect again.
    client->Pump(0);
    EXPECT_EQ(client->disconnects, 1);
}

TEST_F(TcpConnectionLoopbackTest, AResetDisconnects)
{
    Connect();
    // An abrupt reset has to end in the same state, and with the same single report, as an orderly
    // close.
    server->reset();
    PumpUntil([&] { return client->GetState() == TCP_Closed; });
    EXPECT_EQ(client->disconnects, 1);
}

TEST_F(TcpConnectionLoopbackTest, NonBlockingConnectCompletesInThePump)
{
    ASSERT_TRUE(client->Connect("127.0.0.1", server->port(), false));
    // With false Connect returns before the connection stands, so it is the pump that has to
    // notice the completion and change the state.
    PumpUntil([&] { return client->GetState() == TCP_Connected; });
    ASSERT_TRUE(server->waitForClient());
    NetMessage message(1340);
    client->Send(message);
    client->Pump(0);
    server->expect(1340);
}

TEST_F(TcpConnectionLoopbackTest, ARefusedConnectFails)
{
    server->refuse();
    // Read after refuse, so that the client tries the port that turns connections away.
    uint16_t port = server->port();
    EXPECT_FALSE(client->Connect("127.0.0.1", port, true));
    EXPECT_EQ(client->GetState(), TCP_Closed);

    // A refusal on the local machine may be known at once or only in a later pump. Either way the
    // connection must end closed, with the failure count at 1 after both attempts.
    if (client->Connect("127.0.0.1", port, false))
        PumpUntil([&] { return client->GetState() == TCP_Closed; });
    EXPECT_EQ(client->connectFailures, 1);
    EXPECT_EQ(client->GetState(), TCP_Closed);
}

} // namespace
