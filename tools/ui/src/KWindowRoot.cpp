/*
 * Turns the client's mouse, key, character and IME input into window messages for one tree of
 * windows, and draws and ticks that tree. SetClient must come first, because OnMouseMove and Draw
 * read the client pointer without a test. Mouse moves choose mouseWindow, and several input
 * handlers compare it or keyFocusWindow with the root to tell their caller whether another window
 * has the input. Draw settles size and key focus before it sends the paint message. Capture pins
 * mouseWindow until a press or release is delivered to it, and ForgetWindows moves the shared
 * pointers off a window.
 */
#include "KWindowRoot.h"

#include "KCanvas.h"
#include "KClient.h"
#include "KEnumNames.h"
#include "KPropertyTranslations.h"
#include "KWindowDialogControl.h"
#include "KWindowIME.h"

#include <algorithm>

namespace {

void DeclareWindowRoot(KStruct& type)
{
    KMemberList<KWindowRoot>(type)
        .Add(&KWindowRoot::mouseWindow, "mouseWindow")
        .Add(&KWindowRoot::focusedWindow, "focusedWindow")
        .Add(&KWindowRoot::keyFocusWindow, "keyFocusWindow");
}

// Key releases that send no message; the function keys are a range.
bool IsSilentRelease(int32_t key)
{
    // The range test relies on the codes from IK_F1 to IK_F12 being consecutive.
    return key == IK_Escape || key == IK_B || (key >= IK_F1 && key <= IK_F12);
}

// Creates a window of the class on the root, keeps it typed and hides it.
template <typename T>
T* CreateHidden(KWindowRoot& root, const KRegion& rect)
{
    // The result may be null, and it is passed on as null, so code that uses these windows tests
    // them first.
    T* window = Cast<T>(root.CreateWindow(&T::StaticClass(), rect, nullptr));
    if (window)
        window->HideWindow();
    return window;
}

} // namespace

K_IMPLEMENT_CLASS(KWindowRoot, "KUI", DeclareWindowRoot)

// ---------------------------------------------------------------------------
// Interaction

void KWindowRoot::SetClient(KClient* owner)
{
    client = owner;
    isVisible = true;
    CurrentRoot = this;
    mouseWindow = this;
    keyFocusWindow = this;
    focusedWindow = nullptr;
    LoadPropertyTranslations("exportRTTI");
    // Runs last, so that the windows it creates find CurrentRoot, the client and the focus
    // pointers already set.
    Created();
}

void KWindowRoot::Exit()
{
    ClearPropertyTranslations();
    Destroyed();
    // Cleared only after Destroyed(), so code that runs while the IME windows go can still reach
    // the root.
    CurrentRoot = nullptr;
}

// Returns true when the mouse is on a window other than the root. Enter and leave are worked out
// even if the cursor has not moved, since a window may have appeared or gone beneath it; MouseMove
// is sent only for a new position.
bool KWindowRoot::OnMouseMove(float dx, float dy)
{
    const KPoint cursor = client->GetCursorPos();
    mouseX = cursor.x;
    mouseY = cursor.y;
    // During a capture mouseWindow stays as it is, so a drag keeps its window after the cursor has
    // left it.
    if (!isMouseCaptured) {
        KWindow* under = FindWindowUnder(mouseX, mouseY);
        if (under != mouseWindow) {
            if (mouseWindow)
                mouseWindow->MouseLeave();
            mouseWindow = under;
            under->MouseEnter();
        }
    }
    if (mouseX != lastMoveX || mouseY != lastMoveY) {
        lastMoveX = mouseX;
        lastMoveY = mouseY;
        if (mouseWindow)
            mouseWindow->MouseMove(mouseWindow->GetMouseXY());
    }
    return mouseWindow != this;
}

