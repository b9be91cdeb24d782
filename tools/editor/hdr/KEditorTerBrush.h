#pragma once
// The terrain brushes of the world editor. KEditorStateTerBrush is a circle
// on the terrain under the cursor that gathers the grid vertices within its
// radius, each with a falloff weight, draws them and changes its radius,
// strength and falloff with keys. Its four subclasses edit what it gathers:
// heights (with an undo history of strokes), vertex colours, the blend
// weights of the texture layers, and decorations.

#include "KEditorState.h"
#include "KRelocatable.h"
#include "KTerrainTile.h"
#include "KValueStructs.h"

#include <cstdint>

class KLevel;
class KTerrainSector;

// The gathered vertices of one tile.
struct BrushTileVertices {
    KTerrainTile* tile { nullptr };
    KArray<BrushVertex> vertices;
};
K_RELOCATABLE(BrushTileVertices);

// The world positions, before a stroke, of the vertices it changed in the
// tile of sector (gridX, gridY).
struct SculptTileUndo {
    int32_t gridX { 0 };
    int32_t gridY { 0 };
    KArray<BrushVertex> vertices;
};
K_RELOCATABLE(SculptTileUndo);

// One stroke of the height brush, from a button's first held step to its
// release.
struct SculptStroke {
    KArray<SculptTileUndo> tiles;
};
K_RELOCATABLE(SculptStroke);

// The brush's points over a sector that cannot be edited.
constexpr KColor kUneditableColour { 0, 0.4f, 1, 0 };

class KEditorStateTerBrush : public KEditorState {
    K_CLASS(KEditorStateTerBrush, KEditorState)
public:
    // Empties the gathered vertices and the undo history; the selection and
    // the brush settings stay.
    void Activate() override;
    void Deactivate() override;
    // The gathered vertices as points, red for full weight, green for none;
    // blue over a sector that cannot be edited (CanEditTile).
    void Draw(KRenderInterface* drawInterface) override;
    // Follows the cursor over the terrain whatever the mouse did.
    void OnMouseMove(float dx, float dy) override;
    // Releases: the end of a button's stroke, End and Home (strength), Insert
    // and Delete (radius), C (falloff).
    void OnKey(int32_t key, int32_t action) override;

    /// \name Brush operations (the subclasses replace them)
    // Before each sculpt step and at each button release.
    virtual void StepHook() { }
    virtual void Undo() { }
    // At each button release.
    virtual void ReleaseHook() { }
    // True when the sector and its eight neighbours are all loaded, so that
    // an edit of its borders finds every tile it touches.
    virtual bool CanEditTile(const KTerrainSector* sector) const;

    // The gathered vertices at a terrain point, one entry per loaded tile
    // that has any.
    void Gather(const KVector& at);
    // Every gathered tile may be edited.
    bool AllTilesEditable() const;
    // The number of vertices gathered over all tiles.
    int32_t GatheredCount() const;

    // Properties.
    int32_t innerRadius { 0 };          // passed to the gather, which ignores it
    int32_t outerRadius { 0 };          // world units
    float strength { 0 };

    int32_t shape { 0 };                // falloff: 0 flat, 1 smooth, 2 linear
    KColor colour { 1, 1, 1, 1 };       // of the colour and decoration brushes
    KVector centre {};                  // the last terrain point under the cursor
    KArray<BrushTileVertices> brushVertices;
    SculptStroke currentStroke;
    KArray<SculptStroke> undoStack;

protected:
    KLevel* Level() const;
    // The tile's vertex at column ix and row iy as the grid is now (a tile
    // may have been loaded again since the gather); null outside it.
    static TerrainVertex* GridVertex(KTerrainTile& tile, int32_t ix, int32_t iy);
    // Releases the device data of each tile, marks it modified (and its
    // heights changed when asked) and empties the list.
    static void ReleaseTiles(KRenderInterface* drawInterface, KArray<KTerrainTile*>& tiles, bool heights);
    static void AddTile(KArray<KTerrainTile*>& tiles, KTerrainTile* tile);
};

