/*
 * Turns clicks in the editor's tool windows into words for RunCommand, into frames shown or hidden
 * through the edit root, and into direct changes to the client, the controller and the selection.
 * The button and check box windows fill an array in Created and, in Notify, map the clicked
 * control back to its index, so array order, caption tables and switch cases have to agree. Two
 * windows also work from Paint: the toolbar polls a shared colour while the palette is open, and
 * the minimap stores the level grid that its click handling reads afterwards.
 */
#include "EditDialogControls.h"
#include "KActor.h"
#include "KCanvas.h"
#include "KClient.h"
#include "KEditUIRoot.h"
#include "KEditWindows.h"
#include "KEditorController.h"
#include "KEditorState.h"
#include "KExecHandler.h"
#include "KLevel.h"
#include "KObjectManager.h"
#include "KTexture.h"
#include "KUILookAndFeel.h"

#include <cmath>

namespace {

// The editor's own words go to its controller; nothing reads the answers.
void RunToolCommands(std::initializer_list<const char*> commands)
{
    // Words run in the order given, which matters to callers that put "select" ahead of the tool
    // they switch to.
    for (const char* command : commands)
        (void)RunCommand(command);
}

// Maps a control to its slot by pointer identity; the array length is deduced, so a resized array
// needs no change here. Callers treat -1 as "not one of mine".
template <typename T, int32_t count>
int32_t IndexOfControl(T* const (&controls)[count], const KWindowDialogControl* control)
{
    // The null test keeps a null control from matching a slot whose creation failed.
    for (int32_t i = 0; i < count; ++i)
        if (controls[i] && controls[i] == control)
            return i;
    return -1;
}

// The tool panel's buttons: caption and place.
struct ToolPanelButton {
    const char* caption;
    KRegion at;
};

// Row order is the button index that KEditMenuDialogClient::Notify switches on, so a row moved or
// inserted here shifts the meaning of every later case. The returned pointer carries no length:
// the loops in Created repeat the 23.
const ToolPanelButton* ToolPanelButtons()
{
    static const ToolPanelButton buttons[23] = {
        { " Select   ", { 0, 0, 80, 10 } },
        { " Location ", { 80, 0, 80, 10 } },
        { " Rotation ", { 160, 0, 80, 10 } },
        { "  Sculpt  ", { 240, 0, 80, 10 } },
        { "  Paint   ", { 320, 0, 80, 10 } },
        { "Decoration", { 400, 0, 80, 10 } },
        { " terrVert ", { 480, 0, 80, 10 } },
        { "   Shift  ", { 560, 0, 80, 10 } },
        { "   Mode   ", { 640, 0, 80, 10 } },
        { "   Shot   ", { 720, 0, 80, 10 } },
        { "   Loc    ", { 800, 0, 80, 10 } },
        { "   Map    ", { 880, 0, 80, 10 } },
        { "   TexList   ", { 0, 25, 105, 10 } },
        { "  ResourceList ", { 110, 25, 105, 10 } },
        { "ImportTexture", { 220, 25, 105, 10 } },
        { " ImportModel ", { 330, 25, 105, 10 } },
        { " CreateModel ", { 440, 25, 105, 10 } },
        { " SetTerProps ", { 550, 25, 105, 10 } },
        { " DeleteActor ", { 660, 25, 105, 10 } },
        { " DayTimeInfo ", { 770, 25, 105, 10 } },
        { "   SetModel  ", { 880, 25, 105, 10 } },
        { "  Save  ", { 990, 25, 105, 10 } },
        { " PropertyList", { 1060, 25, 105, 10 } },
    };
    return buttons;
}

// The show-flag boxes: caption, place and the flag word.
struct ShowFlagBox {
    const char* caption;
    int32_t x, y;
    const char* command;
};

// Created and Notify of the show-flag window both index this table, which ties each box to its
// word. As with the button table, the count of 10 is repeated by the caller.
const ShowFlagBox* ShowFlagBoxes()
{
    static const ShowFlagBox boxes[10] = {
        { " fog", 0, 0, "show fog" },          { " terrain", 85, 0, "show terrain" },
        { " sky", 0, 25, "show sky" },         { " shadow", 85, 25, "show shadow" },
        { " box", 0, 50, "show box" },         { " particle", 85, 50, "show particle" },
        { " deco", 0, 75, "show deco" },       { " water", 85, 75, "show water" },
        { " staticmesh", 0, 100, "show staticmesh" }, { " skelmesh", 0, 125, "show skelmesh" },
    };
    return boxes;
}

// The option is a reference into the client's settings, so the flip takes effect there directly;
// the image is then chosen from the new value, which keeps button and setting in step.
void ToggleShown(KWindowButton* button, bool& option)
{
    option = !option;
    button->SetImageState(option ? KWindowButton::BI_Pressed : KWindowButton::BI_Default);
}

} // namespace

