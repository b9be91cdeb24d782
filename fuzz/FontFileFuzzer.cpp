// Font files: the input is one face file, opened as the glyph atlas opens
// its font entries and as the fallback text drawing does. Characters are
// drawn plain and bordered into cells allocated to their exact size, so a
// glyph whose metrics point outside its cell is caught where it writes.

#include "FuzzSupport.h"
#include "GlyphRasterizer.h"
#include "KD3DFont.h"
#include "KFont.h"
#include "MemoryFiles.h"

#include <memory>
#include <vector>

namespace {

constexpr const char* kFontPath = "FONTS\\fuzzed.ttf";
constexpr int32_t kCellSide = 16;
// "A", a double-byte character and a control character.
constexpr const char* kCharacters[] = { "A", "\xD6\xD0", "\x01" };

void DrawCells(bool border)
{
    font face;
    face.init(kFontPath, kCellSide, kCellSide, kCellSide, kCellSide, border, border ? 1 : 0, false);
    const int32_t pitch = kCellSide * 2;
    for (const char* text : kCharacters) {
        auto cell = std::make_unique<uint8_t[]>(size_t(pitch) * kCellSide);
        KChar_Image record {};
        face.Rasterize(text, plat::gfx::LockedRect { pitch, cell.get() }, 0, 0, 0xFFFFFFFF, 0xFF000000, record,
                       true);
        (void)face.GetAdvance(text);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    PrepareFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1 << 20))
        return 0;
    FuzzFiles().Put(kFontPath, data, size);
    {
        // Opening a face the atlas cannot open is fatal there, so only faces
        // the fallback drawing opens go on to the atlas.
        GlyphRasterizer raster(kFontPath, kCellSide);
        if (raster.Valid()) {
            constexpr int32_t kWidth = 24, kHeight = 20;
            std::vector<uint32_t> picture(size_t(kWidth) * kHeight);
            for (const char* text : kCharacters) {
                raster.Draw(picture.data(), kWidth, kHeight, text, 2, -3, -4, 0xFFFFFF);
                raster.Draw(picture.data(), kWidth, kHeight, text, 2, 10, 10, 0x102030);
            }
            DrawCells(false);
            DrawCells(true);
        }
    }
    ForgetFuzzState();
    return 0;
}
