// The scene renderer's collection (sectors, actors, fog volumes, lights,
// antiportals, tile levels of detail, fog blending) and its frame sequence
// on the null graphics layer.
#include "KSceneRenderer.h"

#include "DrawingTesting.h"
#include "KActor.h"
#include "KController.h"
#include "KGeom.h"
#include "KGeometryClasses.h"
#include "KLevel.h"
#include "KPackage.h"
#include "KParticleSys.h"
#include "KRenderClasses.h"
#include "KSceneHooks.h"
#include "KStats.h"
#include "KTerrainSector.h"
#include "KWorldClasses.h"
#include "SceneTesting.h"

#include <gmock/gmock.h>

#include <memory>
#include <string>
#include <vector>

// A mesh that loads no file.
class TSceneMesh : public KMesh {
    K_CLASS(TSceneMesh, KMesh)
public:
    // Left empty so that a request for the mesh's data does nothing and the mesh can be used
    // straight after it is made.
    void Load(bool background) override { }
    void Unload() override { }
};
K_IMPLEMENT_CLASS(TSceneMesh, "Zenthor", nullptr)

namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// Records the passes as they run.
class RecordingRenderer : public KSceneRenderer {
public:
    using KSceneRenderer::KSceneRenderer;
    // The one override that also runs the real code. The lists are truly filled, while the passes
    // after it leave just their names, so a test sees the sequence without any pass drawing.
    void Collect(bool collectLights) override
    {
        calls.push_back(collectLights ? "Collect(lights)" : "Collect");
        KSceneRenderer::Collect(collectLights);
    }
    void RenderUnderWaterPass() override { calls.push_back("UnderWater"); }
    void RenderDepthPrepass() override { calls.push_back("DepthPrepass"); }
    void RenderAmbientPass() override
    {
        calls.push_back("Ambient");
        // Overwritten by RenderMainPasses later in the frame, so after Render a test reads the
        // state of the main passes.
        stateInPass = drawing->state;
    }
    void RenderVolumeShadowPass() override { calls.push_back("VolumeShadow"); }
    void RenderSunPass() override { calls.push_back("Sun"); }
    // The entry itself is not noted, so the list shows how many lights were drawn and not which.
    void RenderLightPass(LightEntry& light) override { calls.push_back("Light"); }
    void RenderMainPasses() override
    {
        calls.push_back("Main");
        stateInPass = drawing->state;
    }
    void RenderSky() override { calls.push_back("Sky"); }
    void RenderSkyUnits(int32_t slice) override { calls.push_back("SkyUnits " + std::to_string(slice)); }
    void RenderLensFlare(int32_t slice) override { calls.push_back("LensFlare " + std::to_string(slice)); }

    std::vector<std::string> calls;
    KRenderState stateInPass {};
};

class CountingController : public KController {
public:
    // Counts how often a frame calls the controller's scene hook.
    void DrawScene(KRenderInterface* drawInterface) override { ++sceneHooks; }
    int32_t sceneHooks { 0 };
};

// A 4 x 4 level of 100-unit sectors (x and y from -200 to 200), all active,
// each tile 20 units high, seen from (-190, 0, 10) along +x, 90 degrees wide.
class SceneTest : public DrawingTest {
protected:
    void SetUp() override
    {
        DrawingTest::SetUp();
        RegisterGeometryClasses();
        RegisterWorldClasses();
        TSceneMesh::StaticClass();
        // Closes the registration, so the test's own mesh class has to be registered before it,
        // and the objects are made after it.
        FinishClassRegistry();
        level = Make<KLevel>("KLEVEL", &levelPackage);
        ASSERT_TRUE(StartSceneLevel(*level, client));
        engine.level = level;
        mesh = Make<TSceneMesh>("mesh", &package);
        view.location = { -190, 0, 10 };
        view.rotation = { 0, 0, 0 };
        SetupView(view, 64, 64);
        renderer = std::make_unique<RecordingRenderer>(level, &client, &view, drawing);
        // Collect tests against these planes but does not fill them itself. Tests that call it
        // without Render need them set here, and emptying them turns the view test off.
        renderer->frustumPlanes = view.GetFrustumPlanes();
        savedFrameTime = engine.frameTime;
    }
    void TearDown() override
    {
        renderer.reset();
        engine.level = nullptr;
        // Some tests point the engine at a controller on their own stack, which is gone by now;
        // the pointer must not outlive the test.
        engine.controller = nullptr;
        DrawingTest::TearDown();
    }

