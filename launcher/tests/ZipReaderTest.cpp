/*
 * Tests the reading and unpacking of zip archives and the placing of an unpacked tree over an
 * installed one. Archives are written into a temporary game folder, or taken from the fixtures,
 * then opened, asked for their items and unpacked. The fixture makes that folder the current
 * directory, so relative names in the tests land there. The checks look at result codes and at the
 * files on disk, including those that must not appear or change. The last test does without
 * archives and works on two folder trees.
 */
#include "TempFolder.h"
#include "TestZip.h"
#include "UpdatePlacing.h"
#include "ZipReader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Seconds from 1601, where Windows file times begin, to 1970, where Unix times begin.
constexpr uint64_t kUnixToFileTime = 11644473600ull;

// File times count steps of 100 ns, ten million to the second, so FileTime(1) is
// 116444736010000000.
uint64_t FileTime(uint32_t unixTime)
{
    return (uint64_t(unixTime) + kUnixToFileTime) * 10000000ull;
}

class ZipReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_previous = std::filesystem::current_path();
        std::filesystem::create_directories(m_folder.Path("game"));
        std::filesystem::current_path(m_folder.Path("game"));
    }
    // Must happen before m_folder is destroyed, so that the program does not stay in a folder that
    // is being removed.
    void TearDown() override { std::filesystem::current_path(m_previous); }

    std::string Game(const std::string& name) { return m_folder.Path("game/" + name); }

    TempFolder m_folder;
    std::filesystem::path m_previous;
};

} // namespace

