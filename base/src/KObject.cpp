#include "KObject.h"

#include "KArchive.h"
#include "KObjectBlock.h"
#include "KObjectManager.h"
#include "KName.h"
#include "KStoredLayout.h"
#include "KMemory.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

KClass& KObject::StaticClass()
{
    // Never destroyed: objects and other descriptors may use it until the
    // process ends.
    static KClass& descriptor =
        *new KClass("Base", "KObject", nullptr, int32_t(sizeof(KObject)), nullptr, &ConstructInPlace<KObject>);
    return descriptor;
}

void RegisterBaseClasses()
{
    KObject::StaticClass();
}

const char* KObject::GetLocalName() const
{
    const char* text = name.Text();
    const char* point = std::strchr(text, '.');
    return point ? point + 1 : text;
}

// ---------------------------------------------------------------------------
// The object data block

namespace {

// Reads one stored entry and nothing beyond it: a read past the entry's end
// gives zeros and is remembered.
class KEntryReader final : public KArchive {
public:
    KEntryReader(const uint8_t* data, int32_t count)
        : KArchive(true)
        , m_data(data)
        , m_count(count)
    {
    }

    void Serialize(void* data, int32_t length) override
    {
        if (length <= 0)
            return;
        int32_t available = m_count - m_position;
        int32_t taken = length < available ? length : available;
        if (taken > 0)
            MemCopy(data, m_data + m_position, size_t(taken));
        if (taken < length) {
            KMemSet(static_cast<uint8_t*>(data) + taken, 0, size_t(length - taken));
            m_overrun = true;
        }
        m_position += taken;
    }
    int32_t TotalSize() override { return m_count; }
    void Seek(int32_t position) override { m_position = position < 0 ? 0 : (position > m_count ? m_count : position); }

    // True when the value filled the entry exactly.
    bool ReadWhole() const { return !m_overrun && m_position == m_count; }

private:
    const uint8_t* m_data;
    int32_t m_count;
    bool m_overrun { false };
};

// Applies one stored entry, reading nothing beyond it; an entry whose bytes
// are not exactly one value of the property is skipped. The value is read
// once, into a scratch value that is taken only when it filled the entry, so
// a reference is looked up (and its package opened) only once.
void ApplyEntry(const KProperty* property, void* address, const uint8_t* bytes, int32_t count)
{
    const KValueProperty* value = property->AsValueProperty();
    if (!value || value->AsStructProperty())
        return;     // its members are entries of their own
    if (value->AsArrayProperty()) {
        // An array's entry is its 16-bit count, which resizes it in place.
        if (count != 2)
            return;
        KEntryReader reader(bytes, count);
        property->Serialize(reader, address);
        return;
    }
    // Most values are a few bytes: their scratch lives on the stack.
    alignas(16) uint8_t local[64];
    size_t scratchSize = size_t(property->ValueSize()) + 1;
    auto* scratch = scratchSize <= sizeof(local) ? local : static_cast<uint8_t*>(K_MALLOC(scratchSize));
    property->Construct(scratch);
    KEntryReader reader(bytes, count);
    property->Serialize(reader, scratch);
    if (reader.ReadWhole())
        property->CopyValue(address, scratch);
    property->Destruct(scratch);
    if (scratch != local)
        KFree(scratch);
}

uint16_t Read16(const uint8_t* at)
{
    return uint16_t(at[0] | (at[1] << 8));
}

// Whether an entry lies whole in the left bytes, with the lengths of its path
// and value.
bool WholeEntry(const uint8_t* at, int32_t left, int32_t& pathLength, int32_t& size)
{
    if (left < 4)
        return false;
    pathLength = Read16(at);
    if (left - 4 < pathLength)
        return false;
    size = Read16(at + 2 + pathLength);
    return left - 4 - pathLength >= size;
}

// The text of a string entry that is exactly its 16-bit length and bytes.
bool WholeText(const uint8_t* value, int32_t size, const char*& text, int32_t& length)
{
    if (size < 2 || Read16(value) != size - 2)
        return false;
    text = reinterpret_cast<const char*>(value + 2);
    length = size - 2;
    return true;
}

} // namespace