bool KWindowRoot::OnKey(int32_t key, int32_t action)
{
    const KPoint point = MousePoint();
    if (action == kKeyPress) {
        if (key == IK_LeftMouse) {
            WindowEvent(KWM_LMouseDown, point, key, nullptr);
            // Read after the event, because handling the press may change mouseWindow.
            return mouseWindow != this;
        }
        WindowEvent(key == IK_RightMouse ? KWM_RMouseDown : KWM_KeyDown, point, key, nullptr);
        return false;
    }
    if (action != kKeyRelease)
        return false;
    switch (key) {
    case IK_LeftMouse:
        WindowEvent(KWM_LMouseUp, point, key, nullptr);
        // Letting go over the bare root takes the key focus away from other windows, after which
        // OnKeyHeld answers false for keys.
        if (mouseWindow == this)
            keyFocusWindow = this;
        return mouseWindow != this;
    case IK_RightMouse:
        WindowEvent(KWM_RMouseUp, point, key, nullptr);
        return false;
    // The release of Delete sends no message but is still reported as handled, unlike the silent
    // releases below, which answer false.
    case IK_Delete:
        return true;
    default:
        if (!IsSilentRelease(key))
            WindowEvent(KWM_KeyUp, point, key, nullptr);
        return false;
    }
}

bool KWindowRoot::OnKeyHeld(int32_t key, float dt)
{
    // Held mouse buttons belong to the window under the mouse, other keys to the window with the
    // key focus.
    if (key == IK_LeftMouse || key == IK_RightMouse)
        return mouseWindow != this;
    return keyFocusWindow != this;
}

bool KWindowRoot::OnChar(int32_t code, const char* text)
{
    // Only the first byte of the text is sent, and it keeps its sign: byte 0xB0 arrives as -80,
    // which the text area's KeyType drops as being below 32. A null text sends 0.
    const int32_t first = text ? int32_t(static_cast<signed char>(text[0])) : 0;
    WindowEvent(KWM_KeyType, MousePoint(), first, nullptr);
    return true;
}

// Events 1 and 4 show and fill the label, 2, 7 and 8 fill, show and hide the composition window,
// and 3, 6, 9 and 10 do the work of the candidate window. Event 5 hides all three. Each pointer is
// tested because creation can yield null and Destroyed() clears it. The answer is true even for an
// unknown event.
bool KWindowRoot::OnImeText(int32_t event, KString text)
{
    switch (event) {
    case 1:
        if (imeLabel)
            imeLabel->ShowWindow();
        break;
    case 2:
        if (imeCompositionWindow)
            imeCompositionWindow->SetText(text);
        break;
    case 3:
        if (imeCandidateWindow)
            imeCandidateWindow->AddCandidate(text);
        break;
    case 4:
        if (imeLabel)
            imeLabel->text.AssignString(text);
        break;
    case 5:
        // The casts give the three pointers one common type, which the braced list needs.
        for (KWindow* window : { static_cast<KWindow*>(imeCompositionWindow),
                                 static_cast<KWindow*>(imeCandidateWindow), static_cast<KWindow*>(imeLabel) }) {
            if (window)
                window->HideWindow();
        }
        break;
    case 6:
        if (imeCandidateWindow)
            imeCandidateWindow->SetText(text);
        break;
    case 7:
    case 8:
        if (imeCompositionWindow)
            event == 7 ? imeCompositionWindow->ShowWindow() : imeCompositionWindow->HideWindow();
        break;
    case 9:
    case 10:
        if (imeCandidateWindow)
            event == 9 ? imeCandidateWindow->ShowWindow() : imeCandidateWindow->HideWindow();
        break;
    default:
        break;
    }
    return true;
}

