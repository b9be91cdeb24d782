/*
 * Checks the AES cipher against published answers and against its own single-block call. Encrypt
 * and Decrypt take a buffer, a byte length, a number of passes and an extra count; each block goes
 * through the cipher passes * (extra + 1) times, in place and independently of its neighbours. The
 * tests take the expected bytes from a table or build them with EncryptBlock, then compare. A
 * cipher that was given no key works with sixteen zero bytes, so several tests can skip SetKey.
 */
#include "KAesCipher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Hex(const std::string& text)
{
    std::vector<uint8_t> bytes;
    // Two digits make one byte; the i + 1 bound drops a lone last digit instead of reading half a
    // pair.
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back(uint8_t(std::stoi(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::vector<uint8_t> Counting(int32_t count)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        bytes[size_t(i)] = uint8_t(i);
    return bytes;
}

const std::vector<uint8_t> kPlain = Hex("00112233445566778899aabbccddeeff");

// keyLength is in bytes: 16, 24 and 32 select AES-128, AES-192 and AES-256.
struct KnownAnswer {
    int32_t keyLength;
    const char* cipherText;
};

// FIPS-197 appendix C: key 00 01 02 ... of each length over the same block.
class AesKnownAnswer : public ::testing::TestWithParam<KnownAnswer> { };

TEST_P(AesKnownAnswer, EnciphersAndDeciphersTheFipsBlock)
{
    KAesCipher cipher;
    std::vector<uint8_t> key = Counting(GetParam().keyLength);
    ASSERT_TRUE(cipher.SetKey(key.data(), GetParam().keyLength));
    std::vector<uint8_t> block = kPlain;
    EXPECT_EQ(cipher.Encrypt(block.data(), 16, 1, 0), 16);
    EXPECT_EQ(block, Hex(GetParam().cipherText));
    EXPECT_TRUE(cipher.Decrypt(block.data(), 16, 1, 0));
    EXPECT_EQ(block, kPlain);
}

INSTANTIATE_TEST_SUITE_P(KeyLengths, AesKnownAnswer,
                         ::testing::Values(KnownAnswer { 16, "69c4e0d86a7b0430d8cdb78070b4c55a" },
                                           KnownAnswer { 24, "dda97ca4864cdfe06eaf70a0ec0d7191" },
                                           KnownAnswer { 32, "8ea2b7ca516745bfeafc49904b496089" }),
                         [](const ::testing::TestParamInfo<KnownAnswer>& info) {
                             return "Key" + std::to_string(info.param.keyLength);
                         });

TEST(KAesCipher, ExtraOneEnciphersEachBlockTwice)
{
    KAesCipher cipher;
    std::vector<uint8_t> key = Counting(16);
    ASSERT_TRUE(cipher.SetKey(key.data(), 16));
    std::vector<uint8_t> twice = kPlain;
    cipher.EncryptBlock(twice.data(), twice.data());
    cipher.EncryptBlock(twice.data(), twice.data());

    // One pass with extra 1 makes 1 * (1 + 1) = 2 runs, the same as the two calls above.
    std::vector<uint8_t> block = kPlain;
    EXPECT_EQ(cipher.Encrypt(block.data(), 16, 1, 1), 16);
    EXPECT_EQ(block, twice);
    EXPECT_TRUE(cipher.Decrypt(block.data(), 16, 1, 1));
    EXPECT_EQ(block, kPlain);
}

TEST(KAesCipher, RunsPassesTimesExtraPlusOne)
{
    KAesCipher cipher;
    std::vector<uint8_t> expected = kPlain;
    // 2 passes * (2 + 1) = 6 runs over the block.
    for (int i = 0; i < 6; ++i)
        cipher.EncryptBlock(expected.data(), expected.data());
    std::vector<uint8_t> block = kPlain;
    cipher.Encrypt(block.data(), 16, 2, 2);
    EXPECT_EQ(block, expected);

    // A negative extra counts as none.
    std::vector<uint8_t> once = kPlain;
    cipher.EncryptBlock(once.data(), once.data());
    block = kPlain;
    cipher.Encrypt(block.data(), 16, 1, -5);
    EXPECT_EQ(block, once);
}

TEST(KAesCipher, EncryptCoversTheLastBlockAndAnswersTheRoundedLength)
{
    KAesCipher cipher;
    std::vector<uint8_t> data = Counting(40);
    std::vector<uint8_t> original = data;
    // 20 bytes reach into a second block, so the length rounds up to 32 and bytes 16 to 31 are
    // enciphered whole. The buffer must have room for that; this one holds 40.
    EXPECT_EQ(cipher.Encrypt(data.data(), 20, 1, 1), 32);
    EXPECT_NE(std::vector<uint8_t>(data.begin() + 16, data.begin() + 32),
              std::vector<uint8_t>(original.begin() + 16, original.begin() + 32));
    // Bytes 32 to 39 lie beyond the rounded length and must stay as they were.
    EXPECT_EQ(std::vector<uint8_t>(data.begin() + 32, data.end()),
              std::vector<uint8_t>(original.begin() + 32, original.end()));

    EXPECT_EQ(cipher.Encrypt(data.data(), 32, 1, 1), 32);
    // A zero length is valid and answers 0; zero passes or a negative length are refused with -1.
    EXPECT_EQ(cipher.Encrypt(data.data(), 0, 1, 1), 0);
    EXPECT_EQ(cipher.Encrypt(data.data(), 16, 0, 1), -1);
    EXPECT_EQ(cipher.Encrypt(data.data(), -1, 1, 1), -1);
}

TEST(KAesCipher, NoChainingBetweenBlocks)
{
    KAesCipher cipher;
    // Two blocks with the same 16 bytes must come out the same, since neither the position nor the
    // previous block enters the result.
    std::vector<uint8_t> data(32, 0x5A);
    cipher.Encrypt(data.data(), 32, 1, 1);
    EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.begin() + 16),
              std::vector<uint8_t>(data.begin() + 16, data.end()));
}

TEST(KAesCipher, WholeBuffersEqualOneBlockAtATime)
{
    KAesCipher cipher;
    std::vector<uint8_t> key = Counting(16);
    ASSERT_TRUE(cipher.SetKey(key.data(), 16));
    // Odd block counts, and lengths across the stretches the cipher runs.
    for (int32_t length : { 16, 16 * 7, 65536 - 16, 65536 + 16 * 3, 3 * 65536 + 16 * 5 }) {
        std::vector<uint8_t> plain(static_cast<size_t>(length));
        // Neighbouring blocks get different bytes, so a block stored in its neighbour's place
        // shows up in the comparison.
        for (int32_t i = 0; i < length; ++i)
            plain[size_t(i)] = uint8_t(i * 31 + i / 251);
        std::vector<uint8_t> expected = plain;
        for (int32_t offset = 0; offset < length; offset += 16) {
            cipher.EncryptBlock(&expected[size_t(offset)], &expected[size_t(offset)]);
            cipher.EncryptBlock(&expected[size_t(offset)], &expected[size_t(offset)]);
        }
        std::vector<uint8_t> data = plain;
        EXPECT_EQ(cipher.Encrypt(data.data(), length, 1, 1), length);
        EXPECT_EQ(data, expected) << length;
        EXPECT_TRUE(cipher.Decrypt(data.data(), length, 1, 1));
        EXPECT_EQ(data, plain) << length;
    }
}

TEST(KAesCipher, DecryptRefusesLengthsThatAreNotWholeBlocks)
{
    KAesCipher cipher;
    // 24 is a multiple of 8 but its last block would reach past the buffer.
    for (int32_t length : { 20, 24, 8, -16 }) {
        // A negative length still needs a buffer to compare afterwards, so -16 gets one byte.
        std::vector<uint8_t> data = Counting(length > 0 ? length : 1);
        std::vector<uint8_t> original = data;
        EXPECT_FALSE(cipher.Decrypt(data.data(), length, 1, 1)) << length;
        // The length must be checked before the first block is touched: a refused call leaves the
        // data unchanged.
        EXPECT_EQ(data, original) << length;
    }
    std::vector<uint8_t> data = Counting(32);
    EXPECT_TRUE(cipher.Decrypt(data.data(), 32, 1, 1));
}

TEST(KAesCipher, DecryptWithoutPassesChangesNothing)
{
    KAesCipher cipher;
    std::vector<uint8_t> data = Counting(32);
    // Zero passes count as success here, whereas Encrypt answers -1 for them.
    EXPECT_TRUE(cipher.Decrypt(data.data(), 32, 0, 1));
    EXPECT_EQ(data, Counting(32));
}

TEST(KAesCipher, RefusedKeyKeepsTheOldOne)
{
    KAesCipher withKey;
    KAesCipher reference;
    std::vector<uint8_t> key = Counting(32);
    ASSERT_TRUE(withKey.SetKey(key.data(), 32));
    ASSERT_TRUE(reference.SetKey(key.data(), 32));
    // 20 bytes is no AES key length; the refusal must leave both the reported length and the
    // working 32-byte key in place.
    std::vector<uint8_t> other(20, 0x11);
    EXPECT_FALSE(withKey.SetKey(other.data(), 20));
    EXPECT_EQ(withKey.KeyLength(), 32);

    std::vector<uint8_t> first = kPlain;
    std::vector<uint8_t> second = kPlain;
    withKey.Encrypt(first.data(), 16, 1, 1);
    reference.Encrypt(second.data(), 16, 1, 1);
    EXPECT_EQ(first, second);
}

TEST(KAesCipher, NewCipherUsesAZeroKey)
{
    KAesCipher fresh;
    KAesCipher zeroed;
    uint8_t zeros[16] = {};
    ASSERT_TRUE(zeroed.SetKey(zeros, 16));
    std::vector<uint8_t> first = kPlain;
    std::vector<uint8_t> second = kPlain;
    fresh.Encrypt(first.data(), 16);
    zeroed.Encrypt(second.data(), 16);
    EXPECT_EQ(first, second);
    EXPECT_EQ(fresh.KeyLength(), 16);
}

} // namespace
