// Pet and PetCoolDown: the player's own pets as the pet windows read them
// (a pet by its index in the pet list or by its slot id), their skills and
// cool-downs, the values derived from them, and the pet constants and
// table lookups.
#include "PetScriptApi.h"
#include "PetScriptKit.h"

#include "EnumNameTable.h"
#include "KUnit.h"
#include "LevelTables.h"
#include "PetTables.h"
#include "PlayServices.h"
#include "ProfessionTables.h"

using namespace pet_script;

namespace {

using OwnPet = OwnPetAt<Arg<1>>;
using OwnSlotPet = OwnPetBySlot<Arg<1>>;
using OwnPets = PetReaders<OwnPet>;

// Returns the live array by reference, so no pets are copied. It is a named function because Count
// takes it as a template argument for Pet.getNum.
const KArray<PetInfo>& OwnPetList()
{
    return GetInGameState().pets;
}

/// \name Projections
template <float PetLiveBlock::*Live, float PetInfo::*Stored>
struct SummonedOrStored {
    // cState 1 reads the live block; any other state reads the field stored in the pet record. The
    // test is made separately for each value, so Pet.getHPInfo and Pet.getMPInfo run it once for
    // the current value and once for the maximum.
    static float Get(const PetInfo& pet) { return pet.cState == 1 ? pet.liveDerived.*Live : pet.*Stored; }
};
struct PetExpTruncated {
    static int32_t Get(const PetInfo& pet) { return TruncI32(pet.exp); }
};
// Second result of Pet.getExpInfo: the level table's experience for the pet's present level, not a
// value held in the record.
struct PetLevelExp {
    static int32_t Get(const PetInfo& pet) { return GetPetLevelExp(pet.level); }
};
// Stands beside the loyalty in Pet.getLoyalInfo as a fixed second result. It takes a pet, and
// ignores it, because Read calls its projections with the record.
struct Hundred {
    static int32_t Get(const PetInfo&) { return 100; }
};
struct PetChangeExp {
    static int32_t Get(const PetInfo& pet) { return PetChangeToExp(pet); }
};
// K is fixed when the row is written and is not range-checked here; the rows use 0 to 4.
// Pet.getPropInfo pairs the two arrays as base 0, current 0, base 1, current 1 and so on, ten
// results that scripts tell apart by position.
template <int32_t K>
struct Attribute {
    static float Get(const PetInfo& pet) { return pet.attributes[K]; }
};
template <int32_t K>
struct BaseAttribute {
    static float Get(const PetInfo& pet) { return pet.baseAttributes[K]; }
};
// The row names K 0 to 4, which gives Pet.getTalentDInfo five results in index order.
template <int32_t K>
struct DemonTalent {
    static float Get(const PetInfo& pet) { return pet.talentD[K]; }
};
template <int32_t K>
struct GrowthTalentCount {
    static int32_t Get(const PetInfo& pet) { return pet.growthTalentCount[K]; }
};

/// \name Bodies
int PetSlotIdBody(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const InGameState& play = GetInGameState();
    const int32_t index = c.i(1);
    // The index is tested before the slot id is asked for. An index that names no pet gives the
    // script no result at all, not a negative id.
    return play.IsValidPetIndex(index) ? c.ret(play.GetPetSlotId(index)) : 0;
}

int PetBasicInfoBody(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const PetInfo* pet = OwnPet::Find(c);
    if (!pet)
        return 0;
    // Scripts read these six by position: level, growth, bValue, savvy, life, intelligence. A new
    // value belongs at the end, or the later ones shift.
    return c.ret(int32_t(pet->level), pet->growth, pet->bValue, int32_t(pet->savvy), pet->life,
                 int32_t(pet->intelligence));
}

int PetDemonPreviewBody(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const PetInfo* pet = OwnPet::Find(c);
    // A missing pet gives no result, while a talent index out of range gives 0.0 from
    // DemonTalentPreview, so a script can tell the two cases apart.
    return pet ? c.ret(DemonTalentPreview(*pet, c.i(2), c.i(3))) : 0;
}

int PetHasEquipBody(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const InGameState& play = GetInGameState();
    const int32_t slotId = play.GetPetSlotId(c.i(1));
    // A negative slot id means that the index names no pet. The answer here is false, not an empty
    // result as in the other readers of this table.
    if (slotId < 0)
        return c.ret(false);
    // Five equipment slots for each pet slot id.
    for (int32_t k = 0; k < 5; ++k) {
        // Slot id 2 covers equipment slots 10 to 14. The bound in the next test keeps a large slot
        // id from reading past the slot array.
        const int32_t slot = slotId * 5 + k;
        if (slot < kPetEquipSlotCount && play.petEquipSlots[slot])
            return c.ret(true);
    }
    return c.ret(false);
}

// Entry 0 never counts.
template <bool Special>
int PetSkillValidBody(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const PetInfo* pet = OwnPet::Find(c);
    const int32_t index = c.i(2);
    // The special form fixes the kind at 1 and never reads argument 3, so one body serves both
    // script functions.
    const int32_t kind = Special ? 1 : c.i(3);
    // The kind is tested here as well as in PetSkillEntry because the outcomes differ: a wrong
    // kind gives no result, a wrong index gives false below.
    if (!pet || (kind != 0 && kind != 1))
        return 0;
    const PetSkillSlot* entry = PetSkillEntry(*pet, index, kind);
    // PetSkillEntry accepts index 0, so the test for 1 and up is what makes entry 0 answer false.
    // The null test must come before skillId is read.
    return c.ret(index >= 1 && entry && entry->skillId != 0);
}

template <bool Special>
int PetSkillAutoBody(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const PetInfo* pet = OwnPet::Find(c);
    // PetSkillEntry checks index and kind together, so either one out of range leads to no result.
    // Unlike in PetSkillValidBody, entry 0 is read like the others.
    const PetSkillSlot* entry = pet ? PetSkillEntry(*pet, c.i(2), Special ? 1 : c.i(3)) : nullptr;
    return entry ? c.ret(entry->autoCast != 0) : 0;
}

// Full (Total) or left cool-down of an entry of the pet with the slot id.
template <bool Special, bool Total>
int PetCoolDownBody(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    // Argument 1 is a slot id here, whereas the skill checks above take a list index. Passing the
    // index would find another pet or none whenever the two numbers differ.
    const PetInfo* pet = OwnSlotPet::Find(c);
    const PetSkillSlot* entry = pet ? PetSkillEntry(*pet, c.i(2), Special ? 1 : c.i(3)) : nullptr;
    return entry ? c.ret(Total ? entry->totalCooldown : entry->cooldown) : 0;
}

/// \name Constants and settings
int PetSkillKindsBody(ScriptCall& c)
{
    // Needs no guard step, as it reads nothing but its argument and a constant. Both kinds have
    // the same number of entries; any other kind gives no result.
    const int32_t kind = c.i(1);
    return kind == 0 || kind == 1 ? c.ret(int32_t(kPetSkillSlotCount)) : 0;
}

int PetCurMaxBody(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const KUnit* player = GetInGameState().playerUnit;
    // The player's attribute counts the slots beyond the first 3: a value of 2 gives 5, followed
    // by the fixed 10.
    return player ? c.ret(player->GetInt(IPetSlotUpper) + 3, int32_t(10)) : 0;
}

int PetUpperSlotItemBody(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const KUnit* player = GetInGameState().playerUnit;
    if (!player)
        return c.ret(int32_t(0));
    static const char* const settings[] = { "GSI_PetSlotUpper1", "GSI_PetSlotUpper2", "GSI_PetSlotUpper3" };
    // Holds the slots gained beyond the first 3, while the settings below are totals that include
    // them; hence the subtraction of 3 in the comparison.
    const int32_t bought = player->GetInt(IPetSlotUpper);
    // The first setting that still leaves room decides, so the order of the names matters. With
    // settings of 5, 7 and 10 and a bought count of 2, the first test is 2 < 2 and fails, the
    // second is 2 < 4 and holds, and the result is 2.
    for (int32_t item = 0; item < 3; ++item)
        if (bought < CurrentPlayServices().ServerInt(FindEnumValue(settings[item])) - 3)
            return c.ret(item + 1);
    // Reached when no setting leaves room. A missing player also gives 0, so a script can't tell
    // the two apart.
    return c.ret(int32_t(0));
}

int PetPossessionItemBody(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    // The name is looked up once, on the first call that passes the guard. The setting's value is
    // read anew on every such call.
    static const int32_t setting = FindEnumValue("GSI_PetPossessionItem");
    return c.ret(CurrentPlayServices().ServerInt(setting));
}

int PetInheritFeeBody(ScriptCall& c)
{
    // An argument of 0 costs 100000 and 4 costs 500000. The sum is done unsigned because a signed
    // overflow would be undefined behaviour; a very large argument wraps instead.
    return c.ret(int32_t(uint32_t(c.i(1)) * 100000u + 100000u));
}

int PetNonsuchTalentBody(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const int32_t kind = c.i(1);
    // Kinds other than 3 and 4 give no result, which is not the same to a script as 0.
    return kind == 3 ? c.ret(int32_t(10000)) : kind == 4 ? c.ret(int32_t(30000)) : 0;
}

int PetTalentTableBody(ScriptCall& c)
{
    const PetProfessionLvlInfo* r = GetPetProfessionLvlInfo(c.i(1), c.i(2));
    if (!r)
        return 0;
    // Seventeen results by position. The first five run str, dex, con, int, spi, but the talent
    // limits run str, con, dex, int, spi, with the maximum before the minimum in each pair.
    return c.ret(r->str, r->dex, r->con, r->int_, r->spi, r->prop_point, r->total_prop, r->str_talent_max,
                 r->str_talent_min, r->con_talent_max, r->con_talent_min, r->dex_talent_max, r->dex_talent_min,
                 r->int_talent_max, r->int_talent_min, r->spi_talent_max, r->spi_talent_min);
}

int PetEquipLevelBody(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    // The argument is cut to its low 16 bits before the lookup, so 65537 finds the same record as
    // 1.
    const PetProEquipLvlInfo* info = FindPetProEquipLvlInfo(uint16_t(c.i(1)));
    return info ? c.ret(int32_t(info->lvl)) : 0;
}

} // namespace

