/*
 * Checks the arithmetic on rotators, vectors and colours, and the bytes a vector is stored as.
 * Rotators hold integers, so their tests are about truncation, saturation and wrapping. Vectors
 * and colours hold floats, and there the tests cover extrapolation, the order of summing and what
 * happens without a usable length. Many expected values are exact, so reordering a formula or
 * changing its precision can break them. The last test saves a vector through a recording archive
 * and loads it back from the recorded bytes.
 */
#include "KVector.h"

#include "KArchive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace {

void ExpectRotator(const KRotator& r, int32_t pitch, int32_t yaw, int32_t roll)
{
    EXPECT_EQ(r.pitch, pitch);
    EXPECT_EQ(r.yaw, yaw);
    EXPECT_EQ(r.roll, roll);
}

} // namespace

TEST(KRotator, ScaleTruncatesTowardZero)
{
    // Truncation drops the fraction on both sides of zero: 3.5 gives 3, and 0.9 and -0.9 both give
    // 0.
    ExpectRotator(ScaleRotator({ 100, -100, 7 }, 0.5f), 50, -50, 3);
    ExpectRotator(ScaleRotator({ 3, -3, 65536 }, 0.3f), 0, 0, 19660);
    // The exact product is truncated: 10 times the float 0.7 is 6.99999988,
    // which a float product would round up to 7.
    ExpectRotator(ScaleRotator({ 10, -10, 16777219 }, 0.7f), 6, -6, 11744053);
    ExpectRotator(LerpRotator({ 0, 0, 0 }, { 10, 0, 0 }, 0.7f), 6, 0, 0);
    // Products beyond 32 bits saturate and a NaN gives 0 instead of undefined behaviour.
    ExpectRotator(ScaleRotator({ INT32_MAX, INT32_MIN, 1 }, 4.0f), INT32_MAX, INT32_MIN, 4);
    // The factor is NaN, so all three components become 0, whatever they held.
    ExpectRotator(ScaleRotator({ 1, 2, 3 }, NAN), 0, 0, 0);
}

TEST(KRotator, LerpTakesTheRawDifference)
{
    // The difference is 100 - 65000 = -64900, and half of it added to 65000 gives 32550; no
    // shorter way round is looked for. In the last case below the difference wraps to -1, and
    // INT32_MIN - 1 wraps to INT32_MAX.
    ExpectRotator(LerpRotator({ 0, 65000, 0 }, { 0, 100, 0 }, 0.5f), 0, 32550, 0);
    ExpectRotator(LerpRotator({ 10, 20, 30 }, { 20, 40, 60 }, 0), 10, 20, 30);
    ExpectRotator(LerpRotator({ 10, 20, 30 }, { 20, 40, 60 }, 1), 20, 40, 60);
    ExpectRotator(LerpRotator({ 0, 0, 0 }, { 100, 0, 0 }, 2), 200, 0, 0);
    // The difference and the sum wrap like the 32-bit integers.
    ExpectRotator(LerpRotator({ INT32_MIN, 0, 0 }, { INT32_MAX, 0, 0 }, 1), INT32_MAX, 0, 0);
}

TEST(KVector, LerpExtrapolatesAndScales)
{
    // A factor of 2 goes past the second vector: 1 + 2 * 2 = 5 for x and 3 + 2 * -2 = -1 for z.
    const KVector v = LerpVector({ 1, 2, 3 }, { 3, 2, 1 }, 2);
    EXPECT_TRUE(v.Equals({ 5, 2, -1 }));
    EXPECT_TRUE(LerpVector({ 1, 2, 3 }, { 3, 2, 1 }, 0.5f).Equals({ 2, 2, 2 }));
    EXPECT_TRUE(ScaleVector({ 1, -2, 3 }, -2).Equals({ -2, 4, -6 }));
}

TEST(KVector, DotAndCrossFollowTheRightHand)
{
    EXPECT_EQ(Dot({ 1, 2, 3 }, { 4, -5, 6 }), 12.0f);
    EXPECT_EQ(Dot({ 1, 0, 0 }, { 0, 1, 0 }), 0.0f);
    EXPECT_TRUE(Cross({ 1, 0, 0 }, { 0, 1, 0 }).Equals({ 0, 0, 1 }));
    EXPECT_TRUE(Cross({ 0, 1, 0 }, { 1, 0, 0 }).Equals({ 0, 0, -1 }));
    // Worked out: 2 * 6 - 3 * 5 = -3, 3 * 4 - 1 * 6 = 6 and 1 * 5 - 2 * 4 = -3. Swapping the
    // operands would flip the signs.
    EXPECT_TRUE(Cross({ 1, 2, 3 }, { 4, 5, 6 }).Equals({ -3, 6, -3 }));
    // The sum runs x, y, z: 1e8 + 1 rounds back to 1e8 before -1e8 cancels it.
    EXPECT_EQ(Dot({ 1e8f, 1, -1e8f }, { 1, 1, 1 }), 0.0f);
}

