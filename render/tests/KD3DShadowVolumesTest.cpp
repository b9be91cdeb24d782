// Shadow volumes on the null device: the CPU volume's triangles, the
// bracket's device states, the cached static volume, the CPU-built
// skeletal volume and the skinned volume's bone rows.

#include "KD3DProgramRenderInterface.h"

#include "DeathTestChild.h"
#include "DrawingTesting.h"
#include "KActor.h"
#include "KD3DResource.h"
#include "KGeometryClasses.h"
#include "KSkelMesh.h"
#include "KSkelMeshInstance.h"
#include "KWorldClasses.h"
#include "TempFolder.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace plat::gfx;

namespace {

/// The CPU volume's triangles

std::vector<uint16_t> Volume(const std::vector<uint16_t>& triangles, const std::vector<KTriangleIndices>& neighbours,
                             const std::vector<KPlane>& faces, const float light[4])
{
    // Copies plain vectors into the engine's arrays and returns the indices as a vector that can
    // be compared. Each triangle takes three indices, one adjacency entry and one plane, all in
    // the same order.
    KArray<uint16_t> indices;
    for (uint16_t index : triangles)
        indices.Push(index);
    KArray<KTriangleIndices> adjacency;
    for (const KTriangleIndices& each : neighbours)
        adjacency.Push(each);
    KArray<KPlane> planes;
    for (const KPlane& plane : faces)
        planes.Push(plane);
    KArray<uint16_t> out;
    out.Push(99);   // emptied first
    BuildShadowVolumeIndices(indices, adjacency, planes, light, out);
    return std::vector<uint16_t>(out.begin(), out.end());
}

// With w = 1 this is a light at height 10; a w of 0, used further down, makes the first three
// numbers a direction. A plane is lit when its dot product with all four numbers is above 0.
const float kLightAbove[4] = { 0, 0, 10, 1 };

TEST(ShadowVolumeIndicesTest, APlaneValueOfExactlyZeroFacesAway)
{
    // z = 10 is the light's own height: plane . light = 0.
    EXPECT_TRUE(Volume({ 0, 1, 2 }, { { { -1, -1, -1 } } }, { { 0, 0, 1, -10 } }, kLightAbove).empty());
}

TEST(ShadowVolumeIndicesTest, OpenEdgesOfALitTriangleGetSideQuads)
{
    // One neighbour lit, two open: caps and two quads.
    const std::vector<uint16_t> volume = Volume({ 0, 1, 2, 1, 3, 2 }, { { { -1, 1, -1 } }, { { -1, -1, 0 } } },
                                                { { 0, 0, 1, 0 }, { 0, 0, 1, 0 } }, kLightAbove);
    // Vertex v appears twice in the volume, as 2v near the light and 2v + 1 at the far end, so the
    // triangle 0, 1, 2 has the near cap 0, 2, 4. Adjacency entries follow the edges a-b, b-c and
    // c-a, with -1 for an open edge. Edge b-c borders the lit second triangle and gets no quad,
    // which leaves 6 cap and 12 side indices.
    const std::vector<uint16_t> first(volume.begin(), volume.begin() + 18);
    EXPECT_EQ(first, (std::vector<uint16_t> {
                         0, 2, 4, 5, 3, 1,          // near cap, far cap reversed
                         2, 0, 1, 2, 1, 3,          // edge a-b (open)
                         0, 4, 5, 0, 5, 1,          // edge c-a (open)
                     }));
    EXPECT_EQ(volume.size(), 36u) << "the second triangle likewise";
}

TEST(ShadowVolumeIndicesTest, AFullyLitClosedMeshGivesCapsOnlyAndAnUnlitOneNothing)
{
    // A tetrahedron: every edge has its neighbour.
    const std::vector<uint16_t> triangles { 0, 1, 2, 0, 3, 1, 1, 3, 2, 2, 3, 0 };
    const std::vector<KTriangleIndices> neighbours {
        { { 1, 2, 3 } }, { { 3, 2, 0 } }, { { 1, 3, 0 } }, { { 2, 1, 0 } },
    };
    // The planes are set by hand and do not follow the tetrahedron's shape, so all four faces
    // count as lit at once. Four triangles with two caps of three indices give 24; a side quad on
    // any shared edge would raise that.
    const std::vector<KPlane> lit(4, KPlane { 0, 0, 1, 0 });
    EXPECT_EQ(Volume(triangles, neighbours, lit, kLightAbove).size(), 24u);
    const std::vector<KPlane> unlit(4, KPlane { 0, 0, -1, 0 });
    EXPECT_TRUE(Volume(triangles, neighbours, unlit, kLightAbove).empty());
}

/// On the device

// The shader level with the skinned buffers handed over by the test, or
// made by the skeletal drawing.
class SkinnedDrawing : public KD3DProgramRenderInterface {
public:
    using KD3DProgramRenderInterface::KD3DProgramRenderInterface;
    // Stands between the shadow drawing and the skeletal drawing. It records the section ids of
    // the latest request, then returns either the buffers of the base class or the resource the
    // test handed over, which is null until a test sets it.
    KD3DSkelMeshResource* PrepareSkinnedSections(KSkelMesh* mesh, const KArray<int32_t>& sectionIds) override
    {
        asked.assign(sectionIds.begin(), sectionIds.end());
        if (real)
            return KD3DProgramRenderInterface::PrepareSkinnedSections(mesh, sectionIds);
        return skinned;
    }
    // The skeletal drawing's own buffers instead of the handed-over ones.
    bool real { false };
    // Not owned here: the test that sets it also deletes it.
    KD3DSkelMeshResource* skinned { nullptr };
    std::vector<int32_t> asked;
};

// Runs on the null device, whose journal records the calls and the state at each draw. The tests
// draw through the inherited interface pointer and use skinnedDrawing for the same object when
// they need its extra members.
class ShadowTest : public DrawingTest {
protected:
    void RegisterMoreClasses() override
    {
        RegisterGeometryClasses();
        RegisterWorldClasses();
    }
    void SetUp() override
    {
        DrawingTest::SetUp();
        skinnedDrawing = ReplaceDrawing<SkinnedDrawing>();
        engine.frameCount = 7;
        // Opening the device and replacing the interface leave calls in the journal, and the tests
        // count from zero.
        journal().Clear();
    }
    void TearDown() override
    {
        // The pose was built on the mesh and the owner, so it goes while the fixture below is
        // still up.
        pose.reset();
        DrawingTest::TearDown();
    }

