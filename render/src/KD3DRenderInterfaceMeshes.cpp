// Static meshes: their device buffers, the light registers and fixed-function
// lights every lit draw shares, and the static mesh draws of the fixed and
// program levels.

#include "KD3DFixedRenderInterface.h"
#include "KD3DLightConstants.h"
#include "KD3DProgramRenderInterface.h"

#include "KD3DErrors.h"
#include "KD3DRenderDevice.h"
#include "KD3DResource.h"
#include "KEngine.h"
#include "KFatal.h"
#include "KGeom.h"
#include "KLevel.h"
#include "KMaterial.h"
#include "KMemory.h"
#include "KResourceReport.h"
#include "KTexture.h"

#include "KD3DMeshInternal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace plat::gfx;

/// Light registers

const SceneLight* LightAt(const KSceneLightList& lights, int32_t index)
{
    // An index outside the list gives null, as does an empty list, so callers can ask for slot 0
    // or 1 without looking at the count first.
    return index >= 0 && index < lights.Count() ? lights[index] : nullptr;
}

// Carries a world-space length into object space by transforming a vector along world x and
// measuring the result. One axis stands for all directions, so the answer is exact under a uniform
// scale. With a world scale of 2 the inverse halves vectors, and a radius of 100 becomes 50.
float ObjectSpaceLength(const KMatrix& invWorld, float length)
{
    return Length(invWorld.TransformVector(KVector { length, 0, 0 }));
}

// Transformed as a point, so the world's translation is undone too; a direction goes through
// TransformVector instead.
KVector ObjectSpaceEye(const KVector& eye, const KMatrix& invWorld)
{
    return invWorld.TransformPoint(eye);
}

// Packs a light for shaders that work in object space. The fourth value tells the two forms apart:
// 0 goes with a unit direction, while a located light stores its object-space radius there. Any
// type other than SLT_Directional takes the located form.
void FirstLightRegister(const SceneLight& light, const KMatrix& invWorld, float out[4])
{
    if (light.type == SLT_Directional) {
        // Normalized after the transform because the scale in invWorld changes the vector's
        // length.
        const KVector direction = Normalized(invWorld.TransformVector(light.direction));
        out[0] = direction.x;
        out[1] = direction.y;
        out[2] = direction.z;
        out[3] = 0;
        return;
    }
    const KVector location = invWorld.TransformPoint(light.location);
    out[0] = location.x;
    out[1] = location.y;
    out[2] = location.z;
    out[3] = ObjectSpaceLength(invWorld, light.radius);
}

// The second light is packed as a direction whatever its type: location and radius are not read,
// and w stays 0.
void SecondLightRegister(const SceneLight& light, const KMatrix& invWorld, float out[4])
{
    const KVector direction = Normalized(invWorld.TransformVector(light.direction));
    out[0] = direction.x;
    out[1] = direction.y;
    out[2] = direction.z;
    out[3] = 0;
}

// The first two values say whether slots 0 and 1 hold a light. The program-level draw leaves the
// registers of an absent light unwritten, so these flags are what tells a fresh value from one
// left by an earlier draw.
void LightFlagsRegister(const KSceneLightList& lights, uint8_t flag, float out[4])
{
    out[0] = LightAt(lights, 0) ? 1.0f : 0.0f;
    out[1] = LightAt(lights, 1) ? 1.0f : 0.0f;
    out[2] = flag ? 1.0f : 0.0f;
    out[3] = 0;
}

// Fog distances are world lengths, so they are scaled like a light radius: under a world scale of
// 2, a fogStart of 500 is stored as 250. With fog off, both ends go to one far distance that is
// not scaled.
void FogRegister(const KRenderState& state, const KMatrix& invWorld, float out[4])
{
    const float scale = ObjectSpaceLength(invWorld, 1.0f);
    out[0] = state.fogEnable ? scale * state.fogStart : 100000.0f;
    out[1] = state.fogEnable ? scale * state.fogEnd : 100000.0f;
    out[2] = 0;
    out[3] = 0;
}

/// Shared helpers of the mesh drawing

