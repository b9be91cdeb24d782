// Terrain drawing in its four renderings, and the projection of a texture
// onto terrain, static meshes and skinned meshes.
//
// Constant registers of the terrain programs (rows of matrices in
// consecutive registers, engine row-vector order):
//   c0-c3 world x view x projection; c4+4d..c7+4d the texture matrix of
//   layer d; per-pixel: c20 eye in object space, c21 first light, c22
//   second light's direction, c23 fog range; per-vertex: c20 ambient, c21
//   first light, c22 its colour, c23 second light's direction, c24 its
//   colour. Pixel (per-pixel): pc0 ambient, pc1/pc2 first light colour and
//   specular colour, pc3 specular, pc4 shininess, pc5 second light colour,
//   pc6 bump scale, pc7 fog colour, pc8+d selLight of layer d.

#include "KD3DErrors.h"
#include "KD3DFixedRenderInterface.h"
#include "KD3DProgramRenderInterface.h"
#include "KD3DProgramTables.h"
#include "KD3DRenderDevice.h"
#include "KD3DResource.h"
#include "KD3DTerrainBuffers.h"
#include "KEngine.h"
#include "KGeom.h"
#include "KSkelMesh.h"
#include "KSkelMeshInstance.h"
#include "KClient.h"
#include "KLevel.h"
#include "KTexture.h"
#include "KD3DLightConstants.h"

#include <algorithm>
#include <cmath>

using namespace plat::gfx;

namespace {

using Cache = KD3DStateCache;

// Program table entries.
constexpr int32_t kTerrainPerPixelVertex = 22;
constexpr int32_t kTerrainPerPixelPixel = 28;
constexpr int32_t kTerrainPerVertexVertex = 23;
constexpr int32_t kTerrainPerVertexPixel = 29;
constexpr int32_t kTerrainProjVertex = 25;
// Shared by the terrain and static mesh projections, and by the skinned one when shader model 3 is
// not there.
constexpr int32_t kTerrainProjPixel = 33;
constexpr int32_t kSkinProjVertex = 26;
constexpr int32_t kSkinProj3Vertex = 27;
constexpr int32_t kStaticProjVertex = 28;
constexpr int32_t kStaticProj2UVVertex = 29;
constexpr int32_t kSkinProj3Pixel = 35;


// The skinned projection's bones: three registers each from c15.
constexpr int32_t kProjectionBoneBase = 15;

// Vertex declarations of the terrain vertex.
constexpr int32_t kTerrainProgramDeclaration = 13;
constexpr int32_t kTerrainFixedDeclaration = 14;

constexpr uint32_t kTextureCount2 = 2;      // D3DTTFF_COUNT2

// One constant register, kept as a plain array so that it can be passed straight to the cache and
// filled layer by layer.
struct Vec4 {
    float v[4];
};

Vec4 Of(const KColor& color)
{
    return { { color.r, color.g, color.b, color.a } };
}

// The direction normalised with w 0; (0, 0, 1, 0) for a zero direction.
Vec4 DirectionOf(const KVector& direction)
{
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    // Only an exact zero length is caught, to avoid the division by zero. A direction of (0, 3, 4)
    // has length 5 and gives (0, 0.6, 0.8, 0).
    if (length == 0.0f)
        return { { 0, 0, 1, 0 } };
    return { { direction.x / length, direction.y / length, direction.z / length, 0 } };
}

// Copies the elements in the order they lie in memory, without swapping rows and columns.
Matrix ToDevice(const KMatrix& matrix)
{
    Matrix out;
    std::memcpy(out.data(), &matrix.M[0][0], sizeof out);
    return out;
}

} // namespace

/// Shared by the renderings

KMatrix KD3DRenderInterface::TerrainLayerMatrix(const TerrainLayer& layer)
{
    // Turns and scales the texture coordinates of a layer, with no offset; the third axis keeps
    // its scale.
    return MakeMatrixFromLocRotScale(0, 0, 0, layer.rotation.pitch, layer.rotation.yaw, layer.rotation.roll,
                                     layer.scale.u, layer.scale.v, 1);
}

