#pragma once
// KStruct: a registered struct type, a plain value type that classes embed
// as members (a vector, a colour, a day-time slice ...) so that the property
// system can reach inside it: its members get paths such as camLocation.x and
// are copied, compared, stored and set from text one by one.
//
// A struct type is one static descriptor per type, built on first use by its
// accessor (KStructTraits<T>::Get, defined with K_IMPLEMENT_STRUCT); building
// it runs its member declarations at once. Nothing depends on static
// initialisers: a library's registration list touches each accessor.
//
// Declaring members, one line each, bound through member pointers so that
// the compiler checks name, type and owner:
//
//     void DeclareBox(KStruct& type)
//     {
//         KMemberList<KBox>(type)
//             .Add(&KBox::min, "min")
//             .Add(&KBox::max, "max");
//     }
//     K_IMPLEMENT_STRUCT(KBox, DeclareBox, ConstructBox, nullptr)
//
// The kind follows from the member's C++ type: int32_t, float, bool, KString,
// KName, a pointer to a KObject class (object reference), KClass* (class
// reference; give the base class getter), a registered struct type, or a
// KArray of any of these. An int32_t or enum member with a KEnumNames list
// is an enumeration.

#include "KProperty.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

class KName;

// Receives the type's descriptor and appends its members in declaration order.
using KDeclareCallback = void (*)(KStruct& type);
// Called with a value's address; ignores null.
using KValueCallback = void (*)(void* data);

class KStruct : public KProperty {
public:
    // RegisterStruct: stores the callbacks and size, then runs declare at once.
    // Null callbacks stand for "nothing to do".
    KStruct(const char* name, int32_t size, KDeclareCallback declare, KValueCallback construct,
            KValueCallback destruct);
    // Deletes the member descriptors it owns.
    ~KStruct() override;

    // Appends a member; the type owns it from now on.
    void AddMember(KValueProperty* member);
    int32_t MemberCount() const { return properties.Count(); }
    KValueProperty* Member(int32_t index) const { return properties[index]; }

    // The property operations: children are the members.
    int32_t ValueSize() const override { return size; }
    int32_t ChildCount(const void* data) const override { return properties.Count(); }
    const KProperty* Child(int32_t index) const override { return properties[index]; }
    void* ChildData(int32_t index, void* data) const override;
    void ChildName(int32_t index, KString& out) const override;
    const char* ChildSeparator() const override { return "."; }
    const KProperty* FindChild(const char** cursor, void** address, bool create) const override;
    // Each member's copy in declaration order; bytes of no member stay.
    int32_t CopyValue(void* destination, const void* source) const override;
    // Zero-fills, then the construction callback.
    void Construct(void* data) const override;
    bool ConstructsByZeroing() const override { return false; }
    void Destruct(void* data) const override;
    bool IsEqual(const void* first, const void* second) const override { return true; }

    // The member step of a path over these members; null with the cursor
    // unchanged when no member has the name.
    const KProperty* FindMember(const char** cursor, void** address) const;

    KArray<KValueProperty*> properties;
    KValueCallback constructFn { nullptr };
    KValueCallback destructFn { nullptr };
    int32_t size { 0 };
    KDeclareCallback registerFn { nullptr };
};

// The descriptor of a registered struct type T. Declared for each type with
// K_STRUCT_TYPE (next to T or in the header that registers it); a member of
// an undeclared struct type does not compile.
template <typename T>
struct KStructTraits;

#define K_STRUCT_TYPE(Type) \
    template <> \
    struct KStructTraits<Type> { \
        static KStruct& Get(); \
    }

