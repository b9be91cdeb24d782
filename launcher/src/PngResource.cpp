/*
 * Loads a numbered PNG resource; a missing one still gives a non-null image, so callers may
 * dereference the result.
 */
#include "PngResource.h"

#include <string>

std::unique_ptr<plat::Image> LoadPngResource(int32_t id)
{
    auto image = std::make_unique<plat::Image>();
    std::string bytes;
    if (plat::FindResource("PNG", id, bytes))
        *image = plat::DecodePng(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    image->source = "PNG " + std::to_string(id);
    return image;
}
