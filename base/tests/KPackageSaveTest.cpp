// Saves written on several threads against the one-thread loop: every byte
// of the file and every entry's new place must be the same.

#include "KPackageSave.h"

#include "KClass.h"
#include "KName.h"
#include "KObject.h"
#include "KObjectManager.h"
#include "KPackage.h"
#include "KPackageFile.h"
#include "KStoredLayout.h"
#include "KStruct.h"
#include "KWorkTeam.h"
#include "PlatFiles.h"
#include "PackageTesting.h"
#include "SanitizerSizes.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Plain values only: written from its stored layout.
class SaveItem : public KObject {
    K_CLASS(SaveItem, KObject)
    int32_t count { 0 };
    float weight { 0 };
    bool flag { false };
    KString label;
    KName tag;
    SaveItem* link { nullptr };
    KArray<int32_t> values;
    KArray<KObject*> refs;
    KArray<KString> notes;
};

// A class reference keeps the walk over the descriptors.
class SaveWalked : public KObject {
    K_CLASS(SaveWalked, KObject)
    int32_t count { 0 };
    KString text;
    KClass* kind { nullptr };
    KObject* link { nullptr };
};

// Writes its block its own way, which only the main thread may run.
class SaveHooked : public KObject {
    K_CLASS(SaveHooked, KObject)
    int32_t count { 0 };
    void Serialize(KArchive& archive) override
    {
        if (!archive.IsLoading())
            threads.push_back(std::this_thread::get_id());
        KObject::Serialize(archive);
    }
    static std::vector<std::thread::id> threads;
};

std::vector<std::thread::id> SaveHooked::threads;

namespace {

void DeclareSaveItem(KStruct& type)
{
    KMemberList<SaveItem>(type)
        .Add(&SaveItem::count, "count")
        .Add(&SaveItem::weight, "weight")
        .Add(&SaveItem::flag, "flag")
        .Add(&SaveItem::label, "label")
        .Add(&SaveItem::tag, "tag")
        .Add(&SaveItem::link, "link")
        .Add(&SaveItem::values, "values")
        .Add(&SaveItem::refs, "refs")
        .Add(&SaveItem::notes, "notes");
}

void DeclareSaveWalked(KStruct& type)
{
    KMemberList<SaveWalked>(type)
        .Add(&SaveWalked::count, "count")
        .Add(&SaveWalked::text, "text")
        .Add(&SaveWalked::kind, "kind", &KObject::StaticClass)
        .Add(&SaveWalked::link, "link");
}

void DeclareSaveHooked(KStruct& type)
{
    KMemberList<SaveHooked>(type).Add(&SaveHooked::count, "count");
}

} // namespace

K_IMPLEMENT_CLASS(SaveItem, "Base", DeclareSaveItem)
K_IMPLEMENT_CLASS(SaveWalked, "Base", DeclareSaveWalked)
K_IMPLEMENT_CLASS(SaveHooked, "Base", DeclareSaveHooked)

