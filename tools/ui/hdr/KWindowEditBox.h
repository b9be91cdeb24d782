#pragma once
// KWindowEditBox: the single-line text field. Its text (the control's text)
// is bytes in the system code page, where a byte with the top bit set starts
// a two-byte character that every caret move and deletion keeps whole. It
// has a caret, a whole-text selection (there is no partial one), a length
// limit that refuses an insertion whole rather than cutting it, clipboard
// commands, a blinking caret and a horizontal scroll that keeps the caret
// in view. Inside a combo control or the property grid its owner receives
// its unhandled keys, notifications and focus changes in place of the
// dialog.

#include "KWindowDialogControl.h"

// A byte with the top bit set starts a two-byte character.
inline bool StartsTwoByteChar(char byte)
{
    return (uint8_t(byte) & 0x80) != 0;
}

// The caret blinks every 0.3 s while the control has the key focus and is
// editing, and is hidden otherwise.
void BlinkCaret(bool active, float now, bool& isCaretShown, float& caretBlinkTime);

class KWindowEditBox : public KWindowDialogControl {
    K_CLASS(KWindowEditBox, KWindowDialogControl)
public:
    void BeforePaint(KCanvas* canvas, KPoint point) override;
    void Paint(KCanvas* canvas, KPoint point) override;
    bool LMouseDown(KPoint point) override;
    bool Click(KPoint point) override;
    bool DoubleClick(KPoint point) override;
    bool KeyDown(int32_t key, KPoint point) override;
    bool KeyUp(int32_t key, KPoint point) override;
    bool KeyType(int32_t key, KPoint point) override;
    void KeyFocusEnter() override;
    void KeyFocusExit() override;
    void FocusOtherWindow(KWindow* window) override;
    void Close(bool byParent) override;
    void Created() override;
    // To the owner when there is one, else to the dialog.
    void Notify(int32_t event) override;

    // Replaces the text, pulling the caret back inside it; sends 1.
    void SetText(const KString& newText);
    // Empties the text and the selection; sends 1.
    void Clear();
    void SetCaret(int32_t position) { caret = position; }
    KString GetText() const { return text; }
    // At the caret, when the result fits maxLength; sends 1. Otherwise
    // nothing changes.
    void InsertText(const KString& inserted);
    void Copy();
    void Cut();
    void Paste();

    KRect bgImage {};

    /// \name Data, in order
    // A byte index, 0 to the text length.
    int32_t caret { 0 };
    int32_t maxLength { 0 };
    // Engine time of the last blink toggle or caret move.
    float caretBlinkTime { 0 };
    bool isCaretShown { false };
    // Horizontal text offset in pixels, 0 or negative.
    float scrollOffset { 0 };
    // A dialog control (combo control, property grid) or null.
    KWindowDialogControl* owner { nullptr };
    bool isEditing { false };
    bool isAllSelected { false };
    bool isCtrlDown { false };
    // Tracked but changes nothing.
    bool isShiftDown { false };
    // Typed characters count only after a key press since the last release.
    bool isKeyDownSeen { false };

private:
    // The caret moves; each restarts the blink with the caret shown.
    void MoveCaret(int32_t position);
    void CaretLeft();
    void CaretRight();
    void WordLeft();
    void WordRight();
    void Backspace();
    void Delete();
    // The byte count of the character at or before the caret.
    int32_t CharLengthAt(int32_t position) const;
    int32_t CharLengthBefore(int32_t position) const;
};
