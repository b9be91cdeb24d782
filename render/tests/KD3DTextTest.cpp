// Glyph atlases of the FreeType font entries, palettes and picture textures.

#include "DeathTestChild.h"
#include "GdiFont.h"
#include "GlyphRasterizer.h"
#include "KD3DFont.h"
#include "KD3DPalette.h"

#include "DrawingTesting.h"
#include "KD3DResource.h"
#include "KFont.h"
#include "TempFolder.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>

using namespace plat::gfx;
using ::testing::HasSubstr;

namespace {

// Checks that palettes and font atlases come out texel by texel as expected, from the pixel
// builders up to the textures the device holds. The atlas tests add entries to the client's font
// lists, rebuild the device from the client, then read glyph records and device texels back.
// Entries have to be added before the rebuild, because that step fills in their textures and cell
// layout. Other tests use the font faces and the rasterizer directly, without a device texture,
// and fatal exits are tested in a child process.
const std::string kFontFile = std::string(TEST_FIXTURES_DIR) + "/fonts/DejaVuSansMono.ttf";

TEST(PaletteTest, HueRowsRunFromRedThroughMagenta)
{
    // Six colour segments of 255 steps are spread over 256 rows, so row r lies at e = 6 * r. Row
    // 43 gives 258, three steps into segment 1: red has dropped to 252 while blue is full. Row 255
    // gives 1530, which is 6 * 255 and so outside the last segment.
    KPaletteGenerator hue;
    hue.width = 2;
    hue.height = 256;
    BuildHuePalette(hue);
    EXPECT_EQ(hue.pixels[0], 0xFFFF0000u) << "row 0 is pure red";
    EXPECT_EQ(hue.pixels[43 * 2 + 1], 0xFFFC00FFu) << "row 43 is (252, 0, 255)";
    EXPECT_EQ(hue.pixels[85 * 2], 0xFF0000FFu) << "e = 510: the start of segment 2";
    EXPECT_EQ(hue.pixels[255 * 2], hue.pixels[254 * 2]) << "past the sixth segment the last colour stays";
}

TEST(PaletteTest, SaturationBoxGoesFromWhiteToTheBaseAndDownToBlack)
{
    // Positions are divided by the width and height, not by one less, so a 4-wide box never
    // reaches the base colour. At x = 3 green and blue are 255 * 1/4 = 63 (0x3F), and in row 2 the
    // white is 255 * 2/4 = 127 (0x7F), fractions dropped.
    KPaletteGenerator box;
    box.width = 4;
    box.height = 4;
    BuildSatValPalette(box, 255, 0, 0);
    EXPECT_EQ(box.pixels[0], 0xFFFFFFFFu) << "white at the left edge";
    EXPECT_EQ(box.pixels[3], 0xFFFF3F3Fu) << "a quarter of the way from the base at the right";
    EXPECT_EQ(box.pixels[2 * 4], 0xFF7F7F7Fu) << "half way down: half as bright";
}

TEST(PaletteTest, PowersOfTwoAndNibbles)
{
    // Exact powers map to themselves and 0 stays 0. The largest result is 65536; a greater value
    // yields 0, so callers can't take the result as a usable size unchecked.
    struct Case {
        uint32_t value, power;
    };
    for (const Case& c : { Case { 0, 0 }, Case { 1, 1 }, Case { 20, 32 }, Case { 640, 1024 }, Case { 65536, 65536 },
                           Case { 65537, 0 } })
        EXPECT_EQ(NextPowerOfTwo(c.value), c.power) << c.value;
    EXPECT_EQ(ArgbToArgb4444(0xFF1E1E1E), 0xF111);
    // Channels are scaled, not shifted: alpha 0x80 is 128 * 15 / 255 = 7.5, cut to 7, where taking
    // the top four bits would give 8. Values such as 0x11 or 0xFF come out the same either way.
    EXPECT_EQ(ArgbToArgb4444(0x80FFFFFF), 0x7FFF);
    EXPECT_EQ(ArgbToArgb4444(0x11223344), 0x1234);
}

// Fixture for atlas tests. A test calls AddFont for its entries, then Rebuild, and only then looks
// at textures or draws through the render interface.
class FontTextureTest : public DrawingTest {
protected:
    KFTFont& AddFont(int32_t height, bool border = false)
    {
        // Inserting at Count() appends, so entries keep the order in which a test adds them and
        // can be reached by that index in client.ftFonts.
        KFTFont* entry = client.ftFonts.InsertOne(client.ftFonts.Count());
        entry->height = height;
        entry->chnFontFile = kFontFile.c_str();
        entry->isBorder = border;
        entry->borderWidth = border ? 1 : 0;
        return *entry;
    }
    void Rebuild()
    {
        // The assertion leaves only this helper when it fails; the calling test carries on, as
        // usual for a fatal assertion in a void function.
        ASSERT_NE(device.SetRes(&client), nullptr);
        // The render interface is fetched again after SetRes so that the tests draw through the
        // one that belongs to the rebuilt device.
        drawing = static_cast<KD3DProgramRenderInterface*>(device.GetRenderInterface());
    }
    Texture* DeviceTexture(KTexture* texture)
    {
        // Goes from the texture object's handle to the device resource. The result is null when no
        // resource is registered or when it isn't a texture, so tests check it before reading
        // texels.
        KD3DResource* found = device.resources.FindResource(texture->resourceHandle);
        return found && found->AsTexture() ? found->AsTexture()->texture : nullptr;
    }
    // Texels of the rectangle that are not 0.
    int32_t InkIn(Texture* texture, int32_t left, int32_t top, int32_t right, int32_t bottom, uint16_t only = 0)
    {
        const LevelMemory& level = texture->Level(0);
        int32_t ink = 0;
        for (int32_t y = top; y < bottom; ++y)
            for (int32_t x = left; x < right; ++x) {
                uint16_t texel;
                // Rows are found by the level's pitch, which can be larger than the width times
                // two bytes. The offset is good for 16-bit texels only, which the atlases have
                // (A4R4G4B4).
                std::memcpy(&texel, level.bytes.data() + size_t(y) * size_t(level.pitch) + size_t(x) * 2, 2);
                // With `only`, texels of that colour whatever their alpha
                // (0xFFFF: opaque white only).
                ink += texel != 0 && (only == 0 || (only == 0xFFFF ? texel == only : (texel & 0x0FFF) == only));
            }
        return ink;
    }
};

TEST_F(FontTextureTest, CellHeightsAndTextureSizesFollowTheHeight)
{
    KFTFont& twelve = AddFont(12);
    AddFont(14);
    AddFont(40);
    Rebuild();
    // Heights 12 and 14 both get 16-texel cells and 40 gets 44. The cell height also sets the
    // grid: 512 / 16 = 32 cells per row, as checked below.
    EXPECT_EQ(twelve.cellHeight, 16);
    EXPECT_EQ(twelve.texture->uSize, 512);
    EXPECT_EQ(client.ftFonts[1].cellHeight, 16);
    EXPECT_EQ(client.ftFonts[2].cellHeight, 44);
    EXPECT_EQ(client.ftFonts[2].texture->uSize, 1024);
    Texture* texture = DeviceTexture(twelve.texture);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->Format(), uint32_t(FMT_A4R4G4B4));
    EXPECT_EQ(twelve.cellsPerRow, 32);
    // A 512-texel atlas has room for 32 rows of 16 texels. The single-byte characters take the
    // top, so what is left for the grid is smaller, yet still more than 20 rows.
    EXPECT_GT(twelve.dynamicRows, 20);
    EXPECT_EQ(device.ftFonts.Count(), 3);
}

