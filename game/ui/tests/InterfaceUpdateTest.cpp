// The interface scale and layout, hover tracking, the press and click
// rules, modal and capture routing, focus and the mouse cursor.
#include "InterfaceUpdate.h"
#include "KController.h"
#include "KTexture.h"
#include "RecordingRenderDevice.h"
#include "UiTestFixture.h"

namespace {

// Drives the interface with a pretend screen, cursor and keys and checks layout, hovering, clicks,
// focus and the cursor image. Each test hangs its frames below the root made in SetUp, attaches
// logging handlers and then calls UpdateUi or the input functions. Input goes by the frame that
// the last UpdateUi found under the cursor, so MoveTo has to come before a press. The state is
// global (hovered, pressed, clicked, focus, modal and capture frames), so the order of calls
// within a test matters.
class InterfaceUpdateTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        root = MakeFrame(kRootFrameName);
        SetRootFrame(root);
    }

    // Host, cursor and cursor switch are globals that outlive the test, so they are reset here
    // before the base fixture is taken down.
    void TearDown() override
    {
        InstallInterfaceHost(nullptr);
        GlobalCursor = {};
        ShowFrameCursors = false;
        UiTest::TearDown();
    }

    // A handled event logs the frame's name joined to the event's name, then the frame and the
    // parameter: "AFE_OnCursorEnter A 0" is FE_OnCursorEnter on frame A with 0.
    void HandleAll(KGUIFrame* frame, std::initializer_list<int32_t> events)
    {
        for (int32_t event : events)
            Handle(frame, event);
    }

    // One picture with the cursor at (x, y).
    void MoveTo(int32_t x, int32_t y)
    {
        client.cursorPos = { x, y };
        ++engine.frameCount;
        // No time passes, so only the cursor and the screen can change anything.
        UpdateUi(0.0f);
    }

    // Press and release follow each other with no update between them, so nothing can make the
    // interface forget the press.
    void Click(bool left, int32_t x, int32_t y)
    {
        MoveTo(x, y);
        OnUiInput(left ? IK_LeftMouse : IK_RightMouse, kKeyPress);
        OnUiInput(left ? IK_LeftMouse : IK_RightMouse, kKeyRelease);
    }

    KGUIFrame* root { nullptr };
};

// A host whose state sets the cursor when asked to.
class StateCursorHost : public InterfaceHost {
public:
    bool UpdateStateCursor() override
    {
        // Counting the calls lets a test tell a state that declined from one that was never asked.
        ++asked;
        return setsCursor;
    }
    bool setsCursor { false };
    int32_t asked { 0 };
};

} // namespace

TEST_F(InterfaceUpdateTest, TheScaleAndTheRootFollowTheScreen)
{
    KGUIFrame* layer = MakeFrame("Layer", root);
    // As loaded: the root has the screen's size, the tree is not laid out.
    root->pixelWidth = 0;
    struct Case {
        int32_t width, height;
        float scale;
        int32_t unitWidth, unitHeight;
    };
    // The scale here is the height / 768 but at most 1, and the root's units are the pixels
    // divided by it. For 1024 x 600 that is 0.78125, and 1024 / 0.78125 = 1310.72 is cut to 1310.
    const Case cases[] = {
        { 800, 600, 0.78125f, 1024, 768 },
        { 1280, 1024, 1.0f, 1280, 1024 },
        { 1024, 600, 0.78125f, 1310, 768 },
        { 512, 384, 0.5f, 1024, 768 },
    };
    for (const Case& c : cases) {
        client.winWidth = c.width;
        client.winHeight = c.height;
        UpdateUi(0.0f);
        EXPECT_FLOAT_EQ(UiScale, c.scale) << c.width;
        EXPECT_EQ(root->width, c.unitWidth) << c.width;
        EXPECT_EQ(root->height, c.unitHeight) << c.width;
        EXPECT_EQ(root->pixelWidth, c.width);
        EXPECT_EQ(layer->width, c.unitWidth) << "a child of the root covers the screen";
        EXPECT_EQ(layer->pixelHeight, c.height);
    }
    // 1536 / 768 would be 2: a large screen gives more units and does not enlarge the frames.
    EXPECT_FLOAT_EQ(ComputeUiScale(2048, 1536), 1.0f);
}

