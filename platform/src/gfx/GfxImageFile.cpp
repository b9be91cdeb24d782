/*
 * Turns a block of 4-byte pixels into a BMP or TGA file in memory and writes it to disk.
 * WriteImageFile calls EncodeImage, which checks the input and hands it to the encoder for the
 * format. The pixels are expected as tightly packed rows from the top down, with bytes in the
 * order B, G, R, A. An empty result stands for refused input, and it is found before any file is
 * opened.
 */
#include "gfx/GfxImageFile.h"

#include "PlatFiles.h"

#include <algorithm>

namespace plat::gfx {

namespace {

void Put16(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    bytes[at] = uint8_t(value);
    bytes[at + 1] = uint8_t(value >> 8);
}

void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = uint8_t(value >> (8 * i));
}

std::vector<uint8_t> EncodeBmp(uint32_t width, uint32_t height, const std::vector<uint8_t>& pixels)
{
    // BMP rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and are stored in 16.
    const size_t rowBytes = (size_t(width) * 3 + 3) & ~size_t(3);
    // The 54 bytes are the 14-byte file header and the 40-byte info header; fields not set below
    // stay 0.
    std::vector<uint8_t> file(54 + rowBytes * height, 0);
    file[0] = 'B';
    file[1] = 'M';
    Put32(file, 2, uint32_t(file.size()));
    Put32(file, 10, 54);
    Put32(file, 14, 40);
    Put32(file, 18, width);
    Put32(file, 22, height);
    Put16(file, 26, 1);
    Put16(file, 28, 24);
    Put32(file, 34, uint32_t(rowBytes * height));
    Put32(file, 38, 2835); // 72 dots per inch
    Put32(file, 42, 2835);
    for (uint32_t y = 0; y < height; ++y) {
        // BMP rows run from the bottom of the picture up.
        const uint8_t* source = &pixels[size_t(height - 1 - y) * width * 4];
        uint8_t* target = &file[54 + size_t(y) * rowBytes];
        for (uint32_t x = 0; x < width; ++x) {
            // Both sides store blue first, so the bytes copy straight over and only alpha is
            // dropped.
            target[x * 3] = source[x * 4];
            target[x * 3 + 1] = source[x * 4 + 1];
            target[x * 3 + 2] = source[x * 4 + 2];
        }
    }
    return file;
}

std::vector<uint8_t> EncodeTga(uint32_t width, uint32_t height, const std::vector<uint8_t>& pixels)
{
    std::vector<uint8_t> file(18 + size_t(width) * height * 4, 0);
    file[2] = 2; // uncompressed true colour
    Put16(file, 12, width);
    Put16(file, 14, height);
    file[16] = 32;
    file[17] = 0x28; // 8 alpha bits, top-left origin
    std::copy(pixels.begin(), pixels.begin() + ptrdiff_t(size_t(width) * height * 4), file.begin() + 18);
    return file;
}

} // namespace

std::vector<uint8_t> EncodeImage(ImageFileFormat format, uint32_t width, uint32_t height,
                                 const std::vector<uint8_t>& pixels)
{
    // TGA keeps its sizes in 16 bits, so larger pictures are refused for that format alone.
    if (pixels.size() < size_t(width) * height * 4 || (format == ImageFileFormat::Tga && (width > 0xFFFF || height > 0xFFFF)))
        return {};
    return format == ImageFileFormat::Bmp ? EncodeBmp(width, height, pixels) : EncodeTga(width, height, pixels);
}

bool WriteImageFile(const char* path, ImageFileFormat format, uint32_t width, uint32_t height,
                    const std::vector<uint8_t>& pixels)
{
    std::vector<uint8_t> bytes = EncodeImage(format, width, height, pixels);
    if (bytes.empty())
        return false;
    FileHandle file = Files().Open(path, FileOpen::CreateAlways);
    if (!file)
        return false;
    int32_t written = Files().Write(file, bytes.data(), int32_t(bytes.size()));
    Files().Close(file);
    // A short write is reported as failure, but the partly written file stays on disk.
    return written == int32_t(bytes.size());
}

} // namespace plat::gfx
