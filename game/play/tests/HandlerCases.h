#pragma once
// Case tables of the play state's message handlers: one table per feature,
// a row per branch and edge case. A row names its case, prepares the model,
// gives the body (written with the loopback server's BodyWriter, never with
// the client's readers) and what must follow: the whole event trace, the
// requests sent and the model facts. Every row's body must be consumed
// exactly, which catches a skipped or an extra field.
//
// The truncation sweep (TruncationSweepTest.cpp) also cuts every row's body
// short: a feature joins it with one line in AllHandlerCases.

#include "ChatLog.h"
#include "InGameHandlers.h"
#include "InGameState.h"
#include "PlayTesting.h"
#include "QueuedBattles.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

struct HandlerCase {
    HandlerCase(const char* name, loopback::Bytes body, std::vector<std::string> trace,
                std::function<void(const InGameState&)> check = {}, std::function<void(InGameState&)> setup = {},
                std::vector<loopback::Bytes> sent = {})
        : name(name)
        , body(std::move(body))
        , trace(std::move(trace))
        , check(std::move(check))
        , setup(std::move(setup))
        , sent(std::move(sent))
    {
    }

    const char* name { "" };
    loopback::Bytes body;
    std::vector<std::string> trace;
    // Model facts after the message; may be empty.
    std::function<void(const InGameState&)> check;
    // Prepares the model before the message; may be empty.
    std::function<void(InGameState&)> setup;
    std::vector<loopback::Bytes> sent;
};

// The play state's own bytes: every number, flag and pointer, and the
// bounds of every list, map and text it holds.
inline std::vector<uint8_t> ModelBytes(const InGameState& play)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(&play);
    return std::vector<uint8_t>(bytes, bytes + sizeof play);
}

// The play state registered and entered, with recording services (of
// type Services); puts everything back afterwards.
template <typename Services>
class PlayStateFixtureOf : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetClientStateMachine();
        InGameState& play = GetInGameState();
        play.messageHandlers = MessageHandlerTable {};
        play.RegisterHandlers();
        ASSERT_TRUE(SetClientState(CS_InGame, true));
    }
    void TearDown() override
    {
        // The chat values outlive the play state.
        ClearChatLog();
        HiddenChatSenders.Clear();
        WorldChatStamp = -1;
        RumourChatStamp = -1;
        InTianGong = false;
        ResetClientStateMachine();
        InGameState& play = GetInGameState();
        play.ResetModel();
        play.messageHandlers = MessageHandlerTable {};
        QueuedBattles.Clear();
    }

    // Enters play and forgets what entering sent (it clears the server's
    // flags) and raised, so that a test sees only its own requests.
    InGameState& EnterPlay()
    {
        InGameState& play = GetInGameState();
        play.Enter();
        services.trace.clear();
        services.sent.clear();
        return play;
    }

    // Hands the body, in a block of exactly its size, to the play state's
    // table; answers the bytes read behind the id.
    int32_t Dispatch(const loopback::Bytes& body, size_t length)
    {
        ReceivedBody received(body, length);
        DispatchToClientState(&GetInGameState(), received.reader);
        return received.reader.Tell() - 2;
    }
    int32_t Dispatch(const loopback::Bytes& body) { return Dispatch(body, body.size()); }

    void Run(const HandlerCase& row)
    {
        SCOPED_TRACE(row.name);
        InGameState& play = GetInGameState();
        play.Enter();
        if (row.setup)
            row.setup(play);
        services.trace.clear();
        services.sent.clear();
        int32_t consumed = Dispatch(row.body);
        EXPECT_EQ(consumed, int32_t(row.body.size()) - 2) << "the body is not consumed exactly";
        EXPECT_EQ(services.trace, row.trace);
        EXPECT_EQ(services.sent, row.sent);
        if (row.check)
            row.check(play);
    }

    // Every prefix of each row's body, each in a block of exactly its size,
    // changes nothing: the model's bytes stay equal, no event is raised and
    // nothing is sent. unchanged, when given, checks what lies outside the
    // play state's bytes after each prefix.
    void SweepPrefixes(const std::vector<HandlerCase>& table, const std::function<void()>& unchanged = {})
    {
        InGameState& play = GetInGameState();
        for (const HandlerCase& row : table) {
            for (size_t length = 0; length < row.body.size(); ++length) {
                SCOPED_TRACE(std::string(row.name) + ", cut to " + std::to_string(length) + " bytes");
                play.Enter();
                if (row.setup)
                    row.setup(play);
                services.trace.clear();
                services.sent.clear();
                std::vector<uint8_t> before = ModelBytes(play);
                Dispatch(row.body, length);
                EXPECT_TRUE(ModelBytes(play) == before) << "the model changed";
                EXPECT_TRUE(services.trace.empty()) << services.trace.front();
                EXPECT_TRUE(services.sent.empty());
                if (unchanged)
                    unchanged();
            }
        }
    }

    Services services;
};
using PlayStateFixture = PlayStateFixtureOf<StubPlayServices>;

