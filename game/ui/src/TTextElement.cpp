// Rich-text elements: reading and writing markup, columns, measuring and
// drawing.
#include "TTextElement.h"

#include "ChatEmoteTable.h"
#include "FrameDrawing.h"
#include "ItemTable.h"
#include "KCanvas.h"
#include "KClient.h"
#include "KEngine.h"
#include "KFont.h"
#include "KObjectManager.h"
#include "KRenderInterface.h"
#include "KTexture.h"
#include "ScriptCall.h"
#include "ScriptNumbers.h"

#include <tinyxml.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// The texture shown for an item without an icon of its own.
constexpr const char* kDefaultItemIcon = "interface.iconDef";
// The link text that stands for the player character's name.
constexpr const char* kOwnNameText = "%u";

// The result points into the client's font array, so use it at once and do not store it. Null
// covers a missing client as well as an index out of range, which is why callers test only the
// pointer.
KFTFont* ClientFont(int32_t font)
{
    KClient* client = TheEngine ? TheEngine->client : nullptr;
    if (!client || font < 0 || font >= client->ftFonts.Count())
        return nullptr;
    return &client->ftFonts[font];
}

// The pixel size of the font (its em); 0 without it.
int32_t FontEm(int32_t font)
{
    const KFTFont* entry = ClientFont(font);
    return entry ? entry->height : 0;
}

// The sum of the advances of the text's characters; a double-byte glyph not
// cached and without a glyph source counts 0, one without a record stops.
int32_t TextPixels(const KString& text, int32_t font, KRenderInterface* glyphs)
{
    KFTFont* entry = ClientFont(font);
    if (!entry)
        return 0;
    const char* bytes = text.Text();
    const int32_t n = text.Length();
    int32_t width = 0;
    // Steps by whole characters; advancing by single bytes would look up the second half of a
    // double-byte character as a glyph of its own.
    for (int32_t i = 0; i < n; i += CharSizeAt(bytes, i, n)) {
        if (!IsLeadByte(bytes[i])) {
            if (const KChar_Image* glyph = entry->FindByteGlyph(uint8_t(bytes[i])))
                width += glyph->advance;
            continue;
        }
        int32_t index = entry->FindGlyphIndex(bytes + i);
        if (index < 0) {
            if (!glyphs)
                continue;
            index = glyphs->CacheFtGlyph(*entry, font, bytes + i);
        }
        const KChar_Image* glyph = entry->GetGlyph(index);
        if (!glyph)
            break;
        width += glyph->advance;
    }
    return width;
}

// Accepts a null element, so the Parse methods can pass on the result of ToElement without a test.
const char* LinkAttribute(const TiXmlElement* element, const char* name)
{
    return element ? element->Attribute(name) : nullptr;
}

void AppendInt(KString& out, int32_t value)
{
    KString number;
    out += KString::Format(number, "%d", value).Text();
}

// The value stands in single quotes, so it is escaped with quotes included; otherwise an
// apostrophe in a link text would end the attribute early.
void AppendAttribute(KString& out, const char* name, const KString& value)
{
    out += " ";
    out += name;
    out += "='";
    out += EscapeMarkup(value.Text(), true).Text();
    out += "'";
}

} // namespace

/// \name TTextElement

void TTextElement::ShiftFollowing(int32_t delta)
{
    // Columns are absolute positions along the list, so when this element grows or shrinks by
    // delta, all elements behind it must move by as much. Its own column stays.
    for (TTextElement* element = next; element; element = element->next)
        element->column += delta;
}

// The new element takes over this one's next pointer before that pointer is overwritten; the other
// order would lose the rest of the list. The element must not be linked elsewhere, since old
// neighbours are not updated, and columns are left alone.
void TTextElement::LinkAfter(TTextElement* element)
{
    element->previous = this;
    element->next = next;
    if (next)
        next->previous = element;
    next = element;
}

void TTextElement::LinkBefore(TTextElement* element)
{
    element->next = this;
    element->previous = previous;
    if (previous)
        previous->next = element;
    previous = element;
}

// For elements that cannot be cut: they count only if they lie entirely between from and to, with
// to itself excluded. An element at column 4 with 2 columns is in the range 4 to 6 but not in 4 to
// 5.
bool TTextElement::InRange(int32_t from, int32_t to, bool whole) const
{
    return whole || (column >= from && column + GetColumns() <= to);
}

