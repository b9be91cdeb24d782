// The file side of KPackage: reading, creating and saving package files and
// loading objects from them.

#include "KPackageFile.h"

#include "KArchive.h"
#include "KClass.h"
#include "KFileArchive.h"
#include "KFileHelpers.h"
#include "KLog.h"
#include "KObject.h"
#include "KObjectBlock.h"
#include "KObjectManager.h"
#include "KPackageSave.h"
#include "KPlatform.h"
#include "KStoredLayout.h"
#include "KWorkTeam.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <climits>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

KArray<KString> PackageDropList;
KString CheckReportText;

using PackageIndex = KMap<KString, PackageIndexEntry>;

namespace {

// The header text with its 16-bit length, then N: the header block starts here.
constexpr int32_t kHeaderBlockStart = 2 + 23 + 4;
// The smallest index entry: two empty texts, offset and size.
constexpr int32_t kMinIndexEntrySize = 2 + 2 + 4 + 4;

bool CanRead(KArchive& archive, int64_t count)
{
    return count >= 0 && int64_t(archive.Tell()) + count <= int64_t(archive.TotalSize());
}

// ArchiveString for reading, refusing a length that runs past the data.
bool ReadString(KArchive& archive, KString& text)
{
    uint16_t length = 0;
    if (!CanRead(archive, 2))
        return false;
    ArchiveU16(archive, length);
    if (!CanRead(archive, length))
        return false;
    text.Allocate(length);
    archive.Serialize(text.Data(), length);
    return true;
}

// Class names of an index, which come in runs of the same name: the last
// one is looked up once.
class IndexClassNames {
public:
    KClass* Find(const char* text, int32_t length)
    {
        if (m_known && length == m_name.Length() && SameText(text, m_name.Text(), size_t(length)))
            return m_class;
        m_name.Assign(text, length);
        m_class = FindClassByName(m_name.Text());
        m_known = true;
        return m_class;
    }

private:
    KString m_name;
    KClass* m_class { nullptr };
    bool m_known { false };
};

// The bucket hashes of an index's full names, which mostly begin with the
// same package part: its hash is worked out once and taken on from.
class IndexNameHashes {
public:
    // The text is the name's length bytes; the key's length ends at a zero
    // among them, as HashString's does.
    KMapKey KeyOf(const char* text, int32_t length)
    {
        if (m_length == 0 || length <= m_length || !SameText(text, m_prefix, size_t(m_length)))
            Learn(text, length);
        size_t rest = size_t(length - m_length);
        uint32_t hash = HashStringFrom(m_hash, text + m_length, rest);
        return KMapKey(text, size_t(m_length) + rest, hash);
    }

private:
    // The text up to its first point, when no zero comes before it.
    void Learn(const char* text, int32_t length)
    {
        int32_t point = 0;
        while (point < length && text[point] && text[point] != '.')
            ++point;
        m_length = point < length && text[point] == '.' ? point + 1 : 0;
        size_t hashed = size_t(m_length);
        m_hash = HashStringFrom(0, text, hashed);
        m_text.Assign(text, m_length);
        m_prefix = m_text.Text();
    }

