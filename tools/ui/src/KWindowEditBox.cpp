/*
 * Implements a one-line text field with a caret, whole-text selection, clipboard keys and
 * horizontal scrolling. KeyDown handles editing and control keys, KeyType inserts characters, and
 * both work through the same small text methods, which move the caret and notify. Positions and
 * lengths are counted in bytes, while the caret keys and deletions step over two-byte characters
 * as a unit. With an owner set, such as a combo control, notifications, lost focus and unhandled
 * keys go to it. Paint measures the text before the caret, scrolls it into view and draws box,
 * text and caret.
 */
#include "KWindowEditBox.h"

#include "KCanvas.h"
#include "KPlatform.h"
#include "KTexture.h"
#include "KUILookAndFeel.h"

#include <algorithm>

namespace {

constexpr float kCaretBlinkSeconds = 0.3f;
// Counted in bytes, so two-byte characters use up twice as much. InsertText enforces it; SetText
// does not.
constexpr int32_t kDefaultMaxLength = 255;

} // namespace

K_IMPLEMENT_CLASS(KWindowEditBox, "KUI", nullptr)

void BlinkCaret(bool active, float now, bool& isCaretShown, float& caretBlinkTime)
{
    if (!active) {
        isCaretShown = false;
        return;
    }
    // With the last flip at 10.0, a call at 10.2 changes nothing and one at 10.35 flips the caret
    // and stores 10.35. A clock that has gone back flips it at once; otherwise the caret would
    // freeze until the old time was reached again.
    if (now - caretBlinkTime > kCaretBlinkSeconds || now < caretBlinkTime) {
        isCaretShown = !isCaretShown;
        caretBlinkTime = now;
    }
}

void KWindowEditBox::Created()
{
    // The base class may ask for key focus here; the fields below then start an empty, editable
    // box.
    KWindowDialogControl::Created();
    isCtrlDown = false;
    isShiftDown = false;
    caret = 0;
    scrollOffset = 0;
    caretBlinkTime = 0;
    isEditing = true;
    maxLength = kDefaultMaxLength;
}

void KWindowEditBox::Notify(int32_t event)
{
    // The owner replaces the box's own notifyWindow; the event is not sent to both.
    if (owner)
        owner->Notify(event);
    else
        KWindowDialogControl::Notify(event);
}

// ---------------------------------------------------------------------------
// Text

void KWindowEditBox::SetText(const KString& newText)
{
    text = newText;
    // The caret moves only if the new text is too short for it: from 8 it goes to 3 for "abc",
    // while a caret at 2 stays.
    if (caret > text.Length())
        caret = text.Length();
    Notify(CN_ValueChanged);
}

void KWindowEditBox::Clear()
{
    text.Clear();
    caret = 0;
    isAllSelected = false;
    Notify(CN_ValueChanged);
}

void KWindowEditBox::InsertText(const KString& inserted)
{
    const int32_t length = text.Length();
    // The caret is limited here as well, since it may lie outside the text.
    const int32_t at = caret < 0 ? 0 : caret > length ? length : caret;
    // The insertion is taken whole or not at all: with 250 bytes present and a limit of 255, ten
    // more are refused without a notification.
    if (length + inserted.Length() > maxLength)
        return;
    text.Insert(at, inserted.Text(), inserted.Length());
    // Must follow the insertion, because MoveCaret limits the position to the current length.
    MoveCaret(at + inserted.Length());
    Notify(CN_ValueChanged);
}

int32_t KWindowEditBox::CharLengthAt(int32_t position) const
{
    // The position must be below the text's length, which CaretRight and Delete check first.
    return StartsTwoByteChar(text.Text()[position]) ? 2 : 1;
}

int32_t KWindowEditBox::CharLengthBefore(int32_t position) const
{
    // The position must be above zero, which CaretLeft and Backspace check first.
    return StartsTwoByteChar(text.Text()[position - 1]) ? 2 : 1;
}

