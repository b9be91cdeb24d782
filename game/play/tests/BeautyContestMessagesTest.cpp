// The two beauty contests: the same eleven messages for each, under ids and
// events of its own, on its own record.

#include "HandlerCases.h"

using loopback::BodyWriter;

namespace {

// Adds nothing to PlayStateFixture; it gives the two tests below a suite name of their own.
class BeautyContestMessages : public PlayStateFixture { };

// One contest's ids and events, in the order of the messages' meanings.
struct ContestUnderTest {
    // Goes in front of the row names, so a failure tells which contest's table it came from.
    const char* label;
    // Pointers to members pick the record inside a given FeatureModel, so one set of rows can
    // serve both contests. otherRecord names the one that must stay as it was.
    SelBeautInfo FeatureModel::*record;
    SelBeautInfo FeatureModel::*otherRecord;
    // Paired by position: ids[i] is the message and events[i] the event it is expected to fire.
    // The index is the meaning AddContestCases gives it, 0 for the whole state up to 10 for the
    // continuing banker, so reordering one array alone breaks the pairing.
    uint16_t ids[11];
    int32_t events[11];
};

// Read across the two lists: message 341 stands at index 4, the vote result, and must fire 911,
// also at index 4.
constexpr ContestUnderTest kFirstContest {
    "first", &FeatureModel::selBeaut, &FeatureModel::selBeautV,
    { 1209, 454, 688, 419, 341, 668, 1049, 101, 998, 280, 808 },
    { 909, 908, 918, 912, 911, 916, 917, 913, 907, 910, 914 },
};
constexpr ContestUnderTest kSecondContest {
    "V", &FeatureModel::selBeautV, &FeatureModel::selBeaut,
    { 747, 1086, 125, 292, 1435, 657, 1065, 242, 1272, 86, 1282 },
    { 972, 971, 973, 974, 978, 981, 982, 979, 975, 977, 980 },
};

// The trace text of an event fired without arguments; 909 becomes "909 ()".
std::string Bare(int32_t event)
{
    return std::to_string(event) + " ()";
}

// A contest with every field set: draw bytes 1..8, results 9..12.
void FillContest(SelBeautInfo& contest)
{
    // The two values differ, 5 and 6, so a row can tell which of them a message cleared and which
    // it kept.
    contest.mainName = "Banker";
    contest.mainValue = 5;
    contest.mainValue2 = 6;
    contest.remainTime = 40;
    // This candidate shows whether a later list replaces the old one or is appended to it.
    contest.prepareBankers.Push(SelBeautCandidate { KString("Old"), 1 });
    for (int32_t i = 0; i < 3; ++i) {
        contest.groupMoneys[i] = 100 + i;
        contest.myMoneys[i] = 200 + i;
    }
    for (int32_t i = 0; i < 8; ++i)
        contest.randInfo[i] = uint8_t(i + 1);
    for (int32_t i = 0; i < 4; ++i)
        contest.randResult[i] = uint8_t(9 + i);
    // Nonzero, so that a handler's reset to 0 is visible.
    contest.tick = 1;
    contest.voteStarted = 1;
}

// Flattens the list to "name=value" strings in list order, so one vector comparison covers length,
// order, names and values.
std::vector<std::string> Candidates(const SelBeautInfo& contest)
{
    std::vector<std::string> names;
    for (const SelBeautCandidate& candidate : contest.prepareBankers)
        names.push_back(std::string(candidate.name.Text()) + "=" + std::to_string(candidate.value));
    return names;
}

// Row names live as long as the table.
const char* Name(const ContestUnderTest& contest, const char* what)
{
    // The vector owns pointers rather than strings: when it grows, the pointers move but the
    // strings stay put, and the c_str() results handed out earlier remain valid. With plain
    // strings, a short text stored inside the string object would move with it.
    static std::vector<std::unique_ptr<std::string>> names;
    names.push_back(std::make_unique<std::string>(std::string(contest.label) + " contest: " + what));
    return names.back()->c_str();
}

// Appends one contest's rows. A row gives its name, the message body, the expected event trace,
// then optionally a check of the state afterwards and a setup that runs on the state beforehand.
void AddContestCases(std::vector<HandlerCase>& cases, const ContestUnderTest& c)
{
    // The row lambdas run after this function has returned, so they hold copies of these member
    // pointers and not a reference to a local.
    const auto mine = c.record;
    const auto other = c.otherRecord;
    // Catches a handler that writes to the wrong contest. It expects an unfilled record, so it
    // belongs in rows without a setup that fills the other one.
    auto untouched = [other](const InGameState& play) {
        EXPECT_TRUE((play.*other).mainName.IsEmpty());
        EXPECT_EQ((play.*other).tick, 0);
    };
    cases.push_back({ Name(c, "whole state"),
                      BodyWriter(c.ids[0]).str("Lin").u64(0x8000000000000001ull).f32(75.5f).u64(1).u64(2).u64(3).u64(4),
                      { Bare(c.events[0]) },
                      [mine, untouched](const InGameState& play) {
                          // After the name, value and time, the four trailing numbers are three
                          // group stakes and then the second value: 1, 2 and 3 go to groupMoneys
                          // and 4 to mainValue2. The main value has its top and bottom bits set,
                          // so a read cut to 32 bits or passed through a double would not compare
                          // equal.
                          const SelBeautInfo& contest = play.*mine;
                          EXPECT_STREQ(contest.mainName.Text(), "Lin");
                          EXPECT_EQ(contest.mainValue, 0x8000000000000001ull);
                          EXPECT_EQ(contest.remainTime, 75.5f);
                          EXPECT_EQ(contest.groupMoneys[0], 1u);
                          EXPECT_EQ(contest.groupMoneys[2], 3u);
                          EXPECT_EQ(contest.mainValue2, 4u);
                          untouched(play);
                      } });
    cases.push_back({ Name(c, "banker's data clears the second value and keeps the time"),
                      BodyWriter(c.ids[1]).str("Bo").u64(77), { Bare(c.events[1]) },
                      [mine](const InGameState& play) {
                          // The body carries a name and one value. From the filled record,
                          // mainValue2 must drop from 6 to 0 while the 40 of remainTime stays.
                          const SelBeautInfo& contest = play.*mine;
                          EXPECT_STREQ(contest.mainName.Text(), "Bo");
                          EXPECT_EQ(contest.mainValue, 77u);
                          EXPECT_EQ(contest.mainValue2, 0u);
                          EXPECT_EQ(contest.remainTime, 40.0f);
                      },
                      [mine](InGameState& play) { FillContest(play.*mine); } });
    cases.push_back({ Name(c, "candidate list replaced"), BodyWriter(c.ids[2]).u8(2).str("A").u64(1).str("B").u64(2),
                      { Bare(c.events[2]) },
                      [mine](const InGameState& play) {
                          // The body starts with a count byte, here 2, followed by that many name
                          // and value pairs. "Old=1" from the setup has to be gone.
                          EXPECT_EQ(Candidates(play.*mine), (std::vector<std::string> { "A=1", "B=2" }));
                      },
                      [mine](InGameState& play) { FillContest(play.*mine); } });
    cases.push_back({ Name(c, "empty candidate list"), BodyWriter(c.ids[2]).u8(0), { Bare(c.events[2]) },
                      [mine](const InGameState& play) { EXPECT_TRUE((play.*mine).prepareBankers.IsEmpty()); },
                      [mine](InGameState& play) { FillContest(play.*mine); } });
    cases.push_back({ Name(c, "player's stakes"), BodyWriter(c.ids[3]).u64(7).u64(8).u64(9), { Bare(c.events[3]) },
                      [mine, untouched](const InGameState& play) {
                          const SelBeautInfo& contest = play.*mine;
                          EXPECT_EQ(contest.myMoneys[0], 7u);
                          EXPECT_EQ(contest.myMoneys[1], 8u);
                          EXPECT_EQ(contest.myMoneys[2], 9u);
                          untouched(play);
                      } });
    cases.push_back({ Name(c, "vote result info"),
                      BodyWriter(c.ids[4]).raw({ 21, 22, 23, 24 }).raw({ 31, 32, 33, 34, 35, 36, 37, 38 }),
                      { Bare(c.events[4]) },
                      [mine](const InGameState& play) {
                          const SelBeautInfo& contest = play.*mine;
                          // On the wire the four result bytes come before the eight draw bytes.
                          // The ranges 21 to 24 and 31 to 38 do not overlap, so swapped arrays
                          // would fail here.
                          EXPECT_EQ(contest.randResult[0], 21);
                          EXPECT_EQ(contest.randResult[3], 24);
                          EXPECT_EQ(contest.randInfo[0], 31);
                          EXPECT_EQ(contest.randInfo[7], 38);
                          // The message also brings tick to 1, and the clearing message below sets
                          // it back to 0.
                          EXPECT_EQ(contest.tick, 1);
                      } });
    cases.push_back({ Name(c, "vote begins"), BodyWriter(c.ids[5]), { Bare(c.events[5]) },
                      [mine](const InGameState& play) { EXPECT_EQ((play.*mine).voteStarted, 1); } });
    cases.push_back({ Name(c, "vote ends"), BodyWriter(c.ids[6]), { Bare(c.events[6]) },
                      [mine](const InGameState& play) { EXPECT_EQ((play.*mine).voteStarted, 0); },
                      [mine](InGameState& play) { (play.*mine).voteStarted = 1; } });
    cases.push_back({ Name(c, "result cleared keeps half the draw, the time and the candidates"),
                      BodyWriter(c.ids[7]), { Bare(c.events[7]) },
                      [mine](const InGameState& play) {
                          // Starts from the filled record, so a field that survives shows its
                          // filled value: mainValue2 stays 6, the time 40 and the candidate "Old".
                          const SelBeautInfo& contest = play.*mine;
                          EXPECT_TRUE(contest.mainName.IsEmpty());
                          EXPECT_EQ(contest.mainValue, 0u);
                          EXPECT_EQ(contest.mainValue2, 6u);
                          EXPECT_EQ(contest.remainTime, 40.0f);
                          EXPECT_EQ(Candidates(contest), (std::vector<std::string> { "Old=1" }));
                          for (int32_t i = 0; i < 3; ++i) {
                              EXPECT_EQ(contest.groupMoneys[i], 0u);
                              EXPECT_EQ(contest.myMoneys[i], 0u);
                          }
                          const std::vector<int32_t> draw(std::begin(contest.randInfo), std::end(contest.randInfo));
                          // The filled draw is 1 to 8. Its first four bytes are zeroed and 5 to 8
                          // remain, whereas the four result bytes, 9 to 12, are wiped completely.
                          EXPECT_EQ(draw, (std::vector<int32_t> { 0, 0, 0, 0, 5, 6, 7, 8 }));
                          const std::vector<int32_t> result(std::begin(contest.randResult), std::end(contest.randResult));
                          EXPECT_EQ(result, (std::vector<int32_t> { 0, 0, 0, 0 }));
                          EXPECT_EQ(contest.tick, 0);
                          EXPECT_EQ(contest.voteStarted, 0);
                      },
                      [mine](InGameState& play) { FillContest(play.*mine); } });
    cases.push_back({ Name(c, "set-banker answer"), BodyWriter(c.ids[8]).u8(3),
                      { std::to_string(c.events[8]) + " (int 3)" } });
    // 250 does not fit a signed byte: reading it as one would give -6 in the trace, so this pins
    // the answer as unsigned.
    cases.push_back({ Name(c, "vote answer"), BodyWriter(c.ids[9]).u8(250),
                      { std::to_string(c.events[9]) + " (int 250)" } });
    cases.push_back({ Name(c, "banker continues"), BodyWriter(c.ids[10]), { Bare(c.events[10]) } });
}

} // namespace

