/*
 * Checks how the skin object lays out, styles and draws toolkit windows. The fixture builds one
 * skin with small, distinct image sizes and one framed window that uses it; a test sets the
 * further skin fields it needs, calls a skin method directly and compares the resulting regions,
 * rectangles or recorded quads. Layout and style methods write their results into the control
 * passed to them, while draw methods leave quads in the recording draw object. The expected
 * numbers follow from the fixture's image sizes, its border of 3 and the font heights, so changing
 * any of those means recomputing them.
 */
#include "KUILookAndFeel.h"
#include "KWindowButton.h"
#include "KWindowControls.h"
#include "KWindowFramedWindow.h"
#include "UITesting.h"

using ::testing::ElementsAre;

class KUILookAndFeelTest : public UITest {
protected:
    // The base SetUp has to run first, as the frame is created under the root. The skin is handed
    // to the frame last, once its image rectangles are filled in.
    void SetUp() override
    {
        UITest::SetUp();
        AddFonts();
        skin = Cast<KUILookAndFeel>(CreateObject(&KUILookAndFeel::StaticClass(), nullptr, nullptr, nullptr));
        // Corners 10 wide and 20 high, except the wider top-left; edges 4.
        skin->frameTL = { 0, 0, 12, 20 };
        // Rectangles are left, top, right, bottom, so this image is 1 wide and 20 high. The edges
        // are one pixel long and get stretched between the corners.
        skin->frameT = { 12, 0, 13, 20 };
        skin->frameTR = { 20, 0, 30, 20 };
        skin->frameL = { 0, 20, 4, 21 };
        skin->frameR = { 26, 20, 30, 21 };
        skin->frameBL = { 0, 26, 10, 30 };
        skin->frameB = { 10, 26, 11, 30 };
        skin->frameBR = { 20, 26, 30, 30 };
        // The border enters many expected sizes: an auto button adds it on both sides (40 + 2 x
        // 3), a menu item once (30 + 3).
        skin->borderSize = 3;
        frame = Cast<KWindowFramedWindow>(
            root->CreateWindow(&KWindowFramedWindow::StaticClass(), { 100, 50, 200, 150 }, nullptr));
        frame->lookAndFeel = skin;
    }

    // One string for all four edges makes a failed comparison print the whole rectangle.
    static std::string RectText(const KRect& r)
    {
        return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " "
            + std::to_string(r.bottom);
    }

    // The region is relative to the parent, and the result is null if the created window is not a
    // T.
    template <typename T>
    T* Make(KWindow* parent, KRegion rect)
    {
        return Cast<T>(parent->CreateWindow(&T::StaticClass(), rect, nullptr));
    }

    // Prints position and size, unlike RectText, whose last two numbers are the right and bottom
    // edges.
    static std::string RegionText(const KWindow* window)
    {
        const KRegion& r = window->region;
        return std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.width) + " "
            + std::to_string(r.height);
    }

    KUILookAndFeel* skin { nullptr };
    KWindowFramedWindow* frame { nullptr };
};

TEST_F(KUILookAndFeelTest, HitTestFrameFindsCornersEdgesTitleBarAndInside)
{
    // Points count from the frame's own corner, not from the root, so they range over its 200 x
    // 150.
    struct Case {
        int32_t x, y, area;
    };
    // The points sit on both sides of the limits. In row 2, x = 11 is still the 12-wide top-left
    // corner; in column 100, row 2 is the top edge, while row 3 already belongs to the title bar.
    // On the far sides the limit itself still counts as inside: 190 = 200 - 10 is title bar and
    // 191 the corner, and 196 = 200 - 4 with 146 = 150 - 4 is client area.
    const Case cases[] = {
        { 12, 3, FA_TitleBar },     { 190, 20, FA_TitleBar },  { 100, 2, FA_Top },        { 11, 2, FA_TopLeft },
        { 11, 19, FA_TopLeft },     { 191, 5, FA_TopRight },   { 5, 147, FA_BottomLeft }, { 195, 147, FA_BottomRight },
        { 100, 147, FA_Bottom },    { 2, 80, FA_Left },        { 197, 80, FA_Right },     { 100, 80, FA_Client },
        { 4, 80, FA_Client },       { 196, 146, FA_Client },
    };
    for (const Case& c : cases)
        EXPECT_EQ(skin->HitTestFrame(frame, c.x, c.y), c.area) << c.x << "," << c.y;
}

