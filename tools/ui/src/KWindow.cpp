// The window tree: creation, showing and hiding, z-order, activation and
// focus, modal children, closing and destruction, geometry.
#include "KWindow.h"

#include "KEngine.h"
#include "KObjectManager.h"
#include "KUILookAndFeel.h"
#include "KWindowRoot.h"

// The root that focus, mouse position and root coordinates refer to. It may be null, so the code
// here tests it before reading through it.
KWindowRoot* CurrentRoot = nullptr;

namespace {

void DeclareRegion(KStruct& type)
{
    KMemberList<KRegion>(type)
        .Add(&KRegion::x, "x")
        .Add(&KRegion::y, "y")
        .Add(&KRegion::width, "width")
        .Add(&KRegion::height, "height");
}

void DeclareWindow(KStruct& type)
{
    KMemberList<KWindow>(type)
        .Add(&KWindow::region, "region")
        .Add(&KWindow::parentWindow, "parentWindow")
        .Add(&KWindow::firstChild, "firstChild")
        .Add(&KWindow::lastChild, "lastChild")
        .Add(&KWindow::nextSibling, "nextSibling")
        .Add(&KWindow::prevSibling, "prevSibling")
        .Add(&KWindow::activeWindow, "activeWindow")
        .Add(&KWindow::ownerWindow, "ownerWindow")
        .Add(&KWindow::modalWindow, "modalWindow")
        .Add(&KWindow::isVisible, "isVisible")
        .Add(&KWindow::isAlwaysBehind, "isAlwaysBehind")
        .Add(&KWindow::isAlwaysOnTop, "isAlwaysOnTop")
        .Add(&KWindow::isAcceptsKeyFocus, "isAcceptsKeyFocus")
        .Add(&KWindow::isAcceptsHotKeys, "isAcceptsHotKeys")
        .Add(&KWindow::ignoreDClick, "ignoreDClick");
}

// Calls the operation on every visible child, top-most first; the next one
// down is read before each call.
template <typename Operation>
void ForEachChildTopFirst(KWindow* window, Operation operation)
{
    // The sibling links hold visible children only, so hidden ones are not called. Reading the
    // next link first lets the operation hide the child it is given.
    for (KWindow* child = window->lastChild; child;) {
        KWindow* below = child->prevSibling;
        operation(child);
        child = below;
    }
}

} // namespace

K_IMPLEMENT_STRUCT(KRegion, DeclareRegion, nullptr, nullptr)
K_IMPLEMENT_CLASS(KWindow, "KUI", DeclareWindow)

float KWindow::EngineTime()
{
    // Without an engine the clock stands at zero, so callers that time things still get a usable
    // number.
    return TheEngine ? TheEngine->time : 0.0f;
}

// ---------------------------------------------------------------------------
// Showing and closing

void KWindow::ShowWindow()
{
    // The window is linked into its parent before it and its children are told; HideWindow does
    // these steps in the opposite order.
    if (parentWindow)
        parentWindow->ShowChildWindow(this, false);
    WindowShown();
}

void KWindow::ToggleShowWindow()
{
    if (isVisible) {
        HideWindow();
        // The flag is written here as well because a window without a parent has no
        // HideChildWindow or ShowChildWindow call to set it.
        isVisible = false;
    } else {
        ShowWindow();
        isVisible = true;
    }
}

void KWindow::HideWindow()
{
    // The children are told while the window is still linked and marked visible.
    WindowHidden();
    if (parentWindow)
        parentWindow->HideChildWindow(this);
}

void KWindow::Close(bool byParent)
{
    // Children get byParent true, so in this class they stay linked and keep isVisible. Only the
    // window that was asked to close is hidden, and its children come back with it when it is
    // shown again.
    ForEachChildTopFirst(this, [](KWindow* child) { child->Close(true); });
    if (!byParent)
        HideWindow();
}

bool KWindow::IsActive()
{
    // A window without a parent answers false, so a true answer has to come from an override
    // further up the chain.
    return parentWindow && parentWindow->IsActive();
}

void KWindow::WindowShown()
{
    ForEachChildTopFirst(this, [](KWindow* child) { child->WindowShown(); });
}

void KWindow::WindowHidden()
{
    ForEachChildTopFirst(this, [](KWindow* child) { child->WindowHidden(); });
}

