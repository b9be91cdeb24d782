/*
 * The login fields of the main window: a password box and a combo box of remembered accounts. The
 * names come from AccountList, and a name deleted in the combo box is removed there as well.
 */
#include "DlgEdit.h"

#include "AccountList.h"
#include "LauncherLog.h"

namespace {
constexpr const char* kFace = "Times New Roman";
} // namespace

bool CDlgEdit::OnInitDialog()
{
    m_password.CreateChild(this, kPasswordEdit, { 4, 49, 4 + 161, 49 + 17 });
    m_password.SetPassword(true);
    m_password.SetFontHeight(14);
    m_password.Show(true);

    m_accounts.CreateChild(this, kAccountCombo, { 0, 0, 168, 200 });
    m_accounts.SetEditFont(90, kFace);
    m_accounts.SetListFont(100, kFace);
    m_accounts.SetEditTextColor(kTextColor);
    m_accounts.SetListTextColor(0xFFFFFFFF);
    m_accounts.SetHeights(18, 31);
    m_accounts.Show(true);
    FillAccounts();
    if (m_accounts.Count() > 0)
        m_accounts.SetCurSel(0);
    return true;
}

// Rebuilds the combo box from the list, with the first name in its edit field. The focus goes to
// the password when a name is known, otherwise to the account box.
void CDlgEdit::FillAccounts()
{
    while (m_accounts.Count() > 0)
        m_accounts.DeleteString(0);
    AccountList& list = AccountList::Instance();
    m_accounts.SetText(list.First());
    for (int32_t i = 0; i < list.Count(); ++i)
        m_accounts.AddString(list.Get(i));
    SetFocus(list.Count() > 0 ? static_cast<plat::Window*>(&m_password) : &m_accounts);
}

intptr_t CDlgEdit::WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (message != kComboItemDeleted)
        return plat::Dialog::WindowProc(message, wParam, lParam);
    // The message carries a pointer to the deleted name in lParam. Remove also rewrites the
    // account file, so the name stays gone at the next start.
    const std::string* account = reinterpret_cast<const std::string*>(lParam);
    if (account) {
        WriteLog("pStr=%s\n", account->c_str());
        AccountList::Instance().Remove(*account);
    }
    return 1;
}

// Copies the password out before the box is overwritten and emptied, so a second call returns an
// empty text.
std::string CDlgEdit::TakePassword()
{
    std::string password = m_password.Text();
    // Assigning within the capacity reuses the box's buffer, so this overwrites the typed bytes.
    m_password.SetText(std::string(password.size(), '\0'));
    m_password.SetText("");
    return password;
}
