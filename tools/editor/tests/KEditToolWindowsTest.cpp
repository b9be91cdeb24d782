// The toolbar with its palette watch, the tool panel, the show flags and
// the minimap.
#include "EditUITesting.h"

#include "KCanvas.h"
#include "RecordingRenderDevice.h"

namespace {

// Sends clicks to the toolbar, tool panel, flag boxes and minimap, then checks the frames, drawing
// options and camera they change. Commands the windows run are recorded in journal, and each Take
// returns those since the previous one, so a test must empty it before the next step it wants to
// check alone. The toolbar is found once in SetUp, and its palette watch moves forward only when a
// test paints it. The palette colour is a global shared by the tests, so it is reset around each
// one.
class EditToolWindowsTest : public EditUIRootTest {
protected:
    void SetUp() override
    {
        EditUIRootTest::SetUp();
        toolBar = Cast<KUIToolBar>(root->toolBarFrame->clientArea);
        ASSERT_NE(toolBar, nullptr);
        PublishedPalletteColor = {};
    }

    void TearDown() override
    {
        // The colour outlives the fixture, so without this reset a value set here could reach
        // tests that do not use this fixture.
        PublishedPalletteColor = {};
        EditUIRootTest::TearDown();
    }

    // The toolbar compares the watched colour while painting, so each call is one check of the
    // palette.
    void PaintToolBar()
    {
        KCanvas canvas(draw, *client);
        toolBar->Paint(&canvas, {});
    }

    // Goes straight to the dialog's handler, so the control's frame need not be visible.
    void Click(KWindowDialogClientWindow* dialog, KWindowDialogControl* control)
    {
        dialog->Notify(control, CN_Clicked);
    }

    RecordingDrawInterface draw;
    KUIToolBar* toolBar { nullptr };
};

TEST_F(EditToolWindowsTest, TheToolbarStacksEightPictureButtons)
{
    EXPECT_TRUE(root->toolBarFrame->title.IsEmpty());
    EXPECT_FALSE(root->toolBarFrame->closeBox->isVisible);
    // Buttons start at y 4 and step by 25, so the next free place after eight is 204. Each is 21
    // high, which leaves a gap of 4.
    EXPECT_EQ(toolBar->nextY, 4 + 8 * 25);
    for (int32_t i = 0; i < 8; ++i) {
        KWindowButton* button = toolBar->buttons[i];
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->region.x, 4);
        EXPECT_EQ(button->region.y, 4 + 25 * i);
        EXPECT_EQ(button->region.width, 25);
        EXPECT_EQ(button->region.height, 21);
        EXPECT_FALSE(button->useLookAndFeel);
    }
    // The minimap's cell and its pressed twin 252 texels to the right.
    EXPECT_EQ(toolBar->buttons[0]->btnTexels[0].left, 162);
    EXPECT_EQ(toolBar->buttons[0]->btnTexels[1].left, 414);
    EXPECT_EQ(toolBar->buttons[0]->btnTexels[1].bottom, 216);
}

TEST_F(EditToolWindowsTest, ToolbarButtonsToggleTheMinimapAndDrawingOptions)
{
    KWindowButton* mapButton = toolBar->buttons[0];
    Click(toolBar, mapButton);
    EXPECT_TRUE(root->Frame(EF_Map)->isVisible);
    // Image state 1 marks a button that is on and 4 one that is off.
    EXPECT_EQ(mapButton->imageState, 1);
    Click(toolBar, mapButton);
    EXPECT_FALSE(root->Frame(EF_Map)->isVisible);
    EXPECT_EQ(mapButton->imageState, 4);

    // Holds a pointer to the option, not its value, so the checks after the click read the live
    // setting.
    struct Case {
        int32_t button;
        bool* option;
    };
    for (const Case& c : { Case { 5, &client->rendSetting.pWater }, Case { 6, &client->rendSetting.terrainBBox },
                           Case { 7, &client->rendWire } }) {
        // Comparing with the earlier value keeps the test independent of each option's default.
        const bool before = *c.option;
        Click(toolBar, toolBar->buttons[c.button]);
        EXPECT_NE(*c.option, before) << c.button;
        EXPECT_EQ(toolBar->buttons[c.button]->imageState, *c.option ? 1 : 4) << c.button;
    }

    // Opened first to show that choosing the sculpt tool hides the panel of another tool. The
    // "select" command comes before the new tool's own command.
    root->ShowFrame(EF_Terrain);
    Click(toolBar, toolBar->buttons[1]);
    EXPECT_EQ(journal.Take(), (std::vector<std::string> { "select", "terrSculpt" }));
    EXPECT_FALSE(root->Frame(EF_Terrain)->isVisible);
    EXPECT_TRUE(root->Frame(EF_TerSculpt)->isVisible);
    EXPECT_TRUE(root->Frame(EF_TerProps)->isVisible);
    EXPECT_EQ(editor->currentState, editor->states[ES_TerrSculpt]);
    Click(toolBar, toolBar->buttons[2]);
    EXPECT_EQ(journal.Take(), (std::vector<std::string> { "select", "terrDecoPaint" }));
    EXPECT_TRUE(root->Frame(EF_Dec)->isVisible);
}

