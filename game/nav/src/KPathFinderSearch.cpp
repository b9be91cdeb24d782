// The four best-first searches: corners inside one zone or two, nodes inside
// the end zone, and zones over the grid. Each keeps an open list sorted by a
// cost and a closed list of at most kMaxClosedRecords records, and walks its
// output back from the last closed record.

#include "KPathFinder.h"

#include "PathNodes.h"
#include "ScannedObstacles.h"
#include "PathSearchLists.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// The corner searches weigh the estimate above the path so far.
constexpr float kEstimateWeight = 1.2f;

// The corner and node searches' open list, which also tells the points it
// holds.
class OpenRecords {
public:
    void Clear()
    {
        m_list.Clear();
        m_points.Clear();
    }
    bool IsEmpty() const { return m_list.IsEmpty(); }
    bool HoldsPoint(PathPoint p) const { return m_points.Count(p) > 0; }
    void Push(const PathSearchRecord& record)
    {
        m_list.Push(record);
        m_points.Add(record.point, 1);
    }
    PathSearchRecord TakeFirst()
    {
        PathSearchRecord first = m_list.TakeFirst();
        m_points.Add(first.point, -1);
        return first;
    }

private:
    StableOpenList<PathSearchRecord, &PathSearchRecord::f> m_list;
    PointCounts m_points;
};

// What a search works in; kept between searches (main thread only), so a
// search allocates nothing once its lists have grown.
struct SearchLists {
    OpenRecords open;
    std::vector<PathSearchRecord> closed;
    PointCounts closedKeys;

    void Clear()
    {
        open.Clear();
        closed.clear();
        closedKeys.Clear();
    }
    bool IsClosed(PathPoint key) const { return closedKeys.Count(key) > 0; }
    void Close(const PathSearchRecord& record)
    {
        closed.push_back(record);
        closedKeys.Add(record.key, 1);
    }
};

SearchLists& Lists()
{
    static SearchLists lists;
    return lists;
}

