#pragma once
// The set-up that tests and benchmarks of a level share: the classes a level
// needs registered, a level of square sectors that are all active, and a
// camera view. It needs the world module: include it only from programs
// that link world.

#include "KClass.h"
#include "KEngineClasses.h"
#include "KGeometryClasses.h"
#include "KLevel.h"
#include "KName.h"
#include "KSceneView.h"
#include "KTerrainSector.h"
#include "KWorldClasses.h"

// Starts the name table, registers the engine's, geometry and world classes,
// then those `registerMore` registers (a program's own), and finishes the
// registry.
inline void RegisterLevelClasses(void (*registerMore)() = nullptr)
{
    InitNames();
    RegisterEngineClasses();
    RegisterGeometryClasses();
    RegisterWorldClasses();
    if (registerMore)
        registerMore();
    FinishClassRegistry();
}

// Gives the level `grid` x `grid` sectors of `sectorSize` units, starts it
// and makes every sector active. Returns false, with no sector active, when
// the level does not start.
[[nodiscard]] inline bool StartLevel(KLevel& level, int32_t grid, float sectorSize)
{
    level.width = grid;
    level.length = grid;
    level.zoneSize = sectorSize;
    if (!level.Init())
        return false;
    for (KTerrainSector* sector : level.sectors) {
        sector->isActive = 1;
        level.activeSectors.Push(sector);
    }
    return true;
}

// Sets up a perspective view of width x height pixels from where the caller
// placed and turned it; `fov` is vertical, in degrees.
inline void SetupView(KSceneView& view, int32_t width, int32_t height, float fov = 90, float zMin = 1,
                      float zMax = 1000)
{
    view.width = width;
    view.height = height;
    view.aspect = float(width) / float(height);
    view.fov = fov;
    view.zMin = zMin;
    view.zMax = zMax;
    view.Setup();
}
