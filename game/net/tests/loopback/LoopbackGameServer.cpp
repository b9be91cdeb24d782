/*
 * Runs a game server without threads over loopback sockets and checks the frames its client sends.
 * step() does the receiving: it accepts, reads, cuts the bytes into frames and puts each one in
 * both m_received and its listener's pending queue. expect repeats step() through waitUntil, takes
 * frames from that queue and hands the right one to an Expectation, which compares fields as it
 * reads them. Writes go out through WriteAll, apart from the main loop of flood. Both directions
 * add to m_log, which failure messages quote. listen() must come before any use of a listener's
 * index.
 */
#include "LoopbackGameServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace loopback {

// m_reader refers to m_frame.body, not to the parameter, which has been moved from; this relies on
// m_frame being declared before m_reader.
Expectation::Expectation(ClientFrame frame, bool found, std::string context)
    : m_frame(std::move(frame)), m_reader(m_frame.body), m_found(found), m_context(std::move(context))
{
    // expect has already reported a missing or wrong frame, so starting as failed keeps the field
    // checks and the destructor quiet.
    if (!m_found)
        m_failed = true;
}

// When the result of expect is not kept, this runs at the end of the statement, after the chained
// checks. A forgotten field is caught here if it leaves 8 or more bytes or a non-zero one.
Expectation::~Expectation()
{
    if (m_failed)
        return;
    EXPECT_TRUE(EndsInPad(m_frame, m_reader.position()))
        << "fields end " << m_reader.remaining() << " bytes before the end of the last block"
        << ", not in a zero pad; " << DescribeFrame(m_frame) << "\n" << m_context;
}

void Expectation::Check(bool matched, const std::string& what)
{
    if (m_failed)
        return;
    // ok() is needed besides the match: a read past the end yields zeros, so expecting u32 0 there
    // would otherwise pass. The byte reported is the position after the read, so a wrong u32 at
    // byte 2 shows as byte 6.
    if (!matched || !m_reader.ok()) {
        m_failed = true;
        ADD_FAILURE() << "expected " << what << " at byte " << m_reader.position() << "; " << DescribeFrame(m_frame)
                      << "\n" << m_context;
    }
}

template <typename T>
Expectation& Expectation::Integer(T got, T value, const char* type)
{
    Check(got == value, std::string(type) + " " + std::to_string(value) + ", got " + std::to_string(got));
    return *this;
}

Expectation& Expectation::u8(uint8_t value)
{
    return Integer(m_reader.u8(), value, "u8");
}

Expectation& Expectation::u16(uint16_t value)
{
    return Integer(m_reader.u16(), value, "u16");
}

Expectation& Expectation::u32(uint32_t value)
{
    return Integer(m_reader.u32(), value, "u32");
}

Expectation& Expectation::f32(float value)
{
    float got = m_reader.f32();
    // Compares bits, so 0.0 and -0.0 differ and identical NaN patterns match. Values that differ
    // only in low bits can look alike in the message.
    Check(std::memcmp(&got, &value, 4) == 0, "f32 " + std::to_string(value) + ", got " + std::to_string(got));
    return *this;
}

Expectation& Expectation::str(const std::string& value)
{
    std::string got = m_reader.str();
    Check(got == value, "str \"" + value + "\", got \"" + got + "\"");
    return *this;
}

Expectation& Expectation::raw(const Bytes& value)
{
    Bytes got;
    for (size_t i = 0; i < value.size(); ++i)
        got.push_back(m_reader.u8());
    Check(got == value, "bytes [" + ToHex(value) + "], got [" + ToHex(got) + "]");
    return *this;
}

Expectation& Expectation::anyU8()
{
    m_reader.u8();
    // With true passed in, this fails only if the read ran past the end.
    Check(true, "any u8");
    return *this;
}

Expectation& Expectation::anyU32()
{
    m_reader.u32();
    Check(true, "any u32");
    return *this;
}

Expectation& Expectation::anyStr()
{
    m_reader.str();
    Check(true, "any str");
    return *this;
}

LoopbackGameServer::LoopbackGameServer(const NetKeys& keys) : m_keys(keys) { }

void LoopbackGameServer::Report(const std::string& message) const
{
    if (m_report)
        m_report(message);
    else
        ADD_FAILURE() << message;
}

