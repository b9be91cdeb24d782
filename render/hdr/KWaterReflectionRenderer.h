#pragma once
// KWaterReflectionRenderer: the scene as the water reflects it, drawn by the
// water pass (KSceneRenderer::RenderWater) into a reduced render target from
// a mirrored eye (or, under water, from the eye itself). It keeps every
// field and operation of the scene renderer except Render and IsSkipped, and
// draws a simplified scene: opaque and translucent actors lit by the sun,
// terrain when asked, then the sky. No shadows, lights, particles, water,
// projectors or decorations reach the reflection.
//
// It lives only inside one water pass; its collection leaves the frame's
// shared actor, sector and tile flags describing the reflected view.
//
// Main thread only.

#include "KSceneRenderer.h"

class KTexture;

class KWaterReflectionRenderer : public KSceneRenderer {
public:
    using KSceneRenderer::KSceneRenderer;

    // Collects from the reduced view and draws the simplified scene into the
    // current target. With the client's rendWire the target is plain white.
    void Render() override;
    // The scene renderer's own skips, and also actors not marked
    // waterReflect, skeletal meshes without waterRefSkelMesh, static meshes
    // without waterRefStaticMesh, and every particle system.
    bool IsSkipped(KActor* actor) override;

    /// \name The views of the water pass
    // The eye under water: the same eye at a quarter of the client's view
    // size, fov limited to 0..180.
    static KSceneView ReducedView(const KSceneView& eye, int32_t viewWidth, int32_t viewHeight);
    // The eye mirrored in the plane z = waterHeight with its pitch negated,
    // at half the client's view size, fov + 10 limited to 0..180.
    // NOTE: both views are at least 1 x 1, so a tiny client view still
    // gives a valid target.
    static KSceneView MirroredView(const KSceneView& eye, float waterHeight, int32_t viewWidth, int32_t viewHeight);

    /// \name Reflection targets
    // The render-target textures of the two cases, made once (no name, no
    // outer, no package) and kept for the program's life.
    enum EReflectionTarget { RT_UnderWater, RT_AboveWater };
    static KTexture* ReflectionTexture(EReflectionTarget which);
};
