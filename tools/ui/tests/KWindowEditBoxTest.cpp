/*
 * Drives an edit box by calling its key, mouse and paint handlers, then compares its text, caret,
 * selection and clipboard with what is expected. Reports from the box reach the journal as "edit"
 * and a number, with 1 for a changed text, or as "owner" entries once an owner is set. Reading
 * Journal() empties it, so each check sees the entries since the last one. The caret counts bytes,
 * so a two-byte character moves it by two. Blinking is tested by setting engine->time by hand.
 */
#include "DialogTesting.h"
#include "KPlatform.h"
#include "KWindowEditBox.h"

#include <algorithm>
#include <cstring>
#include <functional>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Public so that the case tables' key sequences can drive it.
class KWindowEditBoxTest : public DialogTest {
public:
    void SetUp() override
    {
        DialogTest::SetUp();
        edit = Control<KWindowEditBox>("edit", { 10, 10, 100, 20 });
        // Text, clipboard and journal all start empty, so whatever a test finds in them is its own
        // doing. The clipboard lives outside the box and is not renewed with it.
        edit->text.Clear();
        SetClipboardText("");
        Journal();
    }

    // A key as the root delivers it: press, its character, release.
    void Type(char character, int32_t key)
    {
        // The press has to come first: a character that arrives without one is ignored, as a case
        // further down shows. Key and character are separate values, such as 'B' and 'b'.
        edit->KeyDown(key, {});
        edit->KeyType(character, {});
        edit->KeyUp(key, {});
    }

    // Sends no character, so a letter key pressed this way leaves the text alone.
    void Press(int32_t key) { edit->KeyDown(key, {}), edit->KeyUp(key, {}); }

    void Ctrl(int32_t key)
    {
        // Ctrl is held around the whole key press and released last. If it stayed down, the box
        // would refuse the characters typed afterwards.
        edit->KeyDown(IK_Ctrl, {});
        edit->KeyDown(key, {});
        edit->KeyUp(key, {});
        edit->KeyUp(IK_Ctrl, {});
    }

    // Writes the fields directly, so nothing is reported and the caret is not checked: the caller
    // must pass one between 0 and the text's length in bytes.
    void Start(const char* text, int32_t caret)
    {
        edit->text = text;
        edit->caret = caret;
    }

    static std::string Clipboard()
    {
        KString text;
        GetClipboardText(text);
        return text.Text();
    }

    KWindowEditBox* edit { nullptr };
};

TEST_F(KWindowEditBoxTest, CreatedStartsEditingWithRoomFor255Bytes)
{
    EXPECT_TRUE(edit->isEditing);
    EXPECT_EQ(edit->maxLength, 255);
    EXPECT_EQ(edit->caret, 0);
    EXPECT_TRUE(edit->isAcceptsKeyFocus);
}

TEST_F(KWindowEditBoxTest, CaretMovesKeepTwoByteCharactersWhole)
{
    struct Case {
        const char* name;
        int32_t start;
        bool ctrl;
        int32_t key;
        int32_t caret;
    };
    // "ab" space, a two-byte character, space space "cd".
    const char* text = "ab \xB0\xA1  cd";
    // By bytes, the words start at 0, 3 and 7, the pair fills 3 and 4, and the end is 9; a caret
    // at 4 would split the pair. Ctrl+Left skips spaces and then a word, from 7 back to 3.
    // Ctrl+Right skips a word and then its spaces, from 3 on to 7.
    const Case cases[] = {
        { "left over a pair", 5, false, IK_Left, 3 },
        { "right over a pair", 3, false, IK_Right, 5 },
        { "left at the start", 0, false, IK_Left, 0 },
        { "right at the end", 9, false, IK_Right, 9 },
        { "word left from the end", 9, true, IK_Left, 7 },
        { "word left over spaces", 7, true, IK_Left, 3 },
        { "word left to the start", 3, true, IK_Left, 0 },
        { "word right over a word and its spaces", 0, true, IK_Right, 3 },
        { "word right from the pair", 3, true, IK_Right, 7 },
        { "word right to the end", 7, true, IK_Right, 9 },
        { "home", 5, false, IK_Home, 0 },
        { "end", 2, false, IK_End, 9 },
    };
    for (const Case& c : cases) {
        Start(text, c.start);
        // Set by hand, so that each case also shows that a caret key drops the selection, even at
        // either end, where the caret stays put.
        edit->isAllSelected = true;
        // The clock moves on for each case, so a blink time equal to it can only come from this
        // key.
        engine->time += 1;
        c.ctrl ? Ctrl(c.key) : Press(c.key);
        EXPECT_EQ(edit->caret, c.caret) << c.name;
        EXPECT_FALSE(edit->isAllSelected) << c.name;
        EXPECT_TRUE(edit->isCaretShown) << c.name;
        if (c.caret != c.start) {
            EXPECT_EQ(edit->caretBlinkTime, engine->time) << c.name;
        }
    }
    // One check after all the cases: moving the caret reports nothing.
    EXPECT_THAT(Journal(), IsEmpty());
}

