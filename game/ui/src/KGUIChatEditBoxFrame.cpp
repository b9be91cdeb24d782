// The chat edit box: the column cursor, selection, typed and pasted input,
// the two clipboards, activation through EditBoxStack and the input method,
// and the drawing of the selection and the blinking text cursor.
#include "FrameClasses.h"
#include "FrameDrawing.h"
#include "InterfaceUpdate.h"
#include "KCanvas.h"
#include "KClient.h"
#include "KEngine.h"
#include "KEnumNames.h"
#include "KPlatform.h"
#include "KRenderDevice.h"
#include "PlatXmlText.h"
#include "ScriptNumbers.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstring>

// The markup of the last copy, shared by all edit boxes. Paste uses it only while the system
// clipboard still holds the matching plain text.
KString EditClipboard;

namespace {

// Half the blink period: shown, then hidden, for as long each.
constexpr float kEditBlinkSeconds = 0.3f;
constexpr KColor kSelectionColor { 0.0f, 0.0f, 1.0f, 1.0f };
constexpr KColor kEditCursorColor { 1.0f, 1.0f, 1.0f, 1.0f };

KClient* EditClient()
{
    return TheEngine ? TheEngine->client : nullptr;
}

float EditEngineTime()
{
    return TheEngine ? TheEngine->time : 0.0f;
}

bool EditKeyDown(int32_t key)
{
    const KClient* client = EditClient();
    return client && client->IsKeyDown(key);
}

} // namespace

/// \name Activation

void ActivateEditBox(KGUIChatEditBoxFrame* box)
{
    if (!box)
        return;
    // Removing before adding keeps one entry per box and moves this one to the end, which counts
    // as the top of the stack.
    EditBoxStack.Remove(box);
    EditBoxStack.Add(box);
    // Deactivating fires game events whose scripts may change the stack.
    for (int32_t i = 0; i < EditBoxStack.Count(); ++i) {
        KGUIChatEditBoxFrame* other = Cast<KGUIChatEditBoxFrame>(EditBoxStack[i]);
        if (!other || !other->active)
            continue;
        // The box sits last, so the active boxes before it have been deactivated by now, and it
        // needs no second activation.
        if (other == box)
            return;
        other->Deactivate();
    }
    box->Activate();
}

// Hands activation back to the box that is then on top of the stack. A box that is not on the
// stack is left alone.
void DeactivateEditBox(KGUIChatEditBoxFrame* box)
{
    if (!box || !EditBoxStack.Contains(box))
        return;
    box->Deactivate();
    EditBoxStack.Remove(box);
    if (EditBoxStack.Count() > 0)
        if (KGUIChatEditBoxFrame* top = Cast<KGUIChatEditBoxFrame>(EditBoxStack[EditBoxStack.Count() - 1]))
            top->Activate();
}

// Leaves EditBoxStack alone; ActivateEditBox and DeactivateEditBox keep it in step. The game event
// goes last, when the key listener, input method and focus are already set.
void KGUIChatEditBoxFrame::Activate()
{
    active = true;
    RegisterKeyListener(this);
    if (KClient* client = EditClient()) {
        // Digits only: the input method would only get in the way.
        if (kind == EBT_Number) {
            client->SetImeOpen(false);
            client->DisableIme();
        } else {
            client->SetImeOpen(true);
            client->EnableIme();
        }
    }
    SetFocusFrame(this);
    FireGameEvent(CLGE_ActiveIME, nullptr, 0);
}

void KGUIChatEditBoxFrame::Deactivate()
{
    active = false;
    UnregisterKeyListener(this);
    if (KClient* client = EditClient()) {
        client->SetImeOpen(false);
        client->DisableIme();
    }
    // Releases the focus only if this box still has it, and without an FE_InputLost event.
    ClearFocusFrame(this);
    FireGameEvent(CLGE_InActiveIME, nullptr, 0);
}

/// \name State

void KGUIChatEditBoxFrame::Init()
{
    // The base comes first, so the values ResetEdit writes are the ones that stay.
    KGUITTextFrame::Init();
    ResetEdit();
}