namespace {

// The 64-byte format carries the light-map coordinates.
constexpr int32_t kOneSetVertex = 56;
// Position 12, normal 12, texture coordinates 8, light-map coordinates 8, tangent 12 and binormal
// 12 make 64 bytes; without the light-map pair it is 56. The draws recognise the layout by
// comparing the header's vertexSize with this constant, so the two sizes must stay different.
constexpr int32_t kTwoSetVertex = 64;

// Writes the 12 bytes of three floats and moves the cursor past them, so the order of the calls is
// the vertex layout.
void Put(uint8_t*& out, const KVector& v)
{
    std::memcpy(out, &v, 12);
    out += 12;
}

void Put(uint8_t*& out, const KVector2& v)
{
    std::memcpy(out, &v, 8);
    out += 8;
}

} // namespace

// Null until CreateStaticMeshBuffers has pushed its block. The header must be the first entry of
// resource.data, and the section array lies directly behind it in the same block.
const StaticMeshHeader* HeaderOf(const KD3DStaticMeshResource& resource)
{
    return resource.data.IsEmpty() ? nullptr : static_cast<const StaticMeshHeader*>(resource.data[0]);
}

// Copies the elements in memory order without transposing, which needs both types to hold sixteen
// contiguous floats in the same row order.
Matrix DeviceMatrixOf(const KMatrix& matrix)
{
    Matrix out;
    std::memcpy(out.data(), &matrix.M[0][0], sizeof out);
    return out;
}

// Loads one matrix row into each register, starting at first and untransposed, so the shader has
// to expect rows rather than columns.
void SetRegisters(KD3DStateCache& cache, uint32_t first, const KMatrix& matrix, uint32_t rows)
{
    cache.SetVertexShaderConstants(first, &matrix.M[0][0], rows);
}

void SetRegister(KD3DStateCache& cache, uint32_t index, float x, float y, float z, float w)
{
    const float values[4] { x, y, z, w };
    cache.SetVertexShaderConstants(index, values, 1);
}

void SetPixelRegister(KD3DStateCache& cache, uint32_t index, float x, float y, float z, float w)
{
    const float values[4] { x, y, z, w };
    cache.SetPixelShaderConstants(index, values, 1);
}

// Without an engine the time is taken as 0, so the matrix can still be built, for instance before
// TheEngine exists.
KMatrix PanMatrixOf(const MaterialTrans& trans)
{
    const float now = TheEngine ? TheEngine->time : 0.0f;
    return TexturePanMatrix(now, trans.panRate.u, trans.panRate.v);
}

// The mesh and skin list are asked first, then the engine's default material. The result can still
// be null when there is no engine or it has no default, so callers must test it.
KMaterial* SectionMaterial(const KGeom* mesh, const KArray<KMaterial*>* skins, int32_t index)
{
    KMaterial* material = KD3DRenderInterface::GetSkinTexture(mesh, skins, index);
    if (!material && TheEngine)
        material = TheEngine->defMtl;
    return material;
}

// False means only that a deferred load did not complete, and the caller should give up the draw.
// True does not promise a texture: out stays null for a null texture, and for a handle whose
// resource is not a texture.
bool KD3DRenderInterface::MaterialTexture(KTexture* texture, bool deferred, Texture*& out)
{
    out = nullptr;
    if (!texture)
        return true;
    if (KD3DResource* found = FindTextureResource(texture)) {
        if (KD3DTextureResource* resource = found->AsTexture())
            out = resource->texture;
        return true;
    }
    auto* resource = new KD3DTextureResource(*device, texture->resourceHandle);
    // Deferred loading may refuse, and then the new resource is deleted again and out stays null.
    // The other path loads within the call, so it has no failure to report to the caller.
    if (deferred) {
        if (!LoadTexture(texture, *resource)) {
            delete resource;
            return false;
        }
    } else {
        LoadTextureNow(texture, *resource);
    }
    out = resource->texture;
    return true;
}

// Overrides the cull mode in the state cache but leaves state.cullMode alone. That is what lets
// the mesh draws put the recorded mode back with SetCullMode once their sections are done.
void KD3DRenderInterface::SetSectionCull(bool twoSided)
{
    device->stateCache.SetRenderState(KD3DStateCache::CRS_CullMode, twoSided ? CULL_NONE : CULL_CCW);
}

// startIndex counts indices, not triangles. The vertex range is inclusive, so minVertex 10 and
// maxVertex 25 give 16 vertices. No range is checked here; the section loops test MeshSectionFits
// beforehand.
void KD3DRenderInterface::DrawMeshSection(const KD3DMeshSection& section, int32_t startIndex)
{
    // The draw goes straight to the device, so states still pending in the cache must be flushed
    // first.
    device->stateCache.Apply();
    device->GetDevice()->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, uint32_t(section.minVertex),
                                              uint32_t(section.maxVertex - section.minVertex + 1),
                                              uint32_t(startIndex), uint32_t(section.triangleCount));
}

