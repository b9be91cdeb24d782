/*
 * Checks the decoding of BMP, TGA and DDS images held in memory, and once from a file on disk. The
 * tests build small files byte by byte with the image_files helpers, alter single header fields
 * where needed, and pass them through Decode to DecodeImageBytes. BMP and TGA come out as four
 * bytes a pixel with the top row first, while DDS blocks are copied as they are stored. Much of
 * the code deals with input that must be refused: other formats, files cut short, and sizes whose
 * arithmetic would overflow.
 */
#include "KImageDecode.h"

#include "ImageFiles.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace image_files;

// Decodes from an allocation of exactly the file's size, so that a read
// past its end is caught by the address sanitizer.
bool Decode(const Bytes& file, const char* path, KDecodedImage& image, size_t size = SIZE_MAX)
{
    // The default of SIZE_MAX is brought down to the whole file; a smaller size decodes just the
    // beginning of it.
    size = std::min(size, file.size());
    // For size 0 one byte is allocated, but the decoder is still told that there are none.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[size ? size : 1]);
    // An empty vector may return a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (size)
        std::memcpy(exact.get(), file.data(), size);
    return DecodeImageBytes(exact.get(), size, path, image);
}

// Copies the pixels into the type of the expected values, so that the two can be compared
// directly.
Bytes PixelsOf(const KDecodedImage& image)
{
    return Bytes(image.pixels.begin(), image.pixels.end());
}

} // namespace

// A black pixel gets alpha 0 and the others get 255. The rows change places, so the black pixel
// stored first ends up at the start of the second row.
TEST(KImageDecode, BmpTurnsRowsTopDownAndMakesBlackTransparent)
{
    // Stored bottom row first: black, white; then the top row: white, white.
    const Bytes file = MakeBmp(2, 2, { kBlack, kWhite, kWhite, kWhite });
    KDecodedImage image;
    ASSERT_TRUE(Decode(file, "Art\\Ui\\icon.bmp", image));
    EXPECT_EQ(image.format, TF_RGBA8);
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(image.mipCount, 1);
    const Bytes expected = {
        255, 255, 255, 255, 255, 255, 255, 255,   // top row
        0, 0, 0, 0, 255, 255, 255, 255,           // bottom row
    };
    EXPECT_EQ(PixelsOf(image), expected);
}

// The pixel 0, 0, 1 is nearly black but stays opaque: just a pixel with three zero bytes becomes
// transparent.
TEST(KImageDecode, BmpKeepsBlueGreenRedOrderAndSkipsRowPadding)
{
    // 3 wide: 9 bytes a row, padded to 12.
    const Bytes file = MakeBmp(3, 2, { { 1, 2, 3 }, { 0, 0, 1 }, { 7, 8, 9 },
                                       { 10, 11, 12 }, { 13, 14, 15 }, { 16, 17, 18 } });
    KDecodedImage image;
    ASSERT_TRUE(Decode(file, "a.bmp", image));
    const Bytes expected = {
        10, 11, 12, 255, 13, 14, 15, 255, 16, 17, 18, 255,
        1, 2, 3, 255, 0, 0, 1, 255, 7, 8, 9, 255,
    };
    EXPECT_EQ(PixelsOf(image), expected);
    // A width of 3 decodes without complaint, so a caller that needs powers of two has to check
    // for them itself.
    EXPECT_FALSE(IsPowerOfTwo(image.width));
}

