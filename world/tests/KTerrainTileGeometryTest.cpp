// Terrain tile geometry: bounds, normals across the sector borders, the ray
// and box walks over the cells, the editor's brush and the water patch.
#include "KController.h"
#include "KLevelOps.h"
#include "KMath.h"
#include "KTerrainTile.h"
#include "RecordingRenderDevice.h"
#include "WorldTestFixture.h"

#include <cmath>
#include <functional>

namespace {

using HeightFn = std::function<float(int32_t ix, int32_t iy)>;

float Flat(int32_t, int32_t) { return 0; }

class KTerrainTileGeometryTest : public WorldTest {
protected:
    // A 6 x 6 grid of 100-unit sectors (x and y from -300 to 300) whose
    // tiles have tileNum cells a side, all flat, all active.
    void UseTerrain(int32_t tileNum)
    {
        info = Make<KTerrainInfo>("terrain", &levelPackage);
        info->tileNum = tileNum;
        level->terrainInfo = info;
        level->width = 6;
        level->length = 6;
        level->activeSectors.Empty();
        ASSERT_TRUE(level->Init());
        for (KTerrainSector* sector : level->sectors) {
            Activate(sector);
            Fill(sector->tile, Flat);
        }
    }

    KTerrainTile& TileAt(int32_t x, int32_t y) { return level->GetSector(x, y)->tile; }

    void Fill(KTerrainTile& tile, const HeightFn& height)
    {
        const int32_t side = info->tileNum + 1;
        tile.vertices.Resize(side * side);
        for (int32_t iy = 0; iy < side; ++iy)
            for (int32_t ix = 0; ix < side; ++ix)
                tile.vertices[ix + iy * side] = { height(ix, iy), { 0, 0, 1 }, { 1, 1, 1, 1 }, 0 };
        tile.UpdateBounds();
    }

    KVector& NormalAt(KTerrainTile& tile, int32_t ix, int32_t iy)
    {
        return tile.vertices[ix + iy * (info->tileNum + 1)].normal;
    }

    KTerrainInfo* info { nullptr };
};

} // namespace

TEST_F(KTerrainTileGeometryTest, AFlatTileHasAThinBoxAndUprightNormals)
{
    UseTerrain(10);
    KTerrainTile& tile = TileAt(0, 0);
    EXPECT_FLOAT_EQ(tile.cellSize, 10);
    ExpectNear(tile.localToWorld.TransformPoint({ 1, 2, 3 }), { 10, 20, 30 });
    ExpectNear(TileAt(-1, -2).localToWorld.TransformPoint({ 1, 2, 3 }), { -90, -180, 30 });
    ExpectNear(TileAt(-1, -2).worldToLocal.TransformPoint({ -90, -180, 30 }), { 1, 2, 3 });

    for (KVector& normal : { std::ref(NormalAt(tile, 0, 0)), std::ref(NormalAt(tile, 4, 10)) })
        normal = { 1, 0, 0 };
    tile.normalsDirty = 1;
    ASSERT_TRUE(tile.ComputeNormals());
    EXPECT_EQ(tile.normalsDirty, 0);
    for (const TerrainVertex& v : tile.vertices)
        ExpectNear(v.normal, { 0, 0, 1 });
    EXPECT_EQ(tile.bounds.min.z, 0);
    EXPECT_FLOAT_EQ(tile.bounds.max.z, 0.1f);
    ExpectNear(tile.bounds.min, { 0, 0, 0 });
    EXPECT_EQ(tile.bounds.max.x, 100);
    EXPECT_EQ(tile.bounds.max.y, 100);

    Fill(tile, [](int32_t ix, int32_t iy) { return float(ix + iy); });
    EXPECT_EQ(tile.bounds.min.z, 0);
    EXPECT_EQ(tile.bounds.max.z, 200);
}