void WriteEntriesByWalk(KObject* object, KArchive& archive)
{
    KClass* cls = object->GetClass();
    bool haveDefaults = cls->defaults.Count() == cls->size;
    int32_t countPosition = archive.Tell();
    uint16_t count = 0;
    ArchiveU16(archive, count);

    KPropertyIterator walk(object, cls);
    KString path;
    while (walk.Next() && count < kMaxEntryCount) {
        const KProperty* property = walk.CurrentProperty();
        if (property->flags & PF_NotStored)
            continue;
        walk.CurrentPath(path);
        if (haveDefaults) {
            KResolvedProperty fallback = ResolvePropertyPath(cls->Defaults(), cls, path.Text(), false);
            if (fallback.found && property->IsEqual(walk.CurrentData(), fallback.address))
                continue;
        }
        int32_t entryPosition = archive.Tell();
        ArchiveString(archive, path);
        int32_t sizePosition = archive.Tell();
        uint16_t size = 0;
        ArchiveU16(archive, size);
        property->Serialize(archive, walk.CurrentData());
        int32_t end = archive.Tell();
        int32_t written = end - sizePosition - 2;
        if (written > kMaxEntrySize) {
            // A value its 16-bit size cannot describe is left out.
            archive.Seek(entryPosition);
            continue;
        }
        size = uint16_t(written);
        archive.Seek(sizePosition);
        ArchiveU16(archive, size);
        archive.Seek(end);
        ++count;
    }

    int32_t end = archive.Tell();
    archive.Seek(countPosition);
    ArchiveU16(archive, count);
    archive.Seek(end);
}

namespace {

void WriteEntries(KObject* object, KArchive& archive)
{
    KClass* cls = object->GetClass();
    const KStoredLayout* layout = KStoredLayout::Of(cls);
    if (!layout) {
        WriteEntriesByWalk(object, archive);
        return;
    }
    bool haveDefaults = cls->defaults.Count() == cls->size;
    const uint8_t* defaults = haveDefaults ? cls->Defaults() : nullptr;
    // A package's save gathers blocks in a block archive: written in place
    // there, the block is not copied once more.
    if (KBlockArchive* blocks = KBlockArchive::AtEndOf(archive)) {
        layout->Write(reinterpret_cast<const uint8_t*>(object), defaults, blocks->Bytes());
        blocks->Appended();
        return;
    }
    thread_local KBlockBytes block;
    block.Clear();
    layout->Write(reinterpret_cast<const uint8_t*>(object), defaults, block);
    archive.Serialize(const_cast<uint8_t*>(block.Data()), block.Size());
}

} // namespace

KObjectBlockReader::KObjectBlockReader(KObject* object, KArchive& archive)
    : m_object(object)
    , m_archive(archive)
    , m_layout(KStoredLayout::Of(object->GetClass()))
{
    uint16_t count = 0;
    ArchiveU16(archive, count);
    m_remaining = count;
    StartKnownPaths();
}

KObjectBlockReader::KObjectBlockReader(KObject* object, KArchive& archive, const uint8_t* data, int32_t size)
    : KObjectBlockReader(object, archive)
{
    m_data = data;
    m_size = size;
    m_position = archive.Tell();
}

void KObjectBlockReader::Restart(KObject* object, const uint8_t* data, int32_t size)
{
    m_object = object;
    m_layout = KStoredLayout::Of(object->GetClass());
    uint16_t count = 0;
    ArchiveU16(m_archive, count);
    m_remaining = count;
    m_data = data;
    m_size = size;
    m_position = m_archive.Tell();
    m_address = nullptr;
    m_readWhole = false;
    m_splitting = false;
    m_valuesLeft = false;
    StartKnownPaths();
}

// Numbers, alone or in arrays, are most entries: they are applied here,
// without a call.
inline bool KObjectBlockReader::ApplyStored(const KStoredMember& member, int32_t index, const uint8_t* value,
                                            int32_t size)
{
    if (member.kind != KStoredKind::Raw || (member.array && index < 0))
        return ApplyStoredOther(member, index, value, size);
    // Any other size is skipped.
    if (size != member.size)
        return true;
    auto* address = reinterpret_cast<uint8_t*>(m_object) + member.offset;
    if (member.array) {
        // The array's value is a byte array of whole elements.
        const auto& bytes = *reinterpret_cast<const KArray<uint8_t>*>(address);
        if (int64_t(index) * size + size > bytes.Count())
            return true;    // no such element: the path leads nowhere
        address = const_cast<uint8_t*>(bytes.Data()) + ptrdiff_t(index) * size;
    }
    if (size == 4)
        std::memcpy(address, value, 4);   // ints, floats and enumerations mostly
    else
        std::memcpy(address, value, size_t(size));
    return true;
}

