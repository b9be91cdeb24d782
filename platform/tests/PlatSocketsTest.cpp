/*
 * Checks the POSIX socket layer against a real listener on the loopback address, then a fake whose
 * input is scripted. Both use the same results: WouldBlock means that nothing can be moved yet,
 * and Done with a count of 0 from Receive means that the peer has closed. Client and listener
 * share one thread, which works because the system completes a connection into the listen queue
 * before Accept is called.
 */
#include "PlatSockets.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace plat;

namespace {

// A listener on 127.0.0.1 with a port of the system's choice.
class Listener {
public:
    Listener()
    {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof(address);
        // The zeroed address leaves the port at 0, so the system picks one and getsockname reads
        // it back. EXPECT is used because ASSERT macros cannot stand in a constructor.
        EXPECT_EQ(bind(m_fd, reinterpret_cast<sockaddr*>(&address), size), 0);
        EXPECT_EQ(listen(m_fd, 4), 0);
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size);
        port = ntohs(address.sin_port);
    }
    ~Listener()
    {
        if (peer >= 0)
            close(peer);
        if (m_fd >= 0)
            close(m_fd);
    }
    void Accept() { peer = accept(m_fd, nullptr, nullptr); }
    void CloseListener()
    {
        close(m_fd);
        // Cleared so that the destructor does not close the same number again, when it may belong
        // to another descriptor. The port is kept for the test that connects to a closed one.
        m_fd = -1;
    }

    uint16_t port { 0 };
    int peer { -1 };

private:
    int m_fd { -1 };
};

