/*
 * Checks the display-part and month tables used by character creation. The two treat duplicates in
 * opposite ways: a later display row replaces the earlier one in its map, while the first row of a
 * month answers. Loading the display table also clears it first.
 */
#include "CharacterCreationTables.h"

#include "TableTestFolder.h"

namespace {

class CharacterCreationTables : public TableTest {
protected:
    void FreeTables() override
    {
        FreeCreateUETable();
        FreeMonthTable();
    }
};

TEST_F(CharacterCreationTables, LaterDisplayRowWinsAndLookupAddsNothing)
{
    LoadCreateUETable(Csv("ue", { "dispId,hand,foot,body,leftItem,rightItem,back", "1001,1,2,3,4,5,6",
                                  "1001,11,12,13,14,15,16", "7,1" }).c_str());
    const CreateUEInfo* info = FindCreateUEInfo(1001);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->hand, 11);
    EXPECT_EQ(info->foot, 12);
    EXPECT_EQ(info->body, 13);
    EXPECT_EQ(info->leftItem, 14);
    EXPECT_EQ(info->rightItem, 15);
    EXPECT_EQ(info->back, 16);
    EXPECT_EQ(FindCreateUEInfo(8), nullptr);
    // Three rows give two keys, and the failed lookup of 8 has not inserted one.
    EXPECT_EQ(CreateUEMap.Count(), 2);
}

TEST_F(CharacterCreationTables, ReloadingClearsTheDisplayMap)
{
    LoadCreateUETable(Csv("a", { "dispId,hand", "1,1" }).c_str());
    LoadCreateUETable(Csv("b", { "dispId,hand", "2,2" }).c_str());
    EXPECT_EQ(FindCreateUEInfo(1), nullptr);
    EXPECT_EQ(FindCreateUEInfo(2)->hand, 2);
}

TEST_F(CharacterCreationTables, MonthIsComparedWhole)
{
    LoadMonthTable(Csv("month", { "id,day", "2,28", "2,29", "12,300" }).c_str());
    const MonthInfo* february = GetMonthInfo(2);
    ASSERT_NE(february, nullptr);
    EXPECT_EQ(february->day, 28);
    // The day is kept in one byte, so 300 becomes 44.
    EXPECT_EQ(GetMonthInfo(12)->day, 44);
    EXPECT_EQ(GetMonthInfo(13), nullptr);
    // 258 and -254 both have 2 as their low byte, so they would find February if the argument were
    // cut to a byte.
    EXPECT_EQ(GetMonthInfo(258), nullptr);
    EXPECT_EQ(GetMonthInfo(-254), nullptr);
}

} // namespace
