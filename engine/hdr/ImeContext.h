#pragma once
// ImeContext: the one input-method state of the main window. It turns the
// input-method messages into the client's input-method events (IME_ codes
// with their texts): compositions, committed results, caret positions, the
// input method's name and conversion flags, and candidate pages.
//
// Every text it reads is kept within a 128-byte buffer with its terminator:
// a longer composition or result is cut, and a candidate entry (a blank,
// its number and the candidate) is cut at a character boundary.

#include "KString.h"

#include "PlatInputMethod.h"

#include <cstdint>

class KWinClient;

// The size of each text buffer, terminator included.
constexpr int32_t kImeTextSize = 128;

class ImeContext {
public:
    // Creates and associates a context; when none can be made the client
    // runs on and every call works on a null context.
    void Create(plat::WindowHandle window);
    void Destroy();
    // True for the four input-method messages it handles.
    bool HandleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);
    // Places the system's composition and candidate windows at (x, y), or
    // beyond the drawing area in full screen.
    void SetWindowPos(int32_t x, int32_t y);

    void OnInputLanguageChange();
    void OnStartComposition();
    void OnEndComposition();
    void OnComposition(intptr_t parts);
    void OnNotify(uintptr_t command, intptr_t lParam);
    void SendImeName();
    void SendConversionState();
    void SendCandidateList();

    plat::WindowHandle window;
    plat::ImeContextHandle context;
    bool candidateOpen { false };
    // The list of the page being shown; empty when none.
    plat::ImeCandidateList candidates;
    bool haveCandidates { false };
    char resultText[kImeTextSize] {};
    char nameText[kImeTextSize] {};
    char compositionText[kImeTextSize] {};
    char candidateText[kImeTextSize] {};
    uint32_t compositionStyle { 0 };
    plat::WinPoint compositionPoint;
    uint32_t candidateStyle { 0 };
    plat::WinPoint candidatePoint;
    plat::WinPoint statusPoint;
};

// The program's one input-method state.
extern ImeContext TheImeContext;

// Cuts a GBK text to at most limit bytes without splitting a double-byte
// character; answers the length kept.
int32_t CutAtCharacter(const char* text, int32_t length, int32_t limit);