// Resets fields only: the text elements in the rows stay, and active is cleared without the
// listener, focus and input method work of Deactivate.
void KGUIChatEditBoxFrame::ResetEdit()
{
    // The cursor counts columns from the start of the text, cursorColumn counts them from the left
    // edge of the view, and scrollX is the pixel shift of the text, negative once it has scrolled.
    // With 50 columns of 6 pixels and 40 visible, the end is cursor 50, cursorColumn 40, scrollX
    // -60.
    cursor = cursorColumn = cursorRow = 0;
    visibleColumns = 0;
    blinkTime = 0;
    cursorShown = true;
    // With a limit of 0, CanInsert refuses any text that is not empty, so a limit must be set
    // before typing works.
    maxLength = 0;
    scrollX = scrollY = 0;
    active = false;
    kind = EBT_Plain;
    selecting = mouseSelecting = false;
    anchor = end = {};
    hoverEnabled = false;
    acceptsClick = true;
    singleRow = true;
}

void KGUIChatEditBoxFrame::ResetBlink()
{
    blinkTime = EditEngineTime();
    cursorShown = true;
}

// Flips at most once per call, however much time has passed. A clock that has gone back also flips
// it; otherwise the cursor would freeze until the old time came round again.
bool KGUIChatEditBoxFrame::StepBlink()
{
    const float now = EditEngineTime();
    if (now > blinkTime + kEditBlinkSeconds || now < blinkTime) {
        blinkTime = now;
        cursorShown = !cursorShown;
    }
    return cursorShown;
}

// The halving is done in whole numbers before scaling: a font height of 13 gives 6 pixels at scale
// 1 and 3 at scale 0.5.
float KGUIChatEditBoxFrame::ColumnWidth() const
{
    return float(fontHeight / 2) * UiScale;
}

void KGUIChatEditBoxFrame::ComputeVisibleColumns()
{
    const float column = ColumnWidth();
    // A font below two pixels has no column width: nothing fits.
    if (!(column > 0.0f)) {
        visibleColumns = 0;
        return;
    }
    // Rounded down to an even count, which holds whole double-byte characters of two columns: 215
    // pixels at 6 per column give 35, so 34 are used.
    const int32_t columns = TruncI32(double(pixelWidth) / double(column));
    visibleColumns = std::max(columns - columns % 2, 0);
}

int32_t KGUIChatEditBoxFrame::GetTextLength() const
{
    int32_t columns = 0;
    for (const TTextElement* first : rows)
        columns += RowColumns(first);
    return columns;
}

KString KGUIChatEditBoxFrame::WholeMarkup() const
{
    return GetXml(false, 0, GetTextLength(), true);
}

// Builds the row so that a column count can serve as a byte count, which the measuring in
// SetCursorFromPoint and Draw depends on. Icons and emotes stand as two spaces.
KString KGUIChatEditBoxFrame::DisplayText(const TTextElement* first)
{
    KString shown;
    for (const TTextElement* element = first; element; element = element->next) {
        const bool iconLink = element->kind == TTK_Link && static_cast<const TTextLink*>(element)->icon;
        if (iconLink || element->kind == TTK_Emote)
            shown += "  ";
        // An element without text is padded with its column count in spaces; an emote without text
        // keeps just the two added above.
        if (element->text.IsEmpty() && element->kind != TTK_Emote) {
            for (int32_t i = 0; i < element->GetColumns(); ++i)
                shown += " ";
        } else {
            shown += element->text.Text();
        }
    }
    return shown;
}

// Unlinks the element on both sides, moves the row's head if needed and frees it. The caller must
// not read the element afterwards, not even its next pointer.
void KGUIChatEditBoxFrame::DropElement(int32_t row, TTextElement* element)
{
    if (rows[row] == element)
        rows[row] = element->next;
    if (element->previous)
        element->previous->next = element->next;
    if (element->next)
        element->next->previous = element->previous;
    delete element;
}

/// \name Cursor and editing

