// The terrain files of one sector: ".ter" (grid, water, layers), ".dec"
// (decorations) and ".wat" (water edge). The input is the three files: two
// 16-bit lengths, then the ".ter" and ".dec" bytes, the rest the ".wat".
// The tile is loaded as the level's worker loads it, then walked as the
// level's line checks and the editor's brush walk it, and saved as the
// editor saves it. The whole input is also the level's area map (16 x 16
// words), read and looked up. A level of 2 x 2 sectors is made once.

#include "FuzzSupport.h"
#include "KEngineClasses.h"
#include "KGeometryClasses.h"
#include "KLevel.h"
#include "KObjectManager.h"
#include "KPackage.h"
#include "KResourceReport.h"
#include "KTerrainSector.h"
#include "KTerrainTile.h"
#include "KTexture.h"
#include "KWorldClasses.h"
#include "LineCheckResult.h"
#include "MemoryFiles.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Sector (0, 0) of the 2 x 2 level: file column and row 1.
constexpr const char* kTerPath = "Resource\\Terrain\\lvl\\lvl_001_001.ter";
constexpr const char* kDecPath = "Resource\\Terrain\\lvl\\lvl_001_001.dec";
constexpr const char* kWatPath = "Resource\\Terrain\\lvl\\lvl_001_001.wat";
constexpr const char* kAreaMapPath = "Resource\\Texture\\none\\area.ztx";
constexpr int32_t kAreaMapSide = 16;

void RegisterTerrainClasses()
{
    RegisterEngineClasses();
    RegisterGeometryClasses();
    RegisterWorldClasses();
}

KTerrainSector& Sector()
{
    static KTerrainSector* sector = [] {
        PrepareFuzzing(RegisterTerrainClasses);
        // Outside the package map, so that ForgetFuzzState keeps it.
        static KPackage package("lvl");
        auto* level = static_cast<KLevel*>(CreateObject(&KLevel::StaticClass(), "KLEVEL", nullptr, &package));
        level->width = 2;
        level->length = 2;
        level->zoneSize = 100;
        if (!level->Init())
            abort();
        level->areaTex = static_cast<KTexture*>(CreateObject(&KTexture::StaticClass(), "area", nullptr, nullptr));
        level->areaTex->uSize = kAreaMapSide;
        level->areaTex->vSize = kAreaMapSide;
        if (level->areaTex->GetFilePath() != kAreaMapPath)
            abort();
        KeepFuzzObjects();
        return level->GetSector(0, 0);
    }();
    return *sector;
}

uint16_t Length(const uint8_t* data)
{
    return uint16_t(data[0] | data[1] << 8);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KTerrainSector& sector = Sector();
    if (size < 4)
        return 0;
    const size_t terBytes = std::min<size_t>(Length(data), size - 4);
    const size_t decBytes = std::min<size_t>(Length(data + 2), size - 4 - terBytes);
    const uint8_t* ter = data + 4;
    FuzzFiles().Put(kTerPath, ter, terBytes);
    FuzzFiles().Put(kDecPath, ter + terBytes, decBytes);
    FuzzFiles().Put(kWatPath, ter + terBytes + decBytes, size - 4 - terBytes - decBytes);

    KTerrainTile& tile = sector.tile;
    tile.Load(false);
    LineCheckResult hits;
    (void)tile.LineCheck({ 50, 50, 1000 }, { 50, 50, -1000 }, { 0, 0, 0 }, &hits);
    (void)tile.LineCheck({ -10, 5, 300 }, { 110, 95, -300 }, { 0, 0, 0 }, &hits);
    (void)tile.LineCheck({ 20, 80, 50 }, { 70, 10, -50 }, { 4, 4, 8 }, &hits);
    KArray<BrushVertex> brush;
    (void)tile.CollectBrushVertices({ 50, 50, 0 }, 30, &brush, 1);
    tile.normalsDirty = 1;
    (void)tile.ComputeNormals();
    tile.modified = 1;
    (void)tile.Save();
    KLevel& level = *sector.level;
    FuzzFiles().Put(kAreaMapPath, data, size);
    level.LoadAreaMap();
    for (float at : { -100.0f, -3.0f, 0.0f, 55.5f, 99.0f })
        (void)level.GetAreaAt(at, -at);

    // The state before the input: an empty tile of the same sector.
    tile.Init();
    tile.Setup(&sector);
    tile.normalsDirty = 0;
    tile.modified = 0;
    ForgetFuzzState();
    ClearResourceRecords();
    return 0;
}
