/*
 * Keeps the memory, locks, reference counts and accounting of surfaces, textures and buffers. A
 * lock hands out a pointer into the object's own memory; the matching unlock tells the shared
 * DeviceCore, which passes on what changed. Each resource enters itself in the core when
 * constructed and takes itself out when destroyed, so the counts follow object lifetimes. A
 * surface made from a texture level has no memory of its own: it points into the texture and holds
 * a reference to it. Lock and unlock ask the core for a fault first, so a forced failure changes
 * no lock state.
 */
#include "gfx/GfxObjects.h"

#include "GfxDeviceCore.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace plat::gfx {

namespace {

// Extra bytes at the end of every row of texels, so that copies which assume
// rows of width × texel bytes go wrong visibly.
constexpr int32_t kRowPadding = 16;
// A discarding lock fills the memory with this byte, so a caller that wrongly counts on the old
// contents reads a plain pattern instead.
constexpr uint8_t kDiscardFill = 0xCD;

LevelMemory MakeLevel(uint32_t format, uint32_t width, uint32_t height)
{
    LevelMemory level;
    level.width = width;
    level.height = height;
    uint32_t unit = FormatUnitBytes(format);
    if (IsBlockFormat(format)) {
        // Block formats count in 4x4 blocks, rounded up: 5 texels need two blocks, and the 2x2 and
        // 1x1 levels still need one. No padding is added, because the GL upload passes the blocks
        // on as one run.
        level.pitch = int32_t(std::max(1u, (width + 3) / 4) * unit);
        level.rows = std::max(1u, (height + 3) / 4);
    } else {
        // Rounds the row up to 16 bytes, then adds the padding: 5 texels of 4 bytes take 20, then
        // 32, then 48. Code that walks rows must step by the pitch.
        level.pitch = int32_t((width * unit + 15) & ~15u) + kRowPadding;
        level.rows = height;
    }
    level.bytes.assign(size_t(level.pitch) * level.rows, 0);
    return level;
}

const char* KindName(ResourceKind kind)
{
    switch (kind) {
    case ResourceKind::Surface: return "Surface";
    case ResourceKind::Texture: return "Texture";
    case ResourceKind::CubeTexture: return "CubeTexture";
    case ResourceKind::VertexBuffer: return "VertexBuffer";
    case ResourceKind::IndexBuffer: return "IndexBuffer";
    case ResourceKind::BackBuffer: return "BackBuffer";
    case ResourceKind::DepthSurface: return "DepthSurface";
    }
    return "?";
}

std::string Describe(ResourceKind kind, uint32_t width, uint32_t height, uint32_t format, uint32_t usage)
{
    char text[128];
    std::snprintf(text, sizeof text, "%s %ux%u format %u usage 0x%X", KindName(kind), width, height, format, usage);
    return text;
}

// Locks one level: the rectangle's first byte, or the whole level.
Result LockLevel(LevelMemory& level, uint32_t format, LockedRect& locked, const Rect* rect, bool discard)
{
    // A level can be locked once at a time. The flag lives in the level, so a lock taken through
    // the texture also blocks one through a surface of that level, and the other way round.
    if (level.locked)
        return kErrInvalidCall;
    size_t offset = 0;
    if (rect) {
        // Right and bottom are exclusive. Empty, reversed or overhanging rectangles are refused
        // before anything is changed.
        if (rect->left < 0 || rect->top < 0 || rect->right > int32_t(level.width)
            || rect->bottom > int32_t(level.height) || rect->left >= rect->right || rect->top >= rect->bottom)
            return kErrInvalidCall;
        // The address is that of the block holding the corner: left 6, top 5 falls in the second
        // block of the second block row. A corner inside a block is rounded down, not refused.
        if (IsBlockFormat(format))
            offset = size_t(rect->top / 4) * size_t(level.pitch) + size_t(rect->left / 4) * FormatUnitBytes(format);
        else
            offset = size_t(rect->top) * size_t(level.pitch) + size_t(rect->left) * FormatUnitBytes(format);
    }
    // Discard covers the whole level, even when only a rectangle was asked for.
    if (discard)
        std::fill(level.bytes.begin(), level.bytes.end(), kDiscardFill);
    level.locked = true;
    locked.pitch = level.pitch;
    locked.bits = level.bytes.data() + offset;
    return kOk;
}

Result UnlockLevel(LevelMemory& level)
{
    if (!level.locked)
        return kErrInvalidCall;
    level.locked = false;
    return kOk;
}

} // namespace

