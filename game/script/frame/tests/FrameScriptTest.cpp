// The Frame functions on real frames, lists and textures: tree and identity,
// showing, focus and capture, listeners, timers, tags, geometry with its
// relayout, moves and scaling, text and image looks, fonts, the global
// cursor, polygons and lines, and images imported from files.
#include "FrameScriptFixture.h"
#include "KEngineClasses.h"
#include "KFont.h"
#include "KName.h"
#include "KObjectManager.h"
#include "KPackage.h"
#include "KTexture.h"
#include "ScriptCases.h"

#include "ImageFiles.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Functions whose first argument is not a frame.
bool TakesNoFrameFirst(const std::string& name)
{
    // These twelve names are the 12 subtracted from the row count in
    // AnythingButALiveFrameAnswersNothing, so a name added or removed here changes that sum as
    // well.
    static const char* const names[] = {
        "Frame.isValid",         "Frame.getFrame",      "Frame.getCursorFrame",   "Frame.getHookingInput",
        "Frame.getHookingMouse", "Frame.hookInput",     "Frame.hookMouse",        "Frame.setGlobalObserver",
        "Frame.getRootCursorPos", "Frame.getFont",      "Frame.setGlobalCursor",  "Frame.checkGlobalCursor",
    };
    // name is a std::string, so == compares the characters and not the pointers.
    for (const char* other : names)
        if (name == other)
            return true;
    return false;
}

TEST_F(FrameScriptTest, AnythingButALiveFrameAnswersNothing)
{
    Texture("ui.tex", 4, 4);
    // A frame that was destroyed, and a live engine object of another class.
    KGUIFrame* gone = Make("Gone");
    // Destroys the frame while the script global Gone still refers to it, which makes that global
    // the dead frame of the loop below.
    frames.pop_back();
    // The map entry would point at the destroyed frame, so it goes too. The script global is left
    // as it is.
    FrameMap.RemoveAllShrink(KString("Gone"));
    SetScriptGlobalObject("Texture", textures.back().get());
    int checked = 0;
    for (ScriptModule module : { FrameTreeScriptRows(), FrameGeometryScriptRows(), FrameLooksScriptRows() })
        for (const ScriptRow& row : module) {
            if (TakesNoFrameFirst(row.name))
                continue;
            // In turn: nothing, a destroyed frame, a live object that is no frame, a number and a
            // string.
            for (const char* first : { "nil", "Gone", "Texture", "1", "'Gone'" }) {
                // The row of ones fills the other parameters, so an empty answer comes from the
                // first argument and not from a missing one.
                const std::string call = std::string(row.name) + "(" + first + ", 1, 1, 1, 1, 1, 1, 1)";
                EXPECT_EQ(Run("return " + call), Results {}) << call;
            }
            ++checked;
        }
    // Three modules hold 97 rows and 12 are skipped, which leaves 85. The sum fails when a row is
    // added or the loop passes over one by mistake.
    EXPECT_EQ(checked, 97 - 12);
    // isValid answers true for Gone although its frame is destroyed, so true does not promise that
    // the other functions will answer.
    EXPECT_EQ(Run("return Frame.isValid(Gone), Frame.isValid(nil), Frame.isValid(1)"),
              (Results { "true", "false", "false" }));
    // A refused timer, fade or move must not have put a frame on the lists that the per-picture
    // passes walk.
    EXPECT_TRUE(TimerFrameList.Count() == 0 && AnimatedFrameList.Count() == 0 && AnimatedSubtreeList.Count() == 0);
    (void)gone;
}

TEST_F(FrameScriptTest, TheTreeAnswersByIndexAndName)
{
    KGUIFrame* root = Make(kRootFrameName);
    KGUIFrame* a = Make("A", root);
    Make("B", root);
    Make("C", root);
    EXPECT_EQ(Run("return Frame.getChildNum(FRAME_ROOT_PARENT)"), Results { "3" });
    // Indices count from 0, so three children are 0 to 2, and 3 is the first one past the end.
    EXPECT_EQ(Run("return Frame.getChildFrame(FRAME_ROOT_PARENT, 3)"), Results {});
    EXPECT_EQ(Run("return Frame.getChildFrame(FRAME_ROOT_PARENT, -1)"), Results {});
    EXPECT_EQ(Run("return Frame.getChildFrame(FRAME_ROOT_PARENT, 2) == C"), Results { "true" });
    // A string that reads as a number serves as an index.
    EXPECT_EQ(Run("return Frame.getChildFrame(FRAME_ROOT_PARENT, '0') == A"), Results { "true" });
    // The root has no parent and answers nil, one value, where a bad child index answers no value
    // at all.
    EXPECT_EQ(Run("return Frame.getParent(A) == FRAME_ROOT_PARENT, Frame.getParent(FRAME_ROOT_PARENT)"),
              (Results { "true", "nil" }));
    // Names are matched with their case, so 'b' does not find B.
    EXPECT_EQ(Run("return Frame.getFrame('B') == B, Frame.getFrame('b'), Frame.getFrame()"),
              (Results { "true", "nil", "nil" }));
    EXPECT_EQ(Run("return Frame.getName(B), Frame.getCursorFrame()"), (Results { "\"B\"", "nil" }));
    HoveredFrame = a;
    EXPECT_EQ(Run("return Frame.getCursorFrame() == A"), Results { "true" });
    a->frameName.Clear();
    a->selfAnchor = FAT_Center;
    // The anchor comes back as the plain number of the enum, 8 for FAT_Center.
    EXPECT_EQ(Run("return Frame.getName(A), Frame.getSelfType(A)"), (Results { "\"\"", "8" }));
}

