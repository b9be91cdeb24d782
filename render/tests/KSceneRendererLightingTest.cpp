// The scene renderer's lighting and shadow passes on the null graphics layer:
// a drawing interface that writes down what the passes ask of it (meshes,
// tiles, volumes, stencil clears and the darkening) with the lights and
// the stencil test of each draw.
#include "KSceneRenderer.h"

#include "KActor.h"
#include "KLevel.h"
#include "KPackage.h"
#include "KParticleSys.h"
#include "KStats.h"
#include "KTerrainSector.h"
#include "MeshDrawingTesting.h"
#include "SceneTesting.h"

#include <gmock/gmock.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

using namespace plat::gfx;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Checks the scene renderer's lighting passes by reading back the draws they ask for. The
// recording drawing turns the calls it overrides into short text lines, and the fixture installs
// it under a real renderer and a small level. A test places actors, calls Collect to gather what
// is visible and empty the log, runs a pass, and compares the lines, whose order is the order of
// drawing. State that is not overridden still goes through the base class, so the stencil test in
// force can be read when a line is written. Spy subclasses keep the whole render state of a draw
// where text is not enough.
class LightingRecordingDrawing : public KD3DProgramRenderInterface {
public:
    using KD3DProgramRenderInterface::KD3DProgramRenderInterface;

    void DrawStaticMesh(KStaticMesh* mesh, const KArray<KMaterial*>* skins, const KSceneLightList& lights,
                        uint8_t flag) override
    {
        // A line reads mesh, first light, second light, flag, stencil test: "near sun - 1 where
        // 128" is the mesh "near" lit by the sun alone, with flag 1. std::to_string widens the
        // uint8_t to an int, so the flag prints as a digit and not as a character.
        Write(Name(mesh) + " " + Light(LightAt(lights, 0)) + " " + Light(LightAt(lights, 1)) + " " + std::to_string(flag)
              + Stencil());
    }
    void DrawParticle(KParticleSysInstance* instance, KVector axisA, KVector axisB, const KArray<SceneLight*>& lights,
                      bool distortionPass) override
    {
        Write("particles " + Light(LightAt(lights, 0)));
    }
    void DrawTerrain(KTerrainTile* tile, const SceneLight* light1, const SceneLight* light2, int32_t lodIndex) override
    {
        Write("tile " + Light(light1) + " " + Light(light2) + Stencil());
    }
    void BeginShadowVolumes() override { Write("volumes"); }
    void EndShadowVolumes() override { Write("end volumes"); }
    // The last of the four numbers tells the kinds of light apart. The sun gives a direction and
    // 0, as in (1, 0, 0, 0); a lamp gives its position and radius, as in (50, 50, 10, 30). The
    // pose and the wireframe flag are not written down.
    void DrawShadowVolumes(KGeom* geometry, KSkelMeshInstance* pose, const float light[4], bool wireFrame) override
    {
        char text[96];
        // Adding 0 turns -0 into 0; rounding hides the sine table's last bit.
        auto shown = [](float v) { return std::round(v * 1000) / 1000 + 0.0f; };
        std::snprintf(text, sizeof(text), " (%g, %g, %g, %g)", shown(light[0]), shown(light[1]), shown(light[2]),
                      shown(light[3]));
        Write("shadow " + Name(geometry) + text);
    }
    void Clear(bool target, float r, float g, float b, float a, bool depth, float z, bool stencil,
               uint32_t stencilValue) override
    {
        // Just the clears of the stencil alone are logged, since those prepare a shadow or light
        // pass; a clear that also touches colour or depth leaves no line. Either kind is passed on
        // to the base class, so the journal of the graphics layer sees it too.
        if (stencil && !target && !depth)
            Write("stencil " + std::to_string(stencilValue));
        KD3DProgramRenderInterface::Clear(target, r, g, b, a, depth, z, stencil, stencilValue);
    }
    void DrawScreenTriangles(const KScreenTriangleVertex* vertices, int32_t count, KTextureBase* texture,
                             bool programFlag) override
    {
        char text[64];
        // The alpha is read from the first vertex and stands for the whole draw, so there must be
        // at least one vertex. A count of 6 is two separate triangles, enough for one rectangle.
        std::snprintf(text, sizeof(text), "darken %d alpha %g", count, vertices[0].a);
        Write(text + Stencil());
    }
    void DrawStaticMeshGeometry(KStaticMesh* mesh) override { Write("depth " + Name(mesh)); }

