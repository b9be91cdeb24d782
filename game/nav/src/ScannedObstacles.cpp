#include "ScannedObstacles.h"

#include <algorithm>
#include <cmath>

namespace {

int64_t Magnitude(int64_t value) { return value < 0 ? -value : value; }

bool BoxesApart(int32_t aMin, int32_t aMax, int32_t bMin, int32_t bMax) { return aMax < bMin || aMin > bMax; }

template <typename Wide>
bool CornersOnOneSide(int32_t minX, int32_t minY, int32_t maxX, int32_t maxY, PathPoint a, PathPoint b)
{
    Wide dx = Wide(b.x) - a.x, dy = Wide(b.y) - a.y;
    auto side = [&](int32_t x, int32_t y) {
        Wide cross = dx * (Wide(y) - a.y) - dy * (Wide(x) - a.x);
        return (cross > 0) - (cross < 0);
    };
    int first = side(minX, minY);
    return first != 0 && side(maxX, minY) == first && side(minX, maxY) == first && side(maxX, maxY) == first;
}

// True when the whole box lies strictly on one side of the line a-b: no edge
// inside it can then meet the segment.
bool BoxOnOneSide(int32_t minX, int32_t minY, int32_t maxX, int32_t maxY, PathPoint a, PathPoint b)
{
    // Within this bound the products fit 64 bits.
    constexpr int64_t kNarrow = int64_t(1) << 30;
    auto narrow = [](int64_t v) { return v > -kNarrow && v < kNarrow; };
    if (narrow(a.x) && narrow(a.y) && narrow(b.x) && narrow(b.y) && narrow(minX) && narrow(minY) && narrow(maxX)
        && narrow(maxY))
        return CornersOnOneSide<int64_t>(minX, minY, maxX, maxY, a, b);
    return CornersOnOneSide<__int128>(minX, minY, maxX, maxY, a, b);
}

} // namespace

void ScannedObstacles::Load(const KPathFinder& finder, const int32_t* scanned, int32_t scannedCount)
{
    std::vector<Obstacle> obstacles;
    std::vector<PathPoint> points;
    std::vector<Corner> corners;
    for (int32_t i = 0; i < scannedCount; ++i) {
        int32_t zone = scanned[i];
        for (const ZonePolygon& polygon : finder.zones[zone].polygons) {
            Obstacle obstacle;
            obstacle.first = int32_t(points.size());
            obstacle.count = polygon.sNum;
            obstacle.ring = polygon.isPoly && polygon.sNum >= 3;
            obstacle.centre = { polygon.cX, polygon.cY };
            obstacle.radius = polygon.nR;
            auto vertex = [&](int32_t k) { return VtTable[polygon.vertices[k]].Point(); };
            int32_t n = polygon.sNum;
            for (int32_t k = 0; k < n; ++k) {
                PathPoint v = vertex(k);
                points.push_back(v);
                Box& box = obstacle.box;
                box = { std::min(box.minX, v.x), std::min(box.minY, v.y), std::max(box.maxX, v.x),
                        std::max(box.maxY, v.y) };
                // The neighbours wrap around, open chains too.
                corners.push_back({ v, CornerOffsetPoint(vertex((k - 1 + n) % n), v, vertex((k + 1) % n)),
                                    finder.ZoneIndexAt(v), zone });
            }
            if (obstacle.ring) {
                __int128 area = 0;
                for (int32_t k = 0; k < n; ++k) {
                    PathPoint p = vertex(k), q = vertex((k + 1) % n);
                    area += __int128(p.x) * q.y - __int128(q.x) * p.y;
                }
                obstacle.turn = int8_t((area > 0) - (area < 0));
                obstacle.convex = obstacle.turn != 0;
                for (int32_t k = 0; k < n && obstacle.convex; ++k) {
                    PathPoint p = vertex(k), q = vertex((k + 1) % n);
                    for (int32_t j = 0; j < n && obstacle.convex; ++j) {
                        PathPoint v = vertex(j);
                        __int128 cross = __int128(int64_t(q.x) - p.x) * (int64_t(v.y) - p.y)
                            - __int128(int64_t(q.y) - p.y) * (int64_t(v.x) - p.x);
                        obstacle.convex = obstacle.turn > 0 ? cross >= 0 : cross <= 0;
                    }
                }
            }
            obstacles.push_back(obstacle);
        }
    }
    if (SameAsKept(points, obstacles, corners))
        return;
    m_obstacles = std::move(obstacles);
    m_points = std::move(points);
    m_corners = std::move(corners);
    m_shaded = false;
    m_largest = 0;
    for (PathPoint p : m_points)
        m_largest = std::max({ m_largest, Magnitude(p.x), Magnitude(p.y) });
    for (const Corner& corner : m_corners)
        m_largest = std::max({ m_largest, Magnitude(corner.corner.x), Magnitude(corner.corner.y) });
    for (const Obstacle& obstacle : m_obstacles)
        m_largest = std::max({ m_largest, Magnitude(obstacle.centre.x), Magnitude(obstacle.centre.y) });
    MakeCells();
    NumberCornerPoints();
    MakeCornerCells();
}

