/*
 * Opens zip archives through minizip, describes their items and extracts them, starting from the
 * folder that was current when the archive was opened. OpenZip makes the ZipHandle that the other
 * calls share, and CloseZip ends it. Each item call checks the handle and index, closes an item
 * left open, then goes through Describe, which moves the reader and caches what it learns.
 * UnzipItem builds on that description: it refuses methods it cannot decode, opens the target by
 * descriptor, copies the data and compares size and CRC.
 */
#include "ZipReader.h"

#include "PlatFiles.h"
#include "SafeFolders.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <minizip/unzip.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {

constexpr uint32_t kReadingHandle = 0x5A52;   // marks a handle made by OpenZip
constexpr int32_t kBufferSize = 16384;
constexpr uint64_t kUnixToFileTime = 11644473600ull;

uint64_t UnixToFileTime(int64_t seconds)
{
    // The sum is taken signed, so a negative time shortly before 1970 works too. Unix second 0
    // becomes 116444736000000000 in units of 100 ns.
    return uint64_t(seconds + int64_t(kUnixToFileTime)) * 10000000ull;
}

timespec FileTimeToTimespec(uint64_t fileTime)
{
    timespec time {};
    // Seconds are shifted as signed numbers, so a time before 1970 comes out negative, while the
    // remainder below stays between 0 and 999999900 ns.
    time.tv_sec = time_t(int64_t(fileTime / 10000000ull) - int64_t(kUnixToFileTime));
    time.tv_nsec = long(fileTime % 10000000ull) * 100;
    return time;
}

// What extraction needs of an item beyond its entry.
struct ItemData {
    uint32_t method { 0 };
    uint32_t crc { 0 };
    uint64_t size { 0 };
};

// Methods this reader can decode: stored and deflate.
bool CanDecode(uint32_t method)
{
    return method == 0 || method == Z_DEFLATED;
}

}  // namespace

struct ZipHandle {
    uint32_t kind { kReadingHandle };
    std::string path;
    unzFile archive { nullptr };
    int32_t openItem { -1 };
    int32_t currentItem { -1 };    // where the archive reader stands
    // Index that described and describedData belong to. Describe is reached with indexes from 0
    // up, so the initial -1 matches no request.
    int32_t describedItem { -1 };
    ZipEntry described;
    ItemData describedData;
    std::string password;
    bool hasPassword { false };
    // A descriptor rather than a path: extraction still starts from this folder if the process
    // changes its current folder later.
    int baseFolder { -1 };
    std::unique_ptr<char[]> buffer;

    ~ZipHandle()
    {
        // The open item goes before the archive it belongs to. OpenZip's failure path runs this
        // too, so members may still be unset.
        if (openItem >= 0)
            unzCloseCurrentFile(archive);
        if (archive)
            unzClose(archive);
        if (baseFolder >= 0)
            close(baseFolder);
    }
};

std::string CleanZipName(std::string name)
{
    static const char* const kParentSteps[] = { "\\..\\", "\\../", "/../", "/..\\" };
    bool changed = true;
    // Repeats until a pass changes nothing, because one cut can expose another. "C:\..\a\../b.txt"
    // loses "C:", then the leading backslash, then everything through "\../", which leaves
    // "b.txt".
    while (changed) {
        changed = false;
        if (name.size() >= 2 && name[1] == ':') {
            name.erase(0, 2);
            changed = true;
            continue;
        }
        if (!name.empty() && (name[0] == '\\' || name[0] == '/')) {
            name.erase(0, 1);
            changed = true;
            continue;
        }
        for (const char* step : kParentSteps) {
            size_t found = name.find(step);
            if (found != std::string::npos) {
                name.erase(0, found + 4);
                changed = true;
                break;
            }
        }
        if (changed)
            continue;
        if (name.size() >= 3 && name[0] == '.' && name[1] == '.' && (name[2] == '\\' || name[2] == '/')) {
            name.erase(0, 3);
            changed = true;
        }
    }
    return name;
}

