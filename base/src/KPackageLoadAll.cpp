// Loading every object of a large package on several threads at once.
//
// A load on one thread makes each object when its turn in the index comes,
// or earlier when a block being applied refers to it, and applies each
// block entry by entry. Only the object map, the name table and the order of
// both are shared; a block's plain values touch its own object alone, and a
// class's construction only sets up its own object. So:
//  1. the team files the index's names by hash, and makes every object with
//     its plain values, listing its names and references; anything a load
//     on one thread would do otherwise (a damaged block, a path only the
//     descriptors know, a reference out of the package, ...) stops it here,
//     and the objects made are undone before anything else could see them;
//  2. the loading thread works out the order nested loads would make the
//     objects in, and enters the names new to the table in the order those
//     loads would meet them, while the team puts references and known names
//     in place;
//  3. the team makes the object map's nodes, each linked between the nodes
//     made before and after it into its bucket in that order, as the
//     loading thread worked out with the order, and files them for
//     look-ups; then the buckets take their new first and last nodes. The
//     nodes lie in the index's order, as the objects do.

#include "KPackageLoadAll.h"

#include "KClass.h"
#include "KFileArchive.h"
#include "KName.h"
#include "KObject.h"
#include "KObjectBlock.h"
#include "KObjectManager.h"
#include "KPackageLoadValues.h"
#include "KPackageSave.h"
#include "KStoredLayout.h"
#include "KVirtualCalls.h"
#include "KWorkTeam.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

int32_t PackageLoadsAtOnce = 0;

namespace {

// From this many objects a load is done at once, as below. Even on the
// calling thread alone it takes about half the time of a load in turn, as
// the index's names are looked up in one table made for the purpose.
constexpr int32_t kAtOnceFrom = 512;
// Below this many the calling thread does it alone: waking helpers for
// every step costs more processor time than the step takes, and on a busy
// machine also more wall time, as each step waits for its slowest thread.
// At 10,000 objects one helper took the load's processor time to 1.9 times
// its wall time, and one for the making of objects alone to 1.5 (measured).
constexpr int32_t kAloneBelow = 32768;
// The most threads for larger loads.
constexpr int32_t kMostThreads = 8;
// Entries a thread takes at a time: the most, and the least when a small
// load is cut into some runs per thread.
constexpr int32_t kRun = 256;
constexpr int32_t kShortestRun = 32;
// How many entries ahead a thread making objects fetches what it will read:
// 8 rather than 4 took a twelfth off each step at 100,000 objects on a busy
// machine (measured).
constexpr int32_t kFetchAhead = 8;
// How many look-ups of references ahead their entries' nodes are fetched,
// and their names' texts.
constexpr size_t kEntryAhead = 16;
constexpr size_t kTextAhead = 8;
// The most bytes of a block fetched ahead.
constexpr int32_t kFetchedBlock = 1024;
// Links a piece of a thread's list holds.
constexpr size_t kPieceLinks = 2048;

// Whether objects of the class run KObject's own PostLoad, told from an
// object made and destroyed for the purpose.
bool RunsObjectsPostLoad(KClass* cls)
{
    if (!cls->constructFn)
        return false;
    void* memory = K_MALLOC(size_t(cls->ValueSize()));
    KMemSet(memory, 0, size_t(cls->ValueSize()));
    cls->constructFn(memory);
    auto* object = static_cast<KObject*>(memory);
    bool own = !HasOwnPostLoad(object);
    object->~KObject();
    KFree(memory);
    return own;
}

class AtOnceLoader {
public:
    AtOnceLoader(KPackage& package, PackageIndexEntry* const* entries, int32_t count)
        : m_package(package)
        , m_entries(entries)
        , m_count(count)
    {
    }

