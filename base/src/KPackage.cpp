#include "KPackage.h"

#include "KArchive.h"
#include "KMemory.h"
#include "KObject.h"
#include "KObjectManager.h"
#include "KPackageSave.h"
#include "KWorkTeam.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

KPackage::KPackage(const char* name)
    : name(name)
{
    // Loading asks the index for every object and reference by name.
    index.UseFastLookup();
}

KPackage::~KPackage()
{
    delete reader;
}

void KPackage::AddObject(KObject* object)
{
    object->package = this;
    PackageIndexEntry entry;
    entry.cls = object->GetClass();
    entry.object = object;
    index.Set(object->name, entry);
    ++indexChanges;
}

KObject* KPackage::RemoveObject(const char* fullName)
{
    PackageIndexEntry* entry = index.Find(fullName);
    if (!entry)
        return nullptr;
    KObject* object = entry->object;
    index.Remove(KString(fullName));
    ++indexChanges;
    return object;
}

bool KPackage::HasObject(const char* fullName) const
{
    return index.Find(fullName) != nullptr;
}

void KPackage::GetObjects(KArray<KObject*>& objects) const
{
    objects.Empty();
    auto& entries = const_cast<KMap<KString, PackageIndexEntry>&>(index);
    for (KMap<KString, PackageIndexEntry>::Iterator it(entries); it.IsValid(); it.Next()) {
        if (it.Value()->object)
            objects.Push(it.Value()->object);
    }
}

int32_t PackageCloseTogetherFrom = 0;

namespace {

// From this many entries a package's objects leave the object map together
// (see DeleteTogether); fewer are deleted one by one. Measured at 10,000
// objects, alternated with closes of 1,000 to 1,000,000: together 49 ns an
// object against 70-75 one by one; at 1,000 one by one was faster.
constexpr size_t kTogetherFrom = 4096;
constexpr size_t kByNamesFrom = 262144;

// From this many entries the close walks the index's chains on the work
// team, each thread a range of buckets, and frees the objects' blocks there:
// the walk is a chain of dependent reads, and after a load on many threads
// the nodes and the allocator's bits lie in the caches of the threads that
// made them.
constexpr size_t kOnTeamFrom = 65536;
constexpr int32_t kMostWalkers = 8;
constexpr int32_t kBucketsPerWalk = 1024;
constexpr int32_t kObjectsPerFree = 1024;

// A deletion writes to the object map's slot, node and the node's
// neighbours, and reads the object: all over the heap. Each step asks for
// what the deletion some entries on will touch, a few steps apart as each
// address becomes known, so that the misses of many objects overlap instead
// of following each other. The index's hashes of a name serve the object map
// too: the name is not hashed again.
void DeleteInTurn(KMap<KString, PackageIndexEntry>& index, const std::vector<PackageIndexNode*>& nodes)
{
    constexpr size_t kNodeAhead = 24;
    constexpr size_t kObjectAhead = 16;
    constexpr size_t kMapNodeAhead = 10;
    constexpr size_t kNeighboursAhead = 5;
    size_t count = nodes.size();
    auto keyAt = [&](size_t at) { return index.KeyOf(nodes[at]->value); };
    for (size_t i = 0; i < count; ++i) {
        if (i + kNodeAhead < count)
            PrefetchIndexNode(nodes[i + kNodeAhead]);
        if (i + kObjectAhead < count && nodes[i + kObjectAhead]->value.object) {
            PrefetchEntryObject(nodes[i + kObjectAhead]->value);
            KMapKey key = keyAt(i + kObjectAhead);
            __builtin_prefetch(key.Text());
            ObjectMap.PrefetchRemoval(key, 0);
        }
        if (i + kMapNodeAhead < count) {
            if (nodes[i + kMapNodeAhead]->value.object)
                ObjectMap.PrefetchRemoval(keyAt(i + kMapNodeAhead), 1);
        }
        if (i + kNeighboursAhead < count && nodes[i + kNeighboursAhead]->value.object)
            ObjectMap.PrefetchRemoval(keyAt(i + kNeighboursAhead), 2);
        PackageIndexEntry& entry = nodes[i]->value;
        KObject* object = entry.object;
        if (!object)
            continue;
        DeleteObject(object, keyAt(i));
        // The entry stays; it no longer names freed memory.
        entry.object = nullptr;
    }
}

size_t OnTeamFrom()
{
    return PackageCloseTogetherFrom > 0 ? size_t(PackageCloseTogetherFrom) : kOnTeamFrom;
}

// Frees the blocks of objects already destroyed, on the work team: each
// free marks its block in the allocator's bits, which the threads that made
// the objects wrote last, and many threads wait for those lines together.
// What a block held is gone with its destructor, so no destructor can tell.
class BlockFrees {
public:
    explicit BlockFrees(const std::vector<KObject*>& objects)
        : m_objects(objects)
    {
    }

