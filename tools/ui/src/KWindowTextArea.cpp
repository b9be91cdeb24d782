/*
 * Shows several lines of text with a caret that the keys move, and takes typed characters. AddText
 * cuts text into lines, which keep their CR LF, and wraps them by columns, a number of bytes that
 * BeforePaint derives from the font and the region. The arrow keys move caretLine and caretColumn
 * over those lines, while KeyType inserts into textBuffer at caretIndex. Characters may take one
 * or two bytes, so wrapping and caret steps test for lead bytes. Keys move the caret only between
 * KeyFocusEnter and KeyFocusExit.
 */
#include "KWindowTextArea.h"

#include "KCanvas.h"
#include "KTexture.h"
#include "KUILookAndFeel.h"
#include "KWindowEditBox.h"
#include "KWindowScrollBar.h"

#include <algorithm>

namespace {

constexpr char kLineEnd[] = "\r\n";

bool HoldsLineEnd(const KString& line)
{
    return line.Find(kLineEnd) >= 0;
}

// The byte at an index, or 0 outside the text.
char ByteAt(const KString& text, int32_t index)
{
    return index >= 0 && index < text.Length() ? text[index] : '\0';
}

// The bytes of the character starting at an index: 2 after a lead byte.
int32_t CharLengthAt(const KString& text, int32_t index)
{
    return StartsTwoByteChar(ByteAt(text, index)) ? 2 : 1;
}

// The line's length without its CR LF.
int32_t VisibleLength(const KString& line)
{
    // Assumes the CR LF is at the end, as it is in the lines that AddText stores.
    return HoldsLineEnd(line) ? line.Length() - 2 : line.Length();
}

} // namespace

K_IMPLEMENT_CLASS(KWindowTextAreaControl, "KUI", nullptr)

// ---------------------------------------------------------------------------
// Text

void KWindowTextAreaControl::AddText(const KString& added, bool wrap)
{
    KString rest = added;
    while (!rest.IsEmpty()) {
        const int32_t end = rest.Find(kLineEnd);
        const int32_t length = end >= 0 ? end + 2 : rest.Length();
        const KString line = rest.Left(length);
        rest = rest.Mid(length, rest.Length() - length);
        if (!wrap || line == kLineEnd)
            lines.Push(line);
        else
            AddWrapped(line);
        // A text ending in CR LF leaves an empty last line.
        if (end >= 0 && rest.IsEmpty())
            lines.Push(KString());
    }
}

// The CR LF does not count toward the width and stays on the last piece: with 4 columns,
// "abcdefghij" plus CR LF becomes "abcd", "efgh" and "ij" plus CR LF. BeforePaint updates columns
// without wrapping stored lines again.
void KWindowTextAreaControl::AddWrapped(const KString& line)
{
    const int32_t visible = VisibleLength(line);
    const int32_t width = std::max(columns, 0);
    int32_t start = 0;
    while (visible - start > width) {
        // The longest head of at most `width` bytes that keeps its
        // characters whole.
        int32_t cut = start;
        // The cut moves ahead only while the next whole character still fits. With 4 columns, one
        // single-byte character followed by two of two bytes is cut after 3 bytes, as the next cut
        // would be at 5.
        for (int32_t next = cut + CharLengthAt(line, cut); next - start <= width; next += CharLengthAt(line, next))
            cut = next;
        // A control too narrow for one character still moves on, one
        // character to a line.
        if (cut == start)
            cut = std::min(start + CharLengthAt(line, start), visible);
        lines.Push(line.Mid(start, cut - start));
        start = cut;
    }
    lines.Push(line.Mid(start, line.Length() - start));
}

// An index outside the list yields a shared empty line, so callers need no range check. The
// reference points into lines and should not be kept while lines change.
const KString& KWindowTextAreaControl::LineAt(int32_t index) const
{
    static const KString none;
    return index >= 0 && index < lines.Count() ? lines[index] : none;
}

// ---------------------------------------------------------------------------
// Keys

