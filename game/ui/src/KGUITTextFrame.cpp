// The rich-text frame: rows of elements read from markup with word wrap,
// written back as markup, drawn with row alignment and a link cursor, and
// clicks on links.
#include "ChatEmoteTable.h"
#include "FrameClasses.h"
#include "FrameDrawing.h"
#include "FrameEvents.h"
#include "KCanvas.h"
#include "KClient.h"
#include "KController.h"
#include "KEngine.h"
#include "KEnumNames.h"
#include "KRenderDevice.h"
#include "PlatXmlText.h"
#include "KTexture.h"
#include "ScriptNumbers.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstring>

namespace {

// The rows a frame keeps, and how many of the oldest go when it has more.
constexpr int32_t kMaxTextRows = 1000;
// AddElement frees this many rows without looking at the count, so the number has to stay below
// kMaxTextRows.
constexpr int32_t kDroppedTextRows = 100;
// The columns of the indent put before wrapped rows.
constexpr int32_t kIndentColumns = 6;
constexpr int32_t kLineSpacing = 2;
constexpr KColor kParseErrorColor { 1.0f, 0.0f, 0.0f, 1.0f };
constexpr KColor kIndentColor { 1.0f, 1.0f, 1.0f, 1.0f };

// Null while there is no engine, so a caller tests the result before using it.
KClient* TextFrameClient()
{
    return TheEngine ? TheEngine->client : nullptr;
}

// Glyphs come at the font's own size, and the frame draws them at its font
// height: a measured advance times this is its width as drawn.
float FontDrawnScale(int32_t font, int32_t fontHeight)
{
    // With no client, an index outside the font list or a height of 0 or less, the scale is 1 and
    // advances keep their measured size. Otherwise a font 16 high drawn at 24 gives 1.5, and an
    // advance of 10 counts as 15.
    const KClient* client = TextFrameClient();
    if (!client || font < 0 || font >= client->ftFonts.Count() || fontHeight <= 0)
        return 1.0f;
    const int32_t own = client->ftFonts[font].height;
    return own > 0 ? float(fontHeight) / float(own) : 1.0f;
}

KRenderInterface* FetchGlyphSource()
{
    KClient* client = TextFrameClient();
    return client && client->renderDevice ? client->renderDevice->GetRenderInterface() : nullptr;
}

void DestroyRow(TTextElement* first)
{
    while (first) {
        // The link is read before the delete, since the element that holds it is gone afterwards.
        TTextElement* next = first->next;
        delete first;
        first = next;
    }
}

// Walks the links from the given element. A null row gives null, so the result may be used
// unchecked only when the row is known to have an element.
TTextElement* LastOfRow(TTextElement* first)
{
    while (first && first->next)
        first = first->next;
    return first;
}

// The sum is also the column at which the next element of the row goes. A null row counts 0.
int32_t RowColumns(const TTextElement* first)
{
    int32_t columns = 0;
    for (; first; first = first->next)
        columns += first->GetColumns();
    return columns;
}

// The game's normal mouse cursor.
KTexture* GameCursor()
{
    return TheEngine && TheEngine->controller ? TheEngine->controller->cursor : nullptr;
}

// Stands in while the frame has no factory of its own, as after Release, which sets the pointer to
// null.
const TTextElementFactory& DefaultFactory()
{
    static const TTextElementFactory factory;
    return factory;
}

void ShowTextFrameCursor(int32_t hotX, int32_t hotY, KTexture* texture)
{
    KClient* client = TextFrameClient();
    if (client && client->renderDevice)
        client->renderDevice->SetCursorImage(hotX, hotY, texture);
}

} // namespace

// The frame owns the elements of its rows and its factory. After Release this finds one null row
// and a null factory, and both are harmless to free.
KGUITTextFrame::~KGUITTextFrame()
{
    for (TTextElement* first : rows)
        DestroyRow(first);
    delete factory;
}

