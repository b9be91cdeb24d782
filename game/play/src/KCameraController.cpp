/*
 * Places the play camera behind the player's unit, or flies it freely, and turns mouse input into
 * rotation, clicks and zoom. The zoom calls change targetDistance; Update eases distance toward
 * it, and UpdateView derives location from the angles and that distance. UpdateShake then copies
 * location and angles into a separate view, adds any shake and hands the result to the engine's
 * controller. A press, its drags and its release share dragging, pressCursor, pressTime and
 * pressedUnitId, and the release decides whether the gesture was a click.
 */
#include "KCameraController.h"

#include "InGameState.h"
#include "KClient.h"
#include "KController.h"
#include "KEngine.h"
#include "KGUIFrame.h"
#include "KLevel.h"
#include "KMath.h"
#include "KUnit.h"
#include "LineCheckResult.h"
#include "PlatClock.h"
#include "PlayServices.h"

#include <algorithm>
#include <cmath>

// The unit under the cursor at the last press, 0 for none. Keeping the id instead of a pointer
// lets the release look the unit up again, in case it has gone in the meantime.
uint32_t KCameraController::pressedUnitId = 0;

namespace {

constexpr float kCamFocusHeight = 0.9f;
// The wall test reaches a quarter past the camera so it stops short of walls.
constexpr float kCamWallReach = 1.25f;
constexpr float kCamLookAtOffset = 2.0f;
constexpr uint32_t kCamZoomRepeatMs = 200;
constexpr float kCamZoomGrowthPerMs = 0.001f;
constexpr float kCamFlyDragTime = 0.2f;
constexpr float kCamDragTime = 0.3f;
constexpr float kCamClickWalkTime = 0.2f;
constexpr float kCamShakeTurn = 400.0f;

float CamSetting(PlayCameraSetting which)
{
    return CurrentPlayServices().CameraSetting(which);
}

KVector CamScaled(const KVector& v, float by)
{
    return { v.x * by, v.y * by, v.z * by };
}

// Positive pitch points down, because z takes the negated sine. At pitch 0 and yaw 0 the result is
// the unit vector along x.
KVector CamDirection(int32_t pitch, int32_t yaw)
{
    const float cosPitch = LookupCos(pitch);
    return { cosPitch * LookupCos(yaw), cosPitch * LookupSin(yaw), -LookupSin(pitch) };
}

int32_t CamClampPitch(int32_t pitch)
{
    return std::clamp(pitch, -kCameraPitchLimit, kCameraPitchLimit);
}

KVector CamFocusOf(const KActor& actor)
{
    KVector focus = actor.location;
    focus.z += kCamFocusHeight * actor.bcHeight * actor.scale.x;
    return focus;
}

KRotator CamRotationOf(const KVector& d)
{
    const double yaw = std::atan2(double(d.y), double(d.x)) * kRadiansToAngle;
    const double pitch = std::atan2(-double(d.z), std::sqrt(double(d.x) * d.x + double(d.y) * d.y)) * kRadiansToAngle;
    return { int32_t(pitch), int32_t(yaw), 0 };
}

// One zoom step: the first after a pause, growing with the time between
// quick repeats. The millisecond counter wraps, so the difference does too.
float CamNextZoomStep(float step, uint32_t& lastMs, uint32_t now, float firstStep)
{
    // Two notches 100 ms apart add 0.1 to the step, while a gap of more than 200 ms starts again
    // from firstStep.
    const uint32_t elapsed = now - lastMs;
    lastMs = now;
    if (elapsed > kCamZoomRepeatMs)
        return firstStep;
    return step + kCamZoomGrowthPerMs * float(elapsed);
}

// The engine's client; the cursor is its, and with none there is nothing
// to hide or hold.
KClient* CamClient()
{
    return TheEngine ? TheEngine->client : nullptr;
}

void CamShowCursor(bool show)
{
    if (KClient* client = CamClient())
        client->ShowCursor(show);
}

void CamHoldCursorAt(const int32_t (&at)[2])
{
    if (KClient* client = CamClient())
        client->SetCursorPos(at[0], at[1]);
}

// The cursor at a press, kept inside the view so that holding it there
// never pushes it off the window.
void CamTakePressCursor(int32_t (&at)[2])
{
    KClient* client = CamClient();
    if (!client)
        return;
    const KPoint cursor = client->GetCursorPos();
    // With a view 800 wide, x stays within 0 to 799. The inner max keeps the upper bound from
    // dropping below 0 for an empty view, since std::clamp needs its bounds in order.
    at[0] = std::clamp(cursor.x, 0, std::max(client->GetViewWidth() - 1, 0));
    at[1] = std::clamp(cursor.y, 0, std::max(client->GetViewHeight() - 1, 0));
}

bool CamCursorOverClickableFrame()
{
    // The hovered frame may take no click while a frame around it does, so the parents are
    // searched too.
    for (const KGUIFrame* frame = HoveredFrame; frame; frame = frame->parent) {
        if (frame->AcceptsClick())
            return true;
    }
    return false;
}

float CamShakeTerm(bool sine)
{
    const double r = double(KRand()) * 100.0;
    return float(sine ? std::sin(r) : std::cos(r));
}

} // namespace

