/*
 * Supplies what a water reflection needs: a smaller view derived from the eye, a texture to render
 * into, and a cut-down render of the level. The caller makes a reduced or mirrored view, fetches
 * the matching texture, binds it as the target and then calls Render, which neither chooses nor
 * binds a target itself. Render collects what the view sees, draws actors and terrain as the
 * settings allow, and ends with the sky.
 */
#include "KWaterReflectionRenderer.h"

#include "KActor.h"
#include "KClient.h"
#include "KD3DRenderInterface.h"
#include "KGeom.h"
#include "KLevel.h"
#include "KMath.h"
#include "KObjectManager.h"
#include "KPlatform.h"
#include "KStats.h"
#include "KTerrainSector.h"
#include "KTexture.h"

#include "gfx/GfxTypes.h"

#include <algorithm>

namespace {

// A copy of the eye with the given size, fov limited to 0..180.
KSceneView ResizedView(const KSceneView& eye, int32_t width, int32_t height, float fov)
{
    KSceneView view = eye;
    // At least one pixel each way: a width of 3 divided by 4 would otherwise give 0.
    view.width = std::max(width, 1);
    view.height = std::max(height, 1);
    view.fov = Clamp(fov, 0.0f, 180.0f);
    return view;
}

} // namespace

KSceneView KWaterReflectionRenderer::ReducedView(const KSceneView& eye, int32_t viewWidth, int32_t viewHeight)
{
    KSceneView view = ResizedView(eye, viewWidth / 4, viewHeight / 4, eye.fov);
    // Setup comes after the size has changed, so that the matrices are built from the new values.
    view.Setup();
    return view;
}

KSceneView KWaterReflectionRenderer::MirroredView(const KSceneView& eye, float waterHeight, int32_t viewWidth,
                                                  int32_t viewHeight)
{
    KSceneView view = ResizedView(eye, viewWidth / 2, viewHeight / 2, eye.fov + 10);
    // Reflects the eye in the water plane: with water at 100, an eye at 130 moves to 70. The pitch
    // changes sign to match, and the fov is 10 wider than the eye's.
    view.location.z = 2 * waterHeight - eye.location.z;
    view.rotation.pitch = -eye.rotation.pitch;
    view.Setup();
    return view;
}

KTexture* KWaterReflectionRenderer::ReflectionTexture(EReflectionTarget which)
{
    static KTexture* targets[2] {};
    // A reference into the array, so the texture created below is kept and shared by later calls.
    // Each kind has its own, as the two views differ in size.
    KTexture*& target = targets[which == RT_UnderWater ? 0 : 1];
    if (!target)
        target = Cast<KTexture>(CreateObject(&KTexture::StaticClass(), nullptr, nullptr, nullptr));
    return target;
}

bool KWaterReflectionRenderer::IsSkipped(KActor* actor)
{
    if (actor->isSkipLvlRender || actor->transparency >= 1 || !actor->waterReflect || !actor->geom)
        return true;
    // Without a client, skeletal and static meshes are both skipped, as neither setting can allow
    // them.
    const RenderSetting* settings = client ? &client->rendSetting : nullptr;
    if (actor->geom->AsParticleSys())
        return true;
    if (actor->geom->AsSkelMesh() && !(settings && settings->waterRefSkelMesh))
        return true;
    if (actor->geom->AsStaticMesh() && !(settings && settings->waterRefStaticMesh))
        return true;
    return false;
}

void KWaterReflectionRenderer::Render()
{
    if (!level || !view || !drawing)
        return;
    frustumPlanes = view->GetFrustumPlanes();
    Collect(false);
    // Wireframe mode leaves only a cleared target, with no reflected scene.
    if (client && client->rendWire) {
        drawing->Clear(true, 1, 1, 1, 1, true, 1.0f, true, 0);
        return;
    }
    const RenderSetting settings = Settings();
    drawing->SetFillMode(1);
    drawing->SetTransform(1, view->viewMatrix);
    drawing->SetTransform(2, view->projMatrix);
    // With the sky on, colour is left uncleared, and what is drawn from here replaces the stencil
    // value cleared to 0.
    if (settings.sky) {
        drawing->Clear(false, 0, 0, 0, 0, true, 1.0f, true, 0);
        drawing->SetStencil(plat::gfx::CMP_ALWAYS, 1, -1, plat::gfx::STENCILOP_KEEP, plat::gfx::STENCILOP_KEEP,
                            plat::gfx::STENCILOP_REPLACE, -1);
    } else {
        drawing->Clear(true, 0, 0, 0, 0, true, 1.0f, true, 0);
    }

    PushDayLighting(settings);

    if (settings.actor) {
        drawing->PushRenderState();
        drawing->SetAlphaTest(true, 1);
        // Translucent actors are drawn like the opaque ones, unblended.
        for (int32_t i = 0; i < opaqueCount; ++i)
            DrawActor(opaqueActors[i], &sunLight, nullptr, true);
        for (int32_t i = 0; i < translucentCount; ++i)
            DrawActor(translucentActors[i], &sunLight, nullptr, true);
        drawing->PopRenderState();
    }
    // Terrain needs both its general setting and the one for reflections.
    if (settings.terrain && settings.waterRefTerr) {
        drawing->PushRenderState();
        for (int32_t i = 0; i < visibleTileCount; ++i) {
            KTerrainTile* tile = visibleTiles[i];
            drawing->SetTransform(0, tile->localToWorld);
            const double start = GetHighResTime();
            drawing->DrawTerrain(tile, &sunLight, &auxLight, tile->lodIndex);
            TheStats->terrainCycles += GetHighResTime() - start;
        }
        drawing->PopRenderState();
    }
    drawing->PopRenderState();

    RenderSky();
    RenderSkyUnits(level->drawFromSlice);
    // A second slice is drawn over the first only when one is set.
    if (level->drawToSlice != KLevel::kNoSlice)
        RenderSkyUnits(level->drawToSlice);
}