    KString m_text;
    const char* m_prefix { "" };
    // 0 while no prefix is known.
    int32_t m_length { 0 };
    uint32_t m_hash { 0 };
};

enum class Fetch { Object, Values, Names };

void PrefetchEntry(const PackageIndexEntry& entry, Fetch what)
{
    KObject* object = entry.object;
    if (!object)
        return;
    if (what == Fetch::Object) {
        PrefetchEntryObject(entry);
        return;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(object);
    const KStoredLayout* layout = KStoredLayout::Of(object->GetClass());
    if (!layout)
        return;
    if (what == Fetch::Values)
        layout->PrefetchValues(bytes);
    else
        layout->PrefetchReferenceNames(bytes);
}

// From how many entries the one-thread save asks for objects ahead.
constexpr int32_t kPrefetchFrom = 2048;

// The entries of an index in its order, with the ones a few steps ahead at
// hand, so that their objects' memory is asked for before it is written.
class EntriesAhead {
public:
    static constexpr int32_t kReach = 24;

    explicit EntriesAhead(PackageIndex& index)
        : m_cursor(index.begin())
        , m_count(index.Count())
    {
    }

    int32_t Count() const { return m_count; }

    // Entry at, with every entry up to at + kReach taken from the index.
    PackageIndexEntry& At(int32_t at)
    {
        while (m_taken <= at + kReach && m_taken < m_count) {
            m_ring[m_taken & (kRing - 1)] = &m_cursor->value;
            ++m_cursor;
            ++m_taken;
        }
        return *m_ring[at & (kRing - 1)];
    }
    // An entry at most kReach after the last one asked for At; null past
    // the end.
    const PackageIndexEntry* Ahead(int32_t at) const { return at < m_taken ? m_ring[at & (kRing - 1)] : nullptr; }

private:
    static constexpr int32_t kRing = 32;
    static_assert(kRing > kReach);

    decltype(std::declval<PackageIndex&>().begin()) m_cursor;
    int32_t m_count;
    int32_t m_taken { 0 };
    PackageIndexEntry* m_ring[kRing] {};
};

// An entry's place before a save, given back when the new file cannot
// replace the old one.
using OldPlace = PackageSavePlace;

// The index's nodes in order: the map's own walk, or the list of them that
// a large save makes once, walked with the nodes ahead (and their names,
// when wanted) asked for from memory.
class IndexNodes {
public:
    IndexNodes(const PackageIndex& index, const std::vector<PackageIndexNode*>* nodes)
        : m_index(index)
        , m_nodes(nodes)
    {
    }

    // Calls visit(node) for each node until it returns false; false then.
    template <typename Visit>
    bool Each(bool withNames, Visit&& visit) const
    {
        if (!m_nodes) {
            for (const auto& node : m_index) {
                if (!visit(node))
                    return false;
            }
            return true;
        }
        constexpr size_t kNodesAhead = 16;
        constexpr size_t kNamesAhead = 8;
        const PackageIndexNode* const* nodes = m_nodes->data();
        size_t count = m_nodes->size();
        for (size_t i = 0; i < count; ++i) {
            if (i + kNodesAhead < count)
                PrefetchIndexNode(nodes[i + kNodesAhead]);
            if (withNames && i + kNamesAhead < count)
                __builtin_prefetch(nodes[i + kNamesAhead]->key.Text());
            if (!visit(*nodes[i]))
                return false;
        }
        return true;
    }

private:
    const PackageIndex& m_index;
    const std::vector<PackageIndexNode*>* m_nodes { nullptr };
};

void ComplementMultiplesOfFour(uint8_t* bytes, int32_t count)
{
    for (int32_t i = 0; i < count; i += 4)
        bytes[i] = uint8_t(~bytes[i]);
}

// ArchiveString's writing, without a copy of the text.
void WriteText(KArchive& archive, const char* text, int32_t length)
{
    uint16_t stored = uint16_t(length < kMaxArchiveStringLength ? length : kMaxArchiveStringLength);
    ArchiveU16(archive, stored);
    if (stored != 0)
        archive.Serialize(const_cast<char*>(text), stored);
}

int32_t StoredText(int32_t length)
{
    return length < kMaxArchiveStringLength ? length : kMaxArchiveStringLength;
}

int32_t StoredTextLength(int32_t length)
{
    return 2 + StoredText(length);
}

// The header block before its index entries: "ver", three values, the count.
constexpr int32_t kHeaderBlockFixedLength = 2 + 3 + 4 + 1 + 4 + 4;

const char* IndexClassName(const PackageIndexEntry& entry)
{
    return entry.cls ? entry.cls->name.Text() : "none";
}

// IndexClassName with its length; entries come in runs of one class.
class IndexClassTexts {
public:
    const char* Text(const PackageIndexEntry& entry, int32_t& length)
    {
        if (!m_known || entry.cls != m_class) {
            m_class = entry.cls;
            m_text = IndexClassName(entry);
            m_length = int32_t(std::strlen(m_text));
            m_known = true;
        }
        length = m_length;
        return m_text;
    }

private:
    const KClass* m_class { nullptr };
    const char* m_text { nullptr };
    int32_t m_length { 0 };
    bool m_known { false };
};

void Put16(uint8_t*& at, uint32_t value)
{
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
    at += 2;
}

void Put32(uint8_t*& at, uint32_t value)
{
    Put16(at, value & 0xFFFF);
    Put16(at, value >> 16);
}

void PutText(uint8_t*& at, const char* text, int32_t stored)
{
    Put16(at, uint32_t(stored));
    std::memcpy(at, text, size_t(stored));
    at += stored;
}

// Transforms the whole groups of four gathered (all of them once last) and
// writes them; the bytes of a group begun stay for the next round.
void FlushHeaderBytes(KArchive& file, KBlockBytes& bytes, bool last)
{
    int32_t count = last ? bytes.Size() : bytes.Size() & ~3;
    TransformPackageHeader(bytes.Data(), count);
    file.Serialize(bytes.Data(), count);
    int32_t rest = bytes.Size() - count;
    std::memmove(bytes.Data(), bytes.Data() + count, size_t(rest));
    bytes.Shorten(size_t(rest));
}

// What ArchivePackageIndex writes after the tag and the three values, for
// the entries in index order, transformed and written to the file a chunk
// at a time (the transform works on groups of four from the block's start).
void WriteHeaderBlock(KArchive& file, const PackageIndex& index, const IndexNodes& nodes, KBlockBytes& bytes)
{
    bytes.Clear();
    uint8_t* at = bytes.Append(kHeaderBlockFixedLength);
    float third = 0.5f;
    uint32_t thirdBits = 0;
    std::memcpy(&thirdBits, &third, 4);
    PutText(at, "ver", 3);
    Put32(at, 100);
    *at++ = 1;
    Put32(at, thirdBits);
    Put32(at, uint32_t(index.Count()));
    IndexClassTexts classes;
    nodes.Each(true, [&](const PackageIndexNode& node) {
        int32_t classLength = 0;
        const char* className = classes.Text(node.value, classLength);
        int32_t nameStored = StoredText(node.key.Length());
        int32_t classStored = StoredText(classLength);
        uint8_t* put = bytes.Append(size_t(2 + nameStored + 2 + classStored + 8));
        PutText(put, node.key.Text(), nameStored);
        PutText(put, className, classStored);
        Put32(put, uint32_t(node.value.offset));
        Put32(put, uint32_t(node.value.size));
        if (bytes.Size() >= PackageSaveChunk(file.Tell()))
            FlushHeaderBytes(file, bytes, false);
        return true;
    });
    FlushHeaderBytes(file, bytes, true);
}

bool ReadIndexBytes(const uint8_t* bytes, int32_t count, int32_t& position, PackageIndex& index, int32_t fileSize,
                    bool& withoutClass, KArray<PackageIndexEntry*>* order, KPageBuffer* names);
void UndoHeaderBlock(const uint8_t* from, uint8_t* bytes, int32_t count, PackageVersion version);

// The tag and the three values are read past; only the index counts.
bool ReadHeaderBlock(KMemoryReader& archive, const uint8_t* bytes, int32_t count, PackageIndex& index,
                     int32_t fileSize, bool& withoutClass, KArray<PackageIndexEntry*>* order, KPageBuffer* names)
{
    KString tag;
    if (!ReadString(archive, tag) || !CanRead(archive, 4 + 1 + 4))
        return false;
    uint32_t first = 0;
    uint8_t second = 0;
    float third = 0;
    ArchiveU32(archive, first);
    ArchiveU8(archive, second);
    ArchiveU32(archive, third);
    int32_t position = archive.Tell();
    return ReadIndexBytes(bytes, count, position, index, fileSize, withoutClass, order, names);
}

bool VersionOfHeader(const KString& text, PackageVersion& version)
{
    if (text == kPackageHeaderV3)
        version = PackageVersion::V3;
    else if (text == kPackageHeaderV2)
        version = PackageVersion::V2;
    else if (text == kPackageHeaderV1)
        version = PackageVersion::V1;
    else
        return false;
    return true;
}

// The header text, then the index: straight from the file for version 1.0,
// from the untransformed header block otherwise. withoutClass: false when
// no entry read lacks a class. wholeFile: the file's bytes, when file reads
// them from memory; null otherwise. order, when not null, may get the
// index's entries in the index's order, when that comes at no cost.
bool ReadPackageHeader(KArchive& file, const uint8_t* wholeFile, PackageIndex& index, bool& withoutClass,
                       KArray<PackageIndexEntry*>* order, KPageBuffer* names)
{
    int32_t fileSize = file.TotalSize();
    KString text;
    PackageVersion version;
    withoutClass = true;
    if (!ReadString(file, text) || !VersionOfHeader(text, version))
        return false;
    if (version == PackageVersion::V1)
        return ArchivePackageIndex(file, index, fileSize);

    uint32_t length = 0;
    if (!CanRead(file, 4))
        return false;
    ArchiveU32(file, length);
    if (!CanRead(file, length))
        return false;
    KArray<uint8_t> block;
    uint8_t* bytes = block.AddUninitialized(int32_t(length));
    if (wholeFile) {
        // Undone on the way from the file's bytes, which stay as they are.
        int32_t at = file.Tell();
        UndoHeaderBlock(wholeFile + at, bytes, int32_t(length), version);
        file.Seek(at + int32_t(length));
    } else {
        file.Serialize(bytes, int32_t(length));
        UndoHeaderBlock(bytes, bytes, int32_t(length), version);
    }
    KMemoryReader memory(bytes, int32_t(length));
    return ReadHeaderBlock(memory, bytes, int32_t(length), index, fileSize, withoutClass, order, names);
}

void RemoveEntriesWithoutClass(PackageIndex& index)
{
    KArray<KString> names;
    for (const auto& node : index) {
        if (!node.value.cls)
            names.Push(node.key);
    }
    for (const KString& name : names)
        index.Remove(name);
}

// A package name is a bare file name: it must not climb out of or away from
// the package root.
bool IsPlainFileName(const char* name)
{
    return name[0] && !std::strpbrk(name, "\\/:") && !std::strstr(name, "..");
}

bool IsRelativeFolder(const char* folder)
{
    return folder[0] != '\\' && folder[0] != '/' && !std::strchr(folder, ':') && !std::strstr(folder, "..");
}

// Creates the root and each level of the sub-folder below it; the folder
// text that results ends with "\".
bool MakePackageFolder(const char* subFolder, KString& folder)
{
    folder = PkgRootDir;
    if (!folder.IsEmpty() && !MakeDirectory(folder.Text()))
        return false;
    const char* cursor = subFolder;
    while (*cursor) {
        const char* end = std::strpbrk(cursor, "\\/");
        int32_t length = end ? int32_t(end - cursor) : int32_t(std::strlen(cursor));
        if (length > 0) {
            if (!folder.IsEmpty())
                folder += "\\";
            folder += KString(cursor, length).Text();
            if (!MakeDirectory(folder.Text()))
                return false;
        }
        cursor += length + (end ? 1 : 0);
    }
    if (!folder.IsEmpty())
        folder += "\\";
    return true;
}

// Turns each group of four bytes by 16 bits and complements the bytes that
// flip marks, four groups a step in one vector register; count is a
// multiple of 16.
void TurnGroups(const uint8_t* from, uint8_t* to, int32_t count, uint32_t flip)
{
    using FourGroups = uint32_t __attribute__((vector_size(16)));
    for (int32_t i = 0; i < count; i += 16) {
        FourGroups groups;
        std::memcpy(&groups, from + i, 16);
        groups = ((groups >> 16) | (groups << 16)) ^ flip;
        std::memcpy(to + i, &groups, 16);
    }
}

} // namespace

void TransformPackageHeader(uint8_t* bytes, int32_t count)
{
    // ScrambleBytes exchanges and complements every byte; the bytes at
    // multiples of 4 are then complemented back. A whole group a b c d
    // becomes c ~d ~a ~b, done here in one step per group: four groups a
    // step in one vector register, then the rest one at a time.
    int32_t whole = count & ~3;
    if constexpr (std::endian::native == std::endian::little) {
        int32_t fours = count & ~15;
        TurnGroups(bytes, bytes, fours, 0xFFFFFF00u);
        for (int32_t i = fours; i < whole; i += 4) {
            uint32_t group = 0;
            std::memcpy(&group, bytes + i, 4);
            group = ((group >> 16) | (group << 16)) ^ 0xFFFFFF00u;
            std::memcpy(bytes + i, &group, 4);
        }
    } else {
        for (int32_t i = 0; i < whole; i += 4) {
            uint8_t a = bytes[i], b = bytes[i + 1], c = bytes[i + 2], d = bytes[i + 3];
            bytes[i] = c;
            bytes[i + 1] = uint8_t(~d);
            bytes[i + 2] = uint8_t(~a);
            bytes[i + 3] = uint8_t(~b);
        }
    }
    ScrambleBytes(bytes + whole, count - whole);
    ComplementMultiplesOfFour(bytes + whole, count - whole);
}

void UndoPackageHeaderTransform(uint8_t* bytes, int32_t count, PackageVersion version)
{
    UndoPackageHeaderTransform(bytes, bytes, count, version);
}

void UndoPackageHeaderTransform(const uint8_t* from, uint8_t* bytes, int32_t count, PackageVersion version)
{
    if (version == PackageVersion::V3 && std::endian::native == std::endian::little) {
        // Complementing the byte at each multiple of four, then scrambling,
        // turns a whole group a b c d into ~c ~d a ~b.
        int32_t fours = count & ~15;
        TurnGroups(from, bytes, fours, 0xFF00FFFFu);
        from += fours;
        bytes += fours;
        count -= fours;
    }
    if (from != bytes && count > 0)
        std::memcpy(bytes, from, size_t(count));
    switch (version) {
    case PackageVersion::V3:
        ComplementMultiplesOfFour(bytes, count);
        ScrambleBytes(bytes, count);
        break;
    case PackageVersion::V2:
        ScrambleBytes(bytes, count);
        break;
    case PackageVersion::V1:
        break;
    }
}

bool ArchivePackageIndex(KArchive& archive, PackageIndex& index, int32_t fileSize)
{
    if (!archive.IsLoading()) {
        uint32_t count = uint32_t(index.Count());
        ArchiveU32(archive, count);
        for (auto& node : index) {
            const char* className = IndexClassName(node.value);
            WriteText(archive, node.key.Text(), node.key.Length());
            WriteText(archive, className, int32_t(std::strlen(className)));
            ArchiveU32(archive, node.value.offset);
            ArchiveU32(archive, node.value.size);
        }
        return true;
    }

    uint32_t count = 0;
    if (!CanRead(archive, 4))
        return false;
    ArchiveU32(archive, count);
    if (!CanRead(archive, int64_t(count) * kMinIndexEntrySize))
        return false;
    IndexClassNames classes;
    KString className;
    for (uint32_t i = 0; i < count; ++i) {
        KString name;
        PackageIndexEntry entry;
        if (!ReadString(archive, name) || !ReadString(archive, className) || !CanRead(archive, 8))
            return false;
        ArchiveU32(archive, entry.offset);
        ArchiveU32(archive, entry.size);
        if (entry.offset < 0 || entry.size < 0 || int64_t(entry.offset) + entry.size > fileSize)
            return false;
        entry.cls = classes.Find(className.Text(), className.Length());
        index.Set(std::move(name), entry);
    }
    return true;
}

namespace {

int32_t Read32(const uint8_t* at)
{
    return int32_t(uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24);
}

// The header block's length for the index, and whether the old file's bytes
// are needed; false, with needOldBytes not to be trusted, when an entry has
// neither an object nor data in the file.
bool MeasureSave(const IndexNodes& nodes, const KArchive* reader, int32_t& blockLength, bool& needOldBytes)
{
    blockLength = kHeaderBlockFixedLength;
    needOldBytes = false;
    IndexClassTexts classes;
    return nodes.Each(false, [&](const PackageIndexNode& node) {
        const PackageIndexEntry& entry = node.value;
        if (!entry.object) {
            if (!reader || entry.offset < 0 || entry.size < 0)
                return false;
            needOldBytes = true;
        }
        int32_t classLength = 0;
        classes.Text(entry, classLength);
        blockLength += StoredTextLength(node.key.Length()) + StoredTextLength(classLength) + 4 + 4;
        return true;
    });
}

} // namespace

namespace {

// One index entry's texts and values, as they lie in the bytes.
struct IndexEntryText {
    const char* name;
    const char* className;
    int32_t nameLength;
    int32_t classNameLength;
    int32_t offset;
    int32_t size;
};

// What ArchivePackageIndex reads of one entry, taken from the bytes in
// place; false where that would stop.
bool ReadIndexEntry(const uint8_t* bytes, int32_t count, int32_t& position, int32_t fileSize, IndexEntryText& entry)
{
    auto canRead = [&](int64_t length) { return int64_t(position) + length <= int64_t(count); };
    auto readText = [&](const char*& text, int32_t& length) {
        if (!canRead(2))
            return false;
        length = bytes[position] | bytes[position + 1] << 8;
        position += 2;
        if (!canRead(length))
            return false;
        text = reinterpret_cast<const char*>(bytes + position);
        position += length;
        return true;
    };
    if (!readText(entry.name, entry.nameLength) || !readText(entry.className, entry.classNameLength) || !canRead(8))
        return false;
    entry.offset = Read32(bytes + position);
    entry.size = Read32(bytes + position + 4);
    position += 8;
    return entry.offset >= 0 && entry.size >= 0 && int64_t(entry.offset) + entry.size <= fileSize;
}

// An index read into an empty one: the entries' nodes are made and filed
// a run at a time, by helpers too for large indexes; the calling thread
// then links them in file order. Even alone this spares the look-up
// before each insertion and the map's growing step by step.
constexpr int32_t kIndexRun = 512;
// A small index is cut into some runs per thread, of at least this many.
constexpr int32_t kShortestIndexRun = 64;
// How many entries ahead a thread making index nodes fetches the node.
constexpr int32_t kFillAhead = 4;
// Below this many entries a helper costs more processor time than it
// spares wall time, and on a busy machine more wall time too (measured):
// a load of 10,000 objects with one helper here and in the making took
// 1.9 times its wall time in processor time.
constexpr uint32_t kIndexHelpersFrom = 32768;

int32_t IndexHelpers(uint32_t entryCount)
{
    if (PackageIndexThreads == 1)
        return 0;
    if (PackageIndexThreads > 1)
        return PackageIndexThreads - 1;
    // The machine's processors are asked for (a system call) only where
    // they count.
    if (entryCount < kIndexHelpersFrom)
        return 0;
    int32_t machine = MachineThreads();
    if (machine < 2)
        return 0;
    return machine - 1;
}

// A large header block is undone by the index's helpers too, a stretch of
// this many bytes at a time (a multiple of 16, so that each stretch but
// the last is whole groups): the undoing costs as much as finding the
// entries.
constexpr int32_t kUndoStretch = 256 << 10;
constexpr int32_t kUndoHelpedFrom = 4 * kUndoStretch;

struct HeaderUndo {
    const uint8_t* from;
    uint8_t* bytes;
    int32_t count;
    PackageVersion version;