LoopbackGameServer::~LoopbackGameServer()
{
    for (Listener& listener : m_listeners) {
        CloseClient(listener);
        if (listener.listenFd >= 0)
            ::close(listener.listenFd);
    }
}

int LoopbackGameServer::listen()
{
    Listener listener;
    listener.listenFd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port; getsockname below reads the choice back into
    // address.
    address.sin_port = 0;
    socklen_t size = sizeof(address);
    bool ok = listener.listenFd >= 0 && bind(listener.listenFd, reinterpret_cast<sockaddr*>(&address), size) == 0
        && ::listen(listener.listenFd, 8) == 0
        && getsockname(listener.listenFd, reinterpret_cast<sockaddr*>(&address), &size) == 0;
    if (!ok)
        Report(std::string("cannot listen on 127.0.0.1: ") + std::strerror(errno));
    listener.port = ntohs(address.sin_port);
    // Added even after a failure, so the returned index is valid for the other methods.
    m_listeners.push_back(std::move(listener));
    m_log += "listen on port " + std::to_string(m_listeners.back().port) + "\n";
    return int(m_listeners.size()) - 1;
}

uint16_t LoopbackGameServer::port(int listener) const
{
    return m_listeners.at(size_t(listener)).port;
}

bool LoopbackGameServer::connected(int listener) const
{
    return m_listeners.at(size_t(listener)).clientFd >= 0;
}

int LoopbackGameServer::accepted(int listener) const
{
    return m_listeners.at(size_t(listener)).accepted;
}

bool LoopbackGameServer::clientClosed(int listener) const
{
    return m_listeners.at(size_t(listener)).clientClosed;
}

// Drops a half-received frame with the connection, so the next client's bytes start at a frame
// boundary. pending is left alone: frames already decoded can still be taken.
void LoopbackGameServer::CloseClient(Listener& listener)
{
    if (listener.clientFd >= 0)
        ::close(listener.clientFd);
    listener.clientFd = -1;
    listener.inbound.clear();
}

