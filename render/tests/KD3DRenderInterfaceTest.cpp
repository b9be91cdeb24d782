/*
 * Checks the drawing interface through three views: the state it records, the cache's pending and
 * applied copies, and the state of the in-memory device. Most setters change the record and the
 * pending copy, and the device follows when the cache is applied; colour writes, clears and
 * texture targets reach it at once. PushRenderState saves the record, and PopRenderState sets the
 * values again and applies them itself. The remaining tests cover the resources made for a level,
 * shader code files, skin overrides and the limits of the state stack.
 */
#include "KD3DRenderInterface.h"

#include "DeathTestChild.h"
#include "DrawingTesting.h"
#include "KD3DResource.h"
#include "KMaterial.h"
#include "FaultyFolder.h"
#include "TempFolder.h"

#include <gmock/gmock.h>

#include <filesystem>

using namespace plat::gfx;
using ::testing::HasSubstr;

namespace {

using RenderInterfaceTest = DrawingTest;

TEST(PackColorTest, TruncatesThenClampsEachChannel)
{
    struct Case {
        float value;
        uint32_t channel;
    };
    // The values of 1e30 are far outside the range of an int, where a bare cast from float is
    // undefined in C++, so they must be limited without relying on one.
    for (const Case& c : { Case { 1.2f, 255 }, Case { -0.1f, 0 }, Case { 0.999f, 254 }, Case { 1.0f, 255 },
                           Case { 0.5f, 127 }, Case { 1e30f, 255 }, Case { -1e30f, 0 } }) {
        // The first argument lands in bits 16 to 23 and the last in bits 24 to 31, so each value
        // is tried in two positions.
        EXPECT_EQ(PackColor(c.value, 0, 0, 0), c.channel << 16) << c.value;
        EXPECT_EQ(PackColor(0, 0, 0, c.value), c.channel << 24) << c.value;
    }
    // 0.25 * 255 is 63.75, cut to 63 or 0x3F, and 0.5 gives 0x7F. Alpha is passed last but ends up
    // in the top byte.
    EXPECT_EQ(PackColor(1, 0.5f, 0.25f, 1), 0xFFFF7F3Fu);
}

TEST_F(RenderInterfaceTest, PopAfterADisabledClipPlaneRestoresTheOldCoefficients)
{
    drawing->SetClipPlane(true, 1, 2, 3, 4);
    // The nines must be ignored, because disabling leaves the coefficients alone.
    drawing->SetClipPlane(false, 9, 9, 9, 9);
    EXPECT_FLOAT_EQ(cache().pending.clipPlane[0], 1) << "a disable keeps the old coefficients";
    // Saves a disabled plane with the coefficients 1, 2, 3, 4. A pop that merely called
    // SetClipPlane with false would leave 5, 6, 7, 8 in place, so the coefficients have to be
    // restored separately.
    drawing->PushRenderState();
    drawing->SetClipPlane(true, 5, 6, 7, 8);
    drawing->PopRenderState();

    EXPECT_FALSE(drawing->state.clipPlaneEnable);
    // Read from the applied copy without a call to Apply in the test, so the pop itself must have
    // applied the state.
    EXPECT_EQ(cache().applied.renderStates[KD3DStateCache::CRS_ClipPlaneEnable], 0u);
    const float* plane = drawing->state.clipPlane;
    EXPECT_EQ(std::vector<float>(plane, plane + 4), (std::vector<float> { 1, 2, 3, 4 }));
    EXPECT_EQ(drawing->StackDepth(), 0);
}

TEST_F(RenderInterfaceTest, PopSetsEveryValueAgainAndApplies)
{
    drawing->SetViewport(0, 0, 64, 48);
    drawing->SetBlend(true, BLEND_SRCALPHA, BLEND_INVSRCALPHA);
    drawing->SetAlphaTest(true, 0x80);
    drawing->SetStencil(CMP_EQUAL, 128, 255, 1, 1, 3, 255);
    drawing->SetFog(true, 10, 100, 1, 0, 0, 1);
    // Everything set above is saved here. The calls that follow change each group to other values,
    // so a group the pop forgets would show up below.
    drawing->PushRenderState();
    drawing->SetViewport(4, 4, 8, 8);
    drawing->SetBlend(false, BLEND_ONE, BLEND_ZERO);
    drawing->SetAlphaTest(false, 0);
    drawing->SetStencil(CMP_ALWAYS, 0, 0, 1, 1, 1, 0);
    drawing->SetFog(false, 0, 0, 0, 0, 0, 0);
    drawing->PopRenderState();

    // Taken straight from the device with no Apply in between, since the pop is expected to do
    // that.
    const DrawState& device = gfx().State().draw;
    EXPECT_EQ(device.viewport, (Viewport { 0, 0, 64, 48, 0, 1 }));
    EXPECT_EQ(device.RenderState(RS_ALPHABLENDENABLE), 1u);
    EXPECT_EQ(device.RenderState(RS_SRCBLEND), uint32_t(BLEND_SRCALPHA));
    EXPECT_EQ(device.RenderState(RS_ALPHAREF), 0x80u);
    EXPECT_EQ(device.RenderState(RS_STENCILREF), 128u);
    EXPECT_EQ(device.RenderState(RS_STENCILFUNC), uint32_t(CMP_EQUAL));
    EXPECT_EQ(device.RenderState(RS_FOGCOLOR), 0xFFFF0000u);
    // Direct3D passes fog distances as the bits of a float in an integer state, so they are turned
    // back before comparing.
    EXPECT_EQ(Float(device.RenderState(RS_FOGEND)), 100.0f);
}

TEST_F(RenderInterfaceTest, CullModesMapToTheDevicesAndOthersMeanNone)
{
    struct Case {
        int32_t mode;
        uint32_t cull;
    };
    // 7 is outside the known modes and falls back to no culling. The record still keeps the number
    // as it was given, not the mode it was mapped to.
    for (const Case& c : { Case { 0, CULL_CW }, Case { 1, CULL_CCW }, Case { 2, CULL_NONE }, Case { 7, CULL_NONE } }) {
        drawing->SetCullMode(c.mode);
        cache().Apply();
        EXPECT_EQ(gfx().State().draw.RenderState(RS_CULLMODE), c.cull) << c.mode;
        EXPECT_EQ(drawing->state.cullMode, c.mode);
    }
}

TEST_F(RenderInterfaceTest, SettersGoThroughTheCacheUntilApply)
{
    // A disabled depth test is expressed as a comparison that always passes, and the second
    // argument switches depth writes off on its own.
    drawing->SetDepthTest(false, false);
    drawing->SetFillMode(0);
    drawing->SetAmbientColor(0, 1, 0, 1);
    EXPECT_EQ(journal().Count("SetRenderState"), 0) << "only the pending copy changed";
    cache().Apply();
    const DrawState& device = gfx().State().draw;
    EXPECT_EQ(device.RenderState(RS_ZFUNC), uint32_t(CMP_ALWAYS));
    EXPECT_EQ(device.RenderState(RS_ZWRITEENABLE), 0u);
    EXPECT_EQ(device.RenderState(RS_FILLMODE), uint32_t(FILL_WIREFRAME));
    EXPECT_EQ(device.RenderState(RS_AMBIENT), 0xFF00FF00u);
}

TEST_F(RenderInterfaceTest, BlendTurnsSeparateAlphaMaxOnAtOnce)
{
    drawing->SetBlend(true, BLEND_SRCALPHA, BLEND_INVSRCALPHA);
    // Apply is deliberately not called. The alpha blend states must already be on the device,
    // while the colour source factor still has its earlier value.
    const DrawState& device = gfx().State().draw;
    EXPECT_EQ(device.RenderState(RS_SEPARATEALPHABLENDENABLE), 1u);
    EXPECT_EQ(device.RenderState(RS_BLENDOPALPHA), 4u);
    EXPECT_EQ(device.RenderState(RS_SRCBLENDALPHA), uint32_t(BLEND_ONE));
    EXPECT_EQ(device.RenderState(RS_SRCBLEND), uint32_t(BLEND_ONE)) << "the colour factors wait for Apply";
}

TEST_F(RenderInterfaceTest, ViewTransformKeepsItsInverseAndTheEye)
{
    // The inverse of this translation is 10, 20, 30, and that is where the eye stands.
    const KMatrix view = KMatrix::Translation(-10, -20, -30);
    drawing->SetTransform(1, view);
    EXPECT_FLOAT_EQ(drawing->eyePosition.x, 10);
    EXPECT_FLOAT_EQ(drawing->eyePosition.z, 30);
    drawing->SetTransform(0, KMatrix::Translation(1, 2, 3));
    // Translations sit in row 3, so the inverse of moving by 2 along y shows up as -2 in row 3,
    // column 1.
    EXPECT_FLOAT_EQ(drawing->invWorld.M[3][1], -2);
    // Index 5 is given the view matrix once more. After Apply the journal must still hold a single
    // upload for 2, the view, and a single one for 256, the world.
    drawing->SetTransform(5, view);
    cache().Apply();
    EXPECT_EQ(journal().Count("SetTransform(2)"), 1);
    EXPECT_EQ(journal().Count("SetTransform(256)"), 1);
    // Element 12 of the flat array is row 3, column 0, the x translation.
    EXPECT_EQ(gfx().State().transforms[TS_VIEW][12], -10.0f);
}

TEST_F(RenderInterfaceTest, ACubeTargetChangesTheRecordNotTheDevice)
{
    auto* cube = Make<KCubemap>();
    Surface* before = gfx().CurrentTarget();
    EXPECT_TRUE(drawing->SetRenderTarget(cube, 3, true));
    EXPECT_EQ(drawing->GetRenderTarget(), cube);
    // The texture and the face are recorded, and a cube resource is made for it, although the
    // device keeps drawing into the surface it had before.
    EXPECT_EQ(drawing->state.targetFace, 3);
    EXPECT_EQ(gfx().CurrentTarget(), before);
    EXPECT_EQ(journal().Count("SetRenderTarget"), 0);
    KD3DResource* resource = drawing->FindTextureResource(cube);
    ASSERT_NE(resource, nullptr);
    EXPECT_NE(resource->AsCubeTexture(), nullptr);
}

TEST_F(RenderInterfaceTest, ATextureTargetDrawsIntoItsSurfaceUntilTheBackBufferReturns)
{
    KTexture* target = MakeTexture(32, 16, TF_R32F);
    // The last argument asks for a depth surface belonging to the target.
    ASSERT_TRUE(drawing->SetRenderTarget(target, 0, true));
    auto* resource = drawing->FindTextureResource(target)->AsTexture();
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(gfx().CurrentTarget(), resource->surface);
    EXPECT_EQ(gfx().CurrentDepth(), resource->depthSurface);
    EXPECT_EQ(resource->texture->Format(), uint32_t(FMT_R32F));
    EXPECT_EQ(resource->surface->Desc().width, 32u);

    KTexture* plain = MakeTexture(8, 8);
    // Goes directly from one texture target to the next. Without a depth surface of its own the
    // target must not keep the previous one's, which has another size, and gets the device's
    // instead.
    ASSERT_TRUE(drawing->SetRenderTarget(plain, 0, false));
    EXPECT_EQ(gfx().CurrentDepth(), device.depthSurface) << "no depth of its own: the device's";

    drawing->SetRenderTarget(nullptr, 0, false);
    EXPECT_EQ(gfx().CurrentTarget(), gfx().BackBuffer());
    EXPECT_EQ(drawing->GetRenderTarget(), nullptr);
}

TEST_F(RenderInterfaceTest, SetCubeMapDrawsIntoTheTextureWithADepthOfItsSizeUntilThePop)
{
    KTexture* picture = MakeTexture(128, 64);
    // Taken while the back buffer is the target, so the pop further down has to return to it.
    drawing->PushRenderState();
    // The flag does not decide the depth surface: the target always has one.
    drawing->SetCubeMap(picture, 0, false);
    auto* resource = drawing->FindTextureResource(picture)->AsTexture();
    ASSERT_NE(resource, nullptr);
    ASSERT_NE(resource->depthSurface, nullptr);
    EXPECT_EQ(gfx().CurrentTarget(), resource->surface);
    EXPECT_EQ(gfx().CurrentDepth(), resource->depthSurface);
    EXPECT_EQ(resource->depthSurface->Desc().width, 128u);
    EXPECT_EQ(resource->depthSurface->Desc().height, 64u);
    EXPECT_EQ(drawing->GetRenderTarget(), picture);

    // Made once: the second use binds the same surfaces.
    drawing->SetCubeMap(nullptr, 0, false);
    EXPECT_EQ(gfx().CurrentTarget(), gfx().BackBuffer());
    EXPECT_EQ(gfx().CurrentDepth(), device.depthSurface);
    // Counted after the first use, so that the comparison covers only what the second use creates.
    // The flag differs between the two uses and must not matter for that either.
    const int32_t made = journal().Count("CreateDepthStencilSurface");
    drawing->SetCubeMap(picture, 0, true);
    EXPECT_EQ(journal().Count("CreateDepthStencilSurface"), made);
    EXPECT_EQ(gfx().CurrentTarget(), resource->surface);

    // Both surfaces have to go back together, since a depth surface left behind would belong to
    // the texture.
    drawing->PopRenderState();
    EXPECT_EQ(drawing->GetRenderTarget(), nullptr);
    EXPECT_EQ(gfx().CurrentTarget(), gfx().BackBuffer());
    EXPECT_EQ(gfx().CurrentDepth(), device.depthSurface);

    // A target pushed is a target popped back, with its own depth.
    drawing->SetCubeMap(picture, 0, true);
    drawing->PushRenderState();
    drawing->SetCubeMap(nullptr, 0, false);
    drawing->PopRenderState();
    EXPECT_EQ(gfx().CurrentTarget(), resource->surface);
    EXPECT_EQ(gfx().CurrentDepth(), resource->depthSurface);
}

TEST_F(RenderInterfaceTest, RenderTargetsRetryAfterEvictions)
{
    // Three creations in a row are made to fail for lack of video memory, yet the call has to
    // succeed: it evicts managed resources and tries again. Two evictions are expected for the
    // three failures.
    graphics->faults->Inject(FaultOp::CreateResource, 3, kErrOutOfVideoMemory);
    ASSERT_TRUE(drawing->SetRenderTarget(MakeTexture(16, 16), 0, false));
    EXPECT_EQ(journal().Count("EvictManagedResources"), 2);
}

TEST_F(RenderInterfaceTest, ClearPacksItsColourAndFillsTheViewport)
{
    // A viewport of 2 by 2 limits the clear, which the pixel checks below rely on.
    drawing->SetViewport(0, 0, 2, 2);
    drawing->Clear(true, 0, 1.5f, 0, 1, true, 1, true, 0x1FF);
    // The flags 0x7 combine colour, depth and stencil. Green at 1.5 is limited to 255, and the
    // stencil value 0x1FF is reduced to its eight bits, 255.
    EXPECT_EQ(journal().Count("Clear(0x7, 0xFF00FF00, 1, 255)"), 1);
    std::vector<uint8_t> pixels;
    ASSERT_TRUE(gfx().ReadPixels(*gfx().BackBuffer(), pixels));
    EXPECT_EQ(pixels[1], 0xFF) << "green inside the viewport";
    // The pixel at x = 3 in the first row, one byte in, is green again but lies beyond the
    // viewport's width of 2.
    EXPECT_EQ(pixels[3 * 4 + 1], 0) << "outside it untouched";
}

TEST_F(RenderInterfaceTest, ColourWriteSwitchesGoToTheDeviceAtOnce)
{
    drawing->DisableColorWrite();
    // No Apply comes before either check. 15 has the bits of all four channels set.
    EXPECT_EQ(gfx().State().draw.RenderState(RS_COLORWRITEENABLE), 0u);
    drawing->EnableColorWrite();
    EXPECT_EQ(gfx().State().draw.RenderState(RS_COLORWRITEENABLE), 15u);
}

TEST_F(RenderInterfaceTest, HarmlessEntriesAndTheFixedLevelsAnswers)
{
    drawing->UnusedOperation();
    drawing->UnusedPairOperation(1, 2);
    drawing->BeginFrameHook();
    EXPECT_TRUE(drawing->UnusedPairQuery(3, 4));
    EXPECT_FALSE(drawing->BeginUndulateParticles());
    drawing->SetMeshTint(5);
    drawing->SetTintColor(0.5f, 0.25f, 1, 1);
    drawing->PushRenderState();
    // Changed between push and pop, to show that the mesh tint is an exception: it keeps its
    // latest value, 6, instead of returning to 5.
    drawing->SetMeshTint(6);
    drawing->PopRenderState();
    EXPECT_EQ(drawing->state.meshTint, 6) << "the tint is not restored";
    EXPECT_EQ(drawing->tintColor[1], 0.25f);
    EXPECT_EQ(journal().Count("Draw"), 0);
}

class ShaderVersionTest : public DrawingTest {
protected:
    // Called by the base fixture to get the configuration, so the shader versions are settled
    // before the device exists.
    SystemConfig ConfigFor() override
    {
        SystemConfig config = DefaultSystemConfig();
        UseShaderModel2(config.caps);
        // Set after the shader model helper, which would otherwise overwrite it. The two versions
        // now differ, so an implementation that swapped them would be noticed.
        config.caps.vertexShaderVersion = VertexShaderVersion(3, 0);
        return config;
    }
};

TEST_F(ShaderVersionTest, VersionsAreMajorPlusMinorTenths)
{
    float vertex = 0, pixel = 0;
    ASSERT_TRUE(drawing->GetShaderVersions(vertex, pixel));
    EXPECT_FLOAT_EQ(vertex, 3.0f);
    EXPECT_FLOAT_EQ(pixel, 2.0f);
}

TEST_F(RenderInterfaceTest, EveryLevelMakesItsDeclarationsAndTheDynamicBuffers)
{
    ASSERT_EQ(drawing->declarations.Count(), 15);
    // The number of vertex elements in each declaration, by its index. The drawing code picks
    // declarations by position, so a new one in the middle would shift those after it.
    const size_t sizes[15] = { 1, 2, 3, 4, 3, 3, 5, 6, 7, 2, 1, 8, 8, 4, 3 };
    for (int32_t i = 0; i < 15; ++i) {
        ASSERT_NE(drawing->declarations[i], nullptr) << i;
        EXPECT_EQ(drawing->declarations[i]->Elements().size(), sizes[i]) << i;
    }
    EXPECT_EQ(drawing->declarations[12]->Elements()[4].stream, 1) << "the instance colour comes from stream 1";
    EXPECT_EQ(drawing->dynVertexBuffer->Size(), 524288u);
    // In bytes. With indices of 16 bits that is room for 49152 of them.
    EXPECT_EQ(drawing->dynIndexBuffer->Size(), 98304u);
    EXPECT_EQ(drawing->dynIndexBuffer->Format(), uint32_t(FMT_INDEX16));
    EXPECT_EQ(drawing->vertexPrograms.Count(), 31);
    EXPECT_EQ(drawing->pixelPrograms.Count(), 39);
}

TEST_F(RenderInterfaceTest, PostProcessingTargetsFollowTheViewSize)
{
    client.winWidth = 100;
    client.winHeight = 60;
    ASSERT_NE(device.SetRes(&client), nullptr);
    // Fetched again, because SetRes may have put another drawing interface in place of the one the
    // fixture stored.
    drawing = static_cast<KD3DProgramRenderInterface*>(device.GetRenderInterface());
    ASSERT_NE(drawing->sceneCopy0, nullptr);
    EXPECT_EQ(drawing->sceneCopy0->uSize, 100);
    EXPECT_EQ(drawing->sceneCopy1->format, TF_RGBA16F) << "the default machine blends into half floats";
    // A quarter of 100 by 60 is 25 by 15; the expected size is the next lower even one, 24 by 14.
    EXPECT_EQ(drawing->smallTarget2->uSize, 24);
    EXPECT_EQ(drawing->smallTarget2->vSize, 14);
    EXPECT_EQ(drawing->smallTarget0->format, TF_RGBA8);
}

TEST_F(RenderInterfaceTest, ShaderCodeFilesRoundTrip)
{
    TempFolder folder;
    const std::string path = folder.Path("a.cv");
    const uint32_t words[3] = { 0xFFFE0200, 7, 9 };
    // The length is in bytes. 13 holds three whole words and one byte more, and that byte is
    // dropped, so the file reads back as 3 words.
    ASSERT_TRUE(KD3DRenderInterface::WriteShaderCode(path.c_str(), words, 13));
    // The caller owns the returned array, and null reports a file that could not be read.
    std::unique_ptr<KArray<uint32_t>> code(KD3DRenderInterface::ReadShaderCode(path.c_str()));
    ASSERT_NE(code, nullptr);
    ASSERT_EQ(code->Count(), 3);
    EXPECT_EQ((*code)[0], 0xFFFE0200u);
    EXPECT_EQ((*code)[2], 9u);

    EXPECT_EQ(KD3DRenderInterface::ReadShaderCode(folder.Path("missing.cv").c_str()), nullptr);
    // The file begins with its word count in little-endian order. This one claims 5 words but
    // holds just one.
    folder.Write("short.cv", std::string("\x05\x00\x00\x00\x01\x00\x00\x00", 8));
    EXPECT_EQ(KD3DRenderInterface::ReadShaderCode(folder.Path("short.cv").c_str()), nullptr)
        << "a count beyond the file is not read past its end";
    EXPECT_FALSE(KD3DRenderInterface::WriteShaderCode(folder.Path("no/such/dir/x.cv").c_str(), words, 12));

    // A full disk: the cache file is skipped, the old one kept whole, and
    // the program runs on.
    {
        SmallFullFolder full(folder.Path("full"), 4096);
        const std::string cached = folder.Path("full/b.cv");
        ASSERT_TRUE(KD3DRenderInterface::WriteShaderCode(cached.c_str(), words, 12));
        // 4096 words are 16384 bytes, four times what the folder can hold, so this write must fail
        // where the 3 words before it fitted.
        std::vector<uint32_t> big(4096, 7);
        EXPECT_FALSE(KD3DRenderInterface::WriteShaderCode(cached.c_str(), big.data(), int32_t(big.size() * 4)));
        std::unique_ptr<KArray<uint32_t>> kept(KD3DRenderInterface::ReadShaderCode(cached.c_str()));
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept->Count(), 3);
        // The failed attempt must not leave its temporary file behind, as that would go on filling
        // the disk.
        EXPECT_EQ(folder.Read("full/b.cv.tmp"), "<missing>");
    }
}

