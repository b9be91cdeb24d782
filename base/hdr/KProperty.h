#pragma once
// Property descriptors: how the engine reaches, copies, compares, stores and
// converts the data members of classes and struct types without knowing
// their C++ types.
//
// A descriptor knows where one value lies inside its owner (offset), how big
// it is, how to build, copy, destroy, compare and serialise it, how to turn it
// into text and back, and which child values it has. Types are descriptors
// too (KStruct, KClass), so a path such as camLocation.x or daySlice[1].fogStart
// is followed by asking each level for its child in turn.
//
// Paths: a member step is a name, written after a point below a struct value;
// an index step is "[n]" right after an array's name. Class members never get
// a leading point and an index never gets one. Names compare case-sensitively.
//
// Descriptors are built once when their type registers and are read-only
// afterwards. Conversions never report errors: bad text gives 0, null, an
// unchanged bool or the first enumerator.
//
// Declaring members: see KStruct.h (KMemberList), one line per member.

#include "KArray.h"
#include "KString.h"

#include <cstddef>
#include <cstdint>

class KArchive;
class KArrayProperty;
class KClass;
class KEnumNames;
class KNamedListProperty;
class KObject;
class KObjectProperty;
class KStruct;
class KStructProperty;
class KValueProperty;

// The getter of a class descriptor, so that a class can be named before it
// registers (its descriptor is built on first use).
using KClassGetter = KClass& (*)();

// The class a reference kind is bound to: a descriptor, or an accessor that
// is called on first use so the class may register later. KObject when
// neither is given.
class KBoundClass {
public:
    KBoundClass(std::nullptr_t = nullptr) { }
    KBoundClass(KClass* cls) : m_class(cls) { }
    KBoundClass(KClassGetter getter) : m_getter(getter) { }

    KClass& Get() const;

private:
    mutable KClass* m_class { nullptr };
    KClassGetter m_getter { nullptr };
};

// Property flags. Only PF_NotStored has a meaning: the value is left out of
// object serialisation and text export and import. Other bits are kept and
// ignored.
enum KPropertyFlags : uint32_t {
    PF_None = 0,
    PF_NotStored = 2,
};

// The most elements an array grows to from text or a path with create: what
// a stored 16-bit count can hold.
constexpr int32_t kMaxArrayGrowth = 65535;
// The longest member name a path step may carry, and the longest index text.
constexpr int32_t kMaxMemberStepLength = 255;
constexpr int32_t kMaxIndexStepLength = 251;

// The abstract descriptor. The base answers "no value, no children".
class KProperty {
public:
    KProperty(const char* name, uint32_t flags);
    virtual ~KProperty();
    KProperty(const KProperty&) = delete;
    KProperty& operator=(const KProperty&) = delete;

    // Shape
    virtual int32_t ValueSize() const { return 0; }
    virtual int32_t ChildCount(const void* data) const { return 0; }
    virtual const KProperty* Child(int32_t index) const { return nullptr; }
    // The address of child index's value inside the value at data.
    virtual void* ChildData(int32_t index, void* data) const { return nullptr; }
    virtual void ChildName(int32_t index, KString& out) const { }
    // Text put in front of a child's name in a path.
    virtual const char* ChildSeparator() const { return ""; }
    // Parses one path step at *cursor. On success moves *cursor past the step
    // and *address to the child's value and returns the child's descriptor;
    // otherwise returns null. With create an index step may grow an array.
    virtual const KProperty* FindChild(const char** cursor, void** address, bool create) const { return nullptr; }

    // Values
    // Copies one value; returns the bytes it covers.
    virtual int32_t CopyValue(void* destination, const void* source) const;
    // Makes a fresh value in raw memory (zero-filled at least).
    virtual void Construct(void* data) const;
    // True when Construct leaves nothing but zero bytes: zeroed memory then
    // holds a fresh value already. A type whose Construct does more (or
    // less) answers false.
    virtual bool ConstructsByZeroing() const { return true; }
    // Releases what a value owns.
    virtual void Destruct(void* data) const { }
    virtual void FromText(const char* text, void* data) const { }
    virtual void ToText(const void* data, KString& out) const { }
    virtual bool IsEqual(const void* first, const void* second) const;
    // Reads or writes one value; the archive's loading flag decides.
    virtual void Serialize(KArchive& archive, void* data) const { }

    // Types (struct types, classes) are not value properties.
    virtual const KValueProperty* AsValueProperty() const { return nullptr; }

    KString name;
    uint32_t flags { 0 };
};

// A member of a class or struct (or an array's element): a value at a fixed
// offset inside its owner. Base of the ten kinds.
class KValueProperty : public KProperty {
public:
    KValueProperty(const char* name, int32_t offset, uint32_t flags);

    const KValueProperty* AsValueProperty() const override { return this; }
    virtual const KObjectProperty* AsObjectProperty() const { return nullptr; }
    virtual const KNamedListProperty* AsNamedList() const { return nullptr; }
    virtual const KArrayProperty* AsArrayProperty() const { return nullptr; }
    virtual const KStructProperty* AsStructProperty() const { return nullptr; }

