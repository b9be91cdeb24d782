#pragma once
// font: one FreeType face with the sizes of a glyph atlas, rasterising
// single characters into A4R4G4B4 texels (a locked texture or cell). The
// render device keeps one per client FreeType font entry and makes a
// temporary one for every other font entry while building its texture.
//
// A glyph is drawn either plain (its coverage in the text colour, the
// baseline at three quarters of the cell) or, with a border, as its outline
// over a stroked border of `borderWidth` pixels, both anti-aliased.
//
// The face file is read through the files layer (engine paths welcome);
// failing to start FreeType or to open the face is fatal.

#include "KFont.h"
#include "KString.h"

#include "gfx/GfxTypes.h"

#include <cstdint>
#include <vector>

struct FT_LibraryRec_;
struct FT_FaceRec_;

// The glyph record is the engine's KChar_Image, read as: height = the line
// box the glyph needs (cell height), width, reserved0 = bitmap height,
// offsetX = horizontal bearing, reserved1 = vertical bearing, advance,
// reserved2 = rows between the cell top and the bitmap.

class font {
public:
    // The face every font entry without a file of its own uses.
    static constexpr const char* kDefaultFontFile = "FONTS\\simsun.ttc";

    font() = default;
    font(const font&) = delete;
    font& operator=(const font&) = delete;
    ~font() { Release(); }

    // An empty file name opens kDefaultFontFile. Fatal when FreeType cannot
    // start or the face cannot be opened.
    void init(const char* fileName, int32_t cellWidth, int32_t cellHeight, int32_t pixelWidth, int32_t pixelHeight,
              bool border, int32_t borderWidth, bool bold);
    // The same size rules on the open face; a border shrinks the pixel size
    // by twice its width.
    void SetSize(int32_t cellWidth, int32_t cellHeight, int32_t pixelWidth, int32_t pixelHeight, bool border,
                 int32_t borderWidth, bool bold);
    // Draws the text's first character into the cell: at the locked bits
    // with cell addressing, else at (x, y) of the locked texture. Fills the
    // record's sizes. False when the glyph cannot be loaded, or when a
    // bordered glyph's plain rendering fails (the caller may fall back).
    bool Rasterize(const char* text, const plat::gfx::LockedRect& locked, int32_t x, int32_t y, uint32_t color,
                   uint32_t borderColor, KChar_Image& record, bool cellAddressing);
    // The character's advance in whole pixels; 0 when FreeType fails.
    int32_t GetAdvance(const char* text);
    void Release();

    FT_LibraryRec_* library { nullptr };
    FT_FaceRec_* face { nullptr };
    uint32_t glyphIndex { 0 };
    int32_t cellWidth { 0 };
    int32_t cellHeight { 0 };
    int32_t pixelWidth { 0 };
    int32_t pixelHeight { 0 };
    KString fileName;
    bool bold { false };
    bool border { false };
    int32_t borderWidth { 0 };

private:
    bool RenderPlain(uint8_t* cell, int32_t pitch, uint32_t color, KChar_Image& record);
    void RenderBordered(uint8_t* cell, int32_t pitch, uint32_t color, uint32_t borderColor, KChar_Image& record);

    // The face file stays in memory while the face is open.
    std::vector<uint8_t> m_fileBytes;
};