TEST_F(EditToolWindowsTest, ThePaletteWatchSendsEachNewColourOnce)
{
    PaintToolBar();
    EXPECT_TRUE(journal.Take().empty());
    // This click opens the palette and starts the watch, which follows the global by address and
    // so sees later changes to it.
    Click(toolBar, toolBar->buttons[4]);
    EXPECT_TRUE(root->palette->isVisible);
    ASSERT_EQ(toolBar->watchedColour, &PublishedPalletteColor);

    // Black is never sent.
    PublishedPalletteColor = { 0, 0, 0, 255 };
    PaintToolBar();
    EXPECT_TRUE(journal.Take().empty());
    PublishedPalletteColor = { 10, 200, 30, 255 };
    // The second paint finds the same colour and must not send it again.
    PaintToolBar();
    PaintToolBar();
    EXPECT_EQ(journal.Take(), (std::vector<std::string> { "watColor 10.000000 200.000000 30.000000 255.000000" }));

    // Hidden, the palette ends the watch; shown again it sends nothing.
    root->palette->HideWindow();
    // A paint is needed between hiding and showing, so that the toolbar meets the hidden palette
    // and drops its watch. ShowWindow alone does not start a new one, so the next colour stays
    // unsent.
    PaintToolBar();
    EXPECT_EQ(toolBar->watchedColour, nullptr);
    root->palette->ShowWindow();
    PublishedPalletteColor = { 1, 2, 3, 4 };
    PaintToolBar();
    EXPECT_TRUE(journal.Take().empty());
}

TEST_F(EditToolWindowsTest, TheToolPanelMirrorsTheMenu)
{
    auto* panel = root->Client<KEditMenuDialogClient>(EF_Menu);
    ASSERT_NE(panel, nullptr);
    EXPECT_STREQ(panel->stateLabel->text.Text(), "State: ");
    EXPECT_STREQ(panel->buttons[0]->text.Text(), " Select   ");
    EXPECT_EQ(panel->buttons[11]->region.x, 880);
    EXPECT_EQ(panel->buttons[12]->region.y, 25);
    EXPECT_EQ(panel->buttons[22]->region.x, 1060);
    EXPECT_STREQ(panel->buttons[22]->text.Text(), " PropertyList");

    struct Case {
        int32_t button;
        std::vector<std::string> commands;
        const char* label;
    };
    // The cases run in order on one panel. An empty list means the button runs no command, though
    // the label still changes. Labels are compared exactly, including the different prefix of
    // button 7.
    const Case cases[] = {
        { 1, { "select", "location" }, "State: Location" },
        { 4, { "select", "terrPaint" }, "State: Paint" },
        { 6, { "select", "terrVertPaint" }, "State: Decoration" },
        { 7, {}, "CurentState:Showing Model" },
        { 11, {}, "State: Map" },
        { 9, { "select", "shot" }, "State: Shot" },
    };
    for (const Case& c : cases) {
        Click(panel, panel->buttons[c.button]);
        EXPECT_EQ(journal.Take(), c.commands) << c.button;
        EXPECT_STREQ(panel->stateLabel->text.Text(), c.label) << c.button;
    }
    // The Shift and Map frames stay open through the shot command that follows them, while the
    // Terrain frame ends up hidden.
    EXPECT_TRUE(root->Frame(EF_Terrain)->isVisible == false);
    EXPECT_TRUE(root->Frame(EF_Shift)->isVisible);
    EXPECT_TRUE(root->Frame(EF_Map)->isVisible);
}