TEST_F(KTerrainTileGeometryTest, BorderNormalsTakeTheOutsideTrianglesFromTheNeighbour)
{
    UseTerrain(10);
    // The left neighbour falls from 1 to 0 over its last column of cells;
    // its far side is far higher, which no border vertex may see.
    Fill(TileAt(-1, 0), [](int32_t ix, int32_t) { return ix == 10 ? 0.0f : (ix == 9 ? 1.0f : 50.0f); });
    KTerrainTile& tile = TileAt(0, 0);
    tile.normalsDirty = 1;
    ASSERT_TRUE(tile.ComputeNormals());
    // Three tilted triangles outside, three flat ones inside.
    const float s = 3 * 0.70710678f;
    const float length = std::sqrt(s * s + (3 + s) * (3 + s));
    ExpectNear(NormalAt(tile, 0, 5), { s / length, 0, (3 + s) / length });
    ExpectNear(NormalAt(tile, 1, 5), { 0, 0, 1 });
    // The corner (0, 0) sees one tilted triangle: T1 of the left
    // neighbour's cell (9, 0); the lower tiles are flat.
    const float t = 0.70710678f;
    const float cornerLength = std::sqrt(t * t + (5 + t) * (5 + t));
    ExpectNear(NormalAt(tile, 0, 0), { t / cornerLength, 0, (5 + t) / cornerLength });
    // Only this tile's normals are written.
    ExpectNear(NormalAt(TileAt(-1, 0), 9, 5), { 0, 0, 1 });
}

TEST_F(KTerrainTileGeometryTest, NormalsStopAtTheGridsEdgeAndAtEmptyNeighbours)
{
    UseTerrain(4);
    const float r = 0.70710678f;
    // Sector (-3, 0) is the grid's left edge: nothing lies to its left.
    KTerrainTile& edge = TileAt(-3, 0);
    Fill(edge, [](int32_t ix, int32_t) { return float(ix); });
    NormalAt(edge, 0, 2) = { 1, 0, 0 };
    edge.normalsDirty = 1;
    ASSERT_TRUE(edge.ComputeNormals());
    ExpectNear(NormalAt(edge, 0, 2), { 1, 0, 0 });
    ExpectNear(NormalAt(edge, 1, 2), { -r, 0, r });

    // Sector (-2, 0): its left neighbour lies on the outer ring but inside
    // the grid, so the left column is smoothed with it; the corners there
    // also need the sectors beyond the ring and are left alone.
    KTerrainTile& inner = TileAt(-2, 0);
    Fill(inner, [](int32_t ix, int32_t) { return float(ix + 4); });
    NormalAt(inner, 0, 2) = { 1, 0, 0 };
    NormalAt(inner, 0, 0) = { 1, 0, 0 };
    inner.normalsDirty = 1;
    ASSERT_TRUE(inner.ComputeNormals());
    ExpectNear(NormalAt(inner, 0, 2), { -r, 0, r });
    ExpectNear(NormalAt(inner, 0, 0), { 1, 0, 0 });

    // An empty neighbour grid ends the computation.
    TileAt(-1, 0).vertices.Empty();
    NormalAt(inner, 1, 2) = { 0, 1, 0 };
    inner.normalsDirty = 1;
    EXPECT_FALSE(inner.ComputeNormals());
    EXPECT_EQ(inner.normalsDirty, 1);
    ExpectNear(NormalAt(inner, 1, 2), { 0, 1, 0 });
    // An empty grid of its own too; a clean tile is left alone.
    inner.vertices.Empty();
    EXPECT_FALSE(inner.ComputeNormals());
    inner.normalsDirty = 0;
    EXPECT_TRUE(inner.ComputeNormals());
}

