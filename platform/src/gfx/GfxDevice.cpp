/*
 * Keeps the state of a graphics device in memory, journals the calls made on it and passes clears,
 * draws and presents to a backing. Setters write m_state; its draw part holds uncounted copies of
 * pointers whose counted references sit beside it, so both must change together. SubmitDraw
 * journals that draw part with the call, then gives the call to the backing. A lost device goes
 * from Lose through TestCooperativeLevel or Present until the count runs out, then needs a
 * successful Reset, which requires the caller to have released its default-pool resources.
 */
#include "gfx/GfxDevice.h"

#include "GfxDeviceCore.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace plat::gfx {

namespace {

// Bank sizes in four-float registers. StoreConstants refuses writes past them, so the last valid
// pixel register is 223.
constexpr uint32_t kVertexConstants = 256;
constexpr uint32_t kPixelConstants = 224;
// SetTransform takes indices 0 to 511; ResetStates fills the whole table with identity matrices.
constexpr uint32_t kTransformCount = 512;

// Render states are 32-bit words, so a float state is stored as its bit pattern: 1.0f becomes
// 0x3F800000, not 1. The memcpy avoids reading a float through an integer pointer, which the
// language does not allow.
uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// The attribute lets the compiler check the arguments against the format, as it does for printf.
std::string Text(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats one journal line. Anything past 511 characters is cut off, and vsnprintf still ends the
// buffer with a 0.
std::string Text(const char* format, ...)
{
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return text;
}

// Copies count four-float registers into the bank from first on; false, with
// the bank untouched, when they would run past its end.
bool StoreConstants(std::vector<std::array<float, 4>>& bank, uint32_t first, const float* values, uint32_t count)
{
    // Comparing count with the room left avoids first + count, which could wrap in 32 bits. In a
    // bank of 256, first 250 leaves room for 6, so a count of 7 is refused; first 256 passes only
    // with a count of 0.
    if (first > bank.size() || count > bank.size() - first)
        return false;
    for (uint32_t i = 0; i < count; ++i)
        std::copy(values + 4 * i, values + 4 * i + 4, bank[first + i].begin());
    return true;
}

// Names a bound object for the journal. A resource describes itself; any other object is told
// apart only by its address, which differs from run to run.
std::string NameOf(const Object* object)
{
    if (!object)
        return "null";
    if (auto* resource = dynamic_cast<const Resource*>(object))
        return resource->Describe();
    return Text("object %p", static_cast<const void*>(object));
}

} // namespace

// The core gets a plain pointer to the backing, which the device owns, so the destructor has to
// clear it. It is set before MakeSurfaces, which hands the core to new surfaces and then calls the
// backing.
Device::Device(std::shared_ptr<DeviceCore> core, std::unique_ptr<DeviceBacking> backing, const PresentParams& params,
               uint32_t behaviour)
    : m_core(std::move(core)), m_backing(std::move(backing)), m_params(params), m_behaviour(behaviour)
{
    m_core->backing = m_backing.get();
    ResetStates();
    MakeSurfaces();
}

Device::~Device()
{
    // The bindings and surfaces are released while the core still points to the backing, so an
    // object that dies here can still reach it.
    for (auto& texture : m_state.textures)
        SafeRelease(texture);
    for (auto& stream : m_state.streams)
        SafeRelease(stream.buffer);
    SafeRelease(m_state.indices);
    SafeRelease(m_state.vertexLayout);
    SafeRelease(m_state.vertexProgram);
    SafeRelease(m_state.pixelProgram);
    DropSurfaces();
    // Objects that outlive the device mirror nothing more.
    m_core->backing = nullptr;
}

Journal& Device::GetJournal()
{
    return *m_core->journal;
}

Faults& Device::GetFaults()
{
    return *m_core->faults;
}

const Caps& Device::DeviceCaps() const
{
    return m_core->caps;
}

void Device::Log(std::string line)
{
    m_core->journal->Add(std::move(line));
}

bool Device::Journaling() const
{
    return m_core->journal->keeping;
}

// Puts an object into a counted slot; null empties the slot. The new reference is taken before the
// old one is dropped, because both may be the same object: releasing first could destroy it when
// the slot held its last reference.
template <class T>
void Device::Hold(T*& slot, T* object)
{
    if (object)
        object->AddRef();
    SafeRelease(slot);
    slot = object;
}

/// Surfaces and states

void Device::MakeSurfaces()
{
    SurfaceDesc color;
    color.format = m_params.backBufferFormat;
    color.usage = USAGE_RENDERTARGET;
    color.multiSampleType = m_params.multiSampleType;
    color.width = m_params.backBufferWidth;
    color.height = m_params.backBufferHeight;
    // A multisampled back buffer is not lockable, even when the flag asks for it.
    bool lockable = (m_params.flags & PRESENTFLAG_LOCKABLE_BACKBUFFER) != 0 && m_params.multiSampleType == 0;
    m_backBuffer = Surface::Make(m_core, ResourceKind::BackBuffer, color, lockable);
    if (m_params.enableAutoDepthStencil) {
        // The depth surface takes its size and multisampling from the back buffer; only format and
        // usage differ.
        SurfaceDesc depth = color;
        depth.format = m_params.autoDepthStencilFormat;
        depth.usage = USAGE_DEPTHSTENCIL;
        m_depthSurface = Surface::Make(m_core, ResourceKind::DepthSurface, depth, false);
        // The depth surface now has two device references: m_depthSurface owns it and m_depth
        // binds it. Binding another surface drops only the second, and Reset counts both as the
        // device's own.
        Hold(m_depth, m_depthSurface);
    }
    // The viewport is set here and not in ResetStates, since it follows the back buffer's size.
    // The backing is told last, when the surfaces and the viewport are in place.
    m_state.draw.viewport = Viewport { 0, 0, m_params.backBufferWidth, m_params.backBufferHeight, 0, 1 };
    m_backing->OnSurfacesMade(*this);
}

void Device::DropSurfaces()
{
    SafeRelease(m_target);
    SafeRelease(m_depth);
    SafeRelease(m_depthSurface);
    SafeRelease(m_backBuffer);
}

// Puts states back to their defaults and drops the bindings. It reads m_params, so Reset stores
// the new parameters first. States that are not named below stay at the 0 they are filled with.
void Device::ResetStates()
{
    auto& rs = m_state.draw.renderStates;
    rs.fill(0);
    // Depth testing starts on only when the device makes its own depth surface.
    rs[RS_ZENABLE] = m_params.enableAutoDepthStencil ? 1 : 0;
    rs[RS_FILLMODE] = FILL_SOLID;
    rs[RS_SHADEMODE] = SHADE_GOURAUD;
    rs[RS_ZWRITEENABLE] = 1;
    rs[16] = 1; // last pixel
    rs[RS_SRCBLEND] = BLEND_ONE;
    rs[RS_DESTBLEND] = BLEND_ZERO;
    rs[RS_CULLMODE] = CULL_CCW;
    rs[RS_ZFUNC] = CMP_LESSEQUAL;
    rs[RS_ALPHAFUNC] = CMP_ALWAYS;
    rs[RS_FOGEND] = FloatBits(1);
    rs[RS_FOGDENSITY] = FloatBits(1);
    rs[RS_STENCILFAIL] = rs[RS_STENCILZFAIL] = rs[RS_STENCILPASS] = STENCILOP_KEEP;
    rs[RS_STENCILFUNC] = CMP_ALWAYS;
    rs[RS_STENCILMASK] = rs[RS_STENCILWRITEMASK] = 0xFFFFFFFF;
    rs[RS_TEXTUREFACTOR] = 0xFFFFFFFF;
    rs[RS_CLIPPING] = 1;
    rs[RS_LIGHTING] = 1;
    rs[RS_COLORVERTEX] = 1;
    rs[RS_DIFFUSEMATERIALSOURCE] = MCS_COLOR1;
    rs[RS_SPECULARMATERIALSOURCE] = MCS_COLOR2;
    rs[RS_POINTSIZE] = FloatBits(1);
    rs[RS_COLORWRITEENABLE] = 0xF;
    rs[RS_BLENDOP] = rs[RS_BLENDOPALPHA] = 1;
    rs[RS_CCW_STENCILFAIL] = rs[RS_CCW_STENCILZFAIL] = rs[RS_CCW_STENCILPASS] = STENCILOP_KEEP;
    rs[RS_CCW_STENCILFUNC] = CMP_ALWAYS;
    rs[RS_SRCBLENDALPHA] = BLEND_ONE;
    rs[RS_DESTBLENDALPHA] = BLEND_ZERO;

    for (auto& stream : m_state.streams)
        stream.frequency = 1;
    // The eight stages match the bound in SetTextureStageState. Only stage 0 starts active,
    // multiplying the texture with the current color and taking alpha from the texture; the others
    // are disabled.
    for (uint32_t stage = 0; stage < 8; ++stage) {
        auto& ts = m_state.draw.stageStates[stage];
        ts.fill(0);
        ts[TSS_COLOROP] = stage == 0 ? TOP_MODULATE : TOP_DISABLE;
        ts[TSS_COLORARG1] = TA_TEXTURE;
        ts[TSS_COLORARG2] = TA_CURRENT;
        ts[TSS_ALPHAOP] = stage == 0 ? TOP_SELECTARG1 : TOP_DISABLE;
        ts[TSS_ALPHAARG1] = TA_TEXTURE;
        ts[TSS_ALPHAARG2] = TA_CURRENT;
        // Each stage starts with the texture coordinate set of its own number.
        ts[TSS_TEXCOORDINDEX] = stage;
        ts[TSS_COLORARG0] = ts[TSS_ALPHAARG0] = ts[TSS_RESULTARG] = TA_CURRENT;
    }
    for (auto& sampler : m_state.samplerStates) {
        sampler.fill(0);
        sampler[SAMP_ADDRESSU] = sampler[SAMP_ADDRESSV] = sampler[SAMP_ADDRESSW] = TADDRESS_WRAP;
        sampler[SAMP_MAGFILTER] = sampler[SAMP_MINFILTER] = TEXF_POINT;
        sampler[SAMP_MAXANISOTROPY] = 1;
    }
    m_state.transforms.assign(kTransformCount, IdentityMatrix());
    for (auto& plane : m_state.clipPlanes)
        plane.fill(0);
    m_state.material = Material {};
    m_state.lights.fill(Light {});
    m_state.lightEnabled.fill(false);
    // assign both sizes the bank and zeroes it, and StoreConstants takes its limit from that size.
    m_state.vertexConstants.assign(kVertexConstants, { 0, 0, 0, 0 });
    m_state.pixelConstants.assign(kPixelConstants, { 0, 0, 0, 0 });
    for (auto& texture : m_state.textures)
        SafeRelease(texture);
    // The draw part holds no references of its own, so its copies must be cleared along with the
    // bindings or they could point to destroyed objects.
    m_state.draw.textures.fill(nullptr);
    for (auto& stream : m_state.streams) {
        SafeRelease(stream.buffer);
        stream = {};
    }
    SafeRelease(m_state.indices);
    SafeRelease(m_state.vertexLayout);
    SafeRelease(m_state.vertexProgram);
    SafeRelease(m_state.pixelProgram);
    m_state.draw.vertexLayout = m_state.draw.vertexProgram = m_state.draw.pixelProgram = nullptr;
    m_state.draw.fvf = 0;
}

/// Presentation and loss

Result Device::TestCooperativeLevel()
{
    if (m_lostTests > 0) {
        --m_lostTests;
        return kErrDeviceLost;
    }
    return m_needsReset ? kErrDeviceNotReset : kOk;
}

// Simulates a loss. With a count of 0 the device skips the lost phase and asks for a Reset at
// once.
void Device::Lose(int32_t lostTests)
{
    Log(Text("Lose(%d)", lostTests));
    m_lostTests = lostTests;
    m_needsReset = true;
}

// Checks everything before touching anything, so a refused Reset leaves the surfaces, parameters
// and states as they were. A successful one rebuilds the surfaces and puts the states back to
// their defaults.
Result Device::Reset(const PresentParams& params)
{
    // Device-held references (bindings, the current target) do not keep an
    // object alive for the rule: only the caller's references do.
    std::vector<std::string> survivors;
    for (Resource* resource : m_core->defaultPool) {
        // own counts the references that the device itself holds, one for each slot. A texture
        // bound to two stages and still held once by the caller has 3 references against an own of
        // 2 and survives; once the caller lets go it is 2 against 2 and no longer blocks the
        // Reset.
        uint32_t own = 0;
        for (Object* texture : m_state.textures)
            own += texture == resource;
        for (auto& stream : m_state.streams)
            own += stream.buffer == resource;
        own += m_state.indices == resource;
        own += m_target == resource;
        own += m_depth == resource;
        own += resource == m_backBuffer || resource == m_depthSurface;
        if (resource->References() > own)
            survivors.push_back(resource->Describe());
    }
    // The first failing check decides the result. The injected fault is asked for last, so a call
    // refused for its size, survivors or a running loss does not reach it.
    Result result = kOk;
    if (params.backBufferWidth == 0 || params.backBufferHeight == 0 || params.backBufferWidth > kMaxBackBufferSide
        || params.backBufferHeight > kMaxBackBufferSide) {
        Log(Text("Reset(%ux%u) = INVALIDCALL", params.backBufferWidth, params.backBufferHeight));
        result = kErrInvalidCall;
    } else if (!survivors.empty()) {
        std::string line = "Reset = INVALIDCALL; survivors:";
        for (auto& name : survivors)
            line += " [" + name + "]";
        Log(line);
        result = kErrInvalidCall;
    } else if (m_lostTests > 0) {
        // Reset does not count the loss down; only TestCooperativeLevel does, directly or through
        // Present. A caller that retried Reset alone would never get past this.
        Log("Reset = DEVICELOST");
        result = kErrDeviceLost;
    } else if (Result fault = m_core->faults->Take(FaultOp::Reset); fault != kOk) {
        Log(Text("Reset = 0x%08X (injected)", fault));
        result = fault;
    }
    if (result != kOk) {
        // Even on a device that was not lost, a failed Reset leaves it unusable: Present fails
        // until a later Reset succeeds.
        m_needsReset = true;
        return result;
    }
    Log(Text("Reset(%ux%u) = OK", params.backBufferWidth, params.backBufferHeight));
    // The order matters. The old surfaces go first, the new parameters are stored before
    // ResetStates and MakeSurfaces read them, and MakeSurfaces comes last to set the viewport.
    DropSurfaces();
    m_params = params;
    m_needsReset = false;
    m_inScene = false;
    ResetStates();
    MakeSurfaces();
    return kOk;
}

Result Device::Present()
{
    // This call uses up one lost test. Both failures are reported as DEVICELOST, so the caller has
    // to ask TestCooperativeLevel whether a Reset can work yet.
    Result level = TestCooperativeLevel();
    if (level != kOk) {
        Log("Present = lost");
        return kErrDeviceLost;
    }
    Log("Present");
    m_backing->Present(*this);
    return kOk;
}

// Scenes do not nest: a second BeginScene without an EndScene fails and leaves the first scene
// open. A successful Reset also closes the scene.
Result Device::BeginScene()
{
    if (m_inScene)
        return kErrInvalidCall;
    m_inScene = true;
    Log("BeginScene");
    return kOk;
}

Result Device::EndScene()
{
    if (!m_inScene)
        return kErrInvalidCall;
    m_inScene = false;
    Log("EndScene");
    return kOk;
}

Result Device::Clear(uint32_t flags, uint32_t color, float z, uint32_t stencil)
{
    // Lines on busy paths are formatted only while the journal is keeping them, which saves the
    // work of building strings that would not be kept.
    if (Journaling())
        Log(Text("Clear(0x%X, 0x%08X, %g, %u)", flags, color, z, stencil));
    m_backing->Clear(*this, flags, color, z, stencil);
    return kOk;
}

/// Memory and surfaces

uint32_t Device::GetAvailableTextureMem() const
{
    // The comparison comes first because the subtraction is unsigned: use above the limit would
    // wrap to a huge number instead of giving 0.
    return m_core->usedMemory >= m_core->videoMemory ? 0 : uint32_t(m_core->videoMemory - m_core->usedMemory);
}

int64_t Device::LiveObjects(ResourceKind kind) const
{
    return m_core->live[size_t(kind)];
}

int64_t Device::ObjectsMade() const
{
    return m_core->made;
}

uint64_t Device::UsedMemory() const
{
    return m_core->usedMemory;
}

// Nothing is moved out of memory here. The call only leaves a journal line or returns an injected
// fault.
Result Device::EvictManagedResources()
{
    if (Result fault = m_core->faults->Take(FaultOp::EvictManaged); fault != kOk) {
        Log(Text("EvictManagedResources = 0x%08X", fault));
        return fault;
    }
    Log("EvictManagedResources");
    return kOk;
}

Result Device::GetRenderTarget(uint32_t index, Surface** surface)
{
    *surface = nullptr;
    if (index != 0)
        return kErrNotFound;
    *surface = CurrentTarget();
    (*surface)->AddRef();
    // The caller now owns a reference and has to release it. Until then, a default-pool target
    // obtained this way counts as a survivor in Reset.
    return kOk;
}

Result Device::GetDepthStencilSurface(Surface** surface)
{
    *surface = m_depth;
    // With no depth surface bound, the caller gets null together with NOTFOUND and has nothing to
    // release.
    if (!m_depth)
        return kErrNotFound;
    m_depth->AddRef();
    return kOk;
}

// Binds target 0, the only one there is. Unlike the depth surface it cannot be unbound, so null is
// refused.
Result Device::SetRenderTarget(uint32_t index, Surface* surface)
{
    if (index != 0 || !surface)
        return kErrInvalidCall;
    if (Journaling())
        Log("SetRenderTarget(" + NameOf(surface) + ")");
    // The back buffer is stored as null, so m_target holds a reference only to a target other than
    // the back buffer.
    Hold(m_target, surface == m_backBuffer ? nullptr : surface);
    const SurfaceDesc& desc = surface->Desc();
    // Changing the target sets the viewport to all of it, so a caller that wants a smaller one has
    // to call SetViewport afterwards.
    m_state.draw.viewport = Viewport { 0, 0, desc.width, desc.height, 0, 1 };
    return kOk;
}

// Null is allowed and leaves the device without a depth surface. The viewport is not changed.
Result Device::SetDepthStencilSurface(Surface* surface)
{
    if (Journaling())
        Log("SetDepthStencilSurface(" + NameOf(surface) + ")");
    Hold(m_depth, surface);
    return kOk;
}

bool Device::ReadPixels(Surface& surface, std::vector<uint8_t>& pixels)
{
    return m_backing->ReadPixels(*this, surface, pixels);
}

bool Device::ReadScreen(std::vector<uint8_t>& pixels)
{
    return m_backBuffer && m_backing->ReadScreen(*this, pixels);
}

// The way a backing reads the screen unless it brings its own: the back buffer's pixels with the
// cursor blended on top. ReadPixels alone gives the surface without the cursor.
bool DeviceBacking::ReadScreen(Device& device, std::vector<uint8_t>& pixels)
{
    Surface* back = device.BackBuffer();
    if (!back || !ReadPixels(device, *back, pixels))
        return false;
    DrawCursorOver(device, back->Desc().width, back->Desc().height, pixels);
    return true;
}

/// Making objects

Result Device::CreateChecked(uint32_t pool, uint32_t bytes, const char* what)
{
    Result result = m_core->faults->Take(FaultOp::CreateResource);
    if (result == kOk && !m_core->Fits(pool, bytes))
        result = kErrOutOfVideoMemory;
    if (result != kOk)
        Log(Text("%s = 0x%08X", what, result));
    return result;
}

Result Device::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                             uint32_t pool, Texture** texture)
{
    *texture = nullptr;
    // A format whose unit size is 0 is refused, and a render target has to live in the default
    // pool.
    if (width == 0 || height == 0 || FormatUnitBytes(format) == 0
        || ((usage & USAGE_RENDERTARGET) != 0 && pool != POOL_DEFAULT))
        return kErrInvalidCall;
    uint32_t bytes = 0;
    // Adds up the levels for the memory check. A levels value of 0 means the full chain down to
    // 1x1, and a larger count than the chain has stops there too. An 8x2 texture with 0 levels
    // counts 8x2, 4x1, 2x1 and 1x1; max keeps the shorter side from reaching 0.
    for (uint32_t level = 0, w = width, h = height;; ++level) {
        bytes += LevelBytes(format, w, h);
        if ((levels != 0 && level + 1 >= levels) || (w == 1 && h == 1))
            break;
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
    }
    if (Result result = CreateChecked(pool, bytes, "CreateTexture"); result != kOk)
        return result;
    *texture = Texture::Make(m_core, width, height, levels, usage, format, pool);
    Log(Text("CreateTexture(%ux%u, %u levels, usage 0x%X, format %u, pool %u)", width, height,
               (*texture)->LevelCount(), usage, format, pool));
    return kOk;
}

