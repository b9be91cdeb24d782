/*
 * Walks folders through descriptors, one component at a time, without following links. OpenFolders
 * asks MatchEntry for the spelling on disk before each step down, and MatchEntry falls back on
 * ListFolder when the exact name is missing.
 */
#include "SafeFolders.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace safefs {

Fd::~Fd()
{
    if (fd >= 0)
        close(fd);
}

std::vector<std::string> SplitComponents(const std::string& path)
{
    std::vector<std::string> components;
    size_t start = 0;
    // Empty components are dropped, so "a//b/" gives "a" and "b".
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

bool ListFolder(int folder, std::vector<std::string>& names)
{
    // closedir closes the descriptor it was given, so the listing works on a duplicate. The
    // duplicate shares its read position with the original, hence the rewind.
    int copy = dup(folder);
    DIR* listing = copy >= 0 ? fdopendir(copy) : nullptr;
    if (!listing) {
        if (copy >= 0)
            close(copy);
        return false;
    }
    rewinddir(listing);
    while (dirent* entry = readdir(listing))
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    closedir(listing);
    std::sort(names.begin(), names.end());
    return true;
}

// An exact match wins; otherwise the first match in sorted order, ignoring case, and failing that
// the name as given.
std::string MatchEntry(int folder, const std::string& name)
{
    struct stat info;
    if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
        return name;
    std::vector<std::string> names;
    ListFolder(folder, names);
    for (const std::string& entry : names)
        if (strcasecmp(entry.c_str(), name.c_str()) == 0)
            return entry;
    return name;
}

int OpenFolders(int folder, const std::vector<std::string>& components, size_t count, bool create)
{
    // The caller keeps its folder and owns the returned descriptor, or gets -1 with errno set.
    int current = dup(folder);
    for (size_t i = 0; i < count && current >= 0; ++i) {
        std::string name = MatchEntry(current, components[i]);
        int next = openat(current, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT && create) {
            if (mkdirat(current, name.c_str(), 0755) == 0 || errno == EEXIST)
                next = openat(current, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        // close may change errno, which the caller needs from the failed open.
        int error = errno;
        close(current);
        errno = error;
        current = next;
    }
    return current;
}

} // namespace safefs
