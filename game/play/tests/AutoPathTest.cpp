// Automatic path following: the walk from waypoint to waypoint, the route
// preview's markers and their timing; and the ride along an action path.

#include "UnitViewTesting.h"

#include "ActionPathTesting.h"
#include "KPathFinder.h"

using loopback::BodyWriter;

namespace {

// A level with a wide floor around the origin, the player standing on it,
// and path-grid points equal to world points.
class RouteWalk : public UnitViewFixture {
protected:
    void SetUp() override
    {
        UnitViewFixture::SetUp();
        ResetPathFinder();
        own = EnterWithOwnUnit(kOwnId);
        Put(own, { 0, 0, 10 }, 1);
        own->SetFloat(FSpeed_C, 4.0f);
        own->SetFloat(FRadius, 0.5f);
        InGameState& play = GetInGameState();
        play.moveSync.Reset();
        play.autoPath.gridScale = 1;
        play.autoPath.gridOffsetX = play.autoPath.gridOffsetY = 0;
        // No heartbeats: only the messages of the ride are sent.
        services.moveSettings[PlayMoveSetting::ForceValidDist] = 10000;
        floor = services.SpawnUnit(80, 0, 0, 0, 0, 0);
        ASSERT_NE(floor, nullptr);
        floor->SetInt(IEntry, 1);
        floor->SetFloat(FHP, 100);
        Put(floor, { 0, 0, 0 }, 150);
    }
    void TearDown() override
    {
        GetInGameState().ClearPathMarkers();
        ResetPathFinder();
        UnitViewFixture::TearDown();
    }
    static void ResetPathFinder()
    {
        PathFinder.resultPath.Empty();
        PathFinder.startPoint = {};
        PathFinder.routeActive = PathFinder.pathStarted = PathFinder.routeComplete = false;
        PathFinder.walkingToWaypoint = false;
    }
    void Put(KUnit* unit, const KVector& at, float radius)
    {
        unit->scale = { 1, 1, 1 };
        unit->bcRadius = radius;
        unit->bcHeight = 1;
        level->PlaceActor(unit, at, unit->rotation);
    }
    void MoveOwn(float x, float y) { level->PlaceActor(own, { x, y, own->location.z }, own->rotation); }
    // A route being walked: its points, the first the start point.
    void Route(std::initializer_list<PathPoint> points, bool complete = true)
    {
        for (const PathPoint& point : points)
            PathFinder.resultPath.Push(point);
        PathFinder.startPoint = *points.begin();
        PathFinder.routeActive = true;
        PathFinder.pathStarted = true;
        PathFinder.routeComplete = complete;
    }
    // The placed markers' x and y, rounded to whole units, in placing order.
    std::vector<std::pair<int32_t, int32_t>> Placed() const
    {
        std::vector<std::pair<int32_t, int32_t>> placed;
        const InGameState& play = GetInGameState();
        for (int32_t index : play.pathMarkers.placedMarkers) {
            const KVector& at = play.pathMarkers.markerPool[index].actor->location;
            placed.emplace_back(int32_t(std::lround(at.x)), int32_t(std::lround(at.y)));
        }
        return placed;
    }
    int32_t Shown() const
    {
        int32_t shown = 0;
        for (const PathMarker& marker : GetInGameState().pathMarkers.markerPool)
            shown += !marker.actor->_isHide;
        return shown;
    }

    KUnit* own { nullptr };
    KUnit* floor { nullptr };
};

std::vector<std::pair<int32_t, int32_t>> AlongX(int32_t first, int32_t last)
{
    std::vector<std::pair<int32_t, int32_t>> points;
    for (int32_t x = first; x <= last; x += 4)
        points.emplace_back(x, 0);
    return points;
}

} // namespace

TEST_F(RouteWalk, TheConversionsTruncateTowardZero)
{
    AutoPathState path;
    path.gridScale = 0.5f;
    path.gridOffsetX = 100;
    path.gridOffsetY = -3;
    EXPECT_EQ(path.ToGridX(-97.0f), 1);
    EXPECT_EQ(path.ToGridX(-103.0f), -1);
    EXPECT_EQ(path.ToGridY(8.0f), 2);
    EXPECT_EQ(path.ToWorldX(3), -94);
    EXPECT_EQ(path.ToWorldY(3), 9);
}

