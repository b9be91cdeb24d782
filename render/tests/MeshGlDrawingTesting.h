#pragma once
// The mesh drawing test on the OpenGL backing (Mesa llvmpipe through
// surfaceless EGL): a 64 x 48 back buffer, world, view and projection the
// identity, no blend, alpha test, depth test or fog, a white ambient colour,
// and readers of the picture. A machine without an EGL display fails these
// tests: it never skips them.

#include "MeshDrawingTesting.h"

#include "gfx/GfxGlGraphics.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

class MeshGlDrawingTest : public MeshDrawingTest {
protected:
    std::unique_ptr<plat::gfx::GraphicsLayer> MakeLayer() override
    {
        graphics = nullptr;
        return std::make_unique<plat::gfx::GlGraphics>();
    }
    void SetUp() override
    {
        MeshDrawingTest::SetUp();
        drawing->SetViewport(0, 0, 64, 48);
        UseIdentityTransforms();
        drawing->SetBlend(false, 2, 1);
        drawing->SetAlphaTest(false, 0);
        drawing->SetDepthTest(false, false);
        drawing->SetFog(false, 0, 1, 0, 0, 0, 0);
        drawing->SetAmbientColor(1, 1, 1, 1);
        drawing->SetStencil(8, 0, 0, 1, 1, 1, 0);
    }

    // Blue, read back as kClear.
    void ClearPicture() { drawing->Clear(true, 0, 0, 1, 1, true, 1, true, 0); }

    // A texture object whose device texture is filled with one colour.
    KTexture* Filled(uint32_t color)
    {
        return Painted([color](int32_t, int32_t) { return color; });
    }
    // A 4 x 4 texture of 2 x 2 squares: `a` top left and bottom right.
    KTexture* Checker(uint32_t a, uint32_t b)
    {
        return Painted([a, b](int32_t row, int32_t column) { return ((row / 2 + column / 2) & 1) ? b : a; });
    }
    // A size x size texture object whose every level holds texel(row,
    // column) (levels below 4 x 4 keep 4 x 4 texels).
    template <typename Texel>
    KTexture* Painted(Texel texel, int32_t size = 4)
    {
        KTexture* texture = MakeTexture(size, size);
        plat::gfx::Texture* made = drawing->TextureOf(texture);
        EXPECT_NE(made, nullptr);
        if (!made)
            return texture;
        for (uint32_t level = 0; level < made->LevelCount(); ++level) {
            plat::gfx::LockedRect locked;
            EXPECT_EQ(made->LockRect(level, locked, nullptr, 0), plat::gfx::kOk);
            const int32_t side = std::max(4, size >> level);
            for (int32_t row = 0; row < side; ++row)
                for (int32_t column = 0; column < side; ++column) {
                    const uint32_t color = texel(row * size / side, column * size / side);
                    std::memcpy(static_cast<uint8_t*>(locked.bits) + row * locked.pitch + column * 4, &color, 4);
                }
            EXPECT_EQ(made->UnlockRect(level), plat::gfx::kOk);
        }
        return texture;
    }

    std::vector<uint8_t> Picture()
    {
        std::vector<uint8_t> pixels;
        EXPECT_TRUE(gfx().ReadPixels(*gfx().BackBuffer(), pixels));
        return pixels;
    }
    static uint32_t PixelAt(const std::vector<uint8_t>& pixels, uint32_t x, uint32_t y)
    {
        uint32_t value = 0;
        std::memcpy(&value, &pixels[(size_t(y) * 64 + x) * 4], 4);
        return value;
    }
    // The pixel of the picture as it is now.
    uint32_t PixelAt(uint32_t x, uint32_t y) { return PixelAt(Picture(), x, y); }

    static constexpr uint32_t kClear = 0xFF0000FF;
};