    bool Load(int32_t threads)
    {
        KWorkTeam team(threads);
        // Helpers asked for but held by another job: the load in turn, as
        // a load on several threads is asked for.
        if (team.Threads() < std::min(threads, 2))
            return false;
        m_run = team.RunFor(m_count, kShortestRun, kRun);
        m_alone = team.Threads() == 1;
        m_readers.resize(size_t(team.Threads()));
        for (auto& reader : m_readers)
            reader = std::make_unique<Reader>();
        m_named = std::make_unique_for_overwrite<Named[]>(size_t(m_count));
        m_turns = std::make_unique_for_overwrite<Turn[]>(size_t(m_count));
        size_t slots = 2;
        while (slots < size_t(m_count) * 2)
            slots *= 2;
        m_slots = std::make_unique<std::atomic<int32_t>[]>(slots);
        m_mask = uint32_t(slots - 1);
        // What the making needs is allocated while the helpers file names.
        team.Start(&AtOnceLoader::FileNames, this, m_count, m_run, m_count);
        m_planned = std::make_unique_for_overwrite<Planned[]>(size_t(m_count));
        m_steps = std::make_unique_for_overwrite<int32_t[]>(size_t(m_count));
        m_objects.resize(size_t(m_count));
        m_staged = std::make_unique_for_overwrite<Staged[]>(size_t(m_count));
        if (!m_alone) {
            m_made = std::make_unique_for_overwrite<int32_t[]>(size_t(m_count));
            // A run for each thread; fewer when the entries are fewer.
            m_linkRun = (m_count + team.Threads() - 1) / team.Threads();
            m_linkRuns = (m_count + m_linkRun - 1) / m_linkRun;
            size_t tables = size_t(m_linkRuns) * size_t(ObjectMap.BucketCount());
            m_runFirst = std::make_unique_for_overwrite<int32_t[]>(tables);
            m_runLast = std::make_unique_for_overwrite<int32_t[]>(tables);
        }
        team.Finish();
        if (m_refused.load(std::memory_order_relaxed) || !ClassesAllow())
            return false;
        team.Run(&AtOnceLoader::Build, this, m_count, m_run);
        if (m_refused.load(std::memory_order_relaxed)) {
            Discard();
            return false;
        }
        // The team wires the objects, and one of its threads takes the
        // object map's nodes first, while this thread works out the order
        // of making and, in it, each node's neighbours in its bucket, and
        // enters the new names.
        m_nodes = std::make_unique_for_overwrite<KMap<KString, KObject*>::Node*[]>(size_t(m_count));
        m_lastInBucket.assign(size_t(ObjectMap.BucketCount()), -1);
        if (m_alone)
            m_filled.reserve(size_t(std::min(m_count, ObjectMap.BucketCount())));
        team.Start(&AtOnceLoader::Wire, this, m_count + 1, m_run, m_count + 1);
        Order();
        EnterNames();
        team.Finish();
        // On several threads the order was worked out alone; the buckets'
        // chains then follow it, each run of the order first by itself.
        if (!m_alone) {
            team.Run(&AtOnceLoader::LinkRun, this, m_count, m_linkRun);
            int32_t buckets = ObjectMap.BucketCount();
            m_filled.resize(size_t(buckets));
            team.Run(&AtOnceLoader::JoinRuns, this, buckets, team.RunFor(buckets, kShortestRun, 4 * kRun));
            m_filled.resize(size_t(m_filledCount.load(std::memory_order_relaxed)));
        }
        // Then the team fills the nodes, entry i's in the i-th, between
        // their neighbours in the order of making, and files them for
        // look-ups; then each bucket takes its new first and last nodes.
        // The nodes were taken in that order: each thread writes nodes that
        // lie together, and the nodes lie in the order of the objects, their
        // names and keys, which a close reads together.
        team.Run(&AtOnceLoader::Fill, this, m_count, m_run);
        // Only the buckets that take nodes: a small package fills few of
        // the object map's 16,384 (the sweep over all of them was a
        // twentieth of a 1,000-object load).
        int32_t filled = int32_t(m_filled.size());
        team.Run(&AtOnceLoader::LinkEnds, this, filled, team.RunFor(filled, kShortestRun, 4 * kRun));
        ObjectMap.CountLinked(m_count);
        return true;
    }

private:
    // What a listed entry holds.
    enum : int32_t {
        kName = -1,
        kNone = -2,     // a reference to no object
        kAsked = -3,    // a reference whose entry is being looked up
    };
    struct Link {
        int32_t offset;     // of the member in the object
        int32_t target;     // an entry's number, kName or kNone
        const char* text;
        int32_t length;
        int32_t name;       // the name's index when it is in the table already; else -1
    };
    // Where an entry's links lie, in its thread's reader.
    struct Planned {
        Link* first;
        int32_t count;
    };
    // A reference of a run of entries, looked up once the run is listed.
    struct Asked {
        Link* link;
        uint64_t hash;
        int32_t first { -1 };   // the entry in the hash's own slot
    };
    // A thread's own; apart from the others' cache lines, as each thread
    // keeps adding to its links.
    struct alignas(64) Reader {
        std::vector<KClass*> classes;
        // The links, in pieces that stay where they are as more are added:
        // a list that grew by copying cost a twentieth of the making.
        std::vector<std::unique_ptr<Link[]>> pieces;
        Link* free { nullptr };
        Link* end { nullptr };
        std::vector<Asked> asked;
        KMemoryReader nothing { nullptr, 0 };
        KObjectBlockReader block { nothing };
        std::vector<KBlockLink> found;
        KString text;
        // The last names looked up in the table, and their indexes (-1 when
        // the table had none): blocks of a class mostly hold the same few.
        struct KnownName {
            const char* text;
            int32_t length;
            int32_t name;
        };
        KnownName names[4] {};
        int32_t nextName { 0 };
        // The layout of the class of the last entry: entries come in runs of
        // a class.
        KClass* layoutClass { nullptr };
        const KStoredLayout* layout { nullptr };

