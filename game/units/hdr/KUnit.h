#pragma once
// KUnit: a unit of the game world (player, NPC, monster, pet, mount), known
// to the game engine by the unit id the server gives it, holding one 32-bit
// slot per unit property 0 to 803, read as an integer or a real.
//
// NOTE: skeleton to be replaced by the unit class: a pawn that carries
// only its id and the property slots.

#include "KPawn.h"

#include <cstdint>

// Property numbers used before the unit property schema exists.
enum KUnitPropertyIndex : int32_t {
    IPStateFlags = 616,
    IMount1 = 788,
    IMount2 = 789,
};
// Bit of IPStateFlags: the unit is played by the server on the player's behalf.
constexpr int32_t UPSF_Trusteeship = 17;
// Slots 0 to 803; IMAX (804) has none.
constexpr int32_t kUnitValueCount = 804;

class KUnit : public KPawn {
    K_CLASS(KUnit, KPawn)
public:
    /// \name Property slots (an index outside 0..803 reads 0 and writes nothing)
    int32_t GetInt(int32_t index) const;
    float GetFloat(int32_t index) const;
    void SetInt(int32_t index, int32_t value);
    void SetFloat(int32_t index, float value);
    bool HasPStateFlag(int32_t bit) const { return bit >= 0 && bit < 32 && (GetInt(IPStateFlags) >> bit & 1); }

    uint32_t unitId { 0 };

private:
    uint32_t m_values[kUnitValueCount] {};
};
