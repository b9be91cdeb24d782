#pragma once
// KSceneRenderer: the 3D part of one frame, the level as one KSceneView sees
// it. The client makes one per frame (through the scene hooks), calls Render
// once and destroys it; the water reflection renderer derives from it.
//
// Render first collects what is visible (Collect): the active sectors in the
// view volume, their actors after the distance, frustum and antiportal
// tests, sorted into opaque, translucent and particle lists, the lights,
// fog volumes, antiportals and projectors; it blends the level's fog toward
// the fog volumes around the eye and sets each visible tile's level of
// detail. Then it runs the passes, each a virtual operation, in a fixed
// order through the drawing interface.
//
// The lists are fixed arrays filled from index 0 and never sorted: every
// pass draws in collection order. A full list takes nothing more.
//
// Main thread only.

#include "KArray.h"
#include "KMatrix.h"
#include "KSceneView.h"
#include "KValueStructs.h"
#include "LineCheckResult.h"
#include "SceneLight.h"

#include <cstdint>

class KActor;
class KAntiPortal;
class KClient;
class KD3DRenderInterface;
class KFogVolume;
class KLevel;
class KProjector;
struct RenderSetting;
class KTerrainSector;
class KTerrainTile;

class KSceneRenderer {
public:
    // Capacity of the sector, tile, antiportal, fog-volume, light and
    // projector lists.
    static constexpr int32_t kListSize = 256;
    // Capacity of each actor list and of the two candidate lists.
    static constexpr int32_t kActorListSize = 8192;

    // One light of the frame and the actor it comes from.
    struct LightEntry {
        SceneLight light;
        KActor* actor;
    };

    // Stores the four pointers; every list starts empty. Any of them may be
    // null for a collection without drawing (drawing) or without render
    // options (client: everything off).
    KSceneRenderer(KLevel* level, KClient* client, KSceneView* view, KD3DRenderInterface* drawing);
    virtual ~KSceneRenderer();
    KSceneRenderer(const KSceneRenderer&) = delete;
    KSceneRenderer& operator=(const KSceneRenderer&) = delete;

    /// \name Virtual operations, in order
    // The frame: collection, statistics, clears, the passes, the scene hook,
    // and a second collection without lights when the water uses shaders.
    virtual void Render();
    // The visibility collection; lights only when asked. Runs the fog
    // blending whatever the argument.
    virtual void Collect(bool collectLights);
    // Set isSkipLvlRender; no geometry (projectors excepted); or a
    // transparency of 1 or more.
    virtual bool IsSkipped(KActor* actor);
    // The lighting passes and their two draws (KSceneRendererLighting.cpp).
    // Lit pixels of the shadow passes keep the stencil value 128.
    virtual void RenderUnderWaterPass();
    virtual void RenderDepthPrepass();
    virtual void RenderAmbientPass();
    virtual void RenderVolumeShadowPass();
    virtual void RenderSunPass();
    // With TakesSunFromShadows, receiver tiles take the sun in the ambient
    // pass, and the sun pass takes it from them again where the stencil is
    // not 128: the sum the two passes would give, the lit pixels shaded once.
    // NOTE: without dynLightShadow the stencil is cleared to 128 first, so
    // the light is not masked by whatever an earlier pass left there.
    virtual void RenderLightPass(LightEntry& light);
    // Fog and ambient colour, then projectors, water, translucent actors,
    // decorations, particles (ordinary, then distortion after a scene
    // copy) and the debug overlays (KSceneRendererPasses.cpp).
    virtual void RenderMainPasses();
    // Nothing without geometry, with a lost geometry file or when hidden.
    // Either light may be null; basePass reaches the mesh draws.
    virtual void DrawActor(KActor* actor, SceneLight* light1, SceneLight* light2, bool basePass);
    // The sun as (direction, 0), a point light as (position, radius).
    virtual void DrawActorShadow(KActor* actor, const float lightVector[4]);
    // The tint alpha is 1 - transparency; the tint stays as the last
    // actor set it.
    virtual void RenderTranslucentPass();
    virtual void RenderParticlePass(bool distortion);
    // Whether a listed particle system has a live distortion emitter.
    bool HasDistortionParticles() const;
    // A package projector needs staticProj, one of no package shader
    // model 2 (the client's dynamic projection switch).
    virtual void RenderProjectorPass();
    // Wind sway (with decoPhysics), then instanced runs, one per upper
    // layer, as many batches as the dynamic buffer needs.
    virtual void RenderDecorationPass();
    // The dome only where the stencil is not 1; nothing without sky.
    virtual void RenderSky();
    // Nothing for a slice index outside daySlice (999 is none).
    virtual void RenderSkyUnits(int32_t daySlice);
    // Nothing when the view faces more than 60 degrees away from the sun.
    virtual void RenderLensFlare(int32_t daySlice);
    // The water of the visible sectors, after rendering the reflection
    // (KSceneRendererWater.cpp).
    virtual void RenderWater();
    virtual void RenderDebugBoxes();
    virtual void RenderAntiportalLines();

