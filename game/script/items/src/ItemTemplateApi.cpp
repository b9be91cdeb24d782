// Item: what an item template says (by item id, no play state needed), the
// bag-wide questions over the 250 item slots, the basic actions of the bag
// and equipment windows (the play state checks and refuses them), the
// buy-back item, and the synthesis rates and requests.
#include "ItemScriptKit.h"
#include "ItemTemplateScriptApi.h"

#include "EnumNameTable.h"
#include "InGameState.h"
#include "ItemSideTables.h"
#include "PlayServices.h"
#include "RandEffTable.h"
#include "KTexture.h"
#include "SkillTable.h"

#include <algorithm>

namespace item_template_rows {

using item_script::BagStore;
using item_script::InStore;
using item_script::ItemClassOf;
using item_script::RecordOf;
using item_script::StoreItem;
using script_rows::Arg;
using script_rows::Body;
using script_rows::Guarded;
using script_rows::NoSteps;
using script_rows::Read;

// Builds the Item script table. Most rows are columns: the record of argument 1 is found and the
// listed members are pushed. Rows that need an index, a search or a default have their own body,
// which checks its arguments and returns the number of results. Bag questions walk the slots
// through StoreItem, and the actions test the guard and the slots before they hand over to the
// InGameState, while synthesis sends its own request. Rows gathers it all, and
// ItemTemplateScriptRows hands it out.
InGameState& TemplatePlay()
{
    return GetInGameState();
}

// The name is resolved to its enum value first and that value selects the server setting. Nothing
// is cached, so a changed setting shows at the next call.
float SettingFloat(const char* name)
{
    return CurrentPlayServices().ServerFloat(FindEnumValue(name));
}

int32_t SettingInt(const char* name)
{
    return CurrentPlayServices().ServerInt(FindEnumValue(name));
}

/// \name The record of argument 1
struct TemplateRecord {
    static const ItemInfo* Find(const ScriptCall& c) { return GetItemInfo(c.i(1)); }
};

// NoSteps takes the place where the slot and buy-back rows pass Guarded, so template columns run
// without the guard. Each further type names one value to push.
template <class... Results>
inline constexpr lua_CFunction Column = Read<NoSteps, TemplateRecord, Results...>;

template <auto Member>
using I = script_rows::Int<Member>;
template <auto Member>
using F = script_rows::Num<Member>;
template <auto Member>
using B = script_rows::Bool<Member>;
template <auto Member>
using T = script_rows::Text<Member>;

// Ignores the record's content, because having found a record is already the answer.
struct Valid {
    static bool Get(const ItemInfo&) { return true; }
};
struct ClassOfRecord {
    static int32_t Get(const ItemInfo& info) { return ItemClassOf(info); }
};
// Colours 6 to 10 show as 5.
struct ColorLevel {
    // Colours outside that range pass unchanged: 4 stays 4 and 11 stays 11.
    static int32_t Get(const ItemInfo& info) { return info.color >= 6 && info.color <= 10 ? 5 : info.color; }
};
// A maximum of 1, or of 0, counts as not stackable.
struct Stacks {
    static bool Get(const ItemInfo& info) { return info.stack_max > 1; }
};
// The list is a template argument, so one getter serves list members of different element types,
// such as slots and effects.
template <auto Member>
struct ListCount {
    static int32_t Get(const ItemInfo& info) { return int32_t((info.*Member).Count()); }
};

bool IsEmbedRecord(const ItemInfo& info)
{
    return info.subclass == FindEnumValue("ISC_Embed");
}

// Lists of a record that is no embed item count as 0 even if they hold entries. This matches
// EmbedValue, which gives -1 for such a record at any index.
template <auto Member>
struct EmbedCount {
    static int32_t Get(const ItemInfo& info) { return IsEmbedRecord(info) ? int32_t((info.*Member).Count()) : 0; }
};

/// \name List columns
template <KArray<int32_t> ItemInfo::*List>
int ListValue(ScriptCall& c)
{
    const ItemInfo* info = GetItemInfo(c.i(1));
    const int32_t i = c.i(2);
    // Indexes start at 0, so three entries accept 0 to 2. An unknown item and a bad index look
    // alike to the script: no result.
    if (!info || i < 0 || i >= (info->*List).Count())
        return 0;
    return c.ret((info->*List)[i]);
}

// -1 for a record that is no embed item and for an index outside.
template <KArray<int32_t> ItemInfo::*List>
int EmbedValue(ScriptCall& c)
{
    const ItemInfo* info = GetItemInfo(c.i(1));
    const int32_t i = c.i(2);
    // An unknown item gives no result, which keeps it apart from the -1 of a known record.
    if (!info)
        return 0;
    if (!IsEmbedRecord(*info) || i < 0 || i >= (info->*List).Count())
        return c.ret(int32_t(-1));
    return c.ret((info->*List)[i]);
}

// Searches the list without asking IsEmbedRecord, so it can find a type in a record whose
// EmbedCount is 0.
int HasEmbedType(ScriptCall& c)
{
    const ItemInfo* info = GetItemInfo(c.i(1));
    if (!info)
        return 0;
    const int32_t value = c.i(2);
    const KArray<int32_t>& list = info->embed_subclass;
    bool found = false;
    for (int32_t i = 0; i < list.Count() && !found; ++i)
        found = list[i] == value;
    return c.ret(found);
}

// Holds the index check for both item effects and random effects; callers only have to make sure
// that the record exists.
int PushEffect(const ScriptCall& c, const KArray<PropEffect>& effects, int32_t i)
{
    if (i < 0 || i >= effects.Count())
        return 0;
    return c.ret(effects[i].property, effects[i].amount);
}

int GetAProp(ScriptCall& c)
{
    const ItemInfo* info = GetItemInfo(c.i(1));
    return info ? PushEffect(c, info->effects, c.i(2)) : 0;
}

/// \name Texts and icons
template <KTexture* ItemInfo::*Icon>
int IconName(ScriptCall& c)
{
    const ItemInfo* info = GetItemInfo(c.i(1));
    // A missing item and a missing icon both end as an empty string, so the script gets one string
    // in either case.
    const KTexture* icon = info ? info->*Icon : nullptr;
    return c.ret(icon ? icon->name.Text() : "");
}

// The item's skill at level 1; null without a skill or its record.
const SkillInfo* ItemSkill(const ScriptCall& c)
{
    const ItemInfo* info = GetItemInfo(c.i(1));
    // Skill 0 marks an item without a skill and is not looked up. The cooldown getters below both
    // depend on this null result.
    return info && info->skill != 0 ? GetSkillInfo(info->skill, 1) : nullptr;
}

int GetCDType(ScriptCall& c)
{
    const SkillInfo* skill = ItemSkill(c);
    return skill ? c.ret(skill->cd_type) : 0;
}

int GetCDTime(ScriptCall& c)
{
    const SkillInfo* skill = ItemSkill(c);
    // The cooldown is a float in the skill record and is pushed as a whole number.
    return skill ? c.ret(TruncI32(skill->curCoolDown)) : 0;
}

/// \name Random effects and local-use texts
int GetRandEffLvl(ScriptCall& c)
{
    // Id 0 means no random effect and skips the table. It leaves this body without a result, while
    // GetRandEffNum pushes 0 for it.
    const int32_t id = c.i(1);
    const RandEffInfo* info = id != 0 ? GetRandEffInfo(id) : nullptr;
    return info ? c.ret(info->color) : 0;
}

int GetRandEffNum(ScriptCall& c)
{
    const int32_t id = c.i(1);
    const RandEffInfo* info = id != 0 ? GetRandEffInfo(id) : nullptr;
    return c.ret(info ? int32_t(info->effects.Count()) : int32_t(0));
}

int GetRandEffInfoBody(ScriptCall& c)
{
    const RandEffInfo* info = GetRandEffInfo(c.i(1));
    // The number of valid indexes is what GetRandEffNum gives for the same id; PushEffect refuses
    // the others.
    return info ? PushEffect(c, info->effects, c.i(2)) : 0;
}

int GetLUInfo(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const LocalItemInfo* info = GetLocalItemInfo(c.i(1));
    // The record and its texture can be missing independently. Once the guard has passed, two
    // strings are pushed, empty where there is nothing to show.
    const char* background = info && info->bgTex ? info->bgTex->name.Text() : "";
    return c.ret(info ? info->textFile.Text() : "", background);
}

/// \name Bag questions
constexpr int32_t kFirstCarriedSlot = 30;
// The end is exclusive, so the carried slots are 30 to 129, a hundred in all. The slots below 30
// hold the equipment; those from 130 up to the 250 are left out of the sums and searches that stop
// here.
constexpr int32_t kCarriedEnd = 130;

int GetSum(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const int32_t id = c.i(1);
    // A boolean reads as 0: only a number brings the equipment in.
    const int32_t first = c.i(2) != 0 ? 0 : kFirstCarriedSlot;
    int32_t sum = 0;
    for (int32_t slot = first; slot < kCarriedEnd; ++slot) {
        const ItemInstance* item = StoreItem<BagStore>(slot);
        // Stacks with a protect time are left out of the sum: stacks of 5 and 3 give 5 when the
        // second is protected. An empty slot yields null and is skipped.
        if (item && item->itemId == id && item->protectTime == 0)
            sum += item->count;
    }
    return c.ret(sum);
}

int FindByClass(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    return c.ret(TemplatePlay().CountBagItemsByClass(c.i(1)));
}

int FindByType(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const int32_t subclass = c.i(1);
    // The first result is the count, the second is what the type map holds for the same subclass.
    return c.ret(TemplatePlay().CountBagItemsByType(subclass), LookupItemTypeMap(subclass));
}

int GetAvlNum(ScriptCall& c)
{
    // The item is looked up only after the guard has passed. An unknown item gives no result, so a
    // pushed number always refers to an existing template.
    if (!c.need(Need::Guard) || !GetItemInfo(c.i(1)))
        return 0;
    return c.ret(TemplatePlay().GetFreeRoomForItem(c.i(1)));
}

// The first of the 250 slots whose item has the instance id.
const ItemInstance* ByInstance(int32_t instanceId)
{
    for (int32_t slot = 0; slot < kItemSlotCount; ++slot) {
        const ItemInstance* item = StoreItem<BagStore>(slot);
        // Scripts pass a signed number while instance ids are unsigned. The cast lets an id above
        // the signed range match: -1 finds 4294967295.
        if (item && item->instId == uint32_t(instanceId))
            return item;
    }
    return nullptr;
}

int GetGuidByInst(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const ItemInstance* item = ByInstance(c.i(1));
    return item ? c.ret(int32_t(item->itemId)) : 0;
}

int GetSlotIDByInst(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const ItemInstance* item = ByInstance(c.i(1));
    // An absent item gives 0 here, where GetGuidByInst gives no result.
    return c.ret(item ? int32_t(item->slot) : int32_t(0));
}

int GetFUSlot(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const int32_t id = c.i(1);
    // Starts at slot 0, so equipped items are found before carried ones. The first unmarked match
    // wins, and without one there is no result.
    for (int32_t slot = 0; slot < kCarriedEnd; ++slot) {
        const ItemInstance* item = StoreItem<BagStore>(slot);
        if (item && item->itemId == id && item->marked == 0)
            return c.ret(slot);
    }
    return 0;
}

int CheckHaveReNameItem(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    // The server setting decides which item counts as the rename item, so no id is fixed in the
    // code. Equipment is not searched.
    const int32_t guid = SettingInt("GSI_RenameItemGuid");
    bool found = false;
    for (int32_t slot = kFirstCarriedSlot; slot < kCarriedEnd && !found; ++slot) {
        const ItemInfo* info = RecordOf(StoreItem<BagStore>(slot));
        found = info && info->guid == guid;
    }
    return c.ret(found);
}

/// \name Actions through the play state
int Use(ScriptCall& c)
{
    // The order matters: the slot is read only after budget and guard have passed. Use needs an
    // actual item in the slot, so an empty slot ends here.
    if (!c.need(Need::Budget, Need::Guard) || !StoreItem<BagStore>(c.i(1)))
        return 0;
    TemplatePlay().UseItem(c.i(1));
    return 0;
}

int Del(ScriptCall& c)
{
    // InStore tests the slot number alone, unlike the check in Use, so an empty slot still reaches
    // the play state.
    if (!c.need(Need::Budget, Need::Guard) || !InStore<BagStore>(c.i(1)))
        return 0;
    TemplatePlay().RequestItemDelete(c.i(1));
    return 0;
}

// Needs the guard but takes nothing from the budget. Both slots must lie inside the bag store, and
// the third argument is handed on as a flag.
int Swap(ScriptCall& c)
{
    const int32_t from = c.i(1);
    const int32_t to = c.i(2);
    if (!c.need(Need::Guard) || !InStore<BagStore>(from) || !InStore<BagStore>(to))
        return 0;
    TemplatePlay().SwapItem(from, to, c.b(3));
    return 0;
}

int Split(ScriptCall& c)
{
    const int32_t from = c.i(1);
    const int32_t to = c.i(2);
    if (!c.need(Need::Guard) || !InStore<BagStore>(from) || !InStore<BagStore>(to))
        return 0;
    // The amount is passed on as the script gave it; this body checks the two slot numbers only.
    TemplatePlay().RequestItemSplit(from, to, c.i(3), c.b(4));
    return 0;
}

int Buy(ScriptCall& c)
{
    if (!c.need(Need::Budget, Need::Guard))
        return 0;
    // Both arguments go through Low16 before the play state sees them, and neither is checked
    // here.
    TemplatePlay().BuyItem(Low16(c.i(1)), Low16(c.i(2)));
    return 0;
}

int Sell(ScriptCall& c)
{
    // An amount of 0 or less is dropped without a request, as is a slot outside the store.
    if (!c.need(Need::Budget, Need::Guard) || !InStore<BagStore>(c.i(1)) || c.i(2) <= 0)
        return 0;
    TemplatePlay().RequestItemSell(c.i(1), c.i(2));
    return 0;
}

int Revoke(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    TemplatePlay().RequestItemRevoke();
    return 0;
}

/// \name Buy-back item
struct RevokeItem {
    // Lets the shared item readers work on the buy-back item as they do on a slot. The play state
    // keeps ownership, so the pointer must not be stored; it is null when there is nothing to buy
    // back.
    static const ItemInstance* Find(const ScriptCall&) { return TemplatePlay().itemRevokeInfo.get(); }
};

/// \name Synthesis
int SynRate(ScriptCall& c)
{
    // No guard is asked here, unlike in SynRateGem. The two gem settings are pushed after the rate
    // so that a script can work out the gem variant itself.
    const ItemInfo* info = GetItemInfo(c.i(1));
    if (!info)
        return 0;
    const float rate = SynthesisRate(c.i(2), info->synthesize_min, info->synthesize_max,
                                     SettingFloat("GSF_SynthesizeRate"));
    return c.ret(rate, SettingFloat("GSF_SynthesizeGemRate"), SettingFloat("GSF_SynthesizeGemRateMax"));
}

int SynRateGem(ScriptCall& c)
{
    const ItemInfo* info = GetItemInfo(c.i(1));
    if (!info)
        return 0;
    const int32_t value = c.i(2);
    const int32_t slot = c.i(3);
    if (!c.need(Need::Guard))
        return 0;
    const float gemRate = SettingFloat("GSF_SynthesizeGemRate");
    const float gemMax = SettingFloat("GSF_SynthesizeGemRateMax");
    // The gem rate grows straight with the value once it reaches the minimum: 3 at a rate of 0.1
    // gives 0.3. Below the minimum it starts from 0.
    float rate = value >= info->synthesize_min ? float(value) * gemRate : 0.0f;
    const ItemInfo* helper = RecordOf(StoreItem<BagStore>(slot));
    // The helper item must be of the right subclass and at least the level of the item made. It
    // adds 0.25 even to a rate of 0, and the cap is applied only in this case: 0.3 becomes 0.55,
    // or 0.5 if that is the maximum.
    if (helper && helper->subclass == FindEnumValue("ISC_EmbedSynthesize") && helper->level >= info->level)
        rate = std::min(rate + 0.25f, gemMax);
    return c.ret(rate, gemRate, gemMax);
}

int SynthesizeGemOn(ScriptCall& c)
{
    return c.ret(SettingInt("GSI_SynthesizeGemOn"));
}

// One body serves two requests that differ in the width of the last field. Field order and widths
// are the message layout, so they must change together with the receiver.
template <uint16_t Id, bool SecondWide>
int Synthesize(ScriptCall& c)
{
    const int32_t id = c.i(1);
    const int32_t a = c.i(2);
    const int32_t b = c.i(3);
    // An unknown item or a zero in either of the other arguments sends nothing, and the script
    // gets no sign of it.
    if (!GetItemInfo(id) || a == 0 || b == 0)
        return 0;
    Request request(Id);
    request.u16(id).u8(a);
    // Decided at compile time: the wide form writes 2 + 1 + 2 bytes of fields, the narrow one 2 +
    // 1 + 1.
    if constexpr (SecondWide)
        request.u16(b);
    else
        request.u8(b);
    request.send();
    return 0;
}

int IsCanDecomposItem(ScriptCall& c)
{
    const ItemInfo* info = GetItemInfo(c.i(1));
    if (!info)
        return 0;
    // The flag in the record and the rule in IsItemDecomposable must both agree. The flag is
    // tested first, so the rule is not asked for an item without it.
    if (info->decomposable && IsItemDecomposable(*info))
        return c.ret(true);
    // A negative answer does more than return false: it also raises the refusal. An unknown item
    // has returned above, without result or refusal.
    c.refuse(CLGE_ItemDecompose, int32_t(2));
    return c.ret(false);
}

// Grows the base by 10.6 percent per level and adds the level: 100 at level 2 gives 122.32 + 2 =
// 124.32. Level 0 returns the base. The result stays a float, unlike EnhancedValue.
int GetQualityEffect(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const int32_t level = c.i(2);
    const float grown = item_script::PowIntF(1.106f, level) * c.f(1);
    return c.ret(float(grown + float(level)));
}

// Declared here so that ItemTemplateScriptRows, which stands outside the namespace, can call it
// ahead of its definition.
ScriptModule Rows();

} // namespace item_template_rows

