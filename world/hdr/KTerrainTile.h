#pragma once
// KTerrainTile: the terrain of one sector: the height grid with per-vertex
// normal, colour and layer weights, the layers it uses, its flat water, its
// water-edge points and its decorations. Read from three files per sector
// on the worker thread, written back by the editor when modified.
//
// Files, under "Resource\Terrain\<package>\": "<package>_%03d_%03d" with
// ".ter" (grid, water, layers, water colour), ".dec" (decorations) and
// ".wat" (water edge); the numbers are the 0-based file column and row.

#include "KArray.h"
#include "KMatrix.h"
#include "KString.h"
#include "KValueStructs.h"

#include <cstdint>

namespace plat {
class FileBatch;
}

class KArchive;
class KLevel;
class KTerrainInfo;
class KTerrainSector;
struct LineCheckResult;

// One grid vertex: 36 bytes in memory and in the file.
struct TerrainVertex {
    float height;           // in cell units
    KVector normal;
    KColor color;
    uint32_t blend;         // four 8-bit layer weights
};
static_assert(sizeof(TerrainVertex) == 36);

// A placed decoration mesh; the first four fields are its 52 bytes in the
// file, in tile-local grid units.
struct Decoration {
    KColor color;
    KVector location;
    KRotator rotation;
    KVector scale;
    // Runtime: the instanced drawing's distance and the swayed rotation.
    float viewDistSq;
    KRotator swayRotation;
};
constexpr int32_t kDecorationFileBytes = 52;

// The colour of water in files written before the colour was stored.
constexpr KColor kDefaultWaterColor { 0.065f, 0.18f, 0.16f, 0.9f };

// A grid vertex under the editor's terrain brush.
struct BrushVertex {
    KVector location;       // world
    int32_t ix, iy;
    TerrainVertex* vertex;  // into the tile's vertices
    float weight;
};

// A vertex of a sector's flat water patch.
struct WaterVertex {
    KVector position;
    KColor color;
    float u, v;
};

class KTerrainTile {
public:
    KTerrainTile() { Init(); }

    // The empty tile: no links, every array empty, the tiny box.
    void Init();
    // Links the tile to its sector and computes its matrices.
    void Setup(KTerrainSector* owner);
    // The box from the sector's corners and the lowest and highest height.
    void UpdateBounds();
    // The highest vertex in world units; kLowestTerrain for an empty grid.
    float HighestPoint() const;
    // Recomputes the normals of an edited grid (normalsDirty; nothing
    // otherwise): a border from the neighbour's grid when that sector is
    // inside the grid, a corner when its three neighbours lie inside the
    // grid's outer ring; the others keep their old normals. False for an empty grid or an empty neighbour
    // grid, with normalsDirty kept.
    bool ComputeNormals();
    // tileNum cells a side (the grid's own size for a tile outside a
    // level's terrain); 0 when the grid does not have that many vertices.
    int32_t GridCells() const;
    // The tile of sector (x, y) when that sector is not on the outermost
    // ring of the grid, else null.
    KTerrainTile* GetNeighbourTile(int32_t x, int32_t y) const;
    // The tile of sector (x, y) when that sector is inside the grid, else
    // null.
    KTerrainTile* GetSectorTile(int32_t x, int32_t y) const;

    /// \name Swept tests, over the cells under the segment only
    // A ray (extent zero) appends one TerrainHit per cell it crosses, with
    // times along the segment (above 1 beyond end). A box sets the chosen
    // hit of hits directly when its time is below hits->time. True when
    // this tile was hit.
    bool LineCheck(const KVector& start, const KVector& end, const KVector& extent, LineCheckResult* hits);
    // The world editor's brush: the vertices within radius of center, with
    // weight 1 (falloff 0), about cos(90 degrees x distance / radius)
    // (falloff 1) or 1 - distance / radius (falloff 2). False when none.
    bool CollectBrushVertices(const KVector& center, float radius, KArray<BrushVertex>* out, int32_t falloff);

