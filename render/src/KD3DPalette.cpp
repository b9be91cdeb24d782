/*
 * Fills two gradient images in a generator's pixels and offers two small conversions, one for
 * sizes and one for colours. The builders share no state; each takes width and height from the
 * generator, so these must be set beforehand.
 */
#include "KD3DPalette.h"

#include <algorithm>

// Returns 0 for 0 and for values above 65536. A power of two comes back unchanged, and 300 gives
// 512.
uint32_t NextPowerOfTwo(uint32_t value)
{
    if (value == 0 || value > 65536)
        return 0;
    uint32_t power = 1;
    while (power < value)
        power <<= 1;
    return power;
}

void BuildSatValPalette(KPaletteGenerator& generator, int32_t red, int32_t green, int32_t blue)
{
    const int32_t width = generator.width;
    const int32_t height = generator.height;
    generator.pixels.Resize(width * height);
    const int32_t base[3] = { red, green, blue };
    for (int32_t j = 0; j < height; ++j) {
        const float dark = 1.0f - float(j) / float(height);
        for (int32_t k = 0; k < width; ++k) {
            // Columns run from white toward the base colour, rows from full brightness toward
            // black; neither end is quite reached. A base channel of 55 halfway across is 155, and
            // halfway down 77.
            const float t = float(width - k) / float(width);
            uint32_t channels[3];
            for (int32_t c = 0; c < 3; ++c) {
                const float toward = std::min(255.0f, float(base[c]) + float(255 - base[c]) * t);
                channels[c] = uint32_t(std::max(0.0f, toward * dark));
            }
            generator.pixels[j * width + k] = 0xFF000000u | channels[0] << 16 | channels[1] << 8 | channels[2];
        }
    }
}

void BuildHuePalette(KPaletteGenerator& generator)
{
    const int32_t width = generator.width;
    const int32_t height = generator.height;
    generator.pixels.Resize(width * height);
    uint32_t color = 0xFFFF0000u;
    for (int32_t j = 0; j < height; ++j) {
        const uint32_t e = uint32_t(6 * j);
        const uint32_t f = e % 255;
        uint32_t r = 0, g = 0, b = 0;
        bool known = true;
        // Six ramps of 255 steps: row 100 gives e = 600, ramp 2, f = 90, so (0, 90, 255). From row
        // 255 on, the last known colour repeats.
        switch (e / 255) {
        case 0: r = 255, g = 0, b = f; break;
        case 1: r = 255 - f, g = 0, b = 255; break;
        case 2: r = 0, g = f, b = 255; break;
        case 3: r = 0, g = 255, b = 255 - f; break;
        case 4: r = f, g = 255, b = 0; break;
        case 5: r = 255, g = 255 - f, b = 0; break;
        default: known = false; break;
        }
        if (known)
            color = 0xFF000000u | r << 16 | g << 8 | b;
        for (int32_t k = 0; k < width; ++k)
            generator.pixels[j * width + k] = color;
    }
}

uint16_t ArgbToArgb4444(uint32_t argb)
{
    // The division truncates, so only 255 reaches 15 and 128 becomes 7: 0x80FF0011 packs to
    // 0x7F01.
    auto nibble = [argb](int32_t shift) { return uint16_t(((argb >> shift) & 0xFF) * 15 / 255); };
    return uint16_t(nibble(24) << 12 | nibble(16) << 8 | nibble(8) << 4 | nibble(0));
}
