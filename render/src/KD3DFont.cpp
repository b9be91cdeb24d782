/*
 * Draws single characters from a font file into 16-bit ARGB4444 texture cells with FreeType. init
 * opens the face and passes the measurements to SetSize, which only stores them; the drawing and
 * measuring calls apply them to the face before they load a glyph. Rasterize turns the text into
 * glyphIndex, then either RenderBordered composes glyph and outline from spans or RenderPlain
 * copies FreeType's own bitmap. Both work on face->glyph, a single slot that the next load
 * overwrites, and both report size and placement in record.
 */
#include "KD3DFont.h"

#include "GlyphRasterizer.h"
#include "KD3DPalette.h"
#include "KFatal.h"
#include "KFileHelpers.h"
#include "KPlatform.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_STROKER_H

#include <algorithm>
#include <cstring>

namespace {

struct Span {
    int32_t x, y, length;
    uint8_t coverage;
};

// FreeType passes the runs of one row at a time; y is stored in each Span because all rows end up
// in one list.
void CollectSpans(int y, int count, const FT_Span* spans, void* user)
{
    auto* out = static_cast<std::vector<Span>*>(user);
    for (int i = 0; i < count; ++i)
        out->push_back(Span { spans[i].x, y, spans[i].len, spans[i].coverage });
}

// The anti-aliased spans of an outline, rows counted upward.
void OutlineSpans(FT_Library library, FT_Outline* outline, std::vector<Span>& spans)
{
    FT_Raster_Params params {};
    // Direct mode sends the spans to the callback instead of a bitmap, so no target size has to be
    // known beforehand.
    params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT;
    params.gray_spans = CollectSpans;
    params.user = &spans;
    FT_Outline_Render(library, outline, &params);
}

uint32_t CodeOf(const char* text)
{
    // Null text, empty text and a negative conversion result all become code 0. FreeType answers a
    // code the face does not map with glyph index 0, the missing-glyph shape.
    const int32_t code = text && text[0] ? AnsiToUtf16Char(text) : 0;
    return code < 0 ? 0 : uint32_t(code);
}

void PutTexel(uint8_t* cell, int32_t pitch, int32_t row, int32_t column, uint16_t texel)
{
    // Nothing is range-checked here: callers keep row and column inside the cell.
    std::memcpy(cell + size_t(row) * size_t(pitch) + size_t(column) * 2, &texel, 2);
}

} // namespace

void font::init(const char* name, int32_t newCellWidth, int32_t newCellHeight, int32_t newPixelWidth,
                int32_t newPixelHeight, bool newBorder, int32_t newBorderWidth, bool newBold)
{
    Release();
    fileName = name && name[0] ? name : kDefaultFontFile;
    FT_Library made = nullptr;
    if (FT_Init_FreeType(&made) != 0)
        RaiseErrorf("font::init FT_Init err fontfilename == %s", fileName.Text());
    library = made;
    KArray<uint8_t> bytes;
    FT_Face opened = nullptr;
    // A memory face keeps reading from the buffer it was given, so the bytes go into a member that
    // must stay unchanged until FT_Done_Face.
    if (LoadFileBytes(fileName.Text(), bytes, false))
        m_fileBytes.assign(bytes.begin(), bytes.end());
    if (m_fileBytes.empty()
        || FT_New_Memory_Face(library, m_fileBytes.data(), FT_Long(m_fileBytes.size()), 0, &opened) != 0)
        RaiseErrorf("font::init New_Face err fontfilename == %s ", fileName.Text());
    face = opened;
    SetSize(newCellWidth, newCellHeight, newPixelWidth, newPixelHeight, newBorder, newBorderWidth, newBold);
}

void font::SetSize(int32_t newCellWidth, int32_t newCellHeight, int32_t newPixelWidth, int32_t newPixelHeight,
                   bool newBorder, int32_t newBorderWidth, bool newBold)
{
    cellWidth = newCellWidth;
    cellHeight = newCellHeight;
    pixelWidth = newPixelWidth;
    pixelHeight = newPixelHeight;
    bold = newBold;
    border = newBorder && newBorderWidth != 0;
    borderWidth = 0;
    if (border) {
        // The stroke adds its width on both sides, so the glyph shrinks to keep the total: 20
        // pixels with a border of 2 leaves 16, and 16 + 2 * 2 is 20 again.
        pixelWidth -= 2 * newBorderWidth;
        pixelHeight -= 2 * newBorderWidth;
        borderWidth = newBorderWidth;
    }
}

