#pragma once
// The obstacles of the zones a corner search scans, laid out for its many
// tests of sight: each with the box around its vertices, which no edge of it
// leaves, so a segment whose box misses it crosses none of its edges; and,
// for many obstacles, a grid of cells that lists them, so a segment is
// tested only against those in the cells it passes through. Blocked gives
// what the scanned zones' SegmentBlocked give.
//
// Searches mostly scan the same zones as the one before. While they do, the
// layout is kept and the answers of sight tests between corners are
// remembered: Blocked is a function of the two points and the obstacles
// alone, so a remembered answer is the one the test would give.
//
// The tests from one point are many, and nearly all blocked. From that point
// the edges are laid out by their direction: for a segment from it, the edge
// nearest in that direction is tried first, and when the segment crosses
// that edge and surely comes near its obstacle's circle, the segment is
// blocked; otherwise the whole test is made. The corners are also grouped by
// cells of the plane: when one obstacle near that point hides the box around
// a cell's corners wholly (every segment to the box meets an edge of it and
// surely comes near its circle, shown by a few tests that are linear in the
// box's corners), every corner of the cell is blocked without a test.

#include "KPathFinder.h"

#include <climits>
#include <cstdint>
#include <vector>

class ScannedObstacles {
public:
    struct Corner {
        PathPoint vertex;
        PathPoint corner;     // 2 units outside the vertex
        int32_t vertexZone;
        int32_t zone;         // the scanned zone whose obstacle it is
    };

    // The obstacles of the scanned zones, which must lie on the grid.
    void Load(const KPathFinder& finder, const int32_t* scanned, int32_t scannedCount);
    // As the scanned zones' SegmentBlocked: an edge crossed and the bounding
    // circle touched.
    bool Blocked(PathPoint a, PathPoint b) const;
    // Every vertex of the obstacles in the zones' own order, with its corner.
    const std::vector<Corner>& Corners() const { return m_corners; }
    // The number of the corner point p, for BlockedBetween; -1 when p is no
    // corner's point or no answers are remembered.
    int32_t CornerPointOf(PathPoint p) const;
    // The distinct corner points of Corners(), numbered: by corner, its
    // point's number; the number of the corner point p, or -1.
    int32_t CornerPointCount() const { return int32_t(m_cornerPoints.size()); }
    const std::vector<int32_t>& CornerPointNumbers() const { return m_cornerPointOf; }
    int32_t CornerPointNumberOf(PathPoint p) const;
    // The distinct vertices of Corners(), numbered: by corner, its vertex's
    // number; the number of the vertex at p, or -1.
    int32_t VertexCount() const { return int32_t(m_vertices.size()); }
    const std::vector<int32_t>& VertexNumbers() const { return m_vertexOf; }
    int32_t VertexNumberOf(PathPoint p) const;
    // Blocked(a, b), from the edges laid out by direction from a when they
    // show a blocker.
    bool BlockedFrom(PathPoint a, PathPoint b) const;
    // Blocked(from's corner point, Corners()[to].corner), from a corner
    // point's number (or -1, then tested).
    bool BlockedBetween(int32_t from, PathPoint a, int32_t to) const;
    // True only where Blocked(a, Corners()[to].corner) is: the corner's cell
    // is hidden from a by one obstacle. False says nothing.
    bool CornerHidden(PathPoint a, int32_t to) const;
    // By corner, in CornerWords() words, a bit set for each corner not
    // proven hidden from a (so blocked) and for each whose vertex is off the
    // zones. From a corner point's number (or -1), remembered.
    const uint64_t* CornersToTest(int32_t from, PathPoint a) const;
    size_t CornerWords() const { return m_everyCorner.size(); }

private:
    struct Box {
        int32_t minX;
        int32_t minY;
        int32_t maxX;
        int32_t maxY;
    };
    struct Obstacle {
        Box box { INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN };
        PathPoint centre;
        int32_t radius { 0 };
        int32_t first { 0 };
        int32_t count { 0 };
        bool ring { false };
        int8_t turn { 0 }; // of a ring: 1 when its vertices run counter-clockwise, -1 clockwise
        bool convex { false }; // a ring with every vertex on the inner side of each edge's line, or on it

        bool operator==(const Obstacle& other) const
        {
            return box.minX == other.box.minX && box.minY == other.box.minY && box.maxX == other.box.maxX
                && box.maxY == other.box.maxY && centre == other.centre && radius == other.radius
                && first == other.first && count == other.count && ring == other.ring;
        }
    };

