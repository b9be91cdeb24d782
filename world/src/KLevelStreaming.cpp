// Terrain sector streaming: which sectors are loaded around the viewer, the
// sector load on the worker thread, its unload, and the activation of
// finished loads in the level's tick.
#include "KLevel.h"

#include "KActor.h"
#include "KGeom.h"
#include "KGeomInstance.h"
#include "KPlatform.h"
#include "KVector.h"
#include "KTerrainSector.h"

#include <cmath>

namespace {

// A pending sector this far beyond the streaming radius is cancelled.
constexpr float kCancelMargin = 10.0f;

float HorizontalDistance(const KVector& a, const KVector& b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

// cellRefCount is shared with the worker: both threads hold this byte
// while they change it.
void LockCellRefs(KActor* actor)
{
    while (actor->cellRefBusy.exchange(1, std::memory_order_acquire))
        SleepSeconds(0);
}

void UnlockCellRefs(KActor* actor)
{
    actor->cellRefBusy.store(0, std::memory_order_release);
}

} // namespace

void KTerrainSector::Run()
{
    tile.Load(yieldOnLoad != 0);
    std::lock_guard<std::mutex> guard(actorsLock);
    for (int32_t i = 0; i < actors.Count(); ++i) {
        KActor* actor = actors[i];
        if (!actor)
            continue;
        LockCellRefs(actor);
        // Only package actors' geometry follows their cells: a spawned actor
        // took its reference and instance when it was added, and taking them
        // again here would leak both.
        if (actor->cellRefCount == 0 && actor->geom && actor->package) {
            actor->geom->AddRef(yieldOnLoad != 0);
            actor->geomInstance = actor->geom->CreateInstance(actor);
        }
        ++actor->cellRefCount;
        UnlockCellRefs(actor);
    }
}

void KTerrainSector::Unload()
{
    tile.Release();
    // Parking takes actors out of the cells: walk a copy.
    KArray<KActor*> held;
    {
        std::lock_guard<std::mutex> guard(actorsLock);
        held = actors;
    }
    for (KActor* actor : held) {
        if (!actor)
            continue;
        actor->StopSounds();
        actor->ambientPlaying = 0;
        if (actor->package) {
            LockCellRefs(actor);
            if (--actor->cellRefCount == 0) {
                if (actor->geom)
                    actor->geom->Release();
                delete actor->geomInstance;
                actor->geomInstance = nullptr;
            }
            UnlockCellRefs(actor);
            continue;
        }
        // An actor over several unloading sectors is parked once.
        if (actor->isUnloaded)
            continue;
        level->UnregisterActor(actor);
        level->parkedActors.Push(actor);
        actor->ReleaseGeom();
        actor->isUnloaded = 1;
        actor->Exit();
    }
}

void KLevel::UpdateStreaming(const KVector& location, bool wait)
{
    streamLocation = location;
    const KTerrainSector* viewSector = GetSectorAt(location);
    viewCenter = { (float(viewSector->gridX) + 0.5f) * zoneSize, (float(viewSector->gridY) + 0.5f) * zoneSize, 0 };
    streamRadius = validateRadius;

    wantedSectors.Empty();
    const KVector reach { streamRadius, streamRadius, streamRadius };
    int32_t x0, y0, x1, y1;
    GetSectorRange(viewCenter - reach, viewCenter + reach, &x0, &y0, &x1, &y1);
    for (int32_t x = x0; x <= x1; ++x)
        for (int32_t y = y0; y <= y1; ++y) {
            KTerrainSector* sector = GetSector(x, y);
            if (HorizontalDistance(viewCenter, sector->GetCenter()) < streamRadius)
                wantedSectors.Push(sector);
        }

    // isActive marks the wanted sectors for a moment: active ones left
    // unmarked are unloaded; they stay marked active until their unload so
    // that parked actors leave every cell they have.
    unloadSectors.Empty();
    for (KTerrainSector* sector : activeSectors)
        sector->isActive = 0;
    for (KTerrainSector* sector : wantedSectors)
        sector->isActive = 1;
    for (int32_t i = 0; i < activeSectors.Count();) {
        KTerrainSector* sector = activeSectors[i];
        if (sector->isActive) {
            ++i;
            continue;
        }
        sector->isActive = 1;
        unloadSectors.Push(sector);
        activeSectors.RemoveN(i, 1);
    }
    for (KTerrainSector* sector : wantedSectors)
        sector->isActive = 0;
    for (KTerrainSector* sector : activeSectors)
        sector->isActive = 1;
    for (KTerrainSector* sector : unloadSectors) {
        sector->Unload();
        sector->isActive = 0;
    }

    for (KTerrainSector* sector : wantedSectors) {
        if (sector->isActive || pendingSectors.IndexOf(sector) >= 0)
            continue;
        sector->yieldOnLoad = wait ? 0 : 1;
        QueueJob(sector, true);
        pendingSectors.Push(sector);
    }

    if (wait) {
        for (KTerrainSector* sector : pendingSectors)
            sector->Wait();
        Tick(1.0f);
    }
}

void KLevel::ActivateLoadedSectors()
{
    for (int32_t i = 0; i < pendingSectors.Count();) {
        KTerrainSector* sector = pendingSectors[i];
        if (sector->GetState() == KJob::JS_Done) {
            sector->isActive = 1;
            activeSectors.Push(sector);
            pendingSectors.RemoveN(i, 1);
            continue;
        }
        // A running load cannot be cancelled: it is activated when done.
        if (HorizontalDistance(viewCenter, sector->GetCenter()) > streamRadius + kCancelMargin && CancelJob(sector)) {
            pendingSectors.RemoveN(i, 1);
            continue;
        }
        ++i;
    }
}
