// Mesh pictures on the OpenGL backing (Mesa llvmpipe through surfaceless
// EGL), checked against values computed from their inputs. A machine
// without an EGL display fails these tests: it never skips them.
//
// Every mesh here lies in clip space (world, view and projection are the
// identity) on a 64 x 48 back buffer: a quad from (-0.5, -0.5) to (0.5, 0.5)
// at depth 0.5 covers columns 16 to 47 and rows 12 to 35.

#include "GlDrawingTesting.h"
#include "MeshGlDrawingTesting.h"

#include "gfx/GfxGlGraphics.h"

#include <cmath>

using namespace plat::gfx;

namespace {

// The corners of the clip-space quad, at depth 0.5.
const KVector kQuadCorners[4] { { -0.5f, -0.5f, 0.5f }, { 0.5f, -0.5f, 0.5f }, { 0.5f, 0.5f, 0.5f },
                                { -0.5f, 0.5f, 0.5f } };

// Puts a quad mesh on the clip-space quad facing the eye (normal -z), drawn
// two-sided.
void FaceTheEye(KStaticMesh& mesh)
{
    StaticMeshData& data = mesh.renderData;
    for (int32_t i = 0; i < 4; ++i) {
        data.positions[i] = kQuadCorners[i];
        data.normals[i] = KVector { 0, 0, -1 };
    }
    data.faceGroups[0].twoSided = 1;
}

// The greatest difference of any channel of any pixel.
int32_t Difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    int32_t most = a.size() == b.size() ? 0 : 255;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        most = std::max(most, std::abs(int32_t(a[i]) - int32_t(b[i])));
    return most;
}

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
        FaceTheEye(*mesh);
        return mesh;
    }

    static int32_t Channel(uint32_t pixel, int32_t shift) { return int32_t((pixel >> shift) & 0xFF); }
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
    for (int32_t i = 0; i < 4; ++i) {
        section.positions[i] = kQuadCorners[i];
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

// A bent arm: two segments of a checkered strip, the lower on the first
// bone, the upper on the second, the joint's vertices half on each. The
// second bone turns the upper segment 35 degrees about the view axis and
// 50 degrees toward the eye about the vertical, so the sun from the left
// lights it more than the lower one.
TEST_F(MeshGlTest, ALitSkinnedMeshInAPose)
{
    KSkelMesh* mesh = MakeSkelMesh(1, 2, 6);
    MeshSection& section = mesh->slots[0].parts[0];
    for (int32_t row = 0; row < 3; ++row)
        for (int32_t side = 0; side < 2; ++side) {
            const int32_t i = row * 2 + side;
            section.positions[i] = KVector { side ? 0.25f : -0.25f, 0.75f - 0.75f * float(row), 0 };
            section.normals[i] = KVector { 0, 0, -1 };
            section.uvs[i] = KVector2 { float(side), float(row) };
            const float upper = row == 0 ? 1.0f : row == 1 ? 0.5f : 0.0f;
            section.weights[i] = KVector4 { 1 - upper, upper, 0, 0 };
            section.boneIndices[i] = KVector4 { 1, 2, 0, 0 };
        }
    section.indices.Empty();
    for (uint16_t index : { 0, 1, 3, 0, 3, 2, 2, 3, 5, 2, 5, 4 })
        section.indices.Push(index);
    section.faceGroups[0].faceCount = 4;
    section.faceGroups[0].twoSided = 1;
    KPhongShader* skin = Material(0xFFFFFFFF);
    skin->diffuse = Checker(0xFFE0B080, 0xFF6080C0);
    mesh->skins.Push(skin);
    KSkelMeshInstance* instance = MakeInstance(mesh);
    const float pi = 3.14159265f, bend = 35 * pi / 180, turn = 50 * pi / 180;
    KMatrix aboutView = ::IdentityMatrix, aboutVertical = ::IdentityMatrix;
    aboutView.M[0][0] = aboutView.M[1][1] = std::cos(bend);
    aboutView.M[0][1] = std::sin(bend);
    aboutView.M[1][0] = -std::sin(bend);
    aboutVertical.M[0][0] = aboutVertical.M[2][2] = std::cos(turn);
    aboutVertical.M[0][2] = -std::sin(turn);
    aboutVertical.M[2][0] = std::sin(turn);
    instance->boneMatrices[1] = KMatrix::Multiply(aboutView, aboutVertical);
    // Behind the near plane: the turned segment comes toward the eye.
    drawing->SetTransform(0, KMatrix::Translation(0, 0, 0.5f));
    // N.L 0.42 on the lower segment, 0.96 on the upper one.
    drawing->SetAmbientColor(0.15f, 0.15f, 0.15f, 1);
    SceneLight sun = MakeSun(KVector { 0.9f, -0.1f, 0.42f });
    sun.color = KColor { 0.75f, 0.75f, 0.75f, 1 };
    KSceneLightList lights;
    lights.Push(&sun);

    ClearPicture();
    drawing->DrawSkeletalMesh(mesh, instance, nullptr, lights, 0);
    ExpectGoldenPicture(device, 64, 48, "skinned_pose_lit.bmp");
}

// One quad lit by an oblique sun and a fill light through the fixed path and
// through each program level of the device's shader model: the programs
// light per pixel with N.L per light as the fixed path lights per vertex.
struct LightingLevel {
    const char* name;
    bool model3;
};
void PrintTo(const LightingLevel& level, std::ostream* out)
{
    *out << level.name;
}

class ObliqueLightGlTest : public MeshGlDrawingTest, public ::testing::WithParamInterface<LightingLevel> {
protected:
    std::unique_ptr<GraphicsLayer> MakeLayer() override
    {
        graphics = nullptr;
        SystemConfig config = GlSystemConfig();
        if (!GetParam().model3)
            UseShaderModel2(config.caps);
        return std::make_unique<GlGraphics>(config);
    }
    void SetUp() override
    {
        MeshGlDrawingTest::SetUp();
        client.rendSetting.pSkelMesh = true;
        drawing->SetAmbientColor(0.1f, 0.1f, 0.1f, 1);
        // The quad faces -z: the sun meets it at N.L = 0.6, the fill light
        // at 0.8, so it shows 0.1 + 0.5 x 0.6 + 0.5 x 0.8 = 0.8 of its
        // texture: 204 on white. A light from behind adds nothing.
        sun = MakeSun(KVector { 0.8f, 0, 0.6f });
        fill = MakeSun(KVector { 0, -0.6f, 0.8f });
        behind = MakeSun(KVector { 0, 0, -1 });
        lights.Push(&sun);
        lights.Push(&fill);
        lights.Push(&behind);
    }

    KPhongShader* White()
    {
        KPhongShader* phong = Make<KPhongShader>();
        phong->diffuse = Filled(0xFFFFFFFF);
        phong->bump = Filled(0xFF8080FF);
        return phong;
    }

    // The quad's picture: the clear colour outside, `expected` grey inside.
    void ExpectQuad(const std::vector<uint8_t>& picture, int32_t expected, const char* what)
    {
        for (uint32_t y : { 12u, 24u, 35u })
            for (uint32_t x : { 16u, 32u, 47u }) {
                const uint32_t pixel = PixelAt(picture, x, y);
                for (int32_t shift : { 0, 8, 16 })
                    EXPECT_NEAR(int32_t((pixel >> shift) & 0xFF), expected, 1) << what << " at " << x << ", " << y;
            }
        EXPECT_EQ(PixelAt(picture, 8, 24), kClear) << what;
        EXPECT_EQ(PixelAt(picture, 48, 24), kClear) << what;
    }

    SceneLight sun, fill, behind;
    KSceneLightList lights;
};

TEST_P(ObliqueLightGlTest, ProgramsLightAnObliqueMeshAsTheFixedPathDoes)
{
    KStaticMesh* quad = MakeStaticMesh();
    FaceTheEye(*quad);
    quad->skins.Push(White());

    // The skinned quad is stored facing -x at x = 0.5; its one bone turns
    // x to z, y to x and z to y, so it lands on the static quad.
    KSkelMesh* skinned = MakeSkelMesh(1);
    MeshSection& section = skinned->slots[0].parts[0];
    for (int32_t i = 0; i < 4; ++i)
        section.positions[i] = KVector { 0.5f, kQuadCorners[i].x, kQuadCorners[i].y };
    section.faceGroups[0].twoSided = 1;
    skinned->skins.Push(White());
    KSkelMeshInstance* instance = MakeInstance(skinned);
    KMatrix& bone = instance->boneMatrices[0];
    bone = KMatrix {};
    bone.M[0][2] = bone.M[1][0] = bone.M[2][1] = bone.M[3][3] = 1;

    ClearPicture();
    drawing->KD3DFixedRenderInterface::DrawStaticMesh(quad, nullptr, lights, 0);
    const auto fixed = Picture();
    ExpectQuad(fixed, 204, "fixed static");
    ClearPicture();
    drawing->DrawStaticMesh(quad, nullptr, lights, 0);
    const auto programs = Picture();
    ExpectQuad(programs, 204, "program static");
    EXPECT_LE(Difference(programs, fixed), 1);

    ClearPicture();
    drawing->DrawSkeletalMesh(skinned, instance, nullptr, lights, 0);
    const auto skinnedPrograms = Picture();
    ExpectQuad(skinnedPrograms, 204, "program skinned");
    client.rendSetting.pSkelMesh = false;
    ClearPicture();
    drawing->DrawSkeletalMesh(skinned, instance, nullptr, lights, 0);
    const auto skinnedFixed = Picture();
    ExpectQuad(skinnedFixed, 204, "fixed skinned");
    EXPECT_LE(Difference(skinnedPrograms, skinnedFixed), 1);
}

// Light-mapped meshes have programs on shader model 3 only.
class LightMapGlTest : public ObliqueLightGlTest { };

TEST_P(LightMapGlTest, ALightMappedMeshTakesNoLightButItsMap)
{
    KStaticMesh* quad = MakeStaticMesh(1, 2, true);
    FaceTheEye(*quad);
    KPhongShader* phong = White();
    quad->skins.Push(phong);

    // Without a map the texture shows unlit; a map of 0x40 doubles to half.
    for (const auto& [map, expected] : { std::pair<uint32_t, int32_t> { 0, 255 }, { 0xFF404040, 128 } }) {
        phong->blend = map ? Filled(map) : nullptr;
        ClearPicture();
        drawing->KD3DFixedRenderInterface::DrawStaticMesh(quad, nullptr, lights, 0);
        const auto fixed = Picture();
        ExpectQuad(fixed, expected, "fixed");
        ClearPicture();
        drawing->DrawStaticMesh(quad, nullptr, lights, 0);
        const auto programs = Picture();
        ExpectQuad(programs, expected, "programs");
        EXPECT_LE(Difference(programs, fixed), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, ObliqueLightGlTest,
                         ::testing::Values(LightingLevel { "ShaderModel3", true },
                                           LightingLevel { "ShaderModel2", false }),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Levels, LightMapGlTest, ::testing::Values(LightingLevel { "ShaderModel3", true }),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
