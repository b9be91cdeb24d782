/*
 * Draws small generated meshes through the render interface and checks what reached the device:
 * recorded draws with their state, shader constants, lights and buffers. A test builds a mesh,
 * gives it skins, draws it, then reads the journal, the device state or the state cache's pending
 * values. The journal is cleared after set-up and draw counts then add up within a test until it
 * is cleared again. Most tests run with shader programs, while FixedStaticMeshTest lowers the
 * pixel shader version to cover drawing without them. Device errors are injected through the
 * faults object, and the fatal ones run in a child process.
 */
#include "MeshDrawingTesting.h"

#include "DeathTestChild.h"
#include "KD3DLightConstants.h"
#include "KResourceReport.h"
#include "TempFolder.h"

#include <gmock/gmock.h>

#include <cstdio>
#include <filesystem>

using namespace plat::gfx;
using ::testing::HasSubstr;

namespace {

class StaticMeshDrawTest : public MeshDrawingTest {
protected:
    void SetUp() override
    {
        MeshDrawingTest::SetUp();
        UseIdentityTransforms();
        // Cleared last, so that calls made during set-up do not show up in the tests' draw counts
        // and journal matches.
        journal().Clear();
    }
    // Skins of the mesh: one material per section.
    void Skin(KStaticMesh* mesh, std::initializer_list<KMaterial*> materials)
    {
        // Pushes in section order, so entry i belongs to section i. A null entry is allowed and
        // keeps the later materials at their places. A second call on the same mesh would append
        // rather than replace.
        for (KMaterial* material : materials)
            mesh->skins.Push(material);
    }
};

TEST_F(StaticMeshDrawTest, ALostFileDrawsNothing)
{
    KStaticMesh* mesh = MakeStaticMesh();
    Skin(mesh, { MakePhong() });
    mesh->fileLost = true;
    // Taken before both draws, so the last check proves that no device resource was made for the
    // mesh, not merely that nothing was drawn.
    const int32_t live = device.resources.LiveCount();
    drawing->DrawStaticMesh(mesh, nullptr, {}, 0);
    // The qualified name switches off virtual dispatch, so the fixed-function version runs on the
    // same object and its own check of fileLost is covered too.
    drawing->KD3DFixedRenderInterface::DrawStaticMesh(mesh, nullptr, {}, 0);
    EXPECT_EQ(DrawCount(), 0);
    EXPECT_EQ(device.resources.LiveCount(), live);
}

TEST_F(StaticMeshDrawTest, EachSectionDrawsItsOwnRangeWithTheDeclarationOfItsFormat)
{
    KStaticMesh* mesh = MakeStaticMesh(2, 2);
    Skin(mesh, { MakePhong(), MakePhong() });
    drawing->DrawStaticMesh(mesh, nullptr, {}, 0);
    const auto draws = Draws();
    ASSERT_EQ(draws.size(), 2u);
    // The numbers are the primitive type, two zeros, the vertex count, the first index and the
    // triangle count. Both sections share the 4 vertices. The first uses 2 * 3 = 6 indices, so the
    // second starts at index 6.
    EXPECT_EQ(DrawNumbers(draws[0]), (std::array<int64_t, 6> { PT_TRIANGLELIST, 0, 0, 4, 0, 2 }));
    EXPECT_EQ(DrawNumbers(draws[1]), (std::array<int64_t, 6> { PT_TRIANGLELIST, 0, 0, 4, 6, 2 }));
    // Declaration 6 goes with vertices that have one coordinate set, declaration 7 with those that
    // have two, as the light-map test further down shows.
    EXPECT_EQ(draws[0].state.vertexLayout, drawing->declarations[6]);
    // Shader model 3: the one-set Phong programs.
    EXPECT_EQ(draws[0].state.vertexProgram, drawing->vertexPrograms[1]);
    EXPECT_EQ(draws[0].state.pixelProgram, drawing->pixelPrograms[1]);
    EXPECT_EQ(gfx().State().streams[0].stride, 56u);
}

TEST_F(StaticMeshDrawTest, TheBuffersHoldFiftySixOrSixtyFourByteVertices)
{
    // Both formats go through the same checks. The second coordinate set adds two floats, which is
    // the 8 bytes between 56 and 64.
    for (bool lightMap : { false, true }) {
        SCOPED_TRACE(lightMap);
        KStaticMesh* mesh = MakeStaticMesh(1, 2, lightMap);
        Skin(mesh, { MakePhong() });
        drawing->DrawStaticMesh(mesh, nullptr, {}, 0);
        KD3DResource* found = device.resources.FindResource(mesh->resourceHandle);
        ASSERT_NE(found, nullptr);
        KD3DStaticMeshResource* resource = found->AsStaticMesh();
        ASSERT_NE(resource, nullptr);
        ASSERT_EQ(resource->vertexBuffers.Count(), 1);
        const uint32_t size = lightMap ? 64 : 56;
        EXPECT_EQ(resource->vertexBuffers[0]->Size(), 4 * size);
        // Two triangles of 3 indices at 2 bytes each make 12 bytes, whichever vertex format is
        // used.
        EXPECT_EQ(resource->indexBuffers[0]->Size(), 12u);
        void* data = nullptr;
        // An offset and size of 0 lock the whole buffer. Read-only is enough, as the test only
        // looks at what the draw wrote.
        ASSERT_EQ(resource->vertexBuffers[0]->Lock(0, 0, &data, LOCK_READONLY), kOk);
        const auto* floats = static_cast<const float*>(data);
        // Two vertices on, counted in floats: 2 * 56 / 4 = 28 with one coordinate set, 2 * 64 / 4
        // = 32 with two.
        const float* third = floats + 2 * size / 4;
        EXPECT_EQ(third[1], 1.0f);      // position y
        EXPECT_EQ(third[3], -1.0f);     // normal x
        EXPECT_EQ(third[7], 1.0f);      // first v
        if (lightMap) {
            EXPECT_EQ(third[8], 0.5f);  // second u
            EXPECT_EQ(third[9], 2.0f);  // second v
        }
        // The order is position (0 to 2), normal (3 to 5), first coordinates (6, 7), then tangent
        // and binormal. With one set the tangent starts at 8, so its y is float 9. The second set
        // takes 8 and 9 and moves everything after it by two, to 11.
        EXPECT_EQ(third[lightMap ? 11 : 9], 1.0f);     // tangent y
        EXPECT_EQ(third[lightMap ? 15 : 13], 1.0f);    // binormal z
        (void)resource->vertexBuffers[0]->Unlock();
        // The journal is not cleared between the two passes, so the second pass sees both draws.
        EXPECT_EQ(DrawCount(), lightMap ? 2 : 1);
    }
}

struct FlagCase {
    const char* name;
    int32_t lights;    // 0 none, 1 (sun), 2 (sun, null), 3 (null)
    // Any non-zero value reads as 1 in the register: the noneFlag case passes 3 and expects 1.
    uint8_t flag;
    // x tells whether the first light is there, y the second, z whether the flag is set.
    std::array<float, 4> expected;
};

class LightFlagsTest : public StaticMeshDrawTest, public ::testing::WithParamInterface<FlagCase> { };

// A null light counts as missing in its own place. In sunNull the second entry is null, so y stays
// 0 though the list has two entries. In nullFirst the list is not empty, yet x is 0.
TEST_P(LightFlagsTest, PixelSixTellsWhichLightsAndTheFlag)
{
    const FlagCase& c = GetParam();
    SceneLight sun = MakeSun(KVector { 0, 0, -1 });
    KSceneLightList lights;
    if (c.lights == 1 || c.lights == 2)
        lights.Push(&sun);
    if (c.lights == 2 || c.lights == 3)
        lights.Push(nullptr);
    KStaticMesh* mesh = MakeStaticMesh();
    Skin(mesh, { MakePhong() });
    drawing->DrawStaticMesh(mesh, nullptr, lights, c.flag);
    EXPECT_EQ(PixelConstant(6), c.expected);
}

// The case name becomes part of the test name, so it has to be unique within the list and made of
// letters and digits only.
INSTANTIATE_TEST_SUITE_P(
    Lists, LightFlagsTest,
    ::testing::Values(FlagCase { "none", 0, 0, { 0, 0, 0, 0 } }, FlagCase { "noneFlag", 0, 3, { 0, 0, 1, 0 } },
                      FlagCase { "sun", 1, 0, { 1, 0, 0, 0 } }, FlagCase { "sunFlag", 1, 1, { 1, 0, 1, 0 } },
                      FlagCase { "sunNull", 2, 1, { 1, 0, 1, 0 } }, FlagCase { "nullFirst", 3, 0, { 0, 0, 0, 0 } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StaticMeshDrawTest, ATwoSetMeshRestoresLightingAndAOneSetMeshLeavesItOn)
{
    SceneLight sun = MakeSun(KVector { 0, 0, -1 });
    KSceneLightList lights;
    lights.Push(&sun);
    KStaticMesh* twoSets = MakeStaticMesh(1, 2, true);
    Skin(twoSets, { MakePhong() });
    KStaticMesh* oneSet = MakeStaticMesh();
    Skin(oneSet, { MakePhong() });

    (void)gfx().SetRenderState(RS_LIGHTING, 0);
    // Lighting was turned off by hand just before, so the 0 read after this draw is the earlier
    // value brought back. With a start value of 1 a missing restore would leave 0 and be noticed,
    // but a forced 1 would not.
    drawing->DrawStaticMesh(twoSets, nullptr, lights, 0);
    EXPECT_EQ(Lighting(), 0u);
    ASSERT_EQ(DrawCount(), 1);
    EXPECT_EQ(Draws()[0].state.RenderState(RS_LIGHTING), 0u);
    EXPECT_EQ(Draws()[0].state.vertexLayout, drawing->declarations[7]);
    EXPECT_EQ(Draws()[0].state.vertexProgram, drawing->vertexPrograms[2]);
    // The restore sets the lights again.
    EXPECT_EQ(journal().Matching("LightEnable(0, 1)").size(), 1u);
    EXPECT_TRUE(gfx().State().lightEnabled[0]);

    // Starts from the same 0 as the draw before it but ends at 1: the one-set path turns lighting
    // on and does not put the earlier value back.
    drawing->DrawStaticMesh(oneSet, nullptr, lights, 0);
    EXPECT_EQ(Lighting(), 1u);
}

TEST_F(StaticMeshDrawTest, APointLightsRadiusShrinksWithTheActorsScale)
{
    drawing->SetTransform(0, KMatrix::Scaling(2, 2, 2));
    SceneLight point = MakePoint(KVector { 20, 0, 0 }, 10);
    KSceneLightList lights;
    lights.Push(&point);
    KStaticMesh* mesh = MakeStaticMesh();
    Skin(mesh, { MakePhong() });
    drawing->DrawStaticMesh(mesh, nullptr, lights, 0);
    // Light positions and radii go to the program in object space. With a scale of 2 the x of 20
    // becomes 10 and the radius of 10 becomes 5, which travels in w.
    EXPECT_EQ(VertexConstant(13), (std::array<float, 4> { 10, 0, 0, 5 }));
    EXPECT_EQ(PixelConstant(7), (std::array<float, 4> { 0.5f, 0.5f, 0.5f, 0.5f }));
    EXPECT_EQ(PixelConstant(8), (std::array<float, 4> { 0.25f, 0.25f, 0.25f, 0.25f }));
}

TEST_F(StaticMeshDrawTest, TheLightRegistersTurnIntoObjectSpace)
{
    // A quarter turn about z: world +y is object +x.
    drawing->SetTransform(0, KMatrix::FromRotator(0, 16384, 0));
    // The length of 3 is deliberate to the check: the register must hold a unit vector, so (0, 3,
    // 0) has to arrive as (1, 0, 0) after the turn.
    SceneLight sun = MakeSun(KVector { 0, 3, 0 });
    SceneLight second = MakeSun(KVector { 0, 0, 0 });
    KSceneLightList lights;
    lights.Push(&sun);
    lights.Push(&second);
    KStaticMesh* mesh = MakeStaticMesh();
    Skin(mesh, { MakePhong() });
    drawing->DrawStaticMesh(mesh, nullptr, lights, 0);
    const auto first = VertexConstant(13);
    // Compared with a tolerance because the rotation does not give exact zeros and ones in
    // floating point.
    EXPECT_NEAR(first[0], 1, 1e-4);
    EXPECT_NEAR(first[1], 0, 1e-4);
    EXPECT_NEAR(first[2], 0, 1e-4);
    // A sun has 0 in w, where a point light carries its radius.
    EXPECT_EQ(first[3], 0);
    // A zero direction points up.
    EXPECT_EQ(VertexConstant(14), (std::array<float, 4> { 0, 0, 1, 0 }));
    // The second light counts as present although its direction is zero, so y is 1.
    EXPECT_EQ(PixelConstant(6), (std::array<float, 4> { 1, 1, 0, 0 }));
}

// The expected counts fit 14 less the number of whole bias steps in the distance, and at least 1.
// With a bias of 10, a distance of 35 holds 3 steps and gives 11, 129 holds 12 and gives 2, and
// 130 holds 13 and gives 1. At 200 the result would be negative, so the lower limit applies.
struct FurCase {
    float bias;
    float distance;
    int32_t draws;
};

class FurLayerTest : public StaticMeshDrawTest, public ::testing::WithParamInterface<FurCase> { };

TEST_P(FurLayerTest, LayersThinOutWithDistance)
{
    const FurCase& c = GetParam();
    // Only transform 1 carries the distance. The mesh's own transform 0 keeps the value from
    // set-up.
    drawing->SetTransform(1, KMatrix::Translation(-c.distance, 0, 0));
    KFurShader* fur = MakeMaterial<KFurShader>();
    fur->fur = MakeTexture(4, 4);
    fur->LODBias = c.bias;
    fur->color = KColor { 1, 1, 1, 1 };
    KStaticMesh* mesh = MakeStaticMesh();
    Skin(mesh, { fur });
    drawing->DrawStaticMesh(mesh, nullptr, {}, 0);
    // Has to be an assertion that stops the test, because the lines below index into the recorded
    // draws.
    ASSERT_EQ(DrawCount(), c.draws);
    const auto draws = Draws();
    // The first layer is the base: it writes depth and blends by alpha. The layers after it leave
    // depth alone and add their colour on top.
    EXPECT_EQ(draws[0].state.RenderState(RS_ZWRITEENABLE), 1u);
    EXPECT_EQ(draws[0].state.RenderState(RS_DESTBLEND), uint32_t(BLEND_INVSRCALPHA));
    EXPECT_EQ(draws[0].state.vertexProgram, drawing->vertexPrograms[16]);
    if (c.draws > 1) {
        EXPECT_EQ(draws[1].state.RenderState(RS_ZWRITEENABLE), 0u);
        EXPECT_EQ(draws[1].state.RenderState(RS_DESTBLEND), uint32_t(BLEND_ONE));
        // The constants are read after the last draw, so the register holds the index of the
        // outermost layer: 10 when there are 11 draws.
        EXPECT_EQ(VertexConstant(7)[0], float(c.draws - 1));
    }
    // The colour is split evenly over the layers, so that the sum stays the same however many are
    // drawn. As the material's colour is 1, the register shows the bare share, 1/11 for 11 draws.
    const float share = 1.0f / float(c.draws);
    EXPECT_FLOAT_EQ(PixelConstant(4)[0], share);
}

INSTANTIATE_TEST_SUITE_P(Distances, FurLayerTest,
                         ::testing::Values(FurCase { 10, 35, 11 }, FurCase { 10, 200, 1 }, FurCase { 10, 0, 14 },
                                           FurCase { 10, 130, 1 }, FurCase { 10, 129, 2 },
                                           // No spacing: the base alone.
                                           FurCase { 0, 35, 1 }, FurCase { -5, 35, 1 }));

TEST_F(StaticMeshDrawTest, FurWithANullFirstLightDrawsNothing)
{
    KFurShader* fur = MakeMaterial<KFurShader>();
    fur->LODBias = 10;
    KStaticMesh* mesh = MakeStaticMesh();
    Skin(mesh, { fur });
    KSceneLightList lights;
    // A list whose first entry is null differs from an empty list here: the layer cases above pass
    // no lights at all and do draw.
    lights.Push(nullptr);
    drawing->DrawStaticMesh(mesh, nullptr, lights, 0);
    EXPECT_EQ(DrawCount(), 0);
}

// Section 0 gets a plain material that no drawing path takes, and section 1 a Phong material
// without a diffuse texture. Section 2 finds null in the passed skins, and section 3 lies past
// their end, so both use the mesh's own effect skin. Only these two draw.
TEST_F(StaticMeshDrawTest, UnknownOrSkippedSectionsKeepTheLaterSectionsStarts)
{
    const int32_t reports = MissingFileList.Count();
    KStaticMesh* mesh = MakeStaticMesh(4, 2);
    KPhongShader* noDiffuse = MakeMaterial<KPhongShader>(false);
    KGeomEffectShader* effect = MakeMaterial<KGeomEffectShader>();
    KArray<KMaterial*> skins;
    skins.Push(Make<KMaterial>());
    skins.Push(noDiffuse);
    skins.Push(nullptr);
    // The third section falls back to the mesh's own skin.
    Skin(mesh, { nullptr, nullptr, effect, effect });
    drawing->DrawStaticMesh(mesh, &skins, {}, 0);
    const auto draws = Draws();
    ASSERT_EQ(draws.size(), 2u);
    // Skipped sections still move the start index on: two sections of 2 triangles use 2 * 2 * 3 =
    // 12 indices, and a third brings it to 18.
    EXPECT_EQ(DrawNumbers(draws[0])[4], 12);
    EXPECT_EQ(DrawNumbers(draws[1])[4], 18);
    EXPECT_EQ(draws[0].state.pixelProgram, drawing->pixelPrograms[31]);
    EXPECT_GT(MissingFileList.Count(), reports);
    bool reported = false;
    // The whole list is searched because other paths may be reported too, so neither the position
    // nor the exact number of entries is fixed.
    for (const KString& path : MissingFileList)
        reported = reported || path == noDiffuse->name;
    EXPECT_TRUE(reported);
}

TEST_F(StaticMeshDrawTest, SectionsRunningPastTheIndicesAreSkipped)
{
    KStaticMesh* mesh = MakeStaticMesh(2, 2);
    // Each section's start is the sum of the face counts before it, so this also moves the second
    // section from index 6 to 9. The first still draws, although it now runs into the second's
    // former range.
    mesh->renderData.faceGroups[0].faceCount = 3;
    Skin(mesh, { MakePhong(), MakePhong() });
    drawing->DrawStaticMesh(mesh, nullptr, {}, 0);
    const auto draws = Draws();
    // The first takes 9 of 12 indices; the second would end at 15.
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(DrawNumbers(draws[0])[5], 3);
}

TEST_F(StaticMeshDrawTest, TheCullModeOfTheRecordComesBack)
{
    KStaticMesh* mesh = MakeStaticMesh();
    mesh->renderData.faceGroups[0].twoSided = 1;
    Skin(mesh, { MakePhong() });
    // Sets the mode that must survive. Mode 0 shows up as CULL_CW below, which differs from the
    // CULL_NONE that the two-sided section needs for its own draw.
    drawing->SetCullMode(0);
    drawing->DrawStaticMesh(mesh, nullptr, {}, 0);
    ASSERT_EQ(DrawCount(), 1);
    EXPECT_EQ(Draws()[0].state.RenderState(RS_CULLMODE), uint32_t(CULL_NONE));
    // Read from the cache's pending values rather than from the recorded draw, since the restore
    // happens after that draw.
    EXPECT_EQ(cache().pending.renderStates[KD3DStateCache::CRS_CullMode], uint32_t(CULL_CW));
}

TEST_F(StaticMeshDrawTest, PhongRegistersFollowTheMaterial)
{
    // The settings differ from their neighbours where it matters, so a value that lands in the
    // wrong register or component fails the comparison.
    KPhongShader* phong = MakePhong();
    phong->selfIllum = MakeTexture(4, 4);
    phong->reflection = MakeTexture(4, 4);
    phong->refrate = 0.25f;
    phong->specularPower = 8;
    phong->specularShine = 2;
    phong->parallax = 0.5f;
    drawing->SetFog(true, 10, 20, 0.1f, 0.2f, 0.3f, 1);
    drawing->SetAmbientColor(0.25f, 0.5f, 0.75f, 1);
    drawing->SetTintColor(1, 1, 1, 0.5f);
    drawing->SetTransform(0, KMatrix::Scaling(2, 2, 2));
    KStaticMesh* mesh = MakeStaticMesh();
    Skin(mesh, { phong });
    drawing->DrawStaticMesh(mesh, nullptr, {}, 0);
    ASSERT_EQ(DrawCount(), 1);
    EXPECT_EQ(PixelConstant(0), (std::array<float, 4> { 1, 0, 0, 0 }));
    EXPECT_EQ(PixelConstant(1), (std::array<float, 4> { 1, 0.25f, 0, 0 }));
    // The colour is the ambient one, while w shows the tint's alpha of 0.5 and not the ambient
    // alpha of 1.
    EXPECT_EQ(PixelConstant(2), (std::array<float, 4> { 0.25f, 0.5f, 0.75f, 0.5f }));
    EXPECT_EQ(PixelConstant(3), (std::array<float, 4> { 8, 2, 0, 0 }));
    EXPECT_EQ(PixelConstant(4), (std::array<float, 4> { 0.5f, 0.25f, 0, 0 }));
    // Fog ranges in object units: the actor is twice as large.
    EXPECT_EQ(VertexConstant(19), (std::array<float, 4> { 5, 10, 0, 0 }));
    const auto draws = Draws();
    const auto& textures = draws[0].state.textures;
    // These stages must each have a texture bound. Stages 3 and 4 are left out of the check.
    for (int32_t stage : { 0, 1, 2, 5 })
        EXPECT_NE(textures[size_t(stage)], nullptr) << stage;
}

TEST_F(StaticMeshDrawTest, AnisotropicWithoutALightUsesTheAmbientColour)
{
    drawing->SetAmbientColor(0.25f, 0.5f, 0.75f, 1);
    KStaticMesh* mesh = MakeStaticMesh();
    Skin(mesh, { MakeMaterial<KAnisShader>() });
    drawing->DrawStaticMesh(mesh, nullptr, {}, 0);
    ASSERT_EQ(DrawCount(), 1);
    EXPECT_EQ(Draws()[0].state.vertexProgram, drawing->vertexPrograms[18]);
    EXPECT_EQ(VertexConstant(5), (std::array<float, 4> { 1, 1, 1, 0 }));
    // With no light in the list, the ambient colour takes the place of a light colour in this
    // register, alpha included.
    EXPECT_EQ(PixelConstant(1), (std::array<float, 4> { 0.25f, 0.5f, 0.75f, 1 }));
}

TEST_F(StaticMeshDrawTest, SubsurfaceProgramsDependOnTheFirstLight)
{
    KSubShader* sub = MakeMaterial<KSubShader>();
    sub->passRatio = 0.25f;
    KStaticMesh* mesh = MakeStaticMesh();
    Skin(mesh, { sub });
    // The mesh is drawn twice, first without lights and then with a sun, so the two recorded draws
    // can be compared side by side.
    drawing->DrawStaticMesh(mesh, nullptr, {}, 0);
    SceneLight sun = MakeSun(KVector { 0, 0, -1 });
    KSceneLightList lights;
    lights.Push(&sun);
    // The null second entry must not matter: the programs are chosen by the first light.
    lights.Push(nullptr);
    drawing->DrawStaticMesh(mesh, nullptr, lights, 0);
    const auto draws = Draws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].state.vertexProgram, drawing->vertexPrograms[3]);
    EXPECT_EQ(draws[0].state.pixelProgram, drawing->pixelPrograms[3]);
    EXPECT_EQ(draws[1].state.vertexProgram, drawing->vertexPrograms[0]);
    EXPECT_EQ(draws[1].state.pixelProgram, drawing->pixelPrograms[22]);
    // The pass ratio r is stored as 1 - r in z and r in w, so 0.25 gives 0.75 and 0.25.
    EXPECT_EQ(PixelConstant(12), (std::array<float, 4> { 0, 0, 0.75f, 0.25f }));
}

TEST_F(StaticMeshDrawTest, QuickDrawFlipsTheClipPlaneForItsFixedDraw)
{
    KPhongShader* phong = MakePhong();
    phong->quickDraw = true;
    KStaticMesh* mesh = MakeStaticMesh();
    Skin(mesh, { phong });
    drawing->SetClipPlane(true, 1, 2, 3, 4);
    drawing->DrawStaticMesh(mesh, nullptr, {}, 0);
    ASSERT_EQ(DrawCount(), 1);
    // No vertex program means that quickDraw took the fixed-function path, although this device
    // can run the programs.
    EXPECT_EQ(Draws()[0].state.vertexProgram, nullptr);
    // The normal part of the plane changes sign for the draw while the distance keeps it, so (1,
    // 2, 3, 4) is sent as (-1, -2, -3, 4). Afterwards the caller's plane has to be pending again,
    // or later draws would clip the wrong side.
    EXPECT_EQ(journal().Count("SetClipPlane(0, -1, -2, -3, 4)"), 1);
    EXPECT_EQ(cache().pending.clipPlane[0], 1.0f);
    EXPECT_EQ(cache().pending.clipPlane[3], 4.0f);
}

TEST_F(StaticMeshDrawTest, GeometryDrawsEveryTriangleAtOnce)
{
    KStaticMesh* mesh = MakeStaticMesh(3, 2, true);
    drawing->DrawStaticMeshGeometry(mesh);
    ASSERT_EQ(DrawCount(), 1);
    // Sections and skins play no part here: 3 sections of 2 triangles go out as one draw of 6, and
    // the mesh was given no materials at all.
    EXPECT_EQ(DrawNumbers(Draws()[0]), (std::array<int64_t, 6> { PT_TRIANGLELIST, 0, 0, 4, 0, 6 }));
    // The one-set declaration is used even though the vertices have two sets. Both formats begin
    // with position, normal and first coordinates, so these are found at the same offsets, and the
    // stride of 64 steps over the rest.
    EXPECT_EQ(Draws()[0].state.vertexLayout, drawing->declarations[6]);
    EXPECT_EQ(gfx().State().streams[0].stride, 64u);

    // Without sections there are no triangles, and no draw with a count of zero may be issued. The
    // count stays at 1.
    KStaticMesh* empty = MakeStaticMesh(0, 0);
    drawing->DrawStaticMeshGeometry(empty);
    EXPECT_EQ(DrawCount(), 1);
}

TEST_F(StaticMeshDrawTest, TheDeviceDataIsMadeOnceAndAgainAfterEviction)
{
    KStaticMesh* mesh = MakeStaticMesh();
    Skin(mesh, { MakePhong() });
    drawing->DrawStaticMesh(mesh, nullptr, {}, 0);
    const int32_t live = device.resources.LiveCount();
    drawing->DrawStaticMesh(mesh, nullptr, {}, 0);
    EXPECT_EQ(device.resources.LiveCount(), live);
    // The device data is destroyed behind the mesh's back, as an eviction would do. The next draw
    // must make it again instead of relying on the earlier buffers.
    delete device.resources.FindResource(mesh->resourceHandle);
    drawing->DrawStaticMesh(mesh, nullptr, {}, 0);
    EXPECT_NE(device.resources.FindResource(mesh->resourceHandle), nullptr);
    EXPECT_EQ(DrawCount(), 3);
}

TEST_F(StaticMeshDrawTest, CreationRetriesSixTimesBeforeItGivesUp)
{
    // Five failures are the most that creation survives, as the sixth try succeeds. The death test
    // below injects six and ends the process.
    graphics->faults->Inject(FaultOp::CreateResource, 5, kErrOutOfVideoMemory);
    KStaticMesh* mesh = MakeStaticMesh();
    Skin(mesh, { MakePhong() });
    drawing->DrawStaticMesh(mesh, nullptr, {}, 0);
    EXPECT_EQ(DrawCount(), 1);
    // Five failed tries lead to only three evictions, so not every failure evicts.
    EXPECT_EQ(journal().Count("EvictManagedResources"), 3);
}

struct BufferFailure {
    const char* name;
    FaultOp op;
    // How many calls in a row fail. Creation needs six to use up its tries, whereas one failed
    // lock or unlock is already fatal.
    int32_t count;
    const char* text;
};

class StaticMeshBufferDeathTest : public StaticMeshDrawTest, public ::testing::WithParamInterface<BufferFailure> { };

// The mesh has no skins, so the failure shows that the buffers are made before any section's
// material is looked at.
TEST_P(StaticMeshBufferDeathTest, EndsWithItsText)
{
    const BufferFailure& c = GetParam();
    TempFolder folder;
    // The body runs in a child process, so the change of directory does not touch the other tests.
    // If the draw returns, the child ends with code 0 and the expected code of 1 is not met. The
    // text is searched for in the child's error output.
    EXPECT_EXIT(
        {
            std::filesystem::current_path(folder.Path());
            KStaticMesh* mesh = MakeStaticMesh();
            graphics->faults->Inject(c.op, c.count, kErrOutOfVideoMemory);
            drawing->DrawStaticMesh(mesh, nullptr, {}, 0);
            EndDeathTestChild(0);
        },
        ::testing::ExitedWithCode(1), HasSubstr(c.text));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, StaticMeshBufferDeathTest,
    ::testing::Values(
        BufferFailure { "create", FaultOp::CreateResource, 6, "Failed to create vertex buffer! D3DERR_OUTOFVIDEOMEMORY" },
        BufferFailure { "lock", FaultOp::Lock, 1, "Failed to lock vertex buffer! D3DERR_OUTOFVIDEOMEMORY" },
        BufferFailure { "unlock", FaultOp::Unlock, 1, "Failed to unlock vertex buffer! D3DERR_OUTOFVIDEOMEMORY" }),
    [](const auto& info) { return std::string(info.param.name); });

/// Fixed-function lights

TEST_F(StaticMeshDrawTest, FixedLightsFollowTheList)
{
    SceneLight sun = MakeSun(KVector { 0, 0, -1 });
    SceneLight point = MakePoint(KVector { 1, 2, 3 }, 4);
    SceneLight odd = MakePoint(KVector { 1, 2, 3 }, 4);
    // A type that is neither of the two known kinds. Its slot is still enabled, but it receives a
    // default light.
    odd.type = 7;
    KSceneLightList lights;
    lights.Push(&sun);
    lights.Push(nullptr);
    lights.Push(&point);
    lights.Push(&odd);
    (void)gfx().LightEnable(5, true);
    // List position i maps to device light i, so the null entry leaves light 1 off instead of
    // moving the later ones up. Light 5, enabled just before, lies past the end of the list and
    // must be turned off.
    drawing->SetFixedFunctionLights(lights);
    const DeviceState& s = gfx().State();
    EXPECT_EQ(s.lightEnabled, (std::array<bool, 8> { true, false, true, true, false, false, false, false }));
    EXPECT_EQ(s.lights[0].type, uint32_t(LIGHT_DIRECTIONAL));
    EXPECT_EQ(s.lights[0].direction[2], -1.0f);
    EXPECT_EQ(s.lights[0].diffuse, (ColorValue { 0.5f, 0.5f, 0.5f, 0 }));
    EXPECT_EQ(s.lights[2].type, uint32_t(LIGHT_POINT));
    EXPECT_EQ(s.lights[2].range, 4.0f);
    EXPECT_EQ(s.lights[2].attenuation2, 0.5f);
    EXPECT_EQ(s.lights[2].attenuation0, 0.0f);
    EXPECT_EQ(s.lights[2].diffuse, (ColorValue { 0.5f, 0.5f, 0.5f, 1 }));
    EXPECT_EQ(s.lights[3], Light {});
}

/// Fixed level

class FixedStaticMeshTest : public StaticMeshDrawTest {
protected:
    // Vertex shader 3.0 alone is not enough for the program path. With pixel shader 1.4 the same
    // draw calls go out without programs, which the tests of this fixture rely on.
    SystemConfig ConfigFor() override
    {
        SystemConfig config = DefaultSystemConfig();
        config.caps.vertexShaderVersion = VertexShaderVersion(3, 0);
        config.caps.pixelShaderVersion = PixelShaderVersion(1, 4);
        return config;
    }
};

TEST_F(FixedStaticMeshTest, VertexModelThreeWithPixelOneDrawsWithoutPrograms)
{
    KStaticMesh* mesh = MakeStaticMesh(2, 2);
    SceneLight sun = MakeSun(KVector { 0, 0, -1 });
    KSceneLightList lights;
    lights.Push(&sun);
    // The effect material takes its own path on the shader level, so it is included here to show
    // that it also draws without programs.
    KGeomEffectShader* effect = MakeMaterial<KGeomEffectShader>();
    Skin(mesh, { MakePhong(), effect });
    drawing->SetTintColor(1, 0, 0, 0.5f);
    drawing->DrawStaticMesh(mesh, nullptr, lights, 1);
    const auto draws = Draws();
    ASSERT_EQ(draws.size(), 2u);
    for (const DrawRecord& draw : draws) {
        EXPECT_EQ(draw.state.vertexProgram, nullptr);
        EXPECT_EQ(draw.state.pixelProgram, nullptr);
        EXPECT_EQ(draw.state.vertexLayout, drawing->declarations[6]);
        EXPECT_EQ(draw.state.RenderState(RS_LIGHTING), 1u);
        EXPECT_EQ(draw.state.stageStates[0][TSS_TEXTURETRANSFORMFLAGS], uint32_t(TTFF_COUNT2));
        // The tint packed as alpha, red, green, blue: 0.5 * 255 = 127.5 is cut to 127, or 7F, and
        // red becomes FF.
        EXPECT_EQ(draw.state.RenderState(RS_TEXTUREFACTOR), 0x7FFF0000u);
    }
    // Stage 0 takes its first colour argument from the lit vertex colour for Phong, but from the
    // texture factor, and so from the tint, for the effect material.
    EXPECT_EQ(draws[0].state.stageStates[0][TSS_COLORARG1], uint32_t(TA_DIFFUSE));
    EXPECT_EQ(draws[1].state.stageStates[0][TSS_COLORARG1], uint32_t(TA_TFACTOR));
    EXPECT_EQ(draws[1].state.stageStates[0][TSS_ALPHAOP], uint32_t(TOP_MODULATE));
    EXPECT_TRUE(gfx().State().lightEnabled[0]);
    EXPECT_EQ(DrawNumbers(draws[1])[4], 6);
    // Afterwards the coordinates are no longer transformed.
    EXPECT_EQ(cache().pending.stageStates[0][KD3DStateCache::CTS_TextureTransformFlags], uint32_t(TTFF_DISABLE));
}

TEST_F(FixedStaticMeshTest, ABlendTextureGoesOnTheSecondStage)
{
    for (bool lightMap : { false, true }) {
        SCOPED_TRACE(lightMap);
        // Lets each pass count from zero, so that the first recorded draw belongs to this pass.
        journal().Clear();
        KPhongShader* phong = MakePhong();
        phong->blend = MakeTexture(4, 4);
        phong->blendScale = KVector2 { 1, 1 };
        phong->blendTrans = KVector2 { 0.5f, 0.25f };
        KStaticMesh* mesh = MakeStaticMesh(1, 2, lightMap);
        Skin(mesh, { phong });
        drawing->DrawStaticMesh(mesh, nullptr, {}, 0);
        ASSERT_EQ(DrawCount(), 1);
        const auto draws = Draws();
        const DrawState& state = draws[0].state;
        // Without a second coordinate set the blend texture is multiplied in plainly and uses set
        // 0. With one it uses set 1 and the product is doubled, so a texel of 0.5 leaves the
        // colour unchanged.
        EXPECT_EQ(state.stageStates[1][TSS_COLOROP], uint32_t(lightMap ? TOP_MODULATE2X : TOP_MODULATE));
        EXPECT_EQ(state.stageStates[1][TSS_TEXCOORDINDEX], lightMap ? 1u : 0u);
        EXPECT_EQ(state.stageStates[1][TSS_COLORARG1], uint32_t(TA_CURRENT));
        EXPECT_EQ(state.RenderState(RS_LIGHTING), lightMap ? 0u : 1u);
        const Matrix& transform = gfx().State().transforms[TS_TEXTURE0 + 1];
        // For two-dimensional coordinates the translation sits in the third row of the matrix,
        // elements 8 and 9. The material's offset applies only to the mesh with one set, while the
        // second set is used unmoved.
        EXPECT_EQ(transform[8], lightMap ? 0.0f : 0.5f);
        EXPECT_EQ(transform[9], lightMap ? 0.0f : 0.25f);
    }
}

TEST_F(FixedStaticMeshTest, AMaterialWithoutDiffuseDrawsAsTheDefaultMaterial)
{
    KMaterial* fallback = MakeMaterial<KMaterial>();
    engine.defMtl = fallback;
    KStaticMesh* mesh = MakeStaticMesh();
    // On the shader level a Phong material without diffuse is skipped and reported. Here the
    // engine's default material steps in, so a draw is expected.
    Skin(mesh, { MakeMaterial<KPhongShader>(false) });
    drawing->DrawStaticMesh(mesh, nullptr, {}, 0);
    ASSERT_EQ(DrawCount(), 1);
    EXPECT_EQ(Draws()[0].state.textures[0], drawing->TextureOf(fallback->diffuse));
    engine.defMtl = nullptr;
}

TEST_F(FixedStaticMeshTest, ALostFileDrawsNothing)
{
    KStaticMesh* mesh = MakeStaticMesh();
    Skin(mesh, { MakePhong() });
    // Checks the lost file through the ordinary virtual call on this level, where the first test
    // had to name the base version.
    mesh->fileLost = true;
    drawing->DrawStaticMesh(mesh, nullptr, {}, 0);
    EXPECT_EQ(DrawCount(), 0);
}

} // namespace
