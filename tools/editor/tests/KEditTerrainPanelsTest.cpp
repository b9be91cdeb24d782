// The terrain panel and the texture list: layer pictures, "brush" and
// "delbrush" to the layer brush, and the layer pick that fills the list.
#include "TerrainEditing.h"

#include "KEditUIRoot.h"
#include "KEditWindows.h"
#include "KTexture.h"

#include <string>
#include <vector>

namespace {

// Drives the terrain panels by calling Notify on their dialog clients, then reads the labels,
// boxes, sliders and brush fields that the handlers changed. The panels come from the UI root's
// frames and act on the layers in info and on the editor's brush, so a test sets brush fields
// first, shows the frame to load them, and only then sends notifications. The first fixture
// prepares six named layers and the paint brush. BrushPanelsTest extends it with three more
// panels, and tests that need another brush switch to it themselves.
class TerrainPanelsTest : public TerrainEditorTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first because the rest of this method uses its editor, info and
        // levelPackage.
        TerrainEditorTest::SetUp();
        root = Cast<KEditUIRoot>(editor->uiRoot);
        // A fatal assertion leaves SetUp and makes GoogleTest skip the test body, which is why the
        // tests use these pointers unchecked.
        ASSERT_NE(root, nullptr);
        // Ascending order matters: layer 4 reads the texture that the pass for layer 1 has already
        // stored. The names run from tex00 to tex05 with no tex04, and lookups by name see tex01
        // twice.
        for (int32_t i = 0; i < 6; ++i) {
            // Layer 4 shares the texture of layer 1.
            KTexture* texture = i == 4 ? info->layers[1].texture
                                       : Make<KTexture>(FormatScratch("tex%02d", i), &levelPackage);
            info->layers[i].texture = texture;
        }
        brush = Use<KEditorStateTerBrushLayer>("terrPaint");
        ASSERT_NE(brush, nullptr);
        terrain = root->Client<KEditTerrainDialogClient>(EF_Terrain);
        list = root->Client<TextureListDialogClient>(EF_TextureList);
        ASSERT_NE(terrain, nullptr);
        ASSERT_NE(list, nullptr);
    }

    // Returns the row names in list order and keeps duplicates, so comparing the result checks
    // order and row count as well as content.
    static std::vector<std::string> Names(const PictureListBox* pictures)
    {
        std::vector<std::string> names;
        for (const auto& item : pictures->pictures)
            names.emplace_back(item->name.Text());
        return names;
    }

    // Stands in for a user's pick. The selection is set before the notification because the
    // handler is told only which control changed and takes the row from the list. The row must
    // exist, as the index is not checked.
    static void Choose(KWindowDialogClientWindow* dialog, PictureListBox* pictures, int32_t row)
    {
        pictures->selectedPicture = pictures->pictures[size_t(row)].get();
        dialog->Notify(pictures, CN_ValueChanged);
    }

    KEditUIRoot* root { nullptr };
    KEditorStateTerBrushLayer* brush { nullptr };
    KEditTerrainDialogClient* terrain { nullptr };
    TextureListDialogClient* list { nullptr };
};

TEST_F(TerrainPanelsTest, TheTerrainPanelListsEveryLayerOnceAndChoosesByName)
{
    // Showing the frame a second time must refill the list, not add to it: the result is six rows,
    // not twelve.
    root->ShowFrame(EF_Terrain);
    root->HideFrame(EF_Terrain);
    root->ShowFrame(EF_Terrain);
    EXPECT_EQ(Names(terrain->pictures), (std::vector<std::string> { "lvl.tex00", "lvl.tex01", "lvl.tex02",
                                                                      "lvl.tex03", "lvl.tex01", "lvl.tex05" }));
    Choose(terrain, terrain->pictures, 2);
    EXPECT_EQ(brush->selectedLayer, 2);
    // This label counts from one, so layer 2 reads "brush 3".
    EXPECT_STREQ(terrain->nameLabel->text.Text(), "brush 3");
    EXPECT_EQ(terrain->preview->texture, info->layers[2].texture);
    // A shared texture name chooses its first layer.
    Choose(terrain, terrain->pictures, 4);
    EXPECT_EQ(brush->selectedLayer, 1);
    EXPECT_STREQ(terrain->nameLabel->text.Text(), "brush 2");
}

