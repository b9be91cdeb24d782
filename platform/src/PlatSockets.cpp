/*
 * Offers TCP streams over IPv4 behind a replaceable layer, with one implementation on POSIX calls
 * and one that plays scripted results from memory. The usual path is to resolve a host, create a
 * stream, optionally make it non-blocking, connect, poll while the connect is in progress, then
 * send and receive. Both implementations report through the same status values, so a caller
 * handles a full buffer or a pending connect alike with either. Addresses and ports cross the
 * interface in host byte order and are converted only at the system calls.
 */
#include "PlatSockets.h"

#include "PlatLayerSlot.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace plat {

using SocketSlot = LayerSlot<SocketLayer, PosixSockets>;

SocketLayer& Sockets()
{
    return SocketSlot::Instance().Get();
}

std::unique_ptr<SocketLayer> InstallSockets(std::unique_ptr<SocketLayer> layer)
{
    return SocketSlot::Instance().Install(std::move(layer));
}

namespace {

SocketStatus ClassifyError(int error)
{
    // Would-block and in-progress are states to try again from, so they are kept apart from real
    // failures. POSIX lets EAGAIN and EWOULDBLOCK differ, hence both tests.
    if (error == EAGAIN || error == EWOULDBLOCK)
        return SocketStatus::WouldBlock;
    if (error == EINPROGRESS)
        return SocketStatus::InProgress;
    return SocketStatus::Failed;
}

} // namespace

bool PosixSockets::Resolve(const char* host, uint32_t& address)
{
    if (!host)
        return false;
    addrinfo hints {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found)
        return false;
    // The AF_INET hint limits the results to IPv4, which is what makes this cast valid. Only the
    // first result is used, and it must be copied out before the list is freed.
    address = ntohl(reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(found);
    return true;
}

SocketHandle PosixSockets::CreateStream()
{
    return SocketHandle { socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP) };
}

