#pragma once
// A virtual X server of a test's own: Xvfb picks a free display number and
// tells it through a pipe, runs at most `life` seconds (under `timeout`, so
// a crashed test leaves no server behind for long), and is ended with the
// object; it inherits no descriptor of the test program but the pipe. Keep
// it in an object that ends with the program at the latest (a static, not
// a `new`). Name() is empty when the server could not be started.

#include <csignal>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_x11 {

class XvfbServer {
public:
    explicit XvfbServer(int life = 60, const char* screen = "1024x768x24")
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        // Made before the fork: the child of a threaded process only execs.
        std::string seconds = std::to_string(life);
        m_pid = fork();
        if (m_pid == 0) {
            close(fds[0]);
            // Its own process group, so the server goes with `timeout`.
            setpgid(0, 0);
            int null = open("/dev/null", O_RDWR);
            if (null >= 0) {
                dup2(null, 0);
                dup2(null, 1);
                dup2(null, 2);
            }
            // The pipe's end as descriptor 3 and nothing else of the test
            // program: no socket or file it holds stays open in the server.
            if (fds[1] != kDisplayFd && dup2(fds[1], kDisplayFd) != kDisplayFd)
                _exit(127);
            close_range(kDisplayFd + 1, ~0U, 0);
            execlp("timeout", "timeout", "-s", "KILL", seconds.c_str(), "Xvfb", "-displayfd", "3", "-screen", "0",
                   screen, "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        if (m_pid < 0) {
            close(fds[0]);
            return;
        }
        // The number comes once the server listens; a few seconds at most.
        std::string number;
        pollfd wait { fds[0], POLLIN, 0 };
        while (poll(&wait, 1, 10000) > 0) {
            char c = 0;
            if (read(fds[0], &c, 1) != 1 || c == '\n')
                break;
            number += c;
        }
        close(fds[0]);
        if (!number.empty())
            m_name = ":" + number;
    }
    ~XvfbServer()
    {
        if (m_pid <= 0)
            return;
        kill(-m_pid, SIGTERM);
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
    }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    const std::string& Name() const { return m_name; }

private:
    static constexpr int kDisplayFd = 3;

    pid_t m_pid { -1 };
    std::string m_name;
};

} // namespace testing_x11
