#pragma once
// The code-login window (template 169) and its code entry (template 164).
// The window shows the code picture "vCode.png", an instruction, a link
// that fetches a new picture and two picture buttons; the entry is a
// borderless field of four characters placed over the main window. OK and
// Enter both run the login with the typed code but report errors
// differently: Enter shows one message at a time and keeps the window while
// one is open. Escape is ignored; only cancel closes the window.

#include "PictureButton.h"
#include "PlatWindow.h"
#include "SkinHost.h"

#include <cstdint>
#include <memory>
#include <string>

inline constexpr int32_t kCodeLoginTemplate = 169;
inline constexpr int32_t kCodeEntryTemplate = 164;
inline constexpr int32_t kCodeEntryEdit = 1003;
inline constexpr uint32_t kCodeLoginOk = 2013;
inline constexpr uint32_t kCodeLoginClose = 2014;
inline constexpr uint32_t kCodeLoginCancel = 2015;
inline constexpr int32_t kCodeLength = 4;

class CDlgEdtCode : public plat::Dialog {
public:
    CDlgEdtCode() : plat::Dialog(kCodeEntryTemplate) { }

    bool OnInitDialog() override;
    // The typed code; the field is emptied.
    std::string TakeCode();
    plat::Edit& Entry() { return m_edit; }
    // Pure green is drawn transparent, so only the field shows.
    static constexpr uint32_t kKeyColor = 0xFF00FF00;

private:
    plat::Edit m_edit;
};

// A rectangle measured in floating point, as the link's text is measured.
struct TextBounds {
    float x { 0 }, y { 0 }, width { 0 }, height { 0 };
    bool Contains(plat::Point p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
};

class CIdentifyingCodeDlg : public plat::Dialog, public SkinHost {
public:
    CIdentifyingCodeDlg() : plat::Dialog(kCodeLoginTemplate) { }

    bool OnInitDialog() override;
    // Draws the window and places the code entry over the owner.
    void Redraw() override;

    // Input
    bool PreTranslateMessage(uint32_t message, uintptr_t wParam) override;
    bool OnCommand(uint32_t id, uint32_t notification) override;
    void OnOK() override;
    void OnCancel() override;
    void OnMouseMove(plat::Point point) override;
    void OnLButtonDown(plat::Point point) override;

    // State
    const TextBounds& LinkArea() const { return m_link; }
    bool HandCursor() const { return m_handCursor; }
    CDlgEdtCode& CodeEntry() { return m_codeEntry; }

private:
    void Confirm(bool enterKey);
    void Cancel();
    void CloseBoth(int32_t result);

    std::unique_ptr<plat::Image> m_background;
    PictureButton m_ok;
    PictureButton m_cancel;
    CDlgEdtCode m_codeEntry;
    TextBounds m_link;
    bool m_handCursor { false };
};

// Shows the code-login window modally over the launcher's main window.
void ShowCodeLoginWindow();
