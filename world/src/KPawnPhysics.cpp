// The pawn's physics: fixed sub-steps of walking, falling, sliding,
// swimming or flying through the level's swept moves, and the settling of
// the drawn pawn on the floor below its logical location.
#include "KPawn.h"

#include "KLevel.h"
#include "LineCheckResult.h"

#include <cmath>

namespace {

// The sub-step a pawn without a usable physicDelta runs.
constexpr float kDefaultPhysicDelta = 0.02f;
// A settle of this many seconds places the drawn pawn at once.
constexpr float kSettleAtOnce = 999.0f;
// Depth of the floor probes below the box bottom.
constexpr float kSettleProbe = 3.99f;
constexpr float kFlySettleProbe = 3.0f;
constexpr float kWalkProbe = 2.7f;
constexpr float kSteepProbe = 2.0f;
// The drawn pawn hangs at most this far below the slope allowance.
constexpr float kSettleHang = 1.35f;
// A walk onto a floor more than this far down is a fall.
constexpr float kLedgeDrop = 0.9f;
// The vertical speed kept when walking off a ledge lies in this range.
constexpr float kLedgeMinVz = -3.0f;
constexpr float kLedgeMaxVz = 4.0f;
// A steep floor slides the pawn when it runs on for more than this.
constexpr float kSlideRun = 2.0f;
// The minimum sliding time after walking onto a steep floor.
constexpr float kMinSlideTime = 0.9f;
// A sliding floor this flat (normal z strictly above) ends the slide.
constexpr float kFlatSlideZ = 0.86f;
// Moves more than this much into a wall (cosine) slide along it.
constexpr float kSlideFacing = 0.86f;
// Swimming: the water line of the body and the surface clamp.
constexpr float kWaterLine = 1.38f;
// A pawn clamped at the surface rests at water + 1.37 - 0.12 * h, which is 0.01 + 0.02 * h below
// the limit InWater tests with kWaterLine. Raising this line or lowering the other could leave a
// clamped swimmer that no longer counts as in the water.
constexpr float kSurfaceLine = 1.37f;
constexpr float kStrokeGrowth = 0.54f;
// Flying: the lift that holds a pawn level.
constexpr float kLevelLift = 9.8f;

// The horizontal part made unit length; (0, 0, 1) when there is none.
KVector Flattened(const KVector& v)
{
    return Normalized(KVector { v.x, v.y, 0 });
}

bool Negligible(const KVector& v)
{
    return std::fabs(v.x) < kNoMove && std::fabs(v.y) < kNoMove && std::fabs(v.z) < kNoMove;
}

// v without its part along the unit normal n.
KVector AlongPlane(const KVector& v, const KVector& n)
{
    return v - ScaleVector(n, Dot(v, n));
}

// Straight down along the floor of normal n.
KVector Downhill(const KVector& n)
{
    // This is (0, 0, -1) with its part along n removed, written out for a unit n. For n = (0.6, 0,
    // 0.8) the raw vector is (0.48, 0, -0.36), which normalizes to (0.8, 0, -0.6). A level floor
    // has no downhill, so callers must rule that case out before relying on the direction.
    return Normalized(KVector { n.z * n.x, n.z * n.y, -(n.x * n.x + n.y * n.y) });
}

} // namespace

// ---------------------------------------------------------------------------
// Stepping

void KPawn::Physics(float dt)
{
    // Between frames the actor stands at its drawn location. It has to go back to the logical one
    // before the first sub-step, or the visual offset would feed into the simulation.
    ApplyPendingPlacement();
    // A step of zero or less would never use up the frame.
    const float step = physicDelta > 0 ? physicDelta : kDefaultPhysicDelta;
    // Runs one sub-step in the mode held on entry. If the handler switches modes, the new one
    // first runs on the next sub-step, and OnPhysicsModeChanged gets the old mode once the handler
    // is done.
    auto runStep = [this](float stepTime) {
        const int32_t oldMode = physicMode;
        switch (physicMode) {
        case PPM_Walking:
            PhysWalking(stepTime);
            break;
        case PPM_Sliding:
            PhysSliding(stepTime);
            break;
        case PPM_Falling:
            PhysFalling(stepTime);
            break;
        case PPM_Swimming:
            PhysSwimming(stepTime);
            break;
        case kPawnFlying:
            PhysFlying(stepTime);
            break;
        default:
            break;
        }
        if (physicMode != oldMode)
            OnPhysicsModeChanged(oldMode);
    };
    float rest = dt;
    // With dt = 0.05 and step = 0.02 this runs two full steps and leaves about 0.01, which then
    // runs as one shorter step. That same leftover, not the whole dt, goes on to FinishPhysics.
    while (rest >= step) {
        rest -= step;
        runStep(step);
    }
    if (rest > 0 && rest < step)
        runStep(rest);
    FinishPhysics(rest);
}

