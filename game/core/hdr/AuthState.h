#pragma once
// AuthState: client state 1, the login on a game server. It is entered in
// three situations:
// - the first login after start-up: the world choice has connected already
//   and 1153 asked for this state. Entry loads "Auth.xml" and every data
//   table, switches at once to the character selection and sends 135 on the
//   open connection; the selection state handles the replies;
// - a transfer to an instance server (the game engine's connInstSv set):
//   entry waits 5 s, connects instServerAddr:instServerPort and sends 1164;
// - a return to the world server: entry connects worldServerAddr:
//   worldServerPort and sends 918 when a relogin was requested, else 135.
// 478 accepts and switches at once to play; 893 and 400 refuse, and the
// next tick sends the same request again after 3 s, for as long as
// refusals come. ActorEditorState registers the same three handlers.
//
// NOTE: entry and tick block the main thread (the waits, the blocking
// connects, the table load); no frame is drawn meanwhile.
//
// The password (the launcher's login token) travels only inside the
// enciphered bodies of 135, 918 and 1164; nothing here logs a body or a
// credential.

#include "ClientState.h"

#include <cstdint>

class NetMessageReader;

// Messages of the login.
enum AuthMessage : uint16_t {
    MSG_Login = 135,             // client: str user, str password, u8 0, u32 0, str MAC
    MSG_Relogin = 918,           // client: as 135; the tick's resend has no MAC
    MSG_TransferLogin = 1164,    // client: str unit name, str user, str password, u32 0
    MSG_LoginAccepted = 478,     // server: u32, u32 (unused here)
    MSG_ReloginRefused = 893,    // server: no fields
    MSG_TransferRefused = 400,   // server: no fields
};

// How long the main thread waits before a transfer connect and before every
// resend after a refusal.
constexpr uint32_t kTransferConnectDelayMs = 5000;
constexpr uint32_t kLoginResendDelayMs = 3000;
// Refusals after more than this many resends also tell the interface that
// the server is gone.
constexpr int32_t kLoginRetriesBeforeDisconnect = 20;

/// \name Login state variables (one set for the process)
// Cleared by the first entry, which then switches to the selection.
extern bool SelectOnFirstLogin;
// Set by the play state after its switch here; the next entry that is no
// transfer sends 918 instead of 135 and clears it.
extern bool ReloginRequested;
// Set by 893 and 400; the tick resends and clears them.
extern bool ReloginRetryPending;
extern bool TransferRetryPending;
// Resends of both kinds; only the play state sets it back to 0.
extern int32_t LoginRetryCount;
// Back to the values at start-up.
void ResetLoginState();

class AuthState : public ClientState {
public:
    void Enter() override;
    // One resend when a refusal is pending.
    void Tick(float dt) override;
    void RegisterHandlers() override;
};

// Writes 478, 893 and 400 into a state's table.
void RegisterAuthHandlers(MessageHandlerTable& handlers);

/// \name Handlers
void OnLoginAccepted(ClientState* state, NetMessageReader& reader);
void OnReloginRefused(ClientState* state, NetMessageReader& reader);
void OnTransferRefused(ClientState* state, NetMessageReader& reader);