        int32_t FindName(const char* nameText, int32_t length);
        // Room for count links together.
        Link* Room(size_t count)
        {
            if (size_t(end - free) < count) {
                size_t size = std::max(kPieceLinks, count);
                pieces.push_back(std::make_unique_for_overwrite<Link[]>(size));
                free = pieces.back().get();
                end = free + size;
            }
            return free;
        }
    };
    struct Frame {
        int32_t entry;
        int32_t next;
        int32_t step;
    };
    // What the order of making needs of an entry: the one entry it refers
    // to, none (kLeaf), or its links walked (kWalk); kMade once it is in
    // the order.
    enum : int32_t {
        kLeaf = -1,
        kWalk = -2,
        kMade = -3,
    };
    struct NewName {
        int32_t entry;
        const Link* link;
    };

    // Every class the entries have is one a split load takes, with
    // KObject's own PostLoad; its layout is worked out here, before any
    // thread needs it.
    bool ClassesAllow()
    {
        std::vector<KClass*> allowed;
        for (const auto& reader : m_readers) {
            for (KClass* cls : reader->classes) {
                if (std::find(allowed.begin(), allowed.end(), cls) != allowed.end())
                    continue;
                if (!KStoredLayout::Of(cls) || !RunsObjectsPostLoad(cls))
                    return false;
                allowed.push_back(cls);
            }
        }
        return true;
    }

    static void FileNames(void* self, int32_t thread, int32_t from, int32_t to)
    {
        static_cast<AtOnceLoader*>(self)->FileNames(thread, from, to);
    }
    // Files the names of the entries by hash, and checks that none is taken
    // in the object map, that each has a class and a block in the file and
    // is not loaded yet; gathers their classes for ClassesAllow.
    void FileNames(int32_t thread, int32_t from, int32_t to)
    {
        std::vector<KClass*>& classes = m_readers[size_t(thread)]->classes;
        KClass* last = nullptr;
        int64_t fileSize = m_package.fileBytes.Count();
        for (int32_t i = from; i < to; ++i) {
            // The index node a few entries ahead, then the slots its key
            // will be looked up and filed in.
            if (i + 2 * kFetchAhead < to)
                __builtin_prefetch(m_entries[i + 2 * kFetchAhead]);
            if (i + kFetchAhead < to) {
                KMapKey ahead = m_package.index.KeyOf(*m_entries[i + kFetchAhead]);
                ObjectMap.Prefetch(ahead, false);
                __builtin_prefetch(&m_slots[uint32_t(ahead.IndexHash()) & m_mask], 1);
            }
            const PackageIndexEntry& entry = *m_entries[i];
            if (entry.object || !entry.cls || entry.offset < 0 || entry.size < 0
                || int64_t(entry.offset) + entry.size > fileSize) {
                m_refused.store(true, std::memory_order_relaxed);
                return;
            }
            if (entry.cls != last) {
                last = entry.cls;
                if (std::find(classes.begin(), classes.end(), last) == classes.end())
                    classes.push_back(last);
            }
            KMapKey key = m_package.index.KeyOf(entry);
            if (ObjectMap.Find(key))
                m_refused.store(true, std::memory_order_relaxed);
            uint64_t hash = key.IndexHash();
            m_named[size_t(i)] = { hash, key.Text(), NameOf(i).Length() };
            m_turns[size_t(i)].bucketHash = key.BucketHash();
            for (uint32_t slot = uint32_t(hash) & m_mask;; slot = (slot + 1) & m_mask) {
                // Alone, the slot is taken without a locked exchange.
                if (m_alone) {
                    if (!m_slots[slot].load(std::memory_order_relaxed)) {
                        m_slots[slot].store(i + 1, std::memory_order_relaxed);
                        break;
                    }
                    continue;
                }
                int32_t empty = 0;
                if (m_slots[slot].compare_exchange_strong(empty, i + 1, std::memory_order_relaxed))
                    break;
            }
        }
    }

