// The single-line edit box of dialogs: plain text, numbers, signed numbers
// and passwords, with the cursor a byte index into the frame's text.
#include "FrameClasses.h"
#include "FrameDrawing.h"
#include "KCanvas.h"
#include "KClient.h"
#include "KEngine.h"
#include "KEnumNames.h"
#include "KRenderDevice.h"
#include "KTexture.h"
#include "ScriptNumbers.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

KClient* LineBoxClient()
{
    return TheEngine ? TheEngine->client : nullptr;
}

// The start of the character that ends at i.
int32_t LineCharStartBefore(const KString& text, int32_t i)
{
    const char* bytes = text.Text();
    const int32_t n = text.Length();
    int32_t p = 0;
    while (p < n && p + CharSizeAt(bytes, p, n) < i)
        p += CharSizeAt(bytes, p, n);
    return p;
}

// The leading decimal number (an optional sign, then digits), saturating
// rather than overflowing on a long digit string.
int64_t LeadingNumber(const char* text)
{
    bool negative = false;
    if (*text == '-' || *text == '+')
        negative = *text++ == '-';
    uint64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        const uint64_t digit = uint64_t(*text - '0');
        // Tested before multiplying, so value * 10 + digit cannot pass INT64_MAX. With value
        // 922337203685477580 a digit 7 still fits, while an 8 saturates.
        if (value > (uint64_t(INT64_MAX) - digit) / 10)
            return negative ? INT64_MIN : INT64_MAX;
        value = value * 10 + digit;
    }
    return negative ? -int64_t(value) : int64_t(value);
}

// Typing and deleting share it: a negative limit (-1) is none; 0 is a limit
// that lets nothing in.
bool HasNoMaxLength(const KGUIEditBoxFrame& box)
{
    return box.maxLength < 0;
}

} // namespace

// The zero maxLength lets nothing in until FE_OnLoad replaces it with visibleColumns or a script
// sets another limit.
void KGUIEditBoxFrame::ResetEdit()
{
    text.Clear();
    cursor = cursorColumn = 0;
    maxLength = maxValue = 0;
    kind = EBT_Plain;
    hoverEnabled = false;
    acceptsClick = true;
    blinkTime = 0;
    cursorShown = true;
    ClearSelection();
    inputEnabled = true;
}

// Moves over one whole character, counted in bytes. cursorColumn takes the same step but stays
// within 0 and visibleColumns, so cursor - cursorColumn is the number of bytes scrolled off on the
// left, which Draw relies on. With 10 visible columns and both values at 10, stepping right over a
// 2-byte character gives cursor 12 and column 10.
void KGUIEditBoxFrame::MoveCursor(bool backward)
{
    ResetBlink();
    const int32_t n = text.Length();
    // CharSizeAt must not read at an index outside the text.
    if (cursor < 0 || cursor > n)
        return;
    int32_t step = 0;
    if (!backward && cursor < n)
        step = CharSizeAt(text.Text(), cursor, n);
    else if (backward && cursor > 0)
        step = -(cursor - LineCharStartBefore(text, cursor));
    cursor += step;
    cursorColumn = std::clamp(cursorColumn + step, 0, std::max(visibleColumns, 0));
}

void KGUIEditBoxFrame::CursorHome()
{
    ResetBlink();
    cursor = cursorColumn = 0;
}

void KGUIEditBoxFrame::CursorEnd()
{
    ResetBlink();
    cursor = cursorColumn = text.Length();
}

// Backspace moves the caller's position back to the start of the erased character; forward
// deletion leaves it where it is. A position outside the text changes nothing.
int32_t KGUIEditBoxFrame::DeleteChar(int32_t& position, bool backward)
{
    ResetBlink();
    const int32_t n = text.Length();
    if (position < 0 || position > n)
        return position;
    const int32_t old = position;
    if (!backward && position < n) {
        text.Erase(position, CharSizeAt(text.Text(), position, n));
    } else if (backward && position > 0) {
        const int32_t start = LineCharStartBefore(text, position);
        text.Erase(start, position - start);
        position = start;
    }
    // While the position is still at or past the limit, the column stays put and hidden text
    // slides in from the left instead. With limit 10, position 12 and column 10, erasing one byte
    // gives position 11 and column 10; only once the position is below 10 does the column follow
    // it.
    const int32_t limit = HasNoMaxLength(*this) ? visibleColumns : maxLength;
    const int32_t moved = cursorColumn + position - old;
    if (moved > limit)
        cursorColumn = limit;
    else if (position < limit)
        cursorColumn = moved;
    cursorColumn = std::max(cursorColumn, 0);
    return position;
}