Result Device::CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool,
                                 Texture** texture)
{
    *texture = nullptr;
    if (edge == 0 || FormatUnitBytes(format) == 0 || ((usage & USAGE_RENDERTARGET) != 0 && pool != POOL_DEFAULT))
        return kErrInvalidCall;
    uint32_t bytes = 0;
    for (uint32_t level = 0, size = edge;; ++level) {
        // Every level exists once for each of the six faces. An edge of 4 with 0 levels counts 6
        // times the bytes of 4x4, 2x2 and 1x1.
        bytes += 6 * LevelBytes(format, size, size);
        if ((levels != 0 && level + 1 >= levels) || size == 1)
            break;
        size = std::max(1u, size / 2);
    }
    if (Result result = CreateChecked(pool, bytes, "CreateCubeTexture"); result != kOk)
        return result;
    *texture = Texture::Make(m_core, edge, edge, levels, usage, format, pool, 6);
    Log(Text("CreateCubeTexture(%u, %u levels, usage 0x%X, format %u, pool %u)", edge, (*texture)->LevelCount(),
             usage, format, pool));
    return kOk;
}

Result Device::CreateVertexBuffer(uint32_t size, uint32_t usage, uint32_t fvf, uint32_t pool, Buffer** buffer)
{
    *buffer = nullptr;
    if (size == 0)
        return kErrInvalidCall;
    if (Result result = CreateChecked(pool, size, "CreateVertexBuffer"); result != kOk)
        return result;
    *buffer = Buffer::Make(m_core, ResourceKind::VertexBuffer, size, usage, fvf, pool);
    Log(Text("CreateVertexBuffer(%u, usage 0x%X, pool %u)", size, usage, pool));
    return kOk;
}

