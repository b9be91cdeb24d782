// The questions the interface and the item requests ask about the player's
// item slots, and the upkeep of the six item category lists.

#include "InGameState.h"

#include "ItemTable.h"
#include "KUnit.h"
#include "Raise.h"

#include <algorithm>
#include <span>

namespace {

constexpr int32_t kEquipmentSlotCount = kFirstBagItemSlot;

// Folds an empty slot and an item without a table record into one null, so callers need a single
// test.
const ItemInfo* QueriedItemInfo(const ItemInstance* item)
{
    return item ? GetItemInfo(item->itemId) : nullptr;
}

// The usable slots of an extension bag: its first capacity slots (the
// table keeps capacity at 20 or below; a larger one reads as 20).
int32_t UsableBagSlots(const ItemInstance* bagItem)
{
    const ItemInfo* info = QueriedItemInfo(bagItem);
    // The clamp keeps a bag's range from running into the slots of the next bag.
    return info ? std::clamp(info->capacity, 0, kExtensionBagSlots) : 0;
}

// Each bag position owns a block of 20 slots whatever its bag's capacity, so the second position's
// block starts 20 after the first's. Expects a slot between kFirstBagItemSlot and
// kFirstBaseBagSlot - 1.
int32_t FirstSlotOfBag(int32_t bagSlot)
{
    return kFirstExtensionBagSlot + (bagSlot - kFirstBagItemSlot) * kExtensionBagSlots;
}

// Visits the base bag's slots, then the usable slots of each present
// extension bag, with the item there (null when empty).
template <typename Visit>
void ForEachUsableBagSlot(const InGameState& play, Visit visit)
{
    for (int32_t slot = kFirstBaseBagSlot; slot < kFirstExtensionBagSlot; ++slot)
        visit(play.itemSlots[slot].get());
    for (int32_t bag = kFirstBagItemSlot; bag < kFirstBaseBagSlot; ++bag) {
        const ItemInstance* bagItem = play.itemSlots[bag].get();
        if (!bagItem)
            continue;
        const int32_t first = FirstSlotOfBag(bag);
        const int32_t usable = UsableBagSlots(bagItem);
        for (int32_t slot = first; slot < first + usable; ++slot)
            visit(play.itemSlots[slot].get());
    }
}

// Counts the items in slots 0-129 that have a record and match.
template <typename Count>
int32_t SumOverCarriedItems(const InGameState& play, Count count)
{
    int32_t total = 0;
    // Starts at 0, so worn items and the bags themselves are counted along with what the bags
    // hold.
    for (int32_t slot = 0; slot < kFirstStorageSlot; ++slot) {
        const ItemInstance* item = play.itemSlots[slot].get();
        if (const ItemInfo* info = QueriedItemInfo(item))
            total += count(*item, *info);
    }
    return total;
}

// Entries of slots_lock name item slots by their low byte.
int32_t LockedSlotOf(int32_t entry)
{
    // An entry of 261 (0x105) names slot 5.
    return int32_t(uint8_t(entry));
}

/// \name The category lists
enum class ItemCategory : uint8_t { None, Food, Equip, Material, Quest, Card, EquipSkill };

// Both ends belong to the range; a single subclass has first equal to last.
struct SubclassRange {
    int32_t first;
    int32_t last;
    ItemCategory category;
};

// The upper 16 bits of a subclass are its item class: 131078 is (2 << 16) + 6, so class 2. The
// ranges do not overlap, so their order does not matter to CategoryOf. A value in a gap, such as
// 131077, belongs to no list.
std::span<const SubclassRange> CategoryRanges()
{
    static const SubclassRange ranges[] = {
        { 65536, 65537, ItemCategory::Equip },     { 65540, 65555, ItemCategory::Equip },
        { 131072, 131076, ItemCategory::Equip },   { 131078, 131079, ItemCategory::Equip },
        { 262144, 262147, ItemCategory::Equip },   { 851968, 851968, ItemCategory::Equip },
        { 393216, 393222, ItemCategory::Material }, { 720897, 720897, ItemCategory::Material },
        { 589824, 589826, ItemCategory::Food },    { 589829, 589829, ItemCategory::Card },
        { 720898, 720898, ItemCategory::Quest },   { 720935, 720935, ItemCategory::EquipSkill },
    };
    return ranges;
}

ItemCategory CategoryOf(int32_t subclass)
{
    for (const SubclassRange& range : CategoryRanges()) {
        if (subclass >= range.first && subclass <= range.last)
            return range.category;
    }
    return ItemCategory::None;
}

struct CategoryList {
    KArray<uint8_t>* slots { nullptr };
    // CLGE_None: the list changes without an event.
    ClientGameEvent event { CLGE_None };
};

// The pointer leads into play itself, so a change through it alters the player's list. For None it
// stays null, which IndexItemSlot takes as nothing to do.
CategoryList ListOf(InGameState& play, ItemCategory category)
{
    switch (category) {
    case ItemCategory::Food: return { &play.foodItemSlots, CLGE_ItemSlotUpdateFood };
    case ItemCategory::Equip: return { &play.equipItemSlots, CLGE_ItemSlotUpdateEquip };
    case ItemCategory::Material: return { &play.materialItemSlots, CLGE_ItemSlotUpdateMaterial };
    case ItemCategory::Quest: return { &play.questItemSlots, CLGE_ItemSlotUpdateQuest };
    case ItemCategory::Card: return { &play.cardItemSlots, CLGE_ItemSlotUpdateCard };
    case ItemCategory::EquipSkill: return { &play.equipSkillItemSlots, CLGE_None };
    case ItemCategory::None: break;
    }
    return {};
}

} // namespace

