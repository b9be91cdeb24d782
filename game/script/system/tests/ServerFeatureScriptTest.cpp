// The exam, account reward, safety password, validation code, activity,
// bounty and betting game script functions through their case files and
// golden request table, on the real play state: server bodies are fed
// through its handlers, its frame runs the timers, and the activity tables
// are loaded from files. The choice, description and sum helpers are tested
// directly.
#include "ActivityTables.h"
#include "ClientState.h"
#include "EnumNameTable.h"
#include "EventArg.h"
#include "InGameState.h"
#include "KUnit.h"
#include "NetMessage.h"
#include "PlatClock.h"
#include "PlayScriptCases.h"
#include "ScriptHost.h"
#include "ServerFeatureScriptApi.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace server_feature_cases {

// The play clock has run 100 seconds and stands.
class FeaturePlayBacking final : public StoppedClockBacking {
public:
    using StoppedClockBacking::StoppedClockBacking;

    float RunningTime() const override { return 100; }
};

// The activity tables have no free operation: the borrowed lists go first.
void EmptyActivityTables()
{
    // Each list that borrows entries goes before the list that owns them: days and weeks before
    // ActivityList, shown degrees before ActiveDegreeList, open rewards before ActiveRewardList.
    // Freeing an owner first would leave the borrowing list pointing at freed entries.
    ActivityDayList.clearAndFree();
    ActivityWeekList.clearAndFree();
    ActivityList.clearAndFree();
    CurrentActivityIds.Empty();
    ActiveDegreeShownList.clearAndFree();
    ActiveDegreeList.clearAndFree();
    ActiveRewardOpenList.clearAndFree();
    ActiveRewardList.clearAndFree();
}

class ServerFeatureScriptTest : public PlayScriptCaseTest<FeaturePlayBacking> {
protected:
    ServerFeatureScriptTest()
        : PlayScriptCaseTest({ ExamAccountScriptRows(), PassWordScriptRows(), ActivityScriptRows(),
                               XuanShangScriptRows(), SelBeautScriptRows() })
    {
    }

    void SetUp() override
    {
        // The fake goes in before the base set-up, so whatever that reads from the clock is
        // already the fake's. Ownership passes to InstallClock; the raw pointer is kept only to
        // set the time from the cases.
        auto fake = std::make_unique<plat::FakeClock>();
        clock = fake.get();
        previousClock = plat::InstallClock(std::move(fake));
        PlayScriptCaseTest::SetUp();
    }
    void TearDown() override
    {
        // Reverse of SetUp: the base is torn down while the fake clock still stands. Once the
        // previous clock is back, `clock` must not be used.
        PlayScriptCaseTest::TearDown();
        plat::InstallClock(std::move(previousClock));
    }

    void ResetOwn() override
    {
        // The flag and the tables are global, so without this a case would see what an earlier one
        // left behind.
        PasswordEntryFlag() = false;
        EmptyActivityTables();
        // Takes back the day a "weekday" line may have set.
        clock->now = plat::LocalTime {};
    }

    // Rows separated by "|" written as a table file and loaded.
    void LoadTable(const std::string& name, const std::string& rows, void (*load)(const char*))
    {
        // One character becomes two, so the search goes on at `at + 2`, just behind the inserted
        // line end. "a|b" turns into "a\r\nb", and the next search starts at the b.
        std::string text = rows;
        for (size_t at = text.find('|'); at != std::string::npos; at = text.find('|', at + 2))
            text.replace(at, 1, "\r\n");
        // The last row gets a line end too, so a single row without any "|" still makes a complete
        // line. Loading the same table again in a later case writes over the file of that name.
        folder.Write(name + ".csv", text + "\r\n");
        load(folder.Path(name).c_str());
    }

