/*
 * Runs a framed window that holds a client area and a close box and can be moved or sized with the
 * mouse. LMouseDown asks the look and feel which part of the frame was hit and records either a
 * drag or a sizing flag; MouseMove then acts on that record. Both rely on isLPressed, which the
 * base class keeps: once it is false, the next move ends the drag or the sizing. BeforePaint
 * refits the client area, so it follows the frame by the next paint. Without a look and feel each
 * hit counts as FA_Client, and neither dragging nor sizing starts.
 */
#include "KWindowFramedWindow.h"

#include "KUILookAndFeel.h"
#include "KWindowButton.h"
#include "KWindowClientWindow.h"
#include "KWindowRoot.h"
#include "PlatWindowSystem.h"

#include <algorithm>

namespace {

void DeclareFramedWindow(KStruct& type)
{
    KMemberList<KWindowFramedWindow>(type)
        .Add(&KWindowFramedWindow::clientClass, "clientClass", &KWindowClientWindow::StaticClass)
        .Add(&KWindowFramedWindow::clientArea, "clientArea")
        .Add(&KWindowFramedWindow::title, "title")
        .Add(&KWindowFramedWindow::statusBarText, "statusBarText")
        .Add(&KWindowFramedWindow::minWinWidth, "minWinWidth")
        .Add(&KWindowFramedWindow::minWinHeight, "minWinHeight")
        .Add(&KWindowFramedWindow::isSizable, "isSizable")
        .Add(&KWindowFramedWindow::hasStatusBar, "hasStatusBar")
        .Add(&KWindowFramedWindow::closeBox, "closeBox");
}

// The sizing cursor of a border or corner area.
plat::CursorShape SizingCursor(int32_t area)
{
    // FA_Left and FA_Right are served by the default case.
    switch (area) {
    case FA_TopLeft:
    case FA_BottomRight:
        return plat::CursorShape::SizeNWSE;
    case FA_Top:
    case FA_Bottom:
        return plat::CursorShape::SizeNS;
    case FA_TopRight:
    case FA_BottomLeft:
        return plat::CursorShape::SizeNESW;
    default:
        return plat::CursorShape::SizeWE;
    }
}

} // namespace

K_IMPLEMENT_CLASS(KWindowFramedWindow, "KUI", DeclareFramedWindow)

bool KWindowFramedWindow::IsActive()
{
    return parentWindow && parentWindow->activeWindow == this;
}

// Answering true without calling the base class stops the message before it reaches this window's
// handlers or children. Painting still goes through, so the frame stays drawn behind the dialog.
bool KWindowFramedWindow::WindowEvent(int32_t message, KPoint point, int32_t key, KCanvas* canvas)
{
    // An open modal dialog keeps the input to itself.
    if (message != KWM_Paint && HasModalChild())
        return true;
    return KWindow::WindowEvent(message, point, key, canvas);
}

void KWindowFramedWindow::BeforePaint(KCanvas* canvas, KPoint point)
{
    // The client area must have its place before the children are painted, which happens after
    // this call.
    Resized();
    if (lookAndFeel)
        lookAndFeel->LayoutCloseBox(this, canvas);
}

void KWindowFramedWindow::Paint(KCanvas* canvas, KPoint point)
{
    if (lookAndFeel)
        lookAndFeel->DrawFrame(this, canvas);
}

void KWindowFramedWindow::Created()
{
    // Set on creation, so limits assigned earlier are overwritten; change them afterwards.
    minWinWidth = 50;
    minWinHeight = 50;
    // A class chosen before creation is kept, and only an unset one gets the plain client window.
    if (!clientClass)
        clientClass = &KWindowClientWindow::StaticClass();
    clientArea = CreateWindow(clientClass, {}, nullptr);
    closeBox = Cast<KWindowFrameCloseBox>(CreateWindow(&KWindowFrameCloseBox::StaticClass(), {}, nullptr));
}

void KWindowFramedWindow::Destroyed()
{
    DestroyChildWindows(clientArea, closeBox);
}