void KWindowEditBox::MoveCaret(int32_t position)
{
    const int32_t length = text.Length();
    caret = position < 0 ? 0 : position > length ? length : position;
    // Restarts the blink with the caret shown, so it stays visible while it is being moved.
    caretBlinkTime = EngineTime();
    isCaretShown = true;
}

void KWindowEditBox::CaretLeft()
{
    if (caret > 0)
        MoveCaret(caret - CharLengthBefore(caret));
}

void KWindowEditBox::CaretRight()
{
    if (caret < text.Length())
        MoveCaret(caret + CharLengthAt(caret));
}

void KWindowEditBox::WordLeft()
{
    const char* bytes = text.Text();
    int32_t at = caret;
    // Skips spaces first, then the word before them. In "one two" followed by two spaces, a caret
    // at 9 goes to 7 and then to 4, the start of "two". Only the space character separates words.
    while (at > 0 && bytes[at - 1] == ' ')
        --at;
    while (at > 0 && bytes[at - 1] != ' ')
        --at;
    MoveCaret(at);
}

void KWindowEditBox::WordRight()
{
    const char* bytes = text.Text();
    const int32_t length = text.Length();
    int32_t at = caret;
    // Skips the rest of the word first, then the spaces, and so lands on the next word: in "one
    // two" a caret at 1 goes to 3 and then to 4. In the last word it ends at the text's end.
    while (at < length && bytes[at] != ' ')
        ++at;
    while (at < length && bytes[at] == ' ')
        ++at;
    MoveCaret(at);
}

void KWindowEditBox::Backspace()
{
    if (caret <= 0)
        return;
    // A two-byte step is cut to what lies before the caret, so the erase cannot start below zero.
    const int32_t count = std::min(CharLengthBefore(caret), caret);
    text.Erase(caret - count, count);
    MoveCaret(caret - count);
    Notify(CN_ValueChanged);
}

void KWindowEditBox::Delete()
{
    const int32_t length = text.Length();
    if (caret >= length)
        return;
    // Likewise limited to the bytes that remain after the caret.
    const int32_t count = std::min(CharLengthAt(caret), length - caret);
    text.Erase(caret, count);
    // The position stays the same; the call restarts the blink.
    MoveCaret(caret);
    Notify(CN_ValueChanged);
}

// ---------------------------------------------------------------------------
// Clipboard

void KWindowEditBox::Copy()
{
    // There is no partial selection: while editing, the text is copied only when selected whole.
    // Outside editing it is copied without a selection.
    if (isEditing && !isAllSelected)
        return;
    SetClipboardText(text.Text());
}

void KWindowEditBox::Cut()
{
    if (!isEditing) {
        // A box that is not being edited keeps its text, so cutting acts as copying.
        SetClipboardText(text.Text());
        return;
    }
    if (!isAllSelected)
        return;
    // The copy has to come before Clear, which empties the text.
    SetClipboardText(text.Text());
    isAllSelected = false;
    Clear();
}

void KWindowEditBox::Paste()
{
    if (!isEditing)
        return;
    // Replacing a selection notifies twice, once for the clearing and once for the insertion.
    if (isAllSelected)
        Clear();
    KString pasted;
    GetClipboardText(pasted);
    InsertText(pasted);
}

// ---------------------------------------------------------------------------
// Keys

