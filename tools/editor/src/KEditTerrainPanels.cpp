/*
 * Runs the editor's terrain panels: picking a layer, setting the brush's size, strength, colour
 * and shape, sculpting, and choosing decoration. The panels meet in the controller's current brush
 * state, which they look up afresh through CurrentBrush, because the controller can change state
 * between two events. Layer choices go to the controller as words such as "brush 2", while the
 * other settings are written straight into the brush. The terrain, brush settings and sculpt
 * panels read the brush back in Refresh when shown, so their controls follow changes made
 * elsewhere. PictureListBox is the list with pictures that the layer and texture panels use.
 */
#include "EditDialogControls.h"
#include "KCanvas.h"
#include "KConfig.h"
#include "KEditUIRoot.h"
#include "KEditWindows.h"
#include "KEditorController.h"
#include "KEditorTerBrush.h"
#include "KEngine.h"
#include "KExecHandler.h"
#include "KGeom.h"
#include "KMaterial.h"
#include "KObjectManager.h"
#include "KLevel.h"
#include "KTexture.h"
#include "KUILookAndFeel.h"

#include <cmath>
#include <cctype>
#include <cstdlib>

namespace {

// In pixels. The painting, the scroll range and the hit test of PictureListBox rest on this one
// height.
constexpr int32_t kPictureRowHeight = 50;

// The layer records of the level the editor works on; null without one.
KArray<TerrainLayer>* EditedLayers(KEditUIRoot* root)
{
    // The answer points into the level's own terrain record, so callers fetch it anew rather than
    // keep it across a change of level.
    KEditorController* controller = root ? root->controller : nullptr;
    KLevel* level = controller ? controller->level : nullptr;
    return level && level->terrainInfo ? &level->terrainInfo->layers : nullptr;
}

// Null without a controller, and also when the controller's state is not a terrain brush; callers
// must test for it before touching brush settings.
KEditorStateTerBrush* CurrentBrush(KEditUIRoot* root)
{
    return root && root->controller ? Cast<KEditorStateTerBrush>(root->controller->currentState) : nullptr;
}

// The panels hand "brush" and "delbrush" to the controller itself.
KString RunBrushWord(KEditUIRoot* root, const char* word, int32_t number)
{
    // The word brush with number 2 gives "brush 2". The text is returned whether or not a
    // controller took it, so that a panel can show it in a label.
    const KString command = FormatScratch("%s %d", word, number);
    if (root && root->controller)
        (void)root->controller->Exec(command.Text());
    return command;
}

// The texture's own size becomes the drawn part, so the picture is shown whole whatever its
// measure. Null empties the window.
void ShowWholeTexture(KWindowTexture* window, KTexture* texture)
{
    if (!window)
        return;
    window->texture = texture;
    window->texRect = texture ? KRect { 0, 0, texture->uSize, texture->vSize } : KRect {};
}

// A typed number; 0 for text that does not start with one.
float ReadNumber(const KString& text)
{
    // strtof takes the leading number and ignores the rest, so "12 m" gives 12. An end pointer
    // still at the start means that nothing was read.
    char* end = nullptr;
    const float value = std::strtof(text.Text(), &end);
    return end == text.Text() ? 0.0f : value;
}

// Sets a group of boxes in one call and passes over those that were not created. The flags are
// written directly, without a Notify.
void SetChecks(std::initializer_list<std::pair<KWindowCheckBox*, bool>> boxes)
{
    for (auto [box, checked] : boxes)
        if (box)
            box->isChecked = checked;
}

// Null for the other terrain brushes, so code that needs smoothMode asks here and code that needs
// the shape asks CurrentBrush.
KEditorStateTerBrushHeight* CurrentHeightBrush(KEditUIRoot* root)
{
    return Cast<KEditorStateTerBrushHeight>(CurrentBrush(root));
}

} // namespace

K_IMPLEMENT_CLASS(PictureListBox, "D3D9RDev", nullptr)
K_IMPLEMENT_CLASS(ColorTexture, "D3D9RDev", nullptr)

// ---------------------------------------------------------------------------
// Picture list

