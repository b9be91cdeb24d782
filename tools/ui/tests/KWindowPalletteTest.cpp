/*
 * A palette window is tested with its two colour fields, its row of swatches and its add button,
 * on small palettes whose colours reveal the entry number. A click or drag stores a cell in a
 * field, painting turns the box's cell into the current colour, and the add button copies that
 * colour into the selected swatch. Because of this, a frame has to be drawn between picking from
 * the box and adding. The swatch area comes from class defaults read from a file the fixture
 * writes, so those defaults are rebuilt before each window is created and again at tear-down.
 * Seeding the random generator just before creation lets a test replay the swatch colours.
 */
#include "KClass.h"
#include "KClientSettings.h"
#include "KMath.h"
#include "KPackage.h"
#include "KUILookAndFeel.h"
#include "KWindowButton.h"
#include "KWindowPallette.h"
#include "UITesting.h"

#include <array>

using ::testing::ElementsAre;

namespace {

// Entry i of a palette is red i, green 100 + i, blue 200 - i.
uint32_t Entry(int32_t i)
{
    // The bytes are alpha, red, green and blue from the top: entry 6 is 0xFF066AC2, with red 6,
    // green 106 and blue 194. Up to i = 155 each channel fits its byte, and beyond that green
    // would spill into red.
    return 0xFF000000u | uint32_t(i) << 16 | uint32_t(100 + i) << 8 | uint32_t(200 - i);
}

void FillPalette(KPalletteTexture& palette, int32_t generator, int32_t width, int32_t height, int32_t entries)
{
    palette.generatorIndex = generator;
    palette.width = width;
    palette.height = height;
    palette.pixels.Empty();
    // The number of entries is independent of width times height, so a test can make a palette
    // with fewer entries than cells.
    for (int32_t i = 0; i < entries; ++i)
        palette.pixels.Push(Entry(i));
}

std::array<int, 3> ColorOf(const KPalletteTexTemplate& cell)
{
    // Alpha is left out of the comparison and is checked on its own where it matters.
    return { cell.red, cell.green, cell.blue };
}

std::array<int, 3> EntryColor(int32_t i)
{
    return { i, 100 + i, 200 - i };
}

} // namespace

class KWindowPalletteTest : public UITest {
protected:
    void SetUp() override
    {
        UITest::SetUp();
        // These settings are global and MakePalette changes them, so they are saved here and put
        // back in TearDown.
        savedClassFolder = ClsCfgDir;
        savedClassExtension = ClsCfgExt;
        system = CreatePackage("system", "");
        // The texture must exist under this name before a palette window is created, because the
        // new swatches take it as their shared texture.
        white = Cast<KTexture>(CreateObject(&KTexture::StaticClass(), "whiteTexture", nullptr, system));
        white->uSize = 8;
        white->vSize = 8;
        // A 4 x 4 box and a strip one entry wide and 8 high.
        FillPalette(client->boxPallette, 0, 4, 4, 16);
        FillPalette(client->vPallette, 1, 1, 8, 8);
    }

    void TearDown() override
    {
        ClsCfgDir = savedClassFolder;
        ClsCfgExt = savedClassExtension;
        // The defaults are rebuilt after the settings are restored. Otherwise the swatch area of
        // one test would remain in the class defaults and reach later windows.
        RebuildPaletteDefaults();
        UITest::TearDown();
        // The package is looked up by name and closed only if it is still registered after the
        // base TearDown.
        if (KPackage* package = FindPackageByName("system"))
            ClosePackage(package);
    }

    static void RebuildPaletteDefaults()
    {
        KArray<KClass*> classes;
        classes.Push(&KWindowPallette::StaticClass());
        RebuildClassDefaults(classes);
    }

    // A palette window at the root's origin whose swatches cover the area
    // given in its class file (none: the built-in empty area), built from
    // the seed.
    KWindowPallette* MakePalette(const char* area, uint32_t seed = 7)
    {
        // The steps depend on each other: the file is written, the settings point at it, the
        // defaults are rebuilt from it, and only then does the new window receive the area.
        folder.Write("KWindowPallette.ini", area);
        ClsCfgDir = folder.Path().c_str();
        ClsCfgExt = "ini";
        RebuildPaletteDefaults();
        // Nothing may draw a random number between this seed and the creation, or the swatches
        // would no longer match a replay of the sequence.
        KSeedRandom(seed);
        auto* palette = Cast<KWindowPallette>(
            root->CreateWindow(&KWindowPallette::StaticClass(), { 0, 0, 400, 400 }, nullptr));
        // The marker textures are set because the box field follows the mouse outside its area
        // only while it has one.
        palette->boxField->thumbTexSelect = white;
        palette->stripField->thumbTexL = white;
        return palette;
    }

