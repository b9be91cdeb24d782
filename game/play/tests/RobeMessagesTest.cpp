// The robe after each robe operation, and the player's talismans: the
// results that carry one, the whole set, the equipped slot, the owned list
// and the levels of properties and skills.

#include "HandlerCases.h"
#include "PlayHarness.h"
#include "RobeTesting.h"
#include "UnitViewTesting.h"

#include "KProjectile.h"

using loopback::BodyWriter;
using loopback::Bytes;

namespace {

namespace robe_msg {

// Stones 1, 2 and 4 keep their defaults, so the set ones have gaps between them and a stone read
// into the wrong place shows. The value 70000 does not fit in 16 bits; a narrower read would give
// 4464.
WireRobe SampleRobe()
{
    WireRobe robe;
    robe.robeId = 4100;
    robe.level = 3;
    robe.name = "Cloud";
    robe.stones[0] = 4200;
    robe.stones[3] = 4201;
    robe.stones[5] = 4202;
    robe.embeds = { { 0, 70000, 1 }, { 3, 9, 0 } };
    robe.tail = 515;
    return robe;
}

// Some robe messages start with a result byte and others go straight to the robe. A null result
// stands for the second form, so that one builder serves both.
Bytes RobeBody(uint16_t id, const int32_t* result, const WireRobe& robe)
{
    BodyWriter body(id);
    if (result)
        body.u8(uint8_t(*result));
    WriteRobe(body, robe);
    return body;
}

// Must match SampleRobe field by field. It returns void because gtest's ASSERT macros need that;
// they leave only this helper, and the calling test goes on.
void ExpectSampleRobe(const InGameState& play)
{
    ASSERT_NE(play.robes, nullptr);
    const RobeInfo& robe = *play.robes;
    EXPECT_EQ(robe.robeId, 4100);
    EXPECT_EQ(robe.level, 3);
    EXPECT_STREQ(robe.name.Text(), "Cloud");
    EXPECT_EQ(robe.stones[0], 4200);
    EXPECT_EQ(robe.stones[3], 4201);
    EXPECT_EQ(robe.stones[5], 4202);
    // Checked before the records are indexed, so a list that came out short ends the helper and is
    // not read past its end.
    ASSERT_EQ(robe.embedRecords.Count(), 2);
    EXPECT_EQ(robe.embedRecordCount, 2);
    EXPECT_EQ(robe.embedRecords[0].value, 70000u);
    EXPECT_EQ(robe.embedRecords[1].kind, 3);
    EXPECT_EQ(robe.tailValue, 515);
}

// An older robe with more embed records than the new one brings.
void HoldOldRobe(InGameState& play)
{
    play.robes = std::make_unique<RobeInfo>();
    play.robes->robeId = 1;
    play.robes->name = "Old";
    // The sample brings two records. A read that appended would end with six, and one that
    // overwrote without shortening the list would end with four; ExpectSampleRobe accepts only
    // two.
    for (int32_t i = 0; i < 4; ++i)
        play.robes->embedRecords.Push(EmbedTimesEntry { uint8_t(i), 1, 1 });
}

// The type is left to the caller so that talismans in different slots, or before and after a
// message, can be told apart. All other fields are fixed and are matched by ExpectSampleTalisman.
WireTalisman SampleTalisman(uint8_t type)
{
    WireTalisman talisman;
    talisman.type = type;
    talisman.level = 12;
    talisman.valueA = 250;
    talisman.valueB = 9000;
    talisman.bytes[0] = 2;
    talisman.bytes[3] = 6;
    talisman.props = { { 4, 1 }, { 7, 3 } };
    talisman.skills = { { 300, 2 } };
    talisman.holes = 3;
    talisman.stones[2] = 5100;
    return talisman;
}

// Takes a body already begun, since some messages have a result byte before the slot and others do
// not. The slot and the talisman are added to a copy, and the caller's writer stays as it was.
Bytes SlotTalismanBody(BodyWriter body, uint8_t slot, const WireTalisman& talisman)
{
    body.u8(slot);
    WriteTalisman(body, talisman);
    return body;
}

// A talisman of the type in the slot, named so that a read over it shows.
void HoldTalisman(InGameState& play, int32_t slot, uint8_t type)
{
    TalismanRecord& talisman = play.talismans[slot];
    talisman.type = type;
    // The wire talisman has no name, so this one must outlive a read.
    talisman.name = "Kept";
    // A read has to replace this property. If it were kept, the sample's two properties would
    // become three and the count in ExpectSampleTalisman would fail.
    talisman.appendProps.Push(TalismanAppendProp { 9, 9 });
}

void ExpectSampleTalisman(const TalismanRecord& talisman, uint8_t type)
{
    EXPECT_EQ(talisman.type, type);
    EXPECT_EQ(talisman.level, 12);
    // The record names these fields differently from the wire: valueB arrives as exp, bytes[0] as
    // compoundLevel, bytes[3] as extraC and holes as openSlots.
    EXPECT_EQ(talisman.exp, 9000u);
    EXPECT_EQ(talisman.compoundLevel, 2);
    EXPECT_EQ(talisman.extraC, 6);
    ASSERT_EQ(talisman.appendProps.Count(), 2);
    EXPECT_EQ(talisman.appendProps[1].prop, 7);
    EXPECT_EQ(talisman.appendProps[1].level, 3);
    ASSERT_EQ(talisman.skills.Count(), 1);
    EXPECT_EQ(talisman.skills[0].skill, 300);
    EXPECT_EQ(talisman.openSlots, 3);
    EXPECT_EQ(talisman.stones[2], 5100);
}

// Copies the ids into a standard vector so that a whole list, order included, can be compared in
// one expectation.
std::vector<uint16_t> OwnedSlots(const InGameState& play)
{
    return std::vector<uint16_t>(play.ownedTalismanIds.begin(), play.ownedTalismanIds.end());
}

// Builds the text the event trace uses for an event with one integer, for example "810 (int 0)"
// for id 810 and value 0.
std::string IntEvent(int32_t id, int32_t value)
{
    return std::to_string(id) + " (int " + std::to_string(value) + ")";
}

} // namespace robe_msg

} // namespace

