#pragma once
// Walking the game folder by folder descriptors, never through a symbolic
// link, with names matched to existing entries without regard to case: the
// reading half of extraction and of placing an update.

#include <string>
#include <vector>

namespace safefs {

// A descriptor closed when it goes.
struct Fd {
    int fd { -1 };
    explicit Fd(int value) : fd(value) {}
    ~Fd();
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

// The non-empty components of a "/" path.
std::vector<std::string> SplitComponents(const std::string& path);
// A folder's entries but "." and "..", sorted bytewise.
bool ListFolder(int folder, std::vector<std::string>& names);
// The existing entry of the folder whose name equals `name` without regard
// to case (the name itself when it exists); `name` when none does.
std::string MatchEntry(int folder, const std::string& name);
// Opens (creating when asked) the first `count` folders of `components`
// below `folder`, never through a symbolic link. The last folder's
// descriptor, -1 on failure (errno tells why).
int OpenFolders(int folder, const std::vector<std::string>& components, size_t count, bool create);

} // namespace safefs
