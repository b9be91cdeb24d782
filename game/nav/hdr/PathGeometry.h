#pragma once
// Plane geometry on the integer points of the path map, used by the searches
// to stay clear of obstacles. Points are pairs of signed 32-bit integers in
// path units; reals are 32-bit floats.
//
// Squares and cross products are taken in 64-bit integers, so coordinates
// anywhere in the 32-bit range give the exact sign; results that are real
// numbers are rounded only at the end. Real results turned back into
// coordinates are truncated toward zero and held to the 32-bit range.

#include <cstdint>
#include <cstdlib>

// A point of a route or of the path map's tables.
struct PathPoint {
    int32_t x { 0 };
    int32_t y { 0 };

    bool operator==(const PathPoint&) const = default;
};

/// \name Distances and sides
// The straight distance between two points.
float PointDistance(PathPoint p, PathPoint q);
bool PointsEqual(PathPoint p, PathPoint q);
// The cross product (p - r) x (q - r): positive, zero or negative as p lies
// on one side of the line r-q, on it, or on the other.
float PointSideOfLine(PathPoint p, PathPoint q, PathPoint r);

/// \name Segments
// True when p lies on the segment a-b, its ends included.
bool PointOnSegment(PathPoint a, PathPoint b, PathPoint p);
// The point of the line through a and b nearest to p (p itself when it lies
// on the segment). Coordinates are rounded half up by their first decimal,
// and negative ones keep their integer part.
PathPoint FootOnLine(PathPoint p, PathPoint a, PathPoint b);
// The distance of p from the segment a-b as the obstacle tests measure it:
// from the foot on the line when that foot lies within the segment's extent
// along x or along y, else from the foot to the segment's nearer end.
float PointSegmentDistance(PathPoint p, PathPoint a, PathPoint b);
// True when the segments a0-a1 and b0-b1 meet; touching counts.
bool SegmentsIntersect(PathPoint a0, PathPoint a1, PathPoint b0, PathPoint b1);
// True when the segment a-b comes within radius of the centre.
bool SegmentNearCircle(PathPoint a, PathPoint b, PathPoint centre, int32_t radius);
// True only where SegmentNearCircle is, and cheaper: the segment's true
// distance from the centre is below the radius by more than the rounding of
// the foot can add. False says nothing.
bool SegmentSurelyNearCircle(PathPoint a, PathPoint b, PathPoint centre, int32_t radius);
// The same with largest, no smaller than any coordinate's magnitude, known;
// inline, as the corner search makes it for nearly every corner.
inline bool SegmentSurelyNearCircle(PathPoint a, PathPoint b, PathPoint centre, int32_t radius, int64_t largest)
{
    // SegmentNearCircle measures from the end when the true nearest point is
    // an end, else from a foot that is off the true one by under one unit in
    // each coordinate from its rounding (half a unit above zero), and by its
    // arithmetic in 32-bit reals by less than (1 + the slope) x the largest
    // coordinate x 2^-19 = e. Within the segment's extents that foot is then
    // within the radius when the true distance is below it by sqrt(2) (1 + e).
    // A foot rounded outside both extents lies within (1 + e) in each
    // coordinate of a point of the segment that is itself within
    // sqrt(2) (1 + e) of an end, and that end's distance from the foot is
    // measured: under 3 + 8e, so a radius of that much covers it. The margins
    // below take 8e, and radius x 2^-20 for the rounding of the root and of
    // the radius.
    if (largest >= (int64_t(1) << 22))
        return false;
    int64_t dx = int64_t(b.x) - a.x, dy = int64_t(b.y) - a.y;
    // Up to a slope of 64 the margin is one of a few values.
    double slope = dx == 0 || dy == 0 ? 0 : std::abs(dy) <= 64 * std::abs(dx) ? 64 : double(std::abs(dy)) / double(std::abs(dx));
    double error = double(largest) * (1 + slope) / 65536 + double(radius) / (1 << 20);
    if (double(radius) < 3 + error)
        return false;
    double reach = double(radius) - 1.5 - error;
    if (reach <= 0)
        return false;
    // The centre's distance from the segment, squared, against reach squared;
    // from the foot, times the segment's length squared.
    double cx = double(centre.x) - a.x, cy = double(centre.y) - a.y;
    double fx = double(dx), fy = double(dy);
    double length = fx * fx + fy * fy;
    double along = cx * fx + cy * fy;
    double limit = reach * reach;
    if (along <= 0)
        return cx * cx + cy * cy <= limit;
    if (along >= length)
        return (cx - fx) * (cx - fx) + (cy - fy) * (cy - fy) <= limit;
    double across = cx * fy - cy * fx;
    return across * across <= limit * length;
}

/// \name Offset points
// The point on the line p1-p2 at distance beyond p2, away from p1; a
// negative distance goes from p2 back toward p1.
PathPoint PointBeyond(PathPoint p1, PathPoint p2, float distance);
// A point 2 units outside the corner v of an obstacle whose neighbouring
// vertices are previous and next.
PathPoint CornerOffsetPoint(PathPoint previous, PathPoint v, PathPoint next);

/// \name Polygons
// True when p lies inside the polygon of count vertices, or on its border.
// NOTE: points needs room for count + 1 points: the ring is closed in place
// while the test runs and restored after it.
bool PointInPolygon(int32_t count, PathPoint* points, PathPoint p);
