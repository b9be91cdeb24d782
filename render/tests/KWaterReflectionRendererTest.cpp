// The water pass of the scene renderer and the water reflection renderer on
// the null graphics layer: the choice of the water sector, the reduced and
// mirrored views, the reflection targets and their clip plane, and what the
// reflection draws.
#include "KWaterReflectionRenderer.h"

#include "DrawingTesting.h"
#include "KActor.h"
#include "KD3DResource.h"
#include "KGeometryClasses.h"
#include "KLevel.h"
#include "KPackage.h"
#include "KParticleSys.h"
#include "KSkelMesh.h"
#include "KTerrainSector.h"
#include "KWorldClasses.h"
#include "SceneTesting.h"

#include <gmock/gmock.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;

// The drawing object with its water draws, targets and clears recorded.
class ReflectionRecordingDrawing : public KD3DProgramRenderInterface {
public:
    using KD3DProgramRenderInterface::KD3DProgramRenderInterface;

    // Keeps what one water draw was asked for. The matrix is held by value, so a test can compare
    // it after the pass has ended; of the vertices just the count is kept.
    struct Surface {
        int32_t count;
        KTextureBase* water;
        KTextureBase* bump;
        KMatrix matrix;
    };
    // A snapshot of the drawing state at the moment of a clear. The pass restores its state before
    // it returns, so the target and clip plane in force while the reflection was rendered can't be
    // read afterwards.
    struct ClearCall {
        bool target;
        KColor color;
        KTextureBase* renderTarget;
        bool clipPlaneEnable;
        std::array<float, 4> clipPlane;
    };

    void drawWaterSurf(const WaterVertex* vertices, int32_t count, KTextureBase* water, KTextureBase* bump,
                       const KMatrix& matrix) override
    {
        surfaces.push_back({ count, water, bump, matrix });
        KD3DProgramRenderInterface::drawWaterSurf(vertices, count, water, bump, matrix);
    }
    // A null target stands for the back buffer and is not recorded, so a test can list exactly the
    // textures that were rendered into.
    bool SetRenderTarget(KTextureBase* target, int32_t face, bool createDepth) override
    {
        // The state stack's pops set the target again without depth.
        if (target && createDepth)
            targets.push_back(target);
        return KD3DProgramRenderInterface::SetRenderTarget(target, face, createDepth);
    }
    void Clear(bool target, float r, float g, float b, float a, bool depth, float z, bool stencil,
               uint32_t stencilValue) override
    {
        // The target and clip plane come from the state, not from the arguments, and are read
        // before the call is passed on.
        clears.push_back({ target, { r, g, b, a }, state.target, state.clipPlaneEnable,
                           { state.clipPlane[0], state.clipPlane[1], state.clipPlane[2], state.clipPlane[3] } });
        KD3DProgramRenderInterface::Clear(target, r, g, b, a, depth, z, stencil, stencilValue);
    }

    // The recorded lists add up over the whole test, since RenderWater does not empty them. A test
    // that renders twice sees both runs together.
    std::vector<Surface> surfaces;
    // Targets set with their depth surface.
    std::vector<KTextureBase*> targets;
    std::vector<ClearCall> clears;
};

// The reflection renderer with its actor draws recorded.
class RecordingReflection : public KWaterReflectionRenderer {
public:
    using KWaterReflectionRenderer::KWaterReflectionRenderer;
    // Replaces the base draw without calling it, so the test sees which actors were chosen and in
    // what order. Each draw must come with a first light and no second one.
    void DrawActor(KActor* actor, SceneLight* light1, SceneLight* light2, bool basePass) override
    {
        drawn.push_back(actor);
        EXPECT_NE(light1, nullptr) << "the sun";
        EXPECT_EQ(light2, nullptr);
    }
    void RenderSky() override { ++skies; }
    std::vector<KActor*> drawn;
    int32_t skies { 0 };
};

