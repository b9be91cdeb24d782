// The corner and zone searches give, for every query of a fixed corpus, the
// routes and costs recorded in fixtures/recorded-routes.txt: a faster search
// must find the same routes, ties broken the same way. Set
// TALVOR_WRITE_GOLDENS=1 to record them anew (only when a route is meant to
// change).

#include "KPathFinder.h"
#include "PathSearchCorpus.h"
#include "SanitizerSizes.h"
#include "ScannedObstacles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Both the recording run and the comparing run use this path, so a recording lands where the next
// run reads it.
constexpr const char* kRecordedRoutes = TEST_FIXTURES_DIR "/recorded-routes.txt";

// Writes the float's bit pattern as eight hex digits, so costs compare exactly: 10.0 gives
// "41200000", and a difference in the last bit shows, which a rounded decimal could hide.
std::string CostText(float cost)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &cost, sizeof bits);
    char text[16];
    std::snprintf(text, sizeof text, "%08x", bits);
    return text;
}

// Builds one text line per query, in a fixed order. The recording is compared by position, so
// adding, dropping or reordering queries shifts the lines after them.
std::vector<std::string> SearchCorpusLines()
{
    std::vector<std::string> lines;
    auto finder = std::make_unique<KPathFinder>();
    for (int32_t obstacles : { 60, 150, 250 }) {
        FreePathMapTables();
        // The obstacle count is also the seed, so a map is the same in every run. Changing a
        // count, a seed or the query arguments changes the recorded lines.
        std::vector<path_corpus::Square> squares = path_corpus::MakeSquares(obstacles, uint64_t(obstacles));
        path_corpus::LoadSquares(*finder, squares);
        std::vector<path_corpus::Query> queries = path_corpus::MakeQueries(squares, 20, 200, 7);
        for (size_t i = 0; i < queries.size(); ++i) {
            PathPoint points[kMaxPairPoints];
            float cost = 0;
            int32_t count = 0;
            bool found = path_corpus::SearchQuery(*finder, queries[i], points, cost, count);
            std::ostringstream line;
            // A route 10,10 to 14,13 to 17,17 of cost 10 would read "found 3 41200000" and then
            // its points. After a failure the cost is written as the search left it, unlike in the
            // zone lines below.
            line << "corners " << obstacles << " #" << i << (found ? " found " : " failed ") << count << " "
                 << CostText(cost);
            for (int32_t k = 0; k < count; ++k)
                line << " " << points[k].x << "," << points[k].y;
            lines.push_back(line.str());
        }
    }
    FreePathMapTables();
    for (int32_t shutEvery : { 5, 3 }) {
        path_corpus::LoadZoneGrid(*finder, shutEvery, uint64_t(shutEvery));
        // The pairs are seeded one above their grid, 6 and 4 against 5 and 3, so the two do not
        // start from the same seed.
        for (auto pair : path_corpus::MakeZonePairs(40, 20, uint64_t(shutEvery) + 1)) {
            bool found = path_corpus::SearchZonePair(*finder, pair);
            std::ostringstream line;
            // A failed search is written with cost 0, so whatever zoneRouteCost holds then stays
            // out of the recording. The count is written as it stands.
            line << "zones 1/" << shutEvery << " " << pair.first << "-" << pair.second << (found ? " found " : " failed ")
                 << finder->zoneRouteCount << " " << CostText(found ? finder->zoneRouteCost : 0);
            for (int32_t k = 0; k < finder->zoneRouteCount; ++k)
                line << " " << finder->zoneRoute[k];
            lines.push_back(line.str());
        }
    }
    return lines;
}

TEST(RecordedRoutes, EveryQueryOfTheCorpusFindsItsRecordedRoute)
{
    std::vector<std::string> lines = SearchCorpusLines();
    // Only the first character is looked at, so "10" records as well. A recording run ends as
    // skipped, not passed, because it has compared nothing.
    if (const char* write = std::getenv("TALVOR_WRITE_GOLDENS"); write && *write == '1') {
        // Binary mode here and in the read below keeps line ends as a bare newline on every
        // platform.
        std::ofstream out(kRecordedRoutes, std::ios::binary);
        for (const std::string& line : lines)
            out << line << "\n";
        GTEST_SKIP() << "recorded " << lines.size() << " routes";
    }
    std::ifstream in(kRecordedRoutes, std::ios::binary);
    ASSERT_TRUE(in) << kRecordedRoutes;
    std::vector<std::string> recorded;
    for (std::string line; std::getline(in, line);)
        recorded.push_back(line);
    // This must stop the test on a mismatch, since the loop below indexes both lists by the same
    // i.
    ASSERT_EQ(lines.size(), recorded.size());
    int32_t found = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        // EXPECT rather than ASSERT lets one run list all the routes that changed.
        EXPECT_EQ(lines[i], recorded[i]);
        found += lines[i].find(" found ") != std::string::npos;
    }
    // The corpus must exercise routes, not only failures.
    EXPECT_GT(found, int32_t(lines.size()) * 3 / 4);
}

} // namespace

