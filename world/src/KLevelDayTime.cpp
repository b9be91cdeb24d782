// Day time: the blend of the day slices into the level's current lighting,
// driven by a clock or by the area under the viewer, and the sky actors of
// the slices.
#include "KLevel.h"

#include "KActor.h"
#include "KEngine.h"
#include "KGeom.h"
#include "KGeomInstance.h"
#include "KObjectManager.h"
#include "KParticleSys.h"
#include "KVector.h"

#include <cmath>

namespace {

float LerpReal(float a, float b, float t)
{
    return a + (b - a) * t;
}

// Still null when there is no engine to give the white texture.
KTexture* WhiteIfNone(KTexture* texture)
{
    if (texture)
        return texture;
    return TheEngine ? TheEngine->defWhiteTex : nullptr;
}

// The level lit by one slice alone.
void ShowSlice(KLevel& level, const DayTimeInfo& slice)
{
    level.dayTimeInfo = slice;
    // Both textures are the slice's own and the weight is 0, so nothing of an earlier blend is
    // left. No white stands in here: a slice without a texture leaves both null.
    level.skyTexture = level.skyTextureDest = slice.skyTex;
    level.skyTexWeight = 0;
}

// The level lit by the blend t of two slices; a missing sky texture draws white.
void ShowBlend(KLevel& level, const DayTimeInfo& from, const DayTimeInfo& to, float t)
{
    level.dayTimeInfo = DayTimeInfo::Lerp(from, to, t);
    // A blend has no single texture: the pair goes into skyTexture and skyTextureDest, with t as
    // the weight of the second.
    level.dayTimeInfo.skyTex = nullptr;
    level.skyTexture = WhiteIfNone(from.skyTex);
    level.skyTextureDest = WhiteIfNone(to.skyTex);
    level.skyTexWeight = t;
}

// The actor belongs to no package and is not registered with the level, so it has no cells and
// streaming does not touch it. The record that holds it has to tick and destroy it.
KActor* CreateSkyActor(const KVector& location, const KRotator& rotation, const KVector& scale, KGeom* geom)
{
    KActor* actor = Cast<KActor>(CreateObject(&KActor::StaticClass(), nullptr, nullptr, nullptr));
    if (!actor)
        return nullptr;
    actor->geom = nullptr;
    actor->geomInstance = nullptr;
    actor->location = location;
    actor->rotation = rotation;
    actor->scale = scale;
    actor->PostLevelInit();
    actor->SetGeom(geom);
    return actor;
}

} // namespace

// ---------------------------------------------------------------------------
// One record

void DayTimeInfo::Assign(const DayTimeInfo& src)
{
    scale = src.scale;
    sunSkyPos = src.sunSkyPos;
    skyExposure = src.skyExposure;
    skyTurbidity = src.skyTurbidity;
    fogColor = src.fogColor;
    fogStart = src.fogStart;
    fogEnd = src.fogEnd;
    ambientColor = src.ambientColor;
    sunLightRot = src.sunLightRot;
    sunLightColor = src.sunLightColor;
    sunLightSpecColor = src.sunLightSpecColor;
    auxLightRot = src.auxLightRot;
    auxLightColor = src.auxLightColor;
    skyTex = src.skyTex;
    // Assigning a record to itself must leave the arrays alone. Otherwise the actor pointers are
    // copied, not the actors: both records then name the same objects, and they may be destroyed
    // through one of them only.
    if (&src != this) {
        skyUnitsDesc = src.skyUnitsDesc;
        skyActors = src.skyActors;
    }
    lensFlareGeom = src.lensFlareGeom;
    lensFlareActor = src.lensFlareActor;
}

// Blends just the lighting values; scale, textures, sky units and actors stay as in a new record.
// A fogStart of 100 and one of 300 give 150 at t 0.25.
DayTimeInfo DayTimeInfo::Lerp(const DayTimeInfo& from, const DayTimeInfo& to, float t)
{
    DayTimeInfo r;
    r.sunSkyPos = LerpRotator(from.sunSkyPos, to.sunSkyPos, t);
    r.skyExposure = LerpReal(from.skyExposure, to.skyExposure, t);
    r.skyTurbidity = LerpReal(from.skyTurbidity, to.skyTurbidity, t);
    r.fogColor = LerpColor(from.fogColor, to.fogColor, t);
    r.fogStart = LerpReal(from.fogStart, to.fogStart, t);
    r.fogEnd = LerpReal(from.fogEnd, to.fogEnd, t);
    r.ambientColor = LerpColor(from.ambientColor, to.ambientColor, t);
    r.sunLightRot = LerpRotator(from.sunLightRot, to.sunLightRot, t);
    r.sunLightColor = LerpColor(from.sunLightColor, to.sunLightColor, t);
    r.sunLightSpecColor = LerpColor(from.sunLightSpecColor, to.sunLightSpecColor, t);
    r.auxLightRot = LerpRotator(from.auxLightRot, to.auxLightRot, t);
    r.auxLightColor = LerpColor(from.auxLightColor, to.auxLightColor, t);
    return r;
}

// Adds to skyActors without emptying it, so a second call needs DestroySkyActors before it.
void DayTimeInfo::CreateSkyActors()
{
    lensFlareActor = nullptr;
    // The flare is kept apart from skyActors: TickSkyActors reaches it, SetSkyAlpha does not.
    if (lensFlareGeom)
        lensFlareActor = CreateSkyActor({ 0, 0, 1 }, { 0, 16384, 16384 }, { 1, 1, 1 }, lensFlareGeom);
    // A unit whose actor cannot be created is left out, so indices in skyActors need not match
    // those in skyUnitsDesc.
    for (const SkyUnit& unit : skyUnitsDesc)
        if (KActor* actor = CreateSkyActor(unit.location, unit.rotation, unit.scale, unit.suGeom))
            skyActors.Push(actor);
}

