#pragma once
// Name look-ups in the relation lists, shared by the relation handlers and
// the relation script functions. Names compare byte for byte.

#include "InGameState.h"
#include "ListHelpers.h"

#include <cstring>

namespace relation_lists {

// The relation kinds the messages name, one list each.
namespace kinds {
enum RelationKind : uint8_t {
    kFriends = 0,
    kBlocked = 1,
    kLovers = 2,
    kKillers = 3,
    kMaster = 4,
    kPrentices = 5,
    kBrothers = 6,
};
} // namespace kinds

inline bool SameName(const KString& a, const KString& b)
{
    return std::strcmp(a.Text(), b.Text()) == 0;
}

// The name of an entry of any relation list.
inline const KString& NameOf(const KString& entry)
{
    return entry;
}
inline const KString& NameOf(const KStringIntPair& entry)
{
    return entry.text;
}
inline const KString& NameOf(const RelationEntry& entry)
{
    return entry.name;
}

// The index of the first entry with the name; -1 when none.
template <typename Entry>
int32_t IndexOf(const KArray<Entry>& list, const KString& name)
{
    return findIndex(list, [&](const Entry& entry) { return SameName(NameOf(entry), name); });
}

// How many entries have the name.
template <typename Entry>
int32_t CountOf(const KArray<Entry>& list, const KString& name)
{
    int32_t count = 0;
    for (const Entry& entry : list)
        count += SameName(NameOf(entry), name);
    return count;
}

template <typename Entry>
bool Holds(const KArray<Entry>& list, const KString& name)
{
    return IndexOf(list, name) >= 0;
}

// The index of the first lover marked married; -1 when none.
inline int32_t FirstMarried(const KArray<RelationEntry>& lovers)
{
    return findIndex(lovers, [](const RelationEntry& entry) { return entry.married == 1; });
}

} // namespace relation_lists
