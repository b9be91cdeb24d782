#pragma once
// Configuration files of two kinds.
//
// INI files: "[Section]" lines and "key=value" lines, parsed once, cached by
// path for the life of the program and queried by section and key. Paths
// are compared exactly as passed (two spellings of one file are two entries);
// section and key names compare case-sensitively. There is no comment syntax
// and no quoting: a value is the exact text after the first "=", trimmed. A
// cached file is never re-read or written; a file that failed to read is not
// remembered, so the next query tries again.
//
// Key=value files: the same lines without sections, read into an array of
// pairs in file order (duplicates kept) and written back whole; they may be
// stored scrambled (see KFileHelpers.h).
//
// Lines are written with CR LF; a lone LF also ends a line when reading, for
// files edited elsewhere. The cache takes no lock: it belongs to the main
// thread.

#include "KArray.h"
#include "KKeyValue.h"
#include "KString.h"

#include <cstdint>

class KClass;
class KConfigFile;

// Loads the main configuration; null selects "<program base name>.ini" in the
// current folder. A file that cannot be read is a fatal error.
void LoadMainConfig(const char* path);
// The main configuration's path; empty before LoadMainConfig.
const KString& GetMainConfigPath();
// Reads and parses an INI file into the cache. Null, nothing cached, when
// the file cannot be read.
KConfigFile* LoadConfigFile(const char* path);
// Deletes every cached file.
void FreeConfigCache();

// Queries of an INI file; a null path means the main configuration. False
// when the file cannot be read or the section or key is missing, and the
// output is then untouched, so its previous value serves as the default.
bool GetConfigString(const char* section, const char* key, KString& value, const char* path = nullptr);
// True exactly for "true" in any case; every other value ("1" too) is false.
bool GetConfigBool(const char* section, const char* key, bool& value, const char* path = nullptr);
// Converted as atoi does.
bool GetConfigInt(const char* section, const char* key, int32_t& value, const char* path = nullptr);
// Looked up with FindClassByName and stored (null too); true only when a
// class was found.
bool GetConfigClass(const char* section, const char* key, KClass*& cls, const char* path = nullptr);

// Appends one pair per line of a key, "=" and a value (both trimmed); lines
// without "=" or beginning with it are skipped. False when unreadable.
bool ReadKeyValueFile(const char* path, KArray<KKeyValue>& pairs);
// The same for a file stored scrambled.
bool ReadScrambledKeyValueFile(const char* path, KArray<KKeyValue>& pairs);
// Reads the plain file, writes its scrambled copy to scrambledPath (whether
// that write works does not matter) and parses the plain text.
bool ReadKeyValueFileWithCopy(const char* plainPath, const char* scrambledPath, KArray<KKeyValue>& pairs);
// Writes "key=value" CR LF per pair in order as the file's whole content,
// to a file beside it renamed over it: false, the old file kept whole and the
// reason logged, when that fails.
bool WriteKeyValueFile(const char* path, const KArray<KKeyValue>& pairs);
