// The sound files and music the sound layer plays: the input is one file
// image, decoded as the layer decodes it. What decodes holds whole frames
// of one or two channels at a rate above zero.

#include "PlatOpenAl.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> image(data, data + size);
    std::vector<int16_t> samples;
    int channels = 0, rate = 0;
    if (plat::DecodeSound(image, samples, channels, rate)
        && (channels < 1 || channels > 2 || rate <= 0 || samples.empty() || samples.size() % size_t(channels) != 0))
        abort();
    return 0;
}