    // The model a "given" line describes.
    bool GivenOwn(const std::string& what, std::istream& in) override
    {
        InGameState& play = GetInGameState();
        std::string rest;
        // Skips the blanks after the word and takes the whole remaining line, so table rows may
        // hold spaces. A word without an argument, such as "player", leaves `rest` empty.
        std::getline(in >> std::ws, rest);
        if (what == "player") {
            Player();
        } else if (what == "playtick") {
            // One frame of the play state.
            play.Tick(std::stof(rest));
        } else if (what == "weekday") {
            // 0 Sunday .. 6 Saturday, as the local clock gives it.
            clock->now.dayOfWeek = std::stoi(rest);
        } else if (what == "activities") {
            LoadTable("activity", rest, LoadActivityTable);
        } else if (what == "degrees") {
            LoadTable("degree", rest, LoadActiveDegreeTable);
        } else if (what == "rewards") {
            LoadTable("reward", rest, LoadActiveRewardTable);
        } else {
            // Tells the caller that the word is none of this fixture's, with no play state
            // touched.
            return false;
        }
        return true;
    }

    TempFolder folder;
    // Borrowed from the installed clock; valid between SetUp and TearDown.
    plat::FakeClock* clock { nullptr };
    // Owns the displaced clock while the fake is in place.
    std::unique_ptr<plat::ClockLayer> previousClock;
};

TEST_F(ServerFeatureScriptTest, ExamAndRewardCasesHold)
{
    // Comparing with an empty list, rather than testing a flag, makes a failure print the entries
    // that came back.
    EXPECT_EQ(Cases("exam_reward.txt"), Results {});
}

TEST_F(ServerFeatureScriptTest, PasswordCasesHold)
{
    EXPECT_EQ(Cases("password.txt"), Results {});
}

TEST_F(ServerFeatureScriptTest, ActivityCasesHold)
{
    EXPECT_EQ(Cases("activity.txt"), Results {});
}

TEST_F(ServerFeatureScriptTest, BountyCasesHold)
{
    EXPECT_EQ(Cases("bounty.txt"), Results {});
}

TEST_F(ServerFeatureScriptTest, BettingCasesHold)
{
    EXPECT_EQ(Cases("betting.txt"), Results {});
}

TEST_F(ServerFeatureScriptTest, EverySendingRowSendsItsGoldenBody)
{
    EXPECT_EQ(GoldenRequests("feature_requests.txt"), Results {});
}

TEST_F(ServerFeatureScriptTest, EveryRowHasACase)
{
    // A new case file has to be named here as well, or a row covered only by it is reported as
    // having no case.
    EXPECT_EQ(RowsWithoutACase({ "exam_reward.txt", "password.txt", "activity.txt", "bounty.txt", "betting.txt",
                                 "feature_requests.txt" }),
              Results {});
}

// The budgeted password requests, one per ordering class: budget before
// the guard spends it outside play; the 101st call in a window is silent.
TEST_F(ServerFeatureScriptTest, TheHundredAndFirstPasswordCallSendsNothing)
{
    // State 4 is play, which the guard wants before a request goes out.
    h.setState(4);
    for (int32_t i = 0; i < 100; ++i)
        h.lua("PassWord.forgetPwd()");
    EXPECT_EQ(h.sent.size(), 100u);
    // Empties the record, so that the silence of the next call shows as an empty list instead of a
    // count that stayed at 100.
    h.clear();
    EXPECT_EQ(h.lua("return PassWord.forgetPwd()"), Results {});
    EXPECT_EQ(h.sent, Results {});
    // Just over one second of frame time opens a new window, and the same call sends again.
    h.tick(1.01f);
    h.lua("PassWord.forgetPwd()");
    // The message number, low byte first: 0x032E is 814. The request has no further body.
    EXPECT_EQ(h.sent, Results { "2E 03" });
}

// One call of SaveRewardChoice: the picks before it, the limit and position passed, the answer
// expected and the picks after it.
struct ChoiceCase {
    const char* what;
    std::vector<uint8_t> chosen;
    int32_t most;
    int32_t position;
    bool saved;
    std::vector<uint8_t> after;
};

