/*
 * Checks the text parsers that walk a string through a caller's cursor: a call moves the cursor
 * past what it read, fills an output and answers whether it found something. Most tests run a
 * table of inputs and compare the output, the answer and where the cursor stands afterwards.
 * Outputs start from a marker such as "old", "kept" or 55, so a refused call that wrote to them
 * would show. The two helpers turn results into vectors of std::string, which compare directly
 * with the tables.
 */
#include "KParse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every token ParseToken yields until it answers false, and where it left off.
std::vector<std::string> AllTokens(const char* text, char delimiter = 0, const char** end = nullptr)
{
    std::vector<std::string> tokens;
    const char* cursor = text;
    KString token;
    // Ends on the first false, so the cursor handed back through end also shows what the failing
    // last call skipped.
    while (ParseToken(&cursor, token, delimiter))
        tokens.push_back(token.Text());
    if (end)
        *end = cursor;
    return tokens;
}

std::vector<std::string> Lines(const KArray<KString>& lines)
{
    std::vector<std::string> result;
    for (int32_t i = 0; i < lines.Count(); ++i)
        result.push_back(lines[i].Text());
    return result;
}

using ParsedLines = std::vector<std::string>;

} // namespace

// Only the pair \r\n separates lines here; a lone \r or \n is part of the token. So
// "abc\rdef\r\nghi" gives "abc\rdef" and "ghi", and "a\r" keeps its \r.
TEST(ParseToken, SkipsBlanksAndLineBreaksButNotLoneLineFeeds)
{
    struct Case {
        const char* text;
        ParsedLines tokens;
    } cases[] = {
        { "  \r\n\t abc def", { "abc", "def" } },
        { "abc\ndef", { "abc\ndef" } },
        { "abc\rdef\r\nghi", { "abc\rdef", "ghi" } },
        { "\r\n\r\n \t", {} },
        { "", {} },
        { "a\r", { "a\r" } },
    };
    for (const Case& c : cases) {
        const char* end = nullptr;
        EXPECT_EQ(AllTokens(c.text, 0, &end), c.tokens) << c.text;
        // Holds for "\r\n\r\n \t" too: a call that finds no token still leaves the cursor behind
        // the blanks it skipped.
        EXPECT_EQ(*end, 0) << c.text;
    }
}

TEST(ParseToken, FalseLeavesTheOutputUnchanged)
{
    const char* cursor = "   ";
    KString token("kept");
    EXPECT_FALSE(ParseToken(&cursor, token));
    EXPECT_STREQ(token.Text(), "kept");
    // The call above has already moved the cursor to the end, so this one sees empty text. From
    // the start of the blanks it would succeed, since a delimiter turns off the skipping of
    // blanks.
    EXPECT_FALSE(ParseToken(&cursor, token, '.'));
    EXPECT_STREQ(token.Text(), "kept");
}

TEST(ParseToken, WithDelimiterStopsBehindIt)
{
    struct Case {
        const char* text;
        const char* token;
        const char* rest;
    } cases[] = {
        { "pkg.obj", "pkg", "obj" },
        { ".obj", "", "obj" },
        { "pkg", "pkg", "" },
        { " a b.c", " a b", "c" },      // blanks are not skipped
    };
    for (const Case& c : cases) {
        const char* cursor = c.text;
        // For ".obj" the token must become empty: a delimiter at the front yields an empty token
        // and true, not a refusal.
        KString token("old");
        ASSERT_TRUE(ParseToken(&cursor, token, '.')) << c.text;
        EXPECT_STREQ(token.Text(), c.token) << c.text;
        EXPECT_STREQ(cursor, c.rest) << c.text;
    }
}

TEST(ParseToken, ReadsAQuotedFieldWithTwoCalls)
{
    // The first call stops behind the opening quote with an empty token; the second reads up to
    // the closing one, keeping the blank inside.
    const char* cursor = "\"my server\" next";
    KString token;
    ASSERT_TRUE(ParseToken(&cursor, token, '"'));
    EXPECT_STREQ(token.Text(), "");
    ASSERT_TRUE(ParseToken(&cursor, token, '"'));
    EXPECT_STREQ(token.Text(), "my server");
    EXPECT_STREQ(cursor, " next");
}

