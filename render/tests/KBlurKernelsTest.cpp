/*
 * Checks the sample offsets and weights that the two blur kernel builders write into plain arrays,
 * so no render device is needed. Offsets are texel steps divided by the size passed in. The
 * Gaussian weights are normalised and then scaled by the multiplier, while the bloom weights keep
 * the plain Gaussian formula and scale only the side taps.
 */
#include "KBlurKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

TEST(BlurKernels, TheGaussianBlurHasThirteenTapsCentredAtTheSeventh)
{
    for (float multiplier : { 1.0f, 2.5f }) {
        float offsets[13][2];
        float weights[13][4];
        GaussBlur5x5Kernel(64, 32, offsets, weights, multiplier);
        EXPECT_EQ(offsets[6][0], 0);
        EXPECT_EQ(offsets[6][1], 0);
        float sum = 0;
        for (int32_t tap = 0; tap < 13; ++tap) {
            sum += weights[tap][0];
            EXPECT_EQ(weights[tap][0], weights[tap][3]);
            EXPECT_LE(weights[tap][0], weights[6][0]) << "the centre weighs most";
        }
        EXPECT_NEAR(sum, multiplier, 1e-5f);
    }
}

// The diamond is the 5 x 5 grid cut to |x| + |y| at most 2, so its columns hold 1, 3, 5, 3 and 1
// taps, 13 in all.
TEST(BlurKernels, TheGaussianTapsRunXOuterThenYInsideTheDiamond)
{
    float offsets[13][2];
    float weights[13][4];
    GaussBlur5x5Kernel(4, 8, offsets, weights, 1.0f);
    // Taps 0 to 3: (-2, 0), (-1, -1), (-1, 0), (-1, 1); the last (2, 0).
    const float expected[][2] { { -2, 0 }, { -1, -1 }, { -1, 0 }, { -1, 1 } };
    for (int32_t tap = 0; tap < 4; ++tap) {
        EXPECT_FLOAT_EQ(offsets[tap][0], expected[tap][0] / 4) << tap;
        EXPECT_FLOAT_EQ(offsets[tap][1], expected[tap][1] / 8) << tap;
    }
    EXPECT_FLOAT_EQ(offsets[12][0], 0.5f);
    // The ratio cancels the normalisation: tap 0 lies 2 texels out, so it is exp(-4 / 2).
    EXPECT_FLOAT_EQ(weights[0][0] / weights[6][0], std::exp(-2.0f));
}

TEST(BlurKernels, TheBloomCentreIsNotMultipliedAndTheSidesMirror)
{
    float offsets[15];
    float weights[15][4];
    BloomKernel(40, offsets, weights, 3.0f, 2.0f);
    // With deviation 3, 2 * 3 * 3 gives the 18; the centre is about 0.133 and the first side tap,
    // doubled, about 0.252.
    const float centre = 1 / std::sqrt(18 * std::numbers::pi_v<float>);
    EXPECT_FLOAT_EQ(weights[0][0], centre);
    EXPECT_EQ(weights[0][3], 1);
    EXPECT_EQ(offsets[0], 0);
    for (int32_t i = 1; i <= 7; ++i) {
        EXPECT_FLOAT_EQ(offsets[i], float(i) / 40);
        EXPECT_FLOAT_EQ(weights[i][0], 2 * centre * std::exp(-float(i * i) / 18)) << i;
        EXPECT_EQ(weights[i][3], 1);
        // Taps 8 to 14 repeat 1 to 7 on the other side.
        EXPECT_EQ(offsets[i + 7], -offsets[i]);
        EXPECT_EQ(weights[i + 7][2], weights[i][2]);
    }
}

} // namespace
