// The colour and layer brushes.
#include "KEditorTerBrush.h"

#include "EditorKeys.h"
#include "KClient.h"
#include "KEditorController.h"
#include "KLevel.h"
#include "KMath.h"
#include "KTerrainSector.h"

#include <algorithm>

K_IMPLEMENT_CLASS(KEditorStateTerBrushVert, "D3D9RDev", nullptr)
K_IMPLEMENT_CLASS(KEditorStateTerBrushLayer, "D3D9RDev", nullptr)

namespace {

// A vertex has four weight bytes, one per entry of its tile's layer list.
constexpr int32_t kWeightBytes = 4;

// The weight bytes of a vertex, unpacked and packed again on leaving.
class LayerWeights {
public:
    // Byte 0 is the lowest: 0x0000C03F unpacks to 63, 192, 0 and 0.
    explicit LayerWeights(uint32_t& packed) : blend(packed)
    {
        for (int32_t k = 0; k < kWeightBytes; ++k)
            bytes[k] = int32_t((packed >> (8 * k)) & 0xFFu);
    }
    // Changes reach the vertex only here, at the end of the scope. The values are not masked, so
    // each must be within 0 to 255 by then or it would spill into the next byte.
    ~LayerWeights()
    {
        uint32_t packed = 0;
        for (int32_t k = 0; k < kWeightBytes; ++k)
            packed |= uint32_t(bytes[k]) << (8 * k);
        blend = packed;
    }
    // A copy would write to the same vertex a second time and could undo the changes of the first.
    LayerWeights(const LayerWeights&) = delete;
    LayerWeights& operator=(const LayerWeights&) = delete;

    // Moves up to n units between byte `own` and the other bytes of the
    // tile's layers, one unit per byte and pass in index order: taken from
    // them (take) or given to them.
    void Spread(int32_t own, int32_t layers, int32_t n, bool take)
    {
        // Taking 5 from bytes of 2 and 200 leaves 1 and 199 after one pass and 0 and 198 after
        // two; the third pass skips the empty byte and ends at 197.
        while (n > 0) {
            bool moved = false;
            for (int32_t k = 0; k < layers && n > 0; ++k) {
                if (k == own || (take ? bytes[k] == 0 : bytes[k] == 255))
                    continue;
                bytes[k] += take ? -1 : 1;
                --n;
                moved = true;
            }
            // Weights that do not add up to 255 run out before n does.
            if (!moved)
                return;
        }
    }

    // Wider than a byte, so that a sum above 255 can be seen before it is stored.
    int32_t bytes[kWeightBytes] {};

private:
    uint32_t& blend;
};

int32_t LayerUnits(float strength, float weight)
{
    // Cut to whole units: strength 10 and weight 0.37 give 3, and weight 0.05 gives none. Time is
    // not part of it, so each call while the key is held moves the full amount.
    return std::max(int32_t(strength * weight), 0);
}

} // namespace

// ---------------------------------------------------------------------------
// Vertex colours

void KEditorStateTerBrushVert::Draw(KRenderInterface* drawInterface)
{
    // Colours leave the shape alone, so the normals are not marked.
    ReleaseTiles(drawInterface, changedTiles, false);
    KEditorStateTerBrush::Draw(drawInterface);
}

void KEditorStateTerBrushVert::OnKeyHeld(int32_t key, float dt)
{
    KEditorState::OnKeyHeld(key, dt);
    if (key != EditorKey::LeftButton && key != EditorKey::RightButton)
        return;
    if (!AllTilesEditable())
        return;
    // The right button fades back to white.
    const KColor target = key == EditorKey::LeftButton ? colour : KColor { 1, 1, 1, 1 };
    for (BrushTileVertices& entry : brushVertices) {
        for (BrushVertex& vertex : entry.vertices) {
            TerrainVertex* stored = GridVertex(*entry.tile, vertex.ix, vertex.iy);
            if (!stored)
                continue;
            // The part of the way to the target covered in this step: dt 0.02, strength 10 and
            // weight 0.5 give a tenth. At the limit of 1 the colour lands on the target and cannot
            // overshoot.
            const float t = Clamp(dt * strength * vertex.weight, 0, 1);
            KColor& c = stored->color;
            c = { t * target.r + (1 - t) * c.r, t * target.g + (1 - t) * c.g, t * target.b + (1 - t) * c.b,
                  t * target.a + (1 - t) * c.a };
        }
        AddTile(changedTiles, entry.tile);
    }
}

