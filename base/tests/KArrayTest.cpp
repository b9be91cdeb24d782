/*
 * Checks how KArray grows, copies, moves, removes and searches its elements, with the exact
 * capacities that result. Most tests fill arrays through Strings and compare them through Joined,
 * so one literal shows content and order together. Data() is compared before and after an
 * operation to tell whether the block was kept or replaced. Tracked writes to a shared log when it
 * is destroyed, which makes visible the elements whose destructors ran and those that were only
 * shifted.
 */
#include "KArray.h"
#include "KKeyValue.h"
#include "KString.h"

#include <gtest/gtest.h>

#include <list>
#include <map>
#include <string>
#include <vector>

namespace {

// Logs its name when destroyed, so tests can see which elements died and when.
struct Tracked {
    KString name;
    // Null switches logging off. A test that points this at a local vector has to reset it before
    // the vector goes, or later destructors would write to a dead object.
    static std::vector<std::string>* log;

    Tracked() = default;
    Tracked(const char* text) : name(text) {}
    // Declaring the copy constructor suppresses the implicit move, so pushing a temporary copies
    // it and the temporary logs its own death.
    Tracked(const Tracked&) = default;
    ~Tracked()
    {
        if (log)
            log->push_back(name.Text());
    }
};
std::vector<std::string>* Tracked::log = nullptr;

// A math record whose default constructor leaves its fields as they are.
struct Vec3 {
    float x, y, z;
    Vec3() {}
};

// Pushes one at a time, so the capacity follows the growth rule: one to four texts give 4, five
// give 8. Several tests below rely on these numbers.
KArray<KString> Strings(std::initializer_list<const char*> texts)
{
    KArray<KString> array;
    for (const char* text : texts)
        array.Push(KString(text));
    return array;
}

// Writes a comma after each element, so an empty string still shows: "a" followed by an empty text
// gives "a,,".
std::string Joined(const KArray<KString>& array)
{
    std::string joined;
    for (const KString& text : array)
        joined += std::string(text.Text()) + ",";
    return joined;
}

} // namespace

// Tracked has its own copy constructor and destructor, so it is not trivially copyable and is
// marked by hand as movable by its bytes.
K_RELOCATABLE(Tracked);

static_assert(kRelocatable<int32_t> && kRelocatable<void*> && kRelocatable<Vec3>);
static_assert(kRelocatable<KString> && kRelocatable<KArray<KString>> && kRelocatable<KArray<KArray<int>>>);
static_assert(kRelocatable<KKeyValue> && kRelocatable<KStringIntPair> && kRelocatable<IdText>);
// Types with pointers into themselves are refused by KArray::Reserve's static_assert.
static_assert(!kRelocatable<std::string> && !kRelocatable<std::list<int>> && !kRelocatable<std::map<int, int>>);

TEST(KArray, GrowsToCountPlusNPlusThree)
{
    // A growing insert asks for count + n + 3 elements, and the exact form leaves out the 3. The
    // fifth push gives 4 + 1 + 3 = 8, ten into empty gives 0 + 10 + 3 = 13, and three more exactly
    // give 4 + 3 = 7.
    struct Case {
        const char* what;
        int32_t startCount;
        int32_t insertCount;
        bool exact;
        int32_t capacity;
    };
    const Case cases[] = {
        { "first push", 0, 1, false, 4 },
        { "fifth push onto a full block of 4", 4, 1, false, 8 },
        { "ten into empty", 0, 10, false, 13 },
        { "ten into empty, exact", 0, 10, true, 10 },
        { "three more into a full block of 4, exact", 4, 3, true, 7 },
        { "nothing into empty", 0, 0, false, 0 },
    };
    for (const Case& c : cases) {
        KArray<int32_t> array;
        for (int32_t i = 0; i < c.startCount; ++i)
            array.Push(i);
        if (c.insertCount == 1 && !c.exact)
            array.Push(99);
        else if (c.exact)
            array.InsertNExact(array.Count(), nullptr, c.insertCount);
        else
            array.InsertN(array.Count(), nullptr, c.insertCount);
        EXPECT_EQ(array.Count(), c.startCount + c.insertCount) << c.what;
        EXPECT_EQ(array.Capacity(), c.capacity) << c.what;
    }
}

