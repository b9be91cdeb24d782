#pragma once
// The dialogs that list things of the world: an object's properties by
// path, the actors near the camera, the level's day-time entries and the
// resources of a package.

#include "KArray.h"
#include "KWindowControls.h"

#include <vector>

class KActor;
class KEditUIRoot;

// Shows and edits one object's properties, addressed by its full name, and
// remembers the paths visited while it is open.
class KEditPropertyListDialogClient : public KWindowDialogClientWindow {
    K_CLASS(KEditPropertyListDialogClient, KWindowDialogClientWindow)
public:
    void Created() override;
    void Destroyed() override;
    void WindowShown() override;
    // Hiding forgets the paths visited.
    void WindowHidden() override;
    void Notify(KWindowDialogControl* control, int32_t event) override;
    // Captions, an empty path and an empty grid.
    void Reset();
    // The path box shows the name and the grid the object under it.
    void ShowObject(const KString& path);

    KWindowAutoButton* levelButton { nullptr };
    KWindowAutoButton* clientButton { nullptr };
    KWindowAutoButton* terrainButton { nullptr };
    KWindowAutoButton* backButton { nullptr };
    KWindowAutoButton* exportButton { nullptr };
    KWindowEditBox* pathEdit { nullptr };
    KWindowListBoxControl* grid { nullptr };
    // Paths shown before, newest last.
    std::vector<KString> history;
    KString currentPath;
    KEditUIRoot* root { nullptr };

private:
    void ShowTerrainInfo();
    void ExportSelectedMesh();
};

// The actors of the level near the camera, page by page, with a search; a
// double click flies the camera to one and selects it.
class KEditActorListDialogClient : public KWindowDialogClientWindow {
    K_CLASS(KEditActorListDialogClient, KWindowDialogClientWindow)
public:
    void Created() override;
    void Destroyed() override;
    void WindowShown() override;
    void Notify(KWindowDialogControl* control, int32_t event) override;
    void Reset();

    // The actors within the level's validateRadius of the camera, by full
    // name in byte order.
    void Collect();
    // Keeps the actors whose full name contains the text (all for an empty
    // text).
    void Filter(const KString& text);
    // The names of page n (from 1); nothing for an empty array or n below 1.
    void ShowPage(int32_t n);
    // Aims the camera at the actor from five bounding radii back, makes it
    // the focus actor and adds it to the selection.
    void PickActor(const KString& fullName);

    KWindowEditBox* searchEdit { nullptr };
    KWindowAutoButton* searchButton { nullptr };
    KWindowListBox* actorList { nullptr };
    KWindowLabelControl* pageLabel { nullptr };
    KWindowAutoButton* refreshButton { nullptr };
    KWindowAutoButton* previousButton { nullptr };
    KWindowAutoButton* nextButton { nullptr };
    int32_t pageSize { 20 };
    int32_t currentPage { 1 };
    int32_t pageCount { 0 };
    KArray<KActor*> actors;
    KEditUIRoot* root { nullptr };

private:
    void RecountPages();
    // The label as current page "/" page count.
    void LabelPage();
    // Page 1 after a new list: "1/n", or "0/0" when nothing is left.
    void ShowFirstPage();
};

// Adds and deletes the level's day-time entries and saves the level.
class KEditDayTimeDialogClient : public KWindowDialogClientWindow {
    K_CLASS(KEditDayTimeDialogClient, KWindowDialogClientWindow)
public:
    static constexpr int32_t kValueCount = 34;

    void Created() override;
    void Destroyed() override;
    void Notify(KWindowDialogControl* control, int32_t event) override;
    // One "DayTimeInfo%02d" item per entry, showing the last; one empty
    // item without entries.
    void RefreshList();

    KWindowComboControl* entryCombo { nullptr };
    KWindowAutoButton* addButton { nullptr };
    KWindowAutoButton* deleteButton { nullptr };
    KWindowAutoButton* okButton { nullptr };
    // Scale, fog start and end, the sun light's pitch, yaw and roll, then
    // R, G, B and A of the seven colours.
    KWindowEditBox* values[kValueCount] {};
    KWindowLabelControl* labels[kValueCount] {};
    KEditUIRoot* root { nullptr };
};

// The models, materials or textures of a package: deletes one, or saves
// the package.
class KEditSystemListDialogClient : public KWindowDialogClientWindow {
    K_CLASS(KEditSystemListDialogClient, KWindowDialogClientWindow)
public:
    void Created() override;
    void Destroyed() override;
    void WindowShown() override;
    void Notify(KWindowDialogControl* control, int32_t event) override;
    void Reset();

    // Models, materials, textures, then the hidden actors box.
    KWindowCheckBox* kindBoxes[4] {};
    KWindowLabelControl* packageLabel { nullptr };
    KWindowComboControl* packageCombo { nullptr };
    KWindowLabelControl* objectLabel { nullptr };
    KWindowComboControl* objectCombo { nullptr };
    KWindowAutoButton* deleteButton { nullptr };
    KWindowAutoButton* saveButton { nullptr };
    KWindowAutoButton* closeButton { nullptr };
    KEditUIRoot* root { nullptr };

private:
    // The checked visible box, or -1.
    int32_t CheckedKind() const;
    void FillObjects(int32_t kind);
};
