/*
 * Draws the lit scene in passes that build on one another in the frame. The ambient pass lays down
 * tiles and opaque actors with ambient and auxiliary light, plus the sun where no later pass adds
 * it. The sun pass marks shadows in the stencil, then adds the sun to lit pixels or takes it back
 * from shadowed tiles; the volume-shadow pass darkens instead, and the light pass adds one point
 * light. They share the visible lists and the sun lights, which BuildSunLights refills from the
 * current day time, and they expect level, view and drawing to be set.
 */
#include "KSceneRenderer.h"
#include "KSceneRendererInternal.h"

#include "KActor.h"
#include "KClient.h"
#include "KD3DRenderInterface.h"
#include "KEngine.h"
#include "KGeom.h"
#include "KGeomInstance.h"
#include "KLevel.h"
#include "KMath.h"
#include "KPassProbe.h"
#include "KParticleSys.h"
#include "KPlatform.h"
#include "KSkelMesh.h"
#include "KStats.h"
#include "KTerrainTile.h"
#include "KTexture.h"

#include "gfx/GfxTypes.h"

#include <cmath>
#include <optional>

using namespace plat::gfx;

namespace {

// The stencil value of lit pixels, and the bits the passes compare.
constexpr uint32_t kLitStencil = 128;
constexpr int32_t kStencilCompareMask = 0x0FFFFFFF;

// The rotator's forward axis.
KVector ForwardOf(const KRotator& rotation)
{
    // Roll plays no part, since turning about the forward axis leaves it unchanged. Zero pitch and
    // yaw give {1, 0, 0}; a quarter turn of pitch gives about {0, 0, -1}, so positive pitch points
    // downward.
    const float cp = LookupCos(rotation.pitch);
    return { cp * LookupCos(rotation.yaw), cp * LookupSin(rotation.yaw), -LookupSin(rotation.pitch) };
}

void MakeDirectional(SceneLight& light, const KRotator& rotation, const KColor& color, const KColor& specColor)
{
    light = SceneLight {};
    light.type = SLT_Directional;
    light.direction = ForwardOf(rotation);
    light.color = color;
    light.specColor = specColor;
}

// Created at run time rather than loaded with a package.
bool IsDynamicActor(const KActor* actor)
{
    return actor->package == nullptr;
}

// Tests the channels after conversion to bytes, so a colour too faint to reach 1 in a byte counts
// as black. Alpha counts too: a black colour with alpha 1 still returns true.
bool AnyByte(const KColor& color)
{
    return ColorChannelByte(color.r) || ColorChannelByte(color.g) || ColorChannelByte(color.b)
        || ColorChannelByte(color.a);
}

// Baked lighting: neither the sun nor point lights light it or cast from it.
bool HasLightMap(const KActor* actor)
{
    return actor->geom && actor->geom->AsStaticMesh() && actor->geom->useLightMap;
}

} // namespace

// Tells the level's sphere query which actors to leave out for one light: true means the light
// does not touch the actor. Anything not drawn this frame is skipped first, because the light pass
// only adds to surfaces already in the frame.
bool KLightFilter::Skip(KActor* actor)
{
    if (!actor->renderedThisFrame || (actor->geom && actor->geom->AsParticleSys()) || actor->IsTranslucent())
        return true;
    if (IsDynamicActor(actor))
        return !lightActor->lightDynActors;
    bool listed = false;
    for (KActor* named : lightActor->lightActors)
        listed = listed || named == actor;
    // The flag turns the list into one of inclusions or exclusions. With includeLightActors true
    // an unlisted actor gives false != true and is skipped; with it false a listed one gives true
    // != false and is skipped. An empty list therefore lights no static actor in the first case
    // and holds none back in the second.
    return listed != lightActor->includeLightActors;
}

// ---------------------------------------------------------------------------
// Lights and radii

void KSceneRenderer::BuildSunLights()
{
    const DayTimeInfo& day = level->curDayTimeInfo;
    MakeDirectional(sunLight, day.sunLightRot, day.sunLightColor, day.sunLightSpecColor);
    MakeDirectional(auxLight, day.auxLightRot, day.auxLightColor, KColor {});
}

void KSceneRenderer::BuildWaterLights()
{
    MakeDirectional(waterSunLight, level->waterSunLightRot, level->waterSunLightColor, level->waterSunLightSpecColor);
    MakeDirectional(waterAuxLight, level->waterAuxLightRot, level->waterAuxLightColor, KColor {});
}

