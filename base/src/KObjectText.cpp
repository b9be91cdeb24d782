#include "KObjectText.h"

#include "KClass.h"
#include "KFileHelpers.h"
#include "KObject.h"
#include "KObjectManager.h"
#include "KPackage.h"
#include "KParse.h"
#include "KProperty.h"

#include <cstring>

KArray<KString> UniqueImportNames;

namespace {

constexpr const char* kThreeLineEnds = "\r\n\r\n\r\n";
// The one path the level reports look at.
constexpr const char* kGeometryPath = "geom";

// Appends with doubling growth. The engine's strings and arrays grow by a
// few spare places only, so a long export or import built piece by piece
// would copy everything built so far again and again.
class TextBuilder {
public:
    TextBuilder& Append(const char* text)
    {
        int32_t length = int32_t(std::strlen(text));
        int32_t needed = m_bytes.Count() + length;
        if (m_bytes.Capacity() < needed)
            m_bytes.Reserve(needed > 2 * m_bytes.Capacity() ? needed : 2 * m_bytes.Capacity());
        m_bytes.InsertN(m_bytes.Count(), text, length);
        return *this;
    }

    void CopyTo(KString& output) const
    {
        if (m_bytes.IsEmpty())
            output.Clear();
        else
            output.Assign(m_bytes.Data(), m_bytes.Count());
    }

private:
    KArray<char> m_bytes;
};

template <typename T>
void PushGrowing(KArray<T>& array, const T& element)
{
    if (array.Count() == array.Capacity())
        array.Reserve(2 * array.Count() + KArray<T>::kGrowthSlack);
    array.Push(element);
}

// Null while the class has no complete default block.
void* DefaultsOf(KClass* cls)
{
    return cls->defaults.Count() == cls->size ? cls->Defaults() : nullptr;
}

// The text the export writes for the walk's current value; false when the
// value is not written (not stored, or equal to the default of its path).
bool ExportedValue(const ObjectTextList& list, KClass* cls, const KPropertyIterator& walk, const KString& path,
                   KString& value)
{
    const KProperty* property = walk.CurrentProperty();
    if (property->flags & PF_NotStored)
        return false;
    if (void* defaults = DefaultsOf(cls)) {
        KResolvedProperty fallback = ResolvePropertyPath(defaults, cls, path.Text(), false);
        if (fallback.found && property->IsEqual(walk.CurrentData(), fallback.address))
            return false;
    }
    property->ToText(walk.CurrentData(), value);
    if (KObject* target = walk.GetReferencedObject()) {
        for (const ObjectTextEntry& entry : list.entries) {
            if (entry.object == target && !entry.name.IsEmpty()) {
                value = entry.name;
                break;
            }
        }
    }
    return true;
}

// A geometry value "package.object" split at its first point into the
// reference (key the object name, value the package; without a point the
// package is empty and the whole text is the object name). True when it
// names an object: a package and a name other than "none".
bool SplitGeometryReference(const KString& text, KKeyValue& reference)
{
    int32_t point = text.Find(".");
    if (point < 0) {
        reference.value.Clear();
        reference.key = text;
    } else {
        reference.value = text.Left(point);
        reference.key = text.Mid(point + 1, text.Length() - point - 1);
    }
    return !reference.value.IsEmpty() && reference.key != "none";
}

// Calls visit(entry, class, walk, path) for every value at the geometry path
// below the entries' objects.
template <typename Visit>
void VisitGeometry(const ObjectTextList& list, Visit visit)
{
    KString path;
    for (const ObjectTextEntry& entry : list.entries) {
        if (!entry.object)
            continue;
        KClass* cls = entry.object->GetClass();
        KPropertyIterator walk(entry.object, cls);
        while (walk.Next()) {
            walk.CurrentPath(path);
            if (path == kGeometryPath)
                visit(entry, cls, walk, path);
        }
    }
}

// True when the full name is taken in memory or in the package's index, so
// that CreateObject would refuse it.
bool IsNameTaken(const KString& fullName, KPackage* package)
{
    return ObjectMap.Find(fullName) || (package && package->HasObject(fullName.Text()));
}

// Makes the unique-names object of a block: the first free name_i.
KObject* CreateUniquelyNamed(const ParsedTextObject& block, KPackage* package)
{
    KString candidate;
    KString fullName;
    for (int32_t i = 0;; ++i) {
        KString::Format(candidate, "%s_%d", block.name.Text(), i);
        KString::Format(fullName, "%s.%s", PackageNameOf(package), candidate.Text());
        if (!IsNameTaken(fullName, package) && UniqueImportNames.IndexOf(candidate) < 0)
            break;
    }
    KObject* object = CreateObject(block.cls, candidate.Text(), nullptr, package);
    UniqueImportNames.Push(candidate);
    return object;
}

// Makes the object of a block under its own name, replacing what holds it.
KObject* CreateReplacing(const ParsedTextObject& block, KPackage* package)
{
    KString fullName;
    KString::Format(fullName, "%s.%s", PackageNameOf(package), block.name.Text());
    KObject* old = ObjectMap.FindValue(fullName);
    if (!old && package && package->HasObject(fullName.Text()))
        old = package->LoadObject(fullName.Text());
    // References are cleared: whoever pointed at the old object must not keep
    // a pointer to freed memory.
    if (old)
        DeleteObject(old, ClearReferences::Yes, RemoveFromPackage::Yes);
    else if (package)
        package->RemoveObject(fullName.Text());
    return CreateObject(block.cls, block.name.Text(), nullptr, package);
}

// The object of the block written under the name, when it was created.
KObject* ImportedObjectNamed(const KArray<ParsedTextObject>& blocks, const KString& name)
{
    for (const ParsedTextObject& block : blocks) {
        if (block.object && block.name == name)
            return block.object;
    }
    return nullptr;
}

void SetImportedValues(const KArray<ParsedTextObject>& blocks, const ParsedTextObject& block)
{
    KObject* object = block.object;
    for (const KKeyValue& pair : block.values) {
        KResolvedProperty target = ResolvePropertyPath(object, object->GetClass(), pair.key.Text(), false);
        if (!target.found)
            continue;
        const KValueProperty* value = target.property->AsValueProperty();
        const KObjectProperty* reference = value ? value->AsObjectProperty() : nullptr;
        if (reference) {
            KObject* imported = ImportedObjectNamed(blocks, pair.value);
            // An object of another class would break the slot's type.
            if (imported && imported->IsA(&reference->ObjectClass())) {
                *static_cast<KObject**>(target.address) = imported;
                continue;
            }
        }
        target.property->FromText(pair.value.Text(), target.address);
    }
}

} // namespace

