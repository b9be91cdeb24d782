/*
 * Builds small BMP files in memory, one for each supported mix of header, depth and compression,
 * and checks what DecodeBitmapFile makes of them. A Kind holds the settings, EncodeRows turns
 * pixel values into stored rows, and BuildBmp puts headers, masks and colour table in front. Cases
 * pairs each file with the pixels it must give, and four of the tests loop over that list. The
 * other two build damaged or unsupported files straight from a Kind and expect a refusal.
 */
#include "BitmapFile.h"

#include "ImageFiles.h"
#include "SplashScreen.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using image_files::Bytes;
using image_files::Put16;
using image_files::Put32;

constexpr uint32_t kBmpRed = 0xFFFF0000u;
constexpr uint32_t kBmpGreen = 0xFF00FF00u;
constexpr uint32_t kBmpBlue = 0xFF0000FFu;
constexpr uint32_t kBmpWhite = 0xFFFFFFFFu;
constexpr uint32_t kBmpYellow = 0xFFFFFF00u;
constexpr uint32_t kBmpBlack = 0xFF000000u;

// Every picture is 3 by 2; rows listed from the top.
constexpr int32_t kWidth = 3;
constexpr int32_t kRows = 2;
const std::vector<uint32_t> kPalette { kBmpYellow, kBmpRed, kBmpGreen, kBmpBlue, kBmpWhite };
// Indices into kPalette: 1 2 3 over 4 0 1 gives red, green, blue over white, yellow, red, which is
// kPicture. Change one of the three tables and the others must follow.
const std::vector<uint32_t> kGrid { 1, 2, 3, 4, 0, 1 };
const std::vector<uint32_t> kPicture { kBmpRed, kBmpGreen, kBmpBlue, kBmpWhite, kBmpYellow, kBmpRed };

// Settings shared by EncodeRows and BuildBmp, which must get the same Kind so that pixel data and
// headers agree. The setters return the object itself, so a case can be written as one chained
// expression.
struct Kind {
    uint32_t infoSize { 40 };
    uint16_t bits { 24 };
    uint32_t compression { 0 };
    bool topDown { false };
    std::vector<uint32_t> palette;
    // At 0, BuildBmp writes the size of the palette instead, so a real 0 in the file has to be
    // patched in afterwards.
    uint32_t paletteUsed { 0 };
    // After a 40-byte header, or inside a longer one.
    std::vector<uint32_t> masks;

    Kind& SetInfoSize(uint32_t value) { infoSize = value; return *this; }
    Kind& SetBits(uint16_t value) { bits = value; return *this; }
    Kind& SetCompression(uint32_t value) { compression = value; return *this; }
    Kind& SetTopDown(bool value) { topDown = value; return *this; }
    Kind& SetPalette(std::vector<uint32_t> value) { palette = std::move(value); return *this; }
    Kind& SetPaletteUsed(uint32_t value) { paletteUsed = value; return *this; }
    Kind& SetMasks(std::vector<uint32_t> value) { masks = std::move(value); return *this; }
};

