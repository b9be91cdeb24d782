// Instanced decorations and the sky dome on the OpenGL backing (Mesa
// llvmpipe through surfaceless EGL). A machine without an EGL display fails
// these tests: it never skips them.
//
// World, view and projection are the identity on a 64 x 48 back buffer:
// clip x -0.5 is column 16, x 0.5 column 48, y 0 row 24.

#include "KLevel.h"
#include "KTerrainTile.h"
#include "MeshGlDrawingTesting.h"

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
