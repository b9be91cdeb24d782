#include "KGameNPC.h"

K_IMPLEMENT_CLASS(KGameNPC, "GAME", nullptr)

void KGameNPC::PostLevelInit()
{
    KUnit::PostLevelInit();
    patrolPoints.Empty();
    patrolIndex = 0;
    patrolStep = 1;
}

void KGameNPC::Tick(float dt)
{
    KUnit::Tick(dt);
    if (patrolPoints.Count() == 0 || movingToPoint)
        return;
    if (patrolIndex == 0 || patrolIndex == patrolPoints.Count() - 1)
        patrolStep = -patrolStep;
    patrolIndex += patrolStep;
    WalkTo(patrolPoints[patrolIndex]);
}

void KGameNPC::SetPatrolPoints(KArray<KVector> points)
{
    if (points.Count() < 2)
        return;
    patrolPoints = points;
    WalkTo(points[1]);
    patrolIndex = 1;
}

// NOTE: the pawn's own walk to a point until the unit's move with its
// position checks arrives.
void KGameNPC::WalkTo(const KVector& point)
{
    MoveToPoint(point.x, point.y, point.z);
}