    // The count comes first because operator[] would insert an empty name for an unknown mesh. A
    // null geometry also ends as "?" unless it has been given a name.
    std::string Name(KGeom* geometry) { return names.count(geometry) ? names[geometry] : "?"; }
    std::string Light(const SceneLight* light) const
    {
        // Lights are told apart by address, not by content: the four named ones are members of the
        // renderer, and any other record, such as that of a lamp, reads "light". A missing light
        // reads "-".
        if (!light)
            return "-";
        for (const auto& [record, name] : lightNames)
            if (record == light)
                return name;
        return "light";
    }
    void SetBlendSubtract(bool subtract) override
    {
        // Kept here so that Stencil can tell adding from taking away; the call still goes on to
        // the base class.
        subtracting = subtract;
        KD3DProgramRenderInterface::SetBlendSubtract(subtract);
    }
    std::string Stencil() const
    {
        // The 128 in the text is fixed and the reference value is not read here;
        // TheSunPassBlendsAddedWithoutDepthWrites checks it. Any other comparison adds no "where",
        // so an empty suffix means that neither of these two tests was set.
        const std::string away = subtracting ? " taken away" : "";
        if (state.stencilFunc == CMP_EQUAL)
            return " where 128" + away;
        if (state.stencilFunc == CMP_NOTEQUAL)
            return " where not 128" + away;
        return away;
    }
    void Write(const std::string& line) { log.push_back(line); }

    // Filled by Place and by tests that make meshes themselves. The keys are bare pointers, used
    // for lookup and not for ownership.
    std::map<KGeom*, std::string> names;
    std::vector<std::pair<const SceneLight*, std::string>> lightNames;
    std::vector<std::string> log;
    bool subtracting { false };
};

// A 4 x 4 level of 100-unit sectors (x and y from -200 to 200), seen from
// (-190, 0, 10) along +x; the two sectors beside the eye lie outside the
// view, so 14 tiles are visible.
class LightingTest : public MeshDrawingTest {
protected:
    void SetUp() override
    {
        MeshDrawingTest::SetUp();
        // The recorder has to be in place before the renderer is built, because the renderer is
        // handed the drawing in its constructor and keeps it.
        recorder = ReplaceDrawing<LightingRecordingDrawing>();
        level = Make<KLevel>("KLEVEL", &levelPackage);
        ASSERT_TRUE(StartSceneLevel(*level, client));
        engine.level = level;
        RenderSetting& settings = client.rendSetting;
        settings.actor = true;
        settings.terrain = true;
        settings.staticMesh = true;
        settings.skelMesh = true;
        settings.particle = true;
        view.location = { -190, 0, 10 };
        SetupView(view, 64, 64);
        renderer = std::make_unique<KSceneRenderer>(level, &client, &view, drawing);
        // These are addresses inside the renderer, so the names can be given only once it exists,
        // and they hold for as long as it does.
        recorder->lightNames = { { &renderer->sunLight, "sun" },
                                 { &renderer->auxLight, "aux" },
                                 { &renderer->waterSunLight, "water sun" },
                                 { &renderer->waterAuxLight, "water aux" } };
    }
    void TearDown() override
    {
        // The renderer goes first, while the level, the client and the drawing it was given are
        // still there.
        renderer.reset();
        engine.level = nullptr;
        MeshDrawingTest::TearDown();
    }

