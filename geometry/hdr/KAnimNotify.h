#pragma once
// KAnimNotify: an event that an animation fires for the actor playing it
// when the animation's time passes `time` going forward. The base fires
// nothing; KANSound plays a sound.

#include "KArray.h"
#include "KObject.h"

class KActor;
class KSound;

class KAnimNotify : public KObject {
    K_CLASS(KAnimNotify, KObject)
public:
    virtual void Notify(KActor* actor) { }

    // Properties, in declaration order.
    // Seconds into the animation.
    float time { 0 };
};

// Plays one sound of its list, picked at random, as a 3D sound at the actor.
// Plays nothing unless 0 < minDist < maxDist; a null entry picked plays
// nothing either. A new one has an empty list.
class KANSound : public KAnimNotify {
    K_CLASS(KANSound, KAnimNotify)
public:
    void Notify(KActor* actor) override;

    // Properties, in declaration order after time.
    KArray<KSound*> sounds;
    float maxDist { 0 };
    float minDist { 0 };
};
