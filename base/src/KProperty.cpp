/*
 * Reads, writes, copies, compares and archives values in raw memory, each through a property
 * object that knows the value's type. The methods take the address of the value itself, not of its
 * owner, and trust it to hold the right type. Structs and arrays also hand out children, so
 * ResolvePropertyPath can follow a text path by repeated FindChild calls and KPropertyIterator can
 * walk a whole tree of values. Array elements live in a byte array that knows nothing of their
 * type, so KArrayProperty must construct and destruct them itself around each change of size.
 */
#include "KProperty.h"

#include "KArchive.h"
#include "KClass.h"
#include "KEnumNames.h"
#include "KMemory.h"
#include "KName.h"
#include "KObject.h"
#include "KObjectManager.h"
#include "KParse.h"
#include "KStruct.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// Nothing checks T against the memory: the calling property vouches for it.
template <typename T>
T& ValueAt(void* data)
{
    return *static_cast<T*>(data);
}

template <typename T>
const T& ValueAt(const void* data)
{
    return *static_cast<const T*>(data);
}

// Empty text counts as "none", so clearing a reference's text clears the reference.
bool IsNoneText(const char* text)
{
    return text[0] == '\0' || strcasecmp(text, "none") == 0;
}

// An array value is a KArray header over whole elements; it is handled as a
// byte array whose length is always a multiple of the element size.
KArray<uint8_t>& ArrayBytes(void* data)
{
    return *static_cast<KArray<uint8_t>*>(data);
}

const KArray<uint8_t>& ArrayBytes(const void* data)
{
    return *static_cast<const KArray<uint8_t>*>(data);
}

// ArrayBytes depends on all KArray headers being laid out alike, whatever their element type; this
// compares the sizes of two of them.
static_assert(sizeof(KArray<uint8_t>) == sizeof(KArray<KString>), "every KArray is three pointers");

} // namespace

// ---------------------------------------------------------------------------
// KProperty

KProperty::KProperty(const char* name, uint32_t flags)
    : name(name)
    , flags(flags)
{
}

KProperty::~KProperty() = default;

// The default suits values that are no more than their bytes. A type that owns memory has to
// override it, as strings and arrays do, or two values would end up with the same buffer.
int32_t KProperty::CopyValue(void* destination, const void* source) const
{
    int32_t size = ValueSize();
    MemCopy(destination, source, size_t(size));
    return size;
}

// Expects raw memory: whatever the bytes held before is overwritten, not released.
void KProperty::Construct(void* data) const
{
    KMemSet(data, 0, size_t(ValueSize()));
}

// Compares bytes, not meaning: the floats 0.0 and -0.0 count as different here.
bool KProperty::IsEqual(const void* first, const void* second) const
{
    return KMemCmp(first, second, size_t(ValueSize())) == 0;
}

KValueProperty::KValueProperty(const char* name, int32_t offset, uint32_t flags)
    : KProperty(name, flags)
    , offset(offset)
{
}

// ---------------------------------------------------------------------------
// Numbers

void KIntProperty::FromText(const char* text, void* data) const
{
    // Numbers out of range clamp instead of wrapping, and text without digits stores 0.
    ValueAt<int32_t>(data) = TextToInt(text);
}

void KIntProperty::ToText(const void* data, KString& out) const
{
    KString::Format(out, "%d", ValueAt<int32_t>(data));
}

void KIntProperty::Serialize(KArchive& archive, void* data) const
{
    ArchiveU32(archive, ValueAt<int32_t>(data));
}

void KFloatProperty::FromText(const char* text, void* data) const
{
    ValueAt<float>(data) = float(atof(text));
}

void KFloatProperty::ToText(const void* data, KString& out) const
{
    // Six decimals are kept, so 0.0000001 becomes "0.000000" and does not survive a trip through
    // text.
    KString::Format(out, "%f", double(ValueAt<float>(data)));
}

void KFloatProperty::Serialize(KArchive& archive, void* data) const
{
    ArchiveU32(archive, ValueAt<float>(data));
}

// ---------------------------------------------------------------------------
// Strings and names

int32_t KStringProperty::ValueSize() const
{
    return int32_t(sizeof(KString));
}

