// The three edit box classes on the fixed-advance font (6 pixels a byte,
// height 12): columns and scrolling, typed input against the limit,
// selection keys, both clipboards, activation and the input method, the
// number kinds of the single-line box and the text area's rows.
#include "InterfaceUpdate.h"
#include "KCanvas.h"
#include "KEnumNames.h"
#include "KPlatform.h"
#include "RecordingRenderDevice.h"
#include "RichTextFixture.h"

#include <string>

namespace {

// Records what the edit boxes ask of the input method.
class ImeClient : public KClient {
public:
    void EnableIme() override { enabled = true; }
    void DisableIme() override { enabled = false; }
    void SetImeOpen(bool open) override { imeOpen = open; }
    void SetImeWindowPos(int32_t x, int32_t y) override { imePoint = { x, y }; }

    bool enabled { false };
    // Starts at a point no test expects, so a position that was never sent can't pass for a right
    // one.
    KPoint imePoint { -1, -1 };
};

class EditBoxTest : public RichTextTest {
protected:
    void SetUp() override
    {
        RichTextTest::SetUp();
        // The fonts are moved, not copied: until TearDown the fixture's own client has none, and
        // the boxes must reach them through engine.client.
        ime.ftFonts = std::move(client.ftFonts);
        ime.winWidth = client.winWidth;
        ime.winHeight = client.winHeight;
        engine.client = &ime;
        // Both clipboards outlive a box, and a paste depends on what they hold, so each test
        // starts with the two of them empty.
        EditClipboard.Clear();
        SetClipboardText("");
    }

    void TearDown() override
    {
        // Undoes SetUp in the order the base needs: its client has its fonts back and is the
        // engine's client again before the base tears down.
        client.ftFonts = std::move(ime.ftFonts);
        engine.client = &client;
        RichTextTest::TearDown();
    }

    // A box of class T, w pixels wide and 12 high, font height 12, its
    // visible columns computed as on load, with the limit.
    template <typename T = KGUIChatEditBoxFrame>
    T* Box(const char* name, int32_t w, int32_t limit)
    {
        T* box = MakeFrame<T>(name);
        box->pixelWidth = box->width = w;
        box->pixelHeight = box->height = 12;
        box->fontHeight = 12;
        box->textColor = box->bottomTextColor = { 1.0f, 1.0f, 1.0f, 1.0f };
        box->Init();
        box->FireEvent(FE_OnLoad, 0, nullptr, 0);
        // Set last because loading a single-line box overwrites maxLength with its visible
        // columns.
        box->maxLength = limit;
        return box;
    }

    static void Key(KGUIFrame* box, int32_t key) { box->FireEvent(FE_OnKeyDown, key, nullptr, 0); }
    void Held(int32_t key, bool down) { ime.keyDown[key] = down ? 1 : 0; }
    // The modifier is down only while the key event is handled, so a later plain Key is not taken
    // for a chord.
    void Chord(KGUIFrame* box, int32_t modifier, int32_t key)
    {
        Held(modifier, true);
        Key(box, key);
        Held(modifier, false);
    }
    // Sends one event per byte, with the code taken as unsigned. A double-byte character would
    // arrive as two halves, so the tests put those in through InsertTyped, the clipboard or the
    // input method.
    static void Type(KGUIFrame* box, const char* text)
    {
        for (const char* p = text; *p; ++p) {
            const char one[2] = { *p, 0 };
            const EventArg arg = EventArg::FromString(one);
            box->FireEvent(FE_OnChar, uint8_t(*p), &arg, 1);
        }
    }
    static std::string Xml(const KGUIChatEditBoxFrame* box) { return box->WholeMarkup().Text(); }

    // A frame that records the game events of edit boxes.
    void Listen()
    {
        // Its handler writes a line to the log for each event received. TakeLog returns those
        // lines and empties the log, so a bare call throws away the events of the preparation.
        KGUIFrame* listener = MakeFrame("Ear");
        Handle(listener, FE_OnGameEvent);
        for (int32_t id : { CLGE_ActiveIME, CLGE_InActiveIME, CLGE_GetPasteName })
            RegisterGameEventListener(listener, id);
    }

