// SelBeaut: the banker betting game, run twice by two kinds of NPC. Every
// function is one body over the game's policy (its record, service NPC,
// money unit, error event and request ids); the second game's names carry
// the suffix V. Every request starts with the game NPC's unit id.
#include "ServerFeatureScriptApi.h"

#include "ClientGameEvents.h"
#include "InGameState.h"
#include "ScriptRows.h"

#include <iterator>

using namespace script_rows;

// Multiplies a script's amount by the game's unit and tells whether the result may be sent. With
// unit 10000 an amount of 100000000 gives exactly 1000000000000 and passes, while 100000001 is
// refused. Zero passes, negative amounts do not. sum is written even when the answer is false, so
// callers may use it only after true.
bool BettingSum(int64_t amount, int64_t unit, int64_t& sum)
{
    // The largest sum a stake or bet may come to.
    constexpr int64_t kMostBettingSum = 1000000000000;
    // A product that wraps could land back inside the range.
    if (__builtin_mul_overflow(amount, unit, &sum))
        return false;
    return sum >= 0 && sum <= kMostBettingSum;
}

namespace betting_rows {

// The main game counts its stakes and bets in units of 10,000.
struct MainGame {
    static constexpr SelBeautInfo FeatureModel::*kRecord = &FeatureModel::selBeaut;
    static constexpr const char* kNpc = "NPCXuanmei";
    // An amount of 5 from the script goes out as a sum of 50000.
    static constexpr int64_t kUnit = 10000;
    // Raised by Vote for a side out of range and by BankerContinue for a sum out of range;
    // SetBanker raises nothing.
    static constexpr ClientGameEvent kSumError = CLGE_SelBeautStrError;
    static constexpr uint16_t kSetBanker = 698;
    static constexpr uint16_t kVote = 249;
    static constexpr uint16_t kContinue = 824;
    static constexpr uint16_t kQuery = 818;
    static constexpr uint16_t kCancel = 568;
};

struct SecondGame {
    static constexpr SelBeautInfo FeatureModel::*kRecord = &FeatureModel::selBeautV;
    static constexpr const char* kNpc = "NPCXuanmeiV2";
    static constexpr int64_t kUnit = 1;
    static constexpr ClientGameEvent kSumError = CLGE_SelBeautStrErrorV;
    static constexpr uint16_t kSetBanker = 1040;
    static constexpr uint16_t kVote = 206;
    static constexpr uint16_t kContinue = 1256;
    static constexpr uint16_t kQuery = 93;
    static constexpr uint16_t kCancel = 134;
};

// Sides run from 0 to 2, both for reading side money and for voting. The money arrays indexed with
// this bound must hold at least that many entries.
constexpr int32_t kSides = 3;

// Applies the policy's member pointer to the current game state on each call. The reference is
// const, so SetResultShown, which writes, goes to the state directly.
template <class Game>
const SelBeautInfo& Record()
{
    return GetInGameState().*Game::kRecord;
}

// Callers take zero to mean that no NPC of this game is serving, and then send nothing.
template <class Game>
uint32_t GameNpc()
{
    return ServingNpcId(Game::kNpc);
}

/// \name Readers
template <class Game>
int VoteStarted(ScriptCall& c)
{
    // A failed guard returns no value at all, which a script can tell from false.
    return c.need(Need::Guard) ? c.ret(Record<Game>().voteStarted != 0) : 0;
}

// Entry i of a byte array of the record.
template <class Game, auto Member>
int ByteAt(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const auto& values = Record<Game>().*Member;
    const int32_t index = c.i(1);
    // The bound comes from the member itself, so each array keeps its own length. A bad index
    // returns no value instead of 0, which could be a real entry.
    const int32_t count = int32_t(std::size(values));
    return index >= 0 && index < count ? c.ret(int32_t(values[index])) : 0;
}

// Unlike ByteAt, the bound is kSides and not the array's own length: sides 0, 1 and 2 answer,
// while 3 or -1 returns no value.
template <class Game, auto Member>
int SideMoney(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const int32_t side = c.i(1);
    return side >= 0 && side < kSides ? c.ret(int64_t((Record<Game>().*Member)[side])) : 0;
}

template <class Game>
int TimeLeft(ScriptCall& c)
{
    return c.need(Need::Guard) ? c.ret(Record<Game>().remainTime) : 0;
}

template <class Game>
int MainInfo(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const SelBeautInfo& game = Record<Game>();
    // Scripts take the three results by position, so their order must not change.
    return c.ret(game.mainName, int64_t(game.mainValue), int64_t(game.mainValue2));
}

template <class Game>
int ResultShown(ScriptCall& c)
{
    return c.need(Need::Guard) ? c.ret(Record<Game>().tick != 0) : 0;
}

// The main game's only.
int SetResultShown(ScriptCall& c)
{
    // Stores just 1 or 0 in the field that the main game's ResultShown tests for nonzero. A failed
    // guard leaves it as it was.
    if (c.need(Need::Guard))
        GetInGameState().selBeaut.tick = c.b(1) ? 1 : 0;
    return 0;
}

template <class Game>
int CandidateCount(ScriptCall& c)
{
    return c.need(Need::Guard) ? c.ret(Record<Game>().prepareBankers.Count()) : 0;
}

// Valid indexes run from 0 to one less than CandidateCount. The list is read afresh here, so it
// may differ from the one that was counted; an index past its end returns no value.
template <class Game>
int Candidate(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const KArray<SelBeautCandidate>& candidates = Record<Game>().prepareBankers;
    const int32_t index = c.i(1);
    if (index < 0 || index >= candidates.Count())
        return 0;
    return c.ret(candidates[index].name, int64_t(candidates[index].value));
}

/// \name Requests, each with its own order of checks
// A sum out of range ends silently, then the NPC.
template <class Game>
int SetBanker(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    int64_t sum = 0;
    if (!BettingSum(c.i64(1), Game::kUnit, sum))
        return 0;
    const uint32_t npc = GameNpc<Game>();
    if (npc != 0)
        Request(Game::kSetBanker).u32(npc).u64(sum).send();
    return 0;
}

// The sum, then the side (refused aloud), then the NPC.
template <class Game>
int Vote(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    // Argument 1 is the side and argument 2 the amount. Side 3 with a bad amount ends silently, as
    // the sum is tested first; with a good amount it raises kSumError.
    const int32_t side = c.i(1);
    int64_t sum = 0;
    if (!BettingSum(c.i64(2), Game::kUnit, sum))
        return 0;
    if (side < 0 || side >= kSides)
        return c.refuse(Game::kSumError);
    const uint32_t npc = GameNpc<Game>();
    // The side is 0, 1 or 2 by now, so it fits the single byte, and the sum is not negative, so it
    // can go out unsigned.
    if (npc != 0)
        Request(Game::kVote).u32(npc).u8(side).u64(sum).send();
    return 0;
}

// The NPC first: away from it even a bad sum says nothing.
template <class Game>
int BankerContinue(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const int64_t amount = c.i64(1);
    const uint32_t npc = GameNpc<Game>();
    if (npc == 0)
        return 0;
    int64_t sum = 0;
    // The NPC is known to be serving here, so a bad sum is reported, unlike in SetBanker and Vote.
    if (!BettingSum(amount, Game::kUnit, sum))
        return c.refuse(Game::kSumError);
    Request(Game::kContinue).u32(npc).u64(sum).send();
    return 0;
}

// One body for two requests that carry just the NPC's unit id and differ only in their own request
// id, picked at compile time: kCancel when Cancel is true, kQuery when it is false.
template <class Game, bool Cancel>
int ToNpc(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const uint32_t npc = GameNpc<Game>();
    if (npc != 0)
        Request(Cancel ? Game::kCancel : Game::kQuery).u32(npc).send();
    return 0;
}

// Both games' rows, in one order.
template <class Game>
struct GameRows {
    static constexpr lua_CFunction kVoteStarted = Body<VoteStarted<Game>>;
    static constexpr lua_CFunction kRandResult = Body<ByteAt<Game, &SelBeautInfo::randResult>>;
    static constexpr lua_CFunction kRandInfo = Body<ByteAt<Game, &SelBeautInfo::randInfo>>;
    static constexpr lua_CFunction kGroupMoneys = Body<SideMoney<Game, &SelBeautInfo::groupMoneys>>;
    static constexpr lua_CFunction kMyMoneys = Body<SideMoney<Game, &SelBeautInfo::myMoneys>>;
    static constexpr lua_CFunction kTimeLeft = Body<TimeLeft<Game>>;
    static constexpr lua_CFunction kMainInfo = Body<MainInfo<Game>>;
    static constexpr lua_CFunction kResultShown = Body<ResultShown<Game>>;
    static constexpr lua_CFunction kCandidateCount = Body<CandidateCount<Game>>;
    static constexpr lua_CFunction kCandidate = Body<Candidate<Game>>;
    static constexpr lua_CFunction kSetBanker = Body<SetBanker<Game>>;
    static constexpr lua_CFunction kVote = Body<Vote<Game>>;
    static constexpr lua_CFunction kContinue = Body<BankerContinue<Game>>;
    static constexpr lua_CFunction kQuery = Body<ToNpc<Game, false>>;
    static constexpr lua_CFunction kCancel = Body<ToNpc<Game, true>>;
};

} // namespace betting_rows

