// Key, Camera and Ctrl: the raw key state, the play camera's distance
// presets and console switches, the tool, sit and attack requests, and the
// automatic target search's centre, radius and candidates.
#include "SystemScriptApi.h"

#include "InGameState.h"
#include "KClient.h"
#include "KEngine.h"
#include "KExecHandler.h"
#include "ScriptNumbers.h"
#include "ScriptRows.h"

#include <cstdio>

using namespace script_rows;

namespace {

constexpr Need kPlay = Need::Play;
// The smallest search radius of the automatic target search.
constexpr float kMinAutoSelectRadius = 10.0f;

KClient* ControlClient()
{
    return TheEngine ? TheEngine->client : nullptr;
}

// Codes outside the client's key-down table are never down.
int IsKeyDown(ScriptCall& c)
{
    const KClient* client = ControlClient();
    const int32_t key = c.i(1);
    return c.ret(client && key >= 0 && key < kKeyDownCount && client->keyDown[key]);
}

// Preset 1 is the medium distance, 2 the largest, any other the nearest.
int SetCameraDist(ScriptCall& c)
{
    KClient* client = ControlClient();
    if (!c.need(kPlay) || !client)
        return 0;
    const int32_t preset = c.i(1);
    const float distance = preset == 1 ? client->camMediumDist : preset == 2 ? client->camMaxDist : client->camMinDist;
    client->curCamDist = distance;
    CurrentSystemScriptServices().SetPlayCameraReach(distance);
    KCameraController& camera = GetInGameState().camera;
    camera.zoomDistance = distance * 0.5f;
    camera.targetZoomDistance = distance * 0.5f;
    return 0;
}

// Kept for older scripts: answers nothing.
int GetCameraDist(ScriptCall& c)
{
    c.need(kPlay);
    return 0;
}

// The play state takes these console words while it is current.
int SetCameraMode(ScriptCall& c)
{
    (void)RunCommand(c.b(1) ? "cammode f" : "cammode");
    return 0;
}

int SetCameraSpeed(ScriptCall& c)
{
    char command[64];
    snprintf(command, sizeof(command), "camspeed %.2f", double(c.f(1)));
    (void)RunCommand(command);
    return 0;
}

int SetAutoSelUnitInfo(ScriptCall& c)
{
    if (!c.need(kPlay))
        return 0;
    float* info = GetInGameState().autoSelectInfo;
    info[0] = float(c.i(1));
    info[1] = float(c.i(2));
    info[2] = float(c.i(3));
    float radius = float(c.i(4));
    if (radius < kMinAutoSelectRadius)
        radius = kMinAutoSelectRadius;
    const float largest = CurrentSystemScriptServices().AutoSelectReach();
    if (radius > largest)
        radius = largest;
    info[3] = radius;
    return 0;
}

int GetAutoSelUnitInfo(ScriptCall& c)
{
    if (!c.need(kPlay))
        return 0;
    const float* info = GetInGameState().autoSelectInfo;
    return c.ret(TruncI32(info[3]), TruncI32(info[0]), TruncI32(info[1]), TruncI32(info[2]));
}

int GetUnitGuid(ScriptCall& c)
{
    if (!c.need(kPlay))
        return 0;
    const KArray<uint32_t>& candidates = GetInGameState().autoSelectCandidates;
    const int32_t index = c.i(1);
    if (index < 0 || index >= candidates.Count())
        return c.ret(int32_t(0));
    return c.ret(int32_t(candidates[index]));
}

using BudgetPlay = Steps<Budget, Guard>;

} // namespace

ScriptModule ControlScriptRows()
{
    static const ScriptRow rows[] = {
        { "Key.ISDown", Body<IsKeyDown> },
        { "System.isKeyDown", Body<IsKeyDown> },

        { "Camera.setCameraDist", Body<SetCameraDist> },
        { "Camera.getCameraDist", Body<GetCameraDist> },
        { "Camera.setCameraMode", Body<SetCameraMode> },
        { "Camera.setCameraSpeed", Body<SetCameraSpeed> },

        { "Ctrl.switchTools", Send<BudgetPlay, 953> },
        { "Ctrl.switchSitState", Send<BudgetPlay, 17> },
        { "Ctrl.startAttack", Send<BudgetPlay, 416> },
        { "Ctrl.stopAttack", Send<BudgetPlay, 271> },
        { "Ctrl.setAutoSelUnitInfo", Body<SetAutoSelUnitInfo> },
        { "Ctrl.getAutoSelUnitInfo", Body<GetAutoSelUnitInfo> },
        { "Ctrl.getUnitGuid", Body<GetUnitGuid> },
    };
    return rows;
}
