/*
 * Checks the file helpers against real files in a temporary folder: byte scrambling, loading and
 * saving whole files, the scrambled twins of text files, and the search for a file by name. A
 * typical test writes its input through TempFolder, calls a helper, and compares the return value,
 * the output argument and the bytes on disk. Several output arguments start out as "old" or
 * "kept", which shows whether a helper filled, emptied or left them alone. Two tests change state
 * of the whole process, the installed file layer and the current folder, and put it back before
 * they check their results.
 */
#include "KFileHelpers.h"

#include "KFileArchive.h"
#include "PlatFiles.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Takes its argument by value because ScrambleBytes works in place; the caller's bytes stay
// unchanged for the comparison.
Bytes Scrambled(Bytes bytes)
{
    ScrambleBytes(bytes.data(), int32_t(bytes.size()));
    return bytes;
}

// Uses the array's count rather than a terminator, so NUL bytes in the content take part in
// comparisons.
std::string Text(const KArray<uint8_t>& bytes)
{
    return std::string(reinterpret_cast<const char*>(bytes.Data()), size_t(bytes.Count()));
}

} // namespace

// In a group of four, byte 0 changes places with byte 2 and byte 1 with byte 3: 1, 2, 3, 4 becomes
// 3, 4, 1, 2 and then FC, FB, FE, FD. A shorter tail swaps just the pairs it holds, so of three
// bytes the middle one stays put, and one or two bytes are merely complemented.
TEST(ScrambleBytes, SwapsPairsInGroupsOfFourThenComplements)
{
    struct Case {
        Bytes plain;
        Bytes scrambled;
    } cases[] = {
        { {}, {} },
        { { 0x41 }, { 0xBE } },
        { { 1, 2 }, { 0xFE, 0xFD } },
        { { 1, 2, 3 }, { 0xFC, 0xFD, 0xFE } },
        { { 1, 2, 3, 4 }, { 0xFC, 0xFB, 0xFE, 0xFD } },
        { { 1, 2, 3, 4, 5, 6 }, { 0xFC, 0xFB, 0xFE, 0xFD, 0xFA, 0xF9 } },
        { { 1, 2, 3, 4, 5, 6, 7 }, { 0xFC, 0xFB, 0xFE, 0xFD, 0xF8, 0xF9, 0xFA } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Scrambled(c.plain), c.scrambled) << c.plain.size();
}

TEST(ScrambleBytes, IsItsOwnInverse)
{
    // Lengths 0 to 23 put tails of zero to three bytes behind zero to five whole groups.
    for (size_t length = 0; length < 24; ++length) {
        Bytes bytes;
        // As 37 is odd, the bytes of one run differ from each other even after the cut to eight
        // bits, so a misplaced byte shows.
        for (size_t i = 0; i < length; ++i)
            bytes.push_back(uint8_t(i * 37 + 11));
        EXPECT_EQ(Scrambled(Scrambled(bytes)), bytes) << length;
    }
}

TEST(WholeFiles, TextAndBytesRoundTripExactly)
{
    TempFolder folder;
    // The explicit count is needed because the literal holds a NUL after "with"; without it the
    // string would end at 10 bytes.
    std::string content("line\r\nwith\0nul\n\xC4\xE3", 17);
    KString text(content.data(), int32_t(content.size()));
    ASSERT_TRUE(SaveTextFile(folder.Path("t.txt").c_str(), text));
    EXPECT_EQ(folder.Read("t.txt"), content);

    KString read("old");
    ASSERT_TRUE(ReadTextFile(folder.Path("t.txt").c_str(), read));
    EXPECT_EQ(read.Length(), 17);
    EXPECT_EQ(std::string(read.Text(), 17), content);
    EXPECT_EQ(strlen(read.Text()), 10u);   // as a C text it stops at the NUL

    for (bool buffered : { false, true }) {
        KArray<uint8_t> bytes;
        // A byte left from earlier use proves that loading replaces the array's content instead of
        // appending to it.
        bytes.Push(99);
        ASSERT_TRUE(LoadFileBytes(folder.Path("t.txt").c_str(), bytes, buffered));
        EXPECT_EQ(Text(bytes), content);
        ASSERT_TRUE(SaveFileBytes(folder.Path("b.bin").c_str(), bytes));
        EXPECT_EQ(folder.Read("b.bin"), content);
    }
}

// An empty file is a success that clears the output, while a missing file is a failure that leaves
// the output as it was.
TEST(WholeFiles, EmptyAndMissingFiles)
{
    TempFolder folder;
    folder.Write("empty.txt", "");
    KString text("old");
    ASSERT_TRUE(ReadTextFile(folder.Path("empty.txt").c_str(), text));
    EXPECT_EQ(text.Length(), 0);
    KArray<uint8_t> bytes;
    bytes.Push(1);
    ASSERT_TRUE(LoadFileBytes(folder.Path("empty.txt").c_str(), bytes, true));
    EXPECT_EQ(bytes.Count(), 0);

    text = "kept";
    bytes.Push(7);
    EXPECT_FALSE(ReadTextFile(folder.Path("missing.txt").c_str(), text));
    EXPECT_FALSE(LoadFileBytes(folder.Path("missing.txt").c_str(), bytes, false));
    EXPECT_STREQ(text.Text(), "kept");
    EXPECT_EQ(bytes.Count(), 1);

    // The parent folders do not exist, and saving reports failure instead of creating them.
    EXPECT_FALSE(SaveTextFile(folder.Path("no/such/folder.txt").c_str(), KString("x")));
    EXPECT_FALSE(SaveFileBytes(folder.Path("no/such/folder.bin").c_str(), bytes));
}

TEST(WholeFiles, SavingReplacesTheWholeContentEvenOfAReadOnlyFile)
{
    TempFolder folder;
    // The old content is longer than the new, so a save that did not truncate would leave its tail
    // behind "new".
    folder.Write("r.txt", "a much longer old content");
    std::filesystem::permissions(folder.Path("r.txt"), std::filesystem::perms::owner_read);
    ASSERT_TRUE(SaveTextFile(folder.Path("r.txt").c_str(), KString("new")));
    EXPECT_EQ(folder.Read("r.txt"), "new");
    KString empty;
    ASSERT_TRUE(SaveTextFile(folder.Path("r.txt").c_str(), empty));
    EXPECT_EQ(folder.Read("r.txt"), "");
}

TEST(ScrambledFiles, EmptyTextWritesNothing)
{
    TempFolder folder;
    folder.Write("s.ela", "existing");
    // The refusal has to come before the file is opened for writing, or the existing content would
    // already be lost.
    EXPECT_FALSE(SaveScrambledFile(folder.Path("s.ela").c_str(), KString()));
    EXPECT_FALSE(SaveScrambledText(folder.Path("s.ela").c_str(), KString()));
    EXPECT_EQ(folder.Read("s.ela"), "existing");
}

TEST(ScrambledFiles, BothWritersStoreTheScrambledBytes)
{
    TempFolder folder;
    // Five bytes make one whole group and a tail of one, so the last byte 05 is complemented to FA
    // without moving.
    KString text("\x01\x02\x03\x04\x05");
    ASSERT_TRUE(SaveScrambledFile(folder.Path("a.ela").c_str(), text));
    ASSERT_TRUE(SaveScrambledText(folder.Path("b.ecf").c_str(), text));
    EXPECT_EQ(folder.Read("a.ela"), "\xFC\xFB\xFE\xFD\xFA");
    EXPECT_EQ(folder.Read("b.ecf"), "\xFC\xFB\xFE\xFD\xFA");
}

// The cut is made at the first point of the file name, so "name.tar.gz" loses both extensions. A
// point in a folder name does not count, nor does one that begins the file name: ".hidden" keeps
// its name and gains the extension.
TEST(ScrambledFiles, TwinPathReplacesTheFileNamesExtension)
{
    struct Case {
        const char* path;
        const char* twin;
    } cases[] = {
        { "a\\b\\name.txt", "a\\b\\name.ela" },
        { "name.txt", "name.ela" },
        { "name.tar.gz", "name.ela" },
        { ".\\name.txt", ".\\name.ela" },
        { "ui.v2\\name", "ui.v2\\name.ela" },     // no point in the file name
        { "name", "name.ela" },
        { ".hidden", ".hidden.ela" },
    };
    for (const Case& c : cases)
        EXPECT_STREQ(ScrambledPath(c.path, ".ela").Text(), c.twin) << c.path;
}

// The first load reads the plain file and leaves a scrambled twin beside it; the second takes its
// text from the twin. An edit to the plain file is therefore not seen while a twin exists.
TEST(ScrambledFiles, LoadWritesTheTwinOnceThenReadsIt)
{
    TempFolder folder;
    folder.Write("a/b/name.txt", "plain text\r\n");
    std::string path = folder.Path() + "\\a\\b\\name.txt";

    KString text;
    ASSERT_TRUE(LoadScrambledFile(path.c_str(), ".ela", text));
    EXPECT_STREQ(text.Text(), "plain text\r\n");
    std::string twin = folder.Read("a/b/name.ela");
    ASSERT_EQ(twin.size(), 12u);
    EXPECT_EQ(twin.substr(0, 4), "\x9E\x96\x8F\x93");   // "plai" swapped and complemented

    // The twin wins from now on, whatever the plain file says.
    folder.Write("a/b/name.txt", "changed");
    KString again;
    ASSERT_TRUE(LoadScrambledFile(path.c_str(), ".ela", again));
    EXPECT_STREQ(again.Text(), "plain text\r\n");

    KString untouched("kept");
    EXPECT_FALSE(LoadScrambledFile((folder.Path() + "\\missing.txt").c_str(), ".ela", untouched));
    EXPECT_STREQ(untouched.Text(), "kept");
}

// The text is replaced by the empty content although the call returns false, so a false result
// does not mean that the output is untouched.
TEST(ScrambledFiles, EmptyPlainFileIsReadButGivesNoTwin)
{
    TempFolder folder;
    folder.Write("e.txt", "");
    KString text("old");
    EXPECT_FALSE(LoadScrambledFile(folder.Path("e.txt").c_str(), ".ela", text));
    EXPECT_EQ(text.Length(), 0);
    EXPECT_EQ(folder.Read("e.ela"), "<missing>");
}

// Each file holds its own path below root, which tells the opened file from others of the same
// name. Names match in any letter case, the folder found comes back without a trailing backslash,
// and a failed search leaves the output at "old".
TEST(FindFileRecursive, SearchesOwnFilesFirstThenSubFoldersDepthFirst)
{
    TempFolder folder;
    folder.Write("root/a/deep/Deep.TXT", "a/deep/Deep.TXT");
    folder.Write("root/b/deep.txt", "b/deep.txt");
    folder.Write("root/b/only.txt", "b/only.txt");
    folder.Write("root/a/x.txt", "a/x.txt");
    folder.Write("root/X.txt", "X.txt");
    // A folder of the name is no file: the search goes on below it.
    folder.Write("root/folder.txt/inner", "");
    folder.Write("root/b/folder.txt", "b/folder.txt");
    std::string root = folder.Path("root");

    struct Case {
        const char* name;
        bool recursive;
        bool found;
        std::string folder;
        std::string bytes;  // of the file OpenFileRecursive opens
    } cases[] = {
        { "x.txt", true, true, root, "X.txt" },                               // own files before sub-folders
        { "DEEP.txt", true, true, root + "\\a\\deep", "a/deep/Deep.TXT" },  // a before b, depth first
        { "only.txt", true, true, root + "\\b", "b/only.txt" },
        { "folder.txt", true, true, root + "\\b", "b/folder.txt" },
        { "only.txt", false, false, "old", "" },
        { "none.txt", true, false, "old", "" },
        { "*.txt", true, false, "old", "" },                                  // a pattern is no name
    };
    for (const Case& c : cases) {
        KString found("old");
        EXPECT_EQ(FindFileRecursive(root.c_str(), c.name, found, c.recursive), c.found) << c.name;
        EXPECT_STREQ(found.Text(), c.folder.c_str()) << c.name;

        // The search that opens the file finds the same, and opens it.
        KString opened("old");
        // Starts as null, so that after a failed search the check below sees no reader.
        KFileReader* reader = nullptr;
        EXPECT_EQ(OpenFileRecursive(root.c_str(), c.name, opened, c.recursive, true, reader), c.found) << c.name;
        EXPECT_STREQ(opened.Text(), c.folder.c_str()) << c.name;
        // The caller owns the reader that was opened; the unique_ptr deletes it at the end of the
        // round.
        std::unique_ptr<KFileReader> file(reader);
        ASSERT_EQ(file != nullptr, c.found) << c.name;
        if (!file)
            continue;
        std::string bytes(size_t(file->TotalSize()), '\0');
        file->Serialize(bytes.data(), int32_t(bytes.size()));
        EXPECT_EQ(bytes, c.bytes) << c.name;
    }
}

TEST(FindFileRecursive, AFileFoundThatCannotBeOpenedIsFoundWithoutAReader)
{
    TempFolder folder;
    folder.Write("root/sub/Locked.txt", "locked");
    std::string root = folder.Path("root");
    auto faulty = std::make_unique<plat::FaultyFiles>();
    // The fault is given in lower case while the file is "Locked.txt", so the match must not
    // depend on letter case.
    faulty->faults.unopenable = "locked.txt";
    // InstallFiles returns the layer it replaces, which is kept here to be put back after the
    // search.
    std::unique_ptr<plat::FileLayer> system = plat::InstallFiles(std::move(faulty));
    KString found("old");
    KFileReader* reader = nullptr;
    bool searched = OpenFileRecursive(root.c_str(), "locked.txt", found, true, false, reader);
    plat::InstallFiles(std::move(system));

    // As FindFileRecursive finds it, then the open fails.
    EXPECT_TRUE(searched);
    EXPECT_STREQ(found.Text(), (root + "\\sub").c_str());
    EXPECT_EQ(reader, nullptr);
}

// With an empty folder the results are relative and get no leading backslash: "" for the current
// folder itself and "sub" for the one below it.
TEST(FindFileRecursive, EmptyFolderSearchesTheCurrentFolder)
{
    TempFolder folder;
    folder.Write("here.txt", "");
    folder.Write("sub/inner.txt", "");
    std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.Path());
    KString found("old");
    bool here = FindFileRecursive("", "HERE.txt", found, true);
    // Copied at once, because the next search writes to the same KString.
    std::string hereFolder = found.Text();
    bool inner = FindFileRecursive("", "inner.txt", found, true);
    std::string innerFolder = found.Text();
    std::filesystem::current_path(previous);

    EXPECT_TRUE(here);
    EXPECT_EQ(hereFolder, "");
    EXPECT_TRUE(inner);
    EXPECT_EQ(innerFolder, "sub");
}
