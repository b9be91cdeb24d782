// The render device's glyph and palette textures.

#include "KD3DRenderDevice.h"

#include "KClient.h"
#include "KD3DErrors.h"
#include "KFatal.h"
#include "KFont.h"
#include "KObjectManager.h"
#include "KTexture.h"

#include <algorithm>
#include <cstring>

using namespace plat::gfx;

namespace {

// The glyphs' text colour and border colour.
constexpr uint32_t kTextColor = 0xFFFFFFFF;
constexpr uint32_t kBorderColor = 0xFF1E1E1E;

// The client's records may come without texture objects: one is made.
KTexture* EnsureTextureObject(KTexture*& texture)
{
    // The reference writes the new object back into the caller's record, so a later rebuild finds
    // it and keeps using the same object and its resource handle.
    if (!texture)
        texture = Cast<KTexture>(CreateObject(&KTexture::StaticClass(), nullptr, nullptr, nullptr));
    return texture;
}

} // namespace

// A new texture resource for the object, with a one-level managed texture
// made with the creation retry of glyph and palette textures.
static KD3DTextureResource* MakeManagedTexture(KD3DRenderDevice& owner, KTexture& texture, uint32_t width,
                                               uint32_t height, uint32_t format)
{
    // The resource is tied to the texture object through resourceHandle. The palette and swatch
    // callers drop the returned pointer and find the resource again by that handle.
    auto* resource = new KD3DTextureResource(owner, texture.resourceHandle);
    Device* graphics = owner.GetDevice();
    const Result result = owner.resources.CreateWithRetry(
        RC_FontTexture,
        [&] { return graphics->CreateTexture(width, height, 1, 0, format, POOL_MANAGED, &resource->texture); },
        resource);
    if (result != kOk)
        FatalError("create texture for font failed.");
    return resource;
}

// Brings the device's font lists into step with the client's and rebuilds each font texture;
// palettes and swatches are created only while their handle has no resource. It can run again with
// a changed font count, because the Create methods replace whatever their slot holds.
void KD3DRenderDevice::BuildFontAndPaletteTextures()
{
    if (!client)
        return;
    // The lists hold owning raw pointers, so surplus entries are deleted before Resize drops their
    // slots. With five old fonts and three client fonts, slots 4 and 3 are freed.
    for (int32_t i = gdiFonts.Count() - 1; i >= client->fonts.Count(); --i)
        delete gdiFonts[i];
    const int32_t previousGdi = gdiFonts.Count();
    gdiFonts.Resize(client->fonts.Count());
    // New slots must be null, because CreateGdiFontTexture deletes the slot's old pointer before
    // storing its own.
    for (int32_t i = previousGdi; i < gdiFonts.Count(); ++i)
        gdiFonts[i] = nullptr;
    for (int32_t i = 0; i < client->fonts.Count(); ++i)
        CreateGdiFontTexture(client->fonts[i], i);

    for (int32_t i = ftFonts.Count() - 1; i >= client->ftFonts.Count(); --i)
        delete ftFonts[i];
    const int32_t previous = ftFonts.Count();
    ftFonts.Resize(client->ftFonts.Count());
    for (int32_t i = previous; i < ftFonts.Count(); ++i)
        ftFonts[i] = nullptr;
    for (int32_t i = 0; i < client->ftFonts.Count(); ++i)
        CreateFtFontTexture(client->ftFonts[i], i);

    // Filling runs at every call, even when the texture already existed. The second palette asks
    // for 20 columns and gets 32, since widths are rounded up to a power of two.
    if (CreatePaletteTexture(client->boxPallette, 256, 256))
        FillPaletteTexture(client->boxPallette, 0);
    if (CreatePaletteTexture(client->vPallette, 20, 256))
        FillPaletteTexture(client->vPallette, 1);
    CreateSwatchTexture(client->validateTex, 64);
    CreateSwatchTexture(client->pwdValidateTex, 64);
}

/// Font entries

