#pragma once
// Picture files of a surface's pixels: BMP (24-bit, rows bottom-up, as the
// screenshots are) and TGA (32-bit with alpha, top-left origin). Pixels are
// given as a device reads them back: A8R8G8B8, that is bytes B, G, R, A,
// top row first, width × 4 bytes a row.

#include <cstdint>
#include <vector>

namespace plat::gfx {

enum class ImageFileFormat { Bmp, Tga };

std::vector<uint8_t> EncodeImage(ImageFileFormat format, uint32_t width, uint32_t height,
                                 const std::vector<uint8_t>& pixels);
// Writes the file through the files layer (engine paths welcome). False
// when it cannot be created or fully written, or the pixels are too few.
[[nodiscard]] bool WriteImageFile(const char* path, ImageFileFormat format, uint32_t width, uint32_t height,
                                  const std::vector<uint8_t>& pixels);

} // namespace plat::gfx