    // The entry of the package's index with this full name, of the given
    // hash; -1 when none.
    int32_t FindEntry(const char* text, int32_t length, uint64_t hash) const
    {
        for (uint32_t slot = uint32_t(hash) & m_mask;; slot = (slot + 1) & m_mask) {
            int32_t taken = m_slots[slot].load(std::memory_order_relaxed);
            if (!taken)
                return -1;
            int32_t entry = taken - 1;
            const Named& name = m_named[size_t(entry)];
            if (name.hash == hash && length <= name.length && SameText(name.text, text, size_t(length))
                && !name.text[length])
                return entry;
        }
    }

    static void Build(void* self, int32_t thread, int32_t from, int32_t to)
    {
        static_cast<AtOnceLoader*>(self)->Build(thread, from, to);
    }
    // Makes the objects with their plain values, and the keys the object map
    // will take; nothing else can see them yet. Lists each entry's names and
    // references: names looked up in the table, references as the entries
    // they name.
    void Build(int32_t thread, int32_t from, int32_t to)
    {
        Reader& reader = *m_readers[size_t(thread)];
        const uint8_t* file = m_package.fileBytes.Data();
        const KString& packageName = m_package.name;
        int32_t nameLength = packageName.Length();
        reader.asked.clear();
        for (int32_t i = from; i < to && !m_refused.load(std::memory_order_relaxed); ++i) {
            // Entries come in the index's order, not the file's: fetch the
            // index node a few entries ahead, then its block and name.
            if (i + 2 * kFetchAhead < to)
                __builtin_prefetch(m_entries[i + 2 * kFetchAhead]);
            if (i + kFetchAhead < to) {
                const PackageIndexEntry& ahead = *m_entries[i + kFetchAhead];
                // The whole block: blocks lie anywhere in the file, too far
                // apart for the processor to fetch the next lines itself.
                const uint8_t* block = file + ahead.offset;
                const uint8_t* blockEnd = block + std::min(ahead.size, kFetchedBlock);
                for (const uint8_t* line = block; line < blockEnd; line += 64)
                    __builtin_prefetch(line);
                if (ahead.size > 0)
                    __builtin_prefetch(blockEnd - 1);
                __builtin_prefetch(NameOf(i + kFetchAhead).Text());
            }
            const PackageIndexEntry& entry = *m_entries[i];
            const char* fullName = NameOf(i).Text();
            KObject* object = MakeObject(entry.cls, fullName, nullptr);
            m_objects[size_t(i)] = object;
            // What the object map's node takes; its key is the object's name.
            Staged& staged = m_staged[size_t(i)];
            staged.object = object;
            staged.indexHash = m_named[size_t(i)].hash;
            staged.bucketHash = m_turns[size_t(i)].bucketHash;
            reader.found.clear();
            if (entry.cls != reader.layoutClass) {
                reader.layoutClass = entry.cls;
                reader.layout = KStoredLayout::Of(entry.cls);
            }
            if (!reader.block.ListLinks(reader.layout, file + entry.offset, entry.size, reader.found,
                                        object)) {
                m_refused.store(true, std::memory_order_relaxed);
                return;
            }
            Link* links = reader.Room(reader.found.size());
            m_planned[size_t(i)] = { links, int32_t(reader.found.size()) };
            reader.free += reader.found.size();
            for (const KBlockLink& found : reader.found) {
                Link link { found.member->offset, kName, found.text, found.length, -1 };
                // A text that a zero would cut short is left to the usual load.
                if (std::memchr(found.text, 0, size_t(found.length))) {
                    m_refused.store(true, std::memory_order_relaxed);
                    return;
                }
                if (found.member->kind == KStoredKind::Name) {
                    link.name = reader.FindName(found.text, found.length);
                } else if (found.length == 4 && std::memcmp(found.text, "none", 4) == 0) {
                    link.target = kNone;
                } else if (found.length <= nameLength || found.text[nameLength] != '.'
                           || !SameText(found.text, packageName.Text(), size_t(nameLength))) {
                    // Only full names of this package, as its index has them.
                    m_refused.store(true, std::memory_order_relaxed);
                    return;
                } else {
                    // Its slot is fetched while the run goes on: the names
                    // were filed by other threads, whose caches hold them.
                    uint64_t hash = KMapFastIndex::Hash(found.text, size_t(found.length));
                    __builtin_prefetch(&m_slots[uint32_t(hash) & m_mask]);
                    reader.asked.push_back({ links, hash, -1 });
                    link.target = kAsked;
                }
                *links++ = link;
            }
        }
        if (m_refused.load(std::memory_order_relaxed) || !FindAsked(reader))
            return;
        for (int32_t i = from; i < to; ++i)
            m_steps[size_t(i)] = StepOf(m_planned[size_t(i)].first, m_planned[size_t(i)].count);
    }

