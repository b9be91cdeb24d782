#pragma once
// KWindowTextAreaControl: a multi-line text control. Text is appended as
// display lines, split after each CR LF and, when asked, wrapped at a column
// count that follows from the control's width and font, never inside a
// two-byte character. The lines are drawn top-down with a blinking caret
// that the arrow keys move across them; typed characters go into a separate
// buffer at a caret index. Colours and caret look are the edit box's.

#include "KArray.h"
#include "KWindowDialogControl.h"

class KWindowVScrollBar;

class KWindowTextAreaControl : public KWindowDialogControl {
    K_CLASS(KWindowTextAreaControl, KWindowDialogControl)
public:
    void Created() override;
    void Destroyed() override;
    // Measures the font, works out the columns and snaps the size to whole
    // characters.
    void BeforePaint(KCanvas* canvas, KPoint point) override;
    void Paint(KCanvas* canvas, KPoint point) override;
    bool Click(KPoint point) override;
    // The arrow keys, while editing.
    bool KeyDown(int32_t key, KPoint point) override;
    bool KeyType(int32_t key, KPoint point) override;
    void KeyFocusEnter() override;
    void KeyFocusExit() override;

    // Appends the text as lines; each CR LF ends a line and stays on it, and
    // a text ending in CR LF leaves an empty last line.
    virtual void AddText(const KString& added, bool wrap);

    KRect bgImage {};

    /// \name Data, in order
    // At the right edge; it does not move the lines.
    KWindowVScrollBar* scrollBar { nullptr };
    // The size of "t" in the control's font.
    int32_t charHeight { 0 }, charWidth { 0 };
    // Bytes per display line, even.
    int32_t columns { 0 };
    // Receives typed characters.
    KString textBuffer;
    // The caret's byte position within its line and within textBuffer.
    int32_t caretColumn { 0 };
    int32_t caretIndex { 0 };
    // Saved by Up; read by nothing.
    int32_t rememberedColumn { 0 };
    // Never set: the text is drawn in textColor.
    bool isAllSelected { false };
    // Never set: digits only for typed characters.
    bool isNumeric { false };
    bool isCaretShown { false };
    bool isEditing { false };
    // Engine time of the last blink toggle or caret move.
    float caretBlinkTime { 0 };
    // A line may end in CR LF.
    KArray<KString> lines;
    // Top of the caret's line in pixels.
    int32_t caretY { 0 };
    // The caret's line; caretY follows it.
    int32_t caretLine { 0 };

private:
    // Appends one line, cut into display lines of at most `columns` bytes (its
    // CR LF not counted) that keep two-byte characters whole.
    void AddWrapped(const KString& line);
    void CaretLeft();
    void CaretRight();
    void CaretUpDown(int32_t direction);
    void SetCaretLine(int32_t line);
    // The line, or an empty one for an index outside the lines.
    const KString& LineAt(int32_t index) const;
};
