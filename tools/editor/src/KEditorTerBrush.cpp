/*
 * Keeps the terrain brush under the cursor, with the list of vertices it covers. A mouse move
 * casts a ray at the terrain, puts centre at the nearest hit and has Gather fill brushVertices,
 * one entry per active sector with vertices in reach. Draw shows that list as points and the
 * derived brushes edit the vertices in it, so both work from the last hit. CanEditTile decides
 * which tiles may change. Brushes that change vertices collect the tiles with AddTile and pass
 * them to ReleaseTiles when they draw, as a render interface is at hand then.
 */
#include "KEditorTerBrush.h"

#include "EditorKeys.h"
#include "KClient.h"
#include "KD3DRenderInterface.h"
#include "KEditorController.h"
#include "KLevel.h"
#include "KLineBatch.h"
#include "KLog.h"
#include "KMath.h"
#include "KTerrainSector.h"
#include "LineCheckResult.h"

namespace {

void DeclareTerBrush(KStruct& type)
{
    KMemberList<KEditorStateTerBrush>(type)
        .Add(&KEditorStateTerBrush::innerRadius, "innerRadius")
        .Add(&KEditorStateTerBrush::outerRadius, "outerRadius")
        .Add(&KEditorStateTerBrush::strength, "strength");
}

// A class file may give others.
constexpr KBuiltInDefault kTerBrushDefaults[] = {
    { "innerRadius", "0" },
    { "outerRadius", "8" },
    { "strength", "10" },
};

constexpr float kCursorReach = 10000.0f;

} // namespace

K_IMPLEMENT_CLASS_WITH_DEFAULTS(KEditorStateTerBrush, "D3D9RDev", DeclareTerBrush, kTerBrushDefaults)

KLevel* KEditorStateTerBrush::Level() const
{
    return owner ? owner->level : nullptr;
}

// A tile of n cells a side has n + 1 vertices a side, stored row by row, so ix and iy run from 0
// to n inclusive. With n = 16, vertex (3, 2) is at 3 + 2 * 17 = 37. Anything outside the grid
// gives null.
TerrainVertex* KEditorStateTerBrush::GridVertex(KTerrainTile& tile, int32_t ix, int32_t iy)
{
    const int32_t n = tile.GridCells();
    if (n <= 0 || ix < 0 || iy < 0 || ix > n || iy > n)
        return nullptr;
    return &tile.vertices[ix + iy * (n + 1)];
}

void KEditorStateTerBrush::Activate()
{
    brushVertices.Empty();
    undoStack.Empty();
}

void KEditorStateTerBrush::Deactivate()
{
    brushVertices.Empty();
}

void KEditorStateTerBrush::Draw(KRenderInterface* drawInterface)
{
    drawInterface->PushRenderState();
    // The gathered locations are in world space already.
    drawInterface->SetTransform(0, IdentityMatrix);
    {
        KLineBatch batch(*drawInterface, false);
        for (const BrushTileVertices& entry : brushVertices) {
            // Where the brush would do nothing, it shows so: blue.
            const bool editable = CanEditTile(entry.tile->sector);
            // Red grows and green fades with the weight: 0.25 gives red 0.25 and green 0.75.
            for (const BrushVertex& vertex : entry.vertices)
                batch.AddPoint(vertex.location, editable ? KColor { vertex.weight, 1 - vertex.weight, 0, 0 }
                                                         : kUneditableColour);
        }
        batch.Flush(false);
    }
    drawInterface->PopRenderState();
}

void KEditorStateTerBrush::OnMouseMove(float dx, float dy)
{
    KLevel* level = Level();
    if (!level || !owner->client)
        return;
    KVector origin {}, direction {};
    owner->client->GetCursorRay(origin, direction);
    LineCheckResult hits;
    if (!level->LineCheckTerrain(origin, origin + ScaleVector(direction, kCursorReach), {}, &hits))
        return;
    // Off the terrain the brush stays where it was.
    float best = 1;
    const KVector* nearest = nullptr;
    // The smallest time over all records wins, whatever order they come in. As best starts at 1, a
    // hit at time 1 or later is not taken.
    for (const TerrainHit& record : hits.terrainHits)
        for (int32_t i = 0; i < record.times.Count(); ++i)
            if (record.times[i] < best) {
                best = record.times[i];
                nearest = &record.locations[i];
            }
    if (!nearest)
        return;
    centre = *nearest;
    Gather(centre);
}

