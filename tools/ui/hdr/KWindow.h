#pragma once
// KWindow: the base of the tool window toolkit, a retained-mode window system
// on which the world editor is built (the game's own interface is another
// system). Windows form one tree under a root window (KWindowRoot), which the
// client offers its input to and which paints the tree every frame.
//
// A window is an engine object made only by class, through CreateWindow on
// its future parent; it is owned by the object manager and the tree's
// references do not own. Its rectangle is relative to its parent. The child
// list holds the visible children only, bottom-most (painted first) to
// top-most (hit first); a hidden child is unlinked and keeps stale sibling
// references that nothing reads while it is hidden. Always-on-top children
// stay above the others, and among each group the newest shown is on top.
//
// Messages 0 to 7 (WindowEvent): 0 left down, 1 left up, 2 right down,
// 3 right up, 4 key down, 5 key up, 6 character, 7 paint. Mouse messages go
// to the top-most visible child under the point (edges included), key
// messages down the chain of active children that accept key focus, and
// painting runs bottom to top inside clip records of every ancestor. When no
// child takes a message the window's own handler runs.
//
// Operations that walk to the root (ActivateWindow, BringToFront, TakeFocus,
// GetMouseXY, SetAcceptsKeyFocus) compare against the current root and need
// one. Main thread only.

#include "KInteraction.h"
#include "KString.h"
#include "KStruct.h"
#include "KValueStructs.h"

#include <cstdint>

class KCanvas;
class KUILookAndFeel;
class KWindowRoot;

// A window's rectangle; x and y are relative to the parent's top-left corner.
struct KRegion {
    int32_t x { 0 };
    int32_t y { 0 };
    int32_t width { 0 };
    int32_t height { 0 };
};
K_STRUCT_TYPE(KRegion);

// The window messages, the first argument of WindowEvent.
enum EWindowMessage : int32_t {
    KWM_LMouseDown = 0,
    KWM_LMouseUp = 1,
    KWM_RMouseDown = 2,
    KWM_RMouseUp = 3,
    KWM_KeyDown = 4,
    KWM_KeyUp = 5,
    KWM_KeyType = 6,
    KWM_Paint = 7,
};

// Two releases within this distance (pixels) and time (seconds) make a
// double click; both compared as floats.
constexpr float kDoubleClickDistance = 1.0f;
constexpr float kDoubleClickTime = 0.6f;

class KWindow : public KInteraction {
    K_CLASS(KWindow, KInteraction)
public:
    /// \name Showing and closing
    // The parent shows this child on top, then WindowShown.
    virtual void ShowWindow();
    virtual void ToggleShowWindow();
    // WindowHidden, then the parent hides this child.
    virtual void HideWindow();
    // Closes every visible child (top-most first, byParent true), then,
    // unless byParent, hides this window. Closing never destroys, and a child
    // closed by its parent stays linked, so showing the parent again shows it.
    virtual void Close(bool byParent);
    virtual bool IsMouseTransparent(KPoint point) { return false; }
    // The root answers true; others ask their parent.
    virtual bool IsActive();

    /// \name Messages
    // Answers true for messages 0 to 7, false for any other.
    virtual bool WindowEvent(int32_t message, KPoint point, int32_t key, KCanvas* canvas);
    virtual void BeforePaint(KCanvas* canvas, KPoint point) { }
    virtual void Paint(KCanvas* canvas, KPoint point) { }
    virtual void AfterPaint(KCanvas* canvas, KPoint point) { }
    virtual bool LMouseDown(KPoint point);
    // Click or double click; the answer is Click's, or false.
    virtual bool LMouseUp(KPoint point);
    virtual bool RMouseDown(KPoint point);
    virtual bool RMouseUp(KPoint point);
    virtual void MouseMove(KPoint point) { }
    virtual void MouseEnter() { }
    // Clears both pressed flags.
    virtual void MouseLeave();
    virtual bool Click(KPoint point) { return false; }
    virtual bool RClick(KPoint point) { return false; }
    virtual bool DoubleClick(KPoint point) { return false; }
    virtual bool RDoubleClick(KPoint point) { return false; }
    virtual bool KeyDown(int32_t key, KPoint point) { return false; }
    virtual bool KeyUp(int32_t key, KPoint point) { return false; }
    virtual bool KeyType(int32_t key, KPoint point) { return false; }
    virtual void KeyFocusEnter() { }
    virtual void KeyFocusExit() { }

    /// \name Life and notices
    // Once, right after creation: classes create their child windows here.
    virtual void Created() { }
    // Just before deletion: classes destroy the windows they created here.
    virtual void Destroyed() { }
    // Passed to every visible child, top-most first.
    virtual void WindowShown();
    virtual void WindowHidden();
    // After SetSize or SetPosition changed the region.
    virtual void Resized() { }
    // Passed to every visible child, top-most first.
    virtual void ResolutionChanged(int32_t width, int32_t height);
    // On the window that loses the focus.
    virtual void FocusOtherWindow(KWindow* window) { }
    // Editor windows pass each other coded texts through it.
    virtual void ReceiveText(int32_t code, const KString& text) { }