// Sets all four pointers, null where the tile has no layer or its index lies outside the terrain's
// list. The returned count is at most 4 and can include such nulls, so callers test each pointer:
// a tile with indices for 6 layers gives 4, one with 2 leaves the last two null.
int32_t KD3DRenderInterface::TerrainLayersOf(const KTerrainTile& tile, const TerrainLayer* layers[4])
{
    const int32_t count = std::min(tile.layerIndices.Count(), 4);
    for (int32_t d = 0; d < 4; ++d) {
        layers[d] = nullptr;
        if (d < count && tile.terrainInfo && tile.layerIndices[d] < uint32_t(tile.terrainInfo->layers.Count()))
            layers[d] = &tile.terrainInfo->layers[int32_t(tile.layerIndices[d])];
    }
    return count;
}

// Binds a layer's texture to a stage. False comes back only when a load other than TTL_Now does
// not succeed; a null texture clears the stage and counts as success.
bool KD3DRenderInterface::BindTerrainTexture(int32_t stage, KTextureBase* texture, ETerrainTextureLoad load)
{
    Cache& cache = device->stateCache;
    if (!texture) {
        cache.SetTexture(stage, nullptr);
        return true;
    }
    if (load == TTL_Now) {
        cache.SetTexture(stage, TextureOf(texture));
        return true;
    }
    KD3DResource* found = FindTextureResource(texture);
    KD3DTextureResource* resource = found ? found->AsTexture() : nullptr;
    if (!resource) {
        // If the load does not succeed the new resource is deleted again, so the next call starts
        // afresh instead of finding one without a texture. The cast is unchecked: a texture that
        // comes this way must be a KTexture.
        resource = new KD3DTextureResource(*device, texture->resourceHandle);
        if (!LoadTexture(static_cast<KTexture*>(texture), *resource)) {
            delete resource;
            return false;
        }
    }
    cache.SetTexture(stage, resource->texture);
    return true;
}

// Binds the tile's vertices, the index buffer of the chosen level of detail and the vertex
// declaration. On null nothing has been bound and the caller must not draw, even though lod may
// have been set.
KD3DTerrainBuffer* KD3DRenderInterface::BeginTerrainDraw(KTerrainTile& tile, int32_t lodIndex, int32_t declaration,
                                                         const KD3DTerrainLod** lod)
{
    Cache& cache = device->stateCache;
    KD3DTerrainBuffer* buffer = device->resources.AcquireTerrainBuffer(TerrainKeyOf(tile));
    // A buffer not marked in use does not hold this tile's data yet, so it is filled first. This
    // happens before the level of detail is tested, so the work is kept even if the tile cannot be
    // drawn this time.
    if (!buffer->inUse) {
        FillTerrainBuffer(tile, *buffer);
        buffer->inUse = true;
    }
    *lod = SelectTerrainLod(lodIndex);
    if (!*lod || !(*lod)->written || !(*lod)->indexBuffer)
        return nullptr;
    cache.SetStreamSource(0, buffer->vertexBuffer, 0, sizeof(KD3DTerrainVertex));
    cache.SetIndices((*lod)->indexBuffer);
    cache.SetVertexDeclaration(declarations[declaration]);
    return buffer;
}

// A tile of n by n cells has (n + 1) squared vertices: 16 cells a side give 289. The whole vertex
// range is named at every level of detail; only the index buffer and the triangle count change.
void KD3DRenderInterface::DrawTerrainTriangles(const KTerrainTile& tile, const KD3DTerrainLod& lod)
{
    const int32_t n = tile.terrainInfo ? tile.terrainInfo->tileNum : 0;
    device->GetDevice()->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, 0, uint32_t((n + 1) * (n + 1)), 0,
                                              uint32_t(lod.triangleCount));
}

// Packs the light into one register, with w telling the kinds apart. A light of type 0 gives its
// direction with w 0; the others give their position in the terrain's object space and their
// radius in cells, so radius 1024 with cells of 256 gives w 4. Without a light it is (1, 1, 1, 0),
// and the callers zero the colour.
void KD3DRenderInterface::SetFirstTerrainLight(const KTerrainTile& tile, const SceneLight* light, uint32_t reg)
{
    Vec4 value { { 1, 1, 1, 0 } };
    if (light && light->type != 0) {
        const KVector local = invWorld.TransformPoint(light->location);
        value = { { local.x, local.y, local.z, light->radius / tile.cellSize } };
    } else if (light) {
        value = DirectionOf(light->direction);
    }
    device->stateCache.SetVertexShaderConstants(reg, value.v, 1);
}

