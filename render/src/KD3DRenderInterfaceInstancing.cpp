// Decoration instancing: culling a tile's decorations into 52-byte instance
// records, and drawing a mesh once per record, by stream frequencies with
// pixel shader 3.0 or one fixed-function draw per instance below it.

#include "KD3DProgramRenderInterface.h"

#include "KD3DErrors.h"
#include "KD3DMeshInternal.h"
#include "KD3DRenderDevice.h"
#include "KD3DResource.h"
#include "KFatal.h"
#include "KGeom.h"
#include "KTerrainTile.h"
#include "KTexture.h"

#include <cmath>
#include <cstring>

using namespace plat::gfx;

namespace {

// Four bytes of colour and twelve floats: 4 + 48 = 52. It is the stride of stream 1 and converts
// between byte offsets and record indices, so the record must have no padding.
constexpr int32_t kInstanceRecordBytes = int32_t(sizeof(KD3DInstanceRecord));

KD3DInstanceRecord MakeRecord(const Decoration& decoration, const KMatrix& localToWorld)
{
    KMatrix placement;
    placement.SetLocRotScale(decoration.location.x, decoration.location.y, decoration.location.z,
                             decoration.swayRotation.pitch, decoration.swayRotation.yaw, decoration.swayRotation.roll,
                             decoration.scale.x, decoration.scale.y, decoration.scale.z);
    placement.MulRotation3x3(localToWorld);
    KD3DInstanceRecord record;
    const KColor& c = decoration.color;
    record.color = PackColor(c.r, c.g, c.b, c.a);
    // Transposes while copying: each group of four floats is one matrix column, with the
    // translation as its fourth element. The matrix's own fourth column is constant and is not
    // stored.
    for (int32_t column = 0; column < 3; ++column)
        for (int32_t row = 0; row < 4; ++row)
            record.columns[column][row] = placement.M[row][column];
    return record;
}

// The record's columns back into rows, the fourth column (0, 0, 0, 1).
Matrix WorldMatrixOf(const KD3DInstanceRecord& record)
{
    KMatrix world;
    for (int32_t row = 0; row < 4; ++row) {
        for (int32_t column = 0; column < 3; ++column)
            world.M[row][column] = record.columns[column][row];
        world.M[row][3] = row == 3 ? 1.0f : 0.0f;
    }
    return DeviceMatrixOf(world);
}

} // namespace

