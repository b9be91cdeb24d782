/*
 * Builds the editor's window tree and turns menu picks into frame changes, text commands and
 * saves. Created makes a hidden frame for each row of a placement table and keeps the frames and
 * their clients in two arrays that share one index, so the rest of the code reaches a dialog by
 * its EditFrame value. MenuCommand maps a menu item to an entry, swaps the brush panels and sends
 * the commands that change the editing state. The dialogs call back to spawn actors, test names
 * and set the message text. SaveWorld writes the level package and terrain tiles through one batch
 * that is committed or abandoned as a whole.
 */
#include "KEditUIRoot.h"

#include "KActor.h"
#include "KGeom.h"
#include "KClient.h"
#include "KConfig.h"
#include "KEnumNames.h"
#include "KEditMaterialDialogs.h"
#include "KEditWindows.h"
#include "KEditorController.h"
#include "KEditorState.h"
#include "KExecHandler.h"
#include "KFileHelpers.h"
#include "KLevel.h"
#include "KMath.h"
#include "KObjectManager.h"
#include "KPackage.h"
#include "KTerrainSector.h"
#include "PlatFiles.h"

#include <string>

#include <cstring>

namespace {

// Where the root puts a frame: x is xAnchor halves of the view width plus
// x, y likewise with the height.
struct EditFramePlace {
    // Functions rather than class objects, so the classes are fetched when Created runs and not
    // when the table is built.
    KClass& (*frameClass)();
    KClass& (*clientClass)();
    // Anchor 0 is the left or top edge, 1 the middle, 2 the right or bottom edge. In a view 1024
    // wide, xAnchor 2, x -265 and width 265 give 2 * 1024 / 2 - 265 = 759, so the frame ends
    // exactly at the right edge. A width of 0 stands for the full view width.
    int32_t xAnchor, x, yAnchor, y, width, height;
    bool noClose;
};

// Created reads row i for frame index i, so the rows must stay in the order of the EditFrame
// values. A new value needs its row at the same position: a missing row would leave null class
// functions for Created to call.
const EditFramePlace* EditFramePlaces()
{
    static const EditFramePlace places[EF_Count] = {
        { KEditMenuFrame::StaticClass, KEditMenuDialogClient::StaticClass, 0, 0, 0, 0, 0, 75, true },
        { KEditTerrainFrame::StaticClass, KEditTerrainDialogClient::StaticClass, 0, 0, 0, 205, 235, 525, true },
        { KEditMapFrameWindow::StaticClass, KEditMapDialogClientWindow::StaticClass, 2, -265, 0, 25, 265, 285, false },
        { KEditShiftFrameWindow::StaticClass, KEditShiftDialogClientWindow::StaticClass, 2, -180, 0, 25, 180, 200,
          false },
        { TextureListFrameWindow::StaticClass, TextureListDialogClient::StaticClass, 2, -230, 0, 310, 230, 280, false },
        { KEditSkin_ListFrame::StaticClass, KEditSkin_ListDialogClient::StaticClass, 2, -440, 0, 75, 440, 230, false },
        { KEditP_PropsFrame::StaticClass, KEditP_PropsDialogClient::StaticClass, 2, -500, 0, 90, 500, 255, false },
        { KEditS_PropsFrame::StaticClass, KEditS_PropsDialogClient::StaticClass, 2, -460, 0, 90, 460, 250, false },
        { KEditF_PropsFrame::StaticClass, KEditF_PropsDialogClient::StaticClass, 2, -460, 0, 90, 460, 230, false },
        { KEditA_PropsFrame::StaticClass, KEditA_PropsDialogClient::StaticClass, 2, -460, 0, 90, 460, 130, false },
        { KEditT_ImportFrame::StaticClass, KEditT_ImportDialogClient::StaticClass, 1, 0, 1, 0, 360, 310, false },
        { KEditSystemListFrame::StaticClass, KEditSystemListDialogClient::StaticClass, 2, -350, 0, 90, 350, 205,
          false },
        { KEditActorFrame::StaticClass, KEditActorDialogClient::StaticClass, 2, -510, 0, 90, 200, 155, false },
        { KEditMessageBoxFrame::StaticClass, KEditMessageBoxDialogClient::StaticClass, 1, -250, 1, -50, 500, 100,
          false },
        { KEditModelFrame::StaticClass, KEditModelDialogClient::StaticClass, 2, -510, 0, 90, 510, 325, false },
        { KEditImpTextureFrame::StaticClass, KEditImpTextureDialogClient::StaticClass, 1, 0, 0, 90, 370, 130, false },
        { KEditSetTerPropsFrame::StaticClass, KEditSetTerPropsDialogClient::StaticClass, 0, 0, 0, 25, 235, 180, true },
        { KEditDayTimeInfoFrame::StaticClass, KEditDayTimeDialogClient::StaticClass, 2, -550, 0, 90, 550, 300, false },
        { KEditDecFrame::StaticClass, KEditDecDialogClient::StaticClass, 0, 0, 0, 205, 210, 180, false },
        { KEditSetModelPropsFrame::StaticClass, KEditSetModelPropsDilogClient::StaticClass, 2, -450, 0, 90, 450, 210,
          false },
        { KEditCreatePkgFrame::StaticClass, KEditCreatePkgDialogClient::StaticClass, 1, -150, 1, -200, 300, 100,
          false },
        { KEditImpModelFrame::StaticClass, KEditImpModelDialogClient::StaticClass, 2, -510, 0, 90, 510, 200, false },
        { KEditTerSculptFrame::StaticClass, KEditTerSculptDialogClient::StaticClass, 0, 0, 0, 205, 200, 150, true },
        { KEditPropertyListFrame::StaticClass, KEditPropertyListDialogClient::StaticClass, 0, 0, 0, 90, 355, 535,
          false },
        { KEditActorListFrame::StaticClass, KEditActorListDialogClient::StaticClass, 0, 0, 0, 25, 265, 305, false },
        { KEditNamingActorFrame::StaticClass, KEditNamingActorDialogClient::StaticClass, 0, 0, 0, 90, 800, 500,
          false },
    };
    return places;
}

// The brush panels each editing state wants: hidden first, then shown in
// order. The selection and actor states want none of them.
struct EditPanelChange {
    int32_t state;
    // Unused slots hold EF_Count, which HideFrame and ShowFrame ignore. A slot left out would be
    // filled with 0, which is a real frame index.
    EditFrame hide[4];
    EditFrame show[2];
};

// Null means that the state has no row, which ShowPanelsFor takes as "hide the brush panels".
const EditPanelChange* FindPanelChange(int32_t state)
{
    constexpr EditFrame none = EF_Count;
    // EF_TerProps is in no hide list because all four states show it.
    static const EditPanelChange changes[] = {
        { ES_TerrSculpt, { EF_Terrain, EF_TextureList, EF_Dec, none }, { EF_TerSculpt, EF_TerProps } },
        { ES_TerrPaint, { EF_Dec, EF_TerSculpt, EF_TextureList, none }, { EF_Terrain, EF_TerProps } },
        { ES_TerrDeco, { EF_Terrain, EF_TextureList, EF_TerSculpt, none }, { EF_Dec, EF_TerProps } },
        { ES_TerrVert, { EF_Terrain, EF_TextureList, EF_TerSculpt, EF_Dec }, { EF_TerProps, none } },
    };
    for (const EditPanelChange& change : changes)
        if (change.state == state)
            return &change;
    return nullptr;
}

// The result is a full object name, or empty when the package is not found or holds no static
// mesh; SpawnActor then sets no mesh.
KString NewActorMesh(const KString& package)
{
    // EditModel is just a name, so it is looked up again here: it counts only while it still leads
    // to a KGeom.
    if (!EditModel.IsEmpty() && Cast<KGeom>(FindObjectByPath(EditModel.Text())))
        return EditModel;
    KArray<KObject*> objects;
    if (KPackage* level = FindPackageByName(package.Text()))
        level->GetObjects(objects);
    // The first by name, as the package's own order follows its hashing.
    KString first;
    // One pass keeps the smallest name by byte order, so "L.Rock10" comes before "L.Rock2". The
    // result stays the same whatever order GetObjects gives.
    for (KObject* object : objects)
        if (object && object->IsA(&KStaticMesh::StaticClass())
            && (first.IsEmpty() || std::strcmp(object->name.Text(), first.Text()) < 0))
            first = object->name;
    return first;
}

} // namespace

