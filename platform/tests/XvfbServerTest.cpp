// The tests' own X server holds no descriptor of the test program and ends
// with the object that holds it, at the latest with the program.

#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Whether a client can connect to the display's local socket.
bool DisplayAnswers(const std::string& name)
{
    const int socketFd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (socketFd < 0)
        return false;
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const std::string path = "/tmp/.X11-unix/X" + name.substr(1);
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    const bool answered = connect(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    close(socketFd);
    return answered;
}

// A server's socket goes a moment after the server was told to end.
bool DisplayGoneWithin(const std::string& name, std::chrono::seconds bound)
{
    const auto end = std::chrono::steady_clock::now() + bound;
    while (DisplayAnswers(name)) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

} // namespace

TEST(XvfbServerTest, TheServerKeepsNoDescriptorOfTheTestProgram)
{
    // A pipe without close-on-exec, as many of a program's files and sockets are.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::string name;
    {
        testing_x11::XvfbServer server(30);
        name = server.Name();
        ASSERT_FALSE(name.empty()) << "Xvfb did not start";
        EXPECT_TRUE(DisplayAnswers(name));
        close(fds[1]);
        // No one else holds the writing end: the reading end ends at once.
        pollfd wait { fds[0], POLLIN, 0 };
        ASSERT_EQ(poll(&wait, 1, 3000), 1);
        char c = 0;
        EXPECT_EQ(read(fds[0], &c, 1), 0);
    }
    close(fds[0]);
    EXPECT_TRUE(DisplayGoneWithin(name, std::chrono::seconds(5)));
}

TEST(XvfbServerTest, AProgramsServerEndsWithTheProgram)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A program whose server lives in a static, as the web-view tests keep theirs.
        close(fds[0]);
        static testing_x11::XvfbServer server(30);
        const std::string& shown = server.Name();
        if (write(fds[1], shown.data(), shown.size()) != ssize_t(shown.size()))
            _exit(2);
        close(fds[1]);
        exit(0);
    }
    close(fds[1]);
    std::string name;
    char c = 0;
    while (read(fds[0], &c, 1) == 1)
        name += c;
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_FALSE(name.empty()) << "Xvfb did not start";
    EXPECT_TRUE(DisplayGoneWithin(name, std::chrono::seconds(5)));
}
