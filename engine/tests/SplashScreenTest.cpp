#include "SplashScreen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

class SplashScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto layer = std::make_unique<plat::HeadlessDialogs>(plat::ScreenSize { 800, 600 });
        dialogs = layer.get();
        plat::InstallDialogs(std::move(layer));
        folder = std::filesystem::temp_directory_path()
            / ("splash-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-"
               + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        plat::InstallDialogs(nullptr);
        std::filesystem::remove_all(folder);
        TheSplash = nullptr;
    }

    std::string WriteFile(const char* name, const std::vector<uint8_t>& bytes)
    {
        std::filesystem::path path = folder / name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    std::streamsize(bytes.size()));
        return path.string();
    }

    plat::HeadlessDialogs* dialogs { nullptr };
    std::filesystem::path folder;
};

void PutU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + size_t(i)] = uint8_t(value >> (8 * i));
}

// A 24-bit bottom-up BMP of width by height, rows padded to 4 bytes.
std::vector<uint8_t> MakeBmp(int32_t width, int32_t height)
{
    size_t stride = (size_t(width) * 3 + 3) & ~size_t(3);
    std::vector<uint8_t> bytes(54 + stride * size_t(height), 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    PutU32(bytes, 2, uint32_t(bytes.size()));
    PutU32(bytes, 10, 54);
    PutU32(bytes, 14, 40);
    PutU32(bytes, 18, uint32_t(width));
    PutU32(bytes, 22, uint32_t(height));
    bytes[26] = 1;
    bytes[28] = 24;
    // Bottom-left pixel pure blue, so the row order shows.
    bytes[54] = 0xFF;
    return bytes;
}

} // namespace

TEST_F(SplashScreenTest, ShowsPictureCentredWithSixteenExtraPixels)
{
    SplashScreen splash;
    splash.Show(nullptr, WriteFile("logo.bmp", MakeBmp(100, 50)).c_str());
    EXPECT_EQ(TheSplash, &splash);
    const auto* window = dialogs->FindWindow(splash.Window());
    ASSERT_NE(window, nullptr);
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
    splash.Show(nullptr, (folder / "logo.bmp").string().c_str());
    const auto* window = dialogs->FindWindow(splash.Window());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->width, 0);
    EXPECT_EQ(window->height, 16);
    EXPECT_EQ(window->x, 400);
    EXPECT_FALSE(window->picture);
}

TEST_F(SplashScreenTest, BitmapOffsetsOutsideTheFileAreRefused)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    auto headerOnly = MakeBmp(4, 4);
    headerOnly.resize(30);
    cases.push_back({ "header only", headerOnly });
    auto farOffset = MakeBmp(4, 4);
    PutU32(farOffset, 10, 1u << 30);
    cases.push_back({ "pixel offset past end", farOffset });
    auto tooTall = MakeBmp(4, 4);
    PutU32(tooTall, 22, 400);
    cases.push_back({ "rows past end", tooTall });
    auto notBmp = MakeBmp(4, 4);
    notBmp[0] = 'X';
    cases.push_back({ "no signature", notBmp });
    auto compressed = MakeBmp(4, 4);
    PutU32(compressed, 30, 1);
    cases.push_back({ "compressed", compressed });

    for (const Case& c : cases) {
        GdiBitmap bitmap;
        EXPECT_FALSE(LoadBitmapFile(WriteFile("bad.bmp", c.bytes).c_str(), bitmap)) << c.name;
        EXPECT_FALSE(bitmap.handle) << c.name;
    }
    GdiBitmap good;
    EXPECT_TRUE(LoadBitmapFile(WriteFile("good.bmp", MakeBmp(3, 2)).c_str(), good));
    EXPECT_EQ(good.width, 3);
    EXPECT_EQ(good.height, 2);
}