bool ScannedObstacles::SameAsKept(const std::vector<PathPoint>& points, const std::vector<Obstacle>& obstacles,
                                  const std::vector<Corner>& corners) const
{
    if (points != m_points || obstacles != m_obstacles || corners.size() != m_corners.size())
        return false;
    for (size_t i = 0; i < corners.size(); ++i) {
        const Corner& a = corners[i];
        const Corner& b = m_corners[i];
        if (a.vertex != b.vertex || a.corner != b.corner || a.vertexZone != b.vertexZone || a.zone != b.zone)
            return false;
    }
    return true;
}

namespace {

uint32_t HashPoint(PathPoint p)
{
    uint64_t key = (uint64_t(uint32_t(p.x)) << 32) | uint32_t(p.y);
    key *= 0x9E3779B97F4A7C15ull;
    return uint32_t(key >> 32);
}

// Numbers the distinct points, in order of first showing: by point, its
// number in distinct; slots for open addressing (number + 1, 0 free).
void NumberPoints(const std::vector<PathPoint>& points, std::vector<PathPoint>& distinct,
                  std::vector<int32_t>& numberOf, std::vector<int32_t>& slots)
{
    distinct.clear();
    numberOf.assign(points.size(), -1);
    size_t size = 16;
    while (size < points.size() * 2)
        size *= 2;
    slots.assign(size, 0);
    for (size_t i = 0; i < points.size(); ++i) {
        PathPoint p = points[i];
        for (size_t slot = HashPoint(p) & (size - 1);; slot = (slot + 1) & (size - 1)) {
            int32_t taken = slots[slot];
            if (!taken) {
                distinct.push_back(p);
                slots[slot] = int32_t(distinct.size());
                numberOf[i] = int32_t(distinct.size()) - 1;
                break;
            }
            if (distinct[size_t(taken - 1)] == p) {
                numberOf[i] = taken - 1;
                break;
            }
        }
    }
}

int32_t NumberOfPoint(PathPoint p, const std::vector<PathPoint>& distinct, const std::vector<int32_t>& slots)
{
    size_t size = slots.size();
    if (size == 0)
        return -1;
    for (size_t slot = HashPoint(p) & (size - 1);; slot = (slot + 1) & (size - 1)) {
        int32_t taken = slots[slot];
        if (!taken)
            return -1;
        if (distinct[size_t(taken - 1)] == p)
            return taken - 1;
    }
}

} // namespace

void ScannedObstacles::NumberCornerPoints()
{
    std::vector<PathPoint> points;
    for (const Corner& corner : m_corners)
        points.push_back(corner.corner);
    NumberPoints(points, m_cornerPoints, m_cornerPointOf, m_pointSlots);
    points.clear();
    for (const Corner& corner : m_corners)
        points.push_back(corner.vertex);
    NumberPoints(points, m_vertices, m_vertexOf, m_vertexSlots);
    m_answers.clear();
    size_t count = m_cornerPoints.size();
    if (count <= size_t(kMostRemembered))
        m_answers.assign((count * count + 3) / 4, 0);
    m_rowKnown.assign(m_answers.empty() ? 0 : count, 0);
}

int32_t ScannedObstacles::CornerPointOf(PathPoint p) const
{
    if (m_answers.empty())
        return -1;
    return NumberOfPoint(p, m_cornerPoints, m_pointSlots);
}

int32_t ScannedObstacles::CornerPointNumberOf(PathPoint p) const { return NumberOfPoint(p, m_cornerPoints, m_pointSlots); }

int32_t ScannedObstacles::VertexNumberOf(PathPoint p) const { return NumberOfPoint(p, m_vertices, m_vertexSlots); }