// Inserts as much of the piece as fits at the cursor and returns false when the text stays as it
// was. A null piece counts as empty.
bool KGUIEditBoxFrame::InsertTyped(const char* typed)
{
    RefreshGlyphSource();
    const char* piece = typed ? typed : "";
    if (kind == EBT_Password && std::strcmp(piece, " ") == 0)
        return false;
    const int32_t length = int32_t(std::strlen(piece));
    const int32_t room = HasNoMaxLength(*this) ? length : maxLength - text.Length();
    if (room <= 0)
        return false;
    // Cut at the last whole character within the room.
    int32_t cut = 0;
    // With 3 bytes of room and two 2-byte characters, only the first goes in, so no character is
    // split.
    while (cut < length && cut + CharSizeAt(piece, cut, length) <= room)
        cut += CharSizeAt(piece, cut, length);
    if (cut == 0)
        return false;
    const int32_t at = std::clamp(cursor, 0, text.Length());
    const KString before = text;
    text.Insert(at, piece, cut);
    // The number is judged after the insertion because the cursor may stand anywhere. With
    // maxValue 50 and text "4", typing 9 in front gives 94 and is rolled back, although the
    // appended form "49" passed the test in OnCharTyped.
    if (kind == EBT_Number && Low32(LeadingNumber(text.Text())) > uint32_t(maxValue)) {
        text = before;
        return false;
    }
    cursor = at + cut;
    cursorColumn = std::min(cursorColumn + cut, visibleColumns);
    return true;
}

// Filters one typed character by kind before InsertTyped applies the length limit. The range tests
// here look at the text with the character appended at its end, wherever the cursor is.
void KGUIEditBoxFrame::OnCharTyped(const char* typed)
{
    const char first = typed[0];
    const bool digit = first >= '0' && first <= '9';
    const char one[2] = { first, 0 };
    KString copy = text;
    copy += one;
    if (kind == EBT_Number) {
        // Empty text reads as 0, so this keeps leading zeros out: a 0 is accepted after 1 but not
        // as the first digit.
        if (!digit || (first == '0' && LeadingNumber(text.Text()) == 0))
            return;
        if (Low32(LeadingNumber(copy.Text())) <= uint32_t(maxValue))
            InsertTyped(one);
        return;
    }
    if (kind == EBT_SignNum) {
        if (!digit && first != '-')
            return;
        // A zero is refused at the front, right behind the minus sign, and while the number still
        // reads as 0.
        if (first == '0'
            && (cursorColumn == 0 || (text[0] == '-' && cursorColumn == 1) || LeadingNumber(text.Text()) == 0))
            return;
        // The minus sign may only be typed at the front of the text.
        if (first == '-' && !text.IsEmpty() && cursorColumn != 0)
            return;
        // A lone minus sign reads as 0 and so passes, which lets a negative number be started.
        const int64_t value = int32_t(Low32(LeadingNumber(copy.Text())));
        if (-int64_t(maxValue) <= value && value <= int64_t(maxValue))
            InsertTyped(one);
        return;
    }
    // Plain text and passwords take printable ASCII from this event; text chosen in an input
    // method arrives through FE_OnIME and skips this test.
    const uint8_t byte = uint8_t(first);
    if (byte >= 0x20 && byte <= 0x7E)
        InsertTyped(typed);
}

