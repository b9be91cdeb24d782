/*
 * Writes region files into a temporary folder, loads them into a region map and checks what the
 * map answers for points and what it does as a player walks. Load reads the XML, Build spreads the
 * regions over the level's grid of cells, and Update follows a position, setting the table zone,
 * asking for music and reporting region changes. Clear comes before a new Load but keeps the level
 * name, rule, music and unit pictures. The fixture swaps in its own engine, music device, report
 * handler and working folder, and puts the previous ones back afterwards.
 */
#include "KRegionMap.h"

#include "AutoTable.h"
#include "KAudioDevice.h"
#include "KClient.h"
#include "KEngine.h"
#include "KLevel.h"
#include "KName.h"
#include "KObjectManager.h"
#include "KTexture.h"
#include "MadeObjects.h"
#include "NavFixtures.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Stands in for the music device and keeps the requested names in order. Repeated requests for the
// same file are listed too, so the tests see what the map asks for, not what would change in the
// music.
class MusicRecorder : public KAudioDevice {
public:
    bool PlayStream(const char* file) override
    {
        played.emplace_back(file);
        return true;
    }
    std::vector<std::string> played;
};

struct RegionChange {
    std::string name;
    int32_t rule;
    // Lets whole vectors of changes be compared with EXPECT_EQ.
    bool operator==(const RegionChange&) const = default;
};
// GoogleTest finds this by argument-dependent lookup and uses it to print changes in failure
// messages.
void PrintTo(const RegionChange& change, std::ostream* out) { *out << "(\"" << change.name << "\", " << change.rule << ")"; }

// The installed report handler captures nothing, so it reaches its list through this variable.
// SetUp and TearDown both empty it, which keeps one test's changes out of the next.
std::vector<RegionChange> gChanges;

// A region element: name, rectangle, then optional extras.
XmlNode RegionElement(const std::string& name, float minx, float miny, float maxx, float maxy)
{
    XmlNode region("Region");
    region.Set("name", name);
    // std::to_string writes six decimals, so -50 goes into the file as "-50.000000".
    region.Set("minx", std::to_string(minx)).Set("miny", std::to_string(miny));
    region.Set("maxx", std::to_string(maxx)).Set("maxy", std::to_string(maxy));
    return region;
}

// A file for the 4 x 4 level of 100-unit sectors (-200 .. 200 on each axis).
class KRegionMapTest : public ::testing::Test, protected MadeObjects {
protected:
    void SetUp() override
    {
        // Names come up first, then the texture class, then the registry is finished; TearDown
        // shuts the names down last, after the made objects are gone.
        InitNames();
        KTexture::StaticClass();
        FinishClassRegistry();
        previousFolder = std::filesystem::current_path();
        // Load finds its files under "Table/Regions" relative to the working folder, so the test
        // has to run inside the temporary one.
        std::filesystem::current_path(folder.Path());
        previousEngine = TheEngine;
        TheEngine = &engine;
        engine.client = &client;
        client.audioDevice = &music;
        previousReport = InstallRegionChangeReport([](const KString& name, int32_t rule) {
            gChanges.push_back({ name.Text(), rule });
        });
        gChanges.clear();
        previousZone = AutoTableZoneId;
        // Four sectors of 100 units centred on the origin give cell columns and rows -2 to 1.
        level.width = 4;
        level.length = 4;
        level.zoneSize = 100;
    }
    void TearDown() override
    {
        // The map is emptied while the engine, the level and the made textures still exist.
        map.Clear();
        SetAutoTableZone(previousZone);
        InstallRegionChangeReport(previousReport);
        gChanges.clear();
        // music is declared after client and so is destroyed before it; the client must not keep a
        // pointer to it.
        client.audioDevice = nullptr;
        engine.client = nullptr;
        TheEngine = previousEngine;
        // Leaves the temporary folder before the object that manages it is destroyed.
        std::filesystem::current_path(previousFolder);
        DeleteMade();
        ShutdownNames();
    }

