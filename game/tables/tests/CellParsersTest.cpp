#include "CellParsers.h"

#include "EnumNameTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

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
    ParseIntItems8("300;-1", bytes);
    EXPECT_EQ(ToVector(bytes), (std::vector<uint8_t> { 44, 255 }));
    KArray<uint16_t> shorts;
    ParseIntItems16("65537;-1", shorts);
    EXPECT_EQ(ToVector(shorts), (std::vector<uint16_t> { 1, 65535 }));
    KArray<int32_t> words;
    ParseIntWords(" 1  2\r\n3 x", words);
    EXPECT_EQ(ToVector(words), (std::vector<int32_t> { 1, 2, 3, 0 }));
}

TEST(CellParsers, TextAndEnumItems)
{
    KArray<KString> texts;
    ParseTextItems("\xC4\xE3 a;;b ", texts);
    ASSERT_EQ(texts.Count(), 3);
    EXPECT_STREQ(texts[0].Text(), "\xC4\xE3 a");
    EXPECT_STREQ(texts[1].Text(), "");
    EXPECT_STREQ(texts[2].Text(), "b ");

    int32_t online = FindEnumValue("AE_IsOnline");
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
    ParsePropEffects("AE_IsOnline 10;Nope 2.5; \tAE_IsOnline;;x 1e1", effects);
    ASSERT_EQ(effects.Count(), 5);
    const std::pair<int32_t, float> expected[] = { { online, 10.0f }, { 0, 2.5f }, { online, 0.0f },
                                                   { 0, 0.0f }, { 0, 10.0f } };
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(effects[i].property, expected[i].first) << i;
        EXPECT_EQ(effects[i].amount, expected[i].second) << i;
    }
    KArray<LevelPropEffect> level;
    ParseLevelPropEffects("AE_IsOnline 0.5", level);
    ASSERT_EQ(level.Count(), 1);
    EXPECT_EQ(level[0].property, uint16_t(online));
    EXPECT_EQ(level[0].amount, 0.5f);
}

TEST(CellParsers, IntPairs)
{
    KArray<IntPair> pairs;
    ParseIntPairs("1 2;3;;4 5 6", pairs);
    ASSERT_EQ(pairs.Count(), 4);
    EXPECT_EQ(pairs[0].first, 1);
    EXPECT_EQ(pairs[0].second, 2);
    EXPECT_EQ(pairs[1].first, 3);
    EXPECT_EQ(pairs[1].second, 0);
    EXPECT_EQ(pairs[2].first, 0);
    EXPECT_EQ(pairs[3].second, 5);

    KArray<IntPair> words;
    ParseWordIntPairs("10 1 20 2 30", words);
    ASSERT_EQ(words.Count(), 2);   // the odd last word is dropped
    EXPECT_EQ(words[1].first, 20);
    EXPECT_EQ(words[1].second, 2);
}

TEST(CellParsers, RealsReadInTheCLocale)
{
    EXPECT_DOUBLE_EQ(WordToReal("2.5"), 2.5);
    EXPECT_DOUBLE_EQ(WordToReal("x"), 0.0);
    EXPECT_DOUBLE_EQ(TextToReal("  -1.25e2abc"), -125.0);
}

struct UnquoteCase {
    const char* text;
    const char* expected;
};

TEST(CellParsers, UnquoteUndoesSpreadsheetQuoting)
{
    const UnquoteCase cases[] = {
        { "\"a\"\"b\"", "a\"b" },
        { "x\"\"y", "\"" },
        { "\"\"", "" },
        { "\"\"\"\"", "\"" },
        { "\"plain\"", "\"plain\"" },   // no doubled quote: unchanged
        { "\"", "\"" },
        { "", "" },
        { "a\"\"\"\"b", "\"" },
    };
    for (const UnquoteCase& c : cases)
        EXPECT_STREQ(Unquote(c.text).Text(), c.expected) << '"' << c.text << '"';
}

} // namespace
