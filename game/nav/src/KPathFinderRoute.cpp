// Route building: how each end of a route joins the node network, and the
// zone route between the joins.
//
// A point joins the network only when it cannot reach a border node of a
// linked edge of its own zone; then every entry node of its zone whose join
// point it reaches is a candidate, with its leg (point first, join point
// last).

#include "KLog.h"
#include "KPathFinder.h"
#include "PathNodes.h"

#include <algorithm>
#include <optional>

namespace {

void ClearSide(NodeLinkSet& side)
{
    side.chosenEntry = -1;
    side.chosenZone = -1;
    side.chosenIndex = -1;
    side.candidates.Empty();
    for (KArray<PathPoint>& leg : side.legs)
        leg.Empty();
}

void Choose(NodeLinkSet& side, int32_t index, PathPoint point, int32_t zone)
{
    side.chosenIndex = index;
    side.chosenEntry = side.candidates[index];
    side.chosenPoint = point;
    side.chosenZone = zone;
}

// A candidate's join point; candidates are taken only when it exists.
PathPoint CandidatePoint(const NodeLinkSet& side, int32_t index) { return *JoinPoint(NodeTable[side.candidates[index]]); }

KArray<int32_t> CopyRoute(const int32_t* route, int32_t count)
{
    KArray<int32_t> copy;
    copy.InsertN(0, route, count);
    return copy;
}

} // namespace

void KPathFinder::ResetStartLinks()
{
    pendingSides = 2;
    ClearSide(startSide);
    pathStarted = false;
    routeComplete = false;
    walkingToWaypoint = false;
    walkPaused = false;
    zonePointCount = 0;
    zoneCost = 0;
    legCounter = 0;
}

void KPathFinder::ResetEndLinks()
{
    ClearSide(endSide);
    pendingSides = 2;
    zonePointCount = 0;
    zoneCost = 0;
    legCounter = 0;
}

bool KPathFinder::NeedsNodes(int32_t zone, PathPoint from)
{
    if (!IsZoneIndex(zone))
        return true;
    for (int32_t edge = 0; edge < 4; ++edge) {
        int32_t border = zones[zone].inNode[edge];
        if (!zones[zone].link[edge] || !IsNode(border))
            continue;
        std::optional<PathPoint> point = NodePoint(NodeTable[border].id);
        if (!point)
            continue;
        if (!IsZoneIndex(ZoneIndexAt(*point)))
            return false;
        InitSearch(from, *point);
        if (SearchInZone(zone, currentRecord, *point, zonePoints, zoneCost, zonePointCount))
            return false;
    }
    return true;
}

bool KPathFinder::StartNeedsNodes() { return NeedsNodes(startZone, startPoint); }
bool KPathFinder::EndNeedsNodes() { return NeedsNodes(endZone, endPoint); }

bool KPathFinder::IsEntryNode(int32_t zone, int32_t node) const { return IsNode(node) && NodeTable[node].adj; }

void KPathFinder::LinkToNodes(NodeLinkSet& side, int32_t zone, PathPoint from)
{
    for (int32_t node : zones[zone].pathIndex) {
        std::optional<PathPoint> own = NodePoint(node);
        if (!own)
            continue;
        int32_t nodeZone = ZoneIndexAt(*own);
        if (!IsZoneIndex(nodeZone))
            return;
        std::optional<PathPoint> join = JoinPoint(NodeTable[node]);
        if (!IsEntryNode(zone, node) || nodeZone != zone || !join)
            continue;
        if (legCounter == kMaxLinkCandidates) {
            LogLine("Zone %d has more than %d entry nodes; the rest are not tried", zone, kMaxLinkCandidates);
            return;
        }
        InitSearch(from, *join);
        if (!SearchInZone(zone, currentRecord, *join, zonePoints, zoneCost, zonePointCount))
            continue;
        KArray<PathPoint>& leg = side.legs[legCounter];
        for (int32_t i = zonePointCount - 1; i >= 0; --i)
            leg.Push(zonePoints[i]);
        side.candidates.Push(node);
        ++legCounter;
    }
}

void KPathFinder::LinkStartToNodes()
{
    if (routeComplete)
        return;
    ResetStartLinks();
    if (StartNeedsNodes())
        LinkToNodes(startSide, startZone, startPoint);
}

void KPathFinder::LinkEndToNodes()
{
    if (routeComplete)
        return;
    ResetEndLinks();
    if (EndNeedsNodes())
        LinkToNodes(endSide, endZone, endPoint);
}

bool KPathFinder::BuildRoute()
{
    LinkStartToNodes();
    LinkEndToNodes();
    bool startJoins = !startSide.candidates.IsEmpty();
    bool endJoins = !endSide.candidates.IsEmpty();
    if (startJoins && endJoins)
        return JoinBothSides();
    if (startJoins)
        return JoinStartSide();
    if (endJoins)
        return JoinEndSide();
    SeedZoneSearch(startZone, false);
    return SearchZoneRoute(endZone);
}