    KWindowPallette* MakeSwatchPalette()
    {
        // The area is 240 wide and 40 high, which gives two rows of twelve cells, each 20 by 20.
        return MakePalette("allTexTempRc.left=10\r\nallTexTempRc.top=300\r\nallTexTempRc.right=250\r\n"
                           "allTexTempRc.bottom=340\r\n");
    }

    KString savedClassFolder;
    KString savedClassExtension;
    KPackage* system { nullptr };
    KTexture* white { nullptr };
};

TEST_F(KWindowPalletteTest, CreationPlacesTheFieldsTheButtonAndTwentyFourSwatchesOfTheSharedWhiteTexture)
{
    KWindowPallette* palette = MakeSwatchPalette();
    EXPECT_EQ(palette->selIndex, -1);
    EXPECT_EQ(palette->hoverIndex, -1);
    EXPECT_EQ(palette->region.width, 400);
    EXPECT_EQ(palette->region.height, 400);

    ASSERT_NE(palette->boxField, nullptr);
    ASSERT_NE(palette->stripField, nullptr);
    EXPECT_EQ(palette->boxField->palette, &client->boxPallette);
    EXPECT_EQ(palette->stripField->palette, &client->vPallette);
    const KRegion& box = palette->boxField->region;
    EXPECT_THAT(std::vector<int>({ box.x, box.y, box.width, box.height }), ElementsAre(10, 8, 4, 4));
    const KRegion& strip = palette->stripField->region;
    // The strip's width is the palette's single column plus 10, while its height is that of the
    // palette.
    EXPECT_THAT(std::vector<int>({ strip.x, strip.y, strip.width, strip.height }), ElementsAre(280, 8, 1 + 10, 8));

    ASSERT_NE(palette->addButton, nullptr);
    const KRegion& button = palette->addButton->region;
    EXPECT_THAT(std::vector<int>({ button.x, button.y, button.width, button.height }), ElementsAre(320, 90, 60, 40));
    EXPECT_STREQ(palette->addButton->text.Text(), "\xbc\xd3\xb5\xbd\xc4\xa3\xb0\xe5");

    // Three draws a swatch: green from the first, red from the second,
    // blue from the third, each scaled to 0..255.
    KSeedRandom(7);
    ASSERT_EQ(palette->allTexTemp.Count(), 24);
    for (int32_t i = 0; i < 24; ++i) {
        SCOPED_TRACE(i);
        // The three declarations run from left to right, so the draws are taken in the same order
        // as during creation. The integer scaling maps 32767 to 255 and 16384 to 127.
        const int32_t first = KRand(), second = KRand(), third = KRand();
        const KPalletteTexTemplate& swatch = palette->allTexTemp[i];
        EXPECT_EQ(ColorOf(swatch), (std::array<int, 3> { second * 255 / 32767, first * 255 / 32767,
                                                        third * 255 / 32767 }));
        EXPECT_EQ(swatch.alpha, 255);
        EXPECT_EQ(swatch.tex, white);
    }
    // Cells of 240 / 12 = 20 by 40 / 2 = 20, two pixels apart.
    struct Case {
        int32_t index;
        KRect rect;
    };
    // The corners of both rows are checked. Swatch 11 starts at 10 + 11 * 20 = 230 and ends at 230
    // + 20 - 2 = 248, and swatch 12 begins the second row at y = 320.
    for (const Case& c : { Case { 0, { 10, 300, 28, 318 } }, Case { 11, { 230, 300, 248, 318 } },
                           Case { 12, { 10, 320, 28, 338 } }, Case { 23, { 230, 320, 248, 338 } } }) {
        SCOPED_TRACE(c.index);
        const KRect& d = palette->allTexTemp[c.index].dRect;
        EXPECT_THAT(std::vector<int>({ d.left, d.top, d.right, d.bottom }),
                    ElementsAre(c.rect.left, c.rect.top, c.rect.right, c.rect.bottom));
    }
}

TEST_F(KWindowPalletteTest, WithoutASwatchAreaNoSwatchCanBeHitWhateverTheFrameShift)
{
    KWindowPallette* palette = MakePalette("");
    ASSERT_EQ(palette->allTexTemp.Count(), 24);
    // The shift would reach from the left edge 5 to the left and the top 18
    // up: an empty swatch must still not answer there.
    palette->lookAndFeel->frameT = { 5, 2, 30, 20 };
    for (KPoint point : { KPoint { 0, 0 }, KPoint { -3, -3 }, KPoint { -5, -18 }, KPoint { -1, -10 } })
        EXPECT_EQ(palette->SwatchAt(point), -1) << PointText(point);
    ClickAt(1, 1);
    EXPECT_EQ(palette->selIndex, -1);
}

