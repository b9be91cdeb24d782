// Instance games, the inter-server battle and ranks (1096, 985, 357, 477,
// 445, 1233, 481, 1110, 796, 855, 603, 567, 1072, 677, 224, 833, 342, 1253,
// 131, 678); duels and gambles (393, 1199, 1387, 1332, 1166, 1060, 335,
// 1344, 983, 1163, 244, 1302, 275); instance ratings, exchanges, choices and
// events (526, 88, 577, 317, 806, 70, 233, 161, 1309, 886, 1353, 405, 735);
// the clock card (1029, 5, 434, 114, 1121, 408, 386, 1109).

#include "PlayHarness.h"
#include "UnitViewTesting.h"

#include "InstanceRanking.h"
#include "ItemWireTesting.h"
#include "KSkelMesh.h"
#include "KUnitAction.h"
#include "RankTable.h"

#include <cstring>

using loopback::BodyWriter;

namespace {

// Feeds server messages to the play handlers and checks the state they leave, the numbered events
// they raise and, in places, the packets they answer with. Most cases are rows of four tables,
// handed one by one to Run by a fixture without units. InstanceUnitMessages sends its packets
// itself, because duel flags, poses and rank names need a level, units or a filled rank table.
// Some results live in globals outside InGameState, such as QueuedBattles, KeyInputBlocked,
// StayOnlineOpen and instSpeedRanking, so preparations and teardowns must set or empty them. The
// player's own name comes from the stub services and decides whether a duel concerns the player.
class InstanceGameMessages : public PlayStateFixture { };
class DuelMessages : public PlayStateFixture { };
class InstanceRatingMessages : public PlayStateFixture {
protected:
    // The speed ranking is a global and does not go with the InGameState, so what the 317 row
    // leaves would otherwise reach later tests.
    void TearDown() override
    {
        instSpeedRanking.Empty();
        PlayStateFixture::TearDown();
    }
};
class ClockCardMessages : public PlayStateFixture { };

// With units, a level and the rank table.
class InstanceUnitMessages : public UnitViewFixture {
protected:
    // AddRank puts its records into the global RankInfoList, so the table is freed after each
    // test. Otherwise a later test that counts on an unknown rank could find one here.
    void TearDown() override
    {
        FreeRankTable();
        UnitViewFixture::TearDown();
    }
    // Returns the listed record itself and not a copy, so a test can keep the pointer and watch a
    // handler rename the rank. Type and the dynamic flag matter for messages 131 and 678, which
    // may give a dynamic rank a fixed name.
    RankInfo* AddRank(int32_t id, const char* name, int32_t type = 0, bool dynamic = false)
    {
        RankInfo* rank = NewRecord<RankInfo>();
        rank->id = id;
        rank->name = name;
        rank->type_enum = type;
        rank->is_dynamic = dynamic;
        RankInfoList.append(rank);
        return rank;
    }
    // Expects Dispatch to return the number of bytes behind the two-byte message number, which
    // means the handler has read the whole body. For 131 with one u16 the packet has 4 bytes and
    // the result must be 2.
    void Send(const BodyWriter& body)
    {
        const loopback::Bytes& bytes = body;
        EXPECT_EQ(Dispatch(bytes), int32_t(bytes.size()) - 2);
    }
    // The actors of the level around the duel's place.
    size_t ActorsNear()
    {
        // Counts whatever stands within 1000 units of (4, 5, 6), the place the bystander test
        // sends in its 393. Units may be in the count too, so compare two results instead of
        // relying on a single number.
        KArray<KActor*> near;
        level->GetActorsInSphere({ 4, 5, 6 }, 1000.0f, nullptr, nullptr, &near);
        return size_t(near.Count());
    }

    // Where the victory poses are looked up.
    KPackage actionPackage { "unitactions" };
};

} // namespace

namespace instance_tests {

// Sets the name by which the handlers recognise the player. The cast is unchecked, so the current
// services must be a StubPlayServices when this is called.
void NameMe(const char* name)
{
    static_cast<StubPlayServices&>(CurrentPlayServices()).myUnitName = name;
}

InstGameTeamScore Team(const char* name, uint32_t score = 0)
{
    InstGameTeamScore team;
    team.name = name;
    team.score = score;
    return team;
}

// Writes each team as name=score, for example "B=77", so that one comparison of vectors covers the
// count, the order and the scores together.
std::vector<std::string> TeamNames(const InGameState& play)
{
    std::vector<std::string> names;
    for (const InstGameTeamScore& team : play.instGameTeamScores)
        names.push_back(std::string(team.name.Text()) + "=" + std::to_string(team.score));
    return names;
}

// Writes each member as name#unit id. An id of 0 is what a member has after 481 or 1110, which
// carry names alone.
std::vector<std::string> CorpsNames(const InGameState& play)
{
    std::vector<std::string> names;
    for (const CorpsMember& member : play.corpsInstances)
        names.push_back(std::string(member.name.Text()) + "#" + std::to_string(member.unitId));
    return names;
}

// Makes a listed member with just the two values that CorpsNames prints; the others keep their
// defaults, so a change by 1233 shows.
CorpsMember Corps(const char* name, uint32_t unitId)
{
    CorpsMember member;
    member.name = name;
    member.unitId = unitId;
    return member;
}

// A corps member's values as the wire carries them behind the unit id.
BodyWriter CorpsBody(const char* name, uint32_t unitId)
{
    BodyWriter body(1233);
    // The seven floats differ so that a swapped pair of fields is noticed: the first, 50, must
    // arrive as hp, the fourth, 40, as maxMp and the seventh, 3, as position.z.
    body.str(name).u32(unitId).f32(50).f32(100).f32(20).f32(40).f32(1).f32(2).f32(3);
    // Numbers the 32 states from 1, so a position can be told from its value: 1 must land in
    // states[0] and 32 in removableStates[15].
    for (int i = 0; i < 32; ++i)
        body.u16(uint16_t(i + 1));
    // Profession 4 and level 60 close the body. As the last values read, they come out wrong if
    // anything before them is read with the wrong width.
    body.u8(4).u8(60);
    return body;
}

// Writes each rank as id=value in list order. Duplicate ids stay visible, which the rows for 342,
// 1253 and 131 depend on.
std::vector<std::string> RankList(const InGameState& play)
{
    std::vector<std::string> ranks;
    for (const RankEntry& rank : play.ranks)
        ranks.push_back(std::to_string(rank.rankId) + "=" + std::to_string(rank.value));
    return ranks;
}

// The clock card's whole state as 1029 carries it.
BodyWriter ClockCardBody()
{
    BodyWriter body(1029);
    // These are otherValue1, then the quest's index 4, id 300 and kind 2. The id is above 255, so
    // reading it as a single byte would fail the check.
    body.u32(11).u8(4).u16(300).u8(2);
    // The five counters have mixed widths: one byte, three 32-bit values, then 16 bits. Message
    // 434 repeats this order.
    body.u8(1).u32(2).u32(3).u32(4).u16(5);
    // The five quest values. The third needs more than 32 bits: cut to its low half, 0x100000002
    // would arrive as 2.
    body.f32(1.5f).f32(2.5f).u64(0x100000002ull).u8(6).u32(7);
    // One triple per day, derived from the slot: slot 3 gives 3, 1, 103 and slot 24 gives 24, 0,
    // 124. Day prints them as "3/1/103" and "24/0/124".
    for (int slot = 0; slot < kClockCardSlots; ++slot)
        body.u8(uint8_t(slot)).u8(slot % 2).u8(uint8_t(100 + slot));
    // A count of 2, then the rewards as key and value: 10 with 1, and 20 with 0. A reward of value
    // 0 still counts as an entry.
    body.u8(2).u16(10).u8(1).u16(20).u8(0);
    // The trailing otherValue2 to otherValue4, which the handler can read correctly only after it
    // has taken the right number of days and rewards.
    body.u8(8).u32(9).u8(10);
    return body;
}

// Preparation that gives the player a quest in slot 3 with nonzero values throughout. Rows for 5
// and 434 can then tell kept fields from written ones, and rows for 114 and 1121 can see the quest
// being cleared.
void HoldQuest(InGameState& play)
{
    ClockCardState& card = play.clockCard;
    card.questIndex = 3;
    card.questId = 42;
    card.questKind = 1;
    card.counters = { 1, 2, 3, 4, 5 };
    card.questValue1 = 1;
    card.questValue2 = 2;
    card.questValue3 = 3;
    card.questValue4 = 4;
    card.questValue5 = 5;
}

// Use it after HoldQuest, since the last check expects the fifth counter to hold the 5 set there.
void ExpectQuestEnded(const ClockCardState& card)
{
    // Having no quest is written as the slot count, one past the last day. An index of 0 would not
    // do, because it names a real day.
    EXPECT_EQ(card.questIndex, kClockCardSlots);
    EXPECT_EQ(card.questId, 0);
    EXPECT_EQ(card.questKind, 0);
    EXPECT_EQ(card.questValue1, 0);
    EXPECT_EQ(card.questValue2, 0);
    EXPECT_EQ(card.questValue3, 0u);
    EXPECT_EQ(card.questValue4, 0);
    EXPECT_EQ(card.questValue5, 0u);
    // The counters stay.
    EXPECT_EQ(card.counters.fifth, 5);
}

// Writes a day as first/done/third, so a day nothing has touched reads "0/0/0". The slot indexes
// the array directly and must be below kClockCardSlots.
std::string Day(const ClockCardState& card, int slot)
{
    const ClockCardDay& day = card.days[slot];
    return std::to_string(day.first) + "/" + std::to_string(day.done) + "/" + std::to_string(day.third);
}

// The brief the first 806 made, to see that the second keeps it.
const ExchangeBrief* gFirstBrief = nullptr;

} // namespace instance_tests

