// TTextFrame: loading, appending and clearing rich text, scrolling by rows,
// the row counts, sizing a frame by rows, single-row mode and the functions
// link actions may call. Argument 1 is a rich-text frame (an edit box too);
// any other frame answers nothing.
#include "FrameClasses.h"
#include "FrameRows.h"
#include "FrameScriptApi.h"
#include "KFileHelpers.h"

using namespace frame_rows;

namespace {

KGUITTextFrame* TextFrameArg(const ScriptCall& c)
{
    return FrameArg<KGUITTextFrame>(c, 1);
}

// The six colour arguments from first on: primary then secondary, alphas 1.
void ColoursAt(const ScriptCall& c, int32_t first, KColor& primary, KColor& secondary)
{
    primary = { c.f(first), c.f(first + 1), c.f(first + 2), 1.0f };
    secondary = { c.f(first + 3), c.f(first + 4), c.f(first + 5), 1.0f };
}

// Rows times the line height, wrapping as 32-bit arithmetic does.
int32_t RowsHigh(const KGUITTextFrame& frame, int32_t rowCount)
{
    return int32_t(uint32_t(rowCount) * uint32_t(frame.LineHeight()));
}

int ClearText(ScriptCall& c)
{
    if (KGUITTextFrame* frame = TextFrameArg(c))
        frame->Clear();
    return 0;
}

// SetText, or AppendText with append.
template <bool Append>
int LoadText(ScriptCall& c)
{
    KGUITTextFrame* frame = TextFrameArg(c);
    if (!frame)
        return 0;
    KColor primary, secondary;
    ColoursAt(c, 3, primary, secondary);
    const KString text = c.s(2);
    if (Append)
        frame->AppendText(text.Text(), primary, secondary);
    else
        frame->SetText(text.Text(), primary, secondary);
    return 0;
}

int LoadFile(ScriptCall& c)
{
    KGUITTextFrame* frame = TextFrameArg(c);
    if (!frame)
        return 0;
    KColor primary, secondary;
    ColoursAt(c, 3, primary, secondary);
    KString text;
    if (ReadTextFile(c.s(2).Text(), text))
        frame->SetText(text.Text(), primary, secondary);
    return 0;
}

int ScrollUp(ScriptCall& c)
{
    KGUITTextFrame* frame = TextFrameArg(c);
    if (!frame)
        return 0;
    if (frame->startRow <= 0 || frame->startRow >= frame->rows.Count())
        return c.ret(false);
    --frame->startRow;
    return c.ret(frame->startRow > 0);
}

int ScrollDown(ScriptCall& c)
{
    KGUITTextFrame* frame = TextFrameArg(c);
    if (!frame)
        return 0;
    const int32_t visible = frame->VisibleRows();
    if (frame->LineHeight() == 0 || frame->RowsWithText() - frame->startRow <= visible)
        return c.ret(false);
    ++frame->startRow;
    return c.ret(frame->startRow != frame->rows.Count() - visible);
}

int ScrollDownEnd(ScriptCall& c)
{
    KGUITTextFrame* frame = TextFrameArg(c);
    if (frame && frame->LineHeight() != 0 && !frame->rows.IsEmpty())
        frame->startRow = frame->EndStartRow();
    return 0;
}

int IsEnd(ScriptCall& c)
{
    const KGUITTextFrame* frame = TextFrameArg(c);
    if (!frame || frame->rows.IsEmpty())
        return 0;
    return c.ret(frame->startRow == frame->EndStartRow());
}

int ScrollUpBegin(ScriptCall& c)
{
    if (KGUITTextFrame* frame = TextFrameArg(c))
        frame->startRow = 0;
    return 0;
}

int AddFunction(ScriptCall& c)
{
    AddLinkAction(c.s(1));
    return 0;
}

int GetTotalRows(ScriptCall& c)
{
    const KGUITTextFrame* frame = TextFrameArg(c);
    return frame ? c.ret(frame->RowsWithText()) : 0;
}

int SetDispStartLine(ScriptCall& c)
{
    KGUITTextFrame* frame = TextFrameArg(c);
    if (!frame)
        return 0;
    const int32_t n = c.i(2);
    if (n < 0) {
        frame->startRow = 0;
        return c.ret(false);
    }
    if (n < frame->rows.Count()) {
        frame->startRow = n;
        return c.ret(true);
    }
    const int32_t visible = frame->VisibleRows();
    if (frame->RowsWithText() - frame->startRow > visible)
        frame->startRow = frame->rows.Count() - visible;
    return c.ret(false);
}

int GetDispStartLine(ScriptCall& c)
{
    const KGUITTextFrame* frame = TextFrameArg(c);
    return frame ? c.ret(frame->startRow) : 0;
}

int GetVisRows(ScriptCall& c)
{
    const KGUITTextFrame* frame = TextFrameArg(c);
    return frame ? c.ret(frame->VisibleRows()) : 0;
}

int SetHigh(ScriptCall& c)
{
    KGUITTextFrame* frame = TextFrameArg(c);
    if (!frame)
        return 0;
    frame->height = RowsHigh(*frame, c.i(2));
    RelayoutFrame(frame);
    return 0;
}

int GetHigh(ScriptCall& c)
{
    const KGUITTextFrame* frame = TextFrameArg(c);
    return frame ? c.ret(RowsHigh(*frame, c.i(2))) : 0;
}

int SetSingleRow(ScriptCall& c)
{
    if (KGUITTextFrame* frame = TextFrameArg(c))
        frame->singleRow = true;
    return 0;
}

int GetShowColNum(ScriptCall& c)
{
    const KGUITTextFrame* frame = TextFrameArg(c);
    return frame ? c.ret(frame->GetTextLength()) : 0;
}

} // namespace

ScriptModule TTextFrameScriptRows()
{
    static const ScriptRow rows[] = {
        { "TTextFrame.clear", Body<ClearText> },
        { "TTextFrame.loadText", Body<LoadText<false>> },
        { "TTextFrame.loadFile", Body<LoadFile> },
        { "TTextFrame.appendText", Body<LoadText<true>> },
        { "TTextFrame.scrollUp", Body<ScrollUp> },
        { "TTextFrame.scrollDown", Body<ScrollDown> },
        { "TTextFrame.scrollDownEnd", Body<ScrollDownEnd> },
        { "TTextFrame.isEnd", Body<IsEnd> },
        { "TTextFrame.scrollUpBegin", Body<ScrollUpBegin> },
        { "TTextFrame.addFunction", Body<AddFunction> },
        { "TTextFrame.getTotalRows", Body<GetTotalRows> },
        { "TTextFrame.setDispStartLine", Body<SetDispStartLine> },
        { "TTextFrame.getDispStartLine", Body<GetDispStartLine> },
        { "TTextFrame.getVisRows", Body<GetVisRows> },
        { "TTextFrame.setHigh", Body<SetHigh> },
        { "TTextFrame.getHigh", Body<GetHigh> },
        { "TTextFrame.setSingleRow", Body<SetSingleRow> },
        { "TTextFrame.getShowColNum", Body<GetShowColNum> },
    };
    return rows;
}