// Leaves a render state pushed: the caller has to call PopRenderState once it has drawn, as
// RenderAmbientPass does at its end.
void KSceneRenderer::PushDayLighting(const RenderSetting& settings)
{
    const DayTimeInfo& day = level->curDayTimeInfo;
    drawing->PushRenderState();
    drawing->SetFog(settings.fog, day.fogStart, day.fogEnd, day.fogColor.r, day.fogColor.g, day.fogColor.b,
                    day.fogColor.a);
    drawing->SetAmbientColor(day.ambientColor.r, day.ambientColor.g, day.ambientColor.b, day.ambientColor.a);
    BuildSunLights();
}

bool KSceneRenderer::IsSunShadowReceiver(KActor* actor) const
{
    const LightAndShadow& shadows = Settings().lightAndShadow;
    // A radius of zero or less turns receiving off for that kind of actor. Otherwise the actor
    // counts as soon as its sphere reaches into the radius: with a radius of 50 and a sphere of 5,
    // up to a distance just under 55.
    const float radius = IsDynamicActor(actor) ? shadows.sunShdRecvRadDActor : shadows.sunShdRecvRadSActor;
    return shadows.sunShadow && radius > 0
        && Distance(view->location, actor->location) < radius + actor->boundSphere.radius;
}

bool KSceneRenderer::HasSunPass() const
{
    const DayTimeInfo& day = level->curDayTimeInfo;
    return Settings().lightAndShadow.sunShadow && (AnyByte(day.sunLightColor) || AnyByte(day.sunLightSpecColor));
}

bool KSceneRenderer::TakesSunFromShadows() const
{
    return HasSunPass() && drawing && drawing->KeepsLightAboveOne();
}

bool KSceneRenderer::IsSunShadowReceiver(const KTerrainTile& tile) const
{
    const LightAndShadow& shadows = Settings().lightAndShadow;
    const float radius = shadows.sunShdRecvRadTerr;
    if (!shadows.sunShadow || radius <= 0)
        return false;
    const KVector centre = ScaleVector(tile.bounds.min + tile.bounds.max, 0.5f);
    // Half the diagonal is the radius of the sphere around the box, so the test may take in a tile
    // slightly out of reach but does not miss one within it. A flat tile of 30 by 40 has a half
    // diagonal of 25.
    const float halfDiagonal = Distance(tile.bounds.max, tile.bounds.min) / 2;
    return Distance(view->location, centre) < halfDiagonal + radius;
}

// ---------------------------------------------------------------------------
// The two draws

void KSceneRenderer::DrawActor(KActor* actor, SceneLight* light1, SceneLight* light2, bool basePass)
{
    KGeom* geometry = actor->geom;
    if (!geometry || geometry->fileLost || actor->_isHide)
        return;
    const RenderSetting& settings = Settings();
    // Wireframe colours tell the kinds apart: green for static meshes, yellow for skeletal ones,
    // white for particles. The colour replaces the ambient the caller set and is not put back
    // here.
    const bool wire = client && client->rendWire;
    actorLights.Empty();
    // Null lights are pushed as well, so the list has two entries and the second light keeps its
    // slot when the first is absent.
    actorLights.Push(light1);
    actorLights.Push(light2);
    drawing->SetTransform(0, actor->worldMatrix);
    if (KStaticMesh* mesh = geometry->AsStaticMesh(); mesh && settings.staticMesh) {
        if (wire)
            drawing->SetAmbientColor(0, 1, 0, 1);
        Timed(&KStats::staticMeshCycles,
              [&] { drawing->DrawStaticMesh(mesh, &actor->skins, actorLights, uint8_t(basePass)); });
        materialCount += mesh->skins.Count();
        triangleCount += mesh->renderData.indices.Count() / 3;
    } else if (KSkelMesh* skeletal = geometry->AsSkelMesh(); skeletal && settings.skelMesh) {
        if (wire)
            drawing->SetAmbientColor(1, 1, 0, 1);
        KSkelMeshInstance* pose = actor->geomInstance ? actor->geomInstance->AsSkelMeshInstance() : nullptr;
        Timed(&KStats::skelMeshCycles, [&] {
            drawing->DrawSkeletalMesh(skeletal, pose, &actor->skins, actorLights, uint8_t(basePass));
        });
    } else if (geometry->AsParticleSys() && settings.particle) {
        if (wire)
            drawing->SetAmbientColor(1, 1, 1, 1);
        KParticleSysInstance* particles =
            actor->geomInstance ? actor->geomInstance->AsParticleSysInstance() : nullptr;
        if (particles)
            Timed(&KStats::particleCycles, [&] {
                drawing->DrawParticle(particles, view->screenAxisX, view->screenAxisY, actorLights, false);
            });
    }
}

