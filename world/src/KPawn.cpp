/*
 * Moves a pawn: input calls record movement bits, a base yaw and a pitch, and Tick turns them into
 * a body rotation, a movement direction, an animation choice and a physics step. Key setters act
 * on BottomPawn, so a rider steers the pawn that carries it. They raise moveChanged instead of
 * starting an animation, and Tick answers it later. Mounting hands the movement bits to the mount
 * and dismounting takes them back; while riding, the rider's Tick runs the mount's and then places
 * the rider on its bone. Angles count 65536 to a turn, and positive pitch points down.
 */
#include "KPawn.h"

#include "KEngine.h"
#include "KLevel.h"
#include "KMath.h"
#include "KSkelMeshInstance.h"
#include "KStats.h"
#include "KTerrainSector.h"
#include "LineCheckResult.h"

#include <chrono>
#include <cmath>

namespace {

// A dive from the water surface needs at least this much pitch.
constexpr int32_t kDivePitch = 8192;
// Flying pitch stays within this either way.
constexpr int32_t kMaxFlyPitch = 8192;
// Angle units per second of the yaw, and of pitch and roll.
constexpr float kYawTurnRate = 65536.0f;
// At a 0.02 s tick this allows 393 units, since the product is cut to an integer.
constexpr float kTiltTurnRate = 19660.8f;
// Much slower than the tilt rate: a 0.02 s tick gives 117 units, so reaching the full bank roll
// takes 35 ticks.
constexpr float kBankTurnRate = 5898.24f;
// The yaw turned in one tick that makes a flying pawn bank, and its roll.
constexpr int32_t kBankThreshold = 500;
constexpr int32_t kBankRoll = 4000;
// The idle action starts after up to this many seconds standing.
constexpr float kMaxIdleTime = 20.0f;
// The raise of PlaceAndCheckWater.
constexpr float kWaterPlaceRaise = 1.43f;

// Null until SetOwnMoveSpeedSource is called; GetOwnMoveSpeed then answers 0.
OwnMoveSpeedSource gOwnMoveSpeedSource = nullptr;

int32_t ToAngle(double radians)
{
    // The cast drops the fraction and the result is signed, so an atan2 toward negative y gives a
    // negative yaw. Tick masks moveYaw before comparing it for that reason.
    return int32_t(radians * kRadiansTo16Bit);
}

// The unit vector of a pitch and yaw.
KVector DirectionOf(int32_t pitch, int32_t yaw)
{
    // The z part is negated, so a positive pitch points down. Pitch 8192 with yaw 0 gives about
    // (0.71, 0, -0.71).
    const float cp = LookupCos(pitch);
    return { cp * LookupCos(yaw), cp * LookupSin(yaw), -LookupSin(pitch) };
}

bool IsZero(const KVector& v)
{
    return v.x == 0 && v.y == 0 && v.z == 0;
}

} // namespace

void SetOwnMoveSpeedSource(OwnMoveSpeedSource source)
{
    gOwnMoveSpeedSource = source;
}

int32_t GetOwnMoveSpeed()
{
    return gOwnMoveSpeedSource ? gOwnMoveSpeedSource() : 0;
}

// ---------------------------------------------------------------------------
// Helpers

int32_t KPawn::AngleDelta(int32_t from, int32_t to, int32_t maxStep)
{
    // Subtracting unsigned and masking gives the difference within one turn, whatever turns the
    // inputs carry. From 65000 to 1000 it is 1536, the short way across zero, not -64000.
    int32_t d = int32_t((uint32_t(to) - uint32_t(from)) & 0xFFFF);
    // The upper half of the turn becomes negative, so the range is -32768 to 32767 and an exact
    // half turn counts as negative.
    if (d >= 32768)
        d -= 65536;
    // The limit must not be negative, or the two clamps would contradict each other.
    if (d > maxStep)
        d = maxStep;
    if (d < -maxStep)
        d = -maxStep;
    return d;
}

int32_t KPawn::AngleApproach(int32_t from, int32_t to, int32_t maxStep)
{
    // The clamped step cannot pass the target, and the mask keeps the result in 0 to 65535. From
    // 65000 to 1000 with a limit of 500 the results run 65500, 464, 964, 1000.
    return int32_t((uint32_t(from) + uint32_t(AngleDelta(from, to, maxStep))) & 0xFFFF);
}

KPawn* KPawn::BottomPawn()
{
    // Follows the mounts down to the pawn that does the moving; a pawn that isn't riding gets
    // itself. The chain must end, so a pawn may not ride itself through others.
    KPawn* p = this;
    while (p->riding && p->mount)
        p = p->mount;
    return p;
}

