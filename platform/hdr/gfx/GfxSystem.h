#pragma once
// The graphics system: adapters, display modes, capabilities, format and
// multisample queries, and device creation. The graphics layer in use opens
// it; the layer is chosen by configuration and installed like the other
// platform layers.
//
// Everything the system answers comes from a SystemConfig, so tests (and the
// null device in general) can describe any machine: its adapters and modes,
// a shader level (presets below), the HDR target, multisample types and the
// video memory. A device made by the system shares its journal and faults.

#include "gfx/GfxDevice.h"
#include "gfx/GfxShaderTool.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace plat::gfx {

struct AdapterConfig {
    AdapterIdentifier identifier;
    // Modes of format X8R8G8B8, in the order the adapter lists them.
    std::vector<DisplayMode> modes;
    DisplayMode current;
};

struct SystemConfig {
    std::vector<AdapterConfig> adapters;
    Caps caps;
    // Render-target textures of A16B16G16R16F, and blending after the pixel
    // program on them.
    bool hdrTarget { true };
    bool hdrBlending { true };
    // Multisample types that pass both the colour and the depth query, each
    // with its count of quality levels; type 0 always passes with 1 level.
    std::vector<std::pair<uint32_t, uint32_t>> multisamples;
    // Memory for default and managed objects; creation beyond it answers
    // kErrOutOfVideoMemory.
    uint32_t videoMemory { 256u << 20 };
};

/// \name Configurations
// One adapter with the common desktop modes and shader model 3.
SystemConfig DefaultSystemConfig();
// Shader levels: 3.0, 2.0, pixel 1.4 over vertex 1.1, and fixed function.
void UseShaderModel3(Caps& caps);
void UseShaderModel2(Caps& caps);
void UsePixelShader14(Caps& caps);
void UseFixedFunction(Caps& caps);

using BackingFactory = std::function<std::unique_ptr<DeviceBacking>()>;

class System final : public Object {
public:
    System(SystemConfig config, std::shared_ptr<Journal> journal, std::shared_ptr<Faults> faults,
           BackingFactory backing);

    uint32_t AdapterCount() const { return uint32_t(m_config.adapters.size()); }
    [[nodiscard]] Result GetAdapterIdentifier(uint32_t adapter, uint32_t flags, AdapterIdentifier& identifier);
    uint32_t GetAdapterModeCount(uint32_t adapter, uint32_t format) const;
    [[nodiscard]] Result EnumAdapterModes(uint32_t adapter, uint32_t format, uint32_t index, DisplayMode& mode) const;
    [[nodiscard]] Result GetAdapterDisplayMode(uint32_t adapter, DisplayMode& mode);
    [[nodiscard]] Result GetDeviceCaps(uint32_t adapter, uint32_t type, Caps& caps);
    [[nodiscard]] Result CheckDeviceFormat(uint32_t adapter, uint32_t type, uint32_t adapterFormat, uint32_t usage,
                                           uint32_t resourceType, uint32_t format) const;
    // qualityLevels may be null.
    [[nodiscard]] Result CheckDeviceMultiSampleType(uint32_t adapter, uint32_t type, uint32_t format, bool windowed,
                                                    uint32_t multiSampleType, uint32_t* qualityLevels) const;
    // The device comes with one reference; null on failure.
    [[nodiscard]] Result CreateDevice(uint32_t adapter, uint32_t type, void* focusWindow, uint32_t behaviour,
                                      const PresentParams& params, Device** device);

    // The shader tool, sharing the system's journal and faults.
    ShaderTool& Shaders() { return m_shaders; }

    const SystemConfig& Config() const { return m_config; }
    Journal& GetJournal() { return *m_journal; }

private:
    ~System() override = default;
    bool ValidParams(const PresentParams& params) const;

    SystemConfig m_config;
    std::shared_ptr<Journal> m_journal;
    std::shared_ptr<Faults> m_faults;
    BackingFactory m_backing;
    ShaderTool m_shaders;
};

// The graphics layer: opens the system of the backing it stands for.
class GraphicsLayer {
public:
    virtual ~GraphicsLayer() = default;
    // A new system with one reference; null when no system can be opened.
    virtual System* OpenSystem() = 0;
};

// The layer in use: the null device until another is installed.
GraphicsLayer& Graphics();
// Installs a layer (null restores a fresh null device); returns the old one.
std::unique_ptr<GraphicsLayer> InstallGraphics(std::unique_ptr<GraphicsLayer> layer);

// The null device: objects, states and locks are memory, clears fill the
// memory exactly, draws are journaled but not rasterised.
class NullGraphics final : public GraphicsLayer {
public:
    NullGraphics() : NullGraphics(DefaultSystemConfig()) { }
    explicit NullGraphics(SystemConfig systemConfig) : config(std::move(systemConfig)) { }

    System* OpenSystem() override;

    SystemConfig config;
    // Opening the system fails (no graphics system installed).
    bool failOpen { false };
    std::shared_ptr<Journal> journal { std::make_shared<Journal>() };
    std::shared_ptr<Faults> faults { std::make_shared<Faults>() };
};

std::unique_ptr<DeviceBacking> MakeNullBacking();

} // namespace plat::gfx
