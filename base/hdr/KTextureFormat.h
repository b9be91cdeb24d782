#pragma once
// Pixel formats of a texture: the values of KTextureBase's format and of a
// texture data file's layout. A value is its position in the TF_ name list.

#include <cstdint>

enum ETextureFormat : int32_t {
    TF_RGBA8 = 0,    // four bytes a texel: blue, green, red, alpha
    TF_RGBA16F = 1,
    TF_R32F = 2,
    TF_DXT1 = 3,
    TF_DXT1a = 4,
    TF_DXT3 = 5,
    TF_DXT5 = 6,
};
