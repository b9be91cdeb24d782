/*
 * Stores registry-like keys as folders below a root directory and their values as files inside
 * those folders. Folder turns a backslash-separated key into a path and yields an empty string for
 * a key it refuses, which each operation checks before touching the disk. Writing does not create
 * folders, so CreateKey has to come before the first WriteString to a new key. The readOnly flag
 * blocks opening, creating and writing, but not reading.
 */
#include "PlatRegistry.h"

#include "PlatLayerSlot.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace fs = std::filesystem;

namespace plat {

namespace {

using RegistrySlot = LayerSlot<RegistryLayer, FileRegistry>;

std::string DefaultRoot()
{
    if (const char* root = getenv("TALVOR_REGISTRY_ROOT"))
        return root;
    const char* home = getenv("HOME");
    return std::string(home ? home : ".") + "/.local/share/talvor/registry";
}

// Key paths and value names may not climb out of the root.
bool SafeComponent(const std::string& part)
{
    return !part.empty() && part != "." && part != ".." && part.find('/') == std::string::npos;
}

} // namespace

RegistryLayer& Registry()
{
    return RegistrySlot::Instance().Get();
}

std::unique_ptr<RegistryLayer> InstallRegistry(std::unique_ptr<RegistryLayer> layer)
{
    return RegistrySlot::Instance().Install(std::move(layer));
}

FileRegistry::FileRegistry() : m_root(DefaultRoot())
{
}

FileRegistry::FileRegistry(std::string root) : m_root(std::move(root))
{
}

std::string FileRegistry::Folder(const std::string& key) const
{
    std::string folder = m_root;
    size_t start = 0;
    // The bound includes key.size() so that an empty key or a trailing backslash yields an empty
    // last part, which is refused. "A\B" becomes the root plus "/A/B", while "A\" gives an empty
    // result.
    while (start <= key.size()) {
        size_t end = key.find('\\', start);
        if (end == std::string::npos)
            end = key.size();
        std::string part = key.substr(start, end - start);
        if (!SafeComponent(part))
            return "";
        folder += "/" + part;
        start = end + 1;
    }
    return folder;
}

bool FileRegistry::OpenKey(const std::string& key)
{
    std::string folder = Folder(key);
    std::error_code error;
    return !readOnly && !folder.empty() && fs::is_directory(folder, error);
}

bool FileRegistry::CreateKey(const std::string& key)
{
    std::string folder = Folder(key);
    std::error_code error;
    if (readOnly || folder.empty())
        return false;
    fs::create_directories(folder, error);
    // create_directories returns false for a folder that already exists, so success is judged by
    // whether the folder is there afterwards.
    return fs::is_directory(folder, error);
}

bool FileRegistry::ReadString(const std::string& key, const std::string& name, std::string& value)
{
    std::string folder = Folder(key);
    if (folder.empty() || !SafeComponent(name))
        return false;
    std::ifstream in(folder + "/" + name, std::ios::binary);
    if (!in)
        return false;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A value of 1024 bytes is still returned; a longer one counts as a failed read and leaves the
    // caller's string untouched.
    if (bytes.size() > 1024)
        return false;
    value = bytes;
    return true;
}

bool FileRegistry::WriteString(const std::string& key, const std::string& name, const std::string& value)
{
    std::string folder = Folder(key);
    if (readOnly || folder.empty() || !SafeComponent(name))
        return false;
    std::string target = folder + "/" + name;
    // The value is written beside its target and then renamed over it, so a reader sees either the
    // old content or the new, not half of one. The process id keeps two processes from sharing a
    // temporary file.
    std::string temporary = target + ".new" + std::to_string(getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out || !(out << value) || !out.flush())
            return false;
    }
    std::error_code error;
    fs::rename(temporary, target, error);
    if (error) {
        fs::remove(temporary, error);
        return false;
    }
    // Counts completed writes only; the failing paths have returned before this.
    ++writes;
    return true;
}

} // namespace plat