// Buffer::Make takes the index format in the argument where CreateVertexBuffer passes the vertex
// format code. Only 16-bit and 32-bit indices are accepted.
Result Device::CreateIndexBuffer(uint32_t size, uint32_t usage, uint32_t format, uint32_t pool, Buffer** buffer)
{
    *buffer = nullptr;
    if (size == 0 || (format != FMT_INDEX16 && format != FMT_INDEX32))
        return kErrInvalidCall;
    if (Result result = CreateChecked(pool, size, "CreateIndexBuffer"); result != kOk)
        return result;
    *buffer = Buffer::Make(m_core, ResourceKind::IndexBuffer, size, usage, format, pool);
    Log(Text("CreateIndexBuffer(%u, usage 0x%X, format %u, pool %u)", size, usage, format, pool));
    return kOk;
}

Result Device::CreateRenderTarget(uint32_t width, uint32_t height, uint32_t format, Surface** surface)
{
    return CreateDefaultSurface(width, height, format, USAGE_RENDERTARGET, ResourceKind::Surface,
                                "CreateRenderTarget", surface);
}

Result Device::CreateDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format, Surface** surface)
{
    return CreateDefaultSurface(width, height, format, USAGE_DEPTHSTENCIL, ResourceKind::DepthSurface,
                                "CreateDepthStencilSurface", surface);
}

