/*
 * Checks how the network keys are read from an ini file and its cipher table file, and how hex
 * text becomes bytes. The loading tests write a complete configuration of random keys into a
 * folder, load it as it is or after spoiling one part, and look at the answer and at the keys left
 * behind. The fixture empties the configuration cache before and after each of its tests, since a
 * cached file would hide what the next one writes.
 */
#include "NetKeys.h"

#include "KConfig.h"
#include "NetTestKeys.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class NetKeysTest : public ::testing::Test {
protected:
    // Configuration files are cached by path; each test starts afresh.
    void SetUp() override { FreeConfigCache(); }
    void TearDown() override { FreeConfigCache(); }
    TempFolder folder;
};

TEST_F(NetKeysTest, ReadsEveryValueOfTheSection)
{
    uint32_t seed = std::random_device {}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    NetKeys written = RandomNetKeys(seed);
    std::string path = WriteNetConfig(folder, written);
    NetKeys read;
    ASSERT_TRUE(LoadNetKeys(read, path.c_str()));
    EXPECT_EQ(std::memcmp(read.frameKey, written.frameKey, 8), 0);
    EXPECT_EQ(std::memcmp(read.sendKey, written.sendKey, 8), 0);
    EXPECT_EQ(std::memcmp(read.tableKey, written.tableKey, 16), 0);
    EXPECT_EQ(read.cipherTable, written.cipherTable);
}

struct BrokenSetting {
    const char* name;
    const char* line;      // replaces the setting's line; empty removes it
};

// Takes the folder and the cache handling from NetKeysTest and adds the parameter, so each broken
// setting runs as a test of its own.
class NetKeysRefused : public NetKeysTest, public ::testing::WithParamInterface<BrokenSetting> { };

TEST_P(NetKeysRefused, LeavesTheKeysAsTheyWere)
{
    NetKeys written = RandomNetKeys(7);
    WriteNetConfig(folder, written);
    std::string text = folder.Read("net.ini");
    size_t start = text.find(std::string(GetParam().name) + "=");
    ASSERT_NE(start, std::string::npos);
    // The cut takes in the CR LF, so an empty replacement removes the whole line and the other
    // replacements bring their own line end.
    size_t end = text.find("\r\n", start) + 2;
    text.replace(start, end - start, GetParam().line);
    folder.Write("net.ini", text);

    NetKeys keys;
    // A marker: the keys may change only once every setting has proved good, so even a missing
    // table file must leave this byte alone.
    keys.frameKey[0] = 0x5A;
    EXPECT_FALSE(LoadNetKeys(keys, folder.Path("net.ini").c_str()));
    EXPECT_EQ(keys.frameKey[0], 0x5A);
    EXPECT_EQ(keys.sendKey[0], 0);
}

INSTANTIATE_TEST_SUITE_P(Settings, NetKeysRefused,
                         ::testing::Values(BrokenSetting { "FrameKey", "" },
                                           BrokenSetting { "FrameKey", "FrameKey=0011223344556677aa\r\n" },
                                           BrokenSetting { "SendKey", "SendKey=00112233445566zz\r\n" },
                                           BrokenSetting { "TableKey", "TableKey=00\r\n" },
                                           BrokenSetting { "CipherTableFile", "" },
                                           BrokenSetting { "CipherTableFile", "CipherTableFile=missing.tbl\r\n" }),
                         [](const ::testing::TestParamInfo<BrokenSetting>& info) {
                             // An empty line means the setting is gone, which gives names such as
                             // FrameKeyMissing0 and FrameKeyMalformed1.
                             return std::string(info.param.name) + (*info.param.line ? "Malformed" : "Missing")
                                 + std::to_string(info.index);
                         });

TEST_F(NetKeysTest, RefusesATableFileOfTheWrongSize)
{
    std::string path = WriteNetConfig(folder, RandomNetKeys(3));
    // One byte short here and one too many below: the table must be exactly 4096 bytes.
    folder.Write("cipher.tbl", std::string(4095, 'x'));
    NetKeys keys;
    EXPECT_FALSE(LoadNetKeys(keys, path.c_str()));
    folder.Write("cipher.tbl", std::string(4097, 'x'));
    EXPECT_FALSE(LoadNetKeys(keys, path.c_str()));
}

TEST(ParseHexBytes, TakesExactlyTwoDigitsPerByte)
{
    uint8_t bytes[2] = { 1, 2 };
    EXPECT_TRUE(ParseHexBytes("aB0f", bytes, 2));
    EXPECT_EQ(bytes[0], 0xAB);
    EXPECT_EQ(bytes[1], 0x0F);
    // Three and five digits are refused alike: the text must fill the two bytes exactly, neither
    // cut nor padded.
    EXPECT_FALSE(ParseHexBytes("aB0", bytes, 2));
    EXPECT_FALSE(ParseHexBytes("aB0f0", bytes, 2));
    EXPECT_FALSE(ParseHexBytes("g000", bytes, 2));
    EXPECT_FALSE(ParseHexBytes(nullptr, bytes, 2));
    EXPECT_EQ(bytes[0], 0xAB);
}

} // namespace
