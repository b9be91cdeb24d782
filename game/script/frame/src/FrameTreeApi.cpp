// Frame: identity and place in the tree, showing and hiding, input focus and
// mouse capture, listener registration, timers and the data scripts keep on
// a frame.
#include "FrameEvents.h"
#include "FrameRows.h"
#include "FrameScriptApi.h"
#include "InGameState.h"
#include "InterfaceLoader.h"
#include "InterfaceUpdate.h"

using namespace frame_rows;

namespace {

// Event ids and property indices a script may listen for: 0 and the last
// of each range are refused.
bool IsListenableEvent(int32_t id)
{
    return id > 0 && id < CLGE_Max;
}
bool IsListenableProperty(int32_t index)
{
    return index > 0 && index < kUnitUpdateListCount;
}
constexpr int32_t kTagCount = 8;

int IsValidFrame(ScriptCall& c)
{
    return c.ret(c.ptr(1) != nullptr);
}

int GetParentFrame(ScriptCall& c)
{
    const KGUIFrame* frame = FrameArg(c, 1);
    return frame ? c.ret(frame->parent) : 0;
}

int GetChildCount(ScriptCall& c)
{
    const KGUIFrame* frame = FrameArg(c, 1);
    return frame ? c.ret(frame->children.Count()) : 0;
}

int GetChildFrame(ScriptCall& c)
{
    const KGUIFrame* frame = FrameArg(c, 1);
    const int32_t index = c.i(2);
    if (!frame || index < 0 || index >= frame->children.Count())
        return 0;
    return c.ret(frame->children[index]);
}

int GetFrameByName(ScriptCall& c)
{
    return c.ret(FindFrame(c.s(1).Text()));
}

int GetCursorFrame(ScriptCall& c)
{
    return c.ret(HoveredFrame);
}

// A modal frame keeps the top: another frame goes just below it.
int MoveFrameToTop(ScriptCall& c)
{
    KGUIFrame* frame = FrameArg(c, 1);
    if (!frame || !frame->parent)
        return 0;
    KArray<KGUIFrame*>& siblings = frame->parent->children;
    const int32_t index = siblings.IndexOf(frame);
    if (index < 0)
        return 0;
    siblings.RemoveN(index, 1);
    const KClass* modal = &KGUIMonoFrame::StaticClass();
    const bool belowModal = !frame->IsA(modal) && !siblings.IsEmpty() && siblings[0]->IsA(modal);
    siblings.InsertOne(belowModal ? 1 : 0, &frame);
    return 0;
}

int ShowFrame(ScriptCall& c)
{
    if (KGUIFrame* frame = FrameArg(c, 1))
        frame->SetShow(c.b(2));
    return 0;
}

int GetFrameShown(ScriptCall& c)
{
    const KGUIFrame* frame = FrameArg(c, 1);
    return frame ? c.ret(!frame->hidden) : 0;
}

int ShowFrameCursorImages(ScriptCall& c)
{
    if (FrameArg(c, 1))
        ShowFrameCursors = c.b(2);
    return 0;
}

// Null takes the focus away from whichever frame has it.
int HookInput(ScriptCall& c)
{
    SetFocusFrame(FrameArg(c, 1));
    return 0;
}

int UnhookInput(ScriptCall& c)
{
    if (KGUIFrame* frame = FrameArg(c, 1))
        ClearFocusFrame(frame);
    return 0;
}

int GetHookingInput(ScriptCall& c)
{
    return c.ret(GetFocusFrame());
}

// The play camera lets go of a drag before a frame takes the mouse.
int HookMouse(ScriptCall& c)
{
    KGUIFrame* frame = FrameArg(c, 1);
    if (frame && c.need(Need::Play))
        GetInGameState().camera.ReleaseMouse();
    SetMouseCaptureFrame(frame);
    return 0;
}

int UnhookMouse(ScriptCall& c)
{
    if (KGUIFrame* frame = FrameArg(c, 1))
        ClearMouseCaptureFrame(frame);
    return 0;
}

int GetHookingMouse(ScriptCall& c)
{
    return c.ret(GetMouseCaptureFrame());
}

template <void (*Change)(KGUIFrame*)>
int ChangeKeyListener(ScriptCall& c)
{
    if (KGUIFrame* frame = FrameArg(c, 1))
        Change(frame);
    return 0;
}

// Change(frame, n) when argument 2 passes Accepts.
template <bool (*Accepts)(int32_t), void (*Change)(KGUIFrame*, int32_t)>
int ChangeListener(ScriptCall& c)
{
    KGUIFrame* frame = FrameArg(c, 1);
    const int32_t n = c.i(2);
    if (frame && Accepts(n))
        Change(frame, n);
    return 0;
}

int SetGlobalObserver(ScriptCall& c)
{
    GlobalObserver = c.s(1);
    return 0;
}

// A negative time is only stored; the timer keeps running or resting.
int SetFrameTimer(ScriptCall& c)
{
    KGUIFrame* frame = FrameArg(c, 1);
    if (!frame)
        return 0;
    const float seconds = c.f(2);
    frame->timerSeconds = seconds;
    if (seconds > 0) {
        frame->timerRunning = true;
        AddTimerFrame(frame);
    } else if (seconds == 0) {
        frame->timerRunning = false;
        RemoveTimerFrame(frame);
    }
    return 0;
}

int GetTag(ScriptCall& c)
{
    const KGUIFrame* frame = FrameArg(c, 1);
    const int32_t index = c.i(2);
    if (!frame || index < 0 || index >= kTagCount)
        return 0;
    return c.ret(frame->tags[index]);
}

int SetTag(ScriptCall& c)
{
    KGUIFrame* frame = FrameArg(c, 1);
    const int32_t index = c.i(2);
    if (frame && index >= 0 && index < kTagCount)
        frame->tags[index] = c.i(3);
    return 0;
}

// The named tags of one map: 0 for a name never set, nothing for "".
template <class V, KMap<KString, V> KGUIFrame::*Tags>
int GetNamedTag(ScriptCall& c)
{
    const KGUIFrame* frame = FrameArg(c, 1);
    const KString name = c.s(2);
    if (!frame || name.IsEmpty())
        return 0;
    return c.ret((frame->*Tags).FindValue(name));
}

template <class V, KMap<KString, V> KGUIFrame::*Tags, V (ScriptCall::*Read)(int32_t) const>
int SetNamedTag(ScriptCall& c)
{
    KGUIFrame* frame = FrameArg(c, 1);
    const KString name = c.s(2);
    if (frame && !name.IsEmpty())
        (frame->*Tags).Set(name, (c.*Read)(3));
    return 0;
}

} // namespace

