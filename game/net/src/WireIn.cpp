/*
 * Reads little-endian numbers and texts from a received body, or skips bytes, checking each step
 * against what is left before touching the reader. A step that does not fit calls fail(); once
 * failed() holds, reads give zero or an empty text and skips do nothing.
 */
#include "WireIn.h"

#include <cstring>

float WireIn::f32()
{
    uint32_t bits = u32();
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

KString WireIn::str()
{
    uint16_t length = u16();
    if (failed())
        return {};
    if (length > remaining()) {
        fail();
        return {};
    }
    KString text;
    if (length != 0) {
        text.Allocate(length);
        m_reader.Serialize(text.Data(), length);
    }
    return text;
}

void WireIn::skip(int32_t count)
{
    if (count <= 0 || failed())
        return;
    if (count > remaining()) {
        fail();
        return;
    }
    m_reader.Seek(m_reader.Tell() + count);
}

int32_t WireIn::remaining() const
{
    if (failed())
        return 0;
    int32_t left = m_reader.TotalSize() - m_reader.Tell();
    return left > 0 ? left : 0;
}

int32_t WireIn::consumed() const
{
    int32_t read = m_reader.Tell() - 2;
    return read > 0 ? read : 0;
}

uint64_t WireIn::Take(int32_t width)
{
    if (failed() || width > remaining()) {
        fail();
        return 0;
    }
    uint8_t bytes[8] = {};
    m_reader.Serialize(bytes, width);
    uint64_t value = 0;
    // Goes from the last byte down, so the first one ends lowest: 34 12 gives 0x1234.
    for (int32_t i = width - 1; i >= 0; --i)
        value = value << 8 | bytes[i];
    return value;
}
