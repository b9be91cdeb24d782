/*
 * Checks the guild tables for buildings, products, commands and expenses, mostly where rows
 * collide or numbers do not fit. Buildings are grouped in lists by building number, while products
 * are reached both by guid and through a list for the building they need. Commands and expenses
 * are plain lists searched by level. The tables differ in which duplicate answers: the later row
 * for a product guid, the first row for a command or expense level.
 */
#include "GuildBuildingTables.h"

#include "TableTestFolder.h"

namespace {

class GuildBuildingTables : public TableTest {
protected:
    void FreeTables() override
    {
        FreeGBuildingTable();
        FreeGProduceTable();
        FreeGCommandTable();
        FreeGExpendTable();
    }
};

const char* const kBuildingHeader = "guid,level,description,need_buildings,gmoney,prosperity,material,popularity,"
                                    "building_time,member_max,gmoney_max,gmaterial_max,exp_time,profit,gmoney_inc,"
                                    "gmaterial_inc,building_spd,research_spd,produce_spd";

TEST_F(GuildBuildingTables, BuildingRowsListPerBuildingWithTheirNeeds)
{
    // The needs cell holds pairs of building name and level parted by semicolons. Levels keep one
    // byte, so 258 becomes 2 and 300 becomes 300 - 256 = 44. The semicolon at the end of the last
    // row adds no further pair.
    LoadGBuildingTable(Csv("building", {
        kBuildingHeader,
        "EGB_Pawnshop,1,\xB5\xE4,EGB_ZongDuo 3;EGB_Granary 1,10,20,30,40,90.9,1,2,3,4,5,6,7,8,9,10.5",
        "EGB_Pawnshop,258,second",
        "Nope,1,unknown,EGB_Factory 300;",
    }).c_str());
    const KArray<GBuildingInfo*>* pawnshop = GBuildingMap.find(2);
    ASSERT_NE(pawnshop, nullptr);
    ASSERT_EQ(pawnshop->Count(), 2);
    const GBuildingInfo* first = (*pawnshop)[0];
    EXPECT_EQ(first->guid, 2);
    EXPECT_EQ(first->level, 1);
    EXPECT_STREQ(first->description.Text(), "\xB5\xE4");
    ASSERT_EQ(first->needBuildings.Count(), 2);
    // value is the number of the needed building and amount its level: EGB_ZongDuo is 0 and needs
    // level 3.
    EXPECT_EQ(first->needBuildings[0].value, 0);
    EXPECT_EQ(first->needBuildings[0].amount, 3);
    EXPECT_EQ(first->needBuildings[1].value, 3);
    EXPECT_EQ(first->needBuildings[1].amount, 1);
    EXPECT_EQ(first->gmoney, 10);
    EXPECT_EQ(first->prosperity, 20);
    EXPECT_EQ(first->material, 30);
    EXPECT_EQ(first->popularity, 40);
    // The cell says 90.9; the fraction is cut off, not rounded.
    EXPECT_EQ(first->building_time, 90);
    EXPECT_EQ(first->member_max, 1.0f);
    EXPECT_EQ(first->research_spd, 9.0f);
    EXPECT_EQ(first->produce_spd, 10.5f);
    EXPECT_EQ((*pawnshop)[1]->level, 2);   // 258 in a byte
    EXPECT_EQ(GetGBuildingMaxLevel(2), 2);
    EXPECT_EQ(GetGBuildingInfo(2, 2), (*pawnshop)[1]);
    EXPECT_EQ(GetGBuildingInfo(2, 3), nullptr);
    // An unknown building name is building 0.
    const GBuildingInfo* unknown = GetGBuildingInfo(0, 1);
    ASSERT_NE(unknown, nullptr);
    ASSERT_EQ(unknown->needBuildings.Count(), 1);
    EXPECT_EQ(unknown->needBuildings[0].value, 19);
    EXPECT_EQ(unknown->needBuildings[0].amount, 44);
    // A building without rows has maximum level 0 rather than an error.
    EXPECT_EQ(GetGBuildingMaxLevel(5), 0);
}

TEST_F(GuildBuildingTables, ProductsByGuidAndByBuilding)
{
    // Four rows cover a cell with two needs, a guid past 16 bits, a repeated guid and a blank
    // need.
    LoadGProduceTable(Csv("produce", {
        "guid,need_building,gmoney,prosperity,material,popularity,building_time",
        "7,EGB_College 2;EGB_Tailor 4,1,2,3,4,90.9",
        "65537,EGB_Tailor 1,5",
        "7,EGB_Tailor 3,6",
        "9,,7",
    }).c_str());
    const GProduceInfo* seven = GetGProduceInfo(7);
    ASSERT_NE(seven, nullptr);
    EXPECT_EQ(seven->gmoney, 6);                       // the later row of a guid
    const GProduceInfo* one = GetGProduceInfo(1);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->guid, 1);                           // 65537 in 16 bits
    // The lookup narrows the asked guid in the same way, 65537 - 65536 = 1, so both numbers reach
    // one record.
    EXPECT_EQ(GetGProduceInfo(65537), one);
    const KArray<GProduceInfo*>* tailor = GProduceByBuildingMap.find(8);
    ASSERT_NE(tailor, nullptr);
    ASSERT_EQ(tailor->Count(), 3);                     // both rows of guid 7 stay listed
    // This is the first row of guid 7, which the guid lookup no longer returns; the building's
    // list still leads to it.
    const GProduceInfo* first = (*tailor)[0];
    EXPECT_EQ(first->needBuilding, 8);                 // the last item counts
    EXPECT_EQ(first->needLevel, 4);
    EXPECT_EQ(first->gmoney, 1);
    EXPECT_EQ(first->prosperity, 2);
    EXPECT_EQ(first->material, 3);
    EXPECT_EQ(first->popularity, 4);
    EXPECT_EQ(first->building_time, 90);
    EXPECT_EQ(GProduceByBuildingMap.find(4), nullptr); // the college item did not count
    ASSERT_NE(GProduceByBuildingMap.find(0), nullptr); // an empty cell: building 0, level 0
    EXPECT_EQ(GetGProduceInfo(9)->needLevel, 0);
    // Guids 7, 1 and 9 make three entries from four rows.
    EXPECT_EQ(GProduceMap.Count(), 3);
}