TEST(KArray, PushReallocatesOnEveryFourthElement)
{
    // With one-byte elements the same steps of 4 show that the slack is counted in elements, not
    // in bytes.
    KArray<uint8_t> bytes;
    const int32_t expected[] = { 4, 4, 4, 4, 8, 8, 8, 8, 12 };
    for (int32_t i = 0; i < 9; ++i) {
        bytes.Push(uint8_t(i));
        EXPECT_EQ(bytes.Capacity(), expected[i]) << i;
    }
    for (int32_t i = 0; i < 9; ++i)
        EXPECT_EQ(bytes[i], i);
}

TEST(KArray, InsertingNothingIntoAnEmptyArrayAllocatesNothing)
{
    KArray<KString> array;
    array.InsertN(0, nullptr, 0);
    array.InsertNExact(0, nullptr, 0);
    EXPECT_EQ(array.Data(), nullptr);
    EXPECT_EQ(array.begin(), array.end());
    EXPECT_EQ(array.Capacity(), 0);
    // Destroy has to accept an array that never had a block.
    array.Destroy();
    EXPECT_EQ(array.Data(), nullptr);
}

TEST(KArray, CopyIsDeepWithSlackOfThree)
{
    KArray<KString> source = Strings({ "a", "b", "c", "d", "e" });
    KArray<KString> copy(source);
    // Five elements plus the slack of three.
    EXPECT_EQ(copy.Capacity(), 8);
    EXPECT_EQ(Joined(copy), "a,b,c,d,e,");
    // Different addresses show that the copy owns its own characters; the change to the source
    // below must not reach it.
    EXPECT_NE(copy[0].Text(), source[0].Text());
    source[0] = "changed";
    EXPECT_STREQ(copy[0].Text(), "a");

    KArray<KString> empty;
    KArray<KString> emptyCopy(empty);
    EXPECT_EQ(emptyCopy.Data(), nullptr);
}

TEST(KArray, CopiesArraysOfArraysDeeply)
{
    KArray<KArray<KString>> rows;
    rows.Push(Strings({ "x", "y" }));
    rows.Push(Strings({ "z" }));
    KArray<KArray<KString>> copy = rows;
    rows[0][1] = "gone";
    // Removing row 0 destroys its strings and moves row 1 into its place, while the copied rows
    // must keep both.
    rows.RemoveN(0, 1);
    EXPECT_EQ(Joined(copy[0]), "x,y,");
    EXPECT_EQ(Joined(copy[1]), "z,");
    EXPECT_EQ(Joined(rows[0]), "z,");
}

TEST(KArray, RemoveNDestroysBeforeClosingTheGap)
{
    std::vector<std::string> log;
    Tracked::log = &log;
    {
        KArray<Tracked> array;
        for (const char* name : { "a", "b", "c", "d", "e" })
            array.Push(Tracked(name));
        // Drops the entries logged by the temporaries of the loop above.
        log.clear();
        const Tracked* block = array.Data();
        int32_t capacity = array.Capacity();

        array.RemoveN(1, 2);
        // Only the removed elements log: "d" and "e" are shifted down without running a
        // destructor, and no capacity is given back.
        EXPECT_EQ(log, (std::vector<std::string> { "b", "c" }));
        ASSERT_EQ(array.Count(), 3);
        EXPECT_STREQ(array[0].name.Text(), "a");
        EXPECT_STREQ(array[1].name.Text(), "d");
        EXPECT_STREQ(array[2].name.Text(), "e");
        EXPECT_EQ(array.Data(), block);
        EXPECT_EQ(array.Capacity(), capacity);

        log.clear();
        array.RemoveN(2, 0);
        EXPECT_TRUE(log.empty());
        // Leaves room for just the survivors, which log when the array goes out of scope.
        log.clear();
    }
    EXPECT_EQ(log, (std::vector<std::string> { "a", "d", "e" }));
    Tracked::log = nullptr;
}

