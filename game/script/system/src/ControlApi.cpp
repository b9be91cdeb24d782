// Key, Camera and Ctrl: the key bindings and the raw key state, the play
// camera's zoom, distance presets and console switches, walking, turning,
// jumping and following, the tool, sit and attack requests, the camera
// shake, and the automatic target search's centre, radius and candidates.
#include "SystemScriptApi.h"

#include "ClientGameEvents.h"
#include "InGameState.h"
#include "KClient.h"
#include "KEngine.h"
#include "KExecHandler.h"
#include "KUnit.h"
#include "PlatClock.h"
#include "ScriptNumbers.h"
#include "ScriptRows.h"

#include <cstdio>

using namespace script_rows;

namespace {

constexpr Need kInPlay = Need::Play;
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

KHotkeyTable& Hotkeys()
{
    return GetInGameState().hotkeys;
}

int GetBindingNum(ScriptCall& c)
{
    if (!c.need(kInPlay))
        return 0;
    return c.ret(Hotkeys().GetBindingCount());
}

// An index outside the list answers no keys and empty texts.
int GetBindingInfo(ScriptCall& c)
{
    if (!c.need(kInPlay))
        return 0;
    int32_t modifier = 0;
    int32_t key = 0;
    KString text;
    KString action;
    Hotkeys().GetBindingInfo(c.i(1), modifier, key, text, action);
    return c.ret(modifier, key, text, action);
}

int GetBindingId(ScriptCall& c)
{
    if (!c.need(kInPlay))
        return 0;
    return c.ret(Hotkeys().FindBinding(c.s(1)));
}

int CreateBinding(ScriptCall& c)
{
    if (c.need(kInPlay))
        Hotkeys().CreateBinding(c.s(1), c.s(2), c.i(3), c.i(4));
    return 0;
}

int DelBinding(ScriptCall& c)
{
    if (c.need(kInPlay))
        Hotkeys().DeleteBinding(c.s(1));
    return 0;
}

int SetBindingInfoById(ScriptCall& c)
{
    if (!c.need(kInPlay))
        return 0;
    const int32_t index = c.i(3);
    Hotkeys().SetKeys(c.i(1), c.i(2), index);
    return c.refuse(CLGE_KeyBindChg, index);
}

// Only which 1 sets the keys; every call tells the interface.
int SetBindingInfo(ScriptCall& c)
{
    if (!c.need(kInPlay))
        return 0;
    const KString action = c.s(1);
    Hotkeys().SetBindingByName(action, c.i(2), c.i(3), c.i(4));
    return c.refuse(CLGE_KeyBindChg, Hotkeys().FindBinding(action));
}

int ClearBindingInfo(ScriptCall& c)
{
    if (c.need(kInPlay))
        Hotkeys().SetKeys(0, 0, c.i(1));
    return 0;
}

int ClearKeys(ScriptCall& c)
{
    if (c.need(kInPlay))
        Hotkeys().Clear();
    return 0;
}

int SetSelf(ScriptCall& c)
{
    if (c.need(kInPlay))
        Hotkeys().selfKey = c.i(1);
    return 0;
}

int GetSelf(ScriptCall& c)
{
    if (!c.need(kInPlay))
        return 0;
    return c.ret(Hotkeys().selfKey);
}

int IsRun(ScriptCall& c)
{
    if (!c.need(kInPlay))
        return 0;
    return c.ret(Hotkeys().IsAnyKeyDown());
}

// Preset 1 is the medium distance, 2 the largest, any other the nearest.
int SetCameraDist(ScriptCall& c)
{
    KClient* client = ControlClient();
    if (!c.need(kInPlay) || !client)
        return 0;
    const int32_t preset = c.i(1);
    const float distance = preset == 1 ? client->camMediumDist : preset == 2 ? client->camMaxDist : client->camMinDist;
    client->curCamDist = distance;
    CurrentSystemScriptServices().SetPlayCameraReach(distance);
    KCameraController& camera = GetInGameState().camera;
    camera.distance = distance * 0.5f;
    camera.targetDistance = distance * 0.5f;
    return 0;
}

int ZoomIn(ScriptCall& c)
{
    if (c.need(kInPlay))
        GetInGameState().camera.ZoomIn(plat::Clock().MillisecondCounter(),
                                       CurrentSystemScriptServices().CameraZoomStep());
    return 0;
}

int ZoomOut(ScriptCall& c)
{
    if (!c.need(kInPlay))
        return 0;
    const SystemScriptServices& services = CurrentSystemScriptServices();
    GetInGameState().camera.ZoomOut(plat::Clock().MillisecondCounter(), services.CameraZoomStep(),
                                    services.PlayCameraReach());
    return 0;
}

// Kept for older scripts: answers nothing.
int GetCameraDist(ScriptCall& c)
{
    c.need(kInPlay);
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

// The camera's tick runs the shake.
int TestCameraShake(ScriptCall& c)
{
    if (!c.need(Need::Budget, kInPlay))
        return 0;
    KCameraController& camera = GetInGameState().camera;
    camera.shakeTimeLeft = c.f(1);
    camera.shakeAmplitude = c.f(2);
    return 0;
}

int SetAutoSelUnitInfo(ScriptCall& c)
{
    if (!c.need(kInPlay))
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
    if (!c.need(kInPlay))
        return 0;
    const float* info = GetInGameState().autoSelectInfo;
    return c.ret(TruncI32(info[3]), TruncI32(info[0]), TruncI32(info[1]), TruncI32(info[2]));
}

// Answers how many units the new search found.
int AutoSelUnit(ScriptCall& c)
{
    if (!c.need(kInPlay))
        return 0;
    InGameState& play = GetInGameState();
    play.AutoSelectUnit();
    return c.ret(play.autoSelectUnits.Count());
}

int GetUnitGuid(ScriptCall& c)
{
    if (!c.need(kInPlay))
        return 0;
    const KArray<uint32_t>& candidates = GetInGameState().autoSelectUnits;
    const int32_t index = c.i(1);
    if (index < 0 || index >= candidates.Count())
        return c.ret(int32_t(0));
    return c.ret(int32_t(candidates[index]));
}

/// \name Walking, strafing, turning and jumping
// In free flight the keys steer the camera alone; otherwise the movement
// sender moves the player and tells the server.
// A press ends automatic walking for good.

template <uint8_t KCameraController::*FlyKey, uint8_t Held, void (KMoveSync::*Move)()>
int MoveKey(ScriptCall& c)
{
    if (!c.need(Need::Budget, kInPlay))
        return 0;
    InGameState& play = GetInGameState();
    if (Held)
        play.StopAutoPath();
    if (play.camera.freeFly)
        play.camera.*FlyKey = Held;
    else
        (play.moveSync.*Move)();
    return 0;
}

// Free flight has no forward run.
int KeepForward(ScriptCall& c)
{
    if (!c.need(Need::Budget, kInPlay))
        return 0;
    InGameState& play = GetInGameState();
    if (!play.camera.freeFly)
        play.moveSync.KeepForward();
    return 0;
}

template <void (KMoveSync::*Move)()>
int MoveOrder(ScriptCall& c)
{
    if (c.need(Need::Budget, kInPlay))
        (GetInGameState().moveSync.*Move)();
    return 0;
}

// Walks until the two units' edges are about the distance apart.
int Follow(ScriptCall& c)
{
    if (c.need(kInPlay))
        GetInGameState().moveSync.ApproachTarget(uint32_t(c.i(1)), false, c.f(2));
    return 0;
}

// Selects the target again and walks into attack range; keeping distance,
// walks to half the gap, or to the distance asked when the two are close.
int AutoAttack(ScriptCall& c)
{
    if (!c.need(kInPlay))
        return 0;
    InGameState& play = GetInGameState();
    KUnit* player = play.playerUnit;
    KUnit* target = play.targetUnit;
    if (!player || !target)
        return 0;
    if (!c.b(1)) {
        play.SelectTarget(target, 1);
        play.moveSync.ApproachTarget(target->unitId, true, 0);
        return 0;
    }
    const float gap = Length(target->location - player->location);
    const float half = gap / 2;
    const float radii = player->GetFloat(FRadius) + target->GetFloat(FRadius);
    float extra = half;
    if (!(radii < half)) {
        extra = gap - c.f(2) - radii;
        if (extra < 0)
            extra = 0;
    }
    play.moveSync.ApproachTarget(target->unitId, false, extra);
    return 0;
}

// 1 while moving, 2 in a jump, 3 standing; nothing without a player.
int CheckFalling(ScriptCall& c)
{
    InGameState& play = GetInGameState();
    const KUnit* player = play.playerUnit;
    if (!player)
        return 0;
    if (play.moveSync.IsMoving())
        return c.ret(int32_t(1));
    const int32_t jump = player->jumpState;
    return c.ret(int32_t(jump >= 1 && jump <= 3 ? 2 : 3));
}

using BudgetPlay = Steps<Budget, Guard>;

} // namespace

ScriptModule ControlScriptRows()
{
    static const ScriptRow rows[] = {
        { "Key.ISDown", Body<IsKeyDown> },
        { "System.isKeyDown", Body<IsKeyDown> },
        { "Key.getBindingNum", Body<GetBindingNum> },
        { "Key.getBindingInfo", Body<GetBindingInfo> },
        { "Key.getBindingID", Body<GetBindingId> },
        { "Key.createBinding", Body<CreateBinding> },
        { "Key.delBinding", Body<DelBinding> },
        { "Key.setBindingInfoByID", Body<SetBindingInfoById> },
        { "Key.setBindingInfo", Body<SetBindingInfo> },
        { "Key.clearBindingInfo", Body<ClearBindingInfo> },
        { "Key.clear", Body<ClearKeys> },
        { "Key.setSelf", Body<SetSelf> },
        { "Key.getSelf", Body<GetSelf> },

        { "Camera.zoomIn", Body<ZoomIn> },
        { "Camera.zoomOut", Body<ZoomOut> },
        { "Camera.setCameraDist", Body<SetCameraDist> },
        { "Camera.getCameraDist", Body<GetCameraDist> },
        { "Camera.setCameraMode", Body<SetCameraMode> },
        { "Camera.setCameraSpeed", Body<SetCameraSpeed> },

        { "Ctrl.isRun", Body<IsRun> },
        { "Ctrl.forward", Body<MoveKey<&KCameraController::flyForward, 1, &KMoveSync::Forward>> },
        { "Ctrl.forwardStop", Body<MoveKey<&KCameraController::flyForward, 0, &KMoveSync::ForwardStop>> },
        { "Ctrl.backward", Body<MoveKey<&KCameraController::flyBackward, 1, &KMoveSync::Backward>> },
        { "Ctrl.backwardStop", Body<MoveKey<&KCameraController::flyBackward, 0, &KMoveSync::BackwardStop>> },
        { "Ctrl.strafeLeft", Body<MoveKey<&KCameraController::flyLeft, 1, &KMoveSync::StrafeLeft>> },
        { "Ctrl.strafeLeftStop", Body<MoveKey<&KCameraController::flyLeft, 0, &KMoveSync::StrafeLeftStop>> },
        { "Ctrl.strafeRight", Body<MoveKey<&KCameraController::flyRight, 1, &KMoveSync::StrafeRight>> },
        { "Ctrl.strafeRightStop",
          Body<MoveKey<&KCameraController::flyRight, 0, &KMoveSync::StrafeRightStop>> },
        // In free flight the turn keys lift and lower the camera.
        { "Ctrl.turnLeft", Body<MoveKey<&KCameraController::flyUp, 1, &KMoveSync::TurnLeft>> },
        { "Ctrl.turnLeftStop", Body<MoveKey<&KCameraController::flyUp, 0, &KMoveSync::TurnLeftStop>> },
        { "Ctrl.turnRight", Body<MoveKey<&KCameraController::flyDown, 1, &KMoveSync::TurnRight>> },
        { "Ctrl.turnRightStop", Body<MoveKey<&KCameraController::flyDown, 0, &KMoveSync::TurnRightStop>> },
        { "Ctrl.keepForward", Body<KeepForward> },
        { "Ctrl.jump", Body<MoveOrder<&KMoveSync::Jump>> },
        { "Ctrl.UpStop", Body<MoveOrder<&KMoveSync::UpStop>> },
        { "Ctrl.follow", Body<Follow> },
        { "Ctrl.switchTools", Send<BudgetPlay, 953> },
        { "Ctrl.switchSitState", Send<BudgetPlay, 17> },
        { "Ctrl.startAttack", Send<BudgetPlay, 416> },
        { "Ctrl.stopAttack", Send<BudgetPlay, 271> },
        { "Ctrl.testCameraShake", Body<TestCameraShake> },
        { "Ctrl.setAutoSelUnitInfo", Body<SetAutoSelUnitInfo> },
        { "Ctrl.getAutoSelUnitInfo", Body<GetAutoSelUnitInfo> },
        { "Ctrl.getUnitGuid", Body<GetUnitGuid> },
        { "Ctrl.autoSelUnit", Body<AutoSelUnit> },
        { "Ctrl.autoAttack", Body<AutoAttack> },
        { "Ctrl.checkFalling", Body<CheckFalling> },
    };
    return rows;
}
