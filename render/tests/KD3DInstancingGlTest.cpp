// Instanced decorations and the sky dome on the OpenGL backing (Mesa
// llvmpipe through surfaceless EGL). A machine without an EGL display fails
// these tests: it never skips them.
//
// World, view and projection are the identity on a 64 x 48 back buffer:
// clip x -0.5 is column 16, x 0.5 column 48, y 0 row 24.

#include "KLevel.h"
#include "KTerrainTile.h"
#include "MeshDrawingTesting.h"

#include "gfx/GfxGlGraphics.h"

#include <cstring>

using namespace plat::gfx;

namespace {

constexpr uint32_t kClear = 0xFF0000FF;

class InstancingGlTest : public MeshDrawingTest {
protected:
    std::unique_ptr<GraphicsLayer> MakeLayer() override
    {
        graphics = nullptr;
        return std::make_unique<GlGraphics>();
    }
    void SetUp() override
    {
        MeshDrawingTest::SetUp();
        drawing->SetViewport(0, 0, 64, 48);
        for (int32_t kind = 0; kind < 3; ++kind)
            drawing->SetTransform(kind, ::IdentityMatrix);
        drawing->SetBlend(false, 2, 1);
        drawing->SetAlphaTest(false, 0);
        drawing->SetDepthTest(false, false);
        drawing->SetFog(false, 0, 1, 0, 0, 0, 0);
        drawing->SetAmbientColor(1, 1, 1, 1);
        drawing->SetStencil(8, 0, 0, 1, 1, 1, 0);
        drawing->Clear(true, 0, 0, 1, 1, true, 1, true, 0);
    }

    KTexture* White()
    {
        KTexture* texture = MakeTexture(4, 4);
        Texture* made = drawing->TextureOf(texture);
        const uint32_t white = 0xFFFFFFFF;
        for (uint32_t level = 0; made && level < made->LevelCount(); ++level) {
            LockedRect locked;
            EXPECT_EQ(made->LockRect(level, locked, nullptr, 0), kOk);
            for (int32_t row = 0; row < 4; ++row)
                for (int32_t column = 0; column < 4; ++column)
                    std::memcpy(static_cast<uint8_t*>(locked.bits) + row * locked.pitch + column * 4, &white, 4);
            EXPECT_EQ(made->UnlockRect(level), kOk);
        }
        return texture;
    }
    // A two-sided quad 0.4 across around the origin.
    KStaticMesh* SmallQuad()
    {
        KStaticMesh* mesh = MakeStaticMesh();
        StaticMeshData& data = mesh->renderData;
        const KVector corners[4] { { -0.2f, -0.2f, 0 }, { 0.2f, -0.2f, 0 }, { 0.2f, 0.2f, 0 }, { -0.2f, 0.2f, 0 } };
        for (int32_t i = 0; i < 4; ++i)
            data.positions[i] = corners[i];
        data.faceGroups[0].twoSided = 1;
        return mesh;
    }
    uint32_t PixelAt(uint32_t x, uint32_t y)
    {
        std::vector<uint8_t> pixels;
        EXPECT_TRUE(gfx().ReadPixels(*gfx().BackBuffer(), pixels));
        uint32_t value = 0;
        std::memcpy(&value, &pixels[(size_t(y) * 64 + x) * 4], 4);
        return value;
    }
};

TEST_F(InstancingGlTest, EachInstanceLandsAtItsPlaceWithItsColour)
{
    KArray<Decoration> list;
    for (const auto& [x, color] : { std::pair { -0.5f, KColor { 1, 0, 0, 1 } }, std::pair { 0.5f, KColor { 0, 1, 0, 1 } } }) {
        Decoration d {};
        d.color = color;
        d.location = KVector { x, 0, 0.5f };
        d.scale = KVector { 1, 1, 1 };
        list.Push(d);
    }
    int32_t written = 0;
    int32_t next = 0;
    ASSERT_TRUE(drawing->beginStaticMeshInstance(10, list, 0, ::IdentityMatrix, written, next));
    drawing->endStaicMeshInstance();
    ASSERT_EQ(written, 104);
    drawing->AddStaticMeshInstance(SmallQuad(), White(), KSceneLightList {}, 0, 2);

    EXPECT_EQ(PixelAt(16, 24), 0xFFFF0000u);
    EXPECT_EQ(PixelAt(48, 24), 0xFF00FF00u);
    EXPECT_EQ(PixelAt(32, 24), kClear);
    EXPECT_EQ(PixelAt(16, 4), kClear);
}

TEST_F(InstancingGlTest, TheSkyBlendsItsTwoTexturesByTheWeight)
{
    KLevel* level = Make<KLevel>();
    level->skySegments = 8;
    level->skyRings = 4;
    level->skyTexture = White();
    level->skyTextureDest = MakeTexture(4, 4);
    Texture* black = drawing->TextureOf(level->skyTextureDest);
    ASSERT_NE(black, nullptr);
    for (uint32_t l = 0; l < black->LevelCount(); ++l) {
        LockedRect locked;
        ASSERT_EQ(black->LockRect(l, locked, nullptr, 0), kOk);
        for (int32_t row = 0; row < 4; ++row)
            std::memset(static_cast<uint8_t*>(locked.bits) + row * locked.pitch, 0, 16);
        ASSERT_EQ(black->UnlockRect(l), kOk);
    }
    level->skyTexWeight = 0.25f;
    // The dome seen from inside: a perspective projection, looking along +x.
    // World x forward, y right, z up into view x right, y up, z forward.
    KMatrix view {};
    view.M[0][2] = 1;
    view.M[1][0] = 1;
    view.M[2][1] = 1;
    view.M[3][3] = 1;
    drawing->SetTransform(1, view);
    KMatrix projection {};
    projection.M[0][0] = 1;
    projection.M[1][1] = 1;
    projection.M[2][2] = 1000.0f / 999.0f;
    projection.M[2][3] = 1;
    projection.M[3][2] = -1000.0f / 999.0f;
    drawing->SetTransform(2, projection);
    drawing->SetCullMode(2);
    drawing->DrawSkyDome(level);
    // Three quarters of white.
    const uint32_t centre = PixelAt(32, 24);
    EXPECT_NEAR(int32_t((centre >> 16) & 0xFF), 191, 2);
    EXPECT_NEAR(int32_t(centre & 0xFF), 191, 2);
}

} // namespace