// Culls decorations from index `first` on and appends a record for each one kept. `written` grows
// by the bytes appended and is not reset here. `next` is a decoration index times 52: after a
// false return, next / 52 is where to resume; after a full pass it stands for the end of the list.
bool KD3DProgramRenderInterface::beginStaticMeshInstance(float maxDistance, KArray<Decoration>& decorations,
                                                         int32_t first, const KMatrix& localToWorld,
                                                         int32_t& written, int32_t& next)
{
    const KMatrix& m = localToWorld;
    // The diagonal yields the scale as long as the tile is not rotated. With scale 2 on each axis
    // the mean square is 4, so a maxDistance of 100 becomes 10000 / 4 = 2500, or 50 local units.
    // Testing in local space avoids transforming each decoration first.
    const float meanScaleSq = (m.M[0][0] * m.M[0][0] + m.M[1][1] * m.M[1][1] + m.M[2][2] * m.M[2][2]) / 3;
    const float maxLocalSq = maxDistance * maxDistance / meanScaleSq;
    const KMatrix toLocal = localToWorld.Inverse3x3();
    const KVector eye = toLocal.TransformPoint(eyePosition);
    // Row 2 of the inverse view is the viewing direction. It is normalised after the change of
    // space because the cone test compares a projection with a true distance; a zero vector falls
    // back to +z instead of dividing by zero.
    KVector forward = toLocal.TransformVector(KVector { invView.M[2][0], invView.M[2][1], invView.M[2][2] });
    const float length = std::sqrt(forward.x * forward.x + forward.y * forward.y + forward.z * forward.z);
    forward = length > 0 ? ScaleVector(forward, 1 / length) : KVector { 0, 0, 1 };
    // A cone around the viewing direction stands in for the frustum. `cone` is the squared cosine
    // of its half angle, whose tangent is `spread`. With p = 1, spread is 1.7 and cone is 1 /
    // 3.89, about 0.257, which keeps decorations within roughly 59 degrees of the axis.
    const float p = state.projection.M[0][0];
    const float spread = 1.7f / (p * p);
    const float cone = 1 / (1 + spread * spread);

    next = kInstanceRecordBytes * first;
    const bool hardware = int32_t(device->psVersion) >= 3;
    // A non-null instanceWrite means that the buffer is already locked, so further calls append
    // behind the earlier records. Discarding hands out fresh memory at each new lock, so the
    // caller's `written` must count from zero with it.
    if (hardware && !instanceWrite) {
        void* data = nullptr;
        if (Result result = dynVertexBuffer->Lock(0, 0, &data, LOCK_DISCARD); result != kOk)
            RaiseErrorf("beginStaticMeshInstance Failed to lock dynamic vertex buffer! %s", D3DErrorName(result));
        instanceWrite = static_cast<uint8_t*>(data);
        if (!instanceWrite)
            return true;
    }

    if (!hardware)
        collectedInstances.EnsureCapacity(collectedInstances.Count() + decorations.Count() - first);
    for (int32_t i = first; i < decorations.Count(); ++i) {
        // Checked before the write so that no record is split or runs past the buffer. Stopping at
        // i = 100 sets next to 5200.
        if (hardware && written + kInstanceRecordBytes > int32_t(kDynVertexBytes)) {
            next = kInstanceRecordBytes * i;
            return false;
        }
        Decoration& decoration = decorations[i];
        const KVector d = decoration.location - eye;
        // Stored in the decoration even when it is culled below. It is a squared distance in the
        // tile's local units.
        decoration.viewDistSq = d.x * d.x + d.y * d.y + d.z * d.z;
        const float q = d.x * forward.x + d.y * forward.y + d.z * forward.z;
        // q is the distance along the viewing direction. Its sign must be tested separately,
        // because squaring it would let decorations behind the eye pass the cone test.
        if (decoration.viewDistSq > maxLocalSq || q <= 0 || decoration.viewDistSq * cone >= q * q)
            continue;
        const KD3DInstanceRecord record = MakeRecord(decoration, localToWorld);
        if (hardware) {
            std::memcpy(instanceWrite, &record, kInstanceRecordBytes);
            instanceWrite += kInstanceRecordBytes;
        } else {
            collectedInstances.Push(record);
        }
        // Counted in bytes on both paths, so draw offsets mean the same thing with or without
        // hardware instancing.
        written += kInstanceRecordBytes;
    }
    next = kInstanceRecordBytes * decorations.Count();
    return true;
}

// Must run after the last beginStaticMeshInstance and before the draws, because the device cannot
// draw from a locked buffer. A second call on the hardware path does nothing.
void KD3DProgramRenderInterface::endStaicMeshInstance()
{
    if (int32_t(device->psVersion) >= 3) {
        if (!instanceWrite)
            return;
        if (Result result = dynVertexBuffer->Unlock(); result != kOk)
            RaiseErrorf("endStaicMeshInstance Failed to unlock dynamic vertex buffer! %s", D3DErrorName(result));
        instanceWrite = nullptr;
        return;
    }
    // Replaces the previous batch, so offsets passed to the fixed-function draw count from the
    // start of this one.
    instances = collectedInstances;
    collectedInstances.Empty();
}

