#include "PathGeometry.h"

#include "NavFixtures.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

namespace {

// Numbers drawn evenly from lo to hi, the same on every run.
struct Draws {
    uint64_t state;
    int32_t operator()(int32_t lo, int32_t hi)
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return lo + int32_t((state >> 33) % uint64_t(int64_t(hi) - lo + 1));
    }
};

TEST(PathGeometry, DistancesAndSides)
{
    EXPECT_FLOAT_EQ(PointDistance({ 0, 0 }, { 3, 4 }), 5);
    EXPECT_FLOAT_EQ(PointDistance({ -3, 4 }, { 0, 0 }), 5);
    // The squares no longer fit 32 bits, nor do the differences.
    EXPECT_FLOAT_EQ(PointDistance({ 0, -2000000000 }, { 0, 2000000000 }), 4e9f);
    EXPECT_EQ(PointSideOfLine({ 10, 0 }, { 0, 10 }, { 0, 0 }), 100);
    EXPECT_EQ(PointSideOfLine({ 0, 10 }, { 10, 0 }, { 0, 0 }), -100);
    EXPECT_EQ(PointSideOfLine({ 5, 5 }, { 10, 10 }, { 0, 0 }), 0);
    // A cross product of -(4e9)^2, past 64 bits, keeps its sign.
    EXPECT_FLOAT_EQ(PointSideOfLine({ -2000000000, 2000000000 }, { 2000000000, 2000000000 }, { -2000000000, -2000000000 }), -1.6e19f);
}