namespace {

// How a save is made: threads and entries per run (see KPackageSave.h).
struct SaveMode {
    int32_t threads;
    int32_t runEntries;
    // Another thread's job holds the work team's helpers meanwhile.
    bool teamHeld { false };
};

// The one-thread loop first: the others are compared with it. Runs of one
// entry, of odd lengths, of the usual length, and one run for everything.
constexpr SaveMode kModes[] = {
    { 1, 0 }, { 2, 1 }, { 3, 7 }, { 2, 64 }, { 8, 0 }, { 4, 1000000 }, { 0, 0 }, { 8, 5, true },
};

// Holds the work team's helpers from another thread while it lives.
class TeamHeldElsewhere {
public:
    TeamHeldElsewhere()
        : m_holder([this] {
            KWorkTeam team(2);
            m_held.set_value();
            m_release.get_future().wait();
        })
    {
        m_held.get_future().wait();
    }
    ~TeamHeldElsewhere()
    {
        m_release.set_value();
        m_holder.join();
    }

private:
    std::promise<void> m_held;
    std::promise<void> m_release;
    std::thread m_holder;
};

// The system's files, noting the size of every write: a save must write the
// file in the same steps whatever its threads, so that a failing write
// fails at the same place.
class WriteLog final : public plat::PosixFiles {
public:
    int32_t Write(plat::FileHandle file, const void* data, int32_t count) override
    {
        writes.push_back(count);
        return PosixFiles::Write(file, data, count);
    }
    std::vector<int32_t> writes;
};

struct SavedPackage {
    std::string bytes;
    std::vector<int32_t> writes;
    std::vector<std::string> names;
    std::vector<int32_t> offsets;
    std::vector<int32_t> sizes;
    size_t hookedCalls { 0 };
    bool hookedOnMainThread { true };
};

std::string SaveNumber(int32_t i)
{
    return std::to_string(i);
}

// Thousands of objects of the three classes: references forward, backward,
// to themselves, across packages and none; arrays; short, empty and long
// texts (one too long for its entry); names; values left at the defaults.
void BuildSaveMixed(KPackage* package, int32_t count)
{
    std::vector<KObject*> made;
    for (int32_t i = 0; i < count; ++i) {
        std::string name = "o" + SaveNumber(i);
        if (i % 11 == 5) {
            auto* walked = static_cast<SaveWalked*>(
                CreateObject(&SaveWalked::StaticClass(), name.c_str(), nullptr, package));
            walked->count = i;
            walked->kind = i % 2 ? &SaveItem::StaticClass() : nullptr;
            // Too long for its entry: written, then backed over.
            walked->text = i % 33 == 5 ? KString(std::string(70000, 'w').c_str()) : KString(name.c_str());
            made.push_back(walked);
        } else if (i % 97 == 3) {
            auto* hooked = static_cast<SaveHooked*>(
                CreateObject(&SaveHooked::StaticClass(), name.c_str(), nullptr, package));
            hooked->count = i;
            made.push_back(hooked);
        } else {
            auto* item = static_cast<SaveItem*>(CreateObject(&SaveItem::StaticClass(), name.c_str(), nullptr, package));
            if (i % 13 != 0) {
                item->count = i * 7 - 1000;
                item->weight = float(i) * 0.25f;
                item->flag = i % 3 == 0;
                item->label = i % 5 == 0 ? "" : ("label " + SaveNumber(i)).c_str();
                if (i % 101 == 7)
                    item->label = std::string(2000 + i, 'x').c_str();
                if (i % 401 == 9)
                    item->label = std::string(66000, 'y').c_str();   // left out: its entry can't hold it
                item->tag = KName::FromText(i % 4 ? "odd" : ("tag" + SaveNumber(i % 9)).c_str());
                for (int32_t v = 0; v < i % 12; ++v)
                    item->values.Push(i + v);
                for (int32_t n = 0; n < i % 3; ++n)
                    item->notes.Push(KString(("note " + SaveNumber(n)).c_str()));
            }
            made.push_back(item);
        }
    }
    KPackage* other = CreatePackage("elsewhere", "");
    KObject* outside = CreateObject(&SaveItem::StaticClass(), "far", nullptr, other);
    for (int32_t i = 0; i < count; ++i) {
        KObject* target = nullptr;
        switch (i % 6) {
        case 0: target = made[size_t((i + 17) % count)]; break;                  // forward
        case 1: target = made[size_t((i + count - 29) % count)]; break;          // backward
        case 2: target = made[size_t(i)]; break;                                 // itself
        case 3: target = outside; break;
        case 4: target = nullptr; break;
        default: target = made[size_t((int64_t(i) * 7919) % count)]; break;
        }
        if (auto* item = Cast<SaveItem>(made[size_t(i)])) {
            item->link = Cast<SaveItem>(target);
            if (i % 4 == 1) {
                item->refs.Push(target);
                item->refs.Push(nullptr);
                item->refs.Push(made[size_t(count - 1 - i)]);
            }
        } else if (auto* walked = Cast<SaveWalked>(made[size_t(i)])) {
            walked->link = target;
        }
    }
}

class PackageSaveTest : public PackageFolderTest {
protected:
    void SetUp() override
    {
        InitNames();
        SaveItem::StaticClass();
        SaveWalked::StaticClass();
        SaveHooked::StaticClass();
        FinishClassRegistry();
        PackageFolderTest::SetUp();
    }

