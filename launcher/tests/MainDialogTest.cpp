/*
 * Drives the launcher's main window without a screen and checks server selection, the switch
 * between main and login view, the entry checks before a login and the command line that starts
 * the client. RunWindow goes through the rig's launcher start, fills the context with servers and
 * a launch token, and only then builds the dialog that the test body steers by command ids, keys
 * and window messages. Results are read from the dialog, the context, the recorded modals and
 * drawn texts, the requests the test server received, and files. Several of these outlive the
 * window, so some checks stand after RunWindow.
 */
#include "LoginTestRig.h"
#include "MainDialog.h"
#include "MessageDlg.h"

namespace {

// The id is 40 plus the state: Server("B", 1) gets id 41, and two servers of equal state share an
// id. The URL ends in the name, so a test can tell from the URL alone which server was chosen.
ServerEntry Server(const std::string& name, int32_t state, int32_t tag = 0, const std::string& zone = "Z")
{
    ServerEntry server;
    server.name = name;
    server.id = 40 + state;
    server.fetchURL = "http://127.0.0.1:9/" + name;
    server.state = state;
    server.serverTag = tag;
    server.zoneName = zone;
    return server;
}

} // namespace

class MainWindow : public LoginTestRig {
protected:
    void SetUp() override
    {
        LoginTestRig::SetUp();
        // A button whose picture is missing gets a frame width of 0, so the pictures have to be
        // written before a window is built.
        for (int32_t id : { 129, 130, 173, 174, 178, 179, 196, 197 })
            WritePng(id, 40, 20);
        WritePng(138, 774, 26);
        WritePng(163, 28, 11);
        WritePng(182, 98, 25);
        for (int32_t id : { 132, 133, 134, 135, 136, 186, 187, 188, 193, 194, 195, 198, 199 })
            WritePng(id, 60, 20);
    }

    // Runs body with an initialised main window over the given servers.
    int32_t RunWindow(std::vector<ServerEntry> netcom, std::vector<ServerEntry> recommended,
                      const std::function<void(LauncherContext&, MainDialog&)>& body,
                      const std::string& token = "")
    {
        return Run([&](LauncherContext& context) {
            // Cleared so that a server found here later was put there by the window.
            context.serverName.clear();
            context.serverFetchURL.clear();
            context.serverId = 0;
            context.launchToken = token;
            // Both lists must be in place before OnInitDialog, which chooses the first netcom
            // server. The telecom list is not set here; a test that needs it sets it in its body
            // and calls BuildServerButtons again.
            context.netcomServers = netcom;
            context.recommendedServers = recommended;
            // The window lives only as long as this callback, so a body must not keep its
            // reference.
            MainDialog window;
            window.OnInitDialog();
            body(context, window);
        });
    }
    // Returns the codes of the message windows in the order recorded, leaving out modals of other
    // templates. The record spans several windows unless the dialog model is reset in between.
    std::vector<int32_t> MessageTags() const
    {
        std::vector<int32_t> tags;
        for (const plat::ModalRecord& modal : plat::TheDialogModel().Modals())
            if (modal.templateId == kMessageTemplate)
                tags.push_back(modal.tag);
        return tags;
    }
};

TEST_F(MainWindow, MoreThanEightServersGetEightButtonsAndAllTheirNames)
{
    std::vector<ServerEntry> servers;
    // The states cycle through 0, 1 and 2, which keeps out state 3, the one the window refuses to
    // choose.
    for (int32_t i = 0; i < 10; ++i)
        servers.push_back(Server("S" + std::to_string(i), i % 3, i == 9 ? 2 : 0));
    RunWindow(servers, {}, [&](LauncherContext& context, MainDialog& window) {
        ASSERT_EQ(window.ZoneButtons().size(), 8u);
        // Netcom ids count up from 2020, so index 7 is 2027.
        EXPECT_EQ(window.ZoneButtons()[7]->Id(), 2027);
        // Cells lie three to a row, 156 apart across and 46 apart down, starting at 72, 303. Index
        // 4 is column 4 % 3 = 1 and row 4 / 3 = 1, which gives 228, 349.
        EXPECT_EQ(window.ZoneButtons()[4]->WindowRect().left, 72 + 156);
        EXPECT_EQ(window.ZoneButtons()[4]->WindowRect().top, 303 + 46);
        // The first netcom server is chosen at start.
        EXPECT_EQ(context.serverName, "S0");
        EXPECT_EQ(context.serverFetchURL, "http://127.0.0.1:9/S0");
        EXPECT_EQ(window.ZoneButtons()[0]->Frame(), 2);
        // Entries 8 and 9 have no button but are drawn in the fourth row.
        EXPECT_EQ(plat::TheDialogModel().TextAt(kMainTemplate, 72 + 156 * 2 + 18, 303 + 46 * 2 + 6), "S8");
        // Index 9 is column 0 and row 3, and the text starts 18 right of and 6 below the cell
        // corner: 90, 447.
        EXPECT_EQ(plat::TheDialogModel().TextAt(kMainTemplate, 72 + 18, 303 + 46 * 3 + 6), "S9");
        EXPECT_EQ(plat::TheDialogModel().TextAt(kMainTemplate, 262, 545), "S0");
    });
}

