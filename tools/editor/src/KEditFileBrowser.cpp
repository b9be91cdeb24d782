/*
 * Lets the user walk folders, choose a file and hand it to the dialog that asked, and runs the
 * texture import dialog, which is one such asker. An asker sets EditResourceKind and then shows
 * the browser modally over its frame. The browser keeps its place as a pattern ending in "*" and
 * stacks the earlier ones for Back. Select looks the kind up, checks the file's extension and
 * passes name and path on through EditFileReceiver. The texture dialog puts them in its boxes,
 * from which Import builds the commands.
 */
#include "KEditFileBrowser.h"

#include "EditDialogControls.h"
#include "KEditCommands.h"
#include "KEditWindows.h"
#include "KPlatform.h"

#include <cstring>

namespace {

// A name with a point is a file.
bool IsBrowserFileName(const KString& name)
{
    return std::strchr(name.Text(), '.') != nullptr;
}

// Folders, and the files the editor can import.
bool IsBrowsableEntry(const KString& name)
{
    if (!IsBrowserFileName(name))
        return true;
    // The search is case-sensitive, so both spellings are listed; a mixed one such as ".Bmp" stays
    // out.
    for (const char* extension : { ".bmp", ".tga", ".BMP", ".TGA", ".geo", ".GEO" })
        if (std::strstr(name.Text(), extension))
            return true;
    return false;
}

// Who takes a chosen file, by EditResourceKind: the dialogs and whether
// they want a model rather than an image.
struct EditFileAsker {
    const char* kind;
    // EF_Count marks an unused slot and must be skipped before indexing the root's clients.
    EditFrame frames[2];
    bool model;
};

// Null for a kind without a row; Select then gives the file to nobody.
const EditFileAsker* FindFileAsker(const KString& kind)
{
    static const EditFileAsker askers[] = {
        { "Phong", { EF_PhongProps, EF_Count }, false },
        { "Subsurface", { EF_SubProps, EF_Count }, false },
        { "Fur", { EF_FurProps, EF_Count }, false },
        { "Anisotropic", { EF_AnisProps, EF_Count }, false },
        { "Model", { EF_Model, EF_ImpModel }, true },
        { "Texture", { EF_ImpTexture, EF_Count }, false },
    };
    for (const EditFileAsker& asker : askers)
        if (kind == asker.kind)
            return &asker;
    return nullptr;
}

// The open frame that shows this one modally, if any; a closed dialog may
// still name it from an earlier opening.
KWindow* ModalOwnerOf(KEditUIRoot* root, KWindow* shown)
{
    if (!root || !shown)
        return nullptr;
    for (KWindow* frame : root->frames)
        if (frame && frame->isVisible && frame->modalWindow == shown)
            return frame;
    return nullptr;
}

// The pattern's folder: all but its closing "*".
KString PatternFolder(const KString& pattern)
{
    // Cuts the last character whatever it is: "C:\game\*" gives "C:\game\". The empty case is
    // apart because its length less one would be negative.
    return pattern.IsEmpty() ? KString() : KString(pattern.Text(), pattern.Length() - 1);
}

} // namespace

bool IsModelFileName(const KString& path)
{
    return path.Find(".geo") >= 0 || path.Find(".GEO") >= 0;
}

void KEditT_ImportDialogClient::Created()
{
    KWindowDialogClientWindow::Created();
    nameLabel = MakeDialogControl<KWindowLabelControl>(*this, { 5, 5, 100, 20 });
    nameEdit = MakeDialogControl<KWindowEditBox>(*this, { 105, 5, 205, 20 });
    openButton = MakeDialogControl<KWindowAutoButton>(*this, { 315, 5, 35, 20 });
    entryList = MakeDialogControl<KWindowListBox>(*this, { 5, 30, 350, 200 });
    selectButton = MakeDialogControl<KWindowAutoButton>(*this, { 5, 260, 100, 20 });
    backButton = MakeDialogControl<KWindowAutoButton>(*this, { 110, 260, 100, 20 });
    root = FindEditRoot();
    // Last, because it fills the controls made above and reads the first listing.
    Reset();
}

void KEditT_ImportDialogClient::Destroyed()
{
    DestroyChildWindows(nameLabel, nameEdit, openButton, entryList, selectButton, backButton);
}

