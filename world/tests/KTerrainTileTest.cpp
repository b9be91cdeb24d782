// Terrain tile files: ".ter", ".dec" and ".wat" loaded, saved and released,
// the border welds and the conversion of neighbouring tile files.
#include "DeathTestChild.h"
#include "FaultyFolder.h"
#include "KLevelOps.h"
#include "KMath.h"
#include "KTerrainTile.h"
#include "PlatFiles.h"
#include "WorldTestFixture.h"

#include <cmath>
#include <cstring>
#include <functional>

namespace {

void Put(std::string& out, const void* data, size_t size)
{
    out.append(static_cast<const char*>(data), size);
}
void PutU32(std::string& out, uint32_t value) { Put(out, &value, 4); }
void PutF(std::string& out, float value) { Put(out, &value, 4); }

// A ".ter": count vertices with height(i) and normal (0, 0, 1), water, one
// layer index, and the water colour unless short.
std::string TerBytes(int32_t count, const std::function<float(int32_t)>& height, uint8_t hasWater = 1,
                     float waterHeight = 2, bool withColor = true)
{
    std::string out;
    PutU32(out, uint32_t(count));
    for (int32_t i = 0; i < count; ++i) {
        TerrainVertex v { height(i), { 0, 0, 1 }, { 1, 1, 1, 1 }, 0x01020304u };
        Put(out, &v, sizeof v);
    }
    out.push_back(char(hasWater));
    PutF(out, waterHeight);
    PutU32(out, 1);
    PutU32(out, 3);
    if (withColor)
        for (float c : { 0.1f, 0.2f, 0.3f, 0.4f })
            PutF(out, c);
    return out;
}

std::string WatBytes(int32_t points, int32_t values)
{
    std::string out;
    for (float limit : { 10.0f, 0.0f, 200.0f, 100.0f, -1.0f, -2.0f })
        PutF(out, limit);
    PutU32(out, uint32_t(points));
    for (int32_t i = 0; i < points; ++i)
        for (float c : { float(i), 0.0f, 1.0f })
            PutF(out, c);
    PutU32(out, uint32_t(values));
    for (int32_t i = 0; i < values; ++i)
        PutU32(out, uint32_t(i));
    return out;
}

class KTerrainTileTest : public WorldTest {
protected:
    // An edited tile of 4 vertices at height h with one water-edge point:
    // it writes a ".ter" and a ".wat".
    void Edit(KTerrainTile& tile, float h)
    {
        tile.vertices.Resize(4);
        for (int32_t i = 0; i < 4; ++i)
            tile.vertices[i] = { h, { 0, 0, 1 }, { 0, 0, 0, 1 }, uint32_t(i) };
        tile.edgePoints.Empty();
        tile.edgeValues.Empty();
        tile.edgePoints.Push({ h, 2, 3 });
        tile.edgeValues.Push(9);
        tile.modified = 1;
    }

    // Sector (0, 0) of the 4 x 4 level of package "lvl": file column and row 2.
    KTerrainTile& Tile() { return level->GetSector(0, 0)->tile; }
    static std::string File(const char* extension) { return std::string("Resource/Terrain/lvl/lvl_002_002") + extension; }
    static std::string Grid(int32_t c, int32_t r)
    {
        char name[64];
        std::snprintf(name, sizeof name, "Resource/Terrain/grid/grid_%03d_%03d.ter", c, r);
        return name;
    }
};

} // namespace