TEST_F(FontTextureTest, SingleByteCharactersArePackedAtTheTop)
{
    KFTFont& entry = AddFont(12);
    Rebuild();
    const KChar_Image* space = entry.FindByteGlyph(' ');
    ASSERT_NE(space, nullptr);
    EXPECT_EQ(space->advance, 6) << "a space advances half the height";
    EXPECT_EQ(space->offsetX, 0);
    const KChar_Image* letter = entry.FindByteGlyph('W');
    ASSERT_NE(letter, nullptr);
    EXPECT_GT(letter->width, 0);
    EXPECT_GE(letter->advance, 6);
    Texture* texture = DeviceTexture(entry.texture);
    // Glyph records hold texture coordinates from 0 to 1; multiplying by the atlas size of 512
    // gives texel positions again.
    const int32_t left = int32_t(letter->uLeft * 512);
    const int32_t top = int32_t(letter->vTop * 512);
    EXPECT_GT(InkIn(texture, left, top, left + letter->width, top + entry.cellHeight), 5) << "the W was drawn";
    EXPECT_GT(entry.dynamicTop, 0);
    EXPECT_LT(entry.dynamicTop, 100);
    // dynamicTop is the border between the two areas: packed single-byte glyphs above it, cells
    // filled on demand from it downwards. A glyph that crossed it would be overwritten by the
    // first cached character.
    EXPECT_EQ(InkIn(texture, 0, entry.dynamicTop, 512, 512), 0) << "the cell grid starts empty";
}

