// The triangle tests shared by the terrain and the static meshes: one axis
// of the swept test, the whole box sweep and the line through a triangle.
#include "KSweepTests.h"

#include <gtest/gtest.h>

namespace {

const KVector kA { 0, 0, 0 };
const KVector kB { 10, 0, 0 };
const KVector kC { 0, 10, 0 };
const KVector kX { 1, 0, 0 };
const KVector kY { 0, 1, 0 };
const KVector kZ { 0, 0, 1 };

} // namespace

TEST(SweepTriangleTest, OneAxisMovesTheEntryAndExitTimes)
{
    // Projections of the triangle on z are 0: the slab is [-r, r].
    struct Case {
        const char* name;
        float a, b, r;
        bool result;
        float tEnter, tExit;
        float normalZ;
    };
    const Case cases[] = {
        { "falling onto it", 10, -10, 2, true, 0.4f, 0.6f, 1 },
        { "rising into it", -10, 10, 2, true, 0.4f, 0.6f, -1 },
        { "moving away above", 10, 20, 2, false, -1, 1, 0 },
        { "still above", 10, 10 - 0.000005f, 2, false, -1, 1, 0 },
        { "still below", -10, -10 + 0.000005f, 2, false, -1, 1, 0 },
        { "inside, leaving upwards", 1, 5, 2, true, -1, 0.25f, 0 },
        { "inside, leaving downwards", 1, -5, 2, true, -1, 0.5f, 0 },
        // The start inside the slab with |d| = 0.000005 sets no limit.
        { "inside, hardly moving", 1, 1.000005f, 2, true, -1, 1, 0 },
    };
    for (const Case& c : cases) {
        float tEnter = -1;
        float tExit = 1;
        KVector normal { 0, 0, 0 };
        EXPECT_EQ(SweepTriangleTest(kZ, kA, kB, kC, c.a, c.b, c.r, &tEnter, &normal, &tExit), c.result) << c.name;
        EXPECT_NEAR(tEnter, c.tEnter, 1e-6f) << c.name;
        EXPECT_NEAR(tExit, c.tExit, 1e-6f) << c.name;
        EXPECT_EQ(normal.z, c.normalZ) << c.name;
    }
}

TEST(SweepTriangleTest, AnEntryAfterTheExitSeparates)
{
    float tEnter = 0.7f;
    float tExit = 0.5f;
    KVector normal { 0, 0, 0 };
    EXPECT_FALSE(SweepTriangleTest(kZ, kA, kB, kC, 10, -10, 2, &tEnter, &normal, &tExit));
    // An earlier entry does not replace a later one.
    EXPECT_EQ(tEnter, 0.7f);
    EXPECT_EQ(normal.z, 0);
}

TEST(SweepBoxTriangleTest, ABoxFallingOntoATriangleStopsOnIt)
{
    float time = 1;
    KVector normal { 0, 0, 0 };
    // A box of half size 1 falling from z 11 to z -9 above (2, 2).
    ASSERT_TRUE(SweepBoxTriangle(kA, kB, kC, { 2, 2, 11 }, { 2, 2, -9 }, { 1, 1, 1 }, kX, kY, kZ, &time, &normal));
    EXPECT_NEAR(time, 0.5f, 1e-6f);
    EXPECT_GT(normal.z, 0);
    EXPECT_EQ(normal.x, 0);
    EXPECT_EQ(normal.y, 0);

    // Beside the triangle it falls past.
    time = 1;
    EXPECT_FALSE(SweepBoxTriangle(kA, kB, kC, { 9, 9, 11 }, { 9, 9, -9 }, { 1, 1, 1 }, kX, kY, kZ, &time, &normal));
    // An incoming time before the contact is not improved.
    time = 0.3f;
    EXPECT_FALSE(SweepBoxTriangle(kA, kB, kC, { 2, 2, 11 }, { 2, 2, -9 }, { 1, 1, 1 }, kX, kY, kZ, &time, &normal));
    EXPECT_EQ(time, 0.3f);
}

TEST(SweepBoxTriangleTest, ABoxAlreadyOverlappingIsNotHit)
{
    float time = 1;
    KVector normal { 0, 0, 0 };
    EXPECT_FALSE(SweepBoxTriangle(kA, kB, kC, { 2, 2, 0.5f }, { 2, 2, -9 }, { 1, 1, 1 }, kX, kY, kZ, &time,
                                  &normal));
    EXPECT_EQ(time, 1);
}

TEST(SweepBoxTriangleTest, ParallelEdgesGiveNoCrossAxis)
{
    // The edge A-B runs along the box's x axis, so X x (B - A) is zero: it
    // is left out, and the entry through the side still comes from Y.
    float time = 1;
    KVector normal { 0, 0, 0 };
    ASSERT_TRUE(SweepBoxTriangle(kA, kB, kC, { 2, -5, 0.5f }, { 2, 5, 0.5f }, { 1, 1, 1 }, kX, kY, kZ, &time,
                                 &normal));
    // Entered from the side where y < 0.
    EXPECT_NEAR(time, 0.4f, 1e-6f);
    EXPECT_LT(normal.y, 0);
    EXPECT_EQ(normal.z, 0);
}

TEST(SweepBoxTriangleTest, TheRadiusFollowsTheAxisLength)
{
    // Axes twice as long (a space scaled by 2): projections double and the
    // radius of the squared-length rule follows, so the time is unchanged.
    float time = 1;
    KVector normal { 0, 0, 0 };
    ASSERT_TRUE(SweepBoxTriangle(kA, kB, kC, { 2, 2, 11 }, { 2, 2, -9 }, { 0.5f, 0.5f, 0.5f }, { 2, 0, 0 },
                                 { 0, 2, 0 }, { 0, 0, 2 }, &time, &normal));
    EXPECT_NEAR(time, 0.5f, 1e-6f);
}

TEST(RayTriangleIntersectTest, TheLineMeetsTheTriangleFromEitherSideAndBothWays)
{
    struct Case {
        const char* name;
        KVector origin, direction;
        bool hit;
        KVector point;
    };
    const Case cases[] = {
        { "down from above", { 2, 3, 5 }, { 0, 0, -1 }, true, { 2, 3, 0 } },
        { "up from below", { 2, 3, -5 }, { 0, 0, 1 }, true, { 2, 3, 0 } },
        { "pointing away", { 2, 3, 5 }, { 0, 0, 1 }, true, { 2, 3, 0 } },
        { "slanted", { 0, 0, 4 }, { 0.6f, 0, -0.8f }, true, { 3, 0, 0 } },
        { "outside the hypotenuse", { 6, 6, 5 }, { 0, 0, -1 }, false, {} },
        { "parallel", { 2, 3, 5 }, { 1, 0, 0 }, false, {} },
    };
    for (const Case& c : cases) {
        KVector point { -1, -1, -1 };
        ASSERT_EQ(RayTriangleIntersect(kA, kB, kC, c.origin, c.direction, &point), c.hit) << c.name;
        if (!c.hit)
            continue;
        EXPECT_NEAR(point.x, c.point.x, 1e-5f) << c.name;
        EXPECT_NEAR(point.y, c.point.y, 1e-5f) << c.name;
        EXPECT_NEAR(point.z, c.point.z, 1e-5f) << c.name;
    }
}
