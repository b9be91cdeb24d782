// The path finder's corner search and zone search against a textbook A* on
// the same maps and the same queries, in the same process.
//
//   Corners/N  200 start/goal pairs at least 200 apart in one zone of
//              512 x 512 path units with N square obstacles (sides 8 to 27);
//              the anchor is an A* over the 512 x 512 grid of the same
//              squares: 8-connected, octile distance, no corner cutting,
//              binary heap.
//   DenseCorners/N  the same with N rectangles of sides 8 to 40, which
//              block about 41 % (250) and 54 % (350) of the zone, and pairs
//              at least 150 apart; "blocked" gives the share.
//   ColdCorners/N, ColdDenseCorners/N  the same maps, every query searched
//              as the first search on its map, with nothing of the map kept
//              from the search before, each query timed against the
//              anchor's in turn.
//   Zones      200 pairs of zones at least 20 apart on the 52 x 52 zone grid
//              with one link in five shut; the anchor is an A* over the same
//              links.
//
// The time reported is the path finder's; the counter "ratio" is its time
// over the anchor's for the same queries. Run with
// --benchmark_repetitions=N to get the ratio's median and spread.

#include "KPathFinder.h"
#include "PathSearchCorpus.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <queue>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration elapsed) { return std::chrono::duration<double>(elapsed).count(); }

// The textbook A* of the anchors: a binary heap of (f, cell).
struct OpenCell {
    float f;
    int32_t cell;
    bool operator>(const OpenCell& other) const { return f > other.f; }
};
using OpenHeap = std::priority_queue<OpenCell, std::vector<OpenCell>, std::greater<>>;

class GridAStar {
public:
    template <typename Obstacle>
    explicit GridAStar(const std::vector<Obstacle>& obstacles)
        : m_blocked(kCells, false)
        , m_g(kCells)
        , m_closed(kCells)
    {
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x)
                for (const Obstacle& obstacle : obstacles)
                    if (obstacle.Holds({ x, y }))
                        m_blocked[size_t(y * kSide + x)] = true;
    }

    // The share of the grid's cells that are blocked.
    double BlockedShare() const
    {
        return double(std::count(m_blocked.begin(), m_blocked.end(), true)) / double(kCells);
    }

    // The length of the shortest 8-connected path; -1 when there is none.
    float Search(PathPoint from, PathPoint goal)
    {
        std::fill(m_g.begin(), m_g.end(), INFINITY);
        std::fill(m_closed.begin(), m_closed.end(), false);
        auto estimate = [&](int32_t x, int32_t y) {
            float dx = float(std::abs(x - goal.x)), dy = float(std::abs(y - goal.y));
            return std::max(dx, dy) + (kDiagonal - 1) * std::min(dx, dy);
        };
        OpenHeap open;
        int32_t start = from.y * kSide + from.x, target = goal.y * kSide + goal.x;
        m_g[size_t(start)] = 0;
        open.push({ estimate(from.x, from.y), start });
        while (!open.empty()) {
            int32_t cell = open.top().cell;
            open.pop();
            if (m_closed[size_t(cell)])
                continue;
            if (cell == target)
                return m_g[size_t(cell)];
            m_closed[size_t(cell)] = true;
            int32_t x = cell % kSide, y = cell / kSide;
            for (int32_t dy = -1; dy <= 1; ++dy) {
                for (int32_t dx = -1; dx <= 1; ++dx) {
                    int32_t nx = x + dx, ny = y + dy;
                    if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= kSide || ny >= kSide)
                        continue;
                    int32_t next = ny * kSide + nx;
                    if (m_blocked[size_t(next)] || m_closed[size_t(next)])
                        continue;
                    // No corner cutting: a diagonal step needs both sides free.
                    if (dx != 0 && dy != 0 && (m_blocked[size_t(y * kSide + nx)] || m_blocked[size_t(ny * kSide + x)]))
                        continue;
                    float g = m_g[size_t(cell)] + (dx != 0 && dy != 0 ? kDiagonal : 1.0f);
                    if (g < m_g[size_t(next)]) {
                        m_g[size_t(next)] = g;
                        open.push({ g + estimate(nx, ny), next });
                    }
                }
            }
        }
        return -1;
    }