TEST_F(EditToolWindowsTest, TheToolPanelsDeleteNeedsASelection)
{
    auto* panel = root->Client<KEditMenuDialogClient>(EF_Menu);
    root->ShowFrame(EF_Menu);
    // With nothing selected the button runs no command and opens the message box as a modal child
    // of the menu frame. The box is closed before the second attempt.
    Click(panel, panel->buttons[18]);
    EXPECT_TRUE(journal.Take().empty());
    auto* box = root->Client<KEditMessageBoxDialogClient>(EF_MessageBox);
    EXPECT_STREQ(box->messageLabel->text.Text(), "Error: Please selecte a actor !");
    EXPECT_TRUE(root->Frame(EF_Menu)->HasModalChild());
    box->Notify(box->okButton, CN_Clicked);

    THitActor* rock = Actor("rock", {});
    THitActor* stone = Actor("stone", {});
    // Push order matters: the one command names the first actor, and the whole selection is
    // emptied afterwards.
    Selection().Push(rock);
    Selection().Push(stone);
    Click(panel, panel->buttons[18]);
    EXPECT_EQ(journal.Take(), (std::vector<std::string> { "destroy lvl.rock false" }));
    EXPECT_TRUE(Selection().IsEmpty());
}

TEST_F(EditToolWindowsTest, ShowFlagBoxesRunTheirShowWords)
{
    auto* flags = root->Client<KEditShiftDialogClientWindow>(EF_Shift);
    ASSERT_NE(flags, nullptr);
    EXPECT_TRUE(flags->boxes[9]->isChecked);
    EXPECT_EQ(flags->boxes[9]->region.y, 125);
    // Both clicks come before a single Take, so the journal also proves one command per box, in
    // click order.
    Click(flags, flags->boxes[1]);
    Click(flags, flags->boxes[8]);
    EXPECT_EQ(journal.Take(), (std::vector<std::string> { "show terrain", "show staticmesh" }));
}

TEST_F(EditToolWindowsTest, TheMinimapMarksTheCameraAndMovesItByClick)
{
    auto* minimap = root->Client<KEditMapDialogClientWindow>(EF_Map);
    ASSERT_NE(minimap, nullptr);
    Texture* map = minimap->map;
    ASSERT_NE(map, nullptr);
    EXPECT_TRUE(map->isMinimap);
    level->width = 8;
    level->length = 8;
    level->zoneSize = 1000;
    editor->camLocation = { 0, 0, 77 };
    KCanvas canvas(draw, *client);
    // Painting is what works out the marker, so the level size and camera must be set before it.
    map->Paint(&canvas, {});
    EXPECT_EQ(map->markerX, 104);
    EXPECT_EQ(map->markerY, 104);
    EXPECT_EQ(map->sectorSize, 1000);

    root->ShowFrame(EF_Map);
    // Click takes window coordinates but the cursor is set in root coordinates; the conversion
    // makes both mean the same point.
    const KPoint at = map->WindowToRoot(30, 30);
    client->SetCursorPos(at.x, at.y);
    root->OnMouseMove(0, 0);
    EXPECT_TRUE(map->Click({ 30, 30 }));
    // The click moves the camera by whole sectors, here three of 1000 units to the negative side,
    // and leaves the height at 77.
    EXPECT_EQ(editor->camLocation.x, -3000);
    EXPECT_EQ(editor->camLocation.y, -3000);
    EXPECT_EQ(editor->camLocation.z, 77);
}

TEST_F(EditToolWindowsTest, AnEmptySectorGridPlacesNoMarkerAndTakesNoClick)
{
    Texture* map = root->Client<KEditMapDialogClientWindow>(EF_Map)->map;
    // Without a width there are no sectors to map pixels to, so painting must cope and a click
    // must be refused.
    level->width = 0;
    level->zoneSize = 1000;
    editor->camLocation = { 5, 6, 7 };
    KCanvas canvas(draw, *client);
    map->Paint(&canvas, {});
    EXPECT_FALSE(map->Click({ 30, 30 }));
    // The width is restored so that the zero sector size alone causes the refusal.
    level->width = 8;
    level->zoneSize = 0;
    map->Paint(&canvas, {});
    EXPECT_FALSE(map->Click({ 30, 30 }));
    // Clears only the editor's pointer, so the map has to check for a level before it reads any
    // sizes.
    editor->level = nullptr;
    map->Paint(&canvas, {});
    EXPECT_FALSE(map->Click({ 30, 30 }));
    // After three refused clicks the camera is still where it was put.
    EXPECT_EQ(editor->camLocation.x, 5);
    EXPECT_EQ(editor->camLocation.y, 6);
}

} // namespace