// The face goes before the library that owns it, and the file bytes go last because the face reads
// them. The null checks and resets allow a call before init or twice in a row.
void font::Release()
{
    if (face)
        FT_Done_Face(face);
    if (library)
        FT_Done_FreeType(library);
    face = nullptr;
    library = nullptr;
    m_fileBytes.clear();
}

int32_t font::GetAdvance(const char* text)
{
    // Sizes are in 1/64 pixel, since at 72 dpi a point is a pixel. The final shift drops the
    // fraction: an advance of 700 gives 10.
    if (!face || FT_Set_Char_Size(face, pixelWidth * 64, pixelWidth * 64, 72, 72) != 0)
        return 0;
    if (FT_Load_Glyph(face, FT_Get_Char_Index(face, CodeOf(text)), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
        return 0;
    return int32_t(face->glyph->advance.x >> 6);
}

// True does not always mean a glyph was drawn. If the plain path fails without a border, the cell
// stays cleared, record keeps its old values and the result is still true; with a border it is
// false.
bool font::Rasterize(const char* text, const plat::gfx::LockedRect& locked, int32_t x, int32_t y, uint32_t color,
                     uint32_t borderColor, KChar_Image& record, bool cellAddressing)
{
    if (!face)
        return false;
    uint8_t* cell = static_cast<uint8_t*>(locked.bits);
    // Here bits is the start of the whole texture: x 32, y 64 and pitch 1024 give 64 * 1024 + 32 *
    // 2 = 65600 bytes.
    if (!cellAddressing)
        cell += size_t(y) * size_t(locked.pitch) + size_t(x) * 2;
    glyphIndex = FT_Get_Char_Index(face, CodeOf(text));

    if (border) {
        if (FT_Set_Char_Size(face, pixelWidth * 64, pixelWidth * 64, 72, 72) != 0)
            return true;
        if (FT_Load_Glyph(face, glyphIndex, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0
            || !GlyphOutlineFits(face->glyph))
            return false;
        // Only an outline can be stroked; other formats fall through to the plain path.
        if (face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
            RenderBordered(cell, locked.pitch, color, borderColor, record);
            return true;
        }
    }

    // RenderPlain writes just the glyph's own box, so an earlier character would show around it.
    // RenderBordered fills the entire cell itself.
    for (int32_t row = 0; row < cellHeight; ++row)
        std::memset(cell + size_t(row) * size_t(locked.pitch), 0, size_t(cellWidth) * 2);
    if (!RenderPlain(cell, locked.pitch, color, record))
        return !border;
    return true;
}

bool font::RenderPlain(uint8_t* cell, int32_t pitch, uint32_t color, KChar_Image& record)
{
    if (FT_Set_Char_Size(face, pixelWidth * 64, pixelWidth * 64, 72, 72) != 0
        || FT_Load_Glyph(face, glyphIndex, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
        return false;
    FT_GlyphSlot slot = face->glyph;
    if ((slot->format != FT_GLYPH_FORMAT_OUTLINE && slot->format != FT_GLYPH_FORMAT_BITMAP) || !GlyphOutlineFits(slot))
        return false;
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
        return false;
    const FT_Bitmap& bitmap = slot->bitmap;
    const int32_t width = int32_t(bitmap.width);
    const int32_t height = int32_t(bitmap.rows);
    record.width = width;
    record.reserved0 = height;
    record.offsetX = slot->bitmap_left;
    record.reserved1 = slot->bitmap_top;
    record.advance = int32_t(slot->advance.x >> 6);
    // The baseline lies at 0.75 * cellWidth: with 32 and a bitmap_top of 20, drawing starts at row
    // 24 - 20 = 4. Taller glyphs are held at row 0.
    const int32_t top = std::max(0, int32_t(0.75f * float(cellWidth)) - slot->bitmap_top);
    record.reserved2 = top;

    // The colour's own alpha is dropped; coverage takes its place.
    const uint32_t rgb = color & 0x00FFFFFF;
    for (int32_t i = 0; i < height && top + i < cellHeight; ++i) {
        const uint8_t* source = bitmap.buffer + i * bitmap.pitch;
        for (int32_t j = 0; j < width && j < cellWidth; ++j) {
            uint32_t coverage = bitmap.pixel_mode == FT_PIXEL_MODE_MONO
                ? ((source[j >> 3] >> (7 - (j & 7))) & 1) * 255
                : source[j];
            PutTexel(cell, pitch, top + i, j, ArgbToArgb4444(coverage << 24 | rgb));
        }
    }
    return true;
}

void font::RenderBordered(uint8_t* cell, int32_t pitch, uint32_t color, uint32_t borderColor, KChar_Image& record)
{
    FT_GlyphSlot slot = face->glyph;
    std::vector<Span> glyphSpans;
    std::vector<Span> borderSpans;
    OutlineSpans(library, &slot->outline, glyphSpans);

    FT_Glyph glyph = nullptr;
    // FT_Get_Glyph copies the slot's image, so stroking leaves the slot and its metrics intact for
    // the record below.
    if (FT_Get_Glyph(slot, &glyph) == 0) {
        FT_Stroker stroker = nullptr;
        if (FT_Stroker_New(library, &stroker) == 0) {
            FT_Stroker_Set(stroker, borderWidth * 64, FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
            // On success the stroked glyph replaces the copy, which is destroyed; on failure the
            // copy stays. Either way one FT_Done_Glyph frees it, and without border spans the
            // glyph is drawn alone.
            if (FT_Glyph_StrokeBorder(&glyph, stroker, false, true) == 0 && glyph->format == FT_GLYPH_FORMAT_OUTLINE)
                OutlineSpans(library, &reinterpret_cast<FT_OutlineGlyph>(glyph)->outline, borderSpans);
            FT_Stroker_Done(stroker);
        }
        FT_Done_Glyph(glyph);
    }

    // The box is inclusive and covers both span lists. A blank glyph such as a space leaves the
    // start values, so width and height become 0.
    int32_t xMin = INT32_MAX, xMax = INT32_MIN, yMin = INT32_MAX, yMax = INT32_MIN;
    for (const std::vector<Span>* spans : { &glyphSpans, &borderSpans })
        for (const Span& span : *spans) {
            xMin = std::min(xMin, span.x);
            xMax = std::max(xMax, span.x + span.length - 1);
            yMin = std::min(yMin, span.y);
            yMax = std::max(yMax, span.y);
        }
    const int32_t width = xMin <= xMax ? xMax - xMin + 1 : 0;
    const int32_t height = yMin <= yMax ? yMax - yMin + 1 : 0;
    std::vector<uint32_t> image(size_t(width) * size_t(height), 0);
    for (const Span& span : borderSpans)
        for (int32_t i = 0; i < span.length; ++i)
            image[size_t(yMax - span.y) * width + size_t(span.x - xMin + i)] =
                uint32_t(span.coverage) << 24 | (borderColor & 0x00FFFFFF);
    // The outer border is a filled shape that also lies under the glyph, so the glyph must come
    // second. Rows flip from upward to downward: yMax 10 and y 8 give row 2.
    for (const Span& span : glyphSpans) {
        for (int32_t i = 0; i < span.length; ++i) {
            uint32_t& pixel = image[size_t(yMax - span.y) * width + size_t(span.x - xMin + i)];
            // Alpha adds up and stops at 255, while each channel moves toward the text colour by
            // coverage: from 0 toward 255 at coverage 128 gives 128.
            uint32_t out = std::min<uint32_t>(255, (pixel >> 24) + span.coverage) << 24;
            for (int32_t shift : { 16, 8, 0 }) {
                const int32_t c = int32_t((pixel >> shift) & 0xFF);
                const int32_t text = int32_t((color >> shift) & 0xFF);
                out |= uint32_t(c + span.coverage * (text - c) / 255) << shift;
            }
            pixel = out;
        }
    }

    record.width = width;
    record.reserved0 = height;
    // Bearings and advance are those of the unstroked glyph, while width and height include the
    // border and may exceed the cell.
    record.offsetX = int32_t(slot->metrics.horiBearingX >> 6);
    record.reserved1 = int32_t(slot->metrics.horiBearingY >> 6);
    record.advance = int32_t(slot->metrics.horiAdvance >> 6);
    record.reserved2 = 0;
    for (int32_t row = 0; row < cellHeight; ++row)
        for (int32_t column = 0; column < cellWidth; ++column)
            PutTexel(cell, pitch, row, column,
                     row < height && column < width ? ArgbToArgb4444(image[size_t(row) * width + size_t(column)]) : 0);
}
