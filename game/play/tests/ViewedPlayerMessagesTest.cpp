// The inspected player (950, 954, 693, 620) and the talisman, spirit and
// robe readers.

#include "HandlerCases.h"
#include "ItemWireTesting.h"

#include "AchievementTables.h"
#include "SkillTable.h"
#include "ViewedPlayerRecords.h"

#include <cstring>
#include <string>
#include <vector>

using loopback::BodyWriter;

namespace {

class ViewedPlayerMessages : public PlayStateFixture {
protected:
    void TearDown() override
    {
        // The tables are global, so records added by one test would otherwise be found by the
        // next.
        FreeAchievementTable();
        FreeSkillTable();
        PlayStateFixture::TearDown();
    }
};

// A talisman: type, level, growth, exp, four bytes, props, skills, slots,
// stones.
BodyWriter& TalismanBytes(BodyWriter& body, uint8_t type, uint8_t propCount = 2, uint8_t skillCount = 1)
{
    // Appends to the caller's body. With the default counts this adds 36 bytes: 15 up to the
    // property count, 4 for properties, 4 for skills with their count, 1 for the slots and 12 for
    // stones.
    body.u8(type).u8(3).u32(250).u32(4000).u8(6).u8(7).u8(8).u8(9).u8(propCount);
    // Gives the pairs (10, 20) and (11, 21), so that neither the entries nor their two halves can
    // be confused.
    for (uint8_t i = 0; i < propCount; ++i)
        body.u8(uint8_t(10 + i)).u8(uint8_t(20 + i));
    body.u8(skillCount);
    for (uint8_t i = 0; i < skillCount; ++i)
        body.u16(uint16_t(300 + i)).u8(uint8_t(30 + i));
    // Two open slots are announced, yet all six stones follow: their number is fixed and does not
    // depend on this byte.
    body.u8(2);
    for (uint16_t stone = 1; stone <= 6; ++stone)
        body.u16(uint16_t(stone * 100));
    return body;
}

// A spirit: type, level, value, two float factors, a byte, the name, three
// skills, four stones.
BodyWriter& SpiritBytes(BodyWriter& body, uint8_t type)
{
    body.u8(type).u8(4).i32(-5).f32(1.5f).f32(2.5f).u8(6).str("Soul");
    // One run of numbers fills two arrays: 1 to 3 are the skills, 4 to 7 the stones.
    for (uint16_t value = 1; value <= 7; ++value)
        body.u16(value);
    return body;
}

// A robe: id, level, name, six stones, two timed embeds, the closing u16.
BodyWriter& RobeBytes(BodyWriter& body, uint16_t robeId)
{
    body.u16(robeId).u8(2).str("Robe");
    for (uint16_t stone = 1; stone <= 6; ++stone)
        body.u16(stone);
    // The count 2 is followed by the records (1, 100, 0) and (2, 200, 1), each as kind, value and
    // flag; 77 closes the robe.
    return body.u8(2).u8(1).u32(100).u8(0).u8(2).u32(200).u8(1).u16(77);
}

// 950 up to the talisman: soul props, items, cards.
BodyWriter QueryHead(uint32_t playerId)
{
    BodyWriter body(950);
    // Two groups: kind 1 with the properties 10=100 and 11=110, then kind 2 with none, so an empty
    // group is covered too.
    body.u32(playerId).u8(2).u8(1).u8(2).u16(10).u32(100).u16(11).u32(110).u8(2).u8(0);
    // No items; they have a test of their own.
    body.u8(0);
    // The card head 44, then one card with id 5, value 6 and extra 7.
    body.u16(44).u8(1).u16(5).u8(6).u32(7);
    return body;
}

BodyWriter QueryWithout(uint32_t playerId)
{
    BodyWriter body = QueryHead(playerId);
    // The bytes 5 and 3 announce neither a talisman nor a spirit, so the robe follows at once.
    // Reading either record anyway would swallow the robe's bytes.
    body.u8(5).u8(3);
    RobeBytes(body, 8);
    return body;
}

BodyWriter QueryWith(uint32_t playerId)
{
    BodyWriter body = QueryHead(playerId);
    // The value 2 announces the talisman, and the 1 further down announces the spirit.
    body.u8(2);
    TalismanBytes(body, 4);
    body.u8(1);
    SpiritBytes(body, 9);
    RobeBytes(body, 8);
    return body;
}

void OldViewed(InGameState& play)
{
    // Fills the fields with leftovers of an earlier player, so the checks can tell a reset field
    // from one that was merely never written.
    play.viewedTalisman.type = 9;
    play.viewedTalisman.name = "Old";
    play.viewedDemonSoul.type = 9;
    play.viewedPlayerItems.Push(ItemInstance {});
    play.viewedPlayerCards.Push(ViewedCardEntry { 1, 1, 1 });
    play.viewedRobes.robeId = 1;
}

std::string SoulPropsOf(const InGameState& play)
{
    // Puts the nested lists into one comparable text: the groups of QueryHead become "[1 10=100
    // 11=110][2]".
    std::string text;
    for (const ViewedSoulProps& group : play.viewedPlayerSoulProps) {
        text += "[" + std::to_string(group.kind);
        for (const SoulPropEntry& prop : group.props)
            text += " " + std::to_string(prop.propId) + "=" + std::to_string(prop.value);
        text += "]";
    }
    return text;
}

void ExpectViewedRobe(const InGameState& play)
{
    const RobeInfo& robe = play.viewedRobes;
    EXPECT_EQ(robe.robeId, 8);
    EXPECT_STREQ(robe.name.Text(), "Robe");
    EXPECT_EQ(robe.embedRecordCount, 2);
    // Asserted before entry 1 is read; a failure leaves only this helper, and the calling check
    // goes on.
    ASSERT_EQ(robe.embedRecords.Count(), 2);
    EXPECT_EQ(robe.embedRecords[1].value, 200u);
    EXPECT_EQ(robe.tailValue, 77);
}

// Reads the body's fields behind its id with read; answers the bytes
// consumed, or -1 when the reader failed.
template <typename Record, typename Read>
int32_t ReadRecordBody(const BodyWriter& body, Record& record, Read read)
{
    // Holds the bytes that the reader works on, so it has to outlive the reader.
    ReceivedBody received(body);
    WireIn in(received.reader);
    read(in, record);
    // The failure is asked for first, because a count of bytes would mean nothing after a failed
    // read.
    return in.failed() ? -1 : in.consumed();
}

} // namespace

