#include "KVector.h"

#include "KArchive.h"

#include <bit>
#include <cmath>

static_assert(sizeof(KVector) == 12 && std::endian::native == std::endian::little,
              "SerializeVector passes the vector's bytes as they lie in memory");

namespace {

// The product of a component and a scale, truncated toward zero. It is taken
// in double: a float product can round up to the next integer (10 * 0.7f is
// 6.99999988, which as a float is 7) and drops low bits of large components.
// A product beyond the 32-bit range (or a NaN) has no integer of its own; it
// saturates (NaN gives 0) instead of being undefined.
int32_t ScaleComponent(int32_t component, float scale)
{
    const double value = double(component) * double(scale);
    if (std::isnan(value))
        return 0;
    if (value >= 2147483648.0)
        return INT32_MAX;
    if (value < -2147483648.0)
        return INT32_MIN;
    return int32_t(value);
}

int32_t WrapAdd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
int32_t WrapSub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }

} // namespace

KArchive& SerializeVector(KArchive& archive, KVector& v)
{
    archive.Serialize(&v, sizeof(v));
    return archive;
}

KRotator ScaleRotator(const KRotator& r, float s)
{
    return { ScaleComponent(r.pitch, s), ScaleComponent(r.yaw, s), ScaleComponent(r.roll, s) };
}

KRotator LerpRotator(const KRotator& a, const KRotator& b, float t)
{
    const KRotator delta = ScaleRotator(
        { WrapSub(b.pitch, a.pitch), WrapSub(b.yaw, a.yaw), WrapSub(b.roll, a.roll) }, t);
    return { WrapAdd(a.pitch, delta.pitch), WrapAdd(a.yaw, delta.yaw), WrapAdd(a.roll, delta.roll) };
}