inline bool KObjectBlockReader::Apply(const char* path, int32_t pathLength, const uint8_t* value, int32_t size)
{
    int32_t index = -1;
    const KStoredMember* member = m_layout ? FindMember(path, pathLength, index) : nullptr;
    if (member)
        return ApplyStored(*member, index, value, size);
    return ApplyByPath(path, pathLength, value, size);
}

bool KObjectBlockReader::Advance()
{
    if (!m_data) {
        while (m_remaining > 0 && !m_archive.AtEnd()) {
            if (!AdvanceThroughArchive())
                return false;
        }
        return true;
    }
    // The count is only what the block claims: once its bytes are used up no
    // further entry can follow, however many it announced.
    while (m_remaining > 0 && m_position < m_size) {
        const uint8_t* at = m_data + m_position;
        int32_t pathLength = 0;
        int32_t size = 0;
        if (!WholeEntry(at, m_size - m_position, pathLength, size)) {
            if (m_splitting)
                StopSplitting(m_position);
            // A damaged last entry reads as the archive reads it.
            m_archive.Seek(m_position);
            bool done = AdvanceThroughArchive();
            m_position = m_archive.Tell();
            if (!done)
                return false;
            continue;
        }
        --m_remaining;
        m_position += 4 + pathLength + size;
        const char* path = reinterpret_cast<const char*>(at + 2);
        const uint8_t* value = at + 4 + pathLength;
        if (m_splitting) {
            if (!AdvanceSplit(int32_t(at - m_data), path, pathLength, value, size))
                return false;
            continue;
        }
        if (!Apply(path, pathLength, value, size))
            return false;
    }
    return true;
}

namespace {

// A value another thread may apply: it writes only its own member.
bool IsPlainValue(const KStoredMember& member)
{
    return member.array || member.kind == KStoredKind::Raw || member.kind == KStoredKind::Bool
        || member.kind == KStoredKind::String;
}

} // namespace

bool KObjectBlockReader::AdvanceSplit(int32_t start, const char* path, int32_t pathLength, const uint8_t* value,
                                      int32_t size)
{
    int32_t index = -1;
    const KStoredMember* member = FindMember(path, pathLength, index);
    if (member) {
        if (IsPlainValue(*member)) {
            m_valuesLeft = true;
            return true;
        }
        const char* text = nullptr;
        int32_t length = 0;
        if (member->kind == KStoredKind::Object || WholeText(value, size, text, length))
            return ApplyStored(*member, index, value, size);
    }
    // Anything else may reach any member: the rest goes in stored order,
    // after the values left so far.
    StopSplitting(start);
    if (member)
        return ApplyStored(*member, index, value, size);
    return ApplyByPath(path, pathLength, value, size);
}

void KObjectBlockReader::SplitValues()
{
    if (!m_data || !m_known->splits)
        return;
    m_splitting = true;
    LeaveValuesFromHere();
}

void KObjectBlockReader::LeaveValuesFromHere()
{
    m_left.object = m_object;
    m_left.data = m_data;
    m_left.from = m_position;
    m_left.to = m_position;
    m_left.entry = m_entryNumber;
    m_left.remaining = m_remaining;
    m_valuesLeft = false;
}

void KObjectBlockReader::StopSplitting(int32_t position)
{
    if (m_valuesLeft) {
        m_left.to = position;
        ApplyValues(m_left);
    }
    m_splitting = false;
    m_valuesLeft = false;
}

bool KObjectBlockReader::TakeValues(KBlockValues& values)
{
    bool left = m_splitting && m_valuesLeft;
    if (left) {
        m_left.to = m_position;
        values = m_left;
    }
    m_splitting = false;
    m_valuesLeft = false;
    return left;
}

void KObjectBlockReader::ApplyLeftValues()
{
    if (!m_splitting)
        return;
    if (m_valuesLeft) {
        m_left.to = m_position;
        ApplyValues(m_left);
    }
    LeaveValuesFromHere();
}

void KObjectBlockReader::ApplyValues(const KBlockValues& values)
{
    m_object = values.object;
    m_layout = KStoredLayout::Of(m_object->GetClass());
    KnowLayout();
    // The entries were all read whole once already.
    int32_t position = values.from;
    int32_t remaining = values.remaining;
    size_t entry = size_t(values.entry);
    while (remaining > 0 && position < values.to) {
        const uint8_t* at = values.data + position;
        int32_t pathLength = Read16(at);
        int32_t size = Read16(at + 2 + pathLength);
        --remaining;
        position += 4 + pathLength + size;
        int32_t index = -1;
        const KStoredMember* member = FindMemberAt(entry++, reinterpret_cast<const char*>(at + 2), pathLength, index);
        if (member && IsPlainValue(*member))
            (void)ApplyStored(*member, index, at + 4 + pathLength, size);
    }
}

