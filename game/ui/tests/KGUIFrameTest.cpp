// The frame: its script functions and the observer, showing and hiding with
// the inherited hidden flag, the walk over the tree, coordinates, the timer,
// the root and the modal frame class.
#include "UiTestFixture.h"

namespace {

// Builds small frame trees by hand and drives them directly, with no drawing involved. Handle
// gives a frame a script function that writes a line to a shared log, and TakeLog hands back the
// lines gathered since it was last called, so the order and the number of script calls can be
// compared as text. That makes the place of a TakeLog call matter: one left out lets earlier lines
// spill into the next check. Visibility, coordinates and the modal frame are read from the frames'
// fields and the globals instead.
class KGUIFrameTest : public UiTest { };

// Records the order of a walk: "v name", "d name", "l name".
class RecordingVisitor : public FrameVisitor {
public:
    // The name is recorded before the answer is worked out, so the frame that stops the walk is
    // still in the order.
    bool Visit(KGUIFrame* frame) override
    {
        order.push_back(std::string("v ") + frame->frameName.Text());
        return frame->frameName != stopAt.c_str();
    }
    // A false answer skips the children and the Leave call too: with skipBelow "A" the order runs
    // "v A", "d A", "v B".
    bool Descend(KGUIFrame* frame) override
    {
        order.push_back(std::string("d ") + frame->frameName.Text());
        return frame->frameName != skipBelow.c_str();
    }
    void Leave(KGUIFrame* frame) override { order.push_back(std::string("l ") + frame->frameName.Text()); }

    std::string stopAt;
    std::string skipBelow;
    std::vector<std::string> order;
};

// At namespace scope so that the hook's lambda can count without capturing anything.
int32_t gModalShownCalls = 0;

} // namespace

TEST_F(KGUIFrameTest, FrameFunctionsGetTheFrameTheParameterAndEachArgument)
{
    KGUIFrame* button = MakeFrame("Btn");
    Handle(button, FE_OnGameEvent);
    Handle(button, FE_OnLMDown);

    button->FireEvent(FE_OnLMDown, 0, nullptr, 0);
    const EventArg three[] = { EventArg::FromInt(-4), EventArg::FromString("hi"), EventArg::FromBool(true) };
    button->FireEvent(FE_OnGameEvent, 90, three, 3);
    EventArg odd = EventArg::FromInt(1);
    // Made as an integer and then given another type, so the nil in the log shows that the type
    // decides and not the stored 1.
    odd.type = 5;
    // 1 << 40 is 1099511627776, more than 32 bits hold, so a value cut on its way to the script
    // would show in the log.
    const EventArg kinds[] = { EventArg::FromFloat(0.5f), odd, EventArg::FromInt64(int64_t(1) << 40),
                               EventArg::FromBool(false) };
    button->FireEvent(FE_OnGameEvent, 7, kinds, 4);
    // A count without arguments calls with none.
    button->FireEvent(FE_OnLMDown, 3, nullptr, 2);

    EXPECT_EQ(TakeLog(), (Lines {
                             "BtnFE_OnLMDown Btn 0",
                             "BtnFE_OnGameEvent Btn 90 -4 hi true",
                             // An unknown type keeps its place as nil.
                             "BtnFE_OnGameEvent Btn 7 0.5 nil 1099511627776 false",
                             "BtnFE_OnLMDown Btn 3",
                         }));
}

