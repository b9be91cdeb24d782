// The TTextFrame functions on real rich-text frames: loading and appending,
// scrolling by rows, the row counts, sizing by rows, single-row mode and the
// functions link actions may call.
#include "FrameScriptFixture.h"
#include "TempFolder.h"

namespace {

// Gives each test a rich-text frame, reachable as T in scripts and as text in C++, and an ordinary
// frame called Plain for the class checks. Its own setup runs inside that of the base fixture:
// base first on the way in, base last on the way out.
class TTextFrameScriptTest : public FrameScriptTest {
protected:
    void SetUp() override
    {
        FrameScriptTest::SetUp();
        AddFixedFont();
        text = Make<KGUITTextFrame>("T");
        // Wide enough to keep the short test texts on one row each; the wrapping test narrows it
        // to 12.
        text->width = 600;
        // The line height is the font height plus 2, so 14 pixels here. The tests rely on that
        // sum: 14 gives rows of 16, and -2 gives 0.
        text->fontHeight = 12;
        text->Init();
        Make("Plain");
    }
    void TearDown() override
    {
        // The list is global, and LinkFunctionsAreListedOnce expects to find it empty.
        LinkActionList.Empty();
        FrameScriptTest::TearDown();
    }

    // Rows a, b, c and an empty fourth, two of them visible.
    void ThreeRows()
    {
        // Exactly two rows high, 28 pixels, which puts the last useful start row at 1 for three
        // rows of text.
        text->height = 2 * text->LineHeight();
        Lua("for _, t in ipairs({ 'a', 'b', 'c' }) do TTextFrame.appendText(T, t, 1, 1, 1, 0, 0, 0) end");
        // Each append closes its row and opens an empty one, so three texts leave four rows. A
        // failed ASSERT returns from this helper alone, and the calling test carries on.
        ASSERT_EQ(text->rows.Count(), 4);
    }

