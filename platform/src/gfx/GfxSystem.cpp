/*
 * Implements a graphics system that answers adapter, format and capability questions from a
 * configuration held in memory and creates devices from it. NullGraphics::OpenSystem builds a
 * System, and System::CreateDevice passes the same journal and fault table on to the device core.
 * The journal keeps a bounded list of calls and draws, and the fault table makes chosen operations
 * fail a set number of times. Several queries and CreateDevice take a pending fault before they
 * check their arguments, so even an invalid call uses one up.
 */
#include "gfx/GfxSystem.h"

#include "GfxDeviceCore.h"
#include "PlatLayerSlot.h"

#include <cstdio>

namespace plat::gfx {

/// Configurations

void UseShaderModel3(Caps& caps)
{
    caps.vertexShaderVersion = VertexShaderVersion(3, 0);
    caps.pixelShaderVersion = PixelShaderVersion(3, 0);
}

void UseShaderModel2(Caps& caps)
{
    caps.vertexShaderVersion = VertexShaderVersion(2, 0);
    caps.pixelShaderVersion = PixelShaderVersion(2, 0);
}

void UsePixelShader14(Caps& caps)
{
    caps.vertexShaderVersion = VertexShaderVersion(1, 1);
    caps.pixelShaderVersion = PixelShaderVersion(1, 4);
}

// Version 0.0 for both stages stands for an adapter without programmable shaders.
void UseFixedFunction(Caps& caps)
{
    caps.vertexShaderVersion = VertexShaderVersion(0, 0);
    caps.pixelShaderVersion = PixelShaderVersion(0, 0);
}

SystemConfig DefaultSystemConfig()
{
    SystemConfig config;
    AdapterConfig adapter;
    adapter.identifier.driver = "null";
    adapter.identifier.description = "Null graphics adapter";
    adapter.identifier.vendorId = 0x10DE;
    adapter.identifier.deviceId = 0x0402;
    // These sizes are also the ones that ValidParams accepts for full screen under this
    // configuration.
    for (auto [width, height] : { std::pair { 800u, 600u }, { 1024u, 768u }, { 1280u, 720u }, { 1280u, 1024u },
                                  { 1920u, 1080u } })
        adapter.modes.push_back(DisplayMode { width, height, 60, FMT_X8R8G8B8 });
    adapter.current = DisplayMode { 1920, 1080, 60, FMT_X8R8G8B8 };
    config.adapters.push_back(adapter);
    UseShaderModel3(config.caps);
    // Each pair is a sample type and its number of quality levels, so 2 and 4 samples have one
    // level each, and 3 is reported as not available.
    config.multisamples = { { 2, 1 }, { 4, 1 } };
    return config;
}

/// The system

System::System(SystemConfig config, std::shared_ptr<Journal> journal, std::shared_ptr<Faults> faults,
               BackingFactory backing)
    : m_config(std::move(config)), m_journal(std::move(journal)), m_faults(std::move(faults)),
      m_backing(std::move(backing)), m_shaders(m_journal, m_faults)
{
}

Result System::GetAdapterIdentifier(uint32_t adapter, uint32_t flags, AdapterIdentifier& identifier)
{
    if (Result fault = m_faults->Take(FaultOp::AdapterIdentifier); fault != kOk)
        return fault;
    if (adapter >= AdapterCount())
        return kErrInvalidCall;
    identifier = m_config.adapters[adapter].identifier;
    return kOk;
}

uint32_t System::GetAdapterModeCount(uint32_t adapter, uint32_t format) const
{
    // An unknown adapter or any other format has zero modes. EnumAdapterModes relies on this:
    // every index is then out of range, and it needs no adapter check of its own.
    if (adapter >= AdapterCount() || format != FMT_X8R8G8B8)
        return 0;
    return uint32_t(m_config.adapters[adapter].modes.size());
}

Result System::EnumAdapterModes(uint32_t adapter, uint32_t format, uint32_t index, DisplayMode& mode) const
{
    if (index >= GetAdapterModeCount(adapter, format))
        return kErrInvalidCall;
    mode = m_config.adapters[adapter].modes[index];
    return kOk;
}

Result System::GetAdapterDisplayMode(uint32_t adapter, DisplayMode& mode)
{
    if (Result fault = m_faults->Take(FaultOp::DisplayMode); fault != kOk)
        return fault;
    if (adapter >= AdapterCount())
        return kErrInvalidCall;
    mode = m_config.adapters[adapter].current;
    return kOk;
}

Result System::GetDeviceCaps(uint32_t adapter, uint32_t type, Caps& caps)
{
    if (Result fault = m_faults->Take(FaultOp::DeviceCaps); fault != kOk)
        return fault;
    // A bad adapter is reported here as not available, where the identifier and display mode
    // queries call it an invalid call.
    if (adapter >= AdapterCount() || type != DEVTYPE_HAL)
        return kErrNotAvailable;
    caps = m_config.caps;
    return kOk;
}

Result System::CheckDeviceFormat(uint32_t adapter, uint32_t type, uint32_t adapterFormat, uint32_t usage,
                                 uint32_t resourceType, uint32_t format) const
{
    // FormatUnitBytes returns 0 for a format it does not know, which serves as the test for
    // support. The device type, adapter format and resource type do not affect the answer.
    if (adapter >= AdapterCount() || FormatUnitBytes(format) == 0)
        return kErrNotAvailable;
    // Only the half-float format used as a render target depends on the configuration. Blending is
    // looked at only together with the render target flag; as a plain texture the format passes.
    if (format == FMT_A16B16G16R16F && (usage & USAGE_RENDERTARGET) != 0) {
        if (!m_config.hdrTarget || ((usage & USAGE_QUERY_POSTPIXELSHADER_BLENDING) != 0 && !m_config.hdrBlending))
            return kErrNotAvailable;
    }
    return kOk;
}

Result System::CheckDeviceMultiSampleType(uint32_t adapter, uint32_t type, uint32_t format, bool windowed,
                                          uint32_t multiSampleType, uint32_t* qualityLevels) const
{
    // Cleared first, so a caller that passes a pointer reads 0 levels after any failure.
    if (qualityLevels)
        *qualityLevels = 0;
    if (adapter >= AdapterCount() || multiSampleType > kMaxMultisampleType)
        return kErrInvalidCall;
    // No multisampling works with one level whatever the configuration lists.
    if (multiSampleType == 0) {
        if (qualityLevels)
            *qualityLevels = 1;
        return kOk;
    }
    for (auto [sampleType, levels] : m_config.multisamples) {
        if (sampleType == multiSampleType) {
            if (qualityLevels)
                *qualityLevels = levels;
            return kOk;
        }
    }
    return kErrNotAvailable;
}

bool System::ValidParams(const PresentParams& params) const
{
    if (params.backBufferWidth == 0 || params.backBufferHeight == 0 || params.backBufferWidth > kMaxBackBufferSide
        || params.backBufferHeight > kMaxBackBufferSide || FormatUnitBytes(params.backBufferFormat) != 4)
        return false;
    // Quality counts from 0, so it must be below the level count: with the pair { 4, 1 } only
    // quality 0 passes. Multisampling also demands the discard swap effect and a back buffer that
    // cannot be locked.
    if (params.multiSampleType != 0) {
        uint32_t levels = 0;
        if (CheckDeviceMultiSampleType(0, DEVTYPE_HAL, params.backBufferFormat, params.windowed,
                                       params.multiSampleType, &levels) != kOk
            || params.multiSampleQuality >= levels || params.swapEffect != SWAPEFFECT_DISCARD
            || (params.flags & PRESENTFLAG_LOCKABLE_BACKBUFFER) != 0)
            return false;
    }
    // Full screen needs a mode of the first adapter with exactly this width and height; refresh
    // rate and format are not compared. With the default modes 1280x720 passes and 1366x768 does
    // not. Without adapters there are no modes, so it fails.
    if (!params.windowed) {
        for (auto& mode : m_config.adapters.empty() ? std::vector<DisplayMode>() : m_config.adapters[0].modes)
            if (mode.width == params.backBufferWidth && mode.height == params.backBufferHeight)
                return true;
        return false;
    }
    return true;
}

Result System::CreateDevice(uint32_t adapter, uint32_t type, void* focusWindow, uint32_t behaviour,
                            const PresentParams& params, Device** device)
{
    *device = nullptr;
    char line[160];
    // An injected fault wins over the argument checks. Either result still reaches the journal
    // line below, so failed attempts are recorded too.
    Result result = m_faults->Take(FaultOp::CreateDevice);
    if (result == kOk && (adapter >= AdapterCount() || type != DEVTYPE_HAL || !ValidParams(params)))
        result = kErrInvalidCall;
    std::snprintf(line, sizeof line, "CreateDevice(%u, %ux%u, behaviour 0x%X) = 0x%08X", adapter,
                  params.backBufferWidth, params.backBufferHeight, behaviour, result);
    m_journal->Add(line);
    if (result != kOk)
        return result;
    // The core shares the journal and faults with the system, so a fault injected later also
    // reaches a device that already exists. The capabilities are copied as they stand now.
    auto core = std::make_shared<DeviceCore>();
    core->journal = m_journal;
    core->faults = m_faults;
    core->caps = m_config.caps;
    core->videoMemory = m_config.videoMemory;
    *device = new Device(std::move(core), m_backing(), params, behaviour);
    return kOk;
}

/// The layer

using GraphicsSlot = LayerSlot<GraphicsLayer, NullGraphics>;

GraphicsLayer& Graphics()
{
    return GraphicsSlot::Instance().Get();
}

std::unique_ptr<GraphicsLayer> InstallGraphics(std::unique_ptr<GraphicsLayer> layer)
{
    return GraphicsSlot::Instance().Install(std::move(layer));
}

System* NullGraphics::OpenSystem()
{
    // Written before the return, so a failed opening leaves a trace as well.
    journal->Add(failOpen ? "OpenSystem = failed" : "OpenSystem");
    if (failOpen)
        return nullptr;
    // The system gets its own copy of the configuration: later changes to it affect only systems
    // opened afterwards. The backing factory runs once for each device created.
    return new System(config, journal, faults, [] { return MakeNullBacking(); });
}

/// Journal and faults

namespace {

// One flag for the whole program. Journal::Add and AddDraw do not read it; they test the journal's
// own keeping member.
bool gKeepJournals = true;

} // namespace

void KeepJournals(bool keep)
{
    gKeepJournals = keep;
}

bool KeepsJournals()
{
    return gKeepJournals;
}

void Journal::Add(std::string line)
{
    if (!keeping)
        return;
    // The oldest line makes room for the new one. With maxLines 3 and the lines a, b and c, adding
    // d leaves b, c and d, so a count covers only what is still held.
    if (m_lines.size() >= maxLines)
        m_lines.pop_front();
    m_lines.push_back(std::move(line));
}

void Journal::AddDraw(std::string call, const DrawState& state)
{
    if (!keeping)
        return;
    // Draws have a limit of their own, so many draws do not push out lines.
    if (m_draws.size() >= maxDraws)
        m_draws.pop_front();
    m_draws.push_back(DrawRecord { std::move(call), state });
}

void Journal::Clear()
{
    m_lines.clear();
    m_draws.clear();
}

int32_t Journal::Count(const std::string& prefix) const
{
    int32_t count = 0;
    // The comparison is 0 exactly when the line starts with the prefix, and that adds 1. A line
    // shorter than the prefix does not match, and an empty prefix matches every line.
    for (auto& line : m_lines)
        count += line.compare(0, prefix.size(), prefix) == 0;
    return count;
}

// Returns copies, oldest first, which stay valid when the journal drops lines or is cleared.
std::vector<std::string> Journal::Matching(const std::string& prefix) const
{
    std::vector<std::string> lines;
    for (auto& line : m_lines)
        if (line.compare(0, prefix.size(), prefix) == 0)
            lines.push_back(line);
    return lines;
}

// Replaces what was pending for this operation rather than adding to it. A count of 0 or less
// disarms it.
void Faults::Inject(FaultOp op, int32_t count, Result code)
{
    m_entries[size_t(op)] = Entry { count, code };
}

// Uses up one pending failure. After Inject with count 2, two calls return the code and the third
// returns kOk.
Result Faults::Take(FaultOp op)
{
    Entry& entry = m_entries[size_t(op)];
    if (entry.count <= 0)
        return kOk;
    --entry.count;
    return entry.code;
}

void Faults::Clear()
{
    m_entries = {};
}

} // namespace plat::gfx
