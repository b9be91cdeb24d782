#pragma once
// The device resource cache. Engine objects that need device data (textures,
// meshes, terrain, shadow volumes) hold only a KResourceHandle; the render
// device keeps one table of KD3DResource objects, each owning the device
// objects made for one engine object. Drawing code looks the handle up and,
// when it finds nothing (never made, evicted, or stale), makes the resource
// again from the engine object's data.
//
// Every lookup stamps the resource with the engine time. The device's tick
// runs a periodic pass that frees what was not looked up for `evictDelta`
// seconds, and every failed creation of a device buffer or texture frees the
// least recently used resource and tries again (CreateWithRetry): that is
// the only bound on video memory.
//
// Slots are reused last-in first-out, but serials never: a handle kept
// across an eviction or a reset finds nothing rather than another object's
// data. The drawing interface frees every resource when it goes, so each is
// made again on its first use after a device reset.
//
// Main thread only.

#include "KArray.h"
#include "KResourceHandle.h"

#include "gfx/GfxObjects.h"

#include <cstdint>
#include <functional>

class KD3DRenderDevice;
class KD3DTextureResource;
class KD3DCubeTextureResource;
class KD3DStaticMeshResource;
class KD3DShadowResource;
class KD3DShadowSkinResource;
class KD3DSkelMeshResource;
class KD3DMeshBatchResource;

// Base of every kind. Making one registers it and writes its handle into the
// engine object's; deleting one frees its slot.
class KD3DResource {
public:
    KD3DResource(KD3DRenderDevice& device, KResourceHandle& handle);
    KD3DResource(const KD3DResource&) = delete;
    KD3DResource& operator=(const KD3DResource&) = delete;
    virtual ~KD3DResource();

    /// \name Kind queries: the resource itself when it is of that kind
    virtual KD3DTextureResource* AsTexture() { return nullptr; }
    virtual KD3DCubeTextureResource* AsCubeTexture() { return nullptr; }
    virtual KD3DStaticMeshResource* AsStaticMesh() { return nullptr; }
    virtual KD3DShadowResource* AsShadow() { return nullptr; }
    virtual KD3DShadowSkinResource* AsShadowSkin() { return nullptr; }
    // No kind answers this one; it keeps its place in the list.
    virtual KD3DResource* AsUnusedKind() { return nullptr; }
    virtual KD3DSkelMeshResource* AsSkelMesh() { return nullptr; }
    virtual KD3DMeshBatchResource* AsMeshBatch() { return nullptr; }

    // Run by the periodic pass on every resource it keeps; true.
    virtual bool Age() { return true; }

    KD3DRenderDevice* device;
    void* owner { nullptr };
    // Engine time of the last lookup; 0 until the first.
    float lastUse { 0 };
    uint32_t index { 0 };
    uint32_t serial { 0 };
    uint32_t reserved { 0 };
};

// A texture, or a render target with its level-0 surface and an optional
// depth surface of its own.
class KD3DTextureResource final : public KD3DResource {
public:
    using KD3DResource::KD3DResource;
    ~KD3DTextureResource() override;
    KD3DTextureResource* AsTexture() override { return this; }

    plat::gfx::Texture* texture { nullptr };
    plat::gfx::Surface* surface { nullptr };
    plat::gfx::Surface* depthSurface { nullptr };
};

class KD3DCubeTextureResource final : public KD3DResource {
public:
    using KD3DResource::KD3DResource;
    ~KD3DCubeTextureResource() override;
    KD3DCubeTextureResource* AsCubeTexture() override { return this; }

    plat::gfx::Texture* texture { nullptr };
};

class KD3DStaticMeshResource final : public KD3DResource {
public:
    using KD3DResource::KD3DResource;
    ~KD3DStaticMeshResource() override;
    KD3DStaticMeshResource* AsStaticMesh() override { return this; }

    KArray<plat::gfx::Buffer*> vertexBuffers;
    KArray<plat::gfx::Buffer*> indexBuffers;
    // Plain data the mesh drawing keeps with the buffers (freed with KFree).
    KArray<void*> data;
};

class KD3DShadowResource final : public KD3DResource {
public:
    using KD3DResource::KD3DResource;
    ~KD3DShadowResource() override;
    KD3DShadowResource* AsShadow() override { return this; }

    KArray<plat::gfx::Buffer*> firstBuffers;
    KArray<plat::gfx::Buffer*> secondBuffers;
};

class KD3DShadowSkinResource final : public KD3DResource {
public:
    using KD3DResource::KD3DResource;
    ~KD3DShadowSkinResource() override;
    KD3DShadowSkinResource* AsShadowSkin() override { return this; }

    // Entries may be null.
    KArray<plat::gfx::Buffer*> buffers;
    KArray<void*> data;
};

// One 16-byte record per section, kept by the skeletal drawing.
struct KD3DSectionRecord {
    uint32_t words[4];
};

class KD3DSkelMeshResource final : public KD3DResource {
public:
    using KD3DResource::KD3DResource;
    ~KD3DSkelMeshResource() override;
    KD3DSkelMeshResource* AsSkelMesh() override { return this; }
    // Frees the buffers of every section not used for `evictDelta` seconds;
    // the skeletal drawing makes them again on demand.
    bool Age() override;

