#pragma once
// KRegionMap: the named regions of the map the player is on, and the
// pictures of its world map. The play state owns one; on entering a level it
// runs Clear, Load(map name), loads the level that clientMap names, then
// Build(level). Each frame Update(own unit's location) switches the music and
// reports region changes; the queries answer the player rule, force and
// region name at a world point. Main thread only.
//
// The file is "Table\Regions\<map>.xml": a root element (any name) with
// "client_map" and "player_rule", a "ClientMaps" section of world-map
// pictures (and the "MyUnit" / "MarkUnit" pictures) and a "Regions" section
// of rectangles. Regions are sorted into a grid of cells matching the level's
// sectors, so a lookup tests the regions of one cell only; a point outside
// the level uses the border cell it clamps to.
//
// A region contains (x, y) when min <= (x, y) <= max, both edges included;
// z is never compared.

#include "ClientGameEvents.h"
#include "KArray.h"
#include "KString.h"
#include "KVector.h"

#include <cstdint>
#include <memory>
#include <vector>

class KLevel;
class KTexture;

constexpr int32_t kClientMapSlots = 256;
// Where region changes go: installed by the game, which raises
// CLGE_RegionChg with (name, player rule) when the own unit moves into a
// region of another name, or ("", -1) out of every region; null drops them.
// Returns the one it replaces.
using RegionChangeReport = void (*)(const KString& name, int32_t playerRule);
RegionChangeReport InstallRegionChangeReport(RegionChangeReport report);

// An icon on a world-map picture; bounds in picture coordinates.
struct MapIcon {
    KString name;
    int32_t maplink { 0 };        // id of the ClientMap that clicking it opens
    KVector min { 0, 0, 0 };
    KVector max { 0, 0, 0 };
    KTexture* tex { nullptr };
    KTexture* lightTex { nullptr };
};
K_RELOCATABLE(MapIcon);

// A colour-keyed area of a world-map picture.
struct ColorRegion {
    int32_t maplink { 0 };
    KVector min { 0, 0, 0 };
    KVector max { 0, 0, 0 };
    float colour[4] {};           // r, g, b as read / 255; alpha 0
    KTexture* lightTex { nullptr };
};
K_RELOCATABLE(ColorRegion);

// The colour-key picture of a ClientMap: one colour of four floats a pixel,
// row by row. The region map never fills it; empty means none.
struct ColourKey {
    KTexture* picture { nullptr };
    int32_t width { 0 };
    int32_t height { 0 };
    KArray<KColor> pixels;
};

// One world-map picture: slot `id` of the region map's table.
struct ClientMap {
    // Index in colorRegions of the first area whose colour equals the
    // colour-key pixel at (column, row), each component compared as a byte;
    // -1 without a colour key, outside it or without a match.
    int32_t ColorRegionAt(int32_t column, int32_t row) const;

    ClientMap* parent { nullptr };
    KArray<ClientMap*> children;  // not owned: other slots of the table
    KArray<MapIcon> icons;
    KArray<ColorRegion> colorRegions;
    int32_t id { 0 };
    KTexture* tex { nullptr };
    ColourKey colourKey;
    KVector min { 0, 0, 0 };      // world rectangle the picture shows
    KVector max { 0, 0, 0 };
    KVector texMin { 0, 0, 0 };   // the same rectangle in picture coordinates
    KVector texMax { 0, 0, 0 };
    float scale[2] {};            // world units per picture unit, x and y
};

struct MapRegion {
    bool Contains(float x, float y) const { return min.x <= x && x <= max.x && min.y <= y && y <= max.y; }

    KString name;                 // never empty
    KString client_music;         // empty: the map's default music
    int32_t player_rule { 0 };
    int32_t force { 0 };
    int32_t client_map { 0 };     // number of the world-map picture
    int32_t zone { 0 };
    KVector min { 0, 0, 0 };
    KVector max { 0, 0, 0 };
    ClientMap* clientMapRef { nullptr };
};
K_RELOCATABLE(MapRegion);

class KRegionMap;

struct RegionCell {
    // The first of the cell's regions that contains the point, or null.
    const MapRegion* RegionAt(float x, float y) const;

    KRegionMap* owner { nullptr };
    int32_t column { 0 };         // -cellsX / 2 .. cellsX / 2 - 1
    int32_t row { 0 };
    KArray<MapRegion*> regions;   // in file order
};
K_RELOCATABLE(RegionCell);

class KRegionMap {
public:
    KRegionMap();
    ~KRegionMap();
    KRegionMap(const KRegionMap&) = delete;
    KRegionMap& operator=(const KRegionMap&) = delete;

    // Makes the picture table 256 slots and parses "Table\Regions\<map>.xml".
    // A map name that is not a plain file name counts as a missing file.
    void Load(const KString& map);
    // True when the file was read and names a level. On false the regions
    // and pictures are as they were, clientMap and defaultPlayerRule too.
    bool Parse(const KString& path);
    // The cell grid of the level's sectors with every region in the cells it
    // covers; forgets lastCell and currentRegion. Nothing without a level.
    void Build(const KLevel* level);
    // Drops cells, regions and pictures; clientMap, the default rule, the
    // default music and the two unit pictures stay.
    void Clear();

    // The cell column and row of a world point, clamped to the grid.
    void CellAt(float x, float y, int32_t* column, int32_t* row) const;
    int32_t PlayerRuleAt(const KVector& location) const;
    int32_t ForceAt(const KVector& location) const;
    KString RegionNameAt(const KVector& location) const;
    // The per-frame region test of the own unit.
    void Update(const KVector& location);

    KString clientMap;
    int32_t defaultPlayerRule { 0 };
    int32_t cellsX { 0 };
    int32_t cellsY { 0 };
    float cellSize { 0 };
    KArray<MapRegion> regions;
    KArray<RegionCell> cells;
    const RegionCell* lastCell { nullptr };
    const MapRegion* currentRegion { nullptr };
    KString defaultMusic;
    KTexture* myUnitTex { nullptr };
    KTexture* markUnitTex { nullptr };
    KArray<ClientMap*> clientMaps;

private:
    // Exactly kClientMapSlots slots; new ones empty.
    void SizeTable();
    const RegionCell* CellOf(float x, float y) const;
    const MapRegion* RegionAt(const KVector& location) const;
    // Every ClientMap read, including those the table does not hold (an id
    // out of range, or replaced by a later one of the same id): a child list
    // may still point at them.
    std::vector<std::unique_ptr<ClientMap>> m_madeMaps;
};
