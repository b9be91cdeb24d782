#pragma once
// Actors of skill and item visuals that the game's unit code spawns.
//
// KProjectile flies at a fixed speed toward a point or a unit, carrying its
// own geometry (usually a particle system); on arrival it stops emitting,
// leaves a KEffect with its hit geometry at the target and removes itself
// once its own particles have died. KEffect plays its geometry until it is
// told to end (ending), then stops emitting once and removes itself when the
// last particle has died.
//
// The creator sets the fields directly after KLevel::SpawnActor, then the
// geometry with SetGeomInLevel. Neither class has properties of its own.

#include "KActor.h"

#include <cstdint>

class KParticleSysInstance;

class KProjectile : public KActor {
    K_CLASS(KProjectile, KActor)
public:
    // Flies toward the target, arrives, or removes itself; the projectile
    // may be gone when this returns.
    void Tick(float dt) override;

    // The target is the unit targetId, looked up again every tick.
    uint8_t followUnit { 0 };
    uint32_t targetId { 0 };
    // The target point; the unit's location while followUnit is set.
    KVector targetLocation {};
    // Units per second.
    float speed { 0 };
    // Given to the effect left at the target; null leaves none.
    KGeom* hitEffect { nullptr };
    // Reached the target; waits for its own particles to die.
    uint8_t arrived { 0 };
};

class KEffect : public KActor {
    K_CLASS(KEffect, KActor)
public:
    // Once ending: stops the emission (unless stopped) and removes the
    // effect when its particles are done; it may be gone when this returns.
    void Tick(float dt) override;

    uint8_t ending { 0 };
    // The emission is stopped already, or is to run to its natural end.
    uint8_t stopped { 0 };
};

// The game's unit of an id (the game engine's unit map), or null. The game
// installs the lookup at start-up; until then no unit is found.
using UnitLookup = KActor* (*)(uint32_t id);
// Returns the lookup it replaces; null installs the one that finds nothing.
UnitLookup InstallUnitLookup(UnitLookup lookup);
KActor* FindUnitById(uint32_t id);