bool KWindowEditBox::KeyDown(int32_t key, KPoint point)
{
    // KeyType accepts characters only after a key press was seen here; KeyUp and Close reset this.
    isKeyDownSeen = true;
    switch (key) {
    case IK_Backspace:
    case IK_Delete:
        if (isEditing) {
            // With the whole text selected, both keys empty the box instead of removing one
            // character.
            if (isAllSelected)
                Clear();
            else if (key == IK_Backspace)
                Backspace();
            else
                Delete();
            isAllSelected = false;
        }
        return true;
    case IK_Enter:
        if (isEditing) {
            // Editing ends before the notification, so a listener finds the box already out of
            // editing and may start it again.
            KeyFocusExit();
            Notify(CN_EnterPressed);
        }
        return true;
    case IK_Shift:
        isShiftDown = true;
        return true;
    case IK_Ctrl:
        isCtrlDown = true;
        return true;
    case IK_Escape:
    case IK_NumPadPeriod:
    case IK_Period:
        // These keys are consumed and not handed to the owner. A typed full stop still arrives
        // through KeyType.
        return true;
    case IK_End:
    case IK_Home:
        if (isEditing) {
            MoveCaret(key == IK_End ? text.Length() : 0);
            isAllSelected = false;
        }
        return true;
    case IK_Left:
    case IK_Right:
        if (isEditing) {
            if (key == IK_Left)
                isCtrlDown ? WordLeft() : CaretLeft();
            else
                isCtrlDown ? WordRight() : CaretRight();
            isAllSelected = false;
        }
        return true;
    case IK_MouseWheelUp:
    case IK_MouseWheelDown:
        // The box does nothing with the wheel itself and leaves the reaction to whoever is
        // notified.
        if (isEditing)
            Notify(key == IK_MouseWheelUp ? CN_WheelUp : CN_WheelDown);
        return true;
    default:
        break;
    }
    // While Ctrl is held, other keys are consumed too, so they reach neither the owner nor the
    // base class.
    if (isCtrlDown) {
        if (key == IK_C)
            Copy();
        else if (key == IK_V)
            Paste();
        else if (key == IK_X)
            Cut();
        return true;
    }
    // The remaining keys, Tab among them, go to the owner. Without one, the base class moves along
    // its own tab order.
    if (owner)
        return owner->KeyDown(key, point);
    return KWindowDialogControl::KeyDown(key, point);
}

bool KWindowEditBox::KeyUp(int32_t key, KPoint point)
{
    isKeyDownSeen = false;
    if (key == IK_Shift)
        isShiftDown = false;
    else if (key == IK_Ctrl)
        isCtrlDown = false;
    return true;
}

bool KWindowEditBox::KeyType(int32_t key, KPoint point)
{
    // The Ctrl test keeps shortcuts such as Ctrl+V from also inserting their letter.
    if (!isEditing || !isKeyDownSeen || isCtrlDown)
        return true;
    // Typing over a selection replaces it.
    if (isAllSelected)
        Clear();
    isAllSelected = false;
    // Other scripts arrive only by Paste or SetText.
    if (key >= 32 && key <= 127) {
        // The zero ends the one-character string that KString is built from.
        const char typed[2] { char(key), 0 };
        InsertText(KString(typed));
    }
    return true;
}

// ---------------------------------------------------------------------------
// Mouse and focus

bool KWindowEditBox::LMouseDown(KPoint point)
{
    const bool answer = KWindowDialogControl::LMouseDown(point);
    // In a combo control this reaches the owner's Notify, which may open or close the list.
    Notify(CN_LeftPressed);
    return answer;
}

bool KWindowEditBox::Click(KPoint point)
{
    KeyFocusEnter();
    Notify(CN_Clicked);
    return true;
}

bool KWindowEditBox::DoubleClick(KPoint point)
{
    if (isEditing && !text.IsEmpty()) {
        // There is only whole-text selection, so a double click takes the full text and not one
        // word.
        caret = text.Length();
        isAllSelected = true;
    }
    return true;
}

void KWindowEditBox::KeyFocusEnter()
{
    isEditing = true;
    // Paint shows the caret only when this flag and isEditing are both set.
    isHasKeyboardFocus = true;
}

void KWindowEditBox::KeyFocusExit()
{
    isAllSelected = false;
    isEditing = false;
    isHasKeyboardFocus = false;
}

void KWindowEditBox::FocusOtherWindow(KWindow* window)
{
    // Lets a combo control close its list when the focus leaves its edit box.
    if (owner)
        owner->FocusOtherWindow(window);
}

void KWindowEditBox::Close(bool byParent)
{
    // The key may be released after the box is gone, so the pending press is forgotten here.
    isKeyDownSeen = false;
    KWindowDialogControl::Close(byParent);
}

// ---------------------------------------------------------------------------
// Drawing

