#pragma once
// LoopbackGameServer: the game server the tests talk to, over real TCP on
// 127.0.0.1 only. It has no thread: a test alternates the client's pump and
// the server's step(). Every wait is bounded in steps and wall time and a
// timeout fails the test with what was expected and what arrived.
//
// Each listener binds 127.0.0.1 port 0; the client that connects to it last
// is the one the server talks to through that listener.

#include "LoopbackCodec.h"

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace loopback {

class LoopbackGameServer;

// Checks one client frame field by field; when it goes out of scope it also
// checks that the fields ended inside the last block and the pad is zero.
class Expectation {
public:
    Expectation(ClientFrame frame, bool found, std::string context);
    Expectation(Expectation&&) = default;
    ~Expectation();

    Expectation& u8(uint8_t value);
    Expectation& u16(uint16_t value);
    Expectation& u32(uint32_t value);
    Expectation& f32(float value);
    Expectation& str(const std::string& value);
    Expectation& raw(const Bytes& value);
    Expectation& anyU8();
    Expectation& anyU32();
    Expectation& anyStr();

    const ClientFrame& frame() const { return m_frame; }

private:
    void Check(bool matched, const std::string& what);
    // Checks an integer field already read as got; type names it in a failure.
    template <typename T>
    Expectation& Integer(T got, T value, const char* type);

    ClientFrame m_frame;
    BodyReader m_reader;
    bool m_found;
    bool m_failed { false };
    std::string m_context;
};

// The system messages the server may send in any client state; combine them
// with send or sendFrames.
inline BodyWriter pingReply(float sentTime) { return std::move(BodyWriter(1210).f32(sentTime)); }
inline BodyWriter startPlayReports() { return BodyWriter(182); }
inline BodyWriter instanceServer(const std::string& host, uint16_t port)
{
    return std::move(BodyWriter(221).str(host).u16(port));
}
inline BodyWriter serverInt(uint32_t index, int32_t value) { return std::move(BodyWriter(1424).u32(index).i32(value)); }
inline BodyWriter serverFloat(uint32_t index, float value) { return std::move(BodyWriter(56).u32(index).f32(value)); }
inline BodyWriter serverString(uint32_t index, const std::string& text)
{
    return std::move(BodyWriter(647).u32(index).str(text));
}
// Ends the client at once with exit code 1.
inline BodyWriter forceQuit() { return BodyWriter(716); }
inline BodyWriter orderLineChange() { return BodyWriter(531); }

// The world server's answers to the world choice (391): the table key
// permutation (16 indices) and the table key bytes (four index, value pairs).
inline BodyWriter tableKeyPermutation(const Bytes& indices) { return std::move(BodyWriter(1111).u8s(indices)); }
inline BodyWriter tableKeyBytes(const std::vector<std::pair<uint8_t, uint8_t>>& pairs)
{
    BodyWriter body(1153);
    for (const auto& [index, value] : pairs)
        body.u8(index).u8(value);
    return body;
}

// The server's answers to the logins 135, 918 and 1164: acceptance (server
// time, an unused value), the refusal of a relogin and of a transfer login.
// The client's logins are checked with expect: 135 and 918 as
// str user, str password, u8 0, u32 0, str address (the resend of 918 stops
// before the address); 1164 as str unit name, str user, str password, u32 0.
inline BodyWriter loginAccepted(uint32_t serverTime, uint32_t unused)
{
    return std::move(BodyWriter(478).u32(serverTime).u32(unused));
}
inline BodyWriter reloginRefused() { return BodyWriter(893); }
inline BodyWriter transferRefused() { return BodyWriter(400); }

// A character as the server sends it. The list form (680) carries
// deleteTime behind deleteFlag; the single form (654, 139) does not.
struct CharacterRecord {
    uint8_t deleteFlag { 0 };
    uint32_t deleteTime { 0 };
    uint8_t renameFlag { 0 };
    std::string name;
    uint32_t displayId { 0 };
    uint32_t hairId { 0 };
    uint32_t headId { 0 };
    uint8_t level { 0 };
    uint8_t professionId { 0 };
    uint8_t attributes[5] {};
    uint8_t showFashion { 0 };
    // Hat, body, hand, foot, right tool, left tool, then the fashion body,
    // hat, hand, foot, glass, mouth and back.
    uint32_t items[13] {};
    uint32_t selectStamp { 0 };
};
enum class RecordForm { Single, List };
BodyWriter& writeCharacter(BodyWriter& body, const CharacterRecord& record, RecordForm form);

// The creation's answer to 164 (str name, u32 displayId, hairId, headId,
// u8 profession, u8 sex 1 male / 2 female, u8 month, day, constellation).
inline BodyWriter createCharRefused(uint8_t result) { return std::move(BodyWriter(139).u8(result)); }
inline BodyWriter createCharAccepted(const CharacterRecord& record)
{
    BodyWriter body(139);
    body.u8(0);
    writeCharacter(body, record, RecordForm::Single);
    return body;
}

// The character selection's messages. 680: the login text of a change of
// line, an unused u32, the credit and the list-form records.
inline BodyWriter characterList(const std::string& lineChangeLogin, uint32_t credit,
                                const std::vector<CharacterRecord>& records)
{
    BodyWriter body(680);
    body.str(lineChangeLogin).u32(0).u32(credit).u8(uint8_t(records.size()));
    for (const CharacterRecord& record : records)
        writeCharacter(body, record, RecordForm::List);
    return body;
}
inline BodyWriter characterUpdate(const CharacterRecord& record)
{
    BodyWriter body(654);
    writeCharacter(body, record, RecordForm::Single);
    return body;
}
// The chosen line is ready (after the 135 of a change of line).
inline BodyWriter lineReady() { return BodyWriter(614); }
// Answers to 713 (result, deletion time), 490 and a rename.
inline BodyWriter deleteReply(uint8_t result, uint32_t deleteTime)
{
    return std::move(BodyWriter(1289).u8(result).u32(deleteTime));
}
inline BodyWriter undeleteReply(uint8_t result) { return std::move(BodyWriter(1375).u8(result)); }
inline BodyWriter renameReply(const std::string& name, uint8_t result)
{
    return std::move(BodyWriter(1398).str(name).u8(result));
}
// The coming disconnect; reason 3 alone carries a value.
inline BodyWriter disconnectNotice(uint8_t reason, uint32_t value = 0)
{
    BodyWriter body(265);
    body.u8(reason);
    if (reason == 3)
        body.u32(value);
    return body;
}

class LoopbackGameServer {
public:
    explicit LoopbackGameServer(const NetKeys& keys);
    ~LoopbackGameServer();

    LoopbackGameServer(const LoopbackGameServer&) = delete;
    LoopbackGameServer& operator=(const LoopbackGameServer&) = delete;

    // How long one wait may take: a number of steps (1 ms apart) and a wall
    // time, whichever runs out first. The default suits lock-step tests.
    struct WaitLimit {
        int steps { 5000 };
        std::chrono::milliseconds time { 5000 };
    };
    void setWaitLimit(WaitLimit limit) { m_limit = limit; }
    // Where the server's own failures go (a listener that cannot be opened,
    // a write that stalls, a wait in vain): a test failure unless set.
    using FailureReport = std::function<void(const std::string&)>;
    void setFailureReport(FailureReport report) { m_report = std::move(report); }

    /// \name Listeners
    // Opens a listener on 127.0.0.1 port 0; answers its index.
    int listen();
    uint16_t port(int listener = 0) const;
    int listenerCount() const { return int(m_listeners.size()); }
    // Whether a client is connected through the listener.
    bool connected(int listener = 0) const;
    // How many clients the listener has accepted so far.
    int accepted(int listener = 0) const;
    // Whether the client last accepted through the listener closed or broke
    // the connection from its side (the server's close and reset are not).
    bool clientClosed(int listener = 0) const;

    /// \name Running
    // Accepts and reads what has arrived, once, without waiting.
    void step();
    // Steps until done answers true; false when the wait limit ran out.
    bool waitUntil(const std::function<bool()>& done);
    // Steps until a client connects through the listener; false on timeout.
    bool waitForClient(int listener = 0);
    // Waits for the next client frame with that id (keep-alive 906 and
    // play-time 430 are recorded and skipped unless expected).
    Expectation expect(uint16_t id, int listener = 0);
    // The oldest frame from the listener's client not yet taken (by expect
    // or here), without waiting.
    std::optional<ClientFrame> takeFrame(int listener = 0);
    // Every frame received so far, in order, skipped ones included.
    const std::vector<ClientFrame>& received() const { return m_received; }

    /// \name Writing to the client
    void send(const Bytes& body, int listener = 0);
    // Several frames in one write.
    void sendFrames(const std::vector<Bytes>& bodies, int listener = 0);
    // The frame in chunks ending at the cut offsets; between runs after each
    // chunk but the last (a client pump).
    void sendSplit(const Bytes& body, const std::vector<size_t>& cuts, const std::function<void()>& between,
                   int listener = 0);
    void sendRaw(const Bytes& bytes, int listener = 0);
    // Empty frames (too short for a message id) as fast as the client takes
    // them, for the time given, reading what arrives meanwhile; a hostile
    // server's flood. Answers how many went.
    int64_t flood(std::chrono::milliseconds time, int listener = 0);
    // From the next step on, answers each 906 with a 1210 carrying its float.
    void echoKeepAlive(bool on = true) { m_echoKeepAlive = on; }
    // Orderly close of the client connection, or an abortive one.
    void close(int listener = 0);
    void reset(int listener = 0);
    // Stops listening (the port is kept): connects to it are refused at once.
    void refuse(int listener = 0);

    // The whole conversation so far, for failure messages; one line a frame.
    // No line shows a login's password or token (see SecretSpan).
    const std::string& log() const { return m_log; }
    // Adds a line of the caller's to the log.
    void note(const std::string& line) { m_log += line + "\n"; }

private:
    struct Listener {
        int listenFd { -1 };
        uint16_t port { 0 };
        int clientFd { -1 };
        int accepted { 0 };
        bool clientClosed { false };
        Bytes inbound;
        std::deque<ClientFrame> pending;
    };

    void Report(const std::string& message) const;
    void LogSent(const char* what, const Bytes& body);
    void WriteAll(Listener& listener, const Bytes& bytes);
    void CloseClient(Listener& listener);

    NetKeys m_keys;
    WaitLimit m_limit;
    FailureReport m_report;
    bool m_echoKeepAlive { false };
    std::vector<Listener> m_listeners;
    std::vector<ClientFrame> m_received;
    std::string m_log;
};

} // namespace loopback
