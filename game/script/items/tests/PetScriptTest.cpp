// The pet script tables through their case files and golden request table,
// on the real play state: pet records come through its handlers where a
// case feeds them, its cast and enhance requests run under a test backing
// that sends into the harness and raises through it. The derived values
// are tested directly.
#include "EntryTable.h"
#include "EnumNameTable.h"
#include "EventArg.h"
#include "FaceAndGrowthTables.h"
#include "ForbiddenWords.h"
#include "InGameState.h"
#include "ItemTable.h"
#include "KUnit.h"
#include "LevelTables.h"
#include "NetMessage.h"
#include "PetScriptApi.h"
#include "PetScriptKit.h"
#include "PlayScriptCases.h"

#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <sstream>

namespace pet_script_cases {

// One "given pet" word and its field: "<word> <value>".
bool SetPetField(PetInfo& pet, const std::string& key, std::istream& in)
{
    // Each call takes the next value off the line, so the order of the reads in the branches below
    // is the order in which a case file must write the fields.
    auto number = [&] { return GivenNumber(in); };
    if (key == "name")
        pet.name = GivenText(in);
    else if (key == "level")
        pet.level = uint8_t(number());
    else if (key == "life")
        pet.life = float(number());
    else if (key == "summoned")
        pet.cState = 1;
    else if (key == "hp") {
        // Current value first, then the maximum; livehp fills the same pair inside liveDerived and
        // leaves these two alone.
        pet.hp = float(number());
        pet.hpMax = float(number());
    } else if (key == "livehp") {
        pet.liveDerived.hp = float(number());
        pet.liveDerived.hpMax = float(number());
    } else if (key == "savvy")
        pet.savvy = uint8_t(number());
    else if (key == "intel")
        pet.intelligence = uint8_t(number());
    else if (key == "talent") {
        // The index needs a statement of its own: an assignment evaluates its right side first, so
        // two reads in one statement would take the value as the index. With this order "talent 2
        // 50" sets talents[2] to 50.
        const int32_t k = int32_t(number());
        pet.talents[k] = float(number());
    } else if (key == "skill" || key == "special") {
        // skill <index> <guid> <level> <cool-down left> <full> <auto>
        PetSkillSlot& slot = (key == "skill" ? pet.skills : pet.specialSkills)[int32_t(number())];
        // The slot index was already consumed when the reference was bound, so "skill 0 12 3 5 10
        // 1" fills skills[0] with id 12, level 3, 5 left of a cool-down of 10, and auto-cast on.
        slot.skillId = uint16_t(number());
        slot.level = uint8_t(number());
        slot.cooldown = float(number());
        slot.totalCooldown = float(number());
        slot.autoCast = uint8_t(number());
    } else if (key == "slots") {
        pet.maxSkills = uint8_t(number());
        pet.maxSpecialSkills = uint8_t(number());
    } else if (key == "step") {
        const int32_t k = int32_t(number());
        pet.gradeValues[k] = uint8_t(number());
    } else if (key == "change") {
        // kind, level, value
        pet.changeA = uint8_t(number());
        pet.changeB = uint8_t(number());
        pet.changeC = uint8_t(number());
    } else if (key == "growth")
        pet.growth = float(number());
    else if (key == "exp")
        pet.exp = float(number());
    else if (key == "combat") {
        // combat <stored|live> <k> <_C> <_B>
        const std::string which = GivenText(in).Text();
        // Only the word "live" picks the live block; any other word selects the stored one.
        PetDerivedBlock& block = which == "live" ? pet.liveDerived : pet.storedDerived;
        const int32_t k = int32_t(number());
        block.combatC[k] = float(number());
        block.combatB[k] = float(number());
    } else if (key == "derived") {
        // derived <stored|live> <k> <_B> <_C>
        const std::string which = GivenText(in).Text();
        // The value order is the reverse of the combat word: B comes before C here. Swapping them
        // would still parse and would load the wrong fields.
        PetDerivedBlock& block = which == "live" ? pet.liveDerived : pet.storedDerived;
        const int32_t k = int32_t(number());
        block.derivedB[k] = float(number());
        block.derivedC[k] = float(number());
    } else
        return false;
    // True says only that the word was known. Whether its values could be read is left to the
    // stream state, which GivenPet looks at after the last word.
    return true;
}

// The case lines build their state in global tables and in the play state, so the two overrides
// work as a pair: GivenOwn fills them one line at a time and ResetOwn empties the tables again. A
// new kind of given line that fills another global table needs its release in ResetOwn, or its
// rows stay behind for later cases.
class PetScriptTest : public PlayScriptCaseTest<PlayCaseBacking> {
protected:
    PetScriptTest() : PlayScriptCaseTest({ PetScriptRows(), PetViewScriptRows(), PetServiceScriptRows() }) { }

    void ResetOwn() override
    {
        FreeFilterWords();
        FreeEntryTable();
        // A prepare follows each clearAndFree because the record and petlevel lines put rows
        // straight into these tables without preparing them first.
        ItemInfoSlots.clearAndFree();
        ItemInfoSlots.prepare();
        FreePetGrowthTable();
        lvlInfoByLevel.clearAndFree();
        lvlInfoByLevel.prepare();
        PlaceLivingPlayer();
    }