    // A dynamic actor with the test mesh and a cylinder of the radius,
    // registered in the level.
    template <typename T = KActor>
    T* Spawn(KVector at, float radius = 1, bool withMesh = true)
    {
        T* actor = Make<T>();
        actor->location = at;
        actor->scale = { 1, 1, 1 };
        // The cylinder supplies the actor's extent, so the view, distance and occlusion tests work
        // on `radius` although the mesh has no data.
        actor->useBCylinder = true;
        actor->bcRadius = radius;
        actor->bcHeight = radius;
        actor->geom = withMesh ? mesh : nullptr;
        // Registration sorts the actor into sectors by its place and size, so both are set before
        // it. Fields such as transparency or lightRadius are read at collection and may be changed
        // afterwards.
        EXPECT_TRUE(level->RegisterActor(actor, true));
        return actor;
    }

    // A wall across the view at x = -100, 100 units tall and wide.
    KAntiPortal* Wall()
    {
        KAntiPortal* wall = Make<KAntiPortal>();
        wall->fix = true;
        wall->location = { -100, 0, 10 };
        // A pitch of 16384 is a quarter turn, which stands the flat portal upright across the
        // view. It then spans y from -50 to 50 and z from -40 to 60.
        wall->rotation = { 16384, 0, 0 };
        wall->scale = { 100, 100, 1 };
        EXPECT_TRUE(level->RegisterActor(wall, true));
        return wall;
    }

    KFogVolume* Fog(KVector at, float radius, float height)
    {
        KFogVolume* fog = Make<KFogVolume>();
        fog->location = at;
        fog->scale = { 1, 1, 1 };
        fog->radius = radius;
        fog->height = height;
        EXPECT_TRUE(level->RegisterActor(fog, true));
        return fog;
    }

    // Copies the list in the order it was collected, so ElementsAre also checks the order.
    std::vector<KActor*> Opaque() const
    {
        return { renderer->opaqueActors, renderer->opaqueActors + renderer->opaqueCount };
    }

    KTerrainSector* SectorAt(float x, float y) const { return level->GetSectorAt({ x, y, 0 }); }

    // Needs both signs of a drawn tile: its place in the visible list and its flag. A flag without
    // a list entry counts as not drawn.
    bool TileDrawn(float x, float y) const
    {
        const KTerrainTile* tile = &SectorAt(x, y)->tile;
        for (int32_t i = 0; i < renderer->visibleTileCount; ++i)
            if (renderer->visibleTiles[i] == tile)
                return tile->drawnThisFrame == 1;
        return false;
    }

    KPackage levelPackage { "lvl" };
    KPackage package { "pkg" };
    KLevel* level { nullptr };
    TSceneMesh* mesh { nullptr };
    KSceneView view;
    std::unique_ptr<RecordingRenderer> renderer;
    float savedFrameTime { 0 };
};

TEST_F(SceneTest, SectorsOutsideTheViewAreNotVisible)
{
    renderer->Collect(true);
    // Every sector lies ahead of the eye (x >= -200) and within the 90
    // degree cone except the two corner sectors beside the eye.
    EXPECT_EQ(renderer->visibleSectorCount, 14);
    // These sectors end at x = -100, 90 units ahead of the eye, where the 90 degree cone reaches y
    // = 90 to either side. They begin at 100, so they miss it.
    EXPECT_FALSE(SectorAt(-150, 150)->isVisible);
    EXPECT_FALSE(SectorAt(-150, -150)->isVisible);
    EXPECT_TRUE(SectorAt(150, 150)->isVisible);
    // No antiportal stands in this level, so each visible sector brings its tile along.
    EXPECT_EQ(renderer->visibleTileCount, 14);
    EXPECT_TRUE(TileDrawn(150, 150));
}

TEST_F(SceneTest, AnActorInTwoSectorsIsCollectedOnce)
{
    KActor* actor = Spawn({ 0, 0, 10 }, 10);
    // The test proves something only if the actor, which stands where four sectors meet, was
    // really sorted into more than one of them.
    ASSERT_GE(actor->sectorCells.Count(), 2);
    renderer->Collect(true);
    EXPECT_THAT(Opaque(), ElementsAre(actor));
    // The stamp of the running collection marks the actor as visited, so the next sector that
    // holds it passes it over.
    EXPECT_EQ(actor->renderStamp, SceneCollectionStamp);
    EXPECT_EQ(actor->renderedThisFrame, 1);
}

