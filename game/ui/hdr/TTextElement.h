#pragma once
// Rich text: the "ttext" markup and the elements it is read into.
//
// A markup text is read as the content of one XML element (<ttext>...</ttext>,
// white space condensed): text nodes become runs, <s/> a space, <tab/> four
// spaces, <tabl/> an indent of six, <n/> a row break, <e i=N/> a chat emote,
// <t .../> a link (an item link with ip, else colours r g b, text t, icon
// path p), with the click action s and the centring flag c. Anything else is
// skipped; elements do not nest.
//
// Positions are columns: one per byte of text, two per emote, two more for a
// link's icon. A byte of 0x80 or more starts a double-byte character whatever
// the byte after it; nothing cuts one in half.
//
// A row is a chain of elements linked through previous and next and owned
// through its first one; whoever unlinks an element destroys it. Main thread
// only.

#include "KArray.h"
#include "KString.h"
#include "KVector.h"

#include <cstdint>

class KCanvas;
class KRenderInterface;
class KTexture;
class TiXmlNode;
struct ChatEmoteInfo;
struct KRect;

// The element kinds.
enum TTextKind : int32_t {
    TTK_Text = 0,
    TTK_Link = 1,
    TTK_Emote = 2,
};

/// \name Text helpers
// The byte starts a double-byte character.
constexpr bool IsLeadByte(char byte)
{
    return uint8_t(byte) >= 0x80;
}
// The size of the character at text[i] within n bytes: 2 for a lead byte
// with a byte after it, else 1.
constexpr int32_t CharSizeAt(const char* text, int32_t i, int32_t n)
{
    return IsLeadByte(text[i]) && i + 1 < n ? 2 : 1;
}

class TTextElement {
public:
    TTextElement() = default;
    TTextElement(const TTextElement&) = delete;
    TTextElement& operator=(const TTextElement&) = delete;
    virtual ~TTextElement() = default;

    /// \name The thirteen operations
    // At (x, y) frame-local pixels; the arguments as the frame passes them.
    virtual void Draw(KCanvas& canvas, float textAlpha, int32_t x, int32_t y, int32_t font, int32_t fontPixels,
                      int32_t blendMode, bool hovered, const KArray<KRect>* shadowOffsets, int32_t shadowWeight,
                      float uiScale);
    virtual int32_t GetColumns() const { return text.Length(); }
    // Reads the node (null: defaults only) with the default colours.
    virtual void Parse(const TiXmlNode* node, const KColor& primaryColor, const KColor& secondaryColor);
    // Appends the element's markup, or its editable form, to out: the part of
    // it inside the column range [from, to], or all of it when whole is set.
    virtual KString& Serialize(KString& out, bool editable, int32_t from, int32_t to, bool whole) const;
    virtual bool IsCentered() const { return centered; }
    // For word wrap: a new element holding the head that fits the columns
    // (this one keeps the rest); null when the element cannot be split.
    virtual TTextElement* SplitHead(int32_t columns);
    // The cursor is a column of the element's row; false when it does not lie
    // in [column, column + columns] or the step is refused. The following
    // elements' columns follow the change.
    virtual bool DeleteAt(int32_t& cursor, bool backward);
    // Links the element into the row at the cursor. An element put before the
    // row's first one becomes the first: the owner re-reads the head.
    virtual bool InsertAt(int32_t& cursor, TTextElement* element);
    virtual bool StepCursor(int32_t& cursor, bool backward);
    // x is measured from the element's left edge; the cursor is always set
    // and the selection moves by as much.
    virtual void HitTest(int32_t x, int32_t y, int32_t font, int32_t& cursor, int32_t& selection);
    virtual bool IsAlive() const { return !removed; }
    // The action, through LinkActionList; nothing when empty.
    virtual void RunAction() const;
    // The pixel width in the client's font, double-byte glyphs not cached yet
    // rasterised by the glyph source (none: they count 0).
    virtual int32_t MeasurePixels(int32_t font, KRenderInterface* glyphs) const;

    // Moves every element after this one by delta columns.
    void ShiftFollowing(int32_t delta);
    // Links the element right after this one.
    void LinkAfter(TTextElement* element);
    // Links the element right before this one.
    void LinkBefore(TTextElement* element);

    TTextElement* previous { nullptr };
    TTextElement* next { nullptr };
    int32_t column { 0 };
    bool removed { false };
    // Never gets an indent put before it.
    bool keepFlush { false };
    KColor primary {};
    KColor secondary {};
    KString text;
    bool centered { false };
    KString action;
    int32_t kind { TTK_Text };

protected:
    // True when whole is set or the element lies inside [from, to].
    bool InRange(int32_t from, int32_t to, bool whole) const;
};

// A text node. The fixed texts below share its editing operations.
class TTextRun : public TTextElement {
};