TEST_F(FrameScriptTest, MoveToTopKeepsAModalFrameAbove)
{
    struct Case {
        const char* what;
        std::vector<const char*> siblings; // M is a modal frame
        const char* moved;
        std::vector<const char*> after;
    };
    // The front of the children is the top. A moved frame goes to the front, or right behind a
    // modal frame that stands there: M, A, B with B moved gives M, B, A. The others keep their
    // order.
    const Case cases[] = {
        { "an only child", { "A" }, "A", { "A" } },
        { "the last child", { "A", "B", "C" }, "C", { "C", "A", "B" } },
        { "below a modal frame", { "M", "A", "B" }, "B", { "M", "B", "A" } },
        { "a modal frame itself", { "A", "B", "M" }, "M", { "M", "A", "B" } },
        { "the modal frame on top already", { "M", "A" }, "M", { "M", "A" } },
    };
    for (const Case& c : cases) {
        // The names repeat from case to case, so the frames and map entries of the last one are
        // dropped before new ones are made.
        frames.clear();
        FreeFrameMap();
        KGUIFrame* parent = Make("P");
        for (const char* name : c.siblings) {
            // KGUIMonoFrame is the class moveToTop treats as modal; the other siblings are plain
            // frames.
            if (std::string(name) == "M")
                Make<KGUIMonoFrame>(name, parent);
            else
                Make(name, parent);
        }
        Lua(std::string("Frame.moveToTop(") + c.moved + ")");
        std::vector<const char*> after;
        for (KGUIFrame* child : parent->children)
            after.push_back(child->frameName.Text());
        // Both lists are turned into strings first, since comparing const char* would compare
        // addresses.
        EXPECT_EQ(std::vector<std::string>(after.begin(), after.end()),
                  std::vector<std::string>(c.after.begin(), c.after.end()))
            << c.what;
    }
    // No parent, or not among the parent's children: nothing.
    KGUIFrame* lost = Make("Lost");
    // Lost names a parent that does not list it as a child, and Other has no parent at all.
    // Neither call may add a child.
    lost->parent = Make("Other");
    Lua("Frame.moveToTop(Lost) Frame.moveToTop(Other)");
    EXPECT_TRUE(lost->parent->children.IsEmpty());
}

TEST_F(FrameScriptTest, ShowAndHideSendTheirEventsOnlyOnAChange)
{
    KGUIFrame* parent = Make("P");
    KGUIFrame* child = Make("A", parent);
    for (int32_t event : { FE_OnShow, FE_OnHide, FE_OnFocusLeave })
        Watch(child, event);
    // The frame is shown already, so no event is sent.
    Lua("Frame.show(A, true)");
    EXPECT_EQ(Seen(), "");
    Lua("Frame.show(A, false)");
    // Seen keeps the order of the events: hiding comes before the loss of focus. Reading it also
    // empties it for the next check.
    EXPECT_EQ(Seen(), "A FE_OnHide;A FE_OnFocusLeave;");
    EXPECT_EQ(Run("return Frame.getShow(A)"), Results { "false" });
    // 0 counts as true in Lua, so this shows the frame.
    Lua("Frame.show(A, 0)");
    EXPECT_EQ(Seen(), "A FE_OnShow;");
    // The frame's own flag: a hidden parent does not count.
    parent->hidden = true;
    child->inheritedHidden = true;
    EXPECT_EQ(Run("return Frame.getShow(A)"), Results { "true" });
}

TEST_F(FrameScriptTest, FlagsAndPlainValuesAreStored)
{
    KGUIFrame* a = Make("A");
    // The 1 and the empty string count as true just like true itself. Alpha mode 9 is stored as
    // given.
    Lua("Frame.setClick(A, true) Frame.setWheel(A, 1) Frame.setTutorial(A, '') Frame.setTexBW(A, true)"
        " Frame.setTexGyral(A, true) Frame.setAlphaMode(A, 9) Frame.setZBuffer(A, 0.25)"
        " Frame.setUnitGuid(A, 77) Frame.setDesc(A, 'tip') Frame.setTexPerAngle(A, 1.5)"
        " Frame.setTexCurAngle(A, 2.9) Frame.setFontH(A, 0) Frame.showCursor(A, true)");
    EXPECT_TRUE(a->click && a->wheel && a->tutorialHighlight && a->textureGrey && a->turning);
    EXPECT_EQ(a->alphaMode, 9);
    EXPECT_TRUE(a->zValueSet);
    EXPECT_FLOAT_EQ(a->zValue, 0.25f);
    EXPECT_TRUE(ShowFrameCursors);
    // The current angle was set to 2.9 and comes back as 2, its fraction dropped, while the angle
    // per step keeps its 1.5.
    EXPECT_EQ(Run("return Frame.getUnitGuid(A), Frame.getDesc(A), Frame.getTexPerAngle(A), Frame.getTexCurAngle(A),"
                  " Frame.getFontH(A)"),
              (Results { "77", "\"tip\"", "1.5", "2", "0" }));
    // A missing or nil value turns a flag off or empties the text. showCursor is different: its
    // nil stands where the frame should be, so the call is refused and the cursors stay on.
    Lua("Frame.setClick(A, nil) Frame.setDesc(A) Frame.showCursor(nil, false)");
    EXPECT_FALSE(a->click);
    EXPECT_EQ(Run("return Frame.getDesc(A)"), Results { "\"\"" });
    EXPECT_TRUE(ShowFrameCursors);
}

