/*
 * Builds outgoing message bodies and reads received ones, both starting with a two-byte
 * little-endian id. Writing appends to a growing array, while reading copies from the caller's
 * buffer, which must outlive the reader.
 */
#include "NetMessage.h"

#include <cstring>

NetMessage::NetMessage(uint16_t id) : KArchive(false)
{
    uint8_t bytes[2] = { uint8_t(id), uint8_t(id >> 8) };
    m_bytes.InsertN(0, bytes, 2);
}

void NetMessage::Serialize(void* data, int32_t length)
{
    if (length > 0)
        m_bytes.InsertN(m_bytes.Count(), static_cast<const uint8_t*>(data), length);
}

NetMessageReader::NetMessageReader(const uint8_t* body, int32_t length) : KArchive(true), m_body(body)
{
    m_length = body && length > 0 ? length : 0;
    m_position = 2;
    if (m_length >= 2)
        m_id = uint16_t(body[0] | body[1] << 8);
    else
        m_overrun = true;
}

void NetMessageReader::Serialize(void* data, int32_t length)
{
    if (length <= 0)
        return;
    // Jumping to the end makes every later read fail too, even a smaller one that would have
    // fitted.
    if (m_position < 0 || int64_t(m_position) + length > m_length) {
        std::memset(data, 0, size_t(length));
        m_overrun = true;
        m_position = m_length;
        return;
    }
    std::memcpy(data, m_body + m_position, size_t(length));
    m_position += length;
}
