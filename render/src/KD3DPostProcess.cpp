#include "KD3DProgramRenderInterface.h"

#include "KBlurKernels.h"
#include "KClient.h"
#include "KD3DRenderDevice.h"
#include "KEngine.h"
#include "KLevel.h"
#include "KPassProbe.h"
#include "KTexture.h"

#include <cstring>
#include <optional>

using namespace plat::gfx;

namespace {

// Pixel programs of the post-processing in the program table.
constexpr int32_t kGaussBlurProgram = 15;
constexpr int32_t kFinalPassProgram = 16;
constexpr int32_t kBloomProgram = 18;
constexpr int32_t kCopyProgram = 37;

// Pre-transformed position with one coordinate set: XYZRHW | TEX1.
constexpr uint32_t kScreenRectFormat = 0x004 | 0x100;

// One vertex of the screen rectangle: 24 bytes.
struct ScreenRectVertex {
    float x, y, z, rhw;
    float u, v;
};
static_assert(sizeof(ScreenRectVertex) == 24);

const ImageSetting kNoImageSetting {};

// The first four samplers filter linearly and wrap.
void SetLinearWrapSamplers(KD3DStateCache& cache)
{
    for (int32_t sampler = 0; sampler < 4; ++sampler) {
        cache.SetSamplerState(sampler, KD3DStateCache::CSS_MagFilter, TEXF_LINEAR);
        cache.SetSamplerState(sampler, KD3DStateCache::CSS_MinFilter, TEXF_LINEAR);
        cache.SetSamplerState(sampler, KD3DStateCache::CSS_AddressU, TADDRESS_WRAP);
        cache.SetSamplerState(sampler, KD3DStateCache::CSS_AddressV, TADDRESS_WRAP);
        cache.SetSamplerState(sampler, KD3DStateCache::CSS_AddressW, TADDRESS_WRAP);
    }
}

// The bloom taps as (offset, 0) or (0, offset) pairs in c0-c7 and their
// weights in c8-c23; the sixteenth pair and weight carry no tap and are 0.
void PackBloomConstants(uint32_t size, bool vertical, float constants[24][4])
{
    float offsets[15];
    float weights[15][4];
    BloomKernel(size, offsets, weights, 3.0f, 2.0f);
    std::memset(constants, 0, sizeof(float) * 24 * 4);
    for (int32_t tap = 0; tap < 15; ++tap) {
        float* pair = &constants[tap / 2][(tap % 2) * 2];
        pair[vertical ? 1 : 0] = offsets[tap];
        std::memcpy(constants[8 + tap], weights[tap], sizeof(float) * 4);
    }
}

} // namespace

bool KD3DProgramRenderInterface::IsPostProcessActive() const
{
    KClient* client = device->client;
    return client && client->rendSetting.imgSetting.enable && device->vsVersion >= 2.0f
        && device->psVersion >= 2.0f && !client->rendSetting.enableMultSamples;
}

bool KD3DProgramRenderInterface::KeepsLightAboveOne() const
{
    return IsPostProcessActive() && device->hdrTargetOk;
}

void KD3DProgramRenderInterface::BeginSceneRender()
{
    SetLinearWrapSamplers(device->stateCache);
    if (!IsPostProcessActive())
        return;
    PushRenderState();
    SetRenderTarget(CurrentSceneCopy(), 0, false);
}

void KD3DProgramRenderInterface::CaptureSceneCopy()
{
    if (!IsPostProcessActive())
        return;
    KProbedPass pass("scene copy");
    KD3DStateCache& cache = device->stateCache;
    // Neither copy may stay bound as a texture while it is drawn into.
    cache.SetTexture(1, nullptr);
    cache.SetTexture(2, nullptr);
    KTexture* other = OtherSceneCopy();
    SetRenderTarget(other, 0, false);
    SetViewport(0, 0, other->uSize, other->vSize);
    Clear(true, 1, 0, 0, 1, false, 1.0f, false, 0);
    cache.SetTexture(0, TextureOf(CurrentSceneCopy()));

    // The copy draws with its own transforms and depth states; the caller's
    // come back afterwards.
    const KD3DStateCache::Block saved = cache.pending;
    const int32_t transforms[] { KD3DStateCache::CTR_World, KD3DStateCache::CTR_View, KD3DStateCache::CTR_Projection,
                                 KD3DStateCache::CTR_Texture0 };
    for (int32_t index : transforms)
        cache.SetTransform(index, plat::gfx::IdentityMatrix());
    // The sky and the lights have read the stencil before any copy: the
    // copy leaves it untouched rather than marking every pixel.
    const int32_t depthStates[] { KD3DStateCache::CRS_ZFunc, KD3DStateCache::CRS_ZWriteEnable,
                                  KD3DStateCache::CRS_StencilEnable };
    cache.SetRenderState(KD3DStateCache::CRS_ZFunc, CMP_ALWAYS);
    cache.SetRenderState(KD3DStateCache::CRS_ZWriteEnable, 0);
    cache.SetRenderState(KD3DStateCache::CRS_StencilEnable, 0);
    cache.SetVertexShader(nullptr);
    cache.SetPixelShader(pixelPrograms[kCopyProgram]);
    DrawScreenRect(0, 0, float(other->uSize), float(other->vSize));
    for (int32_t index : transforms)
        cache.SetTransform(index, saved.transforms[index]);
    for (int32_t index : depthStates)
        cache.SetRenderState(index, saved.renderStates[index]);
    cache.SetVertexShader(saved.vertexProgram);
    cache.SetPixelShader(saved.pixelProgram);
    cache.Apply();

    SetRenderTarget(CurrentSceneCopy(), 0, false);
}

