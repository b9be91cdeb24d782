// The pet record: its reader, the effective talents, and the booth records
// that carry an item or a pet.

#include "PetRecords.h"

#include "SkillTable.h"
#include "WireIn.h"

#include <cmath>

namespace {

// The wire sends the nine derived values in its own order.
constexpr PetDerivedValue kPetWireDerivedOrder[kPetDerivedValueCount] = {
    kPetHit,          kPetAvoid,         kPetCritical,  kPetMagicCritical, kPetCriticalPower,
    kPetMagicCriticalPower, kPetHealPower, kPetHealEffect, kPetSpeed,
};

// The count N comes from the array's declared size, so that size alone decides how many floats
// leave the stream. Resizing such a field shifts whatever is read after it.
template <typename T, size_t N>
void ReadPetFloats(WireIn& in, T (&values)[N])
{
    for (T& value : values)
        value = in.f32();
}

// Combat values fill their array in index order, but derived values go through the order table:
// the first derived float lands in derived[kPetHit], the sixth in derived[kPetMagicCriticalPower].
void ReadPetDerivedHalf(WireIn& in, float (&combat)[kPetCombatValueCount], float (&derived)[kPetDerivedValueCount])
{
    ReadPetFloats(in, combat);
    for (PetDerivedValue index : kPetWireDerivedOrder)
        derived[index] = in.f32();
}

void ReadPetSkillSlot(WireIn& in, PetSkillSlot& slot)
{
    slot.skillId = in.u16();
    slot.level = in.u8();
    slot.cooldown = in.f32();
    slot.autoCast = in.u8();
    // The id and level must already be read, as the lookup takes both. Id 0 marks an empty slot
    // and skips the lookup, though its bytes were still consumed; the total cooldown comes from
    // the skill table, not the wire, and is 0 without a skill.
    const SkillInfo* skill = slot.skillId != 0 ? GetSkillInfo(slot.skillId, slot.level) : nullptr;
    slot.totalCooldown = skill ? skill->cool_down : 0.0f;
}

} // namespace

void PetInfo::RecomputeTalents()
{
    // With intelligence 0, savvy 10 and a talent of 1000, the factors are 1 and about 1.344 and
    // the square is 100, giving about 1443.9. At savvy 16 the square, 256, wraps to 0; at 20, 400
    // wraps to 144.
    const double intelligenceFactor = std::pow(1.0185, intelligence);
    const double savvyFactor = std::pow(1.03, savvy);
    // The square wraps as the byte it is computed on.
    const double savvySquare = uint8_t(savvy * savvy);
    for (int32_t i = 0; i < kPetTalentCount; ++i)
        effectiveTalents[i] = float(intelligenceFactor * (savvyFactor * double(talents[i]) + savvySquare));
}

// The fields carry no tags, so the order and width of these reads are the format itself; one read
// moved or resized misplaces the rest.
void ReadPetInfo(WireIn& in, PetInfo& pet)
{
    pet.color = in.u32();
    pet.dispId = in.u32();
    pet.value8 = in.u32();
    pet.value12 = in.u32();
    pet.hp = in.f32();
    pet.hpMax = in.f32();
    pet.mp = in.f32();
    pet.mpMax = in.f32();
    pet.level = in.u8();
    pet.exp = in.f32();
    ReadPetFloats(in, pet.baseAttributes);
    ReadPetFloats(in, pet.attributes);
    ReadPetDerivedHalf(in, pet.storedDerived.combatB, pet.storedDerived.derivedB);
    ReadPetDerivedHalf(in, pet.storedDerived.combatC, pet.storedDerived.derivedC);
    pet.talentValue = in.i32();
    ReadPetFloats(in, pet.talents);
    pet.savvy = in.u8();
    pet.intelligence = in.u8();
    pet.name = in.str();
    pet.proId = in.u16();
    pet.cState = in.u8();
    pet.needLevel = in.u8();
    pet.attrib = in.u8();
    pet.petType = in.u8();
    pet.bValue = in.f32();
    pet.loyalty = in.f32();
    pet.life = in.f32();
    pet.growth = in.f32();
    pet.maxSkills = in.u8();
    pet.maxSpecialSkills = in.u8();
    // The wire order here is A, C, B.
    pet.changeA = in.u8();
    pet.changeC = in.u8();
    pet.changeB = in.u8();
    pet.grade = in.u8();
    pet.growthTalentCount[0] = in.u8();
    pet.growthTalentCount[1] = in.u8();
    pet.possessionLevel = in.u8();
    pet.possessionValue = in.f32();
    // The array's size sets how many slots are read, whatever maxSkills says.
    for (PetSkillSlot& slot : pet.skills)
        ReadPetSkillSlot(in, slot);
    for (PetSkillSlot& slot : pet.specialSkills)
        ReadPetSkillSlot(in, slot);
    for (uint8_t& value : pet.gradeValues)
        value = in.u8();
    pet.demonState = in.u8();
    ReadPetFloats(in, pet.talentD);
    for (uint8_t& grade : pet.talentGrades)
        grade = in.u8();
    // Needs talents, savvy and intelligence, so it can run only once they are read.
    pet.RecomputeTalents();
}

void WireRead(WireIn& in, PetInfo& pet)
{
    ReadPetInfo(in, pet);
}

void WireRead(WireIn& in, StallItemInfo& entry)
{
    entry.boothSlot = in.u8();
    WireRead(in, entry.item);
    entry.priceKind = in.u8();
    entry.price = in.u32();
}

void ReadStallPetInfo(WireIn& in, StallPetInfo& entry)
{
    entry.boothSlot = in.u8();
    ReadPetInfo(in, entry.pet);
    // The slot id follows the pet record instead of being part of it, so ReadPetInfo leaves slotId
    // alone and it is filled here.
    entry.pet.slotId = in.u8();
    entry.priceKind = in.u8();
    entry.price = in.u32();
}

void WireRead(WireIn& in, StallPetInfo& entry)
{
    ReadStallPetInfo(in, entry);
}
