#pragma once
// A graphics device: its back buffer and depth surface, the objects it
// makes, its states and its draws. One class keeps the rules every backing
// obeys (pools, the reset rule, the cooperative level, injected failures,
// memory accounting, the journal); a DeviceBacking does what only the
// backing can (clears, draws, presents and reading the picture back).
//
// Cooperative level: a device is OK until it is lost. A lost device answers
// kErrDeviceLost to TestCooperativeLevel a given number of times, then
// kErrDeviceNotReset until a Reset succeeds. A failed Reset also leaves the
// device waiting for a reset.
//
// Reset rule: Reset answers kErrInvalidCall while any default-pool object
// made by the device lives, or while a reference handed out to the back
// buffer or the depth surface is held; the journal names the survivors.
// A successful Reset makes new back-buffer and depth surfaces and brings
// every state back to its default.
//
// Main thread only.

#include "gfx/GfxJournal.h"
#include "gfx/GfxObjects.h"

#include <array>
#include <memory>
#include <vector>

namespace plat::gfx {

class Device;

// Every state a device holds. Unset render states hold the original API's
// defaults.
struct DeviceState {
    DrawState draw;
    std::array<std::array<uint32_t, kSamplerStateCount>, 16> samplerStates {};
    std::vector<Matrix> transforms;        // by transform number, 0 to 511
    std::array<std::array<float, 4>, 6> clipPlanes {};
    Material material;
    std::array<Light, kLightCount> lights {};
    std::array<bool, kLightCount> lightEnabled {};
    std::array<Object*, 16> textures {};
    struct Stream {
        Buffer* buffer { nullptr };
        uint32_t offset { 0 };
        uint32_t stride { 0 };
        // 1: plain vertex data; else a STREAMSOURCE_ flag with its count.
        uint32_t frequency { 1 };
    };
    std::array<Stream, 16> streams {};
    Buffer* indices { nullptr };
    VertexLayout* vertexLayout { nullptr };
    Program* vertexProgram { nullptr };
    Program* pixelProgram { nullptr };
    std::vector<std::array<float, 4>> vertexConstants;
    std::vector<std::array<float, 4>> pixelConstants;
};

// One draw as the device was asked for it.
struct DrawCall {
    uint32_t type { 0 };            // primitive type
    uint32_t primitives { 0 };
    bool indexed { false };
    uint32_t startVertex { 0 };     // drawn without indices
    int32_t baseVertex { 0 };       // drawn with indices
    uint32_t minIndex { 0 };
    uint32_t vertices { 0 };
    uint32_t startIndex { 0 };
};

// What a backing does for the device.
class DeviceBacking {
public:
    virtual ~DeviceBacking() = default;

    // The back buffer and depth surface were made anew (create or reset).
    virtual void OnSurfacesMade(Device& device) { }
    // Fills the viewport's part of the current target and depth surface.
    virtual void Clear(Device& device, uint32_t flags, uint32_t color, float z, uint32_t stencil) = 0;
    virtual void Draw(Device& device, const DrawCall& call) { }
    // A program was made from its words: a hardware backing builds it here
    // and answers a failure when it cannot.
    virtual Result ProgramMade(Program& program) { return kOk; }
    // Shows the back buffer with the cursor over it (see ReadScreen).
    virtual void Present(Device& device) { }
    // The surface's pixels as A8R8G8B8 rows of width × 4 bytes, top row first.
    virtual bool ReadPixels(Device& device, Surface& surface, std::vector<uint8_t>& pixels) = 0;
    // The back buffer as the screen shows it: the cursor drawn over it when
    // shown. By default the cursor is laid over the read pixels here.
    virtual bool ReadScreen(Device& device, std::vector<uint8_t>& pixels);
    // A lock of the resource's memory ended: what was written there is to be
    // mirrored. For textures the level counts those of all faces before it.
    virtual void Uploaded(Resource& resource, uint32_t level) { }
    // The resource is being freed.
    virtual void Released(Resource& resource) { }
};

class Device final : public Object {
public:
    Device(std::shared_ptr<DeviceCore> core, std::unique_ptr<DeviceBacking> backing, const PresentParams& params,
           uint32_t behaviour);

