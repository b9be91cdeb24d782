/*
 * Keeps a list of text lines and an editable input line, draws both over the view, and runs what
 * is typed. Two flags steer it: open shows the lines, and capturing adds the input bar and takes
 * the typing. Keys arrive through OnKey and printable characters through OnChar, which share the
 * cursor, an offset into the input that has to stay between 0 and its length. Running a line ends
 * the capture but leaves the console open, so the output can be read.
 */
#include "KConsole.h"

#include "KCanvas.h"
#include "KClient.h"
#include "KController.h"
#include "KEngine.h"
#include "KFileHelpers.h"
#include "KFont.h"

#include "KExecHandler.h"
#include "KPlatform.h"

namespace {

void DeclareConsole(KStruct& type)
{
    KMemberList<KConsole>(type)
        .Add(&KConsole::font, "font", FS_Names)
        .Add(&KConsole::normalClr, "normalClr")
        .Add(&KConsole::warnClr, "warnClr")
        .Add(&KConsole::chanClr, "chanClr")
        .Add(&KConsole::inputClr, "inputClr");
}

constexpr KColor kInputBarColor { 0, 0, 1, 1 };
// Blend mode of the input bar's tiles: source alpha over.
constexpr int32_t kAlphaBlend = 1;

} // namespace

K_IMPLEMENT_CLASS(KInteraction, "Zenthor", nullptr)
K_IMPLEMENT_CLASS(KConsole, "Zenthor", DeclareConsole)

void KConsole::Init(KClient* owner)
{
    client = owner;
    open = false;
    capturing = false;
    // -1 means the view follows the newest lines; any other value is the index of the top line
    // shown.
    firstShownLine = -1;
}

void KConsole::AddLine(EConsoleLineKind kind, const char* text)
{
    lines.Push(KConsoleLine { kind, KString(text ? text : "") });
}

// The pointer leads into the client's own font list, so it is fetched anew for each use and not
// kept.
const KFTFont* KConsole::Font() const
{
    if (!client || font < 0 || font >= client->ftFonts.Count())
        return nullptr;
    return &client->ftFonts[font];
}

// One row is held back for the input bar: a view 600 high with a font 20 high gives 30 - 1 = 29
// lines.
int32_t KConsole::LinesPerPage() const
{
    const KFTFont* entry = Font();
    if (!entry || entry->height <= 0)
        return 0;
    return client->GetViewHeight() / entry->height - 1;
}

bool KConsole::IsToggleKey(int32_t key) const
{
    const KController* controller = TheEngine ? TheEngine->controller : nullptr;
    return controller && key >= 0 && key < kKeyCommandCount
        && controller->keyCommands[key].Equals(kToggleConsoleCommand);
}

void KConsole::Toggle()
{
    // Open after a line ran it shows nothing of itself: the key brings the
    // input line back rather than closing what looks closed.
    open = !(open && capturing);
    capturing = open;
}

bool KConsole::OnChar(int32_t code, const char* text)
{
    // The press that toggles the console is followed by its own character, which must not land in
    // the input line. Answering true also keeps it from the controller.
    if (dropNextChar) {
        dropNextChar = false;
        return true;
    }
    // Only printable ASCII is typed into the line, one byte for each character, which is why the
    // cursor moves by one.
    if (!open || !capturing || code < 32 || code > 126)
        return false;
    const char typed = char(code);
    input.Insert(cursor, &typed, 1);
    ++cursor;
    return true;
}

bool KConsole::OnKey(int32_t key, int32_t action)
{
    // A toggle key that produced no character leaves the drop pending; a new press cancels it, so
    // this key's character is not lost.
    if (action == 1)
        dropNextChar = false;
    // The controller runs the key's "toggleConsole", open or not.
    if (action == 1 && IsToggleKey(key)) {
        dropNextChar = true;
        return false;
    }
    if (action != 1 || !open)
        return false;
    switch (key) {
    case IK_Backspace:
        if (cursor > 0) {
            --cursor;
            input.Erase(cursor, 1);
        }
        return true;
    // After a line has run, the first Enter only brings the input bar back; the next one runs what
    // was typed.
    case IK_Enter:
        if (capturing)
            RunInput();
        else
            capturing = true;
        return true;
    case IK_PageUp:
        PageUp();
        return true;
    case IK_PageDown:
        PageDown();
        return true;
    case IK_End:
        cursor = input.Length();
        return true;
    case IK_Home:
        cursor = 0;
        return true;
    case IK_Left:
        if (cursor > 0)
            --cursor;
        return true;
    case IK_Right:
        if (cursor < input.Length())
            ++cursor;
        return true;
    case IK_Up:
        BrowseHistory(-1);
        return true;
    case IK_Down:
        BrowseHistory(+1);
        return true;
    case IK_Delete:
        if (cursor < input.Length())
            input.Erase(cursor, 1);
        return true;
    // The key is taken with or without Ctrl, as Paste checks for that itself; a plain letter still
    // arrives through OnChar.
    case IK_V:
        Paste();
        return true;
    default:
        // While capturing, other presses are swallowed so that typing does not set off the
        // controller's key commands.
        return capturing;
    }
}

