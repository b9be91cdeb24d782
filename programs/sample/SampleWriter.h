#pragma once
// The start every sample writer shares: its one argument, the folder it
// writes into, made and entered (packages go to its Packages folder), and
// the engine's names and the classes it writes registered.

#include "KEngineClasses.h"
#include "KName.h"
#include "KObjectManager.h"

#include <cstdio>
#include <filesystem>
#include <optional>

// The folder, or nullopt after the usage went to standard error.
inline std::optional<std::filesystem::path> StartSampleWriter(int argc, char** argv, const char* writer,
                                                              void (*registerClasses)())
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", writer);
        return std::nullopt;
    }
    const std::filesystem::path root = std::filesystem::absolute(argv[1]);
    std::filesystem::create_directories(root);
    std::filesystem::current_path(root);
    InitNames();
    RegisterEngineClasses();
    if (registerClasses)
        registerClasses();
    FinishClassRegistry();
    PkgRootDir = "Packages";
    return root;
}
