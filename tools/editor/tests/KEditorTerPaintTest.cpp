// The colour, layer and decoration brushes.
#include "TerrainEditing.h"

#include <array>
#include <string>

namespace {

using Bytes = std::array<int32_t, 4>;

// Splits a vertex's blend into its four weights, lowest byte first. Byte i is the weight of the
// layer at position i in the tile's layerIndices, not of layer number i.
Bytes Unpack(uint32_t blend)
{
    return { int32_t(blend & 0xFF), int32_t((blend >> 8) & 0xFF), int32_t((blend >> 16) & 0xFF),
             int32_t(blend >> 24) };
}

// The reverse of Unpack: { 155, 100, 0, 0 } gives 155 + 100 * 256 = 25755. Each value must lie in
// 0 to 255, as a larger or negative one would spill into the bytes above it.
uint32_t Pack(const Bytes& bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

// Gives the colour and layer tests tiles with known layers and weights. As a blend has four bytes,
// a tile can weigh four layers at most, and most expected results here follow from keeping the sum
// of those bytes at 255.
class PaintBrushTest : public TerrainEditorTest {
protected:
    // The tile's layers, every vertex with the same weights.
    void Layers(KTerrainTile& tile, std::initializer_list<uint32_t> layers, const Bytes& bytes)
    {
        // The old list goes first, so a table of cases can set up the same tile again and again.
        tile.layerIndices.Empty();
        for (uint32_t layer : layers)
            tile.layerIndices.Push(layer);
        for (TerrainVertex& vertex : tile.vertices)
            vertex.blend = Pack(bytes);
    }

    std::vector<uint32_t> LayerList(KTerrainTile& tile)
    {
        // Copied into a vector so that a whole list can be compared and printed at once.
        return std::vector<uint32_t>(tile.layerIndices.begin(), tile.layerIndices.end());
    }

    KEditorStateTerBrushLayer* LayerBrush(int32_t layer, float strength)
    {
        // Entering the brush drops its chosen layer, so the layer is selected after Use and every
        // call sets the brush up from the start.
        auto* brush = Use<KEditorStateTerBrushLayer>("terrPaint");
        brush->outerRadius = 2;
        brush->shape = 0;
        brush->strength = strength;
        EXPECT_TRUE(brush->SelectLayer(layer));
        return brush;
    }
};

TEST_F(PaintBrushTest, TheColourBrushTakesItsColourFromBrush)
{
    auto* brush = Use<KEditorStateTerBrushVert>("terrVertPaint");
    ASSERT_NE(brush, nullptr);
    struct Case {
        const char* line;
        KColor colour;
    };
    // Values are held to 0 to 255 and divided by 255: 300 becomes 1, -30 becomes 0 and 51 becomes
    // 0.2. A single number serves for red and green while blue is 0. No number at all gives white.
    const Case cases[] = {
        { "brush 300", { 1, 1, 0, 1 } },
        { "brush 128", { 128 / 255.0f, 128 / 255.0f, 0, 1 } },
        { "brush", { 1, 1, 1, 1 } },
        { "brush 10 20", { 10 / 255.0f, 20 / 255.0f, 0, 1 } },
        { "brush 10 20 -30", { 10 / 255.0f, 20 / 255.0f, 0, 1 } },
        { "brush 51 102 153", { 0.2f, 0.4f, 0.6f, 1 } },
    };
    for (const Case& c : cases) {
        // A grey that no case expects, so a component the command did not write would show.
        brush->colour = { 0.5f, 0.5f, 0.5f, 0.5f };
        EXPECT_TRUE(editor->Exec(c.line));
        EXPECT_FLOAT_EQ(brush->colour.r, c.colour.r) << c.line;
        EXPECT_FLOAT_EQ(brush->colour.g, c.colour.g) << c.line;
        EXPECT_FLOAT_EQ(brush->colour.b, c.colour.b) << c.line;
        EXPECT_FLOAT_EQ(brush->colour.a, c.colour.a) << c.line;
    }
}

// Button 1 blends towards the paint and button 2 towards white, by t = time * strength. Here t =
// 0.05 * 10 = 0.5, so green goes from 1 halfway to 0.
TEST_F(PaintBrushTest, ColoursBlendTowardsThePaintOrWhite)
{
    auto* brush = Use<KEditorStateTerBrushVert>("terrVertPaint");
    brush->outerRadius = 2;
    brush->shape = 0;
    brush->strength = 10;
    EXPECT_TRUE(editor->Exec("brush 255 0 0"));
    Aim(20.5f, 20.5f);
    Step(1, 0.05f);
    // A reference into the tile, so the checks below read the colour as each later step leaves it.
    const KColor& painted = At(Tile(0, 0), 20, 20).color;
    EXPECT_FLOAT_EQ(painted.r, 1);
    EXPECT_FLOAT_EQ(painted.g, 0.5f);
    EXPECT_FLOAT_EQ(painted.a, 1);
    // The gather around (20, 20) with radius 2 stops short of column 22, so this vertex keeps its
    // white.
    EXPECT_FLOAT_EQ(At(Tile(0, 0), 22, 20).color.g, 1);
    // t never passes 1.
    Step(1, 100);
    EXPECT_FLOAT_EQ(painted.g, 0);
    Step(2, 0.05f);
    EXPECT_FLOAT_EQ(painted.g, 0.5f);

    RecordingDrawInterface draw;
    editor->DrawScene(&draw);
    EXPECT_EQ(Tile(0, 0).modified, 1);
    // Painting colours moves no vertex, so the tile is marked as modified without asking for new
    // normals.
    EXPECT_EQ(Tile(0, 0).normalsDirty, 0);
    EXPECT_TRUE(brush->changedTiles.IsEmpty());

    // Any tile that may not be edited stops the whole step.
    brush->outerRadius = 3;
    // The brush now reaches into sector (-2, 0) on the level's edge, which may not be edited. That
    // keeps the editable sector (-1, 0) unpainted as well.
    Aim(-63.5f, 20);
    Step(1, 0.05f);
    EXPECT_FLOAT_EQ(At(Tile(-1, 0), 0, 20).color.g, 1);
}

// Choices 0 to 5 are accepted, 6 and -1 are refused and leave the old choice. The command reports
// itself as handled either way, so its answer does not tell whether the layer changed.
TEST_F(PaintBrushTest, ALayerIsSelectedOnlyWhenTheTerrainHasIt)
{
    auto* brush = Use<KEditorStateTerBrushLayer>("terrPaint");
    EXPECT_EQ(brush->selectedLayer, -1);
    EXPECT_TRUE(editor->Exec("brush 5"));
    EXPECT_EQ(brush->selectedLayer, 5);
    for (const char* line : { "brush 6", "brush -1" }) {
        EXPECT_TRUE(editor->Exec(line));
        EXPECT_EQ(brush->selectedLayer, 5) << line;
    }
    EXPECT_TRUE(editor->Exec("brush"));
    EXPECT_EQ(brush->selectedLayer, 0);
    // Entering the brush again drops the choice.
    EXPECT_TRUE(editor->Exec("terrPaint"));
    EXPECT_EQ(brush->selectedLayer, -1);
    // With the choice at -1 a step must not add a layer, so the tile keeps its list of layer 0
    // alone.
    Aim(20.5f, 20.5f);
    Step(1, 1);
    EXPECT_EQ(LayerList(Tile(0, 0)), std::vector<uint32_t> { 0 });
}

// With a step of 0.01 the strength equals the number of units moved. Five units from layers 0 and
// 1 are taken in the order 0, 1, 0, 1, 0, so 100 and 55 become 97 and 53 while layer 2 rises to
// 105. In the last case the layer gains its full 50 though only 10 could be taken, so the sum ends
// at 70.
TEST_F(PaintBrushTest, PaintingMovesWeightFromTheOtherLayers)
{
    struct Case {
        std::initializer_list<uint32_t> layers;
        Bytes before;
        float strength;
        std::vector<uint32_t> layersAfter;
        Bytes after;
    };
    const Case cases[] = {
        // Layer 2 comes in behind layer 0 and takes its share from it.
        { { 0 }, { 255, 0, 0, 0 }, 100, { 0, 2 }, { 155, 100, 0, 0 } },
        { { 0, 2 }, { 155, 100, 0, 0 }, 100, { 0, 2 }, { 55, 200, 0, 0 } },
        // One unit from each other layer in turn.
        { { 0, 1, 2 }, { 100, 55, 100, 0 }, 5, { 0, 1, 2 }, { 97, 53, 105, 0 } },
        // Past 255 the layer takes everything.
        { { 0, 2 }, { 155, 100, 0, 0 }, 200, { 0, 2 }, { 0, 255, 0, 0 } },
        // Below one unit nothing moves.
        { { 0, 2 }, { 155, 100, 0, 0 }, 0.9f, { 0, 2 }, { 155, 100, 0, 0 } },
        // Weights that do not add up run out: taking stops there.
        { { 0, 2 }, { 10, 20, 0, 0 }, 50, { 0, 2 }, { 0, 70, 0, 0 } },
    };
    for (const Case& c : cases) {
        Layers(Tile(0, 0), c.layers, c.before);
        LayerBrush(2, c.strength);
        Aim(20.5f, 20.5f);
        Step(1, 0.01f);
        EXPECT_EQ(LayerList(Tile(0, 0)), c.layersAfter) << c.strength;
        EXPECT_EQ(Unpack(At(Tile(0, 0), 20, 20).blend), c.after) << c.strength;
        // A vertex outside the brush keeps its weights. The tile's layer list may still grow,
        // since it is shared by all its vertices.
        EXPECT_EQ(Unpack(At(Tile(0, 0), 30, 30).blend), c.before) << c.strength;
    }
}

TEST_F(PaintBrushTest, AFifthLayerStopsTheStepAtThatTile)
{
    // The tile at (-1, 0) has room for layer 2, while the one at (0, 0) already has four others.
    // Layers are added tile by tile before any weight moves, so the first tile gains the layer and
    // then the step ends.
    Layers(Tile(-1, 0), { 0 }, { 255, 0, 0, 0 });
    Layers(Tile(0, 0), { 0, 1, 3, 4 }, { 255, 0, 0, 0 });
    LayerBrush(2, 100);
    Aim(0.5f, 30);
    ASSERT_EQ(Cast<KEditorStateTerBrushLayer>(editor->currentState)->brushVertices.Count(), 2);
    Step(1, 0.01f);
    // The tile before the full one keeps its new layer; no weight moved.
    EXPECT_EQ(LayerList(Tile(-1, 0)), (std::vector<uint32_t> { 0, 2 }));
    EXPECT_EQ(LayerList(Tile(0, 0)), (std::vector<uint32_t> { 0, 1, 3, 4 }));
    EXPECT_EQ(Unpack(At(Tile(-1, 0), 63, 30).blend), (Bytes { 255, 0, 0, 0 }));
    EXPECT_EQ(Unpack(At(Tile(0, 0), 0, 30).blend), (Bytes { 255, 0, 0, 0 }));
}

// Erasing is painting in reverse: the layer's units go to the others one at a time. Five units
// from layer 2 reach the other two in the order 0, 1, 0, 1, 0, so 100 and 55 become 103 and 57. A
// single layer has nowhere to give its weight.
TEST_F(PaintBrushTest, ErasingGivesWeightBackAndKeepsTheOnlyLayer)
{
    struct Case {
        std::initializer_list<uint32_t> layers;
        Bytes before;
        float strength;
        Bytes after;
    };
    const Case cases[] = {
        { { 0, 2 }, { 155, 100, 0, 0 }, 30, { 185, 70, 0, 0 } },
        // More than the layer has: it gives what it has.
        { { 0, 2 }, { 155, 100, 0, 0 }, 200, { 255, 0, 0, 0 } },
        { { 2, 0, 1 }, { 100, 100, 55, 0 }, 5, { 95, 103, 57, 0 } },
        // A result of exactly 1 stays.
        { { 0, 2 }, { 154, 101, 0, 0 }, 100, { 254, 1, 0, 0 } },
        // The only layer of a tile stays whole.
        { { 2 }, { 255, 0, 0, 0 }, 100, { 255, 0, 0, 0 } },
        // A tile without the layer is left alone.
        { { 0, 1 }, { 200, 55, 0, 0 }, 100, { 200, 55, 0, 0 } },
    };
    for (const Case& c : cases) {
        Layers(Tile(0, 0), c.layers, c.before);
        LayerBrush(2, c.strength);
        Aim(20.5f, 20.5f);
        Step(2, 0.01f);
        // A layer whose weight falls to 0 stays in the tile's list. Only removing the layer takes
        // it out.
        EXPECT_EQ(LayerList(Tile(0, 0)), std::vector<uint32_t>(c.layers)) << c.strength;
        EXPECT_EQ(Unpack(At(Tile(0, 0), 20, 20).blend), c.after) << c.strength;
    }
}

TEST_F(PaintBrushTest, APickCollectsLayersAndDelbrushRemovesFromItsTilesOnly)
{
    // Both tiles have layer 2 and both lie under the brush, so the removal below can show that it
    // follows the picked tile and not the brush.
    Layers(Tile(-1, 0), { 0, 2, 3 }, { 100, 50, 105, 0 });
    Layers(Tile(0, 0), { 3, 2 }, { 200, 55, 0, 0 });
    auto* brush = LayerBrush(0, 10);
    Aim(0.5f, 30);
    // Ctrl turns the step into a pick, which notes the tile and its layers.
    Hold(17, true);
    Step(1, 0.01f);
    Hold(17, false);
    EXPECT_EQ(std::vector<int32_t>(brush->pickedLayers.begin(), brush->pickedLayers.end()),
              (std::vector<int32_t> { 0, 2, 3 }));
    ASSERT_EQ(brush->pickedTiles.Count(), 1);
    EXPECT_EQ(brush->pickedTiles[0], &Tile(-1, 0));
    // The pick paints nothing.
    EXPECT_EQ(Unpack(At(Tile(-1, 0), 63, 30).blend), (Bytes { 100, 50, 105, 0 }));

    // Layer 2 sits in the middle: the last layer takes its place and the
    // missing weight goes round the layers left from the first.
    EXPECT_TRUE(editor->Exec("delbrush 2"));
    EXPECT_EQ(LayerList(Tile(-1, 0)), (std::vector<uint32_t> { 0, 3 }));
    // Taking layer 2 out leaves 100 and 105, which is 50 short of 255. Given out in turn, that is
    // 25 each: 125 and 130. The vertex is far from the brush because removal covers the whole
    // tile.
    EXPECT_EQ(Unpack(At(Tile(-1, 0), 5, 5).blend), (Bytes { 125, 130, 0, 0 }));
    EXPECT_EQ(LayerList(Tile(0, 0)), (std::vector<uint32_t> { 3, 2 }));
    EXPECT_TRUE(brush->pickedTiles.IsEmpty());
}

TEST_F(PaintBrushTest, RemovingLayersKeepsTheRestAndTheOnlyOne)
{
    auto* brush = LayerBrush(0, 10);
    struct Case {
        std::initializer_list<uint32_t> layers;
        Bytes before;
        int32_t removed;
        bool answer;
        std::vector<uint32_t> layersAfter;
        Bytes after;
    };
    // Removing layer 3 leaves 100 and 50, which lack 105: the first gets 53 and the second 52.
    // Removing layer 0 moves layer 3 with its 105 to the front, and the missing 100 is split 50
    // and 50. The only layer of a tile answers true yet stays. False means that no picked tile had
    // the layer.
    const Case cases[] = {
        // The last position: the others keep their bytes and are filled up.
        { { 0, 2, 3 }, { 100, 50, 105, 0 }, 3, true, { 0, 2 }, { 153, 102, 0, 0 } },
        { { 0, 2, 3 }, { 100, 50, 105, 0 }, 0, true, { 3, 2 }, { 155, 100, 0, 0 } },
        { { 4 }, { 255, 0, 0, 0 }, 4, true, { 4 }, { 255, 0, 0, 0 } },
        { { 0, 2 }, { 100, 155, 0, 0 }, 6, false, { 0, 2 }, { 100, 155, 0, 0 } },
    };
    for (const Case& c : cases) {
        Layers(Tile(0, 0), c.layers, c.before);
        // The tile is picked by hand, so each case starts with exactly one picked tile and needs
        // no cursor.
        brush->pickedTiles.Empty();
        brush->pickedTiles.Push(&Tile(0, 0));
        EXPECT_EQ(brush->RemoveLayer(c.removed), c.answer) << c.removed;
        EXPECT_EQ(LayerList(Tile(0, 0)), c.layersAfter) << c.removed;
        EXPECT_EQ(Unpack(At(Tile(0, 0), 7, 9).blend), c.after) << c.removed;
    }
}

// Gives the terrain five decoration types, 0 to 4, and enters the decoration brush. A tile keeps
// its types in decoLayerIndices and the decorations in a list of lists. Position i of one belongs
// to position i of the other, so a test that fills them by hand has to add to both.
class DecoBrushTest : public TerrainEditorTest {
protected:
    void SetUp() override
    {
        TerrainEditorTest::SetUp();
        for (int32_t i = 0; i < 5; ++i)
            info->upperLayers.InsertOne(i);
        brush = Use<KEditorStateTerDeco>("terrDecoPaint");
        ASSERT_NE(brush, nullptr);
        brush->shape = 0;
    }

    // A brush over tiles (-1, 0) and (0, 0) with 30 and 10 vertices, each
    // with `each` decorations of type 0 on it.
    void TwoTiles(int32_t each)
    {
        brush->outerRadius = 6;
        Aim(0.5f, 30);
        ASSERT_EQ(brush->brushVertices.Count(), 2);
        // References into the brush's own gathered lists, so trimming them changes what the next
        // step works on. Another Aim would gather afresh and undo the trimming.
        KArray<BrushVertex>& first = brush->brushVertices[0].vertices;
        KArray<BrushVertex>& second = brush->brushVertices[1].vertices;
        ASSERT_GE(first.Count(), 30);
        ASSERT_GE(second.Count(), 10);
        first.RemoveN(30, first.Count() - 30);
        second.RemoveN(10, second.Count() - 10);
        for (BrushTileVertices& entry : brush->brushVertices) {
            // The type and its list go in as a pair, even when no decorations are wanted in it.
            entry.tile->decoLayerIndices.Push(0);
            KArray<Decoration>& list = *entry.tile->decorations.InsertOne(0);
            for (const BrushVertex& vertex : entry.vertices)
                for (int32_t i = 0; i < each; ++i) {
                    Decoration& decoration = *list.InsertOne(list.Count());
                    decoration.location = { float(vertex.ix), float(vertex.iy), 0 };
                }
        }
    }

    int32_t Count(KTerrainTile& tile, int32_t type)
    {
        // The type's position is looked up first, as the lists are stored by position and not by
        // type. A tile without the type counts as 0.
        const int32_t position = tile.decoLayerIndices.IndexOf(type);
        return position < 0 ? 0 : tile.decorations[position].Count();
    }

    KEditorStateTerDeco* brush { nullptr };
};

TEST_F(DecoBrushTest, TypesAreChosenWithinTheTerrainsList)
{
    EXPECT_TRUE(editor->Exec("brush 4"));
    EXPECT_EQ(brush->selectedType, 4);
    // The terrain's types end at 4. The command is handled, but the old choice stays.
    EXPECT_TRUE(editor->Exec("brush 5"));
    EXPECT_EQ(brush->selectedType, 4);
    EXPECT_TRUE(editor->Exec("brushFitTerrain true"));
    EXPECT_TRUE(brush->fitTerrain);
    // A word that is not a truth value turns the flag off; it does not leave it as it was.
    EXPECT_TRUE(editor->Exec("brushFitTerrain maybe"));
    EXPECT_FALSE(brush->fitTerrain);
    // Only the decoration brush keeps the flag.
    brush->fitTerrain = true;
    EXPECT_TRUE(editor->Exec("terrPaint"));
    EXPECT_TRUE(editor->Exec("brushFitTerrain false"));
    EXPECT_TRUE(brush->fitTerrain);
}

// The operations of a step are shared out by vertex count and rounded down for each tile. With 4
// operations, 4 * 30 / 40 = 3 and 4 * 10 / 40 = 1, so 90 decorations fall to 87 and 30 to 29.
TEST_F(DecoBrushTest, EachTileGetsItsShareOfTheOperations)
{
    TwoTiles(3);
    // dt * strength = 4 over 40 vertices: 3 for the 30, 1 for the 10.
    brush->strength = 4;
    Step(2, 1);
    EXPECT_EQ(Count(Tile(-1, 0), 0), 87);
    EXPECT_EQ(Count(Tile(0, 0), 0), 29);
    EXPECT_EQ(Tile(-1, 0).modified, 1);
    EXPECT_EQ(Tile(0, 0).modified, 1);
    // Below one operation a tile is not touched.
    Tile(0, 0).modified = 0;
    // Now 3.9 * 30 / 40 = 2.925 takes 2 more from the first tile, and 3.9 * 10 / 40 = 0.975 takes
    // none from the second, which must not be marked as modified either.
    brush->strength = 3.9f;
    Step(2, 1);
    EXPECT_EQ(Count(Tile(-1, 0), 0), 85);
    EXPECT_EQ(Count(Tile(0, 0), 0), 29);
    EXPECT_EQ(Tile(0, 0).modified, 0);
}

TEST_F(DecoBrushTest, PlacedDecorationsStandOnTheTerrainWithinTheBrush)
{
    TwoTiles(0);
    brush->strength = 4;
    brush->colour = { 0.25f, 0.5f, 0.75f, 1 };
    Step(1, 1);
    std::vector<const Decoration*> placed;
    for (KTerrainTile* tile : { &Tile(-1, 0), &Tile(0, 0) })
        for (const Decoration& decoration : tile->decorations[0])
            placed.push_back(&decoration);
    // Three from the larger share and one from the smaller. The lists were empty before, so each
    // decoration found here was placed by this step.
    ASSERT_EQ(placed.size(), 4u);
    for (const Decoration* decoration : placed) {
        EXPECT_EQ(decoration->rotation.pitch, 0);
        EXPECT_EQ(decoration->rotation.roll, 0);
        EXPECT_GE(decoration->rotation.yaw, 0);
        EXPECT_LE(decoration->rotation.yaw, 65535);
        // The sway starts from the same random turn as the decoration itself, so the two must
        // agree.
        EXPECT_EQ(decoration->swayRotation.yaw, decoration->rotation.yaw);
        EXPECT_FLOAT_EQ(decoration->scale.x, 2);
        EXPECT_FLOAT_EQ(decoration->color.g, 0.5f);
        EXPECT_FLOAT_EQ(decoration->location.z, 0);
        // The brush has an outer radius of 6 around y = 30, and decorations land within half of
        // it.
        EXPECT_GE(decoration->location.y, 30 - 3.0f);
        EXPECT_LE(decoration->location.y, 30 + 3.0f);
    }
}

TEST_F(DecoBrushTest, AFullTypeListStopsTheStep)
{
    brush->outerRadius = 3;
    // Large enough that an empty result cannot come from a share below one operation.
    brush->strength = 1000;
    Aim(20, 20);
    KTerrainTile& tile = Tile(0, 0);
    // Fills the tile's four places with every type but 0, the one the step would have to add.
    for (int32_t type : { 1, 2, 3, 4 }) {
        tile.decoLayerIndices.Push(type);
        tile.decorations.InsertOne(tile.decorations.Count());
    }
    Step(1, 1);
    EXPECT_EQ(tile.decoLayerIndices.Count(), 4);
    for (const KArray<Decoration>& list : tile.decorations)
        EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(tile.modified, 0);
}

TEST_F(DecoBrushTest, RemovingATypeTakesItsListAlong)
{
    brush->outerRadius = 3;
    Aim(20, 20);
    KTerrainTile& tile = Tile(0, 0);
    for (int32_t type : { 0, 3, 1 }) {
        tile.decoLayerIndices.Push(type);
        KArray<Decoration>& list = *tile.decorations.InsertOne(tile.decorations.Count());
        // Each list is marked with its own type, so the checks can tell whether lists and types
        // moved together.
        list.InsertOne(0)->location.x = float(type);
    }
    EXPECT_FALSE(brush->RemoveType(5));
    EXPECT_EQ(tile.modified, 0);
    // Without a number the command removes type 0. The last type takes the free place, so { 0, 3,
    // 1 } becomes { 1, 3 }, and the order of the types is not kept.
    EXPECT_TRUE(editor->Exec("delbrush"));
    ASSERT_EQ(tile.decoLayerIndices.Count(), 2);
    EXPECT_EQ(tile.decoLayerIndices[0], 1);
    EXPECT_EQ(tile.decoLayerIndices[1], 3);
    EXPECT_FLOAT_EQ(tile.decorations[0][0].location.x, 1);
    EXPECT_FLOAT_EQ(tile.decorations[1][0].location.x, 3);
    EXPECT_EQ(tile.modified, 1);
}

} // namespace
