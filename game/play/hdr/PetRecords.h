#pragma once
// The records of pets, booths and viewed players.
//
// NOTE: each record is declared where the model holds it; its fields come
// with the messages and script functions that fill and read it.

#include "KRelocatable.h"
#include "ItemInstance.h"
#include "KString.h"
#include "WireFields.h"

#include <cstdint>

struct SkillInfo;

// The normal and the special skill slots of a pet.
constexpr int32_t kPetSkillSlotCount = 6;
// Talents, attributes and their grades come in fives.
constexpr int32_t kPetTalentCount = 5;

// One skill slot of a pet.
struct PetSkillSlot {
    // 0: an empty slot.
    uint16_t skillId { 0 };
    uint8_t level { 0 };
    // Seconds left of the cool-down, and its whole length.
    float cooldown { 0 };
    float totalCooldown { 0 };
    uint8_t autoCast { 0 };
};

// The attack and defence values: physical attack, physical defence, magic
// attack, magic defence.
enum PetCombatValue : int32_t { kPetAttack, kPetDefence, kPetMagicAttack, kPetMagicDefence, kPetCombatValueCount };
// The other derived values, in the record's order.
enum PetDerivedValue : int32_t {
    kPetHit,
    kPetAvoid,
    kPetSpeed,
    kPetCritical,
    kPetCriticalPower,
    kPetMagicCritical,
    kPetMagicCriticalPower,
    kPetHealPower,
    kPetHealEffect,
    kPetDerivedValueCount
};

// A pet's derived attributes, each as its base (_B) and its current (_C)
// value.
struct PetDerivedBlock {
    float combatB[kPetCombatValueCount] {};
    float combatC[kPetCombatValueCount] {};
    float derivedB[kPetDerivedValueCount] {};
    float derivedC[kPetDerivedValueCount] {};
};

// The values the server pushes while the pet is summoned.
struct PetLiveBlock : PetDerivedBlock {
    float hp { 0 };
    float mp { 0 };
    float hpMax { 0 };
    float mpMax { 0 };
};

// One pet of the player, one offered in trade or in a booth, or one another
// player shows. ReadPetInfo fills every field but slotId, the live block,
// extraByte, changeD and changeE; a copy takes them all.
struct PetInfo {
    // Copies every field, the name as a text of its own.
    PetInfo& Copy(const PetInfo& source)
    {
        *this = source;
        return *this;
    }
    // effectiveTalents from talents, savvy and intelligence.
    void RecomputeTalents();

    // The key every pet message finds the pet by.
    uint8_t slotId { 0 };
    uint32_t dispId { 0 };
    uint32_t value8 { 0 };
    uint32_t value12 { 0 };
    // Stored health and mana, for a pet that is not summoned.
    float hp { 0 };
    float hpMax { 0 };
    float mp { 0 };
    float mpMax { 0 };
    uint8_t level { 0 };
    float exp { 0 };
    // Strength, dexterity, constitution, intelligence, spirit: before the
    // bonuses and current.
    float baseAttributes[kPetTalentCount] {};
    float attributes[kPetTalentCount] {};
    int32_t talentValue { 0 };
    float talents[kPetTalentCount] {};
    float effectiveTalents[kPetTalentCount] {};
    uint8_t savvy { 0 };
    uint8_t intelligence { 0 };
    float life { 0 };
    KString name;
    // The pet table's key.
    uint16_t proId { 0 };
    // 1: summoned.
    uint8_t cState { 0 };
    uint8_t needLevel { 0 };
    uint8_t petType { 0 };
    uint32_t color { 0 };
    uint8_t attrib { 0 };
    float bValue { 0 };
    // Out of 100.
    float loyalty { 0 };
    uint8_t maxSkills { 0 };
    uint8_t maxSpecialSkills { 0 };
    uint8_t extraByte { 0 };
    float growth { 0 };
    uint8_t changeB { 0 };
    uint8_t changeC { 0 };
    uint16_t changeD { 0 };
    uint16_t changeE { 0 };
    uint8_t changeA { 0 };
    uint8_t grade { 0 };
    uint8_t gradeValues[8] {};
    uint8_t growthTalentCount[2] {};
    uint8_t possessionLevel { 0 };
    float possessionValue { 0 };
    PetDerivedBlock storedDerived;
    PetLiveBlock liveDerived;
    uint8_t demonState { 0 };
    float talentD[kPetTalentCount] {};
    uint8_t talentGrades[kPetTalentCount] {};
    PetSkillSlot skills[kPetSkillSlotCount];
    PetSkillSlot specialSkills[kPetSkillSlotCount];
};
K_RELOCATABLE(PetInfo);

// Reads one pet over the record: every field the wire carries, in wire
// order; each skill's total cool-down from the skill table (0 for an empty
// slot or an unknown skill level); then the effective talents.
void ReadPetInfo(WireIn& in, PetInfo& pet);
// The same for the handler kit's field lists.
void WireRead(WireIn& in, PetInfo& pet);

// The slot id of a pet another player shows.
constexpr uint8_t kShownPetSlotId = 255;

// A pet another player shows.
struct SeePetInfo {
    KString ownerName;
    // Passed on with the query's event.
    uint32_t queryTag { 0 };
    uint32_t price { 0 };
    PetInfo pet;
};
K_RELOCATABLE(SeePetInfo);

// An item offered in a viewed booth.
struct StallItemInfo {
    int32_t boothSlot { 0 };
    ItemInstance item {};
    int32_t priceKind { 0 };
    uint32_t price { 0 };
};
// Booth slot, item, price kind, price.
void WireRead(WireIn& in, StallItemInfo& entry);
K_RELOCATABLE(StallItemInfo);

// A pet offered in a viewed booth.
struct StallPetInfo {
    int32_t boothSlot { 0 };
    PetInfo pet {};
    int32_t priceKind { 0 };
    uint32_t price { 0 };
};
// Booth slot, pet, the pet's slot id, price kind, price.
void ReadStallPetInfo(WireIn& in, StallPetInfo& entry);
void WireRead(WireIn& in, StallPetInfo& entry);
K_RELOCATABLE(StallPetInfo);

// A booth seen.
struct BoothInfo {
    uint32_t ownerId { 0 };
    KString title;
    int32_t value { 0 };
};
K_RELOCATABLE(BoothInfo);

// One slot of the player's booth.
struct BoothSlotEntry {
    // The bag slot of an item, the pet slot of a pet.
    uint8_t slot { 0 };
    // Pets only.
    uint8_t petValue { 0 };
    uint8_t priceKind { 0 };
    uint32_t price { 0 };
};
K_RELOCATABLE(BoothSlotEntry);

// One soul property: id and value.
struct SoulPropEntry {
    uint16_t propId { 0 };
    uint32_t value { 0 };
    static constexpr auto kWire = wire::fields(&SoulPropEntry::propId, &SoulPropEntry::value);
};
K_RELOCATABLE(SoulPropEntry);

// A viewed player's soul properties of one kind.
struct ViewedSoulProps {
    uint8_t kind { 0 };
    KArray<SoulPropEntry> props;
};
K_RELOCATABLE(ViewedSoulProps);

// One of a viewed player's feature skills: the skill table's record of the
// skill and level, null when the table has none.
struct ViewedFeatureSkill {
    const SkillInfo* skill { nullptr }; // the table's; not owned
};
K_RELOCATABLE(ViewedFeatureSkill);

// A viewed player's card.
struct ViewedCardEntry {
    uint16_t cardId { 0 };
    uint8_t value { 0 };
    uint32_t extra { 0 };
};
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
