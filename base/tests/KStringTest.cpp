/*
 * Pins down how KString manages its buffer, edits, searches, cuts and compares text, and how the
 * scratch buffers behind formatting are reused. A string can own no block, own one, or read bytes
 * lent by someone else, and many checks look at IsAllocated() or Capacity() beside the text to
 * tell these states apart. Edits are also fed a string's own bytes, where a wrong order of copying
 * and freeing would spoil the result. The scratch tests share one ring of buffers across the
 * program, so they count takes from wherever the ring happens to stand.
 */
#include "KString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(KString, EmptyFormsReadAlike)
{
    KString unallocated;
    KString allocated;
    // Appending nothing still takes a first block of 0 + 7, which makes an empty string that owns
    // memory.
    allocated.Append("");
    EXPECT_FALSE(unallocated.IsAllocated());
    EXPECT_TRUE(allocated.IsAllocated());
    for (const KString* s : { &unallocated, &allocated }) {
        EXPECT_EQ(s->Length(), 0);
        EXPECT_STREQ(s->Text(), "");
        EXPECT_TRUE(s->Equals(""));
    }
    EXPECT_EQ(allocated.Capacity(), 7);
    unallocated.Clear();
    EXPECT_FALSE(unallocated.IsAllocated());
    EXPECT_FALSE(KString(nullptr).IsAllocated());
    // A null pointer wins over the length: the 5 bytes announced are not read and no block is
    // taken.
    EXPECT_FALSE(KString(nullptr, 5).IsAllocated());
    EXPECT_FALSE(KString("abc", 0).IsAllocated());
}

TEST(KString, AnEmptyRunWithoutBytesEmptiesTheString)
{
    KString fresh;
    fresh.Assign(nullptr, 0);
    EXPECT_EQ(fresh.Length(), 0);
    EXPECT_STREQ(fresh.Text(), "");

    KString used("abc");
    // A null source with length 0 is a valid way to empty a string that already holds text.
    used.Assign(nullptr, 0);
    EXPECT_EQ(used.Length(), 0);
    EXPECT_STREQ(used.Text(), "");
}

TEST(KString, GrowsToLengthPlusSevenAndNeverShrinks)
{
    KString s;
    s.Assign("12345", 5);
    EXPECT_EQ(s.Capacity(), 12);
    // Kept to show that an append within the block leaves the text at the same address, so no new
    // block was taken.
    const char* buffer = s.Text();
    s.Append("67890");
    EXPECT_EQ(s.Length(), 10);
    EXPECT_EQ(s.Capacity(), 12);
    EXPECT_EQ(s.Text(), buffer);
    // Eleven bytes and a terminator would just fill the block of 12, yet the string grows here, to
    // 11 + 7 = 18.
    s.Append("x");
    EXPECT_EQ(s.Capacity(), 18);
    EXPECT_STREQ(s.Text(), "1234567890x");
    s.Clear();
    EXPECT_EQ(s.Capacity(), 18);
    s = "ab";
    EXPECT_EQ(s.Capacity(), 18);
    s.Erase(0, 2);
    EXPECT_EQ(s.Capacity(), 18);
}

TEST(KString, AllocateSizesExactly)
{
    // An integer argument sets a length, not a text: 5 bytes and the terminator make 6, without
    // the spare room that assigning leaves.
    KString s(5);
    EXPECT_EQ(s.Length(), 5);
    EXPECT_EQ(s.Capacity(), 6);
    s.Allocate(0);
    EXPECT_FALSE(s.IsAllocated());
}

TEST(KString, CopiesOwnTheirBytes)
{
    KString a("hello");
    KString b(a);
    b.Append("!");
    EXPECT_STREQ(a.Text(), "hello");
    EXPECT_STREQ(b.Text(), "hello!");
    KString empty;
    // Gives the source a block of its own although it is empty; the copy goes by the length and
    // takes none.
    empty.Append("");
    KString copyOfEmpty(empty);
    EXPECT_FALSE(copyOfEmpty.IsAllocated());
    // Assigning a string to itself is the case under test.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wself-assign-overloaded"
#endif
    // An assignment that dropped the old block before copying would lose the text here.
    a = a;
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
    EXPECT_STREQ(a.Text(), "hello");
    KString moved(std::move(b));
    EXPECT_STREQ(moved.Text(), "hello!");
    // The moved-from string is read on purpose: it has handed its block over and is left owning
    // nothing.
    EXPECT_FALSE(b.IsAllocated());
}