    void Run()
    {
        int32_t count = int32_t(m_objects.size());
        KWorkTeam team(std::min(MachineThreads(), kMostWalkers));
        int32_t shortest = PackageCloseTogetherFrom > 0 ? 8 : kObjectsPerFree;
        team.Run(&BlockFrees::Free, this, count, team.RunFor(count, shortest, kObjectsPerFree * 16));
    }

private:
    static void Free(void* self, int32_t, int32_t from, int32_t to)
    {
        const std::vector<KObject*>& objects = static_cast<BlockFrees*>(self)->m_objects;
        for (int32_t i = from; i < to; ++i)
            KFree(objects[size_t(i)]);
    }

    const std::vector<KObject*>& m_objects;
};

// Shares work of items out among the work team, for KMap::RemoveAllOfValues:
// reads of the objects' names and the sweep of the look-up table, which the
// load's threads left in their caches.
struct OnTeam {
    template <typename W>
    void operator()(int32_t items, W&& work) const
    {
        KWorkTeam team(std::min(MachineThreads(), kMostWalkers));
        // A few large items (parts of the table) one at a time; many small
        // ones (names) in runs.
        int32_t shortest = items < 1024 || PackageCloseTogetherFrom > 0 ? 1 : 256;
        auto run = [](void* context, int32_t, int32_t from, int32_t to) {
            (*static_cast<std::remove_reference_t<W>*>(context))(from, to);
        };
        team.Run(run, &work, items, team.RunFor(items, shortest, 4096));
    }
};

// As PrefetchEntryObject, for the destructor's writes.
void PrefetchObjectForWrite(const PackageIndexEntry& entry)
{
    PrefetchObjectLines<KPrefetchForWrite>(entry);
}

// Destroys the listed objects, out of the object map already, in index order,
// fetching ahead; with emptyIndex the index's nodes go in the same pass.
// From OnTeamFrom objects their blocks are freed afterwards, on the team.
void DestroyListed(KMap<KString, PackageIndexEntry>& index, const std::vector<PackageIndexNode*>& nodes,
                   const std::vector<KObject*>& objects, bool emptyIndex)
{
    constexpr size_t kObjectAhead = 8;
    size_t count = nodes.size();
    bool freeLater = count >= OnTeamFrom();
    auto destroy = [&](int32_t at) {
        size_t i = size_t(at);
        if (i + kObjectAhead < count)
            PrefetchObjectForWrite(nodes[i + kObjectAhead]->value);
        if (KObject* object = objects[i]) {
            object->~KObject();
            if (!freeLater)
                KFree(object);
            // The entry stays, when it does, without naming freed memory.
            if (!emptyIndex)
                nodes[i]->value.object = nullptr;
        }
    };
    if (emptyIndex) {
        index.ClearListedNodes(nodes.data(), int32_t(count), destroy);
    } else {
        for (size_t i = 0; i < count; ++i)
            destroy(int32_t(i));
    }
    if (freeLater)
        BlockFrees(objects).Run();
}

// The objects leave the object map together, then are destroyed in index
// order: taken out one by one, each object's name would be looked up and its
// map node and both its neighbours written, all over the heap, while the map
// can find the nodes of all of them in one pass over its nodes. No destructor
// looks at the object map. With emptyIndex the index's nodes go in the same
// pass as the objects. False, with nothing changed, when the map cannot tell
// the nodes by their objects.
// objects holds the nodes' objects, or is empty when nobody listed them yet.
bool DeleteTogether(KMap<KString, PackageIndexEntry>& index, const std::vector<PackageIndexNode*>& nodes,
                    std::vector<KObject*>& objects, bool emptyIndex)
{
    constexpr size_t kNodeAhead = 16;
    size_t count = nodes.size();
    if (objects.size() != count) {
        objects.resize(count);
        for (size_t i = 0; i < count; ++i) {
            if (i + kNodeAhead < count)
                PrefetchIndexNode(nodes[i + kNodeAhead]);
            objects[i] = nodes[i]->value.object;
        }
    }
    // Each object goes under its own name.
    auto nameOf = [](const KObject* object) -> const KString& { return object->name; };
    bool removed = count >= OnTeamFrom()
        ? ObjectMap.RemoveAllOfValues(objects.data(), int32_t(count), nameOf, OnTeam {})
        : ObjectMap.RemoveAllOfValues(objects.data(), int32_t(count), nameOf);
    if (!removed)
        return false;
    DestroyListed(index, nodes, objects, emptyIndex);
    return true;
}

// As DeleteTogether, where the object map cannot find the nodes by their
// objects: the names' slots are taken and the chains they fall in walked once
// (see KMap::RemoveAllOfEach), while one by one each object's map node would
// be read and both its neighbours written, all over the heap.
void DeleteTogetherByNames(KMap<KString, PackageIndexEntry>& index, const std::vector<PackageIndexNode*>& nodes,
                    bool emptyIndex)
{
    constexpr size_t kNodeAhead = 16;
    constexpr size_t kObjectAhead = 8;
    constexpr size_t kTextAhead = 4;
    size_t count = nodes.size();
    std::vector<KMapKey> keys;
    std::vector<KObject*> objects(count);
    keys.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        if (i + kNodeAhead < count)
            PrefetchIndexNode(nodes[i + kNodeAhead]);
        if (i + kObjectAhead < count && nodes[i + kObjectAhead]->value.object)
            __builtin_prefetch(nodes[i + kObjectAhead]->value.object);
        if (i + kTextAhead < count && nodes[i + kTextAhead]->value.object) {
            __builtin_prefetch(nodes[i + kTextAhead]->key.Text());
            __builtin_prefetch(nodes[i + kTextAhead]->value.object->name.Text());
        }
        PackageIndexEntry& entry = nodes[i]->value;
        KObject* object = entry.object;
        if (!object)
            continue;
        // An object goes under its own name, which is its entry's unless
        // something gave it another.
        KMapKey key = index.KeyOf(entry);
        const KString& stored = nodes[i]->key;
        if (stored.Length() != object->name.Length() || std::strcmp(key.Text(), object->name.Text()) != 0)
            key = KMapKey(object->name.Text());
        keys.push_back(key);
        objects[i] = object;
    }
    ObjectMap.RemoveAllOfEach(keys.data(), int32_t(keys.size()));
    DestroyListed(index, nodes, objects, emptyIndex);
}