TEST_F(SceneTest, ActorsAreSortedByKindWithTheirChildrenAfterThem)
{
    KActor* opaque = Spawn({ 0, 10, 10 });
    // The child is never registered in the level, so the collection can reach it only through its
    // parent.
    KActor* child = Make<KActor>();
    child->geom = mesh;
    opaque->children.Push(child);
    KActor* translucent = Spawn({ 0, 20, 10 });
    translucent->transparency = 0.5f;
    KActor* particles = Spawn({ 0, 30, 10 });
    // Set after registration: the list an actor goes into is chosen at collection time from the
    // geometry it has then.
    particles->geom = Make<KParticleSys>("fire", &package);
    KActor* hidden = Spawn({ 0, 40, 10 });
    hidden->_isHide = true;
    KProjector* projector = Spawn<KProjector>({ 0, 50, 10 }, 1, false);
    const struct {
        KActor* actor;
        const char* why;
    } skipped[] = {
        { Spawn({ 0, 60, 10 }, 1, false), "no geometry" },
        { Spawn({ 0, 70, 10 }), "isSkipLvlRender" },
        { Spawn({ 0, 80, 10 }), "transparency 1" },
        { Spawn({ 0, -30, 10 }), "net unit on the radar" },
        { Spawn({ -195, 0, 10 }, 1), "behind the eye" },
    };
    skipped[1].actor->isSkipLvlRender = true;
    skipped[2].actor->transparency = 1;
    skipped[3].actor->isNetUnit = true;
    // The radar view leaves out net units; the other actors are collected as usual, so the
    // remaining rows still test their own reasons.
    client.rendRadar = true;

    renderer->Collect(true);
    EXPECT_THAT(Opaque(), ElementsAre(opaque, child));
    ASSERT_EQ(renderer->translucentCount, 1);
    EXPECT_EQ(renderer->translucentActors[0], translucent);
    ASSERT_EQ(renderer->particleCount, 1);
    EXPECT_EQ(renderer->particleActors[0], particles);
    // A projector is listed although it has no geometry, which keeps a plain actor out.
    ASSERT_EQ(renderer->projectorCount, 1);
    EXPECT_EQ(renderer->projectors[0], projector);
    EXPECT_EQ(hidden->renderedThisFrame, 0);
    for (const auto& s : skipped)
        EXPECT_EQ(s.actor->renderedThisFrame, 0) << s.why;
    // The other rejections look at renderedThisFrame. Here the old stamp shows that the net unit
    // was turned away before it was even marked as visited.
    EXPECT_NE(skipped[3].actor->renderStamp, SceneCollectionStamp) << "the radar leaves net units unvisited";
}

TEST_F(SceneTest, DistanceLimitsApplyOnlyToThePerspectiveView)
{
    client.rendSetting.actorShowDist = 150;
    // Actors below this radius use the shorter tinyShowDist. Those of radius 1 are measured
    // against 50 and those of radius 10 against 150.
    client.rendSetting.tinyActorRadius = 5;
    client.rendSetting.tinyShowDist = 50;
    KActor* nearBig = Spawn({ -50, 0, 10 }, 10);     // 140 - 10 away
    KActor* farBig = Spawn({ 0, 0, 10 }, 10);        // 190 - 10 away
    KActor* nearTiny = Spawn({ -150, 0, 10 }, 1);    // 40 - 1 away
    KActor* farTiny = Spawn({ -120, 0, 10 }, 1);     // 70 - 1 away
    renderer->Collect(true);
    // The distance is taken to the near side of the cylinder: 130 is within 150 but 180 is not,
    // and 39 is within 50 but 69 is not.
    EXPECT_THAT(Opaque(), UnorderedElementsAre(nearBig, nearTiny));

    // The day's fog end is a limit too.
    level->curDayTimeInfo.fogEnd = 100;
    // A collection appends to the lists, so they are emptied before each further one; otherwise
    // the earlier actors would be counted again.
    renderer->ClearLists();
    renderer->Collect(true);
    // The smaller limit wins: nearBig at 130 was within 150 but is beyond the fog's 100.
    EXPECT_THAT(Opaque(), ElementsAre(nearTiny));

    // Just the projection type changes. The renderer keeps its perspective planes, and all four
    // actors lie inside them, so the distance limits alone make the difference.
    view.camProjType = CPT_OrthYZ;
    renderer->ClearLists();
    renderer->Collect(true);
    EXPECT_EQ(renderer->opaqueCount, 4);
    (void)farBig;
    (void)farTiny;
}

TEST_F(SceneTest, ALightWithoutGeometryStillLights)
{
    KActor* lamp = Spawn({ 0, 0, 10 }, 1, false);
    lamp->lightRadius = 30;
    lamp->lightColor = { 1, 0.5f, 0, 1 };
    lamp->lightSpecColor = { 0, 0, 1, 1 };
    renderer->Collect(false);
    // Collect(false) must skip the lamp entirely: without geometry it has no other list to go
    // into.
    EXPECT_EQ(renderer->lightCount, 0) << "lights only when asked";
    EXPECT_EQ(renderer->opaqueCount, 0);

    renderer->ClearLists();
    renderer->Collect(true);
    ASSERT_EQ(renderer->lightCount, 1);
    // Points into the renderer's list, so it is good until the lists are cleared.
    const KSceneRenderer::LightEntry& entry = renderer->lights[0];
    EXPECT_EQ(entry.actor, lamp);
    EXPECT_EQ(entry.light.type, SLT_Point);
    EXPECT_EQ(entry.light.radius, 30);
    EXPECT_EQ(entry.light.location.x, 0);
    EXPECT_EQ(entry.light.color.g, 0.5f);
    EXPECT_EQ(entry.light.specColor.b, 1);
}