    /// \name Files
    // Reads the three files (the worker may yield between steps). A missing
    // ".ter" is logged and reported and leaves the tile as it was.
    void Load(bool yield);
    // Writes the files of a modified tile, each aside and renamed over the
    // old one; with a batch the renames wait for its Commit (a world saved
    // as one). False, with modified kept and no file changed, when one
    // cannot be written: the text saying why goes to failure when given,
    // else to ReportSaveFailure. The batch is then the caller's to abandon.
    bool Save(plat::FileBatch* batch = nullptr, KString* failure = nullptr);
    // Sector unload: saves a modified tile, then frees the grid.
    void Release();
    // Makes the borders of the tile file (column, row) of package name equal
    // to those of its right, upper and diagonal neighbours. False when the
    // own file cannot be read.
    bool ConvertBorders(const char* packageName, int32_t column, int32_t row);

    // Makes each pair of border heights that differ by more than 0.000001
    // equal (their mean, with the normalised sum of both normals); true when
    // any changed.
    static bool WeldBorder(TerrainVertex* const* a, TerrainVertex* const* b, int32_t count);
    // The same for the four vertices at a shared corner, unless all four
    // heights are equal.
    static bool WeldCorner(TerrainVertex& a, TerrainVertex& b, TerrainVertex& c, TerrainVertex& d);

    // Appends one random value of each kind (A, then the time 0, B and C)
    // between the water-edge limits, for a point added to edgePoints.
    void AddEdgeParams();

    // "Resource\Terrain\<package>\<package>_<column>_<row>" + extension.
    static KString FilePath(const char* packageName, int32_t column, int32_t row, const char* extension);

    KTerrainInfo* terrainInfo { nullptr };
    KLevel* level { nullptr };
    KTerrainSector* sector { nullptr };
    KBox bounds {};
    float cellSize { 0 };
    KMatrix localToWorld {};
    KMatrix worldToLocal {};
    uint8_t hasWater { 0 };
    float waterHeight { 0 };
    KColor waterColor {};
    KArray<KVector> edgePoints;
    KArray<uint32_t> edgeValues;
    // Upper and lower limits of the three per-point values: A, B, C.
    float edgeLimits[6] {};
    KArray<float> edgeParamA;
    KArray<float> edgeTime;
    KArray<float> edgeParamB;
    KArray<float> edgeParamC;
    // Row-major, x fastest: index = ix + iy * (tileNum + 1).
    KArray<TerrainVertex> vertices;
    KArray<KArray<Decoration>> decorations;
    KArray<uint32_t> layerIndices;
    KArray<int32_t> decoLayerIndices;
    uint8_t drawnThisFrame { 0 };
    int32_t lodIndex { 0 };
    uint8_t modified { 0 };
    uint8_t normalsDirty { 0 };
    uint32_t auxBlock[8] {};
    int32_t auxIndex { -1 };
    // The size of the file grid, for ConvertBorders.
    int32_t fileColumns { 0 };
    int32_t fileRows { 0 };

private:
    bool RayWalk(const KVector& s, const KVector& e, int32_t n, LineCheckResult* hits);
    bool BoxWalk(const KVector& s, const KVector& e, const KVector& extent, int32_t n, LineCheckResult* hits);
    // T1 (which 0) or T2 (which 1) of a cell, in grid space.
    void CellTriangle(int32_t column, int32_t row, int32_t which, KVector corners[3]) const;
    // The sector's file path, or the empty text for a tile without one.
    KString SectorPath(const char* extension) const;
    // Reads a ".ter" file into the grid, water and layers; false when it
    // cannot be opened.
    bool ReadTer(const KString& path, bool yield);
    // The ".ter" file, aside and renamed.
    bool WriteTer(const KString& path);
    bool WriteTerInto(plat::FileBatch& batch, const KString& path, int32_t& error);
};

/// \name Archive operators of the tile files
bool SerializeTerrainVertices(KArchive& archive, KArray<TerrainVertex>& array);
bool SerializeWordArray(KArchive& archive, KArray<uint32_t>& array);
bool SerializeDecorations(KArchive& archive, KArray<Decoration>& array);
bool SerializeDecorationLists(KArchive& archive, KArray<KArray<Decoration>>& lists);
