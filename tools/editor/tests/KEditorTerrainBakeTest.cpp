// The words that compute terrain data on the camera's sector (shadows, the
// water's edge) or set its water, and the particle words.
#include "TerrainEditing.h"

#include "KEmitter.h"
#include "KExecHandler.h"
#include "KParticleSys.h"

#include <string>
#include <vector>

namespace {

// Sends command lines through editor->Exec and reads the result straight from tile, actor or
// package data. BakeTest fixes the sun and supplies a flat occluder and decorations, so a test
// decides what lies between a vertex and the light before it bakes. WaterEdgeTest builds on it
// with a straight shore, while ParticleWordsTest uses its own small package of particle objects.
// The tile's modified flag runs through the terrain tests as the sign that a command changed data
// to be saved. Exec is expected to return true even where a command finds nothing to change.
class BakeTest : public TerrainEditorTest {
protected:
    // Sun straight overhead unless a test turns it.
    void SetUp() override
    {
        TerrainEditorTest::SetUp();
        level->curDayTimeInfo.sunLightRot = { 16384, 0, 0 };
    }

    void TearDown() override
    {
        // The shadow test hands the client a device that belongs to the test, so the pointer is
        // dropped before the base fixture takes things down.
        client->renderDevice = nullptr;
        TerrainEditorTest::TearDown();
    }

    // A triangle of a static mesh over (10, 10) to (30, 30) of sector (0, 0)
    // at the height z.
    KActor* Roof(float z)
    {
        auto* mesh = Make<TTriangleMesh>();
        mesh->renderData.positions.Push({ 10, 10, z });
        mesh->renderData.positions.Push({ 30, 10, z });
        mesh->renderData.positions.Push({ 10, 30, z });
        for (uint16_t index : { 0, 1, 2 })
            mesh->renderData.indices.Push(index);
        // The triangle itself is flat, so the box gets one unit of thickness above and below it.
        mesh->bBox = { { 10, 10, z - 1 }, { 30, 30, z + 1 } };
        auto* actor = Make<KActor>("roof", &levelPackage);
        actor->scale = { 1, 1, 1 };
        actor->SetGeom(mesh);
        actor->UpdateTransform();
        EXPECT_TRUE(level->RegisterActor(actor, false));
        return actor;
    }

    // Alpha is what tells a shaded colour from a plain one: a bake writes 0 there, untouched
    // colours keep 1. The comparison of r is exact, so pass the same float literal as the command.
    bool Shaded(const KColor& colour, float r) { return colour.r == r && colour.a == 0; }