// Draws `count` copies of the mesh, starting at the record that lies `offset` bytes into the
// current batch. Below pixel shader 3.0 the work passes to AddStaticMeshInstanceFixed, which takes
// the same offset.
void KD3DProgramRenderInterface::AddStaticMeshInstance(KStaticMesh* mesh, KTexture* texture,
                                                       const KSceneLightList& lights, int32_t offset, int32_t count)
{
    if (!mesh || count <= 0)
        return;
    if (int32_t(device->psVersion) < 3) {
        AddStaticMeshInstanceFixed(mesh, texture, offset, count);
        return;
    }
    KD3DStaticMeshResource* resource = StaticMeshResourceOf(mesh);
    const StaticMeshHeader* header = HeaderOf(*resource);
    if (!header || resource->vertexBuffers.IsEmpty())
        return;
    KD3DStateCache& cache = device->stateCache;
    Device* graphics = device->GetDevice();
    cache.SetStreamSource(0, resource->vertexBuffers[0], 0, uint32_t(header->vertexSize));
    // Stream 0 repeats the mesh's vertices `count` times, while stream 1 moves on one record per
    // copy, so one draw call per section covers all instances.
    graphics->SetStreamSourceFreq(0, STREAMSOURCE_INDEXEDDATA | uint32_t(count));
    cache.SetStreamSource(1, dynVertexBuffer, uint32_t(offset), uint32_t(kInstanceRecordBytes));
    graphics->SetStreamSourceFreq(1, STREAMSOURCE_INSTANCEDATA | 1u);
    cache.SetIndices(resource->indexBuffers[0]);

    const KVector eye = invWorld.TransformPoint(eyePosition);
    const SceneLight* sun = LightAt(lights, 0);
    Texture* diffuse = nullptr;
    MaterialTexture(texture, false, diffuse);
    const KD3DMeshSection* sections = SectionsOf(*header);
    int32_t start = 0;
    for (int32_t i = 0; i < header->sectionCount; ++i) {
        const KD3DMeshSection& section = sections[i];
        // The sections' indices lie one after another. Sections of 10 and 5 triangles start at
        // indices 0 and 30, and `start` moves on even when a section is not drawn.
        const int32_t first = start;
        start += 3 * section.triangleCount;
        cache.SetVertexShader(vertexPrograms[15]);
        cache.SetVertexDeclaration(declarations[12]);
        cache.SetPixelShader(pixelPrograms[20]);
        // World is left out of the product because each instance record brings its own.
        SetRegisters(cache, 0, KMatrix::Multiply(state.view, state.projection), 4);
        SetRegister(cache, 4, eye.x, eye.y, eye.z, 0);
        // Without a light in slot 0, the light's colour register is set to white.
        if (sun)
            cache.SetPixelShaderConstants(1, &sun->color.r, 1);
        else
            SetPixelRegister(cache, 1, 1, 1, 1, 1);
        SetRegister(cache, 5, 0, 0, -1, 1000000);
        cache.SetTexture(0, diffuse);
        for (int32_t stage = 0; stage < 3; ++stage)
            cache.SetTextureStageState(stage, KD3DStateCache::CTS_TexCoordIndex, uint32_t(stage));
        cache.SetPixelShaderConstants(0, &state.ambientColor.r, 1);
        SetSectionCull(section.twoSided != 0);
        if (MeshSectionFits(section, first, header->indexCount))
            DrawMeshSection(section, first);
    }
    SetCullMode(state.cullMode);
    // The frequencies stay set on the device, so they must return to 1 or later ordinary draws
    // would still be treated as instanced.
    graphics->SetStreamSourceFreq(0, 1);
    graphics->SetStreamSourceFreq(1, 1);
}

