/*
 * Raises, lowers, smooths or flattens the vertices under the brush while a mouse button is held,
 * and keeps their earlier places for Ctrl+Z. Each Sculpt step moves the gathered world positions,
 * writes them into the tiles as local heights and lists the tiles in changedTiles and strokeTiles.
 * The next Draw releases changedTiles. When the button goes up, EndStroke computes the normals of
 * strokeTiles, stores the stroke for undo and sets refreshPending, on which Draw releases
 * strokeTiles as well. Undo writes the old heights back and takes the same way to the screen.
 */
#include "KEditorTerBrush.h"

#include "EditorKeys.h"
#include "KClient.h"
#include "KEditorController.h"
#include "KLevel.h"
#include "KMath.h"
#include "KTerrainSector.h"

K_IMPLEMENT_CLASS(KEditorStateTerBrushHeight, "D3D9RDev", nullptr)

void KEditorStateTerBrushHeight::Activate()
{
    KEditorStateTerBrush::Activate();
    // Drops what an unfinished stroke had recorded, so it cannot become part of the next one.
    currentStroke.tiles.Empty();
}

void KEditorStateTerBrushHeight::Draw(KRenderInterface* drawInterface)
{
    if (refreshPending) {
        // A tile in both lists is released through changedTiles just below, so it leaves
        // strokeTiles here and is not released twice in one draw. Running backwards keeps RemoveN
        // from shifting an unchecked tile past the index.
        for (int32_t i = strokeTiles.Count() - 1; i >= 0; --i)
            if (changedTiles.IndexOf(strokeTiles[i]) >= 0)
                strokeTiles.RemoveN(i, 1);
        ReleaseTiles(drawInterface, strokeTiles, true);
        refreshPending = false;
    }
    ReleaseTiles(drawInterface, changedTiles, true);
    KEditorStateTerBrush::Draw(drawInterface);
}

void KEditorStateTerBrushHeight::OnKey(int32_t key, int32_t action)
{
    KEditorStateTerBrush::OnKey(key, action);
    if (action != kKeyRelease)
        return;
    switch (key) {
    case EditorKey::LeftButton:
    case EditorKey::RightButton: EndStroke(); break;
    case EditorKey::B: smoothMode = !smoothMode; break;
    // Leaves smoothing and switches between shape 0 and shape 1; shape 2 goes to 0.
    case EditorKey::V:
        smoothMode = false;
        shape = shape == 0 ? 1 : 0;
        break;
    case EditorKey::Z:
        // Ctrl has to be down still when Z is let go.
        if (IsKeyDown(EditorKey::Ctrl))
            Undo();
        break;
    default: break;
    }
}

void KEditorStateTerBrushHeight::OnKeyHeld(int32_t key, float dt)
{
    KEditorState::OnKeyHeld(key, dt);
    if (key == EditorKey::LeftButton || key == EditorKey::RightButton)
        Sculpt(key, dt);
}