// The second light counts as a direction whatever its type, so its position and radius play no
// part.
void KD3DRenderInterface::SetSecondTerrainLight(const SceneLight* light, uint32_t reg)
{
    const Vec4 value = light ? DirectionOf(light->direction) : Vec4 { { 1, 1, 1, 1 } };
    device->stateCache.SetVertexShaderConstants(reg, value.v, 1);
}

// The weight texture covers the tile once. Clamping keeps filtering at the border from mixing in
// weights of the opposite edge; whoever calls this must set stage 0 back to wrapping after the
// draw.
void KD3DRenderInterface::SetTerrainWeightStage(KD3DTerrainBuffer& buffer)
{
    Cache& cache = device->stateCache;
    cache.SetTexture(0, buffer.texture);
    cache.SetSamplerState(0, Cache::CSS_AddressU, TADDRESS_CLAMP);
    cache.SetSamplerState(0, Cache::CSS_AddressV, TADDRESS_CLAMP);
}

// The common end of the two program renderings. The states must be set before Apply sends them on,
// and the draw must come before the sampler goes back to wrapping.
void KD3DRenderInterface::FinishTerrainDraw(const KTerrainTile& tile, const KD3DTerrainLod& lod)
{
    Cache& cache = device->stateCache;
    for (int32_t stage = 0; stage < 3; ++stage)
        cache.SetTextureStageState(stage, Cache::CTS_TexCoordIndex, uint32_t(stage));
    cache.Apply();
    DrawTerrainTriangles(tile, lod);
    cache.SetSamplerState(0, Cache::CSS_AddressU, TADDRESS_WRAP);
    cache.SetSamplerState(0, Cache::CSS_AddressV, TADDRESS_WRAP);
}

/// Per-pixel lighting (terrain1L, or terrain1L3 on shader model 3)

void KD3DRenderInterface::DrawTerrainPerPixel(KTerrainTile& tile, const SceneLight* light1, const SceneLight* light2,
                                              int32_t lodIndex)
{
    Cache& cache = device->stateCache;
    const TerrainLayer* layers[4];
    const int32_t count = TerrainLayersOf(tile, layers);
    // Component d belongs to layer d, so one register serves all four layers. A layer that is
    // absent keeps specular 0 and bump scale 0, and its shininess stays at 1.
    Vec4 specular { { 0, 0, 0, 0 } }, bumpScale { { 0, 0, 0, 0 } }, shine { { 1, 1, 1, 1 } };
    // Stage 0 is kept for the weights, so layer d takes stage d + 1. All textures are bound before
    // the buffer is fetched, so a tile that has to wait costs no vertex work.
    for (int32_t d = 0; d < count; ++d) {
        const TerrainLayer* layer = layers[d];
        if (!layer)
            continue;
        // A texture still on its way leaves the tile out of this frame.
        if (!BindTerrainTexture(d + 1, layer->texture, TTL_Budgeted))
            return;
        const Vec4 select = Of(layer->selLight);
        cache.SetPixelShaderConstants(8 + d, select.v, 1);
        const KMatrix matrix = TerrainLayerMatrix(*layer);
        // Four registers for each layer: layer 2 fills c12 to c15.
        cache.SetVertexShaderConstants(4 + 4 * d, &matrix.M[0][0], 4);
        specular.v[d] = layer->specular;
        bumpScale.v[d] = layer->bumpScale;
        shine.v[d] = layer->specularShine;
    }

    const KD3DTerrainLod* lod = nullptr;
    KD3DTerrainBuffer* buffer = BeginTerrainDraw(tile, lodIndex, kTerrainProgramDeclaration, &lod);
    if (!buffer)
        return;
    SetWorldViewProjection();
    cache.SetPixelShaderConstants(0, Of(state.ambientColor).v, 1);
    SetTerrainWeightStage(*buffer);
    // The level's bump texture takes the first stage after the four layers.
    cache.SetTexture(5, level ? TextureOf(level->terrBump) : nullptr);
    cache.SetPixelShaderConstants(6, bumpScale.v, 1);
    // The list of programs may be shorter than this entry; the shader is then cleared instead of
    // reading past the end.
    cache.SetVertexShader(vertexPrograms.Count() > kTerrainPerPixelVertex ? vertexPrograms[kTerrainPerPixelVertex]
                                                                          : nullptr);
    cache.SetPixelShader(pixelPrograms.Count() > kTerrainPerPixelPixel ? pixelPrograms[kTerrainPerPixelPixel] : nullptr);

    // The w of 1 makes the translation of the inverse world matrix count, as the eye is a point.
    // The light and the fog are brought into the same object space.
    float eye[4] { eyePosition.x, eyePosition.y, eyePosition.z, 1 };
    float localEye[4];
    invWorld.TransformVec4(eye, localEye);
    cache.SetVertexShaderConstants(20, localEye, 1);

    SetFirstTerrainLight(tile, light1, 21);
    const Vec4 zero { { 0, 0, 0, 0 } };
    if (light1) {
        cache.SetPixelShaderConstants(1, Of(light1->color).v, 1);
        cache.SetPixelShaderConstants(2, Of(light1->specColor).v, 1);
        cache.SetPixelShaderConstants(3, specular.v, 1);
        cache.SetPixelShaderConstants(4, shine.v, 1);
    } else {
        // Constants stay set from draw to draw. Without a first light its colours must be zeroed,
        // or the tile would be lit by the light of an earlier one.
        for (uint32_t reg = 1; reg <= 4; ++reg)
            cache.SetPixelShaderConstants(reg, zero.v, 1);
    }
    SetSecondTerrainLight(light2, 22);
    // A black colour switches the missing second light off, whatever direction
    // SetSecondTerrainLight put in its register.
    cache.SetPixelShaderConstants(5, light2 ? Of(light2->color).v : zero.v, 1);

    float fog[4];
    // Worked out with the inverse world matrix, so the range suits positions in object space.
    FogRegister(state, invWorld, fog);
    cache.SetVertexShaderConstants(23, fog, 1);
    cache.SetPixelShaderConstants(7, Of(state.fogColor).v, 1);

    FinishTerrainDraw(tile, *lod);
}

