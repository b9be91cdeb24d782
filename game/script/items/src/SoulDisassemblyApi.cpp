// Soul and DisItem: the soul levels open to the player, the preview and
// extraction requests with their checks, the properties of the extracted
// souls and of an inspected player's; the disassembly list, its preview
// values and the request to the disassembly NPC.
#include "ItemScriptKit.h"
#include "ItemTemplateScriptApi.h"

#include "EnumNameTable.h"
#include "FeatureModel.h"
#include "InGameState.h"
#include "KUnit.h"
#include "PlayServices.h"
#include "RequestKit.h"

#include <bit>

namespace soul_disassembly_rows {

using item_script::BagStore;
using item_script::InStore;
using item_script::RecordOf;
using item_script::StoreItem;
using script_rows::Body;

InGameState& SoulPlay()
{
    return GetInGameState();
}

int PushSoulProp(const ScriptCall& c, const KArray<SoulPropEntry>& props, int32_t i)
{
    if (i < 0 || i >= props.Count())
        return 0;
    return c.ret(int32_t(props[i].propId), std::bit_cast<float>(props[i].value));
}

/// \name Souls
int GetState(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const KUnit* player = SoulPlay().playerUnit;
    if (!player)
        return 0;
    const int32_t level = c.i(1);
    // Unsigned, so a negative level is above both.
    const uint32_t wanted = uint32_t(level);
    if (wanted > uint32_t(player->GetInt(ILevel)) || wanted > SoulOpenLevel * 10 + 20)
        return c.ret(int32_t(3));
    return c.ret(SoulPlay().FindSoulState(uint8_t(level)) >= 0 ? int32_t(1) : int32_t(2));
}

int GetNStoneNum(ScriptCall& c)
{
    return c.ret(int32_t(c.i(1) / 10));
}

int GetMyOpenLvl(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    return c.ret(int32_t(SoulOpenLevel));
}

// The code that refuses the soul of the level, 0 when it may go ahead, -1
// when an equipped item has no record (nothing at all is done then).
int32_t SoulRefusal(int32_t level, bool extract)
{
    const int32_t levelMax = CurrentPlayServices().ServerInt(FindEnumValue("GSI_PlayerLvlMax"));
    if (level > levelMax || level % 10 != 0)
        return 2;
    constexpr int32_t kMountSlot = 6;
    for (int32_t slot = 0; slot < 16; ++slot) {
        const ItemInstance* item = slot != kMountSlot ? StoreItem<BagStore>(slot) : nullptr;
        if (!item)
            continue;
        const ItemInfo* info = RecordOf(item);
        if (!info)
            return -1;
        if (info->need_level > level)
            return 3;
    }
    if (extract && SoulPlay().CountBagItemsByType(FindEnumValue("ISC_Soul")) < level / 10)
        return 4;
    return 0;
}

int Query(ScriptCall& c)
{
    if (!c.need(Need::Budget, Need::Guard))
        return 0;
    const int32_t level = c.i(1);
    const int32_t refusal = SoulRefusal(level, false);
    if (refusal > 0) {
        SoulPlay().soulQueryState = 0;
        SoulPlay().soulNewProps.Empty();
        return c.refuse(CLGE_SoulPreviewFailed, refusal);
    }
    if (refusal == 0)
        Request(1240).u8(level).send();
    return 0;
}

int Extract(ScriptCall& c)
{
    if (!c.need(Need::Budget, Need::Guard))
        return 0;
    const int32_t level = c.i(1);
    const int32_t refusal = SoulRefusal(level, true);
    if (refusal > 0)
        return c.refuse(CLGE_SoulExtractRes, refusal);
    if (refusal == 0)
        Request(402).u8(level).send();
    return 0;
}

int GetNewPropNum(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    return c.ret(int32_t(SoulPlay().soulNewProps.Count()));
}

int GetNewPropInfo(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    return PushSoulProp(c, SoulPlay().soulNewProps, c.i(1));
}

const SoulStateEntry* ExtractedSoul(int32_t level)
{
    const int32_t index = SoulPlay().FindSoulState(uint8_t(level));
    return index >= 0 ? &SoulPlay().soulStates[index] : nullptr;
}

int GetOldPropNum(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const SoulStateEntry* soul = ExtractedSoul(c.i(1));
    return c.ret(soul ? int32_t(soul->props.Count()) : int32_t(0));
}

int GetOldPropInfo(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const SoulStateEntry* soul = ExtractedSoul(c.i(1));
    return soul ? PushSoulProp(c, soul->props, c.i(2)) : 0;
}

// The inspected player's souls.
int GetPlayerPropNum(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const uint8_t key = uint8_t(c.i(1));
    for (const ViewedSoulProps& soul : SoulPlay().viewedPlayerSoulProps)
        if (soul.kind == key)
            return c.ret(int32_t(soul.props.Count()));
    return c.ret(int32_t(0));
}

// Of the entries with the key that reach index i, the last one's.
int GetPlayerPropInfo(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const uint8_t key = uint8_t(c.i(1));
    const int32_t i = c.i(2);
    const SoulPropEntry* found = nullptr;
    for (const ViewedSoulProps& soul : SoulPlay().viewedPlayerSoulProps)
        if (soul.kind == key && i >= 0 && i < soul.props.Count())
            found = &soul.props[i];
    if (!found)
        return c.ret(int32_t(0), 0.0f);
    return c.ret(int32_t(found->propId), std::bit_cast<float>(found->value));
}

/// \name Disassembly
int AddItem(ScriptCall& c)
{
    const int32_t slot = c.i(1);
    if (!c.need(Need::Guard) || !InStore<BagStore>(slot))
        return 0;
    return c.ret(SoulPlay().AddDisItem(slot));
}

int DelItem(ScriptCall& c)
{
    const int32_t slot = c.i(1);
    if (!c.need(Need::Guard) || !InStore<BagStore>(slot))
        return 0;
    KArray<uint8_t>& list = SoulPlay().disItems;
    for (int32_t i = 0; i < list.Count(); ++i)
        if (list[i] == slot) {
            list.RemoveN(i, 1);
            break;
        }
    return 0;
}

int Clear(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    SoulPlay().disItems.Empty();
    return 0;
}

int IsValid(ScriptCall& c)
{
    const ItemInfo* info = GetItemInfo(c.i(1));
    return info ? c.ret(info->disassemble_value != 0) : 0;
}

int GetResultNum(ScriptCall& c)
{
    if (!GetItemInfo(c.i(1)))
        return 0;
    return c.ret(int32_t(EssentialItemGuids.Count()));
}

int GetResultGuid(ScriptCall& c)
{
    const int32_t i = c.i(1);
    if (!c.need(Need::Guard))
        return 0;
    const int32_t guid = GetEssentialItemGuid(i);
    return GetItemInfo(guid) ? c.ret(guid) : 0;
}

int32_t ColorPoints(int32_t color)
{
    switch (color) {
    case 2: return 15;
    case 3: return 22;
    case 4: return 33;
    case 5: return 50;
    default: return 0;
    }
}

double ColorDivisor(int32_t color)
{
    switch (color) {
    case 2: return 1.3;
    case 3: return 12;
    case 4: return 100;
    case 5: return 900;
    default: return 0;
    }
}

int GetDisResultInfo(ScriptCall& c)
{
    const ItemInfo* target = GetItemInfo(c.i(1));
    if (!target || !c.need(Need::Guard))
        return 0;
    DisassemblyPreview preview;
    for (uint8_t slot : SoulPlay().disItems) {
        const ItemInfo* info = RecordOf(StoreItem<BagStore>(slot));
        if (!info)
            return 0;
        preview.Add(info->disassemble_value, info->color);
    }
    return c.ret(preview.Value(target->color), preview.points);
}

int QueryResult(ScriptCall& c)
{
    const int32_t value = c.i(1);
    if (!c.need(Need::Guard))
        return 0;
    const uint32_t npc = ServiceNpcId(SoulPlay(), NPCDisassemble);
    const KArray<uint8_t>& list = SoulPlay().disItems;
    constexpr int32_t kMostSlots = 9;
    if (npc == 0 || list.Count() > kMostSlots)
        return 0;
    Request request(180);
    request.u32(npc).u8(list.Count());
    for (uint8_t slot : list)
        request.u8(slot);
    request.u16(value).send();
    return 0;
}

ScriptModule Rows();

} // namespace soul_disassembly_rows

