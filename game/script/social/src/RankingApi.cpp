// RankAllTop, MiscTop, ArenaMTop and Hell: the ranking lists the server
// sends on request, read in the server's order (the client never sorts
// them), and the floors of the hell tower with the NPC's entry check. The
// eight combined rankings are one set of rows over their kind.
#include "ProgressScriptApi.h"

#include "EnumNameTable.h"
#include "HellTable.h"
#include "InGameState.h"
#include "ItemTable.h"
#include "KUnit.h"
#include "ScriptNumbers.h"
#include "ScriptRows.h"

#include <bit>

using namespace script_rows;

namespace {

// Message ids. The page and hell handlers and the combined query pass them to Request, the MiscTop
// rows give them to Send as template arguments. The 16-bit base type keeps each one within a
// uint16_t.
enum RankingRequest : uint16_t {
    kRankAllQuery = 37,
    kMoneyQuery = 941,
    kReputationQuery = 696,
    kVictoryQuery = 1173,
    kLoveQuery = 875,
    kPostPrenticeQuery = 708,
    kDarkDragonPage = 1010,
    kHellEnter = 533,
};

/// \name The combined rankings, kinds 1..8
template <int32_t Kind>
const KArray<RankAllEntry>& RankAllList()
{
    // Kinds count from 1 and the array from 0, so kind 1 reads element 0 and kind 8 element 7. A
    // row with a kind out of range fails to compile instead of reading past the array.
    static_assert(Kind >= 1 && Kind <= kRankAllTopCount);
    return GetInGameState().rankAllTops[Kind - 1];
}

// Both functions of a kind are built over the same list function, so the size a script loops to
// and the entries it then reads come from one array. A row has to name nothing but the kind.
template <int32_t Kind>
struct RankAllKind {
    static constexpr lua_CFunction size = Count<Guarded, RankAllList<Kind>>;
    // The position is the entry's place in the message, from 1.
    static constexpr lua_CFunction info =
        Read<Guarded, ListAt<RankAllList<Kind>, Arg<1>>, Int<&RankAllEntry::rank>, Text<&RankAllEntry::name>,
             Num<&RankAllEntry::value>, Int<&RankAllEntry::value1>, Text<&RankAllEntry::text>>;
};

// The place values arrive as two 32-bit words; the second holds a float.
int RankAllMine(ScriptCall& c)
{
    // A handler's return value is the number of values it answers with, so 0 gives the script
    // nothing at all rather than a zero.
    if (!c.need(Need::Guard))
        return 0;
    const uint32_t* mine = GetInGameState().rankAllMine;
    // The third word is reinterpreted, not converted: the bits 0x3F800000 answer 1.0, where a
    // plain cast would answer 1065353216. Word 0 is left out because it is the flag that
    // RankAllQuery tests.
    return c.ret(int32_t(mine[1]), std::bit_cast<float>(mine[2]));
}

// Asked once per stay in play: the first answer sets the received flag.
int RankAllQuery(ScriptCall& c)
{
    if (!c.need(Need::Budget, Need::Guard))
        return 0;
    // The flag is read here but not set, so until an answer has filled word 0 a further call sends
    // again, held back by the budget alone.
    if (GetInGameState().rankAllMine[0] == 0)
        Request(kRankAllQuery).send();
    return 0;
}

/// \name The smaller rankings
const KArray<MoneyTopEntry>& MoneyTop() { return GetInGameState().moneyTop; }
// These accessors exist as functions so that Count and ListAt can take them as template arguments;
// the play state is then looked up at each call, not when the row table is built.
const KArray<ReputationTopEntry>& ReputationTop() { return GetInGameState().reputationTop; }
// Victory, loveliness and post-prentice lists share one entry type, but the value means different
// things: the victory row reads it as an integer, the other two go through FloatValueTrunc.
const KArray<ScoreTopEntry>& VictoryTop() { return GetInGameState().victoryTop; }
const KArray<ScoreTopEntry>& LoveTop() { return GetInGameState().lovelinessTop; }
const KArray<ScoreTopEntry>& PostPrenticeTop() { return GetInGameState().postPrenticeTop; }

// The loveliness rankings carry a float in the value's four bytes; the
// scripts see it toward zero.
struct FloatValueTrunc {
    // The bits are turned back into a float before truncation. Bits 0x40700000 are 3.75 and answer
    // 3; read as a plain integer they would answer 1081081856.
    static int32_t Get(const ScoreTopEntry& entry) { return TruncI32(std::bit_cast<float>(entry.value)); }
};

// The columns keep the order of the victory row (rank, name, value, value1, value2), and the third
// alone is read differently. A script can treat the three lists alike as long as both orders stay
// the same.
template <auto ListFn>
constexpr lua_CFunction FloatScoreInfo =
    Read<Guarded, ListAt<ListFn, Arg<1>>, Int<&ScoreTopEntry::rank>, Text<&ScoreTopEntry::name>, FloatValueTrunc,
         Int<&ScoreTopEntry::value1>, Int<&ScoreTopEntry::value2>>;

/// \name The dark dragon arena ranking
const KArray<DarkDragonTopEntry>& DarkDragonTop() { return GetInGameState().darkDragonArenaTop; }

// Answers element 0, the index that DarkDragonPage works from; element 1 is a separate number that
// goes out with the player's own values in DarkDragonUnitTop.
int DarkDragonIndex(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    return c.ret(int32_t(GetInGameState().arenaTopIndex[0]));
}

// Four values in a fixed order: element 1 of the index pair, then the three own values.
int DarkDragonUnitTop(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const InGameState& play = GetInGameState();
    const DarkDragonValues& own = play.darkDragonValues;
    return c.ret(int32_t(play.arenaTopIndex[1]), int32_t(own.first), int32_t(own.second), int32_t(own.third));
}

// Argument 1 is the mode that DarkDragonPageStart turns into the start sent to the server.
int DarkDragonPage(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    // Taken by reference because DarkDragonPageStart may set the stored index back to 0; with a
    // copy, getIndex would keep answering the old one.
    uint16_t& index = GetInGameState().arenaTopIndex[0];
    Request(kDarkDragonPage).u32(DarkDragonPageStart(index, c.i(1))).send();
    return 0;
}

/// \name Hell floors
const RecordList<HellInfo>& HellList() { return HellInfoList; }

// HellAt and HellById both read argument 1 and differ in the lookup alone, by place in the list or
// by id. The templates below take either, so each pair of rows shares its columns and checks.
struct HellAt {
    static const HellInfo* Find(const ScriptCall& c) { return HellInfoList.at(c.i(1)); }
};
struct HellById {
    static const HellInfo* Find(const ScriptCall& c) { return GetHellInfo(c.i(1)); }
};

// No column fills the third value: it answers 0.
struct Unfilled {
    static int32_t Get(const HellInfo&) { return 0; }
};
// Also the exclusive upper bound for the reward index that HellReward accepts.
struct RewardCount {
    static int32_t Get(const HellInfo& floor) { return floor.reward_item.Count(); }
};

// The columns come from the floor table and not from the play state, which is why no steps are
// asked for.
template <class Source>
constexpr lua_CFunction HellRead = Read<NoSteps, Source, Text<&HellInfo::floor_name>, Int<&HellInfo::floor_num>,
                                        Unfilled, Int<&HellInfo::need_item>, RewardCount>;

template <class Source>
int HellReward(ScriptCall& c)
{
    const HellInfo* floor = Source::Find(c);
    const int32_t reward = c.i(2);
    // The reward index counts from 0: with three rewards 0, 1 and 2 answer, while -1 and 3 answer
    // nothing. The null test has to stay first, since the last test reads through the floor.
    if (!floor || reward < 0 || reward >= floor->reward_item.Count())
        return 0;
    return c.ret(floor->reward_item[reward]);
}

// Goes from the NPC to the floor range to the entry item and sends only when all three hold. A
// missing NPC or a bad floor ends silently; a missing item is refused with a message code.
int HellCheck(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const InGameState& play = GetInGameState();
    // Looked up once, on the first call that gets this far, and kept for later calls; the enum
    // names must be loaded by then.
    static const int32_t checkService = FindEnumValue("NPCCheck");
    const KUnit* npc = play.GetServiceNpc(checkService);
    if (!npc)
        return 0;
    const uint32_t npcId = npc->unitId;
    const int32_t floor = c.i(1);
    // Floors count from 1 here, so the last valid one equals the number of records.
    if (floor <= 0 || floor > HellInfoList.Count())
        return 0;
    // Floor 1 is free of the item check; floor 2 and up need a carried entry item of at least that
    // level.
    if (floor > 1 && !CarriesHellEntry(play, floor))
        return c.refuse(CLGE_HellItem);
    // The order is part of the message: the NPC's unit id first, then the floor as one byte.
    Request(kHellEnter).u32(npcId).u8(floor).send();
    return 0;
}

} // namespace

