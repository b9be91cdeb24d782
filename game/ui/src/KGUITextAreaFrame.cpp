// The text area: an edit box of several wrapped rows whose text is read
// again after every edit, with Up and Down keeping the cursor's column.
#include "FrameClasses.h"
#include "FrameDrawing.h"
#include "KCanvas.h"
#include "KClient.h"
#include "KEngine.h"
#include "KEnumNames.h"
#include "KPlatform.h"
#include "KRenderDevice.h"
#include "KTexture.h"
#include "ScriptNumbers.h"

#include <algorithm>
#include <cstring>

namespace {

KClient* AreaClient()
{
    return TheEngine ? TheEngine->client : nullptr;
}

} // namespace

// The base comes first: it frees the old rows and leaves one empty row for the edit state to start
// on.
void KGUITextAreaFrame::Init()
{
    KGUITTextFrame::Init();
    ResetEdit();
    maxLength = 0;
    singleRow = false;
    rememberedColumn = 0;
}

// The cursor is kept twice, as an offset into the whole text and as a row with a column. A step
// changes the offset, and the column is then worked out from it. Stepping from column 5 to 7 over
// a two-byte character takes an offset of 12 to 14.
void KGUITextAreaFrame::MoveCursor(bool backward)
{
    ResetBlink();
    if (cursorRow < 0 || cursorRow >= rows.Count())
        return;
    bool moved = false;
    int32_t column = cursorColumn;
    // The elements are asked in order until one accepts the step, and the column it changes gives
    // the distance moved.
    for (TTextElement* element = rows[cursorRow]; element && !moved; element = element->next)
        moved = element->StepCursor(column, backward);
    if (moved) {
        // At the end of a row a step right is taken in the next row from its column 0, so the
        // offset grows by that row's first character.
        cursor += column - cursorColumn;
    } else if (!backward && cursorRow + 1 < rows.Count()) {
        column = 0;
        for (TTextElement* element = rows[cursorRow + 1]; element && !moved; element = element->next)
            moved = element->StepCursor(column, false);
        if (moved)
            cursor += column;
    }
    // A cursor placed by a click beyond a row's end has a column its place in
    // the text does not: a step from there must not carry it past the text.
    cursor = std::clamp(cursor, 0, GetTextLength());
    cursorColumn = LocateCursor(cursor);
    if (cursor == 0)
        cursorRow = 0;
}

// Moves by single steps of MoveCursor rather than by setting a row, so the cursor stops only where
// a step can end. A step that leaves the offset unchanged ends the walk, or it would loop for
// ever.
void KGUITextAreaFrame::MoveCursorRow(bool up)
{
    const int32_t r = cursorRow;
    if (up) {
        if (r <= 0)
            return;
        for (;;) {
            const int32_t before = cursor;
            MoveCursor(true);
            if (cursor == before)
                return;
            // With a remembered column of 10, a row above of 20 columns is walked back to column
            // 10, or 9 if a two-byte character lies across it. A row of 6 columns is taken at its
            // end.
            if (cursorRow == r - 1 && cursorColumn <= rememberedColumn)
                return;
            // The walk went past the row above without a stop there, so one step forward brings it
            // back.
            if (cursorRow <= r - 2) {
                MoveCursor(false);
                return;
            }
        }
    }
    // The empty second row that a full first row opens is not a place to move down to.
    if (r + 1 >= rows.Count() || (r == 0 && rows.Count() == 2 && !rows[1]))
        return;
    // Cut to the length of the row below: with 10 remembered and a row of 6, the walk would
    // otherwise find no column to stop at and run on into the row after it.
    const int32_t target = std::min(rememberedColumn, RowColumns(rows[r + 1]));
    for (;;) {
        const int32_t before = cursor;
        MoveCursor(false);
        if (cursor == before || cursorRow > r + 1)
            return;
        if (cursorRow == r + 1 && cursorColumn >= target)
            return;
    }
}

// Only the last visible row has a limit of its own, since text wrapped from it would leave the
// frame. With a width of 200 and a font height of 20 it holds 20 columns, so 3 bytes are refused
// when 18 are taken. Other rows leave the answer to the chat edit box.
bool KGUITextAreaFrame::CanInsert(const char* text) const
{
    const int64_t length = int64_t(std::strlen(text ? text : ""));
    if (VisibleRows() == cursorRow + 1) {
        // A font below two pixels leaves no room in a row.
        const int32_t column = fontHeight / 2;
        const int64_t capacity = column > 0 ? width / column : 0;
        const TTextElement* row = cursorRow >= 0 && cursorRow < rows.Count() ? rows[cursorRow] : nullptr;
        if (RowColumns(row) + length > capacity)
            return false;
    }
    return KGUIChatEditBoxFrame::CanInsert(text);
}

