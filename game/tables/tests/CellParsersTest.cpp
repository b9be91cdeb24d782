/*
 * Pins down how table cells are turned into numbers, texts, enum values, pairs, colours, vectors
 * and rotations. Two splitters underlie the rules: one cuts at a chosen separator and keeps empty
 * items, the other cuts at blanks and never yields an empty word. Malformed parts mostly read as
 * zero instead of failing, so the tests fix what each parser does with missing, surplus and
 * oversized input. The last test compares the number readers with reference functions over fixed
 * and random texts.
 */
#include "CellParsers.h"

#include "EnumNameTable.h"
#include "KParse.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Gathers what the callback receives into strings that own their text, so the result can be
// compared as a whole.
std::vector<std::string> Items(const char* cell, char separator)
{
    std::vector<std::string> items;
    ForEachItem(cell, separator, [&](std::string_view item) { items.emplace_back(item); });
    return items;
}

std::vector<std::string> Words(const char* text)
{
    std::vector<std::string> words;
    ForEachWord(text, [&](std::string_view word) { words.emplace_back(word); });
    return words;
}

// KArray is copied to a vector so that one EXPECT_EQ compares length and contents, and prints both
// on failure.
template <typename T>
std::vector<T> ToVector(const KArray<T>& array)
{
    return std::vector<T>(array.begin(), array.end());
}

struct CutCase {
    const char* cell;
    std::vector<std::string> items;
};

TEST(CellParsers, ItemsAtASeparator)
{
    // A separator ends an item and does not open another: "a;b;" gives two items and ";" gives one
    // empty item, while an empty cell gives none. Blanks around an item belong to it.
    const CutCase cases[] = {
        { "a;;b", { "a", "", "b" } },
        { "a;b;", { "a", "b" } },
        { ";a", { "", "a" } },
        { "", {} },
        { ";", { "" } },
        { " a ; b", { " a ", " b" } },
    };
    for (const CutCase& c : cases)
        EXPECT_EQ(Items(c.cell, ';'), c.items) << '"' << c.cell << '"';
    EXPECT_EQ(Items("1|2", '|'), (std::vector<std::string> { "1", "2" }));
}

TEST(CellParsers, WordsSplitAtBlanksAndLineBreaks)
{
    // CR followed by LF separates words like a blank, and runs of blanks count as one break.
    EXPECT_EQ(Words("  a\tb \r\nc"), (std::vector<std::string> { "a", "b", "c" }));
    EXPECT_EQ(Words("a\rb\nc"), (std::vector<std::string> { "a\rb\nc" }));   // lone CR or LF is a character
    EXPECT_TRUE(Words(" \t\r\n").empty());
}

struct IntCase {
    const char* cell;
    std::vector<int32_t> values;
};

TEST(CellParsers, IntItemsGiveZeroForMissingOrNonNumericItems)
{
    // Reading stops at the first character that does not fit, so "7abc" is 7 and " 8 9" is 8. A
    // value too large for 32 bits stops at the maximum instead of wrapping.
    const IntCase cases[] = {
        { "1;-2;3", { 1, -2, 3 } },
        { "5;;x;7abc", { 5, 0, 0, 7 } },
        { " 8 9;", { 8 } },
        { "99999999999", { 2147483647 } },
        { "", {} },
    };
    for (const IntCase& c : cases) {
        KArray<int32_t> out;
        ParseIntItems(c.cell, out);
        EXPECT_EQ(ToVector(out), c.values) << '"' << c.cell << '"';
    }
    KArray<uint8_t> bytes;
    // The narrow variants keep the low bits: 300 - 256 is 44, and -1 becomes 255.
    ParseIntItems8("300;-1", bytes);
    EXPECT_EQ(ToVector(bytes), (std::vector<uint8_t> { 44, 255 }));
    KArray<uint16_t> shorts;
    ParseIntItems16("65537;-1", shorts);
    EXPECT_EQ(ToVector(shorts), (std::vector<uint16_t> { 1, 65535 }));
    KArray<int32_t> words;
    // Here blanks separate the numbers, and a word that is no number still takes a place, as 0.
    ParseIntWords(" 1  2\r\n3 x", words);
    EXPECT_EQ(ToVector(words), (std::vector<int32_t> { 1, 2, 3, 0 }));
}

