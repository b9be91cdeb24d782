// The scene passes after the lighting: projectors, water, translucent
// actors, decorations, particles, the sky, its units and the lens flare,
// and the debug overlays, in the order RenderMainPasses runs them.

#include "KSceneRenderer.h"
#include "KSceneRendererInternal.h"

#include "KActor.h"
#include "KClient.h"
#include "KD3DRenderInterface.h"
#include "KEmitter.h"
#include "KEngine.h"
#include "KGeom.h"
#include "KGeomInstance.h"
#include "KLevel.h"
#include "KLineBatch.h"
#include "KMaterial.h"
#include "KMath.h"
#include "KPassProbe.h"
#include "KParticleSys.h"
#include "KPlatform.h"
#include "KStats.h"
#include "KTerrainTile.h"
#include "KTexture.h"
#include "OpaqueActorFilter.h"

#include "gfx/GfxTypes.h"

#include <cmath>
#include <limits>
#include <memory>

using namespace plat::gfx;

namespace {

// The factor of the vector angles: 65535 / 2 pi.
constexpr double kAngleFactor = 10430.219195527361;
// Direct3D blend factors the passes name.
constexpr int32_t kBlendZero = BLEND_ZERO;
constexpr int32_t kBlendOne = BLEND_ONE;
constexpr int32_t kBlendSourceColor = 3;
constexpr int32_t kBlendSourceAlpha = BLEND_SRCALPHA;
constexpr int32_t kBlendInverseSourceAlpha = BLEND_INVSRCALPHA;
constexpr int32_t kRecordBytes = 52;
// The dynamic buffer's size. It holds 10082 whole records of 52 bytes (524264 bytes); the division
// in the draw drops the 24 bytes left over.
constexpr int32_t kDynamicBytes = 524288;

const RenderSetting kNoSettings {};

// Truncation toward zero; values no integer holds (a zero wind wavelength
// gives them) count as 0 instead of being undefined.
int32_t Truncate(double value)
{
    if (!(std::fabs(value) < 2147483647.0))
        return 0;
    return int32_t(value);
}

// The cosine of a 16-bit angle as the wind uses it.
float WindCosine(int32_t angle)
{
    // A cosine is the sine of a quarter turn, 0x4000, minus the angle. The shift takes 65536 angle
    // steps to 16384 table entries and the mask wraps negative angles: angle 0 reads entry 4096, a
    // quarter of the way round, where the sine is 1.
    return SineTable[((0x4000 - angle) >> 2) & 0x3FFF];
}

KVector ForwardAxis(const KRotator& rotation)
{
    const KMatrix rotationMatrix = KMatrix::FromRotator(rotation.pitch, rotation.yaw, rotation.roll);
    return KVector { rotationMatrix.M[0][0], rotationMatrix.M[0][1], rotationMatrix.M[0][2] };
}

// The lights of the sky units and the lens flare: one half-bright light
// from above, twice.
SceneLight SkyLight()
{
    SceneLight light;
    light.type = SLT_Directional;
    light.direction = KVector { 0, 0, 1 };
    light.color = KColor { 0.5f, 0.5f, 0.5f, 1 };
    return light;
}

// As the last factor of a sky object's world matrix, this moves the object along with the eye, so
// travelling through the level does not bring the sky closer.
KMatrix EyeTranslation(const KVector& eye)
{
    return KMatrix::Translation(eye.x, eye.y, eye.z);
}

KMatrix Placement(const KVector& location, const KRotator& rotation, const KVector& scale)
{
    return MakeMatrixFromLocRotScale(location.x, location.y, location.z, rotation.pitch, rotation.yaw,
                                     rotation.roll, scale.x, scale.y, scale.z);
}

// The particle-system instance of an actor, or null.
KParticleSysInstance* ParticlesOf(KActor* actor)
{
    return actor->geomInstance ? actor->geomInstance->AsParticleSysInstance() : nullptr;
}

const DayTimeInfo* SliceAt(const KLevel& level, int32_t slice)
{
    return slice >= 0 && slice < level.daySlice.Count() ? &level.daySlice[slice] : nullptr;
}

// A static mesh through DrawStaticMesh, anything else through its
// particle-system instance.
void DrawSkyActor(KD3DRenderInterface& drawing, const KSceneView& view, KActor* actor,
                  const KSceneLightList& lights)
{
    if (!actor->geom)
        return;
    if (KStaticMesh* mesh = actor->geom->AsStaticMesh()) {
        drawing.DrawStaticMesh(mesh, &actor->skins, lights, 1);
    } else if (KParticleSysInstance* particles = ParticlesOf(actor)) {
        drawing.DrawParticle(particles, view.screenAxisX, view.screenAxisY, lights, false);
    }
}

// The sky passes' common start: no clip plane, depth off, the eye's
// translation as world and the view's matrix.
void BeginSkyState(KD3DRenderInterface& drawing, const KSceneView& view, int32_t stencilFunc)
{
    // The state stays pushed for the caller, which draws and then pops it. The comparison is
    // against stencil value 1: CMP_NOTEQUAL draws only where the stencil holds something else,
    // CMP_ALWAYS ignores it.
    drawing.PushRenderState();
    drawing.SetClipPlane(false, 0, 0, 0, 0);
    drawing.SetStencil(stencilFunc, 1, -1, STENCILOP_KEEP, STENCILOP_KEEP, STENCILOP_KEEP, -1);
    drawing.SetDepthTest(false, false);
    drawing.SetTransform(0, EyeTranslation(view.location));
    drawing.SetTransform(1, view.viewMatrix);
}

} // namespace

