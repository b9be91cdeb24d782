// Decoration instancing: the culling into 52-byte records, the full dynamic
// buffer and its resumption, the stream-frequency draw with pixel shader
// 3.0 and the per-instance fallback below it.
#include "KD3DProgramRenderInterface.h"

#include "KTerrainTile.h"
#include "MeshDrawingTesting.h"

#include <cstring>

using namespace plat::gfx;

namespace {

// The view looks along +z from the origin with an identity projection:
// visible decorations lie within about 59 degrees of +z.
class InstancingTest : public MeshDrawingTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because the transforms are set through the drawing interface
        // it makes.
        MeshDrawingTest::SetUp();
        UseIdentityTransforms();
    }

    static Decoration At(float x, float y, float z)
    {
        Decoration d {};
        d.color = KColor { 1, 0.5f, 0.25f, 2 };
        d.location = KVector { x, y, z };
        d.scale = KVector { 1, 1, 1 };
        // No squared distance can be -1, so a value still at -1 after a run proves that the
        // culling never examined the decoration.
        d.viewDistSq = -1;
        return d;
    }
    // Every decoration stands at the same point, 10 ahead of the eye, so within a view distance of
    // 100 none is culled and the count alone decides how full the buffer gets.
    static KArray<Decoration> Visible(int32_t count)
    {
        KArray<Decoration> list;
        list.Reserve(count);
        for (int32_t i = 0; i < count; ++i)
            list.Push(At(0, 0, 10));
        return list;
    }
    // Reads a record back from the bytes of the dynamic vertex buffer. Records lie 52 bytes apart
    // from the buffer's start, so record 5 begins at byte 260.
    KD3DInstanceRecord RecordInBuffer(int32_t index)
    {
        KD3DInstanceRecord record;
        std::memcpy(&record, drawing->dynVertexBuffer->Bytes().data() + 52 * index, 52);
        return record;
    }
    KMatrix Tile() const
    {
        KMatrix tile = ::IdentityMatrix;
        // Row 3 holds the translation, as vectors are rows multiplied from the left.
        tile.M[3][0] = 5;
        return tile;
    }
    // Culls the whole list in one run at distance 100, then ends the run.
    void CollectInstances(KArray<Decoration>& list, const KMatrix& localToWorld = ::IdentityMatrix)
    {
        int32_t written = 0;
        int32_t next = 0;
        drawing->beginStaticMeshInstance(100, list, 0, localToWorld, written, next);
        drawing->endStaicMeshInstance();
    }
};

// A machine limited to pixel shader 2.0. Here a run gathers its records in collectedInstances, the
// end call hands them over to instances, and the draw issues one call for each instance and
// section.
class FallbackInstancingTest : public InstancingTest {
protected:
    // MakeLayer asks for this while SetUp runs, before the device opens, so the device sees the
    // lower shader version from its start.
    SystemConfig ConfigFor() override
    {
        SystemConfig config = DefaultSystemConfig();
        config.caps.pixelShaderVersion = PixelShaderVersion(2, 0);
        return config;
    }
};

TEST_F(InstancingTest, BehindOrTooFarIsNotWrittenButItsDistanceIsUpdated)
{
    // In front; exactly behind; in front but beyond 100; off to the side.
    KArray<Decoration> list;
    list.Push(At(0, 0, 10));
    list.Push(At(0, 0, -10));
    list.Push(At(0, 0, 200));
    // Its distance is only about 50, inside the limit of 100, but it stands some 89 degrees off
    // the view direction, so the angle alone rejects it.
    list.Push(At(50, 0, 1));
    int32_t written = 0;
    int32_t next = -1;
    EXPECT_TRUE(drawing->beginStaticMeshInstance(100, list, 0, ::IdentityMatrix, written, next));
    drawing->endStaicMeshInstance();
    EXPECT_EQ(written, 52);
    // The two results count different things: written grows by 52 for each record kept, next by 52
    // for each decoration examined. Here one of four is kept, giving 52 and 208.
    EXPECT_EQ(next, 52 * 4);
    EXPECT_FLOAT_EQ(list[0].viewDistSq, 100);
    EXPECT_FLOAT_EQ(list[1].viewDistSq, 100);
    EXPECT_FLOAT_EQ(list[2].viewDistSq, 40000);
    // Squared distance from the eye at the origin: 50 * 50 + 1 * 1. Culled decorations get theirs
    // too.
    EXPECT_FLOAT_EQ(list[3].viewDistSq, 2501);
}