TEST_F(KTerrainTileTest, ATileLoadsItsThreeFiles)
{
    folder.Write(File(".ter"), TerBytes(4, [](int32_t i) { return float(i); }));
    std::string dec;
    PutU32(dec, 2);
    PutU32(dec, 1);
    Decoration d { { 1, 0, 0, 1 }, { 3, 4, 5 }, { 10, 20, 30 }, { 1, 1, 1 }, 0, {} };
    Put(dec, &d, kDecorationFileBytes);
    PutU32(dec, 0);
    PutU32(dec, 2);
    PutU32(dec, 5);
    PutU32(dec, uint32_t(-1));
    folder.Write(File(".dec"), dec);
    folder.Write(File(".wat"), WatBytes(3, 3));

    KTerrainTile& tile = Tile();
    tile.modified = 1;
    for (int pass = 0; pass < 2; ++pass) {
        tile.Load(pass == 1);
        ASSERT_EQ(tile.vertices.Count(), 4);
        EXPECT_EQ(tile.vertices[3].height, 3);
        EXPECT_EQ(tile.vertices[2].blend, 0x01020304u);
        EXPECT_EQ(tile.hasWater, 1);
        EXPECT_EQ(tile.waterHeight, 2);
        EXPECT_FLOAT_EQ(tile.waterColor.b, 0.3f);
        ASSERT_EQ(tile.layerIndices.Count(), 1);
        ASSERT_EQ(tile.decorations.Count(), 2);
        ASSERT_EQ(tile.decorations[0].Count(), 1);
        EXPECT_EQ(tile.decorations[0][0].swayRotation.yaw, 20);
        EXPECT_FLOAT_EQ(tile.decorations[0][0].location.z, 5);
        EXPECT_TRUE(tile.decorations[1].IsEmpty());
        EXPECT_EQ(tile.decoLayerIndices[1], -1);
        // Exactly one value per point, also on the second load.
        ASSERT_EQ(tile.edgePoints.Count(), 3);
        for (const KArray<float>* values : { &tile.edgeParamA, &tile.edgeTime, &tile.edgeParamB, &tile.edgeParamC })
            EXPECT_EQ(values->Count(), 3);
        for (int32_t i = 0; i < 3; ++i) {
            EXPECT_GE(tile.edgeParamA[i], 0);
            EXPECT_LT(tile.edgeParamA[i], 10);
            EXPECT_GE(tile.edgeParamB[i], 100);
            EXPECT_LT(tile.edgeParamB[i], 200);
            EXPECT_LE(tile.edgeParamC[i], -1);
            EXPECT_EQ(tile.edgeTime[i], 0);
        }
    }
    EXPECT_EQ(tile.modified, 0);
    EXPECT_TRUE(MissingFileList.IsEmpty());
}

TEST_F(KTerrainTileTest, AnOldTerHasTheDefaultWaterColourAndAMissingOneIsReported)
{
    folder.Write(File(".ter"), TerBytes(0, [](int32_t) { return 0.0f; }, 1, 2, false));
    KTerrainTile& tile = Tile();
    tile.Load(false);
    EXPECT_TRUE(tile.vertices.IsEmpty());
    EXPECT_FLOAT_EQ(tile.waterColor.r, 0.065f);
    EXPECT_FLOAT_EQ(tile.waterColor.a, 0.9f);

    // Nothing to save: nothing written, modified cleared.
    const std::string before = folder.Read(File(".ter"));
    tile.modified = 1;
    EXPECT_TRUE(tile.Save());
    EXPECT_EQ(tile.modified, 0);
    EXPECT_EQ(folder.Read(File(".ter")), before);

    KTerrainTile& other = level->GetSector(1, 1)->tile;
    other.Load(false);
    ASSERT_EQ(MissingFileList.Count(), 1);
    EXPECT_STREQ(MissingFileList[0].Text(), "Resource\\Terrain\\lvl\\lvl_003_003.ter");
    EXPECT_NE(Log().find("Resource\\Terrain\\lvl\\lvl_003_003.ter"), std::string::npos);
}

