// ShortCut: the 48-slot shortcut bar, kept in the play state; every change
// is told to the server through the play state, which checks the value by
// its kind. TurnTable, WishWell, ExpLoan, DoubleExp, VipEff, OLRewardList
// and OLineRewardList: small rewards read from what their messages keep,
// with one request per action.
#include "GrowthScriptApi.h"

#include "ClientGameEvents.h"
#include "InGameState.h"
#include "OLRewardTable.h"
#include "Raise.h"
#include "RewardTables.h"
#include "ScriptNumbers.h"
#include "ScriptRows.h"

#include <memory>
#include <utility>

using namespace script_rows;

namespace {

/// \name The shortcut bar
// Slot n of the bar; null outside 0..47.
std::unique_ptr<ShortCutEntry>* BarSlot(int32_t slot)
{
    // Returns the address of the owning pointer, not the entry, so that callers can fill, clear or
    // swap the slot. This leaves two different nulls: a null result is outside the bar, and a null
    // owner inside it is an empty slot.
    return slot >= 0 && slot < kShortCutCount ? &GetInGameState().shortCuts[slot] : nullptr;
}

int ShortCutIsEmpty(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const auto* slot = BarSlot(c.i(1));
    // True for an empty slot and false for a filled one. Slot 48 or -1 gives no value, so it isn't
    // mistaken for either.
    return slot ? c.ret(!*slot) : 0;
}

// The filled slot's entry; null for an empty slot or outside the bar.
ShortCutEntry* FilledSlot(const ScriptCall& c)
{
    const auto* slot = BarSlot(c.i(1));
    return slot ? slot->get() : nullptr;
}

int ShortCutInfo(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const ShortCutEntry* entry = FilledSlot(c);
    return entry ? c.ret(entry->kind, int32_t(entry->value)) : 0;
}

int ShortCutRef(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const ShortCutEntry* entry = FilledSlot(c);
    // The stored flag becomes a boolean. An empty slot gives no value rather than false.
    return entry ? c.ret(entry->referenced != 0) : 0;
}

int SetShortCutRef(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    ShortCutEntry* entry = FilledSlot(c);
    if (!entry)
        return 0;
    const bool on = c.b(2);
    entry->referenced = on ? 1 : 0;
    // The event carries the slot index and is raised on every call, even when the flag already had
    // that value. This body sends no request about the flag.
    Raise(on ? CLGE_ShortCutBeginRef : CLGE_ShortCutEndRef, c.i(1));
    return 0;
}

// The slot changes only when the play state accepted and sent the change.
int AddShortCut(ScriptCall& c)
{
    // The bar's changing calls that send a request ask for Budget as well as Guard; its reading
    // calls ask for Guard alone.
    if (!c.need(Need::Budget, Need::Guard))
        return 0;
    const int32_t index = c.i(1);
    const int32_t kind = c.i(2);
    const int32_t value = c.i(3);
    auto* slot = BarSlot(index);
    if (!slot)
        return 0;
    // The slot was checked above, so the index is 0 to 47 and survives the cast to 8 bits.
    const bool sent = GetInGameState().RequestShortCutChange(uint8_t(index), uint8_t(kind), uint32_t(value));
    // Assigning the new entry frees the one the slot held before. When the change isn't sent, the
    // old entry stays and the script gets false.
    if (sent)
        *slot = std::make_unique<ShortCutEntry>(ShortCutEntry { uint8_t(index), kind, uint32_t(value), 0 });
    return c.ret(sent);
}

int DeleteShortCut(ScriptCall& c)
{
    if (!c.need(Need::Budget, Need::Guard))
        return 0;
    const int32_t index = c.i(1);
    auto* slot = BarSlot(index);
    // An already empty slot sends nothing.
    if (!slot || !*slot)
        return 0;
    // Deleting doesn't wait for the request as adding does: the slot is cleared first and the
    // result of the request is ignored. Kind 0 with value 0 tells the server that the slot is
    // empty.
    slot->reset();
    GetInGameState().RequestShortCutChange(uint8_t(index), 0, 0);
    return 0;
}

// Tells the server what a slot now holds (kind 0 for nothing).
void TellShortCut(int32_t index, ShortCutEntry* entry)
{
    // After a swap the entry still carries the number of its old slot, so it is corrected before
    // the server is told.
    if (entry)
        entry->slot = uint8_t(index);
    GetInGameState().RequestShortCutChange(uint8_t(index), uint8_t(entry ? entry->kind : 0),
                                           entry ? entry->value : 0);
}

// The two slots trade contents (b may be empty); the server hears slot a,
// then slot b.
int SwapShortCuts(ScriptCall& c)
{
    if (!c.need(Need::Budget, Need::Guard))
        return 0;
    const int32_t a = c.i(1);
    const int32_t b = c.i(2);
    auto* slotA = BarSlot(a);
    auto* slotB = BarSlot(b);
    // Slot a must be filled, while b only has to be on the bar. To move an entry to an empty slot,
    // a script therefore names the filled slot first.
    if (!slotA || !slotB || !*slotA)
        return 0;
    // Only ownership changes hands; the entries themselves aren't copied. If slot 3 holds kind 2
    // with value 50 and slot 7 is empty, the server then hears slot 3 with kind 0 and value 0,
    // followed by slot 7 with kind 2 and value 50.
    std::swap(*slotA, *slotB);
    TellShortCut(a, slotA->get());
    TellShortCut(b, slotB->get());
    return 0;
}

/// \name The turn table
int GoldChance(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    return c.ret(int32_t(GetInGameState().turnTableTimes));
}

int TurnPoint(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    return c.ret(int32_t(GetInGameState().turnTablePoints));
}

int IsReceived(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const TurnTableReceived& pair = GetInGameState().turnTableReceived;
    // These are the two values that SetIsReceived writes, so a script can read back what it
    // stored.
    return c.ret(int32_t(pair.received), int32_t(pair.value));
}

// The model keeps the first value at 8 bits.
int SetIsReceived(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    TurnTableReceived& pair = GetInGameState().turnTableReceived;
    pair.received = uint8_t(c.i(1));
    pair.value = uint32_t(c.i(2));
    return 0;
}

int TurnTablePrize(ScriptCall& c)
{
    // Reads the prize table by position and needs no guard, since no player state is involved. A
    // position without a prize gives no values.
    const TurntableRewardInfo* prize = TurntableRewardList.at(c.i(1));
    return prize ? c.ret(prize->item_guid, int32_t(prize->num)) : 0;
}

/// \name The wishing well
int WishTimes(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    return c.ret(int32_t(GetInGameState().wishTimes));
}

// 0 wishing, 1 a reward waiting, 2 no wish.
int WishFinished(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    return c.ret(int32_t(GetInGameState().wishPhase));
}

int WishNeedTime(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    return c.ret(TruncI32(GetInGameState().wishWellTime));
}

int WishItemNum(ScriptCall& c)
{
    const WishInfo* wish = WishInfoList.findFirst(&WishInfo::item_guid, c.i(1));
    // An unknown item answers 0 instead of nothing, so the script can use the result as a number
    // directly.
    return c.ret(int32_t(wish ? wish->item_num : 0));
}

/// \name Loans, double experience and VIP effects
int LoanInfo(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const uint32_t* values = GetInGameState().loanValues;
    return c.ret(int32_t(values[0]), int32_t(values[1]), int32_t(values[2]));
}

int DoubleExpResult(ScriptCall& c)
{
    if (!c.need(Need::Budget, Need::Guard))
        return 0;
    const uint8_t* pair = GetInGameState().doubleExp;
    // Reads what the play state holds at this moment. The request itself is the separate
    // getDoubleExp row, and this call neither sends it nor waits for an answer.
    return c.ret(int32_t(pair[0]), int32_t(pair[1]));
}

// The entry's fields are id, level, value1, flag, value2; the script reads
// level, value2, flag, value1.
int VipEffectInfo(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const int32_t id = c.i(1);
    for (const VipEffectEntry& entry : GetInGameState().vipEffects) {
        // In the names used here, value1 is the level, value2 the first value, value3 the flag and
        // value4 the second value. An entry holding 1, 2, 3, 4 in value1 to value4 therefore
        // answers 1, 4, 3, 2. Keep this order, since the script reads by position.
        if (entry.key == id)
            return c.ret(int32_t(entry.value1), int32_t(entry.value4), int32_t(entry.value3), int32_t(entry.value2));
    }
    return 0;
}

int VipMaxExp(ScriptCall& c)
{
    const int32_t level = c.i(1);
    // The level is tested first so that an unknown one gives no value, instead of whatever the
    // lookup would hand back.
    return VipExpByLevel.contains(level) ? c.ret(VipExpByLevel.find(level)) : 0;
}

/// \name Online rewards
int OnlineRewardTime(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const InGameState& play = GetInGameState();
    return c.ret(play.onlineRewardTime, play.onlineRewardTotal);
}

int OnlineRewardId(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const InGameState& play = GetInGameState();
    return c.ret(int32_t(play.onlineRewardId), int32_t(play.onlineRewardKind));
}

int LineRewardTime(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const InGameState& play = GetInGameState();
    // The OLineRewardList row has its own pair of times, kept apart from the pair OnlineRewardTime
    // answers for OLRewardList.
    return c.ret(play.onlineLineRewardTime, play.onlineLineRewardTotal);
}

int RewardCount(ScriptCall& c)
{
    return c.ret(OLRewardList.Count());
}

int RewardIdAt(ScriptCall& c)
{
    // Turns a list position into an id. The other table rows take ids, so a script loops over
    // positions here and passes the ids on.
    const OLRewardInfo* reward = OLRewardList.at(c.i(1));
    return reward ? c.ret(reward->id) : 0;
}

int RewardInfo(ScriptCall& c)
{
    const OLRewardInfo* reward = GetOLRewardInfo(c.i(1));
    return reward ? c.ret(reward->name, reward->lasttime, reward->time, reward->items.Count()) : 0;
}

// Ids are taken as positions first: only 0 up to the record count is asked.
bool RewardIdInRange(int32_t id)
{
    return id >= 0 && id < OLRewardList.Count();
}

int RewardIsValid(ScriptCall& c)
{
    const int32_t id = c.i(1);
    // An id outside the range gives no value at all. False comes only from an id inside the range
    // that has no record, so a script must allow for three outcomes.
    if (!RewardIdInRange(id))
        return 0;
    return c.ret(GetOLRewardInfo(id) != nullptr);
}

int RewardChildItemNum(ScriptCall& c)
{
    const int32_t id = c.i(1);
    if (!RewardIdInRange(id))
        return 0;
    const OLRewardInfo* reward = GetOLRewardInfo(id);
    return reward ? c.ret(reward->items.Count()) : 0;
}

int RewardChildItem(ScriptCall& c)
{
    const OLRewardInfo* reward = GetOLRewardInfo(c.i(1));
    // The item position is resolved through at, and its null result is tested below. A missing
    // reward and a missing item therefore both end with no values.
    const OLRewardItem* item = reward ? reward->items.at(c.i(2)) : nullptr;
    return item ? c.ret(item->guid, item->num) : 0;
}

} // namespace

