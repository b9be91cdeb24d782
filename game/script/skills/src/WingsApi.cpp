// NewWings: the wings' two tracks (the left one fed with experience, the
// right one with points put on variable properties), the collected wing
// appearances, the displayed one, and the six relic (sheli) slots. Tables
// answer without a guard; the player's own wings only in play.
#include "GrowthScriptApi.h"

#include "InGameState.h"
#include "KUnit.h"
#include "ScriptNumbers.h"
#include "ScriptRows.h"
#include "WingsTables.h"

using namespace script_rows;

namespace {

// The left track ends here; its last row needs no more experience.
constexpr int32_t kWingsTopLeftLevel = 60;

/// \name The left track
int LeftLevelInfo(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const InGameState& play = GetInGameState();
    const int32_t level = play.wingsLeftLevel;
    // At the top level the need is answered as 0 without asking the table. A script can thus treat
    // 0 as the end of the track.
    const int32_t need = level == kWingsTopLeftLevel ? 0 : GetWingsLevelLeftExp(level);
    return c.ret(level, int32_t(play.wingsLeftExp), need);
}

int SuccessRate(ScriptCall& c)
{
    return c.ret(GetWingsSuccessRate(c.i(1)));
}

int LeftMaxLevel(ScriptCall& c)
{
    // This is the number of rows in the level table, not kWingsTopLeftLevel. If the table grows or
    // shrinks, the constant has to be changed with it, or the two answers about the top level
    // disagree.
    return c.ret(WingsLevelMap.Count());
}

const WingsLevelInfo* LeftLevel(const ScriptCall& c)
{
    return WingsLevelMap.find(c.i(1));
}

// The effect at an index of a list; nothing outside it.
int EffectAt(ScriptCall& c, const KArray<PropEffect>* effects, int32_t index)
{
    // A null list is accepted so that callers can pass on a failed row lookup without testing it
    // themselves. The missing row and the bad index then give the same answer, no result.
    if (!effects || index < 0 || index >= effects->Count())
        return 0;
    const PropEffect& effect = (*effects)[index];
    return c.ret(effect.property, effect.amount);
}

int LeftPropNum(ScriptCall& c)
{
    const WingsLevelInfo* info = LeftLevel(c);
    return info ? c.ret(info->effects.Count()) : 0;
}

int LeftProp(ScriptCall& c)
{
    const WingsLevelInfo* info = LeftLevel(c);
    return EffectAt(c, info ? &info->effects : nullptr, c.i(2));
}

/// \name The right track
int RightLevelInfo(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const InGameState& play = GetInGameState();
    return c.ret(int32_t(play.wingsRightLevel), int32_t(play.wingsRightStage));
}

int VariablePropNum(ScriptCall& c)
{
    // The map holds a list of rows per property, so this counts properties and not rows: two
    // properties with ten levels each give 2.
    return c.ret(WingsPropMap.Keys().Count());
}

int VariablePropGuid(ScriptCall& c)
{
    const KArray<int32_t>& guids = WingsPropMap.Keys();
    const int32_t index = c.i(1);
    // The index is a position in the map's key list, counted from 0 and bounded by what
    // VariablePropNum answers. The guid found here is what the other property getters take as
    // their first argument.
    return index >= 0 && index < guids.Count() ? c.ret(guids[index]) : 0;
}

// The property's rows, one per level; null when it has none.
const KArray<WingsPropInfo*>* PropRows(const ScriptCall& c)
{
    const KArray<WingsPropInfo*>* rows = WingsPropMap.find(c.i(1));
    // An empty list is turned into null, so callers that get a list may read its first row without
    // a further test.
    return rows && rows->Count() > 0 ? rows : nullptr;
}

// Row `level` (counted from 1) of the property; null for 0 or beyond.
const WingsPropInfo* PropRowOfLevel(const ScriptCall& c)
{
    const KArray<WingsPropInfo*>* rows = PropRows(c);
    const int32_t level = c.i(2);
    // Levels count from 1 and rows from 0, so level 3 reads row 2. The position in the list
    // decides the level here; the row itself is not asked for it.
    return rows && level >= 1 && level <= rows->Count() ? (*rows)[level - 1] : nullptr;
}

int VariablePropName(ScriptCall& c)
{
    const KArray<WingsPropInfo*>* rows = PropRows(c);
    // The name is taken from the first row and stands for the property at whichever level it is.
    return rows ? c.ret((*rows)[0]->name) : 0;
}

// The property maps of the model are keyed by the 16-bit guid.
uint32_t PropKey(const ScriptCall& c)
{
    // An argument of 65537 becomes key 1. Reads and writes of the pending points go through this
    // same narrowing, so they meet at the same entry.
    return uint16_t(c.i(1));
}

int VariablePropLevel(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    // This is the level the property has now, without the points still pending; SendLevel answers
    // those.
    return c.ret(int32_t(GetInGameState().wingsVariableProps.FindValue(PropKey(c))));
}

int RightPropMaxLevel(ScriptCall& c)
{
    const KArray<WingsPropInfo*>* rows = PropRows(c);
    return rows ? c.ret(rows->Count()) : 0;
}

int RightEffectNum(ScriptCall& c)
{
    const WingsPropInfo* row = PropRowOfLevel(c);
    return row ? c.ret(row->effects.Count()) : 0;
}

int RightEffect(ScriptCall& c)
{
    const WingsPropInfo* row = PropRowOfLevel(c);
    return EffectAt(c, row ? &row->effects : nullptr, c.i(3));
}

int SendLevel(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    // These are the points put on the property but not yet sent. They become part of a level only
    // in SendRightProp, which adds them to the current one.
    return c.ret(int32_t(GetInGameState().wingsRightProps.FindValue(PropKey(c))));
}

int AddPropPoint(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    InGameState& play = GetInGameState();
    // The right track's stage serves as the number of points that may be pending in total. A
    // refused change gives no result and leaves the pending map as it was; an accepted one gives
    // the points left and then the points on this property.
    const auto result = AssignWingsPropPoints(play.wingsRightProps, play.wingsRightStage, PropKey(c), c.i(2));
    return result ? c.ret(result->first, result->second) : 0;
}

int ResetRightProp(ScriptCall& c)
{
    if (c.need(Need::Guard))
        GetInGameState().wingsRightProps.Clear();
    return 0;
}

// Every pending entry, in the map's order, at its property's level after
// the points.
int SendRightProp(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    InGameState& play = GetInGameState();
    Request request(1023);
    // The count goes before the entries because the entries carry no end mark; both come from the
    // same map, which must not change in between.
    request.u8(play.wingsRightProps.Count());
    for (const auto& entry : play.wingsRightProps) {
        request.u16(entry.key);
        // The request carries the resulting level and not the points added: a property at level 3
        // with 2 pending points is sent as 5. The sum is made in 64 bits so that adding the two
        // cannot wrap first.
        request.u8(int64_t(entry.value) + play.wingsVariableProps.FindValue(entry.key));
    }
    request.send();
    // Clearing has to wait until the entries are written. Without it the next request would carry
    // the same points again.
    play.wingsRightProps.Clear();
    return 0;
}

/// \name The collection and the display
int DisplayId(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    return c.ret(int32_t(GetInGameState().wingsDisplayId));
}

int IsOnWings(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const KUnit* player = GetInGameState().playerUnit;
    // Without a player there is no result, which is not the same as the answer false for a player
    // whose wings are off.
    return player ? c.ret(player->GetInt(IWings) != 0) : 0;
}

int CollectionsNum(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const InGameState& play = GetInGameState();
    const int32_t permanent = play.wingsCollection.Count();
    const int32_t timed = play.wingsSecond.Count();
    // The third result is the exclusive upper bound for the index that WingsGuid takes.
    return c.ret(permanent, timed, permanent + timed);
}

// Permanent wings first, then the timed ones in arrival order.
int WingsGuid(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const InGameState& play = GetInGameState();
    const int32_t index = c.i(1);
    const int32_t permanent = play.wingsCollection.Count();
    if (index >= 0 && index < permanent)
        return c.ret(int32_t(play.wingsCollection[index]));
    // With 3 permanent and 2 timed wings, index 4 gives timed position 1, while index 5 gives 2
    // and is refused.
    const int32_t timed = index - permanent;
    // The test of index must stay: a negative index makes timed negative as well, and that would
    // pass the upper bound.
    if (index >= 0 && timed < play.wingsSecond.Count())
        return c.ret(int32_t(play.wingsSecond[timed]));
    return 0;
}

const WingsCollectInfo* CollectRow(const ScriptCall& c)
{
    return WingsCollectMap.find(c.i(1));
}

// The table row first, then the guard; a wing the player does not own
// answers nothing.
int DetailByGuid(ScriptCall& c)
{
    const WingsCollectInfo* row = CollectRow(c);
    if (!row || !c.need(Need::Guard))
        return 0;
    const InGameState& play = GetInGameState();
    const uint16_t guid = uint16_t(c.i(1));
    // A permanent wing keeps this 0 as its time; only a wing found among the timed details
    // replaces it.
    int32_t time = 0;
    // The permanent collection is asked first, so a wing held both ways is reported as permanent.
    if (play.wingsCollection.IndexOf(guid) < 0) {
        const WingsDetail* timed = play.wingsDetails.Find(guid);
        if (!timed)
            return 0;
        // Going through uint32_t keeps the low 32 bits of the time; a script sees a negative
        // number once the top one of them is set.
        time = int32_t(uint32_t(timed->time));
    }
    return c.ret(row->icon, row->name, time, row->displayid);
}

int CollectEffectNum(ScriptCall& c)
{
    const WingsCollectInfo* row = CollectRow(c);
    return row ? c.ret(row->effects.Count()) : 0;
}

int CollectEffect(ScriptCall& c)
{
    const WingsCollectInfo* row = CollectRow(c);
    return EffectAt(c, row ? &row->effects : nullptr, c.i(2));
}

// The unit that carries the player (its mount when it rides) must not be in
// a jump; without a player nothing changes either.
bool WingsMayChange()
{
    const KUnit* player = GetInGameState().playerUnit;
    if (!player)
        return false;
    // While riding, the jump state is read from the mount and the player's own is ignored.
    const KPawn* carrier = player->mount ? player->mount : player;
    return carrier->jumpState == 0;
}

int SetDisplayWing(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const int32_t guid = c.i(1);
    // A change refused during a jump is dropped without telling the script, and it is not retried
    // later.
    if (WingsMayChange())
        Request(1034).u32(guid).send();
    return 0;
}

int WingsOnOff(ScriptCall& c)
{
    // The guard comes first, so the player is not looked at outside play. The request has no body,
    // so it does not say whether the wings should go on or off.
    if (c.need(Need::Guard) && WingsMayChange())
        Request(347).send();
    return 0;
}

/// \name Relics
int SheliInfoBySlot(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const int32_t slot = c.i(1);
    // The slot indexes a fixed array, so anything outside 0 to kSheliSlotCount - 1 is turned away
    // before the read.
    if (slot < 0 || slot >= kSheliSlotCount)
        return 0;
    const SheliSlot& held = GetInGameState().sheliSlots[slot];
    return c.ret(int32_t(held.b1), int32_t(held.b2), int32_t(held.b3), int32_t(held.value));
}

int SheliCanSetOn(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const int32_t type = c.i(1);
    for (const SheliSlot& held : GetInGameState().sheliSlots) {
        // One match settles the answer as false; true is reached only after all slots were
        // compared.
        if (held.b1 == type)
            return c.ret(false);
    }
    return c.ret(true);
}

int SheliActiveNum(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const int32_t leftLevel = GetInGameState().wingsLeftLevel;
    int32_t open = 0;
    for (const auto& entry : SheliWingMap.Map()) {
        const SheliWingInfo* row = entry.value;
        // The largest slot_max among the rows reached is kept, so the order of the rows does not
        // matter. With rows for level 10 (1 slot) and level 20 (2 slots), a left level of 15 gives
        // 1, and a left level of 5 gives 0.
        if (row->level <= leftLevel && row->slot_max > open)
            open = row->slot_max;
    }
    return c.ret(open);
}

int SheliUnlockLevel(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const int32_t slots = c.i(1);
    int32_t level = 0;
    for (const auto& entry : SheliWingMap.Map()) {
        // This is the reverse question to SheliActiveNum: from a number of slots to the left level
        // that opens them. There is no early exit, so among rows with the same slot_max the last
        // one visited wins; 0 means that no row has it.
        if (entry.value->slot_max == slots)
            level = entry.value->level;
    }
    return c.ret(level);
}

// The lookup function is a template argument, so the relic's name and its icon name share this
// body and differ only in their rows below.
template <KString (*Lookup)(int32_t, int32_t)>
int SheliItemText(ScriptCall& c)
{
    return c.ret(Lookup(c.i(1), c.i(2)));
}

int SheliGuid(ScriptCall& c)
{
    const SheliItemInfo* row = SheliItemMap.findFirst(uint8_t(c.i(1)), &SheliItemInfo::color, uint8_t(c.i(2)));
    // A missing row is answered as guid 0, unlike most table getters here, which then give no
    // result. Scripts have to test the value itself.
    return c.ret(int32_t(row ? row->item_guid : 0));
}

int SheliMaxLevelByColor(ScriptCall& c)
{
    const SheliColorLevelInfo* row = SheliColorLevelMap.find(uint8_t(c.i(1)));
    return row ? c.ret(int32_t(row->level)) : 0;
}

// The last row of the type with the level.
const SheliLevelInfo* SheliLevelRow(const ScriptCall& c)
{
    // The type is cut to 8 bits for the key, so 258 reads the rows of 2, while the level below is
    // compared in full.
    const KArray<SheliLevelInfo*>* rows = SheliLevelMap.find(uint8_t(c.i(1)));
    if (!rows)
        return nullptr;
    const int32_t level = c.i(2);
    const SheliLevelInfo* found = nullptr;
    for (const SheliLevelInfo* row : *rows) {
        // The loop goes on after a match, which is what makes a later row replace an earlier one
        // with the same level.
        if (row->level == level)
            found = row;
    }
    return found;
}

int SheliExpInfo(ScriptCall& c)
{
    const SheliLevelInfo* row = SheliLevelRow(c);
    return row ? c.ret(row->need_exp, row->total_exp) : 0;
}

int SheliProp(ScriptCall& c)
{
    const SheliLevelInfo* row = SheliLevelRow(c);
    if (!row || row->effects.IsEmpty())
        return 0;
    // Only the first effect is reported, with its amount cut to a whole number: 12.9 becomes 12.
    // EffectAt, by contrast, passes the amount on as it is.
    const PropEffect& effect = row->effects[0];
    return c.ret(effect.property, TruncI32(effect.amount));
}

} // namespace

