#pragma once
// The small value types of the engine's geometry.
//
// KVector: a location, direction or scale. KRotator: an orientation in angle
// units (65536 to the turn, see KMath.h); only the low 16 bits of each
// component take part in trigonometry, the full integer stays so a rotator
// can hold more than one turn. KColor: four floats, also the layout of the
// four-component helpers below.
//
// Default construction sets nothing: a new value holds whatever its storage
// held. All three are plain records, copied as bytes.

#include <cmath>
#include <cstdint>

class KArchive;

struct KVector {
    float x, y, z;

    // Exact equality per component: -0 equals 0, a NaN equals nothing.
    bool Equals(const KVector& other) const
    {
        return x == other.x && y == other.y && z == other.z;
    }
};

struct KRotator {
    int32_t pitch, yaw, roll;
};

struct KColor {
    float r, g, b, a;
};
inline constexpr KColor kOpaqueWhite { 1, 1, 1, 1 };

// Vectors
inline KVector operator+(const KVector& a, const KVector& b) { return { a.x + b.x, a.y + b.y, a.z + b.z }; }
inline KVector operator-(const KVector& a, const KVector& b) { return { a.x - b.x, a.y - b.y, a.z - b.z }; }
inline KVector ScaleVector(const KVector& v, float s) { return { s * v.x, s * v.y, s * v.z }; }
// a + (b - a) t; t is not clamped, so it extrapolates outside 0..1.
inline KVector LerpVector(const KVector& a, const KVector& b, float t) { return a + ScaleVector(b - a, t); }
// Summed x, y, z in that order, so every caller rounds alike.
inline float Dot(const KVector& a, const KVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Right-handed: the x axis cross the y axis is the z axis.
inline KVector Cross(const KVector& a, const KVector& b)
{
    return { a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x };
}
inline float Length(const KVector& v) { return std::sqrt(Dot(v, v)); }
// v scaled to unit length; fallback when the length is not above 0: a zero
// vector, one so small its square underflows, or a NaN.
inline KVector NormalizedOr(const KVector& v, const KVector& fallback)
{
    const float length = Length(v);
    return length > 0 ? ScaleVector(v, 1.0f / length) : fallback;
}
// Unit length; straight up, (0, 0, 1), where NormalizedOr falls back.
inline KVector Normalized(const KVector& v) { return NormalizedOr(v, { 0, 0, 1 }); }

// Passes x, y, z to the archive in one Serialize call of 12 bytes: three
// little-endian floats, for loading and saving alike.
KArchive& SerializeVector(KArchive& archive, KVector& v);

// Rotators. Component arithmetic wraps like the 32-bit integers it works on.
// Each component times s, truncated toward zero.
KRotator ScaleRotator(const KRotator& r, float s);
// a + ScaleRotator(b - a, t), the difference taken on the raw integers: from
// yaw 65000 to yaw 100 runs backwards through almost a full turn.
KRotator LerpRotator(const KRotator& a, const KRotator& b, float t);
inline KRotator AddRotators(const KRotator& a, const KRotator& b)
{
    return { int32_t(uint32_t(a.pitch) + uint32_t(b.pitch)), int32_t(uint32_t(a.yaw) + uint32_t(b.yaw)),
             int32_t(uint32_t(a.roll) + uint32_t(b.roll)) };
}

// Colours and four-float values
inline KColor AddVector4(const KColor& a, const KColor& b) { return { a.r + b.r, a.g + b.g, a.b + b.b, a.a + b.a }; }
inline KColor ScaleColor(float s, const KColor& c) { return { c.r * s, c.g * s, c.b * s, c.a * s }; }
// The colour modulated component by component.
inline KColor ScaleVector4(const KColor& c, float r, float g, float b, float a) { return { c.r * r, c.g * g, c.b * b, c.a * a }; }
inline KColor LerpColor(const KColor& a, const KColor& b, float t)
{
    return { a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t };
}
