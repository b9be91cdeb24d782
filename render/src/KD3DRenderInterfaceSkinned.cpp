// Skeletal meshes: the 88-byte section buffers skinned by the vertex
// programs, the program-level draw with its bone registers, and the fixed
// level's draw that skins on the processor and streams each section through
// the dynamic buffers.

#include "KD3DFixedRenderInterface.h"
#include "KD3DProgramRenderInterface.h"

#include "KClient.h"
#include "KD3DErrors.h"
#include "KD3DRenderDevice.h"
#include "KD3DResource.h"
#include "KEngine.h"
#include "KFatal.h"
#include "KLog.h"
#include "KMaterial.h"
#include "KSkelMesh.h"
#include "KSkelMeshInstance.h"
#include "KSkinPart.h"
#include "KTexture.h"

#include "KD3DMeshInternal.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace plat::gfx;

namespace {

// Twenty-two floats: position 3, normal 3, uv 2, tangent 3, binormal 3, weights 4 and bone indices
// 4, at 4 bytes each. The writes in CreateSkinnedBuffers must add up to this stride.
constexpr uint32_t kSkinnedVertex = 88;
// Eight floats: position 3, normal 3 and uv 2.
constexpr uint32_t kFixedVertex = 32;
// Vertex registers of the programs, and the lowest register the bones start
// at (the Phong programs').
constexpr int32_t kVertexRegisters = 256;
// At three registers a bone, a start at 15 leaves room for 80 bones: 15 + 3 * 80 is 255, which
// fits in 256, while 81 bones give 258 and send the draw to the processor.
constexpr int32_t kHighestBoneBase = 15;

// The slot shows a section.
bool SlotVisible(const KSkelMeshInstance& instance, int32_t slot)
{
    // A section id of -1 marks an empty slot. The visibility list may be shorter than the section
    // list, and a slot past its end counts as hidden. The caller keeps the slot itself inside
    // partSections.
    return instance.partSections[slot] != -1 && slot < instance.partVisible.Count() && instance.partVisible[slot];
}

// The section of the slot with that id; null when the slot has none.
MeshSection* SlotSection(KSkelMesh& mesh, int32_t slot, int32_t id)
{
    if (slot < 0 || slot >= mesh.slots.Count())
        return nullptr;
    // Where an id occurs twice in the slot, the first part wins.
    for (MeshSection& part : mesh.slots[slot].parts)
        if (part.sectionId == id)
            return &part;
    return nullptr;
}

// Looks through the whole mesh by id, since a section's id need not be its place in the list. Null
// entries are skipped and the first match wins.
MeshSection* SectionById(KSkelMesh& mesh, int32_t id)
{
    for (MeshSection* section : mesh.sections)
        if (section && section->sectionId == id)
            return section;
    return nullptr;
}

// The draw record of a section: its first face group; false without one.
bool RecordOf(const MeshSection& section, KD3DMeshSection& out)
{
    if (section.faceGroups.IsEmpty())
        return false;
    const FaceGroup& group = section.faceGroups[0];
    // Filled by position, so the order here must follow the members of KD3DMeshSection: triangle
    // count, lowest vertex, highest vertex, two-sided flag.
    out = KD3DMeshSection { group.faceCount, group.firstVertex, group.lastVertex, group.twoSided };
    return true;
}

// Copies the floats and moves the caller's own pointer past them, so a run of calls writes a
// packed vertex. The value must hold at least that many floats in a row.
void Put(float*& out, const void* value, int32_t floats)
{
    std::memcpy(out, value, size_t(floats) * 4);
    out += floats;
}

// The shared list of the sections a draw shows.
KArray<int32_t>& SectionList()
{
    // The same list is handed out every time, still holding the ids of the draw before, so a user
    // must empty it first and be done with it before another draw fills it.
    static KArray<int32_t> list;
    return list;
}

} // namespace