// Changes the pending points of one property by delta within a budget of rightPoints for the whole
// map. Each refusal returns before the map is touched. On success the pair holds the points left
// in the budget and the points now pending on guid.
std::optional<std::pair<int32_t, int32_t>> AssignWingsPropPoints(KMap<uint32_t, uint32_t>& pending,
                                                                  int32_t rightPoints, uint32_t guid, int32_t delta)
{
    if (rightPoints == 0)
        return std::nullopt;
    // The sum is kept in 64 bits, since several 32-bit entries together could exceed 32 bits. It
    // is a lambda because it is needed before the change and again after it.
    auto total = [&] {
        int64_t sum = 0;
        for (const auto& entry : pending)
            sum += entry.value;
        return sum;
    };
    const int64_t sum = total();
    // Once the budget is used up, a single added point is refused here; larger steps are caught by
    // the bounds below.
    if (sum >= rightPoints && delta == 1)
        return std::nullopt;
    // Taking away as many points as the entry has, or more, removes it, so no entry with 0 points
    // stays to be sent: 2 points with a delta of -3 leave none. Otherwise the new sum must fit the
    // budget. A negative delta wraps as unsigned, and the addition then subtracts as intended.
    if (uint32_t* points = pending.Find(guid)) {
        if (int64_t(*points) + delta <= 0)
            pending.Remove(guid);
        else if (rightPoints < sum + delta)
            return std::nullopt;
        else
            *points += uint32_t(delta);
    } else {
        // A new entry is bounded like an existing one, so the points left
        // never fall below 0.
        if (delta <= 0 || rightPoints < sum + delta)
            return std::nullopt;
        // The delta is above 0 here, so the cast keeps its value.
        pending.Set(guid, uint32_t(delta));
    }
    // The total is taken again because the map has changed since sum was computed. With a budget
    // of 5 and pending points of 2 and 1, adding 2 to the first gives 4 and 1, and the result is 0
    // left and 4 on the property.
    return std::pair { int32_t(rightPoints - total()), int32_t(pending.FindValue(guid)) };
}