void KPawn::FinishPhysics(float dt)
{
    SettleOnFloor(dt);
}

void KPawn::ApplyPendingPlacement()
{
    // pendingPlaced is a float used as a flag: exactly 1 means SettleOnFloor has moved the actor
    // away from pendingLocation. Clearing it below keeps a second call from pulling the pawn back
    // to an old place.
    if (pendingPlaced != 1.0f)
        return;
    if (KLevel* home = HomeLevel())
        home->PlaceActor(this, pendingLocation, rotation);
    pendingPlaced = 0;
}

// ---------------------------------------------------------------------------
// The drawn location

void KPawn::SettleOnFloor(float dt)
{
    KLevel* home = HomeLevel();
    if (!home)
        return;
    const KVector p = location;
    const float h = BoxHeight();
    const KVector raised { p.x, p.y, p.z + h * 0.5f };
    // Saved before the moves below shift the actor, since location itself is about to become the
    // drawn position. The next Physics call restores this value.
    pendingLocation = p;
    LineCheckResult probe;

    // floorNormal stands for the given normal while the pawn aligns.
    auto alignTo = [this](const KVector& normal) {
        // AlignToFloor takes no normal, so the member is swapped for the call and put back. The
        // drawn pawn can then tilt to a probed floor without changing the normal the movement code
        // relies on.
        const KVector saved = floorNormal;
        floorNormal = normal;
        AlignToFloor();
        floorNormal = saved;
    };

    // An exact comparison: the caller must pass this very value to get the immediate settle. It
    // skips the blend and the hang limit and stores whatever offset the probe finds.
    if (dt == kSettleAtOnce) {
        home->PlaceActor(this, raised, rotation);
        home->MoveActorVertical(this, -(h + kSettleProbe), &probe);
        visualFloorOffset = location.z - p.z;
        if (crawl) {
            if (physicMode == PPM_Swimming)
                alignTo({ 0, 0, 1 });
            else
                alignTo(probe.time < 1 ? probe.normal : floorNormal);
        }
        pendingPlaced = 1.0f;
        return;
    }

    // How far a box corner hangs over the downhill side of a slope.
    const float halfWidth = (boundBox.max.x - boundBox.min.x) * 0.5f;
    const float halfDepth = (boundBox.max.y - boundBox.min.y) * 0.5f;
    // Half the diagonal of the box's footprint, the furthest a corner lies from the centre
    // whichever way the slope faces.
    const float reach = std::sqrt(halfWidth * halfWidth + halfDepth * halfDepth);
    float allowance = 0;
    const KVector t = Downhill(floorNormal);
    // The first two tests keep out a level floor, where the division below would be by zero. The
    // limit on t.z leaves out slopes steeper than about 59 degrees.
    if ((std::fabs(t.x) >= kNoMove || std::fabs(t.y) >= kNoMove) && t.z > -0.86f && t.z < 0) {
        // The allowance is negative, the drop of the slope across one reach. With t = (0.8, 0,
        // -0.6) and reach = 1 it is -0.75.
        allowance = reach * t.z / std::sqrt(t.x * t.x + t.y * t.y);
        if (allowance > reach)
            allowance = reach;
    }

    const bool falling = physicMode == PPM_Falling;
    const bool swimming = physicMode == PPM_Swimming;
    const bool flying = physicMode == kPawnFlying;
    // Falling, swimming and flying start from the offset of the last floor settle and do not store
    // a new one, so the pawn keeps its drawn height when it leaves the ground.
    float offset = visualFloorOffset;
    KVector probeNormal = floorNormal;
    if (!falling && !swimming && !flying) {
        // Starting half a box higher lets the downward sweep meet a floor that the logical box
        // already touches or slightly overlaps.
        home->PlaceActor(this, raised, rotation);
        home->MoveActorVertical(this, -(h + kSettleProbe), &probe);
        if (probe.time < 1)
            probeNormal = probe.normal;
        offset = location.z - p.z;
        // With reach = 1 the pawn may be drawn up to 2.35 below its logical location. A probe that
        // ends 3 below is over the limit, so the offset becomes -1.35 on level ground, or -2.1
        // with an allowance of -0.75.
        if (reach + kSettleHang < -offset) {
            offset = allowance - kSettleHang;
            home->PlaceActor(this, { p.x, p.y, p.z + offset }, rotation);
        }
        if (floorBlend > 0) {
            const float moved = dt * Length(velocity);
            // The weight runs out over 0.3 units of travel, not over time, so a pawn standing
            // still does not drift. From a weight of 1, moving 0.15 leaves 0.5: an old offset of 0
            // and a probed one of -1 then give -0.5.
            floorBlend -= moved > 0.3f ? 1.0f : moved * 3.3333333f;
            // A weight below zero would push the drawn pawn past the floor.
            if (floorBlend < 0)
                floorBlend = 0;
            offset = offset + floorBlend * (visualFloorOffset - offset);
            home->PlaceActor(this, { p.x, p.y, p.z + offset }, rotation);
        }
        // Stores the blended value, so the next blend starts from where the pawn was last drawn
        // and does not jump.
        visualFloorOffset = offset;
    }

    if (crawl && !swimming && !flying)
        alignTo(falling ? KVector { 0, 0, 1 } : probeNormal);

    if (falling) {
        home->PlaceActor(this, { p.x, p.y, p.z + visualFloorOffset }, rotation);
    } else if (swimming) {
        home->PlaceActor(this, raised, rotation);
        home->MoveActorVertical(this, -(h + kSettleProbe), &probe);
        // The probe has already lowered the actor. It is lifted again only if the kept offset is
        // higher, so the floor acts as a lower bound and the pawn is not drawn sunk into the bed.
        if (p.z + offset > location.z)
            home->PlaceActor(this, { p.x, p.y, p.z + offset }, rotation);
        float water = 0;
        const bool hasWater = GetWaterHeight(location, &water);
        // A swimmer whose feet find a walkable shore walks out.
        if (probe.time < 1 && hasWater && h * 0.1f + location.z > water && probe.normal.z > home->minFloorZ) {
            physicMode = PPM_Walking;
            moveChanged = 1;
            animSet = moveAnimFly ? kAnimSetLandFly : kAnimSetLand;
        }
    } else if (flying) {
        home->PlaceActor(this, raised, rotation);
        home->MoveActor(this, { 0, 0, -(h + kFlySettleProbe) }, rotation, &probe);
        if (p.z + offset > location.z)
            home->PlaceActor(this, { p.x, p.y, p.z + offset }, rotation);
    }
    pendingPlaced = 1.0f;
}

