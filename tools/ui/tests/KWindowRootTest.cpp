/*
 * Drives the root window as the engine does, with keys, characters, mouse moves, input method
 * events, draws and ticks, and checks what the windows receive and what the root answers. A window
 * can get a message although the root answers false. Recording windows write messages into a
 * journal; Journal() returns the entries gathered since its previous call, so a bare call throws
 * away what the setup produced. MoveMouse takes root coordinates, while an entry shows the
 * position relative to the window that received it.
 */
#include "KWindowDialogControl.h"
#include "KWindowIME.h"
#include "UITesting.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class KWindowRootTest : public UITest { };

TEST_F(KWindowRootTest, SetClientMakesTheCurrentRootWithHiddenInputMethodWindowsAndExitUndoesIt)
{
    EXPECT_EQ(CurrentRoot, root);
    // With no child to take them, both pointers name the root itself rather than null.
    EXPECT_EQ(root->mouseWindow, root);
    EXPECT_EQ(root->keyFocusWindow, root);
    EXPECT_TRUE(root->isVisible);
    ASSERT_NE(root->imeLabel, nullptr);
    ASSERT_NE(root->imeCompositionWindow, nullptr);
    ASSERT_NE(root->imeCandidateWindow, nullptr);
    EXPECT_STREQ(root->imeLabel->text.Text(), "asde");
    // The casts give the braced list one element type; the controls have different classes, so the
    // loop could not deduce it without them.
    for (KWindow* window : { static_cast<KWindow*>(root->imeLabel), static_cast<KWindow*>(root->imeCompositionWindow),
                             static_cast<KWindow*>(root->imeCandidateWindow) }) {
        EXPECT_FALSE(window->isVisible);
        EXPECT_EQ(window->parentWindow, root);
    }
    EXPECT_EQ(root->imeCandidateWindow->region.x, 150);
    EXPECT_EQ(root->imeLabel->region.width, 400);

    // The name is copied before Exit, which clears imeLabel. Looking it up in ObjectMap afterwards
    // shows that the object itself is gone, not just the pointer.
    const std::string labelName = root->imeLabel->name.Text();
    root->Exit();
    EXPECT_EQ(CurrentRoot, nullptr);
    EXPECT_EQ(root->imeLabel, nullptr);
    EXPECT_EQ(ObjectMap.Find(labelName.c_str()), nullptr);
}

TEST_F(KWindowRootTest, TheKeyTableSendsMessagesAndAnswersHandled)
{
    RecordingWindow* window = Window("W", { 0, 0, 100, 100 });
    window->isAcceptsKeyFocus = true;
    // Writing the field marks one window only, so the root is marked by hand too;
    // SetAcceptsKeyFocus(true) would have marked the ancestors itself.
    root->isAcceptsKeyFocus = true;
    MoveMouse(10, 20);
    Journal();
    struct Case {
        int32_t key, action;
        const char* message;  // the window's entry, or "" for none
        bool handled;
    };
    // Message and answer are independent: pressing A sends key 65 yet answers false, while
    // releasing Delete sends nothing yet answers true. Key 200 is released without an earlier
    // press and is still sent. Action 2 is neither press nor release. The rows share one root and
    // run in order, so each button goes down before it comes up.
    const Case cases[] = {
        { IK_LeftMouse, kKeyPress, "W ldown 10 20", true },
        { IK_LeftMouse, kKeyRelease, "W lup 10 20", true },
        { IK_RightMouse, kKeyPress, "W rdown 10 20", false },
        { IK_RightMouse, kKeyRelease, "W rup 10 20", false },
        { IK_A, kKeyPress, "W keydown 10 20 key 65", false },
        { IK_Escape, kKeyPress, "W keydown 10 20 key 27", false },
        { IK_A, kKeyRelease, "W keyup 10 20 key 65", false },
        { 0, kKeyRelease, "W keyup 10 20 key 0", false },
        { 200, kKeyRelease, "W keyup 10 20 key 200", false },
        { IK_Escape, kKeyRelease, "", false },
        { IK_B, kKeyRelease, "", false },
        { IK_F1, kKeyRelease, "", false },
        { IK_F12, kKeyRelease, "", false },
        { IK_Delete, kKeyRelease, "", true },
        { IK_A, 2, "", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.key) + " action " + std::to_string(c.action));
        EXPECT_EQ(root->OnKey(c.key, c.action), c.handled);
        std::vector<std::string> entries;
        for (const std::string& entry : Journal()) {
            // Click entries that come on top of the button messages are left out, so the table has
            // to name only the raw ones.
            if (entry.find("click ") == std::string::npos)
                entries.push_back(entry);
        }
        if (*c.message)
            EXPECT_THAT(entries, ElementsAre(c.message));
        else
            EXPECT_THAT(entries, IsEmpty());
    }
}

