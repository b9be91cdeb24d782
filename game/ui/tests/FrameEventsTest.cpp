// The listener lists and the delivery of game events, unit updates and
// input-method text; the per-picture passes with ticks, timers, fades,
// flashing, the marquee, moves and scaling.
#include "UiTestFixture.h"

namespace {

// Handlers write lines to a log, which TakeLog hands over and empties, so each check sees what
// happened since the last one. A line is the function's name (frame name plus event name), the
// frame, then the event and its arguments. Time passes when Picture is called with a number of
// seconds.
class FrameEventsTest : public UiTest {
protected:
    // A frame whose game-event function records the event.
    KGUIFrame* Listener(const char* name, int32_t id, const std::string& then = "")
    {
        KGUIFrame* frame = MakeFrame(name);
        // The extra text is script for the handler to run besides recording. It lets a test change
        // the listener list from inside a delivery.
        Handle(frame, FE_OnGameEvent, then);
        RegisterGameEventListener(frame, id);
        return frame;
    }
};

} // namespace

TEST_F(FrameEventsTest, ListenersHearTheirEventOnceInRegistrationOrder)
{
    // The frame called Second registers first, so the expected order can come from registration
    // and not from the names.
    KGUIFrame* second = Listener("Second", 200);
    KGUIFrame* first = Listener("First", 300);
    RegisterGameEventListener(first, 200);
    RegisterGameEventListener(second, 200);
    // The frame does not listen to event 1, so this must change nothing. The count of 2 also shows
    // that the repeated registration above was dropped.
    UnregisterGameEventListener(first, 1);
    EXPECT_EQ(GameEventListeners[200].Count(), 2);

    const EventArg arg = EventArg::FromString("x");
    FireGameEvent(200, &arg, 1);
    EXPECT_EQ(TakeLog(), (Lines { "SecondFE_OnGameEvent Second 200 x", "FirstFE_OnGameEvent First 200 x" }));

    // These ids lie outside the table, CLGE_Max being the first one past its end. They have to be
    // turned away before the id is used as an index.
    for (int32_t id : { int32_t(CLGE_Max), -1, 5000, INT32_MIN })
        FireGameEvent(id, nullptr, 0);
    // This id is valid but has no listener, a case apart from the ids outside the table.
    FireGameEvent(201, nullptr, 0);
    EXPECT_TRUE(TakeLog().empty());

    UnregisterGameEventListener(second, 200);
    FireGameEvent(200, nullptr, 0);
    EXPECT_EQ(TakeLog(), (Lines { "FirstFE_OnGameEvent First 200" }));
}

TEST_F(FrameEventsTest, ChangesDuringADeliveryFollowTheIndexWalk)
{
    // A frame that leaves the list in its handler: the next one slips into
    // its place and misses this delivery; a frame added now is served.
    Listener("Leaver", 50, "UnregisterMe(Leaver)");
    // The order of these registrations is the test: Missed must stand directly behind Leaver, and
    // Adder further back, so that it is still reached after the list has shifted.
    Listener("Missed", 50);
    Listener("Adder", 50, "AddLate()");
    KGUIFrame* late = MakeFrame("Late");
    Handle(late, FE_OnGameEvent);
    // The handlers above already name this function. That works because Lua looks up a global when
    // the call runs, so it need only exist before the first event is fired.
    RegisterScriptFunction(
        [](lua_State* state) {
            UnregisterGameEventListener(static_cast<KGUIFrame*>(ScriptArgObject(state, 1)), 50);
            return 0;
        },
        "UnregisterMe", "_G");
    // A lambda passed as a plain function pointer cannot capture, so the frame reaches it through
    // a static. The assignment is separate so that it happens on each run, not just on the first.
    static KGUIFrame* lateFrame;
    lateFrame = late;
    RegisterScriptFunction(
        [](lua_State*) {
            RegisterGameEventListener(lateFrame, 50);
            return 0;
        },
        "AddLate", "_G");

    // The list is Leaver, Missed, Adder. Index 0 removes Leaver, which moves Missed to 0; index 1
    // is then Adder, which appends Late; index 2 is Late. Missed was passed over.
    FireGameEvent(50, nullptr, 0);
    EXPECT_EQ(TakeLog(), (Lines { "LeaverFE_OnGameEvent Leaver 50", "AdderFE_OnGameEvent Adder 50",
                                  "LateFE_OnGameEvent Late 50" }));
    // Now the list is Missed, Adder, Late. Adder registers Late again, which has no effect, so
    // Late still hears the event once.
    FireGameEvent(50, nullptr, 0);
    EXPECT_EQ(TakeLog(), (Lines { "MissedFE_OnGameEvent Missed 50", "AdderFE_OnGameEvent Adder 50",
                                  "LateFE_OnGameEvent Late 50" }));
}