TEST_F(TerrainPanelsTest, ShapeBoxesSetTheBrushShape)
{
    // Set before the frame is shown, because showing it is what copies the shape into the boxes.
    // Shape 0 is same, 1 is smooth and 2 is liner.
    brush->shape = 2;
    root->ShowFrame(EF_Terrain);
    EXPECT_TRUE(terrain->liner->isChecked);
    EXPECT_FALSE(terrain->same->isChecked);
    // The notification bypasses the box's own mouse handling, so the panel's handler has to check
    // the new box and uncheck the old one.
    terrain->Notify(terrain->smooth, CN_Clicked);
    EXPECT_EQ(brush->shape, 1);
    EXPECT_TRUE(terrain->smooth->isChecked);
    EXPECT_FALSE(terrain->liner->isChecked);
    terrain->Notify(terrain->same, CN_Clicked);
    EXPECT_EQ(brush->shape, 0);

    // The properties frame is opened as well to show that the terrain panel's close button hides
    // both frames and puts the editor back in its select state.
    root->ShowFrame(EF_TerProps);
    terrain->Notify(terrain->closeButton, CN_Clicked);
    EXPECT_FALSE(root->Frame(EF_Terrain)->isVisible);
    EXPECT_FALSE(root->Frame(EF_TerProps)->isVisible);
    EXPECT_EQ(editor->currentState, editor->states[ES_Select]);
}

TEST_F(TerrainPanelsTest, ALayerPickFillsTheTextureListAndDeleteRemovesTheLayer)
{
    // Leaving out layer 1 makes rows and layer numbers differ: row 1 of the filled list is layer
    // 2.
    Tile(-1, 0).layerIndices.Empty();
    for (uint32_t layer : { 0u, 2u, 3u })
        Tile(-1, 0).layerIndices.Push(layer);
    // The aim and the held key must be in place before Step runs the pick. The test never shows
    // the texture list itself, so its visibility below is a result of the pick.
    Aim(0.5f, 30);
    Hold(17, true);
    Step(1, 0.01f);
    Hold(17, false);
    EXPECT_TRUE(root->Frame(EF_TextureList)->isVisible);
    EXPECT_EQ(Names(list->pictures), (std::vector<std::string> { "lvl.tex00", "lvl.tex02", "lvl.tex03" }));

    Choose(list, list->pictures, 1);
    EXPECT_STREQ(list->infoLabel->text.Text(), "lvl.tex02");
    // Layer 2 sits at position 1 of the tile's array. Taking the layer number for a position would
    // remove the 3 and leave { 0, 2 }.
    list->Notify(list->deleteButton, CN_Clicked);
    EXPECT_EQ(Names(list->pictures), (std::vector<std::string> { "lvl.tex00", "lvl.tex03" }));
    EXPECT_EQ(std::vector<uint32_t>(Tile(-1, 0).layerIndices.begin(), Tile(-1, 0).layerIndices.end()),
              (std::vector<uint32_t> { 0, 3 }));
}

TEST_F(TerrainPanelsTest, DeleteActsOnTheFirstLayerOfASharedTexture)
{
    // Both rows carry the same texture and name, yet one delete may take only one of them. The
    // selection must be cleared too, or it would point at a row that has left the list.
    list->pictures->AddItem(info->layers[1].texture, "lvl.tex01");
    list->pictures->AddItem(info->layers[1].texture, "lvl.tex01");
    Choose(list, list->pictures, 0);
    list->Notify(list->deleteButton, CN_Clicked);
    EXPECT_EQ(Names(list->pictures), (std::vector<std::string> { "lvl.tex01" }));
    EXPECT_EQ(list->pictures->selectedPicture, nullptr);
}

