#include "EditDialogControls.h"
#include "KCanvas.h"
#include "KConfig.h"
#include "KEditUIRoot.h"
#include "KEditWindows.h"
#include "KEditorController.h"
#include "KEditorTerBrush.h"
#include "KEngine.h"
#include "KExecHandler.h"
#include "KLevel.h"
#include "KTexture.h"
#include "KUILookAndFeel.h"

#include <cctype>

namespace {

constexpr int32_t kPictureRowHeight = 50;

// The layer records of the level the editor works on; null without one.
KArray<TerrainLayer>* EditedLayers(KEditUIRoot* root)
{
    KEditorController* controller = root ? root->controller : nullptr;
    KLevel* level = controller ? controller->level : nullptr;
    return level && level->terrainInfo ? &level->terrainInfo->layers : nullptr;
}

KEditorStateTerBrush* CurrentBrush(KEditUIRoot* root)
{
    return root && root->controller ? Cast<KEditorStateTerBrush>(root->controller->currentState) : nullptr;
}

// The panels hand "brush" and "delbrush" to the controller itself.
KString RunBrushWord(KEditUIRoot* root, const char* word, int32_t number)
{
    const KString command = FormatScratch("%s %d", word, number);
    if (root && root->controller)
        (void)root->controller->Exec(command.Text());
    return command;
}

void ShowWholeTexture(KWindowTexture* window, KTexture* texture)
{
    if (!window)
        return;
    window->texture = texture;
    window->texRect = texture ? KRect { 0, 0, texture->uSize, texture->vSize } : KRect {};
}

} // namespace

K_IMPLEMENT_CLASS(PictureListBox, "D3D9RDev", nullptr)

// ---------------------------------------------------------------------------
// Picture list

void PictureListBox::AddItem(KTexture* texture, const KString& name)
{
    auto item = std::make_unique<PictureItem>();
    item->name = name;
    item->texture = texture;
    pictures.push_back(std::move(item));
}

void PictureListBox::Clear()
{
    pictures.clear();
    selectedPicture = nullptr;
}

bool PictureListBox::RemoveItem(int32_t index)
{
    if (index < 0 || index >= PictureCount())
        return false;
    if (selectedPicture == pictures[size_t(index)].get())
        selectedPicture = nullptr;
    pictures.erase(pictures.begin() + index);
    return true;
}

int32_t PictureListBox::FindItem(const KString& name) const
{
    for (int32_t i = 0; i < PictureCount(); ++i)
        if (pictures[size_t(i)]->name == name)
            return i;
    return -1;
}

KString PictureListBox::GetSelectedName() const
{
    return selectedPicture ? selectedPicture->name : KString("selectedPicItem is null");
}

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
    if (scrollBar)
        scrollBar->SetRange(0, float(PictureCount()), float(region.height / kPictureRowHeight), 1.0f);
}

void PictureListBox::Paint(KCanvas* canvas, KPoint point)
{
    const KRegion& r = region;
    if (lookAndFeel)
        lookAndFeel->DrawFramedImage(canvas, RegionRect(r), bgImage);
    if (!canvas->PushClip(r.x, r.y, r.x + r.width, r.y + r.height, true, nullptr))
        return;
    const PictureItem* hover = ItemAt(point.x, point.y);
    const int32_t rowWidth = r.width - ScrollBarWidthOf(*this);
    for (int32_t index = FirstShownRow(scrollBar), top = 0; rowHeight > 0 && index >= 0 && index < PictureCount()
                                                            && top <= r.height;
         ++index, top += rowHeight) {
        const PictureItem& item = *pictures[size_t(index)];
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
    if (highlighted && lookAndFeel)
        lookAndFeel->DrawFramedImage(canvas, { 0, 0, width, height }, selImage);
    if (item.texture)
        canvas->DrawTexture({ 1, 1, 51, 51 }, item.texture, { 0, 0, item.texture->uSize, item.texture->vSize },
                            kSkinWhite, kSkinAlphaBlend, false, false);
    const KColor& color = highlighted ? selTextColor : textColor;
    canvas->DrawText(item.name.Text(), 55, 0, fontSize, color, color, 0, false);
}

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
    if (KArray<TerrainLayer>* layers = EditedLayers(root))
        for (const TerrainLayer& layer : *layers)
            pictures->AddItem(layer.texture, layer.texture ? layer.texture->name : KString());
    if (KEditorStateTerBrush* brush = CurrentBrush(root)) {
        KWindowCheckBox* shown[] = { same, smooth, liner };
        if (brush->shape >= 0 && brush->shape < 3 && shown[brush->shape])
            shown[brush->shape]->isChecked = true;
    }
}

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
        selectedIndex = pictures->FindItem(name);
        return;
    }
    if (event != CN_Clicked)
        return;
    if (control == deleteButton) {
        KArray<TerrainLayer>* layers = EditedLayers(root);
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
        const char* tail = name.Text() + (name.Length() >= 2 ? name.Length() - 2 : 0);
        int32_t layer = 0;
        for (; std::isdigit(uint8_t(*tail)); ++tail)
            layer = layer * 10 + (*tail - '0');
        const KString command = RunBrushWord(root, "brush", layer);
        if (infoLabel)
            infoLabel->text = command;
    }
}