    void WriteMap(const std::string& name, const XmlNode& root)
    {
        folder.Write("Table/Regions/" + name + ".xml", root.Text());
    }
    // Writes, clears, loads and builds as the play state does.
    void Enter(const XmlNode& root)
    {
        WriteMap("m", root);
        // Clear does not reset everything: a second Enter in one test starts with the first file's
        // default music and unit pictures unless the new file replaces them.
        map.Clear();
        map.Load("m");
        map.Build(&level);
    }
    static XmlNode Root(const std::string& level = "Level1", int32_t rule = 3)
    {
        XmlNode root("RegionMap");
        return root.Set("client_map", level).Set("player_rule", rule);
    }
    // The height of 55 has no bearing on the result, since regions are rectangles in x and y.
    void Walk(float x, float y) { map.Update({ x, y, 55 }); }

    TempFolder folder;
    std::filesystem::path previousFolder;
    KEngine engine;
    KClient client;
    MusicRecorder music;
    KEngine* previousEngine { nullptr };
    RegionChangeReport previousReport { nullptr };
    int32_t previousZone { 0 };
    KLevel level;
    KRegionMap map;
};

TEST_F(KRegionMapTest, ReadsTheRootTheRegionsAndTheirDefaults)
{
    XmlNode regions("Regions");
    regions.Add(XmlNode("DefaultBackground").Set("music", "Music\\field.mp3"));
    regions.Add(RegionElement("Town", -50, -50, 50, 50)
                    .Set("zone", 4).Set("client_map", 2).Set("player_rule", 1).Set("force", 7)
                    .Set("client_music", "Music\\town.mp3"));
    regions.Add(RegionElement("", 0, 0, 10, 10));
    regions.Add(XmlNode("Other").Set("name", "x"));
    regions.Add(RegionElement("Field", 60, 60, 90, 90).Set("client_map", 300));
    XmlNode maps("ClientMaps");
    maps.Add(XmlNode("ClientMap").Set("id", 2).Set("parent", -1));
    Enter(Root().Add(maps).Add(regions));

    EXPECT_STREQ(map.clientMap.Text(), "Level1");
    EXPECT_EQ(map.defaultPlayerRule, 3);
    EXPECT_STREQ(map.defaultMusic.Text(), "Music\\field.mp3");
    EXPECT_EQ(map.clientMaps.Count(), kClientMapSlots);
    // Five elements stand under Regions, but two become regions: the default background, the
    // element without a name and the one called Other are left out.
    ASSERT_EQ(map.regions.Count(), 2);
    const MapRegion& town = map.regions[0];
    EXPECT_STREQ(town.name.Text(), "Town");
    EXPECT_EQ(town.zone, 4);
    EXPECT_EQ(town.player_rule, 1);
    EXPECT_EQ(town.force, 7);
    // The region's client_map of 2 is resolved to the map loaded with id 2.
    EXPECT_EQ(town.clientMapRef, map.clientMaps[2]);
    EXPECT_NE(town.clientMapRef, nullptr);
    const MapRegion& field = map.regions[1];
    // Without an attribute of its own, the region takes the root's player rule, 3.
    EXPECT_EQ(field.player_rule, 3);
    EXPECT_EQ(field.force, 0);
    // No map with id 300 was loaded, so the reference stays null while the region itself is kept.
    EXPECT_EQ(field.clientMapRef, nullptr);
    EXPECT_TRUE(field.client_music.IsEmpty());
}