TEST_F(KUILookAndFeelTest, TheClientAreaStartsAtTheTopLeftCornerButIsAsWideAsTheSideEdgesLeave)
{
    // The position comes from the 12 x 20 top-left corner, the width from the two 4-wide side
    // images (192), and the height from the 20-high top and the 4-high bottom (126).
    const KRegion client = skin->GetClientRect(frame);
    EXPECT_EQ(client.x, 12);
    EXPECT_EQ(client.y, 20);
    EXPECT_EQ(client.width, 200 - 4 - 4);
    EXPECT_EQ(client.height, 150 - 20 - 4);
}

TEST_F(KUILookAndFeelTest, AFrameDrawsItsEightBorderImagesAndATitleOnlyWhenItHasOne)
{
    {
        KCanvas canvas(draw, *client);
        skin->DrawFrame(frame, &canvas);
        // DrawFrame must not leave a clip of its own behind, or later drawing on the same canvas
        // would be cut by it.
        EXPECT_EQ(canvas.ClipDepth(), 1);
    }
    std::vector<KScreenVertex> quads = QuadVertices();
    // Eight images of one quad with four vertices each. Fatal, as the vertices are indexed below.
    ASSERT_EQ(quads.size(), 8u * 4u) << "no text for an empty title";
    // Top-left corner at the frame's corner, at its own size; the top edge
    // stretched to the top-right corner.
    EXPECT_FLOAT_EQ(quads[0].x, 100);
    EXPECT_FLOAT_EQ(quads[0].y, 50);
    float right = 0;
    // Vertices 4 to 7 are the second quad, the top edge. Taking the largest x finds its right end
    // without relying on the order of the vertices.
    for (int i = 4; i < 8; ++i)
        right = std::max(right, quads[size_t(i)].x);
    EXPECT_FLOAT_EQ(right, 100 + 200 - 10);

    // The frame is active under the root: the active colour (the inactive
    // one is transparent and would draw nothing).
    draw.ClearCalls();
    skin->frameTitleClrActive = { 1, 1, 1, 1 };
    frame->title = "Tools";
    {
        KCanvas canvas(draw, *client);
        skin->DrawFrame(frame, &canvas);
    }
    // The title adds one quad for each of the five letters of "Tools". The calls were cleared
    // before, so the first drawing does not count.
    EXPECT_EQ(QuadVertices().size(), 8u * 4u + 5u * 4u);
}

TEST_F(KUILookAndFeelTest, TheCloseBoxSitsFromTheTopRightCornerWithTheSkinImages)
{
    // The frame's closeBox has to be set by hand here, because LayoutCloseBox works on that
    // member. Its 1 x 1 size is a placeholder the layout must replace.
    frame->closeBox = Cast<KWindowFrameCloseBox>(
        frame->CreateWindow(&KWindowFrameCloseBox::StaticClass(), { 0, 0, 1, 1 }, nullptr));
    // The x offset counts leftwards from the frame's right edge: 200 - 24 = 176. The y offset
    // counts down from the top.
    skin->closeBoxOffset = { 24, 4 };
    skin->cbUpImg = { 40, 0, 56, 14 };
    skin->cbOverImg = { 40, 14, 56, 28 };
    skin->LayoutCloseBox(frame, nullptr);
    KWindowFrameCloseBox* box = frame->closeBox;
    EXPECT_EQ(box->region.x, 176);
    EXPECT_EQ(box->region.y, 4);
    // The size is that of the up image, 56 - 40 = 16 by 14; the image rectangle covers the same
    // size but starts at zero, being relative to the box.
    EXPECT_EQ(box->region.width, 16);
    EXPECT_EQ(box->region.height, 14);
    EXPECT_EQ(RectText(box->imageRect), "0 0 16 14");
    EXPECT_EQ(RectText(box->upImg), "40 0 56 14");
    EXPECT_EQ(RectText(box->overImg), "40 14 56 28");
}

