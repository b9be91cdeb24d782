// The editor's window root: the frames it makes, the menu and the F-keys
// that bring the panels, the shared actor operations, the create-actor
// dialog with the message box, and the Alt-pick into the property list.
#include "EditUITesting.h"

#include "DeathTestChild.h"
#include "FaultyFolder.h"
#include "KEditMaterialDialogs.h"
#include "KEnumNames.h"
#include "KGeom.h"
#include "KTerrainSector.h"
#include "PlatFiles.h"

#include <set>

namespace {

// The table pins class, place and close box for ten of the frames. The loop after it then asks
// less of every index up to EF_Count: a frame that exists, is hidden and has a client.
TEST_F(EditUIRootTest, EveryFrameIsMadeHiddenInItsPlaceWithItsClient)
{
    struct Case {
        EditFrame frame;
        const char* frameClass;
        const char* clientClass;
        KRegion at;
        // True where the frame still has a close box but it is disabled, so the user cannot close
        // that panel with it.
        bool noClose;
    };
    const Case cases[] = {
        { EF_Menu, "KEditMenuFrame", "KEditMenuDialogClient", { 0, 0, kWidth, 75 }, true },
        { EF_Terrain, "KEditTerrainFrame", "KEditTerrainDialogClient", { 0, 205, 235, 525 }, true },
        { EF_Map, "KEditMapFrameWindow", "KEditMapDialogClientWindow", { kWidth - 265, 25, 265, 285 }, false },
        { EF_FileBrowser, "KEditT_ImportFrame", "KEditT_ImportDialogClient", { kWidth / 2, kHeight / 2, 360, 310 },
          false },
        { EF_MessageBox, "KEditMessageBoxFrame", "KEditMessageBoxDialogClient",
          { kWidth / 2 - 250, kHeight / 2 - 50, 500, 100 }, false },
        { EF_ImpTexture, "KEditImpTextureFrame", "KEditImpTextureDialogClient", { kWidth / 2, 90, 370, 130 }, false },
        { EF_TerProps, "KEditSetTerPropsFrame", "KEditSetTerPropsDialogClient", { 0, 25, 235, 180 }, true },
        { EF_CreatePkg, "KEditCreatePkgFrame", "KEditCreatePkgDialogClient",
          { kWidth / 2 - 150, kHeight / 2 - 200, 300, 100 }, false },
        { EF_TerSculpt, "KEditTerSculptFrame", "KEditTerSculptDialogClient", { 0, 205, 200, 150 }, true },
        { EF_NamingActor, "KEditNamingActorFrame", "KEditNamingActorDialogClient", { 0, 90, 800, 500 }, false },
    };
    for (const Case& c : cases) {
        KWindowFramedWindow* frame = root->Frame(c.frame);
        ASSERT_NE(frame, nullptr) << c.frameClass;
        EXPECT_STREQ(frame->GetClass()->name.Text(), c.frameClass);
        EXPECT_EQ(frame->region.x, c.at.x) << c.frameClass;
        EXPECT_EQ(frame->region.y, c.at.y) << c.frameClass;
        EXPECT_EQ(frame->region.width, c.at.width) << c.frameClass;
        EXPECT_EQ(frame->region.height, c.at.height) << c.frameClass;
        EXPECT_FALSE(frame->isVisible) << c.frameClass;
        ASSERT_NE(frame->closeBox, nullptr);
        EXPECT_EQ(frame->closeBox->isDisabled, c.noClose) << c.frameClass;
        ASSERT_NE(root->clients[c.frame], nullptr) << c.frameClass;
        EXPECT_STREQ(root->clients[c.frame]->GetClass()->name.Text(), c.clientClass);
    }
    // Runs over the raw arrays, not the table, so an EditFrame value added without a frame or
    // client fails here even if nobody extends the table.
    for (int32_t i = 0; i < EF_Count; ++i) {
        ASSERT_NE(root->frames[i], nullptr) << i;
        EXPECT_FALSE(root->frames[i]->isVisible) << i;
        EXPECT_NE(root->clients[i], nullptr) << i;
    }
    // Unlike the frames, the menu bar and the toolbar are visible from the start. The palette
    // exists but stays hidden.
    ASSERT_NE(root->menuBar, nullptr);
    EXPECT_TRUE(root->menuBar->isVisible);
    EXPECT_EQ(root->menuBar->region.width, kWidth);
    EXPECT_EQ(root->menuBar->region.height, 20);
    ASSERT_NE(root->palette, nullptr);
    EXPECT_FALSE(root->palette->isVisible);
    ASSERT_NE(root->toolBarFrame, nullptr);
    EXPECT_TRUE(root->toolBarFrame->isVisible);
    EXPECT_NE(Cast<KUIToolBar>(root->toolBarFrame->clientArea), nullptr);
    EXPECT_EQ(CurrentRoot, root);
    EXPECT_EQ(root->controller, editor);
}

TEST_F(EditUIRootTest, MenusCarryTheirCaptionsInOrder)
{
    // Each row begins with the caption of the bar item itself, followed by its pull-down items
    // from top to bottom. Leading and padding blanks belong to the captions and are compared
    // exactly.
    const std::vector<std::vector<std::string>> expected = {
        { " File", " Save World", " Chg localization(\xd6\xd0\xd3\xa2\xb6\xd4\xd5\xd5)" },
        { " Import", " ImportModel", " ImportMaterial", " ImportTexture", " CreateActor" },
        { " Edit", " Select        F1", " Location      F2", " Rotation      F3", " AntiPortal" },
        { " Brush", " Sculpt        F4", " Paint         F5", " Decoration    F6", " TerrVert      F7" },
        { " List", " PropertyList", " ResourceList", " Actor List" },
        { " System", " Shift", " Map           ", " Mode          F9", " TerrainProps", " Show Location",
          " Shot          F10", " Delete Actor" },
    };
    KEditMenuBar* bar = root->menuBar;
    ASSERT_EQ(bar->items.Count(), 6);
    for (int32_t m = 0; m < 6; ++m) {
        // Seeded with the bar item's own caption, so that the whole list can be compared with its
        // row at once.
        std::vector<std::string> captions { bar->items[m]->caption.Text() };
        for (KWindowPullDownMenuItem* item : bar->items[m]->menu->items)
            captions.emplace_back(item->caption.Text());
        EXPECT_EQ(captions, expected[m]);
    }
}

TEST_F(EditUIRootTest, TheLocalizationEntryFollowsTheFlagAfterItsFirstToggle)
{
    // Starting from true, the first choice clears the flag and the second sets it. The rewritten
    // caption ends in a blank that the freshly built menu does not have, so this text shows that
    // the entry was written again and not just left alone.
    client->useChinese = true;
    Choose(ME_Localization);
    EXPECT_FALSE(client->useChinese);
    EXPECT_STREQ(root->menuBar->entries[ME_Localization]->caption.Text(),
                 " Chg localization(\xd6\xd0\xd3\xa2\xb6\xd4\xd5\xd5) ");
    Choose(ME_Localization);
    EXPECT_TRUE(client->useChinese);
    // The on state differs from the off state only by the extra mark in front of the words.
    EXPECT_STREQ(root->menuBar->entries[ME_Localization]->caption.Text(),
                 " \xa1\xcc Chg localization(\xd6\xd0\xd3\xa2\xb6\xd4\xd5\xd5) ");
}

TEST_F(EditUIRootTest, EditAndBrushEntriesSwitchPanelsAndStates)
{
    // One row serves both routes to a state: the menu entry and its F-key. `panels` is the full
    // set left visible, and `menuCommands` is what the menu route alone puts in the journal.
    struct Case {
        EditMenuEntry entry;
        int32_t fKey;
        std::set<int32_t> panels;
        std::vector<std::string> menuCommands;
        EditorStateIndex state;
    };
    // Location and rotation go through "select" first when chosen from the menu, so their rows
    // hold two commands. The selection states leave none of the panels up, while the four terrain
    // states keep EF_TerProps and at most one more.
    const Case cases[] = {
        { ME_Sculpt, 4, { EF_TerSculpt, EF_TerProps }, { "terrSculpt" }, ES_TerrSculpt },
        { ME_Paint, 5, { EF_Terrain, EF_TerProps }, { "terrPaint" }, ES_TerrPaint },
        { ME_Decoration, 6, { EF_Dec, EF_TerProps }, { "terrDecoPaint" }, ES_TerrDeco },
        { ME_TerrVert, 7, { EF_TerProps }, { "terrVertPaint" }, ES_TerrVert },
        { ME_Select, 1, {}, { "select" }, ES_Select },
        { ME_Location, 2, {}, { "select", "location" }, ES_Location },
        { ME_Rotation, 3, {}, { "select", "rotation" }, ES_Rotation },
    };
    for (const Case& c : cases) {
        // Every panel up first, so that the hides show.
        for (EditFrame frame : { EF_Terrain, EF_TerProps, EF_TerSculpt, EF_TextureList, EF_Dec })
            root->ShowFrame(frame);
        Choose(c.entry);
        EXPECT_EQ(VisiblePanels(), c.panels) << c.entry;
        EXPECT_EQ(journal.Take(), c.menuCommands) << c.entry;
        EXPECT_EQ(editor->currentState, editor->states[c.state]) << c.entry;

        for (EditFrame frame : { EF_Terrain, EF_TerProps, EF_TerSculpt, EF_TextureList, EF_Dec })
            root->ShowFrame(frame);
        // The menu choice above has already reached the expected state. Moving to ES_Scale, which
        // no row expects, makes sure that the key itself brings the change.
        editor->SwitchState(ES_Scale);
        // F1 has key code 112, so 111 + fKey gives the code: F4 is 115. The release of the key is
        // what switches.
        editor->OnKey(111 + c.fKey, kRelease);
        EXPECT_EQ(VisiblePanels(), c.panels) << "F" << c.fKey;
        // The key route leaves one journal entry in every row, also for F2 and F3, where the menu
        // route leaves two. Only the count is compared here.
        EXPECT_EQ(journal.Take().size(), 1u) << "F" << c.fKey;
        EXPECT_EQ(editor->currentState, editor->states[c.state]) << "F" << c.fKey;
    }
}

TEST_F(EditUIRootTest, ListAndSystemEntriesShowTheirFrames)
{
    const std::pair<EditMenuEntry, EditFrame> cases[] = {
        { ME_PropertyList, EF_PropertyList }, { ME_ResourceList, EF_SystemList }, { ME_ActorList, EF_ActorList },
        { ME_Shift, EF_Shift },           { ME_Map, EF_Map },                 { ME_CreateActor, EF_Actor },
        { ME_ImportModel, EF_Model },     { ME_ImportTexture, EF_ImpTexture },
    };
    for (auto [entry, frame] : cases) {
        Choose(entry);
        EXPECT_TRUE(root->Frame(frame)->isVisible) << entry;
    }
    // These entries run no command. The journal was not taken earlier in the test, so the check
    // below also covers the entries that showed their frames in the loop above.
    for (EditMenuEntry idle : { ME_ImportMaterial, ME_Mode, ME_TerrainProps })
        Choose(idle);
    EXPECT_TRUE(journal.Take().empty());

    // Shown only so that the hiding done by the shot entry can be seen. That entry goes to
    // "select" before it takes the shot.
    root->ShowFrame(EF_Terrain);
    Choose(ME_Shot);
    EXPECT_FALSE(root->Frame(EF_Terrain)->isVisible);
    EXPECT_EQ(journal.Take(), (std::vector<std::string> { "select", "shot" }));
    Choose(ME_AntiPortal);
    EXPECT_EQ(journal.Take(), (std::vector<std::string> { "select", "anti" }));
    EXPECT_EQ(editor->currentState, editor->states[ES_AntiPortal]);
}

TEST_F(EditUIRootTest, DeleteActorDestroysActorsAndAntiPortalsThenEmptiesTheSelection)
{
    THitActor* rock = Actor("rock", {});
    auto* portal = Make<KAntiPortal>("portal", &levelPackage);
    // Neither an actor nor an anti-portal. It is pushed between the two others, so the test sees
    // that an object of another kind is skipped without ending the walk, yet still leaves the
    // selection.
    auto* mesh = Make<TBoxMesh>("mesh", &levelPackage);
    Selection().Push(rock);
    Selection().Push(mesh);
    Selection().Push(portal);
    Choose(ME_DeleteActor);
    // One destroy line for each of the two objects, in selection order, and none for the mesh.
    EXPECT_EQ(journal.Take(), (std::vector<std::string> { "destroy lvl.rock false", "destroy lvl.portal false" }));
    EXPECT_TRUE(Selection().IsEmpty());
}

TEST_F(EditUIRootTest, SpawnActorPlacesTheActorTenUnitsAhead)
{
    // With no rotation the camera looks along +x, so ten units ahead of x = 100 is x = 110, with y
    // and z unchanged. A KActor also gets its useBCylinder switched off by a second command.
    editor->camLocation = { 100, 200, 300 };
    editor->camRotation = { 0, 0, 0 };
    root->SpawnActor("Tree01", "KActor", "L");
    EXPECT_EQ(journal.Take(), (std::vector<std::string> { "spawn Tree01 KActor 110.000000 200.000000 300.000000",
                                                          "set L.Tree01 useBCylinder false" }));
    // A full turn is 65536 units, so a pitch of 16384 is a quarter turn. The view then points
    // straight down, and z goes from 300 to 290.
    editor->camRotation = { 16384, 0, 0 };
    root->SpawnActor("Guard", "KPawn", "L");
    const std::vector<std::string> lines = journal.Take();
    // A KPawn gets only the spawn command, without the useBCylinder line of a KActor.
    ASSERT_EQ(lines.size(), 1u);
    float x = 0, y = 0, z = 0;
    char name[32] {}, cls[32] {};
    // Parsed instead of compared as text, because the sines and cosines may leave tiny remainders
    // in the coordinates. The width of 31 leaves room for the terminating zero in the 32-byte
    // buffers.
    ASSERT_EQ(sscanf(lines[0].c_str(), "spawn %31s %31s %f %f %f", name, cls, &x, &y, &z), 5);
    EXPECT_STREQ(name, "Guard");
    EXPECT_STREQ(cls, "KPawn");
    EXPECT_NEAR(x, 100, 1e-2);
    EXPECT_NEAR(y, 200, 1e-2);
    EXPECT_NEAR(z, 290, 1e-2);
}

TEST_F(EditUIRootTest, SaveWorldSavesThePackageAndEverySectorsTerrain)
{
    UseLevelName("Desert");
    // Sector indices run from minus half the size to half the size minus one, so a size of 4 gives
    // -2 to 1 on each axis and 16 sectors in all. The loops below depend on this.
    ASSERT_EQ(level->width, 4);
    ASSERT_EQ(level->length, 4);
    int32_t marked = 0;
    for (int32_t i = -2; i <= 1; ++i)
        for (int32_t j = -2; j <= 1; ++j)
            if (KTerrainSector* sector = level->GetSector(i, j)) {
                // A tile without vertices counts as saved at once.
                sector->tile.modified = 1;
                ++marked;
            }
    // Guards the test itself: a sector that GetSector did not find would be passed over silently
    // in the loop above.
    ASSERT_EQ(marked, 16);
    root->ShowFrame(EF_Terrain);
    root->SaveWorld();
    // The package is saved with the tiles, as one, not by the "save" command.
    EXPECT_EQ(journal.Take(), (std::vector<std::string> { "select" }));
    EXPECT_FALSE(root->Frame(EF_Terrain)->isVisible);
    for (int32_t i = -2; i <= 1; ++i)
        for (int32_t j = -2; j <= 1; ++j)
            EXPECT_EQ(level->GetSector(i, j)->tile.modified, 0) << i << " " << j;
}

// Two sectors of the level "lvl" with heights h, marked edited; the grid has
// `count` vertices.
void EditTwoTiles(KLevel& level, float h, int32_t count)
{
    // Sectors (-1, 0) and (0, 0). Setting `modified` is what makes the next save write them, and a
    // new h makes the new data differ from what is already on disk.
    for (int32_t i : { -1, 0 }) {
        KTerrainTile& tile = level.GetSector(i, 0)->tile;
        tile.vertices.Resize(count);
        for (TerrainVertex& vertex : tile.vertices)
            vertex = { h, { 0, 0, 1 }, { 0, 0, 0, 1 }, 0 };
        tile.modified = 1;
    }
}

// The level package and the files of the two edited tiles. The numbers in a tile's name are its
// sector indices plus 2, half the level's size: (-1, 0) gives 001_002 and (0, 0) gives 002_002.
const char* const kWorldFiles[] = { "lvl", "Resource/Terrain/lvl/lvl_001_002.ter", "Resource/Terrain/lvl/lvl_002_002.ter" };

// A full disk ends the world's save, not the editor: the old level and
// terrain stay whole, the message box and the log give the system's reason,
// the edits stay marked, and once there is room the same save goes through.
TEST_F(EditUIRootTest, AWorldSaveOnAFullDiskKeepsTheOldWorldAndSaysWhy)
{
    UseLevelName("lvl");
    Actor("rock", {});
    // Only the terrain folder is limited, to 16 KiB. The level file lies outside it, so the test
    // also shows that a failure among the tiles holds back the package.
    SmallFullFolder full(folder.Path("Resource/Terrain/lvl"), 16 * 1024);
    EditTwoTiles(*level, 1, 4);
    // This save has to succeed, since its files are the old world that the failed save is compared
    // with. Four vertices a tile fit into the small folder.
    root->SaveWorld();
    std::vector<std::string> before;
    for (const char* file : kWorldFiles) {
        before.push_back(folder.Read(file));
        // Read answers "<missing>" for an absent file. Without this check, a file that was never
        // written would later compare equal to itself and prove nothing.
        ASSERT_NE(before.back(), "<missing>") << file;
    }
    ASSERT_FALSE(root->Frame(EF_MessageBox)->isVisible);

    // 4096 vertices a tile no longer fit. The height changes from 1 to 2 as well, so a file
    // replaced by new data could not pass for the old one.
    EditTwoTiles(*level, 2, 4096);
    root->SaveWorld();
    for (size_t i = 0; i < std::size(kWorldFiles); ++i)
        EXPECT_EQ(folder.Read(kWorldFiles[i]), before[i]) << kWorldFiles[i];
    // The failed save must also clear away its half-made files, both in the terrain folder and
    // beside the level.
    EXPECT_TRUE(plat::Files().List("Resource\\Terrain\\lvl\\*.tmp", true, false).empty());
    EXPECT_EQ(folder.Read("lvl.tmp"), "<missing>");
    auto* box = root->Client<KEditMessageBoxDialogClient>(EF_MessageBox);
    ASSERT_NE(box, nullptr);
    EXPECT_NE(strstr(box->messageLabel->text.Text(), "No space left on device"), nullptr) << box->messageLabel->text.Text();
    EXPECT_TRUE(root->Frame(EF_MessageBox)->isVisible);
    // The mark is the only record that the tile still has to be written. Cleared too early, the
    // retry below would leave the edit out.
    EXPECT_EQ(level->GetSector(0, 0)->tile.modified, 1);

    full.FreeSpace();
    // Hidden by hand, so that a box seen after the next save could only come from that save.
    root->Frame(EF_MessageBox)->HideWindow();
    root->SaveWorld();
    EXPECT_FALSE(root->Frame(EF_MessageBox)->isVisible);
    EXPECT_EQ(level->GetSector(0, 0)->tile.modified, 0);
    // The last file belongs to sector (0, 0). Its growth proves that the 4096 vertices reached the
    // disk, which the cleared mark alone would not.
    EXPECT_GT(folder.Read(kWorldFiles[2]).size(), before[2].size());
}

// A kill before the world's renames leaves the whole old world; the level's
// next start sweeps the aside files.
TEST_F(EditUIRootTest, AStopBeforeTheRenamesOfAWorldSaveLeavesTheOldWorld)
{
    UseLevelName("lvl");
    std::filesystem::create_directories(folder.Path("Resource/Terrain/lvl"));
    EditTwoTiles(*level, 1, 4);
    root->SaveWorld();
    std::vector<std::string> before;
    for (const char* file : kWorldFiles)
        before.push_back(folder.Read(file));
    // Marks both tiles again with another height, so an old file overwritten too early would show
    // in the comparison.
    EditTwoTiles(*level, 3, 4);
    for (int64_t write : { 1, 2, 3 }) {
        // EXPECT_EXIT runs this in a child process. The files on disk are shared with the test,
        // but the child's memory is not, so the tiles here stay marked as edited for every round.
        // The last call is reached only if the save was not stopped, and its exit code 0 then
        // stands against kStopExitCode.
        auto saveAndStop = [&]() {
            FaultyFilesScope faulty;
            faulty->faults.stopWriteAt = write;
            root->SaveWorld();
            EndDeathTestChild(0);
        };
        EXPECT_EXIT(saveAndStop(), ::testing::ExitedWithCode(plat::FaultyFiles::kStopExitCode), "");
        for (size_t i = 0; i < std::size(kWorldFiles); ++i)
            EXPECT_EQ(folder.Read(kWorldFiles[i]), before[i]) << kWorldFiles[i] << " at write " << write;
    }
    auto renameAndStop = [&]() {
        FaultyFilesScope faulty;
        // At the first rename the new data has been written aside but has not yet replaced
        // anything, the last moment at which the old world must still be complete.
        faulty->faults.stopRenameAt = 1;
        root->SaveWorld();
        EndDeathTestChild(0);
    };
    EXPECT_EXIT(renameAndStop(), ::testing::ExitedWithCode(plat::FaultyFiles::kStopExitCode), "");
    for (size_t i = 0; i < std::size(kWorldFiles); ++i)
        EXPECT_EQ(folder.Read(kWorldFiles[i]), before[i]) << kWorldFiles[i];
    // The stopped children could not tidy up after themselves. The sweep is called directly here,
    // in place of a restart of the level.
    level->RemoveLeftoverSaveFiles();
    EXPECT_TRUE(plat::Files().List("Resource\\Terrain\\lvl\\*.tmp", true, false).empty());
    EXPECT_EQ(folder.Read("lvl.tmp"), "<missing>");
}

TEST_F(EditUIRootTest, ActorExistsLooksForAnActorOfThePackage)
{
    Actor("rock", {});
    Make<TBoxMesh>("mesh", &levelPackage);
    EXPECT_TRUE(root->ActorExists("lvl", "rock"));
    // The name is taken in the package, but by a mesh, so it does not count. The unknown package
    // in the last check simply answers false.
    EXPECT_FALSE(root->ActorExists("lvl", "mesh"));
    EXPECT_FALSE(root->ActorExists("lvl", "stone"));
    EXPECT_FALSE(root->ActorExists("nowhere", "rock"));
}

TEST_F(EditUIRootTest, APressOnTheBackgroundClosesAnOpenMenu)
{
    KWindowMenuBarItem* file = root->menuBar->items[0];
    for (bool onBackground : { false, true }) {
        // The bar's record of the open item and the visible menu are two separate things. Both are
        // set here and both are checked after the click.
        root->menuBar->openItem = file;
        file->OpenMenu();
        ASSERT_TRUE(file->menu->isVisible);
        // Over the toolbar, or over nothing at all.
        if (onBackground)
            client->SetCursorPos(600, 600);
        else
            client->SetCursorPos(10, 300);
        // A movement of zero makes the root look up which window lies under the cursor. The press
        // then goes by mouseWindow, so it has to be right before the click.
        root->OnMouseMove(0, 0);
        ASSERT_EQ(root->mouseWindow == root, onBackground);
        root->OnKey(IK_LeftMouse, kPress);
        root->OnKey(IK_LeftMouse, kRelease);
        // A click on the toolbar leaves the menu open; only one that reaches the root itself
        // closes it.
        EXPECT_EQ(root->menuBar->openItem == nullptr, onBackground);
        EXPECT_EQ(file->menu->isVisible, !onBackground);
    }
}

// Works the create-actor dialog the way a user does and reads the result from the journal or from
// the message box. Showing the frame in SetUp matters, because that fills the class list from
// which Create selects.
class CreateActorTest : public EditUIRootTest {
protected:
    void SetUp() override
    {
        EditUIRootTest::SetUp();
        UseLevelName("lvl");
        dialog = root->Client<KEditActorDialogClient>(EF_Actor);
        box = root->Client<KEditMessageBoxDialogClient>(EF_MessageBox);
        ASSERT_NE(dialog, nullptr);
        ASSERT_NE(box, nullptr);
        root->ShowFrame(EF_Actor);
    }

