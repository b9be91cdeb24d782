#pragma once
// Raise: a client game event with typed arguments, through the play state's
// services (PlayServices::FireGameEvent).
//
//     Raise(CLGE_ArenaApplyAgree, code, name);
//
// Up to kMaxEventArgs arguments are filled in place, in the order given
// (which need not be the wire order). One rule maps the types: 8-, 16- and
// 32-bit integers become int with the same bits (a u32 above 2^31 arrives
// negative), float stays float, a 64-bit integer becomes int64, bool stays
// bool, and a text (KString or const char*) becomes string, alive until the
// call returns. Any other type, or an eleventh argument, does not compile;
// the conversions a message spells out are written as Trunc, Low32 and
// AsFloat.

#include "ClientGameEvents.h"
#include "EventArg.h"
#include "KString.h"
#include "PlayServices.h"

#include <concepts>
#include <cstdint>
#include <type_traits>

/// \name The spelled-out conversions
// A float truncated toward zero to an int. NaN and values beyond the int
// range give INT32_MIN, as the processor's conversion does (a bare cast
// would be undefined).
constexpr int32_t Trunc(float value)
{
    if (!(value >= -2147483648.0f && value < 2147483648.0f))
        return INT32_MIN;
    return int32_t(value);
}
// The low 32 bits of a 64-bit value.
constexpr uint32_t Low32(uint64_t value)
{
    return uint32_t(value);
}
// A 16-bit value as a float.
constexpr float AsFloat(uint16_t value)
{
    return float(value);
}

template <typename T>
concept EventInteger = std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char> && sizeof(T) <= 4;
template <typename T>
concept EventInteger64 = std::integral<T> && sizeof(T) == 8;

template <EventInteger T>
EventArg ToEventArg(T value)
{
    if constexpr (std::is_signed_v<T>)
        return EventArg::FromInt(int32_t(value));
    else
        return EventArg::FromInt(int32_t(uint32_t(value)));
}
template <EventInteger64 T>
EventArg ToEventArg(T value)
{
    return EventArg::FromInt64(int64_t(value));
}
template <std::same_as<float> T>
EventArg ToEventArg(T value)
{
    return EventArg::FromFloat(value);
}
template <std::same_as<bool> T>
EventArg ToEventArg(T value)
{
    return EventArg::FromBool(value);
}
inline EventArg ToEventArg(const KString& text)
{
    return EventArg::FromString(text.Text());
}
inline EventArg ToEventArg(const char* text)
{
    return EventArg::FromString(text);
}

template <typename... Args>
    requires(sizeof...(Args) <= kMaxEventArgs)
void Raise(ClientGameEvent id, const Args&... args)
{
    if constexpr (sizeof...(Args) == 0) {
        CurrentPlayServices().FireGameEvent(id, nullptr, 0);
    } else {
        const EventArg list[] = { ToEventArg(args)... };
        CurrentPlayServices().FireGameEvent(id, list, int32_t(sizeof...(Args)));
    }
}
