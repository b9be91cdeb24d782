// The social script functions through their case files and golden request
// table, on the real play state's model; and the algorithms directly.
#include "InGameState.h"
#include "ScriptCases.h"
#include "SocialScriptApi.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// The model a "given" line describes.
bool Given(ScriptHarness& h, const std::string& words)
{
    // The first word picks the branch and the rest are read in order. An unknown word returns
    // false, and so does a line that ends too early.
    InGameState& play = GetInGameState();
    std::istringstream in(words);
    std::string what;
    in >> what;
    auto text = [&] {
        // At the end of the line the word stays empty and the stream is marked as failed, which
        // the final check turns into a refused line.
        std::string word;
        in >> word;
        return KString(word.c_str());
    };
    auto number = [&] {
        // Read in the widest type, so that each branch narrows the value to its own field with a
        // visible cast.
        long long value = 0;
        in >> value;
        return value;
    };
    if (what == "me") {
        h.myName = text();
    } else if (what == "friends" || what == "blocked") {
        const long long count = number();
        // "friends 3" pushes n0, n1 and n2, so a case can fill a long list with one line and still
        // know every name in it.
        for (long long i = 0; i < count; ++i) {
            const KString name(("n" + std::to_string(i)).c_str());
            if (what == "friends")
                play.friendList.Push(KStringIntPair { name, 0 });
            else
                play.blockList.Push(name);
        }
    } else if (what == "friend") {
        play.friendList.Push(KStringIntPair { text(), 0 });
    } else if (what == "block") {
        play.blockList.Push(text());
    } else if (what == "brother") {
        play.brotherList.Push(text());
    } else if (what == "lover") {
        play.loverList.Push(RelationEntry { text() });
    } else if (what == "team33" || what == "team55") {
        // A reference, so that the fields below are written into the play state and not into a
        // copy.
        ArenaTeamInfo& team = what == "team33" ? play.arena33Info : play.arena55Info;
        team.id = int32_t(number());
        team.name = text();
        team.leaderName = text();
        team.value = uint16_t(number());
    } else if (what == "member33" || what == "member55") {
        ArenaMemberInfo member;
        member.id = int32_t(number());
        member.name = text();
        member.value = number();
        member.b1 = uint8_t(number());
        member.b2 = uint8_t(number());
        member.b3 = uint8_t(number());
        (what == "member33" ? play.arena33Info : play.arena55Info).members.Push(member);
    } else if (what == "page33" || what == "page55") {
        ArenaTeamInfo team;
        team.name = text();
        team.leaderName = text();
        team.value = uint16_t(number());
        (what == "page33" ? play.arena33List : play.arena55List).Push(team);
    } else if (what == "pages33" || what == "pages55") {
        (what == "pages33" ? play.arena33PageCount : play.arena55PageCount) = uint8_t(number());
    } else if (what == "standing") {
        SelfArenaInfo& self = play.selfArenaInfo;
        self.first = uint8_t(number());
        self.second = uint16_t(number());
        self.third = uint8_t(number());
        self.fourth = uint16_t(number());
        self.fifth = uint16_t(number());
    } else if (what == "scores") {
        long long value = 0;
        // The loop ends on any failed read. Only the end of the line counts as success: "scores 0
        // 100" is accepted, while "scores 0 x" stops at the x before the end and is refused.
        while (in >> value)
            ArenaBeginScores().Push(int32_t(value));
        return in.eof();
    } else if (what == "recall") {
        RecallEntry entry;
        entry.ownName = text();
        entry.recalledName = text();
        entry.value = uint8_t(number());
        play.recallList.Push(entry);
    } else if (what == "inviter") {
        play.recallInviterName = text();
    } else {
        return false;
    }
    return !in.fail();
}

class SocialScriptTest : public ::testing::Test {
protected:
    void TearDown() override { Reset(); }

    // Static, so that it can be handed to the hooks as a plain function as well as run at
    // teardown. The begin scores live outside the play state's model and have to be emptied
    // separately.
    static void Reset()
    {
        GetInGameState().ResetModel();
        ArenaBeginScores().Empty();
    }

