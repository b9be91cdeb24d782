// The messages that keep the player's item slots, the wardrobe and the pet
// equipment in step with the server: the full lists (155, 1194, 660), a
// gained, updated or lost item (1152, 605, 739), stack counts and
// durability (83, 1447), swaps and wardrobe moves (29, 319), the equipment
// protection (1273, 900, 238) and the pet equipment swap (415). Nothing is
// sent back.

#include "InGameHandlers.h"
#include "InGameState.h"

#include "ItemTable.h"

#include <utility>

namespace {

// 319's slot kinds.
constexpr uint8_t kItemSlotKind = 0;
constexpr uint8_t kArmoireSlotKind = 1;
// 415's results: the server's 14 reads as 5; 6 an item went onto the pet,
// 7 one came off it.
constexpr uint8_t kPetSwapServerBusy = 14;
// The interface receives this value for a busy server; 14 itself is not passed on.
constexpr uint8_t kPetSwapBusy = 5;
// This code and the next are set in ApplyPetEquipSwap when the server reports 0, to tell the
// interface which way the item went.
constexpr uint8_t kPetSwapEquipped = 6;
constexpr uint8_t kPetSwapUnequipped = 7;
// Binding type of items bound when equipped.
constexpr int32_t kBindOnEquip = 3;

using ItemList = wire::Counted<uint8_t, ItemInstance>;

// Guards direct indexing of itemSlots, which has no bounds check of its own.
bool InItemSlots(int32_t slot)
{
    return slot < kItemSlotCount;
}

// A new record of the slot array in place of the one there, which is freed.
template <size_t N>
void StoreNewRecord(OwnedItem (&slots)[N], const ItemInstance& record)
{
    // The record's own slot is the index, so callers must have checked its range. A pointer to the
    // earlier record is invalid after this, unlike in ApplyItemUpdate, which writes into the
    // record already there.
    slots[record.slot] = std::make_unique<ItemInstance>(record);
}

// Raised after the slot has been changed, so that a listener reading it finds the new state.
void RaiseItemSlotUpdate(int32_t slot)
{
    Raise(CLGE_ItemSlotUpdate, slot);
    Raise(CLGE_ItemSlotUpdateForItem, slot);
}

// The slot's own event: the wardrobe's for a non-zero kind.
void RaiseSlotOfKind(uint8_t kind, uint8_t slot)
{
    if (kind != kItemSlotKind)
        Raise(CLGE_ItemArmoireSlotUpdateForItem, slot);
    else
        Raise(CLGE_ItemSlotUpdateForItem, slot);
}

/// \name 155, 1152, 605
void ApplyItemListInit(InGameState& play, const ItemList& message)
{
    // The slot lists are emptied before the records are stored, since IndexItemSlot fills them
    // again record by record; otherwise entries from an earlier list would remain.
    for (KArray<uint8_t>* list : { &play.foodItemSlots, &play.equipItemSlots, &play.materialItemSlots,
                                   &play.questItemSlots, &play.cardItemSlots, &play.equipSkillItemSlots })
        list->Empty();
    for (const ItemInstance& record : message.items) {
        // A record with a slot out of range is skipped, and the rest of the list is still applied.
        if (!InItemSlots(record.slot))
            continue;
        StoreNewRecord(play.itemSlots, record);
        play.IndexItemSlot(record.slot, 1);
        RaiseItemSlotUpdate(record.slot);
    }
}

// The range is checked here, because ApplyItemGain stores the record by its slot without testing
// it again.
std::optional<ItemInstance> DecodeItemGain(WireIn& in)
{
    ItemInstance record = wire::take<ItemInstance>(in);
    if (!InItemSlots(record.slot))
        return std::nullopt;
    return record;
}

void ApplyItemGain(InGameState& play, const ItemInstance& record)
{
    StoreNewRecord(play.itemSlots, record);
    play.IndexItemSlot(record.slot, 1);
    Raise(CLGE_ItemGain, record.slot, record.count);
    RaiseItemSlotUpdate(record.slot);
}

// An update is accepted only for a slot that already holds an item. ApplyItemUpdate depends on
// this, as it dereferences the slot directly.
std::optional<ItemInstance> DecodeItemUpdate(const InGameState& play, WireIn& in)
{
    ItemInstance record = wire::take<ItemInstance>(in);
    if (!play.ItemAt(record.slot))
        return std::nullopt;
    return record;
}

void ApplyItemUpdate(InGameState& play, const ItemInstance& message)
{
    ItemInstance record = message;
    ItemInstance& held = *play.itemSlots[record.slot];
    // The mark is carried over from the held record, so an update from the server doesn't change
    // it.
    record.marked = held.marked;
    // The index is called with 0 while the old record is still in place and with 1 once the new
    // one is, because the two may belong in different lists.
    play.IndexItemSlot(record.slot, 0);
    held = record;
    play.IndexItemSlot(record.slot, 1);
    RaiseItemSlotUpdate(record.slot);
}

/// \name 739, 83, 1447
struct ItemLose {
    uint8_t slot { 0 };
};

std::optional<ItemLose> DecodeItemLose(const InGameState& play, WireIn& in)
{
    // The message starts with four bytes that are not used here; they must still be read for the
    // slot to come from the right position.
    in.u32();
    ItemLose message { in.u8() };
    if (!play.ItemAt(message.slot))
        return std::nullopt;
    return message;
}

// The order matters: the event and the index need the record, so both come before the reset, which
// frees it. The local reference must not be used after that, and the last events find the slot
// empty.
void ApplyItemLose(InGameState& play, const ItemLose& message)
{
    const ItemInstance& record = *play.itemSlots[message.slot];
    Raise(CLGE_ItemLose, record.slot, record.count);
    play.IndexItemSlot(message.slot, 0);
    play.itemSlots[message.slot].reset();
    RaiseItemSlotUpdate(message.slot);
}

struct ItemCount {
    uint8_t slot { 0 };
    uint8_t count { 0 };
};

std::optional<ItemCount> DecodeItemCount(const InGameState& play, WireIn& in)
{
    // Braces make the reads run from left to right, which keeps them in wire order; function
    // arguments would carry no such promise.
    ItemCount message { in.u8(), in.u8() };
    if (!play.ItemAt(message.slot))
        return std::nullopt;
    return message;
}

void ApplyItemCount(InGameState& play, const ItemCount& message)
{
    ItemInstance& record = *play.itemSlots[message.slot];
    // The old count is saved before it is overwritten, since the message brings the new total and
    // not the difference. Going from 5 to 8 raises an increase of 3, from 8 to 5 a decrease of 3.
    const int32_t before = record.count;
    record.count = message.count;
    RaiseItemSlotUpdate(message.slot);
    const int32_t gained = message.count - before;
    if (gained > 0)
        Raise(CLGE_ItemNumIncrease, message.slot, gained);
    else
        Raise(CLGE_ItemNumDecrease, message.slot, -gained);
}

struct ItemDurability {
    uint8_t slot { 0 };
    float durability { 0 };
    float maxDurability { 0 };
};

std::optional<ItemDurability> DecodeItemDurability(const InGameState& play, WireIn& in)
{
    // The slot byte comes first, then the current and the maximum durability; the braces keep the
    // reads in that order.
    ItemDurability message { in.u8(), in.f32(), in.f32() };
    if (!play.ItemAt(message.slot))
        return std::nullopt;
    return message;
}

void ApplyItemDurability(InGameState& play, const ItemDurability& message)
{
    ItemInstance& record = *play.itemSlots[message.slot];
    record.durability = message.durability;
    record.maxDurability = message.maxDurability;
    RaiseItemSlotUpdate(message.slot);
}

/// \name 29
struct ItemSwap {
    uint8_t result { 0 };
    uint8_t a { 0 };
    uint8_t b { 0 };
};

// Unlike the count and durability messages, a swap may name empty slots, so only the range is
// checked. Moving an item to a free slot arrives this way too.
std::optional<ItemSwap> DecodeItemSwap(WireIn& in)
{
    ItemSwap message { in.u8(), in.u8(), in.u8() };
    if (!InItemSlots(message.a) || !InItemSlots(message.b))
        return std::nullopt;
    return message;
}

void ApplyItemSwap(InGameState& play, const ItemSwap& message)
{
    // A non-zero result leaves both slots untouched and is passed on with the first slot.
    if (message.result != 0) {
        Raise(CLGE_ItemSwapFailed, message.a, message.result);
        return;
    }
    OwnedItem& a = play.itemSlots[message.a];
    OwnedItem& b = play.itemSlots[message.b];
    // Each item is taken out of the index under its old slot number before that number is changed,
    // as the index is addressed by slot.
    if (a) {
        play.IndexItemSlot(a->slot, 0);
        a->slot = message.b;
    }
    if (b) {
        play.IndexItemSlot(b->slot, 0);
        b->slot = message.a;
    }
    // Only the pointers change places, so the records keep their addresses. Afterwards a and b
    // still refer to the same array positions but hold each other's former item, whose slot number
    // already matches.
    std::swap(a, b);
    for (const OwnedItem* moved : { &a, &b }) {
        if (*moved)
            play.IndexItemSlot((*moved)->slot, 1);
    }
    Raise(CLGE_ItemSlotUpdateForItem, message.a);
    Raise(CLGE_ItemSlotUpdateForItem, message.b);
    Raise(CLGE_ItemSlotUpdate, message.a);
    Raise(CLGE_ItemSlotUpdate, message.b);
}

/// \name 319
struct ItemMoveSlot {
    uint8_t result { 0 };
    uint8_t sourceKind { 0 };
    uint8_t sourceSlot { 0 };
    uint8_t targetKind { 0 };
    uint8_t targetSlot { 0 };
    static constexpr auto kWire = wire::fields(&ItemMoveSlot::result, &ItemMoveSlot::sourceKind,
                                               &ItemMoveSlot::sourceSlot, &ItemMoveSlot::targetKind,
                                               &ItemMoveSlot::targetSlot);
};

// Exchanges the records of two slots, each taking the other's slot number.
void ExchangeRecords(OwnedItem& first, uint8_t firstSlot, OwnedItem& second, uint8_t secondSlot)
{
    // Either side may be empty, in which case the exchange is a plain move. The slot numbers are
    // set before the swap, while first and second still name the original owners.
    if (first)
        first->slot = secondSlot;
    if (second)
        second->slot = firstSlot;
    std::swap(first, second);
}

// The stack count of the item slot's item as it goes into the wardrobe;
// CLGE_ItemMoveSlot names that item slot.
void RaiseIntoWardrobe(const OwnedItem& item, uint8_t itemSlot)
{
    if (item && item->count > 0)
        Raise(CLGE_ItemMoveSlot, itemSlot, item->count);
}

// The meaning of a slot number depends on its kind, so each pair of kinds checks against its own
// array sizes before indexing. A pair of two item slots matches no branch and changes nothing;
// swaps of that sort come with 29.
void ApplyItemMoveSlot(InGameState& play, const ItemMoveSlot& message)
{
    if (message.result != 0)
        return;
    const uint8_t source = message.sourceSlot;
    const uint8_t target = message.targetSlot;
    if (message.sourceKind == kItemSlotKind && message.targetKind == kArmoireSlotKind) {
        if (source >= kItemSlotCount || target >= kArmoireSlotCount)
            return;
        // Raised before the exchange, because afterwards this slot holds whatever came out of the
        // wardrobe.
        RaiseIntoWardrobe(play.itemSlots[source], source);
        ExchangeRecords(play.itemSlots[source], source, play.armoireSlots[target], target);
        Raise(CLGE_ItemSlotUpdateForItem, source);
        Raise(CLGE_ItemArmoireSlotUpdateForItem, target);
    } else if (message.sourceKind == kArmoireSlotKind && message.targetKind == kItemSlotKind) {
        if (source >= kArmoireSlotCount || target >= kItemSlotCount)
            return;
        // Here it is the target that may hold an item: taking something out of the wardrobe onto
        // an occupied slot sends that item the other way.
        RaiseIntoWardrobe(play.itemSlots[target], target);
        ExchangeRecords(play.armoireSlots[source], source, play.itemSlots[target], target);
        Raise(CLGE_ItemArmoireSlotUpdateForItem, source);
        Raise(CLGE_ItemSlotUpdateForItem, target);
    } else if (message.sourceKind == kArmoireSlotKind && message.targetKind == kArmoireSlotKind) {
        if (source >= kArmoireSlotCount || target >= kArmoireSlotCount)
            return;
        ExchangeRecords(play.armoireSlots[source], source, play.armoireSlots[target], target);
        Raise(CLGE_ItemArmoireSlotUpdateForItem, source);
        Raise(CLGE_ItemArmoireSlotUpdateForItem, target);
    }
}

/// \name 1194, 660
struct ArmoireList {
    KArray<ItemInstance> items;
    // The first byte is read and discarded; the list follows with its count in one byte.
    static constexpr auto kWire = wire::fields(wire::dropped<uint8_t>(), wire::counted<uint8_t>(&ArmoireList::items));
};

void ApplyArmoireInit(InGameState& play, const ArmoireList& message)
{
    for (const ItemInstance& record : message.items) {
        if (record.slot >= kArmoireSlotCount)
            continue;
        StoreNewRecord(play.armoireSlots, record);
        Raise(CLGE_ItemArmoireSlotUpdateForItem, record.slot);
    }
}

void ApplyPetEquipInit(InGameState& play, const ItemList& message)
{
    for (const ItemInstance& record : message.items) {
        if (record.slot < kPetEquipSlotCount)
            StoreNewRecord(play.petEquipSlots, record);
    }
    // A single event without a slot stands for the whole list, and it is raised even when the list
    // is empty.
    Raise(CLGE_PetEquipSlotUpdateForItem);
}

/// \name 1273, 900, 238
struct EquipProtect {
    uint8_t state { 0 };
    uint8_t kind { 0 };
    uint8_t slot { 0 };
    static constexpr auto kWire = wire::fields(&EquipProtect::state, &EquipProtect::kind, &EquipProtect::slot);
};

void ApplyEquipProtect(const EquipProtect& message)
{
    Raise(CLGE_EquipProtect, message.state, message.kind, message.slot);
    // The protection state isn't stored here. It goes out in the event, and the slot event then
    // prompts a refresh in the bag or the wardrobe according to the kind.
    RaiseSlotOfKind(message.kind, message.slot);
}

struct EquipProtectTime {
    uint8_t state { 0 };
    uint8_t kind { 0 };
    uint8_t slot { 0 };
    uint32_t time { 0 };
    static constexpr auto kWire = wire::fields(&EquipProtectTime::state, &EquipProtectTime::kind,
                                               &EquipProtectTime::slot, &EquipProtectTime::time);
};

void ApplyEquipProtectTime(const EquipProtectTime& message)
{
    // The time left is an unsigned difference read as signed, which gives the right result across
    // a wrap of the counter: 5 minus 4294967290 gives 11. A time 10 units past gives -10.
    const int32_t left = int32_t(message.time - uint32_t(CurrentPlayServices().ServerTime()));
    Raise(CLGE_EquipProtect, message.state, message.kind, message.slot, left);
    RaiseSlotOfKind(message.kind, message.slot);
}

struct EquipUnlocked {
    uint8_t kind { 0 };
    uint8_t slot { 0 };
    static constexpr auto kWire = wire::fields(&EquipUnlocked::kind, &EquipUnlocked::slot);
};

void ApplyEquipUnlocked(const EquipUnlocked& message)
{
    Raise(CLGE_EquipUnlocked, message.kind, message.slot);
    RaiseSlotOfKind(message.kind, message.slot);
}

/// \name 415
struct PetEquipSwap {
    uint8_t result { 0 };
    uint8_t itemSlot { 0 };
    uint8_t petSlot { 0 };
    static constexpr auto kWire =
        wire::fields(&PetEquipSwap::result, &PetEquipSwap::itemSlot, &PetEquipSwap::petSlot);
};

void ApplyPetEquipSwap(InGameState& play, const PetEquipSwap& message)
{
    // A non-zero result skips the exchange and goes straight to the acknowledgement.
    uint8_t result = message.result == kPetSwapServerBusy ? kPetSwapBusy : message.result;
    if (result == 0) {
        if (message.itemSlot >= kItemSlotCount || message.petSlot >= kPetEquipSlotCount)
            return;
        OwnedItem& item = play.itemSlots[message.itemSlot];
        OwnedItem& petItem = play.petEquipSlots[message.petSlot];
        if (petItem)
            petItem->slot = message.itemSlot;
        // The direction is judged by the bag slot before the swap: an item there means it goes
        // onto the pet, even if another comes off in return. An empty bag slot counts as taking
        // one off.
        if (item) {
            const ItemInfo* info = GetItemInfo(item->itemId);
            // Items of this binding type are marked as bound here, at the moment they go onto the
            // pet.
            if (info && info->binding_type == kBindOnEquip)
                item->bound = 1;
            item->slot = message.petSlot;
            result = kPetSwapEquipped;
        } else {
            result = kPetSwapUnequipped;
        }
        std::swap(item, petItem);
        Raise(CLGE_PetEquipSlotUpdateForItem);
        Raise(CLGE_ItemSlotUpdateForItem, message.itemSlot);
    }
    Raise(CLGE_PetEquipSwapAck, result, "");
}

} // namespace

std::span<const MessageBinding> ItemSlotBindings()
{
    // Static, because the returned span refers to the array and must outlive the call. Where two
    // functions are bound, the first reads and checks the message and the second applies it
    // relying on those checks; the single ones do their own range checks where they index a slot.
    static const MessageBinding bindings[] = {
        Bind<ApplyItemListInit>(155),
        Bind<DecodeItemGain, ApplyItemGain>(1152),
        Bind<DecodeItemUpdate, ApplyItemUpdate>(605),
        Bind<DecodeItemLose, ApplyItemLose>(739),
        Bind<DecodeItemCount, ApplyItemCount>(83),
        Bind<DecodeItemDurability, ApplyItemDurability>(1447),
        Bind<DecodeItemSwap, ApplyItemSwap>(29),
        Bind<ApplyItemMoveSlot>(319),
        Bind<ApplyArmoireInit>(1194),
        Bind<ApplyEquipProtect>(1273),
        Bind<ApplyEquipProtectTime>(900),
        Bind<ApplyEquipUnlocked>(238),
        Bind<ApplyPetEquipSwap>(415),
        Bind<ApplyPetEquipInit>(660),
    };
    return bindings;
}