void TTextElement::Draw(KCanvas& canvas, float, int32_t x, int32_t y, int32_t font, int32_t pixelSize,
                        int32_t blendMode, bool, const KArray<KRect>* shadowOffsets, int32_t shadowWeight,
                        float uiScale)
{
    if (!text.IsEmpty())
        canvas.DrawTextStyled(text.Text(), float(x), y, font, pixelSize, primary, secondary, 0, blendMode, false, false,
                              uiScale, shadowOffsets && !shadowOffsets->IsEmpty() ? shadowOffsets : nullptr,
                              shadowWeight);
}

void TTextElement::Parse(const TiXmlNode* node, const KColor& primaryColor, const KColor& secondaryColor)
{
    primary = primaryColor;
    secondary = secondaryColor;
    // A "pt" element makes an empty run: only text nodes carry text.
    if (node && node->Type() == TiXmlNode::TINYXML_TEXT)
        text = node->Value();
}

// Unlike the other elements, a text run can be cut in the middle, so this writes just the part
// inside the range, escaped for markup.
KString& TTextElement::Serialize(KString& out, bool, int32_t from, int32_t to, bool whole) const
{
    int32_t begin = 0;
    int32_t end = text.Length();
    if (!whole) {
        // Turns list columns into offsets in the text. A run "hello" at column 10 with 5 columns,
        // asked for 12 to 14, gives offsets 2 to 4 and writes "ll".
        begin = std::max(from, column) - column;
        end = std::min(to, column + GetColumns()) - column;
    }
    // A range that misses the run ends up with begin not below end: the same run asked for 20 to
    // 30 gives 10 and 5, so nothing is written.
    if (begin < end && begin >= 0 && end <= text.Length())
        out += EscapeMarkup(text.Mid(begin, end - begin).Text(), false).Text();
    return out;
}

int32_t TTextElement::MeasurePixels(int32_t font, KRenderInterface* glyphs) const
{
    return TextPixels(text, font, glyphs);
}

/// \name Fixed texts

void TTextFixed::Parse(const TiXmlNode*, const KColor& primaryColor, const KColor& secondaryColor)
{
    // The node is ignored, because what a fixed element shows depends on its kind alone.
    primary = primaryColor;
    secondary = secondaryColor;
    text = m_shown;
}

KString& TTextFixed::Serialize(KString& out, bool, int32_t from, int32_t to, bool whole) const
{
    if (InRange(from, to, whole))
        out += m_tag;
    return out;
}

// The whole text is written as markup even when editable is set; only a partial range gives the
// shown characters in editable form.
KString& TTextSpace::Serialize(KString& out, bool editable, int32_t from, int32_t to, bool whole) const
{
    if (whole)
        out += m_tag;
    else if (column >= from && column + 1 <= to)
        out += editable ? m_shown : m_tag;
    return out;
}

// A break has no editable form, so it leaves nothing in text meant for editing.
KString& TTextBreak::Serialize(KString& out, bool editable, int32_t from, int32_t to, bool whole) const
{
    if (!editable && InRange(from, to, whole))
        out += m_tag;
    return out;
}

/// \name Emotes

void TTextEmote::Draw(KCanvas& canvas, float, int32_t x, int32_t y, int32_t, int32_t fontPixels, int32_t, bool,
                      const KArray<KRect>*, int32_t, float)
{
    if (emote && emote->icon)
        DrawImageWhite(emote->icon, KRect { x, y, x + fontPixels, y + fontPixels }, canvas);
}

// A missing attribute is looked up as id 0. The result may be null, and then Draw and Serialize
// leave the emote out.
void TTextEmote::Parse(const TiXmlNode* node, const KColor&, const KColor&)
{
    const char* id = LinkAttribute(node ? node->ToElement() : nullptr, "i");
    emote = GetChatEmoteInfo(id ? std::atoi(id) : 0);
}

// Editable text gets the shortcut a player would type, markup gets the element with the emote's
// id.
KString& TTextEmote::Serialize(KString& out, bool editable, int32_t from, int32_t to, bool whole) const
{
    if (!emote || !InRange(from, to, whole))
        return out;
    if (editable) {
        out += emote->shortcut.Text();
    } else {
        out += "<e i=";
        AppendInt(out, emote->id);
        out += "/>";
    }
    return out;
}

// The icon is square, so its width is the font's pixel size. No glyph is needed for it.
int32_t TTextEmote::MeasurePixels(int32_t font, KRenderInterface*) const
{
    return FontEm(font);
}

/// \name Links

