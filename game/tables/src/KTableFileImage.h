#pragma once
// The enciphered form of a table file (".tbl") and the safe replacing of
// files, shared by the load and SaveUsedColumns.

#include "KArray.h"
#include "KString.h"

#include <cstdint>

// The pad count p, the plain bytes and p zero bytes (1 + count + p a multiple
// of 16), enciphered under TableFileKey.
KArray<uint8_t> EncipherTableImage(const uint8_t* plain, int32_t count);

enum class TableImageRead : uint8_t {
    Unreadable,   // no such file, or it could not be read
    Refused,      // a length that is no multiple of 16: nothing deciphered
    Deciphered,
};
// Reads the ".tbl" at path and deciphers it under TableFileKey into image:
// the file's bytes and one zero byte behind them, so that a text running to
// the image's end still ends in a NUL. firstZero is the index of the first
// zero byte after byte 0 (the file's size when there is none). A large file
// is read and deciphered in parts on the work team, each part deciphered
// while it is still in the cache.
TableImageRead ReadTableImage(const char* path, KArray<uint8_t>& image, int32_t& firstZero);

// While one lives, this thread does a batch load (TableLoadBatch.h): a table
// file loaded on it keeps its fatal error in `kept` rather than raising it
// and reads as failed, the error being raised on the thread that walks the
// loads; and the table machinery reads on this thread alone.
class KeepTableFatal {
public:
    explicit KeepTableFatal(KString& kept);
    ~KeepTableFatal();
    KeepTableFatal(const KeepTableFatal&) = delete;
    KeepTableFatal& operator=(const KeepTableFatal&) = delete;

private:
    KString* m_previous;
};
// Raises the fatal error, or keeps it (the first one) and returns where a
// KeepTableFatal lives.
void RaiseTableFatal(const char* text);

// Writes the bytes under a temporary name beside path and then renames it
// over path, so that a crash mid-write never leaves a cut file under the
// real name. False, path untouched, when either step fails.
bool WriteFileReplacing(const char* path, const KArray<uint8_t>& bytes);
