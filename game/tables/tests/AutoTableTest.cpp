/*
 * Checks lookups that depend on a current zone and class, both held in shared state. The fixture
 * loads the same six rows before each test, five in zone 12 and one in zone 30; a test then
 * selects a zone, and for lookups by index a class as well.
 */
#include "AutoTable.h"

#include "TableTestFolder.h"

namespace {

class AutoTable : public TableTest {
protected:
    void SetUp() override
    {
        TableTest::SetUp();
        LoadAutoTable(Csv("auto", {
            "name,spell_name,clientMap_id,location_x,location_y,class_id,subclass_id",
            "Smith,Iron,12,1.5,2.5,2,armour",
            "Guard,,12,3,4,0",
            "Far,,30,0,0,2",
            "Trader,,12,5,6,2",
            "Odd,,12,7,8,7",
            "Smith,Second,12,9,9,1",
        }).c_str());
    }
    void FreeTables() override { FreeAutoTable(); }
};

TEST_F(AutoTable, NothingIsFoundRightAfterTheLoad)
{
    // The load leaves zone -1 selected, which has no rows, so even a name that is in the file is
    // not found.
    EXPECT_EQ(AutoTableZoneId, -1);
    EXPECT_EQ(AutoTableClass, 0);
    EXPECT_EQ(GetAutoTableEntry(0), nullptr);
    EXPECT_EQ(FindAutoTableNpc(KString("Smith")), nullptr);
}

TEST_F(AutoTable, ClassListsWalkTheZoneInFileOrder)
{
    SetAutoTableZone(12);
    EXPECT_EQ(GetAutoTableEntry(0), nullptr);    // class still 0
    EXPECT_TRUE(SetAutoTableClass(2));
    const AutoTableEntry* first = GetAutoTableEntry(0);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->name.Text(), "Smith");
    EXPECT_STREQ(first->spell_name.Text(), "Iron");
    EXPECT_EQ(first->location_x, 1.5f);
    EXPECT_EQ(first->location_y, 2.5f);
    EXPECT_STREQ(first->subclass_id.Text(), "armour");
    EXPECT_STREQ(GetAutoTableEntry(1)->name.Text(), "Trader");   // not adjacent in the file
    EXPECT_EQ(GetAutoTableEntry(2), nullptr);
    EXPECT_EQ(GetAutoTableEntry(-1), nullptr);
    // A refused class leaves the earlier choice, 2, in force.
    EXPECT_FALSE(SetAutoTableClass(5));
    EXPECT_EQ(AutoTableClass, 2);
    SetAutoTableZone(99);
    EXPECT_EQ(GetAutoTableEntry(0), nullptr);
}

TEST_F(AutoTable, NamesAreFoundInTheCurrentZoneOnlyCaseCounting)
{
    SetAutoTableZone(12);
    const AutoTableEntry* smith = FindAutoTableNpc(KString("Smith"));
    ASSERT_NE(smith, nullptr);
    // Two rows in zone 12 are named Smith; the earlier one is returned.
    EXPECT_STREQ(smith->spell_name.Text(), "Iron");
    EXPECT_EQ(FindAutoTableNpc(KString("smith")), nullptr);
    EXPECT_NE(FindAutoTableNpc(KString("Guard")), nullptr);   // class 0: by name only
    EXPECT_NE(FindAutoTableNpc(KString("Odd")), nullptr);     // class 7 likewise
    EXPECT_EQ(FindAutoTableNpc(KString("Far")), nullptr);
    // List 0 holds the zone's five rows whatever their class, which is how classes 0 and 7 are
    // still found by name. List 1 holds just the second Smith.
    EXPECT_EQ(AutoTableZones.find(12)->lists[0].Count(), 5);
    EXPECT_EQ(AutoTableZones.find(12)->lists[1].Count(), 1);
}

TEST_F(AutoTable, ReloadResetsZoneAndClass)
{
    SetAutoTableZone(12);
    SetAutoTableClass(1);
    // The reset does not depend on a readable file: loading a missing one still drops the zones
    // and both selections.
    LoadAutoTable(folder.Path("missing").c_str());
    EXPECT_EQ(AutoTableZoneId, -1);
    EXPECT_EQ(AutoTableClass, 0);
    EXPECT_EQ(AutoTableZones.Count(), 0);
}

} // namespace
