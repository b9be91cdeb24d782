#include "LoopbackCodec.h"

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
        if (buffer.size() - offset - 2 < length)
            break;
        ClientFrame frame;
        frame.length = length;
        frame.body.assign(buffer.begin() + long(offset + 2), buffer.begin() + long(offset + 2 + length));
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

} // namespace loopback