TEST_F(KTerrainTileGeometryTest, ARayRecordsTheCellItMeetsAndItsWorldPoint)
{
    UseTerrain(10);
    KTerrainTile& tile = TileAt(0, 0);
    // Height 2 cells: 20 world units.
    Fill(tile, [](int32_t, int32_t) { return 2.0f; });
    struct Case {
        const char* name;
        KVector start, end;
        int32_t cellX, cellY;
        float time;
        KVector location;
    };
    const Case cases[] = {
        { "straight down on (3, 4)", { 35, 45, 100 }, { 35, 45, -100 }, 3, 4, 0.4f, { 35, 45, 20 } },
        { "slanted onto (7, 1)", { 55, 15, 60 }, { 95, 15, -20 }, 7, 1, 0.5f, { 75, 15, 20 } },
        { "up from below on (0, 9)", { 5, 95, -20 }, { 5, 95, 60 }, 0, 9, 0.5f, { 5, 95, 20 } },
        { "stopping short, beyond the end", { 35, 45, 100 }, { 35, 45, 60 }, 3, 4, 2.0f, { 35, 45, 20 } },
    };
    for (const Case& c : cases) {
        LineCheckResult hits;
        ASSERT_TRUE(tile.LineCheck(c.start, c.end, { 0, 0, 0 }, &hits)) << c.name;
        ASSERT_EQ(hits.terrainHits.Count(), 1) << c.name;
        const TerrainHit& record = hits.terrainHits[0];
        EXPECT_EQ(record.tile, &tile) << c.name;
        ASSERT_GE(record.times.Count(), 1) << c.name;
        EXPECT_EQ(record.cellX[0], c.cellX) << c.name;
        EXPECT_EQ(record.cellY[0], c.cellY) << c.name;
        EXPECT_NEAR(record.times[0], c.time, 1e-5f) << c.name;
        ExpectNear(record.locations[0], c.location);
        ExpectNear(record.normals[0], { 0, 0, 1 });
        // The box walk adds no records and leaves the chosen hit alone.
        EXPECT_EQ(hits.time, 1) << c.name;
        EXPECT_EQ(hits.tile, nullptr) << c.name;
    }
}

TEST_F(KTerrainTileGeometryTest, RaysThatCannotMeetTheTileReportNothing)
{
    UseTerrain(10);
    KTerrainTile& tile = TileAt(0, 0);
    struct Case {
        const char* name;
        KVector start, end;
    };
    const Case cases[] = {
        { "no length", { 35, 45, 0 }, { 35, 45, 0 } },
        { "beside the tile at negative x, crossing y inside", { -5, -50, 10 }, { -1, 150, -10 } },
        { "beyond the far side", { 150, 50, 10 }, { 120, 50, -10 } },
        { "above, pointing away", { 35, 45, 10 }, { 35, 45, 50 } },
        { "level with the ground", { 5, 5, 5 }, { 95, 5, 5 } },
    };
    for (const Case& c : cases) {
        LineCheckResult hits;
        EXPECT_FALSE(tile.LineCheck(c.start, c.end, { 0, 0, 0 }, &hits)) << c.name;
        EXPECT_TRUE(hits.terrainHits.IsEmpty()) << c.name;
    }
}

TEST_F(KTerrainTileGeometryTest, TilesOfMoreThan64CellsAreWalkedToTheirLastCell)
{
    UseTerrain(80);
    KTerrainTile& tile = TileAt(0, 0);
    const float cell = 100.0f / 80;
    LineCheckResult hits;
    ASSERT_TRUE(tile.LineCheck({ 75.5f * cell, 78.5f * cell, 10 }, { 75.5f * cell, 78.5f * cell, -10 }, { 0, 0, 0 },
                               &hits));
    ASSERT_EQ(hits.terrainHits.Count(), 1);
    EXPECT_EQ(hits.terrainHits[0].cellX[0], 75);
    EXPECT_EQ(hits.terrainHits[0].cellY[0], 78);

    // A long diagonal ray just above the ground meets the far corner cell.
    hits.Clear();
    Fill(tile, [](int32_t ix, int32_t iy) { return ix == 80 && iy == 80 ? 1.0f : 0.0f; });
    ASSERT_TRUE(tile.LineCheck({ 1, 1, 0.5f }, { 99.9f, 99.9f, 0.5f }, { 0, 0, 0 }, &hits));
    const TerrainHit& last = hits.terrainHits.Last();
    EXPECT_EQ(last.cellX.Last(), 79);
    EXPECT_EQ(last.cellY.Last(), 79);

    // The box walk reaches it as well.
    LineCheckResult box;
    ASSERT_TRUE(tile.LineCheck({ 99, 99, 10 }, { 99, 99, -10 }, { 0.2f, 0.2f, 0.2f }, &box));
    EXPECT_EQ(box.tile, &tile);
}