// ---------------------------------------------------------------------------
// The order

const RenderSetting& KSceneRenderer::Settings() const
{
    return client ? client->rendSetting : kNoSettings;
}

// The order is part of the result: projectors fall on solid surfaces, the first scene copy is
// taken before the water is drawn, and translucent actors, decorations and particles blend over
// what came before them. Fog and ambient are set up front for the passes that do not set their
// own. Nothing is drawn while level, view or drawing is null.
void KSceneRenderer::RenderMainPasses()
{
    if (!level || !view || !drawing)
        return;
    const RenderSetting& settings = Settings();
    const DayTimeInfo& day = level->curDayTimeInfo;
    // Water fog and ambient apply only to a perspective camera; with another projection an eye
    // below the surface still gets the day's values.
    const bool underWater = view->underWater && view->camProjType == CPT_Perspective;
    const KColor& dayFog = day.fogColor;

    drawing->PushRenderState();
    if (settings.fog && underWater) {
        const KColor& waterFog = level->waterFogColor;
        drawing->SetFog(true, level->waterFogStart, level->waterFogEnd, waterFog.r, waterFog.g, waterFog.b,
                        waterFog.a);
    } else {
        drawing->SetFog(settings.fog, day.fogStart, day.fogEnd, dayFog.r, dayFog.g, dayFog.b, dayFog.a);
    }
    const KColor& ambient = underWater ? level->waterAmbientColor : day.ambientColor;
    drawing->SetAmbientColor(ambient.r, ambient.g, ambient.b, ambient.a);

    if (settings.actor) {
        KProbedPass pass("projectors");
        RenderProjectorPass();
    }
    // This copy holds the solid scene with its projectors but no water yet.
    drawing->CaptureSceneCopy();
    if (settings.water) {
        Timed(&KStats::waterCycles, [&] {
            KProbedPass pass("water");
            RenderWater();
        });
    }
    if (settings.actor) {
        KProbedPass pass("translucent");
        RenderTranslucentPass();
    }
    if (settings.terrDeco) {
        Timed(&KStats::terrainDecoCycles, [&] {
            KProbedPass pass("decorations");
            RenderDecorationPass();
        });
    }
    drawing->SetFog(false, day.fogStart, day.fogEnd, dayFog.r, dayFog.g, dayFog.b, dayFog.a);
    if (settings.actor && settings.particle) {
        KProbedPass pass("particles");
        RenderParticlePass(false);
    }
    // Only the distortion particles and the final pass's motion blur read
    // this copy; without them the full-screen copy is left out.
    if (settings.imgSetting.motionBlur > 0 || HasDistortionParticles())
        drawing->CaptureSceneCopy();
    if (settings.actor && settings.particle) {
        KProbedPass pass("particles");
        RenderParticlePass(true);
    }
    RenderDebugBoxes();
    if (settings.antiportal)
        RenderAntiportalLines();
    drawing->PopRenderState();
}

