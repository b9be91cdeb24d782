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
    // KWindow::SetPosition or SetSize, then the image fills the control.
    virtual void SetButtonPosition(int32_t x, int32_t y);
    virtual void SetButtonSize(int32_t width, int32_t height);

    /// \name Properties, in order
    bool isDisabled { false };
    bool useLookAndFeel { false };
    // The image table's textures.
    KArray<KTexture*> btnTexs;
    KRect imageRect {};
    // Texel rectangles in the look-and-feel texture.
    KRect upImg {}, downImg {}, disabledImg {}, overImg {};
};

// A text button sized to its caption by the look-and-feel.
class KWindowAutoButton : public KWindowButton {
    K_CLASS(KWindowAutoButton, KWindowButton)
};

class KWindowCheckBox : public KWindowButton {
    K_CLASS(KWindowCheckBox, KWindowButton)
public:
    bool isChecked { false };
};

// An arrow button of a scroll bar.
class KWindowSBButton : public KWindowButton {
    K_CLASS(KWindowSBButton, KWindowButton)
public:
    // 0 up, 1 down, 2 left, 3 right.
    int32_t direction { 0 };
    float repeatTime { 0 };
};

class KWindowComboButton : public KWindowButton {
    K_CLASS(KWindowComboButton, KWindowButton)
};

class KWindowFrameCloseBox : public KWindowButton {
    K_CLASS(KWindowFrameCloseBox, KWindowButton)
};

class KWindowTabControl;

class KWindowTabButton : public KWindowButton {
    K_CLASS(KWindowTabButton, KWindowButton)
public:
    KWindowTabControl* tabControl { nullptr };
    // Normal and pressed.
    KRect upImage {}, downImage {};
    bool isSelected { false };
    // The tab's page.
    int32_t index { 0 };
};