K_IMPLEMENT_CLASS(KUIToolBar, "D3D9RDev", nullptr)
K_IMPLEMENT_CLASS(Texture, "D3D9RDev", nullptr)

// ---------------------------------------------------------------------------
// Toolbar

void KWindowOpenToolBar::Created()
{
    // These fields are set ahead of the base Created so that it runs with them in place; closeBox
    // is looked at only after it.
    clientClass = &KUIToolBar::StaticClass();
    isSizable = false;
    hasStatusBar = false;
    KWindowFramedWindow::Created();
    if (closeBox)
        closeBox->HideWindow();
    title = "";
}

void KUIToolBar::Created()
{
    KWindowDialogClientWindow::Created();
    root = FindEditRoot();
    // AddToolButton advances this as it goes, so it has to be set before the loop: the eight
    // buttons land at y 4, 29, 54 and so on to 179.
    nextY = 4;
    // Top left corner of each button's normal picture in the toolbox texture, in the order of the
    // cases in Notify.
    static const int32_t cells[8][2] = { { 162, 195 }, { 195, 195 }, { 163, 346 }, { 163, 263 },
                                         { 46, 129 },  { 5, 129 },   { 195, 234 }, { 162, 129 } };
    for (int32_t i = 0; i < 8; ++i)
        buttons[i] = AddToolButton(cells[i][0], cells[i][1]);
    if (lookAndFeel)
        lookAndFeel->SetBackgroundColor(1, 1, 1, 1);
    // No colour is polled until the palette button is clicked.
    watchedColour = nullptr;
}

void KUIToolBar::Destroyed()
{
    for (KWindowButton*& button : buttons)
        DestroyChildWindows(button);
}

// Returns null when the control can't be made; nextY then stays put, so the next button takes the
// free place and no gap appears.
KWindowButton* KUIToolBar::AddToolButton(int32_t u, int32_t v)
{
    auto* button = MakeDialogControl<KWindowButton>(*this, { 0, 0, 25, 21 });
    if (!button)
        return nullptr;
    button->SetButtonPosition(4, nextY);
    button->SetButtonSize(25, 21);
    // Image rectangles hold two corners, not a corner and a size: cell 162, 195 gives 162, 195,
    // 187, 216.
    const KRect normal { u, v, u + 25, v + 21 };
    button->SetButtonImage("editorui.ToolBoxWidget", KWindowButton::BI_Normal, normal);
    // The pressed picture lies 252 to the right of the normal one in the same texture, so u 162
    // becomes 414.
    button->SetButtonImage("editorui.ToolBoxWidget", KWindowButton::BI_Pressed, { u + 252, v, u + 277, v + 21 });
    button->SetButtonImage("editorui.ToolBoxHighLight", KWindowButton::BI_Over, normal);
    button->SetButtonImage("editorui.ToolBoxWidget", KWindowButton::BI_Disabled, normal);
    button->SetUseLookAndFeel(false);
    button->text = "";
    nextY += 25;
    return button;
}

// Polls the watched colour on each repaint and sends a command only when it differs from the last
// one sent, instead of once per frame.
void KUIToolBar::Paint(KCanvas* canvas, KPoint point)
{
    KWindowDialogClientWindow::Paint(canvas, point);
    if (!watchedColour)
        return;
    // Hiding the palette ends the watch; it starts again only with another click on the palette
    // button. lastColour is kept, so reopening on an unchanged colour sends nothing.
    if (!root || !root->palette || !root->palette->isVisible) {
        watchedColour = nullptr;
        return;
    }
    // One copy serves the tests, lastColour and the command, so they all see the same values.
    const KColor colour = *watchedColour;
    // Black is skipped whatever its alpha, and lastColour keeps the colour before it.
    if (colour.r == 0 && colour.g == 0 && colour.b == 0)
        return;
    if (colour.r == lastColour.r && colour.g == lastColour.g && colour.b == lastColour.b && colour.a == lastColour.a)
        return;
    lastColour = colour;
    (void)RunCommand(FormatScratch("watColor %f %f %f %f", colour.r, colour.g, colour.b, colour.a));
}