// ---------------------------------------------------------------------------
// Actors and particles

bool KSceneRenderer::HasDistortionParticles() const
{
    // Stops at the first emitter that undulates and has a live particle, as one is enough to need
    // the copy. An effect with no live particle does not cost a full-screen copy.
    for (int32_t i = 0; i < particleCount; ++i) {
        KParticleSysInstance* particles = ParticlesOf(particleActors[i]);
        if (!particles)
            continue;
        for (const KEmitterInstance* emitter : particles->emitterInstances)
            if (emitter && emitter->emitter && emitter->emitter->undulate && emitter->liveCount > 0)
                return true;
    }
    return false;
}

// Draws in list order and does not sort, so whoever fills translucentActors decides which actor
// blends over which. Depth is written as well, so an actor drawn later behind an earlier one is
// hidden rather than blended.
void KSceneRenderer::RenderTranslucentPass()
{
    const KColor& dayAmbient = level->curDayTimeInfo.ambientColor;
    drawing->PushRenderState();
    drawing->SetBlend(true, kBlendSourceAlpha, kBlendInverseSourceAlpha);
    drawing->SetAlphaTest(true, 1);
    drawing->SetDepthTest(true, true);
    BuildSunLights();
    for (int32_t i = 0; i < translucentCount; ++i) {
        KActor* actor = translucentActors[i];
        // The alpha of the tint is the opacity: a transparency of 0.25 gives 0.75.
        drawing->SetTintColor(0, 0, 0, 1 - actor->transparency);
        if (actor->unlight) {
            drawing->SetAmbientColor(1, 1, 1, 1);
            DrawActor(actor, nullptr, nullptr, false);
        } else {
            drawing->SetAmbientColor(dayAmbient.r, dayAmbient.g, dayAmbient.b, dayAmbient.a);
            DrawActor(actor, &sunLight, &auxLight, false);
        }
    }
    drawing->PopRenderState();
}

// RenderMainPasses calls this twice over the same list, first with distortion false and then with
// true, with the second scene copy taken in between when it is needed. The flag goes straight
// through to DrawParticle; the list is not split here.
void KSceneRenderer::RenderParticlePass(bool distortion)
{
    const RenderSetting& settings = Settings();
    drawing->PushRenderState();
    drawing->SetFog(false, 0, 0, 1, 1, 1, 1);
    drawing->SetDepthTest(true, false);
    drawing->SetAlphaTest(true, 1);
    drawing->SetCullMode(2);
    BuildSunLights();
    KSceneLightList lights;
    lights.Push(&sunLight);
    lights.Push(nullptr);
    for (int32_t i = 0; i < particleCount; ++i) {
        KActor* actor = particleActors[i];
        if (!actor->geom || actor->_isHide)
            continue;
        drawing->SetTransform(0, actor->worldMatrix);
        KParticleSysInstance* particles = ParticlesOf(actor);
        if (!actor->geom->AsParticleSys() || !settings.particle || !particles)
            continue;
        if (client && client->rendWire)
            drawing->SetAmbientColor(1, 1, 1, 1);
        Timed(&KStats::particleCycles, [&] {
            drawing->DrawParticle(particles, view->screenAxisX, view->screenAxisY, lights, distortion);
        });
    }
    drawing->PopRenderState();
}