void KWindowFramedWindow::Resized()
{
    if (!clientArea || !lookAndFeel)
        return;
    const KRegion inside = lookAndFeel->GetClientRect(this);
    clientArea->region.x = inside.x;
    clientArea->region.y = inside.y;
    // This runs on each paint, so SetSize is called only for a real change of size, while the
    // position is simply written.
    if (clientArea->region.width != inside.width || clientArea->region.height != inside.height)
        clientArea->SetSize(inside.width, inside.height);
}

bool KWindowFramedWindow::LMouseDown(KPoint point)
{
    // The base call comes first because it sets isLPressed, without which MouseMove would drop the
    // drag at once.
    const bool answer = KWindow::LMouseDown(point);
    const int32_t area = lookAndFeel ? lookAndFeel->HitTestFrame(this, point.x, point.y) : FA_Client;
    if (area == FA_TitleBar) {
        isDragging = true;
        // Remembers where in the window the title bar was grabbed, as the point is relative to the
        // window.
        dragX = float(point.x);
        dragY = float(point.y);
    } else {
        if (!isSizable || area < FA_TopLeft || area > FA_BottomRight)
            return answer;
        sizeFlags[area] = true;
    }
    // Moves and the release keep coming here wherever the mouse goes.
    if (CurrentRoot)
        CurrentRoot->CaptureMouse(nullptr);
    return answer;
}

void KWindowFramedWindow::MouseMove(KPoint point)
{
    const int32_t area = lookAndFeel ? lookAndFeel->HitTestFrame(this, point.x, point.y) : FA_Client;
    if (isDragging && isLPressed) {
        // The grabbed spot is kept under the mouse. With region.x 100, dragX 10 and point.x 25 the
        // window goes to 115, where the same mouse position reads as 10 again and causes no
        // further shift.
        region.x = int32_t(float(region.x) + float(point.x) - dragX);
        region.y = int32_t(float(region.y) + float(point.y) - dragY);
    } else if (!isLPressed) {
        isDragging = false;
    }

    // Chosen anew on each move, so the arrow returns when the mouse leaves the border, and it also
    // stays during a drag.
    plat::CursorShape cursor = plat::CursorShape::Arrow;
    if (isSizable && !isDragging && area >= FA_TopLeft && area <= FA_BottomRight)
        cursor = SizingCursor(area);
    plat::Windows().SetCursorShape(cursor);

    for (int32_t edge = FA_TopLeft; edge <= FA_BottomRight; ++edge) {
        if (!sizeFlags[edge])
            continue;
        // No release handler clears the sizing flags; the first move without the button does.
        if (!isLPressed) {
            sizeFlags[edge] = false;
            continue;
        }
        // The old size is kept because the shift of the position below is worked out from it.
        const int32_t w = region.width;
        const int32_t h = region.height;
        const bool left = edge == FA_TopLeft || edge == FA_Left || edge == FA_BottomLeft;
        const bool right = edge == FA_TopRight || edge == FA_Right || edge == FA_BottomRight;
        const bool top = edge == FA_TopLeft || edge == FA_Top || edge == FA_TopRight;
        const bool bottom = edge == FA_BottomLeft || edge == FA_Bottom || edge == FA_BottomRight;
        // For the right edge the point itself is the new width. For the left edge, width 200 and
        // point.x 30 give 170, and region.x then grows by 30. At point.x 180 the 20 left over is
        // raised to a minimum of 50, so the shift is 150 and the right edge still holds.
        const int32_t newW = left ? std::max(w - point.x, minWinWidth) : right ? std::max(point.x, minWinWidth) : w;
        const int32_t newH = top ? std::max(h - point.y, minWinHeight) : bottom ? std::max(point.y, minWinHeight) : h;
        SetSize(newW, newH);
        // The opposite edge stays where it was.
        if (left || top)
            SetPosition(region.x + (left ? w - newW : 0), region.y + (top ? h - newH : 0));
    }
}
