/*
 * Lays out and draws a container split by a movable bar, and a tab control with its pages. The
 * container places its panes from leftWidth on each paint, and the splitter only changes that
 * number, so a drag shows at the next paint. A click on a tab button goes to SelectTab, which
 * hides the old page and shows the one at the button's index. Styles and images come from the look
 * and feel, mostly fetched in BeforePaint for use in Paint.
 */
#include "KCanvas.h"
#include "KTexture.h"
#include "KUILookAndFeel.h"
#include "KWindowControls.h"


namespace {

constexpr KColor kLayoutRed { 1, 0, 0, 1 };
// The splitter's frame border, in pixels.
constexpr int32_t kSplitterBorder = 2;

void PlaceChild(KWindow* window, int32_t x, int32_t y, int32_t width, int32_t height)
{
    // A pane or splitter that could not be created is null and is skipped.
    if (!window)
        return;
    window->SetPosition(x, y);
    window->SetSize(width, height);
}

// Pages and tabs are the owner's and may hang under another window: each is
// destroyed by the parent that holds it.
void DestroyWithParent(KWindow* window, KWindow* fallbackParent)
{
    if (window)
        (window->parentWindow ? window->parentWindow : fallbackParent)->DestroyChildWindow(window);
}

} // namespace

// ---------------------------------------------------------------------------
// Container and splitter

void KWindowContainer::Created()
{
    KWindowDialogClientWindow::Created();
    // Two equal halves around a splitter of 50: a width of 450 gives 200 on the left and leaves
    // 200 for the right pane.
    leftWidth = (region.width - 50) / 2;
    splitterWidth = 50;
    leftPane = Cast<KWindowSplitterPane>(CreateWindow(&KWindowSplitterPane::StaticClass(), {}, nullptr));
    rightPane = Cast<KWindowSplitterPane>(CreateWindow(&KWindowSplitterPane::StaticClass(), {}, nullptr));
    for (KWindowSplitterPane* pane : { leftPane, rightPane })
        if (pane)
            pane->container = this;
    // The splitter needs the pointer back to its container, as dragging writes to the container's
    // leftWidth.
    splitter = Cast<KWindowSplitter>(CreateWindow(&KWindowSplitter::StaticClass(), {}, nullptr));
    if (splitter)
        splitter->container = this;
}

void KWindowContainer::Destroyed()
{
    DestroyChildWindows(leftPane, rightPane, splitter);
}

void KWindowContainer::BeforePaint(KCanvas* canvas, KPoint point)
{
    const int32_t h = region.height;
    PlaceChild(leftPane, 0, 0, leftWidth, h);
    PlaceChild(splitter, leftWidth, 0, splitterWidth, h);
    // The right pane takes what is left, so a wider container widens this pane and leaves
    // leftWidth alone.
    PlaceChild(rightPane, leftWidth + splitterWidth, 0, region.width - leftWidth - splitterWidth, h);
}

bool KWindowSplitter::LMouseDown(KPoint point)
{
    // The base handler is not called, so the splitter sets the flag itself and a press does not
    // activate it.
    isLPressed = true;
    pressX = point.x;
    pressY = point.y;
    return true;
}

bool KWindowSplitter::LMouseUp(KPoint point)
{
    // Bypasses the base class's Release, so letting go of the splitter raises no click.
    isLPressed = false;
    return true;
}

void KWindowSplitter::MouseMove(KPoint point)
{
    // The point is relative to the splitter, which follows leftWidth at the next paint. Pressed at
    // 5 and moved to 12, a leftWidth of 200 becomes 207; once the splitter is placed there, the
    // mouse reads as 5 again. A purely vertical move adds 0.
    if (isLPressed && container && (point.x != pressX || point.y != pressY))
        container->leftWidth += point.x - pressX;
}

void KWindowSplitter::BeforePaint(KCanvas* canvas, KPoint point)
{
    if (lookAndFeel)
        lookAndFeel->StyleSplitter(this, canvas);
}