void KSceneRenderer::RenderProjectorPass()
{
    const RenderSetting& settings = Settings();
    drawing->PushRenderState();
    const DayTimeInfo& day = level->curDayTimeInfo;
    drawing->SetFog(false, day.fogStart, day.fogEnd, 0, 0, 0, 0);
    drawing->SetAlphaTest(true, 4);
    drawing->SetDepthTest(true, false);
    OpaqueActorFilter opaque;
    for (int32_t i = 0; i < projectorCount; ++i) {
        KProjector* projector = projectors[i];
        if (!projector->projTex)
            continue;
        // The client sets the dynamic switch only with shader model 2.
        const bool allowed = projector->package ? settings.staticProj : settings.shaderModel2;
        if (!allowed)
            continue;
        // Bright adds the texture to the frame. Dark multiplies: the source itself counts for
        // nothing and the frame is scaled by it, so 0.8 under a texel of 0.5 becomes 0.4 and a
        // white texel changes nothing. Other types blend by alpha.
        switch (projector->projType) {
        case PBT_Bright: drawing->SetBlend(true, kBlendOne, kBlendOne); break;
        case PBT_Dark: drawing->SetBlend(true, kBlendZero, kBlendSourceColor); break;
        default: drawing->SetBlend(true, kBlendSourceAlpha, kBlendInverseSourceAlpha); break;
        }
        const KColor& color = projector->projColor;
        drawing->SetTintColor(color.r, color.g, color.b, color.a);
        const KSphere& sphere = projector->boundSphere;

        if (projector->projTerrain) {
            level->GetSectorsNear(sphere.center, sphere.radius, &projectedTiles);
            for (KTerrainTile* tile : projectedTiles) {
                // A surface that was not drawn this frame has nothing to project onto; the actors
                // below are held to the same rule.
                if (!tile || !tile->drawnThisFrame)
                    continue;
                drawing->SetTransform(0, tile->localToWorld);
                // The product takes a vertex from tile space to world space and on into the
                // projector's texture space, so the tile's matrix has to come first.
                drawing->DrawTerrainProjection(tile, projector->projTex,
                                               KMatrix::Multiply(tile->localToWorld, projector->projTexMatrix));
            }
        }
        if (projector->projSActor || projector->projDActor) {
            level->GetActorsInSphere(sphere.center, sphere.radius, nullptr, &opaque, &projectedActors);
            for (KActor* actor : projectedActors) {
                const bool wanted = actor->package ? projector->projSActor : projector->projDActor;
                if (!actor->renderedThisFrame || !wanted || !actor->geom || actor->geom->fileLost)
                    continue;
                drawing->SetTransform(0, actor->worldMatrix);
                const KMatrix projection = KMatrix::Multiply(actor->worldMatrix, projector->projTexMatrix);
                if (KStaticMesh* mesh = actor->geom->AsStaticMesh())
                    drawing->DrawStaticMeshProjection(mesh, projector->projTex, projection);
                else if (KSkelMesh* mesh = actor->geom->AsSkelMesh())
                    drawing->DrawSkeletalMeshProjection(mesh, actor->SkelInstance(), projector->projTex, projection);
            }
        }
    }
    drawing->PopRenderState();
}

// ---------------------------------------------------------------------------
// Decorations

bool KSceneRenderer::IsDecorationTileNear(const KTerrainTile& tile) const
{
    // The tile counts as near while the sphere around its box touches the decoration radius. A
    // flat tile of 60 by 80 has a half diagonal of 50, so a radius of 100 takes it in up to 150
    // away.
    const KBox& bounds = tile.bounds;
    const KVector centre = ScaleVector(bounds.min + bounds.max, 0.5f);
    const KVector diagonal = bounds.max - bounds.min;
    const KVector toEye = view->location - centre;
    return std::sqrt(Dot(toEye, toEye)) <= std::sqrt(Dot(diagonal, diagonal)) / 2 + level->decoRadius;
}