TEST(ParseToken, LongTokenIsConsumedWholeAndCut)
{
    // The characters beyond kMaxTokenLength are dropped, not left for the next call, which must
    // therefore find "after" and not more x's.
    std::string text = std::string(3000, 'x') + " after";
    const char* cursor = text.c_str();
    KString token;
    ASSERT_TRUE(ParseToken(&cursor, token));
    EXPECT_EQ(token.Length(), kMaxTokenLength);
    EXPECT_EQ(std::string(token.Text()), std::string(kMaxTokenLength, 'x'));
    ASSERT_TRUE(ParseToken(&cursor, token));
    EXPECT_STREQ(token.Text(), "after");

    // With a delimiter nothing goes through the scratch ring: kept whole.
    std::string field = std::string(2000, 'y') + ".z";
    cursor = field.c_str();
    ASSERT_TRUE(ParseToken(&cursor, token, '.'));
    EXPECT_EQ(token.Length(), 2000);
}

TEST(ParseNumbers, ConvertAsTheStandardFunctions)
{
    // True means that a token was there, not that it was a number: "x" gives 0 and true. The whole
    // token is consumed even if only its front converts, as in "12abc". "1e3" is 1 as an integer
    // because conversion stops at the e, and integers out of range clamp to the limits.
    struct Case {
        const char* text;
        int32_t integer;
        float real;
    } cases[] = {
        { "12abc", 12, 12.0f },       { "x", 0, 0.0f },           { "-7", -7, -7.0f },
        { "+3.75", 3, 3.75f },        { "1e3", 1, 1000.0f },      { "99999999999", INT32_MAX, 1e11f },
        { "-99999999999", INT32_MIN, -1e11f },
    };
    for (const Case& c : cases) {
        const char* cursor = c.text;
        int32_t integer = 55;
        EXPECT_TRUE(ParseInt(&cursor, integer)) << c.text;
        EXPECT_EQ(integer, c.integer) << c.text;
        EXPECT_EQ(*cursor, 0) << c.text;
        cursor = c.text;
        float real = 55;
        EXPECT_TRUE(ParseFloat(&cursor, real)) << c.text;
        EXPECT_FLOAT_EQ(real, c.real) << c.text;
    }
    const char* cursor = " \r\n";
    int32_t integer = 55;
    float real = 55;
    EXPECT_FALSE(ParseInt(&cursor, integer));
    EXPECT_FALSE(ParseFloat(&cursor, real));
    EXPECT_EQ(integer, 55);
    EXPECT_EQ(real, 55);
}

