/*
 * Draws one frame of a level from lists of what the view can see. Collect narrows the active
 * sectors to visible ones, gathers their actors as candidates, blends the fog, builds the
 * antiportals' occlusion planes and then sorts what is left into fixed lists of actors, lights,
 * projectors and terrain tiles. Render sets the frustum planes before collecting, since the
 * culling tests read them, and then runs the passes in an order that depends on whether the eye is
 * under water. The lists live in the renderer with their counts and are only appended to, so
 * ClearLists must come before a second collection.
 */
#include "KSceneRenderer.h"
#include "KSceneRendererInternal.h"

#include "KActor.h"
#include "KClient.h"
#include "KController.h"
#include "KD3DRenderInterface.h"
#include "KEngine.h"
#include "KGeom.h"
#include "KLevel.h"
#include "KMath.h"
#include "KPassProbe.h"
#include "KPlatform.h"
#include "KStats.h"
#include "KTerrainSector.h"

#include "gfx/GfxTypes.h"

#include <cmath>
#include <optional>

// Number of the current collection. An actor whose renderStamp equals it was already handled, so
// raising it once makes every actor new again without a walk to reset flags.
uint32_t SceneCollectionStamp = 0;

namespace {

// The candidates of one collection: actors to draw and actors whose light
// may count, before the antiportal test.
KActor* gActorCandidates[KSceneRenderer::kActorListSize];
// Both arrays are scratch space shared by all renderers: their counts are locals of Collect, so
// nothing carries over between collections and two must not run at once.
KActor* gLightCandidates[KSceneRenderer::kActorListSize];

// Appends to a fixed list unless it is full; false when full.
template <typename T, int32_t N>
bool Append(T* (&list)[N], int32_t& count, T* entry)
{
    // A full list drops the entry and leaves the count alone, so count never passes N. Callers
    // that keep a flag for the entry set it only on true.
    if (count >= N)
        return false;
    list[count++] = entry;
    return true;
}

float HorizontalDistance(const KVector& a, const KVector& b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

// Moves current toward target by step; at the target when within a step.
float StepToward(float current, float target, float step)
{
    // Stops exactly on the target instead of swinging around it. From 10 toward 20 with step 4 the
    // calls give 14, 18 and then 20, as the last gap of 2 is within the step.
    if (target == current || std::fabs(target - current) <= step)
        return target;
    return target > current ? current + step : current - step;
}

// The sector's key in the terrain buffer pool: its grid indices in row order.
int32_t TerrainKeyOf(const KTerrainSector& sector)
{
    // Unique within a level because gridX stays below width: with width 16, gridY 2 and gridX 3
    // give 35. Releasing a sector's buffers depends on the same key they were stored under.
    return sector.gridY * sector.level->width + sector.gridX;
}

} // namespace

// Keeps the pointers without owning them, so they must outlive the renderer. Nulls are accepted
// here; Render returns early on a null level, view or interface, while a null client is checked at
// each use.
KSceneRenderer::KSceneRenderer(KLevel* level, KClient* client, KSceneView* view, KD3DRenderInterface* drawing)
    : view(view)
    , drawing(drawing)
    , client(client)
    , level(level)
{
}

KSceneRenderer::~KSceneRenderer() = default;

bool KSceneRenderer::IsSkipped(KActor* actor)
{
    if (actor->isSkipLvlRender)
        return true;
    // A projector needs no geometry of its own to take part, so it passes where other actors
    // without geometry are dropped.
    if (!actor->geom && !Cast<KProjector>(actor))
        return true;
    return actor->transparency >= 1;
}

// ---------------------------------------------------------------------------
// The frame

void KSceneRenderer::Render()
{
    if (!level || !view || !drawing)
        return;
    const double start = GetHighResTime();
    const RenderSetting& settings = Settings();

    drawing->level = level;
    // Frees the terrain buffers of sectors that have left the level, before any drawing of this
    // frame.
    for (KTerrainSector* sector : level->unloadSectors)
        drawing->ReleaseResourceOf(TerrainKeyOf(*sector));
    drawing->PushRenderState();
    // Must precede Collect, whose sphere and box tests run against these planes.
    frustumPlanes = view->GetFrustumPlanes();
    Timed(&KStats::visCheckcycles, [&] { Collect(true); });

    TheStats->validZoneNum = level->activeSectors.Count();
    TheStats->visZoneNum = visibleSectorCount;
    TheStats->visTerrainNum = visibleTileCount;
    TheStats->visOpaqueActorNum = opaqueCount;
    TheStats->visTransActorNum = translucentCount;
    TheStats->visParticleNum = particleCount;
    TheStats->visAntiportalNum = antiportalCount;
    TheStats->visLightNum = lightCount;
    // Reset after collection and before the first pass, so the totals belong to this frame alone.
    materialCount = 0;
    triangleCount = 0;

    if (client && client->rendWire) {
        drawing->Clear(true, 0, 0, 0, 0, true, 1.0f, true, 0);
        drawing->SetFillMode(0);
        drawing->SetCullMode(2);
    } else {
        drawing->SetFillMode(1);
    }
    drawing->SetTransform(1, view->viewMatrix);
    drawing->SetTransform(2, view->projMatrix);
    // The optional lets the probe end at the reset below, before the next pass starts, instead of
    // at the end of the function.
    std::optional<KProbedPass> clearing(std::in_place, "clear");
    if (settings.sky) {
        // Everything drawn from here on marks the stencil: what stays 0 is sky.
        drawing->Clear(false, 0, 0, 0, 1, true, 1.0f, true, 0);
        drawing->SetStencil(plat::gfx::CMP_ALWAYS, 1, -1, plat::gfx::STENCILOP_KEEP, plat::gfx::STENCILOP_KEEP,
                            plat::gfx::STENCILOP_REPLACE, -1);
    } else {
        drawing->Clear(true, 0, 0, 0, 1, true, 1.0f, true, 0);
    }
    clearing.reset();
    if (client && client->drawZPath) {
        KProbedPass pass("depth prepass");
        RenderDepthPrepass();
    }

    // camProjType is the client's, copied into the view every frame.
    const bool aboveWater = !view->underWater || view->camProjType != CPT_Perspective;
    // Shared by both branches, which call it right after RenderSky. The second slice is drawn only
    // while one is set.
    auto skyUnits = [&] {
        KProbedPass pass("sky");
        RenderSkyUnits(level->drawFromSlice);
        if (level->drawToSlice != KLevel::kNoSlice)
            RenderSkyUnits(level->drawToSlice);
    };
    if (aboveWater) {
        Timed(&KStats::ambPassCycles, [&] {
            KProbedPass pass("ambient");
            RenderAmbientPass();
        });
        // Read straight after the ambient pass, so whatever later passes add to the two counters
        // does not show in these statistics.
        TheStats->visMtlNum = materialCount;
        TheStats->visTriNum = triangleCount;
        Timed(&KStats::skyCycles, [&] {
            KProbedPass pass("sky");
            RenderSky();
        });
        skyUnits();
        const LightAndShadow& shadows = settings.lightAndShadow;
        Timed(&KStats::sunPassCycles, [&] {
            KProbedPass pass("sun light");
            // The volume shadows are a fallback: they run only when there is no sun pass and the
            // setting asks for them.
            if (HasSunPass())
                RenderSunPass();
            else if (shadows.useVShadow)
                RenderVolumeShadowPass();
        });
        if (shadows.dynLight) {
            Timed(&KStats::dynLightPassCycles, [&] {
                KProbedPass pass("dynamic lights");
                // One pass for each light Collect listed, so the cost grows with lightCount. The
                // under water branch has no such loop.
                for (int32_t i = 0; i < lightCount; ++i)
                    RenderLightPass(lights[i]);
            });
        }
    } else {
        Timed(&KStats::underWaterPassCycles, [&] {
            KProbedPass pass("under water");
            RenderUnderWaterPass();
        });
        Timed(&KStats::skyCycles, [&] {
            KProbedPass pass("sky");
            RenderSky();
        });
        skyUnits();
    }
    RenderMainPasses();
    {
        KProbedPass pass("lens flare");
        RenderLensFlare(level->drawFromSlice);
    }
    if (TheEngine && TheEngine->controller)
        TheEngine->controller->DrawScene(drawing);
    drawing->PopRenderState();

    // The water's shaders read the lists of the eye's own view again.
    if (settings.water && settings.pWater && aboveWater) {
        // Collect appends without resetting counts, so skipping this would list everything twice.
        // As the second run gathers no lights, lightCount stays 0 afterwards.
        ClearLists();
        Collect(false);
    }
    TheStats->levelRenderCycles += GetHighResTime() - start;
}

void KSceneRenderer::ClearLists()
{
    antiportalCount = 0;
    fogNearCount = 0;
    fogInsideCount = 0;
    visibleSectorCount = 0;
    visibleTileCount = 0;
    opaqueCount = 0;
    translucentCount = 0;
    particleCount = 0;
    lightCount = 0;
    projectorCount = 0;
}

// ---------------------------------------------------------------------------
// Collection

void KSceneRenderer::Collect(bool collectLights)
{
    if (!level || !view)
        return;
    const RenderSetting& settings = Settings();
    const KVector& eye = view->location;

    for (KTerrainSector* sector : level->activeSectors) {
        sector->isVisible = 0;
        if (IsBoxOutside(GetSectorBox(sector)))
            continue;
        // The flag follows the list, not just the test: a sector that finds the list full stays
        // invisible, and its actors and tile are not visited.
        if (Append(visibleSectors, visibleSectorCount, sector))
            sector->isVisible = 1;
    }

    ++SceneCollectionStamp;
    int32_t actorCandidates = 0;
    int32_t lightCandidates = 0;
    // Copied before BlendFog runs, so the distance limit below uses the fog end left by the
    // previous blend.
    const float dayFogEnd = level->curDayTimeInfo.fogEnd;
    for (int32_t s = 0; s < visibleSectorCount; ++s) {
        for (KActor* actor : visibleSectors[s]->actors) {
            if (!actor)
                continue;
            // An actor can stand in the lists of several sectors; the stamp lets only its first
            // appearance through.
            if ((client && client->rendRadar && actor->isNetUnit) || actor->renderStamp == SceneCollectionStamp)
                continue;
            actor->renderStamp = SceneCollectionStamp;
            actor->renderedThisFrame = 0;
            // Distance from the eye to the surface of the bounding sphere, negative when the eye
            // is inside it.
            const float gap = Distance(eye, actor->location) - actor->boundSphere.radius;

            if (KFogVolume* fog = Cast<KFogVolume>(actor)) {
                if (gap <= settings.actorShowDist)
                    Append(fogNear, fogNearCount, fog);
                const float halfHeight = fog->height / 2;
                // The volume is an upright cylinder centred on its location, borders included: a
                // height of 200 at z 100 covers z 0 to 200. This comes before the frustum test, so
                // a volume around the eye counts wherever its bounds lie.
                const bool eyeInside = HorizontalDistance(eye, fog->location) - fog->radius <= 0
                                    && fog->location.z - halfHeight <= eye.z && eye.z <= fog->location.z + halfHeight;
                if (!eyeInside)
                    continue;
                bool listed = false;
                for (int32_t i = 0; i < fogInsideCount; ++i)
                    listed = listed || fogInside[i] == fog;
                if (!listed)
                    Append(fogInside, fogInsideCount, fog);
            } else {
                const float showDist = actor->boundSphere.radius >= settings.tinyActorRadius ? settings.actorShowDist
                                                                                              : settings.tinyShowDist;
                // Nothing is worth drawing past the end of the fog. With a show distance of 8000
                // and fog ending at 6000 the limit is 6000; an actor 6400 away with radius 500 has
                // a gap of 5900 and stays.
                const float limit = FMin(showDist, dayFogEnd);
                if (view->camProjType == CPT_Perspective && gap > limit)
                    continue;
                // Tested ahead of the skip test and the actor's own bounds, because a light
                // without geometry, or one standing off screen, can still reach into the view.
                if (actor->HasLight()) {
                    KSphere light;
                    actor->GetLightSphere(&light);
                    if (!IsSphereOutside(light.center, light.radius) && lightCandidates < kActorListSize)
                        gLightCandidates[lightCandidates++] = actor;
                }
                // NOTE: antiportals have no geometry, which the skip test
                // drops; they would never occlude anything.
                if (!Cast<KAntiPortal>(actor) && IsSkipped(actor))
                    continue;
            }

            if (IsSphereOutside(actor->boundSphere.center, actor->boundSphere.radius))
                continue;
            // Actors wait as candidates because an antiportal that hides them may turn up later in
            // the walk.
            if (KAntiPortal* antiportal = Cast<KAntiPortal>(actor))
                Append(antiportals, antiportalCount, antiportal);
            else if (actorCandidates < kActorListSize)
                gActorCandidates[actorCandidates++] = actor;
        }
    }

    // Needs the complete fogInside list, so it waits until the walk over the sectors is done.
    BlendFog();

    // Index i pairs a plane set with its antiportal. The occlusion tests below read these sets, so
    // they must all be built first.
    for (int32_t i = 0; i < antiportalCount; ++i)
        occlusionPlanes[i] = antiportals[i]->BuildOcclusionPlanes(eye);
    for (int32_t i = 0; i < actorCandidates; ++i) {
        KActor* actor = gActorCandidates[i];
        if (!IsSphereOccluded(actor->boundSphere.center, actor->boundSphere.radius))
            AddVisibleActor(actor);
    }
    if (collectLights) {
        for (int32_t i = 0; i < lightCandidates; ++i) {
            KSphere light;
            gLightCandidates[i]->GetLightSphere(&light);
            if (!IsSphereOccluded(light.center, light.radius))
                AddLight(gLightCandidates[i]);
        }
    }

    for (int32_t s = 0; s < visibleSectorCount; ++s) {
        KTerrainSector* sector = visibleSectors[s];
        KTerrainTile& tile = sector->tile;
        // Cleared before the tests, so a tile culled now does not keep the mark of an earlier
        // collection.
        tile.drawnThisFrame = 0;
        if (IsBoxOutside(tile.bounds) || IsBoxOccluded(tile.bounds))
            continue;
        SetTileLod(sector);
        if (Append(visibleTiles, visibleTileCount, &tile))
            tile.drawnThisFrame = 1;
    }
}

void KSceneRenderer::SetTileLod(KTerrainSector* sector)
{
    KTerrainTile& tile = sector->tile;
    const RenderSetting& settings = Settings();
    const KArray<float>& bias = level->terrLodBias;
    // NOTE: without distances there is no level to pick; the finest is drawn.
    if (!settings.terrLod || bias.IsEmpty()) {
        tile.lodIndex = 0;
        return;
    }
    const float distance = HorizontalDistance(view->location, sector->GetCenter());
    // Starts at the last level, which stands when the tile lies beyond every distance. With
    // distances 1000 and 3000, a tile at 2000 gets level 1, one at 500 gets level 0, and one at
    // 5000 keeps level 1.
    tile.lodIndex = bias.Count() - 1;
    for (int32_t i = 0; i < bias.Count(); ++i) {
        if (bias[i] > distance) {
            tile.lodIndex = i;
            break;
        }
    }
}

void KSceneRenderer::AddVisibleActor(KActor* actor)
{
    // No return follows, so a projector that also has geometry goes on into a draw list as well.
    if (KProjector* projector = Cast<KProjector>(actor))
        Append(projectors, projectorCount, projector);
    if (!actor->geom || actor->_isHide)
        return;
    actor->renderedThisFrame = 1;
    if (actor->geom->AsParticleSys())
        Append(particleActors, particleCount, actor);
    else if (actor->IsTranslucent())
        Append(translucentActors, translucentCount, actor);
    else
        Append(opaqueActors, opaqueCount, actor);
    // Children follow their parent without culling tests of their own. A parent that is hidden or
    // has no geometry returned above, which leaves its children out too.
    for (KActor* child : actor->children)
        if (child)
            AddVisibleActor(child);
}

// Copies the light's values into the next free entry, so the passes read them as they were at
// collection; the actor itself is only pointed to. Lights past kListSize are dropped.
void KSceneRenderer::AddLight(KActor* actor)
{
    if (lightCount >= kListSize)
        return;
    KSphere sphere;
    actor->GetLightSphere(&sphere);
    LightEntry& entry = lights[lightCount++];
    entry.light.type = SLT_Point;
    entry.light.location = sphere.center;
    entry.light.radius = sphere.radius;
    entry.light.color = actor->lightColor;
    entry.light.specColor = actor->lightSpecColor;
    entry.actor = actor;
}

KBox KSceneRenderer::GetSectorBox(KTerrainSector* sector) const
{
    KBox box { sector->GetMinCorner(), sector->GetMaxCorner() };
    // Replaces the sector's own heights with the view range around the eye, so actors high above
    // or far below the ground do not lose their sector. An eye at z 200 with zMax 5000 gives -4800
    // to 5200.
    box.min.z = view->location.z - view->zMax;
    box.max.z = view->location.z + view->zMax;
    return box;
}

// ---------------------------------------------------------------------------
// Tests

bool KSceneRenderer::IsSphereOutside(const KVector& center, float radius) const
{
    // The planes face outward, so a positive distance lies outside. One plane is enough to reject:
    // at radius 50 a distance of 51 is outside, while 50 still touches and is kept.
    for (const KPlane& plane : frustumPlanes)
        if (PlaneDot(plane, center) > radius)
            return true;
    return false;
}

bool KSceneRenderer::IsBoxOutside(const KBox& box) const
{
    const KVector center = ScaleVector(box.min + box.max, 0.5f);
    const KVector half = ScaleVector(box.max - box.min, 0.5f);
    // The same test as for spheres, with the box's reach along the plane's normal in place of the
    // radius.
    for (const KPlane& plane : frustumPlanes)
        if (PlaneDot(plane, center) > PlaneBoxReach(plane, half))
            return true;
    return false;
}

bool KSceneRenderer::IsSphereOccluded(const KVector& center, float radius) const
{
    for (int32_t i = 0; i < antiportalCount; ++i) {
        const KArray<KPlane>& planes = occlusionPlanes[i];
        // An antiportal with no planes hides nothing; without this start value the empty loop
        // would leave everything hidden.
        bool hidden = !planes.IsEmpty();
        // Hidden means wholly behind every plane of one antiportal. At radius 50 a distance of -50
        // passes and -49 does not. Two antiportals that each cover half do not add up.
        for (const KPlane& plane : planes)
            hidden = hidden && PlaneDot(plane, center) <= -radius;
        if (hidden)
            return true;
    }
    return false;
}

bool KSceneRenderer::IsBoxOccluded(const KBox& box) const
{
    const KVector center = ScaleVector(box.min + box.max, 0.5f);
    const KVector half = ScaleVector(box.max - box.min, 0.5f);
    for (int32_t i = 0; i < antiportalCount; ++i) {
        const KArray<KPlane>& planes = occlusionPlanes[i];
        bool hidden = !planes.IsEmpty();
        // Farthest corner counts: the box must clear each plane by its full reach, so a box that
        // is partly covered is still drawn.
        for (const KPlane& plane : planes)
            hidden = hidden && PlaneDot(plane, center) <= -PlaneBoxReach(plane, half);
        if (hidden)
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Fog

void KSceneRenderer::BlendFog()
{
    DayTimeInfo& current = level->curDayTimeInfo;
    DayTimeInfo& computed = level->dayTimeInfo;
    float speed = level->fogSpeed;
    KColor colorSpeed = level->fogColSpeed;
    float start = computed.fogStart;
    float end = computed.fogEnd;
    KColor color = computed.fogColor;
    // Inside volumes the target takes the smallest distances and speeds among them, and the
    // colours multiply together and with the day's colour. Reds of 0.5 and 0.8 under a day red of
    // 0.5 give 0.2.
    if (fogInsideCount > 0) {
        const KFogVolume* first = fogInside[0];
        speed = first->speed;
        colorSpeed = first->cspeed;
        start = first->fogStart;
        end = first->fogEnd;
        color = first->fogColor;
        for (int32_t i = 1; i < fogInsideCount; ++i) {
            const KFogVolume* fog = fogInside[i];
            speed = FMin(speed, fog->speed);
            start = FMin(start, fog->fogStart);
            end = FMin(end, fog->fogEnd);
            colorSpeed.r = FMin(colorSpeed.r, fog->cspeed.r);
            colorSpeed.g = FMin(colorSpeed.g, fog->cspeed.g);
            colorSpeed.b = FMin(colorSpeed.b, fog->cspeed.b);
            color = ScaleVector4(color, fog->fogColor.r, fog->fogColor.g, fog->fogColor.b, fog->fogColor.a);
        }
        const KColor& day = computed.fogColor;
        color = ScaleVector4(color, day.r, day.g, day.b, day.a);
    }

    const float frameTime = TheEngine ? TheEngine->frameTime : 0;
    // Speeds are per unit of frame time, so the blend does not depend on the frame rate: speed 400
    // over 0.02 moves a fog start of 1000 toward 500 by 8, to 992. Without an engine the step is 0
    // and the values hold.
    const float step = speed * frameTime;
    computed.fogStart = StepToward(current.fogStart, start, step);
    computed.fogEnd = StepToward(current.fogEnd, end, step);
    const KColor& now = current.fogColor;
    // Alpha is not compared. It is taken over with the whole colour once red, green and blue have
    // arrived; until then the steps below leave it alone.
    if (color.r == now.r && color.g == now.g && color.b == now.b) {
        computed.fogColor = color;
    } else {
        computed.fogColor.r = StepToward(now.r, color.r, colorSpeed.r * frameTime);
        computed.fogColor.g = StepToward(now.g, color.g, colorSpeed.g * frameTime);
        computed.fogColor.b = StepToward(now.b, color.b, colorSpeed.b * frameTime);
    }
    const RenderSetting& settings = Settings();
    // With fog off the current values stay put, so the next blend starts from the same place.
    if (settings.fog)
        current.Assign(computed);
}
