// GItemInst, GItem, AItemInst and AItem: the readers of the guild store (50
// slots) and the fashion bank (200 slots), the same readers as the bags'
// over another store, with the few differences of these tables; the
// guild-store fees by the bags' fee formulas; and the one request, the
// fashion bank move.
#include "ItemScriptKit.h"
#include "ItemTemplateScriptApi.h"

#include "EnumNameTable.h"
#include "GuildRecords.h"
#include "InGameState.h"
#include "PlayServices.h"
#include "RequestKit.h"

namespace item_store_rows {

using item_script::ArmoireStore;
using item_script::BagStore;
using item_script::InStore;
using item_script::ItemClassOf;
using item_script::ItemReaders;
using item_script::RecordOf;
using item_script::StoreItem;
using item_script::StoreSlot;
using script_rows::Arg;
using script_rows::Body;
using script_rows::Guarded;
using script_rows::Read;

InGameState& StorePlay()
{
    return GetInGameState();
}

// The guild's storage as the server last sent it.
struct GuildStore {
    static constexpr int32_t kSlots = kGuildStorageSlotCount;
    // Indexes the storage directly, so the slot must already lie in 0 to kSlots - 1. The pointer
    // is null for an empty slot, and the storage keeps ownership of the item.
    static ItemInstance* Slot(int32_t slot) { return GetInGameState().myGuild.storage[slot].get(); }
};

// The server time base taken as signed; one function for both stores.
int SignedDeltaTime(ScriptCall& c)
{
    const float time = c.f(1);
    if (!c.need(Need::Guard))
        return 0;
    // Both sides are doubles before the subtraction, so the base is not rounded to the fewer
    // digits a float holds. With a time of 5000 and a base of 1400, 3600 seconds go to
    // SplitSeconds.
    const double base = double(CurrentPlayServices().ServerTimeBase());
    const item_script::TimeSplit split = item_script::SplitSeconds(TruncI32(double(time) - base));
    return c.ret(split.hours, split.minutes, split.seconds);
}

/// \name What the two stores' readers do differently from the bags'
template <class Store>
struct StoreReaders : ItemReaders<Store> {
    using Slot1 = StoreSlot<Store, Arg<1>>;

    // The first item of the store with the instance id.
    static const ItemInstance* ByInstance(int32_t instanceId)
    {
        // Empty slots are skipped and the scan stops at the first match, so the lowest slot wins
        // if an id occurs twice. The script's signed number is compared as unsigned: -1 finds an
        // instance id of 4294967295.
        for (int32_t slot = 0; slot < Store::kSlots; ++slot)
            if (const ItemInstance* item = Store::Slot(slot); item && item->instId == uint32_t(instanceId))
                return item;
        return nullptr;
    }
    static int GuidByInstBody(ScriptCall& c)
    {
        if (!c.need(Need::Guard))
            return 0;
        const ItemInstance* item = ByInstance(c.i(1));
        // Without a match the script gets no value at all, not the number 0, so it can tell a
        // missing item from an id.
        return item ? c.ret(int32_t(item->itemId)) : 0;
    }
    static int SlotIDByInstBody(ScriptCall& c)
    {
        if (!c.need(Need::Guard))
            return 0;
        const ItemInstance* item = ByInstance(c.i(1));
        // Answers with the slot number written in the item itself, not with the index at which
        // ByInstance found it. The two agree only as long as the item's slot field is kept in step
        // with its place in the store.
        return item ? c.ret(int32_t(item->slot)) : 0;
    }
    static int FUSlotBody(ScriptCall& c)
    {
        if (!c.need(Need::Guard))
            return 0;
        const int32_t id = c.i(1);
        // Looks for an item id, not an instance id, and passes over items whose marked flag is
        // set. With id 700 in slots 4 and 9 and slot 4 marked, the answer is 9; once both are
        // marked there is no result.
        for (int32_t slot = 0; slot < Store::kSlots; ++slot)
            if (const ItemInstance* item = Store::Slot(slot); item && item->itemId == id && item->marked == 0)
                return c.ret(slot);
        return 0;
    }

