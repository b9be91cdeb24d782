// Terrain data the editor computes for the sector under the camera: shadows
// of the static meshes baked into vertex and decoration colours, and the
// sprites along the shore of the sector's water.
#include "KEditorController.h"

#include "KActor.h"
#include "KClient.h"
#include "KD3DRenderInterface.h"
#include "KGeom.h"
#include "KLevel.h"
#include "KMath.h"
#include "KRenderDevice.h"
#include "KSweepTests.h"
#include "KTerrainSector.h"
#include "LineCheckResult.h"

#include <cmath>

namespace {

constexpr float kShadowReach = 10000.0f;
// A decoration stands on the terrain: the start of its line to the sun
// (within 0.01 units) is its own footing, not a shadow.
constexpr float kOwnFooting = 0.01f / kShadowReach;
// Radians to engine angle units (65535 / 2 pi).
constexpr float kEdgeYawPerRadian = 10430.2192f;

// Towards the sun of the level's current day time.
KVector SunDirection(const KLevel& level)
{
    const KRotator& sun = level.curDayTimeInfo.sunLightRot;
    const float cosPitch = LookupCos(sun.pitch);
    return NormalizedOr({ -cosPitch * LookupCos(sun.yaw), -cosPitch * LookupSin(sun.yaw), LookupSin(sun.pitch) },
                        { 0, 0, 1 });
}

// The line through the point towards the sun crosses a triangle of a static
// mesh of the sector, on either side of the point.
bool ShadedByMeshes(KTerrainSector& sector, const KVector& point, const KVector& sun)
{
    for (KActor* actor : sector.actors) {
        KStaticMesh* mesh = actor && actor->geom ? actor->geom->AsStaticMesh() : nullptr;
        if (!mesh)
            continue;
        const KVector origin = actor->invMatrix.TransformPoint(point);
        const KVector direction = actor->invMatrix.TransformVector(sun);
        const KArray<KVector>& positions = mesh->renderData.positions;
        const KArray<uint16_t>& indices = mesh->renderData.indices;
        for (int32_t i = 0; i + 2 < indices.Count(); i += 3) {
            if (indices[i] >= positions.Count() || indices[i + 1] >= positions.Count()
                || indices[i + 2] >= positions.Count())
                continue;
            KVector crossing;
            if (RayTriangleIntersect(positions[indices[i]], positions[indices[i + 1]], positions[indices[i + 2]],
                                     origin, direction, &crossing))
                return true;
        }
    }
    return false;
}

// The terrain of the tile lies between the point and the sun.
bool ShadedByTerrain(KTerrainTile& tile, const KVector& point, const KVector& sun)
{
    LineCheckResult hits;
    if (!tile.LineCheck(point, point + ScaleVector(sun, kShadowReach), {}, &hits))
        return false;
    for (const TerrainHit& record : hits.terrainHits)
        for (float time : record.times)
            if (time > kOwnFooting)
                return true;
    return false;
}

// The sector at a point when its terrain is loaded.
KTerrainSector* LoadedSectorAt(KLevel* level, const KVector& point)
{
    KTerrainSector* sector = level ? level->GetSectorAt(point) : nullptr;
    return sector && sector->isActive ? sector : nullptr;
}

} // namespace

void KEditorController::BakeTerrainShadows(const KColor& shade)
{
    KTerrainSector* sector = LoadedSectorAt(level, camLocation);
    if (!sector)
        return;
    KTerrainTile& tile = sector->tile;
    const KVector sun = SunDirection(*level);
    const int32_t n = tile.GridCells();
    for (int32_t j = 0; j <= n && n > 0; ++j)
        for (int32_t i = 0; i <= n; ++i) {
            TerrainVertex& vertex = tile.vertices[i + j * (n + 1)];
            const KVector point = tile.localToWorld.TransformPoint({ float(i), float(j), vertex.height });
            if (ShadedByMeshes(*sector, point, sun))
                vertex.color = { shade.r, shade.g, shade.b, 0 };
        }
    tile.modified = 1;
    KRenderDevice* device = client ? client->renderDevice : nullptr;
    if (!device)
        return;
    if (KRenderInterface* drawing = device->BeginFrame())
        drawing->ReleaseResourceOf(KD3DRenderInterface::TerrainKeyOf(tile));
    device->EndFrame();
}

void KEditorController::BakeDecorationShadows(const KColor& shade)
{
    KTerrainSector* sector = LoadedSectorAt(level, camLocation);
    if (!sector)
        return;
    KTerrainTile& tile = sector->tile;
    const KVector sun = SunDirection(*level);
    for (KArray<Decoration>& instances : tile.decorations)
        for (Decoration& decoration : instances) {
            const KVector point = tile.localToWorld.TransformPoint(decoration.location);
            if (ShadedByTerrain(tile, point, sun) || ShadedByMeshes(*sector, point, sun))
                decoration.color = { shade.r, shade.g, shade.b, 0 };
        }
}

void KEditorController::BuildWaterEdge(bool on, const float limits[6])
{
    KTerrainSector* sector = level ? level->GetSectorAt(camLocation) : nullptr;
    if (!sector || !sector->tile.hasWater)
        return;
    KTerrainTile& tile = sector->tile;
    for (int32_t i = 0; i < 6; ++i)
        tile.edgeLimits[i] = limits[i];
    tile.modified = 1;
    if (!on) {
        tile.edgePoints.Empty();
        tile.edgeValues.Empty();
        tile.edgeParamA.Empty();
        tile.edgeTime.Empty();
        tile.edgeParamB.Empty();
        tile.edgeParamC.Empty();
        return;
    }
    const int32_t n = tile.GridCells();
    const float cs = tile.cellSize;
    if (n <= 0 || !(cs > 0))
        return;
    const float water = tile.waterHeight;
    // Every how many rows a sprite may stand; a spacing below one cell
    // puts one on every row.
    const float rows = Clamp(limits[3] / cs, -1e9f, 1e9f);
    const int32_t step = int32_t(rows) != 0 ? int32_t(rows) : 1;
    const float half = level->zoneSize / 2;
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j) {
            const int32_t corners[3][2] = { { i, j }, { i, j + 1 }, { i + 1, j } };
            bool below = false, above = false;
            int32_t wet = -1;
            KVector normals { 0, 0, 0 };
            for (int32_t c = 0; c < 3; ++c) {
                const TerrainVertex& vertex = tile.vertices[corners[c][0] + corners[c][1] * (n + 1)];
                normals = normals + vertex.normal;
                if (vertex.height * cs <= water) {
                    below = true;
                    if (wet < 0)
                        wet = c;
                } else {
                    above = true;
                }
            }
            if (!below || !above || j % step != 0)
                continue;
            const KVector facing = NormalizedOr(normals, { 0, 0, 1 });
            tile.edgePoints.Push({ float(corners[wet][0]) * cs - half, float(corners[wet][1]) * cs - half, 0 });
            tile.edgeValues.Push(uint32_t(int32_t(std::atan2(-facing.y, -facing.x) * kEdgeYawPerRadian)));
            tile.AddEdgeParams();
        }
}