// The fixed pipeline cannot read per-instance records, so each one becomes a world matrix, an
// ambient colour and a draw call of its own. It reads `instances`, so endStaicMeshInstance must
// have run first.
void KD3DProgramRenderInterface::AddStaticMeshInstanceFixed(KStaticMesh* mesh, KTexture* texture, int32_t offset,
                                                            int32_t count)
{
    KD3DStaticMeshResource* resource = StaticMeshResourceOf(mesh);
    const StaticMeshHeader* header = HeaderOf(*resource);
    if (!header || resource->vertexBuffers.IsEmpty())
        return;
    KD3DStateCache& cache = device->stateCache;
    Device* graphics = device->GetDevice();
    cache.SetStreamSource(0, resource->vertexBuffers[0], 0, uint32_t(header->vertexSize));
    cache.SetIndices(resource->indexBuffers[0]);
    cache.SetVertexShader(nullptr);
    cache.SetPixelShader(nullptr);
    cache.SetVertexDeclaration(declarations[6]);
    // An empty light list is passed; the instance's colour comes in further down as the ambient
    // colour.
    SetFixedFunctionLights(KSceneLightList {});
    Texture* diffuse = nullptr;
    MaterialTexture(texture, false, diffuse);
    cache.SetTexture(0, diffuse);
    // Colour is the lit diffuse colour times the texture, while alpha is taken from the texture
    // alone.
    cache.SetTextureStageState(0, KD3DStateCache::CTS_ColorArg1, TA_DIFFUSE);
    cache.SetTextureStageState(0, KD3DStateCache::CTS_ColorArg2, TA_TEXTURE);
    cache.SetTextureStageState(0, KD3DStateCache::CTS_ColorOp, TOP_MODULATE);
    cache.SetTextureStageState(0, KD3DStateCache::CTS_AlphaArg1, TA_DIFFUSE);
    cache.SetTextureStageState(0, KD3DStateCache::CTS_AlphaArg2, TA_TEXTURE);
    cache.SetTextureStageState(0, KD3DStateCache::CTS_AlphaOp, TOP_SELECTARG2);
    for (int32_t stage = 0; stage < 3; ++stage)
        cache.SetTextureStageState(stage, KD3DStateCache::CTS_TexCoordIndex, uint32_t(stage));
    // The loop below talks to the device directly, so everything cached so far must be sent before
    // it starts.
    cache.Apply();

    // Turns bytes into an index: an offset of 1040 is record 20.
    const int32_t firstInstance = offset / kInstanceRecordBytes;
    const KD3DMeshSection* sections = SectionsOf(*header);
    int32_t start = 0;
    for (int32_t i = 0; i < header->sectionCount; ++i) {
        const KD3DMeshSection& section = sections[i];
        const int32_t first = start;
        start += 3 * section.triangleCount;
        const uint32_t cull = section.twoSided ? CULL_NONE : CULL_CCW;
        // Set in both places: the per-instance states below bypass Apply.
        cache.SetRenderState(KD3DStateCache::CRS_CullMode, cull);
        graphics->SetRenderState(RS_CULLMODE, cull);
        if (!MeshSectionFits(section, first, header->indexCount))
            continue;
        // The second bound stops at the records really held. From record 20 with a count of 10 and
        // 25 held, records 20 to 24 are drawn.
        for (int32_t j = firstInstance; j < firstInstance + count && j < instances.Count(); ++j) {
            const KD3DInstanceRecord& record = instances[j];
            const Matrix world = WorldMatrixOf(record);
            // The world matrix goes to the cache's wanted value, to its record of what the device
            // holds, and to the device itself. All three must agree, or a later Apply would work
            // from a wrong idea of the device's state. The ambient colour below follows the same
            // pattern.
            cache.SetTransform(KD3DStateCache::CTR_World, world);
            cache.applied.transforms[KD3DStateCache::CTR_World] = world;
            graphics->SetTransform(TS_WORLD, world);
            cache.SetRenderState(KD3DStateCache::CRS_Ambient, record.color);
            cache.applied.renderStates[KD3DStateCache::CRS_Ambient] = record.color;
            graphics->SetRenderState(RS_AMBIENT, record.color);
            // minVertex and maxVertex are both inclusive, hence the added one: 10 to 25 covers 16
            // vertices.
            graphics->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, uint32_t(section.minVertex),
                                           uint32_t(section.maxVertex - section.minVertex + 1), uint32_t(first),
                                           uint32_t(section.triangleCount));
        }
    }
}
