// The four best-first searches: corners inside one zone or two, nodes inside
// the end zone, and zones over the grid. Each keeps an open list sorted by a
// cost and a closed list of at most kMaxClosedRecords records, and walks its
// output back from the last closed record.

#include "KPathFinder.h"

#include "PathNodes.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// The corner searches weigh the estimate above the path so far.
constexpr float kEstimateWeight = 1.2f;

bool HasKey(const KArray<PathSearchRecord>& closed, PathPoint key)
{
    for (const PathSearchRecord& record : closed)
        if (record.key == key)
            return true;
    return false;
}

bool NotInOpenList(const KArray<PathSearchRecord>& open, const PathSearchRecord& record)
{
    for (const PathSearchRecord& other : open)
        if (other.point == record.point)
            return false;
    return true;
}

// Ascending cost; records of equal cost keep their order.
void SortSearchRecords(KArray<PathSearchRecord>& records)
{
    std::stable_sort(records.begin(), records.end(),
                     [](const PathSearchRecord& a, const PathSearchRecord& b) { return a.f < b.f; });
}

PathSearchRecord TakeFirst(KArray<PathSearchRecord>& open)
{
    PathSearchRecord first = open[0];
    open.RemoveN(0, 1);
    return first;
}

// The points from the last closed record back to the first; false, count
// 0, when they do not fit.
bool WalkBack(const KArray<PathSearchRecord>& closed, PathPoint* points, int32_t capacity, int32_t& count)
{
    count = 0;
    for (int32_t at = closed.Count() - 1; at >= 0; at = closed[at].parent) {
        if (count == capacity) {
            count = 0;
            return false;
        }
        points[count++] = closed[at].point;
    }
    return true;
}

bool ListHolds(const int32_t* list, int32_t count, int32_t value) { return std::find(list, list + count, value) != list + count; }

// The loop of the corner and node searches: take the cheapest open record,
// drop it when its key is closed already, close it, and finish when the goal
// can be reached from it; else expand it and sort the open list again.
// expand(closed, open) queues the records that follow the one just closed,
// closed.Last(); false fails the search. On success the points run from the goal back to first.
template <typename ReachesGoal, typename Expand>
bool RunBestFirst(const PathSearchRecord& first, PathPoint goal, ReachesGoal reachesGoal, Expand expand,
                  PathPoint* points, int32_t capacity, float& cost, int32_t& count)
{
    count = 0;
    KArray<PathSearchRecord> open;
    open.Push(first);
    KArray<PathSearchRecord> closed;
    closed.Reserve(kMaxClosedRecords);
    while (!open.IsEmpty()) {
        PathSearchRecord current = TakeFirst(open);
        if (HasKey(closed, current.key))
            continue;
        if (closed.Count() == kMaxClosedRecords)
            return false;
        int32_t parent = closed.Count();
        closed.Push(current);
        if (reachesGoal(current)) {
            if (closed.Count() == kMaxClosedRecords)
                return false;
            PathSearchRecord last = current;
            last.point = goal;
            last.key = goal;
            last.g = current.g + PointDistance(current.point, goal);
            last.h = 0;
            last.f = last.g;
            last.parent = parent;
            closed.Push(last);
            break;
        }
        if (!expand(closed, open))
            return false;
        SortSearchRecords(open);
    }
    if (closed.IsEmpty() || closed.Last().point != goal)
        return false;
    if (!WalkBack(closed, points, capacity, count))
        return false;
    cost = closed.Last().g;
    return true;
}

} // namespace

void KPathFinder::InitSearch(PathPoint from, PathPoint goal)
{
    currentRecord.point = from;
    currentRecord.key = from;
    currentRecord.f = 0;
    currentRecord.g = 0;
    currentRecord.h = PointDistance(from, goal);
    currentRecord.parent = -1;
}

bool KPathFinder::Blocked(const int32_t* scanned, int32_t scannedCount, PathPoint a, PathPoint b) const
{
    for (int32_t i = 0; i < scannedCount; ++i)
        if (zones[scanned[i]].SegmentBlocked(a, b))
            return true;
    return false;
}

