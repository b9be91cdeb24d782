// The water pass of the scene renderer: the water of the visible sectors,
// drawn after the reflection (or, under water, the reduced view) has been
// rendered into its target.

#include "KSceneRenderer.h"

#include "KClient.h"
#include "KD3DRenderInterface.h"
#include "KEngine.h"
#include "KLevel.h"
#include "KPassProbe.h"
#include "KTerrainSector.h"
#include "KTexture.h"
#include "KWaterReflectionRenderer.h"

#include "gfx/GfxTypes.h"

#include <memory>

using namespace plat::gfx;

namespace {

// The patch's texture coordinates run from 0 to this over a sector.
constexpr float kWaterUvSize = 10.0f;

// Null counts as dry, so callers can pass the result of a sector lookup unchecked.
bool HasWater(const KTerrainSector* sector)
{
    return sector && sector->tile.hasWater;
}

// Left squared because callers only compare distances, and the order is the same without the root.
float SquaredDistance(const KVector& a, const KVector& b)
{
    const KVector d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

// Renders the level as the view sees it into the target, clipped to what
// lies above the water plane z = waterHeight.
void RenderReflection(KSceneRenderer& scene, KTexture* target, KSceneView& view, float waterHeight)
{
    KProbedPass pass("water reflection");
    KD3DRenderInterface* drawing = scene.drawing;
    // The texture takes the view's size on each call, so target and viewport keep matching when
    // the view size changes.
    target->uSize = view.width;
    target->vSize = view.height;
    target->format = TF_RGBA8;
    drawing->PushRenderState();
    drawing->SetRenderTarget(target, 0, true);
    drawing->SetViewport(0, 0, view.width, view.height);
    // The world plane z = h as a plane of clip space.
    const KMatrix toClip = view.viewProjMatrix.Transpose().Inverse();
    // Upward normal, so a point's signed distance is z - waterHeight: with water at 100, a point
    // at z 130 gives 30 and is kept, while one at z 80 gives -20 and is cut.
    const float plane[4] { 0, 0, 1, -waterHeight };
    float clipPlane[4];
    // Planes don't transform like points: they need the inverse transpose of the point matrix. It
    // must come from the same view the reflection is drawn with, or the cut would miss the water
    // line.
    toClip.TransformVec4(plane, clipPlane);
    drawing->SetClipPlane(true, clipPlane[0], clipPlane[1], clipPlane[2], clipPlane[3]);
    // NOTE: a renderer's lists are large; it lives on the heap, not the stack.
    auto reflection = std::make_unique<KWaterReflectionRenderer>(scene.level, scene.client, &view, drawing);
    reflection->Render();
    // Destroyed here, before the state is popped, rather than at the end of the scope.
    reflection.reset();
    drawing->PopRenderState();
}

} // namespace

// Picks one water height for the whole pass, gathers the patches of all visible water sectors into
// one vertex array, then draws them in one of three ways: plain, seen from below, or seen from
// above. The reflection is always rendered before the state for the water itself is pushed.
void KSceneRenderer::RenderWater()
{
    if (!level || !view || !drawing)
        return;
    // Without a client the default settings apply.
    const RenderSetting settings = client ? client->rendSetting : RenderSetting {};
    const KVector& eye = view->location;
    const bool underWater = view->underWater;

    KTerrainSector* underEye = level->GetSectorAt(eye);
    KTerrainSector* chosen = HasWater(underEye) ? underEye : nullptr;
    // The eye's own sector wins if it has water; otherwise the nearest visible one does. With
    // squared distances 900, 400 and 625 the second is chosen, and on a tie the earlier one stays.
    if (!chosen) {
        float nearest = 0;
        for (int32_t i = 0; i < visibleSectorCount; ++i) {
            KTerrainSector* sector = visibleSectors[i];
            if (!HasWater(sector))
                continue;
            const float distance = SquaredDistance(sector->GetCenter(), eye);
            if (!chosen || distance < nearest) {
                chosen = sector;
                nearest = distance;
            }
        }
    }
    // Under water only the eye's own sector will do, as another sector's height says nothing about
    // the water around the eye.
    if (!chosen || (underWater && chosen != underEye))
        return;
    // This single height sets the mirror and clip plane for every patch, even where other sectors
    // have a different one.
    const float waterHeight = chosen->tile.waterHeight;

    KArray<WaterVertex> vertices;
    for (int32_t i = 0; i < visibleSectorCount; ++i)
        if (HasWater(visibleSectors[i]))
            visibleSectors[i]->BuildWaterPatch(&vertices, kWaterUvSize);
    const int32_t count = vertices.Count();
    KTexture* white = TheEngine ? TheEngine->defWhiteTex : nullptr;
    const int32_t viewWidth = client ? client->GetViewWidth() : view->width;
    const int32_t viewHeight = client ? client->GetViewHeight() : view->height;

    // Plain water needs neither a second view nor a reflection, hence the default texture and the
    // identity matrix.
    if (!settings.pWater) {
        if (count > 0) {
            drawing->PushRenderState();
            drawing->drawWaterSurf(vertices.Data(), count, TheEngine ? TheEngine->defWaterTex : nullptr,
                                   level->waterBump, ::IdentityMatrix);
            drawing->PopRenderState();
        }
        return;
    }

    // An eye under water in a non-perspective view doesn't enter here; it goes on to the mirrored
    // path below.
    if (underWater && view->camProjType == CPT_Perspective) {
        KSceneView reduced = KWaterReflectionRenderer::ReducedView(*view, viewWidth, viewHeight);
        KTexture* water = white;
        // With reflections off, the white texture stands in, but the reduced view is still needed
        // for its matrix.
        if (settings.waterRef) {
            water = KWaterReflectionRenderer::ReflectionTexture(KWaterReflectionRenderer::RT_UnderWater);
            RenderReflection(*this, water, reduced, waterHeight);
        }
        drawing->PushRenderState();
        drawing->SetCullMode(-1);
        drawing->SetDepthTest(true, true);
        drawing->SetTransform(0, ::IdentityMatrix);
        drawing->SetAlphaTest(false, 0);
        drawing->SetBlend(false, BLEND_SRCALPHA, BLEND_INVSRCALPHA);
        drawing->SetStencil(CMP_ALWAYS, 0, 0, STENCILOP_KEEP, STENCILOP_KEEP, STENCILOP_KEEP, 0);
        // Seen from below, the surface fades into the level's water fog; the path from above uses
        // the fog of the current time of day.
        drawing->SetFog(settings.fog, level->waterFogStart, level->waterFogEnd, level->waterFogColor.r,
                        level->waterFogColor.g, level->waterFogColor.b, level->waterFogColor.a);
        if (count > 0)
            drawing->drawWaterSurf(vertices.Data(), count, water, level->waterBump, reduced.viewProjMatrix);
        drawing->PopRenderState();
        return;
    }

    // Checked before the mirrored view is set up, so no reflection is rendered when there is no
    // surface to show it.
    if (count == 0)
        return;
    KSceneView mirrored = KWaterReflectionRenderer::MirroredView(*view, waterHeight, viewWidth, viewHeight);
    KTexture* water = white;
    if (settings.waterRef) {
        water = KWaterReflectionRenderer::ReflectionTexture(KWaterReflectionRenderer::RT_AboveWater);
        RenderReflection(*this, water, mirrored, waterHeight);
    }
    const DayTimeInfo& day = level->curDayTimeInfo;
    drawing->PushRenderState();
    drawing->SetDepthTest(true, true);
    drawing->SetTransform(0, ::IdentityMatrix);
    drawing->SetAlphaTest(false, 0);
    // Only perspective views blend the water with what lies behind it; in others it is drawn
    // opaque.
    drawing->SetBlend(view->camProjType == CPT_Perspective, BLEND_SRCALPHA, BLEND_INVSRCALPHA);
    drawing->SetStencil(CMP_ALWAYS, 0, 0, STENCILOP_KEEP, STENCILOP_KEEP, STENCILOP_KEEP, 0);
    drawing->SetFog(settings.fog, day.fogStart, day.fogEnd, day.fogColor.r, day.fogColor.g, day.fogColor.b,
                    day.fogColor.a);
    // The matrix has to be that of the view rendered into the target, not the eye's, for the
    // texture to line up with the surface.
    drawing->drawWaterSurf(vertices.Data(), count, water, level->waterBump, mirrored.viewProjMatrix);
    drawing->PopRenderState();
}
