#pragma once
// The play state as the play message targets feed it: its own handler
// table registered afresh and the state made current, as on entering the
// world.

#include "FuzzSupport.h"
#include "InGameHandlers.h"
#include "InGameState.h"

inline void PreparePlayStateFuzzing()
{
    PrepareFuzzing();
    InGameState& play = GetInGameState();
    play.messageHandlers = MessageHandlerTable {};
    play.RegisterHandlers();
    SetClientState(CS_InGame, true);
}
