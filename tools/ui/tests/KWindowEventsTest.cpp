/*
 * Sends mouse, key and paint messages to the root window and checks which recording window gets
 * them, in what order and at which position. Positions in the journal are relative to the
 * receiving window: a click at (20, 20) on a window at (10, 10) reads "W click 10 10". The
 * messages go in through root->WindowEvent, except in the capture test, which moves the mouse and
 * calls OnKey. Reading the journal empties it, so each expectation covers just the steps since the
 * last read.
 */
#include "UITesting.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class KWindowEventsTest : public UITest {
protected:
    // A left (or right) press and release at the point, at the engine time.
    void ClickAt(float time, KPoint point, bool right = false)
    {
        // The clock is set, not advanced, and press and release share one instant; the delay
        // between two clicks is the difference of their time arguments.
        engine->time = time;
        root->WindowEvent(right ? KWM_RMouseDown : KWM_LMouseDown, point, 0, nullptr);
        root->WindowEvent(right ? KWM_RMouseUp : KWM_LMouseUp, point, 0, nullptr);
    }

    // The journal entries of the click handlers only.
    static std::vector<std::string> Clicks()
    {
        std::vector<std::string> clicks;
        for (const std::string& entry : Journal()) {
            // Matches "click", "dclick", "rclick" and "rdclick" alike. The other entries are lost,
            // since the whole journal has been read.
            if (entry.find("click") != std::string::npos)
                clicks.push_back(entry);
        }
        return clicks;
    }
};