    // The pet a "given pet" line describes, with its fields.
    static bool GivenPet(PetInfo& pet, std::istream& in)
    {
        std::string key;
        while (in >> key)
            if (!SetPetField(pet, key, in))
                return false;
        // The effective talents depend on savvy as well as on the raw talents, and the words may
        // come in any order, so they are computed once after the last word.
        pet.RecomputeTalents();
        // The loop ends by failing to read another word, which sets fail and eof together; fail
        // alone would therefore refuse a good line. A stream that failed before its end is still
        // refused.
        return !in.fail() || in.eof();
    }

    // The model a "given" line describes.
    bool GivenOwn(const std::string& what, std::istream& in) override
    {
        InGameState& play = GetInGameState();
        auto text = [&] { return GivenText(in); };
        auto number = [&] { return GivenNumber(in); };
        if (what == "pet" || what == "tradepet") {
            // pet <slot id> <field values>...
            PetInfo pet;
            // The slot id has no key word and must come first; GivenPet reads the rest of the line
            // as key words.
            pet.slotId = uint8_t(number());
            if (!GivenPet(pet, in))
                return false;
            (what == "pet" ? play.pets : play.tradePeerPets).Push(pet);
            // Returns here because GivenPet has run the stream to its end, and the shared check at
            // the bottom would take that for a failure. The player and record branches return
            // early for the same reason.
            return true;
        } else if (what == "playtick") {
            // One frame of the play state: its cool-downs count down.
            play.Tick(float(number()));
        } else if (what == "player") {
            // The words can be combined on one line. "catapult" assigns the whole flags field, so
            // bits set in it before are lost and only the catapult bit remains.
            std::string key;
            while (in >> key) {
                if (key == "dead")
                    player->SetFloat(FHP, 0);
                else if (key == "catapult")
                    player->SetInt(IPStateFlags, 1 << UPSF_Catapult);
                else if (key == "slotupper")
                    player->SetInt(IPetSlotUpper, int32_t(number()));
                else
                    return false;
            }
            return true;
        } else if (what == "setting") {
            // The name is resolved before the value is read, as the line gives them in that order.
            const int32_t index = FindEnumValue(text());
            backing.serverInts[index] = int32_t(number());
        } else if (what == "record") {
            // record <id> <subclass name> [book <guid> <level>]
            ItemInfo* info = NewRecord<ItemInfo>();
            // The words after the subclass are optional. "book" stores a skill guid and a level in
            // the two skill parameters; without it they keep what NewRecord gave them.
            info->guid = int32_t(number());
            info->subclass = FindEnumValue(text());
            std::string key;
            if (in >> key && key == "book") {
                info->skill_para_int1 = int32_t(number());
                info->skill_para_int2 = int32_t(number());
            }
            ItemInfoSlots.put(info->guid, info);
            return true;
        } else if (what == "item") {
            // item <slot> <item id>
            const int32_t slot = int32_t(number());
            auto item = std::make_unique<ItemInstance>();
            item->itemId = uint16_t(number());
            play.itemSlots[slot] = std::move(item);
        } else if (what == "petequip") {
            // The line names only the slot, so the item that fills it gets no id here.
            play.petEquipSlots[int32_t(number())] = std::make_unique<ItemInstance>();
        } else if (what == "filter") {
            filterWords.Push(text());
        } else if (what == "entry") {
            // FindOrAdd may have just created the entry, so the placeholder mark is cleared
            // explicitly along with setting the name.
            EntryInfo& entry = EntryInfoMap.FindOrAdd(int32_t(number()));
            entry.placeholder = false;
            entry.name = text();
        } else if (what == "growth") {
            // growth <level> <min> <max> <desc>
            auto* info = NewRecord<PetGrowthInfo>();
            info->growth_level = int32_t(number());
            info->growth_min = uint16_t(number());
            info->growth_max = uint16_t(number());
            info->desc = text();
            PetGrowthList.append(info);
        } else if (what == "petlevel") {
            // petlevel <level> <experience> <total experience>
            auto* info = NewRecord<LvlInfo>();
            // The level is also the key of the row. The total experience is the value that
            // PetChangeToExp builds on in the derived value tests.
            info->level = int32_t(number());
            info->pet_exp = int32_t(number());
            info->pet_total_exp = int32_t(number());
            lvlInfoByLevel.put(info->level, info);
        } else {
            return false;
        }
        // The branches that reach this point read a fixed number of values and stop, so fail means
        // that one was missing or unreadable. Reaching the end of the line with the last value
        // sets eof only.
        return !in.fail();
    }
};

TEST_F(PetScriptTest, OwnPetReaderCasesHold)
{
    // The expected value is an empty Results, so anything the run reports fails the test and is
    // printed with it.
    EXPECT_EQ(Cases("pet_readers.txt"), Results {});
}

TEST_F(PetScriptTest, PetCommandAndServiceCasesHold)
{
    EXPECT_EQ(Cases("pet_services.txt"), Results {});
}

TEST_F(PetScriptTest, ViewedAndTradedPetCasesHold)
{
    EXPECT_EQ(Cases("pet_views.txt"), Results {});
}

TEST_F(PetScriptTest, EverySendingPetRowSendsItsGoldenBody)
{
    EXPECT_EQ(GoldenRequests("pet_requests.txt"), Results {});
}

TEST_F(PetScriptTest, EveryPetRowHasACase)
{
    // The four files together must cover the three row tables passed to the constructor. A new row
    // fails here until one of them has a case for it, and a new case file counts only once it is
    // listed.
    EXPECT_EQ(RowsWithoutACase({ "pet_readers.txt", "pet_services.txt", "pet_views.txt", "pet_requests.txt" }),
              Results {});
}

TEST_F(PetScriptTest, TheNpcFunctionsAreThoseTheRequestKitNames)
{
    // The rows name the NPC functions by their registry names.
    EXPECT_EQ(FindEnumValue("NPCPetOnSell"), 25);
    // These names are only held to a positive number, not to an exact one; the name is streamed so
    // that a failure tells which of them did not resolve.
    for (const char* name : { "NPCPetDelSkill", "NPCPetSkill", "NPCPetCure", "NPCRevivePet", "NPCPetSavvy",
                              "NPCPetIntelligence", "NPCPetChange", "NPCPetChangeBaby", "NPCPetChangeIdentify",
                              "NPCPetSoulStone", "NPCPetDemonChange", "NPCPetInherit" })
        EXPECT_GT(FindEnumValue(name), 0) << name;
}

// The change experience sums the grade steps the record keeps.
TEST(PetDerivedValues, ChangeExperienceSumsOnlyTheEightSteps)
{
    // This test runs without the fixture, so it prepares and frees the global level table itself.
    lvlInfoByLevel.prepare();
    auto* level = NewRecord<LvlInfo>();
    level->level = 10;
    level->pet_total_exp = 100000;
    lvlInfoByLevel.put(10, level);
    PetInfo pet;
    pet.level = 10;
    pet.savvy = 6;
    pet.growth = 2500;
    pet.changeB = 1;
    // The inputs make three factors one: savvy 6 gives 7/7, 2500 x 0.0004 is 1, and a step of 69
    // gives 70/70. What remains is 100000 x 0.15.
    pet.gradeValues[1] = 69;
    // 7/7 x 2500 x 0.0004 x 70/70 x 100000 x 0.15 in 4-byte steps.
    EXPECT_EQ(pet_script::PetChangeToExp(pet), 15000);
    pet.changeB = 7;
    // Steps 2 to 7 add 27 to the 69 already there, so the result at level 7 must exceed the first
    // one.
    for (int32_t k = 2; k < 8; ++k)
        pet.gradeValues[k] = uint8_t(k);
    const int32_t atSeven = pet_script::PetChangeToExp(pet);
    EXPECT_GT(atSeven, 15000);
    // The steps end at index 7, so a higher change level must give the same sum as level 7 and not
    // read past them, up to 255, the largest value the byte holds.
    for (uint8_t changeLevel : { 8, 9, 255 }) {
        pet.changeB = changeLevel;
        EXPECT_EQ(pet_script::PetChangeToExp(pet), atSeven) << int(changeLevel);
    }
    // Level 0 counts no step: the result is 0 although the grade values are still filled.
    pet.changeB = 0;
    EXPECT_EQ(pet_script::PetChangeToExp(pet), 0);
    // The expectations above do not end the test when they fail, so the table is emptied for later
    // tests in either case.
    lvlInfoByLevel.clearAndFree();
}

TEST(PetDerivedValues, EffectiveTalentsAndDemonPreview)
{
    PetInfo pet;
    pet.savvy = 3;
    pet.talents[0] = 100;
    pet.talents[4] = 10;
    pet.RecomputeTalents();
    // The added 9 is savvy 3 squared: talent 100 gives 118.2727 and talent 10 gives 19.92727.
    EXPECT_NEAR(pet.effectiveTalents[0], 1.092727 * 100 + 9, 1e-4);
    EXPECT_NEAR(pet.effectiveTalents[4], 1.092727 * 10 + 9, 1e-4);
    // 16 x 16 wraps to 0 in a byte.
    pet.savvy = 16;
    // A raw talent of 0 removes the multiplied part, so the result shows the squared savvy alone.
    pet.talents[0] = 0;
    pet.RecomputeTalents();
    EXPECT_FLOAT_EQ(pet.effectiveTalents[0], 0.0f);
    pet.talents[0] = 100;
    // RecomputeTalents has not run since the raw talent became 100, so effectiveTalents[0] is
    // still 0 and the 70 has to come from the raw value.
    EXPECT_FLOAT_EQ(pet_script::DemonTalentPreview(pet, 0, 10), 70.0f);
    // An index just past the last talent used above, or below zero, must yield 0.
    EXPECT_FLOAT_EQ(pet_script::DemonTalentPreview(pet, 5, 10), 0.0f);
    EXPECT_FLOAT_EQ(pet_script::DemonTalentPreview(pet, -1, 10), 0.0f);
}

} // namespace pet_script_cases
