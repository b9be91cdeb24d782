/*
 * The tests drive a list box and a combo control inside a dialog, with real layout, paint and
 * mouse calls. Rows drawn by the recording subclass and notifications received by the dialog go
 * into one shared journal. Reading the journal also empties it, so each check sees only what
 * happened since the previous read, and set-up ends with a read that discards earlier entries. Row
 * geometry is fixed by the skin, so a mouse y divided by 12, plus the scroll position, gives the
 * expected item. BeforePaint has to run before painting or clicking, because it brings the scroll
 * bar up to date.
 */
#include "DialogTesting.h"
#include "KUILookAndFeel.h"
#include "KWindowButton.h"
#include "KWindowEditBox.h"
#include "KWindowListBox.h"
#include "KWindowScrollBar.h"

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

// Logs each row it is asked to draw: "row <text> <highlighted>".
class RecordingListBox : public KWindowListBox {
    K_CLASS(RecordingListBox, KWindowListBox)
public:
    void DrawItem(const KListBoxItem& item, int32_t width, int32_t height, KCanvas* canvas,
                  bool highlighted) override
    {
        // The row's size follows the highlight flag, so a plain row of the standard skin reads
        // "row a 0 100x12".
        WindowJournal().push_back(std::string("row ") + item.text.Text() + " " + std::to_string(highlighted) + " "
                                  + std::to_string(width) + "x" + std::to_string(height));
    }
};

K_IMPLEMENT_CLASS(RecordingListBox, "KUI", nullptr)

namespace {

// The list skin of the whole tree: FS_Big rows (12 high), a 16-pixel bar.
void SetListSkin(KWindow* window)
{
    window->lookAndFeel->lbFont = FS_Big;
    window->lookAndFeel->sbWidth = 16;
    window->lookAndFeel->sbBtnSize = 16;
    window->lookAndFeel->comboBtnSize = 16;
    window->lookAndFeel->comboListHeight = 60;
    window->lookAndFeel->comboFont = FS_Big;
    // The skin is set on each window's own lookAndFeel, so the scroll bar and its buttons are
    // reached by recursion. Only children are visited: a window that hangs elsewhere, like a
    // combo's list, needs a call of its own.
    for (KWindow* child = window->firstChild; child; child = child->nextSibling)
        SetListSkin(child);
}

} // namespace

class KWindowListBoxTest : public DialogTest {
protected:
    void SetUp() override
    {
        RecordingListBox::StaticClass();
        DialogTest::SetUp();
        // Ten rows of 12 pixels, 100 wide with the bar.
        list = Control<RecordingListBox>("list", { 10, 10, 116, 120 });
        SetListSkin(list);
        Journal();
    }

    void Fill(std::initializer_list<const char*> texts)
    {
        // The second argument is the caption. Left empty, the row shows its text.
        for (const char* text : texts)
            list->AddItem(text, "");
    }

    // One paint of the list alone, the mouse at a point of the list.
    std::vector<std::string> Paint(KPoint mouse = { -1, -1 })
    {
        // BeforePaint comes first because it sets the bar's page size and disabled state, which
        // the tests read afterwards. The default mouse point of (-1, -1) lies outside the list, so
        // no row is highlighted by hovering.
        KCanvas canvas(draw, *client);
        list->BeforePaint(&canvas, mouse);
        list->Paint(&canvas, mouse);
        // A depth of 1 means that every clip region pushed while painting was popped again,
        // leaving just the base one.
        EXPECT_EQ(canvas.ClipDepth(), 1);
        return Journal();
    }

    RecordingListBox* list { nullptr };
};

