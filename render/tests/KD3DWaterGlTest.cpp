// Golden pictures of water on the OpenGL backing: a water quad fills a
// 64 x 48 view; the programs sample the reflection image through the
// caller's matrix, the fixed layers modulate the water texture twice.

#include "KClient.h"
#include "KD3DProgramRenderInterface.h"
#include "KD3DRenderDevice.h"
#include "KEngine.h"
#include "KEngineClasses.h"
#include "KLevel.h"
#include "KName.h"
#include "KResourceReport.h"
#include "KTerrainTile.h"
#include "KTexture.h"
#include "KWorldClasses.h"
#include "MadeObjects.h"
#include "ShippedShaders.h"
#include "TempFolder.h"

#include "PlatClock.h"
#include "gfx/GfxSystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace plat::gfx;

namespace {

struct Pixel {
    int r, g, b;
};

class WaterGlTest : public ::testing::Test, protected MadeObjects {
protected:
    void SetUp() override
    {
        InitNames();
        RegisterEngineClasses();
        RegisterWorldClasses();
        FinishClassRegistry();
        ClearResourceRecords();
        previousClock = plat::InstallClock(std::make_unique<plat::FakeClock>());
        savedEngine = TheEngine;
        TheEngine = &engine;
        home = std::filesystem::current_path();
        std::filesystem::current_path(folder.Path());

        client.winWidth = kWidth;
        client.winHeight = kHeight;
        device.graphicsBacking = "opengl";
        ASSERT_TRUE(device.Init()) << "the OpenGL backing needs an EGL display";
        device.shaderPath = ShippedShaders().c_str();
        ASSERT_NE(device.SetRes(&client), nullptr);
        drawing = static_cast<KD3DProgramRenderInterface*>(device.GetRenderInterface());
        level = Make<KLevel>("KLEVEL");
        drawing->level = level;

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
    void TearDown() override
    {
        device.Exit();
        DeleteMade();
        ClearResourceRecords();
        std::filesystem::current_path(home);
        TheEngine = savedEngine;
        plat::InstallClock(std::move(previousClock));
    }

    // A 4 x 4 texture from its data file: the top two rows `top`, the
    // bottom two `bottom` (ARGB).
    KTexture* TwoToneTexture(const char* name, uint32_t top, uint32_t bottom)
    {
        std::string bytes;
        for (int i = 0; i < 16; ++i)
            bytes.append(reinterpret_cast<const char*>(i < 8 ? &top : &bottom), 4);
        folder.Write(std::string(name) + ".ztx", bytes);
        KTexture* texture = Make<KTexture>(name);
        texture->uSize = 4;
        texture->vSize = 4;
        texture->format = TF_RGBA8;
        texture->mipLevel = 1;
        texture->SetFolder(folder.Path().c_str());
        return texture;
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
    Pixel At(int32_t x, int32_t y)
    {
        std::vector<uint8_t> pixels;
        EXPECT_TRUE(device.GetDevice()->ReadPixels(*device.backBuffer, pixels));
        const uint8_t* p = &pixels[(size_t(y) * kWidth + size_t(x)) * 4];
        return Pixel { p[2], p[1], p[0] };
    }
    void ExpectNear(Pixel actual, Pixel expected, int tolerance, const char* where)
    {
        EXPECT_NEAR(actual.r, expected.r, tolerance) << where;
        EXPECT_NEAR(actual.g, expected.g, tolerance) << where;
        EXPECT_NEAR(actual.b, expected.b, tolerance) << where;
    }

    static constexpr int32_t kWidth = 64;
    static constexpr int32_t kHeight = 48;

    TempFolder folder;
    std::filesystem::path home;
    std::unique_ptr<plat::ClockLayer> previousClock;
    KEngine* savedEngine { nullptr };
    KEngine engine;
    KClient client;
    KD3DRenderDevice device;
    KD3DProgramRenderInterface* drawing { nullptr };
    KLevel* level { nullptr };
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
    const Pixel expected { int(128 * 64 / 255.0f * alpha + 0.5f), int(64 * 32 / 255.0f * alpha + 0.5f),
                           int(32 * 16 / 255.0f * alpha + 0.5f) };
    ExpectNear(At(32, 24), expected, 2, "the middle");
    ExpectNear(At(2, 45), expected, 2, "a corner");
}

} // namespace