void PictureListBox::AddItem(KTexture* texture, const KString& name)
{
    // Items are held by pointer, so selectedPicture stays valid when the vector grows or shifts
    // its elements.
    auto item = std::make_unique<PictureItem>();
    item->name = name;
    item->texture = texture;
    pictures.push_back(std::move(item));
}

// The selection goes with the items, as it would otherwise point at a destroyed one.
void PictureListBox::Clear()
{
    pictures.clear();
    selectedPicture = nullptr;
}

// Removing item 2 moves item 3 to place 2, so indexes kept by callers go stale, while
// selectedPicture survives unless its own item was removed. An index out of range changes nothing
// and gives false.
bool PictureListBox::RemoveItem(int32_t index)
{
    if (index < 0 || index >= PictureCount())
        return false;
    if (selectedPicture == pictures[size_t(index)].get())
        selectedPicture = nullptr;
    pictures.erase(pictures.begin() + index);
    return true;
}

// Names need not be unique; the first match is taken. -1 stands for no match.
int32_t PictureListBox::FindItem(const KString& name) const
{
    for (int32_t i = 0; i < PictureCount(); ++i)
        if (pictures[size_t(i)]->name == name)
            return i;
    return -1;
}

// With nothing selected the answer is a fixed text rather than an empty name, so it does not match
// the empty names given to layers without a texture.
KString PictureListBox::GetSelectedName() const
{
    return selectedPicture ? selectedPicture->name : KString("selectedPicItem is null");
}

// Painting and clicking both ask here, so the row highlighted under the pointer is the row a click
// selects. A point below the last picture gives null.
PictureItem* PictureListBox::ItemAt(int32_t x, int32_t y) const
{
    const int32_t index = ScrolledRowAt(*this, scrollBar, rowHeight, { x, y });
    return index >= 0 && index < PictureCount() ? pictures[size_t(index)].get() : nullptr;
}

void PictureListBox::BeforePaint(KCanvas* canvas, KPoint point)
{
    if (lookAndFeel)
        lookAndFeel->StyleListBox(this, canvas);
    rowHeight = kPictureRowHeight;
    // The range counts rows, not pixels: a list 220 high shows 220 / 50 = 4 whole rows.
    if (scrollBar)
        scrollBar->SetRange(0, float(PictureCount()), float(region.height / kPictureRowHeight), 1.0f);
}

// Draws the rows from the first scrolled one down to the lower edge. Each row gets its own clip,
// and DrawPictureItem draws from 0, 0 within it. With row 2 scrolled to the top, items 2, 3 and 4
// land at heights 0, 50 and 100.
void PictureListBox::Paint(KCanvas* canvas, KPoint point)
{
    const KRegion& r = region;
    if (lookAndFeel)
        lookAndFeel->DrawFramedImage(canvas, RegionRect(r), bgImage);
    if (!canvas->PushClip(r.x, r.y, r.x + r.width, r.y + r.height, true, nullptr))
        return;
    const PictureItem* hover = ItemAt(point.x, point.y);
    // The scroll bar's width is taken off, so that the rows do not run under it.
    const int32_t rowWidth = r.width - ScrollBarWidthOf(*this);
    for (int32_t index = FirstShownRow(scrollBar), top = 0; rowHeight > 0 && index >= 0 && index < PictureCount()
                                                            && top <= r.height;
         ++index, top += rowHeight) {
        const PictureItem& item = *pictures[size_t(index)];
        // A row whose clip is refused is skipped without a PopClip, because the pops must match
        // the pushes that succeeded.
        if (!canvas->PushClip(0, top, rowWidth, top + rowHeight, true, nullptr))
            continue;
        DrawPictureItem(item, rowWidth, rowHeight, canvas, &item == selectedPicture || &item == hover);
        canvas->PopClip();
    }
    canvas->PopClip();
}

void PictureListBox::DrawPictureItem(const PictureItem& item, int32_t width, int32_t height, KCanvas* canvas,
                                     bool highlighted)
{
    // Selected and hovered rows look alike; the caller joins the two cases into one flag.
    if (highlighted && lookAndFeel)
        lookAndFeel->DrawFramedImage(canvas, { 0, 0, width, height }, selImage);
    if (item.texture)
        canvas->DrawTexture({ 1, 1, 51, 51 }, item.texture, { 0, 0, item.texture->uSize, item.texture->vSize },
                            kSkinWhite, kSkinAlphaBlend, false, false);
    const KColor& color = highlighted ? selTextColor : textColor;
    // The text begins at 55, to the right of the picture, which ends at 51.
    canvas->DrawText(item.name.Text(), 55, 0, fontSize, color, color, 0, false);
}

