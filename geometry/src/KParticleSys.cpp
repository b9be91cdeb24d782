/*
 * Runs a particle system as a set of emitters: the resource holds the emitters and counts
 * references on their geometry, and an instance holds one emitter instance per slot. Update ticks
 * the emitter instances that are active or still have live particles, and IsFinished tests the
 * same two values. The setters hand a value to the emitter instances, some of them to tails alone.
 * A slot may be null throughout. Load puts the default emitter into empty slots, so it has to run
 * before CreateInstance for those slots to emit.
 */
#include "KParticleSys.h"

#include "KActor.h"
#include "KObjectManager.h"
#include "KTexture.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

void DeclareParticleSys(KStruct& type)
{
    KMemberList<KParticleSys>(type).Add(&KParticleSys::emitters, "emitters").Add(&KParticleSys::isPHide, "isPHide");
}

} // namespace

K_IMPLEMENT_CLASS(KParticleSys, "Zenthor", DeclareParticleSys)

KGeomInstance* KParticleSys::CreateInstance(KActor* owner)
{
    return new KParticleSysInstance(this, owner);
}

// The fallback is stored in the slot itself, so Unload releases the same geometry that was
// referenced here. Changing an emitter or its pgeom between the two calls would unbalance the
// count.
void KParticleSys::Load(bool background)
{
    KEmitter* fallback = Cast<KEmitter>(FindObjectByPath("particle.defemitter"));
    for (KEmitter*& emitter : emitters) {
        if (!emitter)
            emitter = fallback;
        // Without the default emitter a slot stays empty.
        if (emitter && emitter->pgeom)
            emitter->pgeom->AddRef(background);
    }
}

void KParticleSys::Unload()
{
    for (KEmitter* emitter : emitters)
        if (emitter && emitter->pgeom)
            emitter->pgeom->Release();
}

KParticleSysInstance::KParticleSysInstance(KParticleSys* system, KActor* owner)
    : KGeomInstance(system, owner)
{
    // Index k matches the system's slot k, with null for an empty slot. The instances belong to
    // this object and die in its destructor.
    emitterInstances.Resize(system->emitters.Count());
    for (int32_t k = 0; k < emitterInstances.Count(); ++k)
        emitterInstances[k] = system->emitters[k] ? system->emitters[k]->CreateInstance(owner) : nullptr;
}

KParticleSysInstance::~KParticleSysInstance()
{
    for (KEmitterInstance* instance : emitterInstances)
        delete instance;
}

void KParticleSysInstance::Update(float dt)
{
    // The step that completes the delay is used up by it: with startDelay 0.1 and dt 0.04, waited
    // reaches 0.12 on the third call and the emitters first tick on the fourth.
    if (waiting && waited < startDelay) {
        waited += dt;
        return;
    }
    for (KEmitterInstance* instance : emitterInstances)
        if (instance && (instance->active || instance->liveCount > 0))
            instance->Tick(dt);
}

bool KParticleSysInstance::IsFinished()
{
    for (KEmitterInstance* instance : emitterInstances)
        if (instance && (instance->active || instance->liveCount > 0))
            return false;
    return true;
}

bool KParticleSysInstance::Stop()
{
    // Live particles are not removed: their emitter instances are still ticked, and IsFinished
    // stays false until liveCount is 0.
    for (KEmitterInstance* instance : emitterInstances)
        if (instance)
            instance->active = 0;
    return true;
}

void KParticleSysInstance::SetAlpha(float alpha)
{
    this->alpha = alpha;
    for (KEmitterInstance* instance : emitterInstances) {
        if (!instance)
            continue;
        instance->alphaScale = alpha;
        // A burst is updated only with spin, so its alpha would not show.
        if (instance->emitter->oneTimeEmit)
            for (int32_t i = 0; i < instance->liveCount; ++i)
                instance->UpdateColor(i);
    }
}

template <typename F>
void KParticleSysInstance::ForEachTail(F&& apply)
{
    for (KEmitterInstance* instance : emitterInstances)
        if (instance && instance->emitter->ptype == TPT_Tail)
            apply(*instance);
}

void KParticleSysInstance::SetTailWidth(float width)
{
    for (KEmitterInstance* instance : emitterInstances)
        if (instance)
            instance->tailWidth = width;
}

void KParticleSysInstance::SetColor(const KColor& color)
{
    for (KEmitterInstance* instance : emitterInstances)
        if (instance)
            instance->tailColor = color;
}

void KParticleSysInstance::SetTailInterval(float interval)
{
    for (KEmitterInstance* instance : emitterInstances)
        if (instance)
            instance->tailInterval = interval;
}

void KParticleSysInstance::SetTailTexture(KTexture* texture)
{
    if (texture)
        ForEachTail([&](KEmitterInstance& tail) { tail.tailTexture = texture; });
}

void KParticleSysInstance::SetTailReduce(float reduce)
{
    if (reduce > 0)
        ForEachTail([&](KEmitterInstance& tail) { tail.tailReduce = reduce; });
}

void KParticleSysInstance::SetTailOffset(float offset)
{
    ForEachTail([&](KEmitterInstance& tail) { tail.tailOffset = offset; });
}

void KParticleSysInstance::SetTailMaxParticles(int32_t count)
{
    if (count == 0)
        return;
    ForEachTail([&](KEmitterInstance& tail) {
        tail.particles.Empty();
        tail.particles.Resize(std::max(count, 0));
        tail.emitter->maxParticle = count;
        tail.particleInstances.Resize(std::max(count, 0));
        // head and liveCount describe the buffers just replaced, so they must be reset together
        // with them.
        tail.head = 0;
        tail.liveCount = 0;
        if (owner && tail.particles.Count() > 0) {
            tail.particles[0].location = owner->location;
            tail.particles[0].rotation = owner->rotation;
        }
        tail.active = 1;
    });
}

void KParticleSysInstance::SetEmitPointList(KGeom* geom)
{
    if (!geom || geom->emitPoints.Count() < 2)
        return;
    // Finds the long axis of the points in two passes: the point farthest from the first is one
    // end, and the point farthest from that end is the other. For x values 0, 3 and -5, the -5
    // point moves to index 0, the second pass finds 3, and the axis is (1, 0, 0). This reorders
    // the geometry's own list. Coinciding points have no axis, so z is used.
    KArray<KVector>& points = geom->emitPoints;
    auto farthestFromFirst = [&]() {
        int32_t best = 0;
        float bestDistance = 0;
        for (int32_t k = 0; k < points.Count(); ++k) {
            const KVector d = points[k] - points[0];
            const float distance = d.x * d.x + d.y * d.y + d.z * d.z;
            if (distance > bestDistance) {
                best = k;
                bestDistance = distance;
            }
        }
        return best;
    };
    const int32_t b = farthestFromFirst();
    std::swap(points[0], points[b]);
    KVector axis = points[farthestFromFirst()] - points[0];
    const float length = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
    axis = length > 0 ? ScaleVector(axis, 1.0f / length) : KVector { 0, 0, 1 };
    if (axis.x < 0)
        axis = ScaleVector(axis, -1);
    geom->emitDirs.Empty();
    for (int32_t k = 0; k < points.Count(); ++k)
        geom->emitDirs.Push(axis);
    for (KEmitterInstance* instance : emitterInstances)
        if (instance)
            instance->emitPointGeom = geom;
}
