// The two beauty contests: each contest's state comes in the same eleven
// messages under ids of its own, so every handler is one template over the
// contest's record and the event it raises. The SelBeaut script functions
// read the records.

#include "InGameHandlers.h"
#include "InGameState.h"

// Puts back to empty or zero the banker's name and value, the group and own stakes, the drawn
// result, tick and voteStarted. remainTime, mainValue2 and prepareBankers are not touched, so
// their last received values survive a clear.
void SelBeautInfo::ClearResult()
{
    mainName = KString();
    mainValue = 0;
    for (uint64_t& money : groupMoneys)
        money = 0;
    for (uint64_t& money : myMoneys)
        money = 0;
    // The second half of the draw stays for the interface to show.
    for (int32_t i = 0; i < 4; ++i)
        randInfo[i] = 0;
    for (uint8_t& value : randResult)
        value = 0;
    // The counterpart of ApplyContestVoteResult, which sets it to 1 once a result has arrived.
    tick = 0;
    voteStarted = 0;
}

namespace {

using ContestRecord = SelBeautInfo FeatureModel::*;

/// \name The contest's whole state
struct ContestEntireInfo {
    KString name;
    uint64_t mainValue { 0 };
    float remainTime { 0 };
    uint64_t groupMoneys[3] {};
    uint64_t mainValue2 { 0 };
    // Fields are read in the order listed here, so this list has to follow the message, whatever
    // the order of the members above.
    static constexpr auto kWire = wire::fields(&ContestEntireInfo::name, &ContestEntireInfo::mainValue,
                                               &ContestEntireInfo::remainTime, &ContestEntireInfo::groupMoneys,
                                               &ContestEntireInfo::mainValue2);
};

// Contest picks the record through a pointer to member and Event names what to raise, both fixed
// at compile time, so the two contests share this code while each instance writes to one record
// only.
template <ContestRecord Contest, ClientGameEvent Event>
void ApplyContestEntireInfo(InGameState& play, const ContestEntireInfo& message)
{
    SelBeautInfo& contest = play.*Contest;
    contest.mainName = message.name;
    contest.mainValue = message.mainValue;
    contest.remainTime = message.remainTime;
    for (int32_t i = 0; i < 3; ++i)
        contest.groupMoneys[i] = message.groupMoneys[i];
    contest.mainValue2 = message.mainValue2;
    // Raised last, so that whoever reads the record on this event finds the new values.
    Raise(Event);
}

/// \name The banker's data
struct ContestBanker {
    KString name;
    uint64_t value { 0 };
    static constexpr auto kWire = wire::fields(&ContestBanker::name, &ContestBanker::value);
};

template <ContestRecord Contest, ClientGameEvent Event>
void ApplyContestBanker(InGameState& play, const ContestBanker& message)
{
    SelBeautInfo& contest = play.*Contest;
    contest.mainName = message.name;
    contest.mainValue = message.value;
    // The message carries no second value, so the old one is dropped: if the whole state gave 500
    // and 70, a banker with 200 leaves mainValue at 200 and mainValue2 at 0.
    contest.mainValue2 = 0;
    Raise(Event);
}

/// \name The candidates applying to be banker
template <ContestRecord Contest, ClientGameEvent Event>
void ApplyContestCandidates(InGameState& play, const wire::Counted<uint8_t, SelBeautCandidate>& message)
{
    (play.*Contest).prepareBankers = message.items;
    // The assignment above replaced the whole list, so a message without candidates leaves it
    // empty.
    Raise(Event);
}

/// \name The player's stakes
struct ContestStakes {
    uint64_t moneys[3] {};
    static constexpr auto kWire = wire::fields(&ContestStakes::moneys);
};

template <ContestRecord Contest, ClientGameEvent Event>
void ApplyContestStakes(InGameState& play, const ContestStakes& message)
{
    SelBeautInfo& contest = play.*Contest;
    // The stakes are totals that overwrite the held ones: 100 followed by 150 leaves 150, not 250.
    for (int32_t i = 0; i < 3; ++i)
        contest.myMoneys[i] = message.moneys[i];
    Raise(Event);
}

/// \name The vote's result and draw
struct ContestVoteResult {
    // The two sizes, 4 and 8, are repeated as bounds in ApplyContestVoteResult and have to change
    // together with them.
    uint8_t randResult[4] {};
    uint8_t randInfo[8] {};
    static constexpr auto kWire = wire::fields(&ContestVoteResult::randResult, &ContestVoteResult::randInfo);
};

template <ContestRecord Contest, ClientGameEvent Event>
void ApplyContestVoteResult(InGameState& play, const ContestVoteResult& message)
{
    SelBeautInfo& contest = play.*Contest;
    for (int32_t i = 0; i < 4; ++i)
        contest.randResult[i] = message.randResult[i];
    for (int32_t i = 0; i < 8; ++i)
        contest.randInfo[i] = message.randInfo[i];
    // Marks that a result is held; it stays 1 through the end of the vote until ClearResult.
    contest.tick = 1;
    Raise(Event);
}

/// \name The vote begins and ends; the result cleared
template <ContestRecord Contest, uint8_t Started, ClientGameEvent Event>
void ApplyContestVote(InGameState& play, const NoFields&)
{
    (play.*Contest).voteStarted = Started;
    // Only voteStarted has changed: the stakes and the draw stay as they were until the clear
    // message.
    Raise(Event);
}

template <ContestRecord Contest, ClientGameEvent Event>
void ApplyContestClear(InGameState& play, const NoFields&)
{
    (play.*Contest).ClearResult();
    Raise(Event);
}

} // namespace

