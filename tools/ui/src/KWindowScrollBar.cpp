/*
 * Keeps a scroll position within a range, derives the thumb's place from it and lets the mouse
 * change it. SetRange, the arrow buttons, clicks beside the thumb and drags all end in Update(),
 * which clamps the position and recomputes the thumb, so the two stay in step. A press acts at
 * once and arms repeatTime; Tick then repeats the step while the button is held. The functions at
 * the end let lists turn a point into a row through the bar's position.
 */
#include "KWindowScrollBar.h"

#include "KCanvas.h"
#include "KUILookAndFeel.h"
#include "KWindowButton.h"
#include "KWindowRoot.h"

#include <algorithm>

namespace {

constexpr float kFirstRepeatDelay = 0.5f;
constexpr float kRepeatInterval = 0.1f;

// Arrow button directions.
enum : int32_t { kUp = 0, kDown = 1, kLeft = 2, kRight = 3 };

struct ScrollBarSizes {
    int32_t width { 0 };
    int32_t buttonSize { 0 };
    int32_t thumbMinSize { 0 };
};

// Without a skin all sizes are 0, so the layout code can go on without testing for one.
ScrollBarSizes SizesOf(const KWindow& window)
{
    const KUILookAndFeel* skin = window.lookAndFeel;
    return skin ? ScrollBarSizes { skin->sbWidth, skin->sbBtnSize, skin->sbThumbMinSize } : ScrollBarSizes {};
}

// A held press repeats once its time has passed, then every interval.
bool RepeatIsDue(float& repeatTime, float now)
{
    // A repeatTime of 0 or less means that no repeat is armed. A press at 10.0 arms 10.5; a tick
    // at 10.52 fires and arms 10.62. Counting from now rather than from the old time means a slow
    // frame causes one repeat, not a burst.
    if (repeatTime <= 0 || now <= repeatTime)
        return false;
    repeatTime = now + kRepeatInterval;
    return true;
}

KWindowSBButton* CreateArrow(KWindowScrollBar& bar, int32_t direction)
{
    // The button starts with an empty region; BeforePaint gives it its place.
    auto* button = Cast<KWindowSBButton>(bar.CreateWindow(&KWindowSBButton::StaticClass(), {}, nullptr));
    if (button)
        button->direction = direction;
    return button;
}

} // namespace

K_IMPLEMENT_CLASS(KWindowScrollBar, "KUI", nullptr)
K_IMPLEMENT_CLASS(KWindowHScrollBar, "KUI", nullptr)
K_IMPLEMENT_CLASS(KWindowVScrollBar, "KUI", nullptr)

// ---------------------------------------------------------------------------
// Range and position

void KWindowScrollBar::SetRange(float first, float count, float page, float step)
{
    lineStep = step;
    pageSize = page;
    // The last position still shows a full page: 100 rows with a page of 20 give a maxPos of 80.
    maxPos = count - page;
    Update();
}

// Returns false when the move ran into either end of the range and was cut short.
bool KWindowScrollBar::ScrollBy(float delta)
{
    position += delta;
    return Update();
}

bool KWindowScrollBar::Update()
{
    const float wanted = position;
    if (position < minPos)
        position = minPos;
    if (position > maxPos)
        position = maxPos;
    const bool unclamped = position == wanted;

    // When everything fits on one page there is nothing to scroll, so the bar and both arrows are
    // disabled together and the position returns to 0.
    isDisabled = maxPos <= minPos;
    for (KWindowSBButton* button : { incButton, decButton }) {
        if (button)
            button->isDisabled = isDisabled;
    }
    const ScrollBarSizes sizes = SizesOf(*this);
    if (isHorizontal)
        region.height = sizes.width;
    else
        region.width = sizes.width;
    if (isDisabled) {
        position = 0;
        return unclamped;
    }

    const float length = float(isHorizontal ? region.width : region.height);
    const float track = length - float(2 * sizes.buttonSize);
    // The span is the whole content, page included, and is above 0 here if the page is not
    // negative. With a length of 200, buttons of 16, minPos 0, maxPos 80, page 20 and position 40,
    // the track is 168, the span 100, thumbPos 67.2 and thumbLength 33.6.
    const float span = maxPos + pageSize - minPos;
    thumbPos = track * (position - minPos) / span;
    thumbLength = std::max(pageSize * track / span, float(sizes.thumbMinSize));
    // The minimum size can push the thumb past the end. In the same example with a minimum of 40
    // and position 80, 134.4 + 40 exceeds 168, so the thumb is moved back to 128.
    if (thumbPos + thumbLength > track)
        thumbPos = track - thumbLength;
    // Shifts from track to bar coordinates, past the first button, so that thumbPos can be
    // compared with the mouse.
    thumbPos += float(sizes.buttonSize);
    return unclamped;
}

// ---------------------------------------------------------------------------
// Life and layout

void KWindowScrollBar::Created()
{
    decButton = CreateArrow(*this, isHorizontal ? kLeft : kUp);
    incButton = CreateArrow(*this, isHorizontal ? kRight : kDown);
}

void KWindowHScrollBar::Created()
{
    // Must be set before the base call, which chooses the arrow directions by it.
    isHorizontal = true;
    KWindowScrollBar::Created();
}

void KWindowVScrollBar::Created()
{
    isHorizontal = false;
    KWindowScrollBar::Created();
}

void KWindowScrollBar::Destroyed()
{
    DestroyChildWindow(decButton);
    decButton = nullptr;
    DestroyChildWindow(incButton);
    incButton = nullptr;
}

