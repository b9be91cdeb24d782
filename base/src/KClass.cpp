/*
 * Keeps the registry of classes and builds each class's block of default values. Constructing a
 * class links it into a list; FinishClassRegistry moves that list into the name map and has the
 * default blocks built. Building takes two passes because a default may refer to an object that is
 * itself made from such blocks: LoadClassDefaults fills the values and leaves a placeholder for
 * object references, then ResolveClassDefaultReferences fills those in. Both passes treat the
 * superclass first, since a class starts from a copy of its super's block. The property operations
 * likewise chain from a class to its supers, all working from the same data address.
 */
#include "KClass.h"

#include "KArchive.h"
#include "KClassCaches.h"
#include "KConfig.h"
#include "KMemory.h"
#include "KObject.h"
#include "KObjectManager.h"
#include "KParse.h"
#include "KStoredLayout.h"

#include <algorithm>
#include <cstring>

// Head of the list chained through nextRegistered; FinishClassRegistry empties it.
KClass* ClassRegistrationList = nullptr;
// Filled by FinishClassRegistry, so finding a class by name works only after that.
KMap<KString, KClass*> ClassMap;
KString PkgRootDir;
KString ClsCfgDir;
// Without the dot, which ReadClassFile puts in itself.
KString ClsCfgExt;

// The KStruct base runs declare before any field of KClass is set, so a declare callback may
// append members but must not use the caches or ask for the superclass.
KClass::KClass(const char* package, const char* name, KClassGetter superClass, int32_t size,
               KDeclareCallback declare, KValueCallback construct, const KBuiltInDefault* builtIns,
               int32_t builtInCount)
    : KStruct(name, size, declare, construct, nullptr)
    , package(package)
    , builtInDefaults(builtIns)
    , builtInDefaultCount(builtInCount)
    , caches(new KClassCaches)
    , m_superGetter(superClass)
{
    // Pushed at the head, so the newest class comes first; FinishClassRegistry relies on this to
    // notice late arrivals.
    nextRegistered = ClassRegistrationList;
    ClassRegistrationList = this;
}

KClass::~KClass() { delete caches; }

// Looked up on first use and then kept. The getter may build the superclass at that moment, which
// also puts it on the registration list.
KClass* KClass::SuperClass() const
{
    if (!m_superClass && m_superGetter)
        m_superClass = &m_superGetter();
    return m_superClass;
}

// A class counts as a child of itself; a null cls or base gives false.
bool KClass::IsChildOf(const KClass* cls, const KClass* base)
{
    for (; cls; cls = cls->SuperClass()) {
        if (cls == base)
            return true;
    }
    return false;
}

int32_t KClass::ChildCount(const void* data) const
{
    KClass* super = SuperClass();
    return properties.Count() + (super ? super->ChildCount(data) : 0);
}

// Own members come first, then the super's, at every level. With 3 own members, index 4 becomes
// index 1 of the super. The index must be below ChildCount: a larger one runs past the root class
// to a null super.
const KProperty* KClass::Child(int32_t index) const
{
    if (index < properties.Count())
        return properties[index];
    return SuperClass()->Child(index - properties.Count());
}

void* KClass::ChildData(int32_t index, void* data) const
{
    if (index < properties.Count())
        return KStruct::ChildData(index, data);
    return SuperClass()->ChildData(index - properties.Count(), data);
}

void KClass::ChildName(int32_t index, KString& out) const
{
    if (index < properties.Count())
        KStruct::ChildName(index, out);
    else
        SuperClass()->ChildName(index - properties.Count(), out);
}

// A member hides one of the same name in a superclass. A failed FindMember leaves the cursor where
// it was, so the super reads the same name again.
const KProperty* KClass::FindChild(const char** cursor, void** address, bool create) const
{
    if (const KProperty* member = FindMember(cursor, address))
        return member;
    KClass* super = SuperClass();
    return super ? super->FindChild(cursor, address, create) : nullptr;
}

// Copies the inherited members first, then the own ones, and returns the size of the whole class.
// Called on a superclass with a subclass's blocks, it copies just the part they share, as
// LoadClassDefaults does.
int32_t KClass::CopyValue(void* destination, const void* source) const
{
    if (KClass* super = SuperClass())
        super->CopyValue(destination, source);
    KStruct::CopyValue(destination, source);
    return size;
}