// Headers, colour table and masks, then the pixel data as given.
Bytes BuildBmp(const Kind& kind, const Bytes& pixelData)
{
    bool core = kind.infoSize == 12;
    // A 12-byte core header goes with colour table entries of three bytes; the longer headers use
    // four, the last of which stays 0 here.
    size_t entrySize = core ? 3 : 4;
    // Masks need room of their own only behind a 40-byte header. In a longer header the same
    // offset, 54, already lies inside infoSize, so counting them again would shift the palette and
    // pixels.
    size_t masksAfter = kind.infoSize == 40 ? kind.masks.size() * 4 : 0;
    size_t paletteStart = 14 + kind.infoSize + masksAfter;
    // With a 40-byte header and five colours this is 14 + 40 + 5 * 4 = 74.
    size_t pixelOffset = paletteStart + kind.palette.size() * entrySize;
    Bytes file(pixelOffset, 0);
    file[0] = 'B';
    file[1] = 'M';
    Put32(file, 10, uint32_t(pixelOffset));
    Put32(file, 14, kind.infoSize);
    // A negative height is how the format marks rows stored from the top.
    int32_t height = kind.topDown ? -kRows : kRows;
    if (core) {
        Put16(file, 18, kWidth);
        Put16(file, 20, uint32_t(height));
        Put16(file, 22, 1);
        Put16(file, 24, kind.bits);
    } else {
        Put32(file, 18, kWidth);
        Put32(file, 22, uint32_t(height));
        Put16(file, 26, 1);
        Put16(file, 28, kind.bits);
        Put32(file, 30, kind.compression);
        Put32(file, 34, uint32_t(pixelData.size()));
        Put32(file, 46, kind.paletteUsed ? kind.paletteUsed : uint32_t(kind.palette.size()));
        for (size_t i = 0; i < kind.masks.size(); ++i)
            Put32(file, 54 + i * 4, kind.masks[i]);
    }
    for (size_t i = 0; i < kind.palette.size(); ++i) {
        size_t at = paletteStart + i * entrySize;
        // Entries are stored blue, green, red, so the low byte of the 0xAARRGGBB value goes first.
        file[at] = uint8_t(kind.palette[i]);
        file[at + 1] = uint8_t(kind.palette[i] >> 8);
        file[at + 2] = uint8_t(kind.palette[i] >> 16);
    }
    // The pixel data is appended only below, so its size is added here to give the full file size.
    Put32(file, 2, uint32_t(file.size() + pixelData.size()));
    file.insert(file.end(), pixelData.begin(), pixelData.end());
    return file;
}

// Uncompressed rows, padded to 4 bytes, stored in the kind's row order; the
// raw value of each pixel comes from raw(x, row from the top).
Bytes EncodeRows(const Kind& kind, const std::function<uint32_t(int32_t, int32_t)>& raw)
{
    // Rounds the bits of a row up to whole 32-bit words: 3 pixels of 4 bits are 12 bits, so 4
    // bytes; of 16 bits 48, so 8 bytes; of 24 bits 72, so 12 bytes.
    size_t stride = (size_t(kWidth) * kind.bits + 31) / 32 * 4;
    Bytes data(stride * kRows, 0);
    for (int32_t stored = 0; stored < kRows; ++stored) {
        // Bottom-up files store row 1 first and row 0 second; top-down files keep the order.
        int32_t row = kind.topDown ? stored : kRows - 1 - stored;
        uint8_t* line = &data[size_t(stored) * stride];
        for (int32_t x = 0; x < kWidth; ++x) {
            uint32_t value = raw(x, row);
            size_t bit = size_t(x) * kind.bits;
            if (kind.bits < 8) {
                // The leftmost pixel takes the highest bits. At 4 bits, pixel 0 is shifted by 4
                // and pixel 1 by 0, so the row 4 0 1 becomes 0x40 0x10. The OR relies on the data
                // starting out as zeros.
                line[bit / 8] |= uint8_t(value << (8 - kind.bits - bit % 8));
            } else {
                for (size_t i = 0; i < size_t(kind.bits) / 8; ++i)
                    line[bit / 8 + i] = uint8_t(value >> (8 * i));
            }
        }
    }
    return data;
}

uint32_t GridIndex(int32_t x, int32_t row)
{
    return kGrid[size_t(row * kWidth + x)];
}

// Packs an opaque colour into the masks' places.
uint32_t Pack(uint32_t color, const std::vector<uint32_t>& masks)
{
    uint32_t packed = 0;
    for (int channel = 0; channel < 4; ++channel) {
        // With three masks the alpha channel counts as 0 and leaves no bits in the packed value.
        uint32_t mask = channel < int(masks.size()) ? masks[size_t(channel)] : 0;
        if (!mask)
            continue;
        // Red, green, blue, then alpha.
        uint32_t value = channel == 3 ? color >> 24 : (color >> (16 - 8 * channel)) & 0xFF;
        // Moves the channel to the mask's lowest bit and scales it to the mask's width. For green
        // 255 and mask 0x07E0 the shift is 5 and top is 63, so 255 * 63 / 255 = 63 lands as
        // 0x07E0. The picture's channels are all 0 or 255, so the scaling loses nothing.
        int shift = __builtin_ctz(mask);
        uint32_t top = mask >> shift;
        packed |= (value * top / 255) << shift;
    }
    return packed;
}

