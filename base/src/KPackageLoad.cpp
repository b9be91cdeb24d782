// Loading objects from a package file.
//
// An object's block may refer to objects that are not loaded yet. Those are
// loaded before the entry that names them is applied, as a nested load
// would, but the loads wait on an explicit stack of blocks instead of the
// call stack. Objects are made, entries applied and PostLoad called in the
// same order as nested loads would.

#include "KPackageFile.h"

#include "KArchive.h"
#include "KFatal.h"
#include "KFileArchive.h"
#include "KLog.h"
#include "KObject.h"
#include "KObjectBlock.h"
#include "KObjectManager.h"
#include "KPackageLoadAll.h"
#include "KPackageLoadValues.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Reading a block through the reader refills its 64 KB buffer twice; once
// that has cost as much as the file itself, the file is read whole.
constexpr int64_t kReaderCostPerBlock = 2 * int64_t(kFileBufferSize);

// A name that the package's index does not hold: the name and the package
// file it was looked for in.
void LogMissingObject(const KPackage& package, const char* fullName)
{
    LogLine("Object %s not found in package file %s%s", fullName, package.folder.Text(), package.name.Text());
}

// One object whose block is being applied. Frames are kept and reused
// from object to object, with the buffers their readers grew.
struct LoadFrame {
    explicit LoadFrame(KKnownPaths& paths)
        : memory(nullptr, 0)
        , block(memory)
    {
        block.LeaveLookUpsToCaller();
        block.SharePaths(paths);
    }

    void Start(KObject* loaded, const uint8_t* data, int32_t size)
    {
        object = loaded;
        memory = KMemoryReader(data, size);
        block.Restart(loaded, data, size);
    }

    KObject* object { nullptr };
    KArray<uint8_t> copy;       // the block, when it was not read from fileBytes
    KMemoryReader memory;
    KObjectBlockReader block;
};

class PackageLoader {
public:
    ~PackageLoader()
    {
        // The workers read blocks of the file's bytes and write objects.
        m_pool.reset();
        // Drop the whole-file copies this load made, of packages still open.
        for (const Cached& cached : m_cached) {
            if (FindPackageByName(cached.name.Text()) == cached.package)
                cached.package->fileBytes.Destroy();
        }
    }

    KObject* Load(KPackage* package, const char* fullName)
    {
        KObject* result = nullptr;
        if (!Begin(package, fullName, result))
            return result;
        return Run();
    }

    // As Load, for an entry of the package's index already in hand.
    KObject* LoadEntry(KPackage* package, PackageIndexEntry* entry, const char* fullName)
    {
        KObject* result = nullptr;
        if (!BeginEntry(package, entry, fullName, result))
            return result;
        return Run();
    }

    // From now on the plain values of the package's blocks, read from its
    // whole-file copy, are left to workers; nothing may look at them before
    // the workers are done (see Settle).
    void ShareValues(KPackage* package, int32_t workers, int32_t capacity)
    {
        m_pool = std::make_unique<KBlockValuesPool>(workers, capacity);
        m_sharedPackage = package;
    }

private:
    struct Cached {
        KPackage* package;
        KString name;
    };
    struct ReaderCost {
        KPackage* package;
        int64_t bytes;
    };

    // Applies the frames on the stack until the first one is done.
    KObject* Run()
    {
        for (;;) {
            LoadFrame& top = *m_frames[size_t(m_depth - 1)];
            if (top.block.Advance()) {
                KObject* done = top.object;
                --m_depth;
                // KObject's own PostLoad does nothing: not calling it leaves
                // the object's memory to the worker that applies its values.
                if (!m_pool || LeaveValues(top.block, done))
                    done->PostLoad();
                if (m_depth == 0)
                    return done;
                m_frames[size_t(m_depth - 1)]->block.ApplyReference(done);
                continue;
            }
            KObject* found = nullptr;
            if (!BeginReference(top.object->package, top.block.Reference(), top.block.ReferenceLength(), found))
                top.block.ApplyReference(found);
        }
    }

    // The steps of a load up to reading the block: true with a frame pushed
    // when there is a block to apply, else false with the result.
    bool Begin(KPackage* package, const char* fullName, KObject*& result)
    {
        result = nullptr;
        PackageIndexEntry* entry = package->index.Find(fullName);
        if (!entry) {
            LogMissingObject(*package, fullName);
            return false;
        }
        return BeginEntry(package, entry, fullName, result);
    }

    enum class NameChecked : bool { No, Yes };

