/*
 * Answers geometric questions about points with 32-bit integer coordinates: distances, sides of a
 * line, segment crossings, nearness to a circle and membership of a polygon. Yes-or-no tests on
 * lines rest on the sign of an integer cross product and are exact, while distances and
 * constructed points go through floating point and come back as whole coordinates. The larger
 * functions build on the smaller ones: the polygon test counts segment crossings, and the corner
 * offset is three steps along lines. Nothing is kept between calls, though the polygon test
 * borrows one element of its caller's array while it runs.
 */
#include "PathGeometry.h"

#include "PathNumbers.h"

#include <algorithm>
#include <cmath>

namespace {

// Coordinates differ by up to 2^32, so a product of two differences needs
// more than 64 bits.
using Wide = __int128;

int64_t Difference(int32_t a, int32_t b) { return int64_t(a) - b; }

// The cross product (a - origin) x (b - origin).
Wide Cross(PathPoint origin, PathPoint a, PathPoint b)
{
    return Wide(Difference(a.x, origin.x)) * Difference(b.y, origin.y)
        - Wide(Difference(a.y, origin.y)) * Difference(b.x, origin.x);
}

int Sign(Wide value) { return (value > 0) - (value < 0); }

// Coordinates within this bound have differences whose products fit 64 bits,
// which is much cheaper than the wide product and as exact.
constexpr int32_t kNarrow = 1 << 30;

// With coordinates below 2^30 in size, differences stay below 2^31, their products below 2^62, and
// the difference of two products below 2^63.
bool Narrow(PathPoint p) { return p.x > -kNarrow && p.x < kNarrow && p.y > -kNarrow && p.y < kNarrow; }

int NarrowSideSign(PathPoint origin, PathPoint a, PathPoint b)
{
    int64_t cross = (int64_t(a.x) - origin.x) * (int64_t(b.y) - origin.y) - (int64_t(a.y) - origin.y) * (int64_t(b.x) - origin.x);
    return (cross > 0) - (cross < 0);
}

// The ends may come in either order and both count as inside.
bool Between(int32_t value, int32_t end0, int32_t end1)
{
    return std::min(end0, end1) <= value && value <= std::max(end0, end1);
}

// Integer part toward zero, plus one when the first decimal digit is above 4;
// for a negative value that digit is never above 4.
int32_t RoundByFirstDecimal(float value)
{
    // 2.46 gives whole 2 and tenths 24, whose last digit 4 keeps it at 2; 2.5 gives digit 5 and
    // becomes 3. For -2.7 the remainder is -7, so the result is -2.
    int64_t whole = TruncateToInt64(value);
    int64_t tenths = TruncateToInt64(double(value) * 10);
    return ClampToInt32(whole + (tenths % 10 > 4 ? 1 : 0));
}

double SquaredDistance(double x0, double y0, double x1, double y1)
{
    return (x0 - x1) * (x0 - x1) + (y0 - y1) * (y0 - y1);
}

} // namespace

float PointDistance(PathPoint p, PathPoint q)
{
    float dx = float(Difference(p.x, q.x));
    // The difference can be almost 2^32, whose square fits an unsigned 64-bit integer but not a
    // signed one.
    uint64_t dy = uint64_t(std::abs(Difference(p.y, q.y)));
    return std::sqrt(dx * dx + float(dy * dy));
}

bool PointsEqual(PathPoint p, PathPoint q) { return p == q; }

// Positive, negative or zero by the side of the line from p to q on which r lies: p (0,0), q
// (4,0), r (0,3) gives 12. The conversion to float may round the size but keeps the sign.
float PointSideOfLine(PathPoint p, PathPoint q, PathPoint r) { return float(Cross(r, p, q)); }

bool PointOnSegment(PathPoint a, PathPoint b, PathPoint p)
{
    return Cross(a, b, p) == 0 && Between(p.x, a.x, b.x) && Between(p.y, a.y, b.y);
}

PathPoint FootOnLine(PathPoint p, PathPoint a, PathPoint b)
{
    if (PointOnSegment(a, b, p))
        return p;
    // Vertical and horizontal lines are answered directly; the slope below would divide by zero
    // for a vertical one.
    if (a.x == b.x)
        return { a.x, p.y };
    if (a.y == b.y)
        return { p.x, a.y };
    float k = float(Difference(b.y, a.y)) / float(Difference(b.x, a.x));
    // For p (0,4) and the line through (0,0) and (4,4), k is 1, x is (0 + 4) / 2 = 2 and y is 2.
    float x = (float(p.x) + k * (float(Difference(p.y, a.y)) + k * float(a.x))) / (k * k + 1);
    float y = float(a.y) + k * (x - float(a.x));
    return { RoundByFirstDecimal(x), RoundByFirstDecimal(y) };
}

float PointSegmentDistance(PathPoint p, PathPoint a, PathPoint b)
{
    if (PointOnSegment(a, b, p))
        return 0;
    PathPoint foot = FootOnLine(p, a, b);
    if (Between(foot.x, a.x, b.x) || Between(foot.y, a.y, b.y))
        return PointDistance(p, foot);
    float toA = PointDistance(foot, a);
    float toB = PointDistance(foot, b);
    return toA < toB ? toA : toB;
}

