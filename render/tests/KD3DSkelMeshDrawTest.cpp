/*
 * Draws small skinned meshes on a test device and reads back the recorded draws, buffers, shader
 * constants and cached states. With pSkelMesh on, as the fixture sets it, DrawSkeletalMesh skins
 * in a vertex program and keeps one vertex buffer per section in a resource tied to the mesh. With
 * it off, or with too many bones, the vertices are skinned on the processor and pass through the
 * shared dynamic vertex buffer. drawSkelMesh enters that processor path directly. Materials have
 * to be pushed into skins before the draw, since they decide the programs and the constant
 * registers.
 */
#include "MeshDrawingTesting.h"

#include "DeathTestChild.h"
#include "KD3DLightConstants.h"
#include "TempFolder.h"

#include <gmock/gmock.h>

#include <filesystem>

using namespace plat::gfx;
using ::testing::HasSubstr;

namespace {

class SkelMeshDrawTest : public MeshDrawingTest {
protected:
    void SetUp() override
    {
        MeshDrawingTest::SetUp();
        client.rendSetting.pSkelMesh = true;
        // Slots 0, 1 and 2 hold world, view and projection. With all three at identity, bone
        // translations and light directions reach the constants unchanged, so the tests can
        // compare them with plain numbers.
        drawing->SetTransform(0, ::IdentityMatrix);
        drawing->SetTransform(1, ::IdentityMatrix);
        drawing->SetTransform(2, ::IdentityMatrix);
        // Comes last, so that calls recorded while setting up do not show up in DrawCount() or
        // Draws().
        journal().Clear();
    }
    // Gives null for a mesh that has no resource yet. The processor path relies on this to show
    // that it made none, while the other tests assert on the pointer before they use it.
    KD3DSkelMeshResource* Resource(KSkelMesh* mesh)
    {
        KD3DResource* found = device.resources.FindResource(mesh->resourceHandle);
        return found ? found->AsSkelMesh() : nullptr;
    }
};

TEST_F(SkelMeshDrawTest, ALostFileDrawsNothing)
{
    KSkelMesh* mesh = MakeSkelMesh(2);
    mesh->skins.Push(MakePhong());
    KSkelMeshInstance* instance = MakeInstance(mesh);
    // The mesh has a material and an instance and could be drawn otherwise, so the flag alone
    // stops it. Both entry points are called before the count is read, so each has to respect the
    // flag itself.
    mesh->fileLost = true;
    drawing->DrawSkeletalMesh(mesh, instance, nullptr, {}, 0);
    drawing->drawSkelMesh(mesh, instance, nullptr, {}, 0);
    EXPECT_EQ(DrawCount(), 0);
}

TEST_F(SkelMeshDrawTest, EveryVisibleSectionGetsItsBuffersAndIsDrawn)
{
    KSkelMesh* mesh = MakeSkelMesh(3);
    mesh->skins.Push(MakeMaterial<KGeomEffectShader>());
    mesh->skins.Push(MakePhong());
    mesh->skins.Push(MakePhong());
    KSkelMeshInstance* instance = MakeInstance(mesh);
    // Hides the middle section. The two draws then come from sections 0 and 2, so draws[1] has to
    // carry the programs of the third material, not of the second.
    instance->partVisible[1] = 0;
    drawing->DrawSkeletalMesh(mesh, instance, nullptr, {}, 0);
    const auto draws = Draws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].state.vertexProgram, drawing->vertexPrograms[4]);
    EXPECT_EQ(draws[0].state.pixelProgram, drawing->pixelPrograms[31]);
    EXPECT_EQ(draws[1].state.vertexProgram, drawing->vertexPrograms[6]);
    EXPECT_EQ(draws[1].state.pixelProgram, drawing->pixelPrograms[1]);
    for (const DrawRecord& draw : draws) {
        EXPECT_EQ(draw.state.vertexLayout, drawing->declarations[8]);
        // The fourth number is the vertex count and the sixth the triangle count: each section is
        // a quad of 4 vertices and 2 triangles.
        EXPECT_EQ(DrawNumbers(draw), (std::array<int64_t, 6> { PT_TRIANGLELIST, 0, 0, 4, 0, 2 }));
    }
    KD3DSkelMeshResource* resource = Resource(mesh);
    ASSERT_NE(resource, nullptr);
    // Buffers are indexed by section, not by draw. The array has a place for all three sections,
    // and the hidden one stays null until it is drawn.
    ASSERT_EQ(resource->vertexBuffers.Count(), 3);
    EXPECT_NE(resource->vertexBuffers[0], nullptr);
    EXPECT_EQ(resource->vertexBuffers[1], nullptr);
    EXPECT_NE(resource->vertexBuffers[2], nullptr);
    // A vertex for program skinning takes 88 bytes, or 22 floats, so the buffer of a quad has 352
    // bytes. The stream stride checked below has to agree with it.
    EXPECT_EQ(resource->vertexBuffers[2]->Size(), 4 * 88u);
    EXPECT_EQ(resource->sections[2].words[0], 2u);
    EXPECT_EQ(resource->sections[2].words[2], 3u);
    EXPECT_EQ(gfx().State().streams[0].stride, 88u);
}