TEST_F(FontTextureTest, DoubleByteCharactersTakeCellsAndTheOldestIsReused)
{
    KFTFont& entry = AddFont(12);
    Rebuild();
    // The grid is cut down to one row of two cells so that the third character already forces a
    // reuse. This must follow Rebuild, which computes the real grid.
    entry.cellsPerRow = 2;
    entry.dynamicRows = 1;
    // Three GBK characters: two cells, then the least recently used goes.
    const char* first = "\xD6\xD0";
    const char* second = "\xCE\xC4";
    const char* third = "\xD7\xD6";
    // The frame counter supplies the stamps. The first glyph is stamped 1 and the second 2; the
    // touch at frame 5 lifts the first to 5, so the second holds the lowest stamp when the third
    // arrives.
    engine.frameCount = 1;
    EXPECT_EQ(drawing->CacheFtGlyph(entry, 0, first), 0);
    engine.frameCount = 2;
    EXPECT_EQ(drawing->CacheFtGlyph(entry, 0, second), 1);
    ASSERT_TRUE(entry.HasGlyph(first));
    ASSERT_NE(entry.GetGlyph(0), nullptr);
    engine.frameCount = 5;
    entry.TouchGlyph(first);

    EXPECT_EQ(drawing->CacheFtGlyph(entry, 0, third), 1) << "the second was stamped longest ago";
    // Reusing a cell must also remove the old character from the lookup; otherwise a search for it
    // would return the cell that now shows the third one.
    EXPECT_FALSE(entry.HasGlyph(second));
    EXPECT_TRUE(entry.HasGlyph(first));
    EXPECT_EQ(entry.FindGlyphIndex(third), 1);
    const KChar_Image* glyph = entry.GetGlyph(1);
    ASSERT_NE(glyph, nullptr);
    // Cell 1 is in row 0, column 1 of the grid: its top is dynamicTop itself and its left edge is
    // one 16-texel cell in.
    EXPECT_FLOAT_EQ(glyph->vTop, float(entry.dynamicTop) / 512.0f);
    EXPECT_FLOAT_EQ(glyph->uLeft, 16.0f / 512.0f);
}

TEST_F(FontTextureTest, BorderedGlyphsCarryTheBorderColour)
{
    KFTFont& entry = AddFont(16, true);
    Rebuild();
    const KChar_Image* letter = entry.FindByteGlyph('O');
    ASSERT_NE(letter, nullptr);
    Texture* texture = DeviceTexture(entry.texture);
    const int32_t left = int32_t(letter->uLeft * float(entry.texture->uSize));
    const int32_t top = int32_t(letter->vTop * float(entry.texture->uSize));
    // The colour 0x1E1E1E becomes 0x111 in four bits per channel. InkIn ignores alpha for it, so
    // half-covered border texels count too. The record's reserved0 serves as the height of the
    // drawn glyph here.
    EXPECT_GT(InkIn(texture, left, top, left + letter->width, top + letter->reserved0, 0x111), 10)
        << "texels of the border colour 0x1E1E1E";
    EXPECT_GT(InkIn(texture, left, top, left + letter->width, top + letter->reserved0, 0xFFFF), 3)
        << "opaque white text";
}

TEST_F(FontTextureTest, AdvancesComeFromTheDevicesFace)
{
    KFTFont& entry = AddFont(12);
    Rebuild();
    EXPECT_GT(drawing->GetFtGlyphAdvance(entry, 0, "M"), 0);
    // An unknown face index yields an advance of 0 instead of ending the program, so a text
    // measured with it has no width.
    EXPECT_EQ(drawing->GetFtGlyphAdvance(entry, 4, "M"), 0) << "no face of that index";
}

