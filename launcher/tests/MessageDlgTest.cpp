/*
 * Checks the message window: where its characters and pictures are drawn, which text a code brings
 * up, and what follows when it is closed. Layout tests show a text directly; tests that need the
 * launcher's context or a main window go through InLauncher, which runs a launcher start with
 * three of its steps replaced. The shared dialog model records modals and drawn items, so they can
 * be checked once the launcher has returned. The fixture keeps the relaunches and the minimised
 * state for the same reason.
 */
#include "LauncherApp.h"
#include "LauncherTestFolder.h"
#include "MessageDlg.h"
#include "PlatCodePage.h"

#include <thread>

namespace {

class MessageWindow : public LauncherTestFolder {
protected:
    void SetUp() override
    {
        LauncherTestFolder::SetUp();
        WriteSettings("0");
    }

    // Runs body inside a launcher start whose main window is a plain window.
    void InLauncher(const std::function<void(LauncherContext&)>& body)
    {
        LauncherSteps steps = DefaultLauncherSteps();
        steps.loadZoneList = [] { return true; };
        // Records the argument and reports 0 instead of starting another process.
        steps.relaunchFromCopy = [this](const std::string& argument) {
            relaunches.push_back(argument);
            return 0;
        };
        steps.showMainWindow = [&] {
            plat::Window main;
            GetLauncherApp()->SetMainWindow(&main);
            relaunches.clear();   // only what the body causes
            body(*GetLauncherContext());
            // Copied now because the window is destroyed when this step ends.
            mainMinimized = main.Minimized();
            // The application holds a pointer to a local window, so it has to be cleared before
            // the window goes out of scope.
            GetLauncherApp()->SetMainWindow(nullptr);
        };
        WendrelMain("_Wendrel.bin http://127.0.0.1:9/zonelist.xml", steps);
    }