// Assigns, so the destination must already hold a constructed string; raw memory has to go through
// Construct first.
int32_t KStringProperty::CopyValue(void* destination, const void* source) const
{
    ValueAt<KString>(destination) = ValueAt<KString>(source);
    return ValueSize();
}

void KStringProperty::Destruct(void* data) const
{
    ValueAt<KString>(data).~KString();
    // Leaves no stale pointer behind in the memory of the destroyed string.
    KMemSet(data, 0, sizeof(KString));
}

void KStringProperty::FromText(const char* text, void* data) const
{
    ValueAt<KString>(data) = text;
}

void KStringProperty::ToText(const void* data, KString& out) const
{
    out = ValueAt<KString>(data);
}

bool KStringProperty::IsEqual(const void* first, const void* second) const
{
    return ValueAt<KString>(first) == ValueAt<KString>(second);
}

void KStringProperty::Serialize(KArchive& archive, void* data) const
{
    ArchiveString(archive, ValueAt<KString>(data));
}

int32_t KNameProperty::ValueSize() const
{
    return int32_t(sizeof(KName));
}

void KNameProperty::FromText(const char* text, void* data) const
{
    ValueAt<KName>(data) = KName::FromText(text);
}

void KNameProperty::ToText(const void* data, KString& out) const
{
    out = ValueAt<KName>(data).Text();
}

void KNameProperty::Serialize(KArchive& archive, void* data) const
{
    ArchiveName(archive, ValueAt<KName>(data));
}

// A name is archived as its text. When saving, the text is taken from the name first and the name
// stays as it is; when loading, the text is filled from the archive and then turned into a name.
KArchive& ArchiveName(KArchive& archive, KName& name)
{
    KString text;
    if (!archive.IsLoading())
        text = name.Text();
    ArchiveString(archive, text);
    if (archive.IsLoading())
        name = KName::FromText(text.Text());
    return archive;
}

// ---------------------------------------------------------------------------
// References

KClass& KBoundClass::Get() const
{
    // The class is looked up on the first call and kept. Without a getter the bound class is
    // KObject's, which admits objects of any class.
    if (!m_class)
        m_class = m_getter ? &m_getter() : &KObject::StaticClass();
    return *m_class;
}

KObjectProperty::KObjectProperty(const char* name, int32_t offset, uint32_t flags, KBoundClass objectClass)
    : KValueProperty(name, offset, flags)
    , m_objectClass(objectClass)
{
}

int32_t KObjectProperty::ValueSize() const
{
    return int32_t(sizeof(KObject*));
}

// The old reference is replaced in every case: an unknown path, or an object that is not of the
// property's class, stores null just as "none" does.
void KObjectProperty::FromText(const char* text, void* data) const
{
    KObject* object = nullptr;
    if (!IsNoneText(text)) {
        object = FindObjectByPath(text);
        if (object && !object->IsA(&ObjectClass()))
            object = nullptr;
    }
    ValueAt<KObject*>(data) = object;
}

void KObjectProperty::ToText(const void* data, KString& out) const
{
    KObject* object = ValueAt<KObject*>(data);
    // UnresolvedReference is a marker and not an object, so it must be ruled out before the name
    // is read.
    if (!object || object == UnresolvedReference)
        out = "none";
    else
        out = object->name;
}

void KObjectProperty::Serialize(KArchive& archive, void* data) const
{
    ArchiveObject(archive, ValueAt<KObject*>(data));
}

KClassProperty::KClassProperty(const char* name, int32_t offset, uint32_t flags, KBoundClass baseClass)
    : KNamedListProperty(name, offset, flags)
    , m_baseClass(baseClass)
{
}

int32_t KClassProperty::ValueSize() const
{
    return int32_t(sizeof(KClass*));
}

// As with object references, an unknown class or one outside the base class stores null.
void KClassProperty::FromText(const char* text, void* data) const
{
    KClass* cls = nullptr;
    if (!IsNoneText(text)) {
        cls = FindClassByName(text);
        if (cls && !KClass::IsChildOf(cls, &BaseClass()))
            cls = nullptr;
    }
    ValueAt<KClass*>(data) = cls;
}

void KClassProperty::ToText(const void* data, KString& out) const
{
    KClass* cls = ValueAt<KClass*>(data);
    out = cls ? cls->name.Text() : "none";
}