TEST_F(FontTextureTest, AnEmptyFontFileOpensTheDefaultFace)
{
    TempFolder folder;
    std::filesystem::create_directories(folder.Path("fonts"));
    // The file on disk is spelled fonts/SimSun.TTC while the face keeps FONTS\simsun.ttc, so
    // opening it has to work across the difference in case and separator.
    std::filesystem::copy_file(kFontFile, folder.Path("fonts/SimSun.TTC"));
    // The default font is looked up relative to the current directory, which belongs to the whole
    // process. It is put back before the checks so that later tests don't inherit the temporary
    // folder.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.Path());
    font face;
    face.init("", 16, 16, 12, 12, false, 0, false);
    std::filesystem::current_path(previous);
    EXPECT_STREQ(face.fileName.Text(), "FONTS\\simsun.ttc");
    EXPECT_NE(face.face, nullptr);

    // Inside the fonts folder the relative default path leads nowhere, so init must end the
    // process with code 1. The directory change happens in the child and leaves this process
    // alone. EndDeathTestChild(0) is reached only if init returns.
    EXPECT_EXIT(
        {
            std::filesystem::current_path(folder.Path("fonts"));
            font missing;
            missing.init("", 16, 16, 12, 12, false, 0, false);
            EndDeathTestChild(0);
        },
        ::testing::ExitedWithCode(1), HasSubstr("font::init New_Face err fontfilename == FONTS\\simsun.ttc "));
}

TEST_F(FontTextureTest, BordersShrinkThePixelSize)
{
    font face;
    face.init(kFontFile.c_str(), 20, 20, 16, 16, true, 2, false);
    // The border takes its width from both sides: 16 - 2 * 2 = 12 pixels remain for the glyph.
    EXPECT_EQ(face.pixelWidth, 12);
    EXPECT_TRUE(face.border);
    face.SetSize(20, 20, 16, 16, true, 0, false);
    EXPECT_EQ(face.pixelWidth, 16) << "a border of width 0 is no border";
    EXPECT_FALSE(face.border);
}

// Adds entries to the client's other font list, client.fonts, with the same file for Chinese and
// English text. Unless a test also calls AddFont, the FreeType list stays empty.
class GdiFontTextureTest : public FontTextureTest {
protected:
    KFont& AddGdiFont(int32_t height, bool border = false)
    {
        KFont* entry = client.fonts.InsertOne(client.fonts.Count());
        entry->height = height;
        entry->chnFontFile = kFontFile.c_str();
        entry->engFontFile = kFontFile.c_str();
        entry->isBorder = border;
        entry->borderWidth = border ? 1 : 0;
        return *entry;
    }
};

TEST_F(GdiFontTextureTest, TextureSizesAndTheHalfWidthRows)
{
    KFont& small = AddGdiFont(16);
    KFont& large = AddGdiFont(40);
    Rebuild();
    EXPECT_EQ(small.textureSize, 512);
    // Half-width characters sit 8 texels apart, 63 to a row. Index 64 is therefore row 1, column
    // 1, at (8, 16). Their three rows leave 512 / 16 - 3 = 29 rows for the cell grid.
    EXPECT_EQ(small.asciiPerRow, 63);
    EXPECT_EQ(small.asciiRows, 3);
    EXPECT_EQ(small.freeRows, 29);
    EXPECT_FLOAT_EQ(small.asciiOrigins[64].u, 8.0f / 512.0f);
    EXPECT_FLOAT_EQ(small.asciiOrigins[64].v, 16.0f / 512.0f);
    EXPECT_EQ(large.texture->uSize, 1024);
    EXPECT_EQ(device.gdiFonts.Count(), 2);
}

TEST_F(GdiFontTextureTest, WithoutAFreeTypeFaceTheFallbackDrawsOpaqueTexels)
{
    KFont& entry = AddGdiFont(16);
    Rebuild();
    ASSERT_EQ(device.ftFonts.Count(), 0) << "the FreeType list is shorter";
    EXPECT_EQ(drawing->CacheGdiGlyph(entry, 0, "A"), 0);
    Texture* texture = DeviceTexture(entry.texture);
    // The cell grid begins below the half-width rows, here at 3 * 16 = 48, so cell 0 has its top
    // there.
    const int32_t top = entry.asciiRows * 16;
    EXPECT_GT(InkIn(texture, 0, top, 16, top + 16), 5);
    EXPECT_GT(InkIn(texture, 0, top, 16, top + 16, 0xFFFF), 3) << "fully covered texels are opaque white";
    ASSERT_NE(entry.cellOrigins.Find(0), nullptr);
    EXPECT_FLOAT_EQ(entry.cellOrigins.Find(0)->v, float(top) / 512.0f);
    EXPECT_EQ(entry.glyphCodes[0], uint16_t('A'));
}