TEST_F(KTerrainTileTest, SavingWritesWhatLoads)
{
    KTerrainTile& tile = Tile();
    std::filesystem::create_directories(folder.Path("Resource/Terrain/lvl"));
    tile.vertices.Resize(4);
    for (int32_t i = 0; i < 4; ++i)
        tile.vertices[i] = { float(i) * 2, { 0, 0, 1 }, { 0, 0, 0, 1 }, uint32_t(i) };
    tile.hasWater = 1;
    tile.waterHeight = 7;
    tile.waterColor = { 0.5f, 0.5f, 0.5f, 0.5f };
    tile.layerIndices.Push(4);
    tile.decorations.Resize(1);
    tile.decorations[0].Push(Decoration { { 1, 1, 1, 1 }, { 1, 2, 3 }, { 4, 5, 6 }, { 2, 2, 2 }, 0, {} });
    // Lists without layer indices: no ".dec".
    tile.edgePoints.Push({ 1, 2, 3 });
    tile.edgeValues.Push(9);
    tile.edgeLimits[0] = 5;
    tile.modified = 1;
    ASSERT_TRUE(tile.Save());
    EXPECT_EQ(tile.modified, 0);
    EXPECT_EQ(folder.Read(File(".dec")), "<missing>");
    EXPECT_EQ(folder.Read(File(".ter")).size(), 4u + 4 * 36 + 1 + 4 + 8 + 16);

    tile.decoLayerIndices.Push(0);
    tile.modified = 1;
    ASSERT_TRUE(tile.Save());
    tile.vertices.Empty();
    tile.decorations.Empty();
    tile.edgePoints.Empty();
    tile.Load(false);
    ASSERT_EQ(tile.vertices.Count(), 4);
    EXPECT_EQ(tile.vertices[3].height, 6);
    EXPECT_EQ(tile.waterHeight, 7);
    EXPECT_FLOAT_EQ(tile.waterColor.g, 0.5f);
    ASSERT_EQ(tile.decorations.Count(), 1);
    EXPECT_FLOAT_EQ(tile.decorations[0][0].scale.y, 2);
    ASSERT_EQ(tile.edgePoints.Count(), 1);
    EXPECT_EQ(tile.edgeValues[0], 9u);

    // Five points and four values: the ".wat" goes.
    tile.edgePoints.Resize(5);
    tile.edgeValues.Resize(4);
    tile.modified = 1;
    ASSERT_TRUE(tile.Save());
    EXPECT_EQ(folder.Read(File(".wat")), "<missing>");
    EXPECT_NE(folder.Read(File(".ter")), "<missing>");
}

TEST_F(KTerrainTileTest, AnUnwritableSaveKeepsTheChangesMarked)
{
    KTerrainTile& tile = Tile();
    // No "Resource\Terrain\lvl" folder: the file cannot be created.
    tile.vertices.Resize(4);
    tile.modified = 1;
    EXPECT_FALSE(tile.Save());
    EXPECT_EQ(tile.modified, 1);
    EXPECT_NE(Log().find("Failed to save terrain Resource\\Terrain\\lvl\\lvl_002_002.ter"), std::string::npos);
    // Released in that state, it keeps its grid rather than losing it.
    tile.Release();
    EXPECT_EQ(tile.modified, 1);
    EXPECT_EQ(tile.vertices.Count(), 4);
}

TEST_F(KTerrainTileTest, ReleaseSavesEditedHeightsEvenWhenNormalsCannotBeRecomputed)
{
    std::filesystem::create_directories(folder.Path("Resource/Terrain/lvl"));
    KTerrainTile& tile = Tile();
    tile.vertices.Resize(9);
    for (TerrainVertex& v : tile.vertices)
        v = { 4, { 0, 0, 1 }, {}, 0 };
    tile.layerIndices.Push(1);
    tile.modified = 1;
    tile.normalsDirty = 1;
    // The neighbours' grids are empty: the normals cannot be recomputed.
    tile.Release();
    EXPECT_EQ(tile.modified, 0);
    EXPECT_TRUE(tile.vertices.IsEmpty());
    EXPECT_TRUE(tile.layerIndices.IsEmpty());
    EXPECT_NE(Log().find("normals not recomputed"), std::string::npos);
    tile.Load(false);
    ASSERT_EQ(tile.vertices.Count(), 9);
    EXPECT_EQ(tile.vertices[8].height, 4);
}