TEST(ZipNames, CleaningKeepsEveryNameBelowTheFolder)
{
    struct Case {
        const char* raw;
        const char* cleaned;
        const char* safe;
    };
    // Cleaning drops everything up to and including the last "..", with its separator, and does
    // not resolve the path: "Data/x/../b.txt" becomes "b.txt", not "Data/b.txt". A ".." at the
    // very end survives cleaning, and SafeRelativePath then answers with an empty path. A "." also
    // passes the cleaning and goes in the second step.
    const Case cases[] = {
        { "C:\\Data\\a.txt", "Data\\a.txt", "Data/a.txt" },
        { "\\Data\\a.txt", "Data\\a.txt", "Data/a.txt" },
        { "//etc/passwd", "etc/passwd", "etc/passwd" },
        { "Data/x/../b.txt", "b.txt", "b.txt" },
        { "Data\\x\\..\\b.txt", "b.txt", "b.txt" },
        { "../../up.txt", "up.txt", "up.txt" },
        { "..\\C:\\..\\a/../b", "b", "b" },
        { "Data/./c.txt", "Data/./c.txt", "Data/c.txt" },
        { "Data/..", "Data/..", "" },
        { "a/b/..", "a/b/..", "" },
        { "", "", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        std::string cleaned = CleanZipName(c.raw);
        EXPECT_EQ(cleaned, c.cleaned);
        EXPECT_EQ(SafeRelativePath(cleaned), c.safe);
    }
}

// Gives each item one peculiarity and checks how the reader describes it; the items left alone
// serve as a baseline.
TEST_F(ZipReaderTest, ListsItemsWithCleanedNamesAttributesAndTimes)
{
    std::vector<TestZipItem> items(12);
    for (size_t i = 0; i < items.size(); ++i) {
        items[i].name = "Data/item" + std::to_string(i) + ".txt";
        items[i].bytes = "item " + std::to_string(i);
    }
    items[0].name = "C:\\Data\\drive.txt";
    items[1].host = 3;
    // The upper 16 bits hold the Unix mode and count because host 3 stands for Unix.
    items[1].external = 0100444u << 16;              // Unix, no owner write
    items[2].extraLocal = UtBlock(1, { 1600000000 }); // only the write time
    // A block of an unknown kind comes first, with a two-byte length and two bytes of content. The
    // reader has to step over it to find the times behind it.
    items[3].extraLocal = "zz" + std::string("\x02\x00", 2) + "ab" + UtBlock(7, { 1, 2, 3 });
    items[4].extraLocal = UtBlock(7, { 1600000000 }); // flags promise three, block holds one
    items[5].host = 3;
    items[5].external = 040755u << 16;
    items[5].name = "Data/sub/";
    ASSERT_TRUE(WriteTestZip("pack.zip", items));

    ZipHandle* zip = OpenZip("pack.zip");
    ASSERT_NE(zip, nullptr);
    ZipEntry entry;
    // Index -1 asks about the archive itself: the entry's index then holds the number of items,
    // and its name is empty.
    ASSERT_EQ(GetZipItem(zip, -1, entry), ZR_OK);
    EXPECT_EQ(entry.index, 12);
    EXPECT_STREQ(entry.name, "");
    EXPECT_EQ(GetZipItem(zip, 12, entry), ZR_ARGS);
    EXPECT_EQ(GetZipItem(zip, -2, entry), ZR_ARGS);
    EXPECT_EQ(GetZipItem(nullptr, 0, entry), ZR_ARGS);

    ASSERT_EQ(GetZipItem(zip, 0, entry), ZR_OK);
    EXPECT_STREQ(entry.name, "Data\\drive.txt");
    EXPECT_EQ(entry.attributes, ZA_ARCHIVE);
    EXPECT_EQ(entry.uncompressedSize, 6u);
    // Item 0 carries no time block, so its three times all come from the DOS time. They serve
    // below as the value for each time that a block leaves out.
    uint64_t dosTime = entry.writeTime;
    EXPECT_EQ(entry.accessTime, dosTime);
    EXPECT_EQ(entry.creationTime, dosTime);

    ASSERT_EQ(GetZipItem(zip, 1, entry), ZR_OK);
    EXPECT_EQ(entry.attributes, ZA_ARCHIVE | ZA_READONLY);

    ASSERT_EQ(GetZipItem(zip, 2, entry), ZR_OK);
    EXPECT_EQ(entry.writeTime, FileTime(1600000000));
    EXPECT_EQ(entry.accessTime, dosTime);
    EXPECT_EQ(entry.creationTime, dosTime);

    ASSERT_EQ(GetZipItem(zip, 3, entry), ZR_OK);
    // With all three flags set, the block's values are the write, access and creation time in this
    // order.
    EXPECT_EQ(entry.writeTime, FileTime(1));
    EXPECT_EQ(entry.accessTime, FileTime(2));
    EXPECT_EQ(entry.creationTime, FileTime(3));

    ASSERT_EQ(GetZipItem(zip, 4, entry), ZR_OK);
    EXPECT_EQ(entry.writeTime, FileTime(1600000000));
    EXPECT_EQ(entry.accessTime, dosTime);

    ASSERT_EQ(GetZipItem(zip, 5, entry), ZR_OK);
    EXPECT_EQ(entry.attributes, ZA_ARCHIVE | ZA_DIRECTORY);

    // Going back to an earlier item works too.
    ASSERT_EQ(GetZipItem(zip, 1, entry), ZR_OK);
    EXPECT_STREQ(entry.name, "Data/item1.txt");
    CloseZip(zip);
}

// Unpacks the same archive twice. The second round meets the files of the first, one of them
// read-only, and must replace them all the same.
TEST_F(ZipReaderTest, ExtractsIntoFoldersWithTimesAndReadOnlyItemsOverThemselves)
{
    std::vector<TestZipItem> items(3);
    items[0].name = "C:\\Deep\\er\\one.txt";
    items[0].bytes = std::string(40000, 'x') + "end";
    items[0].extraLocal = UtBlock(1, { 1500000000 });
    items[1].name = "ro.txt";
    items[1].bytes = "read only";
    items[1].host = 3;
    items[1].external = 0100444u << 16;
    items[2].name = "Deep/folder/";
    // The DOS attribute bit for a folder; the name ends in a slash as well.
    items[2].external = 0x10;
    ASSERT_TRUE(WriteTestZip("pack.zip", items));

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ZipHandle* zip = OpenZip("pack.zip");
        ASSERT_NE(zip, nullptr);
        for (int32_t i = 0; i < 3; ++i) {
            ZipEntry entry;
            ASSERT_EQ(GetZipItem(zip, i, entry), ZR_OK);
            EXPECT_EQ(UnzipItem(zip, i, entry.name), ZR_OK) << entry.name;
        }
        CloseZip(zip);
        EXPECT_EQ(ReadWholeFile(Game("Deep/er/one.txt")), items[0].bytes);
        struct stat info;
        ASSERT_EQ(stat(Game("Deep/er/one.txt").c_str(), &info), 0);
        // The time comes from the item's time block.
        EXPECT_EQ(info.st_mtime, 1500000000);
        EXPECT_EQ(ReadWholeFile(Game("ro.txt")), "read only");
        ASSERT_EQ(stat(Game("ro.txt").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0222, 0u);
        EXPECT_TRUE(std::filesystem::is_directory(Game("Deep/folder")));
    }
}

TEST_F(ZipReaderTest, RefusesEscapesSymlinksAndDamage)
{
    std::filesystem::create_directories(m_folder.Path("outside"));
    // A link inside the game folder that leads out of it: unpacking must not write through it.
    std::filesystem::create_symlink(m_folder.Path("outside"), Game("link"));
    std::filesystem::create_directories(Game("Data"));
    WriteWholeFile(Game("Data/A.txt"), "old");
    std::vector<TestZipItem> items(4);
    items[0].name = "link/evil.txt";
    items[0].bytes = "evil";
    // Differs from the existing "Data/A.txt" in case alone, and must replace that file instead of
    // creating a second folder beside it.
    items[1].name = "data/a.txt";
    items[1].bytes = "new";
    items[2].name = "bad.txt";
    items[2].bytes = "DAMAGED-CONTENT-MARKER";
    // Stored without compression, so the marker stands in the archive as plain bytes that
    // DamageItem can find.
    items[2].method = 0;
    items[3].name = "ok.txt";
    items[3].bytes = "fine";
    ASSERT_TRUE(WriteTestZip("pack.zip", items));
    DamageItem("pack.zip", "DAMAGED-CONTENT-MARKER");

    ZipHandle* zip = OpenZip("pack.zip");
    ASSERT_NE(zip, nullptr);
    EXPECT_EQ(UnzipItem(zip, 0, "link/evil.txt"), ZR_NOFILE);
    EXPECT_FALSE(std::filesystem::exists(m_folder.Path("outside/evil.txt")));
    // The name given by the caller is checked too, whatever the item itself is called.
    EXPECT_EQ(UnzipItem(zip, 3, "../ok.txt"), ZR_NOFILE);
    EXPECT_EQ(UnzipItem(zip, 3, "/tmp/ok.txt"), ZR_NOFILE);
    EXPECT_EQ(UnzipItem(zip, 1, "data/a.txt"), ZR_OK);
    EXPECT_EQ(ReadWholeFile(Game("Data/A.txt")), "new");
    EXPECT_FALSE(std::filesystem::exists(Game("data")));
    EXPECT_EQ(UnzipItem(zip, 2, "bad.txt"), ZR_FLATE);
    // A damaged item does not spoil the handle: the next one still unpacks.
    EXPECT_EQ(UnzipItem(zip, 3, "ok.txt"), ZR_OK);
    CloseZip(zip);

    EXPECT_EQ(OpenZip("missing.zip"), nullptr);
    WriteWholeFile("notzip.zip", "plain text, no archive");
    EXPECT_EQ(OpenZip("notzip.zip"), nullptr);
}

TEST_F(ZipReaderTest, ItemsOfMethodsItCannotDecodeAreDescribedButNeverWritten)
{
    struct Case {
        const char* archive;
        const char* item;         // the bzip2 or LZMA item, third in the archive
        uint32_t size;
        uint64_t accessTime;      // 0: the DOS time
    };
    const Case cases[] = {
        { "infozip-bzip2.zip", "Data/bzip2.txt", 440, FileTime(1793588645) },
        { "python-lzma.zip", "Data/lzma.txt", 400, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        // Both archives use the same folder, so it is emptied for the check that the refused item
        // does not even create it.
        std::filesystem::remove_all(Game("Data"));
        ZipHandle* zip = OpenZip(std::string(TEST_FIXTURES_DIR) + "/zip/" + c.archive);
        ASSERT_NE(zip, nullptr);
        ZipEntry entry;
        ASSERT_EQ(GetZipItem(zip, -1, entry), ZR_OK);
        EXPECT_EQ(entry.index, 4);
        ASSERT_EQ(GetZipItem(zip, 2, entry), ZR_OK);
        EXPECT_STREQ(entry.name, c.item);
        EXPECT_EQ(entry.uncompressedSize, c.size);
        EXPECT_LT(entry.compressedSize, c.size);
        // The access time comes from the local header, which is read without opening the data.
        EXPECT_EQ(entry.accessTime, c.accessTime ? c.accessTime : entry.creationTime);

        // Refused before anything is written, the folder included.
        EXPECT_EQ(UnzipItem(zip, 2, c.item), ZR_CORRUPT);
        EXPECT_FALSE(std::filesystem::exists(Game("Data")));
        // The items around it still extract, each checked.
        EXPECT_EQ(UnzipItem(zip, 1, "Data/stored.txt"), ZR_OK);
        EXPECT_EQ(UnzipItem(zip, 3, "Data/deflated.txt"), ZR_OK);
        EXPECT_EQ(ReadWholeFile(Game("Data/stored.txt")), "stored item\r\n");
        std::string lines;
        for (int i = 0; i < 40; ++i)
            lines += "deflated line\r";
        EXPECT_EQ(ReadWholeFile(Game("Data/deflated.txt")), lines);
        EXPECT_FALSE(std::filesystem::exists(Game(c.item)));
        CloseZip(zip);
    }
}

// Places a new tree over an installed one, first with an obstacle that must make it fail without a
// trace, then without it.
TEST_F(ZipReaderTest, PlacingATreeTakesEveryStepBackWhenOneFails)
{
    auto makeTree = [&] {
        std::filesystem::remove_all(Game("new"));
        std::filesystem::remove_all(Game("kept"));
        std::filesystem::create_directories(Game("new/Data/New"));
        std::filesystem::create_directories(Game("new/Data/Sub"));
        WriteWholeFile(Game("new/Data/A.txt"), "new A");
        WriteWholeFile(Game("new/Data/New/c.txt"), "c");
        WriteWholeFile(Game("new/Data/Sub/b.bin"), "new b");
        WriteWholeFile(Game("new/Z.txt"), "z");
    };
    // The installed names are in lower case while the new tree says "Data" and "A.txt", so placing
    // has to match names regardless of case.
    std::filesystem::create_directories(Game("data"));
    WriteWholeFile(Game("data/a.txt"), "old A");
    // A file stands where the package needs a folder: "A.txt" and "New" are in place by then.
    WriteWholeFile(Game("data/sub"), "a file");
    makeTree();

    PlaceResult failed = PlaceExtractedTree("new", ".", "kept");
    EXPECT_FALSE(failed.placed);
    EXPECT_TRUE(failed.restored);
    EXPECT_NE(failed.failed.find("data/sub"), std::string::npos) << failed.failed;
    EXPECT_EQ(ReadWholeFile(Game("data/a.txt")), "old A");
    EXPECT_EQ(ReadWholeFile(Game("data/sub")), "a file");
    EXPECT_FALSE(std::filesystem::exists(Game("data/New")));
    EXPECT_FALSE(std::filesystem::exists(Game("Z.txt")));
    // The file in the way is seen before the first step: nothing was kept.
    EXPECT_TRUE(!std::filesystem::exists(Game("kept")) || std::filesystem::is_empty(Game("kept")));

    std::filesystem::remove(Game("data/sub"));
    // Built afresh, so the second attempt does not depend on what the failed one left behind.
    makeTree();
    PlaceResult placed = PlaceExtractedTree("new", ".", "kept");
    EXPECT_TRUE(placed.placed) << placed.failed;
    EXPECT_EQ(ReadWholeFile(Game("data/a.txt")), "new A");
    EXPECT_EQ(ReadWholeFile(Game("data/New/c.txt")), "c");
    EXPECT_EQ(ReadWholeFile(Game("data/Sub/b.bin")), "new b");
    EXPECT_EQ(ReadWholeFile(Game("Z.txt")), "z");
    // The new files went into the existing "data", and no second folder was made for the other
    // spelling.
    EXPECT_FALSE(std::filesystem::exists(Game("Data")));
    // The replaced file waits in the kept folder for the caller.
    EXPECT_EQ(ReadWholeFile(Game("kept/0")), "old A");
}
