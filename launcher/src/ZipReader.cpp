#include "ZipReader.h"

#include "PlatFiles.h"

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

namespace {

constexpr uint32_t kReadingHandle = 0x5A52;   // marks a handle made by OpenZip
constexpr int32_t kBufferSize = 16384;
constexpr uint64_t kUnixToFileTime = 11644473600ull;

uint64_t UnixToFileTime(int64_t seconds)
{
    return uint64_t(seconds + int64_t(kUnixToFileTime)) * 10000000ull;
}

timespec FileTimeToTimespec(uint64_t fileTime)
{
    timespec time {};
    time.tv_sec = time_t(int64_t(fileTime / 10000000ull) - int64_t(kUnixToFileTime));
    time.tv_nsec = long(fileTime % 10000000ull) * 100;
    return time;
}

struct FdCloser {
    int fd { -1 };
    explicit FdCloser(int value) : fd(value) {}
    ~FdCloser()
    {
        if (fd >= 0)
            close(fd);
    }
    FdCloser(const FdCloser&) = delete;
    FdCloser& operator=(const FdCloser&) = delete;
};

std::vector<std::string> SplitComponents(const std::string& path)
{
    std::vector<std::string> components;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start)
            components.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return components;
}

// The existing entry of the folder whose name equals `name` without regard
// to case (the name itself when it exists); `name` when none does.
std::string MatchEntry(int folder, const std::string& name)
{
    struct stat info;
    if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
        return name;
    int copy = dup(folder);
    if (copy < 0)
        return name;
    DIR* listing = fdopendir(copy);
    if (!listing) {
        close(copy);
        return name;
    }
    // The copy shares the folder's read position with the original.
    rewinddir(listing);
    std::vector<std::string> matches;
    while (dirent* entry = readdir(listing))
        if (strcasecmp(entry->d_name, name.c_str()) == 0)
            matches.emplace_back(entry->d_name);
    closedir(listing);
    if (matches.empty())
        return name;
    std::sort(matches.begin(), matches.end());
    return matches.front();
}

