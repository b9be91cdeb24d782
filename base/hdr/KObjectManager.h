#pragma once
// The object manager: owns every engine object under its full name
// "package.object" (case-sensitive) and every open package under its
// lower-cased name. Objects live until DeleteObject or the end of the
// process; there is no shutdown step. Main thread only, no locks.

#include "KMap.h"
#include "KString.h"

class KClass;
class KObject;
class KPackage;

// Full name to object; 16384 buckets, never resized.
extern KMap<KString, KObject*>& ObjectMap;
// Lower-case package name to package.
extern KMap<KString, KPackage*>& PackageMap;

// Reads PkgRootDir, ClsCfgDir and ClsCfgExt from section ObjectMgr of the
// main configuration (a missing key leaves its text empty), registers this
// library's classes and completes the class registry.
void InitObjectManager();

// Makes an object of cls. With a name the full name is the package's name
// (or "none"), a point and the name; without one a unique name is made.
// Null when the full name is in use in memory or in the package's index.
[[nodiscard]] KObject* CreateObject(KClass* cls, const char* name, KObject* outer, KPackage* package);
// The allocation step of creation and of loading: zeroed memory, the class's
// construction callback, the class defaults, outer and name; entered in
// ObjectMap. The caller has made sure the name is free.
[[nodiscard]] KObject* AllocObject(KClass* cls, const char* fullName, KObject* outer);
// As above, with the name's hashes when the caller has them; its text must
// stay as it is until the call returns.
[[nodiscard]] KObject* AllocObject(KClass* cls, const KMapKey& fullName, KObject* outer);
// As AllocObject, leaving the object out of the object map: a loader that
// makes objects ahead of their turn enters them itself. Any thread.
[[nodiscard]] KObject* MakeObject(KClass* cls, const char* fullName, KObject* outer);

// What MakeObject may leave out for a class, as objects made for the purpose
// showed (a loader making many objects of few classes finds out once). The
// default leaves out nothing.
struct KMaking {
    // The class's construction writes every byte of the object, the same
    // whatever the memory held: the zeroing before it changes nothing.
    bool writesAll { false };
    // Every object is constructed to the same bytes: whether it holds the
    // class defaults is the same for all of them, and known.
    bool sameBytes { false };
    // Known with sameBytes: the defaults are copied into each object.
    bool copyDefaults { false };
};
// As above, leaving out what the making allows.
[[nodiscard]] KObject* MakeObject(KClass* cls, const char* fullName, KObject* outer, const KMaking& making);
// "package.Class_n" with the class's counter, skipping names in use in memory
// or in the package's index. The counter is not advanced for the name given.
void MakeUniqueObjectName(KString& out, KClass* cls, KPackage* package);

enum class ClearReferences : bool { No, Yes };
enum class RemoveFromPackage : bool { No, Yes };
// Destroys and frees the object. With ClearReferences::Yes every object
// reference to it in every object becomes null; without, they keep the old
// pointer. With RemoveFromPackage::Yes its package index entry goes too.
void DeleteObject(KObject* object, ClearReferences clear, RemoveFromPackage remove);
// As DeleteObject with ClearReferences::No and RemoveFromPackage::No, for an
// object that is likely to be the one ObjectMap holds under fullName (a key
// with its hashes, as a package index keeps them).
void DeleteObject(KObject* object, const KMapKey& fullName);

// The object of a full name, opening its package and loading the object when
// needed. Null for a path without a point, a package that cannot be opened
// or an object the package does not hold.
KObject* FindObjectByPath(const char* fullName);

// Lookup in any letter case; null when not open.
KPackage* FindPackageByName(const char* name);
// The open package, or the package file read; with loadAll every object of
// it is loaded. Null when the file cannot be found or read.
KPackage* OpenPackage(const char* name, bool loadAll);
// A new, empty package file in the sub-folder of PkgRootDir. Null when a
// package of the name is open or a file of the name exists under the root.
KPackage* CreatePackage(const char* name, const char* subFolder);
// Deletes the package's loaded objects (references kept, index untouched),
// forgets and destroys the package. Always true.
bool ClosePackage(KPackage* package);

// The first factory of the class name imports the object; null when no
// factory answers or the import fails.
KObject* RunFactory(const char* className, const char* objectName, KObject* outer, KPackage* package,
                    const char* argument);
