/*
 * Tests the camera mathematics: the matrix builders, the KSceneView made from them, and the plane
 * helpers used for culling. A view is filled in field by field and then Setup derives its
 * matrices, which Project, Unproject and GetFrustumPlanes read. Setup must therefore run again
 * after a field changes, and the tests that alter a view do so. Perspective views are compared
 * with hand-computed points and planes, orthographic ones also with exact matrices. The helpers at
 * the top build the views and compare the results.
 */
#include "KSceneView.h"

#include "KMath.h"

#include <gtest/gtest.h>

namespace {

KSceneView PerspectiveView()
{
    KSceneView view;
    view.location = KVector { 100, -50, 20 };
    // Rotator units are 16384 to a quarter turn, so this is about 11 degrees of pitch and 66 of
    // yaw. A turned, off-centre eye makes mistakes in axis order visible that an unturned one
    // would hide.
    view.rotation = KRotator { 2000, 12000, 0 };
    view.width = 640;
    view.height = 480;
    view.zMin = 2;
    view.zMax = 4000;
    view.fov = 70;
    view.aspect = 640.0f / 480.0f;
    view.Setup();
    return view;
}

// An eye at the origin looking along +x, 90 degrees wide and high.
KSceneView UnturnedView()
{
    KSceneView view;
    view.location = KVector { 0, 0, 0 };
    view.rotation = KRotator { 0, 0, 0 };
    view.zMin = 1;
    // With the range 1 to 101, depth is 0 at x = 1 and 1 at x = 101, which the projection test
    // relies on.
    view.zMax = 101;
    view.fov = 90;
    view.aspect = 1;
    view.width = view.height = 100;
    view.Setup();
    return view;
}

KSceneView OrthoView(int32_t kind)
{
    KSceneView view;
    view.camProjType = kind;
    view.location = KVector { 10, 20, 30 };
    view.width = 200;
    view.height = 100;
    // World units per pixel: 200 by 100 pixels at zoom 2 cover 400 by 200 units.
    view.orthoZoom = 2;
    view.zMin = -8192;
    view.zMax = 8192;
    view.Setup();
    return view;
}

// A tolerance of 0 asks for equal elements, used where Setup should have copied or kept values
// without rounding.
void ExpectMatrixNear(const KMatrix& actual, const KMatrix& expected, float tolerance)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(actual.M[r][c], expected.M[r][c], tolerance) << "element " << r << c;
}

// The plane normals point out of the volume, so a positive distance means outside. A point exactly
// on a plane still counts as inside.
bool InsideAll(const KArray<KPlane>& planes, const KVector& point)
{
    for (const KPlane& plane : planes)
        if (PlaneDot(plane, point) > 0)
            return false;
    return true;
}

TEST(KSceneViewMatrices, InverseRotationUndoesTheRotator)
{
    const KRotator rotators[] = { { 0, 0, 0 }, { 2000, 12000, 0 }, { -7000, 40000, 3000 }, { 16384, 0, -16384 } };
    for (const KRotator& r : rotators) {
        // The two matrices must multiply to the identity. The last two rotators bring in roll and
        // a quarter turn of pitch, so the order of the three turns matters.
        KMatrix product = KMatrix::Multiply(KMatrix::FromRotator(r.pitch, r.yaw, r.roll),
                                            MakeInverseRotationMatrix(r.pitch, r.yaw, r.roll));
        ExpectMatrixNear(product, IdentityMatrix, 1e-5f);
    }
    // Yaw a quarter turn: the world's y axis becomes the rotator's forward.
    KVector forward = MakeInverseRotationMatrix(0, 16384, 0).TransformVector(KVector { 0, 1, 0 });
    EXPECT_NEAR(forward.x, 1, 1e-6);
    EXPECT_NEAR(forward.y, 0, 1e-6);
}

TEST(KSceneViewMatrices, PerspectiveAndOrthoElements)
{
    // The angle is the full 90 degrees: 1 / tan(45) = 1 is the vertical scale, and dividing by the
    // aspect 2 gives 0.5 across. Depth uses 11 / (11 - 1) = 1.1, with -1 * 1.1 as its offset.
    KMatrix perspective = MakePerspectiveMatrix(1.5707963267948966f, 2, 1, 11);
    KMatrix expected {};
    expected.M[0][0] = 0.5f;
    expected.M[1][1] = 1;
    expected.M[2][2] = 1.1f;
    expected.M[2][3] = 1;
    expected.M[3][2] = -1.1f;
    ExpectMatrixNear(perspective, expected, 1e-6f);

    // The first two arguments are half sizes: 1 / 50 = 0.02 and 1 / 25 = 0.04. The depth offset is
    // added before scaling, so 3 * 2 = 6 ends up in the last row.
    KMatrix ortho = MakeOrthoMatrix(50, 25, 2, 3);
    expected = KMatrix {};
    expected.M[0][0] = 0.02f;
    expected.M[1][1] = 0.04f;
    expected.M[2][2] = 2;
    expected.M[3][2] = 6;
    expected.M[3][3] = 1;
    ExpectMatrixNear(ortho, expected, 0);
}