bool ScannedObstacles::BlockedBetween(int32_t from, PathPoint a, int32_t to) const
{
    PathPoint b = m_corners[size_t(to)].corner;
    if (from < 0)
        return BlockedFrom(a, b);
    size_t pair = size_t(from) * m_cornerPoints.size() + size_t(m_cornerPointOf[size_t(to)]);
    uint8_t& byte = m_answers[pair / 4];
    int shift = int(pair % 4) * 2;
    uint8_t known = uint8_t((byte >> shift) & 3);
    if (known)
        return known == 2;
    bool blocked = BlockedFrom(a, b);
    byte = uint8_t(byte | ((blocked ? 2 : 1) << shift));
    return blocked;
}

bool ScannedObstacles::Blocked(PathPoint a, PathPoint b) const
{
    Box box { std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y) };
    int64_t largest = std::max({ m_largest, Magnitude(a.x), Magnitude(a.y), Magnitude(b.x), Magnitude(b.y) });
    if (m_columns == 0) {
        for (const Obstacle& obstacle : m_obstacles)
            if (BlockedBy(obstacle, box, a, b, largest))
                return true;
        return false;
    }
    // Only the obstacles listed in the cells the segment passes through, each
    // once: a crossing lies in a cell of both.
    if (++m_visit == 0) {
        std::fill(m_visited.begin(), m_visited.end(), 0u);
        m_visit = 1;
    }
    int64_t firstRow = std::max<int64_t>(0, CellOf(box.minY, m_origin.y));
    int64_t lastRow = std::min<int64_t>(m_rows - 1, CellOf(box.maxY, m_origin.y));
    if (firstRow > lastRow)
        return false;
    // From a's end on: a segment is most often blocked near where it starts,
    // beside the corner it leaves.
    int64_t rowStep = a.y <= b.y ? 1 : -1;
    if (rowStep < 0)
        std::swap(firstRow, lastRow);
    for (int64_t row = firstRow; row != lastRow + rowStep; row += rowStep) {
        double top = double(m_origin.y) + double(row) * double(m_cellSize);
        double y0 = std::max<double>(box.minY, top), y1 = std::min<double>(box.maxY, top + double(m_cellSize));
        double x0 = box.minX, x1 = box.maxX;
        if (a.y != b.y) {
            double slope = (double(b.x) - a.x) / (double(b.y) - a.y);
            double xa = a.x + slope * (y0 - a.y), xb = a.x + slope * (y1 - a.y);
            // A unit's margin covers the rounding.
            x0 = std::max<double>(box.minX, std::min(xa, xb) - 1);
            x1 = std::min<double>(box.maxX, std::max(xa, xb) + 1);
        }
        int64_t firstColumn = std::max<int64_t>(0, CellOf(int64_t(std::floor(x0)), m_origin.x));
        int64_t lastColumn = std::min<int64_t>(m_columns - 1, CellOf(int64_t(std::ceil(x1)), m_origin.x));
        if (firstColumn > lastColumn)
            continue;
        int64_t columnStep = a.x <= b.x ? 1 : -1;
        if (columnStep < 0)
            std::swap(firstColumn, lastColumn);
        for (int64_t column = firstColumn; column != lastColumn + columnStep; column += columnStep) {
            size_t cell = size_t(row * m_columns + column);
            for (int32_t at = m_cellStart[cell]; at < m_cellStart[cell + 1]; ++at) {
                int32_t listed = m_cellItems[size_t(at)];
                if (m_visited[size_t(listed)] == m_visit)
                    continue;
                m_visited[size_t(listed)] = m_visit;
                if (BlockedBy(m_obstacles[size_t(listed)], box, a, b, largest))
                    return true;
            }
        }
    }
    return false;
}

// The box and the line's sides first: they are the cheap tests, and most
// segments miss most obstacles; the circle only for a crossing found.
bool ScannedObstacles::BlockedBy(const Obstacle& obstacle, const Box& box, PathPoint a, PathPoint b,
                                 int64_t largest) const
{
    const Box& around = obstacle.box;
    if (BoxesApart(box.minX, box.maxX, around.minX, around.maxX) || BoxesApart(box.minY, box.maxY, around.minY, around.maxY)
        || BoxOnOneSide(around.minX, around.minY, around.maxX, around.maxY, a, b))
        return false;
    return CrossesEdge(obstacle, a, b)
        && (SegmentSurelyNearCircle(a, b, obstacle.centre, obstacle.radius, largest)
            || SegmentNearCircle(a, b, obstacle.centre, obstacle.radius));
}

bool ScannedObstacles::CrossesEdge(const Obstacle& obstacle, PathPoint a, PathPoint b) const
{
    const PathPoint* points = m_points.data() + obstacle.first;
    for (int32_t j = 0; j + 1 < obstacle.count; ++j)
        if (SegmentsIntersect(a, b, points[j], points[j + 1]))
            return true;
    return obstacle.ring && SegmentsIntersect(a, b, points[obstacle.count - 1], points[0]);
}