// A 4 x 4 level of 100-unit sectors (x and y from -200 to 200), all active,
// seen from (-190, 0, 30) along +x, 90 degrees wide; the client's view is
// 64 x 48.
class WaterPassTest : public DrawingTest {
protected:
    void SetUp() override
    {
        DrawingTest::SetUp();
        RegisterGeometryClasses();
        RegisterWorldClasses();
        FinishClassRegistry();
        // Has to come before MakeRenderer, which hands the drawing object to the renderer; a
        // renderer made earlier would not draw through the recorder.
        recording = ReplaceDrawing<ReflectionRecordingDrawing>();
        level = Make<KLevel>("KLEVEL", &levelPackage);
        ASSERT_TRUE(StartSceneLevel(*level, client));
        level->waterBump = MakeTexture(4, 4);
        engine.level = level;
        engine.defWhiteTex = MakeTexture(4, 4);
        engine.defWaterTex = MakeTexture(4, 4);
        // Water, shader water and reflections all start switched on, so a test that wants a
        // simpler path turns off the one setting it is about.
        client.rendSetting.water = true;
        client.rendSetting.pWater = true;
        client.rendSetting.waterRef = true;
        view.location = { -190, 0, 30 };
        // A full turn is 65536 units, so a pitch of -2000 looks about 11 degrees down.
        view.rotation = { -2000, 0, 0 };
        SetupView(view, 64, 48);
        MakeRenderer();
    }
    void TearDown() override
    {
        // The renderer was built on raw pointers to the level, the view and the drawing object, so
        // it goes first. The engine's pointers to this test's objects are cleared before the base
        // class tears down.
        renderer.reset();
        engine.level = nullptr;
        engine.defWhiteTex = nullptr;
        engine.defWaterTex = nullptr;
        DrawingTest::TearDown();
    }
    void MakeRenderer()
    {
        renderer = std::make_unique<KSceneRenderer>(level, &client, &view, drawing);
        // The planes are set once, here. A test that turns the view and then renders must call
        // Setup on the view and make the renderer again, or sectors are still culled against the
        // old direction.
        renderer->frustumPlanes = view.GetFrustumPlanes();
    }
    // Collects from the view, then runs the water pass.
    void RenderWater()
    {
        // Starts each run from empty lists, so a test can flood another sector and render a second
        // time.
        renderer->ClearLists();
        renderer->Collect(false);
        renderer->RenderWater();
    }
    KTerrainSector* SectorAt(float x, float y) const { return level->GetSectorAt({ x, y, 0 }); }
    // Marks the whole 100-unit sector around the point as water at the given world height. The
    // point must lie inside the level, because the sector is used without a null check.
    void Flood(float x, float y, float height)
    {
        KTerrainSector* sector = SectorAt(x, y);
        sector->tile.hasWater = 1;
        sector->tile.waterHeight = height;
    }
    // Compares element by element with a tolerance of a few float steps, so tiny rounding
    // differences between two ways of reaching the same matrix do not fail the test.
    static void ExpectSameMatrix(const KMatrix& a, const KMatrix& b)
    {
        for (int32_t r = 0; r < 4; ++r)
            for (int32_t c = 0; c < 4; ++c)
                EXPECT_FLOAT_EQ(a.M[r][c], b.M[r][c]) << "element " << r << ", " << c;
    }
    // The target comes from a static function, so the test can reach it without the reflection
    // renderer that the pass used.
    KTexture* Target(KWaterReflectionRenderer::EReflectionTarget which)
    {
        return KWaterReflectionRenderer::ReflectionTexture(which);
    }

    KPackage levelPackage { "lvl" };
    KPackage package { "pkg" };
    KLevel* level { nullptr };
    KSceneView view;
    ReflectionRecordingDrawing* recording { nullptr };
    std::unique_ptr<KSceneRenderer> renderer;
};

/// The water sector

TEST_F(WaterPassTest, AboveWaterWithoutVisibleWaterNothingIsDrawnOrRendered)
{
    view.rotation = { 0, 32768, 0 };   // along -x: every other sector is behind
    view.Setup();
    MakeRenderer();
    Flood(150, 150, 10);
    RenderWater();
    EXPECT_FALSE(SectorAt(150, 150)->isVisible);
    EXPECT_TRUE(recording->surfaces.empty());
    EXPECT_TRUE(recording->targets.empty());
    EXPECT_TRUE(recording->clears.empty());
}

TEST_F(WaterPassTest, AboveWaterTheNearestVisibleWaterGivesThePlane)
{
    // The farther water is flooded first and has another height, so neither order nor a shared
    // plane can hide a wrong choice. The nearer plane at 8 puts the mirrored eye at 2 * 8 - 30 =
    // -14; the one at 5 would give -20.
    Flood(150, 50, 5);
    Flood(50, 50, 8);
    RenderWater();
    ASSERT_EQ(recording->surfaces.size(), 1u);
    EXPECT_EQ(recording->surfaces[0].count, 48) << "both patches, 24 vertices each";
    EXPECT_EQ(recording->surfaces[0].bump, level->waterBump);
    ExpectSameMatrix(recording->surfaces[0].matrix, KWaterReflectionRenderer::MirroredView(view, 8, 64, 48).viewProjMatrix);
}

