/*
 * Checks that a plat::FileBatch replaces a set of files by writing each new version to an aside
 * file first and renaming it into place at the commit. Each batch test starts from an old set in a
 * temporary folder, ends the save in its own way (committed, dropped, abandoned, failed or killed)
 * and then lets CountNew judge the folder. CountNew accepts a file only if it is wholly old or
 * wholly new. Faults are set on the layer of a FaultyFilesScope, which is why SaveBatch does its
 * own opening and writing through plat::Files().
 */
#include "DeathTestChild.h"
#include "FaultyFolder.h"
#include "PlatFiles.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

// The order matters: the numbered writes and renames in the tests below count through these names,
// so rename 2 is that of b.ter.
const std::vector<std::string> kBatchNames { "a.ter", "b.ter", "level" };

// Both forms end in the file's own name and differ in length (9 and 3005 bytes for a.ter), so a
// cut file or one holding another's bytes matches neither.
std::string OldBytes(const std::string& name) { return "old " + name; }
std::string NewBytes(const std::string& name) { return std::string(3000, 'n') + name; }

// Writes the new set aside through the layer in use and commits it.
bool SaveBatch(const TempFolder& folder)
{
    plat::FileBatch batch;
    for (const std::string& name : kBatchNames) {
        // Add takes the final path and returns the aside path to write to; the final name keeps
        // its old bytes until Commit.
        std::string aside = batch.Add(folder.Path(name).c_str());
        plat::FileHandle file = plat::Files().Open(aside.c_str(), plat::FileOpen::CreateAlways);
        if (!file)
            return false;
        std::string bytes = NewBytes(name);
        // A short write returns fewer bytes than asked, so only the full size counts as written.
        // The result is kept until after Close, so that the handle is released on the failing path
        // too.
        bool written = plat::Files().Write(file, bytes.data(), int32_t(bytes.size())) == int32_t(bytes.size());
        plat::Files().Close(file);
        if (!written)
            return false; // the batch abandons itself
    }
    return batch.Commit();
}

void WriteOldSet(const TempFolder& folder)
{
    for (const std::string& name : kBatchNames)
        folder.Write(name, OldBytes(name));
}

// Every file old or new, whole, and no aside file left once swept.
int CountNew(const TempFolder& folder)
{
    int fresh = 0;
    for (const std::string& name : kBatchNames) {
        std::string bytes = folder.Read(name);
        // A non-fatal check, so the other files are still looked at. The message gives the size,
        // which is enough to tell an empty or cut file from a whole one.
        EXPECT_TRUE(bytes == OldBytes(name) || bytes == NewBytes(name)) << name << ": " << bytes.size() << " bytes";
        fresh += bytes == NewBytes(name) ? 1 : 0;
    }
    return fresh;
}

} // namespace

TEST(PlatFileBatch, CommitPlacesEveryFileAndDropsTheDeleted)
{
    TempFolder folder;
    WriteOldSet(folder);
    folder.Write("gone.wat", "old edge");
    // Declared outside the block because the callback holds a reference to it. It is read after
    // the batch is destroyed, so the end of a committed batch must not report a failure over the
    // true.
    bool after = false;
    {
        plat::FileBatch batch;
        for (const std::string& name : kBatchNames)
            ASSERT_TRUE(plat::ReplaceFileBytes(batch.Add(folder.Path(name).c_str()).c_str(), NewBytes(name),
                                               plat::Durability::Cache));
        batch.DeleteAtCommit(folder.Path("gone.wat").c_str());
        batch.AfterCommit([&](bool placed) { after = placed; });
        // Nothing is in place before the commit.
        EXPECT_EQ(CountNew(folder), 0);
        ASSERT_TRUE(batch.Commit());
        EXPECT_TRUE(batch.IsEmpty());
    }
    EXPECT_TRUE(after);
    EXPECT_EQ(CountNew(folder), 3);
    EXPECT_EQ(folder.Read("gone.wat"), "<missing>");
    EXPECT_EQ(plat::RemoveAsideFiles(folder.Path().c_str()), 0);
}

TEST(PlatFileBatch, ABatchDroppedOrAbandonedKeepsTheOldFilesAndLeavesNoAsideFile)
{
    TempFolder folder;
    WriteOldSet(folder);
    for (bool abandon : { false, true }) {
        // Starts as true, so the check below passes only if the callback ran and was told false.
        bool placed = true;
        {
            plat::FileBatch batch;
            for (const std::string& name : kBatchNames)
                ASSERT_TRUE(plat::ReplaceFileBytes(batch.Add(folder.Path(name).c_str()).c_str(), NewBytes(name)));
            batch.AfterCommit([&](bool ok) { placed = ok; });
            // In the first round nothing is called, and the end of the block alone must have the
            // effect of Abandon.
            if (abandon)
                batch.Abandon();
        }
        EXPECT_FALSE(placed);
        EXPECT_EQ(CountNew(folder), 0);
        EXPECT_EQ(plat::RemoveAsideFiles(folder.Path().c_str()), 0);
    }
}