// State 5: raise and lower, or smooth and flatten, with Ctrl+Z undo.
class KEditorStateTerBrushHeight : public KEditorStateTerBrush {
    K_CLASS(KEditorStateTerBrushHeight, KEditorStateTerBrush)
public:
    void Activate() override;
    // Releases the tiles changed since the last draw, then the brush.
    void Draw(KRenderInterface* drawInterface) override;
    // The brush keys, then the end of a stroke, B (smooth mode), V (flat or
    // smooth falloff) and Ctrl+Z.
    void OnKey(int32_t key, int32_t action) override;
    // The camera keys, then a sculpt step for a held button.
    void OnKeyHeld(int32_t key, float dt) override;
    void Undo() override;

    // The mean height, in tile units, around vertex (i, j): the eight
    // vertices around it inside the tile, the borders taking their outer
    // half from the neighbour tiles. The vertex's own height when a
    // neighbour's grid is missing.
    static float NeighbourMean(const KTerrainTile& tile, int32_t i, int32_t j);

    KArray<KTerrainTile*> changedTiles;
    KArray<KTerrainTile*> strokeTiles;
    bool refreshPending { false };
    bool smoothMode { false };
    float flattenLevel { 0 };

private:
    void Sculpt(int32_t button, float dt);
    void RecordUndo(const KTerrainTile& tile, const BrushVertex& vertex);
    void EndStroke();
    // Normals of the stroke's tiles, rebuilt once per stroke.
    void RebuildNormals();
};

// State 8: paints vertex colours.
class KEditorStateTerBrushVert : public KEditorStateTerBrush {
    K_CLASS(KEditorStateTerBrushVert, KEditorStateTerBrush)
public:
    void Draw(KRenderInterface* drawInterface) override;
    // Left button: towards the brush colour; right: towards white.
    void OnKeyHeld(int32_t key, float dt) override;

    KArray<KTerrainTile*> changedTiles;
};

// State 6: picks, paints and erases texture layers.
class KEditorStateTerBrushLayer : public KEditorStateTerBrush {
    K_CLASS(KEditorStateTerBrushLayer, KEditorStateTerBrush)
public:
    void Activate() override;
    void Draw(KRenderInterface* drawInterface) override;
    // Ctrl with the left button picks the layers under the brush; the left
    // button alone paints selectedLayer, the right button erases it.
    void OnKeyHeld(int32_t key, float dt) override;

    // Takes n as the layer to paint when the terrain has that layer.
    bool SelectLayer(int32_t n);
    // Takes layer n out of the tiles of the last pick that hold it beside
    // another layer, giving its weight to the layers left.
    bool RemoveLayer(int32_t n);

    KArray<int32_t> pickedLayers;
    KArray<KTerrainTile*> pickedTiles;
    KArray<KTerrainTile*> changedTiles;
    int32_t selectedLayer { -1 };

private:
    void PickLayers();
    void PaintLayer();
    void EraseLayer();
    // Shows the picked layers' textures in the layer list window.
    void ShowPickedLayers();
};

// State 7: places and removes decorations.
class KEditorStateTerDeco : public KEditorStateTerBrush {
    K_CLASS(KEditorStateTerDeco, KEditorStateTerBrush)
public:
    // Left button: places decorations of selectedType; right: removes them.
    void OnKeyHeld(int32_t key, float dt) override;

    // Takes n as the type to place when the terrain has that type.
    bool SelectType(int32_t n);
    // Takes type n and all its decorations out of the tiles under the brush.
    bool RemoveType(int32_t n);

    bool fitTerrain { false };
    int32_t selectedType { 0 };

private:
    void DecorationStep(bool place, float dt);
    // False when the step must end.
    bool PlaceOne();
    bool RemoveOne(BrushTileVertices& entry);
};
