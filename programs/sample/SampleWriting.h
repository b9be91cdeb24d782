#pragma once
// What the sample's writers share: texels and texture files, and the shape
// of the vale's ground (the world writer builds the terrain from it, the
// tools writer draws the editor's minimap of it).

#include "KObject.h"
#include "KPackage.h"
#include "KTexture.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace sample {

// The grid: 4 x 4 sectors of 16 units (x and y from -32 to 32): the editor
// edits only sectors whose eight neighbours are there, the middle four.
constexpr int32_t kGrid = 4;
constexpr float kZoneSize = 16;
constexpr float kWaterHeight = 0.2f;

template <typename T>
T* Make(KPackage* package, const char* name)
{
    return Cast<T>(CreateObject(&T::StaticClass(), name, nullptr, package));
}

// Values the files keep are rounded to a fine grid, in double precision: a
// compiler that evaluates the float expressions a little differently (the
// sanitizer build) still writes the same bytes.
inline float OnGrid(double value, double steps = 4096) { return float(std::round(value * steps) / steps); }

// The ground height in world units: a vale whose sides rise toward the
// edges of the grid (so that no view sees past the terrain), a gentle hill
// to the north-west and, south-east of the middle, a pool whose bottom lies
// below the water. The pool stays inside its sector (x 0..16, y -16..0),
// which holds the water.
inline double ExactHeight(double x, double y)
{
    const double hillX = x + 12, hillY = y - 14;
    const double poolX = x - 6, poolY = y + 5;
    const double edge = std::fmax(std::fabs(x), std::fabs(y));
    const double rise = std::fmin(std::fmax((edge - 18.0) / 14.0, 0.0), 1.0);
    return 1.0 + 7.0 * std::exp(-(hillX * hillX + hillY * hillY) / 180.0) + 7.0 * rise * rise
        - 3.5 * std::exp(-(poolX * poolX + poolY * poolY) / 12.0);
}

inline uint32_t Argb(float r, float g, float b, float a = 1)
{
    auto byte = [](float v) { return uint32_t(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f)); };
    return byte(a) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b);
}

// A small fixed hash for texture grain: the same texels on every run.
inline float Grain(int32_t x, int32_t y)
{
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return float((h ^ (h >> 16)) & 0xFF) / 255.0f;
}

// A texture object of one level of ARGB texels, its data file written
// where the render device reads it (Resource/Texture/<package>).
inline KTexture* PaintTexture(const std::filesystem::path& root, KPackage* package, const char* name, int32_t width,
                              int32_t height, const std::function<uint32_t(int32_t row, int32_t column)>& texel)
{
    KTexture* texture = Make<KTexture>(package, name);
    texture->uSize = width;
    texture->vSize = height;
    texture->format = TF_RGBA8;
    texture->mipLevel = 1;
    std::string bytes;
    for (int32_t row = 0; row < height; ++row)
        for (int32_t column = 0; column < width; ++column) {
            const uint32_t value = texel(row, column);
            for (int shift = 0; shift < 32; shift += 8)
                bytes.push_back(char(value >> shift & 0xFF));
        }
    const std::filesystem::path folder = root / "Resource" / "Texture" / package->name.Text();
    std::filesystem::create_directories(folder);
    std::ofstream(folder / (std::string(name) + kTextureFileExtension), std::ios::binary)
        .write(bytes.data(), std::streamsize(bytes.size()));
    return texture;
}

inline KTexture* PaintTexture(const std::filesystem::path& root, KPackage* package, const char* name, int32_t size,
                              const std::function<uint32_t(int32_t row, int32_t column)>& texel)
{
    return PaintTexture(root, package, name, size, size, texel);
}

} // namespace sample
