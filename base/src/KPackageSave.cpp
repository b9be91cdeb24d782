#include "KPackageSave.h"

#include "KClass.h"
#include "KObject.h"
#include "KStoredLayout.h"
#include "KVirtualCalls.h"
#include "KWorkTeam.h"
#include "PlatFiles.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

int32_t PackageSaveThreads = 0;
int32_t PackageSaveRunEntries = 0;
int32_t PackageSaveLargeChunksFrom = 0;
int32_t PackageIndexThreads = 0;
int32_t PackageReleaseLaterFrom = 0;

namespace {

// The writers are the work team's helpers. Below this many entries their
// hand-overs cost about what they save (measured): from 512 on a machine of
// 4 threads or more, from 4,096 on fewer, where a waiting helper takes a
// processor the file system wants.
constexpr int32_t kParallelFrom = 512;
constexpr int32_t kParallelOnFewFrom = 4096;
constexpr int32_t kMostWriters = 7;
// Entries a writer takes at a time: the most, and the least when a small
// save is cut into some runs per writer.
constexpr int32_t kRunEntries = 512;
constexpr int32_t kShortestRunEntries = 64;
// Writes of a save's bytes: 64 KiB, 1 MiB once the file holds 8 MiB. Saves
// of 100,000 and 1,000,000 objects took a quarter to a third less time with
// the larger ones.
constexpr int32_t kSaveChunk = 1 << 16;
constexpr int32_t kLargeSaveChunk = 1 << 20;
constexpr int32_t kLargeChunksFrom = 8 << 20;
// An entry the main thread writes in its turn, as the one-thread loop does.
constexpr int32_t kByMainThread = -1;

// What a writer needs of a class, taken on the main thread: the layout is
// built there, and the defaults are read as WriteEntries reads them.
struct ClassWriter {
    KClass* cls;
    const KStoredLayout* layout;
    const uint8_t* defaults;
};

// One run's bytes and its entries' sizes; a slot serves every slots-th run.
struct RunSlot {
    KBlockBytes bytes;
    std::vector<int32_t> sizes;
    std::vector<const ClassWriter*> writers;
    // Runs written into this slot so far.
    std::atomic<int32_t> written { 0 };
};

class ParallelSave {
public:
    ParallelSave(std::vector<PackageIndexEntry*>& entries, std::vector<ClassWriter>& classes, const uint8_t* oldBytes,
                 int32_t runEntries, int32_t slots)
        : m_entries(entries)
        , m_classes(classes)
        , m_oldBytes(oldBytes)
        , m_runEntries(runEntries)
        , m_runCount((int32_t(entries.size()) + runEntries - 1) / runEntries)
        , m_slotCount(slots)
        , m_slots(new RunSlot[size_t(slots)])
    {
    }

    int32_t RunCount() const { return m_runCount; }

    static void Writer(void* self, int32_t, int32_t, int32_t) { static_cast<ParallelSave*>(self)->Work(); }

    // A writer (a helper of the work team): takes runs in order until none
    // is left.
    void Work()
    {
        for (;;) {
            int32_t run = m_next.fetch_add(1, std::memory_order_relaxed);
            if (run >= m_runCount)
                return;
            // The slot is free once the main thread has taken the run before.
            int32_t needed = run - m_slotCount + 1;
            int32_t consumed = m_consumed.load(std::memory_order_acquire);
            while (consumed < needed) {
                m_consumed.wait(consumed, std::memory_order_acquire);
                consumed = m_consumed.load(std::memory_order_acquire);
            }
            Write(run);
        }
    }

    // The run's slot once it is written; the main thread writes it itself
    // when no writer has taken it yet.
    RunSlot& Finished(int32_t run)
    {
        int32_t expected = run;
        if (m_next.load(std::memory_order_relaxed) == run
            && m_next.compare_exchange_strong(expected, run + 1, std::memory_order_relaxed))
            Write(run);
        RunSlot& slot = m_slots[size_t(run % m_slotCount)];
        // The run is being written: it comes soon, and sleeping would cost
        // this thread the time it takes to wake.
        AwaitCount(slot.written, run / m_slotCount + 1);
        return slot;
    }

    void Consumed(int32_t run)
    {
        m_consumed.store(run + 1, std::memory_order_release);
        m_consumed.notify_all();
    }

    int32_t RunBegin(int32_t run) const { return run * m_runEntries; }
    int32_t RunEnd(int32_t run) const { return std::min(int32_t(m_entries.size()), (run + 1) * m_runEntries); }

private:
    // Only KObject's own Serialize is known to read nothing but the object,
    // its class defaults, the names of the objects it refers to and the name
    // table: other classes are written by the main thread.
    const ClassWriter* WriterOf(KObject* object, const ClassWriter*& last) const
    {
        if (!RunsObjectsOwn<&KObject::Serialize>(object))
            return nullptr;
        KClass* cls = object->GetClass();
        if (!last || last->cls != cls) {
            auto found = std::find_if(m_classes.begin(), m_classes.end(),
                                      [cls](const ClassWriter& writer) { return writer.cls == cls; });
            if (found == m_classes.end())
                return nullptr;
            last = &*found;
        }
        return last->layout ? last : nullptr;
    }