    void TearDown() override
    {
        PackageFolderTest::TearDown();
        PackageSaveThreads = 0;
        PackageSaveRunEntries = 0;
        PackageSaveLargeChunksFrom = 0;
    }

    // Builds the package from nothing, lets steps do the rest (the last of
    // them saves in the mode), and takes what the save left.
    SavedPackage Save(const SaveMode& mode, const std::function<void(KPackage*&)>& steps)
    {
        PackageSaveThreads = 1;
        PackageSaveRunEntries = 0;
        KPackage* package = CreatePackage("bulk", "");
        EXPECT_NE(package, nullptr);
        SaveHooked::threads.clear();
        steps(package);
        PackageSaveThreads = mode.threads;
        PackageSaveRunEntries = mode.runEntries;
        auto log = std::make_unique<WriteLog>();
        WriteLog* writes = log.get();
        std::unique_ptr<plat::FileLayer> system = plat::InstallFiles(std::move(log));
        {
            std::optional<TeamHeldElsewhere> held;
            if (mode.teamHeld)
                held.emplace();
            package->SavePackageFile();
        }
        SavedPackage saved;
        saved.writes = writes->writes;
        plat::InstallFiles(std::move(system));
        PackageSaveThreads = 1;
        PackageSaveRunEntries = 0;

        saved.bytes = m_folder.Read("bulk");
        for (const auto& node : package->index) {
            saved.names.push_back(node.key.Text());
            saved.offsets.push_back(node.value.offset);
            saved.sizes.push_back(node.value.size);
        }
        saved.hookedCalls = SaveHooked::threads.size();
        for (std::thread::id id : SaveHooked::threads)
            saved.hookedOnMainThread = saved.hookedOnMainThread && id == std::this_thread::get_id();
        // Dropped objects stay in memory outside any package.
        for (const char* name : { "bulk.o3", "bulk.o5", "bulk.o2000" }) {
            KObject* object = ObjectMap.FindValue(name);
            if (object && !object->package)
                DeleteObject(object, ClearReferences::No, RemoveFromPackage::Yes);
        }
        CloseAllPackages();
        std::filesystem::remove(m_folder.Path("bulk"));
        std::filesystem::remove(m_folder.Path("elsewhere"));
        return saved;
    }
};

// Saves and opens again, without loading: the entries' objects are gone.
void Reopen(KPackage*& package)
{
    package->SavePackageFile();
    ClosePackage(package);
    package = OpenPackage("bulk", false);
}

} // namespace

TEST_F(PackageSaveTest, ClassesTakeTheIntendedWriters)
{
    EXPECT_NE(KStoredLayout::Of(&SaveItem::StaticClass()), nullptr);
    EXPECT_EQ(KStoredLayout::Of(&SaveWalked::StaticClass()), nullptr);
    EXPECT_NE(KStoredLayout::Of(&SaveHooked::StaticClass()), nullptr);
}

TEST_F(PackageSaveTest, WritersFollowTheSetting)
{
    PackageSaveThreads = 1;
    EXPECT_EQ(PackageSaveWriters(1000000), 1);
    PackageSaveThreads = 3;
    EXPECT_EQ(PackageSaveWriters(0), 3);
    PackageSaveThreads = 0;
    EXPECT_EQ(PackageSaveWriters(10), 1);
    int32_t chosen = PackageSaveWriters(1000000);
    EXPECT_GE(chosen, 1);
    EXPECT_LE(chosen, 8);
}