namespace {

// Whether the first length bytes (at least 3, at most kMostHead) are the
// same, in a few loads that overlap when the length is not theirs.
inline bool SameHead(const uint8_t* a, const uint8_t* b, int32_t length)
{
    auto load8 = [](const uint8_t* at) {
        uint64_t value;
        std::memcpy(&value, at, 8);
        return value;
    };
    if (length > 16) {
        return ((load8(a) ^ load8(b)) | (load8(a + 8) ^ load8(b + 8)) | (load8(a + length - 16) ^ load8(b + length - 16))
                | (load8(a + length - 8) ^ load8(b + length - 8)))
            == 0;
    }
    return SamePathText(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b), size_t(length));
}

// The step for an entry just read whole, as found for the layout; false
// when it is not one a step takes: a value of a size its kind does not
// have (which the reader skips), or a path too long for a head.
bool LearnStep(const uint8_t* at, int32_t pathLength, int32_t valueSize, const KStoredMember& member, int32_t index,
               KKnownPaths::Step& step)
{
    using Op = KKnownPaths::Step::Op;
    int32_t fixed = -1;
    if (member.array) {
        if (index < 0) {
            step.op = Op::Count;
            fixed = 2;
        } else if (member.kind == KStoredKind::Raw) {
            step.op = Op::RawElement;
            fixed = member.size;
        } else if (member.kind == KStoredKind::Bool) {
            step.op = Op::BoolElement;
            fixed = 1;
        } else if (member.kind == KStoredKind::String) {
            step.op = Op::StringElement;
        } else {
            return false;
        }
    } else if (member.kind == KStoredKind::Raw) {
        step.op = Op::Raw;
        fixed = member.size;
    } else if (member.kind == KStoredKind::Bool) {
        step.op = Op::Bool;
        fixed = 1;
    } else if (member.kind == KStoredKind::String) {
        step.op = Op::String;
    } else {
        step.op = Op::Link;
    }
    if (fixed >= 0 && fixed != valueSize)
        return false;
    int32_t headLength = 2 + pathLength + (fixed >= 0 ? 2 : 0);
    if (pathLength < 1 || headLength > KKnownPaths::Step::kMostHead)
        return false;
    std::memcpy(step.head, at, size_t(headLength));
    step.headLength = headLength;
    step.valueSize = fixed;
    step.index = index;
    step.member = &member;
    return true;
}

// The element's place in the array member of the object, or null when the
// array has no such element.
inline uint8_t* ElementOf(KObject* object, const KStoredMember& member, int32_t index)
{
    auto* address = reinterpret_cast<uint8_t*>(object) + member.offset;
    const auto& bytes = *reinterpret_cast<const KArray<uint8_t>*>(address);
    int32_t elementSize = member.size;
    if (elementSize <= 0 || int64_t(index) * elementSize + elementSize > bytes.Count())
        return nullptr;
    return const_cast<uint8_t*>(bytes.Data()) + ptrdiff_t(index) * elementSize;
}

// Whether the length bytes (at least 8) are the same where the mask's are
// set.
inline bool SameUnderMask(const uint8_t* a, const uint8_t* pattern, const uint8_t* mask, int32_t length)
{
    auto load8 = [](const uint8_t* at) {
        uint64_t value;
        std::memcpy(&value, at, 8);
        return value;
    };
#if defined(__SSE2__)
    // A run is some hundreds of bytes: three loads of 16 bytes for each 16
    // rather than of 8 (the loads were what the compare took).
    if (length >= 16) {
        auto load16 = [](const uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
        auto differs = [&](int32_t at) {
            return _mm_and_si128(_mm_xor_si128(load16(a + at), load16(pattern + at)), load16(mask + at));
        };
        __m128i differ = _mm_setzero_si128();
        int32_t at = 0;
        for (; at + 16 <= length; at += 16)
            differ = _mm_or_si128(differ, differs(at));
        if (at < length)
            differ = _mm_or_si128(differ, differs(length - 16));
        return _mm_movemask_epi8(_mm_cmpeq_epi8(differ, _mm_setzero_si128())) == 0xFFFF;
    }
#endif
    uint64_t differ = 0;
    int32_t at = 0;
    for (; at + 8 <= length; at += 8)
        differ |= (load8(a + at) ^ load8(pattern + at)) & load8(mask + at);
    if (at < length) {
        int32_t last = length - 8;
        differ |= (load8(a + last) ^ load8(pattern + last)) & load8(mask + last);
    }
    return differ == 0;
}

} // namespace