TEST_F(KWindowRootTest, AClickOnEmptyAreaGoesOnAndResetsTheKeyFocusWindow)
{
    RecordingWindow* window = Window("W", { 100, 100, 50, 50 });
    window->SetAcceptsKeyFocus(true);
    // Accepting the key focus is not enough by itself; keyFocusWindow is brought up to date when a
    // frame is drawn.
    DrawFrame();
    ASSERT_EQ(root->keyFocusWindow, window);
    MoveMouse(10, 10);
    Journal();

    EXPECT_FALSE(root->OnKey(IK_LeftMouse, kKeyPress));
    EXPECT_FALSE(root->OnKey(IK_LeftMouse, kKeyRelease));
    EXPECT_EQ(root->keyFocusWindow, root);
    EXPECT_THAT(Journal(), IsEmpty());

    // The click also left the root without an active child, so the chain
    // ends at the root until the window is activated again, which enters it
    // anew (it was never told it lost the focus).
    DrawFrame();
    EXPECT_EQ(root->keyFocusWindow, root);
    window->ActivateWindow(0);
    Journal();
    DrawFrame();
    EXPECT_EQ(root->keyFocusWindow, window);
    EXPECT_EQ(Journal().front(), "W focusenter");
}

TEST_F(KWindowRootTest, TheClientDoesNotPassALeftClickOverAWindowToTheController)
{
    Window("W", { 0, 0, 100, 100 });
    MoveMouse(10, 10);
    client->OnKey(IK_LeftMouse, kKeyPress);
    EXPECT_TRUE(client->IsKeyDown(IK_LeftMouse));
    Journal();
    EXPECT_TRUE(root->OnKeyHeld(IK_LeftMouse, 0.1f));
    EXPECT_FALSE(root->OnKeyHeld(IK_A, 0.1f)) << "no window has the key focus";
    MoveMouse(300, 300);
    EXPECT_FALSE(root->OnKeyHeld(IK_RightMouse, 0.1f));
    EXPECT_FALSE(root->OnMouseMove(0, 0));
}

TEST_F(KWindowRootTest, CharactersArriveAsTheirFirstByteSigned)
{
    RecordingWindow* window = Window("W", { 0, 0, 100, 100 });
    window->isAcceptsKeyFocus = true;
    root->isAcceptsKeyFocus = true;
    MoveMouse(1, 2);
    Journal();
    EXPECT_TRUE(root->OnChar(0, "a"));
    // Only the first of the two bytes counts: 0xB0 is 176, which as a signed byte is 176 - 256 =
    // -80. In the same way 0x80 becomes 128 - 256 = -128.
    EXPECT_TRUE(root->OnChar(0, "\xB0\xA1"));
    EXPECT_TRUE(root->OnChar(0, "\x80"));
    EXPECT_THAT(Journal(), ElementsAre("W type 1 2 key 97", "W type 1 2 key -80", "W type 1 2 key -128"));
}

TEST_F(KWindowRootTest, MovingTracksEnterAndLeaveAndSendsNothingForTheSamePosition)
{
    RecordingWindow* outer = Window("O", { 10, 10, 100, 100 });
    Window("I", { 10, 10, 20, 20 }, outer);
    Journal();

    MoveMouse(15, 15);
    EXPECT_THAT(Journal(), ElementsAre("O enter", "O move 5 5"));
    MoveMouse(16, 15);
    EXPECT_THAT(Journal(), ElementsAre("O move 6 5"));
    MoveMouse(16, 15);
    EXPECT_THAT(Journal(), IsEmpty());
    MoveMouse(25, 25);
    // O is left although the mouse is still within its rectangle: enter and leave concern the
    // single window under the mouse, not its ancestors.
    EXPECT_THAT(Journal(), ElementsAre("O leave", "I enter", "I move 5 5"));
    MoveMouse(500, 400);
    EXPECT_THAT(Journal(), ElementsAre("I leave"));
    EXPECT_EQ(root->mouseWindow, root);
}

TEST_F(KWindowRootTest, DrawSizesTheRootToTheViewAndSendsResolutionChangedOnce)
{
    Window("A", { 0, 0, 10, 10 });
    Window("B", { 0, 0, 10, 10 });
    DrawFrame();
    Journal();

    client->winWidth = 800;
    client->winHeight = 600;
    DrawFrame();
    std::vector<std::string> resolutions;
    for (const std::string& entry : Journal()) {
        if (entry.find("resolution") != std::string::npos)
            resolutions.push_back(entry);
    }
    // This message visits the top window first, so the newer B comes before A; Tick goes the other
    // way.
    EXPECT_THAT(resolutions, ElementsAre("B resolution 800 600", "A resolution 800 600"));
    EXPECT_EQ(root->region.width, 800);
    DrawFrame();
    for (const std::string& entry : Journal())
        EXPECT_EQ(entry.find("resolution"), std::string::npos) << entry;
}

