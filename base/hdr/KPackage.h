#pragma once
// KPackage: an open package of objects and its file.
//
// The object manager makes, keeps and destroys packages (OpenPackage,
// CreatePackage, ClosePackage). A package's index maps each object's full
// name to where its data lies in the file and, once loaded, the object. Its
// name is always lower case and is also the file's name. Main thread only.
//
// This header holds the in-memory side (the index and its operations) and
// declares the file side (reading, creating and saving the file, loading
// objects from it), which lives in KPackageFile.cpp.

#include "KArray.h"
#include "KMap.h"
#include "KMemory.h"
#include "KString.h"

#include <cstdint>

namespace plat {
class FileBatch;
}

class KArchive;
class KClass;
class KObject;

// Where one object's data lies in the package file, and the object once loaded.
struct PackageIndexEntry {
    int32_t offset { -1 };      // from the start of the file; -1 until written
    int32_t size { -1 };        // -1 until written
    KClass* cls { nullptr };
    KObject* object { nullptr };
    // The entry's number in a load of the whole package at once, given and
    // read by that load alone while it runs.
    int32_t loadNumber { -1 };
};

class KPackage {
public:
    // An empty package without a file; not ready.
    explicit KPackage(const char* name);
    // Closes the file; objects are not touched.
    ~KPackage();
    KPackage(const KPackage&) = delete;
    KPackage& operator=(const KPackage&) = delete;

    // File side.
    // Reads the index of the existing file of this name under PkgRootDir;
    // ready on success. With wholeFile the file is read whole into fileBytes
    // first, and the index from there: for a load of all objects, which
    // needs the whole file anyway.
    void LoadPackageFile(bool wholeFile = false);
    // Makes a new package for PkgRootDir\subFolder; ready on success. Never
    // replaces an existing file of the name. Its file is first written by
    // its save: a stop before then leaves no empty file behind.
    void NewPackageFile(const char* subFolder);
    // Writes the package aside and renames it over its file. With a batch
    // the rename waits for the batch's Commit (a save of several files);
    // until then the package reads its old file. False when the file could
    // not be written: the old file stays the package's, and the text saying
    // why goes to failure when given, else to ReportSaveFailure.
    bool SavePackageFile(plat::FileBatch* batch = nullptr, KString* failure = nullptr);
    // The object of the full name, loaded from the file when needed. Null
    // when the index has no such entry. Objects it refers to are loaded
    // first, one after another, so chains of any length fit on the stack.
    KObject* LoadObject(const char* fullName);
    void LoadAllObjects();
    // Fills fileBytes from the reader, which is left where it was.
    void ReadWholeFile();

    // In-memory side.
    // Makes this package the object's package and enters it in the index
    // (offset and size -1), replacing an earlier entry of the name.
    void AddObject(KObject* object);
    // Removes the name's entry; returns its loaded object, null when it was
    // not loaded or there was no entry.
    KObject* RemoveObject(const char* fullName);
    // True when the index holds the name, loaded or not.
    bool HasObject(const char* fullName) const;
    // Replaces the array's content with the loaded objects in index order.
    void GetObjects(KArray<KObject*>& objects) const;
    // Replaces copy's content with this index's entries, loaded objects
    // included; the package is not changed.
    void CopyIndex(KMap<KString, PackageIndexEntry>& copy) const;
    // Deletes every loaded object (references kept, index untouched).
    void DeleteLoadedObjects();
    // As DeleteLoadedObjects, then empties the index: for ClosePackage,
    // which destroys the package next. A large package's index goes in the
    // same pass as its objects.
    void DeleteLoadedObjectsAndIndex();
    void Save() { SavePackageFile(); }

    bool IsReady() const { return ready; }

    KString name;
    // The folder that holds the file, ending with "\".
    KString folder;
    bool ready { false };
    // The names of the index as its file gave them, one after another, each
    // with a zero after it: the keys of those entries borrow their texts
    // from here. Empty when the keys hold their own. Kept while they are.
    KPageBuffer indexNames;
    KMap<KString, PackageIndexEntry> index;
    // Counts the changes of the index's entries (not of their values), so a
    // walk over them knows they are still there.
    uint32_t indexChanges { 0 };
    // Open on the package file while the package exists; null without a file.
    KArchive* reader { nullptr };
    // The whole file, read once while many of its objects load or save;
    // empty otherwise.
    KPageBuffer fileBytes;
    // The index's entries in its order, as a large index read from the whole
    // file lists them on several threads (empty otherwise), while
    // indexChanges is still entriesReadAt: the load of all objects that
    // follows takes them rather than walking the index.
    KArray<PackageIndexEntry*> entriesRead;
    uint32_t entriesReadAt { 0 };

private:
    // Loads the entries one after another, in their order; changes is
    // indexChanges when they were gathered.
    void LoadEntriesInTurn(const KArray<PackageIndexEntry*>& entries, uint32_t changes);
};

// The package's name for messages; "none" for no package.
inline const char* PackageNameOf(const KPackage* package) { return package ? package->name.Text() : "none"; }

K_RELOCATABLE(PackageIndexEntry);
