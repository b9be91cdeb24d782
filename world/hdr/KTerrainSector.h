#pragma once
// KTerrainSector: one sector of a level's terrain grid, owned by the level
// and destroyed through its virtual destructor. It is a job of the worker
// thread, which loads its terrain, and it holds the cells of the actors
// whose boxes overlap it.
//
// The cells are changed on the main thread while the worker may walk them in
// Run: actorsLock guards the list (not the actors) on both threads.

#include "KArray.h"
#include "KTerrainTile.h"
#include "KValueStructs.h"
#include "KWorker.h"

#include <cstdint>
#include <mutex>

class KActor;
class KLevel;

class KTerrainSector : public KJob {
public:
    // Worker thread: loads the tile and takes a geometry reference for each
    // package actor that no loaded sector holds yet.
    void Run() override;
    // Main thread: releases the tile; package actors drop a cell reference
    // (and their geometry with the last), other actors are taken out,
    // parked and exited.
    void Unload();

    // Appends the sector's water surface as 8 triangles (24 vertices) fanned
    // around its centre at the tile's waterHeight, with uv from 0 to uvSize.
    // Sets waterBlendColor first (the water colour, with the level's
    // waterTrans as alpha for shader water); corners and edge middles blend
    // the colours of the sectors that share them, except on the grid's outer
    // ring.
    void BuildWaterPatch(KArray<WaterVertex>* out, float uvSize);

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
    std::mutex actorsLock;
    uint8_t isVisible { 0 };
    // Loaded and in the level's activeSectors.
    uint8_t isActive { 0 };
    uint8_t yieldOnLoad { 0 };
    KColor waterBlendColor {};
};