// Adds one actor's volume to the stencil; call it between BeginShadowVolumes and EndShadowVolumes.
// The fourth component of lightVector goes with the kind of light: the callers pass 0 with the
// sun's direction, and the radius with a point light's location.
void KSceneRenderer::DrawActorShadow(KActor* actor, const float lightVector[4])
{
    KGeom* geometry = actor->geom;
    if (actor->_isHide || !actor->castShadow || !geometry)
        return;
    const RenderSetting& settings = Settings();
    if ((geometry->AsStaticMesh() && !settings.staticMesh) || (geometry->AsSkelMesh() && !settings.skelMesh))
        return;
    const LightAndShadow& shadows = settings.lightAndShadow;
    const float castRadius = IsDynamicActor(actor) ? shadows.shdCastRadDActor : shadows.shdCastRadSActor;
    // A cast radius of zero or less switches casting off for that kind of actor. The reach is the
    // radius plus the actor's sphere, so a large caster still counts from further away than a
    // small one.
    if (castRadius <= 0 || Distance(view->location, actor->location) > castRadius + actor->boundSphere.radius)
        return;
    drawing->SetTransform(0, actor->worldMatrix);
    KSkelMeshInstance* pose = actor->geomInstance ? actor->geomInstance->AsSkelMeshInstance() : nullptr;
    drawing->DrawShadowVolumes(geometry, pose, lightVector, client && client->rendWire);
}

// ---------------------------------------------------------------------------
// The passes

void KSceneRenderer::RenderAmbientPass()
{
    const RenderSetting& settings = Settings();
    PushDayLighting(settings);

    if (settings.terrain) {
        drawing->PushRenderState();
        // Near tiles take the sun in the sun pass, through the shadows, or
        // lose it there again where shadowed.
        const bool takenFromShadows = TakesSunFromShadows();
        for (int32_t i = 0; i < visibleTileCount; ++i) {
            KTerrainTile* tile = visibleTiles[i];
            drawing->SetTransform(0, tile->localToWorld);
            SceneLight* sun = IsSunShadowReceiver(*tile) && !takenFromShadows ? nullptr : &sunLight;
            Timed(&KStats::terrainCycles, [&] { drawing->DrawTerrain(tile, sun, &auxLight, tile->lodIndex); });
        }
        drawing->PopRenderState();
    }

    if (settings.actor) {
        const LightAndShadow& shadows = settings.lightAndShadow;
        drawing->PushRenderState();
        drawing->SetAlphaTest(true, 1);
        for (int32_t i = 0; i < opaqueCount; ++i) {
            KActor* actor = opaqueActors[i];
            const KColor& ambient = level->curDayTimeInfo.ambientColor;
            // Glow is added to the ambient light, so the sum differs per actor and has to be set
            // before each draw.
            drawing->SetAmbientColor(ambient.r + actor->glow.r, ambient.g + actor->glow.g, ambient.b + actor->glow.b,
                                     ambient.a + actor->glow.a);
            if (!shadows.sunShadow) {
                // The volume-shadow pass draws dynamic actors after darkening.
                if (shadows.useVShadow && IsDynamicActor(actor))
                    continue;
                DrawActor(actor, &sunLight, &auxLight, true);
            } else {
                // A receiver gets only the auxiliary light here, because RenderSunPass adds the
                // sun outside the shadows; giving it the sun in both would light it twice.
                DrawActor(actor, IsSunShadowReceiver(actor) ? nullptr : &sunLight, &auxLight, true);
            }
        }
        drawing->PopRenderState();
    }
    drawing->PopRenderState();
}

