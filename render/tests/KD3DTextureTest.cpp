// Texture data uploads, the per-tick budget, render targets and surfaces.

#include "KD3DRenderInterface.h"

#include "DeathTestChild.h"
#include "DrawingTesting.h"
#include "KD3DResource.h"
#include "KResourceReport.h"
#include "TempFolder.h"

#include <gmock/gmock.h>

#include <filesystem>

using namespace plat::gfx;
using ::testing::HasSubstr;

namespace {

// Follows texture data from files in a temporary folder to the memory of the device's textures. A
// test writes a .ztx file, makes a texture object of the same name and asks the render interface
// for it, then compares rows of the level with the bytes written. Budget tests call LoadTexture
// directly and let device ticks finish the reading. Missing files are counted in records shared
// between tests, so these are cleared before and after each one. The remaining tests cover level
// sizes, upload formats, render targets, the pan matrix and surface files.
class TextureTest : public DrawingTest {
protected:
    void SetUp() override
    {
        DrawingTest::SetUp();
        ClearResourceRecords();
    }
    void TearDown() override
    {
        ClearResourceRecords();
        DrawingTest::TearDown();
    }
    // A texture object whose data file lies in the temporary folder.
    KTexture* FileTexture(const char* name, int32_t width, int32_t height, ETextureFormat format, int32_t levels)
    {
        // The object's name is also the file's name without .ztx, so it must match what the test
        // writes to the folder.
        KTexture* texture = Make<KTexture>(name);
        texture->uSize = width;
        texture->vSize = height;
        texture->format = format;
        texture->mipLevel = levels;
        texture->SetFolder(folder.Path().c_str());
        return texture;
    }
    std::string Bytes(size_t count, int seed)
    {
        // Neighbouring bytes differ by 7, and as 7 is odd the pattern repeats only after 256
        // bytes. A row copied from a slightly wrong offset therefore shows up in a comparison.
        std::string bytes(count, '\0');
        for (size_t i = 0; i < count; ++i)
            bytes[i] = char((i * 7 + size_t(seed)) & 0xFF);
        return bytes;
    }
    KD3DTextureResource* Loaded(KTexture* texture)
    {
        // TextureOf is called for its effect: it loads the texture and registers the resource that
        // the next line looks up.
        drawing->TextureOf(texture);
        KD3DResource* found = drawing->FindTextureResource(texture);
        return found ? found->AsTexture() : nullptr;
    }

