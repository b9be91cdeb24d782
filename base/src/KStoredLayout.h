#pragma once
// The stored form of a class whose members are all plain values: numbers,
// bools, enumerations, strings, names, object references and arrays of
// those. It is worked out once per class, so an object data block is written
// from the members' offsets and read by looking its paths up in a table,
// instead of walking descriptors and following paths step by step. The bytes
// are exactly the ones the walk writes and the values exactly the ones it
// reads; classes with other members (structs, class references, arrays of
// arrays) keep the walk.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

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
};

// A block assembled in memory: only grows, reused from block to block.
class KBlockBytes {
public:
    void Clear() { m_size = 0; }
    const uint8_t* Data() const { return m_bytes.data(); }
    int32_t Size() const { return int32_t(m_size); }

    uint8_t* Append(size_t count)
    {
        if (m_size + count > m_bytes.size())
            m_bytes.resize(std::max(m_bytes.size() * 2, m_size + count + 256));
        uint8_t* at = m_bytes.data() + m_size;
        m_size += count;
        return at;
    }
    void Put16(size_t position, uint16_t value)
    {
        m_bytes[position] = uint8_t(value);
        m_bytes[position + 1] = uint8_t(value >> 8);
    }
    void Shorten(size_t size) { m_size = size; }

private:
    std::vector<uint8_t> m_bytes;
    size_t m_size { 0 };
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

private:
    const KStoredMember* FindExact(const char* path, int32_t length) const;

    std::vector<KStoredMember> m_members;      // in walk order
    std::vector<int32_t> m_slots;              // open addressing: member index + 1
    uint32_t m_mask { 0 };
};