float KPawn::OwnSpeed(bool halveBacking)
{
    // For the local player the speed comes from the registered source in thousandths: 6000 gives
    // 6.0, or 3.0 when backing is to be halved. Other pawns use curSpeed, which UpdateMovementAnim
    // has already lowered for backing.
    if (!IsLocalPlayer())
        return curSpeed;
    float s = float(GetOwnMoveSpeed()) * 0.001f;
    if (halveBacking && backing)
        s *= 0.5f;
    return s;
}

bool KPawn::GetWaterHeight(const KVector& p, float* height) const
{
    // On false, height is left untouched, so callers must test the result before reading it.
    const KLevel* home = HomeLevel();
    if (!home || home->sectors.IsEmpty())
        return false;
    const KTerrainSector* sector = home->GetSectorAt(p);
    if (!sector || !sector->tile.hasWater)
        return false;
    *height = sector->tile.waterHeight;
    return true;
}

KLevel* KPawn::HomeLevel() const
{
    // A pawn without a level of its own uses the engine's. The result can still be null, and
    // callers check for that.
    return level ? level : (TheEngine ? TheEngine->level : nullptr);
}

// ---------------------------------------------------------------------------
// Life cycle

KPawn::KPawn()
{
    ResetBoneTwists();
}

void KPawn::ResetBoneTwists()
{
    // Entry 0 is the spine twist and entry 1 the head. Tick indexes both without a check, so the
    // two must exist before the first tick.
    boneTwist.Resize(2);
    boneTwistTarget.Resize(2);
    for (int32_t i = 0; i < 2; ++i) {
        boneTwist[i] = { 0, 0, 0 };
        boneTwistTarget[i] = { 0, 0, 0 };
    }
}

void KPawn::PostLevelInit()
{
    // The base set-up goes first because the lines below take their start values from rotation.
    KActor::PostLevelInit();
    rotation.roll = 0;
    // The targets start equal to the present rotation, so the first Tick has nothing to turn
    // toward.
    movePitch = inputPitch = rotation.pitch;
    moveYaw = baseYaw = rotation.yaw;
    moveRoll = 0;
    moveAnimFly = 0;
    animSet = kAnimSetLand;
    moveBits = 0;
    // 0 means no jump, 1 the take-off animation, 2 the loop in the air, 3 the landing. Jump,
    // OnLanded and UpdateChannelWeights move it along.
    jumpState = 0;
    keyForward = keyBackward = keyLeft = keyRight = 0;
    movingToPoint = 0;
    riding = 0;
    upperBodySet = 0;
    moving = 0;
    splitFading = 0;
    actionPlaying = 0;
    splitActive = 0;
    actionUpperBody = 0;
    actionHold = 0;
    turnAnimPending = 0;
    walkAnimRate = swimAnimRate = flyAnimRate = 1.0f;
    // A pawn set up twice still keeps two.
    ResetBoneTwists();
    velocity = { 0, 0, 0 };
    pushVelocity = { 0, 0, 0 };
    pushTime = 0;
    visualFloorOffset = 0;
    velocityRate = 1.0f;
    jumpSpeedFix = 0;
    scaleIsEnd = true;
    if (physicDelta == 0)
        physicDelta = 0.02f;
    idleClock = 0;
    pendingPlaced = 0;
    standActionPlaying = 0;
    flyEnabled = 0;
    backing = 0;
    // A random wait keeps pawns that were set up together from starting their idle actions in
    // step.
    idleTime = kMaxIdleTime * FRand();
}

void KPawn::Exit()
{
    // A mount is destroyed along with its rider's exit, whether or not riding is still set.
    if (!mount)
        return;
    KPawn* gone = mount;
    // The rider must not keep pointing at a destroyed mount.
    mount = nullptr;
    riding = 0;
    if (KLevel* current = TheEngine ? TheEngine->level : nullptr)
        current->DestroyActor(gone, false);
}

// ---------------------------------------------------------------------------
// Movement setters

void KPawn::HoldMoveKey(uint8_t KPawn::*key, uint32_t bit, uint8_t KPawn::*opposite, uint32_t oppositeBit)
{
    // A key already down is ignored, so a repeated call does not raise moveChanged again and
    // restart the animation.
    if (physicMode == PPM_Sliding || this->*key)
        return;
    this->*key = 1;
    moveKeyHeld = 1;
    // The newer key wins: pressing right while left is held drops the left bit and its key flag,
    // so the two directions are not both left set.
    moveBits = (moveBits | bit) & ~oppositeBit;
    this->*opposite = 0;
    moveChanged = 1;
}

void KPawn::MoveForward()
{
    KPawn* p = BottomPawn();
    // Unlike the other keys, forward also does nothing while its bit is set
    // (as ForceMoveForward leaves it).
    if (!(p->moveBits & kMoveForward))
        p->HoldMoveKey(&KPawn::keyForward, kMoveForward, &KPawn::keyBackward, kMoveBackward);
}

