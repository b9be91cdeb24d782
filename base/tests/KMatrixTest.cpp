/*
 * Checks matrix and quaternion arithmetic against values worked out by hand. Vectors are rows with
 * the matrix on their right, so translation sits in row 3 and the left factor of a product acts
 * first; angles are integers with 65536 to a full turn, which makes 16384 a quarter. ExpectVector
 * and ExpectMatrix carry most comparisons, and SomeTransform supplies a matrix mixing scale,
 * rotation and translation for the inverse and transpose tests.
 */
#include "KMatrix.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

void ExpectVector(const KVector& v, float x, float y, float z, float tolerance = 1e-5f)
{
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

void ExpectMatrix(const KMatrix& a, const KMatrix& b, float tolerance = 0)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(a.M[r][c], b.M[r][c], tolerance) << "[" << r << "][" << c << "]";
}

// Distance between two angles on the circle, in units.
int AngleDistance(int32_t a, int32_t b)
{
    // Masking wraps a negative difference into 0 to 65535: 2 against 65533 gives 5, and the
    // reverse gives 65531, which the next line turns into 5 as well.
    const int d = (a - b) & 0xFFFF;
    return std::min(d, 0x10000 - d);
}

KMatrix SomeTransform()
{
    return MakeMatrixFromLocRotScale(5, -6, 7, 3000, -12000, 20000, 2, 0.5f, 3);
}

float QuatDot(const KQuat& a, const KQuat& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

} // namespace

TEST(KMatrix, RotatorImagesOfTheAxes)
{
    ExpectMatrix(KMatrix::FromRotator(0, 0, 0), IdentityMatrix);
    const KVector xAxis = { 1, 0, 0 };
    ExpectVector(KMatrix::FromRotator(16384, 0, 0).TransformVector(xAxis), 0, 0, -1);
    ExpectVector(KMatrix::FromRotator(0, 16384, 0).TransformVector(xAxis), 0, 1, 0);
    ExpectVector(KMatrix::FromRotator(0, 0, 16384).TransformVector({ 0, 1, 0 }), 0, 0, 1);
    // Roll, then pitch, then yaw: y turned by roll onto z, then pitch turns z onto x.
    ExpectVector(KMatrix::FromRotator(16384, 0, 16384).TransformVector({ 0, 1, 0 }), 1, 0, 0);

    KMatrix m;
    m.SetRotationTranslation(1, 2, 3, 100, 200, 300);
    KMatrix expected = KMatrix::FromRotator(100, 200, 300);
    expected.M[3][0] = 1;
    expected.M[3][1] = 2;
    expected.M[3][2] = 3;
    ExpectMatrix(m, expected);
}

TEST(KMatrix, TranslationMovesPointsNotDirections)
{
    const KMatrix t = KMatrix::Translation(5, 6, 7);
    ExpectVector(t.TransformVector({ 1, -2, 3 }), 1, -2, 3, 0);
    ExpectVector(t.TransformPoint({ 0, 0, 0 }), 5, 6, 7, 0);
    float out[4];
    // w weighs the translation: with w = 2 the x result is 1 + 2 * 5 = 11, and w itself passes
    // through.
    const float v[4] = { 1, 1, 1, 2 };
    t.TransformVec4(v, out);
    EXPECT_EQ(out[0], 11);
    EXPECT_EQ(out[1], 13);
    EXPECT_EQ(out[2], 15);
    EXPECT_EQ(out[3], 2);
}

TEST(KMatrix, LocRotScaleScalesThenRotatesThenTranslates)
{
    const KMatrix m = MakeMatrixFromLocRotScale(10, 20, 30, 0, 0, 0, 2, 3, 4);
    ExpectVector(m.TransformPoint({ 1, 1, 1 }), 12, 23, 34, 0);
    // x is scaled to 2 and then turned onto y, giving 20 + 2 = 22; turning first would apply the y
    // scale of 3 and give 23.
    const KMatrix turned = MakeMatrixFromLocRotScale(10, 20, 30, 0, 16384, 0, 2, 3, 4);
    ExpectVector(turned.TransformPoint({ 1, 0, 0 }), 10, 22, 30);
    KMatrix set;
    set.SetLocRotScale(10, 20, 30, 0, 16384, 0, 2, 3, 4);
    ExpectMatrix(set, turned);
}

TEST(KMatrix, ProductsApplyTheLeftMatrixFirst)
{
    const KMatrix a = KMatrix::Translation(1, 2, 3);
    KMatrix b = KMatrix::FromRotator(0, 16384, 0);
    b.M[3][0] = 10;
    // a moves the origin to (1, 2, 3), the quarter yaw turns that into (-2, 1, 3), and b's own
    // translation adds 10 to x. The other order would give (11, 2, 3).
    ExpectVector(KMatrix::Multiply(a, b).TransformPoint({ 0, 0, 0 }), 8, 1, 3);
    ExpectMatrix(KMatrix::MulAffine(a, b), KMatrix::Multiply(a, b), 1e-6f);

    KMatrix inPlace = a;
    inPlace.MultiplyInPlace(b);
    ExpectMatrix(inPlace, KMatrix::Multiply(a, b));

    // The affine product ignores column 3 and sets it to (0, 0, 0, 1).
    KMatrix skewed = a;
    skewed.M[0][3] = 5;
    skewed.M[3][3] = 9;
    KMatrix affine = skewed;
    // Despite the name, the translations are combined too: the result must equal the full affine
    // product, row 3 included.
    affine.MulRotation3x3(b);
    ExpectMatrix(affine, KMatrix::MulAffine(a, b));
    EXPECT_EQ(affine.M[0][3], 0);
    EXPECT_EQ(affine.M[3][3], 1);
}