namespace {

// The corner search in zone 0 as its steps read, with nothing kept between
// searches and no index: every corner of every obstacle tested from each
// record closed, every sight test against every obstacle (circle, then
// edges; an obstacle whose box the segment's box misses has no edge it
// could cross).
struct LiteralRoute {
    // Stays false, with cost 0 and no points, on every early return. A found route lists its
    // points from the goal back to the start.
    bool found { false };
    float cost { 0 };
    std::vector<PathPoint> points;
};

// Takes the cheapest open record, closes it, and ends as soon as a closed one sees the goal;
// otherwise it opens the corners in sight. The closed list doubles as the route store, with
// parents as indices into it. It reads the global VtTable, so the finder's map must still be
// loaded.
LiteralRoute LiteralCornerSearch(const KPathFinder& finder, PathPoint from, PathPoint goal)
{
    const PathZone& zone = finder.zones[0];
    auto blocked = [&](PathPoint a, PathPoint b) {
        for (const ZonePolygon& polygon : zone.polygons) {
            // The comparisons below are strict, so touching boxes go on to the full test: for a
            // box from x 10 to 20, a segment from 20 to 30 is tested and one from 21 to 30
            // skipped. A polygon without vertices keeps these extremes and is skipped.
            int32_t minX = INT32_MAX, minY = INT32_MAX, maxX = INT32_MIN, maxY = INT32_MIN;
            for (int32_t k = 0; k < polygon.sNum; ++k) {
                PathPoint v = VtTable[polygon.vertices[k]].Point();
                minX = std::min(minX, v.x), minY = std::min(minY, v.y);
                maxX = std::max(maxX, v.x), maxY = std::max(maxY, v.y);
            }
            if (std::max(a.x, b.x) < minX || std::min(a.x, b.x) > maxX || std::max(a.y, b.y) < minY
                || std::min(a.y, b.y) > maxY)
                continue;
            // A miss of the circle clears the whole obstacle, so an edge reaching outside its
            // circle would not block there.
            if (!SegmentNearCircle(a, b, { polygon.cX, polygon.cY }, polygon.nR))
                continue;
            auto vertex = [&](int32_t k) { return VtTable[polygon.vertices[k]].Point(); };
            for (int32_t j = 0; j + 1 < polygon.sNum; ++j)
                if (SegmentsIntersect(a, b, vertex(j), vertex(j + 1)))
                    return true;
            // The closing edge exists only for closed shapes; an open chain can be passed between
            // its last and first vertex. With two vertices it would repeat the one edge already
            // tested.
            if (polygon.isPoly && polygon.sNum >= 3 && SegmentsIntersect(a, b, vertex(polygon.sNum - 1), vertex(0)))
                return true;
        }
        return false;
    };
    struct Open {
        PathSearchRecord record;
        // Counts pushes, and breaks ties: of two records with equal f the earlier pushed is taken
        // first.
        uint32_t order;
    };
    std::vector<Open> open;
    // Records are appended and never removed, so a parent index stays valid for the whole search.
    std::vector<PathSearchRecord> closed;
    uint32_t pushed = 0;
    PathSearchRecord first;
    first.point = from;
    // The key names the obstacle vertex a record stands for, while point is where the route
    // passes, offset from that vertex. The start has no vertex and uses its own point. Closed
    // records are matched by key, open ones by point.
    first.key = from;
    // f is not set for the start: it is alone in the open list when taken, so nothing is compared
    // with it.
    first.h = PointDistance(from, goal);
    open.push_back({ first, pushed++ });
    auto isClosed = [&](PathPoint key) {
        return std::any_of(closed.begin(), closed.end(), [&](const PathSearchRecord& r) { return r.key == key; });
    };
    LiteralRoute route;
    while (!open.empty()) {
        auto cheapest = std::min_element(open.begin(), open.end(), [](const Open& a, const Open& b) {
            return a.record.f < b.record.f || (a.record.f == b.record.f && a.order < b.order);
        });
        // Copied before the erase, which invalidates the iterator.
        PathSearchRecord current = cheapest->record;
        open.erase(cheapest);
        // A vertex shared by two obstacles can be open twice with different offset points; the
        // later copy is dropped here.
        if (isClosed(current.key))
            continue;
        // A full closed list counts as no route, even with records still open.
        if (int32_t(closed.size()) == kMaxClosedRecords)
            return route;
        int32_t parent = int32_t(closed.size());
        closed.push_back(current);
        // The first closed record that sees the goal ends the search, without weighing the records
        // still open, so the route need not be the shortest.
        if (!blocked(current.point, goal)) {
            // The goal's record takes a place too, so the limit is checked again after the push
            // above.
            if (int32_t(closed.size()) == kMaxClosedRecords)
                return route;
            PathSearchRecord last = current;
            last.point = goal;
            last.key = goal;
            last.g = current.g + PointDistance(current.point, goal);
            last.h = 0;
            last.f = last.g;
            last.parent = parent;
            closed.push_back(last);
            break;
        }
        // The order of obstacles and of their corners sets the push order and so decides ties;
        // walking them differently could change routes.
        for (const ZonePolygon& polygon : zone.polygons) {
            int32_t n = polygon.sNum;
            auto vertex = [&](int32_t k) { return VtTable[polygon.vertices[k]].Point(); };
            for (int32_t k = 0; k < n; ++k) {
                PathPoint v = vertex(k);
                if (isClosed(v))
                    continue;
                // Neighbours wrap round: with four vertices, corner 0 lies between 3 and 1. This
                // holds for open chains too, whose two ends count as neighbours.
                PathPoint corner = CornerOffsetPoint(vertex((k - 1 + n) % n), v, vertex((k + 1) % n));
                // The zone is asked of the vertex itself, not of the offset point.
                if (finder.ZoneIndexAt(v) != 0)
                    continue;
                // A corner point already open keeps its first cost and parent, even when the
                // current record would reach it more cheaply. Updating it here would give other
                // routes.
                bool held = std::any_of(open.begin(), open.end(), [&](const Open& o) { return o.record.point == corner; });
                if (held || blocked(current.point, corner))
                    continue;
                PathSearchRecord next = current;
                next.point = corner;
                next.key = v;
                next.g = current.g + PointDistance(current.point, corner);
                next.h = PointDistance(goal, corner);
                // The distance left weighs 1.2 times, which pulls the search towards the goal: g
                // 10 and h 5 give about 16. The reported cost is g alone.
                next.f = next.g + 1.2f * next.h;
                next.parent = parent;
                open.push_back({ next, pushed++ });
            }
        }
    }
    if (closed.empty() || closed.back().point != goal)
        return route;
    // The walk stops at a negative parent, which the start record must have by default, as nothing
    // here sets it.
    for (int32_t at = int32_t(closed.size()) - 1; at >= 0; at = closed[size_t(at)].parent)
        route.points.push_back(closed[size_t(at)].point);
    route.found = true;
    route.cost = closed.back().g;
    return route;
}

std::string RouteText(bool found, float cost, const PathPoint* points, int32_t count)
{
    std::ostringstream line;
    line << (found ? "found " : "failed ") << count << " " << CostText(found ? cost : 0);
    for (int32_t k = 0; k < count; ++k)
        line << " " << points[k].x << "," << points[k].y;
    return line.str();
}

} // namespace

