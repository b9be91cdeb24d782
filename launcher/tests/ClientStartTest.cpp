/*
 * Follows the start of the game client from the launcher's main window to the command line that
 * the system would receive. Most tests replace the main window step with one that fills the
 * context and calls StartClient, then look at the recorded starts, the messages shown and the log.
 * Two tests let the start really happen, one with a shell script as the client and one with no
 * client file. RunProgram is also called directly to check which program words it accepts.
 */
#include "ClientStart.h"
#include "LauncherApp.h"
#include "LauncherTestFolder.h"
#include "MessageDlg.h"

#include <chrono>
#include <fstream>
#include <thread>

namespace {

class ClientStart : public LauncherTestFolder {
protected:
    void SetUp() override
    {
        // The base fixture sets up the folder that the settings are written into.
        LauncherTestFolder::SetUp();
        WriteSettings("0");
    }

    // Runs the launcher up to its main window, which fills the context and starts the client.
    int32_t StartFromMainWindow(const std::function<void(LauncherContext&)>& fill)
    {
        LauncherSteps steps = DefaultLauncherSteps();
        // 0 means go on in this process, so no copy of the launcher is started.
        steps.relaunchFromCopy = [](const std::string&) { return 0; };
        steps.loadZoneList = [] { return true; };
        steps.showMainWindow = [&] {
            LauncherContext& context = *GetLauncherContext();
            context.serverName = "S1";
            context.serverFetchURL = "http://127.0.0.1:9/fetch";
            context.userid = 77;
            context.login = "L";
            context.addiction = "A";
            context.login_date = "2026-12-16";
            context.vt = "vt";
            context.vl = "vl";
            context.vd = "vd";
            context.key = "K";
            context.auth = "Z";
            // Runs after the defaults, so a test can replace any single field before the fields
            // are joined.
            fill(context);
            StartClient(std::to_string(context.userid), JoinLoginFields(context));
        };
        // A main window that merely returns gives exit code 0, so the 1 that the tests expect
        // comes from StartClient.
        return WendrelMain("_Wendrel.bin http://127.0.0.1:9/zonelist.xml", steps);
    }
    std::vector<int32_t> MessageTags() const
    {
        std::vector<int32_t> tags;
        for (const plat::ModalRecord& modal : plat::TheDialogModel().Modals())
            tags.push_back(modal.tag);
        return tags;
    }
};

TEST_F(ClientStart, CommandLineIsWrittenByteForByte)
{
    struct Case {
        const char* vd;
        const char* expectedTail;
    } cases[] = {
        { "vd", "77 L|A|2026-12-16|vt|vl|vd|K|Z" },
        { "", "77 L|A|2026-12-16|vt|vl||K|Z" },
    };
    for (const Case& c : cases) {
        plat::TheDialogModel().Reset();
        // An empty field keeps its bars, as in "vl||K", so the fields behind it stay in their
        // places.
        int32_t code = StartFromMainWindow([&](LauncherContext& context) { context.vd = c.vd; });
        EXPECT_EQ(code, 1);
        auto starts = m_starts->Recorded();
        ASSERT_EQ(starts.size(), 1u) << c.vd;
        EXPECT_EQ(starts.back().commandLine,
                  "Talvor.exe \"" + Folder() + "Talvor.exe\" dev:S1 http://127.0.0.1:9/fetch " + c.expectedTail);
        EXPECT_EQ(starts.back().program, Folder() + "Talvor.exe");
        // The client runs in the current folder, whatever folder its program lies in.
        EXPECT_EQ(std::filesystem::path(starts.back().folder), std::filesystem::current_path());
        EXPECT_TRUE(MessageTags().empty());
        // The check above wants exactly one start, so the next case needs an empty recorder. The
        // pointer is taken before the move, because fresh holds nothing afterwards.
        m_starts = nullptr;
        auto fresh = std::make_unique<plat::RecordingStarts>();
        m_starts = fresh.get();
        plat::InstallStarts(std::move(fresh));
    }
}

TEST_F(ClientStart, FailedStartShowsMessage31AndStillExitsWith1)
{
    m_starts->result = false;
    EXPECT_EQ(StartFromMainWindow([](LauncherContext&) {}), 1);
    EXPECT_EQ(MessageTags(), std::vector<int32_t> { 31 });
}

TEST_F(ClientStart, WordsThatWouldShiftTheClientsWordsAreRefused)
{
    // The client's line is split at blanks, so a blank, tab or line end inside a field would push
    // later words along, a quote would join words, and an empty address would drop one. Such a
    // start fails with the same message as a program that cannot be started.
    struct Case {
        const char* what;
        std::function<void(LauncherContext&)> fill;
    } cases[] = {
        { "blank in server name", [](LauncherContext& c) { c.serverName = "S 1"; } },
        { "quote in server name", [](LauncherContext& c) { c.serverName = "S\"1"; } },
        { "tab in address", [](LauncherContext& c) { c.serverFetchURL = "http://h/\tx"; } },
        { "empty address", [](LauncherContext& c) { c.serverFetchURL = ""; } },
        { "blank in a reply field", [](LauncherContext& c) { c.key = "K K"; } },
        { "line end in a reply field", [](LauncherContext& c) { c.auth = "Z\r\n"; } },
    };
    for (const Case& c : cases) {
        plat::TheDialogModel().Reset();
        // Removed for each case, so that the line found below was written by this case.
        std::filesystem::remove(m_folder.Path("log1.txt"));
        EXPECT_EQ(StartFromMainWindow(c.fill), 1) << c.what;
        EXPECT_TRUE(m_starts->Recorded().empty()) << c.what;
        EXPECT_EQ(MessageTags(), std::vector<int32_t> { 31 }) << c.what;
        std::string log = m_folder.Read("log1.txt");
        EXPECT_NE(log.find("client not started"), std::string::npos) << c.what;
        // The log says that the start was refused but does not repeat the refused value.
        EXPECT_EQ(log.find("K K"), std::string::npos) << c.what;
    }
}

TEST_F(ClientStart, ProgramsAreLookedUpOnlyInTheLaunchersFolder)
{
    LauncherContext context;
    context.launcherFolder = Folder();
    SetLauncherContext(&context);
    // A bare name is completed with the launcher's folder and a full path must lie directly in it.
    // Subfolders, parent folders and system programs are refused, and so is an empty line.
    struct Case {
        std::string commandLine;
        std::string program;   // empty: refused
    } cases[] = {
        { "Talvor.exe \"x\" dev:a", Folder() + "Talvor.exe" },
        { Folder() + "_Wendrel.bin http://127.0.0.1:9/z", Folder() + "_Wendrel.bin" },
        { "/bin/sh -c true", "" },
        { "sub/Talvor.exe", "" },
        { Folder() + "sub/Talvor.exe", "" },
        { "..\\Talvor.exe", "" },
        { "", "" },
    };
    for (const Case& c : cases) {
        // The recorder keeps the starts of earlier cases, so the count is compared with the one
        // before the call.
        size_t before = m_starts->Recorded().size();
        bool started = RunProgram(c.commandLine);
        auto starts = m_starts->Recorded();
        if (c.program.empty()) {
            EXPECT_FALSE(started) << c.commandLine;
            EXPECT_EQ(starts.size(), before) << c.commandLine;
        } else {
            EXPECT_TRUE(started) << c.commandLine;
            ASSERT_EQ(starts.size(), before + 1) << c.commandLine;
            EXPECT_EQ(starts.back().program, c.program);
            EXPECT_EQ(starts.back().commandLine, c.commandLine);
        }
    }
    // The context is a local, so the global pointer to it must be taken back before it goes.
    SetLauncherContext(nullptr);
}

TEST_F(ClientStart, RealStartHandsTheExactTextInTheEnvironmentAndOnlyThePathInArgv)
{
    // The script renames received.tmp as its last step, so once received.txt exists it is
    // complete, and argc.txt and folder.txt are written too.
    m_folder.Write("Talvor.exe",
                   "#!/bin/sh\nprintf '%s' \"$LAUNCH_COMMAND_LINE\" > received.tmp\n"
                   "echo \"$#\" >> argc.txt\npwd > folder.txt\nmv received.tmp received.txt\n");
    std::filesystem::permissions(m_folder.Path("Talvor.exe"), std::filesystem::perms::owner_all);
    // Programs named here are really started, not just recorded.
    m_starts->spawnNames = { "Talvor.exe" };
    EXPECT_EQ(StartFromMainWindow([](LauncherContext&) {}), 1);

    // Waits up to 500 * 10 ms = 5 s, as the script runs in a process of its own.
    for (int i = 0; i < 500 && m_folder.Read("received.txt") == "<missing>"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(m_folder.Read("received.txt"),
              "Talvor.exe \"" + Folder() + "Talvor.exe\" dev:S1 http://127.0.0.1:9/fetch 77 L|A|2026-12-16|vt|vl|vd|K|Z");
    // $# does not count the program path itself, so 0 means that the path was the sole entry in
    // argv.
    EXPECT_EQ(m_folder.Read("argc.txt"), "0\n");
    // Cuts off the line end that pwd writes.
    EXPECT_EQ(std::filesystem::path(m_folder.Read("folder.txt").substr(0, m_folder.Read("folder.txt").size() - 1)),
              std::filesystem::current_path());
    EXPECT_TRUE(MessageTags().empty());
}

TEST_F(ClientStart, MissingClientFileCannotStart)
{
    // The start is really attempted, and no Talvor.exe was written to the folder.
    m_starts->spawnNames = { "Talvor.exe" };
    EXPECT_EQ(StartFromMainWindow([](LauncherContext&) {}), 1);
    EXPECT_EQ(MessageTags(), std::vector<int32_t> { 31 });
}

} // namespace