// Geometry is given up before Exit and deletion. The list is emptied at the end, so calling this
// again does nothing.
void DayTimeInfo::DestroySkyActors()
{
    for (KActor* actor : skyActors) {
        if (actor->geom)
            actor->ReleaseGeom();
        actor->Exit();
        DeleteObject(actor, ClearReferences::No, RemoveFromPackage::Yes);
    }
    skyActors.Empty();
}

void DayTimeInfo::TickSkyActors(float dt)
{
    for (KActor* actor : skyActors)
        actor->Tick(dt);
    if (lensFlareActor)
        lensFlareActor->Tick(dt);
}

// Fades particle systems only; actors with other geometry or without an instance are passed over.
void DayTimeInfo::SetSkyAlpha(float alpha)
{
    for (KActor* actor : skyActors)
        if (KParticleSysInstance* particles = actor->geomInstance ? actor->geomInstance->AsParticleSysInstance() : nullptr)
            particles->SetAlpha(alpha);
}

// ---------------------------------------------------------------------------
// The level's current record

void KLevel::UpdateDayTime(float dt)
{
    // curDayTime is a fraction of the day, from 0 up to but not including 1, and dayTimePeriod
    // must not be zero. From 0.95 a step of 0.1 gives 1.05, and taking off the floor leaves 0.05.
    // The clock runs even when there are no slices.
    curDayTime += dt / dayTimePeriod;
    curDayTime -= std::floor(curDayTime);
    if (daySlice.IsEmpty())
        return;
    if (daySlice.Count() == 1) {
        ShowSlice(*this, daySlice[0]);
        return;
    }
    // Finds the first slice that starts after the current time, which needs the slices in rising
    // order of scale.
    int32_t next = 0;
    while (next < daySlice.Count() && !(daySlice[next].scale > curDayTime))
        ++next;
    const DayTimeInfo* a;
    const DayTimeInfo* b;
    float t;
    if (next >= 1 && next < daySlice.Count()) {
        a = &daySlice[next - 1];
        b = &daySlice[next];
        // The divisor is above zero, because a starts at or before the current time and b after
        // it. With scales 0.25 and 0.75, time 0.5 gives t 0.5.
        t = (curDayTime - a->scale) / (b->scale - a->scale);
    } else {
        // Past the last slice the blend heads for the first one and gets there at 1, the end of
        // the day. With the last slice at 0.8, time 0.9 gives t 0.5. This fits slices whose first
        // scale is 0.
        a = &daySlice.Last();
        b = &daySlice[0];
        t = (curDayTime - a->scale) / (1 - a->scale);
    }
    ShowBlend(*this, *a, *b, t);
}

// The area number under streamLocation serves as the slice index. fromSlice is the slice shown or
// being left, toSlice the one being blended in or kNoSlice at rest, and transitionLeft the time
// the blend still needs.
void KLevel::UpdateDayTimeByArea(float dt)
{
    if (daySlice.IsEmpty())
        return;
    if (daySlice.Count() == 1) {
        ShowSlice(*this, daySlice[0]);
        return;
    }
    int32_t area = GetAreaAt(streamLocation.x, streamLocation.y);
    // An area without a slice of its own keeps the sky where it is heading.
    if (area < 0 || area >= daySlice.Count())
        area = toSlice != kNoSlice ? toSlice : fromSlice;

    if (area == fromSlice && toSlice == kNoSlice) {
        DayTimeInfo& steady = daySlice[fromSlice];
        ShowSlice(*this, steady);
        drawFromSlice = fromSlice;
        drawToSlice = kNoSlice;
        steady.SetSkyAlpha(1);
        return;
    }

    if (toSlice == kNoSlice) {
        toSlice = area;
        // The step that starts the blend already counts towards it.
        transitionLeft = dayTransitionTime - dt;
    } else {
        if (area != toSlice) {
            // Turning back (or on) mirrors the time the blend had run.
            fromSlice = toSlice;
            toSlice = area;
            // With a transition of 10 and 7 left, 3 have run and the new slice has weight 0.3.
            // Turning back swaps the two and leaves 3, so the old slice resumes at 0.7 and the
            // picture does not jump.
            transitionLeft = dayTransitionTime - transitionLeft;
        }
        transitionLeft -= dt;
        // The target becomes the resting slice, and the code below shows it alone in this same
        // call.
        if (transitionLeft <= 0) {
            fromSlice = toSlice;
            toSlice = kNoSlice;
            transitionLeft = 0;
        }
    }

    float w = 0;
    if (toSlice == kNoSlice) {
        ShowSlice(*this, daySlice[fromSlice]);
        drawToSlice = kNoSlice;
    } else {
        // The weight of toSlice: with 4 of 10 left it is 0.6, and the slice being left fades to
        // 0.4.
        w = 1 - transitionLeft / dayTransitionTime;
        ShowBlend(*this, daySlice[fromSlice], daySlice[toSlice], w);
        drawToSlice = toSlice;
    }
    drawFromSlice = fromSlice;
    // w is still 0 if the blend has just ended, which brings the remaining slice to full alpha.
    daySlice[fromSlice].SetSkyAlpha(1 - w);
    if (drawToSlice != kNoSlice)
        daySlice[drawToSlice].SetSkyAlpha(w);
}
