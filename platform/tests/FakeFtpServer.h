#pragma once
// A plain FTP server on 127.0.0.1 for one session, in a thread of the test:
// it refuses TLS and keeps the login and the stored file.

#include "loopback/LoopbackListen.h"

#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace testftp {

// A listening socket on 127.0.0.1 with a port of the system's choice.
inline int Listen(int& port)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    port = loopback::ListenOnLoopback(fd, 1);
    return fd;
}

// A plain FTP server for one session that refuses TLS and keeps what it is sent.
class FakeFtpServer {
public:
    std::string user, password, storedName, command;
    std::string storedBytes;

    FakeFtpServer() { m_listener = Listen(m_port); }
    ~FakeFtpServer()
    {
        if (m_thread.joinable())
            m_thread.join();
        close(m_listener);
    }
    int Port() const { return m_port; }
    void Start() { m_thread = std::thread([this] { Serve(); }); }

private:
    void Reply(int fd, const std::string& text) { (void)!write(fd, text.data(), text.size()); }
    bool ReadLine(int fd, std::string& line)
    {
        line.clear();
        char c;
        while (read(fd, &c, 1) == 1) {
            if (c == '\n')
                return true;
            if (c != '\r')
                line += c;
        }
        return false;
    }
    // Waits at most ten seconds, so a client that never comes cannot hang the test.
    static int AcceptWithin(int listener)
    {
        pollfd wait { listener, POLLIN, 0 };
        return poll(&wait, 1, 10000) == 1 ? accept(listener, nullptr, nullptr) : -1;
    }
    void Serve()
    {
        int control = AcceptWithin(m_listener);
        if (control < 0)
            return;
        Reply(control, "220 ready\r\n");
        int dataListener = -1;
        std::string line;
        while (ReadLine(control, line)) {
            std::string verb = line.substr(0, line.find(' '));
            std::string argument = line.size() > verb.size() ? line.substr(verb.size() + 1) : "";
            command += verb + " ";
            if (verb == "USER") {
                user = argument;
                Reply(control, "331 password please\r\n");
            } else if (verb == "PASS") {
                password = argument;
                Reply(control, "230 logged in\r\n");
            } else if (verb == "PWD") {
                Reply(control, "257 \"/\"\r\n");
            } else if (verb == "EPSV") {
                int dataPort = 0;
                dataListener = Listen(dataPort);
                Reply(control, "229 Entering Extended Passive Mode (|||" + std::to_string(dataPort) + "|)\r\n");
            } else if (verb == "TYPE") {
                Reply(control, "200 type set\r\n");
            } else if (verb == "STOR") {
                storedName = argument;
                Reply(control, "150 send it\r\n");
                int data = AcceptWithin(dataListener);
                char buffer[4096];
                ssize_t got;
                while ((got = read(data, buffer, sizeof buffer)) > 0)
                    storedBytes.append(buffer, size_t(got));
                if (data >= 0)
                    close(data);
                close(dataListener);
                Reply(control, "226 stored\r\n");
            } else if (verb == "QUIT") {
                Reply(control, "221 bye\r\n");
                break;
            } else {
                Reply(control, "502 not here\r\n");   // AUTH TLS among others
            }
        }
        close(control);
    }

    int m_listener { -1 };
    int m_port { 0 };
    std::thread m_thread;
};

} // namespace testftp