// Each case takes a valid 2 x 2 file and changes one header field, so the refusal can be put down
// to that field.
TEST(KImageDecode, BmpHeadersOutsideTheRuleAreRefused)
{
    struct Case {
        const char* what;
        size_t at;
        int width;   // 2 or 4 bytes
        uint32_t value;
    };
    const Case cases[] = {
        { "32 bits per pixel", 28, 2, 32 },
        { "16 bits per pixel", 28, 2, 16 },
        { "8 bits with palette", 28, 2, 8 },
        { "two planes", 26, 2, 2 },
        { "compressed", 30, 4, 3 },
        { "top-down", 22, 4, uint32_t(-2) },
        { "negative width", 18, 4, uint32_t(-2) },
        { "data offset past the end", 10, 4, 1000 },
    };
    for (const Case& c : cases) {
        Bytes file = MakeBmp(2, 2, { kWhite, kWhite, kWhite, kWhite });
        // A field of two bytes must be written as such, or its neighbour in the header would be
        // overwritten too.
        if (c.width == 2)
            Put16(file, c.at, c.value);
        else
            Put32(file, c.at, c.value);
        KDecodedImage image;
        EXPECT_FALSE(Decode(file, "a.bmp", image)) << c.what;
        // Chosen as a BMP by its first bytes: the extension gives no second try.
        EXPECT_FALSE(Decode(file, "a.tga", image)) << c.what;
    }
}

// The extension is what FileExtension returns. In "x.tga\\y" the backslash does not end the name,
// so the extension is "tga\\y" and the file is not taken for a TGA.
TEST(KImageDecode, TgaIsChosenByItsExtensionInAnyCase)
{
    Bytes file = MakeTgaHeader(2, 2, 1);
    Append(file, { 1, 2, 3, 4, 5, 6, 7, 8 });
    // A name without a point is its own extension.
    for (const char* path : { "x.tga", "DIR\\X.TGA", "x.TgA", "c:/a.b/x.tga", "tga" }) {
        KDecodedImage image;
        ASSERT_TRUE(Decode(file, path, image)) << path;
        EXPECT_EQ(image.format, TF_RGBA8);
        EXPECT_EQ(image.mipCount, 1);
        EXPECT_EQ(PixelsOf(image), Bytes({ 1, 2, 3, 4, 5, 6, 7, 8 }));
    }
    for (const char* path : { "x.bmp", "x.tga.dds", "x.tgaa", "x.tga\\y" }) {
        KDecodedImage image;
        EXPECT_FALSE(Decode(file, path, image)) << path;
    }
    // Pins the number of the format, so that a reordering of the enum is noticed.
    EXPECT_EQ(TF_RGBA8, 0);
}

// The texels start behind the header, the 3 identification bytes and the 2 * 3 colour map bytes.
// The filler bytes EE and CC would appear in the pixels if either field were not skipped.
TEST(KImageDecode, TgaRawRowsAreTakenFromTheBottomUp)
{
    // 1 x 3, with an identification field of 3 bytes and a colour map of two
    // 24-bit entries in front of the texels.
    Bytes file = MakeTgaHeader(2, 1, 3);
    file[0] = 3;
    Put16(file, 5, 2);
    file[7] = 24;
    Append(file, { 0xEE, 0xEE, 0xEE, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC });
    Append(file, { 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3 });
    file[17] = 0x20;   // a top-down descriptor is not looked at
    KDecodedImage image;
    ASSERT_TRUE(Decode(file, "a.tga", image));
    EXPECT_EQ(PixelsOf(image), Bytes({ 3, 3, 3, 3, 2, 2, 2, 2, 1, 1, 1, 1 }));
}

// The low seven bits of a packet's first byte hold the count less one, and the high bit marks a
// run: 0x85 repeats one texel 5 + 1 = 6 times, and 0x01 is followed by two raw texels. A packet
// does not have to stop at the end of a row.
TEST(KImageDecode, TgaRunCrossesIntoTheRowAbove)
{
    // 4 x 2: a run of 6 fills the bottom row and two texels above it, then
    // a raw packet of two texels ends the top row.
    Bytes file = MakeTgaHeader(10, 4, 2);
    Append(file, { 0x85, 9, 8, 7, 6 });
    Append(file, { 0x01, 1, 1, 1, 1, 2, 2, 2, 2 });
    KDecodedImage image;
    ASSERT_TRUE(Decode(file, "run.tga", image));
    const Bytes expected = {
        9, 8, 7, 6, 9, 8, 7, 6, 1, 1, 1, 1, 2, 2, 2, 2,   // top row
        9, 8, 7, 6, 9, 8, 7, 6, 9, 8, 7, 6, 9, 8, 7, 6,   // bottom row
    };
    EXPECT_EQ(PixelsOf(image), expected);
}

