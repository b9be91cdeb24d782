#pragma once
// Messages of the game server protocol. A body is a 16-bit message id
// (little-endian) followed by the fields that id defines, with no tags or
// padding; the frame around it carries the length.
//
// NetMessage is an outgoing body, built on the stack, written field by
// field with the archive operators, handed to the connection once and
// dropped. NetMessageReader is a read-only view of one received body; it
// points into the connection's buffer and is valid only while the handler
// that receives it runs, so handlers copy what they keep.

#include "KArchive.h"
#include "KArray.h"

#include <cstdint>

class NetMessage final : public KArchive {
public:
    // Holds exactly the two id bytes.
    explicit NetMessage(uint16_t id);

    // Appends; writing never fails.
    void Serialize(void* data, int32_t length) override;
    // The bytes written so far, id included.
    int32_t TotalSize() override { return m_bytes.Count(); }
    int32_t Tell() override { return 0; }
    void Seek(int32_t position) override { }

    const uint8_t* Data() const { return m_bytes.Data(); }
    uint16_t Id() const { return uint16_t(m_bytes[0] | m_bytes[1] << 8); }

private:
    KArray<uint8_t> m_bytes;
};

class NetMessageReader final : public KArchive {
public:
    // A view of length body bytes, the id included; reading starts behind
    // the id. A body shorter than its id reads as id 0 with nothing in it.
    NetMessageReader(const uint8_t* body, int32_t length);

    // Copies the next bytes out. A read that does not lie wholly inside
    // the body yields zeros, sets the overrun flag and leaves the position
    // at the end: nothing outside the body is ever touched.
    void Serialize(void* data, int32_t length) override;
    int32_t TotalSize() override { return m_length; }
    void Seek(int32_t position) override { m_position = position; }

    uint16_t Id() const { return m_id; }
    const uint8_t* Body() const { return m_body; }
    // True once a read asked for bytes beyond the body.
    bool HasOverrun() const { return m_overrun; }
    // Marks the body as ending before what its fields announce (a count
    // the rest cannot hold): overrun, and every later read yields zeros.
    void MarkOverrun()
    {
        m_overrun = true;
        m_position = m_length;
    }

private:
    const uint8_t* m_body { nullptr };
    int32_t m_length { 0 };
    uint16_t m_id { 0 };
    bool m_overrun { false };
};