    /// \name Lists
    // Projectors to their list; an actor with geometry that is not hidden
    // to the particle, translucent or opaque list, then its children.
    void AddVisibleActor(KActor* actor);
    // The next light entry: a point light from the actor's light sphere.
    void AddLight(KActor* actor);
    // The sector's horizontal extent, and the eye's z +- zMax.
    KBox GetSectorBox(KTerrainSector* sector) const;
    // Sets every list count to 0.
    void ClearLists();

    /// \name Lights and shadow radii (KSceneRendererLighting.cpp)
    // sunLight and auxLight from the current day time.
    void BuildSunLights();
    // waterSunLight and waterAuxLight from the level's water lighting.
    void BuildWaterLights();
    // Pushes the render state, then takes the current day time's fog (on
    // with the settings' fog) and ambient colour, and builds the sun lights.
    void PushDayLighting(const RenderSetting& settings);
    // Near enough to the eye to take the sun through the stencil: false
    // without sunShadow or with a receiver radius of 0 or less.
    bool IsSunShadowReceiver(KActor* actor) const;
    bool IsSunShadowReceiver(const KTerrainTile& tile) const;
    // The sun pass runs: sunShadow, and a sun or highlight colour with a
    // byte above 0.
    bool HasSunPass() const;
    // The sun pass takes the sun from the shadowed pixels of receiver tiles,
    // which the ambient pass lit, instead of adding it to the lit ones: with
    // a sun pass, on a target that keeps light above 1 (else the ambient
    // pass's sum could saturate where the sun is taken away).
    bool TakesSunFromShadows() const;

    /// \name Tests
    // Outside some plane of the frustum (never with no planes).
    bool IsSphereOutside(const KVector& center, float radius) const;
    bool IsBoxOutside(const KBox& box) const;
    // Behind every plane of some visible antiportal.
    bool IsSphereOccluded(const KVector& center, float radius) const;
    bool IsBoxOccluded(const KBox& box) const;

    KSceneView* view;
    KD3DRenderInterface* drawing;
    KClient* client;
    KLevel* level;
    KArray<KPlane> frustumPlanes;
    KAntiPortal* antiportals[kListSize] {};
    // The occlusion planes of antiportals[i] at index i.
    KArray<KPlane> occlusionPlanes[kListSize];
    int32_t antiportalCount { 0 };
    // Fog volumes whose cylinder holds the eye, each once.
    KFogVolume* fogInside[kListSize] {};
    // Fog volumes within actorShowDist of the eye.
    KFogVolume* fogNear[kListSize] {};
    int32_t fogNearCount { 0 };
    int32_t fogInsideCount { 0 };
    KTerrainSector* visibleSectors[kListSize] {};
    int32_t visibleSectorCount { 0 };
    KTerrainTile* visibleTiles[kListSize] {};
    int32_t visibleTileCount { 0 };
    KActor* opaqueActors[kActorListSize] {};
    int32_t opaqueCount { 0 };
    KActor* translucentActors[kActorListSize] {};
    int32_t translucentCount { 0 };
    // Actors whose geometry is a particle system.
    KActor* particleActors[kActorListSize] {};
    int32_t particleCount { 0 };
    LightEntry lights[kListSize] {};
    int32_t lightCount { 0 };
    KProjector* projectors[kListSize] {};
    int32_t projectorCount { 0 };
    // Filled by the mesh draws of this frame.
    int32_t materialCount { 0 };
    int32_t triangleCount { 0 };
    // Directional records built by the passes; the auxiliary ones have no
    // specular colour.
    SceneLight sunLight {};
    SceneLight auxLight {};
    SceneLight waterSunLight {};
    SceneLight waterAuxLight {};
    // DrawActor's two-entry list, reused by every call.
    KArray<SceneLight*> actorLights;
    // The light pass's tiles and actors, emptied for each light.
    KArray<KTerrainTile*> litTiles;
    KArray<KActor*> litActors;

    /// \name Pass helpers (KSceneRendererPasses.cpp)
    // The client's settings; everything off without a client.
    const RenderSetting& Settings() const;
    // Within half the bounds' diagonal + decoRadius of the eye.
    bool IsDecorationTileNear(const KTerrainTile& tile) const;
    // swayRotation of the tile's swaying decorations at engine time `time`.
    void SwayDecorations(KTerrainTile& tile, float time, int32_t windYaw);
    // (2 cosine - 1)^2 x flareAlpha / flareMax; 0 without a positive
    // flareMax.
    float LensFlareIntensity(float cosine) const;
    // The projector pass's query lists, reused.
    KArray<KTerrainTile*> projectedTiles;
    KArray<KActor*> projectedActors;

private:
    // Moves the level's fog one step toward the fog around the eye.
    void BlendFog();
    // Sets the tile's lodIndex from the eye's horizontal distance.
    void SetTileLod(KTerrainSector* sector);
};

// The filter of a dynamic light's actor query: Skip answers true for actors
// not drawn this frame, particle systems and translucent actors; for an
// actor of no package unless the light's lightDynActors is set; for a
// package actor by the light's lightActors list and includeLightActors.
class KLightFilter : public ActorFilter {
public:
    explicit KLightFilter(KActor* lightActor) : lightActor(lightActor) { }
    bool Skip(KActor* actor) override;

    KActor* lightActor;
};

// The stamp of the latest collection; actors looked at in it carry it in
// renderStamp.
extern uint32_t SceneCollectionStamp;
