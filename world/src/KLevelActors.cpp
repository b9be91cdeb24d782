// The level's actor lists: the sector cells that hold the actors, and how
// actors are registered, created, placed, moved and destroyed through them.
#include "KLevel.h"

#include "KActor.h"
#include "KGeom.h"
#include "KGeomInstance.h"
#include "KMath.h"
#include "KObjectManager.h"
#include "KTerrainSector.h"
#include "LineCheckResult.h"

#include <cmath>

namespace {

// A moved box stops this far short of what it hits.
constexpr float kMoveMargin = 0.9f;

// For an actor of a package the count becomes the number of cells it now occupies.
// KTerrainSector::Run raises the same count and Unload lowers it, dropping the geometry at zero,
// so it has to be set anew whenever the cells change. An actor without a package keeps its count.
void UpdateCellRefCount(KActor* actor)
{
    actor->AreCellsLoaded();
    if (actor->package)
        actor->cellRefCount = actor->sectorCells.Count();
}

} // namespace

// Returns false for a child actor, and with fitTest for a box that reaches a sector that is not
// active; level is set even then. The actor must be out of its old cells first, since sectorCells
// is emptied here without freeing the slots it names.
bool KLevel::RegisterActor(KActor* actor, bool fitTest)
{
    actor->level = this;
    if (actor->parent)
        return false;
    // Static actors get no cells and skip the fit test, so the queries that walk sector cells do
    // not meet them.
    if (actor->isStatic) {
        staticActors.Push(actor);
        return true;
    }
    // Callers change location and rotation and then register, so the box has to be brought up to
    // date before the sectors are chosen from it.
    actor->UpdateTransform();
    if (fitTest && !IsRangeActive(actor->boundBox))
        return false;
    actor->sectorCells.Empty();
    int32_t x0, y0, x1, y1;
    GetSectorRange(actor->boundBox.min, actor->boundBox.max, &x0, &y0, &x1, &y1);
    // Both ends of the range are included: x 2 to 3 with y 5 to 5 gives the actor two cells.
    for (int32_t x = x0; x <= x1; ++x)
        for (int32_t y = y0; y <= y1; ++y) {
            KTerrainSector* sector = GetSector(x, y);
            // The sector's load may be walking its cells on the worker.
            std::lock_guard<std::mutex> guard(sector->actorsLock);
            int32_t index;
            if (sector->freeCells.IsEmpty()) {
                index = sector->actors.Count();
                sector->actors.Push(actor);
            } else {
                // A freed slot is used before the array grows. With freeCells holding 1 and 3, the
                // actor goes into slot 3 and 1 stays free.
                index = sector->freeCells.Last();
                sector->freeCells.RemoveN(sector->freeCells.Count() - 1, 1);
                sector->actors[index] = actor;
            }
            // Sector and index together let UnregisterActor clear the slot without a search.
            actor->sectorCells.Push(SectorCell { sector, index });
        }
    return true;
}

// False means nothing was changed: the actor is a child, or its cells are not loaded. Callers that
// move or delete the actor test this first.
bool KLevel::UnregisterActor(KActor* actor)
{
    if (actor->parent)
        return false;
    if (actor->isStatic) {
        int32_t index = staticActors.IndexOf(actor);
        if (index >= 0)
            staticActors.RemoveN(index, 1);
        return true;
    }
    if (!actor->AreCellsLoaded())
        return false;
    for (const SectorCell& cell : actor->sectorCells) {
        std::lock_guard<std::mutex> guard(cell.sector->actorsLock);
        // The slot is cleared, not removed: other actors hold indices into the same array, and
        // removal would shift them. Code that walks the cells therefore has to skip null entries.
        cell.sector->actors[cell.index] = nullptr;
        cell.sector->freeCells.Push(cell.index);
    }
    actor->sectorCells.Empty();
    return true;
}

// Takes charge of the actor: if it cannot be registered it is deleted and null comes back, so the
// caller must go on with the returned pointer and not its own.
KActor* KLevel::AddActor(KActor* actor, bool noFitTest)
{
    actor->level = this;
    if (!RegisterActor(actor, !noFitTest)) {
        DeleteObject(actor, ClearReferences::No, RemoveFromPackage::Yes);
        return nullptr;
    }
    UpdateCellRefCount(actor);
    if (actor->geom) {
        // The reference and the instance are taken as a pair, and KTerrainSector::Unload gives
        // both up together when a package actor's last cell goes.
        actor->geom->AddRef(false);
        actor->geomInstance = actor->geom->CreateInstance(actor);
    }
    actor->PostLevelInit();
    // ambientPlaying stays clear: the next Tick starts the sound once more.
    if (actor->ambientSound)
        actor->PlaySound(actor->ambientSound, actor->ambientMaxDist, actor->ambientMinDist, true);
    return actor;
}

