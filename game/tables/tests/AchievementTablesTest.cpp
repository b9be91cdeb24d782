/*
 * Checks the achievement, counter and point tables by writing small CSV files to a test folder,
 * loading them and reading back the shared lists and maps. One test compares the category
 * numbering with a plain model over thousands of random rows; the others pin single rules, such as
 * narrowed numbers, hidden rows and repeated ids. The tables are global, so the fixture supplies
 * the calls that free them.
 */
#include "AchievementTables.h"

#include "TableTestFolder.h"

#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

class AchievementTables : public TableTest {
protected:
    void FreeTables() override
    {
        FreeAchievementTable();
        FreeAchievementcounterTable();
        FreeAchievementPointTable();
    }
};

const char* const kAchievementHeader = "guid,name,desc,type_1,type_2,icon,point,reward_item,item_num,reward_money,"
                            "reward_exp,reward_rank,is_show,level,counter";

TEST_F(AchievementTables, CategoriesAreNumberedSubCategoryFirst)
{
    LoadAchievementTable(Csv("ach", { kAchievementHeader, "1,n1,,A,a1,,,,,,,,true", "2,n2,,A,a2,,,,,,,,TRUE",
                                      "3,n3,,B,b1,,,,,,,,True" }).c_str());
    struct Expected {
        const char* name;
        const char* parent;
        int32_t guid;
    };
    // A row files its type_2 first, with type_1 as parent, and then type_1 with an empty parent.
    // Row 1 gives a1 index 0 and A index 1; row 2 gives a2 index 2 and finds A already numbered;
    // row 3 gives b1 index 3 and B index 4. That makes five entries from three rows.
    const Expected expected[] = { { "a1", "A", 1 }, { "A", "", 1 }, { "a2", "A", 2 }, { "b1", "B", 3 }, { "B", "", 3 } };
    ASSERT_EQ(AchievementCategoryList.Count(), 5);
    for (int32_t i = 0; i < 5; ++i) {
        const AchievementCategory* category = GetAchievementCategory(i);
        ASSERT_NE(category, nullptr);
        EXPECT_STREQ(category->name.Text(), expected[i].name);
        EXPECT_STREQ(category->parent.Text(), expected[i].parent);
        EXPECT_EQ(category->index, i);
        EXPECT_EQ(category->guid, expected[i].guid);
    }
    EXPECT_EQ(GetAchievementCategory(5), nullptr);
    EXPECT_EQ(GetAchievementCategory(-1), nullptr);
    const KArray<AchievementCategory>* a = AchievementCategoryMap.Find("A");
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->Count(), 2);
    EXPECT_EQ((*a)[0].index, 1);
    // The second entry under A comes from row 2. It carries guid 2 but repeats index 1, and it has
    // no place of its own in AchievementCategoryList.
    EXPECT_EQ((*a)[1].index, 1);
    EXPECT_EQ((*a)[1].guid, 2);
    EXPECT_EQ(AchievementCategoryMap.Find("a1")->Count(), 1);
    EXPECT_EQ((*AchievementCategoryMap.Find("a1"))[0].index, 0);
    const KArray<uint16_t>* typeA = AchievementTypeMap.Find("A");
    ASSERT_NE(typeA, nullptr);
    ASSERT_EQ(typeA->Count(), 2);
    EXPECT_EQ((*typeA)[1], 2);
    // Type names are matched with case, so "a" does not find "A".
    EXPECT_EQ(AchievementTypeMap.Find("a"), nullptr);
}

