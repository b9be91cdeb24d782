/*
 * Checks the Blowfish cipher against published vectors and against Crypto++. The cipher under test
 * takes its starting S-boxes as a table, so the tests load the standard ones from a fixture to
 * make the answers comparable. It reads each 32-bit half of a block low byte first where the
 * published form is high byte first, so blocks pass through SwapHalves on the way in and out,
 * while keys go in unswapped. The remaining tests cover block rounding, the choice of table and
 * rekeying.
 */
#include "KBlowfishCipher.h"

#include <cryptopp/blowfish.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// The published Blowfish S-boxes (pi digits), as a settings file would hold them.
KBlowfishTable PublishedTable()
{
    KBlowfishTable table {};
    std::ifstream file(std::string(TEST_FIXTURES_DIR) + "/published_sboxes.bin", std::ios::binary);
    uint8_t bytes[4096] = {};
    file.read(reinterpret_cast<char*>(bytes), sizeof(bytes));
    EXPECT_EQ(file.gcount(), 4096);
    // Each entry is stored low byte first: 78 56 34 12 becomes 0x12345678. The 4096 bytes hold
    // 1024 such entries.
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = uint32_t(bytes[4 * i]) | uint32_t(bytes[4 * i + 1]) << 8 | uint32_t(bytes[4 * i + 2]) << 16
            | uint32_t(bytes[4 * i + 3]) << 24;
    return table;
}

uint64_t ParseHex(const char* text)
{
    return std::stoull(text, nullptr, 16);
}

// Published vectors are big-endian halves; ours are little-endian.
void SwapHalves(uint8_t* block)
{
    // Reverses the bytes inside each half and leaves the halves in place: 01 02 03 04 05 06 07 08
    // becomes 04 03 02 01 08 07 06 05. Doing it twice restores the block.
    std::swap(block[0], block[3]);
    std::swap(block[1], block[2]);
    std::swap(block[4], block[7]);
    std::swap(block[5], block[6]);
}

void StoreBig(uint64_t value, uint8_t* bytes)
{
    // Fills from the last byte back while the value shifts down, so 0x0123 ends as 00 00 00 00 00
    // 00 01 23.
    for (int i = 7; i >= 0; --i, value >>= 8)
        bytes[i] = uint8_t(value);
}

struct Vector {
    const char* key;
    const char* plain;
    const char* cipher;
};

class BlowfishKnownAnswer : public ::testing::TestWithParam<Vector> { };

TEST_P(BlowfishKnownAnswer, PublishedTableGivesThePublishedAnswer)
{
    KBlowfishCipher cipher(PublishedTable());
    uint8_t key[8];
    StoreBig(ParseHex(GetParam().key), key);
    ASSERT_TRUE(cipher.SetKey(key, 8));

    uint8_t block[8];
    StoreBig(ParseHex(GetParam().plain), block);
    SwapHalves(block);
    EXPECT_EQ(cipher.Encrypt(block, 8), 8);
    SwapHalves(block);
    uint8_t expected[8];
    StoreBig(ParseHex(GetParam().cipher), expected);
    EXPECT_EQ(0, std::memcmp(block, expected, 8));

    // The block was put in published order for the comparison, so it is swapped back before
    // deciphering.
    SwapHalves(block);
    EXPECT_TRUE(cipher.Decrypt(block, 8));
    SwapHalves(block);
    uint8_t plain[8];
    StoreBig(ParseHex(GetParam().plain), plain);
    EXPECT_EQ(0, std::memcmp(block, plain, 8));
}

INSTANTIATE_TEST_SUITE_P(Schneier, BlowfishKnownAnswer,
                         ::testing::Values(Vector { "0000000000000000", "0000000000000000", "4EF997456198DD78" },
                                           Vector { "FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A" },
                                           Vector { "3000000000000000", "1000000000000001", "7D856F9A613063F2" },
                                           Vector { "0123456789ABCDEF", "1111111111111111", "61F9C3802281B096" },
                                           Vector { "FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D" }),
                         [](const ::testing::TestParamInfo<Vector>& info) { return std::string("Key") + info.param.key; });