void KWindowEditBox::BeforePaint(KCanvas* canvas, KPoint point)
{
    if (lookAndFeel)
        lookAndFeel->StyleEditBox(this, canvas);
}

void KWindowEditBox::Paint(KCanvas* canvas, KPoint point)
{
    const int32_t length = text.Length();
    const int32_t before = caret < 0 ? 0 : caret > length ? length : caret;
    // The width of the text before the caret is the caret's distance from the start of the line.
    const KString head(text.Text(), before);
    int32_t caretX = 0;
    int32_t fontHeight = 0;
    canvas->MeasureText(head.Text(), fontSize, caretX, fontHeight);
    region.height = fontHeight;

    // Keep the caret in view.
    if (float(caretX) + scrollOffset < 0)
        scrollOffset = -float(caretX);
    if (float(caretX) + scrollOffset > float(region.width)) {
        // With the caret at 130 in a box 100 wide the offset becomes -30, which puts the caret at
        // the right edge. Going back to 10 makes the sum -20, and the test above sets the offset
        // to -10, the left edge.
        scrollOffset = float(region.width - caretX);
        if (scrollOffset > 0)
            scrollOffset = 0;
    }

    // A selection shows as the text colour behind inverted text.
    KColor background { textColor.r, textColor.g, textColor.b, 1 };
    if (!isAllSelected)
        background = { 1 - textColor.r, 1 - textColor.g, 1 - textColor.b, 1 };
    // For black text an unselected box is white with black letters, and a selected one is black
    // with white letters.
    const KColor foreground { 1 - background.r, 1 - background.g, 1 - background.b, 1 };

    if (!canvas->PushClip(region.x, region.y, region.x + region.width, region.y + region.height, true, nullptr))
        return;
    if (lookAndFeel)
        canvas->DrawFramedRectUniform({ 0, 0, region.width, region.height }, lookAndFeel->texture, bgImage,
                                      lookAndFeel->borderSize, background, kSkinAlphaBlend, false, false);
    canvas->PopClip();

    // The box is as high as the font, but a glyph is drawn in a cell two to
    // four rows higher with its baseline at three quarters of it (at the
    // box's bottom edge for a 12-pixel font): drawn from the box's top, the
    // text lost its bottom row under the frame and all below the baseline.
    // Its line is that cell, centred on the box and clipped to the box's
    // width only: capitals, digits and the two-byte characters lie within
    // the box, and what hangs below the baseline is not cut off by it (in a
    // combo control its own rectangle still bounds it).
    const int32_t cellHeight = std::max(fontHeight, canvas->GlyphCellHeight(fontSize));
    // Zero or negative: a 12-pixel font in a 15-row cell gives -1, as the division drops the
    // fraction, so the line starts one row above the box.
    const int32_t lineTop = (fontHeight - cellHeight) / 2;
    textStartPt = { int32_t(scrollOffset) + 2, 0 };
    if (canvas->PushClip(region.x, region.y + lineTop, region.x + region.width, region.y + lineTop + cellHeight, true,
                         nullptr)) {
        // The clip's top already lies at lineTop, so the text is drawn at y 0 within it.
        canvas->DrawText(text.Text(), textStartPt.x, textStartPt.y, fontSize, foreground, foreground, 0, false);
        canvas->PopClip();
    }

    // The caret stays inside the box.
    BlinkCaret(isHasKeyboardFocus && isEditing, EngineTime(), isCaretShown, caretBlinkTime);
    if (isCaretShown
        && canvas->PushClip(region.x, region.y, region.x + region.width, region.y + region.height, true, nullptr)) {
        // This clip starts at the box's top, so lineTop is added here to match the text. With no
        // scrolling, a text width of 40 and a 12-pixel font, the bar is drawn at 2 + 40 - 3 = 39.
        canvas->DrawText("|", textStartPt.x + caretX - fontHeight / 4, textStartPt.y + lineTop, fontSize, foreground,
                         foreground, 0, false);
        canvas->PopClip();
    }
}