// Sets the forward bit without keyForward, so the move lasts until something clears the bit, such
// as StopForwardBack. Returns the new bits, or 0 when sliding refuses the move.
int32_t KPawn::ForceMoveForward()
{
    KPawn* p = BottomPawn();
    if (p->physicMode == PPM_Sliding)
        return 0;
    p->moveKeyHeld = 1;
    p->moveBits = (p->moveBits | kMoveForward) & ~kMoveBackward;
    p->moveChanged = 1;
    return int32_t(p->moveBits);
}

void KPawn::MoveBackward()
{
    BottomPawn()->HoldMoveKey(&KPawn::keyBackward, kMoveBackward, &KPawn::keyForward, kMoveForward);
}

void KPawn::StrafeLeft()
{
    BottomPawn()->HoldMoveKey(&KPawn::keyLeft, kMoveLeft, &KPawn::keyRight, kMoveRight);
}

void KPawn::StrafeRight()
{
    BottomPawn()->HoldMoveKey(&KPawn::keyRight, kMoveRight, &KPawn::keyLeft, kMoveLeft);
}

int32_t KPawn::StopForwardBack()
{
    KPawn* p = BottomPawn();
    p->keyForward = 0;
    p->keyBackward = 0;
    // The bits go whether or not a key was down, which also ends a move begun by ForceMoveForward.
    p->moveBits &= ~(kMoveForward | kMoveBackward | kMoveTurn);
    p->moveKeyHeld = 0;
    p->moveChanged = 1;
    return int32_t(p->moveBits);
}

void KPawn::StopStrafe()
{
    KPawn* p = BottomPawn();
    // Here a strafe bit is cleared only together with its key flag, unlike in StopForwardBack.
    if (p->keyLeft) {
        p->keyLeft = 0;
        p->moveBits &= ~kMoveLeft;
    }
    if (p->keyRight) {
        p->keyRight = 0;
        p->moveBits &= ~kMoveRight;
    }
    p->moveBits &= ~kMoveTurn;
    p->moveKeyHeld = 0;
    p->moveChanged = 1;
}

int32_t KPawn::TurnTo(int32_t yaw)
{
    // Only the wish is stored. Tick copies baseYaw to turnTarget, and UpdateMovementDir decides
    // how far the body must follow it.
    KPawn* p = BottomPawn();
    if (p->physicMode == PPM_Sliding)
        return 0;
    p->moveBits |= kMoveTurn;
    p->baseYaw = yaw;
    p->turning = 1;
    return yaw;
}

void KPawn::StopTurn()
{
    KPawn* p = BottomPawn();
    p->moveBits &= ~kMoveTurn;
    p->moveChanged = 1;
    p->turnInPlace = 1;
}

void KPawn::SetMovePitch(int32_t pitch)
{
    KPawn* p = BottomPawn();
    // Pitch steers the move only in water or air, and only while a movement key is held; otherwise
    // the old value stays.
    if ((p->physicMode == PPM_Swimming || p->physicMode == kPawnFlying) && p->moveKeyHeld)
        p->inputPitch = pitch;
}

// Returns 0 when sliding or falling forbids it, 1 for a jump, 2 for a swimming stroke and 3 for
// taking off into flight.
int32_t KPawn::Jump()
{
    KPawn* p = BottomPawn();
    const MoveAnim& land = p->LandSet();
    switch (p->physicMode) {
    case PPM_Sliding:
    case PPM_Falling:
        return 0;
    case PPM_Swimming:
        if (!p->atSurface) {
            // A stroke: the pawn rises but stays in the water.
            if (p->velocity.z > 4)
                p->velocity.z = 4;
            p->swimUpSpeed = p->swimSpeed * 0.2f;
            p->PlayAnim(land.jumping, 1, 1.0f, p->animTween, 0, true, false);
            p->moveChanged = 1;
            return 2;
        }
        if (p->flyEnabled) {
            // Called on this pawn and not on p, because TakeOff walks down the mounts itself and
            // enables flying on the riders too.
            TakeOff();
            return 3;
        }
        // Upward speed is capped before the jump speed is added, so a swimmer already rising gains
        // at most 4 from it. With velocity.z 6 and jumpSpeedS 8 the result is 12.
        if (p->velocity.z > 4)
            p->velocity.z = 4;
        p->velocity.z += p->jumpSpeedS;
        p->moveBits |= kMoveUp;
        p->physicMode = PPM_Falling;
        p->jumpState = 1;
        p->PlayAnim(land.jumpStart, 1, 1.0f, p->animTween, 0, true, false);
        p->moveChanged = 1;
        return 1;
    default:
        break;
    }
    if (p->flyEnabled) {
        TakeOff();
        return 3;
    }
    // The jump carries the present movement: movementDir is zero for a standing pawn, which then
    // goes straight up.
    const float s = p->OwnSpeed(true);
    p->velocity = { p->movementDir.x * s, p->movementDir.y * s,
                    p->jumpSpeedFix + p->jumpSpeedS + p->movementDir.z * s };
    p->moveBits |= kMoveUp;
    p->PlayAnim(land.jumpStart, 1, 1.0f, p->animTween, 0, true, false);
    p->physicMode = PPM_Falling;
    p->jumpState = 1;
    p->moveChanged = 1;
    return 1;
}

