/*
 * Frames and unframes message bodies for the server side of the loopback tests and renders them
 * for logs. The directions differ: a frame to the client is only XORed with frameKey, while one
 * from the client has an XORed length and a Blowfish body. BodyWriter builds its wide integers
 * from narrower ones, and BodyReader takes them apart again. The log functions use that reader to
 * find the secret text and mask it.
 */
#include "LoopbackCodec.h"

#include "SecretRequests.h"

#include <cstdio>
#include <cstring>

namespace loopback {

BodyWriter& BodyWriter::u8(uint8_t value)
{
    m_bytes.push_back(value);
    return *this;
}

BodyWriter& BodyWriter::u16(uint16_t value)
{
    // Low byte first, so 0x1234 is stored as 34 12; u32 and u64 keep this order by writing their
    // low half first.
    u8(uint8_t(value));
    return u8(uint8_t(value >> 8));
}

BodyWriter& BodyWriter::u32(uint32_t value)
{
    u16(uint16_t(value));
    return u16(uint16_t(value >> 16));
}

BodyWriter& BodyWriter::u64(uint64_t value)
{
    u32(uint32_t(value));
    return u32(uint32_t(value >> 32));
}

BodyWriter& BodyWriter::f32(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return u32(bits);
}

BodyWriter& BodyWriter::str(const std::string& bytes)
{
    u16(uint16_t(bytes.size()));
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    return *this;
}

BodyWriter& BodyWriter::raw(const Bytes& bytes)
{
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    return *this;
}

uint64_t BodyReader::take(size_t width)
{
    // A failure is sticky: after one overrun even a read that would fit yields 0. The position
    // does not move, which keeps remaining() from wrapping below zero.
    if (!m_ok || remaining() < width) {
        m_ok = false;
        return 0;
    }
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i)
        value |= uint64_t(m_body[m_position + i]) << (8 * i);
    m_position += width;
    return value;
}

float BodyReader::f32()
{
    uint32_t bits = u32();
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

std::string BodyReader::str()
{
    size_t count = u16();
    if (!m_ok || remaining() < count) {
        m_ok = false;
        return {};
    }
    std::string text(m_body.begin() + long(m_position), m_body.begin() + long(m_position + count));
    m_position += count;
    return text;
}

Bytes EncodeServerFrame(const NetKeys& keys, const Bytes& body)
{
    Bytes frame;
    frame.push_back(uint8_t(body.size()) ^ keys.frameKey[0]);
    frame.push_back(uint8_t(body.size() >> 8) ^ keys.frameKey[1]);
    // The key index starts again at 0 for the body. The length counts the body alone, so a 6-byte
    // body gives an 8-byte frame.
    for (size_t i = 0; i < body.size(); ++i)
        frame.push_back(body[i] ^ keys.frameKey[i % 8]);
    return frame;
}

std::vector<ClientFrame> DecodeClientFrames(const NetKeys& keys, Bytes& buffer)
{
    KBlowfishCipher cipher(keys.cipherTable);
    (void)cipher.SetKey(keys.sendKey, 8);
    std::vector<ClientFrame> frames;
    size_t offset = 0;
    while (buffer.size() - offset >= 2) {
        uint16_t length = uint16_t((buffer[offset] ^ keys.frameKey[0]) | (buffer[offset + 1] ^ keys.frameKey[1]) << 8);
        // An incomplete frame leaves offset at its length bytes, so it stays in buffer for the
        // next call. With L=16, all 18 bytes must be there before it is taken.
        if (buffer.size() - offset - 2 < length)
            break;
        ClientFrame frame;
        frame.length = length;
        frame.body.assign(buffer.begin() + long(offset + 2), buffer.begin() + long(offset + 2 + length));
        // Blowfish works on 8-byte blocks, so a body of another length stays undeciphered; it is
        // still consumed and returned for the caller to report.
        frame.wellFormed = length != 0 && length % 8 == 0;
        if (frame.wellFormed)
            (void)cipher.Decrypt(frame.body.data(), length);
        frames.push_back(std::move(frame));
        offset += 2 + length;
    }
    buffer.erase(buffer.begin(), buffer.begin() + long(offset));
    return frames;
}

std::string ToHex(const Bytes& bytes)
{
    std::string text;
    char digits[4];
    for (uint8_t byte : bytes) {
        std::snprintf(digits, sizeof(digits), "%02X ", byte);
        text += digits;
    }
    if (!text.empty())
        text.pop_back();
    return text;
}

bool EndsInPad(const ClientFrame& frame, size_t position)
{
    // The size comparison must precede the subtraction, which would wrap for a position past the
    // end. With L=16, fields ending at 11 need 5 zero bytes, at 16 none, and at 8 they fail
    // because a whole block is left.
    if (!frame.wellFormed || position > frame.body.size() || frame.body.size() - position >= 8)
        return false;
    for (size_t i = position; i < frame.body.size(); ++i)
        if (frame.body[i] != 0)
            return false;
    return true;
}

int SecretTextNumber(uint16_t id, Direction direction)
{
    if (direction == Direction::ToServer)
        return id == 135 || id == 918 ? 1 : id == 1164 ? 2 : -1;
    return id == 680 ? 0 : -1;
}

ByteSpan SecretSpan(const Bytes& body, Direction direction)
{
    BodyReader reader(body);
    int textsBefore = SecretTextNumber(reader.id(), direction);
    if (textsBefore < 0 || body.size() <= 2)
        return {};
    for (int i = 0; i < textsBefore; ++i) {
        size_t from = reader.position();
        reader.str();
        if (!reader.ok())
            return { from, body.size() };
    }
    // begin lies before the count, so the secret's length is hidden too. In a 135 with user "ab"
    // and a 3-byte password, the user takes bytes 2 to 5 and the span is [6, 11).
    size_t begin = reader.position();
    reader.str();
    return { begin, reader.ok() ? reader.position() : body.size() };
}

std::string HexForLog(const Bytes& body, Direction direction)
{
    if (direction == Direction::ToServer)
        if (body.size() >= 2 && IsSecretRequest(BodyReader(body).id()))
            return BodyForTrace(body.data(), body.size());
    ByteSpan secret = SecretSpan(body, direction);
    if (secret.begin >= secret.end)
        return ToHex(body);
    std::string text = ToHex(Bytes(body.begin(), body.begin() + long(secret.begin)));
    text += text.empty() ? "***" : " ***";
    std::string after = ToHex(Bytes(body.begin() + long(secret.end), body.end()));
    return after.empty() ? text : text + " " + after;
}

std::string DescribeFrame(const ClientFrame& frame)
{
    return "frame L=" + std::to_string(frame.length) + " id=" + std::to_string(BodyReader(frame.body).id())
        + " bytes [" + HexForLog(frame.body, Direction::ToServer) + "]";
}

} // namespace loopback
