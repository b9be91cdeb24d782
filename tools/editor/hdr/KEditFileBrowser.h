#pragma once
// The editor's file browser, which walks the disk from the program folder
// and hands a chosen image or model file to the dialog that asked for it,
// and the texture import dialog, which turns a chosen image into a texture
// of a texture package.

#include "KEditMaterialDialogs.h"
#include "KWindowControls.h"

#include <vector>

class KEditUIRoot;

// Whether a path names a model (".geo") file.
bool IsModelFileName(const KString& path);

class KEditT_ImportDialogClient : public KWindowDialogClientWindow {
    K_CLASS(KEditT_ImportDialogClient, KWindowDialogClientWindow)
public:
    // Showing the browser again keeps where the last use left it.
    void Created() override;
    void Destroyed() override;
    void Notify(KWindowDialogControl* control, int32_t event) override;
    // The program folder, listing only folders and the image and model
    // files.
    void Reset();
    // Lists the pattern, every entry; false (the list kept) when nothing
    // matches.
    bool ListPattern(const KString& pattern);

    KWindowLabelControl* nameLabel { nullptr };
    KWindowEditBox* nameEdit { nullptr };
    KWindowAutoButton* openButton { nullptr };
    KWindowListBox* entryList { nullptr };
    KWindowAutoButton* selectButton { nullptr };
    KWindowAutoButton* backButton { nullptr };
    std::vector<KString> entries;
    std::vector<KString> patternHistory;
    std::vector<KString> nameHistory;
    // A folder path followed by "*".
    KString currentPattern;
    KString chosenPath;
    KString chosenName;
    KEditUIRoot* root { nullptr };

private:
    void OpenFolder(const KString& folder);
    // Hands the chosen file to the dialogs EditResourceKind names.
    void Select();
};

class KEditImpTextureDialogClient : public KWindowDialogClientWindow,
                                    public EditPackageReceiver,
                                    public EditFileReceiver {
    K_CLASS(KEditImpTextureDialogClient, KWindowDialogClientWindow)
public:
    void Created() override;
    void Destroyed() override;
    void WindowShown() override;
    void Notify(KWindowDialogControl* control, int32_t event) override;
    // Code 2: a texture package made for this dialog.
    void ReceiveText(int32_t code, const KString& text) override;
    void ResetPackageLists() override { Reset(); }
    // The texture is named by the file's name up to its first point.
    void ReceiveFile(const KString& fileName, const KString& path) override;
    // Captions and the texture packages.
    void Reset();

    KWindowLabelControl* packageLabel { nullptr };
    KWindowComboControl* packageCombo { nullptr };
    KWindowAutoButton* newButton { nullptr };
    KWindowLabelControl* nameLabel { nullptr };
    KWindowEditBox* nameEdit { nullptr };
    KWindowAutoButton* browseButton { nullptr };
    KWindowLabelControl* pathLabel { nullptr };
    KWindowEditBox* pathEdit { nullptr };
    KWindowAutoButton* importButton { nullptr };
    KWindowAutoButton* closeButton { nullptr };
    // The file the browser chose.
    KString chosenPath;
    KEditUIRoot* root { nullptr };

private:
    void Import();
};