const std::vector<HandlerCase>& ViewedPlayerCases()
{
    static const std::vector<HandlerCase> cases = {
        { "950 without talisman and spirit still reads the robe", QueryWithout(31), { "668 (int 31)" },
          [](const InGameState& play) {
              // The second group must be there although it is empty.
              EXPECT_EQ(SoulPropsOf(play), "[1 10=100 11=110][2]");
              EXPECT_EQ(play.viewedPlayerItems.Count(), 0);
              EXPECT_EQ(play.viewedPlayerCardHead, 44);
              ASSERT_EQ(play.viewedPlayerCards.Count(), 1);
              EXPECT_EQ(play.viewedPlayerCards[0].cardId, 5);
              EXPECT_EQ(play.viewedPlayerCards[0].value, 6);
              EXPECT_EQ(play.viewedPlayerCards[0].extra, 7u);
              EXPECT_TRUE(play.viewedTalisman.IsEmpty());
              EXPECT_TRUE(play.viewedTalisman.name.IsEmpty());
              // The level of a talisman that has been reset is 1, not 0.
              EXPECT_EQ(play.viewedTalisman.level, 1);
              EXPECT_EQ(play.viewedDemonSoul.type, 0);
              ExpectViewedRobe(play);
          },
          OldViewed },
        { "950 with a talisman and a spirit", QueryWith(32), { "668 (int 32)" },
          [](const InGameState& play) {
              EXPECT_EQ(play.viewedTalisman.type, 4);
              EXPECT_TRUE(play.viewedTalisman.name.IsEmpty()) << "reset before the read";
              EXPECT_EQ(play.viewedTalisman.appendProps.Count(), 2);
              EXPECT_EQ(play.viewedDemonSoul.type, 9);
              EXPECT_STREQ(play.viewedDemonSoul.name.Text(), "Soul");
              ExpectViewedRobe(play);
          },
          OldViewed },
        { "954 keeps a place for a skill the table lacks",
          BodyWriter(954).u32(31).u8(2).u16(900).u8(1).u16(901).u8(2), { "837 (int 31)" },
          [](const InGameState& play) {
              // The setup left one entry in the list, so 2 also proves that it was emptied;
              // otherwise there would be 3.
              ASSERT_EQ(play.viewedFeatureSkills.Count(), 2);
              // No skill table is filled for this row, so the entry stays with a null skill and
              // users of the list must expect that.
              EXPECT_EQ(play.viewedFeatureSkills[0].skill, nullptr);
          },
          [](InGameState& play) { play.viewedFeatureSkills.Push(ViewedFeatureSkill {}); } },
        { "693 skips ids the table lacks and reads their values",
          BodyWriter(693).u32(31).u16(2).u16(900).u64(1).u16(901).u64(2), { "838 (int 31)" },
          [](const InGameState& play) { EXPECT_TRUE(play.viewedAchievements.IsEmpty()); },
          [](InGameState& play) { play.viewedAchievements.Push(AchievementInfo {}); } },
        { "620 reports the failure", BodyWriter(620), { "839 ()" } },
    };
    return cases;
}

