#pragma once
// The OpenGL graphics layer: Mesa through surfaceless EGL, a 4.5 core
// context without a window, drawing into a framebuffer object that stands
// for the back buffer. It follows the original API's conventions (rows from
// the top, pixel centres on integers, clockwise fronts, 0..1 depth) so that
// the drawing code above sees no difference from the null device, apart
// from real pixels.

#include "gfx/GfxSystem.h"

#include <memory>
#include <string>

namespace plat::gfx {

// One adapter named after the GL renderer, shader model 3, the common modes.
SystemConfig GlSystemConfig();

class GlGraphics final : public GraphicsLayer {
public:
    GlGraphics() : GlGraphics(GlSystemConfig()) { }
    explicit GlGraphics(SystemConfig systemConfig) : config(std::move(systemConfig)) { }

    // Null when no EGL display or GL 4.5 context can be made; `lastError`
    // says why.
    System* OpenSystem() override;

    SystemConfig config;
    // Asks Mesa for its software rasteriser (llvmpipe) unless the
    // environment already chose a driver.
    bool software { true };
    std::string lastError;
    std::shared_ptr<Journal> journal { std::make_shared<Journal>() };
    std::shared_ptr<Faults> faults { std::make_shared<Faults>() };
};

// The layer a configuration value names: "opengl" (or "gl") or anything
// else for the null device.
std::unique_ptr<GraphicsLayer> MakeGraphicsLayer(const std::string& name);

} // namespace plat::gfx