// World, view and projection are multiplied in that order because vectors are rows here. The
// product fills vertex registers 0 to 3 and must be set again whenever one of the three matrices
// changes.
void KD3DRenderInterface::SetWorldViewProjection()
{
    const KMatrix wvp = KMatrix::Multiply(KMatrix::Multiply(state.world, state.view), state.projection);
    SetRegisters(device->stateCache, 0, wvp, 4);
}

/// Fixed-function lights

void KD3DRenderInterface::SetFixedFunctionLights(const KSceneLightList& lights)
{
    Device* graphics = device->GetDevice();
    // All kLightCount slots are visited, and a slot without a light is switched off, so no light
    // of an earlier draw stays on. Directions and positions are passed in world space, unlike the
    // shader registers, because the fixed pipeline transforms the vertices to the lights itself.
    for (uint32_t i = 0; i < kLightCount; ++i) {
        const SceneLight* entry = LightAt(lights, int32_t(i));
        if (!entry) {
            graphics->LightEnable(i, false);
            continue;
        }
        Light light {};
        if (entry->type == SLT_Directional) {
            light.type = LIGHT_DIRECTIONAL;
            light.direction[0] = entry->direction.x;
            light.direction[1] = entry->direction.y;
            light.direction[2] = entry->direction.z;
            light.diffuse = ColorValue { entry->color.r, entry->color.g, entry->color.b, 0 };
        } else if (entry->type == SLT_Point) {
            light.type = LIGHT_POINT;
            light.position[0] = entry->location.x;
            light.position[1] = entry->location.y;
            light.position[2] = entry->location.z;
            light.range = entry->radius;
            // Only the quadratic term is set, so brightness falls as 1 / (attenuation2 * d * d).
            // For a radius of 100 the term is 0.0008: at distance 50 the factor is 0.5, at 100 it
            // is 0.125, and beyond that the range cuts the light off.
            light.attenuation2 = 8.0f / (entry->radius * entry->radius);
            light.diffuse = ColorValue { entry->color.r, entry->color.g, entry->color.b, 1 };
        }
        graphics->SetLight(i, light);
        graphics->LightEnable(i, true);
    }
}

/// Device buffers of a static mesh

KD3DStaticMeshResource* KD3DRenderInterface::StaticMeshResourceOf(KStaticMesh* mesh)
{
    // Buffers are built on the first draw, under the same resourceHandle that is looked up here.
    // The mesh must not be null. An empty mesh also gets a resource, with a header but no buffers,
    // so the draws test vertexBuffers as well as the header.
    KD3DResource* found = device->resources.FindResource(mesh->resourceHandle);
    if (found && found->AsStaticMesh())
        return found->AsStaticMesh();
    auto* resource = new KD3DStaticMeshResource(*device, mesh->resourceHandle);
    CreateStaticMeshBuffers(mesh, *resource);
    return resource;
}

// Makes a managed buffer, of which Direct3D keeps a system-memory copy, so it survives a device
// reset without being refilled. The size is in bytes and must not be 0. Indices are fixed at 16
// bits, which is why the callers reckon two bytes for each.
Buffer* CreateMeshBuffer(KD3DRenderDevice& device, const KD3DResource& filling, bool index, uint32_t size)
{
    Device* graphics = device.GetDevice();
    Buffer* buffer = nullptr;
    const Result result = device.resources.CreateWithRetry(
        RC_MeshBuffer,
        [&] {
            return index ? graphics->CreateIndexBuffer(size, USAGE_WRITEONLY, FMT_INDEX16, POOL_MANAGED, &buffer)
                         : graphics->CreateVertexBuffer(size, USAGE_WRITEONLY, 0, POOL_MANAGED, &buffer);
        },
        &filling);
    // NOTE: both kinds fail with the vertex buffer's text.
    if (result != kOk || !buffer)
        RaiseErrorf("Failed to create vertex buffer! %s", D3DErrorName(result));
    return buffer;
}