// Left raises and right lowers; in smoothMode left smooths and right flattens. One tile that
// cannot be edited stops the step for all of them, so no tile moves without the others.
void KEditorStateTerBrushHeight::Sculpt(int32_t button, float dt)
{
    StepHook();
    if (!AllTilesEditable())
        return;
    const bool raise = button == EditorKey::LeftButton;
    float flatHeight = 0;
    if (smoothMode && !raise) {
        float lo = 0, hi = 0;
        bool first = true;
        for (const BrushTileVertices& entry : brushVertices)
            for (const BrushVertex& vertex : entry.vertices) {
                lo = first ? vertex.location.z : FMin(lo, vertex.location.z);
                hi = first ? vertex.location.z : FMax(hi, vertex.location.z);
                first = false;
            }
        // With lo 10, hi 30 and flattenLevel 0.25 the vertices go to 15. They then all have one
        // height, so further steps without a new Gather give the same result.
        flatHeight = lo + (hi - lo) * flattenLevel;
    }
    for (BrushTileVertices& entry : brushVertices) {
        const KTerrainTile& tile = *entry.tile;
        for (BrushVertex& vertex : entry.vertices) {
            // Has to come before z changes, as it stores the vertex with its present location.
            RecordUndo(tile, vertex);
            float& z = vertex.location.z;
            if (!smoothMode) {
                // A dt of 0.02, strength 10 and weight 0.5 move the vertex by 0.1.
                const float change = dt * strength * vertex.weight;
                z = raise ? z + change : z - change;
            } else if (raise) {
                // The mean comes from stored local heights and is taken to world space, where z
                // is.
                const float mean = NeighbourMean(tile, vertex.ix, vertex.iy);
                const float target = tile.localToWorld.TransformPoint({ 0, 0, mean }).z;
                // The brush weight plays no part here: dt 0.02 and strength 10 close 0.002 of the
                // gap for each vertex. The limit on the next line stops a large step at the target
                // instead of beyond it.
                const float moved = z + dt * strength * (target - z) * 0.01f;
                z = target >= z ? FMin(moved, target) : FMax(moved, target);
            } else {
                z = flatHeight;
            }
        }
    }
    // Written back in a second pass, so that NeighbourMean above reads heights from before this
    // step for every vertex and the order of the vertices does not matter.
    for (BrushTileVertices& entry : brushVertices) {
        KTerrainTile& tile = *entry.tile;
        for (const BrushVertex& vertex : entry.vertices)
            if (TerrainVertex* stored = GridVertex(tile, vertex.ix, vertex.iy))
                stored->height = tile.worldToLocal.TransformPoint(vertex.location).z;
        // changedTiles is emptied at the next Draw, while strokeTiles gathers tiles until the
        // stroke has ended.
        AddTile(changedTiles, &tile);
        AddTile(strokeTiles, &tile);
    }
}

// Keeps the first location of each vertex in a stroke. If steps take it from 10 to 10.1 and 10.2,
// the record stays at 10. Sectors and vertices are noted by grid position, not by pointer, so that
// Undo can look them up afresh.
void KEditorStateTerBrushHeight::RecordUndo(const KTerrainTile& tile, const BrushVertex& vertex)
{
    const KTerrainSector* sector = tile.sector;
    if (!sector)
        return;
    SculptTileUndo* record = nullptr;
    for (SculptTileUndo& entry : currentStroke.tiles)
        if (entry.gridX == sector->gridX && entry.gridY == sector->gridY)
            record = &entry;
    if (!record) {
        record = currentStroke.tiles.InsertOne(currentStroke.tiles.Count());
        record->gridX = sector->gridX;
        record->gridY = sector->gridY;
    }
    for (const BrushVertex& saved : record->vertices)
        if (saved.ix == vertex.ix && saved.iy == vertex.iy)
            return;
    record->vertices.Push(vertex);
}

void KEditorStateTerBrushHeight::EndStroke()
{
    // strokeTiles must still be full here; the Draw that follows refreshPending empties it.
    RebuildNormals();
    refreshPending = true;
    // An empty stroke is kept too: one Ctrl+Z per stroke.
    undoStack.Push(currentStroke);
    currentStroke.tiles.Empty();
}

void KEditorStateTerBrushHeight::RebuildNormals()
{
    // Also covers tiles that the brush has left since the stroke began, which brushVertices no
    // longer holds.
    for (KTerrainTile* tile : strokeTiles) {
        tile->normalsDirty = 1;
        tile->ComputeNormals();
    }
}

void KEditorStateTerBrushHeight::Undo()
{
    KLevel* level = Level();
    if (undoStack.IsEmpty() || !level)
        return;
    const SculptStroke& stroke = undoStack.Last();
    for (const SculptTileUndo& record : stroke.tiles) {
        // A sector that went out of memory was saved with the stroke and
        // has a grid of its own now.
        KTerrainSector* sector = level->FindSector(record.gridX, record.gridY);
        if (!sector || !sector->isActive)
            continue;
        KTerrainTile& tile = sector->tile;
        // Saved locations are in world space and go through the transform the tile has now.
        for (const BrushVertex& saved : record.vertices)
            if (TerrainVertex* vertex = GridVertex(tile, saved.ix, saved.iy))
                vertex->height = tile.worldToLocal.TransformPoint(saved.location).z;
        AddTile(changedTiles, &tile);
        AddTile(strokeTiles, &tile);
    }
    RebuildNormals();
    refreshPending = true;
    // Removed last, because stroke refers to this entry in the stack.
    undoStack.RemoveN(undoStack.Count() - 1, 1);
}

