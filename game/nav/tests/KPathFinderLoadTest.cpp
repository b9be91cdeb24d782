/*
 * Checks what loading a path map and its zone files leaves in the finder and in the point and node
 * tables. The helpers build XML trees, the tests write them to a folder and load them, and the
 * results are read back from finder->zones, finder->crossingPaths, VtTable, PathVtTable and
 * NodeTable. Zone files are written before the map, because loading the map also reads the zones
 * it lists. Two rules run through the cases: a bad entry in readable XML is left out or cut short
 * while the load still succeeds, and a file that cannot be read fails its own load and changes
 * nothing.
 */
#include "KPathFinder.h"

#include "NavFixtures.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

// Turns the entries into PathPoint through Point(), so that a whole table can be compared with a
// list of literal points in one expectation.
std::vector<PathPoint> TablePoints(const KArray<PathMapPoint>& table)
{
    std::vector<PathPoint> points;
    for (const PathMapPoint& point : table)
        points.push_back(point.Point());
    return points;
}

std::vector<int32_t> Ints(const KArray<int32_t>& list) { return { list.begin(), list.end() }; }

// The loader makes l * parts zones a row, each w / parts units wide: Grid(600, 1, 3) gives 3 zones
// a row of 200 units.
XmlNode Grid(int64_t w, int64_t l, int64_t parts)
{
    return XmlNode("Pic").Set("w", w).Set("l", l).Set("pZoneNum", parts);
}

// count points (k, 2k) and count nodes, each its neighbours' predecessor.
XmlNode NumberedPoints(const std::string& section, int32_t count)
{
    std::vector<PathPoint> points;
    for (int32_t k = 0; k < count; ++k)
        points.push_back({ k, 2 * k });
    return PointSection(section, points);
}
XmlNode NumberedNodes(int32_t count)
{
    XmlNode info("PathInfo");
    info.Set("Folder", "Map01\\");
    // Node 0 has no predecessor and names node 1 instead, so every neighbour is a valid index as
    // long as count is at least 2.
    for (int32_t k = 0; k < count; ++k)
        info.Add(NodeElement(k, k % 2 == 0, { k == 0 ? 1 : k - 1 }));
    return info;
}

// The fixture map: 3 x 3 zones of 200 units, a square obstacle in zone 4,
// 50 path points and 50 nodes, and zone files for the zones 0, 1 and 4.
XmlNode FixtureMap(std::vector<int32_t> zones = { 0, 1, 4, 8 })
{
    return XmlNode("PathMap")
        .Add(Grid(600, 1, 3))
        .Add(PointSection("Vt", { { 450, 450 }, { 550, 450 }, { 550, 550 }, { 450, 550 } }))
        .Add(NumberedPoints("PathVt", 50))
        .Add(NumberedNodes(50))
        .Add(ZoneList(zones));
}

// The order of the edges matters: the loader takes the rows by position as north, east, south and
// west, so a test must keep a place for an edge it has nothing to say about.
XmlNode DirInfo(std::vector<XmlNode> edges)
{
    XmlNode section("DirInfo");
    for (XmlNode& edge : edges)
        section.Add(std::move(edge));
    return section;
}


// Adds to NavTest the zone files that go with FixtureMap. A test that needs them calls
// WriteFixtureZones before LoadMap; a test with zones of its own writes those instead.
class PathMapTest : public NavTest {
protected:
    void WriteFixtureZones()
    {
        // Zone 0 tries to open its north edge, which faces off the map.
        WriteZone(0, XmlNode("Zone").Add(XmlNode("PathIndex").Add(XmlNode("A").Set("id", 3)).Add(XmlNode("A").Set("id", 4)))
                         .Add(DirInfo({ XmlNode("A").Set("N", 1).Set("node", 5).Set("inNode", 6),
                                        XmlNode("A").Set("E", 1).Set("node", 12).Set("inNode", 40),
                                        XmlNode("A").Set("S", 0).Set("node", 7).Set("inNode", 9),
                                        XmlNode("A").Set("W", 0) })));
        WriteZone(1, XmlNode("Zone").Add(XmlNode("AllPath").Add(CrossingElement(EP_EastSouth, { 20, 21 }))));
        // The square's corners lie about 70.7 units from its centre (50 times the root of 2), so a
        // radius of 71, which is what remains of 71.5 once read, still encloses them.
        WriteZone(4, XmlNode("Zone").Add(XmlNode("zPolygon").Add(PolygonElement(true, { 0, 1, 2, 3 }, { 500, 500 }, "71.5"))));
    }
};