// The name is more than a label for failures: TopDownKeepsItsNegativeHeight looks for "top-down"
// in it, so a case must carry those words exactly when its rows are stored from the top.
struct Case {
    const char* name;
    Bytes file;
    std::vector<uint32_t> expected;   // rows from the top
};

std::vector<Case> Cases()
{
    std::vector<Case> cases;
    auto paletted = [&](const char* name, Kind kind) {
        // Five colours are fewer than 4 or 8 bits can index, so these files also have a colour
        // table shorter than the full one.
        kind.palette = kPalette;
        Bytes data = EncodeRows(kind, GridIndex);
        cases.push_back({ name, BuildBmp(kind, data), kPicture });
    };
    auto direct = [&](const char* name, Kind kind, std::vector<uint32_t> masks) {
        // The masks given to this helper only steer Pack. They reach the file only if the Kind
        // holds them too, which is why the cases with bit fields name them twice.
        Bytes data = EncodeRows(kind, [&](int32_t x, int32_t row) {
            return Pack(kPicture[size_t(row * kWidth + x)], masks);
        });
        cases.push_back({ name, BuildBmp(kind, data), kPicture });
    };

    {
        // One bit can index just two colours, so this case has a checkerboard of its own: 0 1 0
        // over 1 0 1, red for 0 and white for 1.
        Kind kind = Kind().SetBits(1).SetPalette({ kBmpRed, kBmpWhite });
        Bytes data = EncodeRows(kind, [](int32_t x, int32_t row) { return uint32_t((x + row) % 2); });
        cases.push_back({ "1-bit", BuildBmp(kind, data), { kBmpRed, kBmpWhite, kBmpRed, kBmpWhite, kBmpRed, kBmpWhite } });
    }
    paletted("4-bit", Kind().SetBits(4));
    paletted("4-bit top-down", Kind().SetBits(4).SetTopDown(true));
    paletted("8-bit with 5 colours used", Kind().SetBits(8).SetPaletteUsed(5));
    {
        Kind kind = Kind().SetBits(8);
        kind.palette = kPalette;
        kind.palette.resize(256, 0);
        kind.paletteUsed = 0;   // 0: all 256
        Bytes data = EncodeRows(kind, GridIndex);
        Bytes file = BuildBmp(kind, data);
        // BuildBmp has written 256 here, because a paletteUsed of 0 makes it take the palette's
        // size. The case needs the 0 itself in the file.
        Put32(file, 46, 0);
        cases.push_back({ "8-bit with the full table", file, kPicture });
    }
    {
        Kind kind = Kind().SetInfoSize(12).SetBits(8);
        kind.palette = kPalette;
        // The core header has no field for the number of colours used, so the table is written in
        // full: 256 entries of 3 bytes, putting the pixels at 14 + 12 + 768 = 794.
        kind.palette.resize(256, 0);
        cases.push_back({ "8-bit core header", BuildBmp(kind, EncodeRows(kind, GridIndex)), kPicture });
    }
    direct("16-bit 5-5-5", Kind().SetBits(16), { 0x7C00, 0x03E0, 0x001F });
    direct("16-bit fields 5-6-5", Kind().SetBits(16).SetCompression(3).SetMasks({ 0xF800, 0x07E0, 0x001F }),
           { 0xF800, 0x07E0, 0x001F });
    direct("24-bit", Kind().SetBits(24), { 0xFF0000, 0xFF00, 0xFF });
    direct("24-bit top-down", Kind().SetBits(24).SetTopDown(true), { 0xFF0000, 0xFF00, 0xFF });
    direct("24-bit core header", Kind().SetInfoSize(12).SetBits(24), { 0xFF0000, 0xFF00, 0xFF });
    direct("32-bit", Kind().SetBits(32), { 0xFF0000, 0xFF00, 0xFF, 0xFF000000u });
    {
        // Red sits in the low byte here, the reverse of the plain 32-bit layout, so a decoder that
        // ignored the masks would swap red and blue.
        std::vector<uint32_t> masks { 0xFF, 0xFF00, 0xFF0000, 0xFF000000u };
        direct("32-bit fields in a 124-byte header",
               Kind().SetInfoSize(124).SetBits(32).SetCompression(3).SetMasks(masks), masks);
        direct("32-bit fields top-down", Kind().SetBits(32).SetCompression(3).SetTopDown(true).SetMasks({ 0xFF, 0xFF00, 0xFF0000 }),
               { 0xFF, 0xFF00, 0xFF0000 });
        // Four masks behind a 40-byte header take 16 bytes, so the pixels start at 70.
        direct("32-bit alpha fields", Kind().SetBits(32).SetCompression(6).SetMasks(masks), masks);
    }

    // Data is a list of byte pairs, bottom row first: a count and an index make a run, 0 0 ends a
    // row and 0 1 ends the picture. After 0 3 come three plain indices and one padding byte. In
    // the delta case 0 2 1 0 moves one pixel right and no rows, and the pixel passed over is
    // expected as opaque black, not as palette entry 0, which is yellow.
    Kind rle8 = Kind().SetBits(8).SetCompression(1).SetPalette(kPalette);
    // Bottom row 4 0 1 as an absolute run (padded), top row 1 2 3 as runs.
    cases.push_back({ "RLE8",
                      BuildBmp(rle8, { 0, 3, 4, 0, 1, 0, 0, 0, 1, 1, 1, 2, 1, 3, 0, 0, 0, 1 }),
                      kPicture });
    // A delta skips the bottom middle pixel; a run of 3 fills the top row.
    cases.push_back({ "RLE8 with a delta",
                      BuildBmp(rle8, { 1, 4, 0, 2, 1, 0, 1, 1, 0, 0, 3, 2, 0, 1 }),
                      { kBmpGreen, kBmpGreen, kBmpGreen, kBmpWhite, kBmpBlack, kBmpRed } });
    // Each index is half a byte, high half first: 0 3 0x40 0x10 is the plain run 4 0 1, already an
    // even two bytes and so without padding. 2 0x12 then gives 1 and 2, and 1 0x30 gives a single
    // 3.
    Kind rle4 = Kind().SetBits(4).SetCompression(2).SetPalette(kPalette);
    cases.push_back({ "RLE4",
                      BuildBmp(rle4, { 0, 3, 0x40, 0x10, 0, 0, 2, 0x12, 1, 0x30, 0, 0, 0, 1 }),
                      kPicture });
    return cases;
}

} // namespace

