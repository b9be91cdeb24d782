// The level's swept tests and spatial queries over its active sectors.
#include "KLevel.h"

#include "KActor.h"
#include "KMath.h"
#include "KTerrainSector.h"
#include "LineCheckResult.h"

#include <cmath>

namespace {

// A hit this early counts only against a surface that faces the motion.
constexpr float kStartTime = 0.01f;
// Compared with the dot product of the unit motion and the surface normal: -1 is head on, 0 is
// sliding along, and above 0 the motion leaves the surface.
constexpr float kFacing = -0.01f;
// How far the sun's occlusion ray reaches.
constexpr float kSunTraceLength = 500.0f;

// Marks the actors visited by one LineCheckActors or GetActorsInSphere.
uint32_t gQueryCounter = 0;

KVector Min(const KVector& a, const KVector& b) { return { FMin(a.x, b.x), FMin(a.y, b.y), FMin(a.z, b.z) }; }
KVector Max(const KVector& a, const KVector& b) { return { FMax(a.x, b.x), FMax(a.y, b.y), FMax(a.z, b.z) }; }

// Overlapping or touching: only a strict separation on an axis keeps apart.
bool Overlaps(const KBox& a, const KBox& b)
{
    return !(a.min.x > b.max.x || a.max.x < b.min.x || a.min.y > b.max.y || a.max.y < b.min.y
             || a.min.z > b.max.z || a.max.z < b.min.z);
}

// The box a sweep passes through.
KBox SweptBox(const KVector& start, const KVector& end, const KVector& extent)
{
    // The extent is a half size, added on each side: a sweep from x 0 to 10 with extent 2 covers
    // -2 to 12.
    return { Min(start, end) - extent, Max(start, end) + extent };
}

// Calls visit for every active sector under the box, x outer and y inner.
template <typename Visit>
void ForEachActiveSector(const KLevel& level, const KBox& box, Visit&& visit)
{
    int32_t x0, y0, x1, y1;
    level.GetSectorRange(box.min, box.max, &x0, &y0, &x1, &y1);
    for (int32_t x = x0; x <= x1; ++x)
        for (int32_t y = y0; y <= y1; ++y) {
            KTerrainSector* sector = level.GetSector(x, y);
            // The worker may still be loading a sector that is not active, so its tile and cells
            // are not visited.
            if (sector->isActive)
                visit(sector);
        }
}

} // namespace

// True leaves the actor out of the test, so only actors with isBlock set can stop a sweep.
bool BlockingFilter::Skip(KActor* actor)
{
    return !actor->isBlock;
}

// Gathers the hits of all actors on the way instead of stopping at the first; choosing the nearest
// is left to the caller. Static actors are not found, as they have no cells.
bool KLevel::LineCheckActors(const KVector& start, const KVector& end, const KVector& extent, KActor* ignore,
                             ActorFilter* filter, LineCheckResult* hits)
{
    if (sectors.IsEmpty())
        return false;
    // An actor whose box spans several sectors has a cell in each. The new number marks it on the
    // first visit, so it is tested once and its hits are not recorded twice.
    const uint32_t stamp = ++gQueryCounter;
    const KBox range = SweptBox(start, end, extent);
    bool hit = false;
    ForEachActiveSector(*this, range, [&](KTerrainSector* sector) {
        for (int32_t i = 0; i < sector->actors.Count(); ++i) {
            KActor* actor = sector->actors[i];
            if (!actor || actor == ignore || actor->_isHide || actor->skipLineCheck || actor->queryStamp == stamp)
                continue;
            // Marked before the filter is asked, so that a rejected actor is not asked about again
            // in the next sector.
            actor->queryStamp = stamp;
            if ((filter && filter->Skip(actor)) || !Overlaps(actor->boundBox, range))
                continue;
            if (actor->LineCheck(start, end, extent, hits))
                hit = true;
        }
    });
    return hit;
}

// Asks the tile of each active sector under the sweep and collects their hits without ordering
// them by time.
bool KLevel::LineCheckTerrain(const KVector& start, const KVector& end, const KVector& extent,
                              LineCheckResult* hits)
{
    if (sectors.IsEmpty())
        return false;
    bool hit = false;
    ForEachActiveSector(*this, SweptBox(start, end, extent), [&](KTerrainSector* sector) {
        if (sector->tile.LineCheck(start, end, extent, hits))
            hit = true;
    });
    return hit;
}

// Does not reset hits, so the caller prepares it: MoveActor, for one, sets time to 1 and calls
// Clear first.
bool KLevel::LineCheck(const KVector& start, const KVector& end, const KVector& extent, KActor* ignore,
                       ActorFilter* filter, LineCheckResult* hits, bool terrainOnly)
{
    const bool terrain = LineCheckTerrain(start, end, extent, hits);
    if (terrainOnly)
        return terrain;
    // The actor test has to stand on the left. With terrain first, a terrain hit would end the
    // expression and the actors would not be tested.
    return LineCheckActors(start, end, extent, ignore, filter, hits) || terrain;
}

