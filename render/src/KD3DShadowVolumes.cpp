// Stencil shadow volumes of the shader level: a static mesh's precomputed
// shadow mesh, a skeletal mesh's volume built on the CPU from its skinned
// positions, or the skinned mesh's own buffers with cached shadow index
// lists. Extrusion is done in the vertex programs every time.

#include "KD3DProgramRenderInterface.h"

#include "KActor.h"
#include "KD3DErrors.h"
#include "KD3DRenderDevice.h"
#include "KD3DResource.h"
#include "KEngine.h"
#include "KFatal.h"
#include "KGeom.h"
#include "KMemory.h"
#include "KSkelMesh.h"
#include "KSkelMeshInstance.h"
#include "KSkinPart.h"

#include <algorithm>
#include <cstring>

using namespace plat::gfx;

namespace {

// The vertex programs by table index.
constexpr int32_t kShadowVolumeProgram = 7;
constexpr int32_t kCpuShadowVolumeProgram = 8;
constexpr int32_t kSkinnedShadowVolumeProgram = 9;
// The declarations: position and normal; four floats of position; skinned.
constexpr int32_t kShadowDeclaration = 9;
constexpr int32_t kCpuShadowDeclaration = 10;
// Shadow buffers retry as the dynamic buffers do: three and three times.
constexpr EResourceCreator kShadowBufferCreator = RC_DynamicBuffer;
// Vertex constant registers of the programs; bones start at c6, three each.
constexpr int32_t kFirstBoneRegister = 6;

// The 24 bytes go out as the stream stride in DrawStaticShadowVolume, so a change of layout needs
// a matching vertex declaration.
struct ShadowVertex {
    float x, y, z;
    float nx, ny, nz;
};

// Each skinned position is written twice, with w 0 for the near copy and w 1 for the far one.
// Position and normal are otherwise not told apart here: the copies differ in w alone.
struct CpuShadowVertex {
    float x, y, z, w;
};
// The structs are written straight into locked buffers and their sizes serve as strides, so
// padding between or after the floats would shift every vertex after the first.
static_assert(sizeof(ShadowVertex) == 24 && sizeof(CpuShadowVertex) == 16);

// Vertices of one CPU volume (near and far copies) that fit the dynamic
// buffer, and indices of one run of its triangles.
constexpr int32_t kMaxCpuPositions = int32_t(KD3DRenderInterface::kDynVertexBytes / (2 * sizeof(CpuShadowVertex)));
// Two bytes per index, rounded down to whole triangles: room for 100 indices would give runs of
// 99. Without the rounding a run could end in the middle of a triangle.
constexpr int32_t kMaxRunIndices = int32_t(KD3DRenderInterface::kDynIndexBytes / 2) / 3 * 3;

// Locks the first size bytes, lets fill write them and unlocks. Both texts need one %s, which
// receives the name of the device error.
template <class Fill>
void FillBuffer(Buffer* buffer, uint32_t size, const char* lockText, const char* unlockText, Fill&& fill)
{
    void* data = nullptr;
    if (Result result = buffer->Lock(0, size, &data, 0); result != kOk)
        RaiseErrorf(lockText, D3DErrorName(result));
    fill(data);
    if (Result result = buffer->Unlock(); result != kOk)
        RaiseErrorf(unlockText, D3DErrorName(result));
}

// An index buffer holding the indices, made with the retries; fatal when
// it cannot be made.
Buffer* MakeShadowIndexBuffer(KD3DRenderDevice& device, const KArray<uint16_t>& indices, const KD3DResource* filling)
{
    Buffer* buffer = nullptr;
    const uint32_t size = uint32_t(indices.Count()) * 2;
    Device* graphics = device.GetDevice();
    Result result = device.resources.CreateWithRetry(
        kShadowBufferCreator,
        [&] { return graphics->CreateIndexBuffer(size, USAGE_WRITEONLY, FMT_INDEX16, POOL_MANAGED, &buffer); },
        filling);
    if (result != kOk || !buffer)
        RaiseErrorf("Failed to create index buffer! %s", D3DErrorName(result));
    FillBuffer(buffer, size, "Failed to lock index buffer! %s", "Failed to unlock index buffer! %s",
               [&](void* data) { std::memcpy(data, indices.Data(), size); });
    return buffer;
}

// The casts keep only the low 16 bits. Since vertex i becomes 2 * i and 2 * i + 1, source indices
// must stay at or below 32767.
void AppendTriangle(KArray<uint16_t>& out, int32_t a, int32_t b, int32_t c)
{
    out.Push(uint16_t(a));
    out.Push(uint16_t(b));
    out.Push(uint16_t(c));
}

// The plane equation evaluated at the light. With w 1 the plane's offset counts, with w 0 only its
// normal does. A light lying exactly in the plane counts as away: plane (0, 0, 1, -5) and light
// (0, 0, 5, 1) give 0, while a light at z 8 gives 3 and the triangle is lit.
bool FacesAway(const KPlane& plane, const float light[4])
{
    return plane.X * light[0] + plane.Y * light[1] + plane.Z * light[2] + plane.W * light[3] <= 0.0f;
}

} // namespace

