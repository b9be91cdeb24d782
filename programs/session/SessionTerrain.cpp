/*
 * Reads the terrain files of a folder into memory and counts how two such readings differ.
 * ReadTerrainFolder keeps just the height and the layer weights of a vertex, keyed by file name.
 * CompareTerrain pairs files by that name and vertices by their index, so both readings must list
 * vertices in the same order.
 */
#include "SessionTerrain.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

// A vertex of the file: height, normal, colour, then the layer weights.
constexpr size_t kVertexBytes = 36;
// The weights are the last four of the 36 bytes: 32 + 4.
constexpr size_t kBlendAt = 32;
constexpr float kTolerance = 0.001f;

} // namespace

std::map<std::string, std::vector<TerrainFileVertex>> ReadTerrainFolder(const fs::path& folder)
{
    std::map<std::string, std::vector<TerrainFileVertex>> files;
    // With the error code a folder that cannot be opened gives an empty map instead of an
    // exception.
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        if (entry.path().extension() != ".ter")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
        uint32_t count = 0;
        if (bytes.size() < 4)
            continue;
        std::memcpy(&count, bytes.data(), 4);
        // The count comes from the file, so it is checked before anything is allocated or copied:
        // a count of 2 needs 4 + 2 * 36 = 76 bytes. Bytes beyond that are ignored.
        if (bytes.size() < 4 + size_t(count) * kVertexBytes)
            continue;
        std::vector<TerrainFileVertex> vertices(count);
        for (uint32_t i = 0; i < count; ++i) {
            const char* at = bytes.data() + 4 + size_t(i) * kVertexBytes;
            std::memcpy(&vertices[i].height, at, 4);
            std::memcpy(&vertices[i].blend, at + kBlendAt, 4);
        }
        files[entry.path().filename().string()] = std::move(vertices);
    }
    return files;
}

TerrainChange CompareTerrain(const std::map<std::string, std::vector<TerrainFileVertex>>& before,
                             const std::map<std::string, std::vector<TerrainFileVertex>>& after)
{
    TerrainChange change;
    for (const auto& [name, vertices] : before) {
        const auto found = after.find(name);
        if (found == after.end() || found->second.size() != vertices.size()) {
            change.unmatched.push_back(name);
            continue;
        }
        for (size_t i = 0; i < vertices.size(); ++i) {
            const float rise = found->second[i].height - vertices[i].height;
            change.raised += rise > kTolerance ? 1 : 0;
            change.lowered += rise < -kTolerance ? 1 : 0;
            // Starts at 0 and ignores the tolerance: a rise of 0.0005 shows here though raised
            // stays 0, and a level that only sank keeps 0.
            change.highest = rise > change.highest ? rise : change.highest;
            change.repainted += found->second[i].blend != vertices[i].blend ? 1 : 0;
        }
    }
    // Files with differing vertex counts were listed above, so only names new in the second
    // reading are added here.
    for (const auto& entry : after)
        if (!before.count(entry.first))
            change.unmatched.push_back(entry.first);
    return change;
}