// Runs LineCheck and reduces what it gathered to the earliest hit, written to time, location,
// normal, actor and tile of hits. Records already in hits take part in the choice, as nothing is
// cleared here.
bool KLevel::LineCheckNearest(const KVector& start, const KVector& end, const KVector& extent, KActor* ignore,
                              ActorFilter* filter, LineCheckResult* hits, bool terrainOnly)
{
    // A box sweep of the terrain and of static meshes leaves its hit in the
    // chosen fields rather than in records: it is kept as the first choice.
    const bool box = extent.x != 0 || extent.y != 0 || extent.z != 0;
    // Kept so that a sweep that hits nothing hands back the caller's time unchanged.
    const float previousTime = hits->time;
    if (box)
        hits->time = 1;
    if (!LineCheck(start, end, extent, ignore, filter, hits, terrainOnly)) {
        hits->time = previousTime;
        return false;
    }
    const KVector delta = end - start;
    const float length = std::sqrt(Dot(delta, delta));
    const KVector dir = length > 0 ? ScaleVector(delta, 1 / length) : KVector { 0, 0, 1 };
    // A line trace has its hits in the records, so the search starts from 1 whatever time held
    // before. For a box this would wipe out the hit the sweep left in the fields.
    if (!box)
        hits->time = 1;
    auto consider = [&](float t, const KVector& location, const KVector& normal, KActor* actor, KTerrainTile* tile) {
        // Must be strictly earlier than the best so far: on a tie the first one stays, which puts
        // a box sweep's own hit before the records, and actors before terrain.
        if (!(t > kStartTime || Dot(dir, normal) < kFacing) || !(t < hits->time))
            return;
        hits->time = t;
        hits->location = location;
        hits->normal = normal;
        hits->actor = actor;
        hits->tile = tile;
    };
    for (const ActorHit& record : hits->actorHits)
        for (int32_t i = 0; i < record.times.Count(); ++i)
            consider(record.times[i], record.locations[i], record.normals[i], record.actor, nullptr);
    for (const TerrainHit& record : hits->terrainHits)
        for (int32_t i = 0; i < record.times.Count(); ++i)
            consider(record.times[i], record.locations[i], record.normals[i], nullptr, record.tile);
    // True tells that LineCheck hit something. If consider turned down all records of a line
    // trace, time is still 1.
    return true;
}

// Takes hidden actors and those with skipLineCheck too, unlike LineCheckActors; a caller that does
// not want them needs a filter. The old content of out is dropped even when there are no sectors.
void KLevel::GetActorsInSphere(const KVector& center, float radius, KActor* ignore, ActorFilter* filter,
                               KArray<KActor*>* out)
{
    const uint32_t stamp = ++gQueryCounter;
    out->Empty();
    if (sectors.IsEmpty())
        return;
    const KVector r { radius, radius, radius };
    // The cube around the sphere only picks the sectors; the distance test below decides.
    ForEachActiveSector(*this, KBox { center - r, center + r }, [&](KTerrainSector* sector) {
        for (int32_t i = 0; i < sector->actors.Count(); ++i) {
            KActor* actor = sector->actors[i];
            if (!actor || actor == ignore || actor->queryStamp == stamp)
                continue;
            actor->queryStamp = stamp;
            if (filter && filter->Skip(actor))
                continue;
            const KVector d = actor->location - center;
            // Sphere against sphere, measured from the actor's location, and touching counts:
            // radius 10 and an actor of radius 3 still meet at distance 13.
            if (radius + actor->boundSphere.radius >= std::sqrt(Dot(d, d)))
                out->Push(actor);
        }
    });
}

// Tests a cube and not a sphere, with height included, so a tile wholly above or below it is left
// out. The pointers lead into the level's own sectors, and the caller does not own them.
void KLevel::GetSectorsNear(const KVector& center, float halfSize, KArray<KTerrainTile*>* out)
{
    out->Empty();
    if (sectors.IsEmpty())
        return;
    const KVector r { halfSize, halfSize, halfSize };
    const KBox cube { center - r, center + r };
    ForEachActiveSector(*this, cube, [&](KTerrainSector* sector) {
        if (Overlaps(sector->tile.bounds, cube))
            out->Push(&sector->tile);
    });
}

// Sets flareDir to 1 when the way to the sun is free and to -1 when terrain or a blocking actor is
// in it. The direction should have unit length, or the ray's reach changes with it.
void KLevel::TraceSun(const KVector& location, const KVector& direction)
{
    flareDir = 1;
    BlockingFilter filter;
    LineCheckResult hits;
    if (LineCheckNearest(location, location + ScaleVector(direction, kSunTraceLength), KVector { 0, 0, 0 },
                         nullptr, &filter, &hits, false))
        flareDir = -1;
}
