// The achievement messages (240, 1124, 911, 1383, 1370, 301, 520).

#include "HandlerCases.h"

#include <algorithm>
#include <string>
#include <vector>

using loopback::BodyWriter;

namespace {

class AchievementMessages : public PlayStateFixture { };

// The record is always complete, so the third field of an expected line is 1 in every case that
// starts from such records.
AchievementInfo AchievementOf(uint16_t id, uint64_t completeTime, uint8_t rewarded = 0)
{
    AchievementInfo info;
    info.achievementId = id;
    info.completeTime = completeTime;
    info.complete = 1;
    info.rewarded = rewarded;
    return info;
}

// "id@time c r" per achievement, in list order.
std::vector<std::string> AchievementLines(const KArray<AchievementInfo>& list)
{
    std::vector<std::string> lines;
    for (const AchievementInfo& info : list)
        lines.push_back(std::to_string(info.achievementId) + "@" + std::to_string(info.completeTime) + " "
                        + std::to_string(info.complete) + " " + std::to_string(info.rewarded));
    return lines;
}

// "id: step=value/max+hasMax ..." per counter record.
std::vector<std::string> CounterLines(const KArray<AchievementInfo>& list)
{
    std::vector<std::string> lines;
    for (const AchievementInfo& info : list) {
        std::string line = std::to_string(info.achievementId) + ":";
        for (const AchievementStep& step : info.steps)
            line += " " + std::to_string(step.stepId) + "=" + std::to_string(step.value) + "/"
                    + std::to_string(step.maxValue) + "+" + std::to_string(step.hasMax);
        lines.push_back(line);
    }
    return lines;
}

// Steps are pushed in the order given and a repeated step id is kept, which the 1383 case with two
// steps of id 1 relies on.
AchievementInfo CounterOf(uint16_t id, std::initializer_list<AchievementStep> steps)
{
    AchievementInfo info;
    info.achievementId = id;
    for (const AchievementStep& step : steps)
        info.steps.Push(step);
    return info;
}

// The ids are sorted, so the expected lists do not depend on the order in which the container
// walks its nodes. Each taken reward must be stored with the value 1, which is checked here for
// every case that uses the helper.
std::vector<uint16_t> PointIds(const InGameState& play)
{
    std::vector<uint16_t> ids;
    for (const auto& node : play.achievementPoints) {
        EXPECT_EQ(node.value, 1);
        ids.push_back(node.key);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

} // namespace

// Each row gives a name, the message to send, the events expected and a check of the state. An
// optional last function fills the state before the message arrives; without it the row starts
// from what entering play leaves. The table is built once, on the first call, and handed out by
// reference.
const std::vector<HandlerCase>& AchievementCases()
{
    static const std::vector<HandlerCase> cases = {
        { "240 replaces the list, the latest first; reward state 0 is rewarded",
          BodyWriter(240).u16(3).u16(1).u64(10).u8(0).u16(2).u64(30).u8(1).u16(3).u64(20).u8(2), { "770 ()" },
          [](const InGameState& play) {
              // The times 30, 20 and 10 give the order 2, 3, 1. Only achievement 1 came with
              // reward state 0, so it alone ends in 1; the states 1 and 2 both read as not
              // rewarded. The held 9@99 would sort first if the old list survived.
              EXPECT_EQ(AchievementLines(play.achievements),
                        (std::vector<std::string> { "2@30 1 0", "3@20 1 0", "1@10 1 1" }));
          },
          [](InGameState& play) { play.achievements.Push(AchievementOf(9, 99)); } },
        { "1124 adds a second record of a held id and sorts", BodyWriter(1124).u16(5).u64(40), { "771 (int 5)" },
          [](const InGameState& play) {
              // The old record of id 5 is neither replaced nor merged: it keeps its time 20 and
              // its reward flag, while the new one starts unrewarded. Time 40 puts the new record
              // ahead of both held ones.
              EXPECT_EQ(AchievementLines(play.achievements),
                        (std::vector<std::string> { "5@40 1 0", "5@20 1 1", "6@10 1 0" }));
          },
          [](InGameState& play) {
              play.achievements.Push(AchievementOf(5, 20, 1));
              play.achievements.Push(AchievementOf(6, 10));
          } },
        { "911 replaces the counters; steps have no maximum",
          BodyWriter(911).u16(2).u16(7).u8(2).u16(1).u32(5).u16(2).u32(6).u16(8).u8(0), { "770 ()" },
          [](const InGameState& play) {
              // In "1=5/0+0" step 1 has the value 5, the maximum 0 and no hasMax. Achievement 8 is
              // sent with no steps and still gets a record, and the held record 9 is gone.
              EXPECT_EQ(CounterLines(play.achievementCounters),
                        (std::vector<std::string> { "7: 1=5/0+0 2=6/0+0", "8:" }));
          },
          [](InGameState& play) { play.achievementCounters.Push(CounterOf(9, {})); } },
        { "1383 updates every step with the id, keeping hasMax",
          BodyWriter(1383).u16(7).u16(1).u32(50).u32(60), { "770 ()" },
          [](const InGameState& play) {
              // Both steps of id 1 take the value 50 and the maximum 60. The first keeps hasMax 0
              // and the last keeps 1, so an update never raises the flag by itself; step 2 lies
              // between them and stays as it was.
              EXPECT_EQ(CounterLines(play.achievementCounters),
                        (std::vector<std::string> { "7: 1=50/60+0 2=3/0+0 1=50/60+1" }));
          },
          [](InGameState& play) {
              // A step is written as id, value, maximum, hasMax, so the last one starts as
              // 1=2/9+1.
              play.achievementCounters.Push(CounterOf(7, { { 1, 1, 0, 0 }, { 2, 3, 0, 0 }, { 1, 2, 9, 1 } }));
          } },
        { "1383 appends a step the record lacks", BodyWriter(1383).u16(7).u16(4).u32(50).u32(60), { "770 ()" },
          [](const InGameState& play) {
              // A step made by the message gets hasMax 1, whereas a step that was already there
              // keeps the flag it had.
              EXPECT_EQ(CounterLines(play.achievementCounters),
                        (std::vector<std::string> { "7: 1=1/0+0 4=50/60+1" }));
          },
          [](InGameState& play) { play.achievementCounters.Push(CounterOf(7, { { 1, 1, 0, 0 } })); } },
        { "1383 for a new achievement appends a record", BodyWriter(1383).u16(8).u16(4).u32(50).u32(60), { "770 ()" },
          [](const InGameState& play) {
              // The new record goes behind the held ones, and achievement 7 is untouched although
              // it too is a counter record.
              EXPECT_EQ(CounterLines(play.achievementCounters),
                        (std::vector<std::string> { "7: 1=1/0+0", "8: 4=50/60+1" }));
          },
          [](InGameState& play) { play.achievementCounters.Push(CounterOf(7, { { 1, 1, 0, 0 } })); } },
        { "1370 result 0 marks the first record rewarded", BodyWriter(1370).u16(5).u8(0), { "772 (int 0)" },
          [](const InGameState& play) {
              // Two records may share an id, as 1124 adds without looking for a held one. Only the
              // first in list order, 5@20, is marked; 5@10 still reads as not rewarded.
              EXPECT_EQ(AchievementLines(play.achievements),
                        (std::vector<std::string> { "5@20 1 1", "5@10 1 0" }));
          },
          [](InGameState& play) {
              play.achievements.Push(AchievementOf(5, 20));
              play.achievements.Push(AchievementOf(5, 10));
          } },
        { "1370 result 0 for an achievement not held still reports", BodyWriter(1370).u16(4).u8(0), { "772 (int 0)" },
          [](const InGameState& play) {
              // The event carries the result and not the id, so it reads the same whether or not a
              // record was found.
              EXPECT_EQ(AchievementLines(play.achievements), (std::vector<std::string> { "5@20 1 0" }));
          },
          [](InGameState& play) { play.achievements.Push(AchievementOf(5, 20)); } },
        { "1370 another result changes nothing", BodyWriter(1370).u16(5).u8(3), { "772 (int 3)" },
          [](const InGameState& play) {
              // Id 5 is held here, so it is the result 3 alone that keeps the record from being
              // marked.
              EXPECT_EQ(AchievementLines(play.achievements), (std::vector<std::string> { "5@20 1 0" }));
          },
          [](InGameState& play) { play.achievements.Push(AchievementOf(5, 20)); } },
        { "301 result 0 takes the point reward", BodyWriter(301).u16(12).u8(0), { "772 (int 0)" },
          [](const InGameState& play) { EXPECT_EQ(PointIds(play), (std::vector<uint16_t> { 3, 12 })); },
          [](InGameState& play) { play.achievementPoints.Set(3, 1); } },
        { "301 another result changes nothing", BodyWriter(301).u16(12).u8(1), { "772 (int 1)" },
          [](const InGameState& play) { EXPECT_TRUE(PointIds(play).empty()); } },
        { "520 replaces the point rewards", BodyWriter(520).u8(2).u16(4).u16(9), {},
          [](const InGameState& play) { EXPECT_EQ(PointIds(play), (std::vector<uint16_t> { 4, 9 })); },
          [](InGameState& play) { play.achievementPoints.Set(3, 1); } },
        { "520 with count 0 empties them", BodyWriter(520).u8(0), {},
          [](const InGameState& play) { EXPECT_TRUE(PointIds(play).empty()); },
          [](InGameState& play) { play.achievementPoints.Set(3, 1); } },
    };
    return cases;
}

TEST_F(AchievementMessages, EveryCaseOfTheAchievementMessages)
{
    // A new case needs only a row in the table above.
    for (const HandlerCase& row : AchievementCases())
        Run(row);
}

TEST_F(AchievementMessages, EnteringPlayEmptiesTheAchievementsCountersAndPoints)
{
    InGameState& play = EnterPlay();
    // The three messages fill the three containers in turn: 240 the list, 1383 the counters,
    // because it appends a record for an unknown achievement, and 520 the point rewards.
    Dispatch(BodyWriter(240).u16(1).u16(1).u64(10).u8(0));
    Dispatch(BodyWriter(1383).u16(8).u16(4).u32(50).u32(60));
    Dispatch(BodyWriter(520).u8(1).u16(4));
    // Play is entered a second time on the same object, so the reference stays good and whatever
    // is left in the containers would be seen below.
    play.Enter();
    EXPECT_TRUE(play.achievements.IsEmpty());
    EXPECT_TRUE(play.achievementCounters.IsEmpty());
    EXPECT_EQ(play.achievementPoints.Count(), 0);
}
