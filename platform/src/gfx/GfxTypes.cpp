/*
 * Holds size arithmetic for pixel formats and the identity matrix. LevelBytes combines the unit
 * size with the block test, since block formats are counted in 4x4 blocks and the others in
 * pixels.
 */
#include "gfx/GfxTypes.h"

namespace plat::gfx {

bool IsBlockFormat(uint32_t format)
{
    return format == FMT_DXT1 || format == FMT_DXT3 || format == FMT_DXT5;
}

// The unit is one pixel or index, or one block for the DXT formats. Unknown formats give 0, which
// makes LevelBytes 0 too.
uint32_t FormatUnitBytes(uint32_t format)
{
    switch (format) {
    case FMT_A8R8G8B8:
    case FMT_X8R8G8B8:
    case FMT_D24S8:
    case FMT_R32F:
    case FMT_INDEX32:
        return 4;
    case FMT_R5G6B5:
    case FMT_A4R4G4B4:
    case FMT_D16:
    case FMT_INDEX16:
        return 2;
    case FMT_A8:
    case FMT_L8:
        return 1;
    case FMT_A16B16G16R16F:
    case FMT_DXT1:
        return 8;
    case FMT_DXT3:
    case FMT_DXT5:
        return 16;
    default:
        return 0;
    }
}

uint32_t LevelBytes(uint32_t format, uint32_t width, uint32_t height)
{
    uint32_t unit = FormatUnitBytes(format);
    // Sides round up to whole blocks, with at least one: 5x5 in DXT1 is 2 x 2 blocks of 8 bytes,
    // 32 in all.
    if (IsBlockFormat(format))
        return ((width + 3) / 4 ? (width + 3) / 4 : 1) * ((height + 3) / 4 ? (height + 3) / 4 : 1) * unit;
    return width * height * unit;
}

Matrix IdentityMatrix()
{
    Matrix matrix {};
    matrix[0] = matrix[5] = matrix[10] = matrix[15] = 1;
    return matrix;
}

} // namespace plat::gfx