TEST(PathGeometry, PointOnSegmentIncludesTheEndsOnly)
{
    struct Case {
        PathPoint p;
        bool on;
    } cases[] = {
        { { 0, 0 }, true }, { { 10, 10 }, true }, { { 5, 5 }, true },
        { { 11, 11 }, false }, // on the line, past the end
        { { 5, 6 }, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(PointOnSegment({ 0, 0 }, { 10, 10 }, c.p), c.on) << c.p.x << "," << c.p.y;
}

TEST(PathGeometry, FootOnLine)
{
    struct Case {
        PathPoint p, a, b, foot;
    } cases[] = {
        { { 0, 10 }, { 0, 0 }, { 10, 10 }, { 5, 5 } },
        { { 3, 7 }, { 0, 0 }, { 0, 4 }, { 0, 7 } },       // vertical: beyond the segment's end
        { { 3, 7 }, { 0, 2 }, { 9, 2 }, { 3, 2 } },       // horizontal
        { { 4, 4 }, { 0, 0 }, { 10, 10 }, { 4, 4 } },     // on the segment: itself
        // Rounded by the first decimal: (5.4, 1.8) -> (5, 2); (0.6, 0.2) -> (1, 0);
        // (2.5, 2.5) -> (3, 3).
        { { 5, 3 }, { 0, 0 }, { 3, 1 }, { 5, 2 } },
        { { 5, 0 }, { 0, 0 }, { 2, 2 }, { 3, 3 } },
        { { 0, 2 }, { 0, 0 }, { 3, 1 }, { 1, 0 } },
        // Negative values keep their integer part: (-2.7, -0.9) -> (-2, 0).
        { { -3, 0 }, { 0, 0 }, { 3, 1 }, { -2, 0 } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(FootOnLine(c.p, c.a, c.b), c.foot) << c.p.x << "," << c.p.y;
}

TEST(PathGeometry, PointSegmentDistance)
{
    // A vertical segment measures like its whole line.
    EXPECT_FLOAT_EQ(PointSegmentDistance({ 10, 20 }, { 0, 0 }, { 0, 4 }), 10);
    EXPECT_FLOAT_EQ(PointSegmentDistance({ 2, 2 }, { 0, 0 }, { 4, 4 }), 0);
    EXPECT_FLOAT_EQ(PointSegmentDistance({ 0, 4 }, { 0, 0 }, { 4, 4 }), PointDistance({ 0, 4 }, { 2, 2 }));
    // The foot (-5, -5) lies off the segment: its distance to the nearer end.
    EXPECT_FLOAT_EQ(PointSegmentDistance({ -10, 0 }, { 0, 0 }, { 4, 4 }), PointDistance({ -5, -5 }, { 0, 0 }));
}

TEST(PathGeometry, SegmentsIntersect)
{
    struct Case {
        PathPoint a0, a1, b0, b1;
        bool meet;
    } cases[] = {
        { { 0, 0 }, { 10, 10 }, { 0, 10 }, { 10, 0 }, true },   // crossing
        { { 0, 0 }, { 5, 5 }, { 5, 5 }, { 9, 0 }, true },       // touching at an end point
        { { 0, 0 }, { 10, 0 }, { 5, 0 }, { 5, 7 }, true },      // an end on the other segment
        { { 0, 0 }, { 4, 0 }, { 5, 0 }, { 9, 0 }, false },      // collinear, apart
        { { 0, 0 }, { 6, 0 }, { 5, 0 }, { 9, 0 }, true },       // collinear, overlapping
        { { 0, 0 }, { 10, 10 }, { 0, 1 }, { 9, 10 }, false },   // parallel
        { { 0, 0 }, { 10, 0 }, { 2, 1 }, { 8, 3 }, false },     // both ends on one side
        { { -2000000000, -2000000000 }, { 2000000000, 2000000000 },
          { -2000000000, 2000000000 }, { 2000000000, -2000000000 }, true },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SegmentsIntersect(c.a0, c.a1, c.b0, c.b1), c.meet) << c.b0.x << "," << c.b0.y;
        EXPECT_EQ(SegmentsIntersect(c.b0, c.b1, c.a0, c.a1), c.meet) << c.b0.x << "," << c.b0.y;
    }
}

TEST(PathGeometry, SegmentNearCircle)
{
    EXPECT_TRUE(SegmentNearCircle({ 0, 0 }, { 100, 0 }, { 50, 10 }, 10));
    EXPECT_FALSE(SegmentNearCircle({ 0, 0 }, { 100, 0 }, { 50, 11 }, 10));
    EXPECT_TRUE(SegmentNearCircle({ 0, 0 }, { 100, 0 }, { 105, 0 }, 5));
}

// The sure test may say false where the rounded test says true, never the
// other way: segments of every slope, steep ones too, at the scale of a zone
// and of a whole map, with circles about the segments' extent.
TEST(PathGeometry, SegmentSurelyNearCircleOnlyWhereSegmentNearCircle)
{
    Draws next { 12345ull };
    int32_t sure = 0, near = 0;
    for (int32_t scale : { 512, 100000, 3000000 }) {
        for (int32_t i = 0; i < 40000; ++i) {
            PathPoint a { next(-scale, scale), next(-scale, scale) };
            int32_t reach = next(1, 600);
            PathPoint b { a.x + next(-reach, reach), a.y + next(-reach, reach) };
            if (i % 4 == 0)
                b.x = a.x + next(-2, 2); // steep
            PathPoint centre { a.x + next(-reach, reach), a.y + next(-reach, reach) };
            int32_t radius = next(0, 60);
            bool surely = SegmentSurelyNearCircle(a, b, centre, radius);
            bool rounded = SegmentNearCircle(a, b, centre, radius);
            ASSERT_TRUE(!surely || rounded) << a.x << "," << a.y << " " << b.x << "," << b.y << " " << centre.x << ","
                                            << centre.y << " r " << radius;
            if (scale == 512) {
                sure += surely;
                near += rounded;
            }
        }
    }
    // In a zone it settles most of the segments that come near.
    EXPECT_GT(sure, near / 2);
    EXPECT_TRUE(SegmentSurelyNearCircle({ 0, 0 }, { 100, 0 }, { 50, 5 }, 10));
    EXPECT_TRUE(SegmentSurelyNearCircle({ 0, 0 }, { 100, 0 }, { 50, 8 }, 10));
    EXPECT_FALSE(SegmentSurelyNearCircle({ 0, 0 }, { 100, 0 }, { 50, 9 }, 10)); // within the margin
    EXPECT_FALSE(SegmentSurelyNearCircle({ 0, 0 }, { 100, 0 }, { 50, 0 }, 2));  // too small a circle
    EXPECT_FALSE(SegmentSurelyNearCircle({ 0, 0 }, { 100, 0 }, { 50, 20 }, 10));
}

// Centres placed just inside the sure reach of segments, so that the
// rounded test's foot is at its worst: beside the segment, near its ends and
// past them, at zone and map scale, steep and not.
TEST(PathGeometry, SegmentSurelyNearCircleAtTheEdgeOfItsReach)
{
    Draws next { 777ull };
    int32_t sure = 0;
    for (int32_t scale : { 512, 100000, 3000000 }) {
        for (int32_t i = 0; i < 40000; ++i) {
            PathPoint a { next(-scale, scale), next(-scale, scale) };
            int32_t reach = next(1, 600);
            PathPoint b { a.x + next(-reach, reach), a.y + next(-reach, reach) };
            if (i % 4 == 0)
                b.x = a.x + next(-3, 3);
            double dx = double(b.x) - a.x, dy = double(b.y) - a.y, length = std::hypot(dx, dy);
            if (length == 0)
                continue;
            double t = next(-50, 1050) / 1000.0;
            int32_t radius = next(0, 60);
            double distance = radius - 1.5 - next(0, 1000) / 1000.0;
            double side = i % 2 ? 1 : -1;
            PathPoint centre { int32_t(std::lround(a.x + t * dx - side * dy / length * distance)),
                               int32_t(std::lround(a.y + t * dy + side * dx / length * distance)) };
            bool surely = SegmentSurelyNearCircle(a, b, centre, radius);
            ASSERT_TRUE(!surely || SegmentNearCircle(a, b, centre, radius))
                << a.x << "," << a.y << " " << b.x << "," << b.y << " " << centre.x << "," << centre.y << " r " << radius;
            sure += surely;
        }
    }
    EXPECT_GT(sure, 40000 / 4);
}

TEST(PathGeometry, PointBeyond)
{
    struct Case {
        PathPoint p1, p2;
        float distance;
        PathPoint result;
    } cases[] = {
        { { 0, 0 }, { 3, 4 }, 5, { 6, 8 } },
        { { 0, 0 }, { 3, 4 }, -5, { 0, 0 } },
        { { 6, 8 }, { 3, 4 }, 5, { 0, 0 } },
        { { 0, 10 }, { 0, 4 }, 3, { 0, 1 } },       // vertical, p1 below
        { { 0, 0 }, { 0, 4 }, 2.5f, { 0, 6 } },     // truncated
        { { 9, 1 }, { 4, 1 }, 2, { 2, 1 } },        // horizontal, p1 east
        { { 0, 1 }, { 4, 1 }, -2, { 2, 1 } },
        { { 0, 0 }, { -3, -4 }, 5, { -6, -8 } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(PointBeyond(c.p1, c.p2, c.distance), c.result) << c.p2.x << "," << c.p2.y << " " << c.distance;
}

TEST(PathGeometry, CornerOffsetPointLiesJustOutsideTheCorner)
{
    // Corner (0, 0) of the square (0,0) (100,0) (100,100) (0,100): the
    // neighbours pushed out to (300, 0) and (0, 300), their midpoint
    // (150, 150), and the corner moved 2 units away from it.
    EXPECT_EQ(CornerOffsetPoint({ 0, 100 }, { 0, 0 }, { 100, 0 }), (PathPoint { -1, -1 }));
    EXPECT_EQ(CornerOffsetPoint({ 100, 0 }, { 100, 100 }, { 0, 100 }), (PathPoint { 101, 101 }));
}

TEST(PathGeometry, PointInPolygon)
{
    // A diamond: the points level with its side vertices test the rule that
    // an edge starting level with the point is left out.
    std::vector<PathPoint> diamond { { 5, 0 }, { 10, 5 }, { 5, 10 }, { 0, 5 }, { 77, 77 } };
    std::vector<PathPoint> square { { 0, 0 }, { 10, 0 }, { 10, 10 }, { 0, 10 }, { 77, 77 } };
    struct Case {
        std::vector<PathPoint>* polygon;
        PathPoint p;
        bool inside;
    } cases[] = {
        { &square, { 5, 0 }, true },    // on an edge
        { &square, { 10, 4 }, true },
        { &square, { 5, 5 }, true },    // the centre
        { &square, { 20, 0 }, false },  // level with a vertex, outside
        { &square, { 20, 5 }, false },
        { &square, { -5, 5 }, false },
        { &diamond, { 5, 5 }, true },
        { &diamond, { 20, 5 }, false }, // level with two vertices
        { &diamond, { 1, 5 }, true },
        { &diamond, { 1, 1 }, false },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PointInPolygon(4, c.polygon->data(), c.p), c.inside) << c.p.x << "," << c.p.y;
        EXPECT_EQ(c.polygon->back(), (PathPoint { 77, 77 })) << "the room past the ring is restored";
    }
}

} // namespace