    static void Stretches(void* self, int32_t, int32_t first, int32_t end)
    {
        auto* undo = static_cast<HeaderUndo*>(self);
        int64_t start = int64_t(first) * kUndoStretch;
        int64_t stop = std::min(int64_t(end) * kUndoStretch, int64_t(undo->count));
        UndoPackageHeaderTransform(undo->from + start, undo->bytes + start, int32_t(stop - start), undo->version);
    }
};

void UndoHeaderBlock(const uint8_t* from, uint8_t* bytes, int32_t count, PackageVersion version)
{
    int32_t helpers = count < kUndoHelpedFrom ? 0 : IndexHelpers(kIndexHelpersFrom);
    if (!helpers) {
        UndoPackageHeaderTransform(from, bytes, count, version);
        return;
    }
    HeaderUndo undo { from, bytes, count, version };
    KWorkTeam team(helpers + 1);
    team.Run(&HeaderUndo::Stretches, &undo, (count - 1) / kUndoStretch + 1, 1);
}

// Makes the index's nodes for the entries that start at the given places.
class IndexBuilder {
public:
    using Node = PackageIndex::Node;

    // With shared, the threads also link the nodes, each its own range of
    // buckets, rather than the calling thread alone.
    IndexBuilder(const uint8_t* bytes, int32_t count, PackageIndex& index, int32_t threads, bool shared)
        : m_bytes(bytes)
        , m_index(index)
        , m_nodes(size_t(count))
        , m_classes(size_t(threads))
        , m_hashes(size_t(threads))
        , m_withoutClass(size_t(threads))
        , m_shared(shared)
    {
        if (shared) {
            m_bucketHashes = std::make_unique_for_overwrite<uint32_t[]>(size_t(count));
            m_ranges.resize(size_t(threads));
        }
    }

