/*
 * Runs four editor dialogs: a property viewer with a Back history, a searchable actor list in
 * pages, the level's day-time entries, and a resource list that deletes and saves. Each looks up
 * the edit root in Created and reaches the level through the root's controller when needed, so a
 * missing root, controller or level must be expected at every use. Input arrives in Notify, which
 * updates the dialog's state and then redraws the controls from it. Changes go straight into the
 * level or controller, or out as text commands.
 */
#include "KEditListDialogs.h"

#include "EditDialogControls.h"
#include "KActor.h"
#include "KConfig.h"
#include "KEditCommands.h"
#include "KEditUIRoot.h"
#include "KEditWindows.h"
#include "KEditorController.h"
#include "KEditorState.h"
#include "KExecHandler.h"
#include "KGeom.h"
#include "KLevel.h"
#include "KObjectManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Null when any link of the chain is missing. Asked anew at each use rather than stored, so the
// dialogs follow the controller when its level changes.
KLevel* EditLevelOf(KEditUIRoot* root)
{
    return root && root->controller ? root->controller->level : nullptr;
}

// The message box over the dialog's own frame.
void ShowListDialogMessage(KEditUIRoot* root, KWindow& dialog, const KString& text)
{
    if (!root)
        return;
    // The text is set before the box is shown; without a parent frame it is set but the box isn't
    // opened here.
    root->ShowMessage(text);
    KWindow* box = root->Frame(EF_MessageBox);
    if (dialog.parentWindow && box)
        dialog.parentWindow->ShowModal(box);
}

void HideListDialogFrame(KWindow& dialog)
{
    if (dialog.parentWindow)
        dialog.parentWindow->HideWindow();
}

// Emptied to one empty item.
void ResetListCombo(KWindowComboControl* combo)
{
    if (!combo)
        return;
    combo->Clear();
    if (combo->list)
        combo->list->AddItem({}, {});
}

} // namespace

// ---------------------------------------------------------------------------
// Property list

void KEditPropertyListDialogClient::Created()
{
    KWindowDialogClientWindow::Created();
    levelButton = MakeDialogControl<KWindowAutoButton>(*this, { 5, 10, 50, 20 });
    clientButton = MakeDialogControl<KWindowAutoButton>(*this, { 75, 10, 40, 20 });
    terrainButton = MakeDialogControl<KWindowAutoButton>(*this, { 125, 10, 50, 20 });
    backButton = MakeDialogControl<KWindowAutoButton>(*this, { 200, 10, 50, 20 });
    exportButton = MakeDialogControl<KWindowAutoButton>(*this, { 255, 10, 50, 20 });
    pathEdit = MakeDialogControl<KWindowEditBox>(*this, { 5, 35, 330, 20 });
    grid = MakeDialogControl<KWindowListBoxControl>(*this, { 0, 70, 340, 435 });
    root = FindEditRoot();
    // Needs the controls made above, whose captions it sets.
    Reset();
}

void KEditPropertyListDialogClient::Destroyed()
{
    DestroyChildWindows(levelButton, clientButton, terrainButton, backButton, exportButton, pathEdit, grid);
    history.clear();
}

void KEditPropertyListDialogClient::WindowShown()
{
    KWindowDialogClientWindow::WindowShown();
    Reset();
}

void KEditPropertyListDialogClient::WindowHidden()
{
    KWindowDialogClientWindow::WindowHidden();
    // The history lasts for one showing of the dialog, so Back has nothing to return to right
    // after the next one.
    history.clear();
}

void KEditPropertyListDialogClient::Reset()
{
    if (levelButton)
        levelButton->text = "CurLevel";
    if (clientButton)
        clientButton->text = " None ";
    if (terrainButton)
        terrainButton->text = "CurTerInfo";
    if (backButton)
        backButton->text = " Back ";
    if (exportButton)
        exportButton->text = "ExportToMax";
    if (pathEdit)
        pathEdit->SetText({});
    // The grid lets go of its object, so a newly shown dialog starts without one.
    if (grid)
        grid->ClearObject();
}

// Sets box, current path and grid together. It doesn't touch the history, so a step that Back
// should undo must push the old path itself.
void KEditPropertyListDialogClient::ShowObject(const KString& path)
{
    if (pathEdit)
        pathEdit->SetText(path);
    currentPath = path;
    if (grid)
        grid->SetObjectByPath(path.Text());
}