private:
    static constexpr int32_t kSide = path_corpus::kZoneSide;
    static constexpr int32_t kCells = kSide * kSide;
    static constexpr float kDiagonal = 1.41421356f;
    std::vector<bool> m_blocked;
    std::vector<float> m_g;
    std::vector<bool> m_closed;
};

// A* over the zone grid's links, one step a unit, straight-line estimate.
float ZoneAStar(const KPathFinder& finder, int32_t from, int32_t goal, std::vector<float>& g,
                std::vector<bool>& closed)
{
    std::fill(g.begin(), g.end(), INFINITY);
    std::fill(closed.begin(), closed.end(), false);
    const int32_t perRow = finder.zonesPerRow;
    auto estimate = [&](int32_t zone) {
        return std::hypot(float(zone % perRow - goal % perRow), float(zone / perRow - goal / perRow));
    };
    const int32_t step[4] = { -perRow, 1, perRow, -1 };
    OpenHeap open;
    g[size_t(from)] = 0;
    open.push({ estimate(from), from });
    while (!open.empty()) {
        int32_t zone = open.top().cell;
        open.pop();
        if (closed[size_t(zone)])
            continue;
        if (zone == goal)
            return g[size_t(zone)];
        closed[size_t(zone)] = true;
        for (int32_t d = 0; d < 4; ++d) {
            if (!finder.zones[zone].link[d])
                continue;
            int32_t next = zone + step[d];
            if (next < 0 || next >= perRow * perRow || closed[size_t(next)])
                continue;
            float cost = g[size_t(zone)] + 1;
            if (cost < g[size_t(next)]) {
                g[size_t(next)] = cost;
                open.push({ cost + estimate(next), next });
            }
        }
    }
    return -1;
}

// A map's path finder, its queries, the grid A* on the same obstacles, and a
// finder of one empty zone: a search there drops what the path finder keeps
// of the last zones it scanned, so the next search starts as on a map newly
// entered.
struct GridRace {
    template <typename Obstacle, typename Load>
    GridRace(const std::vector<Obstacle>& obstacles, Load load, int32_t queryCount, int32_t minApart)
        : queries(path_corpus::MakeQueries(obstacles, queryCount, minApart, 11))
        , anchor(obstacles)
    {
        load(*finder, obstacles);
        empty->zonesPerRow = 1;
        empty->zoneSize = path_corpus::kZoneSide;
        empty->InitZoneGrid();
    }
    ~GridRace() { FreePathMapTables(); }

    void Forget(const path_corpus::Query& query)
    {
        PathPoint points[kMaxPairPoints];
        float cost = 0;
        int32_t count = 0;
        benchmark::DoNotOptimize(path_corpus::SearchQuery(*empty, query, points, cost, count));
    }
    bool Search(const path_corpus::Query& query)
    {
        PathPoint points[kMaxPairPoints];
        float cost = 0;
        int32_t count = 0;
        bool reached = path_corpus::SearchQuery(*finder, query, points, cost, count);
        benchmark::DoNotOptimize(cost);
        return reached;
    }
    void Report(benchmark::State& state) const
    {
        state.counters["ratio"] = searchSeconds / anchorSeconds;
        state.counters["found"] = double(found) / double(state.iterations()) / double(queries.size());
        state.counters["blocked"] = anchor.BlockedShare();
    }

    // The tables of an earlier map go before this one's finder is made.
    bool tablesFreed = (FreePathMapTables(), true);
    std::unique_ptr<KPathFinder> finder = std::make_unique<KPathFinder>();
    std::vector<path_corpus::Query> queries;
    GridAStar anchor;
    std::unique_ptr<KPathFinder> empty = std::make_unique<KPathFinder>();
    double searchSeconds = 0, anchorSeconds = 0;
    int64_t found = 0;
};

// Times the corner search of every query against the anchor's, alternated
// iteration by iteration; load puts the obstacles into the finder. Each
// iteration starts as on a map newly entered.
template <typename Obstacle, typename Load>
void TimeAgainstGrid(benchmark::State& state, const std::vector<Obstacle>& obstacles, Load load, int32_t minApart)
{
    GridRace race(obstacles, load, 200, minApart);
    for (auto _ : state) {
        race.Forget(race.queries.front());
        Clock::time_point started = Clock::now();
        for (const path_corpus::Query& query : race.queries)
            race.found += race.Search(query);
        Clock::time_point searched = Clock::now();
        for (const path_corpus::Query& query : race.queries)
            benchmark::DoNotOptimize(race.anchor.Search(query.from, query.goal));
        Clock::time_point anchored = Clock::now();
        state.SetIterationTime(Seconds(searched - started));
        race.searchSeconds += Seconds(searched - started);
        race.anchorSeconds += Seconds(anchored - searched);
    }
    race.Report(state);
}