    /// \name Presentation and loss
    [[nodiscard]] Result TestCooperativeLevel();
    [[nodiscard]] Result Reset(const PresentParams& params);
    Result Present();
    Result BeginScene();
    Result EndScene();
    // Only the viewport's part is cleared.
    Result Clear(uint32_t flags, uint32_t color, float z, uint32_t stencil);
    // Loses the device: `lostTests` cooperative-level tests answer lost, then
    // it waits for a reset.
    void Lose(int32_t lostTests);
    const PresentParams& Params() const { return m_params; }
    uint32_t BehaviourFlags() const { return m_behaviour; }

    /// \name Memory and surfaces
    uint32_t GetAvailableTextureMem() const;
    // What the device's objects hold now: how many of a kind live, and the
    // bytes of the pools counted against the video memory.
    int64_t LiveObjects(ResourceKind kind) const;
    int64_t ObjectsMade() const;
    uint64_t UsedMemory() const;
    [[nodiscard]] Result EvictManagedResources();
    // The surfaces come with a reference of their own.
    [[nodiscard]] Result GetRenderTarget(uint32_t index, Surface** surface);
    [[nodiscard]] Result GetDepthStencilSurface(Surface** surface);
    [[nodiscard]] Result SetRenderTarget(uint32_t index, Surface* surface);
    [[nodiscard]] Result SetDepthStencilSurface(Surface* surface);
    // The surface's pixels as A8R8G8B8, top row first, width × 4 bytes a row.
    bool ReadPixels(Surface& surface, std::vector<uint8_t>& pixels);
    const Caps& DeviceCaps() const;

    /// \name Making objects
    [[nodiscard]] Result CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                       uint32_t format, uint32_t pool, Texture** texture);
    // Six square faces, made empty.
    [[nodiscard]] Result CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format,
                                           uint32_t pool, Texture** texture);
    [[nodiscard]] Result CreateVertexBuffer(uint32_t size, uint32_t usage, uint32_t fvf, uint32_t pool,
                                            Buffer** buffer);
    [[nodiscard]] Result CreateIndexBuffer(uint32_t size, uint32_t usage, uint32_t format, uint32_t pool,
                                           Buffer** buffer);
    [[nodiscard]] Result CreateRenderTarget(uint32_t width, uint32_t height, uint32_t format, Surface** surface);
    [[nodiscard]] Result CreateDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format,
                                                   Surface** surface);
    [[nodiscard]] Result CreateVertexLayout(const std::vector<VertexElement>& elements, VertexLayout** layout);
    [[nodiscard]] Result CreateProgram(ProgramStage stage, const std::vector<uint32_t>& words, Program** program);

    /// \name States
    Result SetRenderState(uint32_t state, uint32_t value);
    Result SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value);
    Result SetSamplerState(uint32_t sampler, uint32_t state, uint32_t value);
    Result SetTransform(uint32_t transform, const Matrix& matrix);
    Result SetClipPlane(uint32_t index, const float plane[4]);
    Result GetClipPlane(uint32_t index, float plane[4]) const;
    Result SetMaterial(const Material& material);
    // Lights 0 to 7; others answer kErrInvalidCall.
    Result SetLight(uint32_t index, const Light& light);
    Result LightEnable(uint32_t index, bool enable);
    Result SetViewport(const Viewport& viewport);
    const Viewport& GetViewport() const { return m_state.draw.viewport; }
    // Textures and programs are held by the device while set.
    Result SetTexture(uint32_t stage, Object* texture);
    Result SetVertexLayout(VertexLayout* layout);
    Result SetFVF(uint32_t fvf);
    Result SetVertexProgram(Program* program);
    Result SetPixelProgram(Program* program);
    Result SetStreamSource(uint32_t stream, Buffer* buffer, uint32_t offset, uint32_t stride);
    // Instancing: 1 (plain), INDEXEDDATA | n on the geometry stream, or
    // INSTANCEDATA | 1 on a per-instance stream. Other values answer
    // kErrInvalidCall.
    Result SetStreamSourceFreq(uint32_t stream, uint32_t setting);
    Result SetIndices(Buffer* buffer);
    Result SetVertexConstants(uint32_t first, const float* values, uint32_t count);
    Result SetPixelConstants(uint32_t first, const float* values, uint32_t count);
    const DeviceState& State() const { return m_state; }

    /// \name Draws (journaled with their state)
    Result DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitives);
    Result DrawIndexedPrimitive(uint32_t type, int32_t baseVertex, uint32_t minIndex, uint32_t vertices,
                                uint32_t startIndex, uint32_t primitives);

    /// \name Cursor
    // The hardware cursor: while shown and given an image, every present
    // and ReadScreen draw it over the back buffer (never into it) with its
    // hot spot on the cursor position, blended by its alpha.
    // The image must be a 32×32 A8R8G8B8 surface; it is copied.
    [[nodiscard]] Result SetCursorProperties(uint32_t hotSpotX, uint32_t hotSpotY, Surface* image);
    // Returns whether the cursor was shown before.
    bool ShowCursor(bool show);
    // In back-buffer pixels; the cursor may stand partly or wholly outside.
    void SetCursorPosition(int32_t x, int32_t y);
    bool CursorShown() const { return m_cursorShown; }
    // Shown with an image: what a present draws.
    bool CursorDrawn() const { return m_cursorShown && !m_cursorImage.empty(); }
    const std::vector<uint8_t>& CursorImage() const { return m_cursorImage; }
    // Grows with every new image, so that a backing knows when to take it again.
    uint64_t CursorImageCount() const { return m_cursorImages; }
    uint32_t CursorHotSpotX() const { return m_cursorHotX; }
    uint32_t CursorHotSpotY() const { return m_cursorHotY; }
    int32_t CursorX() const { return m_cursorX; }
    int32_t CursorY() const { return m_cursorY; }
    // The back buffer's pixels as the screen shows them, with the cursor
    // (A8R8G8B8, top row first); false when they cannot be read.
    bool ReadScreen(std::vector<uint8_t>& pixels);

    /// \name For backings and tests
    Surface* BackBuffer() { return m_backBuffer; }
    Surface* DepthSurface() { return m_depthSurface; }
    Surface* CurrentTarget() { return m_target ? m_target : m_backBuffer; }
    Surface* CurrentDepth() { return m_depth; }
    Journal& GetJournal();
    Faults& GetFaults();
    bool InScene() const { return m_inScene; }