TEST(BitmapFileTest, EveryKindDecodesToTheSamePixels)
{
    for (const Case& c : Cases()) {
        DecodedBitmap bitmap;
        ASSERT_TRUE(DecodeBitmapFile(c.file.data(), c.file.size(), bitmap)) << c.name;
        EXPECT_EQ(bitmap.width, kWidth) << c.name;
        // Rows() is positive for both row orders; the sign of height is checked in the next test.
        EXPECT_EQ(bitmap.Rows(), kRows) << c.name;
        EXPECT_EQ(bitmap.pixels, c.expected) << c.name;
    }
}

TEST(BitmapFileTest, TopDownKeepsItsNegativeHeight)
{
    for (const Case& c : Cases()) {
        DecodedBitmap bitmap;
        ASSERT_TRUE(DecodeBitmapFile(c.file.data(), c.file.size(), bitmap)) << c.name;
        bool topDown = std::string(c.name).find("top-down") != std::string::npos;
        EXPECT_EQ(bitmap.height, topDown ? -kRows : kRows) << c.name;
    }
}

TEST(BitmapFileTest, TruncatedFilesOfEveryKindAreRefused)
{
    for (const Case& c : Cases()) {
        // Two of the four offset bytes are enough, as the largest offset among the cases is 54 +
        // 1024 = 1078.
        size_t pixelOffset = c.file[10] | size_t(c.file[11]) << 8;
        size_t infoEnd = 14 + (c.file[14] | size_t(c.file[15]) << 8);
        // Cuts to nothing, one byte short of the 14-byte file header, one short of the info
        // header, one short of the pixel data, and halfway through the pixels.
        for (size_t cut : { size_t(0), size_t(13), infoEnd - 1, pixelOffset - 1,
                            pixelOffset + (c.file.size() - pixelOffset) / 2 }) {
            DecodedBitmap bitmap;
            EXPECT_FALSE(DecodeBitmapFile(c.file.data(), cut, bitmap)) << c.name << " cut at " << cut;
        }
    }
}