TEST_F(SkelMeshDrawTest, BoneNumbersCountFromZeroWithMinusOneForNone)
{
    KSkelMesh* mesh = MakeSkelMesh(1);
    mesh->skins.Push(MakePhong());
    drawing->DrawSkeletalMesh(mesh, MakeInstance(mesh), nullptr, {}, 0);
    KD3DSkelMeshResource* resource = Resource(mesh);
    ASSERT_NE(resource, nullptr);
    void* data = nullptr;
    // Offset 88 and length 88 pick out the second vertex alone, so vertex[n] below is float n of
    // vertex 1.
    ASSERT_EQ(resource->vertexBuffers[0]->Lock(88, 88, &data, LOCK_READONLY), kOk);
    const auto* vertex = static_cast<const float*>(data);
    EXPECT_EQ(vertex[1], 1.0f);      // position y of vertex 1
    EXPECT_EQ(vertex[6], 0.25f);     // u
    EXPECT_EQ(vertex[7], 0.75f);     // v
    EXPECT_EQ(vertex[9], 1.0f);      // tangent y
    EXPECT_EQ(vertex[13], 1.0f);     // binormal z
    EXPECT_EQ(vertex[14], 1.0f);     // first weight
    // Weights sit in floats 14 to 17 and bone numbers in 18 to 21, four of each. Bone numbers are
    // stored as floats, and an unused place holds -1, because 0 is a real bone.
    EXPECT_EQ(vertex[18], 0.0f);     // first bone
    EXPECT_EQ(vertex[19], -1.0f);    // no second bone
    EXPECT_EQ(vertex[21], -1.0f);
    (void)resource->vertexBuffers[0]->Unlock();
}

// Each bone takes three registers, one per row of its transposed matrix, so bone i starts at base
// + 3 * i. The base differs by material class and has to match the constants its vertex program
// reads; a wrong one would overwrite other constants or skin with the wrong rows.
TEST_F(SkelMeshDrawTest, BoneRowsStartAtTheRegisterOfTheMaterialClass)
{
    struct Case {
        KMaterial* material;
        int32_t base;
    };
    KPhongShader* phong = MakePhong();
    KGeomEffectShader* effect = MakeMaterial<KGeomEffectShader>();
    KAnisShader* anis = MakeMaterial<KAnisShader>();
    KSubShader* sub = MakeMaterial<KSubShader>();
    KFurShader* fur = MakeMaterial<KFurShader>();
    fur->LODBias = 10;
    for (const Case& c : { Case { phong, 15 }, Case { effect, 14 }, Case { anis, 6 }, Case { sub, 14 },
                           Case { fur, 8 } }) {
        SCOPED_TRACE(c.base);
        KSkelMesh* mesh = MakeSkelMesh(1, 2);
        mesh->skins.Push(c.material);
        // The 7 becomes the z translation of both bones. It shows up as the last component of each
        // bone's third row, at base + 2 and base + 5.
        KSkelMeshInstance* instance = MakeInstance(mesh, 7);
        // Gives bone 1 alone an x translation, so the two bones can be told apart: its first row
        // ends in 5, where that of bone 0 ends in 0. For the phong case these are registers 18 and
        // 15.
        instance->boneMatrices[1].M[3][0] = 5;
        ++engine.frameCount;
        drawing->DrawSkeletalMesh(mesh, instance, nullptr, {}, 0);
        // Transposed rows: the translation ends each row.
        EXPECT_EQ(VertexConstant(c.base), (std::array<float, 4> { 1, 0, 0, 0 }));
        EXPECT_EQ(VertexConstant(c.base + 2), (std::array<float, 4> { 0, 0, 1, 7 }));
        EXPECT_EQ(VertexConstant(c.base + 3), (std::array<float, 4> { 1, 0, 0, 5 }));
        EXPECT_EQ(VertexConstant(c.base + 5), (std::array<float, 4> { 0, 0, 1, 7 }));
    }
}