TEST(KString, ALentStringReadsItsLendersBytesAndTakesItsOwnToChange)
{
    // The lender is no heap block: a lent string that freed it, or wrote
    // to it, would show (the sanitizers, the lender's bytes).
    struct Change {
        const char* name;
        void (*change)(KString&);
        // Null where the bytes are not compared: after Allocate(3) only the length is checked.
        const char* after;
        // A lent string counts as allocated too, so this is true even for the row that changes
        // nothing.
        bool allocated;
    };
    const Change changes[] = {
        { "nothing", [](KString&) {}, "pkg.Lent", true },
        { "assign shorter", [](KString& s) { s = "ab"; }, "ab", true },
        { "assign longer", [](KString& s) { s = "pkg.Lent.and.more"; }, "pkg.Lent.and.more", true },
        { "assign own part", [](KString& s) { s.Assign(s.Text() + 4, 2); }, "Le", true },
        { "append", [](KString& s) { s.Append("!"); }, "pkg.Lent!", true },
        { "insert", [](KString& s) { s.Insert(0, "x", 1); }, "xpkg.Lent", true },
        { "erase", [](KString& s) { s.Erase(0, 4); }, "Lent", true },
        { "clear", [](KString& s) { s.Clear(); }, "", false },
        { "allocate", [](KString& s) { s.Allocate(3); }, nullptr, true },
        { "moved away", [](KString& s) { KString taken(std::move(s)); EXPECT_STREQ(taken.Text(), "pkg.Lent"); },
          "", false },
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        // The text ends at the NUL at index 8, and "rest" follows from index 9. An edit that wrote
        // into the lender past the lent 8 bytes would damage that tail.
        char lender[] = "pkg.Lent\0rest";
        {
            KString lent;
            lent.Lend(lender, 8);
            EXPECT_TRUE(lent.IsLent());
            EXPECT_EQ(lent.Text(), lender);
            EXPECT_EQ(lent.Length(), 8);
            EXPECT_TRUE(lent == "pkg.Lent");
            // Copying does not pass the loan on: the copy has its own bytes, so it does not depend
            // on how long the lender lives.
            KString copy(lent);
            EXPECT_FALSE(copy.IsLent());
            EXPECT_NE(copy.Text(), lender);
            c.change(lent);
            // Lent still only when nothing changed.
            EXPECT_EQ(lent.IsLent(), &c == &changes[0]);
            if (c.after)
                EXPECT_STREQ(lent.Text(), c.after);
            else
                EXPECT_EQ(lent.Length(), 3);
            EXPECT_EQ(lent.IsAllocated(), c.allocated);
        }
        // Looked at after lent is destroyed, so the destructor is covered as well as the change.
        EXPECT_STREQ(lender, "pkg.Lent");
        EXPECT_STREQ(lender + 9, "rest");
    }
    // Owned strings are never lent, whatever their room; nothing lends
    // for no bytes.
    KString exact;
    exact.Allocate(4);
    EXPECT_FALSE(exact.IsLent());
    KString none;
    none.Lend("", 0);
    EXPECT_FALSE(none.IsAllocated());
}

TEST(KString, InsertAndEraseInsideText)
{
    KString s("ace");
    s.Insert(1, "b");
    // The length limits what is taken from the source: just the "d" goes in, turning "abce" into
    // "abcde".
    s.Insert(3, "dXX", 1);
    EXPECT_STREQ(s.Text(), "abcde");
    s.Erase(1, 3);
    EXPECT_STREQ(s.Text(), "ae");
    // Inserting a string's own text into itself.
    // Erasing nothing from a string that owns nothing leaves it unallocated.
    KString unallocated;
    unallocated.Erase(0, 0);
    EXPECT_FALSE(unallocated.IsAllocated());
    EXPECT_STREQ(unallocated.Text(), "");
    KString self("xy");
    // The insertion point splits the source: "x" stays and "y" moves while both are being copied.
    // The result must be x, xy, y.
    self.Insert(1, self.Text());
    EXPECT_STREQ(self.Text(), "xxyy");
    self.Assign(self.Text() + 1, 2);
    EXPECT_STREQ(self.Text(), "xy");
}