TEST(PlatFileBatch, AFailedRenameKeepsTheRestOldAndTellsTheSystemReason)
{
    TempFolder folder;
    WriteOldSet(folder);
    // Installed after the old set is written, so the numbered renames are those of the save.
    FaultyFilesScope faulty;
    // Renames count from 1: a.ter goes into place, b.ter fails, and level is never placed. That
    // leaves one new file.
    faulty->faults.failRenameAt = 2;
    faulty->faults.errorCode = EACCES;
    EXPECT_FALSE(SaveBatch(folder));
    // SaveBatch has already destroyed its batch here, so the reason must survive the removal of
    // the aside files.
    EXPECT_EQ(plat::LastError(), EACCES);
    EXPECT_EQ(folder.Read("a.ter"), NewBytes("a.ter"));
    EXPECT_EQ(CountNew(folder), 1);
    EXPECT_EQ(plat::RemoveAsideFiles(folder.Path().c_str()), 0);
}

// A kill at any write or rename of the save: the next start finds each file
// old or new, whole, the whole old set while no rename was made, and its
// aside files are swept.
TEST(PlatFileBatch, AStopAtAnyWriteOrRenameLeavesEveryFileOldOrNewWhole)
{
    struct Stop {
        int64_t write, rename;
        int newFiles;
    };
    // A 0 means no stop of that kind. Stopping at write 1 or 3 comes before any rename, so no file
    // is new; stopping at rename 3 comes after two were made, so two are.
    for (Stop stop : { Stop { 1, 0, 0 }, Stop { 3, 0, 0 }, Stop { 0, 1, 0 }, Stop { 0, 2, 1 }, Stop { 0, 3, 2 } }) {
        TempFolder folder;
        WriteOldSet(folder);
        // EXPECT_EXIT runs this in a child process, so the faulty layer and the stop stay there,
        // and the parent looks at the folder through its own layer.
        auto saveAndStop = [&]() {
            FaultyFilesScope faulty;
            faulty->faults.stopWriteAt = stop.write;
            faulty->faults.stopRenameAt = stop.rename;
            (void)SaveBatch(folder);
            // Reached only if the chosen stop never came; the child then ends with 0 instead of
            // the stop code.
            EndDeathTestChild(0);
        };
        EXPECT_EXIT(saveAndStop(), ::testing::ExitedWithCode(plat::FaultyFiles::kStopExitCode), "");
        EXPECT_EQ(CountNew(folder), stop.newFiles) << "write " << stop.write << " rename " << stop.rename;
        // How many aside files remain depends on where the child stopped, so the number is not
        // checked, only that no .tmp file is left afterwards.
        plat::RemoveAsideFiles(folder.Path().c_str());
        EXPECT_EQ(plat::Files().List((folder.Path() + "/*.tmp").c_str(), true, false).size(), 0U);
    }
}

TEST(PlatFileBatch, AFullFolderFailsTheReplaceWithNoSpaceAndKeepsTheOldFile)
{
    TempFolder folder;
    SmallFullFolder full(folder.Path("full"), 64 * 1024);
    std::string path = full.Path() + "/settings.ini";
    ASSERT_TRUE(plat::ReplaceFileBytes(path.c_str(), "old=1\r\n"));
    // Four times the 64 KB the folder holds, so the write must run out of room, while the 7 old
    // bytes fitted.
    std::string big(256 * 1024, 'x');
    EXPECT_FALSE(plat::ReplaceFileBytes(path.c_str(), big));
    EXPECT_EQ(plat::ErrorMessage(plat::LastError()), "No space left on device") << (full.Real() ? "tmpfs" : "layer");
    EXPECT_EQ(folder.Read("full/settings.ini"), "old=1\r\n");
    // The aside name is the path with .tmp added. Left behind, it would go on using up the space
    // that ran out.
    EXPECT_EQ(folder.Read("full/settings.ini.tmp"), "<missing>");
    // The same call with the same bytes now succeeds, so the failed attempt left nothing that
    // blocks a retry.
    full.FreeSpace();
    EXPECT_TRUE(plat::ReplaceFileBytes(path.c_str(), big));
    EXPECT_EQ(folder.Read("full/settings.ini").size(), big.size());
}