// ---------------------------------------------------------------------------
// Walking

void KPawn::PhysWalking(float dt)
{
    KLevel* home = HomeLevel();
    const float s = OwnSpeed(true);
    // This exit comes before the push is read, so a pawn without speed is not pushed and its push
    // time does not run down.
    if (s <= 0 || !home) {
        velocity = { 0, 0, 0 };
        return;
    }
    const float h = BoxHeight();
    // Its length sets how far the slide trial below reaches. On a floor with n = (0.8, 0, 0.6) the
    // part along the slope is (1.92, 0, -2.56), 3.2 units long, so more than 62.5% of it must be
    // free to pass kSlideRun.
    const KVector gravityPull { 0, 0, -4 };

    if (floorNormal.z > 0 && floorNormal.z < home->minFloorZ) {
        // Too steep to stand on: the input is ignored and the pawn is pushed
        // downhill.
        const KVector g = AlongPlane(gravityPull, floorNormal);
        LineCheckResult hit;
        if (home->MoveActor(this, ScaleVector(g, 0.1f * dt * home->gravity), rotation, &hit) && hit.time > 0) {
            LineCheckResult floor;
            // This sweep is a real move as well as a probe: it sets the pawn down on the slope it
            // was just pushed along.
            if (home->MoveActor(this, { 0, 0, -(h + kSteepProbe) }, rotation, &floor))
                floorNormal = floor.normal;
        }
        return;
    }

    KVector d { dt * s * movementDir.x, dt * s * movementDir.y, 0 };
    const KVector push = IsLocalPlayer() ? KVector { 0, 0, 0 } : ScaleVector(pushVelocity, dt);
    if (d.x == 0 && d.y == 0 && d.z == 0) {
        // The pushed bit is refreshed only while the pawn has no movement of its own, and
        // moveChanged is raised only when the bit flips, not on each sub-step.
        const uint32_t pushed = Negligible(push) ? 0 : kMovePushed;
        if ((moveBits & kMovePushed) != pushed) {
            moveBits = (moveBits & ~kMovePushed) | pushed;
            moveChanged = 1;
        }
    }
    d = d + push;
    CountDownPush(dt);
    if (Negligible(d)) {
        velocity = { 0, 0, 0 };
        return;
    }

    const KVector start = location;
    LineCheckResult hit;
    if (!home->MoveActor(this, d, rotation, &hit))
        return;
    // hit.time is the fraction of the move completed, so 1 - hit.time of it is left for StepUp to
    // spend on climbing or sliding.
    if (hit.time < 1) {
        KVector rest = ScaleVector(d, 1 - hit.time);
        if (!Negligible(rest))
            StepUp(Normalized(rest), rest, hit);
    }

    // The floor below: up half the box, then down past its bottom.
    const KVector beforeProbe = location;
    LineCheckResult ignored;
    home->MoveActor(this, { 0, 0, h * 0.5f }, rotation, &ignored);
    LineCheckResult probe;
    // When floor is found the pawn stays where this sweep ends, and that is how it follows slopes
    // and steps down. A drop of 0.5 is followed this way, while one of 1.2 exceeds kLedgeDrop and
    // becomes a fall.
    home->MoveActor(this, { 0, 0, -(h + kWalkProbe) }, rotation, &probe);
    velocity = ScaleVector(location - start, 1.0f / dt);
    animSet = moveAnimFly ? kAnimSetLandFly : kAnimSetLand;

    if (probe.time >= 1 || location.z < beforeProbe.z - kLedgeDrop) {
        floorBlend = 0;
        // Tested while the pawn is still at the lowered probe position, so stepping off a bank
        // goes straight to swimming. Once the actor is put back up, the same test could fail.
        if (InWater()) {
            EnterWater();
            return;
        }
        home->PlaceActor(this, beforeProbe, rotation);
        // Recomputed from the position before the probe, or the downward sweep would count as
        // falling speed. A vertical speed outside the range is dropped to zero, not clamped to its
        // nearer end.
        velocity = ScaleVector(beforeProbe - start, 1.0f / dt);
        if (velocity.z < kLedgeMinVz || velocity.z > kLedgeMaxVz)
            velocity.z = 0;
        if (flyEnabled) {
            physicMode = kPawnFlying;
            moveChanged = 1;
        } else {
            physicMode = PPM_Falling;
            jumpState = 2;
        }
        return;
    }

    const KVector previousNormal = floorNormal;
    floorNormal = probe.normal;
    if (crawl)
        AlignToFloor();
    if (floorNormal.z <= home->minFloorZ) {
        const KVector onFloor = location;
        const KVector g = AlongPlane(gravityPull, floorNormal);
        // The actual displacement is compared with the downhill direction, so moving straight
        // across the slope, where the product is 0, is refused as well. Position and normal are
        // both restored, leaving the pawn on its previous floor.
        if (Dot(Normalized(onFloor - start), Normalized(g)) <= 0) {
            // No walking up the steep part.
            home->PlaceActor(this, start, rotation);
            floorNormal = previousNormal;
            return;
        }
        // The move only measures how far the slope runs freely. The pawn is put back before the
        // result is used, so a short steep patch gives a small downhill nudge instead of a slide.
        LineCheckResult trial;
        const bool moved = home->MoveActor(this, g, rotation, &trial);
        home->PlaceActor(this, onFloor, rotation);
        if (moved && Length(g) * trial.time > kSlideRun) {
            physicMode = PPM_Sliding;
            slideTime = kMinSlideTime;
            return;
        }
        home->MoveActor(this, ScaleVector(g, 0.1f * dt * home->gravity), rotation, &ignored);
        LineCheckResult floor;
        home->MoveActor(this, { 0, 0, -(h + kSteepProbe) }, rotation, &floor);
        floorNormal = floor.normal;
    }
    if (InWater()) {
        floorBlend = 0;
        EnterWater();
    }
}

