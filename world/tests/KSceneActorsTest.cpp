// Antiportals, fog volumes and projectors: their corners, planes, bounds,
// line checks and projection matrices.
#include "KSceneView.h"
#include "WorldTestFixture.h"

#include <cmath>

namespace {

// Fixture for actors whose corners, planes, bounds and matrices are derived from their placement.
// The helpers set the fields first and call UpdateTransform last, so a test that changes a field
// afterwards has to call it again to see the result.
class KSceneActorsTest : public WorldTest {
protected:
    // A fix antiportal at the origin, 10 by 4 units, without rotation.
    KAntiPortal* Wall()
    {
        KAntiPortal* wall = Make<KAntiPortal>();
        // With fix set the corners come from a unit square, scaled to half sizes 5 and 2 here; the
        // other tests leave it unset and the corners come from localCorners.
        wall->fix = true;
        wall->location = { 0, 0, 0 };
        wall->rotation = { 0, 0, 0 };
        wall->scale = { 10, 4, 1 };
        wall->UpdateTransform();
        return wall;
    }

    // The angle is in degrees, and 0 selects an orthographic projection. With no rotation and unit
    // scale, only the location and the projection itself shape the matrix.
    KProjector* Projector(float fov, float dist)
    {
        KProjector* projector = Make<KProjector>();
        projector->location = { 10, 20, 30 };
        projector->rotation = { 0, 0, 0 };
        projector->scale = { 1, 1, 1 };
        projector->projFov = fov;
        projector->projDist = dist;
        projector->UpdateTransform();
        return projector;
    }

    // A point is hidden only if it lies strictly on the negative side of every plane; one exactly
    // on a plane counts as visible.
    static bool Occluded(const KArray<KPlane>& planes, const KVector& p)
    {
        for (const KPlane& plane : planes)
            if (!(PlaneDot(plane, p) < 0))
                return false;
        return true;
    }

