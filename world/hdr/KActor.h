#pragma once
// Actors: everything placed in a level, with a location, rotation and scale,
// a geometry with its skins and its per-actor instance, a collision
// cylinder, light and shadow settings, an ambient sound and an attachment
// tree (an actor may follow a parent actor, or a bone of the parent's
// skeletal mesh). KAntiPortal is an occluder, KFogVolume a volume of local
// fog. A new actor has no geometry, no skins, a zero scale and transparency
// 0 unless its class file sets them; its names are "none".
//
// The actor owns its geometry instance and one reference on its geometry;
// it does not own its children or its effect actors, which the level
// destroys. Main thread only, except cellRefCount (see cellRefBusy).

#include "KArray.h"
#include "KMatrix.h"
#include "KName.h"
#include "KObject.h"
#include "KValueStructs.h"

#include <atomic>
#include <cstdint>

class KGeom;
class KGeomInstance;
class KLevel;
class KMaterial;
class KPawn;
class KSkelMeshInstance;
class KSound;
class KTerrainSector;
struct BandingTail;
struct LineCheckResult;

// A colour channel as the device takes it: times 255, truncated toward zero
// and clamped to 0..255.
inline int32_t ColorChannelByte(float channel)
{
    const float scaled = channel * 255.0f;
    if (!(scaled > 0))
        return 0;
    return scaled >= 255.0f ? 255 : int32_t(scaled);
}

// One sector cell that holds an actor.
struct SectorCell {
    KTerrainSector* sector;
    int32_t index;
};

class KActor : public KObject {
    K_CLASS(KActor, KObject)
public:
    KActor();
    ~KActor() override;

    // A property set from text: the placement and geometry before it are
    // kept in one snapshot shared by all actors, so an edit runs both steps
    // on the same actor with no other actor's edit in between.
    void BeginPropertyChange() override { PreEditChange(); }
    void EndPropertyChange() override { PostEditChange(); }

    /// \name Virtual operations, in order
    virtual void PreEditChange();
    // Re-places the actor with the edited location and rotation (the old
    // placement stays when the level refuses), applies an edited geometry,
    // the part, the default animation and the ambient sound. Nothing for an
    // actor outside a level.
    virtual void PostEditChange();
    // Once after the level has loaded the actor: grows a particle system's
    // box by its emit points and derives the cylinder from the geometry box.
    virtual void PostLevelInit();
    // The actor leaves the level.
    virtual void Exit() { }
    // Self-rotation, BandingTail effects, the instance (unless hidden), then
    // the children.
    virtual void Tick(float dt);
    // An animation on the channel reached its last frame; the plain actor
    // does nothing with it.
    virtual void UpdateChannelWeights(int32_t channel) { }
    // A box of half size extent swept from start to end against the actor:
    // the geometry's own test where it has collision and the cylinder is not
    // in use, the cylinder otherwise. Hits are appended to hits->actorHits.
    virtual bool LineCheck(const KVector& start, const KVector& end, const KVector& extent, LineCheckResult* hits);
    virtual bool IsTranslucent();
    // The light colour (or else its specular colour) has a channel of at
    // least 1/255 and lightRadius is above 0.
    virtual bool HasLight();
    // The box and sphere of the actor's light.
    virtual KBox* GetBoundingBox(KBox* out);
    virtual KSphere* GetLightSphere(KSphere* out);
    // worldMatrix, invMatrix, boundBox and boundSphere from the placement.
    virtual void UpdateTransform();
    // Plays sound as a 3D sound at the actor through the client's audio
    // device; nothing when there is no client or no device.
    virtual void PlaySound(KSound* sound, float maxDist, float minDist, bool loop);
    virtual void StopSounds();

    /// \name Geometry
    // For actors outside a level (model previews): no sound, no effects.
    void SetGeom(KGeom* newGeom);
    // The full change in a level. Setting the instance's own geometry again
    // does nothing unless force. A geometry whose file is lost is replaced
    // by "system.defSM"; false with geom null when that is missing or lost
    // too, or when the level refuses the actor.
    bool SetGeomInLevel(KGeom* newGeom, bool force);
    // Drops the reference on geom (which stays set) and destroys the instance:
    // the level's part when the actor leaves it.
    void ReleaseGeom();
    // Spawns, attaches and sets up the effect actor of one entry.
    void CreateBandTailEffect(BandingTail& entry);