size_t CloseTogetherFrom()
{
    return PackageCloseTogetherFrom > 0 ? size_t(PackageCloseTogetherFrom) : kTogetherFrom;
}

// Where the objects cannot be told by their objects, from this many by their
// names (measured: at 100,000 objects one by one was still faster, at
// 1,000,000 by names).
size_t ByNamesFrom()
{
    return PackageCloseTogetherFrom > 0 ? size_t(PackageCloseTogetherFrom) : kByNamesFrom;
}


class IndexWalk {
public:
    explicit IndexWalk(KMap<KString, PackageIndexEntry>& index)
        : m_index(index)
    {
    }

    // The index's nodes in its iteration order, as PackageIndexNodes gives
    // them, and their objects: read on the way, they need no pass of their
    // own over nodes all over the heap.
    void Nodes(std::vector<PackageIndexNode*>& nodes, std::vector<KObject*>& objects)
    {
        int32_t buckets = m_index.BucketCount();
        KWorkTeam team(std::min(MachineThreads(), kMostWalkers));
        // Tests, which close packages of some thousand objects, want many
        // short runs.
        int32_t shortest = PackageCloseTogetherFrom > 0 ? 8 : kBucketsPerWalk;
        m_run = team.RunFor(buckets, shortest, kBucketsPerWalk * 16);
        m_pieces.resize(size_t((buckets + m_run - 1) / m_run));
        team.Run(&IndexWalk::Walk, this, buckets, m_run);
        nodes.clear();
        objects.clear();
        nodes.reserve(size_t(m_index.Count()));
        objects.reserve(size_t(m_index.Count()));
        for (const Piece& piece : m_pieces) {
            nodes.insert(nodes.end(), piece.nodes.begin(), piece.nodes.end());
            objects.insert(objects.end(), piece.objects.begin(), piece.objects.end());
        }
    }

private:
    using Cursor = KMap<KString, PackageIndexEntry>::NodeCursor<PackageIndexNode, KMap<KString, PackageIndexEntry>>;

