// The 2D canvas: clip records, the quad, triangle and line batches and the
// quad shapes built on them.
#include "CanvasTesting.h"

#include <cmath>

namespace {

// Opaque white packs to 0xFFFFFFFF, so a quad drawn with it leaves the texture's own colours
// alone.
const KColor kCanvasWhite { 1, 1, 1, 1 };

// Origin 0 with the clip (15, 0)-(100, 100): one push cuts and moves, the
// second moves back without cutting.
void ClipFrom15(KCanvas& canvas)
{
    // The push moves the origin to 15 as well as cutting, so a quad drawn now at x 0 would land at
    // 15.
    ASSERT_TRUE(canvas.PushClip(15, 0, 100, 100, true, nullptr));
    // Offsets are relative to the current origin: 15 - 15 puts it back at 0. With the cut flag
    // false the zero right and bottom are not applied, so the clip stays (15, 0)-(100, 100).
    ASSERT_TRUE(canvas.PushClip(-15, 0, 0, 0, false, nullptr));
}

TEST(PackColor, ScalesTruncatesAndClamps)
{
    struct Case {
        KColor color;
        uint32_t packed;
    };
    // The packed order is alpha, red, green, blue. Fractions are cut, not rounded: 0.5 x 255 =
    // 127.5 gives 7F, 0.999 x 255 = 254.7 gives FE and 0.25 x 255 = 63.75 gives 3F. Values outside
    // 0 to 1 go to the nearer end, and NAN counts as 0.
    const Case cases[] = {
        { { 1, 0, 0, 1 }, 0xFFFF0000u },
        { { 0.5f, 0.999f, 0.0f, 0.25f }, 0x3F7FFE00u },
        { { 2.0f, -1.0f, NAN, 1.5f }, 0xFFFF0000u },
    };
    for (const Case& c : cases)
        EXPECT_EQ(PackColor(c.color), c.packed);
}

TEST_F(CanvasTest, ConstructionCoversTheViewAndSetsThe2DState)
{
    KCanvas canvas(draw, *client);
    const KClipRecord& clip = canvas.GetClip();
    EXPECT_EQ(clip.clipRight, kViewWidth);
    EXPECT_EQ(clip.clipBottom, kViewHeight);
    // The record covering the view counts towards the depth, so an unused canvas is at 1 and not
    // at 0.
    EXPECT_EQ(canvas.ClipDepth(), 1);
    EXPECT_FALSE(draw.state.depthTest);
    EXPECT_FALSE(draw.state.blendEnable);
    EXPECT_TRUE(draw.state.alphaTest);
    EXPECT_EQ(draw.state.alphaRef, 1);
}

// Corners run clockwise from the top left: 0 top left, 1 top right, 2 bottom right, 3 bottom left.
// The first colour goes to the top pair and the second to the bottom pair.
TEST_F(CanvasTest, QuadCutByTheClipCarriesItsTextureCoordinates)
{
    auto v = QuadsDrawnBy([&](KCanvas& canvas) {
        ClipFrom15(canvas);
        canvas.DrawQuad({ 10, 10, 20, 20 }, nullptr, 0xFFFFFFFF, 0xFF000000, 0, 0, 1, 1, 1, false, 1.0f);
    });
    ASSERT_EQ(v.size(), 4u);
    EXPECT_FLOAT_EQ(v[0].x, 15);
    EXPECT_FLOAT_EQ(v[0].y, 10);
    EXPECT_FLOAT_EQ(v[2].x, 20);
    EXPECT_FLOAT_EQ(v[2].y, 20);
    // The clip takes 5 of the 10 pixels, so the left edge starts at (15 - 10) / 10 = 0.5 of the
    // texture. Without this the picture would be squeezed instead of cut.
    EXPECT_FLOAT_EQ(v[0].u, 0.5f);
    EXPECT_FLOAT_EQ(v[1].u, 1.0f);
    EXPECT_EQ(v[0].color, 0xFFFFFFFFu);
    EXPECT_EQ(v[3].color, 0xFF000000u);
    EXPECT_FLOAT_EQ(v[0].z, 0.5f);
    auto quads = CallsNamed("DrawScreenQuads");
    // A null texture is replaced by the engine's white one, so the vertex colour shows unchanged.
    EXPECT_EQ(quads[0]->texture, engine->defWhiteTex);
    std::vector<uint16_t> indices(quads[0]->indices.begin(), quads[0]->indices.end());
    // Two triangles share the diagonal from corner 0 to corner 2.
    EXPECT_EQ(indices, (std::vector<uint16_t> { 0, 1, 2, 0, 2, 3 }));
}

// The edge test is strict: a quad whose right side equals the clip's left side is still drawn,
// with no width, while one that ends a pixel earlier is dropped.
TEST_F(CanvasTest, AQuadTouchingTheClipEdgeCutsToZeroWidth)
{
    auto v = QuadsDrawnBy([&](KCanvas& canvas) {
        ClipFrom15(canvas);
        canvas.DrawQuad({ 5, 10, 15, 20 }, nullptr, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 1, 1, 1, false, 1.0f);
    });
    ASSERT_EQ(v.size(), 4u);
    EXPECT_FLOAT_EQ(v[0].x, 15);
    EXPECT_FLOAT_EQ(v[1].x, 15);
    // The first quad's draw has to go from the record, or the check for no draws below would find
    // it.
    draw.ClearCalls();
    {
        KCanvas canvas(draw, *client);
        ClipFrom15(canvas);
        canvas.DrawQuad({ 4, 10, 14, 20 }, nullptr, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 1, 1, 1, false, 1.0f);
    }
    EXPECT_TRUE(CallsNamed("DrawScreenQuads").empty());
}

// Only the far corner moves: 0 + 10 x 2 = 20. The texture coordinates still end at 1, so the
// picture is stretched and not repeated.
TEST_F(CanvasTest, ScaleGrowsTheQuadFromItsTopLeftCorner)
{
    auto v = QuadsDrawnBy([&](KCanvas& canvas) {
        canvas.DrawQuad({ 0, 0, 10, 10 }, nullptr, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 1, 1, 1, false, 2.0f);
    });
    ASSERT_EQ(v.size(), 4u);
    EXPECT_FLOAT_EQ(v[2].x, 20);
    EXPECT_FLOAT_EQ(v[2].y, 20);
    EXPECT_FLOAT_EQ(v[2].u, 1);
}

TEST_F(CanvasTest, ChildClipsMoveTheOriginAndIntersectOnlyWhenAsked)
{
    KCanvas canvas(draw, *client);
    ASSERT_TRUE(canvas.PushClip(100, 50, 300, 200, true, nullptr));
    EXPECT_EQ(canvas.GetClip().clipLeft, 100);
    EXPECT_EQ(canvas.GetClip().clipBottom, 200);
    // The new origin is the sum (100 + 10, 50 + 20). Without the cut the 1000 x 1000 size is
    // ignored and the parent's right edge of 300 stays.
    ASSERT_TRUE(canvas.PushClip(10, 20, 1000, 1000, false, nullptr));
    const KClipRecord& inner = canvas.GetClip();
    EXPECT_EQ(inner.originX, 110);
    EXPECT_EQ(inner.originY, 70);
    EXPECT_EQ(inner.clipRight, 300);
    // The child starts at 110 + 500 = 610, right of the clip's edge at 300, so nothing is left.
    // The push still succeeds and takes a record, so it needs its own pop like the others.
    ASSERT_TRUE(canvas.PushClip(500, 0, 600, 10, true, nullptr));
    EXPECT_FALSE(canvas.IsClipVisible());
    canvas.PopClip();
    canvas.PopClip();
    EXPECT_EQ(canvas.GetClip().originX, 100);
}

TEST_F(CanvasTest, ClipStackRefusesPushesPastItsDepthAndKeepsTheFirstRecord)
{
    KCanvas canvas(draw, *client);
    // Counting starts at 1 because the view's own record already takes one of the places.
    for (int32_t i = 1; i < KCanvas::kMaxClipRecords; ++i)
        ASSERT_TRUE(canvas.PushClip(1, 0, kViewWidth, kViewHeight, true, nullptr)) << i;
    EXPECT_FALSE(canvas.PushClip(1, 0, kViewWidth, kViewHeight, true, nullptr));
    EXPECT_EQ(canvas.ClipDepth(), KCanvas::kMaxClipRecords);
    // Each accepted push moved the origin by 1, so this value also shows that the refused push
    // left the current record as it was.
    EXPECT_EQ(canvas.GetClip().originX, KCanvas::kMaxClipRecords - 1);
    // More pops than pushes: the extra ones must leave the view's record in place, since drawing
    // needs a clip to work with.
    for (int32_t i = 0; i < KCanvas::kMaxClipRecords + 5; ++i)
        canvas.PopClip();
    EXPECT_EQ(canvas.ClipDepth(), 1);
    EXPECT_EQ(canvas.GetClip().clipRight, kViewWidth);
}

// Quads wait in the batch until one more does not fit or the canvas goes out of scope. The 86th
// pushes out the first 85, and the end of the block draws the one left over.
TEST_F(CanvasTest, EightyFiveQuadsOfOneTextureAreOneDraw)
{
    KTexture* texture = MakeTexture(64, 64, "tile");
    {
        KCanvas canvas(draw, *client);
        for (int32_t i = 0; i < 85; ++i)
            canvas.DrawQuad({ i, 0, i + 4, 4 }, texture, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 1, 1, 1, false, 1.0f);
        EXPECT_TRUE(CallsNamed("DrawScreenQuads").empty());
        canvas.DrawQuad({ 0, 0, 4, 4 }, texture, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 1, 1, 1, false, 1.0f);
        auto quads = CallsNamed("DrawScreenQuads");
        ASSERT_EQ(quads.size(), 1u);
        // The first two numbers are vertices and indices: 85 x 4 = 340 and 85 x 6 = 510.
        EXPECT_STREQ(quads[0]->text.Text(), "DrawScreenQuads 340 510 0 none.tile 0 1");
    }
    auto quads = CallsNamed("DrawScreenQuads");
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_EQ(VerticesOf<KScreenVertex>(*quads[1]).size(), 4u);
}

TEST_F(CanvasTest, ChangingTextureBlendOrFlagStartsANewDraw)
{
    KTexture* first = MakeTexture(8, 8);
    KTexture* second = MakeTexture(8, 8);
    struct Quad {
        KTexture* texture;
        int32_t blend;
        bool flag;
    };
    // Six quads make five draws, since just the last two agree in texture, blend mode and flag.
    // The third uses the first texture again but does not join the first draw, because that would
    // change the order on screen.
    const Quad quads[] = {
        { first, 1, false }, { second, 1, false }, { first, 1, false }, { first, 2, false }, { first, 2, true },
        { first, 2, true },
    };
    {
        KCanvas canvas(draw, *client);
        for (const Quad& quad : quads)
            canvas.DrawQuad({ 0, 0, 4, 4 }, quad.texture, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 1, 1, quad.blend, quad.flag,
                            1.0f);
    }
    auto draws = CallsNamed("DrawScreenQuads");
    ASSERT_EQ(draws.size(), 5u);
    EXPECT_EQ(draws[0]->texture, first);
    EXPECT_EQ(draws[1]->texture, second);
    EXPECT_EQ(VerticesOf<KScreenVertex>(*draws[4]).size(), 8u);
}

TEST_F(CanvasTest, FullyTransparentQuadsAreDroppedUnlessBlendingIsOff)
{
    {
        KCanvas canvas(draw, *client);
        // Both colours have alpha 0, so modes 1 and 3 have nothing to show and the quad is left
        // out of the batch.
        canvas.DrawQuad({ 0, 0, 4, 4 }, nullptr, 0x00FFFFFF, 0x00FFFFFF, 0, 0, 1, 1, 1, false, 1.0f);
        canvas.DrawQuad({ 0, 0, 4, 4 }, nullptr, 0x00FFFFFF, 0x00FFFFFF, 0, 0, 1, 1, 3, false, 1.0f);
    }
    EXPECT_TRUE(CallsNamed("DrawScreenQuads").empty());
    {
        KCanvas canvas(draw, *client);
        // Mode 0 writes the pixels whatever their alpha is, so even this quad has to be kept.
        canvas.DrawQuad({ 0, 0, 4, 4 }, nullptr, 0x00FFFFFF, 0x00FFFFFF, 0, 0, 1, 1, 0, false, 1.0f);
        canvas.DrawQuad({ 0, 0, 4, 4 }, nullptr, 0x00FFFFFF, 0x01FFFFFF, 0, 0, 1, 1, 0, false, 1.0f);
    }
    EXPECT_EQ(OnlyQuadBatch().size(), 8u);
}

TEST_F(CanvasTest, FlushSetsTheBlendModeAndDrawsQuadsTrianglesThenLines)
{
    {
        KCanvas canvas(draw, *client);
        // Drops the state calls the constructor made, so the journal starts with the flush.
        draw.ClearCalls();
        // The calls come in the reverse of the drawing order, which shows that a flush goes by
        // kind of batch and not by order of call. Code that needs a line under a quad has to flush
        // in between.
        canvas.DrawLine(0, 0, 5, 5, kCanvasWhite);
        KArray<KCanvasPoint> points;
        for (KCanvasPoint p : { KCanvasPoint { 0, 0 }, KCanvasPoint { 10, 0 }, KCanvasPoint { 10, 10 } })
            points.Push(p);
        canvas.DrawPolyline(std::move(points), nullptr, 0, 0, 1, 1, kCanvasWhite, 2, false);
        canvas.DrawQuad({ 0, 0, 4, 4 }, nullptr, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 1, 1, 2, false, 1.0f);
        canvas.Flush();
        // The batches are empty by now, so neither this flush nor the one at the end of the block
        // may add to the journal.
        canvas.Flush();
    }
    // One blend call serves all three batches, as a single mode was used. The three points give
    // two triangles, (0, 1, 2) and the closing (0, 2, 1), hence 6 vertices; the line has 2.
    EXPECT_STREQ(draw.Journal().Text(), "SetBlend 1 5 2\n"
                              "DrawScreenQuads 4 6 0 none.white 0 1\n"
                              "DrawScreenTriangles 6 none.white 0\n"
                              "drawLineList 2");
}

TEST_F(CanvasTest, BlendModesMapToTheirFactors)
{
    const char* expected[] = { "SetBlend 0 1 1", "SetBlend 1 5 6", "SetBlend 1 5 2", "SetBlend 1 1 6" };
    for (int32_t mode = 0; mode < 4; ++mode) {
        {
            KCanvas canvas(draw, *client);
            draw.ClearCalls();
            canvas.DrawQuad({ 0, 0, 4, 4 }, nullptr, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 1, 1, mode, false, 1.0f);
        }
        // The quad is drawn when the canvas goes out of scope, so this is read after the inner
        // block. The blend call comes ahead of the draw.
        EXPECT_STREQ(draw.Calls()[0].text.Text(), expected[mode]);
    }
}

TEST_F(CanvasTest, RotationTurnsTheTextureCoordinatesNotTheCorners)
{
    auto v = QuadsDrawnBy([&](KCanvas& canvas) {
        // A full turn is 65536, so this is a quarter.
        canvas.rotation = 16384;
        canvas.DrawQuad({ 0, 0, 10, 10 }, nullptr, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 1, 1, 1, false, 1.0f);
    });
    ASSERT_EQ(v.size(), 4u);
    EXPECT_FLOAT_EQ(v[0].x, 0);
    EXPECT_FLOAT_EQ(v[2].x, 10);
    // A quarter turn of yaw takes x to y: (u, v) about the centre becomes
    // (-v, u), so each corner shows the coordinates of the one before it.
    const float expected[4][2] = { { 1, 0 }, { 1, 1 }, { 0, 1 }, { 0, 0 } };
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(v[i].u, expected[i][0], 1e-5f) << "corner " << i;
        EXPECT_NEAR(v[i].v, expected[i][1], 1e-5f) << "corner " << i;
    }
}

