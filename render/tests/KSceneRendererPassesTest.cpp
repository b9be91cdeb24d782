// The passes after the lighting: their order, the translucent tint, the
// projector rules, the decoration sway and runs, the sky and the lens flare,
// on a small level of the null graphics layer.
#include "KSceneRenderer.h"

#include "KActor.h"
#include "KEmitter.h"
#include "KGeomInstance.h"
#include "KLevel.h"
#include "KMath.h"
#include "KPackage.h"
#include "KParticleSys.h"
#include "KTerrainSector.h"
#include "LevelTesting.h"
#include "MeshDrawingTesting.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

using namespace plat::gfx;

namespace {

// The shader level, noting the calls the passes make.
class NotingDrawing : public KD3DProgramRenderInterface {
public:
    using KD3DProgramRenderInterface::KD3DProgramRenderInterface;
    // The base method is not called, so a noted capture makes no copy of the scene here.
    void CaptureSceneCopy() override { calls.push_back("Capture"); }
    // Stands in for the base method, so no projection is drawn. The blend factors are read out of
    // the state at the moment of the call, which is why a test can check what a projector set even
    // after the pass has put the state back.
    void DrawTerrainProjection(KTerrainTile* tile, KTextureBase* texture, const KMatrix& projector) override
    {
        calls.push_back("TerrainProjection");
        blends.push_back({ state.srcBlend, state.destBlend });
    }
    void DrawSkyDome(KLevel* level) override
    {
        calls.push_back("SkyDome");
        // Copied before the base draws, so the test sees the state the sky pass handed over and
        // not what the drawing leaves behind.
        skyState = state;
        KD3DProgramRenderInterface::DrawSkyDome(level);
    }
    void AddStaticMeshInstance(KStaticMesh* mesh, KTexture* texture, const KSceneLightList& lights, int32_t offset,
                               int32_t count) override
    {
        // The run is noted first and then really drawn, so the instance buffer goes through its
        // usual steps.
        runs.push_back({ offset, count });
        KD3DProgramRenderInterface::AddStaticMeshInstance(mesh, texture, lights, offset, count);
    }

    std::vector<std::string> calls;
    // Source and destination blend factor of each terrain projection, in call order.
    std::vector<std::pair<int32_t, int32_t>> blends;
    // Offset and count of each instanced draw, in call order.
    std::vector<std::pair<int32_t, int32_t>> runs;
    KRenderState skyState {};
};

// Notes the passes RenderMainPasses runs, into the drawing's list.
class OrderRenderer : public KSceneRenderer {
public:
    using KSceneRenderer::KSceneRenderer;
    void RenderProjectorPass() override
    {
        Note("Projector");
        // This pass comes first when it runs, so the copy holds the fog and ambient light set up
        // before the passes.
        fogInPass = drawing->state;
    }
    void RenderWater() override { Note("Water"); }
    void RenderTranslucentPass() override { Note("Translucent"); }
    void RenderDecorationPass() override { Note("Decoration"); }
    void RenderParticlePass(bool distortion) override { Note(distortion ? "Distortion" : "Particle"); }
    void RenderDebugBoxes() override { Note("DebugBoxes"); }
    void RenderAntiportalLines() override { Note("Antiportals"); }
    // The cast is unchecked: the renderer must be built on a NotingDrawing, which
    // PassesTest::SetUp puts in place.
    void Note(const char* pass) { static_cast<NotingDrawing*>(drawing)->calls.push_back(pass); }
    KRenderState fogInPass {};
};

// A 2 x 2 level of 100-unit sectors seen from (-90, 0, 10) along +x.
class PassesTest : public MeshDrawingTest {
protected:
    void SetUp() override
    {
        MeshDrawingTest::SetUp();
        // Must come before the renderer is built, because the renderer is handed the drawing in
        // its constructor.
        noting = ReplaceDrawing<NotingDrawing>();
        level = Make<KLevel>("KLEVEL", &levelPackage);
        ASSERT_TRUE(StartLevel(*level, 2, 100));
        for (KTerrainSector* sector : level->sectors) {
            KTerrainTile& tile = sector->tile;
            // The bounds reach 20 units above the sector's upper corner, which gives the flat tile
            // a volume.
            tile.bounds = { sector->GetMinCorner(), sector->GetMaxCorner() + KVector { 0, 0, 20 } };
            tile.cellSize = 1;
            tile.localToWorld = ::IdentityMatrix;
            // The matrix only shifts by the tile's lower corner, so tile coordinates are world
            // coordinates minus that corner. Decorate relies on this when it places decorations.
            tile.localToWorld.M[3][0] = tile.bounds.min.x;
            tile.localToWorld.M[3][1] = tile.bounds.min.y;
        }
        engine.level = level;
        view.location = { -90, 0, 10 };
        SetupView(view, 64, 64);
        renderer = std::make_unique<KSceneRenderer>(level, &client, &view, drawing);
        drawing->level = level;
        // The tests call single passes directly and not through a whole frame, so the view and
        // projection have to be in the state beforehand.
        drawing->SetTransform(1, view.viewMatrix);
        drawing->SetTransform(2, view.projMatrix);
    }
    void TearDown() override
    {
        // The renderer holds pointers to the level, the view and the drawing, so it goes while
        // they still exist.
        renderer.reset();
        engine.level = nullptr;
        MeshDrawingTest::TearDown();
    }