/// \name The features' tables
const std::vector<HandlerCase>& FeatureEventCases();
const std::vector<HandlerCase>& AccountCases();
const std::vector<HandlerCase>& RelationCases();
const std::vector<HandlerCase>& MovementCases();
const std::vector<HandlerCase>& ItemSlotCases();
const std::vector<HandlerCase>& SkillCases();
const std::vector<HandlerCase>& GroupCases();
const std::vector<HandlerCase>& TeamCases();
const std::vector<HandlerCase>& ChatCases();
const std::vector<HandlerCase>& PlayListCases();
const std::vector<HandlerCase>& ItemOperationCases();
const std::vector<HandlerCase>& SmallPlayCases();
const std::vector<HandlerCase>& RelationListCases();
const std::vector<HandlerCase>& PersonalRelationCases();
const std::vector<HandlerCase>& GuildRecordCases();
const std::vector<HandlerCase>& GuildMemberCases();
const std::vector<HandlerCase>& GuildDevelopmentCases();
const std::vector<HandlerCase>& GuildBattleCases();
const std::vector<HandlerCase>& PetCases();
const std::vector<HandlerCase>& TradeCases();
const std::vector<HandlerCase>& BoothCases();
const std::vector<HandlerCase>& QuestCases();
const std::vector<HandlerCase>& AchievementCases();
const std::vector<HandlerCase>& ViewedPlayerCases();
const std::vector<HandlerCase>& CombatNumberCases();
const std::vector<HandlerCase>& LevelEntryCases();
const std::vector<HandlerCase>& ShortCutCases();
const std::vector<HandlerCase>& RobeCases();
const std::vector<HandlerCase>& TalismanCases();
const std::vector<HandlerCase>& SoulCases();
const std::vector<HandlerCase>& MagicCardCases();
const std::vector<HandlerCase>& BountyCases();
const std::vector<HandlerCase>& ActiveStateCases();
const std::vector<HandlerCase>& StarMapCases();
const std::vector<HandlerCase>& ProgressCases();
const std::vector<HandlerCase>& BeautyContestCases();
const std::vector<HandlerCase>& ArenaCases();
const std::vector<HandlerCase>& InstanceGameCases();
const std::vector<HandlerCase>& DuelCases();
const std::vector<HandlerCase>& InstanceRatingCases();
const std::vector<HandlerCase>& ClockCardCases();
const std::vector<HandlerCase>& NoticeCases();
const std::vector<HandlerCase>& TopListCases();
const std::vector<HandlerCase>& SafetyPasswordCases();
const std::vector<HandlerCase>& ExamCases();
const std::vector<HandlerCase>& MailCases();
const std::vector<HandlerCase>& MarketCases();
const std::vector<HandlerCase>& MallCases();
const std::vector<HandlerCase>& CreditShopCases();
const std::vector<HandlerCase>& FormulaCases();

inline std::vector<const std::vector<HandlerCase>*> AllHandlerCases()
{
    return {
        &FeatureEventCases(),
        &AccountCases(),
        &RelationCases(),
        &MovementCases(),
        &ItemSlotCases(),
        &SkillCases(),
        &GroupCases(),
        &TeamCases(),
        &ChatCases(),
        &PlayListCases(),
        &ItemOperationCases(),
        &SmallPlayCases(),
        &RelationListCases(),
        &PersonalRelationCases(),
        &GuildRecordCases(),
        &GuildMemberCases(),
        &GuildDevelopmentCases(),
        &GuildBattleCases(),
        &PetCases(),
        &TradeCases(),
        &BoothCases(),
        &QuestCases(),
        &AchievementCases(),
        &ViewedPlayerCases(),
        &CombatNumberCases(),
        &LevelEntryCases(),
        &ShortCutCases(),
        &RobeCases(),
        &TalismanCases(),
        &SoulCases(),
        &MagicCardCases(),
        &BountyCases(),
        &ActiveStateCases(),
        &StarMapCases(),
        &ProgressCases(),
        &BeautyContestCases(),
        &ArenaCases(),
        &InstanceGameCases(),
        &DuelCases(),
        &InstanceRatingCases(),
        &ClockCardCases(),
        &NoticeCases(),
        &TopListCases(),
        &SafetyPasswordCases(),
        &ExamCases(),
        &MailCases(),
        &MarketCases(),
        &MallCases(),
        &CreditShopCases(),
        &FormulaCases(),
    };
}
