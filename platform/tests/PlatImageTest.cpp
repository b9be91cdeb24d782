/*
 * Checks that PNG bytes decode to 32-bit pixels and that a header is believed only as far as the
 * data behind it could fill. One test refuses a tiny file with a huge claim; the next keeps that
 * refusal from hitting a real picture that merely compresses well.
 */
#include "PlatImage.h"

#include "PngBytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

TEST(DecodePng, DecodesEveryPixelOfAPicture)
{
    std::string bytes = MakePng(3, 2, 0xFF102030u);
    plat::Image image = plat::DecodePng(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    ASSERT_TRUE(image.Usable());
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(image.pixels, std::vector<uint32_t>(6, 0xFF102030u));
}

TEST(DecodePng, AHeaderClaimingMorePixelsThanItsDataCanHoldIsRefused)
{
    // Run through the PNG fuzz target: 68 bytes whose header claims 100,000 x
    // 100,000 RGBA pixels, which took 40 GB to decode into.
    const uint8_t claim[] = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00,
        0x01, 0x86, 0xa0, 0x00, 0x01, 0x86, 0xa0, 0x08, 0x06, 0x00, 0x00, 0x00, 0xa8, 0x52, 0x0b, 0xc8, 0x00,
        0x00, 0x00, 0x0b, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x60, 0x80, 0x01, 0x00, 0x00, 0x0a, 0x00,
        0x01, 0x7f, 0x80, 0x74, 0x5e, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82,
    };
    plat::Image image = plat::DecodePng(claim, sizeof(claim));
    // The IDAT chunk holds 11 bytes, and deflate expands at most about 1,032 times, so it can
    // yield some 11 KB of the 40 GB claimed.
    EXPECT_FALSE(image.Usable());
    EXPECT_TRUE(image.pixels.empty());
}

TEST(DecodePng, ALargePictureOfFewBytesStillDecodes)
{
    // One colour compresses far: 1,000 x 1,000 pixels in a few kilobytes.
    std::string bytes = MakePng(1000, 1000);
    // As 32-bit pixels that is 4,000,000 bytes from under 20,000, a ratio above 200 that the
    // refusal must let through.
    ASSERT_LT(bytes.size(), 20000u);
    plat::Image image = plat::DecodePng(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    EXPECT_TRUE(image.Usable());
    EXPECT_EQ(image.pixels.size(), 1000000u);
}
