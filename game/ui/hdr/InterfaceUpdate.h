#pragma once
// The per-picture update of the interface and the routing of input to it.
//
// Once per picture, after the client state has rendered, UpdateUi sets the
// interface scale and the root's size, lays the whole tree out again when
// the screen size changed, runs timers, animations and ticks, finds the frame
// under the cursor (with its enter and leave events), forgets a press whose
// target the cursor left and sets the mouse cursor. Every key, mouse button,
// wheel notch and typed character reaches the interface before the client
// state; the answer tells the game engine whether the interface took it.
//
// The click target of a button is the hovered frame or its nearest ancestor
// that accepts clicks, else the root: a click on the bare root reaches the
// root's functions but is not taken. While a modal frame is shown only its
// subtree takes input; a mouse capture frame takes every button.
//
// Main thread only; frame functions run inside the routing and may change
// the focus, the capture or the tree.

#include "KGUIFrame.h"
#include "KVector.h"

#include <cstdint>

/// \name What the interface asks of the game engine above it
// The game engine installs its backing at start-up; without one no frame
// colour scheme is current and no client state sets a cursor.
class InterfaceHost {
public:
    virtual ~InterfaceHost() = default;
    // The current frame colour scheme (the text and the image multipliers of
    // frames that change colour); false when there is none.
    virtual bool CurrentFrameColors(KColor& front, KColor& back) const { return false; }
    // The current client state sets the mouse cursor itself: true when it
    // did.
    virtual bool UpdateStateCursor() { return false; }
    // The play state is the current client state (add-ons load only there).
    virtual bool InPlayState() const { return false; }
};
InterfaceHost& CurrentInterfaceHost();
// Null restores the default backing.
void InstallInterfaceHost(InterfaceHost* host);

/// \name The interface scale
// min(width / 1024, height / 768), and 1.0 when that is 1.0 or more.
float ComputeUiScale(int32_t viewWidth, int32_t viewHeight);
// UiScale from the engine client's view; unchanged without a client.
void RefreshUiScale();

/// \name The per-picture update
// Nothing while no interface is loaded.
void UpdateUi(float dt);
// (x, y) relative to the frame's top-left corner: the deepest shown frame
// under the point; enter and leave events along the way. The first child
// (the topmost) wins where children overlap.
KGUIFrame* UpdateHover(KGUIFrame* frame, int32_t x, int32_t y);
// Clears the hover of the frame and its hovered descendants, deepest first,
// each getting FE_OnCursorLeave.
void LeaveHover(KGUIFrame* frame);
// The hovered frame or its nearest ancestor that accepts clicks; without
// one, the root when orRoot is set, else null.
KGUIFrame* ClickTarget(bool orRoot);

/// \name Input
// A key code (IK_) with its action (1 a press, anything else a release);
// true when the interface took it.
bool OnUiInput(int32_t code, int32_t action);
bool OnUiMouseButton(bool left, bool press);
// FE_OnChar to the focus frame with one string argument, the text; nothing
// while a modal frame is shown.
void SendCharToFocusFrame(int32_t code, const char* text);

/// \name Focus and mouse capture
// The frame that loses the focus to another gets FE_InputLost.
void SetFocusFrame(KGUIFrame* frame);
// Clears the focus when the frame has it; no event.
void ClearFocusFrame(KGUIFrame* frame);
KGUIFrame* GetFocusFrame();
void SetMouseCaptureFrame(KGUIFrame* frame);
void ClearMouseCaptureFrame(KGUIFrame* frame);
KGUIFrame* GetMouseCaptureFrame();

/// \name Questions of the game
// The cursor is over a frame other than the root frames.
bool IsCursorOverFrame();
bool HasGlobalCursor();
