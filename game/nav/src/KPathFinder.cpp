/*
 * Keeps the path map's tables and answers the grid questions route building asks: which zone holds
 * a point, how two zones touch, where their border is crossed and whether a segment hits an
 * obstacle. Zones are numbered row by row, so neighbours differ by 1 or by zonesPerRow, and place
 * and direction follow from the index. LoadPathMap fills the tables and zones and runs
 * InitZoneGrid last. A zonesPerRow of 0 means there is no grid.
 */
#include "KPathFinder.h"

#include "PathNumbers.h"

// The tables first: the path finder is built after them and gone before them.
KArray<PathMapPoint> VtTable;
KArray<PathMapPoint> PathVtTable;
KArray<PathNodeEntry> NodeTable;

KPathFinder PathFinder;

// The zones keep their indices into these tables, and SegmentBlocked uses them unchecked, so no
// search may follow.
void FreePathMapTables()
{
    VtTable.Destroy();
    PathVtTable.Destroy();
    NodeTable.Destroy();
}

void KPathFinder::InitZoneGrid()
{
    for (int32_t row = 0; row < zonesPerRow; ++row) {
        for (int32_t column = 0; column < zonesPerRow; ++column) {
            int32_t index = row * zonesPerRow + column;
            PathZone& zone = zones[index];
            // A zone file cannot open an edge of the map toward the outside.
            if (row == 0)
                zone.link[PD_North] = false;
            if (row == zonesPerRow - 1)
                zone.link[PD_South] = false;
            if (column == 0)
                zone.link[PD_West] = false;
            if (column == zonesPerRow - 1)
                zone.link[PD_East] = false;
            zone.index = index;
            zone.column = column;
            zone.row = row;
            // Bounds are inclusive: with a zoneSize of 100, column 2 spans 200 to 299 and column 3
            // starts at 300.
            zone.minX = ClampToInt32(int64_t(column) * zoneSize);
            zone.minY = ClampToInt32(int64_t(row) * zoneSize);
            zone.maxX = ClampToInt32(int64_t(column + 1) * zoneSize - 1);
            zone.maxY = ClampToInt32(int64_t(row + 1) * zoneSize - 1);
        }
    }
}

int32_t KPathFinder::ZoneIndexAt(int32_t x, int32_t y) const
{
    // Without a grid zoneSize may be 0 too, so this also prevents a division by zero.
    if (zonesPerRow == 0)
        return 0;
    // With zoneSize 100 and 10 zones a row, point (250, 130) gives 1 * 10 + 2 = 12.
    return ClampToInt32(int64_t(y) / zoneSize * zonesPerRow + int64_t(x) / zoneSize);
}

void KPathFinder::ZoneCoords(int32_t zone, int32_t& column, int32_t& row) const
{
    if (zonesPerRow == 0)
        return;
    column = zone % zonesPerRow;
    row = zone / zonesPerRow;
}

// Compares indices alone: with 10 zones a row, 9 to 10 counts as east although the row ends there.
// ZonesLinked still refuses that pair, because InitZoneGrid closed the east edge of 9.
int32_t KPathFinder::ZoneDirection(int32_t a, int32_t b) const
{
    if (zonesPerRow == 0)
        return PD_None;
    int64_t from = a, to = b;
    if (to == from - 1)
        return PD_West;
    if (to == from + 1)
        return PD_East;
    if (to == from - zonesPerRow)
        return PD_North;
    if (to == from + zonesPerRow)
        return PD_South;
    return PD_None;
}

bool KPathFinder::ZonesLinked(int32_t a, int32_t b) const
{
    if (a == b)
        return true;
    int32_t direction = ZoneDirection(a, b);
    return direction != PD_None && IsZoneIndex(a) && zones[a].link[direction];
}

std::optional<PathPoint> KPathFinder::BorderNodePoint(int32_t a, int32_t b) const
{
    if (!IsZoneIndex(b))
        return std::nullopt;
    // The point is stored with b's edge facing a: going east from a reads b's west entry.
    int32_t crossing = zones[b].node[OppositeDirection(ZoneDirection(a, b))];
    if (crossing < 0 || crossing >= PathVtTable.Count())
        return std::nullopt;
    return PathVtTable[crossing].Point();
}

bool KPathFinder::SegmentBlockedInZones(PathPoint a, PathPoint b, int32_t z1, int32_t z2) const
{
    return (IsZoneIndex(z1) && zones[z1].SegmentBlocked(a, b)) || (IsZoneIndex(z2) && zones[z2].SegmentBlocked(a, b));
}

bool PathZone::SegmentBlocked(PathPoint a, PathPoint b) const
{
    // The zone files' vertex indices were checked against VtTable when read.
    for (const ZonePolygon& polygon : polygons) {
        // The cheap circle test spares most far obstacles the edge-by-edge one.
        if (!SegmentNearCircle(a, b, { polygon.cX, polygon.cY }, polygon.nR))
            continue;
        auto vertex = [&](int32_t k) { return VtTable[polygon.vertices[k]].Point(); };
        for (int32_t j = 0; j + 1 < polygon.sNum; ++j)
            if (SegmentsIntersect(a, b, vertex(j), vertex(j + 1)))
                return true;
        // Open chains have no closing edge, and with two vertices it would repeat the single edge.
        if (polygon.isPoly && polygon.sNum >= 3 && SegmentsIntersect(a, b, vertex(polygon.sNum - 1), vertex(0)))
            return true;
    }
    return false;
}

int32_t EdgePairIndex(int32_t u, int32_t v)
{
    // By the lower edge, then the higher: {0,1} 0, {0,2} 1, ... {2,3} 5.
    static constexpr int32_t kPairs[4][4] = {
        { EP_None, EP_NorthEast, EP_NorthSouth, EP_NorthWest },
        { EP_NorthEast, EP_None, EP_EastSouth, EP_EastWest },
        { EP_NorthSouth, EP_EastSouth, EP_None, EP_SouthWest },
        { EP_NorthWest, EP_EastWest, EP_SouthWest, EP_None },
    };
    if (u < 0 || u > 3 || v < 0 || v > 3)
        return EP_None;
    return kPairs[u][v];
}

int32_t OppositeDirection(int32_t d) { return d >= 2 ? d - 2 : d + 2; }