    /// \name The tree
    // A new window of the class, linked in on top, visible and active; its
    // owner is this window when none is given. Null, with this window
    // unchanged, when the class cannot be made or is not a window class.
    KWindow* CreateWindow(KClass* cls, const KRegion& region, KWindow* owner);
    // Links a child into and out of the visible list; no WindowShown or
    // WindowHidden. Both leave activeWindow as the rules say.
    void ShowChildWindow(KWindow* child, bool atBottom);
    void HideChildWindow(KWindow* child);
    // Raises this window and its ancestors and gives it the focus; a window
    // whose modal child is visible is neither raised nor focused. Callers
    // pass 0.
    void ActivateWindow(int32_t depth);
    // Raises this window and each ancestor below the root; the focus stays.
    void BringToFront();
    // The root's focusedWindow becomes this window; the one that held it
    // first gets FocusOtherWindow.
    void TakeFocus();
    void ShowModal(KWindow* child);
    // True while modalWindow is set and visible; otherwise clears it.
    bool HasModalChild();
    // Hides the child (no WindowHidden), calls its Destroyed, forgets every
    // reference the tree and the root hold to it and to the windows below it,
    // and deletes it with its look-and-feel. Each class destroys the windows
    // it made in its Destroyed; whatever is still below the child then
    // (windows others made there, or a class forgot) is destroyed the same
    // way, so that no window outlives its parent.
    void DestroyChildWindow(KWindow* child);
    // DestroyChildWindow for every window still made on this one, visible or
    // hidden.
    void DestroyWindowsLeftBelow();
    // DestroyChildWindow for each child that is set, clearing the reference:
    // how a class's Destroyed ends the windows it made.
    template <typename... Windows>
    void DestroyChildWindows(Windows*&... children)
    {
        const auto destroy = [this](auto*& child) {
            if (child)
                DestroyChildWindow(child);
            child = nullptr;
        };
        (destroy(children), ...);
    }

    /// \name Geometry
    // Each calls Resized when a value changed; a move counts as a resize.
    void SetSize(int32_t width, int32_t height);
    void SetPosition(int32_t x, int32_t y);
    KPoint GetPosition() const { return { region.x, region.y }; }
    // The deepest visible window under the point (in this window's
    // coordinates), edges included; this window when no child qualifies.
    KWindow* FindWindowUnder(int32_t x, int32_t y);
    // Follows activeWindow and the siblings below it to the first that
    // accepts key focus, level by level; answers where the walk stops.
    KWindow* FindKeyFocusWindow();
    // On: this window and its ancestors up to the first that already accepts
    // (or the root). Off: every visible descendant, then this window.
    void SetAcceptsKeyFocus(bool on);
    // The root's mouse position in this window's coordinates.
    KPoint GetMouseXY() const;
    // A point of this window in root coordinates.
    KPoint WindowToRoot(int32_t x, int32_t y) const;
    // The nearest ancestor of the class (exactOnly) or of a class derived
    // from it; null when none.
    KWindow* FindParentOfClass(KClass* cls, bool exactOnly) const;
    bool IsMouseWindow() const;
    // Whether the window is this one or lies below it.
    bool Contains(const KWindow* window) const;

    /// \name Data, in order
    KRegion region;
    // The skin object; every window has its own.
    KUILookAndFeel* lookAndFeel { nullptr };
    KWindow* parentWindow { nullptr };
    // Bottom-most and top-most visible children.
    KWindow* firstChild { nullptr };
    KWindow* lastChild { nullptr };
    // The sibling just above and just below in the parent's list.
    KWindow* nextSibling { nullptr };
    KWindow* prevSibling { nullptr };
    // The child last shown, raised or clicked; key messages start there.
    KWindow* activeWindow { nullptr };
    // Stored only; editor windows read it.
    KWindow* ownerWindow { nullptr };
    // The child shown modally, while it is visible.
    KWindow* modalWindow { nullptr };
    bool isVisible { false };
    bool isLPressed { false };
    bool isRPressed { false };
    bool isAlwaysBehind { false };
    bool isAlwaysOnTop { false };
    bool isAcceptsKeyFocus { false };
    bool isAcceptsHotKeys { false };
    bool ignoreDClick { false };
    KPoint lastLClickPos {};
    float lastLClickTime { 0 };
    KPoint lastRClickPos {};
    float lastRClickTime { 0 };
    // Windows made on this one and not destroyed yet, visible or hidden; not
    // a property. Only a count, so that a window deleted some other way
    // leaves nothing dangling.
    int32_t childWindowCount { 0 };

protected:
    // The engine's running total of frame times, in seconds.
    static float EngineTime();

private:
    // Hands a mouse message to the top-most child at the point; false when
    // none qualifies.
    bool OfferToChildAt(int32_t message, KPoint point, int32_t key);
    // Hands a key message down the active key chain; false when no child
    // there accepts key focus.
    bool OfferToKeyChild(int32_t message, KPoint point, int32_t key);
    void PaintChildren(KCanvas* canvas, KPoint point);
    // The release rule shared by both buttons.
    bool Release(KPoint point, bool& pressed, KPoint& lastPos, float& lastTime, bool (KWindow::*click)(KPoint),
                 bool (KWindow::*doubleClick)(KPoint));
    // The top-most child that is not always on top, else lastChild.
    KWindow* TopOrdinaryChild() const;
};

// The root whose client was set most recently; null before and after.
extern KWindowRoot* CurrentRoot;