    /// \name Attachment
    // Attaches to newParent, moves to it, or with null detaches (the actor
    // is registered again). False for package actors, parked actors and
    // refused registrations; the attachment then stays.
    bool AttachTo(KActor* newParent);
    // Places one attached child from this actor.
    void UpdateChild(KActor* child);
    // Every sector of sectorCells is active; true for an actor in no cell.
    bool AreCellsLoaded() const;

    /// \name Animation and parts: forwarded to the skeletal-mesh instance
    // Without one they do nothing and answer false or 0.
    void PlayAnim(KName name, int32_t loops, float rate, float blendTime, int32_t channel, bool noRestart,
                  bool reverse);
    void StopAnim(KName anim, int32_t channel);
    bool SetAnimChannelWeight(int32_t channel, float weight);
    float GetAnimChannelWeight(int32_t channel);
    bool SetAnimChannelBone(int32_t channel, KName bone);
    bool SetAnimChannelStopBone(int32_t channel, KName bone);
    bool SetBoneControl(KName bone, const KRotator& turn, bool turnEnabled, bool absolute);
    bool GetBoneMatrixByName(KName bone, KMatrix* out);
    bool SetMeshPart(int32_t slot, KName part);
    // Nothing for a slot at or past the number of slots.
    void SetPartVisible(int32_t slot, bool visible);
    // Whether the skeletal geometry has the animation; needs no instance.
    bool HasAnim(KName anim);
    // Whether the instance's mesh has an animation of that name, byte for
    // byte; the channels are not looked at.
    bool IsAnimPlaying(const char* text);
    // The instance as a skeletal-mesh instance, or null.
    KSkelMeshInstance* SkelInstance() const;

    // Properties, in declaration order.
    bool isSkipLvlTick { false };
    KVector location {};
    KRotator rotation {};
    KVector scale {};
    bool isBlock { false };
    bool useBCylinder { false };
    float bcHeight { 0 };               // half height before scale
    float bcRadius { 0 };
    float childScale { 0 };             // scale of attached children without a carrier
    float curScale { 0 };
    bool scaleDir { false };
    bool isSkipLvlRender { false };     // the scene renderer skips the actor
    bool waterReflect { false };        // drawn in the water reflection
    float transparency { 0 };           // above 0.00001 the actor is translucent
    int32_t sectionId { 0 };
    KName sectionName;
    KName defaultAnim;
    KArray<KMaterial*> skins;           // when empty the geometry's skins apply
    KGeom* geom { nullptr };
    bool castShadow { false };
    bool isNetUnit { false };
    bool isCPUShadow { false };
    bool unlight { false };
    bool recieveLight { false };
    KColor glow {};
    KColor lightColor {};
    KColor lightSpecColor {};
    float lightRadius { 0 };            // 0 or less: no light
    bool lightTerrain { false };
    bool lightDynActors { false };
    bool includeLightActors { false };
    KArray<KActor*> lightActors;
    KSound* ambientSound { nullptr };
    float ambientMinDist { 0 };
    float ambientMaxDist { 0 };
    KRotator selfRotSpeed {};           // added every tick, whatever the frame time
    bool _isHide { false };             // the instance is not updated
    bool isEffect { false };
    bool isEffectCreate { false };      // the BandingTail effects of geom exist