bool ExportObjectsText(const ObjectTextList& list, KString& output)
{
    TextBuilder text;
    KString path;
    KString value;
    for (const ObjectTextEntry& entry : list.entries) {
        KObject* object = entry.object;
        if (!object)
            continue;
        KClass* cls = object->GetClass();
        text.Append(cls->name.Text()).Append(" ");
        text.Append(entry.name.IsEmpty() ? object->GetLocalName() : entry.name.Text()).Append(kLineEnd);
        text.Append("{").Append(kLineEnd);

        KPropertyIterator walk(object, cls);
        while (walk.Next()) {
            walk.CurrentPath(path);
            if (!ExportedValue(list, cls, walk, path, value))
                continue;
            text.Append("\t").Append(path.Text()).Append("=").Append(value.Text()).Append(kLineEnd);
        }
        text.Append("}").Append(kLineEnd).Append(kLineEnd);
    }
    text.CopyTo(output);
    return true;
}

bool ExportObjectsToFile(const ObjectTextList& list, const char* path)
{
    KString text;
    ExportObjectsText(list, text);
    return SaveTextFile(path, text);
}

bool ParseObjectBody(const char** cursor, ParsedTextObject& record)
{
    if (!ParseKeyword(cursor, "{"))
        return false;
    KString line;
    KKeyValue pair;
    for (;;) {
        if (ParseKeyword(cursor, "}"))
            return true;
        if (!ReadLine(cursor, line, true))
            return false;
        if (!SplitKeyValue(line, pair.key, pair.value))
            return false;
        PushGrowing(record.values, pair);
    }
}

