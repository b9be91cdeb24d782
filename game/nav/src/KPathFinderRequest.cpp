// Route requests: the start point, the end point (checks, planning and the
// first stretch) and one further stretch per frame. Failures reach the
// interface as client game events behind time gates, never as errors.

#include "KPathFinder.h"

#include "PlatClock.h"

#include <algorithm>

namespace {

// Each check of SetEndPoint raises its event at most once in this time.
constexpr uint32_t kCheckGateMilliseconds = 6000;
constexpr uint32_t kRouteFailedGateMilliseconds = 200;

// While this is null, Raise drops events silently.
PathEventReport gEventReport = nullptr;

void Raise(int32_t eventId)
{
    if (gEventReport)
        gEventReport(eventId);
}

} // namespace

// Hands back the previous receiver so that the caller can restore it; null turns reporting off.
PathEventReport InstallPathEventReport(PathEventReport report)
{
    PathEventReport previous = gEventReport;
    gEventReport = report;
    return previous;
}

// Each gate has its own time, so one failing check does not silence another. The unsigned
// difference survives a wrap of the counter: last raised at 4294967000, now 5000, gives 5296 ms,
// still held back.
void KPathFinder::RaiseGated(EventGate gate, int32_t eventId)
{
    uint32_t now = plat::Clock().MillisecondCounter();
    if (now - m_gateTimes[gate] <= kCheckGateMilliseconds)
        return;
    m_gateTimes[gate] = now;
    Raise(eventId);
}

void KPathFinder::RaiseRouteFailed()
{
    uint32_t now = plat::Clock().MillisecondCounter();
    // The flag lets the first failure through whatever the clock reads.
    if (m_routeFailedRaised && now - m_routeFailedTime < kRouteFailedGateMilliseconds)
        return;
    m_routeFailedRaised = true;
    m_routeFailedTime = now;
    Raise(CLGE_AutoFindPathFailed);
}

// True means p must not be appended: the route is complete or already holds p. The end point marks
// the route complete yet returns false, so it is still pushed itself and everything after it is
// refused.
bool KPathFinder::CheckPathPoint(PathPoint p)
{
    if (routeComplete || resultPath.IndexOf(p) >= 0)
        return true;
    pathStarted = true;
    if (p == endPoint)
        routeComplete = true;
    return false;
}

void KPathFinder::AppendPoint(PathPoint p)
{
    if (!CheckPathPoint(p))
        resultPath.Push(p);
}

bool KPathFinder::ReplaceWithDirectPath()
{
    InitSearch(startPoint, endPoint);
    if (!FindPath(startZone, endZone, currentRecord, endPoint, pairPoints, pairCost, pairCount))
        return false;
    // Emptied after the search has succeeded, so a failure leaves the old route in place. The
    // search stores its points goal first, hence the backward loop.
    resultPath.Empty();
    for (int32_t i = pairCount - 1; i >= 0; --i)
        AppendPoint(pairPoints[i]);
    return true;
}

// A new request has to begin here: SetEndPoint leaves routeComplete as it was, and a completed
// route makes AppendPoint refuse every point. ResetStartLinks clears it. A point off the grid
// still replaces startZone, so StartZoneHasNodes then fails, while the old start point and route
// stay.
void KPathFinder::SetStartPoint(int32_t x, int32_t y)
{
    startZone = ZoneIndexAt(x, y);
    if (!IsZoneIndex(startZone))
        return;
    startPoint = { x, y };
    resultPath.Empty();
    ResetStartLinks();
    ResetEndLinks();
}

bool KPathFinder::StartZoneHasNodes() const { return IsZoneIndex(startZone) && !zones[startZone].pathIndex.IsEmpty(); }
bool KPathFinder::EndZoneHasNodes() const { return IsZoneIndex(endZone) && !zones[endZone].pathIndex.IsEmpty(); }

