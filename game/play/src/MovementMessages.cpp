// The server moving units: movement (694), position corrections (4, 411,
// 1115), facing (248) and jumps (944), each on the unit's mover (its mount
// when it rides one); and the start and end of diving (321, 1059).

#include "InGameHandlers.h"
#include "InGameState.h"

#include "KLevel.h"
#include "KUnit.h"

#include <cmath>

namespace {

// The share of the gap closed by one correction: a gap of 10 shrinks to 9, then to 8.1.
constexpr float kNearStep = 0.1f;
constexpr float kGlideThreshold = 0.1f;
constexpr float kSettleAtOnce = 999.0f;

// Falls back to the unit when GetMountOrSelf gives null, so callers use the result without a
// check.
KUnit* MoverOf(KUnit& unit)
{
    KUnit* mover = unit.GetMountOrSelf();
    return mover ? mover : &unit;
}

// Does nothing for an actor that is in no level.
void PlaceKeepingRotation(KUnit& actor, const KVector& at)
{
    if (actor.level)
        actor.level->PlaceActor(&actor, at, actor.rotation);
}

float MoveSettingOf(PlayMoveSetting which)
{
    return CurrentPlayServices().MoveSetting(which);
}

KVector ReadPosition(WireIn& in)
{
    // Separate statements fix the wire order x, y, z; as arguments of one call the reads would
    // have no set order.
    KVector p;
    p.x = in.f32();
    p.y = in.f32();
    p.z = in.f32();
    return p;
}

/// \name 694: a unit's movement
struct UnitMove {
    KUnit* unit { nullptr };
    uint8_t type { 0 };
    KVector position {};
    int32_t pitch { 0 };
    int32_t yaw { 0 };
};

float ReadWireCoordinate(WireIn& in)
{
    // Three bytes per coordinate: a signed 16-bit whole part, then a signed byte of hundredths.
    // Both are read before the call so that their order is certain.
    const auto whole = int16_t(in.u16());
    const auto hundredths = int8_t(in.u8());
    return DecodeWireCoordinate(whole, hundredths);
}

std::optional<UnitMove> DecodeUnitMove(WireIn& in)
{
    UnitMove message;
    const uint32_t unitId = in.u32();
    message.type = in.u8();
    message.position.x = ReadWireCoordinate(in);
    message.position.y = ReadWireCoordinate(in);
    message.position.z = ReadWireCoordinate(in);
    // The byte on the wire is the high byte of a 16-bit angle. Pitch is signed, so 0xF0 becomes
    // -4096, while the same byte as yaw stays 61440.
    message.pitch = int16_t(uint16_t(in.u8() << 8));
    message.yaw = in.u8() << 8;
    // The failure test comes first, so an id from a short message is not looked up. A message that
    // gets through has its unit set, and ApplyUnitMove relies on that.
    if (in.failed() || !(message.unit = CurrentPlayServices().FindUnit(unitId)))
        return std::nullopt;
    return message;
}

void ApplyUnitMove(InGameState&, const UnitMove& message)
{
    KUnit& unit = *message.unit;
    KUnit* mover = MoverOf(unit);
    // Ends a glide left from the previous message; otherwise it would go on after a placement or a
    // gap too small to correct.
    mover->correctionVelocity = {};
    mover->correctionTime = 0;
    const KVector& p = message.position;
    const KVector offset = p - mover->location;
    const float distance = Length(offset);
    if (distance > MoveSettingOf(PlayMoveSetting::ForceMoveDist)) {
        PlaceKeepingRotation(*mover, p);
        // The mover may be the mount, so the rider has to be put back on it after the jump in
        // place.
        unit.PlaceOnMountBone();
        mover->SettleOnFloor(kSettleAtOnce);
    } else {
        // A small gap is closed by gliding at walking speed. With an offset of (30, 40) and a
        // speed of 200, h is 50, the velocity (120, 160) and the time 0.25. The speed test also
        // keeps the division from a zero divisor.
        const float h = GroundDistance(mover->location, p);
        if (h > kGlideThreshold && mover->walkSpeedS > 0.0f) {
            mover->correctionVelocity = ScaleVector(Normalized({ offset.x, offset.y, 0 }), mover->walkSpeedS);
            mover->correctionTime = h / mover->walkSpeedS;
        }
    }
    mover->SetMovePitch(message.pitch);
    mover->TurnTo(message.yaw);
    // An unlisted type changes no motion, but its position, pitch and yaw have been applied by
    // now.
    switch (message.type) {
    case MT_Forward: mover->MoveForward(); break;
    case MT_Backward: mover->MoveBackward(); break;
    case MT_FBStop: mover->StopForwardBack(); break;
    case MT_Left: mover->StrafeLeft(); break;
    case MT_Right: mover->StrafeRight(); break;
    case MT_LRStop: mover->StopStrafe(); break;
    case MT_UpStop: mover->StopUp(); break;
    case MT_Jump: mover->Jump(); break;
    case MT_StopRot: mover->StopTurn(); break;
    default: break;
    }
}

/// \name 4 and 411: position corrections
struct UnitPosition {
    KUnit* unit { nullptr };
    KVector position {};
    // Stays zero in messages read by DecodeUnitStop, whose Apply functions do not use it.
    KVector destination {};
};

std::optional<UnitPosition> DecodeUnitPosition(WireIn& in)
{
    UnitPosition message;
    const uint32_t unitId = in.u32();
    message.position = ReadPosition(in);
    message.destination = ReadPosition(in);
    if (in.failed() || !(message.unit = CurrentPlayServices().FindUnit(unitId)))
        return std::nullopt;
    return message;
}

std::optional<UnitPosition> DecodeUnitStop(WireIn& in)
{
    UnitPosition message;
    const uint32_t unitId = in.u32();
    message.position = ReadPosition(in);
    if (in.failed() || !(message.unit = CurrentPlayServices().FindUnit(unitId)))
        return std::nullopt;
    return message;
}

// The correction of a 3D mover: placed when far, else a tenth of the way.
void CorrectMoving3D(KUnit& mover, const KVector& p)
{
    // The gap is measured in all three axes here, while units without USF_Move3D are judged by
    // GroundDistance.
    const KVector offset = p - mover.location;
    if (Length(offset) > MoveSettingOf(PlayMoveSetting::ForceValidDist))
        PlaceKeepingRotation(mover, p);
    else
        PlaceKeepingRotation(mover, LerpVector(mover.location, p, kNearStep));
}

void ApplyUnitPosition(InGameState& play, const UnitPosition& message)
{
    KUnit& unit = *message.unit;
    KUnit* mover = MoverOf(unit);
    const bool own = &unit == play.playerUnit;
    // A copy, because the catch-up case rewrites it. With the mover at 0, the report at 10 and the
    // destination at 50, both directions agree and p becomes 1. With the destination at 5 they
    // oppose each other and p stays 10.
    KVector p = message.position;
    const KVector& d = message.destination;
    if (unit.HasStateFlag(USF_Move3D)) {
        CorrectMoving3D(*mover, p);
    } else if (GroundDistance(mover->location, p) > MoveSettingOf(PlayMoveSetting::ForceValidDist)) {
        mover->SetLocationOnFloor(mover->location, p, false);
    } else {
        // Behind its reported place it catches up a tenth of the way; when
        // the destination lies between, it is put where the server says.
        if (Dot(Normalized(d - mover->location), Normalized(d - p)) > 0.0f)
            p = LerpVector(mover->location, p, kNearStep);
        if (!own)
            PlaceKeepingRotation(unit, p);
        mover->SetLocationOnFloor(mover->location, p, false);
    }
    unit.PlaceOnMountBone();
    // Comes last, so the walk to the destination starts from the corrected position. The flag
    // tells whether this is the player's own unit.
    mover->MoveTo(d, own);
}

// Corrects like ApplyUnitPosition but without a destination to weigh, so a near mover always
// closes a tenth of the gap before its walk ends.
void ApplyUnitStop(InGameState&, const UnitPosition& message)
{
    KUnit& unit = *message.unit;
    KUnit* mover = MoverOf(unit);
    const KVector& p = message.position;
    if (unit.HasStateFlag(USF_Move3D))
        CorrectMoving3D(*mover, p);
    else if (GroundDistance(mover->location, p) > MoveSettingOf(PlayMoveSetting::ForceValidDist))
        mover->SetLocationOnFloor(mover->location, p, false);
    else
        mover->SetLocationOnFloor(mover->location, LerpVector(mover->location, p, kNearStep), false);
    unit.PlaceOnMountBone();
    mover->StopMoveTo();
}

void ApplyUnitPlace(InGameState&, const UnitPosition& message)
{
    KUnit& unit = *message.unit;
    KUnit* mover = MoverOf(unit);
    // True only for a unit with a nonzero IWings that is not transformed. The position is then
    // taken as sent, without a distance test, and a walk under way is not stopped.
    const bool raisedStep = unit.GetInt(IWings) != 0 && !unit.HasPStateFlag(UPSF_TransForm);
    mover->SetLocationOnFloor(mover->location, message.position, raisedStep);
    unit.PlaceOnMountBone();
}

/// \name 944: a jump
struct UnitJump {
    KUnit* unit { nullptr };
    float speed { 0 };
};

std::optional<UnitJump> DecodeUnitJump(WireIn& in)
{
    UnitJump message;
    const uint32_t unitId = in.u32();
    message.speed = in.f32();
    if (in.failed() || !(message.unit = CurrentPlayServices().FindUnit(unitId)))
        return std::nullopt;
    return message;
}

void ApplyUnitJump(InGameState&, const UnitJump& message)
{
    KUnit& unit = *message.unit;
    KUnit* mover = MoverOf(unit);
    // A negative speed is no jump: it is added to the unit's vertical speed and the mover's jump
    // speed stays as it was.
    if (message.speed < 0.0f) {
        unit.AddVerticalSpeed(message.speed);
        return;
    }
    // Kept so that the message's speed serves this one jump and later jumps use the mover's own
    // again.
    const float ownJump = mover->jumpSpeedS;
    mover->jumpSpeedS = message.speed;
    // Under bit 17 the unit does not jump now and keeps the speed.
    if (unit.HasPStateFlag(UPSF_Trusteeship))
        return;
    unit.Jump();
    mover->jumpSpeedS = ownJump;
}

/// \name 248: facing
struct UnitFacing {
    KUnit* unit { nullptr };
    uint16_t pitch { 0 };
    uint16_t yaw { 0 };
};

std::optional<UnitFacing> DecodeUnitFacing(WireIn& in)
{
    UnitFacing message;
    const uint32_t unitId = in.u32();
    message.pitch = in.u16();
    message.yaw = in.u16();
    if (in.failed() || !(message.unit = CurrentPlayServices().FindUnit(unitId)))
        return std::nullopt;
    return message;
}

void ApplyUnitFacing(InGameState& play, const UnitFacing& message)
{
    KUnit& unit = *message.unit;
    MoverOf(unit)->SetFacing(message.pitch, message.yaw, 0);
    unit.PlaceOnMountBone();
    if (&unit != play.playerUnit)
        return;
    // The same 16 bits read as signed: 0xF000 becomes -4096. The yaw keeps its unsigned value.
    play.moveSync.pitch = int16_t(message.pitch);
    play.moveSync.yaw = message.yaw;
    play.camera.yaw = message.yaw;
    // Sent only once moveSync holds the new angles.
    play.moveSync.Send(MT_HeartBeat);
}

} // namespace

std::span<const MessageBinding> MovementBindings()
{
    // Static, because the returned span only points at the array. Messages 411 and 1115 share a
    // decoder and differ in what they apply.
    static const MessageBinding bindings[] = {
        Bind<DecodeUnitMove, ApplyUnitMove>(694),
        Bind<DecodeUnitPosition, ApplyUnitPosition>(4),
        Bind<DecodeUnitStop, ApplyUnitStop>(411),
        Bind<DecodeUnitStop, ApplyUnitPlace>(1115),
        Bind<DecodeUnitJump, ApplyUnitJump>(944),
        Bind<DecodeUnitFacing, ApplyUnitFacing>(248),
        Pass<321, CLGE_DiveBegin, F<float>, A<0>>,
        Pass<1059, CLGE_DiveEnd, F<>>,
    };
    return bindings;
}
