// The background loads of display geometry and the sweep that collects
// them and lets idle geometry go.

#include "UnitDispTable.h"

#include "KGeom.h"
#include "KPlatform.h"

namespace {

// The geometry's reference count, read under its busy flag: the worker may
// be taking a reference for another display that shares the geometry.
int32_t ReferenceCount(KGeom* geom)
{
    while (geom->busy.exchange(1, std::memory_order_acquire))
        SleepSeconds(0);
    int32_t count = geom->refCount;
    geom->busy.store(0, std::memory_order_release);
    return count;
}

} // namespace

void UnitDispLoadJob::Run()
{
    if (display->geom)
        display->geom->AddRef(true);
}

bool UnitDispLoadJob::Queue()
{
    if (GetState() != JS_Done)
        return false;
    QueueJob(this, true);
    PendingDispLoads.Push(display);
    return true;
}

void UnitDispInfo::RequestLoad()
{
    if (!loaded && loadJob)
        loadJob->Queue();
}

void SweepUnitDispLoads(float frameTime)
{
    if (UnitDispSweepClock < kUnitDispSweepInterval) {
        UnitDispSweepClock += frameTime;
        return;
    }
    for (int32_t i = 0; i < PendingDispLoads.Count();) {
        UnitDispInfo* display = PendingDispLoads[i];
        if (display->loadJob->GetState() == KJob::JS_Done) {
            display->loaded = true;
            display->idleTime = 0;
            PendingDispLoads.RemoveN(i, 1);
        } else {
            ++i;
        }
    }
    for (uint32_t id : UnitDispIdList) {
        UnitDispInfo* display = FindUnitDispInfo(int32_t(id));
        // NOTE: a loaded display without geometry has nothing to measure or
        // release; the walk goes on to the next one.
        if (!display || display->geomLoad || !display->loaded || !display->geom)
            continue;
        if (ReferenceCount(display->geom) > 1) {
            display->idleTime = 0;
            continue;
        }
        display->idleTime += UnitDispSweepClock;
        if (display->idleTime > kUnitDispIdleLimit) {
            display->geom->Release();
            display->loaded = false;
            UnitDispSweepClock = 0;
            return;
        }
    }
    UnitDispSweepClock = 0;
}