    // Per section; entries may be null.
    KArray<plat::gfx::Buffer*> vertexBuffers;
    KArray<plat::gfx::Buffer*> indexBuffers;
    KArray<KD3DSectionRecord> sections;
    KArray<float> sectionLastUse;
};

class KD3DMeshBatchResource final : public KD3DResource {
public:
    using KD3DResource::KD3DResource;
    ~KD3DMeshBatchResource() override;
    KD3DMeshBatchResource* AsMeshBatch() override { return this; }

    plat::gfx::Buffer* firstBuffer { nullptr };
    plat::gfx::Buffer* secondBuffer { nullptr };
    // The grid the buffers were made for (the sky's segments and rings).
    int32_t columns { 0 };
    int32_t rows { 0 };
};

// The device data of one terrain sector, pooled by sector key outside the
// table: a released entry keeps its device objects for the next sector.
// NOTE: -1 is a real sector key (the sector at x -1, y 0), so a free entry
// is told by isFree, never by its key.
struct KD3DTerrainBuffer {
    // Filled from the tile since it was acquired.
    bool inUse { false };
    // The key of the sector; -1 while free.
    int32_t key { -1 };
    plat::gfx::Buffer* vertexBuffer { nullptr };
    // The four layer weights of each vertex in one texel.
    plat::gfx::Texture* texture { nullptr };
    // One weight texture per layer, for the fixed-function drawing.
    KArray<plat::gfx::Texture*> textures;
    bool isFree { true };
};

// One level of detail of the shared terrain index list.
struct KD3DTerrainLod {
    int32_t triangleCount { 0 };
    plat::gfx::Buffer* indexBuffer { nullptr };
    // False when the triangles could not be written (too many for the
    // list's limit); such a level is not drawn.
    bool written { false };
};

// The creators that make device objects through CreateWithRetry, each with
// its own counts of attempts.
enum EResourceCreator {
    RC_DynamicBuffer,
    RC_FontTexture,
    RC_PaletteTexture,
    RC_RenderTargetTexture,
    RC_RenderTargetDepth,
    RC_MeshBuffer,
    RC_TerrainTexture,
    RC_Count,
};

struct KRetryCounts {
    // Attempts each followed, on failure, by the device's managed eviction.
    int32_t managed;
    // Further attempts, each preceded by evicting the least recently used.
    int32_t leastRecentlyUsed;
};

// The counts of each creator, by EResourceCreator.
extern const KRetryCounts ResourceRetryCounts[RC_Count];

class KD3DResourceCache {
public:
    explicit KD3DResourceCache(KD3DRenderDevice& owner) : m_device(owner) { }
    KD3DResourceCache(const KD3DResourceCache&) = delete;
    ~KD3DResourceCache();

    /// \name Lookups
    // Null when the slot is out of range, empty, or holds another serial;
    // otherwise stamps the resource with the engine time.
    KD3DResource* FindResource(const KResourceHandle& handle);

    /// \name Eviction
    // all: the periodic pass (frees what was not looked up for `evictDelta`,
    // ages the rest; false). Otherwise frees the least recently used
    // resource (lowest index on equal ages); false when there is none.
    bool EvictResources(bool all);
    // Deletes every resource; the serial counter goes on.
    void FreeAllResources();

    // Runs `create` until it answers kOk: first after each failure the
    // device's managed eviction (fatal "EvictManagedResources failed." when
    // that fails), then with a least-recently-used eviction before each
    // further attempt. Answers the last result; the caller reports failure.
    // NOTE: `filling`, the resource the new object is made for, is never the
    // one evicted: a new resource is the oldest of all (its last use is 0),
    // and freeing it would leave the caller writing into a deleted object.
    [[nodiscard]] plat::gfx::Result CreateWithRetry(EResourceCreator creator,
                                                    const std::function<plat::gfx::Result()>& create,
                                                    const KD3DResource* filling = nullptr);

    /// \name Terrain buffer pool
    // The entry of the key, else the last free one (taking the key, not
    // filled), else a new empty one.
    KD3DTerrainBuffer* AcquireTerrainBuffer(int32_t key);
    // Frees the key's entry for reuse; its device objects stay.
    void ReleaseTerrainBuffer(int32_t key);
    // Deletes every entry with its device objects, and the shared terrain
    // index buffers.
    void FreeTerrainBuffers();

    /// \name For the resources
    void RegisterResource(KD3DResource& resource);
    void UnregisterResource(KD3DResource& resource);
    // The engine time (0 without an engine).
    float Now() const;
    KD3DRenderDevice& Owner() const { return m_device; }

    /// \name What tests and the device read
    int32_t SlotCount() const { return table.Count(); }
    int32_t LiveCount() const;

    KArray<KD3DResource*> table;
    KArray<uint32_t> freeList;
    uint32_t serialCounter { 0 };
    KArray<KD3DTerrainBuffer*> terrainBuffers;
    // The terrain drawing's shared index list, one entry per level of
    // detail, and the cells per tile side it was built for (-1: unbuilt).
    KArray<KD3DTerrainLod> terrainLods;
    int32_t terrainLodCells { -1 };

private:
    bool EvictLeastRecentlyUsed(const KD3DResource* spare);

    KD3DRenderDevice& m_device;
};
