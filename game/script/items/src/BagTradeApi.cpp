// Bag, Repair, Trade, Shop and Trader: how full the bags are, what repairs
// cost and the repair requests, the trade window (its requests are the play
// state's, which refuses them itself; the pets and the other party's offer
// are read here), and the goods of the NPC shop and the guild trader.
#include "ItemScriptKit.h"
#include "ItemTemplateScriptApi.h"

#include "EnumNameTable.h"
#include "InGameState.h"
#include "KUnit.h"
#include "PlayServices.h"
#include "RequestKit.h"

#include <algorithm>

namespace bag_trade_rows {

using item_script::BagStore;
using item_script::InStore;
using item_script::ItemClassOf;
using item_script::RecordOf;
using item_script::StoreItem;
using script_rows::Arg;
using script_rows::Body;
using script_rows::Guarded;

// Reads the bags, fees and shop goods straight from the play state and turns script calls into
// server requests. The bodies below become script functions through the row table at the end, and
// each asks c.need for the guard, some also for the request budget, before it touches the play
// state. After that a body hands back values, refuses with a CLGE code, or sends a request without
// waiting for the outcome. A plain return of 0 gives the script no values at all, which differs
// from answering the number 0 or false. Bag bodies share the slot walk, and repair bodies share
// the fee sum.
InGameState& BagPlay()
{
    return GetInGameState();
}

/// \name Bag
// The capacity of the bag whose item sits in bagSlot (26..29): 0 for an
// empty bag slot and for a bag item without a record.
int32_t BagCapacity(int32_t bagSlot)
{
    // No range check is needed here: a slot outside the store gives a null item, a null item gives
    // a null record, and that ends as capacity 0.
    const ItemInfo* info = RecordOf(StoreItem<BagStore>(bagSlot));
    return info ? info->capacity : 0;
}

// The slots of its extension bag that the capacity makes usable: a table
// value past the bag's 20 slots would name the next bag's.
int32_t UsableBagSlots(int32_t bagSlot)
{
    // With 20 slots per extension bag, a table capacity of 24 becomes 20 and a negative one
    // becomes 0, so loops over the result stay within this bag's own slots.
    return std::clamp(BagCapacity(bagSlot), 0, kExtensionBagSlots);
}

// Calls visit(slot) for each usable slot in the walk order: the base bag,
// then the extension bags that hold a bag; stops when visit says so.
template <class Visit>
void WalkUsableSlots(Visit visit)
{
    // The order matters to GetESlots, which hands out the first empty slots it meets: base bag
    // slots come before extension slots.
    for (int32_t slot = kFirstBaseBagSlot; slot < kFirstExtensionBagSlot; ++slot)
        if (!visit(slot))
            return;
    // Extension bag k owns a fixed block of 20 slots whether or not it is filled, so bag 2 starts
    // 40 slots after the first block. A missing bag has capacity 0 and its block is skipped, while
    // a false from visit ends the whole walk, not just the current bag.
    for (int32_t k = 0; k < kBagItemCount; ++k) {
        const int32_t first = kFirstExtensionBagSlot + k * kExtensionBagSlots;
        const int32_t capacity = UsableBagSlots(kFirstBagItemSlot + k);
        for (int32_t slot = first; slot < first + capacity; ++slot)
            if (!visit(slot))
                return;
    }
}

int IsEmpty(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const int32_t bag = c.i(1);
    // Only slots that hold bags reach IsBagEmpty; another number answers false rather than
    // nothing.
    const bool inRange = bag >= kFirstBagItemSlot && bag < kFirstBaseBagSlot;
    return c.ret(inRange && BagPlay().IsBagEmpty(bag));
}

int IsFull(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    bool full = true;
    // The assignment inside the lambda is intended: it records whether this slot is taken and also
    // tells the walk to go on. The walk ends at the first empty slot with full set to false.
    WalkUsableSlots([&](int32_t slot) { return full = StoreItem<BagStore>(slot) != nullptr; });
    if (!full)
        return c.ret(false);
    // The refusal is made for its effect and its result is dropped, so a script that asks about
    // full bags triggers it and still receives true.
    c.refuse(CLGE_BagIsFull, int32_t(0));
    return c.ret(true);
}

int GetESlotNum(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    // This count comes from the play state, not from WalkUsableSlots, so a change to which slots
    // are usable must keep the two in step.
    return c.ret(BagPlay().CountEmptyBagSlots());
}

// The first n empty slots, or nothing at all when there are fewer.
int GetESlots(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const int32_t wanted = c.i(1);
    if (wanted <= 0)
        return 0;
    KArray<int32_t> found;
    WalkUsableSlots([&](int32_t slot) {
        if (!StoreItem<BagStore>(slot))
            found.Push(slot);
        // The walk stops as soon as enough slots are found, so found never holds more than wanted
        // and the count returned below matches the numbers pushed.
        return found.Count() < wanted;
    });
    // Lua guarantees a C function only a limited number of free stack places, so room for all
    // results is reserved before the first push.
    if (found.Count() < wanted || !lua_checkstack(c.state(), wanted))
        return 0;
    for (int32_t slot : found)
        lua_pushnumber(c.state(), slot);
    return wanted;
}

int GetInfo(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const int32_t bag = c.i(1);
    int32_t first = 0;
    int32_t size = 0;
    // Bag -1 stands for the base bag, whose size is fixed by the slot layout; the extension bags
    // are named by the slot their bag item sits in.
    if (bag == -1) {
        first = kFirstBaseBagSlot;
        size = kFirstExtensionBagSlot - kFirstBaseBagSlot;
    } else if (bag >= kFirstBagItemSlot && bag < kFirstBaseBagSlot) {
        first = kFirstExtensionBagSlot + (bag - kFirstBagItemSlot) * kExtensionBagSlots;
        size = BagCapacity(bag);
    }
    int32_t used = 0;
    // The count runs over the clamped capacity while size stays the table's value: a capacity of
    // 24 is reported as 24, but only 20 slots are looked at.
    const int32_t usable = bag == -1 ? size : UsableBagSlots(bag);
    for (int32_t slot = first; slot < first + usable; ++slot)
        used += StoreItem<BagStore>(slot) ? 1 : 0;
    return c.ret(used, size);
}

/// \name Repair
int32_t RepairFeeOver(int32_t end)
{
    int32_t fee = 0;
    // Slots are passed on whether or not they hold an item, so GetRepairFee has to cope with empty
    // ones.
    for (int32_t slot = 0; slot < end; ++slot)
        fee += BagPlay().GetRepairFee(slot);
    return fee;
}

// Both ends are exclusive: 0..25 here, 0..129 below. GetFee and the RepairAll rows use the same
// constants, which keeps the fee shown equal to the fee checked before the request.
constexpr int32_t kEquipmentEnd = 26;
constexpr int32_t kCarriedEnd = 130;

int GetFee(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    // Kind 0 prices the single slot in argument 2 and answers nothing if it is empty; kinds 1 and
    // 2 price a whole range, and an unknown kind answers 0.
    switch (c.i(1)) {
    case 0:
        return StoreItem<BagStore>(c.i(2)) ? c.ret(BagPlay().GetRepairFee(c.i(2))) : 0;
    case 1:
        return c.ret(RepairFeeOver(kEquipmentEnd));
    case 2:
        return c.ret(RepairFeeOver(kCarriedEnd));
    default:
        return c.ret(int32_t(0));
    }
}

int GetLHP(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const ItemInstance* item = StoreItem<BagStore>(c.i(1));
    // RecordOf passes a null item through as null, so the one test below also covers an empty slot
    // before item is dereferenced.
    const ItemInfo* info = RecordOf(item);
    if (!info)
        return 0;
    const PlayServices& services = CurrentPlayServices();
    return c.ret(RepairLostDurability(item->durability, item->maxDurability, info->inst_max,
                                      services.ServerFloat(FindEnumValue("GSF_Broken_Dur")),
                                      services.ServerFloat(FindEnumValue("GSF_Repair_Broken"))));
}

// The budget is spent whether or not the money covers the fee.
template <uint16_t Id, int32_t End>
int RepairAll(ScriptCall& c)
{
    if (!c.need(Need::Budget, Need::Guard) || !BagPlay().playerUnit)
        return 0;
    if (BagPlay().GetMoney() < int64_t(RepairFeeOver(End)))
        return c.refuse(CLGE_MoneyNotEnough);
    // The request carries no slot or range, so Id alone tells the server what to repair and must
    // be paired with the matching End in the row table.
    Request(Id).send();
    return 0;
}

int RepairOne(ScriptCall& c)
{
    const int32_t slot = c.i(1);
    if (!c.need(Need::Budget, Need::Guard) || !BagPlay().playerUnit || !InStore<BagStore>(slot))
        return 0;
    if (BagPlay().GetMoney() < int64_t(BagPlay().GetRepairFee(slot)))
        return c.refuse(CLGE_MoneyNotEnough);
    Request(1389).u8(slot).send();
    return 0;
}

int DurMax(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const int32_t toolSlot = c.i(1);
    const int32_t targetSlot = c.i(2);
    const ItemInstance* target = StoreItem<BagStore>(targetSlot);
    const ItemInfo* tool = RecordOf(StoreItem<BagStore>(toolSlot));
    if (!tool || !target)
        return 0;
    // A missing tool or target ends silently above, whereas a wrong choice is refused with a
    // number: 1 for the tool, 2 for the target's class.
    if (tool->subclass != FindEnumValue("ISC_RepairDurMax"))
        return c.refuse(CLGE_ItemSpecialRepairFailed, int32_t(1));
    const ItemInfo* info = RecordOf(target);
    if (!info)
        return 0;
    // The class is the upper half of the subclass: 0x00020005 gives class 2 and passes, 0x00030001
    // gives 3 and is refused.
    const int32_t itemClass = ItemClassOf(*info);
    if (itemClass != 1 && itemClass != 2)
        return c.refuse(CLGE_ItemSpecialRepairFailed, int32_t(2));
    Request(1200).u8(toolSlot).u8(targetSlot).send();
    return 0;
}

int Special(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const int32_t slot = c.i(1);
    const ItemInfo* info = RecordOf(StoreItem<BagStore>(slot));
    if (!info || info->subclass != FindEnumValue("ISC_SpecialRepair"))
        return 0;
    Request(145).u8(slot).send();
    return 0;
}

int Trans(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const int32_t slot = c.i(1);
    const ItemInstance* item = StoreItem<BagStore>(slot);
    if (!item)
        return 0;
    const uint32_t npc = ServiceNpcId(BagPlay(), NPCHusbandwifeRingRepair);
    const ItemInfo* info = RecordOf(item);
    const KUnit* player = BagPlay().playerUnit;
    if (npc == 0 || !info || info->subclass != FindEnumValue("ISC_HusbandWifeTransportRing") || !player)
        return 0;
    // Each durability is truncated before subtracting: a maximum of 100 and a current 97.6 give
    // 100 - 97 = 3 points to pay for. The price is multiplied in 64 bits so that it cannot wrap.
    const int32_t missing = TruncI32(item->maxDurability) - TruncI32(item->durability);
    const int64_t price =
        int64_t(missing) * CurrentPlayServices().ServerInt(FindEnumValue("GSI_HusbandWifeRingRepairPrice"));
    if (missing == 0 || int64_t(player->GetInt(IRemainCredit)) < price)
        return 0;
    Request(973).u32(npc).u8(slot).send();
    return 0;
}

/// \name Trade
int Invite(ScriptCall& c)
{
    if (!c.need(Need::Budget, Need::Guard))
        return 0;
    BagPlay().RequestTradeInvite(c.s(1).Text(), Low16(c.i(2)));
    return 0;
}

// The operation is a template argument, so accept and decline each get their own plain function
// for the row table from this one body.
template <void (InGameState::*Op)(const char*)>
int ByName(ScriptCall& c)
{
    if (!c.need(Need::Budget, Need::Guard))
        return 0;
    (BagPlay().*Op)(c.s(1).Text());
    return 0;
}

int AddItem(ScriptCall& c)
{
    if (!c.need(Need::Budget, Need::Guard))
        return 0;
    return c.ret(BagPlay().RequestTradeAddItem(c.i(1), c.i(2)));
}

int DelItem(ScriptCall& c)
{
    if (!c.need(Need::Budget, Need::Guard))
        return 0;
    return c.ret(BagPlay().RequestTradeDelItem(c.i(1)));
}

int AddMoney(ScriptCall& c)
{
    if (!c.need(Need::Budget, Need::Guard))
        return 0;
    // Read as 64 bits, so an amount above 2147483647 is not cut.
    BagPlay().RequestTradeAddMoney(c.i64(1));
    return 0;
}

template <void (InGameState::*Op)()>
int Plain(ScriptCall& c)
{
    if (!c.need(Need::Budget, Need::Guard))
        return 0;
    (BagPlay().*Op)();
    return 0;
}

int AddPet(ScriptCall& c)
{
    const int32_t index = c.i(1);
    if (!c.need(Need::Guard) || !BagPlay().IsValidPetIndex(index))
        return 0;
    const PetInfo& pet = BagPlay().pets[index];
    // State 1 is the summoned pet, which has to be recalled before it can be offered.
    if (pet.cState == 1)
        return c.refuse(CLGE_PetNeedRecall);
    if (pet.life <= 0)
        return c.refuse(CLGE_PetLifeOver, int32_t(0));
    // The request names the pet by slot id, not by list index; -1 means there is none and would
    // not survive being written as a byte.
    const int32_t slotId = BagPlay().GetPetSlotId(index);
    if (slotId == -1)
        return 0;
    Request(835).u8(slotId).send();
    // True says only that the request was sent.
    return c.ret(true);
}

// The other party's offer at index Arg<1>, whatever it holds.
struct TradeOffer {
    static const ItemInstance* Find(const ScriptCall& c)
    {
        const int32_t index = c.i(1);
        // The array holds items by value, so an index in range never gives null and the readers
        // answer even for a slot without an offer.
        return index >= 0 && index < kTradeSlotCount ? &BagPlay().tradePeerItems[index] : nullptr;
    }
};

/// \name Shop and trader
const ShopList* TargetShop()
{
    const KUnit* target = BagPlay().targetUnit;
    return target ? BagPlay().shops.Find(target->unitId) : nullptr;
}

int ShopType(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const ShopList* shop = TargetShop();
    return shop ? c.ret(int32_t(shop->kind)) : 0;
}

int ShopItemNum(ScriptCall& c)
{
    if (!c.need(Need::Guard) || !BagPlay().targetUnit)
        return 0;
    const ShopList* shop = TargetShop();
    // A target without a shop list answers 0, while no target at all answers nothing.
    return c.ret(shop ? int32_t(shop->itemIds.Count()) : int32_t(0));
}

int ShopItemGuid(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const ShopList* shop = TargetShop();
    const int32_t i = c.i(1);
    if (!shop || i < 0 || i >= shop->itemIds.Count())
        return 0;
    return c.ret(int32_t(shop->itemIds[i]));
}

int TraderItemNum(ScriptCall& c)
{
    if (!c.need(Need::Guard) || !BagPlay().targetUnit)
        return 0;
    // The goods are one list not keyed by unit, so the target only has to exist; it does not
    // select the list.
    return c.ret(int32_t(BagPlay().traderGoods.Count()));
}

int TraderItemGuid(ScriptCall& c)
{
    if (!c.need(Need::Guard) || !BagPlay().targetUnit)
        return 0;
    const KArray<TraderGoodsEntry>& goods = BagPlay().traderGoods;
    const int32_t i = c.i(1);
    if (i < 0 || i >= goods.Count())
        return 0;
    return c.ret(int32_t(goods[i].itemId), goods[i].valueA, goods[i].valueB);
}

int TraderInfo(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const int32_t id = c.i(1);
    // Searches by item id and needs no target; if an id occurs twice, the first entry answers.
    for (const TraderGoodsEntry& entry : BagPlay().traderGoods)
        if (entry.itemId == id)
            return c.ret(entry.valueA, entry.valueB);
    return 0;
}

// Declared here because C++ allows the qualified definition below the namespace only for a name
// already declared inside it.
ScriptModule Rows();

} // namespace bag_trade_rows