// Raises the pawn by k, repeats the blocked move and lowers it by k again. If it is still blocked,
// it either climbs once more or slides along the wall. PhysWalking probes the floor afterwards, so
// the final height is settled there.
void KPawn::StepUp(const KVector& dir, KVector& delta, const LineCheckResult& hit)
{
    KLevel* home = HomeLevel();
    if (!home)
        return;
    const float k = home->stepUpHeight * 0.2f + 0.09f;
    const KVector before = location;
    LineCheckResult moved;
    const LineCheckResult* last = &hit;

    // Near-vertical walls and walkable surfaces are worth climbing. Other slopes skip the lift,
    // and the original hit then drives the slide below.
    if (std::fabs(hit.normal.z) < 0.1f || hit.normal.z > home->minFloorZ) {
        LineCheckResult up;
        if (!home->MoveActor(this, { 0, 0, k }, rotation, &up))
            return;
        if (!home->MoveActor(this, delta, rotation, &moved))
            return;
        last = &moved;
    }

    const float t = last->time;
    if (t < 1) {
        // For a delta 2 units long, being blocked at t = 0.5 gives 2 and climbs again, while t =
        // 0.3 gives 1.2 and slides. The recursion ends because the remainder shrinks each time and
        // a delta of 1.2 or shorter cannot pass this test.
        if (t * Dot(delta, delta) > 1.44f) {
            // Blocked late on a long move: down again and climb from there.
            LineCheckResult down;
            if (home->MoveActor(this, { 0, 0, -k }, rotation, &down)) {
                KVector rest = ScaleVector(delta, 1 - t);
                StepUp(dir, rest, down);
            }
            return;
        }
        const KVector n = Flattened(last->normal);
        KVector v = ScaleVector(AlongPlane(delta, n), 1 - t);
        // Flattened returns z = 0 for a wall with any horizontal part and z = 1 for a purely
        // horizontal surface. In the first case the slide starts over from the original spot,
        // raised by k.
        if (n.z < home->minFloorZ) {
            LineCheckResult up;
            home->PlaceActor(this, before, rotation);
            home->MoveActor(this, { 0, 0, k }, rotation, &up);
        }
        if (Dot(v, delta) >= 0) {
            LineCheckResult slide;
            if (home->MoveActor(this, v, rotation, &slide) && slide.time < 1) {
                SlideAlongCrease(dir, v, slide.normal, n, slide.time);
                home->MoveActor(this, v, rotation, &slide);
            }
        }
    }
    // Undoes the lift. Without it the pawn would gain k with each blocked step.
    LineCheckResult down;
    home->MoveActor(this, { 0, 0, -k }, rotation, &down);
}