void KKnownPaths::OfLayout::PlanRuns()
{
    pattern.clear();
    mask.clear();
    for (Step& step : steps) {
        step.patternAt = int32_t(pattern.size());
        if (step.valueSize < 0)
            continue;
        pattern.insert(pattern.end(), step.head, step.head + step.headLength);
        mask.insert(mask.end(), size_t(step.headLength), uint8_t(0xFF));
        pattern.insert(pattern.end(), size_t(step.valueSize), uint8_t(0));
        mask.insert(mask.end(), size_t(step.valueSize), uint8_t(0));
    }
    for (size_t i = steps.size(); i-- > 0;) {
        Step& step = steps[i];
        step.runSteps = 0;
        step.runBytes = 0;
        if (step.valueSize < 0)
            continue;
        step.runSteps = 1;
        step.runBytes = step.headLength + step.valueSize;
        if (i + 1 < steps.size()) {
            step.runSteps += steps[i + 1].runSteps;
            step.runBytes += steps[i + 1].runBytes;
        }
    }
    PlanMoves();
    runsKnown = true;
}

void KKnownPaths::OfLayout::PlanMoves()
{
    using Op = Step::Op;
    moves.clear();
    pairs.clear();
    for (size_t i = 0; i < steps.size(); ++i) {
        Step& first = steps[i];
        first.movesAt = -1;
        first.moveCount = 0;
        // Only whole runs: a run entered part way goes step by step.
        if (first.runSteps < 2 || (i > 0 && steps[i - 1].valueSize >= 0))
            continue;
        first.movesAt = int32_t(moves.size());
        for (size_t j = i; j < i + size_t(first.runSteps); ++j) {
            const Step& step = steps[j];
            const KStoredMember& member = *step.member;
            int32_t at = step.patternAt - first.patternAt + step.headLength;
            Move* last = int32_t(moves.size()) > first.movesAt ? &moves.back() : nullptr;
            Move move;
            move.offset = member.offset;
            move.at = at;
            move.pairsAt = int32_t(pairs.size());
            // Numbers are 4 bytes; anything else goes as its step.
            if (step.op == Op::Raw && step.valueSize == 4) {
                move.op = Move::Op::Copy4;
                if (last && last->op == move.op) {
                    pairs.push_back({ at, member.offset });
                    ++last->pairCount;
                    continue;
                }
                pairs.push_back({ at, member.offset });
                move.pairCount = 1;
            } else if (step.op == Op::RawElement && member.size == 4 && step.index <= INT32_MAX / 4 - 1) {
                int32_t to = step.index * member.size;
                move.op = Move::Op::Elements4;
                if (last && last->op == move.op && last->offset == move.offset) {
                    pairs.push_back({ at, to });
                    ++last->pairCount;
                    last->extent = std::max(last->extent, to + member.size);
                    continue;
                }
                pairs.push_back({ at, to });
                move.pairCount = 1;
                move.extent = to + member.size;
            } else if (step.op == Op::Count && member.size > 0) {
                move.op = Move::Op::Count;
                move.size = member.size;
                move.array = member.array;
                move.zeroing = member.array->element->ConstructsByZeroing();
            } else {
                move.op = Move::Op::Step;
                move.step = int32_t(j);
            }
            moves.push_back(move);
        }
        first.moveCount = int32_t(moves.size()) - first.movesAt;
    }
}