void KWindowRoot::Draw(KCanvas* canvas)
{
    const KPoint cursor = client->GetCursorPos();
    mouseX = cursor.x;
    mouseY = cursor.y;
    region.x = 0;
    region.y = 0;
    const int32_t width = client->GetViewWidth();
    const int32_t height = client->GetViewHeight();
    if (region.width != width || region.height != height) {
        // The new size is stored before Resized(), so that handlers see it and the next frame with
        // the same size does not report it again.
        region.width = width;
        region.height = height;
        Resized();
    }
    // Clamping waits until the region has its new size. The inner max keeps the upper bound from
    // falling below 0, for which std::clamp is undefined. With a width of 800, a cursor at 900
    // becomes 800.
    mouseX = std::clamp(mouseX, 0, std::max(region.width, 0));
    mouseY = std::clamp(mouseY, 0, std::max(region.height, 0));

    KWindow* chainEnd = FindKeyFocusWindow();
    if (chainEnd != keyFocusWindow) {
        // The old window hears of its loss while keyFocusWindow still names it, and the new one is
        // told once the pointer has moved. Both happen before the paint message, so the frame
        // shows the new focus.
        if (keyFocusWindow)
            keyFocusWindow->KeyFocusExit();
        keyFocusWindow = chainEnd;
        chainEnd->KeyFocusEnter();
    }
    WindowEvent(KWM_Paint, MousePoint(), 0, canvas);
}

// Starts at the children, so the root's own Tick is not called again from here.
void KWindowRoot::Tick(float dt)
{
    for (KWindow* child = firstChild; child; child = child->nextSibling)
        TickTree(child, dt);
}

void KWindowRoot::TickTree(KWindow* window, float dt)
{
    window->Tick(dt);
    // A parent ticks before its children. The next sibling is read after the child's Tick, so a
    // Tick must not destroy its own window.
    for (KWindow* child = window->firstChild; child; child = child->nextSibling)
        TickTree(child, dt);
}

// ---------------------------------------------------------------------------
// Window

void KWindowRoot::Created()
{
    imeLabel = CreateHidden<KWindowLabelControl>(*this, { 50, 50, 400, 50 });
    if (imeLabel)
        imeLabel->text.AssignCStr("asde");
    imeCompositionWindow = CreateHidden<KWindowIMECompositionWindow>(*this, { 50, 100, 100, 50 });
    imeCandidateWindow = CreateHidden<KWindowIMECandidateWindow>(*this, { 150, 150, 200, 50 });
}

// The pointers are set to null so that later IME events skip the windows instead of using
// destroyed ones.
void KWindowRoot::Destroyed()
{
    DestroyChildWindow(imeCompositionWindow);
    imeCompositionWindow = nullptr;
    DestroyChildWindow(imeCandidateWindow);
    imeCandidateWindow = nullptr;
    DestroyChildWindow(imeLabel);
    imeLabel = nullptr;
}

void KWindowRoot::Resized()
{
    if (client)
        ResolutionChanged(client->GetViewWidth(), client->GetViewHeight());
}

// ---------------------------------------------------------------------------
// Mouse capture and forgetting windows

void KWindowRoot::CaptureMouse(KWindow* window)
{
    // A null window captures for whichever window already has the mouse, which is how the scroll
    // bar starts its drag.
    isMouseCaptured = true;
    if (window)
        mouseWindow = window;
}

// Gives a button message straight to the captured window, in that window's coordinates, and ends
// the capture. Any message other than KWM_LMouseDown counts as a release. False means there was no
// capture and the caller must deliver the message in the usual way.
bool KWindowRoot::DeliverCaptured(int32_t message)
{
    if (!isMouseCaptured)
        return false;
    if (mouseWindow) {
        const KPoint point = mouseWindow->GetMouseXY();
        if (message == KWM_LMouseDown)
            mouseWindow->LMouseDown(point);
        else
            mouseWindow->LMouseUp(point);
    }
    isMouseCaptured = false;
    return true;
}

// Mouse and key focus fall back to the root, while focusedWindow becomes null, its state after
// SetClient. A capture held by a forgotten window ends too, or mouseWindow would stay pinned to
// the root. The root itself is skipped, as it is the fallback.
void KWindowRoot::ForgetWindows(KWindow* window)
{
    if (window == this)
        return;
    if (window->Contains(mouseWindow)) {
        mouseWindow = this;
        isMouseCaptured = false;
    }
    if (window->Contains(keyFocusWindow))
        keyFocusWindow = this;
    if (window->Contains(focusedWindow))
        focusedWindow = nullptr;
}
