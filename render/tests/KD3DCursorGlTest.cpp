// The render device's cursor on the OpenGL backing: a 32 x 32 picture
// whose hot spot is not its corner, drawn over the frame where the client's
// cursor stands (not while the client's cursor is hidden), as the screen
// shows it and its screenshots keep it,
// compared with a golden picture beside the tests (each channel within 1).
// Set TALVOR_WRITE_GOLDENS=1 to write the picture anew for review. A
// machine without an EGL display fails this test: it never skips it.

#include "GlDrawingTesting.h"

#include "gfx/GfxImageFile.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr int32_t kCursorWidth = 96;
constexpr int32_t kCursorHeight = 64;
// The crosshair's middle, off the picture's centre so that a cursor drawn
// from its corner would stand elsewhere.
constexpr int32_t kHotX = 12;
constexpr int32_t kHotY = 13;

// A white ring with four ticks outside it, black edged, around a faint
// yellow inside with a clear middle (ARGB).
uint32_t CrosshairTexel(int32_t row, int32_t column)
{
    const int32_t dx = column - kHotX;
    const int32_t dy = row - kHotY;
    const double r = std::sqrt(double(dx * dx + dy * dy));
    const auto tick = [&](int32_t across, int32_t from, int32_t to) {
        return (std::abs(dx) <= across && std::abs(dy) >= from && std::abs(dy) <= to)
            || (std::abs(dy) <= across && std::abs(dx) >= from && std::abs(dx) <= to);
    };
    if ((r >= 6 && r <= 8) || tick(1, 10, 11))
        return 0xFFFFFFFF;
    if ((r >= 5 && r <= 9) || tick(2, 9, 12))
        return 0xFF000000;
    if (r < 5 && r >= 1.5)
        return 0x60FFE040;
    return 0;
}

class CursorGlTest : public OpenGlDrawingTest {
protected:
    CursorGlTest()
        : OpenGlDrawingTest(kCursorWidth, kCursorHeight)
    {
    }
    void Fill(int32_t x, int32_t y, int32_t w, int32_t h, float r, float g, float b)
    {
        drawing->SetViewport(x, y, w, h);
        drawing->Clear(true, r, g, b, 1, false, 1, false, 0);
    }
};

TEST_F(CursorGlTest, TheCursorStandsWithItsHotSpotOnTheCursorPosition)
{
    // A dark blue ground, a teal band on the right, and one red pixel where
    // the cursor points: the crosshair's clear middle lets it through.
    Fill(0, 0, kCursorWidth, kCursorHeight, 0.1f, 0.12f, 0.3f);
    Fill(48, 0, 48, kCursorHeight, 0.2f, 0.55f, 0.5f);
    Fill(52, 30, 1, 1, 1, 0, 0);
    KTexture* crosshair = PaintedTexture("crosshair", 32, CrosshairTexel);
    ASSERT_TRUE(device.SetCursorImage(kHotX, kHotY, crosshair));
    ASSERT_TRUE(device.ShowCursor(true));
    client.SetCursorPos(52, 30);
    device.PlaceCursor();

    std::vector<uint8_t> screen;
    ASSERT_TRUE(device.GetDevice()->ReadScreen(screen));
    ExpectGoldenPixels(screen, kCursorWidth, kCursorHeight, "cursor_hot_spot.bmp");
    const auto at = [&](const std::vector<uint8_t>& pixels, int32_t x, int32_t y) {
        const uint8_t* p = &pixels[(size_t(y) * kCursorWidth + size_t(x)) * 4];
        return GlPixel { p[2], p[1], p[0] };
    };
    ExpectNear(at(screen, 52, 30), { 255, 0, 0 }, 1, "the pointed pixel through the clear middle");
    ExpectNear(at(screen, 52 + 7, 30), { 255, 255, 255 }, 1, "the ring right of it");
    ExpectNear(at(screen, 52, 30 - 7), { 255, 255, 255 }, 1, "the ring above it");
    ExpectNear(at(screen, 52 - kHotX + 31, 30 - kHotY + 31), { 51, 140, 128 }, 1, "the picture's clear corner");
    ExpectNear(At(52 + 7, 30), { 51, 140, 128 }, 1, "the back buffer holds no cursor");

    // The screenshot is the screen, the cursor where the client's cursor stands.
    const KString name = device.TakeScreenshot(false);
    ASSERT_FALSE(name.IsEmpty());
    const std::vector<uint8_t> bmp = plat::gfx::EncodeImage(plat::gfx::ImageFileFormat::Bmp, kCursorWidth,
                                                            kCursorHeight, screen);
    EXPECT_EQ(folder.Read("shot/c0.bmp"), std::string(bmp.begin(), bmp.end()));
    client.SetCursorPos(10, 10);
    device.TakeScreenshot(false);
    EXPECT_NE(folder.Read("shot/c1.bmp"), folder.Read("shot/c0.bmp"));
    const std::vector<uint8_t> back = ReadBackBuffer(device);
    const std::vector<uint8_t> plain = plat::gfx::EncodeImage(plat::gfx::ImageFileFormat::Bmp, kCursorWidth,
                                                              kCursorHeight, back);
    // Hidden with the window's cursor (as in a camera drag), and shown again after.
    client.cursorHidden = true;
    device.TakeScreenshot(false);
    EXPECT_EQ(folder.Read("shot/c2.bmp"), std::string(plain.begin(), plain.end())) << "hidden with the window's";
    EXPECT_TRUE(device.GetDevice()->CursorShown());
    client.cursorHidden = false;
    ASSERT_TRUE(device.ShowCursor(false));
    device.TakeScreenshot(false);
    EXPECT_EQ(folder.Read("shot/c3.bmp"), std::string(plain.begin(), plain.end())) << "a hidden cursor is not shot";
}

} // namespace