    KGUITTextFrame* text { nullptr };
};

TEST_F(TTextFrameScriptTest, OnlyRichTextFramesAnswer)
{
    for (const ScriptRow& row : TTextFrameScriptRows()) {
        // This function takes a function name in place of a frame, so a wrong first argument has
        // no meaning for it.
        if (std::string(row.name) == "TTextFrame.addFunction")
            continue;
        // The string 'T' is the name of a real rich-text frame; it must not be accepted in place
        // of the frame itself.
        for (const char* first : { "nil", "Plain", "'T'" }) {
            // Seven further arguments fill the longest list, that of loadText and appendText, so a
            // call is turned down for its frame and not for a missing value.
            const std::string call = std::string(row.name) + "(" + first + ", 'x', 1, 1, 1, 1, 1, 1)";
            EXPECT_EQ(Run("return " + call), Results {}) << call;
        }
    }
    EXPECT_EQ(Run("return TTextFrame.getTotalRows(T)"), Results { "0" });
}

TEST_F(TTextFrameScriptTest, ScrollingStopsAtTheLastRowsWithText)
{
    ThreeRows();
    // The empty last row is left out of the total: four rows are stored and 3 are reported.
    EXPECT_EQ(Run("return TTextFrame.getTotalRows(T), TTextFrame.getVisRows(T)"), (Results { "3", "2" }));
    EXPECT_EQ(Run("return TTextFrame.isEnd(T)"), Results { "false" });
    // The scroll call stands first in the list, so the start line is read after the step.
    EXPECT_EQ(Run("return TTextFrame.scrollDown(T), TTextFrame.getDispStartLine(T)"), (Results { "true", "1" }));
    EXPECT_EQ(Run("return TTextFrame.scrollDown(T), TTextFrame.getDispStartLine(T)"), (Results { "false", "1" }));
    // The results of the two directions do not mirror each other: scrollDown gave true for the
    // step from 0 to 1, while scrollUp gives false for the step back from 1 to 0. A false from
    // scrollUp therefore doesn't mean that the text stood still.
    EXPECT_EQ(Run("return TTextFrame.scrollUp(T), TTextFrame.getDispStartLine(T)"), (Results { "false", "0" }));
    EXPECT_EQ(Run("return TTextFrame.scrollUp(T)"), Results { "false" });
    Lua("TTextFrame.scrollDownEnd(T)");
    EXPECT_EQ(Run("return TTextFrame.getDispStartLine(T), TTextFrame.isEnd(T)"), (Results { "1", "true" }));
    Lua("TTextFrame.scrollUpBegin(T)");
    EXPECT_EQ(text->startRow, 0);

    // A line height of 0 divides nothing.
    text->fontHeight = -2;
    EXPECT_EQ(Run("return TTextFrame.scrollDown(T), TTextFrame.getVisRows(T)"), (Results { "false", "0" }));
    Lua("TTextFrame.scrollDownEnd(T)");
    EXPECT_EQ(text->startRow, 0);
}

TEST_F(TTextFrameScriptTest, AStartLinePastTheEndShowsTheLastRows)
{
    text->height = 4 * text->LineHeight();
    Lua("TTextFrame.loadText(T, 'r0<n/>r1<n/>r2<n/>r3<n/>r4<n/>r5<n/>r6<n/>r7<n/>r8<n/>r9', 1, 1, 1, 0, 0, 0)");
    // Nine breaks separate ten rows; unlike appendText, loadText adds no empty row after the text.
    ASSERT_EQ(text->rows.Count(), 10);
    // 99 is past the end, so the start falls back to the last full view: 10 rows less 4 visible is
    // 6.
    EXPECT_EQ(Run("return TTextFrame.setDispStartLine(T, 99), TTextFrame.getDispStartLine(T)"),
              (Results { "false", "6" }));
    // Row 9 exists and is taken as it is, though just one row is then left to show. The limit of 6
    // applies to numbers past the end, not to this one.
    EXPECT_EQ(Run("return TTextFrame.setDispStartLine(T, 9), TTextFrame.getDispStartLine(T)"),
              (Results { "true", "9" }));
    EXPECT_EQ(Run("return TTextFrame.setDispStartLine(T, -3), TTextFrame.getDispStartLine(T)"),
              (Results { "false", "0" }));
}

TEST_F(TTextFrameScriptTest, HeightsCountWholeRows)
{
    text->fontHeight = 14;
    KGUIFrame* root = Make(kRootFrameName);
    SetRootFrame(root);
    // Parent and child are linked by hand in both directions, so that the frame hangs under the
    // root when setHigh lays it out.
    text->parent = root;
    root->children.Push(text);
    Lua("TTextFrame.setHigh(T, 5)");
    // Five rows of 14 + 2 pixels are 80. The same row height gives 48 for three rows below, and 80
    // / 16 gives back 5 visible rows.
    EXPECT_EQ(text->height, 80);
    EXPECT_EQ(text->pixelHeight, 80) << "laid out";
    EXPECT_EQ(Run("return TTextFrame.getHigh(T, 3), TTextFrame.getVisRows(T)"), (Results { "48", "5" }));
}

TEST_F(TTextFrameScriptTest, TextIsLoadedAppendedAndCleared)
{
    Lua("TTextFrame.loadText(T, 'abc', 1, 0, 0, 0, 0, 1)");
    EXPECT_EQ(Run("return TTextFrame.getShowColNum(T)"), Results { "3" });
    ASSERT_NE(text->rows[0], nullptr);
    // The first three numbers are the primary colour and the last three the secondary one. Alpha
    // is not passed and comes out as 1.
    EXPECT_EQ(text->rows[0]->primary.r, 1.0f);
    EXPECT_EQ(text->rows[0]->secondary.b, 1.0f);
    EXPECT_EQ(text->rows[0]->secondary.a, 1.0f);
    Lua("TTextFrame.loadText(T)");
    // A load without text or colours must be harmless and leaves a single row.
    EXPECT_EQ(text->rows.Count(), 1);
    Lua("TTextFrame.appendText(T, 'ab', 1, 1, 1, 1, 1, 1) TTextFrame.appendText(T, 'cd', 1, 1, 1, 1, 1, 1)");
    EXPECT_EQ(Run("return TTextFrame.getTotalRows(T)"), Results { "2" });
    Lua("TTextFrame.clear(T)");
    EXPECT_EQ(Run("return TTextFrame.getTotalRows(T), TTextFrame.getShowColNum(T)"), (Results { "0", "0" }));

    TempFolder folder;
    folder.Write("quest.txt", "x<s/>y");
    Lua("TTextFrame.loadFile(T, '" + folder.Path("quest.txt") + "', 1, 1, 1, 1, 1, 1)");
    EXPECT_EQ(text->GetXml(false, 0, 99, true), "x<s/>y");
    Lua("TTextFrame.loadFile(T, '" + folder.Path("missing.txt") + "', 1, 1, 1, 1, 1, 1)");
    // A file that can't be read keeps the text already loaded instead of emptying the frame.
    EXPECT_EQ(text->GetXml(false, 0, 99, true), "x<s/>y");
}

TEST_F(TTextFrameScriptTest, ASingleRowFrameNeverWraps)
{
    text->width = 12;
    // One column fits: a row per letter and an empty last row.
    Lua("TTextFrame.appendText(T, 'abcdef', 1, 1, 1, 1, 1, 1)");
    EXPECT_EQ(text->rows.Count(), 7);
    // Single-row mode is set before the text is appended. The six letters then stay on one row,
    // and no empty row follows, unlike the seven rows above.
    Lua("TTextFrame.clear(T) TTextFrame.setSingleRow(T) TTextFrame.appendText(T, 'abcdef', 1, 1, 1, 1, 1, 1)");
    EXPECT_EQ(text->rows.Count(), 1);
    EXPECT_EQ(Run("return TTextFrame.getShowColNum(T)"), Results { "6" });
}

TEST_F(TTextFrameScriptTest, LinkFunctionsAreListedOnce)
{
    Lua("TTextFrame.addFunction('Open') TTextFrame.addFunction('Open') TTextFrame.addFunction('Shut')");
    // The repeated 'Open' is dropped, and the list keeps the order of adding, which puts 'Shut' at
    // index 1.
    ASSERT_EQ(LinkActionList.Count(), 2);
    EXPECT_EQ(LinkActionList[1], "Shut");
}

TEST_F(TTextFrameScriptTest, EveryRowHasACase)
{
    // Compares the function table with the cases in this source file, so a function added to the
    // table needs a case here. The file name is a plain string and must follow a rename.
    EXPECT_EQ(RowsWithoutACase({ ScriptCaseFile("TTextFrameScriptTest.cpp") }, { TTextFrameScriptRows() }),
              Results {});
}

} // namespace
