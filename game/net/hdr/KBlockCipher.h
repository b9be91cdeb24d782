#pragma once
// KBlockCipher: the shape the game's two block ciphers share. Each works in
// place on whole blocks of the caller's buffer and answers the rounded
// length; the caller's buffer must reach the end of the last block.
// There is no chaining: equal blocks encipher equally.

#include <cstdint>

class KBlockCipher {
public:
    virtual ~KBlockCipher() = default;

    // False, with the old key kept, when the length does not suit the cipher.
    virtual bool SetKey(const uint8_t* key, int32_t length) = 0;
    // Enciphers the blocks that cover length bytes; answers their size.
    virtual int32_t Encrypt(uint8_t* data, int32_t length, int32_t passes = 1, int32_t extra = 0) = 0;
    // Deciphers the blocks that cover length bytes; false when refused.
    virtual bool Decrypt(uint8_t* data, int32_t length, int32_t passes = 1, int32_t extra = 0) = 0;
};