TEST_F(KUILookAndFeelTest, ANarrowAutoButtonTakesTheMinimumWidthWithItsCaptionCentred)
{
    auto* button = Cast<KWindowAutoButton>(
        root->CreateWindow(&KWindowAutoButton::StaticClass(), { 0, 0, 1, 1 }, nullptr));
    button->text = "OK";
    skin->abFont = FS_Big;  // 12 high: "OK" measures 12 wide
    skin->abLenMin = 40;
    skin->abUpImg = { 1, 2, 3, 4 };
    KCanvas canvas(draw, *client);
    skin->StyleAutoButton(button, &canvas);
    // The caption's 12 is below the minimum of 40, so 40 is used, plus a border of 3 on either
    // side.
    EXPECT_EQ(button->region.width, 40 + 2 * 3);
    EXPECT_EQ(button->region.height, 12 + 2 * 3);
    EXPECT_EQ(RectText(button->imageRect), "0 0 46 18");
    // Centred within the minimum width: 3 + (40 - 12) / 2 = 17, and 3 down for the border.
    EXPECT_EQ(PointText(button->textStartPt), "17 3");
    EXPECT_EQ(RectText(button->upImg), "1 2 3 4");

    // A pressed button shifts its caption by one pixel both ways. The start is computed afresh on
    // each call, so styling again gives 18 4 and does not pile up, and the width stays 46.
    button->isLPressed = true;
    skin->StyleAutoButton(button, &canvas);
    EXPECT_EQ(PointText(button->textStartPt), "18 4");
    EXPECT_EQ(button->region.width, 46);
}

TEST_F(KUILookAndFeelTest, ACheckBoxTakesTheImagesOfItsState)
{
    auto* box = Cast<KWindowCheckBox>(root->CreateWindow(&KWindowCheckBox::StaticClass(), { 0, 0, 1, 1 }, nullptr));
    box->text = "Show";
    skin->chkFont = FS_Small;  // 16 high: 32 wide
    // Both images are 20 x 10 but lie side by side in the texture, so only the source rectangle
    // tells the two states apart.
    skin->chkUpImg = { 0, 0, 20, 10 };
    skin->unchkUpImg = { 20, 0, 40, 10 };
    KCanvas canvas(draw, *client);
    skin->StyleCheckBox(box, &canvas);
    EXPECT_EQ(RectText(box->upImg), "20 0 40 10");
    // Image width plus caption width. The height comes from the 16-high font, as the image is only
    // 10 high.
    EXPECT_EQ(box->region.width, 20 + 32);
    EXPECT_EQ(box->region.height, 16);
    EXPECT_EQ(RectText(box->imageRect), "0 0 20 10");
    EXPECT_EQ(PointText(box->textStartPt), "20 0");
    box->isChecked = true;
    skin->StyleCheckBox(box, &canvas);
    EXPECT_EQ(RectText(box->upImg), "0 0 20 10");
    EXPECT_EQ(box->fontSize, FS_Small);
}

TEST_F(KUILookAndFeelTest, AScrollButtonTakesItsDirectionsImagesOrKeepsItsOwn)
{
    auto* button = Cast<KWindowSBButton>(root->CreateWindow(&KWindowSBButton::StaticClass(), { 0, 0, 16, 12 }, nullptr));
    skin->sbbLeftUpImg = { 1, 1, 2, 2 };
    skin->sbbLeftOverImg = { 3, 3, 4, 4 };
    button->direction = 2;
    skin->StyleScrollButton(button, nullptr);
    EXPECT_EQ(RectText(button->upImg), "1 1 2 2");
    EXPECT_EQ(RectText(button->overImg), "3 3 4 4");

    button->upImg = { 9, 9, 9, 9 };
    // Emptied so that the check below proves the call fills it in again even when no images are
    // chosen.
    button->imageRect = {};
    // 7 matches no direction: the button keeps its own images, but its image rectangle still takes
    // the button's 16 x 12.
    button->direction = 7;
    skin->StyleScrollButton(button, nullptr);
    EXPECT_EQ(RectText(button->upImg), "9 9 9 9");
    EXPECT_EQ(RectText(button->imageRect), "0 0 16 12");
}

TEST_F(KUILookAndFeelTest, TheDialogBackgroundIsAFlatTileOfTheBackgroundColour)
{
    skin->SetBackgroundColor(1, 0, 0, 1);
    {
        KCanvas canvas(draw, *client);
        skin->DrawClientBackground(frame, &canvas);
    }
    std::vector<KScreenVertex> quads = QuadVertices();
    ASSERT_EQ(quads.size(), 4u);
    // Full red with full alpha; alpha is in the highest byte, followed by red.
    EXPECT_EQ(quads[0].color, 0xFFFF0000u);
    EXPECT_FLOAT_EQ(quads[0].x, 100);
    EXPECT_FLOAT_EQ(quads[0].y, 50);
}