// Turns a mode into the first entry to ask for. With index 60, mode 1 gives 60 and mode 2 gives
// 30, both leaving the index at 60; other modes give 0 and also reset the index.
uint32_t DarkDragonPageStart(uint16_t& index, int32_t mode)
{
    constexpr int32_t kPage = 30;
    if (mode == 1)
        return index;
    // The comparison keeps the result from going below zero, which would wrap to a huge unsigned
    // start: index 31 gives 1, while 30 and 20 both give 0.
    if (mode == 2)
        return index > kPage ? uint32_t(index - kPage) : 0;
    index = 0;
    return 0;
}

// An entry item's level is the highest floor it opens: one of level 5 serves floors up to 5, but
// not floor 6. The item is looked for, not used up.
bool CarriesHellEntry(const InGameState& play, int32_t floor)
{
    static const int32_t entryType = FindEnumValue("ISC_HellEnter");
    // Inclusive, so slots 0 to 129 are searched, 130 in all.
    constexpr int32_t kLastCarriedSlot = 129;
    for (int32_t slot = 0; slot <= kLastCarriedSlot; ++slot) {
        const ItemInstance* item = play.ItemAt(slot);
        // Either step can come out null, for a slot without an item or an item id without a
        // record; such slots are passed over.
        const ItemInfo* info = item ? GetItemInfo(item->itemId) : nullptr;
        if (info && info->subclass == entryType && info->level >= floor)
            return true;
    }
    return false;
}