bool KPathFinder::SearchCorners(const int32_t* scanned, int32_t scannedCount, PathSearchRecord first,
                                PathPoint goal, PathPoint* points, int32_t capacity, float& cost, int32_t& count)
{
    count = 0;
    for (int32_t i = 0; i < scannedCount; ++i)
        if (!IsZoneIndex(scanned[i]))
            return false;
    auto reachesGoal = [&](const PathSearchRecord& current) {
        return !Blocked(scanned, scannedCount, current.point, goal);
    };
    // Every corner of the scanned zones' obstacles that current sees.
    auto expand = [&](const KArray<PathSearchRecord>& closed, KArray<PathSearchRecord>& open) {
        const PathSearchRecord& current = closed.Last();
        int32_t parent = closed.Count() - 1;
        for (int32_t i = 0; i < scannedCount; ++i) {
            int32_t zone = scanned[i];
            for (const ZonePolygon& polygon : zones[zone].polygons) {
                auto vertex = [&](int32_t k) { return VtTable[polygon.vertices[k]].Point(); };
                int32_t n = polygon.sNum;
                for (int32_t k = 0; k < n; ++k) {
                    PathPoint v = vertex(k);
                    if (HasKey(closed, v))
                        continue;
                    int32_t vertexZone = ZoneIndexAt(v);
                    if (!IsZoneIndex(vertexZone))
                        return false;
                    if (vertexZone != zone)
                        continue;
                    // The neighbours wrap around, open chains too.
                    PathPoint corner = CornerOffsetPoint(vertex((k - 1 + n) % n), v, vertex((k + 1) % n));
                    if (Blocked(scanned, scannedCount, current.point, corner))
                        continue;
                    PathSearchRecord next = current;
                    next.point = corner;
                    next.key = v;
                    next.g = current.g + PointDistance(current.point, corner);
                    next.h = PointDistance(goal, corner);
                    next.f = next.g + kEstimateWeight * next.h;
                    next.parent = parent;
                    if (NotInOpenList(open, next))
                        open.Push(next);
                }
            }
        }
        return true;
    };
    return RunBestFirst(first, goal, reachesGoal, expand, points, capacity, cost, count);
}

bool KPathFinder::SearchNodePath(int32_t entryEdge)
{
    endSide.nodePathCount = 0;
    int32_t zoneIndex = endSide.chosenZone;
    if (!IsZoneIndex(zoneIndex) || entryEdge < 0 || entryEdge > 3)
        return false;
    const PathZone& zone = zones[zoneIndex];
    int32_t border = zone.inNode[entryEdge];
    if (!IsNode(border) || !IsNode(endSide.chosenEntry))
        return false;
    int32_t goalId = NodeTable[border].id;
    int32_t start = JoinNode(NodeTable[endSide.chosenEntry]);
    std::optional<PathPoint> goal = NodePoint(goalId);
    std::optional<PathPoint> joinPoint = IsNode(start) ? NodePoint(start) : std::nullopt;
    if (!goal || !joinPoint)
        return false;

    PathSearchRecord first;
    first.node = start;
    first.point = *joinPoint;
    first.key = *joinPoint;
    first.h = PointDistance(*joinPoint, *goal);
    const int32_t* zoneNodes = zone.pathIndex.Data();
    int32_t zoneNodeCount = zone.pathIndex.Count();
    auto reachesGoal = [&](const PathSearchRecord& current) {
        const PathNodeEntry& node = NodeTable[current.node];
        return ListHolds(node.neighbours, node.num, goalId);
    };
    // The current node's neighbours inside the zone, each queued once for
    // every zone node that lists it, without a duplicate test.
    auto expand = [&](const KArray<PathSearchRecord>& closed, KArray<PathSearchRecord>& open) {
        const PathSearchRecord& current = closed.Last();
        const PathNodeEntry& node = NodeTable[current.node];
        for (int32_t m : zone.pathIndex) {
            const PathNodeEntry& listing = NodeTable[m];
            for (int32_t k = 0; k < listing.num; ++k) {
                int32_t n = listing.neighbours[k];
                if (n == current.node || !ListHolds(zoneNodes, zoneNodeCount, n)
                    || !ListHolds(node.neighbours, node.num, n))
                    continue;
                std::optional<PathPoint> point = NodePoint(n);
                if (!point)
                    continue;
                PathSearchRecord next;
                next.node = n;
                next.point = *point;
                next.key = *point;
                next.g = current.g + PointDistance(current.point, *point);
                next.h = PointDistance(*goal, *point);
                next.f = next.g + next.h;
                next.parent = closed.Count() - 1;
                open.Push(next);
            }
        }
        return true;
    };
    return RunBestFirst(first, *goal, reachesGoal, expand, endSide.nodePathPoints, kMaxNodePathPoints,
                        endSide.nodePathCost, endSide.nodePathCount);
}

float KPathFinder::ZoneDistance(int32_t a, int32_t b) const
{
    int32_t columnA = 0, rowA = 0, columnB = 0, rowB = 0;
    ZoneCoords(a, columnA, rowA);
    ZoneCoords(b, columnB, rowB);
    return PointDistance({ columnA, rowA }, { columnB, rowB });
}