// Accepts any number: a slot out of range and an empty slot both give null.
ItemInstance* InGameState::ItemAt(int32_t slot) const
{
    return slot >= 0 && slot < kItemSlotCount ? itemSlots[slot].get() : nullptr;
}

int32_t InGameState::CountEmptyBagSlots() const
{
    int32_t empty = 0;
    ForEachUsableBagSlot(*this, [&](const ItemInstance* item) { empty += item == nullptr; });
    return empty;
}

// Adds a full stack for each empty usable slot and the remainder of each stack already begun. With
// stack_max 20, two empty slots and one stack of 15 give 20 + 20 + 5 = 45. An item without a table
// record has no room at all.
int32_t InGameState::GetFreeRoomForItem(int32_t itemId) const
{
    const ItemInfo* info = GetItemInfo(itemId);
    if (!info)
        return 0;
    // A stack of one leaves nothing to top up, so counting empty slots gives the same answer.
    if (info->stack_max == 1)
        return CountEmptyBagSlots();
    int32_t room = 0;
    ForEachUsableBagSlot(*this, [&](const ItemInstance* item) {
        if (!item)
            room += info->stack_max;
        else if (item->itemId == itemId)
            room += info->stack_max - item->count;
    });
    return room;
}

// Adds up pieces, where CountBagItemsByClass adds up occupied slots: a stack of 15 counts 15 here
// and 1 there.
int32_t InGameState::CountBagItemsByType(int32_t subclass) const
{
    return SumOverCarriedItems(*this, [&](const ItemInstance& item, const ItemInfo& info) {
        return info.subclass == subclass ? int32_t(item.count) : 0;
    });
}

int32_t InGameState::CountBagItemsByClass(int32_t itemClass) const
{
    return SumOverCarriedItems(*this, [&](const ItemInstance&, const ItemInfo& info) {
        return (info.subclass >> 16) == itemClass ? 1 : 0;
    });
}

// Looks at all 20 slots of the block, including those beyond the bag's capacity. A slot that is no
// bag position gives false, not true.
bool InGameState::IsBagEmpty(int32_t bagSlot) const
{
    if (bagSlot < kFirstBagItemSlot || bagSlot >= kFirstBaseBagSlot)
        return false;
    const int32_t first = FirstSlotOfBag(bagSlot);
    return std::all_of(&itemSlots[first], &itemSlots[first + kExtensionBagSlots],
                       [](const OwnedItem& item) { return item == nullptr; });
}

