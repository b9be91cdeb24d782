#pragma once
// Matrices, quaternions and planes.
//
// A KMatrix is four rows of four floats; M[r][c] is float 4r + c. Points are
// row vectors multiplied from the left, (x, y, z, 1) M: rows 0-2 are the
// images of the x, y and z axes, row 3 the translation, and column 3 is
// (0, 0, 0, 1) for every matrix built here. A product A B applies A first.
//
// A rotator turns by roll about x, then pitch about y, then yaw about z; a
// positive pitch turns the x axis toward -z. Sines and cosines come from
// SineTable.
//
// Default construction of KMatrix and KPlane sets nothing; a KQuat starts as
// (0, 0, 0, 0), which is not the identity rotation (0, 0, 0, 1).

#include "KVector.h"

struct KQuat;

struct KMatrix {
    float M[4][4];

    // Creation
    static KMatrix Translation(float x, float y, float z);
    static KMatrix Scaling(float sx, float sy, float sz);
    static KMatrix FromRotator(int32_t pitch, int32_t yaw, int32_t roll);
    // The quaternion's rotation, used without normalising it; row 3 = (t, 1).
    static KMatrix FromQuatTranslation(const KQuat& q, const KVector& translation);

    void SetIdentity();
    void SetRotationTranslation(float x, float y, float z, int32_t pitch, int32_t yaw, int32_t roll);
    // Rotation rows 0-2 scaled by sx, sy, sz, row 3 = (x, y, z, 1): scale,
    // then rotate, then translate.
    void SetLocRotScale(float x, float y, float z, int32_t pitch, int32_t yaw, int32_t roll,
                        float sx, float sy, float sz);

    // Transforms
    // out = v M.
    void TransformVec4(const float v[4], float out[4]) const;
    KVector TransformPoint(const KVector& p) const;      // (p, 1) M
    KVector TransformVector(const KVector& d) const;     // (d, 0) M: no translation

    // Products
    static KMatrix Multiply(const KMatrix& a, const KMatrix& b);   // full 4x4 A B
    void MultiplyInPlace(const KMatrix& b);                        // this = this B
    // Both taken as affine (column 3 ignored): A's translation goes through
    // B's rotation and B's translation is added; column 3 of the result is
    // (0, 0, 0, 1).
    static KMatrix MulAffine(const KMatrix& a, const KMatrix& b);
    void MulRotation3x3(const KMatrix& b);                         // this = MulAffine(this, B)

    // Inverses. A singular matrix is no error: an exactly zero determinant
    // gives the identity; a merely tiny one is inverted.
    float Determinant() const;    // 4x4, expanded along column 0
    KMatrix Inverse() const;      // full 4x4 inverse
    KMatrix Inverse3x3() const;   // affine inverse: inverted 3x3 block, row 3 = -(T N)
    KMatrix Transpose() const;

    // The angles of a rotation matrix. The pitch comes back as the arc cosine
    // of cos P, so it lies in 0..32768: a negative pitch returns positive.
    KRotator ToRotator() const;
};

// The fallback of KMatrix::Inverse.
inline constexpr KMatrix IdentityMatrix = { { { 1, 0, 0, 0 }, { 0, 1, 0, 0 }, { 0, 0, 1, 0 }, { 0, 0, 0, 1 } } };

// Scale, then rotate, then translate (see KMatrix::SetLocRotScale).
KMatrix MakeMatrixFromLocRotScale(float x, float y, float z, int32_t pitch, int32_t yaw, int32_t roll,
                                  float sx, float sy, float sz);

struct KQuat {
    float x { 0 }, y { 0 }, z { 0 }, w { 0 };

    // Scales to unit length and answers true; when x²+y²+z²+w² is below
    // 0.00001 resets to the identity (0, 0, 0, 1) and answers false.
    bool Normalize();
    // From second (t = 0) to first (t = 1) along the shorter arc: the
    // spherical formula for large angles (dot below 0.55), a normalised
    // linear blend for small ones, second itself when they nearly coincide.
    static KQuat Slerp(const KQuat& first, const KQuat& second, float t);
};

// A plane: the normal (X, Y, Z) and the fourth coefficient W.
struct KPlane {
    float X, Y, Z, W;
};