// A few bytes claiming a picture of half a gigabyte, with run lengths that
// never end (as the fuzzed splash picture that took seconds had) or rows
// the file lacks: refused before any pixel is made.
TEST(BitmapFileTest, DamagedFilesClaimingHugePicturesAreRefusedBeforeTheirPixelsAreMade)
{
    const Kind kinds[] = { Kind().SetBits(4).SetCompression(2).SetPalette(kPalette),
                           Kind().SetBits(8).SetCompression(1).SetPalette(kPalette), Kind().SetBits(24) };
    for (const Kind& kind : kinds) {
        Bytes file = BuildBmp(kind, Bytes { 0xFF, 0x12, 0xFF, 0x34, 0x00, 0x00, 0x05, 0x21 });
        // Overwrites the 3 by 2 size after building. 15618 * 8246 is about 128.8 million pixels,
        // or 515 MB at four bytes each, against eight bytes of data.
        Put32(file, 18, 15618);
        Put32(file, 22, 8246);
        DecodedBitmap bitmap;
        EXPECT_FALSE(DecodeBitmapFile(file.data(), file.size(), bitmap)) << kind.compression;
        // Capacity is checked rather than size, since a vector that was filled and then cleared
        // would have size 0 but still keep its memory.
        EXPECT_EQ(bitmap.pixels.capacity(), 0u) << kind.compression;
    }
}

TEST(BitmapFileTest, KindsTheLoaderDoesNotKnowAreRefused)
{
    struct Bad {
        const char* name;
        Kind kind;
    } bad[] = {
        { "2-bit", Kind().SetBits(2) },
        { "RLE8 top-down", Kind().SetBits(8).SetCompression(1).SetTopDown(true) },
        { "RLE8 on 4 bits", Kind().SetBits(4).SetCompression(1) },
        { "fields on 24 bits", Kind().SetBits(24).SetCompression(3).SetMasks({ 0xFF, 0xFF00, 0xFF0000 }) },
        { "JPEG inside", Kind().SetBits(24).SetCompression(4) },
        { "header of 20 bytes", Kind().SetBits(24) },
    };
    for (const Bad& b : bad) {
        // The zeros are more than the 24 bytes that the largest uncompressed picture here needs,
        // so those kinds cannot be refused merely for lacking pixel data.
        Bytes file = BuildBmp(b.kind, Bytes(64, 0));
        // Patched afterwards because BuildBmp sizes the file by infoSize: with 20 the file would
        // be 34 bytes long and the later header fields would be written past its end.
        if (std::string(b.name) == "header of 20 bytes")
            Put32(file, 14, 20);
        DecodedBitmap bitmap;
        EXPECT_FALSE(DecodeBitmapFile(file.data(), file.size(), bitmap)) << b.name;
    }
}

TEST(BitmapFileTest, SplashLoadsEveryKind)
{
    // LoadBitmapFile creates its bitmaps through plat::Dialogs(), so the headless layer must be in
    // place first. The cast in the loop relies on it being this type.
    plat::InstallDialogs(std::make_unique<plat::HeadlessDialogs>(plat::ScreenSize { 800, 600 }));
    TempFolder folder;
    for (const Case& c : Cases()) {
        folder.Write("logo.bmp", std::string(c.file.begin(), c.file.end()));
        GdiBitmap bitmap;
        ASSERT_TRUE(LoadBitmapFile(folder.Path("logo.bmp").c_str(), bitmap)) << c.name;
        EXPECT_EQ(bitmap.width, kWidth) << c.name;
        const auto* made = static_cast<plat::HeadlessDialogs&>(plat::Dialogs()).FindBitmap(bitmap.handle);
        ASSERT_NE(made, nullptr) << c.name;
        EXPECT_EQ(made->pixels, c.expected) << c.name;
    }
    // The destructor of GdiBitmap may call plat::Dialogs() too, so the layer goes only after the
    // loop, when each bitmap has left its scope.
    plat::InstallDialogs(nullptr);
}
