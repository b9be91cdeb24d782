#pragma once
// KSceneView: the camera of one rendered frame. The client fills the inputs
// (location to aspect) from its camera and display properties, Setup then
// builds every matrix the renderer and the picking code need. underWater is
// the client's to set; Setup leaves it alone.
//
// World space is the engine's (x forward, y right, z up); view space is
// left-handed (x right, y up, z depth); clip depth runs from 0 at the near
// plane to 1 at the far plane.

#include "KMatrix.h"
#include "KVector.h"

#include <cstdint>

// The projection kinds of camProjType. Any other value takes the kind-0 axes
// without the camera rotation and the orthographic projection.
enum ESceneProjection : int32_t {
    SVP_Perspective = 0,
    SVP_OrthXY = 1,
    SVP_OrthXZ = 2,
    SVP_OrthYZ = 3,
};

// The four floats of a projected point: x, y and z divided by w, and w.
struct KProjected {
    float x, y, z, w;
};

struct KSceneView {
    /// \name Setup
    // Computes every field below aspect from the inputs.
    void Setup();

    /// \name Projection
    // (point, 1) x viewProjMatrix, divided by its w (which is kept).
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
    int32_t camProjType { SVP_Perspective };
    float aspect { 0 };
    bool underWater { false };

    // Derived by Setup.
    KVector screenAxisX {};
    KVector screenAxisY {};
    KVector pixelStepX {};
    KVector pixelStepY {};
    KMatrix viewMatrix = IdentityMatrix;
    KMatrix invViewMatrix = IdentityMatrix;
    KMatrix projMatrix = IdentityMatrix;
    KMatrix invProjMatrix = IdentityMatrix;
    KMatrix viewProjMatrix = IdentityMatrix;
    KMatrix invViewProjMatrix = IdentityMatrix;
};

// The rotation of the negated angles: the transpose of KMatrix::FromRotator.
KMatrix MakeInverseRotationMatrix(int32_t pitch, int32_t yaw, int32_t roll);
// Left-handed perspective projection; fov in radians.
KMatrix MakePerspectiveMatrix(float fov, float aspect, float nearPlane, float farPlane);