ScriptModule SelBeautScriptRows()
{
    using namespace betting_rows;
    using Main = GameRows<MainGame>;
    using Second = GameRows<SecondGame>;
    // Scripts find the functions by these strings, so renaming a row breaks its callers. A V name
    // must point into Second, or it would read the main game's record and send its ids.
    // setSelBeautTick has no V row.
    static const ScriptRow rows[] = {
        { "SelBeaut.isVoteStart", Main::kVoteStarted },
        { "SelBeaut.getRandResult", Main::kRandResult },
        { "SelBeaut.getRandInfo", Main::kRandInfo },
        { "SelBeaut.getGroupMoneys", Main::kGroupMoneys },
        { "SelBeaut.getMyMoneys", Main::kMyMoneys },
        { "SelBeaut.getRTime", Main::kTimeLeft },
        { "SelBeaut.getMainInfo", Main::kMainInfo },
        { "SelBeaut.getSelBeautTick", Main::kResultShown },
        { "SelBeaut.setSelBeautTick", Body<SetResultShown> },
        { "SelBeaut.GetPrepareBankerNum", Main::kCandidateCount },
        { "SelBeaut.GetPrepareBanker", Main::kCandidate },
        { "SelBeaut.setBanker", Main::kSetBanker },
        { "SelBeaut.vote", Main::kVote },
        { "SelBeaut.BankerContinue", Main::kContinue },
        { "SelBeaut.SelBeautQuery", Main::kQuery },
        { "SelBeaut.cancelMain", Main::kCancel },

        { "SelBeaut.isVoteStartV", Second::kVoteStarted },
        { "SelBeaut.getRandResultV", Second::kRandResult },
        { "SelBeaut.getRandInfoV", Second::kRandInfo },
        { "SelBeaut.getGroupMoneysV", Second::kGroupMoneys },
        { "SelBeaut.getMyMoneysV", Second::kMyMoneys },
        { "SelBeaut.getRTimeV", Second::kTimeLeft },
        { "SelBeaut.getMainInfoV", Second::kMainInfo },
        { "SelBeaut.getSelBeautTickV", Second::kResultShown },
        { "SelBeaut.GetPrepareBankerNumV", Second::kCandidateCount },
        { "SelBeaut.GetPrepareBankerV", Second::kCandidate },
        { "SelBeaut.setBankerV", Second::kSetBanker },
        { "SelBeaut.voteV", Second::kVote },
        { "SelBeaut.BankerContinueV", Second::kContinue },
        { "SelBeaut.SelBeautQueryV", Second::kQuery },
        { "SelBeaut.cancelMainV", Second::kCancel },
    };
    return rows;
}
