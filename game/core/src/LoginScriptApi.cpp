// Login and ChgLine: the first screen's world list, credentials and choice
// of world, and the change of server line during play or at the selection.
// The data and the step machine are the front-end states'.
#include "EngineScriptApi.h"

#include "ClientStates.h"
#include "FrontEndLists.h"
#include "GameSeams.h"
#include "InGameState.h"
#include "KGameEngine.h"
#include "KPlatform.h"
#include "ScriptRows.h"
#include "ServerListState.h"

#include <cstring>

using namespace script_rows;

namespace {

// Steps of the line change: a query, logging out in play, reconnecting.
constexpr int32_t kLineQueryStep = 1;
constexpr int32_t kLineLogoutStep = 2;
constexpr int32_t kLineReconnectStep = 4;
// SelLine sends this itself when the change is made outside play.
constexpr uint16_t kMsgLineLogout = 375;

// The common guard of the first screen's functions; when it fails they do nothing and return no
// values to the script.
bool OnServerList(const ScriptCall& c)
{
    return c.need(Need::State(CS_ServerList));
}

// Indexes count from 0, so with three worlds 0 to 2 are valid. Anything else gives null, which the
// callers turn into an empty result.
const WorldEntry* WorldAt(int32_t index)
{
    return index >= 0 && index < WorldList.Count() ? &WorldList[index] : nullptr;
}

// Kept for older scripts: does nothing.
int CancelLogin(ScriptCall& c)
{
    OnServerList(c);
    return 0;
}

int ExitLogin(ScriptCall& c)
{
    if (OnServerList(c))
        RequestQuit(false);
    return 0;
}

// Has no state check, so scripts can ask for the name after the first screen as well.
int GetLoginServerName(ScriptCall& c)
{
    const KGameEngine* engine = GetGameEngine();
    return engine ? c.ret(engine->loginServerName) : 0;
}

// Takes the two credentials from script arguments 1 and 2 and returns nothing.
int ChgToAuth(ScriptCall& c)
{
    if (OnServerList(c))
        SetLoginCredentials(c.s(1), c.s(2));
    return 0;
}

int GetGameLineNum(ScriptCall& c)
{
    if (!OnServerList(c))
        return 0;
    return c.ret(WorldList.Count());
}

int GetGameServerName(ScriptCall& c)
{
    if (!OnServerList(c))
        return 0;
    const WorldEntry* world = WorldAt(c.i(1));
    return world ? c.ret(world->name) : 0;
}

// Returns the name and the state as two values. It has no state check because the line change uses
// it during play; GetGameLineInfo adds the check for the first screen.
int GetWorldInfo(ScriptCall& c)
{
    const WorldEntry* world = WorldAt(c.i(1));
    return world ? c.ret(world->name, int32_t(world->state)) : 0;
}

int GetGameLineInfo(ScriptCall& c)
{
    return OnServerList(c) ? GetWorldInfo(c) : 0;
}

// The two values have different sources: the first is the selected entry of the list, the second
// the engine's own world server name.
int GetCurDbName(ScriptCall& c)
{
    const KGameEngine* engine = GetGameEngine();
    const WorldEntry* world = WorldAt(SelectedWorldIndex);
    if (!engine || !world)
        return 0;
    return c.ret(world->name, engine->worldServerName);
}

// Only the first failure of the run is reported as a retry.
int GetHttpFile(ScriptCall& c)
{
    const KGameEngine* engine = GetGameEngine();
    if (!OnServerList(c) || !engine)
        return 0;
    // The outcome reaches the script as an event; the function itself returns no value in either
    // case.
    if (FetchWorldList(*engine)) {
        FireGameEvent(CLGE_LoginGetServerList, nullptr, 0);
        return 0;
    }
    // The count is raised before the test: the first failure makes it 1 and fires the retry event,
    // the second makes it 2 and fires the error. A success in between does not reset it here.
    if (++WorldListRetryCount() > 1) {
        const EventArg code[] = { EventArg::FromInt(10000) };
        FireGameEvent(CLGE_LoginGetServerListError, code, 1);
    } else {
        FireGameEvent(CLGE_LoginGetServerListRetry, nullptr, 0);
    }
    return 0;
}

int SelGameInfo(ScriptCall& c)
{
    if (OnServerList(c))
        SelectGameWorld(c.s(1).Text());
    return 0;
}

// Unlike ConfirmLine this needs no particular state, so the query also works at the selection.
int QueryLines(ScriptCall& c)
{
    SetChangeLineStep(kLineQueryStep);
    return 0;
}

int ConfirmLine(ScriptCall& c)
{
    if (c.need(Need::Play))
        SetChangeLineStep(kLineReconnectStep);
    return 0;
}

int GetLineNum(ScriptCall& c)
{
    return c.ret(WorldList.Count());
}

// An unknown name starts nothing: a change toward the line in use, or one
// chosen before, would log out for no purpose.
int SelLine(ScriptCall& c)
{
    KGameEngine* engine = GetGameEngine();
    if (!engine)
        return 0;
    const KString name = c.s(1);
    // The line in use gets its own event, so the script can tell it from an unknown name; both
    // return false.
    if (name == engine->worldServerName) {
        FireGameEvent(CLGE_ChgLineNameEque, nullptr, 0);
        return c.ret(false);
    }
    int32_t found = -1;
    // The loop stops at the first match, so of two worlds with the same name the earlier one is
    // taken.
    for (int32_t i = 0; i < WorldList.Count() && found < 0; ++i)
        if (WorldList[i].name == name)
            found = i;
    if (found < 0)
        return c.ret(false);
    // The choice and its flags are stored before either branch sets a step, so they are in place
    // when the change starts. All checks that can refuse the change must stay above this point.
    ChosenLineIndex = found;
    LineChangePending = true;
    UseChosenLine = true;
    KeyInputBlocked = true;
    // In play the mouse is released and the change starts at the logout step. Elsewhere the logout
    // message is sent at once and the change goes straight on to reconnecting.
    if (IsClientState(CS_InGame) && GetCurrentClientState()) {
        InGameState& play = GetInGameState();
        play.camera.ReleaseMouse();
        play.exitMode = 0;
        SetChangeLineStep(kLineLogoutStep);
    } else {
        Request(kMsgLineLogout).send();
        SetChangeLineStep(kLineReconnectStep);
    }
    return c.ret(true);
}

} // namespace