void KEditPropertyListDialogClient::ShowTerrainInfo()
{
    KLevel* level = EditLevelOf(root);
    // Passed as an object, not by path; the caller sets the path box.
    if (grid)
        grid->SetObject(level ? level->terrainInfo : nullptr);
}

void KEditPropertyListDialogClient::ExportSelectedMesh()
{
    KEditorState* state = root && root->controller ? root->controller->currentState : nullptr;
    if (!state || state->selection.IsEmpty())
        return;
    // Only the first selected object counts. If it isn't an actor, or has no geom, nothing is
    // exported.
    auto* actor = Cast<KActor>(state->selection[0]);
    if (actor && actor->geom)
        (void)RunCommand((KString("exportMeshToObj ") + actor->geom->name.Text()).Text());
}

// Typing a path or double-clicking an object's row is a step that Back can undo; the buttons
// change what is shown without adding to the history.
void KEditPropertyListDialogClient::Notify(KWindowDialogControl* control, int32_t event)
{
    if (control == pathEdit && event == CN_EnterPressed) {
        const KString text = pathEdit->GetText();
        if (text.IsEmpty())
            return;
        if (grid)
            grid->SetObjectByPath(text.Text());
        // The path being left is pushed before the new one replaces it: going from "a" to "b"
        // pushes "a", which Back then shows.
        history.push_back(currentPath);
        currentPath = text;
    } else if (control == grid && event == CN_DoubleClicked) {
        const KString text = grid->GetSelectedText();
        // A row whose text is no object's path, such as a plain value, is left alone and doesn't
        // reach the history.
        if (text.IsEmpty() || !FindObjectByPath(text.Text()))
            return;
        history.push_back(currentPath);
        currentPath = text;
        if (pathEdit)
            pathEdit->SetText(text);
    } else if (event != CN_Clicked) {
        // Enter and double clicks are handled above because this line turns away whatever isn't a
        // click.
        return;
    } else if (control == clientButton) {
        ShowObject("none.KCLIENT");
    } else if (control == levelButton) {
        if (pathEdit)
            pathEdit->SetText("world.KLEVEL");
        if (grid)
            grid->SetObject(EditLevelOf(root));
        // The grid got the level as a pointer, but this path goes on the history with the next
        // step, and Back then looks it up by its text.
        currentPath = "world.KLEVEL";
    } else if (control == terrainButton) {
        ShowTerrainInfo();
        if (pathEdit)
            pathEdit->SetText({});
    } else if (control == backButton) {
        if (history.empty())
            return;
        const KString path = history.back();
        // The entry is copied out before it is popped. The path being left isn't stored, so there
        // is no way forward again.
        history.pop_back();
        if (pathEdit)
            pathEdit->SetText(path);
        // An empty entry has no object to look up and brings up the terrain info instead.
        if (path.IsEmpty())
            ShowTerrainInfo();
        else if (grid)
            grid->SetObjectByPath(path.Text());
        currentPath = path;
    } else if (control == exportButton) {
        ExportSelectedMesh();
    }
}

// ---------------------------------------------------------------------------
// Actor list

void KEditActorListDialogClient::Created()
{
    KWindowDialogClientWindow::Created();
    searchEdit = MakeDialogControl<KWindowEditBox>(*this, { 5, 5, 175, 20 });
    searchButton = MakeDialogControl<KWindowAutoButton>(*this, { 185, 5, 50, 20 });
    actorList = MakeDialogControl<KWindowListBox>(*this, { 5, 30, 250, 195 });
    pageLabel = MakeDialogControl<KWindowLabelControl>(*this, { 185, 235, 70, 20 });
    refreshButton = MakeDialogControl<KWindowAutoButton>(*this, { 80, 255, 50, 20 });
    previousButton = MakeDialogControl<KWindowAutoButton>(*this, { 140, 255, 50, 20 });
    nextButton = MakeDialogControl<KWindowAutoButton>(*this, { 200, 255, 50, 20 });
    root = FindEditRoot();
    Reset();
}