// The base class handles the press first and its answer is passed on. CN_ValueChanged goes out
// just for a new selection, so a second click on the same picture, or a click below the rows, does
// not run the panel's brush command again.
bool PictureListBox::LMouseDown(KPoint point)
{
    const bool answer = KWindowDialogControl::LMouseDown(point);
    PictureItem* item = ItemAt(point.x, point.y);
    if (item && item != selectedPicture) {
        selectedPicture = item;
        Notify(CN_ValueChanged);
    }
    return answer;
}

// The pictures and the selection are dropped while the window still exists, before the base class
// takes it down.
void PictureListBox::Destroyed()
{
    Clear();
    KWindowListBox::Destroyed();
}

// ---------------------------------------------------------------------------
// Terrain panel

void KEditTerrainDialogClient::Created()
{
    KWindowDialogClientWindow::Created();
    nameLabel = MakeDialogControl<KWindowLabelControl>(*this, { 0, 0, 120, 20 });
    preview = Cast<KWindowTexture>(CreateWindow(&KWindowTexture::StaticClass(), { 5, 20, 220, 120 }, nullptr));
    pictures = MakeDialogControl<PictureListBox>(*this, { 5, 145, 220, 300 });
    same = MakeDialogControl<KWindowCheckBox>(*this, { 5, 450, 20, 50 });
    smooth = MakeDialogControl<KWindowCheckBox>(*this, { 75, 450, 20, 50 });
    liner = MakeDialogControl<KWindowCheckBox>(*this, { 145, 450, 20, 50 });
    closeButton = MakeDialogControl<KWindowAutoButton>(*this, { 105, 475, 50, 20 });
    root = FindEditRoot();
    // Needs the controls and root in place, so it ends the set-up.
    Refresh();
}

void KEditTerrainDialogClient::Destroyed()
{
    DestroyChildWindows(nameLabel, preview, pictures, same, smooth, liner, closeButton);
}

void KEditTerrainDialogClient::WindowShown()
{
    KWindowDialogClientWindow::WindowShown();
    Refresh();
}

// Builds the panel anew from the level and the brush. When the controller has no level yet, the
// one named in the configuration is loaded first, since the layer list below is read from the
// level.
void KEditTerrainDialogClient::Refresh()
{
    if (closeButton)
        closeButton->text = "Close";
    const std::pair<KWindowCheckBox*, const char*> boxes[] = { { same, "Same" }, { smooth, "Smooth" },
                                                               { liner, "Liner" } };
    for (auto [box, caption] : boxes)
        if (box) {
            box->text = caption;
            box->isChecked = false;
        }
    KEditorController* controller = root ? root->controller : nullptr;
    if (controller && !controller->level) {
        KString levelName;
        GetConfigString("Zenthor", "Level", levelName);
        if (!levelName.IsEmpty() && TheEngine)
            TheEngine->LoadLevel(levelName.Text());
    }
    if (!pictures)
        return;
    pictures->Clear();
    // Layers without a texture still get a row, with an empty name, so that row numbers stay equal
    // to layer numbers.
    if (KArray<TerrainLayer>* layers = EditedLayers(root))
        for (const TerrainLayer& layer : *layers)
            pictures->AddItem(layer.texture, layer.texture ? layer.texture->name : KString());
    if (KEditorStateTerBrush* brush = CurrentBrush(root)) {
        // A box's place in this array is the brush's shape: 0 Same, 1 Smooth, 2 Liner. A shape
        // beyond these leaves the three boxes unchecked.
        KWindowCheckBox* shown[] = { same, smooth, liner };
        if (brush->shape >= 0 && brush->shape < 3 && shown[brush->shape])
            shown[brush->shape]->isChecked = true;
    }
}