// Offset 0 with size 0 locks the whole buffer. A failed lock is raised as an error here, so
// callers use the pointer without a test of their own.
void* LockMeshBuffer(Buffer& buffer, bool index)
{
    void* data = nullptr;
    if (Result result = buffer.Lock(0, 0, &data, 0); result != kOk)
        RaiseErrorf(index ? "Failed to lock index buffer! %s" : "Failed to lock vertex buffer! %s",
                    D3DErrorName(result));
    return data;
}

void UnlockMeshBuffer(Buffer& buffer, bool index)
{
    if (Result result = buffer.Unlock(); result != kOk)
        RaiseErrorf(index ? "Failed to unlock index buffer! %s" : "Failed to unlock vertex buffer! %s",
                    D3DErrorName(result));
}

bool KD3DRenderInterface::CreateStaticMeshBuffers(KStaticMesh* mesh, KD3DStaticMeshResource& resource)
{
    const StaticMeshData& data = mesh->renderData;
    // The layout is decided once, when the buffers are built. Later draws read it back from
    // header->vertexSize and not from the mesh, so a change of useLightMap shows only after the
    // buffers are built anew.
    const bool twoSets = mesh->useLightMap && data.lightUVs.Count() >= 1;
    const int32_t vertexSize = twoSets ? kTwoSetVertex : kOneSetVertex;
    const int32_t vertexCount = data.positions.Count();
    const int32_t indexCount = data.indices.Count();

    // An empty mesh keeps no buffers: a zero-sized buffer cannot be made.
    if (vertexCount > 0 && indexCount > 0) {
        Buffer* vertices = CreateMeshBuffer(*device, resource, false, uint32_t(vertexCount * vertexSize));
        auto* out = static_cast<uint8_t*>(LockMeshBuffer(*vertices, false));
        // The position count drives the loop; the other arrays are read through At with the same
        // index. The order of the writes must match the vertex declarations the draws bind: normal
        // at byte 12, texture coordinates at 24, and tangent at 32, or at 40 when light-map
        // coordinates come between.
        for (int32_t i = 0; i < vertexCount; ++i) {
            Put(out, data.positions[i]);
            Put(out, At(data.normals, i));
            Put(out, At(data.uvs, i));
            if (twoSets)
                Put(out, At(data.lightUVs, i));
            Put(out, At(data.tangents, i));
            Put(out, At(data.binormals, i));
        }
        UnlockMeshBuffer(*vertices, false);
        // The buffer is handed to the resource only once it is filled and unlocked.
        resource.vertexBuffers.Push(vertices);

        Buffer* indices = CreateMeshBuffer(*device, resource, true, uint32_t(indexCount * 2));
        std::memcpy(LockMeshBuffer(*indices, true), data.indices.Data(), size_t(indexCount) * 2);
        UnlockMeshBuffer(*indices, true);
        resource.indexBuffers.Push(indices);
    }

    // Header and sections share one allocation: the sections start right behind the header, at
    // header + 1, so the whole is one block and one entry in resource.data.
    const int32_t sectionCount = data.faceGroups.Count();
    auto* header = static_cast<StaticMeshHeader*>(
        K_MALLOC(sizeof(StaticMeshHeader) + sizeof(KD3DMeshSection) * size_t(sectionCount)));
    header->vertexSize = vertexSize;
    // Zero when no buffers were made. MeshSectionFits then turns down every section, since even
    // one triangle needs three indices.
    header->indexCount = resource.indexBuffers.IsEmpty() ? 0 : indexCount;
    header->sectionCount = sectionCount;
    auto* sections = reinterpret_cast<KD3DMeshSection*>(header + 1);
    for (int32_t i = 0; i < sectionCount; ++i) {
        const FaceGroup& group = data.faceGroups[i];
        // A section does not store where its indices begin. The draws find that by adding up 3 *
        // triangleCount in order, so the face groups must keep the order of the index data.
        sections[i] = KD3DMeshSection { group.faceCount, group.firstVertex, group.lastVertex, group.twoSided };
    }
    resource.data.Push(header);
    return true;
}

// Rejects sections that are empty, have a reversed vertex range or run past the index list. The
// sum is made in 64 bits so that a huge count cannot wrap. Ten triangles from index 30 end at 60,
// which fits a list of 60 indices but not one of 59.
bool MeshSectionFits(const KD3DMeshSection& section, int32_t startIndex, int32_t indexCount)
{
    return section.triangleCount > 0 && section.minVertex >= 0 && section.maxVertex >= section.minVertex
        && int64_t(startIndex) + 3 * int64_t(section.triangleCount) <= int64_t(indexCount);
}

