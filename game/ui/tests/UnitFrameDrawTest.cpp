// The 3D pass of the unit and portrait frames on the render device over the
// null graphics layer: the frame's texture as the target, the transforms of
// each draw, the texture drawn into the frame (through the mask for the
// portrait), and the cases that draw nothing.
#include "FrameClasses.h"
#include "KCanvas.h"
#include "KD3DProgramRenderInterface.h"
#include "KD3DRenderDevice.h"
#include "KD3DResource.h"
#include "KGeom.h"
#include "KSkelMesh.h"
#include "KSkelMeshInstance.h"
#include "SkelMeshTesting.h"
#include "KTexture.h"
#include "KUnit.h"
#include "KUnitClasses.h"
#include "LevelTesting.h"
#include "MadeObjects.h"
#include "RecordingRenderDevice.h"
#include "TempFolder.h"
#include "UiTestFixture.h"
#include "UnitDispTable.h"

#include "PlatClock.h"
#include "gfx/GfxSystem.h"

#include <filesystem>
#include <memory>
#include <vector>

namespace {

// Draws unit and portrait frames through a KD3DRenderDevice on the null graphics layer and checks
// the calls that reach its render interface. RegisterDrawTestClasses is the callback the fixture
// hands to RegisterLevelClasses. SetUp builds the device, swaps its render interface for a
// NotingDrawing and registers display 7, whose mesh the frames show. A test sets the frame's
// fields, calls DrawOnce and reads the noted targets, clears, meshes and quads. Those lists grow
// from picture to picture within a test.
void RegisterDrawTestClasses()
{
    RegisterUnitClasses();
    RegisterUiClasses();
}

// The drawing object of the device, noting what the frames ask of it; the
// meshes are only noted.
class NotingDrawing final : public KD3DProgramRenderInterface {
public:
    using KD3DProgramRenderInterface::KD3DProgramRenderInterface;

    // The matrices are held by value, so a draw keeps the transforms that were current when it was
    // made, although the next draw sets others in the same state.
    struct MeshDraw {
        KGeom* mesh;
        KTextureBase* target;
        KMatrix world, view, projection;
    };
    // The call is noted and then carried out by the base class, because the mesh notes read
    // state.target and not the list of targets.
    bool SetRenderTarget(KTextureBase* target, int32_t face, bool createDepth) override
    {
        targets.push_back(target);
        return KD3DProgramRenderInterface::SetRenderTarget(target, face, createDepth);
    }
    void Clear(bool target, float r, float g, float b, float a, bool depth, float z, bool stencil,
               uint32_t stencilValue) override
    {
        clears.push_back(KColor { r, g, b, a });
        KD3DProgramRenderInterface::Clear(target, r, g, b, a, depth, z, stencil, stencilValue);
    }
    // Nothing is passed on to the base class. A later static draw overwrites lightCount, so it
    // tells of the last static mesh drawn.
    void DrawStaticMesh(KStaticMesh* mesh, const KArray<KMaterial*>* skins, const KSceneLightList& lights,
                        uint8_t flag) override
    {
        meshes.push_back({ mesh, state.target, state.world, state.view, state.projection });
        lightCount = lights.Count();
    }
    // Skeletal and static meshes share one list, so their order in it is the order of drawing.
    void DrawSkeletalMesh(KSkelMesh* mesh, KSkelMeshInstance* instance, const KArray<KMaterial*>* skins,
                          const KSceneLightList& lights, uint8_t flag) override
    {
        meshes.push_back({ mesh, state.target, state.world, state.view, state.projection });
    }
    void DrawScreenQuads(const KScreenVertex* vertices, int32_t vertexCount, const uint16_t* indices,
                         int32_t indexCount, int32_t baseVertex, KTextureBase* texture, bool programFlag,
                         bool secondFlag) override
    {
        quadTextures.push_back(texture);
    }
    void drawTriListByMask(const KMaskVertex* vertices, int32_t count, KTextureBase* texture, KTextureBase* mask,
                           bool programFlag) override
    {
        maskedDraws.push_back({ texture, mask });
    }

