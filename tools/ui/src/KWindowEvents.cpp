// Window messages: the dispatcher, mouse and key routing, the mouse capture,
// clicks and double clicks, and painting bottom to top.
#include "KWindow.h"

#include "KCanvas.h"
#include "KWindowRoot.h"

#include <cmath>

// Button and key messages go down to a child first, and this window's own handler runs only when
// no child takes them. The point is relative to this window; each step down subtracts the child's
// origin. The result says whether the message is one of the known kinds, since whatever the
// handlers answer is dropped here.
bool KWindow::WindowEvent(int32_t message, KPoint point, int32_t key, KCanvas* canvas)
{
    switch (message) {
    case KWM_Paint:
        Paint(canvas, point);
        PaintChildren(canvas, point);
        return true;
    case KWM_LMouseDown:
    case KWM_LMouseUp:
        // A pending capture takes the press or release wherever it has got to.
        if (CurrentRoot && CurrentRoot->DeliverCaptured(message))
            return true;
        if (!OfferToChildAt(message, point, key)) {
            if (message == KWM_LMouseDown)
                LMouseDown(point);
            else
                LMouseUp(point);
        }
        return true;
    case KWM_RMouseDown:
    case KWM_RMouseUp:
        if (!OfferToChildAt(message, point, key)) {
            if (message == KWM_RMouseDown)
                RMouseDown(point);
            else
                RMouseUp(point);
        }
        return true;
    case KWM_KeyDown:
        if (!OfferToKeyChild(message, point, key))
            KeyDown(key, point);
        return true;
    case KWM_KeyUp:
        if (!OfferToKeyChild(message, point, key))
            KeyUp(key, point);
        return true;
    case KWM_KeyType:
        if (!OfferToKeyChild(message, point, key))
            KeyType(key, point);
        return true;
    default:
        return false;
    }
}

bool KWindow::OfferToChildAt(int32_t message, KPoint point, int32_t key)
{
    // PaintChildren draws from first to last, so the last child lies on top and has to be asked
    // first.
    for (KWindow* child = lastChild; child; child = child->prevSibling) {
        const KRegion& r = child->region;
        if (point.x < r.x || point.x > r.x + r.width || point.y < r.y || point.y > r.y + r.height)
            continue;
        // A child at x 10 sees a press at x 25 as x 15.
        const KPoint inside { point.x - r.x, point.y - r.y };
        if (child->IsMouseTransparent(inside))
            continue;
        // The first child that takes the point ends the search whatever it answers, so a sibling
        // beneath it does not get the press.
        child->WindowEvent(message, inside, key, nullptr);
        return true;
    }
    return false;
}

bool KWindow::OfferToKeyChild(int32_t message, KPoint point, int32_t key)
{
    // Starts at the active child, or at the topmost one if none is active, and steps back to the
    // nearest child that accepts keys. With none found the caller handles the key itself.
    KWindow* child = activeWindow ? activeWindow : lastChild;
    while (child && !child->isAcceptsKeyFocus)
        child = child->prevSibling;
    if (!child)
        return false;
    child->WindowEvent(message, { point.x - child->region.x, point.y - child->region.y }, key, nullptr);
    return true;
}

void KWindow::PaintChildren(KCanvas* canvas, KPoint point)
{
    // The clip makes this window's corner the origin, so children paint in coordinates relative to
    // it. A clip that could not be pushed must not be popped, hence the early return.
    if (!canvas
        || !canvas->PushClip(region.x, region.y, region.x + region.width, region.y + region.height, true, nullptr))
        return;
    if (canvas->IsClipVisible()) {
        for (KWindow* child = firstChild; child; child = child->nextSibling) {
            const KPoint inside { point.x - child->region.x, point.y - child->region.y };
            // Runs ahead of the child's Paint so that it can still change its own region or style
            // for this frame.
            child->BeforePaint(canvas, inside);
            child->WindowEvent(KWM_Paint, inside, 0, canvas);
            child->AfterPaint(canvas, inside);
        }
    }
    canvas->PopClip();
}

// ---------------------------------------------------------------------------
// Buttons

bool KWindow::LMouseDown(KPoint point)
{
    // The press landed on this window and not on a child, so no child stays active and
    // OfferToKeyChild starts again from the topmost one.
    activeWindow = nullptr;
    ActivateWindow(0);
    // LMouseUp counts as a click only while this is set.
    isLPressed = true;
    return false;
}

bool KWindow::RMouseDown(KPoint point)
{
    ActivateWindow(0);
    isRPressed = true;
    return false;
}

bool KWindow::LMouseUp(KPoint point)
{
    // Each button hands over its own flag, position and time, so a left click followed by a right
    // click does not make a double click.
    return Release(point, isLPressed, lastLClickPos, lastLClickTime, &KWindow::Click, &KWindow::DoubleClick);
}

bool KWindow::RMouseUp(KPoint point)
{
    return Release(point, isRPressed, lastRClickPos, lastRClickTime, &KWindow::RClick, &KWindow::RDoubleClick);
}

bool KWindow::Release(KPoint point, bool& pressed, KPoint& lastPos, float& lastTime,
                      bool (KWindow::*click)(KPoint), bool (KWindow::*doubleClick)(KPoint))
{
    // Released without a press here: the press went elsewhere, or the mouse
    // left this window meanwhile.
    if (!pressed)
        return false;
    const float now = EngineTime();
    if (!ignoreDClick) {
        const float dx = float(point.x - lastPos.x);
        const float dy = float(point.y - lastPos.y);
        // Both tests must hold: a release 3 across and 4 down from the last click is 5 away, and
        // that is compared with kDoubleClickDistance. With ignoreDClick set, each release is a
        // single click.
        if (std::sqrt(dx * dx + dy * dy) <= kDoubleClickDistance && lastTime + kDoubleClickTime > now) {
            (this->*doubleClick)(point);
            // So that a third quick click is a single click again.
            lastTime = 0;
            pressed = false;
            return false;
        }
    }
    lastTime = now;
    lastPos = point;
    // The flag is cleared after the handler, which therefore still sees the button as pressed.
    const bool answer = (this->*click)(point);
    pressed = false;
    return answer;
}

void KWindow::MouseLeave()
{
    // Forgetting the presses means that a button released after the mouse comes back does not
    // click.
    isLPressed = false;
    isRPressed = false;
}
