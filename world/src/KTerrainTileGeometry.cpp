// A terrain tile's geometry: placement, bounds, vertex normals across the
// sector borders, the swept tests of its triangles, the editor's brush and
// the sector's flat water patch.
//
// Grid space: vertex (ix, iy) is the point (ix, iy, height); cell (ix, iy)
// is split along its diagonal into T1 = (ix, iy), (ix+1, iy), (ix+1, iy+1)
// and T2 = (ix, iy), (ix+1, iy+1), (ix, iy+1).
#include "KTerrainTile.h"

#include "KClient.h"
#include "KEngine.h"
#include "KLevel.h"
#include "KLevelOps.h"
#include "KMath.h"
#include "KSweepTests.h"
#include "KTerrainSector.h"
#include "LineCheckResult.h"

#include <cmath>
#include <utility>
#include <vector>

namespace {

// A ray hit counts only ahead of the start.
constexpr float kAhead = 0.9f;
// The flat tile's box keeps a height.
constexpr float kFlatHeight = 0.1f;

// One table per kind of walk: a cell whose entry equals the walk's counter
// was tested in this tile test already. Sized by the tile's cell count.
struct CellStamps {
    std::vector<uint32_t> stamps;
    uint32_t counter { 0 };
    int32_t cells { 0 };

