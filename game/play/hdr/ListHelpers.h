#pragma once
// The list operations the message handlers name, so that "first" against
// "every" and "append without a duplicate test" show in review. Each takes
// the model's KArray and, where it finds entries, a predicate on an entry;
// entries are visited in list order.

#include "KArray.h"

#include <cstdint>
#include <utility>

// The list becomes a copy of the entries, in their order.
template <typename T>
void replaceAll(KArray<T>& list, const KArray<T>& entries)
{
    list = entries;
}

// Appends the entries in their order, without looking for duplicates.
template <typename T>
void appendAll(KArray<T>& list, const KArray<T>& entries)
{
    list.EnsureCapacity(list.Count() + entries.Count());
    for (const T& entry : entries)
        list.Push(entry);
}

// The index of the first matching entry; -1 when none matches.
template <typename T, typename Match>
int32_t findIndex(const KArray<T>& list, Match match)
{
    for (int32_t i = 0; i < list.Count(); ++i) {
        if (match(list[i]))
            return i;
    }
    return -1;
}

// Changes the first matching entry; false when none matches.
template <typename T, typename Match, typename Change>
bool updateFirst(KArray<T>& list, Match match, Change change)
{
    int32_t index = findIndex(list, match);
    if (index < 0)
        return false;
    change(list[index]);
    return true;
}

// Changes every matching entry; answers how many.
template <typename T, typename Match, typename Change>
int32_t updateEvery(KArray<T>& list, Match match, Change change)
{
    int32_t changed = 0;
    for (T& entry : list) {
        if (match(entry)) {
            change(entry);
            ++changed;
        }
    }
    return changed;
}

// Changes the first matching entry, or appends a new (zeroed) entry and
// changes that one; answers the entry changed.
template <typename T, typename Match, typename Change>
T& upsertFirst(KArray<T>& list, Match match, Change change)
{
    int32_t index = findIndex(list, match);
    T& entry = index >= 0 ? list[index] : *list.Push(T {});
    change(entry);
    return entry;
}

// Removes the first matching entry; false when none matches.
template <typename T, typename Match>
bool removeFirst(KArray<T>& list, Match match)
{
    int32_t index = findIndex(list, match);
    if (index < 0)
        return false;
    list.RemoveN(index, 1);
    return true;
}

// Removes every matching entry, keeping the order of the rest; answers how
// many went.
template <typename T, typename Match>
int32_t removeEvery(KArray<T>& list, Match match)
{
    int32_t kept = 0;
    int32_t count = list.Count();
    for (int32_t i = 0; i < count; ++i) {
        if (match(list[i]))
            continue;
        if (kept != i)
            list[kept] = std::move(list[i]);
        ++kept;
    }
    list.RemoveN(kept, count - kept);
    return count - kept;
}