void KWindow::ResolutionChanged(int32_t width, int32_t height)
{
    ForEachChildTopFirst(this, [=](KWindow* child) { child->ResolutionChanged(width, height); });
}

// ---------------------------------------------------------------------------
// The tree

KWindow* KWindow::CreateWindow(KClass* cls, const KRegion& rect, KWindow* owner)
{
    KObject* object = cls ? CreateObject(cls, nullptr, nullptr, nullptr) : nullptr;
    KWindow* window = Cast<KWindow>(object);
    // A null cls, a failed creation and a class that is not a window all end here; only the last
    // leaves an object to delete.
    if (!window) {
        if (object)
            DeleteObject(object, ClearReferences::No, RemoveFromPackage::Yes);
        return nullptr;
    }
    // Region, parent, owner and look-and-feel must be in place before Created, because overrides
    // read them: a button copies its region into imageRect there, and a combo control creates its
    // own children.
    window->region = rect;
    window->parentWindow = this;
    window->ownerWindow = owner ? owner : this;
    window->isAlwaysBehind = false;
    if (!window->lookAndFeel)
        window->lookAndFeel =
            Cast<KUILookAndFeel>(CreateObject(&KUILookAndFeel::StaticClass(), nullptr, nullptr, nullptr));
    ++childWindowCount;
    window->Created();
    // The new window is linked after Created, so it is visible when the caller gets it. A caller
    // that wants it hidden has to call HideWindow, as the combo control does for its list.
    ShowChildWindow(window, false);
    return window;
}

void KWindow::ShowChildWindow(KWindow* child, bool atBottom)
{
    // The child becomes active even if it is already visible and keeps its place. To raise a
    // visible child, hide it first, as ActivateWindow and BringToFront do.
    activeWindow = child;
    if (child->isVisible)
        return;
    child->isVisible = true;

    // The child goes just above `below`; a null `below` makes it firstChild.
    KWindow* below = nullptr;
    if (!atBottom) {
        // An ordinary child goes above the other ordinary ones but below those always on top. With
        // A, B and the on-top T linked from bottom to top, a new C skips T, lands on B and gives
        // A, B, C, T. If only on-top children exist, the walk ends at null and C becomes
        // firstChild.
        below = lastChild;
        if (!child->isAlwaysOnTop) {
            while (below && below->isAlwaysOnTop)
                below = below->prevSibling;
        }
    }
    KWindow* above = below ? below->nextSibling : firstChild;
    child->prevSibling = below;
    child->nextSibling = above;
    if (below)
        below->nextSibling = child;
    else
        firstChild = child;
    if (above)
        above->prevSibling = child;
    else
        lastChild = child;
}

void KWindow::HideChildWindow(KWindow* child)
{
    // A hidden child is not in the list, so unlinking it again would damage its former neighbours'
    // links.
    if (!child->isVisible)
        return;
    child->isVisible = false;
    // Only the neighbours and the parent's ends are patched. The child's own links keep their old
    // values until ShowChildWindow sets both again.
    if (child->prevSibling)
        child->prevSibling->nextSibling = child->nextSibling;
    else
        firstChild = child->nextSibling;
    if (child->nextSibling)
        child->nextSibling->prevSibling = child->prevSibling;
    else
        lastChild = child->prevSibling;
    // The choice is made after unlinking, so the hidden child cannot be picked. It replaces
    // activeWindow even if another child was the active one.
    activeWindow = TopOrdinaryChild();
}

KWindow* KWindow::TopOrdinaryChild() const
{
    // Falls back to the top child when the visible ones are all always on top, and to null when
    // there are none.
    for (KWindow* child = lastChild; child; child = child->prevSibling) {
        if (!child->isAlwaysOnTop)
            return child;
    }
    return lastChild;
}

