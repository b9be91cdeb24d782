#include "KPawn.h"

#include "KLevel.h"
#include "LineCheckResult.h"

// The physics steps. Until they are filled in, a pawn keeps its place and
// only the placement bookkeeping runs.

void KPawn::FinishPhysics(float dt)
{
    SettleOnFloor(dt);
}

void KPawn::ApplyPendingPlacement()
{
    if (pendingPlaced != 1.0f)
        return;
    if (level)
        level->PlaceActor(this, pendingLocation, rotation);
    pendingPlaced = 0;
}

void KPawn::Physics(float dt) { }
void KPawn::PhysWalking(float dt) { }
void KPawn::PhysFalling(float dt) { }
void KPawn::PhysSliding(float dt) { }
void KPawn::PhysSwimming(float dt) { }
void KPawn::PhysFlying(float dt) { }
void KPawn::SettleOnFloor(float dt) { }
void KPawn::StepUp(const KVector& dir, KVector& delta, const LineCheckResult& hit) { }
void KPawn::SlideAlongWall(const KVector& dir, KVector& delta, const LineCheckResult& hit) { }
void KPawn::SlideAlongWallFlat(const KVector& dir, KVector& delta, const LineCheckResult& hit) { }
void KPawn::SlideAlongCrease(const KVector& dir, KVector& v, const KVector& na, const KVector& nb, float t) { }
void KPawn::LandOnFloor() { }
void KPawn::LandOnSlope() { }