// A row holds its name, the packet, the events expected in order and, where needed, a check of the
// state afterwards and a preparation before. An event is written as its number with its arguments,
// and an empty list means that none may be raised. The table is a static local, built on the first
// call and returned by reference. Where a row depends on a global, its preparation sets that
// global itself.
const std::vector<HandlerCase>& InstanceGameCases()
{
    using namespace instance_tests;
    static const std::vector<HandlerCase> cases = {
        { "1096 appends: sent twice, every team stands twice",
          BodyWriter(1096).u8(2).u32(0xFF804011).str("Red").u32(0x00FF00FF).str("Green"), { "61 ()" },
          [](const InGameState& play) {
              // The preparation already listed Red and Green, so four entries show that 1096 adds
              // to the list and looks for no equal names.
              EXPECT_EQ(TeamNames(play), (std::vector<std::string> { "Red=0", "Green=0", "Red=0", "Green=0" }));
              const InstGameTeamScore& red = play.instGameTeamScores[2];
              // The colour 0xFF804011 is taken from the top byte down: FF gives red 1.0, 80 gives
              // green 128/255 and 40 gives blue 64/255. The low byte 11 is not used as alpha,
              // which is 1 regardless.
              EXPECT_EQ(red.r, 1.0f);
              EXPECT_EQ(red.g, 128.0f / 255.0f);
              EXPECT_EQ(red.b, 64.0f / 255.0f);
              EXPECT_EQ(red.a, 1.0f);
              EXPECT_EQ(play.instGameTeamScores[3].g, 1.0f);
          },
          [](InGameState& play) {
              // These two stand in for an earlier 1096, so the row needs to send the message just
              // once.
              play.instGameTeamScores.Push(Team("Red"));
              play.instGameTeamScores.Push(Team("Green"));
          } },
        { "985 sets the score of the team at the index", BodyWriter(985).u8(1).u32(77), { "63 ()" },
          [](const InGameState& play) { EXPECT_EQ(TeamNames(play), (std::vector<std::string> { "A=1", "B=77" })); },
          [](InGameState& play) {
              // The scores differ from 77 and from each other, so writing to the wrong team would
              // show: index 1 must turn "B=2" into "B=77" and leave "A=1".
              play.instGameTeamScores.Push(Team("A", 1));
              play.instGameTeamScores.Push(Team("B", 2));
          } },
        { "985 with the index equal to the count changes nothing but tells", BodyWriter(985).u8(2).u32(77),
          { "63 ()" },
          [](const InGameState& play) { EXPECT_EQ(TeamNames(play), (std::vector<std::string> { "A=1", "B=2" })); },
          [](InGameState& play) {
              // With two teams, index 2 is the first one past the end, so this row catches a bound
              // that is off by one. Event 63 is raised even though no score changes.
              play.instGameTeamScores.Push(Team("A", 1));
              play.instGameTeamScores.Push(Team("B", 2));
          } },
        { "357 empties the scores", BodyWriter(357), { "62 ()" },
          [](const InGameState& play) { EXPECT_EQ(play.instGameTeamScores.Count(), 0); },
          [](InGameState& play) { play.instGameTeamScores.Push(Team("A")); } },
        { "477 of a new timer counting down", BodyWriter(477).str("Go").f32(30).u8(0).u8(4).u8(2),
          { "66 (string \"Go\", float 30, int 4)" },
          [](const InGameState& play) {
              // The body holds caption, time, mode, timer id and color. In mode 0 timeLeft starts
              // at the full 30, and the event carries that starting value.
              ASSERT_EQ(play.instGameTimers.Count(), 1);
              const InstGameTimer& timer = play.instGameTimers[0];
              EXPECT_STREQ(timer.caption.Text(), "Go");
              EXPECT_EQ(timer.timerId, 4);
              EXPECT_EQ(timer.active, 1);
              EXPECT_EQ(timer.time, 30.0f);
              EXPECT_EQ(timer.timeLeft, 30.0f);
              EXPECT_EQ(timer.countUp, 0);
              EXPECT_EQ(timer.color, 2);
          } },
        { "477 with mode 1 counts up from 0 and changes the timer of its id",
          BodyWriter(477).str("Up").f32(30).u8(1).u8(5).u8(0), { "66 (string \"Up\", float 0, int 5)" },
          [](const InGameState& play) {
              // The count stays at 2, so the timer with id 5 was changed in place. Counting up,
              // timeLeft starts at 0 while time keeps the 30 as the length, and the event reports
              // the 0.
              ASSERT_EQ(play.instGameTimers.Count(), 2);
              const InstGameTimer& timer = play.instGameTimers[1];
              EXPECT_STREQ(timer.caption.Text(), "Up");
              EXPECT_EQ(timer.countUp, 1);
              EXPECT_EQ(timer.active, 1);
              EXPECT_EQ(timer.timeLeft, 0.0f);
              EXPECT_EQ(timer.time, 30.0f);
              EXPECT_EQ(play.instGameTimers[0].timerId, 4);
          },
          [](InGameState& play) {
              // The wanted timer stands second and its id differs from its index. Taking the first
              // timer, or using the id 5 as an index, would fail the check.
              play.instGameTimers.Push({ 4, KString("four"), 0, 1, 1, 0, 0 });
              play.instGameTimers.Push({ 5, KString("five"), 0, 9, 9, 0, 3 });
          } },
        { "445 opens the result window", BodyWriter(445).str("Won").str("Well").f32(12.5f),
          { "64 (string \"Won\", string \"Well\")" },
          [](const InGameState& play) {
              // The time of 12.5 is kept in the state alone; event 64 carries just the two texts.
              EXPECT_EQ(play.instGameResultOpen, 1);
              EXPECT_EQ(play.instGameResultTime, 12.5f);
          } },
        { "1233 with unit id 0 reads no more and does nothing", BodyWriter(1233).str("Ann").u32(0), {},
          [](const InGameState& play) { EXPECT_EQ(CorpsNames(play), (std::vector<std::string> { "Ann#0" })); },
          [](InGameState& play) { play.corpsInstances.Push(Corps("Ann", 0)); } },
        { "1233 of a new member appends it with every value", CorpsBody("Bo", 9), { "68 ()" },
          [](const InGameState& play) {
              // Members are matched by name. Bo is not listed, so the entry goes behind Ann, who
              // keeps unit id 0.
              ASSERT_EQ(CorpsNames(play), (std::vector<std::string> { "Ann#0", "Bo#9" }));
              const CorpsMember& bo = play.corpsInstances[1];
              EXPECT_EQ(bo.hp, 50.0f);
              EXPECT_EQ(bo.maxMp, 40.0f);
              EXPECT_EQ(bo.position.z, 3.0f);
              EXPECT_EQ(bo.states[0], 1);
              EXPECT_EQ(bo.removableStates[15], 32);
              EXPECT_EQ(bo.profession, 4);
              EXPECT_EQ(bo.level, 60);
          },
          [](InGameState& play) { play.corpsInstances.Push(Corps("Ann", 0)); } },
        { "1233 of a listed name changes its first member", CorpsBody("Ann", 9), { "68 ()" },
          [](const InGameState& play) {
              // The first Ann takes unit id 9 and the new values, while the second keeps id 2: the
              // search stops at the first match.
              EXPECT_EQ(CorpsNames(play), (std::vector<std::string> { "Ann#9", "Ann#2" }));
              EXPECT_EQ(play.corpsInstances[0].level, 60);
          },
          [](InGameState& play) {
              play.corpsInstances.Push(Corps("Ann", 1));
              play.corpsInstances.Push(Corps("Ann", 2));
          } },
        { "481 appends a name without a duplicate test", BodyWriter(481).str("Ann"), { "68 ()" },
          [](const InGameState& play) {
              // The packet carries no unit id, so the added member gets 0, even though an Ann with
              // id 1 is already listed.
              EXPECT_EQ(CorpsNames(play), (std::vector<std::string> { "Ann#1", "Ann#0" }));
          },
          [](InGameState& play) { play.corpsInstances.Push(Corps("Ann", 1)); } },
        { "1110 appends every name", BodyWriter(1110).u8(2).str("B").str("C"), { "68 ()" },
          [](const InGameState& play) {
              EXPECT_EQ(CorpsNames(play), (std::vector<std::string> { "A#1", "B#0", "C#0" }));
          },
          [](InGameState& play) { play.corpsInstances.Push(Corps("A", 1)); } },
        { "1110 of none still tells", BodyWriter(1110).u8(0), { "68 ()" } },
        { "796 removes the first member of the name", BodyWriter(796).str("A"), { "68 ()" },
          [](const InGameState& play) { EXPECT_EQ(CorpsNames(play), (std::vector<std::string> { "B#2", "A#3" })); },
          [](InGameState& play) {
              // The same name stands on both sides of B. The result "B#2", "A#3" proves that one
              // entry goes, that it is the first, and that the order of the rest is kept.
              play.corpsInstances.Push(Corps("A", 1));
              play.corpsInstances.Push(Corps("B", 2));
              play.corpsInstances.Push(Corps("A", 3));
          } },
        { "855 sign-up result", BodyWriter(855).u8(1), { "72 (int 1)" } },
        { "603 cancelled sign-up result", BodyWriter(603).u8(2), { "73 (int 2)" } },
        { "567 entry result", BodyWriter(567).u8(3), { "74 (int 3)" } },
        { "1072 battle score", BodyWriter(1072).u32(0xFFFFFFFF), { "76 (int -1)" } },
        { "677 blocks keys and starts the change of line at its goodbye",
          BodyWriter(677).str("10.0.0.9").u16(7001), {},
          [](const InGameState& play) {
              // The flag is a global and stays set after this row, so a test that needs the keys
              // free has to reset it.
              EXPECT_TRUE(KeyInputBlocked);
              EXPECT_EQ(GetChangeLineStep(), 2);
              EXPECT_EQ(play.exitMode, 0);
          },
          [](InGameState& play) {
              // Both values start away from what the check expects, so the handler itself must
              // have taken exitMode from 1 to 0 and the step from 0 to 2.
              play.exitMode = 1;
              SetChangeLineStep(0);
          } },
        { "224 unblocks keys", BodyWriter(224), {}, [](const InGameState&) { EXPECT_FALSE(KeyInputBlocked); },
          [](InGameState&) { KeyInputBlocked = true; } },
        { "833 of an unknown battle queues it under the player",
          BodyWriter(833).str("Arena").f32(20), { "69 (string \"Arena\", float 20)" },
          [](const InGameState&) {
              // An unknown battle gets state 1, kind 0 and the player's own name as owner. Of
              // these values the packet supplies just the battle name and the time of 20.
              const BattlePrepareEntry* battle = QueuedBattles.Find("Arena");
              ASSERT_NE(battle, nullptr);
              EXPECT_STREQ(battle->battleName.Text(), "Arena");
              EXPECT_EQ(battle->queueState, 1u);
              EXPECT_EQ(battle->queueKind, 0);
              EXPECT_STREQ(battle->ownerName.Text(), "Me");
              EXPECT_EQ(battle->prepareTime, 20.0f);
          },
          [](InGameState&) {
              // QueuedBattles is a global, so an Arena left by another test would turn this into
              // the case of a battle already queued.
              QueuedBattles.Clear();
              NameMe("Me");
          } },
        { "833 of a queued battle sets only its time", BodyWriter(833).str("Arena").f32(5), { "69 (string \"Arena\", float 5)" },
          [](const InGameState&) {
              ASSERT_EQ(QueuedBattles.Count(), 1);
              const BattlePrepareEntry* battle = QueuedBattles.Find("Arena");
              EXPECT_EQ(battle->queueState, 3u);
              EXPECT_STREQ(battle->ownerName.Text(), "Other");
              EXPECT_EQ(battle->prepareTime, 5.0f);
          },
          [](InGameState&) {
              QueuedBattles.Clear();
              // State 3 and owner "Other" differ from the 1 and "Me" a new entry would get, so
              // overwriting the entry instead of changing its time would be noticed.
              BattlePrepareEntry& battle = QueuedBattles.FindOrAdd("Arena");
              battle.battleName = "Arena";
              battle.queueState = 3;
              battle.ownerName = "Other";
          } },
        { "342 appends the ranks", BodyWriter(342).u8(2).u16(7).u32(70).u16(8).u32(80), {},
          [](const InGameState& play) {
              // Rank 7 was already listed and now stands twice, because 342 appends without
              // looking for the same id.
              EXPECT_EQ(RankList(play), (std::vector<std::string> { "7=1", "7=70", "8=80" }));
          },
          [](InGameState& play) { play.ranks.Push({ 7, 1 }); } },
        { "1253 gained for a rank the table lacks adds nothing and tells nothing",
          BodyWriter(1253).u16(900).u32(5).u8(1), {},
          [](const InGameState& play) { EXPECT_EQ(play.ranks.Count(), 0); } },
        { "1253 held for a rank the table lacks still sets the value", BodyWriter(1253).u16(900).u32(5).u8(0), {},
          [](const InGameState& play) { EXPECT_EQ(RankList(play), (std::vector<std::string> { "900=5", "900=2" })); },
          [](InGameState& play) {
              // The rank is listed twice to show that the value 5 goes to the first entry alone.
              // No event follows, since event 572 carries the rank's name and the table has none
              // for 900.
              play.ranks.Push({ 900, 1 });
              play.ranks.Push({ 900, 2 });
          } },
        { "131 for a rank the table lacks does nothing", BodyWriter(131).u16(900), {},
          [](const InGameState& play) { EXPECT_EQ(RankList(play), (std::vector<std::string> { "900=1" })); },
          [](InGameState& play) { play.ranks.Push({ 900, 1 }); } },
        { "678 stores the title of a unit and settles its request", BodyWriter(678).u32(44).u16(12).str("Hero"), {},
          [](const InGameState& play) {
              // The entry was prepared as pending with rank 65535. The answer must fill it under
              // the same unit id and clear pending.
              const UnitRankTitle* title = play.unitRankTitles.Find(44);
              ASSERT_NE(title, nullptr);
              EXPECT_EQ(title->pending, 0);
              EXPECT_EQ(title->rankId, 12);
              EXPECT_STREQ(title->title.Text(), "Hero");
          },
          [](InGameState& play) { play.unitRankTitles.Set(44, { 1, 65535, KString() }); } },
    };
    return cases;
}