int64_t ScannedObstacles::CellOf(int64_t value, int32_t origin) const
{
    int64_t offset = value - origin;
    return offset >= 0 ? offset / m_cellSize : -((-offset + m_cellSize - 1) / m_cellSize);
}

// A grid of about one cell an obstacle over the obstacles' boxes, each
// obstacle listed in every cell its box overlaps; a few obstacles need none.
void ScannedObstacles::MakeCells()
{
    constexpr size_t kGridFrom = 24;
    constexpr int64_t kMaxSide = 64;
    m_columns = m_rows = 0;
    if (m_obstacles.size() < kGridFrom)
        return;
    Box all { INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN };
    for (const Obstacle& obstacle : m_obstacles) {
        if (obstacle.count == 0)
            continue;
        const Box& box = obstacle.box;
        all = { std::min(all.minX, box.minX), std::min(all.minY, box.minY), std::max(all.maxX, box.maxX),
                std::max(all.maxY, box.maxY) };
    }
    if (all.minX > all.maxX)
        return;
    int64_t extent = std::max(int64_t(all.maxX) - all.minX, int64_t(all.maxY) - all.minY) + 1;
    int64_t side = std::min<int64_t>(kMaxSide, int64_t(std::ceil(std::sqrt(double(m_obstacles.size())))));
    m_cellSize = std::max<int64_t>(1, (extent + side - 1) / side);
    m_origin = { all.minX, all.minY };
    m_columns = (int64_t(all.maxX) - all.minX) / m_cellSize + 1;
    m_rows = (int64_t(all.maxY) - all.minY) / m_cellSize + 1;
    m_cellStart.assign(size_t(m_columns * m_rows + 1), 0);
    auto eachCell = [&](const Obstacle& obstacle, auto visit) {
        if (obstacle.count == 0)
            return;
        const Box& box = obstacle.box;
        for (int64_t row = CellOf(box.minY, m_origin.y); row <= CellOf(box.maxY, m_origin.y); ++row)
            for (int64_t column = CellOf(box.minX, m_origin.x); column <= CellOf(box.maxX, m_origin.x); ++column)
                visit(size_t(row * m_columns + column));
    };
    for (const Obstacle& obstacle : m_obstacles)
        eachCell(obstacle, [&](size_t cell) { ++m_cellStart[cell + 1]; });
    for (size_t cell = 1; cell < m_cellStart.size(); ++cell)
        m_cellStart[cell] += m_cellStart[cell - 1];
    m_cellItems.resize(size_t(m_cellStart.back()));
    m_fill.assign(m_cellStart.begin(), m_cellStart.end() - 1);
    for (size_t i = 0; i < m_obstacles.size(); ++i)
        eachCell(m_obstacles[i], [&](size_t cell) { m_cellItems[size_t(m_fill[cell]++)] = int32_t(i); });
    m_visited.assign(m_obstacles.size(), 0u);
    m_visit = 0;
}

namespace {

// A number that grows with the direction of (dx, dy) from the x axis round,
// 0 to kDirections - 1: cheaper than the angle and in the same order.
inline __attribute__((always_inline)) int32_t DirectionOf(int64_t dx, int64_t dy, int32_t directions)
{
    float sum = float(Magnitude(dx) + Magnitude(dy));
    float turn = sum > 0 ? float(dy) / sum : 0; // -1 to 1
    turn = dx < 0 ? 2 - turn : dy < 0 ? 4 + turn : turn;
    int32_t direction = int32_t(turn * float(directions / 4));
    return std::min(direction, directions - 1);
}

// Coordinates below this in magnitude have differences whose products, and
// sums of two, fit 64 bits.
constexpr int64_t kNarrowest = int64_t(1) << 30;

int64_t SquaredLength(int64_t dx, int64_t dy) { return dx * dx + dy * dy; }

int Side(PathPoint origin, PathPoint to, PathPoint p)
{
    int64_t cross = (int64_t(to.x) - origin.x) * (int64_t(p.y) - origin.y)
        - (int64_t(to.y) - origin.y) * (int64_t(p.x) - origin.x);
    return (cross > 0) - (cross < 0);
}

// Each segment's ends strictly on either side of the other's line: a meeting
// SegmentsIntersect finds, of points whose differences' products fit 64 bits.
bool CrossesProperly(PathPoint a, PathPoint b, PathPoint u, PathPoint w)
{
    return Side(a, b, u) * Side(a, b, w) < 0 && Side(u, w, a) * Side(u, w, b) < 0;
}

} // namespace

