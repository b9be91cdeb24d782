#pragma once
// The frame classes of package "GAME" besides KGUIFrame and KGUIMonoFrame
// (KGUIFrame.h). The layout loader creates them by name, "KGUI" and the
// element's tag. Each adds its own members to the base frame; what their
// overrides do comes with the frames themselves.
//
// Like every frame they start zero-filled; a constructor makes valid only
// the members that own storage, and a destructor frees only its own members,
// never another frame.

#include "FrameEvents.h"
#include "KGUIFrame.h"
#include "MapFrames.h"
#include "TTextElement.h"
#include "UnitFrames.h"

class KRenderInterface;

// The animated picture of one chat emote; nothing else of the base frame
// is drawn.
class KGUIChatEmoteFrame : public KGUIFrame {
    K_CLASS(KGUIChatEmoteFrame, KGUIFrame)
public:
    // The record stays with the chat emote table: only forgotten here.
    void Release() override { emote = nullptr; }
    void Draw(KCanvas* canvas) override;

    // The emote of the id, none when the table has no such emote.
    void SetEmoteId(int32_t id);
    // 0 when none.
    int32_t EmoteId() const;

    const ChatEmoteInfo* emote { nullptr };
};

// Rich text, and the base of the three edit box classes, whose destruction
// runs this class's destructor once as they share its row list.
//
// The content is rows of rich-text elements (TTextElement.h) read from
// "ttext" markup and wrapped at the columns of the appended text that fit
// the frame's width; at most 1000 rows are kept (the oldest 100 go first).
// Scrolling is by whole rows, through the start row. After Init there is
// always at least one row.
class KGUITTextFrame : public KGUIFrame {
    K_CLASS(KGUITTextFrame, KGUIFrame)
public:
    ~KGUITTextFrame() override;

    /// \name KGUIFrame
    void FireEvent(int32_t event, int32_t parameter, const EventArg* args, int32_t count) override;
    void Init() override;
    void Release() override;
    void Draw(KCanvas* canvas) override;
    bool AcceptsClick() const override { return acceptsClick; }
    // The columns of the first row.
    int32_t GetTextLength() const override;

    /// \name Content
    // Every element destroyed, one empty row, start row 0.
    void Clear();
    // Reads the markup and appends its elements with word wrap; the colours
    // are every element's defaults. Markup that is not XML adds one red link
    // holding the reader's error text, which only a single-row frame keeps.
    void AppendText(const char* text, const KColor& primaryColor, const KColor& secondaryColor);
    void SetText(const char* text, const KColor& primaryColor, const KColor& secondaryColor);
    // The elements' markup (or editable form) in the column range, applied to
    // every row alike; rows join without a separator.
    KString GetXml(bool editable, int32_t from, int32_t to, bool whole) const;
    // Appends one element to the last row, wrapping at width columns; the
    // frame takes it over (and destroys it when it cannot be placed).
    virtual void AddElement(TTextElement* element, int32_t width);
    // The columns of the text that fit the frame's width, plus extra.
    virtual int32_t FitColumns(const KString& text, int32_t extra) const;
    // Pixels at the font's own size, -1 when the font has no glyph for it
    // (CharAdvance).
    virtual int32_t GetCharAdvance(const char* character, int32_t font, KRenderInterface* glyphs) const;
    // The advances of the first count bytes, up to a character without one,
    // at the frame's font height (the height its text is drawn at).
    virtual int32_t MeasureText(const char* text, int32_t font, int32_t count, KRenderInterface* glyphs) const;
    // An odd number of bytes with the high bit set: the text ends inside a
    // double-byte character.
    virtual bool HasSplitDoubleByte(const char* text) const;
    // An empty row appended unless the last row is empty already.
    void NewRowIfNeeded();
    // The left edge of the row's text by the text anchor; 0 for an empty row.
    int64_t RowLeft(const TTextElement* first, KRenderInterface* glyphs) const;
    // The texture region over the frame rectangle.
    void DrawBackground(KCanvas& canvas) const;

    /// \name Rows
    // Font height + line spacing, layout units.
    int32_t LineHeight() const { return fontHeight + lineSpacing; }
    // Height / line height; 0 for a line height of 0 or less.
    int32_t VisibleRows() const;
    // The row count less an empty last row.
    int32_t RowsWithText() const;
    // The first of the last visible rows with text (0 when all fit).
    int32_t EndStartRow() const;
    // The element of a row under the frame-local point, by columns of half
    // the font height from the left edge; null when none.
    TTextElement* ElementAt(int32_t x, int32_t y) const;