/// Per-vertex lighting (terrainFixed)

void KD3DRenderInterface::DrawTerrainPerVertex(KTerrainTile& tile, const SceneLight* light1,
                                               const SceneLight* light2, int32_t lodIndex)
{
    Cache& cache = device->stateCache;
    const TerrainLayer* layers[4];
    const int32_t count = TerrainLayersOf(tile, layers);
    for (int32_t d = 0; d < count; ++d) {
        if (!layers[d])
            continue;
        // The result needs no test: with TTL_Now BindTerrainTexture returns true on each path, so
        // this rendering does not leave a tile out while a texture loads.
        BindTerrainTexture(d + 1, layers[d]->texture, TTL_Now);
        const KMatrix matrix = TerrainLayerMatrix(*layers[d]);
        cache.SetVertexShaderConstants(4 + 4 * d, &matrix.M[0][0], 4);
    }

    const KD3DTerrainLod* lod = nullptr;
    KD3DTerrainBuffer* buffer = BeginTerrainDraw(tile, lodIndex, kTerrainProgramDeclaration, &lod);
    if (!buffer)
        return;
    SetWorldViewProjection();
    // The per-pixel rendering keeps the eye in this same register. The two programs read c20 to
    // c24 differently, so each rendering sets all of its registers on every draw.
    cache.SetVertexShaderConstants(20, Of(state.ambientColor).v, 1);
    const Vec4 zero { { 0, 0, 0, 0 } };
    SetFirstTerrainLight(tile, light1, 21);
    cache.SetVertexShaderConstants(22, light1 ? Of(light1->color).v : zero.v, 1);
    SetSecondTerrainLight(light2, 23);
    cache.SetVertexShaderConstants(24, light2 ? Of(light2->color).v : zero.v, 1);

    SetTerrainWeightStage(*buffer);
    cache.SetVertexShader(vertexPrograms.Count() > kTerrainPerVertexVertex ? vertexPrograms[kTerrainPerVertexVertex]
                                                                           : nullptr);
    cache.SetPixelShader(pixelPrograms.Count() > kTerrainPerVertexPixel ? pixelPrograms[kTerrainPerVertexPixel]
                                                                        : nullptr);
    FinishTerrainDraw(tile, *lod);
}

/// Pixel shader 1.4 (terrain1_4 over fixed-function vertices)

