#pragma once
// The colour picker: KWindowOpenPallette is a framed window whose client,
// KWindowPallette, holds two palette fields (KWindowPalletteTex) over the
// client object's palettes: the box, where picking sets the window's current
// colour, and the vertical strip, where picking sets the client's paint
// colour (paletteRequestColor), which rebuilds the box. Below them 24
// swatches keep colours: a click selects one and copies it into the
// "previous" cell, and the add button stores the current colour into the
// selected swatch. Every paint publishes the current colour.

#include "KArray.h"
#include "KStruct.h"
#include "KVector.h"
#include "KWindowClientWindow.h"
#include "KWindowDialogControl.h"
#include "KWindowFramedWindow.h"

#include <cstdint>

class KTexture;
class KWindowButton;
struct KPalletteTexture;

// One cell of the palette window. New cells are opaque black, 5 by 5.
struct KPalletteTexTemplate {
    // Not properties.
    uint8_t red { 0 };
    uint8_t green { 0 };
    uint8_t blue { 0 };
    uint8_t alpha { 255 };
    KTexture* tex { nullptr };
    KRect texRect {};
    // Where it is drawn, in the palette window's paint coordinates.
    KRect dRect { 0, 0, 5, 5 };
};
K_STRUCT_TYPE(KPalletteTexTemplate);

// The red, green, blue and alpha of the current colour, 0 to 255, as the
// palette window painted it last.
extern KColor PublishedPalletteColor;

// One palette shown at its texel size. A strip (palette kind 1) is drawn 10
// pixels in, right of its markers.
class KWindowPalletteTex : public KWindowDialogControl {
    K_CLASS(KWindowPalletteTex, KWindowDialogControl)
public:
    void Created() override;
    void Paint(KCanvas* canvas, KPoint point) override;
    // Sets isDragging and picks; KWindow's press handling does not run.
    bool LMouseDown(KPoint point) override;
    // Stops the drag and passes the release to the palette window.
    bool LMouseUp(KPoint point) override;
    // Picks while dragging; a strip not being dragged passes the move on.
    void MouseMove(KPoint point) override;

    void SetPalette(KPalletteTexture* shown);
    // The cell at a point of this field, as the kind of palette picks it.
    void Pick(KPoint point);
    bool IsStrip() const;
    // The marker that a drag moves: thumbTexL for a strip, else thumbTexSelect.
    KTexture* DragMarker() const { return IsStrip() ? thumbTexL : thumbTexSelect; }

    /// \name Data, in order
    KPalletteTexture* palette { nullptr };
    int32_t texW { 0 };
    int32_t texH { 0 };
    // Picked in a strip; the alpha stays 0.
    uint8_t stripColor[4] {};
    // Red, green, blue picked in a box, and a spare byte.
    uint8_t boxColor[4] {};
    bool isDragging { false };
    // The strip's two markers, the box's marker: textures, where they are
    // drawn, and their texels. The textures and texels are the properties.
    KTexture* thumbTexL { nullptr };
    KRect thumbLRect {};
    KRect texUVTLRc {};
    KTexture* thumbTexR { nullptr };
    KRect thumbRRect {};
    KRect texUVTRRc {};
    KTexture* thumbTexSelect { nullptr };
    KRect thumbSelectRect {};
    KRect texUVThumbRc {};
    // The picked cell.
    int32_t column { 0 };
    int32_t row { 0 };
};

class KWindowPallette : public KWindowDialogClientWindow {
    K_CLASS(KWindowPallette, KWindowDialogClientWindow)
public:
    void Created() override;
    void Destroyed() override;
    void Paint(KCanvas* canvas, KPoint point) override;
    bool LMouseDown(KPoint point) override;
    bool LMouseUp(KPoint point) override;
    void MouseMove(KPoint point) override;
    void Notify(KWindowDialogControl* control, int32_t event) override;

    // The first swatch whose rectangle holds the point; -1 when none.
    int32_t SwatchAt(KPoint point) const;

    /// \name Data, in order
    KWindowPalletteTex* stripField { nullptr };
    KWindowPalletteTex* boxField { nullptr };
    bool isPressed { false };
    KPalletteTexTemplate curPalletteColor;
    KPalletteTexTemplate prePalletteColor;
    KPalletteTexTemplate texTemp;
    int32_t selIndex { -1 };
    int32_t hoverIndex { -1 };
    KPalletteTexTemplate mouseHighLigth;
    KPalletteTexTemplate selHighLigth;
    KArray<KPalletteTexTemplate> allTexTemp;
    KRect allTexTempRc {};
    KWindowButton* addButton { nullptr };

private:
    // Twelve to a row, two rows over allTexTempRc, random colours.
    void BuildSwatches();
};

class KWindowOpenPallette : public KWindowFramedWindow {
    K_CLASS(KWindowOpenPallette, KWindowFramedWindow)
public:
    // A fixed-size frame around a KWindowPallette.
    void Created() override;
};
