/*
 * Keeps the tree of interface frames: layout, visibility, timers, script events and tree walks.
 * ForEachFrame carries a visitor over a subtree with parents before children, which layout,
 * position and hidden flags need because they are derived from the parent's values. Events go
 * through FireEvent to the global observer and then to the frame's own script function. The
 * globals below hold the root, focus, hover, mouse and modal frames for the whole interface and
 * are cleared together by ClearInterfacePointers.
 */
#include "KGUIFrame.h"

#include "FrameClasses.h"
#include "FrameEvents.h"
#include "InterfaceUpdate.h"
#include "KClient.h"
#include "KEngine.h"
#include "ScriptHost.h"
#include "ScriptNumbers.h"

#include <cmath>
#include <iterator>
#include <unordered_set>

K_IMPLEMENT_CLASS(KGUIFrame, "GAME", nullptr)
K_IMPLEMENT_CLASS(KGUIMonoFrame, "GAME", nullptr)

void RegisterUiClasses()
{
    KGUIFrame::StaticClass();
    KGUIUnitFrame::StaticClass();
    KGUIPortraitFrame::StaticClass();
    KGUIMapFrame::StaticClass();
    KGUIRadarFrame::StaticClass();
    KGUIChatEmoteFrame::StaticClass();
    KGUITTextFrame::StaticClass();
    KGUIClockFrame::StaticClass();
    KGUIChatEditBoxFrame::StaticClass();
    KGUIEditBoxFrame::StaticClass();
    KGUITextAreaFrame::StaticClass();
    KGUIMonoFrame::StaticClass();
}

KGUIFrame* RootFrame = nullptr;
KGUIFrame* FocusFrame = nullptr;
KGUIFrame* HoveredFrame = nullptr;
KGUIFrame* MouseCaptureFrame = nullptr;
KGUIFrame* LeftPressFrame = nullptr;
KGUIFrame* RightPressFrame = nullptr;
KGUIFrame* ClickedFrame = nullptr;
KGUIFrame* ModalFrame = nullptr;
GlobalCursorImage GlobalCursor {};
bool ShowFrameCursors = false;
float UiScale = 1.0f;
KString GlobalObserver;

namespace {

// Optional; KGUIMonoFrame calls it after becoming the modal frame.
ModalShownHook gModalShownHook = nullptr;

// Never destroyed: frames may outlive static destruction.
std::unordered_set<const void*>& LiveFrames()
{
    static auto* frames = new std::unordered_set<const void*>;
    return *frames;
}

// The events that arrive in bulk, every picture or with every server update.
bool ObserverSkips(int32_t event)
{
    return event == FE_OnTick || event == FE_OnGameEvent || event == FE_OnUnitUpdate;
}

// Rounded up; an integer result stays.
int32_t CeilI32(float value)
{
    return TruncI32(std::ceil(double(value)));
}

// The point of an anchor (FAT_) on a w x h rectangle, halves truncated
// toward zero; false for a value outside the table.
bool AnchorOffset(int32_t anchor, int32_t w, int32_t h, FramePoint& point)
{
    // Halves of the width and the height, by anchor.
    static constexpr int8_t kHalves[][2] = {
        { 0, 0 }, { 1, 0 }, { 2, 0 }, { 2, 1 }, { 2, 2 }, { 1, 2 }, { 0, 2 }, { 0, 1 }, { 1, 1 },
    };
    // Checked before the table is indexed, as anchors may come from scripts. On a 101 x 40
    // rectangle anchor 1 gives (50, 0) and anchor 4 gives (101, 40).
    if (anchor < 0 || anchor >= int32_t(std::size(kHalves)))
        return false;
    auto share = [](int32_t size, int32_t halves) { return halves == 0 ? 0 : halves == 1 ? size / 2 : size; };
    point = { share(w, kHalves[anchor][0]), share(h, kHalves[anchor][1]) };
    return true;
}

void PushEventArgs(const EventArg* args, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        ScriptPushEventArg(args[i]);
}

} // namespace

KGUIFrame::KGUIFrame()
{
    LiveFrames().insert(this);
}

KGUIFrame::~KGUIFrame()
{
    LiveFrames().erase(this);
}

// Looks the address up without reading through it, so a stale pointer may be passed. A hit means
// that some frame lives there now, not that it is the one the caller once knew. The cast is valid
// because the constructor registered this as a KGUIFrame.
KGUIFrame* FindLiveFrame(const void* address)
{
    if (!address || !LiveFrames().contains(address))
        return nullptr;
    return static_cast<KGUIFrame*>(const_cast<void*>(address));
}