void KD3DRenderInterface::DrawTerrain14(KTerrainTile& tile, const SceneLight* light1, const SceneLight* light2,
                                        int32_t lodIndex)
{
    Cache& cache = device->stateCache;
    const TerrainLayer* layers[4];
    const int32_t count = TerrainLayersOf(tile, layers);
    for (int32_t d = 0; d < count; ++d) {
        if (!layers[d])
            continue;
        BindTerrainTexture(d + 1, layers[d]->texture, TTL_Now);
        // The terrain vertices pass through the fixed-function pipeline here, so each layer takes
        // coordinate set 0 and tiles it with the texture matrix of its own stage, where the
        // programs would read the matrix from registers.
        cache.SetTextureStageState(d + 1, Cache::CTS_TexCoordIndex, 0);
        cache.SetTextureStageState(d + 1, Cache::CTS_TextureTransformFlags, kTextureCount2);
        cache.SetTransform(Cache::CTR_Texture0 + d + 1, ToDevice(TerrainLayerMatrix(*layers[d])));
    }

    const KD3DTerrainLod* lod = nullptr;
    KD3DTerrainBuffer* buffer = BeginTerrainDraw(tile, lodIndex, kTerrainFixedDeclaration, &lod);
    if (!buffer)
        return;
    // Lighting is fixed-function too, so the lights go to the device and not into constant
    // registers.
    cache.SetVertexShader(nullptr);
    SetTerrainLights(light1, light2);
    SetTerrainWeightStage(*buffer);
    cache.SetPixelShader(pixelPrograms.Count() > KD3DProgramTables::kTerrain14 ? pixelPrograms[KD3DProgramTables::kTerrain14]
                                                                              : nullptr);
    // FinishTerrainDraw will not do here: it sets stages 1 and 2 back to their own coordinate sets
    // before it draws, which would undo the choice of set 0 for the layers.
    cache.Apply();
    DrawTerrainTriangles(tile, *lod);
    cache.SetSamplerState(0, Cache::CSS_AddressU, TADDRESS_WRAP);
    cache.SetSamplerState(0, Cache::CSS_AddressV, TADDRESS_WRAP);
}

/// Fixed function, one pass per layer

