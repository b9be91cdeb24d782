/*
 * Runs one TCP connection that Pump drives: it finishes a pending connect, writes queued bytes,
 * reads what arrived and hands whole frames to OnMessage. A frame is a two-byte body length
 * followed by the body. Outgoing bodies are enciphered and only their length is XORed with the
 * frame key, while incoming frames are XORed throughout and not deciphered. Send merely queues, so
 * nothing leaves until a later Pump.
 */
#include "TcpConnection.h"

#include "KLog.h"

#include <cstring>

namespace {

// Null until set; Pump then skips the step.
KChangeLineStepFunction g_changeLineStep = nullptr;

// The keys a default connection uses: the configured ones, or zeros.
NetKeys ConfiguredKeys()
{
    NetKeys keys;
    if (!LoadNetKeys(keys))
        LogLine("The connection has no [Net] keys: the server will not understand it");
    return keys;
}

} // namespace

void SetChangeLineStepFunction(KChangeLineStepFunction function)
{
    g_changeLineStep = function;
}

// XOR undoes itself, so the same call scrambles and restores. The key always starts at data[0], so
// a buffer must be handled in the same pieces both ways, unless they are cut at multiples of 8.
int32_t ScrambleBytes(uint8_t* data, int32_t length, const uint8_t (&frameKey)[8])
{
    // The key repeats every 8 bytes, so whole words take it at once.
    uint64_t key;
    std::memcpy(&key, frameKey, sizeof(key));
    int32_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t word;
        std::memcpy(&word, data + i, sizeof(word));
        word ^= key;
        std::memcpy(data + i, &word, sizeof(word));
    }
    // i is a multiple of 8 here, so the key starts over: of 11 bytes, the last three take key
    // bytes 0 to 2.
    for (; i < length; ++i)
        data[i] ^= frameKey[i & 7];
    return length;
}

TcpConnection::TcpConnection() : TcpConnection(ConfiguredKeys()) { }

TcpConnection::TcpConnection(const NetKeys& keys) : m_cipher(keys.cipherTable)
{
    std::memcpy(m_frameKey, keys.frameKey, sizeof(m_frameKey));
    (void)m_cipher.SetKey(keys.sendKey, int32_t(sizeof(keys.sendKey)));
}

TcpConnection::~TcpConnection()
{
    Close();
}

int32_t TcpConnection::Close()
{
    if (!m_socket)
        return -1;
    int32_t result = plat::Sockets().ShutdownAndClose(m_socket);
    m_socket = {};
    return result;
}

bool TcpConnection::Connect(const char* host, int32_t port, bool blocking)
{
    Close();
    m_receiveCount = 0;
    m_sendCount = 0;
    // Tells CutFrames that a handler connected again while it was walking the buffer.
    ++m_connectSerial;

    plat::SocketLayer& sockets = plat::Sockets();
    uint32_t address = 0;
    if (!sockets.Resolve(host, address))
        return false;
    m_address = { address, uint16_t(port) };
    m_socket = sockets.CreateStream();
    if (!m_socket)
        return false;

    // The socket turns non-blocking only after the connect, so this call waits but later reads and
    // writes in Pump do not.
    if (blocking) {
        if (sockets.Connect(m_socket, m_address) != plat::SocketStatus::Done || !sockets.SetNonBlocking(m_socket)) {
            Close();
            return false;
        }
        m_state = TCP_Connected;
        return true;
    }

    plat::SocketStatus status = sockets.SetNonBlocking(m_socket) ? sockets.Connect(m_socket, m_address)
                                                                  : plat::SocketStatus::Failed;
    if (status == plat::SocketStatus::Done) {
        m_state = TCP_Connected;
        return true;
    }
    if (status == plat::SocketStatus::InProgress || status == plat::SocketStatus::WouldBlock) {
        m_state = TCP_Connecting;
        return true;
    }
    Close();
    OnConnectFailed();
    return false;
}

void TcpConnection::Disconnect()
{
    // The state changes before the hook runs, so an OnDisconnected that connects again keeps its
    // new state.
    m_state = TCP_Closed;
    Close();
    OnDisconnected();
}

void TcpConnection::Pump(float deltaTime)
{
    if (m_state == TCP_Connecting) {
        plat::ConnectReadiness readiness = plat::Sockets().PollConnect(m_socket);
        if (readiness == plat::ConnectReadiness::Failed) {
            m_state = TCP_Closed;
            Close();
            OnConnectFailed();
            return;
        }
        if (readiness == plat::ConnectReadiness::Connected)
            m_state = TCP_Connected;
    }

    if (m_state == TCP_Connected) {
        if (m_sendCount > 0) {
            WritePending();
            // WritePending disconnects on a send error, and there is then nothing to read.
            if (m_state != TCP_Connected)
                return;
        }
        if (!ReadArrived())
            return;
        CutFrames();
    }

    if (m_state == TCP_LineChangeOrdered && g_changeLineStep)
        g_changeLineStep(4);
}