TEST_F(MainWindow, ChoosingMovesTheSelectionAndSkipsUnavailableServers)
{
    std::vector<ServerEntry> zone { Server("A", 0), Server("B", 1), Server("Down", 3) };
    std::vector<ServerEntry> recommended { Server("R0", 2, 2, "East") };
    RunWindow(zone, recommended, [&](LauncherContext& context, MainDialog& window) {
        // Recommended buttons start at id 2036.
        window.OnCommand(2036, 0);
        EXPECT_EQ(window.ZoneButtons()[0]->Frame(), 0);
        EXPECT_EQ(window.SelectionKind(), 1);
        EXPECT_EQ(window.ShownState(), 2);
        // A recommended server is shown with its zone in front, a netcom server by its name alone.
        EXPECT_EQ(window.ShownText(), "East        R0");
        EXPECT_EQ(context.serverName, "R0");
        EXPECT_EQ(plat::TheDialogModel().TextAt(kMainTemplate, 262, 545), "East        R0");

        // Pressing the selected button again keeps its look.
        window.RecommendedButtons()[0]->Select(true);
        window.OnCommand(2036, 0);
        EXPECT_EQ(window.RecommendedButtons()[0]->Frame(), 4);

        window.OnCommand(2021, 0);
        EXPECT_EQ(window.RecommendedButtons()[0]->Frame(), 0);
        EXPECT_EQ(context.serverFetchURL, "http://127.0.0.1:9/B");
        EXPECT_EQ(context.serverId, 41);

        // State 3 brings up message 18 and leaves the context and the shown text on B. The
        // selection index still moves to 2, so it does not tell by itself which server would be
        // entered.
        window.OnCommand(2022, 0);
        EXPECT_EQ(MessageTags(), std::vector<int32_t> { 18 });
        EXPECT_EQ(context.serverName, "B");
        EXPECT_EQ(window.ShownText(), "B");
        EXPECT_EQ(window.SelectionIndex(), 2);
    });
    // B was chosen after R0, yet R0's URL must be in the log: each of the two choices counts, not
    // just the last.
    EXPECT_NE(ReadFile("log1.txt").find("------strDBinfo = http://127.0.0.1:9/R0------\n"), std::string::npos);
}

TEST_F(MainWindow, EnterWithoutServerShowsOneMessageAndEscapeIsSwallowed)
{
    // With both lists empty there is no server to choose at the start, so the name stays cleared.
    RunWindow({}, {}, [&](LauncherContext& context, MainDialog& window) {
        EXPECT_TRUE(window.PreTranslateMessage(plat::WM_KEYDOWN, plat::VK_ESCAPE));
        EXPECT_FALSE(window.Ended());
        EXPECT_TRUE(window.PreTranslateMessage(plat::WM_KEYDOWN, plat::VK_RETURN));
        EXPECT_EQ(MessageTags(), std::vector<int32_t> { 17 });
        // While a message shows, a held Enter adds none.
        context.messageShowing = true;
        // The key still counts as handled; only the second message is held back.
        EXPECT_TRUE(window.PreTranslateMessage(plat::WM_KEYDOWN, plat::VK_RETURN));
        EXPECT_EQ(MessageTags(), std::vector<int32_t> { 17 });
        context.messageShowing = false;
        // The enter command takes the same check as the Enter key, and with the flag down again it
        // adds a second 17.
        window.OnCommand(2002, 0);
        EXPECT_EQ(MessageTags(), (std::vector<int32_t> { 17, 17 }));
        EXPECT_EQ(context.mode, ModeMain);
    });
}

