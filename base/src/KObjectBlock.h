#pragma once
// Reading an object data block one entry at a time. The package loader uses
// it to load the objects that entries refer to before it applies those
// entries, one after the other instead of one inside the other, so a long
// chain of references needs no deeper stack than a single object.

#include "KArray.h"
#include "KString.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class KArchive;
class KObject;
class KProperty;
class KStoredLayout;
struct KStoredMember;

class KObjectBlockReader {
public:
    // Reads from the archive's position on; the archive outlives the reader.
    KObjectBlockReader(KObject* object, KArchive& archive);
    // The same, when the archive reads the given bytes from their start:
    // entries are then taken straight from memory.
    KObjectBlockReader(KObject* object, KArchive& archive, const uint8_t* data, int32_t size);
    // A reader with no block yet: Restart gives it one.
    explicit KObjectBlockReader(KArchive& archive)
        : m_archive(archive)
    {
    }
    // Starts on another object's block, which the archive reads from its
    // start; the reader's buffers are kept for it.
    void Restart(KObject* object, const uint8_t* data, int32_t size);

    // Applies entries in stored order. True when the block is done; false
    // when an object reference names an object that is not in memory: the
    // caller looks Reference() up (which may load it) and passes the result
    // to ApplyReference before advancing again.
    [[nodiscard]] bool Advance();
    const char* Reference() const { return m_reference.Text(); }
    int32_t ReferenceLength() const { return m_reference.Length(); }
    // From now on Advance stops at every reference other than "none", which
    // the caller then looks up itself (a package loader can answer from its
    // own index).
    void LeaveLookUpsToCaller() { m_callerLooksUp = true; }
    void ApplyReference(KObject* referenced);

private:
    // One entry read through the archive.
    [[nodiscard]] bool AdvanceThroughArchive();
    // Applies one whole entry; false when it waits for its reference.
    [[nodiscard]] bool Apply(const char* path, int32_t pathLength, const uint8_t* value, int32_t size);
    [[nodiscard]] bool ApplyStored(const KStoredMember& member, int32_t index, const uint8_t* value, int32_t size);
    [[nodiscard]] bool ApplyByPath(const char* path, int32_t pathLength, const uint8_t* value, int32_t size);
    [[nodiscard]] bool TakeReference(void* address, const uint8_t* value, int32_t size);
    // The layout's member for the path of the block's next entry.
    const KStoredMember* FindMember(const char* path, int32_t length, int32_t& index)
    {
        size_t at = size_t(m_entryNumber++);
        if (at < m_known.size()) {
            const KnownPath& known = m_known[at];
            if (known.path.size() == size_t(length) && std::memcmp(known.path.data(), path, size_t(length)) == 0) {
                index = known.index;
                return known.member;
            }
        }
        return LearnPath(at, path, length, index);
    }
    const KStoredMember* LearnPath(size_t at, const char* path, int32_t length, int32_t& index);
    // A new block starts at its first entry; another layout's paths are
    // forgotten.
    void StartKnownPaths();

    // The paths met at each position of the last blocks of this layout,
    // and what they named: blocks of one class mostly list the same paths,
    // which a compare answers faster than a look-up.
    struct KnownPath {
        std::string path;
        const KStoredMember* member { nullptr };
        int32_t index { -1 };
    };
    std::vector<KnownPath> m_known;
    const KStoredLayout* m_knownLayout { nullptr };
    int32_t m_entryNumber { 0 };

    KObject* m_object { nullptr };
    KArchive& m_archive;
    const KStoredLayout* m_layout { nullptr };
    // The bytes the archive reads, and the position in them; null when
    // entries go through the archive.
    const uint8_t* m_data { nullptr };
    int32_t m_size { 0 };
    int32_t m_position { 0 };
    int32_t m_remaining { 0 };
    KString m_path;
    KArray<uint8_t> m_bytes;
    KString m_reference;
    // The entry waiting for its reference.
    void* m_address { nullptr };
    bool m_readWhole { false };
    bool m_callerLooksUp { false };
};

// The data block as the walk over the class's descriptors writes it; objects
// write the same bytes faster when their class has a stored layout.
void WriteEntriesByWalk(KObject* object, KArchive& archive);
