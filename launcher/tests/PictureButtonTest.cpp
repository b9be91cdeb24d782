/*
 * Checks a button that takes its looks from a horizontal strip of frames, asks its host to redraw
 * and sends it a command when clicked. Some tests call the mouse handlers directly to reach an
 * exact state; others use the driver, which finds the button by dialog 900 and its command id.
 * Host is both the dialog that receives commands and the skin that is asked to redraw. A plain
 * button falls back to its normal frame, while a sticky one stays selected until its owner calls
 * Select(false).
 */
#include "LauncherTestFolder.h"
#include "PictureButton.h"

namespace {

// A dialog that counts commands and repaints.
class Host : public plat::Dialog, public SkinHost {
public:
    Host() : plat::Dialog(900) { Move({ 0, 0, 400, 300 }); Show(true); }
    bool OnCommand(uint32_t id, uint32_t) override
    {
        commands.push_back(id);
        return true;
    }
    void Redraw() override { ++redraws; }
    std::vector<uint32_t> commands;
    int redraws = 0;
};

class PictureButtons : public LauncherTestFolder {
protected:
    void SetUp() override
    {
        LauncherTestFolder::SetUp();
        WritePng(500, 81, 27);
    }
};

TEST_F(PictureButtons, ThreeFramesOf81x27GiveA27x27Button)
{
    Host host;
    PictureButton button;
    EXPECT_TRUE(button.Create(3, 10, 20, 500, 2002, &host, false));
    EXPECT_EQ(button.FrameWidth(), 27u);
    EXPECT_EQ(button.FrameHeight(), 27u);
    // The width is 81 / 3 = 27, so the right edge is 10 + 27 = 37 and the bottom edge 20 + 27 =
    // 47.
    EXPECT_EQ(button.WindowRect(), (plat::Rect { 10, 20, 37, 47 }));
    EXPECT_FALSE(button.Visible());
    EXPECT_EQ(button.Frame(), 0);
    EXPECT_EQ(button.Id(), 2002);
}

TEST_F(PictureButtons, FrameFollowsTheTable)
{
    // Frames: normal 3, hover 4, selected 5.
    struct Case {
        // A plain button shows 0, 1 or 2 whatever SetFrames was given; a sticky one uses the
        // numbers 3, 4 and 5. A press selects a sticky button only while it is hovered, and then
        // its resting frame changes to 5 as well. Without the hover effect an unselected sticky
        // button stays at 3 under the mouse.
        bool sticky, selectedBefore, hoverEffect;
        bool hovered, pressed;
        int32_t frame, resting;
    } cases[] = {
        { false, false, true, false, false, 0, 3 },
        { false, false, true, false, true, 0, 3 },
        { false, false, true, true, false, 1, 3 },
        { false, false, true, true, true, 2, 3 },
        { true, false, true, false, false, 3, 3 },
        { true, false, true, false, true, 3, 3 },
        { true, false, true, true, true, 5, 5 },
        { true, false, true, true, false, 4, 3 },
        { true, true, true, true, false, 5, 5 },
        { true, false, false, true, false, 3, 3 },
        { true, true, false, false, false, 5, 5 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "sticky " << c.sticky << " selected " << c.selectedBefore
                                          << " hoverEffect " << c.hoverEffect << " hovered " << c.hovered
                                          << " pressed " << c.pressed);
        Host host;
        PictureButton button;
        // Six frames, so that the numbers 3 to 5 lie within the strip. Only the numbers are
        // checked here; nothing is drawn.
        button.Create(6, 0, 0, 500, 2002, &host, c.sticky);
        button.SetHost(&host);
        button.SetFrames(c.hoverEffect, 3, 4, 5);
        button.Select(c.selectedBefore);
        // Setting up must not redraw, so the redraws counted at the end come from the mouse
        // events.
        EXPECT_EQ(host.redraws, 0);
        if (c.hovered)
            button.OnMouseHover({ 1, 1 });
        if (c.pressed)
            button.OnLButtonDown({ 1, 1 });
        // Leaving after the press gives the state of a press dragged off the button: pressed but
        // not hovered.
        if (!c.hovered)
            button.OnMouseLeave();
        EXPECT_EQ(button.Hovered(), c.hovered);
        EXPECT_EQ(button.Pressed(), c.pressed);
        EXPECT_EQ(button.Frame(), c.frame);
        EXPECT_EQ(button.RestingFrame(), c.resting);
        EXPECT_GT(host.redraws, 0);
    }
}

TEST_F(PictureButtons, StickyButtonKeepsItsSelectedLookAfterLeaveAndEnter)
{
    Host host;
    PictureButton button;
    button.Create(3, 0, 0, 500, 2002, &host, true);
    button.SetHost(&host);
    button.Show(true);
    button.OnMouseMove({ 1, 1 });
    button.OnMouseHover({ 1, 1 });
    EXPECT_EQ(button.Frame(), 1);
    button.OnLButtonDown({ 1, 1 });
    button.OnLButtonUp({ 1, 1 });
    EXPECT_EQ(button.Frame(), 2);
    // One full click sends exactly one command.
    EXPECT_EQ(host.commands, std::vector<uint32_t> { 2002 });
    button.OnMouseLeave();
    EXPECT_EQ(button.Frame(), 2);
    // Hovering over a selected sticky button must not replace frame 2 by the hover frame 1.
    button.OnMouseHover({ 1, 1 });
    EXPECT_EQ(button.Frame(), 2);
    // Only the owner takes the selection away.
    button.Select(false);
    EXPECT_EQ(button.Frame(), 0);
}

TEST_F(PictureButtons, HoverFrameAfterSelectStaysSelected)
{
    Host host;
    PictureButton button;
    button.Create(3, 0, 0, 500, 2002, &host, true);
    button.Select(true);
    button.OnMouseHover({ 1, 1 });
    EXPECT_EQ(button.Frame(), 2);
    button.OnMouseLeave();
    EXPECT_EQ(button.Frame(), 2);
}

TEST_F(PictureButtons, PlainButtonDraggedOffShowsFrame0AndSendsNothing)
{
    Host host;
    PictureButton button;
    button.Create(3, 5, 5, 500, 2002, &host, false);
    button.Show(true);
    ASSERT_TRUE(plat::Driver::Hover(900, 2002));
    ASSERT_TRUE(plat::Driver::Press(900, 2002));
    EXPECT_EQ(button.Frame(), 2);
    // The last argument tells whether the release happens over the button; off it, the click is
    // dropped.
    ASSERT_TRUE(plat::Driver::Release(900, 2002, false));
    EXPECT_EQ(button.Frame(), 0);
    EXPECT_TRUE(host.commands.empty());

    ASSERT_TRUE(plat::Driver::Hover(900, 2002));
    ASSERT_TRUE(plat::Driver::Press(900, 2002));
    ASSERT_TRUE(plat::Driver::Release(900, 2002, true));
    // The mouse is still over the button after the click, so it shows the hover frame and not
    // frame 0.
    EXPECT_EQ(button.Frame(), 1);
    EXPECT_EQ(host.commands, std::vector<uint32_t> { 2002 });
}

TEST_F(PictureButtons, HiddenButtonTakesNoClicks)
{
    Host host;
    PictureButton button;
    // Create leaves the button hidden, and without Show(true) the driver's press finds nothing to
    // hit.
    button.Create(3, 5, 5, 500, 2002, &host, false);
    EXPECT_FALSE(plat::Driver::Press(900, 2002));
}

TEST_F(PictureButtons, DrawTakesTheCurrentFrameOfTheStrip)
{
    Host host;
    PictureButton button;
    plat::Canvas canvas;
    // Drawing too early counts as success, unlike drawing with a missing picture, which returns a
    // nonzero value.
    EXPECT_EQ(button.Draw(canvas), 0);   // before Create nothing is drawn
    EXPECT_TRUE(canvas.Items().empty());

    button.Create(3, 40, 50, 500, 2002, &host, false);
    button.OnMouseHover({ 1, 1 });
    EXPECT_EQ(button.Draw(canvas), 0);
    ASSERT_EQ(canvas.Items().size(), 1u);
    // Hovering selects frame 1, cut from x = 1 * 27 to 54. The target keeps the frame size at the
    // button's position.
    EXPECT_EQ(canvas.Items()[0].source, (plat::Rect { 27, 0, 54, 27 }));
    EXPECT_EQ(canvas.Items()[0].target, (plat::Rect { 40, 50, 67, 77 }));
}

TEST_F(PictureButtons, MissingPictureDrawsNothingAndReportsIt)
{
    Host host;
    PictureButton button;
    // No picture 777 was written. Create still goes through, and the failure shows in the zero
    // width and in Draw's result.
    button.Create(3, 0, 0, 777, 2002, &host, false);
    EXPECT_EQ(button.FrameWidth(), 0u);
    plat::Canvas canvas;
    EXPECT_NE(button.Draw(canvas), 0);
    EXPECT_TRUE(canvas.Items().empty());
}

TEST_F(PictureButtons, EscapeIsSwallowedWhileTheButtonHasTheFocus)
{
    Host host;
    PictureButton button;
    button.Create(3, 0, 0, 500, 2002, &host, false);
    // With the focus on the button, Escape stops there; without it, the same key ends the dialog.
    host.SetFocus(&button);
    ASSERT_TRUE(plat::Driver::Key(900, plat::VK_ESCAPE));
    EXPECT_FALSE(host.Ended());
    host.SetFocus(nullptr);
    ASSERT_TRUE(plat::Driver::Key(900, plat::VK_ESCAPE));
    EXPECT_TRUE(host.Ended());
}

} // namespace
