/*
 * Draws and measures double-byte text. The drawing calls differ mainly in the GlyphStyle they
 * fill; all of them end in DrawGlyphs, which walks the bytes, gets each glyph's texture rectangle
 * and advance from GetGlyph, and queues the shadow quads before the glyph's own quad. A
 * double-byte glyph the font does not hold yet is made during that walk, so drawing can change the
 * font. Measuring looks at no glyphs: it estimates from the byte count and the font height.
 */
#include "KCanvas.h"

#include "KClient.h"
#include "KFont.h"
#include "KTexture.h"

#include <cstring>

namespace {

// The cast matters where char is signed: a byte such as 0xB0 would be negative there and never
// reach 0x80.
bool StartsDoubleByteGlyph(char byte)
{
    return uint8_t(byte) >= 0x80;
}

} // namespace

// The result points into the client's own font list, so it must not be kept past a change of that
// list. An index outside the list gives null, which callers have to check.
KFTFont* KCanvas::FindFont(int32_t fontIndex) const
{
    if (fontIndex < 0 || fontIndex >= client.ftFonts.Count())
        return nullptr;
    return &client.ftFonts[fontIndex];
}

// Returns the advance in unscaled pixels, or -1 when there is no glyph, in which case placement is
// left unfilled. For a double-byte glyph the caller must first make sure that both bytes are
// there.
int32_t KCanvas::GetGlyph(const char* character, KFTFont& font, int32_t fontIndex, KPoint pen,
                          KGlyphPlacement& placement)
{
    const KChar_Image* glyph = nullptr;
    if (!StartsDoubleByteGlyph(character[0])) {
        // Single-byte glyphs are made with the font, never on demand.
        glyph = font.FindByteGlyph(uint8_t(character[0]));
    } else {
        int32_t index = font.FindGlyphIndex(character);
        if (index >= 0) {
            glyph = font.GetGlyph(index);
            font.TouchGlyph(character);
        } else {
            // The font texture is about to change under the pending quads.
            Flush();
            index = draw.CacheFtGlyph(font, fontIndex, character);
            if (index >= 0)
                glyph = font.GetGlyph(index);
        }
    }
    if (!glyph)
        return -1;
    placement.u0 = glyph->uLeft;
    placement.v0 = glyph->vTop;
    placement.u1 = glyph->uRight;
    placement.v1 = glyph->vBottom;
    // The glyph's offset moves the quad but not the pen: with pen.x 100, offsetX 2 and width 10
    // the quad spans 102 to 112, and the next glyph still starts at 100 plus the advance.
    placement.position = KPoint { pen.x + glyph->offsetX, pen.y };
    placement.rect = KRect { placement.position.x, pen.y, placement.position.x + glyph->width,
                             pen.y + glyph->height };
    return glyph->advance;
}

void KCanvas::DrawGlyphs(const char* text, float penX, int32_t penY, int32_t fontIndex, const KColor& color1,
                         const KColor& color2, int32_t letterSpacing, bool flag,
                         const KArray<KRect>* shadowOffsets, const GlyphStyle& style)
{
    KFTFont* font = FindFont(fontIndex);
    if (!font || !text)
        return;
    uint32_t top = PackColor(color1);
    // Both rows take the top colour's alpha.
    uint32_t bottom = (PackColor(color2) & 0x00FFFFFFu) | (top & 0xFF000000u);
    // Shadows use the lower row's colour for both of their edges, so they show no gradient.
    uint32_t shadow = bottom;
    KTextureBase* texture = font->texture;
    // At least 1, because the shadow loop divides by it.
    const int32_t weight = style.weight > 1 ? style.weight : 1;

    const char* cursor = text;
    while (*cursor) {
        int32_t length = StartsDoubleByteGlyph(*cursor) ? 2 : 1;
        // NOTE: A lead byte cut off by the end of the text ends it; its
        // partner would be the terminator.
        if (length == 2 && cursor[1] == 0)
            break;
        KGlyphPlacement placement;
        // The quad sits on a whole pixel, while penX itself may carry a fraction on to the next
        // glyph.
        int32_t advance = GetGlyph(cursor, *font, fontIndex, KPoint { int32_t(penX), penY }, placement);
        // Stepping before the test lets a missing glyph be skipped without stalling the loop; it
        // takes up no width.
        cursor += length;
        if (advance < 0)
            continue;
        const KRect& rect = placement.rect;
        if (shadowOffsets) {
            for (const KRect& offset : *shadowOffsets) {
                for (int32_t k = 1; k <= weight; ++k) {
                    // Spreads the copies evenly up to the full offset: an offset of 4 with weight
                    // 2 gives copies at 2 and 4. Multiplying before the integer division keeps the
                    // last copy exactly at the offset.
                    KRect moved { rect.left + offset.left * k / weight, rect.top + offset.top * k / weight,
                                  rect.right + offset.right * k / weight, rect.bottom + offset.bottom * k / weight };
                    DrawQuad(moved, texture, shadow, shadow, placement.u0, placement.v0, placement.u1, placement.v1,
                             style.blendMode, flag, style.quadScale);
                }
            }
        }
        DrawQuad(rect, texture, top, bottom, placement.u0, placement.v0, placement.u1, placement.v1, style.blendMode,
                 flag, style.quadScale);
        // Only the advance is scaled, not the letter spacing: advance 10 at scale 1.5 with spacing
        // 1 moves the pen by 16.
        penX = penX + float(advance) * style.advanceScale + float(letterSpacing);
        if (style.wholePixels)
            penX = float(int32_t(penX));
    }
}