void KD3DRenderInterface::DrawStaticMeshPreview(KStaticMesh* mesh, const KArray<KMaterial*>* skins)
{
    // With an empty light list each light lookup gives null, so the mesh is drawn without any
    // scene light.
    DrawStaticMesh(mesh, skins, KSceneLightList {}, 0);
}

// Draws all sections in a single call, without materials, textures or shaders. World transform and
// render states are the caller's. The stride comes from the header, so both layouts work.
void KD3DRenderInterface::DrawStaticMeshGeometry(KStaticMesh* mesh)
{
    if (!mesh)
        return;
    KD3DStaticMeshResource* resource = StaticMeshResourceOf(mesh);
    const StaticMeshHeader* header = HeaderOf(*resource);
    if (!header || header->sectionCount == 0 || resource->vertexBuffers.IsEmpty())
        return;
    const KD3DMeshSection* sections = SectionsOf(*header);
    int32_t triangles = 0;
    // A negative count adds nothing, so it cannot take triangles away from the other sections.
    for (int32_t i = 0; i < header->sectionCount; ++i)
        triangles += std::max(0, sections[i].triangleCount);
    // NOTE: never past the end of the index list.
    triangles = std::min(triangles, header->indexCount / 3);
    // The vertex range runs from 0 to the last section's maxVertex, so 99 gives 100 vertices. This
    // counts on the last face group reaching the highest vertex used.
    const int32_t lastVertex = sections[header->sectionCount - 1].maxVertex;
    if (triangles <= 0 || lastVertex < 0)
        return;

    KD3DStateCache& cache = device->stateCache;
    cache.SetVertexShader(nullptr);
    cache.SetVertexDeclaration(declarations[6]);
    cache.SetPixelShader(nullptr);
    cache.SetStreamSource(0, resource->vertexBuffers[0], 0, uint32_t(header->vertexSize));
    cache.SetIndices(resource->indexBuffers[0]);
    cache.SetTexture(0, nullptr);
    cache.Apply();
    device->GetDevice()->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, 0, uint32_t(lastVertex + 1), 0,
                                              uint32_t(triangles));
}

/// Fixed level

namespace {

// The pan matrix for a COUNT2 texture transform: (u, v, 1, 0) takes the
// translation from the third row.
KMatrix TranslationInThirdRow(KMatrix matrix)
{
    // Row 3 moves into row 2 before it is reset, so the order matters. A pan of 0.25 then turns u
    // 0.5 into 0.75, because the third input coordinate is 1.
    for (int32_t c = 0; c < 4; ++c)
        matrix.M[2][c] = matrix.M[3][c];
    matrix.M[3][0] = matrix.M[3][1] = matrix.M[3][2] = 0;
    matrix.M[3][3] = 1;
    return matrix;
}

} // namespace