TEST_F(MainWindow, EnteringWithoutTokenOpensTheLoginViewAndRestoreFollowsTheView)
{
    // Added before the window exists, so that the login view can offer it as the account.
    AccountList::Instance().Add("saved1");
    RunWindow({ Server("A", 0) }, {}, [&](LauncherContext& context, MainDialog& window) {
        // In the main view a restore must not bring up the two login children.
        window.SendMessage(kWmSysCommand, kScRestore);
        EXPECT_FALSE(window.AnnouncePage().Visible());
        EXPECT_FALSE(window.AccountPanel().Visible());

        // The launch token is empty here, so entering switches to the login view instead of
        // starting the client.
        window.OnCommand(2002, 0);
        EXPECT_EQ(context.mode, ModeLogin);
        EXPECT_TRUE(window.AnnouncePage().Visible());
        EXPECT_TRUE(window.AccountPanel().Visible());
        EXPECT_EQ(window.AccountPanel().Account(), "saved1");
        EXPECT_TRUE(window.FixedButton(2004)->Visible());
        EXPECT_FALSE(window.FixedButton(2002)->Visible());
        EXPECT_TRUE(window.FixedButton(2014)->Visible());
        EXPECT_EQ(plat::TheDialogModel().TextAt(kMainTemplate, 585, 622), "message 42");

        // Both children are hidden by hand so that only the restore message can have brought them
        // back.
        window.AnnouncePage().Show(false);
        window.AccountPanel().Show(false);
        window.SendMessage(kWmSysCommand, kScRestore);
        EXPECT_TRUE(window.AnnouncePage().Visible());
        EXPECT_TRUE(window.AccountPanel().Visible());

        // The panel follows the window.
        window.Move({ 100, 50, 1050, 730 });
        window.SendMessage(kWmMove);
        // The panel keeps an offset of 624, 531 from the window corner: 100 + 624 = 724 and 50 +
        // 531 = 581.
        EXPECT_EQ(window.AccountPanel().WindowRect().left, 724);
        EXPECT_EQ(window.AccountPanel().WindowRect().top, 581);

        // Buttons 2014 and 2015 take turns: pressing 2014 stores "0", hides it and shows 2015 in
        // its place.
        window.OnCommand(2014, 0);
        EXPECT_EQ(context.saveAccount, "0");
        EXPECT_FALSE(window.FixedButton(2014)->Visible());
        EXPECT_TRUE(window.FixedButton(2015)->Visible());

        window.OnCommand(2005, 0);
        EXPECT_EQ(context.mode, ModeMain);
        EXPECT_FALSE(window.AccountPanel().Visible());
        EXPECT_TRUE(window.FixedButton(2002)->Visible());
    });
    EXPECT_NE(ReadFile("tllocalstr.ini").find("saveAccount=0"), std::string::npos);
    EXPECT_NE(ReadFile("log1.txt").find("-----TTTTTTTTTTTTTTT-----"), std::string::npos);
}

TEST_F(MainWindow, LoginChecksTheEntryBeforeAskingTheServer)
{
    // Lengths just outside the limits: 5 and 101 for the account, 5 and 33 for the password. The
    // login test below covers an account of 6 and a password of 32, which are accepted.
    struct Case {
        std::string account, password;
        int32_t message;   // -1: the login is sent
    };
    const Case cases[] = {
        { "", "secret", 2 },
        { "abcdef", "", 2 },
        { "abcde", "secret", 3 },
        { "abcdef", "12345", 3 },
        { "abcdef", std::string(33, 'p'), 3 },
        { std::string(101, 'a'), "secret", 3 },
    };
    // No request is expected, but with an answer ready a login that slipped past the checks would
    // be served and then counted at the end.
    m_server->AnswerXml(kLoginPath, ErrorReply(1102));
    for (const Case& c : cases) {
        // Without the reset, MessageTags would also return the messages of the earlier cases.
        plat::TheDialogModel().Reset();
        RunWindow({ Server("A", 0) }, {}, [&](LauncherContext& context, MainDialog& window) {
            window.OnCommand(2002, 0);
            window.AccountPanel().Accounts().SetText(c.account);
            window.AccountPanel().Password().SetText(c.password);
            window.OnCommand(2004, 0);
            EXPECT_EQ(MessageTags(), std::vector<int32_t> { c.message }) << c.account << " / " << c.password;
            // A bad length empties the box; an empty field leaves it as typed.
            EXPECT_EQ(window.AccountPanel().Password().Text(), c.message == 3 ? "" : c.password);
        });
    }
    EXPECT_EQ(m_server->Count(kLoginPath), 0u);
}

