#pragma once
// A drawing test with a level, its terrain description and one sector whose
// tile has a grid of n cells a side: heights, normals, colours and layer
// weights that differ per vertex, so uploads can be checked texel by texel.

#include "DrawingTesting.h"

#include "KGeometryClasses.h"
#include "KLevel.h"
#include "KTerrainSector.h"
#include "KWorldClasses.h"

// Sets a light's colour whichever form the record keeps it in.
inline void SetLightColor(KColor& out, float r, float g, float b, float a) { out = KColor { r, g, b, a }; }
inline void SetLightColor(float (&out)[4], float r, float g, float b, float a)
{
    out[0] = r;
    out[1] = g;
    out[2] = b;
    out[3] = a;
}

class TerrainTest : public DrawingTest {
protected:
    void SetUp() override
    {
        InitNames();
        RegisterGeometryClasses();
        RegisterWorldClasses();
        DrawingTest::SetUp();
        level = Make<KLevel>("KLEVEL");
        terrain = Make<KTerrainInfo>("terrain");
        level->terrainInfo = terrain;
        level->width = 4;
        level->length = 4;
        level->terrLodBias.Push(0.0f);
        level->terrLodBias.Push(1.0f);
        level->terrLodBias.Push(2.0f);
        drawing->level = level;
        MakeTile(sector, 16);
    }

    // Gives the sector a grid of n cells a side.
    void MakeTile(KTerrainSector& owner, int32_t n, int32_t gridX = 1, int32_t gridY = 0)
    {
        terrain->tileNum = n;
        owner.level = level;
        owner.gridX = gridX;
        owner.gridY = gridY;
        KTerrainTile& tile = owner.tile;
        tile.level = level;
        tile.sector = &owner;
        tile.terrainInfo = terrain;
        tile.cellSize = 4.0f;
        tile.localToWorld = ::IdentityMatrix;
        const int32_t w = n + 1;
        tile.vertices.Resize(w * w);
        for (int32_t i = 0; i < w * w; ++i) {
            TerrainVertex& v = tile.vertices[i];
            v.height = float(i % 7);
            v.normal = KVector { 0, 0, 1 };
            v.color = KColor { float(i % 5) / 4.0f, 0.5f, 1.0f, 1.0f };
            v.blend = uint32_t(i) * 0x01020304u;
        }
    }

    KLevel* level { nullptr };
    KTerrainInfo* terrain { nullptr };
    KTerrainSector sector;
};
