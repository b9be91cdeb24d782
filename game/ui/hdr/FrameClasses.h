#pragma once
// The frame classes of package "GAME" besides KGUIFrame and KGUIMonoFrame
// (KGUIFrame.h). The layout loader creates them by name, "KGUI" and the
// element's tag. Each adds its own members to the base frame; what their
// overrides do comes with the frames themselves.
//
// Like every frame they start zero-filled; a constructor makes valid only
// the members that own storage, and a destructor frees only its own members,
// never another frame.

#include "KGUIFrame.h"
#include "TTextElement.h"

class KRenderInterface;

class KGUIUnitFrame : public KGUIFrame {
    K_CLASS(KGUIUnitFrame, KGUIFrame)
};

class KGUIPortraitFrame : public KGUIFrame {
    K_CLASS(KGUIPortraitFrame, KGUIFrame)
};

class KGUIMapFrame : public KGUIFrame {
    K_CLASS(KGUIMapFrame, KGUIFrame)
};

class KGUIRadarFrame : public KGUIFrame {
    K_CLASS(KGUIRadarFrame, KGUIFrame)
};

class KGUIChatEmoteFrame : public KGUIFrame {
    K_CLASS(KGUIChatEmoteFrame, KGUIFrame)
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
    // Pixels, -1 when the font has no glyph for it (CharAdvance).
    virtual int32_t GetCharAdvance(const char* character, int32_t font, KRenderInterface* glyphs) const;
    // The advances of the first count bytes, up to a character without one.
    virtual int32_t MeasureText(const char* text, int32_t font, int32_t count, KRenderInterface* glyphs) const;
    // An odd number of bytes with the high bit set: the text ends inside a
    // double-byte character.
    virtual bool HasSplitDoubleByte(const char* text) const;
    // An empty row appended unless the last row is empty already.
    void NewRowIfNeeded();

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
    // The fraction of a full turn the hand has turned.
    float curTime { 0 };
    // Turns per second.
    float speed { 0 };
    bool anticlockwise { false };
    bool isRuning { false };
};

class KGUIChatEditBoxFrame : public KGUITTextFrame {
    K_CLASS(KGUIChatEditBoxFrame, KGUITTextFrame)
};

class KGUIEditBoxFrame : public KGUIChatEditBoxFrame {
    K_CLASS(KGUIEditBoxFrame, KGUIChatEditBoxFrame)
};

class KGUITextAreaFrame : public KGUIChatEditBoxFrame {
    K_CLASS(KGUITextAreaFrame, KGUIChatEditBoxFrame)
};