K_IMPLEMENT_CLASS(KEditUIRoot, "D3D9RDev", nullptr)

void KEditUIRoot::Created()
{
    KWindowRoot::Created();
    // The root's own region stands in for the view size when there is no client.
    const int32_t viewWidth = client ? client->GetViewWidth() : region.width;
    const int32_t viewHeight = client ? client->GetViewHeight() : region.height;
    const EditFramePlace* places = EditFramePlaces();
    for (int32_t i = 0; i < EF_Count; ++i) {
        const EditFramePlace& place = places[i];
        // The anchor is multiplied before the halving: in a view 1023 wide, anchor 2 gives 2046 /
        // 2 = 1023, while halving first would give 1022 and leave a gap of one pixel.
        const KRegion at { place.xAnchor * viewWidth / 2 + place.x, place.yAnchor * viewHeight / 2 + place.y,
                           // The tool panel spans the view.
                           place.width ? place.width : viewWidth, place.height };
        auto* frame = Cast<KWindowFramedWindow>(CreateWindow(&place.frameClass(), at, nullptr));
        // Stored even when null, so that a frame that could not be made has a defined slot, which
        // HideFrame and ShowFrame pass over.
        frames[i] = frame;
        if (!frame)
            continue;
        // Frames start hidden and wait for ShowFrame.
        frame->HideWindow();
        if (place.noClose && frame->closeBox)
            frame->closeBox->isDisabled = true;
        // A client of another class (a missing class default) is not used.
        KWindow* area = frame->clientArea;
        // The static_cast relies on the IsA test before it. A null slot makes Client<> callers
        // skip the dialog instead of using an object of the wrong class.
        clients[i] = area && area->IsA(&place.clientClass()) ? static_cast<KWindowDialogClientWindow*>(area) : nullptr;
    }
    menuBar = Cast<KEditMenuBar>(CreateWindow(&KEditMenuBar::StaticClass(), { 0, 0, viewWidth, 20 }, nullptr));
    palette = Cast<KWindowOpenPallette>(
        CreateWindow(&KWindowOpenPallette::StaticClass(), { 0, 50, 400, 400 }, nullptr));
    if (palette)
        palette->HideWindow();
    toolBarFrame = Cast<KWindowOpenToolBar>(
        CreateWindow(&KWindowOpenToolBar::StaticClass(), { 0, 50, 40, 400 }, nullptr));
    CurrentRoot = this;
}