// The points from the last closed record back to the first; false, count
// 0, when they do not fit.
bool WalkBack(const std::vector<PathSearchRecord>& closed, PathPoint* points, int32_t capacity, int32_t& count)
{
    count = 0;
    for (int32_t at = int32_t(closed.size()) - 1; at >= 0; at = closed[at].parent) {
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
// can be reached from it; else expand it. expand(lists) queues the records
// that follow the one just closed, lists.closed.back(); false fails the
// search. On success the points run from the goal back to first.
template <typename ReachesGoal, typename Expand, typename Taken = void (*)(const PathSearchRecord&)>
bool RunBestFirst(const PathSearchRecord& first, PathPoint goal, ReachesGoal reachesGoal, Expand expand,
                  PathPoint* points, int32_t capacity, float& cost, int32_t& count,
                  Taken taken = [](const PathSearchRecord&) {})
{
    count = 0;
    SearchLists& lists = Lists();
    lists.Clear();
    lists.open.Push(first);
    std::vector<PathSearchRecord>& closed = lists.closed;
    while (!lists.open.IsEmpty()) {
        PathSearchRecord current = lists.open.TakeFirst();
        taken(current);
        if (lists.IsClosed(current.key))
            continue;
        if (int32_t(closed.size()) == kMaxClosedRecords)
            return false;
        int32_t parent = int32_t(closed.size());
        lists.Close(current);
        if (reachesGoal(current)) {
            if (int32_t(closed.size()) == kMaxClosedRecords)
                return false;
            PathSearchRecord last = current;
            last.point = goal;
            last.key = goal;
            last.g = current.g + PointDistance(current.point, goal);
            last.h = 0;
            last.f = last.g;
            last.parent = parent;
            lists.Close(last);
            break;
        }
        if (!expand(lists))
            return false;
    }
    if (closed.empty() || closed.back().point != goal)
        return false;
    if (!WalkBack(closed, points, capacity, count))
        return false;
    cost = closed.back().g;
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

bool KPathFinder::SearchCorners(const int32_t* scanned, int32_t scannedCount, PathSearchRecord first,
                                PathPoint goal, PathPoint* points, int32_t capacity, float& cost, int32_t& count)
{
    count = 0;
    for (int32_t i = 0; i < scannedCount; ++i)
        if (!IsZoneIndex(scanned[i]))
            return false;
    static ScannedObstacles obstacles;
    obstacles.Load(*this, scanned, scannedCount);
    auto reachesGoal = [&](const PathSearchRecord& current) { return !obstacles.Blocked(current.point, goal); };
    // By vertex, closed: every record closed before an expansion has been
    // expanded itself (the one that reaches the goal ends the search), so
    // marking each expanded record's key keeps this as the closed keys that
    // are vertices.
    static std::vector<uint8_t> closedVertex;
    closedVertex.assign(size_t(obstacles.VertexCount()), 0);
    const std::vector<int32_t>& vertexOf = obstacles.VertexNumbers();
    // By corner point, the records in the open list at it, as the open
    // list's own count of its points.
    static std::vector<int32_t> openAt;
    openAt.assign(size_t(obstacles.CornerPointCount()), 0);
    const std::vector<int32_t>& cornerPointOf = obstacles.CornerPointNumbers();
    auto countOpen = [&](PathPoint p, int32_t change) {
        if (int32_t number = obstacles.CornerPointNumberOf(p); number >= 0)
            openAt[size_t(number)] += change;
    };
    countOpen(first.point, 1);
    // Every corner of the scanned zones' obstacles that current sees. A
    // corner whose point is open already is not queued again, so that test
    // comes before the costlier one of sight.
    auto expand = [&](SearchLists& lists) {
        const PathSearchRecord& current = lists.closed.back();
        int32_t parent = int32_t(lists.closed.size()) - 1;
        int32_t from = obstacles.CornerPointOf(current.point);
        if (int32_t vertex = obstacles.VertexNumberOf(current.key); vertex >= 0)
            closedVertex[size_t(vertex)] = 1;
        const std::vector<ScannedObstacles::Corner>& corners = obstacles.Corners();
        // The corners proven hidden go as blocked ones would, closed or not;
        // the rest in their order.
        const uint64_t* toTest = obstacles.CornersToTest(from, current.point);
        for (size_t word = 0; word < obstacles.CornerWords(); ++word) {
            for (uint64_t bits = toTest[word]; bits != 0; bits &= bits - 1) {
                int32_t i = int32_t(word * 64) + __builtin_ctzll(bits);
                const ScannedObstacles::Corner& corner = corners[size_t(i)];
                if (closedVertex[size_t(vertexOf[size_t(i)])])
                    continue;
                if (!IsZoneIndex(corner.vertexZone))
                    return false;
                if (corner.vertexZone != corner.zone || openAt[size_t(cornerPointOf[size_t(i)])] > 0
                    || obstacles.BlockedBetween(from, current.point, i))
                    continue;
                PathSearchRecord next = current;
                next.point = corner.corner;
                next.key = corner.vertex;
                next.g = current.g + PointDistance(current.point, corner.corner);
                next.h = PointDistance(goal, corner.corner);
                next.f = next.g + kEstimateWeight * next.h;
                next.parent = parent;
                lists.open.Push(next);
                ++openAt[size_t(cornerPointOf[size_t(i)])];
            }
        }
        return true;
    };
    return RunBestFirst(first, goal, reachesGoal, expand, points, capacity, cost, count,
                        [&](const PathSearchRecord& record) { countOpen(record.point, -1); });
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
    auto expand = [&](SearchLists& lists) {
        const PathSearchRecord& current = lists.closed.back();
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
                next.parent = int32_t(lists.closed.size()) - 1;
                lists.open.Push(next);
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

    static StableOpenList<ZoneRecord, &ZoneRecord::h> open;
    static std::vector<ZoneRecord> closed;
    static std::bitset<kZoneCount> isClosed;
    open.Clear();
    closed.clear();
    isClosed.reset();
    open.Push({ zoneSearchSeed.index, zoneSearchSeed.column, zoneSearchSeed.row, zoneSearchSeed.f, zoneSearchSeed.h,
                zoneSearchSeed.g, -1 });
    closed.reserve(kMaxClosedRecords);
    while (!open.IsEmpty()) {
        ZoneRecord current = open.TakeFirst();
        if (isClosed[size_t(current.index)])
            continue;
        if (int32_t(closed.size()) == kMaxClosedRecords)
            return false;
        int32_t parent = int32_t(closed.size());
        closed.push_back(current);
        isClosed[size_t(current.index)] = true;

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

        // The neighbours current links to that some zone's link points at,
        // queued in the order of the first such link by zone and direction.
        struct Neighbour {
            int32_t zone;
            int32_t firstLink;
        };
        Neighbour neighbours[4];
        int32_t neighbourCount = 0;
        const int32_t around[4] = { current.index - 1, current.index + 1, current.index - zonesPerRow,
                                    current.index + zonesPerRow };
        for (int32_t n : around) {
            int32_t toNeighbour = ZoneDirection(current.index, n);
            if (toNeighbour == PD_None || !zones[current.index].link[toNeighbour] || !IsZoneIndex(n)
                || isClosed[size_t(n)])
                continue;
            bool listed = false;
            for (int32_t i = 0; i < neighbourCount; ++i)
                listed = listed || neighbours[i].zone == n;
            int32_t firstLink = INT32_MAX;
            for (int32_t d = 0; d < 4; ++d) {
                int32_t k = n - step[d];
                if (IsZoneIndex(k) && zones[k].link[d])
                    firstLink = std::min(firstLink, k * 4 + d);
            }
            if (listed || firstLink == INT32_MAX)
                continue;
            int32_t at = neighbourCount++;
            for (; at > 0 && neighbours[at - 1].firstLink > firstLink; --at)
                neighbours[at] = neighbours[at - 1];
            neighbours[at] = { n, firstLink };
        }
        for (int32_t i = 0; i < neighbourCount; ++i) {
            ZoneRecord next = record(neighbours[i].zone);
            next.g = current.g + RecordDistance(current, next);
            next.h = RecordDistance(goal, next);
            next.f = next.g + next.h;
            next.parent = parent;
            open.Push(next);
        }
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
