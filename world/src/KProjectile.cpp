/*
 * Flies projectiles to a unit or a fixed point and plays a hit effect there. A projectile moves
 * until its next step would reach the target, then stops its particles, spawns the effect and
 * waits, marked as arrived, until the particles run out. The effect leaves the level in the same
 * way. Units come from an installable lookup, needed before a following projectile ticks, since
 * one whose unit is not found asks to be removed.
 */
#include "KProjectile.h"

#include "KEngine.h"
#include "KGeomInstance.h"
#include "KLevel.h"
#include "KParticleSys.h"

#include <cmath>

K_IMPLEMENT_CLASS(KProjectile, "GAME", nullptr)
K_IMPLEMENT_CLASS(KEffect, "GAME", nullptr)

namespace {

// Radians to angle units, 65535 / (2 pi).
constexpr double kProjectileRadiansToAngle = 10430.219;

KActor* FindNoUnit(uint32_t)
{
    return nullptr;
}

UnitLookup gUnitLookup = &FindNoUnit;

KParticleSysInstance* ParticlesOf(KActor* actor)
{
    return actor->geomInstance ? actor->geomInstance->AsParticleSysInstance() : nullptr;
}

// The level the actor lives in; a spawned actor always has one.
KLevel* HomeLevel(KActor* actor)
{
    if (actor->level)
        return actor->level;
    return TheEngine ? TheEngine->level : nullptr;
}

// Detaches and leaves the level; false (the actor stays) when the level
// refuses, so the next tick tries again.
bool Remove(KActor* actor, bool detach)
{
    KLevel* level = HomeLevel(actor);
    if (!level)
        return false;
    if (detach)
        actor->AttachTo(nullptr);
    return level->DestroyActor(actor, true);
}

} // namespace

UnitLookup InstallUnitLookup(UnitLookup lookup)
{
    UnitLookup previous = gUnitLookup;
    // Null puts the default back, so the pointer can be called without a check.
    gUnitLookup = lookup ? lookup : &FindNoUnit;
    return previous;
}

KActor* FindUnitById(uint32_t id)
{
    return gUnitLookup(id);
}

void KProjectile::Tick(float dt)
{
    KActor::Tick(dt);

    if (arrived) {
        KParticleSysInstance* particles = ParticlesOf(this);
        if (particles && !particles->IsFinished())
            return;
        Remove(this, true);
        return;
    }

    float reach = 0;
    KActor* unit = nullptr;
    if (followUnit) {
        unit = FindUnitById(targetId);
        if (!unit) {
            Remove(this, false);
            return;
        }
        targetLocation = unit->location;
        // A followed unit is reached at its radius: with bcRadius 50, speed 1000 and dt 0.1 the
        // flight goes on while the distance is at least 150.
        reach = unit->bcRadius;
    }

    const KVector toTarget = targetLocation - location;
    const float distance = std::sqrt(toTarget.x * toTarget.x + toTarget.y * toTarget.y + toTarget.z * toTarget.z);
    KLevel* home = HomeLevel(this);

    if (speed * dt + reach <= distance) {
        // A zero distance gets here when the step and reach are 0 too; the fixed direction avoids
        // dividing by it.
        const KVector dir = distance > 0 ? ScaleVector(toTarget, 1.0f / distance) : KVector { 0, 0, 1 };
        const KRotator heading {
            int32_t(std::atan2(double(-dir.z), std::sqrt(double(dir.x) * dir.x + double(dir.y) * dir.y))
                    * kProjectileRadiansToAngle),
            int32_t(std::atan2(double(dir.y), double(dir.x)) * kProjectileRadiansToAngle), 0
        };
        // A refused placement keeps the old one; the next tick tries again.
        if (home)
            home->PlaceActor(this, location + ScaleVector(dir, speed * dt), heading);
        return;
    }

    if (KParticleSysInstance* particles = ParticlesOf(this))
        particles->Stop();
    if (hitEffect && home) {
        KActor* spawned = home->SpawnActor(&KEffect::StaticClass(), nullptr, targetLocation, rotation, true, false);
        if (KEffect* effect = Cast<KEffect>(spawned)) {
            // The hit plays its particle cycles to their natural end.
            effect->ending = 1;
            effect->stopped = 1;
            // For a fixed target point unit is null, which leaves the effect unattached.
            effect->AttachTo(unit);
            effect->SetGeomInLevel(hitEffect, false);
        }
    }
    // Set even when no effect was spawned, so the arrival is handled once.
    arrived = 1;
}

void KEffect::Tick(float dt)
{
    KActor::Tick(dt);
    if (!ending)
        return;
    KParticleSysInstance* particles = ParticlesOf(this);
    if (!stopped) {
        if (particles)
            particles->Stop();
        stopped = 1;
    }
    if (!particles || particles->IsFinished())
        Remove(this, true);
}