void KPathFinder::SeedZoneSearchBetween(int32_t fromZone, int32_t toZone)
{
    if (fromZone == -1 || toZone == -1)
        return;
    zoneSearchSeed.index = fromZone;
    ZoneCoords(fromZone, zoneSearchSeed.column, zoneSearchSeed.row);
    zoneSearchSeed.h = ZoneDistance(fromZone, toZone);
    zoneSearchSeed.f = 0;
    zoneSearchSeed.g = 0;
    zoneSearchSeed.parent = -1;
}

void KPathFinder::SeedZoneSearch(int32_t zone, bool toEnd)
{
    if (startZone == -1 || endZone == -1)
        return;
    if (toEnd) {
        zoneSearchSeed.index = zone;
        zoneSearchSeed.h = ZoneDistance(zone, endZone);
    } else {
        zoneSearchSeed.index = startSide.chosenZone != -1 ? startSide.chosenZone : startZone;
        zoneSearchSeed.h = ZoneDistance(zone, startZone);
    }
    ZoneCoords(zone, zoneSearchSeed.column, zoneSearchSeed.row);
    zoneSearchSeed.f = 0;
    zoneSearchSeed.g = 0;
    zoneSearchSeed.parent = -1;
}

namespace {

// The zone search's record: the fields of PathZone it reads, without lists.
struct ZoneRecord {
    int32_t index { 0 };
    int32_t column { 0 };
    int32_t row { 0 };
    float f { 0 };
    float h { 0 };
    float g { 0 };
    int32_t parent { -1 };
};

float RecordDistance(const ZoneRecord& a, const ZoneRecord& b)
{
    return PointDistance({ a.column, a.row }, { b.column, b.row });
}

bool IsClosed(const std::vector<ZoneRecord>& closed, int32_t index)
{
    return std::any_of(closed.begin(), closed.end(), [&](const ZoneRecord& record) { return record.index == index; });
}

// Ascending estimate alone: the zone search is greedy.
void SortZoneRecords(std::vector<ZoneRecord>& records)
{
    std::stable_sort(records.begin(), records.end(), [](const ZoneRecord& a, const ZoneRecord& b) { return a.h < b.h; });
}

} // namespace

bool KPathFinder::SearchZoneRoute(int32_t goalZone)
{
    zoneRouteCount = 0;
    if (!IsZoneIndex(goalZone) || !IsZoneIndex(zoneSearchSeed.index))
        return false;
    ZoneRecord goal { .index = goalZone };
    ZoneCoords(goalZone, goal.column, goal.row);
    auto record = [&](int32_t index) {
        ZoneRecord made { .index = index };
        ZoneCoords(index, made.column, made.row);
        return made;
    };
    const int32_t step[4] = { -zonesPerRow, 1, zonesPerRow, -1 };

    std::vector<ZoneRecord> open { { zoneSearchSeed.index, zoneSearchSeed.column, zoneSearchSeed.row, zoneSearchSeed.f,
                                     zoneSearchSeed.h, zoneSearchSeed.g, -1 } };
    std::vector<ZoneRecord> closed;
    closed.reserve(kMaxClosedRecords);
    while (!open.empty()) {
        ZoneRecord current = open.front();
        open.erase(open.begin());
        if (IsClosed(closed, current.index))
            continue;
        if (int32_t(closed.size()) == kMaxClosedRecords)
            return false;
        int32_t parent = int32_t(closed.size());
        closed.push_back(current);

        int32_t toGoal = ZoneDirection(current.index, goalZone);
        if (current.index == goalZone || (toGoal != PD_None && zones[current.index].link[toGoal])) {
            if (int32_t(closed.size()) == kMaxClosedRecords)
                return false;
            ZoneRecord last = goal;
            last.g = current.g + RecordDistance(current, goal);
            last.parent = parent;
            closed.push_back(last);
            break;
        }

        // A neighbour is queued once for every link that points at it.
        for (int32_t k = 0; k < kZoneCount; ++k) {
            for (int32_t d = 0; d < 4; ++d) {
                if (!zones[k].link[d])
                    continue;
                int32_t n = k + step[d];
                int32_t toNeighbour = ZoneDirection(current.index, n);
                if (toNeighbour == PD_None || !zones[current.index].link[toNeighbour] || IsClosed(closed, n))
                    continue;
                ZoneRecord next = record(n);
                next.g = current.g + RecordDistance(current, next);
                next.h = RecordDistance(goal, next);
                next.f = next.g + next.h;
                next.parent = parent;
                open.push_back(next);
            }
        }
        SortZoneRecords(open);
    }
    if (closed.empty() || closed.back().index != goalZone)
        return false;
    int32_t count = 0;
    for (int32_t at = int32_t(closed.size()) - 1; at >= 0; at = closed[at].parent) {
        if (count == kMaxZoneRoute)
            return false;
        zoneRoute[count++] = closed[at].index;
    }
    zoneRouteCost = closed.back().g;
    zoneRouteCount = count;
    zoneLegIndex = count;
    return true;
}
