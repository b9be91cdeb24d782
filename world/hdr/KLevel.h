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
#include "KResourceHandle.h"
#include "KStruct.h"
#include "KValueStructs.h"

#include <cstdint>

class ActorFilter;
class KActor;
class KGeom;
class KStaticMesh;
class KTerrainInfo;
class KTerrainSector;
class KTerrainTile;
class KTexture;
struct LineCheckResult;

// One object of the sky.
struct SkyUnit {
    KVector location;
    KVector scale;
    KRotator rotation;
    KGeom* suGeom;
};

// The lighting, fog and sky of one moment of the day. The sky actors are
// engine objects that CreateSkyActors makes and DestroySkyActors deletes;
// copies share them.
struct DayTimeInfo {
    DayTimeInfo() = default;
    DayTimeInfo(const DayTimeInfo& src) { Assign(src); }
    DayTimeInfo& operator=(const DayTimeInfo& src)
    {
        Assign(src);
        return *this;
    }

    // Every value, skyTex, the sky units and the actor pointers.
    void Assign(const DayTimeInfo& src);
    // from + (to - from) * t over the light, fog and sky values; rotators in
    // integers, truncated toward zero. scale, the references and the
    // arrays of the result are empty.
    static DayTimeInfo Lerp(const DayTimeInfo& from, const DayTimeInfo& to, float t);

    // An actor for the lens flare and one for every sky unit; none of them
    // is registered in the level's cells.
    void CreateSkyActors();
    // Deletes the sky units' actors; the lens flare's stays.
    void DestroySkyActors();
    void TickSkyActors(float dt);
    // The alpha of the sky actors that run particle systems.
    void SetSkyAlpha(float alpha);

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
    // Not a property: the actors made from skyUnitsDesc.
    KArray<KActor*> skyActors;
    KGeom* lensFlareGeom { nullptr };
    // Not a property.
    KActor* lensFlareActor { nullptr };
};
K_RELOCATABLE(DayTimeInfo);

// A ripple on the water: where it started and the seconds since.
struct WaterRipple {
    float x, y, z;
    float age;
};

// The seconds between two ripples of a wading player: eight of them, each
// kept three seconds, follow the player through the water.
constexpr float kDefaultRippleInterval = 0.4f;

// An area id with its colour.
struct CombineArea {
    int32_t areaID;
    KColor areaColor;
};

// Below this on every axis a move or a slope is no move.
constexpr float kNoMove = 0.0001f;

class KLevel : public KEngineSystem {
    K_CLASS(KLevel, KEngineSystem)
public:
    ~KLevel() override;

    /// \name Engine system
    // Builds the grid and registers the package's actors. False, with
    // nothing built, unless width and length are even and above 0 and
    // zoneSize is above 0.
    bool Init() override;
    // Removes the aside files of a world save that was stopped before its
    // renames (the level package's and its terrain tiles'); Init runs it.
    void RemoveLeftoverSaveFiles();
    bool Exit() override;
    // Exit's last step: every sector's terrain buffer on the render device
    // is freed for reuse.
    void ReleaseTileDeviceData();
    // Activates the sectors whose loads are done (cancelling far pending
    // ones), ticks every actor of the active sectors once, then the static
    // actors, then the day time, the sky actors and the lens flare.
    void Tick(float dt) override;
    // "spawn", "destroy", "dayUpdate" and "setDaySlice" are always handled;
    // anything else goes to KEngineSystem::Exec.
    bool Exec(const char* command) override;

    /// \name Streaming
    // Queues the loads of the sectors whose centres lie within
    // validateRadius of the viewer's sector and unloads the active sectors
    // that do not. With wait, returns once every pending load is active
    // (and the level has ticked once with 1.0).
    void UpdateStreaming(const KVector& location, bool wait);
    // Tick's first step: done loads become active; queued loads of sectors
    // beyond streamRadius + 10 are cancelled.
    void ActivateLoadedSectors();

    /// \name Day time
    // The clock-driven blend between the slices around curDayTime.
    void UpdateDayTime(float dt);
    // The blend from the previous area's slice to the slice of the area
    // under streamLocation, over dayTransitionTime.
    void UpdateDayTimeByArea(float dt);

    /// \name Grid
    // Sector (x, y) covers x * zoneSize .. (x + 1) * zoneSize; x runs from
    // -width/2 to width/2 - 1, y likewise with length. No range checks.
    KTerrainSector* GetSector(int32_t x, int32_t y) const;
    // The same, or null outside the grid.
    KTerrainSector* FindSector(int32_t x, int32_t y) const;
    // Floor of p / zoneSize in double precision, clamped to the grid.
    void GetSectorCoords(const KVector& p, int32_t* outX, int32_t* outY) const;
    KTerrainSector* GetSectorAt(const KVector& p) const;
    void GetSectorRange(const KVector& min, const KVector& max, int32_t* x0, int32_t* y0, int32_t* x1,
                        int32_t* y1) const;
    // Every sector under the box is active.
    bool IsRangeActive(const KBox& box) const;

    /// \name Areas
    // The id of the dayAreas entry whose colour the area map shows at (x, y);
    // 0 when none matches or there is no area texture.
    int32_t GetAreaAt(float x, float y) const;
    // areaMap from the file of areaTex.
    void LoadAreaMap();