// Mind which number a row takes for the pet. getSlotName, getSlotLvl, getSlotDispID, getSkillInfo,
// getSpecialSkillInfo and the PetCoolDown rows take a slot id; checkSkillValid, getSkillAuto and
// their special forms take a list index, as does getSlotID, which turns an index into a slot id.
ScriptModule PetScriptRows()
{
    // The strings are the names scripts call, so their spelling has to stay as it is. The table is
    // static and stays valid after the function returns.
    static const ScriptRow rows[] = {
        // Constants; the grade count and the special skill count are one
        // function each for every table that names them.
        { "Pet.getSummonLoyal", Const<NoSteps, 10> },
        { "Pet.getGradeNum", Const<NoSteps, 8> },
        { "PetChange.getMaxChgLvl", Const<NoSteps, 8> },
        { "SeePet.getGradeNum", Const<NoSteps, 8> },
        { "TradePet.getGradeNum", Const<NoSteps, 8> },
        { "Stallage.getGradeNum", Const<NoSteps, 8> },
        { "Pet.getSpecialSkillNum", Const<NoSteps, 6> },
        { "SeePet.getSpecialSkillNum", Const<NoSteps, 6> },
        { "TradePet.getSpecialSkillNum", Const<NoSteps, 6> },
        { "TalismanInst.getStoneNum", Const<NoSteps, 6> },
        { "SeeTalismanInst.getStoneNum", Const<NoSteps, 6> },
        { "Pet.getSkillNum", Body<PetSkillKindsBody> },
        { "TradePet.getSkillNum", Body<PetSkillKindsBody> },
        { "Pet.getCurMaxPetNum", Body<PetCurMaxBody> },
        { "Pet.upperSlotNeedItem", Body<PetUpperSlotItemBody> },
        { "Pet.needPossessionItem", Body<PetPossessionItemBody> },
        { "Pet.InheirtFee", Body<PetInheritFeeBody> },
        { "Pet.getNonsuchPetTalentDesc", Body<PetNonsuchTalentBody> },
        { "Pet.getTalentByTable", Body<PetTalentTableBody> },
        { "Pet.getEquipLvlByPro", Body<PetEquipLevelBody> },
        // The pet list.
        { "Pet.getNum", Count<Guarded, OwnPetList> },
        { "Pet.getName", OwnPets::getName },
        { "Pet.getSlotName", Read<Guarded, OwnSlotPet, script_rows::Text<&PetInfo::name>> },
        { "Pet.getSlotLvl", Read<Guarded, OwnSlotPet, Int<&PetInfo::level>> },
        { "Pet.getSlotDispID", Read<Guarded, OwnSlotPet, Int<&PetInfo::dispId>> },
        { "Pet.getSlotID", Body<PetSlotIdBody> },
        { "Pet.getDispID", OwnPets::getDispID },
        { "Pet.getColor", Read<Guarded, OwnPet, Int<&PetInfo::color>> },
        { "Pet.getProID", OwnPets::getProID },
        { "Pet.getCState", OwnPets::getCState },
        { "Pet.getNeedLvl", OwnPets::getNeedLvl },
        { "Pet.getPetType", OwnPets::getPetType },
        { "Pet.getAttrib", Read<Guarded, OwnPet, Int<&PetInfo::attrib>> },
        { "Pet.getGrade", OwnPets::getGrade },
        { "Pet.getGradeInfo", OwnPets::getGradeInfo },
        { "Pet.getDemonState", OwnPets::getDemonState },
        { "Pet.isHasEquip", Body<PetHasEquipBody> },
        // Levels, health and the blocks.
        { "Pet.getBInfo", Body<PetBasicInfoBody> },
        { "Pet.getHPInfo",
          Read<Guarded, OwnPet, SummonedOrStored<&PetLiveBlock::hp, &PetInfo::hp>,
               SummonedOrStored<&PetLiveBlock::hpMax, &PetInfo::hpMax>> },
        { "Pet.getMPInfo",
          Read<Guarded, OwnPet, SummonedOrStored<&PetLiveBlock::mp, &PetInfo::mp>,
               SummonedOrStored<&PetLiveBlock::mpMax, &PetInfo::mpMax>> },
        { "Pet.getExpInfo", Read<Guarded, OwnPet, PetExpTruncated, PetLevelExp> },
        { "Pet.getLoyalInfo", Read<Guarded, OwnPet, Num<&PetInfo::loyalty>, Hundred> },
        { "Pet.getPropInfo",
          Read<Guarded, OwnPet, BaseAttribute<0>, Attribute<0>, BaseAttribute<1>, Attribute<1>, BaseAttribute<2>,
               Attribute<2>, BaseAttribute<3>, Attribute<3>, BaseAttribute<4>, Attribute<4>> },
        { "Pet.getTalentInfo", OwnPets::getTalentInfo },
        { "Pet.getTalentDInfo",
          Read<Guarded, OwnPet, DemonTalent<0>, DemonTalent<1>, DemonTalent<2>, DemonTalent<3>, DemonTalent<4>> },
        { "Pet.getTalentGrade", OwnPets::getTalentGrade },
        { "Pet.getDemonTalentPreview", Body<PetDemonPreviewBody> },
        { "Pet.getDeriveProp", OwnPets::getDeriveProp },
        { "Pet.getGrowthInfo", OwnPets::getGrowthInfo },
        { "Pet.getGrowthTanlentCount", Read<Guarded, OwnPet, GrowthTalentCount<0>, GrowthTalentCount<1>> },
        { "Pet.getChangeInfo", OwnPets::getChangeInfo },
        { "Pet.getChangeToExp", Read<Guarded, OwnPet, PetChangeExp> },
        { "Pet.getPossInfo", Read<Guarded, OwnPet, Int<&PetInfo::possessionLevel>, Num<&PetInfo::possessionValue>> },
        // Skills and cool-downs.
        { "Pet.getSkillMaxNum", OwnPets::getSkillMaxNum },
        { "Pet.getSpecialSkillMaxNum", OwnPets::getSpecialSkillMaxNum },
        { "Pet.getSkillInfo", PetReaders<OwnSlotPet>::getSkillDetail },
        { "Pet.getSpecialSkillInfo", PetReaders<OwnSlotPet>::getSpecialSkillDetail },
        { "Pet.checkSkillValid", Body<PetSkillValidBody<false>> },
        { "Pet.checkSpecialSkillValid", Body<PetSkillValidBody<true>> },
        { "Pet.getSkillAuto", Body<PetSkillAutoBody<false>> },
        { "Pet.getSpecialSkillAuto", Body<PetSkillAutoBody<true>> },
        { "PetCoolDown.getMaxTime", Body<PetCoolDownBody<false, true>> },
        { "PetCoolDown.getSpecialMaxTime", Body<PetCoolDownBody<true, true>> },
        { "PetCoolDown.getCurTime", Body<PetCoolDownBody<false, false>> },
        { "PetCoolDown.getSpecialCurTime", Body<PetCoolDownBody<true, false>> },
    };
    return rows;
}