TEST_F(FrameScriptTest, FocusMovesWithAnEventAndCaptureEndsACameraDrag)
{
    KGUIFrame* a = Make("A");
    Make("B");
    Watch(a, FE_InputLost);
    Lua("Frame.hookInput(A)");
    EXPECT_EQ(FocusFrame, a);
    // A has the focus already, so hooking it again sends no event.
    Lua("Frame.hookInput(A)");
    EXPECT_EQ(Seen(), "");
    // Only the frame that holds the focus can give it up; B does not hold it.
    Lua("Frame.unhookInput(B)");
    EXPECT_EQ(Run("return Frame.getHookingInput() == A"), Results { "true" });
    Lua("Frame.hookInput(B)");
    EXPECT_EQ(Seen(), "A FE_InputLost;");
    Lua("Frame.unhookInput(B)");
    EXPECT_EQ(Run("return Frame.getHookingInput()"), Results { "nil" });
    // Hooking nil takes the focus from A and tells it so, as another frame would.
    Lua("Frame.hookInput(A) Frame.hookInput(nil)");
    EXPECT_EQ(Seen(), "A FE_InputLost;");
    EXPECT_EQ(FocusFrame, nullptr);

    InGameState& play = GetInGameState();
    // Set by hand, since no real drag runs here. Each check below tells whether a capture ended
    // it.
    play.camera.dragging = 1;
    Lua("Frame.hookMouse(A)");
    EXPECT_EQ(play.camera.dragging, 1) << "outside play";
    EXPECT_EQ(Run("return Frame.getHookingMouse() == A"), Results { "true" });
    // In this state a capture can end the drag. It takes a frame to do so: hookMouse(nil) frees
    // the mouse and leaves the drag running.
    h.setState(4);
    Lua("Frame.hookMouse(nil)");
    EXPECT_EQ(play.camera.dragging, 1) << "no frame";
    EXPECT_EQ(MouseCaptureFrame, nullptr);
    // B does not hold the mouse, so its unhookMouse leaves A's capture in place.
    Lua("Frame.hookMouse(A) Frame.unhookMouse(B)");
    EXPECT_EQ(play.camera.dragging, 0);
    EXPECT_EQ(MouseCaptureFrame, a);
    Lua("Frame.unhookMouse(A)");
    EXPECT_EQ(MouseCaptureFrame, nullptr);
}

TEST_F(FrameScriptTest, ListenersTakeOnlyIdsInsideTheirRange)
{
    KGUIFrame* a = Make("A");
    // Ids 1 to 1069 are accepted. The loop tries both ends, the neighbours 0 and 1070, and two
    // that lie further out.
    Lua("for _, id in ipairs({ -1, 0, 1, 1069, 1070, 5000 }) do Frame.regGameEvent(A, id) end");
    EXPECT_TRUE(GameEventListeners[1].Contains(a));
    EXPECT_TRUE(GameEventListeners[1069].Contains(a));
    EXPECT_FALSE(GameEventListeners[0].Contains(a));
    Lua("Frame.unregGameEvent(A, 1069) Frame.unregGameEvent(A, 0)");
    EXPECT_FALSE(GameEventListeners[1069].Contains(a));
    EXPECT_TRUE(GameEventListeners[1].Contains(a));

    // The same rule with another range: 1 to 803.
    Lua("for _, index in ipairs({ -1, 0, 1, 803, 804 }) do Frame.regUnitUpdate(A, index) end");
    EXPECT_FALSE(UnitUpdateListeners[0].Contains(a));
    EXPECT_TRUE(UnitUpdateListeners[1].Contains(a));
    EXPECT_TRUE(UnitUpdateListeners[803].Contains(a));
    Lua("Frame.unregUnitUpdate(A, 803)");
    EXPECT_FALSE(UnitUpdateListeners[803].Contains(a));

    // Registering twice leaves one entry, so a single unregKeyEvent is enough to remove it.
    Lua("Frame.regKeyEvent(A) Frame.regKeyEvent(A)");
    EXPECT_EQ(KeyEventListeners.Count(), 1);
    Lua("Frame.unregKeyEvent(A)");
    EXPECT_EQ(KeyEventListeners.Count(), 0);

    // The observer is kept as a name and need not exist: no frame here is called Watcher. A call
    // without a name clears it.
    Lua("Frame.setGlobalObserver('Watcher')");
    EXPECT_EQ(GlobalObserver, "Watcher");
    Lua("Frame.setGlobalObserver()");
    EXPECT_TRUE(GlobalObserver.IsEmpty());
}

TEST_F(FrameScriptTest, ATimerFiresOnceAndANegativeTimeOnlyStores)
{
    KGUIFrame* a = Make("A");
    Watch(a, FE_OnTimer);
    // With steps of 0.3 the timer stands at 0.3, then 0.6, then 0.9. It fires on the second step,
    // past 0.5, and not again on the third.
    Lua("Frame.setTimer(A, 0.5)");
    EXPECT_TRUE(a->timerRunning);
    Picture(0.3f);
    EXPECT_EQ(Seen(), "");
    Picture(0.3f);
    Picture(0.3f);
    EXPECT_EQ(Seen(), "A FE_OnTimer;");
    EXPECT_TRUE(TimerFrameList.Contains(a)) << "until the script sets 0";

    // A negative time overwrites the stored seconds but neither stops nor restarts the running
    // timer. 0 is what stops it and takes it off the list.
    Lua("Frame.setTimer(A, 2) Frame.setTimer(A, -1)");
    EXPECT_TRUE(a->timerRunning);
    EXPECT_FLOAT_EQ(a->timerSeconds, -1.0f);
    Lua("Frame.setTimer(A, 0)");
    EXPECT_FALSE(a->timerRunning);
    EXPECT_FALSE(TimerFrameList.Contains(a));
    // On a stopped timer a negative time starts nothing.
    Lua("Frame.setTimer(A, -1)");
    EXPECT_FALSE(a->timerRunning);
    EXPECT_FALSE(TimerFrameList.Contains(a));
}