// Builds a closed volume from the triangles that face the light. Each one gives a near cap and a
// far cap, and every edge whose neighbour faces away gives a wall of two triangles. Source vertex
// i is 2 * i in the near copy and 2 * i + 1 in the far one, so the vertex buffer must interleave
// the copies that way. One lone lit triangle yields 8 triangles, or 24 indices.
void BuildShadowVolumeIndices(const KArray<uint16_t>& indices, const KArray<KTriangleIndices>& adjacency,
                              const KArray<KPlane>& planes, const float light[4], KArray<uint16_t>& out)
{
    out.Empty();
    // The shorter array decides, so a triangle without a plane is left out and no plane is read
    // past the end.
    const int32_t triangles = std::min(indices.Count() / 3, planes.Count());
    // At most two caps and three open edges of two triangles each.
    out.EnsureCapacity(triangles * 24);
    // A neighbour of -1 or one beyond the planes counts as away, which closes the volume along the
    // border of an open mesh.
    auto away = [&](int32_t t) { return t < 0 || t >= planes.Count() || FacesAway(planes[t], light); };
    for (int32_t t = 0; t < triangles; ++t) {
        if (FacesAway(planes[t], light))
            continue;
        const int32_t a = indices[3 * t];
        const int32_t b = indices[3 * t + 1];
        const int32_t c = indices[3 * t + 2];
        AppendTriangle(out, 2 * a, 2 * b, 2 * c);
        // The far cap runs in reverse order so that it faces out of the volume at the other end.
        // Triangle 0, 1, 2 gives 0, 2, 4 near and 5, 3, 1 far.
        AppendTriangle(out, 2 * c + 1, 2 * b + 1, 2 * a + 1);
        // A triangle without adjacency has open edges.
        const KTriangleIndices none { { -1, -1, -1 } };
        const KTriangleIndices& next = t < adjacency.Count() ? adjacency[t] : none;
        // Neighbour 0 lies across edge a-b, 1 across b-c and 2 across c-a. The wall runs along its
        // edge against the direction of the near cap, which keeps the winding consistent around
        // the volume: for a 0 and b 1 it is 2, 0, 1 and 2, 1, 3.
        if (away(next.v[0])) {
            AppendTriangle(out, 2 * b, 2 * a, 2 * a + 1);
            AppendTriangle(out, 2 * b, 2 * a + 1, 2 * b + 1);
        }
        if (away(next.v[1])) {
            AppendTriangle(out, 2 * c, 2 * b, 2 * b + 1);
            AppendTriangle(out, 2 * c, 2 * b + 1, 2 * c + 1);
        }
        if (away(next.v[2])) {
            AppendTriangle(out, 2 * a, 2 * c, 2 * c + 1);
            AppendTriangle(out, 2 * a, 2 * c + 1, 2 * a + 1);
        }
    }
}

/// Bracket

