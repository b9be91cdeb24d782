/*
 * Updates the interface tree by a time step and routes mouse, wheel, key and character input to
 * its frames. UpdateUi sizes the tree from the view, ticks it and then stores the frame under the
 * cursor in HoveredFrame; click target, wheel target and cursor image are found by climbing from
 * there through the parents. Input that arrives between two updates therefore acts on the hover of
 * the last one. ModalFrame, FocusFrame and MouseCaptureFrame decide who receives an input, and a
 * false return from the input handlers leaves it to the game.
 */
#include "InterfaceUpdate.h"

#include "FrameEvents.h"
#include "KClient.h"
#include "KController.h"
#include "KEngine.h"
#include "KEnumNames.h"
#include "KRenderDevice.h"
#include "ScriptNumbers.h"

#include <algorithm>

namespace {

InterfaceHost gDefaultHost;
// Never null: InstallInterfaceHost puts the default host back when given null, so callers need no
// check.
InterfaceHost* gHost = &gDefaultHost;

// The size of the screen the layouts are written for.
constexpr float kLayoutWidth = 1024.0f;
constexpr float kLayoutHeight = 768.0f;

KGUIFrame* WheelTarget()
{
    for (KGUIFrame* frame = HoveredFrame; frame; frame = frame->parent) {
        if (frame->wheel)
            return frame;
    }
    return nullptr;
}

void ShowCursorImage(KClient* client, int32_t hotX, int32_t hotY, KTexture* texture)
{
    if (client && client->renderDevice)
        client->renderDevice->SetCursorImage(hotX, hotY, texture);
}

KClient* InterfaceClient()
{
    return TheEngine ? TheEngine->client : nullptr;
}

KTexture* DefaultCursor()
{
    return TheEngine && TheEngine->controller ? TheEngine->controller->cursor : nullptr;
}

// The first source that applies wins: the global cursor, the nearest hovered frame with a cursor
// of its own, the host's state cursor, then the default. The host is asked only when no frame
// would take a click.
void UpdateCursor(KClient* client, const KGUIFrame* clickTarget)
{
    if (GlobalCursor.texture) {
        ShowCursorImage(client, GlobalCursor.hotX, GlobalCursor.hotY, GlobalCursor.texture);
        return;
    }
    for (const KGUIFrame* frame = HoveredFrame; frame; frame = frame->parent) {
        if (frame->cursor) {
            // With ShowFrameCursors off the search still ends here, so a parent's cursor does not
            // show through.
            ShowCursorImage(client, 0, 0, ShowFrameCursors ? frame->cursor : DefaultCursor());
            return;
        }
        // A rich-text frame sets its link cursor itself.
        if (frame->linkCursor)
            return;
    }
    if (!clickTarget && gHost->UpdateStateCursor())
        return;
    ShowCursorImage(client, 0, 0, DefaultCursor());
}

void FireSimple(KGUIFrame* frame, int32_t event, int32_t parameter = 0)
{
    frame->FireEvent(event, parameter, nullptr, 0);
}

int32_t CaptureEvent(bool left, bool press)
{
    if (left)
        return press ? FE_OnMHLMDown : FE_OnMHLMUp;
    return press ? FE_OnMHRMDown : FE_OnMHRMUp;
}

void Press(KGUIFrame* target, bool left)
{
    (left ? LeftPressFrame : RightPressFrame) = target;
    FireSimple(target, left ? FE_OnLMDown : FE_OnRMDown);
}

// The order is button up, click, then the change of ClickedFrame. A click fires only when the
// release lands on the frame that took the press of the same button.
void Release(KGUIFrame* target, bool left)
{
    FireSimple(target, left ? FE_OnLMUp : FE_OnRMUp);
    if (left) {
        FireGameEvent(CLGE_FrameCursorClick, nullptr, 0);
        if (target == LeftPressFrame)
            FireSimple(target, FE_OnLMClick);
    } else if (target == RightPressFrame) {
        FireSimple(target, FE_OnRMClick);
    }
    // The press frames stay until the click target changes (UpdateUi).
    if (ClickedFrame && ClickedFrame != target)
        FireSimple(ClickedFrame, FE_OnFocusLeave);
    // Releasing on the same frame again sends another FE_OnFocusEnter without a leave before it.
    // ClickedFrame is separate from FocusFrame, which receives the keys.
    ClickedFrame = target;
    FireSimple(target, FE_OnFocusEnter);
}

void PressOrRelease(KGUIFrame* target, bool left, bool press)
{
    if (press)
        Press(target, left);
    else
        Release(target, left);
}

} // namespace

InterfaceHost& CurrentInterfaceHost()
{
    return *gHost;
}

