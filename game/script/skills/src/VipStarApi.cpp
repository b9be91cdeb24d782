// VuskVip, VIPFun, VIPDesc and VIPStore: what the player's VIP level brings
// (from the tables, by the level) and the partner VIP status the server
// sends. StarMap, StarLevel, StarStone and StarHole: the star tables, the
// star bag, and the stars the player selects to feed a target star, which
// are kept here until they are sent.
#include "GrowthScriptApi.h"

#include "InGameState.h"
#include "KUnit.h"
#include "ScriptNumbers.h"
#include "ScriptRows.h"
#include "StarStoneTables.h"
#include "VipTables.h"

using namespace script_rows;

namespace {

/// \name VIP
// The player's VIP level: IVIPLvl's last digit, counting only 1 to 5; 0
// for none (no player, no VIP, or a digit the tables do not have).
int32_t PlayerVipLevel()
{
    const KUnit* player = GetInGameState().playerUnit;
    if (!player)
        return 0;
    // An IVIPLvl of 13 leaves 3, which is the level; 17 leaves 7, which fails the range test below
    // and ends as 0. A negative value has a remainder of 0 or less in C++, so it ends as 0 too.
    const int32_t level = player->GetInt(IVIPLvl) % 10;
    return level >= 1 && level <= kVipLevelCount ? level : 0;
}

int PartnerVipInfo(ScriptCall& c)
{
    // A handler returns how many results it pushed for the script. A failed guard therefore gives
    // no result at all, which is different from pushing a 0; the other guarded handlers here do
    // the same.
    if (!c.need(Need::Guard))
        return 0;
    const InGameState& play = GetInGameState();
    return c.ret(int32_t(play.vuskVipInfo[0]), int32_t(play.vuskVipInfo[1]));
}

int PartnerVipItem(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    // The key is cut to 16 bits before the lookup, so an argument of 65537 finds the entry of 1.
    return c.ret(int32_t(GetInGameState().vuskVipItems.FindValue(uint16_t(c.i(1)))));
}

int VipFunValue(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const int32_t function = c.i(1);
    const int32_t level = PlayerVipLevel();
    // Functions count from 0 but VIP levels from 1. Level 0 means that no VIP level applies, so
    // the script gets no result instead of a table value for a level that does not exist.
    if (function < 0 || function >= kVipFunctionCount || level == 0)
        return 0;
    return c.ret(GetVipFunValue(function, level));
}

int VipStoreMaxNum(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const VipStoreInfo* item = VipStoreMap.find(c.i(1));
    const int32_t level = PlayerVipLevel();
    // The array starts at VIP level 1, so level 3 reads lvl[2]. The test for 0 has to come before
    // the read, or a player without VIP would index lvl[-1].
    return item && level != 0 ? c.ret(item->lvl[level - 1]) : 0;
}

// The group is fixed where the row is registered, so one body serves both the normal and the high
// texts. No guard is needed because nothing of the player is read.
template <VipDescGroup Group>
int VipDescSize(ScriptCall& c)
{
    const KArray<KString>* lines = GetVipDescLines(Group, c.i(1));
    return lines ? c.ret(lines->Count()) : 0;
}

template <VipDescGroup Group>
int VipDescLine(ScriptCall& c)
{
    const KArray<KString>* lines = GetVipDescLines(Group, c.i(1));
    const int32_t index = c.i(2);
    // Line indices count from 0 up to the size that VipDescSize reports for the same argument; a
    // missing list or an index outside it gives no result.
    return lines && index >= 0 && index < lines->Count() ? c.ret((*lines)[index]) : 0;
}

/// \name The star map
const StarMapValues& StarMapState()
{
    return GetInGameState().starMap;
}

int StarMapInfo(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const StarMapValues& map = StarMapState();
    return c.ret(int32_t(map.digA), int32_t(map.digB), int32_t(map.mapLevel), int32_t(map.mapExp),
                 int32_t(map.mapPoints));
}

int StarBagInfo(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const int32_t slot = c.i(1);
    // The slot comes straight from the script and indexes a fixed array, so it must be checked
    // first. The valid range is 0 to one below the number that StarMap.getBagMax answers.
    if (slot < 0 || slot >= kStarBagSlotCount)
        return 0;
    const StarSlot& star = GetInGameState().starBag[slot];
    return c.ret(int32_t(star.starId), int32_t(star.starByte), int32_t(star.starValue));
}

const KArray<int32_t>& BagStarList()
{
    return GetInGameState().starBagInsts;
}

int StarBagInstInfo(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    // Two lookups are chained here: the script's argument is a position in the star list, and the
    // entry found there is the slot in the bag. If position 0 holds 7, the star is read from
    // starBag[7].
    const int32_t* slot = ListAt<BagStarList, Arg<1>>::Find(c);
    if (!slot || *slot < 0 || *slot >= kStarBagSlotCount)
        return 0;
    const StarSlot& star = GetInGameState().starBag[*slot];
    // The slot goes first because the script asked by list position and does not know it yet; the
    // three values after it are those StarBagInfo gives for that slot.
    return c.ret(*slot, int32_t(star.starId), int32_t(star.starByte), int32_t(star.starValue));
}

int IsSelectedStar(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    return c.ret(GetInGameState().selectedStars.IndexOf(c.i(1)) >= 0);
}

// Op 0 takes the value out, op 1 adds it once; other ops do nothing.
int SelectStar(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    // This must stay a reference: the edits below have to reach the stored selection that
    // IsSelectedStar and EatStar read.
    KArray<int32_t>& selected = GetInGameState().selectedStars;
    const int32_t value = c.i(1);
    const int32_t op = c.i(2);
    if (op == 0) {
        const int32_t index = selected.IndexOf(value);
        // Removing one element is enough, since the add branch below refuses a value that is
        // already selected.
        if (index >= 0)
            selected.RemoveN(index, 1);
    } else if (op == 1 && selected.IndexOf(value) < 0) {
        selected.Push(value);
    }
    return 0;
}

// The target is never fed to itself; the rest stay selected until the
// server's answer consumes them.
int EatStar(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    KArray<int32_t>& selected = GetInGameState().selectedStars;
    // With nothing selected there is nothing to feed, so no request goes out.
    if (selected.IsEmpty())
        return 0;
    const int32_t target = c.i(1);
    // The walk runs from the end so that a removal shifts only elements already visited. Going
    // upwards, the element after a removed one would be skipped.
    for (int32_t i = selected.Count() - 1; i >= 0; --i) {
        if (selected[i] == target)
            selected.RemoveN(i, 1);
    }
    Request request(712);
    // The count is written after the target was taken out, so it matches the number of star bytes
    // that follow. With 4, 9 and 12 selected and 9 as the target, the body is 9, 2, 4, 12.
    request.u8(target).u8(selected.Count());
    for (int32_t star : selected)
        request.u8(star);
    request.send();
    return 0;
}

int StarLevelInfo(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const QStarLevelEntry* entry = GetQStarLevelInfo(c.i(1), c.i(2));
    return entry ? c.ret(entry->need_exp, entry->rate) : 0;
}

int StarMapLevelInfo(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const QStarMapEntry* entry = GetQStarMapInfo(c.i(1));
    return entry ? c.ret(entry->need_exp, entry->rate, int32_t(entry->need_item_num)) : 0;
}

int StarStoneInfo(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const QStarStoneInfo* stone = GetQStarStoneInfo(c.i(1));
    if (!stone)
        return 0;
    // The last result is the number of effects, which is the upper bound for the index that
    // StarStoneEffect takes.
    return c.ret(stone->name, stone->icon, int32_t(stone->star_type), stone->gain_exp, int32_t(stone->color),
                 stone->sell_price, stone->effects.Count());
}

// The third result is the value's integer part (the interface reads the
// value as a number both ways).
int StarStoneEffect(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const QStarStoneInfo* stone = GetQStarStoneInfo(c.i(1));
    const int32_t index = c.i(2);
    if (!stone || index < 0 || index >= stone->effects.Count())
        return 0;
    const LevelPropEffect& effect = stone->effects[index];
    // An amount of 2.75 is answered as 2.75 and then as 2.
    return c.ret(int32_t(effect.property), effect.amount, TruncI32(effect.amount));
}

int StarHoleMoney(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    return c.ret(GetQStarHoleMoney(c.i(1)));
}

int StarPoints(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    // This is the same value as the fifth result of StarMapInfo, for scripts that need only the
    // points.
    return c.ret(int32_t(StarMapState().mapPoints));
}

} // namespace

