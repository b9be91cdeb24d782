#include "SessionProcesses.h"

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

ChildProcess ChildProcess::Start(const std::vector<std::string>& words, const std::vector<std::string>& environment,
                                 const fs::path& folder, const fs::path& output)
{
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry)
        entries.push_back(*entry);
    entries.insert(entries.end(), environment.begin(), environment.end());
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
            kill(m_pid, SIGKILL);
            waitpid(m_pid, &status, 0);
            m_code = -1;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    m_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return *m_code;
}

std::optional<int> ChildProcess::WaitForPort(const fs::path& file)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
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
