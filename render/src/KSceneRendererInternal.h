#pragma once
// Helpers the scene renderer's sources share; not part of its interface.

#include "KPlatform.h"
#include "KStats.h"
#include "KVector.h"

#include <cmath>

// Runs `step` and adds the time it took to the frame statistics' counter.
template <typename Step>
void Timed(double KStats::*counter, Step step)
{
    const double start = GetHighResTime();
    step();
    TheStats->*counter += GetHighResTime() - start;
}

inline float Distance(const KVector& a, const KVector& b)
{
    const KVector d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}