TEST_F(FrameScriptTest, TagsKeepTheirRangesAndNames)
{
    Make("A");
    // Eight tags, 0 to 7; the sets at 8 and -1 are dropped.
    Lua("Frame.setTag(A, 0, 5) Frame.setTag(A, 7, -3) Frame.setTag(A, 8, 1) Frame.setTag(A, -1, 1)");
    EXPECT_EQ(Run("return Frame.getTag(A, 0), Frame.getTag(A, 7)"), (Results { "5", "-3" }));
    EXPECT_EQ(Run("return Frame.getTag(A, 8)"), Results {});
    EXPECT_EQ(Run("return Frame.getTag(A, -1)"), Results {});

    // A name that was not set reads as 0, while an empty name answers nothing, so a script can
    // tell the two apart.
    EXPECT_EQ(Run("return Frame.getDescTag(A, 'hp')"), Results { "0" });
    EXPECT_EQ(Run("return Frame.getDescTag(A, '')"), Results {});
    Lua("Frame.setDescTag(A, 'hp', 12) Frame.setDescTag(A, 'hp', 13) Frame.setDescTag(A, '', 1)");
    // The second set replaced the 12, and 'HP' is a different name from 'hp'.
    EXPECT_EQ(Run("return Frame.getDescTag(A, 'hp'), Frame.getDescTag(A, 'HP')"), (Results { "13", "0" }));

    EXPECT_EQ(Run("return Frame.getInt64Tag(A, 'guid')"), Results { "0" });
    EXPECT_EQ(Run("return Frame.getInt64Tag(A)"), Results {});
    // 2^40 + 3 does not fit in 32 bits, yet a Lua number holds it exactly, so a cut on the way in
    // or out would show.
    Lua("Frame.setInt64Tag(A, 'guid', 2^40 + 3)");
    EXPECT_EQ(Run("return Frame.getInt64Tag(A, 'guid')"), Results { "1099511627779" });
}

TEST_F(FrameScriptTest, SizeAndOffsetLayTheSubtreeOutAtOnce)
{
    KGUIFrame* root = Make(kRootFrameName);
    SetRootFrame(root);
    KGUIFrame* panel = Make("Panel", root);
    KGUIFrame* button = Make("Button", panel);
    // The button hangs by its own right bottom corner from that of the panel, so it moves when the
    // panel's size changes.
    button->parentAnchor = FAT_RightBottom;
    button->selfAnchor = FAT_RightBottom;
    button->width = button->height = 10;
    // Half of the fixture's 1024 x 768, so one script unit is half a pixel.
    UiScale = 0.5f;
    client.winWidth = 512;
    client.winHeight = 384;
    // 200 x 100 becomes 100 x 50 pixels and the button's 10 becomes 5, so it stands at 95, 45
    // inside the panel. No picture has to pass before these values are there.
    Lua("Frame.setSize(Panel, 200, 100)");
    EXPECT_EQ(panel->pixelWidth, 100);
    EXPECT_EQ(button->x, 100 - 5);
    EXPECT_EQ(button->screenY, 50 - 5);
    // 21 * 0.5 is 10.5, and the fraction is dropped to 10.
    Lua("Frame.setOffset(Panel, 21, 40)");
    EXPECT_EQ(panel->x, 10);
    EXPECT_EQ(button->screenX, 10 + 95);
    // Size and offset are answered as the script set them, not worked back from pixels; 10 pixels
    // would give 20 instead of 21.
    EXPECT_EQ(Run("return Frame.getSize(Panel)"), (Results { "200", "100" }));
    EXPECT_EQ(Run("return Frame.getOffset(Panel)"), (Results { "21", "40" }));

    // The position pass runs over the whole tree before the answer.
    panel->x = 300;
    // 300 + 95 across, and down 40 * 0.5 = 20 plus the button's 45.
    EXPECT_EQ(Run("return Frame.getPosToScreen(Button)"), (Results { "395", "65" }));

    // Pixels are divided by the scale: 101 / 0.5 = 202 and 33 / 0.5 = 66.
    client.SetCursorPos(101, 33);
    EXPECT_EQ(Run("return Frame.getRootCursorPos()"), (Results { "202", "66" }));
    UiScale = 0.75f;
    // 101 / 0.75 is 134.67, cut to 134.
    EXPECT_EQ(Run("return Frame.getRootCursorPos()"), (Results { "134", "44" }));
    // Without a client there is no cursor to ask, and the function answers nothing.
    engine.client = nullptr;
    EXPECT_EQ(Run("return Frame.getRootCursorPos()"), Results {});
}

TEST_F(FrameScriptTest, CutsShortenTheRegionFromTheAnchoredEdge)
{
    struct Case {
        int32_t anchor;
        bool horizontal;
        TextureRegion region;
    };
    // A 40 x 20 cell in region (100, 200, 140, 220), cut to a quarter.
    const Case cases[] = {
        { FAT_LeftTop, true, { nullptr, 100, 200, 140, 205 } },
        { FAT_Top, true, { nullptr, 100, 200, 140, 205 } },
        { FAT_RightBottom, true, { nullptr, 100, 215, 140, 220 } },
        { FAT_Bottom, true, { nullptr, 100, 215, 140, 220 } },
        { FAT_RightTop, true, { nullptr, 100, 200, 140, 220 } },
        { FAT_Left, true, { nullptr, 100, 200, 140, 220 } },
        { FAT_LeftTop, false, { nullptr, 100, 200, 110, 220 } },
        { FAT_Left, false, { nullptr, 100, 200, 110, 220 } },
        { FAT_RightBottom, false, { nullptr, 130, 200, 140, 220 } },
        { FAT_Right, false, { nullptr, 130, 200, 140, 220 } },
        { FAT_Bottom, false, { nullptr, 100, 200, 140, 220 } },
    };
    KGUIFrame* a = Make("A");
    // A horizontal cut leaves 20 * 0.25 = 5 of the height, a vertical one 40 * 0.25 = 10 of the
    // width. The region keeps the part at the anchored edge: with a bottom anchor its top becomes
    // 220 - 5 = 215. An anchor that names no such edge leaves the region whole.
    for (const Case& c : cases) {
        a->selfAnchor = c.anchor;
        // A cut overwrites the size and the region, so all of this is set again for the next case.
        a->textureCellWidth = 40;
        a->textureCellHeight = 20;
        a->width = 40;
        a->height = 20;
        a->textureRegion = { nullptr, 100, 200, 140, 220 };
        Lua(c.horizontal ? "Frame.setHCutScale(A, 0.25)" : "Frame.setVCutScale(A, 0.25)");
        const TextureRegion& r = a->textureRegion;
        EXPECT_EQ(std::vector<int32_t>({ r.left, r.top, r.right, r.bottom }),
                  std::vector<int32_t>({ c.region.left, c.region.top, c.region.right, c.region.bottom }))
            << c.anchor << (c.horizontal ? " H" : " V");
        // The frame's size shrinks in each case, also where the region stays whole.
        EXPECT_EQ(c.horizontal ? a->height : a->width, c.horizontal ? 5 : 10);
    }
    // Still the full cell, although the last cut took the width down to 10.
    EXPECT_EQ(Run("return Frame.getTextInfo(A)"), (Results { "40", "20" }));
}

