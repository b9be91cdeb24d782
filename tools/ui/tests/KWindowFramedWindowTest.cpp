/*
 * Drives a framed window through root-level mouse and key input and checks its layout, resizing,
 * dragging, cursor shapes, modal blocking and closing. Every test starts from a frame at a known
 * place with a skin of known edge sizes, so the expected regions can be worked out by hand. Input
 * goes in as root points through MoveMouse and Press, and the result is read back from the frame's
 * region, its drag and size flags, or the cursor shape kept by the fake window system.
 */
#include "KUILookAndFeel.h"
#include "KWindowButton.h"
#include "KWindowClientWindow.h"
#include "KWindowFramedWindow.h"
#include "PlatWindowSystem.h"
#include "UITesting.h"

#include <memory>

using ::testing::Contains;
using ::testing::Not;

// The fake window system stands in for the installed one during each test; `windows` only observes
// it, while `savedWindows` owns the one it displaced.
class KWindowFramedWindowTest : public UITest {
protected:
    void SetUp() override
    {
        UITest::SetUp();
        auto layer = std::make_unique<plat::FakeWindowSystem>();
        // The raw pointer has to be taken before the move, which leaves `layer` empty.
        windows = layer.get();
        savedWindows = plat::InstallWindowSystem(std::move(layer));
        // At (100, 50), 200 by 150; corners and side edges 10 wide, the
        // title bar 20 high and the bottom edge 4.
        frame = Cast<KWindowFramedWindow>(
            root->CreateWindow(&KWindowFramedWindow::StaticClass(), { 100, 50, 200, 150 }, nullptr));
        // Rectangles are left, top, right, bottom, so frameBL is 10 wide and 30 - 26 = 4 high. The
        // client area of a 200 by 150 frame is then 200 - 10 - 10 = 180 wide and 150 - 20 - 4 =
        // 126 high.
        KUILookAndFeel* skin = frame->lookAndFeel;
        skin->frameTL = { 0, 0, 10, 20 };
        skin->frameT = { 10, 0, 11, 20 };
        skin->frameTR = { 20, 0, 30, 20 };
        skin->frameL = { 0, 20, 10, 21 };
        skin->frameR = { 20, 20, 30, 21 };
        skin->frameBL = { 0, 26, 10, 30 };
        skin->frameB = { 10, 26, 11, 30 };
        skin->frameBR = { 20, 26, 30, 30 };
        skin->cbUpImg = { 0, 0, 8, 8 };
        // The x offset counts back from the right edge: 200 - 16 = 184. The box takes its 8 by 8
        // size from cbUpImg.
        skin->closeBoxOffset = { 16, 6 };
        // The children get their places while painting, so the skin must be complete before this
        // first frame.
        DrawFrame();
    }

    void TearDown() override
    {
        // Putting the saved system back gives up the fake one, so `windows` must not be used from
        // here on.
        plat::InstallWindowSystem(std::move(savedWindows));
        UITest::TearDown();
    }

    // Takes root coordinates. The move comes first because OnKey carries no position of its own.
    void Press(int32_t x, int32_t y)
    {
        MoveMouse(x, y);
        root->OnKey(IK_LeftMouse, kKeyPress);
    }

    void Release() { root->OnKey(IK_LeftMouse, kKeyRelease); }

    // As one string, all four numbers are compared at once and a failure prints the whole region.
    static std::string RegionText(const KWindow* window)
    {
        const KRegion& r = window->region;
        return std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.width) + " "
            + std::to_string(r.height);
    }

    plat::FakeWindowSystem* windows { nullptr };
    std::unique_ptr<plat::WindowSystem> savedWindows;
    KWindowFramedWindow* frame { nullptr };
};

TEST_F(KWindowFramedWindowTest, CreatedMakesAClientAreaTheCloseBoxAndTheMinimumSize)
{
    EXPECT_EQ(frame->minWinWidth, 50);
    EXPECT_EQ(frame->minWinHeight, 50);
    EXPECT_EQ(frame->clientClass, &KWindowClientWindow::StaticClass());
    ASSERT_NE(frame->clientArea, nullptr);
    EXPECT_EQ(frame->clientArea->GetClass(), &KWindowClientWindow::StaticClass());
    ASSERT_NE(frame->closeBox, nullptr);
    EXPECT_FALSE(frame->closeBox->isAcceptsKeyFocus);
    // Laid out at the first paint.
    EXPECT_EQ(RegionText(frame->clientArea), "10 20 180 126");
    EXPECT_EQ(RegionText(frame->closeBox), "184 6 8 8");
    // Resizing lays the client area out at once, with no paint between: 300 - 20 = 280 and 100 -
    // 24 = 76.
    frame->SetSize(300, 100);
    EXPECT_EQ(RegionText(frame->clientArea), "10 20 280 76");
}