TEST_F(TerrainPanelsTest, SelectTakesTheNumberAtTheEndOfTheName)
{
    // The row has no texture, so the number can come only from its name: "lvl.tex03" gives layer
    // 3. This label shows the number as it is, while the terrain panel's label adds one.
    list->pictures->AddItem(nullptr, "lvl.tex03");
    Choose(list, list->pictures, 0);
    list->Notify(list->selectButton, CN_Clicked);
    EXPECT_EQ(brush->selectedLayer, 3);
    EXPECT_STREQ(list->infoLabel->text.Text(), "brush 3");
    // Nothing selected: the placeholder name ends in no number.
    list->pictures->selectedPicture = nullptr;
    // The name has no digits at its end, which counts as 0, so the brush goes to layer 0 and does
    // not keep the earlier 3.
    list->Notify(list->selectButton, CN_Clicked);
    EXPECT_EQ(brush->selectedLayer, 0);
    EXPECT_STREQ(list->infoLabel->text.Text(), "brush 0");
}

TEST_F(TerrainPanelsTest, PictureRowsAreFiftyPixelsAndAPressSelects)
{
    PictureListBox* pictures = terrain->pictures;
    root->ShowFrame(EF_Terrain);
    pictures->rowHeight = 50;
    // The row is y divided by the row height: 120 / 50 gives row 2. Six rows end at 300, so 301
    // hits nothing, and neither does an x left of the list.
    EXPECT_EQ(pictures->ItemAt(10, 120), pictures->pictures[2].get());
    EXPECT_EQ(pictures->ItemAt(-1, 120), nullptr);
    EXPECT_EQ(pictures->ItemAt(10, 301), nullptr);
    EXPECT_STREQ(pictures->GetSelectedName().Text(), "selectedPicItem is null");
    // Valid rows are 0 to 5; an index just outside either end is refused and removes nothing.
    EXPECT_FALSE(pictures->RemoveItem(-1));
    EXPECT_FALSE(pictures->RemoveItem(6));

    // A press at y 60 falls in row 1 and also notifies the panel, which is how the brush gets
    // layer 1 without a call to Choose.
    pictures->LMouseDown({ 10, 60 });
    EXPECT_EQ(pictures->selectedPicture, pictures->pictures[1].get());
    EXPECT_EQ(brush->selectedLayer, 1);
    EXPECT_TRUE(pictures->RemoveItem(1));
    EXPECT_EQ(pictures->selectedPicture, nullptr);
    EXPECT_EQ(pictures->PictureCount(), 5);
}

// Adds the properties, sculpt and decoration panels to the base fixture, whose SetUp must run
// first because it finds root.
class BrushPanelsTest : public TerrainPanelsTest {
protected:
    void SetUp() override
    {
        TerrainPanelsTest::SetUp();
        props = root->Client<KEditSetTerPropsDialogClient>(EF_TerProps);
        sculpt = root->Client<KEditTerSculptDialogClient>(EF_TerSculpt);
        deco = root->Client<KEditDecDialogClient>(EF_Dec);
        ASSERT_NE(props, nullptr);
        ASSERT_NE(sculpt, nullptr);
        ASSERT_NE(deco, nullptr);
    }

    // Writes the value straight into the slider and then reports a move, so the handler sees
    // exactly the number given.
    static void Slide(KWindowDialogClientWindow* dialog, KWindowHSliderControl* slider, float value)
    {
        slider->value = value;
        dialog->Notify(slider, CN_MouseMoved);
    }

    KEditSetTerPropsDialogClient* props { nullptr };
    KEditTerSculptDialogClient* sculpt { nullptr };
    KEditDecDialogClient* deco { nullptr };
};

