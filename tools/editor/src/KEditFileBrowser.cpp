#include "KEditFileBrowser.h"

#include "EditDialogControls.h"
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
    for (const char* extension : { ".bmp", ".tga", ".BMP", ".TGA", ".geo", ".GEO" })
        if (std::strstr(name.Text(), extension))
            return true;
    return false;
}

// The pattern's folder: all but its closing "*".
KString PatternFolder(const KString& pattern)
{
    return pattern.IsEmpty() ? KString() : KString(pattern.Text(), pattern.Length() - 1);
}

} // namespace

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
        entries.push_back(name);
        if (entryList && IsBrowsableEntry(name))
            entryList->AddItem(name, name);
    }
}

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
        nameHistory.push_back(nameEdit->GetText());
        nameEdit->SetText(folder);
    }
    patternHistory.push_back(currentPattern);
    // The folder's own entries: its name alone as a pattern would list only
    // the folder itself.
    currentPattern = PatternFolder(currentPattern) + folder.Text() + "\\*";
    if (entryList)
        entryList->Clear();
    if (!ListPattern(currentPattern) && entryList)
        entryList->AddItem({}, {});
}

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
        chosenPath = PatternFolder(currentPattern) + selected.Text();
        if (nameEdit)
            nameEdit->SetText(selected);
        return;
    }
    if (event != CN_Clicked)
        return;
    if (control == backButton) {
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
        currentPattern = nameEdit ? nameEdit->GetText() : KString();
        if (entryList)
            entryList->Clear();
        (void)ListPattern(currentPattern);
    } else if (control == selectButton) {
        // The asker takes the chosen file from chosenName and chosenPath.
        if (parentWindow)
            parentWindow->HideWindow();
    }
}
