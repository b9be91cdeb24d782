#pragma once
// The launcher's message window (template 145): a layered picture with the
// text drawn one character at a time, 14 to a row, and an OK button.
// Enter and Escape close it without the OK button's actions; OK after a bad
// update package (error 15) deletes the package and restarts the launcher,
// OK after login error 1104 opens the login-area page. Every way of closing
// clears the context's messageShowing.

#include "PictureButton.h"
#include "PlatCodePage.h"
#include "PlatWindow.h"
#include "SkinHost.h"

#include <cstdint>
#include <memory>
#include <string>

inline constexpr int32_t kMessageTemplate = 145;
inline constexpr uint32_t kMessageOk = 2011;

class CMessageDlg : public plat::Dialog, public SkinHost {
public:
    CMessageDlg();

    // The text, in the system code page unless another is given; tag says
    // which slot it came from (-1: none).
    void SetMessage(const std::string& text, int32_t tag = -1, plat::CodePage page = plat::CodePage::Gbk);

    bool OnInitDialog() override;
    bool OnCommand(uint32_t id, uint32_t notification) override;
    void OnOK() override;
    void OnCancel() override;
    // Without a script the message is confirmed with OK.
    bool OnUnscripted() override;
    void Redraw() override;

private:
    void Close(int32_t result);

    std::string m_text;
    int32_t m_tag { -1 };
    plat::CodePage m_page { plat::CodePage::Gbk };
    std::unique_ptr<plat::Image> m_background;
    PictureButton m_ok;
};

// Shows message slot `slot` modally and returns when it is closed. Any thread may call it.
void ShowMessageByCode(int32_t slot);
// Shows message slot `slot` followed by " (" + reason + ")": what failed, in
// the system's words.
void ShowMessageWithReason(int32_t slot, const std::string& reason);
// Shows a fixed text in the message window.
void ShowMessageText(const std::string& text, plat::CodePage page = plat::CodePage::Gbk);