// Places the arrows from the bar's current size at each paint: decButton at the start and inc
// flush with the far end, in coordinates that count from the bar's own corner.
void KWindowScrollBar::BeforePaint(KCanvas* canvas, KPoint point)
{
    if (isDisabled) {
        thumbPos = 0;
        thumbLength = 0;
        position = 0;
    }
    const ScrollBarSizes sizes = SizesOf(*this);
    KRegion dec {};
    KRegion inc {};
    if (isHorizontal) {
        region.height = sizes.width;
        dec = { 0, 0, sizes.buttonSize, sizes.width };
        inc = { region.width - sizes.buttonSize, 0, sizes.buttonSize, sizes.width };
    } else {
        region.width = sizes.width;
        dec = { 0, 0, sizes.width, sizes.buttonSize };
        inc = { 0, region.height - sizes.buttonSize, sizes.width, sizes.buttonSize };
    }
    for (const auto& [button, place] : { std::pair { decButton, dec }, std::pair { incButton, inc } }) {
        if (!button)
            continue;
        button->SetPosition(place.x, place.y);
        button->SetSize(place.width, place.height);
    }
}

void KWindowScrollBar::Paint(KCanvas* canvas, KPoint point)
{
    if (lookAndFeel)
        lookAndFeel->DrawScrollBar(this, canvas);
}

// ---------------------------------------------------------------------------
// Mouse

int32_t KWindowScrollBar::SideOfThumb(float coordinate) const
{
    if (coordinate < thumbPos)
        return -1;
    if (coordinate > thumbPos + thumbLength)
        return 1;
    return 0;
}

bool KWindowScrollBar::LMouseDown(KPoint point)
{
    const bool answer = KWindow::LMouseDown(point);
    if (isDisabled)
        return answer;
    const float coordinate = Along(point);
    const int32_t side = SideOfThumb(coordinate);
    if (side == 0) {
        isDragging = true;
        // Remembers where on the thumb the press fell, so that the thumb does not jump to the
        // cursor when the drag begins.
        dragOffset = coordinate - thumbPos;
        // The release comes back here wherever the mouse has gone.
        if (CurrentRoot)
            CurrentRoot->CaptureMouse(nullptr);
        return answer;
    }
    // Moves one unit less than a page, so that one row stays in view: a page of 20 moves by 19.
    ScrollBy(float(side) * (pageSize - 1));
    repeatTime = EngineTime() + kFirstRepeatDelay;
    return answer;
}

void KWindowScrollBar::MouseMove(KPoint point)
{
    // A drag ends at the first move that finds the button up or the bar disabled.
    if (!isDragging || !isLPressed || isDisabled) {
        isDragging = false;
        return;
    }
    const float coordinate = Along(point);
    // Walks the position in whole units, and Update() moves the thumb after each, until the
    // grabbed point reaches the cursor or the range ends. The second loop also takes back a step
    // by which the first went too far.
    while (thumbPos + dragOffset > coordinate && position > minPos) {
        position -= 1;
        Update();
    }
    while (thumbPos + dragOffset < coordinate && position < maxPos) {
        position += 1;
        Update();
    }
}

void KWindowScrollBar::Tick(float dt)
{
    if (isDragging)
        return;
    if (!isLPressed) {
        repeatTime = 0;
        return;
    }
    const int32_t side = SideOfThumb(Along(GetMouseXY()));
    // The paging has brought the thumb to the cursor. Clearing repeatTime stops the repeat until a
    // new press arms it, even if the cursor moves on.
    if (side == 0) {
        repeatTime = 0;
        return;
    }
    if (RepeatIsDue(repeatTime, EngineTime()))
        ScrollBy(float(side) * (pageSize - 1));
}

// ---------------------------------------------------------------------------
// Arrow buttons

namespace {

// The step of an arrow toward the start (up, left) or the end.
float ArrowStep(const KWindowSBButton& button, const KWindowScrollBar& bar)
{
    return button.direction == kUp || button.direction == kLeft ? -bar.lineStep : bar.lineStep;
}

} // namespace

bool KWindowSBButton::LMouseDown(KPoint point)
{
    const bool answer = KWindow::LMouseDown(point);
    auto* bar = Cast<KWindowScrollBar>(parentWindow);
    if (!isDisabled && bar) {
        // The first step comes with the press itself; Tick adds the repeats after the longer first
        // delay.
        bar->ScrollBy(ArrowStep(*this, *bar));
        repeatTime = EngineTime() + kFirstRepeatDelay;
    }
    return answer;
}

void KWindowSBButton::Tick(float dt)
{
    auto* bar = Cast<KWindowScrollBar>(parentWindow);
    if (!bar)
        return;
    if (!isLPressed) {
        repeatTime = 0;
        return;
    }
    if (RepeatIsDue(repeatTime, EngineTime()))
        bar->ScrollBy(ArrowStep(*this, *bar));
}

// ---------------------------------------------------------------------------
// Lists of rows

int32_t ScrollBarWidthOf(const KWindow& window)
{
    return window.lookAndFeel ? window.lookAndFeel->sbWidth : 0;
}

int32_t FirstShownRow(const KWindowScrollBar* bar)
{
    // The fraction is dropped, so position 3.7 starts at row 3.
    return bar ? int32_t(bar->position) : 0;
}

// Returns the row under a point given in the control's own coordinates, or -1 outside the rows.
// With rows 16 high and the bar at 3, y = 40 gives 2 + 3 = 5. The strip of the scroll bar's width
// is left out even when bar is null. The row is not checked against the number of rows, so the
// caller must do that.
int32_t ScrolledRowAt(const KWindow& control, const KWindowScrollBar* bar, int32_t rowHeight, KPoint point)
{
    const KRegion& r = control.region;
    if (point.x < 0 || point.x > r.width - ScrollBarWidthOf(control) || point.y < 0 || point.y > r.height
        || rowHeight <= 0)
        return -1;
    return point.y / rowHeight + FirstShownRow(bar);
}