// These rows cover the duel's state and events, for which names and times are enough. Placing the
// flag and playing the poses need a level and units and are tested with InstanceUnitMessages.
const std::vector<HandlerCase>& DuelCases()
{
    using namespace instance_tests;
    static const std::vector<HandlerCase> cases = {
        { "393 to the player tells with the place truncated toward zero",
          BodyWriter(393).str("Bob").str("Me").f32(-3.9f).f32(3.9f).f32(1).u8(6),
          { "508 (string \"Bob\", int -3, int 3, int 6)" }, {}, [](InGameState&) { NameMe("Me"); } },
        { "393 refused between two others sends nothing and tells nothing",
          BodyWriter(393).str("Ann").str("Bob").f32(1).f32(2).f32(3).u8(0), {},
          [](const InGameState& play) { EXPECT_EQ(play.duelFlag, nullptr); },
          [](InGameState& play) {
              // The name matches neither Ann nor Bob, so the packet is no invitation to the player
              // and there is nobody to decline it for.
              NameMe("Me");
              // Bit 12 of the option flags refuses duels. The same bit makes the player answer
              // with 1433 when the invitation is really theirs.
              play.uiOptionFlags = 1u << 12;
          } },
        { "1199 prepares the duel", BodyWriter(1199).str("A").str("B").f32(12.9f), { "511 (int 12)" },
          [](const InGameState& play) {
              EXPECT_EQ(play.duelState, 1);
              EXPECT_EQ(play.duelSecondTimer, 0.0f);
              // The state keeps the fraction of 12.9, while event 511 gets the whole number 12.
              EXPECT_EQ(play.duelPrepareTime, 12.9f);
              EXPECT_EQ(play.duelChipState, 0);
          },
          [](InGameState& play) {
              // The second timer and the stake's confirmation start nonzero to prove that a new
              // duel resets what an earlier one left.
              play.duelSecondTimer = 0.5f;
              play.duelChipState = 1;
          } },
        { "1199 truncates a negative time toward zero", BodyWriter(1199).str("A").str("B").f32(-3.9f),
          { "511 (int -3)" } },
        { "1387 starts the duel", BodyWriter(1387).str("A").str("B").f32(-3.9f),
          { "512 (string \"A\", string \"B\", int -3)" },
          [](const InGameState& play) {
              // Starting ends the preparation, so its time drops from 4 to 0. The duel time is
              // stored as sent, even when negative, and only the event's copy is cut to -3.
              EXPECT_EQ(play.duelPrepareTime, 0.0f);
              EXPECT_EQ(play.duelTime, -3.9f);
          },
          [](InGameState& play) { play.duelPrepareTime = 4; } },
        { "1332 with result 1 ends the duel without poses",
          BodyWriter(1332).str("Me").str("B").u8(1).u64(100).u64(5000000000ull).u32(1).u32(2),
          { "513 (string \"Me\", string \"B\", int 1, int64 100, int64 5000000000)" },
          [](const InGameState& play) {
              EXPECT_EQ(play.duelState, 0);
              EXPECT_EQ(play.duelTime, 0.0f);
          },
          [](InGameState& play) {
              // The player takes part, so it is result 1 and not the names that keeps poses away.
              // The amount of 5000000000 does not fit in 32 bits and checks that the event carries
              // the full number.
              NameMe("Me");
              play.duelState = 1;
              play.duelTime = 30;
          } },
        { "1166 cancels the duel", BodyWriter(1166).str("A").str("B"), { "514 (string \"A\", string \"B\")" },
          [](const InGameState& play) {
              EXPECT_EQ(play.duelState, 0);
              EXPECT_EQ(play.duelTime, 0.0f);
          },
          [](InGameState& play) {
              // A running duel with 30 seconds left; the cancel must clear both the state and the
              // time.
              play.duelState = 1;
              play.duelTime = 30;
          } },
        { "1060 reports an error", BodyWriter(1060).str("A").str("B").u8(4),
          { "509 (string \"A\", string \"B\", int 4)" } },
        { "335 broadcasts a duel", BodyWriter(335).str("A").str("B").u8(2),
          { "515 (string \"A\", string \"B\", int 2)" } },
        { "1344 opens the stake", BodyWriter(1344).str("A").str("B"), { "516 (string \"A\", string \"B\")" },
          [](const InGameState& play) {
              // Opening a stake sets the same state 1 as preparing a duel with 1199, and it
              // withdraws a confirmation left from before.
              EXPECT_EQ(play.duelState, 1);
              EXPECT_EQ(play.duelChipState, 0);
          },
          [](InGameState& play) { play.duelChipState = 1; } },
        { "983 the stake's money", BodyWriter(983).u64(5000000000ull), { "517 (int64 5000000000)" } },
        { "1163 result 0 unconfirms the stake", BodyWriter(1163).u8(0), { "518 (int 0)" },
          [](const InGameState& play) { EXPECT_EQ(play.duelChipState, 0); },
          [](InGameState& play) { play.duelChipState = 1; } },
        { "1163 another result keeps the stake's state", BodyWriter(1163).u8(3), { "518 (int 3)" },
          [](const InGameState& play) { EXPECT_EQ(play.duelChipState, 1); },
          [](InGameState& play) { play.duelChipState = 1; } },
        { "244 gamble result", BodyWriter(244).u8(2), { "521 (int 2)" } },
        { "1302 the gamble begins", BodyWriter(1302), { "522 ()" },
          [](const InGameState& play) { EXPECT_EQ(play.gambleState, 1); } },
        { "275 the gamble ends", BodyWriter(275), { "523 ()" },
          [](const InGameState& play) { EXPECT_EQ(play.gambleState, 2); } },
    };
    return cases;
}

