#pragma once
// The model dialogs: the model dialog imports a ".geo" file into a model
// package and picks a model to dress with the material dialog; the model
// import dialog is its import half alone, for the package the model
// properties dialog chose; the model properties dialog assigns a material
// of a type to a skin of a model. Model packages are those whose names
// contain "sm".

#include "KEditMaterialDialogs.h"
#include "KWindowControls.h"

// The import half both model dialogs share: a check box that allows the
// import, a choice of static or skeletal mesh with their options, the
// package, the model's name and its file. This shared part is no class of
// its own to the engine.
class EditModelImportClient : public KWindowDialogClientWindow, public EditFileReceiver {
public:
    void Destroyed() override;
    void Notify(KWindowDialogControl* control, int32_t event) override;
    // The model is named by the file's name up to its first point.
    void ReceiveFile(const KString& fileName, const KString& path) override;

    KWindowCheckBox* importBox { nullptr };
    KWindowCheckBox* staticBox { nullptr };
    KWindowCheckBox* staticShadeBox { nullptr };
    KWindowCheckBox* octreeBox { nullptr };
    KWindowCheckBox* skelBox { nullptr };
    KWindowCheckBox* skelShadeBox { nullptr };
    KWindowLabelControl* packageLabel { nullptr };
    KWindowComboControl* packageCombo { nullptr };
    KWindowLabelControl* nameLabel { nullptr };
    KWindowEditBox* nameEdit { nullptr };
    KWindowLabelControl* pathLabel { nullptr };
    KWindowEditBox* pathEdit { nullptr };
    KWindowAutoButton* browseButton { nullptr };
    KWindowAutoButton* importButton { nullptr };
    KEditUIRoot* root { nullptr };

protected:
    // The check boxes, the package row at y 75 with its label's caption,
    // the name and file rows and the two buttons.
    void CreateImportControls(const char* packageCaption, const char* nameCaption, const char* pathCaption);
    // The type and option boxes unchecked and disabled, the two edit boxes
    // not editable.
    void ResetImportBoxes();
    // Whether the upper half's buttons act: importing, with a type chosen.
    bool ImportChosen() const;
    // The checks of the model dialog (with the ".geo" check) or of the
    // model import dialog; true when the import ran.
    bool RunImport(bool needsModelFile);
    // The import box was unchecked.
    virtual void ImportStopped() { }
    virtual void OtherNotify(KWindowDialogControl* control, int32_t event) = 0;

private:
    void ImportBoxChanged();
    // The type box that was clicked, and the other one.
    void TypeBoxChanged(KWindowCheckBox* chosen, KWindowCheckBox* other);
};

class KEditModelDialogClient : public EditModelImportClient {
    K_CLASS(KEditModelDialogClient, KWindowDialogClientWindow)
public:
    void Created() override;
    void Destroyed() override;
    void WindowShown() override;
    void Reset();

    KWindowAutoButton* createButton { nullptr };
    KWindowEditBox* newPackageEdit { nullptr };
    KWindowAutoButton* newPackageButton { nullptr };
    KWindowTexture* upperLine { nullptr };
    KWindowLabelControl* pickLabel { nullptr };
    KWindowLabelControl* pickPackageLabel { nullptr };
    KWindowComboControl* pickPackageCombo { nullptr };
    KWindowLabelControl* pickModelLabel { nullptr };
    KWindowComboControl* pickModelCombo { nullptr };
    KWindowTexture* lowerLine { nullptr };
    KWindowAutoButton* nextButton { nullptr };

protected:
    void ImportStopped() override;
    void OtherNotify(KWindowDialogControl* control, int32_t event) override;

private:
    void MakePackage();
};

class KEditImpModelDialogClient : public EditModelImportClient {
    K_CLASS(KEditImpModelDialogClient, KWindowDialogClientWindow)
public:
    void Created() override;
    void WindowShown() override;
    void Reset();

    // Given by the model properties dialog; the package combo shows it.
    KString packageName;

protected:
    void OtherNotify(KWindowDialogControl* control, int32_t event) override;
};

// Chooses a model, one of its skins and a material, then assigns the
// material to the skin or makes it and opens its property dialog.
class KEditSetModelPropsDilogClient : public KWindowDialogClientWindow, public EditPackageReceiver {
    K_CLASS(KEditSetModelPropsDilogClient, KWindowDialogClientWindow)
public:
    void Created() override;
    void Destroyed() override;
    void WindowShown() override;
    void Notify(KWindowDialogControl* control, int32_t event) override;
    // Code 0 a model package, code 1 a material package made for it.
    void ReceiveText(int32_t code, const KString& text) override;
    void ResetPackageLists() override { Reset(); }
    void Reset();

    KWindowLabelControl* modelPackageLabel { nullptr };
    KWindowComboControl* modelPackageCombo { nullptr };
    KWindowAutoButton* newModelPackageButton { nullptr };
    KWindowLabelControl* modelLabel { nullptr };
    KWindowComboControl* modelCombo { nullptr };
    KWindowAutoButton* importModelButton { nullptr };
    KWindowLabelControl* skinsLabel { nullptr };
    KWindowComboControl* skinsCombo { nullptr };
    KWindowLabelControl* typeLabel { nullptr };
    KWindowComboControl* typeCombo { nullptr };
    KWindowLabelControl* materialPackageLabel { nullptr };
    KWindowComboControl* materialPackageCombo { nullptr };
    KWindowAutoButton* newMaterialPackageButton { nullptr };
    KWindowLabelControl* materialLabel { nullptr };
    KWindowComboControl* materialCombo { nullptr };
    KWindowAutoButton* setButton { nullptr };
    KWindowAutoButton* detailButton { nullptr };
    KWindowAutoButton* finishButton { nullptr };
    KEditUIRoot* root { nullptr };

private:
    // The skin's generated material of the type, shown in the material
    // combo; nothing is made.
    void FormDefaultMaterial();
    void ChooseModel(const KString& model);
    // The missing-package or missing-material message; false when both
    // texts are there.
    bool CheckChoice();
    void AskForPackage(const char* prefix, int32_t mode);
    void Assign();
    void Detail();
};
