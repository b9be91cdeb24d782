#pragma once
// The account panel (template 157) beside the main window's login button:
// the account combo box, filled from the saved accounts, and the password
// field. Deleting an item in the combo box's list forgets that account.
// The background colour is drawn transparent, so only the controls show.

#include "PlatWindow.h"
#include "UIComboBox.h"

#include <cstdint>
#include <string>

inline constexpr int32_t kAccountPanelTemplate = 157;
inline constexpr int32_t kPasswordEdit = 1002;
inline constexpr int32_t kAccountCombo = 1007;

class CDlgEdit : public plat::Dialog {
public:
    CDlgEdit() : plat::Dialog(kAccountPanelTemplate) { }

    bool OnInitDialog() override;
    // Refills the combo box from the saved accounts, shows the newest in its
    // field and puts the focus on the password when an account is known,
    // else on the combo box.
    void FillAccounts();
    intptr_t WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

    // The account text of the combo box.
    std::string Account() const { return m_accounts.Text(); }
    plat::Edit& Password() { return m_password; }
    // The typed password; the box's text is overwritten before it is emptied.
    std::string TakePassword();
    CUIComboBox& Accounts() { return m_accounts; }

    static constexpr uint32_t kKeyColor = plat::MakeArgb(255, 200, 200, 200);
    static constexpr uint32_t kTextColor = plat::MakeArgb(255, 197, 73, 28);

private:
    plat::Edit m_password;
    CUIComboBox m_accounts;
};
