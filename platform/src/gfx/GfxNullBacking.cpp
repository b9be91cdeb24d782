// The null device's backing: the back buffer and depth surface are memory
// (A8R8G8B8 and D24S8), clears fill them exactly inside the viewport, draws
// leave them as they are, and reading back copies the memory out.

#include "gfx/GfxSystem.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace plat::gfx {

namespace {

// Works for 4-byte texels only; the caller checks that. The viewport is clipped to the surface,
// and one that starts beyond the edge fills nothing because the loops don't run.
void FillRect(LevelMemory& memory, const Viewport& viewport, uint32_t value)
{
    uint32_t right = std::min(memory.width, viewport.x + viewport.width);
    uint32_t bottom = std::min(memory.height, viewport.y + viewport.height);
    for (uint32_t y = viewport.y; y < bottom; ++y) {
        uint8_t* row = memory.bytes.data() + size_t(y) * size_t(memory.pitch);
        for (uint32_t x = viewport.x; x < right; ++x)
            std::memcpy(row + size_t(x) * 4, &value, 4);
    }
}

class NullBacking final : public DeviceBacking {
public:
    void Clear(Device& device, uint32_t flags, uint32_t color, float z, uint32_t stencil) override
    {
        const Viewport& viewport = device.GetViewport();
        Surface* target = device.CurrentTarget();
        // The colour is written as it is, without conversion, so the format need only have 4-byte
        // texels.
        if ((flags & CLEAR_TARGET) != 0 && target && FormatUnitBytes(target->Desc().format) == 4)
            FillRect(target->Memory(), viewport, color);
        Surface* depth = device.CurrentDepth();
        if ((flags & (CLEAR_ZBUFFER | CLEAR_STENCIL)) == 0 || !depth || depth->Desc().format != FMT_D24S8)
            return;
        LevelMemory& memory = depth->Memory();
        // Scales depth to 24 bits: 1.0 gives 0xFFFFFF, and 0.5 gives 8388607.5, which rounds to
        // 0x800000. Clamping first keeps the result from spilling out of its 24 bits.
        uint32_t depthBits = uint32_t(std::lround(std::clamp(z, 0.0f, 1.0f) * 16777215.0f));
        uint32_t right = std::min(memory.width, viewport.x + viewport.width);
        uint32_t bottom = std::min(memory.height, viewport.y + viewport.height);
        for (uint32_t y = viewport.y; y < bottom; ++y) {
            for (uint32_t x = viewport.x; x < right; ++x) {
                uint8_t* at = memory.bytes.data() + size_t(y) * size_t(memory.pitch) + size_t(x) * 4;
                uint32_t word;
                // Depth and stencil share one word, depth in the high 24 bits. Reading it first
                // lets either be cleared alone: clearing stencil to 1 turns 0xFFFFFF00 into
                // 0xFFFFFF01.
                std::memcpy(&word, at, 4);
                if (flags & CLEAR_ZBUFFER)
                    word = (word & 0xFF) | depthBits << 8;
                if (flags & CLEAR_STENCIL)
                    word = (word & 0xFFFFFF00) | (stencil & 0xFF);
                std::memcpy(at, &word, 4);
            }
        }
    }

    // Gives tightly packed B, G, R, A rows from the top down, the layout EncodeImage takes. Other
    // formats return false and leave pixels untouched.
    bool ReadPixels(Device& device, Surface& surface, std::vector<uint8_t>& pixels) override
    {
        const SurfaceDesc& desc = surface.Desc();
        if (desc.format != FMT_A8R8G8B8 && desc.format != FMT_X8R8G8B8)
            return false;
        const LevelMemory& memory = surface.Memory();
        pixels.resize(size_t(desc.width) * desc.height * 4);
        // Copies row by row because the surface's rows are padded and the output's are not.
        for (uint32_t y = 0; y < desc.height; ++y)
            std::memcpy(&pixels[size_t(y) * desc.width * 4], &memory.bytes[size_t(y) * size_t(memory.pitch)],
                        size_t(desc.width) * 4);
        // The unused byte may hold anything, so it is set to opaque before it can pass for alpha.
        if (desc.format == FMT_X8R8G8B8)
            for (size_t i = 3; i < pixels.size(); i += 4)
                pixels[i] = 0xFF;
        return true;
    }
};

} // namespace

std::unique_ptr<DeviceBacking> MakeNullBacking()
{
    return std::make_unique<NullBacking>();
}

} // namespace plat::gfx