// Destroying runs while the object is still whole, so the backing can be shown the resource before
// any destructor starts. Objects must come from new, and after a return of 0 the pointer is dead.
uint32_t Object::Release()
{
    uint32_t left = --m_references;
    if (left == 0) {
        Destroying();
        delete this;
    }
    return left;
}

Resource::Resource(std::shared_ptr<DeviceCore> core, ResourceKind kind, uint32_t pool, uint32_t usage,
                   uint32_t bytes)
    : m_core(std::move(core)), m_kind(kind), m_pool(pool), m_usage(usage), m_bytes(bytes)
{
    // Add reads only the kind, pool and size, which are already set here; the derived parts of the
    // object don't exist yet.
    m_core->Add(this);
}

// A resource can outlive the backing, hence the check. The shared pointer keeps the core itself
// alive until the last resource is gone.
void Resource::Destroying()
{
    if (m_core->backing)
        m_core->backing->Released(*this);
}

Resource::~Resource()
{
    m_core->Remove(this);
}

/// Surfaces

Surface::Surface(std::shared_ptr<DeviceCore> core, ResourceKind kind, const SurfaceDesc& desc, uint32_t bytes)
    : Resource(std::move(core), kind, desc.pool, desc.usage, bytes), m_desc(desc)
{
}

// Gives back the reference taken in OfLevel, which may destroy the texture at this point.
Surface::~Surface()
{
    if (m_texture)
        m_texture->Release();
}

Surface* Surface::Make(std::shared_ptr<DeviceCore> core, ResourceKind kind, const SurfaceDesc& desc, bool lockable)
{
    auto* surface = new Surface(std::move(core), kind, desc, LevelBytes(desc.format, desc.width, desc.height));
    surface->m_own = MakeLevel(desc.format, desc.width, desc.height);
    surface->m_lockable = lockable;
    return surface;
}

// The index runs over all faces, not just the levels of one. Each call makes a new surface object,
// so two surfaces of the same level are distinct but share memory and lock state.
Surface* Surface::OfLevel(Texture* texture, uint32_t index)
{
    if (index >= texture->m_levels.size())
        return nullptr;
    SurfaceDesc desc;
    desc.format = texture->m_format;
    desc.usage = texture->Usage();
    desc.pool = texture->Pool();
    desc.width = texture->m_levels[index].width;
    desc.height = texture->m_levels[index].height;
    // The texture's memory is counted once, by the texture.
    auto* surface = new Surface(texture->m_core, ResourceKind::Surface, desc, 0);
    // Without this reference the texture could go away while m_memory still points into its
    // levels.
    texture->AddRef();
    surface->m_texture = texture;
    surface->m_level = index;
    surface->m_memory = &texture->m_levels[index];
    // The same rule as in Texture::LockRect: default-pool memory must be dynamic, and render
    // targets and depth surfaces can't be locked at all.
    surface->m_lockable = (desc.pool != POOL_DEFAULT || (desc.usage & USAGE_DYNAMIC) != 0)
        && (desc.usage & (USAGE_RENDERTARGET | USAGE_DEPTHSTENCIL)) == 0;
    return surface;
}

Result Surface::LockRect(LockedRect& locked, const Rect* rect, uint32_t flags)
{
    if (Result fault = m_core->faults->Take(FaultOp::Lock); fault != kOk)
        return fault;
    if (!m_lockable)
        return kErrInvalidCall;
    return LockLevel(*m_memory, m_desc.format, locked, rect,
                     (flags & LOCK_DISCARD) != 0 && (m_desc.usage & USAGE_DYNAMIC) != 0);
}