    // The layout read is the one kept: same points, obstacles and corners.
    bool SameAsKept(const std::vector<PathPoint>& points, const std::vector<Obstacle>& obstacles,
                    const std::vector<Corner>& corners) const;
    void NumberCornerPoints();
    // largest: no smaller than any coordinate's magnitude, of a and b too.
    bool BlockedBy(const Obstacle& obstacle, const Box& box, PathPoint a, PathPoint b, int64_t largest) const;
    bool CrossesEdge(const Obstacle& obstacle, PathPoint a, PathPoint b) const;
    int64_t CellOf(int64_t value, int32_t origin) const;
    void Shade(PathPoint a) const;
    void MakeCells();
    void MakeCornerCells();

    std::vector<Obstacle> m_obstacles;
    std::vector<PathPoint> m_points;
    std::vector<Corner> m_corners;
    PathPoint m_origin;
    int64_t m_cellSize { 1 };
    int64_t m_columns { 0 };
    int64_t m_rows { 0 };
    std::vector<int32_t> m_cellStart; // by cell, where its list starts in m_cellItems
    std::vector<int32_t> m_cellItems; // obstacle indices
    std::vector<int32_t> m_fill;
    mutable std::vector<uint32_t> m_visited; // by obstacle, the last visit that tested it
    mutable uint32_t m_visit { 0 };

    // The edges that face m_shadeFrom, and by direction from it the one
    // whose farther end is nearest, with that end's squared distance.
    struct Shadow {
        int32_t obstacle;
        int32_t from;   // the edge's ends in m_points
        int32_t to;
        int32_t wedge;  // in m_wedges, -1 for none or kUnmade
    };
    // Of a shadow's edge u-w, seen from m_shadeFrom as the origin: the edge
    // and its line (for a convex obstacle, the vertices the origin sees it
    // between instead), and two points within SegmentSurelyNearCircle's reach of
    // its obstacle's centre (for segments as steep as kWedgeSlope) near where
    // the tangents from the origin touch the circle of that reach, and their
    // line. A point strictly between both pairs of rays and strictly beyond
    // both lines is blocked.
    struct Line {
        int64_t fromX, fromY; // the ends, from the origin
        int64_t toX, toY;
        int64_t at;           // the cross product (to - from) x (origin - from)
    };
    struct Wedge {
        Line edge;
        Line near;
        bool nearAll;         // the origin is within the reach: any segment comes near
    };
    static constexpr int32_t kDirections = 1024;
    static constexpr int64_t kWedgeSlope = 64;
    static constexpr int32_t kUnmade = -2;
    void MakeWedges() const;
    int32_t WedgeAt(int32_t direction) const;
    int32_t MakeWedge(const Shadow& shadow) const;
    bool BoxHiddenBy(const Box& box, const Wedge& wedge) const;
    mutable std::vector<Wedge> m_wedges;
    mutable std::vector<Shadow> m_shadows;
    mutable std::vector<int32_t> m_shadowOf; // in m_shadows, or -1
    mutable std::vector<int64_t> m_shadowReach;
    mutable PathPoint m_shadeFrom;
    mutable bool m_shaded { false };
    // The largest magnitude of any coordinate of a vertex, corner or centre
    // (and of the faced point), for the margin of SegmentSurelyNearCircle.
    int64_t m_largest { 0 };
    mutable int64_t m_shadeLargest { 0 };

    // The corners by cell: by corner, its cell; by cell, the box around its
    // corners' points, and whether it is hidden from m_shadeFrom (known when
    // its stamp is m_shadeStamp).
    bool CellHidden(size_t cell) const;
    std::vector<int32_t> m_cornerCellOf;
    std::vector<Box> m_cornerBoxes;
    std::vector<int32_t> m_cellCornerStart; // by cell, where its corners start in m_cellCorners
    std::vector<int32_t> m_cellCorners;
    std::vector<int32_t> m_offZoneCorners;
    mutable std::vector<uint64_t> m_toTest;
    std::vector<uint64_t> m_everyCorner;
    // By corner point, while answers are remembered: whether its row of
    // corners to test is made, and the rows (2 MiB at kMostRemembered).
    mutable std::vector<uint8_t> m_rowKnown;
    mutable std::vector<uint64_t> m_rowsToTest;
    mutable std::vector<uint32_t> m_cornerCellStamp;
    mutable std::vector<uint8_t> m_cornerCellHidden;
    mutable uint32_t m_shadeStamp { 0 };

    // The distinct corner points, numbered; by corner, its point's number.
    std::vector<PathPoint> m_cornerPoints;
    std::vector<int32_t> m_cornerPointOf;
    std::vector<int32_t> m_pointSlots;      // open addressing: number + 1, 0 free
    std::vector<PathPoint> m_vertices;
    std::vector<int32_t> m_vertexOf;
    std::vector<int32_t> m_vertexSlots;
    // Two bits for each ordered pair of corner points: unknown, clear or
    // blocked. Kept up to kMostRemembered points (4 MiB).
    static constexpr int32_t kMostRemembered = 4096;
    mutable std::vector<uint8_t> m_answers;
};