TEST(CellParsers, TextAndEnumItems)
{
    KArray<KString> texts;
    // Texts are not trimmed, and bytes outside ASCII pass through unchanged.
    ParseTextItems("\xC4\xE3 a;;b ", texts);
    ASSERT_EQ(texts.Count(), 3);
    EXPECT_STREQ(texts[0].Text(), "\xC4\xE3 a");
    EXPECT_STREQ(texts[1].Text(), "");
    EXPECT_STREQ(texts[2].Text(), "b ");

    int32_t online = FindEnumValue("AE_IsOnline");
    // Unknown names read as 0, so the checks below would prove nothing if this name were unknown
    // as well.
    ASSERT_NE(online, 0);
    KArray<int32_t> items;
    ParseEnumItems("AE_IsOnline;Nope;", items);
    EXPECT_EQ(ToVector(items), (std::vector<int32_t> { online, 0 }));
    KArray<int32_t> words;
    ParseEnumWords("AE_IsOnline  Nope", words);
    EXPECT_EQ(ToVector(words), (std::vector<int32_t> { online, 0 }));
}

TEST(CellParsers, PropEffectsReadNameAndAmountPerItem)
{
    int32_t online = FindEnumValue("AE_IsOnline");
    KArray<PropEffect> effects;
    // Blanks before a name are skipped, including the tab. The empty fourth item still makes an
    // effect, with property and amount 0, so positions in the result match those in the cell.
    ParsePropEffects("AE_IsOnline 10;Nope 2.5; \tAE_IsOnline;;x 1e1", effects);
    ASSERT_EQ(effects.Count(), 5);
    const std::pair<int32_t, float> expected[] = { { online, 10.0f }, { 0, 2.5f }, { online, 0.0f },
                                                   { 0, 0.0f }, { 0, 10.0f } };
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(effects[i].property, expected[i].first) << i;
        EXPECT_EQ(effects[i].amount, expected[i].second) << i;
    }
    KArray<LevelPropEffect> level;
    // The level variant stores the property in sixteen bits, hence the cast in the check.
    ParseLevelPropEffects("AE_IsOnline 0.5", level);
    ASSERT_EQ(level.Count(), 1);
    EXPECT_EQ(level[0].property, uint16_t(online));
    EXPECT_EQ(level[0].amount, 0.5f);
}

TEST(CellParsers, IntPairs)
{
    KArray<IntPair> pairs;
    // Each item makes one pair. "3" lacks its second number and gets 0, the empty item gives 0 and
    // 0, and the 6 in "4 5 6" is ignored.
    ParseIntPairs("1 2;3;;4 5 6", pairs);
    ASSERT_EQ(pairs.Count(), 4);
    EXPECT_EQ(pairs[0].first, 1);
    EXPECT_EQ(pairs[0].second, 2);
    EXPECT_EQ(pairs[1].first, 3);
    EXPECT_EQ(pairs[1].second, 0);
    EXPECT_EQ(pairs[2].first, 0);
    EXPECT_EQ(pairs[3].second, 5);

    KArray<IntPair> words;
    // Without separators the words are taken two at a time, so "10 1 20 2 30" makes two pairs.
    ParseWordIntPairs("10 1 20 2 30", words);
    ASSERT_EQ(words.Count(), 2);   // the odd last word is dropped
    EXPECT_EQ(words[1].first, 20);
    EXPECT_EQ(words[1].second, 2);
}

TEST(CellParsers, RealsReadInTheCLocale)
{
    EXPECT_DOUBLE_EQ(WordToReal("2.5"), 2.5);
    EXPECT_DOUBLE_EQ(WordToReal("x"), 0.0);
    // Leading blanks and trailing letters are tolerated, so only the numeric part counts.
    EXPECT_DOUBLE_EQ(TextToReal("  -1.25e2abc"), -125.0);
}