void KGUIChatEditBoxFrame::MoveCursor(bool backward)
{
    ResetBlink();
    if (rows.IsEmpty())
        return;
    const int32_t old = cursor;
    // Elements are offered the step in order until one takes it. The cursor is changed through the
    // reference, and may move by more than one column.
    for (TTextElement* element = rows[0]; element; element = element->next)
        if (element->StepCursor(cursor, backward))
            break;
    if (cursor == old)
        return;
    cursorColumn += cursor - old;
    if (backward && cursorColumn < 0) {
        // Stepping out of view on the left pulls the text right by the overshoot: at column -1
        // with 6 pixels per column, scrollX goes from -60 to -54. The branch below mirrors this on
        // the right.
        scrollX = TruncI32(double(float(scrollX) + ColumnWidth() * float(-cursorColumn)));
        cursorColumn = 0;
    } else if (!backward && cursorColumn > visibleColumns) {
        scrollX = TruncI32(double(float(scrollX) - ColumnWidth() * float(cursorColumn - visibleColumns)));
        cursorColumn = visibleColumns;
    }
}

void KGUIChatEditBoxFrame::CursorHome()
{
    ResetBlink();
    scrollX = scrollY = 0;
    cursorColumn = 0;
    cursor = 0;
    cursorRow = 0;
}

void KGUIChatEditBoxFrame::CursorEnd()
{
    ResetBlink();
    const int32_t n = GetTextLength();
    if (n > visibleColumns) {
        // Shifts the text so that its last visibleColumns columns fill the view.
        scrollX = TruncI32(double(float(-(n - visibleColumns)) * ColumnWidth()));
        cursorColumn = visibleColumns;
    } else {
        cursorColumn = n;
    }
    cursor = n;
}

// Deletes one character at the position, which is updated through the reference; cursorColumn and
// the scroll follow by the same number of columns.
int32_t KGUIChatEditBoxFrame::DeleteChar(int32_t& position, bool backward)
{
    ResetBlink();
    const int32_t old = position;
    for (int32_t r = 0; r < rows.Count(); ++r) {
        for (TTextElement* element = rows[r]; element; element = element->next) {
            if (!element->DeleteAt(position, backward))
                continue;
            // An element that has lost its last content is freed here, so the walk along the row
            // has to end right after.
            if (!element->IsAlive())
                DropElement(r, element);
            break;
        }
    }
    cursorColumn += position - old;
    if (cursorColumn < 0) {
        // Deleting at the left edge brings hidden text into view: two columns of 6 pixels move
        // scrollX from -60 to -48.
        if (scrollX != 0)
            scrollX = TruncI32(double(float(scrollX) + ColumnWidth() * float(-cursorColumn)));
        cursorColumn = 0;
    }
    return position;
}

void KGUIChatEditBoxFrame::DeleteBack()
{
    DeleteChar(cursor, true);
}

void KGUIChatEditBoxFrame::ClearSelection()
{
    selecting = mouseSelecting = false;
    anchor = end = {};
}

void KGUIChatEditBoxFrame::DeleteSelection()
{
    if (!selecting)
        return;
    // Deletion runs backwards from the later end, whichever way the selection was made. The column
    // is loaded along with the cursor because DeleteChar adjusts both. With anchor 3 and end 8 it
    // starts at 8 and stops at 3.
    const EditPoint later = anchor.cursor > end.cursor ? anchor : end;
    const int32_t earlier = std::min(anchor.cursor, end.cursor);
    cursor = later.cursor;
    cursorColumn = later.column;
    while (cursor > earlier) {
        const int32_t before = cursor;
        DeleteChar(cursor, true);
        // A deletion that moves nothing ends the loop, which would otherwise never finish.
        if (cursor == before)
            break;
    }
    ClearSelection();
}

// The limit counts bytes of markup, not visible characters: a typed & costs the five bytes of its
// entity and a space four. The sum is 64-bit so that it cannot overflow, and reaching maxLength
// exactly is allowed.
bool KGUIChatEditBoxFrame::CanInsert(const char* text) const
{
    const int64_t length = int64_t(WholeMarkup().Length()) + int64_t(std::strlen(text ? text : ""));
    return length <= maxLength;
}