void KCameraController::Update(float dt)
{
    if (freeFly) {
        FlyStep(dt);
        return;
    }
    if (owner && owner->playerUnit) {
        // The step is cut at the target, so distance lands on it instead of swinging around it.
        // When UpdateView has shortened distance at a wall, this same easing brings it back out.
        const float speed = CamSetting(PlayCameraSetting::ZoomSpeed) * dt;
        if (distance > targetDistance)
            distance = std::max(distance - speed, targetDistance);
        else if (distance < targetDistance)
            distance = std::min(distance + speed, targetDistance);
        UpdateView();
    }
    // A drag that reaches the interface lets the interface have the mouse.
    if (dragging && CamCursorOverClickableFrame())
        ReleaseMouse();
}

void KCameraController::FlyStep(float dt)
{
    // Only yaw counts here, so flying forward stays level however far the camera is pitched.
    const KVector forward = Normalized({ LookupCos(yaw), LookupSin(yaw), 0 });
    const KVector left = Normalized({ LookupSin(yaw), -LookupCos(yaw), 0 });
    KVector move {};
    if (flyForward)
        move = move + forward;
    if (flyBackward)
        move = move - forward;
    if (flyLeft)
        move = move + left;
    if (flyRight)
        move = move - left;
    if (flyUp)
        move.z += 1;
    if (flyDown)
        move.z -= 1;
    const float scale = dt * flySpeed;
    location = location + CamScaled(move, scale);
}

void KCameraController::UpdateView()
{
    if (!owner || !owner->playerUnit)
        return;
    KUnit* player = owner->playerUnit;
    KUnit* mover = player->GetMountOrSelf();
    KVector focus;
    KVector wallEnd;
    if (!lookAtUnit) {
        // The camera sits behind the focus, against the view direction. With pitch and yaw 0 and
        // distance 10 it is at focus.x - 10, and the wall line ends at focus.x - 12.5.
        focus = CamFocusOf(*mover);
        const KVector d = CamDirection(pitch, yaw);
        location = focus - CamScaled(d, distance);
        wallEnd = focus - CamScaled(d, distance * kCamWallReach);
    } else {
        const KVector d = Normalized(lookAtUnit->location - mover->location);
        focus = CamFocusOf(*lookAtUnit);
        location = mover->location + CamScaled(d, kCamLookAtOffset);
        const KRotator facing = CamRotationOf(d);
        pitch = facing.pitch;
        yaw = facing.yaw;
        roll = 0;
        wallEnd = location;
        if (lockLookAt) {
            // This is d turned by a quarter circle, so the mover stands side-on to the unit: for d
            // along x it faces along y.
            const KRotator side = CamRotationOf({ -d.y, d.x, 0 });
            mover->rotation = { 0, side.yaw, 0 };
            mover->SetMovePitch(0);
            mover->TurnTo(side.yaw);
        }
    }

    if (KLevel* level = player->level) {
        LineCheckResult hits;
        if (level->LineCheckNearest(focus, wallEnd, {}, player, nullptr, &hits, false) && hits.time < 1.0f) {
            // The hit time is the fraction of the line before the wall. In orbit at distance 10, a
            // wall 10 behind the focus is hit at 0.8 of the 12.5 line, so distance becomes 8. The
            // wanted zoom survives because targetDistance is left alone.
            distance *= hits.time;
            location = focus - CamScaled(CamDirection(pitch, yaw), distance);
        }
    }

    // camTrans goes from 1 near to 0 far between the smaller and the larger of the two bounds.
    // With height 2 and radius 1, distance 1.5 gives 0.5. Equal bounds would divide by zero, so
    // they take 0.
    const float a = std::min(player->bcHeight, player->bcRadius);
    const float b = std::max(player->bcHeight, player->bcRadius);
    if (distance < a)
        player->camTrans = 1.0f;
    else if (distance > b)
        player->camTrans = 0.0f;
    else
        player->camTrans = b > a ? (b - distance) / (b - a) : 0.0f;
}

