#pragma once
// KWindowDialogControl: the base of every control on a dialog client. It
// reports what happens to it through numbered notifications to its dialog
// client (notifyWindow), belongs to the dialog's tab ring and carries a
// caption with its font, colour and alignment, and a help text.
// KWindowLabelControl: a static caption.

#include "KEnumNames.h"
#include "KString.h"
#include "KVector.h"
#include "KWindow.h"

class KWindowDialogClientWindow;

// The notification codes shared by every control and dialog.
enum EControlNotification : int32_t {
    CN_Created = 0,
    CN_ValueChanged = 1,
    CN_Clicked = 2,
    CN_RightClicked = 6,
    CN_EnterPressed = 7,
    CN_MouseMoved = 8,
    CN_MouseLeft = 9,
    CN_LeftPressed = 10,
    CN_DoubleClicked = 11,
    CN_MouseEntered = 12,
    CN_WheelUp = 14,
    CN_WheelDown = 15,
};

class KWindowDialogControl : public KWindow {
    K_CLASS(KWindowDialogControl, KWindow)
public:
    void MouseEnter() override;
    void MouseMove(KPoint point) override;
    void MouseLeave() override;
    // Tab gives the focus to the next visible control of the ring.
    bool KeyDown(int32_t key, KPoint point) override;
    void KeyFocusEnter() override { isHasKeyboardFocus = true; }
    void KeyFocusExit() override { isHasKeyboardFocus = false; }
    void Created() override;

    virtual void SetHelpText(const KString& text) { helpText = text; }
    // To the dialog client's Notify; nothing without one.
    virtual void Notify(int32_t event);

    // A clip for drawing the caption: the control's width, from its top down
    // to its bottom or, when that is lower, to the bottom of the caption's
    // glyph cell. False when the canvas has no room for another clip.
    bool PushCaptionClip(KCanvas* canvas) const;

    /// \name Data, in order
    KWindowDialogClientWindow* notifyWindow { nullptr };
    // The dialog's ring of controls, in creation order.
    KWindowDialogControl* tabNext { nullptr };
    KWindowDialogControl* tabPrev { nullptr };
    // Index into the canvas's font table.
    EFontSize fontSize { FS_Big };
    KString text;
    KColor textColor {};
    EToolTextAlignment textAlign { TA_Left };
    // Where the caption is drawn, in control coordinates.
    KPoint textStartPt {};
    bool isHasKeyboardFocus { false };
    // The control never accepts key focus.
    bool isNoKeyboard { false };
    // Stored only.
    bool isAcceptDragDrop { false };
    KString helpText;
};

// Its height follows its font; the caption is aligned by textAlign.
class KWindowLabelControl : public KWindowDialogControl {
    K_CLASS(KWindowLabelControl, KWindowDialogControl)
public:
    void BeforePaint(KCanvas* canvas, KPoint point) override;
    void Paint(KCanvas* canvas, KPoint point) override;
};
