/*
 * Decodes a BMP file held in memory into 32-bit pixels, top row first, with alpha in the high byte
 * followed by red, green and blue. ReadLayout checks the headers and fills a Layout, from which
 * the later steps take their offsets and sizes. The pixel data is then measured, by RowsFit for
 * plain rows or by a pass of DecodeRunLengths without a bitmap, before the pixels are allocated
 * and filled. A file that fails a check is refused as a whole.
 */
#include "BitmapFile.h"

#include <algorithm>
#include <bit>

namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr size_t kCoreHeaderSize = 12;
constexpr size_t kInfoHeaderSize = 40;
// Bounds both sides, so the pixels take at most 16384 * 16384 * 4 bytes, which is 1 GiB, and the
// size products below stay in range.
constexpr int32_t kMaxSide = 16384;
constexpr uint32_t kOpaqueBlack = 0xFF000000u;

enum Compression : uint32_t {
    BC_None = 0,
    BC_Rle8 = 1,
    BC_Rle4 = 2,
    BC_BitFields = 3,
    BC_AlphaBitFields = 6,
};

// Joins the bytes low first, so neither alignment nor the machine's byte order matters. The caller
// makes sure that four bytes are there.
uint32_t Read32(const uint8_t* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

uint32_t Read16(const uint8_t* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8;
}

// One colour channel of a bit-field pixel, scaled to 8 bits.
struct Channel {
    uint32_t mask { 0 };
    int shift { 0 };
    uint64_t top { 0 };

    // A zero mask keeps shift at 0, because countr_zero would give 32 and a shift by that is
    // undefined. The members must stay declared in this order, as top is computed from shift.
    explicit Channel(uint32_t bits)
        : mask(bits)
        , shift(bits ? std::countr_zero(bits) : 0)
        , top(bits >> shift)
    {
    }
    // Mask 0x7C00 has shift 10 and top 31, so a stored 16 becomes 16 * 255 / 31 = 131. The product
    // is 64 bits wide because a wide mask would overflow 32.
    uint32_t Extract(uint32_t pixel, uint32_t absent) const
    {
        return mask ? uint32_t(uint64_t((pixel & mask) >> shift) * 255 / top) : absent;
    }
};

struct Layout {
    int32_t width { 0 };
    // Negative when the file stores its top row first.
    int32_t height { 0 };
    uint32_t bitsPerPixel { 0 };
    uint32_t compression { BC_None };
    size_t pixelOffset { 0 };
    size_t paletteStart { 0 };
    size_t paletteEntrySize { 4 };
    uint32_t paletteCount { 0 };
    // Red, green, blue, alpha; used for 16 and 32 bits.
    uint32_t masks[4] {};
    bool masksGiven { false };
};

// On true the palette lies inside the file and pixelOffset is at most size, so the later
// subtractions from size cannot wrap.
bool ReadLayout(const uint8_t* file, size_t size, Layout& layout)
{
    if (size < kFileHeaderSize + 4 || file[0] != 'B' || file[1] != 'M')
        return false;
    layout.pixelOffset = Read32(file + 10);
    size_t infoSize = Read32(file + 14);
    if (infoSize > size - kFileHeaderSize)
        return false;
    const uint8_t* info = file + kFileHeaderSize;
    uint32_t paletteUsed = 0;
    // The 12-byte header has unsigned 16-bit sides, so its rows are always bottom-up, and it has
    // neither a compression field nor a colour count.
    if (infoSize == kCoreHeaderSize) {
        layout.width = int32_t(Read16(info + 4));
        layout.height = int32_t(Read16(info + 6));
        layout.bitsPerPixel = Read16(info + 10);
        layout.paletteEntrySize = 3;
    } else if (infoSize >= kInfoHeaderSize) {
        layout.width = int32_t(Read32(info + 4));
        layout.height = int32_t(Read32(info + 8));
        layout.bitsPerPixel = Read16(info + 14);
        layout.compression = Read32(info + 16);
        paletteUsed = Read32(info + 32);
    } else {
        return false;
    }
    layout.paletteStart = kFileHeaderSize + infoSize;

    bool bitFields = layout.compression == BC_BitFields || layout.compression == BC_AlphaBitFields;
    if (bitFields) {
        // A plain info header keeps the masks after itself; the later headers
        // hold them inside.
        size_t maskCount = layout.compression == BC_AlphaBitFields ? 4 : 3;
        const uint8_t* masks = info + kInfoHeaderSize;
        if (infoSize == kInfoHeaderSize) {
            if (maskCount * 4 > size - layout.paletteStart)
                return false;
            layout.paletteStart += maskCount * 4;
        } else {
            // Here the header's size decides, not the compression: 52 bytes hold three masks, 56
            // or more hold four, and anything between 40 and 52 is refused below.
            maskCount = infoSize >= kInfoHeaderSize + 16 ? 4 : infoSize >= kInfoHeaderSize + 12 ? 3 : 0;
        }
        if (maskCount < 3)
            return false;
        for (size_t i = 0; i < maskCount; ++i)
            layout.masks[i] = Read32(masks + i * 4);
        layout.masksGiven = true;
    }

    if (layout.width <= 0 || layout.width > kMaxSide || layout.height == 0 || layout.height > kMaxSide
        || layout.height < -kMaxSide)
        return false;
    bool bottomUp = layout.height > 0;
    switch (layout.compression) {
    case BC_None:
        if (layout.bitsPerPixel != 1 && layout.bitsPerPixel != 4 && layout.bitsPerPixel != 8
            && layout.bitsPerPixel != 16 && layout.bitsPerPixel != 24 && layout.bitsPerPixel != 32)
            return false;
        break;
    case BC_Rle8:
        if (layout.bitsPerPixel != 8 || !bottomUp)
            return false;
        break;
    case BC_Rle4:
        if (layout.bitsPerPixel != 4 || !bottomUp)
            return false;
        break;
    case BC_BitFields:
    case BC_AlphaBitFields:
        if (layout.bitsPerPixel != 16 && layout.bitsPerPixel != 32)
            return false;
        break;
    default:
        return false;
    }

    if (layout.bitsPerPixel <= 8) {
        uint32_t most = 1u << layout.bitsPerPixel;
        // A count of 0 means a full palette, and a larger count is cut to what the bits can
        // address: 300 colours at 4 bits become 16.
        layout.paletteCount = paletteUsed == 0 || paletteUsed > most ? most : paletteUsed;
        if (layout.paletteStart > size
            || size_t(layout.paletteCount) * layout.paletteEntrySize > size - layout.paletteStart)
            return false;
    }
    if (!layout.masksGiven) {
        // 16 bits default to 5-5-5 without alpha; 32 bits keep their fourth
        // byte as alpha.
        static constexpr uint32_t masks16[4] { 0x7C00, 0x03E0, 0x001F, 0 };
        static constexpr uint32_t masks32[4] { 0xFF0000, 0xFF00, 0xFF, 0xFF000000u };
        // 24-bit and palette pictures get the 32-bit masks too, but DecodeRows does not use them
        // for those.
        std::copy_n(layout.bitsPerPixel == 16 ? masks16 : masks32, 4, layout.masks);
    }
    return layout.pixelOffset <= size;
}

// Always 256 entries, the ones the file lacks opaque black.
std::vector<uint32_t> ReadPalette(const uint8_t* file, const Layout& layout)
{
    std::vector<uint32_t> palette(256, kOpaqueBlack);
    const uint8_t* entry = file + layout.paletteStart;
    // Entries are stored blue, green, red; a fourth byte, where there is one, is skipped.
    for (uint32_t i = 0; i < layout.paletteCount; ++i, entry += layout.paletteEntrySize)
        palette[i] = kOpaqueBlack | uint32_t(entry[2]) << 16 | uint32_t(entry[1]) << 8 | entry[0];
    return palette;
}

size_t RowStride(const Layout& layout)
{
    // Rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, and (120 + 31) / 32
    // * 4 gives 16 bytes.
    return (size_t(layout.width) * layout.bitsPerPixel + 31) / 32 * 4;
}

// Whether the file holds every row; checked before the pixels are made.
bool RowsFit(size_t size, const Layout& layout, int32_t rows)
{
    return RowStride(layout) * size_t(rows) <= size - layout.pixelOffset;
}

// Needs RowsFit to have passed and the pixels to be allocated, since nothing is checked here.
bool DecodeRows(const uint8_t* file, const Layout& layout, const std::vector<uint32_t>& palette,
                DecodedBitmap& bitmap)
{
    int32_t rows = bitmap.Rows();
    size_t width = size_t(layout.width);
    size_t stride = RowStride(layout);
    const Channel red(layout.masks[0]), green(layout.masks[1]), blue(layout.masks[2]), alpha(layout.masks[3]);
    uint32_t bits = layout.bitsPerPixel;
    for (int32_t row = 0; row < rows; ++row) {
        const uint8_t* source = file + layout.pixelOffset + stride * size_t(row);
        int32_t targetRow = layout.height > 0 ? rows - 1 - row : row;
        uint32_t* target = bitmap.pixels.data() + size_t(targetRow) * width;
        for (size_t x = 0; x < width; ++x) {
            if (bits <= 8) {
                size_t bit = x * bits;
                // The leftmost pixel sits in the highest bits. At 4 bits, x = 3 starts at bit 12,
                // so byte 1 is shifted by 8 - 4 - 4 = 0 and its low half is the index.
                uint32_t index = (source[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                target[x] = palette[index];
            } else if (bits == 24) {
                const uint8_t* at = source + x * 3;
                target[x] = kOpaqueBlack | uint32_t(at[2]) << 16 | uint32_t(at[1]) << 8 | at[0];
            } else {
                uint32_t pixel = bits == 16 ? Read16(source + x * 2) : Read32(source + x * 4);
                // A missing alpha mask makes the pixel opaque, while a missing colour mask leaves
                // that colour at 0.
                target[x] = alpha.Extract(pixel, 0xFF) << 24 | red.Extract(pixel, 0) << 16
                    | green.Extract(pixel, 0) << 8 | blue.Extract(pixel, 0);
            }
        }
    }
    return true;
}

// RLE8 and RLE4, rows bottom-up. Runs past a row's end are clipped; the data
// must reach the end-of-bitmap mark or finish the last row. Without a
// bitmap the data is only checked, so that a damaged file is refused
// before its pixels are made.
bool DecodeRunLengths(const uint8_t* file, size_t size, const Layout& layout,
                      const std::vector<uint32_t>& palette, DecodedBitmap* bitmap)
{
    const bool four = layout.compression == BC_Rle4;
    const int32_t rows = layout.height;
    const int32_t width = layout.width;
    const uint8_t* data = file + layout.pixelOffset;
    const size_t count = size - layout.pixelOffset;
    size_t at = 0;
    int32_t x = 0;
    int32_t y = 0;
    auto put = [&](uint32_t index) {
        if (bitmap && x >= 0 && x < width && y < rows)
            bitmap->pixels[size_t(rows - 1 - y) * size_t(width) + size_t(x)] = palette[index];
        // x moves on even for a clipped pixel, so the checking pass and the drawing pass walk the
        // data alike.
        ++x;
    };
    while (y < rows) {
        if (count - at < 2)
            return false;
        uint32_t first = data[at];
        uint32_t second = data[at + 1];
        at += 2;
        if (first > 0) {
            // A run repeats its second byte. In RLE4 that byte holds two colours taken in turn: 5
            // pixels of 0x3A are 3, A, 3, A, 3.
            for (uint32_t i = 0; i < first; ++i)
                put(four ? (i % 2 == 0 ? second >> 4 : second & 0x0F) : second);
            continue;
        }
        if (second == 0) {
            x = 0;
            ++y;
        } else if (second == 1) {
            return true;
        } else if (second == 2) {
            if (count - at < 2)
                return false;
            // A jump to the right and upwards; the pixels it passes over keep the black they were
            // filled with.
            x += data[at];
            y += data[at + 1];
            at += 2;
        } else {
            size_t bytes = four ? (second + 1) / 2 : second;
            // Literal pixels are padded to an even number of bytes: 5 RLE4 pixels need 3 bytes and
            // take up 4.
            size_t padded = (bytes + 1) & ~size_t(1);
            if (padded > count - at)
                return false;
            for (uint32_t i = 0; i < second; ++i)
                put(four ? (i % 2 == 0 ? data[at + i / 2] >> 4 : data[at + i / 2] & 0x0F) : data[at + i]);
            at += padded;
        }
    }
    return true;
}

} // namespace

// The bitmap is only to be used on true: its width and height are already set when the pixel data
// is refused.
bool DecodeBitmapFile(const uint8_t* file, size_t size, DecodedBitmap& bitmap)
{
    Layout layout;
    if (!file || !ReadLayout(file, size, layout))
        return false;
    bitmap.width = layout.width;
    bitmap.height = layout.height;
    std::vector<uint32_t> palette = ReadPalette(file, layout);
    const bool runLengths = layout.compression == BC_Rle8 || layout.compression == BC_Rle4;
    // A few bytes can claim a picture of a gigabyte: the data is checked
    // before the pixels are made.
    if (runLengths ? !DecodeRunLengths(file, size, layout, palette, nullptr) : !RowsFit(size, layout, bitmap.Rows()))
        return false;
    bitmap.pixels.assign(size_t(layout.width) * size_t(bitmap.Rows()), kOpaqueBlack);
    if (runLengths)
        return DecodeRunLengths(file, size, layout, palette, &bitmap);
    return DecodeRows(file, layout, palette, bitmap);
}