// Makes the buffers that the listed sections still lack. The four lists of the resource run in
// parallel and are indexed by section id. The result is true even when sections were passed over,
// so a draw has to test the buffers of each id for null instead of relying on it.
bool KD3DRenderInterface::CreateSkinnedBuffers(KSkelMesh* mesh, KD3DSkelMeshResource& resource,
                                               const KArray<int32_t>& sections)
{
    // First use of this resource: the lists get one entry per mesh section, with null buffers,
    // because the null tests further down decide what still has to be made.
    if (resource.vertexBuffers.IsEmpty()) {
        const int32_t count = mesh->sections.Count();
        resource.vertexBuffers.Resize(count);
        resource.indexBuffers.Resize(count);
        resource.sections.Resize(count);
        resource.sectionLastUse.Resize(count);
        std::fill(resource.vertexBuffers.begin(), resource.vertexBuffers.end(), nullptr);
        std::fill(resource.indexBuffers.begin(), resource.indexBuffers.end(), nullptr);
        std::fill(resource.sections.begin(), resource.sections.end(), KD3DSectionRecord {});
        std::fill(resource.sectionLastUse.begin(), resource.sectionLastUse.end(), 0.0f);
    }
    const float now = device->resources.Now();
    for (int32_t k : sections) {
        MeshSection* section = SectionById(*mesh, k);
        KD3DMeshSection record;
        // A section that cannot be drawn is passed over before any buffer is made for it. RecordOf
        // fills the record only when it succeeds, so past this test the record is valid.
        if (k < 0 || !section || !RecordOf(*section, record) || section->positions.IsEmpty()
            || section->indices.IsEmpty())
            continue;
        // NOTE: ids beyond the section count grow the lists instead of
        // writing past them.
        while (resource.vertexBuffers.Count() <= k) {
            // All four lists grow together, or one id would reach past the end of a shorter one.
            // With 5 entries and id 7 this runs three times and adds 5, 6 and 7.
            resource.vertexBuffers.Push(nullptr);
            resource.indexBuffers.Push(nullptr);
            resource.sections.Push(KD3DSectionRecord {});
            resource.sectionLastUse.Push(0.0f);
        }
        // A section that is already built only has its time of last use renewed; its vertices are
        // in the reference pose and do not change with the animation.
        if (resource.vertexBuffers[k] && resource.indexBuffers[k]) {
            resource.sectionLastUse[k] = now;
            continue;
        }
        // Half a pair may be left over here. Both are released so that the new vertices and
        // indices come from the same section data.
        SafeRelease(resource.vertexBuffers[k]);
        SafeRelease(resource.indexBuffers[k]);

        const int32_t vertexCount = section->positions.Count();
        Buffer* vertices = CreateMeshBuffer(*device, resource, false, uint32_t(vertexCount) * kSkinnedVertex);
        auto* out = static_cast<float*>(LockMeshBuffer(*vertices, false));
        for (int32_t i = 0; i < vertexCount; ++i) {
            // The position list sets the vertex count, so it is indexed directly. The other lists
            // are read through At, as nothing here checks that they are as long.
            const KVector position = section->positions[i];
            const KVector normal = At(section->normals, i);
            const KVector2 uv = At(section->uvs, i);
            const KVector tangent = At(section->tangents, i);
            const KVector binormal = At(section->binormals, i);
            const KVector4 weights = At(section->weights, i);
            const KVector4 bones = At(section->boneIndices, i);
            // The file counts bones from 1 with 0 for none; the programs
            // take the bone itself, -1 for none.
            const KVector4 indices { bones.x - 1, bones.y - 1, bones.z - 1, bones.w - 1 };
            // This order is the vertex layout: position at byte 0, normal at 12, uv at 24, tangent
            // at 32, binormal at 44, weights at 56 and bone indices at 72. The indices go in as
            // floats, so file bones (3, 1, 0, 0) arrive as (2, 0, -1, -1).
            Put(out, &position, 3);
            Put(out, &normal, 3);
            Put(out, &uv, 2);
            Put(out, &tangent, 3);
            Put(out, &binormal, 3);
            Put(out, &weights, 4);
            Put(out, &indices, 4);
        }
        UnlockMeshBuffer(*vertices, false);
        resource.vertexBuffers[k] = vertices;

        const int32_t indexCount = section->indices.Count();
        // Indices are 16-bit and copied unchanged, so they must count from the first vertex of
        // this section, not of the mesh.
        Buffer* indices = CreateMeshBuffer(*device, resource, true, uint32_t(indexCount) * 2);
        std::memcpy(LockMeshBuffer(*indices, true), section->indices.Data(), size_t(indexCount) * 2);
        UnlockMeshBuffer(*indices, true);
        resource.indexBuffers[k] = indices;

        // The record is stored as raw bytes and copied back the same way by the draws. Equal sizes
        // keep the copy from running over or leaving part of the record unset.
        static_assert(sizeof(KD3DSectionRecord) == sizeof(KD3DMeshSection));
        std::memcpy(&resource.sections[k], &record, sizeof record);
        resource.sectionLastUse[k] = now;
    }
    return true;
}