void KD3DRenderDevice::CreateGdiFontTexture(KFont& entry, int32_t index)
{
    KTexture* texture = EnsureTextureObject(entry.texture);
    const int32_t height = entry.height;
    // A height of 0 or 1 would make height / 2 zero, and the cells-per-row division below would
    // divide by zero.
    if (!texture || height <= 1)
        return;
    // Small fonts get 32 heights per side and larger ones 16. Heights 20 and 40 both ask for 640
    // texels and round up to 1024.
    const int32_t size = int32_t(NextPowerOfTwo(uint32_t(height < 33 ? height * 32 : height * 16)));
    texture->uSize = size;
    texture->vSize = size;
    entry.halfCellUV = float(height) / float(size) * 0.5f;
    entry.cellUV = float(height) / float(size);
    // The loop below appends one origin per character, so old entries must go first or a rebuild
    // would leave stale origins at the front.
    entry.asciiOrigins.Empty();
    entry.cellOrigins.Clear();

    KD3DTextureResource* resource = MakeManagedTexture(*this, *texture, uint32_t(size), uint32_t(size), FMT_A4R4G4B4);
    LockedRect locked;
    if (Result result = resource->texture->LockRect(0, locked, nullptr, 0); result != kOk)
        RaiseErrorf("LockRect failed(%s).", D3DErrorName(result));

    font face;
    face.init(entry.chnFontFile.Text(), height, height, height, height, entry.isBorder, entry.borderWidth,
              entry.isBold);
    // ASCII cells are half as wide as high, and one fewer is used than fits. Height 20 in 1024
    // texels gives 1024 / 10 - 1 = 101 per row and (128 + 100) / 101 = 2 rows.
    entry.asciiPerRow = size / (height / 2) - 1;
    entry.asciiRows = (128 + entry.asciiPerRow - 1) / entry.asciiPerRow;
    for (int32_t c = 0; c < 128; ++c) {
        const int32_t x = c % entry.asciiPerRow * height / 2;
        const int32_t y = c / entry.asciiPerRow * height;
        const char text[2] = { char(c), 0 };
        KChar_Image record {};
        face.Rasterize(text, locked, x, y, kTextColor, kBorderColor, record, false);
        // Pushed whether or not the character was rasterized, so the index into asciiOrigins is
        // the character code.
        entry.asciiOrigins.Push(KVector2 { float(x) / float(size), float(y) / float(size) });
    }

    if (Result result = resource->texture->UnlockRect(0); result != kOk)
        RaiseErrorf("LockRect failed(%s).", D3DErrorName(result));
    entry.textureSize = size;
    entry.dynamicTopV = float(entry.asciiRows * height) / float(size);
    // Full cells are square and so is the texture, so one quotient counts both columns and rows.
    // With height 20 and size 1024 it is 51, and two ASCII rows leave 49 free.
    entry.cellsPerRow = size / height;
    entry.freeRows = entry.cellsPerRow - entry.asciiRows;
    // The new texture holds only the ASCII block, so records of glyphs placed in the former one no
    // longer apply.
    entry.glyphCodes.Empty();
    entry.glyphStamps.Empty();

    delete gdiFonts[index];
    gdiFonts[index] = new GdiFont(height, height, entry.engFace.Text(), entry.engFontFile.Text(), entry.isBorder,
                                  entry.isBold, entry.isNScale);
}

void KD3DRenderDevice::CreateFtFontTexture(KFTFont& entry, int32_t index)
{
    KTexture* texture = EnsureTextureObject(entry.texture);
    if (!texture)
        return;
    const int32_t height = entry.height;
    // The cell is 2 or 4 texels higher than the font: height 16 gives 20, and 17 gives 19.
    const int32_t cellHeight = height % 4 == 0 ? height + 4 : height + 2;
    const int32_t size = int32_t(NextPowerOfTwo(uint32_t(cellHeight < 33 ? cellHeight * 32 : cellHeight * 16)));
    texture->uSize = size;
    texture->vSize = size;
    entry.cellHeight = cellHeight;

    KD3DTextureResource* resource = MakeManagedTexture(*this, *texture, uint32_t(size), uint32_t(size), FMT_A4R4G4B4);
    LockedRect locked;
    if (Result result = resource->texture->LockRect(0, locked, nullptr, 0); result != kOk)
        RaiseErrorf("LockRect failed(%s).", D3DErrorName(result));

    // Allocated on the heap, unlike the GDI path's local face, because ftFonts keeps it after this
    // method ends.
    auto* face = new font;
    face->init(entry.chnFontFile.Text(), cellHeight, cellHeight, height, height, entry.isBorder, entry.borderWidth,
               entry.isBold);

    entry.byteMap.Clear();
    int32_t x = 0;
    int32_t rowTop = 0;
    entry.asciiRowHeight = 0;
    const float texels = float(size);
    for (int32_t c = 0; c < 128; ++c) {
        // The wrap test reserves a full cell height as width, before the glyph's real width is
        // known. With size 1024 and cell 20, a new row starts once x passes 1004. The row step is
        // the tallest glyph so far plus a one-texel gap.
        if (size < cellHeight + x) {
            rowTop += entry.asciiRowHeight + 1;
            x = 0;
        }
        KChar_Image record {};
        record.height = cellHeight;
        record.width = height / 2;
        record.reserved0 = height;
        record.uLeft = float(x) / texels;
        record.vTop = float(rowTop) / texels;
        record.uRight = float(x + height / 2) / texels;
        record.vBottom = float(rowTop + height) / texels;
        const char text[2] = { char(c), 0 };
        // A character that fails gets no byteMap entry and does not move x, so the next one takes
        // its place.
        if (!face->Rasterize(text, locked, x, rowTop, kTextColor, kBorderColor, record, false))
            continue;
        if (c == ' ') {
            record.advance = height / 2;
            record.offsetX = 0;
        }
        // asciiRowHeight is a running maximum over all rows and is never reset, so the current
        // glyph's height always fits within it.
        const int32_t needed = record.reserved0 + record.reserved2;
        entry.asciiRowHeight = std::max(entry.asciiRowHeight, needed);
        record.height = std::max(record.height, needed);
        // The right and bottom edges set before rasterizing were estimates; they are computed
        // again from the record's width and the row height reached so far.
        record.uRight = float(x + record.width) / texels;
        x += record.width + 1;
        record.vBottom = float(rowTop + entry.asciiRowHeight) / texels;
        entry.byteMap.Set(uint8_t(c), record);
    }

    entry.dynamicTop = rowTop + entry.asciiRowHeight + 1;
    if (Result result = resource->texture->UnlockRect(0); result != kOk)
        RaiseErrorf("LockRect failed(%s).", D3DErrorName(result));
    entry.maxBearingY = 0;
    entry.maxGlyphHeight = 0;
    entry.cellsPerRow = size / cellHeight;
    // Whole cells that fit under the ASCII block. With size 1024, dynamicTop 45 and cell 20, that
    // is 979 / 20 = 48 rows.
    entry.dynamicRows = (size - entry.dynamicTop) / cellHeight;
    entry.wideMap.Clear();
    entry.lastUseMap.Clear();
    entry.indexMap.Clear();

    delete ftFonts[index];
    ftFonts[index] = face;
}

