/*
 * Lists the members of the settings structures under text names, ties those lists to their types
 * through the K_IMPLEMENT_STRUCT lines, and reads single colours out of a palette. Each Declare
 * function does nothing until its type's macro line passes it on, so a new structure needs both.
 * GetPaletteColor stands apart and uses only the palette it is given.
 */
#include "KClientSettings.h"

#include "KValueStructs.h"

namespace {

// Each Add pairs a pointer to a member with a string. The compiler checks the pointer but not the
// string, so renaming a member leaves the old text in place until it is changed too.
void DeclareLightAndShadow(KStruct& type)
{
    KMemberList<LightAndShadow>(type)
        .Add(&LightAndShadow::useVShadow, "useVShadow")
        .Add(&LightAndShadow::sunShadow, "sunShadow")
        .Add(&LightAndShadow::sunShdRecvRadTerr, "sunShdRecvRadTerr")
        .Add(&LightAndShadow::sunShdRecvRadSActor, "sunShdRecvRadSActor")
        .Add(&LightAndShadow::sunShdRecvRadDActor, "sunShdRecvRadDActor")
        .Add(&LightAndShadow::shdCastRadSActor, "shdCastRadSActor")
        .Add(&LightAndShadow::shdCastRadDActor, "shdCastRadDActor")
        .Add(&LightAndShadow::dynLight, "dynLight")
        .Add(&LightAndShadow::dynLightShadow, "dynLightShadow");
}

void DeclareImageSetting(KStruct& type)
{
    KMemberList<ImageSetting>(type)
        .Add(&ImageSetting::enable, "enable")
        .Add(&ImageSetting::blackAndWhite, "blackAndWhite")
        .Add(&ImageSetting::middleGray, "middleGray")
        .Add(&ImageSetting::bloomScale, "bloomScale")
        .Add(&ImageSetting::bloomThreshold, "bloomThreshold")
        .Add(&ImageSetting::motionBlur, "motionBlur");
}

// Several names here are close to each other, such as pTerrain, terrain and terrainBBox, and two
// swapped strings would still compile. imgSetting is added as one member although it has fields of
// its own, among them the motionBlur that ShotMap sets to 0.
void DeclareRenderSetting(KStruct& type)
{
    KMemberList<RenderSetting>(type)
        .Add(&RenderSetting::lightAndShadow, "lightAndShadow")
        .Add(&RenderSetting::pStaticMesh, "pStaticMesh")
        .Add(&RenderSetting::pSkelMesh, "pSkelMesh")
        .Add(&RenderSetting::pTerrain, "pTerrain")
        .Add(&RenderSetting::pWater, "pWater")
        .Add(&RenderSetting::texLevel, "texLevel")
        .Add(&RenderSetting::fog, "fog")
        .Add(&RenderSetting::sky, "sky")
        .Add(&RenderSetting::water, "water")
        .Add(&RenderSetting::waterRef, "waterRef")
        .Add(&RenderSetting::waterRefSky, "waterRefSky")
        .Add(&RenderSetting::waterRefTerr, "waterRefTerr")
        .Add(&RenderSetting::waterRefSkelMesh, "waterRefSkelMesh")
        .Add(&RenderSetting::waterRefStaticMesh, "waterRefStaticMesh")
        .Add(&RenderSetting::waterEdge, "waterEdge")
        .Add(&RenderSetting::terrain, "terrain")
        .Add(&RenderSetting::terrDeco, "terrDeco")
        .Add(&RenderSetting::terrLod, "terrLod")
        .Add(&RenderSetting::terrainBBox, "terrainBBox")
        .Add(&RenderSetting::actor, "actor")
        .Add(&RenderSetting::actorShowDist, "actorShowDist")
        .Add(&RenderSetting::tinyActorRadius, "tinyActorRadius")
        .Add(&RenderSetting::tinyShowDist, "tinyShowDist")
        .Add(&RenderSetting::actorBBox, "actorBBox")
        .Add(&RenderSetting::staticMesh, "staticMesh")
        .Add(&RenderSetting::skelMesh, "skelMesh")
        .Add(&RenderSetting::particle, "particle")
        .Add(&RenderSetting::antiportal, "antiportal")
        .Add(&RenderSetting::staticProj, "staticProj")
        .Add(&RenderSetting::imgSetting, "imgSetting")
        .Add(&RenderSetting::lodBias, "lodBias")
        .Add(&RenderSetting::vendorId, "vendorId")
        .Add(&RenderSetting::deviceId, "deviceId")
        .Add(&RenderSetting::borderSize, "borderSize")
        .Add(&RenderSetting::showBorder, "showBorder")
        .Add(&RenderSetting::presentInterval, "presentInterval")
        .Add(&RenderSetting::enableMultSamples, "enableMultSamples");
}

void DeclareAudioSetting(KStruct& type)
{
    KMemberList<AudioSetting>(type)
        .Add(&AudioSetting::currentProvider3d, "currentProvider3d")
        .Add(&AudioSetting::defaultProvider3d, "defaultProvider3d")
        .Add(&AudioSetting::devFreq, "devFreq")
        .Add(&AudioSetting::devBits, "devBits")
        .Add(&AudioSetting::devChannel, "devChannel")
        .Add(&AudioSetting::soundVolume, "soundVolume")
        .Add(&AudioSetting::sound3DVolume, "sound3DVolume")
        .Add(&AudioSetting::streamVolume, "streamVolume")
        .Add(&AudioSetting::voiceVolume, "voiceVolume")
        .Add(&AudioSetting::voiceChanNum, "voiceChanNum")
        .Add(&AudioSetting::isMute, "isMute");
}

} // namespace