TEST_F(GuildBuildingTables, ReloadingFreesEveryProductOnce)
{
    // Sanitizer runs catch a leak of the displaced row or a double free.
    std::string path = Csv("produce", { "guid,need_building,gmoney", "7,EGB_Tailor 1,1", "7,EGB_Tailor 1,2" });
    // The first row of guid 7 can be reached only through its building's list. Freeing by the guid
    // map alone would leak it, and freeing through both would release the later row twice.
    LoadGProduceTable(path.c_str());
    LoadGProduceTable(path.c_str());
    // Two rows and not four: the second load replaces the first instead of adding to it.
    EXPECT_EQ(GProduceByBuildingMap.find(8)->Count(), 2);
    EXPECT_EQ(GetGProduceInfo(7)->gmoney, 2);
    FreeGProduceTable();
    EXPECT_EQ(GetGProduceInfo(7), nullptr);
    EXPECT_EQ(GProduceByBuildingMap.find(8), nullptr);
}

TEST_F(GuildBuildingTables, CommandsAndExpensesByLevelFirstRowWins)
{
    // The second row repeats level 1 and leaves the other cells out. It stays in the list, so the
    // count is 2, but the lookup by level stops at the first row.
    LoadGCommandTable(Csv("command", {
        "level,token_name,token_descripti,gmoney,prosperity,material,popularity,state,remain_time",
        "1,\xC1\xEE,desc,10,20,30,40,2,3600",
        "1,later",
    }).c_str());
    LoadGExpendTable(Csv("expend", { "level,expend_money,expend_prosperity", "3,100,7", "3,200,8" }).c_str());
    const GCommandInfo* command = GetGCommandInfoByLvl(1);
    ASSERT_NE(command, nullptr);
    EXPECT_STREQ(command->token_name.Text(), "\xC1\xEE");
    EXPECT_STREQ(command->token_descripti.Text(), "desc");
    EXPECT_EQ(command->gmoney, 10);
    EXPECT_EQ(command->prosperity, 20);
    EXPECT_EQ(command->material, 30);
    EXPECT_EQ(command->popularity, 40);
    EXPECT_EQ(command->state, 2);
    EXPECT_EQ(command->remain_time, 3600);
    EXPECT_EQ(GCommandList.Count(), 2);
    // Level 3 also comes twice, with 100 and then 200; the first row answers.
    EXPECT_EQ(GetGExpendInfo(3)->expend_money, 100);
    EXPECT_EQ(GetGExpendInfo(3)->expend_prosperity, 7);
    EXPECT_EQ(GetGExpendInfo(4), nullptr);
    // A load starts from empty lists.
    LoadGExpendTable(Csv("expend2", { "level,expend_money", "5,1" }).c_str());
    EXPECT_EQ(GExpendList.Count(), 1);
}

} // namespace