TEST_F(KGUIFrameTest, TheObserverSeesAlmostEveryEventWithTwoMoreValues)
{
    KGUIFrame* button = MakeFrame("Btn");
    Handle(button, FE_OnLMDown);
    Handle(button, FE_OnTick);
    // Takes any number of values, so the log shows exactly what the observer was passed: frame,
    // event number, parameter, then the arguments.
    Lua("function Watch(...) Record('Watch', ...) end");
    GlobalObserver = "Watch";

    const EventArg args[] = { EventArg::FromInt(1), EventArg::FromInt(2), EventArg::FromInt(3) };
    button->FireEvent(FE_OnLMDown, 0, nullptr, 0);
    // The parameter equals the event's own number here: in "Watch Btn 6 6 1 2 3" the first 6 is
    // the event and the second the parameter.
    button->FireEvent(FE_OnLMDown, 6, args, 3);
    // The tick reaches its own function but not the observer. The two events after it have no
    // function on this frame, so they leave no line at all.
    button->FireEvent(FE_OnTick, 0, nullptr, 0);
    button->FireEvent(FE_OnGameEvent, 12, args, 1);
    button->FireEvent(FE_OnUnitUpdate, 3, args, 1);
    // Without a function of its own only the observer runs.
    button->FireEvent(FE_OnShow, 0, nullptr, 0);

    EXPECT_EQ(TakeLog(), (Lines {
                             "Watch Btn 6 0",
                             "BtnFE_OnLMDown Btn 0",
                             "Watch Btn 6 6 1 2 3",
                             "BtnFE_OnLMDown Btn 6 1 2 3",
                             "BtnFE_OnTick Btn 0",
                             "Watch Btn 2 0",
                         }));

    // An object event calls the frame function alone, with the object.
    KGUIFrame* other = MakeFrame("Other");
    Handle(button, FE_OnMHLMDown);
    button->FireObjectEvent(FE_OnMHLMDown, other);
    EXPECT_EQ(TakeLog(), (Lines { "BtnFE_OnMHLMDown Btn Other" }));
}

TEST_F(KGUIFrameTest, AFailingFrameFunctionIsReportedAndTheEventStillCompletes)
{
    KGUIFrame* button = MakeFrame("Btn");
    KGUIFrame* errors = MakeFrame("Errors");
    Handle(errors, FE_OnGameEvent);
    RegisterGameEventListener(errors, CLGE_ScriptErr);
    Lua("function Watch(...) error('observer broke', 0) end");
    GlobalObserver = "Watch";
    // Set directly because Handle would also define the function; the name has to lead to nothing
    // in Lua.
    button->eventFunctions[FE_OnLMDown] = "NotDefined";

    button->FireEvent(FE_OnLMDown, 0, nullptr, 0);
    const Lines log = TakeLog();
    // Two reports from one event: the observer's failure does not keep the frame's own function
    // from being tried.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "ErrorsFE_OnGameEvent Errors 778 observer broke");
    EXPECT_EQ(log[1].rfind("ErrorsFE_OnGameEvent Errors 778 ", 0), 0u);
    EXPECT_NE(log[1].find("attempt to call a nil value"), std::string::npos);
}

TEST_F(KGUIFrameTest, AScriptErrorListenerThatFailsIsNotReportedToItselfAgain)
{
    KGUIFrame* errors = MakeFrame("Errors");
    // The line is recorded before the error is raised, so a second round of reporting would add a
    // second line.
    Handle(errors, FE_OnGameEvent, "error('listener broke', 0)");
    RegisterGameEventListener(errors, CLGE_ScriptErr);
    KString error;
    EXPECT_FALSE(CallScriptFunctionBool("Missing", true, error));
    const Lines log = TakeLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("attempt to call a nil value"), std::string::npos);
}

