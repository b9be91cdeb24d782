/*
 * Checks how a one-line edit centres its text by giving the spare height to margins above and
 * below, and how it paints them. Margins are relative to the window, the proposed text area is in
 * screen coordinates.
 */
#include "CenteredEdit.h"

#include <gtest/gtest.h>

TEST(CenteredEdit, MarginsLeaveOneLineInTheMiddle)
{
    // A 100 x 30 window with a 2-pixel border and a 16-pixel line.
    CenteredEdit edit;
    plat::Rect window { 300, 200, 400, 230 };
    plat::Rect client { 302, 202, 398, 228 };
    plat::Rect proposed = client;
    edit.CalcFrame(window, client, 16, proposed);
    // offset (26 - 16) / 2 = 5
    EXPECT_EQ(edit.UpperMargin(), (plat::Rect { 2, 2, 98, 7 }));
    EXPECT_EQ(edit.LowerMargin(), (plat::Rect { 2, 23, 98, 28 }));
    // The text area starts at 202 + 5 = 207, is 16 high and loses 2 more pixels at each side.
    EXPECT_EQ(proposed, (plat::Rect { 304, 207, 396, 223 }));

    edit.SetMarginColor(0xFF102030);
    plat::Canvas canvas;
    edit.PaintFrame(canvas);
    ASSERT_EQ(canvas.Items().size(), 2u);
    EXPECT_EQ(canvas.Items()[0].target, edit.LowerMargin());
    EXPECT_EQ(canvas.Items()[1].color, 0xFF102030u);
}

TEST(CenteredEdit, DialogCodeQueryComputesTheMarginsOnce)
{
    CenteredEdit edit;
    EXPECT_TRUE(edit.UpperMargin().Empty());
    edit.SetFontHeight(10);
    edit.OnGetDialogCode({ 0, 0, 50, 24 }, { 1, 1, 49, 23 });
    // (22 - 10) / 2 = 6 below the top at 1 gives 7; a second computation with height 2 would give
    // 11.
    EXPECT_EQ(edit.UpperMargin(), (plat::Rect { 1, 1, 49, 7 }));
    edit.SetFontHeight(2);
    edit.OnGetDialogCode({ 0, 0, 50, 24 }, { 1, 1, 49, 23 });
    EXPECT_EQ(edit.UpperMargin(), (plat::Rect { 1, 1, 49, 7 }));
}