TEST_F(SkelMeshDrawTest, AllSlotsEmptyDrawNothingButRestoreTheCullMode)
{
    KSkelMesh* mesh = MakeSkelMesh(2);
    mesh->skins.Push(MakePhong());
    KSkelMeshInstance* instance = MakeInstance(mesh);
    // A slot of -1 refers to no section, so neither path has anything to draw.
    instance->partSections[0] = instance->partSections[1] = -1;
    drawing->SetCullMode(0);
    // Set straight in the cache, so it disagrees with the mode chosen through drawing. Only a draw
    // that puts its own mode back can turn the value into CULL_CW, and it has to do so even when
    // it leaves without drawing.
    cache().SetRenderState(KD3DStateCache::CRS_CullMode, CULL_NONE);
    drawing->DrawSkeletalMesh(mesh, instance, nullptr, {}, 0);
    EXPECT_EQ(DrawCount(), 0);
    EXPECT_EQ(cache().pending.renderStates[KD3DStateCache::CRS_CullMode], uint32_t(CULL_CW));
    // Spoils the value again. Otherwise the check after drawSkelMesh would pass on what the first
    // call left behind.
    cache().SetRenderState(KD3DStateCache::CRS_CullMode, CULL_NONE);
    drawing->drawSkelMesh(mesh, instance, nullptr, {}, 0);
    EXPECT_EQ(cache().pending.renderStates[KD3DStateCache::CRS_CullMode], uint32_t(CULL_CW));
}

TEST_F(SkelMeshDrawTest, WithoutProgramSkinningTheProcessorSkins)
{
    // Has to be cleared before the draw, which then chooses the processor path although the bones
    // would fit the registers.
    client.rendSetting.pSkelMesh = false;
    KSkelMesh* mesh = MakeSkelMesh(1);
    mesh->skins.Push(MakePhong());
    drawing->DrawSkeletalMesh(mesh, MakeInstance(mesh, 2), nullptr, {}, 0);
    ASSERT_EQ(DrawCount(), 1);
    const auto draws = Draws();
    const DrawRecord& draw = draws[0];
    EXPECT_EQ(draw.state.vertexProgram, nullptr);
    EXPECT_EQ(draw.state.vertexLayout, drawing->declarations[4]);
    EXPECT_EQ(gfx().State().streams[0].buffer, drawing->dynVertexBuffer);
    // Processor-skinned vertices are 32 bytes, eight floats, without tangents, weights or bones.
    // This goes with declaration 4 and no vertex program, since the positions are already final.
    EXPECT_EQ(gfx().State().streams[0].stride, 32u);
    // This path writes to the shared buffer only, so the mesh never gets a resource of its own.
    EXPECT_EQ(Resource(mesh), nullptr);
    // The skinned vertices went through the dynamic buffer.
    void* data = nullptr;
    // Reads the second vertex again, now at the 32-byte stride. Its z is 2, the translation given
    // to the instance, which shows that the bone matrix was applied before the copy.
    ASSERT_EQ(drawing->dynVertexBuffer->Lock(32, 32, &data, LOCK_READONLY), kOk);
    const auto* vertex = static_cast<const float*>(data);
    EXPECT_EQ(vertex[1], 1.0f);
    EXPECT_EQ(vertex[2], 2.0f);
    EXPECT_EQ(vertex[6], 0.25f);
    (void)drawing->dynVertexBuffer->Unlock();
}

// Tests both sides of the limit. At three registers per bone from register 15, 80 bones fill
// registers 15 to 254, within the 256 that vertex shader 2.0 guarantees; 81 bones would run to
// 257.
TEST_F(SkelMeshDrawTest, ASkeletonBeyondTheRegistersIsSkinnedOnTheProcessor)
{
    KSkelMesh* fits = MakeSkelMesh(1, 80);
    fits->skins.Push(MakePhong());
    drawing->DrawSkeletalMesh(fits, MakeInstance(fits), nullptr, {}, 0);
    KSkelMesh* large = MakeSkelMesh(1, 81);
    large->skins.Push(MakePhong());
    drawing->DrawSkeletalMesh(large, MakeInstance(large), nullptr, {}, 0);
    const auto draws = Draws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].state.vertexLayout, drawing->declarations[8]);
    EXPECT_EQ(draws[1].state.vertexLayout, drawing->declarations[4]);
    EXPECT_EQ(draws[1].state.vertexProgram, nullptr);
}

