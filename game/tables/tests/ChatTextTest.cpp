/*
 * Checks character-wise text search, the word filter and the emote shortcuts. A fixture test
 * writes a small CSV, loads it into a global table and passes strings through Filtered or Tagged,
 * which edit a KString in place and return the text along with a found or replaced flag. Both
 * tables outlive a single test, so FreeTables empties them. The search comes first because the GBK
 * cases of the two rewriters expect the same respect for character boundaries.
 */
#include "ChatEmoteTable.h"
#include "ForbiddenWords.h"

#include "KClass.h"
#include "KTexture.h"
#include "TableTestFolder.h"

#include <string>
#include <vector>

namespace {

// Two GBK characters, c1 c2 and d1 d2; a word made of c2 d1 straddles them,
// as it does in kOtherChars.
const std::string kChars = "\xC4\xE3\xBA\xC3";
// A plain byte search would find this at offset 1 of both kChars and kOtherChars, so a result of
// "no match" there shows that the text was walked by characters.
const std::string kStraddling = "\xE3\xBA";
const std::string kOtherChars = "\xB0\xE3\xBA\xB1";

// The result is a byte offset, not a character count: in kChars + "ok" two characters take four
// bytes, so "ok" is at 4. An empty text, an empty pattern or a pattern longer than the text gives
// -1.
TEST(FindTextCharwise, MatchesStartOnlyOnCharacterBoundaries)
{
    struct Case {
        std::string text;
        std::string pattern;
        int32_t at;
    };
    // With "a" in front of kChars the characters start at odd offsets 1 and 3. A boundary can
    // therefore not be told from an even offset; it has to be found by walking from the start.
    const Case cases[] = {
        { "xaby", "ab", 1 },
        { "xAby", "ab", -1 },
        { "", "ab", -1 },
        { "ab", "", -1 },
        { "ab", "abc", -1 },
        { "aab", "ab", 1 },
        { kChars, kChars.substr(2), 2 },
        { kChars, kStraddling, -1 },
        { "a" + kChars, kStraddling, -1 },
        // A single high byte never starts a match, nor does a lone last one.
        { kChars, "\xBA", -1 },
        { "ab\xC4", "\xC4\xE3", -1 },
        { kChars + "ok", "ok", 4 },
    };
    for (const Case& c : cases) {
        // The strings pass through c_str(), so a case text cannot hold a zero byte.
        EXPECT_EQ(FindTextCharwise(KString(c.text.c_str()), KString(c.pattern.c_str())), c.at) << c.text << " / " << c.pattern;
    }
}

class ChatText : public TableTest {
protected:
    void FreeTables() override
    {
        FreeFilterWords();
        FreeChatEmoteTable();
    }
    // Returns the text after filtering; found carries the filter's own return value, so a test can
    // check the flag apart from the text.
    static std::string Filtered(const std::string& input, bool& found)
    {
        KString text(input.c_str());
        found = FilterForbiddenWords(text);
        return text.Text();
    }
    static std::string Tagged(const std::string& input, bool& replaced)
    {
        KString text(input.c_str());
        replaced = EmoteShortcutsToTags(text);
        return text.Text();
    }
};

TEST_F(ChatText, ForbiddenWordsBecomeOneQuestionMarkPerByte)
{
    // Seven rows give seven entries: the repeated "ab" and the row with an empty word are kept.
    // The empty word has to match nowhere, or no text could pass unfiltered.
    LoadFilterWords(Csv("words", { "word,note", "ab", "aa", ",empty", "ab", kChars.substr(2), kStraddling, "??" }).c_str());
    ASSERT_EQ(filterWords.Count(), 7);
    EXPECT_STREQ(filterWords[2].Text(), "");
    struct Case {
        std::string text;
        std::string filtered;
        bool found;
    };
    // In "aaa" the word "aa" takes bytes 0 and 1 and leaves a single "a". Text inside a tag is
    // left alone, and a word is not put together across one, as "a<x/>b" shows.
    const Case cases[] = {
        { "xaby", "x??y", true },
        { "xAby", "xAby", false },
        { "abab", "????", true },
        { "aaa", "??a", true },
        { "<a i=ab/>ab", "<a i=ab/>??", true },
        { "<b>ab", "<b>??", true },
        { "<a/><b i=aa/>", "<a/><b i=aa/>", false },
        { "a<x/>b", "a<x/>b", false },
        { "", "", false },
        { kChars, "\xC4\xE3??", true },
        { kOtherChars, kOtherChars, false },
        // A word of question marks ends.
        { "??", "??", true },
    };
    for (const Case& c : cases) {
        bool found = false;
        EXPECT_EQ(Filtered(c.text, found), c.filtered) << c.text;
        EXPECT_EQ(found, c.found) << c.text;
    }
}

TEST_F(ChatText, AReplacementIsSearchedAgainFromTheStart)
{
    // The question marks put in can complete a word that ends in one.
    const std::string wideWord = kChars.substr(0, 2) + "?";
    LoadFilterWords(Csv("marks", { "word", "b?", wideWord }).c_str());
    struct Case {
        std::string text;
        std::string filtered;
    };
    const Case cases[] = {
        { "bb?", "???" },
        { "bbb?x", "????x" },
        { "ab?<a i=b?/>bb?", "a??" "<a i=b?/>???" },
        { kChars.substr(0, 2) + wideWord, "?????" },
    };
    for (const Case& c : cases) {
        bool found = false;
        EXPECT_EQ(Filtered(c.text, found), c.filtered) << c.text;
        EXPECT_TRUE(found) << c.text;
    }
}

TEST_F(ChatText, WithoutWordsNothingIsFiltered)
{
    LoadFilterWords(folder.Path("absent").c_str());
    // Starts as true so that the check below proves the filter writes false.
    bool found = true;
    EXPECT_EQ(Filtered("anything", found), "anything");
    EXPECT_FALSE(found);
}

TEST_F(ChatText, EmoteTableAndLookups)
{
    KTexture::StaticClass();
    FinishClassRegistry();
    // Made before the table is loaded, because the icon cell names it and the record's icon is
    // expected to be this very pointer. A name without an object gives a null icon.
    KTexture* smile = MakeObject<KTexture>("EmoteSmile");
    LoadChatEmoteTable(Csv("emotes", { "id,name,icon,shortcut", "3,hi,none.EmoteSmile,/hi", "4,wave,none.NoSuch,/w",
                                       "3,again,,/again" })
                           .c_str());
    // The repeated id 3 keeps both rows. Lookup by id returns the first, "hi"; the second is
    // reached by its index, 2.
    ASSERT_EQ(ChatEmoteList.Count(), 3);
    EXPECT_EQ(GetChatEmoteInfo(3)->icon, smile);
    EXPECT_STREQ(GetChatEmoteInfo(3)->name.Text(), "hi");
    EXPECT_EQ(GetChatEmoteInfo(4)->icon, nullptr);
    EXPECT_EQ(GetChatEmoteInfo(5), nullptr);
    EXPECT_EQ(GetChatEmoteInfoByIndex(-1), nullptr);
    EXPECT_EQ(GetChatEmoteInfoByIndex(3), nullptr);
    EXPECT_STREQ(GetChatEmoteInfoByIndex(2)->shortcut.Text(), "/again");
    // An empty path loads nothing.
    LoadChatEmoteTable("");
    // The three earlier rows are still there, so a load with an empty path does not clear the list
    // either.
    EXPECT_EQ(ChatEmoteList.Count(), 3);
}

TEST_F(ChatText, ShortcutsBecomeEmoteTagsOutsideTags)
{
    // Row order matters: "/hi" stands before its own beginning "/h", so "/hi" becomes emote 3 and
    // "/h" gets what is left, as in "/ha".
    LoadChatEmoteTable(Csv("emotes", { "id,shortcut", "3,/hi", "3,/hi", "-7,/h", "8,", "20," + kStraddling }).c_str());
    struct Case {
        std::string text;
        std::string tagged;
        bool replaced;
    };
    // A tag runs from "<" to the next "/>". So "<p>/hi<br/>" is one tag and stays untouched, while
    // "<b>/hi</b>" has no "/>" at all and its shortcut is replaced.
    const Case cases[] = {
        { "a/hi b", "a<e i=3/> b", true },
        { "<e i=3/>/hi", "<e i=3/><e i=3/>", true },
        { "<x/>/hi", "<x/><e i=3/>", true },
        { "<p>/hi<br/>", "<p>/hi<br/>", false },
        { "<b>/hi</b>", "<b><e i=3/></b>", true },
        { "/hi/hi/hi", "<e i=3/><e i=3/><e i=3/>", true },
        { "/ha", "<e i=-7/>a", true },
        { "plain", "plain", false },
        { "", "", false },
        { kOtherChars, kOtherChars, false },
    };
    for (const Case& c : cases) {
        bool replaced = false;
        EXPECT_EQ(Tagged(c.text, replaced), c.tagged) << c.text;
        EXPECT_EQ(replaced, c.replaced) << c.text;
    }
}

// Later emotes look inside the tags earlier ones made; a shortcut found in
// its own tag is not replaced again and again.
TEST_F(ChatText, ShortcutsInsideTheTagsTheRewritingMade)
{
    LoadChatEmoteTable(Csv("emotes", { "id,shortcut", "12,12", "3,/hi", "9,i=3" }).c_str());
    bool replaced = false;
    EXPECT_EQ(Tagged("x12", replaced), "x<e i=12/>");
    EXPECT_EQ(Tagged("x12 12", replaced), "x<e i=12/> <e i=12/>");
    // Emote 3 makes "<e i=3/>", then the later emote 9 finds its shortcut "i=3" in there and puts
    // its own tag in that place.
    EXPECT_EQ(Tagged("/hi", replaced), "<e <e i=9/>/>");
    EXPECT_TRUE(replaced);
}

TEST_F(ChatText, WithoutEmotesTextStaysAsItIs)
{
    // Nothing is loaded in this test, so it relies on an emote list that is empty at the start.
    bool replaced = true;
    EXPECT_EQ(Tagged("/hi", replaced), "/hi");
    EXPECT_FALSE(replaced);
}

} // namespace
