/*
 * Takes the launcher from its command line to its exit code. WendrelMain creates the application,
 * InitInstance runs the start steps in a fixed order up to the update or main window, and
 * ExitInstance stops the update thread and drops the context. ExitLauncher leaves from deep inside
 * by throwing, which is caught in WendrelMain or on the update thread. The worker's state and the
 * context are held by shared pointers, so a thread left behind keeps what it uses. The rest splits
 * command lines and finds the program they name.
 */
#include "LauncherApp.h"

#include "DlgUpdate.h"
#include "MainDialog.h"
#include "LauncherUpdate.h"
#include "ZoneList.h"

#include "LauncherLog.h"
#include "LauncherRelaunch.h"
#include "LauncherSettings.h"
#include "MessageDlg.h"
#include "PlatFiles.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

// Set while an application object exists. Atomic because the update thread reads it too.
std::atomic<LauncherApp*> gApp { nullptr };

// Carries an exit code from ExitLauncher to WendrelMain.
struct LauncherExit {
    int32_t code;
};

} // namespace

// What the worker thread shares with the application; it lives as long as
// either of them does.
struct LauncherApp::Worker {
    std::atomic<bool> stop { false };
    std::mutex lock;
    std::condition_variable finished;
    // Guarded by lock, unlike the two atomics.
    bool done { false };
    // -1 means the worker ended without calling ExitLauncher.
    std::atomic<int32_t> exitCode { -1 };
};

LauncherSteps DefaultLauncherSteps()
{
    LauncherSteps steps;
    steps.registerInstallPath = [] { RegisterInstallPath(); };
    steps.relaunchFromCopy = [](const std::string& argument) { return int32_t(RelaunchFromCopy(argument)); };
    steps.loadZoneList = [] { return LoadZoneList(); };
    steps.checkForUpdate = [] { CheckForUpdate(); };
    steps.showUpdateWindow = [] { ShowUpdateWindow(); };
    steps.showMainWindow = [] { ShowMainWindow(); };
    return steps;
}

LauncherApp* GetLauncherApp()
{
    return gApp.load();
}

// Does not return. The throw unwinds the stack, so destructors run on the way; it must be called
// beneath one of the two handlers for LauncherExit.
void ExitLauncher(int32_t code)
{
    throw LauncherExit { code };
}

LauncherApp::LauncherApp(std::string commandLine, LauncherSteps steps)
    : m_commandLine(std::move(commandLine)), m_steps(std::move(steps))
{
    gApp.store(this);
}

LauncherApp::~LauncherApp()
{
    // The context is gone once ExitInstance has run, so the cleanup is not done twice.
    if (m_context)
        ExitInstance();
    gApp.store(nullptr);
}

// Returns false on every path: the windows run inside the steps, and nothing is left to run
// afterwards.
bool LauncherApp::InitInstance()
{
    m_context = std::make_shared<LauncherContext>();
    SetLauncherContext(m_context.get());
    LauncherContext& context = *m_context;

    // Before anything else and without the network: an update that a kill
    // left half-placed is finished or taken back, so that nothing below
    // (the version read, the client started) meets a half-placed game.
    std::string unfinished;
    // The result is kept and told only after the local settings are read.
    bool whole = RecoverUnfinishedUpdate(unfinished);
    if (!LoadLocalSettings(context)) {
        ShowMessageText(kMissingFilesBig5, plat::CodePage::Big5);
        return false;
    }
    if (!whole) {
        ShowFailedInstallation(unfinished);
        return false;
    }
    if (!LoadEndpoints(context)) {
        ShowMessageByCode(26);
        return false;
    }
    m_steps.registerInstallPath();

    // 2 is a failure and gets a message, 1 ends this process silently, and any other result goes
    // on with the start.
    int32_t relaunch = m_steps.relaunchFromCopy(FileArgument());
    if (relaunch == 2) {
        ShowMessageByCode(27);
        return false;
    }
    if (relaunch == 1)
        return false;

    WriteLog("-----LCS_OK-----\n");
    if (!m_steps.loadZoneList()) {
        ShowMessageByCode(31);
        return false;
    }
    m_steps.checkForUpdate();
    // The update check decides through the mode which window opens; in any other mode none does.
    if (context.mode == ModeDownload)
        m_steps.showUpdateWindow();
    else if (context.mode == ModeMain)
        m_steps.showMainWindow();
    return false;
}