TEST_F(KWindowEditBoxTest, EditingKeysChangeTheTextAndReportIt)
{
    // The fields from start to clipboard are the state before the keys, the last three what must
    // follow. An empty notes list demands that nothing is reported.
    struct Case {
        const char* name;
        const char* start;
        int32_t caret;
        bool selectAll;
        int32_t maxLength;
        const char* clipboard;
        // Gets the fixture itself, so a case can use Press, Type and Ctrl or call the box
        // directly.
        std::function<void(KWindowEditBoxTest&)> keys;
        const char* text;
        int32_t caretAfter;
        std::vector<std::string> notes;
    };
    // Typing over a selection reports twice, once for the removal and once for the new character.
    // A paste that does not fit is refused whole, not shortened, but a selection is removed first:
    // with "ab" selected, a limit of 3 and the four bytes of "long", the text ends empty with one
    // report. Without a selection, "ab" stays and nothing is reported.
    const Case cases[] = {
        { "backspace over a pair", "a\xB0\xA1", 3, false, 255, "", [](auto& t) { t.Press(IK_Backspace); }, "a", 1,
          { "edit 1" } },
        { "backspace at the start", "ab", 0, false, 255, "", [](auto& t) { t.Press(IK_Backspace); }, "ab", 0, {} },
        { "delete before a pair", "\xB0\xA1" "b", 0, false, 255, "", [](auto& t) { t.Press(IK_Delete); }, "b", 0,
          { "edit 1" } },
        { "delete at the end", "ab", 2, false, 255, "", [](auto& t) { t.Press(IK_Delete); }, "ab", 2, {} },
        { "delete with all selected", "abc", 1, true, 255, "", [](auto& t) { t.Press(IK_Delete); }, "", 0,
          { "edit 1" } },
        { "typing in the middle", "ac", 1, false, 255, "", [](auto& t) { t.Type('b', 'B'); }, "abc", 2, { "edit 1" } },
        { "typing at maxLength", "abc", 3, false, 3, "", [](auto& t) { t.Type('d', 'D'); }, "abc", 3, {} },
        { "typing a byte above 127", "ab", 2, false, 255, "", [](auto& t) { t.Type(char(0xB0), 'B'); }, "ab", 2,
          {} },
        { "typing over a selection", "abc", 3, true, 255, "", [](auto& t) { t.Type('x', 'X'); }, "x", 1,
          { "edit 1", "edit 1" } },
        { "a character without its key press", "ab", 2, false, 255, "",
          [](auto& t) { t.edit->KeyType('c', {}); }, "ab", 2, {} },
        { "a character while ctrl is down", "ab", 2, false, 255, "",
          [](auto& t) {
              // Ctrl is not released here; the loop clears the flag before the next case.
              t.edit->KeyDown(IK_Ctrl, {});
              t.edit->KeyType('c', {});
          },
          "ab", 2, {} },
        { "paste at the caret", "ad", 1, false, 255, "bc", [](auto& t) { t.Ctrl(IK_V); }, "abcd", 3, { "edit 1" } },
        { "paste too long after select-all", "ab", 2, true, 3, "long", [](auto& t) { t.Ctrl(IK_V); }, "", 0,
          { "edit 1" } },
        { "paste too long", "ab", 2, false, 3, "long", [](auto& t) { t.Ctrl(IK_V); }, "ab", 2, {} },
        { "cut without a selection", "ab", 2, false, 255, "", [](auto& t) { t.Ctrl(IK_X); }, "ab", 2, {} },
        { "cut with all selected", "ab", 2, true, 255, "", [](auto& t) { t.Ctrl(IK_X); }, "", 0, { "edit 1" } },
        { "escape and period", "ab", 1, false, 255, "",
          [](auto& t) {
              t.Press(IK_Escape);
              t.Press(IK_Period);
              t.Press(IK_NumPadPeriod);
          },
          "ab", 1, {} },
    };
    // All cases share one box, so each field that an earlier case may have left changed is set
    // again, isCtrlDown included.
    for (const Case& c : cases) {
        Start(c.start, c.caret);
        edit->isAllSelected = c.selectAll;
        edit->maxLength = c.maxLength;
        edit->isCtrlDown = false;
        SetClipboardText(c.clipboard);
        c.keys(*this);
        EXPECT_STREQ(edit->text.Text(), c.text) << c.name;
        EXPECT_EQ(edit->caret, c.caretAfter) << c.name;
        // Reading the journal here also empties it, which keeps one case's reports out of the
        // next.
        EXPECT_EQ(Journal(), c.notes) << c.name;
    }
}