void KUIToolBar::Notify(KWindowDialogControl* control, int32_t event)
{
    const int32_t index = IndexOfControl(buttons, control);
    if (event != CN_Clicked || index < 0 || !root)
        return;
    KWindowButton* button = buttons[index];
    KClient* owner = root->client;
    switch (index) {
    case 0:
        // ToggleShowWindow comes first because the image is picked from the visibility it leaves
        // behind.
        if (KWindowFramedWindow* map = root->Frame(EF_Map)) {
            map->ToggleShowWindow();
            button->SetImageState(map->isVisible ? KWindowButton::BI_Pressed : KWindowButton::BI_Default);
        }
        break;
    case 1:
        root->HideFrame(EF_Terrain);
        RunToolCommands({ "select", "terrSculpt" });
        root->ShowFrame(EF_TerSculpt);
        root->ShowFrame(EF_TerProps);
        break;
    case 2:
        root->HideFrame(EF_Terrain);
        root->ShowFrame(EF_Dec);
        RunToolCommands({ "select", "terrDecoPaint" });
        break;
    case 3:
        RunToolCommands({ "select", "terrVertPaint" });
        root->ShowFrame(EF_TerProps);
        break;
    case 4:
        // The pointer to the shared colour is what starts the polling in Paint. Without a palette
        // no watch begins.
        if (root->palette) {
            root->palette->ShowWindow();
            watchedColour = &PublishedPalletteColor;
        }
        break;
    case 5:
        if (owner)
            ToggleShown(button, owner->rendSetting.pWater);
        break;
    case 6:
        if (owner)
            ToggleShown(button, owner->rendSetting.terrainBBox);
        break;
    case 7:
        if (owner)
            ToggleShown(button, owner->rendWire);
        break;
    default: break;
    }
}

// ---------------------------------------------------------------------------
// Tool panel

void KEditMenuDialogClient::Created()
{
    KWindowDialogClientWindow::Created();
    const ToolPanelButton* table = ToolPanelButtons();
    // Controls are made in one pass and captioned in a second. The label is created right after
    // button 11, the last of the top row, and sits at x 965, just past that button's right edge at
    // 960.
    for (int32_t i = 0; i < 23; ++i) {
        buttons[i] = MakeDialogControl<KWindowButton>(*this, table[i].at);
        if (i == 11)
            stateLabel = MakeDialogControl<KWindowLabelControl>(*this, { 965, 2, 100, 10 });
    }
    root = FindEditRoot();
    for (int32_t i = 0; i < 23; ++i)
        if (buttons[i])
            buttons[i]->text = table[i].caption;
    if (stateLabel)
        stateLabel->text = "State: ";
}

void KEditMenuDialogClient::Destroyed()
{
    for (KWindowButton*& button : buttons)
        DestroyChildWindows(button);
    DestroyChildWindows(stateLabel);
}