private:
    ~Device() override;
    void MakeSurfaces();
    void DropSurfaces();
    void ResetStates();
    void Log(std::string line);
    // Whether the journal keeps lines: the frequent calls format none otherwise.
    bool Journaling() const;
    // Logs and journals the call with the draw state, then hands it to the backing.
    void SubmitDraw(const DrawCall& draw);
    template <class T>
    static void Hold(T*& slot, T* object);
    Result CreateChecked(uint32_t pool, uint32_t bytes, const char* what);
    // A render target or depth surface in the default pool.
    Result CreateDefaultSurface(uint32_t width, uint32_t height, uint32_t format, uint32_t usage, ResourceKind kind,
                                const char* what, Surface** surface);

    std::shared_ptr<DeviceCore> m_core;
    std::unique_ptr<DeviceBacking> m_backing;
    PresentParams m_params;
    uint32_t m_behaviour { 0 };
    DeviceState m_state;
    Surface* m_backBuffer { nullptr };
    Surface* m_depthSurface { nullptr };
    Surface* m_target { nullptr };
    Surface* m_depth { nullptr };
    int32_t m_lostTests { 0 };
    bool m_needsReset { false };
    bool m_inScene { false };
    bool m_cursorShown { false };
    std::vector<uint8_t> m_cursorImage;
    uint32_t m_cursorHotX { 0 };
    uint32_t m_cursorHotY { 0 };
    int32_t m_cursorX { 0 };
    int32_t m_cursorY { 0 };
    uint64_t m_cursorImages { 0 };
};

// Lays the device's cursor over a picture of width × height A8R8G8B8
// pixels, top row first, as a present shows it (source over, by the
// image's alpha; the picture's alpha stays).
void DrawCursorOver(const Device& device, uint32_t width, uint32_t height, std::vector<uint8_t>& pixels);

} // namespace plat::gfx