TEST_F(RouteWalk, AWaypointFarAheadGetsMarkersEveryFourUnitsOverTheFirstFifty)
{
    InGameState& play = GetInGameState();
    Route({ { 0, 0 }, { 60, 0 } });
    play.autoPath.nextWaypoint = 2;
    play.SpawnPathMarkers();
    ASSERT_EQ(play.pathMarkers.markerPool.Count(), 20);
    EXPECT_EQ(Shown(), 0);
    play.ShowRoutePreview();
    EXPECT_EQ(Placed(), AlongX(4, 48));
    EXPECT_EQ(Shown(), 12);
    EXPECT_EQ(play.autoPath.previewShown, 1);
    // Each marker faces the way on: along x.
    EXPECT_EQ(play.pathMarkers.markerPool[play.pathMarkers.placedMarkers[1]].actor->rotation.yaw, 0);

    // Within 2.0 of the third marker: the first three go together.
    MoveOwn(12.5f, 0);
    play.UpdatePathMarkers(0.01f);
    EXPECT_EQ(Placed(), AlongX(16, 48));
    EXPECT_EQ(Shown(), 9);
    EXPECT_EQ(play.FindFreeMarker(), 0);
}

TEST_F(RouteWalk, TheMarkersFollowTheRouteRoundItsCornersFourUnitsApart)
{
    InGameState& play = GetInGameState();
    Route({ { 0, 0 }, { 30, 0 }, { 30, 15 }, { 50, 15 } });
    play.autoPath.nextWaypoint = 2;
    play.SpawnPathMarkers();
    play.ShowRoutePreview();
    std::vector<std::pair<int32_t, int32_t>> expected = AlongX(4, 28);
    for (int32_t y : { 2, 6, 10, 14 })
        expected.emplace_back(30, y);
    // 45 units of route so far: 5 more toward (50, 15), the first 3 in.
    expected.emplace_back(33, 15);
    EXPECT_EQ(Placed(), expected);
}

TEST_F(RouteWalk, WithEveryMarkerPlacedFurtherPointsGetNone)
{
    InGameState& play = GetInGameState();
    play.SpawnPathMarkers();
    EXPECT_EQ(play.PlaceMarkersAlong({ 0, 0, 10 }, { 50, 0, 10 }, 0), 2);
    EXPECT_EQ(play.PlaceMarkersAlong({ 0, 10, 10 }, { 50, 10, 10 }, 0), 2);
    EXPECT_EQ(play.pathMarkers.placedMarkers.Count(), 20);
    EXPECT_EQ(play.FindFreeMarker(), -1);
    // The leftover is worked out as if they were placed.
    EXPECT_EQ(play.PlaceMarkersAlong({ 0, 20, 10 }, { 10, 20, 10 }, 1), 3);
    EXPECT_EQ(play.pathMarkers.placedMarkers.Count(), 20);
    // No length: nothing placed; the next segment starts 50 further on.
    EXPECT_EQ(play.PlaceMarkersAlong({ 5, 5, 10 }, { 5, 5, 30 }, 0), 50);
    // No ground under the last point: the leftover is 0.
    play.HidePathMarkers();
    EXPECT_EQ(play.PlaceMarkersAlong({ 140, 0, 10 }, { 190, 0, 10 }, 0), 0);
    EXPECT_EQ(Placed().size(), 2u) << "only 144 and 148 lie over the floor";
}