TEST(RewardChoice, SavesUpToTheMostInPickOrderWithoutTestingRepeats)
{
    // The limit counts picks, not different positions. With { 0, 0 } and a limit of 2 the list is
    // full, so position 1 is refused and the list stays as it was. A position is stored as one
    // byte: 258 - 256 leaves 2.
    const ChoiceCase cases[] = {
        { "a first pick", {}, 2, 0, true, { 0 } },
        { "a repeat", { 0 }, 2, 0, true, { 0, 0 } },
        { "the third of two", { 0, 0 }, 2, 1, false, { 0, 0 } },
        { "no choice allowed", {}, 0, 1, false, {} },
        { "the low byte of a wide position", { 5 }, 3, 258, true, { 5, 2 } },
    };
    for (const ChoiceCase& c : cases) {
        KArray<uint8_t> chosen;
        for (uint8_t pick : c.chosen)
            chosen.Push(pick);
        EXPECT_EQ(SaveRewardChoice(chosen, uint8_t(c.most), c.position), c.saved) << c.what;
        EXPECT_EQ(std::vector<uint8_t>(chosen.begin(), chosen.end()), c.after) << c.what;
    }
}

TEST(RewardChoice, CancelDropsTheFirstPickOfAPositionInsideTheList)
{
    // A position must lie from 0 to items - 1 before the list is searched, so 7 stays in { 7, 1 }
    // when there are six items. Of { 3, 1, 3 } only the first 3 goes, which leaves { 1, 3 } in
    // pick order.
    const struct {
        const char* what;
        std::vector<uint8_t> chosen;
        int32_t items;
        int32_t position;
        std::vector<uint8_t> after;
    } cases[] = {
        { "outside six items", { 7, 1 }, 6, 7, { 7, 1 } },
        { "negative", { 0 }, 6, -1, { 0 } },
        { "the first of two", { 3, 1, 3 }, 6, 3, { 1, 3 } },
        { "not chosen", { 2 }, 6, 4, { 2 } },
    };
    for (const auto& c : cases) {
        KArray<uint8_t> chosen;
        for (uint8_t pick : c.chosen)
            chosen.Push(pick);
        CancelRewardChoice(chosen, c.items, c.position);
        EXPECT_EQ(std::vector<uint8_t>(chosen.begin(), chosen.end()), c.after) << c.what;
    }
}

TEST(DegreeTexts, OneToThreeEntriesFillInOrderAnyOtherCountNone)
{
    // Four entries give three empty texts, not the first three entries.
    const struct {
        std::vector<const char*> desc;
        const char* first;
        const char* second;
        const char* third;
    } cases[] = {
        { {}, "", "", "" },
        { { "a" }, "a", "", "" },
        { { "a", "b" }, "a", "b", "" },
        { { "a", "b", "c" }, "a", "b", "c" },
        { { "a", "b", "c", "d" }, "", "", "" },
    };
    for (const auto& c : cases) {
        KArray<KString> desc;
        for (const char* text : c.desc)
            desc.Push(KString(text));
        const DegreeTexts texts = SplitDegreeTexts(desc);
        // The rows have no names; their entry counts, 0 to 4, differ and identify the failing one.
        EXPECT_STREQ(texts.first.Text(), c.first) << c.desc.size();
        EXPECT_STREQ(texts.second.Text(), c.second) << c.desc.size();
        EXPECT_STREQ(texts.third.Text(), c.third) << c.desc.size();
    }
}

TEST(BettingSum, ScalesAndKeepsToTheRangeWithoutWrapping)
{
    // The largest sum allowed is 1000000000000. 100000000 * 10000 meets it exactly, and one more
    // unit of amount is refused. The wrapping row would come out as 8384 and INT64_MIN * 10000 as
    // 0, both inside the range, so a check made only on the wrapped product would accept them.
    const struct {
        int64_t amount;
        int64_t unit;
        bool valid;
        int64_t sum;
    } cases[] = {
        { 100000000, 10000, true, 1000000000000 },
        { 100000001, 10000, false, 0 },
        { 0, 10000, true, 0 },
        { -1, 1, false, 0 },
        { 1000000000000, 1, true, 1000000000000 },
        { 1000000000001, 1, false, 0 },
        // 2^64 / 10000 rounded up wraps to a small positive product.
        { 1844674407370956, 10000, false, 0 },
        { INT64_MIN, 10000, false, 0 },
    };
    for (const auto& c : cases) {
        int64_t sum = 0;
        EXPECT_EQ(BettingSum(c.amount, c.unit, sum), c.valid) << c.amount;
        // The sum is compared for accepted rows alone; what a refused call leaves in it is not
        // part of the expectation.
        if (c.valid) {
            EXPECT_EQ(sum, c.sum) << c.amount;
        }
    }
}

} // namespace server_feature_cases