TEST_F(WaterPassTest, UnderWaterOnlyTheSectorUnderTheEyeQualifies)
{
    view.underWater = true;
    // This water is in view and its surface is above the eye, yet it lies in another sector than
    // the eye at x = -190.
    Flood(50, 50, 80);
    RenderWater();
    EXPECT_TRUE(recording->surfaces.empty()) << "water elsewhere does not count under water";
    EXPECT_TRUE(recording->targets.empty());

    // Now the eye's own sector has water at 60, above the eye at 30. The patch from the first run
    // is still flooded, which is why 48 vertices are expected instead of 24.
    Flood(-190, 0, 60);
    RenderWater();
    ASSERT_EQ(recording->surfaces.size(), 1u);
    EXPECT_EQ(recording->surfaces[0].count, 48) << "every visible patch is drawn";
    KTexture* target = Target(KWaterReflectionRenderer::RT_UnderWater);
    EXPECT_EQ(recording->surfaces[0].water, target);
    EXPECT_THAT(recording->targets, ElementsAre(target));
    EXPECT_EQ(target->uSize, 16) << "a quarter of the client's view";
    EXPECT_EQ(target->vSize, 12);
    // Under water the scene is rendered again from the same eye at a lower resolution, so the
    // surface must be projected with the reduced view's matrix and not with a mirrored one.
    const KSceneView reduced = KWaterReflectionRenderer::ReducedView(view, 64, 48);
    EXPECT_EQ(reduced.location.z, 30) << "not mirrored";
    ExpectSameMatrix(recording->surfaces[0].matrix, reduced.viewProjMatrix);
    EXPECT_EQ(drawing->state.target, nullptr) << "the back buffer again";
}

/// The views

TEST_F(WaterPassTest, AnEyeAt30OverWaterAt10IsMirroredTo10Below)
{
    view.rotation = { -2000, 300, 7 };
    const KSceneView mirrored = KWaterReflectionRenderer::MirroredView(view, 10, 64, 48);
    EXPECT_EQ(mirrored.location.x, -190);
    // The height is reflected about the plane: 2 * 10 - 30 = -10.
    EXPECT_EQ(mirrored.location.z, -10);
    EXPECT_EQ(mirrored.rotation.pitch, 2000) << "looking up as far as the eye looks down";
    EXPECT_EQ(mirrored.rotation.yaw, 300);
    EXPECT_EQ(mirrored.rotation.roll, 7);
    // Half of the 64 x 48 view, while the reduced view takes a quarter.
    EXPECT_EQ(mirrored.width, 32);
    EXPECT_EQ(mirrored.height, 24);
    // The mirrored view is 10 degrees wider than the eye's 90. The sum is capped at 180, so 175
    // gives 180 below and not 185.
    EXPECT_EQ(mirrored.fov, 100);

    view.fov = 175;
    EXPECT_EQ(KWaterReflectionRenderer::MirroredView(view, 10, 64, 48).fov, 180);
}

TEST_F(WaterPassTest, ATinyViewStillGivesTargetsOfOnePixel)
{
    // In whole numbers 3 / 4, 1 / 4 and 1 / 2 all give 0, so the sizes must be raised to 1. The
    // client's size is changed as well because the pass takes its target size from there.
    client.winWidth = 3;
    client.winHeight = 1;
    const KSceneView reduced = KWaterReflectionRenderer::ReducedView(view, 3, 1);
    EXPECT_EQ(reduced.width, 1);
    EXPECT_EQ(reduced.height, 1);
    const KSceneView mirrored = KWaterReflectionRenderer::MirroredView(view, 10, 3, 1);
    EXPECT_EQ(mirrored.width, 1);
    EXPECT_EQ(mirrored.height, 1);

    view.underWater = true;
    Flood(-190, 0, 60);
    RenderWater();
    KTexture* target = Target(KWaterReflectionRenderer::RT_UnderWater);
    EXPECT_EQ(target->uSize, 1);
    EXPECT_EQ(target->vSize, 1);
    // The texture's size fields alone do not prove that a target exists, so the drawing object's
    // own resource is checked for a surface to render into.
    KD3DResource* resource = drawing->FindTextureResource(target);
    ASSERT_NE(resource, nullptr) << "the target was made";
    ASSERT_NE(resource->AsTexture(), nullptr);
    EXPECT_NE(resource->AsTexture()->surface, nullptr);
}

/// The reflection

