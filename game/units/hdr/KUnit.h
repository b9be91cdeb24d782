#pragma once
// KUnit: a unit of the game world (player, NPC, monster, pet, mount), known
// to the game engine by the unit id the server gives it, holding one 32-bit
// slot per unit property 0 to 803 (UnitPropertyDef.h), read as an integer or
// a real.
//
// The accessors read and write the raw 32 bits and nothing else: no event,
// no notice, no kind check. The caller uses the one that matches the
// property's kind and passes a named index; an index outside 0..803 (or a
// flag bit outside 0..31) stops a debug build and is ignored otherwise
// (reads give 0 or false, writes do nothing).
//
// NOTE: skeleton to be replaced by the unit class: a pawn that carries
// only its id and the property slots.

#include "KPawn.h"
#include "UnitPropertyDef.h"

#include <cstdint>

// Bits of IStateFlags.
enum KUnitStateFlag : int32_t {
    USF_Sitting, USF_Attacking, USF_LootAssigned, USF_Move3D, USF_ToolHolding, USF_ForceIllegal,
    USF_HideHelmet, USF_Fashion, USF_Booth, USF_Max,
};
// Bits of IPStateFlags: what the unit's states do to it.
enum KUnitPStateFlag : int32_t {
    UPSF_Dummy, UPSF_CanNotMove, UPSF_CanNotAttack, UPSF_CanNotCastPhySkill, UPSF_CanNotCastMagSkill,
    UPSF_CanNotUseItem, UPSF_Invisible, UPSF_CanSeenInvisible, UPSF_Pretend, UPSF_InvalidTarget, UPSF_Taunt,
    UPSF_Illegal, UPSF_Anonymity, UPSF_TransForm, UPSF_MirrorShield, UPSF_CannotAcceptQuest, UPSF_FlyMount,
    UPSF_Trusteeship, UPSF_Lamster, UPSF_Mount, UPSF_Catapult, UPSF_Float, UPSF_Evil, UPSF_SoulLink,
    UPSF_MagicShield, UPSF_MoveCast, UPSF_MoveCast2, UPSF_HealAbsorb, UPSF_DisArm, UPSF_JoinDarkDragon, UPSF_Max,
};

// Slots 0 to 803; IMAX (804) has none.
constexpr int32_t kUnitValueCount = IMAX;

class KUnit : public KPawn {
    K_CLASS(KUnit, KPawn)
public:
    /// \name Property slots
    int32_t GetInt(int32_t index) const;
    float GetFloat(int32_t index) const;
    void SetInt(int32_t index, int32_t value);
    void SetFloat(int32_t index, float value);
    // Bit 0..31 of IStateFlags (USF_) or IPStateFlags (UPSF_).
    bool HasStateFlag(int32_t bit) const { return HasBit(IStateFlags, bit); }
    bool HasPStateFlag(int32_t bit) const { return HasBit(IPStateFlags, bit); }
    // FHP at or below 0.0 (-0.0 included); a NaN is not dead.
    bool IsDead() const { return GetFloat(FHP) <= 0.0f; }

    uint32_t unitId { 0 };

private:
    bool HasBit(int32_t index, int32_t bit) const;

    uint32_t m_values[kUnitValueCount] {};
};

// The object as a unit when its class is KUnit or derives from it; null for
// anything else and for null.
KUnit* CastToUnit(KObject* object);