Result Surface::UnlockRect()
{
    if (Result fault = m_core->faults->Take(FaultOp::Unlock); fault != kOk)
        return fault;
    Result result = UnlockLevel(*m_memory);
    // A level reports its texture as the changed resource, since the backing data hangs there. A
    // failed unlock reports nothing.
    if (result == kOk)
        m_core->Uploaded(m_texture ? static_cast<Resource&>(*m_texture) : *this, m_level);
    return result;
}

std::string Surface::Describe() const
{
    if (m_texture)
        return m_texture->Describe() + " level " + std::to_string(m_level);
    return gfx::Describe(Kind(), m_desc.width, m_desc.height, m_desc.format, m_desc.usage);
}

/// Textures

Texture::Texture(std::shared_ptr<DeviceCore> core, uint32_t usage, uint32_t format, uint32_t pool, uint32_t faces,
                 std::vector<LevelMemory> levels, uint32_t bytes)
    : Resource(std::move(core), faces == 6 ? ResourceKind::CubeTexture : ResourceKind::Texture, pool, usage, bytes),
      m_format(format), m_faces(faces), m_levelCount(uint32_t(levels.size()) / faces), m_levels(std::move(levels))
{
}

// A level count of 0, or one beyond the full chain, gives the full chain. For 256x64 the larger
// side counts: 256 halves eight times to 1, so there are nine levels.
Texture* Texture::Make(std::shared_ptr<DeviceCore> core, uint32_t width, uint32_t height, uint32_t levels,
                       uint32_t usage, uint32_t format, uint32_t pool, uint32_t faces)
{
    uint32_t full = 1;
    for (uint32_t size = std::max(width, height); size > 1; size /= 2)
        ++full;
    if (levels == 0 || levels > full)
        levels = full;
    std::vector<LevelMemory> memory;
    uint32_t bytes = 0;
    // Levels are stored face by face, so a level is found at face * levels + level;
    // GetCubeMapSurface depends on this order.
    for (uint32_t face = 0; face < faces; ++face) {
        for (uint32_t level = 0; level < levels; ++level) {
            // The shorter side stops at 1 while the longer goes on: level 7 of 256x64 is 2x1.
            uint32_t w = std::max(1u, width >> level);
            uint32_t h = std::max(1u, height >> level);
            memory.push_back(MakeLevel(format, w, h));
            bytes += LevelBytes(format, w, h);
        }
    }
    return new Texture(std::move(core), usage, format, pool, faces, std::move(memory), bytes);
}

// The sizes come from the first face, which holds for cubes too because every face has the same
// chain.
Result Texture::GetLevelDesc(uint32_t level, SurfaceDesc& desc) const
{
    if (level >= m_levelCount)
        return kErrInvalidCall;
    desc.format = m_format;
    desc.usage = Usage();
    desc.pool = Pool();
    desc.multiSampleType = 0;
    desc.width = m_levels[level].width;
    desc.height = m_levels[level].height;
    return kOk;
}

// On a cube this gives a level of face 0. When the level is out of range the caller's pointer is
// set to null.
Result Texture::GetSurfaceLevel(uint32_t level, Surface** surface)
{
    *surface = level < m_levelCount ? Surface::OfLevel(this, level) : nullptr;
    return *surface ? kOk : kErrInvalidCall;
}

// Face 2, level 1 of a cube with four levels is index 9. A texture that isn't a cube is refused.
Result Texture::GetCubeMapSurface(uint32_t face, uint32_t level, Surface** surface)
{
    *surface = IsCube() && face < 6 && level < m_levelCount ? Surface::OfLevel(this, face * m_levelCount + level)
                                                            : nullptr;
    return *surface ? kOk : kErrInvalidCall;
}

// Reaches only the first face of a cube; the others are locked through the surfaces
// GetCubeMapSurface gives.
Result Texture::LockRect(uint32_t level, LockedRect& locked, const Rect* rect, uint32_t flags)
{
    if (Result fault = m_core->faults->Take(FaultOp::Lock); fault != kOk)
        return fault;
    bool dynamic = (Usage() & USAGE_DYNAMIC) != 0;
    if (level >= m_levelCount || (Usage() & (USAGE_RENDERTARGET | USAGE_DEPTHSTENCIL)) != 0
        || (Pool() == POOL_DEFAULT && !dynamic))
        return kErrInvalidCall;
    return LockLevel(m_levels[level], m_format, locked, rect, dynamic && (flags & LOCK_DISCARD) != 0);
}