// Stores the shape and then sets the three boxes from it, so that they act as radio buttons even
// if the clicked box was already checked. The order of the boxes must match the one in Refresh.
void KEditTerrainDialogClient::SetShape(int32_t shape)
{
    KEditorStateTerBrush* brush = CurrentBrush(root);
    if (!brush)
        return;
    brush->shape = shape;
    KWindowCheckBox* boxes[] = { same, smooth, liner };
    for (int32_t i = 0; i < 3; ++i)
        if (boxes[i])
            boxes[i]->isChecked = i == shape;
}

void KEditTerrainDialogClient::Notify(KWindowDialogControl* control, int32_t event)
{
    if (control == pictures && pictures && event == CN_ValueChanged) {
        if (nameLabel)
            nameLabel->text = pictures->GetSelectedName();
        ShowWholeTexture(preview, pictures->selectedPicture ? pictures->selectedPicture->texture : nullptr);
        // The command counts layers from 0 and the label from 1: picking the third picture runs
        // "brush 2" and leaves "brush 3" in the label.
        const int32_t layer = pictures->FindItem(pictures->GetSelectedName());
        RunBrushWord(root, "brush", layer);
        if (nameLabel)
            nameLabel->text = FormatScratch("brush %d", layer + 1);
        return;
    }
    if (event != CN_Clicked)
        return;
    if (control == closeButton && root) {
        for (EditFrame frame : { EF_Terrain, EF_TerProps, EF_TextureList })
            root->HideFrame(frame);
        (void)RunCommand("select");
    } else if (control == same) {
        SetShape(0);
    } else if (control == liner) {
        SetShape(2);
    } else if (control == smooth) {
        SetShape(1);
    }
}

// ---------------------------------------------------------------------------
// Texture list

void TextureListDialogClient::Created()
{
    KWindowDialogClientWindow::Created();
    infoLabel = MakeDialogControl<KWindowLabelControl>(*this, { 5, 0, 80, 10 });
    pictures = MakeDialogControl<PictureListBox>(*this, { 5, 25, 220, 200 });
    deleteButton = MakeDialogControl<KWindowAutoButton>(*this, { 35, 230, 80, 10 });
    selectButton = MakeDialogControl<KWindowAutoButton>(*this, { 125, 230, 80, 10 });
    root = FindEditRoot();
    if (deleteButton)
        deleteButton->text = " Delete ";
    if (selectButton)
        selectButton->text = " Select ";
    if (infoLabel)
        infoLabel->text = "labtest";
}

void TextureListDialogClient::Destroyed()
{
    DestroyChildWindows(infoLabel, pictures, deleteButton, selectButton);
}

void TextureListDialogClient::Notify(KWindowDialogControl* control, int32_t event)
{
    if (!pictures)
        return;
    if (control == pictures && event == CN_ValueChanged) {
        const KString name = pictures->GetSelectedName();
        if (infoLabel)
            infoLabel->text = name;
        // Remembered for Delete, which takes this row out of the list once the matching layer has
        // been removed.
        selectedIndex = pictures->FindItem(name);
        return;
    }
    if (event != CN_Clicked)
        return;
    if (control == deleteButton) {
        KArray<TerrainLayer>* layers = EditedLayers(root);
        // The layer is found by its texture's name; the row number of this list is not taken for a
        // layer number.
        for (int32_t i = 0; layers && i < layers->Count(); ++i) {
            KTexture* texture = (*layers)[i].texture;
            // The removal clears the selection, which ends the matching.
            if (texture && texture->name == pictures->GetSelectedName()) {
                RunBrushWord(root, "delbrush", i);
                pictures->RemoveItem(selectedIndex);
            }
        }
    } else if (control == selectButton) {
        const KString name = pictures->GetSelectedName();
        // The layer number is read from the last two characters of the picture's name. For rock12
        // the tail is 12 and the loop makes 1, then 1 * 10 + 2 = 12; for grass07 it makes 0, then
        // 7. A tail that starts with something other than a digit leaves 0.
        const char* tail = name.Text() + (name.Length() >= 2 ? name.Length() - 2 : 0);
        int32_t layer = 0;
        // isdigit is defined for unsigned char values; the cast keeps characters above 127 from
        // arriving as negative numbers.
        for (; std::isdigit(uint8_t(*tail)); ++tail)
            layer = layer * 10 + (*tail - '0');
        const KString command = RunBrushWord(root, "brush", layer);
        if (infoLabel)
            infoLabel->text = command;
    }
}