TEST_F(KRegionMapTest, ReadsTheWorldMapPictures)
{
    KTexture* picture = Make<KTexture>("WorldPicture");
    KTexture* me = Make<KTexture>("Me");
    // An object of this name exists but is not a texture, so looking it up as a picture must give
    // null.
    Make<KObject>("NotAPicture");
    XmlNode top("ClientMap");
    top.Set("id", 0).Set("parent", -1).Set("tex", "none.WorldPicture");
    top.Set("minx", "-200").Set("miny", "-100").Set("maxx", "200").Set("maxy", "100");
    top.Set("texminx", "0").Set("texminy", "0").Set("texmaxx", "800").Set("texmaxy", "100");
    top.Add(XmlNode("Icon").Set("name", "Gate").Set("maplink", 5).Set("tex", "none.WorldPicture").Set("minx", "1"));
    top.Add(XmlNode("ColorRegion").Set("maplink", 6).Set("colorR", 255).Set("colorG", 51));
    top.Add(XmlNode("Icon").Set("name", "Late"));
    XmlNode child("ClientMap");
    child.Set("id", 7).Set("parent", 0).Set("tex", "none.NotAPicture");
    child.Add(XmlNode("Icon").Set("name", "First"));
    child.Add(XmlNode("Icon").Set("name", "Second").Set("maplink", 9));
    // Names a parent that comes later in the file.
    XmlNode early("ClientMap");
    early.Set("id", 8).Set("parent", 9);
    XmlNode late("ClientMap");
    late.Set("id", 9).Set("parent", -1);
    XmlNode offTable("ClientMap");
    offTable.Set("id", 256).Set("parent", 0);
    XmlNode maps("ClientMaps");
    maps.Add(XmlNode("MyUnit").Set("tex", "none.Me"))
        .Add(XmlNode("MarkUnit").Set("tex", "none.NotAPicture"))
        .Add(top).Add(child).Add(early).Add(late).Add(offTable);
    Enter(Root().Add(maps));

    EXPECT_EQ(map.myUnitTex, me);
    EXPECT_EQ(map.markUnitTex, nullptr);
    const ClientMap* world = map.clientMaps[0];
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->tex, picture);
    EXPECT_EQ(world->parent, nullptr);
    // World size over texture size for each axis: 400 / 800 = 0.5 and 200 / 100 = 2.
    EXPECT_FLOAT_EQ(world->scale[0], 0.5f);
    EXPECT_FLOAT_EQ(world->scale[1], 2.0f);
    // "Icon", "ColorRegion", "Icon": the run of icons ends at the colour area.
    ASSERT_EQ(world->icons.Count(), 1);
    EXPECT_STREQ(world->icons[0].name.Text(), "Gate");
    EXPECT_EQ(world->icons[0].tex, picture);
    ASSERT_EQ(world->colorRegions.Count(), 1);
    EXPECT_FLOAT_EQ(world->colorRegions[0].colour[0], 1.0f);
    // Colour bytes are stored as fractions: 51 / 255 = 0.2. Blue and alpha are missing from the
    // element and become 0.
    EXPECT_FLOAT_EQ(world->colorRegions[0].colour[1], 0.2f);
    EXPECT_FLOAT_EQ(world->colorRegions[0].colour[2], 0.0f);
    EXPECT_FLOAT_EQ(world->colorRegions[0].colour[3], 0.0f);

    const ClientMap* region = map.clientMaps[7];
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(region->tex, nullptr);
    EXPECT_EQ(region->parent, world);
    // An icon keeps what it omits from the icon before; its name it does not.
    ASSERT_EQ(region->icons.Count(), 2);
    // The icon before may belong to another map: 5, the picture and min.x come from "Gate" in the
    // world map, as this is the first icon of its own map.
    EXPECT_EQ(region->icons[0].maplink, 5);
    EXPECT_EQ(region->icons[0].tex, picture);
    EXPECT_FLOAT_EQ(region->icons[0].min.x, 1.0f);
    EXPECT_EQ(region->icons[1].maplink, 9);

    // Parents are looked up while the file is read. Map 9 did not exist yet when map 8 named it,
    // and its later arrival does not connect the two.
    EXPECT_EQ(map.clientMaps[8]->parent, nullptr);
    EXPECT_EQ(map.clientMaps[9]->children.Count(), 0);
    // The map with id 256 is the world map's child but has no slot.
    ASSERT_EQ(world->children.Count(), 2);
    EXPECT_EQ(world->children[0], region);
    EXPECT_EQ(world->children[1]->id, 256);
    // Counts the filled slots: ids 0, 7, 8 and 9.
    int32_t stored = 0;
    for (const ClientMap* slot : map.clientMaps)
        stored += slot != nullptr;
    EXPECT_EQ(stored, 4);
}

TEST_F(KRegionMapTest, ALaterMapOfTheSameIdTakesTheSlot)
{
    XmlNode maps("ClientMaps");
    maps.Add(XmlNode("ClientMap").Set("id", 3).Set("parent", -1).Add(XmlNode("Icon").Set("name", "old")));
    maps.Add(XmlNode("ClientMap").Set("id", 3).Set("parent", -1).Add(XmlNode("Icon").Set("name", "new")));
    Enter(Root().Add(maps));
    ASSERT_NE(map.clientMaps[3], nullptr);
    // The icon's name tells which of the two elements with id 3 ended up in the slot.
    EXPECT_STREQ(map.clientMaps[3]->icons[0].name.Text(), "new");
}