namespace {

// Applies a step's plain value (a number, a bool, an array's count) as
// ApplyStored would; strings and links are the caller's.
inline void ApplyFixed(KObject* object, const KKnownPaths::Step& step, const uint8_t* value, int32_t valueSize)
{
    using Op = KKnownPaths::Step::Op;
    const KStoredMember& member = *step.member;
    auto* address = reinterpret_cast<uint8_t*>(object) + member.offset;
    switch (step.op) {
    case Op::Raw:
        if (valueSize == 4)
            std::memcpy(address, value, 4);
        else
            std::memcpy(address, value, size_t(valueSize));
        break;
    case Op::RawElement:
        if (uint8_t* element = ElementOf(object, member, step.index)) {
            if (valueSize == 4)
                std::memcpy(element, value, 4);
            else
                std::memcpy(element, value, size_t(valueSize));
        }
        break;
    case Op::Bool:
        *address = *value != 0;
        break;
    case Op::BoolElement:
        if (uint8_t* element = ElementOf(object, member, step.index))
            *element = *value != 0;
        break;
    case Op::Count:
        member.array->SetCount(address, Read16(value));
        break;
    case Op::String:
    case Op::StringElement:
    case Op::Link:
        break;
    }
}

// Applies a whole run of steps, as ApplyFixed applies each in turn; run is
// where the run's first entry lies in the block.
void ApplyMoves(KObject* object, const KKnownPaths::OfLayout& known, const KKnownPaths::Step& first,
                const uint8_t* run)
{
    using Move = KKnownPaths::Move;
    auto* base = reinterpret_cast<uint8_t*>(object);
    const Move* move = known.moves.data() + first.movesAt;
    const Move* end = move + first.moveCount;
    for (; move < end; ++move) {
        const KKnownPaths::Pair* pair = known.pairs.data() + move->pairsAt;
        const KKnownPaths::Pair* pairsEnd = pair + move->pairCount;
        switch (move->op) {
        case Move::Op::Copy4:
            for (; pair < pairsEnd; ++pair)
                std::memcpy(base + pair->to, run + pair->at, 4);
            break;
        case Move::Op::Elements4: {
            // The array's bytes are looked at once for all of them.
            auto& bytes = *reinterpret_cast<KArray<uint8_t>*>(base + move->offset);
            uint8_t* data = bytes.Data();
            int32_t have = bytes.Count();
            if (move->extent <= have) {
                for (; pair < pairsEnd; ++pair)
                    std::memcpy(data + pair->to, run + pair->at, 4);
                break;
            }
            // Some lie past its count: the path leads nowhere.
            for (; pair < pairsEnd; ++pair) {
                if (pair->to + 4 <= have)
                    std::memcpy(data + pair->to, run + pair->at, 4);
            }
            break;
        }
        case Move::Op::Count: {
            int32_t wanted = Read16(run + move->at);
            auto* address = base + move->offset;
            auto& bytes = *reinterpret_cast<KArray<uint8_t>*>(address);
            // A fresh object's array has no block yet: the one SetCount
            // would make, of exactly the count's zeroed elements.
            if (move->zeroing && bytes.Capacity() == 0) {
                if (wanted > 0) {
                    int32_t count = wanted * move->size;
                    bytes.Reserve(count);
                    std::memset(bytes.AddUninitialized(count), 0, size_t(count));
                }
                break;
            }
            move->array->SetCount(address, wanted);
            break;
        }
        case Move::Op::Step: {
            const KKnownPaths::Step& step = known.steps[size_t(move->step)];
            ApplyFixed(object, step, run + move->at, step.valueSize);
            break;
        }
        }
    }
}

} // namespace

