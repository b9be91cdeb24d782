/*
 * Signs the client in to a world or instance server and resends after refusals. Enter connects
 * where needed and sends a login, relogin or transfer message; the handlers then either move the
 * client to CS_InGame or set a pending flag, which Tick turns into one resend. The flags and the
 * retry count are globals that outlast an AuthState, until ResetLoginState restores them.
 */
#include "AuthState.h"

#include "ClientStates.h"
#include "GameSeams.h"
#include "KGameEngine.h"
#include "NetMessage.h"
#include "NetStartup.h"
#include "PlatClock.h"

bool SelectOnFirstLogin = true;
bool ReloginRequested = false;
bool ReloginRetryPending = false;
bool TransferRetryPending = false;
int32_t LoginRetryCount = 0;

namespace {

// Whether the login messages end with the adapter address.
enum class WithMac : bool { No, Yes };

// 135 and 918 share their fields; only the tick's resend of 918 leaves the
// address out.
void SendLogin(KGameEngine& engine, uint16_t id, WithMac withMac)
{
    // The Archive calls fix the field order in the message, so they must stay in step with what
    // the server reads.
    NetMessage message(id);
    KString user = engine.userName;
    KString password = engine.password;
    uint8_t zero = 0;
    int32_t loginField = engine.connection.LoginField();
    ArchiveString(message, user);
    ArchiveString(message, password);
    ArchiveU8(message, zero);
    ArchiveU32(message, loginField);
    if (withMac == WithMac::Yes) {
        KString mac = GetNetbiosMac();
        ArchiveString(message, mac);
    }
    engine.connection.SendLocked(message);
}

void SendTransferLogin(KGameEngine& engine)
{
    NetMessage message(MSG_TransferLogin);
    KString unitName = engine.myUnitName;
    KString user = engine.userName;
    KString password = engine.password;
    int32_t loginField = engine.connection.LoginField();
    ArchiveString(message, unitName);
    ArchiveString(message, user);
    ArchiveString(message, password);
    ArchiveU32(message, loginField);
    engine.connection.SendLocked(message);
}

// A blocking connect; a failure tells the interface and nothing is sent.
bool ConnectOrTell(KGameEngine& engine, const KString& address, int32_t port)
{
    if (engine.connection.Connect(address.Text(), port, true))
        return true;
    FireGameEvent(CLGE_ServerConnFailed, nullptr, 0);
    return false;
}

// Every refusal after more than kLoginRetriesBeforeDisconnect resends also
// says the server is gone; the resends go on regardless.
void NoteRefusal(bool& pending)
{
    pending = true;
    // The test is strict: were the limit 3, the refusal of the fourth resend would be the first to
    // report this.
    if (LoginRetryCount > kLoginRetriesBeforeDisconnect)
        FireGameEvent(CLGE_ServerDisconnected, nullptr, 0);
}

} // namespace

void ResetLoginState()
{
    SelectOnFirstLogin = true;
    ReloginRequested = false;
    ReloginRetryPending = false;
    TransferRetryPending = false;
    LoginRetryCount = 0;
}

void AuthState::Enter()
{
    KGameEngine* engine = GetGameEngine();
    if (!engine)
        return;
    // Taken before the tables load, because the connect further down depends on how things stood
    // on entry.
    bool tablesWereLoaded = engine->tablesLoaded;
    if (!tablesWereLoaded) {
        engine->LoadUi("Auth.xml");
        engine->LoadGameTables();
    }

    // The instance server path returns early, so the first-login and relogin flags wait untouched
    // for a later world login.
    if (engine->connInstSv) {
        plat::Clock().Sleep(kTransferConnectDelayMs);
        if (!ConnectOrTell(*engine, engine->instServerAddr, engine->instServerPort))
            return;
        TransferRetryPending = false;
        ClearWaitInstMatch();
        SendTransferLogin(*engine);
        return;
    }

    // Cleared before the state change, so a second entry does not ask for character selection
    // again. The login below is still sent.
    if (SelectOnFirstLogin) {
        SelectOnFirstLogin = false;
        SetClientState(CS_SelectChar, true);
    }
    // The first login goes out on the connection the world choice opened.
    if (tablesWereLoaded && !ConnectOrTell(*engine, engine->worldServerAddr, engine->worldServerPort))
        return;
    // Reached only once the connection stands, so a failed connect keeps the relogin request for
    // the next Enter.
    if (ReloginRequested) {
        ReloginRequested = false;
        ReloginRetryPending = false;
        ClearPlayStatePairs();
        SendLogin(*engine, MSG_Relogin, WithMac::Yes);
    } else {
        SendLogin(*engine, MSG_Login, WithMac::Yes);
    }
}

void AuthState::Tick(float)
{
    KGameEngine* engine = GetGameEngine();
    if (!engine)
        return;
    // One resend per tick, with relogin going first if both are pending. The sleep blocks the
    // tick, and the flag is cleared before sending so that a new refusal can set it again.
    if (ReloginRetryPending) {
        plat::Clock().Sleep(kLoginResendDelayMs);
        ++LoginRetryCount;
        ReloginRetryPending = false;
        SendLogin(*engine, MSG_Relogin, WithMac::No);
    } else if (TransferRetryPending) {
        plat::Clock().Sleep(kLoginResendDelayMs);
        ++LoginRetryCount;
        TransferRetryPending = false;
        SendTransferLogin(*engine);
    }
}

void AuthState::RegisterHandlers()
{
    RegisterAuthHandlers(messageHandlers);
}

void RegisterAuthHandlers(MessageHandlerTable& handlers)
{
    handlers.entries[MSG_LoginAccepted] = OnLoginAccepted;
    handlers.entries[MSG_ReloginRefused] = OnReloginRefused;
    handlers.entries[MSG_TransferRefused] = OnTransferRefused;
}

void OnLoginAccepted(ClientState*, NetMessageReader&)
{
    SetClientState(CS_InGame, true);
}

void OnReloginRefused(ClientState*, NetMessageReader&)
{
    NoteRefusal(ReloginRetryPending);
}

void OnTransferRefused(ClientState*, NetMessageReader&)
{
    NoteRefusal(TransferRetryPending);
}
