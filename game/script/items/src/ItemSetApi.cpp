// SuitItem, EquipIGolden, EquipIPurple, MeritoriousLevel and EnchatItem:
// lookups in the item side tables that the item windows show.
#include "ItemScriptApi.h"
#include "ItemScriptKit.h"

#include "ElementTables.h"
#include "EnumNameTable.h"
#include "FaceAndGrowthTables.h"
#include "ItemSideTables.h"

#include <type_traits>

using namespace item_script;

namespace {

// Answers script lookups by id in the tables for item sets, golden and purple equipment, merits
// and enchantments. A body reads its arguments, finds the record, checks any index against the
// list and pushes the fields; with no record it mostly returns 0 results. Some bodies ask for the
// guard first, others read table data without it. PurpleStonesNeeded is the one calculation made
// here, and ItemSetScriptRows binds the bodies to their script names.
constexpr int32_t kSuitEffectLists = int32_t(std::extent_v<decltype(SuitInfo::effects)>);

/// \name Sets
int SuitNum(ScriptCall& c)
{
    // A refused guard returns no result at all, which differs from the 0 pushed below for an
    // unknown set.
    if (!c.need(Need::Guard))
        return 0;
    const SuitInfo* suit = GetSuitInfo(c.i(1));
    return c.ret(suit ? suit->items.Count() : int32_t(0));
}

int SuitItemGuid(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const SuitInfo* suit = GetSuitInfo(c.i(1));
    const int32_t i = c.i(2);
    if (!suit || i < 0 || i >= suit->items.Count())
        return 0;
    return c.ret(suit->items[i]);
}

// The pointer leads into the table's own record, so callers only read through it. Null means an
// unknown set or list number; an existing list without entries is not null, and SuitEffectNum then
// pushes 0.
const KArray<PropEffect>* SuitEffects(int32_t set, int32_t list)
{
    const SuitInfo* suit = GetSuitInfo(set);
    if (!suit || list < 0 || list >= kSuitEffectLists)
        return nullptr;
    return &suit->effects[list];
}

// No guard: table data.
int SuitEffectNum(ScriptCall& c)
{
    const KArray<PropEffect>* effects = SuitEffects(c.i(1), c.i(2));
    return effects ? c.ret(effects->Count()) : 0;
}

int SuitEffect(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const KArray<PropEffect>* effects = SuitEffects(c.i(1), c.i(2));
    const int32_t i = c.i(3);
    if (!effects || i < 0 || i >= effects->Count())
        return 0;
    return c.ret((*effects)[i].property, (*effects)[i].amount);
}

/// \name Golden equipment (no guard)
int GoldenResult(ScriptCall& c)
{
    const GoldenInheritanceInfo* recipe = GetGoldenInheritanceInfo(c.i(1));
    return recipe ? c.ret(recipe->gen_item) : 0;
}

int GoldenMaterialNum(ScriptCall& c)
{
    const GoldenInheritanceInfo* recipe = GetGoldenInheritanceInfo(c.i(1));
    return recipe ? c.ret(CountGoldenNeededItems(*recipe)) : 0;
}

int GoldenMaterial(ScriptCall& c)
{
    const GoldenInheritanceInfo* recipe = GetGoldenInheritanceInfo(c.i(1));
    const int32_t i = c.i(2);
    // The bound is the fixed size of the recipe's arrays, not the count that GoldenMaterialNum
    // pushes.
    if (!recipe || i < 0 || i >= kGoldenNeededItems)
        return 0;
    return c.ret(recipe->need_item[i], recipe->need_item_num[i]);
}

/// \name Purple equipment
int PurpleStones(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const ItemInfo* info = GetItemInfo(c.i(1));
    return info ? c.ret(PurpleStonesNeeded(info->subclass, c.i(2))) : 0;
}

/// \name Merits (no guard) and enchantments
int MeritInfo(ScriptCall& c)
{
    const MeritsLevelInfo* merits = GetMeritsLevelInfo(c.i(1));
    return merits ? c.ret(merits->meritorious, merits->total_meritorious) : 0;
}

int EnchantDesc(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const ItemEnchatInfo* enchant = GetItemEnchatInfo(c.i(1));
    return enchant ? c.ret(enchant->name, enchant->describe) : 0;
}

} // namespace

// Weapons need twice what other equipment needs. A value of 60 gives 6 * 2 - 8 = 4 for a sword and
// 6 - 4 = 2 otherwise; 69 gives the same, as the division drops the remainder. At 40 both reach 0,
// and below it they are negative.
int32_t PurpleStonesNeeded(int32_t subclass, int32_t value)
{
    static const char* const weapons[] = {
        "ISC_Sword", "ISC_Treasure", "ISC_Lance", "ISC_MagWeapon", "ISC_Pestle",
        "ISC_Bow", "ISC_CrossBow", "ISC_TwoHandSword", "ISC_TwoHandSword1",
    };
    const int32_t tenth = value / 10;
    for (const char* name : weapons)
        if (subclass == FindEnumValue(name))
            return int32_t(uint32_t(tenth) * 2u - 8u);
    return int32_t(uint32_t(tenth) - 4u);
}

ScriptModule ItemSetScriptRows()
{
    // The names are what scripts call, so their spelling must stay as it is. Being static, the
    // array outlives the call that returns it.
    static const ScriptRow rows[] = {
        { "SuitItem.getNum", Body<SuitNum> },
        { "SuitItem.getItemGuid", Body<SuitItemGuid> },
        { "SuitItem.getEffectNum", Body<SuitEffectNum> },
        { "SuitItem.getEffect", Body<SuitEffect> },
        { "EquipIGolden.getInfoEquip", Body<GoldenResult> },
        { "EquipIGolden.getMNum", Body<GoldenMaterialNum> },
        { "EquipIGolden.getMInfo", Body<GoldenMaterial> },
        { "EquipIPurple.getStoneNeedNum", Body<PurpleStones> },
        { "MeritoriousLevel.getInfo", Body<MeritInfo> },
        { "EnchatItem.getDesc", Body<EnchantDesc> },
    };
    return rows;
}