void TTextLink::Draw(KCanvas& canvas, float textAlpha, int32_t x, int32_t y, int32_t font, int32_t fontPixels,
                     int32_t blendMode, bool hovered, const KArray<KRect>* shadowOffsets, int32_t shadowWeight,
                     float uiScale)
{
    // A clickable link moves one pixel up and left under the cursor. Since x and y themselves
    // change, the icon, text and underline move together.
    if (hovered && !action.IsEmpty()) {
        --x;
        --y;
    }
    const float em = float(FontEm(font)) * uiScale;
    int32_t textX = x;
    if (icon) {
        // Icon size and text offset are both truncated, so they match: a font size of 15 at scale
        // 1.5 gives 22.5, and the text starts 22 pixels after the icon's left edge.
        const int32_t e = TruncI32(em);
        canvas.DrawTexture(KRect { x, y, x + e, y + e }, icon, KRect { iconLeft, iconTop, iconRight, iconBottom },
                           kOpaqueWhite, blendMode, false, false);
        textX += TruncI32(std::floor(em));
    }
    // The alpha is stored in primary because the underline is drawn with the same colour and has
    // to fade with the text. The icon was drawn in opaque white and does not fade.
    primary.a = textAlpha;
    TTextElement::Draw(canvas, textAlpha, textX, y, font, fontPixels, blendMode, hovered, shadowOffsets,
                       shadowWeight, uiScale);
    // From here on only the underline is left, which marks links that have an action.
    if (action.IsEmpty())
        return;
    const KFTFont* entry = ClientFont(font);
    const int32_t top = y + TruncI32(em);
    // Measured from x and not textX, because MeasurePixels includes the icon. With 40 pixels of
    // text, a font size of 16 and scale 1, the line ends at x + 56. Without a glyph source,
    // double-byte characters not yet cached add nothing.
    const int32_t right = x + TruncI32(float(MeasurePixels(font, nullptr)) * uiScale);
    canvas.DrawTexture(KRect { x + 2, top, right, top + 1 }, entry ? entry->texture : nullptr, KRect { 0, 0, 1, 1 },
                       primary, blendMode, false, false);
}

void TTextLink::Parse(const TiXmlNode* node, const KColor& primaryColor, const KColor& secondaryColor)
{
    primary = primaryColor;
    secondary = secondaryColor;
    const TiXmlElement* element = node ? node->ToElement() : nullptr;
    const char* item = LinkAttribute(element, "ip");
    // An item link takes name, icon and colour from the item table and ignores the colour, text
    // and icon attributes. An id of -1 means no item and is read as a plain link.
    if (item && std::atoi(item) != -1) {
        itemId = std::atoi(item);
        // For an unknown item the id is still kept, so Serialize can write the link back, but it
        // has no text or icon.
        if (const ItemInfo* info = GetItemInfo(itemId)) {
            text = info->name;
            icon = info->cl_icon ? info->cl_icon : Cast<KTexture>(FindObjectByPath(kDefaultItemIcon));
            primary = secondary = GetItemGradeColor(info->color);
        }
    } else {
        // Pairs each attribute with both colours, so one value sets the top and bottom alike. A
        // component without an attribute keeps the colour passed in.
        float* parts[3][2] = {
            { &primary.r, &secondary.r }, { &primary.g, &secondary.g }, { &primary.b, &secondary.b }
        };
        const char* names[3] = { "r", "g", "b" };
        for (int32_t i = 0; i < 3; ++i)
            if (const char* value = LinkAttribute(element, names[i]))
                *parts[i][0] = *parts[i][1] = float(std::atof(value));
        if (const char* shown = LinkAttribute(element, "t"))
            text = shown;
        if (const char* path = LinkAttribute(element, "p")) {
            iconPath = path;
            icon = Cast<KTexture>(FindObjectByPath(path));
        }
    }
    // The action and the centring are read for item links and plain links alike.
    if (const char* clicked = LinkAttribute(element, "s"))
        action = clicked;
    if (const char* centre = LinkAttribute(element, "c"))
        centered = std::atoi(centre) != 0;
    // Done last, so the placeholder is replaced wherever the text came from, and measuring,
    // drawing and writing all work with the real name.
    if (text == kOwnNameText)
        text = CurrentScriptServices().MyUnitName();
}

