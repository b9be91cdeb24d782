/*
 * Walks an NPC back and forth along a list of points: SetPatrolPoints sends it off to the second
 * point, and Tick picks the following one once a move has ended.
 */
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
    MoveTo(patrolPoints[patrolIndex], false);
}

void KGameNPC::SetPatrolPoints(KArray<KVector> points)
{
    if (points.Count() < 2)
        return;
    patrolPoints = points;
    MoveTo(points[1], false);
    patrolIndex = 1;
}
