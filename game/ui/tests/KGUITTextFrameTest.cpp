// The rich-text frame: rows from appended markup with word wrap and
// indenting, the row cap, parse errors, markup written back, elements that
// can never be placed, and clicks on links.
#include "FrameEvents.h"
#include "KCanvas.h"
#include "RecordingRenderDevice.h"
#include "RichTextFixture.h"

#include <cmath>
#include <string>

namespace {

class TTextFrameTest : public RichTextTest {
protected:
    void SetUp() override
    {
        RichTextTest::SetUp();
        frame = MakeFrame<KGUITTextFrame>("Chat");
        frame->width = 600;
        frame->height = 100;
        frame->fontHeight = 12;
        frame->Init();
    }

    // Each row's texts, "[ab][cd]", rows joined by " | ".
    std::string Rows() const
    {
        std::string out;
        for (int32_t r = 0; r < frame->rows.Count(); ++r) {
            out += r ? " | " : "";
            for (const TTextElement* element = frame->rows[r]; element; element = element->next)
                out += "[" + std::string(element->text.Text()) + "]";
        }
        return out;
    }

    void Append(const char* markup) { frame->AppendText(markup, kOpaqueWhite, kOpaqueWhite); }

    KGUITTextFrame* frame { nullptr };
};

TEST_F(TTextFrameTest, AfterInitOneEmptyRow)
{
    EXPECT_EQ(frame->rows.Count(), 1);
    EXPECT_EQ(frame->rows[0], nullptr);
    EXPECT_EQ(frame->startRow, 0);
    EXPECT_EQ(frame->GetTextLength(), 0);
    EXPECT_EQ(frame->LineHeight(), 14);
}

TEST_F(TTextFrameTest, ShortTextsFillTheirOwnRows)
{
    Append("ab");
    Append("ab");
    EXPECT_EQ(Rows(), "[ab] | [ab] | ");
    frame->Clear();
    Append("ab<n/>cd");
    EXPECT_EQ(Rows(), "[ab] | [][cd]");
    EXPECT_EQ(frame->GetTextLength(), 2);
    EXPECT_EQ(frame->GetXml(false, 0, 2, true), "ab<n/>cd");
}

TEST_F(TTextFrameTest, ALongTextWrapsAtTheColumnsThatFitTheWidth)
{
    // 60 pixels: the tenth byte of 6 pixels reaches the edge and stops the
    // count at nine columns.
    frame->width = 60;
    Append("aaaa bbbb cccc");
    EXPECT_EQ(Rows(), "[aaaa bbbb] | [ cccc]");
    frame->Clear();
    Append("aaaa bbbb cccc dddd");
    EXPECT_EQ(Rows(), "[aaaa bbbb] | [ cccc ddd] | [d]");
    EXPECT_EQ(frame->GetXml(false, 0, 99, true), "aaaa bbbb cccc dddd");
}

TEST_F(TTextFrameTest, IndentedRowsFollowAFlushFirstRow)
{
    frame->width = 60;
    frame->indent = true;
    Append("aaaa bbbb cccc dddd");
    EXPECT_EQ(Rows(), "[aaaa bbbb] | [      ][ cc] | [      ][cc ] | [      ][ddd] | [      ][d]");
    // The next append starts flush again.
    Append("x");
    EXPECT_EQ(Rows(), "[aaaa bbbb] | [      ][ cc] | [      ][cc ] | [      ][ddd] | [      ][d] | [x] | ");
}

TEST_F(TTextFrameTest, ElementsThatCanNeverBePlacedAreDropped)
{
    // An emote wider than the wrap width, and an indent that leaves no room.
    frame->AddElement(Read("<e i=5/>")[0].release(), 1);
    EXPECT_EQ(Rows(), "");
    frame->indent = true;
    frame->AddElement(Read("abc")[0].release(), 6);
    EXPECT_EQ(Rows(), "");
    frame->AddElement(Read("<t ip=123/>")[0].release(), 7);
    frame->AddElement(Read("<e i=5/>")[0].release(), 7);
    EXPECT_EQ(Rows(), "");
    frame->indent = false;
    frame->AddElement(Read("abc")[0].release(), 0);
    EXPECT_EQ(Rows(), "");
}

TEST_F(TTextFrameTest, ACentredLinkStartsARowOfItsOwn)
{
    Append("<t t='mid' c=1/>");
    EXPECT_EQ(frame->rows[0]->column, 0);
    frame->Clear();
    frame->width = 60;
    Append("aaaaaaaaa<t t='mid' c=1/>");
    EXPECT_EQ(Rows(), "[aaaaaaaaa] | [mid]");
    EXPECT_EQ(frame->rows[1]->column, 3);
}

TEST_F(TTextFrameTest, TheRowCapDropsTheOldestHundred)
{
    for (int32_t i = 0; i < 1000; ++i)
        Append(("r" + std::to_string(i)).c_str());
    EXPECT_EQ(frame->rows.Count(), 1001);
    frame->startRow = 950;
    Append("last");
    EXPECT_EQ(frame->rows.Count(), 902);
    EXPECT_EQ(frame->rows[0]->text, "r100");
    EXPECT_EQ(frame->startRow, 900);
}

TEST_F(TTextFrameTest, InvalidMarkupShowsOnlyInASingleRowFrame)
{
    Append("ok");
    Append("<b>never closed");
    EXPECT_EQ(Rows(), "[ok] | ");
    frame->singleRow = true;
    frame->Clear();
    Append("<b>never closed");
    ASSERT_NE(frame->rows[0], nullptr);
    EXPECT_EQ(frame->rows[0]->kind, TTK_Link);
    EXPECT_FALSE(frame->rows[0]->text.IsEmpty());
    EXPECT_EQ(frame->rows[0]->primary.g, 0.0f);
}

TEST_F(TTextFrameTest, MarkupIsWrittenBackWholeOrEditable)
{
    Append("a<s/>b<e i=5/>");
    EXPECT_EQ(frame->GetXml(false, 0, frame->GetTextLength(), true), "a<s/>b<e i=5/>");
    EXPECT_EQ(frame->GetXml(true, 0, frame->GetTextLength(), true), "a<s/>b/smile");
    EXPECT_EQ(frame->GetXml(true, frame->GetTextLength(), 0, false), "a b/smile");
}

TEST_F(TTextFrameTest, MeasuringStopsAtACharacterWithoutAGlyph)
{
    EXPECT_EQ(frame->MeasureText("abc", 0, 2, nullptr), 12);
    EXPECT_EQ(frame->MeasureText((std::string("a") + kCachedWide + "b").c_str(), 0, 99, nullptr), 24);
    EXPECT_EQ(frame->MeasureText((std::string("a") + kUncachedWide + "b").c_str(), 0, 99, nullptr), 6);
    EXPECT_EQ(frame->MeasureText("abc", 0, 0, nullptr), 0);
    EXPECT_TRUE(frame->HasSplitDoubleByte("a\xC4"));
    EXPECT_FALSE(frame->HasSplitDoubleByte(kCachedWide));
    // Widths the font height leaves no room in.
    frame->width = 2;
    frame->fontHeight = 1;
    EXPECT_EQ(frame->FitColumns(KString("abc"), 5), 2);
    frame->width = 600;
    frame->fontHeight = 1000;
    EXPECT_EQ(frame->FitColumns(KString("abc"), 5), 1);
}

// The top-left corner of each glyph quad drawn, in order.
std::vector<KScreenVertex> GlyphCorners(const RecordingDrawInterface& draw)
{
    std::vector<KScreenVertex> corners;
    for (const RecordedCall& call : draw.Calls()) {
        if (!call.texture || call.texture->name != "glyphs" || !call.text.Text()[0])
            continue;
        if (std::string(call.text.Text()).rfind("DrawScreenQuads", 0) != 0)
            continue;
        const auto* v = reinterpret_cast<const KScreenVertex*>(call.vertices.Data());
        const int32_t count = call.vertices.Count() / int32_t(sizeof(KScreenVertex));
        for (int32_t i = 0; i + 3 < count; i += 4)
            corners.push_back(v[i]);
    }
    return corners;
}

// The left edge of each glyph quad drawn, in order.
std::vector<float> GlyphLefts(const RecordingDrawInterface& draw)
{
    std::vector<float> lefts;
    for (const KScreenVertex& corner : GlyphCorners(draw))
        lefts.push_back(corner.x);
    return lefts;
}

TEST_F(TTextFrameTest, ACentredRowStartsAQuarterInButHoverCountsFromTheLeft)
{
    RecordingRenderDevice device;
    client.renderDevice = &device;
    frame->width = 120;
    frame->height = 14;
    frame->textAnchor = TAT_Center;
    frame->textColor = kOpaqueWhite;
    frame->linkCursor = &icon;
    icon.name = "linkCursor";
    Append("<t t='abcdefghij' s='Go'/>");
    frame->FireEvent(FE_OnCursorEnter, 0, nullptr, 0);
    // Over column 1 of the text as hovering counts it (6 pixels a column),
    // though the row is drawn from pixel 30 on.
    client.SetCursorPos(8, 3);
    RecordingDrawInterface draw;
    {
        KCanvas canvas(draw, client);
        frame->Draw(&canvas);
        canvas.Flush();
    }
    const std::vector<float> lefts = GlyphLefts(draw);
    ASSERT_FALSE(lefts.empty());
    // Hovered with an action: drawn a pixel up and left; then the underline
    // from 2 pixels in.
    EXPECT_EQ(lefts.front(), 29.0f);
    EXPECT_EQ(lefts.size(), 11u);
    EXPECT_EQ(lefts.back(), 31.0f);
    EXPECT_TRUE(frame->acceptsClick);
    EXPECT_EQ(std::string(device.calls[device.calls.Count() - 1].Text()), "SetCursorImage 0 0 linkCursor");
    client.renderDevice = nullptr;
}

// The frame's text is drawn at its own font height times the interface
// scale, whatever the font's size (12 here, 6 pixels a byte): its widths
// are measured at that height too, so wrapping and the places of the row's
// elements agree with the glyphs drawn.
struct TextSizeCase {
    int32_t fontHeight;
    float uiScale;
    int32_t measuredAbc;   // "abc", in frame units
    const char* rows;      // "aaaa bbbb" in a frame 60 wide
    float glyphStep;       // on the screen
};

void PrintTo(const TextSizeCase& c, std::ostream* os)
{
    *os << "height " << c.fontHeight << " at scale " << c.uiScale;
}

class TTextSizeTest : public TTextFrameTest, public ::testing::WithParamInterface<TextSizeCase> { };

TEST_P(TTextSizeTest, MeasuresAtTheHeightItDrawsAt)
{
    const TextSizeCase& c = GetParam();
    frame->fontHeight = c.fontHeight;
    UiScale = c.uiScale;
    EXPECT_EQ(frame->MeasureText("abc", 0, 3, nullptr), c.measuredAbc);

    frame->width = 60;
    Append("aaaa bbbb");
    EXPECT_EQ(Rows(), c.rows);

    // A run and a link on one row: the link's first glyph follows the run's
    // last one by one glyph's step, as the run's own glyphs follow each other.
    frame->Clear();
    frame->width = 600;
    frame->height = 100;
    frame->hoverEnabled = false;
    Append("ab<t t='cd'/>");
    RecordingDrawInterface draw;
    {
        KCanvas canvas(draw, client);
        frame->Draw(&canvas);
        canvas.Flush();
    }
    const std::vector<float> lefts = GlyphLefts(draw);
    ASSERT_EQ(lefts.size(), 4u);
    for (size_t i = 1; i < lefts.size(); ++i)
        EXPECT_NEAR(lefts[i] - lefts[i - 1], c.glyphStep, 1.0f) << "glyph " << i;
}

INSTANTIATE_TEST_SUITE_P(Sizes, TTextSizeTest,
                         ::testing::Values(TextSizeCase { 12, 1.0f, 18, "[aaaa bbbb] | ", 6.0f },
                                           TextSizeCase { 24, 1.0f, 36, "[aaaa] | [ bbb] | [b]", 12.0f },
                                           TextSizeCase { 24, 0.5f, 36, "[aaaa] | [ bbb] | [b]", 6.0f },
                                           TextSizeCase { 18, 2.0f, 27, "[aaaa b] | [bbb]", 18.0f }));

// The anchor's offset of the first row is in frame units, as the frame's
// height is: it is drawn at the interface scale, as the rows that follow it
// are.
TEST_F(TTextFrameTest, TheAnchorsOffsetIsScaledAsTheRowsAre)
{
    frame->hoverEnabled = false;
    Append("a<n/>b");
    auto firstTops = [&](int32_t anchor) {
        frame->textAnchor = anchor;
        RecordingDrawInterface draw;
        {
            KCanvas canvas(draw, client);
            frame->Draw(&canvas);
            canvas.Flush();
        }
        const std::vector<KScreenVertex> corners = GlyphCorners(draw);
        return corners.size() == 2 ? std::vector<float> { corners[0].y, corners[1].y } : std::vector<float> {};
    };
    for (float scale : { 1.0f, 0.5f }) {
        UiScale = scale;
        const std::vector<float> top = firstTops(TAT_LeftTop);
        const std::vector<float> middle = firstTops(TAT_Left);
        ASSERT_EQ(top.size(), 2u);
        ASSERT_EQ(middle.size(), 2u);
        // (100 - 12) / 2 frame units down; the second row a line (14) on.
        EXPECT_FLOAT_EQ(middle[0] - top[0], 44 * scale) << "at scale " << scale;
        EXPECT_FLOAT_EQ(middle[1] - middle[0], std::trunc(14 * scale)) << "at scale " << scale;
    }
}

class TTextClickTest : public TTextFrameTest {
protected:
    void SetUp() override
    {
        TTextFrameTest::SetUp();
        frame->x = frame->y = 0;
        Handle(frame, FE_OnLMDown);
        Lua("function Picked(...) Record('picked', ...) end");
        AddLinkAction("Picked");
        GameEventListeners[CLGE_GetChatXMLMsg].Add(watcher = MakeFrame("Watcher"));
        Handle(watcher, FE_OnGameEvent);
        Append("ab<t t='link' s='Picked 7'/>");
    }
    void TearDown() override
    {
        LinkActionList.Empty();
        TTextFrameTest::TearDown();
    }