// Bends each decoration by a cosine wave that travels across the world. The result goes to
// swayRotation while rotation stays the resting pose, so the sway does not build up from frame to
// frame. level->terrainInfo must not be null here; RenderDecorationPass returns before calling
// when it is.
void KSceneRenderer::SwayDecorations(KTerrainTile& tile, float time, int32_t windYaw)
{
    const KArray<TerrainUpperLayer>& layers = level->terrainInfo->upperLayers;
    const KVector origin { tile.localToWorld.M[3][0], tile.localToWorld.M[3][1], tile.localToWorld.M[3][2] };
    const float drift = time * level->windSpeed;
    const float wavelengthX = level->windWavelenX;
    const float wavelengthY = level->windWavelenY;
    for (int32_t i = 0; i < tile.decorations.Count() && i < tile.decoLayerIndices.Count(); ++i) {
        const int32_t layer = tile.decoLayerIndices[i];
        if (layer < 0 || layer >= layers.Count() || !layers[layer].enablePhysics)
            continue;
        for (Decoration& decoration : tile.decorations[i]) {
            // The world position, from the tile's origin and its cell units, sets the phase, so
            // neighbours sway nearly together even across a tile border. The drift, time
            // multiplied by wind speed, moves the wave along.
            const float x = std::fabs(origin.x + tile.cellSize * decoration.location.x) + drift;
            const float y = std::fabs(origin.y + tile.cellSize * decoration.location.y) + drift;
            // Keeps the remainder within one wavelength: x = 25 with a wavelength of 10 leaves 5.
            // That is half a wave, so the angle comes to -32767 and the cosine to about -1. With a
            // wavelength of 0 both truncations give 0 and the cosine stays at 1, a constant lean.
            const float mx = x - float(Truncate(x / wavelengthX)) * wavelengthX;
            const float my = y - float(Truncate(y / wavelengthY)) * wavelengthY;
            const float sway = (WindCosine(Truncate(-65535 * mx / wavelengthX)) * level->windSwingX
                                + WindCosine(Truncate(-65535 * my / wavelengthY)) * level->windSwingY)
                * 0.001f;
            // With both swings at 100 and both cosines at 1, sway is 0.2 and the pitch shifts by
            // 3276, about 18 degrees. Yaw moves by the same share of the wind's heading.
            decoration.swayRotation.pitch = decoration.rotation.pitch + Truncate(sway * 16384);
            decoration.swayRotation.yaw = decoration.rotation.yaw + Truncate(sway * float(windYaw));
            decoration.swayRotation.roll = decoration.rotation.roll;
        }
    }
}