    // An actor with a static mesh of its own name that casts shadows; a
    // package actor when `inPackage`, else one spawned at run time.
    KActor* Place(const char* name, KVector at, bool inPackage = false, float radius = 1)
    {
        // The outer package is what separates the two kinds of actor: the passes use the SActor
        // radii for one made in a package and the DActor radii for one made without.
        KActor* actor = Make<KActor>(nullptr, inPackage ? &package : nullptr);
        actor->location = at;
        actor->scale = { 1, 1, 1 };
        actor->useBCylinder = true;
        actor->bcRadius = radius;
        actor->bcHeight = radius;
        KStaticMesh* mesh = MakeStaticMesh();
        // Each actor gets a new mesh, so a name in the log points to one actor even when a test
        // places several.
        recorder->names[mesh] = name;
        actor->geom = mesh;
        actor->castShadow = true;
        // EXPECT and not ASSERT, because an ASSERT returns without a value and does not compile in
        // a function that returns a pointer.
        EXPECT_TRUE(level->RegisterActor(actor, true));
        return actor;
    }
    KActor* Lamp(KVector at, float radius)
    {
        // Placed like any other actor and then stripped of its mesh, so the lamp draws nothing
        // itself and a log line can come only from what it lights. The caller still chooses what
        // it lights through lightDynActors and lightTerrain.
        KActor* lamp = Place("lamp", at);
        lamp->geom = nullptr;
        lamp->lightRadius = radius;
        lamp->lightColor = { 1, 1, 1, 1 };
        return lamp;
    }
    void Collect()
    {
        // The lists are emptied first so that a second Collect in the same test does not add to
        // the first. The log is emptied last, so what follows holds just the lines of the pass
        // under test.
        renderer->ClearLists();
        renderer->frustumPlanes = view.GetFrustumPlanes();
        renderer->Collect(true);
        recorder->log.clear();
    }
    std::vector<std::string> Lines(const std::string& prefix) const
    {
        std::vector<std::string> out;
        // rfind with position 0 matches at the start of the line and nowhere else: "near" finds
        // "near sun - 1" but not "shadow near (1, 0, 0, 0)", and "volumes" does not find "end
        // volumes".
        for (const std::string& line : recorder->log)
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line);
        return out;
    }
    // The recording drawing replaced by one of a test's own class, with the
    // names known so far.
    template <class T>
    T* Replace()
    {
        // Both are copied before the replacement, since the old recorder may not outlive it. The
        // light addresses stay right because the renderer itself is kept.
        auto names = recorder->names;
        auto lightNames = recorder->lightNames;
        T* made = ReplaceDrawing<T>();
        made->names = names;
        made->lightNames = lightNames;
        recorder = made;
        // The renderer still points at the drawing it was built with and has to be turned to the
        // new one, or its draws would miss the spy.
        renderer->drawing = made;
        return made;
    }
    int32_t Count(const std::string& prefix) const { return int32_t(Lines(prefix).size()); }
    LightAndShadow& Shadows() { return client.rendSetting.lightAndShadow; }

    KPackage levelPackage { "lvl" };
    KPackage package { "pkg" };
    KLevel* level { nullptr };
    KSceneView view;
    std::unique_ptr<KSceneRenderer> renderer;
    // The same object as the fixture's drawing, held by its own type so that tests can reach the
    // log and the names.
    LightingRecordingDrawing* recorder { nullptr };
};

// ---------------------------------------------------------------------------
// DrawActor and DrawActorShadow

TEST_F(LightingTest, DrawActorSkipsLostHiddenAndSwitchedOffGeometry)
{
    struct Case {
        const char* why;
        void (*change)(KActor&, RenderSetting&);
    };
    const Case cases[] = {
        { "file lost", [](KActor& a, RenderSetting&) { a.geom->fileLost = true; } },
        { "hidden", [](KActor& a, RenderSetting&) { a._isHide = true; } },
        { "static meshes off", [](KActor&, RenderSetting& s) { s.staticMesh = false; } },
        { "no geometry", [](KActor& a, RenderSetting&) { a.geom = nullptr; } },
    };
    for (const Case& c : cases) {
        KActor* actor = Place("box", { 0, 0, 10 });
        // The settings are shared by the cases and so are put back after each; the actor is new
        // each time, so a change to it needs no undoing.
        RenderSetting saved = client.rendSetting;
        c.change(*actor, client.rendSetting);
        recorder->log.clear();
        renderer->DrawActor(actor, &renderer->sunLight, nullptr, true);
        EXPECT_THAT(recorder->log, IsEmpty()) << c.why;
        client.rendSetting = saved;
    }
}