TEST(KBlowfishCipher, MatchesTheReferenceCipherForVariousKeyLengths)
{
    uint32_t seed = std::random_device {}();
    // A failure prints the seed, which brings back the same keys and blocks.
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    KBlowfishCipher cipher(PublishedTable());
    // 4 and 56 bytes are the ends of Blowfish's key range; 7 is no multiple of the 4-byte words
    // the key is mixed in by, so it wraps in the middle of a word.
    for (size_t keyLength : { 4, 7, 8, 16, 56 }) {
        std::vector<uint8_t> key(keyLength);
        for (uint8_t& byte : key)
            byte = uint8_t(random());
        ASSERT_TRUE(cipher.SetKey(key.data(), int32_t(keyLength)));
        CryptoPP::BlowfishEncryption reference(key.data(), keyLength);

        uint8_t ours[8];
        uint8_t theirs[8];
        for (uint8_t& byte : ours)
            byte = uint8_t(random());
        std::memcpy(theirs, ours, 8);
        SwapHalves(theirs);
        reference.ProcessBlock(theirs);
        SwapHalves(theirs);
        cipher.Encrypt(ours, 8);
        EXPECT_EQ(0, std::memcmp(ours, theirs, 8)) << "key length " << keyLength;
    }
}

TEST(KBlowfishCipher, EncryptCoversWholeBlocks)
{
    KBlowfishCipher cipher(PublishedTable());
    const uint8_t key[] = { 1, 2, 3, 4, 5, 6, 7, 8 };
    ASSERT_TRUE(cipher.SetKey(key, 8));

    std::vector<uint8_t> data(24, 0x33);
    std::vector<uint8_t> original = data;
    // 9 bytes round up to two blocks, so 16 bytes are enciphered and the last 8 of the 24 stay.
    EXPECT_EQ(cipher.Encrypt(data.data(), 9), 16);
    EXPECT_NE(data[15], original[15]);
    EXPECT_EQ(std::vector<uint8_t>(data.begin() + 16, data.end()),
              std::vector<uint8_t>(original.begin() + 16, original.end()));
    // Decrypt rounds the same way: 9 must undo all 16 bytes that Encrypt changed.
    EXPECT_TRUE(cipher.Decrypt(data.data(), 9));
    EXPECT_EQ(data, original);

    EXPECT_EQ(cipher.Encrypt(data.data(), 0), 0);
    EXPECT_EQ(cipher.Encrypt(data.data(), -3), 0);
    EXPECT_EQ(data, original);
}

TEST(KBlowfishCipher, EqualBlocksEncipherEqually)
{
    KBlowfishCipher cipher(PublishedTable());
    const uint8_t key[] = { 9, 8, 7, 6, 5, 4, 3, 2 };
    ASSERT_TRUE(cipher.SetKey(key, 8));
    std::vector<uint8_t> data(16, 0xA5);
    cipher.Encrypt(data.data(), 16);
    EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.begin() + 8), std::vector<uint8_t>(data.begin() + 8, data.end()));
    EXPECT_NE(data[0], 0xA5);
}

TEST(KBlowfishCipher, InitialTableChangesTheResult)
{
    KBlowfishTable ownTable = PublishedTable();
    // One flipped bit in one entry is enough: key setup runs the cipher over and over to replace
    // the tables, so the difference spreads from its first use onwards.
    ownTable[17] ^= 0x01000000;
    KBlowfishCipher published(PublishedTable());
    KBlowfishCipher own(ownTable);
    const uint8_t key[] = { 1, 1, 2, 3, 5, 8, 13, 21 };
    ASSERT_TRUE(published.SetKey(key, 8));
    ASSERT_TRUE(own.SetKey(key, 8));
    uint8_t first[8] = {};
    uint8_t second[8] = {};
    published.Encrypt(first, 8);
    own.Encrypt(second, 8);
    EXPECT_NE(0, std::memcmp(first, second, 8));
}

TEST(KBlowfishCipher, RekeyingStartsFromTheInitialTable)
{
    KBlowfishCipher cipher(PublishedTable());
    KBlowfishCipher fresh(PublishedTable());
    const uint8_t first[] = { 1, 2, 3 };
    const uint8_t second[] = { 4, 5, 6, 7 };
    ASSERT_TRUE(cipher.SetKey(first, 3));
    // Key setup overwrites the working tables, so a second key must start again from the initial
    // table; otherwise the result would also depend on the first key.
    ASSERT_TRUE(cipher.SetKey(second, 4));
    ASSERT_TRUE(fresh.SetKey(second, 4));
    uint8_t a[8] = { 1 };
    uint8_t b[8] = { 1 };
    cipher.Encrypt(a, 8);
    fresh.Encrypt(b, 8);
    EXPECT_EQ(0, std::memcmp(a, b, 8));
    // An empty key is refused, as it has no bytes to repeat over the subkeys.
    EXPECT_FALSE(cipher.SetKey(first, 0));
}

} // namespace