// The base class handles the event first, then the box reacts. Loading, click and focus events
// return before the active test, since an inactive box must still be able to become active.
void KGUIEditBoxFrame::FireEvent(int32_t event, int32_t parameter, const EventArg* args, int32_t count)
{
    KGUIChatEditBoxFrame::FireEvent(event, parameter, args, count);
    switch (event) {
    case FE_OnLoad:
        ComputeVisibleColumns();
        // Needs the columns computed just above; a limit already set to something other than 0 is
        // kept.
        if (maxLength == 0)
            maxLength = visibleColumns;
        clip = true;
        return;
    case FE_OnLMClick:
    case FE_OnFocusEnter: ActivateEditBox(this); return;
    case FE_OnFocusLeave: DeactivateEditBox(this); return;
    case FE_OnCursorLeave: acceptsClick = true; return;
    default: break;
    }
    if (!active || !inputEnabled)
        return;
    const char* typed = EventText(args, count);
    if (event == FE_OnChar) {
        OnCharTyped(typed);
    } else if (event == FE_OnIME) {
        if (parameter == IME_CandidateSelect)
            InsertTyped(typed);
    } else if (event == FE_OnRMDown) {
        if (kind != EBT_Number)
            FireGameEvent(CLGE_GetPasteName, nullptr, 0);
    } else if (event == FE_OnKeyDown) {
        switch (parameter) {
        // The cursor itself is passed by reference, so DeleteChar moves it along with the text.
        case IK_Backspace: DeleteChar(cursor, true); break;
        case IK_Delete: DeleteChar(cursor, false); break;
        case IK_Escape: DeactivateEditBox(this); break;
        case IK_Left: MoveCursor(true); break;
        case IK_Right: MoveCursor(false); break;
        case IK_V:
            if (pasteAllowed && LineBoxClient() && LineBoxClient()->IsKeyDown(IK_Ctrl))
                Paste(true);
            break;
        default: break;
        }
    }
}

void KGUIEditBoxFrame::Draw(KCanvas* canvasPointer)
{
    KCanvas& canvas = *canvasPointer;
    const KRect rect = FrameRect(*this);
    const float s = UiScale;
    const int32_t h = fontHeight;
    DrawBackground(canvas);
    if (!text.IsEmpty() && canvas.PushClip(rect.left, rect.top, rect.right, rect.bottom, clip, nullptr)) {
        // Shifts the text left by half a font height for each scrolled-off byte. With cursor 12,
        // column 10, font height 16 and scale 1.5 the pen starts at -24. The product is 64-bit so
        // that a large font height cannot overflow it.
        const int32_t penX = TruncI32(double(float(-(int64_t(cursor - cursorColumn) * h / 2)) * s));
        const int32_t penY = TruncI32(double(float((int64_t(height) - h) / 2) * s));
        KString shown = text;
        if (kind == EBT_Password) {
            // One star per byte, not per character, keeps the masked text as long as the real one,
            // so byte positions still match.
            shown.Clear();
            for (int32_t i = 0; i < text.Length(); ++i)
                shown += "*";
        }
        canvas.DrawTextStyled(shown.Text(), float(penX), penY, font, TruncI32(double(float(h) * s)), textColor,
                              bottomTextColor, 0, alphaMode, textureGrey, false, s,
                              shadowOffsets.IsEmpty() ? nullptr : &shadowOffsets, shadowWeight);
        canvas.PopClip();
    }
    // The cursor has a clip of its own because the text block above is skipped for empty text,
    // where the cursor must still show.
    if (!active || !canvas.PushClip(rect.left, rect.top, rect.right, rect.bottom, clip, nullptr))
        return;
    const bool shown = StepBlink();
    const int32_t cx = TruncI32(double(float(MeasureText(text.Text(), font, cursorColumn, &canvas.DrawInterface())) * s));
    // The input method window follows the cursor even in the dark phase of the blink, which only
    // suppresses the drawing below.
    const FramePoint ime = LocalToScreen({ cx, 0 });
    if (KClient* client = LineBoxClient())
        client->SetImeWindowPos(ime.x, ime.y);
    if (shown)
        DrawTextCursor(canvas, cx, 0, TruncI32(double(float(h) * s)));
    canvas.PopClip();
}
