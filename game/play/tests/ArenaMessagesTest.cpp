// The arena teams, the group battle and the recall of friends.

#include "HandlerCases.h"

using loopback::BodyWriter;

namespace {

// The fixture adds nothing to PlayStateFixture. Most messages are checked through the table in
// ArenaCases: a row holds a label, the message body, the expected events as text and, where
// needed, a check of the play state afterwards and a preparation that fills the state beforehand.
// The first test runs the rows through Run; the two tests after it dispatch by hand, for a message
// sent twice and for a body spelled out in bytes.
class ArenaMessages : public PlayStateFixture { };

// One member in the wire form of 24 and 612.
BodyWriter& ArenaMemberBody(BodyWriter& body, uint32_t id, const char* name, uint64_t value, uint8_t b)
{
    // The three bytes are b, b + 1 and b + 2, so a reader that swaps them is caught: b = 10 gives
    // 10, 11, 12. The casts wrap the sums to a byte.
    return body.u32(id).str(name).u64(value).u8(b).u8(uint8_t(b + 1)).u8(uint8_t(b + 2));
}

// A message of one member, with the extra value for the ignored ones.
loopback::Bytes ArenaMemberMessage(uint16_t id, uint32_t memberId, const char* name, uint64_t value, uint8_t b,
                                   bool withExtra = false)
{
    BodyWriter body(id);
    ArenaMemberBody(body, memberId, name, value, b);
    // Only the rows for 102 and 352 ask for these four bytes; 24 and 612 end after the member's
    // third byte.
    if (withExtra)
        body.u32(4);
    return body;
}

// A team in the full form: two members, then one extra member.
loopback::Bytes ArenaTeamBody(uint16_t id)
{
    BodyWriter body(id);
    // The order is id, name, leader name, value, member count. The count of 2 must match the
    // ArenaMemberBody calls that follow, or the rest of the body is read out of step.
    body.u32(0x11223344).str("Wolves").str("Howl").u16(1500).u8(2);
    ArenaMemberBody(body, 1, "Lin", 10, 1);
    ArenaMemberBody(body, 2, "Bo", 20, 4);
    // The second count, for the extra members, stands even when it is 0, as the last byte in
    // AGoldenTeamBody shows.
    body.u8(1);
    // An extra member is a plain member followed by a u32. With b at 1, 4 and 7 the three members
    // carry the bytes 1 to 9, none of them twice.
    ArenaMemberBody(body, 3, "Cy", 30, 7).u32(0xFFFFFFFF);
    return body;
}

// 1295 with a team found: result 1, then the team.
loopback::Bytes ArenaFoundBody()
{
    loopback::Bytes body = BodyWriter(1295).u8(1);
    // The id 0 is never read, because the next line cuts it off. The team needs a variable of its
    // own so that both iterators belong to the same container.
    const loopback::Bytes team = ArenaTeamBody(0);
    // The first two bytes are the message id. Skipping them leaves the bare team, which goes
    // directly behind the result byte.
    body.insert(body.end(), team.begin() + 2, team.end());
    return body;
}

// name/id/value/b1/b2/b3 per member.
std::vector<std::string> ArenaMembers(const KArray<ArenaMemberInfo>& members)
{
    // One list of texts lets a single comparison cover the number of members, their order and
    // their fields, and a failure prints them readably.
    std::vector<std::string> lines;
    for (const ArenaMemberInfo& m : members)
        lines.push_back(std::string(m.name.Text()) + "/" + std::to_string(m.id) + "/" + std::to_string(m.value) + "/"
                        + std::to_string(m.b1) + "/" + std::to_string(m.b2) + "/" + std::to_string(m.b3));
    return lines;
}

// The values are those written by ArenaTeamBody, so the two must change together. The 3v3 and 5v5
// rows share this check.
void CheckWolves(const ArenaTeamInfo& team)
{
    EXPECT_EQ(team.id, 0x11223344);
    EXPECT_STREQ(team.name.Text(), "Wolves");
    EXPECT_STREQ(team.leaderName.Text(), "Howl");
    EXPECT_EQ(team.value, 1500);
    // The exact list also proves that the old members are gone: a leftover from OldArenaTeam would
    // show up as a third entry, "Lin/9/0/0/0/0".
    EXPECT_EQ(ArenaMembers(team.members), (std::vector<std::string> { "Lin/1/10/1/2/3", "Bo/2/20/4/5/6" }));
    // This has to be an ASSERT, since the lines below index element 0. It leaves only this
    // function, not the test that called it.
    ASSERT_EQ(team.extraMembers.Count(), 1);
    EXPECT_STREQ(team.extraMembers[0].member.name.Text(), "Cy");
    // The third byte of Cy is 7 + 2 = 9.
    EXPECT_EQ(team.extraMembers[0].member.b3, 9);
    EXPECT_EQ(team.extraMembers[0].extra, 0xFFFFFFFFu);
}

// An old team with a member and an extra member, to be replaced.
void OldArenaTeam(ArenaTeamInfo& team)
{
    team.name = "Old";
    // Value and the three bytes are left unset here. The row for 24 with "lin" expects them as 0,
    // so it relies on the defaults of ArenaMemberInfo.
    ArenaMemberInfo member;
    member.name = "Lin";
    member.id = 9;
    team.members.Push(member);
    // The same member sits in both lists, so a replacement has to clear both to pass CheckWolves.
    team.extraMembers.Push(ArenaExtraMember { member, 5 });
}

std::vector<std::string> BattleMembers(const InGameState& play)
{
    std::vector<std::string> lines;
    for (const GroupBattleMember& m : play.groupBattle.members)
        lines.push_back(std::string(m.name.Text()) + "/" + std::to_string(m.memberId) + "/" + std::to_string(m.byte1)
                        + "/" + std::to_string(m.byte2));
    return lines;
}

// Gives the battle's fields recognisable values, so that a row can tell what a message replaced
// from what it left alone.
void HoldBattle(InGameState& play)
{
    play.groupBattle.active = 1;
    play.groupBattle.battleId = 5;
    play.groupBattle.battleName = "Old battle";
    play.groupBattle.leaderName = "Old lead";
    // The initialiser order is id, name, byte1, byte2, while BattleMembers prints the name first:
    // this member reads "Lin/1/2/3".
    play.groupBattle.members.Push(GroupBattleMember { 1, KString("Lin"), 2, 3 });
}

std::vector<std::string> Recalls(const InGameState& play)
{
    std::vector<std::string> lines;
    // Wrapping the first name in std::string makes the + signs join texts; two plain character
    // pointers cannot be added. An entry reads like "Me>A/1".
    for (const RecallEntry& entry : play.recallList)
        lines.push_back(std::string(entry.ownName.Text()) + ">" + entry.recalledName.Text() + "/"
                        + std::to_string(entry.value));
    return lines;
}

// The player's name lives in the stub services, not in the play state. The unused parameter is
// there to fit the preparation slot of a row.
void CallMeArenaPlayer(InGameState&)
{
    // The cast is unchecked, so the current services must be the stub when this runs.
    static_cast<StubPlayServices&>(CurrentPlayServices()).myUnitName = "Me";
}

} // namespace

