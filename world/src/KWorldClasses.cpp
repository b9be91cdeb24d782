/*
 * Makes the world's types and operations available to the engine. One call touches the type data
 * of the structs and classes, sets how the audio device reads an actor's position, then fills a
 * KLevelOps table with small lambdas and installs it. The engine can then work on a level through
 * those callbacks without naming the level class itself.
 */
#include "KWorldClasses.h"

#include "KActor.h"
#include "KLevel.h"
#include "KTerrainTile.h"
#include "KLevelOps.h"
#include "KMSSAudioDevice.h"
#include "KPawn.h"
#include "KTerrainSector.h"
#include "KProjectile.h"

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
    KProjector::StaticClass();
    KPawn::StaticClass();
    KProjectile::StaticClass();
    KEffect::StaticClass();
    // The audio device places 3D sounds at their actors.
    KMSSAudioDevice::ActorLocation = [](const KActor* actor) { return actor->location; };
    // The engine loads, ticks, streams and photographs levels through these.
    KLevelOps ops;
    // The cast doubles as a type test: an object that is not a level gives null.
    ops.asLevel = [](KObject* object) -> KLevel* { return Cast<KLevel>(object); };
    ops.asSystem = [](KLevel* level) -> KEngineSystem* { return level; };
    ops.getGrid = [](KLevel* level, int32_t& width, int32_t& length, float& sectorSize) {
        width = level->width;
        length = level->length;
        sectorSize = level->zoneSize;
    };
    ops.prepareMapShot = [](KLevel* level) {
        level->enableDayUpdate = false;
        level->validateRadius = 2500.0f;
    };
    // False for an object that is not an actor as well as for an actor with geometry, so the
    // caller need not check the type first.
    ops.actorLacksGeometry = [](KObject* object) {
        KActor* actor = Cast<KActor>(object);
        return actor && !actor->geom;
    };
    // Where the level finds no sector at x, y, the answer is kLowestTerrain, so the caller gets a
    // height in either case.
    ops.sectorTop = [](KLevel* level, int32_t x, int32_t y) {
        KTerrainSector* sector = level->FindSector(x, y);
        return sector ? sector->tile.HighestPoint() : kLowestTerrain;
    };
    ops.updateStreaming = [](KLevel* level, const KVector& location, bool wait) {
        level->UpdateStreaming(location, wait);
    };
    // "conversionTerrain": a new, empty tile converts the sector's file.
    ops.convertTerrain = [](const char* levelName, int32_t x, int32_t y) {
        KTerrainTile tile;
        return tile.ConvertBorders(levelName, x, y);
    };
    InstallLevelOps(ops);
}