struct FindCase {
    const char* text;
    const char* pattern;
    bool backward;
    int32_t expected;
};

TEST(KString, FindBothDirections)
{
    // Backward search gives the last start, even of overlapping matches: "aa" in "aaa" is found at
    // 1. An empty pattern matches at the near end, 0 forward and the length, 6, backward.
    const FindCase cases[] = {
        { "abcabc", "bc", false, 1 }, { "abcabc", "bc", true, 4 }, { "abcabc", "x", false, -1 },
        { "abcabc", "x", true, -1 },  { "abcabc", "", false, 0 },  { "abcabc", "", true, 6 },
        { "abcabc", "abc", true, 3 }, { "aaa", "aa", true, 1 },
    };
    for (const FindCase& c : cases)
        EXPECT_EQ(KString(c.text).Find(c.pattern, c.backward), c.expected)
            << c.text << " / " << c.pattern << (c.backward ? " backward" : " forward");
    // Without a block there is nothing to search, so even the empty pattern is not found.
    EXPECT_EQ(KString().Find("", false), -1);
    EXPECT_EQ(KString().Find("", true), -1);
}

struct CutCase {
    const char* name;
    KString result;
    const char* expected;
};

TEST(KString, CutsClampTheirArguments)
{
    KString s("abcdef");
    // A negative start moves to 0 without shortening the count, so Mid(-5, 3) still gives three
    // bytes. A count past the end is cut to what is left, and a negative one gives an empty
    // string.
    const CutCase cases[] = {
        { "Mid(-5,3)", s.Mid(-5, 3), "abc" },  { "Mid(2,100)", s.Mid(2, 100), "cdef" },
        { "Mid(10,2)", s.Mid(10, 2), "" },     { "Mid(1,-1)", s.Mid(1, -1), "" },
        { "Mid(1,0)", s.Mid(1, 0), "" },       { "Left(-1)", s.Left(-1), "" },
        { "Left(100)", s.Left(100), "abcdef" }, { "Left(2)", s.Left(2), "ab" },
        { "Right(2)", s.Right(2), "ef" },      { "Right(-1)", s.Right(-1), "" },
        { "Right(100)", s.Right(100), "abcdef" },
    };
    for (const CutCase& c : cases) {
        EXPECT_STREQ(c.result.Text(), c.expected) << c.name;
        // An empty cut must not take a block.
        if (!*c.expected) {
            EXPECT_FALSE(c.result.IsAllocated()) << c.name;
        }
    }
    // Concat builds a new string and leaves the one it is called on as it was.
    KString joined = s.Concat("gh");
    EXPECT_STREQ(joined.Text(), "abcdefgh");
    EXPECT_STREQ(s.Text(), "abcdef");
}

TEST(KString, SplitAtLeavesOutputsAloneWhenAbsent)
{
    KString s("a=b=c");
    KString before("old"), after("old");
    ASSERT_TRUE(s.SplitAt("=", &before, &after));
    EXPECT_STREQ(before.Text(), "a");
    EXPECT_STREQ(after.Text(), "b=c");
    // The last argument picks the last separator instead of the first, so "a=b=c" now splits into
    // "a=b" and "c".
    ASSERT_TRUE(s.SplitAt("=", &before, &after, true));
    EXPECT_STREQ(before.Text(), "a=b");
    EXPECT_STREQ(after.Text(), "c");

    KString untouchedBefore("x"), untouchedAfter("y");
    EXPECT_FALSE(KString("abc").SplitAt("=", &untouchedBefore, &untouchedAfter));
    EXPECT_STREQ(untouchedBefore.Text(), "x");
    EXPECT_STREQ(untouchedAfter.Text(), "y");

    KString onlyAfter("z");
    // An output that is not wanted may be null. The whole two-byte separator is skipped, so no "="
    // is left in front of the value.
    ASSERT_TRUE(KString("key==value").SplitAt("==", nullptr, &onlyAfter));
    EXPECT_STREQ(onlyAfter.Text(), "value");
}

