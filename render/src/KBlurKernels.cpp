/*
 * Computes sample offsets, as fractions of the texture size, and weights for two blur filters. The
 * 5x5 kernel is a two-dimensional diamond scaled to a chosen sum. The bloom kernel is a line of 15
 * taps that keeps the Gaussian's own values, with the multiplier applied to the side taps.
 */
#include "KBlurKernels.h"

#include <cmath>
#include <numbers>

namespace {

float Gaussian(float x, float y, float deviation)
{
    // The deviation must not be 0: both divisions below need it.
    const float variance = deviation * deviation;
    return std::exp(-(x * x + y * y) / (2 * variance)) / std::sqrt(2 * std::numbers::pi_v<float> * variance);
}

void SetWeight(float weight[4], float r, float g, float b, float a)
{
    weight[0] = r;
    weight[1] = g;
    weight[2] = b;
    weight[3] = a;
}

} // namespace

void GaussBlur5x5Kernel(uint32_t width, uint32_t height, float offsets[13][2], float weights[13][4],
                        float multiplier)
{
    float total = 0;
    int32_t tap = 0;
    for (int32_t x = -2; x <= 2; ++x) {
        for (int32_t y = -2; y <= 2; ++y) {
            // Keeps the diamond of 1 + 3 + 5 + 3 + 1 = 13 taps, which is what the arrays hold.
            if (std::abs(x) + std::abs(y) > 2)
                continue;
            offsets[tap][0] = float(x) / float(width);
            offsets[tap][1] = float(y) / float(height);
            const float weight = Gaussian(float(x), float(y), 1.0f);
            SetWeight(weights[tap], weight, weight, weight, weight);
            total += weight;
            ++tap;
        }
    }
    // Dividing by the total makes each channel's weights sum to the multiplier, whatever the
    // Gaussian's own scale; the centre tap gets about 0.184 of it.
    for (int32_t i = 0; i < tap; ++i)
        for (int32_t c = 0; c < 4; ++c)
            weights[i][c] = weights[i][c] / total * multiplier;
}

void BloomKernel(uint32_t size, float offsets[15], float weights[15][4], float deviation, float multiplier)
{
    const float centre = Gaussian(0, 0, deviation);
    offsets[0] = 0;
    SetWeight(weights[0], centre, centre, centre, 1);
    for (int32_t i = 1; i <= 7; ++i) {
        offsets[i] = float(i) / float(size);
        const float weight = multiplier * Gaussian(float(i), 0, deviation);
        SetWeight(weights[i], weight, weight, weight, 1);
    }
    // Taps 8 to 14 mirror taps 1 to 7, so the loop above must have filled those first.
    for (int32_t i = 8; i <= 14; ++i) {
        SetWeight(weights[i], weights[i - 7][0], weights[i - 7][1], weights[i - 7][2], weights[i - 7][3]);
        offsets[i] = -offsets[i - 7];
    }
}