// The source rectangle is in texels and is divided by the texture's size: 16 / 64 and 8 / 32 give
// 0.25, 48 / 64 and 24 / 32 give 0.75. The quad takes the rectangle's size, 32 x 16.
TEST_F(CanvasTest, TexturesMapTexelsAndNullTexturesSpanTheWholeRange)
{
    KTexture* texture = MakeTexture(64, 32);
    auto v = QuadsDrawnBy([&](KCanvas& canvas) {
        canvas.DrawTextureAt(5, 6, texture, { 16, 8, 48, 24 }, kCanvasWhite, 1, false);
    });
    ASSERT_EQ(v.size(), 4u);
    EXPECT_FLOAT_EQ(v[2].x, 5 + 32);
    EXPECT_FLOAT_EQ(v[2].y, 6 + 16);
    EXPECT_FLOAT_EQ(v[0].u, 0.25f);
    EXPECT_FLOAT_EQ(v[0].v, 0.25f);
    EXPECT_FLOAT_EQ(v[2].u, 0.75f);
    EXPECT_FLOAT_EQ(v[2].v, 0.75f);
    draw.ClearCalls();
    v = QuadsDrawnBy([&](KCanvas& canvas) {
        // There is no size to divide by here, so the source rectangle is ignored and the
        // coordinates run to 1.
        canvas.DrawTexture({ 0, 0, 4, 4 }, nullptr, { 16, 8, 48, 24 }, kCanvasWhite, 1, false, true);
    });
    EXPECT_FLOAT_EQ(v[2].u, 1.0f);
}

