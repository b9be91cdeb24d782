#pragma once
// KPathFinder: plans the player's automatic walks over the path map. The
// program has exactly one, PathFinder, built before the main routine and
// destroyed at exit; it is no engine object. Main thread only.
//
// Its data comes from the path map, one XML file read once at start-up
// (LoadPathMap), and from one zone file per zone ("table\<folder>zone<id>.zif",
// LoadZone). The map is a square grid of at most 52 x 52 zones, zone index =
// row x zonesPerRow + column; until a map with a grid is loaded zonesPerRow is
// 0 and every point lies in zone 0.
//
// A route request is SetStartPoint, then SetEndPoint, which checks both
// ends, plans the route and appends its first stretch to resultPath; the
// auto-walk then calls ContinueRoute once a frame until routeComplete.
// Failed requests clear routeActive and raise client game events (694,
// 696 to 699) through the installed report, each behind a time gate.
//
// The path map's point and node tables (VtTable, PathVtTable, NodeTable) are
// held once for the program beside the path finder; loading appends to them.
//
// Directions and zone edges: 0 north (smaller y), 1 east (larger x), 2 south
// (larger y), 3 west (smaller x), 4 none. Edge pairs: {N,E} 0, {N,S} 1,
// {N,W} 2, {E,S} 3, {E,W} 4, {S,W} 5, 6 none.
//
// File values that would not fit the fixed sizes below (a grid above 52
// zones a row, more neighbours, vertices or crossing ids than a record holds,
// a zone id or pair outside its range) and indices that name no entry of the
// tables are left out, with a line in the log.

#include "ClientGameEvents.h"
#include "KArray.h"
#include "KString.h"
#include "PathGeometry.h"

#include <cstdint>
#include <optional>

constexpr int32_t kMaxZonesPerRow = 52;
constexpr int32_t kZoneCount = kMaxZonesPerRow * kMaxZonesPerRow;
constexpr int32_t kMaxNodeNeighbours = 128;
constexpr int32_t kMaxPolygonVertices = 128;
constexpr int32_t kMaxCrossingIds = 100;
constexpr int32_t kEdgePairCount = 6;
constexpr int32_t kMaxClosedRecords = 1024;
constexpr int32_t kMaxZonePoints = 200;
constexpr int32_t kMaxPairPoints = 1000;
constexpr int32_t kMaxNodePathPoints = 100;
constexpr int32_t kMaxZoneRoute = 2960;
constexpr int32_t kMaxLinkCandidates = 100;

enum PathDirection : int32_t { PD_North, PD_East, PD_South, PD_West, PD_None };
// The pair of two edges; EP_None for an edge with itself or no edge.
enum EdgePair : int32_t { EP_NorthEast, EP_NorthSouth, EP_NorthWest, EP_EastSouth, EP_EastWest, EP_SouthWest, EP_None };

// One element of the point tables; the two further fields are always 0.
struct PathMapPoint {
    int32_t x { 0 };
    int32_t y { 0 };
    int32_t unused0 { 0 };
    int32_t unused1 { 0 };

    PathPoint Point() const { return { x, y }; }
};

// One node of the path network. Its id is its own index in NodeTable and
// the index of its point in PathVtTable.
struct PathNodeEntry {
    int32_t id { 0 };
    int32_t num { 0 };            // neighbours used
    int32_t pos { 0 };            // kept; nothing reads it
    bool adj { false };           // an entry node: route ends may join the network here
    int32_t neighbours[kMaxNodeNeighbours] {}; // NodeTable indices; the first is the entry's join point
};

// One obstacle of a zone: a closed polygon, or an open chain of edges.
struct ZonePolygon {
    int32_t sNum { 0 };           // vertices used
    int32_t vertices[kMaxPolygonVertices] {}; // VtTable indices, in order around the obstacle
    int32_t cX { 0 };             // bounding circle
    int32_t cY { 0 };
    int32_t nR { 0 };
    bool isPoly { false };        // the last vertex joins the first
};