// Rises in a straight line from baseRate at min to 1 at max, and is 0 below min. With min 2, max 8
// and a base rate of 0.2, a value of 5 has share 0.5 and gives 0.8 * 0.5 + 0.2 = 0.6.
float SynthesisRate(int32_t value, int32_t min, int32_t max, float baseRate)
{
    if (value < min)
        return 0.0f;
    const float share = float(value - min) / float(max - min);
    return (1.0f - baseRate) * share + baseRate;
}

ScriptModule ItemTemplateScriptRows()
{
    return item_template_rows::Rows();
}

// Inside the namespace, its names hide those that other item files put in
// the global scope of a batch.
ScriptModule item_template_rows::Rows()
{
    using item_script::BoundAs;
    using item_script::ListLimit;
    using item_script::Trunc;
    using Info = ItemInfo;
    // Column rows need no code of their own, so a plain new field takes one line. Where a row
    // lists several members, scripts receive several results, and their order is part of the
    // interface. The buy-back rows reuse the shared readers with RevokeItem as their source. The
    // two Synthesize rows choose request number and field width together, so neither argument can
    // be changed alone.
    static const ScriptRow rows[] = {
        { "Item.isValid", Column<Valid> },
        { "Item.getName", Column<T<&Info::name>> },
        { "Item.getDesc", Column<T<&Info::describe>> },
        { "Item.getTypeDesc", Column<T<&Info::inst_desc>> },
        { "Item.getBPrice", Column<I<&Info::buy_price>> },
        { "Item.getSPrice", Column<I<&Info::sell_price>> },
        { "Item.getHonor", Column<I<&Info::buy_honor>> },
        { "Item.getGuildCtb", Column<I<&Info::buy_gc>> },
        { "Item.getPriceUnit", Column<I<&Info::price_unit>> },
        { "Item.getType", Column<I<&Info::subclass>> },
        { "Item.getClass", Column<ClassOfRecord> },
        { "Item.getLvl", Column<I<&Info::level>> },
        { "Item.getBindType", Column<I<&Info::binding_type>> },
        { "Item.getCapacity", Column<I<&Info::capacity>> },
        { "Item.getColorLvl", Column<ColorLevel> },
        { "Item.getCur", Column<F<&Info::inst_cur>> },
        { "Item.getMax", Column<F<&Info::inst_max>> },
        { "Item.isSign", Column<B<&Info::can_sign>> },
        { "Item.isStack", Column<Stacks> },
        { "Item.getStackNum", Column<I<&Info::stack_max>> },
        { "Item.getCharLvl", Column<I<&Info::need_level>> },
        { "Item.getCharSecondLvl", Column<I<&Info::need_second_level>> },
        { "Item.getNeedProfession", Column<I<&Info::need_profession>> },
        { "Item.getNeedSex", Column<I<&Info::need_sex>> },
        { "Item.getNeedReputationInfo", Column<I<&Info::zone_id>, I<&Info::reputation>> },
        { "Item.getNeedGReputation", Column<I<&Info::gc_reputations>> },
        { "Item.getProfContribute", Column<I<&Info::prof_contribute>> },
        { "Item.getSocketMaxNum", Column<I<&Info::max_sockets>> },
        { "Item.getSocketCurNum", Column<I<&Info::cur_sockets>> },
        { "Item.getProps",
          Column<F<&Info::phy_attack>, F<&Info::phy_defend>, F<&Info::phy_attack_dist>, F<&Info::phy_attack_speed>,
                 F<&Info::phy_hit>, F<&Info::phy_critical>, F<&Info::phy_avoid>, F<&Info::mag_attack>,
                 F<&Info::mag_defend>> },
        { "Item.getNeedTechLvl", Column<I<&Info::need_technology_level>> },
        { "Item.getNeedTechGuid", Column<I<&Info::need_technology_guid>> },
        { "Item.getSuitID", Column<I<&Info::suit_id>> },
        { "Item.getIParam", Column<I<&Info::int_para>> },
        { "Item.getFParam", Column<F<&Info::float_para>> },
        { "Item.getSkillIParamOne", Column<I<&Info::skill_para_int1>> },
        { "Item.getSkillIParamTwo", Column<I<&Info::skill_para_int2>> },
        { "Item.getSkillFParamOne", Column<Trunc<&Info::skill_para_float1>> },
        { "Item.getSkillFParamTwo", Column<Trunc<&Info::skill_para_float2>> },
        { "Item.hasSkill", Column<B<&Info::skill>> },
        { "Item.getCDType", Body<GetCDType> },
        { "Item.getCDTime", Body<GetCDTime> },
        { "Item.isSynthesize", Column<B<&Info::synthesize_result>> },
        { "Item.getSynthesizeInfo",
          Column<I<&Info::synthesize_min>, I<&Info::synthesize_max>, I<&Info::synthesize_result>> },
        { "Item.isRandItem", Column<B<&Info::has_rand_eff>> },
        { "Item.isNeedRPItem", Column<B<&Info::need_rand_prop>> },
        { "Item.getTraderInfo", Column<I<&Info::buy_trader>, I<&Info::sell_trader>> },
        { "Item.getMagicEffects", Column<I<&Info::magic_effects>> },
        { "Item.getCamp", Column<I<&Info::buy_camp>> },
        { "Item.getCampValue", Column<I<&Info::buy_campvalue>> },
        { "Item.getCampRank", Column<I<&Info::buy_camprank>> },
        { "Item.getTroops", Column<I<&Info::buy_troops>> },
        { "Item.getTroopsValue", Column<I<&Info::buy_troopsvalue>> },
        { "Item.getTroopsRank", Column<I<&Info::buy_troopsrank>> },
        { "Item.getPetTalentStr", Column<F<&Info::pet_talent_str>> },
        { "Item.getPetTalentDex", Column<F<&Info::pet_talent_dex>> },
        { "Item.getPetTalentCon", Column<F<&Info::pet_talent_con>> },
        { "Item.getPetTalentInt", Column<F<&Info::pet_talent_int>> },
        { "Item.getPetTalentSpi", Column<F<&Info::pet_talent_spi>> },
        { "Item.getMeritorious", Column<I<&Info::meritorious_point>, I<&Info::total_meritorious_point>> },
        { "Item.getTurnPoint", Column<I<&Info::turntable_point>> },
        { "Item.getArenaInfo", Column<I<&Info::need_arena_coin>, I<&Info::need_arena_score>> },
        { "Item.getIconName", Body<IconName<&Info::cl_icon>> },
        { "Item.getShopIconName", Body<IconName<&Info::cl_shopicon>> },

        { "Item.getESlotNum", Column<ListCount<&Info::slots>> },
        { "Item.getLSlotNum", Column<ListCount<&Info::slots_lock>> },
        { "Item.getESlot", Body<ListValue<&Info::slots>> },
        { "Item.getLSlot", Body<ListValue<&Info::slots_lock>> },
        { "Item.getEmbedTypeNum", Column<EmbedCount<&Info::embed_subclass>> },
        { "Item.getEmbedSlotNum", Column<EmbedCount<&Info::embed_slots>> },
        { "Item.getEmbedType", Body<EmbedValue<&Info::embed_subclass>> },
        { "Item.getEmbedSlot", Body<EmbedValue<&Info::embed_slots>> },
        { "Item.hasEmbedType", Body<HasEmbedType> },
        { "Item.getAPropsNum", Column<ListCount<&Info::effects>> },
        { "Item.getAProp", Body<GetAProp> },

        { "Item.getRandEffLvl", Body<GetRandEffLvl> },
        { "Item.getRandEffNum", Body<GetRandEffNum> },
        { "Item.getRandEffInfo", Body<GetRandEffInfoBody> },
        { "Item.getLUInfo", Body<GetLUInfo> },

        { "Item.getSum", Body<GetSum> },
        { "Item.findByClass", Body<FindByClass> },
        { "Item.findByType", Body<FindByType> },
        { "Item.getAvlNum", Body<GetAvlNum> },
        { "Item.getGuidByInst", Body<GetGuidByInst> },
        { "Item.getGuidBySlot",
          Read<Guarded, item_script::ItemSlot<Arg<1>>, script_rows::Int<&ItemInstance::itemId>> },
        { "Item.getInstIDBySlot",
          Read<Guarded, item_script::ItemSlot<Arg<1>>, script_rows::Int<&ItemInstance::instId>> },
        { "Item.getSlotIDByInst", Body<GetSlotIDByInst> },
        { "Item.getFUSlot", Body<GetFUSlot> },
        { "Item.checkHaveReNameItem", Body<CheckHaveReNameItem> },

        { "Item.use", Body<Use> },
        { "Item.del", Body<Del> },
        { "Item.swap", Body<Swap> },
        { "Item.split", Body<Split> },
        { "Item.buy", Body<Buy> },
        { "Item.sell", Body<Sell> },
        { "Item.revoke", Body<Revoke> },

        { "Item.getReInfo", item_script::ReadItemDetail<Guarded, RevokeItem, BoundAs::Int> },
        { "Item.getLastRandEffInfo",
          item_script::ReadRandEffect<Guarded, RevokeItem, Arg<1>, ListLimit::CountedBy> },
        { "Item.getLastETInfo", item_script::ReadEmbedEntry<Guarded, RevokeItem, Arg<1>> },

        { "Item.synthesizeGemOn", Body<SynthesizeGemOn> },
        { "Item.synRate", Body<SynRate> },
        { "Item.synRateGem", Body<SynRateGem> },
        { "Item.synthesize", Body<Synthesize<150, true>> },
        { "Item.synthesizeGem", Body<Synthesize<664, false>> },
        { "Item.isCanDecomposItem", Body<IsCanDecomposItem> },
        { "Item.getQualityEffect", Body<GetQualityEffect> },
    };
    // The array is static and therefore still exists after this return.
    return rows;
}