// Times each query as the first search on its map, against the anchor's on
// the same query, one after the other.
template <typename Obstacle, typename Load>
void TimeColdAgainstGrid(benchmark::State& state, const std::vector<Obstacle>& obstacles, Load load,
                         int32_t minApart)
{
    GridRace race(obstacles, load, 40, minApart);
    for (auto _ : state) {
        double iterationSeconds = 0;
        for (const path_corpus::Query& query : race.queries) {
            race.Forget(query);
            Clock::time_point started = Clock::now();
            race.found += race.Search(query);
            Clock::time_point searched = Clock::now();
            benchmark::DoNotOptimize(race.anchor.Search(query.from, query.goal));
            Clock::time_point anchored = Clock::now();
            iterationSeconds += Seconds(searched - started);
            race.anchorSeconds += Seconds(anchored - searched);
        }
        state.SetIterationTime(iterationSeconds);
        race.searchSeconds += iterationSeconds;
    }
    race.Report(state);
}

void Corners(benchmark::State& state)
{
    int32_t obstacles = int32_t(state.range(0));
    TimeAgainstGrid(state, path_corpus::MakeSquares(obstacles, uint64_t(obstacles)), path_corpus::LoadSquares, 200);
}
BENCHMARK(Corners)->Arg(60)->Arg(150)->Arg(250)->UseManualTime()->Unit(benchmark::kMillisecond);

// Dense maps: 250 rectangles block about 41 % of the zone, 350 about 54 %.
void DenseCorners(benchmark::State& state)
{
    int32_t obstacles = int32_t(state.range(0));
    TimeAgainstGrid(state, path_corpus::MakeRectangles(obstacles, uint64_t(obstacles)), path_corpus::LoadRectangles,
                    150);
}
BENCHMARK(DenseCorners)->Arg(250)->Arg(350)->UseManualTime()->Unit(benchmark::kMillisecond);

void ColdCorners(benchmark::State& state)
{
    int32_t obstacles = int32_t(state.range(0));
    TimeColdAgainstGrid(state, path_corpus::MakeSquares(obstacles, uint64_t(obstacles)), path_corpus::LoadSquares,
                        200);
}
BENCHMARK(ColdCorners)->Arg(60)->Arg(150)->Arg(250)->UseManualTime()->Unit(benchmark::kMillisecond);

void ColdDenseCorners(benchmark::State& state)
{
    int32_t obstacles = int32_t(state.range(0));
    TimeColdAgainstGrid(state, path_corpus::MakeRectangles(obstacles, uint64_t(obstacles)),
                        path_corpus::LoadRectangles, 150);
}
BENCHMARK(ColdDenseCorners)->Arg(250)->Arg(350)->UseManualTime()->Unit(benchmark::kMillisecond);

void Zones(benchmark::State& state)
{
    auto finder = std::make_unique<KPathFinder>();
    path_corpus::LoadZoneGrid(*finder, 5, 5);
    auto pairs = path_corpus::MakeZonePairs(200, 20, 13);
    std::vector<float> g(kZoneCount);
    std::vector<bool> closed(kZoneCount);
    double searchSeconds = 0, anchorSeconds = 0;
    int64_t found = 0;
    for (auto _ : state) {
        Clock::time_point started = Clock::now();
        for (auto pair : pairs)
            found += path_corpus::SearchZonePair(*finder, pair);
        Clock::time_point searched = Clock::now();
        for (auto pair : pairs)
            benchmark::DoNotOptimize(ZoneAStar(*finder, pair.first, pair.second, g, closed));
        Clock::time_point anchored = Clock::now();
        state.SetIterationTime(Seconds(searched - started));
        searchSeconds += Seconds(searched - started);
        anchorSeconds += Seconds(anchored - searched);
    }
    state.counters["ratio"] = searchSeconds / anchorSeconds;
    state.counters["found"] = double(found) / double(state.iterations()) / double(pairs.size());
}
BENCHMARK(Zones)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
