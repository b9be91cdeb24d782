#pragma once
// Ordering units by distance and the filter of the targeting ray picks.

#include "KArray.h"
#include "KVector.h"
#include "LineCheckResult.h"

#include <cstdint>

class KActor;
class KUnit;
struct BoothInfo;

// The point SortUnitsByDistance measures from; callers set it (to the
// player's location) just before sorting.
KVector& UnitSortReferencePoint();

// 1 when a is nearer to the reference point than b, else -1.
int32_t CompareUnitsByPointDistance(const KUnit* a, const KUnit* b);
// Nearest to the reference point first; equal distances in any order.
void SortUnitsByDistance(KArray<KUnit*>& units);

// The booths' owners by their distance from the player, each measured from
// the mount it rides or else itself; 1 puts b before a: 1 outside play,
// without a player or when a's owner is not in view; -1 when b's is not;
// otherwise 1 when b is not farther than a, else -1. Sorting by it puts the
// nearest owner first and the owners out of view last.
int32_t CompareUnitsByPlayerDistance(const BoothInfo& a, const BoothInfo& b);

// The targeting picks see only units with an id other than the excluded
// actor; everything else is skipped.
class TargetPickFilter : public ActorFilter {
public:
    explicit TargetPickFilter(const KActor* excluded) : m_excluded(excluded) { }
    bool Skip(KActor* actor) override;

private:
    const KActor* m_excluded;
};