// Null comes back for a missing class, a class not derived from KActor, a failed creation or a
// place that does not fit.
KActor* KLevel::SpawnActor(KClass* cls, const char* name, const KVector& location, const KRotator& rotation,
                           bool outsidePackage, bool noFitTest)
{
    if (!cls || !KClass::IsChildOf(cls, &KActor::StaticClass()))
        return nullptr;
    KActor* actor = Cast<KActor>(CreateObject(cls, name, nullptr, outsidePackage ? nullptr : package));
    if (!actor)
        return nullptr;
    // The pose must be in place before AddActor, which picks the sectors from it.
    actor->location = location;
    actor->rotation = rotation;
    return AddActor(actor, noFitTest);
}

// Moves the actor at once, with no sweep for obstacles. It either ends at the new pose or returns
// false with the old location and rotation back in place.
bool KLevel::PlaceActor(KActor* actor, const KVector& newLocation, const KRotator& newRotation)
{
    if (actor->isStatic || actor->parent || actor->isUnloaded || !UnregisterActor(actor))
        return false;
    const KVector oldLocation = actor->location;
    const KRotator oldRotation = actor->rotation;
    actor->location = newLocation;
    actor->rotation = newRotation;
    if (RegisterActor(actor, true)) {
        UpdateCellRefCount(actor);
        return true;
    }
    actor->location = oldLocation;
    actor->rotation = oldRotation;
    actor->UpdateTransform();
    RegisterActor(actor, true);
    return false;
}

// Sweeps the actor's box along delta and stops it short of the nearest blocking hit. True does not
// mean that it moved: hits->time tells which part of delta was covered, 0 when it was blocked at
// once and 1 when the way was free.
bool KLevel::MoveActor(KActor* actor, const KVector& delta, const KRotator& newRotation, LineCheckResult* hits)
{
    if (actor->isStatic || actor->parent || actor->isUnloaded)
        return false;
    // Too small a step on all three axes is refused, and newRotation is then not applied either.
    if (std::fabs(delta.x) < kNoMove && std::fabs(delta.y) < kNoMove && std::fabs(delta.z) < kNoMove)
        return false;
    const KBox& box = actor->boundBox;
    // The sweep uses a box centred on location, which need not be the centre of boundBox, so the
    // sector test covers both. A box from x 0 to 4 with location 3 gives e 2, a centred box from 1
    // to 5 and a test box from 0 to 5.
    const KVector e = ScaleVector(box.max - box.min, 0.5f);
    const KVector low = actor->location - e;
    const KVector high = actor->location + e;
    // Tested where the actor is now, not at the destination.
    const KBox testBox { { FMin(box.min.x, low.x), FMin(box.min.y, low.y), FMin(box.min.z, low.z) },
                         { FMax(box.max.x, high.x), FMax(box.max.y, high.y), FMax(box.max.z, high.z) } };
    if (!IsRangeActive(testBox))
        return false;

    const float length = std::sqrt(delta.x * delta.x + delta.y * delta.y + delta.z * delta.z);
    const KVector dir = length > 0 ? ScaleVector(delta, 1.0f / length) : KVector { 0, 0, 1 };
    // A box sweep can leave a terrain or static mesh hit straight in hits, so time starts at 1
    // before LineCheck, and the records below must beat what the sweep left there.
    hits->time = 1;
    hits->Clear();
    KVector move = delta;

    if (!actor->noCollision) {
        // The sweep looks one margin past the destination, so that a surface just behind it still
        // holds the actor off.
        const KVector reach = delta + ScaleVector(dir, kMoveMargin);
        BlockingFilter filter;
        if (LineCheck(actor->location, actor->location + reach, e, actor, &filter, hits, false)) {
            for (const ActorHit& record : hits->actorHits)
                for (int32_t i = 0; i < record.times.Count(); ++i) {
                    const float t = record.times[i];
                    const KVector& n = record.normals[i];
                    const float facing = dir.x * n.x + dir.y * n.y + dir.z * n.z;
                    // At a time of 0.01 or less a hit counts only if its normal opposes the
                    // motion, which lets an actor touching a wall slide along it or leave it.
                    if ((t > 0.01f || facing < -0.01f) && t < hits->time && t > 0) {
                        hits->time = t;
                        hits->normal = n;
                        hits->location = record.locations[i];
                        hits->actor = record.actor;
                        hits->tile = nullptr;
                    }
                }
        }
        if (hits->time < 1) {
            // Times are fractions of the longer reach and are turned back into fractions of delta.
            // For length 10 the reach is 10.9; a hit at 0.5 covers 5.45, the move becomes 4.55 and
            // hits->time 0.455. With 0.9 or less covered there is no room, and the actor stays as
            // it is.
            const float covered = hits->time * (length + kMoveMargin);
            if (covered <= kMoveMargin) {
                hits->time = 0;
                return true;
            }
            move = ScaleVector(reach, hits->time) - ScaleVector(dir, kMoveMargin);
            hits->time = (covered - kMoveMargin) / length;
        }
        if (move.x == 0 && move.y == 0 && move.z == 0)
            return true;
    }

    // The old slots must be freed first, because RegisterActor forgets them.
    UnregisterActor(actor);
    actor->location = actor->location + move;
    actor->rotation = newRotation;
    // An actor moved onto a sector that is not active stays unregistered.
    RegisterActor(actor, true);
    UpdateCellRefCount(actor);
    return true;
}

