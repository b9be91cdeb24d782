/*
 * Turns one character of a FreeType font into coverage and blends a colour by it into the caller's
 * pixels. The constructor needs the file, the library, the face and the size to succeed in turn; a
 * failure leaves m_face null, and Draw then does nothing. Draw loads the glyph, checks its size,
 * renders it and clips it pixel by pixel to the target.
 */
#include "GlyphRasterizer.h"

#include "KArray.h"
#include "KFileHelpers.h"
#include "KPlatform.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

// The control box is in 1/64 pixel, hence the factor 64, and the differences are taken in 64 bits
// so extreme coordinates cannot overflow. Draw asks before rendering, so an oversized outline gets
// no bitmap; a glyph that is already a bitmap passes.
bool GlyphOutlineFits(const FT_GlyphSlotRec_* slot)
{
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE)
        return true;
    FT_BBox box;
    FT_Outline_Get_CBox(&slot->outline, &box);
    const int64_t largest = int64_t(kLargestGlyphSide) * 64;
    return int64_t(box.xMax) - box.xMin <= largest && int64_t(box.yMax) - box.yMin <= largest;
}

GlyphRasterizer::GlyphRasterizer(const char* fontFile, int32_t pixelHeight)
{
    KArray<uint8_t> bytes;
    if (!fontFile || !LoadFileBytes(fontFile, bytes, false) || bytes.IsEmpty() || pixelHeight <= 0)
        return;
    // FreeType reads a memory face from this buffer without copying it, so the bytes must outlive
    // m_face.
    m_fileBytes.assign(bytes.begin(), bytes.end());
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return;
    m_library = library;
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(m_library, m_fileBytes.data(), FT_Long(m_fileBytes.size()), 0, &face) != 0)
        return;
    if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelHeight)) != 0) {
        FT_Done_Face(face);
        return;
    }
    m_face = face;
}

GlyphRasterizer::~GlyphRasterizer()
{
    // The face goes first: closing the library also frees the faces still open in it.
    if (m_face)
        FT_Done_Face(m_face);
    if (m_library)
        FT_Done_FreeType(m_library);
}

void GlyphRasterizer::Draw(uint32_t* pixels, int32_t width, int32_t height, const char* text, int32_t byteCount,
                           int32_t x, int32_t y, uint32_t rgb)
{
    if (!m_face || !text || !text[0])
        return;
    const char character[3] = { text[0], byteCount > 1 ? text[1] : char(0), 0 };
    const int32_t code = AnsiToUtf16Char(character);
    if (code < 0 || FT_Load_Char(m_face, FT_ULong(code), FT_LOAD_DEFAULT) != 0 || !GlyphOutlineFits(m_face->glyph)
        || FT_Render_Glyph(m_face->glyph, FT_RENDER_MODE_NORMAL) != 0)
        return;
    const FT_GlyphSlot slot = m_face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    // Text is placed by its top-left corner: the baseline sits an ascender
    // below it.
    const int32_t baseline = y + int32_t(m_face->size->metrics.ascender >> 6);
    for (int32_t row = 0; row < int32_t(bitmap.rows); ++row) {
        const int32_t py = baseline - slot->bitmap_top + row;
        if (py < 0 || py >= height)
            continue;
        for (int32_t column = 0; column < int32_t(bitmap.width); ++column) {
            const int32_t px = x + slot->bitmap_left + column;
            if (px < 0 || px >= width)
                continue;
            // A mono bitmap packs eight pixels a byte, highest bit first: column 10 is bit 5 of
            // byte 1, widened to 0 or 255.
            const uint32_t coverage = bitmap.pixel_mode == FT_PIXEL_MODE_MONO
                ? ((bitmap.buffer[row * bitmap.pitch + (column >> 3)] >> (7 - (column & 7))) & 1) * 255
                : bitmap.buffer[row * bitmap.pitch + column];
            if (coverage == 0)
                continue;
            uint32_t& pixel = pixels[py * width + px];
            // The target's alpha is kept; only the colour moves toward rgb. A channel of 30 with
            // target 255 and coverage 128 becomes 30 + 128 * 225 / 255 = 142.
            uint32_t out = pixel & 0xFF000000u;
            for (int32_t shift : { 16, 8, 0 }) {
                const int32_t c = int32_t((pixel >> shift) & 0xFF);
                const int32_t target = int32_t((rgb >> shift) & 0xFF);
                out |= uint32_t(c + int32_t(coverage) * (target - c) / 255) << shift;
            }
            pixel = out;
        }
    }
}