TEST(KSceneView, ProjectAndUnprojectAreInverse)
{
    KSceneView view = PerspectiveView();
    KVector points[] = { { 300, 100, 40 }, { 150, 0, 25 }, { 500, 400, -30 } };
    for (const KVector& point : points) {
        KProjected projected = view.Project(point);
        ASSERT_GT(projected.w, 0);
        // Project has divided by w, so Unproject needs that same w back to recover the point.
        KVector back = view.Unproject(projected.x, projected.y, projected.z, projected.w);
        EXPECT_NEAR(back.x, point.x, 0.05f);
        EXPECT_NEAR(back.y, point.y, 0.05f);
        EXPECT_NEAR(back.z, point.z, 0.05f);
    }
}

TEST(KSceneView, APointAheadOfAnUnturnedEyeIsInTheMiddle)
{
    KSceneView view = UnturnedView();
    KProjected ahead = view.Project(KVector { 101, 0, 0 });
    EXPECT_NEAR(ahead.x, 0, 1e-6);
    EXPECT_NEAR(ahead.y, 0, 1e-6);
    EXPECT_NEAR(ahead.z, 1, 1e-5);
    EXPECT_NEAR(view.Project(KVector { 1, 0, 0 }).z, 0, 1e-5);
    // Right and up in the world are right and up on the screen.
    EXPECT_GT(view.Project(KVector { 10, 5, 0 }).x, 0);
    EXPECT_GT(view.Project(KVector { 10, 0, 5 }).y, 0);
    // In perspective w is the distance ahead of the eye, so it is zero at the eye itself, where a
    // screen position has no meaning.
    EXPECT_EQ(view.Project(view.location).w, 0);
    // The screen's axes are the world's y and z for this eye.
    EXPECT_NEAR(view.screenAxisX.y, 1, 1e-5);
    EXPECT_NEAR(view.screenAxisY.z, 1, 1e-5);
}

TEST(KSceneView, OrthographicDepthIsTheWorldCoordinateAlongTheView)
{
    KSceneView view;
    view.camProjType = CPT_OrthXY;
    view.width = 512;
    view.height = 512;
    view.orthoZoom = 4;
    const float eyeHeights[] = { 0, 500, -300 };
    for (float height : eyeHeights) {
        view.location = KVector { 10, 10, height };
        view.Setup();
        // Depth is 0.5 - z / 200000 here: z = 0 gives 0.5 and z = -1000 gives 0.505. Moving the
        // eye up or down must not change it.
        EXPECT_NEAR(view.Project(KVector { 0, 0, 0 }).z, 0.5f, 1e-6) << height;
        EXPECT_NEAR(view.Project(KVector { 0, 0, -1000 }).z, 0.505f, 1e-6) << height;
    }
    view.camProjType = CPT_OrthYZ;
    view.Setup();
    EXPECT_GT(view.Project(KVector { 100, 0, 0 }).z, view.Project(KVector { 0, 0, 0 }).z);
}

TEST(KSceneView, AnUnknownKindIsUnturnedAndOrthographic)
{
    // Kind 7 matches no known projection. The rotation set next must have no effect on the result.
    KSceneView view = OrthoView(7);
    view.rotation = KRotator { 3000, 9000, 100 };
    view.Setup();
    // After the move to the eye, the axes are only renamed: world x becomes depth, y goes right
    // and z goes up.
    KMatrix expectedView = KMatrix::Multiply(KMatrix::Translation(-10, -20, -30), KMatrix {
        { { 0, 0, 1, 0 }, { 1, 0, 0, 0 }, { 0, 1, 0, 0 }, { 0, 0, 0, 1 } } });
    ExpectMatrixNear(view.viewMatrix, expectedView, 0);
    KMatrix expectedProjection = OrthoView(CPT_OrthXY).projMatrix;
    ExpectMatrixNear(view.projMatrix, expectedProjection, 0);
    EXPECT_EQ(view.GetFrustumPlanes().Count(), 4);
}

TEST(KSceneView, PerspectiveFrustumHasFivePlanes)
{
    KSceneView view = UnturnedView();
    KArray<KPlane> planes = view.GetFrustumPlanes();
    ASSERT_EQ(planes.Count(), 5);
    EXPECT_TRUE(InsideAll(planes, KVector { 50, 0, 0 }));
    // Nearer than zMin is still inside: there is no near plane.
    EXPECT_TRUE(InsideAll(planes, KVector { 0.5f, 0, 0 }));
    EXPECT_FALSE(InsideAll(planes, KVector { -5, 0, 0 }));
    EXPECT_FALSE(InsideAll(planes, KVector { 102, 0, 0 }));
    // Planes in order: left, bottom, right, top, far.
    const KVector outsides[] = { { 10, -20, 0 }, { 10, 0, -20 }, { 10, 20, 0 }, { 10, 0, 20 }, { 200, 0, 0 } };
    // Each outside point breaks the plane of the same index, which proves the order. The shared
    // inside point proves that each normal faces outward.
    for (int i = 0; i < 5; ++i) {
        EXPECT_GT(PlaneDot(planes[i], outsides[i]), 0) << i;
        EXPECT_LT(PlaneDot(planes[i], KVector { 50, 0, 0 }), 0) << i;
    }
    EXPECT_NEAR(planes[4].X, 1, 1e-6);
    // The far plane is x - 101 = 0, so W is minus zMax for an eye at the origin looking along x.
    EXPECT_NEAR(planes[4].W, -101, 1e-3);
}