void KConsole::RunInput()
{
    // The command runs on the input's own text, so the line is cleared only afterwards.
    if (!input.IsEmpty())
        (void)RunCommand(input.Text());
    // An empty line is remembered too.
    history.Push(input);
    // Each call adds one entry, so dropping the oldest one is enough to keep the limit.
    if (history.Count() > kConsoleHistorySize)
        history.RemoveN(0, 1);
    historyPosition = -1;
    input.Clear();
    cursor = 0;
    capturing = false;
}

void KConsole::PageUp()
{
    int32_t perPage = LinesPerPage();
    int32_t count = lines.Count();
    if (count < perPage) {
        firstShownLine = -1;
        return;
    }
    // With 100 lines and 29 to a page, the newest page starts at 71, so successive calls give 42,
    // 13 and 0.
    if (firstShownLine == -1)
        firstShownLine = count - perPage;
    firstShownLine -= perPage;
    if (firstShownLine < 0)
        firstShownLine = 0;
}

void KConsole::PageDown()
{
    int32_t perPage = LinesPerPage();
    int32_t count = lines.Count();
    if (count < perPage) {
        firstShownLine = -1;
        return;
    }
    if (firstShownLine == -1)
        return;
    // With the same 100 lines, 42 + 58 is not above 100 and moves to 71; from there 71 + 58 is,
    // and the view follows the end again.
    if (firstShownLine + 2 * perPage > count)
        firstShownLine = -1;
    else
        firstShownLine += perPage;
}

void KConsole::BrowseHistory(int32_t step)
{
    if (history.IsEmpty())
        return;
    int32_t last = history.Count() - 1;
    if (step < 0) {
        if (historyPosition == -1)
            historyPosition = last;
        // The entry is loaded before the position moves, so three entries come up as third,
        // second, first, and then the first again.
        input = history[historyPosition];
        if (historyPosition > 0)
            --historyPosition;
    } else {
        if (historyPosition == -1)
            return;
        if (historyPosition < last)
            ++historyPosition;
        input = history[historyPosition];
    }
    cursor = input.Length();
}

void KConsole::Paste()
{
    if (!client || !client->IsKeyDown(IK_Ctrl))
        return;
    KString text;
    GetClipboardText(text);
    if (!capturing || text.IsEmpty())
        return;
    input.Insert(cursor, text.Text(), text.Length());
    cursor += text.Length();
}

void KConsole::Draw(KCanvas* canvas)
{
    const KFTFont* entry = Font();
    // A font index outside the client's fonts draws nothing rather than
    // reading past the list.
    if (!open || !canvas || !entry)
        return;
    int32_t height = entry->height;
    int32_t perPage = LinesPerPage();
    int32_t count = lines.Count();
    int32_t first = 0;
    int32_t end = count;
    // When the lines fill at least a page, only the window from first to end is drawn; otherwise
    // all of them are, starting at the top.
    if (perPage <= count) {
        first = firstShownLine == -1 ? count - perPage : firstShownLine;
        end = first + perPage < count ? first + perPage : count;
    }
    for (int32_t i = first; i < end; ++i) {
        const KConsoleLine& line = lines[i];
        const KColor& color = line.kind == CLK_Channel ? chanClr : line.kind == CLK_Warning ? warnClr : normalClr;
        canvas->DrawText(line.text.Text(), 0, (i - first) * height, font, color, kOpaqueWhite, 0, false);
    }
    if (capturing) {
        // The client needs no check here, because Font gives an entry only when there is one.
        int32_t viewWidth = client->GetViewWidth();
        int32_t viewHeight = client->GetViewHeight();
        int32_t top = viewHeight - height;
        canvas->DrawTile(KRect { 0, top, viewWidth, viewHeight }, nullptr, kInputBarColor, 0, 0, 1, 1, kAlphaBlend,
                         false, false);
        canvas->DrawTile(KRect { 0, top, viewWidth, top + 2 }, nullptr, inputClr, 0, 0, 1, 1, kAlphaBlend, false,
                         false);
        canvas->DrawText(input.Text(), 0, top, font, inputClr, kOpaqueWhite, 0, false);
        // The mark assumes characters half as wide as the font is high and does not measure the
        // text: height 20 and cursor 3 put it at 30.
        int32_t markWidth = height / 2;
        int32_t markLeft = cursor * markWidth;
        canvas->DrawTile(KRect { markLeft, viewHeight - 2, markLeft + markWidth, viewHeight }, nullptr, inputClr, 0,
                         0, 1, 1, kAlphaBlend, false, false);
    }
    canvas->Flush();
}

KConsole::~KConsole()
{
    // The notice output is a plain pointer that would outlive this object. It is cleared only when
    // it is this console, so another one's registration stays.
    if (SaveNoticeOutput() == this)
        SetSaveNoticeOutput(nullptr);
}