TEST_F(KWindowListBoxTest, AnEmptyListDrawsNothingAtAllNotEvenItsBackground)
{
    list->lookAndFeel->lbBGImg = { 0, 0, 8, 8 };
    EXPECT_THAT(Paint(), IsEmpty());
    EXPECT_TRUE(QuadVertices().empty());

    // Nor does a list scrolled past its last item.
    Fill({ "a", "b" });
    // Position 2 with two items makes the first visible index equal to the item count, so there is
    // no row to start with.
    list->scrollBar->position = 2;
    // The null canvas adds to the check: the list has to return before it draws anything.
    list->Paint(nullptr, {});
    EXPECT_THAT(Journal(), IsEmpty());
}

TEST_F(KWindowListBoxTest, ThreeItemsInTenRowsDrawThreeRowsAndDisableTheBar)
{
    Fill({ "a", "b", "c" });
    EXPECT_THAT(Paint(), ElementsAre("row a 0 100x12", "row b 0 100x12", "row c 0 100x12"));
    EXPECT_TRUE(list->scrollBar->isDisabled);
    // The page is counted in rows, 120 / 12 = 10. Three items fit in it, so there is nothing to
    // scroll and the bar is disabled.
    EXPECT_FLOAT_EQ(list->scrollBar->pageSize, 10);
    EXPECT_FALSE(QuadVertices().empty()) << "the background";
}

TEST_F(KWindowListBoxTest, TheSelectedRowAndTheRowUnderTheMouseAreHighlighted)
{
    Fill({ "a", "b", "c", "d" });
    list->selected = list->items[0].get();
    // Row "a" is highlighted by the selection and row "c" by the mouse, as 30 / 12 = 2. Both give
    // the same flag.
    EXPECT_THAT(Paint({ 50, 30 }), ElementsAre("row a 1 100x12", "row b 0 100x12", "row c 1 100x12", "row d 0 100x12"));
    // Over the bar there is no row.
    EXPECT_THAT(Paint({ 110, 30 }), Not(Contains("row c 1 100x12")));
}

TEST_F(KWindowListBoxTest, AScrolledListStartsAtThePositionAndStopsBelowTheBottom)
{
    for (int i = 0; i < 30; ++i)
        list->AddItem(std::to_string(i).c_str(), "");
    KCanvas canvas(draw, *client);
    list->BeforePaint(&canvas, {});
    // Thirty items exceed the page of ten, so the bar is enabled. The position is set after
    // BeforePaint and read by Paint.
    ASSERT_FALSE(list->scrollBar->isDisabled);
    list->scrollBar->position = 5;
    list->Paint(&canvas, { -1, -1 });
    const std::vector<std::string> rows = Journal();
    // Rows start at y = 0, 12 and so on up to 120, which makes eleven: items 5 to 15. The next one
    // would start at 132, beyond the bottom.
    ASSERT_EQ(rows.size(), 11u) << "rows 0 to 120 from the top, the last one at the bottom edge";
    EXPECT_EQ(rows.front(), "row 5 0 100x12");
    EXPECT_EQ(rows.back(), "row 15 0 100x12");
    // The hit test adds the scroll position: 13 / 12 = 1, and 1 + 5 = 6. The three points after it
    // miss to the right of the rows, below the list and to its left.
    EXPECT_EQ(list->ItemAt(5, 13), list->items[6].get());
    EXPECT_EQ(list->ItemAt(101, 13), nullptr);
    EXPECT_EQ(list->ItemAt(5, 121), nullptr);
    EXPECT_EQ(list->ItemAt(-1, 13), nullptr);
}

TEST_F(KWindowListBoxTest, ClicksSelectAndReportOnlyANewSelection)
{
    Fill({ "a", "b", "c" });
    KCanvas canvas(draw, *client);
    list->BeforePaint(&canvas, {});
    // Here y = 14 falls in row 1, and so does the 20 of the second click. The third, 100, falls in
    // row 8, where there is no item, so the selection stays as it was.
    list->LMouseDown({ 5, 14 });
    EXPECT_EQ(list->GetSelectedText(), "b");
    EXPECT_THAT(Journal(), ElementsAre("list 1"));
    list->LMouseDown({ 5, 20 });
    EXPECT_THAT(Journal(), IsEmpty()) << "the selected item again";
    list->LMouseDown({ 5, 100 });
    EXPECT_EQ(list->GetSelectedText(), "b") << "below the last item";
    EXPECT_THAT(Journal(), IsEmpty());
    // A double click is reported even though the item is already selected, and with a different
    // number than a new selection.
    list->DoubleClick({ 5, 14 });
    EXPECT_THAT(Journal(), ElementsAre("list 11"));
}

