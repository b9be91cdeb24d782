/*
 * Checks the formula table, which keeps one list of formulas for each guid from 0 to 65535 and
 * searches that list by level. The tests load CSV rows into the global FormulaLists, look formulas
 * up with GetFormulaInfo and compare the parsed fields. Loading builds the outer array even when
 * there is no file to read, and FreeFormulaTable empties the lists but leaves them in place. The
 * fixture clears the outer array as well, so a test can start with no lists at all.
 */
#include "FormulaTable.h"

#include "EnumNameTable.h"
#include "TableTestFolder.h"

#include <vector>

namespace {

class FormulaTable : public TableTest {
protected:
    void FreeTables() override { FormulaLists.clearAndFree(); }
};

TEST_F(FormulaTable, LevelsOfAGuidFoundByTheLowByteOfTheLevel)
{
    EXPECT_EQ(GetFormulaInfo(40, 1), nullptr) << "before the load";
    LoadFormulaTable(Csv("formula", {
        "guid,level,name,need_ms",
        "40,1,first,10",
        "40,2,second,20",
        "40,1,again,30",
        "41,2,only two,40",
        "40,256,wide,50",
        "70000,1,past,60",
        "-1,1,below,70",
    }).c_str());
    struct Case {
        int32_t guid;
        uint32_t level;
        const char* name; // null: none
    };
    // Only the low byte of the asked level counts: 258 - 256 = 2 and 257 - 256 = 1. Guids are not
    // narrowed: 70000 is found neither as itself nor as 4464, and -1 does not turn up under 65535.
    const Case cases[] = {
        { 40, 1, "first" }, { 40, 2, "second" }, { 40, 258, "second" }, { 40, 257, "first" },
        { 40, 0, nullptr },     // 256 lies outside a byte: never found
        { 41, 1, nullptr },     { 41, 2, "only two" }, { 42, 1, nullptr },
        { 70000, 1, nullptr },  { -1, 1, nullptr },     { 65535, 1, nullptr },
        { 70000 - 65536, 1, nullptr },
    };
    for (const Case& c : cases) {
        const FormulaInfo* formula = GetFormulaInfo(c.guid, c.level);
        if (!c.name) {
            EXPECT_EQ(formula, nullptr) << c.guid << " " << c.level;
            continue;
        }
        ASSERT_NE(formula, nullptr) << c.guid << " " << c.level;
        EXPECT_STREQ(formula->name.Text(), c.name);
    }
    ASSERT_NE(FormulaLists.at(40), nullptr);
    // The four rows of guid 40 are all kept, even the second level 1 row and the level 256 row
    // that no lookup returns.
    EXPECT_EQ(FormulaLists.at(40)->Count(), 4);

    FreeFormulaTable();
    EXPECT_EQ(GetFormulaInfo(40, 1), nullptr);
    ASSERT_NE(FormulaLists.at(65535), nullptr) << "the lists stay";
    EXPECT_EQ(FormulaLists.at(40)->Count(), 0);
}

TEST_F(FormulaTable, MaterialsProductAndNeeds)
{
    // Material columns 2 to 4 are left out of the header, so those slots must read 0 while slot 5
    // is still filled. Row 8 names an unknown type, which also becomes 0.
    LoadFormulaTable(Csv("formula", {
        "guid,name,type,need_ms,level,material_0,num_0,material_1,num_1,material_5,num_5,output,out_num,"
        "need_technology_guid,need_technology_level",
        "7,\xC1\xB6\xB5\xA4,AE_IsBlock,15,1,1001,2,1002,3,1006,9,2001,1,4,5",
        "8,,Unknown_Name,,1",
    }).c_str());
    const FormulaInfo* formula = GetFormulaInfo(7, 1);
    ASSERT_NE(formula, nullptr);
    EXPECT_EQ(formula->guid, 7);
    EXPECT_STREQ(formula->name.Text(), "\xC1\xB6\xB5\xA4");
    EXPECT_EQ(formula->type, FindEnumValue("AE_IsBlock"));
    EXPECT_EQ(formula->need_ms, 15);
    EXPECT_EQ(std::vector<int32_t>(std::begin(formula->material), std::end(formula->material)),
              (std::vector<int32_t> { 1001, 1002, 0, 0, 0, 1006 }));
    EXPECT_EQ(std::vector<int32_t>(std::begin(formula->num), std::end(formula->num)),
              (std::vector<int32_t> { 2, 3, 0, 0, 0, 9 }));
    EXPECT_EQ(formula->output, 2001);
    EXPECT_EQ(formula->out_num, 1);
    EXPECT_EQ(formula->need_technology_guid, 4);
    EXPECT_EQ(formula->need_technology_level, 5);
    ASSERT_NE(GetFormulaInfo(8, 1), nullptr);
    EXPECT_EQ(GetFormulaInfo(8, 1)->type, 0);
}

TEST_F(FormulaTable, AMissingFileStillGivesEveryEmptyList)
{
    LoadFormulaTable(folder.Path("none").c_str());
    ASSERT_NE(FormulaLists.at(0), nullptr);
    ASSERT_NE(FormulaLists.at(65535), nullptr);
    // 65535 is the last index; one past it gives null.
    EXPECT_EQ(FormulaLists.at(65536), nullptr);
    EXPECT_EQ(GetFormulaInfo(0, 0), nullptr);
}

} // namespace