    // Byte offset of the value inside its owner's value (0 for an element).
    int32_t offset { 0 };
};

// 32-bit signed integer; text "%d", parsed as atoi does.
class KIntProperty final : public KValueProperty {
public:
    KIntProperty(const char* name, int32_t offset, uint32_t flags) : KValueProperty(name, offset, flags) { }
    int32_t ValueSize() const override { return 4; }
    void FromText(const char* text, void* data) const override;
    void ToText(const void* data, KString& out) const override;
    void Serialize(KArchive& archive, void* data) const override;
};

// 32-bit float; text "%f" (1.5 gives 1.500000), parsed as atof does.
class KFloatProperty final : public KValueProperty {
public:
    KFloatProperty(const char* name, int32_t offset, uint32_t flags) : KValueProperty(name, offset, flags) { }
    int32_t ValueSize() const override { return 4; }
    void FromText(const char* text, void* data) const override;
    void ToText(const void* data, KString& out) const override;
    void Serialize(KArchive& archive, void* data) const override;
};

// KString; the text is the value. Copies assign strings, never bytes.
class KStringProperty final : public KValueProperty {
public:
    KStringProperty(const char* name, int32_t offset, uint32_t flags) : KValueProperty(name, offset, flags) { }
    int32_t ValueSize() const override;
    int32_t CopyValue(void* destination, const void* source) const override;
    void Destruct(void* data) const override;
    void FromText(const char* text, void* data) const override;
    void ToText(const void* data, KString& out) const override;
    // Texts equal bytewise; an unallocated string equals the empty text.
    bool IsEqual(const void* first, const void* second) const override;
    void Serialize(KArchive& archive, void* data) const override;
};

// KName; travels as its text, entered into the name table when new.
class KNameProperty final : public KValueProperty {
public:
    KNameProperty(const char* name, int32_t offset, uint32_t flags) : KValueProperty(name, offset, flags) { }
    int32_t ValueSize() const override;
    void FromText(const char* text, void* data) const override;
    void ToText(const void* data, KString& out) const override;
    void Serialize(KArchive& archive, void* data) const override;
};

// Pointer to an object of objectClass (KObject when none is given) or a
// class derived from it; "none" for null, else the object's full name.
class KObjectProperty final : public KValueProperty {
public:
    KObjectProperty(const char* name, int32_t offset, uint32_t flags, KBoundClass objectClass);

    const KObjectProperty* AsObjectProperty() const override { return this; }
    int32_t ValueSize() const override;
    // "" or "none" in any case gives null; so does an object that cannot be
    // found or whose class is neither ObjectClass nor derived from it.
    void FromText(const char* text, void* data) const override;
    void ToText(const void* data, KString& out) const override;
    // Writes "none" for null and for an object outside packages; reads "none"
    // (exact) as null and anything else through FindObjectByPath, without the
    // class test of FromText.
    void Serialize(KArchive& archive, void* data) const override;

    KClass& ObjectClass() const { return m_objectClass.Get(); }

private:
    KBoundClass m_objectClass;
};

// The kinds whose texts come from a list (bool, class, enumeration).
class KNamedListProperty : public KValueProperty {
public:
    using KValueProperty::KValueProperty;
    const KNamedListProperty* AsNamedList() const override { return this; }
    // Appends the texts the kind accepts.
    virtual void GetNames(KArray<KString>& names) const = 0;
};

// One byte, 0 or 1; "true"/"false" in any case, other text leaves it as is.
class KBoolProperty final : public KNamedListProperty {
public:
    KBoolProperty(const char* name, int32_t offset, uint32_t flags) : KNamedListProperty(name, offset, flags) { }
    int32_t ValueSize() const override { return 1; }
    void FromText(const char* text, void* data) const override;
    void ToText(const void* data, KString& out) const override;
    void Serialize(KArchive& archive, void* data) const override;
    void GetNames(KArray<KString>& names) const override;
};

// Pointer to a registered class that is baseClass (KObject when none is
// given) or derives from it; "none" for null, else the class name.
class KClassProperty final : public KNamedListProperty {
public:
    KClassProperty(const char* name, int32_t offset, uint32_t flags, KBoundClass baseClass);

    int32_t ValueSize() const override;
    void FromText(const char* text, void* data) const override;
    void ToText(const void* data, KString& out) const override;
    void Serialize(KArchive& archive, void* data) const override;
    // Every registered class that is BaseClass or derives from it, in the
    // class map's iteration order.
    void GetNames(KArray<KString>& names) const override;

    KClass& BaseClass() const { return m_baseClass.Get(); }

private:
    KBoundClass m_baseClass;
};

// 32-bit index into a name list. A text not in the list gives 0; an index
// outside the list shows as its number.
class KEnumProperty final : public KNamedListProperty {
public:
    KEnumProperty(const char* name, int32_t offset, uint32_t flags, const KEnumNames& list);
    int32_t ValueSize() const override { return 4; }
    void FromText(const char* text, void* data) const override;
    void ToText(const void* data, KString& out) const override;
    void Serialize(KArchive& archive, void* data) const override;
    void GetNames(KArray<KString>& names) const override;