void LoopbackGameServer::step()
{
    for (size_t index = 0; index < m_listeners.size(); ++index) {
        Listener& listener = m_listeners[index];
        int accepted = listener.listenFd < 0 ? -1
                                             : accept4(listener.listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (accepted >= 0) {
            // The newest client replaces the earlier one, whose unread bytes are lost.
            CloseClient(listener);
            listener.clientFd = accepted;
            ++listener.accepted;
            listener.clientClosed = false;
            m_log += "accepted a client on port " + std::to_string(listener.port) + "\n";
        }
        if (listener.clientFd < 0)
            continue;
        uint8_t chunk[65536];
        for (;;) {
            ssize_t count = recv(listener.clientFd, chunk, sizeof(chunk), 0);
            if (count > 0) {
                listener.inbound.insert(listener.inbound.end(), chunk, chunk + count);
                continue;
            }
            // EAGAIN and EINTR merely end the reading for this step; 0 bytes or another error
            // means the connection is over.
            if (count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                m_log += "the client went away\n";
                ::close(listener.clientFd);
                // inbound is kept here, unlike in CloseClient, so complete frames that came in
                // before the close are still decoded below.
                listener.clientFd = -1;
                listener.clientClosed = true;
            }
            break;
        }
        for (ClientFrame& frame : DecodeClientFrames(m_keys, listener.inbound)) {
            m_log += "C " + DescribeFrame(frame) + "\n";
            m_received.push_back(frame);
            // A well-formed frame has at least 8 bytes, so bytes 2 to 5, the float behind the id,
            // exist.
            if (m_echoKeepAlive && frame.wellFormed && BodyReader(frame.body).id() == 906)
                send(BodyWriter(1210).raw(Bytes(frame.body.begin() + 2, frame.body.begin() + 6)), int(index));
            // The move empties the frame, so it must follow the copy into m_received and the echo.
            listener.pending.push_back(std::move(frame));
        }
    }
}

bool LoopbackGameServer::waitUntil(const std::function<bool()>& done)
{
    auto start = std::chrono::steady_clock::now();
    for (int steps = 0; steps < m_limit.steps; ++steps) {
        step();
        // done is tested after the step and before the clock, so a condition met by the last step
        // still counts.
        if (done())
            return true;
        if (std::chrono::steady_clock::now() - start > m_limit.time)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

std::optional<ClientFrame> LoopbackGameServer::takeFrame(int listenerIndex)
{
    Listener& listener = m_listeners.at(size_t(listenerIndex));
    if (listener.pending.empty())
        return std::nullopt;
    ClientFrame frame = std::move(listener.pending.front());
    listener.pending.pop_front();
    return frame;
}

bool LoopbackGameServer::waitForClient(int listener)
{
    if (waitUntil([&] { return connected(listener); }))
        return true;
    Report("no client connected on port " + std::to_string(port(listener)) + "\n" + m_log);
    return false;
}

Expectation LoopbackGameServer::expect(uint16_t id, int listener)
{
    std::optional<ClientFrame> found;
    bool arrived = waitUntil([&] {
        while ((found = takeFrame(listener))) {
            uint16_t got = BodyReader(found->body).id();
            // An unexpected id other than 906 and 430 also ends the wait, so a wrong frame is
            // reported at once and not after the timeout. With 906, 430 and 135 pending,
            // expect(135) uses up all three and returns the last; expect(906) takes just the
            // first.
            if (got == id || (got != 906 && got != 430))
                return true;
        }
        return false;
    });
    if (!arrived) {
        Report("timed out waiting for a frame with id " + std::to_string(id) + "\n" + m_log);
        return Expectation(ClientFrame {}, false, m_log);
    }
    if (BodyReader(found->body).id() != id || !found->wellFormed) {
        Report("expected a frame with id " + std::to_string(id) + ", got " + DescribeFrame(*found) + "\n" + m_log);
        return Expectation(std::move(*found), false, m_log);
    }
    return Expectation(std::move(*found), true, m_log);
}

void LoopbackGameServer::WriteAll(Listener& listener, const Bytes& bytes)
{
    size_t written = 0;
    auto start = std::chrono::steady_clock::now();
    while (written < bytes.size() && listener.clientFd >= 0) {
        // The socket is non-blocking and may take only part of the bytes. MSG_NOSIGNAL makes a
        // write to a closed connection return an error instead of raising SIGPIPE, which by
        // default ends the process.
        ssize_t count = ::send(listener.clientFd, bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL);
        if (count > 0) {
            written += size_t(count);
            continue;
        }
        if (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            break;
        // The limit counts from the start of the whole write, but is tested only when a send made
        // no progress.
        if (std::chrono::steady_clock::now() - start > m_limit.time)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (written != bytes.size())
        Report("could not write to the client: " + std::to_string(written) + " of " + std::to_string(bytes.size())
               + " bytes written\n" + m_log);
}

void LoopbackGameServer::LogSent(const char* what, const Bytes& body)
{
    m_log += std::string("S ") + what + " L=" + std::to_string(body.size()) + " id=" + std::to_string(BodyReader(body).id())
        + " bytes [" + HexForLog(body, Direction::ToClient) + "]\n";
}

void LoopbackGameServer::send(const Bytes& body, int listener)
{
    sendFrames({ body }, listener);
}

void LoopbackGameServer::sendFrames(const std::vector<Bytes>& bodies, int listenerIndex)
{
    Listener& listener = m_listeners.at(size_t(listenerIndex));
    Bytes bytes;
    for (const Bytes& body : bodies) {
        LogSent("frame", body);
        Bytes frame = EncodeServerFrame(m_keys, body);
        bytes.insert(bytes.end(), frame.begin(), frame.end());
    }
    WriteAll(listener, bytes);
}

void LoopbackGameServer::sendSplit(const Bytes& body, const std::vector<size_t>& cuts,
                                   const std::function<void()>& between, int listenerIndex)
{
    Listener& listener = m_listeners.at(size_t(listenerIndex));
    LogSent("frame in chunks", body);
    Bytes frame = EncodeServerFrame(m_keys, body);
    size_t from = 0;
    // Cuts are offsets into the framed bytes, length included, in rising order and no larger than
    // the frame. A 6-byte body gives 8 bytes; cuts 1 and 5 send 1, 4 and 3 of them, the first
    // splitting the length itself. between must not open a listener, because growing m_listeners
    // can move the entry that listener refers to.
    for (size_t cut : cuts) {
        WriteAll(listener, Bytes(frame.begin() + long(from), frame.begin() + long(cut)));
        from = cut;
        if (between)
            between();
    }
    WriteAll(listener, Bytes(frame.begin() + long(from), frame.end()));
}

void LoopbackGameServer::sendRaw(const Bytes& bytes, int listener)
{
    m_log += "S raw [" + ToHex(bytes) + "]\n";
    WriteAll(m_listeners.at(size_t(listener)), bytes);
}

int64_t LoopbackGameServer::flood(std::chrono::milliseconds time, int listenerIndex)
{
    Listener& listener = m_listeners.at(size_t(listenerIndex));
    // An empty body leaves just the two length bytes, so chunk fills up with 32768 whole frames.
    Bytes one = EncodeServerFrame(m_keys, {});
    Bytes chunk;
    while (chunk.size() + one.size() <= 65536)
        chunk.insert(chunk.end(), one.begin(), one.end());
    int64_t bytes = 0;
    size_t from = 0;
    auto end = std::chrono::steady_clock::now() + time;
    while (listener.clientFd >= 0 && std::chrono::steady_clock::now() < end) {
        ssize_t count = ::send(listener.clientFd, chunk.data() + from, chunk.size() - from, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count > 0) {
            bytes += count;
            // Wraps to the start of chunk, which holds whole frames only, so the byte pattern
            // continues unbroken even after a partial send.
            from = (from + size_t(count)) % chunk.size();
            continue;
        }
        if (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            break;
        step();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // A frame cut in two at the end is finished, so the stream stays whole.
    size_t rest = (one.size() - from % one.size()) % one.size();
    if (rest > 0 && listener.clientFd >= 0)
        WriteAll(listener, Bytes(chunk.begin() + long(from), chunk.begin() + long(from + rest)));
    // After 7 bytes one more completes the last frame, and the count is 8 / 2 = 4.
    int64_t frames = (bytes + int64_t(rest)) / int64_t(one.size());
    m_log += "S flood of " + std::to_string(frames) + " empty frames\n";
    return frames;
}

void LoopbackGameServer::close(int listenerIndex)
{
    Listener& listener = m_listeners.at(size_t(listenerIndex));
    if (listener.clientFd >= 0)
        shutdown(listener.clientFd, SHUT_RDWR);
    CloseClient(listener);
    m_log += "closed the client\n";
}

void LoopbackGameServer::reset(int listenerIndex)
{
    Listener& listener = m_listeners.at(size_t(listenerIndex));
    if (listener.clientFd >= 0) {
        // Lingering switched on with a time of 0 makes closing discard unsent data and send a
        // reset instead of an orderly end. It must be set before CloseClient closes the socket.
        linger abortive { 1, 0 };
        setsockopt(listener.clientFd, SOL_SOCKET, SO_LINGER, &abortive, sizeof(abortive));
    }
    CloseClient(listener);
    m_log += "reset the client\n";
}

void LoopbackGameServer::refuse(int listenerIndex)
{
    Listener& listener = m_listeners.at(size_t(listenerIndex));
    CloseClient(listener);
    if (listener.listenFd >= 0)
        ::close(listener.listenFd);
    // The -1 makes step() skip the accept and the destructor skip the close. The entry stays in
    // the list, so other listeners keep their indices and port() still answers.
    listener.listenFd = -1;
    m_log += "stopped listening on port " + std::to_string(listener.port) + "\n";
}

// The order and widths of these calls are the wire layout, so reordering them changes the message.
// Without the name's bytes a record takes 80 bytes in the single form and 84 in the list form; a
// 4-byte name makes that 84 and 88. Fields are appended to body, so records can follow one
// another.
BodyWriter& writeCharacter(BodyWriter& body, const CharacterRecord& record, RecordForm form)
{
    body.u8(record.deleteFlag);
    if (form == RecordForm::List)
        body.u32(record.deleteTime);
    body.u8(record.renameFlag).str(record.name).u32(record.displayId).u32(record.hairId).u32(record.headId);
    body.u8(record.level).u8(record.professionId);
    for (uint8_t attribute : record.attributes)
        body.u8(attribute);
    body.u8(record.showFashion);
    for (uint32_t item : record.items)
        body.u32(item);
    return body.u32(record.selectStamp);
}

} // namespace loopback