// Gathers the near tiles, sways their decorations, then writes instance records into one dynamic
// buffer, layer by layer, and draws each layer's stretch of it with one call. When the buffer
// fills up, what it holds is drawn and writing starts over from the beginning.
void KSceneRenderer::RenderDecorationPass()
{
    if (!level->terrainInfo)
        return;
    const KArray<TerrainUpperLayer>& layers = level->terrainInfo->upperLayers;
    KTerrainTile* nearTiles[kListSize];
    int32_t nearCount = 0;
    for (int32_t i = 0; i < visibleTileCount; ++i)
        if (IsDecorationTileNear(*visibleTiles[i]))
            nearTiles[nearCount++] = visibleTiles[i];

    if (level->decoPhysics) {
        // Wind along +y is a quarter turn: pi / 2 times the factor, or 16383 after truncation. A
        // zero wind vector gives atan2(0, 0), which is 0.
        const int32_t windYaw = Truncate(std::atan2(level->windDir.y, level->windDir.x) * kAngleFactor);
        const float time = TheEngine ? TheEngine->time : 0.0f;
        for (int32_t i = 0; i < nearCount; ++i)
            SwayDecorations(*nearTiles[i], time, windYaw);
    }

    drawing->PushRenderState();
    drawing->SetDepthTest(true, true);
    drawing->SetAlphaTest(true, 16);
    drawing->SetBlend(true, kBlendSourceAlpha, kBlendInverseSourceAlpha);
    if (client && client->rendWire)
        drawing->SetAmbientColor(1, 1, 1, 1);
    BuildSunLights();
    // The copy takes the huge radius, so the shared sunLight keeps its own. The list holds the
    // copy's address, so the copy has to live until the last drawRuns.
    SceneLight sun = sunLight;
    sun.radius = 10000000;
    KSceneLightList lights;
    lights.Push(&sun);

    // One run per upper layer in the buffer: its first byte.
    struct Run {
        int32_t layer;
        int32_t start;
    };
    KArray<Run> runs;
    int32_t written = 0;
    int32_t runStart = 0;
    // Notes where a layer's stretch begins, once per buffer. Later tiles of the same layer return
    // early and so extend the same run, which works because the outer loop finishes one layer
    // before starting the next. A layer that wrote nothing gets no run.
    auto record = [&](int32_t layer) {
        if (written <= runStart)
            return;
        for (const Run& run : runs)
            if (run.layer == layer)
                return;
        runs.Push(Run { layer, runStart });
    };
    auto drawRuns = [&](int32_t end) {
        // A run ends where the next one starts, and the last one at end. Starts of 0 and 520 with
        // an end of 780 give 520 / 52 = 10 and 260 / 52 = 5 instances.
        for (int32_t k = 0; k < runs.Count(); ++k) {
            const int32_t runEnd = k + 1 < runs.Count() ? runs[k + 1].start : end;
            KStaticMesh* mesh = layers[runs[k].layer].staticMesh;
            KMaterial* skin = mesh && !mesh->skins.IsEmpty() ? mesh->skins[0] : nullptr;
            drawing->AddStaticMeshInstance(mesh, skin ? skin->diffuse : nullptr, lights, runs[k].start,
                                           (runEnd - runs[k].start) / kRecordBytes);
        }
        runs.Empty();
    };

    for (int32_t layer = 0; layer < layers.Count(); ++layer) {
        for (int32_t t = 0; t < nearCount; ++t) {
            KTerrainTile& tile = *nearTiles[t];
            const int32_t list = tile.decoLayerIndices.IndexOf(layer);
            if (list < 0 || list >= tile.decorations.Count() || tile.decorations[list].IsEmpty())
                continue;
            KArray<Decoration>& decorations = tile.decorations[list];
            int32_t next = 0;
            bool done = drawing->beginStaticMeshInstance(level->decoRadius, decorations, 0, tile.localToWorld,
                                                         written, next);
            // While done is false the buffer is full and decorations remain. The part written so
            // far is recorded first, the buffer is closed, and only then drawn; after that writing
            // restarts at offset 0. The position in next counts bytes of records, so 5200 / 52
            // resumes at decoration 100.
            while (!done) {
                record(layer);
                drawing->endStaicMeshInstance();
                drawRuns(kDynamicBytes);
                written = 0;
                runStart = 0;
                done = drawing->beginStaticMeshInstance(level->decoRadius, decorations, next / kRecordBytes,
                                                        tile.localToWorld, written, next);
            }
            record(layer);
            // Moved along only after recording; the other way round, written would equal runStart
            // and record would find nothing to note.
            runStart = written;
        }
    }
    drawing->endStaicMeshInstance();
    drawRuns(written);
    drawing->PopRenderState();
}

// ---------------------------------------------------------------------------
// Sky

void KSceneRenderer::RenderSky()
{
    if (!Settings().sky)
        return;
    const KMatrix eye = EyeTranslation(view->location);
    drawing->PushRenderState();
    drawing->SetClipPlane(false, 0, 0, 0, 0);
    drawing->SetStencil(CMP_ALWAYS, 1, -1, STENCILOP_KEEP, STENCILOP_KEEP, STENCILOP_KEEP, -1);
    drawing->SetDepthTest(false, false);
    drawing->SetFog(false, 0, 0, 0, 0, 0, 0);
    drawing->SetBlend(false, kBlendSourceAlpha, kBlendInverseSourceAlpha);
    drawing->SetTransform(0, eye);
    drawing->SetCullMode(2);
    // This comparison is the one in force for the dome, which is drawn only where the stencil is
    // not 1.
    drawing->SetStencil(CMP_NOTEQUAL, 1, -1, STENCILOP_KEEP, STENCILOP_KEEP, STENCILOP_KEEP, -1);
    drawing->SetTransform(1, view->viewMatrix);
    drawing->SetTransform(0, eye);
    drawing->DrawSkyDome(level);
    drawing->PopRenderState();
}

