/*
 * Checks terrain from the pure index and vertex builders up to the device buffers filled from
 * them. The first tests need no device: they compute index lists per detail level and test them as
 * geometry. The fixture then takes a pool entry by sector key, fills it from a tile and compares
 * the bytes in the vertex buffer, index buffers and weight textures with the builders' results.
 * The index lists belong to the resource cache and are shared by tiles, while vertices and
 * textures belong to the entry. The last tests cover how the pool reuses entries and which
 * failures end the process.
 */
#include "KD3DTerrainBuffers.h"

#include "DeathTestChild.h"
#include "KD3DResource.h"
#include "TempFolder.h"
#include "TerrainTesting.h"

#include <gmock/gmock.h>

#include <filesystem>

using namespace plat::gfx;
using ::testing::HasSubstr;

namespace {

/// The index lists, computed

// Twice the signed area of a triangle of grid vertices (w a row).
int64_t DoubleArea(int32_t w, uint16_t a, uint16_t b, uint16_t c)
{
    // An index splits into column (remainder) and row (quotient). The result is positive for
    // counter-clockwise order with rows going up: with w = 5, the triangle 0, 1, 6 has corners
    // (0,0), (1,0), (1,1) and gives 1.
    const int64_t ax = a % w, ay = a / w, bx = b % w, by = b / w, cx = c % w, cy = c / w;
    return (bx - ax) * (cy - ay) - (cx - ax) * (by - ay);
}

TEST(TerrainLodIndices, EveryLevelTilesTheWholeSquareWithOneWinding)
{
    // The sizes include odd ones and ones that are not powers of two, and small squares are
    // combined with coarse levels, where border and inner grid have little room.
    for (int32_t n : { 2, 3, 4, 5, 8, 9, 16, 17, 30, 33, 64 }) {
        for (int32_t lod = 0; lod <= 5; ++lod) {
            KArray<uint16_t> indices;
            BuildTerrainLodIndices(n, lod, indices);
            const int32_t w = n + 1;
            ASSERT_EQ(indices.Count(), TerrainLodTriangleCount(n, lod) * 3) << "n " << n << " lod " << lod;
            int64_t area = 0;
            for (int32_t t = 0; t < indices.Count(); t += 3) {
                ASSERT_LT(indices[t], w * w);
                ASSERT_LT(indices[t + 1], w * w);
                ASSERT_LT(indices[t + 2], w * w);
                const int64_t twice = DoubleArea(w, indices[t], indices[t + 1], indices[t + 2]);
                // Checked per triangle, as a flipped one would otherwise subtract from the sum
                // below and could hide an overlap.
                ASSERT_GT(twice, 0) << "n " << n << " lod " << lod << " triangle " << t / 3;
                area += twice;
            }
            // Each cell has a doubled area of 2, so n * n cells add up to n * n * 2.
            EXPECT_EQ(area, int64_t(n) * n * 2) << "n " << n << " lod " << lod << ": no gap, no overlap";
        }
    }
}

TEST(TerrainLodIndices, TrianglesComeInTheirOrder)
{
    KArray<uint16_t> base;
    BuildTerrainLodIndices(4, 0, base);
    // With 5 vertices a row, the first cell has corners 0, 1, 5 and 6 and is cut along the
    // diagonal from 0 to 6.
    const uint16_t baseStart[] = { 0, 1, 6, 0, 6, 5, 1, 2, 7, 1, 7, 6 };
    for (int32_t i = 0; i < 12; ++i)
        EXPECT_EQ(base[i], baseStart[i]) << i;

    // n 4, level 1: d 2, q 1, no narrow run; w 5.
    KArray<uint16_t> coarse;
    BuildTerrainLodIndices(4, 1, coarse);
    // The border keeps all its vertices (0, 1, 2, 3, 4 along the bottom), so it meets a neighbour
    // of another level without cracks. Only the inner points are thinned out: 6, 8, 16 and 18 lie
    // one cell inside the edge and two cells apart.
    const uint16_t coarseStart[] = {
        0, 1, 5, 1, 6, 5,       // bottom-left corner
        1, 2, 6, 2, 3, 8, 2, 8, 6,      // bottom run and its closing triangle
        3, 4, 8, 4, 9, 8,       // bottom-right corner
        5, 6, 10, 10, 16, 15, 10, 6, 16,        // left run
    };
    for (int32_t i = 0; i < int32_t(std::size(coarseStart)); ++i)
        EXPECT_EQ(coarse[i], coarseStart[i]) << i;
    // The last triangles: the one inner quad, (C(0,0), C(1,0), C(0,1)) and (C(1,0), C(1,1), C(0,1)).
    const int32_t end = coarse.Count();
    // The inner quad is cut from 8 to 16, across the other diagonal than the cells of level 0.
    const uint16_t innerQuad[] = { 6, 8, 16, 8, 18, 16 };
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(coarse[end - 6 + i], innerQuad[i]) << i;
}

TEST(TerrainLodIndices, SixteenCellsGiveTheKnownCounts)
{
    EXPECT_EQ(TerrainLodTriangleCount(16, 0), 512);
    // Level 1 has inner points at 1, 3 up to 15, which makes 7 * 7 quads or 98 triangles. In the
    // ring around them each of the 64 outer and 28 inner edges carries one triangle, which adds
    // 92.
    EXPECT_EQ(TerrainLodTriangleCount(16, 1), 190);
    EXPECT_EQ(TerrainLodTriangleCount(16, 2), 112);
}

TEST(TerrainVertexTest, ColumnRowHeightNormalCoordinatesAndPackedColour)
{
    // Red and blue lie outside 0 to 1 on purpose, to show the clamping. Green 0.5 gives 127.5 and
    // is cut to 7F, not rounded up.
    TerrainVertex source { 2.5f, KVector { 0.6f, 0.0f, 0.8f }, KColor { 1.5f, 0.5f, -1.0f, 0.999f }, 0 };
    const KD3DTerrainVertex v = MakeTerrainVertex(source, 3, 4, 16);
    EXPECT_EQ(v.x, 3.0f);
    EXPECT_EQ(v.y, 4.0f);
    EXPECT_EQ(v.z, 2.5f);
    EXPECT_EQ(v.nx, 0.6f);
    EXPECT_EQ(v.nz, 0.8f);
    // Coordinates are divided by the number of cells, not of vertices, so the last column of a
    // tile reaches exactly 1.
    EXPECT_EQ(v.u, 3.0f / 16.0f);
    EXPECT_EQ(v.v, 0.25f);
    EXPECT_EQ(v.color, 0xFEFF7F00u) << "alpha 254 truncated, red clamped to 255, blue clamped to 0";
}

/// Uploads

class TerrainBufferTest : public TerrainTest {
protected:
    KD3DTerrainBuffer& Filled()
    {
        KD3DTerrainBuffer* buffer = device.resources.AcquireTerrainBuffer(KD3DRenderInterface::TerrainKeyOf(sector.tile));
        // An expectation rather than an assertion, because the fatal kind can only be used in
        // functions that return nothing.
        EXPECT_TRUE(drawing->FillTerrainBuffer(sector.tile, *buffer));
        return *buffer;
    }
    // Texel (column, row) of level 0.
    static uint32_t Texel(Texture* texture, int32_t column, int32_t row)
    {
        const LevelMemory& level = texture->Level(0);
        uint32_t texel;
        // Rows lie level.pitch bytes apart, which can be more than the width times 4, so the
        // address must not be worked out from the width.
        std::memcpy(&texel, level.bytes.data() + size_t(row) * size_t(level.pitch) + size_t(column) * 4, 4);
        return texel;
    }
};

TEST_F(TerrainBufferTest, SixteenCellsMakeTheVertexBufferAndTheThreeLevels)
{
    KD3DTerrainBuffer& buffer = Filled();
    ASSERT_NE(buffer.vertexBuffer, nullptr);
    EXPECT_EQ(buffer.vertexBuffer->Size(), 10404u) << "289 vertices of 36 bytes";
    KD3DTerrainVertex vertex;
    // Column 5 of row 2, with 17 vertices to a row. Unequal numbers would expose swapped rows and
    // columns.
    const int32_t i = 5 + 2 * 17;
    std::memcpy(&vertex, buffer.vertexBuffer->Bytes().data() + i * 36, 36);
    const KD3DTerrainVertex expected = MakeTerrainVertex(sector.tile.vertices[i], 5, 2, 16);
    // Comparing raw bytes works because the vertex is nine 4-byte fields with no padding between
    // them.
    EXPECT_EQ(std::memcmp(&vertex, &expected, 36), 0);

    const KArray<KD3DTerrainLod>& lods = device.resources.terrainLods;
    ASSERT_EQ(lods.Count(), 3);
    const int32_t counts[] = { 512, 190, 112 };
    for (int32_t lod = 0; lod < 3; ++lod) {
        EXPECT_EQ(lods[lod].triangleCount, counts[lod]);
        EXPECT_TRUE(lods[lod].written);
        ASSERT_NE(lods[lod].indexBuffer, nullptr);
        // All levels get the size of the finest list, 2 triangles of 3 two-byte indices for each
        // cell. The coarser lists fill only the front part, so the comparison below stops at their
        // own index count.
        EXPECT_EQ(lods[lod].indexBuffer->Size(), 16u * 16u * 12u);
        KArray<uint16_t> indices;
        BuildTerrainLodIndices(16, lod, indices);
        EXPECT_EQ(std::memcmp(lods[lod].indexBuffer->Bytes().data(), indices.Data(), size_t(indices.Count()) * 2), 0);
    }
    EXPECT_EQ(device.resources.terrainLodCells, 16);
}

TEST_F(TerrainBufferTest, WeightTexturesCarryTheBlendWordAndEachLayersByteThroughThePitch)
{
    KD3DTerrainBuffer& buffer = Filled();
    ASSERT_NE(buffer.texture, nullptr);
    ASSERT_EQ(buffer.textures.Count(), 4);
    EXPECT_EQ(buffer.texture->Usage(), uint32_t(USAGE_AUTOGENMIPMAP));
    EXPECT_EQ(buffer.texture->LevelCount(), 5u) << "17 x 17 down to 1 x 1";
    // Without padding, a copy that ignores the pitch would pass unnoticed, so the test insists on
    // it first.
    ASSERT_GT(buffer.texture->Level(0).pitch, 17 * 4) << "the null device pads its rows";
    for (int32_t row : { 0, 7, 16 }) {
        for (int32_t column : { 0, 3, 16 }) {
            const uint32_t blend = sector.tile.vertices[column + row * 17].blend;
            EXPECT_EQ(Texel(buffer.texture, column, row), blend);
            // Each layer texture repeats its byte of the blend word in all four channels. Layer 0
            // is the lowest byte.
            for (int32_t layer = 0; layer < 4; ++layer)
                EXPECT_EQ(Texel(buffer.textures[layer], column, row), ((blend >> (layer * 8)) & 0xFF) * 0x01010101u)
                    << "layer " << layer;
        }
    }
}

TEST_F(TerrainBufferTest, ARefillKeepsItsObjectsAndOverwritesTheirTexels)
{
    KD3DTerrainBuffer& buffer = Filled();
    Buffer* vertices = buffer.vertexBuffer;
    Texture* layer2 = buffer.textures[2];
    // Vertex 18 is column 1 of row 1. Layer 2 takes bits 16 to 23 of the new word, which is BB.
    sector.tile.vertices[18].blend = 0xAABBCCDD;
    journal().Clear();
    drawing->FillTerrainBuffer(sector.tile, buffer);
    // Matches any call with Create in its name, so it covers buffers and textures alike.
    EXPECT_EQ(journal().Count("Create"), 0) << "nothing is made again";
    EXPECT_EQ(buffer.vertexBuffer, vertices);
    EXPECT_EQ(buffer.textures[2], layer2);
    EXPECT_EQ(buffer.textures.Count(), 4);
    EXPECT_EQ(Texel(buffer.texture, 1, 1), 0xAABBCCDDu);
    EXPECT_EQ(Texel(layer2, 1, 1), 0xBBBBBBBBu);
}

TEST_F(TerrainBufferTest, ASecondTileOfTheLevelReusesTheIndexList)
{
    Filled();
    Buffer* first = device.resources.terrainLods[1].indexBuffer;
    KTerrainSector other;
    MakeTile(other, 16, 2, 1);
    journal().Clear();
    KD3DTerrainBuffer* buffer = device.resources.AcquireTerrainBuffer(KD3DRenderInterface::TerrainKeyOf(other.tile));
    drawing->FillTerrainBuffer(other.tile, *buffer);
    EXPECT_EQ(journal().Count("CreateIndexBuffer"), 0);
    EXPECT_EQ(device.resources.terrainLods[1].indexBuffer, first);

    // Another number of levels builds the list anew.
    level->terrLodBias.Push(3.0f);
    // The number of levels is now 4. The whole set is built again, not only the added level, which
    // is why four buffers are created.
    drawing->FillTerrainBuffer(other.tile, *buffer);
    EXPECT_EQ(journal().Count("CreateIndexBuffer"), 4);
    EXPECT_EQ(device.resources.terrainLods.Count(), 4);
}

TEST_F(TerrainBufferTest, AnEntryOfAnotherGridSizeIsMadeAgainRatherThanOverrun)
{
    KD3DTerrainBuffer& buffer = Filled();
    // The same entry is filled from a tile with 9 * 9 = 81 vertices, so buffer and textures made
    // for 17 * 17 no longer fit and have to be replaced.
    MakeTile(sector, 8);
    drawing->FillTerrainBuffer(sector.tile, buffer);
    EXPECT_EQ(buffer.vertexBuffer->Size(), 81u * 36u);
    SurfaceDesc desc;
    ASSERT_EQ(buffer.textures[3]->GetLevelDesc(0, desc), kOk);
    EXPECT_EQ(desc.width, 9u);
    EXPECT_EQ(device.resources.terrainLods[0].triangleCount, 128);
}

TEST_F(TerrainBufferTest, ACoarseLevelTooLargeForItsListIsLeftUnwritten)
{
    // 400 cells: level 1 needs 81,598 triangles.
    ASSERT_TRUE(drawing->BuildTerrainIndexBuffers(sector.tile, 2, 400));
    const KArray<KD3DTerrainLod>& lods = device.resources.terrainLods;
    ASSERT_EQ(lods.Count(), 2);
    EXPECT_TRUE(lods[0].written);
    // The inner points run from 1 to 399 in steps of 2, so 199 * 199 quads give 79,202 triangles,
    // and the ring adds 1,600 outer and 796 inner edges.
    EXPECT_EQ(lods[1].triangleCount, 81598);
    // The build still returns true and the triangle count is set, so this flag is the only sign
    // that the list holds nothing to draw.
    EXPECT_FALSE(lods[1].written);
}

TEST_F(TerrainBufferTest, TheSectorKeyIsRowTimesWidthPlusColumn)
{
    KTerrainSector other;
    MakeTile(other, 4, -1, 0);
    EXPECT_EQ(KD3DRenderInterface::TerrainKeyOf(other.tile), -1);
    MakeTile(other, 4, 1, -2);
    // Row -2 times the width of 4, plus column 1, is -7. Sectors left of or below the origin have
    // negative keys.
    EXPECT_EQ(KD3DRenderInterface::TerrainKeyOf(other.tile), -7);
}

/// The pool

TEST_F(TerrainBufferTest, TheSectorWithKeyMinusOneIsNotTakenForAFreeEntry)
{
    // Since -1 is a real key, an entry's state has to come from its flags and not from the key
    // value.
    KD3DResourceCache& pool = device.resources;
    KD3DTerrainBuffer* minusOne = pool.AcquireTerrainBuffer(-1);
    // Marked by hand, since acquiring alone is not what the test relies on to keep the entry from
    // being given to another key.
    minusOne->inUse = true;
    KD3DTerrainBuffer* other = pool.AcquireTerrainBuffer(5);
    EXPECT_NE(other, minusOne) << "the entry of sector (-1, 0) is in use";
    EXPECT_EQ(pool.AcquireTerrainBuffer(-1), minusOne);
    EXPECT_TRUE(minusOne->inUse);

    drawing->ReleaseResourceOf(-1);
    EXPECT_TRUE(minusOne->isFree);
    EXPECT_FALSE(minusOne->inUse);
    EXPECT_EQ(pool.AcquireTerrainBuffer(9), minusOne) << "once released it is free for any key";
    // Key 9 took over the released entry, so the pool did not grow to a third one.
    EXPECT_EQ(pool.terrainBuffers.Count(), 2);
}

/// Failures

struct FillFailure {
    const char* name;
    FaultOp op;
    // Creation is tried several times before it is fatal, so it needs more failures than a lock or
    // an unlock.
    int32_t count;
    const char* message;
};

class TerrainFillFailureTest : public TerrainBufferTest, public ::testing::WithParamInterface<FillFailure> {};

// A fill that returns would end the child with code 0 and fail the test, so the error has to stop
// the process inside the fill.
TEST_P(TerrainFillFailureTest, IsFatalWithItsMessage)
{
    const FillFailure& failure = GetParam();
    TempFolder folder;
    EXPECT_EXIT(
        {
            std::filesystem::current_path(folder.Path());
            graphics->faults->Inject(failure.op, failure.count, kErrOutOfVideoMemory);
            Filled();
            EndDeathTestChild(0);
        },
        ::testing::ExitedWithCode(1), HasSubstr(failure.message));
}

INSTANTIATE_TEST_SUITE_P(
    Terrain, TerrainFillFailureTest,
    ::testing::Values(FillFailure { "Create", FaultOp::CreateResource, 6, "Failed to create vertex buffer! D3DERR_OUTOFVIDEOMEMORY" },
                      FillFailure { "Lock", FaultOp::Lock, 1, "Failed to lock vertex buffer! D3DERR_OUTOFVIDEOMEMORY" },
                      FillFailure { "Unlock", FaultOp::Unlock, 1, "Failed to unlock vertex buffer!" }),
    [](const auto& info) { return std::string(info.param.name); });

// A first fill without faults makes everything. Then only the combined weight texture is dropped,
// so in the second fill the injected failures can hit nothing but that texture's creation.
TEST_F(TerrainBufferTest, AWeightTextureThatCannotBeMadeUsesTheVertexBufferMessage)
{
    TempFolder folder;
    EXPECT_EXIT(
        {
            std::filesystem::current_path(folder.Path());
            KD3DTerrainBuffer* buffer = device.resources.AcquireTerrainBuffer(0);
            drawing->BuildTerrainIndexBuffers(sector.tile, 3, 16);
            ASSERT_EQ(drawing->FillTerrainBuffer(sector.tile, *buffer), true);
            buffer->texture->Release();
            buffer->texture = nullptr;
            graphics->faults->Inject(FaultOp::CreateResource, 4, kErrOutOfVideoMemory);
            drawing->FillTerrainBuffer(sector.tile, *buffer);
            EndDeathTestChild(0);
        },
        ::testing::ExitedWithCode(1), HasSubstr("Failed to create vertex buffer! D3DERR_OUTOFVIDEOMEMORY"));
}

} // namespace
