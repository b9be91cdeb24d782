#include "KObjectManager.h"

#include "KArchive.h"
#include "KClass.h"
#include "KConfig.h"
#include "KFactory.h"
#include "KMemory.h"
#include "KObject.h"
#include "KPackage.h"
#include "KParse.h"

#include <cctype>
#include <cstring>

// Never destroyed: objects and packages stay in memory until the process ends.
KMap<KString, KObject*>& ObjectMap = *new KMap<KString, KObject*>(kObjectMapForm);
KMap<KString, KPackage*>& PackageMap = *new KMap<KString, KPackage*>();
KFactory* FactoryList = nullptr;

namespace {

KString LowerCase(const char* text)
{
    KString lower(text);
    for (int32_t i = 0; i < lower.Length(); ++i)
        lower.Data()[i] = char(std::tolower(static_cast<unsigned char>(lower.Data()[i])));
    return lower;
}

} // namespace

void InitObjectManager()
{
    // A missing key empties its setting rather than keeping an earlier text.
    KString* settings[] = { &PkgRootDir, &ClsCfgDir, &ClsCfgExt };
    const char* keys[] = { "PkgRootDir", "ClsCfgDir", "ClsCfgExt" };
    for (int32_t i = 0; i < 3; ++i) {
        if (!GetConfigString("ObjectMgr", keys[i], *settings[i]))
            settings[i]->Clear();
    }
    RegisterBaseClasses();
    FinishClassRegistry();
}

KObject* CreateObject(KClass* cls, const char* name, KObject* outer, KPackage* package)
{
    KString fullName;
    if (name) {
        KString::Format(fullName, "%s.%s", PackageNameOf(package), name);
        if (ObjectMap.Find(fullName))
            return nullptr;
    } else {
        MakeUniqueObjectName(fullName, cls, package);
    }
    if (package && package->HasObject(fullName.Text()))
        return nullptr;
    KObject* object = AllocObject(cls, fullName.Text(), outer);
    if (package)
        package->AddObject(object);
    return object;
}

KObject* AllocObject(KClass* cls, const char* fullName, KObject* outer)
{
    return AllocObject(cls, KMapKey(fullName), outer);
}

KObject* AllocObject(KClass* cls, const KMapKey& fullName, KObject* outer)
{
    KObject* object = MakeObject(cls, fullName.Text(), outer);
    // The map's node keys the object by its own name, which stays as it is
    // until DeleteObject takes the node out.
    ObjectMap.AddBorrowing(object->name, fullName) = object;
    return object;
}

KObject* MakeObject(KClass* cls, const char* fullName, KObject* outer)
{
    return MakeObject(cls, fullName, outer, KMaking {});
}

KObject* MakeObject(KClass* cls, const char* fullName, KObject* outer, const KMaking& making)
{
    // The name lies in the object's own block, after the object, lent to
    // its name: one allocation for both, and one free.
    size_t size = size_t(cls->ValueSize());
    size_t nameLength = std::strlen(fullName);
    void* memory = K_MALLOC(size + nameLength + 1);
    if (!making.writesAll || !cls->constructFn)
        KMemSet(memory, 0, size);
    if (cls->constructFn)
        cls->constructFn(memory);
    auto* object = static_cast<KObject*>(memory);
    // A class completed after start-up without defaults keeps its zeroes.
    // Most members start as their defaults (zeros, empty texts and arrays):
    // copying equal values would change nothing.
    if (cls->defaults.Count() == cls->size
        && (making.sameBytes ? making.copyDefaults : !cls->HoldsDefaults(object)))
        cls->CopyValue(object, cls->Defaults());
    object->outer = outer;
    char* name = static_cast<char*>(memory) + size;
    std::memcpy(name, fullName, nameLength + 1);
    object->name.Lend(name, int32_t(nameLength));
    return object;
}

void MakeUniqueObjectName(KString& out, KClass* cls, KPackage* package)
{
    for (;;) {
        KString::Format(out, "%s.%s_%d", PackageNameOf(package), cls->name.Text(), cls->nameCounter);
        if (!ObjectMap.Find(out) && !(package && package->HasObject(out.Text())))
            return;
        ++cls->nameCounter;
    }
}