void KD3DRenderInterface::DrawTerrainMultipass(KTerrainTile& tile, const SceneLight* light1,
                                               const SceneLight* light2, int32_t lodIndex)
{
    // Draws the tile once for each layer and adds the passes up. Each pass is the layer's texture
    // times the lit colour times that layer's own weight texture.
    Cache& cache = device->stateCache;
    const KD3DTerrainLod* lod = nullptr;
    KD3DTerrainBuffer* buffer = BeginTerrainDraw(tile, lodIndex, kTerrainFixedDeclaration, &lod);
    if (!buffer)
        return;
    cache.SetVertexShader(nullptr);
    cache.SetPixelShader(nullptr);
    SetTerrainLights(light1, light2);

    const TerrainLayer* layers[4];
    // The first pass is drawn even for a tile without layers.
    const int32_t passes = std::max(TerrainLayersOf(tile, layers), 1);
    for (int32_t d = 0; d < passes; ++d) {
        if (d == 0) {
            // The first pass replaces what is on the screen; the later ones are added at full
            // strength, their share already being set by the weight texture.
            SetBlend(false, state.srcBlend, state.destBlend);
        } else {
            SetBlend(true, BLEND_ONE, BLEND_ONE);
            // Added passes must not add the fog colour again.
            if (state.fogEnable)
                cache.SetRenderState(Cache::CRS_FogColor, 0);
        }
        // Null for a tile without layers, as TerrainLayersOf sets every pointer. The pass then
        // runs with no texture and the identity matrix.
        const TerrainLayer* layer = layers[d];
        BindTerrainTexture(0, layer ? layer->texture : nullptr, TTL_Now);
        cache.SetTransform(Cache::CTR_Texture0, ToDevice(layer ? TerrainLayerMatrix(*layer) : ::IdentityMatrix));
        cache.SetTextureStageState(0, Cache::CTS_TextureTransformFlags, kTextureCount2);
        // Each layer has a weight texture of its own in this rendering. A buffer with fewer
        // textures than layers leaves the stage empty.
        cache.SetTexture(1, d < buffer->textures.Count() ? buffer->textures[d] : nullptr);
        cache.SetSamplerState(1, Cache::CSS_AddressU, TADDRESS_CLAMP);
        cache.SetSamplerState(1, Cache::CSS_AddressV, TADDRESS_CLAMP);
        cache.SetTextureStageState(0, Cache::CTS_TexCoordIndex, 0);
        // The weights use the same coordinates as the layer, but without its tiling, since the
        // texture matrix is set on stage 0 alone.
        cache.SetTextureStageState(1, Cache::CTS_TexCoordIndex, 0);
        cache.SetTextureStageState(0, Cache::CTS_ColorArg1, TA_TEXTURE);
        cache.SetTextureStageState(0, Cache::CTS_ColorArg2, TA_DIFFUSE);
        cache.SetTextureStageState(0, Cache::CTS_ColorOp, TOP_MODULATE);
        cache.SetTextureStageState(1, Cache::CTS_ColorArg1, TA_TEXTURE);
        // TA_CURRENT is the result of stage 0, so the weight scales the lit and textured colour.
        cache.SetTextureStageState(1, Cache::CTS_ColorArg2, TA_CURRENT);
        cache.SetTextureStageState(1, Cache::CTS_ColorOp, TOP_MODULATE);
        cache.Apply();
        DrawTerrainTriangles(tile, *lod);
    }

    // Undoes what the passes left on both stages; a texture transform or a second stage still
    // active would distort the next fixed-function draw.
    cache.SetTextureStageState(0, Cache::CTS_TexCoordIndex, 0);
    cache.SetTextureStageState(1, Cache::CTS_TexCoordIndex, 1);
    cache.SetSamplerState(1, Cache::CSS_AddressU, TADDRESS_WRAP);
    cache.SetSamplerState(1, Cache::CSS_AddressV, TADDRESS_WRAP);
    cache.SetTextureStageState(0, Cache::CTS_TextureTransformFlags, TTFF_DISABLE);
    cache.SetTextureStageState(1, Cache::CTS_ColorOp, TOP_DISABLE);
    cache.SetTextureStageState(1, Cache::CTS_AlphaOp, TOP_DISABLE);
    // A tile with two or more layers leaves the fog colour at black, so the real one is set again.
    if (state.fogEnable)
        cache.SetRenderState(Cache::CRS_FogColor, PackColor(state.fogColor.r, state.fogColor.g, state.fogColor.b,
                                                             state.fogColor.a));
}

void KD3DRenderInterface::SetTerrainLights(const SceneLight* light1, const SceneLight* light2)
{
    // A missing light is pushed as null, which keeps light2 in second place. The list takes
    // pointers that are not const, hence the casts.
    KSceneLightList lights;
    lights.Push(const_cast<SceneLight*>(light1));
    lights.Push(const_cast<SceneLight*>(light2));
    SetFixedFunctionLights(lights);
}

/// Projections

void KD3DRenderInterface::BeginProjection(KTextureBase* texture, const KMatrix& projector)
{
    Cache& cache = device->stateCache;
    SetWorldViewProjection();
    // The projector matrix takes c4 to c7, where the terrain renderings keep the matrix of layer
    // 0, so those must set it again for their own draws.
    cache.SetVertexShaderConstants(4, &projector.M[0][0], 4);
    cache.SetTexture(0, TextureOf(texture));
    // Clamped so that the texture is not repeated over the surface beyond its edges. Every path
    // after this call has to reach EndProjection, which sets wrapping again.
    cache.SetSamplerState(0, Cache::CSS_AddressU, TADDRESS_CLAMP);
    cache.SetSamplerState(0, Cache::CSS_AddressV, TADDRESS_CLAMP);
    for (int32_t stage = 0; stage < 3; ++stage)
        cache.SetTextureStageState(stage, Cache::CTS_TexCoordIndex, uint32_t(stage));
}

// Undoes only the clamping of stage 0. The programs, constants and texture stay as they are, and
// the next draw sets its own.
void KD3DRenderInterface::EndProjection()
{
    device->stateCache.SetSamplerState(0, Cache::CSS_AddressU, TADDRESS_WRAP);
    device->stateCache.SetSamplerState(0, Cache::CSS_AddressV, TADDRESS_WRAP);
}

/// The levels' entry points