// Replaces the whole list. The sector range covers the square around the circle, both ends
// included: radius 8 at x = 100 asks for 92 to 108. Sectors that are missing or not active are
// passed over, and a tile with no vertex in reach gets no entry.
void KEditorStateTerBrush::Gather(const KVector& at)
{
    brushVertices.Empty();
    KLevel* level = Level();
    if (!level)
        return;
    const float radius = float(outerRadius);
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    level->GetSectorRange({ at.x - radius, at.y - radius, -1 }, { at.x + radius, at.y + radius, 1 }, &x0, &y0, &x1,
                          &y1);
    for (int32_t x = x0; x <= x1; ++x)
        for (int32_t y = y0; y <= y1; ++y) {
            KTerrainSector* sector = level->FindSector(x, y);
            if (!sector || !sector->isActive)
                continue;
            BrushTileVertices entry;
            entry.tile = &sector->tile;
            if (sector->tile.CollectBrushVertices(at, radius, &entry.vertices, shape))
                brushVertices.Push(entry);
        }
}

// The loops take in the sector itself, so nine sectors must be found in activeSectors. A sector at
// the edge of the level lacks a neighbour and is refused.
bool KEditorStateTerBrush::CanEditTile(const KTerrainSector* sector) const
{
    KLevel* level = Level();
    if (!level || !sector || level->activeSectors.IsEmpty())
        return false;
    for (int32_t dx = -1; dx <= 1; ++dx)
        for (int32_t dy = -1; dy <= 1; ++dy) {
            KTerrainSector* around = level->FindSector(sector->gridX + dx, sector->gridY + dy);
            if (!around || level->activeSectors.IndexOf(around) < 0)
                return false;
        }
    return true;
}

// An empty list counts as editable; the callers' loops then have nothing to do.
bool KEditorStateTerBrush::AllTilesEditable() const
{
    for (const BrushTileVertices& entry : brushVertices)
        if (!CanEditTile(entry.tile->sector))
            return false;
    return true;
}

int32_t KEditorStateTerBrush::GatheredCount() const
{
    int32_t count = 0;
    for (const BrushTileVertices& entry : brushVertices)
        count += entry.vertices.Count();
    return count;
}

// Works on release, so holding a key changes a setting once. A new radius or shape reaches
// brushVertices at the next Gather, not here.
void KEditorStateTerBrush::OnKey(int32_t key, int32_t action)
{
    if (action != kKeyRelease)
        return;
    switch (key) {
    case EditorKey::LeftButton:
    case EditorKey::RightButton:
        StepHook();
        ReleaseHook();
        // Once a stroke, so a person learns why the terrain did not change.
        for (const BrushTileVertices& entry : brushVertices)
            if (!CanEditTile(entry.tile->sector)) {
                LogLine("Terrain brush: sector (%d, %d) is not edited: only a sector whose eight neighbours are all"
                        " loaded can be",
                        int(entry.tile->sector->gridX), int(entry.tile->sector->gridY));
                break;
            }
        break;
    case EditorKey::End: strength = FMax(strength - 1, 1); break;
    case EditorKey::Home: strength += 1; break;
    case EditorKey::Insert: ++outerRadius; break;
    case EditorKey::Delete: outerRadius = outerRadius < 2 ? 1 : outerRadius - 1; break;
    // From 0 or 2 this goes to 1 and from 1 to 2, so C does not lead back to shape 0.
    case EditorKey::C: shape = shape == 1 ? 2 : 1; break;
    default: break;
    }
}

// Empties the caller's list, so each batch of changes is released once. With heights set, the
// normals are marked as out of date too.
void KEditorStateTerBrush::ReleaseTiles(KRenderInterface* drawInterface, KArray<KTerrainTile*>& tiles, bool heights)
{
    for (KTerrainTile* tile : tiles) {
        drawInterface->ReleaseResourceOf(KD3DRenderInterface::TerrainKeyOf(*tile));
        tile->modified = 1;
        if (heights)
            tile->normalsDirty = 1;
    }
    tiles.Empty();
}

void KEditorStateTerBrush::AddTile(KArray<KTerrainTile*>& tiles, KTerrainTile* tile)
{
    if (tiles.IndexOf(tile) < 0)
        tiles.Push(tile);
}
