/*
 * Checks how skills change each other's values. One cell of a skill row lists linked skills per
 * slot, another gives amounts per slot for a named skill; two separate key tables drive the two
 * parsers. SumSkillModifier joins them: it takes the linked list of the asked skill at its learned
 * level, adds up what each linked skill's learned row gives that skill, writes the sum to
 * modifierTotal and adds it to the caller's value. The learned levels come from a fake play state,
 * and key registration must come before any cell is parsed.
 */
#include "SkillModifiers.h"

#include "FakeTableServices.h"
#include "SkillTable.h"
#include "TableTestFolder.h"

#include <map>
#include <string>
#include <vector>

namespace {

// Copies the hash map into an ordered one that can be compared whole, whatever order the nodes
// come in.
std::map<int32_t, float> Amounts(const KMap<int32_t, float>& map)
{
    std::map<int32_t, float> amounts;
    for (const auto& node : map)
        amounts[node.key] = node.value;
    return amounts;
}

class SkillModifiers : public TableTest {
protected:
    // Both key tables must be filled before Load or a direct parse, since an item with an unknown
    // key ends its cell.
    void SetUp() override
    {
        TableTest::SetUp();
        RegisterSkillModifierSkillKeys();
        RegisterSkillModifierKeys();
    }
    void FreeTables() override { FreeSkillTable(); }
    void Load(std::initializer_list<std::string> lines) { LoadSkillTable(Csv("skill", lines).c_str()); }
};

TEST_F(SkillModifiers, TwentyEightKeysInTwoFamilies)
{
    // SetUp has registered the keys once already; registering again must leave the counts at 14.
    RegisterSkillModifierKeys();
    RegisterSkillModifierSkillKeys();
    EXPECT_EQ(SkillModifierKeys().Count(), 14);
    EXPECT_EQ(SkillModifierSkillKeys().Count(), 14);
    struct Case {
        const char* plain;
        const char* skill;
        int32_t slot;
    };
    const Case cases[] = {
        { "dmgdiff", "dmgdiffskill", ESM_DmgDiff },
        { "distance", "disskill", ESM_Distance },
        { "cooldown", "cooldownskill", ESM_CoolDown },
        { "casttime", "casttimeskill", ESM_CastTime },
    };
    for (const Case& c : cases) {
        ASSERT_NE(SkillModifierKeys().FindValue(c.plain), nullptr) << c.plain;
        ASSERT_NE(SkillModifierSkillKeys().FindValue(c.skill), nullptr) << c.skill;
        EXPECT_EQ(SkillModifierKeys().FindValue(c.plain)->slot, c.slot);
        EXPECT_EQ(SkillModifierSkillKeys().FindValue(c.skill)->slot, c.slot);
    }
    // The skill form of "distance" is "disskill", so a skill key cannot be built by adding "skill"
    // to the plain key.
    EXPECT_EQ(SkillModifierSkillKeys().FindValue("distanceskill"), nullptr);
    EXPECT_EQ(SkillModifierKeys().FindValue("cooldownskill"), nullptr);
}

TEST_F(SkillModifiers, SkillCellsStopAtTheFirstBadItem)
{
    struct Case {
        const char* cell;
        bool result;
        int32_t slot;
        std::vector<int32_t> linked;
    };
    // A bad item ends the cell with false, but the items before it stay: "cooldownskill
    // 2001;;cooldownskill 2002" leaves 2001. One trailing semicolon is no item, and an empty cell
    // is a success. Any white space parts the words, "abc" reads as skill 0, words after the id
    // are ignored, and repeated ids are both kept.
    const Case cases[] = {
        { "cooldownskill 2001;cooldownskill 2002", true, ESM_CoolDown, { 2001, 2002 } },
        { "cooldownskill 2001;;cooldownskill 2002", false, ESM_CoolDown, { 2001 } },
        { "cooldownskill 2001; ;cooldownskill 2002", false, ESM_CoolDown, { 2001 } },
        { "cooldownskill 7;cooldownskill 7;", true, ESM_CoolDown, { 7, 7 } },
        { "cooldown 2001", false, ESM_CoolDown, {} },
        { "cooldownskill", false, ESM_CoolDown, {} },
        { "", true, ESM_CoolDown, {} },
        { ";cooldownskill 1", false, ESM_CoolDown, {} },
        { "disskill 5 6;nosuchskill 1;disskill 9", false, ESM_Distance, { 5 } },
        { " \tdisskill\r\nabc", true, ESM_Distance, { 0 } },
        { "casttimeskill -1", true, ESM_CastTime, { -1 } },
    };
    for (const Case& c : cases) {
        SkillInfo skill;
        EXPECT_EQ(ParseSkillModifierSkills(c.cell, skill), c.result) << c.cell;
        EXPECT_EQ(ListValues(skill.linkedSkills[c.slot]), c.linked) << c.cell;
        // Linked ids may land only in the slot of their key, and this parser must leave the
        // amounts alone.
        for (int32_t slot = 0; slot < ESM_Max; ++slot) {
            EXPECT_EQ(skill.modifierValues[slot].Count(), 0);
            if (slot != c.slot) {
                EXPECT_TRUE(skill.linkedSkills[slot].IsEmpty()) << c.cell << " slot " << slot;
            }
        }
    }
}

TEST_F(SkillModifiers, ParamCellsStoreAmountsUnderTheNamedSkill)
{
    struct Case {
        const char* cell;
        bool result;
        std::map<int32_t, float> cooldown;
        std::map<int32_t, float> distance;
    };
    // An item needs a key, a skill and an amount; a fourth word is ignored, and a missing amount
    // ends the cell with false. A repeated skill overwrites, so 1 and then 2 gives 2, not 3. Keys
    // are case-sensitive, and words that are no numbers read 0. In the sixth case the skill-family
    // key stops the parse, leaving the distance amount but no cool-down.
    const Case cases[] = {
        { "cooldown 1001 -1.5 9", true, { { 1001, -1.5f } }, {} },
        { "cooldown 1001", false, {}, {} },
        { "cooldown 1001 1;cooldown 1001 2", true, { { 1001, 2.0f } }, {} },
        { "COOLDOWN 1001 1", false, {}, {} },
        { "cooldown 1001 -2.5;distance 1001 3", true, { { 1001, -2.5f } }, { { 1001, 3.0f } } },
        { "distance 4 1;cooldownskill 5;cooldown 4 1", false, {}, { { 4, 1.0f } } },
        { "cooldown x y", true, { { 0, 0.0f } }, {} },
        { "cooldown 3 .5;", true, { { 3, 0.5f } }, {} },
    };
    for (const Case& c : cases) {
        SkillInfo skill;
        EXPECT_EQ(ParseSkillModifiers(c.cell, skill), c.result) << c.cell;
        EXPECT_EQ(Amounts(skill.modifierValues[ESM_CoolDown]), c.cooldown) << c.cell;
        EXPECT_EQ(Amounts(skill.modifierValues[ESM_Distance]), c.distance) << c.cell;
        for (const KArray<int32_t>& linked : skill.linkedSkills)
            EXPECT_TRUE(linked.IsEmpty());
    }
}

TEST_F(SkillModifiers, TheTableParsesBothCellsAndKeepsRowsThatStopEarly)
{
    Load({ "guid,level,rel_skill,rel_param",
           "1000,1,cooldownskill 2001;disskill 2002,cooldown 7 1.5",
           "1001,1,cooldown 2001,cooldown 7 2;;cooldown 8 1" });
    const SkillInfo* first = GetSkillInfo(1000, 1);
    const SkillInfo* second = GetSkillInfo(1001, 1);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(ListValues(first->linkedSkills[ESM_CoolDown]), (std::vector<int32_t> { 2001 }));
    EXPECT_EQ(ListValues(first->linkedSkills[ESM_Distance]), (std::vector<int32_t> { 2002 }));
    EXPECT_EQ(Amounts(first->modifierValues[ESM_CoolDown]), (std::map<int32_t, float> { { 7, 1.5f } }));
    // The plain key "cooldown" is not valid in rel_skill, so nothing is linked. That failure does
    // not keep rel_param from being read, up to its empty item: 7 is stored, 8 is not.
    EXPECT_TRUE(second->linkedSkills[ESM_CoolDown].IsEmpty());
    EXPECT_EQ(Amounts(second->modifierValues[ESM_CoolDown]), (std::map<int32_t, float> { { 7, 2.0f } }));
}

// Skill 1000 lists 2001 (twice under distance) and 2002; 2001 gives 1000
// amounts per level; 2002 gives 1000 an amount only under distance.
class SkillModifierSums : public SkillModifiers {
protected:
    void SetUp() override
    {
        SkillModifiers::SetUp();
        Load({ "guid,level,rel_skill,rel_param",
               "1000,1,cooldownskill 2001;cooldownskill 2002;disskill 2001;disskill 2001;disskill 3000",
               "1000,2,cooldownskill 2002",
               "2001,1,,cooldown 1000 -9",
               "2001,2,,cooldown 1000 -1.5;distance 1000 2;cooldown 1001 -4",
               "2002,1,,distance 1000 5",
               "3000,1,,distance 1000 100" });
        // Maps a guid to its learned level. 2001 is learned at level 2, so the -9 of its level 1
        // row must not show up in any sum; 3000 is left out on purpose.
        services.play.learned = { { 1000, 1 }, { 2001, 2 }, { 2002, 1 } };
    }
    // Dereferences without a check, so ask only for rows that were loaded above.
    const SkillInfo& Skill(int32_t guid, int32_t level) { return *GetSkillInfo(guid, level); }
    FakeTableServices services;
    FakePlayState& play { services.play };
};

TEST_F(SkillModifierSums, TheLearnedLevelOfEachLinkedSkillGivesItsAmount)
{
    float coolDown = 10;
    // 2001 at level 2 gives -1.5 and 2002 has no cool-down amount: 10 - 1.5 = 8.5.
    SumSkillModifier(Skill(1000, 1), coolDown, ESM_CoolDown);
    EXPECT_FLOAT_EQ(coolDown, 8.5f);
    EXPECT_FLOAT_EQ(Skill(1000, 1).modifierTotal[ESM_CoolDown], -1.5f);

    // Listed twice, added twice; a linked skill not learned (3000) is skipped.
    float distance = 1;
    // 2001 counts twice with 2 each and the 100 of 3000 stays out: 1 + 2 + 2 = 5.
    SumSkillModifier(Skill(1000, 1), distance, ESM_Distance);
    EXPECT_FLOAT_EQ(distance, 5.0f);
    EXPECT_FLOAT_EQ(Skill(1000, 1).modifierTotal[ESM_Distance], 4.0f);

    // The total goes to the row of the learned level, whichever row is asked.
    float fromOtherRow = 0;
    // 1000 is still learned at level 1, so that row's list is summed and the level 2 row keeps its
    // 0.
    SumSkillModifier(Skill(1000, 2), fromOtherRow, ESM_CoolDown);
    EXPECT_FLOAT_EQ(fromOtherRow, -1.5f);
    EXPECT_FLOAT_EQ(Skill(1000, 2).modifierTotal[ESM_CoolDown], 0.0f);

    // A new learned level changes the linked list and the total with it.
    play.learned[1000] = 2;
    float relearned = 10;
    // Level 2 links only 2002, which gives no cool-down amount, so the sum is 0 even though the
    // level 1 row is passed in.
    SumSkillModifier(Skill(1000, 1), relearned, ESM_CoolDown);
    EXPECT_FLOAT_EQ(relearned, 10.0f);
    EXPECT_FLOAT_EQ(Skill(1000, 2).modifierTotal[ESM_CoolDown], 0.0f);
}

TEST_F(SkillModifierSums, NothingChangesOutsideTheSlotsThePlayStateOrTheLearnedSkills)
{
    SkillInfo& row = *GetSkillInfo(1000, 1);
    // Values no sum here would give, so a skipped call can be told from one that writes a 0.
    row.modifierTotal[ESM_YinYang] = 7;
    row.modifierTotal[ESM_CoolDown] = 3;
    float total = 10;
    // Slots outside 0 to ESM_Max - 1 must be turned away before they index the arrays.
    SumSkillModifier(row, total, ESM_Max);
    SumSkillModifier(row, total, -1);
    services.playStateCurrent = false;
    SumSkillModifier(row, total, ESM_CoolDown);
    services.playStateCurrent = true;
    InstallTableServices(nullptr);
    SumSkillModifier(row, total, ESM_CoolDown);
    // Put back before the next check, which would otherwise pass because of the missing services
    // and not because 1000 is unlearned.
    InstallTableServices(&services);
    play.learned.erase(1000);
    SumSkillModifier(row, total, ESM_CoolDown);
    EXPECT_EQ(total, 10.0f);
    EXPECT_EQ(row.modifierTotal[ESM_CoolDown], 3.0f);

    // The slot without keys sums to 0.
    play.learned[1000] = 1;
    SumSkillModifier(row, total, ESM_YinYang);
    EXPECT_EQ(total, 10.0f);
    // The 7 set at the start becomes 0: a sum replaces the old total and does not add to it.
    EXPECT_EQ(row.modifierTotal[ESM_YinYang], 0.0f);
}

TEST_F(SkillModifierSums, AnAmountCountsOnlyInTheSlotThatListsItsSkill)
{
    // 2002 is listed under cool-down but gives 1000 only a distance amount.
    play.learned.erase(2001);
    // With 2001 unlearned, 2002 is the only linked skill left for this slot, and its 5 under
    // distance must not leak in.
    float total = 10;
    SumSkillModifier(Skill(1000, 1), total, ESM_CoolDown);
    EXPECT_EQ(total, 10.0f);
    EXPECT_EQ(Skill(1000, 1).modifierTotal[ESM_CoolDown], 0.0f);
}

} // namespace