void KCameraController::UpdateShake(float dt)
{
    // The view starts afresh from the unshaken camera in every call, so shake offsets don't add up
    // and never reach location. Each exit hands the view over, so the controller follows the
    // camera even when nothing shakes.
    viewLocation = location;
    viewRotation = { pitch, yaw, roll };
    if (shakeDelay > 0) {
        shakeDelay -= dt;
        HandViewToController();
        return;
    }
    shakeDelay = 0;
    shakeTimeLeft -= dt;
    if (shakeTimeLeft <= 0) {
        shakeAmplitude = 0;
        shakeTimeLeft = 0;
        HandViewToController();
        return;
    }
    const float turn = shakeAmplitude * kCamShakeTurn;
    viewRotation.pitch += int32_t(CamShakeTerm(true) * turn);
    viewRotation.yaw += int32_t(CamShakeTerm(false) * turn);
    viewRotation.roll += int32_t(CamShakeTerm(false) * turn);
    viewLocation.x += CamShakeTerm(true) * shakeAmplitude;
    viewLocation.y += CamShakeTerm(false) * shakeAmplitude;
    viewLocation.z += CamShakeTerm(false) * shakeAmplitude;
    HandViewToController();
}

void KCameraController::HandViewToController() const
{
    if (KController* controller = TheEngine ? TheEngine->controller : nullptr) {
        controller->camLocation = viewLocation;
        controller->camRotation = viewRotation;
    }
}

void KCameraController::Reset()
{
    // lookAtUnit has to be cleared before the UpdateView at the end, or that call would take the
    // look-at path and overwrite the angles copied from the player.
    lookAtUnit = nullptr;
    lockLookAt = turnsCharacter = dragging = selectMode = leftPressed = dragMoved = 0;
    if (owner && owner->playerUnit) {
        const KRotator& facing = owner->playerUnit->rotation;
        pitch = CamClampPitch(facing.pitch);
        yaw = facing.yaw;
        roll = facing.roll;
    }
    freeFly = flyForward = flyBackward = flyLeft = flyRight = flyUp = flyDown = 0;
    flySpeed = 4.0f;
    shakeTimeLeft = shakeAmplitude = 0;
    UpdateView();
}

void KCameraController::ZoomIn()
{
    ZoomIn(plat::Clock().MillisecondCounter(), CamSetting(PlayCameraSetting::ZoomStep));
}

void KCameraController::ZoomIn(uint32_t now, float firstStep)
{
    if (freeFly)
        return;
    zoomInStep = CamNextZoomStep(zoomInStep, zoomInTime, now, firstStep);
    targetDistance -= zoomInStep;
    // Reaching the limit also zeroes the step, so quick repeats build up from 0 again, while a
    // pause brings back firstStep.
    if (targetDistance <= kCameraNearestZoom) {
        targetDistance = kCameraNearestZoom;
        zoomInStep = 0;
    }
}

void KCameraController::ZoomOut()
{
    ZoomOut(plat::Clock().MillisecondCounter(), CamSetting(PlayCameraSetting::ZoomStep),
            CamSetting(PlayCameraSetting::CurDist));
}

void KCameraController::ZoomOut(uint32_t now, float firstStep, float farthest)
{
    if (freeFly)
        return;
    zoomOutStep = CamNextZoomStep(zoomOutStep, zoomOutTime, now, firstStep);
    targetDistance += zoomOutStep;
    if (targetDistance >= farthest) {
        targetDistance = farthest;
        zoomOutStep = 0;
    }
}