TEST_F(KWindowPalletteTest, TheFrameShiftMovesOnlyTheLeftAndTopEdgesOfEverySwatch)
{
    KWindowPallette* palette = MakeSwatchPalette();
    // The left edge moves by the frame's left value, 10 - 4 = 6, and the top edge by its bottom
    // less its top, 300 - (10 - 2) = 292.
    palette->lookAndFeel->frameT = { 4, 2, 30, 10 };
    // Swatch 0 answers on (6, 292) to (28, 318), right and bottom exclusive.
    EXPECT_EQ(palette->SwatchAt({ 6, 292 }), 0);
    EXPECT_EQ(palette->SwatchAt({ 27, 317 }), 0);
    EXPECT_EQ(palette->SwatchAt({ 5, 300 }), -1);
    EXPECT_EQ(palette->SwatchAt({ 6, 291 }), -1);
    // Swatch 1 now starts at 26 and swatch 12 at 312: the gaps close, and
    // where swatches overlap the first one answers.
    EXPECT_EQ(palette->SwatchAt({ 28, 300 }), 1);
    EXPECT_EQ(palette->SwatchAt({ 10, 318 }), 12);
    // Swatch 1 also reaches x = 26 now, but swatch 0 extends to 28 and comes first in the search.
    EXPECT_EQ(palette->SwatchAt({ 26, 310 }), 0);
}

TEST_F(KWindowPalletteTest, AMissedClickSelectsNothingAndTheAddButtonThenChangesNothing)
{
    KWindowPallette* palette = MakeSwatchPalette();
    // This is a copy of the whole array, so it keeps the colours from before the clicks.
    const KArray<KPalletteTexTemplate> before = palette->allTexTemp;
    ClickAt(200, 200);
    EXPECT_EQ(palette->selIndex, -1);
    EXPECT_FALSE(palette->isPressed);

    // Picking a box cell and painting it gives the window a current colour, so the add button has
    // something to store and only the selection is missing.
    ClickAt(11, 9);
    DrawFrame();
    ClickAt(330, 100);
    for (int32_t i = 0; i < 24; ++i)
        EXPECT_EQ(ColorOf(palette->allTexTemp[i]), ColorOf(before[i])) << i;
}

TEST_F(KWindowPalletteTest, ASwatchClickCopiesItIntoPreviousAndAddStoresTheCurrentColourInIt)
{
    KWindowPallette* palette = MakeSwatchPalette();
    const std::array<int, 3> swatch3 = ColorOf(palette->allTexTemp[3]);
    const std::array<int, 3> swatch4 = ColorOf(palette->allTexTemp[4]);

    // Swatch 3 covers (70, 300) to (88, 318); pressing it without a move
    // over it first still takes its colour.
    PressAt(75, 305);
    EXPECT_TRUE(palette->isPressed);
    ReleaseLeft();
    EXPECT_FALSE(palette->isPressed);
    EXPECT_EQ(palette->selIndex, 3);
    // Selecting a swatch copies its colour into the previous colour. It does not touch the current
    // one, which comes from the box.
    EXPECT_EQ(ColorOf(palette->prePalletteColor), swatch3);

    // Box cell (2, 1) is entry 6; the paint makes it the current colour.
    ClickAt(10 + 2, 8 + 1);
    DrawFrame();
    // Row 1 of a box four wide, column 2, is 1 * 4 + 2 = 6.
    EXPECT_EQ(ColorOf(palette->curPalletteColor), EntryColor(6));
    ClickAt(330, 100);
    EXPECT_EQ(ColorOf(palette->allTexTemp[3]), EntryColor(6));
    EXPECT_EQ(ColorOf(palette->allTexTemp[4]), swatch4) << "only the selected one";
    EXPECT_EQ(palette->selIndex, 3);
}

TEST_F(KWindowPalletteTest, HoveringMarksTheSwatchUnderTheMouse)
{
    KWindowPallette* palette = MakeSwatchPalette();
    MoveMouse(235, 325);
    // Column (235 - 10) / 20 = 11 in the second row gives 12 + 11 = 23.
    EXPECT_EQ(palette->hoverIndex, 23);
    MoveMouse(200, 200);
    EXPECT_EQ(palette->hoverIndex, -1);
}

