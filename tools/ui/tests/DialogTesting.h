#pragma once
// A dialog client and a control that log their notifications and the keys
// passed to them into the window journal ("<label> <code>"; the label is the
// control's help text).

#include "KWindowClientWindow.h"
#include "KWindowDialogControl.h"
#include "UITesting.h"

class RecordingDialog : public KWindowDialogClientWindow {
    K_CLASS(RecordingDialog, KWindowDialogClientWindow)
public:
    void Notify(KWindowDialogControl* control, int32_t event) override
    {
        WindowJournal().push_back(std::string(control->helpText.Text()) + " " + std::to_string(event));
    }
};

// Stands in for a combo control or property grid that owns an edit box.
class RecordingOwner : public KWindowDialogControl {
    K_CLASS(RecordingOwner, KWindowDialogControl)
public:
    void Notify(int32_t event) override { WindowJournal().push_back("owner " + std::to_string(event)); }
    bool KeyDown(int32_t key, KPoint point) override
    {
        WindowJournal().push_back("owner key " + std::to_string(key));
        return true;
    }
    void FocusOtherWindow(KWindow* window) override { WindowJournal().push_back("owner lostfocus"); }
};

class DialogTest : public UITest {
protected:
    void SetUp() override
    {
        RecordingDialog::StaticClass();
        RecordingOwner::StaticClass();
        UITest::SetUp();
        AddFonts();
        dialog = Cast<RecordingDialog>(
            root->CreateWindow(&RecordingDialog::StaticClass(), { 10, 10, 300, 200 }, nullptr));
    }

    // Labelled and captioned with the label.
    template <typename T>
    T* Control(const char* label, KRegion rect = { 0, 0, 40, 20 })
    {
        auto* control = Cast<T>(dialog->CreateControl(&T::StaticClass(), rect, nullptr));
        if (control)
            control->text = control->helpText = label;
        return control;
    }

    RecordingDialog* dialog { nullptr };
};