    // The readers that need just one field of the item in argument 1's slot are composed from
    // Read. Those that must search the store first have a body above.
    static constexpr lua_CFunction getRandEffNum = Read<Guarded, Slot1, script_rows::Int<&ItemInstance::randEffCount>>;
    static constexpr lua_CFunction getGuidByInst = Body<GuidByInstBody>;
    static constexpr lua_CFunction getGuidBySlot = Read<Guarded, Slot1, script_rows::Int<&ItemInstance::itemId>>;
    static constexpr lua_CFunction getInstIDBySlot = Read<Guarded, Slot1, script_rows::Int<&ItemInstance::instId>>;
    static constexpr lua_CFunction getSlotIDByInst = Body<SlotIDByInstBody>;
    static constexpr lua_CFunction getFUSlot = Body<FUSlotBody>;
};
using Guild = StoreReaders<GuildStore>;
using Fashion = StoreReaders<ArmoireStore>;

// Without the protection time.
constexpr lua_CFunction GuildRTime =
    Read<Guarded, Guild::Slot1, item_script::Trunc<&ItemInstance::timeValue>,
         script_rows::Int<&ItemInstance::expireTime>, script_rows::Int<&ItemInstance::expireTimeRaw>>;

// Kind 0 grows only for weapons here.
bool WeaponClass(int32_t itemClass)
{
    return itemClass == 1;
}

// Serves both stores, since the only thing that differs from the bags is the first class test:
// kind 0 is narrowed to WeaponClass, while kind 1 keeps the bags' own test.
int StoreCoEffect(ScriptCall& c)
{
    return item_script::CoEffectOf(c, { WeaponClass, item_script::BagEnhanceClasses().kind1 });
}

int SetRef(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const int32_t slot = c.i(1);
    ItemInstance* item = StoreItem<ArmoireStore>(slot);
    // An empty slot ends the call before any code is raised, so a begin or end code from here
    // always concerns an item that is present.
    if (!item)
        return 0;
    const bool on = c.b(2);
    // The flag is set before the code goes out, and it is the same flag FUSlotBody tests, so a
    // marked item drops out of AItem.getFUSlot until it is unmarked.
    item->marked = on ? 1 : 0;
    // Nothing is refused here: the call carries the begin or end code together with the slot. The
    // old flag is not compared, so marking an already marked item raises the begin code again.
    return c.refuse(on ? CLGE_AItemBeginRef : CLGE_AItemEndRef, slot);
}

int Capacity(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    // The fixed size of the store, whatever number of its slots are filled.
    return c.ret(int32_t(kArmoireSlotCount));
}

/// \name Guild-store fees
template <int32_t (InGameState::*Fee)(const ItemInstance*) const>
int GuildFee(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    // The fee functions used here take the item itself, because a bare slot number would not say
    // which store it belongs to. An empty slot gives no result instead of a fee of 0.
    const ItemInstance* item = StoreItem<GuildStore>(c.i(1));
    return item ? c.ret((StorePlay().*Fee)(item)) : 0;
}

// Both arguments in the store's range, no item test.
int GuildREFee(ScriptCall& c)
{
    const int32_t slot = c.i(1);
    const int32_t socket = c.i(2);
    if (!c.need(Need::Guard) || !InStore<GuildStore>(slot) || !InStore<GuildStore>(socket))
        return 0;
    return c.ret(StorePlay().GetItemREFeeOf(StoreItem<GuildStore>(slot), socket));
}

/// \name Fashion bank move
constexpr int32_t kFashionClass = 3;

// An empty slot or an item without a record counts as not fashion, so callers can pass the result
// of StoreItem straight in.
bool IsFashionRecord(const ItemInstance* item)
{
    const ItemInfo* info = RecordOf(item);
    return info && ItemClassOf(*info) == kFashionClass;
}

bool CarriesFashionBankItem()
{
    // Looked up once before the loop, as the value is the same for every slot compared.
    const int32_t subclass = FindEnumValue("ISC_FashionBank");
    // Searches from slot 0, wider than IsCarriedBagSlot, which starts at 30. An item in slots 0 to
    // 29 therefore opens the bank although it cannot itself be moved there.
    for (int32_t slot = 0; slot < 130; ++slot) {
        const ItemInfo* info = RecordOf(StoreItem<BagStore>(slot));
        if (info && info->subclass == subclass)
            return true;
    }
    return false;
}

// The upper end is exclusive: 30 and 129 pass, 29 and 130 do not.
constexpr bool IsCarriedBagSlot(uint8_t slot)
{
    return slot >= 30 && slot < 130;
}

// Store 0 is the bags, 1 the fashion bank; every argument is a byte. The
// budget is taken only once every test has passed.
int Swap(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    // Narrowed before any test, so the values tested below are exactly the bytes that are sent. A
    // slot argument of 256 is tested and sent as 0.
    const uint8_t fromStore = Low8(c.i(1));
    const uint8_t fromSlot = Low8(c.i(2));
    const uint8_t toStore = Low8(c.i(3));
    const uint8_t toSlot = Low8(c.i(4));
    const uint32_t npc = ServiceNpcId(StorePlay(), NPCFashionBank);
    // Either a fashion bank NPC or a carried bank item is enough. In the second case npc stays 0
    // and goes out as 0 in the request.
    if (npc == 0 && !CarriesFashionBankItem())
        return 0;
    if (fromStore == 0) {
        // From the bags the move must lead out of them, start in a carried slot and take a fashion
        // item. A move within the bags ends here.
        if (toStore == 0 || !IsCarriedBagSlot(fromSlot) || !IsFashionRecord(StoreItem<BagStore>(fromSlot)))
            return 0;
    } else if (!StoreItem<ArmoireStore>(fromSlot)) {
        return 0;
    }
    if (toStore == 0) {
        const ItemInstance* there = StoreItem<BagStore>(toSlot);
        // An empty target slot passes, an occupied one only if it holds a fashion item. Moving
        // bank slot 5 to bag slot 40 goes ahead when 40 is empty and ends here when 40 holds a
        // weapon, which is class 1 and not 3.
        if (!IsCarriedBagSlot(toSlot) || (there && !IsFashionRecord(there)))
            return 0;
    } else if (toStore == 1 && !InStore<ArmoireStore>(toSlot)) {
        // Only the range is tested, so the bank slot may be empty or filled. The test matters
        // because a byte reaches 255, beyond the bank's last slot.
        return 0;
    }
    if (!c.need(Need::Budget))
        return 0;
    // The order and widths are the message layout: four bytes of NPC id, then store and slot of
    // the source, then store and slot of the target, eight bytes in all.
    Request(1406).u32(npc).u8(fromStore).u8(fromSlot).u8(toStore).u8(toSlot).send();
    return 0;
}

// Declared here because the definition below stands outside the namespace under its qualified
// name, which C++ allows only for a function already declared inside it.
ScriptModule Rows();

} // namespace item_store_rows

