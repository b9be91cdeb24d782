#pragma once
// KObject: the root of every engine object.
//
// An object is made only by the object manager (CreateObject, or AllocObject
// when a package loads it) from a registered class: its memory is zeroed, the
// class's construction callback runs the C++ constructor in place, and every
// declared property is copied from the class defaults. It is freed only by
// DeleteObject. Its full name is "package.object" ("none.object" outside
// packages) and is unique in the object manager.
//
// Derived classes declare themselves with K_CLASS / K_IMPLEMENT_CLASS
// (KClass.h) and add their own virtual operations after these six.

#include "KClass.h"
#include "KString.h"

class KArchive;
class KPackage;

class KObject {
public:
    static KClass& StaticClass();

    KObject() = default;
    KObject(const KObject&) = delete;
    KObject& operator=(const KObject&) = delete;

    // The six operations.
    virtual KClass* GetClass() const { return &StaticClass(); }
    // Releases the members; the memory is freed by DeleteObject.
    virtual ~KObject() = default;
    // Reads or writes the object data block: a 16-bit entry count, then per
    // entry a property path, a 16-bit size and the value. Only values that
    // differ from the class defaults are written; entries of unknown paths,
    // or whose value does not fill its size exactly, are skipped on reading.
    virtual void Serialize(KArchive& archive);
    // After the data block was read from a package.
    virtual void PostLoad() { }
    // Around a property set from text by a command.
    virtual void BeginPropertyChange() { }
    virtual void EndPropertyChange() { }

    // The text after the first point of the full name.
    const char* GetLocalName() const;
    bool IsA(const KClass* cls) const { return KClass::IsChildOf(GetClass(), cls); }

    // Full name "package.object".
    KString name;
    // Given at creation and kept; the object system does not interpret it.
    KObject* outer { nullptr };
    // Null for objects outside packages.
    KPackage* package { nullptr };
};

// The object as T when it is not null and is a T, else null.
template <typename T>
T* Cast(KObject* object)
{
    return object && object->IsA(&T::StaticClass()) ? static_cast<T*>(object) : nullptr;
}