bool KObjectBlockReader::ListLinks(const KStoredLayout* layout, const uint8_t* data, int32_t size,
                                   KBlockLinks& links, KObject* valuesTo)
{
    using Op = KKnownPaths::Step::Op;
    m_object = valuesTo;
    m_layout = layout;
    KnowLayout();
    if (!m_known->splits || size < 2)
        return false;
    KKnownPaths::OfLayout& known = *m_known;
    std::vector<KKnownPaths::Step>& steps = known.steps;
    if (!known.runsKnown)
        known.PlanRuns();
    int32_t remaining = Read16(data);
    int32_t position = 2;
    size_t entry = 0;
    while (remaining > 0 && position < size) {
        const uint8_t* at = data + position;
        int32_t left = size - position;
        // An entry as the last blocks had it at this place: its head says
        // what it is, and the value is applied as ApplyStored would.
        if (entry < steps.size()) {
            // Entries of fixed sizes as the last blocks had them, all at once.
            const KKnownPaths::Step& first = steps[entry];
            if (first.runSteps > 1 && known.runsKnown && remaining >= first.runSteps && left >= first.runBytes
                && first.runBytes >= 8
                && SameUnderMask(at, known.pattern.data() + first.patternAt, known.mask.data() + first.patternAt,
                                 first.runBytes)) {
                size_t end = entry + size_t(first.runSteps);
                if (valuesTo && first.movesAt >= 0) {
                    ApplyMoves(valuesTo, known, first, at);
                } else if (valuesTo) {
                    for (size_t i = entry; i < end; ++i) {
                        const KKnownPaths::Step& step = steps[i];
                        ApplyFixed(valuesTo, step, at + (step.patternAt - first.patternAt) + step.headLength,
                                   step.valueSize);
                    }
                }
                remaining -= first.runSteps;
                position += first.runBytes;
                entry = end;
                continue;
            }
            const KKnownPaths::Step& step = steps[entry];
            int32_t headLength = step.headLength;
            if (left >= headLength && SameHead(at, step.head, headLength)) {
                const uint8_t* value = at + headLength;
                int32_t valueSize = step.valueSize;
                if (valueSize < 0) {
                    if (left - headLength < 2)
                        return false;
                    valueSize = Read16(value);
                    value += 2;
                    if (left - headLength - 2 < valueSize)
                        return false;   // as WholeEntry finds it
                } else if (left - headLength < valueSize) {
                    return false;
                }
                --remaining;
                position = int32_t(value - data) + valueSize;
                ++entry;
                const KStoredMember& member = *step.member;
                if (step.op == Op::Link) {
                    KBlockLink link { &member, nullptr, 0 };
                    if (!WholeText(value, valueSize, link.text, link.length))
                        return false;
                    links.push_back(link);
                    continue;
                }
                if (!valuesTo)
                    continue;
                auto* address = reinterpret_cast<uint8_t*>(valuesTo) + member.offset;
                const char* text = nullptr;
                int32_t length = 0;
                switch (step.op) {
                case Op::String:
                    if (WholeText(value, valueSize, text, length))
                        reinterpret_cast<KString*>(address)->Assign(text, length);
                    break;
                case Op::StringElement:
                    if (uint8_t* element = ElementOf(valuesTo, member, step.index)) {
                        if (WholeText(value, valueSize, text, length))
                            reinterpret_cast<KString*>(element)->Assign(text, length);
                    }
                    break;
                default:
                    ApplyFixed(valuesTo, step, value, valueSize);
                    break;
                }
                continue;
            }
            // This block goes otherwise from here: its entries are learnt.
            steps.resize(entry);
            known.runsKnown = false;
        }
        int32_t pathLength = 0;
        int32_t valueSize = 0;
        if (!WholeEntry(at, left, pathLength, valueSize))
            return false;
        --remaining;
        position += 4 + pathLength + valueSize;
        int32_t index = -1;
        const KStoredMember* member = FindMemberAt(entry, reinterpret_cast<const char*>(at + 2), pathLength, index);
        if (!member)
            return false;
        if (entry == steps.size()) {
            KKnownPaths::Step step;
            if (LearnStep(at, pathLength, valueSize, *member, index, step)) {
                steps.push_back(step);
                known.runsKnown = false;
            }
        }
        ++entry;
        if (IsPlainValue(*member)) {
            if (valuesTo)
                (void)ApplyStored(*member, index, at + 4 + pathLength, valueSize);
            continue;
        }
        KBlockLink link { member, nullptr, 0 };
        if (!WholeText(at + 4 + pathLength, valueSize, link.text, link.length))
            return false;
        links.push_back(link);
    }
    return true;
}

bool KObjectBlockReader::AdvanceThroughArchive()
{
    --m_remaining;
    // The path as ArchiveString reads it, into buffers that are reused.
    uint16_t length = 0;
    ArchiveU16(m_archive, length);
    m_bytes.Resize(length);
    m_archive.Serialize(m_bytes.Data(), length);
    m_path.Assign(reinterpret_cast<const char*>(m_bytes.Data()), length);
    uint16_t size = 0;
    ArchiveU16(m_archive, size);
    m_bytes.Resize(size);
    m_archive.Serialize(m_bytes.Data(), size);
    return Apply(m_path.Text(), m_path.Length(), m_bytes.Data(), m_bytes.Count());
}

const KStoredMember* KObjectBlockReader::LearnPath(size_t at, const char* path, int32_t length, int32_t& index)
{
    constexpr size_t kMostKnown = 256;
    const KStoredMember* member = m_layout->Find(path, length, index);
    if (at < kMostKnown) {
        std::vector<KKnownPaths::Path>& paths = m_known->paths;
        if (at >= paths.size())
            paths.resize(at + 1);
        paths[at] = { std::string(path, size_t(length)), member, index };
    }
    return member;
}

void KObjectBlockReader::SharePaths(KKnownPaths& paths)
{
    m_sharedPaths = &paths;
    m_knownLayout = m_layout;
    m_known = &paths.Of(m_layout);
}

void KObjectBlockReader::StartKnownPaths()
{
    m_entryNumber = 0;
    KnowLayout();
}

void KObjectBlockReader::KnowLayout()
{
    if (m_knownLayout == m_layout)
        return;
    m_knownLayout = m_layout;
    if (m_sharedPaths) {
        m_known = &m_sharedPaths->Of(m_layout);
        return;
    }
    m_known = &m_ownPaths;
    m_ownPaths.Start(m_layout);
}

