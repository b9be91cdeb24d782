/*
 * Feeds the path finder a start and an end point on a small hand-built map and checks the points
 * it returns, its route flags and the error events it raises. SetEndPoint runs the checks and lays
 * the first stretch of the route; calling ContinueRoute once per frame then appends the rest until
 * routeComplete is set. A start or end may be tied to the node network through an entry node, and
 * the later tests fill in those ties by hand to call JoinBothSides directly. Zone routes are
 * stored goal zone first, so they read backwards to the direction of travel.
 */
#include "RouteTesting.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Points = std::vector<PathPoint>;
using Ids = std::vector<int32_t>;

TEST_F(RouteTest, SameZoneWithAClearLine)
{
    Grid(3, 1000);
    Finish();
    // Zone 0 needs a node even though the walk is a straight line: a start zone without nodes is
    // refused with CLGE_StartPointNotAvailable, as TheChecksRunInOrder shows.
    AddNode({ 900, 900 });
    finder->SetStartPoint(100, 100);
    finder->SetEndPoint(500, 500);
    EXPECT_EQ(Result(), (Points { { 100, 100 }, { 500, 500 } }));
    EXPECT_TRUE(finder->routeActive);
    EXPECT_TRUE(finder->routeComplete);
    EXPECT_TRUE(finder->pathStarted);
    // A further frame on a complete route must add no point.
    finder->ContinueRoute();
    EXPECT_EQ(Result().size(), 2u);
    EXPECT_TRUE(Events().empty());
}

TEST_F(RouteTest, PointsOffTheGridChangeNothingElse)
{
    Grid(3, 1000);
    Finish();
    AddNode({ 900, 900 });
    finder->SetStartPoint(100, 100);
    // Zone 3000 lies past the grid's storage: only the zone is kept.
    finder->SetStartPoint(100, 1000000);
    // 1000000 / 1000 is row 1000, and 1000 * 3 + column 0 gives 3000. The start point keeps its
    // last value on the grid.
    EXPECT_EQ(finder->startZone, 3000);
    EXPECT_EQ(finder->startPoint, (PathPoint { 100, 100 }));
    // An end point off the grid is dropped without an event, so the event expected at the end
    // comes from the next call alone.
    finder->SetEndPoint(100, 1000000);
    EXPECT_FALSE(finder->routeActive);
    EXPECT_TRUE(Events().empty());
    // The stored off-grid start zone has no nodes.
    finder->SetEndPoint(500, 500);
    EXPECT_EQ(Events(), (Ids { CLGE_StartPointNotAvailable }));
}

TEST_F(RouteTest, AnEndPointInsideAnObstacleIsReportedOnceIn6Seconds)
{
    Grid(3, 1000);
    Finish();
    AddNode({ 900, 900 });
    AddSquare(0, { 400, 400 }, 200);
    // The attempts fall at 0, 1000, 6000 and 6001 ms after the first. That gives two reports
    // whether the limit of 6000 itself counts as expired (0 and 6000) or not (0 and 6001).
    for (uint32_t wait : { 0u, 1000u, 5000u, 1u }) {
        clock->milliseconds += wait;
        finder->SetStartPoint(100, 100);
        finder->SetEndPoint(500, 500);
        EXPECT_FALSE(finder->routeActive);
    }
    EXPECT_EQ(Events(), (Ids { CLGE_EndPointInPolygon, CLGE_EndPointInPolygon }));
}

TEST_F(RouteTest, TheChecksRunInOrder)
{
    Grid(3, 1000);
    Finish();
    // The single node lies in zone 1, so zones 0 and 2 are the ones without nodes.
    AddNode({ 1500, 500 });
    AddSquare(0, { 0, 0 }, 300);
    // The start zone has no nodes and the start lies in an obstacle: 696.
    finder->SetStartPoint(100, 100);
    finder->SetEndPoint(1500, 100);
    EXPECT_EQ(Events(), (Ids { CLGE_StartPointNotAvailable }));
    // The end zone has none: 697.
    finder->SetStartPoint(1100, 100);
    finder->SetEndPoint(2500, 100);
    // Events() still holds the earlier event. The second kind is reported although the clock has
    // not moved since the first.
    EXPECT_EQ(Events(), (Ids { CLGE_StartPointNotAvailable, CLGE_EndPointNotAvailable }));
    EXPECT_FALSE(finder->routeActive);
}