TEST_F(ViewedPlayerMessages, EveryCaseOfTheViewedPlayerMessages)
{
    for (const HandlerCase& row : ViewedPlayerCases())
        Run(row);
}

TEST_F(ViewedPlayerMessages, TheViewedPlayersItemsAreReadWhole)
{
    InGameState& play = EnterPlay();
    BodyWriter body(950);
    body.u32(31).u8(0).u8(2);
    WriteItem(body, PlainWireItem(3, 111, 1));
    // A default WireItem stands for the fuller item: the checks below expect its id 4321 and two
    // embeds.
    WriteItem(body, WireItem {});
    // Card head 0, no cards, then the two bytes that announce neither talisman nor spirit.
    body.u16(0).u8(0).u8(5).u8(3);
    RobeBytes(body, 8);
    // The robe comes after the items, so an item read too long or too short would upset everything
    // behind it.
    EXPECT_EQ(Dispatch(body), int32_t(body.bytes().size()) - 2);
    ASSERT_EQ(play.viewedPlayerItems.Count(), 2);
    EXPECT_EQ(play.viewedPlayerItems[0].itemId, 111);
    EXPECT_EQ(play.viewedPlayerItems[1].itemId, 4321);
    EXPECT_EQ(play.viewedPlayerItems[1].embedRecords.Count(), 2);
}

TEST_F(ViewedPlayerMessages, FeatureSkillsAndAchievementsFollowTheTables)
{
    skillInfoByGuid.prepare();
    auto* skill = NewRecord<SkillInfo>();
    skill->guid = 900;
    // The table holds level 2 only; the message asks for level 2 and then for level 7 of the same
    // skill.
    skill->level = 2;
    skillInfoByGuid.put(900, skill);
    auto* achievement = NewRecord<AchievementTableInfo>();
    achievement->guid = 901;
    // Skill 900 and achievement 901 are in different tables, so 900 is known to message 954 but
    // not to 693.
    AchievementTableMap.setLastWins(901, achievement);

    InGameState& play = EnterPlay();
    Dispatch(BodyWriter(954).u32(31).u8(2).u16(900).u8(2).u16(900).u8(7));
    ASSERT_EQ(play.viewedFeatureSkills.Count(), 2);
    EXPECT_EQ(play.viewedFeatureSkills[0].skill, GetSkillInfo(900, 2));
    // Needed next to the comparison above, which two null pointers would pass as well.
    EXPECT_NE(play.viewedFeatureSkills[0].skill, nullptr);

    // Only the middle id is in the table. Its time needs more than 32 bits: cut short, 0x100000002
    // would arrive as 2.
    Dispatch(BodyWriter(693).u32(31).u16(3).u16(900).u64(1).u16(901).u64(0x100000002ull).u16(902).u64(3));
    ASSERT_EQ(play.viewedAchievements.Count(), 1);
    EXPECT_EQ(play.viewedAchievements[0].achievementId, 901);
    EXPECT_EQ(play.viewedAchievements[0].completeTime, 0x100000002ull);
}

