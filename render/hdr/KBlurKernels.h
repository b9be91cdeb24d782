#pragma once
// The sample tables of the image post-processing's blur programs, both
// weighted by the normal distribution
// g(x, y, s) = exp(-(x^2 + y^2) / (2 s^2)) / sqrt(2 pi s^2).

#include <cstdint>

// The 5x5 blur: the 13 taps with |x| + |y| <= 2, x outer and y inner from
// -2 to 2 (the centre is tap 6); offsets in texels of a width x height
// image, weights (s = 1) normalised to sum to the multiplier.
void GaussBlur5x5Kernel(uint32_t width, uint32_t height, float offsets[13][2], float weights[13][4],
                        float multiplier);

// The separable bloom: tap 0 the centre, weighted (g, g, g, 1) without the
// multiplier; taps 1-7 at +i texels of size, (w, w, w, 1) with
// w = multiplier x g(i, 0, deviation); taps 8-14 mirror them.
void BloomKernel(uint32_t size, float offsets[15], float weights[15][4], float deviation, float multiplier);