    std::vector<KTextureBase*> targets;
    std::vector<KColor> clears;
    std::vector<MeshDraw> meshes;
    std::vector<KTextureBase*> quadTextures;
    std::vector<std::pair<KTextureBase*, KTextureBase*>> maskedDraws;
    int32_t lightCount { 0 };
};

class UnitFrameDrawTest : public UiTest, protected MadeObjects {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        RegisterLevelClasses(RegisterDrawTestClasses);
        previousClock = plat::InstallClock(std::make_unique<plat::FakeClock>());
        previousGraphics = plat::gfx::InstallGraphics(std::make_unique<plat::gfx::NullGraphics>());
        std::filesystem::copy(SAMPLE_SHADER_DIR, shaders.Path("Shader"));
        // Has to come after UiTest::SetUp, which sets 800 x 600 and would overwrite this size;
        // SetRes below is given this client.
        client.winWidth = 320;
        client.winHeight = 240;
        ASSERT_TRUE(device.Init());
        shaderPath = shaders.Path("Shader") + "/";
        device.shaderPath = shaderPath.c_str();
        ASSERT_TRUE(device.SetRes(&client));
        // The device's own interface is deleted before the noting one takes its place. The drawing
        // member is a second pointer to the object the device now holds, and the fixture does not
        // delete it.
        delete device.renderInterface;
        drawing = new NotingDrawing(device);
        device.renderInterface = drawing;

        mesh = Make<KStaticMesh>();
        mesh->refCount = 1;
        display.id = 7;
        display.geom = mesh;
        display.loaded = true;
        display.height = 1.5f;
        // The map stores the address of a fixture member, which is why TearDown clears it.
        UnitDispMap.FindOrAdd(7) = &display;

        frame = MakeFrame<KGUIUnitFrame>("Figure");
        Size(frame, 10, 20, 100, 150);
        frame->Init();
        ASSERT_NE(frame->unit, nullptr);
    }

    // The frames let go while the display map, the device and the made objects still exist. The
    // device exits before its graphics layer is replaced, and the names go after the objects. The
    // first test has already released the figure by the time it gets here, so Release has to stand
    // a second call.
    void TearDown() override
    {
        for (KGUIFrame* made : released)
            made->Release();
        frame->Release();
        UnitDispMap.Clear();
        device.Exit();
        DeleteMade();
        plat::gfx::InstallGraphics(std::move(previousGraphics));
        plat::InstallClock(std::move(previousClock));
        ShutdownNames();
        UiTest::TearDown();
    }

    static void Size(KGUIFrame* frame, int32_t x, int32_t y, int32_t w, int32_t h)
    {
        frame->x = x;
        frame->y = y;
        frame->pixelWidth = w;
        frame->pixelHeight = h;
        frame->textureColor = { 1, 1, 1, 1 };
    }

    // One picture of the frame on a canvas of the device.
    void DrawOnce(KGUIFrame* shown)
    {
        KCanvas canvas(*drawing, client);
        shown->Draw(&canvas);
    }

    std::unique_ptr<plat::ClockLayer> previousClock;
    std::unique_ptr<plat::gfx::GraphicsLayer> previousGraphics;
    TempFolder shaders;
    std::string shaderPath;
    KD3DRenderDevice device;
    NotingDrawing* drawing { nullptr };
    KStaticMesh* mesh { nullptr };
    UnitDispInfo display;
    KGUIUnitFrame* frame { nullptr };
    std::vector<KGUIFrame*> released;
};

