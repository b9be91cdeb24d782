#pragma once
// Decoding of the image files that are imported as textures: a 24-bit BMP, a
// 32-bit TGA (raw or run-length encoded) or a DDS holding DXT1, DXT3 or DXT5.
// The result is the texel data exactly as a texture's data file holds it:
// - TF_RGBA8: width x height texels of blue, green, red, alpha, rows from the
//   top down;
// - DXT: the compressed blocks of every mip level, largest first, copied as
//   the DDS file stores them.
//
// Decoders read only inside the given bytes: a file shorter than its header
// says is refused like a bad header, and the size of the result is checked
// against the file before anything is allocated.

#include "KArray.h"
#include "KEnumNames.h"

#include <cstddef>
#include <cstdint>

// A decoded image: the result of DecodeImageBytes.
struct KDecodedImage {
    KArray<uint8_t> pixels;              // exactly as the texture's data file holds them
    ETextureFormat format { TF_RGBA8 };  // TF_RGBA8 for BMP and TGA, a DXT format for DDS
    int32_t width { 0 };                 // texels
    int32_t height { 0 };
    int32_t mipCount { 0 };              // 1 for BMP and TGA; a DDS's count, 1 for its 0
};

// Decodes one image file held in memory; path serves only for its extension
// (a TGA is recognised by "tga" in any letter case). The format is chosen by
// the first test that matches, with no second try when its decoder refuses:
// a BMP begins with "BM" in at least 54 bytes, a TGA has at least 18 bytes and
// the extension, a DDS begins with "DDS " in at least 128 bytes.
// Returns false for anything else or a refused header; the image is then not
// to be used.
[[nodiscard]] bool DecodeImageBytes(const uint8_t* file, size_t fileSize, const char* path,
                                    KDecodedImage& image);

// Reads the whole file and decodes it as DecodeImageBytes does; false also
// when the file cannot be read.
[[nodiscard]] bool DecodeImage(const char* path, KDecodedImage& image);

// The text behind the last point of the last path part, where parts end at
// ":" (the first one) and "/". Without a point, the whole last part. A
// backslash is no separator here. Returns a pointer into text.
const char* FileExtension(const char* text);

// (x AND (x - 1)) = 0: true for 0 as well.
constexpr bool IsPowerOfTwo(int32_t x)
{
    return (uint32_t(x) & (uint32_t(x) - 1)) == 0;
}

// Bytes of one DXT mip level of width x height texels.
int64_t DxtLevelBytes(ETextureFormat format, int64_t width, int64_t height);
