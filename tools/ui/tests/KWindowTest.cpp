/*
 * Checks the window tree: the order of siblings, activation and focus, showing and hiding, hit
 * tests, and creating and destroying windows. Visible children form a list from firstChild at the
 * bottom to lastChild at the top, and Order prints their names in that direction. Hiding a child
 * takes it out of the list and showing it links it in again, so most results can be read from
 * Order together with activeWindow. Recording windows add what they are told to the journal, which
 * Journal() returns and empties.
 */
#include "KUILookAndFeel.h"
#include "KWindowClientWindow.h"
#include "KWindowFramedWindow.h"
#include "KWindowListBox.h"
#include "UITesting.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class KWindowTest : public UITest { };

TEST_F(KWindowTest, AlwaysOnTopChildrenStayAboveAndNewestIsTopOfEachGroup)
{
    KWindow* parent = Window("P", { 0, 0, 100, 100 });
    // These windows start outside the parent's list, so the order comes only from the
    // ShowChildWindow calls below. The third argument, given for B, makes a window always on top.
    RecordingWindow* a = HiddenWindow("A", parent);
    RecordingWindow* b = HiddenWindow("B", parent, true);
    RecordingWindow* c = HiddenWindow("C", parent);
    RecordingWindow* d = HiddenWindow("D", parent);
    RecordingWindow* e = HiddenWindow("E", parent);

    parent->ShowChildWindow(a, false);
    parent->ShowChildWindow(b, false);
    // C is shown last but stops below B: a new ordinary child goes to the top of the ordinary ones
    // only.
    parent->ShowChildWindow(c, false);
    EXPECT_EQ(Order(parent), "A C B");
    parent->ShowChildWindow(d, false);
    EXPECT_EQ(Order(parent), "A C D B");
    // With true the child is linked at the bottom instead, yet it still becomes the active one.
    parent->ShowChildWindow(e, true);
    EXPECT_EQ(Order(parent), "E A C D B");
    EXPECT_EQ(parent->activeWindow, e);

    // Showing a visible child only makes it active.
    parent->ShowChildWindow(c, false);
    EXPECT_EQ(Order(parent), "E A C D B");
    EXPECT_EQ(parent->activeWindow, c);
}

TEST_F(KWindowTest, HidingTheTopOrdinaryChildMakesTheNextOrdinaryOneActive)
{
    KWindow* parent = Window("P", { 0, 0, 100, 100 });
    RecordingWindow* a = HiddenWindow("A", parent);
    RecordingWindow* top = HiddenWindow("T", parent, true);
    RecordingWindow* c = HiddenWindow("C", parent);
    for (KWindow* child : { static_cast<KWindow*>(a), static_cast<KWindow*>(top), static_cast<KWindow*>(c) })
        parent->ShowChildWindow(child, false);

    parent->HideChildWindow(c);
    EXPECT_EQ(Order(parent), "A T");
    // T is now lastChild, but the choice passes over always-on-top children as long as an ordinary
    // one is left.
    EXPECT_EQ(parent->activeWindow, a);
    parent->HideChildWindow(a);
    EXPECT_EQ(parent->activeWindow, top) << "only always-on-top children left: lastChild";
    // Hiding a hidden child changes nothing, not even activeWindow.
    parent->activeWindow = c;
    // A is already out of the list. C was set as the active window by hand because a recalculation
    // here would replace it.
    parent->HideChildWindow(a);
    EXPECT_EQ(parent->activeWindow, c);
    parent->HideChildWindow(top);
    EXPECT_EQ(parent->activeWindow, nullptr);
    EXPECT_EQ(parent->firstChild, nullptr);
    EXPECT_EQ(parent->lastChild, nullptr);
}

TEST_F(KWindowTest, AnOrdinaryChildGoesToTheBottomWhenEveryOtherIsAlwaysOnTop)
{
    KWindow* parent = Window("P", { 0, 0, 100, 100 });
    RecordingWindow* b = HiddenWindow("B", parent, true);
    RecordingWindow* c = HiddenWindow("C", parent, true);
    RecordingWindow* a = HiddenWindow("A", parent);
    parent->ShowChildWindow(b, false);
    parent->ShowChildWindow(c, false);
    // There is no ordinary sibling to be placed above, so A goes below both others. B and C keep
    // their own order, the newer one on top.
    parent->ShowChildWindow(a, false);
    EXPECT_EQ(Order(parent), "A B C");
}