// A precomputed path across one zone between two of its edges; the ids of
// the pair {a, b} with a < b run from edge b to edge a.
struct CrossingPath {
    int32_t ids[kMaxCrossingIds] {}; // PathVtTable indices
    int32_t count { 0 };
    int32_t unused { 0 };
};

// One zone of the grid. The seed of the zone search is one too, with its
// search fields f, h, g and parent. Copies copy both lists.
struct PathZone {
    // True when the segment a-b touches one of the zone's obstacles (within
    // its bounding circle, across one of its edges).
    bool SegmentBlocked(PathPoint a, PathPoint b) const;

    bool link[4] {};              // by direction: a route may cross into that neighbour
    int32_t node[4] { -1, -1, -1, -1 };   // PathVtTable index of the crossing point on that edge
    int32_t inNode[4] { -1, -1, -1, -1 }; // NodeTable index of the border node on that edge
    float f { 0 };
    float h { 0 };
    float g { 1.0f };
    int32_t parent { -1 };
    int32_t index { 0 };
    int32_t column { 0 };
    int32_t row { 0 };
    int32_t minX { 0 };
    int32_t minY { 0 };
    int32_t maxX { 0 };
    int32_t maxY { 0 };
    KArray<int32_t> pathIndex;    // NodeTable indices of the nodes inside the zone
    KArray<ZonePolygon> polygons;
};

K_RELOCATABLE(PathZone);

// A route request raises CLGE_AutoFindPathFailed, CLGE_StartPointNotAvailable,
// CLGE_EndPointNotAvailable, CLGE_StartPointInPolygon and CLGE_EndPointInPolygon
// (ClientGameEvents.h), always without arguments.
// Where the events go: installed by the game, which hands them to the
// interface; null drops them. Returns the one it replaces.
using PathEventReport = void (*)(int32_t eventId);
PathEventReport InstallPathEventReport(PathEventReport report);

// The record of the corner and node searches.
struct PathSearchRecord {
    int32_t node { 0 };           // node search: the NodeTable index
    PathPoint point;
    PathPoint key;                // duplicates share it: the obstacle vertex, or the node's point
    float f { 0 };                // g + weighted h: the open list's order
    float g { 0 };                // path length from the first record
    float h { 0 };                // straight distance to the goal
    int32_t parent { -1 };        // closed-list index
};

// One side of a route's joins to the node network: the entry nodes the
// side's point reaches, by NodeTable index, with the leg to each.
// chosenIndex -1: the side is not joined.
struct NodeLinkSet {
    KArray<int32_t> candidates;
    int32_t chosenEntry { -1 };   // NodeTable index
    PathPoint chosenPoint;        // the chosen entry's join point
    int32_t chosenIndex { -1 };   // in candidates
    int32_t chosenZone { -1 };    // the zone of chosenPoint
    KArray<PathPoint> legs[kMaxLinkCandidates]; // leg k: the side's point first, candidate k's join point last
};

// The end side also keeps the node path inside its zone.
struct EndLinkSet : NodeLinkSet {
    int32_t nodePathCount { 0 };
    float nodePathCost { 0 };
    PathPoint nodePathPoints[kMaxNodePathPoints]; // the border node first
};

class KPathFinder {
public:
    KPathFinder() = default;
    KPathFinder(const KPathFinder&) = delete;
    KPathFinder& operator=(const KPathFinder&) = delete;

    /// \name The path map
    // Reads the path map and every zone file it lists, then sets up the
    // grid. False only when the file cannot be read or parsed (nothing is
    // changed then); true whatever the file holds.
    bool LoadPathMap(KString path);
    // Reads "table\<folder>zone<id>.zif" into the zone and its six crossing
    // paths. False, nothing changed, when it cannot be read or parsed, or
    // when the id lies off the grid.
    bool LoadZone(int32_t zoneId);
    // Sets every zone's index, column, row and bounds, and clears the links
    // of edges that face off the grid.
    void InitZoneGrid();