// Escapes only a string that is exactly one of these characters. Longer text passes unchanged and
// is read as markup, which Paste relies on for its own clipboard. A space becomes an element
// because TinyXML drops text made of blanks alone. The result may be the argument itself, so it
// lives no longer than that.
const char* KGUIChatEditBoxFrame::EscapeTyped(const char* text)
{
    if (std::strcmp(text, "&") == 0)
        return "&amp;";
    if (std::strcmp(text, "<") == 0)
        return "&lt;";
    if (std::strcmp(text, " ") == 0)
        return "<s/>";
    return text;
}

int32_t KGUIChatEditBoxFrame::RowColumns(const TTextElement* first)
{
    int32_t columns = 0;
    for (; first; first = first->next)
        columns += first->GetColumns();
    return columns;
}

// Gives text measuring a source outside of drawing; null without a client or render device.
// InsertTyped calls it before InsertMarkup, which measures what scrolls out of view.
void KGUIChatEditBoxFrame::RefreshGlyphSource()
{
    KClient* client = EditClient();
    glyphSource = client && client->renderDevice ? client->renderDevice->GetRenderInterface() : nullptr;
}

// The markup is wrapped in a root element, so loose text and several siblings parse as one
// document. On failure nothing is added and false is returned. The caller owns the elements pushed
// to the list and must expect null entries, for nodes the factory makes nothing of.
bool KGUIChatEditBoxFrame::ReadMarkupElements(const char* markup, bool white, KArray<TTextElement*>& out) const
{
    KString wrapped("<ttext>");
    wrapped += markup ? markup : "";
    wrapped += "</ttext>";
    TiXmlDocument document;
    const bool parsed = plat::ParseXmlText(document, wrapped.Text(), plat::XmlEncoding::Detect);
    const TiXmlElement* root = document.RootElement();
    if (!parsed || !root)
        return false;
    const TTextElementFactory make;
    const KColor allWhite { 1.0f, 1.0f, 1.0f, 1.0f };
    // The secondary colour takes its alpha from the main text colour, so both fade together.
    const KColor secondaryColor { bottomTextColor.r, bottomTextColor.g, bottomTextColor.b, textColor.a };
    for (const TiXmlNode* child = root->FirstChild(); child; child = child->NextSibling()) {
        TTextElement* element = (factory ? *factory : make).Create(MarkupTag(child));
        if (element)
            element->Parse(child, white ? allWhite : textColor, white ? allWhite : secondaryColor);
        out.Push(element);
    }
    return true;
}

void KGUIChatEditBoxFrame::DrawTextCursor(KCanvas& canvas, int32_t x, int32_t top, int32_t bottom)
{
    canvas.DrawTile(KRect { x, top, x + 2, bottom }, nullptr, kEditCursorColor, 0.0f, 0.0f, 1.0f, 1.0f,
                    CAM_Translucent, false, false);
}

// Returns false only when the length limit refuses the text, which is what stops Paste. True does
// not promise that an element was added, since markup that fails to parse inserts nothing.
bool KGUIChatEditBoxFrame::InsertTyped(const char* typed)
{
    RefreshGlyphSource();
    const char* text = EscapeTyped(typed ? typed : "");
    // Tested before the selection is deleted: a refusal leaves the selection intact, but the
    // selected text still counts towards the limit.
    if (!CanInsert(text))
        return false;
    if (selecting)
        DeleteSelection();
    InsertMarkup(text);

    // Read the whole text again, so that neighbouring runs merge.
    const int32_t old = cursor;
    // Must be taken before the rows are freed below. The loop goes through references to the row
    // heads, so they end up null and InsertMarkup sees an empty row.
    const KString markup = WholeMarkup();
    for (TTextElement*& first : rows) {
        while (first) {
            TTextElement* next = first->next;
            delete first;
            first = next;
        }
    }
    cursor = cursorColumn = 0;
    InsertMarkup(markup.Text());
    // Walking from the start back to the old position lets MoveCursor rebuild cursorColumn and
    // scrollX for the new elements. The walk stops early if the text has become shorter.
    CursorHome();
    while (cursor < old) {
        const int32_t before = cursor;
        MoveCursor(false);
        if (cursor == before)
            break;
    }
    return true;
}

