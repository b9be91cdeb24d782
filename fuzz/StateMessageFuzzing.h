#pragma once
// The front-end states' message tables, fed as the connection feeds them:
// the input is a run of frames (FuzzSupport.h), each body handed to the
// state's real dispatch in a block of exactly its size, so that every
// handler must stay inside its body whatever its length. The state machine
// is set up as at start-up (every state's table registered) and the state
// is made current; a handler that switches state (the login's acceptance
// enters the play state) is followed, and the state is made current again
// after the input. The lists the states fill are emptied after each input.

#include "AuthState.h"
#include "ClientState.h"
#include "ClientStates.h"
#include "FrontEndLists.h"
#include "FuzzSupport.h"
#include "NetMessage.h"
#include "ServerListState.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

inline std::vector<int32_t>& FuzzedStates()
{
    static std::vector<int32_t> states;
    return states;
}

inline void PrepareStateFuzzing(std::initializer_list<int32_t> states)
{
    PrepareFuzzing();
    SetUpClientStates();
    FuzzedStates() = states;
    SetClientState(FuzzedStates().front(), true);
}

// Each frame's body goes to the table of every fuzzed state in turn.
inline int FuzzStateMessages(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;
    ForEachFrameBody(data, size, [](const uint8_t* body, size_t length) {
        for (int32_t index : FuzzedStates()) {
            NetMessageReader reader(body, int32_t(length));
            DispatchToClientState(GetClientStateAt(index), reader);
        }
    });
    if (!IsClientState(FuzzedStates().front()))
        SetClientState(FuzzedStates().front(), true);
    WorldList.Empty();
    CharacterList.Empty();
    ResetLoginState();
    ForgetFuzzState();
    return 0;
}