    // Makes room in the index for the entries and takes their nodes; when
    // shared, gives the index the buckets the entries will grow it to.
    static void Reserve(void* self, int32_t, int32_t, int32_t)
    {
        auto* builder = static_cast<IndexBuilder*>(self);
        int32_t count = int32_t(builder->m_nodes.size());
        builder->m_index.ReserveFastLookup(count);
        builder->m_index.ReserveNodes(count, builder->m_nodes.data());
        if (builder->m_shared) {
            builder->m_index.Rehash(builder->m_index.GrownBuckets(count, builder->m_doublings));
            builder->m_chained = std::make_unique_for_overwrite<Node*[]>(size_t(count));
        }
    }
    // When shared: links the nodes, as LinkGrown would, and puts their
    // entries in the index's order in order (when not null).
    void Link(KWorkTeam& team, PackageIndexEntry** order)
    {
        m_order = order;
        int32_t ranges = int32_t(m_ranges.size());
        team.Run(&IndexBuilder::CountRanges, this, ranges, 1);
        int32_t start = 0;
        for (Range& range : m_ranges) {
            range.start = start;
            start += int32_t(range.nodes.size());
        }
        team.Run(&IndexBuilder::LinkRanges, this, ranges, 1);
        m_index.CountLinked(int32_t(m_nodes.size()));
    }
    // Gives back what Reserve took, for a read that failed.
    void Drop(int32_t filled)
    {
        m_index.DropNodes(m_nodes.data(), int32_t(m_nodes.size()), filled);
        if (m_shared)
            m_index.Rehash(PackageIndex::kMinBuckets);
    }
    // Where each entry starts, before Make; with names, where its name goes
    // in them, for its key to borrow.
    void StartAt(const int32_t* starts, char* names, const int32_t* nameAt)
    {
        m_starts = starts;
        m_names = names;
        m_nameAt = nameAt;
    }

