#pragma once
// The resource dialogs' shared context, the material dialog (a skin of the
// focus actor's mesh dressed with a material), the four material property
// dialogs and the package creation dialog. They change materials, models
// and packages only by running text commands.

#include "KEditUIRoot.h"
#include "KWindowControls.h"

class KMesh;

// What the resource dialogs pass each other; kept for the whole run.
extern KString EditModel;
extern KString EditModelPackage;
extern int32_t EditSkinIndex;
extern KString EditMaterial;
extern KString EditMaterialPackage;
// "Phong", "Subsurface", "Fur", "Anisotropic", "Model" or "Texture".
extern KString EditResourceKind;

// The object-list kind of a material type name; -1 for any other text.
int32_t EditMaterialKind(const KString& type);
// "skin%02d".
KString EditSkinName(int32_t index);
// The shader class and the property dialog of a material type name; null
// and EF_Count for any other text.
const char* EditMaterialClass(const KString& type);
EditFrame EditMaterialPropsFrame(const KString& type);
// The four material types, the first shown.
void FillMaterialTypes(KWindowComboControl* combo);
// One "skin%02d" item per skin of the mesh, the first shown; empty without
// a mesh.
void FillSkinList(KWindowComboControl* combo, KMesh* mesh);
// The level package: key "Level" of section "Zenthor".
KString EditLevelPackageName();
// Whether the text names a BMP or TGA file.
bool EditNamesImageFile(const KString& text);
// The text before its first point, and after it; all of it without one.
KString EditNameBeforePoint(const KString& text);
KString EditNameAfterPoint(const KString& text);

// A dialog that asks the package creation dialog for a new package: its
// lists are refilled before it receives the new name through ReceiveText.
class EditPackageReceiver {
public:
    virtual void ResetPackageLists() = 0;

protected:
    ~EditPackageReceiver() = default;
};

// A dialog that asks the file browser for a file: it is handed the chosen
// file's name and full path.
class EditFileReceiver {
public:
    virtual void ReceiveFile(const KString& fileName, const KString& path) = 0;

protected:
    ~EditFileReceiver() = default;
};

class KEditSkin_ListDialogClient : public KWindowDialogClientWindow {
    K_CLASS(KEditSkin_ListDialogClient, KWindowDialogClientWindow)
public:
    void Created() override;
    void Destroyed() override;
    // The skins of the focus actor's mesh; the rest keeps its state.
    void WindowShown() override;
    void Notify(KWindowDialogControl* control, int32_t event) override;
    void Reset();

    KWindowLabelControl* skinsLabel { nullptr };
    KWindowComboControl* skinsCombo { nullptr };
    KWindowLabelControl* typeLabel { nullptr };
    KWindowComboControl* typeCombo { nullptr };
    KWindowLabelControl* packageLabel { nullptr };
    KWindowComboControl* packageCombo { nullptr };
    KWindowAutoButton* createPackageButton { nullptr };
    KWindowEditBox* newPackageEdit { nullptr };
    KWindowAutoButton* newPackageButton { nullptr };
    KWindowLabelControl* nameLabel { nullptr };
    KWindowComboControl* materialCombo { nullptr };
    KWindowAutoButton* createMaterialButton { nullptr };
    KWindowEditBox* newMaterialEdit { nullptr };
    KWindowAutoButton* newMaterialButton { nullptr };
    KWindowLabelControl* propsLabel { nullptr };
    KWindowAutoButton* setPropsButton { nullptr };
    KWindowAutoButton* okButton { nullptr };
    KWindowAutoButton* closeButton { nullptr };
    KEditUIRoot* root { nullptr };

private:
    // Shows the message over this dialog's frame.
    void Report(const KString& message);
    // The missing-package or missing-material message; false when both
    // texts are there.
    bool CheckChoice();
    void ShowMaterial(const KString& package, int32_t kind);
};

// One row of a property dialog: a texture row (package, texture, browse) or
// a number row (an edit box), or a caption alone.
struct EditPropsRow {
    const char* caption;
    const char* property;
    enum Kind { Texture, Number, CaptionOnly } kind;
};

struct EditPropsLayout {
    const EditPropsRow* rows;
    int32_t rowCount;
    int32_t editWidth;
    // Phong: browsing needs a package, OK imports chosen files and saves.
    bool importsFiles;
    bool hasRenovate;
    // Whether browsing records the row for the file browser.
    bool setsPendingSlot;
    // A browse button drawn disabled (it still reports clicks); -1 none.
    int32_t disabledBrowseRow;
};