    ImeClient ime;
};

// A column is half the font height times the scale, and the count is rounded down to an even
// number. For 102 pixels, 102 / 6 = 17 gives 16; at scale 0.5, 100 / 3 = 33 gives 32.
TEST_F(EditBoxTest, VisibleColumnsAreEvenAndNeedAColumnWidth)
{
    struct Case {
        int32_t width, fontHeight;
        float scale;
        int32_t columns;
    };
    // Font heights 1 and 0 halve to a column width of 0, which must give no columns rather than a
    // division by zero. A box of 5 pixels is narrower than one column.
    for (const Case& c : { Case { 100, 12, 1.0f, 16 }, Case { 102, 12, 1.0f, 16 }, Case { 100, 12, 0.5f, 32 },
                           Case { 100, 1, 1.0f, 0 }, Case { 100, 0, 1.0f, 0 }, Case { 5, 12, 1.0f, 0 } }) {
        UiScale = c.scale;
        KGUIChatEditBoxFrame* box = Box("Line", c.width, 0);
        box->fontHeight = c.fontHeight;
        // Box has already loaded the frame at font height 12, so the load is fired again to
        // compute the columns from the case's height.
        box->FireEvent(FE_OnLoad, 0, nullptr, 0);
        EXPECT_EQ(box->visibleColumns, c.columns) << c.width << " " << c.fontHeight << " " << c.scale;
    }
}

// The limit counts bytes of markup while the cursor counts shown characters. With limit 8, "<"
// takes 4 and the blank 4 more, so the box is full with the cursor at 2. A limit of 0 lets nothing
// in.
TEST_F(EditBoxTest, TypedTextCountsItsMarkupAgainstTheLimit)
{
    KGUIChatEditBoxFrame* box = Box("Line", 600, 0);
    EXPECT_FALSE(box->InsertTyped("a"));
    EXPECT_EQ(box->GetTextLength(), 0);

    box->maxLength = 8;
    EXPECT_TRUE(box->InsertTyped("<"));
    EXPECT_EQ(Xml(box), "&lt;");
    EXPECT_FALSE(box->InsertTyped("&")) << "&amp; is five more bytes";
    EXPECT_TRUE(box->InsertTyped(" ")) << "a blank is <s/>, four more bytes";
    EXPECT_EQ(Xml(box), "&lt;<s/>");
    EXPECT_EQ(box->cursor, 2);
    EXPECT_FALSE(box->InsertTyped("a"));

    // Text that is too long is refused as a whole here: eleven letters against ten leave the box
    // empty. The single-line box cuts it to fit instead.
    KGUIChatEditBoxFrame* other = Box("Other", 600, 10);
    EXPECT_FALSE(other->InsertTyped("abcdefghijk"));
    EXPECT_EQ(other->GetTextLength(), 0);
    EXPECT_TRUE(other->InsertTyped("abcdefghij"));
    EXPECT_EQ(Xml(other), "abcdefghij");
}

// After "ab d" the cursor is at 4, and two moves left put it at 2, between "ab" and the blank. The
// "c" typed there extends the run before it instead of starting a new element.
TEST_F(EditBoxTest, TypingMergesRunsAndKeepsTheCursor)
{
    KGUIChatEditBoxFrame* box = Box("Line", 600, 100);
    ActivateEditBox(box);
    Type(box, "ab d");
    EXPECT_EQ(Xml(box), "ab<s/>d");
    Key(box, IK_Left);
    Key(box, IK_Left);
    Type(box, "c");
    EXPECT_EQ(Xml(box), "abc<s/>d");
    EXPECT_EQ(box->cursor, 3);
    ASSERT_TRUE(box->rows[0]);
    EXPECT_EQ(box->rows[0]->text, "abc") << "the typed letter joined its run";
    // Enter and tab insert nothing.
    Type(box, "\r\t");
    EXPECT_EQ(box->GetTextLength(), 5);
}

TEST_F(EditBoxTest, TheActiveBoxTakesTheInterfacesInput)
{
    KGUIChatEditBoxFrame* box = Box("Line", 600, 100);
    KGUIChatEditBoxFrame* idle = Box("Idle", 600, 100);
    ActivateEditBox(box);
    SendCharToFocusFrame('a', "a");
    // A chosen candidate goes into the text, but the pinyin string is only on its way to one and
    // must leave the box alone.
    FireImeEvent(IME_CandidateSelect, KString(kCachedWide));
    FireImeEvent(IME_PinYinString, KString("zz"));
    // The cursor is at 3, after "a" and the two bytes of the wide character. One move left crosses
    // both bytes to 1, so the "b" lands between them and "a".
    EXPECT_TRUE(OnUiInput(IK_Left, 1));
    SendCharToFocusFrame('b', "b");
    EXPECT_EQ(Xml(box), std::string("ab") + kCachedWide);
    EXPECT_EQ(box->cursor, 2);
    EXPECT_EQ(Xml(idle), "");
}

TEST_F(EditBoxTest, ShiftMovesSelectAndPlainMovesCollapse)
{
    KGUIChatEditBoxFrame* box = Box("Line", 600, 100);
    ActivateEditBox(box);
    box->InsertTyped("abcdef");
    ASSERT_EQ(box->cursor, 6);
    for (int i = 0; i < 3; ++i)
        Chord(box, IK_Shift, IK_Left);
    EXPECT_TRUE(box->selecting);
    EXPECT_EQ(box->end.cursor, 3);
    // With a selection, a plain arrow goes to the selection's edge on that side and moves no
    // further: Left stops at 3, not 2, and Right below stops at 6.
    Key(box, IK_Left);
    EXPECT_EQ(box->cursor, 3);
    EXPECT_FALSE(box->selecting);

    Key(box, IK_End);
    for (int i = 0; i < 3; ++i)
        Chord(box, IK_Shift, IK_Left);
    Key(box, IK_Right);
    EXPECT_EQ(box->cursor, 6);
    EXPECT_FALSE(box->selecting);

    // A selection made with Shift+Home goes with Backspace.
    Key(box, IK_Left);
    // The cursor is at 5 after the plain Left, so the selection covers 0 to 5 and Backspace leaves
    // only the "f".
    Chord(box, IK_Shift, IK_Home);
    Key(box, IK_Backspace);
    EXPECT_EQ(Xml(box), "f");
    EXPECT_EQ(box->cursor, 0);
}

// The window is 24 / 6 = 4 columns wide. cursorColumn is the place within that window, and scrollX
// is how far the text is shifted, in pixels and never above 0.
TEST_F(EditBoxTest, MovingPastTheLastVisibleColumnScrolls)
{
    KGUIChatEditBoxFrame* box = Box("Line", 24, 100);
    ASSERT_EQ(box->visibleColumns, 4);
    box->InsertTyped(("ab" + std::string(kCachedWide) + "cd").c_str());
    EXPECT_EQ(box->cursorColumn, 4) << "the cursor stays in the window";
    box->CursorHome();
    EXPECT_EQ(box->scrollX, 0);
    box->MoveCursor(false);
    box->MoveCursor(false);
    box->MoveCursor(false);
    EXPECT_EQ(box->cursor, 4) << "a double-byte character as a whole";
    EXPECT_EQ(box->cursorColumn, 4);
    EXPECT_EQ(box->scrollX, 0);
    // The cursor already stands at the window's right edge, so the step to 5 leaves the column at
    // 4 and shifts the text by one column, 6 pixels.
    box->MoveCursor(false);
    EXPECT_EQ(box->cursorColumn, 4);
    EXPECT_EQ(box->scrollX, -6);
    box->CursorEnd();
    // Six columns of text less the four visible ones leave two out of view, or 12 pixels.
    EXPECT_EQ(box->scrollX, -12);
    // Moving back past the window's left edge scrolls back.
    for (int i = 0; i < 5; ++i)
        box->MoveCursor(true);
    EXPECT_EQ(box->cursor, 0);
    EXPECT_EQ(box->cursorColumn, 0);
    EXPECT_EQ(box->scrollX, 0);
    box->MoveCursor(true);
    EXPECT_EQ(box->cursor, 0);
}

// Six letters in four columns put two out of view, for -12, and "gh" adds two more, for -24.
// Markup that yields no element must move neither the cursor nor the text.
TEST_F(EditBoxTest, InsertedMarkupScrollsByWhatWentOutOfView)
{
    KGUIChatEditBoxFrame* box = Box("Line", 24, 100);
    box->InsertMarkup("abcdef");
    EXPECT_EQ(box->cursor, 6);
    EXPECT_EQ(box->cursorColumn, 4);
    EXPECT_EQ(box->scrollX, -12);
    box->InsertMarkup("gh");
    EXPECT_EQ(box->cursor, 8);
    EXPECT_EQ(box->cursorColumn, 4);
    EXPECT_EQ(box->scrollX, -24);
    box->InsertMarkup("<x/>");
    EXPECT_EQ(box->cursor, 8) << "a tag that makes no element";
}

TEST_F(EditBoxTest, OwnCopiesPasteAsMarkupOthersAsText)
{
    KGUIChatEditBoxFrame* box = Box("Line", 600, 200);
    ActivateEditBox(box);
    // A complete link tag becomes a link even through InsertTyped, unlike a lone "<", which is
    // escaped. The box shows "aGob", four characters.
    box->InsertTyped("a<t t=\"Go\" s=\"Walk\"/>b");
    Key(box, IK_Home);
    Chord(box, IK_Shift, IK_End);
    Chord(box, IK_Ctrl, IK_C);
    // One copy fills both clipboards: the box's own gets the markup, and the system's gets the
    // plain text that other programs can read.
    EXPECT_EQ(std::string(EditClipboard.Text()), Xml(box));
    KString system;
    GetClipboardText(system);
    EXPECT_EQ(system, "aGob");

    Key(box, IK_End);
    Chord(box, IK_Ctrl, IK_V);
    int32_t links = 0;
    for (const TTextElement* e = box->rows[0]; e; e = e->next)
        links += e->kind == TTK_Link;
    EXPECT_EQ(links, 2) << Xml(box);
    // The pasted copy adds another four shown characters, and the cursor ends up after them.
    EXPECT_EQ(box->cursor, 8);

    // Backspace takes the pasted link's trailing run, then the link whole.
    Key(box, IK_Backspace);
    Key(box, IK_Backspace);
    // Of the eight characters, the first Backspace took "b" and the second both letters of "Go",
    // because a link can't be left half deleted.
    EXPECT_EQ(box->GetTextLength(), 5);

    // Another program's text, with a double-byte character, goes in as text.
    const std::string foreign = std::string("x<") + kCachedWide;
    SetClipboardText(foreign.c_str());
    Chord(box, IK_Ctrl, IK_V);
    // The foreign text adds four to the five: "x", "<" and the two bytes of the wide character.
    // Its "<" is escaped, so it can't begin a tag.
    EXPECT_EQ(box->GetTextLength(), 9);
    EXPECT_NE(Xml(box).find(std::string("x&lt;") + kCachedWide), std::string::npos) << Xml(box);

    // A paste stops at the limit, never inside a character.
    KGUIChatEditBoxFrame* small = Box("Small", 600, 3);
    ActivateEditBox(small);
    SetClipboardText((std::string("ab") + kCachedWide).c_str());
    Chord(small, IK_Ctrl, IK_V);
    // Room for one byte is left after "ab", and the wide character needs two. A paste keeps the
    // part that fits, where InsertTyped in this kind of box refuses the whole.
    EXPECT_EQ(Xml(small), "ab");
}

TEST_F(EditBoxTest, CutTakesTheSelectionOut)
{
    KGUIChatEditBoxFrame* box = Box("Line", 600, 100);
    ActivateEditBox(box);
    box->InsertTyped("hello");
    Chord(box, IK_Shift, IK_Left);
    Chord(box, IK_Shift, IK_Left);
    Chord(box, IK_Ctrl, IK_X);
    EXPECT_EQ(Xml(box), "hel");
    EXPECT_EQ(std::string(EditClipboard.Text()), "lo");
}

// The result is still markup, so the blank stays <s/>, but an emote turns into its typed command
// and a link into its caption. The link's target is lost.
TEST_F(EditBoxTest, MarkupToEditableShowsEmotesAndLinksAsText)
{
    KGUIChatEditBoxFrame* box = Box("Line", 600, 100);
    KString out;
    box->MarkupToEditable(out, "hi<s/><e i=\"5\"/>");
    EXPECT_STREQ(out.Text(), "hi<s/>/smile");
    box->MarkupToEditable(out, "<t t=\"Go\"/>");
    EXPECT_STREQ(out.Text(), "Go");
    // A tag that never closes gives an empty result, and the "Go" from the call before must not
    // remain in it.
    box->MarkupToEditable(out, "<t");
    EXPECT_STREQ(out.Text(), "");
}

// EditBoxStack remembers the boxes below the active one. Activating b makes a inactive without
// removing it, and when b goes, a gets the focus and the key events back.
TEST_F(EditBoxTest, ActivationMovesDownTheStack)
{
    Listen();
    KGUIChatEditBoxFrame* a = Box("A", 600, 10);
    KGUIChatEditBoxFrame* b = Box("B", 600, 10);
    ActivateEditBox(a);
    EXPECT_TRUE(a->active);
    EXPECT_EQ(FocusFrame, a);
    EXPECT_TRUE(ime.IsImeOpen() && ime.enabled);
    TakeLog();

    ActivateEditBox(b);
    EXPECT_EQ(TakeLog(), (Lines { "EarFE_OnGameEvent Ear 683", "EarFE_OnGameEvent Ear 682" }));
    EXPECT_FALSE(a->active);
    EXPECT_TRUE(b->active);
    EXPECT_EQ(FocusFrame, b);
    EXPECT_TRUE(KeyEventListeners.Contains(b));
    EXPECT_FALSE(KeyEventListeners.Contains(a));
    ActivateEditBox(b);
    EXPECT_EQ(TakeLog(), Lines {}) << "already the active top";

    // Escape takes b off the stack, which leaves a as its one entry, active again.
    Key(b, IK_Escape);
    EXPECT_FALSE(b->active);
    EXPECT_TRUE(a->active);
    EXPECT_EQ(FocusFrame, a);
    EXPECT_EQ(EditBoxStack.Count(), 1);

    // A number box switches the input method off.
    b->kind = EBT_Number;
    // The input method follows the kind of the box on top, so it goes off for the number box and
    // must come back on when the chat line returns to the top.
    ActivateEditBox(b);
    EXPECT_FALSE(ime.IsImeOpen());
    EXPECT_FALSE(ime.enabled);
    DeactivateEditBox(b);
    EXPECT_TRUE(ime.IsImeOpen() && ime.enabled) << "back to the chat line";
    TakeLog();

    // A left click activates; a right press asks for a name only when active.
    a->FireEvent(FE_OnRMDown, 0, nullptr, 0);
    EXPECT_EQ(TakeLog(), Lines { "EarFE_OnGameEvent Ear 626" });
    DeactivateEditBox(a);
    TakeLog();
    a->FireEvent(FE_OnRMDown, 0, nullptr, 0);
    EXPECT_EQ(TakeLog(), Lines {});
    a->FireEvent(FE_OnLMClick, 0, nullptr, 0);
    EXPECT_TRUE(a->active);
}

TEST_F(EditBoxTest, AClickPlacesTheCursorWithinTheText)
{
    KGUIChatEditBoxFrame* box = Box("Line", 600, 100);
    box->x = 100;
    box->y = 50;
    box->InsertTyped("abc<e i=\"5\"/>def");
    // The insertion left the cursor at the end, so it is moved to the start for the clicks to have
    // something to change. The first one, 13 pixels in, gives 13 / 6 = 2.
    box->CursorHome();
    ime.SetCursorPos(100 + 13, 55);
    box->FireEvent(FE_OnLMDown, 0, nullptr, 0);
    EXPECT_EQ(box->cursor, 2);
    // The emote shows as two blanks: its right half puts the cursor after it.
    ime.SetCursorPos(100 + 18 + 10, 55);
    box->FireEvent(FE_OnLMDown, 0, nullptr, 0);
    EXPECT_EQ(box->cursor, 5);
    // The emote covers columns 3 and 4, or pixels 18 to 30, so 37 pixels in is one column into
    // "def".
    ime.SetCursorPos(100 + 30 + 7, 55);
    box->FireEvent(FE_OnLMDown, 0, nullptr, 0);
    EXPECT_EQ(box->cursor, 6) << "inside the run after the emote";
    ime.SetCursorPos(100 + 500, 55);
    box->FireEvent(FE_OnLMDown, 0, nullptr, 0);
    EXPECT_EQ(box->cursor, 8) << "right of the text: the end";
    ime.SetCursorPos(90, 55);
    box->FireEvent(FE_OnLMDown, 0, nullptr, 0);
    EXPECT_EQ(box->cursor, 8) << "outside the frame nothing moves";
}

// The press sets the anchor at 7 / 6 = 1. While the button is held, UpdateAnimation reads the
// mouse and moves the end, here to 25 / 6 = 4, so the selection is "bcd".
TEST_F(EditBoxTest, HoldingTheButtonSelectsWithTheMouse)
{
    KGUIChatEditBoxFrame* box = Box("Line", 600, 100);
    box->InsertTyped("abcdef");
    ActivateEditBox(box);
    ime.SetCursorPos(7, 5);
    box->FireObjectEvent(FE_OnMHLMDown, box);
    EXPECT_TRUE(box->selecting);
    EXPECT_EQ(box->anchor.cursor, 1);
    ime.SetCursorPos(25, 5);
    box->UpdateAnimation(0.02f);
    EXPECT_EQ(box->end.cursor, 4);
    box->FireObjectEvent(FE_OnMHLMUp, box);
    ime.SetCursorPos(31, 5);
    box->UpdateAnimation(0.02f);
    EXPECT_EQ(box->end.cursor, 4) << "released: the end stays";
    Chord(box, IK_Ctrl, IK_C);
    EXPECT_STREQ(EditClipboard.Text(), "bcd");
    // With a selection, Delete removes the selected text, not the character after the cursor, and
    // the cursor goes to where the selection began.
    Key(box, IK_Delete);
    EXPECT_EQ(Xml(box), "aef");
    EXPECT_EQ(box->cursor, 1);
}

/// \name The single-line edit box

class LineBoxTest : public EditBoxTest {
protected:
    KGUIEditBoxFrame* Line(int32_t kind, int32_t maxValue, const char* text = "")
    {
        KGUIEditBoxFrame* box = Box<KGUIEditBoxFrame>("Field", 120, 0);
        box->kind = kind;
        box->maxValue = maxValue;
        // Replaces the limit of 0 given to Box: -1 stands for no limit.
        box->maxLength = -1;
        // Writes the text past all checks, so a case can start from any contents. The cursor
        // doesn't follow such a write, hence the CursorEnd after it.
        box->text = text;
        box->CursorEnd();
        ActivateEditBox(box);
        return box;
    }
};

TEST_F(LineBoxTest, NumberKindsKeepTheirRange)
{
    struct Case {
        int32_t kind, maxValue;
        const char* start;
        int32_t cursor;
        const char* typed;
        const char* result;
    };
    // A key counts only if the whole number it would make is in range, with the digit placed at
    // the cursor: 9 before "12" makes 912, too much for 200 but fine for 1000. A zero with no
    // other digit before it is refused, and a minus goes only at the start of a signed number.
    const Case cases[] = {
        { EBT_Number, 100, "", 0, "100", "100" },
        { EBT_Number, 100, "100", 3, "0", "100" },
        { EBT_Number, 100, "", 0, "0", "" },
        { EBT_Number, 100, "", 0, "a-5", "5" },
        { EBT_Number, 100, "99", 2, "9", "99" },
        { EBT_Number, 200, "12", 0, "9", "12" },
        { EBT_Number, 1000, "12", 0, "9", "912" },
        { EBT_SignNum, 50, "", 0, "-50", "-50" },
        { EBT_SignNum, 50, "-50", 3, "1", "-50" },
        { EBT_SignNum, 50, "5", 1, "-", "5" },
        { EBT_SignNum, 50, "", 0, "0", "" },
        { EBT_SignNum, 50, "-", 1, "0", "-" },
        { EBT_SignNum, 50, "4", 1, "9", "49" },
        { EBT_Plain, 0, "", 0, "a b", "a b" },
    };
    for (const Case& c : cases) {
        KGUIEditBoxFrame* box = Line(c.kind, c.maxValue, c.start);
        // Line leaves the cursor at the end of the text; some cases type in front of it.
        box->cursor = box->cursorColumn = c.cursor;
        Type(box, c.typed);
        EXPECT_EQ(box->text, c.result) << c.kind << " " << c.start << " + " << c.typed;
    }
}

TEST_F(LineBoxTest, ALongDigitStringDoesNotWrapIntoRange)
{
    KGUIEditBoxFrame* box = Line(EBT_Number, 1000);
    // 2^64 + 5 would read as 5 if the reading wrapped.
    EXPECT_FALSE(box->InsertTyped("18446744073709551621"));
    EXPECT_EQ(box->text, "");
    EXPECT_TRUE(box->InsertTyped("999"));
}

// The room is the limit less the bytes already there: 5 - 3 = 2, so "defg" gives "de". A full box
// returns false.
TEST_F(LineBoxTest, InsertionIsCutToTheRoomLeft)
{
    KGUIEditBoxFrame* box = Line(EBT_Plain, 0, "abc");
    box->maxLength = 5;
    EXPECT_TRUE(box->InsertTyped("defg"));
    EXPECT_EQ(box->text, "abcde");
    EXPECT_FALSE(box->InsertTyped("x"));

    box->text = "";
    box->CursorHome();
    // "a" and the wide character fill the three bytes exactly, so the "b" is dropped.
    box->maxLength = 3;
    EXPECT_TRUE(box->InsertTyped((std::string("a") + kCachedWide + "b").c_str()));
    EXPECT_EQ(box->text, (std::string("a") + kCachedWide).c_str());
    box->maxLength = 4;
    box->text = "ab";
    box->CursorEnd();
    box->InsertTyped((std::string("c") + kCachedWide).c_str());
    EXPECT_EQ(box->text, "abc") << "room 2 takes no half character";

    box->MoveCursor(true);
    EXPECT_EQ(box->cursor, 2);
    box->text = (std::string("a") + kCachedWide).c_str();
    box->CursorEnd();
    box->MoveCursor(true);
    EXPECT_EQ(box->cursor, 1) << "back over a double-byte character";
    // The cursor is at 1, between "a" and the wide character, so only the "a" goes.
    Key(box, IK_Backspace);
    EXPECT_EQ(box->text, std::string(kCachedWide).c_str());
    EXPECT_EQ(box->cursor, 0);
    box->MoveCursor(true);
    EXPECT_EQ(box->cursor, 0);

    KGUIEditBoxFrame* password = Line(EBT_Password, 0);
    // A password refuses a blank typed by itself, yet takes one inside a longer string.
    EXPECT_FALSE(password->InsertTyped(" "));
    EXPECT_TRUE(password->InsertTyped("a b"));
    EXPECT_EQ(password->text, "a b");
}

TEST_F(LineBoxTest, DeletingKeepsTheCursorColumnWithinTheLimit)
{
    // The column moves with the cursor, up to the limit: the maximum length,
    // or the visible columns when there is none (-1).
    const std::string wide = std::string("a") + kCachedWide;
    struct Case {
        int32_t maxLength, visible;
        std::string text;
        int32_t cursor, column;
        bool backward;
        int32_t cursorAfter, columnAfter;
    };
    // In every row the column afterwards is the smaller of the new cursor and the limit. For
    // "abcdefgh" with four visible columns, going from 8 to 7 keeps column 4, and with a maximum
    // length of 0 the column is 0 whatever the cursor.
    const Case cases[] = {
        { -1, 20, "abcdef", 6, 6, true, 5, 5 },
        { -1, 20, "abc", 1, 1, false, 1, 1 },
        { -1, 20, wide, 3, 3, true, 1, 1 },
        { -1, 4, "abcdefgh", 8, 4, true, 7, 4 },
        { -1, 4, "abcdefgh", 3, 3, true, 2, 2 },
        { -1, 2, "abcdef", 6, 5, true, 5, 2 },
        { 3, 20, "abc", 3, 3, true, 2, 2 },
        { 0, 20, "abc", 3, 3, true, 2, 0 },
        { -1, 20, "abc", 0, 0, true, 0, 0 },
    };
    for (const Case& c : cases) {
        KGUIEditBoxFrame* box = Line(EBT_Plain, 0, c.text.c_str());
        box->maxLength = c.maxLength;
        box->visibleColumns = c.visible;
        box->cursor = c.cursor;
        box->cursorColumn = c.column;
        Key(box, c.backward ? IK_Backspace : IK_Delete);
        EXPECT_EQ(box->cursor, c.cursorAfter) << c.maxLength << " " << c.text << " at " << c.cursor;
        EXPECT_EQ(box->cursorColumn, c.columnAfter) << c.maxLength << " " << c.text << " at " << c.cursor;
    }

    // Without a limit the same box types and deletes.
    KGUIEditBoxFrame* box = Line(EBT_Plain, 0);
    Type(box, "abc");
    Key(box, IK_Backspace);
    EXPECT_EQ(box->text, "ab");
    EXPECT_EQ(box->cursorColumn, 2);
    Type(box, "d");
    EXPECT_EQ(box->text, "abd");
    EXPECT_EQ(box->cursorColumn, 3);
}

// This box has no selection, so Shift+Left moves like a plain Left, from 3 to 2, and Ctrl+X finds
// nothing to cut. That is why the paste further down lands after "ab".
TEST_F(LineBoxTest, OnlyEditingKeysAndAnAllowedPasteWork)
{
    Listen();
    KGUIEditBoxFrame* box = Line(EBT_Plain, 0, "abcd");
    Key(box, IK_Left);
    Key(box, IK_Home);
    EXPECT_EQ(box->cursor, 3) << "Home does nothing here";
    Chord(box, IK_Shift, IK_Left);
    EXPECT_FALSE(box->selecting);
    Chord(box, IK_Ctrl, IK_X);
    EXPECT_EQ(box->text, "abcd");
    SetClipboardText("xy");
    Chord(box, IK_Ctrl, IK_V);
    EXPECT_EQ(box->text, "abcd");
    // A paste needs this flag; the same chord just before it changed nothing.
    box->pasteAllowed = true;
    Chord(box, IK_Ctrl, IK_V);
    EXPECT_EQ(box->text, "abxycd");
    TakeLog();

    box->FireEvent(FE_OnRMDown, 0, nullptr, 0);
    EXPECT_EQ(TakeLog(), Lines { "EarFE_OnGameEvent Ear 626" });
    // With input off, the box neither asks for a paste name nor takes a typed character, although
    // it is still the active one.
    box->inputEnabled = false;
    box->FireEvent(FE_OnRMDown, 0, nullptr, 0);
    Type(box, "z");
    EXPECT_EQ(TakeLog(), Lines {});
    EXPECT_EQ(box->text, "abxycd");
    KGUIEditBoxFrame* number = Line(EBT_Number, 10);
    number->FireEvent(FE_OnRMDown, 0, nullptr, 0);
    EXPECT_EQ(TakeLog(), (Lines { "EarFE_OnGameEvent Ear 683", "EarFE_OnGameEvent Ear 682" }))
        << "only the activation, no paste name";
}

TEST_F(LineBoxTest, LoadTakesTheVisibleColumnsAsTheLimit)
{
    KGUIEditBoxFrame* box = Box<KGUIEditBoxFrame>("Field", 60, 0);
    // Box set the limit to 0 after its own load, so a second load is needed to see maxLength taken
    // from the 60 / 6 = 10 columns.
    box->FireEvent(FE_OnLoad, 0, nullptr, 0);
    EXPECT_EQ(box->visibleColumns, 10);
    EXPECT_EQ(box->maxLength, 10);
    EXPECT_TRUE(box->clip);
    EXPECT_TRUE(box->inputEnabled);
}

TEST_F(LineBoxTest, APasswordIsDrawnAsAsterisks)
{
    // The asterisk's glyph is told apart by its texture coordinate.
    KChar_Image star {};
    star.advance = star.width = 6;
    star.height = 12;
    star.uLeft = 0.25f;
    star.uRight = star.vBottom = 1;
    // Only the asterisk gets this glyph. The plain box is the counter-check: it must draw three
    // glyphs as well, none of them with this coordinate.
    ime.ftFonts[0].byteMap.Set(uint8_t('*'), star);
    for (const int32_t kind : { EBT_Password, EBT_Plain }) {
        KGUIEditBoxFrame* box = Line(kind, 0, "abc");
        RecordingDrawInterface draw;
        {
            KCanvas canvas(draw, ime);
            box->Draw(&canvas);
            // Text may still be waiting in the canvas, so it is sent to the recorder before the
            // calls are read.
            canvas.Flush();
        }
        int32_t stars = 0, glyphQuads = 0;
        for (const RecordedCall& call : draw.Calls()) {
            if (!call.texture || call.texture->name != "glyphs")
                continue;
            const auto* v = reinterpret_cast<const KScreenVertex*>(call.vertices.Data());
            // The vertices are recorded as raw bytes, so the count is divided by the size of one.
            // Every four make a glyph, and the first carries its left coordinate; 0.25 is exact in
            // a float, so comparing with == works.
            for (int32_t i = 0; i + 3 < call.vertices.Count() / int32_t(sizeof(KScreenVertex)); i += 4) {
                ++glyphQuads;
                stars += v[i].u == 0.25f;
            }
        }
        EXPECT_EQ(glyphQuads, 3) << kind;
        EXPECT_EQ(stars, kind == EBT_Password ? 3 : 0) << kind;
    }
}

/// \name The text area

class TextAreaTest : public EditBoxTest {
protected:
    // Rows abc and de, the cursor at the start.
    KGUITextAreaFrame* Area()
    {
        KGUITextAreaFrame* area = Box<KGUITextAreaFrame>("Area", 600, 0);
        area->height = 10 * area->LineHeight();
        // Has to come before the text, as Box was given a limit of 0.
        area->maxLength = 100;
        area->AppendText("abc<n/>de", area->textColor, area->textColor);
        ActivateEditBox(area);
        return area;
    }
};

// The row break takes no place in the count: cursor 3 is the end of "abc" and 5 the end of "de".
// Down from column 3 is held to the two columns of "de", and Up then keeps that 2 instead of going
// back to 3.
TEST_F(TextAreaTest, UpAndDownKeepTheColumn)
{
    KGUITextAreaFrame* area = Area();
    ASSERT_EQ(area->rows.Count(), 2);
    for (int i = 0; i < 3; ++i)
        Key(area, IK_Right);
    EXPECT_EQ(area->cursorRow, 0);
    EXPECT_EQ(area->cursorColumn, 3);
    Key(area, IK_Down);
    EXPECT_EQ(area->cursorRow, 1);
    EXPECT_EQ(area->cursorColumn, 2);
    EXPECT_EQ(area->cursor, 5);
    Key(area, IK_Up);
    EXPECT_EQ(area->cursorRow, 0);
    EXPECT_EQ(area->cursorColumn, 2);
    Key(area, IK_Up);
    EXPECT_EQ(area->cursor, 2) << "nothing above the first row";

    // Right at a row's end lands after the next row's first character.
    Key(area, IK_Right);
    Key(area, IK_Right);
    EXPECT_EQ(area->cursorRow, 1);
    EXPECT_EQ(area->cursorColumn, 1);
    // From cursor 4 this goes to 3, a place that belongs to the end of the first row and not to
    // column 0 of the second.
    Key(area, IK_Left);
    EXPECT_EQ(area->cursorRow, 0);
    EXPECT_EQ(area->cursorColumn, 3);
}

// A click beyond a row's end puts the cursor at the end of the text with
// column 0, as in a single-line box, where a text area's column says nothing:
// a move from there stays inside the text and ends (it once ran on for ever).
TEST_F(TextAreaTest, AMoveFromAClickBeyondTheTextStaysInsideIt)
{
    KGUITextAreaFrame* area = Area();
    area->SetCursorFromPoint(1000, 0);
    ASSERT_EQ(area->cursor, 5);
    ASSERT_EQ(area->cursorColumn, 0);
    // The click left column 0 with the cursor at 5, which don't agree. Down settles on the text's
    // end, row 1 and column 2, where all three match.
    Key(area, IK_Down);
    EXPECT_EQ(area->cursor, 5);
    EXPECT_EQ(area->cursorRow, 1);
    EXPECT_EQ(area->cursorColumn, 2);
    Key(area, IK_Right);
    EXPECT_EQ(area->cursor, 5) << "nothing after the end";
}

TEST_F(TextAreaTest, TypingAndDeletingReflowTheRows)
{
    // 30 pixels wrap at four columns.
    KGUITextAreaFrame* area = Box<KGUITextAreaFrame>("Area", 30, 100);
    area->height = 5 * area->LineHeight();
    ActivateEditBox(area);
    Type(area, "abcdefgh");
    EXPECT_EQ(Xml(area), "abcdefgh");
    // Eight letters fill two rows of four, and the full second row already opens an empty third.
    // The cursor stays at the end of the second until more is typed.
    EXPECT_EQ(area->rows.Count(), 3);
    EXPECT_EQ(area->cursorRow, 1);
    EXPECT_EQ(area->cursorColumn, 4);
    EXPECT_EQ(area->cursor, 8);
    Key(area, IK_Home);
    EXPECT_EQ(area->cursor, 8) << "Home does nothing in a text area";
    Key(area, IK_Enter);
    EXPECT_EQ(area->GetTextLength(), 8);

    for (int i = 0; i < 4; ++i)
        Key(area, IK_Backspace);
    EXPECT_EQ(Xml(area), "abcd");
    EXPECT_EQ(area->cursor, 4);
    EXPECT_EQ(area->cursorRow, 0);
    // Two moves left of 4 put the cursor at 2, so Delete takes the "c" after it and the cursor
    // stays where it is.
    Key(area, IK_Left);
    Key(area, IK_Left);
    Key(area, IK_Delete);
    EXPECT_EQ(Xml(area), "abd");
    EXPECT_EQ(area->cursor, 2);
}

// In the last visible row, what is there and what comes must fit together: "abc" and "xy" fill the
// five columns, and "xyz" would need a sixth. The byte limit is checked as well.
TEST_F(TextAreaTest, TheLastVisibleRowTakesOnlyWhatFits)
{
    KGUITextAreaFrame* area = Box<KGUITextAreaFrame>("Area", 30, 100);
    area->height = area->LineHeight();
    area->AppendText("abc", area->textColor, area->textColor);
    EXPECT_TRUE(area->CanInsert("xy"));
    EXPECT_FALSE(area->CanInsert("xyz")) << "30 / 6 = 5 columns";
    area->maxLength = 3;
    EXPECT_FALSE(area->CanInsert("x")) << "and the limit still holds";

    // A font too small for a column leaves no room at all.
    area->maxLength = 100;
    area->fontHeight = 1;
    // The height is worked out again after each change of font, so that the area holds the wanted
    // number of rows, first one and then two.
    area->height = area->LineHeight();
    EXPECT_FALSE(area->CanInsert(""));
    area->fontHeight = 12;
    area->height = 2 * area->LineHeight();
    EXPECT_TRUE(area->CanInsert("xyz")) << "not the last visible row";
}

TEST_F(TextAreaTest, TheImeWindowFollowsTheCursorRow)
{
    KGUITextAreaFrame* area = Area();
    KGUIFrame* parent = MakeFrame("Parent");
    parent->x = 200;
    parent->y = 100;
    area->parent = parent;
    area->x = 10;
    area->y = 20;
    for (int i = 0; i < 5; ++i)
        Key(area, IK_Right);
    ASSERT_EQ(area->cursorRow, 1);
    ASSERT_EQ(area->cursorColumn, 2);
    RecordingDrawInterface draw;
    KCanvas canvas(draw, ime);
    area->Draw(&canvas);
    // The parent's place, the area's own and two columns of 6 pixels add up to 222. The row adds
    // one line height to y.
    EXPECT_EQ(ime.imePoint.x, 200 + 10 + 12);
    EXPECT_EQ(ime.imePoint.y, 100 + 20 + area->LineHeight());
}

// The single-line counterpart of the test above: three letters of 6 pixels give 18, and y is just
// the sum of the two frames' places. The text fits in the 120 pixels, so no scrolling comes into
// it.
TEST_F(EditBoxTest, TheCursorFollowsTheImeWindow)
{
    KGUIFrame* parent = MakeFrame("Parent");
    parent->x = 200;
    parent->y = 100;
    KGUIChatEditBoxFrame* box = Box("Line", 120, 100);
    box->parent = parent;
    parent->children.Push(box);
    box->x = 10;
    box->y = 20;
    box->InsertTyped("abc");
    ActivateEditBox(box);
    RecordingDrawInterface draw;
    KCanvas canvas(draw, ime);
    box->Draw(&canvas);
    EXPECT_EQ(ime.imePoint.x, 200 + 10 + 18);
    EXPECT_EQ(ime.imePoint.y, 100 + 20);
}

} // namespace
