/*
 * Creates the five front-end states as globals that enter themselves in the state table, then
 * starts and ends the front end around them. SetUpClientStates must run before messages are
 * expected, since it is what registers each state's handlers, and it finishes by entering the
 * first state.
 */
#include "ClientState.h"

#include "ClientStates.h"
#include "CharacterList.h"
#include "FrontEndLists.h"
#include "GameSeams.h"
#include "KConfig.h"
#include "KGameEngine.h"
#include "KPathFinder.h"
#include "SkillTable.h"

namespace {

// The five front-end states, made before start-up and never destroyed; each
// is stored in the state table as it is made.
template <typename State>
struct StoredState {
    explicit StoredState(int32_t index) { StoreClientState(index, &state); }
    State state;
};

StoredState<ServerListState> gServerListState { CS_ServerList };
StoredState<AuthState> gAuthState { CS_Auth };
StoredState<SelectCharState> gSelectCharState { CS_SelectChar };
StoredState<CreateCharState> gCreateCharState { CS_CreateChar };
StoredState<ActorEditorState> gActorEditorState { CS_ActorEditor };

} // namespace

void SetUpClientStates()
{
    LineChangeTicket = 0;
    if (KGameEngine* engine = GetGameEngine())
        PathFinder.LoadPathMap(engine->pathInfoXml);
    for (int32_t index = 0; index < kClientStateCount; ++index) {
        if (ClientState* state = GetClientStateAt(index)) {
            // A fresh table comes first, so set-up run a second time doesn't build on the earlier
            // handlers.
            state->messageHandlers = MessageHandlerTable {};
            state->RegisterHandlers();
        }
    }
    WorldList.Empty();
    CharacterList.Empty();
    bool actorEditor = false;
    GetConfigBool("Zenthor", "ActorEditor", actorEditor);
    SetClientState(actorEditor ? CS_ActorEditor : CS_ServerList, true);
}

void LeaveClientStates()
{
    // The state leaves before the lists are emptied, so its Leave still finds them filled.
    if (ClientState* current = GetCurrentClientState())
        current->Leave();
    CharacterList.Empty();
    RemoveCharacterPreviews();
    WorldList.Empty();
    HiddenChatSenders.Clear();
    hiddenSkillParticles.Clear();
}