// The numbering rule written out plainly, against tables of many rows whose
// names recur as categories and sub-categories, are empty, equal in one row,
// or GBK, loaded twice without freeing between.
TEST_F(AchievementTables, ManyRowsAreNumberedAsTheRuleSays)
{
    struct Entry {
        std::string parent;
        std::string name;
        int32_t index;
        int32_t guid;
    };
    std::vector<Entry> list;
    std::map<std::string, std::vector<Entry>> entries;
    std::map<std::string, std::vector<int32_t>> guids;
    // Models the filing of one name. A known name borrows the index of its first entry and grows
    // only its own list; a new name takes the next free index and also joins the numbered list.
    auto file = [&](Entry entry, bool known) {
        if (known) {
            entry.index = entries[entry.name][0].index;
            entries[entry.name].push_back(entry);
            return;
        }
        entry.index = int32_t(list.size());
        list.push_back(entry);
        // Assigning replaces whatever the name already had. This matters when a row uses one new
        // name in both columns: both filings count as new, so the list gains two entries, say at
        // 10 and 11, while the map keeps just the second, with index 11 and an empty parent.
        entries[entry.name] = { entry };
    };
    // Just 55 names serve 3000 rows per load, so nearly every row repeats a name seen before. The
    // shorter byte string is the start of the longer one, which would expose a lookup that matches
    // prefixes.
    std::vector<std::string> names = { "", "\xC9\xF1", "\xC9\xF1\xB1\xF8" };
    for (int32_t i = 0; i < 12; ++i)
        names.push_back("C" + std::to_string(i));
    for (int32_t i = 0; i < 40; ++i)
        names.push_back("S" + std::to_string(i));
    // A fixed seed gives the same rows on every run, so a failure can be repeated.
    std::mt19937 random(5);
    // The model is not reset between the two loads: the second load must continue the numbering
    // and lengthen the lists left by the first.
    for (int32_t load = 0; load < 2; ++load) {
        std::string text = std::string(kAchievementHeader) + "\r\n";
        for (int32_t row = 0; row < 3000; ++row) {
            int32_t guid = int32_t(random() % 2000);
            const std::string& type1 = names[random() % names.size()];
            const std::string& type2 = random() % 8 ? names[random() % names.size()] : type1;
            bool shown = random() % 5 != 0;
            text += std::to_string(guid) + ",n,," + type1 + "," + type2 + ",,,,,,,," + (shown ? "true" : "0") + "\r\n";
            if (!shown)
                continue;
            guids[type1].push_back(guid);
            // Both names are looked up before either is filed. Looking up type1 after filing type2
            // would change the result for a row where the two are equal.
            bool subKnown = entries.count(type2) > 0;
            bool known = entries.count(type1) > 0;
            file(Entry { type1, type2, 0, guid }, subKnown);
            file(Entry { "", type1, 0, guid }, known);
        }
        File("ach" + std::to_string(load) + ".csv", text);
        LoadAchievementTable(folder.Path("ach" + std::to_string(load)).c_str());
    }
    auto same = [](const AchievementCategory& got, const Entry& want) {
        return want.parent == got.parent.Text() && want.name == got.name.Text() && got.index == want.index &&
               got.guid == uint16_t(want.guid);
    };
    ASSERT_EQ(AchievementCategoryList.Count(), int32_t(list.size()));
    for (int32_t i = 0; i < AchievementCategoryList.Count(); ++i)
        EXPECT_TRUE(same(AchievementCategoryList[i], list[size_t(i)])) << i;
    EXPECT_EQ(AchievementCategoryMap.Count(), int32_t(entries.size()));
    for (const auto& [name, want] : entries) {
        const KArray<AchievementCategory>* got = AchievementCategoryMap.Find(name.c_str());
        ASSERT_NE(got, nullptr) << name;
        ASSERT_EQ(got->Count(), int32_t(want.size())) << name;
        for (int32_t i = 0; i < got->Count(); ++i)
            EXPECT_TRUE(same((*got)[i], want[size_t(i)])) << name << ' ' << i;
    }
    EXPECT_EQ(AchievementTypeMap.Count(), int32_t(guids.size()));
    for (const auto& [name, want] : guids) {
        const KArray<uint16_t>* got = AchievementTypeMap.Find(name.c_str());
        ASSERT_NE(got, nullptr) << name;
        ASSERT_EQ(got->Count(), int32_t(want.size())) << name;
        for (int32_t i = 0; i < got->Count(); ++i)
            EXPECT_EQ((*got)[i], uint16_t(want[size_t(i)])) << name << ' ' << i;
    }
}

TEST_F(AchievementTables, HiddenRowsAreDroppedWithoutANumber)
{
    // The cells "1", empty and "false" all hide a row; the first test shows that "true" counts in
    // any of three spellings. The hidden rows use up no index, so b1 from the fourth row is entry
    // 0.
    LoadAchievementTable(Csv("ach", { kAchievementHeader, "1,,,A,a1,,,,,,,,1", "2,,,A,a1,,,,,,,,", "3,,,A,a1,,,,,,,,false",
                                      "4,,,B,b1,,,,,,,,true" }).c_str());
    EXPECT_EQ(AchievementTableMap.Count(), 1);
    EXPECT_EQ(GetAchievementInfo(1), nullptr);
    EXPECT_EQ(AchievementTypeMap.Find("A"), nullptr);
    ASSERT_EQ(AchievementCategoryList.Count(), 2);
    EXPECT_STREQ(AchievementCategoryList[0].name.Text(), "b1");
    ASSERT_NE(GetAchievementInfo(4), nullptr);
    EXPECT_TRUE(GetAchievementInfo(4)->is_show);
}

