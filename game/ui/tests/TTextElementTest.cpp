// Rich-text elements: what markup reads into, what they write back, word-wrap
// splits, cursor edits, measuring and link actions.
#include "RichTextFixture.h"

namespace {

using RichTextElementTest = RichTextTest;

// The brackets keep an element without text visible as "[]", so a comparison checks how many
// elements there are as well as what they say.
std::string Texts(const std::vector<std::unique_ptr<TTextElement>>& elements)
{
    std::string out;
    for (const auto& element : elements)
        out += "[" + std::string(element->text.Text()) + "]";
    return out;
}

TEST_F(RichTextElementTest, MarkupReadsIntoRunsAndFixedTexts)
{
    struct Case {
        const char* markup;
        const char* texts;
    };
    // The pt, x and comment nodes together leave one element with empty text, because Read skips a
    // node for which the factory returns null.
    const Case cases[] = {
        { "a<s/>b", "[a][ ][b]" },
        { "a b", "[a b]" },
        { "  a  ", "[a]" },
        { "a<tab/><tabl/><n/>", "[a][    ][      ][]" },
        { "<pt>ignored</pt><x/><!-- no -->z", "[][z]" },
        { "x &amp; y &lt;z&gt;", "[x & y <z>]" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Texts(Read(c.markup)), c.texts) << c.markup;

    const auto elements = Read("a<s/>b<tab/><tabl/><n/>");
    std::string written, editable;
    for (const auto& element : elements) {
        written += Markup(*element);
        editable += Markup(*element, true);
    }
    EXPECT_EQ(written, "a<s/>b<tab/><tabl/><n/>");
    // The line break has no editable form, so the trailing n tag disappears here while the other
    // three elements are written as tags.
    EXPECT_EQ(editable, "a<s/>b<tab/><tabl/>");
}

TEST_F(RichTextElementTest, RunsEscapeTheirTextInBothForms)
{
    const auto elements = Read("x &amp; y &lt;z&gt;");
    ASSERT_EQ(elements.size(), 1u);
    EXPECT_EQ(Markup(*elements[0]), "x &amp; y &lt;z&gt;");
    EXPECT_EQ(Markup(*elements[0], true), "x &amp; y &lt;z&gt;");
}

TEST_F(RichTextElementTest, ALinkKeepsItsColoursAndWritesThemBack)
{
    const auto elements = Read("<t r=1 g=0 b=0 t='Hi'/>");
    ASSERT_EQ(elements.size(), 1u);
    const TTextElement& link = *elements[0];
    EXPECT_EQ(link.kind, TTK_Link);
    EXPECT_EQ(link.text, "Hi");
    // The markup sets only r, g and b, so the alpha of 0.25 is the one from the default colour
    // kGrey.
    EXPECT_EQ(std::vector<float>({ link.primary.r, link.primary.g, link.primary.b, link.primary.a }),
              std::vector<float>({ 1, 0, 0, 0.25f }));
    // The default secondary red is 0.5, so 1 shows that the link's own colour replaces the
    // secondary colour too.
    EXPECT_EQ(link.secondary.r, 1.0f);
    EXPECT_EQ(Markup(link), "<t r=1.00 g=0.00 b=0.00 t='Hi'/>");
    EXPECT_EQ(Markup(link, true), "Hi");

    // Missing parts keep the defaults; a path that names no texture is kept.
    const auto partial = Read("<t g=1 t='x' p='noicon' s='go' c=2/>");
    const auto& other = static_cast<const TTextLink&>(*partial[0]);
    EXPECT_EQ(other.primary.r, 0.5f);
    EXPECT_EQ(other.icon, nullptr);
    EXPECT_EQ(other.iconPath, "noicon");
    EXPECT_TRUE(other.centered);
    // The path is not written back although the element keeps it, and c=2 comes back as c=1
    // because only the centred state is held.
    EXPECT_EQ(Markup(other), "<t r=0.50 g=1.00 b=0.50 s='go' t='x' c=1/>");
}

TEST_F(RichTextElementTest, LinkAttributesAreEscapedSoTheyCannotInjectAnAction)
{
    // A link text someone typed, holding quotes and a tag.
    const auto elements = Read("<t t=\"a' s='evil' x='&lt;b&gt;&amp;&quot;\"/>");
    // The attribute is in double quotes, so its single quotes belong to the text and would end the
    // t='...' value early if they were written back raw.
    ASSERT_EQ(elements.size(), 1u);
    const std::string text = elements[0]->text.Text();
    EXPECT_EQ(text, "a' s='evil' x='<b>&\"");
    const std::string written = Markup(*elements[0]);
    EXPECT_EQ(written.find("s='evil'"), std::string::npos) << written;
    // Reading the written form again must give the same text and no action, which shows that the
    // escaping loses nothing.
    const auto again = Read(written);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(std::string(again[0]->text.Text()), text);
    EXPECT_TRUE(again[0]->action.IsEmpty());
}

TEST_F(RichTextElementTest, AnItemLinkShowsTheItemAndWritesOnlyItsIdAndAction)
{
    const auto elements = Read("<t ip=123 s='show 123' r=0 t='ignored'/>");
    const auto& link = static_cast<const TTextLink&>(*elements[0]);
    // The item decides text and colours: the t and r attributes in the markup lose to the
    // fixture's item 123.
    EXPECT_EQ(link.text, "Sword");
    EXPECT_EQ(link.icon, &icon);
    const KColor green = GetItemGradeColor(2);
    EXPECT_EQ(link.primary.g, green.g);
    EXPECT_EQ(link.secondary.r, green.r);
    // Five columns for the letters of "Sword" and two for the icon.
    EXPECT_EQ(link.GetColumns(), 5 + 2);
    EXPECT_EQ(Markup(link), "<t ip='123' s='show 123'/>");
    EXPECT_EQ(Markup(link, true), "Sword");

    // An item that does not exist: default colours, no text, no icon.
    const auto missing = Read("<t ip=7/>");
    EXPECT_TRUE(missing[0]->text.IsEmpty());
    EXPECT_EQ(missing[0]->primary.r, 0.5f);
    // "%u" becomes the player name when it is the whole text; within a longer text it stays as
    // typed.
    EXPECT_EQ(Texts(Read("<t t='%u'/><t t='Hi %u'/>")), "[Amy][Hi %u]");
}

TEST_F(RichTextElementTest, AnEmoteTakesTwoColumnsAndWritesItsIdOrShortcut)
{
    const auto elements = Read("<e i=5/><e i=99/>");
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(elements[0]->GetColumns(), 2);
    EXPECT_EQ(Markup(*elements[0]), "<e i=5/>");
    EXPECT_EQ(Markup(*elements[0], true), "/smile");
    // Id 99 is not in the emote list: the element still takes its two columns but writes nothing.
    EXPECT_EQ(elements[1]->GetColumns(), 2);
    EXPECT_EQ(Markup(*elements[1]), "");
}

TEST_F(RichTextElementTest, ASelectionWritesOnlyWhatLiesInsideIt)
{
    auto elements = Read("abc<s/>de<s/>");
    int32_t column = 0;
    // Columns run on from element to element: "abc" starts at 0, the first space at 3, "de" at 4
    // and the last space at 6.
    for (auto& element : elements) {
        element->column = column;
        column += element->GetColumns();
    }
    KString out;
    // The range includes its start and excludes its end: columns 1 to 4 are "bc", the space and
    // "d".
    for (const auto& element : elements)
        element->Serialize(out, false, 1, 5, false);
    EXPECT_EQ(out, "bc<s/>d");
    out.Clear();
    for (const auto& element : elements)
        element->Serialize(out, true, 1, 5, false);
    EXPECT_EQ(out, "bc d");
}

TEST_F(RichTextElementTest, SplittingNeverCutsACharacterOrAnIcon)
{
    const std::string wide = std::string("ab") + kCachedWide;
    auto run = Read(wide);
    // Columns count bytes, so the double-byte character fills columns 2 and 3. A limit of 3 would
    // cut it in half, and the split backs up to 2. The caller owns the returned head, and the
    // original keeps the rest.
    std::unique_ptr<TTextElement> head(run[0]->SplitHead(3));
    EXPECT_EQ(std::string(head->text.Text()), "ab");
    EXPECT_EQ(std::string(run[0]->text.Text()), kCachedWide);
    run = Read(wide);
    head.reset(run[0]->SplitHead(4));
    EXPECT_EQ(std::string(head->text.Text()), wide);
    // When everything fits, the head takes the whole text and the original stays behind as an
    // empty run.
    EXPECT_TRUE(run[0]->text.IsEmpty());

    auto link = Read("<t ip=123/>");
    // The icon needs two columns, so a limit of 1 has no room for it and nothing is split off.
    EXPECT_EQ(link[0]->SplitHead(1), nullptr);
    // Five columns hold the icon and three letters. The icon goes with the head, so the remainder
    // "rd" has none and it is not drawn twice.
    head.reset(link[0]->SplitHead(5));
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(static_cast<TTextLink&>(*head).icon, &icon);
    EXPECT_EQ(head->text, "Swo");
    EXPECT_EQ(static_cast<TTextLink&>(*link[0]).icon, nullptr);
    EXPECT_EQ(link[0]->text, "rd");

    EXPECT_EQ(Read("<e i=5/>")[0]->SplitHead(10), nullptr);
}

TEST_F(RichTextElementTest, CursorEditsMoveByWholeCharacters)
{
    auto elements = Read(std::string("a") + kCachedWide + "<s/>");
    TTextElement& run = *elements[0];
    TTextElement& space = *elements[1];
    // The link lets an edit in the run shift the column of the element after it.
    run.LinkAfter(&space);
    space.column = 3;
    int32_t cursor = 3;
    // Deleting backwards from 3 removes both bytes of the wide character, so the cursor and the
    // following space both move to 1.
    EXPECT_TRUE(run.DeleteAt(cursor, true));
    EXPECT_EQ(cursor, 1);
    EXPECT_EQ(run.text, "a");
    EXPECT_EQ(space.column, 1);
    EXPECT_FALSE(run.DeleteAt(cursor, false)) << "at the run's end";
    cursor = 0;
    EXPECT_FALSE(run.DeleteAt(cursor, true)) << "at the run's start";
    // Deleting the last character marks the run as removed but does not free it; the vector still
    // owns it.
    EXPECT_TRUE(run.DeleteAt(cursor, false));
    EXPECT_TRUE(run.removed);
    EXPECT_FALSE(run.IsAlive());
    EXPECT_EQ(space.column, 0);
    space.previous = run.next = nullptr;

    auto wide = Read(std::string(kCachedWide) + "b");
    cursor = 0;
    EXPECT_TRUE(wide[0]->StepCursor(cursor, false));
    EXPECT_EQ(cursor, 2);
    EXPECT_TRUE(wide[0]->StepCursor(cursor, true));
    EXPECT_EQ(cursor, 0);
    EXPECT_FALSE(wide[0]->StepCursor(cursor, true));
}

TEST_F(RichTextElementTest, InsertingSplitsARunButNotALink)
{
    auto elements = Read("abcd<t t='xy'/>");
    TTextElement* run = elements[0].get();
    TTextElement* link = elements[1].get();
    run->LinkAfter(link);
    link->column = 4;
    std::vector<std::unique_ptr<TTextElement>> made;

    auto space = Read("<s/>");
    // The link covers columns 4 and 5, so 5 lies between its letters and is refused, while 4 is
    // its front edge and puts the space before it.
    int32_t cursor = 5;
    EXPECT_FALSE(link->InsertAt(cursor, space[0].get())) << "inside a link";
    cursor = 4;
    EXPECT_TRUE(link->InsertAt(cursor, space[0].get()));
    EXPECT_EQ(cursor, 5);
    EXPECT_EQ(link->column, 5);
    EXPECT_EQ(run->next, space[0].get());

    auto tab = Read("<tab/>");
    cursor = 2;
    // The tab is four columns wide: the cursor goes from 2 to 6, where "cd" now starts, the space
    // follows at 8 and the link at 9.
    EXPECT_TRUE(run->InsertAt(cursor, tab[0].get()));
    EXPECT_EQ(cursor, 6);
    EXPECT_EQ(run->text, "ab");
    TTextElement* rest = tab[0]->next;
    // The split made a new element for "cd" that no vector from Read owns, so it is handed to one
    // here.
    made.emplace_back(rest);
    EXPECT_EQ(rest->text, "cd");
    EXPECT_EQ(rest->column, 6);
    EXPECT_EQ(rest->next, space[0].get());
    EXPECT_EQ(space[0]->column, 8);
    EXPECT_EQ(link->column, 9);
    // The chain is taken apart again before the owners free it.
    for (TTextElement* element = run; element;) {
        TTextElement* next = element->next;
        element->previous = element->next = nullptr;
        element = next;
    }
}

TEST_F(RichTextElementTest, AHitLandsOnACharacterBoundaryOrAWholeElementsEdge)
{
    auto run = Read("abc");
    run[0]->column = 10;
    struct Case {
        int32_t x, cursor;
    };
    // 6 pixels a character; past the last one the cursor stays before it.
    for (const Case& c : { Case { 0, 10 }, Case { 8, 11 }, Case { 12, 11 }, Case { 13, 12 }, Case { 100, 12 } }) {
        int32_t cursor = 0, selection = 5;
        run[0]->HitTest(c.x, 0, 0, cursor, selection);
        EXPECT_EQ(cursor, c.cursor) << c.x;
        // The selection is advanced by the cursor rather than overwritten: from 5, a hit at x 8
        // gives 16.
        EXPECT_EQ(selection, 5 + c.cursor) << c.x;
    }
    auto link = Read("<t t='abcd'/>");
    link[0]->column = 3;
    int32_t cursor = 0, selection = 0;
    // The link is 24 pixels wide, so 11 lies in its left half and gives the front edge 3, while 13
    // gives the far edge 3 + 4.
    link[0]->HitTest(11, 0, 0, cursor, selection);
    EXPECT_EQ(cursor, 3);
    link[0]->HitTest(13, 0, 0, cursor, selection);
    EXPECT_EQ(cursor, 7);
    EXPECT_EQ(selection, 7);
}

TEST_F(RichTextElementTest, MeasuringAddsAdvancesAndAnEmForIcons)
{
    EXPECT_EQ(Read("abc")[0]->MeasurePixels(0, nullptr), 18);
    EXPECT_EQ(Read(std::string("a") + kCachedWide)[0]->MeasurePixels(0, nullptr), 18);
    // Without a glyph source an uncached character counts nothing.
    EXPECT_EQ(Read(std::string(kUncachedWide) + "a")[0]->MeasurePixels(0, nullptr), 6);
    EXPECT_EQ(Read("<t ip=123/>")[0]->MeasurePixels(0, nullptr), 30 + 12);
    EXPECT_EQ(Read("<e i=5/>")[0]->MeasurePixels(0, nullptr), 12);
    // Measuring starts at the given text offset, so starting at the end of "abc" leaves nothing to
    // add.
    EXPECT_EQ(Read("abc")[0]->MeasurePixels(3, nullptr), 0);
    // A missing glyph is reported as -1 here, which measuring must not add to its sum.
    EXPECT_EQ(CharAdvance(kUncachedWide, 0, nullptr), -1);
    EXPECT_EQ(CharAdvance("a", 0, nullptr), 6);
}

TEST_F(RichTextElementTest, LinkActionsCallOnlyListedFunctionsWithTypedArguments)
{
    // The action list outlives a single test, so it is emptied both before and after use.
    LinkActionList.Empty();
    // Show stores the count from select('#') because nil arguments leave holes that the table's
    // length cannot be relied on to count.
    Lua("Got = nil function Show(...) Got = { n = select('#', ...), ... } end function Hidden() Got = 'hidden' end"
        " ENUMNAME = 77");
    AddLinkAction("Show");
    EXPECT_FALSE(AddLinkAction("Show"));
    // ENUMNAME arrives as the value of the Lua global, f(x) as plain text without being called,
    // 0x10 as the number 16 and inf as nil.
    EXPECT_TRUE(RunLinkAction("Show 12 'abc' ENUMNAME f(x) \"q\" true nil 0x10 -2.5 inf"));
    Lua("Record('got', Got.n, Got[1], Got[2], Got[3], Got[4], Got[5], Got[6], Got[7], type(Got[8]), Got[8],"
        " Got[9], Got[10])");
    EXPECT_EQ(TakeLog(), Lines({ "got 10 12 abc 77 f(x) q true nil number 16 -2.5 nil" }));
    // Hidden exists in Lua but was never added to the list, so it is refused; the lowercase "show"
    // fails because names match by case.
    EXPECT_FALSE(RunLinkAction("Hidden"));
    EXPECT_FALSE(RunLinkAction("show 1"));
    Lua("Record('after', Got == 'hidden')");
    EXPECT_EQ(TakeLog(), Lines({ "after false" }));

    // The element's own action.
    auto link = Read("<t t='x' s='Show 1'/>");
    link[0]->RunAction();
    Lua("Record('one', Got.n, Got[1])");
    EXPECT_EQ(TakeLog(), Lines({ "one 1 1" }));
    LinkActionList.Empty();
}

} // namespace
