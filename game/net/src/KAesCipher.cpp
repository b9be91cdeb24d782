#include "KAesCipher.h"

#include <cryptopp/aes.h>

#include <cstring>

// Crypto++ keeps the expanded round keys of each direction and its tables.
struct KAesCipher::Rounds {
    CryptoPP::AES::Encryption encryption;
    CryptoPP::AES::Decryption decryption;
};

namespace {

constexpr int32_t kBlockSize = 16;

int32_t RunsPerBlock(int32_t passes, int32_t extra)
{
    return passes * ((extra > 0 ? extra : 0) + 1);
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
    int32_t runs = RunsPerBlock(passes, extra);
    for (int32_t offset = 0; offset < rounded; offset += kBlockSize) {
        for (int32_t run = 0; run < runs; ++run)
            EncryptBlock(data + offset, data + offset);
    }
    return rounded;
}

bool KAesCipher::Decrypt(uint8_t* data, int32_t length, int32_t passes, int32_t extra)
{
    if (length < 0 || length % kBlockSize != 0)
        return false;
    if (passes < 1)
        return true;
    int32_t runs = RunsPerBlock(passes, extra);
    for (int32_t offset = 0; offset < length; offset += kBlockSize) {
        for (int32_t run = 0; run < runs; ++run)
            DecryptBlock(data + offset, data + offset);
    }
    return true;
}
