// ChatEditBoxFrame, EditBoxFrame and TextAreaFrame: activating, clearing,
// limiting, filling and reading edit boxes. ChatEditBoxFrame takes any of
// the three edit box classes, EditBoxFrame only dialog edit boxes and
// TextAreaFrame only text areas; any other frame answers nothing. Beside
// them ChatEmoteFrame, the emote picture of the chat window.
#include "FrameClasses.h"
#include "FrameRows.h"
#include "FrameScriptApi.h"

using namespace frame_rows;

namespace {

// Null stands both for a frame that no longer lives and for a frame of another class, so each
// caller tests the result before touching it.
KGUIChatEditBoxFrame* EditBoxArg(const ScriptCall& c)
{
    return FrameArg<KGUIChatEditBoxFrame>(c, 1);
}

KGUITextAreaFrame* TextAreaArg(const ScriptCall& c)
{
    return FrameArg<KGUITextAreaFrame>(c, 1);
}

// With no box the script gets no result at all, whereas an empty box still answers one value, so a
// script can tell the two apart.
int GetEditXml(ScriptCall& c)
{
    const KGUIChatEditBoxFrame* box = EditBoxArg(c);
    return box ? c.ret(box->WholeMarkup()) : 0;
}

int ActivateChatBox(ScriptCall& c)
{
    KGUIChatEditBoxFrame* box = EditBoxArg(c);
    if (!box)
        return 0;
    // The limit is read before ResetEdit and put back after it, so what a script set with
    // setMaxCharNum holds through every activation.
    const int32_t limit = box->maxLength;
    box->ResetEdit();
    box->maxLength = limit;
    // Worked out afresh on activation, while ClearChatBox carries the old column count over.
    box->ComputeVisibleColumns();
    ActivateEditBox(box);
    return 0;
}

int DeactivateChatBox(ScriptCall& c)
{
    if (KGUIChatEditBoxFrame* box = EditBoxArg(c))
        DeactivateEditBox(box);
    return 0;
}

int ClearChatBox(ScriptCall& c)
{
    KGUIChatEditBoxFrame* box = EditBoxArg(c);
    if (!box)
        return 0;
    // Both values must be read before Clear and ResetEdit run; written back last, they leave the
    // box empty but with the same columns and limit as before.
    const int32_t columns = box->visibleColumns;
    const int32_t limit = box->maxLength;
    box->Clear();
    box->ResetEdit();
    box->visibleColumns = columns;
    box->maxLength = limit;
    return 0;
}

// setMaxCharNum of either table.
template <class Box>
int SetEditLimit(ScriptCall& c)
{
    // Only the limit changes here; text already in the box is not shortened by this call. Box
    // decides which frames are accepted.
    if (Box* box = FrameArg<Box>(c, 1))
        box->maxLength = c.i(2);
    return 0;
}

template <class Box>
int InsertEditText(ScriptCall& c)
{
    // The text goes in through the box's own InsertTyped rather than straight into its contents. A
    // frame that is not a Box is left alone.
    if (Box* box = FrameArg<Box>(c, 1))
        box->InsertTyped(c.s(2).Text());
    return 0;
}

// The last active box met from the bottom of the stack.
int GetActiveFrameName(ScriptCall& c)
{
    KString name;
    // There is no early exit, so a later active box replaces an earlier one: with boxes 0 and 2
    // active the answer is the name of box 2. Entries that fail the cast are passed over, and with
    // no active box the script still gets one value, the empty name.
    for (int32_t i = 0; i < EditBoxStack.Count(); ++i) {
        const KGUIChatEditBoxFrame* box = Cast<KGUIChatEditBoxFrame>(EditBoxStack[i]);
        if (box && box->active)
            name = box->frameName;
    }
    return c.ret(name);
}

int InitTextArea(ScriptCall& c)
{
    KGUITextAreaFrame* area = TextAreaArg(c);
    if (!area)
        return 0;
    const int32_t limit = area->maxLength;
    area->Clear();
    area->ResetEdit();
    area->maxLength = limit;
    // Set after the reset, so the area ends up with several rows whatever ResetEdit leaves in this
    // member.
    area->singleRow = false;
    return 0;
}

int ActivateTextArea(ScriptCall& c)
{
    // Unlike ActivateChatBox, this resets nothing first: the area is activated with the text and
    // limit it already has.
    if (KGUITextAreaFrame* area = TextAreaArg(c))
        ActivateEditBox(area);
    return 0;
}

/// \name EditBoxFrame
KGUIEditBoxFrame* DialogBoxArg(const ScriptCall& c)
{
    return FrameArg<KGUIEditBoxFrame>(c, 1);
}

// Back to rest but for the limit; then the kind, and typing unless read-only.
int InitDialogBox(ScriptCall& c)
{
    KGUIEditBoxFrame* box = DialogBoxArg(c);
    if (!box)
        return 0;
    const int32_t limit = box->maxLength;
    box->ResetEdit();
    box->maxLength = limit;
    // These two come after ResetEdit so that the reset cannot undo them. Argument 3 means
    // read-only and is therefore inverted: true turns input off.
    box->kind = c.i(2);
    box->inputEnabled = !c.b(3);
    return 0;
}

int ActivateDialogBox(ScriptCall& c)
{
    if (KGUIEditBoxFrame* box = DialogBoxArg(c))
        ActivateEditBox(box);
    return 0;
}

int DeactivateDialogBox(ScriptCall& c)
{
    if (KGUIEditBoxFrame* box = DialogBoxArg(c))
        DeactivateEditBox(box);
    return 0;
}

// The low 32 bits of the script's number.
int SetDialogBoxMaxValue(ScriptCall& c)
{
    // The steps through unsigned types drop the upper half of the number: 4294967297 is stored as
    // 1.
    if (KGUIEditBoxFrame* box = DialogBoxArg(c))
        box->maxValue = int32_t(uint32_t(uint64_t(c.i64(2))));
    return 0;
}

int EraseInDialogBox(ScriptCall& c)
{
    if (KGUIEditBoxFrame* box = DialogBoxArg(c))
        box->DeleteBack();
    return 0;
}

// The caret and an empty selection at one end of the text.
template <bool AtEnd>
int MoveDialogBoxCaret(ScriptCall& c)
{
    KGUIEditBoxFrame* box = DialogBoxArg(c);
    if (!box)
        return 0;
    // The caret has to move first, because the selection points below are built from its new
    // column and position. Making anchor and end equal leaves nothing selected at that spot.
    if (AtEnd)
        box->CursorEnd();
    else
        box->CursorHome();
    box->ClearSelection();
    box->anchor = box->end = EditPoint { box->cursorColumn, box->cursor };
    return 0;
}

/// \name ChatEmoteFrame
int SetShownEmote(ScriptCall& c)
{
    if (KGUIChatEmoteFrame* frame = FrameArg<KGUIChatEmoteFrame>(c, 1))
        frame->SetEmoteId(c.i(2));
    return 0;
}

int GetShownEmote(ScriptCall& c)
{
    const KGUIChatEmoteFrame* frame = FrameArg<KGUIChatEmoteFrame>(c, 1);
    return frame ? c.ret(frame->EmoteId()) : 0;
}

} // namespace