TEST_F(KWindowEditBoxTest, ADoubleClickSelectsAllAndTheNextCharacterReplacesIt)
{
    edit->text = "old";
    edit->DoubleClick({});
    EXPECT_TRUE(edit->isAllSelected);
    // The caret goes to the end of the text, after its 3 bytes.
    EXPECT_EQ(edit->caret, 3);
    EXPECT_THAT(Journal(), IsEmpty());
    Type('n', 'N');
    EXPECT_STREQ(edit->text.Text(), "n");
    // One report for removing "old", one for inserting "n".
    EXPECT_THAT(Journal(), ElementsAre("edit 1", "edit 1"));

    edit->text.Clear();
    edit->DoubleClick({});
    EXPECT_FALSE(edit->isAllSelected) << "nothing to select";
}

TEST_F(KWindowEditBoxTest, EnterEndsEditingUntilTheBoxIsClickedAgain)
{
    edit->text = "ab";
    edit->caret = 2;
    edit->KeyFocusEnter();
    // Selects the text first, so that Enter can be seen to drop the selection as well.
    edit->DoubleClick({});
    Press(IK_Enter);
    EXPECT_FALSE(edit->isEditing);
    EXPECT_FALSE(edit->isAllSelected);
    EXPECT_FALSE(edit->isHasKeyboardFocus);
    // None of these may have an effect now: the text and the caret stay as they were.
    Type('c', 'C');
    Press(IK_Backspace);
    Press(IK_Left);
    EXPECT_STREQ(edit->text.Text(), "ab");
    EXPECT_EQ(edit->caret, 2);
    // The single entry belongs to Enter; the keys after it reported nothing.
    EXPECT_THAT(Journal(), ElementsAre("edit 7"));

    // A click through the root: pressed, then clicked.
    ClickAt(10 + 10 + 5, 10 + 10 + 5);
    EXPECT_TRUE(edit->isEditing);
    EXPECT_TRUE(edit->isHasKeyboardFocus);
    Type('c', 'C');
    EXPECT_STREQ(edit->text.Text(), "abc");
    std::vector<std::string> notes = Journal();
    // Without the mouse's entering and moving.
    std::erase_if(notes, [](const std::string& n) { return n == "edit 12" || n == "edit 8"; });
    // The first two entries come from the click, the last from the typed character.
    EXPECT_THAT(notes, ElementsAre("edit 10", "edit 2", "edit 1"));
}

