#pragma once
// The concrete archives: a reader and a writer over a file, each optionally
// buffered with 64 KB, and a reader and a writer over memory.
//
// File streams are made by OpenFileReader and OpenFileWriter and deleted by
// their caller; a writer's data is complete on the disk only after its
// deletion or a Seek. I/O errors go through RaiseErrorf with the texts the
// crash report shows, except a writer's opened with FWF_KeepErrors. A stream
// belongs to one thread at a time.

#include "KArchive.h"
#include "KArray.h"
#include "PlatFiles.h"

#include <cstdint>

constexpr int32_t kFileBufferSize = 65536;

// Reads a file. Buffered: reads shorter than what the buffer still holds
// cost no system call; longer ones go straight to the file and then refill
// the buffer once. TotalSize is the size the file had when it was opened.
class KFileReader final : public KArchive {
public:
    ~KFileReader() override;

    void Serialize(void* data, int32_t length) override;
    int32_t TotalSize() override { return m_fileSize; }
    void Seek(int32_t position) override;

    // The whole file as memory the file layer shares with its cache, for a
    // KPageBuffer to take; null where the layer cannot, and the file is to
    // be read. Leaves the position alone.
    void* ViewWholeFile();
    // Reads count bytes from offset on; false when fewer come, or where the
    // file layer has no positioned reads. Leaves the position and the buffer
    // alone, so several threads may read at once.
    [[nodiscard]] bool ReadAt(void* data, int32_t count, int32_t offset) const;

private:
    friend KFileReader* OpenFileReader(const char* path, bool buffered, bool fatal);
    friend KFileReader* ReadWrittenFile(plat::FileHandle file, const char* path, bool buffered);
    KFileReader(plat::FileHandle file, bool buffered, int32_t fileSize);

    void FillBuffer();

    plat::FileHandle m_file;
    uint8_t* m_buffer { nullptr };      // null when unbuffered
    int32_t m_cursor { 0 };             // next byte of the buffer
    int32_t m_available { 0 };          // bytes from the cursor on
    int32_t m_fileSize { 0 };
};

// Writes a file. Its TotalSize is 0, so AtEnd is true at once; the position
// counts the bytes written through it (also in append mode).
class KFileWriter final : public KArchive {
public:
    ~KFileWriter() override;

    void Serialize(void* data, int32_t length) override;
    int32_t TotalSize() override { return 0; }
    void Seek(int32_t position) override;

    // Writes what is buffered and gives the file up still open, for
    // ReadWrittenFile; the writer then writes nothing more.
    [[nodiscard]] plat::FileHandle ReleaseFile();

    // With FWF_KeepErrors: writes what is buffered; false when a write or
    // seek has failed, ErrorCode then holding the system's code.
    [[nodiscard]] bool Finish();
    bool Failed() const { return m_error != 0; }
    int32_t ErrorCode() const { return m_error; }

private:
    friend KFileWriter* OpenFileWriter(const char* path, uint32_t flags, bool buffered, bool fatal);
    KFileWriter(plat::FileHandle file, bool buffered, const char* path);

    // A write or seek that failed: kept, or raised with the system's text.
    void WriteFailed(const char* what);

    void WriteDirect(const void* data, int32_t length);
    void Flush();
    // Writes what is buffered and waits for the writebacks handed over.
    void FinishWriting();
    // Notes bytes that went to the file; with write-behind on, hands the
    // range written since the last hand-over to the disk once it is long.
    void Wrote(int32_t length);

    plat::FileHandle m_file;
    uint8_t* m_buffer { nullptr };      // null when unbuffered
    int32_t m_cursor { 0 };
    int32_t m_free { kFileBufferSize };
    bool m_writeBehind { false };
    bool m_handedOver { false };
    int64_t m_filePointer { 0 };        // the file's own, when writing behind
    int64_t m_behind { 0 };             // where the range not handed over begins
    KString m_path;                     // for the error texts
    bool m_keepErrors { false };
    int32_t m_error { 0 };              // the first failure's system code; nothing is written after it
};

// Reads bytes that the caller keeps alive. A read or seek beyond the bytes
// is refused: the part outside reads as zeros and the position stops at the
// end, so nothing outside the bytes is ever touched.
class KMemoryReader final : public KArchive {
public:
    KMemoryReader(const void* data, int32_t count);

    void Serialize(void* data, int32_t length) override;
    int32_t TotalSize() override { return m_count; }
    void Seek(int32_t position) override;

private:
    const uint8_t* m_data { nullptr };
    int32_t m_count { 0 };
};

// Writes into its own byte array. Writing after a seek back overwrites;
// writing or seeking beyond the end first lengthens the array with zeros.
class KMemoryWriter final : public KArchive {
public:
    KMemoryWriter() : KArchive(false) { }

    void Serialize(void* data, int32_t length) override;
    int32_t TotalSize() override { return m_bytes.Count(); }
    void Seek(int32_t position) override;

    const KArray<uint8_t>& Bytes() const { return m_bytes; }

private:
    void LengthenTo(int32_t count);

    KArray<uint8_t> m_bytes;
};

// Flags of OpenFileWriter.
enum FileWriterFlags : uint32_t {
    FWF_ClearReadOnly = 1,  // an existing file gets normal attributes first
    FWF_ShareRead = 2,      // other programs may read the file meanwhile
    FWF_Append = 4,         // open or create, write at the end; wins over FWF_CreateNew
    FWF_CreateNew = 8,      // fail when the file exists
    FWF_WriteBehind = 16,   // what is written goes to the disk as the file grows (see below)
    FWF_KeepErrors = 32,    // a failed write ends the writing, not the program: see KFileWriter::Finish
};

// With FWF_WriteBehind, every this many bytes written in a row are handed to
// the disk on a background thread: renaming or closing a large new file then
// finds little left to allocate and write. For tests and measurements.
extern int32_t FileWriteBehindBytes;

// Opens an existing file. Returns null on failure; with fatal set the error
// "Failed to read file: %s" is raised first.
[[nodiscard]] KFileReader* OpenFileReader(const char* path, bool buffered, bool fatal);
// Creates (or empties) a file; see FileWriterFlags. Returns null on failure;
// with fatal set the error "Failed to create file: %s" is raised first.
[[nodiscard]] KFileWriter* OpenFileWriter(const char* path, uint32_t flags, bool buffered, bool fatal);
// A reader from the start of a file that KFileWriter::ReleaseFile gave up,
// which may since have been renamed to path: the file is not looked up
// again. Takes the file; null, with the file closed, when it cannot be read.
[[nodiscard]] KFileReader* ReadWrittenFile(plat::FileHandle file, const char* path, bool buffered);

[[nodiscard]] KMemoryReader* NewMemoryReader(const void* data, int32_t count);
[[nodiscard]] KMemoryWriter* NewMemoryWriter();
// Replaces bytes with a copy of the writer's bytes; nothing when writer is null.
void GetMemoryWriterBytes(const KMemoryWriter* writer, KArray<uint8_t>& bytes);
