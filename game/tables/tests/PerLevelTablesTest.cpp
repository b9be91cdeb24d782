/*
 * Checks three tables keyed by level, which differ in how they treat a repeated level. For
 * second-level data and coupon limits the later row wins, while online info answers from the first
 * row and keeps the others in its list. The tables are globals, so the fixture frees them all in
 * FreeTables.
 */
#include "PerLevelTables.h"

#include "EnumNameTable.h"
#include "TableTestFolder.h"

namespace {

class PerLevelTables : public TableTest {
protected:
    void FreeTables() override
    {
        SecondLvlInfoByLevel.clearAndFree();
        FreeOnlineInfoTable();
        FreePointCouponsMaxtable();
    }
};

TEST_F(PerLevelTables, SecondLevelLaterRowWinsAndLookupsInsertNothing)
{
    LoadSecondLvlInfoTable(Csv("second", {
        "level,exp,daily_max,effects",
        "4,100,5,AE_IsOnline 1",
        "5,200,6,",
        "4,400,9,AE_IsBlock 2.5;Unknown 3",
    }).c_str());
    EXPECT_EQ(SecondLvlInfoByLevel.Count(), 2);
    EXPECT_EQ(GetSecondLevelExp(4), 400);
    EXPECT_EQ(GetSecondLevelExp(5), 200);
    const SecondLvlInfo* four = SecondLvlInfoByLevel.find(4);
    EXPECT_EQ(four->daily_max, 9);
    ASSERT_EQ(four->effects.Count(), 2);
    EXPECT_EQ(four->effects[0].property, uint16_t(FindEnumValue("AE_IsBlock")));
    EXPECT_EQ(four->effects[0].amount, 2.5f);
    // An effect name that the enum table does not know keeps its place in the array with property
    // 0.
    EXPECT_EQ(four->effects[1].property, 0);
    // Asked twice and then counted: a lookup that inserted level 9 would raise the count to 3.
    EXPECT_EQ(GetSecondLevelExp(9), 0);
    EXPECT_EQ(GetSecondLevelExp(9), 0);
    EXPECT_EQ(SecondLvlInfoByLevel.Count(), 2);
}

TEST_F(PerLevelTables, SecondLevelLoadStartsFromAnEmptyMap)
{
    LoadSecondLvlInfoTable(Csv("a", { "level,exp", "1,10", "2,20" }).c_str());
    LoadSecondLvlInfoTable(Csv("b", { "level,exp", "3,30" }).c_str());
    EXPECT_EQ(SecondLvlInfoByLevel.Count(), 1);
    EXPECT_EQ(GetSecondLevelExp(1), 0);
}

TEST_F(PerLevelTables, OnlineInfoFirstRowOfALevel)
{
    LoadOnlineInfoTable(Csv("online", {
        "level,region,gameInst",
        "30,a;;b;,\xB5\xD8;x",
        "30,later,",
        "40,,",
    }).c_str());
    const OnlineInfo* info = GetOnlineInfo(30);
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->region.Count(), 3);
    EXPECT_STREQ(info->region[0].Text(), "a");
    EXPECT_STREQ(info->region[1].Text(), "");
    EXPECT_STREQ(info->region[2].Text(), "b");
    ASSERT_EQ(info->gameInst.Count(), 2);
    EXPECT_STREQ(info->gameInst[0].Text(), "\xB5\xD8");
    EXPECT_EQ(GetOnlineInfo(40)->region.Count(), 0);
    EXPECT_EQ(GetOnlineInfo(50), nullptr);
    EXPECT_EQ(OnlineInfoList.Count(), 3);
}

TEST_F(PerLevelTables, CouponsLastRowOfALevelWins)
{
    LoadPointCouponsMaxtable(Csv("coupons", { "level,max", "1,100", "2,0", "1,150" }).c_str());
    EXPECT_EQ(GetPointCouponsMax(1), 150);
    // A stored limit of 0 and a level without a row give the same answer, so callers cannot tell
    // them apart.
    EXPECT_EQ(GetPointCouponsMax(2), 0);
    EXPECT_EQ(GetPointCouponsMax(3), 0);
    FreePointCouponsMaxtable();
    EXPECT_EQ(GetPointCouponsMax(1), 0);
}

} // namespace