TEST_F(LightingTest, DrawActorHandsBothLightsToTheMeshAndCountsItsMaterialsAndTriangles)
{
    KActor* actor = Place("box", { 0, 0, 10 });
    // The entries are null on purpose: an empty slot counts as a material too. Each draw adds 2
    // materials and 2 triangles, which makes 4 of each after the two draws below.
    actor->geom->AsStaticMesh()->skins.Push(nullptr);
    actor->geom->AsStaticMesh()->skins.Push(nullptr);
    actor->worldMatrix.M[3][0] = 7;
    renderer->DrawActor(actor, &renderer->sunLight, &renderer->auxLight, true);
    renderer->DrawActor(actor, nullptr, &renderer->auxLight, false);
    EXPECT_THAT(recorder->log, ElementsAre("box sun aux 1", "box - aux 0"));
    EXPECT_EQ(drawing->GetRenderState().world.M[3][0], 7);
    EXPECT_EQ(renderer->materialCount, 4);
    EXPECT_EQ(renderer->triangleCount, 4);
}

TEST_F(LightingTest, AShadowNeedsCastShadowAndAnEyeWithinTheCastRadius)
{
    Shadows().shdCastRadDActor = 50;
    Shadows().shdCastRadSActor = 100;
    const float sun[4] { 0, 0, -1, 0 };
    struct Case {
        const char* name;
        KVector at;
        bool inPackage, castShadow;
        bool casts;
    };
    // The eye is at x = -190; bounding radius 1.
    const Case cases[] = {
        { "near dynamic", { -150, 0, 10 }, false, true, true },
        { "far dynamic", { -130, 0, 10 }, false, true, false },
        { "at the edge", { -139, 0, 10 }, false, true, true },
        { "far package", { -130, 0, 10 }, true, true, true },
        { "no castShadow", { -150, 0, 10 }, false, false, false },
    };
    for (const Case& c : cases) {
        KActor* actor = Place(c.name, c.at, c.inPackage);
        actor->castShadow = c.castShadow;
        recorder->log.clear();
        renderer->DrawActorShadow(actor, sun);
        EXPECT_EQ(recorder->log.size(), c.casts ? 1u : 0u) << c.name;
    }
    // This actor stands 1 unit from the eye, so its own size alone would bring it into reach. That
    // nothing is cast shows that 0 switches the shadows off and is not just a very short distance.
    Shadows().shdCastRadSActor = 0;
    recorder->log.clear();
    renderer->DrawActorShadow(Place("package", { -189, 0, 10 }, true), sun);
    EXPECT_THAT(recorder->log, IsEmpty()) << "a cast radius of 0 casts nothing";
}

// ---------------------------------------------------------------------------
// Ambient and sun passes

TEST_F(LightingTest, WithoutSunShadowsTheAmbientPassGivesEveryoneTheSun)
{
    Place("dynamic", { 0, 0, 10 });
    Place("package", { 0, 20, 10 }, true);
    Collect();
    renderer->RenderAmbientPass();
    EXPECT_THAT(Lines("dynamic"), ElementsAre("dynamic sun aux 1"));
    EXPECT_THAT(Lines("package"), ElementsAre("package sun aux 1"));
    EXPECT_EQ(Count("tile sun aux"), 14);

    // With volume shadows the dynamic actors wait for their own pass.
    Shadows().useVShadow = true;
    Collect();
    renderer->RenderAmbientPass();
    EXPECT_THAT(Lines("dynamic"), IsEmpty());
    EXPECT_THAT(Lines("package"), ElementsAre("package sun aux 1"));
    // Whatever state a pass pushes it must pop again, or its settings would leak into the next
    // pass.
    EXPECT_EQ(drawing->StackDepth(), 0);
}