TEST_F(WaterPassTest, TheReflectionIsRenderedIntoItsTargetAboveThePlane)
{
    Flood(50, 0, 10);
    RenderWater();
    KTexture* target = Target(KWaterReflectionRenderer::RT_AboveWater);
    EXPECT_THAT(recording->targets, ElementsAre(target));
    EXPECT_EQ(target->uSize, 32);
    EXPECT_EQ(target->vSize, 24);
    EXPECT_EQ(target->format, TF_RGBA8);
    ASSERT_EQ(recording->surfaces.size(), 1u);
    EXPECT_EQ(recording->surfaces[0].water, target);

    ASSERT_FALSE(recording->clears.empty());
    // The first clear is the one that opens the reflection, so its snapshot shows the state the
    // reflection starts with.
    const ReflectionRecordingDrawing::ClearCall& clear = recording->clears[0];
    EXPECT_EQ(clear.renderTarget, target);
    EXPECT_TRUE(clear.clipPlaneEnable);
    // Points seen by the mirrored eye: above the water the clip plane keeps
    // them, below it drops them.
    const KSceneView mirrored = KWaterReflectionRenderer::MirroredView(view, 10, 64, 48);
    // The clip plane is given in clip space, so a world point first goes through the mirrored
    // view's projection. The dot product with the plane then tells the side: positive is kept,
    // negative is cut away, zero lies on the water.
    auto side = [&](const KVector& point) {
        const float world[4] { point.x, point.y, point.z, 1 };
        float clip[4];
        mirrored.viewProjMatrix.TransformVec4(world, clip);
        return clip[0] * clear.clipPlane[0] + clip[1] * clear.clipPlane[1] + clip[2] * clear.clipPlane[2]
            + clip[3] * clear.clipPlane[3];
    };
    EXPECT_GT(side({ 50, 0, 12 }), 0);
    EXPECT_LT(side({ 50, 0, 8 }), 0);
    EXPECT_NEAR(side({ 50, 0, 10 }), 0, 1e-3);
    EXPECT_FALSE(drawing->state.clipPlaneEnable) << "the pass restores the state";
}

TEST_F(WaterPassTest, WithoutReflectionsTheWhiteTextureIsUsedAndNoSecondSceneRendered)
{
    // Shader water stays on, so the surface is still drawn with the mirrored setup but samples
    // plain white in place of a rendered reflection.
    client.rendSetting.waterRef = false;
    Flood(50, 0, 10);
    RenderWater();
    EXPECT_TRUE(recording->targets.empty());
    EXPECT_TRUE(recording->clears.empty());
    ASSERT_EQ(recording->surfaces.size(), 1u);
    EXPECT_EQ(recording->surfaces[0].water, engine.defWhiteTex);
}

TEST_F(WaterPassTest, WithoutShaderWaterTheWaterTextureIsDrawnFlat)
{
    // Reflections are still enabled here, yet no target is set: without shader water that setting
    // has no effect. The stack depth of 0 at the end shows that each pushed state was popped
    // again.
    client.rendSetting.pWater = false;
    Flood(50, 0, 10);
    RenderWater();
    EXPECT_TRUE(recording->targets.empty());
    ASSERT_EQ(recording->surfaces.size(), 1u);
    EXPECT_EQ(recording->surfaces[0].water, engine.defWaterTex);
    ExpectSameMatrix(recording->surfaces[0].matrix, ::IdentityMatrix);
    EXPECT_EQ(drawing->StackDepth(), 0);
}

TEST_F(WaterPassTest, InWireFrameTheReflectionIsPlainWhite)
{
    client.rendWire = true;
    Flood(50, 0, 10);
    RenderWater();
    // Exactly one clear is expected, and its colour alone fills the reflection with white.
    ASSERT_EQ(recording->clears.size(), 1u);
    EXPECT_TRUE(recording->clears[0].target);
    EXPECT_EQ(recording->clears[0].color.r, 1);
    EXPECT_EQ(recording->clears[0].color.g, 1);
    EXPECT_EQ(recording->clears[0].color.b, 1);
    EXPECT_EQ(recording->clears[0].color.a, 1);
}

/// What the reflection draws

enum EGeomKind { GK_None, GK_Static, GK_Skeletal, GK_Particles };

// One row of the skip table. The geometry is a kind and not an object, because the rows are built
// before any fixture exists to make objects in. Transparency runs from 0 for opaque to 1 for
// invisible.
struct SkipCase {
    const char* name;
    EGeomKind geometry;
    bool waterReflect;
    bool skeletalSetting;
    bool staticSetting;
    bool skipLevelRender;
    float transparency;
    bool skipped;
};

