/*
 * Checks the path helpers and the file layer against real files on disk. The fixture gives each
 * test its own folder, and its Write and ReadBack use the standard library, so the layer is not
 * judged by its own answers. Path gives a name exactly as on disk, while EnginePath gives it with
 * backslashes, often in another case, for the layer to resolve. The checks that no second file
 * appeared under another case need a file system that tells case apart. Faults are set on local
 * FaultyFiles objects, which leaves the layer behind plat::Files() alone.
 */
#include "PlatFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A fresh temporary folder per test, removed afterwards.
class PlatFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name keep test runs going on at the same time out of each
        // other's folders.
        m_root = fs::temp_directory_path() /
                 ("plat-files-" + std::to_string(getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids come round again, so a killed run may have left a folder of this very name.
        fs::remove_all(m_root);
        fs::create_directories(m_root);
    }
    void TearDown() override { fs::remove_all(m_root); }

    // An empty argument gives the root with a slash at its end, which the free space checks use.
    std::string Path(const std::string& relative) const { return (m_root / relative).string(); }
    // The same path in the engine's form: backslashes after the root.
    std::string EnginePath(std::string relative) const
    {
        // Only the relative part is changed: Data/a.txt becomes the root, a backslash and
        // Data\a.txt. The root keeps its slashes, so the layer gets both kinds in one path.
        for (char& c : relative)
            if (c == '/')
                c = '\\';
        return m_root.string() + "\\" + relative;
    }
    void Write(const std::string& relative, const std::string& bytes) const
    {
        fs::create_directories(fs::path(Path(relative)).parent_path());
        // The unnamed stream is closed at the end of the statement, so the bytes are in the file
        // before the caller goes on. An existing file is emptied first.
        std::ofstream(Path(relative), std::ios::binary) << bytes;
    }
    std::string ReadBack(const std::string& relative) const
    {
        // A missing file reads as an empty string, so a test that must tell missing from empty
        // asks fs::exists as well.
        std::ifstream in(Path(relative), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path m_root;
};

} // namespace

// The conversion has to step by character and not by byte: in the second string the backslashes
// next to a and b are separators, but the 0x5C after 0xB1 must come through unchanged.
TEST(PlatPaths, BackslashesBecomeSlashesButGbkSecondBytesStay)
{
    EXPECT_EQ(plat::ToSystemPath("Packages\\Level\\a.pkg"), "Packages/Level/a.pkg");
    // 0xB1 0x5C is one GBK character whose second byte looks like a backslash.
    EXPECT_EQ(plat::ToSystemPath("a\\\xB1\x5C\\b"), "a/\xB1\x5C/b");
    // Null is accepted and gives an empty path.
    EXPECT_EQ(plat::ToSystemPath(nullptr), "");
}

TEST(PlatPaths, WildcardsIgnoreCaseLikeTheOriginal)
{
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    // Some rows differ from a plain wildcard match: *.* also takes a name without a dot, and *.
    // takes only names without an extension. A question mark stands for exactly one character, so
    // a?c does not match ac.
    const Case cases[] = {
        { "*", "anything.txt", true },     { "*.*", "noextension", true },
        { "*.ZTX", "grass.ztx", true },    { "*.ztx", "grass.ztxx", false },
        { "a?c", "ABC", true },            { "a?c", "ac", false },
        { "*.", "readme", true },          { "*.", "readme.txt", false },
        { "Level", "level", true },        { "*a*b", "xxaYYb", true },
        { "\xB1\x41*", "\xB1\x61", false }, // GBK second byte 'A' is not a letter
    };
    for (const Case& c : cases)
        EXPECT_EQ(plat::MatchWildcard(c.pattern, c.name), c.matches) << c.pattern << " ~ " << c.name;
}

TEST(PlatPaths, FolderAndBaseNameOfProgramPaths)
{
    struct Case {
        const char* path;
        const char* folder;
        const char* baseName;
    };
    // The folder keeps its last separator, of either kind, so a file name can be added directly;
    // without a folder it is empty. The base name ends at the first dot, not the last:
    // client.old.exe gives client.
    const Case cases[] = {
        { "C:\\Game\\client.exe", "C:\\Game\\", "client" },
        { "C:\\Game\\client.old.exe", "C:\\Game\\", "client" },
        { "/opt/game/client.old", "/opt/game/", "client" },
        { "client.exe", "", "client" },
        { "C:/mixed\\dir/Talvor", "C:/mixed\\dir/", "Talvor" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(plat::FolderOfPath(c.path), c.folder) << c.path;
        EXPECT_EQ(plat::BaseNameOfPath(c.path), c.baseName) << c.path;
    }
}

TEST_F(PlatFiles, MixedCaseTreeIsReachedThroughABackslashPath)
{
    Write("Data/Textures/Grass.ZTX", "grass");
    plat::FileLayer& files = plat::Files();
    // Both folders and the file differ in case from the disk, so each part of the path has to be
    // looked up, not just the last.
    plat::FileHandle file = files.Open(EnginePath("data/TEXTURES/grass.ztx").c_str(), plat::FileOpen::Read);
    ASSERT_TRUE(file);
    char bytes[8] = {};
    // Eight bytes are asked for and five exist, so the short count marks the end of the file. The
    // zeroed buffer ends the string for the next check.
    EXPECT_EQ(files.Read(file, bytes, 8), 5);
    EXPECT_STREQ(bytes, "grass");
    files.Close(file);
    // The resolved path carries the names as they stand on disk, not as they were asked for.
    EXPECT_EQ(plat::ResolvePath(EnginePath("DATA\\textures\\GRASS.ztx").c_str()), Path("Data/Textures/Grass.ZTX"));
    EXPECT_EQ(files.Kind(EnginePath("dAtA").c_str()), plat::PathKind::Folder);
    EXPECT_EQ(files.Kind(EnginePath("data\\missing").c_str()), plat::PathKind::Missing);
}

TEST_F(PlatFiles, CreatingReusesAnExistingNameInAnotherCase)
{
    Write("Config/Client.INI", "old");
    plat::FileLayer& files = plat::Files();
    // The existing file must be found and emptied. Creating the name as given would leave
    // Client.INI and client.ini side by side, with the old bytes still in the first.
    plat::FileHandle file = files.Open(EnginePath("config\\client.ini").c_str(), plat::FileOpen::CreateAlways);
    ASSERT_TRUE(file);
    EXPECT_EQ(files.Write(file, "new!", 4), 4);
    files.Close(file);
    EXPECT_EQ(ReadBack("Config/Client.INI"), "new!");
    EXPECT_FALSE(fs::exists(Path("Config/client.ini")));
    // A missing file in an existing folder of another case lands in that folder.
    file = files.Open(EnginePath("CONFIG\\fresh.txt").c_str(), plat::FileOpen::CreateNew);
    ASSERT_TRUE(file);
    files.Close(file);
    EXPECT_TRUE(fs::exists(Path("Config/fresh.txt")));
}

TEST_F(PlatFiles, MissingNamesAreLookedUpInTheFolderTheyWouldBeIn)
{
    Write("Config/Client.INI", "old");
    Write("Config/Sub/Deep.txt", "deep");
    struct Case {
        const char* given;
        const char* resolved;
    };
    // Resolving never fails: what is found takes its name from the disk and the rest stays as
    // given. A slash at the end is kept, and a .. is passed through instead of being folded away.
    const Case cases[] = {
        { "Config/client.ini", "Config/Client.INI" },       // the folder as named, the file in another case
        { "config/CLIENT.ini", "Config/Client.INI" },       // both in another case
        { "Config/fresh.txt", "Config/fresh.txt" },         // nothing of that name
        { "CONFIG/fresh.txt", "Config/fresh.txt" },
        { "Config/sub/deep.TXT", "Config/Sub/Deep.txt" },
        { "Config/None/x.txt", "Config/None/x.txt" },       // no such folder: the rest as given
        { "Config/sub/", "Config/Sub/" },
        { "Config/Sub/..", "Config/Sub/.." },
    };
    for (const Case& c : cases)
        EXPECT_EQ(plat::ResolvePath(EnginePath(c.given).c_str()), Path(c.resolved)) << c.given;
}

TEST_F(PlatFiles, CreatingWritableEmptiesAReadOnlyFileAndMakesItWritable)
{
    Write("Saves/Slot.dat", "old bytes");
    // Without write permission an ordinary open for writing is refused for a normal user, so
    // CreateWritable has to deal with the mode itself.
    chmod(Path("Saves/Slot.dat").c_str(), 0444);
    plat::FileLayer& files = plat::Files();
    plat::FileHandle file = files.Open(EnginePath("saves/slot.DAT").c_str(), plat::FileOpen::CreateWritable);
    ASSERT_TRUE(file);
    // Checked before anything is written: the old 9 bytes must go at the open. Otherwise the 3 new
    // bytes would leave the tail of the old ones behind them.
    EXPECT_EQ(files.Size(file), 0);
    EXPECT_EQ(files.Write(file, "new", 3), 3);
    files.Close(file);
    EXPECT_EQ(ReadBack("Saves/Slot.dat"), "new");
    struct stat info;
    ASSERT_EQ(stat(Path("Saves/Slot.dat").c_str(), &info), 0);
    // The mode bit is read directly, because access() would also say yes to root on a read-only
    // file.
    EXPECT_NE(info.st_mode & S_IWUSR, 0u);
    EXPECT_FALSE(fs::exists(Path("Saves/slot.DAT")));

    // With no file of that name, the same mode simply creates one.
    file = files.Open(EnginePath("Saves/fresh.dat").c_str(), plat::FileOpen::CreateWritable);
    ASSERT_TRUE(file);
    files.Close(file);
    EXPECT_TRUE(fs::exists(Path("Saves/fresh.dat")));
}

TEST_F(PlatFiles, OpenModes)
{
    plat::FileLayer& files = plat::Files();
    std::string path = Path("f.bin");
    EXPECT_FALSE(files.Open(path.c_str(), plat::FileOpen::Read));
    // The reason is read right after the failed call, before another call can change it.
    EXPECT_EQ(plat::LastError(), ENOENT);

    plat::FileHandle file = files.Open(path.c_str(), plat::FileOpen::OpenAppend);   // creates
    ASSERT_TRUE(file);
    EXPECT_EQ(files.Write(file, "abc", 3), 3);
    files.Close(file);
    file = files.Open(path.c_str(), plat::FileOpen::OpenAppend);
    // Opening to append puts the pointer at the end at once, so Tell gives 3 before any write.
    EXPECT_EQ(files.Tell(file), 3);
    EXPECT_EQ(files.Write(file, "de", 2), 2);
    // With the system's O_APPEND each write would go to the end and give abcdeA. Here the A lands
    // on the first byte, giving Abcde, so the mode must only set the starting position.
    EXPECT_TRUE(files.Seek(file, 0));    // the pointer still moves in append mode
    EXPECT_EQ(files.Write(file, "A", 1), 1);
    files.Close(file);
    EXPECT_EQ(ReadBack("f.bin"), "Abcde");

    // CreateNew never opens an existing file, so a caller can use it to claim a name.
    EXPECT_FALSE(files.Open(path.c_str(), plat::FileOpen::CreateNew));
    EXPECT_EQ(plat::LastError(), EEXIST);

    file = files.Open(path.c_str(), plat::FileOpen::CreateAlways);
    EXPECT_EQ(files.Size(file), 0);
    files.Close(file);

    EXPECT_FALSE(files.Open(m_root.string().c_str(), plat::FileOpen::Read));   // a folder is no file
}

TEST_F(PlatFiles, ReadOnlyFileIsClearedThenDeleted)
{
    Write("ro.txt", "x");
    chmod(Path("ro.txt").c_str(), 0444);
    plat::FileLayer& files = plat::Files();
    EXPECT_TRUE(files.ClearReadOnly(EnginePath("RO.TXT").c_str()));
    // access() asks the system about the real name, while the layer was given RO.TXT.
    EXPECT_EQ(access(Path("ro.txt").c_str(), W_OK), 0);
    EXPECT_TRUE(files.Delete(EnginePath("Ro.txt").c_str()));
    EXPECT_FALSE(fs::exists(Path("ro.txt")));
    // Deleting a file that is already gone counts as a failure, not as done.
    EXPECT_FALSE(files.Delete(Path("ro.txt").c_str()));
}

TEST_F(PlatFiles, RenameReplacesAndMakeDirectoryIsOneLevel)
{
    Write("new.tmp", "new");
    Write("Pkg.dat", "old");
    plat::FileLayer& files = plat::Files();
    // Both names are in the wrong case. The target must resolve to Pkg.dat for the rename to
    // replace it; otherwise a second file, pkg.DAT, would appear and Pkg.dat would stay old.
    EXPECT_TRUE(files.Rename(EnginePath("NEW.tmp").c_str(), EnginePath("pkg.DAT").c_str()));
    EXPECT_EQ(ReadBack("Pkg.dat"), "new");

    // A folder that already exists counts as success, in whatever case, but a file of that name
    // does not. Parents are not created along the way.
    EXPECT_TRUE(files.MakeDirectory(EnginePath("Shot").c_str()));
    EXPECT_TRUE(files.MakeDirectory(EnginePath("shot").c_str()));   // exists in another case
    EXPECT_FALSE(files.MakeDirectory(EnginePath("a\\b").c_str()));  // parent missing
    EXPECT_FALSE(files.MakeDirectory(EnginePath("Pkg.dat").c_str())); // a file of that name
}

TEST_F(PlatFiles, ListingFollowsFlagsAndPatterns)
{
    Write("Packages/b.pkg", "");
    Write("Packages/A.PKG", "");
    Write("Packages/readme", "");
    Write("Packages/Level/x.pkg", "");
    fs::create_directories(Path("Packages/StaticMesh"));
    plat::FileLayer& files = plat::Files();
    std::string all = EnginePath("packages\\*");
    using Names = std::vector<std::string>;
    // The first flag asks for files, the second for folders. Names come back sorted by byte value,
    // files and folders mixed, so capitals stand before small letters: StaticMesh comes before
    // b.pkg. The entries . and .. are not among them.
    EXPECT_EQ(files.List(all.c_str(), true, true), (Names { "A.PKG", "Level", "StaticMesh", "b.pkg", "readme" }));
    EXPECT_EQ(files.List(all.c_str(), true, false), (Names { "A.PKG", "b.pkg", "readme" }));
    EXPECT_EQ(files.List(all.c_str(), false, true), (Names { "Level", "StaticMesh" }));
    EXPECT_EQ(files.List(all.c_str(), false, false), Names {});
    // The pattern ignores case, so A.PKG is found too, and only the folder itself is searched:
    // x.pkg in Level is not listed.
    EXPECT_EQ(files.List(EnginePath("Packages\\*.pkg").c_str(), true, true), (Names { "A.PKG", "b.pkg" }));
    // A pattern without wildcards serves as a lookup, and the answer is the name as on disk.
    EXPECT_EQ(files.List(EnginePath("PACKAGES\\LEVEL\\X.PKG").c_str(), true, false), (Names { "x.pkg" }));
    EXPECT_EQ(files.List(EnginePath("Packages\\*.none").c_str(), true, true), Names {});
    EXPECT_EQ(files.List(EnginePath("NoSuchFolder\\*").c_str(), true, true), Names {});
    // A path ending in a separator has an empty pattern, which matches nothing rather than
    // everything.
    EXPECT_EQ(files.List(EnginePath("Packages\\").c_str(), true, true), Names {});
}

TEST_F(PlatFiles, AViewHoldsTheFileBytesAndKeepsItsOwnWrites)
{
    Write("view.bin", "package bytes");
    plat::FileLayer& files = plat::Files();
    plat::FileHandle file = files.Open(Path("view.bin").c_str(), plat::FileOpen::Read);
    ASSERT_TRUE(file);
    // More than the file holds, or nothing, gives no view.
    EXPECT_EQ(files.ViewFile(file, 14), nullptr);
    EXPECT_EQ(files.ViewFile(file, 0), nullptr);
    // The size is exactly that of the file, 13 bytes; the 14 above was refused. The handle is
    // closed before the view is used, so a view must not depend on it.
    auto* view = static_cast<char*>(files.ViewFile(file, 13));
    files.Close(file);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(std::string(view, 13), "package bytes");
    // The file was opened only for reading, yet the view can be written to: the change belongs to
    // the view alone.
    view[0] = 'P';
    // A file put in its place, as saves do, leaves the view as it was.
    Write("view.new", "other");
    // The rename gives the name to another file. The view still has to show the first file's bytes
    // together with its own capital P.
    fs::rename(Path("view.new"), Path("view.bin"));
    EXPECT_EQ(std::string(view, 13), "Package bytes");
    // The release takes the same size that the view was made with.
    plat::ReleaseFileView(view, 13);
    EXPECT_EQ(ReadBack("view.bin"), "other");

    // Where faults are injected, reads carry them: no view.
    plat::FaultyFiles faulty;
    file = faulty.Open(Path("view.bin").c_str(), plat::FileOpen::Read);
    EXPECT_EQ(faulty.ViewFile(file, 5), nullptr);
    faulty.Close(file);
}

TEST_F(PlatFiles, PositionedReadsLeaveTheFilePointerAlone)
{
    Write("at.bin", "0123456789");
    plat::FileLayer& files = plat::Files();
    plat::FileHandle file = files.Open(Path("at.bin").c_str(), plat::FileOpen::Read);
    ASSERT_TRUE(file);
    // Moves the pointer off 0, so that a positioned read that resets it or moves it on shows up in
    // the Tell below.
    ASSERT_TRUE(files.Seek(file, 2));
    char bytes[8] = {};
    // The arguments are the count and then the offset: 3 bytes from offset 6 are 678.
    EXPECT_EQ(files.ReadAt(file, bytes, 3, 6), 3);
    EXPECT_EQ(std::string(bytes, 3), "678");
    // Short at the end; nothing past it.
    EXPECT_EQ(files.ReadAt(file, bytes, 8, 7), 3);
    // Offset 10 is just past the last of the 10 bytes: that is the end of the file, with 0 bytes
    // read, not an error. A negative offset gives -1.
    EXPECT_EQ(files.ReadAt(file, bytes, 4, 10), 0);
    EXPECT_EQ(files.ReadAt(file, bytes, 4, -1), -1);
    EXPECT_EQ(files.Tell(file), 2);
    // An ordinary read goes on from offset 2, as if the positioned reads had not taken place.
    EXPECT_EQ(files.Read(file, bytes, 2), 2);
    EXPECT_EQ(std::string(bytes, 2), "23");
    files.Close(file);
    // An empty handle is answered with -1 as well.
    EXPECT_EQ(files.ReadAt(plat::FileHandle {}, bytes, 1, 0), -1);

    // Where faults are injected, reads carry them: none positioned.
    plat::FaultyFiles faulty;
    file = faulty.Open(Path("at.bin").c_str(), plat::FileOpen::Read);
    EXPECT_EQ(faulty.ReadAt(file, bytes, 1, 0), -1);
    faulty.Close(file);
}

TEST_F(PlatFiles, FaultyLayerInjectsShortWritesReadsAndSeeks)
{
    plat::FaultyFiles files;
    // The budget runs across calls: the first write uses 3 of the 5 bytes, so the second can place
    // only 2 of its 4, and the file ends up as abcde.
    files.faults.writeBudget = 5;
    plat::FileHandle file = files.Open(Path("short.bin").c_str(), plat::FileOpen::CreateAlways);
    ASSERT_TRUE(file);
    EXPECT_EQ(files.Write(file, "abc", 3), 3);
    EXPECT_EQ(files.Write(file, "defg", 4), 2);
    // A short write also sets the last error, to the code chosen in the faults.
    EXPECT_EQ(plat::LastError(), files.faults.errorCode);
    files.faults.failSeek = true;
    EXPECT_FALSE(files.Seek(file, 0));
    files.Close(file);

    // The file holds 5 bytes, so the count of 2 comes from the budget and not from the end of the
    // file.
    files.faults.readBudget = 2;
    file = files.Open(Path("short.bin").c_str(), plat::FileOpen::Read);
    char bytes[8];
    EXPECT_EQ(files.Read(file, bytes, 5), 2);
    files.Close(file);

    // Part of the path is enough to name the file that will not open.
    files.faults.unopenable = "short";
    EXPECT_FALSE(files.Open(Path("short.bin").c_str(), plat::FileOpen::Read));
}

TEST_F(PlatFiles, SecondNamesEmptyFoldersFlushesAndFreeSpace)
{
    Write("one.txt", "bytes");
    plat::FileLayer& files = plat::Files();
    // Both names now stand for the same file. The later rename changes only what one.txt refers
    // to, so the old bytes live on under two.txt.
    ASSERT_TRUE(files.Link(Path("one.txt").c_str(), Path("two.txt").c_str()));
    EXPECT_EQ(ReadBack("two.txt"), "bytes");
    // A file put over one name leaves the other as it was.
    Write("new.txt", "other");
    ASSERT_TRUE(files.Rename(Path("new.txt").c_str(), Path("one.txt").c_str()));
    EXPECT_EQ(ReadBack("two.txt"), "bytes");
    // Unlike Rename, Link does not replace an existing name.
    EXPECT_FALSE(files.Link(Path("one.txt").c_str(), Path("two.txt").c_str()));
    EXPECT_EQ(plat::LastError(), EEXIST);

    fs::create_directories(Path("full/inner"));
    EXPECT_FALSE(files.RemoveFolder(Path("full").c_str()));
    EXPECT_EQ(plat::LastError(), ENOTEMPTY);
    // The inner folder is empty, so it can go, and its path is looked up without regard to case.
    EXPECT_TRUE(files.RemoveFolder(Path("FULL/Inner").c_str()));
    EXPECT_FALSE(fs::exists(Path("full/inner")));

    // Durable asks for more than the cache, but must give the same result on disk: the new bytes
    // in place and no aside file.
    ASSERT_TRUE(plat::ReplaceFileBytes(Path("flushed.txt").c_str(), "kept", plat::Durability::Durable));
    EXPECT_EQ(ReadBack("flushed.txt"), "kept");
    EXPECT_FALSE(fs::exists(Path("flushed.txt.tmp")));
    EXPECT_GT(files.FreeSpace(Path("").c_str()), 0);
    // A path whose folder does not exist gives -1, which stays distinct from 0 for a full disk.
    EXPECT_EQ(files.FreeSpace(Path("missing/x").c_str()), -1);
}

// The layer that stops as a killed process would: from the chosen change
// on nothing reaches the disk, while reads go on.
TEST_F(PlatFiles, FaultyLayerStopsAtAChosenChange)
{
    // The numbers on the right count the changes. Creating a file is one of them, closing is not.
    // Results are ignored on purpose, since a stopped or failed step must not keep the later ones
    // from being tried.
    auto run = [&](plat::FaultyFiles& files) {
        plat::FileHandle file = files.Open(Path("a.txt").c_str(), plat::FileOpen::CreateAlways);   // 1
        (void)files.Write(file, "abc", 3);                                                         // 2
        files.Close(file);
        (void)files.Link(Path("a.txt").c_str(), Path("b.txt").c_str());                           // 3
        (void)files.Rename(Path("b.txt").c_str(), Path("c.txt").c_str());                         // 4
        (void)files.MakeDirectory(Path("d").c_str());                                              // 5
        (void)files.RemoveFolder(Path("d").c_str());                                               // 6
        (void)files.Delete(Path("c.txt").c_str());                                                 // 7
    };
    // A run without faults fixes the numbering that the table relies on. If a step is added to the
    // lambda, this count and the rows have to follow.
    plat::FaultyFiles counting;
    run(counting);
    EXPECT_EQ(counting.Changes(), 7);
    EXPECT_EQ(counting.Stopped(), "");

    struct Case {
        // With -1 the fault is off. stopAt blocks the chosen change and all after it; failAt fails
        // that one change and lets the later ones try.
        int64_t stopAt, failAt;
        std::vector<std::string> present;   // afterwards, with their bytes
        std::string stopped;
    };
    // Stopping at 2 leaves a.txt created but empty. Stopping at 4 leaves the link made and not
    // renamed. With failAt 3 there is no b.txt, so the rename has nothing to move and the delete
    // nothing to remove, and a.txt alone remains.
    const Case cases[] = {
        { 1, -1, {}, "open " + Path("a.txt") },
        { 2, -1, { "a.txt=" }, "write" },
        { 4, -1, { "a.txt=abc", "b.txt=abc" }, "rename " + Path("b.txt") + " " + Path("c.txt") },
        { 7, -1, { "a.txt=abc", "c.txt=abc" }, "delete " + Path("c.txt") },
        { -1, 3, { "a.txt=abc" }, "link " + Path("a.txt") + " " + Path("b.txt") },
        { -1, 7, { "a.txt=abc", "c.txt=abc" }, "delete " + Path("c.txt") },
    };
    for (const Case& c : cases) {
        // Puts both numbers into one: stopping at 4 with no failure shows as 399, failing at 3
        // with no stop as -97.
        SCOPED_TRACE(c.stopAt * 100 + c.failAt);
        // The rows share one folder, so the files of the row before must go first, or the list of
        // present files would include them.
        for (const char* name : { "a.txt", "b.txt", "c.txt" })
            fs::remove(Path(name));
        plat::FaultyFiles files;
        files.faults.stopAt = c.stopAt;
        files.faults.failAt = c.failAt;
        files.faults.errorCode = ENOSPC;
        run(files);
        std::vector<std::string> present;
        for (const char* name : { "a.txt", "b.txt", "c.txt" })
            if (fs::exists(Path(name)))
                present.push_back(std::string(name) + "=" + ReadBack(name));
        EXPECT_EQ(present, c.present);
        // rfind from position 0 tests only the beginning, so the text may go on after the expected
        // part.
        EXPECT_EQ(files.Stopped().rfind(c.stopped, 0), 0u) << files.Stopped();
        // Holds in each row: either the stop comes before step 5 makes the folder, or step 6 has
        // removed it again. A row stopping at 6 would leave it behind.
        EXPECT_FALSE(fs::exists(Path("d")));
        // Reads still answer after a stop.
        std::string bytes;
        // The first row stops before a.txt is created, so there is nothing to read.
        if (!c.present.empty()) {
            EXPECT_TRUE(plat::ReadFileBytes(Path("a.txt").c_str(), bytes));
        }
    }

    // These two faults need no counting: links are refused as on a file system without them, and
    // the free space is whatever the test says.
    plat::FaultyFiles files;
    files.faults.noLinks = true;
    files.faults.freeSpace = 1234;
    Write("a.txt", "x");
    EXPECT_FALSE(files.Link(Path("a.txt").c_str(), Path("b.txt").c_str()));
    EXPECT_EQ(plat::LastError(), ENOTSUP);
    EXPECT_EQ(files.FreeSpace(Path("").c_str()), 1234);
}

TEST(PlatModule, FileNameIsTheRunningProgramUnlessSet)
{
    // Depends on the test program being built under the name platform_tests, and on no earlier
    // test having left another name set.
    EXPECT_EQ(plat::BaseNameOfPath(plat::ModuleFileName().c_str()), "platform_tests");
    plat::SetModuleFileName("C:\\Game\\client.exe");
    EXPECT_EQ(plat::ModuleFileName(), "C:\\Game\\client.exe");
    // The name is shared by the whole process. Null drops the set one, so later tests see the
    // running program again.
    plat::SetModuleFileName(nullptr);
    EXPECT_NE(plat::ModuleFileName(), "C:\\Game\\client.exe");
}