// Built on the first call and kept for the rest of the run. Each contest adds twelve rows for its
// eleven messages, because the candidate list is tried both filled and empty.
const std::vector<HandlerCase>& BeautyContestCases()
{
    static const std::vector<HandlerCase> cases = [] {
        std::vector<HandlerCase> rows;
        AddContestCases(rows, kFirstContest);
        AddContestCases(rows, kSecondContest);
        return rows;
    }();
    return cases;
}

TEST_F(BeautyContestMessages, EveryCaseOfBothContests)
{
    for (const HandlerCase& row : BeautyContestCases())
        Run(row);
}

// Sends two messages to the same state, which a single table row does not do. The ids are the
// first contest's vote result, 341, and its clear, 101.
TEST_F(BeautyContestMessages, ADrawReadAfterAClearKeepsItsSecondHalf)
{
    EnterPlay();
    Dispatch(BodyWriter(341).raw({ 1, 2, 3, 4 }).raw({ 10, 20, 30, 40, 50, 60, 70, 80 }));
    Dispatch(BodyWriter(101));
    const SelBeautInfo& contest = GetInGameState().selBeaut;
    // Index 5 is in the half that survives, so the 60 is still there; index 2 held 30 and is now
    // 0. The second contest's draw was not written at all.
    EXPECT_EQ(contest.randInfo[5], 60);
    EXPECT_EQ(contest.randInfo[2], 0);
    EXPECT_EQ(GetInGameState().selBeautV.randInfo[5], 0);
}