TEST_F(PackageSaveTest, EveryModeWritesTheSameFile)
{
    // Above the writers' run length and every numbered object the cases
    // name; smaller under the sanitizers.
    static const int32_t mixed = SizeForSpeed(6000, 2400);
    static const int32_t large = SizeForSpeed(5000, 2200);
    static const int32_t dropped = SizeForSpeed(4000, 2100);
    struct Case {
        const char* name;
        std::function<void(KPackage*&)> steps;
    } cases[] = {
        { "empty", [](KPackage*&) {} },
        { "one", [](KPackage*& p) { BuildSaveMixed(p, 1); } },
        { "mixed", [](KPackage*& p) { BuildSaveMixed(p, mixed); } },
        { "unloaded",
          [](KPackage*& p) {
              // Every third object loaded and some changed; the rest are
              // copied from the old file.
              BuildSaveMixed(p, large);
              Reopen(p);
              ASSERT_NE(p, nullptr);
              for (int32_t i = 0; i < large; i += 3)
                  p->LoadObject(("bulk.o" + SaveNumber(i)).c_str());
              for (int32_t i = 0; i < large; i += 9) {
                  if (auto* item = Cast<SaveItem>(FindObjectByPath(("bulk.o" + SaveNumber(i)).c_str())))
                      item->count = -i;
              }
          } },
        { "dropped",
          [](KPackage*& p) {
              BuildSaveMixed(p, dropped);
              for (const char* name : { "bulk.o3", "bulk.o5", "bulk.o2000", "bulk.nothing" })
                  PackageDropList.Push(KString(name));
          } },
        { "dropped-unloaded",
          [](KPackage*& p) {
              BuildSaveMixed(p, dropped);
              Reopen(p);
              ASSERT_NE(p, nullptr);
              p->LoadObject("bulk.o1999");
              PackageDropList.Push(KString("bulk.o2000"));
              PackageDropList.Push(KString("bulk.o5"));
          } },
        { "no-data",
          [](KPackage*& p) {
              // Entries with neither an object nor bytes in the file leave
              // the index before it is measured again.
              BuildSaveMixed(p, large);
              for (int32_t i = 0; i < 40; ++i)
                  p->index.Set(KString(("bulk.ghost" + SaveNumber(i * 37)).c_str()), PackageIndexEntry {});
          } },
        { "no-data-unloaded",
          [](KPackage*& p) {
              BuildSaveMixed(p, large);
              Reopen(p);
              ASSERT_NE(p, nullptr);
              p->LoadObject("bulk.o77");
              p->index.Set(KString("bulk.ghost"), PackageIndexEntry {});
          } },
    };
    // The second round writes a mebibyte at a time from early on, as larger
    // packages do.
    for (int32_t largeFrom : { 0, 5000 }) {
        PackageSaveLargeChunksFrom = largeFrom;
        for (const Case& c : cases) {
            SavedPackage serial = Save(kModes[0], c.steps);
            ASSERT_FALSE(serial.bytes.empty()) << c.name;
            for (const SaveMode& mode : kModes) {
                SavedPackage saved = Save(mode, c.steps);
                std::string what = std::string(c.name) + " threads " + SaveNumber(mode.threads) + " run " +
                    SaveNumber(mode.runEntries) + " large from " + SaveNumber(largeFrom) + (mode.teamHeld ? " team held" : "");
                EXPECT_EQ(saved.bytes.size(), serial.bytes.size()) << what;
                EXPECT_TRUE(saved.bytes == serial.bytes) << what;
                EXPECT_EQ(saved.writes, serial.writes) << what;
                EXPECT_EQ(saved.names, serial.names) << what;
                EXPECT_EQ(saved.offsets, serial.offsets) << what;
                EXPECT_EQ(saved.sizes, serial.sizes) << what;
                EXPECT_EQ(saved.hookedCalls, serial.hookedCalls) << what;
                EXPECT_TRUE(saved.hookedOnMainThread) << what;
            }
        }
    }
}

