// Text on the 2D canvas: glyphs from the font entries' maps, double-byte
// glyphs cached on demand, styled and scaled text and the size estimate.
#include "CanvasTesting.h"

namespace {

const KColor kTextRed { 1, 0, 0, 1 };
const KColor kBlueHalf { 0, 0, 1, 0.5f };
// GBK for two common characters.
const char kZhong[] = "\xD6\xD0";
const char kWen[] = "\xCE\xC4";

TEST_F(CanvasTest, SingleByteGlyphsComeFromTheByteMapAndUnknownBytesAreSkipped)
{
    auto v = QuadsDrawnBy([&](KCanvas& canvas) {
        canvas.DrawText("A\x0A" "B", 100, 20, 0, kTextRed, kBlueHalf, 3, false);
    });
    ASSERT_EQ(v.size(), 8u);
    // Pen x + offset 1, the glyph's size; the skipped byte does not move the pen.
    EXPECT_FLOAT_EQ(v[0].x, 101);
    EXPECT_FLOAT_EQ(v[2].x, 101 + kGlyphWidth);
    EXPECT_FLOAT_EQ(v[2].y, 20 + 12);
    EXPECT_FLOAT_EQ(v[4].x, 101 + kGlyphAdvance + 3);
    EXPECT_FLOAT_EQ(v[0].u, float('A') / 128.0f);
    // Both rows take the top colour's alpha.
    EXPECT_EQ(v[0].color, 0xFFFF0000u);
    EXPECT_EQ(v[3].color, 0xFF0000FFu);
    EXPECT_EQ(CallsNamed("DrawScreenQuads")[0]->texture, client->ftFonts[0].texture);
    EXPECT_TRUE(CallsNamed("CacheFtGlyph").empty());
}

TEST_F(CanvasTest, DoubleByteGlyphIsCachedOnceThenFoundByIndex)
{
    KFTFont& font = client->ftFonts[1];
    EXPECT_EQ(font.FindGlyphIndex(kZhong), -1);
    engine->frameCount = 7;
    {
        KCanvas canvas(draw, *client);
        canvas.DrawText("A", 0, 0, 1, kTextRed, kTextRed, 0, false);
        canvas.DrawText(kZhong, 0, 0, 1, kTextRed, kTextRed, 0, false);
        canvas.DrawText(kZhong, 0, 0, 1, kTextRed, kTextRed, 0, false);
    }
    // The pending "A" is drawn before the font texture changes.
    EXPECT_STREQ(draw.Calls()[5].text.Text(), "CacheFtGlyph 1");
    EXPECT_EQ(draw.Calls()[4].texture, client->ftFonts[1].texture);
    EXPECT_EQ(CallsNamed("CacheFtGlyph").size(), 1u);
    EXPECT_EQ(CallsNamed("DrawScreenQuads").size(), 2u);
    int32_t index = font.FindGlyphIndex(kZhong);
    ASSERT_GE(index, 0);
    EXPECT_TRUE(font.HasGlyph(kZhong));
    EXPECT_FALSE(font.HasGlyph(kWen));
    ASSERT_NE(font.GetGlyph(index), nullptr);
    EXPECT_EQ(font.GetGlyph(index)->width, kRecordedGlyphSize);
    // The second use stamped the glyph with the frame.
    EXPECT_EQ(font.lastUseMap.FindValue(uint16_t(0x4E2D)), 7);
}

TEST_F(CanvasTest, ALeadByteBeforeTheEndEndsTheText)
{
    {
        KCanvas canvas(draw, *client);
        canvas.DrawText("A\xD6", 0, 0, 0, kTextRed, kTextRed, 0, false);
    }
    EXPECT_EQ(OnlyQuadBatch().size(), 4u);
    EXPECT_TRUE(CallsNamed("CacheFtGlyph").empty());
}

TEST_F(CanvasTest, TextWithAFontIndexOutsideTheListDrawsNothing)
{
    {
        KCanvas canvas(draw, *client);
        for (int32_t index : { -1, 3, 1000 }) {
            canvas.DrawText("AB", 0, 0, index, kTextRed, kTextRed, 0, false);
            canvas.DrawTextAt("AB", 0, 0, index, kTextRed, kTextRed, 0, false, 1.0f);
            canvas.DrawTextStyled("AB", 0, 0, index, kTextRed, kTextRed, 0, false, 1.0f, nullptr);
            int32_t width = -1, height = -1;
            canvas.MeasureText("AB", index, width, height);
            EXPECT_EQ(width, 0);
            EXPECT_EQ(height, 0);
        }
    }
    EXPECT_TRUE(CallsNamed("DrawScreenQuads").empty());
}

TEST_F(CanvasTest, StyledTextDrawsEachShadowBeforeItsGlyph)
{
    KArray<KRect> offsets;
    offsets.Push(KRect { 1, 1, 1, 1 });
    offsets.Push(KRect { -1, 0, -1, 0 });
    auto v = QuadsDrawnBy([&](KCanvas& canvas) {
        canvas.DrawTextStyled("AB", 10.5f, 0, 2, kTextRed, kBlueHalf, 2, true, 2.0f, &offsets);
    });
    ASSERT_EQ(v.size(), 24u);
    // Shadows in colour 2 with colour 1's alpha, moved by their offsets.
    EXPECT_EQ(v[0].color, 0xFF0000FFu);
    EXPECT_FLOAT_EQ(v[0].x, 12);
    EXPECT_FLOAT_EQ(v[4].x, 10);
    EXPECT_EQ(v[8].color, 0xFFFF0000u);
    EXPECT_FLOAT_EQ(v[8].x, 11);
    EXPECT_FLOAT_EQ(v[10].x, 11 + 2 * kGlyphWidth);
    // The pen moves by advance x scale + spacing from 10.5.
    EXPECT_FLOAT_EQ(v[20].x, float(int32_t(10.5f + 2 * kGlyphAdvance + 2) + 1));
    // The program flag goes with the batch.
    std::string text = CallsNamed("DrawScreenQuads")[0]->text.Text();
    EXPECT_EQ(text.substr(text.size() - 4), " 1 1");
}

TEST_F(CanvasTest, InterfaceTextTakesItsPixelHeightBlendAndShadowWeight)
{
    // Font 0 is 12 high: at 24 every glyph and advance doubles about the
    // glyph's corner; the scale is the fallback for height 0.
    auto v = QuadsDrawnBy([&](KCanvas& canvas) {
        canvas.DrawTextStyled("AB", 100, 5, 0, 24, kTextRed, kTextRed, 3, 2, false, false, 1.5f, nullptr, 1);
    });
    ASSERT_EQ(v.size(), 8u);
    EXPECT_FLOAT_EQ(v[0].x, 101);
    EXPECT_FLOAT_EQ(v[2].x, 101 + 2 * kGlyphWidth);
    EXPECT_FLOAT_EQ(v[2].y, 5 + 24);
    EXPECT_FLOAT_EQ(v[4].x, 100 + 2 * kGlyphAdvance + 3 + 1);
    // The blend mode reaches the batch: mode 2 adds (source alpha, one).
    const auto blends = CallsNamed("SetBlend");
    ASSERT_FALSE(blends.empty());
    EXPECT_STREQ(blends.back()->text.Text(), "SetBlend 1 5 2");
    draw.ClearCalls();
    auto unsized = QuadsDrawnBy([&](KCanvas& canvas) {
        canvas.DrawTextStyled("A", 0, 0, 0, 0, kTextRed, kTextRed, 0, 1, false, false, 1.5f, nullptr, 1);
    });
    ASSERT_EQ(unsized.size(), 4u);
    EXPECT_FLOAT_EQ(unsized[2].y, 18);
    draw.ClearCalls();

    // Weight 2: each shadow offset twice, halfway and full, before the glyph.
    KArray<KRect> offsets;
    offsets.Push(KRect { 2, 2, 2, 2 });
    offsets.Push(KRect { -2, 0, -2, 0 });
    draw.ClearCalls();
    auto heavy = QuadsDrawnBy([&](KCanvas& canvas) {
        canvas.DrawTextStyled("A", 10, 10, 0, 12, kTextRed, kBlueHalf, 0, 1, false, false, 1.0f, &offsets, 2);
    });
    ASSERT_EQ(heavy.size(), 20u);
    const float shadowX[4] { 12, 13, 10, 9 };
    for (int32_t copy = 0; copy < 4; ++copy) {
        EXPECT_FLOAT_EQ(heavy[size_t(copy) * 4].x, shadowX[copy]) << copy;
        EXPECT_EQ(heavy[size_t(copy) * 4].color, 0xFF0000FFu) << copy;
    }
    EXPECT_FLOAT_EQ(heavy[4].y, 12);
    EXPECT_FLOAT_EQ(heavy[16].x, 11);
    EXPECT_EQ(heavy[16].color, 0xFFFF0000u);
    // Weight 1 or less: each offset once.
    for (int32_t weight : { 1, 0, -3 }) {
        draw.ClearCalls();
        auto light = QuadsDrawnBy([&](KCanvas& canvas) {
            canvas.DrawTextStyled("A", 10, 10, 0, 12, kTextRed, kBlueHalf, 0, 1, false, false, 1.0f, &offsets,
                                  weight);
        });
        EXPECT_EQ(light.size(), 12u) << weight;
    }
    // A font index outside the list: nothing.
    draw.ClearCalls();
    {
        KCanvas canvas(draw, *client);
        canvas.DrawTextStyled("A", 0, 0, 7, 12, kTextRed, kTextRed, 0, 1, false, false, 1.0f, nullptr, 1);
    }
    EXPECT_TRUE(CallsNamed("DrawScreenQuads").empty());
}

TEST_F(CanvasTest, TextAtScalesGlyphsAndKeepsThePenInWholePixels)
{
    auto v = QuadsDrawnBy([&](KCanvas& canvas) {
        canvas.DrawTextAt("AB", 0, 0, 0, kTextRed, kTextRed, 0, false, 1.25f);
    });
    ASSERT_EQ(v.size(), 8u);
    EXPECT_FLOAT_EQ(v[2].x, 1 + 10);
    EXPECT_FLOAT_EQ(v[2].y, 15);
    // trunc(0 + 10 x 1.25) = 12.
    EXPECT_FLOAT_EQ(v[4].x, 13);
}

TEST_F(CanvasTest, MeasuringTakesHalfTheHeightPerByte)
{
    KCanvas canvas(draw, *client);
    int32_t width = 0, height = 0;
    canvas.MeasureText("abc", 1, width, height);
    EXPECT_EQ(height, 14);
    EXPECT_EQ(width, 21);
    canvas.MeasureText(kZhong, 0, width, height);
    EXPECT_EQ(width, 12);
    KCanvas::MeasureTextHeight("abcde", 13, width, height);
    EXPECT_EQ(width, 32);
    EXPECT_EQ(height, 13);
}

TEST_F(CanvasTest, GlyphPlacementFollowsThePen)
{
    KCanvas canvas(draw, *client);
    KGlyphPlacement placement;
    EXPECT_EQ(canvas.GetGlyph("Z", client->ftFonts[0], 0, KPoint { 40, 7 }, placement), kGlyphAdvance);
    EXPECT_EQ(placement.position.x, 41);
    EXPECT_EQ(placement.rect.right, 41 + kGlyphWidth);
    EXPECT_EQ(placement.rect.bottom, 7 + 12);
    EXPECT_FLOAT_EQ(placement.u1, float('Z' + 1) / 128.0f);
    EXPECT_EQ(canvas.GetGlyph("\x01", client->ftFonts[0], 0, KPoint { 0, 0 }, placement), -1);
}

} // namespace