ScriptModule ShortCutRewardScriptRows()
{
    using BudgetGuard = Steps<Budget, Guard>;
    // Send rows name their steps, request number and arguments right here, so the numbers and
    // argument widths must match what the server expects. The array is static, which lets the
    // returned module refer to it after the call.
    static const ScriptRow rows[] = {
        { "OLRewardList.getNum", Body<RewardCount> },
        { "OLRewardList.getInfo", Body<RewardInfo> },
        { "OLRewardList.isValid", Body<RewardIsValid> },
        { "OLRewardList.getChildItemNum", Body<RewardChildItemNum> },
        { "OLRewardList.getChildItemInfo", Body<RewardChildItem> },
        { "OLRewardList.getID", Body<RewardIdAt> },
        { "OLRewardList.getCurTime", Body<OnlineRewardTime> },
        { "OLRewardList.getCurId", Body<OnlineRewardId> },
        { "OLineRewardList.getCurTime", Body<LineRewardTime> },
        { "ShortCut.isEmpty", Body<ShortCutIsEmpty> },
        { "ShortCut.getInfo", Body<ShortCutInfo> },
        { "ShortCut.add", Body<AddShortCut> },
        { "ShortCut.del", Body<DeleteShortCut> },
        { "ShortCut.swap", Body<SwapShortCuts> },
        { "ShortCut.setRef", Body<SetShortCutRef> },
        { "ShortCut.getRef", Body<ShortCutRef> },
        { "DoubleExp.getDoubleExp", Send<BudgetGuard, 513> },
        { "DoubleExp.getDoubleExpResult", Body<DoubleExpResult> },
        { "VipEff.getInfoID", Body<VipEffectInfo> },
        { "VipEff.getMaxExp", Body<VipMaxExp> },
        { "TurnTable.getGoldChance", Body<GoldChance> },
        { "TurnTable.getTurnPoint", Body<TurnPoint> },
        { "TurnTable.startLottery", Send<Guarded, 979, U32<Arg<1>>> },
        { "TurnTable.getReward", Send<Guarded, 891, U32<Arg<1>>> },
        { "TurnTable.getGuid", Body<TurnTablePrize> },
        { "TurnTable.setIsReceived", Body<SetIsReceived> },
        { "TurnTable.getIsReceived", Body<IsReceived> },
        { "WishWell.getWishTimes", Body<WishTimes> },
        { "WishWell.isFinished", Body<WishFinished> },
        { "WishWell.getNeedTime", Body<WishNeedTime> },
        { "WishWell.BeginWish", Send<NoSteps, 364, U32<Arg<1>>> },
        { "WishWell.GetReward", Send<NoSteps, 291> },
        { "WishWell.GetItemNum", Body<WishItemNum> },
        { "ExpLoan.getLoanInfo", Body<LoanInfo> },
        { "ExpLoan.beginExpLoan", Send<NoSteps, 995> },
        { "ExpLoan.BeginRepayment", Send<NoSteps, 1278> },
    };
    return rows;
}
