/*
 * Checks the arithmetic and geometry beneath the path finder: turning points into zone indexes,
 * telling which way a neighbour lies, reading links and border points, and testing segments
 * against obstacles. Zones are numbered row by row, so most cases come down to index = row *
 * zonesPerRow + column. Obstacles refer to their vertices by index into a global table, which the
 * fixture empties before and after a test.
 */
#include "KPathFinder.h"

#include "NavFixtures.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>

namespace {

class PathGridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FreePathMapTables();
        finder->zonesPerRow = 8;
        finder->zoneSize = 250;
    }
    void TearDown() override { FreePathMapTables(); }

    // A square obstacle of VtTable points, its circle as given.
    static ZonePolygon Square(PathPoint corner, int32_t side, PathPoint centre, int32_t radius)
    {
        // The vertices are stored as table indexes from first onwards, in order around the square.
        // The edge from the last back to the first has no entry of its own.
        int32_t first = VtTable.Count();
        VtTable.Push({ corner.x, corner.y });
        VtTable.Push({ corner.x + side, corner.y });
        VtTable.Push({ corner.x + side, corner.y + side });
        VtTable.Push({ corner.x, corner.y + side });
        ZonePolygon polygon;
        polygon.sNum = 4;
        for (int32_t k = 0; k < 4; ++k)
            polygon.vertices[k] = first + k;
        polygon.cX = centre.x;
        polygon.cY = centre.y;
        polygon.nR = radius;
        polygon.isPoly = true;
        return polygon;
    }

    std::unique_ptr<KPathFinder> finder { std::make_unique<KPathFinder>() };
};

TEST_F(PathGridTest, ZoneIndexAtIsNotClamped)
{
    // 260 / 250 is column 1 and 510 / 250 is row 2, so the index is 2 * 8 + 1 = 17.
    EXPECT_EQ(finder->ZoneIndexAt(260, 510), 17);
    EXPECT_EQ(finder->ZoneIndexAt(-10, -10), 0);   // truncated toward zero
    EXPECT_EQ(finder->ZoneIndexAt(2010, 10), 8);   // past the east edge: the next row
    EXPECT_EQ(finder->ZoneIndexAt(10, 2010), 64);   // below the grid
    // Far points stay off the map instead of wrapping onto it.
    finder->zoneSize = 1;
    // Row INT_MAX times 8 does not fit in 32 bits; a wrapped product could land on a valid zone
    // index.
    EXPECT_FALSE(KPathFinder::IsZoneIndex(finder->ZoneIndexAt(INT_MAX, INT_MAX)));
    EXPECT_FALSE(KPathFinder::IsZoneIndex(finder->ZoneIndexAt(INT_MIN, INT_MIN)));

    finder->zonesPerRow = 0;
    // Without a row length the answer is 0, with no division by the zone size.
    EXPECT_EQ(finder->ZoneIndexAt(123456, -99), 0);
}

TEST_F(PathGridTest, ZoneCoordsWritesNothingWithoutAGrid)
{
    int32_t column = -1, row = -1;
    finder->ZoneCoords(17, column, row);
    EXPECT_EQ(column, 1);
    EXPECT_EQ(row, 2);
    finder->zonesPerRow = 0;
    finder->ZoneCoords(5, column, row);
    // Both outputs still hold the values of the call before.
    EXPECT_EQ(column, 1);
    EXPECT_EQ(row, 2);
}

TEST_F(PathGridTest, ZoneDirection)
{
    // With 8 zones per row the index differences -8, +1, +8 and -1 mean north, east, south and
    // west. The last case differs by 2^32 - 1, which wrapped to 32 bits would be -1 and pass for
    // west.
    struct Case {
        int32_t a, b, direction;
    } cases[] = {
        { 9, 1, PD_North }, { 9, 10, PD_East }, { 9, 17, PD_South }, { 9, 8, PD_West }, { 9, 18, PD_None },
        { 9, 9, PD_None },
        { 7, 8, PD_East }, // row ends play no part
        { INT_MIN, INT_MAX, PD_None },
    };
    for (const Case& c : cases)
        EXPECT_EQ(finder->ZoneDirection(c.a, c.b), c.direction) << c.a << " -> " << c.b;
    finder->zonesPerRow = 0;
    EXPECT_EQ(finder->ZoneDirection(9, 10), PD_None);
}

TEST(PathEdgePairs, EdgePairIndex)
{
    // The table is symmetric: (1, 2) and (2, 1) both give 3. A pair therefore does not tell the
    // direction of a crossing, and equal edges give 6, one past the six real pairs.
    const int32_t expected[4][4] = { { 6, 0, 1, 2 }, { 0, 6, 3, 4 }, { 1, 3, 6, 5 }, { 2, 4, 5, 6 } };
    for (int32_t u = 0; u < 4; ++u)
        for (int32_t v = 0; v < 4; ++v)
            EXPECT_EQ(EdgePairIndex(u, v), expected[u][v]) << u << "," << v;
    EXPECT_EQ(EdgePairIndex(2, 1), EP_EastSouth);
    EXPECT_EQ(EdgePairIndex(4, 1), EP_None);
    EXPECT_EQ(EdgePairIndex(-1, 1), EP_None);
}

TEST_F(PathGridTest, LinksAreOneWay)
{
    finder->zones[9].link[PD_East] = true;
    EXPECT_TRUE(finder->ZonesLinked(9, 10));
    // The way back depends on zone 10's own west link, which is not set.
    EXPECT_FALSE(finder->ZonesLinked(10, 9));
    EXPECT_TRUE(finder->ZonesLinked(10, 10));
    EXPECT_FALSE(finder->ZonesLinked(9, 18));     // not adjacent
    EXPECT_FALSE(finder->ZonesLinked(-1, 0));
}

