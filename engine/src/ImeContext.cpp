/*
 * Passes the system's input method messages on to the game client as text events. HandleMessage
 * picks a handler, which asks InputMethods() for the text or state behind the message and hands it
 * to Send, which calls OnImeText on TheWinClient. Create must have made the context before the
 * handlers have anything to query. The text buffers are members that several handlers share, so
 * each one holds only what was read last.
 */
#include "ImeContext.h"

#include "KWinClient.h"
#include "PlatCodePage.h"

#include <cstdio>
#include <cstring>

using namespace plat;

ImeContext TheImeContext;

namespace {

KClient* Receiver()
{
    return TheWinClient;
}

void Send(int32_t event, const char* text)
{
    // Without a client the event is dropped.
    if (KClient* client = Receiver())
        client->OnImeText(event, KString(text));
}

bool FullScreen()
{
    return TheWinClient && TheWinClient->isFullScr;
}

// A point beyond the drawing area, where the system's windows stay out of
// the way of the interface's own.
WinPoint BeyondTheView()
{
    if (!TheWinClient)
        return WinPoint {};
    // At 1024 by 768 this is 1228, 921.
    return WinPoint { int32_t(1.2 * TheWinClient->winWidth), int32_t(1.2 * TheWinClient->winHeight) };
}

// Reads one composition part into a buffer, kept terminated; the count
// read, 0 or less when nothing came.
int32_t ReadPart(ImeContextHandle context, uint32_t part, char (&buffer)[kImeTextSize])
{
    int32_t count = InputMethods().GetCompositionString(context, part, buffer, kImeTextSize);
    if (count <= 0) {
        buffer[0] = 0;
        return count;
    }
    if (count > kImeTextSize)
        count = kImeTextSize;
    // Cutting to one less than the buffer leaves room for the terminator, even when the text
    // filled the buffer completely.
    count = CutAtCharacter(buffer, count, kImeTextSize - 1);
    buffer[count] = 0;
    return count;
}

} // namespace

// Shortens GBK text to at most limit bytes without splitting a two-byte character. One single-byte
// and two double-byte characters make 5 bytes; with a limit of 4 the steps reach 1, then 3, and
// the next would reach 5, so 3 is returned.
int32_t CutAtCharacter(const char* text, int32_t length, int32_t limit)
{
    if (length <= limit)
        return length;
    int32_t kept = 0;
    while (kept < limit) {
        int32_t step = plat::IsGbkLeadByte(uint8_t(text[kept])) ? 2 : 1;
        if (kept + step > limit)
            break;
        kept += step;
    }
    return kept;
}

void ImeContext::Create(WindowHandle mainWindow)
{
    window = mainWindow;
    context = InputMethods().CreateContext();
    if (!context)
        return;
    InputMethods().Associate(window, context);
    resultText[0] = 0;
    candidateText[0] = 0;
}

void ImeContext::Destroy()
{
    if (context)
        InputMethods().DestroyContext(context);
    // Cleared so that a second Destroy releases nothing.
    context = ImeContextHandle {};
}

// Returns whether the message was dealt with here. A language change is acted on but still returns
// false, so the caller goes on treating it as unhandled.
bool ImeContext::HandleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    switch (message) {
    case MSG_InputLanguageChange:
        OnInputLanguageChange();
        return false;
    case MSG_ImeStartComposition:
        OnStartComposition();
        return true;
    case MSG_ImeEndComposition:
        OnEndComposition();
        return true;
    case MSG_ImeComposition:
        OnComposition(lParam);
        return true;
    case MSG_ImeNotify:
        OnNotify(wParam, lParam);
        return true;
    default:
        return false;
    }
}

// One message can carry several parts, so each bit is tested by itself. A part that reads as empty
// sends nothing.
void ImeContext::OnComposition(intptr_t parts)
{
    if (parts & ICP_CompositionString) {
        if (ReadPart(context, ICP_CompositionString, compositionText) > 0)
            Send(IME_PinYinString, compositionText);
    }
    if (parts & ICP_ResultString) {
        if (ReadPart(context, ICP_ResultString, resultText) > 0)
            Send(IME_CandidateSelect, resultText);
    }
    if (parts & ICP_CaretPosition) {
        // The caret position is the return value itself; resultText only serves as the buffer
        // argument, after its own text has been sent.
        int32_t caret = InputMethods().GetCompositionString(context, ICP_CaretPosition, resultText, kImeTextSize);
        char text[16];
        std::snprintf(text, sizeof text, "%d", caret);
        Send(IME_StringCaretPos, text);
    }
}

void ImeContext::OnStartComposition()
{
    nameText[0] = 0;
    Send(IME_StartComposition, "");
    SendImeName();
}

void ImeContext::OnEndComposition()
{
    Send(IME_EndComposition, "");
}

void ImeContext::SendImeName()
{
    int32_t count = InputMethods().GetDescription(nameText, kImeTextSize);
    if (count <= 0) {
        Send(IME_InputMethodName, "error");
        return;
    }
    // The count is first limited to the buffer, so that CutAtCharacter does not read past its end.
    count = CutAtCharacter(nameText, count > kImeTextSize ? kImeTextSize : count, kImeTextSize - 1);
    nameText[count] = 0;
    Send(IME_InputMethodName, nameText);
}