TEST_F(FrameScriptTest, AMoveRunsToItsTargetAndAMoveToTheOffsetIsNone)
{
    KGUIFrame* root = Make(kRootFrameName);
    SetRootFrame(root);
    KGUIFrame* a = Make("A", root);
    a->offsetX = 10;
    a->offsetY = 20;
    // The first call aims at the offset the frame has already, the second has a negative time.
    // Neither starts a move.
    Lua("Frame.moveTo(A, 10, 20, 1) Frame.moveTo(A, 50, 0, -1)");
    EXPECT_EQ(a->moveDuration, 0.0f);
    EXPECT_FALSE(AnimatedSubtreeList.Contains(a));

    Lua("Frame.moveTo(A, 50, 0, 2)");
    // Distances run from the offset at the call: 50 - 10 and 0 - 20.
    EXPECT_EQ(a->moveDistanceX, 40);
    EXPECT_EQ(a->moveDistanceY, -20);
    EXPECT_TRUE(AnimatedSubtreeList.Contains(a));
    // One of two seconds is half the way: 10 + 20 = 30 and 20 - 10 = 10.
    Picture(1.0f);
    EXPECT_EQ(a->offsetX, 30);
    EXPECT_EQ(a->offsetY, 10);
    // Back to where it stands now: no new move, the old one runs on.
    Lua("Frame.moveTo(A, 30, 10, 5)");
    // The target of the first move is still in place, and the next second completes it at 50, 0.
    EXPECT_EQ(a->moveTargetX, 50);
    Picture(1.0f);
    EXPECT_EQ(std::pair(a->offsetX, a->offsetY), std::pair(50, 0));

    // Far targets do not overflow the distance.
    Lua("Frame.moveTo(A, -2147483647, 2147483647, 0)");
    // From 50, 0 the distance across would be -2147483697, below the smallest int, so it is held
    // at INT32_MIN. The one down fits exactly.
    EXPECT_EQ(a->moveDistanceX, INT32_MIN);
    EXPECT_EQ(a->moveDistanceY, 2147483647);
}

TEST_F(FrameScriptTest, ScalingStartsOnTheWholeSubtree)
{
    KGUIFrame* root = Make(kRootFrameName);
    SetRootFrame(root);
    KGUIFrame* a = Make("A", root);
    KGUIFrame* b = Make("B", a);
    // In turn: start and end are equal, the start is negative, the end is negative, the time is
    // negative.
    for (const char* refused : { "1, 1, 1", "-1, 1, 1", "1, -1, 1", "0, 1, -1" })
        Lua(std::string("Frame.scaleTo(A, ") + refused + ")");
    // The four answers are start, end, present scale and seconds. They are read from the child B,
    // which shows that a refused call left it alone.
    EXPECT_EQ(Run("return Frame.getScale(B)"), (Results { "0", "0", "1", "0" }));
    EXPECT_FALSE(AnimatedSubtreeList.Contains(a));

    Lua("Frame.scaleTo(A, 0.5, 1, 2)");
    EXPECT_EQ(Run("return Frame.getScale(B)"), (Results { "0.5", "1", "0.5", "2" }));
    EXPECT_TRUE(AnimatedSubtreeList.Contains(a));
    // The start value is applied at once, before the first picture.
    EXPECT_FLOAT_EQ(a->scale, 0.5f);
    Picture(1.0f);
    // Half of two seconds brings the child from 0.5 to 0.5 + 0.5 * 0.5 = 0.75 as well.
    EXPECT_FLOAT_EQ(b->scale, 0.75f);
}