// Handles the sun for everything within receiver range: stencil volumes first, then the receivers
// again with blending. It relies on the depth the ambient pass left, since it draws the same
// geometry and writes no depth itself.
void KSceneRenderer::RenderSunPass()
{
    const RenderSetting& settings = Settings();
    const DayTimeInfo& day = level->curDayTimeInfo;
    drawing->PushRenderState();
    // Fog toward black makes the added light fade out without adding the fog colour a second time.
    // At half fog the ambient pass leaves 0.5A + 0.5F and this pass adds 0.5S, which together is
    // the fogged sum of both.
    drawing->SetFog(settings.fog, day.fogStart, day.fogEnd, 0, 0, 0, 0);
    drawing->SetAmbientColor(0, 0, 0, 0);
    BuildSunLights();
    const float sunVector[4] { sunLight.direction.x, sunLight.direction.y, sunLight.direction.z, 0 };

    if (settings.actor) {
        KProbedPass pass("shadow volumes");
        drawing->PushRenderState();
        // Resets the stencil alone, to 128, so a pixel that no volume changes compares as lit.
        // Colour and depth are kept, as the draws that follow build on them.
        drawing->Clear(false, 0, 0, 0, 0, false, 0, true, kLitStencil);
        drawing->BeginShadowVolumes();
        for (int32_t i = 0; i < opaqueCount; ++i)
            if (!HasLightMap(opaqueActors[i]))
                DrawActorShadow(opaqueActors[i], sunVector);
        drawing->EndShadowVolumes();
        drawing->PopRenderState();
    }

    drawing->SetBlend(true, BLEND_ONE, BLEND_ONE);
    drawing->SetAlphaTest(true, 8);
    drawing->SetDepthTest(true, false);

    // The tiles' sun is linear in the lights and fogged toward black, so
    // taking it away where shadowed leaves what the ambient pass alone
    // would give there; only the shadowed pixels are shaded again.
    const bool takenFromShadows = TakesSunFromShadows();
    if (settings.terrain) {
        drawing->PushRenderState();
        drawing->SetStencil(takenFromShadows ? CMP_NOTEQUAL : CMP_EQUAL, kLitStencil, kStencilCompareMask,
                            STENCILOP_KEEP, STENCILOP_KEEP, STENCILOP_KEEP, -1);
        if (takenFromShadows)
            drawing->SetBlendSubtract(true);
        for (int32_t i = 0; i < visibleTileCount; ++i) {
            KTerrainTile* tile = visibleTiles[i];
            if (!IsSunShadowReceiver(*tile))
                continue;
            drawing->SetTransform(0, tile->localToWorld);
            Timed(&KStats::terrainCycles, [&] { drawing->DrawTerrain(tile, &sunLight, nullptr, tile->lodIndex); });
        }
        // Has to be undone before the actors, whose sun is added in both cases.
        if (takenFromShadows)
            drawing->SetBlendSubtract(false);
        drawing->PopRenderState();
    }
    drawing->SetStencil(CMP_EQUAL, kLitStencil, kStencilCompareMask, STENCILOP_KEEP, STENCILOP_KEEP, STENCILOP_KEEP,
                        -1);
    if (settings.actor) {
        drawing->PushRenderState();
        drawing->SetAlphaTest(true, 1);
        for (int32_t i = 0; i < opaqueCount; ++i) {
            KActor* actor = opaqueActors[i];
            if (IsSunShadowReceiver(actor) && !HasLightMap(actor))
                DrawActor(actor, &sunLight, nullptr, true);
        }
        drawing->PopRenderState();
    }
    drawing->PopRenderState();
}