std::span<const MessageBinding> BeautyContestBindings()
{
    // These have to be constexpr, because they are used as template arguments below.
    constexpr ContestRecord first = &FeatureModel::selBeaut;
    constexpr ContestRecord second = &FeatureModel::selBeautV;
    // Static, because the returned span only points at the array. Bind entries write to a record
    // before raising; the Pass entries at the end hand their byte, if they have one, straight to
    // the event and leave both records alone.
    static const MessageBinding bindings[] = {
        Bind<ApplyContestEntireInfo<first, CLGE_SelBeautUpdateEntireInfo>>(1209),
        Bind<ApplyContestEntireInfo<second, CLGE_SelBeautVUpdateEntireInfo>>(747),
        Bind<ApplyContestBanker<first, CLGE_SelBeautUpdateBankerCharInfo>>(454),
        Bind<ApplyContestBanker<second, CLGE_SelBeautUpdateBankerVCharInfo>>(1086),
        Bind<ApplyContestCandidates<first, CLGE_SelBeautPrepareBanker>>(688),
        Bind<ApplyContestCandidates<second, CLGE_SelBeautPrepareBankerV>>(125),
        Bind<ApplyContestStakes<first, CLGE_SelBeautPlayerVoteInfo>>(419),
        Bind<ApplyContestStakes<second, CLGE_SelBeautPlayerVoteInfoV>>(292),
        Bind<ApplyContestVoteResult<first, CLGE_SelBeautVoteResultInfo>>(341),
        Bind<ApplyContestVoteResult<second, CLGE_SelBeautVoteResultInfoV>>(1435),
        Bind<ApplyContestVote<first, 1, CLGE_SelBeautVoteBegin>>(668),
        Bind<ApplyContestVote<second, 1, CLGE_SelBeautVoteBeginV>>(657),
        Bind<ApplyContestVote<first, 0, CLGE_SelBeautVoteEnd>>(1049),
        Bind<ApplyContestVote<second, 0, CLGE_SelBeautVoteEndV>>(1065),
        Bind<ApplyContestClear<first, CLGE_SelBeautResClear>>(101),
        Bind<ApplyContestClear<second, CLGE_SelBeautResClearV>>(242),
        Pass<998, CLGE_SelBeautSetBankerResult, F<uint8_t>, A<0>>,
        Pass<1272, CLGE_SelBeautSetBankerVResult, F<uint8_t>, A<0>>,
        Pass<280, CLGE_SelBeautVoteResult, F<uint8_t>, A<0>>,
        Pass<86, CLGE_SelBeautVoteResultV, F<uint8_t>, A<0>>,
        Pass<808, CLGE_SelBeautBankerContinue, F<>>,
        Pass<1282, CLGE_SelBeautBankerContinueV, F<>>,
    };
    return bindings;
}