TEST_F(RouteTest, RouteFailuresAreReportedOnceIn200Milliseconds)
{
    Grid(3, 1000);
    Finish();                       // no zone is linked to another
    AddNode({ 500, 500 });
    AddNode({ 2500, 500 });
    // The attempts fall at 0, 100 and 300 ms: the second comes too soon after the first report and
    // stays silent, the third is 300 ms after it.
    for (uint32_t wait : { 0u, 100u, 200u }) {
        clock->milliseconds += wait;
        finder->SetStartPoint(100, 100);
        finder->SetEndPoint(2500, 100);
        EXPECT_FALSE(finder->routeActive);
    }
    EXPECT_EQ(Events(), (Ids { CLGE_AutoFindPathFailed, CLGE_AutoFindPathFailed }));
}

TEST_F(RouteTest, ARouteAcrossThreeZones)
{
    Grid(3, 1000);
    finder->zones[0].link[PD_East] = true;
    finder->zones[1].link[PD_East] = true;
    Finish();
    // The start reaches the border node of its east edge: it joins no node.
    finder->zones[0].inNode[PD_East] = AddNode({ 990, 500 });
    AddNode({ 2500, 900 });
    int32_t entry = AddPoint({ 1010, 500 });
    finder->zones[1].node[PD_West] = entry;
    // Crossing paths are indexed by zone and edge pair, here zone 1. The ids run from the west
    // edge to the east edge, which is forwards for a walk going east.
    CrossingPath& across = finder->crossingPaths[1 * kEdgePairCount + EP_EastWest];
    across.count = 3;
    across.ids[0] = entry;
    across.ids[1] = AddPoint({ 1500, 500 });
    across.ids[2] = AddPoint({ 1990, 500 });

    finder->SetStartPoint(100, 500);
    finder->SetEndPoint(2500, 500);
    EXPECT_TRUE(finder->routeActive);
    EXPECT_TRUE(finder->startSide.candidates.IsEmpty());
    EXPECT_EQ(finder->zoneRouteCount, 3);
    EXPECT_EQ(Result(), (Points { { 100, 500 }, { 1010, 500 } }));
    for (int32_t frame = 0; frame < 3; ++frame)
        finder->ContinueRoute();
    // (1010, 500) ends the first stretch and is also ids[0] of the crossing path, yet it appears
    // once in the result.
    EXPECT_EQ(Result(), (Points { { 100, 500 }, { 1010, 500 }, { 1500, 500 }, { 1990, 500 }, { 2500, 500 } }));
    EXPECT_TRUE(finder->routeComplete);
    EXPECT_TRUE(Events().empty());
}

TEST_F(RouteTest, AnEndJoinedToTheNetworkIsReachedOverItsNodes)
{
    Grid(3, 1000);
    finder->zones[0].link[PD_East] = true;
    finder->zones[1].link[PD_East] = true;
    Finish();
    finder->zones[0].inNode[PD_East] = AddNode({ 990, 500 });
    finder->zones[1].node[PD_West] = AddPoint({ 1010, 500 });
    CrossingPath& across = finder->crossingPaths[1 * kEdgePairCount + EP_EastWest];
    across.count = 2;
    // This path leaves out the west crossing point; (1010, 500) still enters the result through
    // node[PD_West].
    across.ids[0] = AddPoint({ 1500, 500 });
    across.ids[1] = AddPoint({ 1990, 500 });
    // The end zone: a border node on its west edge, a node next to it, and
    // an entry node that joins the network there.
    int32_t border = AddNode({ 2010, 500 });
    finder->zones[2].inNode[PD_West] = border;
    int32_t join = AddNode({ 2200, 500 }, false, { border });
    AddNode({ 2600, 600 }, true, { join });

    finder->SetStartPoint(100, 500);
    finder->SetEndPoint(2800, 800);
    EXPECT_TRUE(finder->routeActive);
    // The end's one candidate is chosen and its join lies in zone 2. The start zone has no entry
    // node, which leaves one side pending.
    EXPECT_EQ(finder->endSide.chosenIndex, 0);
    EXPECT_EQ(finder->endSide.chosenZone, 2);
    EXPECT_EQ(finder->pendingSides, 1);
    for (int32_t frame = 0; frame < 3; ++frame)
        finder->ContinueRoute();
    // From the border node the route follows the node links to the join node and then goes
    // straight to the end point. The entry node (2600, 600) leads to the join but is not a stop on
    // the way.
    EXPECT_EQ(Result(), (Points { { 100, 500 }, { 1010, 500 }, { 1500, 500 }, { 1990, 500 }, { 2010, 500 },
                                  { 2200, 500 }, { 2800, 800 } }));
    EXPECT_TRUE(finder->routeComplete);
}