void TcpConnection::WritePending()
{
    plat::SocketResult result = plat::Sockets().Send(m_socket, m_sendBuffer, m_sendCount);
    if (result.status == plat::SocketStatus::WouldBlock)
        return;
    if (result.status != plat::SocketStatus::Done) {
        Disconnect();
        return;
    }
    m_sentByteCount.Add(result.count);
    m_sendCount -= result.count;
    // The socket may take only part: if 60 of 100 bytes went out, the other 40 move to the front
    // for the next Pump.
    std::memmove(m_sendBuffer, m_sendBuffer + result.count, size_t(m_sendCount));
}

// False when the connection went down.
bool TcpConnection::ReadArrived()
{
    // NOTE: with a full buffer (frames held back behind 935s) a read of 0
    // bytes would look like the server closing, so it waits instead.
    int32_t room = kBufferSize - m_receiveCount;
    if (room <= 0)
        return true;
    plat::SocketResult result = plat::Sockets().Receive(m_socket, m_receiveBuffer + m_receiveCount, room);
    if (result.status == plat::SocketStatus::WouldBlock)
        return true;
    // A finished read of 0 bytes means the other side closed the connection.
    if (result.status != plat::SocketStatus::Done || result.count == 0) {
        Disconnect();
        return false;
    }
    m_receiveCount += result.count;
    m_receivedByteCount.Add(result.count);
    return true;
}

// Handles each complete frame in the buffer and keeps an incomplete tail for the next read. The
// reader points into the receive buffer, so a handler must not keep it after OnMessage returns.
void TcpConnection::CutFrames()
{
    uint32_t serial = m_connectSerial;
    int32_t offset = 0;
    while (m_receiveCount - offset >= 2) {
        uint8_t* frame = m_receiveBuffer + offset;
        int32_t length = int32_t(uint8_t(frame[0] ^ m_frameKey[0]) | uint8_t(frame[1] ^ m_frameKey[1]) << 8);
        // The length leaves out its own two bytes: a body of 4 needs 6 bytes buffered.
        if (m_receiveCount - offset - 2 < length)
            break;
        offset += 2 + length;
        if (length < 2) {
            m_droppedFrames.Line("Dropped an incoming frame of %d bytes: too short for a message id", length);
            continue;
        }
        uint8_t* body = frame + 2;
        ScrambleBytes(body, length, m_frameKey);
        NetMessageReader reader(body, length);
        OnMessage(reader);
        // A handler that connected again has emptied the buffer.
        if (serial != m_connectSerial)
            return;
        // Frames behind this message stay buffered until the next Pump.
        if (reader.Id() == kUnitsInViewId)
            break;
    }
    m_receiveCount -= offset;
    // Moves the unread rest to the front, so the next pass finds a length word at offset 0.
    std::memmove(m_receiveBuffer, m_receiveBuffer + offset, size_t(m_receiveCount));
}

void TcpConnection::Send(NetMessage& message)
{
    int32_t size = message.TotalSize();
    if (m_state != TCP_Connected)
        return;
    if (size > kMaxBodySize) {
        LogLine("Dropped outgoing message %d: its %d bytes do not fit one frame", int(message.Id()), size);
        return;
    }
    // The 10 covers the two length bytes and up to 7 bytes of padding. A queue this full means the
    // other side is not keeping up, and the connection is ended.
    if (m_sendCount + size + 10 >= kBufferSize) {
        Disconnect();
        return;
    }
    uint8_t* frame = m_sendBuffer + m_sendCount;
    uint8_t* body = frame + 2;
    std::memcpy(body, message.Data(), size_t(size));
    int32_t padded = (size + 7) & ~7;
    // Zeroes the padding before enciphering, so leftovers of earlier frames do not go out. A
    // 13-byte message gets 3 zero bytes and makes a frame of 2 + 16 = 18.
    std::memset(body + size, 0, size_t(padded - size));
    int32_t length = m_cipher.Encrypt(body, size);
    frame[0] = uint8_t(length);
    frame[1] = uint8_t(length >> 8);
    ScrambleBytes(frame, 2, m_frameKey);
    m_sendCount += length + 2;
}

// Counts raw bytes from the socket, length words and incomplete frames included.
int32_t TcpConnection::TakeReceivedByteCount()
{
    return m_receivedByteCount.Take();
}

// Counts what the socket accepted, not what Send queued.
int32_t TcpConnection::TakeSentByteCount()
{
    return m_sentByteCount.Take();
}