ScriptModule FrameTreeScriptRows()
{
    static const ScriptRow rows[] = {
        { "Frame.isValid", Body<IsValidFrame> },
        { "Frame.getName", GetMembers<&KGUIFrame::frameName> },
        { "Frame.getParent", Body<GetParentFrame> },
        { "Frame.getChildNum", Body<GetChildCount> },
        { "Frame.getChildFrame", Body<GetChildFrame> },
        { "Frame.getFrame", Body<GetFrameByName> },
        { "Frame.getCursorFrame", Body<GetCursorFrame> },
        { "Frame.getSelfType", GetMembers<&KGUIFrame::selfAnchor> },
        { "Frame.moveToTop", Body<MoveFrameToTop> },

        { "Frame.show", Body<ShowFrame> },
        { "Frame.getShow", Body<GetFrameShown> },
        { "Frame.setClick", SetMembers<&KGUIFrame::click> },
        { "Frame.setWheel", SetMembers<&KGUIFrame::wheel> },
        { "Frame.showCursor", Body<ShowFrameCursorImages> },
        { "Frame.setTutorial", SetMembers<&KGUIFrame::tutorialHighlight> },
        { "Frame.hookInput", Body<HookInput> },
        { "Frame.unhookInput", Body<UnhookInput> },
        { "Frame.getHookingInput", Body<GetHookingInput> },
        { "Frame.hookMouse", Body<HookMouse> },
        { "Frame.unhookMouse", Body<UnhookMouse> },
        { "Frame.getHookingMouse", Body<GetHookingMouse> },

        { "Frame.regKeyEvent", Body<ChangeKeyListener<RegisterKeyListener>> },
        { "Frame.unregKeyEvent", Body<ChangeKeyListener<UnregisterKeyListener>> },
        { "Frame.regGameEvent", Body<ChangeListener<IsListenableEvent, RegisterGameEventListener>> },
        { "Frame.unregGameEvent",
          Body<ChangeListener<IsListenableEvent, UnregisterGameEventListener>> },
        { "Frame.regUnitUpdate",
          Body<ChangeListener<IsListenableProperty, RegisterUnitUpdateListener>> },
        { "Frame.unregUnitUpdate",
          Body<ChangeListener<IsListenableProperty, UnregisterUnitUpdateListener>> },
        { "Frame.setGlobalObserver", Body<SetGlobalObserver> },
        { "Frame.setTimer", Body<SetFrameTimer> },

        { "Frame.getUnitGuid", GetMembers<&KGUIFrame::unitGuid> },
        { "Frame.setUnitGuid", SetMembers<&KGUIFrame::unitGuid> },
        { "Frame.getTag", Body<GetTag> },
        { "Frame.setTag", Body<SetTag> },
        { "Frame.getDescTag", Body<GetNamedTag<int32_t, &KGUIFrame::namedTags>> },
        { "Frame.setDescTag", Body<SetNamedTag<int32_t, &KGUIFrame::namedTags, &ScriptCall::i>> },
        { "Frame.getInt64Tag", Body<GetNamedTag<int64_t, &KGUIFrame::namedTags64>> },
        { "Frame.setInt64Tag", Body<SetNamedTag<int64_t, &KGUIFrame::namedTags64, &ScriptCall::i64>> },
        { "Frame.getDesc", GetMembers<&KGUIFrame::description> },
        { "Frame.setDesc", SetMembers<&KGUIFrame::description> },
    };
    return rows;
}

void RelayoutFrame(KGUIFrame* frame)
{
    LayoutVisitor visitor;
    ForEachFrame(frame, visitor, true);
}