TEST_F(KWindowTest, ClickingAWindowWithAVisibleModalChildOnlySetsThePressedFlag)
{
    RecordingWindow* lower = Window("L", { 0, 0, 100, 100 });
    RecordingWindow* upper = Window("U", { 200, 0, 100, 100 });
    RecordingWindow* dialog = Window("D", { 10, 10, 20, 20 }, lower);
    // Window() creates the dialog visible, so it is hidden first and ShowModal is what brings it
    // up.
    lower->HideChildWindow(dialog);
    lower->ShowModal(dialog);
    EXPECT_TRUE(lower->HasModalChild());
    // Planted by hand, so that a click which wrongly moved the focus to L would show.
    root->focusedWindow = upper;
    const std::string before = Order(root);

    // 80,80 lies in L but outside the dialog, which covers 10,10 to 30,30, so the message goes to
    // the blocked window itself.
    root->WindowEvent(KWM_LMouseDown, { 80, 80 }, 0, nullptr);
    EXPECT_TRUE(lower->isLPressed);
    EXPECT_EQ(Order(root), before) << "not raised";
    EXPECT_EQ(root->focusedWindow, upper) << "not focused";

    // Once the dialog is hidden the next activation clears modalWindow.
    dialog->HideWindow();
    lower->ActivateWindow(0);
    EXPECT_EQ(lower->modalWindow, nullptr);
    EXPECT_EQ(root->lastChild, lower);
    EXPECT_EQ(root->focusedWindow, lower);
}

TEST_F(KWindowTest, AnAlwaysBehindWindowIsNeverRaisedButStillBecomesActive)
{
    RecordingWindow* back = Window("B", { 0, 0, 100, 100 });
    back->isAlwaysBehind = true;
    RecordingWindow* front = Window("F", { 0, 0, 50, 50 });
    RecordingWindow* child = Window("C", { 0, 0, 5, 5 }, back);
    EXPECT_EQ(Order(root), "B F");

    // Activation climbs from C through its parent. The parent keeps its place at the bottom, but
    // root->activeWindow changes and C gets the focus.
    child->ActivateWindow(0);
    EXPECT_EQ(Order(root), "B F");
    EXPECT_EQ(root->activeWindow, back);
    back->BringToFront();
    EXPECT_EQ(Order(root), "B F");
    EXPECT_EQ(root->lastChild, front);
    EXPECT_EQ(root->focusedWindow, child);
}

TEST_F(KWindowTest, ActivationRaisesEveryAncestorAndTakesTheFocus)
{
    RecordingWindow* a = Window("A", { 0, 0, 100, 100 });
    RecordingWindow* a1 = Window("A1", { 0, 0, 10, 10 }, a);
    Window("A2", { 0, 0, 10, 10 }, a);
    RecordingWindow* b = Window("B", { 0, 0, 100, 100 });
    root->focusedWindow = b;
    Journal();

    a1->ActivateWindow(0);
    // Each level is raised within its own parent: A1 above A2, and A above B.
    EXPECT_EQ(Order(root), "B A");
    EXPECT_EQ(Order(a), "A2 A1");
    EXPECT_EQ(root->activeWindow, a);
    EXPECT_EQ(root->focusedWindow, a1);
    // The one entry is from the window that had the focus; A1 is not told that it gained it.
    EXPECT_THAT(Journal(), ElementsAre("B lostfocus"));

    // BringToFront raises without touching the focus.
    b->BringToFront();
    EXPECT_EQ(Order(root), "A B");
    EXPECT_EQ(root->focusedWindow, a1);
}

TEST_F(KWindowTest, ToggleShowWindowTwiceReturnsToTheTop)
{
    RecordingWindow* a = Window("A", { 0, 0, 10, 10 });
    Window("B", { 0, 0, 10, 10 });
    a->ToggleShowWindow();
    EXPECT_FALSE(a->isVisible);
    EXPECT_EQ(Order(root), "B");
    // Showing links the window in as the newest, so A does not return to its old place: the order
    // was A B and is now B A.
    a->ToggleShowWindow();
    EXPECT_TRUE(a->isVisible);
    EXPECT_EQ(Order(root), "B A");
}