void KWindowSplitter::Paint(KCanvas* canvas, KPoint point)
{
    if (lookAndFeel)
        canvas->DrawFramedRectUniform(RegionRect(region), lookAndFeel->texture, image, kSplitterBorder, kLayoutRed,
                                      kSkinAlphaBlend, false, false);
}

void KWindowSplitterPane::BeforePaint(KCanvas* canvas, KPoint point)
{
    if (lookAndFeel)
        lookAndFeel->StyleSplitterPane(this, canvas);
}

void KWindowSplitterPane::Paint(KCanvas* canvas, KPoint point)
{
    if (lookAndFeel)
        lookAndFeel->DrawFramedImage(canvas, RegionRect(region), bgImage);
}

// ---------------------------------------------------------------------------
// Tabs

void KWindowTabControl::BeforePaint(KCanvas* canvas, KPoint point)
{
    if (lookAndFeel)
        lookAndFeel->LayoutTabControl(this, canvas, tabHeight);
}

void KWindowTabControl::Paint(KCanvas* canvas, KPoint point)
{
    canvas->DrawTile(RegionRect(region), nullptr, kLayoutRed, 0, 0, 1, 1, kSkinAlphaBlend, false, false);
}

void KWindowTabControl::Destroyed()
{
    // The windows go first, while the lists still name them; then the lists and selectedTab are
    // cleared so that no pointer to a destroyed window remains.
    for (KWindow* page : pages)
        DestroyWithParent(page, this);
    for (KWindowTabButton* tab : tabs)
        DestroyWithParent(tab, this);
    pages.Empty();
    tabs.Empty();
    selectedTab = nullptr;
}

void KWindowTabControl::SelectTab(KWindowTabButton* tab)
{
    // Only a tab from the list can be selected. Null or a foreign button leaves the current
    // selection as it is.
    bool listed = false;
    for (KWindowTabButton* entry : tabs)
        listed = listed || (tab && entry == tab);
    if (!listed)
        return;
    // A tab may have no page: with three pages, index 3 or -1 gives null, and the tab is selected
    // with nothing to show.
    const auto page = [this](const KWindowTabButton* button) {
        return button->index >= 0 && button->index < pages.Count() ? pages[button->index] : nullptr;
    };
    // The old tab is put away before the new one is shown. This order matters when the selected
    // tab is chosen again: the other way round, its page would end up hidden.
    if (selectedTab) {
        selectedTab->isSelected = false;
        if (KWindow* old = page(selectedTab))
            old->HideWindow();
    }
    selectedTab = tab;
    tab->isSelected = true;
    if (KWindow* shown = page(tab))
        shown->ShowWindow();
}

bool KWindowTabButton::Click(KPoint point)
{
    // Set here too, so a button without a tab control still shows as selected.
    isSelected = true;
    if (tabControl)
        tabControl->SelectTab(this);
    return true;
}

void KWindowTabButton::BeforePaint(KCanvas* canvas, KPoint point)
{
    if (lookAndFeel)
        lookAndFeel->StyleTabButton(this, canvas);
}

void KWindowTabButton::Paint(KCanvas* canvas, KPoint point)
{
    if (!canvas->PushClip(region.x, region.y, region.x + region.width, region.y + region.height, true, nullptr))
        return;
    // Coordinates start at 0 because the clip has moved the origin to the button's corner.
    if (lookAndFeel)
        lookAndFeel->DrawFramedImage(canvas, { 0, 0, region.width, region.height }, isSelected ? downImage : upImage);
    if (!text.IsEmpty())
        canvas->DrawText(text.Text(), textStartPt.x, textStartPt.y, fontSize, textColor, textColor, 0, false);
    canvas->PopClip();
}

void KWindowTabView::BeforePaint(KCanvas* canvas, KPoint point)
{
    if (lookAndFeel)
        lookAndFeel->StyleTabView(this, canvas);
}

void KWindowTabView::Paint(KCanvas* canvas, KPoint point)
{
    if (lookAndFeel)
        lookAndFeel->DrawFramedImage(canvas, RegionRect(region), bgImage);
}
