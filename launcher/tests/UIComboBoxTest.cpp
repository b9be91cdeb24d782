/*
 * Drives a combo box through its own methods and through plat::Driver, which finds it by dialog id
 * 901 and control id 1003. A click on an item's delete mark sends the parent a message with the
 * item's text, and the item goes; a click elsewhere on the row selects it. The Panel parent
 * records those messages, so a test can tell a deletion from a selection. Other cases use a combo
 * without a parent and check hovering, drawing and fonts.
 */
#include "LauncherTestFolder.h"
#include "UIComboBox.h"

namespace {

// The account panel stand-in: records the deleted texts.
class Panel : public plat::Dialog {
public:
    Panel() : plat::Dialog(901) { Show(true); }
    intptr_t WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) override
    {
        // For this message lParam points to a std::string; its text is copied, so the record does
        // not depend on the sender's string afterwards.
        if (message == kComboItemDeleted)
            deleted.push_back(*reinterpret_cast<const std::string*>(lParam));
        return plat::Dialog::WindowProc(message, wParam, lParam);
    }
    std::vector<std::string> deleted;
};

class ComboBoxes : public LauncherTestFolder {
protected:
    void Fill(CUIComboBox& combo, plat::Window* parent)
    {
        // Left 10 and right 210 make the combo 200 wide, the width the drawing test counts from.
        combo.CreateChild(parent, 1003, { 10, 10, 210, 30 });
        combo.Show(true);
        for (const char* account : { "alice", "bob", "carol" })
            combo.AddString(account);
    }
};

TEST_F(ComboBoxes, ClickOnTheDeleteMarkRemovesTheItemAndTellsTheParent)
{
    Panel panel;
    CUIComboBox combo;
    Fill(combo, &panel);
    ASSERT_TRUE(plat::Driver::ComboDeleteMark(901, 1003, 1));
    EXPECT_EQ(panel.deleted, std::vector<std::string> { "bob" });
    ASSERT_EQ(combo.Count(), 2);
    EXPECT_EQ(combo.ItemText(0), "alice");
    EXPECT_EQ(combo.ItemText(1), "carol");
    // Deleting a row selects nothing, so the edit text stays empty.
    EXPECT_EQ(combo.Text(), "");
}

TEST_F(ComboBoxes, ClickElsewhereOnAnItemSelectsIt)
{
    Panel panel;
    CUIComboBox combo;
    Fill(combo, &panel);
    ASSERT_TRUE(plat::Driver::ComboPick(901, 1003, 2));
    EXPECT_TRUE(panel.deleted.empty());
    EXPECT_EQ(combo.Count(), 3);
    EXPECT_EQ(combo.CurSel(), 2);
    EXPECT_EQ(combo.Text(), "carol");
    EXPECT_EQ(combo.HotItem(), 2);
}

TEST_F(ComboBoxes, DeleteMarkWithoutParentShowsTheSystemBoxAndKeepsTheItem)
{
    CUIComboBox combo;
    combo.Move({ 0, 0, 200, 20 });
    combo.AddString("alice");
    combo.OpenList();
    // In a combo 200 wide the mark starts at 200 - 26 = 174, so x 195 hits it; 5 pixels below the
    // edit part is the first row.
    combo.MoveCursor({ 195, combo.EditHeight() + 5 });
    combo.ClickList();
    EXPECT_EQ(combo.Count(), 1);
    ASSERT_EQ(plat::TheDialogModel().MessageBoxes().size(), 1u);
    // The box holds GBK bytes, so they are converted before the comparison with the UTF-8 literal.
    EXPECT_EQ(plat::ConvertText(plat::TheDialogModel().MessageBoxes()[0], plat::CodePage::Gbk, plat::CodePage::Utf8),
              "\xE6\x8E\xA5\xE6\x94\xB6\xE7\xA8\x8B\xE5\xBA\x8F\xE6\xB2\xA1\xE6\x9C\x89\xE8\xBF\x90\xE8\xA1\x8C!");
}

TEST_F(ComboBoxes, HotItemFollowsTheMouseAndResetsWhenTheListOpens)
{
    Panel panel;
    CUIComboBox combo;
    Fill(combo, &panel);
    combo.OpenList();
    EXPECT_EQ(combo.HotItem(), 0);
    // Two row heights and 3 pixels below the edit part is the third row, index 2.
    combo.MoveCursor({ 50, combo.EditHeight() + combo.ItemHeight() * 2 + 3 });
    EXPECT_EQ(combo.HotItem(), 2);
    EXPECT_EQ(combo.PreviousHotItem(), 0);
    // The mark shows for the hot row even with the mouse at x 50, well left of the mark itself.
    EXPECT_TRUE(combo.DeleteMarkShown());

    plat::Canvas canvas;
    combo.DrawListItem(2, canvas);
    ASSERT_EQ(canvas.Items().size(), 4u);
    EXPECT_EQ(canvas.Items()[0].color, plat::MakeArgb(255, 44, 133, 243));
    EXPECT_EQ(canvas.Items()[3].image, "PNG 192");
    EXPECT_EQ(canvas.Items()[3].target.left, 200 - 26);
    combo.CloseList();
    combo.MoveCursor({ 50, 5 });
    combo.OpenList();
    // The last hot row was 2; opening again must start from 0.
    EXPECT_EQ(combo.HotItem(), 0);
}

TEST_F(ComboBoxes, EditFontSizeZeroKeepsTheSizeAndTakesTheFace)
{
    CUIComboBox combo;
    combo.SetEditFont(120, "Arial");
    combo.SetEditFont(0, "Times New Roman");
    EXPECT_EQ(combo.EditFontSize(), 120);
    // Size 120 gives height 16; a size of zero or below leaves that height alone.
    EXPECT_EQ(combo.EditFont(), (plat::Font { "Times New Roman", 16, 400 }));
    combo.SetEditFont(-5, "Tahoma");
    EXPECT_EQ(combo.EditFont().height, 16);
}

TEST_F(ComboBoxes, ArrowLightsUpOverTheRight26Pixels)
{
    CUIComboBox combo;
    combo.Move({ 0, 0, 200, 20 });
    for (int32_t x : { 10, 180 }) {
        combo.MoveCursor({ x, 5 });
        plat::Canvas canvas;
        combo.PaintFace(canvas);
        ASSERT_EQ(canvas.Items().size(), 2u);
        EXPECT_EQ(canvas.Items()[0].color, 0xFFFFFFFFu);
        EXPECT_EQ(canvas.Items()[1].image, "BITMAP 189");
        // The arrow area starts at 200 - 26 = 174: x 10 draws from the image's left edge, x 180
        // from half the button's width.
        EXPECT_EQ(canvas.Items()[1].source.left, x == 180 ? combo.ButtonRect().Width() / 2 : 0) << x;
    }
}

TEST_F(ComboBoxes, SelectionBeforeTheListWasShownDeletesNothing)
{
    Panel panel;
    CUIComboBox combo;
    Fill(combo, &panel);
    // The list was never opened here, so this selection must not pass for a click on a delete
    // mark.
    combo.SetCurSel(0);
    EXPECT_EQ(combo.Count(), 3);
    EXPECT_TRUE(panel.deleted.empty());
}

} // namespace
