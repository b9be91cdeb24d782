/*
 * Tests a cache that stands between the drawing code and the device. Setters write to the pending
 * copy, and Apply() compares it with the applied copy and sends the differences. The fixture opens
 * a null device whose journal records calls as text, so the tests can check what was sent, how
 * often and in which order, besides the values the device ends up with. Init() has to run before
 * any setter, because it brings the device and both copies to a common start.
 */
#include "KD3DErrors.h"
#include "KD3DStateCache.h"

#include "gfx/GfxSystem.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace plat::gfx;

namespace {

class StateCacheTest : public ::testing::Test {
protected:
    // Separate from SetUp() so that a test can open a second device with other caps. The ASSERT
    // leaves only this function on failure, before the cache is given a device.
    void Open(const SystemConfig& config)
    {
        graphics = std::make_unique<NullGraphics>(config);
        system = graphics->OpenSystem();
        PresentParams params;
        params.backBufferWidth = 32;
        params.backBufferHeight = 32;
        params.backBufferFormat = FMT_A8R8G8B8;
        params.windowed = true;
        params.swapEffect = SWAPEFFECT_COPY;
        params.enableAutoDepthStencil = true;
        params.autoDepthStencilFormat = FMT_D24S8;
        ASSERT_EQ(system->CreateDevice(0, DEVTYPE_HAL, nullptr, 0, params, &device), kOk);
        // The second argument is the mipmap LOD bias that the device's samplers receive.
        cache.Init(device, 0.5f);
        // Keeps the calls made by Init() before the journal is cleared. Tests of Init() read
        // initLines, while the journal then holds only what a test causes itself.
        initLines = Lines("");
        journal().Clear();
    }
    void SetUp() override { Open(DefaultSystemConfig()); }
    void TearDown() override
    {
        // The device goes before the system that created it.
        SafeRelease(device);
        SafeRelease(system);
    }

    Journal& journal() { return *graphics->journal; }
    std::vector<std::string> Lines(const std::string& prefix) { return journal().Matching(prefix); }
    // Has to match the journal's own text letter for letter. Numbers are decimal, so the fog
    // colour 0xFF0000FF is looked for as 4278190335.
    static std::string Call(const char* what, uint32_t a, uint32_t b)
    {
        return std::string(what) + "(" + std::to_string(a) + ", " + std::to_string(b) + ")";
    }