// Found by the test framework through the argument's type, so a failure shows the row's name
// instead of its raw bytes.
void PrintTo(const SkipCase& c, std::ostream* os)
{
    *os << c.name;
}

// The parameter interface is added beside the fixture because WaterPassTest already brings the
// framework's test base; a second one would clash.
class ReflectionSkipTest : public WaterPassTest, public ::testing::WithParamInterface<SkipCase> { };

TEST_P(ReflectionSkipTest, SkipsWhatTheSettingsLeaveOut)
{
    const SkipCase& c = GetParam();
    client.rendSetting.waterRefSkelMesh = c.skeletalSetting;
    client.rendSetting.waterRefStaticMesh = c.staticSetting;
    KActor* actor = Make<KActor>();
    actor->waterReflect = c.waterReflect;
    actor->isSkipLvlRender = c.skipLevelRender;
    actor->transparency = c.transparency;
    switch (c.geometry) {
    case GK_None: break;
    case GK_Static: actor->geom = Make<KStaticMesh>("sm", &package); break;
    case GK_Skeletal: actor->geom = Make<KSkelMesh>("skel", &package); break;
    case GK_Particles: actor->geom = Make<KParticleSys>("ps", &package); break;
    }
    auto reflection = std::make_unique<KWaterReflectionRenderer>(level, &client, &view, drawing);
    // The actor is handed over directly and never registered with the level, so the answer depends
    // on the actor and the settings alone.
    EXPECT_EQ(reflection->IsSkipped(actor), c.skipped);
    actor->geom = nullptr;
}

// Each skipped row differs in a single value from a row that is drawn, so a failure points at one
// rule. The names become parts of test names and must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Water, ReflectionSkipTest,
    ::testing::Values(SkipCase { "StaticMesh", GK_Static, true, true, true, false, 0, false },
                      SkipCase { "StaticMeshWithoutItsSetting", GK_Static, true, true, false, false, 0, true },
                      SkipCase { "SkeletalMesh", GK_Skeletal, true, true, true, false, 0, false },
                      SkipCase { "SkeletalMeshWithoutItsSetting", GK_Skeletal, true, false, true, false, 0, true },
                      SkipCase { "ParticlesNever", GK_Particles, true, true, true, false, 0, true },
                      SkipCase { "NotMarkedToReflect", GK_Static, false, true, true, false, 0, true },
                      SkipCase { "NoGeometry", GK_None, true, true, true, false, 0, true },
                      SkipCase { "SkippedByTheLevel", GK_Static, true, true, true, true, 0, true },
                      SkipCase { "Invisible", GK_Static, true, true, true, false, 1, true },
                      SkipCase { "HalfTransparent", GK_Static, true, true, true, false, 0.5f, false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WaterPassTest, TheReflectionDrawsOpaqueAndTranslucentActorsButNoParticles)
{
    client.rendSetting.actor = true;
    client.rendSetting.waterRefStaticMesh = true;
    KStaticMesh* mesh = Make<KStaticMesh>("sm", &package);
    // Makes an actor that passes the skip rules unless its geometry fails them. The cylinder gives
    // it small bounds of its own at (0, 0, 20), ahead of the eye.
    auto spawn = [&](KGeom* geometry, float transparency) {
        KActor* actor = Make<KActor>();
        actor->location = { 0, 0, 20 };
        actor->scale = { 1, 1, 1 };
        actor->useBCylinder = true;
        actor->bcRadius = 1;
        actor->bcHeight = 1;
        actor->geom = geometry;
        actor->waterReflect = true;
        actor->transparency = transparency;
        // Render looks for its actors in the level, so they must be registered before it runs.
        EXPECT_TRUE(level->RegisterActor(actor, true));
        return actor;
    };
    // Registered before the opaque one on purpose: drawing in order of registration would give the
    // reverse of the expected list.
    KActor* translucent = spawn(mesh, 0.5f);
    KActor* opaque = spawn(mesh, 0);
    spawn(Make<KParticleSys>("ps", &package), 0);
    auto reflection = std::make_unique<RecordingReflection>(level, &client, &view, drawing);
    // Called directly, without the water pass, so no sector has to be flooded.
    reflection->Render();
    EXPECT_THAT(reflection->drawn, ElementsAre(opaque, translucent)) << "opaque first, then translucent";
    EXPECT_EQ(reflection->particleCount, 0);
    EXPECT_EQ(reflection->skies, 1);
}

} // namespace
