#pragma once
// Reading an object data block one entry at a time. The package loader uses
// it to load the objects that entries refer to before it applies those
// entries, one after the other instead of one inside the other, so a long
// chain of references needs no deeper stack than a single object.

#include "KArray.h"
#include "KString.h"

#include <cstdint>

class KArchive;
class KObject;
class KProperty;

class KObjectBlockReader {
public:
    // Reads from the archive's position on; the archive outlives the reader.
    KObjectBlockReader(KObject* object, KArchive& archive);

    // Applies entries in stored order. True when the block is done; false
    // when an object reference names an object that is not in memory: the
    // caller looks Reference() up (which may load it) and passes the result
    // to ApplyReference before advancing again.
    [[nodiscard]] bool Advance();
    const char* Reference() const { return m_reference.Text(); }
    void ApplyReference(KObject* referenced);

private:
    KObject* m_object;
    KArchive& m_archive;
    int32_t m_remaining { 0 };
    KString m_path;
    KArray<uint8_t> m_bytes;
    KString m_reference;
    // The entry waiting for its reference.
    void* m_address { nullptr };
    bool m_readWhole { false };
};