    // Goes through the button's notification, so the dialog's own checks run. Index 0 is KActor
    // and 2 is KPawn.
    void Create(const char* name, int32_t classIndex = 0)
    {
        dialog->nameEdit->SetText(name);
        dialog->classCombo->SelectItem(classIndex);
        dialog->Notify(dialog->createButton, CN_Clicked);
    }

    KEditActorDialogClient* dialog { nullptr };
    KEditMessageBoxDialogClient* box { nullptr };
};

TEST_F(CreateActorTest, ANewKActorTakesTheChosenModelElseTheLevelsFirstStaticMesh)
{
    editor->camLocation = {};
    editor->camRotation = {};
    Make<KStaticMesh>("Stone", &levelPackage);
    Make<KStaticMesh>("Tree", &levelPackage);
    // EditModel is a global that outlives this test, so its value is kept and put back once the
    // last actor that needs it has been made.
    const KString before = EditModel;
    // With no model chosen, the new actor takes the first static mesh of the level. That is Stone,
    // made before Tree.
    EditModel.Clear();
    Create("Boulder");
    EXPECT_EQ(journal.Take(), (std::vector<std::string> { "spawn Boulder KActor 10.000000 0.000000 0.000000",
                                                          "set lvl.Boulder useBCylinder false",
                                                          "set lvl.Boulder geom lvl.Stone" }));
    EditModel = "lvl.Tree";
    Create("Oak");
    EditModel = before;
    EXPECT_EQ(journal.Take().back(), "set lvl.Oak geom lvl.Tree");
    // Other classes bring their own looks.
    Create("Guard", 2);
    // The spawn line alone: a KPawn gets neither the cylinder setting nor a geom, although the
    // level has meshes.
    EXPECT_EQ(journal.Take().size(), 1u);
}

TEST_F(CreateActorTest, ShowingFillsTheCaptionsAndClasses)
{
    // Text from an earlier use, which must be gone when the frame is shown again.
    dialog->nameEdit->SetText("left over");
    root->HideFrame(EF_Actor);
    root->ShowFrame(EF_Actor);
    EXPECT_STREQ(dialog->nameLabel->text.Text(), "\xc7\xeb\xca\xe4\xc8\xeb" "Actor\xc3\xfb\xb3\xc6: ");
    EXPECT_STREQ(dialog->createButton->text.Text(), "\xb4\xb4  \xbd\xa8");
    EXPECT_TRUE(dialog->nameEdit->GetText().IsEmpty());
    // SetUp has already shown the frame once. Five entries after the second showing mean that the
    // list is refilled, not appended to.
    ASSERT_EQ(dialog->classCombo->list->ItemCount(), 5);
    EXPECT_STREQ(dialog->classCombo->GetItemText(4).Text(), "KProjector");
    EXPECT_STREQ(dialog->classCombo->editBox->GetText().Text(), "KActor");
    EXPECT_STREQ(box->okButton->text.Text(), "\xc8\xb7\xb6\xa8");
}

TEST_F(CreateActorTest, AFreeNameSpawnsAndATakenOneIsReported)
{
    editor->camLocation = {};
    editor->camRotation = {};
    // This level has no static mesh, so the journal ends without a geom command.
    Create("Tree01");
    EXPECT_EQ(journal.Take(), (std::vector<std::string> { "spawn Tree01 KActor 10.000000 0.000000 0.000000",
                                                          "set lvl.Tree01 useBCylinder false" }));
    Create("Guard", 2);
    EXPECT_EQ(journal.Take(), (std::vector<std::string> { "spawn Guard KPawn 10.000000 0.000000 0.000000" }));

    // Puts an actor of that name into the level first. The dialog then sends no command at all and
    // reports the name instead.
    Actor("Tree02", {});
    Create("Tree02");
    EXPECT_TRUE(journal.Take().empty());
    EXPECT_STREQ(box->messageLabel->text.Text(), "\xb4\xed\xce\xf3\xa3\xba" "Tree02\xd2\xd1\xbe\xad\xb4\xe6\xd4\xda\xa3\xa1");
    EXPECT_TRUE(root->Frame(EF_MessageBox)->isVisible);
    EXPECT_TRUE(root->Frame(EF_Actor)->HasModalChild());
}

TEST_F(CreateActorTest, EmptyOrSplittingNamesAreRefusedAndOkGivesInputBack)
{
    // Commands are split into words at blanks, so a space or a tab would break the name in two.
    // Such names get the same message as an empty one.
    for (const char* name : { "", "Tree 01", "Tree\t01" }) {
        Create(name);
        EXPECT_TRUE(journal.Take().empty()) << name;
        EXPECT_STREQ(box->messageLabel->text.Text(), "\xb4\xed\xce\xf3\xa3\xba" "Actor\xc3\xfb\xb3\xc6\xce\xaa\xbf\xd5");
        KWindowFramedWindow* actorFrame = root->Frame(EF_Actor);
        ASSERT_TRUE(actorFrame->HasModalChild()) << name;
        // The frame below takes nothing while the box is up.
        EXPECT_TRUE(actorFrame->WindowEvent(KWM_LMouseDown, { 5, 5 }, 0, nullptr));
        // Each round has to end with the box closed and the actor frame free again, or the next
        // name would meet a dialog that is still blocked.
        box->Notify(box->okButton, CN_Clicked);
        EXPECT_FALSE(root->Frame(EF_MessageBox)->isVisible);
        EXPECT_FALSE(actorFrame->HasModalChild());
    }
}

TEST_F(EditUIRootTest, TheNamingDialogListsTheWorldsActorsAndRemovesTheChosenItem)
{
    auto* naming = root->Client<KEditNamingActorDialogClient>(EF_NamingActor);
    ASSERT_NE(naming, nullptr);
    EXPECT_FALSE(root->Frame(EF_NamingActor)->isVisible);
    ASSERT_EQ(naming->itemList->ItemCount(), 10);
    EXPECT_STREQ(naming->itemList->GetItemText(9).Text(), "Combo Item 09");
    EXPECT_STREQ(naming->edit2->GetText().Text(), "\xbb\xee\xd6\xc3\xcb\xf6");
    EXPECT_FALSE(naming->edit2->isEditing);
    // The list is chosen from by item, not by index. Item 3 carries the text "Combo Item 03",
    // since the numbering starts at 00, and after OK a search for it gives -1.
    naming->itemList->selected = naming->itemList->items[3].get();
    naming->Notify(naming->okButton, CN_Clicked);
    ASSERT_EQ(naming->itemList->ItemCount(), 9);
    EXPECT_EQ(naming->itemList->FindItem("Combo Item 03"), -1);
}

TEST_F(EditUIRootTest, AltPickShowsTheHitInThePropertyList)
{
    THitActor* rock = Actor("rock", { 0.5f });
    // Key 18 is Alt. It has to be down before the left button, key 1, is reported as held, for the
    // pick to open the property list.
    Hold(18, true);
    editor->OnKeyHeld(1, 0.1f);
    ASSERT_EQ(Selection().Count(), 1);
    EXPECT_TRUE(root->Frame(EF_PropertyList)->isVisible);
    auto* list = root->Client<KEditPropertyListDialogClient>(EF_PropertyList);
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list->currentPath.Text(), "lvl.rock");
    EXPECT_STREQ(list->pathEdit->GetText().Text(), "lvl.rock");
    EXPECT_EQ(rock, Selection()[0]);
}