void KClassProperty::Serialize(KArchive& archive, void* data) const
{
    ArchiveClass(archive, ValueAt<KClass*>(data));
}

// Offers the classes that pass the same base class test as in FromText, in the order of the class
// map.
void KClassProperty::GetNames(KArray<KString>& names) const
{
    for (KMap<KString, KClass*>::Iterator it(ClassMap); it.IsValid(); it.Next()) {
        KClass* cls = *it.Value();
        if (KClass::IsChildOf(cls, &BaseClass()))
            names.Push(cls->name);
    }
}

// ---------------------------------------------------------------------------
// Bool and enumeration

void KBoolProperty::FromText(const char* text, void* data) const
{
    // Any other text leaves the value as it was, whereas an enumeration falls back to its first
    // entry.
    if (strcasecmp(text, "true") == 0)
        ValueAt<uint8_t>(data) = 1;
    else if (strcasecmp(text, "false") == 0)
        ValueAt<uint8_t>(data) = 0;
}

void KBoolProperty::ToText(const void* data, KString& out) const
{
    out = ValueAt<uint8_t>(data) ? "true" : "false";
}

void KBoolProperty::Serialize(KArchive& archive, void* data) const
{
    uint8_t& value = ValueAt<uint8_t>(data);
    ArchiveU8(archive, value);
    // The member is a C++ bool, which may only hold 0 or 1: any other stored
    // byte reads as true.
    if (archive.IsLoading())
        value = value != 0;
}

void KBoolProperty::GetNames(KArray<KString>& names) const
{
    names.Push(KString("true"));
    names.Push(KString("false"));
}

KEnumProperty::KEnumProperty(const char* name, int32_t offset, uint32_t flags, const KEnumNames& list)
    : KNamedListProperty(name, offset, flags)
    , list(list)
{
}

void KEnumProperty::FromText(const char* text, void* data) const
{
    int32_t index = list.IndexOf(text);
    // IndexOf reports an unknown name as a negative index, which must not reach the value; it
    // becomes 0.
    ValueAt<int32_t>(data) = index < 0 ? 0 : index;
}

void KEnumProperty::ToText(const void* data, KString& out) const
{
    int32_t index = ValueAt<int32_t>(data);
    // A value outside the list is written as its number, so a stray 7 in a list of three names
    // shows as "7".
    if (list.Contains(index))
        out = list.Name(index);
    else
        KString::Format(out, "%d", index);
}

void KEnumProperty::Serialize(KArchive& archive, void* data) const
{
    // The index is stored, not the name: inserting or reordering names in a list changes the
    // meaning of values already saved.
    ArchiveU32(archive, ValueAt<int32_t>(data));
}

void KEnumProperty::GetNames(KArray<KString>& names) const
{
    for (int32_t i = 0; i < list.Count(); ++i)
        names.Push(KString(list.Name(i)));
}

// ---------------------------------------------------------------------------
// Struct members

KStructProperty::KStructProperty(const char* name, int32_t offset, uint32_t flags, KStruct& type)
    : KValueProperty(name, offset, flags)
    , type(type)
{
}

// Size, children, copying and lifetime all come from the shared KStruct; the property adds only
// the name, offset and flags of this one member.
int32_t KStructProperty::ValueSize() const
{
    return type.ValueSize();
}

int32_t KStructProperty::ChildCount(const void* data) const
{
    return type.ChildCount(data);
}

const KProperty* KStructProperty::Child(int32_t index) const
{
    return type.Child(index);
}

void* KStructProperty::ChildData(int32_t index, void* data) const
{
    return type.ChildData(index, data);
}

void KStructProperty::ChildName(int32_t index, KString& out) const
{
    type.ChildName(index, out);
}

const char* KStructProperty::ChildSeparator() const
{
    return type.ChildSeparator();
}

// Passing the step on to the struct type is what lets a path go through a member into the members
// below it.
const KProperty* KStructProperty::FindChild(const char** cursor, void** address, bool create) const
{
    return type.FindChild(cursor, address, create);
}

int32_t KStructProperty::CopyValue(void* destination, const void* source) const
{
    return type.CopyValue(destination, source);
}

void KStructProperty::Construct(void* data) const
{
    type.Construct(data);
}

