/*
 * Checks the sizes and the drawn quads of the root's two IME windows, one for the composition and
 * one for the candidates. The tests count quads per frame and compare them with a baseline frame,
 * so one window is hidden while the other is measured.
 */
#include "KUILookAndFeel.h"
#include "KWindowIME.h"
#include "UITesting.h"

class KWindowIMETest : public UITest {
protected:
    void SetUp() override
    {
        UITest::SetUp();
        AddFonts();
        // Both windows come from the root; the fixture only borrows them.
        composition = root->imeCompositionWindow;
        candidates = root->imeCandidateWindow;
        for (KWindowDialogControl* window : { static_cast<KWindowDialogControl*>(composition),
                                              static_cast<KWindowDialogControl*>(candidates) }) {
            window->lookAndFeel->imeFont = FS_Medium;  // 14 high
            window->lookAndFeel->borderSize = 2;
            window->ShowWindow();
        }
    }

    // Draws one frame and answers the number of quads drawn.
    size_t QuadsOfAFrame()
    {
        // Clearing the recorded calls limits the count to this frame; each quad has four vertices.
        draw.ClearCalls();
        DrawFrame();
        return QuadVertices().size() / 4;
    }

    KWindowIMECompositionWindow* composition { nullptr };
    KWindowIMECandidateWindow* candidates { nullptr };
};

TEST_F(KWindowIMETest, AnEmptyCandidateEmptiesTheList)
{
    for (const char* text : { "a", "b", "c", "d", "e" })
        candidates->AddCandidate(text);
    ASSERT_EQ(candidates->candidates.Count(), 5);
    candidates->AddCandidate("");
    EXPECT_EQ(candidates->candidates.Count(), 0);
}

TEST_F(KWindowIMETest, AnEmptyCompositionDrawsOnlyItsBackgroundAtOneFontHeightByTen)
{
    // The candidate window's quads would otherwise be counted too.
    candidates->HideWindow();
    // This baseline has no text; "abc" then adds one quad per letter. The width is ten font
    // heights, 10 * 14 = 140.
    const size_t background = QuadsOfAFrame();
    EXPECT_EQ(composition->region.height, 14);
    EXPECT_EQ(composition->region.width, 140);
    EXPECT_EQ(composition->textStartPt.y, 0);

    composition->SetText("abc");
    EXPECT_EQ(QuadsOfAFrame(), background + 3);
    EXPECT_EQ(composition->region.width, 140) << "the height of any text is the font's";
    EXPECT_FLOAT_EQ(composition->textColor.a, 1.0f);
}

TEST_F(KWindowIMETest, CandidatesBeyondTenAreClippedAtTheWindowsBottom)
{
    composition->HideWindow();
    candidates->SetText("h");
    const size_t withHeader = QuadsOfAFrame();
    EXPECT_EQ(candidates->rowHeight, 14);
    // One header row and ten candidate rows: 11 * 14 = 154.
    EXPECT_EQ(candidates->region.height, 11 * 14);

    for (int i = 0; i < 12; ++i)
        candidates->AddCandidate(i == 3 ? KString("x") : KString("c"));
    // The empty candidate throws away the first twelve, so only the second batch is drawn, at one
    // quad per row.
    candidates->AddCandidate("");
    for (int i = 0; i < 12; ++i)
        candidates->AddCandidate("c");
    EXPECT_EQ(QuadsOfAFrame(), withHeader + 10) << "rows 11 and 12 lie below the window";
}
