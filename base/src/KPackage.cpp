#include "KPackage.h"

#include "KArchive.h"
#include "KObject.h"
#include "KObjectManager.h"
#include "KPackageSave.h"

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

void KPackage::DeleteLoadedObjects()
{
    // A deletion writes to the object map's slot, node and the node's
    // neighbours, and reads the object: all over the heap. Each step asks
    // for what the deletion some entries on will touch, a few steps apart as
    // each address becomes known, so that the misses of many objects overlap
    // instead of following each other. The index's hashes of a name serve
    // the object map too: the name is not hashed again.
    constexpr size_t kNodeAhead = 24;
    constexpr size_t kObjectAhead = 16;
    constexpr size_t kMapNodeAhead = 10;
    constexpr size_t kNeighboursAhead = 5;
    std::vector<PackageIndexNode*> nodes;
    PackageIndexNodes(index, nodes);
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