    // The entries the run's references name; false when one is not in the
    // index.
    bool FindAsked(Reader& reader)
    {
        // What each look-up reads is fetched some look-ups ahead, a step at
        // a time, so that the misses overlap: the slot's entry, then the
        // entry's hash and name, then the name's text. Fetched for all of
        // them at once, the first were gone again by the time they were
        // read (measured: a twentieth of a 10,000-object load).
        std::vector<Asked>& all = reader.asked;
        size_t count = all.size();
        auto fetchEntry = [&](Asked& asked) {
            asked.first = m_slots[uint32_t(asked.hash) & m_mask].load(std::memory_order_relaxed) - 1;
            if (asked.first >= 0)
                __builtin_prefetch(&m_named[size_t(asked.first)]);
        };
        auto fetchText = [&](const Asked& asked) {
            if (asked.first >= 0)
                __builtin_prefetch(m_named[size_t(asked.first)].text);
        };
        for (size_t k = 0; k < std::min(count, kEntryAhead); ++k)
            fetchEntry(all[k]);
        for (size_t k = 0; k < std::min(count, kTextAhead); ++k)
            fetchText(all[k]);
        for (size_t k = 0; k < count; ++k) {
            if (k + kEntryAhead < count)
                fetchEntry(all[k + kEntryAhead]);
            if (k + kTextAhead < count)
                fetchText(all[k + kTextAhead]);
            const Asked& asked = all[k];
            Link& link = *asked.link;
            link.target = FindEntry(link.text, link.length, asked.hash);
            if (link.target < 0) {
                m_refused.store(true, std::memory_order_relaxed);
                return false;
            }
        }
        return true;
    }

    // The one entry the links refer to, kLeaf for none, kWalk when the order
    // of making must walk them.
    static int32_t StepOf(const Link* links, int32_t count)
    {
        int32_t step = kLeaf;
        for (int32_t k = 0; k < count; ++k) {
            const Link& link = links[k];
            if (link.target >= 0)
                step = step == kLeaf ? link.target : kWalk;
            else if (link.target == kName && link.name < 0)
                step = kWalk;
        }
        return step;
    }

    const Link* LinksOf(int32_t entry) const
    {
        return m_planned[size_t(entry)].first;
    }

    // Undoes the objects made, and their keys, when the load turns out not
    // to be for here.
    void Discard()
    {
        for (int32_t i = 0; i < m_count; ++i) {
            if (KObject* object = m_objects[size_t(i)]) {
                object->~KObject();
                KFree(object);
            }
        }
    }

    static void Wire(void* self, int32_t, int32_t from, int32_t to)
    {
        static_cast<AtOnceLoader*>(self)->Wire(from, to);
    }
    // Item 0 takes the object map's nodes, item i + 1 wires entry i.
    void Wire(int32_t from, int32_t to)
    {
        if (from == 0) {
            ObjectMap.ReserveNodes(m_count, m_nodes.get());
            ++from;
        }
        for (int32_t i = from - 1; i < to - 1; ++i) {
            // The index nodes lie anywhere: fetch them ahead.
            if (i + 1 + kFetchAhead < to)
                __builtin_prefetch(m_entries[i + kFetchAhead], 1);
            Wire(i);
        }
    }

