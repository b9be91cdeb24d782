#include "KSceneView.h"

#include "KMath.h"

#include <gtest/gtest.h>

namespace {

KSceneView PerspectiveView()
{
    KSceneView view;
    view.location = KVector { 100, -50, 20 };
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

TEST(KSceneView, ProjectAndUnprojectAreInverse)
{
    KSceneView view = PerspectiveView();
    KVector points[] = { { 300, 100, 40 }, { 150, 0, 25 }, { 500, 400, -30 } };
    for (const KVector& point : points) {
        KProjected projected = view.Project(point);
        KVector back = view.Unproject(projected.x, projected.y, projected.z, projected.w);
        EXPECT_NEAR(back.x, point.x, 0.05f);
        EXPECT_NEAR(back.y, point.y, 0.05f);
        EXPECT_NEAR(back.z, point.z, 0.05f);
    }
}

TEST(KSceneView, APointAheadOfAnUnturnedEyeIsInTheMiddle)
{
    KSceneView view;
    view.location = KVector { 0, 0, 0 };
    view.rotation = KRotator { 0, 0, 0 };
    view.zMin = 1;
    view.zMax = 101;
    view.fov = 90;
    view.aspect = 1;
    view.width = view.height = 100;
    view.Setup();
    KProjected ahead = view.Project(KVector { 101, 0, 0 });
    EXPECT_NEAR(ahead.x, 0, 1e-6);
    EXPECT_NEAR(ahead.y, 0, 1e-6);
    EXPECT_NEAR(ahead.z, 1, 1e-5);
    EXPECT_NEAR(view.Project(KVector { 1, 0, 0 }).z, 0, 1e-5);
    // Right and up in the world are right and up on the screen.
    EXPECT_GT(view.Project(KVector { 10, 5, 0 }).x, 0);
    EXPECT_GT(view.Project(KVector { 10, 0, 5 }).y, 0);
}

TEST(KSceneView, OrthographicDepthIsTheWorldCoordinateAlongTheView)
{
    KSceneView view;
    view.camProjType = SVP_OrthXY;
    view.width = 512;
    view.height = 512;
    view.orthoZoom = 4;
    const float eyeHeights[] = { 0, 500, -300 };
    for (float height : eyeHeights) {
        view.location = KVector { 10, 10, height };
        view.Setup();
        EXPECT_NEAR(view.Project(KVector { 0, 0, 0 }).z, 0.5f, 1e-6) << height;
    }
    view.camProjType = SVP_OrthYZ;
    view.Setup();
    EXPECT_GT(view.Project(KVector { 100, 0, 0 }).z, view.Project(KVector { 0, 0, 0 }).z);
}

} // namespace
