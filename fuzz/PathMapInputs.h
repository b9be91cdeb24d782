#pragma once
// The path finder's inputs for its fuzz targets and their seeds: a small map
// of 3 x 3 zones of 200 units whose top row is linked west to east through
// border nodes, with an obstacle in the middle zone, and the route requests
// a target runs on whatever it loaded.

#include "KPathFinder.h"
#include "PathMapXml.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

inline constexpr const char* kFuzzPathMapFile = "map.xml";
inline constexpr const char* kFuzzZoneFolder = "Map01\\";
inline constexpr int32_t kFuzzMapZones = 9;

// The zone file's name as the path map's folder makes it.
inline std::string FuzzZoneFile(int32_t zone)
{
    return "table\\" + std::string(kFuzzZoneFolder) + "zone" + std::to_string(zone) + ".zif";
}

// Path points 0 to 5: a node in each top zone and the crossing points
// between them; obstacle vertices 0 to 3 a square in zone 1.
inline std::string FuzzPathMap()
{
    XmlNode info("PathInfo");
    info.Set("Folder", kFuzzZoneFolder);
    info.Add(NodeElement(0, true, { 1 }));
    info.Add(NodeElement(1, true, { 0, 2 }));
    info.Add(NodeElement(2, true, { 1 }));
    info.Add(NodeElement(3, true, {}));
    info.Add(NodeElement(4, true, {}));
    info.Add(NodeElement(5, false, {}));
    std::vector<int32_t> zones;
    for (int32_t zone = 0; zone < kFuzzMapZones; ++zone)
        zones.push_back(zone);
    XmlNode map("PathMap");
    map.Add(XmlNode("Pic").Set("w", 600).Set("l", 1).Set("pZoneNum", 3))
        .Add(PointSection("Vt", { { 280, 60 }, { 320, 60 }, { 320, 140 }, { 280, 140 } }))
        .Add(PointSection("PathVt", { { 100, 100 }, { 300, 30 }, { 500, 100 }, { 199, 100 }, { 399, 100 }, { 300, 170 } }))
        .Add(std::move(info))
        .Add(ZoneList(zones));
    return XmlDocument(map);
}

// The top row's zone files: 0 and 1 open east, 1 and 2 open west; zone 1
// holds the obstacle and a crossing path; the other zones are empty.
inline std::string FuzzZoneFileText(int32_t zone)
{
    auto edge = [](const char* letter, bool open, int32_t node, int32_t inNode) {
        XmlNode a("A");
        a.Set(letter, open ? 1 : 0);
        if (open)
            a.Set("node", node).Set("inNode", inNode);
        return a;
    };
    XmlNode root("Zone");
    if (zone > 2)
        return XmlDocument(root);
    XmlNode index("PathIndex");
    index.Add(XmlNode("A").Set("id", zone));
    root.Add(std::move(index));
    XmlNode dir("DirInfo");
    dir.Add(edge("N", false, 0, 0));
    dir.Add(edge("E", zone < 2, zone == 0 ? 3 : 4, zone + 1));
    dir.Add(edge("S", false, 0, 0));
    dir.Add(edge("W", zone > 0, zone == 1 ? 3 : 4, zone - 1));
    root.Add(std::move(dir));
    if (zone == 1) {
        root.Add(XmlNode("zPolygon").Add(PolygonElement(true, { 0, 1, 2, 3 }, { 300, 100 }, "45.5")));
        root.Add(XmlNode("AllPath").Add(CrossingElement(EP_EastWest, { 3, 1, 4 })));
    }
    return XmlDocument(root);
}

// The path finder for an input: seven megabytes, so made once and made anew
// in place for each input, with the path map's tables emptied.
inline KPathFinder& FreshFuzzPathFinder()
{
    static KPathFinder* finder = new KPathFinder;
    finder->~KPathFinder();
    new (finder) KPathFinder;
    FreePathMapTables();
    return *finder;
}

// The route requests: each 8 bytes, the start and the end point as four
// 16-bit numbers; a number below 0x8000 lies on the map (modulo its extent),
// one above it is taken as a signed number, mostly off the map. Each request
// is followed to its end, as the auto-walk does, for at most a bound of
// stretches.
inline void RunFuzzRoutes(KPathFinder& finder, const uint8_t* data, size_t size)
{
    const int32_t extent = finder.zonesPerRow * finder.zoneSize;
    auto coordinate = [extent](const uint8_t* p) {
        uint16_t raw = uint16_t(p[0] | p[1] << 8);
        return raw < 0x8000 && extent > 0 ? int32_t(raw % extent) : int32_t(int16_t(raw));
    };
    for (size_t at = 0; at + 8 <= size && at < 8 * 32; at += 8) {
        finder.SetStartPoint(coordinate(data + at), coordinate(data + at + 2));
        finder.SetEndPoint(coordinate(data + at + 4), coordinate(data + at + 6));
        for (int32_t stretch = 0; stretch < 64 && finder.routeActive && !finder.routeComplete; ++stretch)
            finder.ContinueRoute();
    }
}

// A route request's bytes, for the seeds.
inline std::string FuzzRoute(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    std::string bytes;
    for (int32_t value : { x0, y0, x1, y1 }) {
        bytes += char(value & 0xFF);
        bytes += char(value >> 8 & 0xFF);
    }
    return bytes;
}