void KEditMenuDialogClient::Notify(KWindowDialogControl* control, int32_t event)
{
    const int32_t index = IndexOfControl(buttons, control);
    if (event != CN_Clicked || index < 0 || !root)
        return;
    // Stays null for cases that set no state, and the label then keeps its previous text.
    const char* state = nullptr;
    switch (index) {
    case 0:
        // Plain selection puts away the terrain tool frames as well, where most other modes hide
        // only EF_Terrain.
        for (EditFrame frame : { EF_Terrain, EF_TerProps, EF_TerSculpt, EF_TextureList })
            root->HideFrame(frame);
        RunToolCommands({ "select" });
        state = "State: Select";
        break;
    case 1:
        root->HideFrame(EF_Terrain);
        RunToolCommands({ "select", "location" });
        state = "State: Location";
        break;
    case 2:
        root->HideFrame(EF_Terrain);
        RunToolCommands({ "select", "rotation" });
        state = "State: Rotation";
        break;
    case 3:
        root->HideFrame(EF_Terrain);
        RunToolCommands({ "select", "terrSculpt" });
        root->ShowFrame(EF_TerSculpt);
        root->ShowFrame(EF_TerProps);
        state = "State: Sculpt";
        break;
    case 4:
        // "select" and "terrPaint" are sent separately so that both frames are shown between them.
        RunToolCommands({ "select" });
        root->ShowFrame(EF_Terrain);
        root->ShowFrame(EF_TerProps);
        RunToolCommands({ "terrPaint" });
        state = "State: Paint";
        break;
    case 5:
        root->HideFrame(EF_Terrain);
        root->ShowFrame(EF_Dec);
        RunToolCommands({ "select", "terrDecoPaint" });
        state = "State: Decoration";
        break;
    case 6:
        RunToolCommands({ "select", "terrVertPaint" });
        state = "State: Decoration";
        root->ShowFrame(EF_TerProps);
        break;
    case 7:
        root->ShowFrame(EF_Shift);
        state = "CurentState:Showing Model";
        break;
    case 9:
        root->HideFrame(EF_Terrain);
        RunToolCommands({ "select", "shot" });
        state = "State: Shot";
        break;
    case 10:
        root->HideFrame(EF_Terrain);
        RunToolCommands({ "select", "loc" });
        state = "State: Loc";
        break;
    case 11:
        if (KWindowFramedWindow* map = root->Frame(EF_Map))
            map->ToggleShowWindow();
        state = "State: Map";
        break;
    case 12:
        root->ShowFrame(EF_TextureList);
        state = "State: TexList";
        break;
    case 13: root->ShowFrame(EF_SystemList); break;
    case 14: root->ShowFrame(EF_ImpTexture); break;
    case 15: root->ShowFrame(EF_ImpModel); break;
    case 16:
        root->ShowFrame(EF_Actor);
        // The actor dialog is refreshed on every opening, after its frame is shown; a missing
        // client is skipped.
        if (auto* dialog = root->Client<KEditActorDialogClient>(EF_Actor))
            dialog->Refresh();
        break;
    case 17: root->ShowFrame(EF_TerProps); break;
    case 18: {
        KEditorState* current = root->controller ? root->controller->currentState : nullptr;
        if (!current)
            break;
        // An empty selection leads to a message, made modal only if this window has a parent and
        // the message frame exists.
        if (current->selection.IsEmpty()) {
            root->ShowMessage("Error: Please selecte a actor !");
            if (parentWindow && root->Frame(EF_MessageBox))
                parentWindow->ShowModal(root->Frame(EF_MessageBox));
        } else if (auto* actor = Cast<KActor>(current->selection[0])) {
            // The name is held in a local because DestroyActor needs it while the actor itself
            // goes away. The controller forgets the actor first, and the selection is emptied last
            // so it doesn't keep a pointer to it. Only entry 0 is destroyed; if that entry is no
            // KActor, nothing changes.
            const KString fullName = actor->name;
            root->controller->ForgetObject(actor);
            root->DestroyActor(fullName);
            current->selection.Empty();
        }
        break;
    }
    case 19:
        // The entries are listed as the level has them now.
        root->ShowFrame(EF_DayTime);
        if (auto* dialog = root->Client<KEditDayTimeDialogClient>(EF_DayTime))
            dialog->RefreshList();
        break;
    case 20: root->ShowFrame(EF_ModelProps); break;
    case 21: root->SaveWorld(); break;
    case 22: root->ShowFrame(EF_PropertyList); break;
    default:
        // "Mode" has no action.
        break;
    }
    if (state && stateLabel)
        stateLabel->text = state;
}

// ---------------------------------------------------------------------------
// Show flags

void KEditShiftDialogClientWindow::Created()
{
    KWindowDialogClientWindow::Created();
    const ShowFlagBox* table = ShowFlagBoxes();
    for (int32_t i = 0; i < 10; ++i) {
        boxes[i] = MakeDialogControl<KWindowCheckBox>(*this, { table[i].x, table[i].y, 80, 20 });
        if (boxes[i]) {
            // Boxes start ticked, the state that the first click on each is taken to leave.
            boxes[i]->isChecked = true;
            boxes[i]->text = table[i].caption;
        }
    }
}

void KEditShiftDialogClientWindow::Destroyed()
{
    for (KWindowCheckBox*& box : boxes)
        DestroyChildWindows(box);
}

// The tick itself isn't read: the same word is sent whether the box was just set or cleared.
void KEditShiftDialogClientWindow::Notify(KWindowDialogControl* control, int32_t event)
{
    const int32_t index = IndexOfControl(boxes, control);
    if (event == CN_Clicked && index >= 0)
        (void)RunCommand(ShowFlagBoxes()[index].command);
}

