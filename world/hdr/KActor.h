#pragma once
// Actors: everything placed in a level, with a location, rotation and scale,
// a geometry with its skins, light and shadow settings and an ambient sound.
// KAntiPortal is an occluder, KFogVolume a volume of local fog. A new actor
// has no geometry, no skins, a zero scale and transparency 0 unless its class
// file sets them; its names are "none".

#include "KArray.h"
#include "KMatrix.h"
#include "KName.h"
#include "KObject.h"
#include "KValueStructs.h"

#include <cstdint>

class KGeom;
class KGeomInstance;
class KLevel;
class KMaterial;
class KSound;

class KActor : public KObject {
    K_CLASS(KActor, KObject)
public:
    KActor();

    /// \name Operations the actor's geometry instance calls back
    // An animation on the channel reached its last frame; the plain actor
    // does nothing with it.
    virtual void UpdateChannelWeights(int32_t channel) { }
    // Plays sound as a 3D sound at the actor through the client's audio
    // device; nothing when there is no client or no device.
    virtual void PlaySound(KSound* sound, float maxDist, float minDist, bool loop);
    virtual void StopSounds();

    // Properties, in declaration order.
    bool isSkipLvlTick { false };
    KVector location {};
    KRotator rotation {};
    KVector scale {};
    bool isBlock { false };
    bool useBCylinder { false };
    float bcHeight { 0 };
    float bcRadius { 0 };
    float childScale { 0 };
    float curScale { 0 };
    bool scaleDir { false };
    bool isSkipLvlRender { false };     // the scene renderer skips the actor
    bool waterReflect { false };        // drawn in the water reflection
    float transparency { 0 };           // skipped by the renderer at 1 or more
    int32_t sectionId { 0 };
    KName sectionName;
    KName defaultAnim;
    KArray<KMaterial*> skins;
    KGeom* geom { nullptr };
    bool castShadow { false };
    bool isNetUnit { false };
    bool isCPUShadow { false };
    bool unlight { false };
    bool recieveLight { false };
    KColor glow {};
    KColor lightColor {};
    KColor lightSpecColor {};
    float lightRadius { 0 };
    bool lightTerrain { false };
    bool lightDynActors { false };
    bool includeLightActors { false };
    KArray<KActor*> lightActors;
    KSound* ambientSound { nullptr };
    float ambientMinDist { 0 };
    float ambientMaxDist { 0 };
    KRotator selfRotSpeed {};
    bool _isHide { false };
    bool isEffect { false };
    bool isEffectCreate { false };

    // Not properties: the attachment, the runtime instance and the links
    // the level keeps.
    KVector attachLocation {};
    KRotator attachRotation {};
    KName attachBone;
    KGeomInstance* geomInstance { nullptr };
    KArray<KActor*> effectActors;
    KLevel* level { nullptr };
    KActor* parent { nullptr };
    KArray<KActor*> children;
    KArray<int32_t> sectorCells;
    KMatrix worldMatrix {};
    KSphere boundSphere {};
    // The tiny box around the origin until the actor is placed.
    KBox boundBox;
};

// An occluder.
class KAntiPortal : public KActor {
    K_CLASS(KAntiPortal, KActor)
public:
    bool fix { false };
};

// A volume of local fog.
class KFogVolume : public KActor {
    K_CLASS(KFogVolume, KActor)
public:
    float speed { 0 };
    KColor cspeed {};
    float radius { 0 };
    float height { 0 };
    float fogStart { 0 };
    float fogEnd { 0 };
    KColor fogColor {};
};