// May be called again on a frame in use: the old rows are freed first, and a factory already there
// is kept rather than made anew.
void KGUITTextFrame::Init()
{
    Clear();
    scrollX = scrollY = 0;
    hoverEnabled = true;
    singleRow = false;
    mouseInside = false;
    acceptsClick = false;
    if (!factory)
        factory = new TTextElementFactory;
    lineSpacing = kLineSpacing;
    glyphSource = FetchGlyphSource();
}

void KGUITTextFrame::Release()
{
    Clear();
    delete factory;
    factory = nullptr;
}

int32_t KGUITTextFrame::GetTextLength() const
{
    return rows.IsEmpty() ? 0 : RowColumns(rows[0]);
}

// Leaves one null row, not an empty array, so that there is a last row for the next element to go
// to. Every element pointer taken from the rows before is dead after this, and the view is back at
// the first row.
void KGUITTextFrame::Clear()
{
    for (TTextElement* first : rows)
        DestroyRow(first);
    rows.Empty();
    rows.Push(nullptr);
    startRow = 0;
}

// A null entry is an open row with nothing in it. If the last row is already open nothing is
// added, so two calls one after the other make one new row, not two.
void KGUITTextFrame::NewRowIfNeeded()
{
    if (rows.IsEmpty() || rows[rows.Count() - 1])
        rows.Push(nullptr);
}

void KGUITTextFrame::SetText(const char* text, const KColor& primaryColor, const KColor& secondaryColor)
{
    Clear();
    AppendText(text, primaryColor, secondaryColor);
}

// Reads the children of the markup twice. The first pass makes elements only to learn their text
// and columns, from which FitColumns gets the wrap width; the second makes the ones to keep and
// gives them to AddElement. Rows already in the frame stay, and the new text goes on at the end of
// the last one.
void KGUITTextFrame::AppendText(const char* text, const KColor& primaryColor, const KColor& secondaryColor)
{
    glyphSource = FetchGlyphSource();
    const TTextElementFactory& make = factory ? *factory : DefaultFactory();
    // An XML document has a single root, while the text may hold several tags side by side, so
    // they are wrapped in one.
    KString wrapped("<ttext>");
    wrapped += text ? text : "";
    wrapped += "</ttext>";
    TiXmlDocument document;
    const bool parsed = plat::ParseXmlText(document, wrapped.Text(), plat::XmlEncoding::Detect);
    const TiXmlElement* root = document.RootElement();
    if (!parsed || !root) {
        TTextLink* error = new TTextLink;
        error->text = document.ErrorDesc();
        error->primary = error->secondary = kParseErrorColor;
        AddElement(error, 0);
        return;
    }

    // The wrap width: the columns of this text that fit one row.
    KString measuring;
    // Columns of the elements that have no text to measure, such as an indent. FitColumns sets
    // room aside for them at half the font height each.
    int32_t extra = 0;
    for (const TiXmlNode* child = root->FirstChild(); child; child = child->NextSibling()) {
        const char* tag = MarkupTag(child);
        if (std::strcmp(tag, "s") == 0)
            measuring += " ";
        TTextElement* element = make.Create(tag);
        if (!element)
            continue;
        element->Parse(child, primaryColor, secondaryColor);
        // The cast rests on the factory making a TTextLink for the tag "t"; one that made another
        // type there would break it.
        const bool iconLink = std::strcmp(tag, "t") == 0 && static_cast<TTextLink*>(element)->icon;
        // Two spaces stand for the picture in the measured text, the same gap that Draw leaves
        // before what follows it.
        if (iconLink || element->kind == TTK_Emote)
            measuring += "  ";
        measuring += element->text.Text();
        if (element->text.IsEmpty() && element->kind != TTK_Emote)
            extra += element->GetColumns();
        delete element;
    }
    const int32_t width = FitColumns(measuring, extra);

    bool first = true;
    for (const TiXmlNode* child = root->FirstChild(); child; child = child->NextSibling()) {
        const char* tag = MarkupTag(child);
        // Tested before the element is made, so the break happens even where the factory makes
        // nothing for this tag.
        if (std::strcmp(tag, "n") == 0)
            NewRowIfNeeded();
        TTextElement* element = make.Create(tag);
        if (!element)
            continue;
        // With indenting on, only the first element of an append stays flush.
        element->keepFlush = !indent || first;
        // Cleared only once an element exists: children that make none do not use up the flush
        // start.
        first = false;
        element->Parse(child, primaryColor, secondaryColor);
        AddElement(element, width);
    }
}