TEST_F(SceneTest, WhatLiesWhollyBehindAnAntiportalIsDropped)
{
    KAntiPortal* wall = Wall();
    // Seen from the eye, the wall's edge at y = 50 lies 90 units ahead. The hidden region widens
    // with distance: at x = 0, which is 190 ahead, it reaches y = 50 x 190 / 90, about 105.6.
    KActor* behind = Spawn({ 0, 0, 10 }, 5);
    KActor* beside = Spawn({ 0, 150, 10 }, 5);
    // Covers y from 90 to 110 and so crosses the edge at 105.6. An actor that is partly in view
    // must be kept.
    KActor* straddling = Spawn({ 0, 100, 10 }, 10);
    KActor* lamp = Spawn({ 50, 0, 10 }, 1, false);
    // A light is tested with the sphere it lights. At x = 50 the hidden region reaches about y =
    // 133, so this lamp is hidden whole, while the one at y = 180 with radius 20 stays outside.
    lamp->lightRadius = 20;
    lamp->lightColor = { 1, 1, 1, 1 };
    KActor* sideLamp = Spawn({ 50, 180, 10 }, 1, false);
    sideLamp->lightRadius = 20;
    sideLamp->lightColor = { 1, 1, 1, 1 };
    renderer->Collect(true);

    ASSERT_EQ(renderer->antiportalCount, 1);
    EXPECT_EQ(renderer->antiportals[0], wall);
    EXPECT_EQ(renderer->occlusionPlanes[0].Count(), 5);
    EXPECT_THAT(Opaque(), UnorderedElementsAre(beside, straddling));
    ASSERT_EQ(renderer->lightCount, 1);
    EXPECT_EQ(renderer->lights[0].actor, sideLamp);
    // The tightest corner is (0, 100), just inside the edge at 105.6. The next tile starts at y =
    // 100 and goes on to 200, so it stays in view.
    EXPECT_FALSE(TileDrawn(50, 50)) << "the tile (0..100, 0..100, 0..20) is hidden";
    EXPECT_TRUE(TileDrawn(50, 150));
    (void)behind;
}

TEST_F(SceneTest, TheTileLevelOfDetailIsTheFirstDistanceBeyondTheSector)
{
    level->terrLodBias.Push(200);
    level->terrLodBias.Push(300);
    level->terrLodBias.Push(400);
    renderer->Collect(true);
    // The distances are there already, but without the switch every tile stays at the finest
    // level.
    EXPECT_EQ(SectorAt(150, 150)->tile.lodIndex, 0) << "terrLod off";

    client.rendSetting.terrLod = true;
    renderer->ClearLists();
    renderer->Collect(true);
    struct Case {
        float x, y;
        int32_t lod;
    };
    // Sector centres at horizontal distances 140, 336 and 390 from the eye,
    // and 540 beyond every distance.
    for (const Case& c : { Case { -50, 50, 0 }, Case { 150, -50, 2 }, Case { 150, -150, 2 }, Case { 150, 150, 2 } })
        EXPECT_EQ(SectorAt(c.x, c.y)->tile.lodIndex, c.lod) << c.x << " " << c.y;
    level->terrLodBias.Empty();
    level->terrLodBias.Push(50);
    level->terrLodBias.Push(100);
    renderer->ClearLists();
    renderer->Collect(true);
    // 372 is past both 50 and 100. The index stays at the last entry and does not run past the
    // list.
    EXPECT_EQ(SectorAt(150, 150)->tile.lodIndex, 1) << "beyond every distance: the last";
    level->terrLodBias.Empty();
    renderer->ClearLists();
    renderer->Collect(true);
    EXPECT_EQ(SectorAt(150, 150)->tile.lodIndex, 0) << "no distances: the finest";
}