/// Program level

void KD3DProgramRenderInterface::DrawSkeletalMesh(KSkelMesh* mesh, KSkelMeshInstance* instance,
                                                  const KArray<KMaterial*>* skins, const KSceneLightList& lights,
                                                  uint8_t flag)
{
    if (!mesh || !instance || mesh->fileLost)
        return;
    KClient* client = device->client;
    // NOTE: a skeleton whose bone rows would run past the vertex registers
    // is skinned on the processor.
    const bool bonesFit = kHighestBoneBase + 3 * mesh->_skel.Count() <= kVertexRegisters;
    if (device->vsVersion < 2.0f || device->psVersion < 2.0f || !client || !client->rendSetting.pSkelMesh
        || !bonesFit) {
        drawSkelMesh(mesh, instance, skins, lights, 1);
        return;
    }

    // The first pass collects the visible sections and checks every texture before anything is
    // drawn. If one is refused the method returns, so the mesh does not appear with some of its
    // sections missing for that reason.
    KArray<int32_t>& list = SectionList();
    list.Empty();
    const int32_t slots = instance->partSections.Count();
    for (int32_t i = 0; i < slots; ++i) {
        if (!SlotVisible(*instance, i))
            continue;
        // The id is added before the material is looked at, so a slot without a material still
        // gets its buffers. Two slots with the same section add it twice.
        list.Push(instance->partSections[i]);
        KMaterial* material = SectionMaterial(mesh, skins, i);
        if (!material)
            continue;
        // The shared material keeps what it is given here.
        if (!material->diffuse && TheEngine)
            material->diffuse = TheEngine->defWhiteTex;
        // MaterialTexture needs somewhere to put its result, but this pass uses only whether it
        // succeeded.
        Texture* texture = nullptr;
        if (!MaterialTexture(material->diffuse, true, texture))
            return;
        // A Phong material brings five more maps that must be ready; for the other kinds only the
        // diffuse texture is tested here.
        if (auto* phong = Cast<KPhongShader>(material)) {
            if (!phong->bump && TheEngine)
                phong->bump = TheEngine->defNormal;
            for (KTexture* used : { phong->bump, phong->selfIllum, phong->Mask, phong->blend, phong->reflection })
                if (!MaterialTexture(used, true, texture))
                    return;
        }
    }

    KD3DSkelMeshResource* resource = PrepareSkinnedSections(mesh, list);

    KD3DStateCache& cache = device->stateCache;
    // The second pass repeats the visibility test and the choice of material, so it meets the same
    // slots as the first.
    for (int32_t i = 0; i < slots; ++i) {
        if (!SlotVisible(*instance, i))
            continue;
        const int32_t k = instance->partSections[i];
        // A section that was passed over when the buffers were made has null entries, or none at
        // all if its id lies past the lists.
        if (k < 0 || k >= resource->vertexBuffers.Count() || !resource->vertexBuffers[k]
            || !resource->indexBuffers[k])
            continue;
        cache.SetStreamSource(0, resource->vertexBuffers[k], 0, kSkinnedVertex);
        cache.SetIndices(resource->indexBuffers[k]);
        KMaterial* material = SectionMaterial(mesh, skins, i);
        if (!material)
            continue;
        if (!material->diffuse && TheEngine)
            material->diffuse = TheEngine->defWhiteTex;
        KD3DMeshSection section;
        std::memcpy(&section, &resource->sections[k], sizeof section);
        // Each section has an index buffer of its own, so its faces start at index 0.
        int32_t start = 0;
        if (auto* phong = Cast<KPhongShader>(material))
            DrawPhongSkinned(mesh, instance, section, phong, lights, start, flag);
        else if (auto* fur = Cast<KFurShader>(material))
            DrawFurSkinned(mesh, instance, section, fur, lights, start);
        else if (auto* sub = Cast<KSubShader>(material))
            DrawSubSkinned(mesh, instance, section, sub, lights, start);
        else if (auto* anis = Cast<KAnisShader>(material))
            DrawAnisSkinned(mesh, instance, section, anis, lights, start);
        else if (auto* effect = Cast<KGeomEffectShader>(material))
            DrawGeomEffectSkinned(mesh, instance, section, effect, lights, start);
    }
    SetCullMode(state.cullMode);
}

