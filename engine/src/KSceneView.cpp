#include "KSceneView.h"

#include <cmath>

namespace {

constexpr double kDegreesToRadians = 0.017453292519943295;

KVector RowTimes(const float row[4], const KMatrix& m)
{
    float out[4];
    m.TransformVec4(row, out);
    return { out[0], out[1], out[2] };
}

KVector Normalised(const KVector& v)
{
    float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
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
    case SVP_OrthXY:
        a.M[0][0] = 1;
        a.M[1][1] = -1;
        a.M[2][2] = -1;
        a.M[3][2] = -location.z;
        break;
    case SVP_OrthXZ:
        a.M[0][0] = 1;
        a.M[2][1] = 1;
        a.M[1][2] = -1;
        a.M[3][2] = -location.y;
        break;
    default:
        a.M[0][2] = 1;
        a.M[1][0] = 1;
        a.M[2][1] = 1;
        if (kind == SVP_OrthYZ)
            a.M[3][2] = location.x;
        break;
    }
    a.M[3][3] = 1;
    return a;
}

} // namespace

KMatrix MakeInverseRotationMatrix(int32_t pitch, int32_t yaw, int32_t roll)
{
    return KMatrix::FromRotator(pitch, yaw, roll).Transpose();
}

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

void KSceneView::Setup()
{
    viewMatrix = KMatrix::Translation(-location.x, -location.y, -location.z);
    if (camProjType == SVP_Perspective)
        viewMatrix = KMatrix::Multiply(viewMatrix, MakeInverseRotationMatrix(rotation.pitch, rotation.yaw, rotation.roll));
    viewMatrix = KMatrix::Multiply(viewMatrix, AxisMapping(camProjType, location));
    invViewMatrix = viewMatrix.Inverse();

    if (camProjType == SVP_Perspective) {
        projMatrix = MakePerspectiveMatrix(float(fov * kDegreesToRadians), aspect, zMin, zMax);
    } else {
        projMatrix = KMatrix {};
        projMatrix.M[0][0] = 1 / (float(width) * orthoZoom * 0.5f);
        projMatrix.M[1][1] = 1 / (float(height) * orthoZoom * 0.5f);
        projMatrix.M[2][2] = 0.000005f;
        projMatrix.M[3][2] = 0.5f;
        projMatrix.M[3][3] = 1;
    }
    invProjMatrix = projMatrix.Inverse();
    viewProjMatrix = KMatrix::Multiply(viewMatrix, projMatrix);
    invViewProjMatrix = KMatrix::Multiply(invProjMatrix, invViewMatrix);

    const float stepX[4] = { 1.0f / float(width), 0, 0, 0 };
    const float stepY[4] = { 0, 1.0f / float(height), 0, 0 };
    pixelStepX = RowTimes(stepX, invViewProjMatrix);
    pixelStepY = RowTimes(stepY, invViewProjMatrix);
    screenAxisX = Normalised(pixelStepX);
    screenAxisY = Normalised(pixelStepY);
}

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
