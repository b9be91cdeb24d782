#pragma once
// Files kept in memory for the fuzz targets: every input would otherwise cost
// a few system calls to write and read back, which bounds the runs per second
// far below what the parsers themselves allow. Paths compare without regard to
// ASCII case, as the system's layer does; folders exist once a file below
// them was written or they were made.

#include "PlatFiles.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

class MemoryFiles final : public plat::FileLayer {
public:
    // Stores bytes as the whole content of the file, making its folders.
    void Put(const char* path, const uint8_t* data, size_t size);
    // The content, or null when there is no such file.
    const std::vector<uint8_t>* Get(const char* path) const;
    // Forgets every file and folder; every handle must be closed.
    void Clear();
    // The handles open now.
    int32_t OpenCount() const;

    plat::FileHandle Open(const char* path, plat::FileOpen mode) override;
    void Close(plat::FileHandle file) override;
    int32_t Read(plat::FileHandle file, void* data, int32_t count) override;
    int32_t Write(plat::FileHandle file, const void* data, int32_t count) override;
    bool Seek(plat::FileHandle file, int64_t position) override;
    int64_t Tell(plat::FileHandle file) override;
    int64_t Size(plat::FileHandle file) override;
    plat::PathKind Kind(const char* path) override;
    bool ClearReadOnly(const char* path) override;
    bool Delete(const char* path) override;
    bool Rename(const char* from, const char* to) override;
    bool MakeDirectory(const char* path) override;
    std::vector<std::string> List(const char* pattern, bool includeFiles, bool includeFolders) override;

private:
    struct OpenFile {
        std::string key;
        int64_t position { 0 };
        bool open { false };
    };

    static std::string Key(const char* path);
    void MakeParents(const std::string& key);
    OpenFile* Handle(plat::FileHandle file);

    // Folded path to content, and the names as first written (for listings).
    std::map<std::string, std::vector<uint8_t>> m_files;
    std::map<std::string, std::string> m_names;
    std::set<std::string> m_folders;
    std::vector<OpenFile> m_open;
};
