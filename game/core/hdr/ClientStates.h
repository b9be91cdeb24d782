#pragma once
// The five front-end client states and the actor viewer, at the indices of
// the state table: 0 ServerListState, 1 AuthState, 2 SelectCharState,
// 3 CreateCharState, 5 ActorEditorState (4 is InGameState, InGameState.h;
// the indices are ClientStateIndex, ClientState.h).
//
// NOTE: the states other than ServerListState and AuthState are skeletons
// to be replaced by the states themselves: each enters and leaves without
// doing anything; the character selection has only the handlers it shares
// with the play state but 680, the actor viewer only the login handlers it
// shares.

#include "AuthState.h"
#include "ClientState.h"
#include "MessageBinding.h"
#include "ServerListState.h"

#include <span>

class SelectCharState : public ClientState {
public:
    void Enter() override { }
    // SelectCharBindings.
    void RegisterHandlers() override;
};

// The character selection's handlers. The play state stores those of 614,
// 680, 1171 and 1380 as well, so they never take their state:
// - 614, the chosen line is ready: in the selection it ends the pending
//   line change and raises CLGE_LoginSelLineOk; in any other state it moves
//   the change of line on to step 6;
// - 1171, the server's own list of lines: WorldList becomes its records
//   that have a port and an address, in message order; then
//   CLGE_LoginGetServerList;
// - 1380: LineChangeTicket becomes 0.
std::span<const MessageBinding> SelectCharBindings();

class CreateCharState : public ClientState {
public:
    void Enter() override { }
    void RegisterHandlers() override { }
};

class ActorEditorState : public ClientState {
public:
    void Enter() override { }
    void RegisterHandlers() override { RegisterAuthHandlers(messageHandlers); }
};