    // Writes the run's blocks into its slot, leaving to the main thread the
    // objects this thread may not write; objects are asked for from memory
    // a few entries ahead, as the one-thread loop does.
    void Write(int32_t run)
    {
        RunSlot& slot = m_slots[size_t(run % m_slotCount)];
        int32_t begin = RunBegin(run);
        int32_t count = RunEnd(run) - begin;
        PackageIndexEntry* const* entries = m_entries.data() + begin;
        slot.bytes.Clear();
        slot.sizes.resize(size_t(count));
        slot.writers.resize(size_t(count));
        const ClassWriter* last = nullptr;
        auto classify = [&](int32_t at) {
            KObject* object = entries[at]->object;
            const ClassWriter* writer = object ? WriterOf(object, last) : nullptr;
            slot.writers[size_t(at)] = writer;
            if (writer)
                writer->layout->PrefetchValues(reinterpret_cast<const uint8_t*>(object));
        };
        for (int32_t at = 0; at < count && at < 16; ++at)
            classify(at);
        for (int32_t at = 0; at < count; ++at) {
            if (at + 24 < count)
                PrefetchEntryObject(*entries[at + 24]);
            if (at + 16 < count)
                classify(at + 16);
            if (at + 8 < count) {
                if (const ClassWriter* writer = slot.writers[size_t(at + 8)])
                    writer->layout->PrefetchReferenceNames(reinterpret_cast<const uint8_t*>(entries[at + 8]->object));
            }
            const PackageIndexEntry& entry = *entries[at];
            if (const ClassWriter* writer = slot.writers[size_t(at)]) {
                int32_t start = slot.bytes.Size();
                writer->layout->Write(reinterpret_cast<const uint8_t*>(entry.object), writer->defaults, slot.bytes);
                slot.sizes[size_t(at)] = slot.bytes.Size() - start;
            } else if (entry.object) {
                slot.sizes[size_t(at)] = kByMainThread;
            } else {
                if (entry.size > 0)
                    std::memcpy(slot.bytes.Append(size_t(entry.size)), m_oldBytes + entry.offset, size_t(entry.size));
                slot.sizes[size_t(at)] = entry.size;
            }
        }
        slot.written.store(run / m_slotCount + 1, std::memory_order_release);
        slot.written.notify_all();
    }

    std::vector<PackageIndexEntry*>& m_entries;
    std::vector<ClassWriter>& m_classes;
    const uint8_t* m_oldBytes;
    int32_t m_runEntries;
    int32_t m_runCount;
    int32_t m_slotCount;
    std::unique_ptr<RunSlot[]> m_slots;
    std::atomic<int32_t> m_next { 0 };
    std::atomic<int32_t> m_consumed { 0 };
};

// The file writes of the one-thread loop: blocks gather until PackageSaveDue
// finds some to write. Bytes that lie together in a run are kept where they
// are and copied only when something must follow them.
class ChunkWriter {
public:
    ChunkWriter(KArchive& file, KBlockArchive& blocks)
        : m_file(file)
        , m_blocks(blocks)
    {
    }

    void Add(const uint8_t* bytes, int32_t count)
    {
        if (m_spanLength == 0)
            m_span = bytes;
        m_spanLength += count;
    }

    // Moves the bytes kept in a run into blocks.
    void Gather()
    {
        if (m_spanLength > 0)
            m_blocks.Serialize(const_cast<uint8_t*>(m_span), m_spanLength);
        m_spanLength = 0;
    }

    void EntryDone()
    {
        int32_t due = PackageSaveDue(m_file.Tell(), m_blocks.Tell() + m_spanLength);
        if (due == 0)
            return;
        if (m_blocks.Tell() == 0) {
            m_file.Serialize(const_cast<uint8_t*>(m_span), due);
            m_span += due;
            m_spanLength -= due;
        } else {
            Gather();
            m_file.Serialize(m_blocks.Data(), due);
            KeepAfterWritten(m_blocks, due);
        }
    }

private:
    KArchive& m_file;
    KBlockArchive& m_blocks;
    const uint8_t* m_span { nullptr };
    int32_t m_spanLength { 0 };
};

} // namespace

int32_t PackageSaveChunk(int32_t position)
{
    int32_t from = PackageSaveLargeChunksFrom > 0 ? PackageSaveLargeChunksFrom : kLargeChunksFrom;
    return position < from ? kSaveChunk : kLargeSaveChunk;
}

int32_t PackageSaveDue(int32_t position, int32_t held)
{
    int64_t chunk = PackageSaveChunk(position);
    if (held < chunk)
        return 0;
    int64_t last = (int64_t(position) + held) / chunk * chunk;
    return last - position < chunk ? 0 : int32_t(last - position);
}

void KeepAfterWritten(KBlockArchive& blocks, int32_t count)
{
    int32_t rest = blocks.Tell() - count;
    std::memmove(blocks.Data(), blocks.Data() + count, size_t(rest));
    blocks.Bytes().Shorten(size_t(rest));
    blocks.Appended();
}

