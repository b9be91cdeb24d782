#include "KUnit.h"

#include <bit>

K_IMPLEMENT_CLASS(KUnit, "GAME", nullptr)

int32_t KUnit::GetInt(int32_t index) const
{
    return index >= 0 && index < kUnitValueCount ? int32_t(m_values[index]) : 0;
}

float KUnit::GetFloat(int32_t index) const
{
    return index >= 0 && index < kUnitValueCount ? std::bit_cast<float>(m_values[index]) : 0.0f;
}

void KUnit::SetInt(int32_t index, int32_t value)
{
    if (index >= 0 && index < kUnitValueCount)
        m_values[index] = uint32_t(value);
}

void KUnit::SetFloat(int32_t index, float value)
{
    if (index >= 0 && index < kUnitValueCount)
        m_values[index] = std::bit_cast<uint32_t>(value);
}