TEST_F(PathMapTest, AMapWithoutPicPutsEveryPointInZone0)
{
    EXPECT_TRUE(LoadMap(XmlNode("Root").Add(PointSection("Vt", { { 1, 2 } }))));
    EXPECT_EQ(finder->zonesPerRow, 0);
    EXPECT_EQ(finder->zoneSize, 0);
    // With no zones a row there is nothing to divide by, so any position, even one far off or
    // negative, falls in zone 0.
    EXPECT_EQ(finder->ZoneIndexAt(5000, -5000), 0);
    EXPECT_EQ(TablePoints(VtTable), (std::vector<PathPoint> { { 1, 2 } }));
}

TEST_F(PathMapTest, PicSetsTheGrid)
{
    EXPECT_TRUE(LoadMap(XmlNode("Root").Add(Grid(1000, 2, 4))));
    EXPECT_EQ(finder->zonesPerRow, 8);
    EXPECT_EQ(finder->zoneSize, 250);
    // Zone 63 is the last of 8 x 8, in column 7: it starts at 7 * 250 = 1750 and its last unit is
    // 1750 + 249 = 1999. The bounds are inclusive.
    EXPECT_EQ(finder->zones[63].maxX, 1999);
}

TEST_F(PathMapTest, AGridThatCannotWorkIsLeftOut)
{
    // Each grid fails in its own arithmetic: 1000 / 0 has no result, 2 * -4 and -2 * 4 alike would
    // make a negative row, INT_MAX * 4 does not fit in 32 bits, 3 / 4 rounds down to zones of 0
    // units, and INT_MIN / -1 overflows. The map itself still loads, with the grid left at zero.
    struct Case {
        const char* what;
        XmlNode pic;
    } cases[] = {
        { "no pZoneNum", XmlNode("Pic").Set("w", 1000).Set("l", 2) },
        { "pZoneNum 0", Grid(1000, 2, 0) },
        { "53 zones a row", Grid(5300, 53, 1) },
        { "a negative row", Grid(1000, -2, 4) },
        { "an overflowing row", Grid(1000, INT_MAX, 4) },
        { "zones of no size", Grid(3, 2, 4) },
        { "an overflowing size", Grid(INT_MIN, 1, -1) },
    };
    for (const Case& c : cases) {
        // A new finder for each case, so that a zero found afterwards comes from this load and not
        // from the one before.
        finder = std::make_unique<KPathFinder>();
        EXPECT_TRUE(LoadMap(XmlNode("Root").Add(c.pic))) << c.what;
        EXPECT_EQ(finder->zonesPerRow, 0) << c.what;
        EXPECT_EQ(finder->ZoneIndexAt(1000, 1000), 0) << c.what;
    }
}

TEST_F(PathMapTest, PointSectionsReadEveryElementAfterTheFirstA)
{
    // The B before the first A is skipped, but after that A the element's name no longer counts.
    // Other has no coordinates and becomes (0, 0), so nothing is carried over from the point
    // before it, and "4z" is read up to its first non-digit, as 4.
    XmlNode vt("Vt");
    vt.Add(XmlNode("B").Set("x", 9).Set("y", 9))
        .Add(XmlNode("A").Set("x", 1).Set("y", 2))
        .Add(XmlNode("Other"))
        .Add(XmlNode("A").Set("x", -3).Set("y", "4z"));
    EXPECT_TRUE(LoadMap(XmlNode("Root").Add(vt).Add(PointSection("PathVt", { { 7, 8 } }))));
    EXPECT_EQ(TablePoints(VtTable), (std::vector<PathPoint> { { 1, 2 }, { 0, 0 }, { -3, 4 } }));
    EXPECT_EQ(TablePoints(PathVtTable), (std::vector<PathPoint> { { 7, 8 } }));
}