void KD3DProgramRenderInterface::BeginShadowVolumes()
{
    // Paired with PopRenderState in EndShadowVolumes, so the two methods must be called in turn
    // around the draws.
    PushRenderState();
    SetDepthTest(true, false);
    // This sets the decrementing half of the count. The counter-clockwise half, which increments
    // on depth failure, is set once in KD3DStateCache::Init and takes effect through the two-sided
    // mode switched on below.
    SetStencil(CMP_ALWAYS, 1, -1, STENCILOP_KEEP, STENCILOP_DECR, STENCILOP_KEEP, -1);
    SetCullMode(2);
    // Sends the pending states before the three direct writes. The depth bias is also a cached
    // state, so an Apply that carried a changed bias after the direct write would replace it.
    device->stateCache.Apply();
    Device* graphics = device->GetDevice();
    graphics->SetRenderState(RS_DEPTHBIAS, FloatBits(0.00001f));
    graphics->SetRenderState(RS_TWOSIDEDSTENCILMODE, 1);
    // With colour writes off the volumes leave the picture itself untouched.
    graphics->SetRenderState(RS_COLORWRITEENABLE, 0);
}

void KD3DProgramRenderInterface::EndShadowVolumes()
{
    // The pop covers the pushed state only. The three states below went to the device past the
    // cache and are set back by hand, the depth bias to the same 0 that Init starts with.
    PopRenderState();
    Device* graphics = device->GetDevice();
    graphics->SetRenderState(RS_DEPTHBIAS, 0);
    graphics->SetRenderState(RS_COLORWRITEENABLE, 15);
    graphics->SetRenderState(RS_TWOSIDEDSTENCILMODE, 0);
}

/// Volumes

void KD3DProgramRenderInterface::SetShadowConstants(const float light[4], float extrusion)
{
    // Fills the registers shared by the three volume programs: c0 to c3 take the combined matrix,
    // c4 the light and c5 the extrusion. The world matrix must already be set, and invWorld must
    // be its inverse, or the light ends up in another space than the vertices.
    KMatrix wvp = KMatrix::Multiply(KMatrix::Multiply(state.world, state.view), state.projection);
    device->stateCache.SetVertexShaderConstants(0, &wvp.M[0][0], 4);
    const KVector position { light[0], light[1], light[2] };
    // A positive w marks a point light, which is moved as a position. Otherwise the vector is a
    // direction and the translation must not touch it.
    const KVector local = light[3] > 0 ? invWorld.TransformPoint(position) : invWorld.TransformVector(position);
    const float lightConstant[4] = { local.x, local.y, local.z, light[3] };
    device->stateCache.SetVertexShaderConstants(4, lightConstant, 1);
    const float extrusionConstant[4] = { extrusion, 0, 0, 0 };
    device->stateCache.SetVertexShaderConstants(5, extrusionConstant, 1);
}

// Picks one of three ways by the kind of geometry. A static mesh needs no pose, while a skeletal
// mesh without a pose draws nothing.
void KD3DProgramRenderInterface::DrawShadowVolumes(KGeom* geometry, KSkelMeshInstance* pose, const float light[4],
                                                   bool wireFrame)
{
    (void)wireFrame;
    if (!geometry)
        return;
    if (KStaticMesh* mesh = geometry->AsStaticMesh()) {
        DrawStaticShadowVolume(*mesh, light);
        return;
    }
    // The pose must belong to this very mesh, because its slot and section numbers are looked up
    // in the mesh's arrays. The test also means that the two methods below get a pose whose mesh
    // is not null.
    if (!geometry->AsSkelMesh() || !pose || pose->GetGeom() != geometry->AsSkelMesh())
        return;
    // A pose without an owner takes the skinned path.
    if (pose->owner && pose->owner->isCPUShadow)
        DrawCpuShadowVolumes(*pose, light);
    else
        DrawSkinnedShadowVolumes(*pose, light);
}