    // The result is used without a null check, so the point must lie inside the level, between
    // -100 and 100 on both axes.
    KTerrainTile& TileAt(float x, float y) { return level->GetSectorAt({ x, y, 0 })->tile; }
    // Does by hand what a collection would do: flags the tile as drawn and appends it to the
    // visible list. The list's size is not checked here.
    void ShowTile(KTerrainTile& tile)
    {
        tile.drawnThisFrame = 1;
        renderer->visibleTiles[renderer->visibleTileCount++] = &tile;
    }
    // One upper layer with a mesh, and `count` decorations of it on the
    // tile, 20 units ahead of the eye.
    KArray<Decoration>& Decorate(KTerrainTile& tile, int32_t count, bool sways)
    {
        // The layer is made by the first call alone. A later call reuses it and its `sways` has no
        // effect, so decorations on two tiles share layer 0 and one mesh.
        if (!level->terrainInfo) {
            level->terrainInfo = Make<KTerrainInfo>();
            KStaticMesh* mesh = MakeStaticMesh(1, 2);
            KMaterial* skin = MakeMaterial<KPhongShader>();
            mesh->skins.Push(skin);
            level->terrainInfo->upperLayers.Push(TerrainUpperLayer { mesh, sways });
        }
        tile.decorations.Resize(1);
        tile.decoLayerIndices.Empty();
        // Ties decorations[0] of this tile to upper layer 0 of the terrain.
        tile.decoLayerIndices.Push(0);
        // Locations are kept relative to the tile. For the tile whose corner is (-100, -100), the
        // world point (-70, 0) becomes x = -70 + 100 = 30 and y = 0 + 100 = 100; the sway test
        // starts from these two numbers.
        const KVector local = view.location + KVector { 20, 0, 0 } - tile.bounds.min;
        tile.decorations[0].EnsureCapacity(tile.decorations[0].Count() + count);
        for (int32_t i = 0; i < count; ++i) {
            Decoration d {};
            d.color = KColor { 1, 1, 1, 1 };
            d.location = local;
            d.rotation = KRotator { 100, 200, 300 };
            // Starts equal to the resting rotation, so a decoration that is not swayed still reads
            // 100, 200, 300.
            d.swayRotation = d.rotation;
            d.scale = KVector { 1, 1, 1 };
            tile.decorations[0].Push(d);
        }
        // Far more than the 20 units to the decorations, so distance drops none of them.
        level->decoRadius = 1000;
        return tile.decorations[0];
    }