    // The entry's references, and its names the table had, in place; its
    // object joined to the package.
    void Wire(int32_t i)
    {
        KObject* object = m_objects[size_t(i)];
        const Link* links = LinksOf(i);
        for (int32_t k = 0; k < m_planned[size_t(i)].count; ++k) {
            const Link& link = links[k];
            auto* address = reinterpret_cast<uint8_t*>(object) + link.offset;
            if (link.target >= 0)
                *reinterpret_cast<KObject**>(address) = m_objects[size_t(link.target)];
            else if (link.target == kNone)
                *reinterpret_cast<KObject**>(address) = nullptr;
            else if (link.name >= 0)
                *reinterpret_cast<KName*>(address) = KName::FromIndex(link.name);
        }
        object->package = &m_package;
        m_entries[i]->object = object;
    }

    // The order nested loads would make the objects in, and the names new
    // to the table in the order they would meet them.
    void Order()
    {
        std::vector<Frame> stack;
        for (int32_t root = 0; root < m_count; ++root) {
            if (m_steps[size_t(root)] == kMade)
                continue;
            stack.push_back({ root, 0, PutNext(root) });
            while (!stack.empty()) {
                Frame& top = stack.back();
                if (top.step != kWalk) {
                    // Most entries refer to one entry at most: no links to
                    // read, and nothing left to do once that one is made,
                    // so its frame becomes the one entry's.
                    if (top.step == kLeaf || m_steps[size_t(top.step)] == kMade) {
                        stack.pop_back();
                        continue;
                    }
                    int32_t entry = top.step;
                    top = { entry, 0, PutNext(entry) };
                    continue;
                }
                if (top.next == m_planned[size_t(top.entry)].count) {
                    stack.pop_back();
                    continue;
                }
                const Link& link = LinksOf(top.entry)[top.next++];
                if (link.target == kName) {
                    if (link.name < 0)
                        m_newNames.push_back({ top.entry, &link });
                } else if (link.target >= 0 && m_steps[size_t(link.target)] != kMade) {
                    // Made first, as a nested load would.
                    stack.push_back({ link.target, 0, PutNext(link.target) });
                }
            }
        }
    }

    // Puts the entry next in the order of making; returns its step, which
    // the entry's place then gives up to say it is made. The order follows
    // references from entry to entry, anywhere in the steps: one look at
    // an entry's place tells both.
    int32_t PutNext(int32_t entry)
    {
        int32_t step = m_steps[size_t(entry)];
        m_steps[size_t(entry)] = kMade;
        // On several threads the buckets are left to the team: their reads
        // and writes in this chain of reads took two fifths of its time.
        if (!m_alone) {
            m_made[size_t(m_madeCount++)] = entry;
            return step;
        }
        // It follows the last one made into its bucket.
        Turn& turn = m_turns[size_t(entry)];
        int32_t bucket = ObjectMap.BucketIndex(turn.bucketHash);
        int32_t& last = m_lastInBucket[size_t(bucket)];
        turn.before = last;
        turn.after = -1;
        if (last < 0)
            m_filled.push_back({ bucket, entry });
        else
            m_turns[size_t(last)].after = entry;
        last = entry;
        return step;
    }

    static void LinkRun(void* self, int32_t, int32_t from, int32_t to)
    {
        static_cast<AtOnceLoader*>(self)->LinkRun(from, to);
    }
    // Links the entries made [from, to) in the order, each after the one
    // made before it into its bucket in the run; notes each bucket's first
    // and last in the run.
    void LinkRun(int32_t from, int32_t to)
    {
        size_t buckets = size_t(ObjectMap.BucketCount());
        int32_t* first = &m_runFirst[size_t(from / m_linkRun) * buckets];
        int32_t* last = &m_runLast[size_t(from / m_linkRun) * buckets];
        std::fill(first, first + buckets, -1);
        for (int32_t at = from; at < to; ++at) {
            if (at + 2 * kFetchAhead < to)
                __builtin_prefetch(&m_turns[size_t(m_made[size_t(at + 2 * kFetchAhead)])], 1);
            int32_t entry = m_made[size_t(at)];
            Turn& turn = m_turns[size_t(entry)];
            int32_t bucket = ObjectMap.BucketIndex(turn.bucketHash);
            turn.after = -1;
            if (first[bucket] < 0) {
                first[bucket] = entry;
                turn.before = -1;
            } else {
                turn.before = last[bucket];
                m_turns[size_t(last[bucket])].after = entry;
            }
            last[bucket] = entry;
        }
    }