void KD3DProgramRenderInterface::ApplyHDRPostProcess(bool underWater)
{
    KD3DStateCache& cache = device->stateCache;
    KLevel* current = TheEngine ? TheEngine->level : nullptr;
    KTexture* waterBump = current ? current->waterBump : nullptr;
    if (!IsPostProcessActive()) {
        SetLinearWrapSamplers(cache);
        // Looking them up marks them used, so the cache does not evict the
        // targets while post-processing is off.
        for (KTextureBase* texture : { static_cast<KTextureBase*>(sceneCopy0), static_cast<KTextureBase*>(sceneCopy1),
                                       static_cast<KTextureBase*>(smallTarget0), static_cast<KTextureBase*>(waterBump) })
            if (texture)
                FindTextureResource(texture);
        return;
    }
    if (!postTargetsReady) {
        PushRenderState();
        for (KTexture* target : { sceneCopy0, sceneCopy1, smallTarget0, smallTarget1, smallTarget2 })
            SetRenderTarget(target, 0, false);
        PopRenderState();
        postTargetsReady = 1;
    }
    // Ends BeginSceneRender's bracket: the back buffer is the target again.
    PopRenderState();
    SetDepthTest(false, false);
    RenderBloom();

    KProbedPass pass("final pass");
    PushRenderState();
    SetDepthTest(false, false);
    cache.SetPixelShader(pixelPrograms[kFinalPassProgram]);
    const ImageSetting& image = device->client ? device->client->rendSetting.imgSetting : kNoImageSetting;
    const float lodBias = device->client ? device->client->rendSetting.lodBias : 0;
    const float motion = image.motionBlur < 0 ? 0 : (image.motionBlur > 1 ? 1 : image.motionBlur);
    const float grey = image.blackAndWhite ? 1.0f : 0.0f;
    const float constants[5][4] {
        { image.middleGray, image.bloomScale, image.bloomThreshold, image.motionBlur },
        { motion, 0, 0, 0 },
        { image.bloomScale, image.bloomThreshold, image.motionBlur, lodBias },
        { grey, grey, grey, grey },
        { underWater ? 1.0f : 0.0f, TheEngine ? TheEngine->time : 0.0f, 0, 0 },
    };
    cache.SetPixelShaderConstants(0, &constants[0][0], 5);
    cache.SetTexture(0, TextureOf(CurrentSceneCopy()));
    cache.SetTexture(1, TextureOf(smallTarget0));
    // NOTE: llvmpipe samples in a branch not taken as well; a stage the
    // picture does not use gets no texture (one white texel), which it
    // samples at a fraction of the cost, unfiltered.
    cache.SetTexture(2, underWater ? TextureOf(waterBump) : nullptr);
    cache.SetTexture(3, motion > 0 ? TextureOf(OtherSceneCopy()) : nullptr);
    const struct {
        int32_t sampler;
        uint32_t filter;
        bool clamp;
    } samplers[] { { 0, TEXF_POINT, false }, { 1, TEXF_LINEAR, true },
                   { 2, underWater ? uint32_t(TEXF_LINEAR) : uint32_t(TEXF_POINT), false }, { 3, TEXF_POINT, false } };
    for (const auto& s : samplers) {
        cache.SetSamplerState(s.sampler, KD3DStateCache::CSS_MagFilter, s.filter);
        cache.SetSamplerState(s.sampler, KD3DStateCache::CSS_MinFilter, s.filter);
        if (s.clamp) {
            cache.SetSamplerState(s.sampler, KD3DStateCache::CSS_AddressU, TADDRESS_CLAMP);
            cache.SetSamplerState(s.sampler, KD3DStateCache::CSS_AddressV, TADDRESS_CLAMP);
        }
    }
    KClient* client = device->client;
    DrawScreenRect(0, 0, float(client->GetViewWidth()), float(client->GetViewHeight()));
    for (int32_t stage = 0; stage < 4; ++stage)
        cache.SetTexture(stage, nullptr);
    PopRenderState();
    ++sceneCopyIndex;
    cache.SetSamplerState(0, KD3DStateCache::CSS_MagFilter, TEXF_LINEAR);
    cache.SetSamplerState(0, KD3DStateCache::CSS_MinFilter, TEXF_LINEAR);
    cache.SetSamplerState(0, KD3DStateCache::CSS_AddressU, TADDRESS_WRAP);
    cache.SetSamplerState(0, KD3DStateCache::CSS_AddressV, TADDRESS_WRAP);
}