    KPackage levelPackage { "lvl" };
    KPackage package { "pkg" };
    KLevel* level { nullptr };
    NotingDrawing* noting { nullptr };
    KSceneView view;
    std::unique_ptr<KSceneRenderer> renderer;
};

/// Order

TEST_F(PassesTest, MainPassesRunInTheirOrder)
{
    OrderRenderer order(level, &client, &view, drawing);
    // A reference, so the assignment of a fresh RenderSetting further down resets the client's own
    // settings in place.
    RenderSetting& settings = client.rendSetting;
    settings.actor = settings.water = settings.terrDeco = settings.particle = settings.antiportal = true;
    // The motion blur reads the second copy.
    settings.imgSetting.motionBlur = 0.5f;
    order.RenderMainPasses();
    EXPECT_EQ(noting->calls, (std::vector<std::string> { "Projector", "Capture", "Water", "Translucent",
                                                         "Decoration", "Particle", "Capture", "Distortion",
                                                         "DebugBoxes", "Antiportals" }));
    // Equal pushes and pops: a pass sequence that left a state on the stack would show up here.
    EXPECT_EQ(drawing->StackDepth(), 0);

    noting->calls.clear();
    settings = RenderSetting {};
    order.RenderMainPasses();
    // With the settings at their defaults, the first scene copy and the debug boxes remain; the
    // other passes each wait for a switch.
    EXPECT_EQ(noting->calls, (std::vector<std::string> { "Capture", "DebugBoxes" }));
}

// The second copy is made only when a reader of it comes: the motion blur
// or a live distortion emitter among the listed particle systems.
TEST_F(PassesTest, TheSecondCopyWaitsForAReader)
{
    KActor* actor = level->SpawnActor(&KActor::StaticClass(), nullptr, view.location + KVector { 20, 0, 0 },
                                      KRotator {}, true, true);
    ASSERT_NE(actor, nullptr);
    KParticleSys* system = Make<KParticleSys>("swirl", &package);
    KEmitter* emitter = Make<KEmitter>("heat", &package);
    system->emitters.Push(emitter);
    actor->SetGeomInLevel(system, false);
    KParticleSysInstance* particles = actor->geomInstance ? actor->geomInstance->AsParticleSysInstance() : nullptr;
    // The loop below writes to emitterInstances[0] without checking, so the test stops here if the
    // instance was not made.
    ASSERT_TRUE(particles && particles->emitterInstances.Count() == 1 && particles->emitterInstances[0]);

    // The expected count is 1 for the first copy, plus 1 if there is a reader. An undulating
    // emitter counts while it has live particles: { true, 5 } gives 2 but { true, 0 } gives 1. A
    // motion blur of 0.25 also gives 2, while -1 counts as off.
    const struct {
        bool undulate;
        int32_t live;
        float motionBlur;
        int32_t captures;
    } cases[] { { false, 5, 0, 1 }, { true, 5, 0, 2 }, { true, 0, 0, 1 }, { false, 0, 0.25f, 2 },
                { false, 0, -1, 1 } };
    for (const auto& c : cases) {
        // A new renderer for each case starts with an empty particle list, so the actor is listed
        // once and not once more per case.
        OrderRenderer order(level, &client, &view, drawing);
        order.particleActors[order.particleCount++] = actor;
        emitter->undulate = c.undulate;
        particles->emitterInstances[0]->liveCount = c.live;
        client.rendSetting.imgSetting.motionBlur = c.motionBlur;
        noting->calls.clear();
        order.RenderMainPasses();
        EXPECT_EQ(std::count(noting->calls.begin(), noting->calls.end(), "Capture"), c.captures)
            << "undulate " << c.undulate << ", live " << c.live << ", motion blur " << c.motionBlur;
    }
}

TEST_F(PassesTest, TheFogFollowsTheEyeUnderWater)
{
    OrderRenderer order(level, &client, &view, drawing);
    // This switch is enough to make the projector pass run, and that is where OrderRenderer takes
    // its copy of the state.
    client.rendSetting.actor = true;
    level->curDayTimeInfo.fogStart = 10;
    level->curDayTimeInfo.fogEnd = 20;
    level->curDayTimeInfo.ambientColor = KColor { 0.1f, 0.1f, 0.1f, 1 };
    level->waterFogStart = 1;
    level->waterFogEnd = 2;
    level->waterAmbientColor = KColor { 0, 0, 0.5f, 1 };
    struct Case {
        bool fog, underWater;
        bool enabled;
        float start, blue;
    };
    // The two parts follow different rules. The water's ambient light applies whenever the eye is
    // under water, even with fog off (last case: blue 0.5). The water's fog distances need fog as
    // well: with both on the start is 1, with fog off it stays at the day's 10.
    for (const Case& c : { Case { false, false, false, 10, 0.1f }, Case { true, false, true, 10, 0.1f },
                           Case { true, true, true, 1, 0.5f }, Case { false, true, false, 10, 0.5f } }) {
        client.rendSetting.fog = c.fog;
        view.underWater = c.underWater;
        order.RenderMainPasses();
        EXPECT_EQ(order.fogInPass.fogEnable, c.enabled) << c.fog << c.underWater;
        EXPECT_FLOAT_EQ(order.fogInPass.fogStart, c.start) << c.fog << c.underWater;
        EXPECT_FLOAT_EQ(order.fogInPass.ambientColor.b, c.blue) << c.fog << c.underWater;
    }
}

/// Translucent actors

TEST_F(PassesTest, TransparencyBecomesTheTintAlpha)
{
    // The actor has no geometry; the tint the pass leaves in the drawing is all this test looks
    // at.
    KActor* actor = Make<KActor>();
    actor->transparency = 0.25f;
    renderer->translucentActors[renderer->translucentCount++] = actor;
    renderer->RenderTranslucentPass();
    // Alpha is opacity, the reverse of transparency: 1 - 0.25 = 0.75.
    EXPECT_FLOAT_EQ(noting->tintColor[3], 0.75f);
    EXPECT_FLOAT_EQ(noting->tintColor[0], 0);
    EXPECT_EQ(drawing->StackDepth(), 0);
}

/// Projectors

class ProjectorRules : public PassesTest,
                       public ::testing::WithParamInterface<std::tuple<bool, bool, bool, bool>> { };

TEST_P(ProjectorRules, APackageProjectorNeedsStaticProjAnotherShaderModelTwo)
{
    const auto [inPackage, staticProj, shaderModel2, drawn] = GetParam();
    KTerrainTile& tile = TileAt(-50, -50);
    // The flag alone is set, without ShowTile: the projector pass finds this tile although it is
    // not in the visible list.
    tile.drawnThisFrame = 1;
    KProjector* projector = Make<KProjector>();
    projector->package = inPackage ? &package : nullptr;
    projector->projTex = MakeTexture(4, 4);
    projector->projTerrain = true;
    // A sphere of radius 10 in the middle of a 100-unit tile touches no neighbour, so one
    // projector gives at most one projection.
    projector->boundSphere = KSphere { KVector { -50, -50, 0 }, 10 };
    renderer->projectors[renderer->projectorCount++] = projector;
    client.rendSetting.staticProj = staticProj;
    client.rendSetting.shaderModel2 = shaderModel2;
    renderer->RenderProjectorPass();
    EXPECT_EQ(noting->calls.size(), drawn ? 1u : 0u);
    // The package is a member of the fixture, so the projector lets go of it before the teardown.
    projector->package = nullptr;
}

// The values are inPackage, staticProj, shaderModel2 and drawn. In each row the two switches are
// opposite, so a projector that looked at the wrong one would give the wrong count.
INSTANTIATE_TEST_SUITE_P(Switches, ProjectorRules,
                         ::testing::Values(std::tuple { true, true, false, true }, std::tuple { true, false, true, false },
                                           std::tuple { false, true, false, false },
                                           std::tuple { false, false, true, true }));

TEST_F(PassesTest, EachBlendTypeSetsItsFactors)
{
    TileAt(-50, -50).drawnThisFrame = 1;
    // These projectors have no package, so this is the switch that lets them draw.
    client.rendSetting.shaderModel2 = true;
    for (int32_t type : { int32_t(PBT_Bright), int32_t(PBT_Dark), int32_t(PBT_Normal) }) {
        KProjector* projector = Make<KProjector>();
        projector->projType = type;
        projector->projTex = MakeTexture(4, 4);
        projector->projTerrain = true;
        projector->boundSphere = KSphere { KVector { -50, -50, 0 }, 10 };
        // The pass draws in list order, so the noted blends come out as bright, dark, normal.
        renderer->projectors[renderer->projectorCount++] = projector;
    }
    renderer->RenderProjectorPass();
    // Bright adds; dark multiplies by the texture colour; normal blends.
    EXPECT_EQ(noting->blends, (std::vector<std::pair<int32_t, int32_t>> { { BLEND_ONE, BLEND_ONE },
                                                                          { BLEND_ZERO, 3 },
                                                                          { BLEND_SRCALPHA, BLEND_INVSRCALPHA } }));
}

/// Decorations

TEST_F(PassesTest, WithoutDecoPhysicsNothingSways)
{
    KTerrainTile& tile = TileAt(-50, -50);
    ShowTile(tile);
    KArray<Decoration>& decorations = Decorate(tile, 1, true);
    level->windSpeed = 3;
    level->windWavelenX = level->windWavelenY = 7;
    level->windSwingX = level->windSwingY = 50;
    level->windDir = KVector { 1, 1, 0 };
    // The wave has moved on by time x wind speed = 2 x 3 = 6 units, the 6 added to x and y in the
    // sums below.
    engine.time = 2;
    level->decoPhysics = false;
    // All the wind values are set already, so the level's switch is the one thing that holds the
    // decoration still.
    renderer->RenderDecorationPass();
    EXPECT_EQ(decorations[0].swayRotation.pitch, 100);
    EXPECT_EQ(decorations[0].swayRotation.yaw, 200);

    level->decoPhysics = true;
    renderer->RenderDecorationPass();
    // x = |-100 + 30| + 6 = 76, mx = 76 - 10 x 7 = 6; y = |-100 + 100| + 6, my = 6.
    const int32_t a = int32_t(-65535 * 6.0f / 7);
    // Here a is -56172, so (16384 + 56172) >> 2 = 18139, and the mask wraps it to entry 1755. The
    // mask keeps the index inside the table for any phase, and the added 0x4000 shifts the wave by
    // a quarter turn.
    const float wave = SineTable[((0x4000 - a) >> 2) & 0x3FFF];
    // Both axes have the same phase and a swing of 50, so s = wave x 0.1. With a wave of 1 the
    // pitch would move by int(0.1 x 16384) = 1638.
    const float s = (wave * 50 + wave * 50) * 0.001f;
    // The angle of the wind (1, 1) is an eighth of a turn. The factor is 65535 / (2 pi), so yaw is
    // 65535 / 8 cut to 8191.
    const int32_t yaw = int32_t(std::atan2(1.0, 1.0) * 10430.219195527361);
    EXPECT_EQ(decorations[0].swayRotation.pitch, 100 + int32_t(s * 16384));
    EXPECT_EQ(decorations[0].swayRotation.yaw, 200 + int32_t(s * float(yaw)));
    EXPECT_EQ(decorations[0].swayRotation.roll, 300);
}

TEST_F(PassesTest, ALayerWithoutPhysicsDoesNotSway)
{
    KTerrainTile& tile = TileAt(-50, -50);
    ShowTile(tile);
    KArray<Decoration>& decorations = Decorate(tile, 1, false);
    // The level's switch is on here and the layer's flag is off; a decoration sways only if both
    // are on.
    level->decoPhysics = true;
    level->windSwingX = level->windSwingY = 50;
    level->windWavelenX = level->windWavelenY = 7;
    renderer->RenderDecorationPass();
    EXPECT_EQ(decorations[0].swayRotation.pitch, 100);
}

TEST_F(PassesTest, AGroupLargerThanTheBufferIsDrawnInSeveralRuns)
{
    KTerrainTile& tile = TileAt(-50, -50);
    ShowTile(tile);
    Decorate(tile, 10082 + 5, false);
    renderer->RenderDecorationPass();
    // The buffer takes 10082 instances. When it is full the run is drawn and filling starts again
    // at offset 0, so the 5 left over form a run { 0, 5 } and not { 10082, 5 }.
    EXPECT_EQ(noting->runs, (std::vector<std::pair<int32_t, int32_t>> { { 0, 10082 }, { 0, 5 } }));
    // A null write pointer shows that the buffer is no longer being filled after the last run.
    EXPECT_EQ(drawing->instanceWrite, nullptr);
    EXPECT_EQ(drawing->StackDepth(), 0);
}

TEST_F(PassesTest, TwoTilesOfOneLayerMakeOneRun)
{
    KTerrainTile& first = TileAt(-50, -50);
    KTerrainTile& second = TileAt(-50, 50);
    ShowTile(first);
    ShowTile(second);
    Decorate(first, 3, false);
    // A count of 0 still sets up the tile's decoration list and its layer index, ready for the two
    // pushes below.
    KArray<Decoration>& more = Decorate(second, 0, false);
    // 20 ahead of the eye in the second tile's coordinates.
    Decoration d = first.decorations[0][0];
    // The corners are (-100, -100) and (-100, 0), so y goes from 100 to 0 and the world position
    // stays the same.
    d.location = d.location + (first.bounds.min - second.bounds.min);
    more.Push(d);
    more.Push(d);
    renderer->RenderDecorationPass();
    // Instances are gathered by layer across tiles: 3 from the first and 2 from the second are
    // drawn together.
    EXPECT_EQ(noting->runs, (std::vector<std::pair<int32_t, int32_t>> { { 0, 5 } }));
}

/// Sky

TEST_F(PassesTest, WithoutSkyTheDomeIsNotDrawn)
{
    level->skySegments = 4;
    level->skyRings = 2;
    level->skyTexture = level->skyTextureDest = MakeTexture(4, 4);
    renderer->RenderSky();
    EXPECT_TRUE(noting->calls.empty());

    client.rendSetting.sky = true;
    renderer->RenderSky();
    ASSERT_EQ(noting->calls, (std::vector<std::string> { "SkyDome" }));
    // The dome fills the pixels whose stencil was not marked by the scene, so with the depth test
    // off it still stays behind everything drawn.
    EXPECT_EQ(noting->skyState.stencilFunc, CMP_NOTEQUAL);
    EXPECT_FALSE(noting->skyState.depthTest);
    EXPECT_FLOAT_EQ(noting->skyState.world.M[3][0], -90) << "centred on the eye";
    EXPECT_EQ(DrawCount(), 1);
}

TEST_F(PassesTest, NoLensFlareWhenFacingAwayFromTheSun)
{
    level->daySlice.Resize(1);
    DayTimeInfo& slice = level->daySlice[0];
    level->flareMax = 1;
    level->flareAlpha = 0.5f;
    // The sun shines along +x, so it stands behind the view along +x.
    slice.sunLightRot = KRotator { 0, 0, 0 };
    // Serves as a marker: the sun trace writes this value, so it stays 0 as long as no trace has
    // run.
    level->flareDir = 0;
    renderer->RenderLensFlare(0);
    EXPECT_FLOAT_EQ(level->flareDir, 0) << "no sun trace";

    // Shining along -x it stands ahead: the trace runs.
    slice.sunLightRot = KRotator { 0, 32768, 0 };
    renderer->RenderLensFlare(0);
    EXPECT_NE(level->flareDir, 0);
    EXPECT_EQ(drawing->StackDepth(), 0);
    EXPECT_FLOAT_EQ(renderer->LensFlareIntensity(1), 0.5f);
    // The intensity falls faster than its argument: 0.75 gives a quarter of the full 0.5, not
    // three quarters.
    EXPECT_FLOAT_EQ(renderer->LensFlareIntensity(0.75f), 0.125f);
}

// The level has no day slices in this test, so indices past the end and below zero must both
// return before any state is pushed or anything is drawn.
TEST_F(PassesTest, SlicesOutsideTheListDrawNothing)
{
    renderer->RenderSkyUnits(999);
    renderer->RenderLensFlare(999);
    renderer->RenderSkyUnits(-1);
    EXPECT_EQ(drawing->StackDepth(), 0);
    EXPECT_EQ(DrawCount(), 0);
}

} // namespace
