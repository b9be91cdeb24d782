/*
 * Builds, combines, inverts and takes apart 4x4 float matrices, and normalizes and blends
 * quaternions. Vectors are rows multiplied from the left: rows 0 to 2 say where the x, y and z
 * axes go, row 3 holds the translation, and in a product the left matrix acts first. The general
 * routines use all sixteen elements, while the affine ones take column 3 as 0, 0, 0, 1 and save
 * that work. A matrix whose determinant is exactly 0 inverts to the identity, and a quaternion too
 * short to normalize becomes the identity rotation.
 */
#include "KMatrix.h"

#include "KMath.h"

#include <cmath>

namespace {

// The rotation of a rotator: roll about x, then pitch about y, then yaw about z.
void SetRotationRows(KMatrix& m, int32_t pitch, int32_t yaw, int32_t roll)
{
    const float sp = LookupSin(pitch), cp = LookupCos(pitch);
    const float sy = LookupSin(yaw), cy = LookupCos(yaw);
    const float sr = LookupSin(roll), cr = LookupCos(roll);
    // Only rows 0 to 2 are written, so callers follow with SetRow3. With a quarter turn of yaw
    // alone, row 0 comes out as about (0, 1, 0): x is turned onto y.
    m.M[0][0] = cp * cy;                m.M[0][1] = cp * sy;                m.M[0][2] = -sp;     m.M[0][3] = 0;
    m.M[1][0] = sr * sp * cy - cr * sy; m.M[1][1] = sr * sp * sy + cr * cy; m.M[1][2] = sr * cp; m.M[1][3] = 0;
    m.M[2][0] = cr * sp * cy + sr * sy; m.M[2][1] = cr * sp * sy - sr * cy; m.M[2][2] = cr * cp; m.M[2][3] = 0;
}

void SetRow3(KMatrix& m, float x, float y, float z)
{
    m.M[3][0] = x;
    m.M[3][1] = y;
    m.M[3][2] = z;
    m.M[3][3] = 1;
}

// Determinant of the 3x3 matrix left when row skipRow and column skipColumn
// of m's 4x4 are removed.
float Minor(const KMatrix& m, int skipRow, int skipColumn)
{
    int rows[3], columns[3];
    // Collects the three kept indices in ascending order, so skipRow 1 gives rows 0, 2, 3. Both
    // skip values must lie in 0 to 3, or a fourth index would be written past the arrays.
    for (int i = 0, r = 0, c = 0; i < 4; ++i) {
        if (i != skipRow)
            rows[r++] = i;
        if (i != skipColumn)
            columns[c++] = i;
    }
    auto at = [&](int r, int c) { return m.M[rows[r]][columns[c]]; };
    return at(0, 0) * (at(1, 1) * at(2, 2) - at(1, 2) * at(2, 1))
         - at(0, 1) * (at(1, 0) * at(2, 2) - at(1, 2) * at(2, 0))
         + at(0, 2) * (at(1, 0) * at(2, 1) - at(1, 1) * at(2, 0));
}

float Cofactor(const KMatrix& m, int row, int column)
{
    const float minor = Minor(m, row, column);
    // Signs alternate like a chessboard: (0, 0) keeps its minor's sign, (0, 1) flips it.
    return (row + column) % 2 ? -minor : minor;
}

// Radians to angle units: truncated toward zero through a 64-bit integer,
// whose low 32 bits are the component. A NaN never reaches the conversion.
int32_t RadiansToAngle(double radians)
{
    // Infinities give 0 as well as NaN.
    if (!std::isfinite(radians))
        return 0;
    return int32_t(uint32_t(uint64_t(int64_t(radians * kRadiansToAngle))));
}

} // namespace

KMatrix KMatrix::Translation(float x, float y, float z)
{
    KMatrix m = IdentityMatrix;
    SetRow3(m, x, y, z);
    return m;
}

KMatrix KMatrix::Scaling(float sx, float sy, float sz)
{
    KMatrix m = IdentityMatrix;
    m.M[0][0] = sx;
    m.M[1][1] = sy;
    m.M[2][2] = sz;
    return m;
}

KMatrix KMatrix::FromRotator(int32_t pitch, int32_t yaw, int32_t roll)
{
    KMatrix m;
    SetRotationRows(m, pitch, yaw, roll);
    SetRow3(m, 0, 0, 0);
    return m;
}