ScriptModule WingsScriptRows()
{
    static const ScriptRow rows[] = {
        { "NewWings.getLeftLevelInfo", Body<LeftLevelInfo> },
        { "NewWings.getLeftMaxLevel", Body<LeftMaxLevel> },
        { "NewWings.getLeftPropNum", Body<LeftPropNum> },
        { "NewWings.getLeftProp", Body<LeftProp> },
        { "NewWings.leftFeed", Send<NoSteps, 50, U16<Arg<1>>, U16<Arg<2>>> },
        { "NewWings.getRightLevelInfo", Body<RightLevelInfo> },
        { "NewWings.getCurWingsDispID", Body<DisplayId> },
        { "NewWings.getSuccessRate", Body<SuccessRate> },
        { "NewWings.getVariablePropNum", Body<VariablePropNum> },
        { "NewWings.getVariablePropGuid", Body<VariablePropGuid> },
        { "NewWings.getVariablePropLevelByGuid", Body<VariablePropLevel> },
        { "NewWings.getVariablePropName", Body<VariablePropName> },
        { "NewWings.addPropPoint", Body<AddPropPoint> },
        { "NewWings.rightLevelUp", Send<NoSteps, 606, U8<Arg<1>>> },
        { "NewWings.rightProp", Body<SendRightProp> },
        { "NewWings.resetRightProp", Body<ResetRightProp> },
        { "NewWings.getRightPropMaxLvl", Body<RightPropMaxLevel> },
        { "NewWings.getRightEffectNumByLvl", Body<RightEffectNum> },
        { "NewWings.getRightEffect", Body<RightEffect> },
        { "NewWings.getSendLvl", Body<SendLevel> },
        { "NewWings.IsOnWings", Body<IsOnWings> },
        { "NewWings.getCollectionsNum", Body<CollectionsNum> },
        { "NewWings.getWingsGuid", Body<WingsGuid> },
        { "NewWings.getDetailByGuid", Body<DetailByGuid> },
        { "NewWings.getEffectNumByGuid", Body<CollectEffectNum> },
        { "NewWings.getEffect", Body<CollectEffect> },
        { "NewWings.setDispWing", Body<SetDisplayWing> },
        { "NewWings.wingsOnOff", Body<WingsOnOff> },
        { "NewWings.getSheliActiveNum", Body<SheliActiveNum> },
        { "NewWings.getSheliUnlockLvl", Body<SheliUnlockLevel> },
        { "NewWings.getSheliInfoBySlot", Body<SheliInfoBySlot> },
        { "NewWings.isSheliCanSetOn", Body<SheliCanSetOn> },
        { "NewWings.setOffSheli", Send<NoSteps, 842, U8<Arg<1>>, U8<Arg<2>>> },
        { "NewWings.setOnSheli", Send<NoSteps, 756, U8<Arg<1>>, U8<Arg<2>>, U8<Arg<3>>> },
        { "NewWings.addSheliExp", Send<NoSteps, 1379, U8<Arg<1>>, U16<Arg<2>>, U32<Arg<3>>> },
        { "NewWings.getSheliName", Body<SheliItemText<GetSheliName>> },
        { "NewWings.getSheliExpInfo", Body<SheliExpInfo> },
        { "NewWings.getSheliMaxLvlByColor", Body<SheliMaxLevelByColor> },
        { "NewWings.addSheliExpOne", Send<NoSteps, 1260, U8<Arg<1>>, U8<Arg<2>>> },
        { "NewWings.getSheliProp", Body<SheliProp> },
        { "NewWings.getSheliGuid", Body<SheliGuid> },
        { "NewWings.getSheliIconName", Body<SheliItemText<GetSheliIconName>> },
    };
    return rows;
}