void KStructProperty::Destruct(void* data) const
{
    type.Destruct(data);
}

void KStructProperty::ToText(const void* data, KString& out) const
{
    // A struct has no text of its own; its contents are reached through its children.
    out = kStructText;
}

// ---------------------------------------------------------------------------
// Arrays

KArrayProperty::KArrayProperty(const char* name, int32_t offset, uint32_t flags, KValueProperty* element)
    : KValueProperty(name, offset, flags)
    , element(element)
{
}

// The array property owns its element property, so the same element must not be given to two
// arrays.
KArrayProperty::~KArrayProperty()
{
    delete element;
}

int32_t KArrayProperty::ValueSize() const
{
    // The header alone: the elements lie in separate memory that the header points to.
    return int32_t(sizeof(KArray<uint8_t>));
}

int32_t KArrayProperty::Count(const void* data) const
{
    // The byte array counts bytes, so 24 bytes of 8-byte elements are 3 elements. An element size
    // of 0 would divide by zero and gives no elements instead.
    int32_t size = element->ValueSize();
    return size > 0 ? ArrayBytes(data).Count() / size : 0;
}

void* KArrayProperty::ElementData(void* data, int32_t index) const
{
    // The index is not checked, and the address holds only until the array next grows, which may
    // move the elements.
    return ArrayBytes(data).Data() + ptrdiff_t(index) * element->ValueSize();
}

void* KArrayProperty::ChildData(int32_t index, void* data) const
{
    return ElementData(data, index);
}

void KArrayProperty::ChildName(int32_t index, KString& out) const
{
    KString::Format(out, "[%d]", index);
}

void KArrayProperty::InsertAt(void* data, int32_t index) const
{
    int32_t size = element->ValueSize();
    // Positions and lengths are in bytes here: index 2 of 8-byte elements opens a gap of 8 bytes
    // at byte 16. The gap comes zeroed, and Construct then makes it a proper element.
    ArrayBytes(data).InsertN(index * size, nullptr, size);
    element->Construct(ElementData(data, index));
}

void KArrayProperty::Reserve(void* data, int32_t count) const
{
    KArray<uint8_t>& bytes = ArrayBytes(data);
    int32_t wanted = count * element->ValueSize();
    // Never shrinks, so it can be called with a count below the current one.
    if (bytes.Capacity() < wanted)
        bytes.Reserve(wanted);
}

void KArrayProperty::RemoveAt(void* data, int32_t index) const
{
    int32_t size = element->ValueSize();
    // The element must release what it owns before its bytes go, because RemoveN only moves
    // memory. Later elements slide down as plain bytes, so an element type may not hold pointers
    // into itself.
    element->Destruct(ElementData(data, index));
    ArrayBytes(data).RemoveN(index * size, size);
}

void KArrayProperty::Clear(void* data) const
{
    int32_t count = Count(data);
    // The byte array would drop the elements without destructing them, so that happens first,
    // while their addresses still hold.
    for (int32_t i = 0; i < count; ++i)
        element->Destruct(ElementData(data, i));
    ArrayBytes(data).Empty();
}

void KArrayProperty::Destruct(void* data) const
{
    Clear(data);
    ArrayBytes(data).Destroy();
}

// Takes one "[index]" step off the path: for "[3].x" the address moves to element 3 and the cursor
// stops at ".x". A missing "]" is accepted at the end of the text, and "[]" or a step without
// digits means element 0. On null, cursor and address are unchanged.
const KProperty* KArrayProperty::FindChild(const char** cursor, void** address, bool create) const
{
    const char* text = *cursor;
    if (*text != '[')
        return nullptr;
    const char* digits = text + 1;
    const char* stop = digits;
    while (*stop && *stop != ']')
        ++stop;
    // Keeps the copy within the buffer, whose extra byte is for the terminator.
    if (stop - digits > kMaxIndexStepLength)
        return nullptr;
    char buffer[kMaxIndexStepLength + 1];
    MemCopy(buffer, digits, size_t(stop - digits));
    buffer[stop - digits] = '\0';
    int32_t index = TextToInt(buffer);
    if (index < 0)
        return nullptr;
    if (index >= Count(*address)) {
        // The limit applies to growth only; an element that already exists is found whatever its
        // index.
        if (!create || index >= kMaxArrayGrowth)
            return nullptr;
        // One allocation for the whole growth: element by element, each
        // insertion would copy the array again.
        Reserve(*address, index + 1);
        // With two elements and "[5]", elements 2 to 5 are added. The address is taken only after
        // that, since growing may have moved the array.
        while (Count(*address) <= index)
            InsertAt(*address, Count(*address));
    }
    *cursor = *stop ? stop + 1 : stop;
    *address = ElementData(*address, index);
    return element;
}

