/*
 * Keeps the resources that own device objects in a table and identifies them by handles of an
 * index plus a serial. A resource enters the table in its base constructor and leaves it in its
 * destructor, so a delete also empties the slot and stops the handle from matching. A successful
 * lookup stamps the time, and eviction uses that stamp to drop stale resources or the oldest one.
 * CreateWithRetry relies on the same eviction when a device call fails. Terrain buffers live in a
 * separate list, found by key and reused after release.
 */
#include "KD3DResource.h"

#include "KD3DRenderDevice.h"
#include "KEngine.h"
#include "KFatal.h"
#include "KMemory.h"

#include <algorithm>

using namespace plat::gfx;

// Indexed by EResourceCreator, so the rows must stay in the order of that enum. A depth target can
// be tried 4 + 4 = 8 times.
const KRetryCounts ResourceRetryCounts[RC_Count] = {
    { 3, 3 },   // RC_DynamicBuffer
    { 2, 2 },   // RC_FontTexture
    { 2, 2 },   // RC_PaletteTexture
    { 2, 2 },   // RC_RenderTargetTexture
    { 4, 4 },   // RC_RenderTargetDepth
    { 3, 3 },   // RC_TerrainBuffer
    { 2, 2 },   // RC_TerrainTexture
};

namespace {

template <class T>
void ReleaseAll(KArray<T*>& objects)
{
    for (int32_t i = objects.Count() - 1; i >= 0; --i)
        SafeRelease(objects[i]);
    objects.Empty();
}

void FreeAll(KArray<void*>& blocks)
{
    for (int32_t i = blocks.Count() - 1; i >= 0; --i)
        KFree(blocks[i]);
    blocks.Empty();
}

} // namespace

/// Resources

KD3DResource::KD3DResource(KD3DRenderDevice& owner, KResourceHandle& handle) : device(&owner)
{
    // Registration assigns index and serial, so it has to come before they are copied to the
    // handle.
    owner.resources.RegisterResource(*this);
    handle.index = index;
    handle.serial = serial;
}

KD3DResource::~KD3DResource()
{
    device->resources.UnregisterResource(*this);
}

// Each kind releases its device objects in reverse order of its fields.
KD3DTextureResource::~KD3DTextureResource()
{
    SafeRelease(depthSurface);
    SafeRelease(surface);
    SafeRelease(texture);
}

KD3DCubeTextureResource::~KD3DCubeTextureResource()
{
    SafeRelease(texture);
}

KD3DStaticMeshResource::~KD3DStaticMeshResource()
{
    FreeAll(data);
    ReleaseAll(indexBuffers);
    ReleaseAll(vertexBuffers);
}

KD3DShadowResource::~KD3DShadowResource()
{
    ReleaseAll(secondBuffers);
    ReleaseAll(firstBuffers);
}

KD3DShadowSkinResource::~KD3DShadowSkinResource()
{
    FreeAll(data);
    ReleaseAll(buffers);
}

KD3DSkelMeshResource::~KD3DSkelMeshResource()
{
    ReleaseAll(indexBuffers);
    ReleaseAll(vertexBuffers);
}

// Frees only the buffers of sections unused for longer than evictDelta. The arrays keep their
// length, so section numbers stay valid.
bool KD3DSkelMeshResource::Age()
{
    const float now = device->resources.Now();
    const int32_t count = std::min({ vertexBuffers.Count(), indexBuffers.Count(), sectionLastUse.Count() });
    for (int32_t i = 0; i < count; ++i) {
        if (vertexBuffers[i] && indexBuffers[i] && now - sectionLastUse[i] > device->evictDelta) {
            SafeRelease(vertexBuffers[i]);
            SafeRelease(indexBuffers[i]);
        }
    }
    return true;
}

KD3DMeshBatchResource::~KD3DMeshBatchResource()
{
    SafeRelease(secondBuffer);
    SafeRelease(firstBuffer);
}

/// The table

KD3DResourceCache::~KD3DResourceCache()
{
    // Runs in the body, while the table and free list still exist, because each deleted resource
    // calls back into UnregisterResource.
    FreeAllResources();
    FreeTerrainBuffers();
}

void KD3DResourceCache::RegisterResource(KD3DResource& resource)
{
    if (!freeList.IsEmpty()) {
        resource.index = freeList.Last();
        freeList.RemoveN(freeList.Count() - 1, 1);
        table[int32_t(resource.index)] = &resource;
    } else {
        resource.index = uint32_t(table.Count());
        table.Push(&resource);
    }
    // A reused slot gets a new serial: if slot 1 passes from serial 5 to serial 9, an old handle
    // of 1 and 5 no longer matches.
    resource.serial = ++serialCounter;
}