ScriptModule VipStarScriptRows()
{
    // Rows with Send build their request from the script's arguments without a handler above.
    // EatStar has its own body because its length depends on the selection.
    static const ScriptRow rows[] = {
        { "StarMap.getMapInfo", Body<StarMapInfo> },
        { "StarMap.getBagMax", Const<Guarded, int32_t(kStarBagSlotCount)> },
        { "StarMap.getBagInfo", Body<StarBagInfo> },
        { "StarMap.getBagInstMax", Count<Guarded, BagStarList> },
        { "StarMap.getBagInstInfo", Body<StarBagInstInfo> },
        { "StarMap.DigStar", Send<Guarded, 329, U8<Arg<1>>, U8<Arg<2>>> },
        { "StarMap.StarRadar", Send<Guarded, 1357, U8<Arg<1>>> },
        { "StarMap.EatStar", Body<EatStar> },
        { "StarMap.SellStar", Send<Guarded, 752, U32<Arg<1>>> },
        { "StarMap.MoveStar", Send<Guarded, 681, U8<Arg<1>>, U32<Arg<2>>> },
        { "StarMap.SelectStar", Body<SelectStar> },
        { "StarMap.IsSelectStar", Body<IsSelectedStar> },
        { "StarMap.MapExp", Send<Guarded, 72, U16<Arg<1>>, U16<Arg<2>>> },
        { "StarMap.MapLevelUp", Send<Guarded, 230, U16<Arg<1>>> },
        { "StarMap.getLevelInfo", Body<StarMapLevelInfo> },
        { "StarMap.getPoints", Body<StarPoints> },
        { "StarStone.getInfo", Body<StarStoneInfo> },
        { "StarStone.getEffInfo", Body<StarStoneEffect> },
        { "StarLevel.getInfo", Body<StarLevelInfo> },
        { "StarHole.getInfo", Body<StarHoleMoney> },
        { "VuskVip.getInfo", Body<PartnerVipInfo> },
        { "VuskVip.getItemInfo", Body<PartnerVipItem> },
        { "VIPFun.getInfo", Body<VipFunValue> },
        { "VIPStore.getMaxNum", Body<VipStoreMaxNum> },
        { "VIPDesc.getNormalSize", Body<VipDescSize<VDG_Normal>> },
        { "VIPDesc.getNormalInfo", Body<VipDescLine<VDG_Normal>> },
        { "VIPDesc.getHighSize", Body<VipDescSize<VDG_High>> },
        { "VIPDesc.getHighInfo", Body<VipDescLine<VDG_High>> },
    };
    return rows;
}