TEST_F(UnitFrameDrawTest, TheFigureIsRenderedIntoItsTextureThenDrawnIntoTheFrame)
{
    frame->SetDisplayId(7);
    // A full turn is 65536 units, so 16384 is a quarter of it.
    frame->unitYaw = 16384;
    frame->cameraHeight = 0.25f;
    frame->zoom = 0.001f;
    KActor* shield = Make<KActor>();
    shield->geom = Make<KStaticMesh>();
    // The offset lies on the axis the figure turns about, so the yaw turns the shield but leaves
    // its origin at height 2.
    shield->attachLocation = { 0, 0, 2 };
    frame->unit->children.Push(shield);

    DrawOnce(frame);
    // Unhooked before the first ASSERT, which could return early and leave the unit holding a
    // child that belongs to MadeObjects.
    frame->unit->children.Empty();
    ASSERT_EQ(drawing->targets.size(), 2u);
    EXPECT_EQ(drawing->targets[0], frame->renderTexture);
    EXPECT_EQ(drawing->targets[1], nullptr) << "the pop puts the back buffer back";
    ASSERT_EQ(drawing->clears.size(), 1u);
    EXPECT_EQ(drawing->clears[0].a, 0.0f);
    EXPECT_EQ(drawing->lightCount, 2);
    EXPECT_FLOAT_EQ(frame->cameraDistance, 2.2f);

    ASSERT_EQ(drawing->meshes.size(), 2u);
    const NotingDrawing::MeshDraw& figure = drawing->meshes[0];
    EXPECT_EQ(figure.mesh, mesh);
    EXPECT_EQ(figure.target, frame->renderTexture);
    // A quarter turn takes the figure's x axis to y.
    const KVector front = figure.world.TransformVector({ 1, 0, 0 });
    EXPECT_NEAR(front.y, 1.0f, 1e-4f);
    const KVector seen = figure.view.TransformPoint({ 0, 0, 0 });
    EXPECT_NEAR(seen.y, -0.25f, 1e-5f);
    EXPECT_NEAR(seen.z, 2.2f, 1e-5f);
    // e = 2 x 1.5 / 150, k = 1.3: s = 0.026 + 0.001.
    EXPECT_NEAR(figure.projection.M[0][0], 1 / (100 * 0.027f / 2), 1e-3f);
    // Down the frame, 150 pixels of 0.027 cover 4.05 units, and the clip range of 2 gives 2 / 4.05
    // = 0.494. Across, 100 pixels cover 2.7 units, which gives 0.741.
    EXPECT_NEAR(figure.projection.M[1][1], 1 / (150 * 0.027f / 2), 1e-3f);
    // The shield hangs 2 above the figure, turned with it.
    const KVector held = drawing->meshes[1].world.TransformPoint({ 0, 0, 0 });
    EXPECT_NEAR(held.z, 2.0f, 1e-5f);

    EXPECT_NE(std::find(drawing->quadTextures.begin(), drawing->quadTextures.end(), frame->renderTexture),
              drawing->quadTextures.end());

    // The render target goes with the frame's texture.
    const KResourceHandle handle = frame->renderTexture->resourceHandle;
    ASSERT_NE(device.resources.FindResource(handle), nullptr);
    // The client knows the device just for this Release, after which the resource must be gone
    // from the device's table. The handle was copied earlier so that the check need not read the
    // texture once the frame has let it go.
    client.renderDevice = &device;
    frame->Release();
    client.renderDevice = nullptr;
    EXPECT_EQ(device.resources.FindResource(handle), nullptr);
}

TEST_F(UnitFrameDrawTest, AttachmentsFollowTheirBonesAndTheMountCarriesTheRider)
{
    // Bones: root at the origin, rhand 1 along x, saddle 3 up.
    const auto skeleton = [this] {
        KSkelMesh* made = Make<KSkelMesh>();
        made->refCount = 1;
        // The order of the names fixes the bone numbers: root 0, rhand 1, saddle 2. The matrices
        // pushed by pose follow the same order.
        AddRestBones(*made, { "root", "rhand", "saddle" });
        return made;
    };
    const auto pose = [](KActor& actor) {
        KSkelMeshInstance* instance = actor.SkelInstance();
        ASSERT_NE(instance, nullptr);
        instance->boneMatrices.Empty();
        instance->boneMatrices.Push(::IdentityMatrix);
        instance->boneMatrices.Push(KMatrix::Translation(1, 0, 0));
        instance->boneMatrices.Push(KMatrix::Translation(0, 0, 3));
    };
    display.geom = skeleton();
    display.child_scale = 2;
    frame->SetDisplayId(7);
    KUnit& figure = *frame->unit;
    pose(figure);
    KActor* sword = Make<KActor>();
    sword->geom = Make<KStaticMesh>();
    sword->attachBone = KName::FromText("rhand");
    sword->attachLocation = { 0, 0, 1 };
    KActor* charm = Make<KActor>();
    charm->geom = Make<KStaticMesh>();
    charm->attachBone = KName::FromText("nowhere");
    charm->attachLocation = { 0, 0, 1 };
    figure.children.Push(sword);
    figure.children.Push(charm);
    KUnit& horse = *frame->fittingMount;
    // The frame's own fitting mount is set up by hand. It gets its geometry before pose, which
    // needs a skeletal instance to write to.
    horse.SetGeom(skeleton());
    pose(horse);
    figure.mount = &horse;
    figure.boneOnMount = KName::FromText("saddle");
    figure.attachLocation = { 0, 0, 0.5f };
    figure.mountScale = 2;

    DrawOnce(frame);
    figure.children.Empty();
    figure.mount = nullptr;
    ASSERT_EQ(drawing->meshes.size(), 4u);
    const auto origin = [&](size_t draw) { return drawing->meshes[draw].world.TransformPoint({ 0, 0, 0 }); };
    // Its own offset, scaled by childScale, then the bone.
    EXPECT_NEAR(origin(1).x, 1.0f, 1e-5f);
    // The offset 1 times child_scale 2 gives height 2, while the bone's own shift of 1 along x is
    // not scaled.
    EXPECT_NEAR(origin(1).z, 2.0f, 1e-5f);
    // A bone the skeleton lacks falls back to bone 0.
    EXPECT_NEAR(origin(2).x, 0.0f, 1e-5f);
    EXPECT_NEAR(origin(2).z, 2.0f, 1e-5f);
    // The mount is moved so that its saddle, raised by the rider's offset,
    // comes under the rider, then scaled.
    EXPECT_EQ(drawing->meshes[3].mesh, horse.geom);
    // The saddle at 3 plus the rider's offset 0.5 makes 3.5; times mountScale 2 that is 7, so the
    // mount's origin sits 7 below the rider's.
    EXPECT_NEAR(origin(3).z, -7.0f, 1e-5f);
    // A riding figure is framed wider: k = 1.5, e = 2 x 1.5 / 150.
    EXPECT_NEAR(drawing->meshes[0].projection.M[0][0], 1 / (100 * 0.03f / 2), 1e-3f);
}

