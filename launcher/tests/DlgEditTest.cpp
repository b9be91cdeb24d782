/*
 * Drives the account and password panel against a saved account file in the test folder. The file
 * is loaded into the shared AccountList, from which the panel fills its combo when created, so the
 * list has to be loaded first. Deleting an item goes the other way, from the combo through the
 * list back to the file.
 */
#include "DlgEdit.h"
#include "LoginTestRig.h"

namespace {

class AccountPanel : public LoginTestRig {
protected:
    void Accounts(const std::string& text)
    {
        m_folder.Write("tlAccount.txt", text);
        // Writing the file is not enough: the list is shared and takes in the new text when
        // loaded.
        AccountList::Instance().Load();
    }
};

TEST_F(AccountPanel, FillsTheComboFromTheSavedAccountsAndFocusesThePassword)
{
    Accounts("newest\r\nolder one\r\n");
    CDlgEdit panel;
    panel.Create(nullptr);
    EXPECT_EQ(panel.Accounts().Count(), 2);
    EXPECT_EQ(panel.Accounts().ItemText(1), "older one");
    EXPECT_EQ(panel.Account(), "newest");
    // The newest account is already chosen, so the password is what is left to type.
    EXPECT_EQ(panel.Focus(), &panel.Password());
    EXPECT_TRUE(panel.Password().Password());
    EXPECT_EQ(panel.Password().WindowRect(), (plat::Rect { 4, 49, 165, 66 }));
    EXPECT_EQ(panel.Accounts().WindowRect(), (plat::Rect { 0, 0, 168, 200 }));
    EXPECT_EQ(panel.Accounts().ItemHeight(), 31);
}

TEST_F(AccountPanel, WithoutSavedAccountsTheFocusStartsInTheCombo)
{
    CDlgEdit panel;
    panel.Create(nullptr);
    EXPECT_EQ(panel.Accounts().Count(), 0);
    EXPECT_EQ(panel.Account(), "");
    EXPECT_EQ(panel.Focus(), &panel.Accounts());
}

TEST_F(AccountPanel, DeletingAnItemForgetsTheAccount)
{
    Accounts("a1\r\nb2\r\nc3\r\n");
    CDlgEdit panel;
    panel.Create(nullptr);
    panel.Show(true);
    // Index 1 counts from zero, so this is "b2".
    ASSERT_TRUE(plat::Driver::ComboDeleteMark(kAccountPanelTemplate, kAccountCombo, 1));
    EXPECT_EQ(ReadFile("tlAccount.txt"), "a1\r\nc3\r\n");
    EXPECT_EQ(ReadFile("log1.txt"), "pStr=b2\n");
    EXPECT_EQ(panel.Accounts().Count(), 2);
    // Refilling shows what is left.
    panel.FillAccounts();
    EXPECT_EQ(panel.Accounts().ItemText(1), "c3");
}

TEST_F(AccountPanel, TakingThePasswordEmptiesTheBox)
{
    CDlgEdit panel;
    panel.Create(nullptr);
    panel.Show(true);
    ASSERT_TRUE(plat::Driver::TypeText(kAccountPanelTemplate, kPasswordEdit, "secret1"));
    // Hands the text over and clears the box in one call, so the password does not stay in the
    // window.
    EXPECT_EQ(panel.TakePassword(), "secret1");
    EXPECT_EQ(panel.Password().Text(), "");
}

} // namespace