// Traces a single line from the middle of the box's underside instead of sweeping the box, and
// keeps no margin to what it hits.
bool KLevel::MoveActorVertical(KActor* actor, float dz, LineCheckResult* hits)
{
    if (actor->isStatic || actor->parent || actor->isUnloaded)
        return false;
    const float bottom = actor->location.z - (actor->boundBox.max.z - actor->boundBox.min.z) * 0.5f;
    hits->time = 1;
    hits->Clear();
    KVector move { 0, 0, dz };
    const KVector start { actor->location.x, actor->location.y, bottom };
    const KVector end { actor->location.x, actor->location.y, bottom + dz };
    BlockingFilter filter;
    if (LineCheck(start, end, KVector { 0, 0, 0 }, actor, &filter, hits, false)) {
        for (const ActorHit& record : hits->actorHits)
            for (int32_t i = 0; i < record.times.Count(); ++i) {
                const float t = record.times[i];
                const float nz = record.normals[i].z;
                // At a time of 0.01 or less only a surface facing upwards counts. One at exactly 0
                // with nz above 0.21 also replaces an earlier hit at 0: after nz 0.1, a hit with
                // nz 0.8 is taken.
                if ((t > 0.01f || nz > 0.01f)
                    && ((t < hits->time && t > 0) || (t == 0 && nz > 0.21f) || (t < hits->time && nz > 0.01f))) {
                    hits->time = t;
                    hits->normal = record.normals[i];
                    hits->location = record.locations[i];
                    hits->actor = record.actor;
                    hits->tile = nullptr;
                }
            }
        // A line trace leaves terrain hits in records. They come after the actors and must be
        // strictly earlier, so a tie goes to the actor.
        for (const TerrainHit& record : hits->terrainHits)
            for (int32_t i = 0; i < record.times.Count(); ++i) {
                const float t = record.times[i];
                if ((t > 0.01f || record.normals[i].z > 0.01f) && t < hits->time) {
                    hits->time = t;
                    hits->normal = record.normals[i];
                    hits->location = record.locations[i];
                    hits->actor = nullptr;
                    hits->tile = record.tile;
                }
            }
        if (hits->time < 1)
            move = { 0, 0, hits->time * dz };
    }
    // Already resting on something, or dz is zero: this counts as success and the cells stay as
    // they are.
    if (move.z == 0)
        return true;
    if (!UnregisterActor(actor))
        return false;
    const KVector oldLocation = actor->location;
    actor->location = actor->location + move;
    // Unlike MoveActor, a destination that is not active sends the actor back to its old height.
    if (!RegisterActor(actor, true)) {
        actor->location = oldLocation;
        actor->UpdateTransform();
        RegisterActor(actor, true);
        return false;
    }
    UpdateCellRefCount(actor);
    return true;
}

// Refuses parked actors, children (UnregisterActor turns them down) and, with packageSafe, actors
// of a package. The actor leaves its cells before anything else, so that no sector keeps a pointer
// to a deleted object.
bool KLevel::DestroyActor(KActor* actor, bool packageSafe)
{
    if ((packageSafe && actor->package) || actor->isUnloaded || !UnregisterActor(actor))
        return false;
    actor->StopSounds();
    actor->Exit();
    DestroyChildren(actor);
    if (actor->geom)
        actor->ReleaseGeom();
    DeleteObject(actor, ClearReferences::No, RemoveFromPackage::Yes);
    return true;
}

// Goes depth first, so grandchildren are gone before their parent is deleted. Children have no
// cells to leave, since RegisterActor refuses an actor with a parent.
bool KLevel::DestroyChildren(KActor* actor)
{
    for (KActor* child : actor->children) {
        DestroyChildren(child);
        child->ReleaseGeom();
        child->StopSounds();
        child->Exit();
        DeleteObject(child, ClearReferences::No, RemoveFromPackage::Yes);
    }
    actor->children.Empty();
    return true;
}