TEST_F(KTerrainTileTest, WeldingMakesBordersEqual)
{
    struct Case {
        float a;
        float b;
        bool changed;
        float result;
    };
    const Case cases[] = {
        { 1.0f, 1.0000005f, false, 1.0f },
        { 1.0f, 1.00001f, true, 1.000005f },
        { -3, 5, true, 1 },
    };
    for (const Case& c : cases) {
        TerrainVertex a { c.a, { 1, 0, 0 }, {}, 0 };
        TerrainVertex b { c.b, { 0, 1, 0 }, {}, 0 };
        TerrainVertex* left[1] = { &a };
        TerrainVertex* right[1] = { &b };
        EXPECT_EQ(KTerrainTile::WeldBorder(left, right, 1), c.changed) << c.b;
        EXPECT_NEAR(a.height, c.result, 1e-6f);
        EXPECT_EQ(a.height, b.height == c.b && !c.changed ? a.height : b.height);
        if (c.changed) {
            EXPECT_NEAR(a.normal.x, 0.70710678f, 1e-5f);
            EXPECT_NEAR(b.normal.y, 0.70710678f, 1e-5f);
        } else {
            EXPECT_EQ(a.normal.x, 1);
        }
    }
    TerrainVertex v[4] = { { 1, { 1, 0, 0 }, {}, 0 }, { 1, { -1, 0, 0 }, {}, 0 }, { 1, {}, {}, 0 }, { 1, {}, {}, 0 } };
    EXPECT_FALSE(KTerrainTile::WeldCorner(v[0], v[1], v[2], v[3]));
    v[3].height = 5;
    EXPECT_TRUE(KTerrainTile::WeldCorner(v[0], v[1], v[2], v[3]));
    EXPECT_EQ(v[2].height, 2);
    // The normals cancel out: straight up.
    EXPECT_EQ(v[0].normal.z, 1);
}

TEST_F(KTerrainTileTest, ConversionWeldsNeighboursAndLeavesTheDiagonalWhenCornersAgree)
{
    constexpr int32_t n = 64;
    // Own tile 1.0 everywhere, the right neighbour 3.0 on its left column,
    // the upper one 1.0 (the same), the diagonal one short (no colour).
    folder.Write(Grid(0, 0), TerBytes(n * n, [](int32_t) { return 1.0f; }, 1, 0.5f));
    folder.Write(Grid(1, 0), TerBytes(n * n, [](int32_t i) { return i % n == 0 ? 3.0f : 2.0f; }));
    folder.Write(Grid(0, 1), TerBytes(n * n, [](int32_t) { return 1.0f; }));
    const std::string diagonal = TerBytes(n * n, [](int32_t) { return 1.0f; }, 0, 0, false);
    folder.Write(Grid(1, 1), diagonal);

    KTerrainTile tile;
    tile.fileColumns = 2;
    tile.fileRows = 2;
    ASSERT_TRUE(tile.ConvertBorders("grid", 0, 0));
    // The right column and the neighbour's left column meet at 2.0, the top
    // row and the upper tile at 1.5 in the corner, and the four corner
    // vertices (1.5, 2, 1.5, 1) differ: all four files are rewritten.
    EXPECT_FLOAT_EQ(tile.vertices[(n - 1) + 3 * n].height, 2.0f);
    EXPECT_FLOAT_EQ(tile.vertices[(n - 1) + (n - 1) * n].height, 1.5f);
    EXPECT_NE(folder.Read(Grid(1, 1)), diagonal);

    // A second grid whose corners already agree keeps its diagonal file.
    folder.Write(Grid(0, 0), TerBytes(n * n, [](int32_t i) { return i % n == n - 1 && i / n < n - 1 ? 5.0f : 1.0f; }));
    folder.Write(Grid(1, 0), TerBytes(n * n, [](int32_t) { return 1.0f; }));
    folder.Write(Grid(0, 1), TerBytes(n * n, [](int32_t) { return 1.0f; }));
    folder.Write(Grid(1, 1), diagonal);
    KTerrainTile again;
    again.fileColumns = 2;
    again.fileRows = 2;
    ASSERT_TRUE(again.ConvertBorders("grid", 0, 0));
    EXPECT_EQ(folder.Read(Grid(1, 1)), diagonal);
    EXPECT_FLOAT_EQ(again.vertices[(n - 1) + 3 * n].height, 3.0f);
    // Water at or below the lowest height is no water.
    EXPECT_EQ(again.hasWater, 1);
    EXPECT_EQ(tile.hasWater, 0);
}