// Shared by the two public surface creators. The surface is in the default pool, so it blocks
// Reset while the caller holds it, and it is not lockable. what names the calling method in the
// journal.
Result Device::CreateDefaultSurface(uint32_t width, uint32_t height, uint32_t format, uint32_t usage,
                                    ResourceKind kind, const char* what, Surface** surface)
{
    *surface = nullptr;
    if (width == 0 || height == 0 || FormatUnitBytes(format) == 0)
        return kErrInvalidCall;
    if (Result result = CreateChecked(POOL_DEFAULT, LevelBytes(format, width, height), what); result != kOk)
        return result;
    SurfaceDesc desc { format, usage, POOL_DEFAULT, 0, width, height };
    *surface = Surface::Make(m_core, kind, desc, false);
    Log(Text("%s(%ux%u, format %u)", what, width, height, format));
    return kOk;
}

// An empty element list gives null and INVALIDCALL. Layouts do not go through CreateChecked, so
// they meet neither injected faults nor the memory limit.
Result Device::CreateVertexLayout(const std::vector<VertexElement>& elements, VertexLayout** layout)
{
    *layout = elements.empty() ? nullptr : new VertexLayout(elements);
    if (!*layout)
        return kErrInvalidCall;
    Log(Text("CreateVertexLayout(%zu elements)", elements.size()));
    return kOk;
}

