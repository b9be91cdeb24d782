#pragma once
// KSceneView: the camera of one rendered frame. The client fills the inputs
// (location to underWater) from its camera and display properties, Setup
// then builds every matrix the renderer and the picking code need.
// underWater is the client's to set; Setup leaves it alone.
//
// World space is the engine's (x forward, y right, z up); view space is
// left-handed (x right, y up, z depth); clip depth runs from 0 at the near
// plane to 1 at the far plane.
//
// Setup must run after the inputs change and before anything else reads
// the view. A view with width or height 0, or (perspective) zMax equal to
// zMin, would divide by zero: Setup then keeps the matrices it had.

#include "KArray.h"
#include "KEnumNames.h"
#include "KMatrix.h"
#include "KVector.h"

#include <cstdint>

// camProjType takes the values of ECameraProjectionType: CPT_Perspective,
// CPT_OrthXY (looking down -z, the plan view), CPT_OrthXZ (looking along -y)
// and CPT_OrthYZ (looking along +x). Any other value takes the kind-0 axes
// without the camera rotation and the orthographic projection.

// The four floats of a projected point: x, y and z divided by w, and w.
struct KProjected {
    float x, y, z, w;
};

/// \name Planes
// A KPlane is the normal (X, Y, Z) and the distance W; a point's signed
// distance is n . p + W. The planes of a view volume point out of it, so a
// positive distance is outside.
inline float PlaneDot(const KPlane& plane, const KVector& point)
{
    return plane.X * point.x + plane.Y * point.y + plane.Z * point.z + plane.W;
}
// The plane through three points, normal (p1 - p0) x (p2 - p0) made unit
// length; (0, 0, 1) when that cross product is zero.
KPlane PlaneFromPoints(const KVector& p0, const KVector& p1, const KVector& p2);
// |hx nx| + |hy ny| + |hz nz|: how far a box of half extents h reaches
// along the plane's normal.
float PlaneBoxReach(const KPlane& plane, const KVector& halfExtents);

struct KSceneView {
    /// \name Setup
    // Computes every field below underWater from the inputs.
    void Setup();

    /// \name Visibility
    // The planes of the view volume, normals outward. Perspective: left,
    // bottom, right, top and far (no near plane). Orthographic: bottom,
    // right, top and left (no near or far plane).
    KArray<KPlane> GetFrustumPlanes() const;

    /// \name Projection
    // (point, 1) x viewProjMatrix, divided by its w (which is kept). The
    // eye's own location has w 0 in perspective: test w before x and y.
    KProjected Project(const KVector& point) const;
    // The first three of (x w, y w, z w, w) x invViewProjMatrix; no division,
    // so the caller passes the point's own clip w (zMin at the near plane).
    KVector Unproject(float x, float y, float z, float w) const;

    // Inputs.
    KVector location {};
    KRotator rotation {};
    int32_t width { 0 };
    int32_t height { 0 };
    float zMin { 0 };
    float zMax { 0 };
    // Vertical, in degrees.
    float fov { 0 };
    // World units per pixel of the orthographic kinds.
    float orthoZoom { 0 };
    int32_t camProjType { CPT_Perspective };
    // Width over height of the perspective projection.
    float aspect { 0 };
    bool underWater { false };

    // Derived by Setup.
    // Unit world directions of the screen's x (rightward) and y (upward).
    KVector screenAxisX {};
    KVector screenAxisY {};
    // World offsets of one pixel along x and y.
    KVector pixelStepX {};
    KVector pixelStepY {};
    KMatrix viewMatrix = ::IdentityMatrix;
    KMatrix invViewMatrix = ::IdentityMatrix;
    KMatrix projMatrix = ::IdentityMatrix;
    KMatrix invProjMatrix = ::IdentityMatrix;
    // viewMatrix x projMatrix, and its inverse.
    KMatrix viewProjMatrix = ::IdentityMatrix;
    KMatrix invViewProjMatrix = ::IdentityMatrix;
};

/// \name Matrix builders
// The rotation of the negated angles: the transpose of KMatrix::FromRotator.
KMatrix MakeInverseRotationMatrix(int32_t pitch, int32_t yaw, int32_t roll);
inline KMatrix MakeInverseRotationMatrix(const KRotator& rotation)
{
    return MakeInverseRotationMatrix(rotation.pitch, rotation.yaw, rotation.roll);
}
// Left-handed perspective projection; fov in radians. m23 = 1, m33 = 0.
KMatrix MakePerspectiveMatrix(float fov, float aspect, float nearPlane, float farPlane);
// m00 = 1/a, m11 = 1/b, m22 = c, m32 = c d, m33 = 1, every other element 0.
KMatrix MakeOrthoMatrix(float a, float b, float c, float d);
