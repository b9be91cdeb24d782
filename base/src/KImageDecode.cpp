/*
 * Decodes BMP, TGA and DDS files from memory into a KDecodedImage. The kind is chosen by the
 * leading bytes, or for TGA by the path's extension, and that choice also checks that the fixed
 * header is there, so the decoders read header fields without further checks. Each decoder
 * compares the pixel data its header calls for with the bytes present before it sizes the result.
 * BMP and TGA rows are turned over into four-byte texels; DDS blocks are copied as they are. On
 * failure the image may be partly filled in.
 */
#include "KImageDecode.h"

#include "KFileHelpers.h"
#include "KMemory.h"

#include <cstring>

namespace {

// The largest result we hand on: texture data is counted in signed 32 bits.
constexpr uint64_t kMaxPixelBytes = 0x7FFFFFFF;

// Built byte by byte, lowest first, so neither alignment nor the host's byte order matters. The
// caller checks that the bytes exist.
uint32_t ReadImage16(const uint8_t* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8;
}

uint32_t ReadImage32(const uint8_t* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

// The second text must already be in lower case; only A to Z are folded. The loop stops at the
// shorter text, and the last comparison then rejects "tg" against "tga".
bool EqualsIgnoringCase(const char* text, const char* lower)
{
    for (; *text && *lower; ++text, ++lower) {
        char c = *text;
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != *lower)
            return false;
    }
    return *text == *lower;
}

// first x second, false when it does not fit in 64 bits.
bool Multiply(uint64_t first, uint64_t second, uint64_t& product)
{
    return !__builtin_mul_overflow(first, second, &product);
}

// Sizes the pixels to width x height texels of four bytes, zeroed, when that
// fits the limit.
bool AllocateTexels(KDecodedImage& image, uint64_t width, uint64_t height)
{
    // Dividing the limit by four keeps texels * 4 within int32_t: at most 536870911 texels, or
    // 2147483644 bytes.
    uint64_t texels = 0;
    if (!Multiply(width, height, texels) || texels > kMaxPixelBytes / 4)
        return false;
    image.pixels.Destroy();
    image.pixels.InsertNExact(0, nullptr, int32_t(texels * 4));
    return true;
}

bool DecodeBmp(const uint8_t* file, size_t fileSize, KDecodedImage& image)
{
    image.mipCount = 1;
    if (ReadImage32(file + 30) != 0 || ReadImage16(file + 26) != 1 || ReadImage16(file + 28) != 24)
        return false;
    const int32_t width = int32_t(ReadImage32(file + 18));
    const int32_t height = int32_t(ReadImage32(file + 22));
    if (width < 0 || height < 0)   // a top-down BMP has a negative height
        return false;

    const uint64_t dataOffset = ReadImage32(file + 10);
    // Rows are padded to a multiple of four bytes: a width of 5 has 15 bytes of pixels in a row of
    // 16.
    const uint64_t rowBytes = (uint64_t(width) * 3 + 3) & ~uint64_t(3);
    uint64_t dataBytes = 0;
    // The offset is tested first so that fileSize - dataOffset cannot wrap.
    if (dataOffset > fileSize || !Multiply(rowBytes, uint64_t(height), dataBytes)
        || dataBytes > fileSize - dataOffset)
        return false;
    if (!AllocateTexels(image, uint64_t(width), uint64_t(height)))
        return false;
    image.width = width;
    image.height = height;
    if (image.pixels.IsEmpty())
        return true;

    // The file's rows run from the bottom of the picture up.
    uint8_t* out = image.pixels.Data();
    for (int32_t row = 0; row < height; ++row) {
        const uint8_t* source = file + dataOffset + uint64_t(row) * rowBytes;
        uint8_t* target = out + (uint64_t(height - 1 - row) * uint64_t(width) * 4);
        for (int32_t x = 0; x < width; ++x, source += 3, target += 4) {
            target[0] = source[0];
            target[1] = source[1];
            target[2] = source[2];
            // Pure black is the transparent colour.
            target[3] = (source[0] | source[1] | source[2]) ? 255 : 0;
        }
    }
    return true;
}

// Walks the run-length packets that cover texelCount texels. Returns false
// when the data ends first; with out set, writes the texels into the rows
// from the bottom row up (the descriptor byte is never read).
bool WalkTgaPackets(const uint8_t* data, uint64_t dataSize, uint64_t width, uint64_t height,
                    uint8_t* out)
{
    // With a width or height of 0 the loop does not run, so place never divides by zero.
    const uint64_t texelCount = width * height;
    uint64_t done = 0;
    uint64_t at = 0;
    auto place = [&](const uint8_t* texel) {
        if (out) {
            // The position comes from the count of texels done, so a packet may run on from one
            // row into the next.
            const uint64_t row = height - 1 - done / width;
            MemCopy(out + (row * width + done % width) * 4, texel, 4);
        }
        ++done;
    };
    while (done < texelCount) {
        if (at >= dataSize)
            return false;
        const uint8_t header = data[at++];
        // The low seven bits hold the count less one: 0x83 repeats one texel four times, 0x03 is
        // followed by four separate texels, 16 bytes. Texels beyond the picture are dropped.
        const uint64_t count = uint64_t(header & 0x7F) + 1;
        if (header & 0x80) {
            if (dataSize - at < 4)
                return false;
            for (uint64_t i = 0; i < count && done < texelCount; ++i)
                place(data + at);
            at += 4;
        } else {
            if ((dataSize - at) / 4 < count)
                return false;
            for (uint64_t i = 0; i < count && done < texelCount; ++i)
                place(data + at + i * 4);
            at += count * 4;
        }
    }
    return true;
}

bool DecodeTga(const uint8_t* file, size_t fileSize, KDecodedImage& image)
{
    image.mipCount = 1;
    const uint8_t type = file[2];
    if ((type != 2 && type != 10) || file[16] != 32)
        return false;
    const uint64_t width = ReadImage16(file + 12);
    const uint64_t height = ReadImage16(file + 14);
    // The pixels follow the 18-byte header, the image ID of file[0] bytes and the colour map,
    // whose entry size in bits is turned into bytes: 15 and 16 both give 2.
    const uint64_t dataOffset = 18 + uint64_t(file[0]) + uint64_t(ReadImage16(file + 5)) * ((file[7] + 4) / 8);
    if (dataOffset > fileSize)
        return false;
    const uint8_t* data = file + dataOffset;
    const uint64_t dataSize = fileSize - dataOffset;

    // Runs make the result larger than the file: check the packets first.
    if (type == 2 ? dataSize / 4 < width * height : !WalkTgaPackets(data, dataSize, width, height, nullptr))
        return false;
    if (!AllocateTexels(image, width, height))
        return false;
    image.width = int32_t(width);
    image.height = int32_t(height);
    if (image.pixels.IsEmpty())
        return true;

    uint8_t* out = image.pixels.Data();
    // The same walk succeeded above without output, so this one has only to write.
    if (type == 10)
        return WalkTgaPackets(data, dataSize, width, height, out);
    for (uint64_t row = 0; row < height; ++row)
        MemCopy(out + row * width * 4, data + (height - 1 - row) * width * 4, width * 4);
    return true;
}

bool DecodeDds(const uint8_t* file, size_t fileSize, KDecodedImage& image)
{
    if (!(ReadImage32(file + 8) & 0x80000))   // the linear-size flag
        return false;
    const uint8_t* code = file + 84;
    if (std::memcmp(code, "DXT1", 4) == 0)
        image.format = TF_DXT1;
    else if (std::memcmp(code, "DXT3", 4) == 0)
        image.format = TF_DXT3;
    else if (std::memcmp(code, "DXT5", 4) == 0)
        image.format = TF_DXT5;
    else
        return false;

    uint64_t height = ReadImage32(file + 12);
    uint64_t width = ReadImage32(file + 16);
    const uint32_t mipCount = ReadImage32(file + 28) ? ReadImage32(file + 28) : 1;
    // Sides within 31 bits keep their product within the int64_t that DxtLevelBytes computes.
    if (width > 0x7FFFFFFF || height > 0x7FFFFFFF || mipCount > 0x7FFFFFFF)
        return false;
    image.width = int32_t(width);
    image.height = int32_t(height);
    image.mipCount = int32_t(mipCount);

    // Every level takes at least 8 bytes, so the sum outgrows the file long
    // before a huge count runs out.
    const uint64_t available = fileSize - 128;
    uint64_t total = 0;
    for (uint32_t level = 0; level < mipCount; ++level) {
        const uint64_t levelBytes = uint64_t(DxtLevelBytes(image.format, int64_t(width), int64_t(height)));
        // The total never exceeds what is available, so the subtraction cannot wrap. An 8 x 8 DXT1
        // image with four levels takes 32 + 8 + 8 + 8 = 56 bytes.
        if (levelBytes > available - total)
            return false;
        total += levelBytes;
        width = (width + 1) / 2;
        height = (height + 1) / 2;
    }
    if (total > kMaxPixelBytes)
        return false;
    image.pixels.Destroy();
    image.pixels.InsertNExact(0, file + 128, int32_t(total));
    return true;
}

} // namespace