TEST_F(KWindowFramedWindowTest, BordersAndCornersResizeWithinTheMinimumAndKeepTheOppositeEdge)
{
    // The expected region shows that a dragged edge lands on the pointer itself. The top edge is
    // pressed at root y 51 and moved to 40, so the top becomes 40, not 39, and the height 200 - 40
    // = 160. Past the minimum the opposite edge stays put: with the right edge at 300, a left edge
    // pulled to 290 stops at 300 - 50 = 250.
    struct Case {
        const char* name;
        int32_t pressX, pressY;
        int32_t moveX, moveY;
        const char* region;
    };
    // Frame-relative presses; moves are root points.
    const Case cases[] = {
        { "top edge from its top 3 pixels", 100, 1, 200, 40, "100 40 200 160" },
        { "left edge past the minimum", 2, 80, 290, 130, "250 50 50 150" },
        { "right edge", 195, 80, 350, 130, "100 50 250 150" },
        { "bottom edge", 100, 148, 200, 300, "100 50 200 250" },
        { "top-left corner", 5, 5, 80, 40, "80 40 220 160" },
        { "top-right corner", 195, 5, 320, 40, "100 40 220 160" },
        { "bottom-left corner past both minimums", 5, 148, 290, 60, "250 50 50 50" },
        { "bottom-right corner", 195, 148, 350, 250, "100 50 250 200" },
    };
    for (const Case& c : cases) {
        // Each case starts from the same region, since the one before has resized the frame; the
        // paint then lays the children out again.
        frame->region = { 100, 50, 200, 150 };
        frame->isSizable = true;
        DrawFrame();
        Press(100 + c.pressX, 50 + c.pressY);
        // Resizing captures the mouse as dragging does, but isDragging stands for moving by the
        // title bar only.
        EXPECT_FALSE(frame->isDragging) << c.name;
        EXPECT_TRUE(root->isMouseCaptured) << c.name;
        MoveMouse(c.moveX, c.moveY);
        EXPECT_EQ(RegionText(frame), c.region) << c.name;
        Release();
        // The next move over the frame ends the resize.
        MoveMouse(frame->region.x + 20, frame->region.y + 10);
        for (bool flag : frame->sizeFlags)
            EXPECT_FALSE(flag) << c.name;
    }
}

TEST_F(KWindowFramedWindowTest, TheTitleBarDragsEvenAFrameThatIsNotSizable)
{
    // Root (150, 60) is frame point (50, 10), inside the 20 high title bar. The frame then follows
    // the pointer's travel: +20 and +15 take it from (100, 50) to (120, 65).
    Press(150, 60);
    EXPECT_TRUE(frame->isDragging);
    EXPECT_TRUE(root->isMouseCaptured);
    MoveMouse(170, 75);
    EXPECT_EQ(RegionText(frame), "120 65 200 150");
    Release();
    // The drag ends at the first move after the release, and that move must not shift the frame.
    MoveMouse(200, 70);
    EXPECT_FALSE(frame->isDragging);
    EXPECT_EQ(RegionText(frame), "120 65 200 150");

    // Its border only activates it.
    Press(120 + 2, 65 + 80);
    EXPECT_FALSE(root->isMouseCaptured);
    MoveMouse(200, 200);
    EXPECT_EQ(RegionText(frame), "120 65 200 150");
}