void KKnownPaths::OfLayout::Start(const KStoredLayout* layout)
{
    paths.clear();
    steps.clear();
    runsKnown = false;
    splits = layout != nullptr;
    if (!layout)
        return;
    for (const KStoredMember& member : layout->Members()) {
        if (member.array && (member.kind == KStoredKind::Name || member.kind == KStoredKind::Object))
            splits = false;
    }
}

KKnownPaths::OfLayout& KKnownPaths::Of(const KStoredLayout* layout)
{
    auto [at, added] = m_layouts.try_emplace(layout);
    if (added)
        at->second.Start(layout);
    return at->second;
}

bool KObjectBlockReader::ApplyStoredOther(const KStoredMember& member, int32_t index, const uint8_t* value, int32_t size)
{
    auto* address = reinterpret_cast<uint8_t*>(m_object) + member.offset;
    if (member.array) {
        // The array's own entry is its 16-bit count; any other size is
        // skipped.
        if (index < 0) {
            if (size == 2)
                member.array->SetCount(address, Read16(value));
            return true;
        }
        // The array's value is a byte array of whole elements.
        const auto& bytes = *reinterpret_cast<const KArray<uint8_t>*>(address);
        int32_t elementSize = member.size;   // the element's ValueSize
        if (elementSize <= 0 || int64_t(index) * elementSize + elementSize > bytes.Count())
            return true;    // no such element: the path leads nowhere
        address = const_cast<uint8_t*>(bytes.Data()) + ptrdiff_t(index) * elementSize;
    }
    const char* text = nullptr;
    int32_t length = 0;
    switch (member.kind) {
    case KStoredKind::Raw:
        if (size != member.size)
            return true;
        if (size == 4)
            std::memcpy(address, value, 4);   // ints, floats and enumerations mostly
        else
            std::memcpy(address, value, size_t(size));
        return true;
    case KStoredKind::Bool:
        if (size == 1)
            *address = *value != 0;
        return true;
    case KStoredKind::String:
        if (WholeText(value, size, text, length))
            reinterpret_cast<KString*>(address)->Assign(text, length);
        return true;
    case KStoredKind::Name:
        // A partly read name still enters the name table: leave that to the
        // descriptor.
        if (!WholeText(value, size, text, length)) {
            ApplyEntry(member.array ? member.array->element : member.property, address, value, size);
            return true;
        }
        m_path.Assign(text, length);
        *reinterpret_cast<KName*>(address) = KName::FromText(m_path.Text());
        return true;
    case KStoredKind::Object:
        return TakeReference(address, value, size);
    }
    return true;
}

bool KObjectBlockReader::ApplyByPath(const char* path, int32_t pathLength, const uint8_t* value, int32_t size)
{
    if (path != m_path.Text())
        m_path.Assign(path, pathLength);
    KResolvedProperty target = ResolvePropertyPath(m_object, m_object->GetClass(), m_path.Text(), false);
    if (!target.found)
        return true;
    const KValueProperty* property = target.property->AsValueProperty();
    if (!property || !property->AsObjectProperty()) {
        ApplyEntry(target.property, target.address, value, size);
        return true;
    }
    return TakeReference(target.address, value, size);
}

bool KObjectBlockReader::TakeReference(void* address, const uint8_t* value, int32_t size)
{
    // An object reference is its text alone (KObjectProperty::Serialize is
    // ArchiveObject): read it as that would, then look it up. A whole text
    // is taken straight into the reused string.
    const char* text = nullptr;
    int32_t length = 0;
    if (WholeText(value, size, text, length)) {
        m_reference.Assign(text, length);
        m_readWhole = true;
    } else {
        KEntryReader reader(value, size);
        ArchiveString(reader, m_reference);
        m_readWhole = reader.ReadWhole();
    }
    m_address = address;
    if (m_reference.Equals("none")) {
        ApplyReference(nullptr);
        return true;
    }
    if (m_callerLooksUp)
        return false;
    if (KObject* found = ObjectMap.FindValue(m_reference.Text())) {
        ApplyReference(found);
        return true;
    }
    return false;
}

void KObjectBlockReader::ApplyReference(KObject* referenced)
{
    if (m_readWhole)
        *static_cast<KObject**>(m_address) = referenced;
    m_address = nullptr;
}

void KObject::Serialize(KArchive& archive)
{
    if (!archive.IsLoading()) {
        WriteEntries(this, archive);
        return;
    }
    KObjectBlockReader reader(this, archive);
    while (!reader.Advance())
        reader.ApplyReference(FindObjectByPath(reader.Reference()));
}