TEST_F(FrameScriptTest, TextColourFadesFlashAndScroll)
{
    KGUIFrame* a = Make("A");
    struct Case {
        const char* bottom;
        Results colour;
    };
    // Three zeros for the bottom colour are stored as white. Otherwise a part above 1 becomes 0,
    // so 2 and 1.5 both turn to 0, while -1 is kept as it is.
    const Case cases[] = {
        { "0, 0, 0", { "1", "1", "1" } },
        { "2, 0.5, 0", { "0", "0.5", "0" } },
        { "-1, 1, 1.5", { "-1", "1", "0" } },
    };
    for (const Case& c : cases) {
        Lua(std::string("Frame.setTextColor(A, 0.25, 0.5, 0.75, 1, ") + c.bottom + ")");
        Results expected { "0.25", "0.5", "0.75", "1" };
        expected.insert(expected.end(), c.colour.begin(), c.colour.end());
        EXPECT_EQ(Run("return Frame.getTextColor(A)"), expected) << c.bottom;
    }
    Lua("Frame.setTextAlpha(A, 0.5)");
    EXPECT_EQ(Run("return Frame.getTextAlpha(A)"), Results { "0.5" });
    Lua("Frame.setText(A, 'hi') Frame.setTextOffset(A, 3, -4)");
    // getText gives one value and getTextOffset, being last in the list, gives both of its own.
    EXPECT_EQ(Run("return Frame.getText(A), Frame.getTextOffset(A)"), (Results { "\"hi\"", "3", "-4" }));

    Lua("Frame.setTextGradualAlpha(A, 0.2, 4)");
    EXPECT_EQ(std::pair(a->textFadeTarget, a->textRate), std::pair(0.2f, 4.0f));
    // A fade concerns this frame alone, so it goes on the list of frames and not on that of
    // subtrees.
    EXPECT_TRUE(AnimatedFrameList.Contains(a));
    EXPECT_FALSE(AnimatedSubtreeList.Contains(a));
    // A rate of 0 stands for the default of 2 here; openFlash below stores its 0 as it is.
    Lua("Frame.openTextFlash(A, 0)");
    EXPECT_EQ(a->textRate, 2.0f);
    EXPECT_TRUE(a->textFlashing);
    // Closing keeps the rate of 3 but sets the fade target to 1, so the text ends up fully
    // visible.
    Lua("Frame.openTextFlash(A, 3) Frame.closeTextFlash(A)");
    EXPECT_EQ(a->textRate, 3.0f);
    EXPECT_FALSE(a->textFlashing);
    EXPECT_EQ(a->textFadeTarget, 1.0f);

    a->width = 120;
    // Speed 0 with scrolling on stands for 30, and the text starts at the frame's width, 120.
    Lua("Frame.setTextScroll(A, true, 0)");
    EXPECT_EQ(a->textScrollSpeed, 30.0f);
    EXPECT_TRUE(a->textScrolling);
    EXPECT_EQ(a->textScrollPosition, 120.0f);
    Lua("Frame.setTextScroll(A, true, 12)");
    EXPECT_EQ(a->textScrollSpeed, 12.0f);
    // With scrolling off the 0 is stored as it is and not replaced by 30.
    Lua("Frame.setTextScroll(A, false, 0)");
    EXPECT_EQ(a->textScrollSpeed, 0.0f);
    EXPECT_FALSE(a->textScrolling);
}

TEST_F(FrameScriptTest, AnUncheckedFontHeightStillAnimates)
{
    KGUIFrame* a = Make("A");
    a->scroll = true;
    AddAnimatedFrame(a, false);
    // The width of 100 characters at the largest int height does not fit in 32 bits. The scroll
    // must still advance: 30 * 0.5 = 15 pixels to the left in one picture.
    Lua("Frame.setText(A, string.rep('x', 100)) Frame.setFontH(A, 2147483647) Frame.setTextScroll(A, true, 0)");
    Picture(0.5f);
    EXPECT_EQ(a->textOffsetX, -15);
}

TEST_F(FrameScriptTest, ImageColourFadesFlashAndTurn)
{
    KGUIFrame* a = Make("A");
    Lua("Frame.setTexColor(A, 0.1, 0.2, 0.3, 0.4)");
    // The colours are kept in single precision, so 0.1 comes back with the digits of the nearest
    // float.
    EXPECT_EQ(Run("return Frame.getTexColor(A)"),
              (Results { "0.100000001", "0.200000003", "0.300000012", "0.400000006" }));
    Lua("Frame.setTexAlpha(A, 1)");
    EXPECT_EQ(Run("return Frame.getTexAlpha(A)"), Results { "1" });
    Lua("Frame.setTexGradualAlpha(A, 0.5, 2)");
    EXPECT_EQ(std::pair(a->textureFadeTarget, a->textureRate), std::pair(0.5f, 2.0f));
    EXPECT_TRUE(AnimatedFrameList.Contains(a));
    Lua("Frame.openFlash(A, 0)");
    EXPECT_EQ(a->textureRate, 0.0f);
    EXPECT_TRUE(a->textureFlashing);
    // The fade target becomes 0 here, where closeTextFlash sets it to 1.
    Lua("Frame.closeFlash(A)");
    EXPECT_FALSE(a->textureFlashing);
    EXPECT_EQ(a->textureFadeTarget, 0.0f);
    Lua("Frame.setPolyTexColor(A, 1, 0, 1, 0.5)");
    EXPECT_EQ(a->polygonColor.b, 1.0f);
    EXPECT_EQ(a->polygonColor.a, 0.5f);
}

TEST_F(FrameScriptTest, FontsAreChosenFromTheClientsList)
{
    KGUIFrame* a = Make("A");
    client.ftFonts.InsertOne(0);
    client.ftFonts.InsertOne(1)->height = 16;
    // Taken after both inserts, so the pointer does not date from before the list last grew.
    KFTFont* font = &client.ftFonts[0];
    font->height = 14;
    font->texture = Texture("fonts.glyphs", 256, 128);
    // The list holds fonts 0 and 1. The calls with 2 and -1 are ignored and the 1 stays.
    Lua("Frame.setFont(A, 1) Frame.setFont(A, 2) Frame.setFont(A, -1)");
    EXPECT_EQ(Run("return Frame.getFontID(A)"), Results { "1" });
    EXPECT_EQ(Run("return Frame.getFont(0)"), (Results { "14", "256", "128" }));
    // Font 1 has no texture, so its height is followed by zeros. An index outside the list answers
    // nothing at all.
    EXPECT_EQ(Run("return Frame.getFont(1)"), (Results { "16", "0", "0" }));
    EXPECT_EQ(Run("return Frame.getFont(2)"), Results {});

    // Font 1 has no texture and font 5 does not exist; both leave the image as it was.
    Lua("Frame.showFontTexture(A, 1) Frame.showFontTexture(A, 5)");
    EXPECT_EQ(a->textureRegion.texture, nullptr);
    Lua("Frame.showFontTexture(A, 0)");
    // The frame takes on the size of the glyph texture, unlike setTexInfo, which leaves the size
    // alone.
    EXPECT_EQ(std::pair(a->width, a->height), std::pair(256, 128));
    EXPECT_EQ(a->textureRegion.texture, font->texture);
    EXPECT_EQ(a->textureRegion.right, 256);

    // Without a client the index cannot be checked, so even a font that exists is refused and 1
    // stays.
    engine.client = nullptr;
    Lua("Frame.setFont(A, 0)");
    EXPECT_EQ(a->font, 1);
    EXPECT_EQ(Run("return Frame.getFont(0)"), Results {});
}