TEST_F(KWindowEditBoxTest, CopyNeedsAWholeSelectionWhileEditing)
{
    edit->text = "ab";
    // A known text, so that a refused copy shows as an unchanged clipboard.
    SetClipboardText("before");
    Ctrl(IK_C);
    EXPECT_EQ(Clipboard(), "before");
    edit->DoubleClick({});
    Ctrl(IK_C);
    EXPECT_EQ(Clipboard(), "ab");
    EXPECT_TRUE(edit->isAllSelected) << "copying keeps the selection";

    // Not editing: copy and cut take the whole text, which stays.
    edit->KeyFocusExit();
    // Emptied before the copy and again before the cut, so that the "ab" found afterwards must
    // have been put there by that very key.
    SetClipboardText("");
    Ctrl(IK_C);
    EXPECT_EQ(Clipboard(), "ab");
    SetClipboardText("");
    Ctrl(IK_X);
    EXPECT_EQ(Clipboard(), "ab");
    EXPECT_STREQ(edit->text.Text(), "ab");
    SetClipboardText("zz");
    Ctrl(IK_V);
    EXPECT_STREQ(edit->text.Text(), "ab");
    // Selecting and copying change nothing, and the cut and paste outside editing left the text
    // alone, so there is no report from the whole test.
    EXPECT_THAT(Journal(), IsEmpty());
}

TEST_F(KWindowEditBoxTest, AnOwnerGetsTheUnhandledKeysNotificationsAndFocusChanges)
{
    auto* owner = Control<RecordingOwner>("owner");
    edit->owner = owner;
    // Drops what creating and attaching the owner may have logged.
    Journal();
    Press(IK_Tab);
    Press(IK_A);
    Type('a', 'A');
    Press(IK_MouseWheelUp);
    Press(IK_MouseWheelDown);
    edit->FocusOtherWindow(nullptr);
    // Key 65 comes twice, from Press and from within Type, and just the second is followed by a
    // character and so by "owner 1". The wheel arrives as 14 and 15 instead of as keys. No "edit"
    // entry is left: with an owner set, the reports go there.
    EXPECT_THAT(Journal(), ElementsAre("owner key 9", "owner key 65", "owner key 65", "owner 1", "owner 14",
                                       "owner 15", "owner lostfocus"));

    // Without an owner, Tab goes round the dialog.
    edit->owner = nullptr;
    // Puts the focus back on the box, so that the Tab that follows starts from it.
    edit->ActivateWindow(0);
    Press(IK_Tab);
    EXPECT_EQ(root->focusedWindow, owner);
}

TEST_F(KWindowEditBoxTest, SetTextPullsTheCaretBackAndAlwaysReports)
{
    edit->text = "abcdef";
    edit->caret = 6;
    edit->SetText("abc");
    // The caret was at 6, beyond the new text, and is pulled back to its length.
    EXPECT_EQ(edit->caret, 3);
    edit->SetText("abc");
    edit->Clear();
    EXPECT_EQ(edit->caret, 0);
    // Three calls, three reports, although the second set the same text again.
    EXPECT_THAT(Journal(), ElementsAre("edit 1", "edit 1", "edit 1"));
    EXPECT_STREQ(edit->GetText().Text(), "");
}

TEST_F(KWindowEditBoxTest, ALongTextScrollsToKeepTheCaretInView)
{
    // 12-pixel font: 6 pixels a byte; the box is 100 wide.
    edit->text = "0123456789012345678901234567890123456789";
    edit->caret = 40;
    KCanvas canvas(draw, *client);
    edit->BeforePaint(&canvas, {});
    edit->Paint(&canvas, {});
    // Made 20 high in SetUp, the box has taken the font's height.
    EXPECT_EQ(edit->region.height, 12);
    // The 40 bytes before the caret take 40 * 6 = 240 pixels, so shifting the text by 100 - 240 =
    // -140 puts the caret at the right edge.
    EXPECT_EQ(edit->scrollOffset, 100.0f - 240.0f);
    // The text starts 2 pixels inside the box, on top of the scrolling.
    EXPECT_EQ(edit->textStartPt.x, -140 + 2);

    Press(IK_Home);
    edit->Paint(&canvas, {});
    // With the caret at 0 no shift is needed, and the one from before is given up.
    EXPECT_EQ(edit->scrollOffset, 0.0f);
    EXPECT_EQ(edit->textStartPt.x, 2);
}