void ScannedObstacles::Shade(PathPoint a) const
{
    m_shadeFrom = a;
    m_shaded = true;
    if (++m_shadeStamp == 0) {
        std::fill(m_cornerCellStamp.begin(), m_cornerCellStamp.end(), 0u);
        m_shadeStamp = 1;
    }
    m_shadeLargest = std::max({ m_largest, Magnitude(a.x), Magnitude(a.y) });
    m_shadows.clear();
    m_shadowReach.assign(size_t(kDirections), INT64_MAX);
    m_shadowOf.assign(size_t(kDirections), -1);
    // Beyond this the products below would not fit 64 bits; the tests are
    // then made in full.
    if (m_shadeLargest >= kNarrowest)
        return;
    auto cast = [&](int32_t from, int32_t to, int64_t reach, int32_t shadow) {
        for (int32_t d = from; d <= to; ++d)
            if (reach < m_shadowReach[size_t(d)]) {
                m_shadowReach[size_t(d)] = reach;
                m_shadowOf[size_t(d)] = shadow;
            }
    };
    auto shadeBy = [&](int32_t o) {
        const Obstacle& obstacle = m_obstacles[size_t(o)];
        int32_t edges = obstacle.ring ? obstacle.count : obstacle.count - 1;
        const PathPoint* points = m_points.data() + obstacle.first;
        int32_t firstDirection = DirectionOf(int64_t(points[0].x) - a.x, int64_t(points[0].y) - a.y, kDirections);
        int32_t direction = firstDirection;
        for (int32_t j = 0; j < edges; ++j) {
            int32_t next = j + 1 == obstacle.count ? 0 : j + 1;
            PathPoint pu = points[j], pw = points[next];
            int64_t ux = int64_t(pu.x) - a.x, uy = int64_t(pu.y) - a.y;
            int64_t wx = int64_t(pw.x) - a.x, wy = int64_t(pw.y) - a.y;
            int32_t from = direction;
            int32_t to = next == 0 ? firstDirection : DirectionOf(wx, wy, kDirections);
            direction = to;
            // A segment from a meets a ring's edges that face it first.
            int64_t facing = ux * wy - uy * wx;
            if (facing == 0 || (obstacle.turn != 0 && (facing > 0) != (obstacle.turn > 0)))
                continue;
            if (facing < 0)
                std::swap(from, to);
            int32_t span = (to - from + kDirections) % kDirections;
            // An edge seen almost end on or passing by a shows no shadow.
            if (span >= kDirections / 2 - 8)
                continue;
            int64_t reach = std::max(SquaredLength(ux, uy), SquaredLength(wx, wy));
            int32_t shadow = int32_t(m_shadows.size());
            m_shadows.push_back({ o, obstacle.first + j, obstacle.first + next, kUnmade });
            if (from + span < kDirections) {
                cast(from, from + span, reach, shadow);
            } else {
                cast(from, kDirections - 1, reach, shadow);
                cast(0, from + span - kDirections, reach, shadow);
            }
        }
    };
    if (m_columns == 0) {
        for (int32_t o = 0; o < int32_t(m_obstacles.size()); ++o)
            shadeBy(o);
        MakeWedges();
        return;
    }
    // The obstacles near a: they hide the most, and a test the shadows do
    // not settle is made in full.
    constexpr int64_t kNear = 2;
    if (++m_visit == 0) {
        std::fill(m_visited.begin(), m_visited.end(), 0u);
        m_visit = 1;
    }
    int64_t row = CellOf(a.y, m_origin.y), column = CellOf(a.x, m_origin.x);
    for (int64_t r = std::max<int64_t>(0, row - kNear); r <= std::min(m_rows - 1, row + kNear); ++r)
        for (int64_t c = std::max<int64_t>(0, column - kNear); c <= std::min(m_columns - 1, column + kNear); ++c) {
            size_t cell = size_t(r * m_columns + c);
            for (int32_t at = m_cellStart[cell]; at < m_cellStart[cell + 1]; ++at) {
                int32_t listed = m_cellItems[size_t(at)];
                if (m_visited[size_t(listed)] != m_visit) {
                    m_visited[size_t(listed)] = m_visit;
                    shadeBy(listed);
                }
            }
        }
    MakeWedges();
}