// The function lies outside the unnamed namespace, so the table can be run from other test files
// too. It is built once, on the first call, and the returned reference stays valid from then on.
const std::vector<HandlerCase>& RobeCases()
{
    using namespace robe_msg;
    static const std::vector<HandlerCase> cases = [] {
        struct RobeId {
            uint16_t id;
            bool hasResult;
            int32_t operation;
        };
        // Each row gives the message id, whether a result byte comes before the robe, and the
        // operation number expected as the second argument of event 878.
        const RobeId ids[] = { { 843, false, 0 }, { 525, true, 1 }, { 572, true, 2 },
                               { 1050, true, 3 }, { 368, true, 4 }, { 1263, true, 5 },
                               { 365, false, 6 }, { 214, false, 7 }, { 1217, true, 8 } };
        std::vector<HandlerCase> rows;
        for (const RobeId& entry : ids) {
            // Chosen to differ from 1, which is reported when the message has no result of its
            // own. With a 1 here the two cases would look the same in the event.
            const int32_t result = 2;
            const std::string expected = entry.hasResult ? "878 (int 2, int " : "878 (int 1, int ";
            // No setup is given, so play starts without a robe and the message itself has to
            // create the record.
            rows.emplace_back("the first robe message makes the record",
                              RobeBody(entry.id, entry.hasResult ? &result : nullptr, SampleRobe()),
                              std::vector<std::string> { expected + std::to_string(entry.operation) + ")" },
                              ExpectSampleRobe);
        }
        // A failed result does not shorten the message. The robe after it is read and replaces the
        // old one, records included.
        const int32_t failed = 0;
        rows.emplace_back("1263 failed still carries the robe, read over the one held",
                          RobeBody(1263, &failed, SampleRobe()), std::vector<std::string> { "878 (int 0, int 5)" },
                          ExpectSampleRobe, HoldOldRobe);
        // Even an empty robe makes a record: the pointer is set, while the id is 0 and there are
        // no embed records.
        rows.emplace_back("365 reports 1 and operation 6", RobeBody(365, nullptr, WireRobe {}),
                          std::vector<std::string> { "878 (int 1, int 6)" }, [](const InGameState& play) {
                              ASSERT_NE(play.robes, nullptr);
                              EXPECT_EQ(play.robes->robeId, 0);
                              EXPECT_TRUE(play.robes->embedRecords.IsEmpty());
                          });
        return rows;
    }();
    return cases;
}