TEST_F(InterfaceUpdateTest, ALayoutRoundsSizesUpAndTruncatesOffsets)
{
    client.winWidth = 512;
    client.winHeight = 384;
    KGUIFrame* parent = MakeFrame("Parent", root);
    // The parent's pixel values are set by hand. UpdateLayout on the child takes them as they are
    // and does not lay out the parent again.
    parent->pixelWidth = 300;
    parent->pixelHeight = 200;
    parent->screenX = 7;
    parent->screenY = 9;
    KGUIFrame* frame = MakeFrame("Frame", parent);

    frame->width = 101;
    frame->height = 20;
    frame->offsetX = 101;
    frame->offsetY = -101;
    frame->UpdateLayout();
    EXPECT_FLOAT_EQ(UiScale, 0.5f) << "the layout reads the scale from the screen";
    // 101 * 0.5 = 50.5 becomes 51 as a size but 50 as an offset, and -50.5 becomes -50, so offsets
    // are cut towards zero.
    EXPECT_EQ(frame->pixelWidth, 51);
    EXPECT_EQ(frame->pixelHeight, 10);
    EXPECT_EQ(frame->x, 50);
    EXPECT_EQ(frame->y, -50);
    // The screen position is the parent's plus the frame's own: 7 + 50 and 9 - 50.
    EXPECT_EQ(frame->screenX, 57);
    EXPECT_EQ(frame->screenY, -41);

    // Centre on centre: (300 - 100) / 2, (200 - 50) / 2.
    client.winWidth = 1024;
    client.winHeight = 768;
    frame->width = 100;
    frame->height = 50;
    frame->offsetX = frame->offsetY = 0;
    frame->parentAnchor = FAT_Center;
    frame->selfAnchor = FAT_Center;
    frame->UpdateLayout();
    EXPECT_EQ(frame->x, 100);
    EXPECT_EQ(frame->y, 75);

    struct Case {
        int32_t parentAnchor, selfAnchor;
        int32_t x, y;
    };
    // The position is the parent's anchor point less the frame's own one. FAT_Right with FAT_Left
    // gives x = 300 - 0 and y = 100 - 25 = 75; two right-bottom corners give 300 - 100 and 200 -
    // 50.
    const Case cases[] = {
        { FAT_RightBottom, FAT_RightBottom, 200, 150 },
        { FAT_Right, FAT_Left, 300, 75 },
        { FAT_Bottom, FAT_Top, 100, 200 },
        { FAT_LeftBottom, FAT_LeftTop, 0, 200 },
        // A parent anchor out of the table hangs from the top-left corner.
        { 9, FAT_LeftTop, 0, 0 },
        { -3, FAT_RightTop, -100, 0 },
    };
    for (const Case& c : cases) {
        frame->parentAnchor = c.parentAnchor;
        frame->selfAnchor = c.selfAnchor;
        frame->UpdateLayout();
        EXPECT_EQ(frame->x, c.x) << c.parentAnchor << " " << c.selfAnchor;
        EXPECT_EQ(frame->y, c.y) << c.parentAnchor << " " << c.selfAnchor;
    }
    // A self anchor out of the table keeps the position it had.
    frame->selfAnchor = 12;
    frame->parentAnchor = FAT_Center;
    frame->UpdateLayout();
    // The -100 is left over from the last case of the loop; centre on centre would have given 100.
    EXPECT_EQ(frame->x, -100);
    EXPECT_EQ(frame->pixelWidth, 100);
}

