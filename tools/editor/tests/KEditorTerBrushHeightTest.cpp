// The terrain brush and the height brush: following the cursor, the keys,
// sculpting, smoothing, flattening, undo and the tiles handed back to the
// renderer.
#include "TerrainEditing.h"

#include <string>

namespace {

class HeightBrushTest : public TerrainEditorTest {
protected:
    void SetUp() override
    {
        TerrainEditorTest::SetUp();
        brush = Use<KEditorStateTerBrushHeight>("terrSculpt");
        ASSERT_NE(brush, nullptr);
        brush->outerRadius = 3;
        brush->strength = 10;
        brush->shape = 0;
    }

    std::string Journal(RecordingDrawInterface& draw)
    {
        std::string text;
        for (const RecordedCall& call : draw.Calls())
            text += std::string(call.text.Text()) + "\n";
        return text;
    }

    KEditorStateTerBrushHeight* brush { nullptr };
};

TEST_F(HeightBrushTest, TheBrushGathersAroundTheTerrainUnderTheCursor)
{
    Aim(20.4f, 20.7f);
    EXPECT_FLOAT_EQ(brush->centre.x, 20.4f);
    ASSERT_EQ(brush->brushVertices.Count(), 1);
    EXPECT_EQ(brush->brushVertices[0].tile, &Tile(0, 0));
    // 29 grid points lie within 3 of (20, 20); the gather's columns and rows
    // stop short of 23.
    EXPECT_EQ(brush->GatheredCount(), 27);

    // Over a sector border both tiles give their vertices, x first.
    Aim(0.5f, 30);
    ASSERT_EQ(brush->brushVertices.Count(), 2);
    EXPECT_EQ(brush->brushVertices[0].tile, &Tile(-1, 0));
    EXPECT_EQ(brush->brushVertices[1].tile, &Tile(0, 0));

    // Off the terrain the brush stays.
    client->rayOrigin = { 0, 0, 500 };
    client->rayDirection = { 0, 0, 1 };
    editor->OnMouseMove(1, 1);
    EXPECT_EQ(brush->brushVertices.Count(), 2);
    EXPECT_FLOAT_EQ(brush->centre.y, 30);

    // The points are drawn red to green by weight.
    RecordingDrawInterface draw;
    brush->Draw(&draw);
    const std::string journal = Journal(draw);
    EXPECT_NE(journal.find("drawPointList"), std::string::npos) << journal;
    EXPECT_EQ(draw.StackDepth(), 0);
}

TEST_F(HeightBrushTest, KeysChangeTheBrushOnRelease)
{
    struct Case {
        int32_t key;
        int32_t radius, shape;
        float strength;
        int32_t radiusAfter, shapeAfter;
        float strengthAfter;
    };
    const Case cases[] = {
        { 46, 1, 0, 5, 1, 0, 5 },     // Delete keeps a radius of 1
        { 46, 5, 0, 5, 4, 0, 5 },
        { 45, 5, 0, 5, 6, 0, 5 },     // Insert
        { 35, 5, 0, 1.5f, 5, 0, 1 },  // End stops at 1
        { 35, 5, 0, 3, 5, 0, 2 },
        { 36, 5, 0, 3, 5, 0, 4 },     // Home
        { 67, 5, 1, 3, 5, 2, 3 },     // C: smooth to linear
        { 67, 5, 2, 3, 5, 1, 3 },
        { 67, 5, 0, 3, 5, 1, 3 },
        { 86, 5, 0, 3, 5, 1, 3 },     // V: flat and smooth
        { 86, 5, 2, 3, 5, 0, 3 },
    };
    for (const Case& c : cases) {
        brush->outerRadius = c.radius;
        brush->shape = c.shape;
        brush->strength = c.strength;
        brush->smoothMode = true;
        editor->OnKey(c.key, kPress);
        EXPECT_EQ(brush->outerRadius, c.radius) << c.key;
        editor->OnKey(c.key, kRelease);
        EXPECT_EQ(brush->outerRadius, c.radiusAfter) << c.key;
        EXPECT_EQ(brush->shape, c.shapeAfter) << c.key;
        EXPECT_FLOAT_EQ(brush->strength, c.strengthAfter) << c.key;
        EXPECT_EQ(brush->smoothMode, c.key != 86) << c.key;
    }
    brush->smoothMode = false;
    Release(66);
    EXPECT_TRUE(brush->smoothMode);
    Release(66);
    EXPECT_FALSE(brush->smoothMode);
}

TEST_F(HeightBrushTest, StrokesRaiseLowerAndUndoOnePerStroke)
{
    Aim(20.4f, 20.4f);
    Step(1, 0.5f);
    EXPECT_FLOAT_EQ(Height(0, 0, 20, 20), 5);
    EXPECT_FLOAT_EQ(Height(0, 0, 17, 20), 5);
    EXPECT_FLOAT_EQ(Height(0, 0, 23, 20), 0);
    // A stroke of several steps is one entry.
    Step(2, 0.1f, false);
    Step(2, 0.1f);
    EXPECT_FLOAT_EQ(Height(0, 0, 20, 20), 3);
    ASSERT_EQ(brush->undoStack.Count(), 2);
    ASSERT_EQ(brush->undoStack[1].tiles.Count(), 1);
    EXPECT_EQ(brush->undoStack[1].tiles[0].vertices.Count(), 27);

    Release(90, true);
    EXPECT_FLOAT_EQ(Height(0, 0, 20, 20), 5);
    // Z alone is no undo.
    Release(90);
    EXPECT_FLOAT_EQ(Height(0, 0, 20, 20), 5);
    Release(90, true);
    EXPECT_FLOAT_EQ(Height(0, 0, 20, 20), 0);
    EXPECT_TRUE(brush->undoStack.IsEmpty());
    Release(90, true);
    EXPECT_FLOAT_EQ(Height(0, 0, 20, 20), 0);
}

TEST_F(HeightBrushTest, AnEdgeSectorIsNeverEditedYetItsStrokeCounts)
{
    // Sector (-2, 0) lies on the level's edge: its left neighbours are missing.
    Aim(-100, 20);
    ASSERT_EQ(brush->brushVertices.Count(), 1);
    EXPECT_FALSE(brush->CanEditTile(level->GetSector(-2, 0)));
    EXPECT_TRUE(brush->CanEditTile(level->GetSector(-1, 0)));
    Step(1, 1);
    EXPECT_FLOAT_EQ(Height(-2, 0, 26, 20), 0);
    ASSERT_EQ(brush->undoStack.Count(), 1);
    EXPECT_TRUE(brush->undoStack[0].tiles.IsEmpty());
    Release(90, true);
    EXPECT_TRUE(brush->undoStack.IsEmpty());

    // Its points show blue, where an editable sector's go red to green.
    const auto pointColours = [&] {
        RecordingDrawInterface draw;
        brush->Draw(&draw);
        std::vector<std::pair<float, float>> colours;
        for (const RecordedCall& call : draw.Calls()) {
            const auto* points = reinterpret_cast<const KLineVertex*>(call.vertices.begin());
            for (size_t i = 0; i < size_t(call.vertices.Count()) / sizeof(KLineVertex); ++i)
                colours.emplace_back(points[i].r, points[i].b);
        }
        return colours;
    };
    const auto edge = pointColours();
    ASSERT_FALSE(edge.empty());
    for (auto [red, blue] : edge)
        EXPECT_TRUE(red == 0 && blue == 1) << red << " " << blue;
    Aim(-40, 20);
    for (auto [red, blue] : pointColours())
        EXPECT_EQ(blue, 0);

    // A brush reaching over into an edge sector stops the whole step.
    Aim(-63.5f, 20);
    ASSERT_EQ(brush->brushVertices.Count(), 2);
    Step(1, 1);
    EXPECT_FLOAT_EQ(Height(-1, 0, 1, 20), 0);

    // So does a neighbour that is not loaded.
    level->activeSectors.RemoveN(level->activeSectors.IndexOf(level->GetSector(1, 1)), 1);
    EXPECT_FALSE(brush->CanEditTile(level->GetSector(0, 0)));
    Aim(20, 20);
    Step(1, 1);
    EXPECT_FLOAT_EQ(Height(0, 0, 20, 20), 0);
}

TEST_F(HeightBrushTest, AGridLoadedAgainSinceTheGatherIsTheOneEdited)
{
    Aim(20.4f, 20.4f);
    // The sector goes out of memory and comes back with a grid of its own
    // while the cursor rests.
    KArray<TerrainVertex> reloaded = Tile(0, 0).vertices;
    Tile(0, 0).vertices.Destroy();
    KArray<TerrainVertex> placeholder(kSide * kSide);  // keeps the new grid off the old block
    Tile(0, 0).vertices = reloaded;
    Step(1, 0.5f);
    EXPECT_FLOAT_EQ(Height(0, 0, 20, 20), 5);
    Release(90, true);
    EXPECT_FLOAT_EQ(Height(0, 0, 20, 20), 0);
}

TEST_F(HeightBrushTest, UndoIsEmptiedWhenTheBrushIsEnteredAgain)
{
    Aim(20.4f, 20.4f);
    Step(1, 0.5f);
    EXPECT_TRUE(editor->Exec("terrSculpt"));
    EXPECT_EQ(editor->currentState, brush);
    EXPECT_TRUE(brush->undoStack.IsEmpty());
    Release(90, true);
    EXPECT_FLOAT_EQ(Height(0, 0, 20, 20), 5);
}

TEST_F(HeightBrushTest, AStrokesEndRebuildsNormalsAndTheDrawHandsTilesBack)
{
    Aim(20.4f, 20.4f);
    Step(1, 0.5f, false);
    // Normals wait for the end of the stroke.
    EXPECT_FLOAT_EQ(At(Tile(0, 0), 23, 20).normal.x, 0);
    editor->OnKey(1, kRelease);
    EXPECT_GT(At(Tile(0, 0), 23, 20).normal.x, 0.5f);
    EXPECT_EQ(Tile(0, 0).normalsDirty, 0);
    EXPECT_EQ(Tile(0, 0).modified, 0);

    RecordingDrawInterface draw;
    editor->DrawScene(&draw);
    // Sector (0, 0) is key 0 * 4 + 0; it is released once for the step.
    std::string journal = Journal(draw);
    EXPECT_NE(journal.find("ReleaseResourceOf 0\n"), std::string::npos) << journal;
    EXPECT_EQ(journal.find("ReleaseResourceOf 0\n"), journal.rfind("ReleaseResourceOf 0\n")) << journal;
    EXPECT_EQ(Tile(0, 0).modified, 1);
    EXPECT_EQ(Tile(0, 0).normalsDirty, 1);
    EXPECT_TRUE(brush->changedTiles.IsEmpty());
    EXPECT_TRUE(brush->strokeTiles.IsEmpty());
    EXPECT_FALSE(brush->refreshPending);
    draw.ClearCalls();
    editor->DrawScene(&draw);
    EXPECT_EQ(Journal(draw).find("ReleaseResourceOf"), std::string::npos);

    // An undo of a tile hands it back as well.
    Tile(0, 0).modified = 0;
    Release(90, true);
    EXPECT_FLOAT_EQ(At(Tile(0, 0), 23, 20).normal.x, 0);
    editor->DrawScene(&draw);
    EXPECT_NE(Journal(draw).find("ReleaseResourceOf 0\n"), std::string::npos);
    EXPECT_EQ(Tile(0, 0).modified, 1);
}

TEST_F(HeightBrushTest, SmoothingStopsAtTheNeighbourMean)
{
    Shape([](int32_t x, int32_t y) { return x == 20 && y == 20 ? 8.0f : 0.0f; });
    Release(66);
    ASSERT_TRUE(brush->smoothMode);
    brush->outerRadius = 2;
    Aim(20.2f, 20.2f);
    ASSERT_EQ(brush->GatheredCount(), 11);
    brush->strength = 10;
    Step(1, 1);
    EXPECT_FLOAT_EQ(Height(0, 0, 20, 20), 8 + 0.1f * (0 - 8));
    EXPECT_FLOAT_EQ(Height(0, 0, 21, 20), 0.1f * 1);

    Shape([](int32_t x, int32_t y) { return x == 20 && y == 20 ? 8.0f : 0.0f; });
    Aim(20.2f, 20.2f);
    brush->strength = 1e6f;
    Step(1, 1);
    // The means are taken before any vertex of the step moves.
    EXPECT_FLOAT_EQ(Height(0, 0, 20, 20), 0);
    EXPECT_FLOAT_EQ(Height(0, 0, 21, 20), 1);
    EXPECT_FLOAT_EQ(Height(0, 0, 19, 19), 1);
}

TEST_F(HeightBrushTest, BorderMeansTakeTheirOuterHalfFromTheNeighbours)
{
    auto f = [](int32_t x, int32_t y) { return float(((x * 7 + y * 13) % 11 + 11) % 11) + 0.5f * float(x); };
    Shape(f);
    // Interior: the eight around; a border: the two along it twice and the
    // two across it once, over 6; a corner: the four around twice, over 8.
    auto interior = [&](int32_t x, int32_t y) {
        float sum = 0;
        for (int32_t dy = -1; dy <= 1; ++dy)
            for (int32_t dx = -1; dx <= 1; ++dx)
                if (dx || dy)
                    sum += f(x + dx, y + dy);
        return sum / 8;
    };
    auto alongX = [&](int32_t x, int32_t y) {
        return (2 * f(x - 1, y) + 2 * f(x + 1, y) + f(x, y - 1) + f(x, y + 1)) / 6;
    };
    auto alongY = [&](int32_t x, int32_t y) {
        return (2 * f(x, y - 1) + 2 * f(x, y + 1) + f(x - 1, y) + f(x + 1, y)) / 6;
    };
    auto corner = [&](int32_t x, int32_t y) { return (f(x - 1, y) + f(x + 1, y) + f(x, y - 1) + f(x, y + 1)) / 4; };
    struct Case {
        int32_t i, j;
        std::function<float(int32_t, int32_t)> expected;
    };
    const Case cases[] = {
        { 5, 7, interior }, { 5, 0, alongX },  { 5, 63, alongX }, { 0, 9, alongY },  { 63, 9, alongY },
        { 0, 0, corner },   { 63, 0, corner }, { 0, 63, corner }, { 63, 63, corner },
    };
    for (const Case& c : cases)
        EXPECT_NEAR(KEditorStateTerBrushHeight::NeighbourMean(Tile(0, 0), c.i, c.j), c.expected(c.i, c.j), 1e-4f)
            << c.i << " " << c.j;
    // Beyond the level's edge there is nothing to take: the vertex stays.
    EXPECT_FLOAT_EQ(KEditorStateTerBrushHeight::NeighbourMean(Tile(-2, 0), 0, 9), f(-126, 9));
}

TEST_F(HeightBrushTest, FlatteningSetsTheBrushBetweenItsLowestAndHighest)
{
    struct Case {
        const char* command;
        float expected;
    };
    // x + y around (20, 20) with radius 2: from 38 to 42.
    const Case cases[] = { { "brush", 38 }, { "brush 0", 38 }, { "brush 1", 42 }, { "brush 0.25", 39 } };
    Release(66);
    brush->outerRadius = 2;
    for (const Case& c : cases) {
        Shape([](int32_t x, int32_t y) { return float(x + y); });
        EXPECT_TRUE(editor->Exec(c.command));
        Aim(20.5f, 20.5f);
        Step(2, 0.001f);
        for (const BrushVertex& vertex : brush->brushVertices[0].vertices)
            EXPECT_FLOAT_EQ(Height(0, 0, vertex.ix, vertex.iy), c.expected) << c.command;
        EXPECT_FLOAT_EQ(Height(0, 0, 23, 20), 43) << c.command;
    }
}

TEST_F(HeightBrushTest, AltPicksWhileTheBrushWorks)
{
    THitActor* actor = Actor("rock", { 0.5f });
    Aim(50, 0.5f);
    Hold(18, true);
    Step(1, 0.5f);
    Hold(18, false);
    ASSERT_EQ(Selection().Count(), 1);
    EXPECT_EQ(Selection()[0], actor);
    EXPECT_FLOAT_EQ(Height(0, 0, 50, 0), 5);
}

TEST_F(HeightBrushTest, TheNextBrushTakesRadiusAndStrength)
{
    brush->outerRadius = 9;
    brush->strength = 4;
    auto* paint = Use<KEditorStateTerBrushLayer>("terrPaint");
    ASSERT_NE(paint, nullptr);
    EXPECT_EQ(paint->outerRadius, 9);
    EXPECT_FLOAT_EQ(paint->strength, 4);
    paint->outerRadius = 2;
    EXPECT_TRUE(editor->Exec("select"));
    paint = Use<KEditorStateTerBrushLayer>("terrPaint");
    EXPECT_EQ(paint->outerRadius, 2);
    // The class's own starting values.
    auto* deco = Cast<KEditorStateTerDeco>(editor->states[ES_TerrDeco]);
    EXPECT_EQ(deco->outerRadius, 8);
    EXPECT_FLOAT_EQ(deco->strength, 10);
}

} // namespace