void PrefetchEntryObject(const PackageIndexEntry& entry)
{
    PrefetchObjectLines<KPrefetch>(entry);
}

void ReleaseReplacedReader(KArchive* reader)
{
    if (!reader || reader->TotalSize() < PackageReleaseLaterFrom) {
        delete reader;
        return;
    }
    plat::FileWorkLater([reader] { delete reader; });
}

int32_t PackageSaveWriters(int32_t count)
{
    if (!kKnowsVirtualCalls || PackageSaveThreads == 1)
        return 1;
    if (PackageSaveThreads > 1)
        return PackageSaveThreads;
    int32_t machine = MachineThreads();
    if (count < (machine >= kManyThreads ? kParallelFrom : kParallelOnFewFrom))
        return 1;
    return std::clamp(machine - 1, 1, kMostWriters);
}

void PackageIndexNodes(KMap<KString, PackageIndexEntry>& index, std::vector<PackageIndexNode*>& nodes)
{
    using Cursor = KMap<KString, PackageIndexEntry>::NodeCursor<PackageIndexNode, KMap<KString, PackageIndexEntry>>;
    // The map's order: bucket by bucket, each chain from its head. Chains
    // are short, so the heads a few buckets on are what to ask for.
    constexpr int32_t kHeadsAhead = 16;
    nodes.clear();
    nodes.reserve(size_t(index.Count()));
    int32_t buckets = index.BucketCount();
    for (int32_t bucket = 0; bucket < buckets; ++bucket) {
        if (bucket + kHeadsAhead < buckets) {
            if (const PackageIndexNode* ahead = Cursor(&index, bucket + kHeadsAhead).operator->())
                PrefetchIndexNode(ahead);
        }
        for (PackageIndexNode* node = Cursor(&index, bucket).operator->(); node; node = node->next)
            nodes.push_back(node);
    }
}

int32_t WritePackageBlocks(KArchive& file, const std::vector<PackageIndexNode*>& nodes, const uint8_t* oldBytes,
                           int32_t offset, KBlockArchive& blocks, int32_t writers, PackageSavePlace* old)
{
    // The entries in order, their old places, and every class's layout,
    // built here before any writer looks at it.
    constexpr size_t kNodesAhead = 16;
    std::vector<PackageIndexEntry*> entries;
    entries.reserve(nodes.size());
    std::vector<ClassWriter> classes;
    KClass* lastClass = nullptr;
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (i + kNodesAhead < nodes.size())
            PrefetchIndexNode(nodes[i + kNodesAhead]);
        PackageIndexEntry& entry = nodes[i]->value;
        old[entries.size()] = { entry.offset, entry.size };
        entries.push_back(&entry);
        if (!entry.object || !entry.cls || entry.cls == lastClass)
            continue;
        lastClass = entry.cls;
        if (std::none_of(classes.begin(), classes.end(), [&](const ClassWriter& known) { return known.cls == lastClass; })) {
            bool haveDefaults = lastClass->defaults.Count() == lastClass->size;
            classes.push_back({ lastClass, KStoredLayout::Of(lastClass), haveDefaults ? lastClass->Defaults() : nullptr });
        }
    }

    // The writers are the work team's helpers; the calling thread puts the
    // runs in place and writes any run no helper has taken yet.
    KWorkTeam team(writers + 1);
    int32_t helpers = team.Threads() - 1;
    int32_t runEntries = PackageSaveRunEntries > 0
                             ? PackageSaveRunEntries
                             : team.RunFor(int32_t(entries.size()), kShortestRunEntries, kRunEntries);
    ParallelSave save(entries, classes, oldBytes, runEntries, 2 * std::max(helpers, 1) + 2);
    if (helpers > 0)
        team.Start(&ParallelSave::Writer, &save, helpers, 1, helpers);

    ChunkWriter chunks(file, blocks);
    for (int32_t run = 0; run < save.RunCount(); ++run) {
        RunSlot& slot = save.Finished(run);
        const uint8_t* at = slot.bytes.Data();
        int32_t begin = save.RunBegin(run);
        int32_t count = save.RunEnd(run) - begin;
        for (int32_t i = 0; i < count; ++i) {
            PackageIndexEntry& entry = *entries[size_t(begin + i)];
            int32_t size = slot.sizes[size_t(i)];
            if (size == kByMainThread) {
                chunks.Gather();
                int32_t start = blocks.Tell();
                entry.object->Serialize(blocks);
                // A value too long for its entry is backed over: Tell, not
                // the bytes held, is the block's end.
                blocks.CutAtPosition();
                size = blocks.Tell() - start;
            } else {
                chunks.Add(at, size);
                at += size;
            }
            entry.size = size;
            entry.offset = offset;
            offset += size;
            chunks.EntryDone();
        }
        // The slot is written over by a later run.
        chunks.Gather();
        save.Consumed(run);
    }
    team.Finish();
    return offset;
}