// Derives size, position and polygon points from the parent's current values, so the parent has to
// be laid out first. A frame without a parent keeps what SetRootFrame gave it.
void KGUIFrame::UpdateLayout()
{
    if (!parent)
        return;
    RefreshUiScale();

    // A script may store any anchor; one outside the table hangs from the
    // parent's top-left corner.
    FramePoint anchor {};
    if (!AnchorOffset(parentAnchor, parent->pixelWidth, parent->pixelHeight, anchor))
        anchor = {};

    // While the parent is scaling, the child takes the parent's scale for its size and its offset;
    // otherwise its own scale applies to the size alone. At UiScale 1, width 100, offset 20 and a
    // scale of 0.5, the first case gives 50 and 10, the second 50 and 20.
    const bool parentScaling = parent->scaleDuration != 0.0f;
    const float sizeFactor = parentScaling ? parent->scale : scale;
    const float offsetFactor = parentScaling ? sizeFactor : 1.0f;
    pixelWidth = CeilI32(float(width) * UiScale * sizeFactor);
    pixelHeight = CeilI32(float(height) * UiScale * sizeFactor);

    FramePoint self {};
    // An anchor outside the table leaves x and y as they were. For a centre on a centre, with a
    // parent 200 wide, a frame 50 wide and offset 10, x is 100 + 10 - 25 = 85.
    if (AnchorOffset(selfAnchor, pixelWidth, pixelHeight, self)) {
        x = anchor.x + TruncI32(float(offsetX) * UiScale * offsetFactor) - self.x;
        y = anchor.y + TruncI32(float(offsetY) * UiScale * offsetFactor) - self.y;
    }
    screenX = parent->screenX + x;
    screenY = parent->screenY + y;

    polygonScreenPoints.Empty();
    // Polygon points follow the frame's own scale, even while the parent's scale sets the size.
    const float pointFactor = scale * UiScale;
    for (const FramePoint& point : polygonPoints) {
        polygonScreenPoints.Push({ screenX + TruncI32(float(point.x) * pointFactor),
                                   screenY + TruncI32(float(point.y) * pointFactor) });
    }
}

// Carries a parent's move down without a new layout: x, y and the sizes stay, only the screen
// position is summed again. The parent must be updated first.
void KGUIFrame::UpdatePosition()
{
    if (!parent)
        return;
    screenX = parent->screenX + x;
    screenY = parent->screenY + y;
}

void KGUIFrame::RepositionAll()
{
    if (!RootFrame)
        return;
    PositionVisitor visitor;
    ForEachFrame(RootFrame, visitor, true);
}

void KGUIFrame::FireObjectEvent(int32_t event, KGUIFrame* object)
{
    // The range test must come before eventFunctions is indexed.
    if (!ScriptState || event < 0 || event >= FE_Max || eventFunctions[event].IsEmpty())
        return;
    KString error;
    CallScriptFunctionObjects(eventFunctions[event].Text(), this, object, error);
}

// The observer is called before the event's range test, so it also hears events that have no slot
// in this frame. Null args or a negative count mean no arguments, and a count above kMaxEventArgs
// is cut.
void KGUIFrame::FireEvent(int32_t event, int32_t parameter, const EventArg* args, int32_t count)
{
    if (!ScriptState)
        return;
    if (!args || count < 0)
        count = 0;
    if (count > kMaxEventArgs)
        count = kMaxEventArgs;

    // The error texts are dropped: the script host has reported them.
    KString error;
    if (!GlobalObserver.IsEmpty() && !ObserverSkips(event)) {
        ScriptPushGlobal(GlobalObserver.Text());
        ScriptPushObject(this);
        ScriptPushInt(event);
        ScriptPushInt(parameter);
        PushEventArgs(args, count);
        // The count must match the pushes above: frame, event and parameter, then the arguments.
        CallScript(error, count + 3);
    }

    if (event < 0 || event >= FE_Max || eventFunctions[event].IsEmpty())
        return;
    if (count == 0) {
        CallScriptFunctionObjectInt(eventFunctions[event].Text(), this, parameter, error);
        return;
    }
    ScriptPushGlobal(eventFunctions[event].Text());
    ScriptPushObject(this);
    ScriptPushInt(parameter);
    PushEventArgs(args, count);
    // Two fixed values here, since the frame's own function is not told the event number.
    CallScript(error, count + 2);
}

void KGUIFrame::UpdateTimer(float dt)
{
    if (!timerRunning)
        return;
    timerSeconds -= dt;
    if (timerSeconds <= 0) {
        // The timer is stopped before the event is raised, so a handler that starts it again is
        // not undone afterwards.
        timerSeconds = 0;
        timerRunning = false;
        FireEvent(FE_OnTimer, 0, nullptr, 0);
    }
}

