#pragma once
// The editor's file browser: walks the disk from the program folder and
// lets the user choose an image or model file by name and path.

#include "KWindowControls.h"

#include <vector>

class KEditUIRoot;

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
};
