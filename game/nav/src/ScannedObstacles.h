#pragma once
// The obstacles of the zones a corner search scans, laid out for its many
// tests of sight: each with the box around its vertices, which no edge of it
// leaves, so a segment whose box misses it crosses none of its edges; and,
// for many obstacles, a grid of cells that lists them, so a segment is
// tested only against those in the cells it passes through. Blocked gives
// what the scanned zones' SegmentBlocked give.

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
    };

    bool BlockedBy(const Obstacle& obstacle, const Box& box, PathPoint a, PathPoint b) const;
    bool CrossesEdge(const Obstacle& obstacle, PathPoint a, PathPoint b) const;
    int64_t CellOf(int64_t value, int32_t origin) const;
    void MakeCells();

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
};
