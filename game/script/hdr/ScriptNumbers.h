#pragma once
// Number conversions shared by the script host and the script functions.

#include <cmath>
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

// Nearest integer, halves upward: floor(x + 0.5), then as TruncI32.
inline int32_t RoundToInt(double value)
{
    return TruncI32(std::floor(value + 0.5));
}

// The low bytes of a value, as a 32-bit program stores them.
constexpr uint8_t Low8(int64_t value) { return uint8_t(value); }
constexpr uint16_t Low16(int64_t value) { return uint16_t(value); }
constexpr uint32_t Low32(int64_t value) { return uint32_t(value); }
// The low 16 bits read back as signed.
constexpr int32_t Sx16(int64_t value) { return int16_t(uint16_t(value)); }

// x to an integer power by repeated squaring; a negative power is the
// reciprocal of the positive one.
constexpr double PowInt(double base, int32_t power)
{
    uint32_t left = power < 0 ? 0u - uint32_t(power) : uint32_t(power);
    double result = 1.0;
    while (left) {
        if (left & 1u)
            result *= base;
        base *= base;
        left >>= 1;
    }
    return power < 0 ? 1.0 / result : result;
}
