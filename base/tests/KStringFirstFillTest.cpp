// A string or array that owns nothing yet takes its first block by a way of
// its own: every way in must give the same text and the same block size as
// the general growth rule.

#include "KArray.h"
#include "KString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

struct FirstFill {
    const char* what;
    std::function<KString()> make;
    std::string text;     // bytes expected, NULs included
    int32_t capacity;     // -1: no block
};

// Seven bytes come before the literal's own terminator, with a NUL at index 2. The length has to
// be passed along, because counting up to the first NUL would give 2.
const char kBytes[] = "ab\0cd\xB0\xA1";

} // namespace

TEST(KStringFirstFill, EveryWayInGivesLengthPlusSeven)
{
    // A block holds the length plus 7: "hello" gives 5 + 7 = 12, and a cut of 4 bytes out of ten
    // gives 11, sized by the result and not by its source. Empty results differ by route: copying
    // an empty string takes no block, while assigning zero bytes from a non-null pointer takes one
    // of 0 + 7.
    const FirstFill cases[] = {
        { "text", [] { return KString("hello"); }, "hello", 12 },
        { "bytes with a NUL", [] { return KString(kBytes, 7); }, std::string(kBytes, 7), 14 },
        { "one byte", [] { return KString("x", 1); }, "x", 8 },
        { "copy", [] { KString source("copied"); return KString(source); }, "copied", 13 },
        { "copy of empty", [] { KString source(""); return KString(source); }, "", -1 },
        { "assign", [] { KString s; s.Assign("abc", 3); return s; }, "abc", 10 },
        { "assign empty run", [] { KString s; s.Assign("abc", 0); return s; }, "", 7 },
        { "assign text", [] { KString s; s = "GBK \xC4\xE3"; return s; }, "GBK \xC4\xE3", 13 },
        { "assign string", [] { KString s; KString o("other"); s = o; return s; }, "other", 12 },
        { "format", [] { KString s; return KString::Format(s, "%s_%d", "Item", 42); }, "Item_42", 14 },
        { "append", [] { KString s; s.Append("tail"); return s; }, "tail", 11 },
        { "insert", [] { KString s; s.Insert(0, "ins", 3); return s; }, "ins", 10 },
        { "mid", [] { return KString("0123456789").Mid(2, 4); }, "2345", 11 },
        { "long", [] { return KString(std::string(5000, 'q').c_str()); }, std::string(5000, 'q'), 5007 },
    };
    for (const FirstFill& c : cases) {
        KString s = c.make();
        EXPECT_EQ(s.Length(), int32_t(c.text.size())) << c.what;
        // Built from pointer and length, so that bytes behind an embedded NUL are compared too.
        EXPECT_EQ(std::string(s.Text(), size_t(s.Length())), c.text) << c.what;
        EXPECT_EQ(s.Text()[s.Length()], 0) << c.what;
        if (c.capacity < 0) {
            EXPECT_FALSE(s.IsAllocated()) << c.what;
        } else {
            EXPECT_EQ(s.Capacity(), c.capacity) << c.what;
        }
    }
}

TEST(KStringFirstFill, FilledStringsGrowAndReadTheirOwnBytes)
{
    // Starting allocated or not, the next edits see the same buffer rules.
    KString fresh(kBytes, 5);
    // Ten bytes give a block of 17, which the shorter assignment keeps, whereas fresh starts with
    // 5 + 7 = 12. The same edits therefore outgrow the two blocks at different steps.
    KString reused("0123456789");
    reused.Assign(kBytes, 5);
    for (KString* s : { &fresh, &reused }) {
        s->Assign(s->Text() + 1, 3);    // its own bytes, no growth
        EXPECT_EQ(std::string(s->Text(), 3), std::string("b\0c", 3));
        s->Append("0123456789");        // grows past its block
        EXPECT_EQ(s->Length(), 13);
        EXPECT_EQ(std::memcmp(s->Text() + 3, "0123456789", 11), 0);
        // The source lies in the text that the insertion shifts, and for reused in a block that is
        // outgrown as well, yet the four bytes must arrive as they were before the edit.
        s->Insert(0, s->Text() + 3, 4); // its own bytes again
        EXPECT_EQ(s->Length(), 17);
        EXPECT_EQ(std::memcmp(s->Text(), "0123b", 5), 0);
    }
    // fresh grew at the append, to 13 + 7 = 20, and then had room for 17 bytes. reused held 13 in
    // its 17 and grew at the insertion, to 17 + 7 = 24.
    EXPECT_EQ(fresh.Capacity(), 20);
    EXPECT_EQ(reused.Capacity(), 24);
}

TEST(KArrayFirstFill, FirstBlockSizesAndLaterGrowth)
{
    struct Case {
        const char* what;
        std::function<void(KArray<KString>&)> fill;
        int32_t count;
        int32_t capacity;
    };
    const KString three[] = { KString("a"), KString("bb"), KString() };
    // Push, InsertN, the count constructor and Resize leave room for 3 more, so one element gives
    // 4 and three give 6. Reserve, EnsureCapacity and InsertNExact take just the size asked for.
    const Case cases[] = {
        { "reserve", [](KArray<KString>& a) { a.Reserve(5); }, 0, 5 },
        { "ensure", [](KArray<KString>& a) { a.EnsureCapacity(2); }, 0, 2 },
        { "push", [](KArray<KString>& a) { a.Push(KString("p")); }, 1, 4 },
        { "insert", [&](KArray<KString>& a) { a.InsertN(0, three, 3); }, 3, 6 },
        { "insert exact", [&](KArray<KString>& a) { a.InsertNExact(0, three, 3); }, 3, 3 },
        { "count", [](KArray<KString>& a) { a = KArray<KString>(4); }, 4, 7 },
        { "resize", [](KArray<KString>& a) { a.Resize(2); }, 2, 5 },
    };
    for (const Case& c : cases) {
        KArray<KString> array;
        c.fill(array);
        EXPECT_EQ(array.Count(), c.count) << c.what;
        EXPECT_EQ(array.Capacity(), c.capacity) << c.what;
        // Growing on from the first block keeps every element.
        for (int32_t i = 0; i < 20; ++i)
            array.Push(KString(std::to_string(i).c_str()));
        // Stops on a wrong count, since the loop below reads up to index count + 19.
        ASSERT_EQ(array.Count(), c.count + 20) << c.what;
        for (int32_t i = 0; i < 20; ++i)
            EXPECT_TRUE(array[c.count + i].Equals(std::to_string(i).c_str())) << c.what;
    }
}

TEST(KArrayFirstFill, PlainDataReadIntoAFirstBlock)
{
    KArray<uint8_t> bytes;
    uint8_t* first = bytes.AddUninitialized(9);
    std::memcpy(first, "123456789", 9);
    EXPECT_EQ(bytes.Capacity(), 9);
    EXPECT_EQ(std::memcmp(bytes.Data(), "123456789", 9), 0);
    bytes.Reserve(0);
    EXPECT_EQ(bytes.Capacity(), 9);     // never below the count
    bytes.Empty();
    // With no elements left, reserving 0 gives the block back, and the array can take a new first
    // block afterwards.
    bytes.Reserve(0);
    EXPECT_EQ(bytes.Data(), nullptr);
    bytes.Reserve(3);
    EXPECT_EQ(bytes.Capacity(), 3);
}