// The elements read from the markup belong to this method until a row takes them: each one is
// linked in or deleted on every path.
void KGUITextAreaFrame::InsertMarkup(const char* markup)
{
    KArray<TTextElement*> elements;
    ReadMarkupElements(markup, false, elements);
    for (int32_t i = 0; i < elements.Count(); ++i) {
        TTextElement* element = elements[i];
        // A child that makes no element ends the insertion.
        if (!element) {
            for (int32_t j = i + 1; j < elements.Count(); ++j)
                delete elements[j];
            // What was inserted before this child stays in the rows.
            return;
        }
        if (rows.IsEmpty())
            rows.Push(nullptr);
        const int32_t r = std::clamp(cursorRow, 0, rows.Count() - 1);
        const int32_t columns = element->GetColumns();
        if (!rows[r]) {
            element->column = 0;
            rows[r] = element;
        } else {
            int32_t column = cursorColumn;
            bool accepted = false;
            for (TTextElement* at = rows[r]; at && !accepted; at = at->next)
                accepted = at->InsertAt(column, element);
            if (!accepted) {
                delete element;
                continue;
            }
            // With nothing before it the new element is the head of the row, and the slot must
            // point to it or the row would lose it.
            if (!element->previous)
                rows[r] = element;
        }
        cursor += columns;
        cursorColumn = LocateCursor(cursor);
    }
}

// Wraps the whole text anew by writing it out and reading it back. The markup has to be taken
// before Clear, which frees every element, so no element pointer may be kept across this call. Row
// numbers may change too, so callers place the cursor again afterwards.
void KGUITextAreaFrame::Reflow()
{
    const KString markup = WholeMarkup();
    Clear();
    AppendText(markup.Text(), textColor, KColor { bottomTextColor.r, bottomTextColor.g, bottomTextColor.b, textColor.a });
}

// Refused text returns false with the rows untouched. Accepted text goes in at the cursor as it
// stands, and Reflow then wraps it.
bool KGUITextAreaFrame::InsertTyped(const char* typed)
{
    RefreshGlyphSource();
    const char* text = EscapeTyped(typed ? typed : "");
    if (!CanInsert(text))
        return false;
    InsertMarkup(text);
    // Reflow may move the cursor's place to another row, so the offset is saved and reached again
    // by steps from the start of the text.
    const int32_t old = cursor;
    Reflow();
    CursorHome();
    while (cursor < old) {
        const int32_t before = cursor;
        MoveCursor(false);
        if (cursor == before)
            break;
    }
    cursorColumn = LocateCursor(cursor);
    scrollX = 0;
    return true;
}

// The position is changed in place, and FireEvent passes the cursor itself. The column is worked
// out again after Reflow.
int32_t KGUITextAreaFrame::DeleteChar(int32_t& position, bool backward)
{
    ResetBlink();
    if (cursorRow < 0 || cursorRow >= rows.Count())
        return position;
    // The first element of the row that deletes at the column; an element
    // deleted whole is freed, and an emptied row goes.
    auto deleteIn = [this, &position, backward](int32_t r, int32_t column) {
        const int32_t before = column;
        for (TTextElement* element = rows[r]; element; element = element->next) {
            if (!element->DeleteAt(column, backward))
                continue;
            // The column moves by what DeleteAt took from it: a backspace over a two-byte
            // character at column 5 leaves 3, and a position of 12 becomes 10.
            position += column - before;
            if (!element->IsAlive())
                DropElement(r, element);
            if (!rows[r]) {
                // The row array must not end up empty, as edits and appends expect a row to go to.
                rows.RemoveN(r, 1);
                if (rows.IsEmpty())
                    rows.Push(nullptr);
            }
            // Leaves the loop at once, because the element may have been freed and its link can no
            // longer be read.
            return true;
        }
        return false;
    };
    // Delete at the end of a row takes the first character of the next one, since wrapped rows are
    // one running text.
    if (!deleteIn(cursorRow, cursorColumn) && !backward && cursorRow + 1 < rows.Count()
        && cursorColumn == RowColumns(rows[cursorRow]))
        deleteIn(cursorRow + 1, 0);
    Reflow();
    cursorColumn = LocateCursor(position);
    if (position == 0)
        cursorRow = 0;
    return position;
}

