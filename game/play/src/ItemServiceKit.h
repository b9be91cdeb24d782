#pragma once
// What the service requests of items, robes, spirits and pet equipment
// share: the subclasses they tell apart, the carried bag slots they take
// their items from, the slot that stands for none and their refusal codes.

#include "ClientGameEvents.h"
#include "InGameState.h"
#include "ItemTable.h"
#include "Raise.h"

#include <cstdint>

/// \name Subclasses the services tell apart
constexpr int32_t kSvcPetEquip = 131081;
constexpr int32_t kSvcLevelUp = 524289;
constexpr int32_t kSvcMountLevelUp = 524290;
constexpr int32_t kSvcBless = 524291;
constexpr int32_t kSvcMountBless = 524292;
constexpr int32_t kSvcEmbed = 524293;
constexpr int32_t kSvcEmbedStone = 524294;
constexpr int32_t kSvcRemoveEmbed = 524295;
constexpr int32_t kSvcBorer = 524297;
constexpr int32_t kSvcPetEnhance = 524298;
constexpr int32_t kSvcIdentify = 524299;
constexpr int32_t kSvcBlessEx = 524329;
constexpr int32_t kSvcCurLevelUp = 524330;
constexpr int32_t kSvcCurMountLevelUp = 524331;
constexpr int32_t kSvcBorerEx = 524332;
constexpr int32_t kSvcEmbedActive = 589833;
constexpr int32_t kSvcSpirit = 720923;
constexpr int32_t kSvcSpiritGrowth = 720924;
constexpr int32_t kSvcPetEquipQuality = 720929;

// The slot that stands for none on the wire.
constexpr int32_t kNoSlot = 250;
constexpr int32_t kFirstServiceSlot = kFirstBaseBagSlot;
// The services take their stones from the carried bags only.
constexpr int32_t kEndOfCarriedSlots = kFirstStorageSlot;

/// CLGE_ItemLevelUpFailed's reasons.
enum LevelUpRefusal : int32_t {
    kLevelUpBadSlot = 0,
    kLevelUpWrongClass = 1,
    kLevelUpNotBless = 2,
    kLevelUpBlessTooLow = 3,
    kLevelUpWrongStone = 4,
    kLevelUpStoneTooLow = 5,
    kLevelUpNotMountBless = 6,
    kLevelUpTimed = 7,
    kLevelUpBlessExTooHigh = 8,
    kLevelUpBadStoneLevel = 9,
    kLevelUpPastStoneLevel = 10,
};

/// CLGE_EmbedActiveAck's codes.
enum EmbedActiveRefusal : int32_t {
    kActiveNoRecords = 1,
    kActiveNoRecordForSocket = 2,
    kActiveStoneWithoutPower = 4,
    kActiveWrongStone = 5,
};

inline const ItemInfo* ServiceInfo(const ItemInstance* item)
{
    return item ? GetItemInfo(item->itemId) : nullptr;
}

inline bool InCarriedBags(int32_t slot)
{
    return slot >= kFirstServiceSlot && slot < kEndOfCarriedSlots;
}

// An auxiliary or bless slot of 0 travels as 250.
inline int32_t SlotOrNone(int32_t slot)
{
    return slot == 0 ? kNoSlot : slot;
}

inline void RefuseLevelUp(int32_t reason)
{
    Raise(CLGE_ItemLevelUpFailed, reason);
}