// Defines the accessor: the descriptor is built on the first call and lives
// until the process ends.
#define K_IMPLEMENT_STRUCT(Type, declare, construct, destruct) \
    KStruct& KStructTraits<Type>::Get() \
    { \
        static KStruct& descriptor = *new KStruct(#Type, int32_t(sizeof(Type)), declare, construct, destruct); \
        return descriptor; \
    }

// Construction and destruction callbacks that run T's C++ constructor and
// destructor in place.
template <typename T>
void ConstructInPlace(void* data)
{
    if (data)
        new (data) T();
}

template <typename T>
void DestructInPlace(void* data)
{
    if (data)
        static_cast<T*>(data)->~T();
}

// ---------------------------------------------------------------------------
// Member declarations.

// What a kind may need beyond the member: an enumeration's list or the class
// an object or class reference is bound to.
struct KMemberExtra {
    const KEnumNames* list { nullptr };
    KClassGetter boundClass { nullptr };
};

template <typename T>
struct KIsArrayType : std::false_type {};
template <typename T>
struct KIsArrayType<KArray<T>> : std::true_type {
    using Element = T;
};

// Builds the descriptor for a value of C++ type T.
template <typename T>
KValueProperty* NewMemberProperty(const char* name, int32_t offset, uint32_t flags, const KMemberExtra& extra);

// Appends the members of Owner to a type's list, one call per member.
template <typename Owner>
class KMemberList {
public:
    explicit KMemberList(KStruct& type) : m_type(type) { }

    template <typename T>
    KMemberList& Add(T Owner::*member, const char* name, uint32_t flags = PF_None)
    {
        return Append<T>(member, name, flags, {});
    }
    // An enumeration (int32_t or enum member, or an array of them).
    template <typename T>
    KMemberList& Add(T Owner::*member, const char* name, const KEnumNames& list, uint32_t flags = PF_None)
    {
        return Append<T>(member, name, flags, { &list, nullptr });
    }
    // An object reference bound to a class other than its pointer's, or a
    // class reference with its base class (or arrays of them).
    template <typename T>
    KMemberList& Add(T Owner::*member, const char* name, KClassGetter boundClass, uint32_t flags = PF_None)
    {
        return Append<T>(member, name, flags, { nullptr, boundClass });
    }

private:
    template <typename T>
    KMemberList& Append(T Owner::*member, const char* name, uint32_t flags, const KMemberExtra& extra)
    {
        // A pointer to a data member is its byte offset under the Itanium ABI.
        static_assert(sizeof(member) == sizeof(ptrdiff_t));
        auto offset = int32_t(std::bit_cast<ptrdiff_t>(member));
        m_type.AddMember(NewMemberProperty<T>(name, offset, flags, extra));
        return *this;
    }

    KStruct& m_type;
};

// Stops the build when an enumeration is declared without its list.
[[noreturn]] void MissingMemberExtra(const char* name);

template <typename T>
KValueProperty* NewMemberProperty(const char* name, int32_t offset, uint32_t flags, const KMemberExtra& extra)
{
    if constexpr (std::is_same_v<T, int32_t> || std::is_enum_v<T>) {
        static_assert(sizeof(T) == 4, "enumerations are stored as 32 bits");
        if (extra.list)
            return new KEnumProperty(name, offset, flags, *extra.list);
        if (std::is_enum_v<T>)
            MissingMemberExtra(name);
        return new KIntProperty(name, offset, flags);
    } else if constexpr (std::is_same_v<T, float>) {
        return new KFloatProperty(name, offset, flags);
    } else if constexpr (std::is_same_v<T, bool>) {
        static_assert(sizeof(bool) == 1);
        return new KBoolProperty(name, offset, flags);
    } else if constexpr (std::is_same_v<T, KString>) {
        return new KStringProperty(name, offset, flags);
    } else if constexpr (std::is_same_v<T, KName>) {
        return new KNameProperty(name, offset, flags);
    } else if constexpr (std::is_same_v<T, KClass*>) {
        return new KClassProperty(name, offset, flags, KBoundClass(extra.boundClass));
    } else if constexpr (std::is_pointer_v<T>) {
        using Target = std::remove_pointer_t<T>;
        static_assert(std::is_base_of_v<KObject, Target>, "object references point to KObject classes");
        return new KObjectProperty(name, offset, flags,
                                   KBoundClass(extra.boundClass ? extra.boundClass : &Target::StaticClass));
    } else if constexpr (KIsArrayType<T>::value) {
        using Element = typename KIsArrayType<T>::Element;
        return new KArrayProperty(name, offset, flags, NewMemberProperty<Element>("", 0, PF_None, extra));
    } else {
        return new KStructProperty(name, offset, flags, KStructTraits<T>::Get());
    }
}