void InstallInterfaceHost(InterfaceHost* host)
{
    gHost = host ? host : &gDefaultHost;
}

// The tighter axis decides, and layouts are shrunk but never enlarged: 800x600 gives 0.78125,
// 1280x600 gives the same from its height, and 1920x1080 gives 1.
float ComputeUiScale(int32_t viewWidth, int32_t viewHeight)
{
    const float scale = std::min(float(viewWidth) / kLayoutWidth, float(viewHeight) / kLayoutHeight);
    return scale >= 1.0f ? 1.0f : scale;
}

void RefreshUiScale()
{
    if (const KClient* client = InterfaceClient())
        UiScale = ComputeUiScale(client->GetViewWidth(), client->GetViewHeight());
}

void UpdateUi(float dt)
{
    KClient* client = InterfaceClient();
    if (!RootFrame || !client)
        return;
    const int32_t viewWidth = client->GetViewWidth();
    const int32_t viewHeight = client->GetViewHeight();
    UiScale = ComputeUiScale(viewWidth, viewHeight);

    // A screen of no size has no layout units either.
    const int32_t unitWidth = UiScale > 0.0f ? TruncI32(double(float(viewWidth) / UiScale)) : 0;
    const int32_t unitHeight = UiScale > 0.0f ? TruncI32(double(float(viewHeight) / UiScale)) : 0;
    // The root and its direct children span the view in layout units: an 800x600 view at scale
    // 0.78125 is 1024x768 units, while 1920x1080 at scale 1 stays 1920x1080.
    RootFrame->width = unitWidth;
    RootFrame->height = unitHeight;
    for (KGUIFrame* child : RootFrame->children) {
        child->width = unitWidth;
        child->height = unitHeight;
    }
    // The layout pass over the tree runs only when the view's pixel size has changed; storing the
    // new size first is what stops it from running on the next update.
    if (RootFrame->pixelWidth != viewWidth || RootFrame->pixelHeight != viewHeight) {
        RootFrame->pixelWidth = viewWidth;
        RootFrame->pixelHeight = viewHeight;
        LayoutVisitor layout;
        ForEachFrame(RootFrame, layout, true);
    }

    UpdateAnimatedFrames(dt);
    TickFrames();
    // A tick may have unloaded the interface.
    if (!RootFrame)
        return;

    // Hover is worked out after layout and ticks, so it is tested against the positions they leave
    // behind.
    const KPoint cursor = client->GetCursorPos();
    HoveredFrame = UpdateHover(RootFrame, cursor.x, cursor.y);

    // A click needs its press and release on one target without the cursor
    // leaving it in between.
    KGUIFrame* target = ClickTarget(false);
    if (target != LeftPressFrame)
        LeftPressFrame = nullptr;
    if (target != RightPressFrame)
        RightPressFrame = nullptr;

    UpdateCursor(client, target);
}

// Descends to the innermost frame under the point and returns it, or the given frame when no child
// is hit. The point is relative to that frame: (150, 80) over a child at (100, 50) goes on as (50,
// 30). Of overlapping children the first visible one in the list wins, and all four edges count as
// inside.
KGUIFrame* UpdateHover(KGUIFrame* frame, int32_t x, int32_t y)
{
    if (frame->children.IsEmpty())
        return frame;
    KGUIFrame* under = nullptr;
    KGUIFrame* wasHovered = nullptr;
    for (KGUIFrame* child : frame->children) {
        if (!under && !child->hidden && child->x <= x && x <= child->x + child->pixelWidth && child->y <= y &&
            y <= child->y + child->pixelHeight)
            under = child;
        if (child->hovered)
            wasHovered = child;
    }
    // The old branch is left before the new one is entered, so leave events come before enter
    // events among siblings.
    if (wasHovered && wasHovered != under)
        LeaveHover(wasHovered);
    if (!under)
        return frame;
    if (!under->hovered) {
        FireSimple(under, FE_OnCursorEnter);
        under->hovered = true;
    }
    return UpdateHover(under, x - under->x, y - under->y);
}

// Flags are cleared from the outside in, but the leave events fire from the innermost frame
// outwards, because the recursion comes before the event.
void LeaveHover(KGUIFrame* frame)
{
    frame->hovered = false;
    KGUIFrame* hoveredChild = nullptr;
    // The child is only noted here; its handlers run after the loop, so they cannot disturb the
    // walk over the children.
    for (KGUIFrame* child : frame->children) {
        if (child->hovered) {
            hoveredChild = child;
            break;
        }
    }
    if (hoveredChild)
        LeaveHover(hoveredChild);
    FireSimple(frame, FE_OnCursorLeave);
}

