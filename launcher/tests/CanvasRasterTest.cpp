/*
 * Renders short display lists into a pixel buffer and checks the result by single pixels or by the
 * box around whatever was inked. Items refer to pictures by name, so the picture test first writes
 * its PNG files into the fixture's folder. Text is held to ranges and to the width that
 * RasterTextWidth reports, which ties measuring and drawing together.
 */
#include "CanvasRaster.h"
#include "LauncherTestFolder.h"
#include "PlatImage.h"
#include "PngBytes.h"

namespace {

plat::DrawItem RasterPicture(plat::Rect target, plat::Rect source, const std::string& name)
{
    plat::DrawItem item;
    item.kind = plat::DrawItem::Kind::Image;
    item.target = target;
    item.source = source;
    item.image = name;
    return item;
}

plat::DrawItem RasterText(const std::u16string& text, plat::Point origin, int32_t height, uint32_t colour)
{
    plat::DrawItem item;
    item.kind = plat::DrawItem::Kind::Text;
    // An empty rectangle at the origin: text hangs from its top left corner and is not clipped to
    // the target.
    item.target = { origin.x, origin.y, origin.x, origin.y };
    item.text = text;
    item.font = { "Times New Roman", height, 400 };
    item.color = colour;
    return item;
}

// The box around the pixels that are not of that colour.
plat::Rect InkBox(const RasterPixels& pixels, uint32_t background)
{
    // Starts inside out, {200, 60, 0, 0} for a 200 x 60 buffer, so the first inked pixel sets all
    // four sides. Right and bottom lie one past the last inked pixel.
    plat::Rect box { pixels.width, pixels.height, 0, 0 };
    for (int32_t y = 0; y < pixels.height; ++y)
        for (int32_t x = 0; x < pixels.width; ++x)
            if (pixels.At(x, y) != background)
                box = { std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                        std::max(box.bottom, y + 1) };
    return box;
}

} // namespace

using CanvasRaster = LauncherTestFolder;

TEST_F(CanvasRaster, PicturesLandClippedAndBlendWithTheirAlpha)
{
    // The item name "PNG 300" is looked up as res/PNG/300.png.
    m_folder.Write("res/PNG/300.png", MakePng(4, 4, 0xFF0000FF));
    m_folder.Write("res/PNG/301.png", MakePng(2, 2, 0x80FF0000));
    RasterPixels out = RasterDisplayList(
        { { plat::DrawItem::Kind::Fill, { 0, 0, 10, 10 }, {}, {}, {}, {}, 0xFF000000 },
          RasterPicture({ 8, 8, 12, 12 }, { 0, 0, 4, 4 }, "PNG 300"),
          RasterPicture({ 0, 0, 2, 2 }, { 0, 0, 2, 2 }, "PNG 301"),
          // A missing picture draws nothing.
          RasterPicture({ 4, 4, 6, 6 }, { 0, 0, 2, 2 }, "PNG 999"),
          { plat::DrawItem::Kind::Frame, { 3, 3, 6, 6 }, {}, {}, {}, {}, 0xFF00FF00 } },
        10, 10);
    EXPECT_EQ(out.At(9, 9), 0xFF0000FFu);       // clipped at the edge
    EXPECT_EQ(out.At(7, 7), 0xFF000000u);
    // Alpha 0x80 is 128 of 255, so red comes out as 255 * 128 / 255 = 0x80 over the black fill.
    EXPECT_EQ(out.At(1, 1), 0xFF800000u);       // half red over black
    EXPECT_EQ(out.At(3, 3), 0xFF00FF00u);       // the frame
    // The frame is one pixel wide, so of its 3 x 3 square this is the one pixel left inside.
    EXPECT_EQ(out.At(4, 4), 0xFF000000u);       // inside the frame, and the missing picture
    // An empty list still gives a buffer of the full size, 3 * 2 = 6 pixels, cleared to zero.
    EXPECT_EQ(RasterDisplayList({}, 3, 2).pixels, std::vector<uint32_t>(6, 0));
}

TEST_F(CanvasRaster, TextStartsAtItsCellAndGrowsWithItsHeight)
{
    struct Case {
        std::u16string text;
        int32_t height;
    };
    for (const Case& c : { Case { u"Talvor", 14 }, Case { u"Talvor", 28 }, Case { u"\u7535\u4fe1\u533a", 14 } }) {
        RasterPixels out = RasterDisplayList({ RasterText(c.text, { 20, 10 }, c.height, 0xFFFFFFFF) }, 200, 60);
        plat::Rect ink = InkBox(out, 0);
        ASSERT_FALSE(ink.Empty()) << c.height;
        EXPECT_GE(ink.left, 20);
        EXPECT_LE(ink.left, 23);
        EXPECT_GE(ink.top, 10);
        // Half a height is allowed for descenders: height 14 may reach down to 10 + 14 + 7 = 31.
        EXPECT_LE(ink.bottom, 10 + c.height + c.height / 2);
        EXPECT_NEAR(ink.Width(), RasterTextWidth(c.text, { "Times New Roman", c.height, 400 }), 3);
    }
    EXPECT_GT(RasterTextWidth(u"Talvor", { "Times New Roman", 28, 400 }),
              RasterTextWidth(u"Talvor", { "Times New Roman", 14, 400 }) * 3 / 2);
}