    static void JoinRuns(void* self, int32_t, int32_t from, int32_t to)
    {
        static_cast<AtOnceLoader*>(self)->JoinRuns(from, to);
    }
    // Joins the runs' chains of buckets [from, to), and notes the buckets
    // that take nodes and their last.
    void JoinRuns(int32_t from, int32_t to)
    {
        size_t buckets = size_t(ObjectMap.BucketCount());
        Filled found[kRun];
        int32_t kept = 0;
        auto keep = [&] {
            int32_t at = m_filledCount.fetch_add(kept, std::memory_order_relaxed);
            std::copy(found, found + kept, m_filled.begin() + at);
            kept = 0;
        };
        for (int32_t bucket = from; bucket < to; ++bucket) {
            int32_t head = -1;
            int32_t last = -1;
            for (int32_t run = 0; run < m_linkRuns; ++run) {
                int32_t first = m_runFirst[size_t(run) * buckets + size_t(bucket)];
                if (first < 0)
                    continue;
                if (last < 0) {
                    head = first;
                } else {
                    m_turns[size_t(first)].before = last;
                    m_turns[size_t(last)].after = first;
                }
                last = m_runLast[size_t(run) * buckets + size_t(bucket)];
            }
            m_lastInBucket[size_t(bucket)] = last;
            if (head < 0)
                continue;
            if (kept == int32_t(std::size(found)))
                keep();
            found[kept++] = { bucket, head };
        }
        keep();
    }

    void EnterNames()
    {
        KString text;
        for (const NewName& name : m_newNames) {
            text.Assign(name.link->text, name.link->length);
            auto* address = reinterpret_cast<uint8_t*>(m_objects[size_t(name.entry)]) + name.link->offset;
            *reinterpret_cast<KName*>(address) = KName::FromText(text.Text());
        }
    }

    static void Fill(void* self, int32_t, int32_t from, int32_t to)
    {
        static_cast<AtOnceLoader*>(self)->Fill(from, to);
    }
    // Fills the nodes of entries [from, to), linked between their
    // neighbours, and files them for look-ups.
    void Fill(int32_t from, int32_t to)
    {
        auto nodeOf = [&](int32_t entry) { return entry < 0 ? nullptr : m_nodes[size_t(entry)]; };
        for (int32_t i = from; i < to; ++i) {
            if (i + kFetchAhead < to)
                __builtin_prefetch(&m_staged[size_t(i + kFetchAhead)].object->name);
            const Turn& turn = m_turns[size_t(i)];
            const Staged& staged = m_staged[size_t(i)];
            KMap<KString, KObject*>::Node* node = m_nodes[size_t(i)];
            // The node's key is the object's own name, as AllocObject has it.
            ObjectMap.FillNodeBorrowing(node, staged.object->name, staged.bucketHash, staged.indexHash,
                                        staged.object);
            ObjectMap.LinkBetween(node, nodeOf(turn.before), nodeOf(turn.after));
        }
        // The names were all found free.
        (void)(m_alone ? ObjectMap.IndexNodesAlone(m_nodes.get(), from, to)
                       : ObjectMap.IndexNodes(m_nodes.get(), from, to));
    }

    static void LinkEnds(void* self, int32_t, int32_t from, int32_t to)
    {
        static_cast<AtOnceLoader*>(self)->LinkEnds(from, to);
    }
    // The filled buckets [from, to) take their new nodes.
    void LinkEnds(int32_t from, int32_t to)
    {
        for (int32_t at = from; at < to; ++at) {
            const Filled& filled = m_filled[size_t(at)];
            int32_t last = m_lastInBucket[size_t(filled.bucket)];
            ObjectMap.LinkEnds(filled.bucket, m_nodes[size_t(filled.first)], m_nodes[size_t(last)]);
        }
    }