// Compares only the bytes that members occupy, so padding and undeclared fields cannot make an
// instance differ. It is a comparison of bytes, not values: a float of -0 differs from a default
// of 0.
bool KClass::HoldsDefaults(const void* data)
{
    std::vector<std::pair<int32_t, int32_t>>& valueRanges = caches->valueRanges;
    if (!caches->valueRangesReady.load(std::memory_order_acquire)) {
        // Built once even when several threads ask together; the release store below pairs with
        // the acquire load above, so a thread that sees the flag also sees the finished ranges.
        std::call_once(caches->valueRangesOnce, [this, &valueRanges] {
            std::vector<std::pair<int32_t, int32_t>> ranges;
            for (const KClass* cls = this; cls; cls = cls->SuperClass()) {
                for (const KValueProperty* member : cls->properties)
                    ranges.emplace_back(member->offset, member->offset + member->ValueSize());
            }
            std::sort(ranges.begin(), ranges.end());
            for (const auto& range : ranges) {
                // Touching or overlapping ranges merge: 0-4, 4-8 and 12-16 become 0-8 and 12-16.
                // Sorting by start makes it enough to look at the last range.
                if (!valueRanges.empty() && range.first <= valueRanges.back().second)
                    valueRanges.back().second = std::max(valueRanges.back().second, range.second);
                else
                    valueRanges.push_back(range);
            }
            caches->valueRangesReady.store(true, std::memory_order_release);
        });
    }
    const auto* instance = static_cast<const uint8_t*>(data);
    const uint8_t* values = Defaults();
    for (const auto& [start, end] : valueRanges) {
        if (!KSameBytes(instance + start, values + start, size_t(end - start)))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// The registry

namespace {

// Frees what the values below a type own (strings, arrays and what array
// elements own), leaving the memory to be zeroed or dropped.
void ReleaseValues(const KProperty* type, void* data)
{
    int32_t count = type->ChildCount(data);
    for (int32_t i = 0; i < count; ++i) {
        const KProperty* child = type->Child(i);
        void* childData = type->ChildData(i, data);
        const KValueProperty* value = child->AsValueProperty();
        // A struct member is entered and its own members are released one by one, without calling
        // Destruct on the struct itself.
        if (value && value->AsStructProperty())
            ReleaseValues(child, childData);
        else
            child->Destruct(childData);
    }
}

// True once the block has its full size; its object references may still be placeholders.
bool DefaultsBuilt(const KClass* cls)
{
    return cls->defaults.Count() == cls->size;
}

// The class file's pairs: the scrambled copy first, else the plain file,
// which also writes the scrambled copy for the next start.
bool ReadClassFile(const KClass* cls, KArray<KKeyValue>& pairs)
{
    // While this copy can be read, the plain file is not opened, so edits to the plain file do not
    // show.
    KString scrambled;
    KString::Format(scrambled, "%s\\%s.ecf", ClsCfgDir.Text(), cls->name.Text());
    if (ReadScrambledKeyValueFile(scrambled.Text(), pairs))
        return true;
    KString plain;
    KString::Format(plain, "%s\\%s.%s", ClsCfgDir.Text(), cls->name.Text(), ClsCfgExt.Text());
    return ReadKeyValueFileWithCopy(plain.Text(), scrambled.Text(), pairs);
}

// The pawn's speeds come from here, whatever its own class file says.
const char* PawnOverride(const KClass* cls, const KString& key)
{
    // Applies to this class alone and only to keys its file contains; null keeps the file's value.
    // Subclasses inherit the replaced speeds with the copied block, but their own files can set
    // others.
    if (!cls->name.Equals("KPawn"))
        return nullptr;
    if (key.Equals("jumpSpeedS"))
        return "9.f";
    if (key.Equals("walkSpeedS"))
        return "1.5f";
    if (key.Equals("swimSpeed"))
        return "6.f";
    return nullptr;
}

bool IsObjectReference(const KProperty* property)
{
    const KValueProperty* value = property->AsValueProperty();
    return value && value->AsObjectProperty();
}

// One line of defaults into the class's block; an object reference waits
// for ResolveClassDefaultReferences.
void SetDefaultValue(KClass* cls, const KString& path, const char* value)
{
    // A path that names no member of the class is skipped without notice.
    KResolvedProperty target = ResolvePropertyPath(cls->Defaults(), cls, path.Text(), false);
    if (!target.found)
        return;
    // The object may not be loaded yet, so its text is kept and the placeholder marks the spot;
    // "none" needs no lookup and is set at once.
    if (IsObjectReference(target.property) && !KString(value).Equals("none")) {
        cls->deferredRefs.Push(KKeyValue { path, KString(value) });
        *static_cast<KObject**>(target.address) = UnresolvedReference;
    } else {
        target.property->FromText(value, target.address);
    }
}

} // namespace

KClass* FindClassByName(const char* name)
{
    return ClassMap.FindValue(name);
}

void LoadClassDefaults(KClass* cls)
{
    if (cls->defaultsReady)
        return;
    KClass* super = cls->SuperClass();
    if (super)
        LoadClassDefaults(super);

    // A block built by an earlier pass may own strings and arrays.
    if (DefaultsBuilt(cls))
        ReleaseValues(cls, cls->Defaults());
    cls->defaults.Resize(cls->size);
    // The copy and the text assignments below must find empty strings and arrays, not leftover
    // bytes.
    KMemSet(cls->Defaults(), 0, size_t(cls->size));
    cls->deferredRefs.Empty();
    if (super && DefaultsBuilt(super))
        super->CopyValue(cls->Defaults(), super->Defaults());

    // Built-in values go in before the file's, so the file wins where both set a path. Deferred
    // references keep the same order.
    for (int32_t i = 0; i < cls->builtInDefaultCount; ++i) {
        const KBuiltInDefault& builtIn = cls->builtInDefaults[i];
        SetDefaultValue(cls, KString(builtIn.path), builtIn.value);
    }
    KArray<KKeyValue> pairs;
    if (!ReadClassFile(cls, pairs))
        return;
    for (const KKeyValue& pair : pairs) {
        const char* value = PawnOverride(cls, pair.key);
        SetDefaultValue(cls, pair.key, value ? value : pair.value.Text());
    }
    cls->defaultsReady = true;
}

void ResolveClassDefaultReferences(KClass* cls)
{
    if (cls->defaultsReady)
        return;
    if (!DefaultsBuilt(cls))
        LoadClassDefaults(cls);
    // The block was copied while the super still held placeholders, so its resolved references are
    // carried over by path. The class's own references follow and replace inherited ones at the
    // same path.
    if (KClass* super = cls->SuperClass()) {
        ResolveClassDefaultReferences(super);
        KPropertyIterator walk(super->Defaults(), super);
        KString path;
        while (walk.NextObjectReference()) {
            walk.CurrentPath(path);
            KResolvedProperty own = ResolvePropertyPath(cls->Defaults(), cls, path.Text(), false);
            if (own.found && IsObjectReference(own.property))
                *static_cast<KObject**>(own.address) = walk.GetReferencedObject();
        }
    }
    for (const KKeyValue& reference : cls->deferredRefs) {
        KResolvedProperty own = ResolvePropertyPath(cls->Defaults(), cls, reference.key.Text(), false);
        if (own.found)
            own.property->FromText(reference.value.Text(), own.address);
    }
    cls->defaultsReady = true;
}

void FinishClassRegistry()
{
    // Naming a super that no list registered registers it now, at the head.
    KClass* seen = nullptr;
    // Repeats until a pass adds nothing. If A's super B is new, B becomes the head during the
    // first pass; the second starts at B, and the loop ends once the head stays put.
    while (ClassRegistrationList != seen) {
        seen = ClassRegistrationList;
        for (KClass* cls = seen; cls; cls = cls->nextRegistered)
            cls->SuperClass();
    }

    KClass* list = ClassRegistrationList;
    ClassRegistrationList = nullptr;
    KArray<KClass*> classes;
    for (KClass* cls = list; cls; cls = cls->nextRegistered) {
        ClassMap.Set(cls->name, cls);
        classes.Push(cls);
    }
    RebuildClassDefaults(classes);
}

void RebuildClassDefaults(const KArray<KClass*>& classes)
{
    for (KClass* cls : classes)
        cls->defaultsReady = false;
    // Every block must be filled before the next loop, where looking up a referenced object can
    // load objects that copy from any of them.
    for (KClass* cls : classes)
        LoadClassDefaults(cls);
    for (KClass* cls : classes) {
        for (const KKeyValue& reference : cls->deferredRefs)
            (void)FindObjectByPath(reference.value.Text());
        // Cleared again because ResolveClassDefaultReferences returns at once for a class marked
        // ready.
        cls->defaultsReady = false;
    }
    for (KClass* cls : classes)
        ResolveClassDefaultReferences(cls);

    // Objects loaded meanwhile were copied from blocks that still held
    // placeholders: give them the resolved defaults.
    for (KMap<KString, KObject*>::Iterator it(ObjectMap); it.IsValid(); it.Next()) {
        KObject* object = *it.Value();
        KClass* cls = object->GetClass();
        KPropertyIterator walk(object, cls);
        KString path;
        while (walk.NextObjectReference()) {
            // Only placeholders are replaced; a reference the object has set for itself stays.
            if (walk.GetReferencedObject() != UnresolvedReference)
                continue;
            walk.CurrentPath(path);
            KResolvedProperty resolved = ResolvePropertyPath(cls->Defaults(), cls, path.Text(), false);
            // Stays null when the path does not lead to an object reference in the class's
            // defaults.
            KObject* value = nullptr;
            if (resolved.found && IsObjectReference(resolved.property))
                value = *static_cast<KObject**>(resolved.address);
            walk.SetReferencedObject(value);
        }
    }
}

// Stored as the class's name, or "none" for null. When loading, the old pointer is not looked at,
// so it may be uninitialised.
KArchive& ArchiveClass(KArchive& archive, KClass*& theClass)
{
    KString text;
    if (!archive.IsLoading())
        text = theClass ? theClass->name.Text() : "none";
    ArchiveString(archive, text);
    if (archive.IsLoading())
        theClass = FindClassByName(text.Text());
    return archive;
}

// Without a token cls keeps its value; an unknown name sets it to null. Both return false.
bool ParseClass(const char** cursor, KClass*& cls)
{
    KString token;
    if (!ParseToken(cursor, token))
        return false;
    cls = FindClassByName(token.Text());
    return cls != nullptr;
}

bool GetConfigClass(const char* section, const char* key, KClass*& cls, const char* path)
{
    KString name;
    if (!GetConfigString(section, key, name, path))
        return false;
    cls = FindClassByName(name.Text());
    return cls != nullptr;
}