TEST_F(FrameScriptTest, TexturesAreFoundByPathAndKeptOnFailure)
{
    KGUIFrame* a = Make("A");
    a->width = 33;
    KTexture* icons = Texture("ui.icons", 64, 32);
    Texture("ui.cursor", 32, 32);
    Lua("Frame.setTexInfo(A, 'ui.icons', 1, 2, 3, 4)");
    // A reference, so the checks below see the region as the later calls leave it.
    const TextureRegion& r = a->textureRegion;
    EXPECT_EQ(r.texture, icons);
    EXPECT_EQ(std::vector<int32_t>({ r.left, r.top, r.right, r.bottom }), std::vector<int32_t>({ 1, 2, 3, 4 }));
    // The last argument asks for the whole texture, and the four numbers are then ignored.
    Lua("Frame.setTexInfo(A, 'ui.icons', 1, 2, 3, 4, true)");
    EXPECT_EQ(std::vector<int32_t>({ r.left, r.top, r.right, r.bottom }), std::vector<int32_t>({ 0, 0, 64, 32 }));
    EXPECT_EQ(a->width, 33) << "the size stays";
    // A path that finds nothing and an empty path both keep the old image, region included.
    Lua("Frame.setTexInfo(A, 'ui.none', 9, 9, 9, 9) Frame.setTexInfo(A, '', 9, 9, 9, 9)");
    EXPECT_EQ(r.right, 64);

    a->textureList.Push({ icons, 5, 6, 7, 8 });
    // The list has one entry, so 1 and -1 are outside it and the left edge stays 0.
    Lua("Frame.setTexInfoId(A, 1) Frame.setTexInfoId(A, -1)");
    EXPECT_EQ(r.left, 0);
    Lua("Frame.setTexInfoId(A, 0)");
    EXPECT_EQ(r.left, 5);

    Lua("Frame.setPolyTexInfo(A, 'ui.cursor', 1, 2, 3, 4) Frame.setPolyTexInfo(A, 'ui.none', 0, 0, 0, 0)");
    // ui.cursor was made last. The failed second call changed neither the texture nor the region.
    EXPECT_EQ(a->polygonRegion.texture, textures.back().get());
    EXPECT_EQ(a->polygonRegion.bottom, 4);
}

TEST_F(FrameScriptTest, TheGlobalCursorClearsOnlyOnAnEmptyPath)
{
    Make("A");
    KTexture* cursor = Texture("ui.cursor", 32, 32);
    Lua("Frame.setGlobalCursor('ui.cursor', 3, 4)");
    EXPECT_EQ(GlobalCursor.texture, cursor);
    EXPECT_EQ(std::pair(GlobalCursor.hotX, GlobalCursor.hotY), std::pair(3, 4));
    // An unknown path keeps the old cursor, so a script has to pass an empty one to remove it.
    Lua("Frame.setGlobalCursor('none.x', 7, 7)");
    EXPECT_EQ(GlobalCursor.texture, cursor);
    EXPECT_EQ(Run("return Frame.checkGlobalCursor()"), Results { "true" });
    // The hot spot is reset too; the 7, 7 passed with an empty path is not stored.
    Lua("Frame.setGlobalCursor('', 7, 7)");
    EXPECT_EQ(GlobalCursor.texture, nullptr);
    EXPECT_EQ(GlobalCursor.hotX, 0);
    EXPECT_EQ(Run("return Frame.checkGlobalCursor()"), Results { "false" });
}

TEST_F(FrameScriptTest, PolygonAndLinePointsAreSetOrAppended)
{
    KGUIFrame* root = Make(kRootFrameName);
    SetRootFrame(root);
    KGUIFrame* a = Make("A", root);
    a->offsetX = 100;
    // An index inside the list replaces that point, one past the end appends wherever it points,
    // and a negative one is ignored. So index 7 fills slot 1.
    Lua("Frame.setPolyVertex(A, 1, 2, 0) Frame.setPolyVertex(A, 3, 4, 7) Frame.setPolyVertex(A, 9, 9, -1)");
    ASSERT_EQ(a->polygonPoints.Count(), 2);
    EXPECT_EQ(a->polygonPoints[1].x, 3);
    // Laid out at once: the screen points follow.
    ASSERT_EQ(a->polygonScreenPoints.Count(), 2);
    // The frame's offset of 100 plus the point's 1.
    EXPECT_EQ(a->polygonScreenPoints[0].x, 101);
    // Replacing a point lays the screen points out again: 100 + 5.
    Lua("Frame.setPolyVertex(A, 5, 6, 0)");
    EXPECT_EQ(a->polygonScreenPoints[0].x, 105);

    // The first three calls append, the last of them with index 5 into slot 2. Then 0 replaces the
    // first point and -2 is ignored.
    Lua("Frame.setLinePoint(A, 0, 0, 0) Frame.setLinePoint(A, 1, 1, 1) Frame.setLinePoint(A, 2, 2, 5)"
        " Frame.setLinePoint(A, 8, 8, 0) Frame.setLinePoint(A, 9, 9, -2)");
    ASSERT_EQ(a->linePoints.Count(), 3);
    EXPECT_EQ(a->linePoints[0].x, 8);
    EXPECT_EQ(a->linePoints[2].y, 2);
}