TEST_F(InterfaceUpdateTest, AScalingParentSizesAndMovesItsChildren)
{
    KGUIFrame* parent = MakeFrame("Parent", root);
    KGUIFrame* frame = MakeFrame("Frame", parent);
    frame->width = 100;
    frame->height = 30;
    frame->offsetX = 11;
    frame->scale = 0.25f;
    frame->UpdateLayout();
    // At 800 x 600 the scale is 0.78125; the frame's own factor sizes it.
    EXPECT_EQ(frame->pixelWidth, 20);
    EXPECT_EQ(frame->x, 8);

    // A running scale, one with a duration, makes the parent's factor count for its children.
    parent->scaleDuration = 1.0f;
    parent->scale = 0.5f;
    frame->UpdateLayout();
    // The parent's 0.5 takes the place of the frame's own 0.25: 100 * 0.78125 * 0.5 = 39.06 gives
    // 40, where both factors together would give 10. The offset now shrinks as well, from 8.59 to
    // 4.30.
    EXPECT_EQ(frame->pixelWidth, 40);
    EXPECT_EQ(frame->pixelHeight, 12);
    EXPECT_EQ(frame->x, 4);

    // Polygon points follow the frame's own factor and the screen position.
    parent->scaleDuration = 0.0f;
    parent->screenX = 100;
    frame->scale = 2.0f;
    frame->polygonPoints.Push({ 10, -10 });
    frame->polygonPoints.Push({ 1, 3 });
    frame->UpdateLayout();
    ASSERT_EQ(frame->polygonScreenPoints.Count(), 2);
    // The frame starts at 100 + 8 = 108. The point adds 10 * 0.78125 * 2 = 15.6, cut to 15. The
    // parent's factor is still 0.5 but no longer counts, as its duration is zero.
    EXPECT_EQ(frame->polygonScreenPoints[0].x, 108 + 15);
    EXPECT_EQ(frame->polygonScreenPoints[0].y, -15);
    EXPECT_EQ(frame->polygonScreenPoints[1].x, 108 + 1);
    EXPECT_EQ(frame->polygonScreenPoints[1].y, 4);
}

TEST_F(InterfaceUpdateTest, TheTreeIsLaidOutAgainOnlyWhenTheScreenChanges)
{
    KGUIFrame* layer = MakeFrame("Layer", root);
    KGUIFrame* frame = MakeFrame("Frame", layer);
    frame->width = 512;
    frame->height = 384;
    // A root width that differs from the screen's makes the first update lay out the tree.
    root->pixelWidth = 0;
    UpdateUi(0.0f);
    // 512 * 600 / 768 = 400 pixels.
    EXPECT_EQ(frame->pixelWidth, 400);

    frame->width = 256;
    UpdateUi(0.0f);
    EXPECT_EQ(frame->pixelWidth, 400) << "same screen: no layout";

    client.winWidth = 1024;
    client.winHeight = 768;
    UpdateUi(0.0f);
    // The width changed earlier takes effect only now, at a scale of 1.
    EXPECT_EQ(frame->pixelWidth, 256);
    EXPECT_EQ(layer->pixelWidth, 1024);

    // Nothing at all without an interface.
    ClearInterfacePointers();
    client.winWidth = 640;
    UpdateUi(0.0f);
    EXPECT_FALSE(OnUiMouseButton(true, true));
}