TEST(KArray, InsertNShiftsTheTailUp)
{
    KArray<KString> array = Strings({ "a", "d" });
    const KString middle[] = { "b", "c" };
    array.InsertN(1, middle, 2);
    EXPECT_EQ(Joined(array), "a,b,c,d,");
    // The array is full at 4 here, so InsertOne has to grow, and the pointer it returns must lead
    // into the new block.
    KString* added = array.InsertOne(0);
    EXPECT_EQ(added, array.Data());
    EXPECT_FALSE(added->IsAllocated());
    EXPECT_EQ(Joined(array), ",a,b,c,d,");
}

TEST(KArray, CopiesFromItsOwnElementsSafely)
{
    KArray<KString> array = Strings({ "first", "second", "third", "fourth" });
    ASSERT_EQ(array.Count(), array.Capacity());
    array.Push(array[0]); // the push must resize the block it reads from
    // Seven elements fit the capacity of 8, so the block stays, but the tail moves up by two under
    // the source pointer. Read naively after the shift, index 3 would hold "second" instead of
    // "fourth".
    array.InsertN(1, array.Data() + 3, 2);
    EXPECT_EQ(Joined(array), "first,fourth,first,second,third,fourth,first,");
}

TEST(KArray, EmptyAndAssignKeepTheBlock)
{
    KArray<KString> array = Strings({ "a", "b", "c" });
    const KString* block = array.Data();

    // Self-assignment must not empty the array before it copies from it.
    array.Assign(array);
    EXPECT_EQ(Joined(array), "a,b,c,");
    EXPECT_EQ(array.Data(), block);

    KArray<KString> empty;
    array = empty;
    EXPECT_EQ(array.Count(), 0);
    EXPECT_EQ(array.Data(), block);
    EXPECT_EQ(array.Capacity(), 4);

    KArray<KString> two = Strings({ "x", "y" });
    array = two;
    EXPECT_EQ(Joined(array), "x,y,");
    EXPECT_EQ(array.Data(), block);

    array.Empty();
    EXPECT_EQ(array.Data(), block);
    // Five elements do not fit the kept block of 4, so a new one of 5 + 3 = 8 is made.
    array.Assign(Strings({ "1", "2", "3", "4", "5" }));
    EXPECT_EQ(array.Capacity(), 8);
}

TEST(KArray, MoveLeavesTheSourceEmpty)
{
    KArray<KString> source = Strings({ "a", "b" });
    const KString* block = source.Data();
    KArray<KString> target(std::move(source));
    EXPECT_EQ(target.Data(), block);
    EXPECT_EQ(source.Data(), nullptr);
    // Moving back shows that a moved-from array can be assigned to again.
    source = std::move(target);
    EXPECT_EQ(Joined(source), "a,b,");
}

TEST(KArray, ResizeAppendsDefaultElementsOrCutsTheEnd)
{
    KArray<int32_t> numbers;
    numbers.Reserve(8);
    for (int32_t value : { -1, -1, -1, -1, -1 })
        numbers.Push(value);
    numbers.Resize(2); // leaves stale values in the storage behind the end
    // Growing again reuses storage that still holds -1, so the new elements 2 to 4 must be written
    // as zero and not merely counted in.
    numbers.Resize(5);
    EXPECT_EQ(numbers.Capacity(), 8);
    EXPECT_EQ(numbers[0], -1);
    for (int32_t i = 2; i < 5; ++i)
        EXPECT_EQ(numbers[i], 0) << i;

    KArray<KString> strings = Strings({ "a", "b" });
    strings.Resize(5);
    EXPECT_EQ(Joined(strings), "a,b,,,,");
    EXPECT_FALSE(strings[4].IsAllocated());
    strings.Resize(1);
    EXPECT_EQ(Joined(strings), "a,");

    KArray<Vec3> vectors(2);
    vectors.Resize(5);
    // Only the count is checked, because the constructor of Vec3 leaves its fields unset.
    EXPECT_EQ(vectors.Count(), 5);
}