    // The entry's full name, as the index holds it.
    const KString& NameOf(int32_t entry) const { return m_package.index.StoredKeyOf(*m_entries[entry]); }

    KPackage& m_package;
    PackageIndexEntry* const* m_entries;
    int32_t m_count;
    // Entries a thread takes at a time.
    int32_t m_run { kRun };
    // Whether the loading thread does every step alone.
    bool m_alone { false };

    std::atomic<bool> m_refused { false };
    // Each thread's reader and the links it listed.
    std::vector<std::unique_ptr<Reader>> m_readers;
    // The entries filed by the hash of their names: entry number + 1.
    std::unique_ptr<std::atomic<int32_t>[]> m_slots;
    uint32_t m_mask { 0 };
    // Each entry's: written for every entry before they are read, so they
    // start unfilled. Its name's hash and text, as the index holds it, for
    // look-ups by name in fewer steps than through the index.
    struct Named {
        uint64_t hash;
        const char* text;
        int32_t length;
    };
    std::unique_ptr<Named[]> m_named;
    std::unique_ptr<Planned[]> m_planned;
    // Each entry's step in the order of making; read entry after entry in
    // the order references lead, they are kept to themselves, in fewer
    // cache lines.
    std::unique_ptr<int32_t[]> m_steps;
    // What each entry's object map node takes, from the making to the
    // filling of the nodes.
    struct Staged {
        KObject* object;
        uint64_t indexHash;
        uint32_t bucketHash;
    };
    std::unique_ptr<Staged[]> m_staged;
    std::unique_ptr<KMap<KString, KObject*>::Node*[]> m_nodes;
    std::vector<KObject*> m_objects;
    // Each entry's object map bucket hash, and the entries made before and
    // after it into its bucket (-1: none), beside the hash that the order
    // of making reads to find them; each bucket that takes nodes with its
    // first (in the order buckets were first taken), and each bucket's last.
    struct Turn {
        uint32_t bucketHash;
        int32_t before;
        int32_t after;
    };
    std::unique_ptr<Turn[]> m_turns;
    struct Filled {
        int32_t bucket;
        int32_t first;
    };
    std::vector<Filled> m_filled;
    std::vector<int32_t> m_lastInBucket;
    std::vector<NewName> m_newNames;
    // On several threads: the entries in the order of making, and the runs
    // of it whose buckets' chains are linked apart, with each run's first
    // and last entry into each bucket.
    std::unique_ptr<int32_t[]> m_made;
    int32_t m_madeCount { 0 };
    int32_t m_linkRuns { 0 };
    int32_t m_linkRun { 0 };
    std::unique_ptr<int32_t[]> m_runFirst;
    std::unique_ptr<int32_t[]> m_runLast;
    std::atomic<int32_t> m_filledCount { 0 };
};

// The name's index in the table, or -1. Nothing enters the table while
// the objects are made, so an answer holds for the whole step.
int32_t AtOnceLoader::Reader::FindName(const char* nameText, int32_t length)
{
    for (const KnownName& known : names) {
        if (known.text && known.length == length && SameText(known.text, nameText, size_t(length)))
            return known.name;
    }
    text.Assign(nameText, length);
    KName name;
    int32_t found = KName::Find(text.Text(), name) ? name.Index() : -1;
    names[nextName] = { nameText, length, found };
    nextName = (nextName + 1) % int32_t(std::size(names));
    return found;
}

int32_t AtOnceThreads(int32_t count)
{
    if (!kKnowsVirtualCalls || PackageLoadThreads == 1)
        return 0;
    if (PackageLoadThreads > 1)
        return PackageLoadThreads;
    if (count < kAtOnceFrom)
        return 0;
    // The machine's processors are asked for (a system call) only where
    // they count.
    if (count < kAloneBelow)
        return 1;
    int32_t machine = MachineThreads();
    if (machine < 2)
        return 1;
    return std::min(machine, kMostThreads);
}

} // namespace

bool LoadAllAtOnce(KPackage& package, PackageIndexEntry* const* entries, int32_t count)
{
    int32_t threads = AtOnceThreads(count);
    if (threads < 1 || package.fileBytes.IsEmpty() || count == 0)
        return false;
    AtOnceLoader loader(package, entries, count);
    if (!loader.Load(threads))
        return false;
    ++PackageLoadsAtOnce;
    return true;
}