void KCameraController::OnMousePress(uint8_t turn, uint8_t pressSelectMode, uint8_t pressClickToMove)
{
    if (turn == 1) {
        // A second press with turn 1 is ignored until ReleaseMouse clears leftPressed, so it can't
        // overwrite the cursor, time and unit of the first.
        if (leftPressed)
            return;
        leftPressed = 1;
    }
    if (freeFly) {
        dragging = 1;
        CamShowCursor(false);
        CamTakePressCursor(pressCursor);
        return;
    }
    const KUnit* player = owner ? owner->playerUnit : nullptr;
    turnsCharacter = player && player->HasPStateFlag(UPSF_Trusteeship) ? 0 : turn;
    dragging = 1;
    selectMode = pressSelectMode;
    clickToMove = pressClickToMove;
    CamShowCursor(false);
    CamTakePressCursor(pressCursor);
    pressTime = CurrentPlayServices().RunningTime();
    const KUnit* pressed = owner ? owner->UpdateHoverUnit() : nullptr;
    pressedUnitId = pressed ? pressed->unitId : 0;
}

void KCameraController::OnMouseDrag(float dx, float dy)
{
    if (!dragging || (!freeFly && !(owner && owner->playerUnit)))
        return;
    const float scale = CamSetting(PlayCameraSetting::RotScale);
    // With RotScale 10, a move of 3 on both axes adds 30 to pitch and 60 to yaw.
    pitch = CamClampPitch(int32_t(dy * scale + float(pitch)));
    yaw = int32_t(dx * scale * 2.0f + float(yaw));
    if (!freeFly && turnsCharacter)
        owner->moveSync.SetFacing(pitch, yaw);
    CamHoldCursorAt(pressCursor);
    // Movement within this time doesn't count as a drag, so a small slip of the mouse during a
    // click still selects.
    const float held = CurrentPlayServices().RunningTime() - pressTime;
    if (held > (freeFly ? kCamFlyDragTime : kCamDragTime))
        dragMoved = 1;
}

void KCameraController::ReleaseMouse()
{
    // Cleared even when no drag is under way, or the next press with turn 1 would be refused.
    leftPressed = 0;
    if (freeFly) {
        dragging = 0;
        CamShowCursor(true);
        return;
    }
    if (!dragging)
        return;
    dragging = 0;
    if (turnsCharacter) {
        turnsCharacter = 0;
        if (owner)
            owner->moveSync.EndMouseTurn();
    }
    CamHoldCursorAt(pressCursor);
    CamShowCursor(true);
    if (dragMoved) {
        dragMoved = 0;
        pressedUnitId = 0;
        return;
    }
    // A skill waiting for its ground point takes the click; an item's skill
    // without its slot falls through to selection.
    if (owner && owner->pendingGroundSkillId != 0) {
        // Outside the armed item mode the skill is used directly. Both early returns leave
        // selectMode and clickToMove set; the next press outside free flight overwrites them.
        const uint16_t skillId = owner->pendingGroundSkillId;
        if (owner->itemSkillMode != InGameState::kItemSkillGroundArmed) {
            owner->UseSkill(skillId, true);
            return;
        }
        if (owner->itemSkillSlot != 0) {
            owner->UseItemSkill(skillId, owner->itemSkillSlot, 2);
            return;
        }
    }
    if (owner) {
        if (KUnit* clicked = CurrentPlayServices().FindUnit(pressedUnitId))
            owner->SelectTarget(clicked, selectMode);
    }
    // Walking needs a quicker click than selecting: a still press released after 0.25 s selects
    // but doesn't walk. Target 0 is passed when the pressed unit no longer exists.
    if (clickToMove && owner && (owner->uiOptionFlags & SocialModel::kClickToMoveOption) &&
        CurrentPlayServices().RunningTime() - pressTime < kCamClickWalkTime) {
        owner->moveSync.ApproachTarget(CurrentPlayServices().FindUnit(pressedUnitId) ? pressedUnitId : 0, true, 0);
        owner->HidePathMarkers();
    }
    clickToMove = 0;
    selectMode = 0;
}