void KEditUIRoot::Destroyed()
{
    KWindowRoot::Destroyed();
    for (KWindowFramedWindow*& frame : frames)
        DestroyChildWindows(frame);
    // The clients are the frames' own client areas, borrowed by Created, so their pointers are
    // cleared here and not destroyed a second time.
    for (KWindowDialogClientWindow*& client : clients)
        client = nullptr;
    DestroyChildWindows(menuBar, palette, toolBarFrame);
}

bool KEditUIRoot::OnKey(int32_t key, int32_t action)
{
    // mouseWindow is the root itself only when no child window is under the mouse, so this is a
    // click beside the menus. The press still goes on to the base class afterwards.
    if (key == IK_LeftMouse && action == kKeyPress && menuBar && menuBar->openItem && mouseWindow == this) {
        menuBar->openItem->CloseMenu();
        menuBar->openItem = nullptr;
    }
    return KWindowRoot::OnKey(key, action);
}

// Accepts EF_Count and frames that were never made, both as no-ops; the panel table depends on
// this.
void KEditUIRoot::HideFrame(EditFrame frame)
{
    if (frame < EF_Count && frames[frame])
        frames[frame]->HideWindow();
}

void KEditUIRoot::ShowFrame(EditFrame frame)
{
    if (frame < EF_Count && frames[frame])
        frames[frame]->ShowWindow();
}

// Hiding comes before showing, so that panels sharing a place, such as the terrain and sculpt
// frames at x 0, y 205, are not up together. Going to ES_TerrSculpt hides EF_Terrain,
// EF_TextureList and EF_Dec, then shows EF_TerSculpt and EF_TerProps.
void KEditUIRoot::ShowPanelsFor(int32_t state)
{
    if (const EditPanelChange* change = FindPanelChange(state)) {
        for (EditFrame frame : change->hide)
            HideFrame(frame);
        for (EditFrame frame : change->show)
            ShowFrame(frame);
        return;
    }
    for (EditFrame frame : { EF_Terrain, EF_TerProps, EF_TerSculpt, EF_TextureList, EF_Dec })
        HideFrame(frame);
}

void KEditUIRoot::ShowProperties(KObject* object)
{
    if (!object)
        return;
    // Showing resets the dialog, so the object is loaded after.
    ShowFrame(EF_PropertyList);
    // Null when the frame is missing or its client has another class; the frame is then shown
    // without an object.
    if (auto* list = Client<KEditPropertyListDialogClient>(EF_PropertyList))
        list->ShowObject(object->name);
}

// Runs the commands in order and drops their results, so the second runs even if the first failed.
// A null second command is skipped.
void KEditUIRoot::RunEditCommands(const char* first, const char* second)
{
    (void)RunCommand(first);
    if (second)
        (void)RunCommand(second);
}