    Decoration& Deco(KTerrainTile& tile, float x, float y)
    {
        // The layer index and its decoration list are created together, so that entry 0 of one
        // belongs to entry 0 of the other. Later calls add to the same list.
        if (tile.decorations.IsEmpty()) {
            tile.decoLayerIndices.Push(0);
            tile.decorations.InsertOne(0);
        }
        Decoration& decoration = *tile.decorations[0].InsertOne(tile.decorations[0].Count());
        decoration.location = { x, y, 0 };
        decoration.color = { 1, 1, 1, 1 };
        return decoration;
    }
};

TEST_F(BakeTest, ShadowColoursTheVerticesUnderStaticMeshes)
{
    Roof(30);
    auto* device = Make<RecordingRenderDevice>();
    device->ready = true;
    client->renderDevice = device;
    EXPECT_TRUE(editor->Exec("shadow 0.1 0.2 0.3"));
    KTerrainTile& tile = Tile(0, 0);
    // A reference into the tile, so the checks after the second bake read the new colour through
    // it.
    const KColor& under = At(tile, 15, 15).color;
    EXPECT_FLOAT_EQ(under.r, 0.1f);
    EXPECT_FLOAT_EQ(under.g, 0.2f);
    EXPECT_FLOAT_EQ(under.b, 0.3f);
    EXPECT_FLOAT_EQ(under.a, 0);
    // The slanted edge of the roof is the line x + y = 40. (20, 15) sums to 35 and lies under the
    // triangle; (25, 25) sums to 50 and stays lit although it is inside the mesh's bounding box,
    // so the box alone must not cast a shadow.
    EXPECT_TRUE(Shaded(At(tile, 20, 15).color, 0.1f));
    EXPECT_FLOAT_EQ(At(tile, 5, 5).color.r, 1);
    EXPECT_FLOAT_EQ(At(tile, 25, 25).color.a, 1);
    EXPECT_EQ(tile.modified, 1);
    const std::string journal = device->drawInterface.Journal().Text();
    EXPECT_NE(journal.find("ReleaseResourceOf 0"), std::string::npos) << journal;

    // A second bake gives the shaded vertices its colour and no others.
    EXPECT_TRUE(editor->Exec("shadow 0.5"));
    EXPECT_TRUE(Shaded(under, 0.5f));
    // Only red was given this time. Green was 0.2 after the first bake and must fall to 0, so a
    // missing component counts as 0 and does not keep its old value.
    EXPECT_FLOAT_EQ(under.g, 0);
    EXPECT_FLOAT_EQ(At(tile, 5, 5).color.r, 1);
    EXPECT_FLOAT_EQ(At(tile, 5, 5).color.a, 1);
}

TEST_F(BakeTest, TheShadowLineRunsBothWaysAlongTheSun)
{
    struct Case {
        int32_t pitch, yaw;
        float roofZ;
        int32_t i, j;
        bool shaded;
    };
    // A full turn is 65536 units, so a pitch of 8192 is 45 degrees and a roof at height 30 throws
    // its shadow 30 units sideways. Vertex (45, 15) is then shaded by roof point (15, 15), while
    // vertex (15, 15) would need a roof at x = -15. A yaw of 32768 turns the shift round, and (45,
    // 15) would need one at x = 75.
    const Case cases[] = {
        { 16384, 0, 30, 15, 15, true },
        { 16384, 0, -30, 15, 15, true },     // a mesh below the terrain
        { 8192, 0, 30, 45, 15, true },       // a low sun in the -x sky: shadows fall towards +x
        { 8192, 0, 30, 15, 15, false },
        { 8192, 32768, 30, 45, 15, false },
    };
    for (const Case& c : cases) {
        // All cases share one tile, so the colours go back to white first; otherwise a shade left
        // by an earlier case could pass for the result of this one.
        for (TerrainVertex& vertex : Tile(0, 0).vertices)
            vertex.color = { 1, 1, 1, 1 };
        level->curDayTimeInfo.sunLightRot = { c.pitch, c.yaw, 0 };
        KActor* roof = Roof(c.roofZ);
        EXPECT_TRUE(editor->Exec("shadow 0.25 0.25 0.25"));
        EXPECT_EQ(Shaded(At(Tile(0, 0), c.i, c.j).color, 0.25f), c.shaded) << c.pitch << " " << c.roofZ << " " << c.i;
        // The roof must go before the next case, or the one at height 30 would shade (15, 15) for
        // the case that tests a mesh at -30. Its pointer then leaves the list of made objects,
        // since the actor is already destroyed.
        level->DestroyActor(roof, false);
        std::erase(made, static_cast<KObject*>(roof));
    }
}

TEST_F(BakeTest, NothingIsBakedOnAnUnloadedSector)
{
    Roof(30);
    level->GetSector(0, 0)->isActive = 0;
    EXPECT_TRUE(editor->Exec("shadow 0.1 0.2 0.3"));
    EXPECT_TRUE(editor->Exec("decoShadow 0.1 0.2 0.3"));
    // Only the bakes run with the sector inactive; it is made active again before the tile is
    // inspected.
    level->GetSector(0, 0)->isActive = 1;
    EXPECT_FLOAT_EQ(At(Tile(0, 0), 15, 15).color.r, 1);
    EXPECT_EQ(Tile(0, 0).modified, 0);
}

TEST_F(BakeTest, DecorationsAreShadedByMeshesAndByTheTerrain)
{
    Roof(30);
    // A ridge along x = 40 for rows 45 to 55; the sun low from -x.
    Shape([](int32_t x, int32_t y) { return x == 40 && y >= 45 && y <= 55 ? 100.0f : 0.0f; });
    KTerrainTile& tile = Tile(0, 0);
    Decoration& underRoof = Deco(tile, 15, 15);
    Decoration& open = Deco(tile, 5, 5);
    Decoration& behindRidge = Deco(tile, 35, 50);
    Decoration& pastRidge = Deco(tile, 45, 50);
    EXPECT_TRUE(editor->Exec("decoShadow 0.5 0.5 0.5"));
    EXPECT_TRUE(Shaded(underRoof.color, 0.5f));
    // Standing on the ground is no shadow of the ground.
    EXPECT_FLOAT_EQ(open.color.a, 1);

    for (Decoration* decoration : { &underRoof, &open, &behindRidge, &pastRidge })
        decoration->color = { 1, 1, 1, 1 };
    // Shadows now fall towards smaller x at 45 degrees. From (35, 50) the line to the sun reaches
    // x = 40 only 5 units up, far below the ridge's 100, so that decoration is shaded. From (45,
    // 50) the line leads away from the ridge.
    level->curDayTimeInfo.sunLightRot = { 8192, 32768, 0 };
    EXPECT_TRUE(editor->Exec("decoShadow 0.5 0.5 0.5"));
    EXPECT_TRUE(Shaded(behindRidge.color, 0.5f));
    EXPECT_FLOAT_EQ(pastRidge.color.a, 1);
    EXPECT_FLOAT_EQ(open.color.a, 1);
    // Decorations alone do not mark the tile for saving.
    EXPECT_EQ(tile.modified, 0);
}

// Columns 0 to 19 lie at height 0, under the water at 0.5, and the rest at 1 stand above it, which
// makes column 19 the last wet one in every row. The normals are written by hand and do not fit
// that step, so the facing of the sprites can be traced to the normals and not to the heights.
class WaterEdgeTest : public BakeTest {
protected:
    void SetUp() override
    {
        BakeTest::SetUp();
        // Dry from column 20 on; every normal leans towards +y.
        Shape([](int32_t x, int32_t) { return x < 20 ? 0.0f : 1.0f; });
        for (TerrainVertex& vertex : Tile(0, 0).vertices)
            vertex.normal = { 0, 0.6f, 0.8f };
        Tile(0, 0).hasWater = 1;
        Tile(0, 0).waterHeight = 0.5f;
    }