    std::vector<std::string> relaunches;
    bool mainMinimized = false;
};

TEST_F(MessageWindow, TextLaysOutFourteenUtf16CharactersToARow)
{
    // Twenty characters: ten Chinese (two bytes each in GBK), then ten letters.
    std::string utf8 = "\xE7\x94\xB5\xE4\xBF\xA1\xE5\x8C\xBA\xE7\x94\xB5\xE4\xBF\xA1\xE5\x8C\xBA"
                       "\xE7\x94\xB5\xE4\xBF\xA1\xE5\x8C\xBA\xE7\xBD\x91" "abcdefghij";
    std::string gbk = plat::ConvertText(utf8, plat::CodePage::Utf8, plat::CodePage::Gbk);
    // The text is 30 bytes in GBK but 20 characters. Breaking rows by bytes would put the later
    // characters in the wrong cells.
    ASSERT_EQ(plat::ToUtf16(gbk).size(), 20u);
    ShowMessageText(gbk);

    // Cells are 16 wide and 15 high, starting at 60, 100. The ten Chinese characters and a to d
    // fill the 14 places of the first row, so e opens the second at 60, 115, and j, at index 19,
    // is in column 19 - 14 = 5.
    struct Case {
        int32_t x, y;
        const char* utf8;
    } cases[] = {
        { 60, 100, "\xE7\x94\xB5" }, { 60 + 16 * 9, 100, "\xE7\xBD\x91" }, { 60 + 16 * 10, 100, "a" },
        { 60 + 16 * 13, 100, "d" },  { 60, 115, "e" },                     { 60 + 16 * 5, 115, "j" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(plat::TheDialogModel().TextAt(kMessageTemplate, c.x, c.y),
                  plat::ConvertText(c.utf8, plat::CodePage::Utf8, plat::CodePage::Gbk))
            << c.x << "," << c.y;
    EXPECT_EQ(plat::TheDialogModel().TextAt(kMessageTemplate, 60 + 16 * 6, 115), "");

    int texts = 0;
    for (const plat::DrawItem& item : plat::TheDialogModel().DisplayList(kMessageTemplate))
        if (item.kind == plat::DrawItem::Kind::Text) {
            ++texts;
            EXPECT_EQ(item.font, (plat::Font { "Times New Roman", 15, 400 }));
            EXPECT_EQ(item.color, plat::MakeArgb(253, 51, 52, 63));
        }
    // Each character is a draw item of its own.
    EXPECT_EQ(texts, 20);
}

TEST_F(MessageWindow, BackgroundSizesTheWindowAndTheOkButtonSitsAt162_182)
{
    ShowMessageText("x");
    auto list = plat::TheDialogModel().DisplayList(kMessageTemplate);
    ASSERT_GE(list.size(), 2u);
    // The background comes first in the list, so that the button is drawn over it.
    EXPECT_EQ(list[0].image, "PNG 150");
    EXPECT_EQ(list[0].target, (plat::Rect { 0, 0, 320, 240 }));
    EXPECT_EQ(list[1].image, "PNG 151");
    EXPECT_EQ(list[1].target, (plat::Rect { 162, 182, 162 + 72, 182 + 24 }));
}

TEST_F(MessageWindow, MissingTextShowsAnEmptyWindow)
{
    InLauncher([](LauncherContext& context) {
        // The code stays known but its text is empty: the window must still open once, with its
        // tag.
        context.messages[20] = "";
        ShowMessageByCode(20);
    });
    auto modals = plat::TheDialogModel().Modals();
    ASSERT_EQ(modals.size(), 1u);
    EXPECT_EQ(modals[0].tag, 20);
    for (const plat::DrawItem& item : plat::TheDialogModel().DisplayList(kMessageTemplate))
        EXPECT_NE(item.kind, plat::DrawItem::Kind::Text);
}

// How the window is closed, after which error: what happens.
TEST_F(MessageWindow, OnlyOkRunsTheErrorActions)
{
    // Actions need both the OK command and an error that has one. Enter and Escape close the
    // window without them, and error 0 has none even with OK.
    struct Case {
        plat::ModalStep step;
        const char* closedBy;
        int32_t error;
        bool actions;
    } cases[] = {
        { plat::Driver::StepCommand(kMessageOk), "command 2011", 15, true },
        { plat::Driver::StepKey(plat::VK_RETURN), "Enter", 15, false },
        { plat::Driver::StepKey(plat::VK_ESCAPE), "Escape", 15, false },
        { plat::Driver::StepCommand(kMessageOk), "command 2011", 1104, true },
        { plat::Driver::StepKey(plat::VK_RETURN), "Enter", 1104, false },
        { plat::Driver::StepCommand(kMessageOk), "command 2011", 0, false },
    };
    for (const Case& c : cases) {
        plat::TheDialogModel().Reset();
        // Gives every case a fresh shell, so that calls made for an earlier case are not counted.
        plat::InstallShell(nullptr);
        relaunches.clear();
        // The log and the package are renewed because a case with actions after error 15 writes
        // the one and deletes the other.
        std::filesystem::remove(m_folder.Path("log1.txt"));
        m_folder.Write("update_1043.zip", "package");
        // Starts as true so that a body that never ran would fail the check.
        bool showingAfter = true;
        InLauncher([&](LauncherContext& context) {
            context.error = c.error;
            context.packageName = "update_1043.zip";
            context.loginAreaURL = "http://127.0.0.1:9/login_area.php";
            context.messageShowing = true;
            // The closing step is scripted first, because the modal runs to its end inside
            // ShowMessageByCode.
            plat::TheDialogModel().OnModal(kMessageTemplate, { c.step });
            // The message shown is 15 in every case while the error varies, which proves that the
            // actions follow context.error and not the message code.
            ShowMessageByCode(15);
            showingAfter = context.messageShowing;
        });
        std::string what = std::string(c.closedBy) + " after " + std::to_string(c.error);
        auto modals = plat::TheDialogModel().Modals();
        ASSERT_EQ(modals.size(), 1u) << what;
        EXPECT_EQ(modals[0].closedBy, c.closedBy) << what;
        EXPECT_FALSE(showingAfter) << what;

        auto& shell = static_cast<plat::HeadlessShell&>(plat::Shell());
        // After error 15, OK deletes the package, relaunches once with an empty argument,
        // minimises the main window and writes to the log. After 1104 it only opens the login area
        // address through the shell.
        bool badPackage = c.actions && c.error == 15;
        bool loginArea = c.actions && c.error == 1104;
        EXPECT_EQ(m_folder.Read("update_1043.zip"), badPackage ? "<missing>" : "package") << what;
        EXPECT_EQ(relaunches, badPackage ? std::vector<std::string> { "" } : std::vector<std::string> {}) << what;
        EXPECT_EQ(mainMinimized, badPackage) << what;
        std::string log = m_folder.Read("log1.txt");
        EXPECT_EQ(log.find("Launcher") != std::string::npos, badPackage) << what;
        ASSERT_EQ(shell.calls.size(), loginArea ? 1u : 0u) << what;
        if (loginArea) {
            EXPECT_EQ(shell.calls[0].file, "http://127.0.0.1:9/login_area.php");
        }
    }
}

TEST_F(MessageWindow, UnscriptedMessageIsConfirmedButStrictModeFails)
{
    ShowMessageText("a");
    EXPECT_EQ(plat::TheDialogModel().Modals().at(0).closedBy, "OK (unscripted)");

    plat::TheDialogModel().Reset();
    // In strict mode a modal without a scripted step is recorded as a failure instead of being
    // confirmed.
    plat::TheDialogModel().SetStrict(true);
    ShowMessageText("b");
    EXPECT_EQ(plat::TheDialogModel().Modals().at(0).closedBy, "unscripted");
    ASSERT_EQ(plat::TheDialogModel().Failures().size(), 1u);
    EXPECT_NE(plat::TheDialogModel().Failures()[0].find("145"), std::string::npos);
    // Clears the failure provoked here so that it does not reach a later test.
    plat::TheDialogModel().Reset();
}

TEST_F(MessageWindow, WorkerThreadShowsItsOwnWindow)
{
    InLauncher([](LauncherContext& context) {
        std::thread worker([] { ShowMessageByCode(32); });
        // Joined inside the body, so the worker's window is closed before the launcher start ends.
        worker.join();
    });
    auto modals = plat::TheDialogModel().Modals();
    ASSERT_EQ(modals.size(), 1u);
    EXPECT_EQ(modals[0].tag, 32);
    EXPECT_EQ(modals[0].text, "message 32");
    EXPECT_NE(modals[0].thread, std::this_thread::get_id());
}

} // namespace