// Opens (creating when asked) each folder of `components` below `folder`,
// never through a symbolic link. Answers the last folder's descriptor, -1 on failure.
int OpenFolders(int folder, const std::vector<std::string>& components, size_t count, bool create)
{
    int current = dup(folder);
    for (size_t i = 0; i < count && current >= 0; ++i) {
        std::string name = MatchEntry(current, components[i]);
        int next = openat(current, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT && create) {
            if (mkdirat(current, name.c_str(), 0755) == 0 || errno == EEXIST)
                next = openat(current, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        close(current);
        current = next;
    }
    return current;
}

}  // namespace

struct ZipHandle {
    uint32_t kind { kReadingHandle };
    unzFile archive { nullptr };
    int32_t openItem { -1 };
    int32_t currentItem { -1 };    // where the archive reader stands
    int32_t describedItem { -1 };
    ZipEntry described;
    std::string password;
    bool hasPassword { false };
    int baseFolder { -1 };
    std::unique_ptr<char[]> buffer;

    ~ZipHandle()
    {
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

std::string SafeRelativePath(const std::string& name)
{
    std::string path = plat::ToSystemPath(name.c_str());
    if (path.empty() || path[0] == '/' || (path.size() >= 2 && path[1] == ':'))
        return {};
    std::string joined;
    for (const std::string& component : SplitComponents(path)) {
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
    std::string path = plat::ResolvePath(fileName.c_str());
    handle->archive = unzOpen64(path.c_str());
    if (handle->baseFolder < 0 || !handle->archive)
        return nullptr;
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

uint32_t MoveTo(ZipHandle* handle, int32_t index)
{
    if (handle->currentItem < 0 || index < handle->currentItem) {
        if (unzGoToFirstFile(handle->archive) != UNZ_OK)
            return ZR_CORRUPT;
        handle->currentItem = 0;
    }
    while (handle->currentItem < index) {
        if (unzGoToNextFile(handle->archive) != UNZ_OK) {
            handle->currentItem = -1;
            return ZR_CORRUPT;
        }
        ++handle->currentItem;
    }
    return ZR_OK;
}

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

uint64_t DosTimeToFileTime(const tm_unz& date)
{
    tm local {};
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
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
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
            uint64_t* fields[] = { &entry.writeTime, &entry.accessTime, &entry.creationTime };
            for (int bit = 0; bit < 3; ++bit) {
                if (!(flags & (1 << bit)))
                    continue;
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
    // Reading the local extra field needs the item opened.
    std::vector<unsigned char> extra;
    if (unzOpenCurrentFile(handle->archive) != UNZ_OK)
        return ZR_CORRUPT;
    int extraSize = unzGetLocalExtrafield(handle->archive, nullptr, 0);
    if (extraSize > 0) {
        extra.resize(size_t(extraSize));
        if (unzGetLocalExtrafield(handle->archive, extra.data(), unsigned(extraSize)) != extraSize)
            extra.clear();
    }
    unzCloseCurrentFile(handle->archive);

    ZipEntry described;
    described.index = index;
    std::string name = CleanZipName(rawName);
    snprintf(described.name, sizeof described.name, "%s", name.c_str());
    described.attributes = WindowsAttributes(info);
    uint64_t dosTime = DosTimeToFileTime(info.tmu_date);
    described.accessTime = described.creationTime = described.writeTime = dosTime;
    ApplyExtendedTimes(extra, described);
    described.compressedSize = uint32_t(info.compressed_size);
    described.uncompressedSize = uint32_t(info.uncompressed_size);
    handle->described = described;
    handle->describedItem = index;
    entry = described;
    return ZR_OK;
}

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
    std::vector<std::string> components = SplitComponents(path);

    if (entry.attributes & ZA_DIRECTORY) {
        int folder = OpenFolders(handle->baseFolder, components, components.size(), true);
        if (folder < 0)
            return ZR_NOFILE;
        close(folder);
        return ZR_OK;
    }

    FdCloser folder(OpenFolders(handle->baseFolder, components, components.size() - 1, true));
    if (folder.fd < 0)
        return ZR_NOFILE;
    std::string fileName = MatchEntry(folder.fd, components.back());
    struct stat existing;
    if (fstatat(folder.fd, fileName.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISREG(existing.st_mode))
            return ZR_NOFILE;
        // A read-only file from an earlier extraction gets its write bit back first.
        if (!(existing.st_mode & S_IWUSR))
            fchmodat(folder.fd, fileName.c_str(), (existing.st_mode & 07777) | S_IWUSR, 0);
    }
    FdCloser file(openat(folder.fd, fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (file.fd < 0)
        return ZR_NOFILE;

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
    while (true) {
        int got = unzReadCurrentFile(handle->archive, handle->buffer.get(), kBufferSize);
        if (got < 0) {
            result = ZR_FLATE;
            break;
        }
        if (got == 0) {
            if (written < entry.uncompressedSize)
                result = ZR_FLATE;
            break;
        }
        if (write(file.fd, handle->buffer.get(), size_t(got)) != got) {
            result = ZR_WRITE;
            break;
        }
        written += uint64_t(got);
    }
    // The CRC is checked when the item is closed.
    int closed = unzCloseCurrentFile(handle->archive);
    handle->openItem = -1;
    if (result == ZR_OK && closed == UNZ_CRCERROR)
        result = ZR_FLATE;
    if (result == ZR_OK) {
        timespec times[2] = { FileTimeToTimespec(entry.accessTime), FileTimeToTimespec(entry.writeTime) };
        futimens(file.fd, times);
        if (entry.attributes & ZA_READONLY)
            fchmod(file.fd, 0444);
    }
    return result;
}

namespace {

// With check set nothing moves: it only tells whether every move would work,
// so that a package is placed completely or not at all.
bool MoveTree(int from, int to, bool check)
{
    int copy = dup(from);
    DIR* listing = copy >= 0 ? fdopendir(copy) : nullptr;
    if (!listing) {
        if (copy >= 0)
            close(copy);
        return false;
    }
    rewinddir(listing);
    std::vector<std::string> names;
    while (dirent* entry = readdir(listing))
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    closedir(listing);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        struct stat info;
        if (fstatat(from, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        std::string target = MatchEntry(to, name);
        struct stat existing;
        bool exists = fstatat(to, target.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
        if (S_ISDIR(info.st_mode)) {
            if (exists && !S_ISDIR(existing.st_mode))
                return false;
            if (check && !exists)
                continue;
            FdCloser source(openat(from, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            FdCloser destination(OpenFolders(to, { target }, 1, !check));
            if (source.fd < 0 || destination.fd < 0 || !MoveTree(source.fd, destination.fd, check))
                return false;
        } else if (S_ISREG(info.st_mode)) {
            if (exists && !S_ISREG(existing.st_mode))
                return false;
            if (!check && renameat(from, name.c_str(), to, target.c_str()) != 0)
                return false;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

bool MoveExtractedTree(const std::string& from, const std::string& to)
{
    FdCloser source(open(from.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    FdCloser destination(open(to.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return source.fd >= 0 && destination.fd >= 0 && MoveTree(source.fd, destination.fd, true)
        && MoveTree(source.fd, destination.fd, false);
}