// A missing menu bar and an item that is not found both end as ME_Count, which falls to the
// default case.
void KEditUIRoot::MenuCommand(KWindowPullDownMenu* menu, int32_t item)
{
    const EditMenuEntry entry = menuBar ? menuBar->Find(menu, item) : ME_Count;
    switch (entry) {
    case ME_SaveWorld: SaveWorld(); break;
    case ME_Localization:
        if (client) {
            client->useChinese = !client->useChinese;
            // menuBar needs no test here: this entry can only have come from menuBar->Find. The
            // caption is replaced at each toggle so that it shows the current setting.
            menuBar->entries[ME_Localization]->caption =
                client->useChinese ? " \xa1\xcc Chg localization(\xd6\xd0\xd3\xa2\xb6\xd4\xd5\xd5) "
                                   : " Chg localization(\xd6\xd0\xd3\xa2\xb6\xd4\xd5\xd5) ";
        }
        break;
    // The model dialog has no other way in.
    case ME_ImportModel: ShowFrame(EF_Model); break;
    case ME_ImportTexture: ShowFrame(EF_ImpTexture); break;
    case ME_CreateActor: ShowFrame(EF_Actor); break;
    case ME_Select:
        ShowPanelsFor(ES_Select);
        RunEditCommands("select", nullptr);
        break;
    // "select" has to run first, because the location and rotation states take over the select
    // state's selection when they are activated.
    case ME_Location:
        ShowPanelsFor(ES_Select);
        RunEditCommands("select", "location");
        break;
    case ME_Rotation:
        ShowPanelsFor(ES_Select);
        RunEditCommands("select", "rotation");
        break;
    case ME_AntiPortal: RunEditCommands("select", "anti"); break;
    case ME_Sculpt:
        ShowPanelsFor(ES_TerrSculpt);
        RunEditCommands("terrSculpt", nullptr);
        break;
    case ME_Paint:
        ShowPanelsFor(ES_TerrPaint);
        RunEditCommands("terrPaint", nullptr);
        break;
    case ME_Decoration:
        ShowPanelsFor(ES_TerrDeco);
        RunEditCommands("terrDecoPaint", nullptr);
        break;
    case ME_TerrVert:
        ShowPanelsFor(ES_TerrVert);
        RunEditCommands("terrVertPaint", nullptr);
        break;
    case ME_PropertyList: ShowFrame(EF_PropertyList); break;
    case ME_ResourceList: ShowFrame(EF_SystemList); break;
    case ME_ActorList: ShowFrame(EF_ActorList); break;
    case ME_Shift: ShowFrame(EF_Shift); break;
    case ME_Map: ShowFrame(EF_Map); break;
    case ME_ShowLocation:
        HideFrame(EF_Terrain);
        RunEditCommands("select", "loc");
        break;
    case ME_Shot:
        HideFrame(EF_Terrain);
        RunEditCommands("select", "shot");
        break;
    case ME_DeleteActor: DeleteSelectedActors(); break;
    default:
        // Entries without an action only close their menu.
        break;
    }
}

// Works on the current state's selection and removes the actors and anti-portals in it. Other
// selected objects are not destroyed, but they do leave the selection at the end.
void KEditUIRoot::DeleteSelectedActors()
{
    KEditorState* state = controller ? controller->currentState : nullptr;
    if (!state)
        return;
    // Copied first: a destroyed actor leaves every selection.
    KArray<KObject*> doomed = state->selection;
    for (KObject* object : doomed) {
        if (!Cast<KActor>(object) && !Cast<KAntiPortal>(object))
            continue;
        // The name is copied because the object that holds it is about to be destroyed.
        const KString fullName = object->name;
        // Before the destroy command, while the pointer is still good, so that the controller
        // keeps no reference to a dead object.
        controller->ForgetObject(object);
        DestroyActor(fullName);
    }
    state->selection.Empty();
}