// Raises events only on a real change. The flag is set first, so handlers already see the new
// state, and hiding also tells the frame that it has lost the focus.
void KGUIFrame::SetShow(bool show)
{
    if (hidden == !show)
        return;
    hidden = !show;
    if (show) {
        FireEvent(FE_OnShow, 0, nullptr, 0);
    } else {
        FireEvent(FE_OnHide, 0, nullptr, 0);
        FireEvent(FE_OnFocusLeave, 0, nullptr, 0);
    }
    // Runs after the events, so a visibility change made by a handler is counted in the flags of
    // the subtree.
    HiddenFlagVisitor visitor;
    ForEachFrame(this, visitor, true);
}

// Takes off the offsets from the root downward: with the parent at 100 and x = 20, a screen x of
// 130 becomes 10. LocalToScreen is the inverse.
FramePoint KGUIFrame::ScreenToLocal(FramePoint point) const
{
    FramePoint inParent = parent ? parent->ScreenToLocal(point) : point;
    return { inParent.x - x, inParent.y - y };
}

FramePoint KGUIFrame::LocalToScreen(FramePoint point) const
{
    FramePoint sum { point.x + x, point.y + y };
    return parent ? parent->LocalToScreen(sum) : sum;
}

void KGUIMonoFrame::FireEvent(int32_t event, int32_t parameter, const EventArg* args, int32_t count)
{
    KGUIFrame::FireEvent(event, parameter, args, count);
    if (event == FE_OnShow) {
        ModalFrame = this;
        if (gModalShownHook)
            gModalShownHook();
    } else if (event == FE_OnHide) {
        ModalFrame = nullptr;
    }
}

// Visits a frame before its children. A false from Visit ends the whole walk, and the result
// carries that up through the callers; a false from Descend skips just this frame's children.
bool ForEachFrame(KGUIFrame* frame, FrameVisitor& visitor, bool forward)
{
    if (!visitor.Visit(frame))
        return false;
    if (frame->children.IsEmpty())
        return true;
    if (!visitor.Descend(frame))
        return true;
    if (forward) {
        for (int32_t i = 0; i < frame->children.Count(); ++i) {
            if (!ForEachFrame(frame->children[i], visitor, true))
                return false;
        }
    } else {
        for (int32_t i = frame->children.Count() - 1; i >= 0; --i) {
            // A visit may have taken children away behind the walk.
            if (i >= frame->children.Count())
                continue;
            if (!ForEachFrame(frame->children[i], visitor, false))
                return false;
        }
    }
    // Tested again because visits may have removed the children; Leave is not called for a frame
    // that has none left.
    if (!frame->children.IsEmpty())
        visitor.Leave(frame);
    return true;
}

bool LayoutVisitor::Visit(KGUIFrame* frame)
{
    frame->UpdateLayout();
    return true;
}

bool InitVisitor::Visit(KGUIFrame* frame)
{
    frame->Init();
    return true;
}

// Combines the parent's own and inherited flags, so hiding one frame reaches its grandchildren if
// parents are visited first. A frame without a parent counts as hidden unless it bears the root's
// name.
bool HiddenFlagVisitor::Visit(KGUIFrame* frame)
{
    if (frame->parent)
        frame->inheritedHidden = frame->parent->hidden || frame->parent->inheritedHidden;
    else
        frame->inheritedHidden = frame->frameName != kRootFrameName;
    return true;
}

bool ReleaseVisitor::Visit(KGUIFrame* frame)
{
    frame->Release();
    return true;
}

bool AnimationVisitor::Visit(KGUIFrame* frame)
{
    frame->UpdateAnimation(m_dt);
    return true;
}

bool PositionVisitor::Visit(KGUIFrame* frame)
{
    frame->UpdatePosition();
    return true;
}

bool SetRootFrame(KGUIFrame* frame)
{
    RootFrame = frame;
    const KClient* client = TheEngine ? TheEngine->client : nullptr;
    frame->parent = nullptr;
    frame->x = 0;
    frame->y = 0;
    // Both sizes are set here because UpdateLayout returns early for a frame without a parent.
    // Without a client they are 0.
    frame->pixelWidth = frame->width = client ? client->GetViewWidth() : 0;
    frame->pixelHeight = frame->height = client ? client->GetViewHeight() : 0;
    frame->click = false;
    frame->wheel = false;
    return true;
}

// The frame itself counts as well as its ancestors; null gives false.
bool IsInModalFrame(const KGUIFrame* frame)
{
    for (; frame; frame = frame->parent) {
        if (frame->IsA(&KGUIMonoFrame::StaticClass()))
            return true;
    }
    return false;
}

// Drops the pointers without deleting the frames; the modal hook stays installed.
void ClearInterfacePointers()
{
    RootFrame = nullptr;
    FocusFrame = nullptr;
    HoveredFrame = nullptr;
    MouseCaptureFrame = nullptr;
    LeftPressFrame = nullptr;
    RightPressFrame = nullptr;
    ClickedFrame = nullptr;
    ModalFrame = nullptr;
    GlobalObserver.Clear();
}

void InstallModalShownHook(ModalShownHook hook)
{
    gModalShownHook = hook;
}