void KPawn::SlideAlongWall(const KVector& dir, KVector& delta, const LineCheckResult& hit)
{
    SlideAlong(dir, delta, hit, hit.normal);
}

// With a horizontal normal the slide leaves delta.z as it was, so a tilted bank cannot turn
// forward motion into a climb.
void KPawn::SlideAlongWallFlat(const KVector& dir, KVector& delta, const LineCheckResult& hit)
{
    SlideAlong(dir, delta, hit, Flattened(hit.normal));
}

// Moves along the first surface and, if a second one stops that, makes one last move fitted to
// both. There is no further retry, so the cost per sub-step stays bounded.
void KPawn::SlideAlong(const KVector& dir, const KVector& delta, const LineCheckResult& hit, const KVector& n)
{
    KLevel* home = HomeLevel();
    if (!home || hit.time >= 1)
        return;
    KVector v = ScaleVector(AlongPlane(delta, n), 1 - hit.time);
    if (Dot(v, delta) < 0)
        return;
    LineCheckResult again;
    if (!home->MoveActor(this, v, rotation, &again))
        return;
    if (again.time < 1) {
        SlideAlongCrease(dir, v, again.normal, n, again.time);
        home->MoveActor(this, v, rotation, &again);
    }
}

// Replaces v with what is left of it after the fraction t, bent to respect both surfaces. dir is
// the original heading, which the result must not oppose.
void KPawn::SlideAlongCrease(const KVector& dir, KVector& v, const KVector& na, const KVector& nb, float t)
{
    const float k = 1 - t;
    if (Dot(na, nb) <= 0) {
        // Surfaces facing each other: only the crease between them is open.
        const KVector crease = Normalized(Cross(na, nb));
        // The sign of the cross product does not matter, because it cancels in this projection. In
        // a right-angled corner of two upright walls the crease is vertical, so a horizontal v
        // comes out as zero and the pawn stops.
        v = ScaleVector(crease, Dot(v, crease) * k);
        if (Dot(v, dir) < 0)
            v = ScaleVector(v, -1);
        return;
    }
    v = ScaleVector(AlongPlane(v, na), k);
    // Without this stop, a pawn pressed into a corner could be sent back the way it came and
    // jitter between the walls.
    if (Dot(v, dir) <= 0)
        v = { 0, 0, 0 };
}

// ---------------------------------------------------------------------------
// Falling