    const KEnumNames& list;
};

// An embedded struct value. Shape, copying and construction pass to its
// KStruct; its text is always the two GBK ellipses and it stores nothing
// (its members are stored one by one).
class KStructProperty final : public KValueProperty {
public:
    KStructProperty(const char* name, int32_t offset, uint32_t flags, KStruct& type);

    const KStructProperty* AsStructProperty() const override { return this; }
    int32_t ValueSize() const override;
    int32_t ChildCount(const void* data) const override;
    const KProperty* Child(int32_t index) const override;
    void* ChildData(int32_t index, void* data) const override;
    void ChildName(int32_t index, KString& out) const override;
    const char* ChildSeparator() const override;
    const KProperty* FindChild(const char** cursor, void** address, bool create) const override;
    int32_t CopyValue(void* destination, const void* source) const override;
    void Construct(void* data) const override;
    bool ConstructsByZeroing() const override { return false; }
    void Destruct(void* data) const override;
    void ToText(const void* data, KString& out) const override;
    bool IsEqual(const void* first, const void* second) const override { return true; }

    KStruct& type;
};

// The text every struct value shows: two GBK ellipsis characters.
constexpr const char kStructText[] = "\xA1\xAD\xA1\xAD";

// A KArray (begin, end, limit) of whole elements described by `element` (a
// value property with an empty name and offset 0). Text: the element count;
// stored form: the count as 16 bits, the elements being separate entries.
// Equal when the counts are equal.
class KArrayProperty final : public KValueProperty {
public:
    // Takes ownership of the element descriptor.
    KArrayProperty(const char* name, int32_t offset, uint32_t flags, KValueProperty* element);
    ~KArrayProperty() override;

    const KArrayProperty* AsArrayProperty() const override { return this; }
    int32_t ValueSize() const override;
    int32_t ChildCount(const void* data) const override { return Count(data); }
    const KProperty* Child(int32_t index) const override { return element; }
    void* ChildData(int32_t index, void* data) const override;
    // "[index]".
    void ChildName(int32_t index, KString& out) const override;
    // An index step; with create, elements are appended up to the index
    // (never beyond kMaxArrayGrowth elements).
    const KProperty* FindChild(const char** cursor, void** address, bool create) const override;
    // Clear, then each source element appended and copied through the element.
    int32_t CopyValue(void* destination, const void* source) const override;
    void Destruct(void* data) const override;
    // The wanted count: appends or removes from the end. A negative count, or
    // one above kMaxArrayGrowth, changes nothing.
    void FromText(const char* text, void* data) const override;
    void ToText(const void* data, KString& out) const override;
    bool IsEqual(const void* first, const void* second) const override;
    void Serialize(KArchive& archive, void* data) const override;

    // The array operations; data is the address of the KArray header.
    int32_t Count(const void* data) const;
    // Inserts one zeroed element at index and constructs it.
    void InsertAt(void* data, int32_t index) const;
    // Grows the storage to exactly count elements when it holds fewer.
    void Reserve(void* data, int32_t count) const;
    // Destructs element index and closes the gap.
    void RemoveAt(void* data, int32_t index) const;
    // Destructs every element; keeps the storage.
    void Clear(void* data) const;
    // Appends constructed elements or removes from the end until count are
    // left, as a stored count does.
    void SetCount(void* data, int32_t count) const;
    void* ElementData(void* data, int32_t index) const;

    KValueProperty* element;
};

// The result of following a path.
struct KResolvedProperty {
    bool found { false };
    const KProperty* property { nullptr };
    void* address { nullptr };
};

// Follows a path from a value of the given type. A step that fails leaves
// found false and property null; with create, index steps grow arrays.
KResolvedProperty ResolvePropertyPath(void* data, const KProperty* type, const char* path, bool create);

// One level of a walk: a type, the index of its current child and the
// address of the value whose children are walked.
struct KPropertyFrame {
    const KProperty* type;
    int32_t childIndex;
    void* data;
};

// A pre-order walk over the values below a root: a value before its
// children, children in declaration order, a class's own members before its
// super's. Empty arrays and member-less structs are leaves. Lives on the
// stack of its user; allocates only for its frame stack.
class KPropertyIterator {
public:
    KPropertyIterator(void* rootData, const KProperty* rootType);
    // A null type walks the object's own class.
    KPropertyIterator(KObject* object, const KProperty* type);

    // Moves to the next value; false when the walk is over.
    bool Next();
    // Null when the walk has not started or is over.
    const KProperty* CurrentProperty() const;
    void* CurrentData() const;
    // The path of the current value from the root.
    void CurrentPath(KString& out) const;

    // Object references: Next until the current value is one.
    bool NextObjectReference();
    // Null unless the current value is an object reference.
    KObject* GetReferencedObject() const;
    // Stores the pointer when the current value is an object reference.
    void SetReferencedObject(KObject* object);

private:
    const KProperty* m_rootType { nullptr };
    void* m_rootData { nullptr };
    KArray<KPropertyFrame> m_stack;
};