TEST_F(BrushPanelsTest, RadiusAndStrengthComeFromSlidersAndTypedNumbers)
{
    EXPECT_STREQ(props->radiusEdit->GetText().Text(), "0");
    EXPECT_EQ(props->radiusSlider->maxValue, 128);
    Slide(props, props->radiusSlider, 128);
    EXPECT_EQ(brush->outerRadius, 128);
    EXPECT_STREQ(props->radiusEdit->GetText().Text(), "128");
    Slide(props, props->strengthSlider, 750);
    EXPECT_EQ(brush->strength, 750);
    EXPECT_STREQ(props->strengthEdit->GetText().Text(), "750");

    // Typed values pass the slider's range.
    props->radiusEdit->SetText("300");
    // Enter applies the typed text. The 300 is above the slider's maximum of 128 but must reach
    // the slider, its caption and the brush without being clamped.
    props->Notify(props->radiusEdit, CN_EnterPressed);
    EXPECT_EQ(props->radiusSlider->value, 300);
    EXPECT_STREQ(props->radiusSlider->text.Text(), "300");
    EXPECT_EQ(brush->outerRadius, 300);
    // Text without a number counts as 0 and replaces the earlier 750.
    props->strengthEdit->SetText("much");
    props->Notify(props->strengthEdit, CN_EnterPressed);
    EXPECT_EQ(props->strengthSlider->value, 0);
    EXPECT_EQ(brush->strength, 0);
}

TEST_F(BrushPanelsTest, ColourSlidersSetTheSwatchAndTheBrushColour)
{
    // Sliders run to 255 while colours run from 0 to 1: 255 gives 1.0, and 128 / 255 gives about
    // 0.502.
    Slide(props, props->redSlider, 255);
    Slide(props, props->greenSlider, 128);
    EXPECT_FLOAT_EQ(brush->colour.r, 1.0f);
    EXPECT_NEAR(brush->colour.g, 0.502f, 1e-3);
    EXPECT_FLOAT_EQ(props->swatch->red, 1.0f);
    EXPECT_NEAR(props->swatch->green, 0.502f, 1e-3);
    // Without a brush the swatch still follows.
    const float blueBefore = brush->colour.b;
    // The select state has no brush for the panel to write to. The test's own pointer still
    // reaches the paint brush, to show that its blue is unchanged.
    EXPECT_TRUE(editor->Exec("select"));
    Slide(props, props->blueSlider, 0);
    EXPECT_FLOAT_EQ(props->swatch->blue, 0.0f);
    EXPECT_FLOAT_EQ(brush->colour.b, blueBefore);
}

TEST_F(BrushPanelsTest, TheGrassButtonStepsTheShape)
{
    brush->shape = 0;
    // The caption names the shape just set, not the one the next click would give.
    props->Notify(props->grassButton, CN_Clicked);
    EXPECT_EQ(brush->shape, 1);
    EXPECT_STREQ(props->grassButton->text.Text(), "Smooth Grass");
    props->Notify(props->grassButton, CN_Clicked);
    EXPECT_EQ(brush->shape, 2);
    EXPECT_STREQ(props->grassButton->text.Text(), "Liner Grass");
}

TEST_F(BrushPanelsTest, ShownThePanelHoldsTheBrushsOwnValues)
{
    brush->outerRadius = 6;
    brush->strength = 4;
    brush->colour = { 1, 0.5f, 0, 1 };
    brush->shape = 2;
    // The panel loads the brush when it is shown, so it is hidden first to make the next call a
    // fresh load.
    root->HideFrame(EF_TerProps);
    root->ShowFrame(EF_TerProps);
    EXPECT_STREQ(props->radiusEdit->GetText().Text(), "6");
    EXPECT_EQ(props->radiusSlider->value, 6);
    EXPECT_STREQ(props->radiusSlider->text.Text(), "6");
    EXPECT_STREQ(props->strengthEdit->GetText().Text(), "4");
    EXPECT_EQ(props->strengthSlider->value, 4);
    EXPECT_EQ(props->redSlider->value, 255);
    EXPECT_EQ(props->greenSlider->value, 128);
    EXPECT_EQ(props->blueSlider->value, 0);
    EXPECT_FLOAT_EQ(props->swatch->red, 1.0f);
    // The slider rounds 0.5 * 255 = 127.5 up to 128, but the swatch keeps 0.5. It must take the
    // brush's colour directly, since 128 / 255 would give 0.502.
    EXPECT_FLOAT_EQ(props->swatch->green, 0.5f);
    EXPECT_FLOAT_EQ(props->swatch->blue, 0.0f);
    EXPECT_STREQ(props->grassButton->text.Text(), "Liner Grass");
    // Without a brush the panel keeps what it shows.
    EXPECT_TRUE(editor->Exec("select"));
    root->HideFrame(EF_TerProps);
    root->ShowFrame(EF_TerProps);
    EXPECT_STREQ(props->radiusEdit->GetText().Text(), "6");
}