void KPawn::PhysFalling(float dt)
{
    KLevel* home = HomeLevel();
    if (!home)
        return;
    velocity.z -= dt * home->gravity * velocityRate;
    // The push shifts the pawn but is not added to velocity, so it does not build up or outlast
    // its time.
    const KVector d = ScaleVector(velocity, dt) + ScaleVector(pushVelocity, dt);
    CountDownPush(dt);

    LineCheckResult hit;
    if (velocity.z > 0) {
        if (!home->MoveActor(this, d, rotation, &hit) || hit.time >= 1)
            return;
        // A ceiling or upright wall met while rising reverses and halves the whole velocity: (4,
        // 0, 6) becomes (-2, 0, -3). A slope too steep to stand on leaves it unchanged.
        if (hit.normal.z <= 0)
            velocity = ScaleVector(velocity, -0.5f);
        else if (hit.normal.z >= home->minFloorZ)
            LandOnFloor();
        return;
    }

    if (!home->MoveActor(this, d, rotation, &hit))
        return;
    if (hit.time < 1) {
        const KVector n = hit.normal;
        const KVector unit = Normalized(velocity);
        // Mirrors the direction of travel at the surface. Heading (0.6, 0, -0.8) into a wall with
        // normal (-1, 0, 0) gives (-0.6, 0, -0.8), still downward, so it bounces. A level floor
        // gives z = 0.8 and lands. A straight drop bounces off slopes steeper than 45 degrees.
        const KVector reflected = unit - ScaleVector(n, 2 * Dot(unit, n));
        if (reflected.z < 0) {
            // Still going down, as against a wall: bounce off it.
            velocity = ScaleVector(reflected, Length(velocity) * 0.4f);
            LineCheckResult bounce;
            home->MoveActor(this, ScaleVector(velocity, (1 - hit.time) * Length(d)), rotation, &bounce);
            return;
        }
        Land(hit.normal);
        return;
    }

    // Nothing on the way down: a floor just under the box still counts.
    const KVector descent = location;
    const float h = BoxHeight();
    LineCheckResult ignored;
    home->MoveActor(this, { 0, 0, h * 0.5f }, rotation, &ignored);
    LineCheckResult probe;
    home->MoveActor(this, { 0, 0, -(h + kWalkProbe) }, rotation, &probe);
    // The floor is accepted only if the sweep stops higher than the fall ended, so this lifts the
    // pawn onto it. x and y come from the fall, and otherwise the whole probe is undone.
    if (probe.time < 1 && location.z > descent.z) {
        home->PlaceActor(this, { descent.x, descent.y, location.z }, rotation);
        Land(probe.normal);
        return;
    }
    home->PlaceActor(this, descent, rotation);
    if (InWater()) {
        physicMode = PPM_Swimming;
        // Called before velocity.z is cleared so that it receives the speed of impact.
        OnLanded(velocity.x, velocity.y, velocity.z);
        velocity.z = 0;
        animSet = kAnimSetWater;
        moveChanged = 1;
    }
}

// Picks between standing and sliding. The trial vector is 3 long before projection, so for n =
// (0.8, 0, 0.6) it measures 2.4 and over five sixths of it must be free. Slopes with a normal z
// above about 0.75 are too gentle to reach kSlideRun at all.
void KPawn::Land(const KVector& normal)
{
    KLevel* home = HomeLevel();
    floorNormal = Normalized(normal);
    if (!home || normal.z >= home->minFloorZ) {
        LandOnFloor();
        return;
    }
    // A slope that runs on far enough is slid down.
    const KVector landing = location;
    const KVector g = AlongPlane({ 0, 0, -3 }, floorNormal);
    LineCheckResult trial;
    const bool moved = home->MoveActor(this, g, rotation, &trial);
    home->PlaceActor(this, landing, rotation);
    if (moved && Length(g) * trial.time > kSlideRun)
        LandOnSlope();
    else
        LandOnFloor();
}

void KPawn::LandOnFloor()
{
    // Starts the blend in SettleOnFloor, which eases the drawn pawn from its airborne offset to
    // the probed floor.
    floorBlend = 1.0f;
    OnLanded(velocity.x, velocity.y, velocity.z);
    velocity.z = 0;
    physicMode = PPM_Walking;
    animSet = moveAnimFly ? kAnimSetLandFly : kAnimSetLand;
}

// Unlike a slide begun by walking, this one does not set slideTime, so the minimum sliding time is
// not renewed here.
void KPawn::LandOnSlope()
{
    floorBlend = 1.0f;
    OnLanded(velocity.x, velocity.y, velocity.z);
    physicMode = PPM_Sliding;
    velocity.z *= 0.5f;
}

// ---------------------------------------------------------------------------
// Sliding, swimming and flying