TEST_F(GdiFontTextureTest, AFullGridReusesTheOldestCell)
{
    KFont& entry = AddGdiFont(16);
    Rebuild();
    // A grid of one row with two cells, set after Rebuild has computed the real one, is full after
    // two characters.
    entry.freeRows = 1;
    entry.cellsPerRow = 2;
    EXPECT_EQ(drawing->CacheGdiGlyph(entry, 0, "\xD6\xD0"), 0);
    EXPECT_EQ(drawing->CacheGdiGlyph(entry, 0, "\xCE\xC4"), 1);
    engine.frameCount = 20;
    // The lower stamp loses: 9 is below 12, so cell 1 is reused.
    entry.glyphStamps[0] = 12;
    entry.glyphStamps[1] = 9;
    EXPECT_EQ(drawing->CacheGdiGlyph(entry, 0, "\xD7\xD6"), 1);
    // The code holds the first byte in its low half: bytes D7 D6 are stored as 0xD6D7. The new
    // glyph's stamp starts at 1, not at the frame count of 20.
    EXPECT_EQ(entry.glyphCodes[1], 0xD6D7);
    EXPECT_EQ(entry.glyphStamps[1], 1u);
    // Both stamps are now 1, which makes the search settle a tie; it must keep the first cell it
    // finds.
    entry.glyphStamps[0] = 1;
    EXPECT_EQ(drawing->CacheGdiGlyph(entry, 0, "B"), 0) << "equal ages: the lower index";
}

TEST(GlyphRasterizerTest, DrawsColourAndLeavesAlphaZero)
{
    GlyphRasterizer rasterizer(kFontFile.c_str(), 14);
    ASSERT_TRUE(rasterizer.Valid());
    std::vector<uint32_t> pixels(16 * 16, 0);
    rasterizer.Draw(pixels.data(), 16, 16, "H", 1, 1, 1, 0xFFFFFF);
    int32_t drawn = 0;
    for (uint32_t pixel : pixels) {
        drawn += pixel != 0;
        // The rasterizer writes colour into the low 24 bits only, so a caller that needs opaque
        // pixels has to set alpha itself.
        EXPECT_EQ(pixel >> 24, 0u);
    }
    EXPECT_GT(drawn, 10);
    // A file that can't be opened leaves an object whose Valid() is false, whereas the font class
    // ends the process for a missing face.
    EXPECT_FALSE(GlyphRasterizer("no such file.ttf", 14).Valid());
}

// A damaged face can scale an outline to thousands of pixels; drawing one
// took seconds and gigabytes. This face's "A" is a square of 700/16 em.
TEST(GlyphRasterizerTest, OutlinesLargerThanTheLargestSideAreNotDrawn)
{
    const std::string hugeFile = std::string(TEST_FIXTURES_DIR) + "/fonts/HugeGlyphs.ttf";
    const auto inked = [](const std::vector<uint8_t>& bytes) {
        return std::count_if(bytes.begin(), bytes.end(), [](uint8_t byte) { return byte != 0; });
    };
    for (const int32_t side : { 16, 64 }) {
        SCOPED_TRACE(side);
        // The square measures 700 pixels at side 16 and 2800 at side 64. The expectation is
        // computed from the limit itself, so it follows when kLargestGlyphSide changes.
        const bool fits = 700 * side / 16 <= kLargestGlyphSide;
        GlyphRasterizer rasterizer(hugeFile.c_str(), side);
        ASSERT_TRUE(rasterizer.Valid());
        std::vector<uint32_t> pixels(8 * 8, 0);
        // Well inside the square: every pixel fully covered.
        const int32_t inside = -100 * side / 16 - 4;
        // The negative position moves the outline so that the 8 x 8 window looks into its middle:
        // -104 at side 16, -404 at side 64. A drawn glyph thus covers all 64 pixels, a refused one
        // none.
        rasterizer.Draw(pixels.data(), 8, 8, "A", 1, inside, inside, 0xFFFFFF);
        EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0x00FFFFFFu), fits ? 64 : 0);

        for (const bool border : { false, true }) {
            font face;
            face.init(hugeFile.c_str(), side, side, side, side, border, border ? 1 : 0, false);
            // The cell is filled with 0xEE beforehand, so a cell that was cleared can be told from
            // one that was never touched.
            std::vector<uint8_t> cell(size_t(side) * side * 2, 0xEE);
            KChar_Image record {};
            const bool drawn = face.Rasterize("A", LockedRect { side * 2, cell.data() }, 0, 0, 0xFFFFFFFF, 0xFF000000,
                                              record, true);
            if (fits) {
                EXPECT_TRUE(drawn);
                // A cell has two bytes per texel, so more than side * side nonzero bytes means
                // over half of it is inked.
                EXPECT_GT(inked(cell), side * side) << "border " << border;
            } else {
                EXPECT_EQ(drawn, !border) << "a plain glyph leaves the cell cleared; a bordered one fails";
                EXPECT_EQ(record.width, 0);
                // Only the plain glyph promises a cleared cell. After a failed bordered one
                // nothing is checked about its bytes.
                if (!border) {
                    EXPECT_EQ(inked(cell), 0);
                }
            }
        }
    }
}