// Takes over the element: it ends up in a row, is split over several, or is deleted, so the caller
// must not touch it afterwards. The width is in columns, not pixels.
void KGUITTextFrame::AddElement(TTextElement* element, int32_t width)
{
    // Checked once for each element added, before it is placed. At 1001 rows the first 100 are
    // freed and 901 remain, and a startRow of 950 is pulled back to 900, the last row.
    if (rows.Count() > kMaxTextRows) {
        for (int32_t i = 0; i < kDroppedTextRows; ++i)
            DestroyRow(rows[i]);
        rows.RemoveN(0, kDroppedTextRows);
        if (startRow >= rows.Count())
            startRow = rows.Count() - 1;
    }
    if (rows.IsEmpty())
        rows.Push(nullptr);

    // Links the element at the end of the last row, at column c.
    auto place = [this](TTextElement* piece, int32_t c) {
        piece->column = c;
        // A reference to the row's slot, so that the first piece of an open row becomes its head
        // by plain assignment.
        TTextElement*& first = rows[rows.Count() - 1];
        if (first)
            LastOfRow(first)->LinkAfter(piece);
        else
            first = piece;
    };
    auto lastRowEmpty = [this] { return rows[rows.Count() - 1] == nullptr; };

    int32_t c = 0;
    if (element->IsCentered()) {
        NewRowIfNeeded();
        // An element of 10 columns in a width of 40 starts at column 15. One wider than the row
        // starts at 0 instead of a negative column.
        c = std::max((width - element->GetColumns()) / 2, 0);
    } else {
        c = RowColumns(rows[rows.Count() - 1]);
    }
    // A single row never wraps: the element goes in whole, whatever the width.
    if (singleRow) {
        place(element, c);
        return;
    }

    // Each turn places what fits the current row and goes on with the rest on a new one. Without
    // indent, with 15 of 20 columns taken and an element of 30 that can be cut anywhere, the
    // pieces are 5, 20 and 5 columns.
    for (;;) {
        // No piece of a text fits a width of 0, so it is dropped. An element without text passes
        // on to the checks below.
        if (!element->text.IsEmpty() && width <= 0) {
            delete element;
            return;
        }
        const int32_t room = width - c;
        // A wrapped row opens with a spacer element, and the text follows 6 columns on. In a width
        // of 20 that leaves 14 columns for it.
        if (indent && !element->keepFlush && lastRowEmpty()) {
            TTextElement* spacer = (factory ? *factory : DefaultFactory()).Create("tabl");
            spacer->Parse(nullptr, kIndentColor, kIndentColor);
            if (element->GetColumns() + kIndentColumns <= room) {
                // A row filled to its last column opens the next one at once, so later elements
                // start there. This is where the empty last row that RowsWithText leaves out can
                // come from.
                const bool fills = element->GetColumns() + kIndentColumns == room;
                place(spacer, c);
                place(element, c + kIndentColumns);
                if (fills)
                    NewRowIfNeeded();
                return;
            }
            // SplitHead hands back the front part as a new element, and the old one keeps the rest
            // for the next turn of the loop.
            TTextElement* head = element->SplitHead(room - kIndentColumns);
            // Nothing of it fits beside the indent on an empty row, now or
            // ever: dropped rather than tried again.
            if (!head || head->text.IsEmpty()) {
                delete head;
                delete spacer;
                delete element;
                return;
            }
            place(spacer, c);
            place(head, c + kIndentColumns);
            NewRowIfNeeded();
            c = 0;
            continue;
        }
        if (element->GetColumns() <= room) {
            const bool fills = element->GetColumns() == room;
            place(element, c);
            if (fills)
                NewRowIfNeeded();
            return;
        }
        TTextElement* head = element->SplitHead(room);
        if (head && !head->text.IsEmpty()) {
            place(head, c);
            // Only the first row of an append stays flush: the rest of a
            // wrapped element continues indented.
            element->keepFlush = false;
        } else {
            delete head;
            // Not even its first part fits an empty row (or it cannot be
            // split): it never will.
            if (c == 0) {
                // With c above 0 the element is not lost: it is tried again whole on a new row,
                // where it has the full width.
                delete element;
                return;
            }
        }
        NewRowIfNeeded();
        c = 0;
    }
}