TEST_F(MainWindow, UpperCaseAccountLogsInLowerCasedAndStartsTheClient)
{
    m_server->AnswerXml(kLoginPath, kSuccessReply);
    int32_t code = RunWindow({ Server("A", 0) }, {}, [&](LauncherContext&, MainDialog& window) {
        window.OnCommand(2002, 0);
        window.AccountPanel().Accounts().SetText("ABCDEF");
        window.AccountPanel().Password().SetText(std::string(32, 'p'));
        // In the login view Enter submits the login; in the main view the same key enters the
        // server.
        EXPECT_TRUE(window.PreTranslateMessage(plat::WM_KEYDOWN, plat::VK_RETURN));
    });
    EXPECT_EQ(code, 1);
    ASSERT_EQ(m_server->Requests().size(), 1u);
    EXPECT_EQ(m_server->Requests()[0].values.at("u"), "abcdef");
    // The server id is sent: 40 plus state 0.
    EXPECT_EQ(m_server->Requests()[0].values.at("s"), "40");
    EXPECT_NE(StartedCommandLine().find(" dev:A http://127.0.0.1:9/A 77 L|A|"), std::string::npos);
}

TEST_F(MainWindow, WebTokenStartsTheClientWithItsTwoPieces)
{
    RunWindow({ Server("A", 0) }, {}, [&](LauncherContext&, MainDialog& window) {
        window.OnCommand(2002, 0);
        // Entering with a web token only posts the start, so nothing is launched until the posted
        // work is run.
        EXPECT_TRUE(plat::TheDialogModel().RunPosted());
        EXPECT_TRUE(window.Ended());
    }, "WEB a b c");
    std::string line = StartedCommandLine();
    // The whole line is compared, so quoting and spacing count, including the two spaces before
    // the last letter.
    EXPECT_EQ(line, "Talvor.exe \"" + Folder() + "Talvor.exe\" dev:A http://127.0.0.1:9/A a b  c");
    std::string log = ReadFile("log1.txt");
    // The token must not reach the log; a mask stands in its place.
    EXPECT_EQ(log.find("a b c"), std::string::npos);
    EXPECT_NE(log.find("strToken = ***"), std::string::npos);
}

TEST_F(MainWindow, TokensThatWouldBreakTheCommandLineStartNothing)
{
    // In turn: a quote, a tab, a single piece, no space after the prefix, and a different prefix.
    for (const std::string token : { "WEB a\"b c", "WEB a b\tc", "WEB x", "WEBabc", "OTHER a b" }) {
        RunWindow({ Server("A", 0) }, {}, [&](LauncherContext& context, MainDialog& window) {
            window.OnCommand(2002, 0);
            // False means that nothing was posted. The mode shows that a refused token does not
            // fall back to the login view either.
            EXPECT_FALSE(plat::TheDialogModel().RunPosted()) << token;
            EXPECT_EQ(context.mode, ModeMain) << token;
        }, token);
        EXPECT_EQ(StartedCommandLine(), "") << token;
    }
    EXPECT_EQ(ReadFile("log1.txt").find("a\"b"), std::string::npos);
}

TEST_F(MainWindow, TelecomServersShareTheCellsAndFollowTheNetcomButtons)
{
    RunWindow({ Server("N0", 0), Server("N1", 0) }, {}, [&](LauncherContext& context, MainDialog& window) {
        context.telecomServers = { Server("T0", 1) };
        // The window already built two netcom buttons, so a count of 3 also proves that rebuilding
        // replaces the old buttons instead of adding to them.
        window.BuildServerButtons();
        ASSERT_EQ(window.ZoneButtons().size(), 3u);
        EXPECT_EQ(window.ZoneButtons()[2]->Id(), 2028);
        EXPECT_EQ(window.ZoneButtons()[2]->WindowRect(), window.ZoneButtons()[0]->WindowRect());
        window.OnCommand(2028, 0);
        // Telecom entries are numbered after the eight netcom places: 2028 - 2020 = 8.
        EXPECT_EQ(window.SelectionIndex(), 8);
        EXPECT_EQ(context.serverName, "T0");
        // OnCommand is called directly, without a press on the button, so the selected look is set
        // by hand before checking that another choice clears it.
        window.ZoneButtons()[2]->Select(true);
        window.OnCommand(2021, 0);
        EXPECT_EQ(window.ZoneButtons()[2]->Frame(), 0);
        // Drawn after (over) the netcom entry of the same cell.
        EXPECT_EQ(plat::TheDialogModel().TextAt(kMainTemplate, 72 + 18, 303 + 6), "N0T0");
    });
}