// ---------------------------------------------------------------------------
// Brush settings

void ColorTexture::Paint(KCanvas* canvas, KPoint point)
{
    // The base class paints first and the coloured tile goes over it. red, green and blue run from
    // 0 to 1, the scale of the brush's own colour.
    KWindowTexture::Paint(canvas, point);
    canvas->DrawTile(RegionRect(region), nullptr, { red, green, blue, 1 }, 0, 0, 1, 1, kSkinAlphaBlend, false, false);
}

void KEditSetTerPropsDialogClient::Created()
{
    KWindowDialogClientWindow::Created();
    radiusLabel = MakeDialogControl<KWindowLabelControl>(*this, { 0, 5, 50, 20 });
    radiusEdit = MakeDialogControl<KWindowEditBox>(*this, { 75, 5, 30, 50 });
    radiusSlider = MakeDialogControl<KWindowHSliderControl>(*this, { 115, 5, 100, 50 });
    strengthLabel = MakeDialogControl<KWindowLabelControl>(*this, { 0, 30, 250, 20 });
    strengthEdit = MakeDialogControl<KWindowEditBox>(*this, { 75, 30, 30, 50 });
    strengthSlider = MakeDialogControl<KWindowHSliderControl>(*this, { 115, 30, 100, 50 });
    swatch = Cast<ColorTexture>(CreateWindow(&ColorTexture::StaticClass(), { 0, 55, 50, 50 }, nullptr));
    // The tables of addresses let one loop create the three colour rows, at heights 55, 80 and
    // 105, and still store each control in its own member.
    KWindowLabelControl** labels[] = { &redLabel, &greenLabel, &blueLabel };
    KWindowHSliderControl** sliders[] = { &redSlider, &greenSlider, &blueSlider };
    for (int32_t i = 0; i < 3; ++i) {
        *labels[i] = MakeDialogControl<KWindowLabelControl>(*this, { 55, 55 + 25 * i, 20, 20 });
        *sliders[i] = MakeDialogControl<KWindowHSliderControl>(*this, { 75, 55 + 25 * i, 150, 50 });
    }
    closeButton = MakeDialogControl<KWindowAutoButton>(*this, { 35, 130, 60, 50 });
    grassButton = MakeDialogControl<KWindowAutoButton>(*this, { 105, 130, 60, 50 });
    root = FindEditRoot();

    const std::pair<KWindowDialogControl*, const char*> captions[] = {
        { redLabel, "R:" },         { greenLabel, "G:" },   { blueLabel, "B:" }, { radiusLabel, "Radius:" },
        { strengthLabel, "Strength:" }, { closeButton, "Close" }, { radiusEdit, "0" }, { strengthEdit, "0" },
    };
    for (auto [control, caption] : captions)
        if (control)
            control->text = caption;
    if (radiusSlider) {
        radiusSlider->text = "0";
        radiusSlider->value = 0;
        radiusSlider->SetRange(1, 128, 1);
    }
    if (strengthSlider) {
        strengthSlider->text = "0";
        strengthSlider->value = 0;
        strengthSlider->SetRange(1, 2000, 1);
    }
    // These sliders hold 0 to 255, while the swatch and the brush hold 0 to 1; Refresh and Notify
    // convert between the two.
    for (KWindowHSliderControl* slider : { redSlider, greenSlider, blueSlider })
        if (slider) {
            slider->text = "0";
            slider->minValue = 0;
            slider->maxValue = 255;
            slider->value = 0;
            slider->step = 1;
        }
}

// The brush's values are taken over here and not in Created, so each showing follows the brush
// then in use.
void KEditSetTerPropsDialogClient::WindowShown()
{
    KWindowDialogClientWindow::WindowShown();
    Refresh();
}

namespace {

// The grass button names the brush's shape, as its clicks do.
const char* GrassCaption(int32_t shape)
{
    // Shape 0, and a shape outside the known ones, reads as Rect.
    return shape == 1 ? "Smooth Grass" : shape == 2 ? "Liner Grass" : "Rect";
}

} // namespace

