/*
 * Checks how GetPaletteColor turns a column and row into one palette entry, using small palettes
 * whose bytes give away the entry that was read.
 */
#include "KClientSettings.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

// A palette of the width whose entry i has the bytes i, i + 100 and i + 200.
KPalletteTexture Palette(int32_t width, int32_t count)
{
    KPalletteTexture palette;
    palette.width = width;
    for (int32_t i = 0; i < count; ++i)
        palette.pixels.Push(0xFF000000u | uint32_t(i) << 16 | uint32_t(i + 100) << 8 | uint32_t(i + 200));
    return palette;
}

} // namespace

TEST(KPaletteLookupTest, CellsOutsideTheEntriesAreClampedNeverRefused)
{
    const KPalletteTexture palette = Palette(4, 10);
    struct Case {
        int32_t column, row, entry;
    };
    // The index is row * width + column, clamped to 0..9. Cell (3, 5) gives 23 and so entry 9, and
    // (-7, 0) gives entry 0. The column is not held to the width: (4, 0) runs on to entry 4.
    for (const Case& c : { Case { 1, 1, 5 }, Case { 3, 5, 9 }, Case { -7, 0, 0 }, Case { 0, 0, 0 },
                           Case { 4, 0, 4 }, Case { 0, -1, 0 } }) {
        SCOPED_TRACE(testing::Message() << c.column << "," << c.row);
        uint8_t red = 1, green = 1, blue = 1;
        ASSERT_TRUE(GetPaletteColor(palette, c.column, c.row, red, green, blue));
        EXPECT_EQ(red, c.entry);
        EXPECT_EQ(green, c.entry + 100);
        EXPECT_EQ(blue, c.entry + 200);
    }
}

TEST(KPaletteLookupTest, APaletteWithoutColoursLeavesTheOutputsAlone)
{
    const KPalletteTexture palette = Palette(4, 0);
    // Three different values, so a write to one output or a swap would show.
    uint8_t red = 7, green = 8, blue = 9;
    EXPECT_FALSE(GetPaletteColor(palette, 0, 0, red, green, blue));
    EXPECT_EQ(red, 7);
    EXPECT_EQ(green, 8);
    EXPECT_EQ(blue, 9);
}