    /// \name Zone grid
    // The zone of a point; 0 before a grid is loaded. Not clamped: indices
    // outside 0 to kZoneCount - 1 are off the map.
    int32_t ZoneIndexAt(int32_t x, int32_t y) const;
    int32_t ZoneIndexAt(PathPoint p) const { return ZoneIndexAt(p.x, p.y); }
    // Writes nothing before a grid is loaded.
    void ZoneCoords(int32_t zone, int32_t& column, int32_t& row) const;
    // The direction of zone b seen from zone a; PD_None when not adjacent.
    // Row ends play no part: 7 -> 8 is east on a grid of 8.
    int32_t ZoneDirection(int32_t a, int32_t b) const;
    // True when a is b, or when a's link toward its neighbour b is set.
    // Links are one-way.
    bool ZonesLinked(int32_t a, int32_t b) const;
    // The crossing point stored with zone b on its edge facing zone a: where
    // a route from a enters b. Nothing when b gives no crossing point there.
    std::optional<PathPoint> BorderNodePoint(int32_t a, int32_t b) const;
    // True when the segment a-b is blocked in zone z1 or in zone z2.
    bool SegmentBlockedInZones(PathPoint a, PathPoint b, int32_t z1, int32_t z2) const;

    // True when the zone index lies on the grid's storage.
    static bool IsZoneIndex(int32_t zone) { return zone >= 0 && zone < kZoneCount; }

    /// \name Route requests
    // The start of a new request; an off-grid point only stores its zone.
    void SetStartPoint(int32_t x, int32_t y);
    // Checks both ends, plans the route and appends its first stretch;
    // failures clear routeActive and raise their events.
    void SetEndPoint(int32_t x, int32_t y);
    // Appends the next stretch of the route, until routeComplete.
    void ContinueRoute();
    // True when p must not be appended: the route is complete or p is
    // already in it. Otherwise notes the point (routeComplete at endPoint).
    bool CheckPathPoint(PathPoint p);
    void AppendCrossingPath(int32_t zone, int32_t pair, bool reversed);
    bool BuildFirstLeg();
    bool StartZoneHasNodes() const;
    bool EndZoneHasNodes() const;
    bool StartPointClear() const;
    bool EndPointClear() const;

    /// \name Route building
    bool BuildRoute();
    void ResetStartLinks();
    void ResetEndLinks();
    // True when the point cannot reach a border node of a linked edge of
    // its zone, and so must be joined to the network.
    bool StartNeedsNodes();
    bool EndNeedsNodes();
    void LinkStartToNodes();
    void LinkEndToNodes();
    bool IsEntryNode(int32_t zone, int32_t node) const;
    bool JoinBothSides();
    bool JoinStartSide();
    bool JoinEndSide();

    /// \name Searches
    // Outputs run from the goal back to the first record; a result longer
    // than its output fails the search.
    void InitSearch(PathPoint from, PathPoint goal);
    template <int32_t N>
    bool SearchInZone(int32_t zone, PathSearchRecord first, PathPoint goal, PathPoint (&points)[N], float& cost,
                      int32_t& count)
    {
        int32_t scanned[] = { zone };
        return SearchCorners(scanned, 1, first, goal, points, N, cost, count);
    }
    // The same over two neighbouring zones.
    template <int32_t N>
    bool FindPath(int32_t fromZone, int32_t toZone, PathSearchRecord first, PathPoint goal, PathPoint (&points)[N],
                  float& cost, int32_t& count)
    {
        int32_t scanned[] = { toZone, fromZone };
        return SearchCorners(scanned, 2, first, goal, points, N, cost, count);
    }
    // Over the end zone's nodes, from the chosen end node's join node to the
    // border node of the entry edge, into endSide's node path.
    bool SearchNodePath(int32_t entryEdge);
    // From zoneSearchSeed to the goal zone, into zoneRoute (goal first).
    bool SearchZoneRoute(int32_t goalZone);
    void SeedZoneSearchBetween(int32_t fromZone, int32_t toZone);
    void SeedZoneSearch(int32_t zone, bool toEnd);

