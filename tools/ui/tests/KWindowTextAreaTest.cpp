/*
 * Tests a multi-line text control by calling its handlers directly and checking its lines, caret
 * and painted quads. AddText turns text into entries of lines, wrapped by columns; the arrow keys
 * move the caret over those entries, while typed characters go to a separate buffer and share only
 * caretIndex with them. BeforePaint works out columns and the character size, so tests that need
 * these without painting set them by hand.
 */
#include "DialogTesting.h"
#include "KUILookAndFeel.h"
#include "KWindowScrollBar.h"
#include "KWindowTextArea.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

class KWindowTextAreaTest : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        area = Control<KWindowTextAreaControl>("area", { 0, 0, 100, 50 });
        area->text.Clear();
        area->lookAndFeel->sbWidth = 16;
        // Drops the entries made so far, so the click test can expect exactly one.
        Journal();
    }

    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        for (const KString& line : area->lines)
            lines.emplace_back(line.Text(), size_t(line.Length()));
        return lines;
    }

    // Lines to move over, editing; the caret at the start.
    void Start(const char* text, bool wrap)
    {
        area->lines.Empty();
        area->AddText(text, wrap);
        // KeyDown refuses the arrows unless editing is on. The caret is zeroed afterwards, so a
        // walk starts at 0:0 whatever gaining the focus did to it.
        area->KeyFocusEnter();
        area->caretColumn = area->caretIndex = area->caretLine = area->caretY = 0;
    }

    // "1:0 @4" means the start of the second line, at index 4; one comparison thus catches the
    // index drifting from line and column.
    std::string Caret() const
    {
        return std::to_string(area->caretLine) + ":" + std::to_string(area->caretColumn) + " @"
            + std::to_string(area->caretIndex);
    }

    KWindowTextAreaControl* area { nullptr };
};

TEST_F(KWindowTextAreaTest, AddedTextSplitsAfterEachLineEndAndWrapsWithoutCuttingACharacter)
{
    struct Case {
        const char* name;
        const char* text;
        bool wrap;
        std::vector<std::string> lines;
    };
    // Literals are split after \xA1 because a hex escape takes in all hex digits that follow; an
    // unsplit d would become part of it.
    const Case cases[] = {
        { "two lines", "a\r\nb", false, { "a\r\n", "b" } },
        { "a trailing line end", "a\r\n", false, { "a\r\n", "" } },
        { "line ends only", "\r\n\r\n", false, { "\r\n", "\r\n", "" } },
        { "nothing", "", true, {} },
        { "long lines stay whole without wrapping", "abcdefghij", false, { "abcdefghij" } },
        { "ten bytes in fours", "abcdefghij", true, { "abcd", "efgh", "ij" } },
        { "a pair moves whole", "abc\xB0\xA1"
                                "defgh",
          true, { "abc", "\xB0\xA1"
                         "de", "fgh" } },
        { "the line end does not count", "abcd\r\nxy", true, { "abcd\r\n", "xy" } },
        { "the line end stays on the last line", "abcdefgh\r\n", true, { "abcd", "efgh\r\n", "" } },
        { "a bare line end is kept", "\r\n", true, { "\r\n", "" } },
        { "pairs only", "\xB0\xA1\xB0\xA1\xB0\xA1", true, { "\xB0\xA1\xB0\xA1", "\xB0\xA1" } },
        { "a stray lead byte at the end", "abcd\xB0", true, { "abcd", "\xB0" } },
    };
    // A piece takes at most 4 bytes besides its line end. After "abc" the lead byte would be the
    // fourth, so the piece closes at 3 and the pair opens the next.
    area->columns = 4;
    for (const Case& c : cases) {
        area->lines.Empty();
        area->AddText(c.text, c.wrap);
        EXPECT_THAT(Lines(), ElementsAreArray(c.lines)) << c.name;
    }

    // Later text goes on in new lines.
    area->lines.Empty();
    area->AddText("ab", false);
    area->AddText("cd\r\n", false);
    EXPECT_THAT(Lines(), ElementsAre("ab", "cd\r\n", ""));
}

