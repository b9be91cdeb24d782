/*
 * Checks the dialog controls' behaviour: the tab ring, key focus, notifications, and caption and
 * image placement. Controls are made through the recording dialog, which writes each notification
 * as "<label> <code>" into the journal; reading the journal also empties it, so a test calls
 * Journal() to drop the entries of its own setup. Input goes either through the root, with root
 * coordinates, or straight to a control's handler. The painting tests call BeforePaint, which
 * settles size and caption position, and the last one also paints and reads back the glyph quads.
 */
#include "DialogTesting.h"
#include "KWindowButton.h"
#include "KWindowEditBox.h"

#include <cstring>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using KWindowDialogControlTest = DialogTest;

TEST_F(KWindowDialogControlTest, ControlsAreAnnouncedAndRingedInCreationOrder)
{
    auto* a = Control<KWindowButton>("A");
    auto* b = Control<KWindowButton>("B");
    auto* c = Control<KWindowLabelControl>("C");
    ASSERT_TRUE(a && b && c);
    // Notification 0 comes before the caption is set here, from the control.
    EXPECT_THAT(Journal(), ElementsAre(" 0", " 0", " 0"));
    EXPECT_EQ(a->notifyWindow, dialog);
    EXPECT_EQ(dialog->lastControl, c);
    // The ring is closed both ways: the last control leads to the first, and the first back to the
    // last.
    EXPECT_EQ(a->tabNext, b);
    EXPECT_EQ(b->tabNext, c);
    EXPECT_EQ(c->tabNext, a);
    EXPECT_EQ(a->tabPrev, c);
    EXPECT_EQ(c->tabPrev, b);
    EXPECT_EQ(b->tabPrev, a);

    // A class that is not a dialog control is refused with null, and neither the ring nor the
    // journal may change.
    EXPECT_EQ(dialog->CreateControl(&KWindow::StaticClass(), { 0, 0, 5, 5 }, nullptr), nullptr);
    EXPECT_EQ(dialog->CreateControl(&RecordingWindow::StaticClass(), { 0, 0, 5, 5 }, nullptr), nullptr);
    EXPECT_EQ(dialog->lastControl, c);
    EXPECT_THAT(Journal(), IsEmpty());
}

TEST_F(KWindowDialogControlTest, TabFollowsTheRingOverHiddenControlsAndKeepsTheFocusWhenAloneVisible)
{
    // Labels and an edit box are used because buttons do not handle Tab.
    auto* a = Control<KWindowLabelControl>("A");
    auto* b = Control<KWindowEditBox>("B");
    auto* c = Control<KWindowLabelControl>("C");
    a->ActivateWindow(0);
    a->KeyDown(IK_Tab, {});
    EXPECT_EQ(root->focusedWindow, b);
    b->KeyDown(IK_Tab, {});
    EXPECT_EQ(root->focusedWindow, c);
    c->KeyDown(IK_Tab, {});
    EXPECT_EQ(root->focusedWindow, a);

    // The focus is on A again, so this Tab has to step over the hidden B and reach C.
    b->HideWindow();
    a->KeyDown(IK_Tab, {});
    EXPECT_EQ(root->focusedWindow, c);
    c->HideWindow();
    // With B and C hidden, the search comes round to A itself and has to stop there instead of
    // circling on.
    a->ActivateWindow(0);
    a->KeyDown(IK_Tab, {});
    EXPECT_EQ(root->focusedWindow, a);
    EXPECT_EQ(dialog->activeWindow, a);
}

TEST_F(KWindowDialogControlTest, ControlsAcceptKeyFocusUnlessTheyNeverTakeIt)
{
    auto* button = Control<KWindowButton>("A");
    auto* arrow = Control<KWindowSBButton>("B");
    auto* drop = Control<KWindowComboButton>("C");
    EXPECT_TRUE(button->isAcceptsKeyFocus);
    // The scroll and combo buttons are buttons too but opt out of key focus.
    EXPECT_FALSE(arrow->isAcceptsKeyFocus);
    EXPECT_FALSE(drop->isAcceptsKeyFocus);
    EXPECT_TRUE(button->useLookAndFeel);
    EXPECT_TRUE(button->ignoreDClick);
    EXPECT_EQ(button->imageState, KWindowButton::BI_Default);
    // The image rectangle starts as the control's full size, here the helper's default of 40 x 20.
    EXPECT_EQ(button->imageRect.right, 40);
    EXPECT_EQ(button->imageRect.bottom, 20);
    button->KeyFocusEnter();
    EXPECT_TRUE(button->isHasKeyboardFocus);
    button->KeyFocusExit();
    EXPECT_FALSE(button->isHasKeyboardFocus);
}