void KD3DResourceCache::UnregisterResource(KD3DResource& resource)
{
    if (resource.index < uint32_t(table.Count()) && table[int32_t(resource.index)] == &resource) {
        table[int32_t(resource.index)] = nullptr;
        freeList.Push(resource.index);
    }
}

float KD3DResourceCache::Now() const
{
    return TheEngine ? TheEngine->time : 0.0f;
}

int32_t KD3DResourceCache::LiveCount() const
{
    int32_t live = 0;
    for (KD3DResource* resource : table)
        live += resource != nullptr;
    return live;
}

KD3DResource* KD3DResourceCache::FindResource(const KResourceHandle& handle)
{
    if (handle.index >= uint32_t(table.Count()))
        return nullptr;
    KD3DResource* resource = table[int32_t(handle.index)];
    if (!resource || resource->serial != handle.serial)
        return nullptr;
    resource->lastUse = Now();
    return resource;
}

bool KD3DResourceCache::EvictResources(bool all)
{
    const float now = Now();
    // The sweep returns false even after deleting; only the single eviction below reports whether
    // something went.
    if (all) {
        // A deleted resource only empties its own slot, so the walk goes on.
        for (int32_t i = 0; i < table.Count(); ++i) {
            KD3DResource* resource = table[i];
            if (!resource)
                continue;
            if (now - resource->lastUse > m_device.evictDelta)
                delete resource;
            else
                resource->Age();
        }
        return false;
    }

    return EvictLeastRecentlyUsed(nullptr);
}

bool KD3DResourceCache::EvictLeastRecentlyUsed(const KD3DResource* spare)
{
    const float now = Now();
    KD3DResource* oldest = nullptr;
    // The comparison is strict, so a tie keeps the lower index.
    for (KD3DResource* resource : table)
        if (resource && resource != spare && (!oldest || now - resource->lastUse > now - oldest->lastUse))
            oldest = resource;
    if (!oldest)
        return false;
    delete oldest;
    return true;
}

void KD3DResourceCache::FreeAllResources()
{
    for (int32_t i = 0; i < table.Count(); ++i)
        delete table[i];
    // Each delete pushed its index to the free list, so that list is emptied too; a leftover index
    // would point past the end of the table. serialCounter runs on, so older handles stay invalid.
    table.Empty();
    freeList.Empty();
}

// Evicts managed resources between the first attempts, and only then deletes whole resources, at
// most one per attempt. The last failed result goes back to the caller, but a failed managed
// eviction is fatal.
Result KD3DResourceCache::CreateWithRetry(EResourceCreator creator, const std::function<Result()>& create,
                                         const KD3DResource* filling)
{
    const KRetryCounts& counts = ResourceRetryCounts[creator];
    Result result = kErrInvalidCall;
    for (int32_t attempt = 0; attempt < counts.managed; ++attempt) {
        result = create();
        if (result == kOk)
            return result;
        Device* graphics = m_device.GetDevice();
        if (!graphics || graphics->EvictManagedResources() != kOk)
            FatalError("EvictManagedResources failed.");
    }
    for (int32_t attempt = 0; attempt < counts.leastRecentlyUsed; ++attempt) {
        EvictLeastRecentlyUsed(filling);
        result = create();
        if (result == kOk)
            return result;
    }
    return result;
}

/// Terrain buffers

KD3DTerrainBuffer* KD3DResourceCache::AcquireTerrainBuffer(int32_t key)
{
    // The whole list is searched before a free entry is taken, because a later entry may already
    // hold the key. A reused entry keeps the device objects it has.
    KD3DTerrainBuffer* free = nullptr;
    for (KD3DTerrainBuffer* entry : terrainBuffers) {
        if (entry->isFree)
            free = entry;
        else if (entry->key == key)
            return entry;
    }
    if (!free) {
        free = new KD3DTerrainBuffer;
        terrainBuffers.Push(free);
    }
    free->key = key;
    free->isFree = false;
    free->inUse = false;
    return free;
}

// Only marks the entry free; its device objects stay for the next AcquireTerrainBuffer that picks
// it.
void KD3DResourceCache::ReleaseTerrainBuffer(int32_t key)
{
    for (KD3DTerrainBuffer* entry : terrainBuffers) {
        if (!entry->isFree && entry->key == key) {
            entry->key = -1;
            entry->isFree = true;
            entry->inUse = false;
        }
    }
}

void KD3DResourceCache::FreeTerrainBuffers()
{
    for (KD3DTerrainBuffer* entry : terrainBuffers) {
        SafeRelease(entry->vertexBuffer);
        SafeRelease(entry->texture);
        ReleaseAll(entry->textures);
        delete entry;
    }
    terrainBuffers.Empty();
    for (KD3DTerrainLod& lod : terrainLods)
        SafeRelease(lod.indexBuffer);
    terrainLods.Empty();
    terrainLodCells = -1;
}