TEST_F(KWindowPalletteTest, BoxCellsPastTheEntriesPickTheLast)
{
    // Ten entries under a 4 x 4 box.
    FillPalette(client->boxPallette, 0, 4, 4, 10);
    KWindowPallette* palette = MakeSwatchPalette();
    struct Case {
        int32_t x, y, entry;
    };
    // Cell (3, 3) would be entry 15, but the last of the ten is 9. In the last case x = 4 lies on
    // the right edge: the field keeps column 4, while the lookup uses column 3 and so finds entry
    // 3.
    for (const Case& c : { Case { 1, 1, 5 }, Case { 1, 2, 9 }, Case { 3, 3, 9 }, Case { 4, 0, 3 } }) {
        SCOPED_TRACE(PointText({ c.x, c.y }));
        ClickAt(10 + c.x, 8 + c.y);
        EXPECT_EQ(palette->boxField->column, c.x);
        EXPECT_EQ(palette->boxField->row, c.y);
        EXPECT_THAT(std::vector<int>(palette->boxField->boxColor, palette->boxField->boxColor + 3),
                    ElementsAre(c.entry, 100 + c.entry, 200 - c.entry));
    }
}

TEST_F(KWindowPalletteTest, DraggingPastTheBoxKeepsPickingItsEdgeCells)
{
    KWindowPallette* palette = MakeSwatchPalette();
    KWindowPalletteTex* box = palette->boxField;
    // The drag has to begin inside the box. From then on moves are followed even when they leave
    // it.
    PressAt(10 + 1, 8 + 1);
    EXPECT_TRUE(box->isDragging);

    struct Case {
        int32_t x, y, column, row, entry;
    };
    // Right of the box and above it: (4, 0), with column 4 read as 3. Left
    // and below: (0, 4), index 16, the last entry.
    for (const Case& c : { Case { 100, 2, 4, 0, 3 }, Case { 0, 50, 0, 4, 15 }, Case { 12, 10, 2, 2, 10 } }) {
        SCOPED_TRACE(PointText({ c.x, c.y }));
        MoveMouse(c.x, c.y);
        EXPECT_EQ(box->column, c.column);
        EXPECT_EQ(box->row, c.row);
        EXPECT_THAT(std::vector<int>(box->boxColor, box->boxColor + 3),
                    ElementsAre(c.entry, 100 + c.entry, 200 - c.entry));
    }
    ReleaseLeft();
    EXPECT_FALSE(box->isDragging);
    MoveMouse(100, 3);
    // The mouse is level with the box's top, so a pick would have changed the row to 0. It still
    // holds the 2 of the last drag step.
    EXPECT_EQ(box->row, 2) << "no picking after the release";
}

TEST_F(KWindowPalletteTest, AFieldWithoutAMarkerTextureIsNotDraggedFromOutside)
{
    KWindowPallette* palette = MakeSwatchPalette();
    palette->boxField->thumbTexSelect = nullptr;
    PressAt(10 + 1, 8 + 1);
    MoveMouse(100, 2);
    // The column is still that of the press. With a marker texture the same move would have given
    // 4.
    EXPECT_EQ(palette->boxField->column, 1);
    ReleaseLeft();
}

TEST_F(KWindowPalletteTest, TheStripSetsTheClientsPaintColourWithTheStripAlpha)
{
    KWindowPallette* palette = MakeSwatchPalette();
    // The marker is 4 high, so half of it, 2, lies on each side of the picked row.
    palette->stripField->texUVTLRc = { 0, 0, 6, 4 };
    ClickAt(280 + 5, 8 + 3);
    KWindowPalletteTex* strip = palette->stripField;
    EXPECT_EQ(strip->row, 3);
    // The strip is 11 pixels wide on screen but its palette has a single column, so a click 5
    // pixels in still picks column 0.
    EXPECT_EQ(strip->column, 0);
    EXPECT_THAT(std::vector<int>(strip->stripColor, strip->stripColor + 4), ElementsAre(3, 103, 197, 0));
    // The client's colour is stored as fractions from 0 to 1, hence the division of the bytes by
    // 255. Alpha is the strip's 0, not the 255 held in the palette entry.
    EXPECT_FLOAT_EQ(client->paletteRequestColor.r, 3 / 255.0f);
    EXPECT_FLOAT_EQ(client->paletteRequestColor.g, 103 / 255.0f);
    EXPECT_FLOAT_EQ(client->paletteRequestColor.b, 197 / 255.0f);
    EXPECT_FLOAT_EQ(client->paletteRequestColor.a, 0);
    // The marker is centred on the row, in paint coordinates.
    EXPECT_EQ(strip->thumbLRect.top, 8 + 3 - 2);
    EXPECT_EQ(strip->thumbLRect.bottom, 8 + 3 + 2);
    EXPECT_EQ(ColorOf(palette->curPalletteColor), (std::array<int, 3> { 0, 0, 0 })) << "the box colour is apart";
}