    // Fills only the low arrays, which the static shadow volume is built from. Three positions
    // make one triangle, and zero positions make a mesh without any shadow geometry.
    KStaticMesh* StaticMesh(int32_t positions)
    {
        KStaticMesh* mesh = Make<KStaticMesh>();
        for (int32_t i = 0; i < positions; ++i) {
            mesh->renderData.lowPositions.Push(KVector { float(i), 0, 0 });
            mesh->renderData.lowNormals.Push(KVector { 0, 0, 1 });
            mesh->renderData.lowIndices.Push(uint16_t(i));
        }
        return mesh;
    }

    // A one-bone skeletal mesh whose slot 0 shows section 4: `triangles`
    // separate triangles facing +z, every edge open.
    KSkelMeshInstance& SkelMesh(int32_t triangles, bool cpu)
    {
        // The mesh, owner and pose members are replaced on each call, so a reference returned
        // earlier is dead once this runs again.
        mesh = Make<KSkelMesh>();
        mesh->_skel.Resize(1);
        mesh->_skel[0].refMatrix = ::IdentityMatrix;
        mesh->defaultSecs.Push(4);
        mesh->slots.Resize(1);
        mesh->slots[0].parts.Resize(1);
        MeshSection& section = mesh->slots[0].parts[0];
        section.sectionId = 4;
        section.indices.Reserve(3 * triangles);
        section.positions.Reserve(3 * triangles);
        section.weights.Reserve(3 * triangles);
        section.boneIndices.Reserve(3 * triangles);
        section.adjacency.Reserve(triangles);
        for (int32_t t = 0; t < triangles; ++t) {
            // Lays the triangles out in rows of 100, two units apart, so that none touch: triangle
            // 101 starts at x = 2, y = 2.
            const float x = float(t % 100) * 2;
            const float y = float(t / 100) * 2;
            for (const KVector& p : { KVector { x, y, 0 }, KVector { x + 1, y, 0 }, KVector { x, y + 1, 0 } }) {
                // The count is read before the push, so it is the index of the position added
                // next. The largest mesh here has 16,386 positions, which still fits 16 bits.
                section.indices.Push(uint16_t(section.positions.Count()));
                section.positions.Push(p);
                section.weights.Push(KVector4 { 1, 0, 0, 0 });
                section.boneIndices.Push(KVector4 { 1, 0, 0, 0 });
            }
            section.adjacency.Push(KTriangleIndices { { -1, -1, -1 } });
        }
        owner = Make<KActor>();
        owner->isCPUShadow = cpu;
        pose = std::make_unique<KSkelMeshInstance>(mesh, owner);
        pose->boneMatrices[0] = ::IdentityMatrix;
        return *pose;
    }
    std::vector<std::string> Draws() { return journal().Matching("Draw"); }
    // Reads the four floats of one vertex constant register as last set on the device; an index
    // that is not there throws.
    std::array<float, 4> Constant(uint32_t index) { return gfx().State().vertexConstants.at(index); }

