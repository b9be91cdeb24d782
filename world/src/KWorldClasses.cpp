#include "KWorldClasses.h"

#include "KActor.h"
#include "KLevel.h"
#include "KMSSAudioDevice.h"
#include "KPawn.h"

void RegisterWorldClasses()
{
    KStructTraits<SkyUnit>::Get();
    KStructTraits<DayTimeInfo>::Get();
    KStructTraits<CombineArea>::Get();
    KStructTraits<TerrainLayer>::Get();
    KStructTraits<TerrainUpperLayer>::Get();
    KStructTraits<MoveAnim>::Get();
    KTerrainInfo::StaticClass();
    KLevel::StaticClass();
    KActor::StaticClass();
    KAntiPortal::StaticClass();
    KFogVolume::StaticClass();
    KPawn::StaticClass();
    // The audio device places 3D sounds at their actors.
    KMSSAudioDevice::ActorLocation = [](const KActor* actor) { return actor->location; };
}
