#pragma once
// The enciphered form of a table file (".tbl") and the safe replacing of
// files, shared by the load and SaveUsedColumns.

#include "KArray.h"

#include <cstdint>

// The pad count p, the plain bytes and p zero bytes (1 + count + p a multiple
// of 16), enciphered under TableFileKey.
KArray<uint8_t> EncipherTableImage(const uint8_t* plain, int32_t count);
// Deciphers in place under TableFileKey. False, changing nothing, for a
// length that is not a multiple of 16.
bool DecipherTableImage(KArray<uint8_t>& image);
// Writes the bytes under a temporary name beside path and then renames it
// over path, so that a crash mid-write never leaves a cut file under the
// real name. False, path untouched, when either step fails.
bool WriteFileReplacing(const char* path, const KArray<uint8_t>& bytes);