/// Palettes

bool KD3DRenderDevice::CreatePaletteTexture(KPalletteTexture& palette, int32_t width, int32_t height)
{
    KTexture* texture = EnsureTextureObject(palette.texture);
    if (!texture)
        return false;
    // An existing resource is kept as it is, so the requested size counts only at the first
    // creation.
    if (resources.FindResource(texture->resourceHandle))
        return true;
    const int32_t textureWidth = int32_t(NextPowerOfTwo(uint32_t(width)));
    texture->uSize = textureWidth;
    texture->vSize = height;
    palette.width = textureWidth;
    palette.height = height;
    palette.pixels.Resize(textureWidth * height);
    MakeManagedTexture(*this, *texture, uint32_t(textureWidth), uint32_t(height), FMT_A8R8G8B8);
    return true;
}

// Needs CreatePaletteTexture to have run, since it takes the size from the texture object and
// refuses a texture without a resource. Generator 0 makes the saturation and value square for red,
// generator 1 the hue strip. The previous generator in the slot is freed first.
bool KD3DRenderDevice::FillPaletteTexture(KPalletteTexture& palette, int32_t generator)
{
    if (!palette.texture || !resources.FindResource(palette.texture->resourceHandle) || generator < 0
        || generator > 1)
        return false;
    delete palettes[generator];
    palettes[generator] = new KPaletteGenerator;
    palettes[generator]->width = palette.texture->uSize;
    palettes[generator]->height = palette.texture->vSize;
    if (generator == 0)
        BuildSatValPalette(*palettes[generator], 255, 0, 0);
    else
        BuildHuePalette(*palettes[generator]);
    palette.generatorIndex = generator;
    UploadPalette(palette, *palettes[generator]);
    return true;
}

// Writes the generator's pixels both to the texture and to palette.pixels, which keeps a copy
// readable without locking. Without a texture resource it returns quietly and changes neither.
void KD3DRenderDevice::UploadPalette(KPalletteTexture& palette, const KPaletteGenerator& generator)
{
    KD3DResource* found = palette.texture ? resources.FindResource(palette.texture->resourceHandle) : nullptr;
    KD3DTextureResource* resource = found ? found->AsTexture() : nullptr;
    if (!resource || !resource->texture)
        return;
    LockedRect locked;
    if (Result result = resource->texture->LockRect(0, locked, nullptr, 0); result != kOk)
        RaiseErrorf("LockRect failed(%s).", D3DErrorName(result));
    const int32_t width = generator.width;
    palette.pixels.Resize(width * generator.height);
    for (int32_t row = 0; row < generator.height; ++row) {
        // Rows are copied singly because the locked pitch may exceed width * 4 bytes; the source
        // and the kept copy are tightly packed.
        const uint32_t* source = generator.pixels.Data() + row * width;
        std::memcpy(static_cast<uint8_t*>(locked.bits) + size_t(row) * size_t(locked.pitch), source,
                    size_t(width) * 4);
        std::memcpy(palette.pixels.Data() + row * width, source, size_t(width) * 4);
    }
    if (Result result = resource->texture->UnlockRect(0); result != kOk)
        RaiseErrorf("LockRect failed(%s).", D3DErrorName(result));
}

// Makes a square texture resource only; no pixels are written here. True also means that the
// resource was already there.
bool KD3DRenderDevice::CreateSwatchTexture(KTexture*& texture, int32_t size)
{
    if (!EnsureTextureObject(texture))
        return false;
    if (resources.FindResource(texture->resourceHandle))
        return true;
    const uint32_t edge = NextPowerOfTwo(uint32_t(size));
    texture->uSize = int32_t(edge);
    texture->vSize = int32_t(edge);
    MakeManagedTexture(*this, *texture, edge, edge, FMT_A8R8G8B8);
    return true;
}
