#pragma once
// The client-state machine. The game side of the client is always in
// exactly one of six client states (server list, login, character
// selection, character creation, play, actor viewer). Each state is one
// process-wide object made before start-up; it decides how the frame is
// ticked and drawn, what input and console lines do, and which server
// messages mean anything: an incoming message goes only to the handler the
// current state registered for its id, and is dropped without one.
//
// A change of state is requested with SetClientState and carried out by
// ApplyClientState, once per frame early in the game engine's tick; only the
// last request before an apply counts. An immediate request switches before
// it returns, so the messages that follow in the same pump reach the new
// state. Main thread only.
//
// Each state object stores itself in the table when it is made (StoreClientState);
// the play state lives here, the front-end states in the game engine's library
// above, which also sets the states up and tears them down.

#include "KString.h"

#include <cstdint>

class KCanvas;
class KRenderInterface;
class NetMessageReader;
class ClientState;

// Message ids 0 to 1457 have an entry; higher ids lie outside every table.
constexpr int32_t kMessageIdCount = 1458;
constexpr int32_t kClientStateCount = 6;

// The indices of the state table.
enum ClientStateIndex : int32_t {
    CS_ServerList = 0,
    CS_Auth = 1,
    CS_SelectChar = 2,
    CS_CreateChar = 3,
    CS_InGame = 4,
    CS_ActorEditor = 5,
};

// A handler reads the fields it needs from the reader and acts; it never
// keeps the reader.
using MessageHandler = void (*)(ClientState* state, NetMessageReader& reader);

struct MessageHandlerTable {
    MessageHandler entries[kMessageIdCount] {};
};

class ClientState {
public:
    virtual ~ClientState() = default;

    /// \name Operations (the base does nothing and answers false)
    virtual void Enter() = 0;
    virtual void Leave() { }
    // A console line; true when the state handled it.
    virtual bool Exec(const char* line) { return false; }
    virtual void Tick(float dt) { }
    // During the scene passes.
    virtual void DrawCanvas(KRenderInterface* drawInterface) { }
    // The client's 2D pass.
    virtual void Render(KCanvas* canvas) { }
    virtual void OnMouseMove(float dx, float dy) { }
    // action 1 press, 3 release.
    virtual void OnKey(int32_t key, int32_t action) { }
    virtual void OnKeyHeld(int32_t key, float dt) { }
    // True when the state set the cursor.
    virtual bool UpdateCursor() { return false; }
    // Writes the state's handlers into its table; the only writer.
    virtual void RegisterHandlers() = 0;

    MessageHandlerTable messageHandlers;
};

/// \name The machine
// True when the state at that index is the current one; false for an index
// outside 0..5 and before SetUpClientStates.
bool IsClientState(int32_t index);
// Requests the state at index; immediately switches before returning. An
// index outside 0..5, or one whose state is not made, is refused (false)
// and changes nothing.
bool SetClientState(int32_t index, bool immediately);
// Carries out a pending request: Leave of the current state, Enter of the
// requested one.
void ApplyClientState();
// Runs the state's handler for the reader's id; a null state, an id without
// a handler or an id beyond the table drops the message.
void DispatchToClientState(ClientState* state, NetMessageReader& reader);
// Null until SetUpClientStates has run.
ClientState* GetCurrentClientState();
// The state at an index; null outside 0..5.
ClientState* GetClientStateAt(int32_t index);

/// \name Change of server line
void SetChangeLineStep(int32_t step);
int32_t GetChangeLineStep();

// Set around changes of level, server line or instance: the game engine
// ignores key input while it is set.
extern bool KeyInputBlocked;
// Set when the server moves the player to or from an instance server: the
// play state's next tick goes back to the login state.
extern bool BackToLoginRequested;

/// \name Building the table
// A state object stores itself at its index when it is made; it is the
// built-in state of that index from then on. An index outside 0..5 is
// ignored.
void StoreClientState(int32_t index, ClientState* state);

/// \name Set-up and tear-down (called by the game engine's Init and Shutdown;
/// they live with the front-end states)
void SetUpClientStates();
void LeaveClientStates();

/// \name For tests
// Puts a state at an index of the table (null restores the built-in one)
// and answers the one that was there.
ClientState* ReplaceClientState(int32_t index, ClientState* state);
// Back to before SetUpClientStates: no current and no requested state.
void ResetClientStateMachine();
