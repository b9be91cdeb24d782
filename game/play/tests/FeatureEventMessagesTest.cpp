// Feature events: options, instance games and server moves, revival, online
// rewards, protection, double experience, the lottery, the world boss, the
// turn table, the wish well, loans, wings, relics and VIP values; and the
// account replies 427/1201, 653, 586.

#include "HandlerCases.h"

#include "UnitNames.h"

using loopback::BodyWriter;

namespace {

// Sends server messages to the play state's handlers and compares two things with each row's
// expectations: the trace of raised events with their arguments, and the values left in the play
// state. A row holds a name, the message body, the expected trace, and optionally a check of the
// state and a preparation that puts values in place beforehand. The two tables are walked by one
// test each, and the smaller tests below cover the dispatch table, surplus bytes, the byte order
// and the unit name cache. Some handlers set flags that live outside the play state, so the row
// loop and the teardown have to put those back by hand.
class FeatureEventMessages : public PlayStateFixture {
protected:
    // These flags are globals, so building a new play state does not reset them. Without the
    // teardown, a test that ends with KeyInputBlocked set would hand it on to the next test in the
    // same process. InTianGong is missing here because the row loop puts it back itself.
    void TearDown() override
    {
        BackToLoginRequested = false;
        KeyInputBlocked = false;
        // The row loop does not reset this one: the 45 stored by the 723 row lasts through all
        // later rows until this line.
        SoulOpenLevel = 0;
        PlayStateFixture::TearDown();
    }
};

// Server time the timed rows start from. Protection is kept as end minus server time: an end of
// 1000100 gives 100, and an end of 999995 gives -5, which is stored and told as it is instead of
// being raised to 0.
constexpr int32_t kFeatureServerTime = 1'000'000;

// Has the signature of a row's preparation, so it can stand in a row directly although it has no
// use for the state. Longer preparations call it too, as the 874 and 690 rows do. A row that
// depends on the time must set it this way, because the loop puts the clock to 0 before each row.
void AtFeatureServerTime(InGameState&)
{
    // The cast is not checked at run time. It holds as long as the installed services are the stub
    // of the fixture; with another implementation installed the behaviour would be undefined.
    static_cast<StubPlayServices&>(CurrentPlayServices()).serverTime = kFeatureServerTime;
}

// Sets just the time and leaves the other fields at their defaults. The time decides what 539
// does: wings with 0 stay, wings with 3600 are taken away.
WingsDetail WingsFor(int64_t time)
{
    WingsDetail detail;
    detail.time = time;
    return detail;
}

// Puts wings 7 and 9 into both the detail map and the second list, so the 539 rows can see whether
// both containers are changed together. Wings 7 have no time limit and wings 9 have one; the push
// order 7, 9 is the order the checks expect.
void HoldTwoWings(InGameState& play)
{
    play.wingsDetails.Set(7, WingsFor(0));
    play.wingsDetails.Set(9, WingsFor(3600));
    play.wingsSecond.Push(7);
    play.wingsSecond.Push(9);
}

// Copies the list into a vector so that one EXPECT_EQ compares length, values and order, and
// prints the contents on a mismatch.
std::vector<int32_t> WingsSecondIds(const InGameState& play)
{
    return std::vector<int32_t>(play.wingsSecond.begin(), play.wingsSecond.end());
}

// Fills slot 2 with four different non-zero values. A cleared slot, a swapped field or a write
// that should have been refused then shows up as something other than 1/2/3/4.
void FillSheliSlot(InGameState& play)
{
    play.sheliSlots[2] = SheliSlot { 1, 2, 3, 4 };
}

// Joins the four fields into one text, such as 1/2/3/400, so a single comparison covers the slot
// and a failure prints all of it.
std::string SheliText(const SheliSlot& slot)
{
    return std::to_string(slot.b1) + "/" + std::to_string(slot.b2) + "/" + std::to_string(slot.b3) + "/"
           + std::to_string(slot.value);
}

} // namespace