// Darkens what the volumes of run-time actors cover and then draws those actors themselves. It
// belongs to frames with sunShadow off and useVShadow on, when RenderAmbientPass leaves these
// actors out; in other frames it would draw them a second time.
void KSceneRenderer::RenderVolumeShadowPass()
{
    const RenderSetting& settings = Settings();
    BuildSunLights();
    if (!settings.actor)
        return;
    const float sunVector[4] { sunLight.direction.x, sunLight.direction.y, sunLight.direction.z, 0 };

    std::optional<KProbedPass> volumes(std::in_place, "shadow volumes");
    drawing->PushRenderState();
    drawing->Clear(false, 0, 0, 0, 0, false, 0, true, kLitStencil);
    drawing->BeginShadowVolumes();
    for (int32_t i = 0; i < opaqueCount; ++i)
        if (IsDynamicActor(opaqueActors[i]))
            DrawActorShadow(opaqueActors[i], sunVector);
    drawing->EndShadowVolumes();
    drawing->PopRenderState();
    volumes.reset();

    // Halve every shadowed pixel: destination x source alpha 0.5.
    drawing->PushRenderState();
    drawing->SetStencil(CMP_NOTEQUAL, kLitStencil, kStencilCompareMask, STENCILOP_KEEP, STENCILOP_KEEP,
                        STENCILOP_KEEP, -1);
    drawing->SetBlend(true, BLEND_ZERO, BLEND_SRCALPHA);
    drawing->SetAlphaTest(true, 8);
    drawing->SetDepthTest(false, false);
    drawing->SetTransform(0, ::IdentityMatrix);
    drawing->SetTransform(1, ::IdentityMatrix);
    // Two triangles that share a diagonal and do not overlap, so no pixel is halved twice. A
    // shadowed pixel of 0.8 ends at 0.4, whether one volume covers it or three.
    const float corners[6][2] { { -1000, -1000 }, { 1000, 1000 }, { 1000, -1000 },
                                { -1000, 1000 },  { 1000, 1000 }, { -1000, -1000 } };
    KScreenTriangleVertex quad[6];
    for (int32_t i = 0; i < 6; ++i)
        quad[i] = { corners[i][0], corners[i][1], 1.0f, 0, 0, 0, 0.5f, 0, 0 };
    drawing->DrawScreenTriangles(quad, 6, TheEngine ? TheEngine->defWhiteTex : nullptr, false);
    drawing->PopRenderState();

    // Drawn after the darkening, so their own shadows never darken them.
    const DayTimeInfo& day = level->curDayTimeInfo;
    drawing->SetAlphaTest(true, 1);
    drawing->SetFog(settings.fog, day.fogStart, day.fogEnd, day.fogColor.r, day.fogColor.g, day.fogColor.b,
                    day.fogColor.a);
    drawing->PushRenderState();
    for (int32_t i = 0; i < opaqueCount; ++i) {
        KActor* actor = opaqueActors[i];
        if (!IsDynamicActor(actor))
            continue;
        const KColor& ambient = day.ambientColor;
        drawing->SetAmbientColor(ambient.r + actor->glow.r, ambient.g + actor->glow.g, ambient.b + actor->glow.b,
                                 ambient.a + actor->glow.a);
        DrawActor(actor, &sunLight, &auxLight, true);
    }
    drawing->PopRenderState();
}

// Adds one point light to what is already drawn. The order matters: the lit tiles and actors are
// gathered first, their volumes go into the stencil, and only then are they drawn additively where
// the stencil still reads 128.
void KSceneRenderer::RenderLightPass(LightEntry& entry)
{
    const RenderSetting& settings = Settings();
    const DayTimeInfo& day = level->curDayTimeInfo;
    KActor* lightActor = entry.actor;
    drawing->PushRenderState();
    drawing->SetFog(settings.fog, day.fogStart, day.fogEnd, 0, 0, 0, 0);
    drawing->SetAmbientColor(0, 0, 0, 0);

    KSphere sphere;
    lightActor->GetLightSphere(&sphere);
    // NOTE: emptied for every light, so a light without lightTerrain never
    // lights the tiles of the light before it.
    litTiles.Empty();
    if (lightActor->lightTerrain)
        level->GetSectorsNear(sphere.center, sphere.radius, &litTiles);
    KLightFilter filter(lightActor);
    level->GetActorsInSphere(sphere.center, sphere.radius, nullptr, &filter, &litActors);
    // The count is fixed before children are appended, so the loop covers just the actors the
    // query found and adds their direct children, not grandchildren. The children come in without
    // going through the filter.
    const int32_t found = litActors.Count();
    for (int32_t i = 0; i < found; ++i)
        for (KActor* child : litActors[i]->children)
            if (child)
                litActors.Push(child);

    if (settings.actor && settings.lightAndShadow.dynLightShadow) {
        const float lightVector[4] { entry.light.location.x, entry.light.location.y, entry.light.location.z,
                                     entry.light.radius };
        drawing->PushRenderState();
        drawing->Clear(false, 0, 0, 0, 0, false, 0, true, kLitStencil);
        drawing->BeginShadowVolumes();
        for (KActor* actor : litActors)
            if (!HasLightMap(actor))
                DrawActorShadow(actor, lightVector);
        drawing->EndShadowVolumes();
        drawing->PopRenderState();
    } else {
        // Without volumes nothing shadows the light: it shows wherever it
        // reaches, not where an earlier pass happened to leave 128.
        drawing->Clear(false, 0, 0, 0, 0, false, 0, true, kLitStencil);
    }

    drawing->SetStencil(CMP_EQUAL, kLitStencil, kStencilCompareMask, STENCILOP_KEEP, STENCILOP_KEEP, STENCILOP_KEEP,
                        -1);
    drawing->SetBlend(true, BLEND_ONE, BLEND_ONE);
    drawing->SetAlphaTest(true, 1);
    drawing->SetDepthTest(true, false);

    if (settings.terrain) {
        drawing->PushRenderState();
        for (KTerrainTile* tile : litTiles) {
            // A tile not drawn this frame has no base colour or depth to add to.
            if (!tile->drawnThisFrame)
                continue;
            drawing->SetTransform(0, tile->localToWorld);
            Timed(&KStats::terrainCycles,
                  [&] { drawing->DrawTerrain(tile, &entry.light, nullptr, tile->lodIndex); });
        }
        drawing->PopRenderState();
    }
    if (settings.actor) {
        drawing->PushRenderState();
        for (KActor* actor : litActors)
            if (!HasLightMap(actor))
                DrawActor(actor, &entry.light, nullptr, true);
        drawing->PopRenderState();
    }
    drawing->PopRenderState();
}

