#pragma once
// Route fixtures built in memory: a grid, obstacles, network nodes, a fake
// millisecond clock and the events the path finder raises.

#include "KPathFinder.h"
#include "PlatClock.h"

#include "NavFixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

class RouteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FreePathMapTables();
        auto fake = std::make_unique<plat::FakeClock>();
        clock = fake.get();
        clock->milliseconds = 100000;
        previousClock = plat::InstallClock(std::move(fake));
        Events().clear();
        previousReport = InstallPathEventReport([](int32_t id) { Events().push_back(id); });
    }
    void TearDown() override
    {
        InstallPathEventReport(previousReport);
        plat::InstallClock(std::move(previousClock));
        FreePathMapTables();
    }

    static std::vector<int32_t>& Events()
    {
        static std::vector<int32_t> events;
        return events;
    }

    // A square grid; links are set afterwards, then Finish closes the map's edges.
    void Grid(int32_t perRow, int32_t size)
    {
        finder->zonesPerRow = perRow;
        finder->zoneSize = size;
    }
    void LinkAll()
    {
        for (int32_t zone = 0; zone < finder->zonesPerRow * finder->zonesPerRow; ++zone)
            for (bool& link : finder->zones[zone].link)
                link = true;
    }
    void Finish() { finder->InitZoneGrid(); }

    // A PathVtTable point that is also a node (a node's index is its
    // point's index), listed in the zone it lies in.
    int32_t AddNode(PathPoint p, bool entry = false, std::vector<int32_t> neighbours = {})
    {
        int32_t index = PathVtTable.Count();
        PathVtTable.Push({ p.x, p.y });
        PathNodeEntry node;
        node.id = index;
        node.adj = entry;
        node.num = int32_t(neighbours.size());
        for (size_t k = 0; k < neighbours.size(); ++k)
            node.neighbours[k] = neighbours[k];
        NodeTable.Push(node);
        int32_t zone = finder->ZoneIndexAt(p);
        if (KPathFinder::IsZoneIndex(zone))
            finder->zones[zone].pathIndex.Push(index);
        return index;
    }
    // A point of PathVtTable only (crossing points and paths); it takes a
    // node entry too so that node indices stay aligned with their points.
    int32_t AddPoint(PathPoint p)
    {
        int32_t index = PathVtTable.Count();
        PathVtTable.Push({ p.x, p.y });
        PathNodeEntry node;
        node.id = index;
        NodeTable.Push(node);
        return index;
    }
    // A closed square obstacle of the zone, its circle around it.
    void AddSquare(int32_t zone, PathPoint corner, int32_t side)
    {
        ZonePolygon polygon;
        polygon.sNum = 4;
        polygon.isPoly = true;
        PathPoint corners[4] = { corner, { corner.x + side, corner.y }, { corner.x + side, corner.y + side },
                                 { corner.x, corner.y + side } };
        for (int32_t k = 0; k < 4; ++k) {
            polygon.vertices[k] = VtTable.Count();
            VtTable.Push({ corners[k].x, corners[k].y });
        }
        polygon.cX = corner.x + side / 2;
        polygon.cY = corner.y + side / 2;
        polygon.nR = side;
        finder->zones[zone].polygons.Push(polygon);
    }

    std::vector<PathPoint> Result() const { return { finder->resultPath.begin(), finder->resultPath.end() }; }

    plat::FakeClock* clock { nullptr };
    std::unique_ptr<plat::ClockLayer> previousClock;
    PathEventReport previousReport { nullptr };
    std::unique_ptr<KPathFinder> finder { std::make_unique<KPathFinder>() };
};
