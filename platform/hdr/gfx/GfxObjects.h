#pragma once
// The objects a graphics device makes: surfaces, textures, vertex and index
// buffers, vertex layouts and programs. Every object is reference counted:
// it is made with one reference and freed when Release drops the last one.
// An object keeps the device's shared bookkeeping alive, so objects and
// their device may be released in any order.
//
// Every object keeps its contents in memory (the null device has nothing
// else; a hardware backing uploads from it on unlock). Locks hand out a
// pointer into that memory; nested locks and stray unlocks answer
// kErrInvalidCall. Texture rows are padded beyond their bytes, so a copy
// that ignores the pitch shows.

#include "gfx/GfxTypes.h"

#include <memory>
#include <string>
#include <vector>

namespace plat::gfx {

class DeviceCore;

// What a backing keeps for one object (its hardware names); it is freed
// with the object, so a backing never tracks object lifetimes itself.
class BackingData {
public:
    virtual ~BackingData() = default;
};

class Object {
public:
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    uint32_t AddRef() { return ++m_references; }
    // Frees the object when the count reaches 0; returns the new count.
    uint32_t Release();
    uint32_t References() const { return m_references; }

    // Set and read by the device's backing only; null on the null device.
    std::unique_ptr<BackingData> backingData;

protected:
    Object() = default;
    virtual ~Object() = default;
    // The last reference is going; the object is still whole.
    virtual void Destroying() { }

private:
    uint32_t m_references { 1 };
};

// What a resource is, for journals and the reset rule's list of survivors.
enum class ResourceKind { Surface, Texture, CubeTexture, VertexBuffer, IndexBuffer, BackBuffer, DepthSurface };
constexpr int kResourceKinds = 7;

// The memory of one surface or texture level.
struct LevelMemory {
    uint32_t width { 0 };
    uint32_t height { 0 };
    int32_t pitch { 0 };
    uint32_t rows { 0 };        // rows of texels, or of 4x4 blocks
    std::vector<uint8_t> bytes;
    bool locked { false };
};

// A resource that lives in a pool of a device.
class Resource : public Object {
public:
    ResourceKind Kind() const { return m_kind; }
    uint32_t Pool() const { return m_pool; }
    uint32_t Usage() const { return m_usage; }
    // Bytes counted against the device's memory.
    uint32_t Bytes() const { return m_bytes; }
    // Kind, size and format, as the journal names the resource.
    virtual std::string Describe() const = 0;

protected:
    Resource(std::shared_ptr<DeviceCore> core, ResourceKind kind, uint32_t pool, uint32_t usage, uint32_t bytes);
    ~Resource() override;
    void Destroying() override;

    std::shared_ptr<DeviceCore> m_core;

private:
    ResourceKind m_kind;
    uint32_t m_pool;
    uint32_t m_usage;
    uint32_t m_bytes;
};

class Texture;

// A surface of its own (back buffer, depth surface, render target) or one
// level of a texture, which the surface then keeps alive.
class Surface final : public Resource {
public:
    const SurfaceDesc& Desc() const { return m_desc; }
    // A null rectangle locks the whole surface.
    [[nodiscard]] Result LockRect(LockedRect& locked, const Rect* rect, uint32_t flags);
    [[nodiscard]] Result UnlockRect();
    std::string Describe() const override;

    /// \name For backings and writers
    LevelMemory& Memory() { return *m_memory; }
    const LevelMemory& Memory() const { return *m_memory; }

    // The texture whose level this surface is, or null; its level index
    // counts the levels of all faces.
    Texture* OwnerTexture() const { return m_texture; }
    uint32_t LevelIndex() const { return m_level; }

    static Surface* Make(std::shared_ptr<DeviceCore> core, ResourceKind kind, const SurfaceDesc& desc,
                         bool lockable);
    // `index` counts the levels of all faces: face × levels + level.
    static Surface* OfLevel(Texture* texture, uint32_t index);

private:
    Surface(std::shared_ptr<DeviceCore> core, ResourceKind kind, const SurfaceDesc& desc, uint32_t bytes);
    ~Surface() override;
    // A texture level's surface is a view: the texture itself is released.
    void Destroying() override
    {
        if (!m_texture)
            Resource::Destroying();
    }