void KSceneRenderer::RenderSkyUnits(int32_t daySlice)
{
    const DayTimeInfo* slice = SliceAt(*level, daySlice);
    if (!slice)
        return;
    BeginSkyState(*drawing, *view, CMP_NOTEQUAL);
    SceneLight light = SkyLight();
    KSceneLightList lights;
    lights.Push(&light);
    lights.Push(&light);
    drawing->SetAmbientColor(0.5f, 0.5f, 0.5f, 1);
    const KMatrix eye = EyeTranslation(view->location);
    for (KActor* actor : slice->skyActors) {
        if (!actor)
            continue;
        // The unit is placed relative to the eye: one at {0, 0, 100} with the eye at {10, 20, 5}
        // is drawn at {10, 20, 105}.
        drawing->SetTransform(0, KMatrix::Multiply(Placement(actor->location, actor->rotation, actor->scale), eye));
        DrawSkyActor(*drawing, *view, actor, lights);
    }
    drawing->PopRenderState();
}

float KSceneRenderer::LensFlareIntensity(float cosine) const
{
    if (!(level->flareMax > 0))
        return 0;
    const float edge = 2 * cosine - 1;
    return edge * edge * level->flareAlpha / level->flareMax;
}

void KSceneRenderer::RenderLensFlare(int32_t daySlice)
{
    const DayTimeInfo* slice = SliceAt(*level, daySlice);
    if (!slice)
        return;
    const KVector forward = ForwardAxis(view->rotation);
    const KVector sun = ForwardAxis(slice->sunLightRot);
    // The sun's direction points away from the sun, so the sign is turned: 1 means looking
    // straight into it.
    const float cosine = -Dot(forward, sun);
    // Half is the cosine of 60 degrees. The cut also keeps the intensity formula in its range:
    // below 0.5 its edge turns negative and the square grows again, so a cosine of 0 would come
    // out as bright as 1.
    if (cosine < 0.5f)
        return;
    const KVector towardSun = ScaleVector(sun, -1);
    // No result is taken here; the intensity below reads flareAlpha and flareMax from the level,
    // so the trace has to stay ahead of it.
    level->TraceSun(view->location, towardSun);
    const float intensity = LensFlareIntensity(cosine);

    BeginSkyState(*drawing, *view, CMP_ALWAYS);
    SceneLight light = SkyLight();
    light.location = view->location;
    light.specColor = KColor { 0.5f, 0.5f, 0.5f, 1 };
    KSceneLightList lights;
    lights.Push(&light);
    lights.Push(&light);
    drawing->SetAmbientColor(0.5f, 0.5f, 0.5f, 1);
    if (KActor* flare = slice->lensFlareActor) {
        if (KParticleSysInstance* particles = ParticlesOf(flare))
            particles->SetAlpha(intensity);
        // The flare sits on the view direction mirrored about the sun's.
        const KVector mirrored = forward - ScaleVector(towardSun, 2 * Dot(forward, towardSun));
        // Looking straight at the sun, mirrored is the opposite of towardSun, so the flare's
        // forward axis points back at the viewer. Pitch takes -z because positive pitch lowers the
        // forward axis, the same sign as in the lighting's ForwardOf.
        const KRotator rotation {
            Truncate(std::atan2(-mirrored.z, std::sqrt(mirrored.x * mirrored.x + mirrored.y * mirrored.y))
                     * kAngleFactor),
            Truncate(std::atan2(mirrored.y, mirrored.x) * kAngleFactor), 0 };
        // Puts the flare 22 units from the eye toward the sun and stores the matrix in the actor
        // itself. With the eye at {10, 0, 0} and the sun straight overhead it ends up at {10, 0,
        // 22}.
        flare->worldMatrix = KMatrix::Multiply(Placement(ScaleVector(towardSun, 22), rotation, KVector { 1, 1, 1 }),
                                               EyeTranslation(view->location));
        drawing->SetTransform(0, flare->worldMatrix);
        DrawSkyActor(*drawing, *view, flare, lights);
    }
    drawing->PopRenderState();
}

// ---------------------------------------------------------------------------
// Debug overlays