    std::unique_ptr<NullGraphics> graphics;
    System* system { nullptr };
    Device* device { nullptr };
    KD3DStateCache cache;
    std::vector<std::string> initLines;
};

// Float states travel as 32-bit integers holding the float's bits, so 0.5 is compared as
// 0x3F000000. Copying with memcpy avoids reading a float through a pointer to another type.
uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

TEST_F(StateCacheTest, InitSetsTheDeviceAndMakesBothCopiesEqual)
{
    const DeviceState& state = device->State();
    EXPECT_EQ(state.draw.RenderState(RS_STENCILENABLE), 1u);
    EXPECT_EQ(state.draw.RenderState(RS_ALPHAFUNC), uint32_t(CMP_GREATER));
    EXPECT_EQ(state.draw.RenderState(RS_STENCILMASK), 255u);
    EXPECT_EQ(state.draw.RenderState(RS_TEXTUREFACTOR), 0u);
    EXPECT_EQ(state.draw.RenderState(RS_CCW_STENCILZFAIL), uint32_t(STENCILOP_INCR));
    EXPECT_EQ(state.draw.RenderState(RS_FOGTABLEMODE), uint32_t(FOG_LINEAR));
    EXPECT_EQ(state.draw.RenderState(RS_DIFFUSEMATERIALSOURCE), uint32_t(MCS_COLOR1));
    EXPECT_EQ(state.material.diffuse, (ColorValue { 1, 1, 1, 1 }));
    EXPECT_EQ(state.material.emissive, (ColorValue { 0, 0, 0, 0 }));
    EXPECT_EQ(state.draw.stageStates[0][TSS_COLOROP], uint32_t(TOP_DISABLE));
    // Each stage starts with the coordinate set of its own number.
    EXPECT_EQ(state.draw.stageStates[3][TSS_TEXCOORDINDEX], 3u);
    EXPECT_EQ(state.samplerStates[2][SAMP_MIPFILTER], uint32_t(TEXF_LINEAR));
    EXPECT_EQ(state.draw.fvf, FVF_XYZ);
    // Compares every byte of the two copies, padding included. A difference left here would be
    // sent by the first Apply() although nobody had set anything.
    EXPECT_EQ(std::memcmp(&cache.pending, &cache.applied, sizeof cache.pending), 0);
    // One call per stream the device offers; the count follows caps.maxStreams, as the test with 8
    // streams shows.
    EXPECT_EQ(std::count_if(initLines.begin(), initLines.end(),
                            [](const std::string& line) { return line.starts_with("SetStreamSource("); }),
              16);
}

TEST_F(StateCacheTest, LodBiasReachesTheDeviceButNotTheCopies)
{
    EXPECT_EQ(device->State().samplerStates[0][SAMP_MIPMAPLODBIAS], FloatBits(0.5f));
    EXPECT_EQ(cache.applied.samplerStates[0][KD3DStateCache::CSS_MipMapLodBias], 0u);
    // The pending and applied copies both hold 0 although the device has 0.5. Setting 0 therefore
    // looks like no change, nothing is sent and the device keeps its bias.
    cache.SetSamplerState(0, KD3DStateCache::CSS_MipMapLodBias, 0);
    cache.Apply();
    EXPECT_EQ(Lines("SetSamplerState").size(), 0u) << "equal to the copy, so not sent";
    EXPECT_EQ(device->State().samplerStates[0][SAMP_MIPMAPLODBIAS], FloatBits(0.5f));
}

TEST_F(StateCacheTest, MaterialSourceFollowsTheCapsAndStagesTheirCount)
{
    // SetUp() has already opened a device. It has to be released before Open() replaces graphics
    // and overwrites both pointers.
    SafeRelease(device);
    SafeRelease(system);
    SystemConfig config = DefaultSystemConfig();
    // Without any vertex processing caps the colours come from the material instead of the vertex,
    // so Init() chooses MCS_MATERIAL.
    config.caps.vertexProcessingCaps = 0;
    config.caps.maxTextureBlendStages = 4;
    config.caps.maxStreams = 8;
    Open(config);
    EXPECT_EQ(device->State().draw.RenderState(RS_DIFFUSEMATERIALSOURCE), uint32_t(MCS_MATERIAL));
    EXPECT_EQ(device->State().draw.RenderState(RS_AMBIENTMATERIALSOURCE), uint32_t(MCS_MATERIAL));
    int32_t stage4 = 0, streams = 0;
    for (auto& line : initLines) {
        // Adds 1 for each matching line. With four stages the valid numbers are 0 to 3, so no call
        // may name stage 4.
        stage4 += line.starts_with("SetTextureStageState(4,") || line.starts_with("SetSamplerState(4,");
        streams += line.starts_with("SetStreamSource(");
    }
    EXPECT_EQ(stage4, 0);
    EXPECT_EQ(streams, 8);
}

TEST_F(StateCacheTest, EqualValuesReachTheDeviceOnce)
{
    for (int draw = 0; draw < 2; ++draw) {
        cache.SetRenderState(KD3DStateCache::CRS_AlphaBlendEnable, 1);
        cache.SetRenderState(KD3DStateCache::CRS_SrcBlend, BLEND_SRCALPHA);
        cache.SetRenderState(KD3DStateCache::CRS_DestBlend, BLEND_INVSRCALPHA);
        cache.Apply();
    }
    EXPECT_EQ(journal().Count(Call("SetRenderState", RS_SRCBLEND, BLEND_SRCALPHA)), 1);
    EXPECT_EQ(journal().Count(Call("SetRenderState", RS_DESTBLEND, BLEND_INVSRCALPHA)), 1);
    // Three states set in two equal rounds give three calls: the second Apply() finds nothing
    // different.
    EXPECT_EQ(journal().Count("SetRenderState"), 3);
}

TEST_F(StateCacheTest, FogOffIgnoresItsColourThenComparesWithWhatWasSent)
{
    cache.SetRenderState(KD3DStateCache::CRS_FogEnable, 1);
    cache.SetRenderState(KD3DStateCache::CRS_FogColor, 0xFF0000FF);
    cache.Apply();
    EXPECT_EQ(journal().Count(Call("SetRenderState", RS_FOGCOLOR, 0xFF0000FF)), 1);

    cache.SetRenderState(KD3DStateCache::CRS_FogEnable, 0);
    cache.SetRenderState(KD3DStateCache::CRS_FogColor, 0xFF00FF00);
    cache.Apply();
    EXPECT_EQ(journal().Count(Call("SetRenderState", RS_FOGCOLOR, 0xFF00FF00)), 0);
    // With fog off the new colour is not sent, and pending falls back to the last colour that was.
    // Both copies thus agree with the device, and turning fog on again sends the switch alone.
    EXPECT_EQ(cache.pending.renderStates[KD3DStateCache::CRS_FogColor], 0xFF0000FFu);

    journal().Clear();
    cache.SetRenderState(KD3DStateCache::CRS_FogEnable, 1);
    cache.Apply();
    EXPECT_EQ(Lines("SetRenderState"), (std::vector<std::string> { Call("SetRenderState", RS_FOGENABLE, 1) }))
        << "the colour equals the last one sent";
    // With fog on, the same colour that was ignored before counts as a change and is sent.
    cache.SetRenderState(KD3DStateCache::CRS_FogColor, 0xFF00FF00);
    cache.Apply();
    EXPECT_EQ(journal().Count(Call("SetRenderState", RS_FOGCOLOR, 0xFF00FF00)), 1);
}

TEST_F(StateCacheTest, DirtyTransformsAreSentOnlyWhenTheyDiffer)
{
    // Setting a matrix marks it dirty, but Apply() still compares it with the applied one. This
    // one equals the start value, so no call follows.
    cache.SetTransform(KD3DStateCache::CTR_World, plat::gfx::IdentityMatrix());
    cache.Apply();
    EXPECT_EQ(journal().Count("SetTransform"), 0);

    Matrix moved = plat::gfx::IdentityMatrix();
    // Element 12 is the x translation of a row-major matrix with row vectors.
    moved[12] = 5;
    cache.SetTransform(KD3DStateCache::CTR_View, moved);
    cache.Apply();
    EXPECT_EQ(Lines("SetTransform"), (std::vector<std::string> { "SetTransform(2)" }));
    EXPECT_EQ(device->State().transforms[TS_VIEW][12], 5);
    // Apply() clears the marks, so the next one does not look at this matrix again.
    EXPECT_EQ(cache.pending.dirtyTransforms, 0u);

    // Written behind the cache's back: a clean transform is not compared at all.
    cache.pending.transforms[KD3DStateCache::CTR_Projection][0] = 2;
    cache.Apply();
    // Still the one call from the view matrix above, as the journal was not cleared. Code that
    // changes a matrix has to go through SetTransform(), which sets the mark.
    EXPECT_EQ(journal().Count("SetTransform"), 1);
}

TEST_F(StateCacheTest, StageFiveAndUpAreNeverSentTexturesUpToFive)
{
    // Stage 4 is the last whose stage states are sent, while textures go one further, to 5. Values
    // beyond are kept in pending but never reach the device.
    cache.SetTextureStageState(4, KD3DStateCache::CTS_ColorOp, TOP_MODULATE);
    cache.SetTextureStageState(5, KD3DStateCache::CTS_ColorOp, TOP_MODULATE);
    cache.SetSamplerState(5, KD3DStateCache::CSS_AddressU, TADDRESS_CLAMP);
    Texture* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &texture), kOk);
    cache.SetTexture(5, texture);
    cache.SetTexture(6, texture);
    cache.Apply();
    EXPECT_EQ(Lines("SetTextureStageState"),
              (std::vector<std::string> { "SetTextureStageState(4, 1, 4)" }));
    EXPECT_EQ(journal().Count("SetSamplerState"), 0);
    EXPECT_EQ(journal().Count("SetTexture(5,"), 1);
    EXPECT_EQ(journal().Count("SetTexture(6,"), 0);
    EXPECT_EQ(cache.pending.stageStates[5][KD3DStateCache::CTS_ColorOp], uint32_t(TOP_MODULATE)) << "stored";
    // Slot 5 is bound on the device, so it is emptied and applied before the texture is released.
    cache.SetTexture(5, nullptr);
    cache.Apply();
    SafeRelease(texture);
}