TEST(KArray, InitCountZeroesNumbersAndRecords)
{
    KArray<int32_t*> pointers(3);
    for (int32_t* pointer : pointers)
        EXPECT_EQ(pointer, nullptr);

    KArray<KStringIntPair> pairs(2);
    EXPECT_EQ(pairs[1].value, 0);
    EXPECT_FALSE(pairs[1].text.IsAllocated());
    KArray<IdText> texts(1);
    EXPECT_EQ(texts[0].id, 0);
}

TEST(KArray, ReserveSetsTheExactCapacity)
{
    KArray<KString> array = Strings({ "a", "b", "c", "d", "e" });
    array.Reserve(20);
    EXPECT_EQ(array.Capacity(), 20);
    // EnsureCapacity only ever raises the capacity, while Reserve below also lowers it.
    array.EnsureCapacity(10);
    EXPECT_EQ(array.Capacity(), 20);
    array.Reserve(6);
    EXPECT_EQ(array.Capacity(), 6);
    // Below the count the elements stay: the block is not cut under them.
    array.Reserve(2);
    EXPECT_EQ(array.Capacity(), 5);
    EXPECT_EQ(Joined(array), "a,b,c,d,e,");
    array.Empty();
    // With no elements left, reserving zero gives the block back.
    array.Reserve(0);
    EXPECT_EQ(array.Data(), nullptr);
    array.EnsureCapacity(3);
    EXPECT_EQ(array.Capacity(), 3);
}

TEST(KArray, IndexOfFindsTheFirstEqualElement)
{
    KArray<int32_t> numbers;
    EXPECT_EQ(numbers.IndexOf(7), -1);
    for (int32_t value : { 7, 3, 7 })
        numbers.Push(value);
    EXPECT_EQ(numbers.IndexOf(7), 0);
    EXPECT_EQ(numbers.IndexOf(3), 1);
    EXPECT_EQ(numbers.IndexOf(4), -1);

    KArray<KString> strings = Strings({ "Alpha", "beta" });
    strings.Push(KString());
    EXPECT_EQ(strings.IndexOf("beta"), 1);
    EXPECT_EQ(strings.IndexOf("alpha"), -1); // case matters
    EXPECT_EQ(strings.IndexOf(KString("Alpha")), 0);
    EXPECT_EQ(strings.IndexOf(""), 2); // an unallocated string is the empty text

    int32_t a = 0, b = 0;
    KArray<int32_t*> pointers;
    pointers.Push(&a);
    pointers.Push(&b);
    // Both integers are 0, so a match on the pointed-to value would wrongly return 0.
    EXPECT_EQ(pointers.IndexOf(&b), 1);
}

TEST(KArray, RecordsCopyTheirStringsDeeply)
{
    KArray<KKeyValue> entries;
    entries.Push(KKeyValue { "Class", "Engine.KGameEngine" });
    entries.Push(KKeyValue { "Windowed", "True" });
    KArray<KKeyValue> copy = entries;
    entries[0].value = "other";
    // The second record moves down as a whole, so key and value must arrive together.
    entries.RemoveN(0, 1);
    EXPECT_STREQ(copy[0].value.Text(), "Engine.KGameEngine");
    EXPECT_STREQ(copy[1].key.Text(), "Windowed");
    EXPECT_STREQ(entries[0].key.Text(), "Windowed");
}