TEST(ViewedPlayerRecords, ATalismanIsReadInWireOrderOverItsName)
{
    TalismanRecord talisman;
    // The name is not part of the wire data and the reader leaves it alone; clearing it is up to
    // the 950 handler.
    talisman.name = "Kept";
    // Three old entries against two new ones: appending would give 5, and overwriting without
    // shortening would leave 3.
    talisman.appendProps.Push({ 1, 1 });
    talisman.appendProps.Push({ 1, 1 });
    talisman.appendProps.Push({ 1, 1 });
    BodyWriter body(0);
    TalismanBytes(body, 4);
    EXPECT_EQ(ReadRecordBody(body, talisman, ReadTalismanInfo), int32_t(body.bytes().size()) - 2);
    EXPECT_STREQ(talisman.name.Text(), "Kept");
    EXPECT_EQ(talisman.type, 4);
    EXPECT_EQ(talisman.level, 3);
    EXPECT_EQ(talisman.growth, 250.0f);
    EXPECT_EQ(talisman.exp, 4000u);
    EXPECT_EQ(talisman.compoundLevel, 6);
    // Checks three bytes at once: 7 + 8 * 10 + 9 * 100 = 987, and any exchange among them changes
    // the sum.
    EXPECT_EQ(talisman.extraA + talisman.extraB * 10 + talisman.extraC * 100, 987);
    ASSERT_EQ(talisman.appendProps.Count(), 2);
    EXPECT_EQ(talisman.appendProps[1].prop, 11);
    EXPECT_EQ(talisman.appendProps[1].level, 21);
    ASSERT_EQ(talisman.skills.Count(), 1);
    EXPECT_EQ(talisman.skills[0].skill, 300);
    EXPECT_EQ(talisman.skills[0].level, 30);
    EXPECT_EQ(talisman.openSlots, 2);
    EXPECT_EQ(talisman.stones[0], 100);
    EXPECT_EQ(talisman.stones[5], 600);

    // Empty lists leave nothing of the earlier read.
    BodyWriter empty(0);
    // Reads into the same record again, now with both counts at 0, so the lists filled above have
    // to be emptied.
    TalismanBytes(empty, 5, 0, 0);
    EXPECT_EQ(ReadRecordBody(empty, talisman, ReadTalismanInfo), int32_t(empty.bytes().size()) - 2);
    EXPECT_EQ(talisman.appendProps.Count(), 0);
    EXPECT_EQ(talisman.skills.Count(), 0);
}

TEST(ViewedPlayerRecords, ASpiritAndARobeAreReadInWireOrder)
{
    DemonSoulRecord soul;
    BodyWriter spirit(0);
    SpiritBytes(spirit, 9);
    EXPECT_EQ(ReadRecordBody(spirit, soul, ReadSpiritInfo), int32_t(spirit.bytes().size()) - 2);
    EXPECT_EQ(soul.type, 9);
    EXPECT_EQ(soul.value1, 4);
    EXPECT_EQ(soul.value2, -5);
    EXPECT_EQ(soul.growth1, 1.5f);
    EXPECT_EQ(soul.growth2, 2.5f);
    EXPECT_EQ(soul.value3, 6);
    EXPECT_STREQ(soul.name.Text(), "Soul");
    // The first and last skill are 1 and 3, so 1 + 3 * 10 = 31; the stones below give 4 + 7 * 10 =
    // 74.
    EXPECT_EQ(soul.skills[0] + soul.skills[2] * 10, 31);
    EXPECT_EQ(soul.embeds[0] + soul.embeds[3] * 10, 74);

    RobeInfo robe;
    // Again more old records than new ones, so leftovers would show in the count.
    robe.embedRecords.Push({ 9, 9, 9 });
    robe.embedRecords.Push({ 9, 9, 9 });
    robe.embedRecords.Push({ 9, 9, 9 });
    BodyWriter robeBody(0);
    RobeBytes(robeBody, 8);
    EXPECT_EQ(ReadRecordBody(robeBody, robe, ReadRobeInfo), int32_t(robeBody.bytes().size()) - 2);
    EXPECT_EQ(robe.level, 2);
    EXPECT_EQ(robe.stones[5], 6);
    ASSERT_EQ(robe.embedRecords.Count(), 2);
    EXPECT_EQ(robe.embedRecords[0].kind, 1);
    EXPECT_EQ(robe.embedRecords[0].value, 100u);
    EXPECT_EQ(robe.embedRecords[1].flag, 1);
    EXPECT_EQ(robe.tailValue, 77);
}

TEST(ViewedPlayerRecords, ACountBeyondTheBodyFailsTheReaderAndReservesNothing)
{
    // 200 properties announced, two bytes behind.
    BodyWriter body(0);
    // 200 properties would take 400 bytes, far more than the two that remain.
    body.u8(4).u8(3).u32(1).u32(2).u8(0).u8(0).u8(0).u8(0).u8(200).u8(1).u8(1);
    TalismanRecord talisman;
    EXPECT_EQ(ReadRecordBody(body, talisman, ReadTalismanInfo), -1);
    EXPECT_EQ(talisman.appendProps.Count(), 0);
    // A capacity of 0 shows that the count is compared with the remaining bytes before any memory
    // is reserved.
    EXPECT_EQ(talisman.appendProps.Capacity(), 0);

    BodyWriter robeBody(0);
    robeBody.u16(1).u8(1).str("");
    for (int i = 0; i < 6; ++i)
        robeBody.u16(0);
    // 255 records of 6 bytes would need 1530 bytes, but a single one follows.
    robeBody.u8(255).u8(1);
    RobeInfo robe;
    EXPECT_EQ(ReadRecordBody(robeBody, robe, ReadRobeInfo), -1);
    EXPECT_EQ(robe.embedRecords.Capacity(), 0);
}
