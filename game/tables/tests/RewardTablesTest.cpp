/*
 * Loads three reward tables, each into its own global container, and checks how repeated keys and
 * too large counts come out. The turntable keeps file order, the wish list is searched for the
 * first match, and the VIP map keeps one value per level.
 */
#include "RewardTables.h"

#include "TableTestFolder.h"

namespace {

class RewardTables : public TableTest {
protected:
    // The containers are global, so rows of an earlier test would change the counts here.
    void SetUp() override
    {
        TableTest::SetUp();
        TurntableRewardList.clearAndFree();
        WishInfoList.clearAndFree();
        VipExpByLevel.clearAndFree();
    }
};

TEST_F(RewardTables, TurntableCountKeepsEightBitsInFileOrder)
{
    LoadTurntableReward(Csv("turn", { "item_guid,num", "9,300", "4,-1", "9,2" }).c_str());
    ASSERT_EQ(TurntableRewardList.Count(), 3);
    EXPECT_EQ(TurntableRewardList[0]->item_guid, 9);
    // Only the low eight bits are kept: 300 - 256 = 44, and -1 becomes 255.
    EXPECT_EQ(TurntableRewardList[0]->num, 44);
    EXPECT_EQ(TurntableRewardList[1]->num, 255);
    EXPECT_EQ(TurntableRewardList.at(3), nullptr);
}

TEST_F(RewardTables, WishGivesTheFirstRowOfAGuid)
{
    LoadWishTable(Csv("wish", { "item_guid,item_num", "5,3", "5,7", "6,256" }).c_str());
    EXPECT_EQ(WishInfoList.findFirst(&WishInfo::item_guid, 5)->item_num, 3);
    // Eight bits here too, so 256 reads 0.
    EXPECT_EQ(WishInfoList.findFirst(&WishInfo::item_guid, 6)->item_num, 0);
    EXPECT_EQ(WishInfoList.findFirst(&WishInfo::item_guid, 8), nullptr);
}

TEST_F(RewardTables, VipGivesTheSecondRowOfALevel)
{
    LoadVipTable(Csv("vip", { "level,exp", "1,100", "2,250", "1,120" }).c_str());
    // The third row replaces the 100 of level 1 and adds no entry.
    EXPECT_EQ(VipExpByLevel.Count(), 2);
    EXPECT_EQ(VipExpByLevel.find(1), 120);
    EXPECT_EQ(VipExpByLevel.find(2), 250);
    EXPECT_FALSE(VipExpByLevel.contains(3));
}

TEST_F(RewardTables, MissingFilesLeaveTheContainersEmpty)
{
    LoadTurntableReward(folder.Path("none").c_str());
    LoadWishTable(folder.Path("none").c_str());
    LoadVipTable(folder.Path("none").c_str());
    EXPECT_EQ(TurntableRewardList.Count() + WishInfoList.Count() + VipExpByLevel.Count(), 0);
}

} // namespace