    TempFolder folder;
};

TEST(TextureLevelSizeTest, SmallLevelsCountAsFourByFour)
{
    struct Case {
        uint32_t format, width, height, bytes;
    };
    // Sides below 4 count as 4. DXT1 at 2 x 2 is one 8-byte block, and A8R8G8B8 at 2 x 1 is 4 * 4
    // * 4 = 64 bytes. Larger levels take their real size, such as 8 * 4 * 4 = 128.
    for (const Case& c : { Case { FMT_DXT1, 2, 2, 8 }, Case { FMT_DXT5, 1, 1, 16 }, Case { FMT_A8R8G8B8, 2, 1, 64 },
                           Case { FMT_DXT1, 8, 8, 32 }, Case { FMT_DXT3, 16, 4, 64 },
                           Case { FMT_A8R8G8B8, 8, 4, 128 } })
        EXPECT_EQ(TextureLevelSize(c.format, c.width, c.height), c.bytes) << c.format << " " << c.width;
}

TEST(TextureLevelSizeTest, FormatsUploadAsTheirDeviceFormats)
{
    EXPECT_EQ(UploadFormatOf(TF_DXT1a), uint32_t(FMT_DXT1));
    EXPECT_EQ(UploadFormatOf(TF_DXT1), uint32_t(FMT_DXT1));
    EXPECT_EQ(UploadFormatOf(TF_DXT5), uint32_t(FMT_DXT5));
    EXPECT_EQ(UploadFormatOf(TF_R32F), uint32_t(FMT_A8R8G8B8));
    EXPECT_EQ(UploadFormatOf(TF_RGBA16F), uint32_t(FMT_A8R8G8B8));
}

TEST_F(TextureTest, LevelsAreCopiedRowByRowAtTheDevicesPitch)
{
    // 8x4 and 4x2 levels: 128 + 64 bytes (the second counted as 4x4).
    const std::string data = Bytes(192, 3);
    folder.Write("wall.ztx", data);
    KTexture* texture = FileTexture("wall", 8, 4, TF_RGBA8, 2);
    KD3DTextureResource* resource = Loaded(texture);
    ASSERT_NE(resource, nullptr);
    Texture* made = resource->texture;
    ASSERT_EQ(made->LevelCount(), 2u);
    EXPECT_EQ(made->Pool(), uint32_t(POOL_MANAGED));
    const LevelMemory& top = made->Level(0);
    // With padded rows a single copy of the whole level would put every row after the first in the
    // wrong place, so the comparisons below prove the copy goes row by row.
    EXPECT_GT(top.pitch, 32) << "the null device pads its rows";
    // A file row has 8 * 4 = 32 bytes, so row 3 starts at byte 96.
    EXPECT_EQ(std::memcmp(top.bytes.data() + top.pitch * 3, data.data() + 96, 32), 0);
    const LevelMemory& second = made->Level(1);
    EXPECT_EQ(std::memcmp(second.bytes.data() + second.pitch, data.data() + 128 + 16, 16), 0)
        << "a padded level's rows are four texels apart in the file";
    EXPECT_EQ(MissingFileCount(), 0);
}

TEST_F(TextureTest, DxtFilesUploadInBlocks)
{
    // DXT1 8x8 with 2 levels: 32 + 8 bytes.
    const std::string data = Bytes(40, 9);
    folder.Write("dxt.ztx", data);
    KTexture* texture = FileTexture("dxt", 8, 8, TF_DXT1a, 2);
    KD3DTextureResource* resource = Loaded(texture);
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(resource->texture->Format(), uint32_t(FMT_DXT1));
    // An 8 x 8 DXT1 level is two rows of two 8-byte blocks. The pitch counts a row of blocks, so
    // the second one starts at file byte 16, and the next level at 32.
    const LevelMemory& top = resource->texture->Level(0);
    EXPECT_EQ(std::memcmp(top.bytes.data() + top.pitch, data.data() + 16, 16), 0) << "second row of blocks";
    EXPECT_EQ(std::memcmp(resource->texture->Level(1).bytes.data(), data.data() + 32, 8), 0);
}

// A block level whose height is not a multiple of 4 is counted short in the
// file (2x10 DXT1: 20 bytes) but has three block rows on the device: the
// fuzzed texture whose last block row was read past the end of the data.
// The first level's last row runs into the second level's bytes; after the
// last level it reads as zeros.
TEST_F(TextureTest, ALastBlockRowPastTheCountedLevelReadsOnOrAsZeros)
{
    struct Case {
        int32_t levels;
        size_t bytes;
    };
    // The counted size is half a byte per texel with the width raised to 4: 4 * 10 / 2 = 20. The
    // second level, 1 x 5, adds 4 * 5 / 2 = 10, hence 30 bytes in all.
    for (const Case& c : { Case { 1, 20 }, Case { 2, 30 } }) {
        SCOPED_TRACE(c.levels);
        const std::string name = "odd" + std::to_string(c.levels);
        const std::string data = Bytes(c.bytes, 4);
        folder.Write(name + ".ztx", data);
        KD3DTextureResource* resource = Loaded(FileTexture(name.c_str(), 2, 10, TF_DXT1, c.levels));
        ASSERT_NE(resource, nullptr);
        EXPECT_EQ(MissingFileCount(), 0);
        const LevelMemory& top = resource->texture->Level(0);
        const uint8_t* last = top.bytes.data() + top.pitch * 2;
        EXPECT_EQ(std::memcmp(top.bytes.data() + top.pitch, data.data() + 8, 8), 0);
        EXPECT_EQ(std::memcmp(last, data.data() + 16, 4), 0);
        // The third block row needs file bytes 16 to 23 but the first level ends at 20. With two
        // levels its last four bytes come from the start of the second; with one they are zeros.
        const std::string rest = c.levels == 1 ? std::string(4, '\0') : data.substr(20, 4);
        EXPECT_EQ(std::memcmp(last + 4, rest.data(), 4), 0);
    }
}

TEST_F(TextureTest, NoLevelCountMeansOneAndIsWrittenBack)
{
    // 64 bytes are exactly one 4 x 4 level of four-byte texels, so a level count above one would
    // make the file too short.
    folder.Write("one.ztx", Bytes(64, 1));
    KTexture* texture = FileTexture("one", 4, 4, TF_RGBA8, 0);
    KD3DTextureResource* resource = Loaded(texture);
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(resource->texture->LevelCount(), 1u);
    EXPECT_EQ(texture->mipLevel, 1);
}

TEST_F(TextureTest, AMissingFileGivesATransparentTextureReportedOnce)
{
    KTexture* texture = FileTexture("gone", 4, 4, TF_RGBA8, 1);
    std::vector<KScreenTriangleVertex> vertices(3, KScreenTriangleVertex {});
    // The failed load still leaves a resource behind. Without it each draw would look for the file
    // again and report it again.
    drawing->DrawScreenTriangles(vertices.data(), 3, texture, false);
    drawing->DrawScreenTriangles(vertices.data(), 3, texture, false);
    EXPECT_EQ(MissingFileCount(), 1);
    EXPECT_EQ(journal().Count("CreateTexture("), 1) << "the second draw reuses the resource";
    KD3DTextureResource* resource = drawing->FindTextureResource(texture)->AsTexture();
    const LevelMemory& level = resource->texture->Level(0);
    // Only the 16 texel bytes of each row are checked; the padding up to the pitch isn't part of
    // the picture.
    for (uint32_t row = 0; row < 4; ++row)
        for (uint32_t byte = 0; byte < 16; ++byte)
            ASSERT_EQ(level.bytes[row * uint32_t(level.pitch) + byte], 0);
}

TEST_F(TextureTest, AFileShorterThanItsLevelsIsTakenAsMissing)
{
    // An 8 x 4 level needs 128 bytes. The file's first byte is 5, so the zero checked below shows
    // that not even the available part is uploaded.
    folder.Write("short.ztx", Bytes(100, 5));
    KTexture* texture = FileTexture("short", 8, 4, TF_RGBA8, 1);
    KD3DTextureResource* resource = Loaded(texture);
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(MissingFileCount(), 1);
    EXPECT_EQ(resource->texture->Level(0).bytes[0], 0);
}

TEST_F(TextureTest, TheBudgetLoadsWhatFitsAndReadsTheRestOverLaterTicks)
{
    // 150 x 100 texels of four bytes: 60,000-byte files.
    folder.Write("first.ztx", Bytes(60000, 1));
    folder.Write("second.ztx", Bytes(60000, 2));
    KTexture* first = FileTexture("first", 150, 100, TF_RGBA8, 1);
    KTexture* second = FileTexture("second", 150, 100, TF_RGBA8, 1);
    KTexture* third = FileTexture("third", 150, 100, TF_RGBA8, 1);
    // The budget has room for one file of 60,000 bytes; a second in the same tick would make
    // 120,000.
    device.SetMaxLoadSize(100000);

    auto* firstResource = new KD3DTextureResource(device, first->resourceHandle);
    EXPECT_TRUE(drawing->LoadTexture(first, *firstResource));
    EXPECT_NE(firstResource->texture, nullptr);
    EXPECT_EQ(device.loadedThisTick, 60000);

    auto* secondResource = new KD3DTextureResource(device, second->resourceHandle);
    EXPECT_FALSE(drawing->LoadTexture(second, *secondResource)) << "beyond this tick's budget";
    // A refused resource is deleted here, and the pending read doesn't depend on it: the device
    // remembers the texture object, and the resource found after the tick is another one.
    delete secondResource;
    EXPECT_EQ(device.pendingTexture, second);
    auto* thirdResource = new KD3DTextureResource(device, third->resourceHandle);
    EXPECT_FALSE(drawing->LoadTexture(third, *thirdResource)) << "one pending file at a time";
    delete thirdResource;

    device.Tick(0.02f);
    // The count starts anew with the tick; carried over, it would stand at 120,000.
    EXPECT_EQ(device.loadedThisTick, 60000);
    EXPECT_EQ(device.pendingTexture, nullptr);
    KD3DResource* done = device.resources.FindResource(second->resourceHandle);
    ASSERT_NE(done, nullptr);
    ASSERT_NE(done->AsTexture()->texture, nullptr);
    const LevelMemory& level = done->AsTexture()->texture->Level(0);
    // A file row is 150 * 4 = 600 bytes, so byte 1 of row 1 is file byte 601, written as (601 * 7
    // + 2) & 0xFF = 113.
    EXPECT_EQ(level.bytes[uint32_t(level.pitch) + 1], uint8_t((600 * 7 + 1 * 7 + 2) & 0xFF));
}

TEST_F(TextureTest, ALargeFileIsReadInSlices)
{
    folder.Write("big.ztx", Bytes(60000, 4));
    KTexture* big = FileTexture("big", 150, 100, TF_RGBA8, 1);
    // LoadTexture only queues the file. The ticks then read 25,000, 25,000 and 10,000 bytes, and
    // the resource appears only when the last slice is in.
    device.SetMaxLoadSize(25000);
    auto* resource = new KD3DTextureResource(device, big->resourceHandle);
    EXPECT_FALSE(drawing->LoadTexture(big, *resource));
    delete resource;
    device.Tick(0.02f);
    device.Tick(0.02f);
    EXPECT_EQ(device.pendingRead, 50000);
    EXPECT_EQ(device.resources.FindResource(big->resourceHandle), nullptr);
    device.Tick(0.02f);
    EXPECT_NE(device.resources.FindResource(big->resourceHandle), nullptr);
}

TEST_F(TextureTest, RenderTargetsOfAnUnknownFormatAreFatal)
{
    KTexture* target = MakeTexture(16, 16, TF_DXT1);
    // The number in the message is the value of the texture's format field. Should SetRenderTarget
    // return, the child would end without the expected code and text.
    EXPECT_EXIT(
        {
            std::filesystem::current_path(folder.Path());
            drawing->SetRenderTarget(target, 0, false);
            EndDeathTestChild(0);
        },
        ::testing::ExitedWithCode(1), HasSubstr("Failed to create render target! (Unknown format 3)"));
}

TEST_F(TextureTest, PanMatrixWrapsAt1024)
{
    // The offsets are 2000 * 1 and 2000 * 0.5. The first is wrapped to 2000 - 1024 = 976, the
    // second stays at 1000; both go to the translation row.
    const KMatrix pan = TexturePanMatrix(2000, 1, 0.5f);
    EXPECT_FLOAT_EQ(pan.M[3][0], 976);
    EXPECT_FLOAT_EQ(pan.M[3][1], 1000);
    EXPECT_FLOAT_EQ(pan.M[0][0], 1);
    EXPECT_FLOAT_EQ(pan.M[3][2], 0);
}

TEST_F(TextureTest, SaveSurfaceWritesTheBackBufferAsTga)
{
    drawing->Clear(true, 1, 0, 0, 1, false, 1, false, 0);
    const std::string path = folder.Path("back.tga");
    ASSERT_TRUE(drawing->SaveSurfaceToFile(path.c_str()));
    const std::string bytes = folder.Read("back.tga");
    // A TGA header has 18 bytes, followed by 64 * 48 pixels of four bytes. The file may be longer,
    // as the format allows data after the picture.
    ASSERT_GE(bytes.size(), 18u + 64 * 48 * 4);
    EXPECT_EQ(bytes[2], 2) << "uncompressed true colour";
    EXPECT_EQ(uint8_t(bytes[18 + 2]), 0xFF) << "red, stored blue-green-red-alpha";
}

} // namespace