// Lights the scene seen under water in a single pass: both water lights, fog and ambient together,
// with no shadow volumes. Tiles come after the actors, so the push and pop around the actors must
// bring back the plain ambient colour for them.
void KSceneRenderer::RenderUnderWaterPass()
{
    const RenderSetting& settings = Settings();
    const DayTimeInfo& day = level->curDayTimeInfo;
    drawing->PushRenderState();
    if (settings.fog)
        drawing->SetFog(true, level->waterFogStart, level->waterFogEnd, level->waterFogColor.r,
                        level->waterFogColor.g, level->waterFogColor.b, level->waterFogColor.a);
    else
        drawing->SetFog(false, day.fogStart, day.fogEnd, day.fogColor.r, day.fogColor.g, day.fogColor.b,
                        day.fogColor.a);
    const KColor& ambient = level->waterAmbientColor;
    drawing->SetAmbientColor(ambient.r, ambient.g, ambient.b, ambient.a);
    BuildWaterLights();

    if (settings.actor) {
        drawing->PushRenderState();
        drawing->SetAlphaTest(true, 1);
        for (int32_t i = 0; i < opaqueCount; ++i) {
            KActor* actor = opaqueActors[i];
            drawing->SetAmbientColor(ambient.r + actor->glow.r, ambient.g + actor->glow.g, ambient.b + actor->glow.b,
                                     ambient.a + actor->glow.a);
            DrawActor(actor, &waterSunLight, &waterAuxLight, true);
        }
        drawing->PopRenderState();
    }
    if (settings.terrain) {
        drawing->PushRenderState();
        for (int32_t i = 0; i < visibleTileCount; ++i) {
            KTerrainTile* tile = visibleTiles[i];
            drawing->SetTransform(0, tile->localToWorld);
            Timed(&KStats::terrainCycles,
                  [&] { drawing->DrawTerrain(tile, &waterSunLight, &waterAuxLight, tile->lodIndex); });
        }
        drawing->PopRenderState();
    }
    drawing->PopRenderState();
}

// Fills the depth buffer with the larger static meshes and writes no colour, so later draws can be
// tested against it. A mesh is used if its radius exceeds the client's minimum: with a minimum of
// 10, one of exactly 10 is left out. Without a client the minimum is 0.
void KSceneRenderer::RenderDepthPrepass()
{
    const RenderSetting& settings = Settings();
    drawing->PushRenderState();
    drawing->DisableColorWrite();
    if (settings.actor) {
        drawing->SetAlphaTest(false, 0);
        const float minimum = client ? client->minVolumeZPath : 0;
        for (int32_t i = 0; i < opaqueCount; ++i) {
            KActor* actor = opaqueActors[i];
            KStaticMesh* mesh = actor->geom ? actor->geom->AsStaticMesh() : nullptr;
            if (!mesh || mesh->bSphere.radius <= minimum)
                continue;
            drawing->SetTransform(0, actor->worldMatrix);
            drawing->DrawStaticMeshGeometry(mesh);
        }
    }
    drawing->EnableColorWrite();
    drawing->PopRenderState();
}