    SkinnedDrawing* skinnedDrawing { nullptr };
    KSkelMesh* mesh { nullptr };
    KActor* owner { nullptr };
    std::unique_ptr<KSkelMeshInstance> pose;
};

TEST_F(ShadowTest, TheBracketCountsOnDepthFailureAndEndTurnsEveryColourChannelBackOn)
{
    // A value other than 15, so the check after the end shows that the bracket writes all four
    // channels on and does not bring the earlier mask back.
    gfx().SetRenderState(RS_COLORWRITEENABLE, 3);
    const int32_t depth = drawing->StackDepth();
    drawing->BeginShadowVolumes();
    float light[4] = { 0, 0, 10, 1 };
    // The draw is needed because the journal keeps the device state per draw, and the bracket's
    // states are checked on that copy.
    drawing->DrawShadowVolumes(StaticMesh(3), nullptr, light, false);
    ASSERT_EQ(journal().Draws().size(), 1u);
    const DrawState& drawn = journal().Draws().back().state;
    EXPECT_EQ(drawn.RenderState(RS_COLORWRITEENABLE), 0u);
    EXPECT_EQ(drawn.RenderState(RS_TWOSIDEDSTENCILMODE), 1u);
    EXPECT_EQ(Float(drawn.RenderState(RS_DEPTHBIAS)), 0.00001f);
    EXPECT_EQ(drawn.RenderState(RS_ZWRITEENABLE), 0u);
    // Both sides of the volume are drawn in one call, so nothing may be culled. The two-sided
    // stencil mode then counts one winding down and the other up where the depth test fails.
    EXPECT_EQ(drawn.RenderState(RS_CULLMODE), uint32_t(CULL_NONE));
    EXPECT_EQ(drawn.RenderState(RS_STENCILFUNC), uint32_t(CMP_ALWAYS));
    EXPECT_EQ(drawn.RenderState(RS_STENCILZFAIL), uint32_t(STENCILOP_DECR));
    EXPECT_EQ(drawn.RenderState(RS_CCW_STENCILZFAIL), uint32_t(STENCILOP_INCR));
    EXPECT_EQ(drawn.RenderState(RS_STENCILREF), 1u);

    drawing->EndShadowVolumes();
    const DrawState& now = gfx().State().draw;
    EXPECT_EQ(now.RenderState(RS_COLORWRITEENABLE), 15u);
    EXPECT_EQ(now.RenderState(RS_TWOSIDEDSTENCILMODE), 0u);
    EXPECT_EQ(now.RenderState(RS_DEPTHBIAS), 0u);
    // Pushes and pops of the bracket must balance, or every shadow pass would leave the stack
    // deeper.
    EXPECT_EQ(drawing->StackDepth(), depth);
}

TEST_F(ShadowTest, AStaticVolumeIsBuiltOnceAndExtrudedByTheProgram)
{
    KStaticMesh* mesh = StaticMesh(3);
    KMatrix world = ::IdentityMatrix;
    // Moves the object 100 along x. The light at x = 100 must therefore reach the program as 0, 0,
    // 10 in object space.
    world.M[3][0] = 100;
    drawing->SetTransform(0, world);
    float light[4] = { 100, 0, 10, 1 };
    drawing->DrawShadowVolumes(mesh, nullptr, light, true);
    EXPECT_EQ(Draws(), (std::vector<std::string> { "DrawIndexedPrimitive(4, 0, 0, 3, 0, 1)" }));
    const DrawState& drawn = journal().Draws().back().state;
    EXPECT_EQ(drawn.vertexProgram, drawing->vertexPrograms[7]);
    EXPECT_EQ(drawn.vertexLayout, drawing->declarations[9]);
    EXPECT_EQ(drawn.pixelProgram, nullptr);
    // A position and a normal of three floats each make 24 bytes.
    EXPECT_EQ(gfx().State().streams[0].stride, 24u);
    EXPECT_EQ(Constant(4), (std::array<float, 4> { 0, 0, 10, 1 })) << "the light in object space";
    // The first number of register 5 depends on the kind of volume: 200 for a static mesh, 10 for
    // the CPU volume and 5 for the skinned one.
    EXPECT_EQ(Constant(5)[0], 200.0f);

    journal().Clear();
    drawing->DrawShadowVolumes(mesh, nullptr, light, false);
    EXPECT_EQ(journal().Count("CreateVertexBuffer"), 0) << "cached";
    EXPECT_EQ(Draws().size(), 1u);

    // No shadow positions: no resource, no draw.
    journal().Clear();
    const int32_t live = device.resources.LiveCount();
    drawing->DrawShadowVolumes(StaticMesh(0), nullptr, light, false);
    EXPECT_TRUE(Draws().empty());
    EXPECT_EQ(device.resources.LiveCount(), live);
}

TEST_F(ShadowTest, ACpuVolumeDoublesTheSkinnedPositionsAndDrawsOnlyLitTriangles)
{
    KSkelMeshInstance& shown = SkelMesh(1, true);
    float above[4] = { 0, 0, 10, 1 };
    drawing->DrawShadowVolumes(mesh, &shown, above, false);
    // Two caps and three side quads over six vertices.
    EXPECT_EQ(Draws(), (std::vector<std::string> { "DrawIndexedPrimitive(4, 0, 0, 6, 0, 8)" }));
    EXPECT_EQ(journal().Draws().back().state.vertexProgram, drawing->vertexPrograms[8]);
    EXPECT_EQ(journal().Draws().back().state.vertexLayout, drawing->declarations[10]);
    EXPECT_EQ(Constant(5)[0], 10.0f);
    const auto* vertices = reinterpret_cast<const float*>(drawing->dynVertexBuffer->Bytes().data());
    // Each position is stored twice as four floats, with 0 in the last for the near copy and 1 for
    // the far copy. Floats 8 to 15 are vertices 2 and 3, both made from the second corner at 1, 0,
    // 0.
    EXPECT_EQ((std::vector<float>(vertices + 8, vertices + 16)), (std::vector<float> { 1, 0, 0, 0, 1, 0, 0, 1 }));

    // A sun shining down lights it (its direction negated); one from below
    // does not, and nothing is drawn.
    journal().Clear();
    float sunDown[4] = { 0, 0, -1, 0 };
    drawing->DrawShadowVolumes(mesh, &shown, sunDown, false);
    EXPECT_EQ(Draws().size(), 1u);
    journal().Clear();
    float sunUp[4] = { 0, 0, 1, 0 };
    drawing->DrawShadowVolumes(mesh, &shown, sunUp, false);
    EXPECT_TRUE(Draws().empty());

    // The light from above would draw this triangle, so the empty list comes from the hidden slot
    // alone.
    shown.partVisible[0] = 0;
    drawing->DrawShadowVolumes(mesh, &shown, above, false);
    EXPECT_TRUE(Draws().empty()) << "hidden slot";
}

TEST_F(ShadowTest, ACpuVolumeBeyondTheIndexBufferGoesInRunsAndOneBeyondTheVerticesIsSkipped)
{
    // 2,049 open triangles: 24 indices each, 49,176 in all.
    KSkelMeshInstance& shown = SkelMesh(2049, true);
    float above[4] = { 0, 0, 10, 1 };
    drawing->DrawShadowVolumes(mesh, &shown, above, false);
    // The first run holds 2,048 triangles, or 49,152 indices, and the second the 24 that remain.
    // Both start at index 0 because each run fills the buffer anew, and both name all 12,294
    // vertices, which are 2,049 times 3 positions stored twice.
    EXPECT_EQ(Draws(), (std::vector<std::string> { "DrawIndexedPrimitive(4, 0, 0, 12294, 0, 16384)",
                                                   "DrawIndexedPrimitive(4, 0, 0, 12294, 0, 8)" }));

    journal().Clear();
    pose.reset();
    KSkelMeshInstance& huge = SkelMesh(5462, true);   // 16,386 positions
    // Doubled, the positions come to 32,772 vertices. The section is left out whole and not drawn
    // in part.
    drawing->DrawShadowVolumes(mesh, &huge, above, false);
    EXPECT_TRUE(Draws().empty());
}

TEST_F(ShadowTest, ASkinnedVolumeSendsBoneRowsFromC6AndDrawsTheSectionsWithShadowIndices)
{
    KSkelMeshInstance& shown = SkelMesh(1, false);
    MeshSection& section = mesh->slots[0].parts[0];
    // The skinned volume draws from the section's low indices, so without this copy it would have
    // nothing to draw.
    section.lowIndices = section.indices;
    section.faceGroups.Push(FaceGroup { 1, 0, 2, 0 });
    KMatrix bone = ::IdentityMatrix;
    bone.M[3][0] = 9;   // a translation: the transposed rows end in it
    shown.skinMatrices[0] = bone;
    float light[4] = { 0, 0, 10, 1 };

    drawing->DrawShadowVolumes(mesh, &shown, light, false);
    EXPECT_TRUE(Draws().empty()) << "no skinned buffers yet";
    // The section was asked for even though no buffers came back, so the missing draw is due to
    // the null resource.
    EXPECT_EQ(skinnedDrawing->asked, (std::vector<int32_t> { 4 }));

    KResourceHandle handle;
    auto* skinned = new KD3DSkelMeshResource(device, handle);
    // The list is indexed by section id, so id 4 needs five entries. The others are set to null so
    // that no entry is left without a defined value.
    skinned->vertexBuffers.Resize(5);
    std::fill(skinned->vertexBuffers.begin(), skinned->vertexBuffers.end(), nullptr);
    // Section ids index both lists; the shadow list has one entry, so id 4
    // finds no shadow indices until the section is also entry 4.
    ASSERT_EQ(gfx().CreateVertexBuffer(3 * 88, USAGE_WRITEONLY, 0, POOL_MANAGED, &skinned->vertexBuffers[4]), kOk);
    skinnedDrawing->skinned = skinned;
    drawing->DrawShadowVolumes(mesh, &shown, light, false);
    EXPECT_TRUE(Draws().empty());

    // The id is held both in the section and in the pose, and the two have to agree for the
    // section to be found.
    section.sectionId = 0;
    shown.partSections[0] = 0;
    skinned->vertexBuffers[0] = skinned->vertexBuffers[4];
    // The buffer has moved to entry 0. Clearing the old entry leaves one holder, so deleting the
    // resource does not release the buffer twice.
    skinned->vertexBuffers[4] = nullptr;
    drawing->DrawShadowVolumes(mesh, &shown, light, false);
    EXPECT_EQ(Draws(), (std::vector<std::string> { "DrawIndexedPrimitive(4, 0, 0, 3, 0, 1)" }));
    EXPECT_EQ(journal().Draws().back().state.vertexProgram, drawing->vertexPrograms[9]);
    EXPECT_EQ(gfx().State().streams[0].stride, 88u);
    EXPECT_EQ(Constant(5)[0], 5.0f);
    // A bone takes three registers from c6 on, each holding a column of the matrix. The first
    // column 1, 0, 0 ends in the translation 9, and c8 is the third column with no translation
    // along z.
    EXPECT_EQ(Constant(6), (std::array<float, 4> { 1, 0, 0, 9 }));
    EXPECT_EQ(Constant(8), (std::array<float, 4> { 0, 0, 1, 0 }));
    // Deleted here because the drawing only borrows it, and while the local handle it was
    // registered with still exists.
    delete skinned;
}

TEST_F(ShadowTest, ASkinnedVolumeDrawsFromTheBuffersOfTheSkeletalDrawing)
{
    KSkelMeshInstance& shown = SkelMesh(1, false);
    MeshSection& section = mesh->slots[0].parts[0];
    section.sectionId = 0;
    shown.partSections[0] = 0;
    section.lowIndices = section.indices;
    section.faceGroups.Push(FaceGroup { 1, 0, 2, 0 });
    // The base class looks sections up by id in this list, which is why the id was set to 0 above.
    // It holds a pointer into the slot's parts, so those must not be resized afterwards.
    mesh->sections.Push(&section);
    skinnedDrawing->real = true;
    float light[4] = { 0, 0, 10, 1 };

    drawing->DrawShadowVolumes(mesh, &shown, light, false);
    EXPECT_EQ(Draws(), (std::vector<std::string> { "DrawIndexedPrimitive(4, 0, 0, 3, 0, 1)" }));
    EXPECT_EQ(journal().Draws().back().state.vertexProgram, drawing->vertexPrograms[9]);
    EXPECT_EQ(gfx().State().streams[0].stride, 88u);
    // The skeletal drawing registers its resource under the mesh's own handle. Finding it there
    // and comparing the bound buffer shows that the shadow pass made no vertex buffer of its own.
    KD3DResource* found = device.resources.FindResource(mesh->resourceHandle);
    ASSERT_NE(found, nullptr);
    ASSERT_NE(found->AsSkelMesh(), nullptr);
    EXPECT_EQ(gfx().State().streams[0].buffer, found->AsSkelMesh()->vertexBuffers[0]);

    // The second frame reuses them.
    const int32_t live = device.resources.LiveCount();
    drawing->DrawShadowVolumes(mesh, &shown, light, false);
    EXPECT_EQ(device.resources.LiveCount(), live);
    // The journal was not cleared in between, so the two draws are one from each frame.
    EXPECT_EQ(Draws().size(), 2u);
}

using ShadowDeathTest = ShadowTest;

TEST_F(ShadowDeathTest, AStaticVolumeThatCannotBeFilledEndsWithTheText)
{
    // The mesh is made before the child runs and has three shadow positions, so the drawing gets
    // as far as filling a vertex buffer. The injected fault makes the first lock fail there, and
    // the process must end with code 1 and name the error in its text.
    TempFolder folder;
    KStaticMesh* mesh = StaticMesh(3);
    float light[4] = { 0, 0, 10, 1 };
    EXPECT_EXIT(
        {
            std::filesystem::current_path(folder.Path());
            graphics->faults->Inject(FaultOp::Lock, 1, kErrInvalidCall);
            drawing->DrawShadowVolumes(mesh, nullptr, light, false);
            EndDeathTestChild(0);
        },
        ::testing::ExitedWithCode(1), ::testing::HasSubstr("Failed to lock vertex buffer! D3DERR_INVALIDCALL"));
}

} // namespace