bool SegmentsIntersect(PathPoint a0, PathPoint a1, PathPoint b0, PathPoint b1)
{
    // The sign tests alone cannot separate segments on one line, where every sign is 0. For
    // (0,0)-(1,0) and (2,0)-(3,0) the boxes do it: 2 <= 1 fails.
    bool boxesOverlap = std::max(std::min(a0.x, a1.x), std::min(b0.x, b1.x))
            <= std::min(std::max(a0.x, a1.x), std::max(b0.x, b1.x))
        && std::max(std::min(a0.y, a1.y), std::min(b0.y, b1.y))
            <= std::min(std::max(a0.y, a1.y), std::max(b0.y, b1.y));
    if (!boxesOverlap)
        return false;
    // Signs, not a product of the side values, so no size can overflow.
    if (Narrow(a0) && Narrow(a1) && Narrow(b0) && Narrow(b1)) {
        if (NarrowSideSign(a0, a1, b0) * NarrowSideSign(a0, a1, b1) > 0)
            return false;
        // A zero sign passes, so segments that merely touch count as intersecting.
        return NarrowSideSign(b0, b1, a0) * NarrowSideSign(b0, b1, a1) <= 0;
    }
    if (Sign(Cross(a0, a1, b0)) * Sign(Cross(a0, a1, b1)) > 0)
        return false;
    return Sign(Cross(b0, b1, a0)) * Sign(Cross(b0, b1, a1)) <= 0;
}

bool SegmentNearCircle(PathPoint a, PathPoint b, PathPoint centre, int32_t radius)
{
    float reach = float(radius);
    return PointDistance(a, centre) <= reach || PointDistance(b, centre) <= reach
        || PointSegmentDistance(centre, a, b) <= reach;
}

bool SegmentSurelyNearCircle(PathPoint a, PathPoint b, PathPoint centre, int32_t radius)
{
    int64_t largest = 0;
    // Widened to 64 bits before taking the absolute value, since the lowest 32-bit integer has no
    // positive counterpart in 32 bits.
    for (PathPoint p : { a, b, centre })
        largest = std::max({ largest, std::abs(int64_t(p.x)), std::abs(int64_t(p.y)) });
    return SegmentSurelyNearCircle(a, b, centre, radius, largest);
}

// Goes from p1 through p2 and on by distance; a negative distance steps back from p2 towards p1.
// From (0,0) through (0,5) by 2 gives (0,7).
PathPoint PointBeyond(PathPoint p1, PathPoint p2, float distance)
{
    if (p1.x == p2.x)
        return { p2.x, TruncateToInt32(p1.y > p2.y ? p2.y - double(distance) : p2.y + double(distance)) };
    if (p1.y == p2.y)
        return { TruncateToInt32(p1.x > p2.x ? p2.x - double(distance) : p2.x + double(distance)), p2.y };

    float k = float(Difference(p1.y, p2.y)) / float(Difference(p1.x, p2.x));
    // The share of the distance that falls on the x axis: slope 3/4 and distance 5 give 4 in x and
    // 3 in y.
    float step = distance / std::sqrt(1 + k * k);
    float x1 = float(p2.x) + step, y1 = float(p2.y) + k * step;
    float x2 = float(p2.x) - step, y2 = float(p2.y) - k * step;
    double far1 = SquaredDistance(x1, y1, p1.x, p1.y);
    double far2 = SquaredDistance(x2, y2, p1.x, p1.y);
    // Both candidates lie at the same distance from p2, so the one farther from p1 is the one
    // beyond. For a negative distance the nearer one is wanted.
    bool takeFirst = distance >= 0 ? far1 > far2 : far1 <= far2;
    return takeFirst ? PathPoint { TruncateToInt32(x1), TruncateToInt32(y1) }
                     : PathPoint { TruncateToInt32(x2), TruncateToInt32(y2) };
}

PathPoint CornerOffsetPoint(PathPoint previous, PathPoint v, PathPoint next)
{
    constexpr float kReach = 200;
    constexpr float kCornerOffset = 2;
    // The reach is measured past the neighbour, not from v. For neighbours (100,0) and (0,100) of
    // v (0,0), the far points are (300,0) and (0,300), their middle is (150,150), and two units
    // past v, truncated, is (-1,-1).
    PathPoint before = PointBeyond(v, previous, kReach);
    PathPoint after = PointBeyond(v, next, kReach);
    PathPoint middle { int32_t((int64_t(before.x) + after.x) / 2), int32_t((int64_t(before.y) + after.y) / 2) };
    return PointBeyond(middle, v, kCornerOffset);
}

bool PointInPolygon(int32_t count, PathPoint* points, PathPoint p)
{
    // The ray runs from p to this x, level with p.
    constexpr int32_t kRayEnd = -200000;
    // The array must have room for count + 1 points and be writable: the first point is copied
    // behind the last to close the outline, and the old element is put back at the end. That is
    // why the loop breaks on a boundary hit and does not return.
    PathPoint saved = points[count];
    points[count] = points[0];
    PathPoint rayEnd { kRayEnd, p.y };
    bool inside = false;
    for (int32_t i = 0; i < count; ++i) {
        PathPoint from = points[i], to = points[i + 1];
        if (PointOnSegment(from, to, p)) {
            inside = true;
            break;
        }
        // An edge whose lower end is level with p is left out, so that a
        // vertex on the ray counts at most once.
        if (from.y == to.y || std::min(from.y, to.y) == p.y)
            continue;
        // Each crossing flips the answer, so an odd number means inside. For the square from (0,0)
        // to (4,4) and p (2,2), just the edge at x = 0 is crossed.
        if (SegmentsIntersect(p, rayEnd, from, to))
            inside = !inside;
    }
    points[count] = saved;
    return inside;
}