TEST_F(KWindowListBoxTest, ItemsAreFoundByTextAloneAndRemovedOnlyInsideTheList)
{
    list->AddItem("Alpha", "shown");
    list->AddItem("beta", "");
    list->AddItem("alpha", "");
    // The search compares case: "alpha" skips the "Alpha" at index 0 and finds index 2. A caption
    // such as "shown" is not searched.
    EXPECT_EQ(list->FindItem("alpha"), 2);
    EXPECT_EQ(list->FindItem("Alpha"), 0);
    EXPECT_EQ(list->FindItem("shown"), -1);
    EXPECT_EQ(list->GetItemText(1), "beta");
    // An index just past the end gives an empty string, and so does asking for the selected text
    // while nothing is selected.
    EXPECT_EQ(list->GetItemText(3), "");
    EXPECT_EQ(list->GetSelectedText(), "");

    EXPECT_FALSE(list->RemoveItem(-1));
    EXPECT_FALSE(list->RemoveItem(3));
    EXPECT_EQ(list->ItemCount(), 3);
    list->selected = list->items[1].get();
    EXPECT_TRUE(list->RemoveItem(0));
    EXPECT_EQ(list->GetSelectedText(), "beta") << "another item's removal keeps the selection";
    // After the first removal "beta" has moved down to index 0, so this second call removes the
    // selected item itself. The selection must become null then, or it would point at an item that
    // is gone.
    EXPECT_TRUE(list->RemoveItem(0));
    EXPECT_EQ(list->selected, nullptr);
    EXPECT_EQ(list->GetItemText(0), "alpha");
    list->Clear();
    EXPECT_EQ(list->ItemCount(), 0);
    // Adding, removing and clearing items send no notification to the dialog.
    EXPECT_THAT(Journal(), IsEmpty());
}

TEST_F(KWindowListBoxTest, ACaptionIsDrawnInPlaceOfTheText)
{
    list->lookAndFeel->lbTextNormalClr = { 1, 1, 1, 1 };
    // A plain list box is needed here because the recording subclass replaces DrawItem and so
    // produces no glyphs to count.
    auto* plain =
        Cast<KWindowListBox>(dialog->CreateWindow(&KWindowListBox::StaticClass(), { 0, 0, 116, 120 }, nullptr));
    SetListSkin(plain);
    plain->lookAndFeel->lbTextNormalClr = { 1, 1, 1, 1 };
    KCanvas canvas(draw, *client);
    plain->AddItem("a", "four");
    plain->BeforePaint(&canvas, {});
    plain->Paint(&canvas, { -1, -1 });
    // The flush hands the batched quads to the draw device, so they are there when the vertices
    // are counted.
    canvas.Flush();
    const size_t withCaption = QuadVertices().size();
    draw.ClearCalls();
    // With the caption gone the row falls back to its text: one glyph, "a", in place of the four
    // of "four". At four vertices a glyph the difference is 12.
    plain->items[0]->caption.Clear();
    plain->Paint(&canvas, { -1, -1 });
    canvas.Flush();
    EXPECT_EQ(withCaption - QuadVertices().size(), 3u * 4u) << "three glyphs more for the caption";
}

TEST_F(KWindowListBoxTest, ResizingMovesTheBarToTheRightEdge)
{
    list->SetSize(200, 90);
    // The bar keeps its width of 16, so its left edge is 200 - 16 = 184, and it takes the full new
    // height.
    EXPECT_EQ(list->scrollBar->region.x, 184);
    EXPECT_EQ(list->scrollBar->region.height, 90);
}

