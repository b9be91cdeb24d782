#pragma once
// The terrain files of a level as the session reads them, to tell what the
// world editor changed and saved.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

struct TerrainFileVertex {
    float height;     // in cell units
    uint32_t blend;   // four 8-bit layer weights
};

// Every "*.ter" file of the folder by file name; a file too short for the
// vertex count it claims is left out.
std::map<std::string, std::vector<TerrainFileVertex>> ReadTerrainFolder(const std::filesystem::path& folder);

// How two readings of one level differ.
struct TerrainChange {
    int32_t raised { 0 };        // vertices higher by more than the tolerance
    int32_t lowered { 0 };       // lower by more than the tolerance
    float highest { 0 };         // the largest rise, in cell units
    int32_t repainted { 0 };     // vertices whose layer weights changed
    std::vector<std::string> unmatched;  // files in one reading only, or of other vertex counts
};
TerrainChange CompareTerrain(const std::map<std::string, std::vector<TerrainFileVertex>>& before,
                             const std::map<std::string, std::vector<TerrainFileVertex>>& after);
