#pragma once
// The launcher program. WendrelMain runs it in-process: the start-up in
// LauncherApp::InitInstance (settings, the running copy, the zone list, the
// update decision and one modal window), then the shut-down in
// ExitInstance. InitInstance always answers false, so the program ends when
// the window it showed closes. ExitLauncher ends the program with an exit
// code from anywhere on the main thread by unwinding to WendrelMain.

#include "LauncherContext.h"
#include "PlatWindow.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// The steps of the start-up that the launcher's other parts provide.
struct LauncherSteps {
    std::function<void()> registerInstallPath;
    // With the command line's file argument: 0 go on here, 1 a copy was
    // started (end quietly), 2 the copy failed (message 27).
    std::function<int32_t(const std::string& fileArgument)> relaunchFromCopy;
    std::function<bool()> loadZoneList;
    // Sets the mode to ModeDownload or ModeMain.
    std::function<void()> checkForUpdate;
    // Modal windows shown as the main window, by mode.
    std::function<void()> showUpdateWindow;
    std::function<void()> showMainWindow;
};

// The steps of the launcher as built so far.
LauncherSteps DefaultLauncherSteps();

class LauncherApp {
public:
    LauncherApp(std::string commandLine, LauncherSteps steps);
    ~LauncherApp();

    // Start-up and shut-down
    bool InitInstance();
    int32_t ExitInstance();

    // The window shown by the start-up; any code may close it.
    plat::Window* MainWindow() const { return m_mainWindow; }
    void SetMainWindow(plat::Window* window) { m_mainWindow = window; }

    // Command line
    const std::string& CommandLine() const { return m_commandLine; }
    // The first argument after the program word that is no flag ("-x",
    // "/x"), quotes removed; empty when none.
    std::string FileArgument() const;
    // Starts the launcher anew as on a first start; what relaunchFromCopy answers.
    int32_t RelaunchWithoutArgument();
    const LauncherSteps& Steps() const { return m_steps; }

    // The update worker. The body runs on its own thread and must return
    // soon after stop becomes true; it holds the context until it returns.
    using UpdateBody = std::function<void(LauncherContext& context, const std::atomic<bool>& stop)>;
    bool StartUpdateThread(UpdateBody body);
    bool UpdateThreadRunning() const;
    // Sets the stop flag, breaks off the transfer and waits for the worker
    // within the bound; ExitInstance does the same.
    void StopUpdateThread();
    // Called by ExitInstance to break off a transfer in progress.
    void SetTransferAbort(std::function<void()> abort) { m_abortTransfer = std::move(abort); }
    // How long ExitInstance waits for the worker before leaving it behind.
    void SetWorkerJoinBound(uint32_t milliseconds) { m_joinBoundMs = milliseconds; }
    // The exit code the worker asked for with ExitLauncher; -1 when none.
    int32_t WorkerExitCode() const;

private:
    struct Worker;

    std::string m_commandLine;
    LauncherSteps m_steps;
    std::shared_ptr<LauncherContext> m_context;
    plat::Window* m_mainWindow { nullptr };
    std::shared_ptr<Worker> m_worker;
    std::thread m_updateThread;
    std::function<void()> m_abortTransfer;
    uint32_t m_joinBoundMs { 5000 };
};

// The running application; null outside WendrelMain.
LauncherApp* GetLauncherApp();

// Ends the launcher with an exit code: unwinds to WendrelMain.
[[noreturn]] void ExitLauncher(int32_t code);

// Runs the launcher with a whole command line (program word first) and
// returns the program's exit code.
int32_t WendrelMain(const std::string& commandLine, LauncherSteps steps = DefaultLauncherSteps());

// Splits a command line by the Windows rules: blanks separate words, double
// quotes group, backslashes escape only quotes (not in the program word).
std::vector<std::string> SplitCommandLine(const std::string& text);
// The argument words of text from start on, by the same rules.
std::vector<std::string> SplitArguments(const std::string& text, size_t start);

// The program word of a command line, found as the system finds it. A
// quoted one is taken as a word. An unquoted one may hold blanks (a game
// folder may): it is tried at each blank, left to right, and the first
// prefix that names an existing file in `folder` is the program; when
// none does, the word ends at the first blank.
struct ProgramWord {
    std::string program;   // a bare name or a path directly in folder; empty for anything else
    size_t end { 0 };      // where the arguments begin
};
ProgramWord FindProgramWord(const std::string& commandLine, const std::string& folder);

// Shown when the settings files are missing, in Big5 since no message
// slots are loaded at that point.
inline constexpr const char* kMissingFilesBig5 =
    "\xAF\xCA\xA4\xD6\xA4\xE5\xA5\xF3\xA1\x41\xBD\xD0\xAD\xAB\xB7\x73\xA6\x77\xB8\xCB";
