#include "KWindowPallette.h"

#include "KTexture.h"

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

} // namespace

K_IMPLEMENT_STRUCT(KPalletteTexTemplate, DeclareTemplate, &ConstructInPlace<KPalletteTexTemplate>, nullptr)
K_IMPLEMENT_CLASS(KWindowPalletteTex, "KUI", DeclarePalletteTex)
K_IMPLEMENT_CLASS_WITH_DEFAULTS(KWindowPallette, "KUI", DeclarePallette, PalletteDefaults)
K_IMPLEMENT_CLASS(KWindowOpenPallette, "KUI", nullptr)