void KPawn::StopUp()
{
    moveBits &= ~kMoveUp;
    if (physicMode == PPM_Sliding)
        return;
    if (physicMode == PPM_Swimming && !atSurface)
        swimUpSpeed = 0;
    if (physicMode == kPawnFlying && flyEnabled) {
        if (riding && mount) {
            // The mount's own StopUp clears flyUpSpeed only if flyEnabled is set, so the flag has
            // to be raised before the call.
            mount->flyEnabled = 1;
            mount->StopUp();
        }
        flyUpSpeed = 0;
    }
}

bool KPawn::AddVerticalSpeed(float v)
{
    KPawn* p = BottomPawn();
    // Works only in the air; on false nothing was changed.
    if (p->physicMode != PPM_Falling)
        return false;
    p->velocity.z += v;
    return true;
}

void KPawn::TakeOff()
{
    KPawn* p = this;
    // Flying is enabled on the riders and the bottom mount alike, but the loop leaves p at the
    // bottom, and only that pawn changes its physics mode and gets the lift.
    for (;;) {
        p->flyEnabled = 1;
        if (!p->riding || !p->mount)
            break;
        p = p->mount;
    }
    p->moveBits |= kMoveUp;
    p->takeOffLift = 150.0f;
    p->physicMode = kPawnFlying;
    p->moveChanged = 1;
    p->flyUpSpeed = p->jumpSpeedS * 0.2f;
}

bool KPawn::SetFlyMode(bool on)
{
    // Switching on puts the pawn and the mounts under it into flight. Switching off makes those
    // that fly start to fall and leaves the others as they are, flyEnabled included.
    for (KPawn* p = this; p; p = p->riding ? p->mount : nullptr) {
        if (on) {
            p->flyEnabled = 1;
            if (p->physicMode != kPawnFlying) {
                p->physicMode = kPawnFlying;
                p->moveChanged = 1;
            }
        } else if (p->physicMode == kPawnFlying) {
            p->flyEnabled = 0;
            p->physicMode = PPM_Falling;
            p->moveChanged = 1;
        }
    }
    return true;
}

void KPawn::SetNoCollision(bool on)
{
    BottomPawn()->noCollision = on ? 1 : 0;
}

void KPawn::MoveToPoint(float x, float y, float z)
{
    // The order passes down to the bottom mount, since a rider does not steer in its own Tick.
    if (riding && mount) {
        mount->MoveToPoint(x, y, z);
        return;
    }
    movePoint = { x, y, z };
    movingToPoint = 1;
    const double dx = double(x) - location.x;
    const double dy = double(y) - location.y;
    const int32_t yaw = ToAngle(std::atan2(dy, dx));
    moveYaw = baseYaw = yaw;
    // The forward bit makes UpdateMovementAnim pick the front animation; Tick clears it on
    // arrival.
    moveBits |= kMoveForward;
    int32_t pitch = 0;
    if (physicMode == PPM_Swimming)
        pitch = ToAngle(std::atan2(-(double(z) - location.z), std::sqrt(dx * dx + dy * dy)));
    movementDir = DirectionOf(pitch, yaw);
    moveChanged = 1;
}

// ---------------------------------------------------------------------------
// Direction