ScriptModule GuildStoreScriptRows()
{
    return item_store_rows::Rows();
}

// Being a member of the namespace, the body can use Guild, Fashion and the bodies above without
// qualifying them.
ScriptModule item_store_rows::Rows()
{
    // Static, so the array outlives the call whatever the returned module keeps of it. Mind the
    // rows that leave the pattern: GItemInst.getRTime takes GuildRTime instead of the shared
    // reader, and getDeltaTime and getCoEffect use one body for both stores.
    static const ScriptRow rows[] = {
        { "GItemInst.isEmpty", Guild::isEmpty },
        { "GItemInst.getNum", Guild::getNum },
        { "GItemInst.isBinding", Guild::isBinding },
        { "GItemInst.getCur", Guild::getCur },
        { "GItemInst.getMax", Guild::getMax },
        { "GItemInst.getRTime", GuildRTime },
        { "GItemInst.getLvl", Guild::getLvl },
        { "GItemInst.getDisplayID", Guild::getDisplayID },
        { "GItemInst.getSocketCurNum", Guild::getSocketCurNum },
        { "GItemInst.getSocketMaxNum", Guild::getSocketMaxNum },
        { "GItemInst.getSGuid", Guild::getSGuid },
        { "GItemInst.getSign", Guild::getSign },
        { "GItemInst.getRandEffID", Guild::getRandEffID },
        { "GItemInst.getRandEffNum", Guild::getRandEffNum },
        { "GItemInst.getRandEffInfo", Guild::getRandEffInfo },
        { "GItemInst.getETInfo", Guild::getETInfo },
        { "GItemInst.getEmbedTimesNum", Guild::getEmbedTimesNum },
        { "GItemInst.getMagic", Guild::getMagic },
        { "GItemInst.getTMagic", Guild::getTMagic },
        { "GItemInst.getQualityLvl", Guild::getQualityLvl },
        { "GItemInst.getNeedBorerNum", Guild::getNeedBorerNum },
        { "GItemInst.getLocation", Guild::getLocation },
        { "GItemInst.getDeltaTime", Body<SignedDeltaTime> },
        { "GItemInst.getCoEffect", Body<StoreCoEffect> },
        { "GItemInst.getLFee", Body<GuildFee<&InGameState::GetItemLFeeOf>> },
        { "GItemInst.getSFee", Body<GuildFee<&InGameState::GetItemSFeeOf>> },
        { "GItemInst.getBFee", Body<GuildFee<&InGameState::GetItemBFeeOf>> },
        { "GItemInst.getIdentifyFee", Body<GuildFee<&InGameState::GetItemIdentifyFeeOf>> },
        { "GItemInst.getUnBindFee", Body<GuildFee<&InGameState::GetItemUnBindFeeOf>> },
        { "GItemInst.getREFee", Body<GuildREFee> },

        { "GItem.getGuidByInst", Guild::getGuidByInst },
        { "GItem.getGuidBySlot", Guild::getGuidBySlot },
        { "GItem.getInstIDBySlot", Guild::getInstIDBySlot },
        { "GItem.getSlotIDByInst", Guild::getSlotIDByInst },
        { "GItem.getFUSlot", Guild::getFUSlot },

        { "AItemInst.isEmpty", Fashion::isEmpty },
        { "AItemInst.getNum", Fashion::getNum },
        { "AItemInst.isBinding", Fashion::isBinding },
        { "AItemInst.getCur", Fashion::getCur },
        { "AItemInst.getMax", Fashion::getMax },
        { "AItemInst.getRTime", Fashion::getRTime },
        { "AItemInst.getLvl", Fashion::getLvl },
        { "AItemInst.getDisplayID", Fashion::getDisplayID },
        { "AItemInst.getSocketCurNum", Fashion::getSocketCurNum },
        { "AItemInst.getSocketMaxNum", Fashion::getSocketMaxNum },
        { "AItemInst.getSGuid", Fashion::getSGuid },
        { "AItemInst.getSign", Fashion::getSign },
        { "AItemInst.getRandEffID", Fashion::getRandEffID },
        { "AItemInst.getRandEffNum", Fashion::getRandEffNum },
        { "AItemInst.getRandEffInfo", Fashion::getRandEffInfo },
        { "AItemInst.getETInfo", Fashion::getETInfo },
        { "AItemInst.getEmbedTimesNum", Fashion::getEmbedTimesNum },
        { "AItemInst.getMagic", Fashion::getMagic },
        { "AItemInst.getTMagic", Fashion::getTMagic },
        { "AItemInst.getQualityLvl", Fashion::getQualityLvl },
        { "AItemInst.getNeedBorerNum", Fashion::getNeedBorerNum },
        { "AItemInst.getLocation", Fashion::getLocation },
        { "AItemInst.getDeltaTime", Body<SignedDeltaTime> },
        { "AItemInst.getCoEffect", Body<StoreCoEffect> },
        { "AItemInst.setRef", Body<SetRef> },

        { "AItem.getGuidByInst", Fashion::getGuidByInst },
        { "AItem.getGuidBySlot", Fashion::getGuidBySlot },
        { "AItem.getInstIDBySlot", Fashion::getInstIDBySlot },
        { "AItem.getSlotIDByInst", Fashion::getSlotIDByInst },
        { "AItem.getFUSlot", Fashion::getFUSlot },
        { "AItem.getCapacity", Body<Capacity> },
        { "AItem.swap", Body<Swap> },
    };
    return rows;
}