const std::vector<HandlerCase>& ArenaCases()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Expected events are listed in the order they are raised.
    static const std::vector<HandlerCase> cases = {
        { "1214 replaces the own 3v3 team", ArenaTeamBody(1214), { "1052 ()" },
          [](const InGameState& play) { CheckWolves(play.arena33Info); },
          [](InGameState& play) { OldArenaTeam(play.arena33Info); } },
        { "532 is 1214's twin", ArenaTeamBody(532), { "1052 ()" },
          [](const InGameState& play) { CheckWolves(play.arena33Info); } },
        { "632 replaces the own 5v5 team", ArenaTeamBody(632), { "1053 ()" },
          [](const InGameState& play) {
              CheckWolves(play.arena55Info);
              // The 3v3 and 5v5 teams are held apart: a 5v5 message must not touch the 3v3 one.
              EXPECT_TRUE(play.arena33Info.members.IsEmpty());
          },
          [](InGameState& play) { OldArenaTeam(play.arena55Info); } },
        { "1455 is 632's twin", ArenaTeamBody(1455), { "1053 ()" },
          [](const InGameState& play) { CheckWolves(play.arena55Info); } },
        { "24 changes a member found by its name", ArenaMemberMessage(24, 77, "Lin", 99, 10),
          { "1052 ()" },
          [](const InGameState& play) {
              // The name is the key and the id is overwritten: Lin goes from id 9 to 77 in place,
              // and the list keeps one entry.
              EXPECT_EQ(ArenaMembers(play.arena33Info.members), (std::vector<std::string> { "Lin/77/99/10/11/12" }));
          },
          [](InGameState& play) { OldArenaTeam(play.arena33Info); } },
        { "24 with a name differing only in case appends", ArenaMemberMessage(24, 77, "lin", 99, 10),
          { "1052 ()" },
          [](const InGameState& play) {
              // Names are compared with case, so "lin" is a new member behind "Lin", whose own
              // values stay as they were.
              EXPECT_EQ(ArenaMembers(play.arena33Info.members),
                        (std::vector<std::string> { "Lin/9/0/0/0/0", "lin/77/99/10/11/12" }));
          },
          [](InGameState& play) { OldArenaTeam(play.arena33Info); } },
        { "612 appends to the 5v5 team", ArenaMemberMessage(612, 4, "Dee", 1, 0), { "1053 ()" },
          [](const InGameState& play) {
              EXPECT_EQ(ArenaMembers(play.arena55Info.members), (std::vector<std::string> { "Dee/4/1/0/1/2" }));
              EXPECT_TRUE(play.arena33Info.members.IsEmpty());
          } },
        { "1345 names the 3v3 team's second", BodyWriter(1345).str("Second"), { "1052 ()" },
          [](const InGameState& play) { EXPECT_STREQ(play.arena33Info.leaderName.Text(), "Second"); } },
        { "465 names the 5v5 team's second", BodyWriter(465).str("Other"), { "1053 ()" },
          [](const InGameState& play) { EXPECT_STREQ(play.arena55Info.leaderName.Text(), "Other"); } },
        { "433 refreshes the 3v3 team", BodyWriter(433).u16(7), { "1052 ()" } },
        { "1019 refreshes the 5v5 team", BodyWriter(1019).u16(7), { "1053 ()" } },
        { "1295 a team found", ArenaFoundBody(),
          { "1062 (int 1, string \"Wolves\", string \"Howl\", int 1500)" },
          [](const InGameState& play) { EXPECT_TRUE(play.arena33Info.name.IsEmpty()); } },
        { "1295 result 0 carries nothing more", BodyWriter(1295).u8(0), { "1062 (int 0)" } },
        { "399 result 2", BodyWriter(399).u8(2), { "1062 (int 2)" } },
        { "1377 passes two texts", BodyWriter(1377).str("A").str("B"), { "1058 (string \"A\", string \"B\")" } },
        { "961 passes two texts", BodyWriter(961).str("C").str("D"), { "1059 (string \"C\", string \"D\")" } },
        { "201 passes code then name", BodyWriter(201).str("Lin").u8(3), { "1057 (int 3, string \"Lin\")" } },
        { "687 as 201", BodyWriter(687).str("A").u8(0), { "1057 (int 0, string \"A\")" } },
        { "1002 as 201", BodyWriter(1002).str("B").u8(1), { "1057 (int 1, string \"B\")" } },
        { "1118 as 201", BodyWriter(1118).str("C").u8(2), { "1057 (int 2, string \"C\")" } },
        { "1269 passes the name", BodyWriter(1269).str("Lin"), { "1054 (string \"Lin\")" } },
        { "1327 passes the name", BodyWriter(1327).str("Bo"), { "1055 (string \"Bo\")" } },
        { "1234 passes the code", BodyWriter(1234).u8(1), { "1060 (int 1)" } },
        { "31 as 1234", BodyWriter(31).u8(2), { "1060 (int 2)" } },
        { "190 passes code and name", BodyWriter(190).u8(1).str("Lin"), { "1061 (int 1, string \"Lin\")" } },
        { "205 as 190", BodyWriter(205).u8(2).str("A"), { "1061 (int 2, string \"A\")" } },
        { "432 as 190", BodyWriter(432).u8(3).str("B"), { "1061 (int 3, string \"B\")" } },
        { "1161 as 190", BodyWriter(1161).u8(4).str("C"), { "1061 (int 4, string \"C\")" } },
        { "830 passes the code", BodyWriter(830).u8(0), { "1051 (int 0)" } },
        { "1413 as 830", BodyWriter(1413).u8(5), { "1051 (int 5)" } },
        { "462 passes the code", BodyWriter(462).u8(1), { "1063 (int 1)" } },
        { "181 as 462", BodyWriter(181).u8(2), { "1063 (int 2)" } },
        { "749 waits for a match", BodyWriter(749).str("Wolves"), { "71 (int 0, int 0, string \"Wolves\")" } },
        { "1457 keeps the own arena values", BodyWriter(1457).u8(1).u16(2).u8(3).u16(4).u16(65535), { "1065 ()" },
          [](const InGameState& play) {
              const SelfArenaInfo& self = play.selfArenaInfo;
              EXPECT_EQ(self.first, 1);
              EXPECT_EQ(self.second, 2);
              EXPECT_EQ(self.third, 3);
              EXPECT_EQ(self.fourth, 4);
              // 65535 is the largest u16; read as a signed 16-bit number it would come out as -1.
              EXPECT_EQ(self.fifth, 65535);
          } },
        { "1350 passes the code", BodyWriter(1350).u8(3), { "1064 (int 3)" } },
        { "102 is read and dropped", ArenaMemberMessage(102, 1, "Lin", 2, 3, true), {} },
        { "352 is read and dropped", ArenaMemberMessage(352, 1, "Lin", 2, 3, true), {} },
        { "1346 is read and dropped", BodyWriter(1346).str("x"), {} },
        { "777 is read and dropped", BodyWriter(777).str("x"), {} },
        { "721 is read and dropped", BodyWriter(721).str("x"), {} },
        { "898 is read and dropped", BodyWriter(898).str("x"), {} },

        { "1367 with a battle replaces it", BodyWriter(1367).u8(1).u32(9).str("Fight").str("Lead").u16(2)
              .u32(10).str("Lin").u8(1).u8(2).u32(11).str("Bo").u8(3).u8(4),
          { "1035 ()" },
          [](const InGameState& play) {
              EXPECT_EQ(play.groupBattle.active, 1);
              EXPECT_EQ(play.groupBattle.battleId, 9u);
              EXPECT_STREQ(play.groupBattle.battleName.Text(), "Fight");
              EXPECT_STREQ(play.groupBattle.leaderName.Text(), "Lead");
              // The Lin held before had id 1. Id 10 here, at the first place of two, shows the
              // list was rebuilt from the message.
              EXPECT_EQ(BattleMembers(play), (std::vector<std::string> { "Lin/10/1/2", "Bo/11/3/4" }));
          },
          [](InGameState& play) {
              HoldBattle(play);
              // Switched off again after HoldBattle, so the 1 checked above can only come from the
              // message.
              play.groupBattle.active = 0;
          } },
        { "1367 without a battle keeps what was shown", BodyWriter(1367).u8(0), { "1044 ()" },
          [](const InGameState& play) {
              // With a leading 0 the message ends there: only the flag changes, and id, names and
              // members stay.
              EXPECT_EQ(play.groupBattle.active, 0);
              EXPECT_EQ(play.groupBattle.battleId, 5u);
              EXPECT_STREQ(play.groupBattle.battleName.Text(), "Old battle");
              EXPECT_EQ(BattleMembers(play), (std::vector<std::string> { "Lin/1/2/3" }));
          },
          HoldBattle },
        { "420 replaces the battle but not whether it is on", BodyWriter(420).u32(8).str("B").str("L").u16(0),
          { "1036 ()" },
          [](const InGameState& play) {
              // 420 has no on/off byte, so the 1 set by HoldBattle remains, while the member count
              // of 0 empties the list.
              EXPECT_EQ(play.groupBattle.active, 1);
              EXPECT_EQ(play.groupBattle.battleId, 8u);
              EXPECT_TRUE(play.groupBattle.members.IsEmpty());
          },
          HoldBattle },
        { "509 for a known name changes the member", BodyWriter(509).u32(40).str("Lin").u8(7).u8(8), { "1042 ()" },
          [](const InGameState& play) { EXPECT_EQ(BattleMembers(play), (std::vector<std::string> { "Lin/40/7/8" })); },
          HoldBattle },
        { "509 for a new name appends and tells", BodyWriter(509).u32(41).str("LIN").u8(1).u8(1),
          { "1046 (string \"LIN\")", "1042 ()" },
          [](const InGameState& play) {
              // "LIN" does not match the held "Lin", so it is appended. The row expects 1046 with
              // the name before the general 1042.
              EXPECT_EQ(BattleMembers(play), (std::vector<std::string> { "Lin/1/2/3", "LIN/41/1/1" }));
          },
          HoldBattle },
        { "414 passes the code", BodyWriter(414).u8(2), { "1037 (int 2)" } },
        { "895 passes name and code", BodyWriter(895).str("Lin").u8(1), { "1040 (string \"Lin\", int 1)" } },
        { "1315 passes name and code", BodyWriter(1315).str("Bo").u8(0), { "1038 (string \"Bo\", int 0)" } },
        { "860 passes the name", BodyWriter(860).str("Cy"), { "1039 (string \"Cy\")" } },
        { "1290 passes two texts", BodyWriter(1290).str("A").str("B"), { "1043 (string \"A\", string \"B\")" } },

        { "111 keeps the inviter", BodyWriter(111).str("Inv"), {},
          [](const InGameState& play) { EXPECT_STREQ(play.recallInviterName.Text(), "Inv"); } },
        { "19 appends behind what is held", BodyWriter(19).u8(2).str("Me").str("A").u8(1).str("Me").str("B").u8(2), {},
          [](const InGameState& play) {
              // The held entry stays in front and the two new ones follow in message order.
              EXPECT_EQ(Recalls(play), (std::vector<std::string> { "Me>Old/0", "Me>A/1", "Me>B/2" }));
          },
          [](InGameState& play) { play.recallList.Push(RecallEntry { KString("Me"), KString("Old"), 0 }); } },
        { "780 naming the player first appends", BodyWriter(780).u8(0).str("Me").str("Bo").u8(3),
          { "1048 (int 0, string \"Me\", string \"Bo\", int 3)" },
          [](const InGameState& play) {
              // The first name equals the player's "Me", so the pair goes into the list and the
              // inviter stays empty.
              EXPECT_EQ(Recalls(play), (std::vector<std::string> { "Me>Bo/3" }));
              EXPECT_TRUE(play.recallInviterName.IsEmpty());
          },
          CallMeArenaPlayer },
        { "780 naming another first keeps the inviter", BodyWriter(780).u8(1).str("me").str("Bo").u8(3),
          { "1048 (int 1, string \"me\", string \"Bo\", int 3)" },
          [](const InGameState& play) {
              // "me" differs from "Me" in case and does not count as the player: the list stays
              // empty, the first name becomes the inviter, and "Bo" appears only in the event.
              EXPECT_TRUE(play.recallList.IsEmpty());
              EXPECT_STREQ(play.recallInviterName.Text(), "me");
          },
          CallMeArenaPlayer },
        { "1334 passes code and texts", BodyWriter(1334).u8(2).str("A").str("B"),
          { "1047 (int 2, string \"A\", string \"B\")" } },
        { "930 passes the name", BodyWriter(930).str("Lin"), { "1049 (string \"Lin\")" } },
    };
    return cases;
}