TEST_F(InstancingTest, RecordHoldsTheColourAndTheWorldColumns)
{
    KArray<Decoration> list;
    list.Push(At(1, 2, 10));
    list[0].scale = KVector { 2, 3, 4 };
    // The tile moves everything 5 along x, which keeps the decoration in view.
    CollectInstances(list, Tile());
    const KD3DInstanceRecord record = RecordInBuffer(0);
    // Alpha 2 is limited to 255; 0.5 and 0.25 truncate.
    EXPECT_EQ(record.color, 0xFFFF7F3Fu);
    // Each row here is one column of the world matrix, its translation last. The first is scale 2
    // and x 1 + 5 = 6: the tile's shift is added after the scale and is not scaled by it.
    const float expected[3][4] { { 2, 0, 0, 6 }, { 0, 3, 0, 2 }, { 0, 0, 4, 10 } };
    for (int32_t c = 0; c < 3; ++c)
        for (int32_t r = 0; r < 4; ++r)
            EXPECT_FLOAT_EQ(record.columns[c][r], expected[c][r]) << "column " << c << " row " << r;
}

TEST_F(InstancingTest, AFullBufferStopsAtTheFirstRecordNotExaminedAndResumesThere)
{
    // One decoration more than the 10082 records the buffer takes, so the run must stop with
    // exactly one left.
    KArray<Decoration> list = Visible(10083);
    int32_t written = 0;
    int32_t next = 0;
    ASSERT_FALSE(drawing->beginStaticMeshInstance(100, list, 0, ::IdentityMatrix, written, next));
    EXPECT_EQ(written, 10082 * 52);
    EXPECT_EQ(next, 10082 * 52);
    EXPECT_FLOAT_EQ(list[10082].viewDistSq, -1) << "the record after the full buffer is not examined";
    drawing->endStaicMeshInstance();

    // Setting written back to 0 starts the next batch at the front of the buffer; left at 10082 *
    // 52 it would still count as full.
    written = 0;
    list[0].viewDistSq = -1;
    // next is a byte count, so dividing by the record size turns it into the list index to resume
    // from: 10082.
    EXPECT_TRUE(drawing->beginStaticMeshInstance(100, list, next / 52, ::IdentityMatrix, written, next));
    drawing->endStaicMeshInstance();
    EXPECT_EQ(written, 52) << "only the record left over";
    // next counts from the start of the list, not from the resume point, so it covers all 10083
    // decorations although this run looked at one.
    EXPECT_EQ(next, 10083 * 52);
    EXPECT_FLOAT_EQ(list[0].viewDistSq, -1) << "nothing before the resume point is looked at again";
}

TEST_F(InstancingTest, WithTheBufferFullEvenAnInvisibleRecordReturnsFalse)
{
    KArray<Decoration> list;
    list.Push(At(0, 0, -10));
    // written is also an input: it tells the run how much of the buffer is already used. The room
    // is checked before the visibility, so even a decoration behind the eye, which needs no room,
    // stops the run unexamined.
    int32_t written = 10082 * 52;
    int32_t next = 0;
    EXPECT_FALSE(drawing->beginStaticMeshInstance(100, list, 0, ::IdentityMatrix, written, next));
    EXPECT_EQ(next, 0);
    drawing->endStaicMeshInstance();
}