KMatrix KMatrix::FromQuatTranslation(const KQuat& q, const KVector& translation)
{
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    KMatrix m;
    // q is used as it comes, so it must have unit length for the rows to be a pure rotation. The
    // sense is opposite to a positive yaw: q = (0, 0, 0.707, 0.707) makes M[0][1] about -1,
    // turning x onto -y.
    m.M[0][0] = 1 - 2 * (y * y + z * z); m.M[0][1] = 2 * x * y - 2 * z * w;   m.M[0][2] = 2 * x * z + 2 * y * w;   m.M[0][3] = 0;
    m.M[1][0] = 2 * x * y + 2 * z * w;   m.M[1][1] = 1 - 2 * (x * x + z * z); m.M[1][2] = 2 * y * z - 2 * x * w;   m.M[1][3] = 0;
    m.M[2][0] = 2 * x * z - 2 * y * w;   m.M[2][1] = 2 * y * z + 2 * x * w;   m.M[2][2] = 1 - 2 * (x * x + y * y); m.M[2][3] = 0;
    SetRow3(m, translation.x, translation.y, translation.z);
    return m;
}

void KMatrix::SetIdentity()
{
    *this = IdentityMatrix;
}

void KMatrix::SetRotationTranslation(float x, float y, float z, int32_t pitch, int32_t yaw, int32_t roll)
{
    SetRotationRows(*this, pitch, yaw, roll);
    SetRow3(*this, x, y, z);
}

void KMatrix::SetLocRotScale(float x, float y, float z, int32_t pitch, int32_t yaw, int32_t roll,
                             float sx, float sy, float sz)
{
    SetRotationRows(*this, pitch, yaw, roll);
    const float scale[3] = { sx, sy, sz };
    // Scaling whole rows makes the scale act along the object's own axes, before the rotation.
    // Scaling columns would stretch along the axes after it. Row 3 is set afterwards and stays
    // unscaled.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            M[r][c] *= scale[r];
    SetRow3(*this, x, y, z);
}

KMatrix MakeMatrixFromLocRotScale(float x, float y, float z, int32_t pitch, int32_t yaw, int32_t roll,
                                  float sx, float sy, float sz)
{
    KMatrix m;
    m.SetLocRotScale(x, y, z, pitch, yaw, roll, sx, sy, sz);
    return m;
}

void KMatrix::TransformVec4(const float v[4], float out[4]) const
{
    // Gathered in a local first, so v and out may be the same array.
    float result[4];
    for (int c = 0; c < 4; ++c)
        result[c] = v[0] * M[0][c] + v[1] * M[1][c] + v[2] * M[2][c] + v[3] * M[3][c];
    for (int c = 0; c < 4; ++c)
        out[c] = result[c];
}

KVector KMatrix::TransformPoint(const KVector& p) const
{
    // The fourth component 1 adds row 3, the translation. The resulting fourth component is
    // dropped without dividing by it.
    const float v[4] = { p.x, p.y, p.z, 1 };
    float out[4];
    TransformVec4(v, out);
    return { out[0], out[1], out[2] };
}

KVector KMatrix::TransformVector(const KVector& d) const
{
    // The fourth component 0 keeps the translation out, as a direction needs.
    const float v[4] = { d.x, d.y, d.z, 0 };
    float out[4];
    TransformVec4(v, out);
    return { out[0], out[1], out[2] };
}

// Transforming by the result equals transforming by a, then by b.
KMatrix KMatrix::Multiply(const KMatrix& a, const KMatrix& b)
{
    KMatrix c;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            c.M[i][j] = a.M[i][0] * b.M[0][j] + a.M[i][1] * b.M[1][j] + a.M[i][2] * b.M[2][j]
                      + a.M[i][3] * b.M[3][j];
    return c;
}

void KMatrix::MultiplyInPlace(const KMatrix& b)
{
    *this = Multiply(*this, b);
}

KMatrix KMatrix::MulAffine(const KMatrix& a, const KMatrix& b)
{
    KMatrix c;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 3; ++j) {
            c.M[i][j] = a.M[i][0] * b.M[0][j] + a.M[i][1] * b.M[1][j] + a.M[i][2] * b.M[2][j];
            // Row 3 of a has an implied fourth component of 1, so b's translation is added there
            // only: a's translation is turned by b, then moved by b's.
            if (i == 3)
                c.M[i][j] += b.M[3][j];
        }
        c.M[i][3] = i == 3 ? 1 : 0;
    }
    return c;
}

// Translation is composed too, not just the 3x3 block: row 3 goes through b as in MulAffine.
void KMatrix::MulRotation3x3(const KMatrix& b)
{
    *this = MulAffine(*this, b);
}

// Expands along column 0, so Scaling(2, 3, 4) gives 2 * 12 = 24.
float KMatrix::Determinant() const
{
    float d = 0;
    for (int r = 0; r < 4; ++r)
        d += M[r][0] * Cofactor(*this, r, 0);
    return d;
}

KMatrix KMatrix::Inverse() const
{
    const float d = Determinant();
    // Only an exact 0 is caught; a tiny determinant still divides and gives huge elements. Callers
    // cannot tell this identity from a real inverse.
    if (d == 0)
        return IdentityMatrix;
    KMatrix inverse;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            inverse.M[r][c] = Cofactor(*this, c, r) / d;
    // Each element took the cofactor with row and column swapped, which is the adjugate, divided
    // by d.
    return inverse;
}