// ---------------------------------------------------------------------------
// Texture layers

void KEditorStateTerBrushLayer::Activate()
{
    KEditorStateTerBrush::Activate();
    // No layer is chosen, so painting and erasing do nothing until SelectLayer succeeds.
    selectedLayer = -1;
}

void KEditorStateTerBrushLayer::Draw(KRenderInterface* drawInterface)
{
    ReleaseTiles(drawInterface, changedTiles, false);
    KEditorStateTerBrush::Draw(drawInterface);
}

// n counts in the terrain's layer list, and the tiles' layerIndices hold the same numbers.
bool KEditorStateTerBrushLayer::SelectLayer(int32_t n)
{
    KLevel* level = Level();
    if (!level || !level->terrainInfo || n < 0 || n >= level->terrainInfo->layers.Count())
        return false;
    selectedLayer = n;
    return true;
}

void KEditorStateTerBrushLayer::OnKeyHeld(int32_t key, float dt)
{
    KEditorState::OnKeyHeld(key, dt);
    if (key == EditorKey::LeftButton) {
        // Picking needs no selected layer, unlike painting.
        if (IsKeyDown(EditorKey::Ctrl))
            PickLayers();
        else if (selectedLayer >= 0)
            PaintLayer();
    } else if (key == EditorKey::RightButton && selectedLayer >= 0) {
        EraseLayer();
    }
}

// Lists each layer once, in the order found, and keeps the tiles that brought in a new one for
// RemoveLayer. Tiles with layers 1, 2 and 2, 3 give 1, 2, 3 and are both kept; a third with only 2
// is not. The first tile that cannot be edited ends the search.
void KEditorStateTerBrushLayer::PickLayers()
{
    pickedLayers.Empty();
    pickedTiles.Empty();
    for (const BrushTileVertices& entry : brushVertices) {
        if (!CanEditTile(entry.tile->sector))
            return;
        bool contributed = false;
        for (uint32_t layer : entry.tile->layerIndices)
            if (pickedLayers.IndexOf(int32_t(layer)) < 0) {
                pickedLayers.Push(int32_t(layer));
                contributed = true;
            }
        if (contributed)
            AddTile(pickedTiles, entry.tile);
    }
    ShowPickedLayers();
}

void KEditorStateTerBrushLayer::ShowPickedLayers()
{
    // The layer list window belongs to the editor's window root, which
    // fills its picture list from pickedLayers once it is there.
}

void KEditorStateTerBrushLayer::PaintLayer()
{
    const uint32_t layer = uint32_t(selectedLayer);
    // The layer must be in every tile's list before any weight moves. A tile that lacks it and
    // already has four layers stops the painting, though tiles handled before it keep the new
    // entry.
    for (const BrushTileVertices& entry : brushVertices) {
        if (!CanEditTile(entry.tile->sector))
            return;
        KArray<uint32_t>& layers = entry.tile->layerIndices;
        if (layers.IndexOf(layer) < 0) {
            if (layers.Count() >= kWeightBytes)
                return;
            layers.Push(layer);
        }
    }
    for (BrushTileVertices& entry : brushVertices) {
        KTerrainTile& tile = *entry.tile;
        // The place in the tile's list is also the number of the weight byte, so it can differ
        // from tile to tile.
        const int32_t e = tile.layerIndices.IndexOf(layer);
        const int32_t layers = std::min(tile.layerIndices.Count(), kWeightBytes);
        if (e < 0 || e >= kWeightBytes)
            continue;
        for (BrushVertex& vertex : entry.vertices) {
            TerrainVertex* stored = GridVertex(tile, vertex.ix, vertex.iy);
            if (!stored)
                continue;
            const int32_t n = LayerUnits(strength, vertex.weight);
            LayerWeights weights(stored->blend);
            // With n = 10, a weight of 100 becomes 110 and the other layers lose 10 between them,
            // which keeps the sum. A weight of 250 would pass 255, so the layer takes everything
            // and the other bytes are cleared.
            if (weights.bytes[e] + n > 255) {
                for (int32_t& byte : weights.bytes)
                    byte = 0;
                weights.bytes[e] = 255;
            } else {
                weights.bytes[e] += n;
                weights.Spread(e, layers, n, true);
            }
        }
        AddTile(changedTiles, &tile);
    }
}

