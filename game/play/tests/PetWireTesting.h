#pragma once
// A pet in its wire form as the server writes it, written with the loopback
// server's BodyWriter (never with the client's reader). Every field of the
// default pet has a value of its own, so a field read into the wrong place
// shows.

#include "LoopbackCodec.h"
#include "PetRecords.h"

#include <cstdint>
#include <string>

struct WirePetSkill {
    uint16_t skillId { 0 };
    uint8_t level { 0 };
    float cooldown { 0 };
    uint8_t autoCast { 0 };
};

struct WirePet {
    uint32_t color { 0x00C0FFEE };
    uint32_t dispId { 501 };
    uint32_t value8 { 0x88888888 };
    uint32_t value12 { 12 };
    float hp { 50 };
    float hpMax { 100 };
    float mp { 30 };
    float mpMax { 60 };
    uint8_t level { 23 };
    float exp { 1234.5f };
    float baseAttributes[5] { 1, 2, 3, 4, 5 };
    float attributes[5] { 11, 12, 13, 14, 15 };
    float combatB[4] { 21, 22, 23, 24 };
    // Hit, avoidance, critical, magic critical, critical power, magic
    // critical power, heal power, heal effect, speed: the wire's order.
    float derivedB[9] { 31, 32, 33, 34, 35, 36, 37, 38, 39 };
    float combatC[4] { 41, 42, 43, 44 };
    float derivedC[9] { 51, 52, 53, 54, 55, 56, 57, 58, 59 };
    int32_t talentValue { -7 };
    float talents[5] { 10, 20, 30, 40, 50 };
    uint8_t savvy { 0 };
    uint8_t intelligence { 0 };
    std::string name { "\xB0\xA2\xB8\xA3" }; // GBK bytes
    uint16_t proId { 707 };
    uint8_t cState { 0 };
    uint8_t needLevel { 20 };
    uint8_t attrib { 3 };
    uint8_t petType { 2 };
    float bValue { 0.5f };
    float loyalty { 88 };
    float life { 900 };
    float growth { 1.25f };
    uint8_t maxSkills { 4 };
    uint8_t maxSpecialSkills { 2 };
    uint8_t changeA { 61 };
    uint8_t changeC { 62 };
    uint8_t changeB { 63 };
    uint8_t grade { 64 };
    uint8_t growthTalentCount[2] { 65, 66 };
    uint8_t possessionLevel { 67 };
    float possessionValue { 6.5f };
    WirePetSkill skills[6] { { 300, 2, 1.5f, 1 }, {}, { 301, 1, 0, 0 }, {}, {}, { 9, 9, 9, 9 } };
    WirePetSkill specialSkills[6] { { 400, 3, 0, 1 }, {}, {}, {}, {}, { 401, 1, 2, 0 } };
    uint8_t gradeValues[8] { 71, 72, 73, 74, 75, 76, 77, 78 };
    uint8_t demonState { 79 };
    float talentD[5] { 81, 82, 83, 84, 85 };
    uint8_t talentGrades[5] { 91, 92, 93, 94, 95 };
};

inline void WritePetSkill(loopback::BodyWriter& body, const WirePetSkill& skill)
{
    body.u16(skill.skillId).u8(skill.level).f32(skill.cooldown).u8(skill.autoCast);
}

inline void WritePet(loopback::BodyWriter& body, const WirePet& pet)
{
    body.u32(pet.color).u32(pet.dispId).u32(pet.value8).u32(pet.value12);
    body.f32(pet.hp).f32(pet.hpMax).f32(pet.mp).f32(pet.mpMax);
    body.u8(pet.level).f32(pet.exp);
    for (float value : pet.baseAttributes)
        body.f32(value);
    for (float value : pet.attributes)
        body.f32(value);
    for (float value : pet.combatB)
        body.f32(value);
    for (float value : pet.derivedB)
        body.f32(value);
    for (float value : pet.combatC)
        body.f32(value);
    for (float value : pet.derivedC)
        body.f32(value);
    body.i32(pet.talentValue);
    for (float value : pet.talents)
        body.f32(value);
    body.u8(pet.savvy).u8(pet.intelligence);
    body.str(pet.name).u16(pet.proId).u8(pet.cState).u8(pet.needLevel);
    body.u8(pet.attrib).u8(pet.petType);
    body.f32(pet.bValue).f32(pet.loyalty).f32(pet.life).f32(pet.growth);
    body.u8(pet.maxSkills).u8(pet.maxSpecialSkills);
    body.u8(pet.changeA).u8(pet.changeC).u8(pet.changeB).u8(pet.grade);
    body.u8(pet.growthTalentCount[0]).u8(pet.growthTalentCount[1]).u8(pet.possessionLevel).f32(pet.possessionValue);
    for (const WirePetSkill& skill : pet.skills)
        WritePetSkill(body, skill);
    for (const WirePetSkill& skill : pet.specialSkills)
        WritePetSkill(body, skill);
    for (uint8_t value : pet.gradeValues)
        body.u8(value);
    body.u8(pet.demonState);
    for (float value : pet.talentD)
        body.f32(value);
    for (uint8_t value : pet.talentGrades)
        body.u8(value);
}

// A pet the player holds, as a test puts it into the model.
inline PetInfo HeldPet(uint8_t slotId, const char* name, uint8_t cState = 0)
{
    PetInfo pet;
    pet.slotId = slotId;
    pet.name = name;
    pet.cState = cState;
    return pet;
}