void KEditSetTerPropsDialogClient::Refresh()
{
    // The panel starts at zero; without this it would show zeros and a black
    // swatch for a brush that paints white with radius 6.
    const KEditorStateTerBrush* brush = CurrentBrush(root);
    // Without a terrain brush the controls keep what they last showed.
    if (!brush)
        return;
    // Brings an edit box and its slider to the same value. Either may be null: the colour sliders
    // have no edit box and pass none.
    const auto show = [](KWindowEditBox* edit, KWindowHSliderControl* slider, float value) {
        if (edit)
            edit->text = FormatScratch("%.0f", value);
        if (slider) {
            slider->value = value;
            slider->text = FormatScratch("%1.f", value);
        }
    };
    show(radiusEdit, radiusSlider, float(brush->outerRadius));
    show(strengthEdit, strengthSlider, brush->strength);
    // Pointers to members let one loop serve the three colours, pairing each slider with its part
    // of the swatch.
    const std::tuple<KWindowHSliderControl*, float ColorTexture::*, float> colours[] = {
        { redSlider, &ColorTexture::red, brush->colour.r },
        { greenSlider, &ColorTexture::green, brush->colour.g },
        { blueSlider, &ColorTexture::blue, brush->colour.b },
    };
    for (auto [slider, swatchPart, part] : colours) {
        // A part of 0.5 gives 127.5, which is rounded to 128 for the slider; the swatch takes the
        // unrounded 0.5 and so shows the brush's own colour.
        show(nullptr, slider, std::round(part * 255));
        if (swatch)
            swatch->*swatchPart = part;
    }
    if (grassButton)
        grassButton->text = GrassCaption(brush->shape);
}

void KEditSetTerPropsDialogClient::Destroyed()
{
    DestroyChildWindows(radiusLabel, strengthLabel, redLabel, greenLabel, blueLabel, radiusEdit, strengthEdit,
                        radiusSlider, strengthSlider, redSlider, greenSlider, blueSlider, swatch, closeButton,
                        grassButton);
}

// A dragged slider, or a number confirmed with Enter, changes the brush at once; there is no
// button to apply it. The panel's controls are updated even without a terrain brush, so brush is
// tested at each write.
void KEditSetTerPropsDialogClient::Notify(KWindowDialogControl* control, int32_t event)
{
    KEditorStateTerBrush* brush = CurrentBrush(root);
    if (event == CN_MouseMoved) {
        if (control == radiusSlider && radiusSlider) {
            if (radiusEdit)
                radiusEdit->text = FormatScratch("%.0f", radiusSlider->value);
            // The brush keeps its radius as a whole number, so a fraction on the slider is cut off
            // and not rounded.
            if (brush)
                brush->outerRadius = int32_t(radiusSlider->value);
        } else if (control == strengthSlider && strengthSlider) {
            if (strengthEdit)
                strengthEdit->text = FormatScratch("%.0f", strengthSlider->value);
            if (brush)
                brush->strength = strengthSlider->value;
        } else {
            // The colour sliders, 0 to 255, as 0 to 1.
            const std::tuple<KWindowHSliderControl*, float ColorTexture::*, float KColor::*> colours[] = {
                { redSlider, &ColorTexture::red, &KColor::r },
                { greenSlider, &ColorTexture::green, &KColor::g },
                { blueSlider, &ColorTexture::blue, &KColor::b },
            };
            // Any control may have sent the mouse event, so a sender that is none of the three
            // sliders falls through without effect.
            for (auto [slider, swatchPart, brushPart] : colours) {
                if (!slider || control != slider)
                    continue;
                // The factor is 1/255: slider 51 gives 0.2 and slider 255 gives about 1.
                const float part = slider->value * 0.003921569f;
                if (swatch)
                    swatch->*swatchPart = part;
                if (brush)
                    brush->colour.*brushPart = part;
            }
        }
        return;
    }
    if (event == CN_EnterPressed) {
        // A typed value goes to the slider as it is, outside its range too.
        if (control == radiusEdit && radiusEdit && radiusSlider) {
            // Typing 300 sets both slider and brush to 300, though dragging the slider is set up
            // for 1 to 128.
            radiusSlider->value = ReadNumber(radiusEdit->GetText());
            radiusSlider->text = FormatScratch("%1.f", radiusSlider->value);
            if (brush)
                brush->outerRadius = int32_t(radiusSlider->value);
        } else if (control == strengthEdit && strengthEdit && strengthSlider) {
            strengthSlider->value = ReadNumber(strengthEdit->GetText());
            strengthSlider->text = FormatScratch("%1.f", strengthSlider->value);
            if (brush)
                brush->strength = strengthSlider->value;
        }
        return;
    }
    if (event != CN_Clicked)
        return;
    if (control == closeButton && root) {
        for (EditFrame frame : { EF_TerProps, EF_TerSculpt, EF_TextureList, EF_Terrain, EF_Dec })
            root->HideFrame(frame);
        (void)RunCommand("select");
    } else if (control == grassButton && grassButton && brush) {
        // The button swaps shapes 1 and 2 and takes any other shape to 1: a brush at 0 goes to 1,
        // then 2, then 1 again. Shape 0 is not reached from here.
        const bool toLiner = brush->shape == 1;
        brush->shape = toLiner ? 2 : 1;
        grassButton->text = GrassCaption(brush->shape);
    }
}