    Node* const* Nodes() const { return m_nodes.data(); }
    bool Repeated() const { return m_repeated.load(std::memory_order_relaxed); }
    bool WithoutClass() const
    {
        return std::find(m_withoutClass.begin(), m_withoutClass.end(), 1) != m_withoutClass.end();
    }

    static void Make(void* self, int32_t thread, int32_t from, int32_t to)
    {
        static_cast<IndexBuilder*>(self)->Make(thread, from, to);
    }

private:
    // A thread's range of buckets: its nodes, and for each bucket how many
    // go to the front and to the back of its chain; then where its chain
    // starts and ends in the index's order.
    struct Range {
        std::vector<int32_t> nodes;
        std::vector<int32_t> front;
        std::vector<int32_t> back;
        int32_t start { 0 };
    };

    int32_t FirstBucket(int32_t range) const
    {
        return int32_t(int64_t(m_index.BucketCount()) * range / int64_t(m_ranges.size()));
    }

    // Calls visit(i, front) for each of the nodes (ascending numbers),
    // where front tells which end of its chain node i goes to.
    template <typename Visit>
    void EachNode(const int32_t* nodes, size_t count, Visit&& visit) const
    {
        size_t doublings = m_doublings.size();
        size_t before = 0;
        for (size_t k = 0; k < count; ++k) {
            int32_t i = nodes[k];
            while (before < doublings && m_doublings[before] < i)
                ++before;
            visit(i, (doublings - before) % 2 == 0);
        }
    }

    static void CountRanges(void* self, int32_t, int32_t from, int32_t to)
    {
        auto* builder = static_cast<IndexBuilder*>(self);
        for (int32_t range = from; range < to; ++range)
            builder->CountRange(range);
    }
    void CountRange(int32_t index)
    {
        Range& range = m_ranges[size_t(index)];
        int32_t first = FirstBucket(index);
        int32_t width = FirstBucket(index + 1) - first;
        int32_t count = int32_t(m_nodes.size());
        uint32_t mask = uint32_t(m_index.BucketCount() - 1);
        range.nodes.clear();
        range.nodes.reserve(size_t(count / int32_t(m_ranges.size()) * 5 / 4));
        for (int32_t i = 0; i < count; ++i) {
            if ((m_bucketHashes[size_t(i)] & mask) - uint32_t(first) < uint32_t(width))
                range.nodes.push_back(i);
        }
        range.front.assign(size_t(width), 0);
        range.back.assign(size_t(width), 0);
        int32_t* front = range.front.data();
        int32_t* back = range.back.data();
        EachNode(range.nodes.data(), range.nodes.size(), [&](int32_t i, bool toFront) {
            ++(toFront ? front : back)[(m_bucketHashes[size_t(i)] & mask) - uint32_t(first)];
        });
    }

    static void LinkRanges(void* self, int32_t, int32_t from, int32_t to)
    {
        auto* builder = static_cast<IndexBuilder*>(self);
        for (int32_t range = from; range < to; ++range)
            builder->LinkRange(range);
    }
    // The chains of the range's buckets in the index's order: each bucket's
    // front nodes newest first, then its back nodes oldest first.
    void LinkRange(int32_t index)
    {
        Range& range = m_ranges[size_t(index)];
        int32_t first = FirstBucket(index);
        int32_t width = FirstBucket(index + 1) - first;
        int32_t* front = range.front.data();
        int32_t* back = range.back.data();
        // Each bucket's front nodes fill down to its start, its back nodes
        // up from there: so front becomes its start and back its end.
        int32_t at = range.start;
        for (int32_t bucket = 0; bucket < width; ++bucket) {
            int32_t fronts = front[bucket];
            at += fronts;
            front[bucket] = at;
            int32_t backs = back[bucket];
            back[bucket] = at;
            at += backs;
        }
        Node** chained = m_chained.get();
        uint32_t mask = uint32_t(m_index.BucketCount() - 1);
        EachNode(range.nodes.data(), range.nodes.size(), [&](int32_t i, bool toFront) {
            uint32_t bucket = (m_bucketHashes[size_t(i)] & mask) - uint32_t(first);
            chained[toFront ? --front[bucket] : back[bucket]++] = m_nodes[size_t(i)];
        });
        // The nodes lie anywhere: fetch them some ahead.
        constexpr int32_t kLinkAhead = 8;
        int32_t rangeEnd = at;
        for (int32_t bucket = 0; bucket < width; ++bucket) {
            int32_t start = front[bucket];
            int32_t end = back[bucket];
            if (start == end)
                continue;
            for (int32_t k = start; k < end; ++k) {
                if (k + kLinkAhead < rangeEnd)
                    __builtin_prefetch(chained[k + kLinkAhead], 1);
                m_index.LinkBetween(chained[k], k + 1 < end ? chained[k + 1] : nullptr,
                                    k > start ? chained[k - 1] : nullptr);
                if (m_order)
                    m_order[k] = &chained[k]->value;
            }
            m_index.LinkEnds(first + bucket, chained[end - 1], chained[start]);
        }
    }