TEST(KMatrix, InversesAndTheSingularFallback)
{
    KMatrix zero = {};
    EXPECT_EQ(zero.Determinant(), 0);
    ExpectMatrix(zero.Inverse(), IdentityMatrix);
    EXPECT_EQ(KMatrix::Scaling(2, 4, 8).Determinant(), 64);
    ExpectMatrix(KMatrix::Scaling(2, 4, 8).Inverse(), KMatrix::Scaling(0.5f, 0.25f, 0.125f));

    // Only the upper 3x3 block matters to this fallback, which is the whole identity: the
    // translation (1, 2, 3) is dropped as well.
    KMatrix blockless = zero;
    blockless.M[3][0] = 1;
    blockless.M[3][1] = 2;
    blockless.M[3][2] = 3;
    blockless.M[3][3] = 1;
    ExpectMatrix(blockless.Inverse3x3(), IdentityMatrix);

    const KMatrix m = SomeTransform();
    EXPECT_NEAR(m.Determinant(), 3, 1e-4f);
    ExpectMatrix(KMatrix::Multiply(m, m.Inverse()), IdentityMatrix, 1e-4f);
    ExpectMatrix(KMatrix::Multiply(m.Inverse(), m), IdentityMatrix, 1e-4f);
    const KMatrix affineInverse = m.Inverse3x3();
    ExpectMatrix(affineInverse, m.Inverse(), 1e-4f);
    ExpectMatrix(KMatrix::MulAffine(m, affineInverse), IdentityMatrix, 1e-4f);

    // A tiny determinant is still inverted.
    const KMatrix tiny = KMatrix::Scaling(1e-3f, 1e-3f, 1e-3f);
    // The determinant is about 1e-9, so a cut-off such as 1e-6 in place of a test for zero would
    // return the identity.
    EXPECT_NEAR(tiny.Inverse().M[0][0], 1000, 1e-2f);
}

TEST(KMatrix, TransposeSwapsRowsAndColumns)
{
    const KMatrix m = SomeTransform();
    const KMatrix t = m.Transpose();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(t.M[r][c], m.M[c][r]);
    const KMatrix rotation = KMatrix::FromRotator(1234, -5678, 9012);
    ExpectMatrix(KMatrix::Multiply(rotation, rotation.Transpose()), IdentityMatrix, 1e-6f);
}

TEST(KMatrix, ToRotatorRecoversTheAngles)
{
    // The pitch is rebuilt from its cosine, which is the same for 2000 and -2000, so the sign is
    // lost and the expected value is listed apart.
    struct Case { int32_t pitch, yaw, roll; int32_t expectedPitch; };
    const Case cases[] = {
        { -2000, 3000, 4000, 2000 },    // a negative pitch comes back positive
        { 3000, -7000, 16000, 3000 },
        { 5000, 20000, -20000, 5000 },
        { 0, 0, 0, 0 },
        // Roll 0 and half a turn: the textbook pitch formula divides 0 by 0 here.
        { 3000, 5000, 0, 3000 },
        { 3000, 5000, 32768, 3000 },
        { -9000, 100, 0, 9000 },
        { 0, 1000, 8, 0 },
    };
    for (const Case& c : cases) {
        const KRotator r = KMatrix::FromRotator(c.pitch, c.yaw, c.roll).ToRotator();
        // Pitch is compared directly, but yaw and roll go round the circle: -7000 and 58536 are
        // the same angle.
        EXPECT_LE(std::abs(r.pitch - c.expectedPitch), 4) << c.pitch << " " << c.yaw << " " << c.roll;
        EXPECT_LE(AngleDistance(r.yaw, c.yaw), 4) << c.pitch << " " << c.yaw << " " << c.roll;
        EXPECT_LE(AngleDistance(r.roll, c.roll), 4) << c.pitch << " " << c.yaw << " " << c.roll;
    }
}