TEST_F(KWindowFramedWindowTest, TheCursorShowsWhichWayASizableFrameWouldResize)
{
    struct Case {
        int32_t x, y;
        plat::CursorShape shape;
    };
    // Points are relative to the frame. At x 100 the title bar gives SizeNS at y 1 but a plain
    // arrow at y 10, where a press would drag.
    const Case cases[] = {
        { 5, 5, plat::CursorShape::SizeNWSE },   { 195, 148, plat::CursorShape::SizeNWSE },
        { 100, 1, plat::CursorShape::SizeNS },   { 100, 148, plat::CursorShape::SizeNS },
        { 195, 5, plat::CursorShape::SizeNESW }, { 5, 148, plat::CursorShape::SizeNESW },
        { 2, 80, plat::CursorShape::SizeWE },    { 195, 80, plat::CursorShape::SizeWE },
        { 100, 10, plat::CursorShape::Arrow },
    };
    frame->isSizable = true;
    for (const Case& c : cases) {
        MoveMouse(100 + c.x, 50 + c.y);
        EXPECT_EQ(windows->cursorShape, c.shape) << c.x << "," << c.y;
    }
    frame->isSizable = false;
    // This is frame point (2, 80), the left edge that gave SizeWE while the frame was sizable.
    MoveMouse(102, 130);
    EXPECT_EQ(windows->cursorShape, plat::CursorShape::Arrow);
}

TEST_F(KWindowFramedWindowTest, AVisibleModalChildBlocksInputButNotPainting)
{
    RecordingWindow* inside = Window("inside", { 10, 10, 50, 50 }, frame->clientArea);
    inside->SetAcceptsKeyFocus(true);
    // The modal window lies clear of the frame, so none of the presses below can land on it
    // instead.
    RecordingWindow* modal = Window("modal", { 500, 400, 50, 50 });
    frame->ShowModal(modal);
    // Reading the journal also empties it, which drops what creating and showing the windows
    // logged.
    Journal();

    Press(150, 60);
    Release();
    // The client area starts at frame (10, 20), so this is client point (20, 20), inside the
    // window that spans 10 to 60.
    Press(100 + 10 + 20, 50 + 20 + 20);
    Release();
    frame->WindowEvent(KWM_KeyDown, {}, IK_A, nullptr);
    EXPECT_FALSE(frame->isDragging);
    std::vector<std::string> seen = Journal();
    // Mouse moves come from the root, not through the frame.
    for (const char* input : { "inside ldown", "inside lup", "inside click", "inside keydown" })
        EXPECT_THAT(seen, Not(Contains(::testing::StartsWith(input))));

    DrawFrame();
    EXPECT_THAT(Journal(), Contains(::testing::StartsWith("inside paint"))) << "painted";

    // Hiding the modal window is enough to lift the block; the same key now gets through.
    modal->HideWindow();
    frame->WindowEvent(KWM_KeyDown, {}, IK_A, nullptr);
    EXPECT_THAT(Journal(), Contains(::testing::StartsWith("inside keydown")));
}

TEST_F(KWindowFramedWindowTest, ClosingTheClientAreaHidesTheFrameUntilItIsShownWhole)
{
    frame->clientArea->Close(false);
    EXPECT_FALSE(frame->isVisible);
    // Showing the frame has to bring its children back too, as the client area was closed on its
    // own.
    frame->ShowWindow();
    EXPECT_TRUE(frame->clientArea->isVisible);
    EXPECT_TRUE(frame->closeBox->isVisible);
}

TEST_F(KWindowFramedWindowTest, TheCloseBoxClosesItsFrameUnlessDisabled)
{
    frame->closeBox->isDisabled = true;
    frame->closeBox->Click({});
    EXPECT_TRUE(frame->isVisible);
    // The enabled case goes through root input rather than a direct Click, so it also covers
    // finding the box under the pointer.
    frame->closeBox->isDisabled = false;
    // The close box sits at (184, 6), 8 by 8, in the frame.
    MoveMouse(100 + 188, 50 + 10);
    root->OnKey(IK_LeftMouse, kKeyPress);
    Release();
    EXPECT_FALSE(frame->isVisible);
}

TEST_F(KWindowFramedWindowTest, IsActiveFollowsTheParentsActiveWindow)
{
    EXPECT_TRUE(frame->IsActive());
    // Opening a second window takes the active place from the frame without any click.
    Window("other", { 0, 0, 10, 10 });
    EXPECT_FALSE(frame->IsActive());
}

TEST_F(KWindowFramedWindowTest, DestroyingTheFrameDestroysItsClientAreaAndCloseBox)
{
    // The names are copied first, because the windows that hold them are gone after the destroy.
    const KString client = frame->clientArea->name;
    const KString closeBox = frame->closeBox->name;
    root->DestroyChildWindow(frame);
    frame = nullptr;
    EXPECT_EQ(FindObjectByPath(client.Text()), nullptr);
    EXPECT_EQ(FindObjectByPath(closeBox.Text()), nullptr);
}