void KD3DFixedRenderInterface::DrawTerrain(KTerrainTile* tile, const SceneLight* light1, const SceneLight* light2,
                                           int32_t lodIndex)
{
    if (tile)
        DrawTerrainPerVertex(*tile, light1, light2, lodIndex);
}

// Picks the best rendering the shader versions allow. With both at 2.0 or more the client's
// setting decides between per-pixel and per-vertex lighting, and without a client it is
// per-vertex. Pixel shaders of 1.4 or more get DrawTerrain14, so vertex version 1.1 with pixel
// version 2.0 also ends there. The rest take one pass per layer.
void KD3DProgramRenderInterface::DrawTerrain(KTerrainTile* tile, const SceneLight* light1, const SceneLight* light2,
                                             int32_t lodIndex)
{
    if (!tile)
        return;
    const float vs = device->vsVersion;
    const float ps = device->psVersion;
    if (vs >= 2.0f && ps >= 2.0f) {
        const KClient* client = device->client;
        if (client && client->rendSetting.pTerrain)
            DrawTerrainPerPixel(*tile, light1, light2, lodIndex);
        else
            DrawTerrainPerVertex(*tile, light1, light2, lodIndex);
    } else if (ps >= 1.4f) {
        DrawTerrain14(*tile, light1, light2, lodIndex);
    } else {
        DrawTerrainMultipass(*tile, light1, light2, lodIndex);
    }
}

// Draws the tile a second time with the projected texture, using the tile's own level of detail.
void KD3DProgramRenderInterface::DrawTerrainProjection(KTerrainTile* tile, KTextureBase* texture,
                                                       const KMatrix& projector)
{
    if (!tile)
        return;
    Cache& cache = device->stateCache;
    BeginProjection(texture, projector);
    cache.SetPixelShaderConstants(0, tintColor, 1);
    const KD3DTerrainLod* lod = nullptr;
    // The projection has already begun, so this way out must end it as well.
    if (!BeginTerrainDraw(*tile, tile->lodIndex, kTerrainProgramDeclaration, &lod)) {
        EndProjection();
        return;
    }
    cache.SetVertexShader(vertexPrograms.Count() > kTerrainProjVertex ? vertexPrograms[kTerrainProjVertex] : nullptr);
    cache.SetPixelShader(pixelPrograms.Count() > kTerrainProjPixel ? pixelPrograms[kTerrainProjPixel] : nullptr);
    cache.Apply();
    DrawTerrainTriangles(*tile, *lod);
    EndProjection();
}

// Draws all face groups of the mesh in one call, since the projected texture replaces their
// materials.
void KD3DProgramRenderInterface::DrawStaticMeshProjection(KStaticMesh* mesh, KTextureBase* texture,
                                                          const KMatrix& projector)
{
    if (!mesh)
        return;
    Cache& cache = device->stateCache;
    KD3DStaticMeshResource* resource = StaticMeshResourceOf(mesh);
    // Leaves before BeginProjection, so there is nothing to undo; the test for zero triangles
    // below does the same.
    if (resource->vertexBuffers.IsEmpty() || resource->indexBuffers.IsEmpty())
        return;
    uint32_t vertices = 0;
    uint32_t triangles = 0;
    for (const FaceGroup& group : mesh->renderData.faceGroups) {
        // Groups 0 to 99 and 100 to 149 add up to 150 vertices. The sum covers the buffer only if
        // the groups follow one another from vertex 0. A reversed range or a negative face count
        // adds nothing.
        vertices += uint32_t(std::max(group.lastVertex - group.firstVertex + 1, 0));
        triangles += uint32_t(std::max(group.faceCount, 0));
    }
    // NOTE: never past the end of the index list.
    triangles = std::min(triangles, uint32_t(mesh->renderData.indices.Count() / 3));
    if (triangles == 0)
        return;

    BeginProjection(texture, projector);
    cache.SetPixelShaderConstants(0, tintColor, 1);
    // Meshes with light map coordinates have a wider vertex. Declaration, stride and vertex
    // program must change together, or the program would read its inputs from the wrong bytes.
    const bool twoSets = mesh->useLightMap && !mesh->renderData.lightUVs.IsEmpty();
    if (twoSets) {
        cache.SetVertexDeclaration(declarations[kStaticTwoSetDeclaration]);
        cache.SetStreamSource(0, resource->vertexBuffers[0], 0, kStaticTwoSetStride);
        cache.SetTransform(Cache::CTR_Texture0 + 1, ToDevice(::IdentityMatrix));
        cache.SetVertexShader(vertexPrograms[kStaticProj2UVVertex]);
    } else {
        cache.SetVertexDeclaration(declarations[kStaticDeclaration]);
        cache.SetStreamSource(0, resource->vertexBuffers[0], 0, kStaticStride);
        cache.SetVertexShader(vertexPrograms[kStaticProjVertex]);
    }
    cache.SetPixelShader(pixelPrograms[kTerrainProjPixel]);
    cache.SetIndices(resource->indexBuffers[0]);
    cache.Apply();
    device->GetDevice()->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, 0, vertices, 0, triangles);
    EndProjection();
}

