#pragma once
// The loopback game server's own codec. It shares nothing with the client's
// message path (no NetMessage, reader, scrambler or connection), so one
// shared mistake cannot make both sides agree; only the cipher is shared,
// and known-answer tests pin it.

#include "NetKeys.h"

#include <cstdint>
#include <string>
#include <vector>

namespace loopback {

using Bytes = std::vector<uint8_t>;

// Builds a body: the id, then fields little-endian; str is a u16 byte count
// and the bytes (GBK texts are written as byte escapes).
class BodyWriter {
public:
    explicit BodyWriter(uint16_t id) { u16(id); }

    BodyWriter& u8(uint8_t value);
    BodyWriter& u16(uint16_t value);
    BodyWriter& u32(uint32_t value);
    BodyWriter& i32(int32_t value) { return u32(uint32_t(value)); }
    BodyWriter& u64(uint64_t value);
    BodyWriter& f32(float value);
    BodyWriter& str(const std::string& bytes);
    BodyWriter& raw(const Bytes& bytes);
    BodyWriter& u8s(const Bytes& values) { return raw(values); }

    const Bytes& bytes() const { return m_bytes; }
    operator const Bytes&() const { return m_bytes; }

private:
    Bytes m_bytes;
};

// Reads a body from behind its id. A read past the end fails the reader
// (ok() false) and yields zeros.
class BodyReader {
public:
    explicit BodyReader(const Bytes& body) : m_body(body), m_position(body.size() >= 2 ? 2 : body.size()) { }

    uint16_t id() const { return m_body.size() >= 2 ? uint16_t(m_body[0] | m_body[1] << 8) : 0; }
    uint8_t u8() { return uint8_t(take(1)); }
    uint16_t u16() { return uint16_t(take(2)); }
    uint32_t u32() { return uint32_t(take(4)); }
    uint64_t u64() { return take(8); }
    float f32();
    std::string str();
    bool ok() const { return m_ok; }
    size_t position() const { return m_position; }
    size_t remaining() const { return m_body.size() - m_position; }

private:
    uint64_t take(size_t width);

    const Bytes& m_body;
    size_t m_position;
    bool m_ok { true };
};

// One frame server to client: scrambled length, scrambled body.
Bytes EncodeServerFrame(const NetKeys& keys, const Bytes& body);

// A frame as the server received it from the client.
struct ClientFrame {
    uint16_t length { 0 };  // the framed length L
    Bytes body;             // L deciphered bytes, pad included
    bool wellFormed { false }; // L a non-zero multiple of 8
};

// Cuts the complete client frames from the front of buffer (removing
// them) and deciphers each body.
std::vector<ClientFrame> DecodeClientFrames(const NetKeys& keys, Bytes& buffer);

std::string ToHex(const Bytes& bytes);

// Whether the bytes of the frame from position on are a valid pad: L a
// non-zero multiple of 8, fewer than 8 bytes left, all zero.
bool EndsInPad(const ClientFrame& frame, size_t position);

// Which way a body went.
enum class Direction { ToServer, ToClient };

// Bytes [begin, end) of a body; empty by default.
struct ByteSpan {
    size_t begin { 0 };
    size_t end { 0 };
    bool overlaps(size_t from, size_t to) const { return begin < end && from < end && begin < to; }
};

// The bytes of a body no log shows: the password or token string (count
// and bytes) of the logins 135 and 918 (the second text) and 1164 (the
// third), and the line change login of 680 (the first), which the client
// sends back as a password. A body too short to tell hides everything
// behind the id from the text on that cannot be read.
ByteSpan SecretSpan(const Bytes& body, Direction direction);
// Which text of such a body (0 the first) is the secret one; -1 for none.
int SecretTextNumber(uint16_t id, Direction direction);

// The body as hex for a log: the secret span as "***", and a secret
// request as its id and byte count only.
std::string HexForLog(const Bytes& body, Direction direction);
// A client frame for a log: "frame L=16 id=135 bytes [...]".
std::string DescribeFrame(const ClientFrame& frame);

} // namespace loopback
