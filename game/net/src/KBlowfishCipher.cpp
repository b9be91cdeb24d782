/*
 * Enciphers and deciphers data in place with Blowfish, eight bytes at a time. SetKey mixes a key
 * into the round words and then rebuilds both tables by running EncryptBlock over its own output,
 * so it must succeed before Encrypt or Decrypt gives keyed results. Both of those share
 * ForEachBlock, which turns bytes into two little-endian halves and back. Blocks do not depend on
 * each other, so equal input blocks give equal output blocks.
 */
#include "KBlowfishCipher.h"

#include <cstring>

namespace {

// The published initial P-array: the first hexadecimal digits of pi.
constexpr uint32_t kInitialP[18] = {
    0x243F6A88, 0x85A308D3, 0x13198A2E, 0x03707344, 0xA4093822, 0x299F31D0,
    0x082EFA98, 0xEC4E6C89, 0x452821E6, 0x38D01377, 0xBE5466CF, 0x34E90C6C,
    0xC0AC29B7, 0xC97C50DD, 0x3F84D5B5, 0xB5470917, 0x9216D5D9, 0x8979FB1B,
};

constexpr int32_t kBlowfishBlockSize = 8;

uint32_t LoadLittle(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

void StoreLittle(uint8_t* bytes, uint32_t value)
{
    bytes[0] = uint8_t(value);
    bytes[1] = uint8_t(value >> 8);
    bytes[2] = uint8_t(value >> 16);
    bytes[3] = uint8_t(value >> 24);
}

} // namespace

KBlowfishCipher::KBlowfishCipher(const KBlowfishTable& initialTable) : m_initialTable(initialTable)
{
    std::memcpy(m_p, kInitialP, sizeof(m_p));
    std::memcpy(m_s, m_initialTable.data(), sizeof(m_s));
}

// Starts again from the initial tables, so a second key does not build on the first. A null or
// empty key is refused and leaves the former schedule in place.
bool KBlowfishCipher::SetKey(const uint8_t* key, int32_t length)
{
    if (!key || length < 1)
        return false;
    std::memcpy(m_p, kInitialP, sizeof(m_p));
    std::memcpy(m_s, m_initialTable.data(), sizeof(m_s));

    int32_t j = 0;
    // Key bytes are packed high byte first, unlike the data halves, and wrap at the end of the
    // key. With 5 bytes, the first word takes bytes 0 to 3 and the second takes 4, 0, 1, 2. The 18
    // words use at most 72 key bytes.
    for (uint32_t& word : m_p) {
        uint32_t keyWord = 0;
        for (int32_t k = 0; k < 4; ++k)
            keyWord = keyWord << 8 | key[(j + k) % length];
        word ^= keyWord;
        j = (j + 4) % length;
    }

    uint32_t left = 0;
    uint32_t right = 0;
    // Each result is stored before the next call, which already works with the changed words, so
    // the order cannot be altered. left and right carry on into the table loop below.
    for (int32_t i = 0; i < 18; i += 2) {
        EncryptBlock(left, right);
        m_p[i] = left;
        m_p[i + 1] = right;
    }
    uint32_t* boxes = &m_s[0][0];
    for (int32_t i = 0; i < 1024; i += 2) {
        EncryptBlock(left, right);
        boxes[i] = left;
        boxes[i + 1] = right;
    }
    return true;
}

uint32_t KBlowfishCipher::Round(uint32_t half) const
{
    return ((m_s[0][half >> 24] + m_s[1][(half >> 16) & 0xFF]) ^ m_s[2][(half >> 8) & 0xFF]) + m_s[3][half & 0xFF];
}

void KBlowfishCipher::EncryptBlock(uint32_t& left, uint32_t& right) const
{
    uint32_t l = left;
    uint32_t r = right;
    // Two rounds per step with the roles of l and r exchanged, which saves the swap; the crossed
    // assignment at the end makes up for it.
    for (int32_t i = 0; i < 16; i += 2) {
        l ^= m_p[i];
        r ^= Round(l);
        r ^= m_p[i + 1];
        l ^= Round(r);
    }
    left = r ^ m_p[17];
    right = l ^ m_p[16];
}

void KBlowfishCipher::DecryptBlock(uint32_t& left, uint32_t& right) const
{
    uint32_t l = left;
    uint32_t r = right;
    // The same rounds with the words taken from 17 down to 2, then 0 and 1.
    for (int32_t i = 17; i > 1; i -= 2) {
        l ^= m_p[i];
        r ^= Round(l);
        r ^= m_p[i - 1];
        l ^= Round(r);
    }
    left = r ^ m_p[0];
    right = l ^ m_p[1];
}

namespace {

// Runs one block operation over the ceil(length / 8) blocks that cover
// length; answers their size.
template <class BlockOperation>
int32_t ForEachBlock(uint8_t* data, int32_t length, BlockOperation operation)
{
    if (length <= 0)
        return 0;
    // A length of 13 gives (13 + 7) / 8 * 8 = 16, so the buffer must have room for the rounded
    // size.
    int32_t rounded = int32_t((int64_t(length) + kBlowfishBlockSize - 1) / kBlowfishBlockSize * kBlowfishBlockSize);
    for (int32_t offset = 0; offset < rounded; offset += kBlowfishBlockSize) {
        uint32_t left = LoadLittle(data + offset);
        uint32_t right = LoadLittle(data + offset + 4);
        operation(left, right);
        StoreLittle(data + offset, left);
        StoreLittle(data + offset + 4, right);
    }
    return rounded;
}

} // namespace

int32_t KBlowfishCipher::Encrypt(uint8_t* data, int32_t length, int32_t passes, int32_t extra)
{
    return ForEachBlock(data, length, [this](uint32_t& left, uint32_t& right) { EncryptBlock(left, right); });
}

bool KBlowfishCipher::Decrypt(uint8_t* data, int32_t length, int32_t passes, int32_t extra)
{
    ForEachBlock(data, length, [this](uint32_t& left, uint32_t& right) { DecryptBlock(left, right); });
    return true;
}
