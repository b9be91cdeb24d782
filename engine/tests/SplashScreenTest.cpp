/*
 * Checks the splash window and its bitmap loader without a desktop. A headless dialog layer with
 * an 800 by 600 screen stands in for the system and records the windows and bitmaps made through
 * it. Tests write small BMP files to a temporary folder, show or load them, and read the records
 * back. The shown splash is published in the global TheSplash, which has to be cleared between
 * tests.
 */
#include "SplashScreen.h"

#include "ImageFiles.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using image_files::Bytes;
using image_files::Put32;

class SplashScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto layer = std::make_unique<plat::HeadlessDialogs>(plat::ScreenSize { 800, 600 });
        dialogs = layer.get();
        plat::InstallDialogs(std::move(layer));
    }
    void TearDown() override
    {
        plat::InstallDialogs(nullptr);
        // The global points at a splash local to the test, so it must not outlast it.
        TheSplash = nullptr;
    }

    // Returns the path by value. Taking c_str of it inside a call is fine, as the temporary lives
    // until that statement ends.
    std::string WriteFile(const char* name, const Bytes& bytes)
    {
        folder.Write(name, std::string(bytes.begin(), bytes.end()));
        return folder.Path(name);
    }

    plat::HeadlessDialogs* dialogs { nullptr };
    TempFolder folder;
};

// A 24-bit BMP whose bottom-left texel is pure blue, so the row order shows.
Bytes MakeBmp(int32_t width, int32_t height)
{
    std::vector<image_files::Rgb> texels(size_t(width) * size_t(height), image_files::Rgb { 0, 0, 0 });
    // BMP rows run from the bottom up, so the first texel is the bottom-left one. Its channels are
    // in the order blue, green, red.
    texels[0] = { 0xFF, 0, 0 };
    return image_files::MakeBmp(width, height, texels);
}

} // namespace

TEST_F(SplashScreenTest, ShowsPictureCentredWithSixteenExtraPixels)
{
    SplashScreen splash;
    splash.Show(nullptr, WriteFile("logo.bmp", MakeBmp(100, 50)).c_str());
    EXPECT_EQ(TheSplash, &splash);
    const auto* window = dialogs->FindWindow(splash.Window());
    ASSERT_NE(window, nullptr);
    // Centred by the picture alone: (800 - 100) / 2 = 350 and (600 - 50) / 2 = 275. The extra 16
    // pixels are added below and do not shift the window up.
    EXPECT_EQ(window->x, 350);
    EXPECT_EQ(window->y, 275);
    EXPECT_EQ(window->width, 100);
    EXPECT_EQ(window->height, 66);
    EXPECT_TRUE(window->visible);
    EXPECT_FALSE(window->topmost);
    EXPECT_GE(window->repaints, 1);
    const auto* bitmap = dialogs->FindBitmap(window->picture);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->pixels[size_t(49) * 100], 0xFF0000FFu);   // bottom-left, stored last row
}

TEST_F(SplashScreenTest, OnlyExactOkClosesIt)
{
    SplashScreen splash;
    splash.Show(nullptr, WriteFile("logo.bmp", MakeBmp(10, 10)).c_str());
    // Other case or a trailing space does not count as the closing word.
    for (const char* text : { "OK", "ok ", "Initializing system." }) {
        splash.SetStatus(text, 0.5f);
        EXPECT_TRUE(dialogs->FindWindow(splash.Window())->visible) << text;
    }
    EXPECT_EQ(dialogs->FindWindow(splash.Window())->height, 10);   // no extra 16 after a status
    splash.SetStatus("ok", 1.0f);
    EXPECT_TRUE(dialogs->FindWindow(splash.Window())->destroyed);
    EXPECT_EQ(TheSplash, &splash);
    splash.SetStatus("later", 1.0f);   // no effect once closed
    EXPECT_FALSE(dialogs->FindWindow(splash.Window())->visible);
}

TEST_F(SplashScreenTest, MissingPictureStillShowsEmptyWindow)
{
    SplashScreen splash;
    splash.Show(nullptr, folder.Path("logo.bmp").c_str());
    const auto* window = dialogs->FindWindow(splash.Window());
    ASSERT_NE(window, nullptr);
    // With no picture the size is 0 by 0, so the window sits at 800 / 2 = 400 and just the 16
    // extra pixels of height remain.
    EXPECT_EQ(window->width, 0);
    EXPECT_EQ(window->height, 16);
    EXPECT_EQ(window->x, 400);
    EXPECT_FALSE(window->picture);
}

TEST_F(SplashScreenTest, BitmapOffsetsOutsideTheFileAreRefused)
{
    struct Case {
        const char* name;
        Bytes bytes;
    };
    std::vector<Case> cases;
    auto headerOnly = MakeBmp(4, 4);
    // The BMP headers take 54 bytes, so 30 bytes end inside them.
    headerOnly.resize(30);
    cases.push_back({ "header only", headerOnly });
    auto farOffset = MakeBmp(4, 4);
    // Byte 10 holds the offset of the pixel data.
    Put32(farOffset, 10, 1u << 30);
    cases.push_back({ "pixel offset past end", farOffset });
    auto tooTall = MakeBmp(4, 4);
    // Byte 22 holds the height. 400 rows of 12 bytes would need 4800 bytes, but the file has 48
    // bytes of pixels.
    Put32(tooTall, 22, 400);
    cases.push_back({ "rows past end", tooTall });
    auto notBmp = MakeBmp(4, 4);
    notBmp[0] = 'X';
    cases.push_back({ "no signature", notBmp });
    auto compressed = MakeBmp(4, 4);
    // Byte 30 holds the compression, where 0 means plain pixels.
    Put32(compressed, 30, 1);
    cases.push_back({ "compressed", compressed });

    for (const Case& c : cases) {
        GdiBitmap bitmap;
        EXPECT_FALSE(LoadBitmapFile(WriteFile("bad.bmp", c.bytes).c_str(), bitmap)) << c.name;
        EXPECT_FALSE(bitmap.handle) << c.name;
    }
    GdiBitmap good;
    // A width of 3 gives rows of 9 bytes padded to 12, so this also covers the padding.
    EXPECT_TRUE(LoadBitmapFile(WriteFile("good.bmp", MakeBmp(3, 2)).c_str(), good));
    EXPECT_EQ(good.width, 3);
    EXPECT_EQ(good.height, 2);
}