KMatrix KMatrix::Inverse3x3() const
{
    // The 3x3 block's cofactors written out: the same products, sums and
    // roundings as the 4x4 expansion of the block with an identity corner,
    // without its index walks (every moved actor pays for this).
    auto cofactor = [this](int r, int c) {
        // The two remaining indices in ascending order, so the sign rule below still holds: 0
        // leaves 1 and 2, 1 leaves 0 and 2.
        const int r0 = r == 0 ? 1 : 0, r1 = r == 2 ? 1 : 2;
        const int c0 = c == 0 ? 1 : 0, c1 = c == 2 ? 1 : 2;
        const float minor = M[r0][c0] * M[r1][c1] - M[r0][c1] * M[r1][c0];
        return (r + c) % 2 ? -minor : minor;
    };
    const float d = M[0][0] * cofactor(0, 0) + M[1][0] * cofactor(1, 0) + M[2][0] * cofactor(2, 0);
    if (d == 0)
        return IdentityMatrix;

    KMatrix inverse;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            inverse.M[r][c] = cofactor(c, r) / d;
        inverse.M[r][3] = 0;
    }
    // Undoes the translation after the block is inverted, so it needs rows 0 to 2 finished. For a
    // scale of 2 and a move of 4 along x, the element is -(4 * 0.5) = -2: x = 1 goes to 6, and 6 *
    // 0.5 - 2 returns 1.
    for (int c = 0; c < 3; ++c)
        inverse.M[3][c] = -(M[3][0] * inverse.M[0][c] + M[3][1] * inverse.M[1][c] + M[3][2] * inverse.M[2][c]);
    inverse.M[3][3] = 1;
    return inverse;
}

KMatrix KMatrix::Transpose() const
{
    KMatrix t;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            t.M[r][c] = M[c][r];
    return t;
}

KRotator KMatrix::ToRotator() const
{
    const double roll = std::atan2(double(M[1][2]), double(M[2][2]));
    // M[1][2] = sin R cos P and M[2][2] = cos R cos P. Dividing by sin R alone
    // is 0/0 for a roll of 0 or half a turn, so cos P comes from whichever of
    // the two is better conditioned, and is kept within acos's domain.
    const double sinRoll = std::sin(roll), cosRoll = std::cos(roll);
    // The larger of the two is at least about 0.707, so the divisor is never near 0. For a roll of
    // 0 this takes M[2][2] / 1.
    double cosPitch = std::fabs(sinRoll) >= std::fabs(cosRoll) ? M[1][2] / sinRoll : M[2][2] / cosRoll;
    if (!(cosPitch > -1))   // also catches a NaN from a NaN matrix
        cosPitch = std::isnan(cosPitch) ? 1 : -1;
    if (cosPitch > 1)
        cosPitch = 1;
    const double pitch = std::acos(cosPitch);
    const double yaw = std::atan2(double(M[0][1]), double(M[0][0]));
    return { RadiansToAngle(pitch), RadiansToAngle(yaw), RadiansToAngle(roll) };
}

bool KQuat::Normalize()
{
    const float s = x * x + y * y + z * z + w * w;
    // Against the double 0.00001: the float nearest it lies just below.
    if (s >= 0.00001) {
        const float scale = 1 / std::sqrt(s);
        x *= scale;
        y *= scale;
        z *= scale;
        w *= scale;
        return true;
    }
    *this = { 0, 0, 0, 1 };
    return false;
}

KQuat KQuat::Slerp(const KQuat& first, const KQuat& second, float t)
{
    // t is the weight of first, not of second: 0 gives second and 1 gives first.
    if (t == 0)
        return second;
    if (t == 1)
        return first;
    float c = first.x * second.x + first.y * second.y + first.z * second.z + first.w * second.w;
    if (c > 0.9999999)
        return second;
    KQuat near = first;
    // A quaternion and its negative are the same rotation; flipping first blends along the shorter
    // arc.
    if (c < 0) {
        near = { -first.x, -first.y, -first.z, -first.w };
        c = -c;
    }
    // With c from 0 to 0.55 the angle is about 57 to 90 degrees, so sinTheta stays above 0.83. At
    // c = 0 and t = 0.25 the weights are about 0.38 for first and 0.92 for second.
    if (c < 0.55) {
        const float theta = std::acos(c);
        const float sinTheta = std::sin(theta);
        const float a = std::sin(t * theta) / sinTheta;
        const float b = std::sin((1 - t) * theta) / sinTheta;
        return { near.x * a + second.x * b, near.y * a + second.y * b, near.z * a + second.z * b,
                 near.w * a + second.w * b };
    }
    KQuat blend = { second.x + (near.x - second.x) * t, second.y + (near.y - second.y) * t,
                    second.z + (near.z - second.z) * t, second.w + (near.w - second.w) * t };
    // A straight blend of two unit quaternions cuts inside the unit sphere, so its length is
    // restored.
    blend.Normalize();
    return blend;
}