TEST_F(FrameScriptTest, ClientPicturesSetTheRegionOrTheSize)
{
    KGUIFrame* root = Make(kRootFrameName);
    SetRootFrame(root);
    KGUIFrame* a = Make("A", root);
    a->width = a->height = 7;
    // The client has none of these pictures yet, so the image and the size stay as they are.
    Lua("Frame.setValidateTex(A) Frame.pwdSetValidateTex(A) Frame.showBoxPallette(A) Frame.showVPallette(A)");
    EXPECT_EQ(a->textureRegion.texture, nullptr);
    EXPECT_EQ(std::pair(a->width, a->height), std::pair(7, 7));

    client.validateTex = Texture("none.validate", 128, 64);
    client.pwdValidateTex = Texture("none.pwdValidate", 96, 64);
    Lua("Frame.setValidateTex(A)");
    EXPECT_EQ(a->textureRegion.texture, client.validateTex);
    // The region takes the texture's width but 20 for the height, although the texture is 64 high.
    EXPECT_EQ(std::pair(a->textureRegion.right, a->textureRegion.bottom), std::pair(128, 20));
    Lua("Frame.pwdSetValidateTex(A)");
    EXPECT_EQ(a->textureRegion.right, 96);

    client.boxPallette.texture = Texture("none.box", 64, 48);
    client.vPallette.texture = Texture("none.v", 16, 100);
    Lua("Frame.showBoxPallette(A)");
    EXPECT_EQ(std::pair(a->width, a->height), std::pair(64, 48));
    EXPECT_EQ(a->pixelWidth, 64) << "laid out";
    Lua("Frame.showVPallette(A)");
    // showVPallette sets the height alone: the 64 is left from the box picture, while this texture
    // is 16 wide.
    EXPECT_EQ(std::pair(a->width, a->height), std::pair(64, 100));
    // The fixture destroys its textures before the client, which is declared ahead of them, so the
    // client must not point at them any longer.
    client.boxPallette.texture = client.vPallette.texture = nullptr;
    client.validateTex = client.pwdValidateTex = nullptr;
}

// Images imported into the package "interface" from files in a fresh folder.
class UniqueTextureTest : public FrameScriptTest {
protected:
    void SetUp() override
    {
        FrameScriptTest::SetUp();
        // An import makes named engine objects, so the names and the class registry are ready
        // before the package is made.
        InitNames();
        RegisterEngineClasses();
        FinishClassRegistry();
        package = new KPackage("interface");
        package->ready = true;
        // Puts the package where it is found by its name, "interface".
        PackageMap.Set(package->name, package);
        std::filesystem::create_directories(folder.Path("Resource/Texture"));
        previousFolder = std::filesystem::current_path();
        // The scripts pass relative paths, which resolve against the working folder. The old one
        // is saved first so that TearDown can go back.
        std::filesystem::current_path(folder.Path());
    }
    void TearDown() override
    {
        // Done first, so the process no longer stands in the temporary folder when that is
        // removed.
        std::filesystem::current_path(previousFolder);
        KArray<KObject*> objects;
        package->GetObjects(objects);
        // The objects were gathered into an array beforehand, because each deletion also takes the
        // object out of the package.
        for (KObject* object : objects)
            DeleteObject(object, ClearReferences::No, RemoveFromPackage::Yes);
        ClosePackage(package);
        // Comes after the last imported object and the package are gone, since they carry names.
        ShutdownNames();
        FrameScriptTest::TearDown();
    }

    void PlaceImage(const std::string& at, int32_t width, int32_t height)
    {
        // A plain white picture: the cases compare names and sizes, not pixels.
        const image_files::Bytes image = image_files::MakeBmp(
            width, height, std::vector<image_files::Rgb>(size_t(width * height), image_files::kWhite));
        folder.Write(at, std::string(image.begin(), image.end()));
    }

    KPackage* package { nullptr };
    TempFolder folder;
    std::filesystem::path previousFolder;
};

TEST_F(UniqueTextureTest, AnImageIsImportedOnceAndFoundAfterwards)
{
    KGUIFrame* a = Make("A");
    KGUIFrame* b = Make("B");
    PlaceImage("pics/flag.icon.bmp", 8, 4);
    Lua("Frame.setUniqueTexInfo(A, 'pics/flag.icon.bmp', 0, 0, 0, 0, true)");
    KTexture* texture = a->textureRegion.texture;
    ASSERT_NE(texture, nullptr);
    // The folder and the last extension are dropped and the inner dot stays, so pics/flag.icon.bmp
    // becomes flag.icon in the package.
    EXPECT_STREQ(texture->name.Text(), "interface.flag.icon");
    EXPECT_EQ(std::pair(a->textureRegion.right, a->textureRegion.bottom), std::pair(8, 4));

    // The file is gone: the second call reads nothing and finds the texture.
    std::filesystem::remove(folder.Path("pics/flag.icon.bmp"));
    // The folder differs but the name comes out the same, so the lookup finds the texture made for
    // A. Two files of one name in different folders therefore share one texture.
    Lua("Frame.setUniqueTexInfo(B, 'other/flag.icon.bmp', 1, 2, 3, 4)");
    EXPECT_EQ(b->textureRegion.texture, texture);
    EXPECT_EQ(b->textureRegion.bottom, 4);

    // A file that cannot be read, or a name without an extension: unchanged.
    Lua("Frame.setUniqueTexInfo(B, 'pics/missing.bmp', 0, 0, 0, 0, true)"
        " Frame.setUniqueTexInfo(B, 'flag', 0, 0, 0, 0, true) Frame.setUniqueTexInfo(B, '', 0, 0, 0, 0, true)");
    EXPECT_EQ(b->textureRegion.texture, texture);
    // The right edge is still the 3 from the call that worked.
    EXPECT_EQ(b->textureRegion.right, 3);
    // A failed import leaves no half-made texture behind under its name.
    EXPECT_EQ(FindObjectByPath("interface.missing"), nullptr);
}

TEST_F(FrameScriptTest, EveryRowHasACase)
{
    // The UniqueTextureTest cases are in this file as well, so one file covers the three modules.
    // A new row in any of them needs a case here.
    EXPECT_EQ(RowsWithoutACase({ ScriptCaseFile("FrameScriptTest.cpp") },
                               { FrameTreeScriptRows(), FrameGeometryScriptRows(), FrameLooksScriptRows() }),
              Results {});
}

} // namespace
