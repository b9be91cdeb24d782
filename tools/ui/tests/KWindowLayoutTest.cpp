/*
 * Checks the two layout controls: a container with two panes around a draggable bar, and a tab
 * control whose buttons switch pages. Regions are settled by the skin while painting, so the tests
 * call DrawFrame before reading them. Page changes are followed through the journal of recording
 * windows, which gives the order of hiding and showing as well as the outcome.
 */
#include "KUILookAndFeel.h"
#include "KWindowControls.h"
#include "UITesting.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// A vector lets ElementsAre check all four numbers and print them on failure.
std::vector<int> RegionOf(const KWindow* window)
{
    return { window->region.x, window->region.y, window->region.width, window->region.height };
}

} // namespace

class KWindowLayoutTest : public UITest {
protected:
    // The panes and the bar have no settled regions until the first DrawFrame.
    KWindowContainer* MakeContainer(int32_t width)
    {
        return Cast<KWindowContainer>(
            root->CreateWindow(&KWindowContainer::StaticClass(), { 0, 0, width, 100 }, nullptr));
    }

    // A tab control with one recording page and one button per label; the
    // buttons are 40 wide side by side along the top, the pages below.
    KWindowTabControl* MakeTabs(std::initializer_list<const char*> labels)
    {
        auto* control = Cast<KWindowTabControl>(
            root->CreateWindow(&KWindowTabControl::StaticClass(), { 0, 0, 300, 200 }, nullptr));
        // Ties each button to its page: button, page and tab entry with the same index belong
        // together, and the button sits at 40 * index.
        int32_t index = 0;
        for (const char* label : labels) {
            RecordingWindow* page = Window(label, { 0, 30, 300, 170 }, control);
            // Pages start hidden, so the first selection logs a single "shown" and nothing being
            // hidden.
            control->HideChildWindow(page);
            auto* tab = Cast<KWindowTabButton>(
                control->CreateWindow(&KWindowTabButton::StaticClass(), { 40 * index, 0, 40, 20 }, nullptr));
            tab->tabControl = control;
            // The increment comes after the button was placed with the old value, so its position
            // and its index agree.
            tab->index = index++;
            control->pages.Push(page);
            control->tabs.Push(tab);
        }
        // Drops the entries from building the control, so each test sees only its own.
        Journal();
        return control;
    }
};

TEST_F(KWindowLayoutTest, AContainerSplitsItsWidthAroundAFiftyPixelBar)
{
    KWindowContainer* container = MakeContainer(250);
    // What the 50 wide bar leaves is halved: (250 - 50) / 2 = 100.
    EXPECT_EQ(container->leftWidth, 100);
    EXPECT_EQ(container->splitterWidth, 50);
    ASSERT_NE(container->splitter, nullptr);
    EXPECT_EQ(container->splitter->container, container);
    EXPECT_EQ(container->leftPane->container, container);
    EXPECT_EQ(container->rightPane->container, container);

    DrawFrame();
    EXPECT_THAT(RegionOf(container->leftPane), ElementsAre(0, 0, 100, 100));
    EXPECT_THAT(RegionOf(container->splitter), ElementsAre(100, 0, 50, 100));
    EXPECT_THAT(RegionOf(container->rightPane), ElementsAre(150, 0, 100, 100));
}

TEST_F(KWindowLayoutTest, DraggingTheBarTwentyPixelsMovesThePanesBorderTwentyPixels)
{
    KWindowContainer* container = MakeContainer(250);
    // Without this paint the bar would not yet be at 100 for the press to hit.
    DrawFrame();
    MoveMouse(110, 50);
    client->OnKey(IK_LeftMouse, kKeyPress);
    EXPECT_TRUE(container->splitter->isLPressed);
    // The press is remembered relative to the bar: 110 - 100 = 10. The bar's left edge then
    // follows the pointer less that amount, 130 - 10 = 120, and the right pane keeps 250 - 120 -
    // 50 = 80.
    EXPECT_EQ(container->splitter->pressX, 10);
    MoveMouse(130, 50);
    client->OnKey(IK_LeftMouse, kKeyRelease);
    EXPECT_FALSE(container->splitter->isLPressed);
    // The new width reaches the regions at the next paint.
    DrawFrame();
    EXPECT_THAT(RegionOf(container->leftPane), ElementsAre(0, 0, 120, 100));
    EXPECT_THAT(RegionOf(container->splitter), ElementsAre(120, 0, 50, 100));
    EXPECT_THAT(RegionOf(container->rightPane), ElementsAre(170, 0, 80, 100));

    // Moves without the button held change nothing.
    MoveMouse(140, 50);
    // The last drag's width must stay, as the release ended the drag.
    EXPECT_EQ(container->leftWidth, 120);
}