// Binds the mesh once, then sets up the texture stages, cull mode and draw for one section after
// another. Light-mapped meshes are drawn with device lighting off and take their shading from the
// second texture; the others use the fixed-function lights.
void KD3DFixedRenderInterface::DrawStaticMesh(KStaticMesh* mesh, const KArray<KMaterial*>* skins,
                                              const KSceneLightList& lights, uint8_t flag)
{
    if (!mesh || mesh->fileLost)
        return;
    KD3DStaticMeshResource* resource = StaticMeshResourceOf(mesh);
    const StaticMeshHeader* header = HeaderOf(*resource);
    if (!header || resource->vertexBuffers.IsEmpty())
        return;
    const bool twoSets = header->vertexSize == kTwoSetVertex;
    KD3DStateCache& cache = device->stateCache;
    Device* graphics = device->GetDevice();
    cache.SetVertexDeclaration(declarations[twoSets ? 7 : 6]);
    cache.SetVertexShader(nullptr);
    cache.SetPixelShader(nullptr);
    cache.SetStreamSource(0, resource->vertexBuffers[0], 0, uint32_t(header->vertexSize));
    cache.SetIndices(resource->indexBuffers[0]);

    // Read before it is changed, so that the light-mapped path can restore it after the loop.
    const uint32_t lighting = graphics->State().draw.RenderState(RS_LIGHTING);
    graphics->SetRenderState(RS_LIGHTING, twoSets ? 0 : 1);
    if (!twoSets)
        SetFixedFunctionLights(lights);

    const KD3DMeshSection* sections = SectionsOf(*header);
    int32_t start = 0;
    for (int32_t i = 0; i < header->sectionCount; ++i) {
        const KD3DMeshSection& section = sections[i];
        // The start of this section; the running total moves on before any skip. Sections of 4 and
        // 2 triangles begin at indices 0 and 12.
        const int32_t first = start;
        start += 3 * section.triangleCount;
        KMaterial* material = SectionMaterial(mesh, skins, i);
        // SectionMaterial replaces only a missing material; one without a diffuse texture is
        // exchanged for the default here.
        if ((!material || !material->diffuse) && TheEngine)
            material = TheEngine->defMtl;
        if (!material)
            continue;
        Texture* diffuse = nullptr;
        // A texture still loading ends the draw; the states below are
        // restored all the same.
        if (!MaterialTexture(material->diffuse, true, diffuse))
            break;
        cache.SetTexture(0, diffuse);
        cache.SetTextureStageState(0, KD3DStateCache::CTS_ColorArg1, TA_DIFFUSE);
        cache.SetTextureStageState(0, KD3DStateCache::CTS_ColorArg2, TA_TEXTURE);
        cache.SetTextureStageState(0, KD3DStateCache::CTS_ColorOp, TOP_MODULATE);
        cache.SetTransform(KD3DStateCache::CTR_Texture0,
                           DeviceMatrixOf(TranslationInThirdRow(PanMatrixOf(material->diffTrans))));
        cache.SetTextureStageState(0, KD3DStateCache::CTS_TextureTransformFlags, TTFF_COUNT2);

        if (auto* phong = Cast<KPhongShader>(material)) {
            cache.SetRenderState(KD3DStateCache::CRS_TextureFactor,
                                 PackColor(tintColor[0], tintColor[1], tintColor[2], tintColor[3]));
            if (phong->blend) {
                Texture* blend = nullptr;
                if (!MaterialTexture(phong->blend, true, blend))
                    break;
                cache.SetTexture(1, blend);
                cache.SetTextureStageState(1, KD3DStateCache::CTS_TextureTransformFlags, TTFF_COUNT2);
                KMatrix transform = ::IdentityMatrix;
                // Without light-map coordinates the blend texture reuses set 0, scaled and turned
                // first and then shifted. The shift sits in the third row for the same reason as
                // the pan, and the z scale of 1 keeps the third coordinate from weakening it. With
                // two sets the light-map coordinates are used unchanged.
                if (!twoSets) {
                    KMatrix translation = ::IdentityMatrix;
                    translation.M[2][0] = phong->blendTrans.u;
                    translation.M[2][1] = phong->blendTrans.v;
                    transform = KMatrix::Multiply(
                        MakeMatrixFromLocRotScale(0, 0, 0, phong->blendRot.pitch, phong->blendRot.yaw,
                                                  phong->blendRot.roll, phong->blendScale.u, phong->blendScale.v, 1),
                        translation);
                }
                cache.SetTransform(KD3DStateCache::CTR_Texture0 + 1, DeviceMatrixOf(transform));
                cache.SetTextureStageState(1, KD3DStateCache::CTS_TexCoordIndex, twoSets ? 1 : 0);
                // Doubling the product makes a light-map value of 0.5 neutral: darker texels dim
                // the diffuse texture and brighter ones lift it.
                cache.SetTextureStageState(1, KD3DStateCache::CTS_ColorOp, twoSets ? TOP_MODULATE2X : TOP_MODULATE);
                cache.SetTextureStageState(1, KD3DStateCache::CTS_ColorArg1, TA_CURRENT);
                cache.SetTextureStageState(1, KD3DStateCache::CTS_ColorArg2, TA_TEXTURE);
            }
        } else if (auto* effect = Cast<KGeomEffectShader>(material)) {
            cache.SetRenderState(KD3DStateCache::CRS_TextureFactor,
                                 PackColor(tintColor[0], tintColor[1], tintColor[2], tintColor[3]));
            (void)effect;
            // Replaces the diffuse argument set above with the texture factor, so colour and alpha
            // both come from the tint times the texture, and lighting has no part in them.
            cache.SetTextureStageState(0, KD3DStateCache::CTS_ColorArg1, TA_TFACTOR);
            cache.SetTextureStageState(0, KD3DStateCache::CTS_ColorArg2, TA_TEXTURE);
            cache.SetTextureStageState(0, KD3DStateCache::CTS_ColorOp, TOP_MODULATE);
            cache.SetTextureStageState(0, KD3DStateCache::CTS_AlphaArg1, TA_TFACTOR);
            cache.SetTextureStageState(0, KD3DStateCache::CTS_AlphaArg2, TA_TEXTURE);
            cache.SetTextureStageState(0, KD3DStateCache::CTS_AlphaOp, TOP_MODULATE);
        }

        SetSectionCull(section.twoSided != 0);
        if (MeshSectionFits(section, first, header->indexCount))
            DrawMeshSection(section, first);
        // The stages are put back after each section, so one without a blend texture does not
        // inherit the second stage or the transform of the one before.
        cache.SetTextureStageState(0, KD3DStateCache::CTS_TextureTransformFlags, TTFF_DISABLE);
        cache.SetTextureStageState(1, KD3DStateCache::CTS_TextureTransformFlags, TTFF_DISABLE);
        cache.SetTextureStageState(1, KD3DStateCache::CTS_ColorOp, TOP_DISABLE);
        cache.SetTextureStageState(1, KD3DStateCache::CTS_AlphaOp, TOP_DISABLE);
    }

    // The lights were held back while lighting was off. Setting them now means the device's light
    // slots match this call's list on return, whichever layout was drawn.
    if (twoSets) {
        graphics->SetRenderState(RS_LIGHTING, lighting);
        SetFixedFunctionLights(lights);
    }
    SetCullMode(state.cullMode);
}