TEST_F(KWindowDialogControlTest, ButtonsReportClicksDisabledOrNotAndTwoQuickClicksAreTwoClicks)
{
    auto* button = Control<KWindowButton>("ok", { 20, 20, 40, 20 });
    // Drops the notification sent at creation.
    Journal();
    // The dialog is at 10, 10, so the button covers 30 to 70 by 30 to 50 in root coordinates.
    ClickAt(40, 40);
    ClickAt(40, 40);
    button->isDisabled = true;
    ClickAt(40, 40);
    // Space counts as a click, and like the mouse click before it, it is reported although the
    // button is disabled.
    button->KeyDown(IK_Space, {});
    EXPECT_FALSE(button->KeyDown(IK_Tab, {})) << "buttons leave Tab alone";
    button->RClick({});
    // Only with this flag off is a double click reported as such (11); with it on, the two quick
    // clicks above gave two plain ones.
    button->ignoreDClick = false;
    button->DoubleClick({});
    // 12 and 8 come from the mouse entering and moving with the first click. The four 2s are three
    // mouse clicks and Space; Tab adds nothing.
    EXPECT_THAT(Journal(), ElementsAre("ok 12", "ok 8", "ok 2", "ok 2", "ok 2", "ok 2", "ok 6", "ok 11"));
}

TEST_F(KWindowDialogControlTest, ACheckBoxTogglesBeforeItsClickUnlessDisabled)
{
    auto* box = Control<KWindowCheckBox>("box", { 20, 20, 40, 20 });
    // The mouse is put in place first so that its enter and move notifications can be dropped
    // before the press.
    MoveMouse(40, 40);
    Journal();
    root->OnKey(IK_LeftMouse, kKeyPress);
    root->OnKey(IK_LeftMouse, kKeyRelease);
    EXPECT_TRUE(box->isChecked);
    // The change (1) is reported before the click (2), so a handler of the click already sees the
    // new state.
    EXPECT_THAT(Journal(), ElementsAre("box 1", "box 2"));

    box->isDisabled = true;
    root->OnKey(IK_LeftMouse, kKeyPress);
    root->OnKey(IK_LeftMouse, kKeyRelease);
    EXPECT_TRUE(box->isChecked);
    // Disabled, the box still reports the click, but there is no change before it.
    EXPECT_THAT(Journal(), ElementsAre("box 2"));
}

TEST_F(KWindowDialogControlTest, MouseEnterMoveAndLeaveAreReported)
{
    Control<KWindowLabelControl>("label", { 20, 20, 40, 20 });
    Journal();
    MoveMouse(40, 40);
    MoveMouse(41, 40);
    MoveMouse(200, 150);
    // The first move gives both an enter and a move, the second a move only. The last point is
    // still inside the dialog but off the label, which gives just the leave.
    EXPECT_THAT(Journal(), ElementsAre("label 12", "label 8", "label 8", "label 9"));
}

TEST_F(KWindowDialogControlTest, ALabelTakesItsFontsHeightAndAlignsItsCaption)
{
    struct Case {
        EToolTextAlignment align;
        int32_t x;
    };
    // "abcd" in the 12-pixel font measures 24 wide; the label is 100 wide.
    for (const Case& c : { Case { TA_Left, 7 }, Case { TA_Right, 76 }, Case { TA_Center, 38 } }) {
        // A new label for each case, since BeforePaint changes the label's height and caption
        // start.
        auto* label = Control<KWindowLabelControl>("abcd", { 0, 0, 100, 40 });
        label->textAlign = c.align;
        label->textStartPt = { 7, 9 };
        KCanvas canvas(draw, *client);
        label->BeforePaint(&canvas, {});
        EXPECT_EQ(label->region.height, 13);
        EXPECT_EQ(label->textStartPt.x, c.x) << c.align;
        EXPECT_EQ(label->textStartPt.y, 0);
    }
}

TEST_F(KWindowDialogControlTest, MovingAButtonThroughItsOwnCallsResetsTheImageRectangle)
{
    auto* button = Control<KWindowButton>("b", { 0, 0, 40, 20 });
    // A rectangle unlike the button's size, so that a reset can be told from no change.
    button->imageRect = { 1, 1, 2, 2 };
    button->SetPosition(5, 5);
    // The general SetPosition leaves the rectangle alone; the button's own calls below set it to
    // the full button again.
    EXPECT_EQ(button->imageRect.right, 2);
    button->SetButtonPosition(6, 6);
    EXPECT_EQ(button->imageRect.right, 40);
    button->SetButtonSize(30, 10);
    EXPECT_EQ(button->imageRect.right, 30);
    EXPECT_EQ(button->imageRect.bottom, 10);
}

