#pragma once
// Decoding of BMP files into 32-bit pixels for the splash picture.
//
// Reads the kinds the system's own loader reads: a core (12-byte) or info
// (40 bytes and up) header; 1-, 4- and 8-bit pixels through the colour table,
// 16- and 24-bit pixels, 32-bit pixels (blue, green, red and the fourth byte
// as alpha); bit-field masks for 16 and 32 bits; RLE8 and RLE4; rows stored
// bottom-up or top-down (a negative height; never with RLE).
//
// Every offset and length is checked against the file; a file that ends
// before its pixels do is refused.

#include <cstddef>
#include <cstdint>
#include <vector>

// A decoded BMP: pixels 0xAARRGGBB, rows from the top down. Colours from the
// table and 16-/24-bit pixels are opaque; RLE pixels that the data skips are
// opaque black.
struct DecodedBitmap {
    int32_t width { 0 };
    // As the header gives it: negative for a top-down file.
    int32_t height { 0 };
    std::vector<uint32_t> pixels;

    int32_t Rows() const { return height < 0 ? -height : height; }
};

// False, with the result not to be used, for anything that is not a BMP of
// the kinds above or that runs past the end of the bytes.
[[nodiscard]] bool DecodeBitmapFile(const uint8_t* file, size_t size, DecodedBitmap& bitmap);
