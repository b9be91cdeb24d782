// What a save does around the rename that replaces the package's file: the
// old file's reader is let go (on the files layer's thread when the file is
// large), the new one is read from then on, and a failed rename keeps the old.

#include "KPackageSave.h"

#include "KClass.h"
#include "KFileArchive.h"
#include "KObject.h"
#include "KObjectManager.h"
#include "KPackage.h"
#include "KPackageFile.h"
#include "KStruct.h"
#include "PlatFiles.h"
#include "PackageTesting.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ReplaceItem : public KObject {
    K_CLASS(ReplaceItem, KObject)
    int32_t count { 0 };
    KString label;
};

namespace {

void DeclareReplaceItem(KStruct& type)
{
    KMemberList<ReplaceItem>(type).Add(&ReplaceItem::count, "count").Add(&ReplaceItem::label, "label");
}

} // namespace

K_IMPLEMENT_CLASS(ReplaceItem, "Base", DeclareReplaceItem)

namespace {

// The system's files, noting the thread of every close, and failing renames
// when asked.
class CloseLog final : public plat::PosixFiles {
public:
    void Close(plat::FileHandle file) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            threads.push_back(std::this_thread::get_id());
        }
        PosixFiles::Close(file);
    }
    bool Rename(const char* from, const char* to) override
    {
        if (failRename)
            return false;
        return PosixFiles::Rename(from, to);
    }

    // Closes made on another thread than the caller's.
    int32_t ClosesElsewhere()
    {
        std::lock_guard<std::mutex> lock(mutex);
        int32_t count = 0;
        for (std::thread::id id : threads)
            count += id != std::this_thread::get_id();
        return count;
    }

    std::mutex mutex;
    std::vector<std::thread::id> threads;
    bool failRename { false };
};

class PackageReplaceTest : public PackageFolderTest {
protected:
    void SetUp() override
    {
        ReplaceItem::StaticClass();
        FinishClassRegistry();
        PackageFolderTest::SetUp();
    }

    void TearDown() override
    {
        PackageFolderTest::TearDown();
        PackageReleaseLaterFrom = m_oldReleaseFrom;
        plat::FinishFileWork();
    }

    // A saved package of count items, opened again without its objects.
    KPackage* MakeSaved(const char* name, int32_t count)
    {
        KPackage* package = CreatePackage(name, "");
        EXPECT_NE(package, nullptr);
        for (int32_t i = 0; i < count; ++i) {
            std::string item = "i" + std::to_string(i);
            auto* made = static_cast<ReplaceItem*>(
                CreateObject(&ReplaceItem::StaticClass(), item.c_str(), nullptr, package));
            made->count = i;
            made->label = ("label of " + item).c_str();
        }
        package->SavePackageFile();
        ClosePackage(package);
        return OpenPackage(name, false);
    }

    ReplaceItem* Item(const std::string& path) { return Cast<ReplaceItem>(FindObjectByPath(path.c_str())); }

    int32_t m_oldReleaseFrom { PackageReleaseLaterFrom };
};

} // namespace

TEST_F(PackageReplaceTest, TheOldFileIsLetGoWhereItsSizeSays)
{
    struct Case {
        int32_t releaseFrom;
        bool failRename;
        int32_t closesElsewhere;
    } cases[] = {
        { 0, false, 1 },
        { 1, false, 1 },
        { INT_MAX, false, 0 },
        { 0, true, 0 },
        { INT_MAX, true, 0 },
    };
    for (const Case& c : cases) {
        std::string what = "from " + std::to_string(c.releaseFrom) + (c.failRename ? " failing" : "");
        KPackage* package = MakeSaved("swap", 300);
        ASSERT_NE(package, nullptr) << what;
        std::string before = m_folder.Read("swap");
        // Half the objects loaded and changed; the others are copied from
        // the old file, which must be read until the new one replaces it.
        for (int32_t i = 0; i < 300; i += 2) {
            ReplaceItem* item = Cast<ReplaceItem>(package->LoadObject(("swap.i" + std::to_string(i)).c_str()));
            ASSERT_NE(item, nullptr) << what;
            item->count = -i;
        }
        PackageReleaseLaterFrom = c.releaseFrom;
        auto log = std::make_unique<CloseLog>();
        CloseLog* closes = log.get();
        log->failRename = c.failRename;
        std::unique_ptr<plat::FileLayer> system = plat::InstallFiles(std::move(log));
        package->SavePackageFile();
        // Objects not loaded yet come from whichever file the package now reads.
        ReplaceItem* unloaded = Cast<ReplaceItem>(package->LoadObject("swap.i7"));
        ASSERT_NE(unloaded, nullptr) << what;
        EXPECT_EQ(unloaded->count, 7) << what;
        EXPECT_EQ(unloaded->label, "label of i7") << what;
        plat::FinishFileWork();
        EXPECT_EQ(closes->ClosesElsewhere(), c.closesElsewhere) << what;
        plat::InstallFiles(std::move(system));

        if (c.failRename)
            EXPECT_EQ(m_folder.Read("swap"), before) << what;
        else
            EXPECT_NE(m_folder.Read("swap"), before) << what;
        EXPECT_FALSE(std::filesystem::exists(m_folder.Path("swap.tmp"))) << what;
        ClosePackage(package);
        package = OpenPackage("swap", true);
        ASSERT_NE(package, nullptr) << what;
        for (int32_t i : { 0, 1, 2, 7, 298, 299 }) {
            ReplaceItem* item = Item("swap.i" + std::to_string(i));
            ASSERT_NE(item, nullptr) << what << " " << i;
            EXPECT_EQ(item->count, c.failRename || i % 2 ? i : -i) << what << " " << i;
        }
        ClosePackage(package);
        std::filesystem::remove(m_folder.Path("swap"));
    }
}