TEST_F(KWindowTextAreaTest, AControlTooNarrowForACharacterStillWrapsOneCharacterToAPiece)
{
    // None of these widths holds a two-byte character, yet a piece must be able to take one, or
    // wrapping would make no headway.
    for (int32_t columns : { 0, 1, -2 }) {
        area->columns = columns;
        area->lines.Empty();
        area->AddText("a\xB0\xA1"
                      "b",
                      true);
        for (const std::string& line : Lines())
            EXPECT_LE(line.size(), 2u) << columns;
        // The length limit alone would miss a lost or repeated byte; joining the pieces again
        // shows it.
        std::string joined;
        for (const std::string& line : Lines())
            joined += line;
        EXPECT_EQ(joined, "a\xB0\xA1"
                          "b")
            << columns;
    }
}

TEST_F(KWindowTextAreaTest, TypingFillsTheBufferButNotTheLines)
{
    area->AddText("shown", false);
    for (char c : std::string("hi!"))
        area->KeyType(c, {});
    area->KeyType('\t', {});
    // -80 is the byte 0xB0 as a signed char; like the tab, it neither enters the buffer nor moves
    // the index.
    area->KeyType(-80, {});
    EXPECT_EQ(std::string(area->textBuffer.Text()), "hi!");
    EXPECT_EQ(area->caretIndex, 3);
    EXPECT_THAT(Lines(), ElementsAre("shown"));

    // The arrows move the index over the lines, past what the buffer holds.
    area->caretIndex = 10;
    // With 3 characters held and the index at 10, the character is appended and the index returns
    // to the new length, 4.
    area->KeyType('x', {});
    EXPECT_EQ(std::string(area->textBuffer.Text()), "hi!x");
    EXPECT_EQ(area->caretIndex, 4);
}

TEST_F(KWindowTextAreaTest, TheArrowsMoveTheCaretOverLineEndsAndWrappedPieces)
{
    area->columns = 4;
    area->charHeight = 12;
    struct Step {
        int32_t key;
        const char* caret;
    };
    // Wrapped text steps from 0:3 straight to 1:0: 0:4 would be the same index 4, so that position
    // is skipped.
    const auto walk = [&](const char* text, bool wrap, std::initializer_list<Step> steps) {
        Start(text, wrap);
        for (const Step& step : steps) {
            // Time advances and the caret is hidden before each key, so the checks pass only if
            // that key showed the caret and reset its blink time, even where it could not move.
            engine->time += 1;
            area->isCaretShown = false;
            EXPECT_TRUE(area->KeyDown(step.key, {}));
            EXPECT_EQ(Caret(), step.caret) << text << " key " << step.key;
            EXPECT_EQ(area->caretY, area->caretLine * 12);
            EXPECT_TRUE(area->isCaretShown);
            EXPECT_FLOAT_EQ(area->caretBlinkTime, engine->time);
        }
    };
    // Over a line end the index moves by its two bytes.
    walk("ab\r\ncd", false,
         { { IK_Right, "0:1 @1" },
           { IK_Right, "0:2 @2" },
           { IK_Right, "1:0 @4" },
           { IK_Right, "1:1 @5" },
           { IK_Right, "1:2 @6" },
           { IK_Right, "1:2 @6" },
           { IK_Left, "1:1 @5" },
           { IK_Left, "1:0 @4" },
           { IK_Left, "0:2 @2" },
           { IK_Left, "0:1 @1" },
           { IK_Left, "0:0 @0" },
           { IK_Left, "0:0 @0" } });
    // A wrapped line ends without a byte between it and the next.
    walk("abcdef", true,
         { { IK_Right, "0:1 @1" },
           { IK_Right, "0:2 @2" },
           { IK_Right, "0:3 @3" },
           { IK_Right, "1:0 @4" },
           { IK_Right, "1:1 @5" },
           { IK_Left, "1:0 @4" },
           { IK_Left, "0:3 @3" } });
    // Two-byte characters move whole.
    walk("a\xB0\xA1"
         "b",
         false, { { IK_Right, "0:1 @1" }, { IK_Right, "0:3 @3" }, { IK_Left, "0:1 @1" } });
    // Up and Down go to the ends of lines and leave the index.
    walk("abc\r\nd\r\nef", false,
         { { IK_Down, "1:1 @0" }, { IK_Down, "2:2 @0" }, { IK_Down, "2:2 @0" }, { IK_Up, "1:1 @0" },
           { IK_Up, "0:3 @0" }, { IK_Up, "0:3 @0" } });
    EXPECT_EQ(area->rememberedColumn, 3);
}