    /// \name Actors
    // Into the cells of the sectors under the actor's box, or into
    // staticActors. With fitTest every one of those sectors must be active.
    // Attached actors are refused.
    bool RegisterActor(KActor* actor, bool fitTest);
    // Refused for attached actors and while a sector of the actor's cells is
    // not active.
    bool UnregisterActor(KActor* actor);
    // Registers a new actor, references its geometry, makes its instance and
    // runs PostLevelInit. A refused actor is deleted and null returned.
    KActor* AddActor(KActor* actor, bool noFitTest);
    // Null for a class that is not an actor's or a name already used.
    KActor* SpawnActor(KClass* cls, const char* name, const KVector& location, const KRotator& rotation,
                       bool outsidePackage, bool noFitTest);
    // A placement without a swept test; a refused one leaves the actor where
    // it was.
    bool PlaceActor(KActor* actor, const KVector& newLocation, const KRotator& newRotation);
    // Moves by delta, stopping 0.9 short of the first blocking hit.
    bool MoveActor(KActor* actor, const KVector& delta, const KRotator& newRotation, LineCheckResult* hits);
    // Moves up or down by dz, tested with a ray from the bottom of the box.
    bool MoveActorVertical(KActor* actor, float dz, LineCheckResult* hits);
    // packageSafe refuses package actors.
    bool DestroyActor(KActor* actor, bool packageSafe);
    // Destroys the attached actors, deepest first; always true.
    bool DestroyChildren(KActor* actor);

    /// \name Swept tests and spatial queries
    // A box of half size extent (zero: a ray) swept from start to end over
    // the active sectors only; unloaded terrain lets it pass.
    // Every actor under the sweep that the filter keeps (once each, hidden
    // and skipLineCheck actors left out) tests the sweep itself; true when
    // any reported a hit.
    bool LineCheckActors(const KVector& start, const KVector& end, const KVector& extent, KActor* ignore,
                         ActorFilter* filter, LineCheckResult* hits);
    // A ray adds TerrainHit records; a box sets the chosen hit directly when
    // it is earlier than hits->time.
    bool LineCheckTerrain(const KVector& start, const KVector& end, const KVector& extent, LineCheckResult* hits);
    // The terrain, then (unless terrainOnly) the actors.
    bool LineCheck(const KVector& start, const KVector& end, const KVector& extent, KActor* ignore,
                   ActorFilter* filter, LineCheckResult* hits, bool terrainOnly);
    // LineCheck, then the earliest blocking hit as the chosen one: a hit
    // after time 0.01, or an earlier one against a surface facing the
    // motion; actors before terrain at equal times. True whenever LineCheck
    // is, with time 1 when nothing blocks. A box keeps the terrain's and the
    // static meshes' direct hit as the first choice.
    bool LineCheckNearest(const KVector& start, const KVector& end, const KVector& extent, KActor* ignore,
                          ActorFilter* filter, LineCheckResult* hits, bool terrainOnly);
    // Empties out, then adds each actor (once) of the sectors under the
    // cube center +- radius whose location lies within radius plus its
    // bounding-sphere radius.
    void GetActorsInSphere(const KVector& center, float radius, KActor* ignore, ActorFilter* filter,
                           KArray<KActor*>* out);
    // Empties out, then adds the tiles of the active sectors whose bounds
    // meet the cube center +- halfSize.
    void GetSectorsNear(const KVector& center, float halfSize, KArray<KTerrainTile*>* out);
    // The lens flare's occlusion: flareDir -1 when a ray of 500 units from
    // location along direction is stopped, else 1.
    void TraceSun(const KVector& location, const KVector& direction);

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

    // Not properties: nothing below is stored in the package.
    // The device data of the sky dome.
    KResourceHandle skyResourceHandle;
    // Area-driven day time: the slices blended from and to (kNoSlice: none).
    static constexpr int32_t kNoSlice = 999;
    int32_t fromSlice { 0 };
    int32_t toSlice { 0 };
    float transitionLeft { 0 };
    // The current, blended day time that the renderer reads.
    DayTimeInfo dayTimeInfo;
    int32_t drawFromSlice { 0 };
    int32_t drawToSlice { 0 };
    KVector streamLocation {};
    // areaTex's uSize x vSize words.
    KArray<uint32_t> areaMap;
    float flareDir { 0 };
    float flareMax { 0 };
    float flareAlpha { 0 };
    // Grows by one every Tick; actors keep it in tickStamp.
    uint32_t frameCount { 0 };
    // The grid, owned: each is destroyed with the level.
    KArray<KTerrainSector*> sectors;
    KVector viewCenter {};
    float streamRadius { 0 };
    KArray<KTerrainSector*> activeSectors;
    // The sectors the last UpdateStreaming wanted loaded.
    KArray<KTerrainSector*> wantedSectors;
    KArray<KTerrainSector*> pendingSectors;
    KArray<KTerrainSector*> unloadSectors;
    KArray<KActor*> staticActors;
    KArray<KActor*> parkedActors;
    // The water ripples the game logic keeps; the water draw passes the
    // first eight. A new one starts no sooner than rippleInterval seconds
    // of engine time after the last.
    KArray<WaterRipple> ripples;
    float lastRippleTime { 0 };
    float rippleInterval { kDefaultRippleInterval };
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
