#include "KUnit.h"

#include <bit>
#include <cassert>

K_IMPLEMENT_CLASS(KUnit, "GAME", nullptr)

namespace {

bool IsSlot(int32_t index)
{
    const bool inside = index >= 0 && index < kUnitValueCount;
    assert(inside && "unit property index outside 0..803");
    return inside;
}

} // namespace

int32_t KUnit::GetInt(int32_t index) const
{
    return IsSlot(index) ? int32_t(m_values[index]) : 0;
}

float KUnit::GetFloat(int32_t index) const
{
    return IsSlot(index) ? std::bit_cast<float>(m_values[index]) : 0.0f;
}

void KUnit::SetInt(int32_t index, int32_t value)
{
    if (IsSlot(index))
        m_values[index] = uint32_t(value);
}

void KUnit::SetFloat(int32_t index, float value)
{
    if (IsSlot(index))
        m_values[index] = std::bit_cast<uint32_t>(value);
}

bool KUnit::HasBit(int32_t index, int32_t bit) const
{
    const bool inside = bit >= 0 && bit < 32;
    assert(inside && "unit flag bit outside 0..31");
    return inside && (uint32_t(GetInt(index)) >> bit & 1) != 0;
}

KUnit* CastToUnit(KObject* object)
{
    return Cast<KUnit>(object);
}