void KEditActorListDialogClient::Destroyed()
{
    DestroyChildWindows(searchEdit, searchButton, actorList, pageLabel, refreshButton, previousButton, nextButton);
    actors.Destroy();
}

void KEditActorListDialogClient::WindowShown()
{
    KWindowDialogClientWindow::WindowShown();
    Reset();
}

void KEditActorListDialogClient::Reset()
{
    if (searchButton)
        searchButton->text = "\xcb\xd1 \xcb\xf7";
    if (refreshButton)
        refreshButton->text = "\xcb\xa2 \xd0\xc2";
    if (previousButton)
        previousButton->text = "\xc9\xcf\xd2\xbb\xd2\xb3";
    if (nextButton)
        nextButton->text = "\xcf\xc2\xd2\xbb\xd2\xb3";
    // Pages count from 1 and hold 20 names. The list stays blank until a search, a refresh or a
    // page button fills it.
    pageSize = 20;
    currentPage = 1;
    if (actorList)
        actorList->Clear();
    if (pageLabel)
        pageLabel->text = KString();
    if (searchEdit)
        searchEdit->SetText({});
}

void KEditActorListDialogClient::Collect()
{
    // Emptied before the level is asked for, so without a level the old actors don't linger.
    actors.Empty();
    KLevel* level = EditLevelOf(root);
    if (!level)
        return;
    // Takes the actors within the level's validateRadius of the camera, not the whole level, so a
    // refresh after moving the camera can give another list. The controller needs no test here:
    // without one there would be no level.
    level->GetActorsInSphere(root->controller->camLocation, level->validateRadius, nullptr, nullptr, &actors);
    // Stable, as the neighbour-swap passes it stands for.
    std::stable_sort(actors.begin(), actors.end(), [](const KActor* a, const KActor* b) {
        // Compares bytes, so capitals come before small letters: "Zed" stands before "arch".
        return std::strcmp(a->name.Text(), b->name.Text()) < 0;
    });
}

// Narrows the actors already held, so filtering twice keeps those that match both texts. The match
// is case-sensitive and at any place in the name. An empty text keeps all of them.
void KEditActorListDialogClient::Filter(const KString& text)
{
    if (!text.IsEmpty()) {
        KArray<KActor*> kept;
        for (KActor* actor : actors)
            if (std::strstr(actor->name.Text(), text.Text()))
                kept.Push(actor);
        // The matches are gathered apart, so the array isn't changed while it is being walked.
        actors = kept;
    }
    RecountPages();
}

void KEditActorListDialogClient::RecountPages()
{
    // Rounds up: 41 actors at 20 a page give (41 + 19) / 20 = 3 pages, 40 give 59 / 20 = 2, and
    // none give 0. The test keeps a zero page size from being a divisor.
    pageCount = pageSize > 0 ? (actors.Count() + pageSize - 1) / pageSize : 0;
}

// Clears the list before any check, so a page that doesn't exist shows as blank. It recounts the
// pages too, so a label written afterwards has the right total.
void KEditActorListDialogClient::ShowPage(int32_t n)
{
    if (actorList)
        actorList->Clear();
    RecountPages();
    if (!actorList || actors.IsEmpty() || n < 1)
        return;
    // Page 3 of 41 actors starts at index 20 * 2 = 40 and stops at min(41, 60) = 41, so it shows
    // one name. A page past the end starts beyond this limit and the loop doesn't run.
    const int32_t last = std::min(actors.Count(), pageSize * n);
    for (int32_t i = pageSize * (n - 1); i < last; ++i)
        actorList->AddItem(actors[i]->name, actors[i]->name);
}

void KEditActorListDialogClient::LabelPage()
{
    if (pageLabel)
        pageLabel->text = FormatScratch("%d/%d", currentPage, pageCount);
}

void KEditActorListDialogClient::ShowFirstPage()
{
    currentPage = 1;
    ShowPage(1);
    // Written apart from LabelPage so that an empty result reads "0/0", though the current page is
    // 1.
    if (pageLabel)
        pageLabel->text = FormatScratch("%d/%d", pageCount ? 1 : 0, pageCount);
}