TEST_F(PathMapTest, NodePathsCarryOmittedValuesOverExceptAdj)
{
    XmlNode info("PathInfo");
    info.Set("Folder", "Map01\\")
        .Add(XmlNode("Skipped").Set("id", 99))
        .Add(XmlNode("NodePath").Set("id", 0).Set("pos", 5).Set("adj", 1).Set("num", 3).Set("i0", 1).Set("i1", 2).Set("i2", 3))
        .Add(XmlNode("NodePath").Set("id", 1).Set("num", 3).Set("i0", 7).Set("i2", 9))
        .Add(XmlNode("Other").Set("adj", 2));
    EXPECT_TRUE(LoadMap(XmlNode("Root").Add(info)));
    EXPECT_STREQ(finder->folder.Text(), "Map01\\");
    ASSERT_EQ(NodeTable.Count(), 3);
    // The second node gives only id, num, i0 and i2. Its pos 5 and its middle neighbour 2 come
    // from the node before, while adj falls back to false although that node had it set.
    const PathNodeEntry& second = NodeTable[1];
    EXPECT_EQ(second.id, 1);
    EXPECT_EQ(second.pos, 5);
    EXPECT_FALSE(second.adj);
    EXPECT_EQ(second.num, 3);
    EXPECT_EQ(std::vector<int32_t>(second.neighbours, second.neighbours + 3), (std::vector<int32_t> { 7, 2, 9 }));
    // An element of another name is a node too, with everything carried over.
    EXPECT_EQ(NodeTable[2].id, 1);
    // The element gives adj as 2: any value but zero counts as true here, not just 1.
    EXPECT_TRUE(NodeTable[2].adj);
    EXPECT_EQ(NodeTable[2].neighbours[0], 7);
    EXPECT_TRUE(NodeTable[0].adj);
}

TEST_F(PathMapTest, ANodeKeepsNoMoreNeighboursThanItHolds)
{
    XmlNode node("NodePath");
    node.Set("id", 0).Set("num", 300);
    // Neighbour k has the value k + 1, so the last one kept must equal kMaxNodeNeighbours. This
    // shows that the list is cut at its end and not shifted.
    for (int32_t k = 0; k < 300; ++k)
        node.Set("i" + std::to_string(k), k + 1);
    EXPECT_TRUE(LoadMap(XmlNode("Root").Add(XmlNode("PathInfo").Add(node))));
    ASSERT_EQ(NodeTable.Count(), 1);
    EXPECT_EQ(NodeTable[0].num, kMaxNodeNeighbours);
    EXPECT_EQ(NodeTable[0].neighbours[kMaxNodeNeighbours - 1], kMaxNodeNeighbours);
}

TEST_F(PathMapTest, AMapThatCannotBeReadChangesNothing)
{
    EXPECT_FALSE(finder->LoadPathMap("absent.xml"));
    // The Pic here is a valid grid of 8 zones a row, and only the closing tags are wrong. If the
    // loader applied elements as it met them, zonesPerRow would be 8 and not 0.
    folder.Write("broken.xml", "<Root><Pic w=\"1000\" l=\"2\" pZoneNum=\"4\"><Vt></Root>");
    EXPECT_FALSE(finder->LoadPathMap("broken.xml"));
    EXPECT_EQ(finder->zonesPerRow, 0);
    EXPECT_TRUE(VtTable.IsEmpty());
    EXPECT_EQ(finder->zones[0].index, 0);
    EXPECT_EQ(finder->zones[1].index, 0);   // the grid was not set up
}

