#pragma once
// The records the item model holds beside ItemInstance.
//
// NOTE: each record is declared where the model holds it; its fields come
// with the messages and script functions that fill and read it.

#include "KRelocatable.h"
#include "ItemInstance.h"
#include "WireFields.h"

#include <cstdint>

// One entry of the shortcut bar (messages of the shortcut bar).
struct ShortCutEntry {
    uint8_t slot { 0 };
    // What the entry calls: 3 a skill (value its id).
    int32_t kind { 0 };
    uint32_t value { 0 };
    // Highlighted as in use (ShortCut.setRef); the messages set it to 0.
    int32_t referenced { 0 };
};
K_RELOCATABLE(ShortCutEntry);

// One item of the desire box: three 32-bit values. On the wire a byte and
// two u32 (the byte widened).
struct DesireBoxEntry {
    uint32_t values[3] {};
};
K_RELOCATABLE(DesireBoxEntry);
// The wire form of an entry, for counted lists (WireFields.h).
void WireRead(WireIn& in, DesireBoxEntry& entry);

// The player's reputation with one zone.
struct ReputationEntry {
    uint8_t zoneId { 0 };
    uint32_t value { 0 };
};
K_RELOCATABLE(ReputationEntry);

// One detail of an equipment effect.
struct EquipEffectDetail {
    uint8_t kind { 0 };
    uint16_t detailId { 0 };
    float value1 { 0 };
    float value2 { 0 };
    static constexpr auto kWire = wire::fields(&EquipEffectDetail::kind, &EquipEffectDetail::detailId,
                                               &EquipEffectDetail::value1, &EquipEffectDetail::value2);
};

// One equipment effect of the player's equipment proficiency.
struct EquipEffect {
    uint8_t effectId { 0 };
    uint16_t effectValue { 0 };
    // The interface's lock bits, one per detail; 0 whenever it is read.
    uint8_t lockMask { 0 };
    KArray<EquipEffectDetail> details;
    static constexpr auto kWire = wire::fields(&EquipEffect::effectId, &EquipEffect::effectValue,
                                               wire::counted<uint8_t>(&EquipEffect::details));
};
K_RELOCATABLE(EquipEffect);

// One of the player's own VIP effects.
struct VipEffectEntry {
    uint8_t key { 0 };
    uint8_t value1 { 0 };
    uint32_t value2 { 0 };
    uint8_t value3 { 0 };
    uint32_t value4 { 0 };
    static constexpr auto kWire = wire::fields(&VipEffectEntry::key, &VipEffectEntry::value1, &VipEffectEntry::value2,
                                               &VipEffectEntry::value3, &VipEffectEntry::value4);
};
K_RELOCATABLE(VipEffectEntry);
