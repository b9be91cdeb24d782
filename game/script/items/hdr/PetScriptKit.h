#pragma once
// What the pet script tables share: the pet sources (an own pet by index
// or slot id, the viewed pet, a trade pet, a booth pet), the result
// groups by which several tables hand a pet to the scripts, and the pet
// readers written once over a source:
//
//     struct ViewedPetSource {
//         static constexpr int32_t kNextArg = 1;   // the first argument after the pet
//         static constexpr bool kLiveWhenSummoned = false;
//         static const PetInfo* Find(const ScriptCall& c);
//     };
//     { "SeePet.getName", PetReaders<ViewedPetSource>::getName },
//
// A difference between the tables is a trait of the source, never a test
// of the table's name.
//
// NOTE: the row field and result names are written script_rows::Text and
// so on: another source of this folder brings the play state's request kit,
// whose U8, U32 and Text would make the bare names ambiguous in a batch.

#include "InGameState.h"
#include "PetRecords.h"
#include "ScriptNumbers.h"
#include "ScriptRows.h"

#include <cstdint>

namespace pet_script {

using namespace script_rows;

/// \name Sources: Find(c) answers the pet or null
// Argument Index as a pet index that IsValidPetIndex accepts.
template <class Index>
struct OwnPetAt {
    static constexpr int32_t kNextArg = 2;
    static constexpr bool kLiveWhenSummoned = true;
    static const PetInfo* Find(const ScriptCall& c)
    {
        const InGameState& play = GetInGameState();
        const int64_t index = Index::Int(c);
        return index >= 0 && play.IsValidPetIndex(int32_t(index)) ? &play.pets[int32_t(index)] : nullptr;
    }
};

// The first own pet whose slot id is the value; null when none.
const PetInfo* FindOwnPetBySlot(int64_t slotId);

// Argument Index as a pet slot id.
template <class Index>
struct OwnPetBySlot {
    static constexpr int32_t kNextArg = 2;
    static constexpr bool kLiveWhenSummoned = true;
    static const PetInfo* Find(const ScriptCall& c) { return FindOwnPetBySlot(Index::Int(c)); }
};

// The pet last inspected; it takes no argument.
struct ViewedPetSource {
    static constexpr int32_t kNextArg = 1;
    static constexpr bool kLiveWhenSummoned = false;
    static const PetInfo* Find(const ScriptCall&)
    {
        const SeePetInfo* shown = GetInGameState().viewedPet.get();
        return shown ? &shown->pet : nullptr;
    }
};

// The trade pet at the position of argument 1.
struct TradePetSource {
    static constexpr int32_t kNextArg = 2;
    static constexpr bool kLiveWhenSummoned = false;
    static const PetInfo* Find(const ScriptCall& c)
    {
        const KArray<PetInfo>& pets = GetInGameState().tradePeerPets;
        const int64_t position = c.i(1);
        return position >= 0 && position < pets.Count() ? &pets[int32_t(position)] : nullptr;
    }
};

// The pet of the shown booth whose booth id is argument 1.
struct BoothPetSource {
    static constexpr int32_t kNextArg = 2;
    static constexpr bool kLiveWhenSummoned = false;
    static const PetInfo* Find(const ScriptCall& c)
    {
        const InGameState& play = GetInGameState();
        const int32_t at = play.FindStallPet(uint32_t(c.i(1)));
        return at >= 0 ? &play.stallPets[at].pet : nullptr;
    }
};

/// \name Skill entries
// Kind 0 the ordinary skills, 1 the special ones; entries 0..5. Null for
// another kind or index.
const PetSkillSlot* PetSkillEntry(const PetInfo& pet, int64_t index, int64_t kind);

/// \name Result groups
// level; exp, hp, mp, loyalty, growth, hpMax, mpMax, the level's
// experience as a float.
int PushPetBasics(const ScriptCall& c, const PetInfo& pet);
// basicValue; the five attributes; savvy, change kind, change level,
// change value, intelligence.
int PushPetBasicProps(const ScriptCall& c, const PetInfo& pet);
// talentValue; talents; effective talents; savvy; life; intelligence.
int PushPetTalents(const ScriptCall& c, const PetInfo& pet);
// The 26 derived values: each combat pair as _C, _B; the nine _B; the
// nine _C.
int PushPetDerived(const ScriptCall& c, const PetDerivedBlock& block);
// growth_level, desc, growth_min, growth_max of the growth truncated;
// nothing when no record covers it.
int PushPetGrowth(const ScriptCall& c, const PetInfo& pet);
// change kind, level, value and the two extras.
int PushPetChange(const ScriptCall& c, const PetInfo& pet);
int PushPetTalentGrades(const ScriptCall& c, const PetInfo& pet);

/// \name Derived values (unit-tested directly)
// The experience a changed pet is worth.
int32_t PetChangeToExp(const PetInfo& pet);
// (e x 0.02 + 0.5) x talent t; 0 for a talent outside 0..4.
float DemonTalentPreview(const PetInfo& pet, int32_t talent, int32_t e);

/// \name The readers of one pet, written once over a source
template <class Source>
struct PetReaders {
    static constexpr int32_t kNext = Source::kNextArg;

