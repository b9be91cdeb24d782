#include "KWindowPallette.h"

#include "KCanvas.h"
#include "KClient.h"
#include "KClientSettings.h"
#include "KMath.h"
#include "KObjectManager.h"
#include "KTexture.h"
#include "KUILookAndFeel.h"
#include "KWindowButton.h"
#include "KWindowRoot.h"

#include <algorithm>
#include <initializer_list>

namespace {

void DeclareTemplate(KStruct& type)
{
    KMemberList<KPalletteTexTemplate>(type)
        .Add(&KPalletteTexTemplate::tex, "tex")
        .Add(&KPalletteTexTemplate::texRect, "texRect")
        .Add(&KPalletteTexTemplate::dRect, "dRect");
}

void DeclarePalletteTex(KStruct& type)
{
    KMemberList<KWindowPalletteTex>(type)
        .Add(&KWindowPalletteTex::thumbTexSelect, "thumbTexSelect")
        .Add(&KWindowPalletteTex::texUVTLRc, "texUVTLRc")
        .Add(&KWindowPalletteTex::thumbTexL, "thumbTexL")
        .Add(&KWindowPalletteTex::texUVTRRc, "texUVTRRc")
        .Add(&KWindowPalletteTex::texUVThumbRc, "texUVThumbRc");
}

void DeclarePallette(KStruct& type)
{
    KMemberList<KWindowPallette>(type)
        .Add(&KWindowPallette::curPalletteColor, "curPalletteColor")
        .Add(&KWindowPallette::prePalletteColor, "prePalletteColor")
        .Add(&KWindowPallette::texTemp, "texTemp")
        .Add(&KWindowPallette::allTexTempRc, "allTexTempRc")
        .Add(&KWindowPallette::mouseHighLigth, "mouseHighLigth")
        .Add(&KWindowPallette::selHighLigth, "selHighLigth")
        .Add(&KWindowPallette::allTexTemp, "allTexTemp");
}

// The cells embedded in the window start 5 by 5 like the list's, whose
// elements the struct's constructor makes.
constexpr KBuiltInDefault PalletteDefaults[] = {
    { "curPalletteColor.dRect.right", "5" }, { "curPalletteColor.dRect.bottom", "5" },
    { "prePalletteColor.dRect.right", "5" }, { "prePalletteColor.dRect.bottom", "5" },
    { "texTemp.dRect.right", "5" },          { "texTemp.dRect.bottom", "5" },
    { "mouseHighLigth.dRect.right", "5" },   { "mouseHighLigth.dRect.bottom", "5" },
    { "selHighLigth.dRect.right", "5" },     { "selHighLigth.dRect.bottom", "5" },
};

constexpr int32_t kSwatchCount = 24;
constexpr int32_t kSwatchesPerRow = 12;
// A strip is drawn this far right of its markers.
constexpr int32_t kStripInset = 10;
// The caption of the add button, in GBK.
constexpr const char* kAddCaption = "\xbc\xd3\xb5\xbd\xc4\xa3\xb0\xe5";

// A marker of the texels' size centred on (x, y), in paint coordinates.
KRect MarkerAt(int32_t x, int32_t y, const KRect& texels)
{
    const int32_t w = TexelWidth(texels);
    const int32_t h = TexelHeight(texels);
    return { x - w / 2, y - h / 2, x - w / 2 + w, y - h / 2 + h };
}

// The marker keeps its left edge and takes the texels' size, centred on y.
void CentreVertically(KRect& marker, int32_t y, const KRect& texels)
{
    const int32_t h = TexelHeight(texels);
    marker.top = y - h / 2;
    marker.bottom = marker.top + h;
    marker.right = marker.left + TexelWidth(texels);
}

// The record's texels into the rectangle in its colour, opaque; a record
// without a texture draws nothing.
void DrawCell(KCanvas* canvas, const KPalletteTexTemplate& cell, const KRect& rect)
{
    if (!cell.tex)
        return;
    const KColor color { cell.red / 255.0f, cell.green / 255.0f, cell.blue / 255.0f, 1.0f };
    canvas->DrawTexture(rect, cell.tex, cell.texRect, color, kSkinAlphaBlend, false, false);
}

void CopyColor(KPalletteTexTemplate& to, const KPalletteTexTemplate& from)
{
    to.red = from.red;
    to.green = from.green;
    to.blue = from.blue;
}

KClient* RootClient()
{
    return CurrentRoot ? CurrentRoot->client : nullptr;
}

} // namespace

KColor PublishedPalletteColor {};

K_IMPLEMENT_STRUCT(KPalletteTexTemplate, DeclareTemplate, &ConstructInPlace<KPalletteTexTemplate>, nullptr)
K_IMPLEMENT_CLASS(KWindowPalletteTex, "KUI", DeclarePalletteTex)
K_IMPLEMENT_CLASS_WITH_DEFAULTS(KWindowPallette, "KUI", DeclarePallette, PalletteDefaults)
K_IMPLEMENT_CLASS(KWindowOpenPallette, "KUI", nullptr)

