#pragma once
// InGameState: client state 4, play. Code all over the game asks
// IsClientState(CS_InGame) before it touches the play state's data.
//
// NOTE: a fake to be replaced by the play state: it holds only the members
// that the game engine and the state machine use.

#include "ClientState.h"
#include "GameSeams.h"
#include "KArray.h"
#include "KString.h"

class KUnit;

class InGameState : public ClientState {
public:
    void Enter() override { disconnected = false; }
    void Leave() override { disconnected = false; }
    void RegisterHandlers() override { }
    // The camera controller lets go of the mouse, so no drag stays pending.
    void ReleaseCameraMouse() { RecordSeamCall("ReleaseMouse"); }

    // The local player's unit; null before it exists.
    KUnit* playerUnit { nullptr };
    // Set when the connection is lost while playing.
    bool disconnected { false };
    // Instant-message partners, at most 100, oldest first.
    KArray<KString> imPartnerNames;
};

// The play state object of the state table.
InGameState& GetInGameState();

// Set around changes of level, server line or instance: keys are dropped.
extern bool KeyInputLocked;
