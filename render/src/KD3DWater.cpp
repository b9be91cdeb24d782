// Water drawing: the surface with programs (shader level) or two scrolling
// layers (fixed level), and the water edge.
//
// Constant registers of the water programs (rows of matrices in consecutive
// registers, engine row-vector order):
//   vertex: c0-c3 world x view x projection; c4 the eye in object space;
//   c5 (fog start, fog end, 0, 0), or (100000, 100000, 0, 0) without fog.
//   pixel: pc0-pc3 the caller's matrix; pc4 (engine time, 0, 0, 0);
//   pc5-pc12 ripples (x, y, z, age), (0, 0, 0, -1) where there is none;
//   pc13 fog colour; pc14 the sun direction with the fog start in w;
//   pc15-pc18 the inverse projection; pc19-pc22 the inverse view.

#include "KD3DErrors.h"
#include "KD3DFixedRenderInterface.h"
#include "KD3DProgramRenderInterface.h"
#include "KD3DRenderDevice.h"
#include "KClient.h"
#include "KEngine.h"
#include "KFatal.h"
#include "KLevel.h"
#include "KMath.h"
#include "KTerrainTile.h"
#include "KTexture.h"

#include <algorithm>
#include <cmath>

using namespace plat::gfx;

namespace {

using Cache = KD3DStateCache;

// Program table entries, vertex and pixel alike.
constexpr int32_t kWaterVertex = 10;
constexpr int32_t kWaterSimpleVertex = 11;
constexpr int32_t kWater3Vertex = 12;
constexpr int32_t kWater3SimpleVertex = 13;
constexpr int32_t kWaterPixel = 4;
constexpr int32_t kWaterSimplePixel = 5;
constexpr int32_t kWater3Pixel = 6;
constexpr int32_t kWater3SimplePixel = 7;

// Position, packed colour, one coordinate pair.
constexpr int32_t kWaterDeclaration = 2;

constexpr int32_t kSurfaceStaging = 1024;
// NOTE: a surface array longer than its staging is drawn in pieces of whole
// triangles.
constexpr int32_t kSurfacePiece = kSurfaceStaging / 3 * 3;
constexpr int32_t kEdgeBatch = 768;
constexpr int32_t kRippleCount = 8;
// The fog range the programs get without fog: nothing is ever fogged.
constexpr float kNoFog = 100000.0f;

// The texture factor of the second layer: alpha 204, red 51, green 204,
// blue 204.
constexpr uint32_t kWaterTextureFactor = 0xCC33CCCCu;

struct DrawnWaterVertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(DrawnWaterVertex) == 24 && sizeof(WaterVertex) == 36);

void ConvertWaterVertices(const WaterVertex* in, int32_t count, DrawnWaterVertex* out)
{
    for (int32_t i = 0; i < count; ++i) {
        const WaterVertex& vertex = in[i];
        out[i] = DrawnWaterVertex { vertex.position.x, vertex.position.y, vertex.position.z,
                                    PackColor(vertex.color.r, vertex.color.g, vertex.color.b, vertex.color.a),
                                    vertex.u, vertex.v };
    }
}

// Draws the array in pieces of at most `piece` vertices through the staging
// array: each piece converted, then handed to `upload(bytes, size, count)`.
template <typename Upload>
void ForEachPiece(const WaterVertex* vertices, int32_t count, int32_t piece, DrawnWaterVertex* staging,
                  Upload upload)
{
    for (int32_t first = 0; first < count; first += piece) {
        const int32_t batch = std::min(piece, count - first);
        ConvertWaterVertices(vertices + first, batch, staging);
        upload(batch);
    }
}

float EngineTime()
{
    return TheEngine ? TheEngine->time : 0.0f;
}

// The scroll of one layer along one axis: the fraction of t x rate, times
// 1024, with the sign given.
float LayerScroll(float time, float rate, float sign)
{
    const float turns = time * rate;
    return (turns - std::floor(turns)) * sign * 1024.0f;
}

// A two-component texture transform: scale, then the translation in the
// third row.
Matrix LayerMatrix(float scale, float u, float v)
{
    Matrix out {};
    out[0] = scale;
    out[5] = scale;
    out[8] = u;
    out[9] = v;
    out[10] = 1;
    out[15] = 1;
    return out;
}

Program* Entry(const KArray<Program*>& table, int32_t index)
{
    return index < table.Count() ? table[index] : nullptr;
}

} // namespace

/// Shared

void KD3DRenderInterface::DrawWaterBatch(const char* operation, const void* vertices, int32_t count)
{
    KD3DStateCache& cache = device->stateCache;
    FillDynamicVertices(operation, vertices, uint32_t(count) * sizeof(DrawnWaterVertex));
    cache.SetStreamSource(0, dynVertexBuffer, 0, sizeof(DrawnWaterVertex));
    cache.Apply();
    device->GetDevice()->DrawPrimitive(PT_TRIANGLELIST, 0, uint32_t(count / 3));
}