bool InGameState::IsBagWithCapacity(int32_t slot) const
{
    const ItemInfo* info = QueriedItemInfo(ItemAt(slot));
    return info && info->capacity > 0;
}

bool InGameState::IsSlotUsable(int32_t slot) const
{
    if (!playerUnit || slot < 0 || slot >= kItemSlotCount)
        return false;
    // The bank's end depends on the player's capacity property, which is why no slot is usable
    // without a player unit.
    if (slot >= kFirstBankSlot + playerUnit->GetInt(IBankCapacity))
        return false;
    if (slot < kFirstExtensionBagSlot || slot >= kFirstStorageSlot)
        return true;
    // Finds the bag position that owns the slot. An offset of 45 into the extension slots gives 45
    // / 20 = 2, the third position, and place 5 in it, usable only when that bag's capacity is 6
    // or more.
    const int32_t bag = kFirstBagItemSlot + (slot - kFirstExtensionBagSlot) / kExtensionBagSlots;
    const ItemInstance* bagItem = itemSlots[bag].get();
    return bagItem && slot - FirstSlotOfBag(bag) < UsableBagSlots(bagItem);
}

bool InGameState::CanEquipAt(int32_t slot, int32_t position) const
{
    const ItemInfo* info = QueriedItemInfo(ItemAt(slot));
    return info && std::find(info->slots.begin(), info->slots.end(), position) != info->slots.end();
}

// A worn item can block further positions through its slots_lock entries, so the search runs over
// the worn items and not over the item at position.
bool InGameState::IsItemLocked(int32_t position) const
{
    for (int32_t slot = 0; slot < kEquipmentSlotCount; ++slot) {
        const ItemInfo* info = QueriedItemInfo(itemSlots[slot].get());
        if (!info)
            continue;
        for (int32_t entry : info->slots_lock) {
            if (LockedSlotOf(entry) == position)
                return true;
        }
    }
    return false;
}

// One empty slot among those the item locks is enough, and an item that locks nothing passes. An
// empty or unknown slot passes too, so callers check the item first.
bool InGameState::HasFreeLockedSlot(int32_t slot) const
{
    const ItemInfo* info = QueriedItemInfo(ItemAt(slot));
    if (!info || info->slots_lock.IsEmpty())
        return true;
    return std::any_of(info->slots_lock.begin(), info->slots_lock.end(),
                       [&](int32_t entry) { return itemSlots[LockedSlotOf(entry)] == nullptr; });
}

// Mode 1 adds the slot to its category list and mode 0 takes it out; other modes do nothing. The
// category comes from the item now in the slot, so a removal has to run before the item leaves or
// is replaced, or the old entry would stay behind.
void InGameState::IndexItemSlot(int32_t slot, int32_t mode)
{
    if (slot < kFirstBagItemSlot || slot >= kFirstStorageSlot || (mode != 0 && mode != 1))
        return;
    const ItemInstance* item = itemSlots[slot].get();
    const ItemInfo* info = QueriedItemInfo(item);
    if (!info)
        return;
    const ItemCategory category = CategoryOf(info->subclass);
    CategoryList list = ListOf(*this, category);
    if (!list.slots)
        return;
    // The position found serves both modes: adding a slot already listed and removing one not
    // listed return early, so the event follows real changes only.
    const int32_t at = list.slots->IndexOf(uint8_t(slot));
    if (mode == 1) {
        // A card joins its list only when it carries a card.
        if (at >= 0 || (category == ItemCategory::Card && info->int_para < 1))
            return;
        list.slots->Push(uint8_t(slot));
    } else {
        if (at < 0)
            return;
        list.slots->RemoveN(at, 1);
    }
    if (list.event != CLGE_None)
        Raise(list.event, slot);
}
