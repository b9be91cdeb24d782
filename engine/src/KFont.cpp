#include "KFont.h"

namespace {

// The nine properties are the same for both entries, in this order.
template <typename Font>
void DeclareFontEntry(KStruct& type)
{
    KMemberList<Font>(type)
        .Add(&Font::height, "height")
        .Add(&Font::chnFace, "chnFace")
        .Add(&Font::engFace, "engFace")
        .Add(&Font::isNScale, "isNScale")
        .Add(&Font::isBorder, "isBorder")
        .Add(&Font::isBold, "isBold")
        .Add(&Font::engFontFile, "engFontFile")
        .Add(&Font::chnFontFile, "chnFontFile")
        .Add(&Font::borderWidth, "borderWidth");
}

} // namespace

K_IMPLEMENT_STRUCT(KChar_Image, nullptr, nullptr, nullptr)
K_IMPLEMENT_STRUCT(KFont, DeclareFontEntry<KFont>, ConstructInPlace<KFont>, DestructInPlace<KFont>)
K_IMPLEMENT_STRUCT(KFTFont, DeclareFontEntry<KFTFont>, ConstructInPlace<KFTFont>, DestructInPlace<KFTFont>)
