// Loading objects from a package file.
//
// An object's block may refer to objects that are not loaded yet. Those are
// loaded before the entry that names them is applied, as a nested load
// would, but the loads wait on an explicit stack of blocks instead of the
// call stack. Objects are made, entries applied and PostLoad called in the
// same order as nested loads would.

#include "KPackageFile.h"

#include "KArchive.h"
#include "KFileArchive.h"
#include "KLog.h"
#include "KObject.h"
#include "KObjectBlock.h"
#include "KObjectManager.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Reading a block through the reader refills its 64 KB buffer twice; once
// that has cost as much as the file itself, the file is read whole.
constexpr int64_t kReaderCostPerBlock = 2 * int64_t(kFileBufferSize);

// One object whose block is being applied.
struct LoadFrame {
    LoadFrame(KObject* loaded, const uint8_t* data, int32_t size)
        : object(loaded)
        , memory(data, size)
        , block(loaded, memory, data, size)
    {
    }

    KObject* object;
    KArray<uint8_t> copy;       // the block, when it was not read from fileBytes
    KMemoryReader memory;
    KObjectBlockReader block;
};

class PackageLoader {
public:
    ~PackageLoader()
    {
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
        for (;;) {
            LoadFrame& top = *m_stack.back();
            if (top.block.Advance()) {
                KObject* done = top.object;
                m_stack.pop_back();
                done->PostLoad();
                if (m_stack.empty())
                    return done;
                m_stack.back()->block.ApplyReference(done);
                continue;
            }
            KObject* found = nullptr;
            if (!BeginReference(top.block.Reference(), found))
                top.block.ApplyReference(found);
        }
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

    // The steps of a load up to reading the block: true with a frame pushed
    // when there is a block to apply, else false with the result.
    bool Begin(KPackage* package, const char* fullName, KObject*& result)
    {
        result = nullptr;
        PackageIndexEntry* entry = package->index.Find(fullName);
        if (!entry) {
            LogLine("%s  object", fullName);
            return false;
        }
        if (entry->object) {
            result = entry->object;
            return false;
        }
        // An entry that this file holds no data for has nothing to load.
        if (!package->reader || !entry->cls || entry->offset < 0 || entry->size < 0)
            return false;
        if (ObjectMap.Find(fullName)) {
            CheckReportText += fullName;
            CheckReportText += "\r\n";
            return false;
        }

        // The object reads its own block only, from memory: damaged data
        // cannot run into the next block or past the file.
        std::unique_ptr<LoadFrame> frame;
        if (package->fileBytes.IsEmpty() && ShouldReadWhole(*package, entry->size))
            package->ReadWholeFile();
        KObject* object = nullptr;
        if (!package->fileBytes.IsEmpty()) {
            object = AllocObject(entry->cls, fullName, nullptr);
            frame = std::make_unique<LoadFrame>(object, package->fileBytes.Data() + entry->offset, entry->size);
        } else {
            KArray<uint8_t> data { entry->size };
            int32_t position = package->reader->Tell();
            package->reader->Seek(entry->offset);
            package->reader->Serialize(data.Data(), entry->size);
            package->reader->Seek(position);
            object = AllocObject(entry->cls, fullName, nullptr);
            frame = std::make_unique<LoadFrame>(object, data.Data(), data.Count());
            frame->copy = std::move(data);
        }
        entry->object = object;
        object->package = package;
        m_stack.push_back(std::move(frame));
        return true;
    }

    // FindObjectByPath after its look-up in the object map failed.
    bool BeginReference(const char* fullName, KObject*& result)
    {
        result = nullptr;
        const char* point = std::strchr(fullName, '.');
        if (!point || point == fullName)
            return false;
        KString packageName(fullName, int32_t(point - fullName));
        KPackage* package = OpenPackage(packageName.Text(), false);
        return package && Begin(package, fullName, result);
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

    std::vector<std::unique_ptr<LoadFrame>> m_stack;
    std::vector<ReaderCost> m_costs;
    std::vector<Cached> m_cached;
};

} // namespace

void KPackage::ReadWholeFile()
{
    int32_t size = reader->TotalSize();
    int32_t position = reader->Tell();
    fileBytes.Resize(size);
    reader->Seek(0);
    reader->Serialize(fileBytes.Data(), size);
    reader->Seek(position);
}

KObject* KPackage::LoadObject(const char* fullName)
{
    PackageLoader loader;
    return loader.Load(this, fullName);
}

void KPackage::LoadAllObjects()
{
    // Arrays grow by 3 elements at a time: size this one first.
    KArray<KString> names;
    names.Reserve(index.Count());
    for (const auto& node : index)
        names.Push(node.key);
    bool readHere = reader && fileBytes.IsEmpty() && reader->TotalSize() > 0;
    if (readHere)
        ReadWholeFile();
    // NOTE: a PostLoad may close this package; it is then gone from the
    // package map, and its name must be known without it.
    KString packageName(name);
    for (const KString& fullName : names)
        LoadObject(fullName.Text());
    if (readHere && FindPackageByName(packageName.Text()) == this)
        fileBytes.Destroy();
}
