#pragma once
// GlyphRasterizer: the fallback text drawing of the glyph atlases, standing
// in for the system's font drawing. It draws text with FreeType from a font
// file into a 32-bit picture the way the system's antialiased text output
// does: the colour is blended over what is there by coverage, and the alpha
// byte is never written (it stays 0), so callers must take any non-zero
// pixel as opaque.

#include "KString.h"

#include <cstdint>
#include <vector>

struct FT_LibraryRec_;
struct FT_FaceRec_;
struct FT_GlyphSlotRec_;

// False for a loaded outline spanning more than kLargestGlyphSide pixels
// either way: a damaged face can scale one to tens of thousands of pixels,
// which would take seconds and gigabytes to draw. Such a glyph is treated as
// one that cannot be loaded. Bitmap glyphs always pass.
constexpr int32_t kLargestGlyphSide = 2048;
bool GlyphOutlineFits(const FT_GlyphSlotRec_* slot);

class GlyphRasterizer {
public:
    // Opens the file's first face at a pixel height; Valid() tells whether
    // it worked.
    GlyphRasterizer(const char* fontFile, int32_t pixelHeight);
    GlyphRasterizer(const GlyphRasterizer&) = delete;
    GlyphRasterizer& operator=(const GlyphRasterizer&) = delete;
    ~GlyphRasterizer();

    bool Valid() const { return m_face != nullptr; }
    // Draws the first character of the text (one byte, or two of a
    // double-byte character) with its top-left at (x, y) of a picture of
    // width × height pixels, rows from the top; clipped to the picture.
    void Draw(uint32_t* pixels, int32_t width, int32_t height, const char* text, int32_t byteCount, int32_t x,
              int32_t y, uint32_t rgb);

private:
    FT_LibraryRec_* m_library { nullptr };
    FT_FaceRec_* m_face { nullptr };
    std::vector<uint8_t> m_fileBytes;
};