void ImeContext::SendConversionState()
{
    std::optional<uint32_t> mode = InputMethods().GetConversionStatus(context);
    if (!mode)
        return;
    Send(IME_StateCharCode, (*mode & ICF_CharCode) ? "1" : "0");
    Send(IME_StateFullShape, (*mode & ICF_FullShape) ? "1" : "0");
    Send(IME_StateSymbol, (*mode & ICF_Symbol) ? "1" : "0");
}

void ImeContext::OnNotify(uintptr_t command, intptr_t lParam)
{
    switch (command) {
    // Opening also delivers the first list, by falling through to the change case.
    case INC_OpenCandidate:
        candidateOpen = true;
        Send(IME_OpenCandidate, "");
        [[fallthrough]];
    case INC_ChangeCandidate: {
        if (lParam == 0)
            return;
        // The old list is dropped before the query, so a failed query leaves no stale candidates
        // behind.
        candidates = ImeCandidateList {};
        haveCandidates = false;
        std::optional<ImeCandidateList> list = InputMethods().GetCandidateList(context);
        if (!list)
            return;
        candidates = std::move(*list);
        haveCandidates = true;
        SendCandidateList();
        return;
    }
    case INC_CloseCandidate:
        candidateOpen = false;
        std::strcpy(candidateText, " ");
        Send(IME_CloseCandidate, "");
        return;
    case INC_SetConversionMode:
        SendConversionState();
        return;
    default:
        return;
    }
}

// Sends one page of candidates: an empty IME_CandidateList first, then one event per candidate,
// with the selected one repeated as IME_SelCandidateIndex.
void ImeContext::SendCandidateList()
{
    int32_t nameLength = InputMethods().GetFileName(nameText, kImeTextSize);
    nameLength = nameLength <= 0 ? 0 : CutAtCharacter(nameText, nameLength > kImeTextSize ? kImeTextSize : nameLength,
                                                     kImeTextSize - 1);
    nameText[nameLength] = 0;

    uint32_t count = uint32_t(candidates.strings.size());
    uint32_t selection = candidates.selection;
    uint32_t start = candidates.pageStart;
    // For the input method named by winABCIme the page starts at the selection instead of the
    // reported page start. The file name read above replaces the description in nameText.
    if (TheWinClient && TheWinClient->winABCIme == nameText)
        start = selection;
    if (start >= count)
        return;
    uint32_t pageSize = candidates.pageSize ? candidates.pageSize : 10;
    // With 23 candidates, a start of 20 and a page of 10, the page ends at 23.
    uint32_t end = start + pageSize < count ? start + pageSize : count;
    Send(IME_CandidateList, "");

    int32_t number = (InputMethods().GetProperties() & kImePropertyStartFrom1) ? 1 : 0;
    for (uint32_t i = start; i < end; ++i, ++number) {
        // The tenth of a page counted from 1 shows "0".
        char digit = number == 10 ? '0' : char('0' + number);
        candidateText[0] = ' ';
        candidateText[1] = digit;
        const std::string& candidate = candidates.strings[i];
        // The 3 bytes held back are the blank, the digit and the terminator.
        int32_t kept = CutAtCharacter(candidate.data(), int32_t(candidate.size()), kImeTextSize - 3);
        std::memcpy(candidateText + 2, candidate.data(), size_t(kept));
        candidateText[2 + kept] = 0;
        Send(IME_CandidateList, candidateText);
        if (i == selection)
            Send(IME_SelCandidateIndex, candidateText);
    }
}

// In full screen the given position is ignored and both windows go beyond the view. The points are
// stored because OnInputLanguageChange applies them again.
void ImeContext::SetWindowPos(int32_t x, int32_t y)
{
    WinPoint point = FullScreen() ? BeyondTheView() : WinPoint { x, y };
    compositionPoint = point;
    InputMethods().SetCompositionWindow(context, compositionStyle, compositionPoint);
    candidatePoint = point;
    InputMethods().SetCandidateWindow(context, 0, candidateStyle, candidatePoint);
}

void ImeContext::OnInputLanguageChange()
{
    SendImeName();
    SendConversionState();
    Send(IME_InputMethodChange, "");
    bool fullScreen = FullScreen();
    // Only in windowed mode are new positions chosen; in full screen the stored ones are applied
    // again unchanged.
    if (!fullScreen) {
        compositionStyle = kImeForcePosition;
        compositionPoint = BeyondTheView();
    }
    InputMethods().SetCompositionWindow(context, compositionStyle, compositionPoint);
    if (!fullScreen) {
        candidateStyle = kImeCandidatePosition;
        candidatePoint = BeyondTheView();
    }
    InputMethods().SetCandidateWindow(context, 0, candidateStyle, candidatePoint);
    if (!fullScreen && TheWinClient)
        statusPoint = WinPoint { TheWinClient->winWidth, TheWinClient->winHeight };
    InputMethods().SetStatusWindowPos(context, statusPoint);
}
