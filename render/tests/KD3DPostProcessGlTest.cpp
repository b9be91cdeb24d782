// The image post-processing on the OpenGL backing: the scene drawn into a
// copy comes out on the back buffer texel for texel, the capture keeps the
// scene so far, and motion blur reads the previous frame's copy. A machine
// without an EGL display fails these tests: it never skips them.

#include "DrawingTesting.h"

#include "gfx/GfxGlGraphics.h"

#include <vector>

using namespace plat::gfx;

namespace {

constexpr uint32_t kBlue = 0xFF4080C0;
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kGreen = 0xFF00FF00;

class PostProcessGlTest : public DrawingTest {
protected:
    std::unique_ptr<GraphicsLayer> MakeLayer() override
    {
        graphics = nullptr;
        return std::make_unique<GlGraphics>();
    }
    void SetUp() override
    {
        DrawingTest::SetUp();
        ImageSetting& image = client.rendSetting.imgSetting;
        image.enable = true;
        image.middleGray = 0.5f;
        image.bloomScale = 0;
        image.bloomThreshold = 1;
        // What a frame of the client sets: solid, counter-clockwise culling,
        // no stencil test.
        drawing->SetViewport(0, 0, 64, 48);
        drawing->SetFillMode(1);
        drawing->SetCullMode(1);
        drawing->SetStencil(CMP_ALWAYS, 0, 0, STENCILOP_KEEP, STENCILOP_KEEP, STENCILOP_KEEP, 0);
    }

    // Fills the target with one colour and a 16 x 12 rectangle at (16, 12)
    // with another.
    void DrawScene(uint32_t background, uint32_t inside)
    {
        auto channel = [](uint32_t color, int shift) { return float((color >> shift) & 0xFF) / 255; };
        drawing->SetViewport(0, 0, 64, 48);
        drawing->Clear(true, channel(background, 16), channel(background, 8), channel(background, 0), 1, true, 1,
                       true, 0);
        drawing->SetViewport(16, 12, 16, 12);
        drawing->Clear(true, channel(inside, 16), channel(inside, 8), channel(inside, 0), 1, false, 1, false, 0);
        drawing->SetViewport(0, 0, 64, 48);
    }
    std::vector<uint8_t> Read(Surface& surface)
    {
        std::vector<uint8_t> pixels;
        EXPECT_TRUE(gfx().ReadPixels(surface, pixels));
        return pixels;
    }
    static uint32_t At(const std::vector<uint8_t>& pixels, int32_t x, int32_t y, int32_t width = 64)
    {
        uint32_t value = 0;
        std::memcpy(&value, &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4], 4);
        return value;
    }
};

TEST_F(PostProcessGlTest, TheComposedPictureIsTheSceneTexelForTexel)
{
    drawing->BeginSceneRender();
    DrawScene(kBlue, kRed);
    drawing->ApplyHDRPostProcess(false);
    const std::vector<uint8_t> picture = Read(*gfx().BackBuffer());
    EXPECT_EQ(At(picture, 0, 0), kBlue);
    EXPECT_EQ(At(picture, 15, 12), kBlue);
    EXPECT_EQ(At(picture, 16, 12), kRed);
    EXPECT_EQ(At(picture, 31, 23), kRed);
    EXPECT_EQ(At(picture, 32, 23), kBlue);
    EXPECT_EQ(At(picture, 63, 47), kBlue);
}

TEST_F(PostProcessGlTest, BlackAndWhiteGreysThePicture)
{
    client.rendSetting.imgSetting.blackAndWhite = true;
    drawing->BeginSceneRender();
    DrawScene(kRed, kRed);
    drawing->ApplyHDRPostProcess(false);
    // 0.299 x 255.
    const uint32_t grey = At(Read(*gfx().BackBuffer()), 8, 8);
    EXPECT_NEAR(int32_t(grey & 0xFF), 76, 1);
    EXPECT_EQ((grey >> 8) & 0xFF, grey & 0xFF);
    EXPECT_EQ((grey >> 16) & 0xFF, grey & 0xFF);
}

// The other copy is the final pass's fourth stage: full motion blur shows
// it, so it holds the scene as the capture found it.
TEST_F(PostProcessGlTest, TheCaptureKeepsTheSceneSoFarInTheOtherCopy)
{
    drawing->BeginSceneRender();
    DrawScene(kBlue, kRed);
    drawing->CaptureSceneCopy();
    DrawScene(kGreen, kGreen);
    client.rendSetting.imgSetting.motionBlur = 1;
    drawing->ApplyHDRPostProcess(false);
    const std::vector<uint8_t> captured = Read(*gfx().BackBuffer());
    EXPECT_EQ(At(captured, 4, 4), kBlue);
    EXPECT_EQ(At(captured, 20, 16), kRed);

    client.rendSetting.imgSetting.motionBlur = 0;
    drawing->BeginSceneRender();
    DrawScene(kGreen, kGreen);
    drawing->ApplyHDRPostProcess(false);
    EXPECT_EQ(At(Read(*gfx().BackBuffer()), 20, 16), kGreen) << "without motion blur the scene alone";
}

TEST_F(PostProcessGlTest, FullMotionBlurShowsThePreviousFramesScene)
{
    drawing->BeginSceneRender();
    DrawScene(kRed, kRed);
    drawing->ApplyHDRPostProcess(false);
    client.rendSetting.imgSetting.motionBlur = 1.7f;
    drawing->BeginSceneRender();
    DrawScene(kGreen, kGreen);
    drawing->ApplyHDRPostProcess(false);
    EXPECT_EQ(At(Read(*gfx().BackBuffer()), 8, 8), kRed);
}

} // namespace