// The rows share one pattern: a body, the events it must raise, then optionally a check of the
// play state and a setup that runs before the message. Slots run from 0 to 4, so 5 serves
// throughout as the first value that names no talisman.
const std::vector<HandlerCase>& TalismanCases()
{
    using namespace robe_msg;
    static const std::vector<HandlerCase> cases = [] {
        std::vector<HandlerCase> rows;
        // These seven messages share one layout and differ only in the event they raise, so each
        // pair of message id and event id gets the same three rows.
        const std::pair<uint16_t, int32_t> family[] = { { 1251, 810 }, { 1354, 813 }, { 1025, 816 }, { 1232, 817 },
                                                        { 215, 818 },  { 1242, 819 }, { 128, 820 } };
        for (const auto& [id, event] : family) {
            // The setup holds type 1 under the name "Kept" and the message brings type 6. The
            // fields must change and the name stay, and the owned list, empty before, must still
            // be empty.
            rows.emplace_back("a result of 0 brings the slot's talisman",
                              SlotTalismanBody(BodyWriter(id).u8(0), 2, SampleTalisman(6)),
                              std::vector<std::string> { IntEvent(event, 0) },
                              [](const InGameState& play) {
                                  ExpectSampleTalisman(play.talismans[2], 6);
                                  EXPECT_STREQ(play.talismans[2].name.Text(), "Kept");
                                  EXPECT_TRUE(play.ownedTalismanIds.IsEmpty()) << "no rebuild";
                              },
                              [](InGameState& play) { HoldTalisman(play, 2, 1); });
            // The body ends after the slot: with a slot out of range no talisman follows, yet the
            // event is still raised.
            rows.emplace_back("a result of 0 with slot 5 changes no talisman", BodyWriter(id).u8(0).u8(5),
                              std::vector<std::string> { IntEvent(event, 0) }, [](const InGameState& play) {
                                  for (const TalismanRecord& talisman : play.talismans)
                                      EXPECT_TRUE(talisman.IsEmpty());
                              });
            // With any result but 0 the message is one byte long, without even a slot.
            rows.emplace_back("another result carries nothing", BodyWriter(id).u8(4),
                              std::vector<std::string> { IntEvent(event, 4) });
        }
        // The equipped slot comes first, then five talismans in slot order with no slot numbers of
        // their own. Types run from 10 to 14, so slot 4 must end with type 14, and slot 1 is sent
        // empty.
        BodyWriter initBody(968);
        initBody.u8(3);
        for (uint8_t slot = 0; slot < 5; ++slot)
            WriteTalisman(initBody, slot == 1 ? WireTalisman {} : SampleTalisman(uint8_t(10 + slot)));
        rows.emplace_back("968 brings the equipped slot and all five", initBody.bytes(),
                          std::vector<std::string> { "803 ()" },
                          [](const InGameState& play) {
                              EXPECT_EQ(play.equippedTalismanSlot, 3);
                              ExpectSampleTalisman(play.talismans[4], 14);
                              EXPECT_TRUE(play.talismans[1].IsEmpty());
                              EXPECT_EQ(play.talismans[1].level, 0) << "read as sent";
                              EXPECT_TRUE(play.talismans[1].appendProps.IsEmpty());
                              // This message fills the slots but leaves the owned list alone; a
                              // message such as 318 or 143 rebuilds it.
                              EXPECT_TRUE(play.ownedTalismanIds.IsEmpty());
                          },
                          [](InGameState& play) { HoldTalisman(play, 1, 8); });
        rows.emplace_back("371 brings one talisman", SlotTalismanBody(BodyWriter(371), 4, SampleTalisman(2)),
                          std::vector<std::string> { "804 (int 4)" },
                          [](const InGameState& play) { ExpectSampleTalisman(play.talismans[4], 2); });
        // The event is raised even though the slot is out of range, unlike 729 below, which stays
        // silent for slot 5.
        rows.emplace_back("371 for slot 5 reads nothing more", BodyWriter(371).u8(5),
                          std::vector<std::string> { "804 (int 5)" });
        // The type does change here, from 1 to 7, but in slot 2 while slot 3 is equipped, so the
        // flag stays false. The last argument is the type that has just arrived.
        rows.emplace_back("729 for a slot not equipped never reports a change",
                          SlotTalismanBody(BodyWriter(729), 2, SampleTalisman(7)),
                          std::vector<std::string> { "805 (int 2, bool false, int 7)" },
                          [](const InGameState& play) { ExpectSampleTalisman(play.talismans[2], 7); },
                          [](InGameState& play) {
                              HoldTalisman(play, 2, 1);
                              play.equippedTalismanSlot = 3;
                          });
        // Both conditions hold: the slot is the equipped one and its type goes from 1 to 7. The
        // old type has to be compared before the read overwrites it.
        rows.emplace_back("729 for the equipped slot with a new type", SlotTalismanBody(BodyWriter(729), 3, SampleTalisman(7)),
                          std::vector<std::string> { "805 (int 3, bool true, int 7)" }, nullptr,
                          [](InGameState& play) {
                              HoldTalisman(play, 3, 1);
                              play.equippedTalismanSlot = 3;
                          });
        // The level and the other fields change, but the type is 7 before and after, and only the
        // type counts for the flag.
        rows.emplace_back("729 for the equipped slot with the same type",
                          SlotTalismanBody(BodyWriter(729), 3, SampleTalisman(7)),
                          std::vector<std::string> { "805 (int 3, bool false, int 7)" }, nullptr,
                          [](InGameState& play) {
                              HoldTalisman(play, 3, 7);
                              play.equippedTalismanSlot = 3;
                          });
        rows.emplace_back("729 for slot 5 ends at once", BodyWriter(729).u8(5), std::vector<std::string> {});
        // Slots 1 and 3 are held and listed before the message. An empty talisman in slot 3 leaves
        // the list with 1 alone.
        rows.emplace_back("318 with an empty talisman takes its slot off the owned list",
                          SlotTalismanBody(BodyWriter(318), 3, WireTalisman {}),
                          std::vector<std::string> { "808 (int 3)" },
                          [](const InGameState& play) {
                              EXPECT_EQ(OwnedSlots(play), (std::vector<uint16_t> { 1 }));
                              EXPECT_TRUE(play.talismans[3].IsEmpty());
                          },
                          [](InGameState& play) {
                              HoldTalisman(play, 1, 4);
                              HoldTalisman(play, 3, 4);
                              play.ownedTalismanIds.Push(1);
                              play.ownedTalismanIds.Push(3);
                          });
        // After the result come two pairs of slot and talisman. Slot 0 is filled and slot 4 is
        // emptied.
        BodyWriter compound(143);
        compound.u8(0);
        compound.u8(0);
        WriteTalisman(compound, SampleTalisman(5));
        compound.u8(4);
        WriteTalisman(compound, WireTalisman {});
        // The setup holds slots 2 and 4 but puts nothing on the owned list, so only a rebuild can
        // give 0 and 2: slot 0 is new, 2 was untouched and 4 is now empty.
        rows.emplace_back("143 brings both talismans and rebuilds the owned list", compound.bytes(),
                          std::vector<std::string> { "809 (int 0)" },
                          [](const InGameState& play) {
                              ExpectSampleTalisman(play.talismans[0], 5);
                              EXPECT_EQ(OwnedSlots(play), (std::vector<uint16_t> { 0, 2 }));
                          },
                          [](InGameState& play) {
                              HoldTalisman(play, 2, 3);
                              HoldTalisman(play, 4, 3);
                          });
        // 1181 has the same layout as 143, so the body is reused and only the id in its first two
        // bytes is replaced, low byte first: 1181 is 0x049D, giving 0x9D and 0x04.
        Bytes replace = compound.bytes();
        replace[0] = uint8_t(1181 & 0xFF);
        replace[1] = uint8_t(1181 >> 8);
        // The list still reads 4 although slot 4 is now empty and slot 0 filled. That is the
        // difference from 143, which does rebuild it.
        rows.emplace_back("1181 brings both talismans and leaves the owned list", replace,
                          std::vector<std::string> { "821 (int 0)" },
                          [](const InGameState& play) {
                              ExpectSampleTalisman(play.talismans[0], 5);
                              EXPECT_TRUE(play.talismans[4].IsEmpty());
                              EXPECT_EQ(OwnedSlots(play), (std::vector<uint16_t> { 4 }));
                          },
                          [](InGameState& play) {
                              HoldTalisman(play, 4, 3);
                              play.ownedTalismanIds.Push(4);
                          });
        BodyWriter sameSlot(1181);
        sameSlot.u8(0).u8(1);
        WriteTalisman(sameSlot, SampleTalisman(5));
        WireTalisman second = SampleTalisman(6);
        // The first talisman puts two properties into slot 1. With none in the second, the list
        // must end empty, which shows that the second read replaces and does not add.
        second.props.clear();
        sameSlot.u8(1);
        WriteTalisman(sameSlot, second);
        rows.emplace_back("1181 naming one slot twice keeps the second", sameSlot.bytes(),
                          std::vector<std::string> { "821 (int 0)" }, [](const InGameState& play) {
                              EXPECT_EQ(play.talismans[1].type, 6);
                              EXPECT_TRUE(play.talismans[1].appendProps.IsEmpty());
                          });
        // The bad slot stops the reading but not the rest of the handling: the event is raised and
        // the list is rebuilt, so slot 2, held but not listed, appears on it.
        rows.emplace_back("143 with a first slot of 5 reads nothing more", BodyWriter(143).u8(0).u8(5),
                          std::vector<std::string> { "809 (int 0)" },
                          [](const InGameState& play) { EXPECT_EQ(OwnedSlots(play), (std::vector<uint16_t> { 2 })); },
                          [](InGameState& play) { HoldTalisman(play, 2, 3); });
        rows.emplace_back("143 failed", BodyWriter(143).u8(3), std::vector<std::string> { "809 (int 3)" });
        rows.emplace_back("1181 failed", BodyWriter(1181).u8(2), std::vector<std::string> { "821 (int 2)" });
        rows.emplace_back("856 equips the slot", BodyWriter(856).u8(2), std::vector<std::string> { "806 (int 2)" },
                          [](const InGameState& play) { EXPECT_EQ(play.equippedTalismanSlot, 2); });
        // The slot in the message is not used: 2 is sent, yet both the event and the equipped slot
        // say 5, the value for none equipped.
        rows.emplace_back("1312 always leaves none equipped", BodyWriter(1312).u8(2),
                          std::vector<std::string> { "807 (int 5)" },
                          [](const InGameState& play) { EXPECT_EQ(play.equippedTalismanSlot, 5); },
                          [](InGameState& play) { play.equippedTalismanSlot = 1; });
        // Properties 3, 4 and 4 again, at levels 1, 1 and 2. The repeated id lets the rows see
        // which of the two entries a message changes.
        auto twoPropsOfFour = [](InGameState& play) {
            TalismanRecord& talisman = play.talismans[1];
            talisman.type = 2;
            talisman.appendProps.Push(TalismanAppendProp { 3, 1 });
            talisman.appendProps.Push(TalismanAppendProp { 4, 1 });
            talisman.appendProps.Push(TalismanAppendProp { 4, 2 });
        };
        // The body is result, slot, property id and new level. The search stops at the first
        // match, so index 1 goes from 1 to 9 and index 2 keeps its 2.
        rows.emplace_back("862 raises the first property of that id", BodyWriter(862).u8(0).u8(1).u8(4).u8(9),
                          std::vector<std::string> { "812 (int 0)" },
                          [](const InGameState& play) {
                              const auto& props = play.talismans[1].appendProps;
                              EXPECT_EQ(props[0].level, 1);
                              EXPECT_EQ(props[1].level, 9);
                              EXPECT_EQ(props[2].level, 2);
                          },
                          twoPropsOfFour);
        // The failed form has the same length as the good one, so slot, property and level must
        // still be read. This differs from 311, whose failed form ends after the result.
        rows.emplace_back("862 failed reads all four and changes nothing", BodyWriter(862).u8(1).u8(1).u8(4).u8(9),
                          std::vector<std::string> { "812 (int 1)" },
                          [](const InGameState& play) { EXPECT_EQ(play.talismans[1].appendProps[1].level, 1); },
                          twoPropsOfFour);
        rows.emplace_back("862 for slot 5", BodyWriter(862).u8(0).u8(5).u8(4).u8(9),
                          std::vector<std::string> { "812 (int 0)" });
        // Both entries have the same id, so the levels 1 and 2 are what tells them apart
        // afterwards.
        auto twoSkills = [](InGameState& play) {
            TalismanRecord& talisman = play.talismans[4];
            talisman.type = 2;
            talisman.skills.Push(TalismanSkill { 300, 1 });
            talisman.skills.Push(TalismanSkill { 300, 2 });
        };
        // The skill id takes two bytes, unlike the one-byte property id of 862; 300 would not fit
        // in one. As there, only the first match is raised.
        rows.emplace_back("311 raises the first skill of that id", BodyWriter(311).u8(0).u8(4).u16(300).u8(5),
                          std::vector<std::string> { "815 (int 0)" },
                          [](const InGameState& play) {
                              EXPECT_EQ(play.talismans[4].skills[0].level, 5);
                              EXPECT_EQ(play.talismans[4].skills[1].level, 2);
                          },
                          twoSkills);
        rows.emplace_back("311 failed carries only the result", BodyWriter(311).u8(2),
                          std::vector<std::string> { "815 (int 2)" },
                          [](const InGameState& play) { EXPECT_EQ(play.talismans[4].skills[0].level, 1); }, twoSkills);
        // This row and the next expect nothing but the result passed on in an event, so they need
        // neither setup nor check.
        rows.emplace_back("1151", BodyWriter(1151).u8(3), std::vector<std::string> { "811 (int 3)" });
        rows.emplace_back("822", BodyWriter(822).u8(4), std::vector<std::string> { "814 (int 4)" });
        return rows;
    }();
    return cases;
}

