// The pet messages: results, whole pets and single values, skills and
// their cool-downs, a pet another player shows and the soul previews; the
// unit properties a summoned pet's record keeps; a pet cast refused while
// its skill cools down; and pets arriving over the connection.

#include "HandlerCases.h"
#include "ItemWireTesting.h"
#include "PetWireTesting.h"
#include "PlayHarness.h"

#include "UnitPropertyDef.h"

#include <cstring>

using loopback::BodyWriter;
using loopback::Bytes;

namespace {

// Pet "Ao" in slot 2 and the summoned pet "Bi" in slot 4, whole and hurt
// nowhere, with a normal skill at index 1 and a special one at index 2.
void PetMessagesTwoPets(InGameState& play)
{
    // The slot ids 2 and 4 differ from the list positions 0 and 1, so a handler that mixes up the
    // two is noticed.
    play.pets.Push(HeldPet(2, "Ao"));
    PetInfo bi = HeldPet(4, "Bi", 1);
    // Full health and mana make the pet count as whole for message 455. The rows for a hurt pet
    // lower one of them.
    bi.hp = bi.hpMax = 100;
    bi.mp = bi.mpMax = 50;
    bi.savvy = 3;
    bi.intelligence = 2;
    // The talent and its effective value start out equal, so a row can tell whether a message
    // changed one, the other or both.
    bi.talents[0] = 10;
    bi.effectiveTalents[0] = 10;
    bi.changeC = 5;
    // The values are the skill id, level, remaining cool-down, total cool-down and auto-cast flag.
    // This skill still has 1.5 to run and the special one below has 0, which is why the cast test
    // sees the first refused and the second sent.
    bi.skills[1] = { 300, 2, 1.5f, 8.0f, 1 };
    bi.specialSkills[2] = { 400, 3, 0.0f, 6.0f, 1 };
    play.pets.Push(bi);
}

const PetInfo& PetMessagesBi(const InGameState& play)
{
    // Bi is at position 1 only while Ao is held before it, so the check after a removal looks at
    // the list itself.
    return play.pets[1];
}

Bytes PetInfoBody(uint8_t slotId, const WirePet& pet = {})
{
    // The slot id stands before the pet's record and is not part of it. The same WritePet layout
    // can therefore also be used for a shown pet, which has no slot.
    BodyWriter body(1012);
    body.u8(slotId);
    WritePet(body, pet);
    return body;
}

uint32_t PetFloatBits(float value)
{
    uint32_t bits;
    // Message 1265 carries a value as 32 raw bits. Copying the bytes keeps the float's bit
    // pattern, where a conversion would turn 61.5 into 61.
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Messages that pass their fields on as an event, with no check of the stored state. The fields
// are not always passed on whole or in order: 495 drops its number, and 745 and 1101 swap their
// two bytes.
std::vector<HandlerCase> PetResultCases()
{
    // A row holds its name, the message, the expected events, then optionally a check of the state
    // and a setup run beforehand. The number given to BodyWriter is the message, and the one that
    // starts an event text is the event. The seconds of 113 are cut towards zero, so -2.7 gives -2
    // and not -3. For 1116 the slot id 4 becomes list position 1, and slot 9, which is not held,
    // becomes -1.
    return {
        { "495 passes the name", BodyWriter(495).u32(9).str("Ao"), { "447 (string \"Ao\")" } },
        { "807 without fields", BodyWriter(807), { "452 ()" } },
        { "397 a code", BodyWriter(397).u8(200), { "460 (int 200)" } },
        { "557 a code", BodyWriter(557).u8(3), { "463 (int 3)" } },
        { "376 a code", BodyWriter(376).u8(4), { "464 (int 4)" } },
        { "901 a code", BodyWriter(901).u8(5), { "474 (int 5)" } },
        { "252 a code", BodyWriter(252).u8(6), { "498 (int 6)" } },
        { "1229 passes the mode", BodyWriter(1229).u8(1).u8(3), { "450 (int 3)" } },
        { "745 passes the second byte first", BodyWriter(745).u8(1).u8(2), { "493 (int 2, int 1)" } },
        { "1101 passes the second byte first", BodyWriter(1101).u8(1).u8(2), { "494 (int 2, int 1)" } },
        { "113 truncates the seconds", BodyWriter(113).f32(-2.7f), { "497 (int -2)" } },
        { "667 two bytes", BodyWriter(667).u8(1).u8(2), { "476 (int 1, int 2)" } },
        { "379 reads its byte", BodyWriter(379).u8(5), { "174 ()" } },
        { "823 reads its byte", BodyWriter(823).u8(5), { "175 ()" } },
        { "278 a code and a value", BodyWriter(278).u8(1).f32(2.5f), { "465 (int 1, float 2.5)" } },
        { "1073 kind 0", BodyWriter(1073).u8(0).u8(9), { "506 (int 9, int 0)" } },
        { "1073 kind 1", BodyWriter(1073).u8(1).u8(9), { "506 (int 9, int 1)" } },
        { "1073 another kind fires nothing", BodyWriter(1073).u8(2).u8(9), {} },
        { "234 without fields", BodyWriter(234), { "902 ()" } },
        { "1116 passes the pet's index", BodyWriter(1116).u8(1).u8(4), { "492 (int 1, int 1)" }, {},
          PetMessagesTwoPets },
        { "1116 for a pet not held passes -1", BodyWriter(1116).u8(1).u8(9), { "492 (int 1, int -1)" }, {},
          PetMessagesTwoPets },
    };
}

// Messages that change a held pet, found by its slot id. Slot 9 belongs to neither pet of the
// setup and covers the case of a pet not held. There many messages stay silent, but 594 still
// fires its update and 106 still reports a removal with an empty name.
std::vector<HandlerCase> PetRecordCases()
{
    // Some bodies end early on purpose: 350 for a pet not held has just the slot id, and 267 with
    // result 2 has just the result. The handler must not read the fields that would otherwise
    // follow.
    return {
        /// 1012
        { "1012 adds a new pet with the slot id", PetInfoBody(7), { "451 (int 7)" },
          [](const InGameState& play) {
              // A slot id not yet held adds the pet at the end of the list. The assertion stops
              // the check before position 2 is read from a shorter list.
              ASSERT_EQ(play.pets.Count(), 3);
              EXPECT_EQ(play.pets[2].slotId, 7);
              EXPECT_EQ(play.pets[2].name, "\xB0\xA2\xB8\xA3");
              EXPECT_EQ(play.pets[2].proId, 707);
          },
          PetMessagesTwoPets },
        { "1012 reads over a held pet and keeps its slot id and live values", PetInfoBody(4), { "451 (int 4)" },
          [](const InGameState& play) {
              // The count stays at 2, so the record was read into the pet already there and not
              // added beside it.
              ASSERT_EQ(play.pets.Count(), 2);
              const PetInfo& pet = PetMessagesBi(play);
              EXPECT_EQ(pet.slotId, 4);
              EXPECT_EQ(pet.name, "\xB0\xA2\xB8\xA3");
              EXPECT_EQ(pet.liveDerived.hp, 77);
              // Bi was summoned, with cState 1, before the message. Unlike the live values, this
              // field does not survive the new record.
              EXPECT_EQ(pet.cState, 0);
          },
          [](InGameState& play) {
              PetMessagesTwoPets(play);
              // A mark in the live values, which the pet record must leave alone. It shows that
              // the held pet is not simply replaced by a fresh one.
              play.pets[1].liveDerived.hp = 77;
          } },
        /// 1265
        { "1265 stores a live value", BodyWriter(1265).u8(4).u16(FHP).u32(PetFloatBits(61.5f)), { "451 (int 4)" },
          [](const InGameState& play) { EXPECT_EQ(PetMessagesBi(play).liveDerived.hp, 61.5f); },
          PetMessagesTwoPets },
        { "1265 for a pet not held fires nothing", BodyWriter(1265).u8(9).u16(FHP).u32(PetFloatBits(1)), {},
          [](const InGameState& play) { EXPECT_EQ(PetMessagesBi(play).liveDerived.hp, 0); }, PetMessagesTwoPets },
        { "1265 with a property the pet does not keep stores nothing", BodyWriter(1265).u8(4).u16(ILevel).u32(9),
          { "451 (int 4)" },
          [](const InGameState& play) {
              // The level is not among the live properties a pet keeps, so the value 9 must not
              // end up in the level or the experience. The update event is fired all the same,
              // because the pet is held.
              const PetInfo& pet = PetMessagesBi(play);
              EXPECT_EQ(pet.level, 0);
              EXPECT_EQ(pet.exp, 0);
          },
          PetMessagesTwoPets },
        /// 1270, 984, 1337, 381
        { "1270 renames a held pet", BodyWriter(1270).u8(4).str("Cy"), { "451 (int 4)" },
          [](const InGameState& play) { EXPECT_EQ(PetMessagesBi(play).name, "Cy"); }, PetMessagesTwoPets },
        { "1270 for a pet not held fires nothing", BodyWriter(1270).u8(9).str("Cy"), {}, {}, PetMessagesTwoPets },
        { "984 sets the loyalty", BodyWriter(984).u8(4).f32(42), { "451 (int 4)" },
          [](const InGameState& play) { EXPECT_EQ(PetMessagesBi(play).loyalty, 42); }, PetMessagesTwoPets },
        { "984 for a pet not held fires nothing", BodyWriter(984).u8(9).f32(42), {}, {}, PetMessagesTwoPets },
        { "1337 sets the growth", BodyWriter(1337).u8(4).f32(1.5f), { "495 (int 4)" },
          [](const InGameState& play) { EXPECT_EQ(PetMessagesBi(play).growth, 1.5f); }, PetMessagesTwoPets },
        { "1337 for a pet not held fires nothing", BodyWriter(1337).u8(9).f32(1.5f), {}, {}, PetMessagesTwoPets },
        { "381 sets the life", BodyWriter(381).u8(4).f32(600), { "471 ()" },
          [](const InGameState& play) { EXPECT_EQ(PetMessagesBi(play).life, 600); }, PetMessagesTwoPets },
        { "381 for a pet not held fires nothing", BodyWriter(381).u8(9).f32(600), {}, {}, PetMessagesTwoPets },
        /// 350
        { "350 changes the talents and leaves the effective ones", BodyWriter(350).u8(4).f32(1).f32(2).f32(3).f32(4).f32(5),
          { "496 (int 4)" },
          [](const InGameState& play) {
              const PetInfo& pet = PetMessagesBi(play);
              EXPECT_EQ(pet.talents[0], 1);
              EXPECT_EQ(pet.talents[4], 5);
              // The effective talent keeps its old 10 although the talent under it is now 1. This
              // message does not recompute it, whereas 1089 does.
              EXPECT_EQ(pet.effectiveTalents[0], 10);
          },
          PetMessagesTwoPets },
        { "350 for a pet not held reads only the slot id", BodyWriter(350).u8(9), {}, {}, PetMessagesTwoPets },
        /// 1089, 861
        { "1089 a raised savvy", BodyWriter(1089).u8(4).u8(4), { "451 (int 4)", "473 (bool true)" },
          [](const InGameState& play) {
              const PetInfo& pet = PetMessagesBi(play);
              EXPECT_EQ(pet.savvy, 4);
              // The talent of 10 grows by 1.03 for each point of savvy, the savvy squared is
              // added, and the sum grows by 1.0185 for each point of intelligence. With savvy 4
              // and intelligence 2 that is (11.26 + 16) x 1.037, about 28.27. The outcome is cut
              // to float because the pet stores a float.
              EXPECT_EQ(pet.effectiveTalents[0], float(std::pow(1.0185, 2) * (std::pow(1.03, 4) * 10 + 16)));
          },
          PetMessagesTwoPets },
        { "1089 the same savvy fires only false, after recomputing", BodyWriter(1089).u8(4).u8(3),
          { "473 (bool false)" },
          [](const InGameState& play) {
              // Savvy 3 gives (10.93 + 9) x 1.037, about 20.67. The setup started with 10, so the
              // value changed even though the savvy did not and no 451 was fired.
              EXPECT_EQ(PetMessagesBi(play).effectiveTalents[0],
                        float(std::pow(1.0185, 2) * (std::pow(1.03, 3) * 10 + 9)));
          },
          PetMessagesTwoPets },
        { "1089 for a pet not held fires nothing", BodyWriter(1089).u8(9).u8(4), {}, {}, PetMessagesTwoPets },
        { "861 a raised intelligence", BodyWriter(861).u8(4).u8(3), { "451 (int 4)", "478 (bool true)" },
          [](const InGameState& play) { EXPECT_EQ(PetMessagesBi(play).intelligence, 3); }, PetMessagesTwoPets },
        { "861 a lowered intelligence", BodyWriter(861).u8(4).u8(1), { "478 (bool false)" }, {},
          PetMessagesTwoPets },
        /// 535, 1091
        { "535 a raised change value", BodyWriter(535).u8(4).u8(6), { "499 (int 0)" },
          [](const InGameState& play) { EXPECT_EQ(PetMessagesBi(play).changeC, 6); }, PetMessagesTwoPets },
        { "535 the same change value", BodyWriter(535).u8(4).u8(5), { "499 (int -1)" }, {}, PetMessagesTwoPets },
        { "535 for a pet not held fires nothing", BodyWriter(535).u8(9).u8(5), {}, {}, PetMessagesTwoPets },
        { "1091 sets the demon state", BodyWriter(1091).u8(4).u8(2), { "451 (int 4)", "903 ()" },
          [](const InGameState& play) { EXPECT_EQ(PetMessagesBi(play).demonState, 2); }, PetMessagesTwoPets },
        /// 267
        { "267 a revival sets the life", BodyWriter(267).u8(0).u8(4).f32(300), { "471 (int 0)" },
          [](const InGameState& play) { EXPECT_EQ(PetMessagesBi(play).life, 300); }, PetMessagesTwoPets },
        { "267 a revival of a pet not held fires nothing", BodyWriter(267).u8(0).u8(9).f32(300), {}, {},
          PetMessagesTwoPets },
        { "267 another result carries no pet", BodyWriter(267).u8(2), { "471 (int 2)" }, {}, PetMessagesTwoPets },
        /// 594
        { "594 recalling a summoned pet names it first", BodyWriter(594).u8(4).u8(0),
          { "461 (string \"Bi\")", "451 (int 4, int 0)" },
          [](const InGameState& play) { EXPECT_EQ(PetMessagesBi(play).cState, 0); }, PetMessagesTwoPets },
        { "594 summoning a pet fires only the update", BodyWriter(594).u8(2).u8(1), { "451 (int 2, int 1)" },
          [](const InGameState& play) { EXPECT_EQ(play.pets[0].cState, 1); }, PetMessagesTwoPets },
        { "594 for a pet not held fires the update", BodyWriter(594).u8(9).u8(0), { "451 (int 9, int 0)" }, {},
          PetMessagesTwoPets },
        /// 455
        { "455 a whole pet needs no cure", BodyWriter(455).u8(0).u8(4).f32(1).f32(1),
          { "479 (int 4)", "451 (int 4)" },
          [](const InGameState& play) { EXPECT_EQ(PetMessagesBi(play).hp, 100); }, PetMessagesTwoPets },
        { "455 a hurt pet lacks the money", BodyWriter(455).u8(0).u8(4).f32(1).f32(1),
          { "480 (int 4)", "451 (int 4)" }, {},
          [](InGameState& play) {
              PetMessagesTwoPets(play);
              // One point of mana missing is enough to count as hurt, even with full health, so
              // 480 is fired in place of 479.
              play.pets[1].mp = 49;
          } },
        { "455 a cure sets health and mana", BodyWriter(455).u8(1).u8(4).f32(70).f32(20),
          { "481 (int 4)", "451 (int 4)" },
          [](const InGameState& play) {
              // Result 1 alone takes over the two numbers of the message. In the row for result 0
              // they are both 1, and the health stays at 100.
              EXPECT_EQ(PetMessagesBi(play).hp, 70);
              EXPECT_EQ(PetMessagesBi(play).mp, 20);
          },
          PetMessagesTwoPets },
        { "455 another result fires the update only", BodyWriter(455).u8(2).u8(4).f32(70).f32(20),
          { "451 (int 4)" }, {}, PetMessagesTwoPets },
        { "455 for a pet not held fires nothing", BodyWriter(455).u8(1).u8(9).f32(70).f32(20), {}, {},
          PetMessagesTwoPets },
        /// 106, 722
        { "106 removes the pet and names it", BodyWriter(106).u8(4).u8(3), { "448 (string \"Bi\", int 3, int 4)" },
          [](const InGameState& play) {
              ASSERT_EQ(play.pets.Count(), 1);
              // The pet in slot 2 is left, so the slot id 4 was not taken for a list position. The
              // event still carries the name "Bi", which has to be read before the pet is removed.
              EXPECT_EQ(play.pets[0].slotId, 2);
          },
          PetMessagesTwoPets },
        { "106 for a pet not held names none", BodyWriter(106).u8(9).u8(3), { "448 (string \"\", int 3, int 9)" },
          [](const InGameState& play) { EXPECT_EQ(play.pets.Count(), 2); }, PetMessagesTwoPets },
        { "722 names a held pet", BodyWriter(722).u8(2).u8(4), { "453 (int 2, string \"Bi\")" }, {},
          PetMessagesTwoPets },
        { "722 for a pet not held fires nothing", BodyWriter(722).u8(2).u8(9), {}, {}, PetMessagesTwoPets },
    };
}

// Messages about the skills of a held pet. Normal and special skills are two separate lists of six
// slots, and either the message number or a kind byte chooses between them: 0 for normal, 1 for
// special.
std::vector<HandlerCase> PetSkillCases()
{
    // The positions run from 0 to 5, so 6 is the first one outside. An outside position or an
    // unknown pet must not write anything, but the events differ by message: 831 still fires both
    // of its events, while 996 drops the one that names the forgotten skill.
    return {
        /// 831, 1361
        { "831 fills a skill slot and keeps its total", BodyWriter(831).u8(4).u8(1).u16(310).u8(4).f32(2).u8(0),
          { "451 (int 4)", "454 (int 4)" },
          [](const InGameState& play) {
              const PetSkillSlot& slot = PetMessagesBi(play).skills[1];
              EXPECT_EQ(slot.skillId, 310);
              EXPECT_EQ(slot.level, 4);
              EXPECT_EQ(slot.cooldown, 2);
              // The message carries one time, 2, which becomes the remaining cool-down. The total
              // of 8 comes from the setup and is left as it was, although the slot now holds
              // another skill.
              EXPECT_EQ(slot.totalCooldown, 8);
              EXPECT_EQ(slot.autoCast, 0);
          },
          PetMessagesTwoPets },
        { "831 beyond the six slots changes nothing", BodyWriter(831).u8(4).u8(6).u16(310).u8(4).f32(2).u8(0),
          { "451 (int 4)", "454 (int 4)" },
          [](const InGameState& play) { EXPECT_EQ(PetMessagesBi(play).skills[1].skillId, 300); },
          PetMessagesTwoPets },
        { "831 for a pet not held fires both", BodyWriter(831).u8(9).u8(1).u16(310).u8(4).f32(2).u8(0),
          { "451 (int 9)", "454 (int 9)" }, {}, PetMessagesTwoPets },
        { "1361 fills a special skill slot", BodyWriter(1361).u8(4).u8(0).u16(410).u8(1).f32(0).u8(1),
          { "451 (int 4)", "454 (int 4)" },
          [](const InGameState& play) {
              EXPECT_EQ(PetMessagesBi(play).specialSkills[0].skillId, 410);
              // Position 0 of the normal list stays empty, so 1361 wrote to the special list
              // alone.
              EXPECT_EQ(PetMessagesBi(play).skills[0].skillId, 0);
          },
          PetMessagesTwoPets },
        /// 1191
        { "1191 kind 0 sets a normal skill's flag", BodyWriter(1191).u8(4).u8(1).u8(0).u8(0), { "451 (int 4)" },
          [](const InGameState& play) { EXPECT_EQ(PetMessagesBi(play).skills[1].autoCast, 0); }, PetMessagesTwoPets },
        { "1191 kind 1 sets a special skill's flag", BodyWriter(1191).u8(4).u8(2).u8(0).u8(1), { "451 (int 4)" },
          [](const InGameState& play) {
              // The position counts within the list that the kind names: 2 with kind 1 is the
              // special skill 400, whose flag the setup had set to 1.
              EXPECT_EQ(PetMessagesBi(play).specialSkills[2].autoCast, 0);
              EXPECT_EQ(PetMessagesBi(play).skills[2].autoCast, 0);
          },
          PetMessagesTwoPets },
        { "1191 another kind sets nothing", BodyWriter(1191).u8(4).u8(1).u8(0).u8(2), { "451 (int 4)" },
          [](const InGameState& play) { EXPECT_EQ(PetMessagesBi(play).skills[1].autoCast, 1); }, PetMessagesTwoPets },
        /// 996, 472
        { "996 forgets a normal skill", BodyWriter(996).u8(4).u8(1), { "456 (int 0, int 4, int 300, int 2)", "451 (int 4)" },
          [](const InGameState& play) {
              // Forgetting clears the id, the level and the auto-cast flag but not the remaining
              // cool-down, which keeps its 1.5. The event names the old skill 300 at level 2, so
              // both are read before the slot is cleared.
              const PetSkillSlot& slot = PetMessagesBi(play).skills[1];
              EXPECT_EQ(slot.skillId, 0);
              EXPECT_EQ(slot.level, 0);
              EXPECT_EQ(slot.autoCast, 0);
              EXPECT_EQ(slot.cooldown, 1.5f);
          },
          PetMessagesTwoPets },
        { "996 an empty slot passes level 0", BodyWriter(996).u8(4).u8(3), { "456 (int 0, int 4, int 0, int 0)", "451 (int 4)" },
          {},
          [](InGameState& play) {
              PetMessagesTwoPets(play);
              // A level left in a slot without a skill. The event must pass 0 and not this 5, so
              // the level counts only together with a skill id.
              play.pets[1].skills[3].level = 5;
          } },
        { "996 beyond the six slots fires the update only", BodyWriter(996).u8(4).u8(6), { "451 (int 4)" }, {},
          PetMessagesTwoPets },
        { "996 for a pet not held fires the update only", BodyWriter(996).u8(9).u8(1), { "451 (int 9)" }, {},
          PetMessagesTwoPets },
        { "472 forgets a special skill", BodyWriter(472).u8(4).u8(2), { "456 (int 1, int 4, int 400, int 3)", "451 (int 4)" },
          [](const InGameState& play) { EXPECT_EQ(PetMessagesBi(play).specialSkills[2].skillId, 0); },
          PetMessagesTwoPets },
        /// 475
        { "475 kind 0 forgets every normal skill", BodyWriter(475).u8(4).u8(0), { "455 (int 0)", "451 (int 4)" },
          [](const InGameState& play) {
              // Kind 0 clears the normal list and leaves the special skill 400 in place.
              EXPECT_EQ(PetMessagesBi(play).skills[1].skillId, 0);
              EXPECT_EQ(PetMessagesBi(play).specialSkills[2].skillId, 400);
          },
          PetMessagesTwoPets },
        { "475 kind 1 for a pet not held still confirms", BodyWriter(475).u8(9).u8(1), { "455 (int 1)", "451 (int 9)" },
          {}, PetMessagesTwoPets },
        { "475 another kind forgets nothing", BodyWriter(475).u8(4).u8(2), { "451 (int 4)" },
          [](const InGameState& play) { EXPECT_EQ(PetMessagesBi(play).skills[1].skillId, 300); }, PetMessagesTwoPets },
        /// 1239
        { "1239 a running cool-down", BodyWriter(1239).u8(4).u16(1).f32(3).f32(10).u8(0),
          { "467 (int 4, int 1, float 10, float 3, int 0)" },
          [](const InGameState& play) {
              // The message has the remaining time first and the total second, while event 467
              // passes the total first: 3 and 10 arrive, and "float 10, float 3" goes out. With no
              // time remaining, 468 is fired instead, and the total is still stored.
              EXPECT_EQ(PetMessagesBi(play).skills[1].cooldown, 3);
              EXPECT_EQ(PetMessagesBi(play).skills[1].totalCooldown, 10);
          },
          PetMessagesTwoPets },
        { "1239 an ended cool-down passes the kind third", BodyWriter(1239).u8(4).u16(2).f32(0).f32(6).u8(1),
          { "468 (int 4, int 2, int 1)" },
          [](const InGameState& play) { EXPECT_EQ(PetMessagesBi(play).specialSkills[2].totalCooldown, 6); },
          PetMessagesTwoPets },
        { "1239 beyond the six slots fires without a change", BodyWriter(1239).u8(4).u16(7).f32(3).f32(10).u8(0),
          { "467 (int 4, int 7, float 10, float 3, int 0)" }, {}, PetMessagesTwoPets },
        { "1239 another kind fires nothing", BodyWriter(1239).u8(4).u16(1).f32(3).f32(10).u8(2), {},
          [](const InGameState& play) { EXPECT_EQ(PetMessagesBi(play).skills[1].cooldown, 1.5f); },
          PetMessagesTwoPets },
        { "1239 for a pet not held reads no more", BodyWriter(1239).u8(9).u16(1), {}, {}, PetMessagesTwoPets },
    };
}

// The body of message 1341: the owner's name, a tag that comes back in the event, the price and
// the pet's record without a slot id.
Bytes PetQueryBody(uint32_t tag, uint32_t price)
{
    BodyWriter body(1341);
    body.str("Lin").u32(tag).u32(price);
    WritePet(body, WirePet {});
    return body;
}

// Message 459 has no price and adds the pet's equipment. Its number happens to equal that of the
// event which both this message and 1341 fire.
Bytes PetQueryWithEquipBody(uint32_t tag, const std::vector<uint8_t>& equipSlots)
{
    BodyWriter body(459);
    body.str("Lin").u32(tag);
    WritePet(body, WirePet {});
    body.u8(uint8_t(equipSlots.size()));
    // The ids count up from 100, so two items sent for the same place can still be told apart.
    uint16_t itemId = 100;
    for (uint8_t slot : equipSlots)
        WriteItem(body, PlainWireItem(slot, itemId++, 1));
    return body;
}

// A shown pet is kept apart from the pets held, in viewedPet and its equipment places, and each
// message has to replace what the one before it left there. The setups therefore put in old values
// that must be gone afterwards.
std::vector<HandlerCase> PetViewedCases()
{
    return {
        { "1341 replaces the shown pet", PetQueryBody(77, 5000), { "459 (int 77)" },
          [](const InGameState& play) {
              ASSERT_NE(play.viewedPet, nullptr);
              EXPECT_EQ(play.viewedPet->ownerName, "Lin");
              EXPECT_EQ(play.viewedPet->queryTag, 77u);
              EXPECT_EQ(play.viewedPet->price, 5000u);
              // The message carries no slot id for the shown pet, and 255 is what the field holds
              // then.
              EXPECT_EQ(play.viewedPet->pet.slotId, 255);
              EXPECT_EQ(play.viewedPet->pet.proId, 707);
              // The setup left 9 here. A shown pet starts afresh, unlike message 1012, which keeps
              // the live values of a held pet.
              EXPECT_EQ(play.viewedPet->pet.liveDerived.hp, 0);
          },
          [](InGameState& play) {
              play.viewedPet = std::make_unique<SeePetInfo>();
              play.viewedPet->pet.liveDerived.hp = 9;
          } },
        { "459 keeps a later record of the same place", PetQueryWithEquipBody(78, { 2, 7 }), { "459 (int 78)" },
          [](const InGameState& play) {
              ASSERT_NE(play.viewedPet, nullptr);
              // This message brings no price, so the 9 from the setup must not show through as the
              // price of the new pet.
              EXPECT_EQ(play.viewedPet->price, 0u);
              EXPECT_EQ(play.viewedPet->pet.slotId, 255);
              // Slots 2 and 7 fall on the same place, 2, so two items fill one place and the
              // second, with id 101, stays. The count also shows that the old item in place 4 is
              // gone.
              EXPECT_EQ(CountFilled(play.viewedPetEquipSlots), 1);
              ASSERT_NE(play.viewedPetEquipSlots[2], nullptr);
              EXPECT_EQ(play.viewedPetEquipSlots[2]->itemId, 101);
          },
          [](InGameState& play) {
              play.viewedPet = std::make_unique<SeePetInfo>();
              play.viewedPet->price = 9;
              play.viewedPetEquipSlots[4] = std::make_unique<ItemInstance>();
          } },
        { "459 without equipment empties the places", PetQueryWithEquipBody(79, {}), { "459 (int 79)" },
          [](const InGameState& play) { EXPECT_EQ(CountFilled(play.viewedPetEquipSlots), 0); },
          [](InGameState& play) { play.viewedPetEquipSlots[0] = std::make_unique<ItemInstance>(); } },
        { "929 replaces the soul preview", BodyWriter(929).u8(2).u16(5).u32(50).u16(6).u32(0xFFFFFFFF), { "172 ()" },
          [](const InGameState& play) {
              // Two entries and not three: the one from the setup is dropped before the new ones
              // are added. The value 0xFFFFFFFF has to survive as an unsigned number.
              ASSERT_EQ(play.petSoulNewProps.Count(), 2);
              EXPECT_EQ(play.petSoulNewProps[0].propId, 5);
              EXPECT_EQ(play.petSoulNewProps[0].value, 50u);
              EXPECT_EQ(play.petSoulNewProps[1].value, 0xFFFFFFFFu);
          },
          [](InGameState& play) { play.petSoulNewProps.Push(SoulPropEntry { 1, 1 }); } },
        { "1021 with no entries empties the preview", BodyWriter(1021).u8(0), { "173 ()" },
          [](const InGameState& play) { EXPECT_TRUE(play.petSoulNewProps.IsEmpty()); },
          [](InGameState& play) { play.petSoulNewProps.Push(SoulPropEntry { 1, 1 }); } },
    };
}

class PetMessages : public PlayStateFixture { };

} // namespace

// Stands outside the unnamed namespace, so other source files can run the same rows as well.
const std::vector<HandlerCase>& PetCases()
{
    // Built on the first call and kept until the program ends, which is why a reference can be
    // returned.
    static const std::vector<HandlerCase> cases = [] {
        std::vector<HandlerCase> rows;
        // The loop keeps the braced list of temporary vectors alive until it ends, so the
        // reference to each part stays valid while its rows are copied.
        for (const auto& part : { PetResultCases(), PetRecordCases(), PetSkillCases(), PetViewedCases() })
            rows.insert(rows.end(), part.begin(), part.end());
        return rows;
    }();
    return cases;
}

TEST_F(PetMessages, EveryCase)
{
    for (const HandlerCase& row : PetCases())
        Run(row);
}

// Each unit property a summoned pet's record keeps, and where.
TEST_F(PetMessages, ThePropertiesASummonedPetKeeps)
{
    using Field = float* (*)(PetInfo&);
    // Pairs a property with a function that returns the address of its field in any given PetInfo.
    // The lambdas capture nothing, so they convert to the plain function pointer.
    struct Kept {
        int32_t property;
        Field field;
    };
    // The experience and the five attributes lie in the pet itself, the rest in liveDerived. A
    // property ending in _C goes to the array ending in C and its _B partner to the same position
    // of the array ending in B, so a swapped pair would be easy to miss by eye.
    const Kept kept[] = {
        { FExp, [](PetInfo& p) { return &p.exp; } },
        { FStr_C, [](PetInfo& p) { return &p.attributes[0]; } },
        { FDex_C, [](PetInfo& p) { return &p.attributes[1]; } },
        { FCon_C, [](PetInfo& p) { return &p.attributes[2]; } },
        { FInt_C, [](PetInfo& p) { return &p.attributes[3]; } },
        { FSpi_C, [](PetInfo& p) { return &p.attributes[4]; } },
        { FHP, [](PetInfo& p) { return &p.liveDerived.hp; } },
        { FHPMax_C, [](PetInfo& p) { return &p.liveDerived.hpMax; } },
        { FMP, [](PetInfo& p) { return &p.liveDerived.mp; } },
        { FMPMax_C, [](PetInfo& p) { return &p.liveDerived.mpMax; } },
        { FPhyAttack_C, [](PetInfo& p) { return &p.liveDerived.combatC[kPetAttack]; } },
        { FPhyAttack_B, [](PetInfo& p) { return &p.liveDerived.combatB[kPetAttack]; } },
        { FPhyDefend_C, [](PetInfo& p) { return &p.liveDerived.combatC[kPetDefence]; } },
        { FPhyDefend_B, [](PetInfo& p) { return &p.liveDerived.combatB[kPetDefence]; } },
        { FMagAttack_C, [](PetInfo& p) { return &p.liveDerived.combatC[kPetMagicAttack]; } },
        { FMagAttack_B, [](PetInfo& p) { return &p.liveDerived.combatB[kPetMagicAttack]; } },
        { FMagDefend_C, [](PetInfo& p) { return &p.liveDerived.combatC[kPetMagicDefence]; } },
        { FMagDefend_B, [](PetInfo& p) { return &p.liveDerived.combatB[kPetMagicDefence]; } },
        { FPhyHit_C, [](PetInfo& p) { return &p.liveDerived.derivedC[kPetHit]; } },
        { FPhyHit_B, [](PetInfo& p) { return &p.liveDerived.derivedB[kPetHit]; } },
        { FPhyAvoid_C, [](PetInfo& p) { return &p.liveDerived.derivedC[kPetAvoid]; } },
        { FPhyAvoid_B, [](PetInfo& p) { return &p.liveDerived.derivedB[kPetAvoid]; } },
        { FSpeed_C, [](PetInfo& p) { return &p.liveDerived.derivedC[kPetSpeed]; } },
        { FSpeed_B, [](PetInfo& p) { return &p.liveDerived.derivedB[kPetSpeed]; } },
        { FPhyCritical_C, [](PetInfo& p) { return &p.liveDerived.derivedC[kPetCritical]; } },
        { FPhyCritical_B, [](PetInfo& p) { return &p.liveDerived.derivedB[kPetCritical]; } },
        { FPhyCriticalPower_C, [](PetInfo& p) { return &p.liveDerived.derivedC[kPetCriticalPower]; } },
        { FPhyCriticalPower_B, [](PetInfo& p) { return &p.liveDerived.derivedB[kPetCriticalPower]; } },
        { FMagCritical_C, [](PetInfo& p) { return &p.liveDerived.derivedC[kPetMagicCritical]; } },
        { FMagCritical_B, [](PetInfo& p) { return &p.liveDerived.derivedB[kPetMagicCritical]; } },
        { FMagCriticalPower_C, [](PetInfo& p) { return &p.liveDerived.derivedC[kPetMagicCriticalPower]; } },
        { FMagCriticalPower_B, [](PetInfo& p) { return &p.liveDerived.derivedB[kPetMagicCriticalPower]; } },
        { FHealPower_C, [](PetInfo& p) { return &p.liveDerived.derivedC[kPetHealPower]; } },
        { FHealPower_B, [](PetInfo& p) { return &p.liveDerived.derivedB[kPetHealPower]; } },
        { FHealEff_C, [](PetInfo& p) { return &p.liveDerived.derivedC[kPetHealEffect]; } },
        { FHealEff_B, [](PetInfo& p) { return &p.liveDerived.derivedB[kPetHealEffect]; } },
    };
    // The wire numbers of the properties, as the server sends them.
    const int32_t numbers[] = { 3,   26,  30,  34,  38,  42,  189, 190, 198, 199, 207, 208,
                                211, 212, 279, 280, 307, 308, 219, 220, 227, 228, 542, 543,
                                251, 252, 263, 264, 343, 344, 351, 352, 371, 372, 379, 380 };
    // The two tables are matched by position, so a row added to one needs its number at the same
    // place in the other. Unequal sizes stop the test before the loop can read past the shorter
    // one.
    ASSERT_EQ(std::size(kept), std::size(numbers));
    InGameState& play = EnterPlay();
    for (size_t i = 0; i < std::size(kept); ++i) {
        SCOPED_TRACE("property " + std::to_string(numbers[i]));
        EXPECT_EQ(kept[i].property, numbers[i]);
        // A fresh pet for each property, so a value stored by an earlier round cannot hide one
        // that lands in the wrong field.
        play.pets.Empty();
        play.pets.Push(HeldPet(4, "Bi", 1));
        // A different value for each property: health, at position 6, gets 106. Whole numbers of
        // this size are exact in a float, so they come back unchanged.
        const float value = 100.0f + float(i);
        Dispatch(BodyWriter(1265).u8(4).u16(uint16_t(numbers[i])).u32(PetFloatBits(value)));
        // The expected pet is made the same way as the held one and then changed in the single
        // field under test.
        PetInfo expected = HeldPet(4, "Bi", 1);
        *kept[i].field(expected) = value;
        // Comparing the whole block and not just the one field also catches a value written to a
        // neighbour.
        EXPECT_EQ(std::memcmp(&play.pets[0].liveDerived, &expected.liveDerived, sizeof expected.liveDerived), 0);
        EXPECT_EQ(std::memcmp(play.pets[0].attributes, expected.attributes, sizeof expected.attributes), 0);
        EXPECT_EQ(play.pets[0].exp, expected.exp);
    }
}

// A pet cast waits for the pet's own cool-down of the skill.
TEST_F(PetMessages, APetCastWaitsForItsSkillsCoolDown)
{
    InGameState& play = EnterPlay();
    PetMessagesTwoPets(play);
    play.petCastArmed = 1;
    // The arguments are the pet's slot id, the skill's position and the kind. Normal skill 1 still
    // has 1.5 of its cool-down left, so the cast is refused with an event.
    play.RequestPetCastSkill(4, 1, 0);
    EXPECT_EQ(services.trace, (std::vector<std::string> { "466 (int 2, int 4, int 1)" }));
    EXPECT_TRUE(services.sent.empty());
    // A refused cast stays armed, while one that is sent clears the mark, as the next part shows.
    EXPECT_EQ(play.petCastArmed, 1);

    services.trace.clear();
    play.RequestPetCastSkill(4, 2, 1);
    EXPECT_TRUE(services.trace.empty());
    // Special skill 2 has no cool-down left. The request puts the position before the slot id, the
    // other way round from the call: 2, 4 and then the kind 1.
    EXPECT_EQ(services.sent, (std::vector<Bytes> { BodyWriter(122).u8(2).u8(4).u8(1) }));
    EXPECT_EQ(play.petCastArmed, 0);

    // A pet not held, or an index beyond the six, has no cool-down to wait for.
    services.sent.clear();
    play.petCastArmed = 1;
    play.RequestPetCastSkill(9, 1, 0);
    // Armed again because the request just sent has cleared the mark.
    play.petCastArmed = 1;
    play.RequestPetCastSkill(4, 6, 0);
    // Both casts go out: the lookup finds no cool-down for slot 9 or position 6, and finding none
    // does not hold a cast back.
    EXPECT_EQ(services.sent.size(), 2u);
}

TEST(PetMessagesOnTheWire, APetArrivesChangesAndGoes)
{
    PlayHarness harness(140);
    // Drops the events recorded while the harness was being set up, so the list below holds only
    // those of the frames sent here.
    harness.services().trace.clear();
    WirePet wire;
    // The savvy starts at 2, so the 16 sent next counts as raised and 473 passes true.
    wire.savvy = 2;
    // The order matters, as each frame builds on the pet left by the one before: it arrives in
    // slot 3, gains savvy, is summoned, recalled and removed. Without the summoning, the recall
    // would have no summoned pet to name in event 461.
    harness.sendFrames({ PetInfoBody(3, wire), BodyWriter(1089).u8(3).u8(16), BodyWriter(594).u8(3).u8(1),
                         BodyWriter(594).u8(3).u8(0), BodyWriter(106).u8(3).u8(1) });
    // The first 451 belongs to the arrival and the second to the raised savvy. The two with a
    // second number come from the summoning and the recall.
    EXPECT_EQ(harness.events(), (std::vector<std::string> { "451 (int 3)", "451 (int 3)", "473 (bool true)",
                                                            "451 (int 3, int 1)", "461 (string \"\xB0\xA2\xB8\xA3\")",
                                                            "451 (int 3, int 0)",
                                                            "448 (string \"\xB0\xA2\xB8\xA3\", int 1, int 3)" }));
    EXPECT_TRUE(harness.play().pets.IsEmpty());
}
