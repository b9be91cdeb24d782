/*
 * Moves pixels between the CPU and the device: glyphs into the cells of font textures, palettes
 * and swatches into theirs, and the back buffer out to a file. The two glyph caches take the same
 * path: check the font and its texture, choose a free cell or the one with the oldest stamp, lock
 * just that cell, rasterize, unlock, and return the cell number, or -1 when they cannot start. The
 * font index picks from the device's font lists, while each entry's own lists remember which
 * character sits in which cell.
 */
#include "KD3DFixedRenderInterface.h"

#include "KD3DErrors.h"
#include "KD3DRenderDevice.h"
#include "KD3DResource.h"
#include "KEngine.h"
#include "KFatal.h"
#include "KFont.h"
#include "KPlatform.h"
#include "KTexture.h"
#include "KClientSettings.h"

#include <algorithm>

#include "gfx/GfxImageFile.h"

using namespace plat::gfx;

KD3DFixedRenderInterface::KD3DFixedRenderInterface(KD3DRenderDevice& owner) : KD3DRenderInterface(owner)
{
    for (int32_t index : { 4, 5, 13, 14 })
        MakeDeclaration(index);
}

void KD3DFixedRenderInterface::SetTintColor(float r, float g, float b, float a)
{
    tintColor[0] = r;
    tintColor[1] = g;
    tintColor[2] = b;
    tintColor[3] = a;
}

void KD3DFixedRenderInterface::DisableColorWrite()
{
    // Draws still reach depth and stencil while the colour mask is 0.
    device->GetDevice()->SetRenderState(RS_COLORWRITEENABLE, 0);
}

void KD3DFixedRenderInterface::EnableColorWrite()
{
    // Red, green, blue and alpha.
    device->GetDevice()->SetRenderState(RS_COLORWRITEENABLE, 15);
}

int32_t KD3DFixedRenderInterface::CacheGdiGlyph(KFont& entry, int32_t fontIndex, const char* text)
{
    KD3DResource* found = entry.texture ? FindTextureResource(entry.texture) : nullptr;
    KD3DTextureResource* resource = found ? found->AsTexture() : nullptr;
    const int32_t capacity = entry.cellsPerRow * entry.freeRows;
    if (!text || !text[0] || !resource || !resource->texture || capacity <= 0 || fontIndex < 0
        || fontIndex >= device->gdiFonts.Count() || !device->gdiFonts[fontIndex])
        return -1;
    // The first byte goes into the low half: the bytes B0 A1 give the code 0xA1B0.
    const uint16_t code = uint16_t(uint8_t(text[0]) | uint8_t(text[1]) << 8);
    // Free cells are handed out in order, so a character's index in glyphCodes is its cell number;
    // glyphStamps and cellOrigins must stay parallel to it.
    int32_t cell = entry.glyphCodes.Count();
    if (cell < capacity) {
        entry.glyphCodes.Push(code);
        entry.glyphStamps.Push(1);
    } else {
        // Takes the cell with the greatest age, the lowest cell on a tie: in frame 100 the stamps
        // 90, 40 and 60 give ages 10, 60 and 40, so cell 1 goes. The unsigned subtraction keeps
        // ages right when the frame counter wraps.
        const uint32_t stamp = TheEngine ? uint32_t(TheEngine->frameCount) : 0;
        cell = 0;
        for (int32_t i = 1; i < capacity; ++i)
            if (stamp - entry.glyphStamps[i] > stamp - entry.glyphStamps[cell])
                cell = i;
        entry.glyphCodes[cell] = code;
        entry.glyphStamps[cell] = 1;
    }

    const int32_t height = entry.height;
    const int32_t size = entry.textureSize;
    // These cells lie below the rows kept for ASCII. With 32 cells a row, height 16 and 2 ASCII
    // rows, cell 35 starts at x = 3 * 16 = 48 and y = (1 + 2) * 16 = 48.
    const int32_t x0 = cell % entry.cellsPerRow * height;
    const int32_t y0 = (cell / entry.cellsPerRow + entry.asciiRows) * height;
    entry.cellOrigins.Set(cell, KVector2 { float(x0) / float(size), float(y0) / float(size) });
    const Rect rect { x0, y0, x0 + height, y0 + height };
    // Locking a rectangle makes locked.bits point at its top-left corner, so the code below counts
    // rows and columns from 0 within the cell.
    LockedRect locked;
    if (Result result = resource->texture->LockRect(0, locked, &rect, 0); result != kOk)
        RaiseErrorf("LockRect failed(%s).", D3DErrorName(result));

    // NOTE: the FreeType face comes from the FreeType list by the same
    // index; when that list is shorter the fallback draws at once.
    KChar_Image record {};
    font* face = fontIndex < device->ftFonts.Count() ? device->ftFonts[fontIndex] : nullptr;
    if (!face || !face->Rasterize(text, locked, 0, 0, 0xFFFFFFFF, 0xFF1E1E1E, record, true)) {
        GdiFont& fallback = *device->gdiFonts[fontIndex];
        fallback.Rasterize(text, 2);
        // Bounded by both the texture cell and the fallback's own cell, since the two sizes need
        // not agree.
        for (int32_t row = 0; row < height && row < fallback.cellHeight; ++row) {
            // The pitch counts bytes, so the row is found on a byte pointer before the cast to
            // 16-bit pixels.
            auto* out = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(locked.bits) + size_t(row) * size_t(locked.pitch));
            for (int32_t column = 0; column < height && column < fallback.cellWidth; ++column) {
                uint32_t pixel = fallback.bits[size_t(row) * size_t(fallback.cellWidth) + size_t(column)];
                // The fallback writes no alpha: what it drew is opaque.
                if (pixel != 0 && (pixel >> 24) == 0)
                    pixel |= 0xFF000000u;
                out[column] = ArgbToArgb4444(pixel);
            }
        }
    }
    if (Result result = resource->texture->UnlockRect(0); result != kOk)
        RaiseErrorf("LockRect failed(%s).", D3DErrorName(result));
    return cell;
}

