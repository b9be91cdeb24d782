/*
 * Moves the client from one server line to another in steps, following a number that
 * ChangeLineStep reads on each call. Step 2 says goodbye and marks the change as pending, step 4
 * closes the socket, waits and reconnects, step 5 logs in again and step 6 asks to enter the game.
 * A finished step sets the number to 0, except step 4, which runs on into 5 in the same call.
 * Steps 4 to 6 need LineChangePending, which step 2 sets and step 6 clears.
 */
#include "ChangeLine.h"

#include "CharacterList.h"
#include "ClientStates.h"
#include "FrontEndLists.h"
#include "GameSeams.h"
#include "KGameEngine.h"
#include "NetMessage.h"
#include "NetStartup.h"

float LineChangeWait = 0;
int32_t ChosenWorldIndex = 0;
bool WorldChosen = true;

namespace {

enum ChangeLineMessage : uint16_t {
    MSG_LineQuery = 187,
    MSG_LineGoodbye = 375,
    MSG_LineExit = 1195,
    MSG_LineLogin = 135,
    MSG_EnterGame = 144,
};

void SendLineRequest(KGameEngine& engine, uint16_t id)
{
    NetMessage message(id);
    engine.connection.SendLocked(message);
}

void SendLineLogin(KGameEngine& engine)
{
    NetMessage message(MSG_LineLogin);
    KString user = engine.userName;
    KString login = LineChangeLogin;
    uint8_t changingLine = 1;
    int32_t loginField = engine.connection.LoginField();
    KString mac = GetNetbiosMac();
    // These calls fix the order of the fields in the message, so they can't be rearranged on this
    // side alone.
    ArchiveString(message, user);
    ArchiveString(message, login);
    ArchiveU8(message, changingLine);
    ArchiveU32(message, loginField);
    ArchiveString(message, mac);
    engine.connection.SendLocked(message);
}

void RaiseLineEvent(ClientGameEvent id)
{
    FireGameEvent(id, nullptr, 0);
}

// The chosen world into the engine; false when the index has no entry.
bool TakeChosenWorld(KGameEngine& engine)
{
    if (ChosenWorldIndex < 0 || ChosenWorldIndex >= WorldList.Count())
        return false;
    const WorldEntry& world = WorldList[ChosenWorldIndex];
    engine.worldServerName = world.name;
    engine.worldServerAddr = world.worldIP;
    engine.worldServerPort = world.wPort;
    return true;
}

// Step 4: true once reconnected.
bool WaitAndReconnect(KGameEngine& engine, float dt)
{
    LineChangeWait += dt;
    if (engine.connection.HasSocket())
        engine.connection.Close();
    // The socket is closed on the first call, so the wait runs with the connection already down.
    // With chgLineDelta at 3 and dt at 0.5, the sixth call reaches 3.0 and passes.
    if (LineChangeWait < engine.chgLineDelta)
        return false;
    RaiseLineEvent(CLGE_QuerySwitchServer);
    if ((WorldChosen && !TakeChosenWorld(engine))
        || !engine.connection.Connect(engine.worldServerAddr.Text(), engine.worldServerPort, true)) {
        // The wait isn't cleared on failure and the step stays at 4, so the next call tries again
        // without a new pause.
        RaiseLineEvent(CLGE_ServerConnFailed);
        return false;
    }
    engine.connection.playReportActive = false;
    LineChangeWait = 0;
    return true;
}

} // namespace

void SendEnterGameRequest()
{
    KGameEngine* engine = GetGameEngine();
    if (!engine)
        return;
    engine->myUnitName = ChosenCharacterName;
    NetMessage message(MSG_EnterGame);
    KString name = ChosenCharacterName;
    uint32_t ticket = LineChangeTicket;
    ArchiveString(message, name);
    ArchiveU32(message, ticket);
    engine->connection.SendLocked(message);
}

void ChangeLineStep(float dt)
{
    KGameEngine* engine = GetGameEngine();
    if (!engine)
        return;
    if (GetChangeLineStep() == 1) {
        SendLineRequest(*engine, MSG_LineQuery);
        SetChangeLineStep(0);
    }
    if (GetChangeLineStep() == 2) {
        LineChangePending = true;
        RaiseLineEvent(CLGE_LoginBeginLogout);
        SendLineRequest(*engine, MSG_LineGoodbye);
        SendLineRequest(*engine, MSG_LineExit);
        SetChangeLineStep(0);
    }
    // In other client states steps 4 to 6 are held back; the number is kept, so they resume later.
    if (!LineChangePending || !(IsClientState(CS_SelectChar) || IsClientState(CS_InGame)))
        return;
    if (GetChangeLineStep() == 4) {
        if (!WaitAndReconnect(*engine, dt))
            return;
        SetChangeLineStep(5);
    }
    if (GetChangeLineStep() == 5) {
        RaiseLineEvent(CLGE_ReConnectToServer);
        SendLineLogin(*engine);
        // With no world chosen, the reconnect used the address already in the engine.
        if (!WorldChosen)
            SetClientState(CS_SelectChar, false);
        UnloadInterface();
        SetChangeLineStep(0);
    }
    if (GetChangeLineStep() == 6) {
        if (ClientState* current = GetCurrentClientState())
            current->Leave();
        RaiseLineEvent(CLGE_LoginSelLineOk);
        SendEnterGameRequest();
        LineChangePending = false;
        SetChangeLineStep(0);
    }
}