// ---------------------------------------------------------------------------
// Minimap

void KEditMapDialogClientWindow::Created()
{
    KWindowDialogClientWindow::Created();
    map = Cast<Texture>(CreateWindow(&Texture::StaticClass(), { 0, 0, 208, 208 }, nullptr));
    if (!map)
        return;
    map->texture = Cast<KTexture>(FindObjectByPath("system.minmap"));
    // The texture rectangle is taken from the texture's own size, so the whole picture is used; if
    // the lookup fails it is left alone.
    if (map->texture)
        map->texRect = { 0, 0, map->texture->uSize, map->texture->vSize };
    // Paint and Click reach the controller through this root, and Click refuses to act unless
    // isMinimap is set.
    map->root = FindEditRoot();
    map->isMinimap = true;
}

void KEditMapDialogClientWindow::Destroyed()
{
    DestroyChildWindows(map);
}

// Gives the pixel size of one level sector, rounded down: 208 pixels over 16 sectors make 13. On
// false the outputs may be unset or zero, so callers must not divide by them.
bool Texture::CellSize(int32_t& cellWidth, int32_t& cellHeight) const
{
    // Without a grid, or one finer than the window, no cell can be mapped.
    if (sectorsX <= 0 || sectorsY <= 0 || sectorSize <= 0)
        return false;
    cellWidth = (region.x + region.width) / sectorsX;
    cellHeight = (region.y + region.height) / sectorsY;
    return cellWidth > 0 && cellHeight > 0;
}

void Texture::Paint(KCanvas* canvas, KPoint point)
{
    KWindowTexture::Paint(canvas, point);
    KEditorController* controller = root ? root->controller : nullptr;
    KLevel* level = controller ? controller->level : nullptr;
    // Zeroing the grid makes CellSize fail, so a click after the level is gone can't use its old
    // dimensions.
    if (!level) {
        sectorsX = sectorsY = sectorSize = 0;
        return;
    }
    sectorsX = level->width;
    sectorsY = level->length;
    // The fraction is dropped, so a zone size below 1 becomes 0 and is turned away by CellSize
    // before the divisions below.
    sectorSize = int32_t(level->zoneSize);
    int32_t cellWidth = 0, cellHeight = 0;
    if (!CellSize(cellWidth, cellHeight))
        return;
    const KVector& camera = controller->camLocation;
    // World origin maps to the middle of the grid, hence the added half count. With 16 sectors of
    // size 1000, 13 pixel cells and camera x 2500, this is (2.5 + 8) * 13 = 136.5, cut to 136.
    markerX = int32_t(std::trunc((camera.x / float(sectorSize) + float(sectorsX / 2)) * float(cellWidth)));
    markerY = int32_t(std::trunc((camera.y / float(sectorSize) + float(sectorsY / 2)) * float(cellHeight)));
    // A red square of 3 by 3 pixels whose top left corner, not its centre, is the camera position.
    lastMarker = { region.x + markerX, region.y + markerY, region.x + markerX + 3, region.y + markerY + 3 };
    canvas->DrawTile(lastMarker, nullptr, { 1, 0, 0, 1 }, 0, 0, 1, 1, kSkinAlphaBlend, false, false);
}

// Moves the camera to the clicked sector, using the grid stored by the last Paint. Returns false,
// leaving the camera alone, when this isn't the minimap or no grid is usable.
bool Texture::Click(KPoint point)
{
    int32_t cellWidth = 0, cellHeight = 0;
    KEditorController* controller = root ? root->controller : nullptr;
    if (!isMinimap || !controller || !CellSize(cellWidth, cellHeight))
        return false;
    const KPoint mouse = GetMouseXY();
    // Whole cells only, so the camera lands on a sector's low edge, not on the exact point. In the
    // example from Paint, mouse x 136 gives cell 10 and camera x (10 - 8) * 1000 = 2000.
    const int32_t cellX = mouse.x / cellWidth;
    const int32_t cellY = mouse.y / cellHeight;
    // The halving must match the one in Paint, integer division included, or the marker would
    // appear away from the clicked cell when the count is odd. Camera height is left as it was.
    controller->camLocation.x = float(sectorSize * (cellX - sectorsX / 2));
    controller->camLocation.y = float((cellY - sectorsY / 2) * sectorSize);
    return true;
}
