#include "PlatProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

TEST(PlatProcess, ShellOpensWithAnArgumentVectorNeverAShellString)
{
    using Arguments = std::vector<std::string>;
    // A document or address goes whole to the desktop's opener.
    EXPECT_EQ(plat::SpawnShell::ArgumentsFor("http://127.0.0.1/a b;rm -rf ~", ""),
              (Arguments { "xdg-open", "http://127.0.0.1/a b;rm -rf ~" }));
    // An executable gets its parameters as separate words; quotes group.
    fs::path tool = fs::temp_directory_path() / ("shell-tool-" + std::to_string(getpid()));
    std::ofstream(tool) << "#!/bin/sh\n";
    fs::permissions(tool, fs::perms::owner_all);
    EXPECT_EQ(plat::SpawnShell::ArgumentsFor(tool.c_str(), "-a  \"two words\" $(x);y"),
              (Arguments { tool.string(), "-a", "two words", "$(x);y" }));
    fs::remove(tool);
}

TEST(PlatProcess, QuitIsPostedToTheRegisteredPoster)
{
    static int posted;
    posted = 0;
    int before = plat::PostedQuitCount();
    plat::SetQuitPoster([] { ++posted; });
    plat::PostQuit();
    plat::SetQuitPoster(nullptr);
    plat::PostQuit();
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(plat::PostedQuitCount(), before + 2);
}
