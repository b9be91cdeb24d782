/*
 * Keeps the lists of frames that want events or regular updates, and walks them when something
 * happens. Frames join and leave through the register, add and remove functions; the fire
 * functions choose a list by event id or unit index, filter it and call FireEvent on the frames
 * that remain. Ticks, timers and animation are served from lists of their own. The lists hold
 * plain pointers and own no frame, so they must drop a deleted frame before the next dispatch.
 */
#include "FrameEvents.h"

#include "KEnumNames.h"
#include "KGUIFrame.h"
#include "ScriptHost.h"

FrameListenerList GameEventListeners[CLGE_Max];
FrameListenerList UnitUpdateListeners[kUnitUpdateListCount];
FrameListenerList KeyEventListeners;
FrameListenerList EditBoxStack;
FrameListenerList TickFrameList;
FrameListenerList TimerFrameList;
FrameListenerList AnimatedFrameList;
FrameListenerList AnimatedSubtreeList;

namespace {

// The item slots CLGE_ItemSlotUpdateForItem may name.
constexpr int32_t kItemSlotCount = 250;

// Null arguments or a negative count become 0 arguments, and a larger count is cut to
// kMaxEventArgs.
int32_t ClampedCount(const EventArg* args, int32_t count)
{
    if (!args || count < 0)
        return 0;
    return count < kMaxEventArgs ? count : kMaxEventArgs;
}

// Matches the slot in the first argument against the frame's tags[1]. Slot 12 reaches frames whose
// tags[1] is 12, while slot 250, or a first argument that is not an integer, reaches none.
bool ServesItemSlot(const KGUIFrame* frame, const EventArg* args, int32_t count)
{
    if (count < 1 || args[0].type != EventArg::Int)
        return false;
    const int32_t slot = args[0].value.i;
    return slot >= 0 && slot < kItemSlotCount && frame->tags[1] == slot;
}

} // namespace

// A frame is listed once at most, so it gets an event once and Remove can stop at the first match.
void FrameListenerList::Add(KGUIFrame* frame)
{
    if (!Contains(frame))
        m_frames.Push(frame);
}

void FrameListenerList::Remove(KGUIFrame* frame)
{
    const int32_t index = m_frames.IndexOf(frame);
    if (index >= 0)
        m_frames.RemoveN(index, 1);
}

bool FrameListenerList::Contains(const KGUIFrame* frame) const
{
    return m_frames.IndexOf(frame) >= 0;
}

// The id indexes the array directly; the caller keeps it from 0 to CLGE_Max - 1.
void RegisterGameEventListener(KGUIFrame* frame, int32_t id)
{
    GameEventListeners[id].Add(frame);
}

void UnregisterGameEventListener(KGUIFrame* frame, int32_t id)
{
    GameEventListeners[id].Remove(frame);
}

void RegisterUnitUpdateListener(KGUIFrame* frame, int32_t index)
{
    UnitUpdateListeners[index].Add(frame);
}

void UnregisterUnitUpdateListener(KGUIFrame* frame, int32_t index)
{
    UnitUpdateListeners[index].Remove(frame);
}

void RegisterKeyListener(KGUIFrame* frame)
{
    KeyEventListeners.Add(frame);
}

void UnregisterKeyListener(KGUIFrame* frame)
{
    KeyEventListeners.Remove(frame);
}

void AddTickFrame(KGUIFrame* frame)
{
    TickFrameList.Add(frame);
}

void AddTimerFrame(KGUIFrame* frame)
{
    TimerFrameList.Add(frame);
}

void RemoveTimerFrame(KGUIFrame* frame)
{
    TimerFrameList.Remove(frame);
}

void AddAnimatedFrame(KGUIFrame* frame, bool subtree)
{
    (subtree ? AnimatedSubtreeList : AnimatedFrameList).Add(frame);
}

void RemoveAnimatedFrame(KGUIFrame* frame)
{
    AnimatedFrameList.Remove(frame);
    AnimatedSubtreeList.Remove(frame);
}

void EmptyFrameLists()
{
    for (FrameListenerList& list : GameEventListeners)
        list.Empty();
    for (FrameListenerList& list : UnitUpdateListeners)
        list.Empty();
    KeyEventListeners.Empty();
    EditBoxStack.Empty();
    EmptyPictureLists();
}

// Leaves the event listeners alone, so a main interface load can reset only ticks, timers and
// animation.
void EmptyPictureLists()
{
    TickFrameList.Empty();
    TimerFrameList.Empty();
    AnimatedFrameList.Empty();
    AnimatedSubtreeList.Empty();
}

void FireGameEvent(int32_t id, const EventArg* args, int32_t count)
{
    if (id < 0 || id >= CLGE_Max)
        return;
    count = ClampedCount(args, count);
    const FrameListenerList& list = GameEventListeners[id];
    // The count is read anew on each pass, so a frame that a handler appends is reached within the
    // same event.
    for (int32_t i = 0; i < list.Count(); ++i) {
        KGUIFrame* frame = list[i];
        if (id == CLGE_ItemSlotUpdateForItem && !ServesItemSlot(frame, args, count))
            continue;
        frame->FireEvent(FE_OnGameEvent, id, args, count);
    }
}

void FireUnitUpdate(int32_t index, const EventArg* args, int32_t count)
{
    if (index < 0 || index >= kUnitUpdateListCount)
        return;
    count = ClampedCount(args, count);
    const FrameListenerList& list = UnitUpdateListeners[index];
    for (int32_t i = 0; i < list.Count(); ++i) {
        // A frame with unitGuid 0 hears the updates of every unit; without arguments only such
        // frames are called.
        KGUIFrame* frame = list[i];
        // The first argument carries the unit's guid.
        if (frame->unitGuid == 0 || (count > 0 && frame->unitGuid == args[0].value.i))
            frame->FireEvent(FE_OnUnitUpdate, index, args, count);
    }
}

void FireImeEvent(int32_t kind, KString text)
{
    // A lone lead byte is half a character, which no edit box may take.
    if (kind == IME_CandidateSelect && text.Length() == 1 && uint8_t(text[0]) >= 0x80)
        return;
    const EventArg arg = EventArg::FromString(text.Text());
    for (int32_t i = 0; i < KeyEventListeners.Count(); ++i)
        KeyEventListeners[i]->FireEvent(FE_OnIME, kind, &arg, 1);
}

void RaiseScriptErrorsAsGameEvents()
{
    SetScriptEventRaiser(FireGameEvent);
}

void TickFrames()
{
    // Frames that are not shown stay listed and are passed over, so they tick again once shown.
    for (int32_t i = 0; i < TickFrameList.Count(); ++i) {
        KGUIFrame* frame = TickFrameList[i];
        if (frame->IsShown())
            frame->FireEvent(FE_OnTick, 0, nullptr, 0);
    }
}

void UpdateFrameTimers(float dt)
{
    for (int32_t i = 0; i < TimerFrameList.Count(); ++i)
        TimerFrameList[i]->UpdateTimer(dt);
}

void UpdateAnimatedFrames(float dt)
{
    UpdateFrameTimers(dt);
    for (int32_t i = 0; i < AnimatedFrameList.Count(); ++i)
        AnimatedFrameList[i]->UpdateAnimation(dt);
    for (int32_t i = 0; i < AnimatedSubtreeList.Count(); ++i) {
        AnimationVisitor visitor(dt);
        ForEachFrame(AnimatedSubtreeList[i], visitor, true);
    }
}
