#pragma once
// The script archive: the interface's script and layout files shipped as one
// enciphered file, "UENI.ueni", read once at start-up and kept for the run.
//
// Deciphered, the file is a run of records, each an optional "$", the NAME
// up to the next "$", the decimal LENGTH up to the next "$", then exactly
// LENGTH bytes of any value ("$" included). There is no header or count. A
// record without its closing "$", or with a LENGTH that is negative or
// reaches past the end, stops the parse; the entries before it stay.
//
// The 32-byte key is shared with the tool that writes the archive; it is the
// setting Interface.ScriptArchiveKey (64 hex digits).

#include "KArray.h"
#include "KString.h"

#include <cstdint>

struct ScriptArchiveEntry {
    // As stored, but a name ending in ".l" ends in ".lua".
    KString name;
    int32_t length { 0 };
    // The LENGTH bytes and one zero byte after them.
    KArray<uint8_t> bytes;
};
K_RELOCATABLE(ScriptArchiveEntry);

// In file order; names may repeat.
extern KArray<ScriptArchiveEntry> ScriptArchive;

inline constexpr const char* kScriptArchiveFile = "UENI.ueni";
inline constexpr int32_t kScriptArchiveKeySize = 32;

// Reads kScriptArchiveFile from the working folder into ScriptArchive. A
// missing file leaves the archive as it is, without a message; a missing or
// malformed key setting is logged and reads nothing.
void LoadScriptArchive();
// Deciphers the file's bytes in place (padded with zeros to whole blocks)
// and appends their records to ScriptArchive. Bytes whose count is not a
// multiple of 8 are not deciphered: their records are taken as they stand.
void DecipherScriptArchive(KArray<uint8_t>& bytes, const uint8_t (&key)[kScriptArchiveKeySize]);
// Appends the records of deciphered bytes to the archive.
void ParseScriptArchive(const uint8_t* data, int32_t size, KArray<ScriptArchiveEntry>& archive);
// The key setting; false, key untouched, when it is missing or not exactly
// 64 hex digits. Null: the main configuration.
bool LoadScriptArchiveKey(uint8_t (&key)[kScriptArchiveKeySize], const char* configPath = nullptr);

// The first entry whose name equals NAME without regard to the case of A to
// Z (_stricmp); null when none does.
const ScriptArchiveEntry* FindArchivedScript(const char* name);