TEST_F(SceneTest, FogMovesOneStepPerCollectionTowardTheVolumeAroundTheEye)
{
    KFogVolume* fog = Fog({ -190, 0, 0 }, 20, 40);
    // One step is speed x frame time = 10 x 0.1 = 1 unit, so the start goes from 100 to 99 toward
    // 50 and the end from 400 to 401 toward 500.
    fog->speed = 10;
    // Colour has a speed for each channel; 1 x 0.1 moves a channel by 0.1 in one step.
    fog->cspeed = { 1, 1, 1, 0 };
    fog->fogStart = 50;
    fog->fogEnd = 500;
    fog->fogColor = { 1, 0.5f, 0, 1 };
    KFogVolume* away = Fog({ 100, 0, 0 }, 20, 40);
    level->curDayTimeInfo.fogStart = 100;
    level->curDayTimeInfo.fogEnd = 400;
    level->curDayTimeInfo.fogColor = { 0.5f, 0.5f, 0.5f, 0.25f };
    level->dayTimeInfo = level->curDayTimeInfo;
    // The day's colour is multiplied into the volume's, so the target is (1 x 1, 0.5 x 1, 0 x 0.5)
    // = (1, 0.5, 0). Green stands at 0.5 already and does not move.
    level->dayTimeInfo.fogColor = { 1, 1, 0.5f, 1 };
    engine.frameTime = 0.1f;
    client.rendSetting.fog = true;

    renderer->Collect(true);
    ASSERT_EQ(renderer->fogInsideCount, 1);
    EXPECT_EQ(renderer->fogInside[0], fog);
    // The volume at x = 100 counts as near but does not hold the eye, so it has no say in the
    // blend.
    EXPECT_EQ(renderer->fogNearCount, 2);
    // Fog volumes are registered as actors but must not end up in a list of things to draw.
    EXPECT_EQ(renderer->opaqueCount + renderer->translucentCount + renderer->particleCount, 0);
    EXPECT_FLOAT_EQ(level->curDayTimeInfo.fogStart, 99);
    EXPECT_FLOAT_EQ(level->curDayTimeInfo.fogEnd, 401);
    // Toward (1, 0.5, 0) x (1, 1, 0.5): red up, green there, blue down.
    EXPECT_FLOAT_EQ(level->curDayTimeInfo.fogColor.r, 0.6f);
    EXPECT_FLOAT_EQ(level->curDayTimeInfo.fogColor.g, 0.5f);
    EXPECT_FLOAT_EQ(level->curDayTimeInfo.fogColor.b, 0.4f);
    EXPECT_FLOAT_EQ(level->curDayTimeInfo.fogColor.a, 1) << "the day's alpha stays while moving";

    // The step belongs to the collection and not to the frame, and it does not depend on whether
    // lights are collected.
    renderer->ClearLists();
    renderer->Collect(false);
    EXPECT_FLOAT_EQ(level->curDayTimeInfo.fogStart, 98);
    EXPECT_EQ(renderer->fogInsideCount, 1);
    (void)away;
}

TEST_F(SceneTest, SeveralVolumesTakeTheSmallestValuesAndTheProductOfColours)
{
    KFogVolume* first = Fog({ -190, 0, 0 }, 20, 40);
    KFogVolume* second = Fog({ -185, 5, 5 }, 20, 40);
    first->speed = 1000;
    first->fogStart = 30;
    first->fogEnd = 900;
    first->cspeed = { 100, 100, 100, 0 };
    first->fogColor = { 0.5f, 1, 1, 1 };
    second->speed = 500;
    second->fogStart = 60;
    second->fogEnd = 800;
    second->cspeed = { 100, 0, 100, 0 };
    second->fogColor = { 1, 0.5f, 1, 0.5f };
    // The blend starts from the current fog, so with zeros here each computed value shows directly
    // how far it was allowed to move.
    level->curDayTimeInfo.fogStart = 0;
    level->curDayTimeInfo.fogEnd = 0;
    level->curDayTimeInfo.fogColor = { 0, 0, 0, 0 };
    // Together with the volumes' colours the target is (0.5 x 1 x 1, 1 x 0.5 x 1, 1 x 1 x 0.5) =
    // (0.5, 0.5, 0.5).
    level->dayTimeInfo.fogColor = { 1, 1, 0.5f, 1 };
    engine.frameTime = 1;
    client.rendSetting.fog = false;
    renderer->Collect(true);
    ASSERT_EQ(renderer->fogInsideCount, 2);
    const DayTimeInfo& computed = level->dayTimeInfo;
    // The target is the smaller start, 30. A step of 500 would pass it, so the value stops at the
    // target.
    EXPECT_FLOAT_EQ(computed.fogStart, 30);
    // The target is the smaller end, 800, but one step at the smaller speed of 500 goes from 0 to
    // 500 and no further.
    EXPECT_FLOAT_EQ(computed.fogEnd, 500) << "moved by the smaller speed";
    EXPECT_FLOAT_EQ(computed.fogColor.r, 0.5f);
    EXPECT_FLOAT_EQ(computed.fogColor.g, 0) << "the smaller colour speed is 0";
    EXPECT_FLOAT_EQ(computed.fogColor.b, 0.5f);
    // The result goes into dayTimeInfo either way; the fog switch decides whether the current fog
    // takes it over.
    EXPECT_FLOAT_EQ(level->curDayTimeInfo.fogStart, 0) << "fog off leaves the current fog";
}