void KCanvas::DrawText(const char* text, int32_t penX, int32_t penY, int32_t fontIndex, const KColor& color1,
                       const KColor& color2, int32_t letterSpacing, bool flag)
{
    GlyphStyle style;
    style.wholePixels = true;
    DrawGlyphs(text, float(penX), penY, fontIndex, color1, color2, letterSpacing, flag, nullptr, style);
}

void KCanvas::DrawTextStyled(const char* text, float penX, int32_t penY, int32_t fontIndex, const KColor& color1,
                             const KColor& color2, int32_t letterSpacing, bool flag, float scale,
                             const KArray<KRect>* shadowOffsets)
{
    GlyphStyle style;
    style.quadScale = scale;
    style.advanceScale = scale;
    DrawGlyphs(text, penX, penY, fontIndex, color1, color2, letterSpacing, flag, shadowOffsets, style);
}

// A positive height takes precedence over scale, which counts only when the height asked for or
// the font's own is not positive.
void KCanvas::DrawTextStyled(const char* text, float penX, int32_t penY, int32_t fontIndex, int32_t height,
                             const KColor& color1, const KColor& color2, int32_t letterSpacing, int32_t blendMode,
                             bool programFlag, bool flag, float scale, const KArray<KRect>* shadowOffsets,
                             int32_t weight)
{
    const KFTFont* font = FindFont(fontIndex);
    if (!font)
        return;
    GlyphStyle style;
    style.blendMode = blendMode;
    // Glyphs are cached at the font's height and stretched to the one asked.
    style.quadScale = height > 0 && font->height > 0 ? float(height) / float(font->height) : scale;
    // The same ratio drives quad and advance, so 24 asked of a font of 16 stretches both by 1.5
    // and the glyphs keep their relative spacing.
    style.advanceScale = style.quadScale;
    style.weight = weight;
    DrawGlyphs(text, penX, penY, fontIndex, color1, color2, letterSpacing, programFlag, shadowOffsets, style);
}

// Fractions of scaled advances do not add up here: without letter spacing, an advance of 7 at
// scale 1.5 moves the pen by 10, not 10.5.
void KCanvas::DrawTextAt(const char* text, int32_t penX, int32_t penY, int32_t fontIndex, const KColor& color1,
                         const KColor& color2, int32_t letterSpacing, bool flag, float scale)
{
    GlyphStyle style;
    style.quadScale = scale;
    style.advanceScale = scale;
    style.wholePixels = true;
    DrawGlyphs(text, float(penX), penY, fontIndex, color1, color2, letterSpacing, flag, nullptr, style);
}

void KCanvas::MeasureText(const char* text, int32_t fontIndex, int32_t& width, int32_t& height) const
{
    const KFTFont* font = FindFont(fontIndex);
    if (!font) {
        width = height = 0;
        return;
    }
    MeasureTextHeight(text, font->height, width, height);
}

int32_t KCanvas::GlyphCellHeight(int32_t fontIndex) const
{
    const KFTFont* font = FindFont(fontIndex);
    return font ? font->cellHeight : 0;
}

void KCanvas::MeasureTextHeight(const char* text, int32_t fontHeight, int32_t& width, int32_t& height)
{
    height = fontHeight;
    auto length = float(text ? std::strlen(text) : 0);
    // Each byte counts as half the font height, so a double-byte glyph counts as a full square: 6
    // bytes at height 16 give a width of 48. Null text has no width but keeps the height.
    width = int32_t(length * float(fontHeight) * 0.5f);
}
