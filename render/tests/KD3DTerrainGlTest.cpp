// Golden pictures of terrain on the OpenGL backing: a tile of 4 x 4 cells
// seen from straight above fills a 64 x 48 view, its left part in layer 0
// (red), its right part in layer 1 (blue), blended by the weights between.

#include "GlDrawingTesting.h"
#include "KTerrainSector.h"
#include "TerrainTesting.h"

using namespace plat::gfx;

namespace {

// Draws the small tile through the OpenGL backing and compares single pixels with expected
// colours. SetUp fills the vertex weights and sets a projection that makes each cell 16 pixels
// wide, so a pixel's x divided by 16 is its grid column. A test then sets lights or a projector,
// draws, and reads points with At. Lighting starts as full white ambient, so unlit draws show the
// layers' plain colours.
class TerrainGlTest : public OpenGlDrawingTest {
protected:
    void SetUp() override
    {
        OpenGlDrawingTest::SetUp();
        terrain = MakeFlatTerrain(sector, kCells, 2);
        terrain->layers.Resize(2);
        terrain->layers[0] = SolidLayer(SolidTexture("red", 0xFFFF0000));
        terrain->layers[1] = SolidLayer(SolidTexture("blue", 0xFF0000FF));

        KTerrainTile& tile = sector.tile;
        tile.layerIndices.Push(0);
        tile.layerIndices.Push(1);
        // Four cells have five vertices a side, hence the inclusive bounds and the row step of
        // kCells + 1.
        for (int32_t row = 0; row <= kCells; ++row) {
            for (int32_t column = 0; column <= kCells; ++column) {
                // The low byte weighs layer 0 and the next byte layer 1, and they add up to 255.
                // Column 2 gets 128 and 127, which is why the middle pixel is expected as (128, 0,
                // 127).
                const uint32_t right = column < 2 ? 0 : column == 2 ? 127 : 255;
                tile.vertices[column + row * (kCells + 1)].blend = (255 - right) | right << 8;
            }
        }

        // Grid units straight onto the view: x 0..4 across, row 0 at the bottom.
        KMatrix projection = ::IdentityMatrix;
        // Grid x maps to x / 2 - 1, so 0 lands on -1 and 4 on +1. Depth is fixed at 0.5 whatever
        // the height.
        projection.M[0][0] = 0.5f;
        projection.M[1][1] = 0.5f;
        projection.M[2][2] = 0;
        projection.M[3][0] = -1;
        projection.M[3][1] = -1;
        projection.M[3][2] = 0.5f;
        drawing->SetTransform(0, ::IdentityMatrix);
        drawing->SetTransform(1, ::IdentityMatrix);
        drawing->SetTransform(2, projection);
        drawing->SetViewport(0, 0, kWidth, kHeight);
        drawing->SetCullMode(2);
        // With depth test and blending off, a second draw simply replaces the first, which lets
        // one test draw twice and read both results.
        drawing->SetDepthTest(false, false);
        drawing->SetBlend(false, 2, 1);
        drawing->SetFog(false, 0, 0, 0, 0, 0, 0);
        drawing->SetAmbientColor(1, 1, 1, 1);
        drawing->Clear(true, 0, 0, 0, 1, true, 1, false, 0);
    }
    static constexpr int32_t kCells = 4;

    KTerrainInfo* terrain { nullptr };
    KTerrainSector sector;
};

struct GlRendering {
    const char* name;
    bool pTerrain;
};

class TerrainGlRenderingTest : public TerrainGlTest, public ::testing::WithParamInterface<GlRendering> {};

TEST_P(TerrainGlRenderingTest, LayersBlendAcrossTheTileByTheirWeights)
{
    client.rendSetting.pTerrain = GetParam().pTerrain;
    drawing->DrawTerrain(&sector.tile, nullptr, nullptr, 0);
    ExpectNear(At(4, 24), { 255, 0, 0 }, 1, "left: layer 0");
    ExpectNear(At(60, 24), { 0, 0, 255 }, 1, "right: layer 1");
    ExpectNear(At(32, 24), { 128, 0, 127 }, 2, "middle: both, as weighted");
    ExpectNear(At(4, 2), { 255, 0, 0 }, 1, "top rows are drawn too");
}

TEST_P(TerrainGlRenderingTest, ASunFromAboveLightsTheTileAndOneFromBelowLeavesTheAmbient)
{
    client.rendSetting.pTerrain = GetParam().pTerrain;
    drawing->SetAmbientColor(0.5f, 0.5f, 0.5f, 1);
    SceneLight sun;
    // The direction is the way the light travels, so -1 in z shines down on the tile. Ambient 0.5
    // plus sun 0.5 gives full red; from below only the ambient is left, 0.5 x 255, or about 128.
    sun.direction = KVector { 0, 0, -1 };
    SetLightColor(sun.color, 0.5f, 0.5f, 0.5f, 1);
    drawing->DrawTerrain(&sector.tile, &sun, nullptr, 0);
    ExpectNear(At(4, 24), { 255, 0, 0 }, 2, "ambient and sun");

    sun.direction = KVector { 0, 0, 1 };
    drawing->DrawTerrain(&sector.tile, &sun, nullptr, 0);
    ExpectNear(At(4, 24), { 128, 0, 0 }, 2, "ambient alone");
}

// Both renderings must meet the same expected colours.
INSTANTIATE_TEST_SUITE_P(Terrain, TerrainGlRenderingTest,
                         ::testing::Values(GlRendering { "PerPixel", true }, GlRendering { "PerVertex", false }),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TerrainGlTest, AProjectedTextureCoversOnlyItsSquare)
{
    drawing->DrawTerrain(&sector.tile, nullptr, nullptr, 0);
    drawing->SetTintColor(1, 1, 1, 1);
    // Object x, y in 1..3 onto u, v in 0..1.
    KMatrix projector = KMatrix::Multiply(KMatrix::Translation(-1, -1, 0), KMatrix::Scaling(0.5f, 0.5f, 1));
    // Pixel (32, 24) is grid point (2, 2) and maps to u = v = 0.5. Pixel (4, 24) has x = 0.25 and
    // u = -0.375, outside the square. A solid texture clamped at its edge would be green there
    // too, so the outside points show that those pixels are left alone.
    drawing->DrawTerrainProjection(&sector.tile, SolidTexture("green", 0xFF00FF00), projector);
    ExpectNear(At(32, 24), { 0, 255, 0 }, 1, "inside the projector's square");
    ExpectNear(At(4, 24), { 255, 0, 0 }, 1, "outside it the terrain stays");
    ExpectNear(At(60, 44), { 0, 0, 255 }, 1, "outside it the terrain stays");
}

} // namespace