TEST_F(KWindowTest, OnlyAChangedRegionCallsResized)
{
    RecordingWindow* a = Window("A", { 5, 6, 10, 10 });
    Journal();
    a->SetPosition(5, 6);
    a->SetSize(10, 10);
    EXPECT_THAT(Journal(), IsEmpty());
    a->SetPosition(7, 6);
    a->SetSize(10, 11);
    // A plain move is reported as resized as well, so a handler cannot take the message to mean
    // that the size differs.
    EXPECT_THAT(Journal(), ElementsAre("A resized", "A resized"));
    EXPECT_EQ(a->GetPosition().x, 7);
}

TEST_F(KWindowTest, ClosingAFrameKeepsItsChildrenForTheNextShow)
{
    RecordingWindow* frame = Window("F", { 0, 0, 100, 100 });
    Window("C1", { 0, 0, 10, 10 }, frame);
    RecordingWindow* c2 = Window("C2", { 0, 0, 10, 10 }, frame);
    Window("G", { 0, 0, 5, 5 }, c2);
    Journal();

    frame->Close(false);
    EXPECT_FALSE(frame->isVisible);
    // Closing unlinks the frame from the root but leaves the links below it alone, and so the next
    // show can bring back the same tree in the same order.
    EXPECT_EQ(Order(frame), "C1 C2");
    EXPECT_EQ(Order(c2), "G");
    // The frame comes first, then its children from the top down, each with its whole subtree
    // before the next sibling. Showing goes the same way.
    EXPECT_THAT(Journal(), ElementsAre("F hidden", "C2 hidden", "G hidden", "C1 hidden"));

    frame->ShowWindow();
    EXPECT_EQ(Order(root), "F");
    EXPECT_EQ(Order(frame), "C1 C2");
    EXPECT_THAT(Journal(), ElementsAre("F shown", "C2 shown", "G shown", "C1 shown"));
}

TEST_F(KWindowTest, CreateWindowWithANonWindowClassAnswersNullAndChangesNothing)
{
    RecordingWindow* parent = Window("P", { 0, 0, 100, 100 });
    Window("C", { 0, 0, 10, 10 }, parent);
    KUILookAndFeel* skin = parent->lookAndFeel;
    const size_t objects = ObjectMap.Count();

    // The class exists but is not a window class. The answer is null as it is for no class at all,
    // and the parent must keep its children, its skin and the object count it had.
    EXPECT_EQ(parent->CreateWindow(&KUILookAndFeel::StaticClass(), { 0, 0, 1, 1 }, nullptr), nullptr);
    EXPECT_EQ(parent->CreateWindow(nullptr, { 0, 0, 1, 1 }, nullptr), nullptr);
    EXPECT_EQ(parent->lookAndFeel, skin);
    EXPECT_EQ(Order(parent), "C");
    EXPECT_EQ(ObjectMap.Count(), objects) << "the refused object is not left behind";
}

TEST_F(KWindowTest, CreateWindowLinksANewVisibleActiveChildWithItsOwnSkin)
{
    RecordingWindow* parent = Window("P", { 0, 0, 100, 100 });
    RecordingWindow* owner = Window("O", { 0, 0, 100, 100 });
    RecordingWindow* child = Window("C", { 1, 2, 3, 4 }, parent);
    // The owner is separate from the parent: the new window is linked under P while O is only
    // recorded as its owner. Without an owner given, as for C above, the parent takes that role.
    KWindow* owned = parent->CreateWindow(&RecordingWindow::StaticClass(), { 0, 0, 1, 1 }, owner);

    EXPECT_EQ(child->parentWindow, parent);
    EXPECT_EQ(child->ownerWindow, parent);
    EXPECT_EQ(owned->ownerWindow, owner);
    EXPECT_TRUE(child->isVisible);
    EXPECT_EQ(parent->activeWindow, owned);
    EXPECT_EQ(child->region.width, 3);
    ASSERT_NE(child->lookAndFeel, nullptr);
    // Since no two windows share a skin object, a size changed in one has no effect on its parent
    // or siblings.
    EXPECT_NE(child->lookAndFeel, parent->lookAndFeel);
    EXPECT_NE(child->lookAndFeel, owned->lookAndFeel);
}