// ---------------------------------------------------------------------------
// Palette fields

void KWindowPalletteTex::Created()
{
    KWindowDialogControl::Created();
    std::fill(std::begin(stripColor), std::end(stripColor), 0);
    std::fill(std::begin(boxColor), std::end(boxColor), 0);
    column = 0;
    row = 0;
    isDragging = false;
}

bool KWindowPalletteTex::IsStrip() const
{
    return palette && palette->generatorIndex == 1;
}

void KWindowPalletteTex::SetPalette(KPalletteTexture* shown)
{
    palette = shown;
    texW = 0;
    texH = 0;
    if (palette) {
        texW = palette->texture ? palette->texture->uSize : palette->width;
        texH = palette->texture ? palette->texture->vSize : palette->height;
    }
    if (IsStrip())
        SetSize(texW + kStripInset, texH);
    else
        SetSize(texW, texH);
    const auto placed = [this](const KRect& texels) {
        return KRect { region.x, region.y, region.x + TexelWidth(texels), region.y + TexelHeight(texels) };
    };
    thumbLRect = placed(texUVTLRc);
    thumbRRect = placed(texUVTRRc);
    thumbSelectRect = placed(texUVThumbRc);
}

void KWindowPalletteTex::Pick(KPoint point)
{
    if (!palette)
        return;
    if (IsStrip()) {
        row = point.y;
        column = 0;
        // Both arrows follow the picked row.
        CentreVertically(thumbLRect, region.y + point.y, texUVTLRc);
        CentreVertically(thumbRRect, region.y + point.y, texUVTRRc);
        GetPaletteColor(*palette, 0, point.y, stripColor[0], stripColor[1], stripColor[2]);
        if (KClient* client = RootClient())
            client->paletteRequestColor = { stripColor[0] / 255.0f, stripColor[1] / 255.0f, stripColor[2] / 255.0f,
                                            stripColor[3] / 255.0f };
        return;
    }
    thumbSelectRect = MarkerAt(region.x + point.x, region.y + point.y, texUVThumbRc);
    column = point.x;
    row = point.y;
    GetPaletteColor(*palette, column == palette->width ? palette->width - 1 : column, row, boxColor[0], boxColor[1],
                    boxColor[2]);
}

bool KWindowPalletteTex::LMouseDown(KPoint point)
{
    isDragging = true;
    Pick(point);
    return true;
}

bool KWindowPalletteTex::LMouseUp(KPoint point)
{
    isDragging = false;
    if (auto* window = Cast<KWindowPallette>(parentWindow))
        window->LMouseUp({ point.x + region.x, point.y + region.y });
    return true;
}

void KWindowPalletteTex::MouseMove(KPoint point)
{
    if (isDragging)
        Pick(point);
    else if (IsStrip())
        if (auto* window = Cast<KWindowPallette>(parentWindow))
            window->MouseMove({ point.x + region.x, point.y + region.y });
}

void KWindowPalletteTex::Paint(KCanvas* canvas, KPoint point)
{
    if (!palette)
        return;
    const KRect texels { 0, 0, texW, texH };
    const bool strip = IsStrip();
    if (palette->texture)
        canvas->DrawTextureAt(region.x + (strip ? kStripInset : 0), region.y, palette->texture, texels, kSkinWhite,
                              kSkinAlphaBlend, false);
    const auto marker = [canvas](KTexture* texture, const KRect& rect, const KRect& texels) {
        if (texture)
            canvas->DrawTexture(rect, texture, texels, kSkinWhite, kSkinAlphaBlend, false, false);
    };
    if (strip) {
        marker(thumbTexL, thumbLRect, texUVTLRc);
        marker(thumbTexR, thumbRRect, texUVTRRc);
    } else {
        marker(thumbTexSelect, thumbSelectRect, texUVThumbRc);
    }
}

// ---------------------------------------------------------------------------
// The palette window

void KWindowPallette::Created()
{
    KWindowDialogClientWindow::Created();
    selIndex = -1;
    hoverIndex = -1;
    allTexTemp.Empty();
    boxField = Cast<KWindowPalletteTex>(
        CreateControl(&KWindowPalletteTex::StaticClass(), { 10, 8, 0, 0 }, nullptr));
    stripField = Cast<KWindowPalletteTex>(
        CreateControl(&KWindowPalletteTex::StaticClass(), { 280, 8, 0, 0 }, nullptr));
    if (KClient* client = RootClient()) {
        if (stripField)
            stripField->SetPalette(&client->vPallette);
        if (boxField)
            boxField->SetPalette(&client->boxPallette);
    }
    BuildSwatches();
    addButton = Cast<KWindowButton>(CreateControl(&KWindowButton::StaticClass(), { 320, 90, 60, 40 }, nullptr));
    if (addButton)
        addButton->text = kAddCaption;
    SetSize(400, 400);
}

