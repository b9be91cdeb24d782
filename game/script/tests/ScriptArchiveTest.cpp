// The script archive: records split from deciphered bytes, the cipher over a
// file that does not fill its last block, a file the cipher refuses, the key
// setting and the lookup.
#include "KAesCipher.h"
#include "KConfig.h"
#include "ScriptArchive.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A plain copy of an archive entry, so results can be compared after the parsed array is gone.
struct Entry {
    std::string name;
    int32_t length;
    std::string bytes;
};

// Parses text into a local array and, on the way, checks for each entry the closing zero byte that
// lets its bytes be read as a C string.
std::vector<Entry> Parse(const std::string& text)
{
    KArray<ScriptArchiveEntry> archive;
    ParseScriptArchive(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()), archive);
    std::vector<Entry> entries;
    for (const ScriptArchiveEntry& entry : archive) {
        // Every entry ends in one zero byte beyond its length.
        EXPECT_EQ(entry.bytes.Count(), entry.length + 1) << entry.name.Text();
        EXPECT_EQ(entry.bytes.Last(), 0) << entry.name.Text();
        // The length is passed explicitly, so zero bytes inside an entry are kept.
        entries.push_back({ entry.name.Text(), entry.length,
                            std::string(reinterpret_cast<const char*>(entry.bytes.Data()), size_t(entry.length)) });
    }
    return entries;
}

// The same bytes as the hex digits of good.ini in the last test; change both together.
const uint8_t kKey[kScriptArchiveKeySize] = { 0x3a, 0x7c, 0x19, 0xe0, 0x5b, 0x42, 0xd8, 0xf6, 0x1c, 0x93, 0xa0,
                                              0xe7, 0x74, 0x2b, 0xd5, 0x18, 0x6f, 0xe2, 0x0c, 0x9b, 0x8d, 0x31,
                                              0x54, 0xa7, 0xe9, 0x6b, 0x0f, 0x2c, 0x48, 0xd1, 0xa3, 0x75 };

// The archive is a global, so it is emptied on both sides of each test.
class ScriptArchiveTest : public ::testing::Test {
protected:
    void SetUp() override { ScriptArchive.Empty(); }
    void TearDown() override { ScriptArchive.Empty(); }
};

} // namespace

TEST(ScriptArchiveRecords, SplitIntoNamedEntries)
{
    struct Case {
        const char* what;
        std::string text;
        std::vector<Entry> entries;
    };
    // A record is a name, a dollar, a decimal length, a dollar and then that many bytes, with
    // nothing between records: in "a.l$3$xyzb$0$" the second name starts right after "xyz". Texts
    // with a zero byte give their size, since the literal would otherwise end there.
    const Case cases[] = {
        { "two records", "a.l$3$xyzb$0$", { { "a.lua", 3, "xyz" }, { "b", 0, "" } } },
        { "a leading dollar is skipped", "$c$1$q", { { "c", 1, "q" } } },
        { "only a lower-case l is replaced", "X.L$1$1", { { "X.L", 1, "1" } } },
        { "a bare .l", ".l$0$", { { ".lua", 0, "" } } },
        { "dollars inside bytes are taken by count", "d$5$$a$b$e$1$z", { { "d", 5, "$a$b$" }, { "e", 1, "z" } } },
        { "bytes of any value", std::string("f$3$\0\xff\n", 8), { { "f", 3, std::string("\0\xff\n", 3) } } },
        { "a length with blanks, sign and tail", "g$ +2x$ab", { { "g", 2, "ab" } } },
        { "a length without digits is 0", "h$$i$1$j", { { "h", 0, "" }, { "i", 1, "j" } } },
        { "the name stops at a zero byte", std::string("k\0junk$1$m", 10), { { "k", 1, "m" } } },
        { "trailing bytes without a dollar", "a$1$xtrailing", { { "a", 1, "x" } } },
        { "a name without its length", "a$1$xname$12", { { "a", 1, "x" } } },
        { "a name without its dollar", "a$1$x$", { { "a", 1, "x" } } },
        // Lengths the file cannot hold stop the parse there.
        { "a negative length", "a$1$xb$-2$yz", { { "a", 1, "x" } } },
        { "a length past the end", "a$1$xb$4$yz", { { "a", 1, "x" } } },
        { "a length beyond 32 bits", "a$1$xb$99999999999$yz", { { "a", 1, "x" } } },
        { "empty", "", {} },
    };
    for (const Case& test : cases) {
        std::vector<Entry> entries = Parse(test.text);
        // Stops here when the counts differ, because the loop indexes both lists.
        ASSERT_EQ(entries.size(), test.entries.size()) << test.what;
        for (size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i].name, test.entries[i].name) << test.what;
            EXPECT_EQ(entries[i].length, test.entries[i].length) << test.what;
            EXPECT_EQ(entries[i].bytes, test.entries[i].bytes) << test.what;
        }
    }
}

