// Font entries: glyph lookups keyed by UTF-16 code units and the client's
// LoadFont.
#include "CanvasTesting.h"

namespace {

// The two GBK bytes of U+4E2D. The lookups take bytes while the maps are keyed by code unit, so
// each call has to convert D6 D0 to 0x4E2D first.
const char kFontZhong[] = "\xD6\xD0";

TEST(KFTFont, LookupsKeyDoubleByteCharactersByTheirCodeUnit)
{
    KFTFont font;
    KChar_Image glyph {};
    glyph.advance = 9;
    // A lookup has two steps: wideMap turns the code unit into glyph index 5, and indexMap turns 5
    // into the image. Index 6 has no image, so GetGlyph gives null for it.
    font.wideMap.Set(uint16_t(0x4E2D), 5);
    font.indexMap.Set(uint16_t(5), glyph);
    font.lastUseMap.Set(uint16_t(0x4E2D), 0);
    EXPECT_EQ(font.FindGlyphIndex(kFontZhong), 5);
    EXPECT_TRUE(font.HasGlyph(kFontZhong));
    ASSERT_NE(font.GetGlyph(5), nullptr);
    EXPECT_EQ(font.GetGlyph(5)->advance, 9);
    EXPECT_EQ(font.GetGlyph(6), nullptr);
    EXPECT_EQ(font.FindByteGlyph('A'), nullptr);
    // A lead byte that the code page cannot pair finds nothing.
    EXPECT_EQ(font.FindGlyphIndex("\xFF\x20"), -1);
    EXPECT_EQ(font.FindGlyphIndex(""), -1);
    EXPECT_FALSE(font.HasGlyph(nullptr));
}

TEST_F(CanvasTest, TouchStampsOnlyCachedGlyphsWithTheFrame)
{
    KFTFont font;
    font.lastUseMap.Set(uint16_t(0x4E2D), 1);
    engine->frameCount = 42;
    font.TouchGlyph(kFontZhong);
    // GBK for U+6587, which has no entry in lastUseMap. Touching it must not add one, so the count
    // below stays 1.
    font.TouchGlyph("\xCE\xC4");
    EXPECT_EQ(font.lastUseMap.FindValue(uint16_t(0x4E2D)), 42);
    EXPECT_EQ(font.lastUseMap.Count(), 1);
}

TEST_F(CanvasTest, LoadFontAppendsAnEntryWithOnlyItsArgumentsSet)
{
    // An entry already in place shows that LoadFont appends: the new font lands at index 1 with
    // height 12.
    client->fonts.InsertOne(0)->height = 30;
    client->LoadFont("Fonts\\simsun.ttc", 12, 1);
    ASSERT_EQ(client->fonts.Count(), 2);
    const KFont& font = client->fonts[1];
    EXPECT_EQ(font.height, 12);
    EXPECT_EQ(font.borderWidth, 1);
    EXPECT_STREQ(font.chnFontFile.Text(), "Fonts\\simsun.ttc");
    EXPECT_TRUE(font.chnFace.IsEmpty());
    EXPECT_TRUE(font.engFace.IsEmpty());
    EXPECT_TRUE(font.engFontFile.IsEmpty());
    EXPECT_FALSE(font.isBold);
    EXPECT_EQ(font.texture, nullptr);
}

TEST_F(CanvasTest, FontTexturesLiveFromInitToExit)
{
    KClient* owner = Make<KClient>();
    owner->fonts.InsertOne(0)->height = 12;
    owner->LoadFont("a.ttf", 14, 0);
    for (int32_t i = 0; i < 3; ++i)
        owner->ftFonts.InsertOne(i)->height = 10 + i;
    owner->MakeFontTextures();
    for (const KFont& font : owner->fonts)
        EXPECT_NE(font.texture, nullptr);
    for (const KFTFont& font : owner->ftFonts)
        EXPECT_NE(font.texture, nullptr);
    EXPECT_NE(owner->ftFonts[0].texture, owner->ftFonts[1].texture);
    // Gives one entry a filled map, so FreeFonts has more than textures to release.
    owner->ftFonts[0].wideMap.Set(uint16_t(0x4E2D), 1);
    owner->FreeFonts();
    EXPECT_EQ(owner->fonts.Count(), 0);
    EXPECT_EQ(owner->ftFonts.Count(), 0);
    // A second call finds both arrays empty and must do no harm.
    owner->FreeFonts();
}

} // namespace
