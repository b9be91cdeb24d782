#pragma once
// The bytes of a PNG picture, written with libpng, for tests and fuzz seeds.

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

// width x height pixels (0xAARRGGBB), row by row from the top.
inline std::string MakePng(int32_t width, int32_t height, const std::vector<uint32_t>& pixels)
{
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    image.width = uint32_t(width);
    image.height = uint32_t(height);
    image.format = PNG_FORMAT_BGRA;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
    std::string bytes(size, '\0');
    png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), 0, nullptr);
    bytes.resize(size);
    return bytes;
}

// width x height pixels of one colour (0xAARRGGBB).
inline std::string MakePng(int32_t width, int32_t height, uint32_t colour = 0xFF808080u)
{
    return MakePng(width, height, std::vector<uint32_t>(size_t(width) * size_t(height), colour));
}
