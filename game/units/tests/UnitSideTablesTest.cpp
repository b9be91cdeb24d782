/*
 * Checks the loading of two global tables, emotes and unit classes, and the lookups on them.
 * Emotes sit in two parallel arrays addressed by row, and a load appends to them; unit classes sit
 * in a map by class number, and a load updates it in place. Rows refer to actions and textures by
 * name, so SetUp makes these objects before a test loads a table.
 */
#include "UnitSideTables.h"

#include "KMaterial.h"
#include "KTexture.h"
#include "KUnitAction.h"
#include "UnitTableTesting.h"

#include <gtest/gtest.h>

namespace {

class UnitSideTablesTest : public UnitTableTest {
protected:
    void SetUp() override
    {
        UnitTableTest::SetUp();
        wave = Make<KUnitAction>("WaveAction", &package);
        bow = Make<KUnitAction>("BowAction", &package);
        creatureIcon = Make<KTexture>("CreatureIcon", &package);
        monsterIcon = Make<KTexture>("MonsterIcon", &package);
        // Can be found by name but is of the wrong class, so a row naming it must end up with a
        // null icon.
        Make<KMaterial>("NotATexture", &package);
    }
    // The base TearDown calls this before it stops the worker and deletes the made objects. Both
    // tables are global, so entries left in them would reach the next test with dangling pointers.
    void FreeTables() override
    {
        ClearEmoteTable();
        unitClassMap.Clear();
    }

    KUnitAction* wave { nullptr };
    KUnitAction* bow { nullptr };
    KTexture* creatureIcon { nullptr };
    KTexture* monsterIcon { nullptr };
};

// Lookup goes by row, not by the id stored in it: row 2 has id 103. If row 1 were skipped for its
// missing action, bow would move up and no longer match its name.
TEST_F(UnitSideTablesTest, EmotesStayAlignedByRowIndex)
{
    LoadEmoteTable(Table("SideTables/emote").c_str());

    ASSERT_EQ(emoteNames.Count(), 3);
    ASSERT_EQ(emoteActions.Count(), 3);
    EXPECT_EQ(FindEmoteAction(0), wave);
    EXPECT_EQ(FindEmoteAction(1), nullptr) << "a row naming no action keeps its place";
    EXPECT_EQ(FindEmoteAction(2), bow);
    ASSERT_NE(FindEmote(2), nullptr);
    EXPECT_EQ(FindEmote(2)->name, KString("\xBF\xBF\xCD\xB7"));
    EXPECT_EQ(FindEmote(2)->id, 103);
    EXPECT_EQ(FindEmote(1)->name, KString("\xB9\xC4\xD5\xC6"));
    EXPECT_EQ(FindEmote(3), nullptr);
    EXPECT_EQ(FindEmote(-1), nullptr);
    EXPECT_EQ(FindEmoteAction(3), nullptr);
}

TEST_F(UnitSideTablesTest, EmoteLoadAppendsUntilCleared)
{
    LoadEmoteTable(Table("SideTables/emote").c_str());
    LoadEmoteTable(Table("SideTables/emote").c_str());
    EXPECT_EQ(emoteNames.Count(), 6);
    // Row 2 of the second load, behind the 3 rows of the first.
    EXPECT_EQ(FindEmoteAction(5), bow);

    ClearEmoteTable();
    EXPECT_EQ(emoteNames.Count(), 0);
    EXPECT_EQ(emoteActions.Count(), 0);
    LoadEmoteTable(Table("SideTables/noSuchTable").c_str());
    EXPECT_EQ(emoteNames.Count(), 0);
    LoadEmoteTable(Table("SideTables/emote").c_str());
    EXPECT_EQ(FindEmote(0)->id, 101) << "filled again from row 0";
}

TEST_F(UnitSideTablesTest, UnitClassesLaterRowWinsAndUnknownNamesFileUnderZero)
{
    LoadUnitClsTable(Table("SideTables/unitCls").c_str());

    // Keys 0, 1 and 2. Rows of the same class share one entry, so the map can be smaller than the
    // table.
    EXPECT_EQ(unitClassMap.Count(), 3);
    UnitClassInfo* creature = FindUnitClassIcon(1);     // UC_Creature
    ASSERT_NE(creature, nullptr);
    EXPECT_EQ(creature->name, KString("\xB9\xD6\xCE\xEF"));
    EXPECT_EQ(creature->icon, monsterIcon);
    EXPECT_EQ(creature->radarShow, 1);

    UnitClassInfo* unknown = FindUnitClassIcon(0);
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->name, KString("\xCE\xB4\xD6\xAA"));
    EXPECT_EQ(unknown->icon, nullptr);

    UnitClassInfo* resource = FindUnitClassIcon(2);     // UC_Resource
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(resource->icon, nullptr) << "a material is no texture";
    EXPECT_EQ(FindUnitClassIcon(3), nullptr);
}

TEST_F(UnitSideTablesTest, UnitClassLoadUpdatesReadClassesAndKeepsOthers)
{
    LoadUnitClsTable(Table("SideTables/unitCls").c_str());
    // Changed by hand, so the 1 found after the reload can only come from the table.
    FindUnitClassIcon(2)->radarShow = 0;
    unitClassMap.FindOrAdd(9).name = "kept";
    // Looked up after class 9 was added, so only the reload lies between the two pointers
    // compared.
    UnitClassInfo* creature = FindUnitClassIcon(1);

    LoadUnitClsTable(Table("SideTables/unitCls").c_str());
    EXPECT_EQ(FindUnitClassIcon(1), creature) << "updated in place";
    EXPECT_EQ(FindUnitClassIcon(2)->radarShow, 1);
    ASSERT_NE(FindUnitClassIcon(9), nullptr);
    EXPECT_EQ(FindUnitClassIcon(9)->name, KString("kept"));
}

} // namespace
