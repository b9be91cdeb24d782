#pragma once
// KAesCipher: AES with 16-, 24- or 32-byte keys over independent 16-byte
// blocks (no chaining, no initialisation vector). Results equal any
// conforming AES. Each block is run passes x (max(extra, 0) + 1) times
// under the same key; the game's users pass 1 and 1.
//
// A new cipher holds a 16-byte key of zeros. Build one per run of work (a
// table file, an archive), not per block.

#include "KBlockCipher.h"

#include <memory>

class KAesCipher final : public KBlockCipher {
public:
    KAesCipher();
    ~KAesCipher() override;

    // Length 16, 24 or 32; any other answers false and keeps the old key.
    bool SetKey(const uint8_t* key, int32_t length) override;
    // Answers length rounded up to 16 (0 for 0), or -1 when passes < 1 or
    // length < 0. The bytes up to that boundary are enciphered too.
    int32_t Encrypt(uint8_t* data, int32_t length, int32_t passes = 1, int32_t extra = 0) override;
    // False, changing nothing, unless length is a non-negative multiple of
    // 16: a multiple of 8 alone would make the last block reach past the
    // buffer. Passes < 1 changes nothing and answers true.
    bool Decrypt(uint8_t* data, int32_t length, int32_t passes = 1, int32_t extra = 0) override;

    /// \name One 16-byte block; in and out may be the same buffer.
    void EncryptBlock(const uint8_t* in, uint8_t* out);
    void DecryptBlock(const uint8_t* in, uint8_t* out);

    int32_t KeyLength() const { return m_keyLength; }

private:
    void ExpandKey();

    struct Rounds;
    std::unique_ptr<Rounds> m_rounds;
    uint8_t m_key[32] {};
    int32_t m_keyLength { 16 };
};
