#pragma once
// KClass: the descriptor of an engine class and the class registry.
//
// Each class has one static descriptor, built on first use by the class's
// StaticClass accessor (K_CLASS in the class, K_IMPLEMENT_CLASS in its
// source). Building it is RegisterClass: the members are declared at once and
// the descriptor is linked at the head of ClassRegistrationList. The super
// class is named by its accessor and looked up on first need, so a class may
// register before its super.
//
// Registration never relies on static initialisers (a linker may drop them
// from a static library): each library has one registration list, a function
// that touches every class accessor, one line per class (RegisterBaseClasses
// for this library). InitObjectManager then completes the registry with
// FinishClassRegistry: the class map, the class defaults from the class files,
// and the object references among those defaults.
//
// A class is a type whose children are its own members followed by its
// super's. Its default block is one instance image holding the defaults.

#include "KKeyValue.h"
#include "KMap.h"
#include "KStruct.h"

#include <cstdint>
// <vector> gives std::size too, without the streams <iterator> brings.
#include <vector>

class KObject;
struct KClassCaches;

// A default value a class gives itself at registration, as a class file line
// would ("path", "text"). Applied before the class file, which may override.
struct KBuiltInDefault {
    const char* path;
    const char* value;
};

class KClass : public KStruct {
public:
    // RegisterClass. A null declare callback declares no members.
    KClass(const char* package, const char* name, KClassGetter superClass, int32_t size,
           KDeclareCallback declare, KValueCallback construct, const KBuiltInDefault* builtIns = nullptr,
           int32_t builtInCount = 0);
    ~KClass() override;

    // Null only for KObject.
    KClass* SuperClass() const;
    // True when base is cls itself or one of its super classes.
    static bool IsChildOf(const KClass* cls, const KClass* base);

    // The property operations: own members first, then the super's.
    int32_t ChildCount(const void* data) const override;
    const KProperty* Child(int32_t index) const override;
    void* ChildData(int32_t index, void* data) const override;
    void ChildName(int32_t index, KString& out) const override;
    const char* ChildSeparator() const override { return ""; }
    const KProperty* FindChild(const char** cursor, void** address, bool create) const override;
    // The super's copy first (KObject's members first of all), then the own.
    int32_t CopyValue(void* destination, const void* source) const override;
    void Construct(void* data) const override { }
    bool ConstructsByZeroing() const override { return false; }
    void Destruct(void* data) const override { }

    // The default block: one instance image, `size` bytes once built.
    uint8_t* Defaults() { return defaults.Data(); }
    // Whether an instance's member values (its supers' too) are byte for
    // byte those of the built default block, so that copying the defaults
    // into it would change nothing.
    bool HoldsDefaults(const void* data);

    KClass* nextRegistered { nullptr };
    // Counter behind unique object names.
    int32_t nameCounter { 0 };
    KString package;
    KArray<uint8_t> defaults;
    bool defaultsReady { false };
    // Values the default block starts from besides zeros and the super's:
    // for members whose zero is not a sensible fresh value.
    const KBuiltInDefault* builtInDefaults { nullptr };
    int32_t builtInDefaultCount { 0 };
    // (property path, object path) pairs looked up after every class has
    // its defaults.
    KArray<KKeyValue> deferredRefs;

    // What is worked out on first use (src/KClassCaches.h), behind a
    // pointer so that the many headers including this one need not parse
    // <mutex> and <memory>. Owned; never null.
    KClassCaches* caches;

private:
    KClassGetter m_superGetter { nullptr };
    mutable KClass* m_superClass { nullptr };
};

// Newest first; FinishClassRegistry takes the list and empties it.
extern KClass* ClassRegistrationList;
// Class name to descriptor, filled by FinishClassRegistry.
extern KMap<KString, KClass*> ClassMap;
// Settings of section ObjectMgr: package root, class file folder and the
// extension (without the point) of the plain class files.
extern KString PkgRootDir;
extern KString ClsCfgDir;
extern KString ClsCfgExt;

// Stands in an object-reference slot of a default block (and of objects
// copied from it) until its deferred reference is resolved. Compared, never
// dereferenced.
inline KObject* const UnresolvedReference = reinterpret_cast<KObject*>(uintptr_t(0xABCDABCDABCDABCDull));

// Enters the registered classes in the class map, loads their defaults and
// resolves the object references among them. Classes registered later are
// completed by a later call.
void FinishClassRegistry();
// Builds the defaults of these registered classes again from the class files
// as they are now, resolves their object references and fixes the objects
// that were loaded meanwhile. Supers outside the list keep theirs. For class
// files changed while the program runs (and for tests, which each bring
// their own files).
void RebuildClassDefaults(const KArray<KClass*>& classes);
// Exact, case-sensitive lookup by class name (never the package); null when
// absent.
KClass* FindClassByName(const char* name);
// The two passes over one class; each returns at once when defaultsReady.
void LoadClassDefaults(KClass* cls);
void ResolveClassDefaultReferences(KClass* cls);

// The registration list of this library.
void RegisterBaseClasses();

// ---------------------------------------------------------------------------
// Declaring a class.
//
//     class KFoo : public KObject {
//         K_CLASS(KFoo, KObject)
//     public:
//         int32_t count { 0 };
//     };
//
//     // KFoo.cpp
//     static void DeclareFoo(KStruct& type) { KMemberList<KFoo>(type).Add(&KFoo::count, "count"); }
//     K_IMPLEMENT_CLASS(KFoo, "Zenthor", DeclareFoo)

// In the class body: its descriptor accessor and GetClass. Leaves the access
// at public.
#define K_CLASS(Class, SuperClass) \
public: \
    using Super = SuperClass; \
    static KClass& StaticClass(); \
    KClass* GetClass() const override { return &StaticClass(); }

// In the class's source: the descriptor, built on the first call. It lives
// until the process ends, as the objects made from it do.
#define K_IMPLEMENT_CLASS(Class, Package, declare) \
    KClass& Class::StaticClass() \
    { \
        static KClass& descriptor = *new KClass(Package, #Class, &Class::Super::StaticClass, \
                                                int32_t(sizeof(Class)), declare, &ConstructInPlace<Class>); \
        return descriptor; \
    }

// The same, with default values the class gives itself (an array of
// KBuiltInDefault that lives as long as the program).
#define K_IMPLEMENT_CLASS_WITH_DEFAULTS(Class, Package, declare, builtIns) \
    KClass& Class::StaticClass() \
    { \
        static KClass& descriptor = *new KClass(Package, #Class, &Class::Super::StaticClass, \
                                                int32_t(sizeof(Class)), declare, &ConstructInPlace<Class>, \
                                                builtIns, int32_t(std::size(builtIns))); \
        return descriptor; \
    }
