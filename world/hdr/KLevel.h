#pragma once
// The level: the engine system that holds the grid of terrain sectors, the
// wind, physics and fly limits, the sky, fog and water settings and the
// day-time cycle, and refers to its terrain description (KTerrainInfo). It
// lives in its own package as the object KLEVEL. A new level has no sectors:
// width and length are 0 until its package or class file sets them.

#include "KArray.h"
#include "KEngineSystem.h"
#include "KEnumNames.h"
#include "KObject.h"
#include "KStruct.h"
#include "KValueStructs.h"

#include <cstdint>

class KGeom;
class KStaticMesh;
class KTerrainInfo;
class KTerrainSector;
class KTexture;

// One object of the sky.
struct SkyUnit {
    KVector location;
    KVector scale;
    KRotator rotation;
    KGeom* suGeom;
};

// The lighting, fog and sky of one moment of the day.
struct DayTimeInfo {
    float scale { 0 };
    KRotator sunSkyPos {};
    float skyExposure { 0 };
    float skyTurbidity { 0 };
    KColor fogColor {};
    float fogStart { 0 };
    float fogEnd { 0 };
    KColor ambientColor {};
    KRotator sunLightRot {};
    KColor sunLightColor {};
    KColor sunLightSpecColor {};
    KRotator auxLightRot {};
    KColor auxLightColor {};
    KTexture* skyTex { nullptr };
    KArray<SkyUnit> skyUnitsDesc;
    KGeom* lensFlareGeom { nullptr };

    // The sky objects made from skyUnitsDesc; not properties.
    KArray<KObject*> skyObjects;
    int32_t skyState { 0 };
};
K_RELOCATABLE(DayTimeInfo);

// An area id with its colour.
struct CombineArea {
    int32_t areaID;
    KColor areaColor;
};

class KLevel : public KEngineSystem {
    K_CLASS(KLevel, KEngineSystem)
public:
    ~KLevel() override;

    // Properties, in declaration order.
    int32_t width { 0 };                // sectors along x
    int32_t length { 0 };               // sectors along y
    float zoneSize { 0 };               // edge of one sector, world units
    KTerrainInfo* terrainInfo { nullptr };
    KTexture* terrBump { nullptr };
    float validateRadius { 0 };
    KArray<float> terrLodBias;
    float gravity { 0 };
    float minFloorZ { 0 };
    float stepUpHeight { 0 };
    float moveTestAdjust { 0 };
    KVector windDir {};
    float windSpeed { 0 };
    float windWavelenX { 0 };
    float windWavelenY { 0 };
    float windSwingX { 0 };
    float windSwingY { 0 };
    float maxflyHeight { 0 };
    float minflyHeight { 0 };
    float lightBright { 0 };
    bool enableDayUpdate { false };
    bool dayUpdateByLoc { false };
    int32_t skyRings { 0 };
    int32_t skySegments { 0 };
    float dayTransitionTime { 0 };
    float curDayTime { 0 };
    float dayTimePeriod { 0 };
    DayTimeInfo curDayTimeInfo;
    KArray<DayTimeInfo> daySlice;
    KArray<CombineArea> dayAreas;
    KTexture* skyTexture { nullptr };
    KTexture* skyTextureDest { nullptr };
    float skyTexWeight { 0 };
    float fogSpeed { 0 };
    KColor fogColSpeed {};
    KTexture* areaTex { nullptr };
    float waterFogStart { 0 };
    float waterFogEnd { 0 };
    KColor waterFogColor {};
    KTexture* waterBump { nullptr };
    KTexture* waterEdge { nullptr };
    float waterTrans { 0 };
    KColor waterAmbientColor {};
    KRotator waterSunLightRot {};
    KColor waterSunLightColor {};
    KColor waterSunLightSpecColor {};
    KRotator waterAuxLightRot {};
    KColor waterAuxLightColor {};
    float decoRadius { 0 };
    bool decoPhysics { false };
    float waveSpawnTime { 0 };
    KTexture* woldMoveMap { nullptr };

    // The grid of terrain sectors, owned: each is destroyed with the level.
    KArray<KTerrainSector*> sectors;
    // The day time being blended towards; not a property.
    DayTimeInfo targetDayTimeInfo;
};

// One texture layer of the terrain.
struct TerrainLayer {
    KTexture* texture;
    KColor selLight;
    KVector2 scale;
    KVector2 pan;
    KRotator rotation;
    float specular;
    float specularShine;
    float bumpScale;
    ETerrainLayerType type;
};

// A mesh scattered over the terrain.
struct TerrainUpperLayer {
    KStaticMesh* staticMesh;
    bool enablePhysics;
};

// The terrain description of a level. A new one has no layers.
class KTerrainInfo : public KObject {
    K_CLASS(KTerrainInfo, KObject)
public:
    KArray<TerrainLayer> layers;
    KArray<TerrainUpperLayer> upperLayers;
    int32_t tileNum { 0 };
};

K_STRUCT_TYPE(SkyUnit);
K_STRUCT_TYPE(DayTimeInfo);
K_STRUCT_TYPE(CombineArea);
K_STRUCT_TYPE(TerrainLayer);
K_STRUCT_TYPE(TerrainUpperLayer);