TEST_F(SceneTest, WithoutVolumesTheFogFollowsTheDay)
{
    level->curDayTimeInfo.fogStart = 10;
    level->curDayTimeInfo.fogColor = { 0.2f, 0.2f, 0.2f, 1 };
    level->dayTimeInfo.fogStart = 20;
    level->dayTimeInfo.fogColor = { 0.2f, 0.2f, 0.2f, 0.5f };
    level->fogSpeed = 4;
    engine.frameTime = 1;
    client.rendSetting.fog = true;
    renderer->Collect(true);
    // Without a volume the level's own speed counts: 4 x 1 moves the start from 10 to 14 on its
    // way to 20.
    EXPECT_FLOAT_EQ(level->curDayTimeInfo.fogStart, 14);
    EXPECT_FLOAT_EQ(level->curDayTimeInfo.fogColor.a, 0.5f) << "equal colours take the target's alpha";
}

TEST_F(SceneTest, FullListsTakeNothingMore)
{
    KActor* actor = Spawn({ 0, 0, 10 });
    // AddVisibleActor does not look for duplicates, so one actor can fill the list. Keeping an
    // actor from being listed twice is up to the collection and its stamp.
    for (int32_t i = 0; i < KSceneRenderer::kActorListSize + 5; ++i)
        renderer->AddVisibleActor(actor);
    EXPECT_EQ(renderer->opaqueCount, KSceneRenderer::kActorListSize);
    KProjector* projector = Spawn<KProjector>({ 0, 10, 10 }, 1, false);
    KActor* lamp = Spawn({ 0, 20, 10 }, 1, false);
    lamp->lightRadius = 5;
    for (int32_t i = 0; i < KSceneRenderer::kListSize + 5; ++i) {
        renderer->AddVisibleActor(projector);
        renderer->AddLight(lamp);
    }
    // The extra entries are dropped without an error and the count stops at the capacity, so
    // nothing is written past the arrays.
    EXPECT_EQ(renderer->projectorCount, KSceneRenderer::kListSize);
    EXPECT_EQ(renderer->lightCount, KSceneRenderer::kListSize);

    // More fog volumes near the eye than the lists hold.
    renderer->ClearLists();
    // Each volume holds the eye, which is 10 units from the centre with a radius of 30, so both
    // fog lists overflow in the same collection.
    for (int32_t i = 0; i < KSceneRenderer::kListSize + 4; ++i)
        Fog({ -180, 0, 10 }, 30, 40);
    renderer->Collect(true);
    EXPECT_EQ(renderer->fogNearCount, KSceneRenderer::kListSize);
    EXPECT_EQ(renderer->fogInsideCount, KSceneRenderer::kListSize);
}

TEST_F(SceneTest, WithoutFrustumPlanesEverythingPasses)
{
    renderer->frustumPlanes.Empty();
    // Behind the eye, which is at x = -190, so the planes would have dropped it.
    Spawn({ -199, 0, 10 });
    renderer->Collect(true);
    EXPECT_EQ(renderer->visibleSectorCount, 16);
    EXPECT_EQ(renderer->opaqueCount, 1);
}

// ---------------------------------------------------------------------------
// The frame

TEST_F(SceneTest, TheFrameRunsThePassesInOrder)
{
    CountingController controller;
    engine.controller = &controller;
    client.rendSetting.lightAndShadow.dynLight = true;
    // Two slices are drawn while one day slice passes into the next. The sky units run for both,
    // the lens flare for the first alone.
    level->drawFromSlice = 2;
    level->drawToSlice = 3;
    // Two lamps show that the light pass runs once for each collected light and not once for all.
    for (float y : { 0.0f, 10.0f }) {
        KActor* lamp = Spawn({ 0, y, 10 }, 1, false);
        lamp->lightRadius = 5;
        lamp->lightColor = { 1, 1, 1, 1 };
    }
    renderer->Render();
    EXPECT_THAT(renderer->calls, ElementsAre("Collect(lights)", "Ambient", "Sky", "SkyUnits 2", "SkyUnits 3", "Light",
                                             "Light", "Main", "LensFlare 2"));
    EXPECT_EQ(controller.sceneHooks, 1);
    EXPECT_EQ(drawing->level, level);
    EXPECT_EQ(drawing->StackDepth(), 0);
}

TEST_F(SceneTest, UnderWaterThePerspectiveViewTakesTheUnderWaterPass)
{
    view.underWater = true;
    // With 999 as the second slice there is no second run: the calls hold SkyUnits 0 and nothing
    // for 999.
    level->drawToSlice = 999;
    client.rendSetting.water = true;
    client.rendSetting.pWater = true;
    client.drawZPath = true;
    renderer->Render();
    // The under-water pass takes the place of the ambient pass. The second collection for the
    // shader water is left out too, although both water switches are on.
    EXPECT_THAT(renderer->calls,
                ElementsAre("Collect(lights)", "DepthPrepass", "UnderWater", "Sky", "SkyUnits 0", "Main", "LensFlare 0"));

    // An orthographic view is never under water.
    view.camProjType = CPT_OrthXY;
    view.orthoZoom = 1;
    // Rebuilds the view's matrices after the change of projection. underWater stays true on
    // purpose, to show that this projection ignores it.
    view.Setup();
    renderer->calls.clear();
    renderer->Render();
    EXPECT_THAT(renderer->calls, ElementsAre("Collect(lights)", "DepthPrepass", "Ambient", "Sky", "SkyUnits 0", "Main",
                                             "LensFlare 0", "Collect"));
}