TEST(KMatrix, ToRotatorOfDegenerateMatricesStaysFinite)
{
    KMatrix zero = {};
    const KRotator r = zero.ToRotator();
    EXPECT_NEAR(r.pitch, 16384, 1);
    EXPECT_EQ(r.yaw, 0);
    EXPECT_EQ(r.roll, 0);

    KMatrix broken = IdentityMatrix;
    // Roll and pitch both depend on these two elements; without a guard the NaN would reach the
    // conversion to an integer, which C++ leaves undefined.
    broken.M[1][2] = NAN;
    broken.M[2][2] = NAN;
    const KRotator n = broken.ToRotator();
    EXPECT_EQ(n.pitch, 0);
    EXPECT_EQ(n.roll, 0);

    // Rounding can push cos P a hair above 1; acos must not see it.
    KMatrix over = IdentityMatrix;
    over.M[2][2] = 1.0000001f;
    EXPECT_EQ(over.ToRotator().pitch, 0);
}

TEST(KMatrix, FromQuatTranslationUsesTheRawQuaternion)
{
    const float h = std::sqrt(0.5f);
    // A quarter turn about z, but in the opposite sense to yaw: x goes to -y here, while a yaw of
    // 16384 takes it to +y.
    const KMatrix m = KMatrix::FromQuatTranslation({ 0, 0, h, h }, { 1, 2, 3 });
    ExpectVector(m.TransformVector({ 1, 0, 0 }), 0, -1, 0);
    ExpectVector(m.TransformVector({ 0, 1, 0 }), 1, 0, 0);
    ExpectVector(m.TransformPoint({ 0, 0, 0 }), 1, 2, 3, 0);
    EXPECT_EQ(m.M[0][3], 0);
    EXPECT_EQ(m.M[3][3], 1);
    ExpectMatrix(KMatrix::FromQuatTranslation({ 0, 0, 0, 1 }, { 0, 0, 0 }), IdentityMatrix);
    // Not normalised: a doubled quaternion gives a different matrix.
    EXPECT_EQ(KMatrix::FromQuatTranslation({ 2, 0, 0, 0 }, { 0, 0, 0 }).M[1][1], -7);
}

TEST(KQuat, NormalizeOrResetToIdentity)
{
    KQuat q;
    EXPECT_EQ(q.w, 0);   // the default is all zero, not the identity
    q = { 0, 0, 0, 0.001f };
    EXPECT_FALSE(q.Normalize());
    EXPECT_EQ(q.x, 0);
    EXPECT_EQ(q.w, 1);
    // w² is the float nearest 0.00001, which lies just below 0.00001.
    q = { 0, 0, 0, 0x1.9e7c6ep-9f };
    ASSERT_EQ(q.w * q.w, 0.00001f);
    // The rejection shows only in the return value, since normalising this quaternion would bring
    // w to 1 too.
    EXPECT_FALSE(q.Normalize());
    EXPECT_EQ(q.w, 1);
    q = { 0, 3, 0, 4 };
    EXPECT_TRUE(q.Normalize());
    EXPECT_FLOAT_EQ(q.y, 0.6f);
    EXPECT_FLOAT_EQ(q.w, 0.8f);
}

TEST(KQuat, SlerpBranches)
{
    const KQuat first = { 0, 0, 0, 1 };
    // Yields a unit quaternion whose dot product with first is c, which is what picks the branch.
    auto secondWithDot = [](float c) { return KQuat { std::sqrt(1 - c * c), 0, 0, c }; };

    // Nearly equal: the second, untouched.
    const KQuat close = secondWithDot(0.99999995f);
    const KQuat same = KQuat::Slerp(first, close, 0.5f);
    EXPECT_EQ(same.x, close.x);
    EXPECT_EQ(same.w, close.w);

    // t exactly 0 and 1 return the inputs, even where first would be negated.
    const KQuat opposite = secondWithDot(-0.2f);
    // t runs from second to first: 0 gives the second argument and 1 the first.
    EXPECT_EQ(KQuat::Slerp(first, opposite, 0).w, opposite.w);
    EXPECT_EQ(KQuat::Slerp(first, opposite, 1).w, 1);

    // Small angle: the normalised linear blend.
    const KQuat near = secondWithDot(0.8f);
    const KQuat blend = KQuat::Slerp(first, near, 0.25f);
    // t weighs the first: x is 0.75 * 0.6 = 0.45 and w is 0.25 + 0.75 * 0.8 = 0.85 before dividing
    // by the length.
    const float length = std::sqrt(0.45f * 0.45f + 0.85f * 0.85f);
    EXPECT_FLOAT_EQ(blend.x, 0.45f / length);
    EXPECT_FLOAT_EQ(blend.w, 0.85f / length);

    // Negative dot: spherical toward the negated first, t of the way along the arc.
    const KQuat arc = KQuat::Slerp(first, opposite, 0.25f);
    const KQuat negated = { 0, 0, 0, -1 };
    // opposite has w = -0.2 and negated has w = -1, so their dot is 0.2; the result must lie a
    // quarter of theta from opposite and three quarters from negated.
    const float theta = std::acos(0.2f);
    EXPECT_NEAR(QuatDot(arc, arc), 1, 1e-6f);
    EXPECT_NEAR(std::acos(QuatDot(arc, opposite)), 0.25f * theta, 1e-3f);
    EXPECT_NEAR(std::acos(QuatDot(arc, negated)), 0.75f * theta, 1e-3f);
}