Result Device::CreateProgram(ProgramStage stage, const std::vector<uint32_t>& words, Program** program)
{
    *program = nullptr;
    if (words.empty())
        return kErrInvalidCall;
    if (Result fault = m_core->faults->Take(FaultOp::CreateProgram); fault != kOk)
        return fault;
    *program = new Program(stage, words);
    // The backing sees the finished program and can refuse it. The new object is then released and
    // the backing's result goes to the caller.
    if (Result result = m_backing->ProgramMade(**program); result != kOk) {
        SafeRelease(*program);
        Log(Text("CreateProgram(%s) = 0x%08X", stage == ProgramStage::Vertex ? "vertex" : "pixel", result));
        return result;
    }
    Log(Text("CreateProgram(%s, %zu words)", stage == ProgramStage::Vertex ? "vertex" : "pixel", words.size()));
    return kOk;
}

/// States

Result Device::SetRenderState(uint32_t state, uint32_t value)
{
    if (state >= kRenderStateCount)
        return kErrInvalidCall;
    if (Journaling())
        Log(Text("SetRenderState(%u, %u)", state, value));
    m_state.draw.renderStates[state] = value;
    return kOk;
}

Result Device::SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value)
{
    if (stage >= 8 || state >= kTextureStageStateCount)
        return kErrInvalidCall;
    if (Journaling())
        Log(Text("SetTextureStageState(%u, %u, %u)", stage, state, value));
    m_state.draw.stageStates[stage][state] = value;
    return kOk;
}

