#pragma once
// The software raster behind the launcher's real windows: turns a canvas's
// display list into 32-bit pixels (0xAARRGGBB, rows from the top), the
// pictures decoded with libpng from the resources they name, the texts
// drawn with FreeType in a metric-compatible serif face. The X11 windows
// and their tests draw through this one function, so what a window shows
// is what the headless drawing of the same state rasters to.

#include "PlatCanvas.h"

#include <cstdint>
#include <vector>

struct RasterPixels {
    int32_t width { 0 };
    int32_t height { 0 };
    std::vector<uint32_t> pixels;
    uint32_t At(int32_t x, int32_t y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// Rasters the items in order over a transparent picture of that size.
RasterPixels RasterDisplayList(const std::vector<plat::DrawItem>& items, int32_t width, int32_t height);
// Draws the items onto existing pixels.
void RasterOnto(RasterPixels& target, const std::vector<plat::DrawItem>& items);
// The width the text takes in that font, in pixels.
int32_t RasterTextWidth(const std::u16string& text, const plat::Font& font);