// Gives a width in columns, one for each byte, so a two-byte character counts 2. At scale 1, width
// 200, font height 20 and 4 extra columns, 40 is set aside and 160 left. With glyphs drawn 10
// wide, 15 fit and the result is 19. Text that ends before the edge gives its own length plus the
// extra, not what the frame could hold.
int32_t KGUITTextFrame::FitColumns(const KString& text, int32_t extra) const
{
    const int64_t w = width;
    const int64_t h = fontHeight;
    const float s = UiScale;
    // A column is half the font height wide: 4 extra columns at height 20 take 40.
    const int64_t reserved = h * extra / 2;
    // The font height is set by scripts unchecked: a half of 0 divides by 1.
    if (w <= reserved)
        return int32_t(w / std::max<int64_t>(h / 2, 1));
    if (text.IsEmpty())
        return extra;
    const float limit = float(w - reserved) * s;
    const float drawn = FontDrawnScale(font, fontHeight);
    const char* bytes = text.Text();
    const int32_t n = text.Length();
    float running = 0;
    int32_t count = 0;
    for (int32_t i = 0; i < n; i += CharSizeAt(bytes, i, n)) {
        const int32_t advance = GetCharAdvance(bytes + i, font, glyphSource);
        if (advance == -1)
            break;
        running += float(advance) * drawn * s;
        // A character that just reaches the edge is already left out, so 16 glyphs of 10 do not
        // fit in 160.
        if (running >= limit)
            break;
        count += CharSizeAt(bytes, i, n);
    }
    return count + extra;
}

// A null source falls back to the one AppendText fetched last. Draw passes the canvas's own, so
// that measuring and drawing use the same glyphs.
int32_t KGUITTextFrame::GetCharAdvance(const char* character, int32_t fontIndex, KRenderInterface* glyphs) const
{
    return CharAdvance(character, fontIndex, glyphs ? glyphs : glyphSource);
}

// The count is in bytes, and a character that starts before it is measured whole: with a count of
// 3, a two-byte character at byte 2 is included. The result is scaled to the font height but not
// by UiScale, which callers apply themselves.
int32_t KGUITTextFrame::MeasureText(const char* text, int32_t fontIndex, int32_t count,
                                     KRenderInterface* glyphs) const
{
    if (count == 0 || !text)
        return 0;
    const int32_t n = int32_t(std::strlen(text));
    int32_t width = 0;
    for (int32_t i = 0; i < n && i < count; i += CharSizeAt(text, i, n)) {
        const int32_t advance = GetCharAdvance(text + i, fontIndex, glyphs);
        if (advance == -1)
            break;
        width += advance;
    }
    return TruncI32(float(width) * FontDrawnScale(fontIndex, fontHeight));
}

bool KGUITTextFrame::HasSplitDoubleByte(const char* text) const
{
    int32_t high = 0;
    for (const char* p = text; p && *p; ++p)
        high += IsLeadByte(*p) ? 1 : 0;
    return high % 2 == 1;
}

// The two ends of the range may come in either order. Emote shortcuts become tags only in markup
// that is not for editing.
KString KGUITTextFrame::GetXml(bool editable, int32_t from, int32_t to, bool whole) const
{
    KString out;
    const int32_t low = std::min(from, to);
    const int32_t high = std::max(from, to);
    for (const TTextElement* first : rows)
        for (const TTextElement* element = first; element; element = element->next)
            element->Serialize(out, editable, low, high, whole);
    if (!editable)
        EmoteShortcutsToTags(out);
    return out;
}