TEST_F(RouteTest, AStartJoinedToTheNetworkLeavesFromItsJoinPoint)
{
    Grid(3, 1000);
    finder->zones[1].link[PD_East] = true;
    Finish();
    // The start zone has no open edge; its entry node joins zone 1.
    AddNode({ 500, 900 }, true, { AddNode({ 1200, 500 }) });
    finder->zones[2].node[PD_West] = AddPoint({ 2010, 500 });
    AddNode({ 2900, 900 });

    finder->SetStartPoint(100, 500);
    finder->SetEndPoint(2500, 500);
    EXPECT_TRUE(finder->routeActive);
    EXPECT_EQ(finder->startSide.chosenZone, 1);
    // The zone search starts at the join's zone 1, not at the start point's zone 0, so the route
    // has two zones. Pointers do not convert to int32_t, so the braces pick the vector's range
    // constructor.
    EXPECT_EQ((Ids { finder->zoneRoute, finder->zoneRoute + finder->zoneRouteCount }), (Ids { 2, 1 }));
    EXPECT_EQ(Result(), (Points { { 100, 500 }, { 1200, 500 }, { 2010, 500 } }));
    finder->ContinueRoute();
    EXPECT_EQ(Result(), (Points { { 100, 500 }, { 1200, 500 }, { 2010, 500 }, { 2500, 500 } }));
    EXPECT_TRUE(finder->routeComplete);
}

TEST_F(RouteTest, ASideKeepsNoMoreCandidatesThanItHasLegsFor)
{
    Grid(3, 1000);
    Finish();
    int32_t join = AddNode({ 500, 500 });
    // The <= creates one entry node more than the limit, and they share one join node.
    for (int32_t k = 0; k <= kMaxLinkCandidates; ++k)
        AddNode({ 100 + 5 * k, 800 }, true, { join });
    finder->SetStartPoint(100, 100);
    finder->LinkStartToNodes();
    EXPECT_EQ(finder->startSide.candidates.Count(), kMaxLinkCandidates);
    // legs runs parallel to candidates: the last slot in use holds a leg that ends at the join
    // point.
    EXPECT_EQ(finder->startSide.legs[kMaxLinkCandidates - 1].Last(), (PathPoint { 500, 500 }));
}

TEST_F(RouteTest, AMiddleZoneIsCrossedByItsPrecomputedPath)
{
    Grid(3, 1000);
    Finish();
    CrossingPath& northSouth = finder->crossingPaths[4 * kEdgePairCount + EP_NorthSouth];
    northSouth.count = 3;
    for (int32_t k = 0; k < 3; ++k)
        northSouth.ids[k] = AddPoint({ 1500, 1990 - 490 * k });   // from the south edge to the north edge
    struct Case {
        const char* what;
        Ids route;   // goal zone first
        Points appended;
        bool complete;
    } cases[] = {
        { "south to north: forwards", { 1, 4, 7 }, { { 1500, 1990 }, { 1500, 1500 }, { 1500, 1010 } }, false },
        { "north to south: backwards", { 7, 4, 1 }, { { 1500, 1010 }, { 1500, 1500 }, { 1500, 1990 } }, false },
        { "in and out by one edge", { 1, 4, 1 }, {}, true },
    };
    // The zone route is written straight into the finder. A zoneLegIndex equal to the count is the
    // state JoinBothSides leaves behind, and one ContinueRoute moves it to the middle zone at
    // index 1.
    for (const Case& c : cases) {
        finder->resultPath.Empty();
        finder->routeComplete = false;
        finder->endPoint = { 9, 9 };
        std::copy(c.route.begin(), c.route.end(), finder->zoneRoute);
        finder->zoneRouteCount = int32_t(c.route.size());
        finder->zoneLegIndex = finder->zoneRouteCount;
        finder->ContinueRoute();
        // For { 1, 4, 1 } the entry and exit edges are the same, so there is no edge pair to cross
        // by; the route ends without even appending endPoint (9, 9).
        EXPECT_EQ(Result(), c.appended) << c.what;
        EXPECT_EQ(finder->routeComplete, c.complete) << c.what;
        EXPECT_EQ(finder->zoneLegIndex, 1) << c.what;
    }
}