namespace {

// The table rows run on the plain play state. The effect test further down needs a player unit to
// look at, hence a second fixture.
class RobeMessages : public PlayStateFixture { };

class TalismanEffect : public UnitViewFixture { };

} // namespace

TEST_F(RobeMessages, EveryRobeCase)
{
    for (const HandlerCase& row : RobeCases())
        Run(row);
}

TEST_F(RobeMessages, EveryTalismanCase)
{
    for (const HandlerCase& row : TalismanCases())
        Run(row);
}

TEST_F(RobeMessages, ALaterRobeMessageKeepsTheRecord)
{
    using namespace robe_msg;
    InGameState& play = EnterPlay();
    Dispatch(RobeBody(843, nullptr, SampleRobe()));
    // Kept to compare addresses later: a second message must fill the same record and not make a
    // new one, so that a pointer to it stays good.
    const RobeInfo* first = play.robes.get();
    WireRobe changed = SampleRobe();
    changed.level = 4;
    // Going from two embed records to none shows that the kept record is emptied before it is
    // filled again.
    changed.embeds.clear();
    const int32_t result = 1;
    Dispatch(RobeBody(525, &result, changed));
    EXPECT_EQ(play.robes.get(), first);
    EXPECT_EQ(play.robes->level, 4);
    EXPECT_TRUE(play.robes->embedRecords.IsEmpty());
}

