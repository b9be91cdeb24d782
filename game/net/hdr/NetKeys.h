#pragma once
// The values an installation shares with its game server. They belong to
// the installation, never to code: the "[Net]" section of the main
// configuration holds them.
//   FrameKey        8 bytes, hex: scrambles frame lengths both ways and
//                   incoming bodies
//   SendKey         8 bytes, hex: keys the cipher of outgoing bodies
//   CipherTableFile path of a 4,096-byte file: the cipher's initial S-boxes,
//                   1,024 little-endian words, box 0 first
//   TableKey        16 bytes, hex: the first key of the ".tbl" table files
// NOTE: never log or show these values.

#include "KBlowfishCipher.h"

#include <cstdint>

struct NetKeys {
    uint8_t frameKey[8] {};
    uint8_t sendKey[8] {};
    KBlowfishTable cipherTable {};
    uint8_t tableKey[16] {};
};

// Reads the section from an INI file (null: the main configuration). False,
// with a log line naming the first setting that is missing or malformed,
// when any is; keys is then left as it was.
[[nodiscard]] bool LoadNetKeys(NetKeys& keys, const char* configPath = nullptr);

// Reads exactly 2 x length hex digits into bytes; false otherwise.
[[nodiscard]] bool ParseHexBytes(const char* text, uint8_t* bytes, int32_t length);