// Rebuilds the name from its components and answers an empty string for one it refuses, where
// CleanZipName would cut and go on. "a/./b" gives "a/b", and "a/../b" gives "", which UnzipItem
// turns into ZR_NOFILE.
std::string SafeRelativePath(const std::string& name)
{
    std::string path = plat::ToSystemPath(name.c_str());
    if (path.empty() || path[0] == '/' || (path.size() >= 2 && path[1] == ':'))
        return {};
    std::string joined;
    for (const std::string& component : safefs::SplitComponents(path)) {
        if (component == ".")
            continue;
        if (component == "..")
            return {};
        if (!joined.empty())
            joined += '/';
        joined += component;
    }
    return joined;
}

ZipHandle* OpenZip(const std::string& fileName, const char* password)
{
    auto handle = std::make_unique<ZipHandle>();
    if (password) {
        handle->password = password;
        handle->hasPassword = true;
    }
    handle->baseFolder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    handle->path = plat::ResolvePath(fileName.c_str());
    handle->archive = unzOpen64(handle->path.c_str());
    if (handle->baseFolder < 0 || !handle->archive)
        return nullptr;
    // If no first item can be reached, the handle is still returned; currentItem stays -1 and
    // MoveTo tries again from the start.
    if (unzGoToFirstFile(handle->archive) == UNZ_OK)
        handle->currentItem = 0;
    return handle.release();
}

void CloseZip(ZipHandle* handle)
{
    if (handle && handle->kind == kReadingHandle)
        delete handle;
}