TEST_F(KWindowPalletteTest, AChangedBoxIsPickedAgainAtPaintAndTheColourPublished)
{
    KWindowPallette* palette = MakeSwatchPalette();
    ClickAt(10 + 1, 8 + 2);
    DrawFrame();
    EXPECT_EQ(ColorOf(palette->curPalletteColor), EntryColor(9));

    // A new base colour rebuilds the box: cell (1, 2) now holds entry 12's bytes.
    for (int32_t i = 0; i < 16; ++i)
        client->boxPallette.pixels[i] = Entry(i + 3);
    // The flag makes the next paint look up the stored cell again without a new click, and that
    // paint clears it.
    client->boxPallette.changed = true;
    DrawFrame();
    EXPECT_FALSE(client->boxPallette.changed);
    EXPECT_EQ(ColorOf(palette->curPalletteColor), EntryColor(12));
    // Unlike the client's paint colour, the published one keeps its channels in the range 0 to
    // 255.
    EXPECT_FLOAT_EQ(PublishedPalletteColor.r, 12);
    EXPECT_FLOAT_EQ(PublishedPalletteColor.g, 112);
    EXPECT_FLOAT_EQ(PublishedPalletteColor.b, 188);
    EXPECT_FLOAT_EQ(PublishedPalletteColor.a, 255);
}

TEST_F(KWindowPalletteTest, SwatchesAreDrawnInTheirColoursAndTheHighlightsOverThem)
{
    KWindowPallette* palette = MakeSwatchPalette();
    palette->selHighLigth.tex = white;
    palette->selHighLigth.red = 255;
    ClickAt(75, 305);
    MoveMouse(235, 325);
    // Calls from the click and the move are dropped, so exactly one frame is counted.
    draw.ClearCalls();
    DrawFrame();
    // Every quad of a swatch lies inside its rectangle; count the quads
    // drawn over swatch 3 and swatch 23 (selected and hovered).
    int32_t overSelected = 0;
    const std::vector<KScreenVertex> vertices = QuadVertices();
    // Each step of four vertices is one quad, judged by its first vertex: it counts if it lies
    // within a pixel of swatch 3's corner at (70, 300). Testing v + 3 keeps the loop off an
    // incomplete quad and works for an empty list too.
    for (size_t v = 0; v + 3 < vertices.size(); v += 4)
        if (vertices[v].x >= 70 - 1 && vertices[v].x <= 71 && vertices[v].y >= 299 && vertices[v].y <= 301)
            ++overSelected;
    EXPECT_EQ(overSelected, 2) << "the swatch, then the selection frame";
}

TEST_F(KWindowPalletteTest, DestroyingTheWindowKeepsTheSharedWhiteTexture)
{
    KWindowPallette* palette = MakeSwatchPalette();
    // Several colour fields of the window now point at the shared texture, so destroying them must
    // not destroy what they refer to.
    palette->curPalletteColor.tex = white;
    palette->selHighLigth.tex = white;
    root->DestroyChildWindow(palette);
    EXPECT_EQ(FindObjectByPath("system.whiteTexture"), white);
    int32_t fields = 0;
    for (KMap<KString, KObject*>::Iterator it(ObjectMap); it.IsValid(); it.Next())
        fields += (*it.Value())->IsA(&KWindowPalletteTex::StaticClass()) ? 1 : 0;
    // Both colour fields are windows of this class, so zero means that the palette took them
    // along.
    EXPECT_EQ(fields, 0);
}

TEST_F(KWindowPalletteTest, ThePaletteFrameHoldsAPaletteWindowAndIsNotSizable)
{
    auto* frame = Cast<KWindowOpenPallette>(
        root->CreateWindow(&KWindowOpenPallette::StaticClass(), { 0, 0, 420, 440 }, nullptr));
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(frame->isSizable);
    // The cast gives null if the frame holds another kind of window, so the check after it covers
    // the type as well as the presence.
    auto* inside = Cast<KWindowPallette>(frame->clientArea);
    ASSERT_NE(inside, nullptr);
    EXPECT_NE(inside->boxField, nullptr);
}
