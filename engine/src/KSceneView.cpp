/*
 * Builds the camera matrices for a perspective view and three axis-aligned orthographic views, and
 * uses them to move points between world and clip space. Vectors are rows, so Multiply(a, b)
 * applies a first and the full chain is world, view, projection. Setup has to run again after a
 * camera field changes: Project, Unproject and GetFrustumPlanes use the matrices it stored.
 */
#include "KSceneView.h"

#include <cmath>

namespace {

constexpr double kDegreesToRadians = 0.017453292519943295;
// Depth of the orthographic kinds: 0.5 + this x the world coordinate, so
// -100,000..100,000 fills the depth range.
constexpr float kOrthoDepthScale = 0.000005f;

// Drops the resulting w without dividing by it. The result is a true point only if that w is 1,
// which is why callers scale their clip input beforehand.
KVector RowTimes(const float row[4], const KMatrix& m)
{
    float out[4];
    m.TransformVec4(row, out);
    return { out[0], out[1], out[2] };
}

// Unit length, but unlike Normalized a vector of length 0 comes back as it
// is and a NaN one stays NaN.
KVector NormalizedOrUnchanged(const KVector& v)
{
    float length = Length(v);
    if (length == 0)
        return v;
    return ScaleVector(v, 1.0f / length);
}

// World axes to view axes for each kind; the orthographic kinds also make
// the depth the world coordinate along the view direction.
KMatrix AxisMapping(int32_t kind, const KVector& location)
{
    KMatrix a {};
    switch (kind) {
    case CPT_OrthXY:
        a.M[0][0] = 1;
        a.M[1][1] = -1;
        a.M[2][2] = -1;
        // Cancels the translation Setup applied before this mapping. With location.z 10 the depth
        // is -(z - 10) - 10 = -z, so it does not shift with the camera.
        a.M[3][2] = -location.z;
        break;
    case CPT_OrthXZ:
        a.M[0][0] = 1;
        a.M[2][1] = 1;
        a.M[1][2] = -1;
        a.M[3][2] = -location.y;
        break;
    default:
        // Perspective and OrthYZ share these axes: world y goes right, z up and x into the depth.
        // Only OrthYZ adds the location back; perspective needs depth measured from the eye.
        a.M[0][2] = 1;
        a.M[1][0] = 1;
        a.M[2][1] = 1;
        if (kind == CPT_OrthYZ)
            a.M[3][2] = location.x;
        break;
    }
    a.M[3][3] = 1;
    return a;
}

} // namespace

// The order of the points sets the side the normal faces: (0,0,5), (1,0,5), (0,1,5) give normal
// (0,0,1) and distance term -5, and swapping the last two flips both. Points on one line have no
// normal and fall back to (0,0,1).
KPlane PlaneFromPoints(const KVector& p0, const KVector& p1, const KVector& p2)
{
    KVector normal = Cross(p1 - p0, p2 - p0);
    float length = Length(normal);
    normal = length == 0 ? KVector { 0, 0, 1 } : ScaleVector(normal, 1.0f / length);
    return { normal.x, normal.y, normal.z, -Dot(normal, p0) };
}

// How far a box extends from its centre along the plane's normal. Half extents (1,2,3) against
// normal (0,1,0) reach 2; with a unit normal, a centre farther away than that means the box does
// not touch the plane.
float PlaneBoxReach(const KPlane& plane, const KVector& halfExtents)
{
    return std::fabs(halfExtents.x * plane.X) + std::fabs(halfExtents.y * plane.Y)
         + std::fabs(halfExtents.z * plane.Z);
}

KMatrix MakeInverseRotationMatrix(int32_t pitch, int32_t yaw, int32_t roll)
{
    // The transpose of a pure rotation is its inverse.
    return KMatrix::FromRotator(pitch, yaw, roll).Transpose();
}

// The fov is the full vertical angle in radians. After division by w, which is the view depth,
// near maps to 0 and far to 1: with planes 1 and 3 the terms are 1.5 and -1.5, so depth 3 gives
// (4.5 - 1.5) / 3 = 1.
KMatrix MakePerspectiveMatrix(float fov, float aspect, float nearPlane, float farPlane)
{
    KMatrix m {};
    float t = std::tan(fov / 2);
    m.M[0][0] = 1 / (aspect * t);
    m.M[1][1] = 1 / t;
    m.M[2][2] = farPlane / (farPlane - nearPlane);
    m.M[2][3] = 1;
    m.M[3][2] = -(nearPlane * farPlane) / (farPlane - nearPlane);
    return m;
}

// Divides x by a and y by b, and makes the depth c * (z + d); w stays 1.
KMatrix MakeOrthoMatrix(float a, float b, float c, float d)
{
    KMatrix m {};
    m.M[0][0] = 1 / a;
    m.M[1][1] = 1 / b;
    m.M[2][2] = c;
    m.M[3][2] = c * d;
    m.M[3][3] = 1;
    return m;
}

