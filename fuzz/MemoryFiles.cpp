/*
 * Keeps a small file system in maps, so code that works through the `plat::FileLayer` interface
 * can run without touching the disk. Paths are turned into a folded key first, and content,
 * display names and folders are all looked up by that key. An open handle is an index into
 * `m_open`, whose slot holds the key and a position rather than the bytes. Reads and writes
 * therefore look the content up again on each call, and see what `Put`, `Delete` or another handle
 * did in between.
 */
#include "MemoryFiles.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t kNoSuchFile = 2;     // ENOENT
constexpr int32_t kFileExists = 17;    // EEXIST
constexpr int32_t kBadHandle = 9;      // EBADF

std::string ParentOf(const std::string& key)
{
    size_t slash = key.rfind('/');
    return slash == std::string::npos ? std::string() : key.substr(0, slash);
}

std::string LastPart(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

// Trailing slashes go before leading "./", so "./" ends as "." and not as an empty key; `Kind`
// accepts both as the root. A lone "/" is kept.
std::string MemoryFiles::Key(const char* path)
{
    std::string key = plat::FoldCase(plat::ToSystemPath(path ? path : "").c_str());
    while (key.size() > 1 && key.back() == '/')
        key.pop_back();
    while (key.rfind("./", 0) == 0)
        key.erase(0, 2);
    return key;
}

// Walks up until no parent is left: the key "a/b/c" adds "a/b", then "a". Each parent is shorter
// than the last, so the loop ends.
void MemoryFiles::MakeParents(const std::string& key)
{
    for (std::string parent = ParentOf(key); !parent.empty(); parent = ParentOf(parent))
        m_folders.insert(parent);
}

// The pointer points into `m_open` and is valid only until `Open` grows that vector or `Clear`
// empties it, so don't store it.
MemoryFiles::OpenFile* MemoryFiles::Handle(plat::FileHandle file)
{
    if (file.fd < 0 || size_t(file.fd) >= m_open.size() || !m_open[size_t(file.fd)].open) {
        plat::SetLastError(kBadHandle);
        return nullptr;
    }
    return &m_open[size_t(file.fd)];
}

void MemoryFiles::Put(const char* path, const uint8_t* data, size_t size)
{
    std::string key = Key(path);
    m_files[key].assign(data, data + size);
    m_names[key] = LastPart(plat::ToSystemPath(path));
    MakeParents(key);
}

const std::vector<uint8_t>* MemoryFiles::Get(const char* path) const
{
    auto found = m_files.find(Key(path));
    return found == m_files.end() ? nullptr : &found->second;
}

void MemoryFiles::Clear()
{
    m_files.clear();
    m_names.clear();
    m_folders.clear();
    m_open.clear();
}

plat::FileHandle MemoryFiles::Open(const char* path, plat::FileOpen mode)
{
    std::string key = Key(path);
    bool exists = m_files.count(key) != 0;
    if (mode == plat::FileOpen::Read && !exists) {
        plat::SetLastError(kNoSuchFile);
        return {};
    }
    if (mode == plat::FileOpen::CreateNew && exists) {
        plat::SetLastError(kFileExists);
        return {};
    }
    // Every mode but `Read` may create the file, but not its folder: the parent must already be in
    // `m_folders`, unless the file lies at the top level.
    if (mode != plat::FileOpen::Read) {
        std::string parent = ParentOf(key);
        if (!parent.empty() && !m_folders.count(parent)) {
            plat::SetLastError(kNoSuchFile);
            return {};
        }
        if (mode == plat::FileOpen::CreateAlways || mode == plat::FileOpen::CreateWritable || !exists)
            m_files[key].clear();
        // `emplace` keeps the spelling a file already has, whereas `Put` replaces it.
        m_names.emplace(key, LastPart(plat::ToSystemPath(path)));
    }
    // Appending only sets the starting position; a later `Seek` can move it anywhere.
    OpenFile opened { key, mode == plat::FileOpen::OpenAppend ? int64_t(m_files[key].size()) : 0, true };
    // Closed slots are reused first, so a handle's number may stand for another file after
    // `Close`.
    for (size_t i = 0; i < m_open.size(); ++i) {
        if (!m_open[i].open) {
            m_open[i] = opened;
            return plat::FileHandle { int32_t(i) };
        }
    }
    m_open.push_back(opened);
    return plat::FileHandle { int32_t(m_open.size() - 1) };
}

int32_t MemoryFiles::OpenCount() const
{
    int32_t count = 0;
    for (const OpenFile& file : m_open)
        count += file.open ? 1 : 0;
    return count;
}

void MemoryFiles::Close(plat::FileHandle file)
{
    if (OpenFile* opened = Handle(file))
        opened->open = false;
}

int32_t MemoryFiles::Read(plat::FileHandle file, void* data, int32_t count)
{
    OpenFile* opened = Handle(file);
    if (!opened)
        return -1;
    auto found = m_files.find(opened->key);
    if (found == m_files.end() || count <= 0)
        return 0;
    const std::vector<uint8_t>& bytes = found->second;
    // With 10 bytes, position 8 and count 5, 2 bytes are available and taken. At position 12 the
    // difference is -2, which is clamped to 0.
    int64_t available = int64_t(bytes.size()) - opened->position;
    int32_t taken = int32_t(std::max<int64_t>(0, std::min<int64_t>(available, count)));
    if (taken > 0)
        std::memcpy(data, bytes.data() + opened->position, size_t(taken));
    opened->position += taken;
    return taken;
}

int32_t MemoryFiles::Write(plat::FileHandle file, const void* data, int32_t count)
{
    OpenFile* opened = Handle(file);
    if (!opened)
        return -1;
    if (count <= 0)
        return 0;
    std::vector<uint8_t>& bytes = m_files[opened->key];
    // A write past the end fills the gap with zeros: 4 bytes, position 6 and count 3 give a size
    // of 9, with bytes 4 and 5 zero.
    if (bytes.size() < size_t(opened->position) + size_t(count))
        bytes.resize(size_t(opened->position) + size_t(count));
    std::memcpy(bytes.data() + opened->position, data, size_t(count));
    opened->position += count;
    return count;
}

bool MemoryFiles::Seek(plat::FileHandle file, int64_t position)
{
    OpenFile* opened = Handle(file);
    if (!opened || position < 0)
        return false;
    opened->position = position;
    return true;
}

int64_t MemoryFiles::Tell(plat::FileHandle file)
{
    OpenFile* opened = Handle(file);
    return opened ? opened->position : -1;
}

int64_t MemoryFiles::Size(plat::FileHandle file)
{
    OpenFile* opened = Handle(file);
    if (!opened)
        return -1;
    // A file deleted while open has size 0, matching `Read`, which then returns 0.
    auto found = m_files.find(opened->key);
    return found == m_files.end() ? 0 : int64_t(found->second.size());
}

plat::PathKind MemoryFiles::Kind(const char* path)
{
    std::string key = Key(path);
    if (m_files.count(key))
        return plat::PathKind::File;
    if (key.empty() || key == "." || m_folders.count(key))
        return plat::PathKind::Folder;
    return plat::PathKind::Missing;
}

bool MemoryFiles::ClearReadOnly(const char* path)
{
    return m_files.count(Key(path)) != 0;
}

bool MemoryFiles::Delete(const char* path)
{
    std::string key = Key(path);
    m_names.erase(key);
    return m_files.erase(key) != 0;
}

bool MemoryFiles::Rename(const char* from, const char* to)
{
    std::string source = Key(from);
    std::string target = Key(to);
    auto found = m_files.find(source);
    if (found == m_files.end())
        return false;
    // The content is taken out and the source erased before the target is stored. When only the
    // case changes, both keys are equal, and erasing last would lose the file. An existing target
    // is replaced.
    std::vector<uint8_t> bytes = std::move(found->second);
    m_files.erase(found);
    m_names.erase(source);
    m_files[target] = std::move(bytes);
    m_names[target] = LastPart(plat::ToSystemPath(to));
    // An open file goes with its name, as the system's files do.
    for (OpenFile& opened : m_open) {
        if (opened.open && opened.key == source)
            opened.key = target;
    }
    return true;
}

bool MemoryFiles::MakeDirectory(const char* path)
{
    std::string key = Key(path);
    if (m_files.count(key))
        return false;
    m_folders.insert(key);
    MakeParents(key);
    return true;
}

// Lists direct children only, since the parent must equal the pattern's folder. Files appear as
// spelled in `m_names`, folders in their folded form.
std::vector<std::string> MemoryFiles::List(const char* pattern, bool includeFiles, bool includeFolders)
{
    std::string key = Key(pattern);
    std::string folder = ParentOf(key);
    std::string wildcard = LastPart(plat::ToSystemPath(pattern));
    std::vector<std::string> names;
    if (includeFiles) {
        for (const auto& [file, name] : m_names) {
            if (ParentOf(file) == folder && plat::MatchWildcard(wildcard.c_str(), name.c_str()))
                names.push_back(name);
        }
    }
    if (includeFolders) {
        for (const std::string& sub : m_folders) {
            if (ParentOf(sub) == folder && plat::MatchWildcard(wildcard.c_str(), LastPart(sub).c_str()))
                names.push_back(LastPart(sub));
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}