TEST_F(ScriptArchiveTest, LookupIgnoresAsciiCaseAndTakesTheFirst)
{
    // Parses to a.lua, A.LUA and b. The first two differ only in case, so the lookup below has two
    // candidates.
    const std::string text = "a.l$1$1A.LUA$1$2b$0$";
    ParseScriptArchive(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()), ScriptArchive);
    const ScriptArchiveEntry* found = FindArchivedScript("A.LUA");
    ASSERT_NE(found, nullptr);
    // Comparing addresses shows which of the two was found, and that the result points into the
    // archive and is not a copy.
    EXPECT_EQ(found, &ScriptArchive[0]);
    EXPECT_EQ(FindArchivedScript("B"), &ScriptArchive[2]);
    // Names are stored with the ending already replaced, and the lookup does not replace it again,
    // so the short form finds nothing.
    EXPECT_EQ(FindArchivedScript("a.l"), nullptr);
    EXPECT_EQ(FindArchivedScript(""), nullptr);
}

TEST_F(ScriptArchiveTest, DeciphersWithTheKey)
{
    std::string plain = "menu.l$4$ok()b$0$";
    std::vector<uint8_t> bytes(plain.begin(), plain.end());
    // The 17 characters are filled up with zeros to two 16-byte cipher blocks. The zeros contain
    // no dollar, so they add no entry and the count stays 2.
    bytes.resize(32, 0);
    KAesCipher cipher;
    ASSERT_TRUE(cipher.SetKey(kKey, kScriptArchiveKeySize));
    // The tool enciphers as the reader deciphers: one pass, inner count 1.
    ASSERT_EQ(cipher.Encrypt(bytes.data(), int32_t(bytes.size()), 1, 1), 32);

    KArray<uint8_t> file;
    file.InsertN(0, bytes.data(), int32_t(bytes.size()));
    DecipherScriptArchive(file, kKey);
    ASSERT_EQ(ScriptArchive.Count(), 2);
    EXPECT_STREQ(ScriptArchive[0].name.Text(), "menu.lua");
    EXPECT_STREQ(reinterpret_cast<const char*>(ScriptArchive[0].bytes.Data()), "ok()");
    EXPECT_STREQ(ScriptArchive[1].name.Text(), "b");
}

TEST_F(ScriptArchiveTest, AFileShortOfAWholeBlockIsDecipheredWithinItsBytes)
{
    // 24 bytes: the first block holds a whole record, the last eight bytes
    // are a cut block that deciphers to noise.
    std::string plain = "a$4$wxyzpadding";
    std::vector<uint8_t> bytes(plain.begin(), plain.end());
    // The 15 characters plus one dollar fill the first block, and dollars fill the second, of
    // which only half goes into the file.
    bytes.resize(32, '$');
    KAesCipher cipher;
    ASSERT_TRUE(cipher.SetKey(kKey, kScriptArchiveKeySize));
    cipher.Encrypt(bytes.data(), int32_t(bytes.size()), 1, 1);

    // A heap block of exactly 24 bytes, so that a read or write past it shows.
    KArray<uint8_t> file;
    file.InsertNExact(0, bytes.data(), 24);
    // Makes sure the array has no spare room, without which an access past the end would go
    // unnoticed.
    ASSERT_EQ(file.Capacity(), 24);
    DecipherScriptArchive(file, kKey);
    // At least one and not exactly one: the noise of the cut block may happen to parse as further
    // records.
    ASSERT_GE(ScriptArchive.Count(), 1);
    EXPECT_STREQ(ScriptArchive[0].name.Text(), "a");
    EXPECT_STREQ(reinterpret_cast<const char*>(ScriptArchive[0].bytes.Data()), "wxyz");
}