const std::vector<HandlerCase>& InstanceRatingCases()
{
    using namespace instance_tests;
    static const std::vector<HandlerCase> cases = {
        { "526 stores the rating and replaces the boxes",
          BodyWriter(526)
              .str("Cave").u32(1).u8(2).u32(3).u8(4).u8(5).u32(6).u8(7).u8(8).u8(9)
              .u8(2).u8(1).u16(2).u8(3).u32(4).u8(5).u16(6).u8(7).u32(8),
          { "883 ()" },
          [](const InGameState& play) {
              // The numbers 1 to 6 go to value1 through value6. The boxes follow in falling order,
              // 7 to box3 and 9 to box1, so mind the order when touching the reader.
              const InstLevelInfo& level = play.instLevel;
              EXPECT_STREQ(level.name.Text(), "Cave");
              EXPECT_EQ(level.value1, 1u);
              EXPECT_EQ(level.value6, 6u);
              EXPECT_EQ(level.box3, 7);
              EXPECT_EQ(level.box1, 9);
              // Two entries and not three: the prepared one is dropped. The second entry reads 5,
              // 6, 7, 8, which makes its second field 6 and its fourth 8.
              ASSERT_EQ(play.instLevelOpenEntries.Count(), 2);
              EXPECT_EQ(play.instLevelOpenEntries[1].second, 6);
              EXPECT_EQ(play.instLevelOpenEntries[1].fourth, 8u);
          },
          [](InGameState& play) { play.instLevelOpenEntries.Push({ 9, 9, 9, 9 }); } },
        { "88 with a flag reads four bytes and stores nothing",
          BodyWriter(88).u8(1).u8(2).str("box").u8(1).u32(9), { "885 (int 1, string \"box\", int 2)" },
          [](const InGameState& play) { EXPECT_EQ(play.instLevelGroupItems.Count(), 0); } },
        { "88 without a flag stores the item under the name",
          [] {
              // Built in a lambda because WriteItem appends the item to an existing body and
              // cannot be chained like the other writes. The flag 0 before it announces a full
              // item instead of four bytes.
              BodyWriter body(88);
              body.u8(3).u8(4).str("box").u8(0);
              WriteItem(body, WireItem {});
              return body;
          }(),
          { "885 (int 3, string \"box\", int 4)" },
          [](const InGameState& play) {
              // The preparation stored an item with id 1 under the same name, so finding 4321
              // shows that the old item was replaced.
              const ItemInstance* item = play.instLevelGroupItems.Find("box");
              ASSERT_NE(item, nullptr);
              EXPECT_EQ(item->itemId, 4321);
          },
          [](InGameState& play) { play.instLevelGroupItems.FindOrAdd("box").itemId = 1; } },
        { "577 box opening answer", BodyWriter(577).u8(3), { "884 (int 3)" } },
        { "317 replaces the speed ranking",
          BodyWriter(317).u8(1).u32(5).str("Cave").u8(2).str("a").u8(1).u8(2).str("b").str("c").u8(3).u8(4).str("d"),
          { "882 ()" },
          [](const InGameState&) {
              // One dungeon with two entries, each made of a text, two bytes and a second text.
              // The second entry is "c", 3, 4, "d", hence second is 4 and secondText is "d".
              ASSERT_EQ(instSpeedRanking.Count(), 1);
              const InstSpeedInfo& info = instSpeedRanking[0];
              EXPECT_EQ(info.id, 5u);
              EXPECT_STREQ(info.name.Text(), "Cave");
              ASSERT_EQ(info.entries.Count(), 2);
              EXPECT_STREQ(info.entries[1].secondText.Text(), "d");
              EXPECT_EQ(info.entries[1].second, 4);
          },
          [](InGameState&) {
              // The global is first emptied and then given one blank record, so a handler that
              // appended would end with a count of 2.
              instSpeedRanking.Empty();
              instSpeedRanking.Push(InstSpeedInfo {});
          } },
        { "806 a second time keeps the brief and only its entries",
          BodyWriter(806).str("New").u16(2).u16(7).str("x").u16(65535).str("y"), { "583 ()" },
          [](const InGameState& play) {
              ASSERT_NE(play.exchangeBrief, nullptr);
              // The object must be the very one prepared, while its old entry is gone. Code
              // holding a pointer to the brief can rely on that across a second 806.
              EXPECT_EQ(play.exchangeBrief.get(), gFirstBrief);
              EXPECT_STREQ(play.exchangeBrief->description.Text(), "New");
              ASSERT_EQ(play.exchangeBrief->entries.Count(), 2);
              EXPECT_EQ(play.exchangeBrief->entries[0].id, 7);
              // 65535 is the largest 16-bit id; it would come out as -1 if it were read as signed.
              EXPECT_EQ(play.exchangeBrief->entries[1].id, 65535);
              EXPECT_STREQ(play.exchangeBrief->entries[1].text.Text(), "y");
          },
          [](InGameState& play) {
              play.exchangeBrief = std::make_unique<ExchangeBrief>();
              play.exchangeBrief->entries.Push({ 1, KString("old") });
              // The lambdas capture nothing, so the address reaches the check through this global.
              gFirstBrief = play.exchangeBrief.get();
          } },
        { "70 fills the detail, its keys and their pairs",
          BodyWriter(70).u16(9).str("d").str("s").u8(2).u16(1).u16(2).u8(2).u16(3).u16(4).u16(5).u16(6)
              .u16(1).u16(2).u8(0),
          { "584 ()" },
          [](const InGameState& play) {
              ASSERT_NE(play.exchangeDetail, nullptr);
              const ExchangeDetail& detail = *play.exchangeDetail;
              EXPECT_EQ(detail.id, 9);
              EXPECT_STREQ(detail.secondText.Text(), "s");
              ASSERT_EQ(detail.itemKeys.Count(), 2);
              // A key joins two 16-bit values, the first in the low half: 1 and 2 give 0x00020001.
              // The list keeps the key twice because it was sent twice, whereas itemPairs holds
              // one list per key.
              EXPECT_EQ(detail.itemKeys[0], 0x00020001u);
              EXPECT_EQ(detail.itemKeys[1], 0x00020001u);
              // The later list of a key replaces the earlier.
              const KArray<uint32_t>* pairs = detail.itemPairs.Find(0x00020001u);
              ASSERT_NE(pairs, nullptr);
              EXPECT_EQ(pairs->Count(), 0);
              EXPECT_EQ(detail.itemPairs.Find(0x00070007u), nullptr);
          },
          [](InGameState& play) {
              play.exchangeDetail = std::make_unique<ExchangeDetail>();
              // An old key with its own list, which must be gone afterwards, so 70 has to empty
              // the detail before filling it.
              play.exchangeDetail->itemKeys.Push(0x00070007u);
              play.exchangeDetail->itemPairs.Set(0x00070007u, KArray<uint32_t> {});
          } },
        { "70 keeps the pairs of each key", BodyWriter(70).u16(9).str("d").str("s").u8(1).u16(1).u16(2).u8(2)
              .u16(3).u16(4).u16(5).u16(6),
          { "584 ()" },
          [](const InGameState& play) {
              const KArray<uint32_t>* pairs = play.exchangeDetail->itemPairs.Find(0x00020001u);
              ASSERT_NE(pairs, nullptr);
              ASSERT_EQ(pairs->Count(), 2);
              // Pairs are packed like keys, with the first value in the low half: 3 and 4 give
              // 0x00040003.
              EXPECT_EQ((*pairs)[0], 0x00040003u);
              EXPECT_EQ((*pairs)[1], 0x00060005u);
          } },
        { "233 exchange answer", BodyWriter(233).u8(1), { "585 (int 1)" } },
        { "161 of no choices keeps the new description", BodyWriter(161).str("Pick").u8(0), { "881 ()" },
          [](const InGameState& play) {
              // The old choice is removed even though the packet brings none to replace it.
              EXPECT_EQ(play.choices.Count(), 0);
              EXPECT_STREQ(play.choiceDesc.Text(), "Pick");
          },
          [](InGameState& play) { play.choices.Push({ 5, KString("old") }); } },
        { "161 numbers the choices from 0", BodyWriter(161).str("Pick").u8(2).str("a").str("b"), { "881 ()" },
          [](const InGameState& play) {
              ASSERT_EQ(play.choices.Count(), 2);
              // The packet holds just the texts; the id is the position, so "b" gets 1.
              EXPECT_EQ(play.choices[1].id, 1);
              EXPECT_STREQ(play.choices[1].text.Text(), "b");
          } },
        { "1309 the fool's day", BodyWriter(1309).u32(7).str("t"), { "886 (string \"t\", int 7)" } },
        { "886 its first answer", BodyWriter(886).u32(7).str("t").u8(2), { "887 (string \"t\", int 2, int 7)" } },
        { "1353 its second answer", BodyWriter(1353).str("t").u8(2), { "888 (string \"t\", int 2)" } },
        { "405 stay online opens", BodyWriter(405), { "890 ()" },
          [](const InGameState&) { EXPECT_TRUE(StayOnlineOpen); }, [](InGameState&) { StayOnlineOpen = false; } },
        { "735 stay online closes", BodyWriter(735), { "891 ()" },
          [](const InGameState&) { EXPECT_FALSE(StayOnlineOpen); }, [](InGameState&) { StayOnlineOpen = true; } },
    };
    return cases;
}

