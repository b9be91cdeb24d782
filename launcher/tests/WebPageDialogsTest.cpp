/*
 * Checks two dialogs that each hold a browser: the page they load, their handling of keys and
 * closing, and their background colour. The fixture sets a LauncherContext before a dialog is
 * created, and creation navigates to the address found there. Enter is passed on to the owner
 * dialog, whose answer decides whether the key is taken.
 */
#include "LauncherTestFolder.h"
#include "WebPageDialogs.h"

namespace {

// The owner: remembers the keys handed to it and takes Enter.
class Owner : public plat::Dialog {
public:
    Owner() : plat::Dialog(139) { Show(true); }
    bool PreTranslateMessage(uint32_t message, uintptr_t wParam) override
    {
        // Each key is recorded before the answer, so refused keys would show up too.
        keys.push_back(uint32_t(wParam));
        return wParam == plat::VK_RETURN;
    }
    std::vector<uint32_t> keys;
};

class WebPages : public LauncherTestFolder {
protected:
    void SetUp() override
    {
        LauncherTestFolder::SetUp();
        context.launcherNavURL = "http://127.0.0.1:9/Client/Nav224.html";
        context.launcherURL = "http://127.0.0.1:9/Client/index22224.php";
        SetLauncherContext(&context);
    }
    void TearDown() override
    {
        // The context is a fixture member set by address, so it is withdrawn before the fixture is
        // destroyed.
        SetLauncherContext(nullptr);
        LauncherTestFolder::TearDown();
    }
    LauncherContext context;
};

TEST_F(WebPages, EachDialogNavigatesOnceToItsPage)
{
    Owner owner;
    CDlgWebPicture nav;
    CDlgAnnounce news;
    ASSERT_TRUE(nav.Create(&owner));
    ASSERT_TRUE(news.Create(&owner));
    EXPECT_EQ(nav.Browser().Navigations(), std::vector<std::string> { context.launcherNavURL });
    EXPECT_EQ(news.Browser().Navigations(), std::vector<std::string> { context.launcherURL });
    // The browser starts 2 pixels above and left of the dialog's corner, which makes it 965 by 78.
    EXPECT_EQ(nav.Browser().WindowRect(), (plat::Rect { -2, -2, 963, 76 }));
    EXPECT_EQ(news.Browser().WindowRect(), (plat::Rect { -2, -2, 516, 489 }));
    EXPECT_EQ(nav.Browser().Id(), 1000);

    nav.Show(true);
    // Closing only hides the dialog; showing it again must not load the page a second time, so the
    // count stays 1.
    nav.SendMessage(plat::WM_CLOSE);
    EXPECT_FALSE(nav.Visible());
    nav.Show(true);
    EXPECT_EQ(nav.Browser().Navigations().size(), 1u);
}

TEST_F(WebPages, EscapeLeavesThePageOpenAndEnterGoesToTheOwner)
{
    Owner owner;
    CDlgAnnounce news;
    news.Create(&owner);
    news.Show(true);
    ASSERT_TRUE(plat::Driver::Key(kAnnounceTemplate, plat::VK_ESCAPE));
    EXPECT_TRUE(news.Visible());
    EXPECT_FALSE(news.Ended());
    EXPECT_TRUE(owner.keys.empty());

    EXPECT_TRUE(news.PreTranslateMessage(plat::WM_KEYDOWN, plat::VK_RETURN));
    EXPECT_EQ(owner.keys, std::vector<uint32_t> { plat::VK_RETURN });
    // The direct call gave the owner one Enter; this one, through the driver, must add exactly one
    // more.
    ASSERT_TRUE(plat::Driver::Key(kAnnounceTemplate, plat::VK_RETURN));
    EXPECT_TRUE(news.Visible());
    EXPECT_EQ(owner.keys.size(), 2u);
}

TEST_F(WebPages, BackgroundAndScrollBarsTakeTheTransparentKeyColour)
{
    CDlgWebPicture nav;
    nav.Create(nullptr);
    EXPECT_TRUE(nav.Layered());
    uint32_t yellow = plat::MakeArgb(255, 255, 255, 0);
    EXPECT_EQ(nav.KeyColor(), yellow);
    // On a layered window, whatever is painted in the key colour is see-through, so these
    // backgrounds must match it exactly.
    EXPECT_EQ(nav.OnCtlColor(ColorRequest::Dialog), yellow);
    EXPECT_EQ(nav.OnCtlColor(ColorRequest::ScrollBar), yellow);
    EXPECT_EQ(nav.OnCtlColor(ColorRequest::Edit), 0u);
    // Without an owner Enter is not taken.
    EXPECT_FALSE(nav.PreTranslateMessage(plat::WM_KEYDOWN, plat::VK_RETURN));
}

} // namespace