// Turns the camera towards the actor, moves it near and selects the actor. The object is looked up
// again by name instead of through the collected pointers, as it may have gone since the list was
// filled.
void KEditActorListDialogClient::PickActor(const KString& fullName)
{
    KEditorController* controller = root ? root->controller : nullptr;
    if (!controller)
        return;
    KObject* found = fullName.IsEmpty() ? nullptr : FindObjectByPath(fullName.Text());
    auto* actor = Cast<KActor>(found);
    // Set before the checks, so a failed pick clears the earlier focus.
    controller->focusActor = actor;
    if (!found) {
        ShowListDialogMessage(root, *this,
                              "\xb4\xed\xce\xf3\xa3\xba\xb8\xc3" "Actor"
                              "\xd2\xd1\xbe\xad\xb2\xbb\xb4\xe6\xd4\xda\xa3\xac\xc7\xeb\xd6\xd8\xd0\xc2\xcb\xa2\xd0\xc2");
        return;
    }
    // An object that exists but isn't an actor ends the pick without a message.
    if (!actor)
        return;
    KVector d = actor->location - controller->camLocation;
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // A camera exactly on the actor has no direction to it; the x axis is taken instead, which
    // avoids dividing by zero.
    if (length == 0)
        d = { 1, 0, 0 };
    else
        d = { d.x / length, d.y / length, d.z / length };
    // Turns radians into the whole-number units of camRotation. An actor straight along +y has a
    // yaw of atan2(1, 0) = 1.5708 radians; times this factor that is 16383.7, which the cast cuts
    // to 16383.
    constexpr double kUnitsPerRadian = 10430.2191955273610;
    // The sign of z is turned, so an actor below the camera gives a positive pitch. The second
    // argument is the horizontal length, never negative, which keeps the angle within a quarter
    // turn either way.
    controller->camRotation.pitch =
        int32_t(std::atan2(double(-d.z), std::sqrt(double(d.x) * d.x + double(d.y) * d.y)) * kUnitsPerRadian);
    controller->camRotation.yaw = int32_t(std::atan2(double(d.y), double(d.x)) * kUnitsPerRadian);
    controller->camRotation.roll = 0;
    // The camera stands five bounding radii from the actor's location, back along the line it
    // looks down: a radius of 2 puts it 10 units away. As it stays on that line, the rotation set
    // above still points at the actor.
    const float back = 5 * actor->boundSphere.radius;
    controller->camLocation = { actor->location.x - d.x * back, actor->location.y - d.y * back,
                                actor->location.z - d.z * back };
    // The camera has jumped rather than travelled, so the level's streaming is updated for the new
    // place right away.
    if (controller->level)
        controller->level->UpdateStreaming(controller->camLocation, false);
    // Adds the actor to the selection without clearing what was selected before.
    if (controller->currentState)
        controller->currentState->selection.Push(actor);
}

void KEditActorListDialogClient::Notify(KWindowDialogControl* control, int32_t event)
{
    if (control == searchEdit && event == CN_EnterPressed) {
        const KString text = searchEdit->GetText();
        if (text.IsEmpty())
            return;
        // Enter filters the actors already collected, while the search button below collects them
        // afresh first. So Enter can narrow an earlier result but can't widen it.
        Filter(text);
        ShowFirstPage();
    } else if (control == actorList && event == CN_DoubleClicked) {
        PickActor(actorList->GetSelectedText());
    } else if (event != CN_Clicked) {
        return;
    } else if (control == searchButton) {
        const KString text = searchEdit ? searchEdit->GetText() : KString();
        if (text.IsEmpty())
            return;
        Collect();
        Filter(text);
        ShowFirstPage();
    } else if (control == refreshButton) {
        if (pageLabel)
            pageLabel->text = KString();
        // Collects without a filter, which drops an earlier search. ShowFirstPage then recounts
        // the pages and writes the label.
        Collect();
        ShowFirstPage();
    } else if (control == previousButton) {
        currentPage = std::max(currentPage - 1, 1);
        ShowPage(currentPage);
        LabelPage();
    } else if (control == nextButton) {
        // Stays on the last page. With no actors pageCount is 0, so the current page becomes 0,
        // ShowPage draws nothing and the label reads "0/0"; the previous button brings it back to
        // 1.
        currentPage = std::min(currentPage + 1, pageCount);
        ShowPage(currentPage);
        LabelPage();
    }
}

// ---------------------------------------------------------------------------
// Day-time entries

