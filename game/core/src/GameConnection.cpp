#include "GameConnection.h"

#include "ClientState.h"
#include "GameSeams.h"

void GameConnection::Tick(float dt)
{
    RecordSeamCall("GameConnection::Tick");
    Pump(dt);
}

void GameConnection::OnMessage(NetMessageReader& reader)
{
    DispatchToClientState(GetCurrentClientState(), reader);
}