    static void ExpectMatrixNear(const KMatrix& actual, const KMatrix& expected)
    {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(actual.M[r][c], expected.M[r][c], 1e-5f) << "element " << r << c;
    }
};

TEST_F(KSceneActorsTest, AFixAntiportalIsTheScaledUnitSquare)
{
    KAntiPortal* wall = Wall();
    const KVector expected[4] = { { -5, -2, 0 }, { 5, -2, 0 }, { 5, 2, 0 }, { -5, 2, 0 } };
    for (int i = 0; i < 4; ++i)
        ExpectNear(wall->corners[i], expected[i]);
    EXPECT_FLOAT_EQ(wall->plane.Z, 1);
    EXPECT_FLOAT_EQ(wall->plane.W, 0);
    ExpectNear(wall->boundBox.min, { -5, -2, 0 });
    ExpectNear(wall->boundBox.max, { 5, 2, 0 });
    ExpectNear(wall->boundSphere.center, { 0, 0, 0 });
    // The sphere reaches the corners: 5 squared plus 2 squared is 29.
    EXPECT_NEAR(wall->boundSphere.radius, std::sqrt(29.0f), 1e-5);
}

TEST_F(KSceneActorsTest, OcclusionPlanesFaceAwayFromTheEye)
{
    KAntiPortal* wall = Wall();
    KArray<KPlane> below = wall->BuildOcclusionPlanes({ 0, 0, -1 });
    // Four planes through the eye and the edges, then the plane of the quad itself at index 4.
    ASSERT_EQ(below.Count(), 5);
    EXPECT_TRUE(Occluded(below, { 0, 0, 5 }));
    // At z = 1 the shadow is twice the quad's size, as the eye is 1 unit below it, so it spans y
    // from -4 to 4 and -10 lies outside the edge at y = -2.
    EXPECT_GT(PlaneDot(below[0], { 0, -10, 1 }), 0) << "beside the quad the first edge plane sees it";
    EXPECT_FALSE(Occluded(below, { 0, 0, -5 }));

    // From this eye the shadow at z = -5 is six times the quad and reaches y = 12, so a point at y
    // = 30 there stays visible.
    KArray<KPlane> above = wall->BuildOcclusionPlanes({ 0, 0, 1 });
    // The quad's plane is turned so that the eye is on its positive side and the hidden space on
    // its negative one: z = -5 gives -5.
    EXPECT_FLOAT_EQ(above[4].Z, 1);
    EXPECT_FLOAT_EQ(above[4].W, 0);
    EXPECT_TRUE(Occluded(above, { 0, 0, -5 }));
    EXPECT_FALSE(Occluded(above, { 0, 0, 5 }));
    // Far behind but off to the side of the shadow cone.
    EXPECT_FALSE(Occluded(above, { 0, 30, -5 }));
}

TEST_F(KSceneActorsTest, AnAntiportalWithoutCornersCollapsesToItsLocation)
{
    KAntiPortal* wall = Make<KAntiPortal>();
    wall->location = { 7, 8, 9 };
    wall->scale = { 1, 1, 1 };
    wall->UpdateTransform();
    for (const KVector& corner : wall->corners)
        ExpectNear(corner, { 7, 8, 9 });
    // Coinciding corners span no area and so give no normal; the plane falls back to +z through
    // the location, where 9 + W is 0.
    EXPECT_FLOAT_EQ(wall->plane.Z, 1);
    EXPECT_FLOAT_EQ(wall->plane.W, -9);
}

TEST_F(KSceneActorsTest, LocalCornersAreTransformedByTheActor)
{
    KAntiPortal* wall = Make<KAntiPortal>();
    wall->location = { 100, 0, 0 };
    wall->scale = { 2, 2, 2 };
    const KVector local[4] = { { 0, -1, 0 }, { 0, 1, 0 }, { 0, 1, 1 }, { 0, -1, 1 } };
    std::copy(std::begin(local), std::end(local), wall->localCorners);
    wall->UpdateTransform();
    // Scale comes before translation: (0, 1, 1) becomes (0, 2, 2) and then moves to x = 100.
    ExpectNear(wall->corners[2], { 100, 2, 2 });
    // (c1 - c0) x (c2 - c0) = (0, 4, 0) x (0, 4, 2) points along +x.
    EXPECT_FLOAT_EQ(wall->plane.X, 1);
    EXPECT_FLOAT_EQ(wall->plane.W, -100);
}

// Times are fractions of the line from start to end and may exceed 1: from z = 10 to 5 the quad is
// 10 units away, twice the line's length, so the time is 2.
TEST_F(KSceneActorsTest, LineCheckCrossesTheWholeLine)
{
    KAntiPortal* wall = Wall();
    struct Case {
        KVector start, end;
        bool hit;
        KVector location;
        float time;
    };
    const Case cases[] = {
        { { 0, 0, 10 }, { 0, 0, 5 }, true, { 0, 0, 0 }, 2 },       // beyond the end
        { { -3, 1, -4 }, { -3, 1, 4 }, true, { -3, 1, 0 }, 0.5f },  // the second triangle, from below
        { { 4, -1, 2 }, { 4, -1, 1 }, true, { 4, -1, 0 }, 2 },      // the first triangle
        { { 6, 0, 10 }, { 6, 0, -10 }, false, {}, 0 },             // beside the quad
        { { 0, 0, 1 }, { 1, 0, 1 }, false, {}, 0 },                // parallel
    };
    for (const Case& c : cases) {
        LineCheckResult hits;
        // The extent of 5 does not widen the quad: the line at x = 6 still misses the edge at x =
        // 5.
        EXPECT_EQ(wall->LineCheck(c.start, c.end, { 5, 5, 5 }, &hits), c.hit);
        if (!c.hit) {
            EXPECT_TRUE(hits.actorHits.IsEmpty());
            continue;
        }
        // The first line passes through the diagonal shared by both triangles and must still leave
        // a single record.
        ASSERT_EQ(hits.actorHits.Count(), 1);
        const ActorHit& hit = hits.actorHits[0];
        EXPECT_EQ(hit.actor, wall);
        EXPECT_NEAR(hit.times[0], c.time, 1e-5);
        ExpectNear(hit.locations[0], c.location);
        // The normal is the quad's own and is not turned towards the start, as the line from below
        // shows.
        ExpectNear(hit.normals[0], { 0, 0, 1 });
    }
}

TEST_F(KSceneActorsTest, AFogVolumeIsATwoUnitCylinderOfItsHeight)
{
    KFogVolume* fog = Make<KFogVolume>();
    fog->location = { 100, 50, 0 };
    fog->scale = { 1, 1, 1 };
    fog->height = 20;
    // The radius must not reach the bounds, which stay 1 unit to each side.
    fog->radius = 300;
    fog->UpdateTransform();
    ExpectNear(fog->boundBox.min, { 99, 49, -10 });
    ExpectNear(fog->boundBox.max, { 101, 51, 10 });
    ExpectNear(fog->boundSphere.center, { 100, 50, 0 });
    // Half sizes 1, 1 and 10 give 1 + 1 + 100 = 102.
    EXPECT_NEAR(fog->boundSphere.radius, std::sqrt(102.0f), 1e-4);
    EXPECT_TRUE(fog->useBCylinder);
    EXPECT_EQ(fog->bcRadius, 1.0f);
    EXPECT_EQ(fog->bcHeight, 10.0f);
    EXPECT_EQ(fog->geom, nullptr);

    // A negative height must give the same box, with min still below max.
    fog->height = -20;
    fog->UpdateTransform();
    ExpectNear(fog->boundBox.min, { 99, 49, -10 });
    ExpectNear(fog->boundBox.max, { 101, 51, 10 });
}

TEST_F(KSceneActorsTest, AnOrthographicProjectorDividesAcrossByItsReach)
{
    KProjector* projector = Projector(0, 50);
    // Relative to the projector the point is (25, 50, -7). Dividing x and y by the reach of 50
    // gives 0.5 and 1, while z is kept as it is.
    KVector mapped = projector->projTexMatrix.TransformPoint({ 10 + 25, 20 + 50, 30 - 7 });
    ExpectNear(mapped, { 0.5f, 1, -7 });
    ExpectNear(projector->boundSphere.center, { 10, 20, 30 });
    EXPECT_EQ(projector->boundSphere.radius, 50);
    // The box encloses the sphere of radius 50, so x runs from 10 - 50 to 10 + 50.
    ExpectNear(projector->boundBox.min, { -40, -30, -20 });
    ExpectNear(projector->boundBox.max, { 60, 70, 80 });
}

TEST_F(KSceneActorsTest, APerspectiveProjectorUsesItsFieldOfView)
{
    KProjector* projector = Projector(90, 200);
    // The translation is the first factor: points are moved into the projector's space before they
    // are projected. The 90 degrees appear here in radians.
    KMatrix expected = KMatrix::Multiply(KMatrix::Translation(-10, -20, -30),
                                         MakePerspectiveMatrix(1.5707963f, 1, 0.01f, 200));
    ExpectMatrixNear(projector->projTexMatrix, expected);
}

TEST_F(KSceneActorsTest, ShakingSwingsThePitchOfTheProjection)
{
    KProjector* projector = Projector(0, 50);
    projector->rotation.pitch = 2000;
    projector->UpdateTransform();
    projector->shakeFreq = 2;
    projector->shake = 1000;
    // Each tick advances time times frequency by 0.5 * 2 = 1, a quarter of the swing, so the
    // offsets run +1000, 0, -1000, 0 around the pitch of 2000.
    const int32_t expectedPitch[] = { 3000, 2000, 1000, 2000 };
    for (int32_t pitch : expectedPitch) {
        projector->Tick(0.5f);
        ExpectMatrixNear(projector->projTexMatrix, projector->BuildProjection(pitch, true));
    }
    // The swing goes into the matrix alone; if it were written back to the rotation, the offsets
    // would add up from tick to tick.
    EXPECT_EQ(projector->rotation.pitch, 2000);
    ExpectNear(projector->boundSphere.center, { 10, 20, 30 });
}

TEST_F(KSceneActorsTest, WithoutShakeTheTickLeavesTheMatrix)
{
    for (const auto& [freq, amount] : { std::pair { 0.0f, 1000.0f }, std::pair { 2.0f, 0.0f } }) {
        KProjector* projector = Projector(0, 50);
        projector->shakeFreq = freq;
        projector->shake = amount;
        const KMatrix before = projector->projTexMatrix;
        // Changed without UpdateTransform, so a tick that rebuilt the matrix would show the new
        // pitch and fail the comparison.
        projector->rotation.pitch = 4000;
        projector->Tick(0.5f);
        ExpectMatrixNear(projector->projTexMatrix, before);
        EXPECT_EQ(projector->shakeTime, 0);
    }
}

// UpdateTransform and the shaking tick treat a negative angle differently, so the same projector
// changes its kind of projection once it shakes.
TEST_F(KSceneActorsTest, ANegativeFieldOfViewIsOrthographicOnlyWhileShaking)
{
    KProjector* projector = Projector(-30, 50);
    // This element carries z into w, which makes the divide depend on depth; the orthographic
    // matrix has 0 here and 1 in the last element.
    EXPECT_EQ(projector->projTexMatrix.M[2][3], 1) << "perspective";
    projector->shakeFreq = 4;
    projector->shake = 10;
    projector->Tick(0.1f);
    EXPECT_EQ(projector->projTexMatrix.M[3][3], 1) << "orthographic";
    EXPECT_EQ(projector->projTexMatrix.M[2][3], 0);
}

} // namespace
