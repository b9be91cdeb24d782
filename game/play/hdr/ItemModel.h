#pragma once
// ItemModel: the play state's model of the items the player carries, trades
// and sees, and of the money (a base of InGameState). Every ItemInstance
// here is owned: an empty slot holds null.

#include "ItemInstance.h"
#include "ItemRecords.h"
#include "PetRecords.h"
#include "PlayModelReset.h"

#include <cstdint>
#include <memory>

// Slot counts and the layout of the item slots.
constexpr int32_t kItemSlotCount = 250;
constexpr int32_t kArmoireSlotCount = 200;
constexpr int32_t kPetEquipSlotCount = 50;
constexpr int32_t kViewedPetEquipSlotCount = 5;
constexpr int32_t kShortCutCount = 48;
constexpr int32_t kTradeSlotCount = 6;
// Slots 0-25 equipment, 26-29 the four bag items, 30-49 the base bag, then
// the four extension bags of 20 slots: the bag in slot 26 + n owns slots
// 50 + 20n to 69 + 20n; 130-249 further containers.
constexpr int32_t kFirstBagItemSlot = 26;
constexpr int32_t kFirstBaseBagSlot = 30;
constexpr int32_t kFirstExtensionBagSlot = 50;
constexpr int32_t kExtensionBagSlots = 20;
constexpr int32_t kBagItemCount = 4;
// The first slot behind the extension bags.
constexpr int32_t kFirstStorageSlot = kFirstExtensionBagSlot + kBagItemCount * kExtensionBagSlots;
// The bank starts here; its usable part ends at 150 + IBankCapacity.
constexpr int32_t kFirstBankSlot = 150;

// The slot lies in the 20-slot range of the bag item in bagSlot (26..29);
// false for any other bagSlot.
constexpr bool IsSlotInBag(int32_t slot, int32_t bagSlot)
{
    if (bagSlot < kFirstBagItemSlot || bagSlot >= kFirstBagItemSlot + kBagItemCount)
        return false;
    const int32_t first = kFirstExtensionBagSlot + (bagSlot - kFirstBagItemSlot) * kExtensionBagSlots;
    return slot >= first && slot < first + kExtensionBagSlots;
}

using OwnedItem = std::unique_ptr<ItemInstance>;

struct ItemModel {
    // Back to how the play state was made.
    void Reset();

    /// \name Slots
    OwnedItem itemSlots[kItemSlotCount];
    // The wardrobe.
    OwnedItem armoireSlots[kArmoireSlotCount];
    // Equipment of the player's pets.
    OwnedItem petEquipSlots[kPetEquipSlotCount];
    // Equipment of a viewed pet.
    OwnedItem viewedPetEquipSlots[kViewedPetEquipSlotCount];
    // Bag slots (26-129) holding items of each category.
    KArray<uint8_t> foodItemSlots;
    KArray<uint8_t> equipItemSlots;
    KArray<uint8_t> materialItemSlots;
    KArray<uint8_t> questItemSlots;
    KArray<uint8_t> cardItemSlots;
    KArray<uint8_t> equipSkillItemSlots;
    // The shortcut bar; null = empty.
    std::unique_ptr<ShortCutEntry> shortCuts[kShortCutCount];

    /// \name Trade
    uint8_t tradeState { 0 };
    uint8_t tradeConfirmState { 0 };
    // The player's items offered.
    int32_t tradeMyItemSlots[kTradeSlotCount] {};
    // The other party's offered items and pets.
    ItemInstance tradePeerItems[kTradeSlotCount];
    KArray<PetInfo> tradePeerPets;

    /// \name Other items
    // The item of a group loot roll.
    ItemInstance lootGroupItem;
    // The item of the last revoke query.
    OwnedItem itemRevokeInfo;
    // Slots placed for dismantling.
    KArray<uint8_t> disItems;
    KArray<DesireBoxEntry> desireBoxMainItems;
    KArray<DesireBoxEntry> desireBoxAuxItems;
    // 255 after entering play.
    uint8_t desireBoxResult { 0 };

    /// \name Money and equipment values
    // -1 after entering play until the server sends the amount.
    int64_t money { 0 };
    KArray<ReputationEntry> reputations;
    int32_t equipSkilledLevel { 0 };
    int32_t equipSkilledValue { 0 };
    KArray<EquipEffect> equipEffects;
    // The player's own VIP effects.
    KArray<VipEffectEntry> vipEffects;
};

inline void ItemModel::Reset()
{
    ResetMembers(itemSlots, armoireSlots, petEquipSlots, viewedPetEquipSlots, foodItemSlots, equipItemSlots,
                 materialItemSlots, questItemSlots, cardItemSlots, equipSkillItemSlots, shortCuts, tradeState,
                 tradeConfirmState, tradeMyItemSlots, tradePeerItems, tradePeerPets, lootGroupItem, itemRevokeInfo,
                 disItems, desireBoxMainItems, desireBoxAuxItems, desireBoxResult, money, reputations,
                 equipSkilledLevel, equipSkilledValue, equipEffects, vipEffects);
}