TEST_F(RenderInterfaceTest, SkinsComeFromTheOverridesFirst)
{
    auto* other = Make<KMaterial>();
    KArray<KMaterial*> overrides;
    overrides.Push(nullptr);
    overrides.Push(other);
    // Index 1 has an override and returns it. Index 0 holds null, and -1 lies outside the array,
    // so both fall back to the first argument, which is null here and gives no material.
    EXPECT_EQ(KD3DRenderInterface::GetSkinTexture(nullptr, &overrides, 1), other);
    EXPECT_EQ(KD3DRenderInterface::GetSkinTexture(nullptr, &overrides, 0), nullptr);
    EXPECT_EQ(KD3DRenderInterface::GetSkinTexture(nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(KD3DRenderInterface::GetSkinTexture(nullptr, &overrides, -1), nullptr);
}

// GoogleTest runs suites whose names end in DeathTest before the others, which is the reason for
// the separate class.
class StateStackDeathTest : public RenderInterfaceTest { };

TEST_F(StateStackDeathTest, GoingPastTheStackIsFatalNotAnOverrun)
{
    // Fills the stack to its last slot, which must still work. Only the push after that, the
    // 257th, is fatal.
    for (int32_t i = 0; i < KD3DRenderInterface::kStackSize; ++i)
        drawing->PushRenderState();
    EXPECT_EQ(drawing->StackDepth(), 256);
    TempFolder folder;
    EXPECT_EXIT(
        {
            std::filesystem::current_path(folder.Path());
            drawing->PushRenderState();
            EndDeathTestChild(0);
        },
        ::testing::ExitedWithCode(1), HasSubstr("render-state stack is full"));
    // The fatal push happened in the child, so the parent still has exactly 256 entries to pop
    // before the stack is empty.
    for (int32_t i = 0; i < KD3DRenderInterface::kStackSize; ++i)
        drawing->PopRenderState();
    EXPECT_EXIT(
        {
            std::filesystem::current_path(folder.Path());
            drawing->PopRenderState();
            EndDeathTestChild(0);
        },
        ::testing::ExitedWithCode(1), HasSubstr("render-state stack is empty"));
}

} // namespace
