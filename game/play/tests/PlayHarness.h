#pragma once
// PlayHarness: the play state current, its handlers registered, and a real
// connection on the loopback game server over 127.0.0.1 with keys made from
// a seed. What the server sends reaches the current client state's table as
// in the game; the play state's requests go out on the same connection and
// are recorded; events are recorded as trace lines (PlayTesting.h).
//
// The connection is the framed TCP connection itself: the game engine's
// system messages (ping, server settings, line change) are not handled here.
// Every wait is bounded; the seed is printed on failure.

#include "InGameState.h"
#include "LoopbackGameServer.h"
#include "NetTestKeys.h"
#include "PlatSockets.h"
#include "PlayTesting.h"
#include "QueuedBattles.h"
#include "TcpConnection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

// Hands every message to the current client state, as the game does.
class HarnessConnection : public TcpConnection {
public:
    explicit HarnessConnection(const NetKeys& keys) : TcpConnection(keys) { }

protected:
    void OnMessage(NetMessageReader& reader) override { DispatchToClientState(GetCurrentClientState(), reader); }
};

class PlayHarness {
public:
    explicit PlayHarness(uint32_t seed = 125)
        : m_seed(seed)
        , m_trace(__FILE__, __LINE__, "net key seed " + std::to_string(seed))
    {
        m_previousSockets = plat::InstallSockets(std::make_unique<plat::PosixSockets>());
        NetKeys keys = RandomNetKeys(seed);
        m_server = std::make_unique<loopback::LoopbackGameServer>(keys);
        m_server->listen();
        m_connection = std::make_unique<HarnessConnection>(keys);
        m_services.connection = m_connection.get();
        EXPECT_TRUE(m_connection->Connect("127.0.0.1", m_server->port(), true));
        EXPECT_TRUE(m_server->waitForClient());

        ResetClientStateMachine();
        InGameState& play = GetInGameState();
        play.messageHandlers = MessageHandlerTable {};
        play.RegisterHandlers();
        SetClientState(CS_InGame, true);
        // Entering play clears the server's GAF flags, one message per word.
        tick();
        for (int32_t word = 0; word < kGafWords; ++word)
            m_server->expect(20).u8(uint8_t(word)).u32(0);
        m_services.sent.clear();
    }
    ~PlayHarness()
    {
        InGameState& play = GetInGameState();
        if (IsClientState(CS_InGame))
            play.Leave();
        ResetClientStateMachine();
        play.ResetModel();
        play.messageHandlers = MessageHandlerTable {};
        QueuedBattles.Clear();
        m_connection.reset();
        m_server.reset();
        plat::InstallSockets(std::move(m_previousSockets));
    }
    PlayHarness(const PlayHarness&) = delete;
    PlayHarness& operator=(const PlayHarness&) = delete;

    /// \name The server's side
    loopback::LoopbackGameServer& server() { return *m_server; }
    // Frames in one write each, then pumps until the client read them.
    void send(const loopback::Bytes& body) { sendFrames({ body }); }
    void sendFrames(const std::vector<loopback::Bytes>& bodies)
    {
        for (const loopback::Bytes& body : bodies)
            m_expectedBytes += int64_t(body.size()) + 2;
        m_server->sendFrames(bodies);
        pump();
    }
    // One frame in chunks ending at the cuts, with one client tick between,
    // after which between runs (to look at what happened so far).
    void sendSplit(const loopback::Bytes& body, const std::vector<size_t>& cuts,
                   const std::function<void()>& between = {})
    {
        m_expectedBytes += int64_t(body.size()) + 2;
        m_server->sendSplit(body, cuts, [&] {
            tick();
            if (between)
                between();
        });
        pump();
    }

    /// \name The client's side
    // One connection pump: reads what arrived and dispatches its frames
    // (at most one 935).
    void tick()
    {
        m_connection->Pump(0.033f);
        m_receivedBytes += m_connection->TakeReceivedByteCount();
        m_server->step();
    }
    // Ticks until every byte the server wrote has been read; bounded.
    void pump()
    {
        auto start = std::chrono::steady_clock::now();
        do {
            tick();
            if (m_receivedBytes >= m_expectedBytes)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } while (std::chrono::steady_clock::now() - start < std::chrono::seconds(5));
        ADD_FAILURE() << "the client read " << m_receivedBytes << " of " << m_expectedBytes << " bytes; seed "
                      << m_seed << "\n"
                      << m_server->log();
    }

    /// \name What happened
    InGameState& play() { return GetInGameState(); }
    StubPlayServices& services() { return m_services; }
    const std::vector<std::string>& events() const { return m_services.trace; }
    const std::vector<loopback::Bytes>& sent() const { return m_services.sent; }

private:
    // Records each request and sends it on the harness's connection.
    class Services : public StubPlayServices {
    public:
        void SendLocked(NetMessage& message) override
        {
            StubPlayServices::SendLocked(message);
            if (connection)
                connection->Send(message);
        }
        TcpConnection* connection { nullptr };
    };

    uint32_t m_seed;
    ::testing::ScopedTrace m_trace;
    std::unique_ptr<plat::SocketLayer> m_previousSockets;
    std::unique_ptr<loopback::LoopbackGameServer> m_server;
    std::unique_ptr<HarnessConnection> m_connection;
    Services m_services;
    int64_t m_expectedBytes { 0 };
    int64_t m_receivedBytes { 0 };
};