// Puts the actor 10 units in front of the camera. The name and class must be single words, as they
// are pasted into a command that is split at blanks; the create-actor dialog checks this before it
// calls.
void KEditUIRoot::SpawnActor(const KString& name, const KString& className, const KString& package)
{
    KVector at {};
    KRotator turn {};
    if (controller) {
        at = controller->camLocation;
        turn = controller->camRotation;
    }
    // Positive pitch looks down. With yaw 0 and a pitch of 30 degrees, x grows by 10 * 0.866 =
    // 8.66 and z falls by 5. Without a controller the angles and the start are zero, so the actor
    // lands at about (10, 0, 0).
    const float pitchCos = LookupCos(turn.pitch);
    at.x += 10 * pitchCos * LookupCos(turn.yaw);
    at.y += 10 * pitchCos * LookupSin(turn.yaw);
    at.z -= 10 * LookupSin(turn.pitch);
    KString command = KString("spawn ") + name.Text() + " " + className.Text();
    command += FormatScratch(" %f %f %f", at.x, at.y, at.z);
    (void)RunCommand(command.Text());
    if (className != "KActor")
        return;
    // The set commands address the actor by its full name, package first.
    const KString actor = KString(package.Text()) + "." + name.Text();
    (void)RunCommand((KString("set ") + actor.Text() + " useBCylinder false").Text());
    // A KActor without a mesh draws nothing where it stands: it takes the
    // model the model dialogs last chose, else the level's first static mesh.
    const KString mesh = NewActorMesh(package);
    if (!mesh.IsEmpty())
        (void)RunCommand((KString("set ") + actor.Text() + " geom " + mesh.Text()).Text());
}

void KEditUIRoot::DestroyActor(const KString& fullName)
{
    (void)RunCommand((KString("destroy ") + fullName.Text() + " false").Text());
}

// Sets the text but does not show the box: the caller then opens it, either modally over its own
// frame or with ShowFrame.
void KEditUIRoot::ShowMessage(const KString& text)
{
    if (auto* box = Client<KEditMessageBoxDialogClient>(EF_MessageBox))
        box->SetMessage(text);
}

// Compares full names and looks at KActor objects only. A package that cannot be opened counts as
// not holding the name.
bool KEditUIRoot::ActorExists(const KString& package, const KString& name)
{
    KPackage* opened = OpenPackage(package.Text(), true);
    if (!opened)
        return false;
    const KString fullName = package + "." + name.Text();
    KArray<KObject*> objects;
    opened->GetObjects(objects);
    for (KObject* object : objects)
        if (Cast<KActor>(object) && object->name == fullName)
            return true;
    return false;
}

void KEditUIRoot::SaveWorld()
{
    KString levelName;
    GetConfigString("Zenthor", "Level", levelName);
    // The level package and its terrain tiles are one save: every file is
    // written aside first and renamed only when all are, so that a stop on
    // the way leaves the old world whole, and a full disk keeps it.
    plat::FileBatch batch;
    // Doubles as the success flag: while it is empty the save goes on, and the first failure stops
    // the tile loops and the commit.
    KString failure;
    // As "save <level>" does.
    if (KPackage* package = OpenPackage(levelName.Text(), false))
        (void)package->SavePackageFile(&batch, &failure);
    HideFrame(EF_Terrain);
    (void)RunCommand("select");
    KLevel* level = controller ? controller->level : nullptr;
    if (level && failure.IsEmpty()) {
        // Sector indices are centred on zero: a width of 4 gives -2, -1, 0 and 1. Places without a
        // sector are skipped.
        for (int32_t i = -(level->width / 2); i < level->width / 2 && failure.IsEmpty(); ++i)
            for (int32_t j = -(level->length / 2); j < level->length / 2 && failure.IsEmpty(); ++j)
                if (KTerrainSector* sector = level->GetSector(i, j))
                    (void)sector->tile.Save(&batch, &failure);
    }
    // Until this commit the files exist only as set-aside copies, so it must come after the last
    // tile.
    if (failure.IsEmpty() && !batch.Commit())
        failure = SaveFailureText(KString("the world ").Concat(levelName.Text()).Text(), plat::LastError());
    if (failure.IsEmpty())
        return;
    batch.Abandon();
    // The work stays in memory: the user can free space and save again.
    ReportSaveFailure(failure.Text());
    // The box is one line: the reason first, so that it is not the part cut.
    std::string text(failure.Text());
    // The last ": " is taken, so an earlier one stays with the file name.
    const size_t split = text.rfind(": ");
    const std::string prefix = "Failed to save ";
    // rfind with position 0 is a "starts with" test. "Failed to save a.tile: no space" becomes
    // "World not saved: no space - a.tile"; a text of another form is shown unchanged.
    if (split != std::string::npos && text.rfind(prefix, 0) == 0)
        text = "World not saved: " + text.substr(split + 2) + " - " + text.substr(prefix.size(), split - prefix.size());
    ShowMessage(KString(text.c_str()));
    // Not modal over the menu bar, which would hold the menu shut after it.
    ShowFrame(EF_MessageBox);
}