TEST_F(RouteWalk, TheWalkSkipsTheStartPointWalksEachWaypointAndStopsAtTheEnd)
{
    InGameState& play = GetInGameState();
    Route({ { 0, 0 }, { 20, 0 }, { 40, 0 } });
    play.TickAutoPath(0.01f);
    EXPECT_EQ(play.autoPath.nextWaypoint, 1) << "the start point is passed over";
    EXPECT_FALSE(PathFinder.walkingToWaypoint);
    EXPECT_EQ(play.moveSync.approaching, 0);
    EXPECT_TRUE(play.pathMarkers.markerPool.IsEmpty());

    play.TickAutoPath(0.01f);
    EXPECT_TRUE(PathFinder.walkingToWaypoint);
    EXPECT_EQ(play.autoPath.waypointX, 20);
    EXPECT_EQ(play.moveSync.approaching, 1);
    EXPECT_FLOAT_EQ(play.moveSync.approachPoint.x, 20);
    // The second route point taken: the markers are laid, round the corner
    // at (20, 0) on to the end.
    ASSERT_EQ(play.pathMarkers.markerPool.Count(), 20);
    EXPECT_EQ(Placed(), AlongX(4, 36));

    // Three units short: still walking.
    MoveOwn(23.0f, 0);
    play.TickAutoPath(0.01f);
    EXPECT_TRUE(PathFinder.walkingToWaypoint);
    // 22.9 counts as 22: exactly 2.0 away is there.
    MoveOwn(22.9f, 0);
    play.TickAutoPath(0.01f);
    EXPECT_FALSE(PathFinder.walkingToWaypoint);
    EXPECT_EQ(play.autoPath.nextWaypoint, 2);

    play.TickAutoPath(0.01f);
    EXPECT_EQ(play.autoPath.waypointX, 40);
    MoveOwn(40.0f, 0);
    play.TickAutoPath(0.01f);
    EXPECT_FALSE(PathFinder.pathStarted) << "the last waypoint ends the walk";
    EXPECT_TRUE(PathFinder.routeComplete);
    EXPECT_EQ(play.autoPath.nextWaypoint, 0);
}

TEST_F(RouteWalk, AHeldKeyHidesTheMarkersAndAStoppedWalkStaysStopped)
{
    InGameState& play = GetInGameState();
    Route({ { 0, 0 }, { 20, 0 }, { 40, 0 } });
    play.TickAutoPath(0.01f);
    play.TickAutoPath(0.01f);
    ASSERT_FALSE(Placed().empty());

    play.moveSync.forwardKey = 1;
    play.TickAutoPath(0.01f);
    EXPECT_TRUE(Placed().empty());
    EXPECT_EQ(Shown(), 0);
    EXPECT_TRUE(PathFinder.pathStarted) << "holding a key alone does not stop the walk";
    EXPECT_TRUE(play.AutoPathActive());

    // What the movement keys do on press.
    play.StopAutoPath();
    play.moveSync.forwardKey = 0;
    EXPECT_FALSE(play.AutoPathActive());
    EXPECT_FALSE(PathFinder.walkingToWaypoint);
    const int32_t next = play.autoPath.nextWaypoint;
    for (int i = 0; i < 3; ++i)
        play.TickAutoPath(0.01f);
    EXPECT_EQ(play.autoPath.nextWaypoint, next);
    EXPECT_EQ(next, 0);
}

TEST_F(RouteWalk, APreviewStaysItsStepsAndThePauseThenIsLaidAgainFromThePlayer)
{
    InGameState& play = GetInGameState();
    Route({ { 0, 0 }, { 60, 0 } });
    play.autoPath.nextWaypoint = 2;
    play.SpawnPathMarkers();
    play.ShowRoutePreview();
    ASSERT_EQ(Placed().size(), 12u);
    // 0.4 s, then a step each 0.1 s: after the twelfth the preview is taken
    // down.
    play.UpdatePathMarkers(0.41f);
    for (int i = 0; i < 10; ++i)
        play.UpdatePathMarkers(0.11f);
    EXPECT_EQ(play.autoPath.previewShown, 1);
    play.UpdatePathMarkers(0.11f);
    EXPECT_EQ(play.autoPath.previewShown, 0);
    // The pause of 2.0 s starts in the same frame.
    EXPECT_FLOAT_EQ(play.autoPath.previewTimer, 2.0f - 0.11f);
    MoveOwn(30.0f, 0);
    play.UpdatePathMarkers(1.0f);
    EXPECT_EQ(Placed().front().first, 4) << "markers the player passed by stay until reached";
    play.UpdatePathMarkers(1.1f);
    EXPECT_EQ(play.autoPath.previewShown, 1);
    EXPECT_EQ(Placed(), AlongX(34, 58));
}

