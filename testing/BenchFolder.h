#pragma once
// A fresh folder under the system's temporary folder for a program that is
// not a test (a benchmark), named after the process. Keep it in a static: it
// is removed when the process ends, even when the objects that use it are
// never destroyed.

#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

class BenchFolder {
public:
    explicit BenchFolder(const std::string& prefix)
        : m_path(std::filesystem::temp_directory_path() / (prefix + "-" + std::to_string(getpid())))
    {
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~BenchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};