// Draws one section whose stream and indices the caller has already bound. False means nothing was
// drawn, because the diffuse texture is missing or still loading, and startIndex is then
// unchanged. After a draw it has moved on by three indices per triangle.
bool KD3DFixedRenderInterface::DrawPhongSectionFixed(const KD3DMeshSection& section, KMaterial* material,
                                                     const KSceneLightList& lights, int32_t& startIndex,
                                                     bool twoSets)
{
    KD3DStateCache& cache = device->stateCache;
    Device* graphics = device->GetDevice();
    cache.SetVertexDeclaration(declarations[twoSets ? 7 : 6]);
    // Gives each stage its own coordinate set again, since the blend path of DrawStaticMesh may
    // have pointed stage 1 at set 0.
    for (int32_t stage = 0; stage < 3; ++stage)
        cache.SetTextureStageState(stage, KD3DStateCache::CTS_TexCoordIndex, uint32_t(stage));
    Texture* diffuse = nullptr;
    if (!material || !material->diffuse || !MaterialTexture(material->diffuse, true, diffuse))
        return false;
    cache.SetTexture(0, diffuse);
    cache.SetVertexShader(nullptr);
    cache.SetPixelShader(nullptr);
    const uint32_t lighting = graphics->State().draw.RenderState(RS_LIGHTING);
    graphics->SetRenderState(RS_LIGHTING, twoSets ? 0 : 1);
    if (!twoSets)
        SetFixedFunctionLights(lights);
    cache.SetTextureStageState(0, KD3DStateCache::CTS_ColorArg1, TA_DIFFUSE);
    cache.SetTextureStageState(0, KD3DStateCache::CTS_ColorArg2, TA_TEXTURE);
    cache.SetTextureStageState(0, KD3DStateCache::CTS_ColorOp, TOP_MODULATE);
    SetSectionCull(section.twoSided != 0);

    if (state.clipPlaneEnable) {
        // The record's plane, flipped about the view × projection space.
        const KMatrix transposed = KMatrix::Multiply(state.view, state.projection).Transpose();
        float plane[4];
        // The plane goes through the transposed matrix, has x, y and z negated with w kept, and
        // returns through the inverse. If view × projection were the identity, (0, 0, 1, -5) would
        // become (0, 0, -1, -5).
        transposed.TransformVec4(state.clipPlane, plane);
        const float flipped[4] { -plane[0], -plane[1], -plane[2], plane[3] };
        float converted[4];
        transposed.Inverse().TransformVec4(flipped, converted);
        cache.SetClipPlane(converted[0], converted[1], converted[2], converted[3]);
    }
    DrawMeshSection(section, startIndex);
    // state.clipPlane was not changed, so it serves to put the original plane back after this one
    // draw.
    if (state.clipPlaneEnable)
        cache.SetClipPlane(state.clipPlane[0], state.clipPlane[1], state.clipPlane[2], state.clipPlane[3]);
    startIndex += 3 * section.triangleCount;
    graphics->SetRenderState(RS_LIGHTING, lighting);
    if (!twoSets)
        SetFixedFunctionLights(lights);
    return true;
}