// The edit box handles every event first. Clicks and focus changes are dealt with before the test
// for an active box, because they are what makes it active or not.
void KGUITextAreaFrame::FireEvent(int32_t event, int32_t parameter, const EventArg* args, int32_t count)
{
    KGUIChatEditBoxFrame::FireEvent(event, parameter, args, count);
    switch (event) {
    case FE_OnLMClick:
    case FE_OnFocusEnter: ActivateEditBox(this); return;
    case FE_OnFocusLeave: DeactivateEditBox(this); return;
    // The text frame's own handler clears this flag on leave, so it is set again after the base
    // call.
    case FE_OnCursorLeave: acceptsClick = true; return;
    default: break;
    }
    if (!active)
        return;
    if (OnTypedInput(event, parameter, EventText(args, count))) {
        rememberedColumn = cursorColumn;
        return;
    }
    if (event != FE_OnKeyDown)
        return;
    switch (parameter) {
    case IK_Backspace: DeleteChar(cursor, true); break;
    case IK_Delete: DeleteChar(cursor, false); break;
    case IK_Escape: DeactivateEditBox(this); return;
    case IK_Left: MoveCursor(true); break;
    case IK_Right: MoveCursor(false); break;
    case IK_Up:
    case IK_Down:
        // Set before the call, as MoveCursorRow aims for this column.
        rememberedColumn = cursorColumn;
        MoveCursorRow(parameter == IK_Up);
        return;
    case IK_V:
        if (AreaClient() && AreaClient()->IsKeyDown(IK_Ctrl))
            Paste(false);
        break;
    default: return;
    }
    // Reached after an edit or a sideways step, so the column for Up and Down follows the cursor.
    rememberedColumn = cursorColumn;
}

// Draws the rows from the top under one clip, then, in an active box only, the text cursor under a
// second.
void KGUITextAreaFrame::Draw(KCanvas* canvasPointer)
{
    KCanvas& canvas = *canvasPointer;
    const KRect rect = FrameRect(*this);
    const float s = UiScale;
    DrawBackground(canvas);
    if (rows.IsEmpty())
        return;
    const int32_t line = LineHeight();
    const int32_t visible = VisibleRows();
    if (!canvas.PushClip(rect.left, rect.top, rect.right, rect.bottom, clip, nullptr))
        return;
    KRenderInterface* glyphs = &canvas.DrawInterface();
    const int32_t spaces = MeasureText("  ", font, 2, glyphs);
    const int32_t fontPixels = TruncI32(double(float(fontHeight) * s));
    int32_t rowY = 0;
    int32_t cursorX = 0;
    for (int32_t i = 0; i < visible && startRow + i < rows.Count(); ++i) {
        TTextElement* first = rows[startRow + i];
        int64_t running = RowLeft(first, glyphs);
        for (TTextElement* element = first; element; element = element->next) {
            const int64_t drawX = running;
            const bool iconLink = element->kind == TTK_Link && static_cast<TTextLink*>(element)->icon;
            if (iconLink || element->kind == TTK_Emote)
                running += spaces;
            running += MeasureText(element->text.Text(), font, element->text.Length(), glyphs);
            const int32_t x = TruncI32(double(float(drawX + scrollX + textOffsetX) * s * scale));
            element->Draw(canvas, textColor.a, x, rowY, font, fontPixels, alphaMode, false, &shadowOffsets,
                          shadowWeight, s);
        }
        if (i == cursorRow) {
            // The column counts bytes of the row as shown, so measuring that many of them gives
            // the cursor's place. If its row is not drawn, it stays at 0.
            const KString shown = DisplayText(first);
            cursorX = MeasureText(shown.Text(), font, cursorColumn, glyphs);
        }
        rowY = TruncI32(double(float(rowY) + float(line) * s));
    }
    canvas.PopClip();
    if (!active || !canvas.PushClip(rect.left, rect.top, rect.right, rect.bottom, clip, nullptr))
        return;
    const bool shown = StepBlink();
    const int32_t cx = TruncI32(double(float(cursorX) * s));
    const int32_t cy = TruncI32(double(float(int64_t(line) * cursorRow) * s));
    // The input method window needs screen coordinates, and the frame's own are relative to its
    // parent. It is placed on every draw, even while the blink hides the cursor.
    const FramePoint ime = parent ? parent->LocalToScreen({ x + cx, y + cy }) : FramePoint { x + cx, y + cy };
    if (KClient* client = AreaClient())
        client->SetImeWindowPos(ime.x, ime.y);
    if (shown)
        DrawTextCursor(canvas, cx, cy, TruncI32(double(float(line) * s + float(cy))));
    canvas.PopClip();
}