    // Not properties: nothing below is stored in a package.
    // The level keeps the actor in its static list instead of sector cells.
    uint8_t isStatic { 0 };
    // Offset and rotation relative to the parent or its bone.
    KVector attachLocation {};
    KRotator attachRotation {};
    // The parent's bone the actor follows; "none" follows the parent itself.
    KName attachBone;
    // 0: at the bone; otherwise 1 - fraction of the way from the parent bone
    // to attachBone.
    float attachBoneFraction { 0 };
    // On a parent: children whose bone is missing follow its root bone.
    uint8_t rootAttachFallback { 0 };
    KGeomInstance* geomInstance { nullptr };
    KArray<KActor*> effectActors;
    KLevel* level { nullptr };
    uint32_t tickStamp { 0 };
    uint32_t queryStamp { 0 };
    uint32_t renderStamp { 0 };
    uint8_t renderedThisFrame { 0 };
    uint8_t ambientPlaying { 0 };
    // The level's swept tests and queries skip the actor.
    uint8_t skipLineCheck { 0 };
    // A dynamic actor parked when its sector was unloaded.
    uint8_t isUnloaded { 0 };
    // Guards cellRefCount, which the sector loader changes on the worker.
    std::atomic<uint8_t> cellRefBusy { 0 };
    // Package actors: the number of sector cells that hold the actor.
    int32_t cellRefCount { 0 };
    KMatrix worldMatrix {};
    KMatrix invMatrix {};
    KSphere boundSphere {};
    KArray<SectorCell> sectorCells;
    KActor* parent { nullptr };
    KArray<KActor*> children;
    // The tiny box around the origin until the actor is placed.
    KBox boundBox;
    // KLevel::MoveActor moves the actor without a swept test.
    uint8_t noCollision { 0 };
    // Set by the game while a mount carries the actor; a child with a
    // carrier keeps its own scale.
    KPawn* carrier { nullptr };

private:
    // Runs the BandingTail effect creation of a mesh geometry once.
    void CreateTailEffects();
    // The cylinder from the geometry box (full extents, not halves).
    void CylinderFromGeomBox();
    // Destroys the instance, if any.
    void DropInstance();
};

// An occluder: a flat quad in the level. Whatever lies wholly behind it, as
// seen from the eye, is not drawn (the scene renderer asks for its planes).
class KAntiPortal : public KActor {
    K_CLASS(KAntiPortal, KActor)
public:
    // The actor's matrices, the corners, the plane and the bounds from the
    // corners (not from geometry).
    void UpdateTransform() override;
    // The whole line through start and end (not only the segment) against
    // the quad; extent is ignored. A hit appends one record with a time
    // that may exceed 1.
    bool LineCheck(const KVector& start, const KVector& end, const KVector& extent, LineCheckResult* hits) override;
    // The four edge planes through the eye and the quad's own plane, facing
    // so that a point is occluded when it is behind all five.
    KArray<KPlane> BuildOcclusionPlanes(const KVector& eye) const;

    // Property.
    bool fix { false };                 // the quad is the unit square of the actor's space
    // The quad in world space, from the last UpdateTransform.
    KVector corners[4] {};
    // The quad in the actor's space when fix is off; set by the editor.
    KVector localCorners[4] {};
    // The plane of corners 0, 1 and 2.
    KPlane plane {};
};

// An upright cylinder of fog settings centred on the location: while the
// eye is inside it the renderer blends the fog toward these values.
class KFogVolume : public KActor {
    K_CLASS(KFogVolume, KActor)
public:
    // The actor's matrices, a box of +-1 across and the height tall, and
    // the actor made a cylinder without geometry.
    void UpdateTransform() override;

    float speed { 0 };                  // of fog start and end toward these values
    KColor cspeed {};                   // of the colour channels (r, g, b)
    float height { 0 };
    float radius { 0 };
    float fogStart { 0 };
    float fogEnd { 0 };
    KColor fogColor {};
};

class KTexture;

// Projects a texture onto the terrain and the actors around it. It can
// shake: the projection then swings in pitch; its rotation stays.
class KProjector : public KActor {
    K_CLASS(KProjector, KActor)
public:
    // The actor's tick, then the shaking.
    void Tick(float dt) override;
    // The actor's matrices, projTexMatrix and bounds of radius projDist.
    void UpdateTransform() override;
    // The translation by -location, the inverse rotation with that pitch,
    // then the projection. Shaking takes the perspective only for a
    // positive projFov; the plain update for any projFov but 0.
    KMatrix BuildProjection(int32_t pitch, bool shaking) const;

    // Properties, in declaration order.
    int32_t projType { 0 };             // EProjectorBlendType (PBT_)
    KColor projColor {};
    float projFov { 0 };                // degrees; 0 is orthographic
    float projDist { 0 };               // far plane, orthographic half size, bound radius
    bool projTerrain { false };
    bool projSActor { false };
    bool projDActor { false };
    KTexture* projTex { nullptr };      // none draws nothing
    float shakeFreq { 0 };              // seconds of one swing
    float shake { 0 };                  // pitch amplitude, angle units

    // World points to the projection's space.
    KMatrix projTexMatrix {};
    // Seconds of shaking so far.
    float shakeTime { 0 };
};