// Near actors take the sun only through the stencil. Near tiles do so on a
// target that clamps at 1; on the float scene copy of the post-processing
// they take it in the ambient pass and the sun pass takes it away again
// where shadowed. With a black sun there is no sun pass: they go without.
TEST_F(LightingTest, NearReceiversTakeTheSunThroughTheStencil)
{
    Shadows().sunShadow = true;
    Shadows().sunShdRecvRadDActor = 60;
    // The sectors centred at (-150, 50) and (-150, -50) are about 65 from the eye, within 50 plus
    // half their diagonal of 70.7. The next ones, at (-50, 50) and (-50, -50), are about 149 away.
    // So 2 of the 14 tiles are near and 12 are far.
    Shadows().sunShdRecvRadTerr = 50;
    Shadows().shdCastRadDActor = 1000;
    Place("near", { -150, 0, 10 });
    Place("far", { 0, 0, 10 });
    const KColor white { 0.5f, 0.5f, 0.5f, 1 };
    const struct {
        bool postProcessing;
        KColor sun;
        int32_t tilesWithTheSun;
        const char* nearTile;
    } cases[] { { false, white, 12, "tile sun - where 128" },
                { true, white, 14, "tile sun - where not 128 taken away" },
                { true, { 0, 0, 0, 0 }, 12, nullptr } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tilesWithTheSun);
        client.rendSetting.imgSetting.enable = c.postProcessing;
        level->curDayTimeInfo.sunLightColor = c.sun;
        // With no specular part in any case, the sun's colour alone decides whether it counts as
        // black.
        level->curDayTimeInfo.sunLightSpecColor = { 0, 0, 0, 0 };
        recorder->log.clear();
        renderer->ClearLists();
        Collect();
        renderer->RenderAmbientPass();
        EXPECT_THAT(Lines("near"), ElementsAre("near - aux 1"));
        EXPECT_THAT(Lines("far"), ElementsAre("far sun aux 1"));
        // The two tiles beside the eye lie within half their diagonal + 50.
        EXPECT_EQ(Count("tile sun aux"), c.tilesWithTheSun);
        EXPECT_EQ(Count("tile - aux"), 14 - c.tilesWithTheSun);
        // The black sun has no near tile line to expect, so its case ends with the ambient pass.
        if (!c.nearTile)
            continue;
        recorder->log.clear();
        renderer->RenderSunPass();
        // The order matters: the stencil is set to 128 and the volumes are drawn before any
        // receiver tests it. "far" casts although it does not receive here, since the cast radius
        // is 1000. The tile line comes twice, once for each near tile.
        EXPECT_THAT(recorder->log, ElementsAre("stencil 128", "volumes", "shadow near (1, 0, 0, 0)",
                                               "shadow far (1, 0, 0, 0)", "end volumes", c.nearTile, c.nearTile,
                                               "near sun - 1 where 128"));
        EXPECT_FALSE(recorder->subtracting) << "blending adds again after the tiles";
        EXPECT_EQ(drawing->StackDepth(), 0);
    }
}

TEST_F(LightingTest, AReceiverRadiusOfZeroMakesEverythingFar)
{
    Shadows().sunShadow = true;
    Shadows().shdCastRadDActor = 1000;
    Place("near", { -185, 0, 10 });
    Collect();
    renderer->RenderAmbientPass();
    EXPECT_THAT(Lines("near"), ElementsAre("near sun aux 1"));
    // The nearest tiles are about 65 from the eye, less than half their diagonal, so a plain
    // distance test with radius 0 would still call them near. All 14 taking the sun here shows
    // that 0 is a case of its own.
    EXPECT_EQ(Count("tile sun aux"), 14);
    recorder->log.clear();
    renderer->RenderSunPass();
    EXPECT_EQ(Count("tile"), 0);
    EXPECT_THAT(Lines("near"), IsEmpty());
    EXPECT_EQ(Count("shadow"), 1) << "far receivers still cast";
}

TEST_F(LightingTest, TheSunPassAddsLightWhereTheStencilKept128)
{
    Shadows().sunShadow = true;
    Shadows().sunShdRecvRadSActor = 500;
    Shadows().shdCastRadSActor = 500;
    KActor* baked = Place("baked", { 0, 0, 10 }, true);
    // Both actors are package actors well within the radii of 500, so the light map is what sets
    // this one apart from "box".
    baked->geom->useLightMap = true;
    Place("box", { 0, 20, 10 }, true);
    // A yaw of 16384 is a quarter turn, which takes the sun's direction from +x to +y; hence (0,
    // 1, 0, 0) in the shadow line.
    level->curDayTimeInfo.sunLightRot = { 0, 16384, 0 };
    Collect();
    renderer->RenderSunPass();
    EXPECT_THAT(Lines("shadow"), ElementsAre("shadow box (0, 1, 0, 0)")) << "a baked mesh casts nothing";
    EXPECT_THAT(Lines("baked"), IsEmpty()) << "and is not lit by the sun";
    EXPECT_THAT(Lines("box"), ElementsAre("box sun - 1 where 128"));
}