    int32_t Sprites() { return Tile(0, 0).edgePoints.Count(); }
};

TEST_F(WaterEdgeTest, SpritesLineTheShoreEveryFewRows)
{
    EXPECT_TRUE(editor->Exec("watedge"));
    KTerrainTile& tile = Tile(0, 0);
    // Rows 0, 8, ... 56 of column 19; a spacing of 8 units over 1-unit cells.
    ASSERT_EQ(Sprites(), 8);
    // These are the values used when the numbers are left out. They work in pairs, upper bound
    // first and excluded: edgeParamA lies in 2 to 3, edgeParamB in 8 to 16, edgeParamC in 0.5 to
    // 1. The fourth number is also the spacing between sprites.
    const float limits[6] = { 3, 2, 16, 8, 1, 0.5f };
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(tile.edgeLimits[i], limits[i]);
    EXPECT_EQ(tile.modified, 1);
    for (int32_t k = 0; k < Sprites(); ++k) {
        // Positions are relative to the middle of the tile, 31.5 units from its edge: column 19
        // gives -12.5, and the second sprite, in row 8, gives y = -23.5.
        EXPECT_FLOAT_EQ(tile.edgePoints[k].x, 19 - 31.5f);
        EXPECT_FLOAT_EQ(tile.edgePoints[k].y, float(8 * k) - 31.5f);
        EXPECT_FLOAT_EQ(tile.edgePoints[k].z, 0);
        // Facing away from the normals: -y.
        EXPECT_EQ(int32_t(tile.edgeValues[k]), -16383);
        // The quarter turn checked above is 16384 units; the cast there cuts towards zero, so an
        // angle just short of -16384 reads as -16383.
        EXPECT_GE(tile.edgeParamA[k], 2);
        EXPECT_LT(tile.edgeParamA[k], 3);
        EXPECT_EQ(tile.edgeTime[k], 0);
        EXPECT_GE(tile.edgeParamB[k], 8);
        EXPECT_LT(tile.edgeParamB[k], 16);
        EXPECT_GE(tile.edgeParamC[k], 0.5f);
        EXPECT_LT(tile.edgeParamC[k], 1);
    }

    // Again: the sprites are added, not replaced; off clears them all.
    EXPECT_TRUE(editor->Exec("watedge maybe"));
    // A word that is neither true nor false counts as on, so 8 more sprites join the first 8. The
    // parallel arrays have to grow and empty together, as one index describes one sprite in all of
    // them.
    EXPECT_EQ(Sprites(), 16);
    EXPECT_EQ(tile.edgeParamC.Count(), 16);
    EXPECT_TRUE(editor->Exec("watedge false 1 2 3 4 5 6"));
    EXPECT_EQ(Sprites(), 0);
    EXPECT_TRUE(tile.edgeValues.IsEmpty());
    EXPECT_TRUE(tile.edgeParamA.IsEmpty());
    EXPECT_TRUE(tile.edgeTime.IsEmpty());
    // Switching the edge off still stores the numbers that came with it.
    EXPECT_FLOAT_EQ(tile.edgeLimits[5], 6);

    // A spacing under one cell puts a sprite on every row.
    EXPECT_TRUE(editor->Exec("watedge true 3 2 16 0.5"));
    // The list was emptied above, so the count is this run's alone: one sprite for each of rows 0
    // to 62.
    EXPECT_EQ(Sprites(), 63);
}

TEST_F(WaterEdgeTest, NoWaterNoChange)
{
    Tile(0, 0).hasWater = 0;
    EXPECT_TRUE(editor->Exec("watedge true 9 9 9 9 9 9"));
    EXPECT_EQ(Sprites(), 0);
    // The limits stay untouched as well, although the command named all six.
    EXPECT_EQ(Tile(0, 0).edgeLimits[0], 0);
    EXPECT_EQ(Tile(0, 0).modified, 0);
}

TEST_F(WaterEdgeTest, TheWaterWordsChangeTheCamerasSector)
{
    KTerrainTile& tile = Tile(0, 0);
    tile.waterColor = { 0, 0, 0, 0 };
    EXPECT_TRUE(editor->Exec("wat 5"));
    EXPECT_FLOAT_EQ(tile.waterHeight, 5);
    EXPECT_FLOAT_EQ(tile.waterColor.r, 0);
    EXPECT_EQ(tile.modified, 1);

    // Cleared by hand before a command, so that the flag read afterwards speaks for that command
    // only.
    tile.modified = 0;
    // A colour needs all four components; with three the command changes nothing.
    EXPECT_TRUE(editor->Exec("watColor 255 0 51"));
    EXPECT_FLOAT_EQ(tile.waterColor.r, 0);
    EXPECT_EQ(tile.modified, 0);
    EXPECT_TRUE(editor->Exec("watColor 255 0 51 510"));
    EXPECT_FLOAT_EQ(tile.waterColor.r, 1);
    // Components are divided by 255: 51 becomes 0.2, and 510 becomes 2 because nothing is clamped
    // to 1.
    EXPECT_FLOAT_EQ(tile.waterColor.b, 0.2f);
    EXPECT_FLOAT_EQ(tile.waterColor.a, 2);
    EXPECT_EQ(tile.modified, 1);

    tile.modified = 0;
    // The tile already has water. A missing or unknown word leaves it on, and with nothing changed
    // the tile is not marked.
    for (const char* line : { "wate", "wate maybe", "wate true" }) {
        EXPECT_TRUE(editor->Exec(line));
        EXPECT_EQ(tile.hasWater, 1) << line;
        EXPECT_EQ(tile.modified, 0) << line;
    }
    EXPECT_TRUE(editor->Exec("wate false"));
    EXPECT_EQ(tile.hasWater, 0);
    // Removing the water also resets its height, which was 5 from the first command.
    EXPECT_FLOAT_EQ(tile.waterHeight, 0);
    EXPECT_EQ(tile.modified, 1);
    // Without water the height stays.
    EXPECT_TRUE(editor->Exec("wat 7"));
    EXPECT_FLOAT_EQ(tile.waterHeight, 0);

    // Below zero the sector index steps down before it is truncated: -63
    // lies in sector -2.
    editor->camLocation = { -63, 1, 50 };
    // A sector is 63 units wide, so -63 / 63 - 1 is exactly -2, where plain rounding down would
    // give -1. Further on, -0.5 / 63 - 1 is just below -1 and truncates to -1.
    EXPECT_TRUE(editor->Exec("watColor 0 255 0 255"));
    EXPECT_FLOAT_EQ(Tile(-2, 0).waterColor.g, 1);
    EXPECT_FLOAT_EQ(Tile(-1, 0).waterColor.g, 0);
    editor->camLocation = { -0.5f, 1, 50 };
    EXPECT_TRUE(editor->Exec("watColor 0 255 0 255"));
    EXPECT_FLOAT_EQ(Tile(-1, 0).waterColor.g, 1);
}

// Records the "set" lines that reach it.
class SetRecorder : public KExecHandler {
public:
    bool Exec(const char* command) override
    {
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test. Other commands are refused with false.
        if (std::string(command).rfind("set ", 0) != 0)
            return false;
        lines.emplace_back(command);
        return true;
    }
    std::vector<std::string> lines;
};

// The package holds one system with one emitter, and the actor flame shows that system. This gives
// the words a selected actor to start from and paths such as fx.spark to look up.
class ParticleWordsTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        StartEditor();
        spark = Make<KEmitter>("spark", &fxPackage);
        spark->lighting = true;
        spark->randSpin = true;
        fire = Make<KParticleSys>("fire", &fxPackage);
        fire->emitters.Push(spark);
        flame = Actor("flame", {});
        flame->geom = fire;
    }

    void TearDown() override
    {
        // The actor lets go of the system before either is taken down.
        flame->geom = nullptr;
        // The copies are created by the commands and not through Make, so they are added to the
        // made objects here. A name that the test never created is simply not found.
        for (const char* name : { "fx.fire2", "fx.copy" })
            if (KObject* object = FindObjectByPath(name))
                made.push_back(object);
        EditorTest::TearDown();
    }

    // As a member of the fixture it is destroyed only after TearDown has finished with the objects
    // inside it.
    KPackage fxPackage { "fx" };
    KEmitter* spark { nullptr };
    KParticleSys* fire { nullptr };
    THitActor* flame { nullptr };
};