// The cells are a quarter of the texture each way. At time 2.3 the third cell of the top row
// shows, with u from 2 / 4 to 3 / 4.
TEST_F(CanvasTest, AnimatedTileShowsTheFrameOfTheEngineTime)
{
    engine->time = 2.3f;
    auto v = QuadsDrawnBy([&](KCanvas& canvas) {
        canvas.DrawAnimatedTile({ 0, 0, 32, 32 }, nullptr, kCanvasWhite, 1, false, false);
    });
    ASSERT_EQ(v.size(), 4u);
    EXPECT_FLOAT_EQ(v[0].u, 0.5f);
    EXPECT_FLOAT_EQ(v[2].u, 0.75f);
    EXPECT_FLOAT_EQ(v[0].v, 0.0f);
    EXPECT_FLOAT_EQ(v[2].v, 0.25f);
}

TEST_F(CanvasTest, FramedRectDrawsNineTilesCutAtTheBorders)
{
    KTexture* texture = MakeTexture(32, 32);
    auto v = QuadsDrawnBy([&](KCanvas& canvas) {
        canvas.DrawFramedRectUniform({ 0, 0, 100, 50 }, texture, { 0, 0, 32, 32 }, 8, kCanvasWhite, 1, false, false);
    });
    // Nine tiles of four vertices each, the first at the top left and the last at the bottom
    // right.
    ASSERT_EQ(v.size(), 36u);
    // The top-left corner keeps its texel size; the centre stretches.
    EXPECT_FLOAT_EQ(v[2].x, 8);
    EXPECT_FLOAT_EQ(v[2].u, 0.25f);
    // Vertex 16 starts the fifth tile, the centre. It spans 8 to 100 - 8 = 92 across and 8 to 50 -
    // 8 = 42 down, and shows texels 8 to 24 of 32.
    const KScreenVertex* centre = &v[16];
    EXPECT_FLOAT_EQ(centre[0].x, 8);
    EXPECT_FLOAT_EQ(centre[2].x, 92);
    EXPECT_FLOAT_EQ(centre[2].y, 42);
    EXPECT_FLOAT_EQ(centre[2].u, 0.75f);
    EXPECT_FLOAT_EQ(v[34].x, 100);
    EXPECT_FLOAT_EQ(v[34].y, 50);
    EXPECT_FLOAT_EQ(v[34].v, 1.0f);
}