TEST_F(SceneTest, TheSunPassNeedsSunlightElseVolumeShadows)
{
    struct Case {
        bool sunShadow, useVShadow;
        KColor sun, sunSpec;
        const char* pass;
    };
    const KColor none { 0, 0, 0, 0 };
    // Light counts once some channel reaches 1 as a byte: 0.004 x 255 = 1.02 becomes 1, while
    // 0.003 x 255 = 0.765 becomes 0. The alpha channel counts as well, since it is the one set
    // here.
    const KColor faint { 0, 0, 0, 0.004f };   // one 255th and a bit: byte 1
    const KColor tooFaint { 0, 0.003f, 0, 0 };
    // The sun pass needs its switch and light in either the diffuse or the specular colour. If one
    // of these is missing, useVShadow decides between volume shadows and nothing, so the two
    // passes never share a frame.
    const Case cases[] = {
        { true, true, faint, none, "Sun" },
        { true, false, none, faint, "Sun" },
        { true, true, tooFaint, none, "VolumeShadow" },
        { true, false, none, none, nullptr },
        { false, true, faint, faint, "VolumeShadow" },
        { false, false, faint, faint, nullptr },
    };
    for (const Case& c : cases) {
        client.rendSetting.lightAndShadow.sunShadow = c.sunShadow;
        client.rendSetting.lightAndShadow.useVShadow = c.useVShadow;
        level->curDayTimeInfo.sunLightColor = c.sun;
        level->curDayTimeInfo.sunLightSpecColor = c.sunSpec;
        renderer->calls.clear();
        renderer->Render();
        std::vector<std::string> passes;
        for (const std::string& call : renderer->calls)
            if (call == "Sun" || call == "VolumeShadow")
                passes.push_back(call);
        // The whole list is compared, so a frame that ran both passes, or one of them twice, fails
        // too.
        EXPECT_EQ(passes, c.pass ? std::vector<std::string> { c.pass } : std::vector<std::string> {})
            << c.sunShadow << c.useVShadow;
    }
}

TEST_F(SceneTest, TheSkyMarksTheStencilOfEverythingDrawn)
{
    client.rendSetting.sky = true;
    renderer->Render();
    // The colour is left alone because the sky fills what the scene does not cover. The stencil
    // must start at 0, so that the marks are those of this frame.
    EXPECT_EQ(journal().Count("Clear(0x6, 0xFF000000, 1, 0)"), 1) << "depth and stencil only";
    const KRenderState& state = renderer->stateInPass;
    // Always pass, reference 1, replace: each pixel that is drawn gets a 1. The sky dome's
    // not-equal test then leaves these pixels alone.
    EXPECT_EQ(state.stencilFunc, plat::gfx::CMP_ALWAYS);
    EXPECT_EQ(state.stencilRef, 1);
    EXPECT_EQ(state.stencilPass, plat::gfx::STENCILOP_REPLACE);
    EXPECT_EQ(state.stencilFail, plat::gfx::STENCILOP_KEEP);
    EXPECT_EQ(state.stencilWriteMask, -1);
    EXPECT_EQ(state.fillMode, 1);
    EXPECT_EQ(state.view.M[3][1], view.viewMatrix.M[3][1]);
    // A 1 here copies the view depth into w, which is what makes the projection a perspective one.
    EXPECT_EQ(state.projection.M[2][3], 1);

    client.rendSetting.sky = false;
    // Drops the first frame's entries, so the count below belongs to the second frame.
    journal().Clear();
    renderer->Render();
    // Without a sky nothing fills the background, so the colour is cleared along with depth and
    // stencil.
    EXPECT_EQ(journal().Count("Clear(0x7, 0xFF000000, 1, 0)"), 1);
}

TEST_F(SceneTest, WireframeClearsToTransparentBlackAndDrawsBothSides)
{
    client.rendWire = true;
    renderer->Render();
    EXPECT_EQ(journal().Count("Clear(0x7, 0x00000000, 1, 0)"), 1);
    EXPECT_EQ(renderer->stateInPass.fillMode, 0);
    EXPECT_EQ(renderer->stateInPass.cullMode, 2);
}