TEST_F(PackageReplaceTest, SavesInARowWriteTheSameBytesWhereverTheOldFileIsLetGo)
{
    // The same package saved again and again, each save replacing the file
    // the last one wrote while its old reader may still be closing.
    std::string expected;
    for (int32_t releaseFrom : { INT_MAX, 0, 1 << 20 }) {
        PackageReleaseLaterFrom = releaseFrom;
        KPackage* package = MakeSaved("row", 2000);
        ASSERT_NE(package, nullptr);
        for (int32_t i = 0; i < 2000; i += 3)
            package->LoadObject(("row.i" + std::to_string(i)).c_str());
        for (int32_t round = 0; round < 4; ++round) {
            Item("row.i" + std::to_string(round * 3))->count += 1000;
            package->SavePackageFile();
        }
        std::string bytes = m_folder.Read("row");
        if (expected.empty())
            expected = bytes;
        EXPECT_TRUE(bytes == expected) << releaseFrom;
        ClosePackage(package);
        std::filesystem::remove(m_folder.Path("row"));
    }
}

namespace {

// The system's files, noting the size of every write.
class WriteSizes final : public plat::PosixFiles {
public:
    int32_t Write(plat::FileHandle file, const void* data, int32_t count) override
    {
        writes.push_back(count);
        return PosixFiles::Write(file, data, count);
    }
    void StartWriteback(plat::FileHandle file, int64_t offset, int64_t count) override
    {
        ++handedOver;
        PosixFiles::StartWriteback(file, offset, count);
    }
    std::vector<int32_t> writes;
    std::atomic<int32_t> handedOver { 0 };
};

} // namespace

TEST_F(PackageReplaceTest, WritingBehindLeavesTheFileAndItsWritesAsTheyWere)
{
    int32_t oldStep = FileWriteBehindBytes;
    int32_t oldThreads = PackageSaveThreads;
    int32_t oldRuns = PackageSaveRunEntries;
    struct Saved {
        std::string bytes;
        std::vector<int32_t> writes;
    };
    // Steps: off, odd and tiny (a hand-over after nearly every write), one
    // chunk, and more than the file.
    const int32_t steps[] = { 0, 1, 4099, 65536, 1 << 30 };
    const int32_t threads[] = { 1, 3 };
    for (int32_t count : { 1, 700, 9000 }) {
        Saved first;
        for (int32_t writers : threads) {
            for (int32_t step : steps) {
                std::string what = std::to_string(count) + " objects, " + std::to_string(writers) + " threads, step "
                    + std::to_string(step);
                FileWriteBehindBytes = 0;
                KPackage* package = MakeSaved("behind", count);
                ASSERT_NE(package, nullptr) << what;
                // Some objects loaded and changed, the rest copied.
                for (int32_t i = 0; i < count; i += 5)
                    Cast<ReplaceItem>(package->LoadObject(("behind.i" + std::to_string(i)).c_str()))->count += 7;
                FileWriteBehindBytes = step;
                PackageSaveThreads = writers;
                PackageSaveRunEntries = 100;
                auto log = std::make_unique<WriteSizes>();
                WriteSizes* sizes = log.get();
                std::unique_ptr<plat::FileLayer> system = plat::InstallFiles(std::move(log));
                package->SavePackageFile();
                Saved saved { "", sizes->writes };
                if (step == 1) {
                    EXPECT_GT(sizes->handedOver.load(), 0) << what;
                }
                if (step == 0 || step == 1 << 30) {
                    EXPECT_EQ(sizes->handedOver.load(), 0) << what;
                }
                plat::InstallFiles(std::move(system));
                PackageSaveThreads = oldThreads;
                PackageSaveRunEntries = oldRuns;
                saved.bytes = m_folder.Read("behind");
                if (first.bytes.empty())
                    first = saved;
                EXPECT_TRUE(saved.bytes == first.bytes) << what;
                EXPECT_EQ(saved.writes, first.writes) << what;
                ClosePackage(package);
                std::filesystem::remove(m_folder.Path("behind"));
            }
        }
    }
    FileWriteBehindBytes = oldStep;
}