TEST(CellParsers, EnumBytePairs)
{
    int32_t online = FindEnumValue("AE_IsOnline");
    KArray<EnumBytePair> all;
    // The amount is a single byte, so 300 is kept as 44. This variant keeps both AE_IsOnline
    // items.
    ParseEnumBytePairs("AE_IsOnline 300;Nope 2;AE_IsOnline 5", all);
    ASSERT_EQ(all.Count(), 3);
    EXPECT_EQ(all[0].value, online);
    EXPECT_EQ(all[0].amount, 44);
    KArray<EnumBytePair> last;
    ParseEnumBytePairsLastWins("AE_IsOnline 300;Nope 2;AE_IsOnline 5", last);
    // A repeated name overwrites the amount of its earlier entry, which keeps its place:
    // AE_IsOnline comes first with 5, then the unknown name as 0.
    ASSERT_EQ(last.Count(), 2);
    EXPECT_EQ(last[0].amount, 5);
    EXPECT_EQ(last[1].value, 0);

    // The last item alone, as the full list's last pair would give it.
    for (const char* cell : { "AE_IsOnline 300;Nope 2;AE_IsOnline 5", "AE_IsOnline 300", "Nope 2;", "a;;",
                              ";AE_IsOnline 7", "" }) {
        KArray<EnumBytePair> pairs;
        ParseEnumBytePairs(cell, pairs);
        // Starting from 9 and 9 shows that an empty cell resets the pair to its default instead of
        // leaving it alone.
        EnumBytePair alone { 9, 9 };
        ParseLastEnumBytePair(cell, alone);
        EnumBytePair expected = pairs.IsEmpty() ? EnumBytePair {} : pairs.Last();
        EXPECT_EQ(alone.value, expected.value) << cell;
        EXPECT_EQ(alone.amount, expected.amount) << cell;
    }
}

TEST(CellParsers, GroupsOfNumbers)
{
    KColor color { 9, 9, 9, 9 };
    ParseRgbLastWins("", color);
    EXPECT_EQ(color.r, 9.0f);                         // empty cell: unchanged
    // The last item decides the whole colour: red is 0.5, not 1. The missing blue reads as 0, and
    // alpha becomes 1 although it began as 9.
    ParseRgbLastWins("1 0 0;0.5 0.25", color);
    EXPECT_EQ(color.r, 0.5f);
    EXPECT_EQ(color.g, 0.25f);
    EXPECT_EQ(color.b, 0.0f);
    EXPECT_EQ(color.a, 1.0f);

    KColor four { 0, 0, 0, 0 };
    ParseFourReals("", four);
    // Unlike the parser above, this one writes its result for an empty cell too. The sum of 4 fits
    // a default of one per component, as the missing third number below also shows.
    EXPECT_EQ(four.r + four.g + four.b + four.a, 4.0f);
    ParseFourReals("0.5 0.25", four);
    EXPECT_EQ(four.r, 0.5f);
    EXPECT_EQ(four.b, 1.0f);

    KVector vector { 7, 7, 7 };
    ParseThreeReals("1;2", vector);
    EXPECT_EQ(vector.x, 7.0f);                        // fewer than three: unchanged
    // Each item gives its first number, so the x after 1.5 is ignored, and so is the fourth item.
    ParseThreeReals("1.5 x;-2;3;4", vector);
    EXPECT_EQ(vector.x, 1.5f);
    EXPECT_EQ(vector.y, -2.0f);
    EXPECT_EQ(vector.z, 3.0f);
}

struct RotationCase {
    const char* cell;
    int32_t pitch;
    int32_t yaw;
};

TEST(CellParsers, MountRotationFacesTheDirection)
{
    // Yaw comes from x and y, pitch from z with its sign reversed. An eighth of a turn is 65535 /
    // 8 = 8191.875, cut to 8191, and half a turn is 32767.5, cut to 32767.
    const RotationCase cases[] = {
        { "0;1;0", 0, 16383 },          // a quarter turn: 65535 / 4, truncated
        { "1;0;-1", 8191, 0 },
        { "-1;0;0", 0, 32767 },
        { "0;0;1", -16383, 0 },
    };
    for (const RotationCase& c : cases) {
        // Non-zero starting values show that roll is written as 0, not merely left alone.
        KRotator rotation { 5, 5, 5 };
        ParseMountRotation(c.cell, rotation);
        EXPECT_EQ(rotation.pitch, c.pitch) << c.cell;
        EXPECT_EQ(rotation.yaw, c.yaw) << c.cell;
        EXPECT_EQ(rotation.roll, 0) << c.cell;
    }
    KRotator unchanged { 5, 6, 7 };
    ParseMountRotation("1;2", unchanged);
    EXPECT_EQ(unchanged.yaw, 6);
}

