#pragma once
// KWindowButton: the push-button family of dialog controls. A button draws
// either from the look-and-feel's skin texture (useLookAndFeel) or from its
// own image table, whose entries are 0 normal, 1 pressed, 2 under the mouse
// and 3 disabled. imageRect is where the image goes, in control coordinates.

#include "KArray.h"
#include "KWindowDialogControl.h"

class KTexture;

class KWindowButton : public KWindowDialogControl {
    K_CLASS(KWindowButton, KWindowDialogControl)
public:
    void Created() override;
    void Paint(KCanvas* canvas, KPoint point) override;
    // Clicks are reported disabled or not.
    bool Click(KPoint point) override;
    bool RClick(KPoint point) override;
    bool DoubleClick(KPoint point) override;
    // Space clicks; Tab is not a button's.
    bool KeyDown(int32_t key, KPoint point) override;

    // KWindow::SetPosition or SetSize, then the image fills the control.
    virtual void SetButtonPosition(int32_t x, int32_t y);
    virtual void SetButtonSize(int32_t width, int32_t height);
    // Entry index (0 to 3) of the image table from a "package.object"
    // texture path; a path that names no texture leaves a null texture.
    virtual void SetButtonImage(const char* path, int32_t index, const KRect& texels);
    virtual void SetUseLookAndFeel(bool on) { useLookAndFeel = on; }
    virtual void SetImageState(int32_t state) { imageState = state; }

    // The image-table entries.
    enum EButtonImage : int32_t { BI_Normal = 0, BI_Pressed = 1, BI_Over = 2, BI_Disabled = 3, BI_Default = 4 };

    /// \name Properties, in order
    bool isDisabled { false };
    bool useLookAndFeel { false };
    // The image table's textures.
    KArray<KTexture*> btnTexs;
    KRect imageRect {};
    // Texel rectangles in the look-and-feel texture.
    KRect upImg {}, downImg {}, disabledImg {}, overImg {};

    /// \name Data
    // The image table's texel rectangles, by entry.
    KRect btnTexels[4] {};
    // The entry drawn when idle; BI_Default stands for BI_Normal.
    int32_t imageState { BI_Default };
};

// A text button sized to its caption by the look-and-feel.
class KWindowAutoButton : public KWindowButton {
    K_CLASS(KWindowAutoButton, KWindowButton)
public:
    void BeforePaint(KCanvas* canvas, KPoint point) override;
};

// Toggles on release unless disabled, reporting 1 before the click's 2.
class KWindowCheckBox : public KWindowButton {
    K_CLASS(KWindowCheckBox, KWindowButton)
public:
    void BeforePaint(KCanvas* canvas, KPoint point) override;
    bool LMouseUp(KPoint point) override;

    bool isChecked { false };
};

// An arrow button of a scroll bar: a press scrolls its bar by one line
// step, and holding it repeats the step.
class KWindowSBButton : public KWindowButton {
    K_CLASS(KWindowSBButton, KWindowButton)
public:
    void Created() override;
    void BeforePaint(KCanvas* canvas, KPoint point) override;
    bool LMouseDown(KPoint point) override;
    void Tick(float dt) override;

    // 0 up, 1 down, 2 left, 3 right.
    int32_t direction { 0 };
    float repeatTime { 0 };
};

class KWindowComboControl;

// Opens and closes its combo's list; drawn pressed while the list is open.
// A press neither raises nor focuses anything.
class KWindowComboButton : public KWindowButton {
    K_CLASS(KWindowComboButton, KWindowButton)
public:
    void Created() override;
    void BeforePaint(KCanvas* canvas, KPoint point) override;
    bool LMouseDown(KPoint point) override;
    void FocusOtherWindow(KWindow* window) override;

    KWindowComboControl* combo { nullptr };
};

// Closes its frame when clicked, unless disabled.
class KWindowFrameCloseBox : public KWindowButton {
    K_CLASS(KWindowFrameCloseBox, KWindowButton)
public:
    void Created() override;
    bool Click(KPoint point) override;
};

class KWindowTabControl;

// Selects its page when clicked; drawn pressed while selected.
class KWindowTabButton : public KWindowButton {
    K_CLASS(KWindowTabButton, KWindowButton)
public:
    // Marks itself selected, then has its tab control select it.
    bool Click(KPoint point) override;
    void BeforePaint(KCanvas* canvas, KPoint point) override;
    void Paint(KCanvas* canvas, KPoint point) override;

    KWindowTabControl* tabControl { nullptr };
    // Normal and pressed.
    KRect upImage {}, downImage {};
    bool isSelected { false };
    // The tab's page.
    int32_t index { 0 };
};
