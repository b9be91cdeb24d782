#pragma once
// What the graphics device tests share.

#include "gfx/GfxTypes.h"

#include <cstdint>

// A windowed device: one 32-bit back buffer, discarded at present, with a
// depth and stencil surface.
inline plat::gfx::PresentParams WindowedParams(uint32_t width, uint32_t height)
{
    plat::gfx::PresentParams params;
    params.backBufferWidth = width;
    params.backBufferHeight = height;
    params.backBufferFormat = plat::gfx::FMT_A8R8G8B8;
    params.backBufferCount = 1;
    params.swapEffect = plat::gfx::SWAPEFFECT_DISCARD;
    params.windowed = true;
    params.enableAutoDepthStencil = true;
    params.autoDepthStencilFormat = plat::gfx::FMT_D24S8;
    return params;
}