struct UnquoteCase {
    const char* text;
    const char* expected;
};

TEST(CellParsers, UnquoteUndoesSpreadsheetQuoting)
{
    // Once a text holds a doubled quote, its first and last characters are cut whatever they are,
    // and each run of quotes left becomes one. So x""y loses x and y and leaves a single quote,
    // and four quotes lose the outer two and leave one. The cut has to come first: joining the
    // four quotes before it would leave nothing.
    const UnquoteCase cases[] = {
        { "\"a\"\"b\"", "a\"b" },
        { "x\"\"y", "\"" },
        { "\"\"", "" },
        { "\"\"\"\"", "\"" },
        { "\"plain\"", "\"plain\"" },   // no doubled quote: unchanged
        { "\"", "\"" },
        { "", "" },
        { "a\"\"\"\"b", "\"" },
        { "\"a\"\"\"b\"", "a\"b" },           // a run of three quotes leaves one
        { "\"\"\"a\"\"\"", "\"a\"" },
        { "\"\"a", "\"" },
    };
    for (const UnquoteCase& c : cases)
        EXPECT_STREQ(Unquote(c.text).Text(), c.expected) << '"' << c.text << '"';
}

} // namespace

namespace {

// The cells' own number readers against the C library's, over awkward texts
// and many random ones made of the bytes that numbers are written with.
TEST(CellNumbers, ReadAsTheCLibraryDoes)
{
    // These sit at the edges: the 32-bit limits and one past them, doubles near the largest and
    // smallest values, and 9007199254740993, which is 2^53 + 1 and has no exact double. Others are
    // broken signs and exponents, hexadecimal, infinity and NaN.
    std::vector<std::string> texts = { "", " ", "0", "-0", "+7", " 12", "\t-7", "\v3", "\n\r\f4", "007", "12abc",
                                       "-", "+", "- 5", "+-5", "2147483647", "2147483648", "-2147483648",
                                       "-2147483649", "4294967296", "99999999999999999999", "1.5", ".5", "5.", "-.5",
                                       ".", "-.", "1e10", "1E-5", "1e400", "-1e400", "1e-320", "4.9e-324",
                                       "2.5e-324", "0x1A", "-0X1p3", "00x1A", "inf", "-INF", "nan", "infinity",
                                       "1.7976931348623157e308", "0.30000000000000004", "9007199254740993",
                                       "1e", "1e+", "2.5e+3x", "\xC9\xF1", "123456789", "999999999x",
                                       "1234567890", "0000000000012" };
    // A fixed seed gives the same texts on each run, so a failure can be repeated.
    std::mt19937 random(5);
    const char alphabet[] = "0123456789.eE+- x\t";
    for (int32_t i = 0; i < 20000; ++i) {
        std::string text;
        // Lengths run from 0 to 23. One is taken off sizeof so that the terminating null is never
        // chosen, as it would cut the text short.
        for (int32_t length = int32_t(random() % 24); length > 0; --length)
            text += alphabet[random() % (sizeof(alphabet) - 1)];
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        EXPECT_EQ(CellToInt(text.c_str()), TextToInt(text.c_str())) << '"' << text << '"';
        // strtod takes its decimal point from the process's C locale, so this comparison relies on
        // that locale using a dot.
        double expected = strtod(text.c_str(), nullptr);
        double got = TextToReal(text.c_str());
        // Comparing bytes tells -0 from 0, which == would treat as equal. NaN is accepted
        // separately, since it is unequal to itself and its bits may differ between readers.
        EXPECT_TRUE(memcmp(&expected, &got, sizeof(double)) == 0 || (expected != expected && got != got))
            << '"' << text << "\" " << expected << ' ' << got;
    }
}

} // namespace