TEST_F(PathMapTest, TheFixtureMapLoadsWithItsTablesAndZones)
{
    WriteFixtureZones();
    EXPECT_TRUE(LoadMap(FixtureMap()));
    EXPECT_EQ(finder->zonesPerRow, 3);
    EXPECT_EQ(finder->zoneSize, 200);
    EXPECT_EQ(VtTable.Count(), 4);
    EXPECT_EQ(PathVtTable.Count(), 50);
    EXPECT_EQ(PathVtTable[12].Point(), (PathPoint { 12, 24 }));
    EXPECT_EQ(NodeTable.Count(), 50);
    EXPECT_EQ(NodeTable[7].neighbours[0], 6);

    const PathZone& zone0 = finder->zones[0];
    EXPECT_EQ(Ints(zone0.pathIndex), (std::vector<int32_t> { 3, 4 }));
    EXPECT_FALSE(zone0.link[PD_North]) << "an edge of the map stays closed";
    // The row's N is 1, so its node and inNode are kept although the link is refused. A row whose
    // flag is 0 loses its node, as the south edge does in DirInfoRows.
    EXPECT_EQ(zone0.node[PD_North], 5);
    EXPECT_EQ(zone0.inNode[PD_North], 6);

    // Crossing paths lie in one flat array, kEdgePairCount slots for each zone, so a slot is found
    // at zone * kEdgePairCount + pair.
    const CrossingPath& eastSouth = finder->crossingPaths[1 * kEdgePairCount + EP_EastSouth];
    EXPECT_EQ(eastSouth.count, 2);
    EXPECT_EQ(eastSouth.ids[0], 20);
    EXPECT_EQ(eastSouth.ids[1], 21);
    EXPECT_EQ(finder->crossingPaths[1 * kEdgePairCount + EP_NorthEast].count, 0);

    const PathZone& zone4 = finder->zones[4];
    ASSERT_EQ(zone4.polygons.Count(), 1);
    EXPECT_EQ(zone4.polygons[0].nR, 71);
    EXPECT_EQ(zone4.minX, 200);
    EXPECT_EQ(zone4.maxY, 399);
    // The line y = 500 crosses the square's sides at x = 450 and x = 550. The line y = 420 passes
    // 30 units outside the side at y = 450, and at 80 units from the centre it misses the circle
    // of 71 too. The square lies beyond zone 4's own bounds of 200 to 399, so the answer follows
    // from the zone's polygons and not from its box.
    EXPECT_TRUE(zone4.SegmentBlocked({ 400, 500 }, { 599, 500 }));
    EXPECT_FALSE(zone4.SegmentBlocked({ 400, 420 }, { 599, 420 }));

    // Zone 8 has no file: its initial record.
    const PathZone& zone8 = finder->zones[8];
    EXPECT_EQ(zone8.index, 8);
    EXPECT_EQ(zone8.link[PD_North], false);
    EXPECT_EQ(zone8.node[PD_West], -1);
    EXPECT_EQ(zone8.inNode[PD_West], -1);
    EXPECT_EQ(zone8.g, 1.0f);
    EXPECT_EQ(zone8.parent, -1);
    EXPECT_TRUE(zone8.pathIndex.IsEmpty());
    EXPECT_TRUE(zone8.polygons.IsEmpty());
}

TEST_F(PathMapTest, ZoneListEntriesWithoutAnIdRepeatTheOneBefore)
{
    WriteFixtureZones();
    XmlNode zones("ZoneInfo");
    zones.Add(XmlNode("A"))                       // no zone yet: nothing read
        .Add(XmlNode("A").Set("id", 0))
        .Add(XmlNode("B"))                        // zone 0 again
        .Add(XmlNode("A").Set("id", 5000))        // off the grid
        .Add(XmlNode("A").Set("id", -1));
    XmlNode map = FixtureMap({});
    // FixtureMap adds the zone list last, so the last child is the one to replace. An element
    // added after it there would break this test.
    map.children.back() = zones;
    EXPECT_TRUE(LoadMap(map));
    // Zone 0 is read twice, and the second reading appends to pathIndex instead of replacing it.
    // The entries off the grid are passed over without failing the load.
    EXPECT_EQ(Ints(finder->zones[0].pathIndex), (std::vector<int32_t> { 3, 4, 3, 4 }));
}

TEST_F(PathMapTest, DirInfoRows)
{
    WriteFixtureZones();
    EXPECT_TRUE(LoadMap(FixtureMap()));
    const PathZone& zone = finder->zones[0];
    // E 1, node 12, inNode 40.
    EXPECT_TRUE(zone.link[PD_East]);
    EXPECT_EQ(zone.node[PD_East], 12);
    EXPECT_EQ(zone.inNode[PD_East], 40);
    // S 0, node 7, inNode 9: no crossing point without a link; the border node still.
    EXPECT_FALSE(zone.link[PD_South]);
    EXPECT_EQ(zone.node[PD_South], -1);
    EXPECT_EQ(zone.inNode[PD_South], 9);
    EXPECT_FALSE(zone.link[PD_West]);
    // The west row gives no inNode and gets -1, not the 9 of the south row before it: these rows
    // carry nothing over, unlike polygons and nodes.
    EXPECT_EQ(zone.inNode[PD_West], -1);
}

