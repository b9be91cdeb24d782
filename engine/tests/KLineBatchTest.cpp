// The 3D line batch: lists of at most 2047 segments or 4096 points.
#include "KLineBatch.h"
#include "RecordingRenderDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Alpha aside, only the second component is non-zero, so reading g == 1 back from a vertex shows
// that the colour arrived with it.
const KColor kLineGreen { 0, 1, 0, 1 };

// The recorded call holds raw bytes, so the byte count is divided by the vertex size: 48 bytes of
// a 24-byte vertex would give 2 vertices.
std::vector<KLineVertex> VerticesOf(const RecordedCall& call)
{
    std::vector<KLineVertex> vertices(size_t(call.vertices.Count()) / sizeof(KLineVertex));
    // An empty vector may return a null data(), which memcpy must not be given even for zero
    // bytes.
    if (!vertices.empty())
        std::memcpy(vertices.data(), call.vertices.Data(), vertices.size() * sizeof(KLineVertex));
    return vertices;
}

// 2047 segments are 4094 vertices. The next segment draws those first and then starts the new list
// with its own 2.
TEST(KLineBatch, SegmentsGoOutAtTheEndOfScopeAndThe2048thFlushesFirst)
{
    RecordingDrawInterface draw;
    {
        KLineBatch batch(draw, true);
        EXPECT_TRUE(batch.Flag());
        for (int32_t i = 0; i < 2047; ++i)
            batch.AddLine({ 0, 0, float(i) }, { 1, 0, float(i) }, kLineGreen);
        EXPECT_TRUE(draw.Calls().IsEmpty());
        batch.AddLine({ 0, 0, 0 }, { 2, 2, 2 }, kLineGreen);
        ASSERT_EQ(draw.Calls().Count(), 1);
        EXPECT_STREQ(draw.Calls()[0].text.Text(), "drawLineList 4094");
        // Count() is in vertices, not segments.
        EXPECT_EQ(batch.Count(), 2);
    }
    // Leaving the scope destroyed the batch, and that drew the remaining segment.
    ASSERT_EQ(draw.Calls().Count(), 2);
    EXPECT_STREQ(draw.Calls()[1].text.Text(), "drawLineList 2");
    auto v = VerticesOf(draw.Calls()[1]);
    EXPECT_FLOAT_EQ(v[1].x, 2);
    EXPECT_FLOAT_EQ(v[1].g, 1);
}

TEST(KLineBatch, The4097thPointDrawsTheFirst4096AsPoints)
{
    RecordingDrawInterface draw;
    KLineBatch batch(draw, false);
    for (int32_t i = 0; i < KLineBatch::kMaxVertices; ++i)
        batch.AddPoint({ float(i), 0, 0 }, kLineGreen);
    EXPECT_TRUE(draw.Calls().IsEmpty());
    batch.AddPoint({ 5, 5, 5 }, kLineGreen);
    ASSERT_EQ(draw.Calls().Count(), 1);
    EXPECT_STREQ(draw.Calls()[0].text.Text(), "drawPointList 4096");
    batch.Flush(false);
    EXPECT_STREQ(draw.Calls()[1].text.Text(), "drawPointList 1");
    // With nothing collected, a flush makes no draw call, whichever flag it is given.
    batch.Flush(false);
    batch.Flush(true);
    EXPECT_EQ(draw.Calls().Count(), 2);
}

TEST(KLineBatch, ABoxIsItsTwelveEdgesOnce)
{
    RecordingDrawInterface draw;
    {
        KLineBatch batch(draw, false);
        batch.AddBox({ 0, 0, 0 }, { 1, 2, 3 }, kLineGreen);
    }
    ASSERT_EQ(draw.Calls().Count(), 1);
    auto v = VerticesOf(draw.Calls()[0]);
    ASSERT_EQ(v.size(), 24u);
    float length = 0;
    std::vector<std::vector<float>> edges;
    for (size_t i = 0; i < v.size(); i += 2) {
        float dx = v[i + 1].x - v[i].x, dy = v[i + 1].y - v[i].y, dz = v[i + 1].z - v[i].z;
        // Each edge runs along one axis.
        EXPECT_EQ((dx != 0) + (dy != 0) + (dz != 0), 1);
        // The sum is signed, so an edge running from the high corner to the low one would lower
        // the total below 24.
        length += dx + dy + dz;
        std::vector<float> edge { v[i].x, v[i].y, v[i].z, v[i + 1].x, v[i + 1].y, v[i + 1].z };
        // The comparison includes direction; a reversed copy of an edge differs here but shows up
        // in the signed length.
        for (const auto& seen : edges)
            EXPECT_NE(seen, edge);
        edges.push_back(edge);
    }
    EXPECT_FLOAT_EQ(length, 4 * (1 + 2 + 3));
}

// Edges without length are not filtered out, so the count stays at 12 * 2 = 24 vertices.
TEST(KLineBatch, ABoxWithEqualCornersIsTwelveZeroSegments)
{
    RecordingDrawInterface draw;
    {
        KLineBatch batch(draw, false);
        batch.AddBox({ 4, 4, 4 }, { 4, 4, 4 }, kLineGreen);
        EXPECT_EQ(batch.Count(), 24);
    }
    EXPECT_STREQ(draw.Calls()[0].text.Text(), "drawLineList 24");
}

} // namespace