    ScriptHarness h { ArenaScriptRows(), FriendScriptRows() };
    // The hook keeps a pointer to this fixture, because the "me" line writes into its harness. It
    // must not be called once the fixture is gone.
    ScriptCaseHooks hooks { Reset, [this](const std::string& words) { return Given(h, words); } };
};

TEST_F(SocialScriptTest, ArenaCasesHold)
{
    EXPECT_EQ(RunScriptCases(h, ScriptCaseFile("arena.txt"), hooks), Results {});
}

TEST_F(SocialScriptTest, FriendCasesHold)
{
    EXPECT_EQ(RunScriptCases(h, ScriptCaseFile("friend.txt"), hooks), Results {});
}

TEST_F(SocialScriptTest, EverySendingRowSendsItsGoldenBody)
{
    EXPECT_EQ(RunGoldenRequests(h, ScriptCaseFile("requests.txt"), hooks, { ArenaScriptRows(), FriendScriptRows() }),
              Results {});
}

TEST_F(SocialScriptTest, EveryRowHasACase)
{
    // A row counts as covered when any of the three files uses it, so functions that only send can
    // be covered by the request table.
    EXPECT_EQ(RowsWithoutACase({ ScriptCaseFile("arena.txt"), ScriptCaseFile("friend.txt"),
                                 ScriptCaseFile("requests.txt") },
                               { ArenaScriptRows(), FriendScriptRows() }),
              Results {});
}

// The rank is the index of the first row, from the top down, that lies strictly below the score,
// and next is the score in the row above it. 101 passes 300 and stops at 100, giving rank 1 and
// next 300. 100 is not below itself, so it falls to rank 0 with next 100. At the top row next is
// that row's own score, and with no row below the score the result is rank 0 with the first row's
// score.
TEST(ArenaRank, ScansDownFromTheTopRow)
{
    KArray<int32_t> scores;
    for (int32_t value : { 0, 100, 300 })
        scores.Push(value);
    struct Case {
        int32_t score, rank, next;
    };
    const Case cases[] = {
        { -5, 0, 0 }, { 0, 0, 0 }, { 50, 0, 100 }, { 100, 0, 100 }, { 101, 1, 300 }, { 300, 1, 300 },
        { 301, 2, 300 }, { 2147483647, 2, 300 },
    };
    for (const Case& c : cases) {
        const auto rank = ArenaRankOf(scores, c.score);
        ASSERT_TRUE(rank) << c.score;
        EXPECT_EQ(*rank, std::pair(c.rank, c.next)) << c.score;
    }
    // An empty table has no row to name, so there is no rank at all rather than rank 0.
    EXPECT_FALSE(ArenaRankOf(KArray<int32_t> {}, 10));

    // Whatever the table's order: the first row from the top below the score.
    KArray<int32_t> unordered;
    for (int32_t value : { 200, 50, 400 })
        unordered.Push(value);
    // 400 is not below 100 but 50 is, so the scan stops at row 1 and takes 400 from the row after
    // it.
    EXPECT_EQ(*ArenaRankOf(unordered, 100), std::pair(1, 400));
    EXPECT_EQ(*ArenaRankOf(unordered, 10), std::pair(0, 200));
}

TEST(ArenaRank, TheBeginScoresAreReadInTableOrderCutToSixteenBits)
{
    TempFolder folder;
    // 70000 does not fit in sixteen bits and becomes 70000 - 65536 = 4464, and the empty last cell
    // reads as 0.
    folder.Write("ranks.csv", "level,beginscore\r\n1,0\r\n2,1500\r\n3,70000\r\n4,\r\n");
    // A value from before the load, which must be gone afterwards because loading replaces the
    // scores.
    ArenaBeginScores().Push(9);
    // The path is given without ".csv", although the file on disk carries it.
    LoadBeginScoreTable(folder.Path("ranks").c_str());
    EXPECT_EQ(std::vector<int32_t>(ArenaBeginScores().begin(), ArenaBeginScores().end()),
              (std::vector<int32_t> { 0, 1500, 4464, 0 }));
    // A table that cannot be read leaves no levels.
    LoadBeginScoreTable(folder.Path("missing").c_str());
    EXPECT_TRUE(ArenaBeginScores().IsEmpty());
}

} // namespace