TEST_F(LightingTest, TheSunPassBlendsAddedWithoutDepthWrites)
{
    Shadows().sunShadow = true;
    Shadows().sunShdRecvRadDActor = 500;
    // Copies the render state at the moment of the draw, because the pass restores it before it
    // returns and a look afterwards would come too late. It does not call the recording version,
    // so the mesh leaves no line.
    struct StateSpy : LightingRecordingDrawing {
        using LightingRecordingDrawing::LightingRecordingDrawing;
        void DrawStaticMesh(KStaticMesh* mesh, const KArray<KMaterial*>* skins, const KSceneLightList& lights,
                            uint8_t flag) override
        {
            seen = state;
        }
        KRenderState seen {};
    };
    StateSpy* spy = Replace<StateSpy>();
    Place("box", { 0, 0, 10 });
    Collect();
    renderer->RenderSunPass();
    EXPECT_TRUE(spy->seen.blendEnable);
    // One times the source plus one times the target: the sun is added to what is already in the
    // picture.
    EXPECT_EQ(spy->seen.srcBlend, BLEND_ONE);
    EXPECT_EQ(spy->seen.destBlend, BLEND_ONE);
    EXPECT_TRUE(spy->seen.depthTest);
    EXPECT_FALSE(spy->seen.depthWrite);
    EXPECT_EQ(spy->seen.stencilRef, 128);
    EXPECT_EQ(spy->seen.stencilMask, 0x0FFFFFFF);
    EXPECT_EQ(spy->seen.alphaRef, 1);
    EXPECT_EQ(spy->seen.ambientColor.r, 0) << "the sun pass adds no ambient";
}

// ---------------------------------------------------------------------------
// Volume shadows

TEST_F(LightingTest, VolumeShadowsComeFromDynamicActorsDrawnAfterTheDarkening)
{
    Shadows().useVShadow = true;
    Shadows().shdCastRadDActor = 1000;
    Shadows().shdCastRadSActor = 1000;
    Place("unit", { 0, 0, 10 });
    Place("house", { 0, 20, 10 }, true);
    Collect();
    renderer->RenderVolumeShadowPass();
    // The actor is drawn after the darkening and without a stencil test, so it does not get
    // darkened by its own volume. "house" is within its cast radius but casts nothing here, as a
    // package actor.
    EXPECT_THAT(recorder->log, ElementsAre("stencil 128", "volumes", "shadow unit (1, 0, 0, 0)", "end volumes",
                                           "darken 6 alpha 0.5 where not 128", "unit sun aux 1"));
    EXPECT_EQ(drawing->StackDepth(), 0);

    // With actors switched off there is nothing to cast, and the pass leaves out the stencil clear
    // and the darkening as well.
    client.rendSetting.actor = false;
    Collect();
    renderer->RenderVolumeShadowPass();
    EXPECT_THAT(recorder->log, IsEmpty());
}

TEST_F(LightingTest, ABlackSunSkipsTheSunPassForVolumeShadows)
{
    Shadows().sunShadow = true;
    Shadows().useVShadow = true;
    Shadows().sunShdRecvRadDActor = 500;
    Shadows().shdCastRadDActor = 500;
    Place("unit", { 0, 0, 10 });
    // Not quite zero on purpose: 0.003 is less than one step of an 8-bit channel (1/255, about
    // 0.0039), and it must still count as black.
    level->curDayTimeInfo.sunLightColor = { 0.003f, 0, 0, 0 };
    level->curDayTimeInfo.sunLightSpecColor = { 0, 0, 0, 0 };
    renderer->Render();
    EXPECT_EQ(Count("darken"), 1);
    EXPECT_EQ(Count("unit sun - 1 where 128"), 0);

    level->curDayTimeInfo.sunLightColor = { 0.5f, 0, 0, 0 };
    recorder->log.clear();
    // Render is called without Collect in this test, so the lists left by the first frame are
    // emptied by hand before the second.
    renderer->ClearLists();
    renderer->Render();
    EXPECT_EQ(Count("darken"), 0);
    EXPECT_EQ(Count("unit sun - 1 where 128"), 1);
}

