/*
 * Checks the 16-byte global TableFileKey and the three ways it changes: read from a configuration,
 * permuted, or set byte by byte. Each test starts from the bytes 0x10 to 0x1f, so a byte's value
 * tells which place it came from. Permuting and setting bytes work on what the key holds at that
 * moment, so the order of calls matters.
 */
#include "TableFileKey.h"

#include "KConfig.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<int> KeyBytes()
{
    return std::vector<int>(TableFileKey, TableFileKey + kTableFileKeySize);
}

class TableFileKeyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 0; i < kTableFileKeySize; ++i)
            TableFileKey[i] = uint8_t(0x10 + i);
    }
    void TearDown() override { FreeConfigCache(); }

    // Loads a configuration whose [Net] section holds the given lines.
    bool LoadFrom(const std::string& netLines)
    {
        // A new name for each call, k0.ini, then k1.ini, because the configuration cache is freed
        // only in TearDown.
        std::string name = "k" + std::to_string(files++) + ".ini";
        // [Other] holds a well-formed value under the same name, so a lookup that ignored the
        // section would change the key.
        folder.Write(name, "[Other]\r\nTableKey=ffffffffffffffffffffffffffffffff\r\n[Net]\r\n" + netLines);
        return LoadTableFileKey(folder.Path(name).c_str());
    }

    TempFolder folder;
    int files { 0 };
};

TEST_F(TableFileKeyTest, StartsFromTheHexSetting)
{
    ASSERT_TRUE(LoadFrom("TableKey=000102030405060708090a0B0c0D0e0F\r\n"));
    std::vector<int> expected;
    for (int i = 0; i < 16; ++i)
        expected.push_back(i);
    EXPECT_EQ(KeyBytes(), expected);
}

TEST_F(TableFileKeyTest, BadOrMissingSettingKeepsTheKey)
{
    std::vector<int> before = KeyBytes();
    // In turn: no setting, an empty one, 31 digits, 34 digits, a last digit that is not hex, and a
    // name in the wrong case. The fifth has 15 good bytes before the bad one, and none of them may
    // reach the key.
    for (const char* lines : { "", "TableKey=\r\n", "TableKey=000102030405060708090a0b0c0d0e0\r\n",
                               "TableKey=000102030405060708090a0b0c0d0e0f00\r\n",
                               "TableKey=000102030405060708090a0b0c0d0e0g\r\n", "tablekey=000102030405060708090a0b0c0d0e0f\r\n" }) {
        EXPECT_FALSE(LoadFrom(lines)) << lines;
        EXPECT_EQ(KeyBytes(), before) << lines;
    }
}

TEST_F(TableFileKeyTest, PermutationReadsTheOldKeyThroughout)
{
    uint8_t reverse[kTableFileKeySize];
    for (int i = 0; i < kTableFileKeySize; ++i)
        reverse[i] = uint8_t(15 - i);
    // Byte i becomes the old byte at reverse[i]. Byte 15 takes old byte 0, which is 0x10; a
    // permutation done in place would find 0x1f already written there.
    PermuteTableFileKey(reverse);
    std::vector<int> expected;
    for (int i = 0; i < 16; ++i)
        expected.push_back(0x1f - i);
    EXPECT_EQ(KeyBytes(), expected);

    // Places 2 and 3 point past the key and become 0. Place 4 takes byte 3, now 0x1c, and the
    // places not listed hold index 0 and repeat byte 0, 0x1f.
    uint8_t mixed[kTableFileKeySize] = { 0, 0, 16, 255, 3 };
    PermuteTableFileKey(mixed);
    EXPECT_EQ(KeyBytes(), (std::vector<int> { 0x1f, 0x1f, 0, 0, 0x1c, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f,
                                              0x1f, 0x1f, 0x1f, 0x1f }));

    uint8_t outside[kTableFileKeySize];
    memset(outside, 200, sizeof(outside));
    PermuteTableFileKey(outside);
    EXPECT_EQ(KeyBytes(), std::vector<int>(16, 0));
}

TEST_F(TableFileKeyTest, SetBytesInOrderAndSkipsIndexesPastTheKey)
{
    SetTableFileKeyByte(3, 0x41);
    SetTableFileKeyByte(3, 0x42);
    SetTableFileKeyByte(99, 0x43);
    SetTableFileKeyByte(16, 0x44);
    SetTableFileKeyByte(0, 0x00);
    std::vector<int> expected;
    for (int i = 0; i < 16; ++i)
        expected.push_back(0x10 + i);
    expected[3] = 0x42;
    expected[0] = 0;
    EXPECT_EQ(KeyBytes(), expected);
}

} // namespace
