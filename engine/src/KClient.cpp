#include "KClient.h"

#include "KAudioDevice.h"
#include "KRenderDevice.h"
#include "KTexture.h"

#include "KObjectManager.h"

namespace {

void DeclareClient(KStruct& type)
{
    KMemberList<KClient>(type)
        .Add(&KClient::fonts, "fonts")
        .Add(&KClient::ftFonts, "ftFonts")
        .Add(&KClient::boxPallette, "boxPallette")
        .Add(&KClient::vPallette, "vPallette")
        .Add(&KClient::hPallette, "hPallette")
        .Add(&KClient::rendWire, "rendWire")
        .Add(&KClient::rendRadar, "rendRadar")
        .Add(&KClient::rendSetting, "rendSetting")
        .Add(&KClient::audSetting, "audSetting")
        .Add(&KClient::isFullScr, "isFullScr")
        .Add(&KClient::isFullWindows, "isFullWindows")
        .Add(&KClient::newWinWidth, "newWinWidth")
        .Add(&KClient::newWinHeight, "newWinHeight")
        .Add(&KClient::winWidth, "winWidth")
        .Add(&KClient::winHeight, "winHeight")
        .Add(&KClient::fsWidth, "fsWidth")
        .Add(&KClient::fsHeight, "fsHeight")
        .Add(&KClient::zMin, "zMin")
        .Add(&KClient::zMax, "zMax")
        .Add(&KClient::orthoZoom, "orthoZoom")
        .Add(&KClient::fov, "fov")
        .Add(&KClient::camProjType, "camProjType", CPT_Names)
        .Add(&KClient::renDevCls, "renDevCls", &KRenderDevice::StaticClass)
        .Add(&KClient::audDevCls, "audDevCls", &KAudioDevice::StaticClass)
        .Add(&KClient::minVolumeZPath, "minVolumeZPath")
        .Add(&KClient::drawZPath, "drawZPath")
        .Add(&KClient::hidePlayers, "hidePlayers")
        .Add(&KClient::useActorLOD, "useActorLOD")
        .Add(&KClient::farActorLODRadius, "farActorLODRadius")
        .Add(&KClient::nearActorLODRadius, "nearActorLODRadius")
        .Add(&KClient::fastestTickTime, "fastestTickTime")
        .Add(&KClient::hideActorTickTime, "hideActorTickTime")
        .Add(&KClient::useChinese, "useChinese")
        .Add(&KClient::canvasUIDrawPrimitive, "canvasUIDrawPrimitive")
        .Add(&KClient::hideUIDraw, "hideUIDraw")
        .Add(&KClient::camMaxDist, "camMaxDist")
        .Add(&KClient::camMediumDist, "camMediumDist")
        .Add(&KClient::camMinDist, "camMinDist")
        .Add(&KClient::curCamDist, "curCamDist")
        .Add(&KClient::isRunYY, "isRunYY")
        .Add(&KClient::isJoinYYTeam, "isJoinYYTeam")
        .Add(&KClient::isShowPip, "isShowPip")
        .Add(&KClient::isUseQqPwd, "isUseQqPwd");
}

} // namespace

K_IMPLEMENT_CLASS(KClient, "Zenthor", DeclareClient)

void KClient::LoadFont(const char* fontFile, int32_t height, int32_t borderWidth)
{
    // Asked for its effect on the device only; the interface is not needed.
    if (renderDevice)
        (void)renderDevice->GetRenderInterface();
    KFont* font = fonts.InsertOne(fonts.Count());
    font->height = height;
    font->chnFontFile = fontFile ? fontFile : "";
    font->borderWidth = borderWidth;
}

namespace {

KTexture* MakeFontTexture()
{
    return Cast<KTexture>(CreateObject(&KTexture::StaticClass(), nullptr, nullptr, nullptr));
}

void DeleteFontTexture(KTexture*& texture)
{
    DeleteObject(texture, ClearReferences::No, RemoveFromPackage::Yes);
    texture = nullptr;
}

} // namespace

void KClient::MakeFontTextures()
{
    for (KFont& font : fonts)
        font.texture = MakeFontTexture();
    for (KFTFont& font : ftFonts)
        font.texture = MakeFontTexture();
}

void KClient::FreeFonts()
{
    for (KFont& font : fonts) {
        if (!font.texture)
            continue;
        DeleteFontTexture(font.texture);
        // The storage stays for the next device.
        font.glyphRecords.Empty();
        font.glyphCodes.Empty();
        font.glyphStamps.Empty();
        font.glyphMap.Clear();
    }
    for (KFTFont& font : ftFonts) {
        if (!font.texture)
            continue;
        DeleteFontTexture(font.texture);
        font.wideMap.Clear();
        font.lastUseMap.Clear();
        font.byteMap.Clear();
        font.indexMap.Clear();
    }
    fonts.Empty();
    ftFonts.Empty();
}
