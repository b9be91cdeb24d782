// The splash picture: the input is one BMP file, decoded as the splash
// window decodes it. A decoded picture holds exactly its width times its
// rows of pixels.

#include "BitmapFile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DecodedBitmap bitmap;
    if (DecodeBitmapFile(data, size, bitmap)
        && (bitmap.width < 0 || bitmap.pixels.size() != size_t(bitmap.width) * size_t(bitmap.Rows())))
        abort();
    return 0;
}
