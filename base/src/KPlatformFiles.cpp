// Files and folders over the files layer, and the program's own name.
#include "KPlatform.h"

#include "PlatFiles.h"
#include "PlatProcess.h"

#include <cstring>
#include <mutex>

namespace {

// Computed on first use into 256-byte buffers and kept, like the original.
struct ModuleNames {
    char folder[256] {};
    char baseName[256] {};
};

const ModuleNames& TheModuleNames()
{
    static const ModuleNames names = [] {
        ModuleNames result;
        std::string path = plat::ModuleFileName();
        snprintf(result.folder, sizeof result.folder, "%s", plat::FolderOfPath(path.c_str()).c_str());
        snprintf(result.baseName, sizeof result.baseName, "%s", plat::BaseNameOfPath(path.c_str()).c_str());
        return result;
    }();
    return names;
}

} // namespace

int32_t GetFileSizeByName(const char* path)
{
    plat::FileLayer& files = plat::Files();
    plat::FileHandle file = files.Open(path, plat::FileOpen::Read);
    if (!file)
        return -1;
    int64_t size = files.Size(file);
    files.Close(file);
    return size < 0 ? -1 : int32_t(uint32_t(uint64_t(size)));
}

void DeleteFileByName(const char* path, bool clearReadOnly)
{
    if (clearReadOnly)
        plat::Files().ClearReadOnly(path);
    plat::Files().Delete(path);
}

// The rename replaces the target in one step, so a failed rename (a missing
// source) leaves the old target in place instead of deleting it first.
bool ReplaceFileByName(const char* target, const char* source)
{
    return plat::Files().Rename(source, target);
}

bool MakeDirectory(const char* path)
{
    return plat::Files().MakeDirectory(path);
}

const char* GetModuleDir()
{
    return TheModuleNames().folder;
}

const char* GetModuleBaseName()
{
    return TheModuleNames().baseName;
}

KArray<KString> ListDirectory(const char* pattern, bool includeFiles, bool includeFolders)
{
    KArray<KString> result;
    for (const std::string& name : plat::Files().List(pattern, includeFiles, includeFolders))
        result.Push(KString(name.c_str()));
    return result;
}

int32_t ShellOpen(const char* file, const char* parameters)
{
    return plat::Shell().Open(file ? file : "", parameters ? parameters : "");
}