void KPawn::UpdateMovementDir()
{
    const bool forward = moveBits & kMoveForward;
    const bool backward = moveBits & kMoveBackward;
    const bool left = moveBits & kMoveLeft;
    const bool right = moveBits & kMoveRight;
    // Left and right together cancel out and do not count as a move.
    const bool oneStrafe = left != right;
    const bool swimming = physicMode == PPM_Swimming;
    const bool flying = physicMode == kPawnFlying;
    const int32_t b = baseYaw;

    // moveYaw is where the body turns, while p and y give the direction of travel. The two part
    // when the pawn backs up or dives from the surface.
    if (forward || backward || oneStrafe) {
        turning = 1;
        int32_t p = 0;
        if (swimming) {
            if (atSurface && !movingToPoint) {
                movePitch = 0;
                moveRoll = 0;
                // At the surface only a steep enough pitch dives.
                p = inputPitch >= kDivePitch ? inputPitch : 0;
            } else {
                movePitch = p = inputPitch;
                moveRoll = 0;
            }
        } else if (flying) {
            // Clamps to an eighth of a turn, 45 degrees, up or down.
            p = inputPitch < -kMaxFlyPitch ? -kMaxFlyPitch : (inputPitch > kMaxFlyPitch ? kMaxFlyPitch : inputPitch);
            movePitch = p;
        } else if (!crawl) {
            // A crawling pawn keeps its tilt, which AlignToFloor writes to the same two fields.
            movePitch = 0;
            moveRoll = 0;
        }

        int32_t y = b;
        // 8192 is 45 degrees, so forward with left from base yaw 0 heads to -8192, and Tick brings
        // that into range later.
        if (forward && !backward) {
            if (left && !right)
                y = b - 8192;
            else if (right && !left)
                y = b + 8192;
            moveYaw = y;
        } else if (forward) {
            // Both held: a strafe turns the move a quarter, left winning.
            if (left)
                y = b - 16384;
            else if (right)
                y = b + 16384;
            moveYaw = y;
        } else if (backward) {
            // Backing up, the body keeps facing the base yaw while the travel is reversed.
            moveYaw = b;
            if (swimming) {
                y = b;
                // Half a turn of pitch flips the sign of both cosine and sine, so x, y and z are
                // all reversed and the yaw needs no half turn.
                p = inputPitch + 32768;
            } else {
                y = b + 32768;
            }
            // The body turns the other way from the strafe so that it still backs straight along
            // the travel. With base 0 and left, walking goes toward 40960 and the body faces 8192,
            // exactly half a turn apart.
            if (left && !right) {
                y += 8192;
                moveYaw = b + 8192;
            } else if (right && !left) {
                y -= 8192;
                moveYaw = b - 8192;
            }
        } else {
            // A pure strafe turns the whole body sideways and moves along its facing.
            y = left ? b - 16384 : b + 16384;
            p = movePitch;
            moveYaw = y;
        }
        movementDir = DirectionOf(p, y);
        return;
    }

    if ((moveBits & kMoveTurn) && !left && !right) {
        if (flying) {
            moveYaw = b;
        } else {
            // Both angles were masked in Tick, so the raw difference lies between -65535 and
            // 65535. The second range in each test is the same turn seen across zero.
            const int32_t d = turnTarget - rotation.yaw;
            if ((d > 16384 && d < 32768) || (d < -32768 && d >= -49151)) {
                turnLeft = 0;
                // The body stops a quarter turn short of the target and the spine twist covers the
                // rest. At yaw 0 with target 20000 it turns to 3616. Within a quarter turn the
                // feet stay put.
                moveYaw = turnTarget - 16384;
                turnInPlace = 1;
            } else if ((d < -16384 && d > -32767) || (d > 32767 && d < 49152)) {
                turnLeft = 1;
                moveYaw = turnTarget + 16384;
                turnInPlace = 1;
            }
            const int32_t rest = moveYaw - rotation.yaw;
            // Close enough counts as arrived. Raising moveChanged makes the animation take up the
            // twist that remains.
            if (rest >= -9 && rest <= 9) {
                turnInPlace = 0;
                moveChanged = 1;
            }
        }
        movementDir = { 0, 0, 0 };
        if (swimming)
            movePitch = 0;
        return;
    }
    // With no movement bits a swimming or flying pawn levels out, and the old input pitch is
    // dropped so that it does not affect the next move.
    if (swimming || flying) {
        movePitch = 0;
        inputPitch = 0;
        moveRoll = 0;
    }
    movementDir = { 0, 0, 0 };
    moveYaw = b;
}

// ---------------------------------------------------------------------------
// Tick