TEST_F(KWindowEventsTest, SecondClicksBecomeDoubleClicksWithinOnePixelAndLessThanTheTime)
{
    struct Case {
        const char* name;
        KPoint second;
        float delay;
        bool ignoreDClick;
        const char* secondEvent;
    };
    // One pixel off along one axis still makes a double click, one pixel along both does not. The
    // time limit is exclusive: 0.6 is too late, 0.59 is not.
    const Case cases[] = {
        { "same place", { 20, 20 }, 0.1f, false, "W dclick 10 10" },
        { "one pixel right", { 21, 20 }, 0.1f, false, "W dclick 11 10" },
        { "one pixel right and down", { 21, 21 }, 0.1f, false, "W click 11 11" },
        { "exactly the time", { 20, 20 }, 0.6f, false, "W click 10 10" },
        { "just inside the time", { 20, 20 }, 0.59f, false, "W dclick 10 10" },
        { "double clicks ignored", { 20, 20 }, 0.1f, true, "W click 10 10" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own window, so its first click cannot pair with the last click of the
        // case before, even though the clock starts at 1 again.
        RecordingWindow* window = Window("W", { 10, 10, 50, 50 });
        window->ignoreDClick = c.ignoreDClick;
        Journal();
        ClickAt(1.0f, { 20, 20 });
        ClickAt(1.0f + c.delay, c.second);
        EXPECT_THAT(Clicks(), ElementsAre("W click 10 10", c.secondEvent));
        root->DestroyChildWindow(window);
    }
}

TEST_F(KWindowEventsTest, AThirdQuickClickIsASingleClickAgain)
{
    Window("W", { 0, 0, 50, 50 });
    Journal();
    ClickAt(1.0f, { 5, 5 });
    ClickAt(1.1f, { 5, 5 });
    ClickAt(1.2f, { 5, 5 });
    ClickAt(1.3f, { 5, 5 });
    // All four clicks are 0.1 apart. A double click uses up the pair, so the third click starts a
    // new one instead of joining the second.
    EXPECT_THAT(Clicks(), ElementsAre("W click 5 5", "W dclick 5 5", "W click 5 5", "W dclick 5 5"));
}

TEST_F(KWindowEventsTest, RightClicksCallOnlyTheRightHandlers)
{
    RecordingWindow* window = Window("W", { 0, 0, 50, 50 });
    Journal();
    ClickAt(1.0f, { 5, 5 }, true);
    ClickAt(1.1f, { 5, 5 }, true);
    EXPECT_THAT(Clicks(), ElementsAre("W rclick 5 5", "W rdclick 5 5"));
    window->ignoreDClick = true;
    ClickAt(1.2f, { 5, 5 }, true);
    // Quick enough for a double click; the flag turns it into a second single one, as it does for
    // the left button.
    ClickAt(1.3f, { 5, 5 }, true);
    EXPECT_THAT(Clicks(), ElementsAre("W rclick 5 5", "W rclick 5 5"));
}

TEST_F(KWindowEventsTest, PressOnOneWindowAndReleaseOnAnotherClicksNeither)
{
    RecordingWindow* first = Window("A", { 0, 0, 50, 50 });
    Window("B", { 100, 0, 50, 50 });
    Journal();
    root->WindowEvent(KWM_LMouseDown, { 10, 10 }, 0, nullptr);
    root->WindowEvent(KWM_LMouseUp, { 110, 10 }, 0, nullptr);
    EXPECT_THAT(Journal(), ElementsAre("A ldown 10 10", "B lup 10 10"));
    // A's flag is still set, because the release went to B.
    EXPECT_TRUE(first->isLPressed);

    // Leaving the pressed window clears its flag: no click on return.
    first->MouseLeave();
    // Over A again: with the flag still set this release would complete a click.
    root->WindowEvent(KWM_LMouseUp, { 10, 10 }, 0, nullptr);
    EXPECT_THAT(Clicks(), IsEmpty());
}

TEST_F(KWindowEventsTest, MouseMessagesGoToTheUpperOfOverlappingChildrenUnlessItIsTransparent)
{
    Window("L", { 0, 0, 50, 50 });
    RecordingWindow* upper = Window("U", { 10, 10, 50, 50 });
    Journal();
    // A release without a press leaves a single entry and no click, which makes the receiver easy
    // to see.
    root->WindowEvent(KWM_RMouseUp, { 20, 20 }, 0, nullptr);
    EXPECT_THAT(Journal(), ElementsAre("U rup 10 10"));
    upper->transparent = true;
    root->WindowEvent(KWM_RMouseUp, { 20, 20 }, 0, nullptr);
    EXPECT_THAT(Journal(), ElementsAre("L rup 20 20"));
    // Inside U, which reaches to 60, but outside L, which ends at 50.
    root->WindowEvent(KWM_RMouseUp, { 55, 55 }, 0, nullptr);
    EXPECT_THAT(Journal(), IsEmpty()) << "only the transparent one there: the root's own handler";
}

TEST_F(KWindowEventsTest, KeysSkipActiveChildrenThatRefuseKeyFocus)
{
    RecordingWindow* a = Window("A", { 0, 0, 50, 50 });
    RecordingWindow* b = Window("B", { 100, 0, 50, 50 });
    RecordingWindow* a1 = Window("A1", { 5, 5, 10, 10 }, a);
    a1->SetAcceptsKeyFocus(true);
    // B is active but refuses the key focus, so the keys have to pass it by to reach A1 inside A.
    ASSERT_EQ(root->activeWindow, b);
    Journal();

    root->WindowEvent(KWM_KeyDown, { 7, 8 }, 65, nullptr);
    root->WindowEvent(KWM_KeyUp, { 7, 8 }, 65, nullptr);
    root->WindowEvent(KWM_KeyType, { 7, 8 }, 97, nullptr);
    // A1 lies at (5, 5), so (7, 8) becomes (2, 3).
    EXPECT_THAT(Journal(), ElementsAre("A1 keydown 2 3 key 65", "A1 keyup 2 3 key 65", "A1 type 2 3 key 97"));

    // A's own handler when none of its children accepts.
    a1->SetAcceptsKeyFocus(false);
    a->isAcceptsKeyFocus = true;
    root->WindowEvent(KWM_KeyDown, { 7, 8 }, 66, nullptr);
    EXPECT_THAT(Journal(), ElementsAre("A keydown 7 8 key 66"));
}

TEST_F(KWindowEventsTest, KeysStartAtTheTopChildWhenNoneIsActive)
{
    RecordingWindow* a = Window("A", { 0, 0, 50, 50 });
    RecordingWindow* b = Window("B", { 0, 0, 50, 50 });
    a->isAcceptsKeyFocus = true;
    b->isAcceptsKeyFocus = true;
    // With no active window left, the stacking order decides, and B, made later, lies above A.
    root->activeWindow = nullptr;
    Journal();
    root->WindowEvent(KWM_KeyDown, { 0, 0 }, 9, nullptr);
    EXPECT_THAT(Journal(), ElementsAre("B keydown 0 0 key 9"));
}

TEST_F(KWindowEventsTest, ChildrenPaintBottomToTopInsideEveryAncestorsClip)
{
    RecordingWindow* a = Window("A", { 10, 20, 100, 50 });
    // Its corner in the root is (10 + 90, 20 + 40) = (100, 60), so the mouse at (15, 25) is at
    // (-85, -35) for it. It reaches beyond A, and its expected clip is therefore A's rectangle,
    // from (10, 20) to (110, 70).
    Window("A1", { 90, 40, 30, 30 }, a);
    Window("B", { 300, 300, 10, 10 });
    Journal();
    {
        KCanvas canvas(draw, *client);
        root->mouseX = 15;
        root->mouseY = 25;
        root->WindowEvent(KWM_Paint, { 15, 25 }, 0, &canvas);
        // The clips pushed for the children have been popped again.
        EXPECT_EQ(canvas.ClipDepth(), 1);
    }
    EXPECT_THAT(Journal(), ElementsAre("A before 5 5", "A paint 5 5 at 0 0 clip 0 0 640 480", "A1 before -85 -35",
                                       "A1 paint -85 -35 at 10 20 clip 10 20 110 70", "A1 after -85 -35",
                                       "A after 5 5", "B before -285 -275",
                                       "B paint -285 -275 at 0 0 clip 0 0 640 480", "B after -285 -275"));
}

TEST_F(KWindowEventsTest, AWindowOutsideItsParentsClipPaintsNoChildren)
{
    // A width of 0 leaves its children an empty clip. A itself still gets its three paint calls,
    // while A1 gets none.
    RecordingWindow* a = Window("A", { 10, 20, 0, 50 });
    Window("A1", { 0, 0, 30, 30 }, a);
    Journal();
    {
        KCanvas canvas(draw, *client);
        root->WindowEvent(KWM_Paint, { 0, 0 }, 0, &canvas);
    }
    EXPECT_THAT(Journal(), ElementsAre("A before -10 -20", "A paint -10 -20 at 0 0 clip 0 0 640 480",
                                       "A after -10 -20"));
}

TEST_F(KWindowEventsTest, MessagesAboveSevenAreRefused)
{
    Window("A", { 0, 0, 50, 50 });
    Journal();
    EXPECT_FALSE(root->WindowEvent(8, { 1, 1 }, 0, nullptr));
    // Numbers below the valid range are refused like those above it; neither call leaves an entry.
    EXPECT_FALSE(root->WindowEvent(-1, { 1, 1 }, 0, nullptr));
    EXPECT_TRUE(root->WindowEvent(KWM_RMouseUp, { 1, 1 }, 0, nullptr));
    EXPECT_THAT(Journal(), ElementsAre("A rup 1 1"));
}

TEST_F(KWindowEventsTest, ACapturedWindowTakesTheReleaseWhereverTheMouseIs)
{
    RecordingWindow* a = Window("A", { 10, 10, 50, 50 });
    Window("B", { 200, 200, 50, 50 });
    MoveMouse(20, 20);
    root->OnKey(IK_LeftMouse, kKeyPress);
    // From here on A gets the mouse even when it is over another window.
    root->CaptureMouse(a);
    Journal();

    // The point lies over B, yet A gets it in its own coordinates: 220 - 10 = 210 and 230 - 10 =
    // 220.
    MoveMouse(220, 230);
    EXPECT_EQ(root->mouseWindow, a);
    root->OnKey(IK_LeftMouse, kKeyRelease);
    // The release still completes the click, because A was pressed before the capture, and it ends
    // the capture.
    EXPECT_THAT(Journal(), ElementsAre("A move 210 220", "A lup 210 220", "A click 210 220"));
    EXPECT_FALSE(root->isMouseCaptured);

    // The capture is over: the next move picks the window under the mouse.
    MoveMouse(221, 230);
    EXPECT_THAT(Journal(), ElementsAre("A leave", "B enter", "B move 21 30"));
}