// The rows for 5, 434, 114 and 1121 start from HoldQuest, which is passed as a plain function in
// place of a lambda. Row 1029 replaces the whole card and prepares just an old reward.
const std::vector<HandlerCase>& ClockCardCases()
{
    using namespace instance_tests;
    static const std::vector<HandlerCase> cases = {
        { "1029 reads the whole card and replaces the rewards", ClockCardBody(), { "893 ()" },
          [](const InGameState& play) {
              const ClockCardState& card = play.clockCard;
              EXPECT_EQ(card.otherValue1, 11u);
              EXPECT_EQ(card.questIndex, 4);
              EXPECT_EQ(card.questId, 300);
              EXPECT_EQ(card.questKind, 2);
              EXPECT_EQ(card.counters.first, 1);
              EXPECT_EQ(card.counters.fourth, 4u);
              EXPECT_EQ(card.counters.fifth, 5);
              EXPECT_EQ(card.questValue2, 2.5f);
              // The full 64 bits must survive; keeping the low half alone would give 2.
              EXPECT_EQ(card.questValue3, 0x100000002ull);
              EXPECT_EQ(card.questValue5, 7u);
              EXPECT_EQ(Day(card, 24), "24/0/124");
              EXPECT_EQ(Day(card, 3), "3/1/103");
              EXPECT_EQ(card.otherValue2, 8);
              EXPECT_EQ(card.otherValue3, 9u);
              EXPECT_EQ(card.otherValue4, 10);
              // Key 99 was prepared and is gone, so the list is emptied before the two new rewards
              // go in.
              EXPECT_EQ(play.clockCardRewards.Count(), 2);
              EXPECT_EQ(play.clockCardRewards.FindValue(10), 1);
              EXPECT_EQ(play.clockCardRewards.Find(99), nullptr);
          },
          [](InGameState& play) { play.clockCardRewards.Set(99, 1); } },
        { "5 gains a quest and leaves the counters and the second and third values",
          BodyWriter(5).u8(7).u16(99).u8(3).f32(0.5f).u8(8).u32(9), { "894 (int 7)" },
          [](const InGameState& play) {
              const ClockCardState& card = play.clockCard;
              EXPECT_EQ(card.questIndex, 7);
              EXPECT_EQ(card.questId, 99);
              EXPECT_EQ(card.questKind, 3);
              EXPECT_EQ(card.questValue1, 0.5f);
              EXPECT_EQ(card.questValue4, 8);
              EXPECT_EQ(card.questValue5, 9u);
              // The packet has no room for the counters or for the second and third values, so the
              // 3, 2 and 3 from HoldQuest must still be there.
              EXPECT_EQ(card.counters.third, 3u);
              EXPECT_EQ(card.questValue2, 2.0f);
              EXPECT_EQ(card.questValue3, 3u);
          },
          HoldQuest },
        { "434 updates the quest and its counters",
          BodyWriter(434).u8(7).u16(99).u8(3).u8(10).u32(20).u32(30).u32(40).u16(50).f32(0.5f).f32(1.5f).u64(60).u8(8)
              .u32(9),
          { "898 (int 7)" },
          [](const InGameState& play) {
              // The body has the same order as the quest part of 1029, so unlike 5 it overwrites
              // the counters and all five values.
              const ClockCardState& card = play.clockCard;
              EXPECT_EQ(card.counters.first, 10);
              EXPECT_EQ(card.counters.fifth, 50);
              EXPECT_EQ(card.questValue2, 1.5f);
              EXPECT_EQ(card.questValue3, 60u);
              EXPECT_EQ(card.questValue5, 9u);
          },
          HoldQuest },
        { "114 marks the day done and ends the quest", BodyWriter(114).u8(3).u8(21).u8(23), { "895 (int 3)" },
          [](const InGameState& play) {
              // The packet gives slot 3 and the outer values 21 and 23. The 1 between them is set
              // by the handler to mark the day as done.
              EXPECT_EQ(Day(play.clockCard, 3), "21/1/23");
              ExpectQuestEnded(play.clockCard);
          },
          HoldQuest },
        { "114 with slot 25 changes no day but ends the quest", BodyWriter(114).u8(25).u8(21).u8(23),
          { "895 (int 25)" },
          [](const InGameState& play) {
              // Slot 25 is one past the last day. The write is skipped, but the quest still ends
              // and event 895 still carries 25.
              for (int slot = 0; slot < kClockCardSlots; ++slot)
                  EXPECT_EQ(Day(play.clockCard, slot), "0/0/0");
              ExpectQuestEnded(play.clockCard);
          },
          HoldQuest },
        { "1121 discards the quest", BodyWriter(1121).u8(6).u8(2).u8(1).u8(0).u8(3), { "896 (int 2, int 0)" },
          [](const InGameState& play) {
              // The first byte is otherValue2, the next is the slot, and the last three are the
              // day as sent. Here done comes from the packet, unlike with 114.
              EXPECT_EQ(play.clockCard.otherValue2, 6);
              EXPECT_EQ(Day(play.clockCard, 2), "1/0/3");
              ExpectQuestEnded(play.clockCard);
          },
          HoldQuest },
        { "1121 with slot 30 changes no day", BodyWriter(1121).u8(6).u8(30).u8(1).u8(1).u8(3), { "896 (int 30, int 0)" },
          [](const InGameState& play) {
              // Slot 30 has no day, so its three bytes are read and dropped, while otherValue2 is
              // still stored and the quest still ends.
              EXPECT_EQ(play.clockCard.otherValue2, 6);
              ExpectQuestEnded(play.clockCard);
          },
          HoldQuest },
        { "408 the weekly count", BodyWriter(408).u8(4), { "899 (int 0)" },
          [](const InGameState& play) { EXPECT_EQ(play.clockCard.otherValue4, 4); } },
        { "386 adds or replaces a reward", BodyWriter(386).u16(12).u8(5), { "897 (int 12, int 1)" },
          [](const InGameState& play) {
              // The new value 5 replaces the 1 under the same key. The event tells the key and a 1
              // for a reward set; 1109 raises the same event with 0 for one removed.
              EXPECT_EQ(play.clockCardRewards.FindValue(12), 5);
              EXPECT_EQ(play.clockCardRewards.Count(), 1);
          },
          [](InGameState& play) { play.clockCardRewards.Set(12, 1); } },
        { "1109 removes a reward", BodyWriter(1109).u16(12), { "897 (int 12, int 0)" },
          [](const InGameState& play) { EXPECT_EQ(play.clockCardRewards.Count(), 0); },
          [](InGameState& play) { play.clockCardRewards.Set(12, 1); } },
        { "1109 for an absent key still tells", BodyWriter(1109).u16(12), { "897 (int 12, int 0)" } },
    };
    return cases;
}

