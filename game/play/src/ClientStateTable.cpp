#include "ClientState.h"

#include "InGameState.h"
#include "NetMessage.h"

bool KeyInputBlocked = false;
bool BackToLoginRequested = false;

namespace {

// Plain arrays of pointers are zeroed before any state object is made, so a
// state may store itself from its constructor whatever the order of making.
ClientState* gBuiltInStates[kClientStateCount];
ClientState* gClientStateTable[kClientStateCount];

ClientState* gRequestedState = nullptr;
ClientState* gCurrentState = nullptr;
int32_t gChangeLineStep = 0;

bool IsStateIndex(int32_t index)
{
    return index >= 0 && index < kClientStateCount;
}

void SwitchToRequested()
{
    if (gRequestedState == gCurrentState)
        return;
    if (gCurrentState)
        gCurrentState->Leave();
    gCurrentState = gRequestedState;
    gCurrentState->Enter();
}

} // namespace

void StoreClientState(int32_t index, ClientState* state)
{
    if (!IsStateIndex(index))
        return;
    gBuiltInStates[index] = state;
    gClientStateTable[index] = state;
}

bool IsClientState(int32_t index)
{
    return IsStateIndex(index) && gCurrentState && gClientStateTable[index] == gCurrentState;
}

bool SetClientState(int32_t index, bool immediately)
{
    if (!IsStateIndex(index) || !gClientStateTable[index])
        return false;
    gRequestedState = gClientStateTable[index];
    // Going back to the selection forgets the chat partners at once, even
    // when the play state stays current until the next apply.
    if (index == CS_SelectChar && IsClientState(CS_InGame))
        GetInGameState().imChatNames.Empty();
    if (immediately)
        SwitchToRequested();
    return true;
}

void ApplyClientState()
{
    if (gRequestedState)
        SwitchToRequested();
}

void DispatchToClientState(ClientState* state, NetMessageReader& reader)
{
    if (!state || reader.Id() >= kMessageIdCount)
        return;
    if (MessageHandler handler = state->messageHandlers.entries[reader.Id()])
        handler(state, reader);
}

ClientState* GetCurrentClientState()
{
    return gCurrentState;
}

ClientState* GetClientStateAt(int32_t index)
{
    return IsStateIndex(index) ? gClientStateTable[index] : nullptr;
}

void SetChangeLineStep(int32_t step)
{
    gChangeLineStep = step;
}

int32_t GetChangeLineStep()
{
    return gChangeLineStep;
}

ClientState* ReplaceClientState(int32_t index, ClientState* state)
{
    if (!IsStateIndex(index))
        return nullptr;
    ClientState* old = gClientStateTable[index];
    gClientStateTable[index] = state ? state : gBuiltInStates[index];
    return old;
}

void ResetClientStateMachine()
{
    gRequestedState = nullptr;
    gCurrentState = nullptr;
    gChangeLineStep = 0;
    BackToLoginRequested = false;
    KeyInputBlocked = false;
}
