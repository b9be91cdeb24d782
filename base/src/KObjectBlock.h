#pragma once
// Reading an object data block one entry at a time. The package loader uses
// it to load the objects that entries refer to before it applies those
// entries, one after the other instead of one inside the other, so a long
// chain of references needs no deeper stack than a single object.

#include "KArray.h"
#include "KString.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class KArchive;
class KArrayProperty;
class KObject;
class KProperty;
class KStoredLayout;
struct KStoredMember;

// The plain values of part of a block, left for another thread to apply:
// the entries from byte from up to byte to, the first of them the block's
// entry number entry, with remaining entries still to come as the block's
// count claims.
struct KBlockValues {
    KObject* object { nullptr };
    const uint8_t* data { nullptr };
    int32_t from { 0 };
    int32_t to { 0 };
    int32_t entry { 0 };
    int32_t remaining { 0 };
};

// A name or object reference entry of a block, as ListLinks meets it.
struct KBlockLink {
    const KStoredMember* member { nullptr };
    const char* text { nullptr };   // the whole text the entry holds
    int32_t length { 0 };
};

// The names and references ListLinks lists, in order: a buffer that keeps
// its room from block to block, appended to without a call, as each block
// lists a few.
class KBlockLinks {
public:
    KBlockLinks() = default;
    KBlockLinks(const KBlockLinks&) = delete;
    KBlockLinks& operator=(const KBlockLinks&) = delete;

    void clear() { m_end = m_links.get(); }
    size_t size() const { return size_t(m_end - m_links.get()); }
    bool empty() const { return m_end == m_links.get(); }
    const KBlockLink* begin() const { return m_links.get(); }
    const KBlockLink* end() const { return m_end; }
    const KBlockLink& operator[](size_t at) const { return m_links[at]; }

    void push_back(const KBlockLink& link)
    {
        if (m_end == m_limit)
            Grow();
        *m_end++ = link;
    }

private:
    void Grow()
    {
        size_t count = size();
        size_t room = std::max<size_t>(16, 2 * count);
        auto links = std::make_unique_for_overwrite<KBlockLink[]>(room);
        std::copy(m_links.get(), m_end, links.get());
        m_links = std::move(links);
        m_end = m_links.get() + count;
        m_limit = m_links.get() + room;
    }

    std::unique_ptr<KBlockLink[]> m_links;
    KBlockLink* m_end { nullptr };
    KBlockLink* m_limit { nullptr };
};