// Rows are written as name, body, trace, check and preparation, where the last two may be left
// out. An empty trace means that no event may be raised. The rows count on starting from a fresh
// play state: the failed 1245 row expects a left wing level of 0 directly after a row that raised
// it to 3.
const std::vector<HandlerCase>& FeatureEventCases()
{
    // Being a local static, the table is built on the first call, and later calls return the same
    // object, so the reference stays valid until the program ends.
    static const std::vector<HandlerCase> cases = {
        { "1422 stores the option bits whole", BodyWriter(1422).u32(0x80000005), {},
          [](const InGameState& play) { EXPECT_EQ(play.uiOptionFlags, 0x80000005u); } },
        { "706 passes its float", BodyWriter(706).f32(2.5f), { "57 (float 2.5)" } },
        { "634 passes its byte", BodyWriter(634).u8(200), { "58 (int 200)" } },
        { "559 passes its fields the other way round", BodyWriter(559).u8(3).u32(0xFFFFFFFE),
          { "60 (int -2, int 3)" } },
        { "585 passes name and value", BodyWriter(585).str("\xD5\xBD").u32(30), { "70 (string \"\xD5\xBD\", int 30)" } },
        { "585 with an empty name", BodyWriter(585).str("").u32(0), { "70 (string \"\", int 0)" } },
        { "1300 passes the result", BodyWriter(1300).u8(1), { "49 (int 1)" } },
        { "1436 moves to the instance server", BodyWriter(1436), { "instance server login on" },
          [](const InGameState&) {
              EXPECT_TRUE(BackToLoginRequested);
              EXPECT_TRUE(KeyInputBlocked);
          } },
        { "1274 moves back from the instance server", BodyWriter(1274), { "instance server login off" },
          [](const InGameState&) {
              // Both directions set the same two flags. What tells leaving from entering is the
              // traced login call, which ends in "off" here and in "on" for 1436.
              EXPECT_TRUE(BackToLoginRequested);
              EXPECT_TRUE(KeyInputBlocked);
          } },
        { "1378 keeps the enter-game number", BodyWriter(1378).u32(0xFFFFFFF0), { "enter game number 4294967280" } },
        { "1283 offers revival", BodyWriter(1283).f32(12.5f), { "29 (bool true)" },
          [](const InGameState& play) { EXPECT_EQ(play.reviveCooldown, 12.5f); } },
        { "597 only waits", BodyWriter(597).f32(3.0f), { "29 (bool false)" },
          [](const InGameState& play) { EXPECT_EQ(play.reviveCooldown, 3.0f); } },
        { "1080 passes its byte", BodyWriter(1080).u8(2), { "663 (int 2)" } },
        { "904 passes its byte", BodyWriter(904).u8(1), { "664 (int 1)" } },
        { "528 has no fields", BodyWriter(528), { "737 ()" } },
        { "965 has no fields", BodyWriter(965), { "738 ()" } },
        { "989 shows the game interface", BodyWriter(989), { "747 (int 1)" } },
        { "652 enters TianGong", BodyWriter(652), { "749 ()" },
          [](const InGameState&) { EXPECT_TRUE(InTianGong); } },
        { "212 leaves TianGong", BodyWriter(212), { "750 ()" }, [](const InGameState&) { EXPECT_FALSE(InTianGong); },
          [](InGameState&) { InTianGong = true; } },
        { "723 keeps the soul open level", BodyWriter(723).u32(45), { "167 ()" },
          [](const InGameState&) { EXPECT_EQ(SoulOpenLevel, 45u); } },
        { "1067 passes its byte", BodyWriter(1067).u8(4), { "995 (int 4)" } },
        { "1117 has no fields", BodyWriter(1117), { "996 ()" } },
        { "283 has no fields", BodyWriter(283), { "1066 ()" } },
        { "1193 passes its byte", BodyWriter(1193).u8(6), { "863 (int 6)" } },
        { "757 keeps the own arena entry", BodyWriter(757).u32(11).u32(0xFFFFFFFF).u8(3), { "865 ()" },
          [](const InGameState& play) {
              // Three different values, one of them the largest 32-bit number, reveal swapped
              // fields as well as a value that went through a signed or narrower type.
              EXPECT_EQ(play.darkDragonValues.first, 11u);
              EXPECT_EQ(play.darkDragonValues.second, 0xFFFFFFFFu);
              EXPECT_EQ(play.darkDragonValues.third, 3);
          } },
        { "665 keeps three bytes", BodyWriter(665).u8(1).u8(2).u8(255), { "922 ()" },
          [](const InGameState& play) {
              EXPECT_EQ(play.jsInfo[0], 1);
              EXPECT_EQ(play.jsInfo[1], 2);
              // 255 shows that the byte is kept unsigned; read as a signed byte it would come back
              // as -1.
              EXPECT_EQ(play.jsInfo[2], 255);
          } },
        { "33 passes its byte", BodyWriter(33).u8(0), { "923 (int 0)" } },
        { "940 passes the low half of its time", BodyWriter(940).u64(0x0000000700000010ull), { "1068 (int 16)" } },

        { "1212 starts an online reward", BodyWriter(1212).u8(2).u32(600), { "739 (int 600, int 2)" },
          [](const InGameState& play) {
              // Total and remaining time both start at the same 600. The body carries the kind
              // first and the time second, while the event gets them the other way round.
              EXPECT_EQ(play.onlineRewardTotal, 600.0f);
              EXPECT_EQ(play.onlineRewardTime, 600.0f);
              EXPECT_EQ(play.onlineRewardKind, 2);
          } },
        { "819 hands a reward over and stops the count", BodyWriter(819).u8(5), { "740 (int 5)" },
          [](const InGameState& play) {
              // The reward number is stored while kind, time and total go back to 0, so the count
              // stops but the reward stays known until 449 sets the number to 0.
              EXPECT_EQ(play.onlineRewardId, 5);
              EXPECT_EQ(play.onlineRewardKind, 0);
              EXPECT_EQ(play.onlineRewardTime, 0.0f);
              EXPECT_EQ(play.onlineRewardTotal, 0.0f);
          },
          [](InGameState& play) {
              // Non-zero start values are needed here: on a fresh state the three zero checks
              // would hold even if 819 cleared nothing.
              play.onlineRewardKind = 2;
              play.onlineRewardTime = 30;
              play.onlineRewardTotal = 600;
          } },
        { "768 has no fields", BodyWriter(768), { "741 ()" } },
        { "449 forgets the reward", BodyWriter(449), { "742 ()" },
          [](const InGameState& play) { EXPECT_EQ(play.onlineRewardId, 0); },
          [](InGameState& play) { play.onlineRewardId = 5; } },
        { "689 starts the line reward", BodyWriter(689).u32(120), { "743 (int 120)" },
          [](const InGameState& play) {
              EXPECT_EQ(play.onlineLineRewardTotal, 120.0f);
              EXPECT_EQ(play.onlineLineRewardTime, 120.0f);
          } },
        { "738 leaves the number to the next frame", BodyWriter(738).u32(3), {},
          [](const InGameState& play) {
              // This message raises no event. It stores the number and sets the changed flag for a
              // later step to pick up, and it also drops the running line reward, which the
              // preparation had started with 5 of 9.
              EXPECT_EQ(play.onlineRewardNum, 3u);
              EXPECT_EQ(play.onlineRewardNumChanged, 1);
              EXPECT_EQ(play.onlineLineRewardTime, 0.0f);
              EXPECT_EQ(play.onlineLineRewardTotal, 0.0f);
          },
          [](InGameState& play) {
              play.onlineLineRewardTime = 5;
              play.onlineLineRewardTotal = 9;
          } },
        { "334 passes two bytes", BodyWriter(334).u8(1).u8(9), { "745 (int 1, int 9)" } },
        { "515 keeps the help bits", BodyWriter(515).u32(0x81), { "734 (int 129)" },
          [](const InGameState& play) { EXPECT_EQ(play.helpTimes, 0x81u); } },
        { "917 100 s ahead protects for 100 s", BodyWriter(917).u64(kFeatureServerTime + 100), { "31 (float 100)" },
          [](const InGameState& play) { EXPECT_EQ(play.ppTime, 100.0); }, AtFeatureServerTime },
        { "917 with an end already passed protects no longer", BodyWriter(917).u64(kFeatureServerTime - 5),
          { "31 (float -5)" }, [](const InGameState& play) { EXPECT_EQ(play.ppTime, -5.0); }, AtFeatureServerTime },
        { "1417 has no fields", BodyWriter(1417), { "32 ()" } },
        { "1127 ends the protection", BodyWriter(1127), { "33 ()" },
          [](const InGameState& play) { EXPECT_EQ(play.ppTime, 0.0); }, [](InGameState& play) { play.ppTime = 50; } },
        { "266 code 0 keeps the values", BodyWriter(266).u8(0).u8(2).u8(3), { "801 (int 0, int 2, int 3)" },
          [](const InGameState& play) {
              // The leading code goes into the event but not into the array: index 0 holds the
              // second byte of the body, index 1 the third.
              EXPECT_EQ(play.doubleExp[0], 2);
              EXPECT_EQ(play.doubleExp[1], 3);
          } },
        { "266 another code only tells", BodyWriter(266).u8(1).u8(2).u8(3), { "801 (int 1, int 2, int 3)" },
          [](const InGameState& play) {
              // The event still reports 2 and 3, yet the array keeps the prepared 7 and 8. A
              // non-zero code therefore must not be taken as a sign that the told values were
              // stored.
              EXPECT_EQ(play.doubleExp[0], 7);
              EXPECT_EQ(play.doubleExp[1], 8);
          },
          [](InGameState& play) {
              play.doubleExp[0] = 7;
              play.doubleExp[1] = 8;
          } },
        { "332 sets the values", BodyWriter(332).u8(4).u8(5), { "802 (int 4, int 5)" },
          [](const InGameState& play) {
              EXPECT_EQ(play.doubleExp[0], 4);
              EXPECT_EQ(play.doubleExp[1], 5);
          } },
        { "1033 keeps the proficiency value", BodyWriter(1033).u32(77), { "993 ()" },
          [](const InGameState& play) { EXPECT_EQ(play.equipSkilledValue, 77); } },
        { "1408 keeps the proficiency level", BodyWriter(1408).u32(8), { "992 (int 8)" },
          [](const InGameState& play) { EXPECT_EQ(play.equipSkilledLevel, 8); } },
        { "324 keeps the stolen skill", BodyWriter(324).f32(1.5f).u16(600).u8(2), { "986 (float 1.5, int 600, int 2)" },
          [](const InGameState& play) {
              EXPECT_EQ(play.ptSkillTime, 1.5f);
              // 600 does not fit into a byte; cut to eight bits it would be 88, so the row also
              // proves the width of the field.
              EXPECT_EQ(play.ptSkillValue, 600);
              EXPECT_EQ(play.ptSkillByte, 2);
          } },
        { "340 has no fields", BodyWriter(340), { "987 ()" } },

        { "1421 state 4 is stored but told as 0", BodyWriter(1421).u8(4).f32(60).u32(1).u32(2).u32(33), { "957 (int 0)" },
          [](const InGameState& play) {
              // The stored state and the told state differ for 4 alone among the rows: the play
              // state keeps 4 while the event says 0. The next rows pass 3 and 5 on unchanged, so
              // this is a single exception and not an upper limit.
              EXPECT_EQ(play.lotteryState, 4);
              EXPECT_EQ(play.lotteryTime, 60.0f);
              EXPECT_EQ(play.lottery.poolMoney[0], 1u);
              EXPECT_EQ(play.lottery.poolMoney[1], 2u);
              EXPECT_EQ(play.lottery.serialNumber, 33u);
          } },
        { "1421 state 3 is told", BodyWriter(1421).u8(3).f32(0).u32(0).u32(0).u32(0), { "957 (int 3)" } },
        { "1421 state 5 is told", BodyWriter(1421).u8(5).f32(0).u32(0).u32(0).u32(0), { "957 (int 5)" } },
        { "308 code 0", BodyWriter(308).u8(0), { "958 ()" } },
        { "308 code 1", BodyWriter(308).u8(1), { "959 ()" } },
        { "308 code 2", BodyWriter(308).u8(2), { "960 ()" } },
        { "308 code 3 tells nothing", BodyWriter(308).u8(3), {} },
        { "724 appends a reward", BodyWriter(724).str("Lin").u8(2).u32(10).u32(20).u32(30), { "952 (int 2, int 30)" },
          [](const InGameState& play) {
              // The preparation pushed one empty reward, so a count of 2 proves that the new one
              // is appended. The assertion leaves the check before index 1 is read from a list
              // that is too short. The event gets the kind 2 and the last number 30, not the two
              // numbers between them.
              ASSERT_EQ(play.lotteryRewards.Count(), 2);
              const LotteryReward& reward = play.lotteryRewards[1];
              EXPECT_STREQ(reward.name.Text(), "Lin");
              EXPECT_EQ(reward.kind, 2);
              EXPECT_EQ(reward.a, 10u);
              EXPECT_EQ(reward.b, 20u);
              EXPECT_EQ(reward.c, 30u);
          },
          [](InGameState& play) { play.lotteryRewards.Push(LotteryReward {}); } },
        { "685 has no fields", BodyWriter(685), { "964 ()" } },
        { "966 keeps the opening time", BodyWriter(966).f32(90), { "965 ()" },
          [](const InGameState& play) { EXPECT_EQ(play.worldBossOpenTime, 90.0f); } },
        { "383 keeps the own damage", BodyWriter(383).str("Me").u32(5000).u16(3), { "966 ()" },
          [](const InGameState& play) {
              // The field called worldBossDamage holds the name. The numbers go into the array
              // below it, the 32-bit one at index 0 and the 16-bit one at index 1.
              EXPECT_STREQ(play.worldBossDamage.Text(), "Me");
              EXPECT_EQ(play.worldBossMyDamage[0], 5000u);
              EXPECT_EQ(play.worldBossMyDamage[1], 3u);
          } },
        { "575 replaces the ranking", BodyWriter(575).u16(2).str("A").u32(9).str("B").u32(4), { "963 ()" },
          [](const InGameState& play) {
              // Names and damages are parallel lists: index 0 in both belongs to A with 9, index 1
              // to B with 4. The prepared "Old" entry has to be gone, otherwise there would be
              // three names.
              const WorldBossTopRecord& top = play.worldBossTop;
              EXPECT_EQ(top.count, 2);
              // Must be an assertion, since the next lines index the list and would read past its
              // end if an entry were missing.
              ASSERT_EQ(top.names.Count(), 2);
              EXPECT_STREQ(top.names[0].Text(), "A");
              EXPECT_STREQ(top.names[1].Text(), "B");
              // Comparing whole vectors checks the number of damages too. The outer parentheses
              // keep the comma inside the braces from splitting the macro's arguments.
              EXPECT_EQ(std::vector<uint32_t>(top.damages.begin(), top.damages.end()), (std::vector<uint32_t> { 9, 4 }));
          },
          [](InGameState& play) {
              play.worldBossTop.count = 1;
              play.worldBossTop.names.Push(KString("Old"));
              play.worldBossTop.damages.Push(1);
          } },
        { "575 with no entries empties the ranking", BodyWriter(575).u16(0), { "963 ()" },
          [](const InGameState& play) {
              // A count of 0 is a real update: the lists have to be emptied even though the body
              // brings no entries. The prepared entry makes that visible.
              EXPECT_EQ(play.worldBossTop.count, 0);
              EXPECT_TRUE(play.worldBossTop.names.IsEmpty());
              EXPECT_TRUE(play.worldBossTop.damages.IsEmpty());
          },
          [](InGameState& play) {
              play.worldBossTop.count = 1;
              play.worldBossTop.names.Push(KString("Old"));
              play.worldBossTop.damages.Push(1);
          } },

        { "55 keeps the turn table values", BodyWriter(55).u8(3).u32(250), {},
          [](const InGameState& play) {
              EXPECT_EQ(play.turnTableTimes, 3);
              EXPECT_EQ(play.turnTablePoints, 250u);
          } },
        { "1196 keeps the chances", BodyWriter(1196).u8(4), { "997 (int 4)" },
          [](const InGameState& play) { EXPECT_EQ(play.turnTableTimes, 4); } },
        { "1335 keeps the points", BodyWriter(1335).u32(99), { "998 (int 99)" },
          [](const InGameState& play) { EXPECT_EQ(play.turnTablePoints, 99u); } },
        { "326 a roll", BodyWriter(326).u8(0).u16(65535).u8(2), { "999 (float 65535, int 2)" } },
        { "326 a failed roll carries only its code", BodyWriter(326).u8(3), { "1001 (int 3)" } },
        { "442 received", BodyWriter(442).u8(0), { "1000 (int 0)" } },
        { "442 failed", BodyWriter(442).u8(2), { "1001 (int 2)" } },
        { "874 state 0 and time 0 is rewarded", BodyWriter(874).u8(2).u8(0).f32(0).u16(7), {},
          [](const InGameState& play) {
              // The phase follows from state and time together: state 0 with time 0 gives 2, state
              // 0 with time left gives 0, state 1 with time 0 gives 1, and state 1 with time left
              // leaves the phase as it was. The body order is times, state, time, value.
              EXPECT_EQ(play.wishPhase, 2u);
              EXPECT_EQ(play.wishTimes, 2);
              EXPECT_EQ(play.wishValue, 7);
              EXPECT_EQ(play.wishWellStart, uint32_t(kFeatureServerTime));
              EXPECT_EQ(play.wishWellDuration, 0u);
          },
          [](InGameState& play) {
              // Called by hand because the row also needs its own start phase. The 9 is a phase
              // that none of these messages sets, so a 2 afterwards can come only from the
              // handler.
              AtFeatureServerTime(play);
              play.wishPhase = 9;
          } },
        { "874 state 0 with time left waits", BodyWriter(874).u8(1).u8(0).f32(30.7f).u16(0), {},
          [](const InGameState& play) {
              EXPECT_EQ(play.wishPhase, 0u);
              // The exact comparison works because the same float bits travel through the body and
              // nothing is calculated with them.
              EXPECT_EQ(play.wishWellTime, 30.7f);
              // The duration drops the fraction instead of rounding: 30.7 becomes 30, while the
              // float beside it keeps the full value.
              EXPECT_EQ(play.wishWellDuration, 30u);
          },
          [](InGameState& play) { play.wishPhase = 9; } },
        { "874 state 1 with time left keeps the phase", BodyWriter(874).u8(1).u8(1).f32(30).u16(0), {},
          [](const InGameState& play) {
              EXPECT_EQ(play.wishPhase, 9u);
              EXPECT_EQ(play.wishState, 1);
          },
          [](InGameState& play) { play.wishPhase = 9; } },
        { "874 state 1 and time 0 has ended", BodyWriter(874).u8(1).u8(1).f32(0).u16(0), {},
          [](const InGameState& play) { EXPECT_EQ(play.wishPhase, 1u); }, [](InGameState& play) { play.wishPhase = 9; } },
        { "690 code 0 starts a wish", BodyWriter(690).u8(0), { "1002 (int 0)" },
          [](const InGameState& play) {
              // The body carries just the code, so the handler itself supplies the rest: it raises
              // the wishes from 3 to 4, sets 900 seconds and takes the start from the server
              // clock.
              EXPECT_EQ(play.wishTimes, 4);
              EXPECT_EQ(play.wishWellTime, 900.0f);
              EXPECT_EQ(play.wishPhase, 0u);
              EXPECT_EQ(play.wishState, 0);
              EXPECT_EQ(play.wishWellStart, uint32_t(kFeatureServerTime));
              EXPECT_EQ(play.wishWellDuration, 900u);
          },
          [](InGameState& play) {
              AtFeatureServerTime(play);
              play.wishTimes = 3;
              play.wishPhase = 2;
              play.wishState = 1;
          } },
        { "690 another code only tells", BodyWriter(690).u8(1), { "1002 (int 1)" },
          [](const InGameState& play) {
              // With a non-zero code nothing moves: the wishes stay at the prepared 3, the phase
              // at 2, and the time at its initial 0.
              EXPECT_EQ(play.wishTimes, 3);
              EXPECT_EQ(play.wishPhase, 2u);
              EXPECT_EQ(play.wishWellTime, 0.0f);
          },
          [](InGameState& play) {
              play.wishTimes = 3;
              play.wishPhase = 2;
          } },
        { "99 code 0 takes the reward", BodyWriter(99).u8(0), { "1003 (int 0)" },
          [](const InGameState& play) {
              // Taking the reward leaves state 0, time 0 and phase 2, the same combination the
              // first 874 row ends with.
              EXPECT_EQ(play.wishWellTime, 0.0f);
              EXPECT_EQ(play.wishState, 0);
              EXPECT_EQ(play.wishPhase, 2u);
          },
          [](InGameState& play) {
              play.wishWellTime = 10;
              play.wishState = 1;
          } },
        { "99 another code only tells", BodyWriter(99).u8(4), { "1003 (int 4)" },
          [](const InGameState& play) { EXPECT_EQ(play.wishWellTime, 10.0f); },
          [](InGameState& play) { play.wishWellTime = 10; } },
        { "1304 keeps the wishes", BodyWriter(1304).u8(6), { "1005 (int 6)" },
          [](const InGameState& play) { EXPECT_EQ(play.wishTimes, 6); } },
        { "672 ends the wish", BodyWriter(672), { "1004 ()" },
          [](const InGameState& play) {
              // State 1, time 0 and phase 1 match what 874 gives for a wish that has ended, so
              // both messages lead to the same picture.
              EXPECT_EQ(play.wishState, 1);
              EXPECT_EQ(play.wishPhase, 1u);
              EXPECT_EQ(play.wishWellTime, 0.0f);
          },
          [](InGameState& play) { play.wishWellTime = 10; } },
        { "1120 keeps the loan values", BodyWriter(1120).u32(1).u32(2).u32(3), {},
          [](const InGameState& play) {
              EXPECT_EQ(play.loanValues[0], 1u);
              EXPECT_EQ(play.loanValues[1], 2u);
              EXPECT_EQ(play.loanValues[2], 3u);
          } },
        { "1140 passes its byte", BodyWriter(1140).u8(1), { "1006 (int 1)" } },
        { "915 passes its byte", BodyWriter(915).u8(2), { "1007 (int 2)" } },
        { "133 changes the first two loan values", BodyWriter(133).u32(8).u32(9), { "1008 ()" },
          [](const InGameState& play) {
              EXPECT_EQ(play.loanValues[0], 8u);
              EXPECT_EQ(play.loanValues[1], 9u);
              // The body has two numbers for three places. The prepared 5 proves that the third is
              // left alone and not reset.
              EXPECT_EQ(play.loanValues[2], 5u);
          },
          [](InGameState& play) { play.loanValues[2] = 5; } },

        { "1245 code 0 feeds the left wing", BodyWriter(1245).u8(0).u8(3).u32(700), { "1024 (int 0)" },
          [](const InGameState& play) {
              // Level and experience follow the code only when it is 0. The failure row's body
              // ends after the code, so a handler must look at the code before it reads further.
              EXPECT_EQ(play.wingsLeftLevel, 3);
              EXPECT_EQ(play.wingsLeftExp, 700u);
          } },
        { "1245 a failure carries only its code", BodyWriter(1245).u8(2), { "1024 (int 2)" },
          [](const InGameState& play) { EXPECT_EQ(play.wingsLeftLevel, 0); } },
        { "229 code 0 raises the right wing", BodyWriter(229).u8(0).u8(4).u8(2), { "1025 (int 0)" },
          [](const InGameState& play) {
              EXPECT_EQ(play.wingsRightLevel, 4);
              EXPECT_EQ(play.wingsRightStage, 2);
          } },
        { "229 a failure carries only its code", BodyWriter(229).u8(1), { "1025 (int 1)" } },
        { "1011 keeps the display", BodyWriter(1011).u16(300), { "1028 ()" },
          [](const InGameState& play) { EXPECT_EQ(play.wingsDisplayId, 300); } },
        { "765 shows or hides the wings", BodyWriter(765).u8(1), { "1029 ()" },
          [](const InGameState& play) { EXPECT_EQ(play.wingsShown, 1); } },
        { "539 takes timed wings away", BodyWriter(539).u16(9), { "1030 ()" },
          [](const InGameState& play) {
              // Wings 9 have a time of 3600 and leave both the map and the list, while the
              // neighbour 7 stays in both. Removing them from just one container would fail here.
              EXPECT_EQ(play.wingsDetails.Find(9), nullptr);
              EXPECT_NE(play.wingsDetails.Find(7), nullptr);
              EXPECT_EQ(WingsSecondIds(play), (std::vector<int32_t> { 7 }));
          },
          HoldTwoWings },
        { "539 for wings with time 0 keeps them", BodyWriter(539).u16(7), { "1030 ()" },
          [](const InGameState& play) {
              // Wings 7 have a time of 0 and stay in both containers, yet the event is raised all
              // the same. The event alone does not prove that something was removed.
              EXPECT_NE(play.wingsDetails.Find(7), nullptr);
              EXPECT_EQ(WingsSecondIds(play), (std::vector<int32_t> { 7, 9 }));
          },
          HoldTwoWings },
        { "539 for wings not held still tells", BodyWriter(539).u16(8), { "1030 ()" } },
        { "218 keeps the lock and all six relics",
          BodyWriter(218).u32(5).raw({ 1, 1, 1, 1, 0, 0, 0 }).raw({ 2, 2, 2, 2, 0, 0, 0 }).raw({ 3, 3, 3, 3, 0, 0, 0 })
              .raw({ 4, 4, 4, 4, 0, 0, 0 }).raw({ 5, 5, 5, 5, 0, 0, 0 }).raw({ 6, 6, 6, 0, 0, 0, 1 }),
          {},
          [](const InGameState& play) {
              // After the 32-bit lock come six relics of seven bytes each: three single bytes and
              // a 32-bit value. Valid slots are 0 to 5; the rows below with slot 6 or 255 expect
              // neither an event nor a change.
              EXPECT_EQ(play.sheliLock, 5u);
              EXPECT_EQ(SheliText(play.sheliSlots[0]), "1/1/1/1");
              EXPECT_EQ(SheliText(play.sheliSlots[4]), "5/5/5/5");
              // The last relic's value bytes are 0, 0, 0, 1. Lowest byte first this is 0x01000000,
              // or 16777216, so the row fixes the byte order and also shows that reading is still
              // aligned at the end of the body.
              EXPECT_EQ(SheliText(play.sheliSlots[5]), "6/6/6/16777216");
          } },
        { "611 fills a relic slot", BodyWriter(611).u8(5).u8(1).u8(2).u8(3).u32(400), { "1031 ()" },
          [](const InGameState& play) { EXPECT_EQ(SheliText(play.sheliSlots[5]), "1/2/3/400"); } },
        { "611 for slot 6 changes nothing", BodyWriter(611).u8(6).u8(1).u8(2).u8(3).u32(400), {},
          [](const InGameState& play) { EXPECT_EQ(SheliText(play.sheliSlots[2]), "1/2/3/4"); }, FillSheliSlot },
        { "1364 adds relic experience", BodyWriter(1364).u8(2).u8(9).u8(8).u8(7).u32(6), { "1032 ()" },
          [](const InGameState& play) { EXPECT_EQ(SheliText(play.sheliSlots[2]), "9/8/7/6"); }, FillSheliSlot },
        { "1364 for slot 255 changes nothing", BodyWriter(1364).u8(255).u8(9).u8(8).u8(7).u32(6), {} },
        { "25 clears a relic slot", BodyWriter(25).u8(2), { "1033 ()" },
          [](const InGameState& play) { EXPECT_EQ(SheliText(play.sheliSlots[2]), "0/0/0/0"); }, FillSheliSlot },
        { "25 for slot 6 changes nothing", BodyWriter(25).u8(6), {},
          [](const InGameState& play) { EXPECT_EQ(SheliText(play.sheliSlots[2]), "1/2/3/4"); }, FillSheliSlot },
        { "742 keeps the relic lock", BodyWriter(742).u32(12), { "1034 ()" },
          [](const InGameState& play) { EXPECT_EQ(play.sheliLock, 12u); } },
        { "958 replaces the VIP values", BodyWriter(958).u8(1).u8(2).u8(2).u16(10).u32(100).u16(11).u32(110),
          { "1069 ()" },
          [](const InGameState& play) {
              EXPECT_EQ(play.vuskVipInfo[0], 1);
              EXPECT_EQ(play.vuskVipInfo[1], 2);
              // The body holds two bytes, a count of 2 and then pairs of a 16-bit key and a 32-bit
              // value. The prepared key 3 would make the count 3 if the new values were merged
              // into the old ones.
              EXPECT_EQ(play.vuskVipItems.Count(), 2);
              EXPECT_EQ(play.vuskVipItems.FindValue(10), 100u);
              EXPECT_EQ(play.vuskVipItems.FindValue(11), 110u);
          },
          [](InGameState& play) { play.vuskVipItems.Set(3, 30); } },
    };
    return cases;
}