TEST_F(KTerrainTileGeometryTest, ABoxStopsAboveTheGroundPulledBack)
{
    UseTerrain(10);
    KTerrainTile& tile = TileAt(0, 0);
    LineCheckResult hits;
    hits.actor = Spawn({ -50, -50, 0 });
    // A box of half size 5 falling 100 units: it touches at 45 of them,
    // 0.45 of the way; 10 grid units pull it back by 1 unit (0.1).
    ASSERT_TRUE(tile.LineCheck({ 35, 45, 50 }, { 35, 45, -50 }, { 5, 5, 5 }, &hits));
    EXPECT_TRUE(hits.terrainHits.IsEmpty());
    EXPECT_NEAR(hits.time, 0.35f, 1e-5f);
    EXPECT_EQ(hits.tile, &tile);
    EXPECT_EQ(hits.actor, nullptr);
    ExpectNear(hits.location, { 35, 45, 15 });
    ExpectNear(hits.normal, { 0, 0, 1 });

    // An earlier chosen hit stays, though the tile was hit.
    hits.time = 0.2f;
    hits.tile = nullptr;
    EXPECT_TRUE(tile.LineCheck({ 35, 45, 50 }, { 35, 45, -50 }, { 5, 5, 5 }, &hits));
    EXPECT_EQ(hits.time, 0.2f);
    EXPECT_EQ(hits.tile, nullptr);

    // Ending exactly on the ground cannot improve on time 1.
    LineCheckResult resting;
    EXPECT_FALSE(tile.LineCheck({ 35, 45, 50 }, { 35, 45, 5 }, { 5, 5, 5 }, &resting));
    EXPECT_EQ(resting.time, 1);
    EXPECT_EQ(resting.tile, nullptr);
    // A short sweep is pulled back by 0.1 grid units: 0.1 of 1 unit.
    LineCheckResult shortSweep;
    ASSERT_TRUE(tile.LineCheck({ 35, 45, 12 }, { 35, 45, 2 }, { 5, 5, 5 }, &shortSweep));
    EXPECT_NEAR(shortSweep.time, 0.6f, 1e-5f);
}

TEST_F(KTerrainTileGeometryTest, TheBrushWeighsVerticesByTheirDistance)
{
    UseTerrain(10);
    KTerrainTile& tile = TileAt(0, 0);
    struct Case {
        int32_t falloff;
        float centre, rim;
    };
    for (const Case& c : { Case { 0, 1, 1 }, Case { 1, 1, LookupSin(16384 + 16383) }, Case { 2, 1, 0 } }) {
        KArray<BrushVertex> out;
        // Centre vertex (5, 5), radius 5 cells.
        ASSERT_TRUE(tile.CollectBrushVertices({ 52, 57, 0 }, 50, &out, c.falloff)) << c.falloff;
        bool sawCentre = false;
        bool sawRim = false;
        for (const BrushVertex& v : out) {
            EXPECT_LE((v.ix - 5) * (v.ix - 5) + (v.iy - 5) * (v.iy - 5), 25);
            EXPECT_EQ(v.vertex, &tile.vertices[v.ix + v.iy * 11]);
            ExpectNear(v.location, { float(v.ix) * 10, float(v.iy) * 10, 0 });
            if (v.ix == 5 && v.iy == 5) {
                sawCentre = true;
                EXPECT_FLOAT_EQ(v.weight, c.centre) << c.falloff;
            }
            if (v.ix == 8 && v.iy == 9) {
                sawRim = true;
                EXPECT_NEAR(v.weight, c.rim, 1e-6f) << c.falloff;
            }
        }
        EXPECT_TRUE(sawCentre && sawRim) << c.falloff;
    }
    KArray<BrushVertex> out;
    EXPECT_FALSE(tile.CollectBrushVertices({ 250, 250, 0 }, 20, &out, 2));
    EXPECT_TRUE(out.IsEmpty());
}