TEST_F(KUILookAndFeelTest, TabsAndPagesAreLaidOutByPlacement)
{
    auto* control = Make<KWindowTabControl>(root, { 0, 0, 300, 200 });
    skin->tbLenMin = 60;
    skin->sysFont = FS_Medium;  // a = 14, b = 3
    // Tabs and pages are pushed in pairs, since the layout does nothing when their numbers differ.
    for (int i = 0; i < 2; ++i) {
        control->tabs.Push(Make<KWindowTabButton>(control, { 0, 0, 1, 1 }));
        control->pages.Push(Make<KWindowTabView>(control, { 0, 0, 1, 1 }));
    }
    struct Case {
        int32_t placement;
        const char* firstTab;
        const char* secondTab;
        const char* page;
    };
    // Regions are x, y, width, height. A tab is 60 x 14, and the strip takes 14 + 2 x 3 = 20: at
    // the bottom it starts at 200 - 20 = 180, and in the side placements the second tab sits 20
    // below the first. There the page gets the 300 - 60 = 240 the tabs leave.
    const Case cases[] = {
        { 0, "0 0 60 14", "60 0 60 14", "0 20 300 186" },
        { 1, "0 180 60 14", "60 180 60 14", "0 0 300 180" },
        { 2, "0 0 60 14", "0 20 60 14", "60 0 240 200" },
        { 3, "240 0 60 14", "240 20 60 14", "0 0 240 200" },
    };
    KCanvas canvas(draw, *client);
    // The same control goes through all placements, so each layout has to overwrite what the one
    // before left.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.placement);
        skin->LayoutTabControl(control, &canvas, c.placement);
        EXPECT_EQ(RegionText(control->tabs[1]), c.secondTab);
        EXPECT_EQ(RegionText(control->pages[1]), c.page);
        EXPECT_EQ(RegionText(control->tabs[0]), c.firstTab);
    }
}

TEST_F(KUILookAndFeelTest, ATabControlIsNotLaidOutWithoutOneTabPerPage)
{
    auto* control = Make<KWindowTabControl>(root, { 0, 0, 300, 200 });
    skin->tbLenMin = 60;
    KCanvas canvas(draw, *client);
    skin->LayoutTabControl(control, &canvas, 0);  // no tabs at all
    // 7 8 9 10 is a region the layout would not produce, so finding it unchanged shows that
    // nothing was written.
    KWindowTabButton* tab = Make<KWindowTabButton>(control, { 7, 8, 9, 10 });
    control->tabs.Push(tab);
    control->tabs.Push(Make<KWindowTabButton>(control, { 7, 8, 9, 10 }));
    control->pages.Push(Make<KWindowTabView>(control, { 7, 8, 9, 10 }));
    // Two tabs against one page: the call has to return before it touches either list.
    skin->LayoutTabControl(control, &canvas, 0);
    EXPECT_EQ(RegionText(tab), "7 8 9 10");
    EXPECT_EQ(RegionText(control->pages[0]), "7 8 9 10");
}

TEST_F(KUILookAndFeelTest, TheProgressBarFillsInsideItsBorderTruncated)
{
    auto* bar = Make<KWindowProgressBar>(root, { 10, 20, 105, 12 });
    skin->pbBarImg = { 1, 2, 3, 4 };
    skin->StyleProgressBar(bar, nullptr, 0.5f);
    // The rectangle includes the bar's own position: it starts at 10 + 3 and 20 + 3 and ends at 20
    // + 12 - 3 = 29. The full inner width is 105 - 2 x 3 = 99.
    EXPECT_EQ(RectText(bar->barRect), "13 23 62 29") << "13 + 99 x 0.5 = 62.5";
    EXPECT_EQ(RectText(bar->barImage), "1 2 3 4");
    skin->StyleProgressBar(bar, nullptr, 0);
    // At zero the right edge meets the left one, leaving an empty rectangle.
    EXPECT_EQ(bar->barRect.right, 13);
}