// The buffers are built on the first draw and found again through shadowHandle on later ones. The
// arrays of the mesh are not uploaded again while that resource exists.
void KD3DProgramRenderInterface::DrawStaticShadowVolume(KStaticMesh& mesh, const float light[4])
{
    const StaticMeshData& data = mesh.renderData;
    KD3DResource* found = device->resources.FindResource(mesh.shadowHandle);
    KD3DShadowResource* resource = found ? found->AsShadow() : nullptr;
    if (!resource) {
        // Leaves before a resource is made, so a mesh that gets its positions later can still be
        // built then.
        if (data.lowPositions.IsEmpty())
            return;
        resource = new KD3DShadowResource(*device, mesh.shadowHandle);
        Device* graphics = device->GetDevice();
        Buffer* vertices = nullptr;
        const uint32_t size = uint32_t(data.lowPositions.Count()) * sizeof(ShadowVertex);
        Result result = device->resources.CreateWithRetry(
            kShadowBufferCreator,
            [&] { return graphics->CreateVertexBuffer(size, USAGE_WRITEONLY, 0, POOL_MANAGED, &vertices); }, resource);
        if (result != kOk || !vertices)
            RaiseErrorf("Failed to create vertex buffer! %s", D3DErrorName(result));
        FillBuffer(vertices, size, "Failed to lock vertex buffer! %s", "Failed to unlock vertex buffer! %s",
                   [&](void* bytes) {
                       auto* out = static_cast<ShadowVertex*>(bytes);
                       for (int32_t i = 0; i < data.lowPositions.Count(); ++i) {
                           const KVector& p = data.lowPositions[i];
                           // Normals may be fewer than positions; the remaining vertices take a
                           // default vector instead of a read past the end.
                           const KVector n = i < data.lowNormals.Count() ? data.lowNormals[i] : KVector {};
                           out[i] = ShadowVertex { p.x, p.y, p.z, n.x, n.y, n.z };
                       }
                   });
        resource->firstBuffers.Push(vertices);
        if (!data.lowIndices.IsEmpty())
            resource->secondBuffers.Push(MakeShadowIndexBuffer(*device, data.lowIndices, resource));
    }
    // A mesh without low indices keeps its resource and vertex buffer but has no index buffer, and
    // ends here on each draw.
    if (resource->firstBuffers.IsEmpty() || resource->secondBuffers.IsEmpty())
        return;
    KD3DStateCache& cache = device->stateCache;
    cache.SetVertexShader(vertexPrograms[kShadowVolumeProgram]);
    cache.SetVertexDeclaration(declarations[kShadowDeclaration]);
    cache.SetStreamSource(0, resource->firstBuffers[0], 0, sizeof(ShadowVertex));
    cache.SetIndices(resource->secondBuffers[0]);
    cache.SetPixelShader(nullptr);
    SetShadowConstants(light, 200.0f);
    cache.Apply();
    // The counts come from the mesh and not from the buffers, so the low arrays must keep the
    // lengths they had when the buffers were made.
    device->GetDevice()->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, 0, uint32_t(data.lowPositions.Count()), 0,
                                              uint32_t(data.lowIndices.Count() / 3));
}