// Takes over the parsed elements: each one either joins the row or is freed. Insertion happens at
// the cursor in the first row, and the view scrolls if the cursor passes its right edge.
void KGUIChatEditBoxFrame::InsertMarkup(const char* markup)
{
    KArray<TTextElement*> elements;
    ReadMarkupElements(markup, false, elements);
    for (TTextElement* element : elements) {
        if (!element)
            continue;
        if (rows.IsEmpty()) {
            delete element;
            continue;
        }
        const int32_t before = cursor;
        const TTextElement* accepting = nullptr;
        if (!rows[0]) {
            element->column = 0;
            rows[0] = element;
            cursor = element->GetColumns();
        } else {
            for (TTextElement* at = rows[0]; at; at = at->next) {
                // The elements of the row are asked in turn, and the first to accept links the new
                // one in. If none does, it is freed.
                if (at->InsertAt(cursor, element)) {
                    accepting = at;
                    break;
                }
            }
            if (!accepting) {
                delete element;
                continue;
            }
            // An element with nothing before it was inserted at the front and becomes the new head
            // of the row.
            if (!element->previous)
                rows[0] = element;
        }
        cursorColumn += cursor - before;
        if (cursorColumn <= visibleColumns)
            continue;
        if (accepting) {
            // The columns that went out of view, measured on the text they
            // came from.
            auto tailWidth = [&](int32_t count) {
                const KString& from = accepting->text;
                count = std::clamp(count, 0, from.Length());
                const char* tail = from.Text() + from.Length() - count;
                // A tail that starts on the second half of a double-byte character is moved on by
                // one byte, so that whole characters are measured.
                if (HasSplitDoubleByte(tail) && count > 0)
                    ++tail;
                return MeasureText(tail, font, int32_t(std::strlen(tail)), glyphSource);
            };
            // The wider tail is subtracted, so the text moves left: with 40 visible columns
            // measuring 240 pixels and 42 measuring 252, scrollX drops by 12.
            scrollX += tailWidth(visibleColumns) - tailWidth(cursorColumn);
        } else {
            scrollX -= TruncI32(double(float(cursorColumn - visibleColumns) * ColumnWidth()));
        }
        cursorColumn = visibleColumns;
    }
}

// Parses markup into temporary elements and writes them out in their editable form, which Paste
// compares with the system clipboard. The elements are freed here and never enter the rows.
void KGUIChatEditBoxFrame::MarkupToEditable(KString& out, const char* markup) const
{
    out.Clear();
    KArray<TTextElement*> elements;
    ReadMarkupElements(markup, true, elements);
    const int32_t length = GetTextLength();
    for (TTextElement* element : elements) {
        if (element)
            element->Serialize(out, true, 0, length, true);
        delete element;
    }
}

// Turns a position in the whole text into a column of its row and sets cursorRow on the way. A
// single-row box answers from cursorColumn at once. A position past the end, or one that a wider
// step jumps over, gives 0 and leaves cursorRow as it was.
int32_t KGUIChatEditBoxFrame::LocateCursor(int32_t position)
{
    if (singleRow)
        return cursorColumn;
    if (position == 0)
        return 0;
    int32_t count = 0;
    for (int32_t r = 0; r < rows.Count(); ++r) {
        int32_t column = 0;
        for (;;) {
            const int32_t before = column;
            bool stepped = false;
            for (TTextElement* element = rows[r]; element && !stepped; element = element->next)
                stepped = element->StepCursor(column, false);
            // No element could step any further, so the row is finished and the count carries on
            // in the next one.
            if (!stepped || column == before)
                break;
            count += column - before;
            if (count == position) {
                cursorRow = r;
                return column;
            }
        }
    }
    return 0;
}