bool PosixSockets::SetNonBlocking(SocketHandle socket)
{
    // The existing flags are read first and kept, since F_SETFL replaces the whole set.
    int flags = fcntl(socket.fd, F_GETFL, 0);
    return flags >= 0 && fcntl(socket.fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

SocketStatus PosixSockets::Connect(SocketHandle socket, const SocketAddress& address)
{
    sockaddr_in target {};
    target.sin_family = AF_INET;
    target.sin_port = htons(address.port);
    target.sin_addr.s_addr = htonl(address.host);
    int result;
    do {
        result = connect(socket.fd, reinterpret_cast<const sockaddr*>(&target), sizeof(target));
    } while (result != 0 && errno == EINTR);
    return result == 0 ? SocketStatus::Done : ClassifyError(errno);
}

ConnectReadiness PosixSockets::PollConnect(SocketHandle socket)
{
    pollfd entry { socket.fd, POLLOUT, 0 };
    // The zero timeout makes this a pure query that returns at once, so a caller can repeat it
    // from its own loop.
    int ready = poll(&entry, 1, 0);
    if (ready < 0)
        return errno == EINTR ? ConnectReadiness::Pending : ConnectReadiness::Failed;
    if (ready == 0)
        return ConnectReadiness::Pending;
    int error = 0;
    socklen_t size = sizeof(error);
    // A socket also becomes writable when its connect has failed, so readiness alone proves
    // nothing. SO_ERROR holds the outcome of the connect, and reading it clears it.
    if (getsockopt(socket.fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0)
        return ConnectReadiness::Failed;
    if (entry.revents & (POLLERR | POLLNVAL | POLLHUP))
        return ConnectReadiness::Failed;
    return ConnectReadiness::Connected;
}

SocketResult PosixSockets::Send(SocketHandle socket, const void* data, int32_t count)
{
    ssize_t sent;
    do {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it
        // SIGPIPE would end the process by default. Fewer bytes than asked for may be taken, so
        // callers must go on from the returned count.
        sent = send(socket.fd, data, size_t(count), MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0)
        return { ClassifyError(errno), 0 };
    return { SocketStatus::Done, int32_t(sent) };
}

SocketResult PosixSockets::Receive(SocketHandle socket, void* data, int32_t capacity)
{
    ssize_t received;
    do {
        received = recv(socket.fd, data, size_t(capacity), 0);
    } while (received < 0 && errno == EINTR);
    if (received < 0)
        return { ClassifyError(errno), 0 };
    // With a capacity above zero, Done with a count of 0 means that the peer has ended its side of
    // the stream.
    return { SocketStatus::Done, int32_t(received) };
}

int32_t PosixSockets::ShutdownAndClose(SocketHandle socket)
{
    if (!socket)
        return -1;
    // The result of shutdown is ignored because it fails on a socket that was never connected,
    // which still has to be closed.
    shutdown(socket.fd, SHUT_RDWR);
    return close(socket.fd);
}

FakeSockets::Socket* FakeSockets::Find(SocketHandle socket)
{
    auto found = sockets.find(socket.fd);
    // Closed sockets stay in the map with their recorded state, but every operation that looks one
    // up here treats it as unknown, so a second close returns -1.
    return found == sockets.end() || found->second.closed ? nullptr : &found->second;
}

bool FakeSockets::Resolve(const char* host, uint32_t& address)
{
    if (failResolve || !host)
        return false;
    address = resolvedAddress;
    return true;
}

SocketHandle FakeSockets::CreateStream()
{
    if (failCreate)
        return {};
    // Numbers count upwards and are not handed out again, so an old handle cannot reach a newer
    // socket.
    lastSocket = m_nextFd++;
    sockets[lastSocket] = Socket {};
    return SocketHandle { lastSocket };
}

bool FakeSockets::SetNonBlocking(SocketHandle socket)
{
    Socket* fake = Find(socket);
    if (!fake)
        return false;
    fake->nonBlocking = true;
    return true;
}

SocketStatus FakeSockets::Connect(SocketHandle socket, const SocketAddress& address)
{
    Socket* fake = Find(socket);
    if (!fake || failConnect)
        return SocketStatus::Failed;
    fake->peer = address;
    // The scripted connect status applies to non-blocking sockets only; a blocking one connects at
    // once unless failConnect is set.
    SocketStatus status = fake->nonBlocking ? nonBlockingConnect : SocketStatus::Done;
    fake->connected = status == SocketStatus::Done;
    return status;
}

ConnectReadiness FakeSockets::PollConnect(SocketHandle socket)
{
    Socket* fake = Find(socket);
    if (!fake)
        return ConnectReadiness::Failed;
    if (fake->readiness == ConnectReadiness::Connected)
        fake->connected = true;
    return fake->readiness;
}

SocketResult FakeSockets::Send(SocketHandle socket, const void* data, int32_t count)
{
    Socket* fake = Find(socket);
    if (!fake || fake->failSend)
        return { SocketStatus::Failed, 0 };
    ++fake->sendCalls;
    // A negative sendRoom means no limit. With room for 5 and a count of 8, this call takes 5
    // bytes and leaves room 0, and the next one reports WouldBlock until the room is raised.
    int32_t accepted = fake->sendRoom < 0 ? count : std::min(count, fake->sendRoom);
    if (accepted == 0 && count > 0)
        return { SocketStatus::WouldBlock, 0 };
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    fake->outbound.insert(fake->outbound.end(), bytes, bytes + accepted);
    if (fake->sendRoom >= 0)
        fake->sendRoom -= accepted;
    return { SocketStatus::Done, accepted };
}

SocketResult FakeSockets::Receive(SocketHandle socket, void* data, int32_t capacity)
{
    Socket* fake = Find(socket);
    if (!fake)
        return { SocketStatus::Failed, 0 };
    ++fake->receiveCalls;
    if (fake->inbound.empty())
        return { SocketStatus::WouldBlock, 0 };
    Inbound& next = fake->inbound.front();
    // A WouldBlock entry is used up by one call, while PeerClosed and Reset stay at the front, so
    // every later receive gets the same answer, as on a finished connection.
    switch (next.kind) {
    case InboundKind::WouldBlock:
        fake->inbound.pop_front();
        return { SocketStatus::WouldBlock, 0 };
    case InboundKind::PeerClosed:
        return { SocketStatus::Done, 0 };
    case InboundKind::Reset:
        return { SocketStatus::Failed, 0 };
    case InboundKind::Bytes:
        break;
    }
    // A chunk is handed out in pieces if the buffer is smaller: 10 bytes read with a capacity of 4
    // arrive as 4, 4 and 2, and only then is the entry removed. Two chunks are not merged into one
    // receive.
    int32_t count = std::min(capacity, int32_t(next.bytes.size()));
    std::memcpy(data, next.bytes.data(), size_t(count));
    next.bytes.erase(next.bytes.begin(), next.bytes.begin() + count);
    if (next.bytes.empty())
        fake->inbound.pop_front();
    return { SocketStatus::Done, count };
}

int32_t FakeSockets::ShutdownAndClose(SocketHandle socket)
{
    Socket* fake = Find(socket);
    if (!fake)
        return -1;
    ++closeCalls;
    fake->shutDown = true;
    fake->closed = true;
    return 0;
}

} // namespace plat
