/*
 * Runs the path finder's searches one at a time: points around obstacles within a zone or a pair
 * of zones, routes from zone to zone over links, and walks along nodes inside the end zone. A
 * search has to be seeded before it runs, and it leaves its result in the finder's own arrays and
 * counts. Point lists and zone routes come out goal first, while the node path runs in walking
 * order from the border to the join. The failing searches checked here leave a count of zero.
 */
#include "RouteTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

class PathSearchTest : public RouteTest {
protected:
    bool SearchZone0(PathPoint from, PathPoint goal)
    {
        // InitSearch has to come first: currentRecord, passed to the search below, is the record
        // it starts from.
        finder->InitSearch(from, goal);
        return finder->SearchInZone(0, finder->currentRecord, goal, finder->zonePoints, finder->zoneCost,
                                    finder->zonePointCount);
    }
    std::vector<PathPoint> ZonePoints() const
    {
        return { finder->zonePoints, finder->zonePoints + finder->zonePointCount };
    }
    std::vector<int32_t> ZoneRoute() const { return { finder->zoneRoute, finder->zoneRoute + finder->zoneRouteCount }; }
};

TEST_F(PathSearchTest, AStartThatSeesTheGoalGivesTwoPoints)
{
    Grid(3, 1000);
    Finish();
    AddSquare(0, { 400, 600 }, 100);
    EXPECT_TRUE(SearchZone0({ 100, 100 }, { 400, 500 }));
    EXPECT_EQ(ZonePoints(), (std::vector<PathPoint> { { 400, 500 }, { 100, 100 } }));
    // The offsets are 300 and 400, so the straight line measures 500. The square starts at y 600,
    // clear of the line.
    EXPECT_FLOAT_EQ(finder->zoneCost, 500);
}

TEST_F(PathSearchTest, AGoalBehindASquareIsReachedAroundItsCorners)
{
    Grid(3, 1000);
    Finish();
    AddSquare(0, { 400, 400 }, 200);
    PathPoint start { 100, 500 }, goal { 900, 500 };
    ASSERT_TRUE(SearchZone0(start, goal));
    std::vector<PathPoint> points = ZonePoints();
    // The straight line at y 500 runs through the square, so at least one waypoint must stand
    // between goal and start.
    ASSERT_GE(points.size(), 3u);
    EXPECT_EQ(points.front(), goal);
    EXPECT_EQ(points.back(), start);
    const PathPoint corners[4] = { { 400, 400 }, { 600, 400 }, { 600, 600 }, { 400, 600 } };
    for (size_t i = 1; i + 1 < points.size(); ++i) {
        float nearest = 1e9f;
        for (PathPoint corner : corners)
            nearest = std::min(nearest, PointDistance(points[i], corner));
        // Touching a corner counts as blocked, so a waypoint exactly on a vertex would fail the
        // walk check that follows.
        EXPECT_GT(nearest, 0.5f) << "outside the square";
        EXPECT_LT(nearest, 3.0f) << "about 2 units from a corner";
    }
    // Every step of the walk is clear of the obstacle.
    for (size_t i = 0; i + 1 < points.size(); ++i)
        EXPECT_FALSE(finder->zones[0].SegmentBlocked(points[i], points[i + 1]));
}

TEST_F(PathSearchTest, AStartShutInsideAnObstacleFails)
{
    Grid(3, 1000);
    Finish();
    AddSquare(0, { 400, 400 }, 200);
    // The square spans 400 to 600 on both axes, so a line from (500, 500) to a point outside it
    // must cross an edge.
    EXPECT_FALSE(SearchZone0({ 500, 500 }, { 900, 900 }));
    EXPECT_EQ(finder->zonePointCount, 0);
}

TEST_F(PathSearchTest, AnObstacleVertexOffTheGridEndsTheSearch)
{
    Grid(3, 1000);
    Finish();
    // Its first vertex (100, -1500) lies north of the map.
    AddSquare(0, { 100, -1500 }, 2000);
    // The line meets the square's west edge x = 100 at y 400, so the search has to turn to the
    // vertices. The first one gives row -1 and zone -3, and that ends the search although the
    // vertex (100, 500) lies in zone 0.
    EXPECT_FALSE(SearchZone0({ 50, 100 }, { 150, 700 }));
}

TEST_F(PathSearchTest, FindPathCrossesIntoTheNeighbourZone)
{
    Grid(3, 1000);
    Finish();
    AddSquare(1, { 1200, 400 }, 200);
    PathPoint start { 500, 500 }, goal { 1800, 500 };
    finder->InitSearch(start, goal);
    // No link is set between the zones: FindPath works on the two zones it is given and does not
    // need one. The square blocks the direct line at y 500, hence at least three points.
    ASSERT_TRUE(finder->FindPath(0, 1, finder->currentRecord, goal, finder->pairPoints, finder->pairCost,
                                 finder->pairCount));
    EXPECT_GE(finder->pairCount, 3);
    EXPECT_EQ(finder->pairPoints[0], goal);
    EXPECT_EQ(finder->pairPoints[finder->pairCount - 1], start);
}