TEST_F(CanvasTest, PivotedQuadTurnsItsCornersAboutItsCentre)
{
    auto v = QuadsDrawnBy([&](KCanvas& canvas) {
        canvas.DrawTexturePivoted({ 0, 0, 20, 10 }, nullptr, { 0, 0, 1, 1 }, kCanvasWhite, 90.0f, 1, false);
    });
    ASSERT_EQ(v.size(), 4u);
    // The top-left corner (0, 0) turned by 90 degrees about (10, 5).
    EXPECT_NEAR(v[0].x, 15, 1e-4);
    // From the centre the corner is at (-10, -5), which turns to (5, -10), so it lands at (15,
    // -5). The negative y is kept as it is: the turned quad is not cut at the top of the view.
    EXPECT_NEAR(v[0].y, -5, 1e-4);
    EXPECT_FLOAT_EQ(v[0].u, 0);
}

TEST_F(CanvasTest, MaskedQuadSpansTheMaskOverTheClipAndDrawsAtOnce)
{
    KTexture* mask = MakeTexture(16, 16);
    {
        KCanvas canvas(draw, *client);
        // The mask belongs to the clip record and is stretched over its rectangle, here 100 x 50
        // pixels.
        ASSERT_TRUE(canvas.PushClip(100, 100, 200, 150, true, mask));
        // A plain quad goes to the ordinary batch even under a masked clip. It is still waiting
        // when the tile is drawn, so the masked tile does not flush what came before it.
        canvas.DrawQuad({ 0, 0, 4, 4 }, nullptr, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 1, 1, 1, false, 1.0f);
        canvas.DrawTile({ 50, 25, 150, 75 }, nullptr, kCanvasWhite, 0, 0, 1, 1, 1, true, true);
        EXPECT_TRUE(CallsNamed("DrawScreenQuads").empty());
    }
    auto masked = CallsNamed("drawTriListByMask");
    ASSERT_EQ(masked.size(), 1u);
    EXPECT_EQ(masked[0]->mask, mask);
    EXPECT_EQ(masked[0]->texture, engine->defWhiteTex);
    auto v = VerticesOf<KMaskVertex>(*masked[0]);
    ASSERT_EQ(v.size(), 6u);
    // The tile starts at 100 + 50 = 150 and 100 + 25 = 125, half-way across and down the clip, so
    // the mask begins at 0.5 both ways. Its right side, 250, is cut to 200: half of its own
    // texture, but the end of the mask.
    EXPECT_FLOAT_EQ(v[0].x, 150);
    EXPECT_FLOAT_EQ(v[0].maskU, 0.5f);
    EXPECT_FLOAT_EQ(v[0].maskV, 0.5f);
    EXPECT_FLOAT_EQ(v[2].x, 200);
    EXPECT_FLOAT_EQ(v[2].u, 0.5f);
    EXPECT_FLOAT_EQ(v[2].maskU, 1.0f);
    EXPECT_EQ(CallsNamed("DrawScreenQuads").size(), 1u);
}