// Three maps work together: wideMap gives a character's cell, lastUseMap the frame it was last
// used, and indexMap the glyph record of a cell. The first two must gain and lose a character
// together, or the search for the oldest would miss it or name one without a cell.
int32_t KD3DFixedRenderInterface::CacheFtGlyph(KFTFont& entry, int32_t fontIndex, const char* character)
{
    const int32_t code = character && character[0] ? AnsiToUtf16Char(character) : -1;
    KD3DResource* found = entry.texture ? FindTextureResource(entry.texture) : nullptr;
    KD3DTextureResource* resource = found ? found->AsTexture() : nullptr;
    if (code < 0 || fontIndex < 0 || fontIndex >= device->ftFonts.Count() || !device->ftFonts[fontIndex] || !resource
        || !resource->texture)
        return -1;
    const uint16_t key = uint16_t(code);
    const int32_t stamp = TheEngine ? TheEngine->frameCount : 0;
    const int32_t capacity = entry.cellsPerRow * entry.dynamicRows;
    const int32_t used = entry.wideMap.Count();
    int32_t cell = 0;
    if (const int32_t* cached = entry.wideMap.Find(key)) {
        // Drawn again before the canvas found it: the cell is redrawn.
        cell = *cached;
    } else if (used < capacity) {
        // The count is the next free cell because cells fill from 0 and an evicted cell is reused
        // at once, leaving no gaps.
        cell = used;
    } else if (used == capacity && capacity > 0) {
        const uint16_t* oldest = nullptr;
        int32_t oldestAge = 0;
        for (const auto& node : entry.lastUseMap) {
            // With equal ages the last one visited wins. In frame 100, last uses of 90 and 40 give
            // ages 10 and 60, so the second character is dropped.
            const int32_t age = stamp - node.value;
            if (!oldest || age >= oldestAge) {
                oldest = &node.key;
                oldestAge = age;
            }
        }
        // Copied out because oldest points into a node of lastUseMap, which is removed below.
        const uint16_t victim = oldest ? *oldest : key;
        cell = entry.wideMap.FindValue(victim);
        entry.wideMap.Remove(victim);
        entry.lastUseMap.Remove(victim);
        // The old character's record must go too, or the cell would still describe it if the new
        // glyph failed to draw.
        entry.indexMap.Remove(uint16_t(cell));
    } else {
        // Reached when the maps hold more than the capacity, or when there are no cells at all:
        // everything is forgotten and filling restarts at cell 0.
        entry.wideMap.Clear();
        entry.lastUseMap.Clear();
        entry.indexMap.Clear();
    }
    if (capacity <= 0)
        return -1;
    entry.wideMap.Set(key, cell);
    entry.lastUseMap.Set(key, stamp);

    font& face = *device->ftFonts[fontIndex];
    face.SetSize(entry.cellHeight, entry.cellHeight, entry.height, entry.height, entry.isBorder, entry.borderWidth,
                 entry.isBold);
    const int32_t size = entry.texture->uSize;
    // With 10 cells a row, cell height 20 and dynamicTop 100, cell 23 starts at x = 3 * 20 = 60
    // and y = 100 + 2 * 20 = 140.
    const int32_t x0 = cell % entry.cellsPerRow * entry.cellHeight;
    const int32_t y0 = entry.dynamicTop + cell / entry.cellsPerRow * entry.cellHeight;
    const Rect rect { x0, y0, x0 + entry.cellHeight, y0 + entry.cellHeight };
    LockedRect locked;
    if (Result result = resource->texture->LockRect(0, locked, &rect, 0); result != kOk)
        RaiseErrorf("LockRect failed(%s).", D3DErrorName(result));
    KChar_Image record {};
    // Starts the record as the full cell. Both axes are divided by uSize, so the coordinates hold
    // for a square texture.
    record.height = entry.cellHeight;
    record.width = entry.height;
    record.reserved0 = entry.height;
    record.uLeft = float(x0) / float(size);
    record.vTop = float(y0) / float(size);
    record.uRight = float(rect.right) / float(size);
    record.vBottom = float(rect.bottom) / float(size);
    if (face.Rasterize(character, locked, 0, 0, 0xFFFFFFFF, 0xFF1E1E1E, record, true)) {
        // A space has no ink to measure, so it advances by half the font height.
        if (character[0] == ' ') {
            record.advance = entry.height / 2;
            record.offsetX = 0;
        }
        entry.maxBearingY = std::max(entry.maxBearingY, record.reserved1);
        entry.maxGlyphHeight = std::max(entry.maxGlyphHeight, record.reserved0);
        record.height = std::max(record.height, record.reserved0 + record.reserved2);
        // Narrows the right edge from the cell to the glyph: x0 = 60 and width 12 in a 512 texture
        // end at 72 / 512.
        record.uRight = float(x0 + record.width) / float(size);
        record.vBottom = float(rect.bottom) / float(size);
        entry.indexMap.Set(uint16_t(cell), record);
    }
    if (Result result = resource->texture->UnlockRect(0); result != kOk)
        RaiseErrorf("LockRect failed(%s).", D3DErrorName(result));
    return cell;
}