/// Shader level

void KD3DProgramRenderInterface::drawWaterSurf(const WaterVertex* vertices, int32_t count, KTextureBase* water,
                                               KTextureBase* bump, const KMatrix& matrix)
{
    const KClient* client = device->client;
    const bool model2 = device->vsVersion >= 2.0f && device->psVersion >= 2.0f;
    if (!model2 || !client || !client->rendSetting.pWater) {
        KD3DFixedRenderInterface::drawWaterSurf(vertices, count, water, bump, matrix);
        return;
    }
    if (count <= 0)
        return;
    const RenderSetting& settings = client->rendSetting;
    Cache& cache = device->stateCache;

    cache.SetTexture(0, TextureOf(bump));
    cache.SetTexture(1, TextureOf(water));
    Texture* copy = nullptr;
    if (settings.imgSetting.enable && !settings.enableMultSamples)
        copy = TextureOf(OtherSceneCopy());
    cache.SetTexture(2, copy);

    // NOTE: the shader model 3 entries are loaded only when both versions
    // reach 3.0, so both are tested here, not the pixel version alone.
    const bool full = device->hdrTargetOk && settings.imgSetting.enable && !settings.enableMultSamples;
    const bool model3 = device->vsVersion >= 3.0f && device->psVersion >= 3.0f;
    const int32_t vertexEntry = model3 ? (full ? kWater3Vertex : kWater3SimpleVertex)
                                       : (full ? kWaterVertex : kWaterSimpleVertex);
    const int32_t pixelEntry = model3 ? (full ? kWater3Pixel : kWater3SimplePixel)
                                      : (full ? kWaterPixel : kWaterSimplePixel);
    cache.SetVertexShader(Entry(vertexPrograms, vertexEntry));
    cache.SetPixelShader(Entry(pixelPrograms, pixelEntry));
    cache.SetVertexDeclaration(declarations[kWaterDeclaration]);

    SetWorldViewProjection();
    const float eye[4] { eyePosition.x, eyePosition.y, eyePosition.z, 1 };
    float localEye[4];
    invWorld.TransformVec4(eye, localEye);
    cache.SetVertexShaderConstants(4, localEye, 1);
    const float fog[4] { state.fogEnable ? state.fogStart : kNoFog, state.fogEnable ? state.fogEnd : kNoFog, 0, 0 };
    cache.SetVertexShaderConstants(5, fog, 1);

    cache.SetPixelShaderConstants(0, &matrix.M[0][0], 4);
    const float time[4] { EngineTime(), 0, 0, 0 };
    cache.SetPixelShaderConstants(4, time, 1);
    for (int32_t i = 0; i < kRippleCount; ++i) {
        float ripple[4] { 0, 0, 0, -1 };
        if (level && level->ripples.Count() > i) {
            const WaterRipple& record = level->ripples[i];
            ripple[0] = record.x;
            ripple[1] = record.y;
            ripple[2] = record.z;
            ripple[3] = record.age;
        }
        cache.SetPixelShaderConstants(5 + uint32_t(i), ripple, 1);
    }
    const float fogColor[4] { state.fogColor.r, state.fogColor.g, state.fogColor.b, state.fogColor.a };
    cache.SetPixelShaderConstants(13, fogColor, 1);
    const KRotator sun = level ? level->curDayTimeInfo.sunLightRot : KRotator {};
    const float sunDirection[4] { LookupCos(sun.yaw) * LookupCos(sun.pitch), LookupSin(sun.yaw) * LookupCos(sun.pitch),
                                  -LookupSin(sun.pitch), fog[0] };
    cache.SetPixelShaderConstants(14, sunDirection, 1);
    const KMatrix invProjection = state.projection.Inverse();
    cache.SetPixelShaderConstants(15, &invProjection.M[0][0], 4);
    cache.SetPixelShaderConstants(19, &invView.M[0][0], 4);

    cache.SetIndices(nullptr);
    cache.SetSamplerState(2, Cache::CSS_MinFilter, TEXF_LINEAR);
    cache.SetSamplerState(2, Cache::CSS_MagFilter, TEXF_LINEAR);

    static DrawnWaterVertex staging[kSurfaceStaging];
    ForEachPiece(vertices, count, count <= kSurfaceStaging ? count : kSurfacePiece, staging, [&](int32_t batch) {
        DrawWaterBatch("drawWaterSurf", staging, batch);
    });
}

/// Fixed level