void KSceneRenderer::RenderDebugBoxes()
{
    const RenderSetting& settings = Settings();
    const KColor blue { 0, 0, 1, 1 };
    const KColor red { 1, 0, 0, 1 };
    const KColor green { 0, 1, 0, 1 };
    const KColor white { 1, 1, 1, 1 };
    const KColor yellow { 1, 1, 0, 1 };
    if (settings.actorBBox) {
        auto batch = std::make_unique<KLineBatch>(*drawing, false);
        drawing->PushRenderState();
        for (int32_t i = 0; i < opaqueCount; ++i) {
            KActor* actor = opaqueActors[i];
            drawing->SetTransform(0, ::IdentityMatrix);
            batch->AddBox(actor->boundBox.min, actor->boundBox.max, blue);
            // The lines are flushed before the transform changes, since the boxes are in world
            // space and the collision lines after them are in the mesh's own.
            batch->Flush(true);
            KStaticMesh* mesh = actor->geom ? actor->geom->AsStaticMesh() : nullptr;
            if (!mesh)
                continue;
            drawing->SetTransform(0, Placement(actor->location, actor->rotation, actor->scale));
            const StaticMeshData& collision = mesh->collisionData;
            // Rounds down to whole triangles: 10 indices give 9, and the odd one is left out.
            const int32_t corners = collision.treeIndices.Count() / 3 * 3;
            for (int32_t t = 0; t < corners; t += 3) {
                KVector points[3];
                bool inside = true;
                for (int32_t c = 0; c < 3; ++c) {
                    const int32_t index = collision.treeIndices[t + c];
                    inside = inside && index < collision.positions.Count();
                    if (inside)
                        points[c] = collision.positions[index];
                }
                if (!inside)
                    continue;
                batch->AddLine(points[0], points[1], red);
                batch->AddLine(points[1], points[2], red);
                batch->AddLine(points[2], points[0], red);
            }
            batch->Flush(true);
            const KVector half { 0.04f, 0.04f, 0.04f };
            for (const KVector& point : mesh->emitPoints)
                batch->AddBox(point - half, point + half, green);
            batch->Flush(true);
        }
        drawing->SetTransform(0, ::IdentityMatrix);
        for (int32_t i = 0; i < translucentCount; ++i)
            batch->AddBox(translucentActors[i]->boundBox.min, translucentActors[i]->boundBox.max, red);
        for (int32_t i = 0; i < particleCount; ++i)
            batch->AddBox(particleActors[i]->boundBox.min, particleActors[i]->boundBox.max, white);
        auto fogBox = [&](const KFogVolume* fog) {
            batch->AddBox(KVector { fog->location.x - fog->radius, fog->location.y - fog->radius, fog->boundBox.min.z },
                          KVector { fog->location.x + fog->radius, fog->location.y + fog->radius, fog->boundBox.max.z },
                          yellow);
        };
        for (int32_t i = 0; i < fogInsideCount; ++i)
            fogBox(fogInside[i]);
        for (int32_t i = 0; i < fogNearCount; ++i)
            fogBox(fogNear[i]);
        batch->Flush(true);
        drawing->PopRenderState();
    }
    if (settings.terrainBBox) {
        drawing->PushRenderState();
        drawing->SetTransform(0, ::IdentityMatrix);
        auto batch = std::make_unique<KLineBatch>(*drawing, false);
        for (int32_t i = 0; i < visibleTileCount; ++i)
            batch->AddBox(visibleTiles[i]->bounds.min, visibleTiles[i]->bounds.max, yellow);
        batch->Flush(true);
        drawing->PopRenderState();
    }
}

void KSceneRenderer::RenderAntiportalLines()
{
    auto batch = std::make_unique<KLineBatch>(*drawing, false);
    drawing->PushRenderState();
    drawing->SetTransform(0, ::IdentityMatrix);
    const KColor green { 0, 1, 0, 1 };
    for (int32_t i = 0; i < antiportalCount; ++i) {
        const KVector* c = antiportals[i]->corners;
        // The remainder closes the outline: edge 3 runs from corner 3 back to corner 0.
        for (int32_t e = 0; e < 4; ++e)
            batch->AddLine(c[e], c[(e + 1) % 4], green);
    }
    batch->Flush(true);
    drawing->PopRenderState();
}