TEST_F(PathMapTest, DirInfoKeepsToFourEdgesAndToTheTables)
{
    // The empty first element holds the north edge's place. The fixture's tables have 50 entries,
    // so 49 is the last valid index and 50 the first one past the end. Each index is checked by
    // itself: the west row loses its node of -7 but keeps its inNode of 2.
    WriteZone(0, XmlNode("Zone").Add(DirInfo({ XmlNode("A"), XmlNode("A").Set("E", 1).Set("node", 50).Set("inNode", 50),
                                               XmlNode("A").Set("S", 1).Set("node", 49).Set("inNode", -1),
                                               XmlNode("A").Set("W", 1).Set("node", -7).Set("inNode", 2),
                                               XmlNode("A").Set("N", 1).Set("node", 1).Set("inNode", 1) })));
    EXPECT_TRUE(LoadMap(FixtureMap({ 0 })));
    const PathZone& zone = finder->zones[0];
    // Indices past the tables are left out.
    EXPECT_TRUE(zone.link[PD_East]);
    EXPECT_EQ(zone.node[PD_East], -1);
    EXPECT_EQ(zone.inNode[PD_East], -1);
    EXPECT_EQ(zone.node[PD_South], 49);
    EXPECT_EQ(zone.node[PD_West], -1);
    EXPECT_EQ(zone.inNode[PD_West], 2);
    // A fifth element is no edge.
    EXPECT_EQ(zone.inNode[PD_North], -1);
}

TEST_F(PathMapTest, PolygonsCarryOmittedValuesOver)
{
    XmlNode polygons("zPolygon");
    polygons.Add(PolygonElement(false, { 0, 1, 2, 3 }, { 500, 510 }, "12.9"))
        .Add(XmlNode("Poly").Set("sNum", 4).Add(XmlNode("ID").Set("id", 3)).Add(XmlNode("Other")))
        .Add(XmlNode("Poly").Set("isPoly", 1).Set("sNum", 3).Set("nR", "-3.7"));
    WriteZone(4, XmlNode("Zone").Add(polygons));
    EXPECT_TRUE(LoadMap(FixtureMap()));
    const KArray<ZonePolygon>& read = finder->zones[4].polygons;
    ASSERT_EQ(read.Count(), 3);
    EXPECT_FALSE(read[0].isPoly);
    // Radii are cut towards zero and not rounded: 12.9 gives 12, and -3.7 below gives -3.
    EXPECT_EQ(read[0].nR, 12);
    const ZonePolygon& second = read[1];
    EXPECT_FALSE(second.isPoly);
    EXPECT_EQ(second.cX, 500);
    EXPECT_EQ(second.cY, 510);
    EXPECT_EQ(second.nR, 12);
    // The first "ID" is vertex 0, the element after it vertex 1 (no id: kept).
    EXPECT_EQ(std::vector<int32_t>(second.vertices, second.vertices + 4), (std::vector<int32_t> { 3, 1, 2, 3 }));
    EXPECT_TRUE(read[2].isPoly);
    EXPECT_EQ(read[2].sNum, 3);
    EXPECT_EQ(read[2].nR, -3);
}

TEST_F(PathMapTest, APolygonStartsClosedAndKeepsToItsRoomAndToTheTable)
{
    std::vector<int32_t> many(200, 1);
    // All the other vertices are 1, so finding the 2 in the last slot kept shows that the list is
    // cut right after index 127.
    many[127] = 2;
    XmlNode polygons("zPolygon");
    polygons.Add(XmlNode("Poly").Set("sNum", 2).Add(XmlNode("ID").Set("id", 0)).Add(XmlNode("ID").Set("id", 1)))
        .Add(PolygonElement(true, many, { 0, 0 }, "1"))
        .Add(PolygonElement(true, { 0, 4 }, { 0, 0 }, "1"));   // vertex 4 is not in VtTable
    WriteZone(4, XmlNode("Zone").Add(polygons));
    EXPECT_TRUE(LoadMap(FixtureMap()));
    const KArray<ZonePolygon>& read = finder->zones[4].polygons;
    // The polygon that names vertex 4 is dropped whole, since VtTable holds only 0 to 3, whereas
    // the one with too many vertices is kept and shortened.
    ASSERT_EQ(read.Count(), 2);
    EXPECT_TRUE(read[0].isPoly);
    EXPECT_EQ(read[1].sNum, kMaxPolygonVertices);
    EXPECT_EQ(read[1].vertices[kMaxPolygonVertices - 1], 2);
}