TEST_F(PackageSaveTest, ASavedFileLoadsBackTheSameObjects)
{
    PackageSaveThreads = 3;
    PackageSaveRunEntries = 5;
    KPackage* package = CreatePackage("bulk", "");
    BuildSaveMixed(package, 3000);
    package->SavePackageFile();
    ClosePackage(package);
    ClosePackage(FindPackageByName("elsewhere"));

    package = OpenPackage("bulk", true);
    ASSERT_NE(package, nullptr);
    EXPECT_EQ(package->index.Count(), 3000);
    auto* item = Cast<SaveItem>(FindObjectByPath("bulk.o1"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->count, -993);
    EXPECT_EQ(item->link, FindObjectByPath("bulk.o2972"));
    ASSERT_EQ(item->refs.Count(), 3);
    EXPECT_EQ(item->refs[2], FindObjectByPath("bulk.o2998"));
    auto* walked = Cast<SaveWalked>(FindObjectByPath("bulk.o16"));
    ASSERT_NE(walked, nullptr);
    EXPECT_EQ(walked->count, 16);
    EXPECT_EQ(walked->kind, nullptr);
    EXPECT_EQ(walked->text, "o16");
    // Its text was too long to keep.
    walked = Cast<SaveWalked>(FindObjectByPath("bulk.o71"));
    ASSERT_NE(walked, nullptr);
    EXPECT_EQ(walked->count, 71);
    EXPECT_TRUE(walked->text.IsEmpty());
    EXPECT_EQ(walked->kind, &SaveItem::StaticClass());
}

TEST(PackageIndexNodesTest, ListsTheNodesInTheMapsOrder)
{
    struct Case {
        const char* name;
        int32_t count;
        int32_t removeEvery;
        bool fastLookup;
    } cases[] = {
        { "empty", 0, 0, false },
        { "one", 1, 0, false },
        { "chains", 5000, 0, false },
        { "holes", 5000, 3, false },
        { "fast", 3000, 0, true },
        { "fast holes", 3000, 4, true },
    };
    for (const Case& c : cases) {
        KMap<KString, PackageIndexEntry> index;
        if (c.fastLookup)
            index.UseFastLookup();
        for (int32_t i = 0; i < c.count; ++i) {
            PackageIndexEntry entry;
            entry.offset = i;
            index.Set(KString(("n" + std::to_string(i * 7)).c_str()), entry);
        }
        for (int32_t i = 0; c.removeEvery > 0 && i < c.count; i += c.removeEvery)
            index.Remove(KString(("n" + std::to_string(i * 7)).c_str()));
        // A stale list is emptied first.
        std::vector<PackageIndexNode*> nodes(3, nullptr);
        PackageIndexNodes(index, nodes);
        std::vector<PackageIndexNode*> walked;
        for (auto& node : index)
            walked.push_back(&node);
        EXPECT_EQ(nodes, walked) << c.name;
        EXPECT_EQ(int32_t(nodes.size()), index.Count()) << c.name;
    }
}

TEST(PackageSaveDueTest, WritesEndOnTheChunksMultiples)
{
    constexpr int32_t kChunk = 1 << 16;
    constexpr int32_t kLarge = 1 << 20;
    constexpr int32_t kLargeFrom = 8 << 20;
    struct Case {
        int32_t position;
        int32_t held;
        int32_t due;
    } cases[] = {
        { 0, kChunk - 1, 0 },
        { 0, kChunk, kChunk },
        { 0, 3 * kChunk + 5, 3 * kChunk },
        // The first multiple is less than a chunk away: the next one.
        { 38937, kChunk, 0 },
        { 38937, 2 * kChunk - 38937 - 1, 0 },
        { 38937, 2 * kChunk - 38937, 2 * kChunk - 38937 },
        { 38937, 300000, 5 * kChunk - 38937 },
        { kChunk, kChunk, kChunk },
        { kChunk + 1, kChunk, 0 },
        // Mebibytes from 8 MiB on, and a write that runs past 8 MiB.
        { kLargeFrom, kLarge - 1, 0 },
        { kLargeFrom, kLarge, kLarge },
        { kLargeFrom - 10, 2 * kLarge, (kLargeFrom + 2 * kLarge - 10) / kChunk * kChunk - (kLargeFrom - 10) },
    };
    int32_t oldFrom = PackageSaveLargeChunksFrom;
    PackageSaveLargeChunksFrom = 0;
    for (const Case& c : cases)
        EXPECT_EQ(PackageSaveDue(c.position, c.held), c.due) << c.position << " " << c.held;
    PackageSaveLargeChunksFrom = oldFrom;
}