TEST_F(KGUIFrameTest, ShowingAndHidingSendTheirEventsAndSettleTheSubtree)
{
    KGUIFrame* root = MakeFrame(kRootFrameName);
    KGUIFrame* window = MakeFrame("Win", root);
    KGUIFrame* child = MakeFrame("Child", window);
    KGUIFrame* grandChild = MakeFrame("Grand", child);
    // Written straight to the flag, so no event is sent and nothing below is updated until the
    // settling walk.
    child->hidden = true;
    for (int32_t event : { FE_OnShow, FE_OnHide, FE_OnFocusLeave })
        Handle(window, event);
    HiddenFlagVisitor settle;
    ForEachFrame(root, settle, true);
    EXPECT_FALSE(root->inheritedHidden);
    EXPECT_TRUE(grandChild->inheritedHidden);

    window->SetShow(true);
    EXPECT_TRUE(TakeLog().empty()) << "showing a shown frame sends nothing";

    window->SetShow(false);
    EXPECT_EQ(TakeLog(), (Lines { "WinFE_OnHide Win 0", "WinFE_OnFocusLeave Win 0" }));
    EXPECT_TRUE(window->hidden);
    // inheritedHidden speaks of the ancestors alone: the window is hidden by its own flag, so its
    // inherited one stays false while the child's turns true.
    EXPECT_FALSE(window->inheritedHidden);
    EXPECT_TRUE(child->inheritedHidden);
    EXPECT_TRUE(child->hidden) << "a child's own flag is left alone";
    EXPECT_TRUE(grandChild->inheritedHidden);

    window->SetShow(false);
    EXPECT_TRUE(TakeLog().empty());

    window->SetShow(true);
    EXPECT_EQ(TakeLog(), (Lines { "WinFE_OnShow Win 0" }));
    EXPECT_FALSE(child->inheritedHidden);
    EXPECT_TRUE(child->hidden);
    EXPECT_TRUE(grandChild->inheritedHidden) << "still under its hidden parent";
    child->SetShow(true);
    EXPECT_FALSE(grandChild->inheritedHidden);
    EXPECT_TRUE(grandChild->IsShown());

    // A frame outside the tree counts as hidden; the root never does.
    KGUIFrame* loose = MakeFrame("Loose");
    ForEachFrame(loose, settle, true);
    EXPECT_TRUE(loose->inheritedHidden);
    ForEachFrame(root, settle, true);
    EXPECT_FALSE(root->inheritedHidden);
}

TEST_F(KGUIFrameTest, TheWalkVisitsParentsFirstAndHonoursItsVisitor)
{
    KGUIFrame* root = MakeFrame("R");
    KGUIFrame* a = MakeFrame("A", root);
    MakeFrame("A1", a);
    MakeFrame("B", root);

    RecordingVisitor forward;
    EXPECT_TRUE(ForEachFrame(root, forward, true));
    // A1 and B have no children, so they get neither Descend nor Leave.
    EXPECT_EQ(forward.order, (Lines { "v R", "d R", "v A", "d A", "v A1", "l A", "v B", "l R" }));

    RecordingVisitor backward;
    EXPECT_TRUE(ForEachFrame(root, backward, false));
    // Backward reverses siblings only; a parent still comes before its children.
    EXPECT_EQ(backward.order, (Lines { "v R", "d R", "v B", "v A", "d A", "v A1", "l A", "l R" }));

    RecordingVisitor skipping;
    skipping.skipBelow = "A";
    EXPECT_TRUE(ForEachFrame(root, skipping, true));
    EXPECT_EQ(skipping.order, (Lines { "v R", "d R", "v A", "d A", "v B", "l R" }));

    RecordingVisitor stopping;
    stopping.stopAt = "A1";
    EXPECT_FALSE(ForEachFrame(root, stopping, true));
    // Stopping ends the walk at once: the open frames A and R get no Leave.
    EXPECT_EQ(stopping.order, (Lines { "v R", "d R", "v A", "d A", "v A1" }));
}

TEST_F(KGUIFrameTest, CoordinatesConvertBothWaysAndThePositionPassFollowsTheOffsets)
{
    KGUIFrame* root = MakeFrame(kRootFrameName);
    ASSERT_TRUE(SetRootFrame(root));
    EXPECT_EQ(RootFrame, root);
    EXPECT_EQ(root->pixelWidth, 800);
    EXPECT_EQ(root->height, 600);
    EXPECT_FALSE(root->click);

    KGUIFrame* window = MakeFrame("Win", root);
    window->x = 100;
    window->y = 50;
    KGUIFrame* button = MakeFrame("Btn", window);
    button->x = -7;
    button->y = 12;

    const FramePoint points[] = { { 0, 0 }, { 93, 62 }, { -40, 1000 } };
    for (FramePoint p : points) {
        // Done before the position pass, so the conversion has to work from the offsets: the
        // button's origin is at 100 - 7 = 93 and 50 + 12 = 62.
        FramePoint local = button->ScreenToLocal(p);
        FramePoint back = button->LocalToScreen(local);
        EXPECT_EQ(back.x, p.x);
        EXPECT_EQ(back.y, p.y);
    }
    FramePoint local = button->ScreenToLocal({ 93, 62 });
    EXPECT_EQ(local.x, 0);
    EXPECT_EQ(local.y, 0);

    // Called on the button, yet the window above it is placed as well.
    button->RepositionAll();
    EXPECT_EQ(window->screenX, 100);
    EXPECT_EQ(button->screenX, 93);
    EXPECT_EQ(button->screenY, 62);
}