// Gives the local height that smoothing pulls a vertex towards. On a border it needs the adjoining
// tiles; if one is missing or has another grid size, the vertex's own height comes back and
// smoothing leaves it in place.
float KEditorStateTerBrushHeight::NeighbourMean(const KTerrainTile& tile, int32_t i, int32_t j)
{
    const int32_t n = tile.GridCells();
    // Does not check its indices: each must lie between 0 and n.
    auto h = [n](const KTerrainTile& from, int32_t ix, int32_t iy) { return from.vertices[ix + iy * (n + 1)].height; };
    const float own = h(tile, i, j);
    auto side = [&](int32_t dx, int32_t dy) -> const KTerrainTile* {
        if (!tile.sector)
            return nullptr;
        const KTerrainTile* found = tile.GetSectorTile(tile.sector->gridX + dx, tile.sector->gridY + dy);
        return found && found->GridCells() == n ? found : nullptr;
    };
    const bool innerColumn = i > 0 && i < n;
    const bool innerRow = j > 0 && j < n;
    if (innerColumn && innerRow) {
        float sum = 0;
        for (int32_t dy = -1; dy <= 1; ++dy)
            for (int32_t dx = -1; dx <= 1; ++dx)
                if (dx || dy)
                    sum += h(tile, i + dx, j + dy);
        return sum / 8;
    }
    // The directions into this tile from the border the vertex lies on; the
    // neighbour holds the same border on its opposite side.
    const int32_t inX = i == 0 ? 1 : -1;
    const int32_t inY = j == 0 ? 1 : -1;
    // With n = 16 and i = 0, the tile across has this border at column 16, and oppositeI - inX =
    // 15 is its first column further in.
    const int32_t oppositeI = n - i;
    const int32_t oppositeJ = n - j;
    if (innerColumn) {
        const KTerrainTile* next = side(0, -inY);
        if (!next)
            return own;
        // Two vertices along the border from each tile, plus one step inwards on each side. The
        // border pair is counted twice, once from each tile's copy.
        return (h(tile, i - 1, j) + h(tile, i + 1, j) + h(tile, i, j + inY) + h(*next, i - 1, oppositeJ)
                + h(*next, i + 1, oppositeJ) + h(*next, i, oppositeJ - inY))
            / 6;
    }
    if (innerRow) {
        const KTerrainTile* next = side(-inX, 0);
        if (!next)
            return own;
        return (h(tile, i, j - 1) + h(tile, i, j + 1) + h(tile, i + inX, j) + h(*next, oppositeI, j - 1)
                + h(*next, oppositeI, j + 1) + h(*next, oppositeI - inX, j))
            / 6;
    }
    const KTerrainTile* acrossX = side(-inX, 0);
    const KTerrainTile* acrossY = side(0, -inY);
    const KTerrainTile* diagonal = side(-inX, -inY);
    if (!acrossX || !acrossY || !diagonal)
        return own;
    // At a corner four tiles meet, and each gives the two vertices next to the corner along its
    // own borders. The four border lines are thus counted twice each, making eight.
    return (h(tile, i + inX, j) + h(tile, i, j + inY) + h(*acrossX, oppositeI - inX, j) + h(*acrossX, oppositeI, j + inY)
            + h(*acrossY, i + inX, oppositeJ) + h(*acrossY, i, oppositeJ - inY) + h(*diagonal, oppositeI - inX, oppositeJ)
            + h(*diagonal, oppositeI, oppositeJ - inY))
        / 8;
}
