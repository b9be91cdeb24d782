#pragma once
// The records of pets, booths and viewed players.
//
// NOTE: each record is declared where the model holds it; its fields come
// with the messages and script functions that fill and read it.

#include "KRelocatable.h"
#include "ItemInstance.h"
#include "KString.h"

#include <cstdint>

// One pet of the player, or one offered in trade.
struct PetInfo {
    // The key every pet message finds the pet by.
    uint8_t slotId { 0 };
    // 1: summoned.
    uint8_t cState { 0 };
};
K_RELOCATABLE(PetInfo);

// A pet another player shows.
struct SeePetInfo { };
K_RELOCATABLE(SeePetInfo);

// An item offered in a viewed booth.
struct StallItemInfo {
    int32_t boothSlot { 0 };
};
K_RELOCATABLE(StallItemInfo);

// A pet offered in a viewed booth.
struct StallPetInfo {
    int32_t boothSlot { 0 };
};
K_RELOCATABLE(StallPetInfo);

// A booth seen.
struct BoothInfo {
    uint32_t ownerId { 0 };
    KString title;
    int32_t value { 0 };
    // The owner's distance from the player, as last drawn.
    float distance { 0 };
};
K_RELOCATABLE(BoothInfo);

// One slot of the player's booth.
struct BoothSlotEntry {
    // The bag slot of an item, the pet slot of a pet.
    uint8_t slot { 0 };
};
K_RELOCATABLE(BoothSlotEntry);

// One soul property: id and value.
struct SoulPropEntry { };
K_RELOCATABLE(SoulPropEntry);

// One of a viewed player's feature skills.
struct ViewedFeatureSkill { };
K_RELOCATABLE(ViewedFeatureSkill);

// A viewed player's card.
struct ViewedCardEntry { };
K_RELOCATABLE(ViewedCardEntry);

// A robe.
struct RobeInfo {
    // 0: no robe.
    uint16_t robeId { 0 };
    uint8_t level { 0 };
    KString name;
    // Stone item ids; 0 = empty.
    uint16_t stones[6] {};
    KArray<EmbedTimesEntry> embedRecords;
    uint8_t embedRecordCount { 0 };
    uint16_t tailValue { 0 };
};
K_RELOCATABLE(RobeInfo);
