// Lists read into the play state (equipment effects 468 and 91, VIP icons
// 990 and 1018, arena team pages 277 and 650), the order of the
// achievements and the instant message the player sends (666).

#include "ChatTesting.h"
#include "PlayHarness.h"

#include "KPlatform.h"

using loopback::BodyWriter;

namespace {

// Feeds list messages to the play state and compares the resulting lists as text, then checks
// achievement order and the instant message bookkeeping. The handler cases sit in one table that
// two tests share: one runs each row, the other hands the same rows to a sweep over shortened
// bodies. The helpers above the table either fill the state before a message or turn a list into a
// string, so a single comparison covers order, count and values. One instant message test uses the
// loopback connection; the others use the fixture's recorded services.
class PlayLists : public PlayStateFixture { };

// Renders the list in its stored order, so a moved, missing or extra effect changes the string
// just as a wrong value does. An effect without details keeps its empty brackets.
std::string Effects(const InGameState& play)
{
    std::string text;
    for (const EquipEffect& effect : play.equipEffects) {
        text += std::to_string(effect.effectId) + ":" + std::to_string(effect.effectValue) + " lock "
            + std::to_string(effect.lockMask) + " (";
        for (const EquipEffectDetail& detail : effect.details) {
            char line[64];
            // %g drops trailing zeros, so the wire's 2.0f is expected as "2" and 0.5f as "0.5".
            snprintf(line, sizeof line, "%d %d %g %g;", detail.kind, detail.detailId, double(detail.value1),
                     double(detail.value2));
            text += line;
        }
        text += ") ";
    }
    return text;
}

std::string VipIcons(const InGameState& play)
{
    std::string text;
    for (const UnitVipIconEntry& entry : play.unitVipIcons) {
        text += std::to_string(entry.unitId) + "[";
        for (const UnitVipIcon& icon : entry.icons)
            text += std::to_string(icon.iconIndex) + "/" + std::to_string(icon.level) + "/"
                + std::to_string(icon.hidden) + " ";
        text += "] ";
    }
    return text;
}

// The three member bytes are printed without separators: 1, 2, 3 gives "123" and 0, 0, 9 gives
// "009". Names are followed by fixed marks, so an empty leader name still shows, as in "Owls/ 0".
std::string Teams(const KArray<ArenaTeamInfo>& teams)
{
    std::string text;
    for (const ArenaTeamInfo& team : teams) {
        text += std::to_string(team.id) + " " + team.name.Text() + "/" + team.leaderName.Text() + " "
            + std::to_string(team.value) + " {";
        for (const ArenaMemberInfo& member : team.members)
            text += std::to_string(member.id) + " " + member.name.Text() + " " + std::to_string(member.value) + " "
                + std::to_string(member.b1) + std::to_string(member.b2) + std::to_string(member.b3) + ";";
        text += "} ";
    }
    return text;
}

// The value is fixed at 1, so an effect left over from the setup can be told from one the message
// wrote, which carries 300 or 11 in the cases that replace it.
void HoldEffect(InGameState& play, uint8_t id, uint8_t lockMask)
{
    EquipEffect effect;
    effect.effectId = id;
    effect.effectValue = 1;
    effect.lockMask = lockMask;
    play.equipEffects.Push(effect);
}

void HoldVipEntry(InGameState& play, uint32_t unitId, std::initializer_list<UnitVipIcon> icons)
{
    UnitVipIconEntry entry;
    entry.unitId = unitId;
    for (const UnitVipIcon& icon : icons)
        entry.icons.Push(icon);
    play.unitVipIcons.Push(entry);
}

// Builds the same two-team body for 277 and 650, so both pages are held to one expected text. The
// leading 9 appears in no expectation, the second byte is the page count and the u16 is the number
// of teams. The second team has an empty leader name and no members, so a reader that assumes
// either is present loses its place.
BodyWriter ArenaPage(uint16_t id, uint8_t pages)
{
    BodyWriter body(id);
    body.u8(9).u8(pages).u16(2);
    body.u32(0xFFFFFFFE).str("Tigers").str("Lin").u16(1500).u8(2);
    body.u32(7).str("Lin").u64(0x100000002).u8(1).u8(2).u8(3);
    body.u32(8).str("Mo").u64(5).u8(0).u8(0).u8(9);
    body.u32(12).str("Owls").str("").u16(0).u8(0);
    return body;
}

// 0xFFFFFFFE must come out as -2, so the team id is signed. Lin's value 0x100000002 is 4294967298,
// which would read 2 if it were cut to 32 bits.
constexpr const char* kArenaPageTeams = "-2 Tigers/Lin 1500 {7 Lin 4294967298 123;8 Mo 5 009;} 12 Owls/ 0 {} ";

} // namespace