bool ImportObjectsText(ObjectTextList& list, const char* text, KPackage* package, UniqueNames unique)
{
    KArray<ParsedTextObject> blocks;
    const char* cursor = text ? text : "";
    ParsedTextObject block;
    while (ParseClass(&cursor, block.cls)) {
        if (!ParseToken(&cursor, block.name))
            break;
        block.values.Empty();
        if (!ParseObjectBody(&cursor, block))
            return false;
        bool seen = false;
        for (const ParsedTextObject& kept : blocks)
            seen = seen || kept.name == block.name;
        if (!seen)
            PushGrowing(blocks, block);
    }

    for (ParsedTextObject& kept : blocks)
        kept.object = unique == UniqueNames::Yes ? CreateUniquelyNamed(kept, package) : CreateReplacing(kept, package);
    for (const ParsedTextObject& kept : blocks) {
        if (kept.object)
            SetImportedValues(blocks, kept);
    }

    list.entries.Empty();
    list.entries.EnsureCapacity(blocks.Count());
    for (const ParsedTextObject& kept : blocks)
        list.entries.Push(ObjectTextEntry { kept.name, kept.object });
    return true;
}

bool ImportObjectsFromFile(ObjectTextList& list, const char* path, KPackage* package)
{
    KString text;
    if (!ReadTextFile(path, text))
        return false;
    return ImportObjectsText(list, text.Text(), package, UniqueNames::No);
}

bool ListLevelGeometry(ObjectTextList& list, KMap<KString, bool>& set)
{
    list.references.Empty();
    set.Clear();
    KString text("export level obj name:");
    text.Append(kThreeLineEnds);

    KString value;
    KKeyValue reference;
    VisitGeometry(list, [&](const ObjectTextEntry&, KClass* cls, const KPropertyIterator& walk, const KString& path) {
        void* defaults = DefaultsOf(cls);
        if (!defaults || !ResolvePropertyPath(defaults, cls, path.Text(), false).found)
            return;
        walk.CurrentProperty()->ToText(walk.CurrentData(), value);
        if (!SplitGeometryReference(value, reference))
            return;
        list.references.Push(reference);
        set.Set(value, true);
    });

    text.Append(kThreeLineEnds);
    for (const KKeyValue& entry : list.references)
        text.Append(entry.value.Text()).Append(".").Append(entry.key.Text()).Append(kLineEnd);
    SaveTextFile("worldContains.txt", text);
    return true;
}

bool ListLevelCleanup(ObjectTextList& list)
{
    list.references.Empty();
    KString text("Clear level none Geom Actor:");
    text.Append(kThreeLineEnds);

    KString value;
    KKeyValue reference;
    VisitGeometry(list, [&](const ObjectTextEntry& entry, KClass* cls, const KPropertyIterator& walk,
                            const KString& path) {
        if (!ExportedValue(list, cls, walk, path, value))
            return;
        if (SplitGeometryReference(value, reference))
            list.references.Push(reference);
        else
            text.Append("delete ").Append(entry.object->name.Text()).Append(kLineEnd);
    });
    text.Append("Clear level none Ref Geom:").Append(kThreeLineEnds);

    // One rule for every reference: it is missing when its package's index
    // lacks it (or the package does not open at all).
    list.packages.Clear();
    KArray<KString> seen;
    KArray<KObject*> loaded;
    KString fullName;
    for (const KKeyValue& entry : list.references) {
        KPackage* package = FindPackageByName(entry.value.Text());
        if (seen.IndexOf(entry.value) < 0) {
            seen.Push(entry.value);
            package = OpenPackage(entry.value.Text(), false);
            KMap<KString, KObject*>& objects = list.packages.FindOrAdd(entry.value);
            if (package) {
                package->GetObjects(loaded);
                for (KObject* object : loaded)
                    objects.Set(object->name, object);
            }
        }
        KString::Format(fullName, "%s.%s", entry.value.Text(), entry.key.Text());
        if (!package || !package->HasObject(fullName.Text()))
            text.Append("delete ").Append(fullName.Text()).Append(kLineEnd);
    }
    for (const KString& name : seen)
        text.Append("save ").Append(name.Text()).Append(kLineEnd);

    SaveTextFile("worldDel.txt", text);
    return true;
}
