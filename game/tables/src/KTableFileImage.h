#pragma once
// The enciphered form of a table file (".tbl") and the safe replacing of
// files, shared by the load and SaveUsedColumns.

#include "KArray.h"
#include "KString.h"

#include <cstdint>
#include <memory>

// The pad count p, the plain bytes and p zero bytes (1 + count + p a multiple
// of 16), enciphered under TableFileKey.
KArray<uint8_t> EncipherTableImage(const uint8_t* plain, int32_t count);

enum class TableImageRead : uint8_t {
    Unreadable,   // no such file, or it could not be read
    Refused,      // a length that is no multiple of 16: nothing deciphered
    Opened,
};

// Parts of a ".tbl" read and deciphered apart; a multiple of the block size.
constexpr int32_t kTableImagePart = 256 << 10;
// The part size a load uses, read once as it opens the file: kTableImagePart,
// where tests and the fuzz target set a small multiple of the block size (at
// least 64) to reach the part edges with small texts.
extern int32_t gTableImagePart;

// A ".tbl" read and deciphered under TableFileKey into its image, whole or
// part by part: a large table is cut into cells part by part, each part
// right after it was deciphered, while it is still in the caches.
class TableImageReader {
public:
    TableImageReader();
    ~TableImageReader();
    TableImageReader(const TableImageReader&) = delete;
    TableImageReader& operator=(const TableImageReader&) = delete;

    // Opens the ".tbl" at path and sizes image for the file's bytes and one
    // zero byte behind them, so that a text running to the image's end
    // still ends in a NUL. Nothing is deciphered yet.
    TableImageRead Open(const char* path, KArray<uint8_t>& image);
    int32_t Size() const { return m_size; }
    // The part size for this file (gTableImagePart as it was opened).
    int32_t PartSize() const { return m_part; }
    // Reads and deciphers the bytes [from, to), both multiples of the block
    // size, into the image; false when they could not be read. Threads may
    // do parts that do not overlap at once.
    [[nodiscard]] bool Decipher(int32_t from, int32_t to) const;
    // As Decipher, into the to - from bytes at into instead of the image.
    [[nodiscard]] bool DecipherTo(int32_t from, int32_t to, uint8_t* into) const;
    // The whole image, a large one in parts on the work team; firstZero is
    // the index of the first zero byte after byte 0 (the file's size when
    // there is none).
    void DecipherAll(int32_t& firstZero);

    struct State;

private:
    std::unique_ptr<State> m_state;
    uint8_t* m_image { nullptr };
    int32_t m_size { 0 };
    int32_t m_part { kTableImagePart };
};

// Where set, called as a helper (not the loading thread) begins a part of a
// table cut in parts: tests hold a helper up with it.
extern void (*gHelperBeginsTablePart)(int32_t part);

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
