/*
 * Gives out the engine's times, or 0 while there is no engine, and the synced unit properties, and
 * holds the current services object, which starts as a built-in default.
 */
#include "PlayServices.h"

#include "KEngine.h"
#include "UnitPropertyDef.h"

namespace {

PlayServices gDefaultServices;
PlayServices* gServices = &gDefaultServices;

} // namespace

float PlayServices::RunningTime() const
{
    return TheEngine ? TheEngine->time : 0.0f;
}

float PlayServices::FrameTime() const
{
    return TheEngine ? TheEngine->frameTime : 0.0f;
}

int32_t PlayServices::ServerTime() const
{
    return TheEngine ? TheEngine->serverTime : 0;
}

int32_t PlayServices::ServerTimeBase() const
{
    return TheEngine ? TheEngine->serverTimeBase : 0;
}

const KArray<UnitPropertyDef*>& PlayServices::SyncedProperties() const
{
    // Built once, on the first call; later calls return the same array.
    static const KArray<UnitPropertyDef*> synced = [] {
        KArray<UnitPropertyDef*> list;
        DefineUnitProperties(list);
        return list;
    }();
    return synced;
}

PlayServices& CurrentPlayServices()
{
    return *gServices;
}

void InstallPlayServices(PlayServices* services)
{
    // Null brings the default back, so gServices never becomes null.
    gServices = services ? services : &gDefaultServices;
}
