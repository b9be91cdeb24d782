#pragma once
// The five front-end client states and the actor viewer, at the indices of
// the state table: 0 ServerListState, 1 AuthState, 2 SelectCharState,
// 3 CreateCharState, 5 ActorEditorState (4 is InGameState, InGameState.h;
// the indices are ClientStateIndex, ClientState.h).
//
// NOTE: the states other than ServerListState and AuthState are skeletons
// to be replaced by the states themselves: each enters and leaves without
// doing anything; the actor viewer has only the login handlers it shares.

#include "AuthState.h"
#include "ClientState.h"
#include "ServerListState.h"

class SelectCharState : public ClientState {
public:
    void Enter() override { }
    void RegisterHandlers() override { }
};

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
