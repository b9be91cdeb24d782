// The decoration brush: scatters decorations of one type over the terrain
// under the brush, or takes them away again.
#include "KEditorTerBrush.h"

#include "EditorKeys.h"
#include "KEditorController.h"
#include "KLevel.h"
#include "KMath.h"
#include "KTerrainSector.h"
#include "LineCheckResult.h"

#include <cmath>
#include <utility>

K_IMPLEMENT_CLASS(KEditorStateTerDeco, "D3D9RDev", nullptr)

namespace {

constexpr int32_t kMaxDecoTypes = 4;
// Half the length of the vertical line on which PlaceOne looks for the ground, measured up and
// down from the brush centre.
constexpr float kDropHeight = 10000.0f;
// rand() times this is an engine angle of 0 to 65535.
constexpr double kRandToAngle = 2.0000305;
// More operations than this in one step are never meant.
constexpr float kMaxStepOperations = 1e6f;

// The instance list of a type in the tile; null when the tile lacks the type.
KArray<Decoration>* DecoInstances(KTerrainTile& tile, int32_t type)
{
    // decoLayerIndices and decorations run side by side: the place of a type in the first is the
    // place of its list in the second. The pointer returned is good until the tile's types change.
    const int32_t position = tile.decoLayerIndices.IndexOf(type);
    if (position < 0)
        return nullptr;
    // A file may hold another number of lists than of types.
    if (tile.decorations.Count() != tile.decoLayerIndices.Count())
        tile.decorations.Resize(tile.decoLayerIndices.Count());
    return &tile.decorations[position];
}

// Adds the type with an empty list of its own.
KArray<Decoration>* AddDecoType(KTerrainTile& tile, int32_t type)
{
    // Evened out before the new type goes in, so that type and list get the same place. Two types
    // with three lists are cut to two and two, and both new entries land at index 2.
    tile.decorations.Resize(tile.decoLayerIndices.Count());
    tile.decoLayerIndices.Push(type);
    return tile.decorations.InsertOne(tile.decorations.Count());
}

} // namespace

// A number outside upperLayers is refused and the earlier choice stays.
bool KEditorStateTerDeco::SelectType(int32_t n)
{
    KLevel* level = Level();
    if (!level || !level->terrainInfo || n < 0 || n >= level->terrainInfo->upperLayers.Count())
        return false;
    selectedType = n;
    return true;
}

void KEditorStateTerDeco::OnKeyHeld(int32_t key, float dt)
{
    KEditorState::OnKeyHeld(key, dt);
    if (key == EditorKey::LeftButton || key == EditorKey::RightButton)
        DecorationStep(key == EditorKey::LeftButton, dt);
}

void KEditorStateTerDeco::DecorationStep(bool place, float dt)
{
    // Runs over every tile before anything is scattered: a tile that cannot be edited, or that
    // lacks the type and has no room for it, ends the step.
    for (const BrushTileVertices& entry : brushVertices) {
        if (!CanEditTile(entry.tile->sector))
            return;
        if (!DecoInstances(*entry.tile, selectedType)) {
            if (entry.tile->decoLayerIndices.Count() >= kMaxDecoTypes)
                return;
            AddDecoType(*entry.tile, selectedType);
        }
    }
    // Also guards the division below.
    const int32_t total = GatheredCount();
    if (total == 0)
        return;
    // Each tile gets its share of dt * strength operations.
    const float amount = dt * strength;
    for (BrushTileVertices& entry : brushVertices) {
        // With 30 of 40 vertices, dt 0.5 and strength 10, the tile's share is 3.75, which makes 3
        // operations. The fraction is dropped, not carried to the next step. Clamping first keeps
        // the conversion to int32_t in range.
        const float share = Clamp(float(entry.vertices.Count()) * amount / float(total), 0, kMaxStepOperations);
        const int32_t operations = int32_t(share);
        if (operations > 0)
            entry.tile->modified = 1;
        // A failed operation ends the step for the remaining tiles too. When placing, the entry
        // only sets the number of tries; PlaceOne picks its point around the centre.
        for (int32_t i = 0; i < operations; ++i)
            if (place ? !PlaceOne() : !RemoveOne(entry))
                return;
    }
}