bool ScannedObstacles::BlockedFrom(PathPoint a, PathPoint b) const
{
    if (!m_shaded || m_shadeFrom != a)
        Shade(a);
    int64_t dx = int64_t(b.x) - a.x, dy = int64_t(b.y) - a.y;
    int32_t at = m_shadowOf[size_t(DirectionOf(dx, dy, kDirections))];
    int64_t largest = std::max(m_shadeLargest, std::max(Magnitude(b.x), Magnitude(b.y)));
    if (at >= 0 && largest < kNarrowest) {
        const Shadow& shadow = m_shadows[size_t(at)];
        const Obstacle& obstacle = m_obstacles[size_t(shadow.obstacle)];
        PathPoint u = m_points[size_t(shadow.from)];
        PathPoint w = m_points[size_t(shadow.to)];
        if (CrossesProperly(a, b, u, w)
            && (SegmentSurelyNearCircle(a, b, obstacle.centre, obstacle.radius, largest)
                || SegmentNearCircle(a, b, obstacle.centre, obstacle.radius)))
            return true;
    }
    return Blocked(a, b);
}

// Cells of a few corners each over the corners' points, each with the box
// around its corners' points.
void ScannedObstacles::MakeCornerCells()
{
    constexpr int64_t kCornersPerCell = 8;
    constexpr int64_t kMaxSide = 256;
    m_cornerCellOf.clear();
    m_cornerBoxes.clear();
    m_cornerCellStamp.clear();
    m_cornerCellHidden.clear();
    m_cellCornerStart.assign(1, 0);
    m_cellCorners.clear();
    m_offZoneCorners.clear();
    m_everyCorner.clear();
    if (m_corners.empty())
        return;
    Box all { INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN };
    for (const Corner& corner : m_corners) {
        PathPoint p = corner.corner;
        all = { std::min(all.minX, p.x), std::min(all.minY, p.y), std::max(all.maxX, p.x), std::max(all.maxY, p.y) };
    }
    int64_t side = std::clamp<int64_t>(
        int64_t(std::ceil(std::sqrt(double(m_corners.size()) / double(kCornersPerCell)))), 1, kMaxSide);
    int64_t width = int64_t(all.maxX) - all.minX + 1, height = int64_t(all.maxY) - all.minY + 1;
    int64_t cellSize = std::max<int64_t>(1, (std::max(width, height) + side - 1) / side);
    int64_t columns = (width + cellSize - 1) / cellSize;
    int64_t rows = (height + cellSize - 1) / cellSize;
    std::vector<int32_t> numbered(size_t(columns * rows), -1);
    m_cornerCellOf.resize(m_corners.size());
    for (size_t i = 0; i < m_corners.size(); ++i) {
        PathPoint p = m_corners[i].corner;
        size_t cell = size_t(((int64_t(p.y) - all.minY) / cellSize) * columns + (int64_t(p.x) - all.minX) / cellSize);
        if (numbered[cell] < 0) {
            numbered[cell] = int32_t(m_cornerBoxes.size());
            m_cornerBoxes.push_back({ p.x, p.y, p.x, p.y });
        }
        Box& box = m_cornerBoxes[size_t(numbered[cell])];
        box = { std::min(box.minX, p.x), std::min(box.minY, p.y), std::max(box.maxX, p.x), std::max(box.maxY, p.y) };
        m_cornerCellOf[i] = numbered[cell];
    }
    m_cornerCellStamp.assign(m_cornerBoxes.size(), 0u);
    m_cornerCellHidden.assign(m_cornerBoxes.size(), 0);
    m_cellCornerStart.assign(m_cornerBoxes.size() + 1, 0);
    m_offZoneCorners.clear();
    for (size_t i = 0; i < m_corners.size(); ++i)
        if (KPathFinder::IsZoneIndex(m_corners[i].vertexZone))
            ++m_cellCornerStart[size_t(m_cornerCellOf[i]) + 1];
        else
            m_offZoneCorners.push_back(int32_t(i));
    for (size_t cell = 1; cell < m_cellCornerStart.size(); ++cell)
        m_cellCornerStart[cell] += m_cellCornerStart[cell - 1];
    m_everyCorner.assign((m_corners.size() + 63) / 64, ~uint64_t(0));
    if (m_corners.size() % 64)
        m_everyCorner.back() = (uint64_t(1) << (m_corners.size() % 64)) - 1;
    m_toTest.resize(m_everyCorner.size());
    m_rowsToTest.resize(m_rowKnown.size() * m_everyCorner.size());
    m_cellCorners.resize(size_t(m_cellCornerStart.back()));
    std::vector<int32_t> fill(m_cellCornerStart.begin(), m_cellCornerStart.end() - 1);
    for (size_t i = 0; i < m_corners.size(); ++i)
        if (KPathFinder::IsZoneIndex(m_corners[i].vertexZone))
            m_cellCorners[size_t(fill[size_t(m_cornerCellOf[i])]++)] = int32_t(i);
}