TEST_F(EditUIRootTest, TheDeleteKeyDestroysThroughTheRoot)
{
    THitActor* rock = Actor("rock", {});
    Selection().Push(rock);
    // Key 46 is Delete, and it acts on release. The journal line has the same form as the one from
    // the Delete Actor menu entry.
    editor->OnKey(46, kRelease);
    EXPECT_EQ(journal.Take(), (std::vector<std::string> { "destroy lvl.rock false" }));
    EXPECT_TRUE(Selection().IsEmpty());
}

} // namespace

namespace {

// A class file that takes the message box frame's client away.
class UnpairedFrameTest : public EditUIRootTest {
protected:
    // The base SetUp builds a complete editor with the normal class defaults. Only after the class
    // file is written and the defaults are rebuilt is the editor ended and started again, because
    // the frames take their client class while the root is made.
    void SetUp() override
    {
        EditUIRootTest::SetUp();
        classFiles.Write("KEditMessageBoxFrame.ini", "clientClass=none\r\n");
        ClsCfgDir = classFiles.Path().c_str();
        ClsCfgExt = "ini";
        Rebuild();
        editor->Exit();
        DeleteStates();
        editor->Init();
        // The restart made a new root, so the pointer from the base SetUp must not be used any
        // more. The journal is emptied of what the restart left in it.
        root = Cast<KEditUIRoot>(editor->uiRoot);
        journal.Take();
    }