TEST_F(KGUIFrameTest, TheTimerFiresOnceWhenItRunsOut)
{
    KGUIFrame* frame = MakeFrame("T");
    Handle(frame, FE_OnTimer);
    frame->timerRunning = true;
    frame->timerSeconds = 1.0f;
    frame->UpdateTimer(0.5f);
    EXPECT_TRUE(TakeLog().empty());
    // Two halves add up to exactly 1.0f, so reaching 0 already counts as run out.
    frame->UpdateTimer(0.5f);
    EXPECT_EQ(TakeLog(), (Lines { "TFE_OnTimer T 0" }));
    EXPECT_FALSE(frame->timerRunning);
    EXPECT_EQ(frame->timerSeconds, 0.0f);
    frame->UpdateTimer(0.5f);
    EXPECT_TRUE(TakeLog().empty());

    // Seconds set below 0 on a running timer fire at the next pass.
    frame->timerRunning = true;
    frame->timerSeconds = -3.0f;
    frame->UpdateTimer(0.0f);
    EXPECT_EQ(TakeLog(), (Lines { "TFE_OnTimer T 0" }));
}

TEST_F(KGUIFrameTest, AModalFrameHoldsModalFrameWhileShown)
{
    gModalShownCalls = 0;
    InstallModalShownHook([] { ++gModalShownCalls; });
    KGUIFrame* root = MakeFrame(kRootFrameName);
    auto* first = MakeFrame<KGUIMonoFrame>("First", root);
    auto* second = MakeFrame<KGUIMonoFrame>("Second", root);
    KGUIFrame* inside = MakeFrame("Inside", first);
    first->hidden = second->hidden = true;
    Handle(first, FE_OnShow);

    first->SetShow(true);
    EXPECT_EQ(ModalFrame, first);
    EXPECT_EQ(gModalShownCalls, 1);
    EXPECT_EQ(TakeLog(), (Lines { "FirstFE_OnShow First 0" }));
    second->SetShow(true);
    EXPECT_EQ(ModalFrame, second);
    // Hiding any modal frame clears it, even one that was not shown last.
    first->SetShow(false);
    EXPECT_EQ(ModalFrame, nullptr);

    // Goes by the class of the frame and its ancestors: ModalFrame is null and first is hidden at
    // this point, and the answer is still true.
    EXPECT_TRUE(IsInModalFrame(inside));
    EXPECT_TRUE(IsInModalFrame(first));
    EXPECT_FALSE(IsInModalFrame(root));
    EXPECT_FALSE(IsInModalFrame(nullptr));
    EXPECT_TRUE(first->IsA(&KGUIFrame::StaticClass()));
    EXPECT_FALSE(inside->IsA(&KGUIMonoFrame::StaticClass()));
}

TEST_F(KGUIFrameTest, EventsOutsideTheFrameEventsReachOnlyTheObserver)
{
    KGUIFrame* frame = MakeFrame("F");
    Lua("function Watch(...) Record('Watch', ...) end");
    GlobalObserver = "Watch";
    frame->FireEvent(FE_Max, 1, nullptr, 0);
    frame->FireEvent(-1, 1, nullptr, 0);
    frame->FireObjectEvent(99, frame);
    // 28 is FE_Max. Numbers outside the range have no frame function to run but are still passed
    // to the observer, whereas the object event leaves nothing.
    EXPECT_EQ(TakeLog(), (Lines { "Watch F 28 1", "Watch F -1 1" }));
}
