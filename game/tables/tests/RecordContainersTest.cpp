/*
 * Exercises the containers that hold table records: slots indexed by guid, row lists, maps with
 * one or two keys, and their borrowed variants. Each test hands records from Make to a container
 * and then compares CountedInfo::live with the number that should remain, which shows when the
 * container frees a record. An owning container takes over a record as soon as it is passed in,
 * even when it refuses to store it.
 */
#include "RecordContainers.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Counts live records, so tests see what a container frees.
struct CountedInfo {
    static inline int32_t live = 0;
    CountedInfo() { ++live; }
    ~CountedInfo() { --live; }
    int32_t key { 0 };
};

class RecordContainers : public ::testing::Test {
protected:
    // The counter is static and outlives a test, so records left over from one test would skew the
    // counts of the next.
    void SetUp() override { CountedInfo::live = 0; }
    static CountedInfo* Make(int32_t key)
    {
        CountedInfo* record = NewRecord<CountedInfo>();
        record->key = key;
        return record;
    }
};

TEST_F(RecordContainers, SlotsAnswerOnlyInsideTheirRange)
{
    GuidSlots<CountedInfo> slots;
    EXPECT_EQ(slots.at(0), nullptr);      // before loading: no slots at all
    slots.prepare();
    EXPECT_EQ(slots.Count(), 65536);
    CountedInfo* last = Make(65535);
    EXPECT_TRUE(slots.put(65535, last));
    EXPECT_FALSE(slots.put(65536, Make(65536)));   // skipped, not written past the end
    EXPECT_FALSE(slots.put(-1, Make(-1)));
    // Three records were made and one is left: put frees a record it refuses, so the caller must
    // not use or free it after a false result.
    EXPECT_EQ(CountedInfo::live, 1);
    EXPECT_EQ(slots.at(Low16(-1)), last);          // -1 looks for 65535
    EXPECT_EQ(slots.at(-1), nullptr);
    EXPECT_EQ(slots.at(65536), nullptr);
    EXPECT_EQ(slots.at(7), nullptr);               // an empty slot

    CountedInfo* later = Make(65535);
    slots.put(65535, later);                       // a later record takes the slot
    EXPECT_EQ(slots.at(65535), later);
    EXPECT_EQ(CountedInfo::live, 1);
    slots.clearAndFree();
    EXPECT_EQ(CountedInfo::live, 0);
    // clearAndFree gives up the slots as well as the records, so the container is back to its
    // state before prepare.
    EXPECT_EQ(slots.Count(), 0);
}

TEST_F(RecordContainers, SmallSlotsKeepTheirRecordsWhenPreparedAgain)
{
    GuidSlots<CountedInfo, 3> slots;
    slots.prepare();
    slots.put(2, Make(2));
    EXPECT_FALSE(slots.put(3, Make(3)));
    // A second prepare must not reset slots that are already there; the record in slot 2 would be
    // lost.
    slots.prepare();
    ASSERT_NE(slots.at(2), nullptr);
    EXPECT_EQ(slots.at(2)->key, 2);
    EXPECT_EQ(CountedInfo::live, 1);
}

TEST_F(RecordContainers, ListFindsTheFirstAndStoresByRow)
{
    RecordList<CountedInfo> list;
    list.append(Make(4));
    list.append(Make(4));
    EXPECT_EQ(list.findFirst(&CountedInfo::key, 4), list[0]);
    EXPECT_EQ(list.findFirst(&CountedInfo::key, 5), nullptr);
    EXPECT_EQ(list.at(2), nullptr);
    EXPECT_EQ(list.at(-1), nullptr);

    list.resizeTo(1);                              // the surplus record goes
    EXPECT_EQ(CountedInfo::live, 1);
    // Growing adds empty rows. Row 1 is not stored to below and stays null, so findFirst has to
    // step over it to reach key 9 in row 2.
    list.resizeTo(3);
    list.storeAt(2, Make(9));
    list.storeAt(0, Make(8));                      // displaces and frees the first
    // One record was left after the shrink, two were made and one was displaced: 1 + 2 - 1 = 2.
    EXPECT_EQ(CountedInfo::live, 2);
    EXPECT_EQ(list.at(1), nullptr);
    EXPECT_EQ(list.findFirst(&CountedInfo::key, 9), list[2]);
    list.clearAndFree();
    EXPECT_EQ(CountedInfo::live, 0);
}

