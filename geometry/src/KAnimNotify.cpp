/*
 * Registers the animation notify types with their fields' text names and, when a sound notify
 * fires, plays one randomly picked sound on the given actor.
 */
#include "KAnimNotify.h"

#include "KActor.h"
#include "KMath.h"
#include "KSound.h"

namespace {

void DeclareAnimNotify(KStruct& type)
{
    KMemberList<KAnimNotify>(type).Add(&KAnimNotify::time, "time");
}

void DeclareANSound(KStruct& type)
{
    KMemberList<KANSound>(type)
        .Add(&KANSound::sounds, "sounds", &KSound::StaticClass)
        .Add(&KANSound::maxDist, "maxDist")
        .Add(&KANSound::minDist, "minDist");
}

} // namespace

K_IMPLEMENT_CLASS(KAnimNotify, "Zenthor", DeclareAnimNotify)
K_IMPLEMENT_CLASS(KANSound, "Zenthor", DeclareANSound)

void KANSound::Notify(KActor* actor)
{
    if (sounds.IsEmpty() || !actor)
        return;
    // Both distances must be positive and strictly ordered: 10 and 50 play, 50 and 50 stay silent.
    if (!(0 < minDist && minDist < maxDist))
        return;
    KSound* sound = sounds[KRand() % sounds.Count()];
    if (sound)
        actor->PlaySound(sound, maxDist, minDist, false);
}
