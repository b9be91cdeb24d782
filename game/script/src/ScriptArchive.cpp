#include "ScriptArchive.h"

#include "KAesCipher.h"
#include "KConfig.h"
#include "KFileHelpers.h"
#include "KLog.h"
#include "NetKeys.h"

#include <cstdlib>
#include <cstring>

KArray<ScriptArchiveEntry> ScriptArchive;

namespace {

const uint8_t* FindDollar(const uint8_t* from, const uint8_t* end)
{
    return static_cast<const uint8_t*>(memchr(from, '$', size_t(end - from)));
}

} // namespace

void ParseScriptArchive(const uint8_t* data, int32_t size, KArray<ScriptArchiveEntry>& archive)
{
    const uint8_t* cursor = data;
    const uint8_t* const end = data + size;
    while (cursor < end) {
        const uint8_t* dollar = FindDollar(cursor, end);
        if (dollar == cursor) {
            ++cursor;
            dollar = FindDollar(cursor, end);
        }
        if (!dollar)
            return;
        ScriptArchiveEntry entry;
        // The name stops at a zero byte inside it, as a C string would.
        const size_t nameLength = strnlen(reinterpret_cast<const char*>(cursor), size_t(dollar - cursor));
        entry.name.Assign(reinterpret_cast<const char*>(cursor), int32_t(nameLength));
        if (nameLength >= 2 && entry.name.Right(2) == ".l")
            entry.name.Append("ua");
        cursor = dollar + 1;

        dollar = FindDollar(cursor, end);
        if (!dollar)
            return;
        KString lengthText(reinterpret_cast<const char*>(cursor), int32_t(dollar - cursor));
        entry.length = atoi(lengthText.Text());
        cursor = dollar + 1;
        // A length the file cannot hold is as malformed as a missing "$".
        if (entry.length < 0 || entry.length > end - cursor)
            return;

        entry.bytes.InsertN(0, cursor, entry.length);
        entry.bytes.Push(0);
        cursor += entry.length;
        archive.Push(entry);
    }
}

void DecipherScriptArchive(KArray<uint8_t>& bytes, const uint8_t (&key)[kScriptArchiveKeySize])
{
    const int32_t size = bytes.Count();
    // An empty file has no bytes to pad, decipher or parse.
    if (size == 0)
        return;
    // A size the decipher refuses (not a multiple of 8) leaves the file as
    // it was read.
    if (size % 8 == 0) {
        // The cipher works on whole 16-byte blocks: decipher a zero-padded
        // copy so that it never reads or writes past the file, then parse
        // only the bytes that were read.
        bytes.Resize((size + 15) / 16 * 16);
        memset(bytes.Data() + size, 0, size_t(bytes.Count() - size));
        KAesCipher cipher;
        cipher.SetKey(key, kScriptArchiveKeySize);
        cipher.Decrypt(bytes.Data(), bytes.Count(), 1, 1);
    }
    ParseScriptArchive(bytes.Data(), size, ScriptArchive);
}

bool LoadScriptArchiveKey(uint8_t (&key)[kScriptArchiveKeySize], const char* configPath)
{
    KString text;
    uint8_t parsed[kScriptArchiveKeySize];
    if (!GetConfigString("Interface", "ScriptArchiveKey", text, configPath)
        || !ParseHexBytes(text.Text(), parsed, kScriptArchiveKeySize))
        return false;
    memcpy(key, parsed, sizeof(parsed));
    return true;
}

void LoadScriptArchive()
{
    KArray<uint8_t> bytes;
    if (!LoadFileBytes(kScriptArchiveFile, bytes, true))
        return;
    uint8_t key[kScriptArchiveKeySize];
    if (!LoadScriptArchiveKey(key)) {
        LogLine("Interface.ScriptArchiveKey is missing or not 64 hex digits: %s is not read", kScriptArchiveFile);
        return;
    }
    DecipherScriptArchive(bytes, key);
}

const ScriptArchiveEntry* FindArchivedScript(const char* name)
{
    for (const ScriptArchiveEntry& entry : ScriptArchive) {
        if (StrICompare(entry.name.Text(), name) == 0)
            return &entry;
    }
    return nullptr;
}
