// The PNG pictures of the launcher (its resources and the login's code
// picture): the input is one PNG file, decoded as they are. A decoded image
// must hold exactly its width times height pixels.

#include "PlatImage.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    plat::Image image = plat::DecodePng(data, size);
    if (image.Usable() ? image.pixels.size() != size_t(image.width) * size_t(image.height) : !image.pixels.empty())
        abort();
    return 0;
}