TEST(KVector, NormalizedFallsBackToUpWithoutALength)
{
    EXPECT_EQ(Length({ 3, 4, 12 }), 13.0f);
    EXPECT_EQ(Length({ 0, 0, 0 }), 0.0f);
    EXPECT_TRUE(Normalized({ 0, 3, -4 }).Equals({ 0, 0.6f, -0.8f }));
    EXPECT_TRUE(Normalized({ 0, 0, 0 }).Equals({ 0, 0, 1 }));
    // Squares that underflow give a length of 0, so a tiny vector falls back too.
    EXPECT_TRUE(Normalized({ 1e-30f, 0, 0 }).Equals({ 0, 0, 1 }));
    // A NaN component leads to the fallback instead of spreading into the result.
    EXPECT_TRUE(Normalized({ NAN, 0, 0 }).Equals({ 0, 0, 1 }));
    EXPECT_TRUE(NormalizedOr({ 0, 0, 0 }, { 1, 2, 3 }).Equals({ 1, 2, 3 }));
    // The given fallback is ignored when the vector has a length.
    EXPECT_TRUE(NormalizedOr({ -2, 0, 0 }, { 1, 2, 3 }).Equals({ -1, 0, 0 }));
}

TEST(KVector, EqualsIsExactPerComponent)
{
    EXPECT_TRUE(KVector({ 0, 0, 0 }).Equals({ -0.0f, 0, 0 }));
    // The last component is off by less than a millionth, which already counts as different: there
    // is no tolerance.
    EXPECT_FALSE(KVector({ 1, 2, 3 }).Equals({ 1, 2, 3.0000005f }));
    const KVector withNan = { 1, NAN, 3 };
    // NaN differs from itself, so comparing a vector with the same object must not be shortened to
    // true.
    EXPECT_FALSE(withNan.Equals(withNan));
}

TEST(KColor, FourComponentHelpers)
{
    const KColor a = { 0.5f, 1, 0, 0.25f }, b = { 1, 0, 0.5f, 0.75f };
    auto expectColor = [](const KColor& c, float r, float g, float bl, float al) {
        EXPECT_FLOAT_EQ(c.r, r);
        EXPECT_FLOAT_EQ(c.g, g);
        EXPECT_FLOAT_EQ(c.b, bl);
        EXPECT_FLOAT_EQ(c.a, al);
    };
    expectColor(AddVector4(a, b), 1.5f, 1, 0.5f, 1);
    expectColor(ScaleColor(2, a), 1, 2, 0, 0.5f);
    expectColor(ScaleVector4(a, 2, 0.5f, 4, 4), 1, 0.5f, 0, 1);
    expectColor(LerpColor(a, b, 0.5f), 0.75f, 0.5f, 0.25f, 0.5f);
    // The factor is not clamped to 0 and 1: at -1 green becomes 1 - (0 - 1) = 2 and blue drops to
    // -0.5.
    expectColor(LerpColor(a, b, -1), 0, 2, -0.5f, -0.25f);
}

namespace {

// Keeps the bytes of every Serialize call: written ones are recorded, loaded
// ones come from `bytes`.
class VectorRecordingArchive final : public KArchive {
public:
    explicit VectorRecordingArchive(bool loading) : KArchive(loading) { }

    // Saving appends to the end of the bytes, and loading copies from the current position. A test
    // that loads must first fill in at least as many bytes as will be asked for. The length is
    // noted in both directions, so the number of calls can be checked.
    void Serialize(void* data, int32_t length) override
    {
        lengths.push_back(length);
        auto* p = static_cast<unsigned char*>(data);
        if (IsLoading())
            std::copy(bytes.begin() + m_position, bytes.begin() + m_position + length, p);
        else
            bytes.insert(bytes.end(), p, p + length);
        m_position += length;
    }
    int32_t TotalSize() override { return int32_t(bytes.size()); }
    void Seek(int32_t position) override { m_position = position; }

    std::vector<unsigned char> bytes;
    std::vector<int32_t> lengths;
};

} // namespace

TEST(KVector, SerializesAsThreeLittleEndianFloatsInOneCall)
{
    VectorRecordingArchive saver(false);
    KVector v = { 0.5f, -2, 1 };
    EXPECT_EQ(&SerializeVector(saver, v), &saver);
    // One call of 3 * 4 = 12 bytes, not one for each component.
    EXPECT_EQ(saver.lengths, std::vector<int32_t>({ 12 }));
    // The lowest byte comes first: 0.5 is 0x3F000000, -2 is 0xC0000000 and 1 is 0x3F800000.
    EXPECT_EQ(saver.bytes, std::vector<unsigned char>({ 0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x00, 0xC0,
                                                        0x00, 0x00, 0x80, 0x3F }));

    VectorRecordingArchive loader(true);
    loader.bytes = saver.bytes;
    // Starts with values the saved vector does not contain, so a component that was not loaded
    // would show.
    KVector loaded = { 9, 9, 9 };
    SerializeVector(loader, loaded);
    EXPECT_TRUE(loaded.Equals(v));
    EXPECT_EQ(loader.Tell(), 12);
}