TEST_F(ScriptArchiveTest, ASizeTheDecipherRefusesIsParsedAsRead)
{
    // 20 bytes, not a multiple of 8: the plain records are read as they are.
    const std::string plain = "ab$3$xyzcd$2$pqrstuv";
    // The two records take 8 and 7 bytes; the five left over, "rstuv", have no dollar and are
    // dropped.
    ASSERT_EQ(plain.size(), 20u);
    KArray<uint8_t> file;
    file.InsertNExact(0, reinterpret_cast<const uint8_t*>(plain.data()), int32_t(plain.size()));
    DecipherScriptArchive(file, kKey);
    ASSERT_EQ(ScriptArchive.Count(), 2);
    EXPECT_STREQ(ScriptArchive[0].name.Text(), "ab");
    EXPECT_EQ(ScriptArchive[0].length, 3);
    EXPECT_STREQ(reinterpret_cast<const char*>(ScriptArchive[0].bytes.Data()), "xyz");
    EXPECT_STREQ(ScriptArchive[1].name.Text(), "cd");
    EXPECT_EQ(ScriptArchive[1].length, 2);
    EXPECT_STREQ(reinterpret_cast<const char*>(ScriptArchive[1].bytes.Data()), "pq");
}

// Kept from the fuzzer: an empty file has no block to pad, and the padding
// wrote zero bytes through the empty array's null pointer.
TEST_F(ScriptArchiveTest, AnEmptyFileReadsNoEntries)
{
    KArray<uint8_t> file;
    DecipherScriptArchive(file, kKey);
    EXPECT_TRUE(ScriptArchive.IsEmpty());
    // The array must also not have grown by padding.
    EXPECT_EQ(file.Count(), 0);
}

TEST_F(ScriptArchiveTest, AMissingFileLeavesTheArchiveEmpty)
{
    TempFolder folder;
    // With a null buffer getcwd allocates the path itself, which is why it is freed below.
    char* before = getcwd(nullptr, 0);
    // The loader is given no path, so the working directory is moved to an empty folder where it
    // finds no archive.
    ASSERT_EQ(chdir(folder.Path().c_str()), 0);
    LoadScriptArchive();
    // Goes back before the temporary folder is removed at the end of the test.
    EXPECT_EQ(chdir(before), 0);
    free(before);
    EXPECT_TRUE(ScriptArchive.IsEmpty());
    EXPECT_EQ(FindArchivedScript("a.lua"), nullptr);
}

TEST(ScriptArchiveKey, ComesFromTheSetting)
{
    TempFolder folder;
    struct Case {
        const char* file;
        const char* lines;
        bool read;
    };
    // A key is accepted only at full length: 64 hex digits for 32 bytes. Half a line or a file
    // without the setting must be refused.
    const Case cases[] = {
        { "good.ini", "[Interface]\r\nScriptArchiveKey=3a7c19e05b42d8f61c93a0e7742bd5186fe20c9b8d3154a7e96b0f2c48d1a375\r\n",
          true },
        { "short.ini", "[Interface]\r\nScriptArchiveKey=3a7c19e05b42d8f6\r\n", false },
        { "missing.ini", "[Net]\r\nTableKey=00\r\n", false },
    };
    for (const Case& test : cases) {
        folder.Write(test.file, test.lines);
        // Starts as zeros, so that a refused key can be seen to have left the buffer alone.
        uint8_t key[kScriptArchiveKeySize] = {};
        EXPECT_EQ(LoadScriptArchiveKey(key, folder.Path(test.file).c_str()), test.read) << test.file;
        if (test.read)
            EXPECT_EQ(memcmp(key, kKey, sizeof(kKey)), 0);
        else
            EXPECT_EQ(key[0], 0) << test.file << ": untouched";
    }
    // Drops what the config reader kept of these temporary files, so later tests do not meet it.
    FreeConfigCache();
}