// Counts whole rows only: a height of 100 with lines of 22 gives 4. A line height of 0 or less
// gives 0 rather than a division by it.
int32_t KGUITTextFrame::VisibleRows() const
{
    const int32_t line = LineHeight();
    return line > 0 ? height / line : 0;
}

int32_t KGUITTextFrame::RowsWithText() const
{
    const int32_t count = rows.Count();
    return count > 0 && !rows[count - 1] ? count - 1 : count;
}

// The first row to show so that the last one with text is at the bottom: 30 rows with 10 visible
// give 20, and text that fits gives 0.
int32_t KGUITTextFrame::EndStartRow() const
{
    return std::max(RowsWithText() - VisibleRows(), 0);
}

// The point is in the frame's own pixels, with UiScale applied.
TTextElement* KGUITTextFrame::ElementAt(int32_t px, int32_t py) const
{
    const float line = float(LineHeight()) * UiScale;
    if (px < 0 || py < 0 || !(line > 0))
        return nullptr;
    const int64_t row = int64_t(TruncI32(float(py) / line)) + startRow;
    if (row < 0 || row >= rows.Count())
        return nullptr;
    // The first element whose right edge lies beyond the point is taken, and no left edge is
    // tested. At font height 20 and scale 1, an element at column 4 with 6 columns ends at 100, so
    // it is hit at 99 but not at 100.
    for (TTextElement* element = rows[int32_t(row)]; element; element = element->next) {
        const int64_t right = (int64_t(element->column) + element->GetColumns()) * fontHeight / 2;
        if (float(right) * UiScale > float(px))
            return element;
    }
    return nullptr;
}

// In frame units before any scale. For a width of 200 and text 80 wide, a right anchor gives 120
// and a centre one 60. Text wider than the frame gives a negative start.
int64_t KGUITTextFrame::RowLeft(const TTextElement* first, KRenderInterface* glyphs) const
{
    if (!first)
        return 0;
    KString joined;
    for (const TTextElement* element = first; element; element = element->next)
        joined += element->text.Text();
    const int32_t measured = MeasureText(joined.Text(), font, joined.Length(), glyphs);
    switch (textAnchor) {
    case TAT_Right:
    case TAT_RightTop:
    case TAT_RightBottom: return int64_t(width) - measured;
    case TAT_Center:
    case TAT_Top:
    case TAT_Bottom: return (int64_t(width) - measured) / 2;
    default: return 0;
    }
}

void KGUITTextFrame::DrawBackground(KCanvas& canvas) const
{
    if (KTexture* texture = textureRegion.texture) {
        canvas.DrawTexture(FrameRect(*this), texture,
                           KRect { textureRegion.left, textureRegion.top, textureRegion.right, textureRegion.bottom },
                           textureColor, alphaMode, false, true);
    }
}