TEST_F(AchievementTables, FieldsNarrowAndTheLaterRowOfAGuidWins)
{
    // The guid is cut to 16 bits: 65543 - 65536 = 7, so both rows share one key and the later one
    // is kept. The reward item narrows the same way, 70001 - 65536 = 4465.
    LoadAchievementTable(Csv("ach", { kAchievementHeader, "7,old,,T,t,,,,,,,,true",
                                      "65543,new,d,T,t,Icons.Ach,30,70001,2,100,200,3,true,300,3;;5" }).c_str());
    AchievementTableInfo* info = GetAchievementInfo(7);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info, GetAchievementInfo(65543));
    EXPECT_STREQ(info->name.Text(), "new");
    EXPECT_STREQ(info->icon.Text(), "Icons.Ach");
    EXPECT_EQ(info->point, 30);
    EXPECT_EQ(info->reward_item, 4465);
    EXPECT_EQ(info->item_num, 2);
    EXPECT_EQ(info->reward_money, 100);
    EXPECT_EQ(info->reward_exp, 200);
    EXPECT_EQ(info->reward_rank, 3);
    // The level cell holds 300, which in eight bits is 300 - 256 = 44. The height has no column in
    // this file, so 76 does not come from the row.
    EXPECT_EQ(info->level, 44);
    EXPECT_EQ(info->height, 76);
    EXPECT_FALSE(info->counters_show);
    EXPECT_FALSE(info->is_reward);
    EXPECT_EQ(AchievementTableMap.Count(), 1);
    // Replacing the record does not take back what the earlier row filed: the type and category
    // lists still hold one entry per row.
    EXPECT_EQ(AchievementTypeMap.Find("T")->Count(), 2);
    EXPECT_EQ(AchievementCategoryMap.Find("t")->Count(), 2);
}

struct CounterCase {
    const char* cell;
    std::vector<uint16_t> ids;
};

TEST_F(AchievementTables, CounterCellsAreSixteenBitItems)
{
    // A closing separator adds no item, but an empty place between two separators counts as 0. In
    // the last case the leading space is skipped and 65537 wraps to 1.
    const CounterCase cases[] = {
        { "3;5;", { 3, 5 } }, { "3;;5", { 3, 0, 5 } }, { "", {} }, { " 65537", { 1 } },
    };
    std::string text = std::string(kAchievementHeader) + "\r\n";
    // The case number doubles as the guid, so case i is read back with GetAchievementInfo(i), guid
    // 0 included.
    for (size_t i = 0; i < std::size(cases); ++i)
        text += std::to_string(i) + ",,,T,t,,,,,,,,true,," + cases[i].cell + "\r\n";
    folder.Write("ach.csv", text);
    LoadAchievementTable(folder.Path("ach").c_str());
    for (size_t i = 0; i < std::size(cases); ++i) {
        const AchievementTableInfo* info = GetAchievementInfo(int32_t(i));
        ASSERT_NE(info, nullptr);
        ASSERT_EQ(info->counter.Count(), int32_t(cases[i].ids.size())) << cases[i].cell;
        for (int32_t c = 0; c < info->counter.Count(); ++c)
            EXPECT_EQ(info->counter[c], cases[i].ids[c]) << cases[i].cell;
    }
}

TEST_F(AchievementTables, CountersByIdLaterRowWins)
{
    // The id 65539 narrows to 3 and so replaces the first row, which stops after three cells; the
    // type 258 narrows to 2.
    LoadAchievementcounterTable(Csv("counter", {
        "counter_id,counter_type,counter_mini_desc,need_counter_desc,counter_desc,is_show,counter_num_mix,"
        "counter_num_max",
        "3,1,old",
        "65539,258,kill,true,kill ten,TRUE,1,10",
    }).c_str());
    const AchievementCounterInfo* counter = GetAchievementCounterInfo(3);
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(counter->counter_id, 3);
    EXPECT_EQ(counter->counter_type, 2);
    EXPECT_STREQ(counter->counter_mini_desc.Text(), "kill");
    EXPECT_TRUE(counter->need_counter_desc);
    EXPECT_STREQ(counter->counter_desc.Text(), "kill ten");
    EXPECT_TRUE(counter->is_show);
    EXPECT_EQ(counter->counter_num_mix, 1);
    EXPECT_EQ(counter->counter_num_max, 10);
    EXPECT_EQ(GetAchievementCounterInfo(4), nullptr);
    EXPECT_EQ(AchievementCounterMap.Count(), 1);
}

TEST_F(AchievementTables, PointRewardsAreSortedByPoints)
{
    // The rows are out of order on purpose: 300, 100, 200 must come back as 100, 200, 300. The
    // empty is_open cell reads as false.
    LoadAchievementPointTable(Csv("points", { "ac_point,item_id,item_num,is_open", "300,3,1,true", "100,70001,2,",
                                              "200,2,1,true" }).c_str());
    ASSERT_EQ(AchievementPointList.Count(), 3);
    EXPECT_EQ(GetAchievementPointInfo(0)->ac_point, 100);
    EXPECT_EQ(GetAchievementPointInfo(0)->item_id, 4465);
    EXPECT_FALSE(GetAchievementPointInfo(0)->is_open);
    EXPECT_EQ(GetAchievementPointInfo(1)->ac_point, 200);
    EXPECT_EQ(GetAchievementPointInfo(2)->ac_point, 300);
    EXPECT_TRUE(GetAchievementPointInfo(2)->is_open);
    EXPECT_EQ(GetAchievementPointInfo(3), nullptr);
    FreeAchievementPointTable();
    EXPECT_EQ(AchievementPointList.Count(), 0);
}

} // namespace