// ---------------------------------------------------------------------------
// Point lights

TEST_F(LightingTest, TheLightFilterFollowsTheLightsActorList)
{
    KActor* lamp = Place("lamp", { 0, 0, 10 });
    KActor* listed = Place("listed", { 0, 0, 10 }, true);
    KActor* other = Place("other", { 0, 0, 10 }, true);
    KActor* dynamic = Place("dynamic", { 0, 0, 10 });
    KActor* translucent = Place("glass", { 0, 0, 10 }, true);
    translucent->transparency = 0.5f;
    KActor* particles = Place("fire", { 0, 0, 10 }, true);
    particles->geom = Make<KParticleSys>();
    KActor* unseen = Place("unseen", { 0, 0, 10 }, true);
    // "unseen" is left out, which is the one thing that makes the filter skip it in the last case.
    for (KActor* a : { listed, other, dynamic, translucent, particles })
        a->renderedThisFrame = 1;
    lamp->lightActors.Push(listed);
    // Built once, before the cases change the lamp's flags, so Skip has to read them from the lamp
    // at each call and not keep copies.
    KLightFilter filter(lamp);

    struct Case {
        bool include, dynActors;
        KActor* actor;
        bool skipped;
    };
    // With includeLightActors off the list names the actors left out, so "listed" is skipped and
    // "other" is lit; switched on, it turns round. The dynamic actor is not in the list and
    // follows lightDynActors.
    const Case cases[] = {
        { false, false, listed, true },  { false, false, other, false },  { true, false, listed, false },
        { true, false, other, true },    { false, false, dynamic, true }, { false, true, dynamic, false },
        { true, true, translucent, true }, { true, true, particles, true }, { false, true, unseen, true },
    };
    for (const Case& c : cases) {
        lamp->includeLightActors = c.include;
        lamp->lightDynActors = c.dynActors;
        EXPECT_EQ(filter.Skip(c.actor), c.skipped) << recorder->Name(c.actor->geom) << c.include << c.dynActors;
    }
}

TEST_F(LightingTest, APointLightLightsTilesOnlyWithLightTerrainAndAddsChildren)
{
    Shadows().dynLightShadow = true;
    Shadows().shdCastRadDActor = 1000;
    // The box is 10 units from the lamp, inside its radius of 30, while "away" is more than 200
    // off and must not show up in the log.
    KActor* lamp = Lamp({ 50, 50, 10 }, 30);
    lamp->lightDynActors = true;
    KActor* box = Place("box", { 50, 60, 10 });
    // The child is not registered with the level, so the passes can reach it only through its
    // parent's children. It needs castShadow of its own to appear among the volumes.
    KActor* child = Make<KActor>();
    child->geom = MakeStaticMesh();
    recorder->names[child->geom] = "child";
    child->castShadow = true;
    box->children.Push(child);
    Place("away", { 150, -150, 10 });
    Collect();
    ASSERT_EQ(renderer->lightCount, 1);

    renderer->RenderLightPass(renderer->lights[0]);
    EXPECT_THAT(recorder->log,
                ElementsAre("stencil 128", "volumes", "shadow box (50, 50, 10, 30)", "shadow child (50, 50, 10, 30)",
                            "end volumes", "box light - 1 where 128", "child light - 1 where 128"));

    // The lamp stands in the middle of the sector that spans 0 to 100 on both axes. Its radius of
    // 30 does not reach the edges 50 away, so one tile is lit.
    lamp->lightTerrain = true;
    recorder->log.clear();
    renderer->RenderLightPass(renderer->lights[0]);
    EXPECT_EQ(Count("tile light - where 128"), 1) << "the lamp reaches one visible tile";
    lamp->lightTerrain = false;
    recorder->log.clear();
    renderer->RenderLightPass(renderer->lights[0]);
    EXPECT_EQ(Count("tile"), 0) << "the previous light's tiles are not kept";
    EXPECT_EQ(drawing->StackDepth(), 0);
}