// Same row layout as the feature table, but these rows check the trace alone and need no
// preparation.
const std::vector<HandlerCase>& AccountCases()
{
    static const std::vector<HandlerCase> cases = {
        { "427 passes the code", BodyWriter(427).u8(7), { "580 (int 7)" } },
        { "1201 is the same handler as 427", BodyWriter(1201).u8(7), { "580 (int 7)" } },
        { "653 passes its text", BodyWriter(653).str("ok"), { "581 (string \"ok\")" } },
        { "586 passes its text", BodyWriter(586).str("mail"), { "582 (string \"mail\")" } },
    };
    return cases;
}

TEST_F(FeatureEventMessages, EveryCaseOfTheFeatureEvents)
{
    for (const HandlerCase& row : FeatureEventCases()) {
        // Has to come before Run, because a row's preparation sets its own time inside it. Without
        // this line the time of a 917 row would carry over to the rows after it.
        services.serverTime = 0;
        Run(row);
        // Resetting at teardown would be too late: 1274 checks the same two flags directly after
        // 1436, and with leftovers it would pass even if its handler did nothing.
        BackToLoginRequested = false;
        KeyInputBlocked = false;
        // The 652 row leaves this set, and no row but 212 turns it off.
        InTianGong = false;
    }
}

TEST_F(FeatureEventMessages, EveryCaseOfTheAccountReplies)
{
    for (const HandlerCase& row : AccountCases())
        Run(row);
}