    void Make(int32_t thread, int32_t from, int32_t to)
    {
        IndexClassNames& classes = m_classes[size_t(thread)];
        for (int32_t i = from; i < to; ++i) {
            // The nodes were last touched on the loading thread.
            if (i + kFillAhead < to)
                __builtin_prefetch(m_nodes[size_t(i + kFillAhead)], 1);
            const uint8_t* at = m_bytes + m_starts[i];
            int32_t nameLength = at[0] | at[1] << 8;
            const uint8_t* classAt = at + 2 + nameLength;
            int32_t classNameLength = classAt[0] | classAt[1] << 8;
            const uint8_t* values = classAt + 2 + classNameLength;
            PackageIndexEntry entry;
            entry.offset = Read32(values);
            entry.size = Read32(values + 4);
            entry.cls = classes.Find(reinterpret_cast<const char*>(classAt + 2), classNameLength);
            if (!entry.cls)
                m_withoutClass[size_t(thread)] = 1;
            if (m_names) {
                // Hashed from the file's bytes: read back from the copy just
                // written, each word waited for the copy's stores (a twentieth
                // of the index read).
                const char* name = reinterpret_cast<const char*>(at + 2);
                KMapKey hashed = m_hashes[size_t(thread)].KeyOf(name, nameLength);
                uint64_t indexHash = hashed.IndexHash();
                char* text = m_names + m_nameAt[i];
                std::memcpy(text, name, size_t(nameLength));
                text[nameLength] = 0;
                if (m_shared)
                    m_bucketHashes[size_t(i)] = hashed.BucketHash();
                m_index.FillNodeBorrowing(m_nodes[size_t(i)], text, nameLength, hashed.BucketHash(), indexHash,
                                          entry);
                continue;
            }
            KString name(reinterpret_cast<const char*>(at + 2), nameLength);
            KMapKey hashed = m_hashes[size_t(thread)].KeyOf(name.Text(), name.Length());
            hashed.IndexHash();
            if (m_shared)
                m_bucketHashes[size_t(i)] = hashed.BucketHash();
            m_index.FillNode(m_nodes[size_t(i)], std::move(name), hashed, entry);
        }
        bool indexed = m_classes.size() == 1 ? m_index.IndexNodesAlone(m_nodes.data(), from, to)
                                             : m_index.IndexNodes(m_nodes.data(), from, to);
        if (!indexed)
            m_repeated.store(true, std::memory_order_relaxed);
    }