TEST_F(PathGridTest, BorderNodePointIsTheEnteredZonesCrossingPoint)
{
    // Fills index 0 with another point, so that index 1 has to be looked up and not just the first
    // entry.
    PathVtTable.Push({ 1, 2 });
    PathVtTable.Push({ 250, 300 });
    finder->zones[10].node[PD_West] = 1;
    std::optional<PathPoint> entry = finder->BorderNodePoint(9, 10);
    ASSERT_TRUE(entry);
    EXPECT_EQ(*entry, (PathPoint { 250, 300 }));
    // No crossing point on the edge of the zone entered from the north.
    EXPECT_FALSE(finder->BorderNodePoint(2, 10));
    EXPECT_FALSE(finder->BorderNodePoint(9, kZoneCount));
}

TEST_F(PathGridTest, InitZoneGridSetsBoundsAndClosesTheMapsEdges)
{
    finder->zonesPerRow = 3;
    finder->zoneSize = 100;
    // Links start open everywhere, so each closed one found below was closed by InitZoneGrid.
    for (PathZone& zone : finder->zones)
        for (bool& link : zone.link)
            link = true;
    finder->InitZoneGrid();

    const PathZone& middleRight = finder->zones[5];
    EXPECT_EQ(middleRight.index, 5);
    EXPECT_EQ(middleRight.column, 2);
    EXPECT_EQ(middleRight.row, 1);
    EXPECT_EQ(middleRight.minX, 200);
    EXPECT_EQ(middleRight.minY, 100);
    // The bounds are inclusive: 200 + 100 - 1 = 299, and the next zone would start at 300.
    EXPECT_EQ(middleRight.maxX, 299);
    EXPECT_EQ(middleRight.maxY, 199);
    struct Case {
        int32_t zone;
        bool north, east, south, west;
    } cases[] = {
        { 0, false, true, true, false }, { 1, false, true, true, true }, { 2, false, false, true, true },
        { 4, true, true, true, true }, { 5, true, false, true, true }, { 6, true, true, false, false },
        { 8, true, false, false, true },
    };
    for (const Case& c : cases) {
        const bool* link = finder->zones[c.zone].link;
        EXPECT_EQ(link[PD_North], c.north) << c.zone;
        EXPECT_EQ(link[PD_East], c.east) << c.zone;
        EXPECT_EQ(link[PD_South], c.south) << c.zone;
        EXPECT_EQ(link[PD_West], c.west) << c.zone;
    }
    // Zones past the grid are not the grid's.
    EXPECT_TRUE(finder->zones[9].link[PD_North]);
}

TEST_F(PathGridTest, SegmentBlockedByAnObstacle)
{
    PathZone zone;
    // Half the diagonal of a 50-unit square is about 35.4, so a radius of 36 just encloses it.
    zone.polygons.Push(Square({ 100, 100 }, 50, { 125, 125 }, 36));
    EXPECT_TRUE(zone.SegmentBlocked({ 0, 125 }, { 300, 125 }));
    EXPECT_TRUE(zone.SegmentBlocked({ 0, 0 }, { 100, 100 }));     // touching a corner
    // This line passes 35 units from the centre, inside the circle of radius 36, so the edges and
    // not the circle decide that it is clear.
    EXPECT_FALSE(zone.SegmentBlocked({ 0, 90 }, { 300, 90 }));
    // Crossing only the closing edge (100,150)-(100,100).
    EXPECT_TRUE(zone.SegmentBlocked({ 90, 125 }, { 110, 125 }));
    zone.polygons[0].isPoly = false;
    EXPECT_FALSE(zone.SegmentBlocked({ 90, 125 }, { 110, 125 }));

    EXPECT_TRUE(PathZone().polygons.IsEmpty());
    EXPECT_FALSE(PathZone().SegmentBlocked({ 0, 125 }, { 300, 125 }));
}

TEST_F(PathGridTest, AnObstacleWhoseCircleIsFarNeverBlocks)
{
    PathZone zone;
    zone.polygons.Push(Square({ 100, 100 }, 50, { 5000, 5000 }, 10));
    // The segment does cross the square's edges; the circle test comes first and rules the
    // obstacle out.
    EXPECT_FALSE(zone.SegmentBlocked({ 0, 125 }, { 300, 125 }));
    // Fewer than two vertices: nothing to cross.
    zone.polygons[0] = Square({ 100, 100 }, 50, { 125, 125 }, 36);
    zone.polygons[0].sNum = 1;
    // The line runs through the first vertex and within the circle, yet a single vertex makes no
    // edge.
    EXPECT_FALSE(zone.SegmentBlocked({ 0, 100 }, { 300, 100 }));
}

TEST_F(PathGridTest, SegmentBlockedInZonesAsksBoth)
{
    finder->zones[3].polygons.Push(Square({ 100, 100 }, 50, { 125, 125 }, 36));
    EXPECT_TRUE(finder->SegmentBlockedInZones({ 0, 125 }, { 300, 125 }, 2, 3));
    EXPECT_TRUE(finder->SegmentBlockedInZones({ 0, 125 }, { 300, 125 }, 3, 2));
    // Zones 2 and 4 hold no obstacles, so the square in zone 3 does not count.
    EXPECT_FALSE(finder->SegmentBlockedInZones({ 0, 125 }, { 300, 125 }, 2, 4));
}

} // namespace