// Twice the area of the triangle fan of a quad batch draw.
float FanArea(const std::vector<KScreenVertex>& v, const RecordedCall& call)
{
    float area = 0;
    for (int32_t i = 0; i + 2 < call.indices.Count(); i += 3) {
        const KScreenVertex& a = v[call.indices[i]];
        const KScreenVertex& b = v[call.indices[i + 1]];
        const KScreenVertex& c = v[call.indices[i + 2]];
        // The cross product is twice a triangle's area and the half brings it back, so a full 40 x
        // 40 square gives 1600. The absolute value makes the winding irrelevant.
        area += std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) * 0.5f;
    }
    return area;
}

TEST_F(CanvasTest, CooldownCoversItsFractionOfTheSquareInABatchOfItsOwn)
{
    struct Case {
        float t;
        // The sweep goes by angle: between the corners the area is not t.
        float coveredPart;
    };
    // Nothing is drawn at either end, 0 or 1. At 0.9 the open wedge is 36 degrees: its share of
    // the square is tan(36) / 8 = 0.0908, which leaves 0.90918 covered. At multiples of an eighth
    // the area equals t.
    const Case cases[] = { { 0.0f, 0 }, { 1.0f, 0 }, { 0.5f, 0.5f }, { 0.125f, 0.125f }, { 0.75f, 0.75f }, { 0.9f, 0.90918f } };
    for (const Case& c : cases) {
        {
            KCanvas canvas(draw, *client);
            // A quad left waiting, to show what the cooldown does to the batch before it.
            canvas.DrawQuad({ 0, 0, 4, 4 }, nullptr, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 1, 1, 1, false, 1.0f);
            draw.ClearCalls();
            canvas.DrawCooldown({ 10, 10, 50, 50 }, nullptr, { 0, 0, 1, 1 }, kCanvasWhite, c.t, 1, false);
            if (c.coveredPart == 0) {
                // With nothing to cover the cooldown returns without even flushing the waiting
                // quad.
                EXPECT_TRUE(draw.Calls().IsEmpty()) << c.t;
                continue;
            }
            auto draws = CallsNamed("DrawScreenQuads");
            // The waiting quad goes out first and the cooldown follows at once, while the canvas
            // is still alive.
            ASSERT_EQ(draws.size(), 2u) << c.t;
            auto v = VerticesOf<KScreenVertex>(*draws[1]);
            EXPECT_NEAR(FanArea(v, *draws[1]), c.coveredPart * 1600.0f, 1.0f) << c.t;
        }
        draw.ClearCalls();
    }
}

