#pragma once
// The colour-picker pictures of the client: a saturation-value box whose
// base colour the player picks from a hue bar. A generator holds one
// picture's pixels (32-bit ARGB, rows from the top); the render device
// keeps two (0: the box, 1: the bar) and copies them into the palette
// textures and the client's palette records.

#include "KArray.h"

#include <cstdint>

struct KPaletteGenerator {
    int32_t width { 0 };
    int32_t height { 0 };
    KArray<uint32_t> pixels;
};

// Smallest power of two not below the value; 0 stays 0 and values above
// 65,536 give 0.
uint32_t NextPowerOfTwo(uint32_t value);

// White at the left edge toward the base colour (0..255 channels) at the
// right, darkening toward black downward; opaque.
void BuildSatValPalette(KPaletteGenerator& generator, int32_t red, int32_t green, int32_t blue);
// One hue per row from red through magenta, blue, cyan, green and yellow,
// six steps of 255 per row; rows past the sixth segment repeat the last.
void BuildHuePalette(KPaletteGenerator& generator);

// 8-bit channels to 4-bit ones (trunc(c / 255 × 15)), alpha-red-green-blue.
uint16_t ArgbToArgb4444(uint32_t argb);