TEST_F(SkelMeshDrawTest, ASectionBeyondTheDynamicBuffersIsLeftOut)
{
    client.rendSetting.pSkelMesh = false;
    // Both sections start with 16385 vertices, one more than the dynamic buffer takes. The second
    // is then cut to 16384, so it just fits and only the first is left out.
    KSkelMesh* mesh = MakeSkelMesh(2, 1, 16385);
    mesh->slots[1].parts[0].positions.Resize(16384);
    // The last vertex is inclusive, hence 16383 for 16384 vertices. It has to shrink along with
    // the positions or the face group would point past them.
    mesh->slots[1].parts[0].faceGroups[0].lastVertex = 16383;
    mesh->skins.Push(MakePhong());
    drawing->DrawSkeletalMesh(mesh, MakeInstance(mesh), nullptr, {}, 0);
    ASSERT_EQ(DrawCount(), 1);
    // Drawing 16384 vertices proves two things: the limit itself is still allowed, and skipping
    // one section does not end the loop over the rest.
    EXPECT_EQ(DrawNumbers(Draws()[0])[3], 16384);
}

TEST_F(SkelMeshDrawTest, AMaterialWithoutDiffuseGetsTheWhiteTextureWithPrograms)
{
    engine.defWhiteTex = MakeTexture(4, 4);
    engine.defNormal = MakeTexture(4, 4);
    KSkelMesh* mesh = MakeSkelMesh(1);
    KPhongShader* bare = MakeMaterial<KPhongShader>(false);
    mesh->skins.Push(bare);
    drawing->DrawSkeletalMesh(mesh, MakeInstance(mesh), nullptr, {}, 0);
    // The defaults are written into the material itself, not just bound for this draw, so the
    // material keeps them afterwards.
    EXPECT_EQ(bare->diffuse, engine.defWhiteTex);
    EXPECT_EQ(bare->bump, engine.defNormal);
    EXPECT_EQ(DrawCount(), 1);
    engine.defWhiteTex = engine.defNormal = nullptr;
}

TEST_F(SkelMeshDrawTest, AMaterialWithoutDiffuseDrawsAsTheDefaultMaterialWithoutPrograms)
{
    client.rendSetting.pSkelMesh = false;
    KMaterial* fallback = MakeMaterial<KMaterial>();
    engine.defMtl = fallback;
    KSkelMesh* mesh = MakeSkelMesh(1);
    KPhongShader* bare = MakeMaterial<KPhongShader>(false);
    mesh->skins.Push(bare);
    drawing->DrawSkeletalMesh(mesh, MakeInstance(mesh), nullptr, {}, 0);
    ASSERT_EQ(DrawCount(), 1);
    // Unlike the program path, this one leaves the material untouched: its diffuse stays null and
    // the texture comes from the default material instead.
    EXPECT_EQ(bare->diffuse, nullptr);
    EXPECT_EQ(Draws()[0].state.textures[0], drawing->TextureOf(fallback->diffuse));
    engine.defMtl = nullptr;
}

TEST_F(SkelMeshDrawTest, SkinnedFurRestoresTheStatesItChanged)
{
    KFurShader* fur = MakeMaterial<KFurShader>();
    fur->LODBias = 10;
    KSkelMesh* mesh = MakeSkelMesh(1);
    mesh->skins.Push(fur);
    // Sets a known start, blending off and depth writes on, so the checks after the draw compare
    // with definite values.
    drawing->SetBlend(false, 2, 1);
    drawing->SetDepthTest(true, true);
    drawing->DrawSkeletalMesh(mesh, MakeInstance(mesh), nullptr, {}, 0);
    EXPECT_EQ(DrawCount(), 14);
    EXPECT_FALSE(drawing->GetRenderState().blendEnable);
    EXPECT_TRUE(drawing->GetRenderState().depthWrite);
    // Every state pushed during the fur draws has to be popped again; a depth other than 0 would
    // leak fur states into whatever is drawn next.
    EXPECT_EQ(drawing->StackDepth(), 0);
    EXPECT_EQ(PixelConstant(2)[3], 0.0f);
}

