/*
 * Checks the VIP tables for store maximums of items, description lines and function values, which
 * are looked up by a level from 1 to 5. The loaders write into global containers without emptying
 * them: store rows replace by item, description lines pile up, and function values land at a
 * computed position of one flat grid. The fixture therefore empties the three containers itself.
 */
#include "VipTables.h"

#include "EnumNameTable.h"
#include "TableTestFolder.h"

#include <filesystem>

namespace {

class VipTables : public TableTest {
protected:
    // The tables have no free operation; the tests start from empty ones.
    void FreeTables() override
    {
        VipStoreMap.clearAndFree();
        for (auto& group : VipDescLines)
            for (KArray<KString>& lines : group)
                lines.Empty();
        VipFunGrid.fill(0.0f);
    }
};

TEST_F(VipTables, EmptyPathsOpenNoFile)
{
    // Files named ".csv" in the working folder would be read by a table
    // opened with an empty path; the entries must not look at them.
    std::filesystem::path before = std::filesystem::current_path();
    // The working folder belongs to the whole process, so it is switched just for the calls below
    // and put back before the containers are checked.
    std::filesystem::current_path(folder.Path());
    folder.Write(".csv", "type,lvl1\r\n1,x\r\n");
    LoadVipFunInfoTable("");
    LoadVipStoreInfoTable("");
    LoadVipDescTable("");
    LoadVipDescTable(nullptr);
    EXPECT_FALSE(std::filesystem::exists(folder.Path(".tbl")));
    std::filesystem::current_path(before);
    EXPECT_EQ(VipStoreMap.Count(), 0);
    EXPECT_EQ(GetVipDescLines(VDG_Normal, 1)->Count(), 0);
}

TEST_F(VipTables, StoreRowOfAnItemReplacesTheEarlier)
{
    LoadVipStoreInfoTable(Csv("store", { "item_guid,lvl1,lvl2,lvl3,lvl4,lvl5", "20010,1,2,3,4,5", "20010,6,7,8,9,10",
                                         "30,1" })
                              .c_str());
    EXPECT_EQ(VipStoreMap.Count(), 2);
    const int32_t expected[] = { 6, 7, 8, 9, 10 };
    for (int32_t level = 1; level <= 5; ++level)
        EXPECT_EQ(GetVipStoreMaxNum(20010, level), expected[level - 1]) << level;
    // The row of item 30 ends after its first level, so level 2 reads 0. Levels outside 1 to 5 and
    // unknown items give 0 as well, so the answer does not tell a missing row from a maximum of 0.
    EXPECT_EQ(GetVipStoreMaxNum(30, 2), 0);
    EXPECT_EQ(GetVipStoreMaxNum(20010, 0), 0);
    EXPECT_EQ(GetVipStoreMaxNum(20010, 6), 0);
    EXPECT_EQ(GetVipStoreMaxNum(31, 1), 0);
}

TEST_F(VipTables, DescriptionLinesByGroupAndLevel)
{
    LoadVipDescTable(Csv("desc", { "type,lvl1,lvl2,lvl3,lvl4,lvl5", "1,,\xCB\xB5,,,five", "3,x,x,x,x,x",
                                   "2,h1,,,,", "1,a,b" })
                         .c_str());
    // Empty cells add no line, so level 2 collects one line from the first row and b from the
    // last, while level 1 gets a alone. The row of type 3 belongs to neither group and is dropped.
    const KArray<KString>* normal2 = GetVipDescLines(VDG_Normal, 2);
    ASSERT_EQ(normal2->Count(), 2);
    EXPECT_STREQ((*normal2)[0].Text(), "\xCB\xB5");
    EXPECT_STREQ((*normal2)[1].Text(), "b");
    EXPECT_EQ(GetVipDescLines(VDG_Normal, 5)->Count(), 1);
    EXPECT_EQ(GetVipDescLines(VDG_Normal, 1)->Count(), 1);
    EXPECT_EQ(GetVipDescLines(VDG_Normal, 3)->Count(), 0);
    EXPECT_EQ(GetVipDescLines(VDG_High, 1)->Count(), 1);
    EXPECT_EQ(GetVipDescLines(VDG_High, 2)->Count(), 0);
    // A level outside 1 to 5 answers null, whereas a valid level without lines answers an empty
    // list. Callers that pass an unchecked level must expect both.
    EXPECT_EQ(GetVipDescLines(VDG_High, 0), nullptr);
    EXPECT_EQ(GetVipDescLines(VDG_High, 6), nullptr);
    // No loader empties its table first.
    LoadVipDescTable(Csv("desc2", { "type,lvl5", "1,more" }).c_str());
    EXPECT_EQ(GetVipDescLines(VDG_Normal, 5)->Count(), 2);
}

TEST_F(VipTables, FunctionValuesAtTypeTimesFivePlusLevel)
{
    ASSERT_EQ(FindEnumValue("EVVF_BoothTax"), 3);
    ASSERT_EQ(FindEnumValue("EVVF_Pet"), 8);
    LoadVipFunInfoTable(Csv("fun", { "type,lvl1,lvl2,lvl3,lvl4,lvl5", "EVVF_BoothTax,0.5,,,,2.25",
                                     "EVVF_Pet,1,2,3,4,5", "NotAFunction,9" })
                            .c_str());
    // BoothTax is type 3, so level 1 lies at 3 * 5 + 1 = 16 and level 5 at 20. Pet, type 8, ends
    // at 8 * 5 + 5 = 45.
    EXPECT_FLOAT_EQ(VipFunGrid[16], 0.5f);
    EXPECT_FLOAT_EQ(VipFunGrid[20], 2.25f);
    EXPECT_FLOAT_EQ(VipFunGrid[45], 5.0f);
    EXPECT_FLOAT_EQ(GetVipFunValue(3, 1), 0.5f);
    EXPECT_FLOAT_EQ(GetVipFunValue(8, 1), 1.0f);
    // An unregistered name is type 0 (EVVF_Revive).
    EXPECT_FLOAT_EQ(GetVipFunValue(0, 1), 9.0f);
    // Levels count from one, so position 0 belongs to no pair; the values of type 0 begin at
    // position 1.
    EXPECT_FLOAT_EQ(VipFunGrid[0], 0.0f);
    // Type 9 would begin at position 46, behind the last value of type 8.
    EXPECT_FLOAT_EQ(GetVipFunValue(9, 1), 0.0f);
    EXPECT_FLOAT_EQ(GetVipFunValue(3, 0), 0.0f);
}

TEST_F(VipTables, FunctionTypeOutsideTheGridIsSkipped)
{
    // A registered name whose value lies beyond 8 would write past the grid.
    const char* wide = nullptr;
    for (const auto& node : EnumNameTable()) {
        if (node.value >= 9 && node.value < 1000) {
            wide = node.key.Text();
            break;
        }
    }
    // The name is turned into a std::string below, which must not be built from null, so the test
    // ends here if the search found nothing.
    ASSERT_NE(wide, nullptr);
    LoadVipFunInfoTable(Csv("fun", { "type,lvl1,lvl2,lvl3,lvl4,lvl5", std::string(wide) + ",7,7,7,7,7",
                                     "EVVF_Store,1" })
                            .c_str());
    for (int32_t position = 0; position < kVipFunGridSize; ++position) {
        // EVVF_Store has type 1, and its level 1 lies at 1 * 5 + 1 = 6. Finding it filled shows
        // that the load goes on behind the skipped row.
        float expected = position == 6 ? 1.0f : 0.0f;
        EXPECT_FLOAT_EQ(VipFunGrid[size_t(position)], expected) << position;
    }
}

} // namespace