void LauncherApp::StopUpdateThread()
{
    if (m_worker) {
        // The flag is set before the transfer is broken off, so the worker finds it when the
        // transfer returns.
        m_worker->stop = true;
        if (m_abortTransfer)
            m_abortTransfer();
    }
    if (m_updateThread.joinable()) {
        bool done;
        {
            std::unique_lock<std::mutex> hold(m_worker->lock);
            // Waits for the done flag with a time limit, because join has none. The predicate also
            // covers a worker that finished before the wait began.
            done = m_worker->finished.wait_for(hold, std::chrono::milliseconds(m_joinBoundMs),
                                               [this] { return m_worker->done; });
        }
        // A worker stuck in a step keeps its own hold on the context, so it
        // may be left behind safely.
        if (done)
            m_updateThread.join();
        else
            m_updateThread.detach();
    }
}

int32_t LauncherApp::ExitInstance()
{
    // The thread is stopped while the context is still in place. After that, a worker left behind
    // gets null from GetLauncherContext.
    StopUpdateThread();
    SetLauncherContext(nullptr);
    m_context.reset();
    return 0;
}

std::string LauncherApp::FileArgument() const
{
    LauncherContext* context = GetLauncherContext();
    ProgramWord program = FindProgramWord(m_commandLine, context ? context->launcherFolder : std::string());
    // Skips words that start with - or /. For "Launcher.exe -x data.pak" the result is data.pak;
    // an empty quoted word counts as an argument and is returned.
    for (const std::string& word : SplitArguments(m_commandLine, program.end))
        if (word.empty() || (word[0] != '-' && word[0] != '/'))
            return word;
    return "";
}

int32_t LauncherApp::RelaunchWithoutArgument()
{
    return m_steps.relaunchFromCopy("");
}

bool LauncherApp::StartUpdateThread(UpdateBody body)
{
    if (UpdateThreadRunning() || !m_context)
        return false;
    // A finished thread must still be joined: assigning over a joinable std::thread ends the
    // program.
    if (m_updateThread.joinable())
        m_updateThread.join();
    m_worker = std::make_shared<Worker>();
    // The thread gets its own shared pointers and not this object, so it can outlive the
    // application when detached.
    std::shared_ptr<Worker> worker = m_worker;
    std::shared_ptr<LauncherContext> context = m_context;
    m_updateThread = std::thread([worker, context, body = std::move(body)] {
        try {
            body(*context, worker->stop);
        } catch (const LauncherExit& exit) {
            worker->exitCode = exit.code;
        }
        // The flag changes under the lock, so that StopUpdateThread cannot miss the notification
        // between its test and its wait.
        std::lock_guard<std::mutex> hold(worker->lock);
        worker->done = true;
        worker->finished.notify_all();
    });
    return true;
}

// A thread that has finished but is not yet joined counts as not running.
bool LauncherApp::UpdateThreadRunning() const
{
    if (!m_worker || !m_updateThread.joinable())
        return false;
    std::lock_guard<std::mutex> hold(m_worker->lock);
    return !m_worker->done;
}