    const uint8_t* m_bytes;
    const int32_t* m_starts { nullptr };
    char* m_names { nullptr };
    const int32_t* m_nameAt { nullptr };
    PackageIndex& m_index;
    std::vector<Node*> m_nodes;
    std::vector<IndexClassNames> m_classes;
    std::vector<IndexNameHashes> m_hashes;
    std::vector<uint8_t> m_withoutClass;
    std::atomic<bool> m_repeated { false };
    bool m_shared;
    // When shared: each node's bucket hash, the nodes after which the
    // index's Sets would double its buckets, the ranges, the nodes in the
    // index's order, and where their entries go in that order.
    std::unique_ptr<uint32_t[]> m_bucketHashes;
    std::vector<int32_t> m_doublings;
    std::vector<Range> m_ranges;
    std::unique_ptr<Node*[]> m_chained;
    PackageIndexEntry** m_order { nullptr };
};

// Where each entry starts, when every one reads as ReadIndexEntry would
// have it; false at the first that would stop it. With nameAt, also where
// each name goes when the names lie one after another, each with a zero
// after it, and the bytes they take.
bool FindIndexEntries(const uint8_t* bytes, int32_t count, int32_t& position, uint32_t entryCount, int32_t fileSize,
                      int32_t* starts, int32_t* nameAt, int32_t& nameBytes)
{
    int64_t at = position;
    int32_t names = 0;
    for (uint32_t i = 0; i < entryCount; ++i) {
        starts[i] = int32_t(at);
        if (nameAt && at + 2 <= count) {
            nameAt[i] = names;
            names += 1 + (bytes[at] | bytes[at + 1] << 8);
        }
        for (int text = 0; text < 2; ++text) {
            if (at + 2 > count)
                return false;
            at += 2 + (bytes[at] | bytes[at + 1] << 8);
            if (at > count)
                return false;
        }
        if (at + 8 > count)
            return false;
        int32_t offset = Read32(bytes + at);
        int32_t size = Read32(bytes + at + 4);
        at += 8;
        if (offset < 0 || size < 0 || int64_t(offset) + size > fileSize)
            return false;
    }
    position = int32_t(at);
    nameBytes = names;
    return true;
}

// The entries as the one-thread loop reads them into an empty index, with
// helpers (if any) making them. False, with nothing read and position
// unchanged, when any entry would stop that loop or a name repeats: the
// loop then reads them. With names the index's keys borrow their texts
// from there, all in one block (one allocation instead of one a name, and
// none to free a name at the close); names stays empty when it is not used.
bool ReadIndexEntriesHelped(const uint8_t* bytes, int32_t count, int32_t& position, uint32_t entryCount,
                            PackageIndex& index, int32_t fileSize, int32_t helpers, bool& withoutClass,
                            KArray<PackageIndexEntry*>* order, KPageBuffer* names)
{
    if (!index.HasFastLookup() || index.Count() != 0 || index.BucketCount() != PackageIndex::kMinBuckets)
        return false;
    KWorkTeam team(helpers + 1);
    bool shared = team.Threads() > 1;
    IndexBuilder builder(bytes, int32_t(entryCount), index, team.Threads(), shared);
    // A helper makes room in the index while this thread finds where the
    // entries start.
    team.StartOne(&IndexBuilder::Reserve, &builder);
    std::unique_ptr<int32_t[]> starts(new int32_t[entryCount]);
    std::unique_ptr<int32_t[]> nameAt(names ? new int32_t[entryCount] : nullptr);
    int32_t end = position;
    int32_t nameBytes = 0;
    bool found = FindIndexEntries(bytes, count, end, entryCount, fileSize, starts.get(), nameAt.get(), nameBytes);
    team.Finish();
    if (!found) {
        builder.Drop(0);
        return false;
    }
    // Without room for the block the keys take their own.
    if (names && (nameBytes == 0 || !names->Allocate(nameBytes)))
        names = nullptr;
    builder.StartAt(starts.get(), names ? reinterpret_cast<char*>(names->Data()) : nullptr, nameAt.get());
    int32_t run = team.RunFor(int32_t(entryCount), kShortestIndexRun, kIndexRun);
    team.Run(&IndexBuilder::Make, &builder, int32_t(entryCount), run);
    if (builder.Repeated()) {
        builder.Drop(int32_t(entryCount));
        if (names)
            names->Destroy();
        return false;
    }
    if (shared) {
        PackageIndexEntry** entries = nullptr;
        if (order) {
            order->Empty();
            entries = order->AddUninitialized(int32_t(entryCount));
        }
        builder.Link(team, entries);
    } else {
        index.LinkGrown(builder.Nodes(), int32_t(entryCount));
    }
    withoutClass = builder.WithoutClass();
    position = end;
    return true;
}

bool ReadIndexBytes(const uint8_t* bytes, int32_t count, int32_t& position, PackageIndex& index, int32_t fileSize,
                    bool& withoutClass, KArray<PackageIndexEntry*>* order, KPageBuffer* names)
{
    withoutClass = true;
    if (int64_t(position) + 4 > int64_t(count))
        return false;
    uint32_t entryCount = uint32_t(Read32(bytes + position));
    position += 4;
    if (int64_t(position) + int64_t(entryCount) * kMinIndexEntrySize > int64_t(count))
        return false;
    int32_t helpers = IndexHelpers(entryCount);
    if (ReadIndexEntriesHelped(bytes, count, position, entryCount, index, fileSize, helpers, withoutClass, order, names))
        return true;
    index.ReserveFastLookup(int32_t(entryCount));
    IndexClassNames classes;
    bool anyWithoutClass = false;
    for (uint32_t i = 0; i < entryCount; ++i) {
        IndexEntryText text;
        if (!ReadIndexEntry(bytes, count, position, fileSize, text))
            return false;
        PackageIndexEntry entry;
        entry.offset = text.offset;
        entry.size = text.size;
        entry.cls = classes.Find(text.className, text.classNameLength);
        anyWithoutClass |= !entry.cls;
        index.Set(KString(text.name, text.nameLength), entry);
    }
    withoutClass = anyWithoutClass;
    return true;
}

} // namespace

bool ReadPackageIndexBytes(const uint8_t* bytes, int32_t count, int32_t& position, PackageIndex& index,
                           int32_t fileSize, KPageBuffer* names)
{
    bool withoutClass = true;
    return ReadIndexBytes(bytes, count, position, index, fileSize, withoutClass, nullptr, names);
}

void KPackage::LoadPackageFile(bool wholeFile)
{
    ++indexChanges;
    index.Clear();
    entriesRead.Destroy();
    indexNames.Destroy();
    delete reader;
    reader = nullptr;
    ready = false;

    KString found;
    KFileReader* opened = nullptr;
    if (!OpenFileRecursive(PkgRootDir.Text(), name.Text(), found, true, true, opened))
        return;
    folder = found.IsEmpty() ? KString() : found.Concat("\\");
    reader = opened;
    if (!reader)
        return;
    bool withoutClass = true;
    bool read = false;
    if (wholeFile && reader->TotalSize() > 0) {
        ReadWholeFile();
        KMemoryReader bytes(fileBytes.Data(), fileBytes.Count());
        read = ReadPackageHeader(bytes, fileBytes.Data(), index, withoutClass, &entriesRead, &indexNames);
    } else {
        read = ReadPackageHeader(*reader, nullptr, index, withoutClass, nullptr, &indexNames);
    }
    if (!read) {
        delete reader;
        reader = nullptr;
        fileBytes.Destroy();
        index.Clear();
        entriesRead.Destroy();
        indexNames.Destroy();
        return;
    }
    // A large index costs a walk over every node to find none.
    if (withoutClass) {
        RemoveEntriesWithoutClass(index);
        entriesRead.Destroy();
    }
    entriesReadAt = indexChanges;
    ready = true;
}

void KPackage::NewPackageFile(const char* subFolder)
{
    ++indexChanges;
    index.Clear();
    delete reader;
    reader = nullptr;
    ready = false;

    if (!subFolder)
        subFolder = "";
    if (!IsPlainFileName(name.Text()) || !IsRelativeFolder(subFolder))
        return;
    KString found;
    if (FindFileRecursive(PkgRootDir.Text(), name.Text(), found, true))
        return;
    if (!MakePackageFolder(subFolder, folder))
        return;
    // No file until the first save: an empty one left by a stop would be
    // no package.
    ready = true;
}

void KPackage::CopyIndex(PackageIndex& copy) const
{
    copy.Clear();
    for (const auto& node : index)
        copy.Set(node.key, node.value);
}

bool KPackage::SavePackageFile(plat::FileBatch* batch, KString* failure)
{
    KString path = folder.Concat(name.Text());
    KString temporary(plat::AsideName(path.Text()).c_str());
    auto fail = [&](int32_t code) {
        KString text = SaveFailureText(path.Text(), code);
        if (failure)
            *failure = text;
        else
            ReportSaveFailure(text.Text());
        plat::SetLastError(code);
        return false;
    };
    std::unique_ptr<KFileWriter> file(
        OpenFileWriter(temporary.Text(), FWF_ClearReadOnly | FWF_WriteBehind | FWF_KeepErrors, true, false));
    if (!file)
        return fail(plat::LastError());

    for (const KString& dropped : PackageDropList) {
        // A loaded object of a dropped name stays in memory but leaves the
        // package: it must not point at a package that may be closed.
        if (KObject* object = RemoveObject(dropped.Text()))
            object->package = nullptr;
    }
    PackageDropList.Empty();
    ++indexChanges;

    // A save on several threads walks the index several times: from a list
    // of its nodes, made once.
    int32_t writers = PackageSaveWriters(index.Count());
    std::vector<PackageIndexNode*> nodeList;
    if (writers > 1)
        PackageIndexNodes(index, nodeList);
    int32_t blockLength = 0;
    bool needOldBytes = false;
    if (!MeasureSave(IndexNodes(index, writers > 1 ? &nodeList : nullptr), reader, blockLength, needOldBytes)) {
        // An entry whose object is gone and whose data this file never held
        // has nothing to save.
        KArray<KString> noData;
        for (const auto& node : index) {
            const PackageIndexEntry& entry = node.value;
            if (!entry.object && (!reader || entry.offset < 0 || entry.size < 0))
                noData.Push(node.key);
        }
        for (const KString& fullName : noData)
            index.Remove(fullName);
        writers = PackageSaveWriters(index.Count());
        nodeList.clear();
        if (writers > 1)
            PackageIndexNodes(index, nodeList);
        MeasureSave(IndexNodes(index, writers > 1 ? &nodeList : nullptr), reader, blockLength, needOldBytes);
    }
    bool readWhole = needOldBytes && fileBytes.IsEmpty() && reader->TotalSize() > 0;
    if (readWhole)
        ReadWholeFile();

    // The entries take their new places in index order, in place, so the
    // index keeps its own order; the old places are kept until the new file
    // has replaced the old one, which the package reads until then.
    EntriesAhead entries(index);
    KArray<OldPlace> oldPlaces;
    OldPlace* old = entries.Count() > 0 ? oldPlaces.AddUninitialized(entries.Count()) : nullptr;

    KString headerText(kPackageHeaderV3);
    file->Seek(kHeaderBlockStart + blockLength);
    int32_t offset = file->Tell();
    // Blocks gather in memory and go to the file a chunk at a time.
    KBlockArchive blocks;
    blocks.Reserve(2 * PackageSaveChunk(0));
    // A large package's blocks are written on several threads, to the same
    // bytes and file writes.
    int32_t serialCount = writers > 1 ? 0 : entries.Count();
    if (writers > 1)
        offset = WritePackageBlocks(*file, nodeList, fileBytes.Data(), offset, blocks, writers, old);
    // A small package's objects are mostly in the cache already: asking for
    // them costs more than it saves (measured).
    bool prefetch = serialCount >= kPrefetchFrom;
    for (int32_t i = 0; i < serialCount; ++i) {
        PackageIndexEntry& entry = entries.At(i);
        // Objects lie all over the heap: ask for the ones a few steps ahead
        // now, so that writing waits on memory less.
        if (prefetch) {
            if (const PackageIndexEntry* ahead = entries.Ahead(i + EntriesAhead::kReach))
                PrefetchEntry(*ahead, Fetch::Object);
            if (const PackageIndexEntry* ahead = entries.Ahead(i + 16))
                PrefetchEntry(*ahead, Fetch::Values);
            if (const PackageIndexEntry* ahead = entries.Ahead(i + 8))
                PrefetchEntry(*ahead, Fetch::Names);
        }
        old[i] = { entry.offset, entry.size };
        int32_t start = blocks.Tell();
        if (entry.object) {
            entry.object->Serialize(blocks);
            // A value too long for its entry is backed over: Tell, not the
            // bytes held, is the block's end.
            blocks.CutAtPosition();
            entry.size = blocks.Tell() - start;
        } else {
            blocks.Serialize(fileBytes.Data() + entry.offset, entry.size);
        }
        entry.offset = offset;
        offset += entry.size;
        if (int32_t due = PackageSaveDue(file->Tell(), blocks.Tell())) {
            file->Serialize(blocks.Data(), due);
            KeepAfterWritten(blocks, due);
        }
    }
    file->Serialize(blocks.Data(), blocks.Tell());

    uint32_t length = uint32_t(blockLength);
    file->Seek(0);
    ArchiveString(*file, headerText);
    ArchiveU32(*file, length);
    // The blocks' buffer serves the header block.
    WriteHeaderBlock(*file, index, IndexNodes(index, writers > 1 ? &nodeList : nullptr), blocks.Bytes());
    // The new file stays open to become the package's reader: it is not
    // looked up and opened again.
    plat::FileHandle written = file->ReleaseFile();
    int32_t writeError = file->ErrorCode();
    file.reset();
    // The old file's bytes are of no use once it is replaced.
    if (readWhole)
        fileBytes.Destroy();

    // Until the new file is in place the package reads the old one, at the
    // old places; the new ones are taken when the rename is made.
    auto places = std::make_shared<KArray<OldPlace>>();
    if (entries.Count() > 0)
        places->AddUninitialized(entries.Count());
    int32_t i = 0;
    for (auto& node : index) {
        (*places)[i] = { node.value.offset, node.value.size };
        node.value.offset = old[i].offset;
        node.value.size = old[i].size;
        ++i;
    }
    if (writeError) {
        // A full disk: the old file stays the package's, the aside one goes.
        plat::Files().Close(written);
        DeleteFileByName(temporary.Text(), true);
        return fail(writeError);
    }
    plat::FileBatch own;
    plat::FileBatch& into = batch ? *batch : own;
    (void)into.Add(path.Text());
    uint32_t changes = indexChanges;
    into.AfterCommit([this, written, places, changes, path](bool placed) {
        if (!placed || changes != indexChanges) {
            // An index changed meanwhile no longer matches the places.
            plat::Files().Close(written);
            return;
        }
        int32_t at = 0;
        for (auto& node : index) {
            node.value.offset = (*places)[at].offset;
            node.value.size = (*places)[at].size;
            ++at;
        }
        ReleaseReplacedReader(reader);
        reader = ReadWrittenFile(written, path.Text(), true);
        fileBytes.Destroy();
    });
    if (batch)
        return true;
    if (!own.Commit())
        return fail(plat::LastError());
    return true;
}