Result Device::SetSamplerState(uint32_t sampler, uint32_t state, uint32_t value)
{
    if (sampler >= m_state.samplerStates.size() || state >= kSamplerStateCount)
        return kErrInvalidCall;
    if (Journaling())
        Log(Text("SetSamplerState(%u, %u, %u)", sampler, state, value));
    m_state.samplerStates[sampler][state] = value;
    return kOk;
}

Result Device::SetTransform(uint32_t transform, const Matrix& matrix)
{
    if (transform >= kTransformCount)
        return kErrInvalidCall;
    if (Journaling())
        Log(Text("SetTransform(%u)", transform));
    m_state.transforms[transform] = matrix;
    return kOk;
}

Result Device::SetClipPlane(uint32_t index, const float plane[4])
{
    if (index >= m_state.clipPlanes.size())
        return kErrInvalidCall;
    if (Journaling())
        Log(Text("SetClipPlane(%u, %g, %g, %g, %g)", index, plane[0], plane[1], plane[2], plane[3]));
    std::copy(plane, plane + 4, m_state.clipPlanes[index].begin());
    return kOk;
}

Result Device::GetClipPlane(uint32_t index, float plane[4]) const
{
    if (index >= m_state.clipPlanes.size())
        return kErrInvalidCall;
    std::copy(m_state.clipPlanes[index].begin(), m_state.clipPlanes[index].end(), plane);
    return kOk;
}

Result Device::SetMaterial(const Material& material)
{
    Log("SetMaterial");
    m_state.material = material;
    return kOk;
}

Result Device::SetLight(uint32_t index, const Light& light)
{
    if (index >= kLightCount)
        return kErrInvalidCall;
    Log(Text("SetLight(%u, %u)", index, light.type));
    m_state.lights[index] = light;
    return kOk;
}

Result Device::LightEnable(uint32_t index, bool enable)
{
    if (index >= kLightCount)
        return kErrInvalidCall;
    Log(Text("LightEnable(%u, %d)", index, enable ? 1 : 0));
    m_state.lightEnabled[index] = enable;
    return kOk;
}

Result Device::SetViewport(const Viewport& viewport)
{
    Log(Text("SetViewport(%u, %u, %u, %u, %g, %g)", viewport.x, viewport.y, viewport.width, viewport.height,
               viewport.minZ, viewport.maxZ));
    m_state.draw.viewport = viewport;
    return kOk;
}