// ---------------------------------------------------------------------------
// Combo control

class KWindowComboTest : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        // At (20, 20) on the root; the edit box 104 wide, the button 16.
        combo = Control<KWindowComboControl>("combo", { 10, 10, 120, 20 });
        SetListSkin(combo);
        // The list hangs under the root and not under the combo, so the recursion of the call
        // above does not reach it.
        SetListSkin(combo->list);
        for (const char* text : { "alpha", "beta", "gamma" })
            combo->list->AddItem(text, "");
        // The frame lays out the edit box, the button and the list before any test clicks on them.
        DrawFrame();
        Journal();
    }

    bool ListShown() const { return combo->list->isVisible; }

    KWindowComboControl* combo { nullptr };
};

TEST_F(KWindowComboTest, ItsPartsAreMadeAndTheListFloatsHiddenUnderTheRoot)
{
    EXPECT_EQ(combo->editBox->owner, combo);
    EXPECT_EQ(combo->dropButton->combo, combo);
    EXPECT_EQ(combo->list->combo, combo);
    EXPECT_EQ(combo->list->parentWindow, root);
    EXPECT_FALSE(ListShown());
    EXPECT_FALSE(combo->isOpen);
    EXPECT_TRUE(combo->isNoKeyboard);
    auto* fresh = Control<KWindowComboControl>("fresh");
    EXPECT_FALSE(fresh->editBox->isEditing) << "not editable when made";
    EXPECT_EQ(combo->editBox->region.width, 104);
}

TEST_F(KWindowComboTest, OnAComboThatIsNotEditableAClickOnTheEditBoxOpensAndASecondCloses)
{
    ClickAt(25, 25);
    EXPECT_TRUE(combo->isOpen);
    EXPECT_TRUE(ListShown());
    EXPECT_FALSE(combo->editBox->isEditing);
    DrawFrame();
    // The list is placed when a frame is drawn, so this position can only be checked after
    // DrawFrame.
    EXPECT_EQ(combo->list->region.y, 20 + 12) << "under the edit box";
    EXPECT_TRUE(combo->dropButton->isLPressed) << "drawn pressed while open";
    ClickAt(25, 25);
    EXPECT_FALSE(combo->isOpen);
    EXPECT_FALSE(ListShown());
    DrawFrame();
    EXPECT_FALSE(combo->dropButton->isLPressed);
    EXPECT_THAT(Journal(), Contains("combo 10")) << "the edit box's press reaches the dialog as the combo's";
}

TEST_F(KWindowComboTest, ChoosingAnItemFillsTheEditBoxAndClosesTheList)
{
    ClickAt(130, 25);  // the drop button
    ASSERT_TRUE(combo->isOpen);
    DrawFrame();
    Journal();
    // The list's top is at 32, and 14 pixels below it is row 1, "beta". The frame drawn before is
    // what puts the list there.
    ClickAt(30, 32 + 14);
    EXPECT_FALSE(combo->isOpen);
    EXPECT_EQ(combo->editBox->text, "beta");
    EXPECT_THAT(Journal(), Contains("combo 1"));
    EXPECT_FALSE(combo->editBox->isAllSelected) << "only an editable combo selects its text";
    EXPECT_EQ(combo->list->GetSelectedText(), "beta");
}