ScriptModule EditBoxScriptRows()
{
    // Static storage keeps the rows alive after the return. The template argument of each insert
    // and setMaxCharNum row sets which class its table accepts.
    static const ScriptRow rows[] = {
        { "ChatEditBoxFrame.insert", Body<InsertEditText<KGUIChatEditBoxFrame>> },
        { "ChatEditBoxFrame.getXml", Body<GetEditXml> },
        { "ChatEditBoxFrame.active", Body<ActivateChatBox> },
        { "ChatEditBoxFrame.inactive", Body<DeactivateChatBox> },
        { "ChatEditBoxFrame.clear", Body<ClearChatBox> },
        { "ChatEditBoxFrame.setMaxCharNum", Body<SetEditLimit<KGUIChatEditBoxFrame>> },
        { "ChatEditBoxFrame.getActiveFrameName", Body<GetActiveFrameName> },
        { "TextAreaFrame.init", Body<InitTextArea> },
        { "TextAreaFrame.setMaxCharNum", Body<SetEditLimit<KGUITextAreaFrame>> },
        { "TextAreaFrame.active", Body<ActivateTextArea> },
        { "TextAreaFrame.insert", Body<InsertEditText<KGUITextAreaFrame>> },
        { "EditBoxFrame.init", Body<InitDialogBox> },
        { "EditBoxFrame.active", Body<ActivateDialogBox> },
        { "EditBoxFrame.inactive", Body<DeactivateDialogBox> },
        { "EditBoxFrame.setMaxNum", Body<SetDialogBoxMaxValue> },
        { "EditBoxFrame.setMaxCharNum", Body<SetEditLimit<KGUIEditBoxFrame>> },
        { "EditBoxFrame.insert", Body<InsertEditText<KGUIEditBoxFrame>> },
        { "EditBoxFrame.erase", Body<EraseInDialogBox> },
        { "EditBoxFrame.moveHome", Body<MoveDialogBoxCaret<false>> },
        { "EditBoxFrame.moveEnd", Body<MoveDialogBoxCaret<true>> },
        { "ChatEmoteFrame.setGuid", Body<SetShownEmote> },
        { "ChatEmoteFrame.getGuid", Body<GetShownEmote> },
    };
    return rows;
}