// A row holds a name, the body, the expected trace lines, a check of the state and, where needed,
// a last function that fills the state beforehand. A new row is picked up by both tests that walk
// this table, so its setup must leave something a partial read would visibly alter.
const std::vector<HandlerCase>& PlayListCases()
{
    static const std::vector<HandlerCase> cases = {
        { "468 replaces the effects in wire order with their locks cleared",
          BodyWriter(468).i32(5).i32(-3).u8(2).u8(4).u16(300).u8(2).u8(1).u16(7).f32(0.5f).f32(2).u8(2).u16(8).f32(
              -1).f32(0).u8(9).u16(1).u8(0),
          {},
          [](const InGameState& play) {
              EXPECT_EQ(play.equipSkilledLevel, 5);
              EXPECT_EQ(play.equipSkilledValue, -3);
              // Effect 4 was held with lock 0xFF and value 1; both are gone, so the old entry is
              // not merged into the new one.
              EXPECT_EQ(Effects(play), "4:300 lock 0 (1 7 0.5 2;2 8 -1 0;) 9:1 lock 0 () ");
          },
          [](InGameState& play) { HoldEffect(play, 4, 0xFF); } },
        { "468 with no effects empties the list and keeps the values", BodyWriter(468).i32(2).i32(6).u8(0), {},
          [](const InGameState& play) {
              // The two numbers come before the count on the wire and are still stored when that
              // count is 0.
              EXPECT_TRUE(play.equipEffects.IsEmpty());
              EXPECT_EQ(play.equipSkilledLevel, 2);
              EXPECT_EQ(play.equipSkilledValue, 6);
          },
          [](InGameState& play) { HoldEffect(play, 1, 0); } },
        { "91 moves the changed effect to the end, unlocked",
          BodyWriter(91).u8(4).i32(6).i32(7).u16(11).u8(1).u8(3).u16(2).f32(1).f32(1), { "991 ()" },
          [](const InGameState& play) {
              EXPECT_EQ(play.equipSkilledLevel, 6);
              EXPECT_EQ(play.equipSkilledValue, 7);
              // Held were 4, 5, 4 with locks 1, 0, 2. Only the first 4 is taken out; the second
              // keeps lock 2, and the new entry with value 11 goes to the end.
              EXPECT_EQ(Effects(play), "5:1 lock 0 () 4:1 lock 2 () 4:11 lock 0 (3 2 1 1;) ");
          },
          [](InGameState& play) {
              HoldEffect(play, 4, 1);
              HoldEffect(play, 5, 0);
              HoldEffect(play, 4, 2);
          } },
        { "91 for an effect not held appends it", BodyWriter(91).u8(9).i32(0).i32(0).u16(1).u8(0), { "991 ()" },
          [](const InGameState& play) { EXPECT_EQ(Effects(play), "9:1 lock 0 () "); } },
        { "990 adds an entry beside one of the same unit", BodyWriter(990).u32(40).u8(2).u8(1).u8(3).u8(2).u8(0), {},
          [](const InGameState& play) { EXPECT_EQ(VipIcons(play), "40[5/1/1 ] 40[1/3/0 2/0/0 ] "); },
          [](InGameState& play) { HoldVipEntry(play, 40, { { 5, 1, 1 } }); } },
        { "1018 updates every entry of the unit, adding the icon where it lacks",
          BodyWriter(1018).u32(40).u8(77).u8(2).u8(9).u8(1), {},
          [](const InGameState& play) { EXPECT_EQ(VipIcons(play), "40[2/9/1 2/9/1 ] 41[2/0/0 ] 40[1/3/0 2/9/1 ] "); },
          [](InGameState& play) {
              // The first entry holds icon 2 twice and both copies must become 2/9/1. Unit 41 has
              // the same icon and must stay as it is, while the last entry lacks it and gets it
              // appended after icon 1.
              HoldVipEntry(play, 40, { { 2, 0, 0 }, { 2, 4, 0 } });
              HoldVipEntry(play, 41, { { 2, 0, 0 } });
              HoldVipEntry(play, 40, { { 1, 3, 0 } });
          } },
        { "1018 for a unit without an entry makes one", BodyWriter(1018).u32(42).u8(0).u8(3).u8(1).u8(0), {},
          [](const InGameState& play) { EXPECT_EQ(VipIcons(play), "42[3/1/0 ] "); } },
        { "277 replaces the 3v3 page", ArenaPage(277, 4), { "1052 ()" },
          [](const InGameState& play) {
              EXPECT_EQ(play.arena33PageCount, 4);
              EXPECT_EQ(Teams(play.arena33List), kArenaPageTeams);
              // The two pages have lists of their own, so a 277 must not spill into the 5v5 list.
              EXPECT_TRUE(play.arena55List.IsEmpty());
          },
          [](InGameState& play) { play.arena33List.Push(ArenaTeamInfo {}); } },
        { "277 with no teams empties the page", BodyWriter(277).u8(0).u8(1).u16(0), { "1052 ()" },
          [](const InGameState& play) {
              EXPECT_TRUE(play.arena33List.IsEmpty());
              EXPECT_EQ(play.arena33PageCount, 1);
          },
          [](InGameState& play) { play.arena33List.Push(ArenaTeamInfo {}); } },
        { "650 replaces the 5v5 page", ArenaPage(650, 2), { "1053 ()" },
          [](const InGameState& play) {
              EXPECT_EQ(play.arena55PageCount, 2);
              EXPECT_EQ(Teams(play.arena55List), kArenaPageTeams);
              EXPECT_TRUE(play.arena33List.IsEmpty());
          } },
    };
    return cases;
}

