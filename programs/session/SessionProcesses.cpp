/*
 * Starts programs with posix_spawn, polls them with waitpid and reads /proc to tell which
 * processes have this one as their parent. A ChildProcess carries a pid and, once the child has
 * been reaped, its exit code: the kernel gives a status out only once, so Wait, Ended and
 * WaitForPort store what they collect in m_code. Orphans appear in OwnChildren after AdoptOrphans
 * has made this process their new parent. StartGameServer builds a command line and leaves the
 * rest to Start.
 */
#include "SessionProcesses.h"

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

ChildProcess ChildProcess::Start(const std::vector<std::string>& words, const std::vector<std::string>& environment,
                                 const fs::path& folder, const fs::path& output)
{
    // A value given here replaces the session's own of that name.
    auto named = [](const std::string& entry) { return entry.substr(0, entry.find('=') + 1); };
    // Names are compared with their "=", so a given "HOMEPAGE=x" leaves "HOME=/root" in place.
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry) {
        const std::string name = named(*entry);
        bool replaced = false;
        for (const std::string& given : environment)
            replaced = replaced || named(given) == name;
        if (!replaced)
            entries.push_back(*entry);
    }
    entries.insert(entries.end(), environment.begin(), environment.end());
    // posix_spawn wants char pointers ended by a null one. They point into the strings of entries,
    // which must stay unchanged until the spawn.
    std::vector<char*> envp;
    for (std::string& entry : entries)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> copies = words;
    std::vector<char*> argv;
    for (std::string& word : copies)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child carries the actions out in the order they are added: a relative output path is
    // opened inside folder, and standard error is copied from descriptor 1 after that has become
    // the file.
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    if (!output.empty()) {
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    pid_t child = -1;
    const int failed = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return ChildProcess(failed == 0 ? child : -1);
}

int ChildProcess::Wait(std::chrono::seconds bound)
{
    if (m_code || !Started())
        return m_code.value_or(-1);
    const auto deadline = std::chrono::steady_clock::now() + bound;
    int status = 0;
    while (waitpid(m_pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            // SIGKILL cannot be caught, so a blocking waitpid can follow to remove the zombie. The
            // kept code is -1, not 137, so later calls repeat this answer.
            kill(m_pid, SIGKILL);
            waitpid(m_pid, &status, 0);
            m_code = -1;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // An exit with 3 gives 3; a death by SIGSEGV (11) gives 139.
    m_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return *m_code;
}

bool ChildProcess::Ended()
{
    if (m_code || !Started())
        return true;
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) != m_pid)
        return false;
    m_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
}

void AdoptOrphans()
{
    prctl(PR_SET_CHILD_SUBREAPER, 1);
}

std::vector<OwnChild> OwnChildren()
{
    std::vector<OwnChild> children;
    const pid_t self = getpid();
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // "pid (name) state ppid ...": the name may hold blanks, so read after its ")".
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // The name may hold a ")" too, so the last one on the line ends it: "12 (a) b) S 7" gives
        // state S and parent 7. A process gone since the listing leaves the line empty and is
        // skipped.
        const size_t close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 1));
        std::string state;
        pid_t parent = 0;
        if (!(rest >> state >> parent) || parent != self)
            continue;
        std::ifstream commandLine(entry.path() / "cmdline", std::ios::binary);
        std::string program;
        std::getline(commandLine, program, '\0');
        children.push_back({ pid_t(std::stol(name)), program, state.empty() ? '?' : state[0] });
    }
    return children;
}

std::string EnvironmentOf(pid_t pid, const std::string& name)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    // Entries end in a null byte. The first "=" ends the name, so "A=b=c" gives "b=c" for A.
    for (std::string entry; std::getline(in, entry, '\0');)
        if (entry.compare(0, name.size() + 1, name + "=") == 0)
            return entry.substr(name.size() + 1);
    return {};
}

std::optional<int> ChildProcess::WaitForPort(const fs::path& file)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        // Opened anew at each look, as the child may not have created the file yet; no number, or
        // one that is not positive, means look again.
        std::ifstream in(file);
        int port = 0;
        if (in >> port && port > 0)
            return port;
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}

ChildProcess StartGameServer(const fs::path& program, const fs::path& configuration, const fs::path& script,
                             const fs::path& work, int waitSeconds)
{
    std::vector<std::string> words { program.string(), "--config", configuration.string(), "--script", script.string(),
                                     "--ports", (work / "ports.txt").string(), "--log", (work / "server.log").string() };
    if (waitSeconds > 0)
        words.insert(words.end(), { "--timeout", std::to_string(waitSeconds) });
    return ChildProcess::Start(words, {}, work, work / "server.out");
}