namespace {

uint32_t CheckHandle(ZipHandle* handle)
{
    if (!handle)
        return ZR_ARGS;
    if (handle->kind != kReadingHandle)
        return ZR_NOTUNZIP;
    return ZR_OK;
}

// A failure gives -1, which makes CheckIndex refuse every index, -1 included, since it tests index
// >= count.
int32_t ItemCount(ZipHandle* handle)
{
    unz_global_info64 info;
    if (unzGetGlobalInfo64(handle->archive, &info) != UNZ_OK)
        return -1;
    return int32_t(info.number_entry);
}

void CloseOpenItem(ZipHandle* handle)
{
    if (handle->openItem >= 0) {
        unzCloseCurrentFile(handle->archive);
        handle->openItem = -1;
    }
}

// Items are reached by stepping forward, so a smaller index restarts from the first. From item 5,
// item 7 takes two steps, while item 3 takes a restart and three steps.
uint32_t MoveTo(ZipHandle* handle, int32_t index)
{
    if (handle->currentItem < 0 || index < handle->currentItem) {
        if (unzGoToFirstFile(handle->archive) != UNZ_OK)
            return ZR_CORRUPT;
        handle->currentItem = 0;
    }
    while (handle->currentItem < index) {
        if (unzGoToNextFile(handle->archive) != UNZ_OK) {
            // The position is unknown after a failed step; -1 makes the next call start over.
            handle->currentItem = -1;
            return ZR_CORRUPT;
        }
        ++handle->currentItem;
    }
    return ZR_OK;
}

// The high byte of the version tells the host system. For the hosts listed, the low bits of the
// external field are taken as Windows attributes; for others its upper half is read as a Unix
// mode. Mode 0100444 arrives as 0x81240000: no folder bit and no owner write bit, so the result is
// ZA_ARCHIVE with ZA_READONLY.
uint32_t WindowsAttributes(const unz_file_info64& info)
{
    uint32_t host = uint32_t(info.version >> 8);
    uint32_t external = uint32_t(info.external_fa);
    if (host == 0 || host == 7 || host == 11 || host == 14)
        return external & (ZA_READONLY | ZA_HIDDEN | ZA_SYSTEM | ZA_DIRECTORY | ZA_ARCHIVE);
    uint32_t attributes = ZA_ARCHIVE;
    if (external & 0x40000000u)
        attributes |= ZA_DIRECTORY;
    if (!(external & 0x00800000u))
        attributes |= ZA_READONLY;
    return attributes;
}

// The archive's DOS time carries no time zone and is taken as local time. A date that mktime
// cannot convert becomes the start of 1970.
uint64_t DosTimeToFileTime(const tm_unz& date)
{
    tm local {};
    // minizip gives the full year while tm counts from 1900, so 2024 becomes 124; months start at
    // 0 in both.
    local.tm_year = int(date.tm_year) - 1900;
    local.tm_mon = int(date.tm_mon);
    local.tm_mday = int(date.tm_mday);
    local.tm_hour = int(date.tm_hour);
    local.tm_min = int(date.tm_min);
    local.tm_sec = int(date.tm_sec);
    local.tm_isdst = -1;
    time_t seconds = mktime(&local);
    if (seconds == time_t(-1))
        return UnixToFileTime(0);
    return UnixToFileTime(int64_t(seconds));
}

uint32_t ReadLE32(const unsigned char* bytes)
{
    // Each byte is widened before its shift, since a byte of 0x80 or more shifted by 24 would not
    // fit a signed int.
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

uint16_t ReadLE16(const unsigned char* bytes)
{
    return uint16_t(bytes[0] | bytes[1] << 8);
}

// A short read counts as failure, so a record cut off by the end of the file is refused.
bool ReadAt(int fd, void* data, size_t count, uint64_t offset)
{
    return pread(fd, data, count, off_t(offset)) == ssize_t(count);
}

// The first "UT" block's times, each read only when it lies inside the block.
void ApplyExtendedTimes(const std::vector<unsigned char>& extra, ZipEntry& entry)
{
    size_t position = 0;
    while (position + 4 <= extra.size()) {
        uint16_t tag = uint16_t(extra[position] | extra[position + 1] << 8);
        uint16_t size = uint16_t(extra[position + 2] | extra[position + 3] << 8);
        position += 4;
        if (tag == 0x5455) {   // "UT"
            size_t end = std::min(extra.size(), position + size);
            if (position >= end)
                return;
            uint8_t flags = extra[position];
            size_t at = position + 1;
            // The times are packed in this order, and an unset bit takes no space. With flags 5
            // the write time is at position + 1 and the creation time at position + 5.
            uint64_t* fields[] = { &entry.writeTime, &entry.accessTime, &entry.creationTime };
            for (int bit = 0; bit < 3; ++bit) {
                if (!(flags & (1 << bit)))
                    continue;
                // A time cut short by the block's end keeps the value that Describe put there.
                if (at + 4 > end)
                    break;
                *fields[bit] = UnixToFileTime(int32_t(ReadLE32(&extra[at])));
                at += 4;
            }
            return;
        }
        position += size;
    }
}

// The local extra field of the item the reader stands on, read from the
// archive file itself: minizip opens only items of the methods it knows,
// and an item of another method is still described. The item's central
// record, where the reader stands, gives the local header's offset.
bool ReadLocalExtraDirectly(ZipHandle* handle, std::vector<unsigned char>& extra)
{
    constexpr uint32_t kCentralSignature = 0x02014b50, kLocalSignature = 0x04034b50;
    safefs::Fd file(open(handle->path.c_str(), O_RDONLY | O_CLOEXEC));
    uint64_t central = unzGetOffset64(handle->archive);
    unsigned char record[46];
    if (file.fd < 0 || !ReadAt(file.fd, record, sizeof record, central) || ReadLE32(record) != kCentralSignature)
        return false;
    uint16_t nameLength = ReadLE16(record + 28), extraLength = ReadLE16(record + 30);
    uint64_t local = ReadLE32(record + 42);
    if (local == 0xFFFFFFFFu) {
        // A zip64 block holds the sizes that overflowed, then the offset.
        std::vector<unsigned char> centralExtra(extraLength);
        if (!ReadAt(file.fd, centralExtra.data(), extraLength, central + sizeof record + nameLength))
            return false;
        for (size_t at = 0; at + 4 <= centralExtra.size();) {
            uint16_t tag = ReadLE16(&centralExtra[at]), size = ReadLE16(&centralExtra[at + 2]);
            at += 4;
            if (tag == 0x0001) {
                // The block lists just the values whose 32-bit fields are all ones. If both sizes
                // overflowed, the offset is 16 bytes in; if neither did, it comes first.
                size_t field = at + (ReadLE32(record + 24) == 0xFFFFFFFFu ? 8 : 0)
                    + (ReadLE32(record + 20) == 0xFFFFFFFFu ? 8 : 0);
                if (field + 8 > std::min(centralExtra.size(), at + size))
                    return false;
                local = uint64_t(ReadLE32(&centralExtra[field])) | uint64_t(ReadLE32(&centralExtra[field + 4])) << 32;
                break;
            }
            at += size;
        }
    }
    unsigned char header[30];
    if (!ReadAt(file.fd, header, sizeof header, local) || ReadLE32(header) != kLocalSignature)
        return false;
    // The local header has its own name and extra lengths, which may differ from the central
    // record's, so both are taken from here.
    extra.resize(ReadLE16(header + 28));
    return ReadAt(file.fd, extra.data(), extra.size(), local + sizeof header + ReadLE16(header + 26));
}

// Fills the entry from the central record, and its times also from the local extra field. The
// cache is written after the last step that can fail, so a failed call leaves the earlier
// description whole. A cache hit does not move the reader.
uint32_t Describe(ZipHandle* handle, int32_t index, ZipEntry& entry)
{
    if (index == handle->describedItem) {
        entry = handle->described;
        return ZR_OK;
    }
    if (uint32_t moved = MoveTo(handle, index))
        return moved;
    unz_file_info64 info;
    char rawName[1024];
    if (unzGetCurrentFileInfo64(handle->archive, &info, rawName, sizeof rawName, nullptr, 0, nullptr, 0) != UNZ_OK)
        return ZR_CORRUPT;
    std::vector<unsigned char> extra;
    if (CanDecode(uint32_t(info.compression_method))) {
        // Reading the local extra field through minizip needs the item opened.
        if (unzOpenCurrentFile(handle->archive) != UNZ_OK)
            return ZR_CORRUPT;
        int extraSize = unzGetLocalExtrafield(handle->archive, nullptr, 0);
        if (extraSize > 0) {
            extra.resize(size_t(extraSize));
            if (unzGetLocalExtrafield(handle->archive, extra.data(), unsigned(extraSize)) != extraSize)
                extra.clear();
        }
        unzCloseCurrentFile(handle->archive);
    } else if (!ReadLocalExtraDirectly(handle, extra)) {
        return ZR_CORRUPT;
    }

    ZipEntry described;
    described.index = index;
    std::string name = CleanZipName(rawName);
    snprintf(described.name, sizeof described.name, "%s", name.c_str());
    described.attributes = WindowsAttributes(info);
    uint64_t dosTime = DosTimeToFileTime(info.tmu_date);
    // The DOS time is the fallback for all three. The extended times then replace those the
    // archive holds, so this must come first.
    described.accessTime = described.creationTime = described.writeTime = dosTime;
    ApplyExtendedTimes(extra, described);
    // The entry keeps the low 32 bits: 5368709120 bytes show as 1073741824. The full size goes to
    // describedData, where GetZipItemSize and UnzipItem take it.
    described.compressedSize = uint32_t(info.compressed_size);
    described.uncompressedSize = uint32_t(info.uncompressed_size);
    handle->described = described;
    handle->describedData = { uint32_t(info.compression_method), uint32_t(info.crc), uint64_t(info.uncompressed_size) };
    handle->describedItem = index;
    entry = described;
    return ZR_OK;
}

// Accepts -1, which GetZipItem uses to ask for the item count. An item left open is closed here
// because the callers may be about to move the reader.
uint32_t CheckIndex(ZipHandle* handle, int32_t index)
{
    if (uint32_t bad = CheckHandle(handle))
        return bad;
    if (index < -1 || index >= ItemCount(handle))
        return ZR_ARGS;
    CloseOpenItem(handle);
    return ZR_OK;
}

}  // namespace

uint32_t GetZipItem(ZipHandle* handle, int32_t index, ZipEntry& entry)
{
    if (uint32_t bad = CheckIndex(handle, index))
        return bad;
    if (index == -1) {
        entry = ZipEntry {};
        entry.index = ItemCount(handle);
        return ZR_OK;
    }
    return Describe(handle, index, entry);
}

uint32_t GetZipItemSize(ZipHandle* handle, int32_t index, uint64_t& size)
{
    ZipEntry entry;
    if (uint32_t failed = GetZipItem(handle, index, entry))
        return failed;
    if (index < 0)
        return ZR_ARGS;
    size = handle->describedData.size;
    return ZR_OK;
}

uint32_t UnzipItem(ZipHandle* handle, int32_t index, const std::string& targetName)
{
    if (uint32_t bad = CheckIndex(handle, index))
        return bad;
    if (index == -1)
        return ZR_ARGS;
    ZipEntry entry;
    if (uint32_t failed = Describe(handle, index, entry))
        return failed;
    std::string path = SafeRelativePath(targetName);
    if (path.empty())
        return ZR_NOFILE;
    std::vector<std::string> components = safefs::SplitComponents(path);

    if (entry.attributes & ZA_DIRECTORY) {
        int folder = safefs::OpenFolders(handle->baseFolder, components, components.size(), true);
        if (folder < 0)
            return ZR_NOFILE;
        close(folder);
        return ZR_OK;
    }

    // An item this reader cannot decode is refused before anything is written.
    const ItemData data = handle->describedData;
    if (!CanDecode(data.method))
        return ZR_CORRUPT;

    safefs::Fd folder(safefs::OpenFolders(handle->baseFolder, components, components.size() - 1, true));
    if (folder.fd < 0) {
        plat::SetLastError(errno);
        return ZR_NOFILE;
    }
    std::string fileName = safefs::MatchEntry(folder.fd, components.back());
    struct stat existing;
    // Looks at the entry itself and not at a link's target, so an existing symbolic link is
    // refused like a folder.
    if (fstatat(folder.fd, fileName.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISREG(existing.st_mode))
            return ZR_NOFILE;
        // A read-only file from an earlier extraction gets its write bit back first.
        if (!(existing.st_mode & S_IWUSR))
            fchmodat(folder.fd, fileName.c_str(), (existing.st_mode & 07777) | S_IWUSR, 0);
    }
    safefs::Fd file(openat(folder.fd, fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (file.fd < 0) {
        plat::SetLastError(errno);
        return ZR_NOFILE;
    }

    // Describe may have answered from its cache. After item 3 was described and a try at item 5
    // failed, the cache still holds 3 while the reader stands elsewhere.
    MoveTo(handle, index);
    int opened = handle->hasPassword ? unzOpenCurrentFilePassword(handle->archive, handle->password.c_str())
                                     : unzOpenCurrentFile(handle->archive);
    if (opened != UNZ_OK)
        return ZR_CORRUPT;
    handle->openItem = index;
    if (!handle->buffer)
        handle->buffer.reset(new char[kBufferSize]);
    uint32_t result = ZR_OK;
    uint64_t written = 0;
    uLong crc = crc32(0, nullptr, 0);
    while (true) {
        int got = unzReadCurrentFile(handle->archive, handle->buffer.get(), kBufferSize);
        if (got < 0) {
            result = ZR_FLATE;
            break;
        }
        if (got == 0)
            break;
        // The size the archive gives is all an item may take: a small
        // package that inflates far beyond it stops here, not on a full disk.
        if (written + uint64_t(got) > data.size) {
            result = ZR_FLATE;
            break;
        }
        // Through the file layer, which tells the disk's reason for a short write.
        if (plat::Files().Write(plat::FileHandle { file.fd }, handle->buffer.get(), got) != got) {
            result = ZR_WRITE;
            break;
        }
        crc = crc32(crc, reinterpret_cast<const Bytef*>(handle->buffer.get()), uInt(got));
        written += uint64_t(got);
    }
    // Every item's size and CRC are checked here, whatever the reader below checked.
    unzCloseCurrentFile(handle->archive);
    handle->openItem = -1;
    if (result == ZR_OK && (written != data.size || uint32_t(crc) != data.crc))
        result = ZR_FLATE;
    if (result == ZR_OK) {
        // futimens takes the access time first, then the write time. It runs after the last write,
        // which would set the write time anew.
        timespec times[2] = { FileTimeToTimespec(entry.accessTime), FileTimeToTimespec(entry.writeTime) };
        futimens(file.fd, times);
        if (entry.attributes & ZA_READONLY)
            fchmod(file.fd, 0444);
    }
    return result;
}