namespace {

// Places one value box and its label; both lie at the same y.
struct DayTimeBox {
    const char* label;
    int32_t labelX, labelWidth, editX, editWidth, y;
};

// The value boxes and the labels before them; the colour rows' first label
// carries the colour's name and "R:".
const DayTimeBox* DayTimeBoxes()
{
    // The position here is the index into the dialog's labels and values. Three single boxes come
    // first, then the three angles, then seven colour rows of four: 3 + 3 + 28 = 34. Moving a row
    // moves its meaning for IsDayTimeAngleBox too.
    static const DayTimeBox boxes[KEditDayTimeDialogClient::kValueCount] = {
        { "Scale:", 5, 50, 60, 100, 30 },
        { "FogStart:", 165, 75, 245, 100, 30 },
        { "FogEnd:", 350, 60, 415, 100, 30 },
        { "SunLightRot: pitch:", 5, 155, 185, 50, 55 },
        { "yaw:", 240, 40, 285, 50, 55 },
        { "roll:", 340, 45, 390, 50, 55 },
#define K_DAYTIME_COLOUR_ROW(name, y) \
    { name, 5, 140, 185, 50, y }, { "G:", 240, 30, 285, 50, y }, { "B:", 340, 30, 390, 50, y }, \
        { "A:", 445, 30, 480, 50, y }
        K_DAYTIME_COLOUR_ROW("CloudColor:       R:", 80),
        K_DAYTIME_COLOUR_ROW("CloudAmb:         R:", 105),
        K_DAYTIME_COLOUR_ROW("FogColor:         R:", 130),
        K_DAYTIME_COLOUR_ROW("AmbientColor:     R:", 155),
        K_DAYTIME_COLOUR_ROW("SkyColor:         R:", 180),
        K_DAYTIME_COLOUR_ROW("SunLightColor:    R:", 205),
        K_DAYTIME_COLOUR_ROW("SunLightSpecColor:R:", 230),
#undef K_DAYTIME_COLOUR_ROW
    };
    return boxes;
}

// The pitch, yaw and roll boxes hold whole numbers.
bool IsDayTimeAngleBox(int32_t index)
{
    // Indices 3, 4 and 5, right after the scale and the two fog distances.
    return index >= 3 && index < 6;
}

// The entry index a "DayTimeInfo%02d" item names, or -1.
int32_t DayTimeEntryIndex(const KString& item)
{
    int32_t index = -1;
    char rest = 0;
    // The trailing %c must find nothing: "DayTimeInfo03" converts one value and gives 3, while
    // "DayTimeInfo03x" converts two and is refused. A negative number gets through, so the caller
    // must still check the range.
    if (std::sscanf(item.Text(), "DayTimeInfo%d%c", &index, &rest) != 1)
        return -1;
    return index;
}

} // namespace

void KEditDayTimeDialogClient::Created()
{
    KWindowDialogClientWindow::Created();
    entryCombo = MakeDialogControl<KWindowComboControl>(*this, { 5, 5, 200, 20 });
    addButton = MakeDialogControl<KWindowAutoButton>(*this, { 210, 5, 50, 20 });
    deleteButton = MakeDialogControl<KWindowAutoButton>(*this, { 265, 5, 50, 20 });
    const DayTimeBox* boxes = DayTimeBoxes();
    // Runs down the box table, so a label and its value share one index; Destroyed relies on the
    // same pairing.
    for (int32_t i = 0; i < kValueCount; ++i) {
        const DayTimeBox& box = boxes[i];
        labels[i] = MakeDialogControl<KWindowLabelControl>(*this, { box.labelX, box.y, box.labelWidth, 20 });
        values[i] = MakeDialogControl<KWindowEditBox>(*this, { box.editX, box.y, box.editWidth, 20 });
        if (labels[i])
            labels[i]->text = box.label;
    }
    okButton = MakeDialogControl<KWindowAutoButton>(*this, { 265, 255, 50, 20 });
    if (addButton)
        addButton->text = " Add ";
    if (deleteButton)
        deleteButton->text = " Delete ";
    if (okButton)
        okButton->text = " OK ";
    root = FindEditRoot();
    // Reads the level through the root and fills the combo, so both must be set by now.
    RefreshList();
}