void KD3DFixedRenderInterface::drawWaterSurf(const WaterVertex* vertices, int32_t count, KTextureBase* water,
                                             KTextureBase* bump, const KMatrix& matrix)
{
    Cache& cache = device->stateCache;
    SetCullMode(-1);
    SetDepthTest(true, true);
    SetTransform(0, ::IdentityMatrix);
    SetAlphaTest(false, 0);
    SetBlend(true, BLEND_SRCALPHA, BLEND_INVSRCALPHA);
    SetStencil(CMP_ALWAYS, 0, 0, STENCILOP_KEEP, STENCILOP_KEEP, STENCILOP_KEEP, 0);
    if (count <= 0)
        return;

    Texture* texture = TextureOf(water);
    cache.SetPixelShader(nullptr);
    cache.SetVertexShader(nullptr);
    cache.SetVertexDeclaration(declarations[kWaterDeclaration]);
    cache.SetTextureStageState(0, Cache::CTS_TexCoordIndex, 0);
    cache.SetTextureStageState(1, Cache::CTS_TexCoordIndex, 0);

    const float t = EngineTime();
    constexpr float kSlow = 4.8828124e-6f;
    constexpr float kFast = 4.8828126e-5f;
    cache.SetTransform(Cache::CTR_Texture0, LayerMatrix(1.6f, LayerScroll(t, kSlow, -1), LayerScroll(t, kFast, 1)));
    cache.SetTransform(Cache::CTR_Texture0 + 1,
                       LayerMatrix(2.4f, LayerScroll(t, kFast, -1), LayerScroll(t, kSlow, 1)));
    cache.SetTextureStageState(0, Cache::CTS_TextureTransformFlags, TTFF_COUNT2);
    cache.SetTextureStageState(1, Cache::CTS_TextureTransformFlags, TTFF_COUNT2);

    cache.SetRenderState(Cache::CRS_TextureFactor, kWaterTextureFactor);
    cache.SetTextureStageState(0, Cache::CTS_ColorArg1, TA_CURRENT);
    cache.SetTextureStageState(0, Cache::CTS_ColorArg2, TA_TEXTURE);
    cache.SetTextureStageState(0, Cache::CTS_ColorOp, TOP_MODULATE2X);
    cache.SetTextureStageState(1, Cache::CTS_ColorArg1, TA_CURRENT);
    cache.SetTextureStageState(1, Cache::CTS_ColorArg2, TA_TEXTURE);
    cache.SetTextureStageState(1, Cache::CTS_ColorOp, TOP_MODULATE);
    cache.SetTextureStageState(1, Cache::CTS_AlphaArg1, TA_TFACTOR);
    cache.SetTextureStageState(1, Cache::CTS_AlphaArg2, TA_CURRENT);
    cache.SetTextureStageState(1, Cache::CTS_AlphaOp, TOP_MODULATE);
    cache.SetTexture(0, texture);
    cache.SetTexture(1, texture);
    cache.SetIndices(nullptr);

    static DrawnWaterVertex staging[kSurfaceStaging];
    ForEachPiece(vertices, count, count <= kSurfaceStaging ? count : kSurfacePiece, staging, [&](int32_t batch) {
        DrawWaterBatch("drawWaterSurf", staging, batch);
    });

    cache.SetTextureStageState(0, Cache::CTS_TextureTransformFlags, TTFF_DISABLE);
    cache.SetTextureStageState(1, Cache::CTS_TextureTransformFlags, TTFF_DISABLE);
    cache.SetTextureStageState(1, Cache::CTS_ColorOp, TOP_DISABLE);
}

void KD3DFixedRenderInterface::DrawWaterEdge(const WaterVertex* vertices, int32_t count, KTextureBase* edge)
{
    if (count <= 0)
        return;
    Cache& cache = device->stateCache;
    cache.SetTexture(0, TextureOf(edge));
    cache.SetSamplerState(0, Cache::CSS_AddressU, TADDRESS_CLAMP);
    cache.SetSamplerState(0, Cache::CSS_AddressV, TADDRESS_CLAMP);
    SetModulateStage();
    cache.SetVertexShader(Entry(vertexPrograms, kWaterVertex));
    cache.SetPixelShader(nullptr);
    cache.SetVertexDeclaration(declarations[kWaterDeclaration]);
    SetWorldViewProjection();
    cache.SetIndices(nullptr);

    static DrawnWaterVertex staging[kEdgeBatch];
    ForEachPiece(vertices, count, kEdgeBatch, staging,
                 [&](int32_t batch) { DrawWaterBatch("DrawWaterEdge", staging, batch); });
    cache.SetSamplerState(0, Cache::CSS_AddressU, TADDRESS_WRAP);
    cache.SetSamplerState(0, Cache::CSS_AddressV, TADDRESS_WRAP);
}