    SurfaceDesc m_desc;
    LevelMemory m_own;
    LevelMemory* m_memory { &m_own };
    Texture* m_texture { nullptr };
    uint32_t m_level { 0 };
    bool m_lockable { false };
};

// A 2D texture, or a cube texture of six faces (made empty: filled by
// drawing into its faces). The level operations address face 0.
class Texture final : public Resource {
public:
    uint32_t LevelCount() const { return m_levelCount; }
    bool IsCube() const { return m_faces == 6; }
    uint32_t Format() const { return m_format; }
    [[nodiscard]] Result GetLevelDesc(uint32_t level, SurfaceDesc& desc) const;
    // The surface of one level, with a reference of its own.
    [[nodiscard]] Result GetSurfaceLevel(uint32_t level, Surface** surface);
    // The surface of one level of a cube face (0 to 5).
    [[nodiscard]] Result GetCubeMapSurface(uint32_t face, uint32_t level, Surface** surface);
    [[nodiscard]] Result LockRect(uint32_t level, LockedRect& locked, const Rect* rect, uint32_t flags);
    [[nodiscard]] Result UnlockRect(uint32_t level);
    std::string Describe() const override;

    /// \name For backings and writers
    LevelMemory& Level(uint32_t level, uint32_t face = 0) { return m_levels[face * m_levelCount + level]; }

    // Levels 0 means the whole chain down to 1x1; faces is 1 or 6.
    static Texture* Make(std::shared_ptr<DeviceCore> core, uint32_t width, uint32_t height, uint32_t levels,
                         uint32_t usage, uint32_t format, uint32_t pool, uint32_t faces = 1);

private:
    friend class Surface;
    Texture(std::shared_ptr<DeviceCore> core, uint32_t usage, uint32_t format, uint32_t pool, uint32_t faces,
            std::vector<LevelMemory> levels, uint32_t bytes);

    uint32_t m_format;
    uint32_t m_faces;
    uint32_t m_levelCount;
    std::vector<LevelMemory> m_levels;    // face by face
};

// A vertex or an index buffer.
class Buffer final : public Resource {
public:
    uint32_t Size() const { return uint32_t(m_bytes.size()); }
    // The index format, or the flexible vertex format of a vertex buffer.
    uint32_t Format() const { return m_format; }
    // Size 0 locks from the offset to the end. DISCARD on a dynamic buffer
    // first fills the whole buffer with 0xCD, so stale contents show.
    [[nodiscard]] Result Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags);
    [[nodiscard]] Result Unlock();
    std::string Describe() const override;

    /// \name For backings
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    // The range and flags of the last lock, for the upload after Unlock.
    uint32_t LockedOffset() const { return m_lockOffset; }
    uint32_t LockedSize() const { return m_lockSize; }
    uint32_t LockedFlags() const { return m_lockFlags; }

    static Buffer* Make(std::shared_ptr<DeviceCore> core, ResourceKind kind, uint32_t size, uint32_t usage,
                        uint32_t format, uint32_t pool);

private:
    Buffer(std::shared_ptr<DeviceCore> core, ResourceKind kind, uint32_t size, uint32_t usage, uint32_t format,
           uint32_t pool);

    uint32_t m_format;
    std::vector<uint8_t> m_bytes;
    bool m_locked { false };
    uint32_t m_lockOffset { 0 };
    uint32_t m_lockSize { 0 };
    uint32_t m_lockFlags { 0 };
};

// One element of a vertex layout (the original's declaration element).
struct VertexElement {
    uint16_t stream { 0 };
    uint16_t offset { 0 };
    uint8_t type { 0 };
    uint8_t method { 0 };
    uint8_t usage { 0 };
    uint8_t usageIndex { 0 };
    bool operator==(const VertexElement&) const = default;
};

class VertexLayout final : public Object {
public:
    explicit VertexLayout(std::vector<VertexElement> elements) : m_elements(std::move(elements)) { }
    const std::vector<VertexElement>& Elements() const { return m_elements; }

private:
    std::vector<VertexElement> m_elements;
};

enum class ProgramStage { Vertex, Pixel };

// A vertex or pixel program made from its token words.
class Program final : public Object {
public:
    Program(ProgramStage stage, std::vector<uint32_t> words) : m_stage(stage), m_words(std::move(words)) { }
    ProgramStage Stage() const { return m_stage; }
    const std::vector<uint32_t>& Words() const { return m_words; }

private:
    ProgramStage m_stage;
    std::vector<uint32_t> m_words;
};

// Releases a held object and nulls the pointer; harmless on null.
template <class T>
void SafeRelease(T*& object)
{
    if (object)
        object->Release();
    object = nullptr;
}

} // namespace plat::gfx