bool KPathFinder::PointClear(int32_t zone, PathPoint p) const
{
    if (!IsZoneIndex(zone))
        return true;
    PathPoint ring[kMaxPolygonVertices + 1];
    for (const ZonePolygon& polygon : zones[zone].polygons) {
        // An open chain has no inside, so it blocks segments but not points.
        if (!polygon.isPoly)
            continue;
        for (int32_t k = 0; k < polygon.sNum; ++k)
            ring[k] = VtTable[polygon.vertices[k]].Point();
        if (PointInPolygon(polygon.sNum, ring, p))
            return false;
    }
    return true;
}

bool KPathFinder::StartPointClear() const { return PointClear(startZone, startPoint); }
bool KPathFinder::EndPointClear() const { return PointClear(endZone, endPoint); }

void KPathFinder::SetEndPoint(int32_t x, int32_t y)
{
    endZone = ZoneIndexAt(x, y);
    if (!IsZoneIndex(endZone))
        return;
    endPoint = { x, y };
    resultPath.Empty();
    routeActive = true;
    zoneRouteCount = 0;

    struct Check {
        bool (KPathFinder::*passes)() const;
        EventGate gate;
        int32_t eventId;
    };
    static constexpr Check kChecks[] = {
        { &KPathFinder::StartZoneHasNodes, EG_StartNodes, CLGE_StartPointNotAvailable },
        { &KPathFinder::EndZoneHasNodes, EG_EndNodes, CLGE_EndPointNotAvailable },
        { &KPathFinder::StartPointClear, EG_StartClear, CLGE_StartPointInPolygon },
        { &KPathFinder::EndPointClear, EG_EndClear, CLGE_EndPointInPolygon },
    };
    // The order matters: the node checks turn down a zone off the grid, which PointClear would
    // accept. The first failure ends the request, so one call raises at most one of these events.
    for (const Check& check : kChecks) {
        if (!(this->*check.passes)()) {
            routeActive = false;
            RaiseGated(check.gate, check.eventId);
            return;
        }
    }

    // A failed search within the zone is not final; the request goes on to a route through other
    // zones or nodes.
    if (endZone == startZone) {
        InitSearch(startPoint, endPoint);
        if (SearchInZone(startZone, currentRecord, endPoint, zonePoints, zoneCost, zonePointCount)) {
            for (int32_t i = zonePointCount - 1; i >= 0; --i)
                AppendPoint(zonePoints[i]);
            return;
        }
    }
    if (!BuildRoute()) {
        routeActive = false;
        RaiseRouteFailed();
        return;
    }
    // Neither end joined the node network. ZonesLinked also accepts equal zones, so one zone or
    // two linked ones are tried directly first.
    if (startSide.chosenIndex == -1 && endSide.chosenIndex == -1) {
        if (routeComplete)
            return;
        if (ZonesLinked(endZone, startZone) && ReplaceWithDirectPath())
            return;
    }
    // Counts the ends without a join: 0 when both joined, 2 when neither did. BuildFirstLeg and
    // ContinueRoute compare it with the length of the zone route to tell whether there are zones
    // to walk.
    pendingSides = 2 - (startSide.chosenIndex != -1) - (endSide.chosenIndex != -1);
    if (!BuildFirstLeg()) {
        routeActive = false;
        Raise(CLGE_StartPointInPolygon);
    }
}

bool KPathFinder::BuildFirstLeg()
{
    if (routeComplete)
        return true;
    // With no joins, a route of two zones, start and goal, has nothing between them (2 <= 2), so
    // the direct path must do.
    if (zoneRouteCount <= pendingSides)
        return ZonesLinked(endZone, startZone) && ReplaceWithDirectPath();

    // The zone route has legs to walk: across the first zone to the
    // crossing point into the second.
    if (zoneRouteCount < 2)
        return false;
    // The zone route is stored goal first: in {7, 6, 5} the walk starts in 5, crosses 6 and ends
    // in 7.
    int32_t first = zoneRoute[zoneRouteCount - 1];
    int32_t second = zoneRoute[zoneRouteCount - 2];
    if (first == second)
        return false;
    std::optional<PathPoint> target = BorderNodePoint(first, second);
    if (!target)
        return false;
    PathPoint from = startPoint;
    int32_t searchZone = startZone;
    // A joined start has its leg in the route already, so the search goes on from the join point,
    // the leg's last.
    if (first == startSide.chosenZone) {
        const KArray<PathPoint>& leg = startSide.legs[startSide.chosenIndex];
        if (leg.IsEmpty())
            return false;
        from = leg.Last();
        searchZone = startSide.chosenZone;
    }
    InitSearch(from, *target);
    if (!SearchInZone(searchZone, currentRecord, *target, pairPoints, pairCost, pairCount))
        return false;
    for (int32_t i = pairCount - 1; i >= 0; --i)
        AppendPoint(pairPoints[i]);
    AppendPoint(from);
    return true;
}

