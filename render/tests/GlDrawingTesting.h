#pragma once
// A render device on the OpenGL backing with its drawing interface made for
// a client view (64 x 48 unless the test gives another size), a level for
// the draws to read, the engine's, geometry and world classes registered, a
// fake clock, and a temporary working folder for texture data files. A
// machine without an EGL display fails these tests: it never skips them.
//
// Pictures are compared with golden BMP files beside the tests (each
// channel within 1). Set TALVOR_WRITE_GOLDENS=1 to write them anew for
// review.

#include "DrawingTesting.h"
#include "KClient.h"
#include "KD3DProgramRenderInterface.h"
#include "KD3DRenderDevice.h"
#include "KEngine.h"
#include "KLevel.h"
#include "KName.h"
#include "KResourceReport.h"
#include "KTerrainSector.h"
#include "KTexture.h"
#include "LevelTesting.h"
#include "MadeObjects.h"
#include "TempFolder.h"

#include "PlatClock.h"
#include "gfx/GfxImageFile.h"
#include "gfx/GfxSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

struct GlPixel {
    int r, g, b;
};

// The back buffer's pixels, rows from the top, four bytes each (BGRA).
inline std::vector<uint8_t> ReadBackBuffer(KD3DRenderDevice& device)
{
    std::vector<uint8_t> pixels;
    EXPECT_TRUE(device.GetDevice()->ReadPixels(*device.backBuffer, pixels));
    return pixels;
}

// A picture of width x height (BGRA rows from the top) against the golden
// BMP of that name.
inline void ExpectGoldenPixels(const std::vector<uint8_t>& pixels, int32_t width, int32_t height, const char* name)
{
    using namespace plat::gfx;
    const std::vector<uint8_t> bmp = EncodeImage(ImageFileFormat::Bmp, width, height, pixels);
    const std::filesystem::path path = std::filesystem::path(TEST_FIXTURES_DIR) / "golden" / name;
    if (const char* write = std::getenv("TALVOR_WRITE_GOLDENS"); write && *write == '1') {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bmp.data()),
                                                    std::streamsize(bmp.size()));
    }
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> golden { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
    ASSERT_EQ(golden.size(), bmp.size()) << path;
    int32_t differing = 0;
    for (size_t i = 54; i < bmp.size(); ++i)
        differing += std::abs(int32_t(bmp[i]) - int32_t(golden[i])) > 1;
    EXPECT_EQ(differing, 0) << name;
}

// The back buffer of width x height against the golden BMP of that name.
inline void ExpectGoldenPicture(KD3DRenderDevice& device, int32_t width, int32_t height, const char* name)
{
    ExpectGoldenPixels(ReadBackBuffer(device), width, height, name);
}

// The texture becomes size x size of one level whose data file, written
// into the folder under its name, holds texel(row, column) ARGB.
template <typename Texel>
KTexture* WritePaintedTexture(KTexture* texture, const TempFolder& folder, int32_t size, Texel texel)
{
    std::string bytes;
    for (int32_t row = 0; row < size; ++row)
        for (int32_t column = 0; column < size; ++column) {
            const uint32_t value = texel(row, column);
            bytes.append(reinterpret_cast<const char*>(&value), 4);
        }
    folder.Write(std::string(texture->GetLocalName()) + ".ztx", bytes);
    texture->uSize = size;
    texture->vSize = size;
    texture->format = TF_RGBA8;
    texture->mipLevel = 1;
    texture->SetFolder(folder.Path().c_str());
    return texture;
}

class OpenGlDrawingTest : public DeviceTest {
protected:
    explicit OpenGlDrawingTest(int32_t width = kWidth, int32_t height = kHeight)
        : viewWidth(width)
        , viewHeight(height)
    {
    }

    void SetUp() override
    {
        RegisterLevelClasses();
        ClearResourceRecords();
        DeviceTest::SetUp();
        home = std::filesystem::current_path();
        std::filesystem::current_path(folder.Path());

        device.graphicsBacking = "opengl";
        ASSERT_TRUE(OpenDrawing(viewWidth, viewHeight)) << "the OpenGL backing needs an EGL display";
        level = Make<KLevel>("KLEVEL");
        drawing->level = level;
    }
    void TearDown() override
    {
        DeviceTest::TearDown();
        ClearResourceRecords();
        std::filesystem::current_path(home);
    }

    // A 4 x 4 texture from its data file: the top two rows `top`, the
    // bottom two `bottom` (ARGB).
    KTexture* TwoToneTexture(const char* name, uint32_t top, uint32_t bottom)
    {
        return PaintedTexture(name, 4, [&](int32_t row, int32_t) { return row < 2 ? top : bottom; });
    }
    // A size x size texture of one level from its data file, texel(row,
    // column) ARGB.
    template <typename Texel>
    KTexture* PaintedTexture(const char* name, int32_t size, Texel texel)
    {
        return WritePaintedTexture(Make<KTexture>(name), folder, size, texel);
    }
    KTexture* SolidTexture(const char* name, uint32_t argb) { return TwoToneTexture(name, argb, argb); }
    // A terrain layer of `texture` at scale 1 with a specular shine of 1.
    static TerrainLayer SolidLayer(KTexture* texture)
    {
        TerrainLayer layer {};
        layer.texture = texture;
        layer.scale = KVector2 { 1, 1 };
        layer.specularShine = 1;
        return layer;
    }
    // The level's terrain, `sectors` a side, and in `sector` a flat tile of
    // `cells` unit cells a side at z 0, white, facing up and all in layer 0.
    // The caller adds the layers and the tile's layer list.
    KTerrainInfo* MakeFlatTerrain(KTerrainSector& sector, int32_t cells, int32_t sectors)
    {
        KTerrainInfo* terrain = Make<KTerrainInfo>("terrain");
        terrain->tileNum = cells;
        level->terrainInfo = terrain;
        level->width = sectors;
        level->length = sectors;
        level->terrLodBias.Push(0.0f);

        sector.level = level;
        KTerrainTile& tile = sector.tile;
        tile.level = level;
        tile.sector = &sector;
        tile.terrainInfo = terrain;
        tile.cellSize = 1.0f;
        tile.vertices.Resize((cells + 1) * (cells + 1));
        for (TerrainVertex& v : tile.vertices) {
            v.height = 0;
            v.normal = KVector { 0, 0, 1 };
            v.color = KColor { 1, 1, 1, 1 };
            v.blend = 255;
        }
        return terrain;
    }
    // The pixel at (x, y) of the back buffer, rows from the top.
    GlPixel At(int32_t x, int32_t y)
    {
        const std::vector<uint8_t> pixels = ReadBackBuffer(device);
        const uint8_t* p = &pixels[(size_t(y) * size_t(viewWidth) + size_t(x)) * 4];
        return GlPixel { p[2], p[1], p[0] };
    }
    void ExpectNear(GlPixel actual, GlPixel expected, int tolerance, const char* where)
    {
        EXPECT_NEAR(actual.r, expected.r, tolerance) << where;
        EXPECT_NEAR(actual.g, expected.g, tolerance) << where;
        EXPECT_NEAR(actual.b, expected.b, tolerance) << where;
    }
    void ExpectGolden(const char* name) { ExpectGoldenPicture(device, viewWidth, viewHeight, name); }

    // The client view's size unless the test gives another.
    static constexpr int32_t kWidth = 64;
    static constexpr int32_t kHeight = 48;
    const int32_t viewWidth;
    const int32_t viewHeight;

    TempFolder folder;
    std::filesystem::path home;
    KLevel* level { nullptr };
};
