/*
 * Loads reputation levels and zone names from CSV files and checks the lookups over the two global
 * lists. A level is found by value or by row index, a name by its id. FreeTables empties both
 * lists.
 */
#include "ReputationTables.h"

#include "TableTestFolder.h"

namespace {

class ReputationTables : public TableTest {
protected:
    void FreeTables() override
    {
        FreeRepLvlTable();
        FreeRepNameTable();
    }
};

TEST_F(ReputationTables, ValueShowsTheFirstLevelReachingIt)
{
    LoadRepLvlTable(Csv("lvl", { "Level,Name,Reputation", "1,low,100", "2,mid,500", "3,high,2000" }).c_str());
    // A row's Reputation is the top of its level: 100 still belongs to level 1, 101 goes to the
    // row of 500. Above 2000 no row reaches the value, and the last one is given.
    const std::pair<int32_t, int32_t> cases[] = { { 100, 1 }, { 101, 2 }, { 2000, 3 }, { 5000, 3 }, { -4, 1 } };
    for (const auto& [value, level] : cases) {
        const RepLvlInfo* info = GetRepLevelInfo(value);
        ASSERT_NE(info, nullptr) << value;
        EXPECT_EQ(info->Level, level) << value;
    }
    EXPECT_STREQ(GetRepLevelInfo(5000)->Name.Text(), "high");
    EXPECT_EQ(GetRepLevelInfoByIndex(0)->Reputation, 100);
    EXPECT_EQ(GetRepLevelInfoByIndex(3), nullptr);
    EXPECT_EQ(GetRepLevelInfoByIndex(-1), nullptr);
}

TEST_F(ReputationTables, EmptyLevelTableGivesNull)
{
    EXPECT_EQ(GetRepLevelInfo(5), nullptr);
    EXPECT_EQ(GetRepLevelInfoByIndex(0), nullptr);
}

TEST_F(ReputationTables, ZoneNameOfTheEarlierRow)
{
    LoadRepNameTable(Csv("names", { "ReputationID,Name", "4,\xC9\xF9\xCD\xFB", "4,later", "6,six" }).c_str());
    EXPECT_STREQ(GetRepZoneName(4).Text(), "\xC9\xF9\xCD\xFB");
    EXPECT_STREQ(GetRepZoneName(6).Text(), "six");
    // An unknown id gives an empty text, not null.
    EXPECT_STREQ(GetRepZoneName(5).Text(), "");
}

TEST_F(ReputationTables, EmptyPathLoadsNothing)
{
    // A file named ".csv" in the working folder must not be looked at.
    LoadRepLvlTable("");
    LoadRepNameTable("");
    EXPECT_EQ(RepLvlList.Count(), 0);
    EXPECT_EQ(RepNameList.Count(), 0);
}

} // namespace
