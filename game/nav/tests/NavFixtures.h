#pragma once
// Navigation fixtures: the path map writer (PathMapXml.h) and a test base
// that works in a fresh folder (zone files are named relative to the working
// folder) with a fresh path finder and empty tables.

#include "KPathFinder.h"
#include "PathMapXml.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

// Points in failure messages.
inline void PrintTo(PathPoint p, std::ostream* out) { *out << "(" << p.x << ", " << p.y << ")"; }

class NavTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FreePathMapTables();
        previousFolder = std::filesystem::current_path();
        std::filesystem::current_path(folder.Path());
    }
    void TearDown() override
    {
        std::filesystem::current_path(previousFolder);
        FreePathMapTables();
    }

    // Writes the path map "map.xml" and loads it.
    bool LoadMap(const XmlNode& root)
    {
        folder.Write("map.xml", XmlDocument(root));
        return finder->LoadPathMap("map.xml");
    }
    // Writes the zone file of the folder "Map01\" as the path map names it.
    void WriteZone(int32_t zone, const XmlNode& root)
    {
        folder.Write("table/Map01/zone" + std::to_string(zone) + ".zif", XmlDocument(root));
    }

    TempFolder folder;
    std::filesystem::path previousFolder;
    // Seven megabytes: never on the stack.
    std::unique_ptr<KPathFinder> finder { std::make_unique<KPathFinder>() };
};