TEST_F(StateCacheTest, ClipPlaneGoesEveryTimeAndProgramsInOrder)
{
    cache.SetClipPlane(0, 0, 1, -2);
    cache.Apply();
    // Nothing changes between the two calls, yet the plane is sent both times: it is not compared
    // with an earlier value. The first 0 in the recorded text is the plane's index.
    cache.Apply();
    EXPECT_EQ(journal().Count("SetClipPlane(0, 0, 0, 1, -2)"), 2);

    Program* vertex = nullptr;
    Program* pixel = nullptr;
    VertexLayout* layout = nullptr;
    ASSERT_EQ(device->CreateProgram(ProgramStage::Vertex, { 0xFFFE0200 }, &vertex), kOk);
    ASSERT_EQ(device->CreateProgram(ProgramStage::Pixel, { 0xFFFF0200 }, &pixel), kOk);
    ASSERT_EQ(device->CreateVertexLayout({ VertexElement { 0, 0, 2, 0, 0, 0 } }, &layout), kOk);
    journal().Clear();
    // Set in a different order from the one expected below, which shows that Apply() has a fixed
    // order of its own: vertex program, layout, pixel program.
    cache.SetPixelShader(pixel);
    cache.SetVertexDeclaration(layout);
    cache.SetVertexShader(vertex);
    cache.Apply();
    // Clip plane calls are left out of the list, since the plane set above is sent again with each
    // Apply().
    std::vector<std::string> order;
    for (auto& line : journal().Lines())
        if (!line.starts_with("SetClipPlane"))
            order.push_back(line);
    EXPECT_EQ(order, (std::vector<std::string> { "SetVertexProgram(program)", "SetVertexLayout(layout)",
                                                 "SetPixelProgram(program)" }));

    journal().Clear();
    cache.SetVertexDeclaration(nullptr);
    cache.SetVertexShader(nullptr);
    cache.SetPixelShader(nullptr);
    // Also takes the three objects off the device before they are released below.
    cache.Apply();
    EXPECT_EQ(journal().Count("SetFVF(0x2)"), 1) << "no declaration means a position alone";
    SafeRelease(vertex);
    SafeRelease(pixel);
    SafeRelease(layout);
}

TEST(D3DErrorNameTest, KnownAndUnknownCodes)
{
    EXPECT_STREQ(D3DErrorName(kErrOutOfVideoMemory), "D3DERR_OUTOFVIDEOMEMORY");
    EXPECT_STREQ(D3DErrorName(kErrDeviceNotReset), "D3DERR_DEVICENOTRESET");
    EXPECT_STREQ(D3DErrorName(kOkNoAutoGen), "D3DOK_NOAUTOGEN");
    // Success has no name of its own here, so a caller should ask for the name only after a
    // failure.
    EXPECT_STREQ(D3DErrorName(kOk), "Unknown D3D error");
    // Shares its upper half with the Direct3D error codes but is not a listed one; the whole code
    // has to match.
    EXPECT_STREQ(D3DErrorName(0x88760001), "Unknown D3D error");
}

} // namespace