const uint64_t* ScannedObstacles::CornersToTest(int32_t from, PathPoint a) const
{
    size_t words = m_everyCorner.size();
    uint64_t* toTest = m_toTest.data();
    if (from >= 0) {
        toTest = m_rowsToTest.data() + size_t(from) * words;
        if (m_rowKnown[size_t(from)])
            return toTest;
        m_rowKnown[size_t(from)] = 1;
    }
    if (!m_shaded || m_shadeFrom != a)
        Shade(a);
    std::fill(toTest, toTest + words, 0);
    for (size_t cell = 0; cell < m_cornerBoxes.size(); ++cell) {
        if (CellHidden(cell))
            continue;
        for (int32_t at = m_cellCornerStart[cell]; at < m_cellCornerStart[cell + 1]; ++at) {
            int32_t corner = m_cellCorners[size_t(at)];
            toTest[size_t(corner) / 64] |= uint64_t(1) << (corner % 64);
        }
    }
    for (int32_t corner : m_offZoneCorners)
        toTest[size_t(corner) / 64] |= uint64_t(1) << (corner % 64);
    return toTest;
}

bool ScannedObstacles::CornerHidden(PathPoint a, int32_t to) const
{
    if (!m_shaded || m_shadeFrom != a)
        Shade(a);
    return CellHidden(size_t(m_cornerCellOf[size_t(to)]));
}

bool ScannedObstacles::CellHidden(size_t cell) const
{
    if (m_cornerCellStamp[cell] == m_shadeStamp)
        return m_cornerCellHidden[cell];
    m_cornerCellStamp[cell] = m_shadeStamp;
    const Box& box = m_cornerBoxes[cell];
    PathPoint a = m_shadeFrom;
    // The edge shading the box's middle is the likely one to hide it.
    int32_t wedge = WedgeAt(DirectionOf((int64_t(box.minX) + box.maxX) / 2 - a.x,
                                        (int64_t(box.minY) + box.maxY) / 2 - a.y, kDirections));
    bool hidden = wedge >= 0 && BoxHiddenBy(box, m_wedges[size_t(wedge)]);
    m_cornerCellHidden[cell] = hidden;
    return hidden;
}

// The wedges are made when a cell first asks for them.
void ScannedObstacles::MakeWedges() const { m_wedges.clear(); }

// The wedge of the edge shading direction, made when first asked for, or
// -1. A segment from a to a point strictly between the edge's
// rays and beyond its line crosses the edge properly; one to a point
// strictly between the near points' rays and beyond their line crosses the
// chord between them, which lies in the disc of the reach (the disc is
// convex), so its true distance from the centre is below
// SegmentSurelyNearCircle's reach: it is blocked.
int32_t ScannedObstacles::WedgeAt(int32_t direction) const
{
    int32_t at = m_shadowOf[size_t(direction)];
    if (at < 0)
        return -1;
    Shadow& shadow = m_shadows[size_t(at)];
    if (shadow.wedge == kUnmade)
        shadow.wedge = MakeWedge(shadow);
    return shadow.wedge;
}