TEST_F(SceneTest, ShaderWaterCollectsAgainWithoutLights)
{
    client.rendSetting.water = true;
    client.rendSetting.pWater = true;
    client.rendSetting.fog = true;
    KActor* lamp = Spawn({ 0, 0, 10 }, 1, false);
    lamp->lightRadius = 5;
    lamp->lightColor = { 1, 1, 1, 1 };
    KActor* box = Spawn({ 0, 10, 10 });
    KFogVolume* fog = Fog({ -190, 0, 0 }, 20, 40);
    fog->fogStart = 100;
    fog->speed = 1;
    engine.frameTime = 1;
    renderer->Render();
    EXPECT_EQ(renderer->calls.back(), "Collect");
    EXPECT_EQ(renderer->lightCount, 0);
    // The box appears once, although it was collected twice, because the lists are emptied between
    // the two collections.
    EXPECT_THAT(Opaque(), ElementsAre(box));
    // The speed of 1 and the frame time of 1 give one unit per collection, so a 2 after a single
    // frame shows that two collections ran.
    EXPECT_FLOAT_EQ(level->curDayTimeInfo.fogStart, 2) << "both collections blend the fog";
}

TEST_F(SceneTest, TheFrameFillsTheStatistics)
{
    Spawn({ 0, 0, 10 });
    Spawn({ 0, 10, 10 })->transparency = 0.5f;
    Wall();
    // The cycle counters are set to zero so that the comparison at the end covers this frame
    // alone.
    TheStats->visCheckcycles = 0;
    TheStats->levelRenderCycles = 0;
    // A leftover from an earlier frame. The 0 expected below shows that Render resets the count
    // before it fills the statistics.
    renderer->materialCount = 7;
    renderer->Render();
    EXPECT_EQ(TheStats->validZoneNum, 16);
    EXPECT_EQ(TheStats->visZoneNum, 14);
    EXPECT_EQ(TheStats->visTerrainNum, renderer->visibleTileCount);
    EXPECT_EQ(TheStats->visOpaqueActorNum, 0) << "behind the wall";
    EXPECT_EQ(TheStats->visTransActorNum, 0);
    EXPECT_EQ(TheStats->visAntiportalNum, 1);
    EXPECT_EQ(TheStats->visMtlNum, 0);
    EXPECT_GE(TheStats->visCheckcycles, 0);
    // The visibility check is a part of the frame, so the frame's cycles cannot be fewer.
    EXPECT_GE(TheStats->levelRenderCycles, TheStats->visCheckcycles);
}

TEST_F(SceneTest, TheClientsScenePassRendersThroughTheRenderer)
{
    // RegisterRenderClasses installs hooks that are shared by the whole program. They are saved
    // here and put back before the checks, so later tests find them as they were.
    const KSceneHooks previous = GetSceneHooks();
    RegisterRenderClasses();
    CountingController controller;
    engine.controller = &controller;
    // The client makes its own view for this pass, so the depth range and the field of view come
    // from here and not from the fixture's view.
    client.zMin = 1;
    client.zMax = 1000;
    client.fov = 90;
    // Cleared first, so that the 16 below can only come from a frame drawn through the client's
    // hook.
    TheStats->validZoneNum = 0;
    client.RenderScene(drawing);
    SetSceneHooks(previous);
    EXPECT_EQ(controller.sceneHooks, 1);
    EXPECT_EQ(TheStats->validZoneNum, 16);
    EXPECT_EQ(drawing->level, level);
    EXPECT_EQ(journal().Count("Clear(0x7, 0xFF000000, 1, 0)"), 1);
}

TEST_F(SceneTest, TheEyeIsUnderWaterOnlyBelowTheWaterOfALoadedSector)
{
    const KSceneHooks previous = GetSceneHooks();
    RegisterRenderClasses();
    // The function is reached through the registered hooks. The pointer is kept and the old hooks
    // go back at once, so a failing check below cannot leave them changed.
    const auto isUnderWater = GetSceneHooks().isUnderWater;
    SetSceneHooks(previous);
    ASSERT_NE(isUnderWater, nullptr);

    struct Case {
        const char* what;
        bool hasWater;
        bool active;
        float eyeZ;
        bool underWater;
    };
    const Case cases[] = {
        { "below the surface", true, true, 5, true },
        { "on the surface", true, true, 10, false },
        { "above the surface", true, true, 15, false },
        { "no water", false, true, 5, false },
        { "sector not loaded", true, false, 5, false },
    };
    KTerrainSector* sector = level->GetSectorAt({ 50, 50, 0 });
    for (const Case& c : cases) {
        sector->tile.hasWater = c.hasWater;
        // The eye must be strictly lower than this height: 5 is under water, while 10, exactly on
        // the surface, is not.
        sector->tile.waterHeight = 10;
        // Water in a sector that is not active does not count, even with the eye below its
        // surface.
        sector->isActive = c.active;
        EXPECT_EQ(isUnderWater(level, { 50, 50, c.eyeZ }), c.underWater) << c.what;
    }
    // A null level is a valid question and means no water.
    EXPECT_FALSE(isUnderWater(nullptr, { 50, 50, 5 }));
}

} // namespace