    void TearDown() override
    {
        // The folder setting has to go before the rebuild, or the same class file would be read
        // again. Class defaults are shared by the whole process, so later tests would otherwise
        // get a message box without its client.
        ClsCfgDir.Clear();
        Rebuild();
        EditUIRootTest::TearDown();
    }

    static void Rebuild()
    {
        KArray<KClass*> classes;
        classes.Push(&KEditMessageBoxFrame::StaticClass());
        RebuildClassDefaults(classes);
    }

    TempFolder classFiles;
};

TEST_F(UnpairedFrameTest, AFrameWithoutItsClientClassKeepsNoClient)
{
    ASSERT_NE(root, nullptr);
    KWindowFramedWindow* frame = root->Frame(EF_MessageBox);
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(frame->clientArea, nullptr);
    // Compares the exact class, since a dialog client would also pass a cast to its base. The
    // frame falls back to the plain client window, and the root's slot for it stays null.
    EXPECT_EQ(frame->clientArea->GetClass(), &KWindowClientWindow::StaticClass());
    EXPECT_EQ(root->clients[EF_MessageBox], nullptr);
    EXPECT_NE(root->clients[EF_Actor], nullptr);
    // The message goes nowhere; the dialog still refuses the empty name.
    root->ShowMessage("lost");
    auto* dialog = root->Client<KEditActorDialogClient>(EF_Actor);
    dialog->nameEdit->SetText("");
    dialog->Notify(dialog->createButton, CN_Clicked);
    EXPECT_TRUE(journal.Take().empty());
}

} // namespace