// Both sides joined: one start candidate, end candidates whose joins lie
// in the given zones of a 6 x 6 grid of open zones.
class JoinTest : public RouteTest {
protected:
    void SetUp() override
    {
        RouteTest::SetUp();
        Grid(6, 100);
        LinkAll();
        Finish();
        finder->startPoint = { 40, 40 };
        finder->endPoint = { 260, 260 };
        finder->startZone = 0;
        // 260 / 100 is 2 on both axes, so the end point lies in zone 2 * 6 + 2 = 14.
        finder->endZone = finder->ZoneIndexAt(finder->endPoint);
        int32_t startEntry = AddNode({ 45, 45 }, true, { AddNode({ 50, 50 }) });
        finder->startSide.candidates.Push(startEntry);
        // A leg runs from the side's own point to its join point.
        finder->startSide.legs[0].Push(finder->startPoint);
        finder->startSide.legs[0].Push({ 50, 50 });
    }
    void AddEndCandidate(PathPoint join)
    {
        int32_t entry = AddNode({ 255, 255 }, true, { AddNode(join) });
        // The slot is chosen by the count before the push. Pushing the entry first would fill the
        // next slot and leave this candidate with an empty leg.
        KArray<PathPoint>& leg = finder->endSide.legs[finder->endSide.candidates.Count()];
        leg.Push(finder->endPoint);
        leg.Push(join);
        finder->endSide.candidates.Push(entry);
    }
};

TEST_F(JoinTest, TheEndCandidateWithTheCheapestZoneRouteWins)
{
    AddEndCandidate({ 550, 50 });   // 5 zones east
    AddEndCandidate({ 350, 50 });   // 3 zones east
    ASSERT_TRUE(finder->JoinBothSides());
    EXPECT_EQ(finder->endSide.chosenIndex, 1);
    EXPECT_EQ(finder->endSide.chosenZone, 3);
    EXPECT_EQ(finder->startSide.chosenZone, 0);
    // The route links the join zones 0 and 3; the end point's own zone 14 plays no part in it.
    EXPECT_EQ((Ids { finder->zoneRoute, finder->zoneRoute + finder->zoneRouteCount }), (Ids { 3, 2, 1, 0 }));
    EXPECT_EQ(finder->zoneLegIndex, 4);
    EXPECT_EQ(Result(), (Points { { 40, 40 }, { 50, 50 } }));
}

TEST_F(JoinTest, OfEqualZoneRoutesTheFirstStays)
{
    AddEndCandidate({ 350, 50 });   // 3 zones east
    AddEndCandidate({ 50, 350 });   // 3 zones south
    ASSERT_TRUE(finder->JoinBothSides());
    // Both routes cost 3 zone steps, so a later candidate has to be strictly cheaper to replace
    // the chosen one.
    EXPECT_EQ(finder->endSide.chosenIndex, 0);
}

TEST_F(JoinTest, JoinsInOneZoneAreWalkedStraightAcross)
{
    AddEndCandidate({ 350, 50 });   // a zone route of 4 zones first
    AddEndCandidate({ 70, 80 });    // then a join in the start's join zone
    finder->pendingSides = 0;
    ASSERT_TRUE(finder->JoinBothSides());
    EXPECT_EQ(finder->endSide.chosenIndex, 1);
    // -1 means there is no zone route to walk, because both joins lie in zone 0.
    EXPECT_EQ(finder->zoneLegIndex, -1);
    // The earlier candidate's zone route is not walked.
    EXPECT_EQ(finder->zoneRouteCount, 0);
    // The end leg back toward the end point, without it.
    EXPECT_EQ(Result(), (Points { { 40, 40 }, { 50, 50 }, { 70, 80 } }));
    EXPECT_FALSE(finder->routeComplete);
    finder->ContinueRoute();
    EXPECT_EQ(Result(), (Points { { 40, 40 }, { 50, 50 }, { 70, 80 }, { 260, 260 } }));
    EXPECT_TRUE(finder->routeComplete);
}

TEST_F(JoinTest, AJoinOffTheGridEndsTheJoin)
{
    // -150 / 100 truncates to row -1, which gives zone -6. A join at y -50 would truncate to row 0
    // and pass as zone 0. The usable second candidate does not rescue the call.
    AddEndCandidate({ 50, -150 });
    AddEndCandidate({ 350, 50 });
    EXPECT_FALSE(finder->JoinBothSides());
}

} // namespace