// The last two arguments are the functions that construct and destroy a value in place; the first
// three types pass null for both. KPalletteTexture passes null for its Declare function instead,
// so none of its members are listed here.
K_IMPLEMENT_STRUCT(LightAndShadow, DeclareLightAndShadow, nullptr, nullptr)
K_IMPLEMENT_STRUCT(ImageSetting, DeclareImageSetting, nullptr, nullptr)
K_IMPLEMENT_STRUCT(RenderSetting, DeclareRenderSetting, nullptr, nullptr)
K_IMPLEMENT_STRUCT(AudioSetting, DeclareAudioSetting, ConstructInPlace<AudioSetting>, DestructInPlace<AudioSetting>)
K_IMPLEMENT_STRUCT(KPalletteTexture, nullptr, ConstructInPlace<KPalletteTexture>,
                   DestructInPlace<KPalletteTexture>)

bool GetPaletteColor(const KPalletteTexture& palette, int32_t column, int32_t row, uint8_t& red, uint8_t& green,
                     uint8_t& blue)
{
    // An empty palette gives false and leaves the three outputs untouched. With at least one pixel
    // the call succeeds for any column and row, because the index is clamped below.
    const int32_t count = palette.pixels.Count();
    if (count == 0)
        return false;
    // The product is taken in 64 bits, as a row of 70000 times a width of 70000 is 4.9 billion and
    // would overflow 32 bits. The column is not held to the width: with width 4, row 1 and column
    // 6 give index 10, which lies in row 2.
    int64_t index = int64_t(row) * palette.width + column;
    // With 16 pixels, an index of 20 becomes 15 and one of -3 becomes 0, so the cast back to 32
    // bits below can't lose anything.
    if (index > count - 1)
        index = count - 1;
    if (index < 0)
        index = 0;
    const uint32_t color = palette.pixels[int32_t(index)];
    // The casts keep the low eight bits after each shift: 0x00FF8040 gives red 255, green 128 and
    // blue 64. The top byte is ignored.
    red = uint8_t(color >> 16);
    green = uint8_t(color >> 8);
    blue = uint8_t(color);
    return true;
}
