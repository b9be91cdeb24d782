/*
 * Loads the two talisman property tables and checks the name list and the values per level that
 * come of them. The name table comes first: each of its rows resolves a property name to an index
 * and copies the texts and limits of that unit property descriptor. The value table then reads,
 * for every level, one column per listed name, and the descriptor's kind decides whether the cell
 * is read as an integer. Tests that change descriptors or list entries do so before the load that
 * uses them.
 */
#include "TalismanPropTables.h"

#include "DeathTestChild.h"
#include "EnumNameTable.h"
#include "TableTestFolder.h"
#include "UnitPropertyDescTesting.h"

#include <cstdlib>
#include <filesystem>
#include <utility>
#include <vector>

namespace {

class TalismanPropTables : public TableTest {
protected:
    void SetUp() override
    {
        // Describe writes into the descriptor table that all tests share, so it is restored on
        // both sides of each test.
        RestoreUnitPropertyDescs();
        TableTest::SetUp();
    }
    void TearDown() override
    {
        TableTest::TearDown();
        RestoreUnitPropertyDescs();
    }
    void FreeTables() override { FreeFabaoProps(); }
    // Takes the name lines first, whereas LoadFabaoProps takes the path of the values first. The
    // first line of each list is the header.
    void Load(std::initializer_list<std::string> names, std::initializer_list<std::string> values)
    {
        std::string namePath = Csv("props_name", names);
        LoadFabaoProps(Csv("props_table", values).c_str(), namePath.c_str());
    }
    // Gives descriptor index shown texts and limits, as the unit property table would.
    static void Describe(int32_t index, const char* name)
    {
        UnitPropertyDesc shown;
        shown.cl_name = name;
        shown.per = true;
        shown.positive = false;
        shown.is_int = true;
        shown.min = -1.0f;
        shown.max = 99.0f;
        shown.desc = "about";
        WriteUnitPropertyDesc(UnitPropertyDescs(), index, shown);
    }
};

using Values = std::vector<std::pair<int32_t, float>>;

// Gives an empty result both for a level that is absent and for one with an empty list; a test
// that must tell them apart asks FabaoPropsTableMap itself.
Values ValuesOf(int32_t level)
{
    Values values;
    if (const KArray<FabaoPropValue>* list = FabaoPropsTableMap.Find(level)) {
        for (const FabaoPropValue& value : *list)
            values.emplace_back(value.index, value.value);
    }
    return values;
}

TEST_F(TalismanPropTables, IntegerPropertiesReadTheirCellAsAnInteger)
{
    // The indexes 27 and 2 are written out below, so a shift in the enum fails here first.
    ASSERT_EQ(FindEnumValue("FStr_B"), 27);
    ASSERT_EQ(FindEnumValue("ILevel"), 2);
    Describe(27, "\xC1\xA6\xC1\xBF");
    Load({ "prop,prop_type", "FStr_B,1", "ILevel,2" },
         { "level,FStr_B,ILevel", "3,2.5,7.9", "4,1,1", "4,8.25,9" });
    ASSERT_EQ(FabaoPropsNameList.Count(), 2);
    const FabaoPropsNameInfo& strength = FabaoPropsNameList[0];
    EXPECT_STREQ(strength.prop.Text(), "FStr_B");
    EXPECT_EQ(strength.prop_type, 1);
    EXPECT_EQ(strength.index, 27);
    EXPECT_STREQ(strength.cl_name.Text(), "\xC1\xA6\xC1\xBF");
    EXPECT_EQ(strength.kind, UnitPropertyDescs()[27].kind);
    EXPECT_TRUE(strength.per);
    EXPECT_FALSE(strength.positive);
    EXPECT_TRUE(strength.is_int);
    EXPECT_EQ(strength.min, -1.0f);
    EXPECT_EQ(strength.max, 99.0f);
    EXPECT_STREQ(strength.desc.Text(), "about");
    EXPECT_EQ(FabaoPropsNameList[1].kind, UPT_Int);

    // Describe set is_int for property 27, yet its 2.5 keeps the fraction. ILevel, whose kind is
    // UPT_Int, has 7.9 cut to 7.
    EXPECT_EQ(ValuesOf(3), (Values { { 27, 2.5f }, { 2, 7.0f } }));
    EXPECT_EQ(ValuesOf(4), (Values { { 27, 8.25f }, { 2, 9.0f } })) << "a repeated level replaces its list";
    EXPECT_EQ(FabaoPropsTableMap.Count(), 2);
    // The first argument is the place in the name list, not the property index: place 1 is ILevel.
    // The second is the level.
    ASSERT_NE(GetFabaoPropValue(1, 3), nullptr);
    EXPECT_EQ(GetFabaoPropValue(1, 3)->value, 7.0f);
    // Null for a place past the two names, for a negative place and for a level the table lacks.
    EXPECT_EQ(GetFabaoPropValue(2, 3), nullptr);
    EXPECT_EQ(GetFabaoPropValue(-1, 3), nullptr);
    EXPECT_EQ(GetFabaoPropValue(0, 5), nullptr);

    FreeFabaoProps();
    EXPECT_EQ(FabaoPropsNameList.Count(), 0);
    EXPECT_EQ(FabaoPropsTableMap.Count(), 0);
}

TEST_F(TalismanPropTables, AnUnregisteredNameReadsItsOwnColumnWithTheFirstDescriptor)
{
    Describe(0, "none shown");
    // The name is unknown to the enum, so its index falls to 0, but the column is still found by
    // its text.
    Load({ "prop,prop_type", "Unknown_Name,5", "Unknown_Name,6" }, { "level,Unknown_Name", "1,4.5" });
    ASSERT_EQ(FabaoPropsNameList.Count(), 2);
    EXPECT_EQ(FabaoPropsNameList[0].index, 0);
    EXPECT_STREQ(FabaoPropsNameList[0].cl_name.Text(), "none shown");
    // The same column read again for the repeated name, as property 0 (an
    // integer property) reads it.
    ASSERT_EQ(UnitPropertyDescs()[0].kind, UPT_Int);
    EXPECT_EQ(ValuesOf(1), (Values { { 0, 4.0f }, { 0, 4.0f } }));
}

TEST_F(TalismanPropTables, WithoutNamesEveryLevelHoldsAnEmptyList)
{
    Load({ "prop,prop_type" }, { "level,FStr_B", "1,3", "2,4" });
    EXPECT_EQ(FabaoPropsNameList.Count(), 0);
    EXPECT_EQ(FabaoPropsTableMap.Count(), 2);
    EXPECT_TRUE(ValuesOf(1).empty());
    // Proves that level 2 has an entry, which the empty result of ValuesOf alone would not.
    ASSERT_NE(FabaoPropsTableMap.Find(2), nullptr);

    // Loading from missing files still clears what the load before had left.
    LoadFabaoProps(folder.Path("none").c_str(), folder.Path("none").c_str());
    EXPECT_EQ(FabaoPropsTableMap.Count(), 0);
}

TEST_F(TalismanPropTables, TheScaledValueOfAnAppendedProperty)
{
    // Worked out: 2 * 0.05 = 0.1 and 50 * 0.0004 = 0.02, so 0.1 * 0.02 * 100 adds 0.2 and gives
    // 100.2. A factor of 0 leaves the base value.
    EXPECT_FLOAT_EQ(TalismanAppendPropValue(100.0f, 50.0f, 2), 100.0f + 2 * 0.05f * (50.0f * 0.0004f) * 100.0f);
    EXPECT_FLOAT_EQ(TalismanAppendPropValue(100.0f, 50.0f, 0), 100.0f);
}

// ISC_Formula is item class 10's first subclass: 10 * 65536.
TEST_F(TalismanPropTables, AValueBeyondTheDescriptorsIsNamedAsAnError)
{
    ASSERT_EQ(FindEnumValue("ISC_Formula"), 10 * 65536);
    Load({ "prop,prop_type", "ISC_Formula,3" }, { "level,ISC_Formula", "1,6.5" });
    ASSERT_EQ(FabaoPropsNameList.Count(), 1);
    const FabaoPropsNameInfo& entry = FabaoPropsNameList[0];
    EXPECT_EQ(entry.index, 10 * 65536);
    // No descriptor has this index, so a fixed text stands in for the name and the other members
    // stay empty.
    EXPECT_STREQ(entry.cl_name.Text(), "name err");
    EXPECT_EQ(entry.kind, 0);
    EXPECT_STREQ(entry.desc.Text(), "");
    // Its low 16 bits are property 0, which the value table reads as an integer.
    EXPECT_EQ(ValuesOf(1), (Values { { 0, 6.0f } }));
}

// An entry whose index names no unit property breaks the value table. No
// registered name has such a value, so the test puts one in the list.
TEST_F(TalismanPropTables, AnIndexBeyondTheUnitPropertiesIsFatal)
{
    std::string values = Csv("props_table", { "level,FStr_B", "1,2" });
    std::string where = folder.Path();
    // Loads the names alone, which leaves room to change an index before the value table uses it.
    LoadFabaoPropsName(Csv("props_name", { "prop,prop_type", "FStr_B,1" }).c_str());
    ASSERT_EQ(FabaoPropsNameList.Count(), 1);
    // 65536 + 805: an index outside the descriptors whose low 16 bits are too.
    FabaoPropsNameList[0].index = 65536 + 805;
    // The statement runs in a child process, so neither its exit nor its change of folder reaches
    // this test. If the load returned, the child would end with 0 and fail the expected code 1.
    EXPECT_EXIT(
        {
            // The crash handler writes its dump into the current folder.
            std::filesystem::current_path(where);
            LoadFabaoPropsTable(values.c_str());
            EndDeathTestChild(0);
        },
        ::testing::ExitedWithCode(1), ::testing::ContainsRegex("Bug report: loading appendPropTable failed id is err \n"));
    // Low 16 bits inside the descriptors load, whatever the high bits.
    FabaoPropsNameList[0].index = 65536 + 27;
    LoadFabaoPropsTable(values.c_str());
    // 65563 - 65536 = 27, so the value is filed under the index of FStr_B.
    EXPECT_EQ(ValuesOf(1), (Values { { 27, 2.0f } }));
}

} // namespace
