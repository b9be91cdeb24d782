/*
 * Checks when the undulating particle pass may begin and what it binds. Its start needs
 * post-processing on, multisampling off and a device of shader model two or higher; otherwise it
 * returns false. On success the programs, scene copy and blending wait in the state cache, so the
 * tests read pending state without drawing.
 */
#include "DrawingTesting.h"

using namespace plat::gfx;

namespace {

class UndulateTest : public DrawingTest { };

TEST_F(UndulateTest, BindsTheDistortionProgramsOverTheSceneCopyNotDrawnInto)
{
    client.rendSetting.imgSetting.enable = true;
    client.rendSetting.enableMultSamples = false;
    drawing->sceneCopyIndex = 1;
    ASSERT_TRUE(drawing->BeginUndulateParticles());
    EXPECT_EQ(cache().pending.vertexProgram, drawing->vertexPrograms[30]);
    EXPECT_EQ(cache().pending.pixelProgram, drawing->pixelPrograms[38]);
    ASSERT_NE(cache().pending.vertexProgram, nullptr);
    ASSERT_NE(cache().pending.pixelProgram, nullptr);
    // Index 1 selects copy 0 and the reverse, so the pass does not sample the surface being drawn
    // into.
    EXPECT_EQ(cache().pending.textures[1], drawing->TextureOf(drawing->sceneCopy0));
    EXPECT_NE(cache().pending.textures[1], nullptr);
    EXPECT_TRUE(drawing->GetRenderState().blendEnable);
    EXPECT_EQ(drawing->GetRenderState().srcBlend, 5);
    EXPECT_EQ(drawing->GetRenderState().destBlend, 6);
    drawing->sceneCopyIndex = 0;
    ASSERT_TRUE(drawing->BeginUndulateParticles());
    EXPECT_EQ(cache().pending.textures[1], drawing->TextureOf(drawing->sceneCopy1));
}

TEST_F(UndulateTest, RefusedWithoutPostProcessingOrWithMultisampling)
{
    client.rendSetting.imgSetting.enable = false;
    EXPECT_FALSE(drawing->BeginUndulateParticles());
    client.rendSetting.imgSetting.enable = true;
    client.rendSetting.enableMultSamples = true;
    EXPECT_FALSE(drawing->BeginUndulateParticles());
    // Neither refusal may leave a half-made binding behind.
    EXPECT_EQ(cache().pending.pixelProgram, nullptr);
}

class UndulateModel14Test : public DrawingTest {
protected:
    SystemConfig ConfigFor() override
    {
        SystemConfig config = DefaultSystemConfig();
        UsePixelShader14(config.caps);
        return config;
    }
};

TEST_F(UndulateModel14Test, RefusedBelowShaderModelTwo)
{
    client.rendSetting.imgSetting.enable = true;
    EXPECT_FALSE(drawing->BeginUndulateParticles());
    // Entry 30 is the 1.4 terrain program; its presence shows the device does load programs, so
    // the refusal comes from the shader model.
    EXPECT_NE(drawing->pixelPrograms[30], nullptr);
}

} // namespace
