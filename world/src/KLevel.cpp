#include "KLevel.h"

#include "KGeom.h"
#include "KTerrainSector.h"
#include "KTexture.h"

namespace {

void DeclareSkyUnit(KStruct& type)
{
    KMemberList<SkyUnit>(type)
        .Add(&SkyUnit::location, "location")
        .Add(&SkyUnit::scale, "scale")
        .Add(&SkyUnit::rotation, "rotation")
        .Add(&SkyUnit::suGeom, "suGeom");
}

void DeclareDayTimeInfo(KStruct& type)
{
    KMemberList<DayTimeInfo>(type)
        .Add(&DayTimeInfo::scale, "scale")
        .Add(&DayTimeInfo::sunSkyPos, "sunSkyPos")
        .Add(&DayTimeInfo::skyExposure, "skyExposure")
        .Add(&DayTimeInfo::skyTurbidity, "skyTurbidity")
        .Add(&DayTimeInfo::fogColor, "fogColor")
        .Add(&DayTimeInfo::fogStart, "fogStart")
        .Add(&DayTimeInfo::fogEnd, "fogEnd")
        .Add(&DayTimeInfo::ambientColor, "ambientColor")
        .Add(&DayTimeInfo::sunLightRot, "sunLightRot")
        .Add(&DayTimeInfo::sunLightColor, "sunLightColor")
        .Add(&DayTimeInfo::sunLightSpecColor, "sunLightSpecColor")
        .Add(&DayTimeInfo::auxLightRot, "auxLightRot")
        .Add(&DayTimeInfo::auxLightColor, "auxLightColor")
        .Add(&DayTimeInfo::skyTex, "skyTex")
        .Add(&DayTimeInfo::skyUnitsDesc, "skyUnitsDesc")
        .Add(&DayTimeInfo::lensFlareGeom, "lensFlareGeom");
}

void DeclareCombineArea(KStruct& type)
{
    KMemberList<CombineArea>(type).Add(&CombineArea::areaID, "areaID").Add(&CombineArea::areaColor, "areaColor");
}

void DeclareTerrainLayer(KStruct& type)
{
    KMemberList<TerrainLayer>(type)
        .Add(&TerrainLayer::texture, "texture")
        .Add(&TerrainLayer::selLight, "selLight")
        .Add(&TerrainLayer::scale, "scale")
        .Add(&TerrainLayer::pan, "pan")
        .Add(&TerrainLayer::rotation, "rotation")
        .Add(&TerrainLayer::specular, "specular")
        .Add(&TerrainLayer::specularShine, "specularShine")
        .Add(&TerrainLayer::bumpScale, "bumpScale")
        .Add(&TerrainLayer::type, "type", TLT_Names);
}

void DeclareTerrainUpperLayer(KStruct& type)
{
    KMemberList<TerrainUpperLayer>(type)
        .Add(&TerrainUpperLayer::staticMesh, "staticMesh")
        .Add(&TerrainUpperLayer::enablePhysics, "enablePhysics");
}

void DeclareTerrainInfo(KStruct& type)
{
    KMemberList<KTerrainInfo>(type)
        .Add(&KTerrainInfo::layers, "layers")
        .Add(&KTerrainInfo::upperLayers, "upperLayers")
        .Add(&KTerrainInfo::tileNum, "tileNum");
}

void DeclareLevel(KStruct& type)
{
    KMemberList<KLevel>(type)
        .Add(&KLevel::width, "width")
        .Add(&KLevel::length, "length")
        .Add(&KLevel::zoneSize, "zoneSize")
        .Add(&KLevel::terrainInfo, "terrainInfo")
        .Add(&KLevel::terrBump, "terrBump")
        .Add(&KLevel::validateRadius, "validateRadius")
        .Add(&KLevel::terrLodBias, "terrLodBias")
        .Add(&KLevel::gravity, "gravity")
        .Add(&KLevel::minFloorZ, "minFloorZ")
        .Add(&KLevel::stepUpHeight, "stepUpHeight")
        .Add(&KLevel::moveTestAdjust, "moveTestAdjust")
        .Add(&KLevel::windDir, "windDir")
        .Add(&KLevel::windSpeed, "windSpeed")
        .Add(&KLevel::windWavelenX, "windWavelenX")
        .Add(&KLevel::windWavelenY, "windWavelenY")
        .Add(&KLevel::windSwingX, "windSwingX")
        .Add(&KLevel::windSwingY, "windSwingY")
        .Add(&KLevel::maxflyHeight, "maxflyHeight")
        .Add(&KLevel::minflyHeight, "minflyHeight")
        .Add(&KLevel::lightBright, "lightBright")
        .Add(&KLevel::enableDayUpdate, "enableDayUpdate")
        .Add(&KLevel::dayUpdateByLoc, "dayUpdateByLoc")
        .Add(&KLevel::skyRings, "skyRings")
        .Add(&KLevel::skySegments, "skySegments")
        .Add(&KLevel::dayTransitionTime, "dayTransitionTime")
        .Add(&KLevel::curDayTime, "curDayTime")
        .Add(&KLevel::dayTimePeriod, "dayTimePeriod")
        .Add(&KLevel::curDayTimeInfo, "curDayTimeInfo")
        .Add(&KLevel::daySlice, "daySlice")
        .Add(&KLevel::dayAreas, "dayAreas")
        .Add(&KLevel::skyTexture, "skyTexture")
        .Add(&KLevel::skyTextureDest, "skyTextureDest")
        .Add(&KLevel::skyTexWeight, "skyTexWeight")
        .Add(&KLevel::fogSpeed, "fogSpeed")
        .Add(&KLevel::fogColSpeed, "fogColSpeed")
        .Add(&KLevel::areaTex, "areaTex")
        .Add(&KLevel::waterFogStart, "waterFogStart")
        .Add(&KLevel::waterFogEnd, "waterFogEnd")
        .Add(&KLevel::waterFogColor, "waterFogColor")
        .Add(&KLevel::waterBump, "waterBump")
        .Add(&KLevel::waterEdge, "waterEdge")
        .Add(&KLevel::waterTrans, "waterTrans")
        .Add(&KLevel::waterAmbientColor, "waterAmbientColor")
        .Add(&KLevel::waterSunLightRot, "waterSunLightRot")
        .Add(&KLevel::waterSunLightColor, "waterSunLightColor")
        .Add(&KLevel::waterSunLightSpecColor, "waterSunLightSpecColor")
        .Add(&KLevel::waterAuxLightRot, "waterAuxLightRot")
        .Add(&KLevel::waterAuxLightColor, "waterAuxLightColor")
        .Add(&KLevel::decoRadius, "decoRadius")
        .Add(&KLevel::decoPhysics, "decoPhysics")
        .Add(&KLevel::waveSpawnTime, "waveSpawnTime")
        .Add(&KLevel::woldMoveMap, "woldMoveMap");
}

} // namespace

K_IMPLEMENT_STRUCT(SkyUnit, DeclareSkyUnit, nullptr, nullptr)
K_IMPLEMENT_STRUCT(DayTimeInfo, DeclareDayTimeInfo, ConstructInPlace<DayTimeInfo>, DestructInPlace<DayTimeInfo>)
K_IMPLEMENT_STRUCT(CombineArea, DeclareCombineArea, nullptr, nullptr)
K_IMPLEMENT_STRUCT(TerrainLayer, DeclareTerrainLayer, nullptr, nullptr)
K_IMPLEMENT_STRUCT(TerrainUpperLayer, DeclareTerrainUpperLayer, nullptr, nullptr)
K_IMPLEMENT_CLASS(KTerrainInfo, "Zenthor", DeclareTerrainInfo)
K_IMPLEMENT_CLASS(KLevel, "Zenthor", DeclareLevel)

KLevel::~KLevel()
{
    for (KTerrainSector* sector : sectors)
        delete sector;
}
