#pragma once
// Fixed search maps for the path finder's benchmark and its recorded-route
// test: one zone of 512 x 512 path units with square (or, for dense maps,
// rectangular) obstacles, and a grid of
// 52 x 52 zones with some links shut. Both come from their own generator, so
// the same seed gives the same map on every machine and build.

#include "KPathFinder.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace path_corpus {

constexpr int32_t kZoneSide = 512;

// A small generator of our own: the maps must not change with the C library.
class Lcg {
public:
    explicit Lcg(uint64_t seed)
        : m_state(seed * 2862933555777941757ull + 3037000493ull)
    {
    }
    uint32_t Next()
    {
        m_state = m_state * 6364136223846793005ull + 1442695040888963407ull;
        return uint32_t(m_state >> 33);
    }
    // In lo to hi, both included.
    int32_t Between(int32_t lo, int32_t hi) { return lo + int32_t(Next() % uint32_t(hi - lo + 1)); }

private:
    uint64_t m_state;
};

struct Square {
    int32_t x { 0 };
    int32_t y { 0 };
    int32_t side { 0 };

    // Inside or on the border, with a margin around it.
    bool Holds(PathPoint p, int32_t margin = 0) const
    {
        return p.x >= x - margin && p.x <= x + side + margin && p.y >= y - margin && p.y <= y + side + margin;
    }
};

// A rectangle of width by height from its corner at x, y.
struct Rectangle {
    int32_t x { 0 };
    int32_t y { 0 };
    int32_t width { 0 };
    int32_t height { 0 };

    // Inside or on the border, with a margin around it.
    bool Holds(PathPoint p, int32_t margin = 0) const
    {
        return p.x >= x - margin && p.x <= x + width + margin && p.y >= y - margin && p.y <= y + height + margin;
    }
};

struct Query {
    PathPoint from;
    PathPoint goal;
};

// Squares of sides 8 to 27 anywhere in the zone.
inline std::vector<Square> MakeSquares(int32_t count, uint64_t seed)
{
    Lcg random(seed);
    std::vector<Square> squares;
    for (int32_t i = 0; i < count; ++i) {
        int32_t side = random.Between(8, 27);
        squares.push_back({ random.Between(4, kZoneSide - 5 - side), random.Between(4, kZoneSide - 5 - side), side });
    }
    return squares;
}

// Loads the squares into zone 0 of a one-zone map, as closed obstacles with
// bounding circles, their corners appended to VtTable.
inline void LoadSquares(KPathFinder& finder, const std::vector<Square>& squares)
{
    finder.zonesPerRow = 1;
    finder.zoneSize = kZoneSide;
    finder.InitZoneGrid();
    PathZone& zone = finder.zones[0];
    zone.polygons.Empty();
    for (const Square& square : squares) {
        ZonePolygon polygon;
        const PathPoint corners[4] = { { square.x, square.y },
                                       { square.x + square.side, square.y },
                                       { square.x + square.side, square.y + square.side },
                                       { square.x, square.y + square.side } };
        for (PathPoint corner : corners) {
            polygon.vertices[polygon.sNum++] = VtTable.Count();
            VtTable.Push({ corner.x, corner.y });
        }
        polygon.isPoly = true;
        polygon.cX = square.x + square.side / 2;
        polygon.cY = square.y + square.side / 2;
        polygon.nR = int32_t(std::ceil(square.side * 0.7072)) + 1;
        zone.polygons.Push(polygon);
    }
}

// Rectangles of sides 8 to 40 anywhere in the zone, for dense maps.
inline std::vector<Rectangle> MakeRectangles(int32_t count, uint64_t seed)
{
    Lcg random(seed);
    std::vector<Rectangle> rectangles;
    for (int32_t i = 0; i < count; ++i) {
        int32_t width = random.Between(8, 40);
        int32_t height = random.Between(8, 40);
        rectangles.push_back({ random.Between(4, kZoneSide - 5 - width), random.Between(4, kZoneSide - 5 - height),
                               width, height });
    }
    return rectangles;
}