    // With NameChecked::Yes the caller has just found the name free in
    // the object map.
    bool BeginEntry(KPackage* package, PackageIndexEntry* entry, const char* fullName, KObject*& result,
                    NameChecked checked = NameChecked::No)
    {
        result = nullptr;
        if (entry->object) {
            result = entry->object;
            return false;
        }
        // An entry that this file holds no data for has nothing to load.
        if (!package->reader || !entry->cls || entry->offset < 0 || entry->size < 0)
            return false;
        // The index keeps the name's hashes: the object map needs them too.
        KMapKey key = package->index.KeyOf(*entry);
        if (checked == NameChecked::No && ObjectMap.Find(key)) {
            CheckReportText += fullName;
            CheckReportText += "\r\n";
            return false;
        }

        // The object reads its own block only, from memory: damaged data
        // cannot run into the next block or past the file.
        if (package->fileBytes.IsEmpty() && ShouldReadWhole(*package, entry->size))
            package->ReadWholeFile();
        LoadFrame& frame = PushFrame();
        KObject* object = nullptr;
        if (!package->fileBytes.IsEmpty()) {
            object = AllocObject(entry->cls, key, nullptr);
            frame.Start(object, package->fileBytes.Data() + entry->offset, entry->size);
            if (m_pool && package == m_sharedPackage)
                frame.block.SplitValues();
        } else {
            frame.copy.Resize(entry->size);
            int32_t position = package->reader->Tell();
            package->reader->Seek(entry->offset);
            package->reader->Serialize(frame.copy.Data(), entry->size);
            package->reader->Seek(position);
            object = AllocObject(entry->cls, key, nullptr);
            frame.Start(object, frame.copy.Data(), frame.copy.Count());
        }
        entry->object = object;
        object->package = package;
        return true;
    }

    // Only a PostLoad of the object's class may look at values: the ones left
    // must be in place before it runs, in every object still loading as far
    // as its block has gone.
    // True when the object's PostLoad is to be called.
    bool LeaveValues(KObjectBlockReader& block, KObject* done)
    {
        if (!HasOwnPostLoad(done)) {
            KBlockValues values;
            if (block.TakeValues(values) && !m_pool->Add(values))
                block.ApplyValues(values);
            return false;
        }
        block.ApplyLeftValues();
        m_pool->Finish();
        for (int32_t i = 0; i < m_depth; ++i)
            m_frames[size_t(i)]->block.ApplyLeftValues();
        return true;
    }

    LoadFrame& PushFrame()
    {
        if (size_t(m_depth) == m_frames.size())
            m_frames.push_back(std::make_unique<LoadFrame>(m_paths));
        return *m_frames[size_t(m_depth++)];
    }

    // FindObjectByPath for a reference met in an object of the package
    // given (null outside packages): true with a frame pushed for the
    // object to load first, else false with the result. References into
    // the same package are answered from its index.
    bool BeginReference(KPackage* from, const char* fullName, int32_t length, KObject*& result)
    {
        result = nullptr;
        KMapKey key(fullName);
        if ((result = ObjectMap.FindValue(key)))
            return false;
        if (IsOpenPackageOf(from, fullName, length)) {
            PackageIndexEntry* entry = from->index.Find(key);
            if (!entry) {
                LogMissingObject(*from, fullName);
                return false;
            }
            return BeginEntry(from, entry, fullName, result, NameChecked::Yes);
        }
        const char* point = std::strchr(fullName, '.');
        if (!point || point == fullName)
            return false;
        KString packageName(fullName, int32_t(point - fullName));
        KPackage* package = OpenPackage(packageName.Text(), false);
        return package && Begin(package, fullName, result);
    }

    // True when OpenPackage of the text before the first point of fullName
    // would give this open package.
    bool IsOpenPackageOf(KPackage* package, const char* fullName, int32_t length)
    {
        if (!package)
            return false;
        int32_t nameLength = package->name.Length();
        if (nameLength == 0 || length <= nameLength || fullName[nameLength] != '.'
            || std::memcmp(fullName, package->name.Text(), size_t(nameLength)) != 0)
            return false;
        // Its name is lower case already; it must also be the package the
        // object manager holds under it.
        if (package != m_openPackage) {
            if (FindPackageByName(package->name.Text()) != package)
                return false;
            m_openPackage = package;
        }
        return true;
    }

    bool ShouldReadWhole(KPackage& package, int32_t blockSize)
    {
        ReaderCost* cost = nullptr;
        for (ReaderCost& known : m_costs) {
            if (known.package == &package)
                cost = &known;
        }
        if (!cost) {
            m_costs.push_back({ &package, 0 });
            cost = &m_costs.back();
        }
        cost->bytes += kReaderCostPerBlock + blockSize;
        if (cost->bytes < package.reader->TotalSize())
            return false;
        m_cached.push_back({ &package, package.name });
        return true;
    }

