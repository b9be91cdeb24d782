#pragma once
// ResetMembers: puts members of the play state's model back to how the play
// state was made: lists emptied (their records destroyed), maps cleared,
// owned records freed, references null, texts empty, numbers and plain
// records zero, and records with a Reset of their own reset by it. Each
// sub-record of the model lists its members once, in its own Reset.

#include <cstddef>
#include <type_traits>

template <typename T>
void ResetMember(T& member)
{
    if constexpr (std::is_array_v<T>) {
        for (auto& element : member)
            ResetMember(element);
    } else if constexpr (requires { member.Reset(); }) {
        member.Reset();
    } else if constexpr (requires { member.Empty(); }) {
        member.Empty(); // a KArray
    } else if constexpr (requires { member.Clear(); }) {
        member.Clear(); // a KMap or a KString
    } else if constexpr (requires { member.reset(); }) {
        member.reset(); // an owned record
    } else {
        member = T {};
    }
}

template <typename... T>
void ResetMembers(T&... members)
{
    (ResetMember(members), ...);
}