TEST_F(PlayLists, EveryCaseOfTheLists)
{
    for (const HandlerCase& row : PlayListCases())
        Run(row);
}

TEST_F(PlayLists, AShortenedListChangesNothing)
{
    SweepPrefixes(PlayListCases());
}

TEST_F(PlayLists, AchievementsAreOrderedLatestFirstOnASignedTime)
{
    InGameState& play = GetInGameState();
    EnterPlay();
    // Read as signed, id 2 is -4294967296 and id 5 is the lowest 64-bit value, so both sort behind
    // 5. An unsigned comparison would put them first. Ids 3 and 4 differ by one across the 32-bit
    // border, so comparing low halves alone would misplace id 3, whose low half is 0.
    for (auto [id, time] : { std::pair<uint16_t, uint64_t> { 1, 5 }, { 2, 0xFFFFFFFF00000000 }, { 3, 0x100000000 },
                             { 4, 0xFFFFFFFF }, { 5, 0x8000000000000000 } }) {
        AchievementInfo info;
        info.achievementId = id;
        info.completeTime = time;
        play.achievements.Push(info);
    }
    play.SortAchievements();
    std::vector<int> order;
    for (const AchievementInfo& info : play.achievements)
        order.push_back(info.achievementId);
    EXPECT_EQ(order, (std::vector<int> { 3, 4, 1, 2, 5 }));
}

TEST(PlayListsOnTheConnection, AnInstantMessageIsKeptOpenedThenSent)
{
    PlayHarness harness(31);
    InGameState& play = harness.play();
    harness.services().myUnitName = "Me";
    // The line is stamped between the two readings. If the displayed time changes meanwhile, the
    // stamp still equals one of them.
    const KString before = FormatShortDateTime();
    play.RequestImChatSend(KString("Lin"), KString("hello"));
    const KString after = FormatShortDateTime();
    harness.tick();
    // Only the receiver and the text go out; the sender "Me" in the history comes from the
    // player's own unit name.
    harness.server().expect(666).str("Lin").str("hello");
    EXPECT_EQ(harness.events(), std::vector<std::string> { "238 (string \"Lin\")" });
    const ImChatHistory* history = play.imChatHistory.Find("Lin");
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->open, 1);
    ASSERT_EQ(history->messages.Count(), 1);
    const ImChatMessage& line = history->messages[0];
    EXPECT_STREQ(line.sender.Text(), "Me");
    EXPECT_STREQ(line.receiver.Text(), "Lin");
    EXPECT_STREQ(line.text.Text(), "hello");
    EXPECT_TRUE(line.timeText == before || line.timeText == after) << line.timeText.Text();
    ASSERT_EQ(play.imChatNames.Count(), 1);
    EXPECT_STREQ(play.imChatCurrentName.Text(), "Lin");
    EXPECT_TRUE(play.imChatPartners.IsEmpty()) << "the player's own line is not unread";
}

TEST_F(PlayLists, AListedPartnerGetsTheLineWithoutASecondName)
{
    InGameState& play = GetInGameState();
    EnterPlay();
    // The history entry starts without messages, so the count of 1 below is the new line alone.
    // The current name starts as another partner to show that sending switches it.
    play.imChatHistory.FindOrAdd("Lin");
    play.imChatNames.Push(KString("Lin"));
    play.imChatCurrentName = "Mo";
    play.RequestImChatSend(KString("Lin"), KString("again"));
    EXPECT_EQ(play.imChatNames.Count(), 1);
    EXPECT_EQ(play.imChatHistory.Find("Lin")->open, 1);
    EXPECT_EQ(play.imChatHistory.Find("Lin")->messages.Count(), 1);
    EXPECT_STREQ(play.imChatCurrentName.Text(), "Lin");
    EXPECT_EQ(services.sent.size(), 1u);
}

TEST_F(PlayLists, AHundredAndFirstPartnerDropsTheOldestNameAndKeepsItsHistory)
{
    InGameState& play = GetInGameState();
    EnterPlay();
    // The <= makes one partner more than the limit, p0 up to p followed by kMaxImChatNames, so
    // exactly one name has to give way.
    for (int32_t i = 0; i <= kMaxImChatNames; ++i)
        play.RequestImChatSend(KString(("p" + std::to_string(i)).c_str()), KString("hi"));
    ASSERT_EQ(play.imChatNames.Count(), kMaxImChatNames);
    EXPECT_STREQ(play.imChatNames[0].Text(), "p1");
    // The limit holds for the names only. The history keeps p0 and so has one entry more than the
    // name list.
    EXPECT_EQ(play.imChatHistory.Count(), kMaxImChatNames + 1);
    EXPECT_NE(play.imChatHistory.Find("p0"), nullptr);
    EXPECT_EQ(services.sent.size(), size_t(kMaxImChatNames + 1));
}