// The rows can show just that 427 and 1201 behave alike. Comparing the entries of the dispatch
// table proves that both ids lead to the same handler and not to two copies.
TEST_F(FeatureEventMessages, TheIdsOfOneSharedHandlerRunOneHandler)
{
    InGameState& play = GetInGameState();
    EXPECT_EQ(play.messageHandlers.entries[427], play.messageHandlers.entries[1201]);
    // Needed beside the comparison above, since two unregistered ids would be equal as well, both
    // being null.
    EXPECT_NE(play.messageHandlers.entries[427], nullptr);
}

// A body may be longer than the handler's fields. The two bytes after the 32-bit 9 neither change
// the stored value nor get mixed into it.
TEST_F(FeatureEventMessages, BytesBehindTheFieldsAreIgnored)
{
    Dispatch(BodyWriter(1422).u32(9).u8(1).u8(2));
    EXPECT_EQ(GetInGameState().uiOptionFlags, 9u);
}

// The message is spelled out byte by byte, without BodyWriter. If the writer and the reader shared
// a wrong byte order, the rows above would still pass, but this test would not.
TEST_F(FeatureEventMessages, AGoldenBodyOf559)
{
    // 559 = 0x022F; byte a 4, u32 b 0x01020304.
    Dispatch({ 0x2F, 0x02, 0x04, 0x04, 0x03, 0x02, 0x01 });
    EXPECT_EQ(services.trace, (std::vector<std::string> { "60 (int 16909060, int 4)" }));
}

// Message 54 drops one name from the cache by its id. The second entry, 5, is there to show that
// the rest of the cache survives, and the empty trace shows that forgetting a name raises no
// event.
TEST_F(FeatureEventMessages, AForgottenUnitNameIsAskedForAgain)
{
    EnterPlay();
    UnitNameCache.FindOrAdd(0x01020304).name = "Lin";
    UnitNameCache.FindOrAdd(5).name = "Bo";
    Dispatch(BodyWriter(54).u32(0x01020304));
    EXPECT_EQ(UnitNameCache.Find(0x01020304), nullptr);
    EXPECT_NE(UnitNameCache.Find(5), nullptr);
    EXPECT_TRUE(services.trace.empty());
    // The cache is not part of the play state, so the entry this test added has to be removed by
    // hand or later tests would find it.
    RemoveUnitNameCache(5);
}