bool KEditorStateTerDeco::PlaceOne()
{
    // Not checked for null, because the caller gets here only after CanEditTile has passed for a
    // tile, which needs a level.
    KLevel* level = Level();
    const float r1 = float(KRand()) / float(kRandMax);
    const float r2 = float(KRand()) / float(kRandMax);
    // The points fill a square with sides of outerRadius: radius 8 around x = 100 gives 96 to 104.
    const float x = centre.x + (r2 - 0.5f) * float(outerRadius);
    const float y = centre.y + (r1 - 0.5f) * float(outerRadius);
    LineCheckResult hits;
    if (!level->LineCheckTerrain({ x, y, centre.z + kDropHeight }, { x, y, centre.z - kDropHeight }, {}, &hits)
        || hits.terrainHits.IsEmpty() || hits.terrainHits[0].locations.IsEmpty())
        return false;
    const KVector location = hits.terrainHits[0].locations[0];
    KTerrainTile& tile = level->GetSectorAt(location)->tile;
    const int32_t yaw = int32_t(double(KRand()) * kRandToAngle);
    // The scale shrinks as cells grow: a cellSize of 200 gives 0.01. A tile without a cell size
    // gives 0 instead of a division by zero.
    const float scale = tile.cellSize > 0 ? 2 / tile.cellSize : 0;
    Decoration decoration {};
    decoration.color = colour;
    // Stored in the tile's own space, which is also where RemoveOne compares it.
    decoration.location = tile.worldToLocal.TransformPoint(location);
    decoration.rotation = { 0, yaw, 0 };
    decoration.scale = { scale, scale, scale };
    decoration.swayRotation = { 0, yaw, 0 };
    KArray<Decoration>* instances = DecoInstances(tile, selectedType);
    if (!instances) {
        // The tile under the point may lie beyond the brush's tiles.
        instances = AddDecoType(tile, selectedType);
        tile.modified = 1;
    }
    instances->Push(decoration);
    return true;
}

// Picks a random gathered vertex and takes away the first decoration of the type close to it, at
// most one per call. The entry must not be empty; the caller ensures this, as a tile without
// vertices gets no operations.
bool KEditorStateTerDeco::RemoveOne(BrushTileVertices& entry)
{
    KLevel* level = Level();
    KTerrainTile& tile = *entry.tile;
    const int32_t count = entry.vertices.Count();
    // The product is made in 64 bits so that it cannot overflow. The largest random value gives
    // count - 1, the last index.
    const int32_t index = int32_t(int64_t(KRand()) * (count - 1) / kRandMax);
    const BrushVertex& vertex = entry.vertices[index];
    KArray<Decoration>* instances = DecoInstances(tile, selectedType);
    if (!instances)
        return false;
    const int32_t tileNum = level->terrainInfo ? level->terrainInfo->tileNum : 0;
    // A reach of 0 matches nothing, as the comparison below is strict.
    const float reach = tileNum > 0 ? level->zoneSize / float(tileNum) / 2 : 0;
    for (int32_t i = 0; i < instances->Count(); ++i) {
        const KVector& at = (*instances)[i].location;
        if (std::fabs(at.x - float(vertex.ix)) < reach && std::fabs(at.y - float(vertex.iy)) < reach) {
            (*instances)[i] = instances->Last();
            // The last instance has filled the gap, so the order of the list is not kept.
            instances->RemoveN(instances->Count() - 1, 1);
            break;
        }
    }
    // Finding nothing near the vertex is no failure, so the step goes on to its next try.
    return true;
}

// Takes the type and all its instances out of the tiles under the brush; other tiles keep theirs.
// Returns true for a valid n even if no tile had it.
bool KEditorStateTerDeco::RemoveType(int32_t n)
{
    KLevel* level = Level();
    if (!level || !level->terrainInfo || n < 0 || n >= level->terrainInfo->upperLayers.Count())
        return false;
    for (BrushTileVertices& entry : brushVertices) {
        KTerrainTile& tile = *entry.tile;
        // This call also brings both arrays to the same length, which the shared indices k and
        // last below depend on.
        if (!DecoInstances(tile, n))
            continue;
        const int32_t k = tile.decoLayerIndices.IndexOf(n);
        const int32_t last = tile.decoLayerIndices.Count() - 1;
        // Both arrays get the same swap, so the type that moves to k keeps its own list.
        std::swap(tile.decoLayerIndices[k], tile.decoLayerIndices[last]);
        std::swap(tile.decorations[k], tile.decorations[last]);
        tile.decoLayerIndices.RemoveN(last, 1);
        tile.decorations.RemoveN(last, 1);
        tile.modified = 1;
    }
    return true;
}