TEST_F(InstancingTest, OneLockPerBatchAndEndWithoutBeginDoesNothing)
{
    // With no run open there is no lock to release, so the call must not reach the buffer.
    drawing->endStaicMeshInstance();
    EXPECT_EQ(journal().Count("Unlock"), 0);
    EXPECT_EQ(drawing->instanceWrite, nullptr);

    KArray<Decoration> list = Visible(3);
    int32_t written = 0;
    int32_t next = 0;
    drawing->beginStaticMeshInstance(100, list, 0, ::IdentityMatrix, written, next);
    EXPECT_NE(drawing->instanceWrite, nullptr);
    // A second run before the end call joins the same batch: it appends after the first because
    // written carries on from 3 * 52, and both share one end call.
    drawing->beginStaticMeshInstance(100, list, 0, ::IdentityMatrix, written, next);
    drawing->endStaicMeshInstance();
    EXPECT_EQ(drawing->instanceWrite, nullptr);
    EXPECT_EQ(written, 6 * 52);
    EXPECT_EQ(RecordInBuffer(5).color, RecordInBuffer(0).color);
}

TEST_F(InstancingTest, ARunIsOneDrawPerSectionWithStreamFrequencies)
{
    KStaticMesh* mesh = MakeStaticMesh(2, 2);
    KTexture* texture = MakeTexture(4, 4);
    SceneLight sun = MakeSun(KVector { 0, 0, -1 });
    KSceneLightList lights;
    lights.Push(&sun);
    drawing->SetAmbientColor(0.25f, 0.25f, 0.25f, 1);
    // Forgets the calls made by the set-up, so that the counts below cover this draw alone.
    journal().Clear();
    // Byte 104 is record 2, and seven instances follow from there. No run was collected, since the
    // draw only passes the offset and the count on to the device.
    drawing->AddStaticMeshInstance(mesh, texture, lights, 104, 7);

    ASSERT_EQ(DrawCount(), 2);
    EXPECT_EQ(DrawNumbers(Draws()[0]), (std::array<int64_t, 6> { 4, 0, 0, 4, 0, 2 }));
    // The second section starts at index 6, after the two triangles of the first.
    EXPECT_EQ(DrawNumbers(Draws()[1]), (std::array<int64_t, 6> { 4, 0, 0, 4, 6, 2 }));
    EXPECT_EQ(Draws()[0].state.vertexProgram, drawing->vertexPrograms[15]);
    EXPECT_EQ(Draws()[0].state.pixelProgram, drawing->pixelPrograms[20]);
    EXPECT_EQ(Draws()[0].state.vertexLayout, drawing->declarations[12]);
    // The high bits mark stream 0 as indexed data repeated 7 times and stream 1 as instance data
    // that steps once per instance. They are set once for both sections and then put back to 1, or
    // later draws would still be instanced.
    EXPECT_EQ(journal().Matching("SetStreamSourceFreq"),
              (std::vector<std::string> { "SetStreamSourceFreq(0, 0x40000007)", "SetStreamSourceFreq(1, 0x80000001)",
                                          "SetStreamSourceFreq(0, 0x1)", "SetStreamSourceFreq(1, 0x1)" }));
    EXPECT_EQ(journal().Count("SetStreamSource(1, buffer, 104, 52)"), 1);
    EXPECT_EQ(PixelConstant(1), (std::array<float, 4> { 0.5f, 0.5f, 0.5f, 0.5f })) << "the sun's colour";
    EXPECT_EQ(PixelConstant(0), (std::array<float, 4> { 0.25f, 0.25f, 0.25f, 1 })) << "the ambient colour";
    EXPECT_EQ(VertexConstant(5), (std::array<float, 4> { 0, 0, -1, 1000000 }));
}

