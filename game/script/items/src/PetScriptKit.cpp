// The pet sources and result groups several pet tables share, and the
// values derived from a pet record.
#include "PetScriptKit.h"

#include "FaceAndGrowthTables.h"
#include "LevelTables.h"

#include <algorithm>

namespace pet_script {

// The pointer leads into the live pet list, so use it before the list can change. If two pets had
// the same slot id, the first would be found.
const PetInfo* FindOwnPetBySlot(int64_t slotId)
{
    for (const PetInfo& pet : GetInGameState().pets)
        if (pet.slotId == slotId)
            return &pet;
    return nullptr;
}

// Accepts index 0; a caller that bars it, as PetSkillValidBody does, must test for that itself.
// Kind 0 picks the ordinary skills, 1 the special ones.
const PetSkillSlot* PetSkillEntry(const PetInfo& pet, int64_t index, int64_t kind)
{
    if (index < 0 || index >= kPetSkillSlotCount || (kind != 0 && kind != 1))
        return nullptr;
    return kind == 0 ? &pet.skills[index] : &pet.specialSkills[index];
}

int PushPetBasics(const ScriptCall& c, const PetInfo& pet)
{
    return c.ret(int32_t(pet.level), pet.exp, pet.hp, pet.mp, pet.loyalty, pet.growth, pet.hpMax, pet.mpMax,
                 float(GetPetLevelExp(pet.level)));
}

int PushPetBasicProps(const ScriptCall& c, const PetInfo& pet)
{
    const float* a = pet.attributes;
    return c.ret(pet.bValue, a[0], a[1], a[2], a[3], a[4], int32_t(pet.savvy), int32_t(pet.changeA),
                 int32_t(pet.changeB), int32_t(pet.changeC), int32_t(pet.intelligence));
}

int PushPetTalents(const ScriptCall& c, const PetInfo& pet)
{
    const float* t = pet.talents;
    const float* e = pet.effectiveTalents;
    return c.ret(pet.talentValue, t[0], t[1], t[2], t[3], t[4], e[0], e[1], e[2], e[3], e[4], int32_t(pet.savvy),
                 pet.life, int32_t(pet.intelligence));
}

int PushPetDerived(const ScriptCall& c, const PetDerivedBlock& d)
{
    const float* b = d.derivedB;
    const float* n = d.derivedC;
    // Each of the four combat values goes out as a pair, combatC before combatB. The nine derivedB
    // and nine derivedC values follow, 26 results in all.
    return c.ret(d.combatC[kPetAttack], d.combatB[kPetAttack], d.combatC[kPetDefence], d.combatB[kPetDefence],
                 d.combatC[kPetMagicAttack], d.combatB[kPetMagicAttack], d.combatC[kPetMagicDefence],
                 d.combatB[kPetMagicDefence], b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], n[0], n[1],
                 n[2], n[3], n[4], n[5], n[6], n[7], n[8]);
}

int PushPetGrowth(const ScriptCall& c, const PetInfo& pet)
{
    // The growth is truncated for the lookup, so 2.9 uses the record for 2. Without a record the
    // script gets no result.
    const PetGrowthInfo* info = GetPetGrowthInfo(TruncI32(pet.growth));
    if (!info)
        return 0;
    return c.ret(info->growth_level, info->desc, int32_t(info->growth_min), int32_t(info->growth_max));
}

int PushPetChange(const ScriptCall& c, const PetInfo& pet)
{
    return c.ret(int32_t(pet.changeA), int32_t(pet.changeB), int32_t(pet.changeC), int32_t(pet.changeD),
                 int32_t(pet.changeE));
}

int PushPetTalentGrades(const ScriptCall& c, const PetInfo& pet)
{
    const uint8_t* g = pet.talentGrades;
    return c.ret(int32_t(g[0]), int32_t(g[1]), int32_t(g[2]), int32_t(g[3]), int32_t(g[4]));
}

// The factors amount to (savvy + 1) / 7, growth / 2500, steps / 70, the level's total experience
// and 0.15. With savvy 6, growth 2500, steps 14 and a total of 100000 that is 1 * 1 * 0.2 * 100000
// * 0.15, about 3000.
int32_t PetChangeToExp(const PetInfo& pet)
{
    // The record keeps eight grade steps, 0..7: a change level past 7 sums
    // the steps there are rather than reading beyond them.
    const int32_t last = std::min<int32_t>(pet.changeB, 7);
    int32_t steps = 0;
    // Starts at 1, so a change level of 0 leaves steps, and the result, at 0. Grade values 0, 1
    // and 2 at steps 1 to 3 sum to 1 + 4 + 9 = 14.
    for (int32_t k = 1; k <= last; ++k)
        steps += k * (pet.gradeValues[k] + 1);
    const int32_t total = GetPetTotalExp(pet.level);
    // Every factor a 4-byte float, multiplied in this order.
    float value = float(pet.savvy + 1) * 0.14285715f;
    value = value * (pet.growth * 0.0004f);
    value = value * (float(steps) * 0.014285714f);
    value = value * float(total);
    value = value * 0.15f;
    // Truncation can turn a rounding difference in the last bit into a whole point, which is why
    // regrouping the factors may change the result.
    return TruncI32(value);
}

float DemonTalentPreview(const PetInfo& pet, int32_t talent, int32_t e)
{
    if (talent < 0 || talent >= kPetTalentCount)
        return 0.0f;
    // An e of 0 gives half the talent, 25 all of it and 50 one and a half times as much. The sum
    // runs in double and is narrowed to float once, at the end.
    return float((e * 0.02 + 0.5) * pet.talents[talent]);
}

} // namespace pet_script
