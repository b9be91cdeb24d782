// The image post-processing of the shader level on the null graphics layer:
// when it runs, the scene copies and their swap, the capture, the bloom
// chain and the constants of the final pass. The view is 64 x 48, so the
// quarter-size targets are 16 x 12.
#include "DrawingTesting.h"

#include "KD3DResource.h"
#include "KGeometryClasses.h"
#include "KLevel.h"
#include "KWorldClasses.h"

#include <array>
#include <vector>

using namespace plat::gfx;

namespace {

// Runs whole frames with an empty scene and checks the recorded draws, the pixel constants and the
// interface's own counters. BeginSceneRender pushes a render state aimed at one of two scene
// copies. ApplyHDRPostProcess pops it, composes onto the back buffer and advances sceneCopyIndex,
// so the next frame uses the other copy. CaptureSceneCopy belongs between the two. Image settings
// are read from the client while a frame runs, so tests change them between calls.
constexpr uint32_t kScreenRectFormat = 0x104;

// The level is there for its water bump map, which the final pass reads under water.
class PostProcessTest : public DrawingTest {
protected:
    void SetUp() override
    {
        RegisterGeometryClasses();
        RegisterWorldClasses();
        DrawingTest::SetUp();
        client.rendSetting.imgSetting.enable = true;
        drawing->SetViewport(0, 0, 64, 48);
        level = Make<KLevel>("KLEVEL");
        level->waterBump = MakeTexture(4, 4);
        // The final pass finds the level through the engine, so it has to be linked before a frame
        // runs.
        engine.level = level;
    }
    void TearDown() override
    {
        // Cleared first, so that the engine holds no pointer to the level during tear-down.
        engine.level = nullptr;
        DrawingTest::TearDown();
    }

    std::vector<DrawRecord> Draws() const
    {
        // A copy, so the records stay valid when the journal is cleared later.
        return { graphics->journal->Draws().begin(), graphics->journal->Draws().end() };
    }
    // Turns an engine texture into the device pointer that the journal records per stage.
    const void* DeviceTexture(KTexture* texture) { return drawing->TextureOf(texture); }
    // One composed frame with nothing drawn in it.
    void Frame(bool underWater = false)
    {
        drawing->BeginSceneRender();
        drawing->ApplyHDRPostProcess(underWater);
    }

