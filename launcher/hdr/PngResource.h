#pragma once
// The launcher's pictures are PNG resources of the program, by number.

#include "PlatImage.h"

#include <cstdint>
#include <memory>

// The picture of PNG resource id; the caller owns it. A missing or broken
// resource gives an image that draws nothing (no pixels, size 0 x 0).
std::unique_ptr<plat::Image> LoadPngResource(int32_t id);