TEST_F(RecordContainers, BorrowedContainersFreeNothing)
{
    RecordList<CountedInfo> owner;
    RecordList<CountedInfo, RecordOwnership::Borrowed> index;
    IntMap<CountedInfo*, RecordOwnership::Borrowed> byKey;
    owner.append(Make(1));
    index.append(owner[0]);
    byKey.setLastWins(1, owner[0]);
    // Overwriting a borrowed entry must not free the old record, which the owner list still holds.
    byKey.setLastWins(1, nullptr);
    index.clearAndFree();
    byKey.clearAndFree();
    EXPECT_EQ(CountedInfo::live, 1);
}

TEST_F(RecordContainers, MapsFileLastOrFirstWins)
{
    IntMap<CountedInfo*> last;
    CountedInfo* second = Make(1);
    last.setLastWins(1, Make(1));
    last.setLastWins(1, second);
    EXPECT_EQ(last.find(1), second);
    EXPECT_EQ(last.find(2), nullptr);
    EXPECT_FALSE(last.contains(2));
    // The replaced record was freed by the second call, so only the one named second is left.
    EXPECT_EQ(CountedInfo::live, 1);

    StrMap<CountedInfo*> first;
    CountedInfo* one = Make(1);
    EXPECT_TRUE(first.addFirstWins("a", one));
    EXPECT_FALSE(first.addFirstWins("a", Make(2)));
    EXPECT_EQ(first.find("a"), one);
    // The refused record for "a" is freed too; left are the one in each map.
    EXPECT_EQ(CountedInfo::live, 2);

    IntMap<int32_t> values;
    values.setLastWins(3, 30);
    values.setLastWins(3, 31);
    EXPECT_EQ(values.find(3), 31);
    // A missing key of a value map reads 0, so find alone cannot tell it from a stored 0.
    EXPECT_EQ(values.find(4), 0);

    last.clearAndFree();
    first.clearAndFree();
    EXPECT_EQ(CountedInfo::live, 0);
    EXPECT_EQ(last.Map().BucketCount(), 8);
}

TEST_F(RecordContainers, TwoLevelMapNeedsBothKeys)
{
    TwoLevelMap<CountedInfo> map;
    CountedInfo* record = Make(5);
    map.setLastWins(3, 5, Make(5));
    map.setLastWins(3, 5, record);
    EXPECT_EQ(map.find(3, 5), record);
    EXPECT_EQ(map.find(3, 4), nullptr);
    // Neither a wrong inner key under outer key 3 nor a missing outer key may create or return a
    // record.
    EXPECT_EQ(map.find(2, 5), nullptr);
    EXPECT_EQ(CountedInfo::live, 1);
    map.clearAndFree();
    EXPECT_EQ(CountedInfo::live, 0);
    EXPECT_EQ(map.find(3, 5), nullptr);
}

TEST_F(RecordContainers, SortByKeepsEqualRecordsInTheirOrder)
{
    RecordList<CountedInfo> list;
    const int32_t keys[] = { 3, 1, 3, 2, 1 };
    for (int32_t key : keys)
        list.append(Make(key));
    // The two records with key 3 are remembered by address, since their keys alone cannot show
    // whether they changed places.
    CountedInfo* firstThree = list[0];
    CountedInfo* secondThree = list[2];
    list.sortBy([](const CountedInfo& a, const CountedInfo& b) { return a.key < b.key; });
    std::vector<int32_t> sorted;
    for (const CountedInfo* record : list)
        sorted.push_back(record->key);
    EXPECT_EQ(sorted, (std::vector<int32_t> { 1, 1, 2, 3, 3 }));
    // Keys 3, 1, 3, 2, 1 sort to 1, 1, 2, 3, 3, and the records from rows 0 and 2 must stand at 3
    // and 4 in that order.
    EXPECT_EQ(list[3], firstThree);
    EXPECT_EQ(list[4], secondThree);
    EXPECT_EQ(CountedInfo::live, 5);
    RecordList<CountedInfo> empty;
    empty.sortBy([](const CountedInfo& a, const CountedInfo& b) { return a.key < b.key; });
    EXPECT_EQ(empty.Count(), 0);
}

} // namespace
