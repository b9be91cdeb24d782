#pragma once
// The session's child processes: started without a shell, with extra
// environment values, waited for within a bound.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

class ChildProcess {
public:
    ChildProcess() = default;
    explicit ChildProcess(pid_t pid)
        : m_pid(pid)
    {
    }

    // words[0] is the program's path. output, when given, takes standard
    // output and standard error. A child that cannot start is not Started.
    static ChildProcess Start(const std::vector<std::string>& words, const std::vector<std::string>& environment,
                              const std::filesystem::path& folder, const std::filesystem::path& output = {});

    bool Started() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }
    // The exit code (128 + signal for a killed one); a child still running
    // at the bound is killed and answers -1.
    int Wait(std::chrono::seconds bound);
    // True once the child has ended (its code is then kept); does not wait.
    bool Ended();
    // The first line of a file the child writes once it is complete;
    // nullopt when the child ends first or 20 s pass.
    std::optional<int> WaitForPort(const std::filesystem::path& file);

private:
    pid_t m_pid { -1 };
    std::optional<int> m_code;
};

// Programs that the session's children start and leave behind become the
// session's children (it is their subreaper), so it can wait for them.
void AdoptOrphans();
// The session's children with the program they run (argv[0]; empty while
// a child is between programs or has ended) and their state ('Z' ended).
struct OwnChild {
    pid_t pid;
    std::string program;
    char state;
};
std::vector<OwnChild> OwnChildren();
// A value of a child's environment; empty when it has none.
std::string EnvironmentOf(pid_t pid, const std::string& name);

// The loopback game server on a script, its conversation logged in the
// work folder (server.log; its own output in server.out). Each of its
// waits is bounded by waitSeconds (0: the server's own bound).
ChildProcess StartGameServer(const std::filesystem::path& program, const std::filesystem::path& configuration,
                             const std::filesystem::path& script, const std::filesystem::path& work, int waitSeconds = 0);
