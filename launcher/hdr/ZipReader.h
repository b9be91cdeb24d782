#pragma once
// Reading update packages: zip archives over minizip.
//
// Item names are cleaned when they are described, so that no name leads
// above the folder it is extracted to; extraction then walks the target's
// folders one by one without following symbolic links and refuses any
// "." / ".." step or absolute name that is left. Folder and file names
// match existing entries without regard to case, so an update replaces
// "Data/A.txt" instead of adding "data/a.txt" beside it.
//
// Targets are relative to the base folder: the current folder when the
// archive was opened.

#include <cstdint>
#include <string>

struct ZipEntry {
    int32_t index { 0 };
    char name[260] {};
    uint32_t attributes { 0 };   // Windows bits: read-only 0x01, hidden 0x02, system 0x04, directory 0x10, archive 0x20
    uint64_t accessTime { 0 };   // file times: 100 ns since 1601, UTC
    uint64_t creationTime { 0 };
    uint64_t writeTime { 0 };
    uint32_t compressedSize { 0 };
    uint32_t uncompressedSize { 0 };
};

// Result codes.
enum ZipResult : uint32_t {
    ZR_OK = 0,
    ZR_NOFILE = 0x200,       // archive or target cannot be opened or created, or not a zip
    ZR_WRITE = 0x400,
    ZR_CORRUPT = 0x700,      // damaged item header
    ZR_READ = 0x800,
    ZR_PASSWORD = 0x1000,
    ZR_ARGS = 0x10000,       // no handle, or an index outside -1 .. count - 1
    ZR_NOTUNZIP = 0x80000,
    ZR_ALREADY = 0x1000000,
    ZR_FLATE = 0x5000000,    // decompression failed, CRC error included
};

enum ZipAttribute : uint32_t {
    ZA_READONLY = 0x01,
    ZA_HIDDEN = 0x02,
    ZA_SYSTEM = 0x04,
    ZA_DIRECTORY = 0x10,
    ZA_ARCHIVE = 0x20,
};

struct ZipHandle;

// Opens an archive; null when the file cannot be opened or is no zip archive.
ZipHandle* OpenZip(const std::string& fileName, const char* password = nullptr);
// Index -1 gives the item count in entry.index.
uint32_t GetZipItem(ZipHandle* handle, int32_t index, ZipEntry& entry);
// The item's size as the archive gives it, in full (beyond 32 bits too).
uint32_t GetZipItemSize(ZipHandle* handle, int32_t index, uint64_t& size);
// Extracts item `index` to `targetName` (relative to the base folder). An
// item is never written beyond the size the archive gives it (ZR_FLATE); a
// failure of the target file (ZR_NOFILE, ZR_WRITE) leaves the system's
// reason in plat::LastError().
uint32_t UnzipItem(ZipHandle* handle, int32_t index, const std::string& targetName);
// Releases the archive file; the handle is gone afterwards.
void CloseZip(ZipHandle* handle);

// The name cleaning of GetZipItem, on its own.
std::string CleanZipName(std::string name);
// A cleaned name as relative path components joined by "/"; empty when the
// name is refused (absolute, or a "..", or nothing left).
std::string SafeRelativePath(const std::string& name);