TEST_F(TalismanEffect, TheEquippedTalismanChangingItsTypeShowsOnThePlayer)
{
    using namespace robe_msg;
    KUnit* player = EnterWithOwnUnit(kOwnId);
    InGameState& play = GetInGameState();
    // The effect the player should get when the equipped talisman changes its type; the geometry
    // is compared with it further down.
    services.professionEffect = Particles("profession");
    HoldTalisman(play, 3, 1);
    play.equippedTalismanSlot = 3;
    // Slot 2 gets a new type but is not equipped. The next message is for equipped slot 3 but
    // brings type 1, which it already has. Neither may put anything on the player.
    Dispatch(SlotTalismanBody(BodyWriter(729), 2, SampleTalisman(7)));
    Dispatch(SlotTalismanBody(BodyWriter(729), 3, SampleTalisman(1)));
    EXPECT_EQ(player->children.Count(), 0) << "not equipped, or the same type";
    // Slot 3 still has type 1 after the message before, so 7 is a real change in the equipped slot
    // and the effect appears.
    Dispatch(SlotTalismanBody(BodyWriter(729), 3, SampleTalisman(7)));
    // Stops the test here if there is no child, since the next line takes the first one.
    ASSERT_EQ(player->children.Count(), 1);
    auto* effect = Cast<KEffect>(player->children[0]);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->geom, services.professionEffect);
    EXPECT_EQ(effect->ending, 1);
    EXPECT_EQ(effect->stopped, 1);
    EXPECT_EQ(services.trace.back(), "805 (int 3, bool true, int 7)");
}

