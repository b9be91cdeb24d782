#pragma once
// TcpConnection: the client side of one TCP connection to a game server,
// with the game's framing.
//
// Nothing touches the socket outside Pump: Send only appends a finished
// frame to the send buffer, and Pump, run once a frame, completes a pending
// connect, writes what is pending, reads what has arrived and hands every
// complete incoming frame to OnMessage. At most one message 935 (units
// coming into view) is handled per pump, so a burst spreads over frames.
//
// Frames, both ways: a 16-bit little-endian length L whose two bytes are
// XORed with frame key bytes 0 and 1, then L bytes.
// - Client to server: the body enciphered in 8-byte blocks with the send
//   cipher; L is the body size rounded up to 8, the pad bytes are zero.
// - Server to client: the body, byte i XORed with frame key byte (i mod 8).
//
// The derived game connection overrides the handlers and holds the network
// lock around Send; the pump takes no lock. Everything runs on the main thread.

#include "KBlowfishCipher.h"
#include "KLog.h"
#include "NetKeys.h"
#include "NetMessage.h"
#include "PlatSockets.h"

#include <cstdint>
#include <utility>

// The connection's states. Default: TCP_Closed.
enum TcpState : int32_t {
    TCP_Closed = 0,
    TCP_Connecting = 1,
    TCP_Connected = 2,
    // The server ordered a change of server line; the next Connect ends it.
    TCP_LineChangeOrdered = 3,
};

// What carries out the change of server line: the game engine installs its
// step setter here. Null (the default) does nothing.
using KChangeLineStepFunction = void (*)(int32_t step);
void SetChangeLineStepFunction(KChangeLineStepFunction function);

// XORs byte i of the run with key byte (i mod 8), in place; answers length.
int32_t ScrambleBytes(uint8_t* data, int32_t length, const uint8_t (&frameKey)[8]);

// A count of bytes, read as 32 signed bits: past 4 GiB it wraps round
// instead of overflowing, as a connection that is not asked for a long time
// reaches it.
class NetByteCount {
public:
    void Add(int32_t bytes) { m_count += uint32_t(bytes); }
    // The count since the last take; then 0.
    int32_t Take() { return int32_t(std::exchange(m_count, 0u)); }

private:
    uint32_t m_count { 0 };
};

class TcpConnection {
public:
    static constexpr int32_t kBufferSize = 262144;
    // The largest body whose rounded length still fits 16 bits.
    static constexpr int32_t kMaxBodySize = 65528;
    // The id after which the pump stops cutting frames.
    static constexpr uint16_t kUnitsInViewId = 935;

    // Keys from the main configuration's [Net] section; when they are
    // missing the connection is keyed with zeros (and logs why).
    TcpConnection();
    explicit TcpConnection(const NetKeys& keys);
    virtual ~TcpConnection();

    TcpConnection(const TcpConnection&) = delete;
    TcpConnection& operator=(const TcpConnection&) = delete;

    /// \name Connecting
    // Drops whatever was unread or unsent, then connects to a host name or
    // dotted address. True when connected (state 2) or, non-blocking, under
    // way (state 1). On failure the state stays as it was.
    bool Connect(const char* host, int32_t port, bool blocking);
    // Shuts the socket down and closes it: the close's result, -1 without a
    // socket. The state is not changed.
    int32_t Close();

    /// \name Per frame
    virtual void Pump(float deltaTime);
    // Appends one frame. Dropped unless connected; a body over kMaxBodySize
    // is dropped with a log line; no room closes the connection.
    virtual void Send(NetMessage& message);

    /// \name State and statistics
    int32_t GetState() const { return m_state; }
    void SetState(int32_t state) { m_state = state; }
    // The 32-bit value the login messages carry; 0, and nothing changes it.
    int32_t LoginField() const { return m_loginField; }
    // Byte counts since the last take; taking resets them to 0.
    int32_t TakeReceivedByteCount();
    int32_t TakeSentByteCount();
    bool HasSocket() const { return bool(m_socket); }
    int32_t ReceiveCount() const { return m_receiveCount; }
    int32_t SendCount() const { return m_sendCount; }
    const uint8_t* ReceiveBuffer() const { return m_receiveBuffer; }
    const uint8_t* SendBuffer() const { return m_sendBuffer; }
    const plat::SocketAddress& Address() const { return m_address; }

protected:
    virtual void OnConnectFailed() { }
    virtual void OnMessage(NetMessageReader& reader) { }
    virtual void OnDisconnected() { }

private:
    void Disconnect();
    void WritePending();
    bool ReadArrived();
    void CutFrames();

    NetByteCount m_receivedByteCount;
    // A server can send bad frames as fast as it likes.
    KRepeatedLog m_droppedFrames;
    NetByteCount m_sentByteCount;
    int32_t m_state { TCP_Closed };
    int32_t m_loginField { 0 };
    plat::SocketAddress m_address;
    plat::SocketHandle m_socket;
    // Moves on with every Connect, so a handler that reconnects stops the
    // cutting of frames it has emptied.
    uint32_t m_connectSerial { 0 };
    uint8_t m_frameKey[8] {};
    KBlowfishCipher m_cipher;
    int32_t m_receiveCount { 0 };
    int32_t m_sendCount { 0 };
    uint8_t m_receiveBuffer[kBufferSize];
    uint8_t m_sendBuffer[kBufferSize];
};
