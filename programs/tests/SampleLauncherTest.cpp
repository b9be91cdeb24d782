// The sample's launcher skin and texts, read as the launcher reads them:
// every picture its windows load has the size and frames they take from
// it, and every message it shows has a text.

#include "LauncherContext.h"
#include "LauncherSession.h"
#include "LauncherSettings.h"
#include "PlatCodePage.h"
#include "PngResource.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace {

struct SkinPicture {
    int32_t id;
    int32_t width, height;   // 0: any size the windows' places leave room for
    int32_t frames;
};
// The main window's pictures have the sizes its layout gives; the other
// windows' pictures are sized to their places.
constexpr SkinPicture kSkin[] = {
    { 129, 1053, 830, 1 }, { 130, 1053, 830, 1 }, { 138, 774, 26, 6 }, { 163, 28, 11, 4 }, { 173, 245, 84, 1 },
    { 174, 326, 182, 1 }, { 178, 418, 42, 1 }, { 179, 171, 17, 1 }, { 182, 98, 25, 2 }, { 196, 135, 153, 1 },
    { 197, 528, 7, 1 }, { 132, 81, 27, 3 }, { 134, 123, 47, 3 }, { 186, 900, 128, 3 }, { 133, 339, 68, 3 },
    { 195, 339, 68, 3 }, { 135, 339, 68, 3 }, { 136, 576, 46, 3 }, { 198, 222, 24, 3 }, { 199, 222, 24, 3 },
    { 187, 36, 12, 3 }, { 188, 36, 12, 3 }, { 193, 105, 35, 3 }, { 194, 93, 35, 3 }, { 192, 15, 15, 1 },
    { 152, 0, 0, 3 }, { 153, 0, 0, 3 }, { 184, 0, 0, 1 }, { 156, 0, 0, 1 }, { 150, 0, 0, 1 }, { 151, 0, 0, 1 },
    { 149, 0, 0, 1 }, { 185, 0, 0, 1 },
};

// The slots the launcher shows or writes into its windows.
constexpr int32_t kShownSlots[] = { 0, 1, 2, 3, 14, 15, 16, 17, 18, 25, 26, 27, 28, 29, 30, 31, 32, 33, 36, 37, 40,
                                    41, 42, 43, 44 };

class SampleLauncher : public ::testing::Test {
protected:
    void SetUp() override { plat::SetResourceFolder(TALVOR_SAMPLE "/res"); }
    void TearDown() override { plat::SetResourceFolder(""); }
};

TEST_F(SampleLauncher, EveryPictureHasItsWindowsSizeAndFrames)
{
    for (const SkinPicture& picture : kSkin) {
        SCOPED_TRACE(picture.id);
        std::unique_ptr<plat::Image> image = LoadPngResource(picture.id);
        ASSERT_TRUE(image->Usable());
        if (picture.width) {
            EXPECT_EQ(image->width, picture.width);
            EXPECT_EQ(image->height, picture.height);
        }
        EXPECT_EQ(image->width % picture.frames, 0);
        // No picture is all see-through; the backgrounds are, outside the window's shape.
        bool shows = false, clear = false;
        for (uint32_t pixel : image->pixels) {
            shows = shows || (pixel >> 24) >= 0xC0;
            clear = clear || (pixel >> 24) == 0;
        }
        EXPECT_TRUE(shows);
        if (picture.id == 129 || picture.id == 130) {
            EXPECT_TRUE(clear);
        }
    }
    // The update window's buttons and bar fit beside each other in its window.
    EXPECT_LE(820 + LoadPngResource(153)->width / 3, 910);
    EXPECT_LE(910 + LoadPngResource(152)->width / 3, 1053);
    EXPECT_EQ(LoadPngResource(184)->width, LoadPngResource(156)->width + 2);
}

TEST_F(SampleLauncher, EveryShownMessageHasAText)
{
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(TALVOR_SAMPLE);
    LauncherContext context;
    const bool loaded = LoadLocalSettings(context);
    std::error_code ignored;
    std::filesystem::current_path(previous, ignored);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(context.isTest);
    EXPECT_EQ(context.saveAccount, "1");
    for (int32_t slot : kShownSlots) {
        SCOPED_TRACE(slot);
        const std::string& text = context.messages[size_t(slot)];
        EXPECT_FALSE(text.empty());
        // GBK, as the launcher holds its texts: it reads back to UTF-8 and again to the same bytes.
        const std::string utf8 = plat::ConvertText(text, plat::CodePage::Gbk, plat::CodePage::Utf8);
        EXPECT_EQ(plat::ConvertText(utf8, plat::CodePage::Utf8, plat::CodePage::Gbk), text);
        EXPECT_NE(utf8, text) << "a Chinese text";
    }
}

} // namespace

// The sample's "WendrelConfig.ini" (for a person's run of the launcher)
// names what the session by hand serves, on the port it gives.
TEST(SampleLauncherSettings, NameTheSessionsMemberSiteOnTheirPort)
{
    std::ifstream in(TALVOR_SAMPLE "/WendrelConfig.ini", std::ios::binary);
    const std::string sample { std::istreambuf_iterator<char>(in), {} };
    const std::string key = "enterURL=http://127.0.0.1:";
    const size_t at = sample.find(key);
    ASSERT_NE(at, std::string::npos) << sample;
    const std::string port = std::to_string(std::atoi(sample.c_str() + at + key.size()));
    ASSERT_NE(port, "0");

    LauncherSession session { LauncherSessionSetup {} };
    std::string served = session.SettingsText();
    const std::string own = std::to_string(session.Http().Port());
    for (size_t found = served.find(":" + own); found != std::string::npos; found = served.find(":" + own, found + 1))
        served.replace(found + 1, own.size(), port);
    EXPECT_EQ(sample, served);
}