    static void Walk(void* self, int32_t, int32_t from, int32_t to)
    {
        static_cast<IndexWalk*>(self)->Walk(from, to);
    }
    void Walk(int32_t from, int32_t to)
    {
        constexpr int32_t kHeadsAhead = 16;
        Piece& piece = m_pieces[size_t(from / m_run)];
        int32_t buckets = m_index.BucketCount();
        size_t expected = size_t(int64_t(m_index.Count()) * (to - from) / buckets + 64);
        piece.nodes.reserve(expected);
        piece.objects.reserve(expected);
        for (int32_t bucket = from; bucket < to; ++bucket) {
            if (bucket + kHeadsAhead < to) {
                if (const PackageIndexNode* ahead = Cursor(&m_index, bucket + kHeadsAhead).operator->())
                    PrefetchIndexNode(ahead);
            }
            for (PackageIndexNode* node = Cursor(&m_index, bucket).operator->(); node; node = node->next) {
                piece.nodes.push_back(node);
                piece.objects.push_back(node->value.object);
            }
        }
    }

    struct Piece {
        std::vector<PackageIndexNode*> nodes;
        std::vector<KObject*> objects;
    };

    KMap<KString, PackageIndexEntry>& m_index;
    int32_t m_run { 1 };
    std::vector<Piece> m_pieces;
};

void DeleteLoaded(KMap<KString, PackageIndexEntry>& index, bool emptyIndex)
{
    std::vector<PackageIndexNode*> nodes;
    std::vector<KObject*> objects;
    if (size_t(index.Count()) >= OnTeamFrom())
        IndexWalk(index).Nodes(nodes, objects);
    else
        PackageIndexNodes(index, nodes);
    if (nodes.size() >= CloseTogetherFrom() && DeleteTogether(index, nodes, objects, emptyIndex))
        return;
    if (nodes.size() >= ByNamesFrom()) {
        DeleteTogetherByNames(index, nodes, emptyIndex);
        return;
    }
    DeleteInTurn(index, nodes);
    if (emptyIndex)
        index.ClearNodes();
}

} // namespace

void KPackage::DeleteLoadedObjects()
{
    DeleteLoaded(index, false);
}

void KPackage::DeleteLoadedObjectsAndIndex()
{
    DeleteLoaded(index, true);
}