void KGUITTextFrame::Draw(KCanvas* canvasPointer)
{
    KCanvas& canvas = *canvasPointer;
    const KRect rect = FrameRect(*this);
    DrawBackground(canvas);
    if (rows.IsEmpty())
        return;
    const int32_t h = fontHeight;
    const int32_t visible = VisibleRows();
    int64_t y = 0;
    // The middle and bottom anchors reckon with the rows the frame can show, not with those it
    // has. At height 200 with a font of 20 and 9 visible rows, the centre offset is 10. Anchors
    // not named here start at the top.
    switch (textAnchor) {
    case TAT_Left: y = (int64_t(height) - h) / 2; break;
    case TAT_Right:
    case TAT_Center: y = (int64_t(height) - int64_t(h) * visible) / 2; break;
    case TAT_LeftBottom: y = int64_t(height) - h; break;
    case TAT_RightBottom:
    case TAT_Bottom: y = int64_t(height) - int64_t(h) * visible; break;
    default: break;
    }
    if (!canvas.PushClip(rect.left, rect.top, rect.right, rect.bottom, clip, nullptr))
        return;

    // Stays null with hovering off, and then no link below can set the cursor.
    TTextElement* hovered = nullptr;
    const KPoint cursor = canvas.Client().GetCursorPos();
    const FramePoint local = ScreenToLocal({ cursor.x, cursor.y });
    if (hoverEnabled)
        hovered = ElementAt(local.x, local.y);

    KRenderInterface* glyphs = &canvas.DrawInterface();
    const float k = scale;
    const float s = UiScale;
    // The anchor's offset is in frame units: drawn at the scale the rows are.
    y = TruncI32(float(y) * s);
    const int32_t fontPixels = TruncI32(float(h) * k * s);
    const int32_t spaces = MeasureText("  ", font, 2, glyphs);
    bool linkCursorSet = false;
    for (int32_t r = startRow; r >= 0 && r - startRow < visible && r < rows.Count(); ++r) {
        int64_t running = RowLeft(rows[r], glyphs);
        for (TTextElement* element = rows[r]; element; element = element->next) {
            const int64_t drawX = running;
            const bool iconLink = element->kind == TTK_Link && static_cast<TTextLink*>(element)->icon;
            // The element is drawn at drawX, before the gap is added; the gap moves only what
            // follows it.
            if (iconLink || element->kind == TTK_Emote)
                running += spaces;
            if (element->text.IsEmpty() && element->kind != TTK_Emote)
                running += int64_t(element->column) * h / 2;
            else
                running += MeasureText(element->text.Text(), font, element->text.Length(), glyphs);
            const int32_t x = TruncI32(double(float(drawX + scrollX + textOffsetX) * k * s));
            element->Draw(canvas, textColor.a, x, int32_t(y), font, fontPixels, alphaMode, element == hovered,
                          &shadowOffsets, shadowWeight, s);
            // cursorChanged outlives the pass, so that later elements, and those drawn before the
            // link in the next frame, do not put the normal cursor back and make it flicker.
            if (element == hovered && !element->action.IsEmpty() && linkCursor && !GlobalCursor.texture
                && mouseInside) {
                ShowTextFrameCursor(0, 0, linkCursor);
                cursorChanged = acceptsClick = true;
                linkCursorSet = true;
            } else if (mouseInside && !cursorChanged) {
                if (GlobalCursor.texture)
                    ShowTextFrameCursor(GlobalCursor.hotX, GlobalCursor.hotY, GlobalCursor.texture);
                else
                    ShowTextFrameCursor(0, 0, GameCursor());
            }
        }
        y += TruncI32(float(LineHeight()) * s);
    }
    // With no link under the mouse in this pass, the next Draw is free to show the global or
    // normal cursor again.
    if (!linkCursorSet)
        cursorChanged = false;
    canvas.PopClip();
}

// A press above the frame, or on an element with Shift or Ctrl held, ends here and never reaches
// KGUIFrame. A plain press runs the element's action first and is then passed on.
void KGUITTextFrame::FireEvent(int32_t event, int32_t parameter, const EventArg* args, int32_t count)
{
    if (event == FE_OnLMDown || event == FE_OnRMDown) {
        const KClient* client = TextFrameClient();
        const KPoint cursor = client ? client->GetCursorPos() : KPoint {};
        const FramePoint local = ScreenToLocal({ cursor.x, cursor.y });
        if (local.y < 0)
            return;
        if (TTextElement* element = ElementAt(local.x, local.y)) {
            if (client && client->IsKeyDown(IK_Shift)) {
                // With Shift the element's markup goes to the game event instead of its action
                // being run; without getSegment the press does nothing at all.
                if (getSegment) {
                    KString markup;
                    element->Serialize(markup, false, 0, 0, true);
                    const EventArg arg = EventArg::FromString(markup.Text());
                    FireGameEvent(CLGE_GetChatXMLMsg, &arg, 1);
                }
                return;
            }
            if (client && client->IsKeyDown(IK_Ctrl))
                return;
            if (hoverEnabled)
                element->RunAction();
        }
    } else if (event == FE_OnCursorEnter) {
        // Draw changes the mouse cursor only while this is set.
        mouseInside = true;
    } else if (event == FE_OnCursorLeave) {
        mouseInside = false;
        acceptsClick = false;
    }
    KGUIFrame::FireEvent(event, parameter, args, count);
}