void KSceneView::Setup()
{
    const bool perspective = camProjType == CPT_Perspective;
    // NOTE: a target without size, or a perspective without depth range,
    // would fill every matrix with infinities; the last good ones stay.
    if (width == 0 || height == 0 || (perspective && zMax == zMin))
        return;

    viewMatrix = KMatrix::Translation(-location.x, -location.y, -location.z);
    if (perspective)
        viewMatrix = KMatrix::Multiply(viewMatrix, MakeInverseRotationMatrix(rotation));
    viewMatrix = KMatrix::Multiply(viewMatrix, AxisMapping(camProjType, location));
    invViewMatrix = viewMatrix.Inverse();

    if (perspective) {
        projMatrix = MakePerspectiveMatrix(float(fov * kDegreesToRadians), aspect, zMin, zMax);
    } else {
        projMatrix = KMatrix {};
        // Half the visible world width: 800 pixels at zoom 2 put world offset 800 at the right
        // edge, clip x 1.
        projMatrix.M[0][0] = 1 / (float(width) * orthoZoom * 0.5f);
        projMatrix.M[1][1] = 1 / (float(height) * orthoZoom * 0.5f);
        projMatrix.M[2][2] = kOrthoDepthScale;
        projMatrix.M[3][2] = 0.5f;
        projMatrix.M[3][3] = 1;
    }
    invProjMatrix = projMatrix.Inverse();
    viewProjMatrix = KMatrix::Multiply(viewMatrix, projMatrix);
    // The inverse of a product is the product of the inverses in reverse order.
    invViewProjMatrix = KMatrix::Multiply(invProjMatrix, invViewMatrix);

    // With w 0 the translation row has no effect, so the result is a direction and not a point.
    const float stepX[4] = { 1.0f / float(width), 0, 0, 0 };
    const float stepY[4] = { 0, 1.0f / float(height), 0, 0 };
    pixelStepX = RowTimes(stepX, invViewProjMatrix);
    pixelStepY = RowTimes(stepY, invViewProjMatrix);
    screenAxisX = NormalizedOrUnchanged(pixelStepX);
    screenAxisY = NormalizedOrUnchanged(pixelStepY);
}

// Perspective gives five planes, the four sides and the far one but no near plane; the
// orthographic kinds give the four sides, in a different order. Normals point out of the view, so
// a positive distance lies outside.
KArray<KPlane> KSceneView::GetFrustumPlanes() const
{
    KArray<KPlane> planes;
    if (camProjType == CPT_Perspective) {
        auto nearCorner = [&](float i, float j) {
            // In perspective w equals the view depth, which is zMin on the near plane. Scaling the
            // corner by it makes the w that RowTimes drops come out as 1.
            const float clip[4] = { i * zMin, j * zMin, 0, zMin };
            return RowTimes(clip, invViewProjMatrix);
        };
        const KVector& eye = location;
        planes.Push(PlaneFromPoints(eye, nearCorner(-1, -1), nearCorner(-1, 1)));   // left
        planes.Push(PlaneFromPoints(eye, nearCorner(1, -1), nearCorner(-1, -1)));   // bottom
        planes.Push(PlaneFromPoints(eye, nearCorner(1, 1), nearCorner(1, -1)));     // right
        planes.Push(PlaneFromPoints(eye, nearCorner(-1, 1), nearCorner(1, 1)));     // top
        const float centreClip[4] = { 0, 0, 0, zMin };
        KVector forward = RowTimes(centreClip, invViewProjMatrix) - eye;
        float length = Length(forward);
        forward = length == 0 ? KVector { 0, 0, 1 } : ScaleVector(forward, 1.0f / length);
        KVector farPoint = eye + ScaleVector(forward, zMax);
        planes.Push(KPlane { forward.x, forward.y, forward.z, -Dot(forward, farPoint) });
        return planes;
    }
    auto corner = [&](float i, float j, float k) {
        const float clip[4] = { i, j, k, 1 };
        return RowTimes(clip, invViewProjMatrix);
    };
    planes.Push(PlaneFromPoints(corner(-1, -1, -1), corner(1, -1, 1), corner(-1, -1, 1)));  // bottom
    planes.Push(PlaneFromPoints(corner(1, -1, -1), corner(1, 1, 1), corner(1, -1, 1)));     // right
    planes.Push(PlaneFromPoints(corner(1, 1, -1), corner(-1, 1, 1), corner(1, 1, 1)));      // top
    planes.Push(PlaneFromPoints(corner(-1, 1, -1), corner(-1, -1, 1), corner(-1, 1, 1)));   // left
    return planes;
}

// In perspective w is the depth before the eye: negative behind it, and 0 in the eye's own plane,
// where the divisions give no finite result. It is returned so that Unproject can undo the
// division.
KProjected KSceneView::Project(const KVector& point) const
{
    const float in[4] = { point.x, point.y, point.z, 1 };
    float out[4];
    viewProjMatrix.TransformVec4(in, out);
    return { out[0] / out[3], out[1] / out[3], out[2] / out[3], out[3] };
}

KVector KSceneView::Unproject(float x, float y, float z, float w) const
{
    const float in[4] = { x * w, y * w, z * w, w };
    return RowTimes(in, invViewProjMatrix);
}