int32_t KArrayProperty::CopyValue(void* destination, const void* source) const
{
    // Copying a value onto itself must stop here, as Clear would wipe the source before it is
    // read.
    if (destination == source)
        return ValueSize();
    Clear(destination);
    int32_t count = Count(source);
    Reserve(destination, count);
    for (int32_t i = 0; i < count; ++i) {
        // Each element is constructed before it is copied into, because an element's CopyValue may
        // assign to an existing value, as the string's does.
        InsertAt(destination, i);
        element->CopyValue(ElementData(destination, i), ElementData(const_cast<void*>(source), i));
    }
    return ValueSize();
}

// The text of an array is its element count: "5" grows or shrinks it to five. A count that is
// negative or above kMaxArrayGrowth changes nothing, while text without digits reads as 0 and
// empties the array.
void KArrayProperty::FromText(const char* text, void* data) const
{
    int32_t wanted = TextToInt(text);
    if (wanted < 0 || wanted > kMaxArrayGrowth)
        return;
    Reserve(data, wanted);
    while (Count(data) < wanted)
        InsertAt(data, Count(data));
    while (Count(data) > wanted)
        RemoveAt(data, Count(data) - 1);
}

void KArrayProperty::ToText(const void* data, KString& out) const
{
    KString::Format(out, "%d", Count(data));
}

// Goes by the count alone, which is also all that ToText writes. A true result says nothing about
// the elements; those have to be compared one by one through the element property.
bool KArrayProperty::IsEqual(const void* first, const void* second) const
{
    return Count(first) == Count(second);
}

// Handles the count only, as 16 bits and capped at kMaxArrayGrowth; it does not archive the
// elements. Loading resizes the array to the stored count, so the elements exist before anything
// is read into them.
void KArrayProperty::Serialize(KArchive& archive, void* data) const
{
    int32_t count = Count(data);
    uint16_t stored = uint16_t(count > kMaxArrayGrowth ? kMaxArrayGrowth : count);
    ArchiveU16(archive, stored);
    if (archive.IsLoading())
        SetCount(data, stored);
}

void KArrayProperty::SetCount(void* data, int32_t wanted) const
{
    // The element's size is asked once: a load sets the count of every
    // array it reads.
    int32_t size = element->ValueSize();
    KArray<uint8_t>& bytes = ArrayBytes(data);
    int32_t count = size > 0 ? bytes.Count() / size : 0;
    if (wanted > count) {
        // The new elements arrive zeroed in one insertion, then are built
        // in order, as one insertion each would leave them; zeroed elements
        // of most types are built already.
        if (bytes.Capacity() < wanted * size)
            bytes.Reserve(wanted * size);
        // Going from 2 to 5 elements of 16 bytes inserts 48 bytes at byte 32.
        bytes.InsertN(count * size, nullptr, (wanted - count) * size);
        // ConstructsByZeroing may be true only for a type whose Construct leaves nothing but zero
        // bytes; otherwise loaded arrays would hold unbuilt elements.
        if (!element->ConstructsByZeroing()) {
            for (int32_t i = count; i < wanted; ++i)
                element->Construct(ElementData(data, i));
        }
    } else {
        while (Count(data) > wanted)
            RemoveAt(data, Count(data) - 1);
    }
}

// ---------------------------------------------------------------------------
// Paths and walks

KResolvedProperty ResolvePropertyPath(void* data, const KProperty* type, const char* path, bool create)
{
    // Each FindChild takes one step off the path and moves the address to that child. Only a path
    // used up to its last character counts as found; otherwise the property is null and the
    // address may stand partway, so callers must look at found first. With create set, arrays
    // grown on the way stay grown even if a later step fails.
    KResolvedProperty result;
    result.property = type;
    result.address = data;
    const char* cursor = path;
    const KProperty* property = type->FindChild(&cursor, &result.address, create);
    while (property) {
        if (*cursor == '\0') {
            result.found = true;
            break;
        }
        property = property->FindChild(&cursor, &result.address, create);
    }
    result.property = property;
    return result;
}