TEST(RecordedRoutes, DenseMapsGiveTheRoutesOfTheStepsAsTheyRead)
{
    // Searches one after another on the same map, as the benchmark's, each
    // against the steps read literally and against the same search made
    // first on the map, before anything of the map is kept.
    const int32_t queryCount = SizeForSpeed(8, 2);
    // With 8 queries and a step of 3, queries 0, 3 and 6 are also searched literally.
    const int32_t literalEvery = SizeForSpeed(3, 2);
    auto finder = std::make_unique<KPathFinder>();
    auto empty = std::make_unique<KPathFinder>();
    empty->zonesPerRow = 1;
    empty->zoneSize = path_corpus::kZoneSide;
    empty->InitZoneGrid();
    int32_t found = 0;
    for (int32_t rectangles : { 250, 350 }) {
        FreePathMapTables();
        std::vector<path_corpus::Rectangle> map = path_corpus::MakeRectangles(rectangles, uint64_t(rectangles));
        path_corpus::LoadRectangles(*finder, map);
        std::vector<path_corpus::Query> queries = path_corpus::MakeQueries(map, queryCount, 150, 11);
        auto search = [&](const path_corpus::Query& query) {
            PathPoint points[kMaxPairPoints];
            float cost = 0;
            int32_t count = 0;
            bool ok = path_corpus::SearchQuery(*finder, query, points, cost, count);
            return RouteText(ok, cost, points, count);
        };
        // All queries run back to back before the loop below, whose searches of the empty zone
        // would break the sequence being tested.
        std::vector<std::string> inTurn;
        for (const path_corpus::Query& query : queries)
            inTurn.push_back(search(query));
        for (size_t i = 0; i < queries.size(); ++i) {
            SCOPED_TRACE(std::to_string(rectangles) + " rectangles, query " + std::to_string(i));
            // A prefix test: rfind from position 0 can match only at the start of the text.
            found += inTurn[i].rfind("found ", 0) == 0;
            // Made first on the map: an empty zone searched before it.
            PathPoint points[kMaxPairPoints];
            float cost = 0;
            int32_t count = 0;
            path_corpus::SearchQuery(*empty, queries[i], points, cost, count);
            EXPECT_EQ(search(queries[i]), inTurn[i]);
            if (i % size_t(literalEvery) == 0) {
                LiteralRoute literal = LiteralCornerSearch(*finder, queries[i].from, queries[i].goal);
                int32_t literalCount = int32_t(literal.points.size());
                // The literal search has no limit on route points, but the caller's array holds
                // kMaxPairPoints. A longer route is therefore expected as a failure with count 0.
                if (literalCount > kMaxPairPoints) {
                    literal.found = false;
                    literalCount = 0;
                }
                EXPECT_EQ(RouteText(literal.found, literal.cost, literal.points.data(), literalCount), inTurn[i]);
            }
        }
    }
    FreePathMapTables();
    // Two maps give twice queryCount searches, so more than half must find a route.
    EXPECT_GT(found, queryCount);
}