    KLevel* level { nullptr };
};

TEST_F(PostProcessTest, TheSceneIsDrawnIntoTheCopiesInTurn)
{
    drawing->BeginSceneRender();
    EXPECT_EQ(drawing->GetRenderState().target, drawing->sceneCopy0);
    // The push made by BeginSceneRender, which ApplyHDRPostProcess has to undo.
    EXPECT_EQ(drawing->StackDepth(), 1);
    drawing->ApplyHDRPostProcess(false);
    EXPECT_EQ(drawing->GetRenderState().target, nullptr) << "the back buffer again";
    EXPECT_EQ(drawing->StackDepth(), 0);
    // Counts composed frames and does not flip between 0 and 1: after the second frame it is 2.
    EXPECT_EQ(drawing->sceneCopyIndex, 1);
    EXPECT_EQ(drawing->postTargetsReady, 1);

    drawing->BeginSceneRender();
    EXPECT_EQ(drawing->GetRenderState().target, drawing->sceneCopy1);
    EXPECT_EQ(drawing->OtherSceneCopy(), drawing->sceneCopy0) << "the previous frame";
    drawing->ApplyHDRPostProcess(false);
    EXPECT_EQ(drawing->sceneCopyIndex, 2);
}

TEST_F(PostProcessTest, AFrameBlursBloomsAndComposesInFourScreenRectangles)
{
    drawing->BeginSceneRender();
    // Cleared after the scene has begun, so only the post-processing draws are left.
    graphics->journal->Clear();
    drawing->ApplyHDRPostProcess(false);
    const std::vector<DrawRecord> draws = Draws();
    ASSERT_EQ(draws.size(), 4u);
    // One row per pass: pixel program slot, viewport and source. The scene shrinks to a quarter of
    // each side (64 / 4 = 16, 48 / 4 = 12), two bloom passes run at that size, and the last row
    // composes at full size.
    const struct {
        int32_t program;
        uint32_t width, height;
        KTexture* source;
    } expected[] {
        { 15, 16, 12, drawing->sceneCopy0 },
        { 18, 16, 12, drawing->smallTarget2 },
        { 18, 16, 12, drawing->smallTarget1 },
        { 16, 64, 48, drawing->sceneCopy0 },
    };
    for (size_t i = 0; i < draws.size(); ++i) {
        const DrawState& state = draws[i].state;
        EXPECT_EQ(draws[i].call, "DrawPrimitive(5, 0, 2)") << i;
        EXPECT_EQ(state.fvf, kScreenRectFormat) << i;
        // The vertices are already in screen space, so no vertex program is bound.
        EXPECT_EQ(state.vertexProgram, nullptr) << i;
        EXPECT_EQ(state.pixelProgram, drawing->pixelPrograms[expected[i].program]) << i;
        EXPECT_EQ(state.viewport.width, expected[i].width) << i;
        EXPECT_EQ(state.viewport.height, expected[i].height) << i;
        EXPECT_EQ(state.textures[0], DeviceTexture(expected[i].source)) << i;
        // The rectangles must cover the view whatever depth the scene left, and must not write
        // depth themselves.
        EXPECT_EQ(state.RenderState(RS_ZFUNC), uint32_t(CMP_ALWAYS)) << i;
        EXPECT_EQ(state.RenderState(RS_ZWRITEENABLE), 0u) << i;
    }
    const DrawState& final = draws[3].state;
    EXPECT_EQ(final.textures[1], DeviceTexture(drawing->smallTarget0)) << "the bloom";
    EXPECT_EQ(final.textures[2], nullptr) << "above water the bump map is not read";
    EXPECT_EQ(final.textures[3], nullptr) << "without motion blur the previous frame is not read";
    EXPECT_EQ(cache().pending.textures[0], nullptr) << "unbound after the frame";
}

// The stages a picture reads, and only those: the sampler reads them even
// where the program's branch is not taken.
TEST_F(PostProcessTest, TheFinalPassBindsTheBumpUnderWaterAndThePreviousSceneWithMotionBlur)
{
    // Motion blur 2 is above the range and still binds the previous scene; -1 is below it and
    // counts as no blur.
    const struct {
        bool underWater;
        float motionBlur;
        bool bump, previous;
    } cases[] { { true, 0, true, false }, { false, 0.5f, false, true }, { true, 2, true, true },
                { false, -1, false, false } };
    for (const auto& c : cases) {
        client.rendSetting.imgSetting.motionBlur = c.motionBlur;
        drawing->BeginSceneRender();
        // Taken before the frame is composed, because ApplyHDRPostProcess advances the index and
        // the other copy would then be this frame's.
        KTexture* previous = drawing->OtherSceneCopy();
        graphics->journal->Clear();
        drawing->ApplyHDRPostProcess(c.underWater);
        const std::vector<DrawRecord> draws = Draws();
        ASSERT_FALSE(draws.empty());
        const DrawState& final = draws.back().state;
        EXPECT_EQ(final.textures[2], c.bump ? DeviceTexture(level->waterBump) : nullptr) << c.motionBlur;
        EXPECT_EQ(final.textures[3], c.previous ? DeviceTexture(previous) : nullptr) << c.motionBlur;
    }
}

TEST_F(PostProcessTest, TheFinalPassPacksTheImageSettings)
{
    ImageSetting& image = client.rendSetting.imgSetting;
    image.middleGray = 0.25f;
    image.bloomScale = 0.5f;
    image.bloomThreshold = 0.75f;
    // Above the limit on purpose: the raw 1.7 still appears in constants 0 and 2, while constant 1
    // holds the limited 1.
    image.motionBlur = 1.7f;
    client.rendSetting.lodBias = -1;
    engine.time = 12.5f;
    Frame(true);
    EXPECT_EQ(PixelConstant(0), (std::array<float, 4> { 0.25f, 0.5f, 0.75f, 1.7f }));
    EXPECT_EQ(PixelConstant(1), (std::array<float, 4> { 1, 0, 0, 0 })) << "motion blur limited to 1";
    // Repeats three settings, one place further left, and adds the LOD bias at the end.
    EXPECT_EQ(PixelConstant(2), (std::array<float, 4> { 0.5f, 0.75f, 1.7f, -1 }));
    EXPECT_EQ(PixelConstant(3), (std::array<float, 4> { 0, 0, 0, 0 }));
    // The under-water flag, then the engine time.
    EXPECT_EQ(PixelConstant(4), (std::array<float, 4> { 1, 12.5f, 0, 0 }));
    EXPECT_EQ(PixelConstant(23), (std::array<float, 4> { 0, 0, 0, 0 })) << "the sixteenth bloom weight";

    image.blackAndWhite = true;
    // Below zero the limited value becomes 0, so the range is held at both ends.
    image.motionBlur = -0.5f;
    Frame(false);
    EXPECT_EQ(PixelConstant(1)[0], 0);
    EXPECT_EQ(PixelConstant(3), (std::array<float, 4> { 1, 1, 1, 1 }));
    EXPECT_EQ(PixelConstant(4)[0], 0);
}

TEST_F(PostProcessTest, TheBloomPassesPackTheirTapsByDirection)
{
    drawing->BeginSceneRender();
    // Drops the scene's render state, because RenderBloom is called here on its own without the
    // final pass that would pop it.
    drawing->PopRenderState();
    drawing->RenderBloom();
    // The vertical pass over smallTarget1 (12 high) ran last.
    EXPECT_EQ(PixelConstant(0), (std::array<float, 4> { 0, 0, 0, 1.0f / 12 }));
    EXPECT_EQ(PixelConstant(7)[2], 0) << "the sixteenth pair";
    // Offsets are packed two to a constant, so tap n is in constant n / 2: tap 1 is the second
    // half of constant 0, tap 8 the first half of constant 4.
    EXPECT_FLOAT_EQ(PixelConstant(4)[1], -1.0f / 12) << "tap 8 mirrors tap 1";
    // Weights start at constant 8, one each, so these are taps 14 and 7, the outermost on either
    // side, which must weigh the same.
    EXPECT_EQ(PixelConstant(22)[0], PixelConstant(15)[0]);
    EXPECT_EQ(drawing->StackDepth(), 0);
}

TEST_F(PostProcessTest, TheCaptureCopiesTheSceneIntoTheOtherCopyAndCarriesOn)
{
    drawing->BeginSceneRender();
    KMatrix world = ::IdentityMatrix;
    // A value that is easy to find again: it shows whether the capture puts the world matrix back.
    world.M[3][0] = 5;
    drawing->SetTransform(0, world);
    drawing->SetDepthTest(true, true);
    // Sends the pending state to the device, so the checks after the capture compare with values
    // that were really set.
    cache().Apply();
    graphics->journal->Clear();
    drawing->CaptureSceneCopy();

    EXPECT_EQ(graphics->journal->Count("Clear(0x1, 0xFFFF0000, 1, 0)"), 1) << "red first";
    const std::vector<DrawRecord> draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    const DrawState& state = draws[0].state;
    EXPECT_EQ(state.pixelProgram, drawing->pixelPrograms[37]);
    // The capture reads the copy being drawn and writes the other one, since a target cannot be
    // read while it is drawn to.
    EXPECT_EQ(state.textures[0], DeviceTexture(drawing->sceneCopy0));
    EXPECT_EQ(state.textures[1], nullptr);
    EXPECT_EQ(state.RenderState(RS_ZFUNC), uint32_t(CMP_ALWAYS));
    EXPECT_EQ(state.RenderState(RS_ZWRITEENABLE), 0u);
    EXPECT_EQ(drawing->GetRenderState().target, drawing->sceneCopy0) << "the scene goes on in its copy";
    // Index 256 is Direct3D's world transform, and element 12 is M[3][0].
    EXPECT_EQ(gfx().State().transforms[256][12], 5) << "the world comes back";
    EXPECT_EQ(gfx().State().draw.RenderState(RS_ZWRITEENABLE), 1u);
    // Ends the frame, which pops the state that BeginSceneRender pushed.
    drawing->ApplyHDRPostProcess(false);
}

// Multisampling, shaders below model 2 (its own test below) or the
// setting off: the scene goes to the back buffer and nothing is made, but
// the targets' device data is still looked up, so it is kept.
TEST_F(PostProcessTest, SwitchedOffNothingIsCapturedButTheTargetsAreTouched)
{
    // Each row turns post-processing off by one cause alone: multisampling with the setting on,
    // then the setting off without multisampling.
    const struct {
        bool enable, multisampling;
    } offs[] { { true, true }, { false, false } };
    for (const auto& off : offs) {
        client.rendSetting.imgSetting.enable = off.enable;
        client.rendSetting.enableMultSamples = off.multisampling;
        Frame();
        EXPECT_TRUE(Draws().empty());
        EXPECT_EQ(drawing->postTargetsReady, 0);
        EXPECT_EQ(drawing->sceneCopyIndex, 0);
    }
    // Made once while active, then switched off.
    client.rendSetting.enableMultSamples = false;
    client.rendSetting.imgSetting.enable = true;
    // One active frame makes the targets and brings the index to 1.
    Frame();
    client.rendSetting.imgSetting.enable = false;
    KD3DResource* copy = drawing->FindTextureResource(drawing->sceneCopy1);
    ASSERT_NE(copy, nullptr);
    // A time no frame can have, so a changed value proves that the resource was looked up.
    copy->lastUse = -1;
    engine.time = 40;
    graphics->journal->Clear();
    drawing->BeginSceneRender();
    // While switched off, nothing is pushed and the scene draws straight to the back buffer.
    EXPECT_EQ(drawing->StackDepth(), 0);
    drawing->CaptureSceneCopy();
    drawing->ApplyHDRPostProcess(false);
    EXPECT_TRUE(Draws().empty());
    EXPECT_EQ(graphics->journal->Count("Clear"), 0);
    // Still the 1 from the active frame: a switched-off frame does not swap the copies.
    EXPECT_EQ(drawing->sceneCopyIndex, 1);
    // A lookup stamps the engine time, 40, although nothing was drawn.
    EXPECT_EQ(copy->lastUse, 40);
}

// The same fixture on a device that reports pixel shader 1.4, with the image setting still on.
class PostProcessModel14Test : public PostProcessTest {
protected:
    SystemConfig ConfigFor() override
    {
        SystemConfig config = DefaultSystemConfig();
        // Changed in the configuration, because the capabilities have to be in place before the
        // interface is made.
        UsePixelShader14(config.caps);
        return config;
    }
};

TEST_F(PostProcessModel14Test, BelowShaderModelTwoNothingIsMade)
{
    // The setting is on, so only the shader model can be what turns post-processing off.
    EXPECT_FALSE(drawing->IsPostProcessActive());
    Frame();
    // Called outside a running frame here, and it must still draw nothing.
    drawing->CaptureSceneCopy();
    EXPECT_TRUE(Draws().empty());
    EXPECT_EQ(drawing->sceneCopyIndex, 0);
}

} // namespace