bool KWindowTextAreaControl::KeyType(int32_t key, KPoint point)
{
    // Dropped characters still answer true, so nobody else handles them. Bytes of two-byte
    // characters fall outside the range as well.
    if (key < 32 || key > 127 || (isNumeric && (key < '0' || key > '9')))
        return true;
    // Arrow keys move caretIndex over the lines, which the buffer need not
    // hold: insert where the buffer has room.
    const int32_t at = std::clamp(caretIndex, 0, textBuffer.Length());
    const char typed = char(key);
    textBuffer.Insert(at, &typed, 1);
    // Also brings a caretIndex that lay outside the buffer back into it: index 12 in a buffer of 3
    // bytes inserts at 3 and becomes 4.
    caretIndex = at + 1;
    return true;
}

bool KWindowTextAreaControl::KeyDown(int32_t key, KPoint point)
{
    if (!isEditing)
        return false;
    switch (key) {
    case IK_Left:
        CaretLeft();
        break;
    case IK_Right:
        CaretRight();
        break;
    case IK_Up:
        rememberedColumn = caretColumn;
        CaretUpDown(-1);
        break;
    case IK_Down:
        CaretUpDown(1);
        break;
    default:
        return false;
    }
    // Restarts the blink with the caret visible, so that it can be followed while it moves. Keys
    // not handled above return earlier and leave the blink alone.
    caretBlinkTime = EngineTime();
    isCaretShown = true;
    return true;
}

void KWindowTextAreaControl::SetCaretLine(int32_t line)
{
    caretLine = line;
    // caretY is derived from the line and must change with it, since Paint draws the caret at
    // caretY.
    caretY = line * charHeight;
}

void KWindowTextAreaControl::CaretLeft()
{
    const KString& line = LineAt(caretLine);
    if (caretColumn > 0) {
        // Steps over two bytes when the byte before the caret is a lead byte, but not past the
        // start of the line.
        const int32_t back = std::min(StartsTwoByteChar(ByteAt(line, caretColumn - 1)) ? 2 : 1, caretColumn);
        caretColumn -= back;
        caretIndex -= back;
        return;
    }
    if (caretLine <= 0) {
        caretColumn = 0;
        SetCaretLine(0);
        return;
    }
    SetCaretLine(caretLine - 1);
    const KString& previous = LineAt(caretLine);
    if (HoldsLineEnd(previous)) {
        caretColumn = previous.Length() - 2;
        // The caret lands before the CR LF, so the index goes back over both of its bytes.
        caretIndex -= 2;
        return;
    }
    // A wrapped line: before its last character.
    const int32_t back = StartsTwoByteChar(ByteAt(previous, columns - 1)) ? 2 : 1;
    caretColumn = columns - back;
    caretIndex -= back;
}

void KWindowTextAreaControl::CaretRight()
{
    const KString& line = LineAt(caretLine);
    const int32_t length = line.Length();
    if (length == 0) {
        caretColumn = 0;
        return;
    }
    const bool lineEnd = HoldsLineEnd(line);
    if (caretColumn >= length) {
        caretColumn = length;
    } else {
        const int32_t forward = CharLengthAt(line, caretColumn);
        // On a line with CR LF the limit is two higher, so that the caret can step onto the CR
        // even when the text fills the columns.
        if (caretColumn + forward <= (lineEnd ? columns + 2 : columns)) {
            caretColumn += forward;
            caretIndex += forward;
        }
    }
    if (caretLine + 1 >= lines.Count())
        return;
    if (!lineEnd && length == columns && caretColumn == length) {
        // The end of a full wrapped line and the start of the next are the same place in the text,
        // so caretIndex does not change.
        SetCaretLine(caretLine + 1);
        caretColumn = 0;
    } else if (lineEnd && caretColumn > length - 2) {
        // From column 2 of "ab" plus CR LF, the step above has already counted the CR; the 1 added
        // here counts the LF. Together they match the 2 that CaretLeft takes off.
        SetCaretLine(caretLine + 1);
        caretColumn = 0;
        caretIndex += 1;
    }
}

void KWindowTextAreaControl::CaretUpDown(int32_t direction)
{
    const int32_t target = caretLine + direction;
    if (target < 0 || target >= lines.Count())
        return;
    SetCaretLine(target);
    // The caret goes to the end of the target line, before any CR LF, whatever column it came
    // from.
    caretColumn = VisibleLength(lines[target]);
}

// ---------------------------------------------------------------------------
// Focus and mouse

