#pragma once
// A private X server for window tests: Xvfb on a free display number,
// started once per test program and bounded in life by "timeout", so a
// crashed test leaves nothing running. Stopped when the program ends.

#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

class XvfbServer {
public:
    // The display name, e.g. ":73"; empty when no server could be started.
    static const std::string& Name()
    {
        static XvfbServer server;
        return server.m_name;
    }

    ~XvfbServer()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }

private:
    XvfbServer()
    {
        for (int tries = 0, number = 60 + getpid() % 200; tries < 20; ++tries, ++number) {
            std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
            std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
            struct stat info;
            if (stat(lock.c_str(), &info) == 0 || stat(socket.c_str(), &info) == 0)
                continue;
            std::string name = ":" + std::to_string(number);
            const char* argv[] = { "timeout", "600", "Xvfb", name.c_str(), "-screen", "0", "1024x768x24",
                                   "-nolisten", "tcp", "-noreset", nullptr };
            pid_t pid = fork();
            if (pid < 0)
                return;
            if (pid == 0) {
                // Ends with the test program however it ends; quiet on the test's output.
                prctl(PR_SET_PDEATHSIG, SIGTERM);
                int quiet = open("/dev/null", O_WRONLY);
                dup2(quiet, 1);
                dup2(quiet, 2);
                execvp("timeout", const_cast<char**>(argv));
                _exit(127);
            }
            for (int wait = 0; wait < 200; ++wait) {
                if (waitpid(pid, nullptr, WNOHANG) == pid) {
                    pid = 0;   // lost the number to another server
                    break;
                }
                if (Display* display = XOpenDisplay(name.c_str())) {
                    XCloseDisplay(display);
                    m_pid = pid;
                    m_name = name;
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            if (pid > 0) {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
        }
    }

    pid_t m_pid { 0 };
    std::string m_name;
};
