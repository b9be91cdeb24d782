/*
 * Builds BMP, TGA and DDS files as byte vectors. Each maker sizes a zero-filled vector, then
 * writes header fields at fixed offsets, low byte first, so a field it skips reads as zero. The
 * BMP and DDS makers add pixel data, while the TGA maker returns a bare header for Append to
 * extend.
 */
#pragma once
// Small image files built in memory for the decoder and import tests.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace image_files {

using Bytes = std::vector<uint8_t>;

// The vector must already reach past at + 1, since nothing here grows it.
inline void Put16(Bytes& bytes, size_t at, uint32_t value)
{
    bytes[at] = uint8_t(value);
    bytes[at + 1] = uint8_t(value >> 8);
}

inline void Put32(Bytes& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = uint8_t(value >> (8 * i));
}

struct Rgb {
    // Blue comes first: { 255, 0, 0 } is pure blue.
    uint8_t b, g, r;
};

// A 24-bit BMP; rows given from the bottom of the picture up, as stored.
inline Bytes MakeBmp(int32_t width, int32_t height, const std::vector<Rgb>& texels, uint16_t bits = 24)
{
    // Rounds the row up to a multiple of four bytes: width 5 needs 15, and 18 masked gives 16.
    const size_t rowBytes = (size_t(width) * 3 + 3) & ~size_t(3);
    Bytes file(54 + rowBytes * size_t(height), 0);
    file[0] = 'B';
    file[1] = 'M';
    Put32(file, 2, uint32_t(file.size()));
    Put32(file, 10, 54);
    Put32(file, 14, 40);
    Put32(file, 18, uint32_t(width));
    Put32(file, 22, uint32_t(height));
    Put16(file, 26, 1);
    // Changes the header field alone; texels are still written as three bytes.
    Put16(file, 28, bits);
    for (int32_t row = 0; row < height; ++row) {
        for (int32_t x = 0; x < width; ++x) {
            const Rgb& texel = texels[size_t(row * width + x)];
            uint8_t* at = &file[54 + size_t(row) * rowBytes + size_t(x) * 3];
            at[0] = texel.b;
            at[1] = texel.g;
            at[2] = texel.r;
        }
    }
    return file;
}

inline Bytes MakeTgaHeader(uint8_t type, uint16_t width, uint16_t height, uint8_t depth = 32)
{
    Bytes file(18, 0);
    file[2] = type;
    Put16(file, 12, width);
    Put16(file, 14, height);
    file[16] = depth;
    return file;
}

inline void Append(Bytes& bytes, std::initializer_list<uint8_t> more)
{
    bytes.insert(bytes.end(), more);
}

inline Bytes MakeDds(const char* code, uint32_t width, uint32_t height, uint32_t mips, uint32_t dataBytes,
              uint32_t flags = 0x81007)
{
    Bytes file(128 + dataBytes, 0);
    std::memcpy(file.data(), "DDS ", 4);
    Put32(file, 4, 124);
    Put32(file, 8, flags);
    Put32(file, 12, height);
    Put32(file, 16, width);
    Put32(file, 28, mips);
    std::memcpy(&file[84], code, 4);
    // Wraps modulo 256: i = 37 gives 260, stored as 4.
    for (uint32_t i = 0; i < dataBytes; ++i)
        file[128 + i] = uint8_t(i * 7 + 1);
    return file;
}

const Rgb kBlack { 0, 0, 0 };
const Rgb kWhite { 255, 255, 255 };

} // namespace image_files
