/*
 * Describes the font entries to the reflection system and answers glyph lookups for KFTFont. A
 * character is converted to a UTF-16 unit that keys wideMap, and the index found there leads
 * through indexMap to the glyph image. Single bytes go through byteMap instead.
 */
#include "KFont.h"

#include "KEngine.h"
#include "KPlatform.h"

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

namespace {

// The wide-map key of a character; -1 when the code page has no unit for it.
int32_t WideKey(const char* character)
{
    // A null or empty string also gives -1. Callers test the sign before narrowing to uint16_t,
    // since -1 would turn into the valid key 65535.
    return character && character[0] ? AnsiToUtf16Char(character) : -1;
}

} // namespace

int32_t KFTFont::FindGlyphIndex(const char* character) const
{
    int32_t key = WideKey(character);
    if (key < 0)
        return -1;
    const int32_t* index = wideMap.Find(uint16_t(key));
    return index ? *index : -1;
}

bool KFTFont::HasGlyph(const char* character) const
{
    int32_t key = WideKey(character);
    return key >= 0 && wideMap.Find(uint16_t(key));
}

const KChar_Image* KFTFont::GetGlyph(int32_t index) const
{
    return indexMap.Find(uint16_t(index));
}

const KChar_Image* KFTFont::FindByteGlyph(uint8_t character) const
{
    return byteMap.Find(character);
}

void KFTFont::TouchGlyph(const char* character)
{
    int32_t key = WideKey(character);
    if (key < 0)
        return;
    // Stamps only characters already in lastUseMap and adds none. Without an engine the stamp is
    // 0.
    if (int32_t* stamp = lastUseMap.Find(uint16_t(key)))
        *stamp = TheEngine ? TheEngine->frameCount : 0;
}