TEST(GdiFontDeathTest, AFaceThatCannotBeMadeIsFatal)
{
    TempFolder folder;
    // The child moves into an empty folder, so no missing.ttf can be found by chance and making
    // the face must end with code 1.
    EXPECT_EXIT(
        {
            std::filesystem::current_path(folder.Path());
            GdiFont face(16, 16, "Arial", "missing.ttf", false, false, false);
            EndDeathTestChild(0);
        },
        ::testing::ExitedWithCode(1), HasSubstr("CreateFont failed. Font file: missing.ttf"));
}

TEST_F(FontTextureTest, PalettesAreBuiltWithTheDevice)
{
    Rebuild();
    KPalletteTexture& box = client.boxPallette;
    ASSERT_NE(box.texture, nullptr);
    EXPECT_EQ(box.width, 256);
    EXPECT_EQ(box.pixels[0], 0xFFFFFFFFu);
    // At 256 columns the last one is 255/256 of the way to the base; the remaining 255/256 of a
    // step in green and blue is cut to 0, which gives pure red.
    EXPECT_EQ(box.pixels[255], 0xFFFF0000u) << "the base colour red at the right";
    KPalletteTexture& bar = client.vPallette;
    EXPECT_EQ(bar.width, 32) << "20 rounded up to a power of two";
    EXPECT_EQ(bar.generatorIndex, 1);
    EXPECT_EQ(bar.pixels[43 * 32], 0xFFFC00FFu);
    Texture* texture = DeviceTexture(bar.texture);
    ASSERT_NE(texture, nullptr);
    uint32_t texel;
    // Reads row 43, column 0 from the device level, to show that the generated pixels were
    // uploaded and not just kept in the palette's own array.
    std::memcpy(&texel, texture->Level(0).bytes.data() + 43 * texture->Level(0).pitch, 4);
    EXPECT_EQ(texel, 0xFFFC00FFu);

    // A new base colour recomputes the palette's pixels and sets its changed flag. The components
    // run from 0 to 1 here, while BuildSatValPalette takes 0 to 255.
    drawing->SetPaletteBaseColor(box, 0, 0, 1);
    EXPECT_TRUE(box.changed);
    EXPECT_EQ(box.pixels[255], 0xFF0000FFu);
    ASSERT_NE(client.validateTex, nullptr);
    EXPECT_EQ(client.validateTex->uSize, 64);
}

TEST_F(FontTextureTest, SwatchPixelsFillTheRowsBetweenTheFirstAndTheCount)
{
    Rebuild();
    KTexture* picture = client.validateTex;
    std::vector<uint32_t> pixels(100, 0xFF00FF00);
    // The block starts at column 8 and is 4 wide, with r = 2 and n = 3. Rows r + 1 to r + n - 1
    // are filled, so 3 and 4: two rows, not three.
    ASSERT_TRUE(drawing->UploadSwatchPixels(picture, pixels.data(), 8, 2, 4, 3));
    const LevelMemory& level = DeviceTexture(picture)->Level(0);
    auto texel = [&](int32_t x, int32_t y) {
        uint32_t value;
        std::memcpy(&value, level.bytes.data() + size_t(y) * size_t(level.pitch) + size_t(x) * 4, 4);
        return value;
    };
    EXPECT_EQ(texel(8, 2), 0u) << "row r itself stays empty";
    EXPECT_EQ(texel(8, 3), 0xFF00FF00u);
    EXPECT_EQ(texel(11, 4), 0xFF00FF00u);
    EXPECT_EQ(texel(12, 4), 0u) << "beyond the width";
    EXPECT_EQ(texel(8, 5), 0u) << "rows from r + n on are empty";
    // Another texture of 64 x 64 is refused, so callers must check the result when they pass
    // anything but the client's picture texture.
    EXPECT_FALSE(drawing->UploadSwatchPixels(MakeTexture(64, 64), pixels.data(), 0, 0, 4, 3));
}

} // namespace