TEST_F(KWindowEditBoxTest, TheCaretBlinksOnlyWithTheFocusWhileEditing)
{
    KCanvas canvas(draw, *client);
    // No time has passed since the last blink, so the missing focus is the one thing that can hide
    // the caret here.
    edit->caretBlinkTime = engine->time;
    edit->isCaretShown = true;
    edit->Paint(&canvas, {});
    EXPECT_FALSE(edit->isCaretShown) << "no key focus";

    edit->KeyFocusEnter();
    edit->caretBlinkTime = engine->time;
    edit->Paint(&canvas, {});
    EXPECT_FALSE(edit->isCaretShown) << "too soon to blink";
    // Long enough after the last blink for the caret to switch; the paint then takes the current
    // time as the new starting point.
    engine->time += 0.31f;
    edit->Paint(&canvas, {});
    EXPECT_TRUE(edit->isCaretShown);
    EXPECT_EQ(edit->caretBlinkTime, engine->time);
    // The time passed is now negative. The caret switches at once instead of waiting for the clock
    // to catch up with the stored time.
    engine->time -= 1.0f;
    edit->Paint(&canvas, {});
    EXPECT_FALSE(edit->isCaretShown) << "the clock went back";
}

TEST_F(KWindowEditBoxTest, ClosingForgetsAPendingKeyPress)
{
    // Leaves a press waiting for its character, which without Close would be inserted by the
    // KeyType below.
    edit->KeyDown(IK_A, {});
    edit->Close(false);
    EXPECT_FALSE(edit->isVisible);
    edit->KeyType('a', {});
    EXPECT_STREQ(edit->text.Text(), "");
}

// A glyph is drawn in a cell higher than the font (the box's height), its
// baseline at three quarters of it: the cell is centred on the box and
// drawn whole, so that nothing below the baseline is cut; the caret stays
// inside the box.
TEST_F(KWindowEditBoxTest, TheTextsGlyphCellsAreCentredOnTheBoxAndDrawnWhole)
{
    KFTFont& font = client->ftFonts[0];
    // Cells of 16 on a box of 12 stick out by (16 - 12) / 2 = 2 pixels above and below, hence 8 to
    // 24 around a box from 10 to 22.
    font.cellHeight = 16;
    // The glyphs must be as high as the cell, so each one already in the font is changed too.
    for (auto& node : font.byteMap)
        node.value.height = 16;
    edit->text = "gy";
    edit->caret = 2;
    edit->KeyFocusEnter();
    edit->caretBlinkTime = engine->time;
    // Far enough past the last blink for the single Paint below to switch the caret on.
    engine->time += 0.31f;
    {
        KCanvas canvas(draw, *client);
        edit->BeforePaint(&canvas, {});
        edit->Paint(&canvas, {});
    }
    ASSERT_TRUE(edit->isCaretShown);
    // The box lies from y 10 to 22.
    std::vector<std::string> glyphs;
    for (const RecordedCall& call : draw.Calls()) {
        // The caret is drawn with the font's texture as well, so this filter keeps it along with
        // the glyphs.
        if (call.texture != font.texture || std::strncmp(call.text.Text(), "DrawScreenQuads ", 16) != 0)
            continue;
        // The call keeps its vertices as raw bytes, so their number is the byte count divided by
        // the size of one.
        const auto* vertices = reinterpret_cast<const KScreenVertex*>(call.vertices.Data());
        // Four vertices make a quad; number 0 gives its left and top, number 2 its bottom. The
        // condition leaves out an incomplete quad at the end.
        for (size_t i = 0; i + 3 < size_t(call.vertices.Count()) / sizeof(KScreenVertex); i += 4)
            glyphs.push_back(std::to_string(int(vertices[i].x)) + " " + std::to_string(int(vertices[i].y)) + " to "
                             + std::to_string(int(vertices[i + 2].y)));
    }
    // "g", "y", then the caret at the end (x 10 + 2 + 12 - 12 / 4, by the
    // estimate of 6 pixels a byte).
    EXPECT_THAT(glyphs, ElementsAre("12 8 to 24", "22 8 to 24", "21 10 to 22"));
}
