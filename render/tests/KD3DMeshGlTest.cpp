// Mesh pictures on the OpenGL backing (Mesa llvmpipe through surfaceless
// EGL), checked against values computed from their inputs. A machine
// without an EGL display fails these tests: it never skips them.
//
// Every mesh here lies in clip space (world, view and projection are the
// identity) on a 64 x 48 back buffer: a quad from (-0.5, -0.5) to (0.5, 0.5)
// at depth 0.5 covers columns 16 to 47 and rows 12 to 35.

#include "MeshGlDrawingTesting.h"

using namespace plat::gfx;

namespace {

class MeshGlTest : public MeshGlDrawingTest {
protected:
    void SetUp() override
    {
        MeshGlDrawingTest::SetUp();
        client.rendSetting.pSkelMesh = true;
    }

    KPhongShader* Material(uint32_t color)
    {
        KPhongShader* phong = Make<KPhongShader>();
        phong->diffuse = Filled(color);
        phong->bump = Filled(0xFF8080FF);
        return phong;
    }

    // The clip-space quad facing the eye (normal -z), drawn two-sided.
    KStaticMesh* Quad()
    {
        KStaticMesh* mesh = MakeStaticMesh();
        StaticMeshData& data = mesh->renderData;
        const KVector corners[4] { { -0.5f, -0.5f, 0.5f }, { 0.5f, -0.5f, 0.5f }, { 0.5f, 0.5f, 0.5f },
                                   { -0.5f, 0.5f, 0.5f } };
        for (int32_t i = 0; i < 4; ++i) {
            data.positions[i] = corners[i];
            data.normals[i] = KVector { 0, 0, -1 };
        }
        data.faceGroups[0].twoSided = 1;
        return mesh;
    }

    static int32_t Channel(uint32_t pixel, int32_t shift) { return int32_t((pixel >> shift) & 0xFF); }
    // The greatest difference of any channel of any pixel.
    static int32_t Difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
    {
        int32_t most = a.size() == b.size() ? 0 : 255;
        for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
            most = std::max(most, std::abs(int32_t(a[i]) - int32_t(b[i])));
        return most;
    }
};

TEST_F(MeshGlTest, ProgramAndFixedStaticDrawsLightTheQuadAlike)
{
    drawing->SetAmbientColor(0, 0, 0, 1);
    KStaticMesh* mesh = Quad();
    mesh->skins.Push(Material(0xFFFFFFFF));
    SceneLight sun = MakeSun(KVector { 0, 0, 1 });
    KSceneLightList lights;
    lights.Push(&sun);

    ClearPicture();
    drawing->DrawStaticMesh(mesh, nullptr, lights, 0);
    const auto programs = Picture();
    ClearPicture();
    drawing->KD3DFixedRenderInterface::DrawStaticMesh(mesh, nullptr, lights, 0);
    const auto fixed = Picture();

    for (const auto* picture : { &programs, &fixed }) {
        // Half the light's colour on white, the clear colour outside.
        const uint32_t inside = PixelAt(*picture, 32, 24);
        EXPECT_NEAR(Channel(inside, 16), 128, 1);
        EXPECT_NEAR(Channel(inside, 8), 128, 1);
        EXPECT_NEAR(Channel(inside, 0), 128, 1);
        EXPECT_EQ(PixelAt(*picture, 8, 24), kClear);
        EXPECT_EQ(PixelAt(*picture, 32, 4), kClear);
        EXPECT_NE(PixelAt(*picture, 16, 12), kClear);
        EXPECT_NE(PixelAt(*picture, 47, 35), kClear);
        EXPECT_EQ(PixelAt(*picture, 48, 24), kClear);
        EXPECT_EQ(PixelAt(*picture, 32, 36), kClear);
    }
    EXPECT_LE(Difference(programs, fixed), 1);
}

TEST_F(MeshGlTest, APointLightReachesNothingBeyondItsRange)
{
    drawing->SetAmbientColor(0, 0, 0, 1);
    KStaticMesh* mesh = Quad();
    mesh->skins.Push(Material(0xFFFFFFFF));
    // Radius 2, 0.75 in front of the quad: every corner is 1.0308 away, lit
    // by 1 / (2 d^2) times the cosine 0.75 / d, that is 0.3424. At radius 1
    // no corner is reached.
    SceneLight near = MakePoint(KVector { 0, 0, -0.25f }, 2);
    near.color = KColor { 1, 1, 1, 1 };
    KSceneLightList lights;
    lights.Push(&near);
    ClearPicture();
    drawing->KD3DFixedRenderInterface::DrawStaticMesh(mesh, nullptr, lights, 0);
    EXPECT_NEAR(Channel(PixelAt(Picture(), 32, 24), 8), 87, 1);
    near.radius = 1;
    ClearPicture();
    drawing->KD3DFixedRenderInterface::DrawStaticMesh(mesh, nullptr, lights, 0);
    EXPECT_EQ(PixelAt(Picture(), 32, 24), 0xFF000000u);
}

TEST_F(MeshGlTest, BonesMoveTheSkinnedMeshAlikeOnTheProcessorAndInTheProgram)
{
    KSkelMesh* mesh = MakeSkelMesh(1, 2);
    MeshSection& section = mesh->slots[0].parts[0];
    const KVector corners[4] { { -0.5f, -0.5f, 0.5f }, { 0.5f, -0.5f, 0.5f }, { 0.5f, 0.5f, 0.5f },
                               { -0.5f, 0.5f, 0.5f } };
    for (int32_t i = 0; i < 4; ++i) {
        section.positions[i] = corners[i];
        // Half on each bone; the second bone sits a quarter to the right.
        section.weights[i] = KVector4 { 0.5f, 0.5f, 0, 0 };
        section.boneIndices[i] = KVector4 { 1, 2, 0, 0 };
    }
    section.faceGroups[0].twoSided = 1;
    mesh->skins.Push(Material(0xFF808080));
    KSkelMeshInstance* instance = MakeInstance(mesh);
    instance->boneMatrices[1].M[3][0] = 0.5f;

    ClearPicture();
    drawing->DrawSkeletalMesh(mesh, instance, nullptr, {}, 0);
    const auto programs = Picture();
    client.rendSetting.pSkelMesh = false;
    ClearPicture();
    drawing->DrawSkeletalMesh(mesh, instance, nullptr, {}, 0);
    const auto processor = Picture();

    for (const auto* picture : { &programs, &processor }) {
        // x from -0.25 to 0.75: columns 24 to 55.
        EXPECT_EQ(PixelAt(*picture, 20, 24), kClear);
        EXPECT_NEAR(Channel(PixelAt(*picture, 24, 24), 16), 128, 1);
        EXPECT_NEAR(Channel(PixelAt(*picture, 55, 24), 8), 128, 1);
        EXPECT_EQ(PixelAt(*picture, 56, 24), kClear);
    }
    EXPECT_LE(Difference(programs, processor), 1);
}

} // namespace