void KD3DProgramRenderInterface::RenderBloom()
{
    KD3DStateCache& cache = device->stateCache;
    KTexture* copy = CurrentSceneCopy();
    PushRenderState();

    // A thresholded 5x5 blur of the scene into the quarter-size target.
    std::optional<KProbedPass> pass(std::in_place, "bloom blur 5x5");
    cache.SetPixelShader(pixelPrograms[kGaussBlurProgram]);
    float offsets[13][2];
    float weights[13][4];
    GaussBlur5x5Kernel(uint32_t(copy->uSize), uint32_t(copy->vSize), offsets, weights, 1.0f);
    float blur[19][4] {};
    for (int32_t tap = 0; tap < 12; ++tap) {
        blur[tap / 2][(tap % 2) * 2] = offsets[tap][0];
        blur[tap / 2][(tap % 2) * 2 + 1] = offsets[tap][1];
        std::memcpy(blur[6 + tap], weights[tap], sizeof(float) * 4);
    }
    // bloomThreshold and the three setting words after it, as stored.
    if (KClient* client = device->client) {
        const RenderSetting& settings = client->rendSetting;
        const float words[3] { settings.imgSetting.bloomThreshold, settings.imgSetting.motionBlur, settings.lodBias };
        std::memcpy(blur[18], words, sizeof(words));
        std::memcpy(&blur[18][3], &settings.vendorId, 4);
    }
    cache.SetPixelShaderConstants(0, &blur[0][0], 19);
    SetRenderTarget(smallTarget2, 0, false);
    cache.SetTexture(0, TextureOf(copy));
    cache.SetSamplerState(0, KD3DStateCache::CSS_AddressU, TADDRESS_CLAMP);
    cache.SetSamplerState(0, KD3DStateCache::CSS_AddressV, TADDRESS_CLAMP);
    DrawScreenRect(0, 0, float(smallTarget2->uSize), float(smallTarget2->vSize));

    pass.emplace("bloom across");
    float bloom[24][4];
    cache.SetPixelShader(pixelPrograms[kBloomProgram]);
    PackBloomConstants(uint32_t(smallTarget2->uSize), false, bloom);
    cache.SetPixelShaderConstants(0, &bloom[0][0], 24);
    SetRenderTarget(smallTarget1, 0, false);
    cache.SetTexture(0, TextureOf(smallTarget2));
    DrawScreenRect(0, 0, float(smallTarget1->uSize), float(smallTarget1->vSize));

    pass.emplace("bloom down");
    PackBloomConstants(uint32_t(smallTarget1->vSize), true, bloom);
    cache.SetPixelShaderConstants(0, &bloom[0][0], 24);
    cache.SetPixelShader(pixelPrograms[kBloomProgram]);
    SetRenderTarget(smallTarget0, 0, false);
    cache.SetTexture(0, TextureOf(smallTarget1));
    DrawScreenRect(0, 0, float(smallTarget0->uSize), float(smallTarget0->vSize));
    PopRenderState();
}

void KD3DProgramRenderInterface::DrawScreenRect(float left, float top, float right, float bottom)
{
    // Half a pixel up and left puts texel centres on pixel centres.
    const ScreenRectVertex strip[4] {
        { left - 0.5f, top - 0.5f, 0.5f, 1, 0, 0 },
        { right - 0.5f, top - 0.5f, 0.5f, 1, 1, 0 },
        { left - 0.5f, bottom - 0.5f, 0.5f, 1, 0, 1 },
        { right - 0.5f, bottom - 0.5f, 0.5f, 1, 1, 1 },
    };
    FillDynamicVertices("DrawScreenRect", strip, sizeof(strip));
    KD3DStateCache& cache = device->stateCache;
    cache.SetVertexShader(nullptr);
    cache.Apply();
    Device* graphics = device->GetDevice();
    graphics->SetFVF(kScreenRectFormat);
    cache.SetStreamSource(0, dynVertexBuffer, 0, sizeof(ScreenRectVertex));
    graphics->DrawPrimitive(PT_TRIANGLESTRIP, 0, 2);
    // The cache believes its own layout is set; give it back.
    if (cache.applied.vertexLayout)
        graphics->SetVertexLayout(cache.applied.vertexLayout);
    else
        graphics->SetFVF(FVF_XYZ);
}
