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

} // namespace

K_IMPLEMENT_STRUCT(KPalletteTexTemplate, DeclareTemplate, &ConstructInPlace<KPalletteTexTemplate>, nullptr)
K_IMPLEMENT_CLASS(KWindowPalletteTex, "KUI", DeclarePalletteTex)
K_IMPLEMENT_CLASS(KWindowPallette, "KUI", DeclarePallette)
K_IMPLEMENT_CLASS(KWindowOpenPallette, "KUI", nullptr)