namespace {

class ActionPathRide : public RouteWalk {
protected:
    void TearDown() override
    {
        FreeActionPathTable();
        RouteWalk::TearDown();
    }
    // The 782 bodies and the movement types of 694, in order.
    std::vector<std::string> Sent() const
    {
        std::vector<std::string> sent;
        for (const loopback::Bytes& body : services.sent) {
            const uint16_t id = uint16_t(body[0] | body[1] << 8);
            if (id == 782)
                sent.push_back("782 " + std::to_string(body[2] | body[3] << 8) + " "
                               + std::to_string(body[4] | body[5] << 8));
            else if (id == 694)
                sent.push_back("694 type " + std::to_string(body[2]));
        }
        return sent;
    }
};

} // namespace

TEST(ActionPathAngles, NormalizeAngleWrapsAtAHalfTurnOf65535)
{
    const std::pair<int32_t, int32_t> rows[] = {
        { 0, 0 }, { 32768, 32768 }, { 32769, -32766 }, { -32768, -32768 }, { -32769, 32766 }, { 65000, -535 },
    };
    for (const auto& [angle, normal] : rows)
        EXPECT_EQ(KMoveSync::NormalizeAngle(angle), normal) << angle;
}

TEST_F(ActionPathRide, AOnePointWayRidesToItAndEndsWithOneReport)
{
    InGameState& play = GetInGameState();
    AddActionPathWay(6, { { 20, 0, 10 } });
    play.StartActionPathRide(6, 0);
    services.sent.clear();
    play.moveSync.Tick(0.05f);
    EXPECT_EQ(play.moveSync.followingActionPath, 1);
    EXPECT_EQ(play.actionPathStartPending, 0);
    EXPECT_EQ(Sent(), (std::vector<std::string> { "694 type 0" }));

    MoveOwn(10, 0);
    play.moveSync.Tick(0.05f);
    EXPECT_EQ(Sent().size(), 1u) << "far from the end nothing more is sent";

    MoveOwn(18.5f, 0);
    services.sent.clear();
    play.moveSync.Tick(0.05f);
    // The floor below: the mover stops.
    EXPECT_EQ(Sent(), (std::vector<std::string> { "782 6 1", "694 type 2" }));
    EXPECT_EQ(play.currentActionPath, nullptr);
    EXPECT_EQ(play.moveSync.followingActionPath, 0);
    services.sent.clear();
    play.moveSync.Tick(0.05f);
    EXPECT_EQ(Sent(), std::vector<std::string> {});
}

TEST_F(ActionPathRide, ReachingPointZeroOfThreeReportsOneAndARideOverAGapKeepsMoving)
{
    InGameState& play = GetInGameState();
    ActionPath* way = AddActionPathWay(9, { { 25, 0, 10 }, { 100, 0, 10 }, { 170, 0, 10 } });
    play.StartActionPathRide(9, 0);
    play.moveSync.Tick(0.05f);
    services.sent.clear();
    // Within 30 of point 0 (it was so from the start: the first frame
    // already reported it).
    EXPECT_EQ(way->currentIndex, 1);
    MoveOwn(80, 0);
    play.moveSync.Tick(0.05f);
    EXPECT_EQ(Sent(), (std::vector<std::string> { "782 9 2" }));
    EXPECT_EQ(way->currentIndex, 2);

    // The last point over the gap beyond the floor: 782 with the count, and
    // no stop without ground below.
    MoveOwn(169, 0);
    services.sent.clear();
    play.moveSync.Tick(0.05f);
    EXPECT_EQ(Sent(), (std::vector<std::string> { "782 9 3" }));
    EXPECT_EQ(play.currentActionPath, nullptr);

    // Pressing forward ends a ride's following.
    MoveOwn(0, 0);
    play.StartActionPathRide(9, 0);
    play.moveSync.Tick(0.05f);
    EXPECT_EQ(play.moveSync.followingActionPath, 1);
    play.moveSync.Forward();
    EXPECT_EQ(play.moveSync.followingActionPath, 0);
}