// Without dynLightShadow no volume pass clears the stencil; the light must
// still show, so the stencil is set to 128 first rather than left with
// whatever the sky or the sun's volumes wrote.
TEST_F(LightingTest, ALightWithoutShadowsClearsTheStencilBeforeLighting)
{
    KActor* lamp = Lamp({ 50, 50, 10 }, 30);
    lamp->lightDynActors = true;
    Place("box", { 50, 60, 10 });
    Collect();
    for (bool actors : { true, false }) {
        client.rendSetting.actor = actors;
        // The journal is emptied for each round, so the count of 1 below belongs to this pass
        // alone.
        graphics->journal->Clear();
        recorder->log.clear();
        renderer->RenderLightPass(renderer->lights[0]);
        EXPECT_THAT(Lines("volumes"), IsEmpty());
        ASSERT_FALSE(recorder->log.empty());
        // Being first in the log is the point: a clear that came after the box was drawn would be
        // too late for its stencil test.
        EXPECT_EQ(recorder->log[0], "stencil 128");
        EXPECT_EQ(graphics->journal->Count("Clear(0x4, 0x00000000, 0, 128)"), 1);
        if (actors) {
            EXPECT_THAT(Lines("box"), ElementsAre("box light - 1 where 128"));
        }
    }
}

// ---------------------------------------------------------------------------
// Under water and the depth pre-pass

TEST_F(LightingTest, UnderWaterEverythingTakesTheWaterLightsAndFog)
{
    level->waterFogStart = 5;
    level->waterFogEnd = 50;
    level->waterFogColor = { 0, 0.25f, 0.5f, 1 };
    level->waterAmbientColor = { 0.25f, 0.25f, 0.25f, 1 };
    level->waterSunLightRot = { -16384, 0, 0 };
    client.rendSetting.fog = true;
    KActor* box = Place("box", { 0, 0, 10 });
    box->glow = { 0.5f, 0, 0, 0 };
    // Unlike StateSpy this one also calls the recording version, since the test reads both the
    // state and the line of the box.
    struct FogSpy : LightingRecordingDrawing {
        using LightingRecordingDrawing::LightingRecordingDrawing;
        void DrawStaticMesh(KStaticMesh* mesh, const KArray<KMaterial*>* skins, const KSceneLightList& lights,
                            uint8_t flag) override
        {
            seen = state;
            LightingRecordingDrawing::DrawStaticMesh(mesh, skins, lights, flag);
        }
        KRenderState seen {};
    };
    FogSpy* spy = Replace<FogSpy>();
    Collect();
    renderer->RenderUnderWaterPass();
    EXPECT_THAT(Lines("box"), ElementsAre("box water sun water aux 1"));
    EXPECT_EQ(Count("tile water sun water aux"), 14);
    EXPECT_TRUE(spy->seen.fogEnable);
    EXPECT_EQ(spy->seen.fogEnd, 50);
    // 0.25 + 0.5 is exact in binary floating point, so an equality test is enough; the direction
    // below comes from an angle and needs a tolerance.
    EXPECT_EQ(spy->seen.ambientColor.r, 0.75f) << "water ambient + glow";
    EXPECT_NEAR(renderer->waterSunLight.direction.z, 1, 1e-6) << "pitched down by -16384: up";
    EXPECT_EQ(drawing->StackDepth(), 0);
}

TEST_F(LightingTest, TheDepthPrepassDrawsOnlyLargeStaticMeshesWithoutColour)
{
    // The limit is compared with the radius of the mesh's own sphere and has to be exceeded: 3 is
    // drawn, while 2, equal to the limit, is not.
    client.minVolumeZPath = 2;
    KActor* big = Place("big", { 0, 0, 10 });
    big->geom->bSphere.radius = 3;
    KActor* small = Place("small", { 0, 20, 10 });
    small->geom->bSphere.radius = 2;
    Collect();
    renderer->RenderDepthPrepass();
    EXPECT_THAT(recorder->log, ElementsAre("depth big"));
    EXPECT_EQ(graphics->journal->Count("SetRenderState(168, 0)"), 1);
    EXPECT_EQ(drawing->StackDepth(), 0);
}

} // namespace