void KEditT_ImportDialogClient::Reset()
{
    if (nameLabel)
        nameLabel->text = "FileName:";
    if (openButton)
        openButton->text = "Open";
    if (selectButton)
        selectButton->text = " Select ";
    if (backButton)
        backButton->text = "  Back  ";
    currentPattern = KString(GetModuleDir()) + "*";
    if (nameEdit)
        nameEdit->SetText(currentPattern);
    if (entryList)
        entryList->Clear();
    entries.clear();
    for (const KString& name : ListDirectory(currentPattern.Text(), true, true)) {
        // The entries take every name found, while the list box gets just folders and importable
        // files.
        entries.push_back(name);
        if (entryList && IsBrowsableEntry(name))
            entryList->AddItem(name, name);
    }
}

// Replaces the entries and the list only when the pattern finds something. Otherwise both stay and
// false is returned, so a caller that wants a blank list must clear it first.
bool KEditT_ImportDialogClient::ListPattern(const KString& pattern)
{
    const KArray<KString> names = ListDirectory(pattern.Text(), true, true);
    if (names.IsEmpty())
        return false;
    entries.assign(names.begin(), names.end());
    if (entryList) {
        entryList->Clear();
        for (const KString& name : entries)
            entryList->AddItem(name, name);
    }
    return true;
}

void KEditT_ImportDialogClient::OpenFolder(const KString& folder)
{
    if (nameEdit) {
        // The box text and the pattern go on separate stacks before either changes, so that Back
        // can restore both.
        nameHistory.push_back(nameEdit->GetText());
        nameEdit->SetText(folder);
    }
    patternHistory.push_back(currentPattern);
    // The folder's own entries: its name alone as a pattern would list only
    // the folder itself.
    currentPattern = PatternFolder(currentPattern) + folder.Text() + "\\*";
    if (entryList)
        entryList->Clear();
    // An empty folder shows one empty item, which Notify ignores when it is chosen.
    if (!ListPattern(currentPattern) && entryList)
        entryList->AddItem({}, {});
}

// A choice in the list either enters a folder or records a file; the three buttons go back, list a
// typed pattern or confirm the choice.
void KEditT_ImportDialogClient::Notify(KWindowDialogControl* control, int32_t event)
{
    if (control == entryList && event == CN_ValueChanged) {
        const KString selected = entryList->GetSelectedText();
        if (selected.IsEmpty())
            return;
        if (!IsBrowserFileName(selected)) {
            OpenFolder(selected);
            return;
        }
        chosenName = selected;
        // Pattern "C:\game\tex\*" and entry "a.tga" give "C:\game\tex\a.tga".
        chosenPath = PatternFolder(currentPattern) + selected.Text();
        if (nameEdit)
            nameEdit->SetText(selected);
        return;
    }
    if (event != CN_Clicked)
        return;
    if (control == backButton) {
        // Each stack is tested by itself: without a name box OpenFolder grows only the pattern
        // stack. With both empty, Back does nothing.
        if (!patternHistory.empty()) {
            currentPattern = patternHistory.back();
            patternHistory.pop_back();
            (void)ListPattern(currentPattern);
        }
        if (!nameHistory.empty()) {
            if (nameEdit)
                nameEdit->SetText(nameHistory.back());
            nameHistory.pop_back();
        }
    } else if (control == openButton) {
        // A typed pattern replaces the current one without going on the history, so Back leads to
        // where the last opened folder was entered.
        currentPattern = nameEdit ? nameEdit->GetText() : KString();
        if (entryList)
            entryList->Clear();
        (void)ListPattern(currentPattern);
    } else if (control == selectButton) {
        Select();
    }
}

void KEditT_ImportDialogClient::Select()
{
    // Found before hiding: the asker's frame takes the message.
    KWindow* asker = ModalOwnerOf(root, parentWindow);
    // The browser closes first, so even a refused file or an unknown kind leaves it hidden.
    HideDialogFrame(*this);
    const EditFileAsker* wanted = FindFileAsker(EditResourceKind);
    if (!wanted || !root)
        return;
    // The listing offers ".GEO" files too, so they are taken as models.
    const bool accepted = wanted->model ? IsModelFileName(chosenPath) : EditNamesImageFile(chosenPath);
    if (!accepted) {
        root->ShowMessage(wanted->model ? "Error: The file isn't a \".geo\" file."
                                        : "Error: The file isn't a \".bmp\" or \".tga\" file.");
        // The message goes modally over the asker, or stands alone if no visible frame owned the
        // browser. No receiver gets the refused file.
        if (KWindow* box = root->Frame(EF_MessageBox)) {
            if (asker)
                asker->ShowModal(box);
            else
                box->ShowWindow();
        }
        return;
    }
    // A model goes to both of its dialogs. The cast skips empty slots and clients that don't take
    // files.
    for (EditFrame frame : wanted->frames)
        if (frame != EF_Count)
            if (auto* receiver = dynamic_cast<EditFileReceiver*>(root->clients[frame]))
                receiver->ReceiveFile(chosenName, chosenPath);
}

