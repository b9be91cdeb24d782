/*
 * Sends command numbers to RunWindowCommand and addresses to OpenWebPage, and checks what reaches
 * a recording shell. Link commands open a page and leave the window alone, the minimise command
 * does the reverse.
 */
#include "LauncherLinks.h"
#include "LauncherShell.h"
#include "LauncherTestFolder.h"

namespace {

class Links : public LauncherTestFolder { };

TEST_F(Links, EachLinkCommandOpensItsPageOnceAndLeavesTheWindowOpen)
{
    for (const LinkCommand& link : kLinkCommands) {
        // Gives an empty record for each link, so the count of 1 below holds in every round.
        plat::InstallShell(nullptr);
        plat::Dialog window(139);
        window.Show(true);
        EXPECT_TRUE(RunWindowCommand(link.command, window)) << link.command;
        ASSERT_EQ(Shell().calls.size(), 1u) << link.command;
        EXPECT_EQ(Shell().calls[0].file, link.url);
        EXPECT_TRUE(window.Visible());
        EXPECT_FALSE(window.Minimized());
    }
}

TEST_F(Links, UpdateWindowsHomeButtonOpensTheHomePage)
{
    plat::Window window;
    // Two command numbers lead to the same page.
    RunWindowCommand(2013, window);
    RunWindowCommand(2038, window);
    ASSERT_EQ(Shell().calls.size(), 2u);
    EXPECT_EQ(Shell().calls[0].file, Shell().calls[1].file);
}

TEST_F(Links, MinimiseCommandMinimisesAndOpensNothing)
{
    plat::Window window;
    EXPECT_TRUE(RunWindowCommand(2001, window));
    EXPECT_TRUE(window.Minimized());
    EXPECT_TRUE(Shell().calls.empty());
    // A number that is not handled is reported as false.
    EXPECT_FALSE(RunWindowCommand(2002, window));
}

TEST_F(Links, OnlyWebAddressesReachTheShell)
{
    for (const char* refused : { "file:///etc/passwd", "calc.exe", "", "javascript:x", "httpx://a" })
        OpenWebPage(refused);
    EXPECT_TRUE(Shell().calls.empty());
    OpenWebPage("HTTPS://127.0.0.1:9/a");
    OpenWebPage("http://127.0.0.1:9/b");
    EXPECT_EQ(Shell().calls.size(), 2u);
}

} // namespace