TEST_F(KRegionMapTest, AFileThatCannotBeUsedKeepsTheLevelAndRule)
{
    struct Case {
        const char* what;
        const char* name;
        std::string text;   // written as the file "bad"; empty: no file
    };
    // In the cases that give a player_rule the value is 9, so a file that was applied in part
    // would show up against the rule 4 of the map loaded before.
    const std::vector<Case> cases = {
        { "no file", "bad", "" },
        { "broken XML", "bad", "<Root client_map=\"L\">" },
        { "a declaration before the root", "bad", "<?xml version=\"1.0\"?>\r\n<Root client_map=\"L\"/>" },
        { "a comment before the root", "bad", "<!-- x --><Root client_map=\"L\"/>" },
        { "no client_map", "bad", "<Root player_rule=\"9\"/>" },
        { "an empty client_map", "bad", "<Root client_map=\"\" player_rule=\"9\"/>" },
        { "a parent folder", "../Regions/bad", "<Root client_map=\"L\" player_rule=\"9\"/>" },
        { "a backslash", "..\\Regions\\bad", "<Root client_map=\"L\" player_rule=\"9\"/>" },
        { "a slash", "sub/bad", "<Root client_map=\"L\" player_rule=\"9\"/>" },
        { "the parent folder itself", "..", "<Root client_map=\"L\" player_rule=\"9\"/>" },
        { "no name", "", "<Root client_map=\"L\" player_rule=\"9\"/>" },
        { "a level in a parent folder", "bad", "<Root client_map=\"..\\outside\" player_rule=\"9\"/>" },
        { "a level path", "bad", "<Root client_map=\"maps/L\" player_rule=\"9\"/>" },
        { "a level on a drive", "bad", "<Root client_map=\"C:L\" player_rule=\"9\"/>" },
        { "the parent folder as the level", "bad", "<Root client_map=\"..\" player_rule=\"9\"/>" },
    };
    // Files are placed where the names "sub/bad", "" and ".." lead once ".xml" is added. Those
    // cases are thus turned down for their names and not because no file is there.
    folder.Write("Table/Regions/sub/bad.xml", "<Root client_map=\"L\" player_rule=\"9\"/>");
    folder.Write("Table/bad.xml", "<Root client_map=\"L\" player_rule=\"9\"/>");
    folder.Write("Table/Regions/.xml", "<Root client_map=\"L\" player_rule=\"9\"/>");
    folder.Write("Table/Regions/...xml", "<Root client_map=\"L\" player_rule=\"9\"/>");
    XmlNode regions("Regions");
    regions.Add(RegionElement("Town", -50, -50, 50, 50));
    XmlNode maps("ClientMaps");
    maps.Add(XmlNode("ClientMap").Set("id", 1).Set("parent", -1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the file of the previous case; without this, a case with empty text would find
        // the old one. Removing a file that does not exist is not an error.
        std::filesystem::remove(folder.Path("Table/Regions/bad.xml"));
        if (!c.text.empty())
            folder.Write("Table/Regions/bad.xml", c.text);
        // Loads a good map first, so that there is a level name and a rule to keep, and a region
        // and a client map that must go.
        Enter(Root("Previous", 4).Add(maps).Add(regions));
        ASSERT_EQ(map.regions.Count(), 1);

        map.Clear();
        map.Load(c.name);
        map.Build(&level);
        EXPECT_STREQ(map.clientMap.Text(), "Previous");
        EXPECT_EQ(map.defaultPlayerRule, 4);
        EXPECT_EQ(map.regions.Count(), 0);
        // The slot table has its full size even after a failed load, with empty slots, so that an
        // id can still index it.
        ASSERT_EQ(map.clientMaps.Count(), kClientMapSlots);
        EXPECT_EQ(map.clientMaps[1], nullptr);
        // With no regions left, the query falls back to the kept default rule.
        EXPECT_EQ(map.PlayerRuleAt({ 0, 0, 0 }), 4);
    }
}

TEST_F(KRegionMapTest, AGbkNameWhoseSecondByteIsABackslashIsPlain)
{
    // 0x95 0x5C is one two-byte character.
    const std::string name = "\x95\x5C";
    // In GBK the second byte of a character may have the value of an ASCII backslash. A search for
    // separators byte by byte would turn this name down like "..\Regions\bad" above, so the check
    // has to step over both bytes of a character.
    WriteMap(name, Root("Gbk"));
    map.Load(name.c_str());
    EXPECT_STREQ(map.clientMap.Text(), "Gbk");
}

TEST_F(KRegionMapTest, ClearKeepsTheLevelRuleMusicAndUnitPictures)
{
    KTexture* me = Make<KTexture>("Me");
    XmlNode maps("ClientMaps");
    maps.Add(XmlNode("MyUnit").Set("tex", "none.Me")).Add(XmlNode("ClientMap").Set("id", 0).Set("parent", -1));
    XmlNode regions("Regions");
    regions.Add(XmlNode("DefaultBackground").Set("music", "calm.mp3")).Add(RegionElement("A", 0, 0, 10, 10));
    Enter(Root("L2", 6).Add(maps).Add(regions));
    // Entering region A first makes currentRegion non-null, so that Clear has something to reset.
    Walk(5, 5);
    map.Clear();
    EXPECT_STREQ(map.clientMap.Text(), "L2");
    EXPECT_EQ(map.defaultPlayerRule, 6);
    EXPECT_STREQ(map.defaultMusic.Text(), "calm.mp3");
    EXPECT_EQ(map.myUnitTex, me);
    EXPECT_EQ(map.regions.Count(), 0);
    EXPECT_EQ(map.cells.Count(), 0);
    EXPECT_EQ(map.clientMaps.Count(), 0);
    EXPECT_EQ(map.currentRegion, nullptr);
}

TEST_F(KRegionMapTest, QueriesAnswerTheFirstRegionContainingThePoint)
{
    XmlNode regions("Regions");
    regions.Add(RegionElement("A", -150, -150, 0, 0).Set("player_rule", 1).Set("force", 11));
    regions.Add(RegionElement("B", -50, -50, 100, 100).Set("player_rule", 2).Set("force", 22));
    Enter(Root("L", 9).Add(regions));
    // 4 x 4 sectors give one cell each.
    ASSERT_EQ(map.cells.Count(), 16);

    struct Probe {
        float x, y;
        const char* name;
        int32_t rule, force;
    };
    // Rectangles include both their min and max edges. (100, 100) falls in the cell of column 1,
    // row 1, so B must be listed there although it just touches that cell with its corner.
    const Probe probes[] = {
        { -100, -100, "A", 1, 11 },
        { -10, -10, "A", 1, 11 },      // the overlap: A comes first
        { 0, 0, "A", 1, 11 },          // A's max corner
        { 100, 100, "B", 2, 22 },      // B's max corner
        { 100, 100.01f, "", 9, 0 },
        { -150, -150, "A", 1, 11 },    // A's min corner
        { 150, -150, "", 9, 0 },
        { 5000, 5000, "", 9, 0 },      // beyond the level
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(testing::Message() << p.x << ", " << p.y);
        EXPECT_STREQ(map.RegionNameAt({ p.x, p.y, 0 }).Text(), p.name);
        // A height of a billion changes nothing: the queries look at x and y alone.
        EXPECT_EQ(map.PlayerRuleAt({ p.x, p.y, 1e9f }), p.rule);
        EXPECT_EQ(map.ForceAt({ p.x, p.y, 0 }), p.force);
    }
}

TEST_F(KRegionMapTest, CellsClampToTheBorder)
{
    Enter(Root());
    struct Case {
        float x, y;
        int32_t column, row;
    };
    // Coordinates are divided by 100 and rounded down, so -0.5 gives -1 where truncation would
    // give 0. The level's far edge 200 would be cell 2 and is held at 1; huge values go to the
    // nearest border cell and a NaN to the lowest.
    const Case cases[] = {
        { 0, 0, 0, 0 }, { -0.5f, -0.5f, -1, -1 }, { 199.9f, -200, 1, -2 }, { 200, 200, 1, 1 },
        { -1e30f, 1e30f, -2, 1 }, { std::nanf(""), 50, -2, 0 },
    };
    for (const Case& c : cases) {
        // 99 lies outside the range of cells, so an output left unwritten would be noticed.
        int32_t column = 99, row = 99;
        map.CellAt(c.x, c.y, &column, &row);
        EXPECT_EQ(column, c.column) << c.x;
        EXPECT_EQ(row, c.row) << c.y;
    }
}

TEST_F(KRegionMapTest, ARegionBeyondTheGridLandsInTheBorderCells)
{
    XmlNode regions("Regions");
    regions.Add(RegionElement("Far", 1000, -1000, 2000, -500).Set("force", 5));
    Enter(Root().Add(regions));
    // The cell of column 1, row -2 (the corner at x 100..200, y -200..-100).
    const RegionCell& corner = map.cells[(1 + 2) + 4 * (-2 + 2)];
    ASSERT_EQ(corner.regions.Count(), 1);
    EXPECT_EQ(corner.column, 1);
    EXPECT_EQ(corner.row, -2);
    int32_t listed = 0;
    for (const RegionCell& cell : map.cells)
        listed += cell.regions.Count();
    EXPECT_EQ(listed, 1);
    // The point is clamped to the same border cell as the region, which is how a region outside
    // the level can still be found. The next query shares that cell but lies outside the
    // rectangle, so it gets the default.
    EXPECT_EQ(map.ForceAt({ 1500, -700, 0 }), 5);
    EXPECT_EQ(map.ForceAt({ 150, -150, 0 }), 0);
}

TEST_F(KRegionMapTest, ARegionIsListedInEveryCellItCovers)
{
    XmlNode regions("Regions");
    regions.Add(RegionElement("Wide", -150, -50, 150, 50));
    Enter(Root().Add(regions));
    for (const RegionCell& cell : map.cells) {
        // x from -150 to 150 spans the four columns -2 to 1, while y from -50 to 50 spans rows -1
        // and 0: 8 of the 16 cells.
        bool covered = cell.row >= -1 && cell.row <= 0;
        EXPECT_EQ(cell.regions.Count(), covered ? 1 : 0) << cell.column << ", " << cell.row;
        EXPECT_EQ(cell.owner, &map);
    }
}

// Sets up a map for walks: A and B overlap between -50 and 0 on both axes, with A first in the
// file, and two rectangles named Road meet at x = 150. The rules, table zones and music files
// differ between the names, so a test can tell from the outcome which region was entered.
class RegionWalk : public KRegionMapTest {
protected:
    void SetUp() override
    {
        KRegionMapTest::SetUp();
        XmlNode regions("Regions");
        regions.Add(XmlNode("DefaultBackground").Set("music", "default.mp3"));
        regions.Add(RegionElement("A", -100, -100, 0, 0).Set("player_rule", 1).Set("client_map", 11)
                        .Set("client_music", "a.mp3"));
        regions.Add(RegionElement("B", -50, -50, 100, 100).Set("player_rule", 2).Set("client_map", 12)
                        .Set("client_music", "b.mp3"));
        // Two rectangles of one region name side by side, the second silent.
        regions.Add(RegionElement("Road", 120, -190, 150, -150).Set("player_rule", 4).Set("client_map", 13)
                        .Set("client_music", "road1.mp3"));
        regions.Add(RegionElement("Road", 150, -190, 190, -150).Set("player_rule", 4).Set("client_map", 14));
        Enter(Root("L", 9).Add(regions));
    }
};

TEST_F(RegionWalk, FromBIntoTheOverlapKeepsB)
{
    Walk(50, 50);
    // (-10, -10) lies in both A and B. The current region is kept as long as it contains the
    // point, so the order in the file does not matter here.
    Walk(-10, -10);
    EXPECT_STREQ(map.currentRegion->name.Text(), "B");
    EXPECT_EQ(gChanges, (std::vector<RegionChange> { { "B", 2 } }));
    EXPECT_EQ(music.played, (std::vector<std::string> { "b.mp3" }));
    EXPECT_EQ(AutoTableZoneId, 12);
    // Queries still answer the first region of the cell.
    EXPECT_EQ(map.PlayerRuleAt({ -10, -10, 0 }), 1);
}

TEST_F(RegionWalk, FromOutsideIntoTheOverlapGivesA)
{
    // Starting outside leaves no current region to prefer, so the next step takes the first region
    // of the cell, A. Nothing was left either, so the first update reports no change and just asks
    // for the default music.
    Walk(150, 150);
    Walk(-10, -10);
    EXPECT_STREQ(map.currentRegion->name.Text(), "A");
    EXPECT_EQ(gChanges, (std::vector<RegionChange> { { "A", 1 } }));
    EXPECT_EQ(music.played, (std::vector<std::string> { "default.mp3", "a.mp3" }));
    EXPECT_EQ(AutoTableZoneId, 11);
}

TEST_F(RegionWalk, StayingInsideDoesNothingMore)
{
    Walk(50, 50);
    Walk(100, 100);   // the max edge belongs to the region
    Walk(60, 60);
    EXPECT_EQ(gChanges.size(), 1u);
    EXPECT_EQ(music.played.size(), 1u);
}

TEST_F(RegionWalk, ASameNameMovePlaysMusicAndRaisesNothing)
{
    Walk(130, -170);
    // 77 is a marker: had the move to the second Road set the table zone, it would read 14
    // afterwards.
    SetAutoTableZone(77);
    Walk(170, -170);
    EXPECT_EQ(gChanges, (std::vector<RegionChange> { { "Road", 4 } }));
    // The silent rectangle plays the default music.
    EXPECT_EQ(music.played, (std::vector<std::string> { "road1.mp3", "default.mp3" }));
    EXPECT_EQ(AutoTableZoneId, 77);
    // The current region does move on to the second rectangle, index 3, even though the unchanged
    // name keeps the report silent.
    EXPECT_EQ(map.currentRegion, &map.regions[3]);
}

TEST_F(RegionWalk, LeavingRaisesAnEmptyNameAndMinusOne)
{
    Walk(50, 50);
    Walk(150, 150);
    Walk(160, 160);
    Walk(-150, 150);
    EXPECT_EQ(map.currentRegion, nullptr);
    // The rule -1 with an empty name stands for no region; the map's default rule 9 is not what
    // gets reported.
    EXPECT_EQ(gChanges, (std::vector<RegionChange> { { "B", 2 }, { "", -1 } }));
    // The first frame outside asks once more for the default music (the
    // device takes a request for the music it plays as no change), and no
    // frame after it.
    EXPECT_EQ(music.played, (std::vector<std::string> { "b.mp3", "default.mp3", "default.mp3" }));
}

TEST_F(RegionWalk, TheFirstUpdateOutsidePlaysTheDefaultMusicOnce)
{
    Walk(150, 150);
    // Moving on to another cell outside the regions does not ask for the music again.
    Walk(-150, 150);
    Walk(150, 150);
    EXPECT_TRUE(gChanges.empty());
    EXPECT_EQ(music.played, (std::vector<std::string> { "default.mp3" }));
    ASSERT_NE(map.lastCell, nullptr);
    EXPECT_EQ(map.lastCell->column, 1);

    // Building again forgets it.
    map.Build(&level);
    Walk(150, 150);
    // The first walk after the new Build counts as a first update again, which makes the second
    // request.
    EXPECT_EQ(music.played.size(), 2u);
}

TEST_F(RegionWalk, WithoutAClientDeviceTheWalkStillReports)
{
    client.audioDevice = nullptr;
    // Music is optional: with no device the region change must still go out.
    Walk(50, 50);
    EXPECT_EQ(gChanges.size(), 1u);
}

TEST_F(KRegionMapTest, AMapWithoutDefaultBackgroundKeepsThePreviousMusic)
{
    XmlNode regions("Regions");
    regions.Add(XmlNode("DefaultBackground").Set("music", "old.mp3"));
    Enter(Root().Add(regions));
    // The second file has regions but no default background, so the music name kept by Clear still
    // applies when the player stands outside A.
    Enter(Root().Add(XmlNode("Regions").Add(RegionElement("A", 0, 0, 10, 10))));
    Walk(150, 150);
    EXPECT_EQ(music.played, (std::vector<std::string> { "old.mp3" }));
}

TEST_F(KRegionMapTest, UpdateAndQueriesBeforeBuildAnswerDefaults)
{
    WriteMap("m", Root("L", 5).Add(XmlNode("Regions").Add(RegionElement("A", 0, 0, 10, 10))));
    // Load is called without Build, so regions exist but there are no cells to look them up in.
    // Update then does nothing, not even ask for music, and the query gives the root's rule.
    map.Load("m");
    map.Update({ 5, 5, 0 });
    EXPECT_EQ(map.PlayerRuleAt({ 5, 5, 0 }), 5);
    EXPECT_TRUE(music.played.empty());
    // Without a level there is no size to lay a grid over, so the cells stay empty.
    map.Build(nullptr);
    EXPECT_EQ(map.cells.Count(), 0);
}

TEST_F(KRegionMapTest, ColourAreasCompareAsBytes)
{
    XmlNode top("ClientMap");
    top.Set("id", 0).Set("parent", -1);
    top.Add(XmlNode("ColorRegion").Set("colorR", 10).Set("colorG", 20).Set("colorB", 30));
    top.Add(XmlNode("ColorRegion").Set("colorR", 255).Set("colorG", 0).Set("colorB", 128));
    Enter(Root().Add(XmlNode("ClientMaps").Add(top)));
    ClientMap& world = *map.clientMaps[0];
    // Loading leaves the colour key empty.
    EXPECT_EQ(world.ColorRegionAt(0, 0), -1);

    // The key is filled by hand as two rows of two pixels: index 0 is column 0, row 0, index 1 is
    // column 1, row 0, and index 2 starts the second row.
    world.colourKey.width = 2;
    world.colourKey.height = 2;
    world.colourKey.pixels.Push({ 10.9f / 255, 20.2f / 255, 30.0f / 255, 0 });
    // 1.5 clamps to 255, -0.2 clamps to 0 and 128.5 truncates to 128, which matches the second
    // colour area.
    world.colourKey.pixels.Push({ 1.5f, -0.2f, 128.5f / 255, 0 });
    // The same colour as the first area but with alpha 255; the areas were loaded without an alpha
    // and hold 0, so this must not match.
    world.colourKey.pixels.Push({ 10.0f / 255, 20.0f / 255, 30.0f / 255, 1 });
    world.colourKey.pixels.Push({ 0, 0, 0, 0 });
    struct Case {
        int32_t column, row, index;
    };
    const Case cases[] = {
        { 0, 0, 0 },   // fractions truncate to the same bytes
        { 1, 0, 1 },   // components clamp to 0 and 255
        { 0, 1, -1 },  // alpha differs
        { 1, 1, -1 },
        { 2, 0, -1 }, { -1, 0, -1 }, { 0, 2, -1 }, { 0, -1, -1 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(world.ColorRegionAt(c.column, c.row), c.index) << c.column << ", " << c.row;
}

} // namespace

// The sample installation's region file: the map name SampleVale opens the
// level package of that name, and the whole vale is one region.
TEST_F(KRegionMapTest, TheSamplesMapNamesItsLevel)
{
    // The fixtures folder need not exist: the path is shortened as text.
    const std::filesystem::path sample
        = (std::filesystem::path(TEST_FIXTURES_DIR) / ".." / ".." / ".." / ".." / "sample").lexically_normal();
    // Binary mode keeps the line endings as they are in the sample, so the copy is byte for byte
    // what the map would read there.
    std::ifstream in(sample / "Table" / "Regions" / "SampleVale.xml", std::ios::binary);
    ASSERT_TRUE(in) << sample;
    // The file is copied because Load looks under the working folder, which SetUp has pointed at
    // the temporary one.
    folder.Write("Table/Regions/SampleVale.xml",
                 std::string { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() });
    // Replaces the fixture's level with one of 2 x 2 sectors of 32 units, reaching from -32 to 32
    // on each axis, so (-3, -8) lies in the cell of column -1, row -1.
    level.width = 2;
    level.length = 2;
    level.zoneSize = 32;
    map.Load("SampleVale");
    map.Build(&level);
    EXPECT_STREQ(map.clientMap.Text(), "SampleVale");
    ASSERT_EQ(map.regions.Count(), 1);
    Walk(-3, -8);
    EXPECT_STREQ(map.RegionNameAt({ -3, -8, 0 }).Text(), "Vale");
}