// Stores the counted reference and the draw part's plain copy together. Null unbinds the stage.
Result Device::SetTexture(uint32_t stage, Object* texture)
{
    if (stage >= m_state.textures.size())
        return kErrInvalidCall;
    if (Journaling())
        Log(Text("SetTexture(%u, ", stage) + NameOf(texture) + ")");
    Hold(m_state.textures[stage], texture);
    m_state.draw.textures[stage] = texture;
    return kOk;
}

Result Device::SetVertexLayout(VertexLayout* layout)
{
    Hold(m_state.vertexLayout, layout);
    m_state.draw.vertexLayout = layout;
    // A layout and an FVF code replace each other as the vertex description. A null layout leaves
    // the FVF alone, so the code set by SetFVF is not lost by clearing a layout that was not
    // bound.
    if (layout)
        m_state.draw.fvf = 0;
    if (Journaling())
        Log(layout ? "SetVertexLayout(layout)" : "SetVertexLayout(null)");
    return kOk;
}

// Drops any bound layout, even when fvf is 0, so that the code is the only vertex description
// left.
Result Device::SetFVF(uint32_t fvf)
{
    SafeRelease(m_state.vertexLayout);
    m_state.draw.vertexLayout = nullptr;
    m_state.draw.fvf = fvf;
    if (Journaling())
        Log(Text("SetFVF(0x%X)", fvf));
    return kOk;
}

Result Device::SetVertexProgram(Program* program)
{
    Hold(m_state.vertexProgram, program);
    m_state.draw.vertexProgram = program;
    if (Journaling())
        Log(program ? "SetVertexProgram(program)" : "SetVertexProgram(null)");
    return kOk;
}

Result Device::SetPixelProgram(Program* program)
{
    Hold(m_state.pixelProgram, program);
    m_state.draw.pixelProgram = program;
    if (Journaling())
        Log(program ? "SetPixelProgram(program)" : "SetPixelProgram(null)");
    return kOk;
}

Result Device::SetStreamSource(uint32_t stream, Buffer* buffer, uint32_t offset, uint32_t stride)
{
    // Two limits apply: the size of the state table and the number of streams that the device's
    // caps announce.
    if (stream >= m_state.streams.size() || stream >= m_core->caps.maxStreams)
        return kErrInvalidCall;
    if (Journaling())
        Log(Text("SetStreamSource(%u, %s, %u, %u)", stream, buffer ? "buffer" : "null", offset, stride));
    Hold(m_state.streams[stream].buffer, buffer);
    m_state.streams[stream].offset = offset;
    m_state.streams[stream].stride = stride;
    return kOk;
}

// The setting packs a count with two flag bits. Accepted are INDEXEDDATA with a count of 1 or
// more, INSTANCEDATA with exactly 1, and a plain 1. So INDEXEDDATA | 100 passes, while
// INSTANCEDATA | 2, a plain 2, a count of 0 and both flags together are refused.
Result Device::SetStreamSourceFreq(uint32_t stream, uint32_t setting)
{
    const uint32_t count = setting & ~(STREAMSOURCE_INDEXEDDATA | STREAMSOURCE_INSTANCEDATA);
    const bool indexed = (setting & STREAMSOURCE_INDEXEDDATA) != 0;
    const bool instance = (setting & STREAMSOURCE_INSTANCEDATA) != 0;
    if (stream >= m_state.streams.size() || stream >= m_core->caps.maxStreams || (indexed && instance)
        || count == 0 || (instance && count != 1) || (!indexed && !instance && count != 1))
        return kErrInvalidCall;
    if (Journaling())
        Log(Text("SetStreamSourceFreq(%u, 0x%X)", stream, setting));
    // The whole setting is kept, flags included, so whoever reads frequency has to mask them off
    // to get the count.
    m_state.streams[stream].frequency = setting;
    return kOk;
}

Result Device::SetIndices(Buffer* buffer)
{
    if (Journaling())
        Log(buffer ? "SetIndices(buffer)" : "SetIndices(null)");
    Hold(m_state.indices, buffer);
    return kOk;
}

// All or nothing: a range that runs past the bank is refused before any register changes. values
// must hold 4 * count floats.
Result Device::SetVertexConstants(uint32_t first, const float* values, uint32_t count)
{
    if (!StoreConstants(m_state.vertexConstants, first, values, count))
        return kErrInvalidCall;
    if (Journaling())
        Log(Text("SetVertexConstants(%u, %u)", first, count));
    return kOk;
}

Result Device::SetPixelConstants(uint32_t first, const float* values, uint32_t count)
{
    if (!StoreConstants(m_state.pixelConstants, first, values, count))
        return kErrInvalidCall;
    if (Journaling())
        Log(Text("SetPixelConstants(%u, %u)", first, count));
    return kOk;
}

/// Draws

Result Device::DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitives)
{
    DrawCall draw;
    draw.type = type;
    draw.primitives = primitives;
    draw.startVertex = startVertex;
    SubmitDraw(draw);
    return kOk;
}

