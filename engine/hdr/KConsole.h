#pragma once
// KConsole: the client's console, the first interaction. It is also a log
// sink (KOutputDevice): every line written to it is kept, with its kind, in
// a list that is never trimmed. Its font is an index into the client's
// FreeType fonts, named by the FS_ list.
//
// It starts closed: while closed it takes no key and draws nothing. While
// open, Enter starts capturing the input line and the next Enter runs it
// as a command; while capturing it swallows every key, mouse move and held
// key, so nothing behind it sees them. The command "toggleConsole" opens it
// capturing, or closes it while capturing; a key the controller binds to that command
// always reaches the controller, so the same key closes it again. While
// capturing, typed characters (printable ASCII) go into the input line, as
// do the keys below and the clipboard (Ctrl+V).

#include "KArray.h"
#include "KEnumNames.h"
#include "KInteraction.h"
#include "KLog.h"
#include "KString.h"
#include "KValueStructs.h"

struct KFTFont;

#include <cstdint>

// The kind of a console line.
enum EConsoleLineKind : int32_t {
    CLK_Plain = 0,
    CLK_Channel = 1,
    CLK_Warning = 2,
};

struct KConsoleLine {
    EConsoleLineKind kind;
    KString text;
};
K_RELOCATABLE(KConsoleLine);

// The client's command that opens or closes the console.
constexpr const char* kToggleConsoleCommand = "toggleConsole";

// The most commands the history keeps.
constexpr int32_t kConsoleHistorySize = 16;

class KConsole : public KInteraction, public KOutputDevice {
    K_CLASS(KConsole, KInteraction)
public:
    // No longer where save notices go.
    ~KConsole() override;
    /// \name Interaction
    // Takes the client in; closed, not capturing, following the end.
    void Init(KClient* owner);
    void SetClient(KClient* owner) override { Init(owner); }
    bool OnMouseMove(float dx, float dy) override { return IsCapturing(); }
    bool OnKey(int32_t key, int32_t action) override;
    // While capturing, a printable character goes in at the cursor; the
    // character of the key that opened the console does not.
    bool OnChar(int32_t code, const char* text) override;
    // Capturing: closes it, the input line kept. Otherwise (closed, or open
    // after a line ran): opens it, capturing.
    void Toggle();
    bool OnKeyHeld(int32_t key, float dt) override { return IsCapturing(); }
    // Only while open: the shown lines, and the input bar while capturing.
    void Draw(KCanvas* canvas) override;
    bool IsCapturing() const { return capturing; }
    // The view height over the font's height, less one; 0 without a font.
    int32_t LinesPerPage() const;

    /// \name Log sink
    // Each appends a line of its kind; a null text gives an empty line.
    void Write(const char* text) override { AddLine(CLK_Plain, text); }
    void WriteChannel(const char* text) override { AddLine(CLK_Channel, text); }
    void WriteWarning(const char* text) override { AddLine(CLK_Warning, text); }

    // Properties, in declaration order.
    EFontSize font { FS_Big };
    KColor normalClr {};
    KColor warnClr {};
    KColor chanClr {};
    KColor inputClr {};

    KArray<KConsoleLine> lines;
    // -1 follows the end of the list.
    int32_t firstShownLine { -1 };
    KString input;
    // Oldest first.
    KArray<KString> history;
    // -1 when not browsing the history.
    int32_t historyPosition { -1 };
    // Byte index into the input line.
    int32_t cursor { 0 };
    bool open { false };
    bool capturing { false };
    // The toggle key was pressed: its character is not typed.
    bool dropNextChar { false };

private:
    void AddLine(EConsoleLineKind kind, const char* text);
    void RunInput();
    void PageUp();
    void PageDown();
    void BrowseHistory(int32_t step);
    void Paste();
    // The current controller binds the key to "toggleConsole".
    bool IsToggleKey(int32_t key) const;
    // The client's ftFonts entry of font; null when font names none.
    const KFTFont* Font() const;
};