TEST_F(KWindowLayoutTest, TheBarIsDrawnFromTheSkinInRed)
{
    KWindowContainer* container = MakeContainer(250);
    container->splitter->lookAndFeel->splOverImg = { 0, 0, 8, 8 };
    DrawFrame();
    EXPECT_EQ(container->splitter->image.right, 8) << "styled before painting";
    bool red = false;
    // Only vertices across the bar's span of 100 to 150 count, so red drawn elsewhere cannot
    // satisfy the check.
    for (const KScreenVertex& vertex : QuadVertices())
        red = red || (vertex.x >= 100 && vertex.x <= 150 && vertex.color == 0xFFFF0000u);
    EXPECT_TRUE(red);
}

TEST_F(KWindowLayoutTest, DestroyingAContainerDestroysItsPanesAndBar)
{
    KWindowContainer* container = MakeContainer(250);
    root->DestroyChildWindow(container);
    // Counts every living object of the class, so a pane that was detached but not destroyed would
    // show up here.
    EXPECT_EQ(CountObjectsOf(KWindowSplitterPane::StaticClass()), 0);
    EXPECT_EQ(CountObjectsOf(KWindowSplitter::StaticClass()), 0);
}

TEST_F(KWindowLayoutTest, SelectingATabHidesTheOldPageAndShowsItsOwn)
{
    KWindowTabControl* control = MakeTabs({ "first", "second" });
    // The buttons span x 0 to 40 and 40 to 80, so x 5 hits the first and x 45 the second.
    ClickAt(5, 5);
    EXPECT_EQ(control->selectedTab, control->tabs[0]);
    EXPECT_TRUE(control->tabs[0]->isSelected);
    EXPECT_THAT(Journal(), ElementsAre("first shown"));

    ClickAt(45, 5);
    EXPECT_EQ(control->selectedTab, control->tabs[1]);
    EXPECT_FALSE(control->tabs[0]->isSelected);
    EXPECT_TRUE(control->tabs[1]->isSelected);
    // The order matters: the old page is hidden before the new one appears.
    EXPECT_THAT(Journal(), ElementsAre("first hidden", "second shown"));
    EXPECT_FALSE(control->pages[0]->isVisible);
    EXPECT_TRUE(control->pages[1]->isVisible);

    // The selected tab again: its page goes and comes back.
    ClickAt(45, 5);
    EXPECT_THAT(Journal(), ElementsAre("second hidden", "second shown"));
    EXPECT_TRUE(control->pages[1]->isVisible);
}

TEST_F(KWindowLayoutTest, ATabButtonWithoutAControlOnlyMarksItselfSelected)
{
    KWindowTabControl* control = MakeTabs({ "first" });
    // With the link cut, the button has no control to tell about the click.
    control->tabs[0]->tabControl = nullptr;
    ClickAt(5, 5);
    EXPECT_TRUE(control->tabs[0]->isSelected);
    EXPECT_EQ(control->selectedTab, nullptr);
    EXPECT_THAT(Journal(), IsEmpty());

    // A button that is not among the tabs selects nothing either.
    auto* stranger = Cast<KWindowTabButton>(
        root->CreateWindow(&KWindowTabButton::StaticClass(), { 0, 300, 40, 20 }, nullptr));
    // The control is asked directly here. A button it does not know leaves both the selection and
    // the button's own mark untouched.
    control->SelectTab(stranger);
    EXPECT_EQ(control->selectedTab, nullptr);
    EXPECT_FALSE(stranger->isSelected);
}

TEST_F(KWindowLayoutTest, ATabWhosePageIsMissingIsStillSelected)
{
    KWindowTabControl* control = MakeTabs({ "first", "second" });
    // Index 7 is past the two pages. The selection still moves to the tab, and no page is shown or
    // hidden.
    control->tabs[1]->index = 7;
    ClickAt(45, 5);
    EXPECT_EQ(control->selectedTab, control->tabs[1]);
    EXPECT_THAT(Journal(), IsEmpty());
}

TEST_F(KWindowLayoutTest, TheSkinLaysTheTabsAndPagesOutBeforePainting)
{
    KWindowTabControl* control = MakeTabs({ "first", "second" });
    control->tabs[0]->text = "one";
    control->tabs[1]->text = "two";
    control->tabs[0]->ShowWindow();
    control->pages[0]->ShowWindow();
    control->pages[1]->ShowWindow();
    // MakeTabs gave the page a region of its own; the skin is expected to replace it during the
    // frame.
    const std::vector<int> before = RegionOf(control->pages[1]);
    DrawFrame();
    EXPECT_NE(RegionOf(control->pages[1]), before);
    bool red = false;
    for (const KScreenVertex& vertex : QuadVertices())
        red = red || vertex.color == 0xFFFF0000u;
    EXPECT_TRUE(red) << "the control's own fill";
}

TEST_F(KWindowLayoutTest, DestroyingATabControlDestroysItsPagesAndButtons)
{
    KWindowTabControl* control = MakeTabs({ "first", "second" });
    root->DestroyChildWindow(control);
    EXPECT_EQ(CountObjectsOf(KWindowTabButton::StaticClass()), 0);
    EXPECT_EQ(CountObjectsOf(RecordingWindow::StaticClass()), 0);
}