TEST(ParseBool, AcceptsTrueAndFalseInAnyCaseOnly)
{
    struct Case {
        const char* text;
        bool result;
        bool value;       // the output, starting from a sentinel when refused
    } cases[] = {
        { "TRUE", true, true }, { "true", true, true }, { "FaLsE", true, false },
        { "yes", false, true }, { "1", false, true },    { "", false, true },
    };
    for (const Case& c : cases) {
        // The empty case thus reads "rest" as its word and is refused for that, not for lack of
        // text.
        std::string text = std::string(c.text) + " rest";
        const char* cursor = text.c_str();
        bool value = true;
        EXPECT_EQ(ParseBool(&cursor, value), c.result) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
    const char* cursor = "yes rest";
    bool value = false;
    EXPECT_FALSE(ParseBool(&cursor, value));
    EXPECT_STREQ(cursor, " rest");   // the refused word stays consumed
}

TEST(ParseKeyword, ComparesCaseSensitivelyAndRestoresTheCursor)
{
    const char* text = "  Run now";
    const char* cursor = text;
    // The refusal also gives back the two blanks skipped before the word, so a caller can try one
    // keyword after another from the same cursor.
    EXPECT_FALSE(ParseKeyword(&cursor, "run"));
    EXPECT_EQ(cursor, text);
    EXPECT_TRUE(ParseKeyword(&cursor, "Run"));
    EXPECT_STREQ(cursor, " now");
    const char* blank = "  ";
    cursor = blank;
    // Blank text has no token, so not even the empty keyword matches it.
    EXPECT_FALSE(ParseKeyword(&cursor, ""));
    EXPECT_EQ(cursor, blank);
}

TEST(ReadLine, WithAndWithoutSkippingEmptyLines)
{
    // The last line ends in a lone \n, which is no line break and stays in the text, as do the
    // blanks around "cd".
    const char* text = "\r\n\r\nab\r\n cd \n";
    struct Case {
        bool skipEmpty;
        ParsedLines lines;
    } cases[] = {
        { true, { "ab", " cd \n" } },
        { false, { "", "", "ab", " cd \n" } },
    };
    for (const Case& c : cases) {
        const char* cursor = text;
        KString line("old");
        ParsedLines lines;
        while (ReadLine(&cursor, line, c.skipEmpty))
            lines.push_back(line.Text());
        EXPECT_EQ(lines, c.lines) << c.skipEmpty;
        EXPECT_EQ(*cursor, 0);
    }
    const char* cursor = "\r\n\r\n";
    KString line("kept");
    EXPECT_FALSE(ReadLine(&cursor, line, true));
    EXPECT_STREQ(line.Text(), "kept");
}

TEST(SplitKeyValue, SplitsAtTheFirstEqualsSign)
{
    // Blanks around key and value are trimmed, and later equals signs belong to the value. An
    // equals sign as the very first character is refused, while " = v" passes with an empty key. A
    // refusal leaves both outputs alone.
    struct Case {
        const char* line;
        bool result;
        const char* key;
        const char* value;
    } cases[] = {
        { "key \t= a = b \t", true, "key", "a = b" },
        { " = v", true, "", "v" },
        { "k=", true, "k", "" },
        { "=v", false, "old", "old" },
        { "no equals", false, "old", "old" },
        { "", false, "old", "old" },
    };
    for (const Case& c : cases) {
        KString key("old");
        KString value("old");
        EXPECT_EQ(SplitKeyValue(KString(c.line), key, value), c.result) << c.line;
        EXPECT_STREQ(key.Text(), c.key) << c.line;
        EXPECT_STREQ(value.Text(), c.value) << c.line;
    }
}

TEST(SplitLines, DropsEmptyLinesOnlyWhenAskedAndNoFinalEmptyLine)
{
    struct Case {
        const char* text;
        bool dropEmpty;
        ParsedLines lines;
    } cases[] = {
        { "a\r\n\r\nb\r\n", true, { "a", "b" } },
        { "a\r\n\r\nb\r\n", false, { "a", "", "b" } },
        { " a \nb", false, { " a \nb" } },
        { "\r\n", false, { "" } },
        { "", false, {} },
        { "a\rb\r\r\nc\r", false, { "a\rb\r", "c\r" } },
    };
    for (const Case& c : cases) {
        KArray<KString> lines;
        // The array is filled beforehand to show that splitting replaces its contents; the second
        // split below reuses it for the same reason.
        lines.Push(KString("stale"));
        SplitTextLines(c.text, lines, c.dropEmpty);
        EXPECT_EQ(Lines(lines), c.lines) << c.text;
        const char* cursor = c.text;
        SplitLines(&cursor, lines, c.dropEmpty);
        EXPECT_EQ(Lines(lines), c.lines) << c.text;
        // Unlike ReadLine, SplitLines leaves the caller's cursor at the start of the text.
        EXPECT_EQ(cursor, c.text);
    }
}

// Many lines are read in one pass over the text: finding each line's end
// used to measure the whole rest of the text under the sanitizers, so a
// file of 100,000 lines took minutes there.
TEST(ReadLine, ALongTextIsReadInOnePass)
{
    constexpr int kLines = 100000;
    std::string text;
    for (int i = 0; i < kLines; ++i)
        text += "key" + std::to_string(i) + "=value\r\n";
    text += "last";

    int count = 0;
    KString line;
    for (const char* cursor = text.c_str(); ReadLine(&cursor, line, true);)
        ++count;
    // One more than the numbered lines, because "last" counts without a line break behind it.
    EXPECT_EQ(count, kLines + 1);
    // The loop's final, failing call left the output as it was, so the last line read is still
    // there.
    EXPECT_STREQ(line.Text(), "last");

    KArray<KString> lines;
    SplitTextLines(text.c_str(), lines, true);
    ASSERT_EQ(lines.Count(), kLines + 1);
    EXPECT_STREQ(lines[kLines - 1].Text(), "key99999=value");
}
