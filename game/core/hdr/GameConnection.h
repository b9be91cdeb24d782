#pragma once
// GameConnection: the one connection of the game to its server, a member of
// the game engine, ticked first in every frame of the game engine's tick.
//
// On top of the framed TCP connection it sends the keep-alive 906 (also the
// round-trip probe) every pingDelta seconds outside the login state, reports
// the play time with 430 while the server asks for it, answers the server's
// system messages itself in every client state and hands every other
// message to the current client state. Every request of the game goes out
// through SendLocked, which holds the network lock.

#include "TcpConnection.h"

class KGameEngine;

// Ids of the messages the connection sends and answers itself.
enum GameSystemMessage : uint16_t {
    MSG_KeepAlive = 906,
    MSG_PlayTimeReport = 430,
    MSG_PingReply = 1210,
    MSG_PlayReportStart = 182,
    MSG_InstanceServer = 221,
    MSG_ServerInt = 1424,
    MSG_ServerFloat = 56,
    MSG_ServerString = 647,
    MSG_ForceQuit = 716,
    MSG_LineChangeOrder = 531,
};

class GameConnection : public TcpConnection {
public:
    // The server constants and instance address go to owner; the keys come
    // from the main configuration unless given.
    explicit GameConnection(KGameEngine* owner);
    GameConnection(KGameEngine* owner, const NetKeys& keys);

    // Keep-alive, play-time report, then the pump.
    virtual void Tick(float dt);
    // Send inside the network lock; the message may be dropped on return.
    virtual void SendLocked(NetMessage& message);

    // The engine's running time when the last 906 went out.
    float lastPingTime { 0 };
    // The last measured round trip, in seconds.
    float pingTime { 0 };
    bool playReportActive { false };
    // The millisecond counter at message 182.
    float playReportStart { 0 };
    // Seconds of play frames since the last report.
    float playReportTimer { 0 };

    // Seconds a report waits for.
    static constexpr float kPlayReportPeriod = 15.0f;

protected:
    void OnConnectFailed() override { }
    void OnMessage(NetMessageReader& reader) override;
    void OnDisconnected() override;

private:
    KGameEngine* m_owner;
};

// The process ends at once with exit code 1 when the server says so; tests
// install their own ending here (null restores the real one).
using GameQuitHook = void (*)();
void SetGameQuitHook(GameQuitHook hook);