// ---------------------------------------------------------------------------
// Sculpt panel

void KEditTerSculptDialogClient::Created()
{
    KWindowDialogClientWindow::Created();
    modeLabel = MakeDialogControl<KWindowLabelControl>(*this, { 5, 5, 115, 20 });
    sculptBox = MakeDialogControl<KWindowCheckBox>(*this, { 5, 30, 50, 20 });
    smoothBox = MakeDialogControl<KWindowCheckBox>(*this, { 80, 30, 50, 20 });
    shapeLabel = MakeDialogControl<KWindowLabelControl>(*this, { 5, 55, 115, 20 });
    circleBox = MakeDialogControl<KWindowCheckBox>(*this, { 5, 80, 50, 20 });
    taperBox = MakeDialogControl<KWindowCheckBox>(*this, { 80, 80, 50, 20 });
    rectBox = MakeDialogControl<KWindowCheckBox>(*this, { 140, 80, 50, 20 });
    closeButton = MakeDialogControl<KWindowAutoButton>(*this, { 60, 105, 100, 20 });
    root = FindEditRoot();
    Refresh();
}

void KEditTerSculptDialogClient::Destroyed()
{
    DestroyChildWindows(modeLabel, shapeLabel, sculptBox, smoothBox, circleBox, taperBox, rectBox, closeButton);
}

void KEditTerSculptDialogClient::WindowShown()
{
    KWindowDialogClientWindow::WindowShown();
    Refresh();
}

// Clears the boxes first and then checks those that the brush confirms. The mode pair needs a
// height brush, the shape group any terrain brush; a group without its brush stays blank.
void KEditTerSculptDialogClient::Refresh()
{
    const std::pair<KWindowDialogControl*, const char*> captions[] = {
        { modeLabel, "Mode:" }, { sculptBox, "Sculpt" }, { smoothBox, "Smooth" }, { shapeLabel, "Shape:" },
        { circleBox, "Circle" }, { taperBox, "Taper" },  { rectBox, "Rect" },     { closeButton, "Close" },
    };
    for (auto [control, caption] : captions)
        if (control)
            control->text = caption;
    SetChecks({ { sculptBox, false }, { smoothBox, false }, { circleBox, false }, { taperBox, false },
                { rectBox, false } });
    if (KEditorStateTerBrushHeight* height = CurrentHeightBrush(root))
        SetChecks({ { height->smoothMode ? smoothBox : sculptBox, true } });
    if (KEditorStateTerBrush* brush = CurrentBrush(root)) {
        // Indexed by the brush's shape: 0 Rect, 1 Circle, 2 Taper. Notify writes the same numbers,
        // so the two must change together. The terrain panel edits the same field under other
        // captions, where 1 is Smooth and 2 is Liner.
        KWindowCheckBox* byShape[] = { rectBox, circleBox, taperBox };
        if (brush->shape >= 0 && brush->shape < 3)
            SetChecks({ { byShape[brush->shape], true } });
    }
}