TEST(KString, ComparesBytesUnsigned)
{
    // When one text is the start of the other, the longer one is greater. Bytes count as 0 to 255:
    // 0xB0 is 176 and lies above 'z' at 122, while as a signed char it would be negative and lie
    // below.
    EXPECT_TRUE(KString("b").GreaterThan("a"));
    EXPECT_FALSE(KString("a").GreaterThan("a"));
    EXPECT_TRUE(KString("ab").GreaterThan("a"));
    EXPECT_FALSE(KString("a").GreaterThan("ab"));
    EXPECT_TRUE(KString("\xB0\xA1").GreaterThan("z"));   // GBK after ASCII
    EXPECT_EQ(StrCompare("\xC4\xE3", "zz"), 1);
    EXPECT_EQ(StrCompare("a", "b"), -1);
    EXPECT_EQ(StrCompare("", ""), 0);
    EXPECT_TRUE(KString() == "");
    EXPECT_TRUE(KString("x") != "y");
}

TEST(KString, ComparesIgnoringAsciiCaseOnly)
{
    // The direction of folding matters for the bytes between the two cases: '[' is 0x5B, above 'A'
    // at 0x41 but below 'a' at 0x61, so it compares as less than "A".
    EXPECT_EQ(StrICompare("A.LUA", "a.lua"), 0);
    EXPECT_EQ(StrICompare("a", "B"), -1);
    EXPECT_EQ(StrICompare("ab", "A"), 1);
    EXPECT_EQ(StrICompare("", ""), 0);
    // Upper case folds down: '[' lies after 'A' but before 'a'.
    EXPECT_EQ(StrICompare("[", "A"), -1);
    // Only A to Z fold: bytes above 0x7F that a Latin-1 fold would pair stay apart.
    EXPECT_NE(StrICompare("\xC0", "\xE0"), 0);
}

TEST(KString, FormatMayReadItsOwnTarget)
{
    KString s("hi");
    // The argument points into the string being written, so the result must be complete before the
    // old text is replaced.
    KString::Format(s, "%s!", s.Text());
    EXPECT_STREQ(s.Text(), "hi!");
    KString::Format(s, "%d-%s", 42, "x");
    EXPECT_STREQ(s.Text(), "42-x");
}

TEST(ScratchRing, ResultSurvives255FurtherTakes)
{
    // The ring has 256 buffers, and this result takes one. It stays readable through the next 255
    // takes, and the one after that hands the same buffer out again.
    const char* kept = FormatScratch("keep %d", 7);
    for (int i = 0; i < 255; ++i)
        FormatScratch("other %d", i);
    EXPECT_STREQ(kept, "keep 7");
    EXPECT_EQ(ScratchBuffer(), kept);   // the 256th take is the same buffer
}

TEST(ScratchRing, LongResultIsCutAt1023Bytes)
{
    // Mark every buffer, so a write past the end of one shows in the next.
    for (int i = 0; i < kScratchBufferCount; ++i)
        memset(ScratchBuffer(), 'm', kScratchBufferSize);
    std::string big(2000, 'q');
    const char* text = FormatScratch("%s", big.c_str());
    // A buffer holds 1024 bytes, and the last one is kept for the terminator.
    EXPECT_EQ(strlen(text), 1023u);
    const char* next = ScratchBuffer();
    if (next == text + kScratchBufferSize) {   // the neighbour in memory, unless text was the last
        EXPECT_EQ(next[0], 'm');
        EXPECT_EQ(next[kScratchBufferSize - 1], 'm');
    }
    EXPECT_EQ(strlen(text), 1023u);
    KString s;
    // Formatting into a KString has the same limit, although the string itself could hold all 2000
    // bytes.
    KString::Format(s, "%s", big.c_str());
    EXPECT_EQ(s.Length(), 1023);
}

TEST(KStringTrim, RemovesBlanksOnTheChosenSides)
{
    // Blanks are the space and the tab; line ends stay. A text of nothing but blanks becomes empty
    // even when a single side is trimmed.
    struct Case {
        const char* text;
        bool left;
        bool right;
        const char* result;
    } cases[] = {
        { " \tab c\t ", true, true, "ab c" }, { " \tab c\t ", true, false, "ab c\t " },
        { " \tab c\t ", false, true, " \tab c" }, { " \tab c\t ", false, false, " \tab c\t " },
        { " \t ", true, true, "" },           { " \t ", false, true, "" },
        { "", true, true, "" },               { "\r\nx\n", true, true, "\r\nx\n" },
    };
    for (const Case& c : cases)
        EXPECT_STREQ(KString(c.text).Trim(c.left, c.right).Text(), c.result) << c.text;
}