TEST_F(InterfaceUpdateTest, TheCursorLeavesDeepestFirstAndTheTopmostChildIsHovered)
{
    KGUIFrame* a = Place("A", root, 0, 0, 100, 100);
    KGUIFrame* inner = Place("Inner", a, 10, 10, 20, 20);
    KGUIFrame* b = Place("B", root, 200, 0, 100, 100);
    KGUIFrame* under = Place("Under", root, 250, 50, 100, 100);
    for (KGUIFrame* frame : { a, inner, b, under })
        HandleAll(frame, { FE_OnCursorEnter, FE_OnCursorLeave });
    // The root has handlers too, but none of the logs below has a line for it: entering or leaving
    // the root sends no event.
    HandleAll(root, { FE_OnCursorEnter, FE_OnCursorLeave });

    // The height of 30 is Inner's lower edge, 10 + 20. Entering goes from the outer frame inwards,
    // and a parent stays hovered together with its child.
    MoveTo(15, 30);
    EXPECT_EQ(HoveredFrame, inner);
    EXPECT_EQ(TakeLog(), (Lines { "AFE_OnCursorEnter A 0", "InnerFE_OnCursorEnter Inner 0" }));
    MoveTo(16, 30);
    EXPECT_TRUE(TakeLog().empty()) << "staying on a frame sends nothing";

    // Edges count as inside; B is before Under, so it wins the overlap.
    MoveTo(300, 100);
    EXPECT_EQ(HoveredFrame, b);
    EXPECT_EQ(TakeLog(), (Lines { "InnerFE_OnCursorLeave Inner 0", "AFE_OnCursorLeave A 0", "BFE_OnCursorEnter B 0" }));
    EXPECT_FALSE(a->hovered || inner->hovered);

    MoveTo(340, 140);
    EXPECT_EQ(HoveredFrame, under);
    MoveTo(700, 500);
    EXPECT_EQ(HoveredFrame, root);
    EXPECT_EQ(TakeLog(), (Lines { "BFE_OnCursorLeave B 0", "UnderFE_OnCursorEnter Under 0",
                                  "UnderFE_OnCursorLeave Under 0" }));
    // The root covers the screen, so hovering only the root counts as being over no frame.
    EXPECT_FALSE(IsCursorOverFrame());

    // A hidden frame is passed over, with its subtree.
    a->hidden = true;
    MoveTo(15, 30);
    EXPECT_EQ(HoveredFrame, root);
    a->hidden = false;
    MoveTo(15, 30);
    EXPECT_TRUE(IsCursorOverFrame());
}

TEST_F(InterfaceUpdateTest, AClickNeedsPressAndReleaseOnOneTargetWithoutLeavingIt)
{
    KGUIFrame* button = Place("Button", root, 0, 0, 50, 50);
    button->click = true;
    KGUIFrame* label = Place("Label", button, 0, 0, 20, 20);
    // This frame stands outside the tree and only listens for the game event that reports a click
    // on a frame.
    KGUIFrame* clicks = MakeFrame("Clicks");
    Handle(clicks, FE_OnGameEvent);
    RegisterGameEventListener(clicks, CLGE_FrameCursorClick);
    HandleAll(button, { FE_OnLMDown, FE_OnLMUp, FE_OnLMClick, FE_OnRMDown, FE_OnRMUp, FE_OnRMClick,
                        FE_OnFocusEnter, FE_OnFocusLeave });

    // The label takes no clicks: its button does.
    MoveTo(5, 5);
    EXPECT_TRUE(OnUiInput(IK_LeftMouse, kKeyPress));
    // One update with the cursor outside is enough to forget the press, even though the cursor
    // returns before the release.
    MoveTo(100, 100);
    MoveTo(5, 5);
    EXPECT_TRUE(OnUiInput(IK_LeftMouse, kKeyRelease));
    // Only FE_OnLMClick is absent. The release, the game event 628 and the focus event come with
    // the left release whether or not the press still counts.
    EXPECT_EQ(TakeLog(), (Lines { "ButtonFE_OnLMDown Button 0", "ButtonFE_OnLMUp Button 0",
                                  "ClicksFE_OnGameEvent Clicks 628", "ButtonFE_OnFocusEnter Button 0" }));

    // A release without a press is no click either; a right click has no
    // game event.
    label->click = false;
    Click(false, 5, 5);
    // The focus is entered again without a leave, since the button was already the last frame
    // clicked.
    EXPECT_EQ(TakeLog(), (Lines { "ButtonFE_OnRMDown Button 0", "ButtonFE_OnRMUp Button 0",
                                  "ButtonFE_OnRMClick Button 0", "ButtonFE_OnFocusEnter Button 0" }));
    Click(true, 5, 5);
    // The full order of a left click: down, up, the game event, the click itself, then the focus.
    EXPECT_EQ(TakeLog(), (Lines { "ButtonFE_OnLMDown Button 0", "ButtonFE_OnLMUp Button 0",
                                  "ClicksFE_OnGameEvent Clicks 628", "ButtonFE_OnLMClick Button 0",
                                  "ButtonFE_OnFocusEnter Button 0" }));
    EXPECT_EQ(ClickedFrame, button);
}