TEST_F(PathSearchTest, ZoneRoutes)
{
    Grid(3, 1000);
    finder->zones[4].link[PD_East] = true;
    finder->zones[3].link[PD_North] = true;
    finder->zones[0].link[PD_South] = true;
    Finish();
    struct Case {
        int32_t from, to;
        bool found;
        std::vector<int32_t> route;
    } cases[] = {
        { 4, 5, true, { 5, 4 } },
        { 5, 4, false, {} },      // only the link back is set
        { 4, 4, true, { 4, 4 } }, // the seed is the goal
        { 3, 0, true, { 0, 3 } },
        { 4, 0, false, {} },
    };
    for (const Case& c : cases) {
        // Seeding again before each case clears what the previous search left; a failed case
        // straight after a found one must show an empty route.
        finder->SeedZoneSearchBetween(c.from, c.to);
        EXPECT_EQ(finder->SearchZoneRoute(c.to), c.found) << c.from << " -> " << c.to;
        EXPECT_EQ(ZoneRoute(), c.route) << c.from << " -> " << c.to;
        if (c.found) {
            EXPECT_EQ(finder->zoneLegIndex, int32_t(c.route.size()));
        }
    }
}

TEST_F(PathSearchTest, TheZoneSearchGoesAroundClosedZones)
{
    Grid(3, 1000);
    LinkAll();
    // Zone 1 cannot be entered from zone 0 or left toward zone 2.
    finder->zones[0].link[PD_East] = false;
    finder->zones[1].link[PD_East] = false;
    finder->zones[4].link[PD_North] = false;
    Finish();
    finder->SeedZoneSearchBetween(0, 2);
    ASSERT_TRUE(finder->SearchZoneRoute(2));
    EXPECT_EQ(ZoneRoute(), (std::vector<int32_t> { 2, 5, 4, 3, 0 }));
    // Each step to a neighbour costs 1: 0, 3, 4, 5, 2 is four steps.
    EXPECT_FLOAT_EQ(finder->zoneRouteCost, 4);
}

// A chain of nodes inside the end zone, entered from the west.
class NodeSearchTest : public PathSearchTest {
protected:
    void Chain(int32_t length)
    {
        // Zone 4 covers 10000 to 19999 on both axes, so nodes spaced 50 apart from x 10100 stay
        // inside it for lengths up to 198.
        Grid(3, 10000);
        Finish();
        int32_t first = NodeTable.Count();
        for (int32_t k = 0; k < length; ++k) {
            // Links are listed in both directions. The id first + k + 1 belongs to a node added in
            // the next round, which relies on ids being handed out in sequence.
            std::vector<int32_t> neighbours;
            if (k > 0)
                neighbours.push_back(first + k - 1);
            if (k + 1 < length)
                neighbours.push_back(first + k + 1);
            AddNode({ 10100 + 50 * k, 15000 }, false, neighbours);
        }
        // The chosen end node joins the chain at its far end.
        int32_t entry = AddNode({ 19000, 19000 }, true, { first + length - 1 });
        finder->zones[4].inNode[PD_West] = first;
        // Fills in by hand the choice that joining the end side would make, since the node search
        // reads its goal from there.
        finder->endSide.candidates.Push(entry);
        finder->endSide.chosenIndex = 0;
        finder->endSide.chosenEntry = entry;
        finder->endSide.chosenZone = 4;
    }
};

TEST_F(NodeSearchTest, TheNodePathRunsFromTheBorderNodeToTheJoinNode)
{
    Chain(50);
    ASSERT_TRUE(finder->SearchNodePath(PD_West));
    EXPECT_EQ(finder->endSide.nodePathCount, 50);
    EXPECT_EQ(finder->endSide.nodePathPoints[0], (PathPoint { 10100, 15000 }));
    EXPECT_EQ(finder->endSide.nodePathPoints[49], (PathPoint { 10100 + 50 * 49, 15000 }));
    // 50 nodes have 49 gaps of 50 units, 2450 in total. The entry node at (19000, 19000) is
    // neither in the path nor in its cost.
    EXPECT_FLOAT_EQ(finder->endSide.nodePathCost, 50 * 49);
    EXPECT_FALSE(finder->SearchNodePath(PD_East)) << "no border node there";
}

TEST_F(NodeSearchTest, ANodePathLongerThanItsRoomFails)
{
    Chain(kMaxNodePathPoints + 1);
    // One node too many makes the search fail with an empty path instead of a shortened one.
    EXPECT_FALSE(finder->SearchNodePath(PD_West));
    EXPECT_EQ(finder->endSide.nodePathCount, 0);
}

} // namespace