Result Texture::UnlockRect(uint32_t level)
{
    if (Result fault = m_core->faults->Take(FaultOp::Unlock); fault != kOk)
        return fault;
    if (level >= m_levelCount)
        return kErrInvalidCall;
    Result result = UnlockLevel(m_levels[level]);
    // Only an unlock that closes a real lock reports the level, so a stray one causes no upload.
    if (result == kOk)
        m_core->Uploaded(*this, level);
    return result;
}

std::string Texture::Describe() const
{
    return gfx::Describe(Kind(), m_levels[0].width, m_levels[0].height, m_format, Usage());
}

/// Buffers

Buffer::Buffer(std::shared_ptr<DeviceCore> core, ResourceKind kind, uint32_t size, uint32_t usage, uint32_t format,
               uint32_t pool)
    : Resource(std::move(core), kind, pool, usage, size), m_format(format), m_bytes(size, 0)
{
}

Buffer* Buffer::Make(std::shared_ptr<DeviceCore> core, ResourceKind kind, uint32_t size, uint32_t usage,
                     uint32_t format, uint32_t pool)
{
    return new Buffer(std::move(core), kind, size, usage, format, pool);
}

Result Buffer::Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags)
{
    *data = nullptr;
    if (Result fault = m_core->faults->Take(FaultOp::Lock); fault != kOk)
        return fault;
    // The offset is tested first so that the subtraction can't wrap. In a 100-byte buffer, offset
    // 60 with size 50 is refused because only 40 bytes are left.
    if (m_locked || offset > m_bytes.size() || size > m_bytes.size() - offset)
        return kErrInvalidCall;
    if ((flags & LOCK_DISCARD) != 0 && (Usage() & USAGE_DYNAMIC) != 0)
        std::fill(m_bytes.begin(), m_bytes.end(), kDiscardFill);
    m_locked = true;
    m_lockOffset = offset;
    // Size 0 means everything from the offset to the end. The resolved length is stored, so later
    // readers needn't know that rule.
    m_lockSize = size == 0 ? uint32_t(m_bytes.size()) - offset : size;
    m_lockFlags = flags;
    *data = m_bytes.data() + offset;
    return kOk;
}

Result Buffer::Unlock()
{
    if (Result fault = m_core->faults->Take(FaultOp::Unlock); fault != kOk)
        return fault;
    if (!m_locked)
        return kErrInvalidCall;
    // Offset, size and flags stay set, because the backing reads them to learn what to upload. A
    // buffer has no levels, so it reports index 0.
    m_locked = false;
    m_core->Uploaded(*this, 0);
    return kOk;
}

std::string Buffer::Describe() const
{
    char text[96];
    std::snprintf(text, sizeof text, "%s %u bytes usage 0x%X", KindName(Kind()), Size(), Usage());
    return text;
}

/// Shared bookkeeping

void DeviceCore::Add(Resource* resource)
{
    // The live count goes down again in Remove, while made only grows.
    ++live[size_t(resource->Kind())];
    ++made;
    if (Counted(resource->Pool()))
        usedMemory += resource->Bytes();
    // Level surfaces have 0 bytes and stay off this list; the texture they belong to stands for
    // them.
    if (resource->Pool() == POOL_DEFAULT && resource->Bytes() != 0)
        defaultPool.push_back(resource);
}

// Undoes Add with the same kind, pool and size, so these must not change during a resource's life.
// Erasing a resource that was not listed does nothing.
void DeviceCore::Remove(Resource* resource)
{
    --live[size_t(resource->Kind())];
    if (Counted(resource->Pool()))
        usedMemory -= resource->Bytes();
    std::erase(defaultPool, resource);
}

// Only a test: nothing is reserved, and the memory counts as used once the resource is
// constructed. Pools that aren't counted fit whatever their size.
bool DeviceCore::Fits(uint32_t pool, uint32_t bytes) const
{
    return !Counted(pool) || usedMemory + bytes <= videoMemory;
}

} // namespace plat::gfx