// Treats mode and shape as two groups of radio buttons. The choice is stored in the brush first
// and the boxes are then set from it, so a click on a box that is already checked leaves it
// checked.
void KEditTerSculptDialogClient::Notify(KWindowDialogControl* control, int32_t event)
{
    if (event != CN_Clicked)
        return;
    KEditorStateTerBrush* brush = CurrentBrush(root);
    KEditorStateTerBrushHeight* height = CurrentHeightBrush(root);
    if (control == sculptBox || control == smoothBox) {
        if (!height)
            return;
        height->smoothMode = control == smoothBox;
        SetChecks({ { sculptBox, !height->smoothMode }, { smoothBox, height->smoothMode } });
    } else if (control == circleBox || control == taperBox || control == rectBox) {
        if (!brush)
            return;
        if (control == rectBox && height)
            height->smoothMode = false;
        brush->shape = control == rectBox ? 0 : control == circleBox ? 1 : 2;
        SetChecks({ { rectBox, brush->shape == 0 }, { circleBox, brush->shape == 1 }, { taperBox, brush->shape == 2 } });
    } else if (control == closeButton && root) {
        root->HideFrame(EF_TerSculpt);
        root->HideFrame(EF_TerProps);
        (void)RunCommand("select");
    }
}

// ---------------------------------------------------------------------------
// Decoration panel

void KEditDecDialogClient::Created()
{
    KWindowDialogClientWindow::Created();
    nameLabel = MakeDialogControl<KWindowLabelControl>(*this, { 5, 0, 120, 300 });
    typeCombo = MakeDialogControl<KWindowComboControl>(*this, { 10, 90, 180, 20 });
    preview = Cast<Texture>(CreateWindow(&Texture::StaticClass(), { 70, 20, 64, 64 }, nullptr));
    root = FindEditRoot();
    if (preview) {
        // A white picture is shown until a decoration is chosen. The list of types is left to
        // Refresh, which runs when the panel is shown.
        ShowWholeTexture(preview, Cast<KTexture>(FindObjectByPath("system.whiteTexture")));
        preview->isMinimap = false;
        preview->root = root;
    }
}

void KEditDecDialogClient::Destroyed()
{
    DestroyChildWindows(typeCombo, nameLabel, preview);
}

void KEditDecDialogClient::WindowShown()
{
    KWindowDialogClientWindow::WindowShown();
    Refresh();
}

// Lists the decoration types by the name of their static mesh, because Notify uses that name to
// find the mesh again. Types without a mesh have no name to show and are passed over.
void KEditDecDialogClient::Refresh()
{
    if (!typeCombo || !typeCombo->list)
        return;
    typeCombo->Clear();
    // Drops the picture of an earlier choice, which may belong to another level.
    ShowWholeTexture(preview, Cast<KTexture>(FindObjectByPath("system.whiteTexture")));
    KEditorController* controller = root ? root->controller : nullptr;
    KLevel* level = controller ? controller->level : nullptr;
    KTerrainInfo* info = level ? level->terrainInfo : nullptr;
    // Without a terrain or any types the list gets one blank row, which Notify treats as no mesh.
    if (!info || info->upperLayers.IsEmpty()) {
        typeCombo->list->AddItem({}, {});
        return;
    }
    for (const TerrainUpperLayer& type : info->upperLayers)
        if (type.staticMesh)
            typeCombo->list->AddItem(type.staticMesh->name, type.staticMesh->name);
}

// Shows the chosen mesh by the diffuse texture of its first skin, then sends its place in the list
// with the brush word. A blank choice, a name that finds no mesh or a mesh without skins leaves
// the preview as it was. The label ends up showing the command that was sent.
void KEditDecDialogClient::Notify(KWindowDialogControl* control, int32_t event)
{
    if (control != typeCombo || !typeCombo || event != CN_ValueChanged)
        return;
    const KString chosen = typeCombo->editBox ? typeCombo->editBox->GetText() : KString();
    if (nameLabel)
        nameLabel->text = chosen;
    auto* mesh = chosen.IsEmpty() ? nullptr : Cast<KMesh>(FindObjectByPath(chosen.Text()));
    if (mesh && !mesh->skins.IsEmpty() && mesh->skins[0])
        ShowWholeTexture(preview, mesh->skins[0]->diffuse);
    const int32_t index = typeCombo->list ? typeCombo->list->FindItem(chosen) : -1;
    const KString command = RunBrushWord(root, "brush", index);
    if (nameLabel)
        nameLabel->text = command;
}