void KWindowPallette::BuildSwatches()
{
    auto* white = Cast<KTexture>(FindObjectByPath("system.whiteTexture"));
    const int32_t cellW = (allTexTempRc.right - allTexTempRc.left) / kSwatchesPerRow;
    const int32_t halfH = (allTexTempRc.bottom - allTexTempRc.top) / 2;
    for (int32_t i = 0; i < kSwatchCount; ++i) {
        KPalletteTexTemplate swatch;
        swatch.tex = white;
        if (white)
            swatch.texRect = { 0, 0, white->uSize, white->vSize };
        const int32_t first = KRand();
        const int32_t second = KRand();
        const int32_t third = KRand();
        swatch.red = uint8_t(second * 255 / kRandMax);
        swatch.green = uint8_t(first * 255 / kRandMax);
        swatch.blue = uint8_t(third * 255 / kRandMax);
        const int32_t column = i % kSwatchesPerRow;
        const int32_t top = allTexTempRc.top + (i < kSwatchesPerRow ? 0 : halfH);
        const int32_t left = allTexTempRc.left + column * cellW;
        swatch.dRect = { left, top, left + cellW - 2, top + halfH - 2 };
        allTexTemp.Push(swatch);
    }
}

void KWindowPallette::Destroyed()
{
    // The swatches only name their textures (all of them the one shared
    // white texture): nothing of theirs is deleted here.
    DestroyChildWindows(stripField, boxField, addButton);
}

int32_t KWindowPallette::SwatchAt(KPoint point) const
{
    const KRect frameT = lookAndFeel ? lookAndFeel->frameT : KRect {};
    for (int32_t i = 0; i < allTexTemp.Count(); ++i) {
        const KRect& d = allTexTemp[i].dRect;
        // A swatch without area is never hit, whatever the frame shift.
        if (d.right <= d.left || d.bottom <= d.top)
            continue;
        const KRect r { d.left - frameT.left, d.top + frameT.top - frameT.bottom, d.right, d.bottom };
        if (point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom)
            return i;
    }
    return -1;
}

void KWindowPallette::MouseMove(KPoint point)
{
    for (KWindowPalletteTex* field : { stripField, boxField }) {
        if (!field || !field->isDragging || !field->DragMarker())
            continue;
        const KPoint local { std::clamp(point.x - field->region.x, 0, std::max(field->texW, 0)),
                             std::clamp(point.y - field->region.y, 0, std::max(field->texH, 0)) };
        field->MouseMove(local);
    }
    hoverIndex = SwatchAt(point);
}

bool KWindowPallette::LMouseDown(KPoint point)
{
    const bool answer = KWindowDialogClientWindow::LMouseDown(point);
    isPressed = true;
    selIndex = SwatchAt(point);
    // The swatch pressed, not the one last hovered: a press without a move
    // before it has no hover swatch.
    if (selIndex != -1)
        CopyColor(prePalletteColor, allTexTemp[selIndex]);
    return answer;
}

bool KWindowPallette::LMouseUp(KPoint point)
{
    for (KWindowPalletteTex* field : { stripField, boxField })
        if (field)
            field->isDragging = false;
    isPressed = false;
    return KWindowDialogClientWindow::LMouseUp(point);
}

void KWindowPallette::Notify(KWindowDialogControl* control, int32_t event)
{
    if (control && control == addButton && event == CN_Clicked && selIndex >= 0 && selIndex < allTexTemp.Count())
        CopyColor(allTexTemp[selIndex], curPalletteColor);
}

void KWindowPallette::Paint(KCanvas* canvas, KPoint point)
{
    if (lookAndFeel)
        lookAndFeel->DrawClientBackground(this, canvas);
    if (boxField && boxField->palette && boxField->palette->changed) {
        boxField->palette->changed = false;
        boxField->Pick({ boxField->column, boxField->row });
    }
    if (boxField) {
        curPalletteColor.red = boxField->boxColor[0];
        curPalletteColor.green = boxField->boxColor[1];
        curPalletteColor.blue = boxField->boxColor[2];
    }
    for (const KPalletteTexTemplate* cell : { &curPalletteColor, &prePalletteColor, &texTemp })
        DrawCell(canvas, *cell, cell->dRect);
    for (const KPalletteTexTemplate& swatch : allTexTemp)
        DrawCell(canvas, swatch, swatch.dRect);
    if (selIndex >= 0 && selIndex < allTexTemp.Count())
        DrawCell(canvas, selHighLigth, allTexTemp[selIndex].dRect);
    if (hoverIndex >= 0 && hoverIndex < allTexTemp.Count() && hoverIndex != selIndex)
        DrawCell(canvas, mouseHighLigth, allTexTemp[hoverIndex].dRect);
    PublishedPalletteColor = { float(curPalletteColor.red), float(curPalletteColor.green),
                               float(curPalletteColor.blue), float(curPalletteColor.alpha) };
}

// ---------------------------------------------------------------------------

void KWindowOpenPallette::Created()
{
    clientClass = &KWindowPallette::StaticClass();
    isSizable = false;
    KWindowFramedWindow::Created();
}