TEST(RobeMessagesOverTheConnection, ARobeInSeveralChunksAndTheTalismansArriveWhole)
{
    using namespace robe_msg;
    PlayHarness harness(141);
    harness.play().Enter();
    // Entering play can leave entries in the trace; they are dropped so that the list of events
    // below holds only what the messages raise.
    harness.services().trace.clear();
    const Bytes robe = RobeBody(843, nullptr, SampleRobe());
    // Cut inside the name and inside the embed records.
    harness.sendSplit(robe, { 7, 30 }, [&] {
        if (harness.play().robes == nullptr)
            return;
        ADD_FAILURE() << "a robe cut short was applied";
    });
    BodyWriter init(968);
    // Equipped slot 0, then types 1 to 5 for slots 0 to 4, none of them empty.
    init.u8(0);
    for (uint8_t slot = 0; slot < 5; ++slot)
        WriteTalisman(init, SampleTalisman(uint8_t(slot + 1)));
    // 318 for slot 5 brings no talisman but still rebuilds the owned list.
    harness.sendFrames({ init.bytes(), BodyWriter(318).u8(5).bytes() });
    // One event for each message, in the order sent, so the robe that came in pieces was handled
    // once and the two frames after it were kept apart.
    EXPECT_EQ(harness.events(), (std::vector<std::string> { "878 (int 1, int 0)", "803 ()", "808 (int 5)" }));
    ExpectSampleRobe(harness.play());
    ExpectSampleTalisman(harness.play().talismans[4], 5);
    // 968 does not touch the owned list, so all five slots are here because of the 318 that
    // followed it.
    EXPECT_EQ(OwnedSlots(harness.play()), (std::vector<uint16_t> { 0, 1, 2, 3, 4 }));
}