int32_t KD3DFixedRenderInterface::GetFtGlyphAdvance(KFTFont& entry, int32_t fontIndex, const char* character)
{
    if (fontIndex < 0 || fontIndex >= device->ftFonts.Count() || !device->ftFonts[fontIndex])
        return 0;
    return device->ftFonts[fontIndex]->GetAdvance(character);
}

void KD3DFixedRenderInterface::SetPaletteBaseColor(KPalletteTexture& palette, float r, float g, float b)
{
    if (!palette.texture || !FindTextureResource(palette.texture))
        return;
    const int32_t index = palette.generatorIndex == 1 ? 1 : 0;
    // A reference to the device's slot, so a generator made here stays there for later calls. Its
    // size comes from the palette that first needs it.
    KPaletteGenerator*& generator = device->palettes[index];
    if (!generator) {
        generator = new KPaletteGenerator;
        generator->width = palette.texture->uSize;
        generator->height = palette.texture->vSize;
    }
    // Components are expected in 0..1 and are truncated, not rounded: 0.5 becomes 127.
    BuildSatValPalette(*generator, int32_t(r * 255.0f), int32_t(g * 255.0f), int32_t(b * 255.0f));
    device->UploadPalette(palette, *generator);
    palette.changed = true;
}

bool KD3DFixedRenderInterface::UploadSwatchPixels(KTexture* texture, const uint32_t* pixels, int32_t x,
                                                  int32_t firstRow, int32_t width, int32_t rows)
{
    KD3DResource* found = FindTextureResource(texture);
    KD3DTextureResource* resource = found ? found->AsTexture() : nullptr;
    if (!resource || !resource->texture)
        return false;
    constexpr int32_t kRows = 20;
    Rect rect { x, 0, x + 16, kRows };
    if (width > 16)
        rect.right = x + width;
    // An image reaching past column 63 is moved left to end at the right edge: x = 50 and width 20
    // take columns 44 to 63.
    if (x + width > 63)
        rect = Rect { 64 - width, 0, 64, kRows };
    LockedRect locked;
    if (resource->texture->LockRect(0, locked, &rect, 0) != kOk)
        return false;
    const int32_t columns = std::max(16, width);
    int32_t next = 0;
    for (int32_t i = 0; i < kRows; ++i) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.bits) + size_t(i) * size_t(locked.pitch));
        // Pixels outside the image are written as 0, which clears what an earlier upload left in
        // the rectangle. The source advances only on pixels taken, so it must be tightly packed.
        // Both row bounds are exclusive: firstRow 4 and rows 5 fill rows 5 to 8.
        for (int32_t j = 0; j < columns; ++j)
            row[j] = firstRow < i && i < firstRow + rows && j < width ? pixels[next++] : 0;
    }
    (void)resource->texture->UnlockRect(0);
    return true;
}

bool KD3DFixedRenderInterface::SaveSurfaceToFile(const char* path)
{
    // Despite the general name, the surface saved is the device's back buffer. False means there
    // is none, its pixels could not be read, or the write failed.
    Surface* surface = device->backBuffer;
    std::vector<uint8_t> pixels;
    if (!surface || !device->GetDevice()->ReadPixels(*surface, pixels))
        return false;
    return WriteImageFile(path, ImageFileFormat::Tga, surface->Desc().width, surface->Desc().height, pixels);
}