TEST_F(InstancingTest, WithoutALightThePixelLightIsWhite)
{
    KStaticMesh* mesh = MakeStaticMesh(1, 2);
    drawing->AddStaticMeshInstance(mesh, nullptr, KSceneLightList {}, 0, 1);
    EXPECT_EQ(PixelConstant(1), (std::array<float, 4> { 1, 1, 1, 1 }));
}

TEST_F(FallbackInstancingTest, EverySectionDrawsTheSameInstances)
{
    KArray<Decoration> list;
    for (int32_t i = 0; i < 4; ++i)
        list.Push(At(float(i), 0, 10));
    int32_t written = 0;
    int32_t next = 0;
    EXPECT_TRUE(drawing->beginStaticMeshInstance(100, list, 0, ::IdentityMatrix, written, next));
    EXPECT_EQ(drawing->collectedInstances.Count(), 4);
    drawing->endStaicMeshInstance();
    // The end call moves the records over, which leaves the collecting list empty for the next
    // batch.
    ASSERT_EQ(drawing->instances.Count(), 4);
    EXPECT_TRUE(drawing->collectedInstances.IsEmpty());

    KStaticMesh* mesh = MakeStaticMesh(2, 2);
    journal().Clear();
    // Records 1 and 2: from byte 52, two of them.
    drawing->AddStaticMeshInstance(mesh, MakeTexture(4, 4), KSceneLightList {}, 52, 2);
    // Two sections times two instances. The sections form the outer loop, so the start indices run
    // 0, 0, 6, 6.
    ASSERT_EQ(DrawCount(), 4);
    const int64_t starts[4] { 0, 0, 6, 6 };
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(DrawNumbers(Draws()[i])[4], starts[i]) << "draw " << i;
    // The last draw is record 2's, at x = 2.
    EXPECT_FLOAT_EQ(gfx().State().transforms[TS_WORLD][12], 2);
    EXPECT_EQ(Draws()[0].state.vertexProgram, nullptr);
    EXPECT_EQ(Draws()[0].state.vertexLayout, drawing->declarations[6]);
    // Without a vertex program to read the record, the instance's colour travels as the ambient
    // render state. The first draw uses record 1 because the run starts at byte 52.
    EXPECT_EQ(Draws()[0].state.RenderState(RS_AMBIENT), drawing->instances[1].color);
    EXPECT_EQ(journal().Count("SetStreamSourceFreq"), 0);
}

TEST_F(FallbackInstancingTest, APastTheEndRunDrawsOnlyTheRecordsThatExist)
{
    KArray<Decoration> list = Visible(2);
    CollectInstances(list);
    journal().Clear();
    // Asks for records 1 to 5 when only 0 and 1 exist, so the run is cut to record 1.
    drawing->AddStaticMeshInstance(MakeStaticMesh(1, 2), nullptr, KSceneLightList {}, 52, 5);
    EXPECT_EQ(DrawCount(), 1);
}

TEST_F(FallbackInstancingTest, EndWithoutBeginEmptiesTheInstances)
{
    KArray<Decoration> list = Visible(2);
    CollectInstances(list);
    ASSERT_EQ(drawing->instances.Count(), 2);
    // Nothing has been collected since the last end call, so this one replaces the finished
    // instances with an empty list.
    drawing->endStaicMeshInstance();
    EXPECT_TRUE(drawing->instances.IsEmpty());
}

TEST_F(FallbackInstancingTest, TheBufferLimitDoesNotApplyBelowShaderModelThree)
{
    // The same count that overfills the vertex buffer with pixel shader 3.0. Here the records go
    // into a growing array, so the run finishes in one call and no buffer is locked.
    KArray<Decoration> list = Visible(10083);
    int32_t written = 0;
    int32_t next = 0;
    EXPECT_TRUE(drawing->beginStaticMeshInstance(100, list, 0, ::IdentityMatrix, written, next));
    EXPECT_EQ(drawing->collectedInstances.Count(), 10083);
    EXPECT_EQ(journal().Count("Lock"), 0);
}

} // namespace
