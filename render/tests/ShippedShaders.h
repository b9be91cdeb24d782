#pragma once
// The client's shader files (sample/Shader) copied once per test program
// into a temporary folder, so that a drawing interface made by a test finds
// every program, and the precompiled files it writes stay out of the
// sources. The copy is removed when the program ends.

#include <filesystem>
#include <string>
#include <unistd.h>

// The copy's folder with a trailing separator, as the device's shaderPath.
inline std::string ShippedShaders()
{
    struct Copy {
        std::filesystem::path folder;
        Copy()
        {
            // The first folder above the fixtures that holds the sample: the
            // tests of every library depth use it.
            auto root = std::filesystem::path(TEST_FIXTURES_DIR).parent_path();
            while (root.has_relative_path() && !std::filesystem::exists(root / "sample" / "Shader"))
                root = root.parent_path();
            folder = std::filesystem::temp_directory_path()
                / ("talvor-shaders-" + std::to_string(getpid()) + "-" + std::to_string(reinterpret_cast<uintptr_t>(this)));
            std::filesystem::remove_all(folder);
            std::filesystem::copy(root / "sample" / "Shader", folder);
        }
        ~Copy() { std::filesystem::remove_all(folder); }
    };
    static Copy copy;
    return copy.folder.string() + "/";
}
