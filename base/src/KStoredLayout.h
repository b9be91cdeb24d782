#pragma once
// The stored form of a class whose members are all plain values: numbers,
// bools, enumerations, strings, names, object references and arrays of
// those. It is worked out once per class, so an object data block is written
// from the members' offsets and read by looking its paths up in a table,
// instead of walking descriptors and following paths step by step. The bytes
// are exactly the ones the walk writes and the values exactly the ones it
// reads; classes with other members (structs, class references, arrays of
// arrays) keep the walk.

#include "KArchive.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <typeinfo>
#include <vector>

// An object data block holds at most this many entries, each of at most
// this many bytes: the block's count and lengths are 16-bit.
constexpr int32_t kMaxEntryCount = 65535;
constexpr int32_t kMaxEntrySize = 65535;

class KArrayProperty;
class KClass;
class KProperty;

enum class KStoredKind : uint8_t {
    Raw,        // int, float, enumeration: the bytes as they lie
    Bool,       // one byte, read back as 0 or 1
    String,
    Name,
    Object,
};

struct KStoredMember {
    KStoredKind kind { KStoredKind::Raw };      // of the value, or of an array's elements
    int32_t size { 0 };                         // bytes of a Raw or Bool value
    int32_t offset { 0 };
    bool stored { true };                       // the value itself (an array: its count)
    bool elementsStored { true };
    const KProperty* property { nullptr };
    const KArrayProperty* array { nullptr };    // null for a single value
    std::string path;
    // Where the layout keeps the bytes written before a value: the stored
    // path (a single Raw or Bool value's size after it); for an array, the
    // element paths' text up to "[" without their length.
    int32_t head { 0 };
    int32_t headLength { 0 };
    // An array's: where the layout's heads of its first elements begin (see
    // KStoredLayout::ElementHead).
    int32_t elementHeads { 0 };
};

// A block assembled in memory: only grows, reused from block to block. Room
// for kSlack bytes always lies past what Append hands out, so that short
// copies may be done a whole register at a time.
class KBlockBytes {
public:
    static constexpr size_t kSlack = 64;

    void Clear() { m_size = 0; }
    const uint8_t* Data() const { return m_bytes.data(); }
    uint8_t* Data() { return m_bytes.data(); }
    int32_t Size() const { return int32_t(m_size); }

    uint8_t* Append(size_t count)
    {
        if (m_size + count + kSlack > m_bytes.size())
            Grow(count);
        uint8_t* at = m_bytes.data() + m_size;
        m_size += count;
        return at;
    }
    void Reserve(size_t count)
    {
        if (count + kSlack > m_bytes.size())
            m_bytes.resize(count + kSlack);
    }
    void Put16(size_t position, uint16_t value)
    {
        m_bytes[position] = uint8_t(value);
        m_bytes[position + 1] = uint8_t(value >> 8);
    }
    void Shorten(size_t size) { m_size = size; }

private:
    void Grow(size_t count) { m_bytes.resize(std::max(m_bytes.size() * 2, m_size + count + kSlack + 256)); }

    std::vector<uint8_t> m_bytes;
    size_t m_size { 0 };
};

// A memory archive for writing blocks one after another, which may be
// reused from block to block. An object written at its end with a stored
// layout goes straight into its bytes (see KObject::Serialize).
class KBlockArchive final : public KArchive {
public:
    KBlockArchive()
        : KArchive(false)
    {
    }

    void Serialize(void* data, int32_t length) override;
    int32_t TotalSize() override { return m_bytes.Size(); }
    // Seeking past the end fills the gap with zeros.
    void Seek(int32_t position) override;

    // The archive when it is a block archive standing at its end.
    static KBlockArchive* AtEndOf(KArchive& archive)
    {
        if (typeid(archive) != typeid(KBlockArchive))
            return nullptr;
        auto* blocks = static_cast<KBlockArchive*>(&archive);
        return blocks->m_position == blocks->m_bytes.Size() ? blocks : nullptr;
    }
    // For writing at the end; the position follows once done (Appended).
    KBlockBytes& Bytes() { return m_bytes; }
    void Appended() { m_position = m_bytes.Size(); }

    void Empty()
    {
        m_bytes.Clear();
        m_position = 0;
    }
    // Drops what lies after the position, as if it was never written.
    void CutAtPosition() { m_bytes.Shorten(size_t(m_position)); }
    void Reserve(int32_t count) { m_bytes.Reserve(size_t(count)); }
    uint8_t* Data() { return m_bytes.Data(); }

private:
    KBlockBytes m_bytes;
};

class KStoredLayout {
public:
    // The class's layout, worked out on first use; null when it has a member
    // the layout does not cover.
    static const KStoredLayout* Of(KClass* cls);

    // Appends the object's whole data block: the entry count, then each
    // stored value that differs from the defaults (every one without them).
    void Write(const uint8_t* object, const uint8_t* defaults, KBlockBytes& out) const;

    // The member a stored path names, with index the element an index path
    // names (-1 for the member itself); null for a path the layout does not
    // know, which the descriptors may still resolve.
    const KStoredMember* Find(const char* path, int32_t length, int32_t& index) const;

    // Asks for the memory a Write of the object will read: its values on the
    // heap first, then the names of the objects it refers to (which need
    // the referenced objects in the cache).
    void PrefetchValues(const uint8_t* object) const;
    void PrefetchReferenceNames(const uint8_t* object) const;

    const std::vector<KStoredMember>& Members() const { return m_members; }

    // Built by Of.
    explicit KStoredLayout(std::vector<KStoredMember> members);

    // The first elements of every array are written with heads worked out
    // once, as a single value's: the stored path "name[i]" and, for a Raw or
    // Bool element, its size.
    static constexpr int32_t kElementHeads = 32;
    struct ElementHead {
        int32_t head;
        int32_t length;
    };

private:
    const KStoredMember* FindExact(const char* path, int32_t length) const;
    // Appends a single value's head for path, padded; returns where it starts.
    int32_t AddValueHead(const KStoredMember& member, const std::string& path);

    std::vector<KStoredMember> m_members;      // in walk order
    std::vector<uint8_t> m_heads;              // each member's head, padded for whole-register copies
    std::vector<ElementHead> m_elementHeads;   // kElementHeads for each array
    // The members whose values lie elsewhere on the heap (arrays, strings,
    // references), and of those the single references, for the prefetches.
    std::vector<int32_t> m_pointing;
    std::vector<int32_t> m_referenceOffsets;
    std::vector<int32_t> m_slots;              // open addressing: member index + 1
    uint32_t m_mask { 0 };
};
