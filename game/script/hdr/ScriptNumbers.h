#pragma once
// Number conversions shared by the script host and the script functions.

#include <cstdint>

// Toward zero, as the x87 conversion the scripts were written against does:
// NaN, infinities and values outside the signed 32-bit range give
// -2147483648 (a C++ cast of those is undefined, so it is written out).
constexpr int32_t TruncI32(double value)
{
    if (!(value > -2147483649.0 && value < 2147483648.0))
        return INT32_MIN;
    return int32_t(value);
}

// The same for 64 bits: outside the range (or NaN) gives INT64_MIN.
constexpr int64_t TruncI64(double value)
{
    if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0))
        return INT64_MIN;
    return int64_t(value);
}