void KPathFinder::AppendCrossingPath(int32_t zone, int32_t pair, bool reversed)
{
    if (!IsZoneIndex(zone) || pair < 0 || pair >= kEdgePairCount)
        return;
    // The ids were checked against PathVtTable when the zone was read.
    const CrossingPath& path = crossingPaths[zone * kEdgePairCount + pair];
    // Ids run from the higher-numbered edge to the lower, so ContinueRoute asks for the reverse
    // when entering by the lower. Reversed, a path of 4 reads ids 3, 2, 1, 0.
    for (int32_t k = 0; k < path.count; ++k)
        AppendPoint(PathVtTable[path.ids[reversed ? path.count - 1 - k : k]].Point());
}

// Adds one stretch per call, counting zoneLegIndex down because the goal zone is at 0. With four
// zones and the index at 4, the calls handle 2, 1 and then 0; zone 3 was covered by BuildFirstLeg.
void KPathFinder::ContinueRoute()
{
    if (routeComplete)
        return;
    --zoneLegIndex;
    // The first zone's leg came with the end point.
    if (zoneLegIndex == zoneRouteCount - 1)
        --zoneLegIndex;
    // Never past the route: a zone in the middle has one on each side.
    zoneLegIndex = std::min(zoneLegIndex, zoneRouteCount - 2);

    if (zoneLegIndex >= 1) {
        int32_t zone = zoneRoute[zoneLegIndex];
        // The entry edge faces the zone walked before, one index higher; the exit edge faces the
        // next, one lower.
        int32_t in = ZoneDirection(zone, zoneRoute[zoneLegIndex + 1]);
        int32_t out = ZoneDirection(zone, zoneRoute[zoneLegIndex - 1]);
        int32_t pair = EdgePairIndex(in, out);
        if (pair == EP_None)
            routeComplete = true;
        else
            AppendCrossingPath(zone, pair, in < out);
        return;
    }

    // The goal zone of the zone route.
    if (zoneRouteCount > pendingSides) {
        // A joined end is reached over the node network from the edge of entry, then by its own
        // leg below. Otherwise the search runs straight from the last route point to the end
        // point.
        if (endSide.chosenZone != -1) {
            // No edge to enter by without a zone before this one.
            if (zoneLegIndex >= 0
                && SearchNodePath(ZoneDirection(zoneRoute[zoneLegIndex], zoneRoute[zoneLegIndex + 1]))) {
                for (int32_t i = 0; i < endSide.nodePathCount; ++i)
                    AppendPoint(endSide.nodePathPoints[i]);
            }
        } else if (!resultPath.IsEmpty()) {
            InitSearch(resultPath.Last(), endPoint);
            if (SearchInZone(endZone, currentRecord, endPoint, zonePoints, zoneCost, zonePointCount)) {
                for (int32_t i = zonePointCount - 1; i >= 0; --i)
                    AppendPoint(zonePoints[i]);
            }
        }
    }
    if (endSide.chosenIndex != -1) {
        // The leg was built from the end point out to the join, so it is walked backwards.
        // Appending the end point last completes the route.
        const KArray<PathPoint>& leg = endSide.legs[endSide.chosenIndex];
        for (int32_t i = leg.Count() - 1; i >= 0; --i)
            AppendPoint(leg[i]);
    }
    zoneLegIndex = zoneRouteCount;
}
