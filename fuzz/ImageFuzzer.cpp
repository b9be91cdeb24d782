// The image decoder behind texture import: BMP and DDS are known by their
// first bytes, TGA only by its extension, so an input is taken as a ".tga"
// file unless it begins with the DDS magic.

#include "KImageDecode.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    bool dds = size >= 4 && std::memcmp(data, "DDS ", 4) == 0;
    KDecodedImage image;
    if (DecodeImageBytes(data, size, dds ? "fuzzed.dds" : "fuzzed.tga", image)) {
        // Every decoded byte is read once, so that a short result shows.
        volatile uint8_t sum = 0;
        for (uint8_t byte : image.pixels)
            sum = uint8_t(sum + byte);
        (void)IsPowerOfTwo(image.width);
    }
    return 0;
}
