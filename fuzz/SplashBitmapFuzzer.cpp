// The splash picture: the input is one BMP file, decoded as the splash
// window decodes it. A decoded picture holds exactly its width times its
// rows of pixels. Pictures of more than 4096 x 4096 pixels are left out:
// run lengths that end at once make a valid one of a few bytes, whose
// decoding costs its size and nothing else.

#include "BitmapFile.h"

#include <cstdlib>

namespace {

constexpr int64_t kMostPixels = int64_t(4096) * 4096;

int64_t Field(const uint8_t* at, int bytes)
{
    int64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | at[i];
    return bytes == 4 ? int64_t(int32_t(uint32_t(value))) : value;
}

// The pixel count the header claims (a core header has 16-bit sides).
int64_t ClaimedPixels(const uint8_t* data, size_t size)
{
    if (size < 26)
        return 0;
    const int bytes = Field(data + 14, 4) == 12 ? 2 : 4;
    return std::llabs(Field(data + 18, bytes)) * std::llabs(Field(data + 18 + bytes, bytes));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (ClaimedPixels(data, size) > kMostPixels)
        return 0;
    DecodedBitmap bitmap;
    if (DecodeBitmapFile(data, size, bitmap)
        && (bitmap.width < 0 || bitmap.pixels.size() != size_t(bitmap.width) * size_t(bitmap.Rows())))
        abort();
    return 0;
}