// Expects a point in text coordinates, with the scroll already taken out. Elements with text are
// located by measured width, others by column width.
void KGUIChatEditBoxFrame::SetCursorFromPoint(int32_t px, int32_t py)
{
    const float column = ColumnWidth();
    for (int32_t r = 0; r < rows.Count(); ++r) {
        const KString shown = DisplayText(rows[r]);
        bool placed = false;
        for (TTextElement* element = rows[r]; element; element = element->next) {
            const int32_t from = element->column;
            const int32_t to = element->column + element->GetColumns();
            int32_t left = TruncI32(double(column * float(from)));
            int32_t right = TruncI32(double(column * float(to)));
            if (!element->text.IsEmpty()) {
                // Measured on the row as shown, up to the element's columns.
                left = MeasureText(shown.Text(), font, from, glyphSource);
                right = MeasureText(shown.Text(), font, to, glyphSource);
            }
            // Both edges are inside, so a point on a shared edge goes to the earlier element.
            if (left <= px && px <= right) {
                element->HitTest(px - left, py, font, cursor, cursorColumn);
                placed = true;
                break;
            }
        }
        // A point beside all elements puts the cursor at the end of the text.
        if (!placed) {
            const int32_t n = GetTextLength();
            cursorColumn = std::min(visibleColumns, n);
            cursor = n;
            return;
        }
    }
}

/// \name Clipboards

void KGUIChatEditBoxFrame::Copy()
{
    // The same range is stored twice: as markup for pasting between edit boxes, and as plain text
    // for the system clipboard.
    EditClipboard = GetXml(false, anchor.cursor, end.cursor, false);
    SetClipboardText(GetXml(true, anchor.cursor, end.cursor, false).Text());
}

void KGUIChatEditBoxFrame::Paste(bool ownClipboard)
{
    KString system;
    GetClipboardText(system);
    if (ownClipboard) {
        KString editable;
        MarkupToEditable(editable, EditClipboard.Text());
        // Equal texts mean the system clipboard still holds what Copy put there, so the markup can
        // be pasted and links survive. If anything else was copied since, the plain text is used.
        if (editable == system) {
            // A plain text box holds no markup: it takes the text as shown.
            InsertTyped(IsA(&KGUIEditBoxFrame::StaticClass()) ? system.Text() : EditClipboard.Text());
            return;
        }
    }
    const char* bytes = system.Text();
    const int32_t n = system.Length();
    // Going character by character lets InsertTyped escape each one, so a pasted < stays text, and
    // keeps double-byte characters whole. When the limit is reached, the part already inserted
    // stays.
    for (int32_t i = 0; i < n;) {
        const int32_t size = CharSizeAt(bytes, i, n);
        const KString character(bytes + i, size);
        if (!InsertTyped(character.Text()))
            return;
        i += size;
    }
}

/// \name Events

bool KGUIChatEditBoxFrame::CursorFromMouse()
{
    const KClient* client = EditClient();
    const KPoint mouse = client ? client->GetCursorPos() : KPoint {};
    const FramePoint local = ScreenToLocal({ mouse.x, mouse.y });
    // Outside the box the cursor stays where it is, and the callers learn it from the result.
    if (local.x < 0 || local.x > pixelWidth || local.y < 0 || local.y > pixelHeight)
        return false;
    // Taking off the scroll turns a view position into a text position: x 30 with scrollX -60 is
    // 90.
    SetCursorFromPoint(local.x - scrollX, local.y - scrollY);
    return true;
}

// Mouse capture events arrive here from OnUiMouseButton. A left press starts a drag selection that
// UpdateAnimation extends until the release. Pressed outside the box, the anchor keeps the zero
// from ClearSelection.
void KGUIChatEditBoxFrame::FireObjectEvent(int32_t event, KGUIFrame* object)
{
    if (event == FE_OnMHLMDown) {
        ClearSelection();
        selecting = mouseSelecting = true;
        if (CursorFromMouse())
            anchor = { cursorColumn, cursor };
    } else if (event == FE_OnMHLMUp) {
        mouseSelecting = false;
    }
    KGUIFrame::FireObjectEvent(event, object);
}