// The image has two texels, so 126 of the 128 are dropped and the file still counts as valid.
TEST(KImageDecode, TgaPacketLongerThanTheImageIsCutAtItsEnd)
{
    Bytes file = MakeTgaHeader(10, 2, 1);
    Append(file, { 0xFF, 5, 5, 5, 5 });   // a run of 128 for two texels
    KDecodedImage image;
    ASSERT_TRUE(Decode(file, "a.tga", image));
    EXPECT_EQ(PixelsOf(image), Bytes({ 5, 5, 5, 5, 5, 5, 5, 5 }));
}

// Type and depth are checked together: 1, 3 and 9 fail even at 32 bits, and 2 and 10 fail at other
// depths. The eight bytes that follow are more than one texel needs, so a lack of data is not the
// cause.
TEST(KImageDecode, TgaOtherTypesAndDepthsAreRefused)
{
    struct Case {
        uint8_t type;
        uint8_t depth;
    };
    for (const Case c : { Case { 1, 32 }, Case { 3, 32 }, Case { 9, 32 }, Case { 2, 24 }, Case { 10, 16 } }) {
        Bytes file = MakeTgaHeader(c.type, 1, 1, c.depth);
        Append(file, { 0, 1, 2, 3, 4, 5, 6, 7 });
        KDecodedImage image;
        EXPECT_FALSE(Decode(file, "a.tga", image)) << int(c.type) << "/" << int(c.depth);
    }
}

// A level takes one block for each 4 x 4 texels, rounded up, with 8 bytes a block for DXT1 and 16
// for DXT3 and DXT5. 64 x 64 in DXT1 is 16 * 16 * 8 = 2048 bytes, and the levels of 4, 2 and 1
// texels still take 8 each. A mip count of 0 is read as one level.
TEST(KImageDecode, DdsCopiesEveryMipLevel)
{
    struct Case {
        const char* code;
        ETextureFormat format;
        uint32_t width, height, mips;
        int32_t bytes;
        int32_t mipCount;
    };
    const Case cases[] = {
        { "DXT1", TF_DXT1, 64, 64, 7, 2048 + 512 + 128 + 32 + 8 + 8 + 8, 7 },
        { "DXT1", TF_DXT1, 64, 64, 0, 2048, 1 },
        { "DXT1", TF_DXT1, 8, 4, 1, 16, 1 },
        { "DXT3", TF_DXT3, 16, 8, 3, 128 + 32 + 16, 3 },
        { "DXT5", TF_DXT5, 8, 8, 4, 64 + 16 + 16 + 16, 4 },
    };
    for (const Case& c : cases) {
        const Bytes file = MakeDds(c.code, c.width, c.height, c.mips, uint32_t(c.bytes));
        KDecodedImage image;
        ASSERT_TRUE(Decode(file, "a.dds", image)) << c.code << " " << c.width;
        EXPECT_EQ(image.format, c.format);
        EXPECT_EQ(image.width, int32_t(c.width));
        EXPECT_EQ(image.height, int32_t(c.height));
        EXPECT_EQ(image.mipCount, c.mipCount);
        // The block data starts at byte 128, behind the 4 bytes of the signature and the 124 of
        // the header.
        EXPECT_EQ(PixelsOf(image), Bytes(file.begin() + 128, file.end()));
    }
    EXPECT_EQ(int(TF_DXT1), 3);
    EXPECT_EQ(int(TF_DXT3), 5);
    EXPECT_EQ(int(TF_DXT5), 6);
}

// The code must match exactly, letter case included. The last file has a known code and its full
// block of 8 bytes, and is refused for its flags alone.
TEST(KImageDecode, DdsWithoutLinearSizeOrWithAnotherCodeIsRefused)
{
    for (const char* code : { "DXT2", "DXT4", "dxt1", "ATI2", "\0\0\0\0" }) {
        KDecodedImage image;
        EXPECT_FALSE(Decode(MakeDds(code, 4, 4, 1, 16), "a.dds", image)) << code;
    }
    KDecodedImage image;
    EXPECT_FALSE(Decode(MakeDds("DXT1", 4, 4, 1, 8, 0x1007), "a.dds", image));
}

