// The sky dome: its sphere, the Sky program and the texture-factor blend,
// and the buffers made again when the level's segment or ring count changes.
#include "KD3DProgramRenderInterface.h"

#include "KLevel.h"
#include "KWorldClasses.h"
#include "MeshDrawingTesting.h"

#include <cmath>

using namespace plat::gfx;

namespace {

// A small dome with both textures and an even weight, which the tests change one value at a time.
// The grid of 4 x 2 gives (4 + 1) * (2 + 1) = 15 vertices and 4 * 2 * 2 = 16 triangles, the
// numbers expected below.
class SkyDomeTest : public MeshDrawingTest {
protected:
    void SetUp() override
    {
        MeshDrawingTest::SetUp();
        level = Make<KLevel>();
        level->skySegments = 4;
        level->skyRings = 2;
        level->skyTexture = MakeTexture(4, 4);
        level->skyTextureDest = MakeTexture(4, 4);
        level->skyTexWeight = 0.5f;
    }
    KLevel* level { nullptr };
};

class FixedSkyDomeTest : public SkyDomeTest {
protected:
    // Lowers the shader versions to 1.1 and 1.4, with which the dome is drawn without a pixel
    // program and the two textures are blended by texture stages.
    SystemConfig ConfigFor() override
    {
        SystemConfig config = DefaultSystemConfig();
        config.caps.vertexShaderVersion = VertexShaderVersion(1, 1);
        config.caps.pixelShaderVersion = PixelShaderVersion(1, 4);
        return config;
    }
};

TEST(SkyDomeGeometry, FourSegmentsTwoRingsGiveFifteenVerticesAndSixteenTriangles)
{
    KArray<KD3DSkyVertex> vertices;
    KArray<uint16_t> indices;
    BuildSkyDome(4, 2, vertices, indices);
    ASSERT_EQ(vertices.Count(), 15);
    ASSERT_EQ(indices.Count(), 48);
    // Vertices run from zenith to nadir within a segment, then on to the next segment. With two
    // rings, 0 is the zenith, 1 the equator and 2 the nadir of segment 0, and 3 starts segment 1.
    EXPECT_NEAR(vertices[0].z, 100, 1e-4);
    EXPECT_NEAR(vertices[0].x, 0, 1e-4);
    EXPECT_NEAR(vertices[2].z, -100, 1e-4);
    EXPECT_NEAR(vertices[2].x, 0, 1e-4);
    // Segment 1 (a quarter turn), the equator: +y.
    EXPECT_NEAR(vertices[4].y, 100, 1e-4);
    EXPECT_EQ(vertices[4].color, 0xFFFFFFFFu);
    // Vertex 14 is the nadir of the closing column. That column repeats the positions of segment 0
    // but needs vertices of its own, because u has grown with the angle to about 1.0005 instead of
    // 0.
    EXPECT_FLOAT_EQ(vertices[14].u, float(2 * 3.141592653589793 * 0.15923566));
    // The first cell: (p, q, q + 1) and (p, q + 1, p + 1) with q = R + 1.
    const uint16_t first[6] { 0, 3, 4, 0, 4, 1 };
    // With R = 2 the first cell has p = 0 and q = 3, which gives the triangles (0, 3, 4) and (0,
    // 4, 1).
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(indices[i], first[i]) << i;
}

TEST(SkyDomeGeometry, CountsBelowOneOrPastSixteenBitIndicesBuildNothing)
{
    KArray<KD3DSkyVertex> vertices;
    KArray<uint16_t> indices;
    // 300 x 300 would need 301 * 301 = 90601 vertices, more than a 16-bit index can address.
    // Building nothing avoids indices that wrap around to wrong vertices.
    for (auto [segments, rings] : { std::pair { 0, 2 }, std::pair { 4, 0 }, std::pair { -1, 3 }, std::pair { 300, 300 } }) {
        BuildSkyDome(segments, rings, vertices, indices);
        EXPECT_TRUE(vertices.IsEmpty()) << segments << " x " << rings;
        EXPECT_TRUE(indices.IsEmpty()) << segments << " x " << rings;
    }
}

TEST_F(SkyDomeTest, TheSkyProgramGetsTheWeight)
{
    journal().Clear();
    drawing->DrawSkyDome(level);
    ASSERT_EQ(DrawCount(), 1);
    EXPECT_EQ(DrawNumbers(Draws()[0]), (std::array<int64_t, 6> { 4, 0, 0, 15, 0, 16 }));
    EXPECT_EQ(Draws()[0].state.pixelProgram, drawing->pixelPrograms[24]);
    // Only the pixel side is programmed; the vertices go through the fixed pipeline with
    // declaration 2.
    EXPECT_EQ(Draws()[0].state.vertexProgram, nullptr);
    EXPECT_EQ(Draws()[0].state.vertexLayout, drawing->declarations[2]);
    EXPECT_FLOAT_EQ(PixelConstant(0)[0], 0.5f);
    EXPECT_NE(Draws()[0].state.textures[0], nullptr);
    EXPECT_NE(Draws()[0].state.textures[1], nullptr);
}

TEST_F(SkyDomeTest, WithoutEitherTextureNothingIsDrawn)
{
    level->skyTextureDest = nullptr;
    drawing->DrawSkyDome(level);
    // Moves the texture to the other slot, so that this time only the first one is missing.
    level->skyTextureDest = level->skyTexture;
    level->skyTexture = nullptr;
    drawing->DrawSkyDome(level);
    EXPECT_EQ(DrawCount(), 0);
}

TEST_F(SkyDomeTest, ZeroCountsDrawNothingAndMakeNoBuffers)
{
    level->skyRings = 0;
    journal().Clear();
    drawing->DrawSkyDome(level);
    EXPECT_EQ(DrawCount(), 0);
    EXPECT_EQ(journal().Count("CreateVertexBuffer"), 0);
}

TEST_F(SkyDomeTest, TheBuffersAreMadeOnceForTheSameCounts)
{
    drawing->DrawSkyDome(level);
    // The first draw has made the buffers; clearing here leaves only what the second draw does.
    journal().Clear();
    drawing->DrawSkyDome(level);
    EXPECT_EQ(journal().Count("CreateVertexBuffer"), 0);
    EXPECT_EQ(DrawCount(), 1);
}

// The buffers of the old counts would be drawn with the new vertex and
// triangle counts, reading past their ends.
TEST_F(SkyDomeTest, OtherSegmentOrRingCountsMakeTheBuffersAgain)
{
    drawing->DrawSkyDome(level);
    struct Case {
        int32_t segments, rings;
        int64_t vertices, triangles;
    };
    // 2 x 4 has the byte sizes of 4 x 2 but another grid.
    for (const Case& c : { Case { 8, 4, 45, 64 }, Case { 2, 4, 15, 16 }, Case { 4, 2, 15, 16 } }) {
        // The order of the cases matters. 4 x 2 follows 2 x 4, and both have 15 vertices and 16
        // triangles, so buffers compared by size alone would be kept with the wrong grid.
        level->skySegments = c.segments;
        level->skyRings = c.rings;
        journal().Clear();
        drawing->DrawSkyDome(level);
        // A sky vertex takes 24 bytes, so 8 x 4 with its 45 vertices needs 1080. The full
        // comparison also shows that exactly one vertex buffer was made.
        EXPECT_EQ(journal().Matching("CreateVertexBuffer"),
                  (std::vector<std::string> { "CreateVertexBuffer(" + std::to_string(c.vertices * 24)
                                              + ", usage 0x8, pool 1)" }))
            << c.segments << " x " << c.rings;
        ASSERT_EQ(DrawCount(), 1);
        EXPECT_EQ(DrawNumbers(Draws()[0])[3], c.vertices);
        EXPECT_EQ(DrawNumbers(Draws()[0])[5], c.triangles);
        const Buffer* indices = gfx().State().indices;
        ASSERT_NE(indices, nullptr);
        // Three 16-bit indices make 6 bytes per triangle: 384 for the 64 triangles of 8 x 4.
        EXPECT_EQ(indices->Size(), uint32_t(c.triangles * 6));
    }
}

TEST_F(FixedSkyDomeTest, TheWeightBecomesTheTextureFactorByte)
{
    struct Case {
        float weight;
        uint32_t factor;
    };
    for (const Case& c : { Case { 0.5f, 0x7F7F7F7F }, Case { 1.5f, 0xFFFFFFFF }, Case { -0.25f, 0 },
                           Case { 0, 0 }, Case { 1, 0xFFFFFFFF } }) {
        // The weight is clamped to 0..1, scaled to a byte and repeated in all four channels. 0.5
        // gives 127.5, cut to 127, hence 0x7F7F7F7F; 1.5 ends as 255 and -0.25 as 0.
        level->skyTexWeight = c.weight;
        journal().Clear();
        drawing->DrawSkyDome(level);
        ASSERT_EQ(DrawCount(), 1);
        const std::vector<DrawRecord> draws = Draws();
        const DrawState& state = draws[0].state;
        EXPECT_EQ(state.RenderState(RS_TEXTUREFACTOR), c.factor) << c.weight;
        EXPECT_EQ(state.pixelProgram, nullptr);
        EXPECT_EQ(state.stageStates[1][TSS_COLOROP], TOP_BLENDFACTORALPHA);
        // Both stages read coordinate set 0, since a sky vertex has a single u, v pair.
        EXPECT_EQ(state.stageStates[1][TSS_TEXCOORDINDEX], 0u);
        EXPECT_EQ(state.stageStates[0][TSS_COLOROP], TOP_MODULATE);
    }
    // Afterwards the factor is white again and stage 1 is off, in the cache.
    EXPECT_EQ(cache().pending.renderStates[KD3DStateCache::CRS_TextureFactor], 0xFFFFFFFFu);
    EXPECT_EQ(cache().pending.stageStates[1][KD3DStateCache::CTS_ColorOp], uint32_t(TOP_DISABLE));
    // Stage 1 goes back to its own set, 1. Left at 0, it would give later two-texture draws the
    // wrong coordinates.
    EXPECT_EQ(cache().pending.stageStates[1][KD3DStateCache::CTS_TexCoordIndex], 1u);
}

} // namespace
