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
// Extracts item `index` to `targetName` (relative to the base folder).
uint32_t UnzipItem(ZipHandle* handle, int32_t index, const std::string& targetName);
// Releases the archive file; the handle is gone afterwards.
void CloseZip(ZipHandle* handle);

// The name cleaning of GetZipItem, on its own.
std::string CleanZipName(std::string name);
// A cleaned name as relative path components joined by "/"; empty when the
// name is refused (absolute, or a "..", or nothing left).
std::string SafeRelativePath(const std::string& name);

// What putting an extracted tree in place came to.
struct PlaceResult {
    bool placed { false };
    bool restored { true };   // after a failure: everything was put back as it was
    std::string failed;       // what failed: the path below the target and why
};

// Moves every file below folder `from` to the same place below `to`,
// matching existing names there without regard to case and never through
// a symbolic link. Each file replaced is first moved into folder `kept`
// (made when missing), so a failure half-way takes every step back: new
// files and folders go, the replaced files return. The kept files stay in
// `kept` for the caller to remove; after a restore that failed they are
// the only copy of what was replaced.
[[nodiscard]] PlaceResult PlaceExtractedTree(const std::string& from, const std::string& to, const std::string& kept);