void KPawn::PhysSliding(float dt)
{
    KLevel* home = HomeLevel();
    if (!home)
        return;
    if (slideTime > 0)
        slideTime -= dt;
    auto land = [this]() {
        // Cleared before OnLanded, so the end of a slide reports no vertical impact, unlike
        // LandOnFloor.
        velocity.z = 0;
        OnLanded(velocity.x, velocity.y, velocity.z);
        physicMode = PPM_Walking;
        animSet = moveAnimFly ? kAnimSetLandFly : kAnimSetLand;
    };

    const KVector n = floorNormal;
    // On a nearly level floor the pawn stays put until slideTime has run out, and only then goes
    // back to walking.
    if (n.z > kFlatSlideZ) {
        if (slideTime <= 0)
            land();
        return;
    }
    const float drop = dt * home->gravity * 0.4f;
    velocity = ScaleVector(Downhill(n), drop);
    // The same direction as Downhill but not normalized, so its length is the sine of the slope.
    // With n = (0.6, 0, 0.8) the pawn covers 0.6 of drop, and steeper floors move it further.
    const KVector move = ScaleVector(KVector { n.z * n.x, n.z * n.y, n.z * n.z - 1 }, drop);
    LineCheckResult hit;
    if (!home->MoveActor(this, move, rotation, &hit))
        return;

    if (hit.time < 1) {
        floorNormal = Normalized(hit.normal);
        if (crawl)
            AlignToFloor();
        // A move blocked almost at once means the pawn is wedged, so the slide ends even on a
        // surface too steep to stand on.
        if (hit.time < 0.001f || floorNormal.z >= home->minFloorZ)
            land();
        return;
    }
    if (InWater()) {
        EnterWater();
        return;
    }
    const KVector before = location;
    const float h = BoxHeight();
    LineCheckResult ignored;
    home->MoveActor(this, { 0, 0, kLedgeDrop }, rotation, &ignored);
    LineCheckResult probe;
    home->MoveActor(this, { 0, 0, -(h + kWalkProbe) }, rotation, &probe);
    // A floor within reach keeps the slide going from the lowered position, which holds the pawn
    // to the slope. With no floor the probe is undone and the pawn falls, upright again.
    if (probe.time < 1) {
        floorNormal = probe.normal;
        if (floorNormal.z > home->minFloorZ) {
            if (crawl)
                AlignToFloor();
            if (slideTime <= 0)
                land();
        }
        return;
    }
    home->PlaceActor(this, before, rotation);
    physicMode = PPM_Falling;
    floorNormal = { 0, 0, 1 };
    if (crawl)
        AlignToFloor();
}

void KPawn::PhysSwimming(float dt)
{
    KLevel* home = HomeLevel();
    if (curSpeed < 0 || !home) {
        velocity = { 0, 0, 0 };
        return;
    }
    // A stroke has to be started at 1 or more from outside this function. It then grows by 0.54 of
    // jumpSpeedS per second, and a value past jumpSpeedS is cut back on the next sub-step.
    if (swimUpSpeed < 1)
        swimUpSpeed = 0;
    else if (swimUpSpeed > jumpSpeedS)
        swimUpSpeed = jumpSpeedS;
    else
        swimUpSpeed += jumpSpeedS * dt * kStrokeGrowth;

    const float s = OwnSpeed(false);
    KVector d = ScaleVector(movementDir, dt * s);
    if (swimUpSpeed > 0)
        d.z += dt * swimUpSpeed;
    else
        swimUpSpeed = 0;
    if (Negligible(d)) {
        floorNormal = { 0, 0, 1 };
        velocity = { 0, 0, 0 };
        return;
    }
    d = d + ScaleVector(pushVelocity, dt);
    CountDownPush(dt);

    const float h = BoxHeight();
    const KVector start = location;
    LineCheckResult hit;
    if (!MoveSliding(d, hit))
        return;
    KVector rest = ScaleVector(d, 1 - hit.time);
    float startWater = 0;
    // A steep bank at the surface: slide along it horizontally only.
    if (hit.time < 1 && !Negligible(rest) && GetWaterHeight(start, &startWater)
        && h * 0.12f + (location.z - kSurfaceLine) > startWater && hit.normal.z < home->minFloorZ) {
        // Returning to the start drops the sloped slide already made by MoveSliding, which could
        // have carried the swimmer up the bank and out of the water.
        home->PlaceActor(this, start, rotation);
        SlideAlongWallFlat(Normalized(rest), rest, hit);
    }

    velocity = ScaleVector(location - start, 1.0f / dt);
    floorNormal = { 0, 0, 1 };
    float water = 0;
    const bool hasWater = GetWaterHeight(location, &water);
    atSurface = 0;
    if (hasWater) {
        // Two thresholds: with h = 5, rising above water + 0.37 marks the surface and ends the
        // stroke, while rising above water + 0.77 also sets the pawn back to exactly that height.
        if (location.z - kSurfaceLine + h * 0.2f > water) {
            atSurface = 1;
            swimUpSpeed = 0;
        }
        if (location.z - kSurfaceLine + h * 0.12f > water) {
            home->PlaceActor(this, { location.x, location.y, water + kSurfaceLine - h * 0.12f }, rotation);
            atSurface = 1;
            swimUpSpeed = 0;
        }
    }
    // Where there is water, the clamp has just left the pawn 0.02 * h under this line, so in
    // practice it is leaving the water's area that starts the fall.
    if (!hasWater || h * 0.1f + (location.z - kSurfaceLine) > water) {
        physicMode = PPM_Falling;
        jumpState = 2;
        swimUpSpeed = 0;
        moveChanged = 1;
    }
}