    // The first element of each row; null: an empty row.
    KArray<TTextElement*> rows;
    int32_t startRow { 0 };
    int32_t scrollX { 0 };
    int32_t scrollY { 0 };
    bool hoverEnabled { false };
    bool singleRow { false };
    bool acceptsClick { false };
    bool cursorChanged { false };
    bool mouseInside { false };
    TTextElementFactory* factory { nullptr };
    int32_t lineSpacing { 0 };
    KRenderInterface* glyphSource { nullptr };
};

// A clock wipe of the frame's image; the four members are properties of the
// object system, the only ones of any frame class.
class KGUIClockFrame : public KGUIFrame {
    K_CLASS(KGUIClockFrame, KGUIFrame)
public:
    // A run ends at 1.0 forward or below 0 backward; the clock then stays
    // animated one more picture, so curTime reads its end value once.
    void UpdateAnimation(float dt) override;
    // Only while running: the swept part of the image.
    void Draw(KCanvas* canvas) override;
    // Runs from the current time in the current direction.
    void Start(float turnsPerSecond);

    // The fraction of a full turn the hand has turned.
    float curTime { 0 };
    // Turns per second.
    float speed { 0 };
    bool anticlockwise { false };
    bool isRuning { false };
};

// A position of the text cursor: its column in the visible window and its
// place in columns from the start of the text.
struct EditPoint {
    int32_t column;
    int32_t cursor;
};

// The chat input line, and the base of the dialog edit box and the text
// area. The text is rich-text elements, all in row 0, so pasted links and
// emotes survive editing; positions are columns. Only the box on top of
// EditBoxStack takes the keyboard.
class KGUIChatEditBoxFrame : public KGUITTextFrame {
    K_CLASS(KGUIChatEditBoxFrame, KGUITTextFrame)
public:
    /// \name KGUIFrame
    void FireObjectEvent(int32_t event, KGUIFrame* object) override;
    void FireEvent(int32_t event, int32_t parameter, const EventArg* args, int32_t count) override;
    void Init() override;
    void UpdateAnimation(float dt) override;
    void Draw(KCanvas* canvas) override;
    // The columns of every element of every row.
    int32_t GetTextLength() const override;

    /// \name Editing
    // The markup's editable form (emotes as shortcuts, links as texts);
    // empty for markup that does not parse.
    virtual void MarkupToEditable(KString& out, const char* markup) const;
    // Cursor, selection, scroll, limit, kind and active flag back to rest;
    // the text stays.
    virtual void ResetEdit();
    virtual void MoveCursor(bool backward);
    virtual void CursorHome();
    virtual void CursorEnd();
    // The character (emote, link) before or after the position; the position
    // follows a backward deletion. Answers the position.
    virtual int32_t DeleteChar(int32_t& position, bool backward);
    virtual void DeleteBack();
    // One typed character (a lone "&", "<" or blank is escaped) or a markup
    // text at the cursor; false, with nothing changed, when it does not fit.
    virtual bool InsertTyped(const char* text);
    virtual void InsertMarkup(const char* markup);
    // The column of the position within its row; sets the cursor row.
    virtual int32_t LocateCursor(int32_t position);
    // The markup of the whole text and the text within the maximum length.
    virtual bool CanInsert(const char* text) const;
    // One box on or off, the stack untouched.
    virtual void Activate();
    virtual void Deactivate();

    /// \name Helpers
    // (x, y) relative to the text, in pixels.
    void SetCursorFromPoint(int32_t x, int32_t y);
    void DeleteSelection();
    void ClearSelection();
    // trunc(font height / 2) * UiScale pixels.
    float ColumnWidth() const;
    // The columns that fit the frame's width, even; 0 without a column width.
    void ComputeVisibleColumns();
    // The markup of every element of every row.
    KString WholeMarkup() const;
    // One byte per column of the row: blanks for icons, emotes and elements
    // without text.
    static KString DisplayText(const TTextElement* first);
    // Ctrl+V: the copied markup when the system clipboard still holds its
    // editable form, else the system text character by character.
    void Paste(bool ownClipboard);

