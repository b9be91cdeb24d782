#pragma once
// TCP client sockets, in place of the system's sockets library.
//
// Only what the game connection needs: resolve a host to one IPv4 address,
// a stream socket that is switched to non-blocking, connect (blocking or
// not), a zero-wait check of a pending connect, send, receive, shut down
// and close. Callers tell three kinds of failure apart: would-block,
// connect-in-progress and every other error.
//
// PosixSockets is the system's; sends never raise SIGPIPE. FakeSockets is
// the headless one: in-memory sockets fed from scripted chunks, with
// switches for each outcome, so partial frames, throttling and disconnects
// are deterministic. Real loopback sockets are for integration tests.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

namespace plat {

// A socket; the default handle is none.
struct SocketHandle {
    int32_t fd { -1 };
    explicit operator bool() const { return fd >= 0; }
    bool operator==(const SocketHandle&) const = default;
};

// An IPv4 address and port, both in host byte order.
struct SocketAddress {
    uint32_t host { 0 };
    uint16_t port { 0 };
};

// How an operation ended. Done carries a count (0 from Receive: the peer closed).
enum class SocketStatus { Done, WouldBlock, InProgress, Failed };

struct SocketResult {
    SocketStatus status { SocketStatus::Failed };
    int32_t count { 0 };
};

// A pending connect, asked without waiting.
enum class ConnectReadiness { Pending, Connected, Failed };

class SocketLayer {
public:
    virtual ~SocketLayer() = default;

    // Once per process: 0, or the system's error number.
    virtual int32_t Startup() = 0;
    virtual void Cleanup() = 0;

    // A host name or dotted IPv4 text to its first IPv4 address; false when
    // it cannot be resolved.
    virtual bool Resolve(const char* host, uint32_t& address) = 0;
    // None when the system refuses.
    virtual SocketHandle CreateStream() = 0;
    virtual bool SetNonBlocking(SocketHandle socket) = 0;
    // A blocking socket answers Done or Failed; a non-blocking one may also
    // answer InProgress.
    virtual SocketStatus Connect(SocketHandle socket, const SocketAddress& address) = 0;
    virtual ConnectReadiness PollConnect(SocketHandle socket) = 0;
    // Done with the bytes sent (possibly fewer), WouldBlock or Failed.
    virtual SocketResult Send(SocketHandle socket, const void* data, int32_t count) = 0;
    // Done with the bytes received (0: the peer closed), WouldBlock or Failed.
    virtual SocketResult Receive(SocketHandle socket, void* data, int32_t capacity) = 0;
    // Shuts both directions down, then closes: the close's result (0 on
    // success), -1 for no socket.
    virtual int32_t ShutdownAndClose(SocketHandle socket) = 0;
};

// The layer in use: the system's sockets until another is installed.
SocketLayer& Sockets();
// Installs a layer (null restores the system's); returns the old one.
std::unique_ptr<SocketLayer> InstallSockets(std::unique_ptr<SocketLayer> layer);

class PosixSockets final : public SocketLayer {
public:
    int32_t Startup() override { return 0; }
    void Cleanup() override { }
    bool Resolve(const char* host, uint32_t& address) override;
    SocketHandle CreateStream() override;
    bool SetNonBlocking(SocketHandle socket) override;
    SocketStatus Connect(SocketHandle socket, const SocketAddress& address) override;
    ConnectReadiness PollConnect(SocketHandle socket) override;
    SocketResult Send(SocketHandle socket, const void* data, int32_t count) override;
    SocketResult Receive(SocketHandle socket, void* data, int32_t capacity) override;
    int32_t ShutdownAndClose(SocketHandle socket) override;
};

// In-memory sockets. Every switch is public state that tests set; the
// socket a test talks to is usually the last one created (Last()).
class FakeSockets final : public SocketLayer {
public:
    // What Receive meets next: bytes, or one of the events.
    enum class InboundKind { Bytes, WouldBlock, PeerClosed, Reset };
    struct Inbound {
        InboundKind kind { InboundKind::Bytes };
        std::vector<uint8_t> bytes;
    };

    struct Socket {
        SocketAddress peer;
        bool nonBlocking { false };
        bool connected { false };
        bool closed { false };
        bool shutDown { false };
        // Receive takes from the front; an empty queue would block.
        std::deque<Inbound> inbound;
        // Everything Send accepted, in order.
        std::vector<uint8_t> outbound;
        // Bytes Send still accepts before it would block (-1: no limit).
        int32_t sendRoom { -1 };
        bool failSend { false };
        // What PollConnect answers while connecting.
        ConnectReadiness readiness { ConnectReadiness::Pending };
        int32_t receiveCalls { 0 };
        int32_t sendCalls { 0 };
    };

    // Switches for the next operations.
    int32_t startupError { 0 };
    bool failResolve { false };
    bool failCreate { false };
    // What Connect answers for a non-blocking socket (a blocking one gets
    // Done unless failConnect is set).
    SocketStatus nonBlockingConnect { SocketStatus::Done };
    bool failConnect { false };
    // The address Resolve answers (127.0.0.1).
    uint32_t resolvedAddress { 0x7F000001 };

    std::map<int32_t, Socket> sockets;
    int32_t lastSocket { -1 };
    int32_t closeCalls { 0 };

    Socket& Last() { return sockets.at(lastSocket); }
    // Queues inbound bytes or an event on the last socket.
    void Feed(std::vector<uint8_t> bytes) { Last().inbound.push_back({ InboundKind::Bytes, std::move(bytes) }); }
    void FeedEvent(InboundKind kind) { Last().inbound.push_back({ kind, {} }); }

    int32_t Startup() override { return startupError; }
    void Cleanup() override { }
    bool Resolve(const char* host, uint32_t& address) override;
    SocketHandle CreateStream() override;
    bool SetNonBlocking(SocketHandle socket) override;
    SocketStatus Connect(SocketHandle socket, const SocketAddress& address) override;
    ConnectReadiness PollConnect(SocketHandle socket) override;
    SocketResult Send(SocketHandle socket, const void* data, int32_t count) override;
    SocketResult Receive(SocketHandle socket, void* data, int32_t capacity) override;
    int32_t ShutdownAndClose(SocketHandle socket) override;

private:
    Socket* Find(SocketHandle socket);
    int32_t m_nextFd { 100 };
};

} // namespace plat
