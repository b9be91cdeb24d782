/*
 * Checks the layout and input handling of scroll bars, and then of the slider and the progress
 * bar. The scroll bar tests send mouse buttons through the client and tick the root at engine
 * times set by hand, so a press travels the whole input path and repeats fall at exact moments.
 * The slider and progress bar tests call the control's handlers directly with local points. In
 * both groups the range comes first, then a layout by Update, a frame or BeforePaint, and only
 * then the mouse, since presses are judged against the thumb as last laid out.
 */
#include "DialogTesting.h"
#include "KUILookAndFeel.h"
#include "KWindowButton.h"
#include "KWindowScrollBar.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Every window of the tree gets these skin sizes.
void SetScrollSizes(KWindow* window, int32_t width, int32_t buttonSize, int32_t thumbMinSize)
{
    // Each window has a look and feel of its own, so changing the bar's alone would leave its
    // arrow buttons at their old sizes. The walk reaches linked children only; a hidden child is
    // not in that list.
    window->lookAndFeel->sbWidth = width;
    window->lookAndFeel->sbBtnSize = buttonSize;
    window->lookAndFeel->sbThumbMinSize = thumbMinSize;
    for (KWindow* child = window->firstChild; child; child = child->nextSibling)
        SetScrollSizes(child, width, buttonSize, thumbMinSize);
}

} // namespace

// Fixture for bars placed directly on the root. Time stands still unless a test moves it with
// TickAt.
class KWindowScrollBarTest : public DialogTest {
protected:
    // Creates a visible bar and then sets the skin sizes, as there is no skin to change before the
    // window exists. Run Update or draw a frame before relying on the layout.
    template <typename Bar>
    Bar* MakeBar(KRegion rect, int32_t thumbMinSize = 0)
    {
        auto* bar = Cast<Bar>(root->CreateWindow(&Bar::StaticClass(), rect, nullptr));
        SetScrollSizes(bar, 16, 16, thumbMinSize);
        return bar;
    }

    // Holds the left button where the mouse is, at engine time 100.
    void Press(int32_t x, int32_t y)
    {
        // The move comes first because the button event carries no position; it goes to wherever
        // the mouse already is.
        MoveMouse(x, y);
        client->OnKey(IK_LeftMouse, kKeyPress);
    }
    void Release() { client->OnKey(IK_LeftMouse, kKeyRelease); }

    // One frame's tick at an engine time.
    void TickAt(float time)
    {
        // Repeats go by engine->time and not by the tick's delta, which stays 0.01 however far the
        // time jumps.
        engine->time = time;
        root->Tick(0.01f);
    }
};