void KPawn::Tick(float dt)
{
    // The yaw comparisons below are plain ones, so both sides must first be brought to 0 to 65535.
    rotation.yaw &= 0xFFFF;
    moveYaw &= 0xFFFF;
    turnTarget = baseYaw & 0xFFFF;
    const int32_t startYaw = rotation.yaw;

    // Turning toward the move rotation.
    const bool atTarget = ((rotation.pitch ^ movePitch) & 0xFFFF) == 0 && rotation.yaw == moveYaw
        && ((rotation.roll ^ moveRoll) & 0xFFFF) == 0;
    // Pitch and roll are compared by their low 16 bits, because the targets may be negative while
    // AngleApproach returns 0 to 65535.
    if (!atTarget) {
        if (moveYaw != rotation.yaw && turning) {
            rotation.yaw = AngleApproach(rotation.yaw, moveYaw, int32_t(dt * kYawTurnRate));
            if (rotation.yaw == moveYaw)
                turning = 0;
        } else if (turnAnimPending) {
            turnAnimPending = 0;
            moveChanged = 1;
        }
        // In flight the roll belongs to the banking step further down; turning it here as well
        // would apply two rates.
        if (physicMode != kPawnFlying)
            rotation.roll = AngleApproach(rotation.roll, moveRoll, int32_t(dt * kTiltTurnRate));
        rotation.pitch = AngleApproach(rotation.pitch, movePitch, int32_t(dt * kTiltTurnRate));
        UpdateTransform();
    } else if (turnAnimPending) {
        turnAnimPending = 0;
        moveChanged = 1;
    }

    // The heading is worked out anew each tick, so a pawn pushed off its line still steers to the
    // point.
    if (movingToPoint && physicMode != PPM_None) {
        const bool free3d = physicMode == PPM_Swimming || physicMode == kPawnFlying;
        const double dx = double(movePoint.x) - location.x;
        const double dy = double(movePoint.y) - location.y;
        const double dz = free3d ? double(movePoint.z) - location.z : 0.0;
        const double flat = std::sqrt(dx * dx + dy * dy);
        const int32_t yaw = ToAngle(std::atan2(dy, dx));
        const int32_t pitch = free3d ? ToAngle(std::atan2(-dz, flat)) : 0;
        movementDir = DirectionOf(pitch, yaw);
        moveYaw = yaw;
        turning = 1;
        const double left = std::sqrt(flat * flat + dz * dz);
        // Within one tick's walk the pawn is put on the point, as another step could overshoot. At
        // 0.02 s and speed 5 that distance is 0.1. On foot the height difference is ignored.
        if (location.Equals(movePoint) || left < double(dt * walkSpeedS)) {
            SetLocationOnFloor(location, movePoint, false);
            movingToPoint = 0;
            moveBits &= ~kMoveForward;
            movementDir = { 0, 0, 0 };
            moveYaw = baseYaw;
            moveChanged = 1;
        }
    } else if (!movingToPoint && !riding) {
        UpdateMovementDir();
    }

    // The idle action of a pawn that stands on its own.
    if (moveBits == 0 && !standActionPlaying && jumpState == 0 && !standPose && !riding && !carrier) {
        // Time counts only in ticks where the pawn stands free; after an action a new random wait
        // is drawn.
        idleClock += dt;
        if (idleClock > idleTime && animSet == kAnimSetLand) {
            PlayAnim(LandSet().standAction, 1, 1.0f, animTween, 0, true, false);
            standActionPlaying = 1;
            idleClock = 0;
            idleTime = kMaxIdleTime * FRand();
        }
    }

    // Several changes since the last tick lead to one animation choice here. It follows
    // UpdateMovementDir, which may itself raise the flag.
    if (moveChanged && !riding && !carrier) {
        UpdateMovementAnim();
        moveChanged = 0;
    }

    // One fade runs at a time: while the split fade lasts, the main fade stands still, since both
    // write the same channel weights.
    if (splitFading)
        TickSplitFade(dt);
    else
        TickMainFade(dt);

    // The spine follows its target in plain integer steps.
    const int32_t spineStep = int32_t(dt * headrotSpeed);
    int32_t& spine = boneTwist[0].roll;
    const int32_t spineTarget = boneTwistTarget[0].roll;
    if (spine != spineTarget) {
        if (spine < spineTarget)
            spine = spine + spineStep < spineTarget ? spine + spineStep : spineTarget;
        else
            spine = spine - spineStep > spineTarget ? spine - spineStep : spineTarget;
        if (!crawl)
            SetBoneControl(boneMiddle, boneTwist[0], true, false);
    }

    // Comes after UpdateMovementAnim, which clears the head target, and before UpdateHeadLook,
    // which moves the head toward it.
    if (lookAtOn)
        AimHeadAtLookPoint();
    UpdateHeadLook(dt);

    // Runs after the direction is settled. A ridden or carried pawn gets its place from the bone
    // below instead.
    if (physicMode != PPM_None && !riding && !carrier) {
        const auto start = std::chrono::steady_clock::now();
        Physics(dt);
        TheStats->physicsCycles += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    // A flying pawn leans into its turns.
    if (physicMode == kPawnFlying && !IsZero(velocity)) {
        // Measures the yaw turned since the start of this tick. More than 500 units one way rolls
        // the pawn to the opposite sign; less levels it again.
        const int32_t turned = AngleDelta(startYaw, rotation.yaw, int32_t(dt * kYawTurnRate));
        moveRoll = turned > kBankThreshold ? -kBankRoll : (turned < -kBankThreshold ? kBankRoll : 0);
        rotation.roll = AngleApproach(rotation.roll, moveRoll, int32_t(dt * kBankTurnRate));
    }

    if ((selfRotSpeed.pitch & 0xFFFF) || (selfRotSpeed.yaw & 0xFFFF) || (selfRotSpeed.roll & 0xFFFF)) {
        if (level)
            level->PlaceActor(this, location, AddRotators(rotation, selfRotSpeed));
    }

    // The mount must move first, or the rider would be placed on the bone's position from the tick
    // before.
    if (riding && mount) {
        mount->Tick(dt);
        PlaceOnMountBone();
    }
    if (carrier)
        PlaceOnCarrierBone();

    if (geomInstance)
        geomInstance->Update(dt);
    // A child's tick may detach it: walk by index.
    for (int32_t i = 0; i < children.Count(); ++i) {
        KActor* child = children[i];
        UpdateChild(child);
        child->Tick(dt);
    }
}

// ---------------------------------------------------------------------------
// Mounts

KPawn* KPawn::SetMount(KPawn* m)
{
    // Returns the mount held before, or null; a null argument dismounts.
    KPawn* previous = mount;
    KLevel* home = HomeLevel();
    if (m) {
        KPawn* old = riding ? mount : nullptr;
        mount = m;
        riding = 1;
        // The rider's Tick drives the mount from now on, so the level must not tick it a second
        // time.
        m->isSkipLvlTick = true;
        if (old) {
            // A change of mount passes on the old mount's movement; a first mounting moves the
            // rider's own bits down and clears them.
            m->moveBits = old->moveBits;
        } else {
            m->moveBits = moveBits;
            moveBits = 0;
            // riding is already set, so this reaches the new mount and gives it the rider's yaw as
            // its base.
            TurnTo(rotation.yaw);
            StopTurn();
            boneTwistTarget[0] = { 0, 0, 0 };
            boneTwistTarget[1] = { 0, 0, 0 };
        }
        attachBone = boneOnMount;
        attachLocation = { 0, 0, 0 };
        attachRotation = { 0, 0, 0 };
        PlayAnim(relaxOnMount, -1, 1.0f, animTween, 0, true, false);
        // Channel 1 starts at halfBone, leaving the mounted pose to channel 0 below it.
        SetAnimChannelBone(1, halfBone);
        return previous;
    }

    // Cleared first, so that TurnTo and StopTurn at the end act on this pawn and not on the old
    // mount.
    mount = nullptr;
    riding = 0;
    if (previous) {
        // The rider goes on in the mount's state: dismounting in the air or in water must not
        // leave it walking.
        moveBits = previous->moveBits;
        physicMode = previous->physicMode;
        animSet = previous->animSet;
        jumpState = previous->jumpState;
        previous->isSkipLvlTick = false;
    }
    if (physicMode == PPM_Walking) {
        if (home) {
            const float h = BoxHeight();
            // Raised by its own height and then swept down two units further, the pawn comes to
            // rest on the floor it meets. With height 2 it goes up 2 and down as far as 4.
            home->PlaceActor(this, location + KVector { 0, 0, h }, rotation);
            LineCheckResult hits;
            home->MoveActor(this, KVector { 0, 0, -(h + 2) }, rotation, &hits);
        }
        SettleOnFloor(999);
    } else {
        if (physicMode != kPawnFlying) {
            // Falling is the default that PlaceAndCheckWater replaces with swimming when the water
            // is deep enough; SetLocationOnFloor then acts on the result.
            physicMode = PPM_Falling;
            PlaceAndCheckWater();
        }
        SetLocationOnFloor(location, location, false);
    }
    moveChanged = 1;
    SetAnimChannelBone(1, KName());
    TurnTo(rotation.yaw);
    StopTurn();
    return previous;
}

bool KPawn::PlaceOnBoneOf(KPawn* m)
{
    KLevel* home = HomeLevel();
    if (!m || !home)
        return false;
    KVector at;
    KRotator turn;
    KMatrix bone;
    if (m->SkelInstance() && m->GetBoneMatrixByName(boneOnMount, &bone)) {
        const KRotator r = bone.ToRotator();
        // The bone matrix is relative to the mount, so the mount's world matrix is applied before
        // the offset is transformed. Without a skeleton or that bone, the offset counts from the
        // mount's location.
        const KMatrix placed = KMatrix::Multiply(bone, m->worldMatrix);
        at = placed.TransformPoint(attachLocation);
        turn = AddRotators(AddRotators(m->rotation, r), attachRotation);
    } else {
        at = m->location + attachLocation;
        turn = AddRotators(m->rotation, attachRotation);
    }
    return home->PlaceActor(this, at, turn);
}

bool KPawn::PlaceOnMountBone()
{
    return PlaceOnBoneOf(mount);
}

bool KPawn::PlaceOnCarrierBone()
{
    return PlaceOnBoneOf(carrier);
}

// ---------------------------------------------------------------------------
// Placement

bool KPawn::SetLocationOnFloor(KVector from, KVector to, bool farSearch)
{
    KLevel* home = HomeLevel();
    // Ends the jump state before the pawn is set down.
    if (physicMode == PPM_Falling)
        OnLanded(0, 0, 0);
    // Swimmers and fliers need no floor, so they go straight to the point. A swimmer already there
    // is not placed again.
    if ((physicMode == PPM_Swimming || physicMode == kPawnFlying) && scaleIsEnd) {
        if (!(to.Equals(from) && physicMode == PPM_Swimming)) {
            pendingLocation = { to.x, to.y, to.z - visualFloorOffset };
            if (home)
                home->PlaceActor(this, to, rotation);
        }
        return true;
    }
    if (!home)
        return false;

    ApplyPendingPlacement();
    // The search reaches this far above and below the point, half as far again for a far search.
    const float h = farSearch ? correctStepUp * 1.5f : correctStepUp;
    const KVector extent = ScaleVector(boundBox.max - boundBox.min, 0.5f);
    const KVector start = to + KVector { 0, 0, h };
    const KVector end = to - KVector { 0, 0, h };
    LineCheckResult hits;
    BlockingFilter filter;
    const bool found = home->LineCheckNearest(start, end, extent, this, &filter, &hits, false) && hits.time < 1;

    if (!found) {
        // Let the pawn fall for up to nine seconds of simulated time.
        const KVector remembered = location;
        // At 0.02 s a step this allows about 450 falling steps. Still falling after that, the pawn
        // goes back to where it was. The result is false even if it lands, because no floor was
        // found at the point itself.
        float budget = 9.0f;
        do {
            PhysFalling(0.02f);
            budget -= 0.02f;
        } while (budget > 0 && physicMode == PPM_Falling);
        if (physicMode == PPM_Walking)
            SettleOnFloor(999);
        else if (physicMode != PPM_Swimming)
            home->PlaceActor(this, remembered, rotation);
        return false;
    }

    const float bh = BoxHeight();
    // Turns the hit time back into a height: with to.z 10, h 1 and time 0.25 the box is placed at
    // 10.5.
    home->PlaceActor(this, KVector { to.x, to.y, to.z + h - 2 * h * hits.time }, rotation);
    LineCheckResult moveHits;
    // Lifting by half the height and sweeping down further lets the collision move decide the
    // resting height.
    home->MoveActor(this, KVector { 0, 0, bh * 0.5f }, rotation, &moveHits);
    home->MoveActor(this, KVector { 0, 0, -(bh + 2.4f) }, rotation, &moveHits);
    SettleOnFloor(999);
    physicMode = PPM_Walking;
    // Let the drawn offset settle as if the pawn walked for three seconds.
    const KVector kept = velocity;
    // A made-up speed serves the settling steps, 34 of them at 0.09 s; the real velocity is put
    // back afterwards.
    velocity = { 1, 0, 0 };
    for (float budget = 3.0f; budget > 0; budget -= 0.09f) {
        ApplyPendingPlacement();
        SettleOnFloor(0.09f);
    }
    velocity = kept;
    return true;
}

void KPawn::PlaceAndCheckWater()
{
    const KVector raised = location + KVector { 0, 0, kWaterPlaceRaise };
    pendingLocation = raised;
    visualFloorOffset = -kWaterPlaceRaise;
    if (KLevel* home = HomeLevel())
        home->PlaceActor(this, raised, rotation);
    const float z = raised.z;
    const float h = BoxHeight();
    float water = 0;
    // With location.z 0 and height 2, water above 0.65 makes the pawn swim. Below 0.86 it counts
    // as at the surface, so water at 0.7 gives a surface swimmer and 1.0 a submerged one.
    if (GetWaterHeight(location, &water) && h * 0.3f + (z - 1.38f) < water) {
        physicMode = PPM_Swimming;
        animSet = kAnimSetWater;
        moveChanged = 1;
        atSurface = 0;
        if (h * 0.4f + (z - 1.37f) > water) {
            atSurface = 1;
            swimUpSpeed = 0;
        }
    }
}

void KPawn::OnLanded(float vx, float vy, float vz)
{
    moveBits &= ~kMoveUp;
    // A jump that ends in water skips the landing animation; elsewhere state 3 plays it once.
    if (jumpState == 1 || jumpState == 2)
        jumpState = physicMode == PPM_Swimming ? 0 : 3;
    UpdateMovementAnim();
}

void KPawn::AlignToFloor()
{
    const KVector& n = floorNormal;
    const KVector facing { LookupCos(rotation.yaw), LookupSin(rotation.yaw), 0 };
    const float along = facing.x * n.x + facing.y * n.y + facing.z * n.z;
    // Removes the part of the facing that points along the normal, leaving the direction along the
    // floor. This needs a normal of unit length.
    const KVector f = facing - ScaleVector(n, along);
    // Facing +x with normal (0.6, 0, 0.8), f is (0.64, 0, -0.48) and the pitch about 6712, nose
    // down the slope. Only the target is set; Tick does the turning.
    movePitch = ToAngle(std::atan2(double(-f.z), std::sqrt(double(f.x) * f.x + double(f.y) * f.y)));
    if (pitchOnlyAlign)
        return;
    // The cross product of normal and facing is the sideways direction along the floor, and its
    // slope gives the roll.
    const KVector side { n.y * f.z - n.z * f.y, n.z * f.x - n.x * f.z, n.x * f.y - n.y * f.x };
    moveRoll = ToAngle(std::atan2(double(-side.z), std::sqrt(double(side.x) * side.x + double(side.y) * side.y)));
}
