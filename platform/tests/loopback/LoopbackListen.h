#pragma once
// The listening side shared by the test servers on 127.0.0.1; kept in a
// header so that the header-only FTP server needs no library.

#include <arpa/inet.h>
#include <cstdint>
#include <netinet/in.h>
#include <sys/socket.h>

namespace loopback {

// Binds the socket to 127.0.0.1 at the port given (0: one of the system's
// choice) and listens with the backlog; returns the port, 0 when the port
// is taken (an unbound socket would listen on every address).
inline int ListenOnLoopback(int fd, int backlog, int port = 0)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return 0;
    listen(fd, backlog);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

}  // namespace loopback
