#pragma once
// KBlowfishCipher: Blowfish (16 rounds, 8-byte blocks) with two departures
// that the game server shares:
// - a block's halves are little-endian words: bytes 0-3 the left half,
//   bytes 4-7 the right half;
// - the S-boxes start from an installation's own table (KBlowfishTable,
//   from the settings) instead of the published one. The P-array starts from
//   the published digits of pi.
// Blocks are independent (no chaining). Passes and extra are ignored.

#include "KBlockCipher.h"

#include <array>

// The four initial S-boxes: box 0 entries 0-255 first.
using KBlowfishTable = std::array<uint32_t, 1024>;

class KBlowfishCipher final : public KBlockCipher {
public:
    // Copies the initial table; until SetKey the cipher runs on the unkeyed
    // P-array and table.
    explicit KBlowfishCipher(const KBlowfishTable& initialTable);

    // The published key schedule over a key of any length of at least 1
    // byte; false (old key kept) for a shorter one.
    bool SetKey(const uint8_t* key, int32_t length) override;
    // Answers ceil(length / 8) x 8, or 0 (nothing changed) for length <= 0.
    int32_t Encrypt(uint8_t* data, int32_t length, int32_t passes = 1, int32_t extra = 0) override;
    // The inverse over the same blocks; true (nothing changed for length <= 0).
    bool Decrypt(uint8_t* data, int32_t length, int32_t passes = 1, int32_t extra = 0) override;

    /// \name One block as its two halves, changed in place.
    void EncryptBlock(uint32_t& left, uint32_t& right) const;
    void DecryptBlock(uint32_t& left, uint32_t& right) const;

private:
    uint32_t Round(uint32_t half) const;

    KBlowfishTable m_initialTable;
    uint32_t m_p[18] {};
    uint32_t m_s[4][256] {};
};