void KEditDayTimeDialogClient::Destroyed()
{
    DestroyChildWindows(entryCombo, addButton, deleteButton, okButton);
    for (int32_t i = 0; i < kValueCount; ++i)
        DestroyChildWindows(labels[i], values[i]);
}

// Rebuilds the combo from the level's entries. The items are named by position, so after a delete
// the later entries move up and take new names.
void KEditDayTimeDialogClient::RefreshList()
{
    if (!entryCombo)
        return;
    entryCombo->Clear();
    KLevel* level = EditLevelOf(root);
    const int32_t count = level ? level->daySlice.Count() : 0;
    if (!entryCombo->list)
        return;
    if (count == 0) {
        entryCombo->list->AddItem({}, {});
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        // Index 3 becomes "DayTimeInfo03". The delete button reads the index back from this text,
        // so this format and DayTimeEntryIndex must change together.
        const KString item = FormatScratch("DayTimeInfo%02d", i);
        entryCombo->list->AddItem(item, item);
    }
    // Puts the last entry in the edit box, so an entry just added is the one shown and the one
    // Delete would take.
    SetChildEditText(entryCombo, entryCombo->GetItemText(count - 1));
}

void KEditDayTimeDialogClient::Notify(KWindowDialogControl* control, int32_t event)
{
    if (event != CN_Clicked)
        return;
    KLevel* level = EditLevelOf(root);
    if (control == addButton) {
        // Adds only to a level that already has an entry; otherwise the click does nothing.
        if (!level || level->daySlice.IsEmpty())
            return;
        // The boxes show the new entry's start in their own format: "0" for angles and "0.000000"
        // for the rest.
        for (int32_t i = 0; i < kValueCount; ++i)
            if (values[i])
                values[i]->SetText(IsDayTimeAngleBox(i) ? FormatScratch("%d", 0) : FormatScratch("%f", 0.0));
        level->daySlice.Push(DayTimeInfo {});
        RefreshList();
    } else if (control == deleteButton) {
        if (!level)
            return;
        // The last entry can't be deleted, so this button never empties the list.
        if (level->daySlice.Count() == 1) {
            ShowListDialogMessage(root, *this, "Error: Don't delete daytimeinfo again!");
            return;
        }
        const int32_t index = DayTimeEntryIndex(GetChildEditText(entryCombo));
        // The combo's text can be empty or name no entry; then nothing is removed and the list is
        // just rebuilt.
        if (index >= 0 && index < level->daySlice.Count())
            level->daySlice.RemoveN(index, 1);
        RefreshList();
    } else if (control == okButton) {
        HideListDialogFrame(*this);
        KString levelName;
        // The package to save is named by the configuration, not taken from the level object in
        // use.
        GetConfigString("Zenthor", "Level", levelName);
        RunSaveCommand(levelName);
    }
}

// ---------------------------------------------------------------------------
// Resource list

namespace {

// Ties a check box to what it lists: the text that package names must contain, and the kind number
// for FillObjectList.
struct ResourceKind {
    const char* caption;
    const char* packagePrefix;
    int32_t objectKind;
};

const ResourceKind* ResourceKinds()
{
    // The row is the check box's index, which differs from the object kind: the second row, index
    // 1, lists kind 7.
    static const ResourceKind kinds[4] = {
        { " Model    List", "sm", 1 },
        { " Material List", "mtl_", 7 },
        { " Texture  List", "tex_", 0 },
        { " Actor    List", "", 2 },
    };
    return kinds;
}

} // namespace

void KEditSystemListDialogClient::Created()
{
    KWindowDialogClientWindow::Created();
    for (int32_t i = 0; i < 4; ++i)
        kindBoxes[i] = MakeDialogControl<KWindowCheckBox>(*this, { 10, 5 + 25 * i, 115, 20 });
    packageLabel = MakeDialogControl<KWindowLabelControl>(*this, { 10, 105, 120, 20 });
    packageCombo = MakeDialogControl<KWindowComboControl>(*this, { 135, 105, 200, 20 });
    objectLabel = MakeDialogControl<KWindowLabelControl>(*this, { 10, 130, 120, 20 });
    objectCombo = MakeDialogControl<KWindowComboControl>(*this, { 135, 130, 200, 20 });
    deleteButton = MakeDialogControl<KWindowAutoButton>(*this, { 50, 155, 70, 20 });
    saveButton = MakeDialogControl<KWindowAutoButton>(*this, { 150, 155, 70, 20 });
    closeButton = MakeDialogControl<KWindowAutoButton>(*this, { 250, 155, 70, 20 });
    root = FindEditRoot();
    Reset();
}