    // The last package found open under its name.
    KPackage* m_openPackage { nullptr };
    // Each nesting depth has a frame: what one frame's reader learns of a
    // class's paths, the others know too.
    KKnownPaths m_paths;
    // The frames in use are the first m_depth.
    std::vector<std::unique_ptr<LoadFrame>> m_frames;
    int32_t m_depth { 0 };
    std::vector<ReaderCost> m_costs;
    std::vector<Cached> m_cached;
    std::unique_ptr<KBlockValuesPool> m_pool;
    KPackage* m_sharedPackage { nullptr };
};

// A file below this size is read rather than viewed: unmapping a view waits
// on every processor that read it, which costs a load of some thousand
// objects more than the copy does (measured). Larger views are released on
// the file thread. The read is one call on the loading thread: cut among
// helpers, waking them cost more than a copy of less than a mebibyte.
constexpr int32_t kViewFrom = 1 << 20;

} // namespace

void KPackage::ReadWholeFile()
{
    int32_t size = reader->TotalSize();
    auto* file = dynamic_cast<KFileReader*>(reader);
    if (file && size < kViewFrom) {
        if (!fileBytes.Allocate(size))
            FatalError("Out of memory.");
        if (file->ReadAt(fileBytes.Data(), size, 0))
            return;
    }
    // A larger file, where the files allow, is the system's cached pages
    // themselves: nothing is copied, and only what the load reaches is
    // brought in.
    if (void* view = file ? file->ViewWholeFile() : nullptr) {
        fileBytes.TakeFileView(view, size);
        return;
    }
    int32_t position = reader->Tell();
    if (!fileBytes.Allocate(size))
        FatalError("Out of memory.");
    reader->Seek(0);
    reader->Serialize(fileBytes.Data(), size);
    reader->Seek(position);
}

KObject* KPackage::LoadObject(const char* fullName)
{
    PackageLoader loader;
    return loader.Load(this, fullName);
}

namespace {

// How many entries ahead of the one loading the whole-package walk asks for
// memory it will read.
constexpr int32_t kLookAhead = 4;

} // namespace

void KPackage::LoadAllObjects()
{
    int32_t count = index.Count();
    KArray<PackageIndexEntry*> entries;
    if (entriesReadAt == indexChanges && entriesRead.Count() == count) {
        entries = std::move(entriesRead);
    } else {
        entries.Reserve(count);
        for (auto& node : index)
            entries.Push(&node.value);
    }
    entriesRead.Destroy();
    bool readHere = reader && fileBytes.IsEmpty() && reader->TotalSize() > 0;
    if (readHere)
        ReadWholeFile();
    // NOTE: a PostLoad may close this package; it is then gone from the
    // package map, and its name must be known without it.
    KString packageName(name);
    uint32_t changes = indexChanges;
    ObjectMap.ReserveFastLookup(count);
    if (!LoadAllAtOnce(*this, entries.Data(), count))
        LoadEntriesInTurn(entries, changes);
    if (readHere && FindPackageByName(packageName.Text()) == this)
        fileBytes.Destroy();
}

void KPackage::LoadEntriesInTurn(const KArray<PackageIndexEntry*>& entries, uint32_t changes)
{
    // NOTE: a PostLoad may change this index. The names are copied first,
    // and the entries themselves are used only while the index is unchanged.
    int32_t count = entries.Count();
    KArray<int32_t> nameStarts;
    KArray<char> names;
    nameStarts.Reserve(count);
    int32_t textLength = 0;
    for (const PackageIndexEntry* entry : entries)
        textLength += index.StoredKeyOf(*entry).Length() + 1;
    names.Reserve(textLength);
    for (const PackageIndexEntry* entry : entries) {
        const KString& key = index.StoredKeyOf(*entry);
        nameStarts.Push(names.Count());
        char* text = names.AddUninitialized(key.Length() + 1);
        std::memcpy(text, key.Text(), size_t(key.Length()) + 1);
    }
    PackageLoader loader;
    if (!fileBytes.IsEmpty()) {
        if (int32_t workers = PackageLoadWorkers(count))
            loader.ShareValues(this, workers, count);
    }
    for (int32_t i = 0; i < count; ++i) {
        const char* fullName = names.Data() + nameStarts[i];
        // Whether an object is in memory already is asked first of all:
        // start fetching the answer a few entries ahead.
        // The index kept the hashes of its names.
        if (i + kLookAhead < count) {
            if (indexChanges == changes)
                ObjectMap.Prefetch(index.KeyOf(*entries[i + kLookAhead]), false);
            else
                ObjectMap.Prefetch(names.Data() + nameStarts[i + kLookAhead], false);
        }
        if (indexChanges == changes)
            loader.LoadEntry(this, entries[i], fullName);
        else
            loader.Load(this, fullName);
    }
}