TEST(KImageDecode, UnknownFilesAreRefused)
{
    KDecodedImage image;
    EXPECT_FALSE(Decode(Bytes(200, 0), "a.bmp", image));
    EXPECT_FALSE(Decode(Bytes { 'B', 'M' }, "a.bmp", image));
    // A null pointer with size 0 is an accepted call that returns false.
    EXPECT_FALSE(DecodeImageBytes(nullptr, 0, "a.tga", image));
    // The same 32-bit TGA under a name without "tga" is tried as a DDS only.
    Bytes tga = MakeTgaHeader(2, 1, 1);
    Append(tga, { 1, 2, 3, 4 });
    EXPECT_FALSE(Decode(tga, "a.dds", image));
}

// Each file is cut to every length from 0 to one byte short. Together with the exact allocation in
// Decode, this finds a missing bounds check at whichever byte it matters.
TEST(KImageDecode, TruncatedFilesAreRefusedWithoutReadingPastTheirEnd)
{
    struct Case {
        const char* what;
        Bytes file;
        const char* path;
    };
    Bytes rawTga = MakeTgaHeader(2, 2, 2);
    Append(rawTga, { 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4 });
    Bytes runTga = MakeTgaHeader(10, 4, 2);
    Append(runTga, { 0x85, 9, 8, 7, 6, 0x01, 1, 1, 1, 1, 2, 2, 2, 2 });
    const Case cases[] = {
        { "bmp", MakeBmp(2, 2, { kBlack, kWhite, kWhite, kWhite }), "a.bmp" },
        { "raw tga", rawTga, "a.tga" },
        { "run tga", runTga, "a.tga" },
        { "dds", MakeDds("DXT1", 64, 64, 7, 2744), "a.dds" },
    };
    for (const Case& c : cases) {
        KDecodedImage whole;
        // The whole file has to decode first, or the refusals below would prove nothing about the
        // cut.
        ASSERT_TRUE(Decode(c.file, c.path, whole)) << c.what;
        for (size_t size = 0; size < c.file.size(); ++size) {
            KDecodedImage image;
            EXPECT_FALSE(Decode(c.file, c.path, image, size)) << c.what << " cut to " << size;
        }
    }
}

// The sizes are chosen so that 32-bit arithmetic would wrap to a small number and let the file
// through. The checks must therefore be made in a wider type and against the bytes present, before
// memory is reserved for the pixels.
TEST(KImageDecode, HugeSizesAreRefusedBeforeAllocating)
{
    struct Case {
        const char* what;
        Bytes file;
        const char* path;
    };
    Bytes bmp = MakeBmp(2, 2, { kWhite, kWhite, kWhite, kWhite });
    Put32(bmp, 18, 0x7FFFFFFF);
    Put32(bmp, 22, 0x7FFFFFFF);
    Bytes tallBmp = MakeBmp(2, 2, { kWhite, kWhite, kWhite, kWhite });
    // Rows of 2 pixels take 8 bytes, and 0x40000001 * 8 is 2^33 + 8, which in 32 bits would be
    // just 8.
    Put32(tallBmp, 22, 0x40000001);
    Bytes bigRunTga = MakeTgaHeader(10, 65535, 65535);
    // 64 runs of 128 give 8192 texels, far fewer than the 65535 * 65535 the header asks for.
    for (int i = 0; i < 64; ++i)
        Append(bigRunTga, { 0xFF, 1, 2, 3, 4 });
    Bytes bigRawTga = MakeTgaHeader(2, 65535, 65535);
    Append(bigRawTga, { 1, 2, 3, 4 });
    Bytes manyMips = MakeDds("DXT1", 4, 4, 0xFFFFFFFF, 64);
    // In 32 bits, 0xFFFFFFFF + 3 wraps to 2, so rounding up to blocks of four would give a width
    // of 0 blocks.
    Bytes wideDds = MakeDds("DXT5", 0xFFFFFFFF, 0xFFFFFFFF, 1, 64);
    Bytes halfWideDds = MakeDds("DXT5", 0x7FFFFFFF, 0x7FFFFFFF, 2, 64);
    const Case cases[] = {
        { "bmp of 2^31 x 2^31", bmp, "a.bmp" },
        { "bmp taller than its rows", tallBmp, "a.bmp" },
        { "run tga of 65535 x 65535", bigRunTga, "a.tga" },
        { "raw tga of 65535 x 65535", bigRawTga, "a.tga" },
        { "dds with 2^32 - 1 mips", manyMips, "a.dds" },
        { "dds of 2^32 - 1 squared", wideDds, "a.dds" },
        { "dds of 2^31 - 1 squared", halfWideDds, "a.dds" },
    };
    for (const Case& c : cases) {
        KDecodedImage image;
        EXPECT_FALSE(Decode(c.file, c.path, image)) << c.what;
        EXPECT_EQ(image.pixels.Count(), 0) << c.what;
    }
}

