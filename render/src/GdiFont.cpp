/*
 * Draws one character at a time into a cell-sized buffer of 32-bit pixels. The constructor opens a
 * rasterizer at a height reduced to leave room for border and bold; Rasterize clears the buffer
 * and stamps the glyph at several offsets, border colour first and text colour over it, so the
 * border shows only around the letter.
 */
#include "GdiFont.h"

#include "KD3DFont.h"
#include "KFatal.h"

namespace {

struct Offset {
    int32_t x, y;
};

constexpr uint32_t kTextRgb = 0xFFFFFF;
constexpr uint32_t kBorderRgb = 0x1E1E1E;

} // namespace

GdiFont::GdiFont(int32_t width, int32_t height, const char* face, const char* file, bool withBorder, bool withBold,
                 bool withoutScale)
    : cellWidth(width), cellHeight(height), bits(size_t(width) * size_t(height), 0), faceName(face),
      fontFile(file), bold(withBold), border(withBorder), noScale(withoutScale)
{
    // The stamps shift the glyph down by up to 3 pixels, so room is taken off first: a bold,
    // bordered cell of 16 asks for glyphs of 12.
    const int32_t pixelHeight = height - (border ? 2 : 0) - (bold ? 2 : 0);
    const char* path = fontFile.IsEmpty() ? font::kDefaultFontFile : fontFile.Text();
    m_rasterizer = std::make_unique<GlyphRasterizer>(path, pixelHeight);
    if (!m_rasterizer->Valid())
        RaiseErrorf("CreateFont failed. Font file: %s", path);
}

void GdiFont::Rasterize(const char* text, int32_t byteCount)
{
    std::fill(bits.begin(), bits.end(), 0);
    // One-byte characters get no extra bold stamps; a bold one without border is drawn once, at
    // (1, 1).
    const bool boldWide = bold && byteCount != 1;
    auto pass = [&](std::initializer_list<Offset> offsets, uint32_t rgb) {
        for (const Offset& offset : offsets)
            m_rasterizer->Draw(bits.data(), cellWidth, cellHeight, text, byteCount, offset.x, offset.y, rgb);
    };
    if (border) {
        if (boldWide) {
            pass({ { 0, 3 }, { 0, 1 }, { 0, 0 }, { 1, 3 }, { 1, 0 }, { 2, 3 }, { 2, 0 }, { 3, 3 }, { 3, 1 }, { 3, 0 } },
                 kBorderRgb);
            pass({ { 2, 1 }, { 1, 2 } }, kTextRgb);
        } else {
            pass({ { 0, 2 }, { 0, 1 }, { 0, 0 }, { 1, 2 }, { 1, 0 }, { 2, 2 }, { 2, 1 }, { 2, 0 } }, kBorderRgb);
        }
        pass({ { 1, 1 } }, kTextRgb);
        return;
    }
    if (boldWide)
        pass({ { 2, 1 }, { 2, 2 } }, kTextRgb);
    if (bold)
        pass({ { 1, 1 } }, kTextRgb);
    else
        pass({ { 0, 0 } }, kTextRgb);
}