/// Fixed level

void KD3DFixedRenderInterface::DrawSkeletalMesh(KSkelMesh* mesh, KSkelMeshInstance* instance,
                                                const KArray<KMaterial*>* skins, const KSceneLightList& lights,
                                                uint8_t flag)
{
    drawSkelMesh(mesh, instance, skins, lights, flag);
}

// Skins and draws one section at a time: the posed positions and normals come from the slot's
// KSkinPart, are written with the uvs into the dynamic vertex buffer, and are drawn before the
// next section takes over the same buffers. The flag has no effect.
void KD3DFixedRenderInterface::drawSkelMesh(KSkelMesh* mesh, KSkelMeshInstance* instance,
                                            const KArray<KMaterial*>* skins, const KSceneLightList& lights,
                                            uint8_t flag)
{
    if (!mesh || !instance || mesh->fileLost)
        return;
    KD3DStateCache& cache = device->stateCache;
    Device* graphics = device->GetDevice();
    cache.SetVertexShader(nullptr);
    cache.SetPixelShader(nullptr);
    cache.SetVertexDeclaration(declarations[4]);
    SetFixedFunctionLights(lights);
    // Stage 0 multiplies the lit vertex colour by the diffuse texture.
    cache.SetTextureStageState(0, KD3DStateCache::CTS_ColorArg1, TA_DIFFUSE);
    cache.SetTextureStageState(0, KD3DStateCache::CTS_ColorArg2, TA_TEXTURE);
    cache.SetTextureStageState(0, KD3DStateCache::CTS_ColorOp, TOP_MODULATE);
    cache.SetRenderState(KD3DStateCache::CRS_FillMode, FILL_SOLID);

    const int32_t stamp = TheEngine ? TheEngine->frameCount : 0;
    // A slot needs both a section id and a skin part, so the shorter list sets the limit.
    const int32_t slots = std::min(instance->partSections.Count(), instance->skinParts.Count());
    for (int32_t i = 0; i < slots; ++i) {
        if (!SlotVisible(*instance, i))
            continue;
        const MeshSection* section = SlotSection(*mesh, i, instance->partSections[i]);
        KD3DMeshSection record;
        if (!section || !RecordOf(*section, record))
            continue;
        KMaterial* material = SectionMaterial(mesh, skins, i);
        // The default material stands in for a missing one and for one without a diffuse texture.
        // The mesh's own material is left unchanged, unlike in the program-level draw.
        if ((!material || !material->diffuse) && TheEngine)
            material = TheEngine->defMtl;
        Texture* texture = nullptr;
        // Leaves the loop, not the method, so the cull mode is still put back at the end. Sections
        // drawn before this one stay drawn.
        if (!MaterialTexture(material ? material->diffuse : nullptr, true, texture))
            break;
        cache.SetTexture(0, texture);

        const int32_t vertexCount = section->positions.Count();
        const int32_t indexCount = section->indices.Count();
        // Empty lists must not reach the locks below: Direct3D 9 takes a lock size of 0 as the
        // whole buffer.
        if (vertexCount == 0 || indexCount == 0
            || !MeshSectionFits(record, 0, indexCount))
            continue;
        // NOTE: a section beyond the dynamic buffers cannot go in one draw;
        // it is left out rather than written past them.
        if (uint64_t(vertexCount) * kFixedVertex > kDynVertexBytes || uint64_t(indexCount) * 2 > kDynIndexBytes) {
            // The sizes above are worked out in 64 bits, so a huge count cannot wrap round and
            // pass the test.
            LogLine("drawSkelMesh: section %d of %s is too large to draw (%d vertices, %d indices)",
                    section->sectionId, mesh->name.Text(), vertexCount, indexCount);
            continue;
        }

        KSkinPart* part = instance->GetSkinPart(i);
        const KArray<KVector>& positions = part->SkinPositions(*section, stamp);
        const KArray<KVector>& normals = part->SkinNormals(*section, stamp);
        void* data = nullptr;
        // Discarding hands out fresh memory, so the draw of the section before, which may still be
        // waiting on the device, keeps its vertices and the processor need not wait for it.
        if (Result result = dynVertexBuffer->Lock(0, uint32_t(vertexCount) * kFixedVertex, &data, LOCK_DISCARD);
            result != kOk)
            RaiseErrorf("drawSkelMesh Failed to lock dynamic vertex buffer! %s", D3DErrorName(result));
        auto* out = static_cast<float*>(data);
        for (int32_t v = 0; v < vertexCount; ++v) {
            // A part not skinned yet (stamp 0) has nothing cached: the
            // reference pose stands in.
            const KVector position = v < positions.Count() ? positions[v] : section->positions[v];
            const KVector normal = v < normals.Count() ? normals[v] : At(section->normals, v);
            const KVector2 uv = At(section->uvs, v);
            Put(out, &position, 3);
            Put(out, &normal, 3);
            Put(out, &uv, 2);
        }
        if (Result result = dynVertexBuffer->Unlock(); result != kOk)
            RaiseErrorf("drawSkelMesh Failed to unlock dynamic vertex buffer! %s", D3DErrorName(result));

        if (Result result = dynIndexBuffer->Lock(0, uint32_t(indexCount) * 2, &data, LOCK_DISCARD); result != kOk)
            RaiseErrorf("drawSkelMesh Failed to lock dynamic index buffer! %s", D3DErrorName(result));
        std::memcpy(data, section->indices.Data(), size_t(indexCount) * 2);
        if (Result result = dynIndexBuffer->Unlock(); result != kOk)
            RaiseErrorf("drawSkelMesh Failed to unlock dynamic index buffer! %s", D3DErrorName(result));

        cache.SetStreamSource(0, dynVertexBuffer, 0, kFixedVertex);
        cache.SetIndices(dynIndexBuffer);
        // The cull mode follows the section's two-sided flag, which is why it is reset after the
        // loop.
        SetSectionCull(record.twoSided != 0);
        DrawMeshSection(record, 0);
    }
    (void)graphics;
    (void)flag;
    SetCullMode(state.cullMode);
}