TEST_F(ParticleWordsTest, PtSetsTheSelectedParticleSystemAgain)
{
    // No call hooks the recorder up; it only has to be alive while the commands run.
    SetRecorder recorder;
    EXPECT_TRUE(editor->Exec("pt"));
    EXPECT_TRUE(recorder.lines.empty());
    Selection().Push(flame);
    EXPECT_TRUE(editor->Exec("pt"));
    // The order matters: the geometry is first set to none and then to the system the actor
    // already had.
    EXPECT_EQ(recorder.lines, (std::vector<std::string> { "set lvl.flame geom none", "set lvl.flame geom fx.fire" }));
    // Two selected, or another state: nothing.
    recorder.lines.clear();
    Selection().Push(Actor("rock", {}));
    EXPECT_TRUE(editor->Exec("pt"));
    EXPECT_TRUE(recorder.lines.empty());
}

TEST_F(ParticleWordsTest, CpypCopiesTheSystemWithTheSameEmitters)
{
    Selection().Push(flame);
    EXPECT_TRUE(editor->Exec("cpyp fire2"));
    auto* copy = Cast<KParticleSys>(FindObjectByPath("fx.fire2"));
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->emitters.Count(), 1);
    // The copy is shallow: both systems point to the same emitter, so an edit to that emitter
    // shows in both.
    EXPECT_EQ(copy->emitters[0], spark);
    EXPECT_EQ(copy->package, &fxPackage);
}

TEST_F(ParticleWordsTest, CpyeCopiesAnEmittersValues)
{
    EXPECT_TRUE(editor->Exec("cpye copy fx.spark"));
    auto* copy = Cast<KEmitter>(FindObjectByPath("fx.copy"));
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->lighting);
    EXPECT_TRUE(copy->randSpin);
    // The copy lands in the package of its source, which is why a bare name in the command is
    // found under fx.
    EXPECT_EQ(copy->package, &fxPackage);
    // What is no emitter has no emitter's values: nothing is made.
    EXPECT_TRUE(editor->Exec("cpye other fx.fire"));
    EXPECT_EQ(FindObjectByPath("fx.other"), nullptr);
    EXPECT_TRUE(editor->Exec("cpye other fx.nothing"));
    EXPECT_EQ(FindObjectByPath("fx.other"), nullptr);
}

} // namespace