TEST_F(FrameEventsTest, TheItemSlotEventReachesOnlyTheFrameOfItsSlot)
{
    KGUIFrame* five = Listener("Five", CLGE_ItemSlotUpdateForItem);
    five->tags[1] = 5;
    // Its tags are left as made, and slot 0 reaches it, so an untouched tags[1] counts as slot 0
    // and not as no slot.
    KGUIFrame* zero = Listener("Zero", CLGE_ItemSlotUpdateForItem);
    KGUIFrame* last = Listener("Last", CLGE_ItemSlotUpdateForItem);
    last->tags[1] = 249;
    // This is a decoy. The slot is read from tags[1], so an event for slot 5 must not reach this
    // frame through tags[0].
    last->tags[0] = 5;
    (void)zero;

    struct Case {
        EventArg arg;
        int32_t count;
        Lines heard;
    };
    // Slots 0 and 249 are heard, 250 and -1 are not. The argument's type matters as well as its
    // value: a 5 sent as a float or a 64-bit integer reaches nobody.
    const Case cases[] = {
        { EventArg::FromInt(5), 1, { "FiveFE_OnGameEvent Five 90 5" } },
        { EventArg::FromInt(0), 1, { "ZeroFE_OnGameEvent Zero 90 0" } },
        { EventArg::FromInt(249), 1, { "LastFE_OnGameEvent Last 90 249" } },
        { EventArg::FromInt(250), 1, {} },
        { EventArg::FromInt(-1), 1, {} },
        { EventArg::FromFloat(5.0f), 1, {} },
        { EventArg::FromInt64(5), 1, {} },
        // Without its argument the event cannot name a slot.
        { EventArg::FromInt(5), 0, {} },
    };
    for (const Case& c : cases) {
        // The pointer is valid in each row, even with a count of 0, so the last row shows that the
        // count decides whether there is an argument to read.
        FireGameEvent(CLGE_ItemSlotUpdateForItem, &c.arg, c.count);
        EXPECT_EQ(TakeLog(), c.heard) << c.arg.value.i << " count " << c.count;
    }
}