// A side below 4 counts as 4, so a 1 x 1 level takes 16 bytes, or 8 in DXT1.
int64_t DxtLevelBytes(ETextureFormat format, int64_t width, int64_t height)
{
    const int64_t bytes = (width < 4 ? 4 : width) * (height < 4 ? 4 : height);
    return format == TF_DXT1 ? bytes / 2 : bytes;
}

// Returns a pointer into text, past the first colon, then the last slash, then the last point:
// "a:b/c.d.tga" gives "tga". Without a point the whole name comes back, so a file named just "tga"
// passes as one.
const char* FileExtension(const char* text)
{
    if (const char* colon = std::strchr(text, ':'))
        text = colon + 1;
    while (const char* slash = std::strchr(text, '/'))
        text = slash + 1;
    while (const char* point = std::strchr(text, '.'))
        text = point + 1;
    return text;
}

bool DecodeImageBytes(const uint8_t* file, size_t fileSize, const char* path, KDecodedImage& image)
{
    image.format = TF_RGBA8;
    if (!file)
        return false;
    if (fileSize >= 54 && file[0] == 'B' && file[1] == 'M')
        return DecodeBmp(file, fileSize, image);
    // TGA has no signature at its start, so the name decides; a long enough file that begins with
    // "BM" is taken as BMP before the name is looked at.
    if (fileSize >= 18 && path && EqualsIgnoringCase(FileExtension(path), "tga"))
        return DecodeTga(file, fileSize, image);
    if (fileSize >= 128 && std::memcmp(file, "DDS ", 4) == 0)
        return DecodeDds(file, fileSize, image);
    return false;
}

bool DecodeImage(const char* path, KDecodedImage& image)
{
    image.format = TF_RGBA8;
    KArray<uint8_t> file;
    if (!LoadFileBytes(path, file, false))
        return false;
    return DecodeImageBytes(file.Data(), size_t(file.Count()), path, image);
}
