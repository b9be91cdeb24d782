/*
 * Exercises the helpers that find, change, add and remove entries of a KArray by a predicate, and
 * those that append or replace whole lists. A test builds a small list with Make, runs helpers on
 * it and compares the remaining values through Values, which ignores the keys. Where keys repeat,
 * differing values show which duplicate was touched and that the order held. Tests share no state,
 * but the steps inside one build on the list left by the step before.
 */
#include "ListHelpers.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Entry {
    int32_t key { 0 };
    int32_t value { 0 };
};

KArray<Entry> Make(std::initializer_list<Entry> entries)
{
    KArray<Entry> list;
    for (const Entry& entry : entries)
        list.Push(entry);
    return list;
}

std::vector<int32_t> Values(const KArray<Entry>& list)
{
    std::vector<int32_t> values;
    for (const Entry& entry : list)
        values.push_back(entry.value);
    return values;
}

auto KeyIs(int32_t key)
{
    // The key is captured by copy, because the lambda outlives this call.
    return [key](const Entry& entry) { return entry.key == key; };
}

void SetTo9(Entry& entry)
{
    entry.value = 9;
}

} // namespace

TEST(ListHelpers, FirstChangesOneEntryAndEveryChangesAll)
{
    KArray<Entry> list = Make({ { 1, 1 }, { 2, 2 }, { 1, 3 } });
    EXPECT_TRUE(updateFirst(list, KeyIs(1), SetTo9));
    EXPECT_EQ(Values(list), (std::vector<int32_t> { 9, 2, 3 }));
    EXPECT_EQ(updateEvery(list, KeyIs(1), [](Entry& entry) { entry.value = 7; }), 2);
    EXPECT_EQ(Values(list), (std::vector<int32_t> { 7, 2, 7 }));
    EXPECT_FALSE(updateFirst(list, KeyIs(5), SetTo9));
    EXPECT_EQ(updateEvery(list, KeyIs(5), SetTo9), 0);
}

TEST(ListHelpers, UpsertChangesTheFirstMatchOrAppendsAZeroedEntry)
{
    KArray<Entry> list = Make({ { 1, 1 }, { 1, 2 } });
    upsertFirst(list, KeyIs(1), SetTo9);
    EXPECT_EQ(Values(list), (std::vector<int32_t> { 9, 2 }));
    // No entry has key 4, so a zeroed one is appended. The change must set the key itself, or the
    // search below would not find it at index 2.
    Entry& added = upsertFirst(list, KeyIs(4), [](Entry& entry) { entry.key = 4; });
    EXPECT_EQ(added.value, 0);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(findIndex(list, KeyIs(4)), 2);
    EXPECT_EQ(findIndex(list, KeyIs(8)), -1);
}

TEST(ListHelpers, RemovingKeepsTheOrderOfTheRest)
{
    KArray<Entry> list = Make({ { 1, 1 }, { 2, 2 }, { 1, 3 }, { 3, 4 }, { 1, 5 } });
    EXPECT_TRUE(removeFirst(list, KeyIs(1)));
    EXPECT_EQ(Values(list), (std::vector<int32_t> { 2, 3, 4, 5 }));
    // The first removal took the value 1, so two entries of key 1 are left, with values 3 and 5.
    EXPECT_EQ(removeEvery(list, KeyIs(1)), 2);
    EXPECT_EQ(Values(list), (std::vector<int32_t> { 2, 4 }));
    EXPECT_FALSE(removeFirst(list, KeyIs(1)));
    EXPECT_EQ(removeEvery(list, KeyIs(1)), 0);
}

TEST(ListHelpers, ReplaceEmptiesFirstAndAppendKeepsDuplicates)
{
    KArray<Entry> list = Make({ { 1, 1 } });
    KArray<Entry> incoming = Make({ { 1, 1 }, { 2, 2 } });
    appendAll(list, incoming);
    EXPECT_EQ(Values(list), (std::vector<int32_t> { 1, 1, 2 }));
    replaceAll(list, incoming);
    EXPECT_EQ(Values(list), (std::vector<int32_t> { 1, 2 }));
    replaceAll(list, KArray<Entry> {});
    EXPECT_TRUE(list.IsEmpty());
}
