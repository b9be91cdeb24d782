#pragma once
// Random connection keys for one test, and a configuration that holds them.
// The seed is printed on failure through the trace the caller adds.

#include "NetKeys.h"
#include "TempFolder.h"

#include <random>
#include <string>

inline NetKeys RandomNetKeys(uint32_t seed)
{
    std::mt19937 random(seed);
    NetKeys keys;
    for (uint8_t& byte : keys.frameKey)
        byte = uint8_t(random());
    for (uint8_t& byte : keys.sendKey)
        byte = uint8_t(random());
    for (uint8_t& byte : keys.tableKey)
        byte = uint8_t(random());
    for (uint32_t& word : keys.cipherTable)
        word = uint32_t(random());
    return keys;
}

inline std::string HexText(const uint8_t* bytes, size_t count)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

inline std::string TableBytes(const KBlowfishTable& table)
{
    std::string bytes;
    for (uint32_t word : table)
        for (int shift = 0; shift < 32; shift += 8)
            bytes += char(uint8_t(word >> shift));
    return bytes;
}

// Writes "net.ini" with a [Net] section and the table file beside it;
// answers the configuration's path.
inline std::string WriteNetConfig(const TempFolder& folder, const NetKeys& keys)
{
    folder.Write("cipher.tbl", TableBytes(keys.cipherTable));
    folder.Write("net.ini", "[Net]\r\nFrameKey=" + HexText(keys.frameKey, 8) + "\r\nSendKey=" + HexText(keys.sendKey, 8)
                                + "\r\nTableKey=" + HexText(keys.tableKey, 16) + "\r\nCipherTableFile="
                                + folder.Path("cipher.tbl") + "\r\n");
    return folder.Path("net.ini");
}