void DeleteObject(KObject* object, ClearReferences clear, RemoveFromPackage remove)
{
    if (clear == ClearReferences::Yes) {
        for (KMap<KString, KObject*>::Iterator it(ObjectMap); it.IsValid(); it.Next()) {
            KPropertyIterator walk(*it.Value(), nullptr);
            while (walk.NextObjectReference()) {
                if (walk.GetReferencedObject() == object)
                    walk.SetReferencedObject(nullptr);
            }
        }
    }
    if (remove == RemoveFromPackage::Yes && object->package)
        object->package->RemoveObject(object->name.Text());
    ObjectMap.RemoveAll(object->name);
    object->~KObject();
    KFree(object);
}

void DeleteObject(KObject* object, const KMapKey& fullName)
{
    // Found under the key, the object was entered under its own name: its
    // name's text need not be read.
    if (!ObjectMap.RemoveAllIfNewest(fullName, object))
        ObjectMap.RemoveAll(object->name);
    object->~KObject();
    KFree(object);
}

KObject* FindObjectByPath(const char* fullName)
{
    if (KObject* object = ObjectMap.FindValue(fullName))
        return object;
    const char* point = std::strchr(fullName, '.');
    if (!point || point == fullName)
        return nullptr;
    KString packageName(fullName, int32_t(point - fullName));
    KPackage* package = OpenPackage(packageName.Text(), false);
    if (!package)
        return nullptr;
    // Package names are lower case in every full name; a path may name the
    // package in any letter case, as OpenPackage takes it.
    KString stored = package->name.Concat(point);
    if (KObject* object = ObjectMap.FindValue(stored.Text()))
        return object;
    return package->LoadObject(stored.Text());
}

KPackage* FindPackageByName(const char* name)
{
    return PackageMap.FindValue(LowerCase(name).Text());
}

KPackage* OpenPackage(const char* name, bool loadAll)
{
    KPackage* package = FindPackageByName(name);
    bool readWhole = false;
    if (!package) {
        package = new KPackage(LowerCase(name).Text());
        readWhole = loadAll;
        package->LoadPackageFile(readWhole);
        if (!package->IsReady()) {
            delete package;
            return nullptr;
        }
        PackageMap.Set(package->name, package);
    }
    if (loadAll)
        package->LoadAllObjects();
    // The file was read whole for this load only. A PostLoad may have closed
    // the package.
    if (readWhole && FindPackageByName(name) == package)
        package->fileBytes.Destroy();
    return package;
}

KPackage* CreatePackage(const char* name, const char* subFolder)
{
    if (FindPackageByName(name))
        return nullptr;
    auto* package = new KPackage(LowerCase(name).Text());
    package->NewPackageFile(subFolder);
    if (!package->IsReady()) {
        delete package;
        return nullptr;
    }
    PackageMap.Set(package->name, package);
    return package;
}

bool ClosePackage(KPackage* package)
{
    package->DeleteLoadedObjectsAndIndex();
    PackageMap.Remove(package->name);
    delete package;
    return true;
}

KObject* RunFactory(const char* className, const char* objectName, KObject* outer, KPackage* package,
                    const char* argument)
{
    for (KFactory* factory = FactoryList; factory; factory = factory->next) {
        if (StrCompare(factory->GetClassName(), className) == 0)
            return factory->Import(objectName, outer, package, argument);
    }
    return nullptr;
}

KFactory::KFactory()
    : next(FactoryList)
{
    FactoryList = this;
}

KFactory::~KFactory()
{
    for (KFactory** link = &FactoryList; *link; link = &(*link)->next) {
        if (*link == this) {
            *link = next;
            break;
        }
    }
}

KArchive& ArchiveObject(KArchive& archive, KObject*& object)
{
    KString text;
    if (!archive.IsLoading()) {
        bool stored = object && object != UnresolvedReference && object->package;
        text = stored ? object->name.Text() : "none";
    }
    ArchiveString(archive, text);
    if (archive.IsLoading())
        object = text.Equals("none") ? nullptr : FindObjectByPath(text.Text());
    return archive;
}

bool ParseObject(const char** cursor, KObject*& object)
{
    KString token;
    if (!ParseToken(cursor, token))
        return false;
    object = FindObjectByPath(token.Text());
    return object != nullptr;
}