TEST_F(KWindowTest, FindWindowUnderIncludesEveryEdgeAndSkipsTransparentWindows)
{
    RecordingWindow* lower = Window("L", { 10, 20, 30, 40 });
    RecordingWindow* upper = Window("U", { 10, 20, 30, 40 });
    RecordingWindow* inner = Window("I", { 5, 5, 2, 2 }, upper);
    struct Case {
        int32_t x, y;
        KWindow* expected;
    };
    const Case cases[] = {
        { 10, 20, upper }, { 40, 60, upper }, { 40, 20, upper }, { 10, 60, upper },
        { 9, 20, root },   { 41, 60, root },  { 10, 61, root },  { 15, 25, inner },
        { 17, 27, inner }, { 18, 27, upper },
    };
    for (const Case& c : cases)
        EXPECT_EQ(root->FindWindowUnder(c.x, c.y), c.expected) << c.x << "," << c.y;

    upper->transparent = true;
    EXPECT_EQ(root->FindWindowUnder(15, 25), lower);
}

TEST_F(KWindowTest, KeyFocusFollowsActiveChildrenThatAcceptIt)
{
    RecordingWindow* a = Window("A", { 0, 0, 10, 10 });
    RecordingWindow* b = Window("B", { 0, 0, 10, 10 });
    RecordingWindow* b1 = Window("B1", { 0, 0, 10, 10 }, b);
    EXPECT_EQ(root->FindKeyFocusWindow(), root);

    b1->SetAcceptsKeyFocus(true);
    // Accepting is passed up to every ancestor, because the search goes down from the root and
    // stops at a window that refuses.
    EXPECT_TRUE(b->isAcceptsKeyFocus);
    EXPECT_TRUE(root->isAcceptsKeyFocus);
    EXPECT_EQ(root->FindKeyFocusWindow(), b1);

    // The active child refuses: the walk goes to the siblings below it.
    a->isAcceptsKeyFocus = true;
    b->isAcceptsKeyFocus = false;
    // B1 still accepts the focus but cannot be reached through B, which refuses.
    EXPECT_EQ(root->FindKeyFocusWindow(), a);

    b->isAcceptsKeyFocus = true;
    // Refusing is passed down to the children but not up, so the root keeps its flag.
    b->SetAcceptsKeyFocus(false);
    EXPECT_FALSE(b->isAcceptsKeyFocus);
    EXPECT_FALSE(b1->isAcceptsKeyFocus);
    EXPECT_TRUE(root->isAcceptsKeyFocus);
}

TEST_F(KWindowTest, CoordinateHelpersWalkTheAncestors)
{
    RecordingWindow* a = Window("A", { 100, 50, 200, 200 });
    RecordingWindow* b = Window("B", { 10, 20, 50, 50 }, a);
    root->mouseX = 115;
    root->mouseY = 75;
    // B starts at 100 + 10, 50 + 20 = 110,70 of the root, so the mouse at 115,75 is 5,5 inside it,
    // and its own point 1,2 is 111,72.
    EXPECT_EQ(PointText(b->GetMouseXY()), "5 5");
    EXPECT_EQ(PointText(b->WindowToRoot(1, 2)), "111 72");
    EXPECT_EQ(b->FindParentOfClass(&KWindow::StaticClass(), true), nullptr) << "no ancestor is exactly a KWindow";
    // With false a derived class counts as well, so the nearest ancestor is found, here A.
    EXPECT_EQ(b->FindParentOfClass(&KWindow::StaticClass(), false), a);
    EXPECT_EQ(b->FindParentOfClass(&KWindowRoot::StaticClass(), true), root);
    // The search begins at the parent: A is of this class itself but is not an answer to its own
    // question.
    EXPECT_EQ(a->FindParentOfClass(&RecordingWindow::StaticClass(), false), nullptr);
    EXPECT_EQ(b->FindParentOfClass(&KWindowClientWindow::StaticClass(), false), nullptr);
}