TEST_F(ArenaMessages, EveryCaseOfTheArenasGroupBattleAndRecall)
{
    // Rows expect a fresh state: the one for 612 wants an empty 3v3 team although earlier rows
    // fill it. Run has to provide that between rows.
    for (const HandlerCase& row : ArenaCases())
        Run(row);
}

TEST_F(ArenaMessages, ARecallListReceivedTwiceIsHeldTwice)
{
    // The tests that dispatch by hand enter play first, before any message is sent or state is
    // read.
    EnterPlay();
    const loopback::Bytes body = BodyWriter(19).u8(1).str("Me").str("A").u8(1);
    Dispatch(body);
    Dispatch(body);
    // 19 neither clears the list nor looks for duplicates, so the same body twice gives two equal
    // entries.
    EXPECT_EQ(Recalls(GetInGameState()), (std::vector<std::string> { "Me>A/1", "Me>A/1" }));
}

// The bytes are written out by hand, so the wire layout is pinned without BodyWriter: low byte
// first, and texts led by a two-byte length.
TEST_F(ArenaMessages, AGoldenTeamBody)
{
    // 1214 = 0x04BE: team 2, "T", "", value 0x0102, one member, no extra.
    const loopback::Bytes body = { 0xBE, 0x04, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 'T', 0x00, 0x00, 0x02, 0x01,
                                   0x01, 0x07, 0x00, 0x00, 0x00, 0x01, 0x00, 'M', 0x05, 0, 0, 0, 0, 0, 0, 0,
                                   0x0A, 0x0B, 0x0C, 0x00 };
    EnterPlay();
    // Dispatch returns the number of bytes read after the two-byte id: 33 - 2 = 31. Stopping
    // before the closing count of 0 would give 30.
    EXPECT_EQ(Dispatch(body), int32_t(body.size()) - 2);
    const ArenaTeamInfo& team = GetInGameState().arena33Info;
    EXPECT_EQ(team.id, 2);
    EXPECT_STREQ(team.name.Text(), "T");
    // The bytes 02 01 read low byte first give 0x0102, which is 258; the wrong order would give
    // 0x0201.
    EXPECT_EQ(team.value, 0x0102);
    // Id 7 takes four bytes and value 5 takes eight; 0A, 0B and 0C print as 10, 11 and 12.
    EXPECT_EQ(ArenaMembers(team.members), (std::vector<std::string> { "M/7/5/10/11/12" }));
    EXPECT_TRUE(team.extraMembers.IsEmpty());
}