// For each visible slot this finds the section, skins it, uploads doubled vertices, builds the
// index list for this light and draws it. All sections go through the same two dynamic buffers,
// one after the other.
void KD3DProgramRenderInterface::DrawCpuShadowVolumes(KSkelMeshInstance& pose, const float light[4])
{
    KSkelMesh* mesh = pose.GetGeom();
    const int32_t stamp = TheEngine ? TheEngine->frameCount : 0;
    const bool pointLight = light[3] > 0;
    float lightLocal[4];
    const KVector given { light[0], light[1], light[2] };
    if (pointLight) {
        const KVector p = invWorld.TransformPoint(given);
        // The w becomes exactly 1 whatever positive value was given, since FacesAway multiplies
        // the plane's offset by it.
        lightLocal[0] = p.x, lightLocal[1] = p.y, lightLocal[2] = p.z, lightLocal[3] = 1;
    } else {
        const KVector d = invWorld.TransformVector(given);
        // The given vector is the way the light travels, and FacesAway wants the way back to it. A
        // light going (0, 0, -1) becomes (0, 0, 1), and a face with normal (0, 0, 1) scores 1 and
        // is lit. SetShadowConstants still receives the vector as given.
        lightLocal[0] = -d.x, lightLocal[1] = -d.y, lightLocal[2] = -d.z, lightLocal[3] = 0;
    }
    // The one index array of the CPU volumes; its storage only grows.
    static KArray<uint16_t> volume;
    KD3DStateCache& cache = device->stateCache;
    // The four arrays are read with the same slot number, so the shortest one sets the limit.
    const int32_t slots = std::min({ pose.partVisible.Count(), pose.partSections.Count(), mesh->slots.Count(),
                                     pose.skinParts.Count() });
    for (int32_t slot = 0; slot < slots; ++slot) {
        if (!pose.partVisible[slot])
            continue;
        MeshSection* section = nullptr;
        // The first section with the wanted id is taken. Without a match the section stays null,
        // no skin part is asked for and the slot is skipped.
        for (MeshSection& candidate : mesh->slots[slot].parts)
            if (candidate.sectionId == pose.partSections[slot]) {
                section = &candidate;
                break;
            }
        KSkinPart* part = section ? pose.GetSkinPart(slot) : nullptr;
        if (!part)
            continue;
        const KArray<KVector>& positions = part->SkinPositions(*section, stamp);
        const KArray<KPlane>& planes = part->BuildFacePlanes(*section, stamp, pointLight);
        // 16-bit indices over doubled vertices: a bigger section has no volume.
        if (positions.IsEmpty() || positions.Count() > kMaxCpuPositions)
            continue;

        void* data = nullptr;
        const uint32_t size = uint32_t(positions.Count()) * 2 * sizeof(CpuShadowVertex);
        // Discarding hands out fresh storage, so draws already queued from this buffer keep their
        // vertices while the next section is written from offset 0.
        if (Result result = dynVertexBuffer->Lock(0, size, &data, LOCK_DISCARD); result != kOk)
            RaiseErrorf("Failed to lock vertex buffer! %s", D3DErrorName(result));
        auto* out = static_cast<CpuShadowVertex*>(data);
        for (int32_t i = 0; i < positions.Count(); ++i) {
            const KVector& p = positions[i];
            // This interleaving is what BuildShadowVolumeIndices counts on: position 3 lands in
            // vertices 6 and 7.
            out[2 * i] = CpuShadowVertex { p.x, p.y, p.z, 0 };
            out[2 * i + 1] = CpuShadowVertex { p.x, p.y, p.z, 1 };
        }
        if (Result result = dynVertexBuffer->Unlock(); result != kOk)
            RaiseErrorf("Failed to unlock vertex buffer! %s", D3DErrorName(result));

        BuildShadowVolumeIndices(section->indices, section->adjacency, planes, lightLocal, volume);
        // Empty when no triangle of the section faces the light.
        if (volume.IsEmpty())
            continue;
        cache.SetVertexDeclaration(declarations[kCpuShadowDeclaration]);
        cache.SetVertexShader(vertexPrograms[kCpuShadowVolumeProgram]);
        cache.SetPixelShader(nullptr);
        SetShadowConstants(light, 10.0f);
        // A volume beyond the index buffer goes in runs of whole triangles.
        for (int32_t first = 0; first < volume.Count(); first += kMaxRunIndices) {
            // The last run may be shorter but is still a multiple of three, as both the volume and
            // the run limit are.
            const int32_t run = std::min(kMaxRunIndices, volume.Count() - first);
            void* indexData = nullptr;
            if (Result result = dynIndexBuffer->Lock(0, uint32_t(run) * 2, &indexData, LOCK_DISCARD); result != kOk)
                RaiseErrorf("Failed to lock dynamic index buffer! %s", D3DErrorName(result));
            std::memcpy(indexData, volume.Data() + first, size_t(run) * 2);
            if (Result result = dynIndexBuffer->Unlock(); result != kOk)
                RaiseErrorf("Failed to unlock dynamic index buffer! %s", D3DErrorName(result));
            cache.SetStreamSource(0, dynVertexBuffer, 0, sizeof(CpuShadowVertex));
            cache.SetIndices(dynIndexBuffer);
            cache.Apply();
            // Each run names the full vertex range, because its triangles may refer to any vertex
            // of the section.
            device->GetDevice()->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, 0, uint32_t(2 * positions.Count()), 0,
                                                      uint32_t(run / 3));
        }
    }
}

