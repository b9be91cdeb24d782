/*
 * Loads the tables for wings and sheli from CSV and checks the maps and lookups they fill. Some
 * maps hold one record per key, where a later row replaces the earlier; others hold a list per
 * key, where rows gather in file order. A sheli has no name or icon in its own table: both are
 * reached through an item guid, so that test loads item records too.
 */
#include "WingsTables.h"

#include "ItemTable.h"
#include "TableTestFolder.h"

#include <utility>
#include <vector>

namespace {

class WingsTables : public DisplayTableTest {
protected:
    void FreeTables() override
    {
        // Kept until the program ends in the game; a test starts from none.
        WingsLevelMap.clearAndFree();
        WingsPropMap.clearAndFree();
        WingsCollectMap.clearAndFree();
        SheliLevelMap.clearAndFree();
        SheliColorLevelMap.clearAndFree();
        SheliItemMap.clearAndFree();
        SheliWingMap.clearAndFree();
        // The test of the sheli names also fills the item tables, so the fixture empties these
        // along with the wings tables.
        FreeItemTable();
        ItemTypeMap.clearAndFree();
        ItemSlotList.Empty();
        EssentialItemGuids.Empty();
        SuitMap.clearAndFree();
    }
};

using Effects = std::vector<std::pair<int32_t, float>>;

// Turns the list into plain pairs of property and amount, in list order, so that a test can
// compare it as a whole.
Effects EffectsOf(const KArray<PropEffect>& list)
{
    Effects effects;
    for (const PropEffect& effect : list)
        effects.emplace_back(effect.property, effect.amount);
    return effects;
}

TEST_F(WingsTables, LevelsGiveTheirExpAndATruncatedPercentage)
{
    LoadWingsLevelTable(Csv("level", { "level,left_exp,success_rate,effects", "1,100,0.7,FStr_C 10;Unknown_Name 250.5",
                                       "2,200,0.29,", "3,300,1,FStr_C 7", "4,400,0.5", "3,350,1,FStr_C 1;" }).c_str());
    struct Case {
        int32_t level;
        int32_t leftExp;
        float rate;
    };
    // The rate is multiplied by 100 and cut to a whole number. The float nearest to 0.7 lies just
    // below it, which gives 69.99999 and so 69; 0.29 becomes 28 in the same way, while 0.5 and 1
    // are exact. Level 3 shows its later row, and the unknown level 9 answers -1 to both
    // questions.
    const Case cases[] = { { 1, 100, 69.0f }, { 2, 200, 28.0f }, { 3, 350, 100.0f }, { 4, 400, 50.0f }, { 9, -1, -1.0f } };
    for (const Case& c : cases) {
        EXPECT_EQ(GetWingsLevelLeftExp(c.level), c.leftExp) << c.level;
        EXPECT_EQ(GetWingsSuccessRate(c.level), c.rate) << c.level;
    }
    EXPECT_EQ(WingsLevelMap.Count(), 4) << "a missing level adds nothing";
    // A cell lists effects as a name and an amount, parted by semicolons. FStr_C has the value 26;
    // an unregistered name is not dropped but kept as property 0 with its amount.
    EXPECT_EQ(EffectsOf(WingsLevelMap.find(1)->effects), (Effects { { 26, 10.0f }, { 0, 250.5f } }));
    EXPECT_EQ(EffectsOf(WingsLevelMap.find(2)->effects), Effects {});
    // The semicolon at the end of the cell adds no empty effect.
    EXPECT_EQ(EffectsOf(WingsLevelMap.find(3)->effects), (Effects { { 26, 1.0f } }));

    // A load starts afresh.
    LoadWingsLevelTable(Csv("level2", { "level,left_exp", "7,70" }).c_str());
    EXPECT_EQ(GetWingsLevelLeftExp(1), -1);
    EXPECT_EQ(GetWingsLevelLeftExp(7), 70);
}

TEST_F(WingsTables, PropertyRowsListedByGuidInFileOrder)
{
    LoadWingsPropTable(Csv("prop", { "guid,level,name,effects", "5,1,swift,FStr_C 1", "5,2,swift,FStr_C 2", "3,1,calm,",
                                     "5,3,swift,FStr_C 3" }).c_str());
    // Keys stand in the order in which they first appear, not sorted by number.
    EXPECT_EQ(std::vector<int32_t>(WingsPropMap.Keys().begin(), WingsPropMap.Keys().end()),
              (std::vector<int32_t> { 5, 3 }));
    const KArray<WingsPropInfo*>* five = WingsPropMap.find(5);
    ASSERT_NE(five, nullptr);
    ASSERT_EQ(five->Count(), 3);
    // The third row of guid 5 comes after the row of guid 3 in the file and still joins the list
    // begun earlier.
    EXPECT_EQ(EffectsOf((*five)[2]->effects), (Effects { { 26, 3.0f } }));
    EXPECT_STREQ((*five)[0]->name.Text(), "swift");
    EXPECT_EQ(WingsPropMap.find(3)->Count(), 1);
}

TEST_F(WingsTables, CollectionAndSheliTables)
{
    LoadWingsCollectTable(Csv("collect", { "guid,name,describe,color,icon,flymount,displayid,itemid,effects",
                                           "6,old", "6,\xCC\xEC\xCA\xB9,holy,258,Icons.Wing,TRUE,900,31,FStr_C 5" }).c_str());
    const WingsCollectInfo* angel = WingsCollectMap.find(6);
    ASSERT_NE(angel, nullptr);
    EXPECT_STREQ(angel->name.Text(), "\xCC\xEC\xCA\xB9");
    EXPECT_STREQ(angel->describe.Text(), "holy");
    // The colour keeps the low eight bits of its cell: 258 is 256 + 2 and becomes 2.
    EXPECT_EQ(angel->color, 2);
    EXPECT_STREQ(angel->icon.Text(), "Icons.Wing");
    EXPECT_TRUE(angel->flymount);
    EXPECT_EQ(angel->displayid, 900);
    EXPECT_EQ(angel->itemid, 31);
    EXPECT_EQ(EffectsOf(angel->effects), (Effects { { 26, 5.0f } }));

    LoadSheliLevelTable(Csv("sheli_level", { "type,level,effects,need_exp,total_exp", "257,1,FStr_C 2,40,40",
                                             "1,2,,60,100" }).c_str());
    // Type 257 is cut to 1 in the same way, so both rows end up in one list.
    const KArray<SheliLevelInfo*>* levels = SheliLevelMap.find(1);
    ASSERT_NE(levels, nullptr);
    ASSERT_EQ(levels->Count(), 2);
    EXPECT_EQ((*levels)[0]->need_exp, 40);
    EXPECT_EQ((*levels)[1]->total_exp, 100);

    LoadSheliColorLevelTable(Csv("sheli_color", { "color,level", "2,5", "258,9" }).c_str());
    // The cell 258 again becomes 2, so the second row has the key of the first and replaces it.
    EXPECT_EQ(SheliColorLevelMap.Count(), 1);
    EXPECT_EQ(SheliColorLevelMap.find(2)->level, 9);

    LoadSheliWingTable(Csv("sheli_wing", { "level,slot_max", "10,1", "20,2", "10,3" }).c_str());
    EXPECT_EQ(SheliWingMap.Count(), 2);
    EXPECT_EQ(SheliWingMap.find(10)->slot_max, 3);
}

TEST_F(WingsTables, SheliNamesComeFromTheFirstItemOfTypeAndColour)
{
    KTexture* icon = MakeObject<KTexture>("SheliIcon");
    // No file is written under the first path, so the rows come from the item table alone.
    LoadItemTables(folder.Path("nosuit").c_str(),
                   Csv("item", { "guid,name,cl_icon", "31,\xC9\xE1\xC0\xFB,none.SheliIcon", "32,plain,", "33,other," }).c_str());
    // Colour 2 of type 1 is given twice, and here the first row counts, unlike in the maps above
    // where the later one wins. Type 0 has a row with a real item, so its empty answer below is
    // due to the type and not to a missing row.
    LoadSheliItemInfoTable(Csv("sheli_item", { "type,color,item_guid", "1,2,31", "1,2,33", "1,3,32", "0,2,31",
                                               "1,4,65599" }).c_str());
    struct Case {
        int32_t type;
        int32_t color;
        const char* name;
        const char* icon;
    };
    const Case cases[] = {
        { 1, 2, "\xC9\xE1\xC0\xFB", "none.SheliIcon" }, // the first row of the pair
        { 1, 3, "plain", "" },                          // an item without an icon
        { 1, 5, "", "" },                               // no row of that colour
        { 0, 2, "", "" },                               // type 0 is no sheli
        { 2, 2, "", "" },                               // a type without rows
        { 1, 4, "", "" },                               // an item guid without a record
    };
    // A lookup that finds nothing answers an empty text for both name and icon, so the caller gets
    // no other sign of a miss.
    for (const Case& c : cases) {
        EXPECT_STREQ(GetSheliName(c.type, c.color).Text(), c.name) << c.type << " " << c.color;
        EXPECT_STREQ(GetSheliIconName(c.type, c.color).Text(), c.icon) << c.type << " " << c.color;
    }
    // The icon name expected above is the full name of the texture, which was made as plain
    // SheliIcon.
    EXPECT_STREQ(icon->name.Text(), "none.SheliIcon");
}

} // namespace
