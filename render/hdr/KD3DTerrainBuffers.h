#pragma once
// The device form of terrain: the 36-byte vertex a tile's vertex buffer
// holds, and the triangle lists of the levels of detail that every tile of
// a level shares. Level 0 draws every cell; a coarser level L keeps the
// outer ring of the grid whole (so neighbouring tiles meet at any level)
// and steps 2^L cells inside it, with fans that join the ring to the coarse
// grid. The drawing interface uploads both (KD3DTerrainBuffers.cpp); the
// functions here only compute them, so they can be checked without a
// device.

#include "KArray.h"
#include "KTerrainTile.h"

#include <cstdint>

// One vertex of a tile's device vertex buffer: grid column and row with the
// height, the normal, texture coordinates spanning the tile once, and the
// vertex colour packed as A8R8G8B8.
struct KD3DTerrainVertex {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
    uint32_t color;
};
static_assert(sizeof(KD3DTerrainVertex) == 36);

// The device vertex of the grid vertex at (column, row) of a tile with n
// cells a side.
KD3DTerrainVertex MakeTerrainVertex(const TerrainVertex& source, int32_t column, int32_t row, int32_t n);

// The triangle count of a level of detail (0 and up) for n cells a side.
int32_t TerrainLodTriangleCount(int32_t n, int32_t lod);

// Appends the indices of a level of detail, three per triangle, in drawing
// order. Indices are grid vertex numbers (column + row × (n + 1)).
void BuildTerrainLodIndices(int32_t n, int32_t lod, KArray<uint16_t>& out);

// The largest triangle count a level's index buffer is written for; a
// coarse level with more is left unwritten and not drawn.
constexpr int32_t kMaxTerrainLodTriangles = 65535;