KGUIFrame* ClickTarget(bool orRoot)
{
    for (KGUIFrame* frame = HoveredFrame; frame; frame = frame->parent) {
        if (frame->AcceptsClick())
            return frame;
    }
    return orRoot ? RootFrame : nullptr;
}

bool OnUiInput(int32_t code, int32_t action)
{
    const bool press = action == kKeyPress;
    if (code == IK_LeftMouse || code == IK_RightMouse)
        return OnUiMouseButton(code == IK_LeftMouse, press);

    if (code == IK_MouseWheelUp || code == IK_MouseWheelDown) {
        const int32_t event = code == IK_MouseWheelUp ? FE_OnWheelUp : FE_OnWheelDown;
        KGUIFrame* target = WheelTarget();
        // While a modal frame is up, the wheel reaches frames inside it only; elsewhere it is left
        // to the game.
        if (ModalFrame) {
            if (!target || !IsInModalFrame(target))
                return false;
            FireSimple(target, event);
            return true;
        }
        if (!target)
            return false;
        FireSimple(target, event);
        // The focused frame hears the wheel too, and gets the key code as parameter, which the
        // frame under the cursor does not.
        if (FocusFrame)
            FireSimple(FocusFrame, event, code);
        return true;
    }

    const int32_t event = press ? FE_OnKeyDown : FE_OnKeyUp;
    if (ModalFrame) {
        if (FocusFrame && IsInModalFrame(FocusFrame)) {
            FireSimple(FocusFrame, event, code);
            return true;
        }
        // The game sees the key as well.
        FireSimple(ModalFrame, event, code);
        return false;
    }
    // Shift, Ctrl and Alt stay with the game even while a frame has the focus, both on press and
    // on release.
    if (FocusFrame && code != IK_Shift && code != IK_Ctrl && code != IK_Alt) {
        FireSimple(FocusFrame, event, code);
        return true;
    }
    return false;
}

bool OnUiMouseButton(bool left, bool press)
{
    if (!RootFrame)
        return false;
    KGUIFrame* target = ClickTarget(true);
    if (ModalFrame) {
        if (MouseCaptureFrame && IsInModalFrame(MouseCaptureFrame)) {
            MouseCaptureFrame->FireObjectEvent(CaptureEvent(left, press), target);
            return true;
        }
        // Outside the modal window the click goes to the game.
        if (!IsInModalFrame(target))
            return false;
        PressOrRelease(target, left, press);
        return true;
    }
    // Decided before the handlers run, which may unload the interface.
    const bool taken = target != RootFrame;
    // A capturing frame gets the event in place of the frame under the cursor, which is passed
    // along as the object. The result still depends on that frame: over the bare root the game
    // gets the click as well.
    if (MouseCaptureFrame)
        MouseCaptureFrame->FireObjectEvent(CaptureEvent(left, press), target);
    else
        PressOrRelease(target, left, press);
    return taken;
}

void SendCharToFocusFrame(int32_t code, const char* text)
{
    // Unlike keys, characters are dropped for as long as a modal frame is up, even if the focus
    // lies inside it.
    if (ModalFrame || !FocusFrame)
        return;
    const EventArg arg = EventArg::FromString(text ? text : "");
    FocusFrame->FireEvent(FE_OnChar, code, &arg, 1);
}

// The old frame is told while it still holds the focus. Setting the same frame again fires
// nothing, and null takes the focus away with the event.
void SetFocusFrame(KGUIFrame* frame)
{
    if (FocusFrame && FocusFrame != frame)
        FireSimple(FocusFrame, FE_InputLost);
    FocusFrame = frame;
}

// Does nothing unless the frame holds the focus, so a late call cannot take it from a successor.
// No FE_InputLost is sent.
void ClearFocusFrame(KGUIFrame* frame)
{
    if (FocusFrame == frame)
        FocusFrame = nullptr;
}

KGUIFrame* GetFocusFrame()
{
    return FocusFrame;
}

void SetMouseCaptureFrame(KGUIFrame* frame)
{
    MouseCaptureFrame = frame;
}

void ClearMouseCaptureFrame(KGUIFrame* frame)
{
    if (MouseCaptureFrame == frame)
        MouseCaptureFrame = nullptr;
}

KGUIFrame* GetMouseCaptureFrame()
{
    return MouseCaptureFrame;
}

// The root frames cover the whole screen, so hovering one of them counts as being over no frame.
bool IsCursorOverFrame()
{
    if (!HoveredFrame)
        return false;
    const KString& name = HoveredFrame->frameName;
    return name != kRootFrameName && name != "FRAME_ROOT" && name != "FRAME_ROOT2";
}

bool HasGlobalCursor()
{
    return GlobalCursor.texture != nullptr;
}
