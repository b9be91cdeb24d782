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
int32_t PackageOrdersInStretches = 0;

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
// How many entries ahead the filing of names on one thread fetches the
// object map's slot (its index node twice as far): a step there is short,
// and 8 left it waiting on the slot at 1,000 objects (measured). The team's
// threads, each on a part, keep kFetchAhead.
constexpr int32_t kNamesAhead = 32;
// How many look-ups of references ahead their entries' nodes and names'
// texts are fetched.
constexpr size_t kEntryAhead = 16;
// The most bytes of a block fetched ahead.
constexpr int32_t kFetchedBlock = 1024;
// Links a piece of a thread's list holds.
constexpr size_t kPieceLinks = 2048;

// Whether objects of the class run KObject's own PostLoad, told from
// objects made and destroyed for the purpose, and what the making of its
// objects may leave out. One is made in zeroed memory and one, elsewhere,
// in memory of other bytes: when they come out the same, the construction
// wrote every byte wherever it ran, and the zeroing is not needed; when
// two come out the same, whether they hold the defaults is known for all.
// Done for each load: the defaults, and what a construction reads, may
// change between loads.
bool ProveClass(KClass* cls, KMaking& making)
{
    making = {};
    if (!cls->constructFn)
        return false;
    size_t size = size_t(cls->ValueSize());
    // Compared as the bytes they are, their class's pointer with them.
    auto make = [&](int fill) {
        void* memory = K_MALLOC(size);
        KMemSet(memory, fill, size);
        cls->constructFn(memory);
        return memory;
    };
    auto destroy = [](void* memory) {
        if (memory) {
            static_cast<KObject*>(memory)->~KObject();
            KFree(memory);
        }
    };
    void* zeroed = make(0);
    void* other = make(0xA5);
    making.writesAll = std::memcmp(zeroed, other, size) == 0;
    void* again = making.writesAll ? nullptr : make(0);
    making.sameBytes = making.writesAll || std::memcmp(zeroed, again, size) == 0;
    if (making.sameBytes && cls->defaults.Count() == cls->size)
        making.copyDefaults = !cls->HoldsDefaults(zeroed);
    bool own = !HasOwnPostLoad(static_cast<KObject*>(zeroed));
    destroy(again);
    destroy(other);
    destroy(zeroed);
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
        TakeReaders(team.Threads());
        // References are found through the index's own look-ups, each
        // entry numbered as it is filed: every entry of the index must be
        // one of this load's.
        if (m_count != m_package.index.Count())
            return false;
        m_turns = std::make_unique_for_overwrite<Turn[]>(size_t(m_count));
        m_staged = std::make_unique_for_overwrite<Staged[]>(size_t(m_count));
        // What the making needs is allocated while the helpers file names.
        team.Start(&AtOnceLoader::FileNames, this, m_count, m_run, m_count);
        m_planned = std::make_unique_for_overwrite<Planned[]>(size_t(m_count));
        m_steps = std::make_unique_for_overwrite<int32_t[]>(size_t(m_count));
        m_objects.resize(size_t(m_count));
        if (!m_alone) {
            m_made = std::make_unique_for_overwrite<int32_t[]>(size_t(m_count));
            // A run for each thread; fewer when the entries are fewer.
            m_linkRun = (m_count + team.Threads() - 1) / team.Threads();
            m_linkRuns = (m_count + m_linkRun - 1) / m_linkRun;
            size_t tables = size_t(m_linkRuns) * size_t(ObjectMap.BucketCount());
            m_runFirst = std::make_unique_for_overwrite<int32_t[]>(tables);
            m_runLast = std::make_unique_for_overwrite<int32_t[]>(tables);
            m_refs = std::make_unique_for_overwrite<int32_t[]>(size_t(m_count));
            m_referred = std::make_unique<uint8_t[]>(size_t(m_count));
        }
        team.Finish();
        if (m_refused.load(std::memory_order_relaxed) || !ClassesAllow())
            return false;
        team.Run(&AtOnceLoader::Build, this, m_count, m_run);
        if (m_refused.load(std::memory_order_relaxed)) {
            Discard();
            return false;
        }
        m_nodes = std::make_unique_for_overwrite<KMap<KString, KObject*>::Node*[]>(size_t(m_count));
        m_lastInBucket = LastInBucket::Take();
        m_filled.reserve(size_t(std::min(m_count, ObjectMap.BucketCount())));
        if (m_alone) {
            LoadAlone();
            return true;
        }
        // The team wires the objects, and one of its threads takes the
        // object map's nodes first, while this thread works out the order
        // of making and enters the new names.
        bool together = !m_walked.load(std::memory_order_relaxed);
        if (together) {
            m_subs = std::make_unique_for_overwrite<Sub[]>(size_t(m_count));
            for (auto& reader : m_readers) {
                reader->seen.assign(size_t(m_count + 63) / 64, 0);
                reader->firsts.assign(size_t(m_count + 63) / 64, 0);
            }
            m_firstAt = std::make_unique_for_overwrite<Place[]>(size_t(m_count));
            team.Run(&AtOnceLoader::ListStretches, this, m_count, team.RunFor(m_count, kShortestRun, m_count));
        }
        team.Start(&AtOnceLoader::Wire, this, m_count + 1, m_run, m_count + 1);
        if (together) {
            OrderStretches();
            ++PackageOrdersInStretches;
        } else {
            Order();
            EnterNames();
        }
        team.Finish();
        // The buckets' chains follow the order, each run of it first by
        // itself.
        team.Run(&AtOnceLoader::LinkRun, this, m_count, m_linkRun);
        int32_t buckets = ObjectMap.BucketCount();
        m_filled.resize(size_t(buckets));
        team.Run(&AtOnceLoader::JoinRuns, this, buckets, team.RunFor(buckets, kShortestRun, 4 * kRun));
        m_filled.resize(size_t(m_filledCount.load(std::memory_order_relaxed)));
        if (together && m_newNamed.load(std::memory_order_relaxed)) {
            NewNamesInOrder();
            EnterNames();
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
        m_lastInBucket.Cleared();
        ObjectMap.CountLinked(m_count);
        return true;
    }

    ~AtOnceLoader() { GiveReadersBack(); }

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
        KBlockLinks found;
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
        KMaking making;
        // The entries of the stretches it listed; which it saw, and which
        // of them are firsts, a bit each: kept by each thread, as bits that
        // threads share would pass their cache lines to and fro.
        std::vector<int32_t> stretches;
        std::vector<uint64_t> seen;
        std::vector<uint64_t> firsts;

        // The pieces of the usual size in use, from the first on; larger
        // ones, for a block of more links, are not kept between loads.
        size_t piecesUsed { 0 };
        std::vector<std::unique_ptr<Link[]>> large;

        int32_t FindName(const char* nameText, int32_t length);
        // Room for count links together: in the next piece kept from an
        // earlier load, else in a new one.
        Link* Room(size_t count)
        {
            if (size_t(end - free) < count) {
                if (count > kPieceLinks) {
                    large.push_back(std::make_unique_for_overwrite<Link[]>(count));
                    free = large.back().get();
                    end = free + count;
                } else {
                    if (piecesUsed == pieces.size())
                        pieces.push_back(std::make_unique_for_overwrite<Link[]>(kPieceLinks));
                    free = pieces[piecesUsed++].get();
                    end = free + kPieceLinks;
                }
            }
            return free;
        }
        // Kept for another load, as a new reader is but for what it learnt
        // of its last layout's blocks and some room: names, classes
        // and texts of the last load are forgotten. A large load's room is
        // not kept for the thread's life: pieces enough for some tens of
        // thousands of links, and lists of up to as many entries.
        void Reset()
        {
            constexpr size_t kKeptPieces = 16;
            constexpr size_t kKeptEntries = size_t(1) << 16;
            auto trim = [](auto& list) {
                list.clear();
                if (list.capacity() > kKeptEntries)
                    std::remove_reference_t<decltype(list)>().swap(list);
            };
            classes.clear();
            large.clear();
            if (pieces.size() > kKeptPieces)
                pieces.resize(kKeptPieces);
            piecesUsed = 0;
            free = end = nullptr;
            found.clear();
            for (KnownName& known : names)
                known = {};
            nextName = 0;
            layoutClass = nullptr;
            layout = nullptr;
            making = {};
            trim(asked);
            trim(stretches);
            trim(seen);
            trim(firsts);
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
        for (const auto& reader : m_readers) {
            for (KClass* cls : reader->classes) {
                auto known = [cls](const Proven& proven) { return proven.cls == cls; };
                if (std::find_if(m_proven.begin(), m_proven.end(), known) != m_proven.end())
                    continue;
                KMaking making;
                if (!KStoredLayout::Of(cls) || !ProveClass(cls, making))
                    return false;
                m_proven.push_back({ cls, making });
            }
        }
        return true;
    }

    // The readers of the last load on this thread, with what their blocks
    // taught them: learning the paths again, and planning their runs, cost
    // a 1,000-object load more than a hundredth (measured). A load at once
    // nested in another (a construction that loads a package) finds none
    // kept and makes its own.
    static std::vector<std::unique_ptr<Reader>>& KeptReaders()
    {
        thread_local std::vector<std::unique_ptr<Reader>> kept;
        return kept;
    }
    void TakeReaders(int32_t threads)
    {
        std::vector<std::unique_ptr<Reader>>& kept = KeptReaders();
        m_readers.resize(size_t(threads));
        for (auto& reader : m_readers) {
            if (kept.empty()) {
                reader = std::make_unique<Reader>();
                continue;
            }
            reader = std::move(kept.back());
            kept.pop_back();
        }
    }
    void GiveReadersBack()
    {
        std::vector<std::unique_ptr<Reader>>& kept = KeptReaders();
        for (auto& reader : m_readers) {
            if (reader && kept.size() < size_t(kMostThreads)) {
                reader->Reset();
                kept.push_back(std::move(reader));
            }
        }
    }

    static void FileNames(void* self, int32_t thread, int32_t from, int32_t to)
    {
        static_cast<AtOnceLoader*>(self)->FileNames(thread, from, to);
    }
    // Numbers the entries, and checks that no name is taken in the object
    // map, that each has a class and a block in the file and is not loaded
    // yet; gathers their classes for ClassesAllow.
    void FileNames(int32_t thread, int32_t from, int32_t to)
    {
        std::vector<KClass*>& classes = m_readers[size_t(thread)]->classes;
        KClass* last = nullptr;
        int64_t fileSize = m_package.fileBytes.Count();
        int32_t ahead = m_alone ? kNamesAhead : kFetchAhead;
        for (int32_t i = from; i < to; ++i) {
            // The index node a few entries ahead, then the slot its key
            // will be looked up in.
            if (i + 2 * ahead < to)
                __builtin_prefetch(m_entries[i + 2 * ahead], 1);
            if (i + ahead < to)
                ObjectMap.Prefetch(m_package.index.KeyOf(*m_entries[i + ahead]), false);
            PackageIndexEntry& entry = *m_entries[i];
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
            entry.loadNumber = i;
            Staged& staged = m_staged[size_t(i)];
            staged.indexHash = key.IndexHash();
            staged.bucketHash = key.BucketHash();
            m_turns[size_t(i)].bucketHash = staged.bucketHash;
        }
    }

    // The number of the package's index entry with this full name (length
    // bytes, no zero after them), of the given KMapFastIndex::Hash; -1 when
    // none. Every entry is numbered before any is looked up.
    int32_t FindEntry(const char* text, int32_t length, uint64_t hash) const
    {
        const PackageIndexEntry* entry = m_package.index.FindPart(text, length, hash);
        return entry ? entry->loadNumber : -1;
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
            if (entry.cls != reader.layoutClass) {
                reader.layoutClass = entry.cls;
                reader.layout = KStoredLayout::Of(entry.cls);
                reader.making = MakingOf(entry.cls);
            }
            KObject* object = MakeObject(entry.cls, fullName, nullptr, reader.making);
            m_objects[size_t(i)] = object;
            // Joined to the package while its entry and object are at hand;
            // Discard undoes it.
            object->package = &m_package;
            m_entries[i]->object = object;
            // What the object map's node takes; its key is the object's name.
            Staged& staged = m_staged[size_t(i)];
            staged.object = object;
            reader.found.clear();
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
                    if (!m_alone && link.name >= 0)
                        *reinterpret_cast<KName*>(reinterpret_cast<uint8_t*>(object) + link.offset)
                            = KName::FromIndex(link.name);
                } else if (found.length == 4 && std::memcmp(found.text, "none", 4) == 0) {
                    link.target = kNone;
                    if (!m_alone)
                        *reinterpret_cast<KObject**>(reinterpret_cast<uint8_t*>(object) + link.offset) = nullptr;
                } else if (found.length <= nameLength || found.text[nameLength] != '.'
                           || !SameText(found.text, packageName.Text(), size_t(nameLength))) {
                    // Only full names of this package, as its index has them.
                    m_refused.store(true, std::memory_order_relaxed);
                    return;
                } else {
                    // Its slot in the index is fetched while the run goes on.
                    uint64_t hash = KMapFastIndex::Hash(found.text, size_t(found.length));
                    m_package.index.PrefetchHashed(hash, false);
                    reader.asked.push_back({ links, hash });
                    link.target = kAsked;
                }
                *links++ = link;
            }
        }
        if (m_refused.load(std::memory_order_relaxed) || !FindAsked(reader))
            return;
        uint32_t noted = 0;
        for (int32_t i = from; i < to; ++i) {
            const Planned& planned = m_planned[size_t(i)];
            m_steps[size_t(i)] = StepOf(planned.first, planned.count);
            if (!m_alone)
                noted |= NoteRef(i, planned.first, planned.count);
        }
        // Once a run: flags that every thread wrote for each entry would
        // pass their cache line to and fro.
        if (noted & kRefersToMore)
            m_walked.store(true, std::memory_order_relaxed);
        if (noted & kNamesNew)
            m_newNamed.store(true, std::memory_order_relaxed);
    }

    // For the order worked out on several threads: notes the one entry the
    // links refer to (or -1), counted as referred to. Entries that refer to
    // more, or name a new name after their reference, leave the order to
    // Order (kRefersToMore); kNamesNew when they have new names.
    enum : uint32_t {
        kRefersToMore = 1,
        kNamesNew = 2,
    };
    uint32_t NoteRef(int32_t entry, const Link* links, int32_t count)
    {
        int32_t ref = -1;
        uint32_t noted = 0;
        for (int32_t k = 0; k < count; ++k) {
            const Link& link = links[k];
            if (link.target >= 0) {
                if (ref >= 0)
                    noted |= kRefersToMore;
                ref = link.target;
            } else if (link.target == kName && link.name < 0) {
                // A nested load meets it after the objects the reference
                // makes.
                if (ref >= 0)
                    noted |= kRefersToMore;
                noted |= kNamesNew;
            }
        }
        m_refs[size_t(entry)] = ref;
        if (ref >= 0) {
            std::atomic_ref<uint8_t> referred(m_referred[size_t(ref)]);
            if (referred.load(std::memory_order_relaxed) < 2)
                referred.fetch_add(1, std::memory_order_relaxed);
        }
        return noted;
    }

    // The entries the run's references name; false when one is not in the
    // index.
    bool FindAsked(Reader& reader)
    {
        // What each look-up reads is fetched some look-ups ahead, so that
        // the misses overlap: the index's slot was asked for as the
        // reference was listed; its node and key text follow. Fetched for
        // all of them at once, the first were gone again by the time they
        // were read (measured: a twentieth of a 10,000-object load).
        std::vector<Asked>& all = reader.asked;
        size_t count = all.size();
        const KMap<KString, PackageIndexEntry>& index = m_package.index;
        for (size_t k = 0; k < std::min(count, kEntryAhead); ++k)
            index.PrefetchHashed(all[k].hash, true);
        for (size_t k = 0; k < count; ++k) {
            if (k + kEntryAhead < count)
                index.PrefetchHashed(all[k + kEntryAhead].hash, true);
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

    KMaking MakingOf(const KClass* cls) const
    {
        for (const Proven& proven : m_proven) {
            if (proven.cls == cls)
                return proven.making;
        }
        return {};
    }

    const Link* LinksOf(int32_t entry) const
    {
        return m_planned[size_t(entry)].first;
    }

    // The steps after the making on the loading thread alone: each entry
    // wired and its node filled in one pass, which reads each entry's
    // records once.
    void LoadAlone()
    {
        ObjectMap.ReserveNodes(m_count, m_nodes.get());
        Order();
        EnterNames();
        for (int32_t from = 0; from < m_count; from += kRun) {
            int32_t to = std::min(from + kRun, m_count);
            for (int32_t i = from; i < to; ++i) {
                // The members wired, and the name the node borrows.
                if (i + kFetchAhead < to) {
                    auto* ahead = reinterpret_cast<const uint8_t*>(m_objects[size_t(i + kFetchAhead)]);
                    const Planned& planned = m_planned[size_t(i + kFetchAhead)];
                    for (int32_t k = 0; k < planned.count; ++k)
                        __builtin_prefetch(ahead + planned.first[k].offset, 1);
                    __builtin_prefetch(&m_staged[size_t(i + kFetchAhead)].object->name);
                }
                Wire(i);
                FillNode(i);
            }
            (void)ObjectMap.IndexNodesAlone(m_nodes.get(), from, to);
        }
        LinkEnds(0, int32_t(m_filled.size()));
        m_lastInBucket.Cleared();
        ObjectMap.CountLinked(m_count);
    }

    // Undoes the objects made, and their keys, when the load turns out not
    // to be for here.
    void Discard()
    {
        for (int32_t i = 0; i < m_count; ++i) {
            if (KObject* object = m_objects[size_t(i)]) {
                m_entries[i]->object = nullptr;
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
            // The objects lie anywhere: fetch them ahead, and the places
            // of the objects the references of the entry ahead name.
            if (i + 1 + kFetchAhead < to) {
                __builtin_prefetch(m_objects[size_t(i + kFetchAhead)], 1);
                const Planned& ahead = m_planned[size_t(i + kFetchAhead)];
                for (int32_t k = 0; k < ahead.count; ++k) {
                    if (ahead.first[k].target >= 0)
                        __builtin_prefetch(&m_objects[size_t(ahead.first[k].target)]);
                }
            }
            Wire(i);
        }
    }

    // The entry's references, and its names the table had, in place.
    void Wire(int32_t i)
    {
        KObject* object = m_objects[size_t(i)];
        const Link* links = LinksOf(i);
        for (int32_t k = 0; k < m_planned[size_t(i)].count; ++k) {
            const Link& link = links[k];
            auto* address = reinterpret_cast<uint8_t*>(object) + link.offset;
            if (link.target >= 0)
                *reinterpret_cast<KObject**>(address) = m_objects[size_t(link.target)];
            else if (!m_alone)
                continue;   // done by Build
            else if (link.target == kNone)
                *reinterpret_cast<KObject**>(address) = nullptr;
            else if (link.name >= 0)
                *reinterpret_cast<KName*>(address) = KName::FromIndex(link.name);
        }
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
        if (!m_pieces.empty())
            PlacePieces(from, to);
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

    // The order of making on several threads, for entries that each refer
    // to one entry at most. Entries referred to by exactly one, but some
    // spread over the entries (splits), follow their one referrer in
    // stretches that the team lists, each from an entry referred to by none
    // or several, or a split. Within a stretch nested loads make entries in
    // turns that begin at its lowest entries so far (its firsts): so
    // walking the firsts in the index's order, stretch by stretch, gives
    // the order in pieces of stretches.
    struct Sub {
        int32_t start;      // of its entries, in its thread's list
        int32_t length;
        int32_t next;       // the stretch its last entry refers to; -1: none
        int32_t madeFrom;   // its entries from here on are made
        int32_t thread;
    };
    struct Place {
        int32_t sub;
        int32_t at;
    };
    struct Piece {
        int32_t sub;
        int32_t from;
        int32_t to;
        int32_t at;         // in the order
    };
    // One entry in so many begins a stretch, so that long chains and
    // cycles of single references are cut among the threads: 1 in 32
    // rather than 64 left fewer cycles uncut for the loading thread.
    static constexpr uint32_t kSplitShift = 25;
    static constexpr int32_t kWalksAtOnce = 8;

    void Mark(int32_t thread, int32_t entry, bool first)
    {
        Reader& reader = *m_readers[size_t(thread)];
        uint64_t bit = uint64_t(1) << (entry % 64);
        reader.seen[size_t(entry) / 64] |= bit;
        if (first)
            reader.firsts[size_t(entry) / 64] |= bit;
    }

    bool StartsStretch(int32_t entry) const
    {
        return m_referred[size_t(entry)] != 1 || (uint32_t(entry) * 0x9E3779B1u) >> kSplitShift == 0;
    }

    static void ListStretches(void* self, int32_t thread, int32_t from, int32_t to)
    {
        static_cast<AtOnceLoader*>(self)->ListStretches(thread, from, to);
    }
    // Lists the stretches that start in [from, to). Each step reads where
    // the last entry refers to, anywhere in the index: some stretches are
    // walked at once, a step of each in turn, so that those reads overlap.
    void ListStretches(int32_t thread, int32_t from, int32_t to)
    {
        struct Walk {
            int32_t first;
            int32_t at;
            int32_t lowest;
            std::vector<int32_t> entries;
        };
        Walk walks[kWalksAtOnce];
        int32_t walking = 0;
        int32_t entry = from;
        auto begin = [&](Walk& walk) {
            while (entry < to && !StartsStretch(entry))
                ++entry;
            if (entry == to)
                return false;
            walk.first = walk.at = walk.lowest = entry;
            walk.entries.assign(1, entry);
            Mark(thread, entry, true);
            m_firstAt[size_t(entry)] = { entry, 0 };
            __builtin_prefetch(&m_refs[size_t(entry)]);
            ++entry;
            return true;
        };
        while (walking < kWalksAtOnce && begin(walks[walking]))
            ++walking;
        std::vector<int32_t>& list = m_readers[size_t(thread)]->stretches;
        while (walking > 0) {
            for (int32_t w = 0; w < walking;) {
                Walk& walk = walks[w];
                int32_t next = m_refs[size_t(walk.at)];
                if (next >= 0 && !StartsStretch(next)) {
                    __builtin_prefetch(&m_refs[size_t(next)]);
                    int32_t offset = int32_t(walk.entries.size());
                    walk.entries.push_back(next);
                    if (next < walk.lowest) {
                        walk.lowest = next;
                        Mark(thread, next, true);
                        m_firstAt[size_t(next)] = { walk.first, offset };
                    } else {
                        Mark(thread, next, false);
                    }
                    walk.at = next;
                    ++w;
                    continue;
                }
                Sub& sub = m_subs[size_t(walk.first)];
                sub.start = int32_t(list.size());
                sub.thread = thread;
                sub.length = int32_t(walk.entries.size());
                sub.madeFrom = sub.length;
                sub.next = next;
                list.insert(list.end(), walk.entries.begin(), walk.entries.end());
                if (!begin(walk)) {
                    --walking;
                    std::swap(walk, walks[walking]);
                }
            }
        }
    }

    // Lists the stretch from its first entry; notes its firsts.
    void ListStretch(int32_t thread, int32_t first)
    {
        std::vector<int32_t>& list = m_readers[size_t(thread)]->stretches;
        Sub& sub = m_subs[size_t(first)];
        sub.start = int32_t(list.size());
        sub.thread = thread;
        int32_t lowest = first;
        Mark(thread, first, true);
        m_firstAt[size_t(first)] = { first, 0 };
        list.push_back(first);
        int32_t at = first;
        for (;;) {
            int32_t next = m_refs[size_t(at)];
            if (next < 0 || StartsStretch(next)) {
                sub.next = next;
                break;
            }
            int32_t offset = int32_t(list.size()) - sub.start;
            list.push_back(next);
            if (next < lowest) {
                lowest = next;
                Mark(thread, next, true);
                m_firstAt[size_t(next)] = { first, offset };
            } else {
                Mark(thread, next, false);
            }
            at = next;
        }
        sub.length = int32_t(list.size()) - sub.start;
        sub.madeFrom = sub.length;
    }

    // Nested loads in turn: each first not made yet makes its stretch up
    // to the part made already; one that reaches its stretch's end goes on
    // into the stretches after it. Entries no stretch reached lie on
    // cycles of single references without a split: the lowest starts one.
    void OrderStretches()
    {
        int32_t placed = 0;
        auto put = [&](int32_t sub, int32_t from, int32_t to) {
            m_pieces.push_back({ sub, from, to, placed });
            placed += to - from;
        };
        // The firsts, and the unseen, in the index's order: what each
        // reads is fetched some ahead, as they lie anywhere.
        std::vector<int32_t>& firsts = m_firsts;
        firsts.clear();
        size_t words = size_t(m_count + 63) / 64;
        for (size_t word = 0; word < words; ++word) {
            uint64_t seen = 0;
            uint64_t first = 0;
            for (const auto& reader : m_readers) {
                seen |= reader->seen[word];
                first |= reader->firsts[word];
            }
            if (word + 1 == words && m_count % 64)
                seen |= ~uint64_t(0) << (m_count % 64);
            for (uint64_t bits = first | ~seen; bits; bits &= bits - 1) {
                int32_t entry = int32_t(word * 64) + __builtin_ctzll(bits);
                firsts.push_back(first >> (entry % 64) & 1 ? entry : ~entry);
            }
        }
        size_t count = firsts.size();
        for (size_t k = 0; k < count; ++k) {
            if (k + 2 * kFetchAhead < count && firsts[k + 2 * kFetchAhead] >= 0)
                __builtin_prefetch(&m_firstAt[size_t(firsts[k + 2 * kFetchAhead])]);
            if (k + kFetchAhead < count && firsts[k + kFetchAhead] >= 0)
                __builtin_prefetch(&m_subs[size_t(m_firstAt[size_t(firsts[k + kFetchAhead])].sub)], 1);
            int32_t entry = firsts[k];
            if (entry < 0) {
                // Unseen: its cycle is its own stretch, from its lowest
                // entry, which comes first.
                entry = ~entry;
                if (m_readers[0]->seen[size_t(entry) / 64] >> (entry % 64) & 1)
                    continue;
                m_referred[size_t(entry)] = 0;
                ListStretch(0, entry);
            }
            Place place = m_firstAt[size_t(entry)];
            Sub& sub = m_subs[size_t(place.sub)];
            if (sub.madeFrom <= place.at)
                continue;
            int32_t end = sub.madeFrom;
            sub.madeFrom = place.at;
            put(place.sub, place.at, end);
            if (end < sub.length)
                continue;
            for (int32_t next = sub.next; next >= 0;) {
                Sub& into = m_subs[size_t(next)];
                int32_t made = into.madeFrom;
                if (made == 0)
                    break;
                into.madeFrom = 0;
                put(next, 0, made);
                if (made < into.length)
                    break;
                next = into.next;
            }
        }
    }

    // The order's entries [from, to), from the pieces.
    void PlacePieces(int32_t from, int32_t to)
    {
        auto piece = std::upper_bound(m_pieces.begin(), m_pieces.end(), from,
                                      [](int32_t at, const Piece& p) { return at < p.at; });
        --piece;
        for (int32_t at = from; at < to; ++piece) {
            const Sub& sub = m_subs[size_t(piece->sub)];
            const int32_t* entries = m_readers[size_t(sub.thread)]->stretches.data() + sub.start;
            int32_t skip = at - piece->at;
            int32_t take = std::min(piece->to - piece->from - skip, to - at);
            std::memcpy(&m_made[size_t(at)], entries + piece->from + skip, size_t(take) * sizeof(int32_t));
            at += take;
        }
    }

    // The new names in the order nested loads meet them, when the order
    // was worked out in stretches.
    void NewNamesInOrder()
    {
        for (int32_t at = 0; at < m_count; ++at) {
            int32_t entry = m_made[size_t(at)];
            const Link* links = LinksOf(entry);
            for (int32_t k = 0; k < m_planned[size_t(entry)].count; ++k) {
                if (links[k].target == kName && links[k].name < 0)
                    m_newNames.push_back({ entry, &links[k] });
            }
        }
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
        for (int32_t i = from; i < to; ++i) {
            if (i + kFetchAhead < to)
                __builtin_prefetch(&m_staged[size_t(i + kFetchAhead)].object->name);
            FillNode(i);
        }
        // The names were all found free.
        (void)ObjectMap.IndexNodes(m_nodes.get(), from, to);
    }

    // Entry i's node, linked between its neighbours.
    void FillNode(int32_t i)
    {
        auto nodeOf = [&](int32_t entry) { return entry < 0 ? nullptr : m_nodes[size_t(entry)]; };
        const Turn& turn = m_turns[size_t(i)];
        const Staged& staged = m_staged[size_t(i)];
        KMap<KString, KObject*>::Node* node = m_nodes[size_t(i)];
        // The node's key is the object's own name, as AllocObject has it.
        ObjectMap.FillNodeBorrowing(node, staged.object->name, staged.bucketHash, staged.indexHash, staged.object);
        ObjectMap.LinkBetween(node, nodeOf(turn.before), nodeOf(turn.after));
    }

    static void LinkEnds(void* self, int32_t, int32_t from, int32_t to)
    {
        static_cast<AtOnceLoader*>(self)->LinkEnds(from, to);
    }
    // The filled buckets [from, to) take their new nodes, and give their
    // places in the last entries back as they were found.
    void LinkEnds(int32_t from, int32_t to)
    {
        for (int32_t at = from; at < to; ++at) {
            // The buckets and their nodes lie anywhere.
            if (at + kFetchAhead < to) {
                const Filled& ahead = m_filled[size_t(at + kFetchAhead)];
                ObjectMap.PrefetchEnds(ahead.bucket, m_nodes[size_t(ahead.first)],
                                       m_nodes[size_t(m_lastInBucket[size_t(ahead.bucket)])]);
            }
            const Filled& filled = m_filled[size_t(at)];
            int32_t& last = m_lastInBucket[size_t(filled.bucket)];
            ObjectMap.LinkEnds(filled.bucket, m_nodes[size_t(filled.first)], m_nodes[size_t(last)]);
            last = -1;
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
    // Each entry's: written for every entry before they are read, so they
    // start unfilled.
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
    // Each object map bucket's last entry (-1: none), kept for the next load
    // with every place -1 again: LinkEnds clears those it takes, and a load
    // that gives up earlier has set none. Filling all 16,384 places again
    // for every load cost more than a small load's making of its nodes.
    class LastInBucket {
    public:
        static LastInBucket Take()
        {
            LastInBucket taken;
            // NOTE: one load at once at a time on each thread; any other
            // takes places of its own.
            std::vector<int32_t>& kept = Kept();
            int32_t buckets = ObjectMap.BucketCount();
            if (kept.size() == size_t(buckets))
                taken.m_places.swap(kept);
            else
                taken.m_places.assign(size_t(buckets), -1);
            return taken;
        }
        LastInBucket() = default;
        LastInBucket(LastInBucket&& other) noexcept
            : m_places(std::move(other.m_places))
        {
        }
        LastInBucket& operator=(LastInBucket&& other) noexcept
        {
            m_places = std::move(other.m_places);
            m_cleared = false;
            return *this;
        }
        ~LastInBucket()
        {
            if (m_cleared)
                Kept().swap(m_places);
        }
        // Every place is -1 again.
        void Cleared() { m_cleared = true; }
        int32_t& operator[](size_t bucket) { return m_places[bucket]; }

    private:
        static std::vector<int32_t>& Kept()
        {
            thread_local std::vector<int32_t> kept;
            return kept;
        }
        std::vector<int32_t> m_places;
        bool m_cleared { false };
    };
    LastInBucket m_lastInBucket;
    std::vector<NewName> m_newNames;
    // Each class of the entries, with what the making of its objects may
    // leave out.
    struct Proven {
        KClass* cls;
        KMaking making;
    };
    std::vector<Proven> m_proven;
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
    // For the order in stretches: each entry's one reference (-1: none),
    // how many refer to it (0, 1, or 2 for more), whether any refers to
    // more or has new names; the stretches by their first entries, what
    // each entry is in its stretch, and where each first lies; the pieces.
    std::unique_ptr<int32_t[]> m_refs;
    std::unique_ptr<uint8_t[]> m_referred;
    std::atomic<bool> m_walked { false };
    std::atomic<bool> m_newNamed { false };
    std::unique_ptr<Sub[]> m_subs;
    std::unique_ptr<Place[]> m_firstAt;
    std::vector<Piece> m_pieces;
    std::vector<int32_t> m_firsts;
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