void KEditSystemListDialogClient::Destroyed()
{
    DestroyChildWindows(kindBoxes[0], kindBoxes[1], kindBoxes[2], kindBoxes[3], packageLabel, packageCombo,
                        objectLabel, objectCombo, deleteButton, saveButton, closeButton);
}

// Each showing starts with no kind chosen and both combos blank.
void KEditSystemListDialogClient::WindowShown()
{
    KWindowDialogClientWindow::WindowShown();
    Reset();
}

void KEditSystemListDialogClient::Reset()
{
    const ResourceKind* kinds = ResourceKinds();
    for (int32_t i = 0; i < 4; ++i)
        if (kindBoxes[i]) {
            kindBoxes[i]->text = kinds[i].caption;
            kindBoxes[i]->isChecked = false;
        }
    // The fourth box is made but kept hidden, and the loops in CheckedKind and Notify stop at
    // three to match.
    if (kindBoxes[3])
        kindBoxes[3]->HideWindow();
    if (packageLabel)
        packageLabel->text = "Package name :";
    if (objectLabel)
        objectLabel->text = "Object  name :";
    if (deleteButton)
        deleteButton->text = " Delete ";
    if (saveButton)
        saveButton->text = "  Save  ";
    if (closeButton)
        closeButton->text = " Close  ";
    ResetListCombo(packageCombo);
    ResetListCombo(objectCombo);
}

// Gives the row in ResourceKinds, or -1 while no kind is chosen, as after Reset.
int32_t KEditSystemListDialogClient::CheckedKind() const
{
    for (int32_t i = 0; i < 3; ++i)
        if (kindBoxes[i] && kindBoxes[i]->isChecked)
            return i;
    return -1;
}

// Lists the objects of the package named in the combo. Without a chosen kind the object list stays
// as it is.
void KEditSystemListDialogClient::FillObjects(int32_t kind)
{
    if (kind >= 0)
        FillObjectList(objectCombo, GetChildEditText(packageCombo), ResourceKinds()[kind].objectKind);
}

void KEditSystemListDialogClient::Notify(KWindowDialogControl* control, int32_t event)
{
    for (int32_t i = 0; i < 3; ++i) {
        if (control != kindBoxes[i] || event != CN_Clicked)
            continue;
        // The boxes are one choice: a click never leaves none chosen.
        if (!kindBoxes[i]->isChecked) {
            kindBoxes[i]->isChecked = true;
            return;
        }
        for (int32_t other = 0; other < 3; ++other)
            if (other != i && kindBoxes[other])
                kindBoxes[other]->isChecked = false;
        // The packages come first, because FillObjects reads its package from that combo.
        FillPackageList(packageCombo, ResourceKinds()[i].packagePrefix);
        FillObjects(i);
        return;
    }
    if (control == packageCombo && event == CN_ValueChanged) {
        // An emptied package box leaves the object list unchanged.
        if (!GetChildEditText(packageCombo).IsEmpty())
            FillObjects(CheckedKind());
        return;
    }
    if (event != CN_Clicked)
        return;
    const KString package = GetChildEditText(packageCombo);
    if (control == deleteButton) {
        const KString object = GetChildEditText(objectCombo);
        if (package.IsEmpty() || object.IsEmpty()) {
            ShowListDialogMessage(root, *this, "Error: The name of Object  or Package is null !");
            return;
        }
        const int32_t kind = CheckedKind();
        // Without a chosen kind nothing is deleted, since the list couldn't be refilled
        // afterwards.
        if (kind < 0)
            return;
        RunDeleteCommand(object);
        // Reads the package again, so the list shows what is left after the command. Saving the
        // package is a click of its own.
        FillObjects(kind);
    } else if (control == saveButton) {
        if (!package.IsEmpty())
            RunSaveCommand(package);
    } else if (control == closeButton) {
        HideListDialogFrame(*this);
    }
}
