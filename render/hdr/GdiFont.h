#pragma once
// GdiFont: the fallback rasteriser of one KFont entry, drawing a character
// into a 32-bit cell (rows from the top) in passes at small offsets: the
// border colour around, then the text colour, bolder for bold double-byte
// text. Its pixels keep alpha 0 where drawn, like the system text output it
// stands for.

#include "GlyphRasterizer.h"
#include "KString.h"

#include <cstdint>
#include <memory>
#include <vector>

class GdiFont {
public:
    // Fatal "CreateFont failed." with the font file's name when the face
    // cannot be made from that file (the default face when none is given).
    GdiFont(int32_t cellWidth, int32_t cellHeight, const char* faceName, const char* fontFile, bool border, bool bold,
            bool noScale);

    // Clears the cell to black and draws the text's first character.
    void Rasterize(const char* text, int32_t byteCount);

    int32_t cellWidth;
    int32_t cellHeight;
    std::vector<uint32_t> bits;
    KString faceName;
    KString fontFile;
    bool bold;
    bool border;
    bool noScale;

private:
    std::unique_ptr<GlyphRasterizer> m_rasterizer;
};