TEST_F(SkelMeshDrawTest, BuffersAreStampedAndRemadeAfterAging)
{
    KSkelMesh* mesh = MakeSkelMesh(1);
    mesh->skins.Push(MakePhong());
    KSkelMeshInstance* instance = MakeInstance(mesh);
    engine.time = 5;
    drawing->DrawSkeletalMesh(mesh, instance, nullptr, {}, 0);
    KD3DSkelMeshResource* resource = Resource(mesh);
    ASSERT_NE(resource, nullptr);
    // Each draw stamps the section with the engine's time, and Age() measures from that stamp. The
    // second draw has to move it from 5 to 6, or a section in steady use would still age.
    EXPECT_EQ(resource->sectionLastUse[0], 5.0f);
    engine.time = 6;
    drawing->DrawSkeletalMesh(mesh, instance, nullptr, {}, 0);
    EXPECT_EQ(resource->sectionLastUse[0], 6.0f);
    // One more than evictDelta after the last use at 6, so the buffer is past its term.
    engine.time = 6 + device.evictDelta + 1;
    // Frees the section's buffer but keeps the resource, so the same pointer stays valid and the
    // next draw fills the empty place again.
    resource->Age();
    EXPECT_EQ(resource->vertexBuffers[0], nullptr);
    drawing->DrawSkeletalMesh(mesh, instance, nullptr, {}, 0);
    EXPECT_NE(resource->vertexBuffers[0], nullptr);
    EXPECT_EQ(DrawCount(), 3);
}

TEST_F(SkelMeshDrawTest, SkinnedPhongSetsTheLightFlags)
{
    SceneLight sun = MakeSun(KVector { 0, 0, -1 });
    KSceneLightList lights;
    lights.Push(&sun);
    // A null entry in the list has to be passed over without being read.
    lights.Push(nullptr);
    KSkelMesh* mesh = MakeSkelMesh(1);
    mesh->skins.Push(MakePhong());
    drawing->DrawSkeletalMesh(mesh, MakeInstance(mesh), nullptr, lights, 1);
    EXPECT_EQ(PixelConstant(6), (std::array<float, 4> { 1, 0, 1, 0 }));
    // The direction arrives as given because the world matrix is identity. Register 13 lies below
    // 15, where the phong bone rows begin, so the bones do not overwrite it.
    EXPECT_EQ(VertexConstant(13), (std::array<float, 4> { 0, 0, -1, 0 }));
}

class SkelMeshBufferDeathTest : public SkelMeshDrawTest, public ::testing::WithParamInterface<int32_t> { };

TEST_P(SkelMeshBufferDeathTest, EndsWithItsText)
{
    // Indexed by the test parameter, so the order has to match the branches below: 0 fails a
    // buffer's creation, 1 its lock, and 2 the lock of the dynamic buffer.
    const char* texts[] { "Failed to create vertex buffer! D3DERR_OUTOFVIDEOMEMORY",
                          "Failed to lock vertex buffer! D3DERR_OUTOFVIDEOMEMORY",
                          "drawSkelMesh Failed to lock dynamic vertex buffer! D3DERR_OUTOFVIDEOMEMORY" };
    const int32_t which = GetParam();
    TempFolder folder;
    // The block runs in a child process, so the changed directory and the injected fault do not
    // reach the other tests. The failing call has to end the child with code 1; if it returns,
    // EndDeathTestChild(0) ends it with 0 and the test fails.
    EXPECT_EXIT(
        {
            std::filesystem::current_path(folder.Path());
            KSkelMesh* mesh = MakeSkelMesh(1);
            KSkelMeshInstance* instance = MakeInstance(mesh);
            if (which < 2) {
                auto* resource = new KD3DSkelMeshResource(device, mesh->resourceHandle);
                KArray<int32_t> list;
                list.Push(0);
                // Injected only after the mesh, instance and resource exist, so none of the calls
                // that build them can run into the fault.
                graphics->faults->Inject(which == 0 ? FaultOp::CreateResource : FaultOp::Lock, which == 0 ? 6 : 1,
                                         kErrOutOfVideoMemory);
                drawing->CreateSkinnedBuffers(mesh, *resource, list);
            } else {
                // No material is pushed in this test, so the draw needs a default one to get as
                // far as locking the buffer.
                engine.defMtl = MakeMaterial<KMaterial>(false);
                graphics->faults->Inject(FaultOp::Lock, 1, kErrOutOfVideoMemory);
                drawing->drawSkelMesh(mesh, instance, nullptr, {}, 0);
            }
            EndDeathTestChild(0);
        },
        ::testing::ExitedWithCode(1), HasSubstr(texts[which]));
}

// The values are indices into texts; a further text needs its own value here and a branch that
// provokes it.
INSTANTIATE_TEST_SUITE_P(Texts, SkelMeshBufferDeathTest, ::testing::Values(0, 1, 2));

} // namespace