TEST(KSceneView, OrthographicFrustumHasFourSidePlanes)
{
    // Kind 1 seen from above: 400 by 200 world units around (10, 20).
    KSceneView view = OrthoView(CPT_OrthXY);
    KArray<KPlane> planes = view.GetFrustumPlanes();
    ASSERT_EQ(planes.Count(), 4);
    EXPECT_TRUE(InsideAll(planes, KVector { 10, 20, -50000 }));
    // The box reaches from 10 - 200 = -190 to 210 in x and from -80 to 120 in y, so this point is
    // just inside and the three below are just outside. Height is unbounded, as z = -50000 shows.
    EXPECT_TRUE(InsideAll(planes, KVector { 200, 110, 900 }));
    EXPECT_FALSE(InsideAll(planes, KVector { 220, 20, 0 }));
    EXPECT_FALSE(InsideAll(planes, KVector { 10, 130, 0 }));
    EXPECT_FALSE(InsideAll(planes, KVector { -200, 20, 0 }));
}

TEST(KSceneView, SetupWithoutSizeOrDepthRangeKeepsTheMatrices)
{
    struct Case {
        const char* name;
        int32_t width, height;
        float zMin, zMax;
        int32_t kind;
    };
    // Each row would make Setup divide by zero, through the width, the height or zMax - zMin.
    const Case cases[] = {
        { "no width", 0, 480, 2, 4000, CPT_Perspective },
        { "no height", 640, 0, 2, 4000, CPT_Perspective },
        { "no depth range", 640, 480, 5, 5, CPT_Perspective },
        { "ortho without width", 0, 480, -8192, 8192, CPT_OrthXY },
    };
    for (const Case& c : cases) {
        KSceneView view = PerspectiveView();
        const KSceneView before = view;
        view.width = c.width;
        view.height = c.height;
        view.zMin = c.zMin;
        view.zMax = c.zMax;
        view.camProjType = c.kind;
        // The eye is moved as well, so matrices that were rebuilt would differ from the saved
        // ones.
        view.location = KVector { 0, 0, 0 };
        view.Setup();
        ExpectMatrixNear(view.viewProjMatrix, before.viewProjMatrix, 0);
        ExpectMatrixNear(view.invViewProjMatrix, before.invViewProjMatrix, 0);
        ExpectMatrixNear(view.projMatrix, before.projMatrix, 0);
        EXPECT_TRUE(view.pixelStepX.Equals(before.pixelStepX)) << c.name;
    }
    // The orthographic kinds never use the depth range.
    KSceneView ortho = OrthoView(CPT_OrthXY);
    ortho.zMin = ortho.zMax = 0;
    ortho.location = KVector { 0, 0, 0 };
    ortho.Setup();
    // The eye is now at the origin, so a zero offset shows that Setup did run in spite of the
    // empty depth range.
    EXPECT_EQ(ortho.viewMatrix.M[3][0], 0);
}

TEST(KScenePlanes, PlaneThroughThreePoints)
{
    // The winding of the points sets the side: this order gives a normal along +z. A point on the
    // plane then yields 1 * 3 - 3 = 0.
    KPlane plane = PlaneFromPoints(KVector { 0, 0, 3 }, KVector { 1, 0, 3 }, KVector { 0, 1, 3 });
    EXPECT_FLOAT_EQ(plane.Z, 1);
    EXPECT_FLOAT_EQ(plane.W, -3);
    // Points on one line have no normal of their own. The fallback is straight up through the
    // first point, z = 1, so W is -1.
    KPlane flat = PlaneFromPoints(KVector { 1, 1, 1 }, KVector { 2, 2, 2 }, KVector { 3, 3, 3 });
    EXPECT_FLOAT_EQ(flat.Z, 1);
    EXPECT_FLOAT_EQ(flat.W, -1);
    // The reach of a box along a normal sums the absolute products: 0.6 * 10 + 0.8 * 5 + 0 * 100 =
    // 10. Without the absolute values it would be 2.
    EXPECT_FLOAT_EQ(PlaneBoxReach(KPlane { 0.6f, -0.8f, 0, 0 }, KVector { 10, 5, 100 }), 10);
}

} // namespace