TEST_F(KWindowTest, DestroyingAWindowForgetsEveryReferenceToItAndItsSubtree)
{
    RecordingWindow* frame = Window("F", { 0, 0, 100, 100 });
    RecordingWindow* dialog = Window("D", { 10, 10, 50, 50 }, frame);
    RecordingWindow* button = Window("B", { 5, 5, 10, 10 }, dialog);
    RecordingWindow* other = Window("O", { 200, 200, 10, 10 }, frame);
    frame->HideChildWindow(dialog);
    frame->ShowModal(dialog);
    button->SetAcceptsKeyFocus(true);
    // The button covers 15,15 to 25,25 of the root. The steps from here to CaptureMouse make each
    // of the root's pointers and the capture refer to it, so that the destruction has all of them
    // to undo.
    MoveMouse(20, 20);
    ASSERT_EQ(root->mouseWindow, button);
    root->WindowEvent(KWM_LMouseDown, { 20, 20 }, 0, nullptr);
    DrawFrame();
    ASSERT_EQ(root->keyFocusWindow, button);
    ASSERT_EQ(root->focusedWindow, button);
    root->CaptureMouse(button);

    // The button is never named here; its references have to go because it is below the dialog.
    frame->DestroyChildWindow(dialog);
    EXPECT_EQ(root->mouseWindow, root);
    EXPECT_EQ(root->keyFocusWindow, root);
    // The focused window becomes null, whereas the mouse and key focus windows fall back to the
    // root.
    EXPECT_EQ(root->focusedWindow, nullptr);
    EXPECT_FALSE(root->isMouseCaptured);
    EXPECT_EQ(frame->modalWindow, nullptr);
    EXPECT_EQ(frame->activeWindow, other);
    // The button went with the dialog: only the frame and the other remain.
    EXPECT_EQ(CountObjectsOf(RecordingWindow::StaticClass()), 2);

    // The next frame and input run over the live tree only.
    Journal();
    // This point was the corner of the button; with the dialog gone the hit test must find the
    // frame.
    MoveMouse(25, 25);
    root->OnKey(IK_LeftMouse, kKeyPress);
    root->OnKey(IK_LeftMouse, kKeyRelease);
    DrawFrame();
    EXPECT_EQ(root->mouseWindow, frame);
}

TEST_F(KWindowTest, DestroyingAWindowDeletesEveryWindowStillBelowItWithTheirLookAndFeels)
{
    // Windows made by the fixture have skins too, so the counts below are taken relative to this
    // number.
    const int32_t skinsBefore = CountObjectsOf(KUILookAndFeel::StaticClass());
    RecordingWindow* parent = Window("P", { 0, 0, 300, 300 });
    Window("S", { 0, 0, 10, 10 }, parent);
    // H is not in its parent's child list, so destroying P has to find it, and G below it, in some
    // other way than by walking firstChild.
    RecordingWindow* hidden = HiddenWindow("H", parent);
    Window("G", { 0, 0, 10, 10 }, hidden);
    // Windows whose classes destroy their own in Destroyed, one of them on
    // the root: a frame's client and close box, a combo's list.
    hidden->CreateWindow(&KWindowFramedWindow::StaticClass(), { 0, 0, 100, 100 }, nullptr);
    parent->CreateWindow(&KWindowComboControl::StaticClass(), { 0, 0, 100, 20 }, nullptr);
    RecordingWindow* other = Window("O", { 0, 0, 10, 10 });
    ASSERT_EQ(CountObjectsOf(KWindowComboList::StaticClass()), 1);
    // A lower bound, since the frame and the combo bring windows of their own; the windows created
    // here by name already account for more than five skins.
    ASSERT_GT(CountObjectsOf(KUILookAndFeel::StaticClass()), skinsBefore + 5);

    root->DestroyChildWindow(parent);
    EXPECT_EQ(CountObjectsOf(RecordingWindow::StaticClass()), 1);
    EXPECT_EQ(CountObjectsOf(KWindowFramedWindow::StaticClass()), 0);
    EXPECT_EQ(CountObjectsOf(KWindowComboControl::StaticClass()), 0);
    EXPECT_EQ(CountObjectsOf(KWindowComboList::StaticClass()), 0);
    // The one skin left over belongs to O, the only window of this test still alive.
    EXPECT_EQ(CountObjectsOf(KUILookAndFeel::StaticClass()), skinsBefore + 1);
    EXPECT_EQ(Order(root), "O");
    EXPECT_EQ(root->activeWindow, other);

    // A window deleted behind the toolkit's back is not looked for again.
    RecordingWindow* second = Window("Q", { 0, 0, 10, 10 });
    KWindow* gone = Window("R", { 0, 0, 10, 10 }, second);
    second->HideChildWindow(gone);
    // Deletes the object directly instead of through DestroyChildWindow. It was hidden before, so
    // Q's child list does not point to it.
    DeleteObject(gone, ClearReferences::No, RemoveFromPackage::Yes);
    root->DestroyChildWindow(second);
    // Q and R are gone and O alone remains, so destroying Q did not depend on R still being there.
    EXPECT_EQ(CountObjectsOf(RecordingWindow::StaticClass()), 1);
}