// Loads the rectangles into zone 0 of a one-zone map as LoadSquares does.
inline void LoadRectangles(KPathFinder& finder, const std::vector<Rectangle>& rectangles)
{
    finder.zonesPerRow = 1;
    finder.zoneSize = kZoneSide;
    finder.InitZoneGrid();
    PathZone& zone = finder.zones[0];
    zone.polygons.Empty();
    for (const Rectangle& rectangle : rectangles) {
        ZonePolygon polygon;
        const PathPoint corners[4] = { { rectangle.x, rectangle.y },
                                       { rectangle.x + rectangle.width, rectangle.y },
                                       { rectangle.x + rectangle.width, rectangle.y + rectangle.height },
                                       { rectangle.x, rectangle.y + rectangle.height } };
        for (PathPoint corner : corners) {
            polygon.vertices[polygon.sNum++] = VtTable.Count();
            VtTable.Push({ corner.x, corner.y });
        }
        polygon.isPoly = true;
        polygon.cX = rectangle.x + rectangle.width / 2;
        polygon.cY = rectangle.y + rectangle.height / 2;
        polygon.nR = int32_t(std::ceil(std::hypot(rectangle.width, rectangle.height) * 0.5001)) + 1;
        zone.polygons.Push(polygon);
    }
}

// Start and goal pairs at least minApart apart, both clear of every
// obstacle (squares or rectangles) by a few units.
template <typename Obstacle>
std::vector<Query> MakeQueries(const std::vector<Obstacle>& obstacles, int32_t count, int32_t minApart,
                               uint64_t seed)
{
    Lcg random(seed);
    auto clearPoint = [&] {
        for (;;) {
            PathPoint p { random.Between(2, kZoneSide - 3), random.Between(2, kZoneSide - 3) };
            bool clear = true;
            for (const Obstacle& obstacle : obstacles)
                clear = clear && !obstacle.Holds(p, 3);
            if (clear)
                return p;
        }
    };
    std::vector<Query> queries;
    while (int32_t(queries.size()) < count) {
        Query query { clearPoint(), clearPoint() };
        if (PointDistance(query.from, query.goal) >= float(minApart))
            queries.push_back(query);
    }
    return queries;
}

// A grid of 52 x 52 zones whose links are open but for one in shutEvery,
// then closed at the map's edges.
inline void LoadZoneGrid(KPathFinder& finder, int32_t shutEvery, uint64_t seed)
{
    Lcg random(seed);
    finder.zonesPerRow = kMaxZonesPerRow;
    finder.zoneSize = kZoneSide;
    for (PathZone& zone : finder.zones)
        for (bool& link : zone.link)
            link = random.Next() % uint32_t(shutEvery) != 0;
    finder.InitZoneGrid();
}

// Pairs of zones at least minApart zone steps apart (in a straight line).
inline std::vector<std::pair<int32_t, int32_t>> MakeZonePairs(int32_t count, int32_t minApart, uint64_t seed)
{
    Lcg random(seed);
    std::vector<std::pair<int32_t, int32_t>> pairs;
    while (int32_t(pairs.size()) < count) {
        int32_t a = random.Between(0, kZoneCount - 1), b = random.Between(0, kZoneCount - 1);
        float apart = std::hypot(float(a % kMaxZonesPerRow - b % kMaxZonesPerRow),
                                 float(a / kMaxZonesPerRow - b / kMaxZonesPerRow));
        if (apart >= float(minApart))
            pairs.emplace_back(a, b);
    }
    return pairs;
}

// The corner search of one query in zone 0, into points (goal first).
template <int32_t N>
bool SearchQuery(KPathFinder& finder, const Query& query, PathPoint (&points)[N], float& cost, int32_t& count)
{
    finder.InitSearch(query.from, query.goal);
    return finder.SearchInZone(0, finder.currentRecord, query.goal, points, cost, count);
}

// The zone search of one pair, into finder.zoneRoute.
inline bool SearchZonePair(KPathFinder& finder, std::pair<int32_t, int32_t> pair)
{
    finder.SeedZoneSearchBetween(pair.first, pair.second);
    return finder.SearchZoneRoute(pair.second);
}

} // namespace path_corpus
