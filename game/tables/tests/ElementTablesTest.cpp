/*
 * Loads the five-element, equip skill and golden inheritance tables from CSV text and checks their
 * lookups. Repeated keys are the point to watch: the element list answers with the first matching
 * row, while the other two keep the last one.
 */
#include "ElementTables.h"

#include "EnumNameTable.h"
#include "TableTestFolder.h"

namespace {

class ElementTables : public TableTest {
protected:
    void FreeTables() override
    {
        FiveDefendList.clearAndFree();
        EquipSkillExpMap.clearAndFree();
        FreeGoldenInheritanceTable();
    }
};

TEST_F(ElementTables, ElementAndLevelAreComparedInEightBits)
{
    // 258 and 2 share the low byte 2, so the first two rows have equal keys and the earlier one,
    // exp 100, answers. Level 257 is found as level 1 in the same way.
    LoadFiveDefendTable(Csv("five", { "element,level,exp,effects", "2,1,100", "258,1,200", "3,257,300" }).c_str());
    ASSERT_NE(GetFiveDefendInfo(258, 1), nullptr);
    EXPECT_EQ(GetFiveDefendInfo(258, 1)->exp, 100);    // the first of element 2
    EXPECT_EQ(GetFiveDefendInfo(3, 1)->exp, 300);
    EXPECT_EQ(GetFiveDefendInfo(4, 1), nullptr);
}

TEST_F(ElementTables, EffectsAreNamePlusAmountItems)
{
    const char* name = "AE_IsOnline";
    int32_t value = FindEnumValue(name);
    // An unknown name is stored as property 0, so the known name needs another value or the checks
    // could not tell them apart.
    ASSERT_NE(value, 0);
    // Items are split at ";". A semicolon at the end adds no item, but an empty item before one is
    // kept.
    LoadFiveDefendTable(Csv("five", { "element,level,exp,effects", "1,1,0,AE_IsOnline 2.5;No_Such 3;",
                                      "1,2,0,;AE_IsOnline", "1,3,0," }).c_str());
    const KArray<FiveDefendEffect>& effects = GetFiveDefendInfo(1, 1)->effects;
    ASSERT_EQ(effects.Count(), 2);
    EXPECT_EQ(effects[0].property, value);
    EXPECT_EQ(effects[0].amount, 2.5f);
    EXPECT_EQ(effects[1].property, 0);
    EXPECT_EQ(effects[1].amount, 3.0f);
    const KArray<FiveDefendEffect>& gaps = GetFiveDefendInfo(1, 2)->effects;
    ASSERT_EQ(gaps.Count(), 2);
    EXPECT_EQ(gaps[0].property, 0);     // the empty item gives 0, 0
    EXPECT_EQ(gaps[0].amount, 0.0f);
    EXPECT_EQ(gaps[1].property, value);
    EXPECT_EQ(gaps[1].amount, 0.0f);
    EXPECT_EQ(GetFiveDefendInfo(1, 3)->effects.Count(), 0);
}

TEST_F(ElementTables, EquipSkillLaterLevelWinsAndZeroIsAbsent)
{
    LoadEquipSkillTable(Csv("equip", { "level,exp", "1,100", "1,150", "2,0" }).c_str());
    EXPECT_EQ(GetEquipSkillExp(1), 150);
    // A stored 0 and a missing level give the same answer; a caller cannot tell them apart.
    EXPECT_EQ(GetEquipSkillExp(2), 0);
    EXPECT_EQ(GetEquipSkillExp(3), 0);
}

TEST_F(ElementTables, RecipesCountTheirSetItemsAndTheLaterRowWins)
{
    LoadGoldenInheritanceTable(Csv("golden", {
        "need_equip_guid,gen_item,need_item_1,need_item_2,need_item_3,need_item_4,need_item_1_num,"
        "need_item_2_num,need_item_3_num,need_item_4_num",
        "10,1,5,,6,,1,2,3,4",
        "11,2,1,2,3,4",
        "11,3,9",
    }).c_str());
    const GoldenInheritanceInfo* recipe = GetGoldenInheritanceInfo(10);
    ASSERT_NE(recipe, nullptr);
    EXPECT_EQ(recipe->gen_item, 1);
    EXPECT_EQ(recipe->need_item[2], 6);
    EXPECT_EQ(recipe->need_item_num[3], 4);
    // The count goes by the item cells 5 and 6, not by the numbers, which are set for all four
    // places.
    EXPECT_EQ(CountGoldenNeededItems(*recipe), 2);
    EXPECT_EQ(GetGoldenInheritanceInfo(11)->gen_item, 3);
    // The second row for 11 names one item; the four of the first row are gone with it.
    EXPECT_EQ(CountGoldenNeededItems(*GetGoldenInheritanceInfo(11)), 1);
    EXPECT_EQ(GoldenInheritanceMap.Count(), 2);
    FreeGoldenInheritanceTable();
    EXPECT_EQ(GetGoldenInheritanceInfo(10), nullptr);
}

} // namespace
