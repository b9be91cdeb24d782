#pragma once
// A fresh folder under the system's temporary folder, removed again at the
// end of the test; files are written and read back with std::fstream.

#include <gtest/gtest.h>

#include <filesystem>
#include <cstddef>
#include <fstream>
#include <string>
#include <unistd.h>

class TempFolder {
public:
    TempFolder()
    {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("talvor-") + test->test_suite_name() + "-" + test->name() + "-"
            + std::to_string(getpid());
        // Parameterised tests are named "Prefix/Suite" and "Case/3": keep the folder flat.
        for (char& c : name)
            if (c == '/')
                c = '_';
        m_path = std::filesystem::temp_directory_path() / name;
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~TempFolder() { std::filesystem::remove_all(m_path); }

    // The folder, or a file below it given with slashes.
    std::string Path(const std::string& relative = "") const
    {
        return relative.empty() ? m_path.string() : (m_path / relative).string();
    }

    // Writes bytes exactly, creating the folders on the way.
    void Write(const std::string& relative, const std::string& bytes) const
    {
        std::filesystem::path file = m_path / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
    }

    // The file's bytes, or "<missing>".
    std::string Read(const std::string& relative) const
    {
        std::ifstream in(m_path / relative, std::ios::binary);
        if (!in)
            return "<missing>";
        // In blocks: a character at a time through the stream's iterator
        // took most of some tests' time under the sanitizers.
        std::string bytes;
        char block[65536];
        while (in.read(block, sizeof block) || in.gcount() > 0)
            bytes.append(block, size_t(in.gcount()));
        return bytes;
    }

private:
    std::filesystem::path m_path;
};