bool KWindowTextAreaControl::Click(KPoint point)
{
    // Editing starts before the notice goes out, so whoever receives it finds the control ready
    // for keys.
    KeyFocusEnter();
    Notify(CN_Clicked);
    return true;
}

void KWindowTextAreaControl::KeyFocusEnter()
{
    isEditing = true;
    isHasKeyboardFocus = true;
}

void KWindowTextAreaControl::KeyFocusExit()
{
    isEditing = false;
    isHasKeyboardFocus = false;
}

// ---------------------------------------------------------------------------
// Life, layout and drawing

void KWindowTextAreaControl::Created()
{
    KWindowDialogControl::Created();
    const int32_t width = ScrollBarWidthOf(*this);
    scrollBar = Cast<KWindowVScrollBar>(CreateWindow(&KWindowVScrollBar::StaticClass(),
                                                     { region.width - width, 0, width, region.height }, nullptr));
    caretIndex = 0;
}

void KWindowTextAreaControl::Destroyed()
{
    DestroyChildWindow(scrollBar);
    scrollBar = nullptr;
}

void KWindowTextAreaControl::BeforePaint(KCanvas* canvas, KPoint point)
{
    canvas->MeasureText("t", fontSize, charWidth, charHeight);
    const int32_t barWidth = ScrollBarWidthOf(*this);
    // Without a font there is nothing to size by.
    if (charWidth > 0 && charHeight > 0) {
        // Rounded down to an even number, so that a line of two-byte characters alone can fill it.
        // A region of 330, a bar of 16 and characters 8 wide give 39 and then 38 columns.
        columns = (region.width - barWidth) / charWidth / 2 * 2;
        // Fits the width to whole characters plus half of one: 16 + 312 + 4 = 332 in the same
        // example. The added half is less than a character, so the next paint finds 39 again and
        // the size stays put.
        region.width = barWidth + charWidth * ((region.width - barWidth) / charWidth) + charWidth / 2;
        region.height = charHeight * (region.height / charHeight);
        // Recomputed because the line height may have changed since the caret last moved.
        caretY = caretLine * charHeight;
    }
    if (scrollBar) {
        // Placed after the width has been adjusted, or the bar would not sit flush with the right
        // edge.
        scrollBar->SetPosition(region.width - barWidth, 0);
        scrollBar->SetSize(barWidth, region.height);
    }
    if (lookAndFeel)
        lookAndFeel->StyleTextArea(this, canvas);
}

void KWindowTextAreaControl::Paint(KCanvas* canvas, KPoint point)
{
    const KRegion& r = region;
    const KColor ink { textColor.r, textColor.g, textColor.b, 1 };
    if (lookAndFeel) {
        // The background is the inverse of the text colour, so white text stands on black.
        const KColor paper { 1 - textColor.r, 1 - textColor.g, 1 - textColor.b, 1 };
        canvas->DrawFramedRectUniform({ r.x, r.y, r.x + r.width, r.y + r.height }, lookAndFeel->texture, bgImage,
                                      lookAndFeel->borderSize, paper, kSkinAlphaBlend, false, false);
    }
    if (!canvas->PushClip(r.x, r.y, r.x + r.width, r.y + r.height, true, nullptr))
        return;
    for (int32_t i = 0; i < lines.Count(); ++i) {
        const KString shown = lines[i].Left(VisibleLength(lines[i]));
        canvas->DrawText(shown.Text(), 2, charHeight * i, fontSize, ink, ink, 0, false);
    }
    BlinkCaret(isHasKeyboardFocus && isEditing, EngineTime(), isCaretShown, caretBlinkTime);
    if (isCaretShown) {
        const KString& line = LineAt(caretLine);
        // The caret's x comes from measuring the text before it. The clamp covers a column that no
        // longer fits the line.
        const KString head = line.Left(std::clamp(caretColumn, 0, line.Length()));
        int32_t headWidth = 0;
        int32_t headHeight = 0;
        canvas->MeasureText(head.Text(), fontSize, headWidth, headHeight);
        // The 2 is the left margin the lines are drawn with. Moving back half a character centres
        // the bar between two characters: a head 24 wide and characters 8 wide give x = 22.
        canvas->DrawText("|", 2 + headWidth - charWidth / 2, caretY, fontSize, ink, ink, 0, false);
    }
    canvas->PopClip();
}
