/*
 * Loads small lottery and recruitment CSV files and checks the records that end up in the two
 * global lists. SetUp empties both lists after the base setup, because the tests count records and
 * index them by position.
 */
#include "LotteryTables.h"

#include "KObjectManager.h"
#include "KTexture.h"
#include "TableTestFolder.h"

namespace {

class LotteryTables : public TableTest {
protected:
    void SetUp() override
    {
        TableTest::SetUp();
        LotteryList.clearAndFree();
        RecruitmentList.clearAndFree();
    }
};

TEST_F(LotteryTables, IconIsATextureOrNull)
{
    KTexture::StaticClass();
    FinishClassRegistry();
    KObject* texture = CreateObject(&KTexture::StaticClass(), "LotteryIcon", nullptr, nullptr);
    KObject* other = CreateObject(&KObject::StaticClass(), "LotteryNotIcon", nullptr, nullptr);
    ASSERT_NE(texture, nullptr);
    LoadLotteryTable(Csv("lottery", {
        "guid,name,des,icon,display_id",
        "8,\xBD\xB1,first,none.LotteryIcon,77",
        "8,second,,none.LotteryNotIcon",
        "9,third,,,",
    }).c_str());
    ASSERT_EQ(LotteryList.Count(), 3);
    // Two rows share guid 8, and the lookup must return the first, the one with the texture and
    // display_id 77.
    const LotteryInfo* info = GetLotteryInfo(8);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->name.Text(), "\xBD\xB1");
    EXPECT_STREQ(info->des.Text(), "first");
    EXPECT_EQ(info->icon, static_cast<KTexture*>(texture));
    EXPECT_EQ(info->display_id, 77);
    // The second row names an existing object that is no texture, the third names nothing; both
    // end as null.
    EXPECT_EQ(LotteryList[1]->icon, nullptr);
    EXPECT_EQ(LotteryList[2]->icon, nullptr);
    DeleteObject(texture, ClearReferences::No, RemoveFromPackage::Yes);
    DeleteObject(other, ClearReferences::No, RemoveFromPackage::Yes);
}

TEST_F(LotteryTables, NegativeGuidFindsNothing)
{
    LoadLotteryTable(Csv("lottery", { "guid,name", "-5,minus" }).c_str());
    // The row with guid -5 is stored, as the count of 1 shows, yet a lookup by -5 must not reach
    // it.
    EXPECT_EQ(GetLotteryInfo(-5), nullptr);
    EXPECT_EQ(GetLotteryInfo(6), nullptr);
    EXPECT_EQ(LotteryList.Count(), 1);
}

TEST_F(LotteryTables, RecruitmentRowsInFileOrder)
{
    LoadRecruitmentTable(Csv("recruit", { "dest_id,dest_name", "3,\xB3\xC7", "4,\xB3\xC7" }).c_str());
    ASSERT_EQ(RecruitmentList.Count(), 2);
    // Both rows carry the same name, so getting 3 and not 4 shows that file order was kept.
    EXPECT_EQ(RecruitmentList.findFirst(&RecruitmentInfo::dest_name, "\xB3\xC7")->dest_id, 3);
}

} // namespace
