// Golden pictures of water on the OpenGL backing: a water quad fills a
// 64 x 48 view; the programs sample the reflection image through the
// caller's matrix, the fixed layers modulate the water texture twice.

#include "GlDrawingTesting.h"
#include "KTerrainTile.h"

#include <cmath>
#include <string>
#include <utility>

using namespace plat::gfx;

namespace {

class WaterGlTest : public OpenGlDrawingTest {
protected:
    void SetUp() override
    {
        OpenGlDrawingTest::SetUp();
        // World x, y in -1..1 straight onto the view; the eye high above.
        drawing->SetTransform(0, ::IdentityMatrix);
        drawing->SetTransform(1, ::IdentityMatrix);
        KMatrix projection = ::IdentityMatrix;
        projection.M[2][2] = 0;
        projection.M[3][2] = 0.5f;
        drawing->SetTransform(2, projection);
        drawing->SetViewport(0, 0, kWidth, kHeight);
        drawing->SetCullMode(-1);
        drawing->SetDepthTest(false, false);
        drawing->SetBlend(false, 2, 1);
        drawing->SetFog(false, 0, 0, 0, 0, 0, 0);
        drawing->Clear(true, 0, 0, 0, 1, true, 1, false, 0);
    }
    // Two triangles over the whole view at height 0, white.
    void DrawQuad(KTexture* water, KTexture* bump, const KMatrix& matrix)
    {
        const float corners[6][2] = { { -1, -1 }, { -1, 1 }, { 1, 1 }, { -1, -1 }, { 1, 1 }, { 1, -1 } };
        WaterVertex vertices[6];
        for (int i = 0; i < 6; ++i)
            vertices[i] = WaterVertex { { corners[i][0], corners[i][1], 0 }, { 1, 1, 1, 1 }, 0.5f, 0.5f };
        drawing->drawWaterSurf(vertices, 6, water, bump, matrix);
    }
};

TEST_F(WaterGlTest, TheProgramsSampleTheReflectionThroughTheCallersMatrix)
{
    client.rendSetting.pWater = true;
    KTexture* reflection = TwoToneTexture("reflection", 0xFFFF0000, 0xFF0000FF);
    KTexture* flat = TwoToneTexture("flat", 0xFF8080FF, 0xFF8080FF);
    // The matrix puts every water point at clip y 0.5: the top half of the
    // image.
    KMatrix matrix = ::IdentityMatrix;
    matrix.M[0][0] = 0.5f;
    matrix.M[1][1] = 0;
    matrix.M[3][1] = 0.5f;
    DrawQuad(reflection, flat, matrix);
    ExpectNear(At(32, 24), { 255, 0, 0 }, 3, "the top of the reflection");

    matrix.M[3][1] = -0.5f;
    DrawQuad(reflection, flat, matrix);
    ExpectNear(At(32, 24), { 0, 0, 255 }, 3, "the bottom of the reflection");
    ExpectNear(At(2, 2), { 0, 0, 255 }, 3, "the whole surface");
}

TEST_F(WaterGlTest, FixedLayersModulateTheWaterTextureTwice)
{
    client.rendSetting.pWater = false;
    KTexture* water = TwoToneTexture("water", 0xFF402010, 0xFF402010);
    DrawQuad(water, nullptr, ::IdentityMatrix);
    // Layer 1: white x 2 x (64, 32, 16); layer 2 times the texture again;
    // alpha 204 / 255 of it over black.
    const float alpha = 204.0f / 255.0f;
    const GlPixel expected { int(128 * 64 / 255.0f * alpha + 0.5f), int(64 * 32 / 255.0f * alpha + 0.5f),
                           int(32 * 16 / 255.0f * alpha + 0.5f) };
    ExpectNear(At(32, 24), expected, 2, "the middle");
    ExpectNear(At(2, 45), expected, 2, "a corner");
}

// The surface at two engine times (the simple programs: no post-processing
// gives no scene copy): the bump map scrolls with the time, so the waves
// that bend the reflection move on.
TEST_F(WaterGlTest, TheSurfaceMovesWithTheEngineTime)
{
    client.rendSetting.pWater = true;
    KTexture* reflection = TwoToneTexture("sky", 0xFFE0E8FF, 0xFF204060);
    // Waves: a normal map of 16 x 16 texels tilting along x and y.
    KTexture* waves = PaintedTexture("waves", 16, [](int32_t y, int32_t x) {
        const double pi = 3.14159265358979;
        const uint32_t nx = uint32_t(128 + 100 * std::sin(2 * pi * x / 16));
        const uint32_t ny = uint32_t(128 + 100 * std::sin(4 * pi * (x + y) / 16));
        return 0xFF0000FFu | nx << 16 | ny << 8;
    });
    // The map twice across the view.
    const float corners[6][2] = { { -1, -1 }, { -1, 1 }, { 1, 1 }, { -1, -1 }, { 1, 1 }, { 1, -1 } };
    WaterVertex vertices[6];
    for (int i = 0; i < 6; ++i)
        vertices[i] = WaterVertex { { corners[i][0], corners[i][1], 0 }, { 1, 1, 1, 1 }, corners[i][0] + 1,
                                    1 - corners[i][1] };
    for (const auto& [time, golden] : { std::pair<float, const char*> { 0, "water_time_0.bmp" },
                                        { 7.5f, "water_time_7_5.bmp" } }) {
        engine.time = time;
        drawing->Clear(true, 0, 0, 0, 1, true, 1, false, 0);
        drawing->drawWaterSurf(vertices, 6, reflection, waves, ::IdentityMatrix);
        ExpectGolden(golden);
    }
}
} // namespace