int32_t LauncherApp::WorkerExitCode() const
{
    return m_worker ? m_worker->exitCode.load() : -1;
}

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// One word from i on by the Windows rules: blanks separate, double quotes
// group; in arguments, backslashes escape quotes, while the program word
// takes them as they are.
std::string ReadWord(const std::string& text, size_t& i, bool programWord)
{
    std::string word;
    bool quoted = false;
    size_t n = text.size();
    // Stops at the first blank outside quotes and leaves i there, so the caller can go on from it.
    while (i < n && (quoted || !IsBlank(text[i]))) {
        if (!programWord && text[i] == '\\') {
            size_t slashes = 0;
            while (i < n && text[i] == '\\') {
                ++slashes;
                ++i;
            }
            // Backslashes count specially only before a quote: each pair gives one. With three,
            // the result is one backslash and a literal quote; with two, one backslash, and the
            // quote is left for the next round to open or close a group.
            if (i < n && text[i] == '"') {
                word.append(slashes / 2, '\\');
                if (slashes % 2) {
                    word += '"';
                    ++i;
                }
            } else {
                word.append(slashes, '\\');
            }
        } else if (text[i] == '"') {
            quoted = !quoted;
            ++i;
        } else {
            word += text[i++];
        }
    }
    return word;
}

size_t SkipBlanks(const std::string& text, size_t i)
{
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    return i;
}

// The file a program word names: a bare name in the folder, or a path
// directly inside it; empty for anything else.
std::string ProgramInFolder(const std::string& word, const std::string& folder)
{
    if (word.empty())
        return {};
    if (word.find_first_of("/\\") == std::string::npos)
        return folder + word;
    if (folder.empty() || word.compare(0, folder.size(), folder) != 0
        || word.find_first_of("/\\", folder.size()) != std::string::npos)
        return {};
    return word;
}

} // namespace

std::vector<std::string> SplitArguments(const std::string& text, size_t start)
{
    std::vector<std::string> words;
    // Blanks are skipped before each word, so trailing blanks add no empty word, while a pair of
    // quotes does.
    for (size_t i = SkipBlanks(text, start); i < text.size(); i = SkipBlanks(text, i))
        words.push_back(ReadWord(text, i, false));
    return words;
}

std::vector<std::string> SplitCommandLine(const std::string& text)
{
    size_t i = SkipBlanks(text, 0);
    if (i >= text.size())
        return {};
    // Read as a program word, so the backslashes of a path before a closing quote stay as they
    // are.
    std::vector<std::string> words { ReadWord(text, i, true) };
    std::vector<std::string> arguments = SplitArguments(text, i);
    words.insert(words.end(), arguments.begin(), arguments.end());
    return words;
}

ProgramWord FindProgramWord(const std::string& text, const std::string& folder)
{
    size_t begin = SkipBlanks(text, 0);
    if (begin < text.size() && text[begin] != '"') {
        // An unquoted path may hold blanks, so each blank is tried as the end, shortest first. For
        // "C:\My Game\a.exe x" the piece "C:\My" is refused, then "C:\My Game\a.exe" is taken if
        // that file exists.
        for (size_t end = begin; end <= text.size(); ++end) {
            if (end < text.size() && !IsBlank(text[end]))
                continue;
            std::string program = ProgramInFolder(text.substr(begin, end - begin), folder);
            if (!program.empty() && plat::Files().Kind(program.c_str()) == plat::PathKind::File)
                return { program, end };
        }
    }
    // A quoted word, or a line where no file was found, is read by the quoting rules. Here the
    // file is not looked up, and the program is empty when it lies outside the folder.
    size_t end = begin;
    std::string word = ReadWord(text, end, true);
    return { ProgramInFolder(word, folder), end };
}

int32_t WendrelMain(const std::string& commandLine, LauncherSteps steps)
{
    LauncherApp app(commandLine, std::move(steps));
    int32_t code = 0;
    try {
        app.InitInstance();
        code = app.ExitInstance();
    } catch (const LauncherExit& exit) {
        // The handler needs its own call, as the throw skipped the one above.
        app.ExitInstance();
        code = exit.code;
    }
    // Read after ExitInstance, which has waited for the worker. A code the worker gave takes the
    // place of the one from this thread.
    if (app.WorkerExitCode() >= 0)
        code = app.WorkerExitCode();
    return code;
}