// Uploads the skinning matrices from register first on. The count is the smallest of the
// skeleton's bones, the matrices at hand and the room left: from register 15 that room is (256 -
// 15) / 3, or 80 bones. Bones past it are left out, and vertices bound to them find no matrix of
// this pose there.
void KD3DRenderInterface::SetBoneRegisters(const KSkelMesh& mesh, const KSkelMeshInstance& pose, int32_t first)
{
    const int32_t count = std::min({ mesh._skel.Count(), pose.skinMatrices.Count(), (kVertexRegisters - first) / 3 });
    if (count <= 0)
        return;
    std::vector<float> rows(size_t(count) * 12);
    for (int32_t i = 0; i < count; ++i) {
        const KMatrix& m = pose.skinMatrices[i];
        // Rows and columns are swapped. The engine multiplies row vectors and keeps the
        // translation in M[3], so each register takes one column with the translation in w; the x
        // translation of bone i lands at i * 12 + 3. The fourth column is not sent.
        for (int32_t r = 0; r < 3; ++r)
            for (int32_t c = 0; c < 4; ++c)
                rows[size_t(i) * 12 + size_t(r) * 4 + size_t(c)] = m.M[c][r];
    }
    // The count is in registers of four floats, three a bone: with first 15, bone 2 sits in
    // registers 21 to 23.
    device->stateCache.SetVertexShaderConstants(uint32_t(first), rows.data(), uint32_t(count) * 3);
}