    void Begin(int32_t n)
    {
        ++counter;
        if (int64_t(n) * n > int64_t(stamps.size()))
            stamps.assign(size_t(n) * size_t(n), 0);
        cells = n;
    }
    // True the first time the cell is asked in this test.
    bool Mark(int32_t column, int32_t row)
    {
        uint32_t& stamp = stamps[size_t(column) * size_t(cells) + size_t(row)];
        if (stamp == counter)
            return false;
        stamp = counter;
        return true;
    }
};
CellStamps gRayStamps;
CellStamps gBoxStamps;

// A grid coordinate truncated to a cell index of 0..n-1.
int32_t CellIndex(float v, int32_t n)
{
    if (!(v > 0))
        return 0;
    if (v >= float(n - 1))
        return n - 1;
    return int32_t(v);
}

// Both ends beyond the same side of the grid.
bool OutsideGrid(const KVector& s, const KVector& e, int32_t n)
{
    return (s.x < 0 && e.x < 0) || (s.y < 0 && e.y < 0) || (s.x > float(n) && e.x > float(n))
        || (s.y > float(n) && e.y > float(n));
}

// The cells under the segment from s to e, column by column.
template <typename Visit>
void ForEachCellUnder(const KVector& s, const KVector& e, int32_t n, Visit&& visit)
{
    const int32_t c0 = CellIndex(s.x, n);
    const int32_t c1 = CellIndex(e.x, n);
    auto rows = [&](int32_t column, float ya, float yb) {
        int32_t r0 = CellIndex(ya, n);
        int32_t r1 = CellIndex(yb, n);
        if (r0 > r1)
            std::swap(r0, r1);
        for (int32_t r = r0; r <= r1; ++r)
            visit(column, r);
    };
    if (c0 == c1) {
        rows(c0, s.y, e.y);
        return;
    }
    // The segment's line y = k x + d over each whole column.
    const float k = (e.y - s.y) / (e.x - s.x);
    const float d = s.y - k * s.x;
    const int32_t step = c0 <= c1 ? 1 : -1;
    for (int32_t c = c0;; c += step) {
        rows(c, k * float(c) + d, k * float(c + 1) + d);
        if (c == c1)
            break;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Set-up, bounds and the grid

void KTerrainTile::Setup(KTerrainSector* owner)
{
    sector = owner;
    level = owner->level;
    terrainInfo = level ? level->terrainInfo : nullptr;
    const int32_t tileNum = terrainInfo ? terrainInfo->tileNum : 0;
    cellSize = level && tileNum > 0 ? level->zoneSize / float(tileNum) : 0;
    const KVector corner = level ? owner->GetMinCorner() : KVector { 0, 0, 0 };
    localToWorld = KMatrix::Multiply(KMatrix::Scaling(cellSize, cellSize, cellSize),
                                     KMatrix::Translation(corner.x, corner.y, corner.z));
    worldToLocal = localToWorld.Inverse3x3();
}

void KTerrainTile::UpdateBounds()
{
    if (sector && sector->level) {
        const KVector low = sector->GetMinCorner();
        const KVector high = sector->GetMaxCorner();
        bounds.min.x = low.x;
        bounds.min.y = low.y;
        bounds.max.x = high.x;
        bounds.max.y = high.y;
    }
    float lowest = 0;
    float highest = 0;
    for (int32_t i = 0; i < vertices.Count(); ++i) {
        const float h = vertices[i].height * cellSize;
        lowest = i == 0 ? h : FMin(lowest, h);
        highest = i == 0 ? h : FMax(highest, h);
    }
    bounds.min.z = lowest;
    bounds.max.z = highest == lowest ? highest + kFlatHeight : highest;
}

float KTerrainTile::HighestPoint() const
{
    float highest = kLowestTerrain;
    for (const TerrainVertex& v : vertices)
        highest = FMax(highest, v.height * cellSize);
    return highest;
}

int32_t KTerrainTile::GridCells() const
{
    int32_t n = terrainInfo ? terrainInfo->tileNum : 0;
    // A tile outside a level's terrain takes its size from its grid.
    if (n <= 0)
        n = int32_t(std::lround(std::sqrt(double(vertices.Count())))) - 1;
    if (n <= 0 || int64_t(n + 1) * (n + 1) != vertices.Count())
        return 0;
    return n;
}

KTerrainTile* KTerrainTile::GetNeighbourTile(int32_t x, int32_t y) const
{
    // Off the outer ring: the sectors diagonally beyond it exist too.
    return GetSectorTile(x - 1, y - 1) && GetSectorTile(x + 1, y + 1) ? GetSectorTile(x, y) : nullptr;
}

KTerrainTile* KTerrainTile::GetSectorTile(int32_t x, int32_t y) const
{
    KTerrainSector* found = level ? level->FindSector(x, y) : nullptr;
    return found ? &found->tile : nullptr;
}

// ---------------------------------------------------------------------------
// Normals

bool KTerrainTile::ComputeNormals()
{
    if (!normalsDirty)
        return true;
    const int32_t n = GridCells();
    if (n <= 0)
        return false;

    // The 3 x 3 tiles around this one, [dy + 1][dx + 1]. A side takes the
    // neighbour whenever that sector is inside the grid; a corner only when
    // none of its three tiles lies on the grid's outer ring.
    const KTerrainTile* around[3][3] = {};
    around[1][1] = this;
    bool corners[2][2] = {};
    if (sector) {
        const int32_t x = sector->gridX;
        const int32_t y = sector->gridY;
        around[0][1] = GetSectorTile(x, y - 1);
        around[2][1] = GetSectorTile(x, y + 1);
        around[1][0] = GetSectorTile(x - 1, y);
        around[1][2] = GetSectorTile(x + 1, y);
        for (int32_t cy = 0; cy < 2; ++cy)
            for (int32_t cx = 0; cx < 2; ++cx) {
                const int32_t dx = cx ? 1 : -1;
                const int32_t dy = cy ? 1 : -1;
                KTerrainTile* diagonal = GetNeighbourTile(x + dx, y + dy);
                corners[cy][cx] = diagonal && GetNeighbourTile(x + dx, y) && GetNeighbourTile(x, y + dy);
                if (corners[cy][cx])
                    around[dy + 1][dx + 1] = diagonal;
            }
    }
    const bool used[3][3] = { { corners[0][0], around[0][1] != nullptr, corners[0][1] },
                              { around[1][0] != nullptr, true, around[1][2] != nullptr },
                              { corners[1][0], around[2][1] != nullptr, corners[1][1] } };
    for (int32_t ty = 0; ty < 3; ++ty)
        for (int32_t tx = 0; tx < 3; ++tx)
            if (used[ty][tx] && around[ty][tx]->GridCells() != n)
                return false;

    // The heights of cell (cx, cy), in cells of this tile's grid (-n..2n-1),
    // come wholly from the tile that holds the cell.
    auto cellNormals = [&](int32_t cx, int32_t cy, KVector* t1, KVector* t2) {
        const int32_t tx = cx < 0 ? 0 : (cx >= n ? 2 : 1);
        const int32_t ty = cy < 0 ? 0 : (cy >= n ? 2 : 1);
        const KTerrainTile& tile = *around[ty][tx];
        const int32_t x = cx - (tx - 1) * n;
        const int32_t y = cy - (ty - 1) * n;
        auto h = [&](int32_t ix, int32_t iy) { return tile.vertices[ix + iy * (n + 1)].height; };
        *t1 = Normalized({ h(x, y) - h(x + 1, y), h(x + 1, y) - h(x + 1, y + 1), 1 });
        *t2 = Normalized({ h(x, y + 1) - h(x + 1, y + 1), h(x, y) - h(x, y + 1), 1 });
    };
    for (int32_t iy = 0; iy <= n; ++iy)
        for (int32_t ix = 0; ix <= n; ++ix) {
            const int32_t ty = iy == 0 ? 0 : (iy == n ? 2 : 1);
            const int32_t tx = ix == 0 ? 0 : (ix == n ? 2 : 1);
            if (!used[ty][tx])
                continue;
            // The six triangles around the vertex: both of the cell below
            // left, T2 of the cell below, T1 of the cell to the left and
            // both of its own cell.
            KVector t1, t2;
            KVector sum { 0, 0, 0 };
            cellNormals(ix - 1, iy - 1, &t1, &t2);
            sum = sum + t1 + t2;
            cellNormals(ix, iy - 1, &t1, &t2);
            sum = sum + t2;
            cellNormals(ix - 1, iy, &t1, &t2);
            sum = sum + t1;
            cellNormals(ix, iy, &t1, &t2);
            sum = sum + t1 + t2;
            vertices[ix + iy * (n + 1)].normal = Normalized(sum);
        }
    UpdateBounds();
    normalsDirty = 0;
    return true;
}

// ---------------------------------------------------------------------------
// Swept tests

void KTerrainTile::CellTriangle(int32_t column, int32_t row, int32_t which, KVector corners[3]) const
{
    const int32_t stride = GridCells() + 1;
    auto at = [&](int32_t ix, int32_t iy) {
        return KVector { float(ix), float(iy), vertices[ix + iy * stride].height };
    };
    corners[0] = at(column, row);
    corners[1] = which == 0 ? at(column + 1, row) : at(column + 1, row + 1);
    corners[2] = which == 0 ? at(column + 1, row + 1) : at(column, row + 1);
}

bool KTerrainTile::LineCheck(const KVector& start, const KVector& end, const KVector& extent, LineCheckResult* hits)
{
    const int32_t n = GridCells();
    if (n <= 0 || !(cellSize > 0))
        return false;
    const KVector s = worldToLocal.TransformPoint(start);
    const KVector e = worldToLocal.TransformPoint(end);
    if (extent.x == 0 && extent.y == 0 && extent.z == 0)
        return RayWalk(s, e, n, hits);
    return BoxWalk(s, e, extent, n, hits);
}

bool KTerrainTile::RayWalk(const KVector& s, const KVector& e, int32_t n, LineCheckResult* hits)
{
    gRayStamps.Begin(n);
    if (s.Equals(e) || OutsideGrid(s, e, n))
        return false;
    const KVector dir = Normalized(e - s);
    const float length = Length(e - s);
    bool hit = false;
    ForEachCellUnder(s, e, n, [&](int32_t column, int32_t row) {
        if (!gRayStamps.Mark(column, row))
            return;
        TerrainHit* record = nullptr;
        for (int32_t which = 0; which < 2; ++which) {
            KVector corners[3];
            CellTriangle(column, row, which, corners);
            KVector p;
            if (!RayTriangleIntersect(corners[0], corners[1], corners[2], s, dir, &p)
                || !(Dot(Normalized(p - s), dir) > kAhead))
                continue;
            if (!record) {
                record = hits->terrainHits.InsertOne(hits->terrainHits.Count());
                record->tile = this;
            }
            const KVector& a = corners[0];
            const KVector& b = corners[1];
            const KVector& c = corners[2];
            // T1: (h00 - h10, h10 - h11, 1); T2: (h01 - h11, h00 - h01, 1).
            const KVector normal = which == 0 ? Normalized({ a.z - b.z, b.z - c.z, 1 })
                                              : Normalized({ c.z - b.z, a.z - c.z, 1 });
            record->times.Push(Length(p - s) / length);
            record->cellX.Push(column);
            record->cellY.Push(row);
            record->locations.Push(localToWorld.TransformPoint(p));
            record->normals.Push(normal);
            hit = true;
        }
    });
    return hit;
}

bool KTerrainTile::BoxWalk(const KVector& s, const KVector& e, const KVector& extent, int32_t n,
                           LineCheckResult* hits)
{
    gBoxStamps.Begin(n);
    if (OutsideGrid(s, e, n))
        return false;
    // The world axes in grid space. The box keeps its world half sizes: with
    // the squared axis lengths of the sweep test they give the box's true
    // size in grid space whatever the cell size.
    const KVector axes[3] = { worldToLocal.TransformVector({ 1, 0, 0 }), worldToLocal.TransformVector({ 0, 1, 0 }),
                              worldToLocal.TransformVector({ 0, 0, 1 }) };
    float best = 1;
    KVector bestNormal { 0, 0, 1 };
    bool improved = false;
    ForEachCellUnder(s, e, n, [&](int32_t column, int32_t row) {
        if (!gBoxStamps.Mark(column, row))
            return;
        for (int32_t which = 0; which < 2; ++which) {
            KVector corners[3];
            CellTriangle(column, row, which, corners);
            float time = 1;
            KVector normal {};
            if (SweepBoxTriangle(corners[0], corners[1], corners[2], s, e, extent, axes[0], axes[1], axes[2],
                                 &time, &normal)
                && time < best) {
                best = time;
                bestNormal = normal;
                improved = true;
            }
        }
    });
    if (!improved)
        return false;
    // Pulled back by 0.1 grid units, at most a tenth of the sweep and at
    // most one unit.
    const float length = Length(e - s);
    const float back = length > 0 ? Clamp(0.1f * length, 0.1f, 1.0f) / length : 0;
    const float t = Clamp(best - back, 0, 1);
    if (t < hits->time) {
        hits->time = t;
        hits->tile = this;
        hits->actor = nullptr;
        hits->location = localToWorld.TransformPoint(LerpVector(s, e, t));
        hits->normal = Normalized(localToWorld.TransformVector(bestNormal));
    }
    return true;
}

// ---------------------------------------------------------------------------
// The editor's brush

bool KTerrainTile::CollectBrushVertices(const KVector& center, float radius, KArray<BrushVertex>* out, int32_t falloff)
{
    out->Empty();
    const int32_t n = GridCells();
    if (n <= 0 || !(cellSize > 0))
        return false;
    const KVector c = worldToLocal.TransformPoint(center);
    const float cx = std::floor(c.x);
    const float cy = std::floor(c.y);
    const float r = radius / cellSize;
    // Truncated like the grid coordinates, within the grid's vertices.
    auto first = [](float v) { return v > 0 ? int32_t(FMin(v, 1e9f)) : 0; };
    auto last = [n](float v) { return v >= float(n + 1) ? n + 1 : (v > -1 ? int32_t(v) : 0); };
    for (int32_t ix = first(cx - r); ix < last(cx + r); ++ix)
        for (int32_t iy = first(cy - r); iy < last(cy + r); ++iy) {
            const float dx = float(ix) - cx;
            const float dy = float(iy) - cy;
            const float distance = std::sqrt(dx * dx + dy * dy);
            if (!(distance <= r))
                continue;
            TerrainVertex& vertex = vertices[ix + iy * (n + 1)];
            float weight = 1;
            if (falloff == 1)
                weight = LookupSin(16384 + int32_t(16383.0f * distance / r));
            else if (falloff == 2)
                weight = 1 - distance / r;
            out->Push(BrushVertex { localToWorld.TransformPoint({ float(ix), float(iy), vertex.height }), ix, iy,
                                    &vertex, weight });
        }
    return !out->IsEmpty();
}

// ---------------------------------------------------------------------------
// The sector's water patch

void KTerrainSector::BuildWaterPatch(KArray<WaterVertex>* out, float uvSize)
{
    const bool shaderWater = TheEngine && TheEngine->client && TheEngine->client->rendSetting.pWater;
    waterBlendColor = tile.waterColor;
    if (shaderWater)
        waterBlendColor.a = level->waterTrans;

    // The 3 x 3 lattice, [j][i] with i along x and j along y.
    const bool inner = gridX - 1 >= -level->width / 2 && gridX + 1 < level->width / 2
        && gridY - 1 >= -level->length / 2 && gridY + 1 < level->length / 2;
    auto blend = [&](int32_t i, int32_t j) {
        if (!inner)
            return waterBlendColor;
        // The sectors that share lattice point (i, j): i = 0 also takes the
        // column to the left, i = 2 the one to the right; j likewise.
        KColor sum { 0, 0, 0, 0 };
        int32_t count = 0;
        for (int32_t x = gridX - (i == 0); x <= gridX + (i == 2); ++x)
            for (int32_t y = gridY - (j == 0); y <= gridY + (j == 2); ++y) {
                sum = AddVector4(sum, level->GetSector(x, y)->waterBlendColor);
                ++count;
            }
        return ScaleColor(1.0f / float(count), sum);
    };
    WaterVertex lattice[3][3];
    for (int32_t j = 0; j < 3; ++j)
        for (int32_t i = 0; i < 3; ++i) {
            const float step[3] = { 0, 0.5f, 1 };
            lattice[j][i] = { { (float(gridX) + step[i]) * level->zoneSize, (float(gridY) + step[j]) * level->zoneSize,
                                tile.waterHeight },
                              blend(i, j), step[i] * uvSize, step[j] * uvSize };
        }
    // Eight triangles fanned around the centre, counter-clockwise from the
    // lower left corner.
    const int32_t ring[8][2] = { { 0, 0 }, { 1, 0 }, { 2, 0 }, { 2, 1 }, { 2, 2 }, { 1, 2 }, { 0, 2 }, { 0, 1 } };
    for (int32_t k = 0; k < 8; ++k) {
        const int32_t* a = ring[k];
        const int32_t* b = ring[(k + 1) % 8];
        out->Push(lattice[1][1]);
        out->Push(lattice[a[1]][a[0]]);
        out->Push(lattice[b[1]][b[0]]);
    }
}