    int32_t cursor { 0 };
    int32_t cursorColumn { 0 };
    int32_t cursorRow { 0 };
    int32_t visibleColumns { 0 };
    // Bytes of markup (of plain text in a KGUIEditBoxFrame, where -1 is no
    // limit); 0 lets nothing in.
    int32_t maxLength { 0 };
    bool cursorShown { false };
    float blinkTime { 0 };
    EditPoint anchor {};
    EditPoint end {};
    bool selecting { false };
    bool mouseSelecting { false };
    bool active { false };
    // An EBT_ value.
    int32_t kind { 0 };

protected:
    // A lone "&", "<" or blank would not survive as markup: escaped.
    static const char* EscapeTyped(const char* text);
    // The columns of the row's elements.
    static int32_t RowColumns(const TTextElement* first);
    // The markup's elements in order, each read with the box's text colours
    // (or white), null for a child that makes none; the caller owns them.
    // False, with nothing read, for markup that does not parse.
    bool ReadMarkupElements(const char* markup, bool white, KArray<TTextElement*>& out) const;
    // The glyph source fetched again from the client.
    void RefreshGlyphSource();
    // A white text cursor from (x, top) to (x + 2, bottom).
    static void DrawTextCursor(KCanvas& canvas, int32_t x, int32_t top, int32_t bottom);
    // The cursor shown again, the blink restarting now.
    void ResetBlink();
    // Flips the blink every 0.3 s; true while the cursor shows.
    bool StepBlink();
    // Ctrl+C: the selection's range into EditClipboard and the system clipboard.
    void Copy();
    // Unlinks and destroys the element of the row.
    void DropElement(int32_t row, TTextElement* element);
    void OnChatEvent(int32_t event, int32_t parameter, const EventArg* args, int32_t count);
    // The text of a character or input-method event; "" without one.
    static const char* EventText(const EventArg* args, int32_t count);
    // A printable character or a chosen input-method text inserted, and the
    // right button asking for a name; false for any other event.
    bool OnTypedInput(int32_t event, int32_t parameter, const char* text);
    // Places the cursor from the mouse; false when the mouse is outside.
    bool CursorFromMouse();
};

// The single-line edit box of dialogs: plain 8-bit text in the frame's text,
// the cursor a byte index; the kind makes it a text, number, signed number
// or password field.
class KGUIEditBoxFrame : public KGUIChatEditBoxFrame {
    K_CLASS(KGUIEditBoxFrame, KGUIChatEditBoxFrame)
public:
    void FireEvent(int32_t event, int32_t parameter, const EventArg* args, int32_t count) override;
    void Draw(KCanvas* canvas) override;
    void ResetEdit() override;
    void MoveCursor(bool backward) override;
    void CursorHome() override;
    void CursorEnd() override;
    int32_t DeleteChar(int32_t& position, bool backward) override;
    // Cut to the room left; a number box refuses a value above its maximum.
    bool InsertTyped(const char* text) override;

    // For the number kinds; compared as the kind says.
    int32_t maxValue { 0 };
    bool inputEnabled { false };

private:
    void OnCharTyped(const char* text);
};

// Several rows that wrap; the cursor counts columns over all rows, and Up
// and Down keep the column.
class KGUITextAreaFrame : public KGUIChatEditBoxFrame {
    K_CLASS(KGUITextAreaFrame, KGUIChatEditBoxFrame)
public:
    void FireEvent(int32_t event, int32_t parameter, const EventArg* args, int32_t count) override;
    void Init() override;
    void Draw(KCanvas* canvas) override;
    void MoveCursor(bool backward) override;
    int32_t DeleteChar(int32_t& position, bool backward) override;
    bool InsertTyped(const char* text) override;
    void InsertMarkup(const char* markup) override;
    // Also needs room in the last visible row.
    bool CanInsert(const char* text) const override;
    void MoveCursorRow(bool up);

    int32_t rememberedColumn { 0 };

private:
    // The whole text read again, so that it wraps anew.
    void Reflow();
};

/// \name Edit box activation
// The markup last copied or cut from a chat edit box.
extern KString EditClipboard;
// The box becomes the top of the stack and the only active box.
void ActivateEditBox(KGUIChatEditBoxFrame* box);
// The box off and off the stack; the new top takes the keyboard again.
void DeactivateEditBox(KGUIChatEditBoxFrame* box);
