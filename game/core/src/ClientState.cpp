#include "ClientState.h"

#include "ClientStates.h"
#include "FrontEndLists.h"
#include "GameSeams.h"
#include "InGameState.h"
#include "KConfig.h"
#include "KGameEngine.h"
#include "KPathFinder.h"
#include "NetMessage.h"

namespace {

// The six states, made before start-up and never destroyed.
ServerListState gServerListState;
AuthState gAuthState;
SelectCharState gSelectCharState;
CreateCharState gCreateCharState;
InGameState gInGameState;
ActorEditorState gActorEditorState;

ClientState* const kBuiltInStates[kClientStateCount] = {
    &gServerListState, &gAuthState, &gSelectCharState, &gCreateCharState, &gInGameState, &gActorEditorState,
};

ClientState* gClientStateTable[kClientStateCount] = {
    &gServerListState, &gAuthState, &gSelectCharState, &gCreateCharState, &gInGameState, &gActorEditorState,
};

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

InGameState& GetInGameState()
{
    return gInGameState;
}

bool IsClientState(int32_t index)
{
    return IsStateIndex(index) && gCurrentState && gClientStateTable[index] == gCurrentState;
}

bool SetClientState(int32_t index, bool immediately)
{
    if (!IsStateIndex(index))
        return false;
    gRequestedState = gClientStateTable[index];
    // Going back to the selection forgets the chat partners at once, even
    // when the play state stays current until the next apply.
    if (index == CS_SelectChar && IsClientState(CS_InGame))
        GetInGameState().imPartnerNames.Empty();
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
    if (MessageHandler handler = state->handlers.entries[reader.Id()])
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

void SetUpClientStates()
{
    LineChangeTicket = 0;
    if (KGameEngine* engine = GetGameEngine())
        PathFinder.LoadPathMap(engine->pathInfoXml);
    for (ClientState* state : gClientStateTable) {
        state->handlers = MessageHandlerTable {};
        state->RegisterHandlers();
    }
    WorldList.Empty();
    CharacterList.Empty();
    bool actorEditor = false;
    GetConfigBool("Zenthor", "ActorEditor", actorEditor);
    gRequestedState = gClientStateTable[actorEditor ? CS_ActorEditor : CS_ServerList];
    SwitchToRequested();
}

void LeaveClientStates()
{
    if (gCurrentState)
        gCurrentState->Leave();
    CharacterList.Empty();
    if (KGameEngine* engine = GetGameEngine())
        for (KUnit* unit : CharacterPreviews)
            engine->RemoveUnit(unit);
    CharacterPreviews.Empty();
    WorldList.Empty();
    HiddenChatSenders.Clear();
    HiddenSkillParticles().Clear();
}

ClientState* ReplaceClientState(int32_t index, ClientState* state)
{
    if (!IsStateIndex(index))
        return nullptr;
    ClientState* old = gClientStateTable[index];
    gClientStateTable[index] = state ? state : kBuiltInStates[index];
    return old;
}

void ResetClientStateMachine()
{
    gRequestedState = nullptr;
    gCurrentState = nullptr;
    gChangeLineStep = 0;
}