// Sets the textures and numbers of EditMaterial. The four dialogs differ
// only in their layout; this shared part is no class of its own to the
// engine, so each dialog stays a direct dialog client there.
class EditMaterialPropsClient : public KWindowDialogClientWindow, public EditFileReceiver {
public:
    static constexpr int32_t kMaxRows = 8;

    void Created() override;
    void Destroyed() override;
    void WindowShown() override;
    void Notify(KWindowDialogControl* control, int32_t event) override;
    // The pending row's texture shows the file's name; the Phong dialog
    // keeps the path for its import.
    void ReceiveFile(const KString& fileName, const KString& path) override;
    virtual const EditPropsLayout* Layout() const { return nullptr; }
    void Reset();

    KWindowLabelControl* labels[kMaxRows] {};
    KWindowComboControl* packageCombos[kMaxRows] {};
    KWindowComboControl* textureCombos[kMaxRows] {};
    KWindowAutoButton* browseButtons[kMaxRows] {};
    KWindowEditBox* edits[kMaxRows] {};
    KWindowLabelControl* createLabel { nullptr };
    KWindowAutoButton* createButton { nullptr };
    KWindowEditBox* newPackageEdit { nullptr };
    KWindowAutoButton* newPackageButton { nullptr };
    KWindowAutoButton* okButton { nullptr };
    KWindowAutoButton* renovateButton { nullptr };
    // The texture row (from 1) the file browser fills next.
    int32_t pendingSlot { 0 };
    // The file the browser chose for each row, when the dialog imports.
    KString filePaths[kMaxRows];
    KEditUIRoot* root { nullptr };

private:
    void Report(const KString& message);
    void Accept();
    // Imports or passes on a row's texture text; Phong only.
    void ImportRow(int32_t row);
    KWindowComboControl* FirstPackageCombo() const;
};

class KEditP_PropsDialogClient : public EditMaterialPropsClient {
    K_CLASS(KEditP_PropsDialogClient, KWindowDialogClientWindow)
public:
    const EditPropsLayout* Layout() const override;
};
class KEditS_PropsDialogClient : public EditMaterialPropsClient {
    K_CLASS(KEditS_PropsDialogClient, KWindowDialogClientWindow)
public:
    const EditPropsLayout* Layout() const override;
};
class KEditF_PropsDialogClient : public EditMaterialPropsClient {
    K_CLASS(KEditF_PropsDialogClient, KWindowDialogClientWindow)
public:
    const EditPropsLayout* Layout() const override;
};
class KEditA_PropsDialogClient : public EditMaterialPropsClient {
    K_CLASS(KEditA_PropsDialogClient, KWindowDialogClientWindow)
public:
    const EditPropsLayout* Layout() const override;
};

// Makes a package whose name holds a prefix and hands the name back to the
// dialog that asked (mode 0 or 1 the model properties dialog, 2 the texture
// import dialog).
class KEditCreatePkgDialogClient : public KWindowDialogClientWindow {
    K_CLASS(KEditCreatePkgDialogClient, KWindowDialogClientWindow)
public:
    void Created() override;
    void Destroyed() override;
    // Resets with no prefix; the opener resets again with its own.
    void WindowShown() override;
    void Notify(KWindowDialogControl* control, int32_t event) override;
    void Reset(const KString& prefix);

    KWindowLabelControl* existingLabel { nullptr };
    KWindowComboControl* existingCombo { nullptr };
    KWindowLabelControl* newLabel { nullptr };
    KWindowEditBox* nameEdit { nullptr };
    KWindowAutoButton* okButton { nullptr };
    KString prefix;
    int32_t mode { 0 };
    KEditUIRoot* root { nullptr };
};

// Shows the package creation dialog modally over the client's frame, for
// packages named with the prefix, answering in the mode.
void AskForNewPackage(KEditUIRoot* root, KWindow& client, const char* prefix, int32_t mode);

// Whether a new package name is one word, holds the prefix and is not yet
// listed.
bool IsNewPackageName(const KString& name, const KString& prefix, KWindowComboControl* listed);
// "Error: The  name of package: <name> is invalid !!"
KString InvalidPackageMessage(const KString& name);