void DisassemblyPreview::Add(int32_t disassembleValue, int32_t color)
{
    sum += uint32_t(disassembleValue);
    points += soul_disassembly_rows::ColorPoints(color);
}

float DisassemblyPreview::Value(int32_t targetColor) const
{
    return float(double(sum) / soul_disassembly_rows::ColorDivisor(targetColor));
}

ScriptModule SoulDisassemblyScriptRows()
{
    return soul_disassembly_rows::Rows();
}

ScriptModule soul_disassembly_rows::Rows()
{
    static const ScriptRow rows[] = {
        { "Soul.getState", Body<GetState> },
        { "Soul.getNStoneNum", Body<GetNStoneNum> },
        { "Soul.getMyOpenLvl", Body<GetMyOpenLvl> },
        { "Soul.query", Body<Query> },
        { "Soul.extract", Body<Extract> },
        { "Soul.getNewPropNum", Body<GetNewPropNum> },
        { "Soul.getNewPropInfo", Body<GetNewPropInfo> },
        { "Soul.getOldPropNum", Body<GetOldPropNum> },
        { "Soul.getOldPropInfo", Body<GetOldPropInfo> },
        { "Soul.getPlayerPropNum", Body<GetPlayerPropNum> },
        { "SeePlayer.getSoulPropNum", Body<GetPlayerPropNum> },
        { "Soul.getPlayerPropInfo", Body<GetPlayerPropInfo> },
        { "SeePlayer.getSoulPropInfo", Body<GetPlayerPropInfo> },

        { "DisItem.addItem", Body<AddItem> },
        { "DisItem.delItem", Body<DelItem> },
        { "DisItem.clear", Body<Clear> },
        { "DisItem.isValid", Body<IsValid> },
        { "DisItem.getResultNum", Body<GetResultNum> },
        { "DisItem.getResultGuid", Body<GetResultGuid> },
        { "DisItem.getDisResultInfo", Body<GetDisResultInfo> },
        { "DisItem.queryResult", Body<QueryResult> },
    };
    return rows;
}