// Writes the link so that Parse can read it back, or just its visible text when editable. A link
// is never cut: if it is not fully in the range, nothing is written.
KString& TTextLink::Serialize(KString& out, bool editable, int32_t from, int32_t to, bool whole) const
{
    if (!InRange(from, to, whole))
        return out;
    if (editable) {
        out += text.Text();
        return out;
    }
    out += "<t";
    // Id and action are enough for an item, since Parse looks the rest up in the item table.
    if (itemId != -1) {
        out += " ip='";
        AppendInt(out, itemId);
        out += "'";
        if (!action.IsEmpty())
            AppendAttribute(out, "s", action);
    } else {
        if (!text.IsEmpty()) {
            KString colour;
            // Parse gives each value to both colours, so primary alone is written. Two decimals
            // are kept: 0.333 becomes 0.33.
            out += KString::Format(colour, " r=%.2f g=%.2f b=%.2f", double(primary.r), double(primary.g),
                                   double(primary.b))
                       .Text();
        }
        if (!action.IsEmpty())
            AppendAttribute(out, "s", action);
        AppendAttribute(out, "t", text);
        if (icon)
            AppendAttribute(out, "p", iconPath);
    }
    if (centered)
        out += " c=1";
    out += "/>";
    return out;
}

int32_t TTextLink::MeasurePixels(int32_t font, KRenderInterface* glyphs) const
{
    // The icon adds one font size, the same room Draw leaves for it before the text.
    return TextPixels(text, font, glyphs) + (icon ? FontEm(font) : 0);
}

/// \name The factory and markup helpers

namespace {

// Gives every element class a plain function of the same type, so the factory can keep them in one
// table.
template <class T>
TTextElement* MakeTextElement()
{
    return new T;
}

} // namespace

// Tags are compared exactly, including case. The caller owns the new element; a null or unknown
// tag gives null.
TTextElement* TTextElementFactory::Create(const char* tag) const
{
    struct Maker {
        const char* tag;
        TTextElement* (*make)();
    };
    static const Maker makers[] = {
        { "tab", MakeTextElement<TTextTab> }, { "tabl", MakeTextElement<TTextIndent> },
        { "t", MakeTextElement<TTextLink> },  { "pt", MakeTextElement<TTextRun> },
        { "e", MakeTextElement<TTextEmote> }, { "s", MakeTextElement<TTextSpace> },
        { "n", MakeTextElement<TTextBreak> },
    };
    for (const Maker& maker : makers)
        if (tag && std::strcmp(tag, maker.tag) == 0)
            return maker.make();
    return nullptr;
}

// Text nodes have no tag, so they are given "pt" and the factory makes the same run as for a pt
// element. Other nodes, such as comments, give an empty tag that the factory answers with null.
// The node must not be null.
const char* MarkupTag(const TiXmlNode* node)
{
    if (node->Type() == TiXmlNode::TINYXML_TEXT)
        return "pt";
    if (node->Type() == TiXmlNode::TINYXML_ELEMENT)
        return node->Value();
    return "";
}

// Replaces the characters that markup reserves. Quotes are replaced only for attribute values,
// where they could end the value; in running text they stay readable. The text must not be null.
KString EscapeMarkup(const char* text, bool attribute)
{
    KString out;
    // Marks the start of the stretch not yet copied. For "a&b" the "a" is copied at the ampersand,
    // the entity follows, and "b" is copied at the end of the string.
    const char* plain = text;
    for (const char* p = text;; ++p) {
        const char* entity = nullptr;
        switch (*p) {
        case '&': entity = "&amp;"; break;
        case '<': entity = "&lt;"; break;
        case '>': entity = "&gt;"; break;
        case '\'': entity = attribute ? "&apos;" : nullptr; break;
        case '"': entity = attribute ? "&quot;" : nullptr; break;
        default: break;
        }
        if (!entity && *p)
            continue;
        if (p > plain)
            out.Insert(out.Length(), plain, int32_t(p - plain));
        // The loop has no condition of its own and ends here, after the last stretch has been
        // copied.
        if (!*p)
            break;
        out += entity;
        plain = p + 1;
    }
    return out;
}

// The advance of one character, with -1 when it cannot be known, so callers can tell that from a
// glyph of width 0. TextPixels instead counts such a character as 0 or stops.
int32_t CharAdvance(const char* character, int32_t font, KRenderInterface* glyphs)
{
    KFTFont* entry = ClientFont(font);
    if (!entry || !character || !*character)
        return -1;
    if (!IsLeadByte(character[0])) {
        const KChar_Image* glyph = entry->FindByteGlyph(uint8_t(character[0]));
        return glyph ? glyph->advance : -1;
    }
    int32_t index = entry->HasGlyph(character) ? entry->FindGlyphIndex(character) : -1;
    // A double-byte glyph not yet cached is made on demand, which needs a glyph source; a call
    // without one only looks at what is already there.
    if (index < 0) {
        if (!glyphs)
            return -1;
        index = glyphs->CacheFtGlyph(*entry, font, character);
    }
    const KChar_Image* glyph = entry->GetGlyph(index);
    return glyph ? glyph->advance : -1;
}