TEST_F(CanvasTest, CooldownDirectionChoosesTheSide)
{
    KCanvas canvas(draw, *client);
    canvas.DrawCooldown({ 0, 0, 40, 40 }, nullptr, { 0, 0, 1, 1 }, kCanvasWhite, 0.25f, 1, false,
                        KWipeDirection::CounterClockwise);
    auto draws = CallsNamed("DrawScreenQuads");
    ASSERT_EQ(draws.size(), 1u);
    // The centre is at x 20, so a quarter swept counter-clockwise stays in the left half.
    for (const KScreenVertex& vertex : VerticesOf<KScreenVertex>(*draws[0]))
        EXPECT_LE(vertex.x, 20.0f);
}

// Every triangle starts at the first point: (0, 1, 2), (0, 2, 3) and the closing (0, 3, 1). A
// polygon of n points therefore takes (n - 1) x 3 vertices, 9 for these four.
TEST_F(CanvasTest, PolylineFansFromTheFirstPointAndClosesOnTheSecond)
{
    KTexture* texture = MakeTexture(10, 10, "fill");
    {
        KCanvas canvas(draw, *client);
        KArray<KCanvasPoint> points;
        for (KCanvasPoint p : { KCanvasPoint { 0, 0 }, KCanvasPoint { 10, 0 }, KCanvasPoint { 10, 10 },
                                KCanvasPoint { 0, 10 } })
            points.Push(p);
        canvas.DrawPolyline(std::move(points), texture, 0, 0, 5, 10, kCanvasWhite, 1, true);
    }
    auto triangles = CallsNamed("DrawScreenTriangles");
    ASSERT_EQ(triangles.size(), 1u);
    EXPECT_STREQ(triangles[0]->text.Text(), "DrawScreenTriangles 9 none.fill 1");
    auto v = VerticesOf<KScreenTriangleVertex>(*triangles[0]);
    ASSERT_EQ(v.size(), 9u);
    EXPECT_FLOAT_EQ(v[7].x, 0);
    EXPECT_FLOAT_EQ(v[8].x, 10);
    EXPECT_FLOAT_EQ(v[8].y, 0);
    // The point at x 10 shows texel 5 of a texture 10 wide.
    EXPECT_FLOAT_EQ(v[1].u, 0.5f);
    EXPECT_FLOAT_EQ(v[2].v, 1.0f);
}

