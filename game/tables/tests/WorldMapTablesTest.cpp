/*
 * Checks the loading and lookup of map marks, map icons and teleport points, by loading small CSV
 * texts and reading the results back. The loaders fill the globals MapMarkMap, MapIconMap and
 * TransInfoArray, which the tests read directly or through FindMapMarkIcon and GetTransInfo. These
 * globals outlive a single test, so the fixture empties them in FreeTables. FindMapMarkIcon needs
 * both marks and icons loaded: the entry id leads to a mark, and the mark's class to the list of
 * icons to choose from.
 */
#include "WorldMapTables.h"

#include "KGeom.h"
#include "KTexture.h"
#include "TableTestFolder.h"

#include <vector>

namespace {

class WorldMapTables : public DisplayTableTest {
protected:
    void FreeTables() override
    {
        // Kept until the program ends in the game; a test starts from none.
        MapMarkMap.clearAndFree();
        MapIconMap.clearAndFree();
        TransInfoArray.clearAndFree();
    }
};

// A null list, as find gives for an unknown class, becomes an empty vector, so a missing class
// fails the comparison instead of crashing the test.
std::vector<int32_t> IconIds(const KArray<MapIconInfo*>* icons)
{
    std::vector<int32_t> ids;
    if (icons) {
        for (const MapIconInfo* icon : *icons)
            ids.push_back(icon->icon_id);
    }
    return ids;
}

TEST_F(WorldMapTables, MarksByEntryIdTheLaterRowWinning)
{
    // Three rows but two ids: the third row replaces the first under 4001. Its class name is made
    // of bytes above 0x7F, which must come back unchanged.
    LoadMapMarkTable(Csv("mark", { "classname,entry_id,x_loc,y_loc", "npc,4001,0.25,0.5", "quest,4002,1,2",
                                   "\xB4\xAB\xCB\xCD,4001,0.75,0.125" }).c_str());
    EXPECT_EQ(MapMarkMap.Count(), 2);
    const MapMarkInfo* mark = MapMarkMap.find(4001);
    ASSERT_NE(mark, nullptr);
    EXPECT_STREQ(mark->classname.Text(), "\xB4\xAB\xCB\xCD");
    EXPECT_EQ(mark->entry_id, 4001);
    EXPECT_FLOAT_EQ(mark->x_loc, 0.75f);
    EXPECT_FLOAT_EQ(mark->y_loc, 0.125f);
    EXPECT_EQ(MapMarkMap.find(4003), nullptr);

    // A second load starts afresh.
    LoadMapMarkTable(Csv("mark2", { "classname,entry_id", "npc,5" }).c_str());
    EXPECT_EQ(MapMarkMap.Count(), 1);
    EXPECT_EQ(MapMarkMap.find(4001), nullptr);
}

TEST_F(WorldMapTables, IconsListedByClassInFileOrder)
{
    // Made before the load, so that the first row's icon_name can point to this very object.
    KTexture* flag = MakeObject<KTexture>("MapFlag");
    MakeObject<KGeom>("MapGeom");
    LoadMapIconTable(Csv("icon", { "class_name,icon_id,icon_name", "npc,0,none.MapFlag", "npc,1,none.MapGeom",
                                   "quest,0,", "npc,1,none.MapFlag" }).c_str());
    EXPECT_EQ(MapIconMap.Keys().Count(), 2);
    EXPECT_EQ(IconIds(MapIconMap.find("npc")), (std::vector<int32_t> { 0, 1, 1 }));
    EXPECT_EQ(IconIds(MapIconMap.find("quest")), (std::vector<int32_t> { 0 }));
    // Class names are matched with their case.
    EXPECT_EQ(MapIconMap.find("NPC"), nullptr);
    const KArray<MapIconInfo*>& npc = *MapIconMap.find("npc");
    EXPECT_EQ(npc[0]->icon_name, flag);
    EXPECT_EQ(npc[1]->icon_name, nullptr) << "a geometry is no texture";
    EXPECT_STREQ(npc[1]->class_name.Text(), "npc");
}

TEST_F(WorldMapTables, AReportedIconIsDrawnFromItsMarksClass)
{
    LoadMapMarkTable(Csv("mark", { "classname,entry_id", "npc,1", "quest,2", "none,3" }).c_str());
    LoadMapIconTable(Csv("icon", { "class_name,icon_id", "npc,0", "npc,5", "npc,5", "quest,9" }).c_str());
    const KArray<MapIconInfo*>& npc = *MapIconMap.find("npc");
    // The expected icon is compared by address, because the two npc rows with id 5 hold equal
    // values and only the pointer tells them apart.
    struct Case {
        int32_t entry;
        int32_t icon;
        const MapIconInfo* expect;
    };
    const Case cases[] = {
        { 1, 5, npc[1] },   // the first icon of that id
        { 1, 7, npc[0] },   // no icon of that id: the class's first
        { 2, 9, (*MapIconMap.find("quest"))[0] },
        { 3, 0, nullptr },  // a class without icons
        { 4, 0, nullptr },  // an entry without a mark
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindMapMarkIcon(c.entry, c.icon), c.expect) << c.entry << " " << c.icon;
}

TEST_F(WorldMapTables, TeleportPointsInSlotsById)
{
    // Before the first load the array has no slots, and the lookup must still answer null.
    EXPECT_EQ(GetTransInfo(12), nullptr);
    LoadTransTable(Csv("trans", { "id,name,need_lvl,x,y,z", "12,gate,30,1.5,-2,3", "12,\xB3\xC7\xC3\xC5,40,4,5,6",
                                  "65536,past,1", "-1,below,1", "65535,last,2" }).c_str());
    // The count is the fixed number of slots, 0 to 65535, not the number of rows read.
    EXPECT_EQ(TransInfoArray.Count(), 65536);
    const TransInfo* gate = GetTransInfo(12);
    ASSERT_NE(gate, nullptr);
    EXPECT_STREQ(gate->name.Text(), "\xB3\xC7\xC3\xC5");
    EXPECT_EQ(gate->need_lvl, 40);
    EXPECT_FLOAT_EQ(gate->x, 4.0f);
    EXPECT_FLOAT_EQ(gate->y, 5.0f);
    EXPECT_FLOAT_EQ(gate->z, 6.0f);
    ASSERT_NE(GetTransInfo(65535), nullptr);
    EXPECT_STREQ(GetTransInfo(65535)->name.Text(), "last");
    EXPECT_EQ(GetTransInfo(0), nullptr) << "65536 has no slot, nor does -1";
    EXPECT_EQ(GetTransInfo(5), nullptr);
    EXPECT_EQ(GetTransInfo(65536), nullptr);
    EXPECT_EQ(GetTransInfo(-1), nullptr);

    // Freeing drops the records but keeps the slots, so the count stays while each lookup gives
    // null.
    FreeTransTable();
    EXPECT_EQ(TransInfoArray.Count(), 65536);
    EXPECT_EQ(GetTransInfo(12), nullptr);
    EXPECT_EQ(GetTransInfo(65535), nullptr);
}

TEST_F(WorldMapTables, MissingFilesLeaveTheMapsEmptyAndTheSlotsReady)
{
    LoadMapMarkTable(folder.Path("none").c_str());
    LoadMapIconTable(folder.Path("none").c_str());
    LoadTransTable(folder.Path("none").c_str());
    EXPECT_EQ(MapMarkMap.Count(), 0);
    EXPECT_EQ(MapIconMap.Keys().Count(), 0);
    // Even a failed load sets up the slots, unlike the two maps, which stay empty.
    EXPECT_EQ(TransInfoArray.Count(), 65536);
    EXPECT_EQ(FindMapMarkIcon(1, 0), nullptr);
}

} // namespace