Result Device::DrawIndexedPrimitive(uint32_t type, int32_t baseVertex, uint32_t minIndex, uint32_t vertices,
                                    uint32_t startIndex, uint32_t primitives)
{
    // An indexed draw needs a bound index buffer; without one it is neither journaled nor passed
    // on.
    if (!m_state.indices)
        return kErrInvalidCall;
    DrawCall draw;
    draw.type = type;
    draw.primitives = primitives;
    draw.indexed = true;
    draw.baseVertex = baseVertex;
    draw.minIndex = minIndex;
    draw.vertices = vertices;
    draw.startIndex = startIndex;
    SubmitDraw(draw);
    return kOk;
}

// Both draw calls end here. The journal gets the call as a line and again with the draw part of
// the state, before the backing draws. The backing runs whether or not the journal is keeping.
void Device::SubmitDraw(const DrawCall& draw)
{
    if (Journaling()) {
        const std::string call = draw.indexed
            ? Text("DrawIndexedPrimitive(%u, %d, %u, %u, %u, %u)", draw.type, draw.baseVertex, draw.minIndex,
                   draw.vertices, draw.startIndex, draw.primitives)
            : Text("DrawPrimitive(%u, %u, %u)", draw.type, draw.startVertex, draw.primitives);
        Log(call);
        m_core->journal->AddDraw(call, m_state.draw);
    }
    m_backing->Draw(*this, draw);
}

/// Cursor

Result Device::SetCursorProperties(uint32_t hotSpotX, uint32_t hotSpotY, Surface* image)
{
    // Only a 32x32 A8R8G8B8 image is taken, and the hot spot has to lie inside it. The copying
    // below relies on these sizes.
    if (!image || image->Desc().width != 32 || image->Desc().height != 32 || image->Desc().format != FMT_A8R8G8B8
        || hotSpotX >= 32 || hotSpotY >= 32)
        return kErrInvalidCall;
    const LevelMemory& memory = image->Memory();
    m_cursorImage.resize(32 * 32 * 4);
    // Rows are copied one at a time because the surface's pitch may be wider than the 128 bytes
    // (32 pixels of 4 bytes) that a row takes in the packed copy. The device keeps the pixels and
    // no reference to the surface.
    for (uint32_t row = 0; row < 32; ++row)
        std::memcpy(&m_cursorImage[row * 128], &memory.bytes[size_t(row) * size_t(memory.pitch)], 128);
    m_cursorHotX = hotSpotX;
    m_cursorHotY = hotSpotY;
    ++m_cursorImages;
    Log(Text("SetCursorProperties(%u, %u)", hotSpotX, hotSpotY));
    return kOk;
}

// Not logged: the cursor is placed before every present.
void Device::SetCursorPosition(int32_t x, int32_t y)
{
    m_cursorX = x;
    m_cursorY = y;
}

// Returns whether the cursor was shown before the call, so the caller can restore it.
bool Device::ShowCursor(bool show)
{
    bool was = m_cursorShown;
    m_cursorShown = show;
    Log(show ? "ShowCursor(true)" : "ShowCursor(false)");
    return was;
}

// Blends the cursor into a packed image of 4 bytes per pixel. A buffer too small for the given
// size is left untouched.
void DrawCursorOver(const Device& device, uint32_t width, uint32_t height, std::vector<uint8_t>& pixels)
{
    if (!device.CursorDrawn() || pixels.size() < size_t(width) * height * 4)
        return;
    const std::vector<uint8_t>& image = device.CursorImage();
    // The 64-bit casts let the corner go negative. With x at 5 and a hot spot of 8, left is -3, so
    // columns 0 to 2 are skipped and column 3 lands on x = 0.
    const int64_t left = int64_t(device.CursorX()) - device.CursorHotSpotX();
    const int64_t top = int64_t(device.CursorY()) - device.CursorHotSpotY();
    for (int64_t row = 0; row < 32; ++row) {
        const int64_t y = top + row;
        if (y < 0 || y >= int64_t(height))
            continue;
        for (int64_t column = 0; column < 32; ++column) {
            const int64_t x = left + column;
            if (x < 0 || x >= int64_t(width))
                continue;
            const uint8_t* from = &image[size_t(row * 32 + column) * 4];
            uint8_t* to = &pixels[(size_t(y) * width + size_t(x)) * 4];
            const uint32_t alpha = from[3];
            // Weighs the cursor by alpha and the image by the rest; adding 127 rounds to the
            // nearest value. Cursor 200 over 100 with alpha 128 gives (25600 + 12700 + 127) / 255
            // = 150. Alpha 0 keeps the image and 255 replaces it. The fourth byte of the image is
            // not changed.
            for (int channel = 0; channel < 3; ++channel)
                to[channel] = uint8_t((from[channel] * alpha + to[channel] * (255 - alpha) + 127) / 255);
        }
    }
}

} // namespace plat::gfx
