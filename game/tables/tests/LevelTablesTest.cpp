/*
 * Checks the level table and the mastery threshold table by writing small CSV files, loading them
 * and comparing the lookups with literal answers. Both tables outlive a single load call, so
 * FreeTables names the release function of each. Level rows go through Csv and LoadLvlInfoTable,
 * thresholds through LoadThresholds.
 */
#include "LevelTables.h"

#include "TableTestFolder.h"

namespace {

class LevelTables : public TableTest {
protected:
    void FreeTables() override
    {
        FreeLvlInfoTable();
        FreeMSLevelTable();
    }
    // The text is written under ms.csv, while Path is asked for ms without the extension. Header
    // and rows all end in CRLF.
    void LoadThresholds(std::initializer_list<std::string> rows)
    {
        std::string text = "level,ms\r\n";
        for (const std::string& row : rows)
            text += row + "\r\n";
        folder.Write("ms.csv", text);
        LoadMSLevelTable(folder.Path("ms").c_str());
    }
};

const char* const kLevelHeader = "level,exp,sp,pet_exp,monster_exp_config,pet_total_exp";

TEST_F(LevelTables, RowsArePlacedByLevelNotFileOrder)
{
    LoadLvlInfoTable(Csv("shuffled", { kLevelHeader, "3,30,3,300,1.5,3000", "1,10,1,100,0.5,1000",
                                       "2,20,2,200,1,2000" }).c_str());
    const int32_t expected[][4] = { { 10, 1, 100, 1000 }, { 20, 2, 200, 2000 }, { 30, 3, 300, 3000 } };
    for (int32_t level = 1; level <= 3; ++level) {
        EXPECT_EQ(GetLevelExp(level), expected[level - 1][0]);
        EXPECT_EQ(GetLevelSp(level), expected[level - 1][1]);
        EXPECT_EQ(GetPetLevelExp(level), expected[level - 1][2]);
        EXPECT_EQ(GetPetTotalExp(level), expected[level - 1][3]);
    }
    EXPECT_EQ(lvlInfoByLevel.at(3)->monster_exp_config, 1.5f);
    EXPECT_EQ(lvlInfoByLevel.Count(), 101);
}

TEST_F(LevelTables, OnlyLevelsOneToNinetyNineAnswer)
{
    // Levels 0 and 100 have rows with a nonzero exp, so an answer of 0 comes from the getter's
    // range check and not from an empty slot.
    LoadLvlInfoTable(Csv("edges", { kLevelHeader, "0,5", "99,990", "100,1000", "10,1", "10,2", "101,7", "-1,8" })
                         .c_str());
    EXPECT_EQ(GetLevelExp(99), 990);
    EXPECT_EQ(GetLevelExp(100), 0);
    EXPECT_EQ(GetLevelExp(0), 0);
    EXPECT_EQ(GetLevelExp(-5), 0);
    EXPECT_EQ(GetLevelExp(10), 2);          // the later row of a level
    EXPECT_EQ(GetLevelExp(50), 0);          // no row: an empty slot answers 0
    EXPECT_NE(lvlInfoByLevel.at(100), nullptr);
    EXPECT_EQ(lvlInfoByLevel.Count(), 101); // rows outside 0..100 were skipped
}

TEST_F(LevelTables, MissingLevelFileAnswersZero)
{
    LoadLvlInfoTable(folder.Path("none").c_str());
    EXPECT_EQ(GetLevelExp(1), 0);
    EXPECT_EQ(GetPetTotalExp(99), 0);
}

struct MasteryCase {
    int32_t value;
    int32_t level;
    int32_t maxMs;
};

TEST_F(LevelTables, MasteryLookupsGoByPosition)
{
    LoadThresholds({ "1,100", "2,200", "3,300" });
    // With thresholds 100, 200 and 300 the level is a zero-based position: 150 is past 100 but
    // under 200, so it gives 1. From 300 up no threshold is larger, and the expected pair is 1 and
    // 0.
    const MasteryCase cases[] = {
        { 50, 0, 100 }, { 150, 1, 200 }, { 250, 2, 200 }, { 300, 1, 0 }, { 999, 1, 0 }, { -7, 0, 100 },
    };
    for (const MasteryCase& c : cases) {
        EXPECT_EQ(GetProductLevel(c.value), c.level) << c.value;
        EXPECT_EQ(GetProductMaxMs(c.value), c.maxMs) << c.value;
    }
}

TEST_F(LevelTables, MasteryOnOneOrNoRecords)
{
    // Nothing is loaded yet, and the answers equal those for a value past the last threshold.
    EXPECT_EQ(GetProductLevel(5), 1);
    EXPECT_EQ(GetProductMaxMs(5), 0);
    LoadThresholds({ "1,100" });
    EXPECT_EQ(GetProductLevel(5), 0);
    EXPECT_EQ(GetProductMaxMs(5), 100);     // the lone threshold answers itself
    EXPECT_EQ(GetProductMaxMs(100), 0);
}

} // namespace