TEST_F(InterfaceUpdateTest, AClickOnTheBareRootReachesTheRootButGoesToTheGame)
{
    KGUIFrame* button = Place("Button", root, 0, 0, 50, 50);
    button->click = true;
    HandleAll(root, { FE_OnLMDown, FE_OnLMUp, FE_OnLMClick, FE_OnFocusEnter });
    HandleAll(button, { FE_OnFocusEnter, FE_OnFocusLeave });

    Click(true, 5, 5);
    MoveTo(400, 400);
    // False passes the button on to the game, although the root's own handlers run as well.
    EXPECT_FALSE(OnUiInput(IK_LeftMouse, kKeyPress));
    EXPECT_FALSE(OnUiInput(IK_LeftMouse, kKeyRelease));
    // The focus changes after the click event, and the old frame leaves before the new one enters.
    // The button's press and click are not in the log because only its focus events have handlers.
    EXPECT_EQ(TakeLog(), (Lines { "ButtonFE_OnFocusEnter Button 0", "FRAME_ROOT_PARENTFE_OnLMDown FRAME_ROOT_PARENT 0",
                                  "FRAME_ROOT_PARENTFE_OnLMUp FRAME_ROOT_PARENT 0",
                                  "FRAME_ROOT_PARENTFE_OnLMClick FRAME_ROOT_PARENT 0", "ButtonFE_OnFocusLeave Button 0",
                                  "FRAME_ROOT_PARENTFE_OnFocusEnter FRAME_ROOT_PARENT 0" }));
}

TEST_F(InterfaceUpdateTest, ReleasingTwiceOnOneFrameEntersTheFocusTwiceAndNeverLeavesIt)
{
    KGUIFrame* button = Place("Button", root, 0, 0, 50, 50);
    button->click = true;
    HandleAll(button, { FE_OnFocusEnter, FE_OnFocusLeave });
    MoveTo(5, 5);
    // The first argument tells left from right, the second press from release. These are two bare
    // releases, and each enters the focus; a leave is sent only when the target changes.
    OnUiMouseButton(true, false);
    OnUiMouseButton(false, false);
    EXPECT_EQ(TakeLog(), (Lines { "ButtonFE_OnFocusEnter Button 0", "ButtonFE_OnFocusEnter Button 0" }));
}

TEST_F(InterfaceUpdateTest, AModalFrameKeepsKeysCharactersAndTheWheelToItself)
{
    KGUIMonoFrame* modal = MakeFrame<KGUIMonoFrame>("Modal", root);
    // Modal covers x from 100 to 200, so Field's own 0 to 50 lies at 100 to 150 on the screen,
    // away from Outside.
    modal->x = 100;
    modal->pixelWidth = modal->pixelHeight = 100;
    KGUIFrame* field = Place("Field", modal, 0, 0, 50, 50);
    field->wheel = true;
    KGUIFrame* outside = Place("Outside", root, 0, 0, 50, 50);
    outside->wheel = true;
    for (KGUIFrame* frame : std::initializer_list<KGUIFrame*> { modal, field, outside })
        HandleAll(frame, { FE_OnKeyDown, FE_OnKeyUp, FE_OnChar, FE_OnWheelUp, FE_OnLMDown });
    ModalFrame = modal;

    // The focus outside the modal window: the modal frame hears the key and
    // the game gets it too.
    SetFocusFrame(outside);
    // The modal frame hears key 65 in place of the focused frame, and false still hands the key to
    // the game. Outside hears neither the key nor the character.
    EXPECT_FALSE(OnUiInput('A', kKeyPress));
    SendCharToFocusFrame('a', "a");
    EXPECT_EQ(TakeLog(), (Lines { "ModalFE_OnKeyDown Modal 65" }));

    SetFocusFrame(field);
    // With the focus inside the modal window the key goes to the focused frame alone and the game
    // does not get it.
    EXPECT_TRUE(OnUiInput('A', kKeyRelease));
    EXPECT_TRUE(OnUiInput(IK_Shift, kKeyPress)) << "inside a modal window even Shift reaches the focus";
    SendCharToFocusFrame('a', "a");
    EXPECT_EQ(TakeLog(), (Lines { "FieldFE_OnKeyUp Field 65", "FieldFE_OnKeyDown Field 16" }));

    // The wheel and the buttons only inside the modal window.
    MoveTo(10, 10);
    // Outside would take the wheel, but it is not below the modal frame, so it hears nothing and
    // the game gets the input.
    EXPECT_FALSE(OnUiInput(IK_MouseWheelUp, kKeyPress));
    EXPECT_FALSE(OnUiInput(IK_LeftMouse, kKeyPress));
    MoveTo(110, 10);
    EXPECT_TRUE(OnUiInput(IK_MouseWheelUp, kKeyPress));
    // Without this Field would be no target for the press; taking the wheel and taking clicks are
    // separate switches.
    field->click = true;
    EXPECT_TRUE(OnUiInput(IK_LeftMouse, kKeyPress));
    EXPECT_EQ(TakeLog(), (Lines { "FieldFE_OnWheelUp Field 0", "FieldFE_OnLMDown Field 0" }));
}