TEST_F(BrushPanelsTest, TheSculptPanelSetsModeAndShape)
{
    // The paint brush shows its shape but no mode.
    brush->shape = 2;
    root->ShowFrame(EF_TerSculpt);
    EXPECT_TRUE(sculpt->taperBox->isChecked);
    EXPECT_FALSE(sculpt->sculptBox->isChecked);
    EXPECT_FALSE(sculpt->smoothBox->isChecked);

    auto* height = Use<KEditorStateTerBrushHeight>("terrSculpt");
    ASSERT_NE(height, nullptr);
    // Changing brush does not replace showing the panel again: the boxes are read from the current
    // brush on show.
    root->HideFrame(EF_TerSculpt);
    root->ShowFrame(EF_TerSculpt);
    EXPECT_TRUE(sculpt->sculptBox->isChecked);
    sculpt->Notify(sculpt->smoothBox, CN_Clicked);
    EXPECT_TRUE(height->smoothMode);
    EXPECT_TRUE(sculpt->smoothBox->isChecked);
    EXPECT_FALSE(sculpt->sculptBox->isChecked);
    // Shapes here are 0 for rect, 1 for circle and 2 for taper.
    sculpt->Notify(sculpt->circleBox, CN_Clicked);
    EXPECT_EQ(height->shape, 1);
    // Rect also ends smoothing, leaving the mode boxes as they are.
    sculpt->Notify(sculpt->rectBox, CN_Clicked);
    EXPECT_EQ(height->shape, 0);
    EXPECT_FALSE(height->smoothMode);
    EXPECT_TRUE(sculpt->smoothBox->isChecked);
    EXPECT_TRUE(sculpt->rectBox->isChecked);
    EXPECT_FALSE(sculpt->circleBox->isChecked);
}

TEST_F(BrushPanelsTest, TheDecorationPanelListsTheTypesOrOneEmptyEntry)
{
    auto* decoBrush = Use<KEditorStateTerDeco>("terrDecoPaint");
    ASSERT_NE(decoBrush, nullptr);
    // With no types in the level, 5 is out of range, and the panel must still open and offer its
    // one empty entry.
    decoBrush->selectedType = 5;
    root->ShowFrame(EF_Dec);
    ASSERT_EQ(deco->typeCombo->list->ItemCount(), 1);
    EXPECT_TRUE(deco->typeCombo->GetItemText(0).IsEmpty());
    deco->typeCombo->SelectItem(0);
    EXPECT_STREQ(deco->nameLabel->text.Text(), "brush 0");

    // With types, each entry names its geometry and chooses its type.
    for (const char* name : { "bush", "fern" }) {
        // Inserting at Count() appends, so "bush" becomes type 0 and "fern" type 1, matching their
        // rows in the combo.
        TerrainUpperLayer& type = *info->upperLayers.InsertOne(info->upperLayers.Count());
        type.staticMesh = Make<TTriangleMesh>(name, &levelPackage);
    }
    // The refill has to drop the empty entry, leaving two rows and not three.
    root->HideFrame(EF_Dec);
    root->ShowFrame(EF_Dec);
    ASSERT_EQ(deco->typeCombo->list->ItemCount(), 2);
    EXPECT_STREQ(deco->typeCombo->GetItemText(1).Text(), "lvl.fern");
    deco->typeCombo->SelectItem(1);
    EXPECT_EQ(decoBrush->selectedType, 1);
    EXPECT_STREQ(deco->nameLabel->text.Text(), "brush 1");
}

} // namespace
