/*
 * Checks how documents and programs are opened, how a quit request is passed on and where the raw
 * command line comes from. The opening tests compare the argument list that ArgumentsFor returns.
 * The working directory, the environment and the quit poster belong to the whole process, so a
 * test that changes one of them puts it back or clears it.
 */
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
    // Quoted words stay together without their quotes, a run of spaces is one break, and $(x);y
    // stays plain text because no shell reads it.
    EXPECT_EQ(plat::SpawnShell::ArgumentsFor(tool.c_str(), "-a  \"two words\" $(x);y"),
              (Arguments { tool.string(), "-a", "two words", "$(x);y" }));
    fs::remove(tool);
}

TEST(PlatProcess, AWebAddressGoesToTheOpenerEvenWhenAFileHasItsName)
{
    // "http://a.example/x" read as a relative path is http:/a.example/x.
    const fs::path before = fs::current_path();
    const fs::path folder = fs::temp_directory_path() / ("shell-address-" + std::to_string(getpid()));
    fs::create_directories(folder / "http:" / "a.example");
    std::ofstream(folder / "http:" / "a.example" / "x") << "#!/bin/sh\n";
    fs::permissions(folder / "http:" / "a.example" / "x", fs::perms::owner_all);
    fs::current_path(folder);
    const std::vector<std::string> arguments = plat::SpawnShell::ArgumentsFor("http://a.example/x", "-p q");
    // Restored before the folder is removed, or later tests would run in a deleted directory.
    fs::current_path(before);
    fs::remove_all(folder);
    // The opener gets the address alone; the parameters are dropped.
    EXPECT_EQ(arguments, (std::vector<std::string> { "xdg-open", "http://a.example/x" }));
}

TEST(PlatProcess, QuitIsPostedToTheRegisteredPoster)
{
    // Static, so that the lambda can use it without a capture; reset so that a repeated run starts
    // from 0.
    static int posted;
    posted = 0;
    int before = plat::PostedQuitCount();
    plat::SetQuitPoster([] { ++posted; });
    plat::PostQuit();
    plat::SetQuitPoster(nullptr);
    plat::PostQuit();
    EXPECT_EQ(posted, 1);
    // Both calls count, though only the first had a poster to call.
    EXPECT_EQ(plat::PostedQuitCount(), before + 2);
}

TEST(PlatProcess, RawCommandLinePrefersTheLaunchersTextThenRebuildsFromArguments)
{
    const char* saved = getenv("LAUNCH_COMMAND_LINE");
    // Copied, because the setenv and unsetenv calls below may invalidate the pointer from getenv.
    std::string savedText = saved ? saved : "";
    char program[] = "Talvor";
    char first[] = "S";
    char second[] = "-q";
    char* argv[] = { program, first, second };
    plat::SetProgramArguments(3, argv);

    unsetenv("LAUNCH_COMMAND_LINE");
    std::string rebuilt = plat::RawCommandLine();
    std::string self = fs::read_symlink("/proc/self/exe").string();
    EXPECT_EQ(rebuilt, "Talvor \"" + self + "\" S -q");

    setenv("LAUNCH_COMMAND_LINE", "Talvor.exe \"C:\\Game\\Talvor.exe\" dev:S  W 42 F1|F2", 1);
    EXPECT_EQ(plat::RawCommandLine(), "Talvor.exe \"C:\\Game\\Talvor.exe\" dev:S  W 42 F1|F2");

    plat::SetRawCommandLine("injected");
    EXPECT_EQ(plat::RawCommandLine(), "injected");
    // Injected text wins over the variable, so it is cleared for later tests.
    plat::SetRawCommandLine(nullptr);

    if (saved)
        setenv("LAUNCH_COMMAND_LINE", savedText.c_str(), 1);
    else
        unsetenv("LAUNCH_COMMAND_LINE");
}