TEST_F(KWindowDialogControlTest, AButtonImageFromAPathThatNamesNoTextureIsNull)
{
    auto* button = Control<KWindowButton>("b");
    button->SetButtonImage("nowhere.nothing", 2, { 1, 2, 3, 4 });
    ASSERT_EQ(button->btnTexs.Count(), 4);
    EXPECT_EQ(button->btnTexs[2], nullptr);
    // The source rectangle is stored even though no texture was found.
    EXPECT_EQ(button->btnTexels[2].bottom, 4);
    // The four images have indexes 0 to 3, so 4 is ignored and the list does not grow.
    button->SetButtonImage("nowhere.nothing", 4, { 1, 2, 3, 4 });
    EXPECT_EQ(button->btnTexs.Count(), 4);
}

// A glyph is drawn below its pen in a cell higher than the font, its baseline
// at three quarters of it: a caption in a control as high as the font keeps
// its place and is drawn down to its cell's bottom, so that nothing below the
// baseline is cut; it is still cut at the control's right edge.
TEST_F(KWindowDialogControlTest, CaptionsKeepTheirPlaceAndAreDrawnDownToTheirGlyphCellsBottom)
{
    KFTFont& font = client->ftFonts[0];
    font.cellHeight = 16;
    // The height is raised in each glyph as well as in the font, so that cells of 16 stand in
    // controls sized by the 12-high font.
    for (auto& node : font.byteMap)
        node.value.height = 16;
    struct Case {
        const char* name;
        KWindowDialogControl* control;
        int32_t height;
        const char* glyphs;
    };
    // Opaque, because a caption in a transparent colour would draw no quads to check.
    const KColor black { 0, 0, 0, 1 };
    auto* label = Control<KWindowLabelControl>("gy", { 10, 10, 40, 30 });
    label->lookAndFeel->labTextClr = black;
    auto* box = Control<KWindowCheckBox>("gy", { 10, 10, 40, 30 });
    box->lookAndFeel->chkUpImg = { 0, 0, 14, 12 };
    box->lookAndFeel->chkTextClr = black;
    auto* button = Control<KWindowAutoButton>("gy", { 10, 10, 40, 30 });
    button->lookAndFeel->borderSize = 0;
    button->lookAndFeel->abLenMin = 20;
    button->lookAndFeel->abTextClr = black;
    // Each 12 high by the font (the label one more); "gy" measures 12 wide
    // and is drawn 18 wide. The check box's caption starts after its 14-wide
    // image, the button's is centred in its 20.
    for (const Case& c : { Case { "label", label, 13, "10-18 10-26 20-28 10-26" },
                           Case { "check box", box, 12, "24-32 10-26 34-36 10-26" },
                           Case { "button", button, 12, "14-22 10-26 24-30 10-26" } }) {
        draw.ClearCalls();
        {
            KCanvas canvas(draw, *client);
            // Has to come before Paint, as it sets the size and caption start that Paint uses.
            // Painting directly also leaves out the dialog's position, so x starts at the
            // control's own 10.
            c.control->BeforePaint(&canvas, {});
            c.control->Paint(&canvas, {});
        }
        EXPECT_EQ(c.control->region.height, c.height) << c.name;
        std::string glyphs;
        for (const RecordedCall& call : draw.Calls()) {
            // Keeps only quads drawn with the font's texture, leaving out images and backgrounds;
            // 16 is the length of the compared prefix with its space.
            if (call.texture != font.texture || std::strncmp(call.text.Text(), "DrawScreenQuads ", 16) != 0)
                continue;
            const auto* vertices = reinterpret_cast<const KScreenVertex*>(call.vertices.Data());
            // Four vertices make a glyph, and vertices 0 and 2 are its opposite corners. The bound
            // on i + 3 skips an incomplete group at the end.
            for (size_t i = 0; i + 3 < size_t(call.vertices.Count()) / sizeof(KScreenVertex); i += 4)
                glyphs += (glyphs.empty() ? "" : " ") + std::to_string(int(vertices[i].x)) + "-"
                          + std::to_string(int(vertices[i + 2].x)) + " " + std::to_string(int(vertices[i].y)) + "-"
                          + std::to_string(int(vertices[i + 2].y));
        }
        EXPECT_EQ(glyphs, c.glyphs) << c.name;
    }
}