void KGUIChatEditBoxFrame::UpdateAnimation(float dt)
{
    KGUIFrame::UpdateAnimation(dt);
    if (!selecting || !mouseSelecting || !CursorFromMouse())
        return;
    // Taken before the edge scroll below, so the character scrolled in joins the selection on a
    // later call.
    end = { cursorColumn, cursor };
    // Held at an edge, the text scrolls a character a picture.
    if (cursorColumn == 0)
        MoveCursor(true);
    else if (cursorColumn == visibleColumns)
        MoveCursor(false);
}

void KGUIChatEditBoxFrame::FireEvent(int32_t event, int32_t parameter, const EventArg* args, int32_t count)
{
    KGUITTextFrame::FireEvent(event, parameter, args, count);
    // Limited to this exact class: a derived box gets the base handling above but none of
    // OnChatEvent from here.
    if (GetClass() == &StaticClass())
        OnChatEvent(event, parameter, args, count);
}

// Never returns null, so OnTypedInput can look at the first byte without a check.
const char* KGUIChatEditBoxFrame::EventText(const EventArg* args, int32_t count)
{
    return count > 0 && args[0].type == EventArg::String && args[0].value.s ? args[0].value.s : "";
}

// True means the event is dealt with, even when nothing was inserted, and keeps OnChatEvent from
// treating it as a key.
bool KGUIChatEditBoxFrame::OnTypedInput(int32_t event, int32_t parameter, const char* text)
{
    if (event == FE_OnChar) {
        // Enter and tab arrive as characters too; double-byte text comes
        // through the input method.
        const uint8_t first = uint8_t(text[0]);
        if (first >= 0x20 && first <= 0x7E)
            InsertTyped(text);
        return true;
    }
    if (event == FE_OnIME) {
        if (parameter == IME_CandidateSelect)
            InsertTyped(text);
        return true;
    }
    if (event == FE_OnRMDown) {
        FireGameEvent(CLGE_GetPasteName, nullptr, 0);
        return true;
    }
    return false;
}

void KGUIChatEditBoxFrame::OnChatEvent(int32_t event, int32_t parameter, const EventArg* args, int32_t count)
{
    const char* text = EventText(args, count);
    switch (event) {
    case FE_OnLMDown:
        ClearSelection();
        mouseSelecting = true;
        CursorFromMouse();
        return;
    case FE_OnLMUp:
        mouseSelecting = false;
        return;
    case FE_OnCursorLeave:
        acceptsClick = true;
        mouseSelecting = false;
        return;
    case FE_OnLMClick:
        ActivateEditBox(this);
        return;
    case FE_OnLoad:
        ComputeVisibleColumns();
        return;
    default: break;
    }
    // Mouse and load events above work on an inactive box, as a click must be able to activate it;
    // typing and keys need an active one.
    if (!active)
        return;
    if (OnTypedInput(event, parameter, text) || event != FE_OnKeyDown)
        return;

    const bool shift = EditKeyDown(IK_Shift);
    const bool ctrl = EditKeyDown(IK_Ctrl);
    // A Shift move extends the selection from where the cursor was.
    auto extend = [this](auto move) {
        if (!selecting) {
            anchor = { cursorColumn, cursor };
            selecting = true;
        }
        move();
        end = { cursorColumn, cursor };
    };
    // Without Shift a selection collapses towards its anchor first.
    auto collapse = [this](bool backward) {
        if (!selecting) {
            MoveCursor(backward);
            return;
        }
        // With anchor 3 and end 8, Left walks the cursor back to 3, while Right leaves it at 8 and
        // just drops the selection.
        const bool towards = backward ? anchor.cursor < end.cursor : anchor.cursor > end.cursor;
        if (towards && anchor.cursor != cursor) {
            while (cursor != anchor.cursor) {
                const int32_t before = cursor;
                // Moving step by step keeps cursorColumn and scrollX in line with the cursor,
                // which a plain assignment would not.
                MoveCursor(backward);
                if (cursor == before)
                    break;
            }
        }
        ClearSelection();
    };
    switch (parameter) {
    case IK_Backspace:
    case IK_Delete:
        if (selecting)
            DeleteSelection();
        else
            DeleteChar(cursor, parameter == IK_Backspace);
        break;
    case IK_Escape: DeactivateEditBox(this); break;
    case IK_Left:
    case IK_Right: {
        const bool backward = parameter == IK_Left;
        if (shift)
            extend([&] { MoveCursor(backward); });
        else
            collapse(backward);
        break;
    }
    case IK_Home:
    case IK_End: {
        const bool home = parameter == IK_Home;
        if (shift) {
            extend([&] { home ? CursorHome() : CursorEnd(); });
        } else {
            if (selecting)
                ClearSelection();
            home ? CursorHome() : CursorEnd();
        }
        break;
    }
    case IK_C:
        if (ctrl)
            Copy();
        break;
    case IK_X:
        if (ctrl) {
            // Copying has to come first, because DeleteSelection resets the anchor and end it
            // reads.
            Copy();
            DeleteSelection();
        }
        break;
    case IK_V:
        if (ctrl)
            Paste(true);
        break;
    default: break;
    }
}