TEST_F(KTerrainTileTest, AMissingNeighbourSkipsItsBorder)
{
    constexpr int32_t n = 64;
    folder.Write(Grid(0, 0), TerBytes(n * n, [](int32_t) { return 1.0f; }));
    folder.Write(Grid(0, 1), TerBytes(n * n, [](int32_t) { return 3.0f; }));
    KTerrainTile tile;
    ASSERT_TRUE(tile.ConvertBorders("grid", 0, 0));
    EXPECT_NE(Log().find("no neighbour Resource\\Terrain\\grid\\grid_001_000.ter"), std::string::npos);
    EXPECT_FLOAT_EQ(tile.vertices[5 + (n - 1) * n].height, 2.0f);
    EXPECT_FLOAT_EQ(tile.vertices[(n - 1) + 5 * n].height, 1.0f);
    KTerrainTile north;
    north.Init();
    EXPECT_FALSE(north.ConvertBorders("grid", 5, 5));
}

TEST_F(KTerrainTileTest, EditedInteriorNormalsAreRecomputedBeforeTheSave)
{
    std::filesystem::create_directories(folder.Path("Resource/Terrain/lvl"));
    // Flat neighbours of the same size.
    for (int32_t x = -1; x <= 1; ++x)
        for (int32_t y = -1; y <= 1; ++y) {
            KArray<TerrainVertex>& grid = level->GetSector(x, y)->tile.vertices;
            grid.Resize(9);
            for (TerrainVertex& v : grid)
                v = { 0, { 0, 0, 1 }, {}, 0 };
        }
    KTerrainTile& tile = Tile();
    tile.vertices.Resize(9);
    // A ramp rising by one per cell along x.
    for (int32_t i = 0; i < 9; ++i)
        tile.vertices[i] = { float(i % 3), { 0, 0, 1 }, {}, 0 };
    tile.modified = 1;
    tile.normalsDirty = 1;
    tile.Release();
    EXPECT_EQ(tile.normalsDirty, 0);
    EXPECT_EQ(tile.modified, 0);
    tile.Load(false);
    ASSERT_EQ(tile.vertices.Count(), 9);
    EXPECT_NEAR(tile.vertices[4].normal.x, -0.70710678f, 1e-5f);
    EXPECT_NEAR(tile.vertices[4].normal.z, 0.70710678f, 1e-5f);
    // The lower left corner is flat on three sides and sees the ramp's
    // first cell: two triangles tilted by 45 degrees of six.
    const float tilted = 2 * 0.70710678f;
    const float length = std::sqrt(tilted * tilted + (4 + tilted) * (4 + tilted));
    EXPECT_NEAR(tile.vertices[0].normal.x, -tilted / length, 1e-5f);
    EXPECT_NEAR(tile.vertices[0].normal.z, (4 + tilted) / length, 1e-5f);
    EXPECT_EQ(Log().find("normals not recomputed"), std::string::npos);
}