    // A press at the frame-local pixel.
    void Press(int32_t x, int32_t y)
    {
        client.SetCursorPos(x, y);
        frame->FireEvent(FE_OnLMDown, 0, nullptr, 0);
    }

    KGUIFrame* watcher { nullptr };
};

TEST_F(TTextClickTest, AClickOnALinkRunsItsActionThenTheFrameFunction)
{
    // Columns of half the font height: the link covers pixels 12 to 35.
    Press(20, 3);
    EXPECT_EQ(TakeLog(), Lines({ "picked 7", "ChatFE_OnLMDown Chat 0" }));
    Press(5, 3);
    EXPECT_EQ(TakeLog(), Lines({ "ChatFE_OnLMDown Chat 0" }));
    Press(5, -1);
    EXPECT_EQ(TakeLog(), Lines {});
}

TEST_F(TTextClickTest, ShiftClickSendsTheLinksMarkupOnlyWithSegments)
{
    client.keyDown[IK_Shift] = true;
    Press(20, 3);
    EXPECT_EQ(TakeLog(), Lines {});
    frame->getSegment = true;
    Press(20, 3);
    EXPECT_EQ(TakeLog(),
              Lines({ "WatcherFE_OnGameEvent Watcher " + std::to_string(CLGE_GetChatXMLMsg) +
                      " <t r=1.00 g=1.00 b=1.00 s='Picked 7' t='link'/>" }));
    client.keyDown[IK_Shift] = false;
    client.keyDown[IK_Ctrl] = true;
    Press(20, 3);
    EXPECT_EQ(TakeLog(), Lines {});
    client.keyDown[IK_Ctrl] = false;
}

} // namespace
