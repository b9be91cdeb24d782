/*
 * Exercises the card, composition, reward, furnace and group tables, from CSV text through the
 * loaders to the global lists, maps and finders. Several columns are narrower than the numbers in
 * the files, and the expected values pin down how they wrap. The tests also fix which row wins
 * when a key repeats, which differs between tables. FreeTables empties all of this shared state,
 * since leftover rows would upset the counts.
 */
#include "MagicCardTables.h"

#include "TableTestFolder.h"

#include <vector>

namespace {

class MagicCardTables : public DisplayTableTest {
protected:
    void FreeTables() override
    {
        FreeMagicCardTable();
        FreeMagicComposeTable();
        FreeMagicFurnaceTable();
        FreeMagicRewardTable();
        // Kept until the program ends in the game; a test starts from none.
        MagicGroupList.clearAndFree();
        MagicGroupIds.Empty();
    }
};

// Copies the elements into int32_t, so lists of different element types can be compared with one
// kind of expected vector.
template <typename T>
std::vector<int32_t> Numbers(const KArray<T>& list)
{
    return std::vector<int32_t>(list.begin(), list.end());
}

TEST_F(MagicCardTables, CardsAddToWhatIsThere)
{
    std::string path = Csv("card", { "guid,score,name,grade,icon,dec_text", "7,10,first,300,Icons.A,text",
                                     "7,20,second", "8,30,third" });
    LoadMagicCardTable(path.c_str());
    EXPECT_EQ(Numbers(MagicCardGuids), (std::vector<int32_t> { 7, 7, 8 }));
    const MagicCardInfo* card = FindMagicCardInfo(7);
    ASSERT_NE(card, nullptr);
    EXPECT_STREQ(card->name.Text(), "first");
    EXPECT_EQ(card->score, 10);
    // Only the low 8 bits of the grade are kept: 300 - 256 = 44.
    EXPECT_EQ(card->grade, 44);
    EXPECT_STREQ(card->icon.Text(), "Icons.A");
    EXPECT_STREQ(card->dec_text.Text(), "text");

    // Nothing is emptied before a load.
    LoadMagicCardTable(path.c_str());
    // The second load appends its three rows to the first three, so a reload that should replace
    // the cards needs FreeMagicCardTable first.
    EXPECT_EQ(MagicCardList.Count(), 6);
    FreeMagicCardTable();
    EXPECT_EQ(MagicCardList.Count(), 0);
    EXPECT_EQ(MagicCardGuids.Count(), 0);
    LoadMagicCardTable(path.c_str());
    EXPECT_EQ(Numbers(MagicCardGuids), (std::vector<int32_t> { 7, 7, 8 }));
}

TEST_F(MagicCardTables, CompositionsAndRewardsByTheGuidsLow16Bits)
{
    LoadMagicComposeTable(Csv("compose", { "guid,materials,timer,need_furnace_level,gain_exp", "65537,101;102;103,60,2,5",
                                           "7,101;102;103;,1,1,1", "7,,9,3,4" }).c_str());
    // 65537 is 65536 + 1, so it is stored as 1. Guid 7 is listed once per row here, while the map
    // keeps a single entry for it.
    EXPECT_EQ(Numbers(MagicComposeGuids), (std::vector<int32_t> { 1, 7, 7 }));
    EXPECT_EQ(MagicComposeMap.Count(), 2);
    const MagicComposeInfo* one = GetMagicComposeInfo(1);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(Numbers(one->materials), (std::vector<int32_t> { 101, 102, 103 }));
    EXPECT_EQ(one->timer, 60);
    EXPECT_EQ(one->need_furnace_level, 2);
    EXPECT_EQ(one->gain_exp, 5);
    // The lookup cuts its argument down in the same way, so 65537 and 1 reach the same record.
    EXPECT_EQ(GetMagicComposeInfo(65537), one);
    const MagicComposeInfo* seven = GetMagicComposeInfo(7);
    ASSERT_NE(seven, nullptr);
    EXPECT_EQ(seven->timer, 9) << "the later row of a guid";
    // The later row replaces the whole record: its empty materials column leaves none of the
    // earlier 101, 102 and 103.
    EXPECT_TRUE(seven->materials.IsEmpty());

    LoadMagicRewardTable(Csv("reward", { "guid,materials,item_guid,item_num", "3,101;102,70000,258" }).c_str());
    const MagicRewardInfo* reward = MagicRewardMap.find(3);
    ASSERT_NE(reward, nullptr);
    EXPECT_EQ(Numbers(reward->materials), (std::vector<int32_t> { 101, 102 }));
    EXPECT_EQ(reward->item_guid, 70000 - 65536);
    // The item count keeps 8 bits, so 258 becomes 2, while item_guid above keeps 16.
    EXPECT_EQ(reward->item_num, 2);

    FreeMagicComposeTable();
    FreeMagicRewardTable();
    EXPECT_EQ(GetMagicComposeInfo(1), nullptr);
    EXPECT_EQ(MagicComposeGuids.Count(), 0);
    EXPECT_EQ(MagicRewardMap.Count(), 0);
}

TEST_F(MagicCardTables, FurnaceLevelsAndGroups)
{
    LoadMagicFurnaceTable(Csv("furnace", { "level,exp,rate", "300,10,0.5", "1,20,1.5", "44,30" }).c_str());
    ASSERT_EQ(MagicFurnaceList.Count(), 3);
    // Level 300 wraps to 44 and so collides with the real 44 in the third row. The list keeps
    // both, and the finder stops at the earlier one with exp 10.
    EXPECT_EQ(MagicFurnaceList[0]->level, 44);
    EXPECT_EQ(FindMagicFurnaceInfo(44)->exp, 10) << "the first row of a level";
    EXPECT_FLOAT_EQ(FindMagicFurnaceInfo(1)->rate, 1.5f);
    EXPECT_EQ(FindMagicFurnaceInfo(2), nullptr);

    KTexture* badge = MakeObject<KTexture>("MagicBadge");
    MakeObject<KGeom>("MagicGeom");
    LoadMagicGroupTable(Csv("group", { "group,title,grade,dec_text,icon,materials,rewardid",
                                       "258,\xCC\xD7,3,set,none.MagicBadge,7;8,65539", "4,plain,,,none.MagicGeom" }).c_str());
    // Group ids keep 8 bits, 258 becoming 2, whereas rewardid keeps 16, so 65539 is read back as
    // 3.
    EXPECT_EQ(Numbers(MagicGroupIds), (std::vector<int32_t> { 2, 4 }));
    const MagicGroupInfo* group = FindMagicGroupInfo(2);
    ASSERT_NE(group, nullptr);
    EXPECT_STREQ(group->title.Text(), "\xCC\xD7");
    EXPECT_EQ(group->grade, 3);
    EXPECT_STREQ(group->dec_text.Text(), "set");
    EXPECT_EQ(group->icon, badge);
    EXPECT_EQ(Numbers(group->materials), (std::vector<int32_t> { 7, 8 }));
    EXPECT_EQ(group->rewardid, 3);
    EXPECT_EQ(FindMagicGroupInfo(4)->icon, nullptr) << "a geometry is no texture";
}

} // namespace