TEST_F(KTerrainTileTest, TheEngineCommandConvertsThroughTheWorld)
{
    constexpr int32_t n = 64;
    folder.Write(Grid(0, 0), TerBytes(n * n, [](int32_t) { return 1.0f; }));
    const std::string east = TerBytes(n * n, [](int32_t) { return 3.0f; });
    folder.Write(Grid(1, 0), east);
    EXPECT_TRUE(ConvertLevelTerrain("grid", 0, 0));
    // The file grid is unknown to a new tile: the east border is welded.
    EXPECT_NE(folder.Read(Grid(1, 0)), east);
    EXPECT_FALSE(ConvertLevelTerrain("grid", 7, 7));
}

// A full disk ends the tile's save: its files stay as they were, no aside
// file is left, the changes stay marked and the text gives the system's
// reason; with room again the same save goes through.
TEST_F(KTerrainTileTest, AFullDiskKeepsTheOldTileFilesAndTheChangesMarked)
{
    KTerrainTile& tile = Tile();
    SmallFullFolder full(folder.Path("Resource/Terrain/lvl"), 8 * 1024);
    Edit(tile, 1);
    ASSERT_TRUE(tile.Save());
    const std::string ter = folder.Read(File(".ter"));
    const std::string wat = folder.Read(File(".wat"));
    // A grid far larger than the folder holds.
    Edit(tile, 2);
    tile.vertices.Resize(4096);
    KString failure;
    EXPECT_FALSE(tile.Save(nullptr, &failure));
    EXPECT_NE(strstr(failure.Text(), "Failed to save terrain Resource\\Terrain\\lvl\\lvl_002_002.ter: No space left on device"),
              nullptr) << failure.Text() << (full.Real() ? " (tmpfs)" : " (layer)");
    EXPECT_EQ(tile.modified, 1);
    EXPECT_EQ(folder.Read(File(".ter")), ter);
    EXPECT_EQ(folder.Read(File(".wat")), wat);
    EXPECT_EQ(folder.Read(File(".ter.tmp")), "<missing>");
    full.FreeSpace();
    ASSERT_TRUE(tile.Save());
    EXPECT_EQ(tile.modified, 0);
    EXPECT_EQ(folder.Read(File(".ter")).size(), 4u + 4096 * 36 + 1 + 4 + 4 + 16);
}

// A kill at any write or rename of a tile's save leaves each of its files
// old or new, whole, never an emptied ".ter"; the level's next start sweeps
// the aside files.
TEST_F(KTerrainTileTest, AStopInATileSaveLeavesEachFileOldOrNew)
{
    KTerrainTile& tile = Tile();
    std::filesystem::create_directories(folder.Path("Resource/Terrain/lvl"));
    Edit(tile, 1);
    ASSERT_TRUE(tile.Save());
    const std::string oldTer = folder.Read(File(".ter"));
    const std::string oldWat = folder.Read(File(".wat"));
    Edit(tile, 5);
    struct Stop {
        int64_t write, rename;
    };
    for (Stop stop : { Stop { 1, 0 }, Stop { 2, 0 }, Stop { 0, 1 }, Stop { 0, 2 } }) {
        auto saveAndStop = [&]() {
            FaultyFilesScope faulty;
            faulty->faults.stopWriteAt = stop.write;
            faulty->faults.stopRenameAt = stop.rename;
            (void)tile.Save();
            EndDeathTestChild(0);
        };
        EXPECT_EXIT(saveAndStop(), ::testing::ExitedWithCode(plat::FaultyFiles::kStopExitCode), "");
        const std::string ter = folder.Read(File(".ter"));
        const std::string wat = folder.Read(File(".wat"));
        EXPECT_EQ(ter.size(), oldTer.size()) << stop.write << " " << stop.rename;
        EXPECT_EQ(wat.size(), oldWat.size());
        // Until a rename nothing changes; the first rename places the ".ter".
        EXPECT_EQ(ter == oldTer, stop.rename != 2);
        EXPECT_EQ(wat, oldWat);
        level->RemoveLeftoverSaveFiles();
        EXPECT_TRUE(plat::Files().List("Resource\\Terrain\\lvl\\*.tmp", true, false).empty());
        folder.Write(File(".ter"), oldTer);
    }
}