TEST_F(KUILookAndFeelTest, AComboPlacesItsEditBoxButtonAndOpenListUnderTheRoot)
{
    KWindow* dialog = Make<KWindowDialogClientWindow>(root, { 100, 200, 300, 300 });
    auto* combo = Make<KWindowComboControl>(dialog, { 10, 20, 120, 50 });
    combo->editBox = Make<KWindowEditBox>(combo, { 0, 0, 1, 1 });
    combo->dropButton = Make<KWindowComboButton>(combo, { 0, 0, 1, 1 });
    // The list is a child of the root, not of the combo, so its region needs root coordinates
    // while the edit box and button use the combo's.
    combo->list = Make<KWindowComboList>(root, { 0, 0, 1, 1 });
    skin->comboFont = FS_Small;  // 16 high
    skin->comboBtnSize = 18;
    skin->comboListHeight = 90;
    skin->comboBtnDownImg = { 5, 6, 7, 8 };
    KCanvas canvas(draw, *client);

    skin->StyleComboControl(combo, &canvas);
    // The button's 18 comes off the combo's 120, leaving 102, and the font's height of 16 replaces
    // the combo's 50.
    EXPECT_EQ(RegionText(combo->editBox), "0 0 102 16");
    EXPECT_EQ(RegionText(combo->dropButton), "102 0 18 16");
    EXPECT_EQ(RectText(combo->dropButton->imageRect), "0 0 18 16");
    EXPECT_EQ(RectText(combo->dropButton->downImg), "5 6 7 8");
    EXPECT_EQ(combo->region.height, 16);
    EXPECT_EQ(RegionText(combo->list), "0 0 1 1") << "closed: the list stays";

    combo->isOpen = true;
    skin->StyleComboControl(combo, &canvas);
    // Dialog plus combo position gives x = 100 + 10, and y = 200 + 20 + 16 puts the list right
    // below the combo. It is as wide as the combo and as high as comboListHeight.
    EXPECT_EQ(RegionText(combo->list), "110 236 120 90");
    EXPECT_EQ(combo->list->fontSize, FS_Small);
}

TEST_F(KUILookAndFeelTest, MenuEntriesAndListsTakeTheSkinsFontsColoursAndSizes)
{
    auto* item = Make<KWindowMenuBarItem>(root, { 0, 0, 1, 1 });
    item->caption = "File";
    skin->mbiFont = FS_Big;  // 12 high: 24 wide
    skin->mbiLenMin = 30;
    auto* entry = Make<KWindowPullDownMenuItem>(root, { 0, 0, 1, 1 });
    entry->caption = "Save all files";
    skin->pdmiFont = FS_Big;  // 84 wide
    skin->pdmiLenMin = 30;
    auto* list = Make<KWindowListBox>(root, { 0, 0, 1, 1 });
    skin->lbFont = FS_Medium;
    skin->lbTextSelClr = { 1, 0, 0, 1 };
    auto* grid = Make<KWindowListBoxControl>(root, { 0, 0, 1, 1 });
    skin->lbcFont = FS_Small;
    KCanvas canvas(draw, *client);

    skin->StyleMenuBarItem(item, &canvas);
    // The caption's 24 is raised to the minimum of 30, then one border of 3 is added to the width
    // and to the font height of 12.
    EXPECT_EQ(RegionText(item), "0 0 33 15");
    skin->StylePullDownMenuItem(entry, &canvas);
    // Here the caption's 84 exceeds the minimum, so the width is 84 + 3.
    EXPECT_EQ(RegionText(entry), "0 0 87 15");
    skin->StyleListBox(list, &canvas);
    EXPECT_EQ(list->rowHeight, 14);
    EXPECT_EQ(list->fontSize, FS_Medium);
    EXPECT_FLOAT_EQ(list->selTextColor.r, 1);
    skin->StyleListBoxControl(grid, &canvas);
    // This list adds 4 to the font's height, whereas the plain list box above uses the height
    // alone.
    EXPECT_EQ(grid->rowHeight, 16 + 4);
}

TEST_F(KUILookAndFeelTest, TheScrollBarThumbIsAFramedRectangleAlongTheBar)
{
    auto* bar = Make<KWindowScrollBar>(root, { 50, 60, 16, 200 });
    // Position and length are truncated separately: 20 and 40 put the thumb's end at 60 + 20 + 40
    // = 120. Truncating their sum of 61.4 would give 121.
    bar->thumbPos = 20.9f;
    bar->thumbLength = 40.5f;
    skin->sbThumbImg = { 0, 0, 10, 10 };
    skin->borderSize = 0;
    {
        KCanvas canvas(draw, *client);
        skin->DrawScrollBar(bar, &canvas);
        EXPECT_EQ(canvas.ClipDepth(), 1);
    }
    std::vector<KScreenVertex> quads = QuadVertices();
    // One background quad and at least one for the thumb; how many pieces the thumb is made of is
    // left open.
    ASSERT_GE(quads.size(), 8u);
    // The background over the bar, then the thumb from 20 to 60 down it.
    EXPECT_FLOAT_EQ(quads[0].y, 60);
    float top = 1e9f;
    float bottom = 0;
    // Starts behind the background's four vertices, which would otherwise stretch the extent to
    // the whole bar.
    for (size_t i = 4; i < quads.size(); ++i) {
        top = std::min(top, quads[i].y);
        bottom = std::max(bottom, quads[i].y);
    }
    EXPECT_FLOAT_EQ(top, 80);
    EXPECT_FLOAT_EQ(bottom, 120);
}
