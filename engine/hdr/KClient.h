#pragma once
// KClient: the engine system that owns what the player sees and touches: the
// render and audio devices, the font entries, the interactions (the console
// first), the display size and mode, the cursor, the key-down table and the
// camera view of the frame. The engine makes it as KCLIENT; the window client
// derives from it.
//
// Its 43 properties are the keys of "client.ini", in declaration order. A
// client with neither a class file nor "client.ini" has no device classes,
// so no device is made.

#include "KArray.h"
#include "KClientSettings.h"
#include "KEngineSystem.h"
#include "KEnumNames.h"
#include "KFont.h"
#include "KMatrix.h"
#include "KValueStructs.h"

#include <cstdint>

class KAudioDevice;
class KInteraction;
class KRenderDevice;
class KTexture;

// One flag per key code 0 to 254.
constexpr int32_t kKeyDownCount = 255;

class KClient : public KEngineSystem {
    K_CLASS(KClient, KEngineSystem)
public:
    /// \name View size
    // (fsWidth, fsHeight) in full screen, else (winWidth, winHeight).
    int32_t GetViewWidth() const { return isFullScr ? fsWidth : winWidth; }
    int32_t GetViewHeight() const { return isFullScr ? fsHeight : winHeight; }
    // The size asked for next: (fsWidth, fsHeight) in full screen, else
    // (newWinWidth, newWinHeight).
    int32_t GetNewViewWidth() const { return isFullScr ? fsWidth : newWinWidth; }
    int32_t GetNewViewHeight() const { return isFullScr ? fsHeight : newWinHeight; }

    /// \name Window
    // The base keeps the title; the window client also shows it.
    virtual void SetWindowTitle(const char* title) { windowTitle = title; }

    /// \name Cursor and input method
    KPoint GetCursorPos() const { return cursorPos; }
    bool IsImeOpen() const { return imeOpen; }

    /// \name Fonts
    // Appends a fonts entry for the file with the height and border width,
    // every other member as in a new entry.
    virtual void LoadFont(const char* fontFile, int32_t height, int32_t borderWidth);
    // At Init: every entry of both lists gets a new unnamed texture.
    void MakeFontTextures();
    // At Exit: the entries' textures are deleted (references to them are
    // left alone), their glyph caches cleared, and both lists emptied.
    void FreeFonts();

    // Properties, in declaration order.
    KArray<KFont> fonts;
    KArray<KFTFont> ftFonts;
    KPalletteTexture boxPallette;
    KPalletteTexture vPallette;
    KPalletteTexture hPallette;
    bool rendWire { false };
    bool rendRadar { false };
    RenderSetting rendSetting;
    AudioSetting audSetting;
    bool isFullScr { false };
    bool isFullWindows { false };
    int32_t newWinWidth { 0 };
    int32_t newWinHeight { 0 };
    int32_t winWidth { 0 };
    int32_t winHeight { 0 };
    int32_t fsWidth { 0 };
    int32_t fsHeight { 0 };
    float zMin { 0 };
    float zMax { 0 };
    float orthoZoom { 0 };
    float fov { 0 };
    ECameraProjectionType camProjType { CPT_Perspective };
    KClass* renDevCls { nullptr };
    KClass* audDevCls { nullptr };
    float minVolumeZPath { 0 };
    bool drawZPath { false };
    bool hidePlayers { false };
    bool useActorLOD { false };
    float farActorLODRadius { 0 };
    float nearActorLODRadius { 0 };
    float fastestTickTime { 0 };
    float hideActorTickTime { 0 };
    bool useChinese { false };
    bool canvasUIDrawPrimitive { false };
    bool hideUIDraw { false };
    float camMaxDist { 0 };
    float camMediumDist { 0 };
    float camMinDist { 0 };
    float curCamDist { 0 };
    bool isRunYY { false };
    bool isJoinYYTeam { false };
    int32_t isShowPip { 0 };
    bool isUseQqPwd { false };

    // Verification pictures the interface scripts fill.
    KTexture* validateTex { nullptr };
    KTexture* pwdValidateTex { nullptr };
    // Stays (0, 0, 0, 0).
    KColor paletteBaseColor {};
    // Applied to the palettes at the end of the next frame.
    KColor paletteRequestColor {};

    // The devices, owned by the object manager: KRENDEV and KAUDDEV.
    KRenderDevice* renderDevice { nullptr };
    KAudioDevice* audioDevice { nullptr };
    // Offered each input event in this order; the console first.
    KArray<KInteraction*> interactions;
    // In view pixels.
    KPoint cursorPos {};
    bool keyDown[kKeyDownCount] {};
    // View pixels to clip space, and back.
    KMatrix screenMatrix {};
    KMatrix screenMatrixInverse {};
    // Frames drawn since the device was last set up.
    int32_t drawnFrames { 0 };
    bool imeOpen { false };
    // Seconds the main loop sleeps after each pass when above 0.
    float frameSleep { 0 };
    // The text SetWindowTitle was last given.
    KString windowTitle;
};