void KWindow::ActivateWindow(int32_t depth)
{
    // depth counts the steps up from the window first asked. Only that window, at depth 0, takes
    // the focus; its ancestors are just raised and made active.
    if (this == CurrentRoot) {
        if (depth == 0)
            TakeFocus();
        return;
    }
    // A visible modal child blocks its parent: the parent is neither raised nor focused.
    if (HasModalChild())
        return;
    if (parentWindow) {
        if (!isAlwaysBehind) {
            // Hiding and showing relinks the window at the top of its layer. A window that was
            // hidden becomes visible this way.
            parentWindow->HideChildWindow(this);
            parentWindow->ShowChildWindow(this, false);
        }
        // Needed for an always-behind window, which skips the relinking that would have made it
        // active.
        parentWindow->activeWindow = this;
        parentWindow->ActivateWindow(depth + 1);
    }
    if (depth == 0)
        TakeFocus();
}

void KWindow::BringToFront()
{
    // Raises the window and its ancestors without moving the focus. One that is always behind or
    // has a modal child keeps its place, but the walk goes on to its parent.
    for (KWindow* window = this; window && window != CurrentRoot;
         window = window->parentWindow) {
        if (window->isAlwaysBehind || window->HasModalChild() || !window->parentWindow)
            continue;
        window->parentWindow->HideChildWindow(window);
        window->parentWindow->ShowChildWindow(window, false);
    }
}

void KWindow::TakeFocus()
{
    if (!CurrentRoot)
        return;
    KWindow*& focused = CurrentRoot->focusedWindow;
    // The old holder is told while focusedWindow still names it and learns who comes next; a combo
    // control uses that to decide whether its list stays open.
    if (focused && focused != this)
        focused->FocusOtherWindow(this);
    focused = this;
}

void KWindow::ShowModal(KWindow* child)
{
    // The link is set before the child is shown, so HasModalChild answers true as soon as the
    // child is visible.
    modalWindow = child;
    child->ShowWindow();
    child->BringToFront();
}

bool KWindow::HasModalChild()
{
    if (modalWindow && modalWindow->isVisible)
        return true;
    // The link is dropped lazily, at the first question after the modal window was hidden. Showing
    // that window again with ShowWindow does not make it modal; that takes ShowModal.
    modalWindow = nullptr;
    return false;
}

bool KWindow::Contains(const KWindow* window) const
{
    // A window contains itself, and a null window is contained by none.
    for (; window; window = window->parentWindow) {
        if (window == this)
            return true;
    }
    return false;
}

void KWindow::DestroyChildWindow(KWindow* child)
{
    if (!child)
        return;
    // The order matters: the child is unlinked first, then its class cleans up, then its remaining
    // children go, and only then are pointers to it cleared and the object deleted.
    HideChildWindow(child);
    child->Destroyed();
    child->DestroyWindowsLeftBelow();

    // Deletion leaves references to the child as they are: forget them here.
    KWindow* top = this;
    while (top->parentWindow)
        top = top->parentWindow;
    if (KWindowRoot* root = Cast<KWindowRoot>(top))
        root->ForgetWindows(child);
    // The tree being changed may not be the current one, so the current root is made to forget the
    // child as well.
    if (CurrentRoot && CurrentRoot != top)
        CurrentRoot->ForgetWindows(child);
    // HideChildWindow returns early for a child that was already hidden, so activeWindow can still
    // name it here.
    if (activeWindow == child)
        activeWindow = TopOrdinaryChild();
    if (modalWindow == child)
        modalWindow = nullptr;
    if (KWindow* parent = child->parentWindow; parent && parent->childWindowCount > 0)
        --parent->childWindowCount;
    // Every window has a look-and-feel of its own, made with it.
    KUILookAndFeel* skin = child->lookAndFeel;
    DeleteObject(child, ClearReferences::No, RemoveFromPackage::Yes);
    if (skin)
        DeleteObject(skin, ClearReferences::No, RemoveFromPackage::Yes);
}

void KWindow::DestroyWindowsLeftBelow()
{
    // Each Destroyed may destroy other windows, so the next one is looked
    // up afresh every time. The count is usually zero by now, and the search
    // only runs for what a class left behind.
    while (childWindowCount > 0) {
        KWindow* left = nullptr;
        // The object map is searched because hidden children are missing from the sibling list.
        for (KMap<KString, KObject*>::Iterator it(ObjectMap); it.IsValid() && !left; it.Next()) {
            KWindow* window = Cast<KWindow>(*it.Value());
            if (window && window->parentWindow == this)
                left = window;
        }
        if (!left) {
            // Deleted without DestroyChildWindow: nothing is left to find.
            childWindowCount = 0;
            break;
        }
        // This lowers childWindowCount through the child's parentWindow, which is what moves the
        // loop towards its end.
        DestroyChildWindow(left);
    }
}

