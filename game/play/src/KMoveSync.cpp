/*
 * Turns movement input into motion of the player's unit or its mount and tells the server about
 * it. The direction key handlers keep held flags, check Guard, end a running approach, then Send
 * the change and apply it to the mover. Tick drives what lasts longer than one press: scripted
 * rides, approaches to a point or unit, turn keys, jump reports and a heartbeat. Facing must be
 * stored in yaw and pitch before Send, which reads it from here and not from the mover. Halt
 * leaves the key flags standing so that Resume can restart from them.
 */
#include "KMoveSync.h"

#include "ActionPathTable.h"
#include "InGameState.h"
#include "KClient.h"
#include "KEngine.h"
#include "KLevel.h"
#include "KMath.h"
#include "KProjectile.h"
#include "KUnit.h"
#include "LineCheckResult.h"
#include "NetMessage.h"
#include "Raise.h"
#include "RequestKit.h"
#include "UnitPropertyDecode.h"

#include <cmath>

namespace {

// Seconds that must pass between two heartbeats from SetFacing, so a continuous mouse turn sends
// about three a second instead of one per call.
constexpr float kFacingBeatPeriod = 0.33f;
constexpr float kApproachRestartWait = 2.0f;
// Both in seconds: a jump is followed for half a second, with at least a tenth between reports.
// TickJumpReport does the counting.
constexpr float kJumpReportWindow = 0.5f;
constexpr float kJumpReportPeriod = 0.1f;
constexpr float kCursorReach = 500.0f;
constexpr float kGroundSearch = 500.0f;
constexpr int32_t kLeftButton = 1;
constexpr int32_t kRightButton = 2;
// The movement bits the turn keys strafe with while the right button is held.
constexpr uint32_t kTurnStrafeLeftBit = kMoveLeft;
constexpr uint32_t kTurnStrafeRightBit = kMoveRight;

// Angles in 16-bit units that wrap at a full turn. Yaw is unsigned; pitch is signed and negative
// when the target lies higher, because dz is negated.
struct MoveFacing {
    uint16_t yaw { 0 };
    int16_t pitch { 0 };
};

// Facing from one point to another. A target straight along +y gives a quarter turn, about 16384;
// one along -y gives about -16384, which wraps to 49152. Two equal points give yaw 0 and pitch 0,
// as atan2 accepts two zeros.
MoveFacing FacingToward(const KVector& from, const KVector& to)
{
    const double dx = double(to.x) - from.x;
    const double dy = double(to.y) - from.y;
    const double dz = double(to.z) - from.z;
    MoveFacing facing;
    // The step through int32_t matters: converting a negative floating value straight to an
    // unsigned type is undefined, while int32_t to uint16_t wraps.
    facing.yaw = uint16_t(int32_t(std::atan2(dy, dx) * kRadiansTo16Bit));
    facing.pitch = int16_t(int32_t(std::atan2(-dz, std::sqrt(dx * dx + dy * dy)) * kRadiansTo16Bit));
    return facing;
}

KClient* MoveClient()
{
    return TheEngine ? TheEngine->client : nullptr;
}

// Without an engine or client a button counts as released.
bool MouseButtonDown(int32_t key)
{
    KClient* client = MoveClient();
    return client && client->IsKeyDown(key);
}

void WriteMoveByte(NetMessage& message, uint8_t value)
{
    message.Serialize(&value, 1);
}

// Three bytes: the whole part, low byte first, then the signed hundredths. 12.5 goes out as 12, 0,
// 50.
void WriteCoordinate(NetMessage& message, float value)
{
    const WireCoordinate wire = EncodeWireCoordinate(value);
    uint16_t whole = uint16_t(wire.whole);
    uint8_t bytes[3] = { uint8_t(whole), uint8_t(whole >> 8), uint8_t(wire.hundredths) };
    message.Serialize(bytes, 3);
}

// The destination marker: an effect that removes itself once its particles end.
void ShowDestinationMarker(KLevel* level, const KVector& point)
{
    KGeom* geom = CurrentPlayServices().EffectGeom(PlayEffect::MoveDestination);
    if (!geom || !level)
        return;
    auto* marker = Cast<KEffect>(level->SpawnActor(&KEffect::StaticClass(), nullptr, point, {}, true, true));
    if (!marker)
        return;
    marker->ending = 1;
    marker->stopped = 1;
    marker->SetGeomInLevel(geom, false);
}

} // namespace