/// Program level

void KD3DProgramRenderInterface::DrawStaticMesh(KStaticMesh* mesh, const KArray<KMaterial*>* skins,
                                                const KSceneLightList& lights, uint8_t flag)
{
    if (!mesh || mesh->fileLost)
        return;
    // Both shader versions must reach 2.0; if either falls short, the whole mesh goes to the fixed
    // level.
    if (device->vsVersion < 2.0f || device->psVersion < 2.0f) {
        KD3DFixedRenderInterface::DrawStaticMesh(mesh, skins, lights, flag);
        return;
    }
    KD3DStaticMeshResource* resource = StaticMeshResourceOf(mesh);
    const StaticMeshHeader* header = HeaderOf(*resource);
    if (!header || resource->vertexBuffers.IsEmpty())
        return;
    const bool twoSets = header->vertexSize == kTwoSetVertex;
    KD3DStateCache& cache = device->stateCache;
    Device* graphics = device->GetDevice();
    cache.SetStreamSource(0, resource->vertexBuffers[0], 0, uint32_t(header->vertexSize));
    cache.SetIndices(resource->indexBuffers[0]);
    SetWorldViewProjection();
    const uint32_t lighting = graphics->State().draw.RenderState(RS_LIGHTING);

    // c12's w is left as it was.
    const KVector eye = ObjectSpaceEye(eyePosition, invWorld);
    SetRegister(cache, 12, eye.x, eye.y, eye.z, graphics->State().vertexConstants[12][3]);
    if (twoSets) {
        graphics->SetRenderState(RS_LIGHTING, 0);
    } else {
        graphics->SetRenderState(RS_LIGHTING, 1);
        float values[4];
        // Vertex registers 13 and 14 take the light vectors, pixel registers 7 and 8 the first
        // light's colour and specular colour, 9 the second's colour and 6 the flags. Each colour
        // is sent as four floats read from r onward, so its members must lie next to each other.
        if (const SceneLight* first = LightAt(lights, 0)) {
            FirstLightRegister(*first, invWorld, values);
            cache.SetVertexShaderConstants(13, values, 1);
            cache.SetPixelShaderConstants(7, &first->color.r, 1);
            cache.SetPixelShaderConstants(8, &first->specColor.r, 1);
        }
        if (const SceneLight* second = LightAt(lights, 1)) {
            SecondLightRegister(*second, invWorld, values);
            cache.SetVertexShaderConstants(14, values, 1);
            cache.SetPixelShaderConstants(9, &second->color.r, 1);
        }
        LightFlagsRegister(lights, flag, values);
        cache.SetPixelShaderConstants(6, values, 1);
    }

    const KD3DMeshSection* sections = SectionsOf(*header);
    int32_t start = 0;
    for (int32_t i = 0; i < header->sectionCount; ++i) {
        const KD3DMeshSection& section = sections[i];
        // Every section keeps its own start, whatever happens to the ones
        // before it.
        int32_t first = start;
        start += 3 * section.triangleCount;
        KMaterial* material = SectionMaterial(mesh, skins, i);
        // Tested before the material type is looked at, so the section methods receive only ranges
        // that lie within the index list.
        if (!material || !MeshSectionFits(section, first, header->indexCount))
            continue;
        // The first matching cast decides, so a more derived shader class would have to be tested
        // before its base. A material of none of these types draws nothing.
        if (auto* phong = Cast<KPhongShader>(material))
            DrawPhongSection(section, phong, lights, first, twoSets);
        else if (auto* fur = Cast<KFurShader>(material))
            DrawFurSection(section, fur, lights, first);
        else if (auto* sub = Cast<KSubShader>(material))
            DrawSubSection(section, sub, lights, first);
        else if (auto* anis = Cast<KAnisShader>(material))
            DrawAnisSection(section, anis, lights, first);
        else if (auto* effect = Cast<KGeomEffectShader>(material))
            DrawGeomEffectSection(section, effect, lights, first);
    }

    if (twoSets) {
        graphics->SetRenderState(RS_LIGHTING, lighting);
        SetFixedFunctionLights(lights);
    }
    SetCullMode(state.cullMode);
}