KPropertyIterator::KPropertyIterator(void* rootData, const KProperty* rootType)
    : m_rootType(rootType)
    , m_rootData(rootData)
{
}

// Without a type the object's own class is used, so the object may be null only if a type is
// given.
KPropertyIterator::KPropertyIterator(KObject* object, const KProperty* type)
    : m_rootType(type ? type : object->GetClass())
    , m_rootData(object)
{
}

// Walks depth first, each value before its children: a struct of a number a, an array b of two and
// a number c gives a, b, b[0], b[1], c. The stack holds one frame per level, with the current
// value being the child the top frame points at.
bool KPropertyIterator::Next()
{
    // An empty stack means the walk has not begun or has ended, so calling again after false
    // starts over from the root.
    if (m_stack.IsEmpty()) {
        if (m_rootType->ChildCount(m_rootData) == 0)
            return false;
        m_stack.Push({ m_rootType, 0, m_rootData });
        return true;
    }
    KPropertyFrame& top = m_stack.Last();
    // Child and address are fetched before the push, which may move the frames and leave top
    // dangling.
    const KProperty* child = top.type->Child(top.childIndex);
    void* childData = top.type->ChildData(top.childIndex, top.data);
    if (child->ChildCount(childData) > 0) {
        m_stack.Push({ child, 0, childData });
        return true;
    }
    // Moves on to the next sibling, and where there is none, drops the level and tries its
    // parent's. The child count is asked again each time, so an array resized during the walk is
    // followed at its new length.
    while (!m_stack.IsEmpty()) {
        KPropertyFrame& frame = m_stack.Last();
        ++frame.childIndex;
        if (frame.childIndex < frame.type->ChildCount(frame.data))
            return true;
        m_stack.RemoveN(m_stack.Count() - 1, 1);
    }
    return false;
}

// Null before the first Next and after the last; CurrentData follows the same rule.
const KProperty* KPropertyIterator::CurrentProperty() const
{
    if (m_stack.IsEmpty())
        return nullptr;
    const KPropertyFrame& top = m_stack.Last();
    return top.type->Child(top.childIndex);
}

void* KPropertyIterator::CurrentData() const
{
    if (m_stack.IsEmpty())
        return nullptr;
    const KPropertyFrame& top = m_stack.Last();
    return top.type->ChildData(top.childIndex, top.data);
}

// Joins the steps from the root down, each with its parent's separator in front, the first one
// included.
void KPropertyIterator::CurrentPath(KString& out) const
{
    out.Clear();
    KString step;
    for (const KPropertyFrame& frame : m_stack) {
        out += frame.type->ChildSeparator();
        frame.type->ChildName(frame.childIndex, step);
        out += step.Text();
    }
}

// Skips everything but object references, including those that hold null.
bool KPropertyIterator::NextObjectReference()
{
    while (Next()) {
        const KValueProperty* value = CurrentProperty()->AsValueProperty();
        if (value && value->AsObjectProperty())
            return true;
    }
    return false;
}

// Null can mean either that the walk does not stand on an object reference or that the reference
// is empty. An UnresolvedReference marker is returned as it is, so check for it before using the
// object.
KObject* KPropertyIterator::GetReferencedObject() const
{
    const KProperty* property = CurrentProperty();
    const KValueProperty* value = property ? property->AsValueProperty() : nullptr;
    if (!value || !value->AsObjectProperty())
        return nullptr;
    return ValueAt<KObject*>(CurrentData());
}

// Does nothing unless the walk stands on an object reference. The caller answers for the object's
// class, which is not compared with the property's here as it is in FromText.
void KPropertyIterator::SetReferencedObject(KObject* object)
{
    const KProperty* property = CurrentProperty();
    const KValueProperty* value = property ? property->AsValueProperty() : nullptr;
    if (value && value->AsObjectProperty())
        ValueAt<KObject*>(CurrentData()) = object;
}