// Splits a coordinate into a signed 16-bit whole part and signed hundredths, both truncated toward
// zero. 12.5 becomes 12 and 50, -12.5 becomes -12 and -50. Past the range, 32768.5 wraps to
// -32768; the remainder 65536.5 times 100 is 6553650, whose low byte is again 50.
WireCoordinate EncodeWireCoordinate(float value)
{
    // Out-of-range parts wrap; NaN and huge values must not be undefined.
    const float truncated = std::trunc(value);
    // The limit lies just under the largest int64_t, so the cast is defined for whatever passes.
    // NaN, infinities and larger values become 0.
    const int64_t whole = std::isfinite(truncated) && std::fabs(truncated) < 9.0e18f ? int64_t(truncated) : 0;
    WireCoordinate wire;
    wire.whole = int16_t(uint16_t(uint64_t(whole)));
    // Measured from the wrapped whole part, so a value past the 16 bits
    // wraps its hundredths too.
    const float hundredths = std::trunc((value - float(wire.whole)) * 100.0f);
    const int64_t part = std::isfinite(hundredths) && std::fabs(hundredths) < 9.0e18f ? int64_t(hundredths) : 0;
    wire.hundredths = int8_t(uint8_t(uint64_t(part)));
    return wire;
}

// Height is ignored, so an approach can arrive at a target that stands above or below the player.
float GroundDistance(const KVector& a, const KVector& b)
{
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

// Reverses EncodeWireCoordinate for values in range. Both parts carry the sign, so they are simply
// added: -12 and -50 give -12.5.
float DecodeWireCoordinate(int16_t whole, int8_t hundredths)
{
    return float(whole) + float(hundredths) * 0.01f;
}

KUnit* KMoveSync::Player() const
{
    return owner ? owner->playerUnit : nullptr;
}

// The unit that really moves: the mount when there is one, otherwise the player. It is null only
// when there is no player unit.
KUnit* KMoveSync::Mover() const
{
    KUnit* player = Player();
    if (!player)
        return nullptr;
    KUnit* mover = player->GetMountOrSelf();
    return mover ? mover : player;
}

// Whether the player may be moved by input now. True also implies that Player() and therefore
// Mover() are non-null, which is why callers use Mover() without a check after it.
bool KMoveSync::Guard() const
{
    const KUnit* player = Player();
    return player && !player->IsDead() && !player->HasPStateFlag(UPSF_CanNotMove) && player->GetInt(IMount) == 0
           && player->AreMountPartnersLoaded();
}

// Manual input takes over from a click approach through this call. It does nothing when no
// approach runs, so handlers can call it freely without sending an extra MT_FBStop.
void KMoveSync::CancelApproach()
{
    if (!approaching)
        return;
    approaching = 0;
    Send(MT_FBStop);
    if (KUnit* mover = Mover())
        mover->StopForwardBack();
}

// The speed is a property of the player but the mover does the walking, so it is copied across.
// Handlers repeat this on their key changes, which lets a changed speed take effect.
void KMoveSync::RefreshSpeed()
{
    KUnit* player = Player();
    KUnit* mover = Mover();
    if (!player || !mover)
        return;
    mover->walkSpeedS = player->GetFloat(FSpeed_C);
    mover->backSlowly = 0.5f;
}

// Brings character and camera into line before walking forward. With forwardRotType 1 the
// character turns to the camera and the server is told; with 2 the camera turns to the character,
// which needs no message. Other values leave both as they are.
void KMoveSync::AlignForward()
{
    if (!owner)
        return;
    const uint16_t cameraYaw = uint16_t(owner->camera.yaw);
    if (owner->forwardRotType == 1 && yaw != cameraYaw) {
        yaw = cameraYaw;
        if (KUnit* mover = Mover())
            mover->TurnTo(yaw);
        Send(MT_HeartBeat);
    } else if (owner->forwardRotType == 2 && yaw != cameraYaw) {
        owner->camera.yaw = yaw;
    }
}

// Sends one movement message from the mover's current position. Callers mostly send before they
// start or stop the mover, so the position is the one where the change begins.
void KMoveSync::Send(EMoveType type)
{
    KUnit* mover = Mover();
    if (!mover)
        return;
    NetMessage message(kUnitMoveMessage);
    WriteMoveByte(message, type);
    WriteCoordinate(message, mover->location.x);
    WriteCoordinate(message, mover->location.y);
    WriteCoordinate(message, mover->location.z);
    // Only the high byte of each angle travels, giving 256 steps to the turn: yaw 16384 goes out
    // as 64, and so does 16400.
    WriteMoveByte(message, uint8_t(uint16_t(pitch) >> 8));
    WriteMoveByte(message, uint8_t(yaw >> 8));
    CurrentPlayServices().SendLocked(message);
    // Tick measures its heartbeat from these two, so any message sent here postpones the next
    // heartbeat.
    lastSentLocation = mover->location;
    lastSentTime = CurrentPlayServices().RunningTime();
}

void KMoveSync::Forward()
{
    // Cleared ahead of the repeat check, so a forward press ends the KeepForward run and a ride
    // even if the key already counts as held.
    keepForward = 0;
    followingActionPath = 0;
    if (forwardKey)
        return;
    // Recorded before Guard: a key pressed while the player cannot move is still known as held,
    // and Resume can act on it.
    forwardKey = 1;
    if (!Guard())
        return;
    CancelApproach();
    AlignForward();
    RefreshSpeed();
    Send(MT_Forward);
    Mover()->MoveForward();
    Raise(CLGE_OT_AutoMoveEnd);
}

void KMoveSync::ForwardStop()
{
    if (!forwardKey)
        return;
    forwardKey = 0;
    // Another source still drives the unit forward, so releasing the key must not stop it.
    if (mouseForward || keepForward)
        return;
    if (!Guard())
        return;
    CancelApproach();
    RefreshSpeed();
    // A backward key that is still held takes over at once, without a new press.
    if (backwardKey) {
        Send(MT_Backward);
        Mover()->MoveBackward();
    } else {
        Send(MT_FBStop);
        Mover()->StopForwardBack();
    }
    Raise(CLGE_OT_AutoMoveBegin);
}

void KMoveSync::Backward()
{
    keepForward = 0;
    if (backwardKey)
        return;
    backwardKey = 1;
    if (!Guard())
        return;
    CancelApproach();
    RefreshSpeed();
    Send(MT_Backward);
    Mover()->MoveBackward();
    Raise(CLGE_OT_AutoMoveEnd);
}

void KMoveSync::BackwardStop()
{
    if (!backwardKey)
        return;
    backwardKey = 0;
    if (!Guard())
        return;
    CancelApproach();
    // Any remaining forward source wins once the backward key is up; only without one does the
    // unit stop.
    if (forwardKey || mouseForward || keepForward) {
        Send(MT_Forward);
        Mover()->MoveForward();
    } else {
        Send(MT_FBStop);
        Mover()->StopForwardBack();
    }
    RefreshSpeed();
    Raise(CLGE_OT_AutoMoveBegin);
}

void KMoveSync::StrafeLeft()
{
    if (strafeLeftKey)
        return;
    strafeLeftKey = 1;
    if (!Guard())
        return;
    CancelApproach();
    RefreshSpeed();
    Send(MT_Left);
    Mover()->StrafeLeft();
    Raise(CLGE_OT_AutoMoveEnd);
}

void KMoveSync::StrafeLeftStop()
{
    if (!strafeLeftKey)
        return;
    strafeLeftKey = 0;
    if (!Guard())
        return;
    CancelApproach();
    RefreshSpeed();
    // The opposite key may have been held all along; its strafe resumes instead of a stop.
    if (strafeRightKey) {
        Send(MT_Right);
        Mover()->StrafeRight();
    } else {
        Send(MT_LRStop);
        Mover()->StopStrafe();
    }
    Raise(CLGE_OT_AutoMoveBegin);
}

void KMoveSync::StrafeRight()
{
    if (strafeRightKey)
        return;
    strafeRightKey = 1;
    if (!Guard())
        return;
    CancelApproach();
    RefreshSpeed();
    Send(MT_Right);
    Mover()->StrafeRight();
    Raise(CLGE_OT_AutoMoveEnd);
}

void KMoveSync::StrafeRightStop()
{
    if (!strafeRightKey)
        return;
    strafeRightKey = 0;
    if (!Guard())
        return;
    CancelApproach();
    RefreshSpeed();
    if (strafeLeftKey) {
        Send(MT_Left);
        Mover()->StrafeLeft();
    } else {
        Send(MT_LRStop);
        Mover()->StopStrafe();
    }
    Raise(CLGE_OT_AutoMoveBegin);
}

// Only records the key; TickTurnKeys does the turning each frame. Unlike the walking keys, the
// press is recorded after Guard, and it is ignored while the mouse turns the character.
void KMoveSync::TurnLeft()
{
    if (!Guard())
        return;
    CancelApproach();
    if (mouseTurning || turnLeftKey)
        return;
    turnLeftKey = 1;
    // The last turn key pressed wins, so at most one of the two flags is set and TickTurnKeys need
    // not resolve a conflict.
    turnRightKey = 0;
    RefreshSpeed();
    Raise(CLGE_OT_AutoMoveEnd);
}

void KMoveSync::TurnLeftStop()
{
    if (!Guard())
        return;
    CancelApproach();
    if (!turnLeftKey)
        return;
    turnLeftKey = 0;
    RefreshSpeed();
    // Without a turn key left, MT_StopRot carries the final yaw. TickTurnKeys itself sends nothing
    // while it turns.
    if (!turnRightKey) {
        Send(MT_StopRot);
        Mover()->StopTurn();
    }
    Raise(CLGE_OT_AutoMoveBegin);
}

void KMoveSync::TurnRight()
{
    if (!Guard())
        return;
    CancelApproach();
    if (mouseTurning || turnRightKey)
        return;
    turnRightKey = 1;
    turnLeftKey = 0;
    RefreshSpeed();
    Raise(CLGE_OT_AutoMoveEnd);
}

void KMoveSync::TurnRightStop()
{
    if (!Guard())
        return;
    CancelApproach();
    if (!turnRightKey)
        return;
    turnRightKey = 0;
    RefreshSpeed();
    if (!turnLeftKey) {
        Send(MT_StopRot);
        Mover()->StopTurn();
    }
    Raise(CLGE_OT_AutoMoveBegin);
}

void KMoveSync::Jump()
{
    if (!Guard())
        return;
    const int32_t result = Mover()->Jump();
    // The mover's answer picks the message: 1 is reported as a jump and opens the report window, 2
    // and 3 as the start of an upward move that UpStop ends. Any other result sends nothing.
    if (result == 1) {
        Send(MT_Jump);
        StartJumpReport();
    } else if (result == 2 || result == 3) {
        Send(MT_UpStart);
    }
}

// Opens the report window and sends its first report. A call while a window is still running is
// ignored, so the window is not extended. It needs a mover; Jump has checked Guard before.
void KMoveSync::StartJumpReport()
{
    if (!owner || owner->jumpReportTimeLeft > 0.0f)
        return;
    owner->jumpReportTimeLeft = kJumpReportWindow;
    owner->jumpReportElapsed = 0.0f;
    KUnit* mover = Mover();
    NetMessage message(kJumpReportMessage);
    float x = mover->location.x;
    float y = mover->location.y;
    // The first report has four fields, with a zero where the later ones carry the elapsed time
    // and with the speed at the end. TickJumpReport sends three fields without the speed.
    uint32_t none = 0;
    float speed = float(OwnMoveSpeed()) * 0.001f;
    ArchiveU32(message, x);
    ArchiveU32(message, y);
    ArchiveU32(message, none);
    ArchiveU32(message, speed);
    CurrentPlayServices().SendLocked(message);
}

void KMoveSync::UpStop()
{
    if (!Guard())
        return;
    Send(MT_UpStop);
    Mover()->StopUp();
}

// Toggles walking forward without a held key. Switching it off stops the unit only if neither the
// forward key nor the two mouse buttons still drive it.
void KMoveSync::KeepForward()
{
    if (!Guard())
        return;
    RefreshSpeed();
    keepForward = !keepForward;
    if (keepForward) {
        Send(MT_Forward);
        Mover()->MoveForward();
        Raise(CLGE_OT_AutoMoveEnd);
        return;
    }
    if (!mouseForward && !forwardKey) {
        Send(MT_FBStop);
        Mover()->StopForwardBack();
    }
    Raise(CLGE_OT_AutoMoveBegin);
}

// Turns the character with the mouse. The facing is stored before Guard, so it is kept even while
// the player cannot move.
void KMoveSync::SetFacing(int32_t newPitch, int32_t newYaw)
{
    mouseTurning = 1;
    pitch = int16_t(newPitch);
    yaw = uint16_t(newYaw);
    if (!Guard())
        return;
    CancelApproach();
    KUnit* mover = Mover();
    mover->SetMovePitch(pitch);
    mover->TurnTo(yaw);
    const float now = CurrentPlayServices().RunningTime();
    // A negative time means no beat has been timed yet. The first call only starts the clock, and
    // a heartbeat follows once more than kFacingBeatPeriod has passed.
    if (lastFacingBeat < 0.0f) {
        lastFacingBeat = now;
    } else if (now - lastFacingBeat > kFacingBeatPeriod) {
        lastFacingBeat = now;
        Send(MT_HeartBeat);
    }
    Raise(CLGE_OT_AutoMoveEnd);
}

void KMoveSync::EndMouseTurn()
{
    if (!Guard())
        return;
    CancelApproach();
    // Only a turn that SetFacing began is ended and reported, so repeated calls do not send
    // MT_StopRot again.
    if (mouseTurning) {
        mouseTurning = 0;
        Send(MT_StopRot);
        Mover()->StopTurn();
    }
    Raise(CLGE_OT_AutoMoveBegin);
}

// Walks forward while both mouse buttons are down. It compares the buttons with mouseForward and
// sends only when that state changes, so frequent calls are cheap for the server.
void KMoveSync::UpdateMouseForward()
{
    if (!owner || owner->mouseMoveBlocked)
        return;
    if (!Guard())
        return;
    RefreshSpeed();
    const bool both = MouseButtonDown(kLeftButton) && MouseButtonDown(kRightButton);
    if (mouseForward) {
        if (both)
            return;
        mouseForward = 0;
        if (!forwardKey && !keepForward) {
            Send(MT_FBStop);
            Mover()->StopForwardBack();
        }
    } else if (both) {
        AlignForward();
        mouseForward = 1;
        keepForward = 0;
        Send(MT_Forward);
        Mover()->MoveForward();
    }
}

// The approach entry points refuse to start while this holds, since held input would cancel or
// fight the approach.
bool KMoveSync::AnyKeyOrTurn() const
{
    return forwardKey || backwardKey || strafeLeftKey || strafeRightKey || turnLeftKey || turnRightKey || mouseTurning;
}

// Begins walking to approachPoint. Callers set approachPoint and arrivalDistance first and have
// passed Guard, as both units are used unchecked.
void KMoveSync::StartApproach()
{
    KUnit* player = Player();
    KUnit* mover = Mover();
    const MoveFacing toward = FacingToward(player->location, approachPoint);
    if (toward.yaw != yaw || toward.pitch != pitch) {
        yaw = toward.yaw;
        mover->TurnTo(yaw);
        mover->StopTurn();
        Send(MT_HeartBeat);
    }
    // A target already within reach only makes the unit turn; no walk starts.
    if (GroundDistance(player->location, approachPoint) > arrivalDistance) {
        Send(MT_Forward);
        mover->MoveForward();
        approaching = 1;
        approachWalking = 1;
    }
}

// Unit id 0 means the point under the cursor; any other id is a unit, which TickApproach then
// follows as it moves.
void KMoveSync::ApproachTarget(uint32_t unitId, bool attack, float range)
{
    if (!Guard() || AnyKeyOrTurn())
        return;
    RefreshSpeed();
    KUnit* player = Player();
    if (unitId == 0) {
        approachUnitId = 0;
        KClient* client = MoveClient();
        KLevel* level = player->level;
        if (!client || !level)
            return;
        KVector origin {};
        KVector direction {};
        client->GetCursorRay(origin, direction);
        const KVector end { origin.x + direction.x * kCursorReach, origin.y + direction.y * kCursorReach,
                            origin.z + direction.z * kCursorReach };
        LineCheckResult hits;
        // A hit time of 1 or more means the line reached its end without touching anything, so
        // there is no point to walk to.
        if (!level->LineCheckNearest(origin, end, {}, player, nullptr, &hits, false) || hits.time >= 1.0f)
            return;
        approachPoint = hits.location;
        arrivalDistance = player->GetFloat(FRadius);
        ShowDestinationMarker(level, approachPoint);
    } else {
        KUnit* target = CurrentPlayServices().FindUnit(unitId);
        // A target that is gone, or a pet owned by the player, is not approached.
        if (!target || uint32_t(target->GetInt(ICurPetOwnerGUID)) == player->unitId)
            return;
        approachPoint = target->location;
        approachUnitId = unitId;
        // The small deduction makes the unit stop just inside its reach. With radii 0.5 and 0.5
        // and an attack distance of 3, it stops at 3.8. A target that may not be attacked falls
        // back to the given range: with range 2 that is 2.9.
        if (attack && CurrentPlayServices().MayAttack(player, target))
            arrivalDistance = player->GetFloat(FRadius) + player->GetFloat(FPhyAttackDist_C)
                              + target->GetFloat(FRadius) - 0.2f;
        else
            arrivalDistance = player->GetFloat(FRadius) + target->GetFloat(FRadius) + range - 0.1f;
    }
    StartApproach();
}

void KMoveSync::WalkToPoint(float x, float y, float z)
{
    if (!Guard() || AnyKeyOrTurn())
        return;
    KUnit* player = Player();
    KLevel* level = player->level;
    if (!level)
        return;
    // The ground is searched on a vertical line around the given height, so z may be off by up to
    // kGroundSearch. For z = 40 the line runs from 540 down to -460 and takes the first surface
    // from above.
    LineCheckResult hits;
    if (!level->LineCheckNearest({ x, y, z + kGroundSearch }, { x, y, z - kGroundSearch }, {}, player, nullptr,
                                 &hits, false)
        || hits.time >= 1.0f)
        return;
    approachUnitId = 0;
    approachPoint = hits.location;
    arrivalDistance = player->GetFloat(FRadius);
    ShowDestinationMarker(level, approachPoint);
    StartApproach();
}

// Stops the mover on all three axes and reports each stop. The key flags stay set for Resume,
// while an approach and a mouse turn are dropped for good.
void KMoveSync::Halt()
{
    if (KUnit* mover = Mover()) {
        mover->StopForwardBack();
        mover->StopStrafe();
        mover->StopTurn();
    }
    Send(MT_FBStop);
    Send(MT_LRStop);
    Send(MT_StopRot);
    approaching = 0;
    mouseTurning = 0;
}

// Restarts movement from the keys still recorded as held. Forward goes before backward and left
// before right. Turn keys need nothing here, since TickTurnKeys reads their flags each frame.
void KMoveSync::Resume()
{
    mouseTurning = 0;
    KUnit* mover = Mover();
    if (!mover)
        return;
    if (forwardKey) {
        Send(MT_Forward);
        mover->MoveForward();
    } else if (backwardKey) {
        Send(MT_Backward);
        mover->MoveBackward();
    }
    if (strafeLeftKey) {
        Send(MT_Left);
        mover->StrafeLeft();
    } else if (strafeRightKey) {
        Send(MT_Right);
        mover->StrafeRight();
    }
}

// Forgets input and movement without sending anything. InGameState::EnterLevel calls it while
// playerUnit is still set, because stopping the mover and taking over its rotation need the unit.
void KMoveSync::Reset()
{
    turnDeltas[0] = turnDeltas[1] = 0;
    turnRates[0] = turnRates[1] = 0;
    approachElapsed = 0;
    forwardKey = backwardKey = strafeLeftKey = strafeRightKey = turnLeftKey = turnRightKey = 0;
    mouseTurning = mouseForward = keepForward = approaching = approachWalking = followingActionPath = 0;
    KUnit* mover = Mover();
    if (!mover)
        return;
    mover->StopForwardBack();
    mover->StopStrafe();
    pitch = int16_t(mover->rotation.pitch & 0xFFFF);
    // Rotation parts may lie outside one turn; the mask folds them into 16 bits, so -16384 becomes
    // 49152.
    yaw = uint16_t(mover->rotation.yaw & 0xFFFF);
    roll = int16_t(mover->rotation.roll & 0xFFFF);
    lastSentLocation = mover->location;
}

bool KMoveSync::IsMoving() const
{
    return AnyKeyOrTurn() || approaching || keepForward;
}

void KMoveSync::Tick(float dt)
{
    if (!Guard())
        return;
    // Starts a pending ride exactly once: the pending flag is cleared here and followingActionPath
    // carries on. The ride replaces a running approach.
    if (owner && owner->currentActionPath && owner->actionPathStartPending) {
        Send(MT_Forward);
        Mover()->ForceMoveForward();
        owner->actionPathStartPending = 0;
        approaching = 0;
        followingActionPath = 1;
    }
    if (followingActionPath)
        FollowActionPath(dt);
    if (approaching)
        TickApproach(dt);
    TickTurnKeys(dt);
    TickJumpReport(dt);
    const PlayServices& services = CurrentPlayServices();
    KUnit* mover = Mover();
    // Both conditions must hold: enough time since the last message and enough distance from the
    // last sent place. A unit that stands still sends no heartbeat.
    if (services.RunningTime() - lastSentTime > services.MoveSetting(PlayMoveSetting::HeartbeatPeriod)
        && Length(mover->location - lastSentLocation) > services.MoveSetting(PlayMoveSetting::ForceValidDist))
        Send(MT_HeartBeat);
}

void KMoveSync::TickApproach(float dt)
{
    KUnit* player = Player();
    KUnit* mover = Mover();
    // A followed unit that can no longer be found leaves its last position in approachPoint; the
    // walk goes there and ends.
    const KUnit* target = approachUnitId ? CurrentPlayServices().FindUnit(approachUnitId) : nullptr;
    if (target)
        approachPoint = target->location;
    const MoveFacing toward = FacingToward(player->location, approachPoint);
    // The mask drops the lowest two bits of yaw, so 100 and 103 count as equal. It compares blocks
    // of four, not a distance: 103 and 104 differ.
    if (((toward.yaw ^ yaw) & 0xFFFC) != 0 || toward.pitch != pitch) {
        yaw = toward.yaw;
        mover->TurnTo(yaw);
        mover->StopTurn();
    }
    approachElapsed += dt;
    if (GroundDistance(player->location, approachPoint) > arrivalDistance) {
        // Applies when a followed unit moves off after the player had arrived. approachElapsed
        // runs on from the last restart, not from the arrival, so the wait may already be over.
        if (!approachWalking && approachElapsed > kApproachRestartWait) {
            approachElapsed = 0;
            Send(MT_Forward);
            mover->MoveForward();
            approachWalking = 1;
        }
        return;
    }
    // Taking the player's own height leaves no height difference, so the pitch computed next is
    // level.
    approachPoint.z = player->location.z;
    pitch = FacingToward(player->location, approachPoint).pitch;
    mover->SetMovePitch(pitch);
    if (approachWalking) {
        Send(MT_FBStop);
        mover->StopForwardBack();
        mover->StopTurn();
        approachWalking = 0;
    }
    // With a live target the approach stays active after arrival and keeps following; towards a
    // plain point it ends here.
    if (!target)
        approaching = 0;
}

// Takes back only the strafe bits that TickTurnKeys set. The flag check is essential because XOR
// toggles: a second call without it would switch the bit on again.
void KMoveSync::UndoTurnStrafe()
{
    KUnit* mover = Mover();
    if (turnStrafeLeftSet) {
        turnStrafeLeftSet = 0;
        mover->moveBits ^= kTurnStrafeLeftBit;
    }
    if (turnStrafeRightSet) {
        turnStrafeRightSet = 0;
        mover->moveBits ^= kTurnStrafeRightBit;
    }
}

// Turns the character while a turn key is held. With the right mouse button down the keys do not
// turn; together with the forward key they then strafe instead.
void KMoveSync::TickTurnKeys(float dt)
{
    if (!turnLeftKey && !turnRightKey) {
        UndoTurnStrafe();
        return;
    }
    KUnit* mover = Mover();
    if (!MouseButtonDown(kRightButton)) {
        const float turn = dt * Player()->turnSpeed;
        // At turnSpeed 32768 and a frame of 0.02 s the turn is about 655 units. From yaw 100 to
        // the left that gives -555, which wraps to 64981.
        const float turned = turnLeftKey ? float(yaw) - turn : float(yaw) + turn;
        yaw = uint16_t(int32_t(turned));
        if (forwardKey)
            UndoTurnStrafe();
    } else if (!forwardKey) {
        UndoTurnStrafe();
    } else {
        if (turnLeftKey && !turnStrafeLeftSet) {
            mover->moveBits |= kTurnStrafeLeftBit;
            turnStrafeLeftSet = 1;
        } else if (!turnLeftKey && turnStrafeLeftSet) {
            turnStrafeLeftSet = 0;
            mover->moveBits ^= kTurnStrafeLeftBit;
        }
        if (turnRightKey && !turnStrafeRightSet) {
            mover->moveBits |= kTurnStrafeRightBit;
            turnStrafeRightSet = 1;
        } else if (!turnRightKey && turnStrafeRightSet) {
            turnStrafeRightSet = 0;
            mover->moveBits ^= kTurnStrafeRightBit;
        }
    }
    mover->TurnTo(yaw);
    // The camera's place follows its new yaw in this frame: placed only by
    // the next frame's camera update, the view would look along the new yaw
    // from the old place, the player sliding aside while the key is held.
    if (owner && !owner->camera.lookAtUnit) {
        owner->camera.yaw = yaw;
        owner->camera.UpdateView();
    }
}

// Sends the follow-up reports of a jump until the window closes.
void KMoveSync::TickJumpReport(float dt)
{
    if (!owner || owner->jumpReportTimeLeft <= 0.0f)
        return;
    owner->jumpReportElapsed += dt;
    // The true time since the last report is sent, not the nominal period. At 0.04 s a frame the
    // third frame reaches 0.12 and that value goes out; the count then restarts at 0.
    if (owner->jumpReportElapsed >= kJumpReportPeriod) {
        KUnit* mover = Mover();
        NetMessage message(kJumpReportMessage);
        float x = mover->location.x;
        float y = mover->location.y;
        float elapsed = owner->jumpReportElapsed;
        ArchiveU32(message, x);
        ArchiveU32(message, y);
        ArchiveU32(message, elapsed);
        CurrentPlayServices().SendLocked(message);
        owner->jumpReportElapsed = 0.0f;
    }
    owner->jumpReportTimeLeft -= dt;
}

// Folds a difference of two 16-bit angles into the shorter way round: 40000 becomes -25535 and
// -40000 becomes 25535. Values from -32768 to 32768 pass unchanged.
int32_t KMoveSync::NormalizeAngle(int32_t angle)
{
    if (angle > 32768)
        return angle - 65535;
    if (angle < -32768)
        return angle + 65535;
    return angle;
}

namespace {

constexpr uint16_t kWayPointReachedMessage = 782;
// A way point counts as reached this close; the ride ends this close to its
// end point.
constexpr float kWayPointReach = 30.0f;
constexpr float kRideEndReach = 2.0f;
constexpr float kRideArcScale = 30.0f;
constexpr float kSamePointTolerance = 0.0001f;

// Compares each axis with a tolerance, as the end point and the last way point are stored
// separately and need not match bit for bit.
bool SameRidePoint(const KVector& a, const KVector& b)
{
    return std::fabs(a.x - b.x) < kSamePointTolerance && std::fabs(a.y - b.y) < kSamePointTolerance
           && std::fabs(a.z - b.z) < kSamePointTolerance;
}

void SendWayPointReached(uint16_t wayId, uint16_t point)
{
    SendFields(kWayPointReachedMessage, U16 { wayId }, U16 { point });
}

} // namespace

// Moves the unit along a ride for one frame. Near a way point it plans a timed turn onto the next
// leg, then applies that turn; once the turn time is over it steers straight at the current point.
// The ride ends at endPoint or when the points run out.
void KMoveSync::FollowActionPath(float dt)
{
    ActionPath* ride = owner ? owner->currentActionPath : nullptr;
    KUnit* player = Player();
    KUnit* mover = Mover();
    if (!ride || !player || !mover)
        return;
    approachUnitId = 0;
    // Every way out of a ride goes through here, so the path, the flag and the collision setting
    // change together.
    auto endRide = [&] {
        owner->currentActionPath = nullptr;
        followingActionPath = 0;
        mover->SetNoCollision(false);
    };
    const int32_t count = ride->points.Count();
    // A ride without a point to aim at ends where it stands.
    if (ride->currentIndex >= count) {
        endRide();
        Send(MT_FBStop);
        mover->StopForwardBack();
        mover->StopTurn();
        return;
    }
    const KVector end = ride->endPoint;
    const KVector aim = ride->points[ride->currentIndex];
    // The end point is not handled as a way point; the closer kRideEndReach test further down
    // finishes it.
    const bool aimIsEnd = SameRidePoint(aim, end);
    const KVector after =
        !aimIsEnd && ride->currentIndex + 1 < count ? ride->points[ride->currentIndex + 1] : KVector {};

    if (Length(player->location - aim) <= kWayPointReach && !aimIsEnd) {
        const MoveFacing toward = FacingToward(mover->location, aim);
        pitch = toward.pitch;
        yaw = toward.yaw;
        mover->SetMovePitch(pitch);
        mover->TurnTo(yaw);
        const MoveFacing nextLeg = FacingToward(aim, after);
        ride->nextLegYaw = float(nextLeg.yaw);
        ride->nextLegPitch = float(uint16_t(nextLeg.pitch));
        turnDeltas[0] = NormalizeAngle(int32_t(uint16_t(nextLeg.pitch)) - int32_t(uint16_t(pitch)));
        turnDeltas[1] = NormalizeAngle(int32_t(nextLeg.yaw) - int32_t(yaw));
        const KVector in = aim - player->location;
        const KVector out = after - aim;
        // The arc factor divided by the speed is the time for the turn, so a faster mover turns in
        // less time.
        const float turnTime = TurnArcFactor(in.x, in.y, in.z, out.x, out.y, out.z, kRideArcScale) / mover->walkSpeedS;
        actionPathTurnTime = turnTime;
        // Points are counted from 1 in the message: reaching index 0 reports point 1.
        SendWayPointReached(ride->way_id, uint16_t(ride->currentIndex + 1));
        // Units per second: a difference of 8192 over 0.5 s gives 16384.
        turnRates[0] = Trunc(float(turnDeltas[0]) * (1.0f / turnTime));
        turnRates[1] = Trunc(float(turnDeltas[1]) * (1.0f / turnTime));
        ++ride->currentIndex;
        if (ride->currentIndex > count - 1) {
            Send(MT_FBStop);
            mover->StopForwardBack();
            mover->StopTurn();
            endRide();
            return;
        }
    }

    actionPathTurnTime -= dt;
    // The turn is over, so the facing is corrected every frame towards the point, which removes
    // what truncation left behind. The zero rates make the next block only hand this facing to the
    // mover.
    if (actionPathTurnTime < 0) {
        const MoveFacing toward = FacingToward(mover->location, aim);
        yaw = toward.yaw;
        pitch = toward.pitch;
        turnRates[0] = turnRates[1] = 0;
    }
    // Pitch is compared and advanced as an unsigned value, because nextLegPitch was stored that
    // way; the cast to int16_t restores its sign.
    if (float(yaw) != ride->nextLegYaw || float(uint16_t(pitch)) != ride->nextLegPitch) {
        pitch = int16_t(Trunc(float(turnRates[0]) * dt + float(uint16_t(pitch))));
        mover->SetMovePitch(pitch);
        yaw = uint16_t(Trunc(float(turnRates[1]) * dt + float(yaw)));
        mover->TurnTo(yaw);
        mover->StopTurn();
    }

    if (Length(player->location - end) > kRideEndReach) {
        mover->ForceMoveForward();
        return;
    }
    SendWayPointReached(ride->way_id, uint16_t(ride->pointCount));
    // The ride is closed before the ground search, so it has also ended when that search finds
    // nothing and returns.
    endRide();
    KLevel* level = player->level;
    LineCheckResult hits;
    const KVector below { player->location.x, player->location.y, player->location.z - kGroundSearch };
    // Over a gap the mover keeps its movement.
    if (!level || !level->LineCheckNearest(player->location, below, {}, player, nullptr, &hits, false)
        || hits.time >= 1.0f)
        return;
    pitch = FacingToward(player->location, hits.location).pitch;
    mover->SetMovePitch(pitch);
    Send(MT_FBStop);
    mover->StopForwardBack();
    mover->StopTurn();
}