// Only the first start candidate is tried; the end candidate with the
// cheapest zone route wins, the first of equal ones.
bool KPathFinder::JoinBothSides()
{
    PathPoint startJoin = CandidatePoint(startSide, 0);
    int32_t startJoinZone = ZoneIndexAt(startJoin);
    if (!IsZoneIndex(startJoinZone))
        return false;
    std::optional<float> bestCost;
    KArray<int32_t> bestRoute;
    for (int32_t j = 0; j < endSide.candidates.Count(); ++j) {
        PathPoint endJoin = CandidatePoint(endSide, j);
        int32_t endJoinZone = ZoneIndexAt(endJoin);
        if (!IsZoneIndex(endJoinZone))
            return false;
        if (endJoinZone != startJoinZone) {
            SeedZoneSearchBetween(startJoinZone, endJoinZone);
            if (SearchZoneRoute(endJoinZone) && (!bestCost || *bestCost > zoneRouteCost)) {
                Choose(startSide, 0, startJoin, startJoinZone);
                Choose(endSide, j, endJoin, endJoinZone);
                bestCost = zoneRouteCost;
                bestRoute = CopyRoute(zoneRoute, zoneRouteCount);
            }
            continue;
        }
        // Both joins in one zone: straight across it, the choice kept even
        // when the search fails.
        Choose(startSide, 0, startJoin, startJoinZone);
        Choose(endSide, j, endJoin, endJoinZone);
        bestCost = zoneRouteCost;
        InitSearch(startJoin, endJoin);
        if (!SearchInZone(endJoinZone, currentRecord, endJoin, zonePoints, zoneCost, zonePointCount))
            continue;
        for (PathPoint p : startSide.legs[0])
            AppendPoint(p);
        zoneLegIndex = -1;
        KArray<PathPoint>& endLeg = endSide.legs[j];
        for (int32_t i = 0; i < zonePointCount; ++i)
            endLeg.Push(zonePoints[i]);
        // Back along the end leg; its first point, the end point, is left
        // for ContinueRoute.
        for (int32_t i = endLeg.Count() - 1; i >= 1; --i)
            AppendPoint(endLeg[i]);
        // No zone route is walked; an earlier candidate's would be stale.
        zoneRouteCount = 0;
        return true;
    }
    if (startSide.chosenZone == -1 || endSide.chosenZone == -1)
        return false;
    SetZoneRoute(bestRoute);
    zoneLegIndex = zoneRouteCount;
    for (PathPoint p : startSide.legs[startSide.chosenIndex])
        AppendPoint(p);
    return true;
}

// The first start candidate that leads somewhere is taken.
bool KPathFinder::JoinStartSide()
{
    KArray<int32_t> bestRoute;
    for (int32_t i = 0; i < startSide.candidates.Count() && startSide.chosenIndex == -1; ++i) {
        PathPoint join = CandidatePoint(startSide, i);
        int32_t joinZone = ZoneIndexAt(join);
        if (!IsZoneIndex(joinZone))
            return false;
        if (joinZone != endZone) {
            SeedZoneSearchBetween(joinZone, endZone);
            if (SearchZoneRoute(endZone)) {
                Choose(startSide, i, join, joinZone);
                bestRoute = CopyRoute(zoneRoute, zoneRouteCount);
            }
        } else if (ReplaceWithDirectPath()) {
            return true;
        }
    }
    if (startSide.chosenIndex == -1)
        return false;
    SeedZoneSearch(startSide.chosenZone, true);
    SearchZoneRoute(endZone);
    KArray<PathPoint>& leg = startSide.legs[startSide.chosenIndex];
    leg.Push(startSide.chosenPoint);
    for (PathPoint p : leg)
        AppendPoint(p);
    SetZoneRoute(bestRoute);
    return true;
}

// Nothing of the end side is appended here: ContinueRoute does that when
// the walk reaches the goal zone.
bool KPathFinder::JoinEndSide()
{
    std::optional<float> bestCost;
    KArray<int32_t> bestRoute;
    for (int32_t j = 0; j < endSide.candidates.Count(); ++j) {
        PathPoint join = CandidatePoint(endSide, j);
        int32_t joinZone = ZoneIndexAt(join);
        if (!IsZoneIndex(joinZone))
            return false;
        if (joinZone != startZone) {
            SeedZoneSearchBetween(startZone, joinZone);
            if (SearchZoneRoute(joinZone) && (!bestCost || *bestCost > zoneRouteCost)) {
                Choose(endSide, j, join, joinZone);
                bestCost = zoneRouteCost;
                bestRoute = CopyRoute(zoneRoute, zoneRouteCount);
            }
        } else if (ReplaceWithDirectPath()) {
            return true;
        }
        if (endSide.chosenZone != -1) {
            SeedZoneSearch(endSide.chosenZone, false);
            if (SearchZoneRoute(endSide.chosenZone)) {
                SetZoneRoute(bestRoute);
                endSide.legs[endSide.chosenIndex].Push(endSide.chosenPoint);
                return true;
            }
        }
    }
    return false;
}

void KPathFinder::SetZoneRoute(const KArray<int32_t>& route)
{
    zoneRouteCount = route.Count();
    std::copy(route.begin(), route.end(), zoneRoute);
}
