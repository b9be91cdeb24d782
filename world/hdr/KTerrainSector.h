#pragma once
// KTerrainSector: one sector of a level's terrain grid, owned by the level
// and destroyed through its virtual destructor. It is a job of the worker
// thread, which loads its terrain, and it holds the cells of the actors
// whose boxes overlap it.
//
// NOTE: the load itself (Run) comes with the sector streaming; until then a
// sector loads nothing and becomes active only when its isActive is set.

#include "KArray.h"
#include "KTerrainTile.h"
#include "KValueStructs.h"
#include "KWorker.h"

#include <cstdint>

class KActor;
class KLevel;

class KTerrainSector : public KJob {
public:
    void Run() override { }

    // World corners and centre, all with z = 0.
    KVector GetMinCorner() const;
    KVector GetMaxCorner() const;
    KVector GetCenter() const;

    KLevel* level { nullptr };
    int32_t gridX { 0 };
    int32_t gridY { 0 };
    // The sector's terrain, owned.
    KTerrainTile tile;
    // The actor cells; a null entry is a free cell whose index is on
    // freeCells, reused last in, first out.
    KArray<KActor*> actors;
    KArray<int32_t> freeCells;
    uint8_t isVisible { 0 };
    // Loaded and in the level's activeSectors.
    uint8_t isActive { 0 };
    uint8_t yieldOnLoad { 0 };
    KColor waterBlendColor {};
};
