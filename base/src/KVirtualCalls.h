#pragma once
// Whether an object's class runs KObject's own version of a virtual member,
// told from the object's function table (a g++ extension). Work that leaves
// the calling thread takes only objects running KObject's own members,
// whose effects are known; where the compiler cannot tell, every class
// counts as having its own.

#include "KObject.h"

#if defined(__GNUC__) && !defined(__clang__)
constexpr bool kKnowsVirtualCalls = true;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
template <auto Member>
bool RunsObjectsOwn(KObject* object)
{
    using Call = void (*)(KObject*);
    static const Call own = [] {
        KObject plain;
        return (Call)(plain.*Member);
    }();
    return (Call)(object->*Member) == own;
}
#pragma GCC diagnostic pop
#else
constexpr bool kKnowsVirtualCalls = false;

template <auto Member>
bool RunsObjectsOwn(KObject*)
{
    return false;
}
#endif