// Returns the mesh's device resource with buffers requested for the given sections, or null for a
// null mesh. The request is repeated on every call, since another pose may show sections that
// earlier calls did not ask for.
KD3DSkelMeshResource* KD3DProgramRenderInterface::PrepareSkinnedSections(KSkelMesh* mesh,
                                                                         const KArray<int32_t>& sectionIds)
{
    if (!mesh)
        return nullptr;
    KD3DResource* found = device->resources.FindResource(mesh->resourceHandle);
    KD3DSkelMeshResource* resource = found ? found->AsSkelMesh() : nullptr;
    if (!resource)
        resource = new KD3DSkelMeshResource(*device, mesh->resourceHandle);
    CreateSkinnedBuffers(mesh, *resource, sectionIds);
    return resource;
}

// Draws the skinned vertex buffers with separate shadow index lists, so the bones are applied by
// the vertex program. The index lists are built once per mesh, the list of shown sections on each
// call.
void KD3DProgramRenderInterface::DrawSkinnedShadowVolumes(KSkelMeshInstance& pose, const float light[4])
{
    KSkelMesh* mesh = pose.GetGeom();
    KArray<int32_t> shown;
    const int32_t slots = std::min(pose.partVisible.Count(), pose.partSections.Count());
    // Collects the sections of visible slots; -1 means that the slot has none.
    for (int32_t slot = 0; slot < slots; ++slot)
        if (pose.partVisible[slot] && pose.partSections[slot] != -1)
            shown.Push(pose.partSections[slot]);
    KD3DSkelMeshResource* skinned = PrepareSkinnedSections(mesh, shown);
    if (!skinned)
        return;

    KD3DResource* found = device->resources.FindResource(mesh->shadowHandle);
    KD3DShadowSkinResource* resource = found ? found->AsShadowSkin() : nullptr;
    if (!resource) {
        resource = new KD3DShadowSkinResource(*device, mesh->shadowHandle);
        for (PartSlot& slot : mesh->slots)
            for (MeshSection& section : slot.parts) {
                // The memory comes raw from KMalloc, so the record is assigned its default values
                // before any word is read.
                auto* record = static_cast<KD3DSectionRecord*>(KMalloc(sizeof(KD3DSectionRecord), __FILE__, __LINE__));
                *record = KD3DSectionRecord {};
                Buffer* buffer = nullptr;
                if (!section.lowIndices.IsEmpty()) {
                    buffer = MakeShadowIndexBuffer(*device, section.lowIndices, resource);
                    record->words[0] = uint32_t(section.lowIndices.Count() / 3);
                    if (!section.faceGroups.IsEmpty()) {
                        const FaceGroup& group = section.faceGroups[0];
                        // Vertex range and sidedness are taken from the first face group alone.
                        record->words[1] = uint32_t(group.firstVertex);
                        record->words[2] = uint32_t(group.lastVertex);
                        record->words[3] = group.twoSided;
                    }
                }
                // A null buffer is pushed as well, to keep both lists in step. The draw loop below
                // uses section ids as positions in them, so ids must follow this running order:
                // with three parts in slot 0, the second part of slot 1 sits at 4.
                resource->buffers.Push(buffer);
                resource->data.Push(record);
            }
    }

    KD3DStateCache& cache = device->stateCache;
    cache.SetVertexShader(vertexPrograms[kSkinnedShadowVolumeProgram]);
    cache.SetVertexDeclaration(declarations[kSkinnedDeclaration]);
    cache.SetPixelShader(nullptr);
    SetShadowConstants(light, 5.0f);
    // Three registers per bone from c6, as many bones as the registers hold.
    SetBoneRegisters(*mesh, pose, kFirstBoneRegister);
    for (int32_t s : shown) {
        if (s < 0 || s >= skinned->vertexBuffers.Count() || s >= resource->buffers.Count())
            continue;
        Buffer* vertices = skinned->vertexBuffers[s];
        Buffer* indices = resource->buffers[s];
        // A section without low indices has a null buffer here and casts nothing.
        if (!vertices || !indices)
            continue;
        const auto& record = *static_cast<const KD3DSectionRecord*>(resource->data[s]);
        cache.SetStreamSource(0, vertices, 0, kSkinnedStride);
        cache.SetIndices(indices);
        cache.Apply();
        // Word 2 holds the last vertex, inclusive, hence the added one: a last vertex of 99 makes
        // 100 vertices. Word 0 is the triangle count.
        device->GetDevice()->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, 0, record.words[2] + 1, 0, record.words[0]);
    }
}
