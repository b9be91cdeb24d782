#pragma once
// KArchive: the engine's one serialisation stream. A serialise routine calls
// the Archive* operators on its fields in order; whether that reads or writes
// depends only on the archive's loading flag, fixed at construction.
//
// Byte encoding: numbers little-endian with fixed widths, floats as their
// IEEE single-precision bit pattern, strings as a 16-bit length and the bytes
// (no terminator). Every operator makes exactly one Serialize call per field,
// except ArchiveString, which makes one more for a non-empty text.
//
// An archive belongs to one thread at a time and is deleted by its user.

#include <cstdint>

class KString;
class KName;
class KClass;
class KObject;

class KArchive {
public:
    virtual ~KArchive() = default;

    // Reads `length` bytes at the position into data, or writes them from
    // data at the position; advances the position. 0 transfers nothing.
    virtual void Serialize(void* data, int32_t length) = 0;
    // The size of the underlying data.
    virtual int32_t TotalSize() = 0;
    virtual int32_t Tell() { return m_position; }
    // Moves to an absolute position.
    virtual void Seek(int32_t position) = 0;
    // True when Tell is not -1 and not below TotalSize.
    virtual bool AtEnd();

    bool IsLoading() const { return m_loading; }

protected:
    explicit KArchive(bool loading) : m_loading(loading) { }

    bool m_loading { false };
    int32_t m_position { 0 };
};

// Measures what a sequence of operators would write: stores nothing, counts
// every byte. Seeks are ignored, so patches written after a seek back count
// again. Lives on its user's stack.
class KCountingArchive final : public KArchive {
public:
    KCountingArchive() : KArchive(false) { }

    void Serialize(void* data, int32_t length) override;
    int32_t TotalSize() override { return m_position; }
    void Seek(int32_t position) override { }
};

// The field operators. Each returns the archive so that calls chain.
KArchive& ArchiveU8(KArchive& archive, uint8_t& value);
KArchive& ArchiveU8(KArchive& archive, int8_t& value);
KArchive& ArchiveU8(KArchive& archive, char& value);
// Reads any non-zero byte as true.
KArchive& ArchiveU8(KArchive& archive, bool& value);
KArchive& ArchiveU16(KArchive& archive, uint16_t& value);
KArchive& ArchiveU16(KArchive& archive, int16_t& value);
KArchive& ArchiveU32(KArchive& archive, uint32_t& value);
KArchive& ArchiveU32(KArchive& archive, int32_t& value);
KArchive& ArchiveU32(KArchive& archive, float& value);
KArchive& ArchiveU64(KArchive& archive, uint64_t& value);
KArchive& ArchiveU64(KArchive& archive, int64_t& value);

// The longest text a 16-bit length can carry; a longer one is written cut
// to this many bytes, so the stream stays readable.
constexpr int32_t kMaxArchiveStringLength = 65535;

// Reading gives the string exactly n bytes of storage; n = 0 leaves it
// empty and unallocated.
KArchive& ArchiveString(KArchive& archive, KString& text);

// References travel as text through ArchiveString: a name as its text, a
// class as its registered name, an object as "package.object"; null (and an
// object outside any package) as "none". Reading resolves the text again.
// NOTE: these are defined beside the name table, the class registry and the
// object manager, which own the lookups; they are declared here so that every
// serialise routine finds all the operators in one place.
KArchive& ArchiveName(KArchive& archive, KName& name);
KArchive& ArchiveClass(KArchive& archive, KClass*& theClass);
KArchive& ArchiveObject(KArchive& archive, KObject*& object);