// A width of zero is valid and gives success without pixels, even when the height is huge. Callers
// cannot take a true result to mean that there is pixel data.
TEST(KImageDecode, EmptyImagesDecodeToNoPixels)
{
    KDecodedImage image;
    Bytes bmp = MakeBmp(0, 0, {});
    Put32(bmp, 22, 0x7FFFFFFF);   // rows of no bytes
    ASSERT_TRUE(Decode(bmp, "a.bmp", image));
    EXPECT_EQ(image.pixels.Count(), 0);
    EXPECT_TRUE(IsPowerOfTwo(image.width));
    ASSERT_TRUE(Decode(MakeTgaHeader(10, 0, 9), "a.tga", image));
    EXPECT_EQ(image.pixels.Count(), 0);
}

// The name starts behind the last slash or colon, and a name without a point is returned whole.
// The result points into the text passed in, so it lives no longer than that text; for "trailing."
// it points at the terminator.
TEST(KImageDecode, FileExtensionTakesTheTextBehindTheLastPoint)
{
    struct Case {
        const char* text;
        const char* extension;
    };
    const Case cases[] = {
        { "icon.bmp", "bmp" },
        { "a.b.TGA", "TGA" },
        { "noext", "noext" },
        { "dir/noext", "noext" },
        { "dir.d/noext", "noext" },
        { "c:icon", "icon" },
        { "c:/x:y.z", "z" },
        { "Art\\Ui\\icon", "Art\\Ui\\icon" },   // backslashes are not separators
        { "Art.x\\icon", "x\\icon" },
        { "trailing.", "" },
        { "", "" },
    };
    for (const Case& c : cases) {
        const char* result = FileExtension(c.text);
        EXPECT_STREQ(result, c.extension) << c.text;
        EXPECT_TRUE(result >= c.text && result <= c.text + std::strlen(c.text)) << c.text;
    }
}

// Zero counts as a power of two here, and 1 << 30 is the largest one an int32_t can hold.
TEST(KImageDecode, PowerOfTwoTest)
{
    for (int32_t x : { 0, 1, 2, 4, 64, 1024, 1 << 30 })
        EXPECT_TRUE(IsPowerOfTwo(x)) << x;
    for (int32_t x : { 3, 6, 12, 100, 0x7FFFFFFF })
        EXPECT_FALSE(IsPowerOfTwo(x)) << x;
}

TEST(KImageDecode, DecodeImageReadsTheFileFirst)
{
    TempFolder folder;
    const Bytes bmp = MakeBmp(2, 2, { kBlack, kWhite, kWhite, kWhite });
    folder.Write("Art/Ui/Icon.BMP", std::string(bmp.begin(), bmp.end()));
    KDecodedImage image;
    // Backslashes and any letter case reach the file.
    ASSERT_TRUE(DecodeImage((folder.Path() + "/art\\ui\\icon.bmp").c_str(), image));
    // 2 x 2 pixels of four bytes each.
    EXPECT_EQ(image.pixels.Count(), 16);
    EXPECT_FALSE(DecodeImage((folder.Path() + "/missing.bmp").c_str(), image));
}