TEST_F(KWindowScrollBarTest, TheThumbIsAsLongAsThePageIsOfTheWholeAndStaysOnTheTrack)
{
    struct Case {
        const char* name;
        float count, page, position;
        int32_t thumbMinSize;
        // What Update answers: true if the position was already between 0 and count - page, false
        // if it had to be moved there.
        bool unclamped;
        float positionAfter, thumbPos, thumbLength;
    };
    // A 200-pixel bar with 16-pixel arrows: a track of 168.
    const Case cases[] = {
        { "half way", 100, 10, 45, 0, true, 45, 16 + 75.6f, 16.8f },
        { "a long minimum length", 100, 10, 45, 30, true, 45, 16 + 75.6f, 30 },
        { "a long minimum length at the end", 100, 10, 90, 30, true, 90, 16 + 168 - 30, 30 },
        { "at the start", 100, 10, 0, 0, true, 0, 16, 16.8f },
        { "past the end", 100, 10, 200, 0, false, 90, 16 + 151.2f, 16.8f },
        { "before the start", 100, 10, -3, 0, false, 0, 16, 16.8f },
        { "a page of half the whole", 20, 10, 10, 0, true, 10, 16 + 84, 84 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The width of 7 is wrong on purpose, so that the check for 16 shows Update taking the
        // thickness from the skin.
        auto* bar = MakeBar<KWindowVScrollBar>({ 0, 0, 7, 200 }, c.thumbMinSize);
        bar->SetRange(0, c.count, c.page, 1);
        // Written directly so that the value reaches Update unclamped: 200 has to come back as 100
        // - 10 = 90.
        bar->position = c.position;
        EXPECT_EQ(bar->Update(), c.unclamped);
        EXPECT_FALSE(bar->isDisabled);
        EXPECT_FLOAT_EQ(bar->position, c.positionAfter);
        // The thumb starts at 16 + 168 x position / count and is 168 x page / count long, so
        // position 45 of 100 gives 16 + 75.6 and a page of 10 gives 16.8. A minimum length of 30
        // matters at the end: starting at 16 + 151.2 = 167.2 the thumb would reach 197.2, past the
        // track's end at 184, so it is moved back to 154.
        EXPECT_NEAR(bar->thumbPos, c.thumbPos, 1e-4);
        EXPECT_NEAR(bar->thumbLength, c.thumbLength, 1e-4);
        EXPECT_EQ(bar->region.width, 16) << "the skin's thickness";
        root->DestroyChildWindow(bar);
    }
}

TEST_F(KWindowScrollBarTest, ACountBelowThePageDisablesTheBarAndItsArrowsAtPositionZero)
{
    auto* bar = MakeBar<KWindowVScrollBar>({ 0, 0, 16, 200 });
    bar->SetRange(0, 5, 10, 1);
    // maxPos is count - page = 5 - 10 and is left negative; the position stays at 0 all the same.
    EXPECT_FLOAT_EQ(bar->maxPos, -5);
    EXPECT_TRUE(bar->isDisabled);
    EXPECT_TRUE(bar->incButton->isDisabled);
    EXPECT_TRUE(bar->decButton->isDisabled);
    EXPECT_FLOAT_EQ(bar->position, 0);
    bar->ScrollBy(3);
    EXPECT_FLOAT_EQ(bar->position, 0);

    // Neither a click on the track nor on an arrow moves it.
    DrawFrame();
    EXPECT_FLOAT_EQ(bar->thumbLength, 0);
    // The first click hits the middle of the track, the second the lower arrow, which covers 184
    // to 200.
    ClickAt(8, 100);
    ClickAt(8, 195);
    EXPECT_FLOAT_EQ(bar->position, 0);

    // A range that outgrows the page enables everything again.
    bar->SetRange(0, 50, 10, 1);
    EXPECT_FALSE(bar->isDisabled);
    EXPECT_FALSE(bar->incButton->isDisabled);
}

TEST_F(KWindowScrollBarTest, ArrowsAreMadeByDirectionAndPlacedAtBothEnds)
{
    auto* vertical = MakeBar<KWindowVScrollBar>({ 0, 0, 30, 200 });
    auto* horizontal = MakeBar<KWindowHScrollBar>({ 0, 300, 150, 30 });
    EXPECT_FALSE(vertical->isHorizontal);
    EXPECT_TRUE(horizontal->isHorizontal);
    EXPECT_EQ(vertical->decButton->direction, 0);
    EXPECT_EQ(vertical->incButton->direction, 1);
    EXPECT_EQ(horizontal->decButton->direction, 2);
    EXPECT_EQ(horizontal->incButton->direction, 3);
    // Only this bar's skin changes. Its arrows become 12 long but stay 16 across, and the vertical
    // bar keeps its 16, as the skins are not shared.
    horizontal->lookAndFeel->sbBtnSize = 12;
    DrawFrame();
    EXPECT_EQ(vertical->region.width, 16);
    EXPECT_EQ(vertical->incButton->region.y, 200 - 16);
    EXPECT_EQ(vertical->incButton->region.width, 16);
    EXPECT_EQ(vertical->incButton->region.height, 16);
    EXPECT_EQ(horizontal->region.height, 16);
    EXPECT_EQ(horizontal->incButton->region.x, 150 - 12);
    EXPECT_EQ(horizontal->incButton->region.width, 12);
    EXPECT_EQ(horizontal->incButton->region.height, 16);
    EXPECT_EQ(horizontal->decButton->region.x, 0);
}

TEST_F(KWindowScrollBarTest, HoldingTheTrackPagesAfterHalfASecondThenEveryTenthUntilTheThumbReachesTheMouse)
{
    auto* bar = MakeBar<KWindowVScrollBar>({ 0, 0, 16, 200 });
    bar->SetRange(0, 100, 10, 1);
    DrawFrame();
    Press(8, 150);
    // The thumb covers 16 to 32.8, so a press at 150 is beyond it and pages forward by 9, one less
    // than the page.
    EXPECT_FLOAT_EQ(bar->position, 9) << "one page step at once";
    // Exactly half a second is not enough; the wait has to be exceeded, which 100.51 does.
    TickAt(100.5f);
    EXPECT_FLOAT_EQ(bar->position, 9);
    TickAt(100.51f);
    EXPECT_FLOAT_EQ(bar->position, 18);
    // Only 0.09 has passed since the repeat at 100.51, so nothing moves; at 100.62 it is 0.11 and
    // the next page is due.
    TickAt(100.6f);
    EXPECT_FLOAT_EQ(bar->position, 18);
    TickAt(100.62f);
    EXPECT_FLOAT_EQ(bar->position, 27);
    // At 72 the thumb (136.96 to 153.76) lies under the mouse.
    for (float time = 100.73f; time < 103; time += 0.11f)
        TickAt(time);
    // At 63 the thumb ends at 138.64, short of the mouse at 150, so one more page follows. At 72
    // it covers the mouse, and paging stops although the button is still held.
    EXPECT_FLOAT_EQ(bar->position, 72);
    EXPECT_FLOAT_EQ(bar->repeatTime, 0);
    Release();

    // Released, nothing repeats.
    Press(8, 20);
    EXPECT_FLOAT_EQ(bar->position, 63);
    Release();
    TickAt(104);
    TickAt(105);
    EXPECT_FLOAT_EQ(bar->position, 63);
    EXPECT_FLOAT_EQ(bar->repeatTime, 0);
}

TEST_F(KWindowScrollBarTest, TheDraggedThumbFollowsInWholeStepsAndStopsAtTheEnd)
{
    auto* bar = MakeBar<KWindowVScrollBar>({ 0, 0, 16, 200 });
    bar->SetRange(0, 100, 10, 1);
    DrawFrame();
    // The thumb runs from 16 to 32.8; pressed 4 pixels into it.
    Press(8, 20);
    EXPECT_TRUE(bar->isDragging);
    EXPECT_FLOAT_EQ(bar->position, 0) << "a press on the thumb scrolls nothing";
    MoveMouse(8, 100);
    EXPECT_FLOAT_EQ(bar->position, 48) << "16 + 1.68 x 48 + 4 first reaches 100";
    // Back to 23, below the mouse, then forward again to the first step
    // at or beyond it.
    MoveMouse(8, 60);
    // The grip of 4 pixels is kept: 16 + 1.68 x 23 + 4 = 58.64 falls short of 60, while step 24
    // gives 60.32.
    EXPECT_FLOAT_EQ(bar->position, 24);
    // Far beyond the bar, still captured.
    MoveMouse(300, 460);
    // The point is outside the bar, yet the bar remains the mouse window because the press
    // captured the mouse.
    EXPECT_EQ(root->mouseWindow, bar);
    EXPECT_FLOAT_EQ(bar->position, 90);
    TickAt(102);
    EXPECT_FLOAT_EQ(bar->position, 90) << "no repeats while dragging";
    Release();
    EXPECT_FALSE(bar->isLPressed);
    // The release clears isLPressed; the test looks at isDragging only after one more move, which
    // finds the button up, ends the drag and must not scroll.
    MoveMouse(8, 20);
    EXPECT_FALSE(bar->isDragging);
    EXPECT_FLOAT_EQ(bar->position, 90);
}

TEST_F(KWindowScrollBarTest, ArrowsStepByTheLineStepAndRepeatWhileHeld)
{
    auto* bar = MakeBar<KWindowHScrollBar>({ 0, 0, 200, 16 });
    bar->SetRange(0, 100, 10, 2.5f);
    DrawFrame();
    Press(195, 8);
    EXPECT_FLOAT_EQ(bar->position, 2.5f);
    TickAt(100.5f);
    EXPECT_FLOAT_EQ(bar->position, 2.5f);
    TickAt(100.51f);
    TickAt(100.6f);
    TickAt(100.62f);
    // Three steps in all: one at the press and one for each repeat. The tick at 100.6 came too
    // early for another.
    EXPECT_FLOAT_EQ(bar->position, 2.5f * 3) << "at 100.51 and 100.62";
    Release();
    TickAt(101.5f);
    EXPECT_FLOAT_EQ(bar->position, 2.5f * 3);
    // A held arrow keeps its repeat timer in the button, while paging on the track uses the bar's
    // own repeatTime.
    EXPECT_FLOAT_EQ(bar->incButton->repeatTime, 0);

    Press(3, 8);
    Release();
    EXPECT_FLOAT_EQ(bar->position, 5);
    bar->position = 0;
    bar->Update();
    Press(3, 8);
    Release();
    EXPECT_FLOAT_EQ(bar->position, 0) << "clamped at the start";
}

// ---------------------------------------------------------------------------
// Slider and progress bar

class KWindowSliderTest : public DialogTest {
protected:
    void SetUp() override
    {
        // The base goes first, since the slider is created in what it sets up. The journal is
        // emptied last, so that each test starts without the entries of the creation.
        DialogTest::SetUp();
        slider = Control<KWindowHSliderControl>("slider", { 0, 0, 200, 20 });
        Journal();
    }

    // The layout of a paint: with a 200-wide slider, FS_Big (12 high) and
    // the caption on the left, the track runs from 100 to 200 and is 170
    // wide from then on.
    void Prepare()
    {
        KCanvas canvas(draw, *client);
        slider->BeforePaint(&canvas, {});
    }

    KWindowHSliderControl* slider { nullptr };
};

TEST_F(KWindowSliderTest, ValuesSnapToTheStepAndIntoTheRange)
{
    struct Case {
        float min, max;
        int32_t step;
        float in, out;
    };
    // With a step, values go to the nearest multiple and halves go up, so 12.5 becomes 15; step 0
    // only clamps. In the reversed range 10..0 both 5 and 20 end at 0, which shows that the upper
    // limit is applied last and wins.
    const Case cases[] = {
        { 0, 100, 5, 12, 10 },   { 0, 100, 5, 13, 15 },     { 0, 100, 5, 12.5f, 15 }, { 0, 100, 5, -3, 0 },
        { 0, 100, 5, 104, 100 }, { 0, 100, 0, 12.3f, 12.3f }, { 0, 100, 0, 150, 100 }, { 0, 100, 0, -1, 0 },
        { 10, 0, 0, 5, 0 },      { 10, 0, 0, 20, 0 },
    };
    for (const Case& c : cases) {
        slider->SetRange(c.min, c.max, c.step);
        EXPECT_FLOAT_EQ(slider->Snap(c.in), c.out) << c.min << ".." << c.max << " step " << c.step << " " << c.in;
    }
}

TEST_F(KWindowSliderTest, ANewSliderShowsZeroAndClampsEveryValueToZeroUntilRanged)
{
    auto* fresh = Cast<KWindowHSliderControl>(
        dialog->CreateWindow(&KWindowHSliderControl::StaticClass(), { 0, 0, 120, 20 }, nullptr));
    EXPECT_EQ(std::string(fresh->text.Text()), "0");
    // The minimum of 1 does not hold values up: 0.5, 1 and 50 all snap to 0, just like the rows
    // above whose minimum exceeds the maximum.
    EXPECT_FLOAT_EQ(fresh->minValue, 1);
    EXPECT_FLOAT_EQ(fresh->thumbWidth, 10);
    EXPECT_FLOAT_EQ(fresh->trackWidth, 60);
    EXPECT_TRUE(fresh->isShowValue);
    EXPECT_TRUE(fresh->isAcceptsKeyFocus);
    for (float v : { -5.0f, 0.5f, 1.0f, 50.0f })
        EXPECT_FLOAT_EQ(fresh->Snap(v), 0) << v;
    fresh->KeyDown(IK_Right, {});
    EXPECT_FLOAT_EQ(fresh->value, 0);
    EXPECT_EQ(std::string(fresh->text.Text()), "0");
}

TEST_F(KWindowSliderTest, KeysStepHomeAndEndAndTheCaptionFollows)
{
    struct Case {
        int32_t step;
        int32_t key;
        float value;
        const char* caption;
    };
    // With step 0 the arrow keys still move the value, by 1.
    const Case cases[] = {
        { 5, IK_Left, 45, "45" }, { 5, IK_Right, 55, "55" }, { 5, IK_Home, 0, "0" }, { 5, IK_End, 100, "100" },
        { 0, IK_Left, 49, "49" }, { 0, IK_Right, 51, "51" },
    };
    for (const Case& c : cases) {
        slider->SetRange(0, 100, c.step);
        slider->value = 50;
        EXPECT_TRUE(slider->KeyDown(c.key, {}));
        EXPECT_FLOAT_EQ(slider->value, c.value) << c.key << " step " << c.step;
        EXPECT_EQ(std::string(slider->text.Text()), c.caption);
    }
    // The last row left the value and the caption at 51. From here the key lowers the value to 50
    // while the caption keeps the old text.
    slider->isShowValue = false;
    slider->KeyDown(IK_Left, {});
    EXPECT_FLOAT_EQ(slider->value, 50);
    EXPECT_EQ(std::string(slider->text.Text()), "51") << "the caption no longer follows";
    EXPECT_FALSE(slider->KeyDown(IK_A, {}));
    // Changes made by key are not reported to the dialog, unlike those made by dragging.
    EXPECT_THAT(Journal(), IsEmpty());
}

TEST_F(KWindowSliderTest, ClicksBesideTheThumbStepAndTheTrackFollowsTheAlignment)
{
    slider->SetRange(0, 100, 5);
    slider->value = 50;
    Prepare();
    EXPECT_FLOAT_EQ(slider->trackX, 100);
    // The first layout places the thumb on a track 100 wide: 100 + 0.5 x (100 - 10) = 145. Only
    // after that does trackWidth become 170.
    EXPECT_FLOAT_EQ(slider->thumbX, 145);
    EXPECT_FLOAT_EQ(slider->trackWidth, 170);
    EXPECT_EQ(slider->region.height, 13);
    // No layout runs between these presses, so each is judged against the thumb at 145 to 155: 120
    // is on its left and steps down, 180 is on its right and steps up.
    slider->LMouseDown({ 120, 5 });
    EXPECT_FLOAT_EQ(slider->value, 45);
    slider->LMouseDown({ 99, 5 });
    EXPECT_FLOAT_EQ(slider->value, 45) << "left of the track";
    slider->LMouseDown({ 180, 5 });
    EXPECT_FLOAT_EQ(slider->value, 50);
    EXPECT_FALSE(slider->isDragging);

    struct Case {
        EToolTextAlignment align;
        float trackX;
        int32_t textX;
    };
    // The track is 170 wide by now; the caption "50" is 12 wide.
    const Case cases[] = { { TA_Left, 30, 0 }, { TA_Right, 0, 30 }, { TA_Center, 15, 94 } };
    // The track leaves 200 - 170 = 30 pixels free, so it starts at 30, 0 or 15. The centred
    // caption starts at (200 - 12) / 2 = 94.
    for (const Case& c : cases) {
        slider->textAlign = c.align;
        Prepare();
        EXPECT_FLOAT_EQ(slider->trackX, c.trackX) << c.align;
        EXPECT_EQ(slider->textStartPt.x, c.textX) << c.align;
    }
}

TEST_F(KWindowSliderTest, DraggingTheThumbSetsTheValueAndReportsEachMove)
{
    slider->SetRange(0, 100, 0);
    slider->value = 50;
    Prepare();
    slider->LMouseDown({ 150, 5 });
    ASSERT_TRUE(slider->isDragging);
    // (x - 100) / (170 - 10) of the range.
    slider->MouseMove({ 180, 5 });
    // (180 - 100) / 160 is one half, so the value stays at 50, yet the move is reported: reports
    // follow moves, not changes. At 300 the fraction is 1.25, which is clamped to 100.
    EXPECT_FLOAT_EQ(slider->value, 50);
    slider->MouseMove({ 300, 5 });
    EXPECT_FLOAT_EQ(slider->value, 100);
    EXPECT_EQ(std::string(slider->text.Text()), "100");
    EXPECT_THAT(Journal(), ElementsAre("slider 8", "slider 8"));
    slider->LMouseUp({ 300, 5 });
    EXPECT_FALSE(slider->isLPressed);
    // If this move still counted as a drag, the value would drop to 20 / 160 of the range, 12.5.
    slider->MouseMove({ 120, 5 });
    EXPECT_FALSE(slider->isDragging);
    EXPECT_FLOAT_EQ(slider->value, 100);
    EXPECT_THAT(Journal(), IsEmpty()) << "moves without a drag report nothing";
}

TEST_F(KWindowSliderTest, AProgressFractionOutsideZeroToOneIsDrawnAsZero)
{
    auto* bar = Cast<KWindowProgressBar>(root->CreateWindow(&KWindowProgressBar::StaticClass(), { 10, 20, 105, 12 },
                                                            nullptr));
    bar->lookAndFeel->borderSize = 3;
    KCanvas canvas(draw, *client);
    struct Case {
        float fraction, kept;
        int32_t right;
    };
    // The bar fills from 10 + 3 = 13 to at most 10 + 105 - 3 = 112, which is 99 pixels; half of
    // that ends at 62.5, cut to 62. A fraction of 1.5 falls to 0 and not to 1, and the paint
    // writes the corrected value back into the field.
    const Case cases[] = { { 0.5f, 0.5f, 62 }, { 1, 1, 112 }, { 1.5f, 0, 13 }, { -0.1f, 0, 13 } };
    for (const Case& c : cases) {
        bar->fraction = c.fraction;
        bar->BeforePaint(&canvas, {});
        EXPECT_FLOAT_EQ(bar->fraction, c.kept) << c.fraction;
        EXPECT_EQ(bar->barRect.right, c.right) << c.fraction;
    }
}
