// Instanced decorations and the sky dome on the OpenGL backing (Mesa
// llvmpipe through surfaceless EGL). A machine without an EGL display fails
// these tests: it never skips them.
//
// World, view and projection are the identity on a 64 x 48 back buffer:
// clip x -0.5 is column 16, x 0.5 column 48, y 0 row 24.

#include "KLevel.h"
#include "KTerrainTile.h"
#include "GlDrawingTesting.h"
#include "MeshGlDrawingTesting.h"

#include <cstdlib>
#include <cstring>

using namespace plat::gfx;

namespace {

class InstancingGlTest : public MeshGlDrawingTest {
protected:
    void SetUp() override
    {
        MeshGlDrawingTest::SetUp();
        ClearPicture();
    }

    KTexture* White() { return Filled(0xFFFFFFFF); }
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

// Five decorations of one leaf, each with its place, turn, size and
// colour, the leaf's outline cut by the alpha test.
TEST_F(InstancingGlTest, DecorationsShowTheirPlaceTurnSizeAndColour)
{
    // A leaf: a diamond, light along its middle, clear outside.
    KTexture* leaf = Painted(
        [](int32_t row, int32_t column) {
            const int32_t across = std::abs(2 * column - 15), along = std::abs(2 * row - 15);
            if (across * 2 + along > 16)
                return 0x00000000u;
            return across < 2 ? 0xFFFFFFFFu : 0xFFB0B0B0u;
        },
        16);
    struct Placed {
        float x, y, size;
        int32_t yaw;
        KColor color;
    };
    const Placed placed[5] = { { -0.6f, 0.4f, 1.0f, 0, { 0.3f, 0.9f, 0.3f, 1 } },
                               { 0.0f, 0.45f, 0.8f, 8192, { 0.9f, 0.9f, 0.2f, 1 } },
                               { 0.6f, 0.4f, 1.2f, 16384, { 0.2f, 0.7f, 0.9f, 1 } },
                               { -0.3f, -0.4f, 1.5f, -8192, { 0.9f, 0.4f, 0.2f, 1 } },
                               { 0.4f, -0.45f, 0.6f, 24576, { 1, 1, 1, 1 } } };
    KArray<Decoration> list;
    for (const Placed& p : placed) {
        Decoration d {};
        d.color = p.color;
        d.location = KVector { p.x, p.y, 0.5f };
        d.swayRotation = KRotator { 0, p.yaw, 0 };
        d.scale = KVector { p.size, p.size, 1 };
        list.Push(d);
    }
    int32_t written = 0;
    int32_t next = 0;
    ASSERT_TRUE(drawing->beginStaticMeshInstance(10, list, 0, ::IdentityMatrix, written, next));
    drawing->endStaicMeshInstance();
    drawing->SetAlphaTest(true, 128);
    KStaticMesh* quad = SmallQuad();
    StaticMeshData& data = quad->renderData;
    for (int32_t i = 0; i < 4; ++i)
        data.uvs[i] = KVector2 { float(i == 1 || i == 2), float(i >= 2) };
    drawing->AddStaticMeshInstance(quad, leaf, KSceneLightList {}, 0, 5);
    ExpectGoldenPicture(device, 64, 48, "decorations.bmp");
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
