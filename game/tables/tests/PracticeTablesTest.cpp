/*
 * Loads the two practice tables and checks the containers they fill. Base rows are grouped by guid
 * in a map, and beside it runs a level list with one entry per guid whose levels change during
 * play. Gut rows go into lists indexed by guid, and a second index leads from a cheats guid to the
 * gut guids that need it. Loading and freeing differ here: a new base load keeps the level list,
 * while FreePraticeBase empties it.
 */
#include "PracticeTables.h"

#include "TableTestFolder.h"

#include <utility>
#include <vector>

namespace {

class PracticeTables : public TableTest {
protected:
    void FreeTables() override
    {
        FreePraticeBase();
        FreePraticeGut();
        // Kept until the program ends in the game; a test starts from none.
        PraticeCheatsIndex.Clear();
    }
};

using Pairs = std::vector<std::pair<int32_t, int32_t>>;

// Flattens the level list into guid and level pairs, so that its order, its length and its values
// are compared at once.
Pairs LevelList()
{
    Pairs pairs;
    for (const PraticeLevel& entry : PraticeLevelList)
        pairs.emplace_back(entry.guid, entry.level);
    return pairs;
}

TEST_F(PracticeTables, BaseRowsByKindWithTheLevelList)
{
    LoadPraticeBase(Csv("base", {
        "guid,name,level,need_sub_num_for_levelup,need_sub_level_for_levelup,learn_conds,icon,desc",
        "3,\xD0\xDE\xC1\xB6,1,2,3,12 3;15 1,Icons.P,calm",
        "3,,2,,,,,",
        "3,,3,,,7;,,",
        "1,one,1",
    }).c_str());
    // Guid 3 has three rows but one entry, in the order of first appearance. The entry starts at
    // 0, not at the level in the row.
    EXPECT_EQ(LevelList(), (Pairs { { 3, 0 }, { 1, 0 } }));
    ASSERT_NE(PraticeBaseMap.find(3), nullptr);
    EXPECT_EQ(PraticeBaseMap.find(3)->Count(), 3);
    EXPECT_EQ(PraticeBaseMap.find(1)->Count(), 1);
    const PraticeBaseInfo* first = FindPraticeBaseInfo(3, 1);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->name.Text(), "\xD0\xDE\xC1\xB6");
    EXPECT_EQ(first->need_sub_num_for_levelup, 2);
    EXPECT_EQ(first->need_sub_level_for_levelup, 3);
    Pairs conds;
    for (const IntPair& pair : first->learn_conds)
        conds.emplace_back(pair.first, pair.second);
    EXPECT_EQ(conds, (Pairs { { 12, 3 }, { 15, 1 } }));
    EXPECT_STREQ(first->icon.Text(), "Icons.P");
    EXPECT_STREQ(first->desc.Text(), "calm");
    // "7;" gives one condition, since the closing semicolon adds none.
    ASSERT_EQ(FindPraticeBaseInfo(3, 3)->learn_conds.Count(), 1);
    EXPECT_EQ(FindPraticeBaseInfo(3, 3)->learn_conds[0].second, 0) << "a single number pairs with 0";
    EXPECT_EQ(FindPraticeBaseInfo(3, 4), nullptr);

    // A new load empties the map but keeps the levels the play state wrote.
    PraticeLevelList[0].level = 5;
    LoadPraticeBase(Csv("base2", { "guid,level", "8,1" }).c_str());
    EXPECT_EQ(PraticeBaseMap.find(3), nullptr);
    // Guid 1 stays although its row has left the map, and 8 is added at the end with level 0.
    EXPECT_EQ(LevelList(), (Pairs { { 3, 5 }, { 1, 0 }, { 8, 0 } }));
    FreePraticeBase();
    EXPECT_TRUE(LevelList().empty());
    EXPECT_EQ(PraticeBaseMap.find(8), nullptr);
}

TEST_F(PracticeTables, GutListsByGuidAndTheManualsIndex)
{
    LoadPraticeGut(Csv("gut", {
        "guid,cheats_guid,need_cheats_level,level,skill_guid,skill_level,name,need_exp,need_vitality,need_money,icon,"
        "Type_desc1,curdesc",
        "4,9,2,1,700,3,\xD0\xC4\xB7\xA8,100,10,1000,Icons.G,kind,now",
        "4,9,,2",
        "4,9,,300",
        "25,9,,1",
        "-1,9,,1",
        "0,9,,1",
        "6,2,,1",
    }).c_str());
    const PraticeGutInfo* gut = GetPraticeGutInfo(4, 1);
    ASSERT_NE(gut, nullptr);
    EXPECT_EQ(gut->cheats_guid, 9);
    EXPECT_EQ(gut->need_cheats_level, 2);
    EXPECT_EQ(gut->skill_guid, 700);
    EXPECT_EQ(gut->skill_level, 3);
    EXPECT_STREQ(gut->name.Text(), "\xD0\xC4\xB7\xA8");
    EXPECT_EQ(gut->need_exp, 100);
    EXPECT_EQ(gut->need_vitality, 10);
    EXPECT_EQ(gut->need_money, 1000);
    EXPECT_STREQ(gut->icon.Text(), "Icons.G");
    EXPECT_STREQ(gut->Type_desc1.Text(), "kind");
    EXPECT_STREQ(gut->curdesc.Text(), "now");
    ASSERT_NE(GetPraticeGutInfo(4, 2), nullptr);
    // The argument is eight bits wide, so 300 arrives as 300 - 256 = 44, while the row keeps 300
    // and does not match.
    EXPECT_EQ(GetPraticeGutInfo(4, uint8_t(300)), nullptr) << "a level of 300 is never found";
    EXPECT_EQ(GetPraticeGutInfo(25, 1), nullptr);
    EXPECT_EQ(GetPraticeGutInfo(-1, 1), nullptr);
    ASSERT_NE(PraticeGutLists.at(4), nullptr);
    // The row with level 300 is still stored, which makes three rows for guid 4.
    EXPECT_EQ(PraticeGutLists.at(4)->Count(), 3);

    // Rows of guids without a list enter neither the lists nor the index.
    const KArray<int32_t>* nine = PraticeCheatsIndex.Find(9);
    ASSERT_NE(nine, nullptr);
    // Guid 4 names manual 9 in three rows but is entered once, and 0 is a valid guid.
    EXPECT_EQ(std::vector<int32_t>(nine->begin(), nine->end()), (std::vector<int32_t> { 4, 0 }));
    EXPECT_EQ(PraticeCheatsIndex.Find(2)->Count(), 1);

    FreePraticeGut();
    // Freeing removes the lists themselves, not just their rows, so a slot reads as null until the
    // next load.
    EXPECT_EQ(PraticeGutLists.at(0), nullptr);
    EXPECT_EQ(GetPraticeGutInfo(4, 1), nullptr);
    LoadPraticeGut(folder.Path("none").c_str());
    ASSERT_NE(PraticeGutLists.at(24), nullptr) << "a load makes the 25 lists, rows or none";
    // Valid guids run from 0 to 24; asking for 25 gives null.
    EXPECT_EQ(PraticeGutLists.at(25), nullptr);
}

} // namespace