int32_t ScannedObstacles::MakeWedge(const Shadow& shadow) const
{
    PathPoint a = m_shadeFrom;
    if (m_shadeLargest >= (int64_t(1) << 22))
        return -1;
    auto line = [](int64_t fromX, int64_t fromY, int64_t toX, int64_t toY) {
        return Line { fromX, fromY, toX, toY, (toX - fromX) * (-fromY) - (toY - fromY) * (-fromX) };
    };
    const Obstacle& obstacle = m_obstacles[size_t(shadow.obstacle)];
    PathPoint u = m_points[size_t(shadow.from)], w = m_points[size_t(shadow.to)];
    // One unit inside SegmentSurelyNearCircle's reach at kWedgeSlope.
    double error = double(m_shadeLargest) * double(1 + kWedgeSlope) / 65536 + double(obstacle.radius) / (1 << 20);
    if (double(obstacle.radius) < 3 + error)
        return -1;
    double reach = double(obstacle.radius) - 1.5 - error - 1;
    if (reach <= 2)
        return -1;
    // Of a convex obstacle, the vertices a sees it between: a segment that
    // crosses the chord between them strictly inside it meets the obstacle,
    // whose near side lies between a and that chord, so crosses an edge or
    // touches one, which is as blocked.
    if (obstacle.convex) {
        const PathPoint* points = m_points.data() + obstacle.first;
        auto turn = [&](PathPoint p, PathPoint q) {
            return (int64_t(p.x) - a.x) * (int64_t(q.y) - a.y) - (int64_t(p.y) - a.y) * (int64_t(q.x) - a.x);
        };
        PathPoint first = points[0], last = points[0];
        for (int32_t k = 1; k < obstacle.count; ++k) {
            if (turn(first, points[k]) < 0)
                first = points[k];
            if (turn(last, points[k]) > 0)
                last = points[k];
        }
        bool seen = turn(first, last) > 0;
        for (int32_t k = 0; k < obstacle.count && seen; ++k)
            seen = turn(first, points[k]) >= 0 && turn(last, points[k]) <= 0;
        if (seen) {
            u = first;
            w = last;
        }
    }
    Wedge wedge {};
    wedge.edge = line(int64_t(u.x) - a.x, int64_t(u.y) - a.y, int64_t(w.x) - a.x, int64_t(w.y) - a.y);
    if (wedge.edge.at == 0)
        return -1;
    double cx = double(obstacle.centre.x) - a.x, cy = double(obstacle.centre.y) - a.y;
    double distance = std::sqrt(cx * cx + cy * cy);
    if (distance <= reach - 1) {
        wedge.nearAll = true;
    } else {
        // The tangent points from a of the circle a unit inside the reach,
        // to the nearest point: within the reach by a quarter unit at least.
        double inner = reach - 1;
        double nx = -cx / distance, ny = -cy / distance;
        double along = inner * inner / distance;
        double across = inner * std::sqrt(std::max(0.0, 1 - (inner / distance) * (inner / distance)));
        int64_t q[2][2];
        for (int side = 0; side < 2; ++side) {
            double sign = side ? -1 : 1;
            double x = cx + along * nx - sign * across * ny, y = cy + along * ny + sign * across * nx;
            q[side][0] = std::llround(x);
            q[side][1] = std::llround(y);
            double dx = double(q[side][0]) - cx, dy = double(q[side][1]) - cy;
            if (dx * dx + dy * dy > (reach - 0.25) * (reach - 0.25))
                return -1;
        }
        wedge.near = line(q[0][0], q[0][1], q[1][0], q[1][1]);
        if (wedge.near.at == 0)
            return -1;
    }
    m_wedges.push_back(wedge);
    return int32_t(m_wedges.size()) - 1;
}

// The box is hidden when all its points, seen from a, lie strictly between
// the wedge's rays and strictly beyond its lines, and no segment to it is
// steeper than kWedgeSlope. Each test is linear in the point, so its least
// and greatest values over the box are at corners chosen by the signs.
bool ScannedObstacles::BoxHiddenBy(const Box& box, const Wedge& wedge) const
{
    PathPoint a = m_shadeFrom;
    int64_t x0 = int64_t(box.minX) - a.x, x1 = int64_t(box.maxX) - a.x;
    int64_t y0 = int64_t(box.minY) - a.y, y1 = int64_t(box.maxY) - a.y;
    int64_t nearestDx = x0 > 0 ? x0 : x1 < 0 ? -x1 : 0;
    int64_t farthestDy = std::max(Magnitude(y0), Magnitude(y1));
    if (farthestDy > kWedgeSlope * nearestDx)
        return false;
    // Of x cx + y cy over the box.
    auto least = [&](int64_t cx, int64_t cy) { return (cx > 0 ? x0 : x1) * cx + (cy > 0 ? y0 : y1) * cy; };
    auto most = [&](int64_t cx, int64_t cy) { return (cx > 0 ? x1 : x0) * cx + (cy > 0 ? y1 : y0) * cy; };
    // The cross product of the point with the rays to the ends, x ry - y rx,
    // of opposite signs; and the line's, at + ex y - ey x, of the sign
    // opposite to the origin's.
    auto hides = [&](const Line& line) {
        bool between = (least(line.fromY, -line.fromX) > 0 && most(line.toY, -line.toX) < 0)
            || (most(line.fromY, -line.fromX) < 0 && least(line.toY, -line.toX) > 0);
        int64_t ex = line.toX - line.fromX, ey = line.toY - line.fromY;
        return between && (line.at > 0 ? line.at + most(-ey, ex) < 0 : line.at + least(-ey, ex) > 0);
    };
    return hides(wedge.edge) && (wedge.nearAll || hides(wedge.near));
}
