#include "KMath.h"

#include "PlatClock.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <thread>

TEST(SineTable, LookupReadsTheMaskedEntry)
{
    struct Case { int32_t angle; int entry; };
    const Case cases[] = {
        { 0, 0 }, { 16384, 4096 }, { 32768, 8192 }, { -32768, 8192 },
        { 100, 25 }, { 101, 25 }, { 102, 25 }, { 103, 25 }, { 104, 26 },
        { 65536 + 100, 25 }, { -100, 65436 / 4 }, { INT32_MIN, 0 }, { INT32_MAX, 16383 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LookupSin(c.angle), SineTable[c.entry]) << c.angle;
        EXPECT_EQ(LookupCos(c.angle), SineTable[(c.entry + 4096) % 16384]) << c.angle;
    }
}

TEST(SineTable, HoldsOneTurnOfSines)
{
    BuildSineTable();
    EXPECT_EQ(SineTable[0], 0.0f);
    EXPECT_EQ(SineTable[4096], 1.0f);
    EXPECT_EQ(SineTable[12288], -1.0f);
    EXPECT_EQ(LookupCos(0), 1.0f);
    // Half a turn is close to zero but not zero: the step is a rounded double.
    EXPECT_NE(SineTable[8192], 0.0f);
    EXPECT_LT(std::fabs(SineTable[8192]), 1e-6f);
    EXPECT_EQ(LookupCos(16384), SineTable[8192]);
    for (int i = 0; i < kSineTableSize; i += 97)
        EXPECT_NEAR(SineTable[i], std::sin(i * 2 * M_PI / 16384), 1e-7) << i;
}

TEST(ScalarHelpers, ClampFMaxFMin)
{
    struct Case { float x, low, high, expected; };
    const Case clamps[] = {
        { 5, 0, 1, 1 }, { -5, 0, 1, 0 }, { 0.5f, 0, 1, 0.5f },
        { -1, 1, 0, 1 },    // low above high: below low gives low
        { 5, 1, 0, 0 },     // ... above high gives high
        { 0.5f, 1, 0, 1 },
    };
    for (const Case& c : clamps)
        EXPECT_EQ(Clamp(c.x, c.low, c.high), c.expected) << c.x << " " << c.low << " " << c.high;
    EXPECT_TRUE(std::isnan(Clamp(NAN, 0, 1)));

    EXPECT_EQ(FMax(2, 2), 2);
    EXPECT_EQ(FMin(2, 2), 2);
    EXPECT_EQ(FMax(1, 3), 3);
    EXPECT_EQ(FMin(1, 3), 1);
    // Equal values: FMax gives the second argument and FMin the first, sign of zero included.
    EXPECT_FALSE(std::signbit(FMax(-0.0f, 0.0f)));
    EXPECT_TRUE(std::signbit(FMax(0.0f, -0.0f)));
    EXPECT_FALSE(std::signbit(FMin(0.0f, -0.0f)));
    EXPECT_TRUE(std::signbit(FMin(-0.0f, 0.0f)));
}

TEST(Random, ScaleMapsTheIntegerRangeOntoZeroToOne)
{
    EXPECT_EQ(0 * kRandScale, 0.0f);
    EXPECT_EQ(float(kRandMax) * kRandScale, 1.0f);
    EXPECT_NEAR(16384 * kRandScale, 0.50002f, 1e-5f);
}

TEST(Random, FollowsThePlatformGenerator)
{
    KSeedRandom(1);
    for (int expected : { 41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464 })
        EXPECT_EQ(KRand(), expected);
    KSeedRandom(0);
    EXPECT_EQ(KRand(), 38);
    KSeedRandom(1);
    EXPECT_EQ(FRand(), 41 * kRandScale);
}

TEST(Random, CoversZeroTo32767)
{
    KSeedRandom(12345);
    int low = kRandMax, high = 0;
    for (int i = 0; i < (1 << 20); ++i) {
        const int r = KRand();
        low = std::min(low, r);
        high = std::max(high, r);
    }
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, kRandMax);
}

TEST(Random, EachThreadHasItsOwnState)
{
    KSeedRandom(777);
    int other = -1;
    std::thread([&] { other = KRand(); }).join();
    EXPECT_EQ(other, 41);   // never seeded: the default seed 1
    const int mine = KRand();
    KSeedRandom(777);
    EXPECT_EQ(KRand(), mine);
}

TEST(Random, StartupSeedsFromTheTimeStampCounter)
{
    InitMathTables();
    const uint64_t first = StartupTimeStamp;
    const int drawn = KRand();
    KSeedRandom(uint32_t(first));
    EXPECT_EQ(KRand(), drawn);
    EXPECT_EQ(SineTable[4096], 1.0f);

    InitMathTables();
    EXPECT_NE(StartupTimeStamp, first);
}

TEST(Random, StartupReadsTheCounterOfTheClockLayer)
{
    auto fake = std::make_unique<plat::FakeClock>();
    fake->cycles = 0xABCDEF0000000001ull;
    plat::InstallClock(std::move(fake));
    InitMathTables();
    plat::InstallClock(nullptr);
    EXPECT_EQ(StartupTimeStamp, 0xABCDEF0000000001ull);
    EXPECT_EQ(KRand(), 41);   // seeded with the low 32 bits, 1
}
