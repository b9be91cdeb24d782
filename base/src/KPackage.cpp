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
    for (KMap<KString, PackageIndexEntry>::Iterator it(index); it.IsValid(); it.Next()) {
        PackageIndexEntry* entry = it.Value();
        if (!entry->object)
            continue;
        DeleteObject(entry->object, ClearReferences::No, RemoveFromPackage::No);
        // The entry stays; it no longer names freed memory.
        entry->object = nullptr;
    }
}