class TTextFixed : public TTextRun {
public:
    explicit TTextFixed(const char* shown, const char* tag) : m_shown(shown), m_tag(tag) { }
    void Parse(const TiXmlNode* node, const KColor& primaryColor, const KColor& secondaryColor) override;
    KString& Serialize(KString& out, bool editable, int32_t from, int32_t to, bool whole) const override;

protected:
    const char* m_shown;
    const char* m_tag;
};

// One space: " " when editing, <s/> in markup.
class TTextSpace : public TTextFixed {
public:
    TTextSpace() : TTextFixed(" ", "<s/>") { }
    KString& Serialize(KString& out, bool editable, int32_t from, int32_t to, bool whole) const override;
};

class TTextTab : public TTextFixed {
public:
    TTextTab() : TTextFixed("    ", "<tab/>") { }
};

class TTextIndent : public TTextFixed {
public:
    TTextIndent() : TTextFixed("      ", "<tabl/>") { }
};

// Starts a new row; shows and edits as nothing.
class TTextBreak : public TTextFixed {
public:
    TTextBreak() : TTextFixed("", "<n/>") { }
    void Draw(KCanvas&, float, int32_t, int32_t, int32_t, int32_t, int32_t, bool, const KArray<KRect>*, int32_t,
              float) override
    {
    }
    KString& Serialize(KString& out, bool editable, int32_t from, int32_t to, bool whole) const override;
};

// Elements that move and delete as a whole: emotes and links.
class TTextWhole : public TTextElement {
public:
    bool DeleteAt(int32_t& cursor, bool backward) override;
    bool InsertAt(int32_t& cursor, TTextElement* element) override;
    bool StepCursor(int32_t& cursor, bool backward) override;
    void HitTest(int32_t x, int32_t y, int32_t font, int32_t& cursor, int32_t& selection) override;
};

class TTextEmote : public TTextWhole {
public:
    TTextEmote() { kind = TTK_Emote; }
    void Draw(KCanvas& canvas, float textAlpha, int32_t x, int32_t y, int32_t font, int32_t fontPixels,
              int32_t blendMode, bool hovered, const KArray<KRect>* shadowOffsets, int32_t shadowWeight,
              float uiScale) override;
    int32_t GetColumns() const override { return 2; }
    void Parse(const TiXmlNode* node, const KColor& primaryColor, const KColor& secondaryColor) override;
    KString& Serialize(KString& out, bool editable, int32_t from, int32_t to, bool whole) const override;
    TTextElement* SplitHead(int32_t) override { return nullptr; }
    int32_t MeasurePixels(int32_t font, KRenderInterface* glyphs) const override;

    // Null: an id that names no emote.
    const ChatEmoteInfo* emote { nullptr };
};

class TTextLink : public TTextWhole {
public:
    TTextLink() { kind = TTK_Link; }
    void Draw(KCanvas& canvas, float textAlpha, int32_t x, int32_t y, int32_t font, int32_t fontPixels,
              int32_t blendMode, bool hovered, const KArray<KRect>* shadowOffsets, int32_t shadowWeight,
              float uiScale) override;
    int32_t GetColumns() const override { return text.Length() + (icon ? 2 : 0); }
    void Parse(const TiXmlNode* node, const KColor& primaryColor, const KColor& secondaryColor) override;
    KString& Serialize(KString& out, bool editable, int32_t from, int32_t to, bool whole) const override;
    TTextElement* SplitHead(int32_t columns) override;
    int32_t MeasurePixels(int32_t font, KRenderInterface* glyphs) const override;

    // -1: no item link.
    int32_t itemId { -1 };
    KTexture* icon { nullptr };
    KString iconPath;
    int32_t iconLeft { 0 }, iconTop { 0 }, iconRight { 32 }, iconBottom { 32 };
};

// Makes the element of a tag name (case counts): tab, tabl, t, pt, e, s, n;
// null for any other. The caller owns what it makes.
class TTextElementFactory {
public:
    TTextElement* Create(const char* tag) const;
};

/// \name Reading and writing markup
// The tag of a child of the markup root: "pt" for a text node, the name of
// an element, "" for anything else.
const char* MarkupTag(const TiXmlNode* node);
// Escapes &, < and > (runs), or also ' and " (attribute values).
KString EscapeMarkup(const char* text, bool attribute);

/// \name Link actions
// The script functions a link action may call, each once; nothing removes a
// name.
extern KArray<KString> LinkActionList;
// False when the name was there already.
bool AddLinkAction(const KString& name);
// The first word names a listed function; the further words are its
// arguments: numbers, quoted texts, true, false, nil, global names (their
// values) and any other word as text. Nothing of the text runs as script.
// False when nothing was called.
bool RunLinkAction(const char* action);

/// \name Measuring
// The advance of the character in the client's font, -1 when it has none:
// single bytes from the font's byte glyphs, double-byte characters from the
// cached glyph or, not cached yet, rasterised by the glyph source.
int32_t CharAdvance(const char* character, int32_t font, KRenderInterface* glyphs);