TEST_F(FrameEventsTest, UnitUpdatesReachFramesOfAnyUnitOrOfTheirUnit)
{
    KGUIFrame* any = MakeFrame("Any");
    KGUIFrame* seven = MakeFrame("Seven");
    // The other frame keeps the unitGuid it was made with and so hears every unit sent here, while
    // this one hears unit 7 alone.
    seven->unitGuid = 7;
    for (KGUIFrame* frame : { any, seven }) {
        Handle(frame, FE_OnUnitUpdate);
        RegisterUnitUpdateListener(frame, 803);
    }
    Lua("function Watch(...) Record('Watch', ...) end");
    // The observer would record a line of its own. The expected log has none, so unit updates go
    // to the registered frames without passing through it.
    GlobalObserver = "Watch";

    // The first argument names the unit and is what unitGuid is compared with. The second is
    // simply handed on.
    const EventArg fromSeven[] = { EventArg::FromInt(7), EventArg::FromFloat(1.5f) };
    const EventArg fromNine[] = { EventArg::FromInt(9), EventArg::FromFloat(2.5f) };
    FireUnitUpdate(803, fromSeven, 2);
    FireUnitUpdate(803, fromNine, 2);
    FireUnitUpdate(804, fromSeven, 2);
    FireUnitUpdate(-1, fromSeven, 2);
    FireUnitUpdate(802, fromSeven, 2);
    EXPECT_EQ(TakeLog(), (Lines { "AnyFE_OnUnitUpdate Any 803 7 1.5", "SevenFE_OnUnitUpdate Seven 803 7 1.5",
                                  "AnyFE_OnUnitUpdate Any 803 9 2.5" }));

    UnregisterUnitUpdateListener(any, 803);
    // Seven is still registered, but the update is about unit 9. With the other frame gone, nobody
    // is left to hear it.
    FireUnitUpdate(803, fromNine, 2);
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(FrameEventsTest, InputMethodTextGoesToTheKeyListenersButNotAHalfCharacter)
{
    KGUIFrame* box = MakeFrame("Box");
    Handle(box, FE_OnIME);
    RegisterKeyListener(box);
    // The repeated registration must not double the delivery: the log below has one line for each
    // text that gets through.
    RegisterKeyListener(box);

    // The lone byte is the first half of a two-byte character. As a selected candidate it is held
    // back, but as a pinyin string it passes. The pair of bytes further down is complete and is
    // delivered.
    FireImeEvent(IME_CandidateSelect, KString("\xB0"));
    FireImeEvent(IME_CandidateSelect, KString("a"));
    FireImeEvent(IME_PinYinString, KString("\xB0"));
    FireImeEvent(IME_CandidateSelect, KString("\xB0\xA1"));
    // Empty text is no reason to hold the event back. It arrives with an empty argument, hence the
    // blank at the end of its log line.
    FireImeEvent(IME_None, KString());
    const Lines log = TakeLog();
    EXPECT_EQ(log, (Lines { "BoxFE_OnIME Box 4 a", "BoxFE_OnIME Box 2 \xB0", "BoxFE_OnIME Box 4 \xB0\xA1",
                            "BoxFE_OnIME Box 0 " }));

    UnregisterKeyListener(box);
    FireImeEvent(IME_PinYinString, KString("x"));
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(FrameEventsTest, HiddenFramesGetNoTickButTheirTimersRun)
{
    KGUIFrame* root = MakeFrame(kRootFrameName);
    KGUIFrame* window = MakeFrame("Win", root);
    KGUIFrame* clock = MakeFrame("Clock", window);
    Handle(clock, FE_OnTick);
    Handle(clock, FE_OnTimer);
    AddTickFrame(clock);
    // Adding the frame twice must still give one tick in a picture, as the single line after the
    // first one shows.
    AddTickFrame(clock);
    AddTimerFrame(clock);
    clock->timerRunning = true;
    // Pictures last 0.5 s, so the first leaves 0.25 s and the timer fires in the second, just when
    // the window is hidden. The third picture has a tick and no second firing.
    clock->timerSeconds = 0.75f;

    Picture(0.5f);
    EXPECT_EQ(TakeLog(), (Lines { "ClockFE_OnTick Clock 0" }));
    // The window is hidden, not the clock itself. The missing tick therefore comes from looking at
    // the parents too.
    window->SetShow(false);
    Picture(0.5f);
    EXPECT_EQ(TakeLog(), (Lines { "ClockFE_OnTimer Clock 0" }));
    window->SetShow(true);
    Picture(0.5f);
    EXPECT_EQ(TakeLog(), (Lines { "ClockFE_OnTick Clock 0" }));
    EXPECT_TRUE(TimerFrameList.Contains(clock)) << "a fired timer stays in its list";
    RemoveTimerFrame(clock);
    EXPECT_FALSE(TimerFrameList.Contains(clock));
}

TEST_F(FrameEventsTest, TextureFadesRaiseTheirTargetOnlyBetweenZeroAndOne)
{
    Listener("Alpha", CLGE_ETexDestAlpha);
    struct Case {
        float from, target;
        Lines heard;
        int32_t pictures;
    };
    const Case cases[] = {
        { 0.0f, 0.5f, { "AlphaFE_OnGameEvent Alpha 777 0.5" }, 2 },
        { 0.0f, 1.0f, {}, 3 },
        { 1.0f, 0.0f, {}, 3 },
        { 1.0f, 0.25f, { "AlphaFE_OnGameEvent Alpha 777 0.25" }, 3 },
    };
    for (const Case& c : cases) {
        KGUIFrame* frame = MakeFrame("Faded");
        frame->textureColor.a = c.from;
        frame->textureFadeTarget = c.target;
        // At one unit a second a picture moves the alpha by 0.5. From 0 to 0.5 takes one picture
        // and one more to find the frame at rest, 2 in all. From 1 to 0.25 it goes 0.5, then stops
        // at 0.25 instead of 0, then rests: 3.
        frame->textureRate = 1.0f;
        // The text rests where it is.
        frame->textColor.a = frame->textFadeTarget = 1.0f;
        AddAnimatedFrame(frame, false);
        int32_t pictures = 0;
        // The limit of 10 ends the loop if a fade never comes to rest, so that the checks fail and
        // the test does not hang.
        while (AnimatedFrameList.Contains(frame) && pictures < 10) {
            Picture(0.5f);
            ++pictures;
        }
        EXPECT_EQ(frame->textureColor.a, c.target);
        // Targets of 0 and 1 arrive silently. A value strictly between them raises the event once,
        // with the target as its argument.
        EXPECT_EQ(TakeLog(), c.heard) << c.from << " to " << c.target;
        // The picture after the fade arrives finds it at rest.
        EXPECT_EQ(pictures, c.pictures) << c.from << " to " << c.target;
    }
}

TEST_F(FrameEventsTest, FlashingSwingsBetweenZeroAndOneAndKeepsTheFrameAnimated)
{
    KGUIFrame* frame = MakeFrame("Flash");
    frame->textFlashing = true;
    // A picture of 0.25 s at rate 2 moves the alpha by 0.5. Starting at 0.5 and rising it touches
    // 1, turns, touches 0 and turns again. These values are exact in binary, so the floats can be
    // compared for equality.
    frame->textRate = 2.0f;
    frame->textColor.a = 0.5f;
    frame->textFlashRising = true;
    AddAnimatedFrame(frame, false);
    std::vector<float> alphas;
    for (int i = 0; i < 6; ++i) {
        Picture(0.25f);
        alphas.push_back(frame->textColor.a);
    }
    EXPECT_EQ(alphas, (std::vector<float> { 1.0f, 0.5f, 0.0f, 0.5f, 1.0f, 0.5f }));
    EXPECT_TRUE(AnimatedFrameList.Contains(frame));
    frame->textFlashing = false;
    // With flashing off the alpha would go on fading towards its target. Setting the target to the
    // present value leaves nothing to do, and the next picture drops the frame.
    frame->textFadeTarget = frame->textColor.a;
    Picture(0.25f);
    EXPECT_FALSE(AnimatedFrameList.Contains(frame));
}

TEST_F(FrameEventsTest, AMoveAdvancesEachPictureAndTheFrameThenLeavesTheList)
{
    KGUIFrame* frame = MakeFrame("Mover");
    // The text alpha is already at its target, so the move is the one thing that keeps the frame
    // in the list.
    frame->textColor.a = frame->textFadeTarget = 1.0f;
    frame->offsetY = 40;
    frame->moveTargetX = 100;
    frame->moveTargetY = 40;
    frame->moveDuration = 2.0f;
    frame->moveDistanceX = 100;
    // With true the frame goes into AnimatedSubtreeList, with false into AnimatedFrameList. The
    // checks have to look at the matching list.
    AddAnimatedFrame(frame, true);
    std::vector<int32_t> offsets;
    for (int i = 0; i < 4; ++i) {
        Picture(0.5f);
        offsets.push_back(frame->offsetX);
        EXPECT_TRUE(AnimatedSubtreeList.Contains(frame));
    }
    // The distance of 100 over 2 s is 25 for a picture of 0.5 s. The fourth one arrives and clears
    // moveDuration, but the frame leaves the list only in the fifth.
    EXPECT_EQ(offsets, (std::vector<int32_t> { 25, 50, 75, 100 }));
    EXPECT_EQ(frame->moveDuration, 0.0f);
    EXPECT_EQ(frame->offsetY, 40);
    Picture(0.5f);
    EXPECT_FALSE(AnimatedSubtreeList.Contains(frame));

    // Backwards, truncated toward zero on the way.
    frame->moveTargetX = 0;
    frame->moveTargetY = 40;
    frame->moveDuration = 3.0f;
    frame->moveDistanceX = -100;
    // The running position is a field of its own and must start where the frame stands. From 100
    // it goes to 66.67, 33.33 and 0, and the offset takes the whole part.
    frame->movePositionX = 100;
    AddAnimatedFrame(frame, false);
    offsets.clear();
    for (int i = 0; i < 3; ++i) {
        Picture(1.0f);
        offsets.push_back(frame->offsetX);
    }
    EXPECT_EQ(offsets, (std::vector<int32_t> { 66, 33, 0 }));
}

TEST_F(FrameEventsTest, AShrinkingFrameThatListensForScaleZeroIsHiddenAtTheEnd)
{
    struct Case {
        float from, to;
        bool listens;
        bool hiddenAtEnd;
    };
    const Case cases[] = {
        { 1.0f, 0.0f, true, true },
        { 1.0f, 0.0f, false, false },
        { 0.0f, 1.0f, true, false },
    };
    for (const Case& c : cases) {
        KGUIFrame* root = MakeFrame(kRootFrameName);
        KGUIFrame* frame = MakeFrame("Scaled", root);
        frame->textColor.a = frame->textFadeTarget = 1.0f;
        Handle(frame, FE_OnHide);
        // The frame has no handler for this event. Being registered for it is itself the sign that
        // the frame is to be hidden when its scale reaches zero, and the log shows nothing but
        // FE_OnHide.
        if (c.listens)
            RegisterGameEventListener(frame, CLGE_FrameCurScaleIsZero);
        frame->scale = c.from;
        frame->scaleFrom = c.from;
        frame->scaleTo = c.to;
        frame->scaleDuration = 1.0f;
        AddAnimatedFrame(frame, false);
        std::vector<float> scales;
        for (int i = 0; i < 3; ++i) {
            Picture(0.5f);
            scales.push_back(frame->scale);
        }
        // Half of the one-second duration passes in a picture, so the first scale is the midpoint,
        // 0.5. The second is the end value, and the third keeps it while the scaling is wound up.
        EXPECT_EQ(scales, (std::vector<float> { (c.from + c.to) / 2, c.to, c.to }));
        EXPECT_EQ(frame->scaleDuration, 0.0f) << "ends in the picture after it arrives";
        EXPECT_EQ(frame->hidden, c.hiddenAtEnd) << c.from << " to " << c.to;
        EXPECT_EQ(TakeLog(), c.hiddenAtEnd ? Lines { "ScaledFE_OnHide Scaled 0" } : Lines {});
        EXPECT_FALSE(AnimatedFrameList.Contains(frame));
        // The list would otherwise keep this round's frame. In the round that never registered,
        // the call finds nothing to remove.
        UnregisterGameEventListener(frame, CLGE_FrameCurScaleIsZero);
    }
}

TEST_F(FrameEventsTest, TheMarqueeRunsLeftAndComesBackInAtTheLayoutWidth)
{
    KGUIFrame* frame = MakeFrame("Marquee");
    frame->scroll = true;
    frame->textScrolling = true;
    // A picture of 0.45 s moves the text by 4.5, giving -4.5, -9 and -13.5, with the fraction cut
    // towards zero in textOffsetX.
    frame->textScrollSpeed = 10.0f;
    frame->text = "abcd";
    frame->fontHeight = 10;
    frame->width = 200;
    UiScale = 0.5f;
    AddAnimatedFrame(frame, false);
    // The text is 4 * 10 / 2 = 20 units, 10 pixels at this scale.
    std::vector<int32_t> offsets;
    for (int i = 0; i < 3; ++i) {
        Picture(0.45f);
        offsets.push_back(frame->textOffsetX);
    }
    EXPECT_EQ(offsets, (std::vector<int32_t> { -4, -9, -13 }));
    // At -9 part of the 10-pixel text still shows; at -13.5 it is gone, and the position jumps to
    // the layout width of 200. The offset written in that picture is still the old -13.
    EXPECT_EQ(frame->textScrollPosition, 200.0f);
    EXPECT_TRUE(AnimatedFrameList.Contains(frame)) << "a scrolling frame stays";

    // Ending the scroll puts the text back to offset 0 and does not leave it where it had got to.
    frame->textScrolling = false;
    Picture(0.45f);
    EXPECT_EQ(frame->textOffsetX, 0);
}

TEST_F(FrameEventsTest, AFrameIsAnimatedOncePerPictureAndSubtreesIncludeHiddenFrames)
{
    KGUIFrame* parent = MakeFrame("Parent");
    KGUIFrame* child = MakeFrame("Child", parent);
    child->hidden = true;
    child->textureRate = 1.0f;
    child->textureFadeTarget = 1.0f;
    child->textColor.a = child->textFadeTarget = 1.0f;
    parent->textColor.a = parent->textFadeTarget = parent->textureColor.a = parent->textureFadeTarget = 1.0f;
    // The child is now reachable three ways: through its parent's subtree, by itself and as a
    // subtree of its own. One step is 0.25, so an alpha of 0.5 or 0.75 would mean that it was
    // advanced more than once.
    AddAnimatedFrame(parent, true);
    AddAnimatedFrame(child, false);
    AddAnimatedFrame(child, true);
    Picture(0.25f);
    EXPECT_EQ(child->textureColor.a, 0.25f);

    // The root and always-animated frames stay at rest.
    KGUIFrame* root = MakeFrame(kRootFrameName);
    // The root is recognised through this global, so it must be set before the picture runs for
    // the frame to keep its place in the list.
    RootFrame = root;
    KGUIFrame* unitFrame = MakeFrame("Unit");
    unitFrame->alwaysAnimated = true;
    for (KGUIFrame* frame : { root, unitFrame }) {
        // The text is put at rest so that a running fade cannot be what keeps these frames listed.
        frame->textColor.a = frame->textFadeTarget = 1.0f;
        AddAnimatedFrame(frame, false);
    }
    Picture(0.25f);
    EXPECT_TRUE(AnimatedFrameList.Contains(root));
    EXPECT_TRUE(AnimatedFrameList.Contains(unitFrame));

    // Frames are still listed at this point, as the two checks above show, so the zero counts come
    // from this call.
    EmptyPictureLists();
    EXPECT_EQ(AnimatedFrameList.Count(), 0);
    EXPECT_EQ(AnimatedSubtreeList.Count(), 0);
}