    /// \name State
    PathSearchRecord currentRecord; // prepared by InitSearch
    KString folder;               // the zone files' folder, from the path map
    PathZone zones[kZoneCount];
    PathZone zoneSearchSeed;
    int32_t zoneRouteCount { 0 };
    float zoneRouteCost { 0 };
    int32_t zoneRoute[kMaxZoneRoute] {}; // goal zone first, start zone last
    int32_t zonesPerRow { 0 };    // zones per row and per column
    int32_t zoneSize { 0 };       // edge length of a zone in path units
    float pairCost { 0 };         // the corner search over two zones
    int32_t pairCount { 0 };
    PathPoint pairPoints[kMaxPairPoints];
    int32_t startZone { 0 };
    int32_t endZone { 0 };
    bool routeActive { false };
    PathPoint startPoint;
    PathPoint endPoint;
    CrossingPath crossingPaths[kZoneCount * kEdgePairCount]; // zone x 6 + pair
    int32_t zoneLegIndex { 0 };   // the zoneRoute position whose leg was appended last
    KArray<PathPoint> resultPath; // the route so far, in walking order
    PathPoint zonePoints[kMaxZonePoints]; // the corner search inside one zone
    int32_t zonePointCount { 0 };
    float zoneCost { 0 };
    NodeLinkSet startSide;
    EndLinkSet endSide;
    int32_t pendingSides { 0 };   // 2 less the sides joined through a chosen node
    int32_t legCounter { 0 };
    bool pathStarted { false };
    bool routeComplete { false };
    bool walkingToWaypoint { false }; // the auto-walk's; only cleared here
    bool walkPaused { false };

private:
    enum EventGate : int32_t { EG_StartNodes, EG_EndNodes, EG_StartClear, EG_EndClear, EG_Count };

    // The corner search over the scanned zones (one or two).
    bool SearchCorners(const int32_t* scanned, int32_t scannedCount, PathSearchRecord first, PathPoint goal,
                       PathPoint* points, int32_t capacity, float& cost, int32_t& count);
    // The two-zone search from the start point to the end point replacing
    // resultPath; false, resultPath kept, when it fails.
    bool ReplaceWithDirectPath();
    void AppendPoint(PathPoint p);
    void SetZoneRoute(const KArray<int32_t>& route);
    void LinkToNodes(NodeLinkSet& side, int32_t zone, PathPoint from);
    bool NeedsNodes(int32_t zone, PathPoint from);
    // The first check of SetEndPoint that fails raises its event through
    // its gate.
    void RaiseGated(EventGate gate, int32_t eventId);
    void RaiseRouteFailed();
    bool PointClear(int32_t zone, PathPoint p) const;
    float ZoneDistance(int32_t a, int32_t b) const;

    uint32_t m_gateTimes[EG_Count] {};
    uint32_t m_routeFailedTime { 0 };
    bool m_routeFailedRaised { false };
};

/// \name Free grid arithmetic
// The unordered pair of two edges; EP_None for equal edges or an edge
// outside 0 to 3.
int32_t EdgePairIndex(int32_t u, int32_t v);
// The edge facing direction d (north <-> south, east <-> west).
int32_t OppositeDirection(int32_t d);

/// \name The path map's tables
extern KArray<PathMapPoint> VtTable;      // obstacle vertices
extern KArray<PathMapPoint> PathVtTable;  // node points, crossing paths and crossing points
extern KArray<PathNodeEntry> NodeTable;
// Empties the three tables (a new map in tests).
void FreePathMapTables();

// The program's one path finder.
extern KPathFinder PathFinder;