namespace {

// The sight tests made from the edges laid out by direction answer as the
// whole test and as the steps' obstacle test, from corners and from points
// anywhere, on a dense map and on a sparse one.
TEST(RecordedRoutes, SightTestsFromOnePointAnswerAsTheWholeTest)
{
    auto finder = std::make_unique<KPathFinder>();
    int32_t blocked = 0, clear = 0;
    for (int32_t rectangles : { 350, 60, 12 }) {
        FreePathMapTables();
        path_corpus::LoadRectangles(*finder, path_corpus::MakeRectangles(rectangles, uint64_t(rectangles) + 3));
        ScannedObstacles obstacles;
        const int32_t scanned[1] = { 0 };
        obstacles.Load(*finder, scanned, 1);
        const std::vector<ScannedObstacles::Corner>& corners = obstacles.Corners();
        path_corpus::Lcg random { uint64_t(rectangles) };
        for (int32_t from = 0; from < SizeForSpeed(40, 8); ++from) {
            // Odd turns start on an obstacle corner, even ones at a random point. The braces fix
            // the drawing order, x before y, which keeps the points reproducible.
            PathPoint a = from % 2 ? corners[random.Next() % corners.size()].corner
                                   : PathPoint { random.Between(-20, 530), random.Between(-20, 530) };
            // Denser maps are sampled more thinly: 350 rectangles test every sixth corner, 60
            // every second and 12 all of them.
            for (size_t to = 0; to < corners.size(); to += 1 + size_t(rectangles) / 60) {
                PathPoint b = corners[to].corner;
                bool whole = obstacles.Blocked(a, b);
                ASSERT_EQ(obstacles.BlockedFrom(a, b), whole) << a.x << "," << a.y << " to " << b.x << "," << b.y;
                ASSERT_EQ(finder->zones[0].SegmentBlocked(a, b), whole);
                (whole ? blocked : clear) += 1;
            }
        }
    }
    FreePathMapTables();
    // Both answers must occur often, or tests that always gave the same one would agree and pass.
    EXPECT_GT(blocked, 100);
    EXPECT_GT(clear, 100);
}

// Quadrilaterals at any slant, some not convex, and open chains of three
// vertices, around random centres in zone 0, with circles just around them.
void LoadSlantedShapes(KPathFinder& finder, int32_t count, uint64_t seed)
{
    finder.zonesPerRow = 1;
    finder.zoneSize = path_corpus::kZoneSide;
    finder.InitZoneGrid();
    PathZone& zone = finder.zones[0];
    // The finder is reused from map to map, and old polygons would hold indices into a vertex
    // table since refilled.
    zone.polygons.Empty();
    path_corpus::Lcg random { seed };
    for (int32_t i = 0; i < count; ++i) {
        ZonePolygon polygon;
        PathPoint centre { random.Between(30, 480), random.Between(30, 480) };
        // Shapes 4, 9, 14 and so on are the open chains.
        int32_t vertices = i % 5 == 4 ? 3 : 4;
        double radius = 0;
        for (int32_t k = 0; k < vertices; ++k) {
            // Each vertex stays within the first 0.6 of its own sector, so they keep their order
            // round the centre. Vertex 1 of 4 with a draw of 30 lies at 1.3 quarter turns, 117
            // degrees.
            double angle = (k + random.Between(0, 60) / 100.0) * 6.2831853 / vertices;
            double reach = random.Between(6, 24);
            PathPoint v { centre.x + int32_t(std::lround(reach * std::cos(angle))),
                          centre.y + int32_t(std::lround(reach * std::sin(angle))) };
            // Measured from the rounded vertex, which can lie a little further out than reach.
            radius = std::max(radius, std::hypot(v.x - centre.x, v.y - centre.y));
            // The index is taken before the push, when the count equals the place the vertex will
            // get.
            polygon.vertices[polygon.sNum++] = VtTable.Count();
            VtTable.Push({ v.x, v.y });
        }
        polygon.isPoly = vertices == 4;
        polygon.cX = centre.x;
        polygon.cY = centre.y;
        // Rounding up keeps all vertices inside the circle, which the sight tests rely on: a
        // radius of 17.2 gives 18 to 20.
        polygon.nR = int32_t(std::ceil(radius)) + random.Between(0, 2);
        zone.polygons.Push(polygon);
    }
}

// The corners proven hidden from a point, whole cells of them at once, are
// blocked by the whole test; the corners left to test are exactly the rest.
// From corners and from points anywhere, on dense and sparse maps of
// rectangles and of slanted shapes.
TEST(RecordedRoutes, CornersProvenHiddenAreBlocked)
{
    auto finder = std::make_unique<KPathFinder>();
    int32_t hidden = 0, tested = 0;
    struct Map {
        bool slanted;
        int32_t count;
    };
    for (Map map : { Map { false, 350 }, Map { false, 250 }, Map { false, 60 }, Map { true, 400 }, Map { true, 150 },
                     Map { true, 20 } }) {
        FreePathMapTables();
        if (map.slanted)
            LoadSlantedShapes(*finder, map.count, uint64_t(map.count) + 7);
        else
            path_corpus::LoadRectangles(*finder, path_corpus::MakeRectangles(map.count, uint64_t(map.count) + 5));
        ScannedObstacles obstacles;
        const int32_t scanned[1] = { 0 };
        obstacles.Load(*finder, scanned, 1);
        const std::vector<ScannedObstacles::Corner>& corners = obstacles.Corners();
        path_corpus::Lcg random { uint64_t(map.count) + 1 };
        for (int32_t from = 0; from < SizeForSpeed(40, 6); ++from) {
            PathPoint a = from % 2 ? corners[random.Next() % corners.size()].corner
                                   : PathPoint { random.Between(-20, 530), random.Between(-20, 530) };
            // One bit per corner, 64 to a word: corner 70 is bit 6 of word 1. The pointer is read
            // throughout the loop below, so the calls made there must leave these words unchanged.
            const uint64_t* toTest = obstacles.CornersToTest(-1, a);
            for (size_t to = 0; to < corners.size(); ++to) {
                bool left = (toTest[to / 64] >> (to % 64)) & 1;
                ASSERT_EQ(left, !obstacles.CornerHidden(a, int32_t(to)));
                if (left) {
                    ++tested;
                    continue;
                }
                ++hidden;
                // Checked one way only: a hidden corner must be blocked, while a corner left to
                // test may turn out blocked or clear.
                ASSERT_TRUE(obstacles.Blocked(a, corners[to].corner))
                    << a.x << "," << a.y << " to " << corners[to].corner.x << "," << corners[to].corner.y;
            }
        }
    }
    FreePathMapTables();
    // Without this, a search that proved nothing hidden would pass. The bounds must also hold for
    // the smaller number of starting points.
    EXPECT_GT(hidden, 10000);
    EXPECT_GT(tested, 1000);
}

} // namespace
