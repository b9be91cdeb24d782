#include "KPackage.h"

#include "KArchive.h"
#include "KObject.h"
#include "KObjectManager.h"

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
    // A cursor some entries ahead starts fetching what each deletion reads
    // (the object, its name, the object map's slot and node), so that the
    // cache misses of several objects overlap instead of following each other.
    constexpr int32_t kAhead = 8;
    KMap<KString, PackageIndexEntry>::Iterator ahead(index);
    KObject* coming[kAhead] = {};
    int32_t lead = 0;
    for (; lead < kAhead && ahead.IsValid(); ahead.Next()) {
        coming[lead % kAhead] = ahead.Value()->object;
        __builtin_prefetch(coming[lead % kAhead]);
        ++lead;
    }
    int32_t at = 0;
    for (KMap<KString, PackageIndexEntry>::Iterator it(index); it.IsValid(); it.Next(), ++at) {
        if (KObject* soon = coming[(at + kAhead / 2) % kAhead]; soon && at + kAhead / 2 < lead)
            __builtin_prefetch(soon->name.Text());
        if (KObject* soon = coming[(at + 2) % kAhead]; soon && at + 2 < lead)
            ObjectMap.Prefetch(soon->name.Text(), false);
        if (KObject* soon = coming[(at + 1) % kAhead]; soon && at + 1 < lead)
            ObjectMap.Prefetch(soon->name.Text(), true);
        PackageIndexEntry* entry = it.Value();
        if (ahead.IsValid()) {
            coming[lead % kAhead] = ahead.Value()->object;
            __builtin_prefetch(coming[lead % kAhead]);
            ++lead;
            ahead.Next();
        }
        if (!entry->object)
            continue;
        DeleteObject(entry->object, ClearReferences::No, RemoveFromPackage::No);
        // The entry stays; it no longer names freed memory.
        entry->object = nullptr;
    }
}