    template <int (*Push)(const ScriptCall&, const PetInfo&)>
    static int Group(ScriptCall& c)
    {
        if (!c.need(Need::Guard))
            return 0;
        const PetInfo* pet = Source::Find(c);
        return pet ? Push(c, *pet) : 0;
    }
    static int GradeStep(ScriptCall& c)
    {
        if (!c.need(Need::Guard))
            return 0;
        const PetInfo* pet = Source::Find(c);
        const int32_t step = c.i(kNext);
        if (!pet || step < 0 || step > 7)
            return 0;
        return c.ret(int32_t(pet->gradeValues[step]));
    }
    static int Derived(ScriptCall& c)
    {
        if (!c.need(Need::Guard))
            return 0;
        const PetInfo* pet = Source::Find(c);
        if (!pet)
            return 0;
        const bool live = Source::kLiveWhenSummoned && pet->cState == 1;
        return PushPetDerived(c, live ? pet->liveDerived : pet->storedDerived);
    }
    // Guid and level of entry (index, kind).
    template <bool Special>
    static int SkillBrief(ScriptCall& c)
    {
        if (!c.need(Need::Guard))
            return 0;
        const PetInfo* pet = Source::Find(c);
        const PetSkillSlot* entry = pet ? PetSkillEntry(*pet, c.i(kNext), Special ? 1 : c.i(kNext + 1)) : nullptr;
        return entry ? c.ret(int32_t(entry->skillId), int32_t(entry->level)) : 0;
    }
    // 6 and the capacity of the kind.
    static int SkillCapacity(ScriptCall& c)
    {
        const int32_t kind = c.i(kNext);
        if (!c.need(Need::Guard))
            return 0;
        const PetInfo* pet = Source::Find(c);
        if (!pet || (kind != 0 && kind != 1))
            return 0;
        return c.ret(int32_t(kPetSkillSlotCount), int32_t(kind == 0 ? pet->maxSkills : pet->maxSpecialSkills));
    }

    // Guid, level, cool-down left, full cool-down and auto-cast of entry
    // (index, kind).
    template <bool Special>
    static int SkillDetail(ScriptCall& c)
    {
        if (!c.need(Need::Guard))
            return 0;
        const PetInfo* pet = Source::Find(c);
        const PetSkillSlot* entry = pet ? PetSkillEntry(*pet, c.i(kNext), Special ? 1 : c.i(kNext + 1)) : nullptr;
        if (!entry)
            return 0;
        return c.ret(int32_t(entry->skillId), int32_t(entry->level), entry->cooldown, entry->totalCooldown,
                     entry->autoCast != 0);
    }
    // The capacity of the kind alone.
    static int SkillMaxOfKind(ScriptCall& c)
    {
        if (!c.need(Need::Guard))
            return 0;
        const PetInfo* pet = Source::Find(c);
        const int32_t kind = c.i(kNext);
        if (!pet || (kind != 0 && kind != 1))
            return 0;
        return c.ret(int32_t(kind == 0 ? pet->maxSkills : pet->maxSpecialSkills));
    }

    using Pet = Source;
    static constexpr lua_CFunction getName = Read<Guarded, Pet, script_rows::Text<&PetInfo::name>>;
    static constexpr lua_CFunction getDispID = Read<Guarded, Pet, Int<&PetInfo::dispId>>;
    static constexpr lua_CFunction getProID = Read<Guarded, Pet, Int<&PetInfo::proId>>;
    static constexpr lua_CFunction getNeedLvl = Read<Guarded, Pet, Int<&PetInfo::needLevel>>;
    static constexpr lua_CFunction getPetType = Read<Guarded, Pet, Int<&PetInfo::petType>>;
    static constexpr lua_CFunction getCState = Read<Guarded, Pet, Int<&PetInfo::cState>>;
    static constexpr lua_CFunction getGrade = Read<Guarded, Pet, Int<&PetInfo::grade>>;
    static constexpr lua_CFunction getDemonState = Read<Guarded, Pet, Int<&PetInfo::demonState>>;
    static constexpr lua_CFunction getGradeInfo = Body<GradeStep>;
    static constexpr lua_CFunction getTalentGrade = Body<Group<PushPetTalentGrades>>;
    static constexpr lua_CFunction getBPInfo = Body<Group<PushPetBasicProps>>;
    static constexpr lua_CFunction getBInfo = Body<Group<PushPetBasics>>;
    static constexpr lua_CFunction getTalentInfo = Body<Group<PushPetTalents>>;
    static constexpr lua_CFunction getDeriveProp = Body<Derived>;
    static constexpr lua_CFunction getGrowthInfo = Body<Group<PushPetGrowth>>;
    static constexpr lua_CFunction getChangeInfo = Body<Group<PushPetChange>>;
    static constexpr lua_CFunction getSkillInfo = Body<SkillBrief<false>>;
    static constexpr lua_CFunction getSpecialSkillInfo = Body<SkillBrief<true>>;
    static constexpr lua_CFunction getSkillNum = Body<SkillCapacity>;
    static constexpr lua_CFunction getSkillMaxNum = Body<SkillMaxOfKind>;
    static constexpr lua_CFunction getSpecialSkillMaxNum = Read<Guarded, Pet, Int<&PetInfo::maxSpecialSkills>>;
    static constexpr lua_CFunction getSkillDetail = Body<SkillDetail<false>>;
    static constexpr lua_CFunction getSpecialSkillDetail = Body<SkillDetail<true>>;
};

} // namespace pet_script
