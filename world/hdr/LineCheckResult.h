#pragma once
// The answer of a swept test: the hits every actor and terrain tile
// reported, and the one hit a caller chose from them. Owned by the caller
// and usually reused between calls.

#include "KArray.h"
#include "KRelocatable.h"
#include "KValueStructs.h"

#include <cstdint>

class KActor;
class KTerrainTile;

// The hits of one actor; the three arrays run in parallel.
struct ActorHit {
    KActor* actor { nullptr };
    KArray<float> times;
    KArray<KVector> locations;
    KArray<KVector> normals;
};
K_RELOCATABLE(ActorHit);

// The hits of one terrain tile, one entry per triangle hit.
struct TerrainHit {
    KTerrainTile* tile { nullptr };
    KArray<float> times;
    KArray<int32_t> cellX;
    KArray<int32_t> cellY;
    KArray<KVector> locations;
    KArray<KVector> normals;
};
K_RELOCATABLE(TerrainHit);

struct LineCheckResult {
    KArray<ActorHit> actorHits;
    KArray<TerrainHit> terrainHits;
    // 0..1 along the sweep; 1 when no hit was chosen.
    float time { 1 };
    KVector location {};
    KVector normal {};
    KActor* actor { nullptr };
    KTerrainTile* tile { nullptr };

    // Empties both hit lists and the chosen actor and tile; time stays.
    void Clear()
    {
        actorHits.Destroy();
        terrainHits.Destroy();
        actor = nullptr;
        tile = nullptr;
    }
    // Appends one hit of actor as a record of its own.
    void AddActorHit(KActor* hitActor, float hitTime, const KVector& hitLocation, const KVector& hitNormal)
    {
        ActorHit& record = *actorHits.InsertOne(actorHits.Count());
        record.actor = hitActor;
        record.times.Push(hitTime);
        record.locations.Push(hitLocation);
        record.normals.Push(hitNormal);
    }
};

// Leaves actors out of a test or query.
class ActorFilter {
public:
    virtual ~ActorFilter() = default;
    virtual bool Skip(KActor* actor) = 0;
};

// The filter of the level's own moves: actors that do not block are left out.
class BlockingFilter : public ActorFilter {
public:
    bool Skip(KActor* actor) override;
};