TEST_F(InstanceGameMessages, EveryCaseOfTheInstanceGames)
{
    using namespace instance_tests;
    // The rows run in table order within one test. The 1253 row expects no ranks soon after the
    // 342 row has filled some, so Run must start each row from a fresh InGameState.
    for (const HandlerCase& row : InstanceGameCases())
        Run(row);
}

TEST_F(DuelMessages, EveryCaseOfTheDuels)
{
    using namespace instance_tests;
    for (const HandlerCase& row : DuelCases())
        Run(row);
}

TEST_F(InstanceRatingMessages, EveryCaseOfTheRatingsAndExchanges)
{
    using namespace instance_tests;
    for (const HandlerCase& row : InstanceRatingCases())
        Run(row);
}

TEST_F(ClockCardMessages, EveryCaseOfTheClockCard)
{
    using namespace instance_tests;
    for (const HandlerCase& row : ClockCardCases())
        Run(row);
}

TEST_F(ClockCardMessages, TheServerSettingsGoWithTheDiscardAndTheWeeklyCount)
{
    using namespace instance_tests;
    class Settings : public StubPlayServices {
    public:
        // Setting 190 answers 5 and 191 answers 6. The different numbers show which setting each
        // event asks for, where the rows of the table just see 0.
        int32_t ServerInt(int32_t index) const override { return index == 190 ? 5 : index == 191 ? 6 : 0; }
    } settings;
    // The settings object is made before entering play, and its trace is the one that receives the
    // events below.
    EnterPlay();
    Dispatch(BodyWriter(1121).u8(0).u8(1).u8(0).u8(0).u8(0));
    Dispatch(BodyWriter(408).u8(0));
    // The packets hold nothing but the slot 1 and zeros, so the 5 and the 6 can come only from the
    // server settings 190 and 191.
    EXPECT_EQ(settings.trace, (std::vector<std::string> { "896 (int 1, int 5)", "899 (int 6)" }));
}

