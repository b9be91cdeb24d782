#pragma once
// The colour palette window: KWindowPallette (a dialog client of palette
// cells), KWindowPalletteTex (a texture field with a thumb) and
// KWindowOpenPallette (its frame).

#include "KArray.h"
#include "KStruct.h"
#include "KWindowClientWindow.h"
#include "KWindowDialogControl.h"
#include "KWindowFramedWindow.h"

#include <cstdint>

class KTexture;

// One cell of the palette. New cells are opaque black, 5 by 5.
struct KPalletteTexTemplate {
    // Blue, green, red, alpha; not a property.
    uint8_t color[4] { 0, 0, 0, 255 };
    KTexture* tex { nullptr };
    KRect texRect {};
    KRect dRect { 0, 0, 5, 5 };
};
K_STRUCT_TYPE(KPalletteTexTemplate);

class KWindowPalletteTex : public KWindowDialogControl {
    K_CLASS(KWindowPalletteTex, KWindowDialogControl)
public:
    KTexture* thumbTexSelect { nullptr };
    KRect texUVTLRc {};
    KTexture* thumbTexL { nullptr };
    KRect texUVTRRc {};
    KRect texUVThumbRc {};
};

class KWindowPallette : public KWindowDialogClientWindow {
    K_CLASS(KWindowPallette, KWindowDialogClientWindow)
public:
    KPalletteTexTemplate curPalletteColor;
    KPalletteTexTemplate prePalletteColor;
    KPalletteTexTemplate texTemp;
    KRect allTexTempRc {};
    KPalletteTexTemplate mouseHighLigth;
    KPalletteTexTemplate selHighLigth;
    KArray<KPalletteTexTemplate> allTexTemp;
};

class KWindowOpenPallette : public KWindowFramedWindow {
    K_CLASS(KWindowOpenPallette, KWindowFramedWindow)
};
