/*
 * Loads the connection's keys and cipher table from the settings. LoadNetKeys reads three hex
 * settings through ParseHexBytes and then a binary table file whose path is a setting too. It
 * works on a local copy, so the caller's keys change only when every part was read.
 */
#include "NetKeys.h"

#include "KConfig.h"
#include "KLog.h"
#include "KString.h"
#include "PlatFiles.h"

#include <cstring>

namespace {

constexpr const char* kSection = "Net";

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool ReadHexSetting(const char* key, uint8_t* bytes, int32_t length, const char* configPath)
{
    KString text;
    if (!GetConfigString(kSection, key, text, configPath) || !ParseHexBytes(text.Text(), bytes, length)) {
        // The log names the setting and the expected length but not the text found, which would
        // put key material in the log.
        LogLine("[Net] %s is missing or is not %d hex bytes", key, length);
        return false;
    }
    return true;
}

bool ReadTableFile(KBlowfishTable& table, const char* configPath)
{
    KString path;
    if (!GetConfigString(kSection, "CipherTableFile", path, configPath) || path.IsEmpty()) {
        LogLine("[Net] CipherTableFile is missing");
        return false;
    }
    plat::FileLayer& files = plat::Files();
    plat::FileHandle file = files.Open(path.Text(), plat::FileOpen::Read);
    if (!file) {
        LogLine("[Net] CipherTableFile \"%s\" cannot be opened", path.Text());
        return false;
    }
    uint8_t bytes[4096];
    int64_t size = files.Size(file);
    // The size is compared before reading, so a longer file is refused instead of being cut to its
    // first 4096 bytes. The -1 lets a wrong size and a short read share one check, after the file
    // is closed.
    int32_t read = size == int64_t(sizeof(bytes)) ? files.Read(file, bytes, int32_t(sizeof(bytes))) : -1;
    files.Close(file);
    if (read != int32_t(sizeof(bytes))) {
        LogLine("[Net] CipherTableFile \"%s\" is not a table of %d bytes", path.Text(), int(sizeof(bytes)));
        return false;
    }
    for (size_t i = 0; i < table.size(); ++i) {
        const uint8_t* word = bytes + 4 * i;
        // Words are stored low byte first: 78 56 34 12 becomes 0x12345678.
        table[i] = uint32_t(word[0]) | uint32_t(word[1]) << 8 | uint32_t(word[2]) << 16 | uint32_t(word[3]) << 24;
    }
    return true;
}

} // namespace

// Needs exactly two digits per byte, without blanks or prefix, and takes at most 64 bytes. Digits
// go into a local buffer first, so a bad digit halfway leaves the caller's bytes as they were.
bool ParseHexBytes(const char* text, uint8_t* bytes, int32_t length)
{
    if (!text || std::strlen(text) != size_t(length) * 2)
        return false;
    uint8_t parsed[64];
    if (length > int32_t(sizeof(parsed)))
        return false;
    for (int32_t i = 0; i < length; ++i) {
        int high = HexDigit(text[2 * i]);
        int low = HexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        parsed[i] = uint8_t(high << 4 | low);
    }
    std::memcpy(bytes, parsed, size_t(length));
    return true;
}

bool LoadNetKeys(NetKeys& keys, const char* configPath)
{
    NetKeys loaded;
    // The first failure ends the chain, so one bad setting gives one log line.
    if (!ReadHexSetting("FrameKey", loaded.frameKey, 8, configPath)
        || !ReadHexSetting("SendKey", loaded.sendKey, 8, configPath)
        || !ReadHexSetting("TableKey", loaded.tableKey, 16, configPath)
        || !ReadTableFile(loaded.cipherTable, configPath))
        return false;
    keys = loaded;
    return true;
}