// Ties the script names to their handlers. The names are what scripts call, so renaming one here
// breaks its callers.
ScriptModule RankingScriptRows()
{
    // Static, so the array outlives the call that returns it.
    static const ScriptRow rows[] = {
        { "RankAllTop.getZSsize", RankAllKind<1>::size },
        { "RankAllTop.getCKsize", RankAllKind<2>::size },
        { "RankAllTop.getTSsize", RankAllKind<3>::size },
        { "RankAllTop.getYXsize", RankAllKind<4>::size },
        { "RankAllTop.getGSsize", RankAllKind<5>::size },
        { "RankAllTop.getLSsize", RankAllKind<6>::size },
        { "RankAllTop.getZZsize", RankAllKind<7>::size },
        { "RankAllTop.getXZsize", RankAllKind<8>::size },
        { "RankAllTop.getZSInfo", RankAllKind<1>::info },
        { "RankAllTop.getCKInfo", RankAllKind<2>::info },
        { "RankAllTop.getTSInfo", RankAllKind<3>::info },
        { "RankAllTop.getYXInfo", RankAllKind<4>::info },
        { "RankAllTop.getGSInfo", RankAllKind<5>::info },
        { "RankAllTop.getLSInfo", RankAllKind<6>::info },
        { "RankAllTop.getZZInfo", RankAllKind<7>::info },
        { "RankAllTop.getXZInfo", RankAllKind<8>::info },
        { "RankAllTop.getMine", Body<RankAllMine> },
        { "RankAllTop.query", Body<RankAllQuery> },

        { "MiscTop.getMoneyNum", Count<Guarded, MoneyTop> },
        { "MiscTop.getReputationNum", Count<Guarded, ReputationTop> },
        { "MiscTop.getVictoryNum", Count<Guarded, VictoryTop> },
        { "MiscTop.getLoveNum", Count<Guarded, LoveTop> },
        { "MiscTop.getPostPrenticeNum", Count<Guarded, PostPrenticeTop> },
        { "MiscTop.getMoneyInfo",
          Read<Guarded, ListAt<MoneyTop, Arg<1>>, Int<&MoneyTopEntry::rank>, Text<&MoneyTopEntry::name>,
               I64<&MoneyTopEntry::money>, Int<&MoneyTopEntry::value1>, Int<&MoneyTopEntry::value2>> },
        { "MiscTop.getReputationInfo",
          Read<Guarded, ListAt<ReputationTop, Arg<1>>, Int<&ReputationTopEntry::rank>, Int<&ReputationTopEntry::value1>,
               Text<&ReputationTopEntry::name>, Int<&ReputationTopEntry::value2>, Int<&ReputationTopEntry::value3>,
               Int<&ReputationTopEntry::value4>> },
        { "MiscTop.getVictoryInfo",
          Read<Guarded, ListAt<VictoryTop, Arg<1>>, Int<&ScoreTopEntry::rank>, Text<&ScoreTopEntry::name>,
               Int<&ScoreTopEntry::value>, Int<&ScoreTopEntry::value1>, Int<&ScoreTopEntry::value2>> },
        { "MiscTop.getLoveInfo", FloatScoreInfo<LoveTop> },
        { "MiscTop.getPostPrenticeInfo", FloatScoreInfo<PostPrenticeTop> },
        // Asked in any client state, within the budget.
        { "MiscTop.moneyQuery", Send<Budgeted, kMoneyQuery> },
        { "MiscTop.reputationQuery", Send<Budgeted, kReputationQuery> },
        { "MiscTop.victoryQuery", Send<Budgeted, kVictoryQuery> },
        { "MiscTop.loveQuery", Send<Budgeted, kLoveQuery> },
        { "MiscTop.postPrenticeQuery", Send<Budgeted, kPostPrenticeQuery> },

        { "ArenaMTop.getIndex", Body<DarkDragonIndex> },
        { "ArenaMTop.getUnitTop", Body<DarkDragonUnitTop> },
        { "ArenaMTop.getDarkDragonArenaTopInfo",
          Read<Guarded, ListAt<DarkDragonTop, Arg<1>>, Int<&DarkDragonTopEntry::rank>, Text<&DarkDragonTopEntry::name>,
               Int<&DarkDragonTopEntry::value1>, Int<&DarkDragonTopEntry::value2>, Int<&DarkDragonTopEntry::value3>,
               Int<&DarkDragonTopEntry::value4>> },
        { "ArenaMTop.DarkDragonArenaTopUpdata", Body<DarkDragonPage> },

        { "Hell.getNum", Count<NoSteps, HellList> },
        { "Hell.getInfo", HellRead<HellAt> },
        { "Hell.getInfoByID", HellRead<HellById> },
        { "Hell.getRewardNum", Read<NoSteps, HellAt, RewardCount> },
        { "Hell.getRewardInfo", Body<HellReward<HellAt>> },
        { "Hell.getRewardInfoByID", Body<HellReward<HellById>> },
        { "Hell.check", Body<HellCheck> },
    };
    return rows;
}