TEST_F(KWindowTextAreaTest, KeysDoNothingUnlessEditing)
{
    Start("abc", false);
    area->KeyFocusExit();
    EXPECT_FALSE(area->isEditing);
    EXPECT_FALSE(area->KeyDown(IK_Right, {}));
    EXPECT_EQ(Caret(), "0:0 @0");
    area->KeyFocusEnter();
    EXPECT_FALSE(area->KeyDown(IK_Home, {}));
    // On no lines at all the arrows stay put.
    area->lines.Empty();
    for (int32_t key : { IK_Right, IK_Left, IK_Up, IK_Down })
        EXPECT_TRUE(area->KeyDown(key, {}));
    EXPECT_EQ(Caret(), "0:0 @0");
}

TEST_F(KWindowTextAreaTest, TheSizeSnapsToWholeCharactersAtEachPaint)
{
    // FS_Big: "t" is 6 wide and 12 high.
    struct Case {
        int32_t width, height;
        int32_t columns, snappedWidth, snappedHeight;
    };
    // From 100, the bar takes 16 and 84 / 6 gives 14 columns; the width becomes 103. From 96, 80 /
    // 6 leaves 13 whole characters and a width of 97, yet columns is 12. A height of 50 drops to
    // 48, four rows of 12.
    const Case cases[] = {
        { 100, 50, 14, 16 + 84 + 3, 48 },
        { 96, 24, 12, 16 + 78 + 3, 24 },
    };
    for (const Case& c : cases) {
        area->region.width = c.width;
        area->region.height = c.height;
        // The second pass starts from the snapped size and must keep it: (103 - 16) / 6 is still
        // 14 whole characters, so repeated paints do not make the control creep.
        for (int pass = 0; pass < 2; ++pass) {
            KCanvas canvas(draw, *client);
            area->BeforePaint(&canvas, {});
            EXPECT_EQ(area->charWidth, 6);
            EXPECT_EQ(area->charHeight, 12);
            EXPECT_EQ(area->columns, c.columns) << c.width;
            EXPECT_EQ(area->region.width, c.snappedWidth) << c.width;
            EXPECT_EQ(area->region.height, c.snappedHeight) << c.height;
            EXPECT_EQ(area->scrollBar->region.x, c.snappedWidth - 16);
            EXPECT_EQ(area->scrollBar->region.height, c.snappedHeight);
        }
    }
}

TEST_F(KWindowTextAreaTest, AClickStartsEditingAndIsReported)
{
    EXPECT_FALSE(area->isEditing);
    area->Click({});
    EXPECT_TRUE(area->isEditing);
    EXPECT_TRUE(area->isHasKeyboardFocus);
    EXPECT_THAT(Lines(), IsEmpty()) << "a click adds no text";
    EXPECT_THAT(Journal(), ElementsAre("area 2"));
}

TEST_F(KWindowTextAreaTest, LinesAreDrawnWithoutTheirLineEndsAndTheScrollBarDoesNotMoveThem)
{
    area->textColor = { 0, 0, 0, 1 };
    area->AddText("ab\r\nc", false);
    // Line ends get glyphs here, so that drawing them would show.
    for (uint8_t control : { '\r', '\n' }) {
        KChar_Image glyph {};
        glyph.height = glyph.width = glyph.advance = 12;
        glyph.uRight = glyph.vBottom = 1;
        client->ftFonts[0].byteMap.Set(control, glyph);
    }
    // Clears earlier calls and lets the canvas go before reading the vertices. Black text packs to
    // 0xFF000000 and a quad has 4 vertices, so 12 matches mean 3 glyphs.
    const auto glyphs = [&] {
        draw.ClearCalls();
        {
            KCanvas canvas(draw, *client);
            area->BeforePaint(&canvas, {});
            area->Paint(&canvas, {});
        }
        // Background quads are drawn in the inverse of the text colour.
        size_t count = 0;
        for (const KScreenVertex& vertex : QuadVertices())
            count += vertex.color == 0xFF000000u ? 1 : 0;
        return count / 4;
    };
    // Drawing the \r and \n as well would give 5.
    EXPECT_EQ(glyphs(), 3u);
    area->scrollBar->position = 1;
    EXPECT_EQ(glyphs(), 3u);
}
