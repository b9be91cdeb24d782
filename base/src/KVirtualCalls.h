#pragma once
// Whether an object's class runs KObject's own version of a virtual member,
// told from the object's function table. Work that leaves the calling thread
// takes only objects running KObject's own members, whose effects are known;
// where the layout of member pointers is not known, every class counts as
// having its own.

#include "KObject.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
constexpr bool kKnowsVirtualCalls = true;

// The slot of a virtual member in the function table of an object. On the
// x86-64 C++ ABI (g++ and clang alike) a pointer to a virtual member holds
// one plus the member's byte offset in the table.
template <auto Member>
const void* VirtualSlotOf(const KObject* object)
{
    struct MemberPointer {
        uintptr_t place;
        ptrdiff_t adjust;
    };
    static_assert(sizeof(Member) == sizeof(MemberPointer));
    MemberPointer raw;
    const auto member = Member;
    std::memcpy(&raw, &member, sizeof raw);
    // The object's first word, its function table pointer, is what is read.
    const void* const* table;
    std::memcpy(&table, static_cast<const void*>(object), sizeof table);
    return table[(raw.place - 1) / sizeof(void*)];
}

template <auto Member>
bool RunsObjectsOwn(KObject* object)
{
    static const void* const own = [] {
        KObject plain;
        return VirtualSlotOf<Member>(&plain);
    }();
    return VirtualSlotOf<Member>(object) == own;
}
#else
constexpr bool kKnowsVirtualCalls = false;

template <auto Member>
bool RunsObjectsOwn(KObject*)
{
    return false;
}
#endif
