#pragma once
// Event delivery and the listener lists of the interface.
//
// Game logic does not know the frames: it raises numbered client game events
// and unit property changes, and the frames that asked for them receive them
// as frame events, in the order in which they asked. Every walk goes by
// index from 0 and reads the list's length again after each frame it served:
// a frame added during a delivery is served in it, and a frame removed
// during one lets the next frame slip into the served place and miss it.
//
// The lists point at frames but own none; unloading the interface empties
// them all (EmptyFrameLists). Main thread only; deliveries nest freely.

#include "ClientGameEvents.h"
#include "EventArg.h"
#include "KArray.h"
#include "KString.h"

#include <cstdint>

class KGUIFrame;

// Frames in the order they were added, each at most once.
class FrameListenerList {
public:
    // Nothing when the frame is in the list already.
    void Add(KGUIFrame* frame);
    // Takes out the first occurrence, keeping the order; nothing when absent.
    void Remove(KGUIFrame* frame);
    bool Contains(const KGUIFrame* frame) const;
    int32_t Count() const { return m_frames.Count(); }
    KGUIFrame* operator[](int32_t index) const { return m_frames[index]; }
    void Empty() { m_frames.Empty(); }

private:
    KArray<KGUIFrame*> m_frames;
};

// The unit property indices that have listener lists: 0 to 803.
constexpr int32_t kUnitUpdateListCount = 804;

// One list per CLGE_ id below CLGE_Max, per unit property index, and one for
// key (input-method) listeners.
extern FrameListenerList GameEventListeners[CLGE_Max];
extern FrameListenerList UnitUpdateListeners[kUnitUpdateListCount];
extern FrameListenerList KeyEventListeners;
// The edit boxes in the order they were activated; the last is the top.
extern FrameListenerList EditBoxStack;
// Per-picture lists: frames that tick, run a timer, or animate alone or with
// their subtree.
extern FrameListenerList TickFrameList;
extern FrameListenerList TimerFrameList;
extern FrameListenerList AnimatedFrameList;
extern FrameListenerList AnimatedSubtreeList;

/// \name Listening
// The id must lie in 0..CLGE_Max - 1 and the index in 0..803; callers check
// (the script functions accept only 1..1069 and 1..803).
void RegisterGameEventListener(KGUIFrame* frame, int32_t id);
void UnregisterGameEventListener(KGUIFrame* frame, int32_t id);
void RegisterUnitUpdateListener(KGUIFrame* frame, int32_t index);
void UnregisterUnitUpdateListener(KGUIFrame* frame, int32_t index);
void RegisterKeyListener(KGUIFrame* frame);
void UnregisterKeyListener(KGUIFrame* frame);
void AddTickFrame(KGUIFrame* frame);
void AddTimerFrame(KGUIFrame* frame);
void RemoveTimerFrame(KGUIFrame* frame);
// To AnimatedSubtreeList when subtree is true, else to AnimatedFrameList.
void AddAnimatedFrame(KGUIFrame* frame, bool subtree);
// From both animation lists.
void RemoveAnimatedFrame(KGUIFrame* frame);
// Every list above.
void EmptyFrameLists();
// Only the per-picture lists (tick, timer, both animation lists), as a load
// that is not an add-on does.
void EmptyPictureLists();

/// \name Delivery
// FE_OnGameEvent (parameter: the id; the arguments) to the listeners of the
// id. An id outside 0..CLGE_Max - 1 reaches nobody. CLGE_ItemSlotUpdateForItem
// reaches only a frame whose tag 1 equals its first argument, an integer in
// 0..249. At most kMaxEventArgs arguments are passed on.
void FireGameEvent(int32_t id, const EventArg* args, int32_t count);
// FE_OnUnitUpdate (parameter: the property index) to the listeners of the
// index whose unit guid is 0 or the first argument's integer (the unit's
// guid). An index outside 0..803 reaches nobody.
void FireUnitUpdate(int32_t index, const EventArg* args, int32_t count);
// FE_OnIME (parameter: the IME_ kind; one string argument: the text, taken
// over) to the key listeners. A candidate selection of a lone lead byte
// (0x80 or more) reaches nobody.
void FireImeEvent(int32_t kind, KString text);
// Has the script host raise its CLGE_ScriptErr reports through
// FireGameEvent.
void RaiseScriptErrorsAsGameEvents();

/// \name The per-picture passes; dt is the engine's frame time in seconds
// FE_OnTick to the shown frames of TickFrameList.
void TickFrames();
// The timer of every frame of TimerFrameList, hidden or not.
void UpdateFrameTimers(float dt);
// Timers, then the animation of AnimatedFrameList's frames, then of
// AnimatedSubtreeList's frames with their subtrees. Hidden frames too.
void UpdateAnimatedFrames(float dt);