// Returns a reference, so that callers can raise or reset the one count that lasts for the whole
// run.
int32_t& WorldListRetryCount()
{
    static int32_t count = 0;
    return count;
}

ScriptModule LoginScriptRows()
{
    // Static, so that the rows outlive this call whatever the returned module keeps of them.
    // Several names may share one function, as the two world counts do.
    static const ScriptRow rows[] = {
        { "Login.cancelLogin", Body<CancelLogin> },
        { "Login.exitLogin", Body<ExitLogin> },
        { "Login.getLoginServerName", Body<GetLoginServerName> },
        { "Login.chgToAuth", Body<ChgToAuth> },
        { "Login.getGameLineNum", Body<GetGameLineNum> },
        { "Login.getGameServerInfoNum", Body<GetGameLineNum> },
        { "Login.getGameServerName", Body<GetGameServerName> },
        { "Login.getGameLineInfo", Body<GetGameLineInfo> },
        { "Login.getCurDbName", Body<GetCurDbName> },
        { "Login.getHttpFile", Body<GetHttpFile> },
        { "Login.selGameInfo", Body<SelGameInfo> },
        { "ChgLine.query", Body<QueryLines> },
        { "ChgLine.OK", Body<ConfirmLine> },
        { "ChgLine.getLineNum", Body<GetLineNum> },
        { "ChgLine.getLineInfo", Body<GetWorldInfo> },
        { "ChgLine.selLine", Body<SelLine> },
    };
    return rows;
}