// Whether the texts' first length bytes are the same. Paths are mostly a
// few bytes: they are compared in place rather than by a call.
inline bool SamePathText(const char* a, const char* b, size_t length)
{
    auto load4 = [](const char* at) {
        uint32_t value;
        std::memcpy(&value, at, 4);
        return value;
    };
    auto load8 = [](const char* at) {
        uint64_t value;
        std::memcpy(&value, at, 8);
        return value;
    };
    // Two loads, which overlap when the text is shorter than both.
    if (length >= 4 && length <= 8)
        return load4(a) == load4(b) && load4(a + length - 4) == load4(b + length - 4);
    if (length > 8 && length <= 16)
        return load8(a) == load8(b) && load8(a + length - 8) == load8(b + length - 8);
    if (length > 16)
        return std::memcmp(a, b, length) == 0;
    for (size_t i = 0; i < length; ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

// The same for texts of any length: names are mostly some tens of bytes,
// compared in place rather than by a call.
inline bool SameText(const char* a, const char* b, size_t length)
{
    if (length <= 16)
        return SamePathText(a, b, length);
    auto load8 = [](const char* at) {
        uint64_t value;
        std::memcpy(&value, at, 8);
        return value;
    };
    for (size_t i = 0; i + 8 < length; i += 8) {
        if (load8(a + i) != load8(b + i))
            return false;
    }
    return load8(a + length - 8) == load8(b + length - 8);
}

// The paths met at each position of the last blocks of a layout, and what
// they named: blocks of one class mostly list the same paths, which a
// compare answers faster than a look-up. Readers of one thread may share
// them, so a path learnt by one is known to all.
class KKnownPaths {
public:
    struct Path {
        std::string text;
        const KStoredMember* member { nullptr };
        int32_t index { -1 };
    };
    // One entry of the blocks ListLinks has met, as it lies in them: the
    // bytes before its value (the path with its length, and the size when
    // the kind fixes it) and what applying it takes.
    struct Step {
        enum class Op : uint8_t { Raw, RawElement, Bool, BoolElement, String, StringElement, Count, Link };
        static constexpr int32_t kMostHead = 32;
        uint8_t head[kMostHead];
        int32_t headLength { 0 };
        // The value's size when the head holds it; -1 when the entry gives it.
        int32_t valueSize { -1 };
        Op op { Op::Raw };
        int32_t index { -1 };
        const KStoredMember* member { nullptr };
        // The run of steps from this one on whose heads fix their values'
        // sizes: how many, their bytes, and where this one's bytes start
        // in the layout's run pattern. Set by PlanRuns.
        int32_t runSteps { 0 };
        int32_t runBytes { 0 };
        int32_t patternAt { 0 };
        // For the first step of a run, its moves in the layout's: from,
        // and how many; -1 for other steps.
        int32_t movesAt { -1 };
        int32_t moveCount { 0 };
    };
    // What applying a run of steps comes to, worked out once: steps of one
    // kind one after the other go together, so a block is applied with few
    // choices rather than one for each entry.
    struct Move {
        enum class Op : uint8_t {
            Copy4,      // numbers copied to the object
            Elements4,  // numbers copied to an array's elements, those it has
            Count,      // an array's count
            Step,       // one step as ApplyFixed applies it
        };
        Op op { Op::Step };
        bool zeroing { false };     // Count: its elements are built by zeroing
        int32_t size { 0 };         // Count: the element's size
        int32_t offset { 0 };       // of the member in the object
        int32_t at { 0 };           // Count, Step: the value's place from the run's start
        int32_t step { 0 };         // Step: which
        int32_t pairsAt { 0 };      // Copy4, Elements4: the first pair
        int32_t pairCount { 0 };
        int32_t extent { 0 };       // Elements4: the bytes the array must have for all of them
        const KArrayProperty* array { nullptr };
    };
    // Where a copied value lies in the run and where it goes: in the object,
    // or in the array's bytes.
    struct Pair {
        int32_t at;
        int32_t to;
    };
    struct OfLayout {
        std::vector<Path> paths;
        // The entries of the last blocks ListLinks read whole, from the first
        // on: a block that lies as they do is read by comparing its heads.
        std::vector<Step> steps;
        // Whether the layout's values can be left to another thread: no
        // reference or name lies in an array, whose count the values set.
        bool splits { false };
        // The steps' bytes one after the other, with a mask that keeps their
        // heads and leaves out their values: a run of entries of fixed sizes
        // is checked in a few word compares rather than entry by entry.
        // Known while the steps are as PlanRuns last saw them.
        std::vector<uint8_t> pattern;
        std::vector<uint8_t> mask;
        std::vector<Move> moves;
        std::vector<Pair> pairs;
        bool runsKnown { false };

        void PlanRuns();
        void PlanMoves();

        // Forgets the paths of another layout.
        void Start(const KStoredLayout* layout);
    };

    // The paths known of the layout's blocks.
    OfLayout& Of(const KStoredLayout* layout);

private:
    std::unordered_map<const KStoredLayout*, OfLayout> m_layouts;
};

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
    // It keeps a pointer to its own known paths.
    KObjectBlockReader(const KObjectBlockReader&) = delete;
    KObjectBlockReader& operator=(const KObjectBlockReader&) = delete;
    // Known paths are kept in paths, shared with other readers of this
    // thread, instead of the reader's own, which keeps one layout only.
    void SharePaths(KKnownPaths& paths);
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

    // For a block read from memory, just restarted: from now on Advance
    // applies only its references and names, and leaves the plain values
    // (numbers, bools, strings, arrays of those) for TakeValues, as long as
    // every entry is one the class's layout knows whole. Nothing but this
    // object is touched by those values, and nothing outside the object's
    // own storage for them. A block that turns out otherwise applies what it
    // left and goes on whole, so the values come out as Advance alone gives.
    void SplitValues();
    // After Advance finished the block: the values it left, if any.
    [[nodiscard]] bool TakeValues(KBlockValues& values);
    // Applies here the values left so far, as if never left.
    void ApplyLeftValues();
    // Applies values another reader left; this reader only lends its path
    // cache. Touches nothing but the object.
    void ApplyValues(const KBlockValues& values);

    // For a block of the layout's class read from memory: appends its names
    // and references in stored order and applies nothing. True when a split
    // Advance would meet every entry whole and known to the layout, with
    // whole texts for names and references; the rest are plain values, which
    // ApplyValues applies. With an object given they are applied to it as
    // they are met, whatever the result.
    [[nodiscard]] bool ListLinks(const KStoredLayout* layout, const uint8_t* data, int32_t size,
                                 KBlockLinks& links, KObject* valuesTo = nullptr);

private:
    // One entry read through the archive.
    [[nodiscard]] bool AdvanceThroughArchive();
    // Applies one whole entry; false when it waits for its reference.
    [[nodiscard]] bool Apply(const char* path, int32_t pathLength, const uint8_t* value, int32_t size);
    [[nodiscard]] bool ApplyStored(const KStoredMember& member, int32_t index, const uint8_t* value, int32_t size);
    // The entries ApplyStored does not apply in place.
    [[nodiscard]] bool ApplyStoredOther(const KStoredMember& member, int32_t index, const uint8_t* value,
                                        int32_t size);
    [[nodiscard]] bool ApplyByPath(const char* path, int32_t pathLength, const uint8_t* value, int32_t size);
    [[nodiscard]] bool TakeReference(void* address, const uint8_t* value, int32_t size);
    // The layout's member for the path of the block's next entry.
    const KStoredMember* FindMember(const char* path, int32_t length, int32_t& index)
    {
        return FindMemberAt(size_t(m_entryNumber++), path, length, index);
    }
    const KStoredMember* FindMemberAt(size_t at, const char* path, int32_t length, int32_t& index)
    {
        const std::vector<KKnownPaths::Path>& paths = m_known->paths;
        if (at < paths.size()) {
            const KKnownPaths::Path& known = paths[at];
            if (known.text.size() == size_t(length) && SamePathText(known.text.data(), path, size_t(length))) {
                index = known.index;
                return known.member;
            }
        }
        // An index of its own for the call, so that the one above can stay
        // in a register.
        int32_t learnt = -1;
        const KStoredMember* member = LearnPath(at, path, length, learnt);
        index = learnt;
        return member;
    }
    const KStoredMember* LearnPath(size_t at, const char* path, int32_t length, int32_t& index);
    // A new block starts at its first entry; another layout's paths are
    // forgotten.
    void StartKnownPaths();
    // Paths of another layout are forgotten.
    void KnowLayout();
    // Applies one whole entry of a split block, or leaves it when it is a
    // plain value; start is where the entry begins.
    [[nodiscard]] bool AdvanceSplit(int32_t start, const char* path, int32_t pathLength, const uint8_t* value,
                                    int32_t size);
    // Values are left from the block's position on.
    void LeaveValuesFromHere();
    // Applies the values left before position and ends the split: the rest
    // of the block goes whole.
    void StopSplitting(int32_t position);

    // The paths known of the layout's blocks: the reader's own, or those of
    // the shared paths.
    KKnownPaths::OfLayout m_ownPaths;
    KKnownPaths* m_sharedPaths { nullptr };
    KKnownPaths::OfLayout* m_known { &m_ownPaths };
    const KStoredLayout* m_knownLayout { nullptr };
    int32_t m_entryNumber { 0 };
    // The values left, while the block is split.
    KBlockValues m_left;
    bool m_splitting { false };
    bool m_valuesLeft { false };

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