TEST_F(InstanceUnitMessages, ARefusedInvitationIsDeclinedAndPlacesNoFlag)
{
    using namespace instance_tests;
    // Declining is tested with a level and an own unit present, so the flag is absent because of
    // the refusal and not for want of a place to put it.
    EnterWithOwnUnit(kOwnId);
    NameMe("Me");
    InGameState& play = GetInGameState();
    play.uiOptionFlags = 1u << 12;
    Send(BodyWriter(393).str("Bob").str("Me").f32(1).f32(2).f32(3).u8(0));
    EXPECT_TRUE(services.trace.empty());
    // The decline is message 1433 with the inviter's name, sent without asking the player, which
    // is why no event is raised.
    EXPECT_EQ(services.sent, (std::vector<loopback::Bytes> { BodyWriter(1433).str("Bob") }));
    EXPECT_EQ(play.duelFlag, nullptr);
    // The one spawn is the player's own unit; the refused duel adds none.
    EXPECT_EQ(services.spawned, 1);
}

TEST_F(InstanceUnitMessages, ABystanderDuelPlacesTheFlagWithoutEventAndItsEndTakesItAway)
{
    using namespace instance_tests;
    EnterWithOwnUnit(kOwnId);
    NameMe("Me");
    InGameState& play = GetInGameState();
    // Neither name is the player's, so this is somebody else's duel: the flag is placed, but no
    // invitation event is raised.
    Send(BodyWriter(393).str("Ann").str("Bob").f32(4).f32(5).f32(6).u8(0));
    EXPECT_TRUE(services.trace.empty());
    ASSERT_NE(play.duelFlag, nullptr);
    EXPECT_EQ(play.duelFlag->level, level);
    EXPECT_EQ(play.duelFlag->location.x, 4.0f);
    EXPECT_EQ(play.duelFlag->location.y, 5.0f);

    // Cancel, error and result are three ways for a duel to end, and each must remove the flag.
    // Result 0 here belongs to others, so it concerns the player in no other way.
    for (const BodyWriter& end : { BodyWriter(1166).str("Ann").str("Bob"),
                                   BodyWriter(1060).str("Ann").str("Bob").u8(1),
                                   BodyWriter(1332).str("Ann").str("Bob").u8(0).u64(0).u64(0).u32(0).u32(0) }) {
        // The flag is placed anew on each pass because the end before it took it away. On the
        // first pass the flag from above is still standing.
        Send(BodyWriter(393).str("Ann").str("Bob").f32(4).f32(5).f32(6).u8(0));
        ASSERT_NE(play.duelFlag, nullptr);
        // Counted after the flag is placed, so that the end must lower the number by exactly one
        // whatever else stands nearby.
        const size_t standing = ActorsNear();
        Send(end);
        EXPECT_EQ(play.duelFlag, nullptr);
        // A null pointer alone would not prove much, as the actor could still be left standing in
        // the level with nobody holding it.
        EXPECT_EQ(ActorsNear(), standing - 1) << "the flag stays in the level";
    }
}