TEST_F(UnitFrameDrawTest, NothingIsDrawnWithoutAModelOrWhileItLoads)
{
    DrawOnce(frame);
    EXPECT_TRUE(drawing->targets.empty()) << "no display and no live unit";

    frame->SetDisplayId(7);
    frame->waiting = true;
    display.loaded = false;
    DrawOnce(frame);
    EXPECT_TRUE(drawing->targets.empty());
    EXPECT_TRUE(frame->waiting);
    // Once the load has finished the next picture takes the geometry.
    display.loaded = true;
    DrawOnce(frame);
    EXPECT_FALSE(frame->waiting);
    // The list has not been emptied since the test began, so a count of 1 also shows that the two
    // earlier pictures drew no mesh.
    EXPECT_EQ(drawing->meshes.size(), 1u);

    // Another drawing interface cannot take the texture as its target.
    RecordingDrawInterface recorder;
    KCanvas canvas(recorder, client);
    // Drops whatever making the canvas recorded. The Flush below sends out what the canvas may
    // still hold, so that a quad left in a batch would be counted too.
    recorder.ClearCalls();
    frame->Draw(&canvas);
    canvas.Flush();
    EXPECT_EQ(recorder.Calls().Count(), 0);
}

TEST_F(UnitFrameDrawTest, APortraitIsDrawnThroughTheMaskOfItsFirstTexture)
{
    auto* portrait = MakeFrame<KGUIPortraitFrame>("Face");
    released.push_back(portrait);
    Size(portrait, 5, 5, 40, 40);
    portrait->Init();
    // The portrait is framed by this value and not by the height of 1.5 from SetUp: 40 pixels of
    // 0.1 cover 4 units, so M[0][0] is 2 / 4 = 0.5.
    display.portraitScale = 4.0f;
    portrait->SetDisplayId(7);
    DrawOnce(portrait);
    ASSERT_EQ(drawing->clears.size(), 1u);
    EXPECT_FLOAT_EQ(drawing->clears[0].r, 0.2f);
    EXPECT_FLOAT_EQ(drawing->clears[0].a, 1.0f);
    ASSERT_EQ(drawing->meshes.size(), 1u);
    // s = 4 / 40: the 40 pixels span 4 units.
    EXPECT_NEAR(drawing->meshes[0].projection.M[0][0], 1 / (40 * 0.1f / 2), 1e-4f);
    EXPECT_TRUE(drawing->maskedDraws.empty());
    EXPECT_NE(std::find(drawing->quadTextures.begin(), drawing->quadTextures.end(), portrait->renderTexture),
              drawing->quadTextures.end());

    KTexture* mask = Make<KTexture>();
    mask->uSize = mask->vSize = 4;
    portrait->textureList.Push(TextureRegion { mask, 0, 0, 4, 4 });
    DrawOnce(portrait);
    // No masked draw was noted for the first picture, so this one belongs to the second, made with
    // the mask as the first entry of textureList.
    ASSERT_EQ(drawing->maskedDraws.size(), 1u);
    EXPECT_EQ(drawing->maskedDraws[0].first, portrait->renderTexture);
    EXPECT_EQ(drawing->maskedDraws[0].second, mask);
}

} // namespace
