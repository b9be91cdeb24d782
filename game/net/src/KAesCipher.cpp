#include "KAesCipher.h"

#include <cryptopp/aes.h>

#include <algorithm>
#include <cstring>

// Crypto++ keeps the expanded round keys of each direction and its tables.
struct KAesCipher::Rounds {
    CryptoPP::AES::Encryption encryption;
    CryptoPP::AES::Decryption decryption;
};

namespace {

constexpr int32_t kBlockSize = 16;

// Bytes run through every pass before the next stretch: each stretch stays
// in the cache for all its passes.
constexpr int32_t kStretch = 64 * 1024;

int32_t RunsPerBlock(int32_t passes, int32_t extra)
{
    return passes * ((extra > 0 ? extra : 0) + 1);
}

// Runs every block of data (length a multiple of 16) runs times through the
// cipher, many blocks per call: the library then keeps several in flight
// (with the processor's AES instructions where it has them), which one
// block per call never does. Blocks are independent, so this equals running
// each block on its own.
void RunBlocks(const CryptoPP::BlockTransformation& cipher, uint8_t* data, int64_t length, int32_t runs)
{
    for (int64_t offset = 0; offset < length; offset += kStretch) {
        size_t stretch = size_t(std::min<int64_t>(kStretch, length - offset));
        for (int32_t run = 0; run < runs; ++run)
            cipher.AdvancedProcessBlocks(data + offset, nullptr, data + offset, stretch,
                                         CryptoPP::BlockTransformation::BT_AllowParallel);
    }
}

} // namespace

KAesCipher::KAesCipher() : m_rounds(std::make_unique<Rounds>())
{
    ExpandKey();
}

KAesCipher::~KAesCipher() = default;

bool KAesCipher::SetKey(const uint8_t* key, int32_t length)
{
    if (!key || (length != 16 && length != 24 && length != 32))
        return false;
    std::memcpy(m_key, key, size_t(length));
    m_keyLength = length;
    ExpandKey();
    return true;
}

void KAesCipher::ExpandKey()
{
    m_rounds->encryption.SetKey(m_key, size_t(m_keyLength));
    m_rounds->decryption.SetKey(m_key, size_t(m_keyLength));
}

void KAesCipher::EncryptBlock(const uint8_t* in, uint8_t* out)
{
    m_rounds->encryption.ProcessBlock(in, out);
}

void KAesCipher::DecryptBlock(const uint8_t* in, uint8_t* out)
{
    m_rounds->decryption.ProcessBlock(in, out);
}

int32_t KAesCipher::Encrypt(uint8_t* data, int32_t length, int32_t passes, int32_t extra)
{
    if (passes < 1 || length < 0)
        return -1;
    int32_t rounded = int32_t((int64_t(length) + kBlockSize - 1) / kBlockSize * kBlockSize);
    RunBlocks(m_rounds->encryption, data, rounded, RunsPerBlock(passes, extra));
    return rounded;
}

bool KAesCipher::Decrypt(uint8_t* data, int32_t length, int32_t passes, int32_t extra)
{
    if (length < 0 || length % kBlockSize != 0)
        return false;
    if (passes < 1)
        return true;
    RunBlocks(m_rounds->decryption, data, length, RunsPerBlock(passes, extra));
    return true;
}