TEST_F(InstanceUnitMessages, TheDuelEndPlaysTheVictoryPoses)
{
    using namespace instance_tests;
    // The handler looks the actions up by these names in the package of the fixture, so both the
    // names and the package have to match.
    KUnitAction* win = Make<KUnitAction>("Duel_Win", &actionPackage);
    KUnitAction* dead = Make<KUnitAction>("Duel_Dead", &actionPackage);
    win->anims.Push(KName::FromText("win"));
    dead->anims.Push(KName::FromText("dead"));
    KUnit* own = EnterWithOwnUnit(kOwnId);
    KUnit* other = Spawn(20);
    // A skeleton holding both animations: a unit plays only what it has.
    auto* mesh = Make<KSkelMesh>(nullptr, &package);
    mesh->refCount = 1;
    for (const char* name : { "win", "dead" }) {
        auto* anim = Make<KSkelAnim>(nullptr, &package);
        // The name must equal the one in the action's anims list, "win" or "dead", or the unit has
        // nothing to play and the action is not started.
        anim->_animName = KName::FromText(name);
        mesh->_anim.Push(anim);
    }
    own->geom = mesh;
    other->geom = mesh;
    NameMe("Me");
    struct PoseCase {
        const char* first;
        const char* second;
        uint8_t result;
        KUnitAction* mine;
        KUnitAction* theirs;
    };
    // With result 0 the first named wins, with 2 the second, and with 1 nobody poses. So "Bo",
    // "Me", 2 makes the player the winner. In the last row neither name is the player's, and
    // nobody poses although the ids still point at both units.
    const PoseCase poses[] = {
        { "Me", "Bo", 0, win, dead },     { "Me", "Bo", 2, dead, win },    { "Bo", "Me", 2, win, dead },
        { "Bo", "Me", 0, dead, win },     { "Me", "Bo", 1, nullptr, nullptr }, { "Al", "Bo", 0, nullptr, nullptr },
    };
    for (const PoseCase& pose : poses) {
        SCOPED_TRACE(std::string(pose.first) + " " + pose.second + " " + std::to_string(pose.result));
        // Poses of the previous row would otherwise stay on the layer, and the rows expecting none
        // would fail.
        own->StopAllActions();
        other->StopAllActions();
        const bool meFirst = std::strcmp(pose.first, "Me") == 0;
        // The two unit ids stand in the order of the names, so they swap when the player is named
        // second. For "Al" and "Bo" they are 20 and the own id.
        Send(BodyWriter(1332).str(pose.first).str(pose.second).u8(pose.result).u64(0).u64(0)
                 .u32(meFirst ? kOwnId : 20).u32(meFirst ? 20 : kOwnId));
        // Poses go to layer 3, so a change of the layer in the handler has to be followed here.
        EXPECT_EQ(own->actionLayers[3].action, pose.mine);
        EXPECT_EQ(other->actionLayers[3].action, pose.theirs);
    }
}

TEST_F(InstanceUnitMessages, GainedRanksAreNamedByTheTable)
{
    using namespace instance_tests;
    EnterWithOwnUnit(kOwnId);
    AddRank(12, "Hero");
    InGameState& play = GetInGameState();
    // The last byte tells gained from held. With 1 the rank is added with value 3 and event 571
    // names it; with 0 the next packet changes that entry to 9 and raises 572.
    Send(BodyWriter(1253).u16(12).u32(3).u8(1));
    Send(BodyWriter(1253).u16(12).u32(9).u8(0));
    EXPECT_EQ(RankList(play), (std::vector<std::string> { "12=9" }));
    EXPECT_EQ(services.trace, (std::vector<std::string> { "571 (string \"Hero\")", "572 (string \"Hero\")" }));
}

TEST_F(InstanceUnitMessages, ALostRankTakesTheTitlesAndNamesARelationRankAgain)
{
    using namespace instance_tests;
    KUnit* own = EnterWithOwnUnit(kOwnId);
    RankInfo* spouse = AddRank(30, "Mine", 5, true);
    InGameState& play = GetInGameState();
    // The rank is held twice; one 131 removes just the first entry, which leaves "30=2".
    play.ranks.Push({ 30, 1 });
    play.ranks.Push({ 30, 2 });
    // Four titles: the player's and two others' of rank 30, and one of rank 31 that must survive.
    play.unitRankTitles.Set(own->unitId, { 0, 30, KString("Mine") });
    play.unitRankTitles.Set(50, { 0, 30, KString("His") });
    play.unitRankTitles.Set(51, { 0, 30, KString("Hers") });
    play.unitRankTitles.Set(52, { 0, 31, KString("Other") });
    Send(BodyWriter(131).u16(30));
    // Losing a dynamic rank of this type replaces the name "Mine" with a fixed one. The event
    // below carries the fixed name, so the renaming has to happen before the event is raised.
    EXPECT_STREQ(spouse->name.Text(), "\xB7\xF2\xC6\xDE");
    EXPECT_EQ(services.trace, (std::vector<std::string> { "573 (string \"\xB7\xF2\xC6\xDE\")" }));
    EXPECT_EQ(RankList(play), (std::vector<std::string> { "30=2" }));
    EXPECT_EQ(play.unitRankTitles.Find(own->unitId), nullptr);
    // Two of four titles remain: the player's own is gone, and so is one of the two others of rank
    // 30. The test leaves open which of those it is.
    EXPECT_EQ(play.unitRankTitles.Count(), 2);
    EXPECT_NE(play.unitRankTitles.Find(52), nullptr);
}

TEST_F(InstanceUnitMessages, ATitleRenamesTheRankOnlyForThePlayer)
{
    using namespace instance_tests;
    KUnit* own = EnterWithOwnUnit(kOwnId);
    // Both ranks have type 6 and differ in the dynamic flag, which decides how the last two
    // packets name them.
    RankInfo* master = AddRank(40, "Old", 6, true);
    RankInfo* plain = AddRank(41, "Plain", 6, false);
    InGameState& play = GetInGameState();

    // Unit 99 is not the player, so the title is stored for that unit, but the shared rank record
    // keeps its name.
    Send(BodyWriter(678).u32(99).u16(40).str("Theirs"));
    EXPECT_STREQ(master->name.Text(), "Old");
    EXPECT_STREQ(play.unitRankTitles.Find(99)->title.Text(), "Theirs");

    Send(BodyWriter(678).u32(own->unitId).u16(40).str("Mine"));
    EXPECT_STREQ(master->name.Text(), "Mine");
    // For the dynamic rank 40 the handler puts a fixed name in place of the title sent here.
    Send(BodyWriter(678).u32(own->unitId).u16(40).str(""));
    EXPECT_STREQ(master->name.Text(), "\xCA\xA6\xB8\xB5");
    // Rank 41 is not dynamic, so the same title is taken over as it is and no fixed name steps in.
    Send(BodyWriter(678).u32(own->unitId).u16(41).str(""));
    EXPECT_STREQ(plain->name.Text(), "");
    // A unit has one title entry, so rank 41 has replaced rank 40 under the player's id.
    EXPECT_EQ(play.unitRankTitles.Find(own->unitId)->rankId, 41);
    EXPECT_TRUE(services.trace.empty());
}