void KPawn::PhysFlying(float dt)
{
    KLevel* home = HomeLevel();
    const float s = OwnSpeed(false);
    if (s < 0 || !home) {
        velocity = { 0, 0, 0 };
        return;
    }
    // A climb lasts only while flyUpSpeed is at least 1. Below that the climb and any extra lift
    // are cancelled together.
    if (flyUpSpeed < 1) {
        flyUpSpeed = 0;
        takeOffLift = kLevelLift;
    }
    if (takeOffLift > kLevelLift) {
        takeOffLift -= dt;
        if (takeOffLift < kLevelLift)
            takeOffLift = kLevelLift;
    }
    KVector d { dt * s * movementDir.x, dt * s * movementDir.y, dt * flyUpSpeed + dt * s * movementDir.z };
    // Only lift above the level value speeds up the climb, and that excess fades by 1 per second.
    // A lift of 12.8 with dt = 0.02 drops to 12.78 and adds about 0.06 to flyUpSpeed, which takes
    // effect in the next sub-step.
    flyUpSpeed += dt * (takeOffLift - kLevelLift);
    if (flyUpSpeed < 0)
        flyUpSpeed = 0;
    if (flyUpSpeed > 3 * jumpSpeedS) {
        flyUpSpeed = 3 * jumpSpeedS;
        takeOffLift = kLevelLift;
    }
    if (Negligible(d)) {
        velocity = { 0, 0, 0 };
        return;
    }
    d = d + ScaleVector(pushVelocity, dt);
    CountDownPush(dt);

    const KVector start = location;
    LineCheckResult hit;
    if (!MoveSliding(d, hit))
        return;
    velocity = ScaleVector(location - start, 1.0f / dt);
    // Leaving the permitted height band undoes the whole move, its horizontal part included.
    if (location.z > home->maxflyHeight || location.z < home->minflyHeight)
        home->PlaceActor(this, start, rotation);
    if (InWater()) {
        physicMode = PPM_Swimming;
        velocity.z = 0;
        animSet = kAnimSetWater;
        moveChanged = 1;
    }
}

// ---------------------------------------------------------------------------
// Shared steps

bool KPawn::MoveSliding(const KVector& d, LineCheckResult& hit)
{
    KLevel* home = HomeLevel();
    if (!home || !home->MoveActor(this, d, rotation, &hit))
        return false;
    if (hit.time < 1) {
        KVector rest = ScaleVector(d, 1 - hit.time);
        if (!Negligible(rest)) {
            const KVector m = Normalized(rest);
            // The slide happens only when the move is less than this far into the wall. A 45
            // degree approach gives about 0.71 and slides, while a head-on one gives 1 and stops.
            if (-Dot(m, hit.normal) < kSlideFacing)
                SlideAlongWall(m, rest, hit);
        }
    }
    return true;
}

// The callers add the push to their move before calling this, so the sub-step in which the time
// runs out is still pushed in full.
void KPawn::CountDownPush(float dt)
{
    if (pushVelocity.x == 0 && pushVelocity.y == 0 && pushVelocity.z == 0)
        return;
    pushTime -= dt;
    if (pushTime <= 0) {
        pushTime = 0;
        pushVelocity = { 0, 0, 0 };
    }
}

bool KPawn::InWater() const
{
    float water = 0;
    // For h = 4 this holds while location.z is less than 0.98 above the water. Where
    // GetWaterHeight finds no water the result is false and the height is not used.
    return GetWaterHeight(location, &water) && BoxHeight() * 0.1f + (location.z - kWaterLine) < water;
}

// Leaves velocity alone and does not call OnLanded, so walking or sliding into water carries the
// current speed over. Falling and flying make their own switch because they also clear velocity.z.
void KPawn::EnterWater()
{
    physicMode = PPM_Swimming;
    animSet = kAnimSetWater;
    moveChanged = 1;
}