TEST_F(KWindowRootTest, DrawClampsTheMouseButHitTestsUseItAsItIs)
{
    Window("W", { 600, 400, 100, 100 });
    client->SetCursorPos(650, 450);
    root->OnMouseMove(0, 0);
    // OnMouseMove keeps the position outside the 640-wide root; only the draw below pulls it back
    // to the edge.
    EXPECT_EQ(root->mouseX, 650);
    Journal();
    DrawFrame();
    EXPECT_EQ(root->mouseX, 640);
    EXPECT_EQ(root->mouseY, 450);
    // The paint already sees the clamped position: 640 - 600 = 40 and 450 - 400 = 50.
    EXPECT_EQ(Journal().front(), "W before 40 50");

    client->SetCursorPos(-5, -7);
    DrawFrame();
    EXPECT_EQ(root->mouseX, 0);
    EXPECT_EQ(root->mouseY, 0);
}

TEST_F(KWindowRootTest, InputMethodEventsFillShowAndHideTheThreeWindows)
{
    Window("W", { 0, 0, 10, 10 });
    KWindowLabelControl* label = root->imeLabel;
    KWindowIMECompositionWindow* composition = root->imeCompositionWindow;
    KWindowIMECandidateWindow* candidates = root->imeCandidateWindow;

    EXPECT_TRUE(root->OnImeText(1, ""));
    EXPECT_TRUE(label->isVisible);
    EXPECT_EQ(root->lastChild, label) << "shown on top";
    root->OnImeText(4, "status");
    EXPECT_STREQ(label->text.Text(), "status");
    root->OnImeText(2, "compose");
    EXPECT_STREQ(composition->composition.Text(), "compose");
    // Events 7 and 9 together show the composition and candidate windows, and 8 and 10 hide them
    // again.
    root->OnImeText(7, "");
    root->OnImeText(9, "");
    EXPECT_TRUE(composition->isVisible);
    EXPECT_TRUE(candidates->isVisible);
    root->OnImeText(6, "header");
    EXPECT_STREQ(candidates->text.Text(), "header");
    root->OnImeText(3, "one");
    root->OnImeText(3, "two");
    ASSERT_EQ(candidates->candidates.Count(), 2);
    EXPECT_STREQ(candidates->candidates[1].Text(), "two");
    // Event 3 appends its text to the candidates, but an empty text clears the whole list.
    root->OnImeText(3, "");
    EXPECT_EQ(candidates->candidates.Count(), 0);
    root->OnImeText(8, "");
    root->OnImeText(10, "");
    EXPECT_FALSE(composition->isVisible);
    EXPECT_FALSE(candidates->isVisible);
    root->OnImeText(7, "");
    EXPECT_TRUE(root->OnImeText(5, ""));
    EXPECT_FALSE(label->isVisible);
    EXPECT_FALSE(composition->isVisible);
    EXPECT_TRUE(root->OnImeText(11, "other"));
    EXPECT_TRUE(root->OnImeText(0, "other"));
    // Order names the linked children only, so W alone means that none of the three input method
    // windows is left in the root's list.
    EXPECT_EQ(Order(root), "W");
}

TEST_F(KWindowRootTest, TickRunsOverTheVisibleTreeBottomFirst)
{
    RecordingWindow* a = Window("A", { 0, 0, 10, 10 });
    Window("A1", { 0, 0, 10, 10 }, a);
    Window("A2", { 0, 0, 10, 10 }, a);
    RecordingWindow* b = Window("B", { 0, 0, 10, 10 });
    Window("B1", { 0, 0, 10, 10 }, b)->HideWindow();
    Journal();
    root->Tick(0.1f);
    std::vector<std::string> ticks;
    for (const std::string& entry : Journal()) {
        if (entry.find("tick") != std::string::npos)
            ticks.push_back(entry);
    }
    // A parent ticks before its children, and siblings go from the oldest up. B1 is missing
    // because hiding took it out of the list that Tick walks.
    EXPECT_THAT(ticks, ElementsAre("A tick", "A1 tick", "A2 tick", "B tick"));
}

TEST_F(KWindowRootTest, TranslationsComeFromTheTableAndGoAtExit)
{
    // The fixture's root is already running, so it has to exit first: the table is read in
    // SetClient, and the file must be there by then.
    root->Exit();
    folder.Write("exportRTTI.csv", "propName,translate\r\nregion,Area\r\ntitle,\r\nregion,Rectangle\r\n"
                                   "isVisible,Shown\r\n");
    root->SetClient(client);
    EXPECT_STREQ(Translate("region").Text(), "Rectangle") << "the later row wins";
    EXPECT_STREQ(Translate("isVisible").Text(), "Shown");
    EXPECT_TRUE(Translate("title").IsEmpty()) << "an empty translation adds nothing";
    EXPECT_TRUE(Translate("none").IsEmpty());
    root->Exit();
    EXPECT_TRUE(Translate("region").IsEmpty());
}

TEST_F(KWindowRootTest, AMissingTranslationTableLeavesTheMapEmpty)
{
    LoadPropertyTranslations("missing");
    EXPECT_TRUE(Translate("region").IsEmpty());
    EXPECT_EQ(CurrentRoot, root);
}