TEST_F(KTerrainTileGeometryTest, TheWaterPatchFansEightTrianglesWithBlendedColours)
{
    UseTerrain(4);
    for (KTerrainSector* sector : level->sectors) {
        sector->tile.waterColor = { 0.1f * float(sector->gridX + 3), 0.5f, 0.5f, 0.9f };
        sector->tile.waterHeight = 7;
        sector->waterBlendColor = sector->tile.waterColor;
    }
    level->waterTrans = 0.25f;

    // On the outer ring: every colour the sector's own.
    KArray<WaterVertex> ring;
    level->GetSector(-3, 0)->BuildWaterPatch(&ring, 10);
    ASSERT_EQ(ring.Count(), 24);
    for (const WaterVertex& v : ring) {
        EXPECT_FLOAT_EQ(v.color.r, 0);
        EXPECT_FLOAT_EQ(v.color.a, 0.9f);
        EXPECT_EQ(v.position.z, 7);
    }
    // The first triangle: centre, lower left corner, bottom middle.
    ExpectNear(ring[0].position, { -250, 50, 7 });
    ExpectNear(ring[1].position, { -300, 0, 7 });
    ExpectNear(ring[2].position, { -250, 0, 7 });
    EXPECT_EQ(ring[0].u, 5);
    EXPECT_EQ(ring[1].v, 0);
    EXPECT_EQ(ring[2].u, 5);
    // The last closes the fan at the lower left corner.
    ExpectNear(ring[22].position, { -300, 50, 7 });
    ExpectNear(ring[23].position, { -300, 0, 7 });

    // Inside: shader water takes waterTrans as alpha; corners and edges
    // blend with the neighbours (x - 1 has 0.1 less red, x + 1 0.1 more).
    client.rendSetting.pWater = true;
    KTerrainSector* inner = level->GetSector(0, 0);
    KArray<WaterVertex> patch;
    inner->BuildWaterPatch(&patch, 10);
    ASSERT_EQ(patch.Count(), 24);
    EXPECT_FLOAT_EQ(inner->waterBlendColor.a, 0.25f);
    EXPECT_FLOAT_EQ(patch[0].color.r, 0.3f);           // centre
    EXPECT_FLOAT_EQ(patch[0].color.a, 0.25f);
    EXPECT_FLOAT_EQ(patch[1].color.r, 0.25f);          // lower left corner
    EXPECT_FLOAT_EQ(patch[1].color.a, (0.9f * 3 + 0.25f) / 4);
    EXPECT_FLOAT_EQ(patch[2].color.r, 0.3f);           // bottom middle
    EXPECT_FLOAT_EQ(patch[5].color.r, 0.35f);          // lower right corner
    EXPECT_FLOAT_EQ(patch[8].color.r, 0.35f);          // right middle
    ExpectNear(patch[8].position, { 100, 50, 7 });
    EXPECT_EQ(patch[8].u, 10);
    EXPECT_EQ(patch[8].v, 5);
}

TEST_F(KTerrainTileGeometryTest, AMapShotLooksDownFromTheHighestTerrainOfEachBlock)
{
    UseTerrain(4);
    // Cells of 25 units: a peak of 4 cells in the first block, one of 3 in
    // the last.
    Fill(TileAt(-3, -3), [](int32_t ix, int32_t iy) { return ix == 1 && iy == 1 ? 4.0f : 0.0f; });
    Fill(TileAt(1, 2), [](int32_t ix, int32_t iy) { return ix == 2 && iy == 3 ? 3.0f : 0.0f; });
    EXPECT_FLOAT_EQ(LevelSectorTop(level, -3, -3), 100);
    EXPECT_EQ(LevelSectorTop(level, 3, 0), kLowestTerrain) << "outside the grid";

    KController controller;
    engine.controller = &controller;
    RecordingRenderDevice device;
    client.renderDevice = &device;
    ASSERT_NE(device.SetRes(&client), nullptr);
    EXPECT_TRUE(client.Exec("shotMap 3"));
    int32_t shots = 0;
    for (const KString& call : device.calls)
        shots += call == "Exec shot";
    EXPECT_EQ(shots, 4);
    // The last block's centre: (0 + 3 / 2) sectors of 100 both ways.
    ExpectNear(controller.camLocation, { 100, 100, 75 });
    client.renderDevice = nullptr;
    engine.controller = nullptr;
}
