#pragma once
// WireIn: the only way a message handler reads a received body. Every read
// names its width; a read that does not fit in what is left of the body sets
// a sticky failed flag and yields 0 or an empty text, and no byte beyond the
// body is touched. A text's count is checked against what is left before the
// text is sized, so a hostile count allocates nothing.
//
// It lives, like the body it reads, only while the handler runs. Handlers
// read everything first and change the model only when nothing failed, so
// a message cut short is dropped whole.

#include "KString.h"
#include "NetMessage.h"

#include <cstdint>

class WireIn {
public:
    // Reads on behind the reader's position (just behind the id).
    explicit WireIn(NetMessageReader& reader) : m_reader(reader) { }
    WireIn(const WireIn&) = delete;
    WireIn& operator=(const WireIn&) = delete;

    /// \name Fields, little-endian
    uint8_t u8() { return uint8_t(Take(1)); }
    uint16_t u16() { return uint16_t(Take(2)); }
    uint32_t u32() { return uint32_t(Take(4)); }
    int32_t i32() { return int32_t(Take(4)); }
    uint64_t u64() { return Take(8); }
    // The 4 bytes of an IEEE single.
    float f32();
    // The 4 bytes as they are (a float's bits, flags).
    uint32_t bits32() { return u32(); }
    // A u16 byte count, then the bytes.
    KString str();
    // Reads and drops count bytes.
    void skip(int32_t count);

    /// \name State
    // Bytes of the body not yet read; 0 once failed.
    int32_t remaining() const;
    // Bytes read behind the id so far.
    int32_t consumed() const;
    // Some read did not fit: the message ended before its fields. The
    // reader's overrun flag is the one flag, so WireIns over one reader
    // and the record readers that read it directly agree.
    bool failed() const { return m_reader.HasOverrun(); }
    // Marks the message as cut short, e.g. a count that the rest of the
    // body cannot hold; every later read yields 0.
    void fail() { m_reader.MarkOverrun(); }

    // For the hand-written record readers that read the reader directly
    // (ReadItemInstance).
    NetMessageReader& reader() { return m_reader; }

private:
    // Up to 8 bytes as a little-endian number; 0 when they do not fit.
    uint64_t Take(int32_t width);

    NetMessageReader& m_reader;
};
