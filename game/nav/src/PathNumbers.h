#pragma once
// Reals turned back into path coordinates: truncated toward zero and held to
// the range of the target, so that a far point stays far instead of wrapping.

#include <cmath>
#include <cstdint>
#include <limits>

inline int64_t TruncateToInt64(double value)
{
    // 2^63 itself is not representable as int64.
    constexpr double kLimit = 9223372036854774784.0;
    if (std::isnan(value))
        return 0;
    return int64_t(std::trunc(std::fmax(-kLimit, std::fmin(kLimit, value))));
}

inline int32_t ClampToInt32(int64_t value)
{
    if (value < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    if (value > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    return int32_t(value);
}

inline int32_t TruncateToInt32(double value) { return ClampToInt32(TruncateToInt64(value)); }