/// \name Drawing

void KGUIChatEditBoxFrame::Draw(KCanvas* canvasPointer)
{
    KCanvas& canvas = *canvasPointer;
    const KRect rect = FrameRect(*this);
    const float s = UiScale;
    const int32_t h = fontHeight;
    if (!canvas.PushClip(rect.left, rect.top, rect.right, rect.bottom, clip, nullptr))
        return;
    // Drawn before the base class draws the text, so the highlight lies behind the letters.
    if (selecting) {
        // Products are 64-bit to keep height times column from overflowing. Columns 3 to 8 at
        // height 12 and scale 1, unscrolled, give a bar from x 18 to 48.
        const int64_t m = std::min(anchor.cursor, end.cursor);
        const int64_t d = std::abs(int64_t(end.cursor) - anchor.cursor);
        const int32_t x0 = TruncI32(double(float(int64_t(h) * m / 2) * s)) + scrollX;
        const int32_t x1 = TruncI32(double(float(x0) + float(int64_t(h) * d / 2) * s));
        const int32_t y0 = TruncI32(double(float(scrollY) * s));
        const int32_t y1 = TruncI32(double(float(y0) + float(h) * s));
        canvas.DrawTile(KRect { x0, y0, x1, y1 }, nullptr, kSelectionColor, 0.0f, 0.0f, 1.0f, 1.0f,
                        CAM_Translucent, false, false);
    }
    canvas.PopClip();
    KGUITTextFrame::Draw(canvasPointer);
    if (!active || rows.IsEmpty())
        return;
    if (!canvas.PushClip(rect.left, rect.top, rect.right, rect.bottom, clip, nullptr))
        return;
    const bool shown = StepBlink();
    const KString display = DisplayText(rows[0]);
    const float column = ColumnWidth();
    // Zero or negative: the columns scrolled out on the left. With 50 bytes of display text,
    // scrollX -60 and 6 pixels per column it is -10, so 40 bytes are kept and the visible part
    // starts at byte 10.
    const int32_t skipped = column > 0.0f ? TruncI32(double(float(scrollX) / column)) : 0;
    const int32_t keep = std::clamp(display.Length() + skipped, 0, display.Length());
    const char* part = display.Text() + display.Length() - keep;
    int32_t extra = 0;
    // If the cut falls inside a double-byte character, its second half is skipped and one column
    // width is added back, so the cursor does not shift left.
    if (keep > 0 && HasSplitDoubleByte(part) && !HasSplitDoubleByte(part + 1)) {
        ++part;
        extra = TruncI32(double(column));
    }
    const int32_t width = MeasureText(part, font, cursorColumn, &canvas.DrawInterface());
    const int32_t cx = TruncI32(double(float(extra + width) * s));
    // The frame's x and y are relative to its parent, so the parent does the conversion. The input
    // method window follows the text cursor even while the blink hides it.
    const FramePoint ime = parent ? parent->LocalToScreen({ x + cx, y }) : FramePoint { x + cx, y };
    if (KClient* client = EditClient())
        client->SetImeWindowPos(ime.x, ime.y);
    if (shown)
        DrawTextCursor(canvas, cx, 0, TruncI32(double(float(h) * s)));
    canvas.PopClip();
}