// Projects onto the visible sections of a skinned mesh. There is no way round through the
// processor here: with skinned programs switched off nothing is drawn.
void KD3DProgramRenderInterface::DrawSkeletalMeshProjection(KSkelMesh* mesh, KSkelMeshInstance* instance,
                                                            KTextureBase* texture, const KMatrix& projector)
{
    const KClient* client = device->client;
    if (!mesh || !instance || !client || !client->rendSetting.pSkelMesh)
        return;
    Cache& cache = device->stateCache;

    KArray<int32_t> parts;
    for (int32_t slot = 0; slot < instance->partSections.Count(); ++slot) {
        const bool shown = slot < instance->partVisible.Count() && instance->partVisible[slot];
        if (instance->partSections[slot] != -1 && shown)
            parts.Push(instance->partSections[slot]);
    }
    KD3DResource* found = device->resources.FindResource(mesh->resourceHandle);
    KD3DSkelMeshResource* resource = found ? found->AsSkelMesh() : nullptr;
    if (!resource)
        resource = new KD3DSkelMeshResource(*device, mesh->resourceHandle);
    // Makes only the buffers that are missing, so a mesh already drawn this way reuses its own.
    // Sections without data stay null and are passed over in the loop below.
    CreateSkinnedBuffers(mesh, *resource, parts);

    BeginProjection(texture, projector);
    cache.SetPixelShaderConstants(0, tintColor, 1);
    cache.SetVertexDeclaration(declarations[kSkinnedDeclaration]);
    // Rows 0-2 of each transposed skinning matrix; bones that would run past
    // the registers are left out.
    instance->UpdateSkinMatrices(TheEngine ? TheEngine->frameCount : 0);
    // Must come after UpdateSkinMatrices, as it copies the matrices the instance holds at that
    // moment.
    SetBoneRegisters(*mesh, *instance, kProjectionBoneBase);
    // NOTE: the model 3 programs are loaded only when both shader versions
    // reach 3.0, so both are tested here.
    const bool model3 = device->vsVersion >= 3.0f && device->psVersion >= 3.0f;
    // Vertex and pixel program are chosen by the same test, so a model 3 program is not paired
    // with an older one.
    cache.SetVertexShader(vertexPrograms[model3 ? kSkinProj3Vertex : kSkinProjVertex]);
    cache.SetPixelShader(pixelPrograms[model3 ? kSkinProj3Pixel : kTerrainProjPixel]);
    cache.Apply();

    for (int32_t k : parts) {
        if (k < 0 || k >= resource->vertexBuffers.Count() || !resource->vertexBuffers[k] || !resource->indexBuffers[k])
            continue;
        KD3DMeshSection section;
        // The reverse of the raw copy made in CreateSkinnedBuffers.
        std::memcpy(&section, &resource->sections[k], sizeof section);
        // The counts are passed on as unsigned values, so a negative one would turn into a huge
        // number. Vertices 10 to 49 give a range of 40.
        if (section.triangleCount <= 0 || section.maxVertex < section.minVertex)
            continue;
        cache.SetStreamSource(0, resource->vertexBuffers[k], 0, kSkinnedStride);
        cache.SetIndices(resource->indexBuffers[k]);
        device->GetDevice()->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, uint32_t(section.minVertex),
                                                  uint32_t(section.maxVertex - section.minVertex + 1), 0,
                                                  uint32_t(section.triangleCount));
    }
    EndProjection();
}