TEST_F(KWindowComboTest, AnEditableComboSelectsTheChosenTextWholeSoTypingReplacesIt)
{
    combo->isEditable = true;
    ClickAt(25, 25);
    EXPECT_FALSE(combo->isOpen) << "the edit box of an editable combo does not open the list";
    ClickAt(130, 25);
    ASSERT_TRUE(combo->isOpen);
    DrawFrame();
    // Row 2 is hit this time, as 26 / 12 = 2.
    ClickAt(30, 32 + 26);
    EXPECT_EQ(combo->editBox->text, "gamma");
    EXPECT_TRUE(combo->editBox->isEditing);
    EXPECT_TRUE(combo->editBox->isAllSelected);
    // The caret stands behind the last of the five letters of "gamma", with the whole text
    // selected, so the first typed character replaces all of it.
    EXPECT_EQ(combo->editBox->caret, 5);
    combo->editBox->KeyDown(IK_X, {});
    combo->editBox->KeyType('x', {});
    EXPECT_EQ(combo->editBox->text, "x");
}

TEST_F(KWindowComboTest, ClearingEmptiesTheEditBoxAndTheListSilently)
{
    combo->SelectItem(1);
    EXPECT_EQ(combo->editBox->text, "beta");
    // Selecting from code notifies the dialog just as a click does. Clearing, further down, does
    // not.
    EXPECT_THAT(Journal(), ElementsAre("combo 1"));
    EXPECT_EQ(combo->GetItemText(2), "gamma");
    combo->Clear();
    EXPECT_EQ(combo->editBox->text, "");
    EXPECT_EQ(combo->editBox->caret, 0);
    EXPECT_EQ(combo->list->ItemCount(), 0);
    EXPECT_THAT(Journal(), IsEmpty());
}

TEST_F(KWindowComboTest, FocusMovingOutsideTheComboAndItsListClosesIt)
{
    auto* outside = Control<KWindowEditBox>("outside", { 200, 100, 50, 20 });
    struct Case {
        const char* name;
        KWindow* focused;
        bool open;
    };
    const Case cases[] = {
        { "the edit box", combo->editBox, true },
        { "the list", combo->list, true },
        { "the list's bar", combo->list->scrollBar, true },
        { "another control", outside, false },
    };
    for (const Case& c : cases) {
        // Each case starts from an open list, and the close at the end of the pass resets it
        // whatever the outcome was.
        combo->OpenList();
        combo->FocusOtherWindow(c.focused);
        EXPECT_EQ(combo->isOpen, c.open) << c.name;
        combo->CloseList();
    }
    // The drop button also lets the list's bar's arrows keep it open.
    combo->OpenList();
    combo->dropButton->FocusOtherWindow(combo->list->scrollBar->incButton);
    EXPECT_TRUE(combo->isOpen);
    // The same arrow button as above, but given to the combo itself: it accepts the list and its
    // bar, not the bar's own buttons, and so it closes.
    combo->FocusOtherWindow(combo->list->scrollBar->incButton);
    EXPECT_FALSE(combo->isOpen);
}

TEST_F(KWindowComboTest, ClosingTheDialogClosesAnOpenListAndTheComboDestroysItsList)
{
    combo->OpenList();
    dialog->Close(false);
    EXPECT_FALSE(combo->isOpen);
    EXPECT_FALSE(ListShown());

    combo->isEditable = true;
    combo->KeyFocusExit();
    EXPECT_TRUE(combo->isOpen) << "leaving the key focus presses the drop button";
    combo->dropButton->isDisabled = true;
    // A working button would close the open list here, so a list that is still open shows that the
    // press was ignored.
    combo->dropButton->LMouseDown({});
    EXPECT_TRUE(combo->isOpen) << "a disabled button does nothing";

    KWindowComboList* list = combo->list;
    bool listUnderRoot = false;
    for (KWindow* child = root->firstChild; child; child = child->nextSibling)
        listUnderRoot |= child == list;
    // Without this check the loop at the end would also pass if the list had never been a child of
    // the root.
    ASSERT_TRUE(listUnderRoot);
    // The list is a sibling of the dialog's tree, so the combo has to destroy it explicitly.
    // Afterwards the saved pointer is only compared, never followed.
    dialog->DestroyChildWindow(combo);
    for (KWindow* child = root->firstChild; child; child = child->nextSibling)
        EXPECT_NE(child, list);
}
