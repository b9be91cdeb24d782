#pragma once
// GameConnection: the one connection of the game engine to the game
// server. Its tick pumps the connection; every received message goes to the
// current client state (DispatchToClientState).
//
// NOTE: seam to be replaced by the game connection proper, which adds the
// keep-alive, the play-time report and the system messages it answers
// itself.

#include "TcpConnection.h"

class GameConnection : public TcpConnection {
public:
    using TcpConnection::TcpConnection;

    // Once per frame, first thing in the game engine's tick.
    void Tick(float dt);

protected:
    void OnMessage(NetMessageReader& reader) override;
};