void KWindow::SetAcceptsKeyFocus(bool on)
{
    if (on) {
        isAcceptsKeyFocus = true;
        // FindKeyFocusWindow descends only through accepting windows, so the ancestors must accept
        // too. The climb stops at one that already does, relying on its own ancestors having been
        // marked with it.
        for (KWindow* window = parentWindow; window; window = window->parentWindow) {
            if (window->isAcceptsKeyFocus)
                break;
            window->isAcceptsKeyFocus = true;
            if (window == CurrentRoot)
                break;
        }
        return;
    }
    // Switching off goes downwards through the visible children and leaves the ancestors as they
    // are.
    for (KWindow* child = firstChild; child; child = child->nextSibling)
        child->SetAcceptsKeyFocus(false);
    isAcceptsKeyFocus = false;
}

// ---------------------------------------------------------------------------
// Geometry

void KWindow::SetSize(int32_t width, int32_t height)
{
    // Resized runs only on a real change, so an override that sets the same size again does not
    // start a loop.
    if (width == region.width && height == region.height)
        return;
    region.width = width;
    region.height = height;
    Resized();
}

void KWindow::SetPosition(int32_t x, int32_t y)
{
    if (x == region.x && y == region.y)
        return;
    region.x = x;
    region.y = y;
    // A move also calls Resized, so overrides must expect it with an unchanged size.
    Resized();
}

KWindow* KWindow::FindWindowUnder(int32_t x, int32_t y)
{
    // The point is relative to this window, as are the children's regions. For a child at x 10, a
    // point at x 35 becomes 25 before the child is asked. A child that is transparent there lets
    // the search go on to the one below it.
    for (KWindow* child = lastChild; child; child = child->prevSibling) {
        const KRegion& r = child->region;
        if (x < r.x || x > r.x + r.width || y < r.y || y > r.y + r.height)
            continue;
        const KPoint inside { x - r.x, y - r.y };
        if (child->IsMouseTransparent(inside))
            continue;
        return child->FindWindowUnder(inside.x, inside.y);
    }
    // No child took the point, so the window itself is the answer; the result is never null.
    return this;
}

KWindow* KWindow::FindKeyFocusWindow()
{
    KWindow* window = this;
    for (;;) {
        // Starts at the active child and tries only those below it in z-order. The descent ends at
        // the first window with no accepting child, which may be this one.
        KWindow* next = window->activeWindow;
        while (next && !next->isAcceptsKeyFocus)
            next = next->prevSibling;
        if (!next)
            return window;
        window = next;
    }
}

KPoint KWindow::GetMouseXY() const
{
    KPoint point {};
    if (CurrentRoot)
        point = { CurrentRoot->mouseX, CurrentRoot->mouseY };
    // Takes off each origin up to and including the root's. With the mouse at x 100, the root at
    // 0, a parent at 30 and this window at 20, the result is 50.
    for (const KWindow* window = this; window; window = window->parentWindow) {
        point.x -= window->region.x;
        point.y -= window->region.y;
        if (window == CurrentRoot)
            break;
    }
    return point;
}

KPoint KWindow::WindowToRoot(int32_t x, int32_t y) const
{
    KPoint point { x, y };
    // Adds origins up to the root but leaves the root's own out: x 5 in a window at 20 inside a
    // parent at 30 gives 55.
    for (const KWindow* window = this; window && window != CurrentRoot;
         window = window->parentWindow) {
        point.x += window->region.x;
        point.y += window->region.y;
    }
    return point;
}

KWindow* KWindow::FindParentOfClass(KClass* cls, bool exactOnly) const
{
    // The search starts at the parent, so the window itself is not a candidate. With exactOnly a
    // derived class does not match.
    for (KWindow* window = parentWindow; window; window = window->parentWindow) {
        KClass* own = window->GetClass();
        if (exactOnly ? own == cls : KClass::IsChildOf(own, cls))
            return window;
    }
    return nullptr;
}

bool KWindow::IsMouseWindow() const
{
    return CurrentRoot && CurrentRoot->mouseWindow == this;
}
