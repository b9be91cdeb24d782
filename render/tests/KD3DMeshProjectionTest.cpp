// Projection of a texture onto static and skinned meshes, on the null
// device: programs, declarations, the projector and bone registers, and
// what is left out.

#include "MeshDrawingTesting.h"

using namespace plat::gfx;

namespace {

// Projects a decal through a matrix onto generated meshes and reads back what the draw left in the
// recorded draws, the constant registers and the state cache. The fixture prepares identity
// transforms, a tint and the decal. Each test then builds a mesh, makes one projection call and
// compares program, declaration and stride with the entries chosen for that kind of mesh. The
// derived fixture reruns the skinned case with lowered device capabilities.
class MeshProjectionTest : public MeshDrawingTest {
protected:
    void SetUp() override
    {
        MeshDrawingTest::SetUp();
        UseIdentityTransforms();
        drawing->SetTintColor(1, 0.5f, 0.25f, 1);
        decal = MakeTexture(8, 8);
        client.rendSetting.pSkelMesh = true;
        // Cleared last, so that a later count of "Create" entries covers only what the test itself
        // causes.
        journal().Clear();
    }
    KTexture* decal { nullptr };
    const KMatrix projector = KMatrix::Translation(0.5f, 0.25f, 0);
};

TEST_F(MeshProjectionTest, AStaticMeshIsOneDrawOfAllItsSections)
{
    KStaticMesh* mesh = MakeStaticMesh(3, 2);
    drawing->DrawStaticMeshProjection(mesh, decal, projector);
    ASSERT_EQ(DrawCount(), 1);
    const DrawRecord draw = Draws()[0];
    EXPECT_EQ(DrawNumbers(draw), (std::array<int64_t, 6> { 4, 0, 0, 12, 0, 6 })) << "3 x 4 vertices, 3 x 2 triangles";
    EXPECT_EQ(draw.state.vertexProgram, drawing->vertexPrograms[28]) << "staticProj";
    EXPECT_EQ(draw.state.pixelProgram, drawing->pixelPrograms[33]) << "terrainProj";
    EXPECT_EQ(draw.state.vertexLayout, drawing->declarations[6]);
    EXPECT_EQ(gfx().State().streams[0].stride, 56u);
    // The projector's translation row arrives untransposed, unlike the bone matrices of the
    // skinned draw.
    EXPECT_EQ(VertexConstant(7), (std::array<float, 4> { 0.5f, 0.25f, 0, 1 }));
    EXPECT_EQ(PixelConstant(0), (std::array<float, 4> { 1, 0.5f, 0.25f, 1 }));
    EXPECT_EQ(draw.state.stageStates[2][TSS_TEXCOORDINDEX], 2u);
    // Read from the cache's pending state, not from the draw record, because it is what the call
    // leaves behind for later draws.
    EXPECT_EQ(cache().pending.samplerStates[0][KD3DStateCache::CSS_AddressU], uint32_t(TADDRESS_WRAP))
        << "sampler 0 back to wrap";
}

TEST_F(MeshProjectionTest, ATwoSetMeshUsesItsOwnProgramAndAnIdentitySecondTransform)
{
    KStaticMesh* mesh = MakeStaticMesh(1, 2, true);
    Matrix skewed = plat::gfx::IdentityMatrix();
    // Makes the second texture transform differ from identity beforehand; otherwise the last check
    // would pass even if the draw never set it.
    skewed[4] = 3;
    cache().SetTransform(KD3DStateCache::CTR_Texture0 + 1, skewed);
    drawing->DrawStaticMeshProjection(mesh, decal, projector);
    ASSERT_EQ(DrawCount(), 1);
    EXPECT_EQ(Draws()[0].state.vertexProgram, drawing->vertexPrograms[29]) << "staticProj_2UV";
    EXPECT_EQ(Draws()[0].state.vertexLayout, drawing->declarations[7]);
    // Eight bytes more than the 56 of a one-set mesh, the size of one more pair of floats.
    EXPECT_EQ(gfx().State().streams[0].stride, 64u);
    EXPECT_EQ(gfx().State().transforms[TS_TEXTURE0 + 1], plat::gfx::IdentityMatrix());
}

TEST_F(MeshProjectionTest, SkinnedPartsAreDrawnWithTheirBonesAndHiddenOnesSkipped)
{
    KSkelMesh* mesh = MakeSkelMesh(3, 2);
    KSkelMeshInstance* instance = MakeInstance(mesh, 5);
    // Hiding the middle of three slots shows that a hidden part is passed over without ending the
    // walk: slot 2 is still drawn.
    instance->partVisible[1] = 0;
    drawing->DrawSkeletalMeshProjection(mesh, instance, decal, projector);
    ASSERT_EQ(DrawCount(), 2) << "slots 0 and 2";
    for (const DrawRecord& draw : Draws()) {
        // Each slot is its own draw of 4 vertices and 2 triangles, where a static mesh's sections
        // are merged into one.
        EXPECT_EQ(DrawNumbers(draw), (std::array<int64_t, 6> { 4, 0, 0, 4, 0, 2 }));
        EXPECT_EQ(draw.state.vertexProgram, drawing->vertexPrograms[27]) << "SkinProj3 on a model 3 device";
        EXPECT_EQ(draw.state.pixelProgram, drawing->pixelPrograms[35]) << "sanProj";
        EXPECT_EQ(draw.state.vertexLayout, drawing->declarations[8]);
    }
    EXPECT_EQ(gfx().State().streams[0].stride, 88u);
    // Bone 1's transposed skinning matrix: its translation in the fourth
    // column of the first three rows.
    EXPECT_EQ(VertexConstant(18), (std::array<float, 4> { 1, 0, 0, 0 }));
    // The 5 is the value given to MakeInstance, distinct enough to show that the bone's
    // translation got here.
    EXPECT_EQ(VertexConstant(20), (std::array<float, 4> { 0, 0, 1, 5 }));
}

TEST_F(MeshProjectionTest, NothingIsProjectedOntoSkinnedMeshesWhileTheSettingIsOff)
{
    client.rendSetting.pSkelMesh = false;
    KSkelMesh* mesh = MakeSkelMesh(1);
    drawing->DrawSkeletalMeshProjection(mesh, MakeInstance(mesh), decal, projector);
    EXPECT_EQ(DrawCount(), 0);
    // With the setting off the call returns without creating any device object, not merely without
    // drawing.
    EXPECT_EQ(journal().Count("Create"), 0);
}

class MeshProjectionModel2Test : public MeshProjectionTest {
protected:
    SystemConfig ConfigFor() override
    {
        SystemConfig config = DefaultSystemConfig();
        UseShaderModel2(config.caps);
        return config;
    }
};

TEST_F(MeshProjectionModel2Test, SkinnedProjectionTakesTheModel2Programs)
{
    KSkelMesh* mesh = MakeSkelMesh(1);
    drawing->DrawSkeletalMeshProjection(mesh, MakeInstance(mesh), decal, projector);
    ASSERT_EQ(DrawCount(), 1);
    EXPECT_EQ(Draws()[0].state.vertexProgram, drawing->vertexPrograms[26]) << "skinProj";
    EXPECT_EQ(Draws()[0].state.pixelProgram, drawing->pixelPrograms[33]) << "terrainProj";
    // Keeps the vertex program check above from passing on two null pointers.
    EXPECT_NE(Draws()[0].state.vertexProgram, nullptr);
}

} // namespace