TEST_F(PathMapTest, CrossingPaths)
{
    XmlNode paths("AllPath");
    paths.Add(CrossingElement(EP_EastSouth, { 30, 31 }))
        .Add(XmlNode("A").Set("num", 1).Set("n0", 8))           // no dir: {N,E}
        .Add(XmlNode("A").Set("dir", EP_EastSouth).Set("n1", 33)) // no num: the count it has
        .Add(CrossingElement(6, { 1 }))
        .Add(CrossingElement(-1, { 1 }))
        .Add(CrossingElement(EP_SouthWest, std::vector<int32_t>(150, 4)))
        .Add(CrossingElement(EP_NorthSouth, { 1, 2, 50 }));       // 50 is not in PathVtTable
    WriteZone(4, XmlNode("Zone").Add(paths));
    EXPECT_TRUE(LoadMap(FixtureMap()));
    const CrossingPath* zone4 = &finder->crossingPaths[4 * kEdgePairCount];
    // Two elements name this pair and write to the same slot: the first sets 30 and 31, the later
    // one replaces only the second id.
    EXPECT_EQ(zone4[EP_EastSouth].count, 2);
    EXPECT_EQ(zone4[EP_EastSouth].ids[0], 30);
    EXPECT_EQ(zone4[EP_EastSouth].ids[1], 33);
    EXPECT_EQ(zone4[EP_NorthEast].count, 1);
    EXPECT_EQ(zone4[EP_NorthEast].ids[0], 8);
    EXPECT_EQ(zone4[EP_SouthWest].count, kMaxCrossingIds);
    // One id outside PathVtTable empties the whole path, though 1 and 2 are valid.
    EXPECT_EQ(zone4[EP_NorthSouth].count, 0);
    // Four edges make six pairs, so a dir of 6 in zone 4 would land on the first slot of zone 5.
    // That slot must still be empty.
    EXPECT_EQ(finder->crossingPaths[5 * kEdgePairCount].count, 0);
}

TEST_F(PathMapTest, ZoneFilesAreFoundWhateverTheirLetterCase)
{
    // The folder and file names differ in case from the table/Map01/zone1.zif that the loader
    // looks for, which matters on file systems that tell upper from lower case.
    folder.Write("TABLE/map01/Zone1.ZIF",
                 XmlDocument(XmlNode("Zone").Add(XmlNode("PathIndex").Add(XmlNode("A").Set("id", 9)))));
    EXPECT_TRUE(LoadMap(FixtureMap({ 1 })));
    EXPECT_EQ(Ints(finder->zones[1].pathIndex), (std::vector<int32_t> { 9 }));
}

TEST_F(PathMapTest, AZoneFileThatCannotBeReadChangesNothing)
{
    WriteFixtureZones();
    EXPECT_TRUE(LoadMap(FixtureMap()));
    // PathIndex is never closed. The id 7 before the error is well formed, yet it must not reach
    // pathIndex.
    folder.Write("table/Map01/zone0.zif", "<Zone><PathIndex><A id=\"7\"/></Zone>");
    EXPECT_FALSE(finder->LoadZone(0));
    // Zone 8 has no file, so loading it alone fails, while the map that lists it loaded with
    // success above. The next two indices lie just outside the range of zones.
    EXPECT_FALSE(finder->LoadZone(8));
    EXPECT_FALSE(finder->LoadZone(kZoneCount));
    EXPECT_FALSE(finder->LoadZone(-1));
    EXPECT_EQ(Ints(finder->zones[0].pathIndex), (std::vector<int32_t> { 3, 4 }));
    // A node index past NodeTable is left out.
    WriteZone(2, XmlNode("Zone").Add(XmlNode("PathIndex").Add(XmlNode("A").Set("id", 50)).Add(XmlNode("A"))));
    EXPECT_TRUE(finder->LoadZone(2));
    // The id 50 is dropped, and the element without an id reads as 0, which is a valid node and is
    // kept.
    EXPECT_EQ(Ints(finder->zones[2].pathIndex), (std::vector<int32_t> { 0 }));
}

} // namespace
