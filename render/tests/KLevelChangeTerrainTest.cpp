// Two levels of one grid size, one after the other: the device keys its
// terrain buffers by grid position and refills one only once it is freed,
// so the first level's exit must free them or the next level would be drawn
// with the first one's heights.

#include "KD3DResource.h"
#include "KD3DTerrainBuffers.h"
#include "TerrainTesting.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class LevelChangeTerrainTest : public TerrainTest {
protected:
    void SetUp() override
    {
        TerrainTest::SetUp();
        engine.client = &client;
        client.renderDevice = &device;
        projected = MakeTexture(4, 4);
    }
    void TearDown() override
    {
        client.renderDevice = nullptr;
        engine.client = nullptr;
        TerrainTest::TearDown();
    }

    // A level of the fixture's grid size whose one sector, at grid (1, 0),
    // is flat at the given height (in cells).
    KLevel* LevelAt(float height)
    {
        level = Make<KLevel>();
        level->terrainInfo = terrain;
        level->width = 4;
        level->length = 4;
        auto* owned = new KTerrainSector;
        level->sectors.Push(owned);
        MakeTile(*owned, 16);
        for (TerrainVertex& v : owned->tile.vertices)
            v.height = height;
        return level;
    }

    // The height the device holds for a vertex of the tile once it is drawn.
    float DrawnHeight(KTerrainTile& tile, int32_t vertex)
    {
        drawing->level = tile.level;
        drawing->DrawTerrainProjection(&tile, projected, ::IdentityMatrix);
        KD3DTerrainBuffer* buffer = device.resources.AcquireTerrainBuffer(KD3DRenderInterface::TerrainKeyOf(tile));
        EXPECT_NE(buffer->vertexBuffer, nullptr);
        if (!buffer->vertexBuffer)
            return -1;
        KD3DTerrainVertex drawn;
        std::memcpy(&drawn, buffer->vertexBuffer->Bytes().data() + size_t(vertex) * sizeof drawn, sizeof drawn);
        return drawn.z;
    }

    KTexture* projected { nullptr };
};

} // namespace

TEST_F(LevelChangeTerrainTest, TheNextLevelOfTheSameSizeDrawsItsOwnHeights)
{
    KLevel* first = LevelAt(1.0f);
    EXPECT_FLOAT_EQ(DrawnHeight(first->sectors[0]->tile, 40), 1.0f);
    ASSERT_TRUE(first->Exit());

    KLevel* next = LevelAt(5.0f);
    EXPECT_FLOAT_EQ(DrawnHeight(next->sectors[0]->tile, 40), 5.0f);
}