// Polls a non-blocking socket until it answers something other than WouldBlock, for about 5
// seconds at most; after that the last WouldBlock is returned. On a blocking socket Receive could
// wait past that limit.
SocketResult ReceiveWithin(PosixSockets& sockets, SocketHandle socket, void* data, int32_t capacity)
{
    auto start = std::chrono::steady_clock::now();
    SocketResult result;
    do {
        result = sockets.Receive(socket, data, capacity);
        if (result.status != SocketStatus::WouldBlock)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (std::chrono::steady_clock::now() - start < std::chrono::seconds(5));
    return result;
}

TEST(PosixSockets, ResolvesDottedAddressesAndTheLocalName)
{
    PosixSockets sockets;
    uint32_t address = 0;
    ASSERT_TRUE(sockets.Resolve("127.0.0.1", address));
    // The address is in host byte order, with its first number, 127 or 0x7F, in the top byte.
    EXPECT_EQ(address, 0x7F000001u);
    EXPECT_FALSE(sockets.Resolve(nullptr, address));
}

TEST(PosixSockets, TalksToAPeerAndSeesItClose)
{
    PosixSockets sockets;
    Listener listener;
    SocketHandle socket = sockets.CreateStream();
    ASSERT_TRUE(socket);
    ASSERT_EQ(sockets.Connect(socket, { 0x7F000001, listener.port }), SocketStatus::Done);
    // Switched after connecting, so that Connect ends with Done and not InProgress.
    ASSERT_TRUE(sockets.SetNonBlocking(socket));
    listener.Accept();

    char buffer[16];
    EXPECT_EQ(sockets.Receive(socket, buffer, sizeof(buffer)).status, SocketStatus::WouldBlock);
    SocketResult sent = sockets.Send(socket, "ping", 4);
    EXPECT_EQ(sent.status, SocketStatus::Done);
    EXPECT_EQ(sent.count, 4);
    EXPECT_EQ(recv(listener.peer, buffer, sizeof(buffer), 0), 4);

    ASSERT_EQ(send(listener.peer, "pong", 4, 0), 4);
    SocketResult received = ReceiveWithin(sockets, socket, buffer, sizeof(buffer));
    EXPECT_EQ(received.status, SocketStatus::Done);
    EXPECT_EQ(std::string(buffer, size_t(received.count)), "pong");

    close(listener.peer);
    // Marked as closed, or the destructor would close it a second time.
    listener.peer = -1;
    received = ReceiveWithin(sockets, socket, buffer, sizeof(buffer));
    EXPECT_EQ(received.status, SocketStatus::Done);
    EXPECT_EQ(received.count, 0);
    EXPECT_EQ(sockets.ShutdownAndClose(socket), 0);
}

TEST(PosixSockets, SendingToAResetPeerFailsWithoutASignal)
{
    PosixSockets sockets;
    Listener listener;
    SocketHandle socket = sockets.CreateStream();
    ASSERT_EQ(sockets.Connect(socket, { 0x7F000001, listener.port }), SocketStatus::Done);
    listener.Accept();
    // Lingering for 0 seconds makes close send a reset instead of an orderly end.
    linger abortive { 1, 0 };
    setsockopt(listener.peer, SOL_SOCKET, SO_LINGER, &abortive, sizeof(abortive));
    close(listener.peer);
    listener.peer = -1;
    SocketStatus status = SocketStatus::Done;
    // The first sends can succeed before the reset is seen, so the loop goes on until one fails. A
    // SIGPIPE would by default end the whole test program here.
    for (int i = 0; i < 100 && status == SocketStatus::Done; ++i) {
        status = sockets.Send(socket, "x", 1).status;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(status, SocketStatus::Failed);
    sockets.ShutdownAndClose(socket);
}

TEST(PosixSockets, ANonBlockingConnectToAClosedPortFails)
{
    PosixSockets sockets;
    Listener listener;
    listener.CloseListener();
    SocketHandle socket = sockets.CreateStream();
    ASSERT_TRUE(sockets.SetNonBlocking(socket));
    SocketStatus status = sockets.Connect(socket, { 0x7F000001, listener.port });
    // The refusal may come back at once or only while polling; both are accepted.
    if (status == SocketStatus::InProgress) {
        ConnectReadiness readiness = ConnectReadiness::Pending;
        auto start = std::chrono::steady_clock::now();
        while (readiness == ConnectReadiness::Pending && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
            readiness = sockets.PollConnect(socket);
        EXPECT_EQ(readiness, ConnectReadiness::Failed);
    } else {
        EXPECT_EQ(status, SocketStatus::Failed);
    }
    sockets.ShutdownAndClose(socket);

    SocketHandle blocking = sockets.CreateStream();
    EXPECT_EQ(sockets.Connect(blocking, { 0x7F000001, listener.port }), SocketStatus::Failed);
    sockets.ShutdownAndClose(blocking);
}

TEST(PosixSockets, ClosingNoSocketAnswersMinusOne)
{
    PosixSockets sockets;
    EXPECT_EQ(sockets.ShutdownAndClose(SocketHandle {}), -1);
    char byte;
    EXPECT_EQ(sockets.Receive(SocketHandle {}, &byte, 1).status, SocketStatus::Failed);
}

TEST(FakeSockets, FeedsChunksAndEventsInOrder)
{
    FakeSockets sockets;
    SocketHandle socket = sockets.CreateStream();
    sockets.Feed({ 1, 2, 3 });
    sockets.FeedEvent(FakeSockets::InboundKind::WouldBlock);
    sockets.FeedEvent(FakeSockets::InboundKind::PeerClosed);
    uint8_t buffer[2];
    SocketResult first = sockets.Receive(socket, buffer, 2);
    // The chunk of 3 bytes comes out as 2 and then 1: a read does not run on into the next event.
    EXPECT_EQ(first.count, 2);
    SocketResult second = sockets.Receive(socket, buffer, 2);
    EXPECT_EQ(second.count, 1);
    EXPECT_EQ(buffer[0], 3);
    EXPECT_EQ(sockets.Receive(socket, buffer, 2).status, SocketStatus::WouldBlock);
    SocketResult closed = sockets.Receive(socket, buffer, 2);
    EXPECT_EQ(closed.status, SocketStatus::Done);
    EXPECT_EQ(closed.count, 0);

    sockets.Last().sendRoom = 3;
    // With room for 3 of 4 bytes, the caller has to send the rest again; outbound holds just what
    // was accepted.
    EXPECT_EQ(sockets.Send(socket, "abcd", 4).count, 3);
    EXPECT_EQ(sockets.Send(socket, "d", 1).status, SocketStatus::WouldBlock);
    EXPECT_EQ(sockets.Last().outbound, (std::vector<uint8_t> { 'a', 'b', 'c' }));
    EXPECT_EQ(sockets.ShutdownAndClose(socket), 0);
    // A second close of the same handle answers like closing no socket at all.
    EXPECT_EQ(sockets.ShutdownAndClose(socket), -1);
}

} // namespace
