/*
 * Loads small mount card, collection and reward tables written as CSV text, then reads them back
 * through the global lists, the item map and the lookup functions. Rows stay in their lists in
 * file order, while the map leads from an item guid to the card that names it last. The lists and
 * the map are globals shared by the tests, so the fixture empties them in FreeTables.
 */
#include "MountCardTables.h"

#include "KTexture.h"
#include "MadeObjects.h"
#include "TableTestFolder.h"

namespace {

class MountCardTables : public TableTest, protected MadeObjects {
protected:
    void TearDown() override
    {
        // The texture and the object made for the icon test are deleted before the base class ends
        // the test.
        DeleteMade();
        TableTest::TearDown();
    }
    void FreeTables() override
    {
        MountCardList.clearAndFree();
        MountCardItemMap.clearAndFree();
        MountCollectList.clearAndFree();
        MountRewardList.clearAndFree();
    }
};

const char* const kMountCardHeader = "guid,items,name,describe,color,icon,flymount,displayid";

// Item 1002 stands in cards 1 and 2, so the map moves it to 2 while 1001 stays with 1. A closing
// semicolon adds no item: "1002;" gives one.
TEST_F(MountCardTables, ALaterCardTakesOverItsItems)
{
    LoadMountCardTable(Csv("card", { kMountCardHeader, "1,1001;1002,horse,,3,,TRUE,500", "2,1002;,bird,,,,1",
                                     "3,,none" }).c_str());
    EXPECT_EQ(MountCardItemMap.find(1001), 1);
    EXPECT_EQ(MountCardItemMap.find(1002), 2);
    EXPECT_EQ(MountCardItemMap.Count(), 2);
    ASSERT_EQ(MountCardList.Count(), 3);
    EXPECT_EQ(MountCardList[1]->items.Count(), 1);
    EXPECT_EQ(MountCardList[2]->items.Count(), 0);
    const MountCardInfo* horse = GetMountCardInfo(1);
    ASSERT_NE(horse, nullptr);
    EXPECT_STREQ(horse->name.Text(), "horse");
    EXPECT_EQ(horse->color, 3);
    EXPECT_TRUE(horse->flymount);
    EXPECT_EQ(horse->displayid, 500);
    EXPECT_FALSE(GetMountCardInfo(2)->flymount);
}

TEST_F(MountCardTables, GuidLookupsTakeTheLowSixteenBitsAndTheFirstCard)
{
    LoadMountCardTable(Csv("card", { kMountCardHeader, "4464,,low", "70000,,wide", "4464,,again" }).c_str());
    // 70000 - 65536 = 4464, so the lookup meets "low", the first row, and not the row written with
    // 70000.
    ASSERT_NE(GetMountCardInfo(70000), nullptr);
    EXPECT_STREQ(GetMountCardInfo(70000)->name.Text(), "low");
    EXPECT_STREQ(MountCardList[1]->name.Text(), "wide");
    EXPECT_EQ(GetMountCardInfo(5), nullptr);
}

// An empty part before a semicolon is still an item, with the value 0.
TEST_F(MountCardTables, EmptyItemIsZero)
{
    LoadMountCardTable(Csv("card", { kMountCardHeader, "6,;1005" }).c_str());
    const KArray<int32_t>& items = GetMountCardInfo(6)->items;
    ASSERT_EQ(items.Count(), 2);
    EXPECT_EQ(items[0], 0);
    EXPECT_EQ(items[1], 1005);
}

TEST_F(MountCardTables, IconIsATextureOrNull)
{
    KTexture::StaticClass();
    FinishClassRegistry();
    KTexture* texture = Make<KTexture>("MountIcon");
    // A plain object has the right name but the wrong class, so its card gets a null icon, just as
    // for a name without an object.
    Make<KObject>("MountNotIcon");
    LoadMountCardTable(Csv("card", { kMountCardHeader, "1,,,,,none.MountIcon", "2,,,,,none.MountNotIcon",
                                     "3,,,,,none.Missing" }).c_str());
    EXPECT_EQ(MountCardList[0]->icon, texture);
    EXPECT_EQ(MountCardList[1]->icon, nullptr);
    EXPECT_EQ(MountCardList[2]->icon, nullptr);
}

TEST_F(MountCardTables, CollectionsByGuidAndIndex)
{
    LoadMountCollectTable(Csv("collect", { "guid,materials", "7,1;2;3", "70008,9" }).c_str());
    ASSERT_NE(GetMountCollectInfo(7), nullptr);
    EXPECT_EQ(GetMountCollectInfo(7)->materials.Count(), 3);
    // The collection keeps its full guid: 70008 is not found as 70008 - 65536 = 4472.
    EXPECT_EQ(GetMountCollectInfo(4472), nullptr);
    // An index is cut to sixteen bits, so 65537 means row 1.
    EXPECT_EQ(GetMountCollectInfoByIndex(65537)->guid, 70008);
    EXPECT_EQ(GetMountCollectInfoByIndex(2), nullptr);
    EXPECT_EQ(GetMountCollectInfoByIndex(-1), nullptr);
}

TEST_F(MountCardTables, RewardsByIndexMinusOneIsNull)
{
    LoadMountRewardTable(Csv("reward", { "guid,point,reward_item,item_num", "1,100,2001,3" }).c_str());
    const MountRewardInfo* reward = GetMountRewardInfoByIndex(0);
    ASSERT_NE(reward, nullptr);
    EXPECT_EQ(reward->point, 100);
    EXPECT_EQ(reward->reward_item, 2001);
    EXPECT_EQ(reward->item_num, 3);
    EXPECT_EQ(GetMountRewardInfoByIndex(-1), nullptr);
    EXPECT_EQ(GetMountRewardInfoByIndex(65536), reward);
}

} // namespace