// ---------------------------------------------------------------------------
// Texture import

void KEditImpTextureDialogClient::Created()
{
    KWindowDialogClientWindow::Created();
    packageLabel = MakeDialogControl<KWindowLabelControl>(*this, { 5, 5, 115, 20 });
    packageCombo = MakeDialogControl<KWindowComboControl>(*this, { 125, 5, 200, 20 });
    newButton = MakeDialogControl<KWindowAutoButton>(*this, { 330, 5, 80, 20 });
    nameLabel = MakeDialogControl<KWindowLabelControl>(*this, { 5, 30, 115, 20 });
    nameEdit = MakeDialogControl<KWindowEditBox>(*this, { 125, 30, 200, 20 });
    browseButton = MakeDialogControl<KWindowAutoButton>(*this, { 330, 30, 80, 20 });
    pathLabel = MakeDialogControl<KWindowLabelControl>(*this, { 5, 55, 115, 20 });
    pathEdit = MakeDialogControl<KWindowEditBox>(*this, { 125, 55, 235, 20 });
    importButton = MakeDialogControl<KWindowAutoButton>(*this, { 100, 80, 80, 20 });
    closeButton = MakeDialogControl<KWindowAutoButton>(*this, { 200, 80, 80, 20 });
    root = FindEditRoot();
    Reset();
}

void KEditImpTextureDialogClient::Destroyed()
{
    DestroyChildWindows(packageLabel, packageCombo, newButton, nameLabel, nameEdit, browseButton, pathLabel,
                        pathEdit, importButton, closeButton);
}

void KEditImpTextureDialogClient::WindowShown()
{
    KWindowDialogClientWindow::WindowShown();
    // Runs at each showing, so packages made since the last one appear in the combo. The name and
    // path boxes keep their text.
    Reset();
}

void KEditImpTextureDialogClient::Reset()
{
    SetControlCaption(packageLabel, "Package Name");
    SetControlCaption(newButton, "New");
    SetControlCaption(nameLabel, "Texture Name");
    SetControlCaption(browseButton, "...");
    SetControlCaption(pathLabel, "File    Path");
    SetControlCaption(importButton, "Import");
    SetControlCaption(closeButton, "Close");
    FillPackageList(packageCombo, "tex_");
}

// Code 2 is the one Notify hands to AskForNewPackage, so the new package's name returns to the
// package box; other codes are ignored.
void KEditImpTextureDialogClient::ReceiveText(int32_t code, const KString& text)
{
    if (code == 2)
        SetChildEditText(packageCombo, text);
}

void KEditImpTextureDialogClient::ReceiveFile(const KString& fileName, const KString& path)
{
    // Kept beside the box as what Import falls back on when the box is empty.
    chosenPath = path;
    if (pathEdit)
        pathEdit->SetText(path);
    if (nameEdit)
        nameEdit->SetText(EditNameBeforePoint(fileName));
}

void KEditImpTextureDialogClient::Notify(KWindowDialogControl* control, int32_t event)
{
    if (event != CN_Clicked || !control)
        return;
    if (control == newButton) {
        AskForNewPackage(root, *this, "tex_", 2);
    } else if (control == browseButton) {
        // Must be set before the browser's Select runs, which reads it to find who gets the file.
        EditResourceKind = "Texture";
        OpenOverDialog(root, *this, EF_FileBrowser);
    } else if (control == closeButton) {
        HideDialogFrame(*this);
    } else if (control == importButton) {
        Import();
    }
}

// Checks package and name before any command runs. The file isn't checked here, so a typed path
// goes into the command as it stands.
void KEditImpTextureDialogClient::Import()
{
    const KString package = GetChildEditText(packageCombo);
    const KString name = nameEdit ? nameEdit->GetText() : KString();
    if (package.IsEmpty()) {
        ReportOverDialog(root, *this, "Error: The name of package is null !!!");
        return;
    }
    // A blank would split the command's words: refused like no name.
    if (!IsCommandWord(name)) {
        ReportOverDialog(root, *this, "Error: The texture-name is null !!!");
        return;
    }
    // A path typed into the box counts as much as the browser's choice,
    // which the box shows.
    const KString typed = pathEdit ? pathEdit->GetText() : KString();
    RunImportTextureCommand(name, typed.IsEmpty() ? chosenPath : typed, package);
    // Saves in any case, since the import command reports nothing back.
    RunSaveCommand(package);
}
