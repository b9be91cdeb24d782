#pragma once
// The struct types of the client's settings: the render settings with their
// light-and-shadow and image parts, the audio settings and the palettes.
// All of them are kept in "client.ini" through the client's properties,
// member by member, except the palettes, which declare nothing.

#include "KArray.h"
#include "KStruct.h"
#include "KString.h"

#include <cstdint>

class KTexture;

struct LightAndShadow {
    bool useVShadow { false };
    bool sunShadow { false };
    float sunShdRecvRadTerr { 0 };
    float sunShdRecvRadSActor { 0 };
    float sunShdRecvRadDActor { 0 };
    float shdCastRadSActor { 0 };
    float shdCastRadDActor { 0 };
    bool dynLight { false };
    bool dynLightShadow { false };
};

struct ImageSetting {
    bool enable { false };
    bool blackAndWhite { false };
    float middleGray { 0 };
    float bloomScale { 0 };
    float bloomThreshold { 0 };
    float motionBlur { 0 };
};

// What the renderer draws and how. Values marked "forced" are set by the
// client's start-up after "client.ini" is read, whatever the file says.
struct RenderSetting {
    LightAndShadow lightAndShadow;
    bool pStaticMesh { false };
    bool pSkelMesh { false };
    bool pTerrain { false };
    bool pWater { false };
    int32_t texLevel { 0 };
    bool fog { false };                 // forced true
    bool sky { false };                 // forced true
    bool water { false };               // forced true
    bool waterRef { false };
    bool waterRefSky { false };
    bool waterRefTerr { false };
    bool waterRefSkelMesh { false };
    bool waterRefStaticMesh { false };
    bool waterEdge { false };
    bool terrain { false };             // forced true
    bool terrDeco { false };
    bool terrLod { false };
    bool terrainBBox { false };         // forced false
    bool actor { false };
    float actorShowDist { 0 };
    float tinyActorRadius { 0 };
    float tinyShowDist { 0 };
    bool actorBBox { false };           // forced false
    bool staticMesh { false };          // forced true
    bool skelMesh { false };            // forced true
    bool particle { false };            // forced true
    bool antiportal { false };
    bool staticProj { false };
    ImageSetting imgSetting;
    float lodBias { 0 };
    int32_t vendorId { 0 };             // display adapter's vendor id
    int32_t deviceId { 0 };             // display adapter's device id
    int32_t borderSize { 0 };
    bool showBorder { false };
    bool presentInterval { false };     // forced false
    bool enableMultSamples { false };   // forced false

    // Not a property: set every frame from the drawing interface's shader
    // versions.
    bool shaderModel2 { false };
};

struct AudioSetting {
    KString currentProvider3d;          // 3D sound provider in use
    KString defaultProvider3d;          // 3D sound provider to fall back on
    int32_t devFreq { 0 };
    int32_t devBits { 0 };
    int32_t devChannel { 0 };
    float soundVolume { 0 };
    float sound3DVolume { 0 };
    float streamVolume { 0 };
    float voiceVolume { 0 };
    int32_t voiceChanNum { 0 };
    bool isMute { false };
};
K_RELOCATABLE(AudioSetting);

// A colour palette the interface picks colours from: a texture and its
// pixels, built by the render device. Declares no properties, so nothing of
// it is read from text.
struct KPalletteTexture {
    int32_t width { 0 };
    int32_t height { 0 };
    int32_t generatorIndex { 0 };
    KArray<uint32_t> pixels;
    KTexture* texture { nullptr };
    bool changed { false };
};
K_RELOCATABLE(KPalletteTexture);

// The colour bytes of cell (column, row): entry row x width + column, an
// index past the last entry taken as the last and one below 0 as 0, so a
// cell is never refused. False, with the outputs untouched, for a palette
// without colours.
bool GetPaletteColor(const KPalletteTexture& palette, int32_t column, int32_t row, uint8_t& red, uint8_t& green,
                     uint8_t& blue);

K_STRUCT_TYPE(LightAndShadow);
K_STRUCT_TYPE(ImageSetting);
K_STRUCT_TYPE(RenderSetting);
K_STRUCT_TYPE(AudioSetting);
K_STRUCT_TYPE(KPalletteTexture);
