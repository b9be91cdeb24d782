#pragma once
// Files that fail for the tests of saves: the faulty file layer installed
// for one test, and a small full folder. The folder is a tmpfs of its own
// where the test may mount one (as root, outside a sandbox that forbids
// it); elsewhere the faulty layer answers "no space" once the folder's
// size is written, which the saves cannot tell apart.

#include "PlatFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

// Installs a faulty layer for the test's lifetime; the system's comes back
// at the end.
class FaultyFilesScope {
public:
    FaultyFilesScope()
    {
        auto faulty = std::make_unique<plat::FaultyFiles>();
        m_layer = faulty.get();
        plat::InstallFiles(std::move(faulty));
    }
    ~FaultyFilesScope() { plat::InstallFiles(nullptr); }
    FaultyFilesScope(const FaultyFilesScope&) = delete;
    FaultyFilesScope& operator=(const FaultyFilesScope&) = delete;

    plat::FaultyFiles& operator*() const { return *m_layer; }
    plat::FaultyFiles* operator->() const { return m_layer; }

private:
    plat::FaultyFiles* m_layer;
};

// A folder that holds about `bytes` bytes, then answers "No space left on
// device". Real() tells which kind it is.
class SmallFullFolder {
public:
    SmallFullFolder(const std::string& path, int64_t bytes)
        : m_path(path)
    {
        std::filesystem::create_directories(m_path);
        std::string options = "size=" + std::to_string(bytes);
        m_mounted = geteuid() == 0 && getenv("TALVOR_NO_TMPFS") == nullptr
            && mount("tmpfs", m_path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
        if (!m_mounted) {
            m_layer = std::make_unique<FaultyFilesScope>();
            (*m_layer)->faults.writeBudget = bytes;
            (*m_layer)->faults.errorCode = ENOSPC;
        }
    }
    ~SmallFullFolder()
    {
        if (m_mounted)
            (void)umount2(m_path.c_str(), MNT_DETACH);
    }
    SmallFullFolder(const SmallFullFolder&) = delete;
    SmallFullFolder& operator=(const SmallFullFolder&) = delete;

    bool Real() const { return m_mounted; }
    const std::string& Path() const { return m_path; }

    // Room again, as after the user freed space.
    void FreeSpace()
    {
        if (m_layer)
            (*m_layer)->faults.writeBudget = -1;
        else
            (void)mount("tmpfs", m_path.c_str(), "tmpfs", MS_REMOUNT | MS_NOSUID | MS_NODEV, "size=64m");
    }

private:
    std::string m_path;
    bool m_mounted { false };
    std::unique_ptr<FaultyFilesScope> m_layer;
};
