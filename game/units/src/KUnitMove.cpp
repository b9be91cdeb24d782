// Moves to a point: started by MoveTo, advanced by the unit's tick.
#include "KUnit.h"

#include "KEngine.h"
#include "KLevel.h"
#include "KMath.h"
#include "KProjectile.h"
#include "UnitEnvironment.h"

#include <cmath>

namespace {

// The server's angle conversion, truncated toward zero.
constexpr double kMoveRadiansToAngle = 10430.219;

// The cast cuts toward zero, so angles on both sides of zero come out symmetric: pi/2 gives
// 16383.75 and becomes 16383, and -pi/2 becomes -16383.
int32_t MoveAngle(double radians)
{
    return int32_t(radians * kMoveRadiansToAngle);
}

float FlatDistance(const KVector& a, const KVector& b)
{
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

} // namespace

// Chooses between two kinds of move. In the air branch it aims the unit along a 3D line and
// returns, leaving the steps to AdvanceMoveTo. On the ground it records start, flat direction and
// zeroed clocks, then hands the walking to MoveToPoint.
void KUnit::MoveTo(float x, float y, float z, bool straight)
{
    const double dx = double(x) - location.x;
    const double dy = double(y) - location.y;
    if (HasStateFlag(USF_Move3D) || straight) {
        // Straight through the air; without physics when the server asked
        // for a flight, so nothing pulls the unit off its line.
        movingToPoint = 1;
        if (!straight)
            physicMode = PPM_None;
        movePoint = { x, y, z };
        moveStart = location;
        moveBits |= kMoveForward;
        moveChanged = 1;
        const double dz = double(z) - moveStart.z;
        // Pitch grows downward, hence the minus on dz here and on the sine in moveDir. A target 3
        // away in x and 4 up gives a pitch of -9671 and a moveDir of about (0.6, 0, 0.8).
        const int32_t pitch = MoveAngle(std::atan2(-dz, std::sqrt(dx * dx + dy * dy)));
        const int32_t yaw = MoveAngle(std::atan2(dy, dx));
        rotation = { pitch, yaw, 0 };
        movePitch = pitch;
        moveYaw = yaw;
        moveRoll = 0;
        const float cp = LookupCos(pitch);
        moveDir = { LookupCos(yaw) * cp, LookupSin(yaw) * cp, -LookupSin(pitch) };
        return;
    }
    moveElapsed = 0;
    moveLastCheck = 0;
    moveStart = location;
    const int32_t yaw = MoveAngle(std::atan2(dy, dx));
    moveDir = { LookupCos(yaw), LookupSin(yaw), 0 };
    MoveToPoint(x, y, z);
}

// Needs a move set up by MoveTo, because it does not test movingToPoint itself. physicMode decides
// whether this method carries the unit or merely corrects it.
void KUnit::AdvanceMoveTo(float dt)
{
    const float speed = walkSpeedS;
    if (physicMode == PPM_None) {
        const KVector step = ScaleVector(moveDir, speed * dt);
        KLevel* home = UnitLevel();
        // A remainder no longer than this tick's step ends exactly on movePoint, so the unit
        // cannot overshoot. At speed 5 and dt 0.1 the step is 0.5, and a remaining 0.5 is closed
        // in one go.
        if (Length(movePoint - location) > Length(step)) {
            if (home)
                home->PlaceActor(this, location + step, rotation);
            return;
        }
        if (home)
            home->PlaceActor(this, movePoint, rotation);
        StopMoveTo();
        return;
    }

    // On the ground the pawn walks by itself; every `interval` seconds the
    // unit is held to where the server expects it.
    moveElapsed += dt;
    if (moveElapsed - moveLastCheck < interval)
        return;
    // Takes the current time instead of adding interval, so one long frame causes a single check
    // and not a series of late ones.
    moveLastCheck = moveElapsed;
    const KVector expected = ScaleVector(moveDir, speed * moveElapsed);
    // Elapsed time decides arrival, wherever the pawn has got to. With a target 10 away and a
    // speed of 5, a check at 2.1 seconds expects 10.5, so the unit is put on the target and the
    // move ends.
    if (Length(expected) > FlatDistance(moveStart, movePoint)) {
        SetLocationOnFloor(location, movePoint, false);
        StopMoveTo();
        return;
    }
    const KVector should = moveStart + expected;
    // Height is left out of the comparison because the expected point is extrapolated from the
    // start and knows nothing of the ground in between.
    if (FlatDistance(should, location) > GetUnitEnvironment().forceValidDist)
        SetLocationOnFloor(location, should, false);
}

void KUnit::StopMoveTo()
{
    movingToPoint = 0;
    moveChanged = 1;
    moveBits &= ~kMoveForward;
}

void KUnit::SetFacing(int32_t pitch, int32_t yaw, int32_t)
{
    TurnTo(yaw);
    StopTurn();
    if (HasStateFlag(USF_Move3D)) {
        rotation.pitch = pitch;
        physicMode = PPM_None;
    }
}

bool KUnit::LaunchProjectile(KGeom* geom, KGeom* hitEffectGeom, uint32_t targetUnitId, float x, float y, float z,
                             float speed)
{
    // From between the hands when the skeleton has both.
    KVector start = location;
    KMatrix left;
    KMatrix right;
    // Both bones must be found, otherwise the shot starts at the unit's location. Bone matrices
    // are relative to the unit, so the midpoint still has to pass through worldMatrix.
    if (GetBoneMatrixByName(lToolBone, &left) && GetBoneMatrixByName(rToolBone, &right)) {
        const KVector origin {};
        const KVector middle = LerpVector(left.TransformPoint(origin), right.TransformPoint(origin), 0.5f);
        start = worldMatrix.TransformPoint(middle);
    }
    KLevel* home = UnitLevel();
    KActor* spawned = home ? home->SpawnActor(&KProjectile::StaticClass(), nullptr, start, rotation, true, true)
                           : nullptr;
    if (auto* projectile = Cast<KProjectile>(spawned)) {
        projectile->followUnit = targetUnitId != 0 ? 1 : 0;
        projectile->targetId = targetUnitId;
        projectile->targetLocation = { x, y, z };
        projectile->speed = speed;
        projectile->hitEffect = hitEffectGeom;
        projectile->SetGeomInLevel(geom, false);
        // The projectile lights what it passes.
        projectile->lightColor = { 2.0f, 1.5f, 1.0f, 1.0f };
        projectile->lightSpecColor = { 1.0f, 1.0f, 1.0f, 1.0f };
        projectile->lightTerrain = true;
        projectile->lightDynActors = true;
    }
    return spawned != nullptr;
}

void KUnit::UpdateBoothQuery(bool open)
{
    const UnitEnvironment& env = GetUnitEnvironment();
    if (open) {
        if (env.sendBoothQuery)
            env.sendBoothQuery(unitId);
    } else if (env.removeBooth) {
        env.removeBooth(unitId);
    }
}