int32_t RepairLostDurability(float durability, float maxDurability, float instMax, float brokenRatio,
                             float repairBroken)
{
    const int32_t mx = TruncI32(maxDurability);
    const int32_t cu = TruncI32(durability);
    // This is float division, so a maximum of 0 does not trap: 0/0 is NaN, fails the comparison
    // and goes on to the formula.
    const float ratio = float(cu) / float(mx);
    if (ratio >= brokenRatio)
        return 0;
    const int32_t lost = mx - TruncI32(instMax * repairBroken);
    // The result is the truncated product, capped at the maximum. With maximum 100, instMax 100
    // and repairBroken 0.25, lost is 75 and the answer 25; with instMax 500 the product is 125,
    // lost is raised from -25 to 0 and the answer is 100.
    return mx - std::max(lost, int32_t(0));
}

ScriptModule BagTradeScriptRows()
{
    return bag_trade_rows::Rows();
}

ScriptModule bag_trade_rows::Rows()
{
    using item_script::ListLimit;
    // Static storage keeps the rows alive after the return. Among the trade readers only
    // getRandEffInfo also limits its index by the count sent with the item; getETInfo is bounded
    // by the list alone.
    static const ScriptRow rows[] = {
        { "Bag.isEmpty", Body<IsEmpty> },
        { "Bag.isFull", Body<IsFull> },
        { "Bag.getESlotNum", Body<GetESlotNum> },
        { "Bag.getESlots", Body<GetESlots> },
        { "Bag.getInfo", Body<GetInfo> },

        { "Repair.getFee", Body<GetFee> },
        { "Repair.getLHP", Body<GetLHP> },
        { "Repair.all", Body<RepairAll<173, kCarriedEnd>> },
        { "Repair.equs", Body<RepairAll<198, kEquipmentEnd>> },
        { "Repair.one", Body<RepairOne> },
        { "Repair.durMax", Body<DurMax> },
        { "Repair.special", Body<Special> },
        { "Repair.trans", Body<Trans> },

        { "Trade.invite", Body<Invite> },
        { "Trade.accept", Body<ByName<&InGameState::RequestTradeAccept>> },
        { "Trade.decline", Body<ByName<&InGameState::RequestTradeDecline>> },
        { "Trade.addItem", Body<AddItem> },
        { "Trade.delItem", Body<DelItem> },
        { "Trade.addMoney", Body<AddMoney> },
        { "Trade.lock", Body<Plain<&InGameState::RequestTradeLock>> },
        { "Trade.confirm", Body<Plain<&InGameState::RequestTradeConfirm>> },
        { "Trade.cancel", Body<Plain<&InGameState::RequestTradeCancel>> },
        { "Trade.addPet", Body<AddPet> },
        { "Trade.getInfo", item_script::ReadItemDetail<Guarded, TradeOffer> },
        { "Trade.getRandEffInfo", item_script::ReadRandEffect<Guarded, TradeOffer, Arg<2>, ListLimit::CountedBy> },
        { "Trade.getETInfo", item_script::ReadEmbedEntry<Guarded, TradeOffer, Arg<2>> },

        { "Shop.getType", Body<ShopType> },
        { "Shop.getItemNum", Body<ShopItemNum> },
        { "Shop.getItemGuid", Body<ShopItemGuid> },
        { "Trader.getItemNum", Body<TraderItemNum> },
        { "Trader.getItemGuid", Body<TraderItemGuid> },
        { "Trader.getInfo", Body<TraderInfo> },
    };
    return rows;
}