TEST_F(CanvasTest, PolygonsBeyondTheTriangleBatchAreRefused)
{
    auto polygon = [](int32_t count) {
        KArray<KCanvasPoint> points;
        for (int32_t i = 0; i < count; ++i)
            points.Push(KCanvasPoint { float(i), float(i % 7) });
        return points;
    };
    {
        KCanvas canvas(draw, *client);
        // This many points need one triangle more than a third of the batch size, so the polygon
        // would not fit even an empty batch. It is dropped whole and the ones after it draw as
        // usual.
        canvas.DrawPolyline(polygon(KCanvas::kTriangleBatchSize / 3 + 2), nullptr, 0, 0, 1, 1, kCanvasWhite, 1, false);
        canvas.DrawPolyline(polygon(100), nullptr, 0, 0, 1, 1, kCanvasWhite, 1, false);
        canvas.DrawPolyline(polygon(100), nullptr, 0, 0, 1, 1, kCanvasWhite, 1, false);
    }
    auto triangles = CallsNamed("DrawScreenTriangles");
    ASSERT_EQ(triangles.size(), 2u);
    // 100 points give 99 triangles, or 297 vertices.
    EXPECT_STREQ(triangles[0]->text.Text(), "DrawScreenTriangles 297 none.white 0");
    EXPECT_STREQ(triangles[1]->text.Text(), "DrawScreenTriangles 297 none.white 0");
}

TEST_F(CanvasTest, TheLineBatchFlushesBeforeThe2048thLine)
{
    KCanvas canvas(draw, *client);
    for (int32_t i = 0; i < 2047; ++i)
        canvas.DrawLine(0, float(i), 10, float(i), kCanvasWhite);
    EXPECT_TRUE(CallsNamed("drawLineList").empty());
    canvas.DrawLine(0, 0, 10, 10, kCanvasWhite);
    auto lines = CallsNamed("drawLineList");
    ASSERT_EQ(lines.size(), 1u);
    // 2047 lines of two vertices. The line that caused the flush is not among them and waits in
    // the emptied batch.
    EXPECT_STREQ(lines[0]->text.Text(), "drawLineList 4094");
}

} // namespace