void KEditorStateTerBrushLayer::EraseLayer()
{
    if (!AllTilesEditable())
        return;
    const uint32_t layer = uint32_t(selectedLayer);
    for (BrushTileVertices& entry : brushVertices) {
        KTerrainTile& tile = *entry.tile;
        const int32_t e = tile.layerIndices.IndexOf(layer);
        const int32_t layers = std::min(tile.layerIndices.Count(), kWeightBytes);
        // The only layer of a tile stays whole.
        if (e < 0 || e >= kWeightBytes || tile.layerIndices.Count() < 2)
            continue;
        for (BrushVertex& vertex : entry.vertices) {
            TerrainVertex* stored = GridVertex(tile, vertex.ix, vertex.iy);
            if (!stored)
                continue;
            int32_t n = LayerUnits(strength, vertex.weight);
            LayerWeights weights(stored->blend);
            // Gives up no more than the layer has: at weight 5 and n = 10, only 5 units go to the
            // others.
            if (weights.bytes[e] - n < 1) {
                n = weights.bytes[e];
                weights.bytes[e] = 0;
            } else {
                weights.bytes[e] -= n;
            }
            // Handing the units on keeps the sum of the weights. The layer stays in the tile's
            // list even at weight 0; RemoveLayer is what takes it out.
            weights.Spread(e, layers, n, false);
        }
        AddTile(changedTiles, &tile);
    }
}

// Works on the tiles from the last PickLayers and then forgets them, so another removal needs a
// new pick. A tile that has no other layer keeps this one.
bool KEditorStateTerBrushLayer::RemoveLayer(int32_t n)
{
    KLevel* level = Level();
    if (!level || !level->terrainInfo || n < 0 || n >= level->terrainInfo->layers.Count())
        return false;
    for (KTerrainTile* tile : pickedTiles) {
        KArray<uint32_t>& layers = tile->layerIndices;
        const int32_t k = layers.IndexOf(uint32_t(n));
        if (k < 0 || layers.Count() < 2)
            continue;
        const int32_t last = layers.Count() - 1;
        // The last layer takes the freed place, so its weight byte has to move to k in each vertex
        // below.
        std::swap(layers[k], layers[last]);
        layers.RemoveN(last, 1);
        // Layers past the fourth have no weight byte, so removing one leaves the vertices as they
        // are.
        if (k < kWeightBytes) {
            const int32_t left = std::min(last, kWeightBytes);
            for (TerrainVertex& vertex : tile->vertices) {
                LayerWeights weights(vertex.blend);
                // A layer that comes from beyond the fourth place brings no weight and starts at
                // 0. Clearing the last byte after the copy also works when k is the last place
                // itself.
                weights.bytes[k] = last < kWeightBytes ? weights.bytes[last] : 0;
                if (last < kWeightBytes)
                    weights.bytes[last] = 0;
                // Weights 100, 55, 100 without the first layer become 100, 55, 0. The missing 100
                // units go out in turn, 50 to each remaining layer, giving 150 and 105.
                int32_t missing = 255;
                for (int32_t b = 0; b < left; ++b)
                    missing -= weights.bytes[b];
                // Comes to an end because, while units are missing, the remaining bytes add up to
                // less than 255 and so at least one has room.
                for (int32_t b = 0; missing > 0; b = (b + 1) % left)
                    if (weights.bytes[b] < 255) {
                        ++weights.bytes[b];
                        --missing;
                    }
            }
        }
        AddTile(changedTiles, tile);
    }
    pickedTiles.Empty();
    return true;
}