TEST_F(InterfaceUpdateTest, OneWheelNotchIsTwoEventsAndTheFocusHearsThemToo)
{
    KGUIFrame* list = Place("List", root, 0, 0, 100, 100);
    list->wheel = true;
    KGUIFrame* row = Place("Row", list, 0, 0, 100, 10);
    KGUIFrame* edit = MakeFrame("Edit", root);
    for (KGUIFrame* frame : { list, row, edit })
        HandleAll(frame, { FE_OnWheelUp, FE_OnWheelDown });

    // Row lies under the cursor but does not take the wheel, so the event climbs to List, the
    // nearest ancestor that does.
    MoveTo(5, 5);
    EXPECT_EQ(HoveredFrame, row);
    EXPECT_TRUE(OnUiInput(IK_MouseWheelUp, kKeyPress));
    // The release half of a notch counts as a wheel event of its own, so a handler that moves one
    // step moves two for each notch.
    EXPECT_TRUE(OnUiInput(IK_MouseWheelUp, kKeyRelease));
    EXPECT_EQ(TakeLog(), (Lines { "ListFE_OnWheelUp List 0", "ListFE_OnWheelUp List 0" }));

    SetFocusFrame(edit);
    EXPECT_TRUE(OnUiInput(IK_MouseWheelDown, kKeyPress));
    EXPECT_TRUE(OnUiInput(IK_MouseWheelUp, kKeyRelease));
    // The hovered frame comes first with 0, then the focused one with the key code: 237 for down
    // and 236 for up.
    EXPECT_EQ(TakeLog(), (Lines { "ListFE_OnWheelDown List 0", "EditFE_OnWheelDown Edit 237", "ListFE_OnWheelUp List 0",
                                  "EditFE_OnWheelUp Edit 236" }));

    // Nothing under the cursor takes the wheel: the game gets it.
    MoveTo(500, 500);
    // Edit still has the focus but hears nothing: the focus gets the wheel only when a frame under
    // the cursor has taken it.
    EXPECT_FALSE(OnUiInput(IK_MouseWheelUp, kKeyPress));
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(InterfaceUpdateTest, KeysAndCharactersGoToTheFocusButNeverTheModifiers)
{
    KGUIFrame* edit = MakeFrame("Edit", root);
    KGUIFrame* other = MakeFrame("Other", root);
    HandleAll(edit, { FE_OnKeyDown, FE_OnKeyUp, FE_OnChar, FE_InputLost });
    Handle(other, FE_InputLost);

    EXPECT_FALSE(OnUiInput('A', kKeyPress)) << "no focus: the game's key";
    SendCharToFocusFrame('a', "a");
    SetFocusFrame(edit);
    // Giving the focus to the frame that already has it must not send FE_InputLost, and the single
    // line in the last check shows that it does not.
    SetFocusFrame(edit);
    for (int32_t key : { IK_Shift, IK_Ctrl, IK_Alt })
        EXPECT_FALSE(OnUiInput(key, kKeyPress)) << key;
    // The middle button is treated as a key, number 4, and goes to the focus and not to the frame
    // under the cursor.
    EXPECT_TRUE(OnUiInput(IK_MiddleMouse, kKeyPress));
    // Action 3 is heard as a key release, with 66 for B.
    EXPECT_TRUE(OnUiInput('B', 3));
    // The handler gets the code, 0xC4 = 196, and the two bytes of text unchanged.
    SendCharToFocusFrame(0xC4, "\xC4\xE3");
    EXPECT_EQ(TakeLog(),
              (Lines { "EditFE_OnKeyDown Edit 4", "EditFE_OnKeyUp Edit 66", "EditFE_OnChar Edit 196 \xC4\xE3" }));

    // Handing the focus on tells the one that loses it; clearing does not.
    SetFocusFrame(other);
    // Edit no longer has the focus, so clearing it changes nothing. A frame can give up only a
    // focus that it holds.
    ClearFocusFrame(edit);
    EXPECT_EQ(GetFocusFrame(), other);
    ClearFocusFrame(other);
    EXPECT_EQ(GetFocusFrame(), nullptr);
    EXPECT_EQ(TakeLog(), (Lines { "EditFE_InputLost Edit 0" }));
}

TEST_F(InterfaceUpdateTest, TheCaptureFrameTakesEveryButtonWithTheWouldBeTarget)
{
    KGUIFrame* button = Place("Button", root, 0, 0, 50, 50);
    button->click = true;
    KGUIFrame* hook = MakeFrame("Hook", root);
    HandleAll(button, { FE_OnLMDown, FE_OnLMUp, FE_OnRMDown, FE_OnFocusEnter });
    // While a frame holds the capture, the buttons arrive as these separate events, and Button's
    // own handlers stay silent.
    HandleAll(hook, { FE_OnMHLMDown, FE_OnMHLMUp, FE_OnMHRMDown, FE_OnMHRMUp });

    SetMouseCaptureFrame(hook);
    EXPECT_EQ(GetMouseCaptureFrame(), hook);
    MoveTo(5, 5);
    EXPECT_TRUE(OnUiInput(IK_LeftMouse, kKeyPress));
    // A release reaches the hook without any press before it. The parameter names the frame that
    // would have been the target.
    EXPECT_TRUE(OnUiInput(IK_RightMouse, kKeyRelease));
    MoveTo(400, 400);
    EXPECT_FALSE(OnUiInput(IK_RightMouse, kKeyPress)) << "over the root the game acts as well";
    EXPECT_EQ(TakeLog(), (Lines { "HookFE_OnMHLMDown Hook Button", "HookFE_OnMHRMUp Hook Button",
                                  "HookFE_OnMHRMDown Hook FRAME_ROOT_PARENT" }));

    // Under a modal frame the capture counts only inside it.
    KGUIMonoFrame* modal = MakeFrame<KGUIMonoFrame>("Modal", root);
    ModalFrame = modal;
    // Hook is a sibling of Modal and not below it, so the release is not handed to it and leaves
    // no line in the log.
    EXPECT_FALSE(OnUiInput(IK_LeftMouse, kKeyRelease));
    // Only the parent pointer counts for being inside the modal window. The cursor is still over
    // the bare root, yet the event now counts as taken.
    hook->parent = modal;
    EXPECT_TRUE(OnUiInput(IK_LeftMouse, kKeyRelease));
    EXPECT_EQ(TakeLog(), (Lines { "HookFE_OnMHLMUp Hook FRAME_ROOT_PARENT" }));

    // Only the frame that holds the capture can clear it.
    ClearMouseCaptureFrame(button);
    EXPECT_EQ(GetMouseCaptureFrame(), hook);
    ClearMouseCaptureFrame(hook);
    EXPECT_EQ(GetMouseCaptureFrame(), nullptr);
}

TEST_F(InterfaceUpdateTest, TheCursorComesFromTheGlobalTheFrameTheStateOrTheDefault)
{
    RecordingRenderDevice device;
    client.renderDevice = &device;
    KController controller;
    engine.controller = &controller;
    KTexture arrow, hand, global, link;
    arrow.name = "arrow";
    hand.name = "hand";
    global.name = "global";
    controller.cursor = &arrow;
    StateCursorHost host;
    InstallInterfaceHost(&host);

    KGUIFrame* panel = Place("Panel", root, 0, 0, 100, 100);
    panel->cursor = &hand;
    KGUIFrame* icon = Place("Icon", panel, 0, 0, 10, 10);
    KGUIFrame* text = Place("Text", root, 200, 0, 100, 100);
    text->linkCursor = &link;
    KGUIFrame* button = Place("Button", root, 400, 0, 100, 100);
    button->click = true;

    // A null image means the interface makes no call at all and leaves the cursor as it is.
    struct Case {
        int32_t x;
        bool showFrameCursors;
        bool stateSets;
        const char* shown;
    };
    // At x = 5 the cursor is over Icon, which has no image, so Panel's hand is used, but only with
    // the switch on. Text has only a link cursor and gets no call. At 700 the bare root lets the
    // state decide, and the arrow follows if it declines.
    const Case cases[] = {
        { 5, false, false, "SetCursorImage 0 0 arrow" },
        { 5, true, false, "SetCursorImage 0 0 hand" },
        { 205, true, false, nullptr },
        { 700, false, true, nullptr },
        { 700, false, false, "SetCursorImage 0 0 arrow" },
        // Over a click target the state is not asked.
        { 405, false, true, "SetCursorImage 0 0 arrow" },
    };
    for (const Case& c : cases) {
        ShowFrameCursors = c.showFrameCursors;
        host.setsCursor = c.stateSets;
        // The device keeps its calls, so they are emptied to count just those of this update.
        device.calls.Empty();
        MoveTo(c.x, 5);
        if (c.shown) {
            ASSERT_EQ(device.calls.Count(), 1) << c.x;
            EXPECT_STREQ(device.calls[0].Text(), c.shown) << c.x;
        } else {
            EXPECT_TRUE(device.calls.IsEmpty()) << c.x;
        }
    }
    // Only the two cases at 700 ask the host; over Panel, Text and Button it is passed by.
    EXPECT_EQ(host.asked, 2);

    EXPECT_FALSE(HasGlobalCursor());
    // A global cursor is used whatever lies under the mouse, and its two numbers are handed on to
    // the device.
    GlobalCursor = { &global, 3, 4 };
    EXPECT_TRUE(HasGlobalCursor());
    device.calls.Empty();
    MoveTo(5, 5);
    ASSERT_EQ(device.calls.Count(), 1);
    EXPECT_STREQ(device.calls[0].Text(), "SetCursorImage 3 4 global");
    EXPECT_EQ(HoveredFrame, icon);
    // Device and controller live in this function, so the client and the engine must let go of
    // them before it ends.
    client.renderDevice = nullptr;
    engine.controller = nullptr;
}

TEST_F(InterfaceUpdateTest, ThePressIsForgottenWhenTheCursorLeavesItsTarget)
{
    KGUIFrame* button = Place("Button", root, 0, 0, 50, 50);
    button->click = true;
    MoveTo(5, 5);
    OnUiMouseButton(true, true);
    // The two buttons keep separate press frames, so the second press does not replace the first.
    OnUiMouseButton(false, true);
    EXPECT_EQ(LeftPressFrame, button);
    EXPECT_EQ(RightPressFrame, button);
    // Moving about inside the button keeps the press; at x = 60 the cursor is past its edge at 50
    // and both presses are dropped.
    MoveTo(6, 6);
    EXPECT_EQ(LeftPressFrame, button);
    MoveTo(60, 6);
    EXPECT_EQ(LeftPressFrame, nullptr);
    EXPECT_EQ(RightPressFrame, nullptr);
}
